#include "Classes/Model/IndexFeedReader.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "platform/foundation/Inflate.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

using Row = IndexFeedReader::Row;
using Outcome = IndexFeedReader::Outcome;

// The inflated text is parsed in pieces cut at commas between rows: the first small, so the caller starts
// soon, then doubling up to the last size.
constexpr size_t kFirstPieceBytes = 16 * 1024;
constexpr size_t kPieceBytes = 128 * 1024;
// What is inflated at a time at most.
constexpr size_t kInflateBytes = 64 * 1024;
// Runs of rows parsed ahead of the caller; the helper waits when this many are ready.
constexpr size_t kReadyRuns = 4;

// The line IndexItemJson writes for a document it cannot read; the reason follows.
constexpr const char* kRefusedLog = "indexs json initWithData error is= %@";
constexpr const char* kNotReadLog = "index feed refused: %@";
constexpr const char* kNotInflated = "the bytes are no complete gzip stream within the inflate cap";
constexpr const char* kNotAnArray = "the document is not a JSON array";
constexpr const char* kTextAfterArray = "text after the array";
constexpr const char* kTextAfterNul = "text after a NUL";
constexpr const char* kEmptyElement = "an empty element between commas";
constexpr const char* kNoMemory = "out of memory for a piece of the feed";
constexpr const char* kNoThread = "no thread to read the feed";
// An element that is no comic (not an object, or one without a name or a link) gives no row.
constexpr const char* kStraysLog =
    "index feed: elements skipped, not an object with a comic's name and link: %lld";
constexpr const char* kOnlyStrays = "none of its elements is an object with a comic's name and link";

// Why a feed was refused, and the line that says it; no reason when the caller stopped the reading.
struct Refusal {
    const char* format = kRefusedLog;
    std::string reason;
};

// What the document parser skips at the very start of a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// JSON's white space; nothing else may stand around the top-level array.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The first quote or backslash from `p` on, or `end`. Most of a feed is string content, so this looks at
// eight bytes at a time.
const char* stringStop(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHighs = 0x8080808080808080u;
        // The high bit of each byte equal to `byte`, and maybe of bytes above the lowest such one.
        auto matches = [](uint64_t word, unsigned char byte) {
            const uint64_t x = word ^ (kOnes * byte);
            return (x - kOnes) & ~x & kHighs;
        };
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const uint64_t hits = matches(word, '"') | matches(word, '\\'))
                return p + std::countr_zero(hits) / 8;
        }
    }
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// Rows parsed from one piece of the feed.
struct Run {
    std::vector<Row> rows;
    size_t size = 0;

    Row& add() {
        if (size == rows.size()) rows.emplace_back();
        Row& row = rows[size++];
        row.clear();
        return row;
    }
    // Takes back the row just added; its texts keep their storage for the next.
    void dropLast() { --size; }
};

// Hands runs from the helper thread to the caller, at most kReadyRuns waiting. Spent runs go back to the
// helper, so their rows' texts keep their storage and neither thread allocates once both are going.
class RunQueue final {
public:
    std::unique_ptr<Run> spare() {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty()) return std::make_unique<Run>();
        auto run = std::move(m_spare.back());
        m_spare.pop_back();
        return run;
    }

    // False when the caller wants no more.
    bool publish(std::unique_ptr<Run> run) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready.size() < kReadyRuns || m_stopped; });
        if (m_stopped) return false;
        m_ready.push_back(std::move(run));
        m_changed.notify_all();
        return true;
    }

    void finish(Outcome outcome, Refusal refusal, uint64_t strays) {
        std::lock_guard lock(m_mutex);
        m_outcome = outcome;
        m_refusal = std::move(refusal);
        m_strays = strays;
        m_finished = true;
        m_changed.notify_all();
    }

    // nullptr once the helper has finished and every run is taken.
    std::unique_ptr<Run> next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished; });
        if (m_ready.empty()) return nullptr;
        auto run = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return run;
    }

    void recycle(std::unique_ptr<Run> run) {
        run->size = 0;
        std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(run));
    }

    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

    Outcome outcome() {
        std::lock_guard lock(m_mutex);
        return m_outcome;
    }

    Refusal refusal() {
        std::lock_guard lock(m_mutex);
        return m_refusal;
    }

    uint64_t strays() {
        std::lock_guard lock(m_mutex);
        return m_strays;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Run>> m_ready;
    std::vector<std::unique_ptr<Run>> m_spare;
    bool m_finished = false;
    bool m_stopped = false;
    Outcome m_outcome = Outcome::Refused;
    Refusal m_refusal;
    uint64_t m_strays = 0;
};

