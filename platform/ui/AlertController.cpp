/*
 * Models an alert or action sheet as a title, a message, actions, text fields and an optional
 * content view, and draws it lazily. loadView() creates a full-screen overlay, and rebuild()
 * discards and recreates the box from the model, which is why each setter here calls rebuild()
 * once the view is loaded. Showing and removal go through the shared presenter. pressButton() is
 * the path every button answer takes: shouldClose, then removal, the action's handler, and
 * didDismiss. On a tablet, an anchored action sheet becomes an undimmed popover that a tap outside
 * closes.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/PopoverPlacement.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace platform::ui {

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message, AlertStyle style) {
    // Made behind a shared_ptr because show(), pressButton() and dismiss() call
    // shared_from_this().
    auto a = std::shared_ptr<AlertController>(new AlertController());
    a->m_title = std::move(title);
    a->m_message = std::move(message);
    a->m_style = style;
    return a;
}

std::shared_ptr<AlertController>
AlertController::alertView(std::optional<std::string> title, std::optional<std::string> message,
                           std::optional<std::string> cancelButton, std::vector<std::string> otherButtons,
                           int tag, std::function<void(AlertController&, int)> clicked) {
    auto a = make(std::move(title), std::move(message));
    a->m_tag = tag;
    int index = 0;
    // Indices count the cancel button first. With cancel "Cancel" and others {"A", "B"}, clicked
    // receives 0, 1 and 2. Without clicked, no action gets a handler.
    auto handlerFor = [&clicked](int i) -> std::function<void(AlertController&)> {
        if (!clicked) return {};
        return [clicked, i](AlertController& alert) { clicked(alert, i); };
    };
    if (cancelButton) a->addAction(*cancelButton, AlertActionStyle::Cancel, handlerFor(index++));
    for (auto& t : otherButtons)
        a->addAction(t, AlertActionStyle::Default, handlerFor(index++));
    return a;
}

void AlertController::addAction(std::string title, AlertActionStyle style,
                                std::function<void(AlertController&)> handler) {
    // Actions start enabled. Titles may repeat, because presses go by index.
    m_actions.push_back({std::move(title), style, std::move(handler), true});
    if (isViewLoaded()) rebuild();
}

std::vector<std::string> AlertController::buttonTitles() const {
    std::vector<std::string> t;
    for (auto& a : m_actions)
        t.push_back(a.title);
    return t;
}

void AlertController::setActionEnabled(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(m_actions.size())) return;
    m_actions[index].enabled = enabled;
    if (isViewLoaded()) rebuild();
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    // The fixed 238 by 24 frame lasts only until rebuild(), which stretches the field to the box
    // width less 32.
    auto tf = std::make_shared<TextField>(Rect{0, 0, 238, 24});
    tf->setBorderStyle(TextBorderStyle::RoundedRect);
    if (configure) configure(*tf);
    m_textFields.push_back(tf);
    if (isViewLoaded()) rebuild();
}

void AlertController::setContentView(std::shared_ptr<View> view) {
    m_contentView = std::move(view);
    if (isViewLoaded()) rebuild();
}

void AlertController::setTitleFont(std::optional<Font> font, std::optional<Color> colour) {
    m_titleFont = std::move(font);
    m_titleColour = std::move(colour);
    if (isViewLoaded()) rebuild();
}

void AlertController::setMessageFont(std::optional<Font> font, std::optional<Color> colour) {
    m_messageFont = std::move(font);
    m_messageColour = std::move(colour);
    if (isViewLoaded()) rebuild();
}

void AlertController::setButtonTint(std::optional<Color> tint) {
    m_buttonTint = std::move(tint);
    if (isViewLoaded()) rebuild();
}

void AlertController::show() {
    Presenter::shared().show(std::static_pointer_cast<AlertController>(shared_from_this()));
}

bool AlertController::pressButton(int index) {
    // Refuses when the alert is not showing, the index is out of range, or the action is disabled.
    // In each case no callback runs.
    if (!m_showing || index < 0 || index >= static_cast<int>(m_actions.size())) return false;
    if (!m_actions[index].enabled) return false;
    // keep holds a strong reference, so the alert outlives its removal from the presenter and its
    // own callbacks.
    auto keep = std::static_pointer_cast<AlertController>(shared_from_this());
    // A veto by shouldClose leaves the alert up with nothing recorded as pressed.
    if (shouldClose && !shouldClose(*this, index)) return false;
    m_pressed = index;
    // The handler is copied so it stays valid if it adds actions and m_actions reallocates.
    auto handler = m_actions[index].handler;
    Presenter::shared().remove(*this);
    if (handler) handler(*this);
    if (didDismiss) didDismiss(*this, index);
    return true;
}

void AlertController::dismiss() {
    // keep holds the alert alive through its removal from the presenter.
    auto keep = shared_from_this();
    Presenter::shared().remove(*this);
}

namespace {
// An action sheet given an anchor (its popover presentation's bar button item or source view) is, on a
// tablet, a popover at that anchor: no dimming, and a tap beside it answers as its cancel button.
bool isPopover(AlertController& alert) {
    return alert.preferredStyle() == AlertStyle::ActionSheet && Device::current().isPad() &&
           popoverAnchor(alert.popoverPresentation()).has_value();
}

constexpr double kSheetMargin = 8;
// An action sheet drawn as a popover is as wide as the platform draws its popover sheets.
constexpr double kPopoverSheetWidth = 304;

// The room a box has: the overlay inside the screen's safe area, clear of the sensor housing, the rounded
// corners and the home indicator.
Rect safeRoom(const View& overlay) {
    const EdgeInsets safe = safeAreaInsetsOn(overlay);
    const Rect b = overlay.bounds();
    // Width and height are floored at 0 when the insets exceed the overlay.
    return {safe.left, safe.top, std::max(0.0, b.width() - safe.left - safe.right),
            std::max(0.0, b.height() - safe.top - safe.bottom)};
}

double boxWidth(AlertController& alert, const View& overlay) {
    if (alert.preferredStyle() == AlertStyle::Alert) return 270;
    if (isPopover(alert)) return kPopoverSheetWidth;
    // A full sheet is the safe room less 8 on each side, capped at 400. A 375-wide room gives 359,
    // and a 1024-wide room gives 400.
    return std::min(safeRoom(overlay).width() - 2 * kSheetMargin, 400.0);
}

// An alert in the middle of the safe room (from its top when taller); a sheet at its bottom, the margin
// below it the home indicator's room where the device has one; a popover sheet beside its anchor.
Rect boxFrame(AlertController& alert, const View& overlay, Size box) {
    if (isPopover(alert)) return placePopover(alert.popoverPresentation(), box, overlay.bounds());
    const Rect room = safeRoom(overlay);
    const double x = room.x() + (room.width() - box.width) / 2;
    if (alert.preferredStyle() == AlertStyle::Alert)
        return {x, room.y() + std::max(0.0, (room.height() - box.height) / 2), box.width, box.height};
    // The gap below a sheet is the bottom inset, never less than 8. An 812-tall overlay with room
    // maxY 778 gives 34, so the box's bottom sits at 778.
    const double below = std::max(kSheetMargin, overlay.bounds().height() - room.maxY());
    return {x, overlay.bounds().height() - below - box.height, box.width, box.height};
}
} // namespace

void AlertController::loadView() {
    // An overlay over the whole window, with the box in the middle (an action sheet at the bottom, or beside
    // its anchor as a popover on a tablet).
    Rect screen = Screen::main().bounds();
    // The box keeps its place (middle, or bottom for a sheet) when the overlay changes size; a sheet too wide
    // for its new room (shown turned, then turned upright) is built again at the room's width.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Holds the alert weakly so the overlay does not keep it alive. The box is the overlay's last
    // subview, and rebuild() makes it the only one.
    auto overlay = std::make_shared<LayoutView>(screen, [weakSelf](View& self) {
        auto alert = std::static_pointer_cast<AlertController>(weakSelf.lock());
        if (!alert || self.subviews().empty()) return;
        auto& box = *self.subviews().back();
        // Only a box wider than the new room is rebuilt; a narrower one just moves and keeps its
        // width.
        if (box.frame().width() > boxWidth(*alert, self)) return alert->rebuild();
        box.setFrame(boxFrame(*alert, self, box.frame().size));
    });
    overlay->setAccessibilityIdentifier("alertOverlay");
    // A tap beside a popover sheet closes it as its cancel button does (or, without one, closes it alone).
    auto outside = GestureRecognizer::tap("dismissPopoverSheet", [weakSelf](GestureRecognizer&) {
        auto alert = std::static_pointer_cast<AlertController>(weakSelf.lock());
        if (!alert || !alert->isShowing()) return;
        const auto& actions = alert->actions();
        auto cancel = std::find_if(actions.begin(), actions.end(),
                                   [](const AlertAction& a) { return a.style == AlertActionStyle::Cancel; });
        // With no cancel action the alert closes without any handler or didDismiss running.
        if (cancel == actions.end()) return alert->dismiss();
        // The first cancel action is pressed, so shouldClose, its handler and didDismiss run as
        // they would for a tap.
        alert->pressButton(static_cast<int>(cancel - actions.begin()));
    });
    // The tap counts only on a popover and only outside its box, so taps on the box's buttons
    // reach the buttons.
    outside->shouldReceiveTouch = [weakSelf](GestureRecognizer&, View& touched) {
        auto alert = std::static_pointer_cast<AlertController>(weakSelf.lock());
        auto overlay = alert ? alert->viewIfLoaded() : nullptr;
        if (!overlay || !isPopover(*alert) || overlay->subviews().empty()) return false;
        return !touched.isDescendantOf(overlay->subviews().back().get());
    };
    overlay->addGestureRecognizer(outside);
    setView(overlay);
    rebuild();
}

void AlertController::rebuild() {
    auto overlay = viewIfLoaded();
    if (!overlay) return;
    // Iterates over a copy, because removeFromSuperview changes the subview list.
    for (auto& s : std::vector<std::shared_ptr<View>>(overlay->subviews()))
        s->removeFromSuperview();
    const bool popover = isPopover(*this);
    // A popover leaves the screen under it undimmed; an alert or a sheet dims it.
    overlay->setBackgroundColor(popover ? Color::clear() : Color::white(0, 0.4));
    const double width = boxWidth(*this, *overlay);
    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::system(SystemColor::SecondarySystemBackground));
    if (popover)
        styleAsPopoverCard(*box);
    else
        box->setCornerRadius(13);
    // y walks down the box: 16 of top padding, each label's fitted height plus 4, each text field
    // 8 plus 24, the content view 8 plus its height, 12 before the buttons, and 44 per row of
    // buttons.
    double y = 16;
    auto addLabel = [&](const std::string& text, Font font, const std::optional<Color>& colour) {
        auto l = std::make_shared<Label>();
        l->setText(text);
        l->setFont(font);
        if (colour) l->setTextColor(*colour);
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        // Labels wrap at the box width less 16 on each side, and only the fitted height is used.
        Size s = l->sizeThatFits({width - 32, 0});
        l->setFrame({16, y, width - 32, s.height});
        box->addSubview(l);
        y += s.height + 4;
    };
    if (m_title) addLabel(*m_title, m_titleFont.value_or(Font::boldSystem(17)), m_titleColour);
    if (m_message) addLabel(*m_message, m_messageFont.value_or(Font::system(13)), m_messageColour);
    for (auto& tf : m_textFields) {
        y += 8;
        tf->setFrame({16, y, width - 32, 24});
        box->addSubview(tf);
        y += 24;
    }
    if (m_contentView) {
        y += 8;
        // The content view keeps its own height but is given the box's full width.
        m_contentView->setFrame({0, y, width, m_contentView->frame().height()});
        box->addSubview(m_contentView);
        y += m_contentView->frame().height();
    }
    y += 12;
    // Exactly two actions on an alert share one row of half-width buttons. Any other count, and
    // every sheet, stacks full-width rows. An alert with a 20-high title and two buttons ends at
    // 16 + 24 + 12 + 44 = 96.
    const bool sideBySide = m_style == AlertStyle::Alert && m_actions.size() == 2;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        auto& a = m_actions[i];
        auto b = std::make_shared<Button>(ButtonType::System);
        b->setTitle(a.title);
        b->setEnabled(a.enabled);
        b->setTitleFont(a.style == AlertActionStyle::Cancel ? Font::boldSystem(17) : Font::system(17));
        if (m_buttonTint) b->setTitleColor(*m_buttonTint);
        // Destructive red overrides the tint.
        if (a.style == AlertActionStyle::Destructive) b->setTitleColor(Color::system(SystemColor::SystemRed));
        b->setTag(static_cast<int>(i));
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        // The button holds the alert weakly and answers through pressButton(), so the showing and
        // enabled checks apply to taps as well.
        b->addAction(ControlEvent::TouchUpInside, "alertButton", [weakSelf, i](Control&) {
            if (auto self = std::static_pointer_cast<AlertController>(weakSelf.lock()))
                self->pressButton(static_cast<int>(i));
        });
        if (sideBySide)
            b->setFrame({i == 0 ? 0.0 : width / 2, y, width / 2, 44});
        else
            b->setFrame({0, y, width, 44});
        box->addSubview(b);
        // y advances once per row: after each stacked button, or after the second button of a
        // side-by-side pair.
        if (!sideBySide || i == 1) y += 44;
    }
    // The final y is the box's height, and boxFrame places the box for its style.
    box->setFrame(boxFrame(*this, *overlay, {width, y}));
    overlay->addSubview(box);
}

nlohmann::json AlertController::toJson() const {
    nlohmann::json j;
    j["style"] = m_style == AlertStyle::Alert ? "alert" : "actionSheet";
    // An absent title or message is encoded as null, not left out.
    j["title"] = m_title ? nlohmann::json(*m_title) : nlohmann::json(nullptr);
    j["message"] = m_message ? nlohmann::json(*m_message) : nlohmann::json(nullptr);
    j["tag"] = m_tag;
    nlohmann::json buttons = nlohmann::json::array();
    // Entries are picked by the style's underlying value, so their order must follow the enum's
    // order.
    static const char* styles[] = {"default", "cancel", "destructive"};
    for (auto& a : m_actions)
        buttons.push_back(
            {{"title", a.title}, {"style", styles[static_cast<int>(a.style)]}, {"enabled", a.enabled}});
    j["buttons"] = std::move(buttons);
    nlohmann::json fields = nlohmann::json::array();
    for (auto& f : m_textFields)
        fields.push_back(f->viewId());
    j["textFields"] = std::move(fields);
    // viewId appears only once the view is loaded.
    if (auto v = viewIfLoaded()) j["viewId"] = v->viewId();
    return j;
}

} // namespace platform::ui
