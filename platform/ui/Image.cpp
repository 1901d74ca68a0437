#include "platform/ui/Image.h"

namespace platform::ui {

Image Image::named(std::string name, Size size) {
    Image i;
    i.kind = Kind::Named;
    i.name = std::move(name);
    i.size = size;
    return i;
}

Image Image::fromBitmap(std::shared_ptr<const media::Image> bitmap, std::string url) {
    Image i;
    i.kind = Kind::Bitmap;
    i.url = std::move(url);
    if (bitmap) i.size = {bitmap->pointWidth(), bitmap->pointHeight()};
    i.bitmap = std::move(bitmap);
    return i;
}

Image Image::tinted(const Color& colour) const {
    Image i = *this;
    i.tint = colour;
    return i;
}

Image Image::rotated(double radians) const {
    Image i = *this;
    i.rotation = radians;
    return i;
}

bool operator==(const Image& a, const Image& b) {
    return a.kind == b.kind && a.name == b.name && a.codepoint == b.codepoint && a.url == b.url &&
           a.bitmap == b.bitmap && a.size == b.size && a.tint == b.tint && a.rotation == b.rotation;
}

void to_json(nlohmann::json& j, const Image& image) {
    static const char* kinds[] = {"named", "glyph", "bitmap"};
    j = {{"kind", kinds[static_cast<int>(image.kind)]}, {"size", image.size}};
    if (!image.name.empty()) j["name"] = image.name;
    if (image.kind == Image::Kind::Glyph) {
        j["codepoint"] = static_cast<uint32_t>(image.codepoint);
        j["fontSize"] = image.fontSize;
    }
    if (!image.url.empty()) j["url"] = image.url;
    if (image.tint) j["tint"] = *image.tint;
    if (image.rotation != 0) j["rotation"] = image.rotation;
    if (image.bitmap) j["pixels"] = {image.bitmap->width, image.bitmap->height};
}

} // namespace platform::ui
