/*
 * Builds image views that take no touches and sizes them from their image. It also writes each
 * view's state for a front end, naming the content mode and choosing the image shown now.
 */
#include "platform/ui/ImageView.h"

namespace platform::ui {

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}
ImageView::ImageView(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
}
ImageView::ImageView(std::optional<Image> image) : m_image(std::move(image)) {
    setUserInteractionEnabled(false);
    // The frame takes the image's size at origin 0,0; no image leaves the default frame.
    if (m_image) setFrame({{0, 0}, m_image->size});
}

Size ImageView::sizeThatFits(Size) const {
    // The proposed size is ignored; an image of unknown size also gives zero.
    return m_image ? m_image->size : Size{};
}

const char* contentModeName(ContentMode mode) {
    switch (mode) {
    case ContentMode::ScaleToFill:
        return "scaleToFill";
    case ContentMode::ScaleAspectFit:
        return "scaleAspectFit";
    case ContentMode::ScaleAspectFill:
        return "scaleAspectFill";
    case ContentMode::Center:
        return "center";
    case ContentMode::Top:
        return "top";
    case ContentMode::Bottom:
        return "bottom";
    case ContentMode::Left:
        return "left";
    case ContentMode::Right:
        return "right";
    }
    // Reached only for a value outside the enum.
    return "scaleToFill";
}

void ImageView::encode(nlohmann::json& j) const {
    View::encode(j);
    // A highlighted view with no highlighted image still reports the normal one.
    const auto& shown = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    j["image"] = shown ? nlohmann::json(*shown) : nlohmann::json(nullptr);
    j["contentMode"] = contentModeName(m_mode);
}

} // namespace platform::ui
