#pragma once

#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class ImageView;
}

// A row of the tablet's left panel: a stretchable background behind everything, one image when
// selected and another otherwise. Made only by layouts.
class MyComicNavigationLeftPannelCell final : public platform::ui::TableViewCell {
public:
    static constexpr const char* kBackgroundImage = "ipad_cell_background_guide";
    static constexpr const char* kSelectedBackgroundImage = "ipad_cell_background_guide_selected";
    static constexpr double kHeight = 60;

    MyComicNavigationLeftPannelCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<platform::ui::ImageView>& background() const { return m_background; }
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;
    // The named image, stretchable with the caps: top and left at half its height and width, bottom
    // and right 20 points less.
    static platform::ui::Image capImage(const std::string& name);
    std::string typeName() const override { return "MyComicNavigationLeftPannelCell"; }

private:
    std::shared_ptr<platform::ui::ImageView> m_background;
};
