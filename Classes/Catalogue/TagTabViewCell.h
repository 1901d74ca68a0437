#pragma once

#include <memory>

#include "Classes/Catalogue/TagCellDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SwipeTableViewCell.h"

// A tag drawer row: the tag's name and one button on the right (add, or the drag handle of a
// favourite). Pressing add tells the delegate, fades the button out and plays the "favorited" badge.
class TagTabViewCell : public platform::ui::SwipeTableViewCell {
public:
    static constexpr const char* kBadgeImageName = "nux-import-checkmark";
    static constexpr const char* kFavoritedKey = "favorited";

    explicit TagTabViewCell(std::string reuseIdentifier = {});

    const std::shared_ptr<platform::ui::Label>& tagTitleLabel() const { return m_tagTitleLabel; }
    const std::shared_ptr<platform::ui::Button>& rightBtn() const { return m_rightBtn; }
    std::shared_ptr<TagCellDelegate> tagCellDelegate() const { return m_tagCellDelegate.lock(); }
    void setTagCellDelegate(std::weak_ptr<TagCellDelegate> d) { m_tagCellDelegate = std::move(d); }
    // The badge while it plays; null otherwise.
    const std::shared_ptr<platform::ui::View>& badge() const { return m_badge; }

    void addClicked();
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    std::shared_ptr<platform::ui::Label> m_tagTitleLabel;
    std::shared_ptr<platform::ui::Button> m_rightBtn;
    std::weak_ptr<TagCellDelegate> m_tagCellDelegate;
    std::shared_ptr<platform::ui::View> m_badge;
};
