/*
 * Maps glyph names to code points in icon fonts and builds glyph images from them. codepoint looks
 * the name up in a table built once, on first use. fontName gives a font family only for names the
 * table knows, chosen by the name's prefix. image packs the code point, sizes and tint into an
 * Image of kind Glyph. An unknown name gives nullopt, or an empty view from fontName, at every
 * entry point, so callers can fall back to something else.
 */
#include "platform/ui/IconFont.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::ui {

namespace {

using Table = std::unordered_map<std::string_view, char32_t>;

// Built on first use: most runs draw only a handful of glyphs.
const Table& table() {
    // The keys are string_views over string literals, which have static storage, so every key
    // stays valid for the table's lifetime. Lookups with a caller's string_view copy no
    // characters.
    static Table t;
    // The static table object is created empty. call_once fills it exactly once, even when several
    // threads make the first call together: the others block until the fill is done. Later calls
    // only check the flag.
    static std::once_flag once;
    std::call_once(once, [] {
        // Entries are grouped by the prefix fontName maps to a font. A new entry needs one of
        // those three prefixes, or fontName returns empty even though codepoint finds the name. A
        // name listed twice in this initializer keeps only one entry, since map keys are unique.
        t = {
            // Ionicons 2
            {"ion-close", 0xf12a},
            {"ion-close-round", 0xf129},
            {"ion-checkmark", 0xf122},
            {"ion-checkmark-circled", 0xf120},
            {"ion-clock", 0xf26e},
            {"ion-code", 0xf271},
            {"ion-chevron-down", 0xf123},
            {"ion-chevron-left", 0xf124},
            {"ion-chevron-right", 0xf125},
            {"ion-chevron-up", 0xf126},
            {"ion-crop", 0xf3c1},
            {"ion-earth", 0xf276},
            {"ion-flag", 0xf279},
            {"ion-funnel", 0xf31b},
            {"ion-gear-a", 0xf13d},
            {"ion-grid", 0xf13f},
            {"ion-more", 0xf20b},
            {"ion-pricetags", 0xf2ab},
            {"ion-refresh", 0xf21c},
            {"ion-search", 0xf21f},
            {"ion-share", 0xf220},
            {"ion-bookmark", 0xf26b},
            {"ion-locked", 0xf200},
            {"ion-ios-arrow-back", 0xf3cf},
            {"ion-ios-arrow-down", 0xf3d0},
            {"ion-ios-arrow-forward", 0xf3d1},
            {"ion-ios-arrow-left", 0xf3d2},
            {"ion-ios-arrow-right", 0xf3d3},
            {"ion-ios-arrow-up", 0xf3d8},
            {"ion-ios-bookmarks", 0xf3ea},
            {"ion-ios-bookmarks-outline", 0xf3e9},
            {"ion-ios-close", 0xf406},
            {"ion-ios-close-empty", 0xf404},
            {"ion-ios-close-outline", 0xf405},
            {"ion-ios-cloud-download", 0xf408},
            {"ion-ios-cloud-download-outline", 0xf407},
            {"ion-ios-crop", 0xf41e},
            {"ion-ios-crop-strong", 0xf41d},
            {"ion-ios-download", 0xf420},
            {"ion-ios-download-outline", 0xf41f},
            {"ion-ios-flag", 0xf42d},
            {"ion-ios-flag-outline", 0xf42c},
            {"ion-ios-gear", 0xf43d},
            {"ion-ios-gear-outline", 0xf43c},
            {"ion-ios-grid-view", 0xf441},
            {"ion-ios-grid-view-outline", 0xf440},
            {"ion-ios-list", 0xf454},
            {"ion-ios-list-outline", 0xf453},
            {"ion-ios-locked", 0xf458},
            {"ion-ios-locked-outline", 0xf457},
            {"ion-ios-moon", 0xf468},
            {"ion-ios-moon-outline", 0xf467},
            {"ion-ios-more", 0xf46a},
            {"ion-ios-more-outline", 0xf469},
            {"ion-ios-pricetags", 0xf48f},
            {"ion-ios-pricetags-outline", 0xf48e},
            {"ion-ios-refresh", 0xf49c},
            {"ion-ios-refresh-empty", 0xf49a},
            {"ion-ios-refresh-outline", 0xf49b},
            {"ion-ios-reload", 0xf49d},
            {"ion-ios-search", 0xf4a5},
            {"ion-ios-search-strong", 0xf4a4},
            {"ion-ios-settings", 0xf4a7},
            {"ion-ios-star", 0xf4b3},
            {"ion-ios-star-outline", 0xf4b2},
            {"ion-ios-sunny", 0xf4b7},
            {"ion-ios-sunny-outline", 0xf4b6},
            {"ion-ios-trash", 0xf4c5},
            {"ion-ios-trash-outline", 0xf4c4},
            {"ion-ios-unlocked", 0xf4c9},
            {"ion-ios-unlocked-outline", 0xf4c8},
            {"ion-ios-world", 0xf4d3},
            {"ion-ios-world-outline", 0xf4d2},
            // Foundation icons 3
            {"fi-link", 0xf165},
            {"fi-list-bullet", 0xf166},
            // Font Awesome 4
            {"fa-search", 0xf002},
            {"fa-star", 0xf005},
            {"fa-star-o", 0xf006},
            {"fa-th", 0xf00a},
            {"fa-check", 0xf00c},
            {"fa-times", 0xf00d},
            {"fa-cog", 0xf013},
            {"fa-trash-o", 0xf014},
            {"fa-download", 0xf019},
            {"fa-refresh", 0xf021},
            {"fa-lock", 0xf023},
            {"fa-flag", 0xf024},
            {"fa-tags", 0xf02c},
            {"fa-bookmark", 0xf02e},
            {"fa-list", 0xf03a},
            {"fa-unlock", 0xf09c},
            {"fa-globe", 0xf0ac},
            {"fa-filter", 0xf0b0},
            {"fa-angle-double-left", 0xf100},
            {"fa-angle-double-right", 0xf101},
            {"fa-circle", 0xf111},
            {"fa-angle-left", 0xf104},
            {"fa-angle-right", 0xf105},
            {"fa-crop", 0xf125},
            {"fa-ellipsis-h", 0xf141},
            {"fa-sort-amount-asc", 0xf160},
            {"fa-sort-numeric-asc", 0xf162},
            {"fa-sort-numeric-desc", 0xf163},
            {"fa-sun-o", 0xf185},
            {"fa-moon-o", 0xf186},
            {"fa-trash", 0xf1f8},
        };
    });
    // A reference to the function's static table, valid for the rest of the process and only read
    // after the once-call.
    return t;
}

} // namespace

