#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A cloud of tags, each plain, included ("+ ") or excluded ("- "); a tap moves a tag on in that cycle
// when `canSeletedTags` is on. Tags are known by name: equal names share one state. Rows wrap left to
// right.
class TagStateListView final : public platform::ui::View {
public:
    TagStateListView();
    explicit TagStateListView(platform::ui::Rect frame);
    ~TagStateListView() override;

    std::string typeName() const override { return "TagStateListView"; }

    void setup();
    void layoutSubviews() override;

    std::vector<std::string>& tags() { return m_tags; }
    const std::vector<std::string>& tags() const { return m_tags; }
    void setTags(std::vector<std::string> tags) { m_tags = std::move(tags); }
    const std::vector<std::string>& seletedTags() const { return m_seletedTags; }
    const std::vector<std::string>& removedTags() const { return m_removedTags; }
    // Every tag back to plain.
    void clearStates();
    const platform::ui::Color& tagColor() const { return m_tagColor; }
    void setTagColor(platform::ui::Color colour) { m_tagColor = std::move(colour); }
    double tagCornerRadius() const { return m_tagCornerRadius; }
    void setTagCornerRadius(double radius) { m_tagCornerRadius = radius; }
    bool canSeletedTags() const { return m_canSeletedTags; }
    void setCanSeletedTags(bool can) { m_canSeletedTags = can; }
    const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return m_collectionView; }

    // A tag tapped at this index (the collection view's selection).
    void didSelectItem(size_t index);
    // Width of a tag's cell: its name at 14 points, measured within the list's width less the insets,
    // plus 20.
    platform::ui::Size sizeForTag(const std::string& name) const;
    // The height the collection's content needs at the list's width.
    double contentHeight();

    static constexpr const char* kCellIdentifier = "tagListViewItemId";
    static constexpr double kRowHeight = 33;
    static constexpr double kSpacing = 5;
    static constexpr double kInset = 10;
    static constexpr double kFontSize = 14;
    static constexpr double kTitlePadding = 20;
    static platform::ui::Color includedColor() { return platform::ui::Color::rgb255(0, 178, 238); }

private:
    class Source;
    class Layout;
    friend class Source;
    void styleCell(platform::ui::CollectionViewCell& cell, const std::string& name) const;

    std::vector<std::string> m_tags;
    std::vector<std::string> m_seletedTags;
    std::vector<std::string> m_removedTags;
    platform::ui::Color m_tagColor = platform::ui::Color::darkGray();
    double m_tagCornerRadius = 10;
    bool m_canSeletedTags = false;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<platform::ui::CollectionView> m_collectionView;
};
