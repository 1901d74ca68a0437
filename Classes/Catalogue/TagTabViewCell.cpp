#include "Classes/Catalogue/TagTabViewCell.h"

#include "Classes/App/DarkModel.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Device.h"

using namespace platform::ui;

namespace {
constexpr double kButtonWidth = 60;
constexpr double kFadeOut = 0.3;
constexpr double kBadgeIn = 1.0;
constexpr double kBadgeOut = 0.8;
constexpr double kBadgeStartAlpha = 0.3;
} // namespace

TagTabViewCell::TagTabViewCell(std::string reuseIdentifier) : SwipeTableViewCell(std::move(reuseIdentifier)) {
    m_tagTitleLabel = std::make_shared<Label>(Rect{12, 0, 240, 22});
    m_tagTitleLabel->setBackgroundColor(Color::clear());
    contentView().addSubview(m_tagTitleLabel);
    m_rightBtn =
        std::make_shared<Button>(Rect{Device::current().isPad() ? 260.0 : 186.0, 0, kButtonWidth, 44});
    m_rightBtn->setBackgroundColor(Color::clear());
    m_rightBtn->setAccessibilityIdentifier("tagRowButton");
    contentView().addSubview(m_rightBtn);
}

void TagTabViewCell::prepareForReuse() {
    SwipeTableViewCell::prepareForReuse();
    close();
    if (m_badge) m_badge->removeFromSuperview();
    m_badge.reset();
    m_rightBtn->setAlpha(1);
}

void TagTabViewCell::layoutSubviews() {
    SwipeTableViewCell::layoutSubviews();
    const double h = contentView().bounds().height();
    Rect label = m_tagTitleLabel->frame();
    label.origin.y = (h - label.height()) / 2;
    m_tagTitleLabel->setFrame(label);
    Rect button = m_rightBtn->frame();
    button.size.height = h;
    button.origin.y = 0;
    m_rightBtn->setFrame(button);
}

void TagTabViewCell::addClicked() {
    if (auto d = tagCellDelegate()) d->didAddToFavoritsTagIndex(m_rightBtn->tag());
    auto self = std::static_pointer_cast<TagTabViewCell>(shared_from_this());
    const Rect place = m_rightBtn->frame();
    const int tag = m_rightBtn->tag();
    View::animate(
        kFadeOut, [self] { self->m_rightBtn->setAlpha(0); },
        [self, place, tag](bool) {
            // The row may show another tag by now (the table reloaded and reused it).
            if (self->m_rightBtn->tag() != tag) {
                self->m_rightBtn->setAlpha(1);
                return;
            }
            self->m_rightBtn->setHidden(true);
            self->m_rightBtn->setAlpha(1);
            auto badge = std::make_shared<View>(place);
            badge->setUserInteractionEnabled(false);
            Image check = Image::named(kBadgeImageName, {20, 20});
            if (DarkModel::isDarkMode())
                check = check.tinted(Color::white(1));
            else
                check = check.tinted(Color::white(0.5));
            auto mark = std::make_shared<ImageView>(check);
            mark->setFrame({30 - 10, 14 - 10, 20, 20});
            badge->addSubview(mark);
            auto text = std::make_shared<Label>(Rect{0, 28, place.width(), 14});
            text->setText(platform::localizedString(kFavoritedKey));
            text->setTextAlignment(TextAlignment::Center);
            text->setTextColor(Color::white(0.5));
            text->setFont(Font::system(Device::current().isPad() ? 12 : 10));
            badge->addSubview(text);
            badge->setAlpha(kBadgeStartAlpha);
            self->contentView().addSubview(badge);
            self->m_badge = badge;
            View::animate(
                kBadgeIn, [badge] { badge->setAlpha(1); },
                [self, badge](bool) {
                    View::animate(
                        kBadgeOut, [badge] { badge->setAlpha(0); },
                        [self, badge](bool) {
                            badge->removeFromSuperview();
                            if (self->m_badge == badge) self->m_badge.reset();
                        });
                });
        });
}
