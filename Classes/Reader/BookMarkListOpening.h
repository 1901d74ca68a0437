#pragma once

#include <memory>
#include <string>

class BookMarkDelegate;

// What an opener hands the bookmark list (the top screen of the navigation scene "bookmark", or the
// destination of the segue "bookMark") before it loads. The list finds the favourite by comic name and
// website; the detail link is stored only.
class BookMarkListOpening {
public:
    static constexpr const char* kSceneIdentifier = "bookmark";

    virtual ~BookMarkListOpening() = default;
    virtual void setDetailUrl(const std::string& url) = 0;
    virtual void setBookMarkDelegate(const std::weak_ptr<BookMarkDelegate>& delegate) = 0;
    virtual void setWebsite(const std::string& website) = 0;
    virtual void setComicName(const std::string& name) = 0;
};
