#include "Classes/Model/SearchItem.h"

void SearchItem::setText(Field field, std::optional<std::string_view> value) {
    size_t total = value ? value->size() : 0;
    for (int i = 0; i < kFields; ++i)
        if (i != field && m_spans[static_cast<size_t>(i)].present)
            total += m_spans[static_cast<size_t>(i)].size;
    // Built before the old block is let go: the new text may be a view of it.
    auto texts = std::make_shared<std::string>();
    texts->reserve(total);
    Spans spans{};
    for (int i = 0; i < kFields; ++i) {
        const auto f = static_cast<Field>(i);
        const std::optional<std::string_view> t = f == field ? value : text(f);
        if (!t) continue;
        spans[f] = {texts->size(), static_cast<uint32_t>(t->size()), true};
        texts->append(*t);
    }
    m_block = std::move(texts);
    m_spans = spans;
}
