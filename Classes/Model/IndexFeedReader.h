#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Reads a website's index feed (gzip bytes of one JSON array of comic rows) without holding the inflated
// text or a document tree: a helper thread inflates and parses a piece at a time while the caller takes
// the rows, so storing them overlaps reading them. The rows and their values are those IndexItemJson gives
// for the same bytes, except that an element that is no comic (see Row::isComic) gives no row (a line
// counts them); it is the one reader of full and update feeds, so whatever bounds the caller counts over
// the rows hold for every feed.
class IndexFeedReader final {
public:
    // One comic of the feed, as the index table stores it.
    class Row final {
    public:
        // The text columns, in the table's order (where "genres" comes after "rn" and "isOn").
        enum Text : size_t { kName, kAuthor, kCover, kLatest, kMJLink, kR, kGenres, kTextCount };
        static constexpr std::array<std::string_view, kTextCount> kTextKeys{
            "name", "author", "cover", "latest", "mJLink", "r", "genres"};
        static constexpr std::string_view kRateCountKey = "rn";
        static constexpr std::string_view kIsOnKey = "isOn";

        // nullptr when the row has no string under the key.
        const std::string* text(Text column) const { return m_present[column] ? &m_texts[column] : nullptr; }
        // The integer at the start of "rn" when it is a string; 0 otherwise.
        int64_t rateCount() const { return m_rateCount; }
        // "isOn" when it is a boolean or a number (non-zero is YES); nothing otherwise.
        std::optional<bool> isOn() const { return m_isOn; }

        void setText(Text column, std::string_view text);
        void clearText(Text column) { m_present[column] = false; }
        void setRateCount(int64_t count) { m_rateCount = count; }
        void setIsOn(std::optional<bool> on) { m_isOn = on; }
        // Empties the row for reuse; the texts keep their storage.
        void clear();

        // What makes a row a comic: a name to find it by (search, the same-author and same-title lists,
        // an update's replacement) and the link of its detail document to open it by. An element without
        // both, or one that is not an object, would be a row nobody finds or opens.
        bool isComic() const {
            return m_present[kName] && !m_texts[kName].empty() && m_present[kMJLink] &&
                   !m_texts[kMJLink].empty();
        }

        // The integer at the start of a text, after blanks and an optional sign; 0 when there is none,
        // clamped at the 64-bit limits.
        static int64_t leadingInteger(std::string_view text);

    private:
        std::array<std::string, kTextCount> m_texts{};
        std::array<bool, kTextCount> m_present{};
        int64_t m_rateCount = 0;
        std::optional<bool> m_isOn{};
    };

    enum class Outcome {
        // Every row of the feed was handed over.
        Complete,
        // The bytes are no feed, and a line says why: no complete gzip stream within the output cap, not
        // a JSON array, nesting deeper than the JSON readers' bound, text after a NUL (where the
        // document parser stops reading), or elements none of which is a comic. Rows handed over so far
        // are to be dropped.
        Refused,
    };

    using RowSink = std::function<void(std::span<const Row>)>;

    // Reads the feed, handing its rows in order to `sink`, a run at a time, on the calling thread; the
    // rows of a run live until the sink returns. What the sink throws stops the reading and is rethrown.
    // A leading byte-order mark is skipped and a number beyond 64 bits read as a double, as the document
    // parser does.
    static Outcome read(std::string_view gzipBytes, size_t maxOutputBytes, const RowSink& sink);
};
