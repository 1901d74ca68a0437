#pragma once

#include <algorithm>

#include <nlohmann/json.hpp>

namespace platform::ui {

// All geometry is in points, with y growing downwards as on the platform's screens.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open, as the platform's hit-testing is: the far edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }
    Rect intersection(const Rect& r) const {
        if (!intersects(r)) return {};
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        return {x0, y0, std::min(maxX(), r.maxX()) - x0, std::min(maxY(), r.maxY()) - y0};
    }
    Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline void to_json(nlohmann::json& j, const Point& p) {
    j = nlohmann::json::array({p.x, p.y});
}
inline void to_json(nlohmann::json& j, const Size& s) {
    j = nlohmann::json::array({s.width, s.height});
}
inline void to_json(nlohmann::json& j, const Rect& r) {
    j = nlohmann::json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}
inline void to_json(nlohmann::json& j, const EdgeInsets& e) {
    j = nlohmann::json::array({e.top, e.left, e.bottom, e.right});
}

} // namespace platform::ui
