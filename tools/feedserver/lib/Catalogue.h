#pragma once

#include "tools/feedserver/lib/PageArt.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace feedserver {

struct CatalogueOptions {
    uint64_t seed = 1;
    // Comics of every website; the full index feed of a website has this many rows.
    int comicsPerWebsite = 40;
    // Every link inside the documents starts with this ("http://127.0.0.1:PORT").
    std::string baseUrl = "http://127.0.0.1";
    // Top-level string values of the configuration documents to replace or add
    // ("isAgeOn" = "YES", "notManga" = "YES", ...).
    std::map<std::string, std::string> configOverrides{};
};

// How a website writes its page-image links: plain, with a raw space, or with the
// space already escaped, so clients meet all three forms.
enum class LinkStyle { Plain, RawSpace, EscapedSpace };

struct Language {
    std::string lan;  // display name in the language itself: the "lan" of the configuration
    std::string code; // language identifier ("en", "zh-Hans", "ja")
    std::vector<int> websites;
};

struct Website {
    int index = 0;    // number in every link of the website
    int language = 0; // index into languages()
    std::string name;
    std::string intro;
    std::string ua; // empty: the entry has no "ua"
    std::string coverRef;
    std::string version;
    ImageFormat pageFormat = ImageFormat::Jpeg;
    LinkStyle linkStyle = LinkStyle::Plain;
    bool numericPageIds = false;
    // The host wants a browser User-Agent and the browser's Accept header ("mangachan").
    bool wantsBrowserHeaders = false;
    std::vector<std::string> tags;    // "allTags", in order
    std::vector<int> recommendedTags; // indexes into tags, in order
};

struct Comic {
    int website = 0;
    int index = 0;
    std::string name;
    std::string author;
    std::string r;      // rating text
    std::string rn;     // rating count, decimal text
    std::string genres; // tag names joined by ","
    uint32_t genreMask = 0;
    bool isOn = true;
    int chapterCount = 0;
    int updatedDaysAgo = 0;
    int chapterStyle = 0; // how its chapters are named ("Ch.3", "Vol.1 Ch.3", "Chapter 3")
    std::string latest;   // newest chapter name; empty without chapters
};

struct Chapter {
    int number = 0; // 0 = oldest
    std::string name;
    std::string title;
    int pageCount = 0;
};

struct Page {
    int number = 0;  // 1-based, in reading order
    std::string pId; // text form of "pId"
    bool pIdIsNumber = false;
    std::string pRef;
    std::string pUrl;
};

struct TakeDownEntry {
    std::string country;
    std::vector<std::string> mangas;
};

struct KeywordEntry {
    std::string lan;
    std::vector<std::string> mangas;
};

struct TopicComic {
    int website = 0;
    int comic = 0;
};

struct Topic {
    std::string catName;
    std::vector<TopicComic> comics;
};

struct Notice {
    std::string noteId, noteTitle, noteMessage, noteIsValid, noteDate;
};

// The sample catalogue: every document and image is a pure function of the seed and
// the ids in its link, so only the full index feeds are ever held in memory.
class Catalogue final {
public:
    static constexpr int kPagesPerTagFeedPage = 20;
    static constexpr int kMaxUpdateDays = 60;

    explicit Catalogue(CatalogueOptions options);

    const CatalogueOptions& options() const { return m_options; }
    const std::string& baseUrl() const { return m_options.baseUrl; }

    const std::vector<Language>& languages() const { return m_languages; }
    const std::vector<Website>& websites() const { return m_websites; }
    std::optional<int> websiteNamed(const std::string& name) const;
    int comicCount(int website) const;

    Comic comic(int website, int index) const;
    std::vector<Chapter> chapters(int website, int comic) const; // index = chapter number, oldest first
    Chapter chapter(int website, int comic, int number) const;
    std::vector<Page> pages(int website, int comic, int chapter) const;
    std::vector<int> peopleRead(int website, int comic) const;
    std::vector<int> tagMembers(int website, int tag) const;
    int tagFeedPageCount(int website, int tag) const;
    std::vector<int> updatedWithin(int website, int days) const;
    std::vector<Topic> topics(int language) const;
    std::vector<KeywordEntry> keywords() const;
    std::vector<TakeDownEntry> takeDowns() const;
    Notice notice() const;

    // Links, all below baseUrl().
    std::string configLink(const std::string& file) const; // "AppEntrance2.gz", ...
    std::string noticeLink() const;
    std::string takeDownLink() const;
    std::string keywordsLink() const;
    std::string topicsLink(int language) const;
    std::string tagListLink(int website) const;
    std::string tagFeedLink(int website, int tag, int page) const; // page from 1
    std::string indexLink(int website) const;
    std::string updateLinkBase(int website) const;
    std::string detailLink(int website, int comic) const;
    std::string chapterLink(int website, int comic, int chapter) const;
    std::string readerPageLink(int website, int comic, int chapter) const; // the pages' Referer
    std::string pageImagePath(int website, int comic, int chapter, int page) const;
    std::string coverLink(int website, int comic) const;
    std::string splashImageLink() const;
    std::string splashOpenLink() const;

    // Documents, as plain JSON text (the server gzips the feeds).
    std::string configDocument() const;
    std::string alternateConfigDocument() const;
    std::string noticeDocument() const;
    std::string takeDownDocument() const;
    std::string keywordsDocument() const;
    std::string topicsDocument(int language) const;
    std::string tagListDocument(int website) const;
    std::string tagFeedDocument(int website, int tag, int page) const;
    std::shared_ptr<const std::string> indexDocument(int website) const; // made once, then kept
    std::string updateDocument(int website, int days) const;
    std::string detailDocument(int website, int comic) const;
    std::string pageListDocument(int website, int comic, int chapter) const;

    std::string pageImage(int website, int comic, int chapter, int page) const;
    std::string coverImage(int website, int comic) const;

    static const std::vector<std::string>& mirrorFiles(); // the four configuration mirror files
    static constexpr const char* kAlternateConfigFile = "AppEntrance_re.gz";
    static constexpr const char* kNoticeFile = "note2.json";

private:
    struct SiteSummary {
        std::vector<uint32_t> genreMasks;
        std::vector<uint16_t> updatedDaysAgo;
        std::vector<std::vector<int>> tagMembers;
    };

    const SiteSummary& summary(int website) const;
    std::string chapterName(const Comic& comic, int number) const;
    std::string comicBaseName(int website, int index) const;
    void nameComics();
    std::string configDocument(bool alternate) const;

    CatalogueOptions m_options;
    uint64_t m_key; // first output of a Mersenne Twister seeded with the seed: the root of every stream
    std::vector<Language> m_languages;
    std::vector<Website> m_websites;
    std::vector<std::vector<std::string>> m_comicNames; // per language, by comic index: all different

    mutable std::mutex m_cacheMutex;
    mutable std::map<int, std::shared_ptr<const SiteSummary>> m_summaries;
    mutable std::map<int, std::shared_ptr<const std::string>> m_indexDocuments;
};

} // namespace feedserver
