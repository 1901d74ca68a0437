// Feed documents as the records read them (already inflated): index, detail, chapter, cover-page, topic,
// tag, keyword, licence and notice documents, each read through every accessor a screen calls, at every
// index in range and just outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Model/APPNoteJson.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/CoverPageJson.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/KeyWordsJson.h"
#include "Classes/Model/LisensedJson.h"
#include "Classes/Model/RecommendCatJson.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Log.h"

namespace {

// Indexes -1 .. count, at most a few hundred of them.
template <typename Fn> void eachIndex(int64_t count, Fn&& fn) {
    // The cap is 256, so a list declaring 1,000 items gets indexes -1 through 256, 258 calls, and
    // a huge declared count costs at most a few hundred reads; a count of 0 still gives -1 and 0,
    // both out of range.
    const int64_t last = count < 256 ? count : 256;
    // Starts at -1 and includes `last`, so each list is read one step before its first element
    // and, when the count is under 256, one step past its end.
    for (int64_t i = -1; i <= last; ++i)
        fn(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static is initialised once, so the comma expression turns off the log's
    // echo to stderr on the first input only.
    static const bool quiet = (platform::Log::setEchoToStderr(false), true);
    (void)quiet;
    // One copy of the input is offered to every document type in turn; each initWithData decides
    // for itself whether the bytes are its kind, so one input can reach several readers.
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    if (auto index = IndexItemJson::initWithData(bytes)) {
        // The count is cast to the signed type eachIndex takes.
        eachIndex(static_cast<int64_t>(index->countOfIndexItems()), [&](int64_t i) {
            (void)index->mangaNameByIndex(i);
            (void)index->authorByIndex(i);
            (void)index->coverUrlByIndex(i);
            (void)index->latestChByIndex(i);
            (void)index->mangaJLinkByIndex(i);
            (void)index->rateByIndex(i);
            (void)index->genresByIndex(i);
            (void)index->rateCountByIndex(i);
            (void)index->isOnByIndex(i);
        });
        (void)index->latestChByComicName("a");
    }
    if (auto detail = DetailJson::initWithData(bytes)) {
        eachIndex(detail->countOfChs(), [&](int64_t i) {
            (void)detail->chNameByChIndex(i);
            (void)detail->cJLinkByChIndex(i);
            (void)detail->cTitleByChIndex(i);
        });
        (void)detail->chapterJsonIndexByChName("a");
        (void)detail->intro();
        (void)detail->author();
        (void)detail->rate();
        (void)detail->genres();
        (void)detail->cover();
        (void)detail->peopleReadCount();
    }
    if (auto chapter = ChapterJson::initWithData(bytes)) {
        eachIndex(chapter->countOfPages(), [&](int64_t i) {
            (void)chapter->pageId(i);
            (void)chapter->pagePicRef(i);
            (void)chapter->pagePicUrl(i);
        });
    }
    if (auto covers = CoverPageJson::initWithData(bytes)) {
        eachIndex(covers->countOfMangaCovers(), [&](int64_t i) {
            (void)covers->mangaNameByIndex(i);
            (void)covers->coverUrlByIndex(i);
            (void)covers->latestChByIndex(i);
            (void)covers->JLinkByIndex(i);
            (void)covers->isOnByIndex(i);
        });
        (void)covers->nextPageJLink();
    }
    if (auto topics = RecommendCatJson::initWithData(bytes)) {
        eachIndex(topics->countOfCats(), [&](int64_t section) {
            // The section narrows to int32_t for the topic accessors; eachIndex only yields -1 to
            // 256, which fit.
            const auto s = static_cast<int32_t>(section);
            (void)topics->catName(s);
            const auto* covers = topics->coversArray(s);
            // A missing or non-array covers entry counts as zero rows, so rows -1 and 0 of that
            // section are still asked for.
            const int64_t rows = covers && covers->is_array() ? static_cast<int64_t>(covers->size()) : 0;
            eachIndex(rows, [&](int64_t row) {
                // Rows are asked for through an index path with the section, as a table screen
                // asks, including row -1 and the row just past the end.
                const auto* comic =
                    topics->coverDic(platform::ui::IndexPath::forRow(static_cast<int>(row), s));
                // The per-comic accessors run only on an element coverDic found.
                if (!comic) return;
                (void)topics->mangaName(*comic);
                (void)topics->coverUrl(*comic);
                (void)topics->latestCh(*comic);
                (void)topics->JLink(*comic);
                (void)topics->website(*comic);
                (void)topics->isOn(*comic);
            });
        });
    }
    if (auto tags = TagsJson::initWithData(bytes)) {
        eachIndex(tags->countOfRecommends(), [&](int64_t i) {
            (void)tags->tagNameOfRecommendsByIndex(i);
            (void)tags->tagJLinkOfRecommendsByIndex(i);
        });
        // Recommended tags and all tags are separate lists with separate counts, each walked on
        // its own.
        eachIndex(tags->countOfAllTags(), [&](int64_t i) {
            (void)tags->tagNameOfAlltagsByIndex(i);
            (void)tags->tagJLinkOfAlltagsByIndex(i);
        });
    }
    // Keyword and licence documents are read with fixed keys only, one real country and the
    // all-countries key.
    if (auto keywords = KeyWordsJson::initWithData(bytes)) (void)keywords->mangaNamesByLan("en");
    if (auto licences = LisensedJson::initWithData(bytes)) {
        (void)licences->lisensedMangaNamesByCountry("US");
        (void)licences->lisensedMangaNamesByCountry(LisensedJson::kAllCountries);
    }
    if (auto note = APPNoteJson::initWithData(bytes)) {
        (void)note->noteId();
        (void)note->noteTitle();
        (void)note->noteMessage();
        (void)note->isValid();
    }
    // Always 0: a failure shows only as a crash or sanitizer report inside a reader.
    return 0;
}
