#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {

// Glyphs of the icon fonts, by the fonts' own names: "ion-..." (Ionicons), "fi-..." (Foundation icons),
// "fa-..." (Font Awesome).
class IconFont final {
public:
    // The glyph's code point; nullopt for a name no font has.
    static std::optional<char32_t> codepoint(std::string_view glyphName);
    // The font a glyph name belongs to ("Ionicons", "fontcustom", "FontAwesome"); empty when unknown.
    static std::string_view fontName(std::string_view glyphName);
    // The glyph drawn at `fontSize` in `colour` into an image of `drawSize` (zero: fontSize square).
    // An unknown name gives nullopt: the caller shows no image.
    static std::optional<Image> image(std::string_view glyphName, double fontSize, const Color& colour,
                                      Size drawSize = {});
};

} // namespace platform::ui
