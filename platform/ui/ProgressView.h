/*
 * Declares a progress view that holds a value within 0...1, its colours and a label, and a ring
 * subclass whose progress follows completed over total slices. Every setter marks the view for
 * redrawing.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

// Progress 0...1 as a bar or a ring.
class ProgressView : public View {
public:
    enum class Style { Bar, Radial };

    // Neither constructor lets the view take touches.
    explicit ProgressView(Style style = Style::Bar) : m_style(style) { setUserInteractionEnabled(false); }
    ProgressView(Rect frame, Style style = Style::Bar) : View(frame), m_style(style) {
        setUserInteractionEnabled(false);
    }

    Style style() const { return m_style; }
    double progress() const { return m_progress; }
    // Clamped to 0...1; a NaN reads 0.
    void setProgress(double progress, bool animated = false);
    const std::optional<Color>& progressTintColor() const { return m_tint; }
    void setProgressTintColor(std::optional<Color> c) {
        m_tint = std::move(c);
        setNeedsDisplay();
    }
    const std::optional<Color>& trackTintColor() const { return m_track; }
    void setTrackTintColor(std::optional<Color> c) {
        m_track = std::move(c);
        setNeedsDisplay();
    }
    // A text in the middle of a ring ("3/10").
    const std::string& label() const { return m_label; }
    void setLabel(std::string l) {
        m_label = std::move(l);
        setNeedsDisplay();
    }

protected:
    void encode(nlohmann::json& j) const override;

private:
    // Fixed at construction; there is no setter.
    Style m_style;
    double m_progress = 0;
    // Unset colours are left out of the JSON.
    std::optional<Color> m_tint;
    std::optional<Color> m_track;
    std::string m_label;
};

// A ring divided into slices, of which some are complete.
class RadialProgressView : public ProgressView {
public:
    // The ring subclass always uses the radial style.
    RadialProgressView() : ProgressView(Style::Radial) {}
    explicit RadialProgressView(Rect frame) : ProgressView(frame, Style::Radial) {}

    int totalSlices() const { return m_total; }
    // Both slice setters recompute progress from the counts.
    void setTotalSlices(int total);
    int completedSlices() const { return m_completed; }
    void setCompletedSlices(int completed);
    int startingSlice() const { return m_start; }
    // The starting slice and the dividers change only drawing, not progress.
    void setStartingSlice(int s) {
        m_start = s;
        setNeedsDisplay();
    }
    bool showsDividers() const { return m_dividers; }
    void setShowsDividers(bool d) {
        m_dividers = d;
        setNeedsDisplay();
    }
    double dividerWidth() const { return m_dividerWidth; }
    void setDividerWidth(double w) {
        m_dividerWidth = w;
        setNeedsDisplay();
    }

protected:
    void encode(nlohmann::json& j) const override;

private:
    void update();
    // With the default total of 1, a single completed slice already reads as full progress.
    int m_total = 1;
    int m_completed = 0;
    int m_start = 0;
    bool m_dividers = false;
    // Written to JSON only while dividers are shown.
    double m_dividerWidth = 0;
};

} // namespace platform::ui
