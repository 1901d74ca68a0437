#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// What an image view or button shows: a bundle image by name, an icon-font glyph, or a decoded bitmap
// (a loaded cover, with the link it came from). A value; copies share the bitmap.
struct Image {
    enum class Kind { Named, Glyph, Bitmap };

    Kind kind = Kind::Named;
    std::string name;          // bundle image name, or glyph name
    char32_t codepoint = 0;    // glyphs only
    std::string url;           // where a bitmap was loaded from (empty for local ones)
    Size size;                 // in points; zero when unknown (a bundle image not measured)
    double fontSize = 0;       // glyphs: the font size the glyph is drawn at
    std::optional<Color> tint; // drawn in this colour (glyphs, template images)
    double rotation = 0;       // radians, for images drawn turned
    std::shared_ptr<const media::Image> bitmap;

    static Image named(std::string name, Size size = {});
    static Image fromBitmap(std::shared_ptr<const media::Image> bitmap, std::string url = {});

    Image tinted(const Color& colour) const;
    Image rotated(double radians) const;

    // Same picture: same kind, name, source and bitmap.
    friend bool operator==(const Image& a, const Image& b);
};

void to_json(nlohmann::json& j, const Image& image);

} // namespace platform::ui
