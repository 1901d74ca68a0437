#pragma once

#include <memory>

#include "Classes/App/ButtonInCell.h"
#include "Classes/Catalogue/MangaSourceCellDelegate.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

// One website of the source list: its check box, name, expand arrow and (while open) its introduction
// and a delete button. Laid out by its nib "MangaSourceCell"; the list fills it.
class MangaSourceCell final : public platform::ui::TableViewCell {
public:
    // A wired cell (its controls' actions reach it through a weak reference).
    static std::shared_ptr<MangaSourceCell> create();

    static constexpr const char* kNibName = "MangaSourceCell";
    static constexpr const char* kReuseIdentifier = "mangasourcecell";
    // The nib's first object, or a new cell when the nib is not registered.
    static std::shared_ptr<MangaSourceCell> loadFromNib();
    // Registers the nib under kNibName.
    static void registerNib();

    const std::shared_ptr<platform::ui::CheckBox>& checkbox() const { return m_checkbox; }
    const std::shared_ptr<platform::ui::Label>& mangaSourceLabel() const { return m_mangaSourceLabel; }
    const std::shared_ptr<ButtonInCell>& expandButton() const { return m_expandButton; }
    const std::shared_ptr<ButtonInCell>& deleteBtn() const { return m_deleteBtn; }
    const std::shared_ptr<platform::ui::ImageView>& statusDot() const { return m_statusDot; }
    // The open row's introduction; nullptr while the row is closed.
    const std::shared_ptr<platform::ui::TextView>& intro() const { return m_intro; }
    void setIntro(std::shared_ptr<platform::ui::TextView> intro) { m_intro = std::move(intro); }

    std::shared_ptr<MangaSourceCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MangaSourceCellDelegate> delegate) { m_delegate = std::move(delegate); }

    // The controls' actions: each forwards its control's row to the delegate.
    void expandOrCollapse(ButtonInCell& sender);
    void checkboxValueChanged(platform::ui::CheckBox& sender);
    void deleteBtnClicked(ButtonInCell& sender);

    void layoutSubviews() override;
    // A tap on the open row's introduction is taken here and chooses nothing; the row's own line still
    // selects the website.
    bool performTap(platform::ui::Point p) override;

    // Use create(); public for std::make_shared.
    MangaSourceCell();

private:
    std::shared_ptr<platform::ui::CheckBox> m_checkbox;
    std::shared_ptr<platform::ui::Label> m_mangaSourceLabel;
    std::shared_ptr<ButtonInCell> m_expandButton;
    std::shared_ptr<ButtonInCell> m_deleteBtn;
    std::shared_ptr<platform::ui::ImageView> m_statusDot;
    std::shared_ptr<platform::ui::TextView> m_intro;
    std::weak_ptr<MangaSourceCellDelegate> m_delegate;
};
