#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

// A row of the bookmark list: the chapter's name and, below it, the page.
class BookMarkTableCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "BookMarkCell";
    static constexpr double kRowHeight = 60;

    // A cell made in code (no prototype) gets the library's light background.
    explicit BookMarkTableCell(bool fromPrototype = true);

    platform::ui::Label& bookVolumeNameLabel() { return *m_bookVolumeNameLabel; }
    platform::ui::Label& pageSequenceNumLabel() { return *m_pageSequenceNumLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Label> m_bookVolumeNameLabel;
    std::shared_ptr<platform::ui::Label> m_pageSequenceNumLabel;
};
