#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {

class SwipeTableViewCell;

// One button revealed on a row's right side by swiping the row to the left.
struct SwipeAction {
    std::string title;
    Color color = Color::system(SystemColor::SystemRed);
    double width = 60;
};

class SwipeTableViewCellDelegate {
public:
    virtual ~SwipeTableViewCellDelegate() = default;
    // A swipe on the row began: to the left (opening) or to the right (closing).
    virtual void swipeStarted(SwipeTableViewCell&, SwipeDirection) {}
    // The person pressed right action `index`; told once the row has slid closed.
    virtual void rightActionDone(SwipeTableViewCell&, int /*index*/) {}
};

// A table row whose content slides left to reveal action buttons on its right. Sliding can be switched
// off per row; close() slides it back.
class SwipeTableViewCell : public TableViewCell {
public:
    static constexpr double kSlideDuration = 0.3;

    explicit SwipeTableViewCell(std::string reuseIdentifier = {});

    void setRightActions(std::vector<SwipeAction> actions);
    const std::vector<SwipeAction>& rightActions() const { return m_actions; }
    const std::vector<std::shared_ptr<Button>>& actionButtons() const { return m_buttons; }
    bool isSlidingEnabled() const { return m_slidingEnabled; }
    void setSlidingEnabled(bool enabled) { m_slidingEnabled = enabled; }
    std::shared_ptr<SwipeTableViewCellDelegate> swipeDelegate() const { return m_swipeDelegate.lock(); }
    void setSwipeDelegate(std::weak_ptr<SwipeTableViewCellDelegate> d) { m_swipeDelegate = std::move(d); }

    bool isOpen() const { return m_open; }
    void open();
    void close();

    // The person's swipe on the row.
    bool userSwipe(SwipeDirection direction);
    // The person's press on right action `index`.
    void userPressAction(int index);

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    double openWidth() const;
    void installGesture();

    std::vector<SwipeAction> m_actions;
    std::vector<std::shared_ptr<Button>> m_buttons;
    bool m_slidingEnabled = true;
    bool m_open = false;
    bool m_gestureInstalled = false;
    std::weak_ptr<SwipeTableViewCellDelegate> m_swipeDelegate;
};

} // namespace platform::ui
