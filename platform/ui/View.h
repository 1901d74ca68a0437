#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class GestureRecognizer;
class ViewController;
class Window;

// The corners a corner radius rounds (a layer's mask); y grows downwards, so MinY is the top edge.
namespace Corner {
constexpr unsigned MinXMinY = 1u << 0; // top left
constexpr unsigned MaxXMinY = 1u << 1; // top right
constexpr unsigned MinXMaxY = 1u << 2; // bottom left
constexpr unsigned MaxXMaxY = 1u << 3; // bottom right
constexpr unsigned All = MinXMinY | MaxXMinY | MinXMaxY | MaxXMaxY;
} // namespace Corner

struct Shadow {
    Color color = Color::black();
    double opacity = 0;
    double radius = 3;
    Size offset{0, -3};
};

// A node of the retained view tree. Everything a front end needs to draw it is a plain value here
// (frame, colours, hidden, alpha, ...), so the tree can be serialised and driven without a screen.
// Views are always owned by std::shared_ptr; a view's superview is a weak back-pointer.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Unique within the process and never reused; the handle a front end sends taps back with.
    uint64_t viewId() const { return m_id; }
    // The class name shown in the serialised tree.
    virtual std::string typeName() const;

    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect frame);
    Rect bounds() const { return {m_boundsOrigin, m_frame.size}; }
    Point center() const { return m_frame.center(); }
    void setCenter(Point c);
    void setSize(Size size) {
        setFrame({m_frame.origin, size});
        setNeedsDisplay();
    }
    void setOrigin(Point origin) {
        setFrame({origin, m_frame.size});
        setNeedsDisplay();
    }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) {
        m_hidden = hidden;
        setNeedsDisplay();
    }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    const std::optional<Color>& backgroundColor() const { return m_background; }
    void setBackgroundColor(std::optional<Color> colour) {
        m_background = std::move(colour);
        setNeedsDisplay();
    }
    std::optional<Color> tintColor() const; // own, else inherited from the superview
    void setTintColor(std::optional<Color> colour) {
        m_tint = std::move(colour);
        setNeedsDisplay();
    }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) {
        m_cornerRadius = r;
        setNeedsDisplay();
    }
    // Which corners the radius rounds (Corner bits): every one unless set.
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners) {
        m_maskedCorners = corners & Corner::All;
        setNeedsDisplay();
    }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) {
        m_borderWidth = w;
        setNeedsDisplay();
    }
    const std::optional<Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<Color> c) {
        m_borderColor = std::move(c);
        setNeedsDisplay();
    }
    bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool clips) {
        m_clips = clips;
        setNeedsDisplay();
    }
    const Shadow& shadow() const { return m_shadow; }
    void setShadow(Shadow s) {
        m_shadow = std::move(s);
        setNeedsDisplay();
    }
    int tag() const { return m_tag; }
    void setTag(int tag) {
        m_tag = tag;
        setNeedsDisplay();
    }
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool enabled) {
        m_interaction = enabled;
        setNeedsDisplay();
    }
    // A rotation in radians about the centre (a turned arrow); hit-testing ignores it.
    double rotation() const { return m_rotation; }
    void setRotation(double radians) {
        m_rotation = radians;
        setNeedsDisplay();
    }
    // Free-form name for tests and front ends ("closeButton").
    const std::string& accessibilityIdentifier() const { return m_accessibilityId; }
    void setAccessibilityIdentifier(std::string id) {
        m_accessibilityId = std::move(id);
        setNeedsDisplay();
    }

    // Tree.
    View* superview() const;
    std::shared_ptr<View> superviewShared() const {
        return m_parent ? m_parent->weak_from_this().lock() : nullptr;
    }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    std::optional<size_t> indexOfSubview(const View* view) const;
    bool isDescendantOf(const View* ancestor) const;
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    // This view or a descendant with that id.
    std::shared_ptr<View> findViewById(uint64_t id);
    Window* window() const;
    // Set by the controller that owns this view as its root view.
    ViewController* viewController() const { return m_controller; }

    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Layout: layoutSubviews runs in the next layout pass after setNeedsLayout (a size change sets it),
    // or at once in layoutIfNeeded.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and then its subtree, wherever a layout is pending.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Coordinates. A null view means the window's coordinates.
    Point convertPointTo(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(Rect r, const View* to) const;
    Rect convertRectFrom(Rect r, const View* from) const;
    virtual bool pointInside(Point p) const;
    // The deepest visible, interactive descendant containing p (in this view's coordinates). Hidden
    // views, views with alpha below 0.01 and views that take no touches are skipped with their subtrees.
    virtual View* hitTest(Point p);
    // What the view itself does with a single tap at p (its own coordinates) when no gesture claimed
    // it. Returns whether it handled the tap; plain views do not.
    virtual bool performTap(Point p);
    // What the view itself does with a drag from `start` (its own coordinates) along `translation` when no
    // gesture claimed it. Returns whether it handled the drag; plain views do not.
    virtual bool performPan(Point /*start*/, Point /*translation*/) { return false; }

    // Gesture recognizers.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestures; }

    // Animation: the changes apply at once (the tree always holds the final values) and the completion
    // runs after the duration on the shared clock, with finished = true.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static size_t animationsInFlight();

    // Serialisation of this view and its subtree.
    nlohmann::json toJson() const;
    // The view is the content of a presentation over a screen (a tablet's form or page sheet, a popover):
    // it and its subtree draw the system backgrounds at the elevated level. A presentation sets it.
    void setElevatedLevel(bool elevated);
    // Whether this view draws at the elevated level: it or an ancestor is such content.
    bool isAtElevatedLevel() const;
    // What this view draws changed: moves the tree's change counter (Application::changeCount), so a
    // front end draws again. Every setter that changes what encode() writes calls it; the tree's shape,
    // frames and layout passes call it themselves.
    void setNeedsDisplay();

protected:
    // Adds this view's own fields; subclasses call the base first.
    virtual void encode(nlohmann::json& out) const;
    // Subviews that are part of the serialised tree (all by default).
    virtual bool encodesSubviews() const { return true; }

private:
    friend class ViewController;
    void detachChild(const View* child);
    void notifyMovedToWindow();

    uint64_t m_id;
    Rect m_frame;
    Point m_boundsOrigin;
    bool m_hidden = false;
    double m_alpha = 1;
    std::optional<Color> m_background;
    std::optional<Color> m_tint;
    double m_cornerRadius = 0;
    unsigned m_maskedCorners = Corner::All;
    double m_borderWidth = 0;
    std::optional<Color> m_borderColor;
    bool m_clips = false;
    bool m_elevated = false;
    Shadow m_shadow;
    int m_tag = 0;
    bool m_interaction = true;
    double m_rotation = 0;
    std::string m_accessibilityId;
    bool m_needsLayout = true;
    // Plain back-pointer: the parent owns this view and clears the pointer when it lets go or dies.
    // (A weak pointer would be empty for subviews added while the parent is still being constructed.)
    View* m_parent = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestures;
    ViewController* m_controller = nullptr; // not owned: the controller owns this view

protected:
    // Scroll views move their content by moving the bounds origin.
    void setBoundsOrigin(Point origin);
};

} // namespace platform::ui
