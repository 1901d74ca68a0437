#include "Classes/Model/NewChapterRule.h"

#include <string_view>

#include "platform/foundation/CaseFold.h"

namespace {

// "第" opens many Chinese chapter names ("第12话") and says nothing about the chapter.
constexpr std::string_view kChapterPrefix = "\xE7\xAC\xAC";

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
    const auto fresh = platform::foldedCodePoints(withoutChapterPrefix(*newCh));
    const auto old = platform::foldedCodePoints(withoutChapterPrefix(*oldCh));
    return !containsFolded(fresh, old) && !containsFolded(old, fresh);
}
