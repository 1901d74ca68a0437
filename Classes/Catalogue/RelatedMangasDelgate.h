#pragma once

class SearchItem;

// Told by the related-comics list on pads when the user chooses a comic (the detail page opens it).
class RelatedMangasDelgate {
public:
    virtual ~RelatedMangasDelgate() = default;
    virtual void goToMangaDetail(const SearchItem& item) = 0;
};
