#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Detail/SectionHeaderViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableViewCell.h"

// One comic of the downloads screen: cover, name, website, state text, page counts with a progress ring,
// the open/closed arrow and, in edit mode, a delete button. Made by the nib "DownloadTableHeader" and
// reused under "TableViewSectionHeaderViewIdentifier".
class SectionHeaderView final : public platform::ui::TableViewHeaderFooterView {
public:
    static constexpr const char* kNibName = "DownloadTableHeader";
    static constexpr const char* kReuseIdentifier = "TableViewSectionHeaderViewIdentifier";
    static constexpr const char* kArrowImage = "arrowRight";
    static constexpr double kOpenTurn = 3.14159265358979323846 / 2;

    static void registerNib();

    SectionHeaderView();

    // Once per header: the tap, colours, fonts and button actions.
    void setup();
    bool isSetUp() const { return m_setUp; }
    // The tap recogniser's action: a tap on the visible ring pauses or plays, any other opens or closes.
    void toggleOpen(platform::ui::GestureRecognizer& tap);
    // Flips the arrow (turned a quarter when selected) and tells the delegate.
    void toggleOpenWithUserAction(bool userAction);
    // Sets the arrow's selected state and turn alone.
    void toggleSelected(bool selected);
    void deleComicItem();
    void CoverDefaultClicked();

    int64_t section() const { return m_section; }
    void setSection(int64_t s) { m_section = s; }
    std::shared_ptr<SectionHeaderViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SectionHeaderViewDelegate> d) { m_delegate = std::move(d); }

    platform::ui::Label& comicNameLabel() { return *m_comicNameLabel; }
    platform::ui::Label& sourceLabel() { return *m_sourceLabel; }
    platform::ui::Label& statusLabel() { return *m_statusLabel; }
    platform::ui::Label& downloadedVolsCountLabel() { return *m_downloadedVolsCountLabel; }
    platform::ui::RadialProgressView& progressBar() { return *m_progressBar; }
    platform::ui::Button& disclosureButton() { return *m_disclosureButton; }
    platform::ui::Button& coverDefult() { return *m_coverDefult; }
    platform::ui::Button& deleteComicItemBtn() { return *m_deleteComicItemBtn; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& tapGesture() const { return m_tapGesture; }

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Label> m_comicNameLabel, m_sourceLabel, m_statusLabel,
        m_downloadedVolsCountLabel;
    std::shared_ptr<platform::ui::RadialProgressView> m_progressBar;
    std::shared_ptr<platform::ui::Button> m_disclosureButton, m_coverDefult, m_deleteComicItemBtn;
    std::shared_ptr<platform::ui::GestureRecognizer> m_tapGesture;
    std::weak_ptr<SectionHeaderViewDelegate> m_delegate;
    int64_t m_section = 0;
    bool m_setUp = false;
};
