#pragma once

#include <memory>

#include "Classes/Reader/ImageScrollView.h"
#include "platform/ui/CollectionViewCell.h"

// A strip cell: one zoomable page view filling the cell.
class ImageViewCell final : public platform::ui::CollectionViewCell {
public:
    ImageViewCell();
    std::string typeName() const override { return "ImageViewCell"; }
    const std::shared_ptr<ImageScrollView>& imageScrollView() const { return m_imageScrollView; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ImageScrollView> m_imageScrollView;
};
