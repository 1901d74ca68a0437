#include "platform/ui/Image.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform::ui {

namespace {

// A number for each live bitmap, so a front end can tell a new picture from one it already holds even
// when both have the same size. An address seen again after its bitmap died gets a new number.
uint64_t bitmapSerial(const std::shared_ptr<const media::Image>& bitmap) {
    using Entry = std::pair<std::weak_ptr<const media::Image>, uint64_t>;
    // Never destroyed: a worker may still ask while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& serials = *new std::unordered_map<const media::Image*, Entry>;
    static uint64_t next = 0;
    static size_t sinceSweep = 0;
    std::lock_guard lock(mutex);
    if (auto it = serials.find(bitmap.get()); it != serials.end() && it->second.first.lock() == bitmap)
        return it->second.second;
    if (++sinceSweep >= 256) {
        sinceSweep = 0;
        std::erase_if(serials, [](const auto& e) { return e.second.first.expired(); });
    }
    const uint64_t serial = ++next;
    serials[bitmap.get()] = Entry{bitmap, serial};
    return serial;
}

} // namespace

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
    if (image.bitmap) {
        j["pixels"] = {image.bitmap->width, image.bitmap->height};
        j["serial"] = bitmapSerial(image.bitmap);
    }
}

} // namespace platform::ui
