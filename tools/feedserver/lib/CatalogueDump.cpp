/*
 * Writes every document and image of a Catalogue into a directory tree laid out like the server's
 * link paths. dumpCatalogue goes through the catalogue in a fixed order: the configuration
 * mirrors, the notice, the take-down and keyword feeds, and the per-language topics. Then, for
 * each website, it writes the tag list, the tag feed pages, the index and the update feeds, and,
 * within DumpLimits, the comic details, covers, page lists and page images. Writer turns each link
 * into a file under dir and keeps the first write error; once that is set it skips every later
 * write, so the error returned is the earliest one.
 */
#include "tools/feedserver/lib/CatalogueDump.h"

#include "platform/foundation/Inflate.h"

#include <algorithm>
#include <fstream>

namespace feedserver {
namespace {

class Writer {
public:
    Writer(const Catalogue& cat, std::filesystem::path dir) : m_cat(cat), m_dir(std::move(dir)) {}

    // link: a full link of the catalogue or a path below its base.
    void write(std::string link, const std::string& bytes) {
        if (m_error) return;
        if (link.starts_with(m_cat.baseUrl())) link.erase(0, m_cat.baseUrl().size());
        // Each "%20" becomes a space, so a page link's escaped and raw-space forms name the same
        // file; the search goes on one past the replaced spot because the text shrank by two.
        for (size_t at = link.find("%20"); at != std::string::npos; at = link.find("%20", at + 1))
            link.replace(at, 3, " ");
        // relative_path drops the leading "/"; joining an absolute path would replace dir instead
        // of going below it.
        std::filesystem::path file = m_dir / std::filesystem::path(link).relative_path();
        std::error_code ec;
        // A directory error is not checked here; it shows up as the stream failing below, which
        // records the error.
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Checked after the write, so both a file that cannot be opened and a short write are
        // reported.
        if (!out) m_error = "cannot write " + file.string();
    }
    void writeFeed(const std::string& link, const std::string& json) {
        write(link, platform::gzipCompress(json));
    }
    const std::optional<std::string>& error() const { return m_error; }

private:
    const Catalogue& m_cat;
    std::filesystem::path m_dir;
    std::optional<std::string> m_error;
};

} // namespace

std::optional<std::string> dumpCatalogue(const Catalogue& cat, const std::filesystem::path& dir,
                                         const DumpLimits& limits) {
    Writer w(cat, dir);
    for (const auto& file : Catalogue::mirrorFiles())
        w.writeFeed(cat.configLink(file), cat.configDocument());
    w.write(cat.configLink(Catalogue::kAlternateConfigFile), cat.alternateConfigDocument());
    w.write(cat.noticeLink(), cat.noticeDocument());
    w.writeFeed(cat.takeDownLink(), cat.takeDownDocument());
    w.writeFeed(cat.keywordsLink(), cat.keywordsDocument());
    for (int l = 0; l < static_cast<int>(cat.languages().size()); ++l)
        w.writeFeed(cat.topicsLink(l), cat.topicsDocument(l));

    for (const auto& site : cat.websites()) {
        int s = site.index;
        w.writeFeed(cat.tagListLink(s), cat.tagListDocument(s));
        for (int t = 0; t < static_cast<int>(site.tags.size()); ++t)
            for (int p = 1; p <= cat.tagFeedPageCount(s, t); ++p)
                w.writeFeed(cat.tagFeedLink(s, t, p), cat.tagFeedDocument(s, t, p));
        w.writeFeed(cat.indexLink(s), *cat.indexDocument(s));
        // One update feed for each day count from 0 through kMaxUpdateDays inclusive, named
        // "<n>.gz" below the website's update base.
        for (int n = 0; n <= Catalogue::kMaxUpdateDays; ++n)
            w.writeFeed(cat.updateLinkBase(s) + std::to_string(n) + ".gz", cat.updateDocument(s, n));

        // Detail documents, covers and page lists go only to the first comicsPerWebsite comics, or
        // to all of them when the website has fewer.
        int comics = std::min(cat.comicCount(s), limits.comicsPerWebsite);
        for (int c = 0; c < comics; ++c) {
            Comic comic = cat.comic(s, c);
            w.writeFeed(cat.detailLink(s, c), cat.detailDocument(s, c));
            w.write(cat.coverLink(s, c), cat.coverImage(s, c));
            for (int k = 0; k < comic.chapterCount; ++k) {
                w.writeFeed(cat.chapterLink(s, c, k), cat.pageListDocument(s, c, k));
                // Page images only for comics below comicsWithPages, and only for their newest
                // chapters: with 10 chapters and chaptersWithPages 2, k is 8 or 9.
                bool withPages =
                    c < limits.comicsWithPages && k >= comic.chapterCount - limits.chaptersWithPages;
                if (!withPages) continue;
                for (const Page& page : cat.pages(s, c, k))
                    w.write(page.pUrl, cat.pageImage(s, c, k, page.number));
            }
            // Stops after the comic in which the first write failed, instead of going through the
            // rest of the catalogue.
            if (w.error()) return w.error();
        }
    }
    // Reports an error from writes made after the last comic check, such as a website without
    // comics, or nullopt when every write succeeded.
    return w.error();
}

} // namespace feedserver
