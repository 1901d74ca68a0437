// The streamed reader of index feeds (gzip bytes in, rows out). The first byte chooses whether the rest is
// read as the gzip bytes themselves or as the document a server compressed (so mutations reach the
// document reader, not only the inflater). A feed the reader reads whole must give the rows and values the
// document parser gives for the same bytes' elements that are comics; a feed it refuses the document
// parser refuses too, unless that parser stopped short at a NUL or no element is a comic.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"

namespace {

using Row = IndexFeedReader::Row;

struct Seen {
    std::vector<std::optional<std::string>> texts;
    int64_t rateCount = 0;
    std::optional<bool> isOn;
};

std::optional<std::string> documentText(const IndexItemJson& doc, int64_t i, Row::Text column) {
    switch (column) {
    case Row::kName:
        return doc.mangaNameByIndex(i);
    case Row::kAuthor:
        return doc.authorByIndex(i);
    case Row::kCover:
        return doc.coverUrlByIndex(i);
    case Row::kLatest:
        return doc.latestChByIndex(i);
    case Row::kMJLink:
        return doc.mangaJLinkByIndex(i);
    case Row::kR:
        return doc.rateByIndex(i);
    case Row::kGenres:
        return doc.genresByIndex(i);
    case Row::kTextCount:
        break;
    }
    return std::nullopt;
}

// The document's elements that are comics (objects the reader's rule takes), by their place in it.
std::vector<int64_t> comicsOf(const IndexItemJson& doc) {
    std::vector<int64_t> comics;
    for (int64_t i = 0; i < static_cast<int64_t>(doc.countOfIndexItems()); ++i) {
        if (!(*doc.indexItems())[static_cast<size_t>(i)].is_object()) continue;
        Row row;
        for (Row::Text column : {Row::kName, Row::kMJLink})
            if (auto text = documentText(doc, i, column)) row.setText(column, *text);
        if (row.isComic()) comics.push_back(i);
    }
    return comics;
}

[[noreturn]] void disagree(const char* what, size_t row) {
    std::fprintf(stderr, "the streamed reader and the document disagree: %s of row %zu\n", what, row);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Refusals log a line each; at fuzzing speed that is all the harness would do.
    static const bool quiet = (platform::Log::setEchoToStderr(false), true);
    (void)quiet;
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string compressed = (data[0] & 1) ? platform::gzipCompress(rest) : std::string(rest);
    constexpr size_t kCap = size_t{16} << 20;
    std::vector<Seen> rows;
    const auto outcome = IndexFeedReader::read(compressed, kCap, [&rows](auto batch) {
        for (const Row& row : batch) {
            Seen seen;
            for (size_t c = 0; c < Row::kTextCount; ++c) {
                const std::string* text = row.text(static_cast<Row::Text>(c));
                seen.texts.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
            }
            seen.rateCount = row.rateCount();
            seen.isOn = row.isOn();
            rows.push_back(std::move(seen));
        }
    });
    const auto inflated = platform::inflate(compressed, kCap);
    if (outcome != IndexFeedReader::Outcome::Complete) {
        if (!inflated || inflated->find('\0') != std::string::npos) return 0;
        const IndexItemJson doc(*inflated);
        if (doc.indexItems() && (doc.countOfIndexItems() == 0 || !comicsOf(doc).empty()))
            disagree("whether it is a feed", rows.size());
        return 0;
    }
    if (!inflated) disagree("the inflated bytes", 0);
    const auto doc = IndexItemJson::initWithData(*inflated);
    if (!doc || !doc->indexItems()) disagree("the document", 0);
    const std::vector<int64_t> comics = comicsOf(*doc);
    if (comics.size() != rows.size()) disagree("the count", rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int64_t index = comics[i];
        for (size_t c = 0; c < Row::kTextCount; ++c)
            if (documentText(*doc, index, static_cast<Row::Text>(c)) != rows[i].texts[c])
                disagree("a text", i);
        if (doc->rateCountByIndex(index) != rows[i].rateCount) disagree("the rate count", i);
        if (doc->isOnByIndex(index) != rows[i].isOn) disagree("isOn", i);
    }
    return 0;
}
