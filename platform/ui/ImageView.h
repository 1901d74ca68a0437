/*
 * Declares the content modes and an image view that holds a normal image, an optional highlighted
 * image, a highlight flag and a content mode. Each setter stores its value and then calls
 * setNeedsDisplay, and encode chooses which image to report.
 */
#pragma once

#include <optional>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// Shows one image. Takes no touches by default, as on the platform.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    // The frame is sized from the image.
    explicit ImageView(std::optional<Image> image);

    const std::optional<Image>& image() const { return m_image; }
    void setImage(std::optional<Image> image) {
        m_image = std::move(image);
        setNeedsDisplay();
    }
    const std::optional<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::optional<Image> image) {
        m_highlightedImage = std::move(image);
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) {
        m_highlighted = h;
        setNeedsDisplay();
    }
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode) {
        m_mode = mode;
        setNeedsDisplay();
    }

    // Its image's size.
    Size sizeThatFits(Size size) const override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::optional<Image> m_image;
    // Shown only while m_highlighted is true.
    std::optional<Image> m_highlightedImage;
    bool m_highlighted = false;
    ContentMode m_mode = ContentMode::ScaleToFill;
};

// Gives each mode its lower-camel name; a value outside the enum gives "scaleToFill".
const char* contentModeName(ContentMode mode);

} // namespace platform::ui