// The values of a row as IndexItemJson reads them: texts only from strings, "rn" from the start of a string,
// "isOn" from a boolean or a number.
std::optional<bool> flagOf(simdjson::dom::element value) {
    switch (value.type()) {
    case simdjson::dom::element_type::BOOL:
        return value.get_bool().value_unsafe();
    case simdjson::dom::element_type::INT64:
        return value.get_int64().value_unsafe() != 0;
    case simdjson::dom::element_type::UINT64:
        return value.get_uint64().value_unsafe() != 0;
    case simdjson::dom::element_type::DOUBLE:
        return value.get_double().value_unsafe() != 0;
    default:
        return std::nullopt;
    }
}

std::optional<bool> flagOf(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return std::nullopt;
}

std::optional<std::string_view> textOf(simdjson::dom::element value) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
    return text;
}

std::optional<std::string_view> textOf(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get_ref<const std::string&>();
}

// One member of a row object; a later member of the same name replaces an earlier one.
template <typename Value> void takeMember(std::string_view key, const Value& value, Row& row) {
    const std::optional<std::string_view> text = textOf(value);
    const bool isText = text.has_value();
    if (key == Row::kRateCountKey) {
        row.setRateCount(isText ? Row::leadingInteger(*text) : 0);
        return;
    }
    if (key == Row::kIsOnKey) {
        row.setIsOn(flagOf(value));
        return;
    }
    for (size_t column = 0; column < Row::kTextCount; ++column) {
        if (key != Row::kTextKeys[column]) continue;
        if (isText)
            row.setText(static_cast<Row::Text>(column), *text);
        else
            row.clearText(static_cast<Row::Text>(column));
        return;
    }
}

// Inflates the feed and cuts the text into pieces at commas between rows, each parsed on its own as
// "[" piece "]". The document is a JSON array exactly when every piece parses and none is empty (a
// feed of no rows is one empty piece). simdjson takes no text that nlohmann refuses; a piece it refuses
// (an integer beyond 64 bits, which nlohmann reads as a double) is read again by nlohmann, so every feed
// is read as the whole document would be, one piece held at a time. Nesting is bounded as every JSON
// reader of ours bounds it, before any piece is parsed.
class FeedParser final {
public:
    FeedParser(std::string_view gzipBytes, size_t cap, RunQueue& queue)
        : m_source(gzipBytes, cap), m_queue(queue) {}

    Outcome run() {
        size_t pieceBytes = kFirstPieceBytes;
        for (;;) {
            const size_t step = std::min(pieceBytes, kInflateBytes);
            makeRoom(step);
            size_t written = 0;
            const auto state = m_source.fill(m_text.data() + m_end, step, written);
            m_end += written;
            if (!scan()) return Outcome::Refused;
            if (state == platform::InflateStream::State::Failed) {
                // Nothing is known of the document then.
                m_refusal = {kNotReadLog, kNotInflated};
                return Outcome::Refused;
            }
            if (m_place == Place::InArray && m_cut && *m_cut - m_begin >= pieceBytes) {
                if (!emit(*m_cut, false)) return Outcome::Refused;
                m_begin = *m_cut + 1;
                m_cut.reset();
                pieceBytes = std::min(2 * pieceBytes, kPieceBytes);
            }
            if (m_close) {
                if (!emit(*m_close, true)) return Outcome::Refused;
                m_close.reset();
            }
            if (state == platform::InflateStream::State::End) {
                if (m_place == Place::AfterArray || m_place == Place::AfterNul) {
                    // Elements, but not one comic among them: nothing the index could take.
                    if (m_elements > 0 && m_strays == m_elements) {
                        m_refusal = {kNotReadLog, kOnlyStrays};
                        return Outcome::Refused;
                    }
                    return Outcome::Complete;
                }
                fail(m_place == Place::BeforeArray ? kNotAnArray : "the array is not closed");
                return Outcome::Refused;
            }
        }
    }

    const Refusal& refusal() const { return m_refusal; }
    uint64_t strays() const { return m_strays; }

private:
    enum class Place { BeforeArray, InArray, AfterArray, AfterNul };

