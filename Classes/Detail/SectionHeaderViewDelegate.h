#pragma once

#include <cstdint>

// What a comic's header on the downloads screen tells its screen; each takes the header's section.
class SectionHeaderViewDelegate {
public:
    virtual ~SectionHeaderViewDelegate() = default;
    virtual void deleteComicItem(int64_t /*section*/) {}
    virtual void gotoComicDetail(int64_t /*section*/) {}
    // The header was tapped outside its visible progress ring: open or close.
    virtual void sectionHeaderViewdidTaped(int64_t /*section*/) {}
    // The header was tapped on its visible progress ring: pause or play the comic.
    virtual void progressBarTaped(int64_t /*section*/) {}
};
