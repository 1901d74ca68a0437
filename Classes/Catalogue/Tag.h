#pragma once

#include <optional>
#include <string>

// One home tab: a tag's name and the link of its first feed page.
struct Tag {
    std::optional<std::string> tagName;
    std::optional<std::string> tagEntryUrl;
    friend bool operator==(const Tag&, const Tag&) = default;
};
