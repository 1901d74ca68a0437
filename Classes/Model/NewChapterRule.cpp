#include "Classes/Model/NewChapterRule.h"

#include <string_view>

namespace {

// "第" opens many Chinese chapter names ("第12话") and says nothing about the chapter.
constexpr std::string_view kChapterPrefix = "\xE7\xAC\xAC";

// Lower-case of the letters that have one in Latin, Greek and Cyrillic; chapter names compare without
// case in every language the sources use.
std::u32string foldCase(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            len = 2;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                // A cut sequence stays as its bytes.
                cp = c;
                len = 1;
            } else {
                for (size_t k = 1; k < len; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        i += len;
        if (cp >= U'A' && cp <= U'Z')
            cp += 0x20;
        else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
                 (cp >= 0x410 && cp <= 0x42F))
            cp += 0x20;
        else if (cp >= 0x400 && cp <= 0x40F)
            cp += 0x50;
        else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177) ||
                  (cp >= 0x460 && cp <= 0x4BF)) &&
                 cp % 2 == 0)
            cp += 1;
        out.push_back(cp);
    }
    return out;
}

std::string withoutChapterPrefix(const std::string& name) {
    return name.starts_with(kChapterPrefix) ? name.substr(kChapterPrefix.size()) : name;
}

// An empty name is contained in no name.
bool containsFolded(const std::u32string& haystack, const std::u32string& needle) {
    return !needle.empty() && haystack.find(needle) != std::u32string::npos;
}

} // namespace

bool NewChapterRule::isNewLatestCh(const std::optional<std::string>& newCh,
                                   const std::optional<std::string>& oldCh) {
    if (!newCh || !oldCh) return false;
    const auto fresh = foldCase(withoutChapterPrefix(*newCh));
    const auto old = foldCase(withoutChapterPrefix(*oldCh));
    return !containsFolded(fresh, old) && !containsFolded(old, fresh);
}