    // Keeps the first reason; false, for the step that failed.
    bool fail(std::string reason) {
        if (m_refusal.reason.empty()) m_refusal.reason = std::move(reason);
        return false;
    }

    // Keeps the unparsed text at the front of the buffer with room behind it for the next inflate.
    void makeRoom(size_t room) {
        const size_t keep = m_place == Place::InArray ? m_begin : m_end;
        if (keep > 0 && m_text.size() - m_end < room) {
            std::memmove(m_text.data(), m_text.data() + keep, m_end - keep);
            m_end -= keep;
            m_scanned -= keep;
            m_begin -= std::min(m_begin, keep);
            if (m_cut) *m_cut -= keep;
        }
        if (m_text.size() - m_end < room) m_text.resize(m_end + room);
    }

    // Follows the new text: strings, nesting, the commas between rows and the array's end. False, with
    // the reason, when the text around the array is not white space or nests too deep.
    bool scan() {
        const char* text = m_text.data();
        for (size_t i = m_scanned; i < m_end; ++i) {
            if (m_inString) {
                if (m_escaped) {
                    m_escaped = false;
                    continue;
                }
                i = static_cast<size_t>(stringStop(text + i, text + m_end) - text);
                if (i == m_end) break;
                if (text[i] == '"')
                    m_inString = false;
                else
                    m_escaped = true;
                continue;
            }
            const char c = text[i];
            switch (m_place) {
            case Place::BeforeArray:
                // A byte-order mark counts only as the text's first three bytes, and only whole.
                if (m_markBytes < kByteOrderMark.size() && m_startOfText) {
                    if (c == kByteOrderMark[m_markBytes]) {
                        ++m_markBytes;
                        break;
                    }
                    if (m_markBytes > 0) return fail("an incomplete byte-order mark");
                }
                m_startOfText = false;
                if (c == '[') {
                    m_place = Place::InArray;
                    m_depth = 1;
                    m_begin = i + 1;
                } else if (!isBlank(c)) {
                    return fail(kNotAnArray);
                }
                break;
            case Place::InArray:
                if (c == '"') {
                    m_inString = true;
                } else if (c == '[' || c == '{') {
                    if (++m_depth > static_cast<size_t>(platform::kMaxJsonDepth))
                        return fail(platform::kJsonTooDeep);
                } else if (c == ']' || c == '}') {
                    if (--m_depth > 0) break;
                    if (c != ']') return fail("the array is closed by a brace");
                    m_place = Place::AfterArray;
                    m_close = i;
                    m_cut.reset();
                } else if (c == ',' && m_depth == 1) {
                    m_cut = i;
                }
                break;
            case Place::AfterArray:
                // The document parser stops at a NUL: NULs may close the text, but nothing may follow
                // them that it would not read.
                if (c == '\0')
                    m_place = Place::AfterNul;
                else if (!isBlank(c))
                    return fail(kTextAfterArray);
                break;
            case Place::AfterNul:
                if (c != '\0') return fail(kTextAfterNul);
                break;
            }
        }
        m_scanned = m_end;
        return true;
    }

    // Parses the text from m_begin to `end` as the rows of one run and hands them over.
    bool emit(size_t end, bool last) {
        const size_t length = end - m_begin;
        if (m_piece.size() < length + 2 + simdjson::SIMDJSON_PADDING)
            m_piece.resize(length + 2 + simdjson::SIMDJSON_PADDING);
        m_piece[0] = '[';
        std::memcpy(m_piece.data() + 1, m_text.data() + m_begin, length);
        m_piece[length + 1] = ']';
        auto run = m_queue.spare();
        size_t elements = 0;
        simdjson::dom::array rows;
        if (m_parser.parse(m_piece.data(), length + 2, false).get_array().get(rows) == simdjson::SUCCESS) {
            for (simdjson::dom::element element : rows) {
                ++elements;
                simdjson::dom::object object;
                if (element.get_object().get(object) != simdjson::SUCCESS) {
                    ++m_strays;
                    continue;
                }
                Row& row = run->add();
                for (simdjson::dom::key_value_pair member : object)
                    takeMember(member.key, member.value, row);
                keepIfComic(*run);
            }
        } else if (!readAsDocument(std::string_view(m_piece.data(), length + 2), *run, elements)) {
            m_queue.recycle(std::move(run));
            return false;
        }
        // A piece between two commas holds an element at least ("[1,,2]" is no array).
        if (elements == 0 && (m_pieces > 0 || !last)) {
            m_queue.recycle(std::move(run));
            return fail(kEmptyElement);
        }
        ++m_pieces;
        m_elements += elements;
        if (run->size == 0) {
            m_queue.recycle(std::move(run));
            return true;
        }
        return m_queue.publish(std::move(run));
    }

