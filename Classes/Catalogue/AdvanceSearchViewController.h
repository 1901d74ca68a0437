#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

class AdvanceSearchDelegate;
class TagStateListView;
class TagsJson;
namespace platform::ui {
class Button;
class Label;
class ScrollView;
class SegmentedControl;
} // namespace platform::ui

// The advanced-search popover: the website in use's genres as a tri-state cloud, a sort order and a
// status. Confirming hands the choices to the delegate (the search screen), which runs the query and
// closes the popover. The choices stay while the controller lives.
class AdvanceSearchViewController final : public platform::ui::ViewController {
public:
    AdvanceSearchViewController() = default;

    void loadView() override;
    void viewDidLoad() override;
    void traitCollectionDidChange() override;
    // A popover takes no part in turning the interface: the screen below it decides (on a phone the
    // portrait-only search screen keeps the interface upright while the popover shows).
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    // The popover's size for the device.
    static platform::ui::Size popViewSize();
    // Adds the sort and status controls below the genres, once.
    void addSegments();
    // "tagName" of every "allTags" entry of the tag list, in order; empty without a tag list.
    std::vector<std::string> tagsNameArray() const;

    void confirmClicked();
    void ClearBtnClicked();
    void sortSegmentedControlChangedValue() {}
    void statusSegmentedControlChangedValue() {}

    std::shared_ptr<AdvanceSearchDelegate> advancedSearchdelegate() const { return m_delegate.lock(); }
    void setAdvancedSearchdelegate(std::weak_ptr<AdvanceSearchDelegate> d) { m_delegate = std::move(d); }
    const std::shared_ptr<TagStateListView>& tagListView() const { return m_tagListView; }
    const std::shared_ptr<TagsJson>& tagsData() const { return m_tagsData; }
    const std::shared_ptr<platform::ui::SegmentedControl>& sortSeg() const { return m_sortSeg; }
    const std::shared_ptr<platform::ui::SegmentedControl>& statusSeg() const { return m_statusSeg; }
    const std::shared_ptr<platform::ui::Button>& confirmButton() const { return m_confirmButton; }
    const std::shared_ptr<platform::ui::Button>& clearButton() const { return m_clearButton; }
    const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return m_scrollView; }

    static constexpr const char* kGenresTitle = "Genres:";
    static constexpr const char* kClearKey = "clear";
    static constexpr const char* kFavSortKey = "favSort";
    static constexpr const char* kStatusKey = "status";
    static constexpr const char* kRankKey = "rank";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kAllKey = "allCategroy";
    static constexpr const char* kOngoingKey = "ongoing";
    static constexpr const char* kCompleteKey = "complete";
    static constexpr const char* kConfirmGlyph = "ion-checkmark-circled";

private:
    platform::ui::Color background() const;
    // The genre names' colour in the appearance now.
    static platform::ui::Color tagColor();
    void drawConfirmIcon();
    std::shared_ptr<platform::ui::SegmentedControl> makeSegments(std::vector<std::string> keys, double y,
                                                                 double width);

    std::weak_ptr<AdvanceSearchDelegate> m_delegate;
    std::shared_ptr<platform::ui::ScrollView> m_scrollView;
    std::shared_ptr<platform::ui::Button> m_confirmButton;
    std::shared_ptr<platform::ui::Button> m_clearButton;
    std::shared_ptr<TagStateListView> m_tagListView;
    std::shared_ptr<TagsJson> m_tagsData;
    std::shared_ptr<platform::ui::SegmentedControl> m_sortSeg;
    std::shared_ptr<platform::ui::SegmentedControl> m_statusSeg;
    std::vector<std::shared_ptr<platform::ui::Label>> m_segmentLabels;
};
