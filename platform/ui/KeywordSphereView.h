#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class Timer;

// Views (keyword buttons) spread evenly over a sphere that turns slowly about its vertical axis while
// started, on a main-loop timer, so a front end sees it move. Items at the back are fainter.
// A pan turns it by hand; its start is told through onPanBegan.
class KeywordSphereView : public View {
public:
    KeywordSphereView();
    explicit KeywordSphereView(Rect frame);
    ~KeywordSphereView() override;

    std::string typeName() const override { return "KeywordSphereView"; }

    // Lays the items out on the sphere (they become its subviews) and starts turning.
    void setCloudTags(std::vector<std::shared_ptr<View>> items);
    const std::vector<std::shared_ptr<View>>& cloudTags() const { return m_items; }
    void timerStart();
    void timerStop();
    bool isRotating() const { return m_timer != nullptr; }
    // Turns the sphere by an angle in radians about its vertical axis (one timer step turns kStepAngle).
    void rotate(double angle);

    std::function<void()> onPanBegan;

    static constexpr double kStepSeconds = 1.0 / 20;
    static constexpr double kStepAngle = 0.02;

    void layoutSubviews() override;

private:
    struct Point3 {
        double x, y, z;
    };
    void place();
    void handlePan(class GestureRecognizer& pan);

    std::vector<std::shared_ptr<View>> m_items;
    std::vector<Point3> m_points;
    std::vector<Size> m_sizes;
    std::shared_ptr<Timer> m_timer;
    Point m_lastPan;
};

} // namespace platform::ui
