#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class SearchCellDelegate;
namespace platform::ui {
class Button;
class ImageView;
class Label;
} // namespace platform::ui

// A search result row with one result per half: a shadowed cover, the name, the author, the newest
// chapter, the website and the status. Phones and the related-comics list use only the left half; pads
// open a result through the half buttons.
class SearchTableCell final : public platform::ui::TableViewCell {
public:
    SearchTableCell();

    std::string typeName() const override { return "SearchTableCell"; }

    // The cell nibs: "searchViewCell~iphone" and the pads' portrait and landscape nibs per screen size.
    static void registerNibs();
    // The pad nib for a screen's long side and orientation.
    static std::string padNibName(double longSide, bool landscape);
    static constexpr const char* kPhoneNib = "searchViewCell~iphone";
    static constexpr const char* kIdentifier = "searchViewCell";
    static constexpr const char* kLandscapeIdentifier = "searchViewCellInLand";

    // Outlets.
    const std::shared_ptr<platform::ui::Button>& leftHalfCell() const { return m_leftHalf; }
    const std::shared_ptr<platform::ui::Button>& rightHalfCell() const { return m_rightHalf; }
    const std::shared_ptr<platform::ui::View>& leftCover() const { return m_leftCover; }
    const std::shared_ptr<platform::ui::View>& rightCover() const { return m_rightCover; }
    // Setting a cover container builds its cover image view inside it, rounded and shadowed.
    void setLeftCover(std::shared_ptr<platform::ui::View> container);
    void setRightCover(std::shared_ptr<platform::ui::View> container);
    const std::shared_ptr<platform::ui::ImageView>& imageViewLeft() const { return m_imageLeft; }
    const std::shared_ptr<platform::ui::ImageView>& imageViewRight() const { return m_imageRight; }
    platform::ui::Label& nameLeft() const { return *m_nameLeft; }
    platform::ui::Label& nameRight() const { return *m_nameRight; }
    platform::ui::Label& authorLeft() const { return *m_authorLeft; }
    platform::ui::Label& authorRight() const { return *m_authorRight; }
    platform::ui::Label& leftLatestVolume() const { return *m_latestLeft; }
    platform::ui::Label& rightLatestVolume() const { return *m_latestRight; }
    platform::ui::Label& leftWebsite() const { return *m_websiteLeft; }
    platform::ui::Label& rightWebsite() const { return *m_websiteRight; }
    platform::ui::Label& isOnLeft() const { return *m_isOnLeft; }
    platform::ui::Label& isOnRight() const { return *m_isOnRight; }
    int64_t sectionIndex() const { return m_sectionIndex; }
    void setSectionIndex(int64_t section) { m_sectionIndex = section; }
    std::shared_ptr<SearchCellDelegate> searchCellDelegate() const { return m_delegate.lock(); }
    void setSearchCellDelegate(std::weak_ptr<SearchCellDelegate> d) { m_delegate = std::move(d); }

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void leftButtonClicked();
    void rightButtonClicked();
    void layoutSubviews() override;
    // Whether the cell shows two results side by side, as the pads' nibs lay it out; the phone nib's
    // cell, which the related-comics list uses on every device, shows one result across the row.
    bool twoHalves() const { return m_twoHalves; }
    void setTwoHalves(bool twoHalves) {
        m_twoHalves = twoHalves;
        setNeedsLayout();
    }

private:
    void buildHalf(bool left);
    void layoutHalf(platform::ui::Button& half, bool left);

    std::shared_ptr<platform::ui::Button> m_leftHalf, m_rightHalf;
    std::shared_ptr<platform::ui::View> m_leftCover, m_rightCover;
    std::shared_ptr<platform::ui::ImageView> m_imageLeft, m_imageRight;
    std::shared_ptr<platform::ui::Label> m_nameLeft, m_nameRight, m_authorLeft, m_authorRight;
    std::shared_ptr<platform::ui::Label> m_latestLeft, m_latestRight, m_websiteLeft, m_websiteRight;
    std::shared_ptr<platform::ui::Label> m_isOnLeft, m_isOnRight;
    int64_t m_sectionIndex = 0;
    bool m_twoHalves = false;
    std::weak_ptr<SearchCellDelegate> m_delegate;
};
