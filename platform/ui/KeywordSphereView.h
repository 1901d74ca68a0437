#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// Views (keyword buttons) spread evenly over a sphere that turns slowly about its vertical axis while
// started. Items at the back are fainter. A pan turns it by hand; its start is told through onPanBegan.
//
// The turn is a function of the clock, not a stream of steps: the tree carries the speed and the items'
// places on the sphere, a front end animates the turn from them, and the items' frames are brought up to
// the clock only when something needs them (a touch, a layout, a pan, a stop, catchUp()). A turning
// sphere nobody touches changes nothing in the tree, so it costs neither this process nor a viewer.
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
    bool isRotating() const { return m_rotating; }
    // Turns the sphere by an angle in radians about its vertical axis.
    void rotate(double angle);
    // Moves the items to where the turn has brought them by now.
    void catchUp();

    std::function<void()> onPanBegan;

    static constexpr double kRadiansPerSecond = 0.4;

    void layoutSubviews() override;
    View* hitTest(Point p) override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    struct Point3 {
        double x, y, z;
    };
    void place();
    void handlePan(class GestureRecognizer& pan);

    std::vector<std::shared_ptr<View>> m_items;
    std::vector<Point3> m_points;
    std::vector<Size> m_sizes;
    bool m_rotating = false;
    double m_placedAt = 0; // clock time of the turn the items' frames show
    Point m_lastPan;
};

} // namespace platform::ui