std::optional<char32_t> IconFont::codepoint(std::string_view glyphName) {
    const Table& t = table();
    // Hashing and comparison use the view's characters, so a view from any buffer with the same
    // text finds the entry.
    auto it = t.find(glyphName);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

std::string_view IconFont::fontName(std::string_view glyphName) {
    // Checks the table first, so an unknown name with a known prefix, such as "fa-nothing", still
    // gets an empty answer.
    if (!codepoint(glyphName)) return {};
    if (glyphName.starts_with("ion-")) return "Ionicons";
    if (glyphName.starts_with("fi-")) return "fontcustom";
    if (glyphName.starts_with("fa-")) return "FontAwesome";
    // A known name without one of the three prefixes also gets an empty view.
    return {};
}

std::optional<Image> IconFont::image(std::string_view glyphName, double fontSize, const Color& colour,
                                     Size drawSize) {
    auto cp = codepoint(glyphName);
    // An unknown name yields no image rather than a blank one.
    if (!cp) return std::nullopt;
    Image i;
    i.kind = Image::Kind::Glyph;
    i.name = std::string(glyphName);
    i.codepoint = *cp;
    // drawSize applies only when both sides are positive; otherwise the box is a square of the
    // font size. fontSize 24 with drawSize {0,30} gives 24×24, while {40,40} keeps 40×40.
    i.size = drawSize.width > 0 && drawSize.height > 0 ? drawSize : Size{fontSize, fontSize};
    // The font size is kept apart from the box size, so a 24-point glyph can carry a 40×40 box.
    i.fontSize = fontSize;
    i.tint = colour;
    return i;
}

} // namespace platform::ui
