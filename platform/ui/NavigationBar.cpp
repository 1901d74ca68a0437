#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {

const char* systemItemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done:
        return "Done";
    case BarButtonSystemItem::Cancel:
        return "Cancel";
    case BarButtonSystemItem::Edit:
        return "Edit";
    case BarButtonSystemItem::Save:
        return "Save";
    default:
        return nullptr;
    }
}

// The picture of a system item drawn as one (the platform draws these itself): a bundle image the front
// end draws in the bar's tint.
std::optional<Image> systemItemImage(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Trash:
        return Image::named("trash", {24, 24});
    case BarButtonSystemItem::Play:
        return Image::named("downloadPlay", {22, 22});
    case BarButtonSystemItem::Pause:
        return Image::named("downloadPause", {22, 22});
    default:
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<View> viewForBarItem(const std::shared_ptr<BarButtonItem>& item,
                                     const std::optional<Color>& tint) {
    if (item->customView()) {
        item->setView(item->customView());
        return item->customView();
    }
    // Keep the button across redraws so its id stays valid for a front end.
    auto button = std::dynamic_pointer_cast<Button>(item->view());
    if (!button) {
        button = std::make_shared<Button>(ButtonType::System);
        std::weak_ptr<BarButtonItem> weakItem = item;
        button->addAction(ControlEvent::TouchUpInside, item->actionName(), [weakItem](Control&) {
            if (auto i = weakItem.lock()) i->press();
        });
        item->setView(button);
    }
    if (item->title())
        button->setTitle(*item->title());
    else if (const char* t = systemItemTitle(item->systemItem()))
        button->setTitle(std::string(t));
    else
        button->setTitle(std::nullopt);
    if (item->image() || item->title())
        button->setImage(item->image());
    else
        button->setImage(systemItemImage(item->systemItem()));
    button->setEnabled(item->isEnabled());
    button->setTag(item->tag());
    button->setTintColor(item->tintColor() ? item->tintColor() : tint);
    button->setTitleFont(item->style() == BarButtonStyle::Done ? Font::boldSystem(17) : Font::system(17));
    Size s = button->sizeThatFits({});
    double w = item->width() > 0 ? item->width() : std::max(s.width, 30.0);
    button->setFrame({0, 0, w, 44});
    return button;
}

NavigationBar::NavigationBar() {
    setFrame({0, 0, 320, kHeight});
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    setNeedsDisplay();
    for (auto& i : m_items)
        i->onChange = nullptr;
    m_items = std::move(items);
    if (auto top = topItem()) {
        std::weak_ptr<View> weakSelf = weak_from_this();
        top->onChange = [weakSelf] {
            if (auto s = weakSelf.lock()) s->setNeedsLayout();
        };
    }
    setNeedsLayout();
}

std::shared_ptr<Button> NavigationBar::backButton() const {
    return m_backButton && m_backButton->superview() == this ? m_backButton : nullptr;
}

void NavigationBar::layoutSubviews() {
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews()))
        s->removeFromSuperview();
    auto top = topItem();
    if (!top) return;
    const double w = frame().size.width, h = frame().size.height;
    double left = 8, right = w - 8;

    auto back = backItem();
    if (back && !top->hidesBackButton() &&
        (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton())) {
        if (!m_backButton) {
            m_backButton = std::make_shared<Button>(ButtonType::System);
            m_backButton->setAccessibilityIdentifier("back");
            std::weak_ptr<View> weakSelf = weak_from_this();
            m_backButton->addAction(ControlEvent::TouchUpInside, "back", [weakSelf](Control&) {
                auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock());
                if (self && self->onBack) self->onBack();
            });
        }
        std::string title = "Back";
        if (back->backBarButtonItem() && back->backBarButtonItem()->title())
            title = *back->backBarButtonItem()->title();
        else if (back->title())
            title = *back->title();
        m_backButton->setTitle(title);
        m_backButton->setTintColor(tintColor());
        Size s = m_backButton->sizeThatFits({});
        m_backButton->setFrame({left, 0, s.width + 18, h});
        addSubview(m_backButton);
        left += s.width + 18 + 8;
    }
    for (auto& item : top->leftBarButtonItems()) {
        auto v = viewForBarItem(item, tintColor());
        Rect f = v->frame();
        v->setFrame({left, (h - f.height()) / 2, f.width(), f.height()});
        addSubview(v);
        left += f.width() + 8;
    }
    for (auto& item : top->rightBarButtonItems()) {
        auto v = viewForBarItem(item, tintColor());
        Rect f = v->frame();
        right -= f.width();
        v->setFrame({right, (h - f.height()) / 2, f.width(), f.height()});
        addSubview(v);
        right -= 8;
    }
    if (top->titleView()) {
        // Centred as the title is, and like it fitted between the bar's items where it is wider than the
        // room they leave: a search field never lies over a button.
        auto tv = top->titleView();
        Rect f = tv->frame();
        if (m_fittedTitleView.lock() != tv || f.width() != m_fittedTitleWidth) m_titleViewWidth = f.width();
        const double tw = std::max(0.0, std::min(m_titleViewWidth, right - left));
        tv->setFrame({std::clamp((w - tw) / 2, left, std::max(left, right - tw)), (h - f.height()) / 2, tw,
                      f.height()});
        m_fittedTitleView = tv;
        m_fittedTitleWidth = tw;
        addSubview(tv);
    } else if (top->title()) {
        if (!m_titleLabel) m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setText(*top->title());
        m_titleLabel->setFont(m_titleFont);
        m_titleLabel->setTextColor(m_titleColor.value_or(Color::system(SystemColor::Label)));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        double tw = std::max(0.0, std::min(TextMeasurer::width(*top->title(), m_titleFont), right - left));
        m_titleLabel->setFrame({std::clamp((w - tw) / 2, left, std::max(left, right - tw)), 0, tw, h});
        addSubview(m_titleLabel);
    }
}

void NavigationBar::encode(nlohmann::json& j) const {
    View::encode(j);
    if (m_barTint) j["barTintColor"] = *m_barTint;
    j["translucent"] = m_translucent;
    if (m_background) j["backgroundImage"] = *m_background;
    if (m_extensionAbove > 0) j["backgroundAbove"] = m_extensionAbove;
    if (auto top = topItem()) {
        if (top->title()) j["title"] = *top->title();
        nlohmann::json l = nlohmann::json::array(), r = nlohmann::json::array();
        for (auto& i : top->leftBarButtonItems())
            l.push_back(i->toJson());
        for (auto& i : top->rightBarButtonItems())
            r.push_back(i->toJson());
        j["leftItems"] = std::move(l);
        j["rightItems"] = std::move(r);
    }
}

} // namespace platform::ui
