/*
 * Slides the row's content view left by the total width of its actions, revealing a button per
 * action behind it. layoutSubviews derives every frame from the m_open flag. open, close and a
 * pressed action only change that flag and then force a layout; open and a press do it inside an
 * animation. Swipe recognizers, installed once the cell is added to a superview, feed userSwipe,
 * and the buttons feed userPressAction. The delegate hears about each swipe and, once the close
 * animation finishes, about the pressed action.
 */
#include "platform/ui/SwipeTableViewCell.h"

namespace platform::ui {

SwipeTableViewCell::SwipeTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // When closed the buttons sit past the right edge, and when open the content extends past the
    // left edge; clipping keeps both inside the row.
    setClipsToBounds(true);
}

void SwipeTableViewCell::didMoveToSuperview() {
    TableViewCell::didMoveToSuperview();
    installGesture();
}

void SwipeTableViewCell::installGesture() {
    // didMoveToSuperview runs again on every move, and this flag keeps a single pair of
    // recognizers.
    if (m_gestureInstalled) return;
    m_gestureInstalled = true;
    // A weak pointer, so recognizers owned by the cell do not keep it alive. The static cast is
    // valid because the pointer comes from this cell.
    std::weak_ptr<View> weakSelf = weak_from_this();
    auto swipe = [weakSelf](SwipeDirection direction) {
        return [weakSelf, direction](GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<SwipeTableViewCell>(weakSelf.lock()))
                self->userSwipe(direction);
        };
    };
    addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Left, "swipeLeft:", swipe(SwipeDirection::Left)));
    addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "swipeRight:", swipe(SwipeDirection::Right)));
}

void SwipeTableViewCell::setRightActions(std::vector<SwipeAction> actions) {
    // Old buttons come off the view before new ones replace them; the open state is left as it is.
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    m_actions = std::move(actions);
    std::weak_ptr<View> weakSelf = weak_from_this();
    for (size_t i = 0; i < m_actions.size(); ++i) {
        auto button = std::make_shared<Button>();
        button->setTitle(m_actions[i].title);
        button->setTitleColor(Color::white(1));
        button->setBackgroundColor(m_actions[i].color);
        button->setHidden(true);
        button->addAction(ControlEvent::TouchUpInside, "rightActionPressed:", [weakSelf, i](Control&) {
            if (auto self = std::static_pointer_cast<SwipeTableViewCell>(weakSelf.lock()))
                self->userPressAction(static_cast<int>(i));
        });
        // Index 0 places each button beneath the existing subviews, so the content view draws over
        // it wherever they overlap.
        insertSubview(button, 0);
        m_buttons.push_back(button);
    }
    setNeedsLayout();
}

// Actions 60 and 80 wide give an open width of 140.
double SwipeTableViewCell::openWidth() const {
    double w = 0;
    for (const auto& a : m_actions)
        w += a.width;
    return w;
}

void SwipeTableViewCell::open() {
    // Because of this guard, the row is never open with no actions.
    if (m_open || !m_slidingEnabled || m_actions.empty()) return;
    m_open = true;
    // Running the layout inside the animation block makes the frame changes animate.
    View::animate(kSlideDuration, [this] {
        setNeedsLayout();
        layoutIfNeeded();
    });
}

void SwipeTableViewCell::close() {
    if (!m_open) return;
    m_open = false;
    setNeedsLayout();
    layoutIfNeeded();
}

bool SwipeTableViewCell::userSwipe(SwipeDirection direction) {
    if (!m_slidingEnabled) return false;
    // The delegate is told even when the swipe changes nothing, such as a left swipe on a row
    // already open.
    if (auto d = swipeDelegate()) d->swipeStarted(*this, direction);
    if (direction == SwipeDirection::Left)
        open();
    else if (direction == SwipeDirection::Right)
        close();
    return true;
}

void SwipeTableViewCell::userPressAction(int index) {
    if (!m_open || index < 0 || index >= static_cast<int>(m_actions.size())) return;
    // This strong reference keeps the cell alive until the completion block has told the delegate.
    auto self = std::static_pointer_cast<SwipeTableViewCell>(shared_from_this());
    m_open = false;
    View::animate(
        kSlideDuration,
        [this] {
            setNeedsLayout();
            layoutIfNeeded();
        },
        [self, index](bool) {
            if (auto d = self->swipeDelegate()) d->rightActionDone(*self, index);
        });
}

void SwipeTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = bounds();
    const double shift = m_open ? openWidth() : 0;
    Rect content = contentView().frame();
    content.origin.x = -shift;
    contentView().setFrame(content);
    // In a 320-wide row with actions 60 and 80, open gives content x -140 and buttons at 180 and
    // 240. Closed gives buttons at 320 and 380, hidden.
    double x = b.width() - shift;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // m_actions and m_buttons have the same length, because setRightActions builds one button
        // per action.
        const double w = m_actions[i].width;
        m_buttons[i]->setFrame({x, 0, w, b.height()});
        m_buttons[i]->setHidden(!m_open);
        x += w;
    }
}

} // namespace platform::ui
