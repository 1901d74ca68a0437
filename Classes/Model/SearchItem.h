#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One comic row of a search, an advanced search or a related-comics list. Built field by field by its
// creator, or made by a query as a view of its row in a block of texts that every row of the query
// shares (a search can give tens of thousands of rows: they cost no text of their own). Not parsed and
// not archived. A text read from an item stays valid while the item (or a copy of it) lives unchanged:
// setting a text gives the item a block of its own, and the texts read before may then be gone.
class SearchItem final {
public:
    enum Field : uint8_t { Name, Author, Cover, Latest, Site, MJLink, kFields };
    // Where a text lies in a block; absent when the field has no text (not the same as empty).
    struct Span {
        uint64_t start = 0;
        uint32_t size = 0;
        bool present = false;
    };
    using Spans = std::array<Span, kFields>;
    using Block = std::shared_ptr<const std::string>;

    SearchItem() = default;
    // An item whose texts are the spans of a block it shares.
    SearchItem(Block block, const Spans& spans) : m_block(std::move(block)), m_spans(spans) {}

    std::optional<std::string_view> name() const { return text(Name); }
    void setName(std::optional<std::string_view> value) { setText(Name, value); }
    std::optional<std::string_view> author() const { return text(Author); }
    void setAuthor(std::optional<std::string_view> value) { setText(Author, value); }
    std::optional<std::string_view> cover() const { return text(Cover); }
    void setCover(std::optional<std::string_view> value) { setText(Cover, value); }
    std::optional<std::string_view> latest() const { return text(Latest); }
    void setLatest(std::optional<std::string_view> value) { setText(Latest, value); }
    // Still being published; nothing when the source row had no flag.
    const std::optional<bool>& isOn() const { return m_isOn; }
    void setIsOn(std::optional<bool> value) { m_isOn = value; }
    // The website whose index database (or detail document) the row came from.
    std::optional<std::string_view> site() const { return text(Site); }
    void setSite(std::optional<std::string_view> value) { setText(Site, value); }
    std::optional<std::string_view> mJLink() const { return text(MJLink); }
    void setMJLink(std::optional<std::string_view> value) { setText(MJLink, value); }
    // Number of ratings (advanced search only).
    int64_t rn() const { return m_rn; }
    void setRn(int64_t value) { m_rn = value; }
    // Sort key of a prefix match.
    int64_t length() const { return m_length; }
    void setLength(int64_t value) { m_length = value; }

private:
    std::optional<std::string_view> text(Field field) const {
        const Span& span = m_spans[field];
        if (!span.present) return std::nullopt;
        return std::string_view(m_block->data() + span.start, span.size);
    }
    // The item gets a block of its own holding its texts with this one changed: items sharing the old
    // block keep theirs.
    void setText(Field field, std::optional<std::string_view> value);

    Block m_block;
    Spans m_spans{};
    std::optional<bool> m_isOn;
    int64_t m_rn = 0;
    int64_t m_length = 0;
};
