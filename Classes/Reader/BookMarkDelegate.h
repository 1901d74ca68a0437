#pragma once

#include <cstdint>
#include <string>

// The bookmark list's opener (the comic detail screen).
class BookMarkDelegate {
public:
    virtual ~BookMarkDelegate() = default;
    // Sent after the list has dismissed itself without animation, for a row tapped outside editing.
    virtual void didSelectBookMarkRowWithChName(const std::string& chapterName, int64_t pageId) = 0;
};