    // A piece simdjson refuses, read by the document parser; false, with its reason, when that refuses it
    // too.
    bool readAsDocument(std::string_view piece, Run& run, size_t& elements) {
        nlohmann::json rows;
        try {
            rows = nlohmann::json::parse(piece);
        } catch (const nlohmann::json::exception& e) {
            return fail(e.what());
        }
        for (const nlohmann::json& element : rows) {
            ++elements;
            if (!element.is_object()) {
                ++m_strays;
                continue;
            }
            Row& row = run.add();
            for (const auto& [key, value] : element.items())
                takeMember(key, value, row);
            keepIfComic(run);
        }
        return true;
    }

    // The row just read stays only when it is a comic; any other is counted with the elements that are
    // not objects.
    void keepIfComic(Run& run) {
        if (run.rows[run.size - 1].isComic()) return;
        run.dropLast();
        ++m_strays;
    }

    platform::InflateStream m_source;
    RunQueue& m_queue;
    simdjson::dom::parser m_parser;
    std::vector<char> m_text = std::vector<char>(kPieceBytes + 2 * kInflateBytes);
    std::vector<char> m_piece;
    size_t m_begin = 0;   // the first byte of the piece being read
    size_t m_scanned = 0; // text up to here has been followed
    size_t m_end = 0;     // text up to here is inflated
    Place m_place = Place::BeforeArray;
    bool m_startOfText = true;
    size_t m_markBytes = 0; // of a leading byte-order mark
    Refusal m_refusal;
    size_t m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    std::optional<size_t> m_cut;   // the last comma between rows after m_begin
    std::optional<size_t> m_close; // the array's closing bracket, until its piece is read
    size_t m_pieces = 0;
    uint64_t m_elements = 0; // of the array, comics or not
    uint64_t m_strays = 0;   // elements that are no comic
};

} // namespace

void IndexFeedReader::Row::setText(Text column, std::string_view text) {
    m_texts[column].assign(text);
    m_present[column] = true;
}

void IndexFeedReader::Row::clear() {
    m_present.fill(false);
    m_rateCount = 0;
    m_isOn.reset();
}

int64_t IndexFeedReader::Row::leadingInteger(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // from_chars reads a minus sign but no plus sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return 0;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return text.starts_with('-') ? INT64_MIN : INT64_MAX;
    return error == std::errc() ? value : 0;
}

IndexFeedReader::Outcome IndexFeedReader::read(std::string_view gzipBytes, size_t maxOutputBytes,
                                               const RowSink& sink) {
    RunQueue queue;
    std::thread helper;
    try {
        helper = std::thread([&] {
            Refusal refusal;
            Outcome outcome = Outcome::Refused;
            uint64_t strays = 0;
            try {
                FeedParser parser(gzipBytes, maxOutputBytes, queue);
                outcome = parser.run();
                refusal = parser.refusal();
                strays = parser.strays();
            } catch (const std::bad_alloc&) {
                refusal = {kNotReadLog, kNoMemory};
            } catch (const std::exception& e) {
                refusal = {kNotReadLog, e.what()};
            }
            queue.finish(outcome, std::move(refusal), strays);
        });
    } catch (const std::system_error&) {
        platform::log(kNotReadLog, kNoThread);
        return Outcome::Refused;
    }
    try {
        while (auto run = queue.next()) {
            sink(std::span<const Row>(run->rows.data(), run->size));
            queue.recycle(std::move(run));
        }
    } catch (...) {
        queue.stop();
        helper.join();
        throw;
    }
    helper.join();
    const Outcome outcome = queue.outcome();
    // Said here, on the caller's thread, after any line the caller's rows made.
    if (const Refusal refusal = queue.refusal(); outcome == Outcome::Refused && !refusal.reason.empty())
        platform::log(refusal.format, refusal.reason.c_str());
    else if (const uint64_t strays = queue.strays(); outcome == Outcome::Complete && strays > 0)
        platform::log(kStraysLog, static_cast<int64_t>(strays));
    return outcome;
}
