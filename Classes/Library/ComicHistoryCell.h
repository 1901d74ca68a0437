#pragma once

#include <functional>
#include <memory>

#include "platform/ui/TableViewCell.h"

class HisCellViewDelegate;
namespace platform::ui {
class Button;
class GestureRecognizer;
class Label;
} // namespace platform::ui

// One row of the reading history ("comicHisCell"): the cover (a button that opens the comic's detail),
// the comic's name, its website, the last chapter read (a tap continues reading) and how long ago it
// was read. The cell's tag holds its row.
class ComicHistoryCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "comicHisCell";
    static constexpr double kRowHeight = 104;

    ComicHistoryCell();

    const std::shared_ptr<platform::ui::Label>& comicName() const { return m_comicName; }
    const std::shared_ptr<platform::ui::Button>& coverImageContainer() const { return m_cover; }
    const std::shared_ptr<platform::ui::Label>& sourceLabel() const { return m_sourceLabel; }
    const std::shared_ptr<platform::ui::Label>& lastestReadVolName() const { return m_lastestReadVolName; }
    const std::shared_ptr<platform::ui::Label>& readingDate() const { return m_readingDate; }
    // The recogniser on the last-chapter label; its view carries the row's tag.
    const std::shared_ptr<platform::ui::GestureRecognizer>& lastestReadTap() const {
        return m_lastestReadTap;
    }

    // Runs when the last-chapter label is tapped (the screen's lastestReadClicked:).
    std::function<void(platform::ui::GestureRecognizer&)> lastestReadAction;

    std::shared_ptr<HisCellViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<HisCellViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The cover button's action.
    void coverclicked();

    void setSelected(bool selected, bool animated = false) override;
    // While the table edits, taps select the row: the cover and the chapter label stop answering.
    void setEditing(bool editing, bool animated = false) override;
    void layoutSubviews() override;
    std::string typeName() const override { return "ComicHistoryCell"; }

private:
    std::shared_ptr<platform::ui::Label> m_comicName;
    std::shared_ptr<platform::ui::Button> m_cover;
    std::shared_ptr<platform::ui::Label> m_sourceLabel;
    std::shared_ptr<platform::ui::Label> m_lastestReadVolName;
    std::shared_ptr<platform::ui::Label> m_readingDate;
    std::shared_ptr<platform::ui::GestureRecognizer> m_lastestReadTap;
    std::weak_ptr<HisCellViewDelegate> m_delegate;
};
