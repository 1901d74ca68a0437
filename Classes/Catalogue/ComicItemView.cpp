#include "Classes/Catalogue/ComicItemView.h"

#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/ComicTileLayout.h"
#include "platform/ui/ImageLoader.h"

using namespace platform::ui;

namespace {

const Color kTextGrey = Color::rgb255(100, 100, 100);

std::shared_ptr<Label> tileLabel(Rect frame, Font font, Color colour,
                                 const std::optional<std::string>& text) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    label->setText(text.value_or(""));
    return label;
}

} // namespace

std::shared_ptr<ComicItemView> ComicItemView::initWithCoverUrl(const std::optional<std::string>& coverUrl,
                                                               const std::optional<std::string>& comicName,
                                                               const std::optional<std::string>& latestVol,
                                                               const std::optional<std::string>& website,
                                                               bool needCoverBtn) {
    const auto c = ComicTileLayout::current();
    const bool tablet = ComicTileLayout::isTablet(c);
    const Rect cover = comicFrame1();
    Rect tile = comicFrame2();
    if (website) tile.size.height += ComicTileLayout::websiteLineHeight(c);

    auto view = std::make_shared<ComicItemView>();
    view->setFrame(tile);
    view->m_itemFrame = tile;
    view->addComicCoverWithFrame(cover, coverUrl, needCoverBtn);

    const double w = tile.width(), h = cover.height();
    const double line = tablet ? 24 : 20, gap = tablet ? 7 : 3;
    view->m_comicNameLabel =
        tileLabel({0, h + gap, w, line}, Font::boldSystem(tablet ? 20 : 16), kTextGrey, comicName);
    view->addSubview(view->m_comicNameLabel);
    view->m_latestVolLabel =
        tileLabel({0, h + line + gap, w, line}, Font::system(tablet ? 20 : 16), kTextGrey, latestVol);
    view->addSubview(view->m_latestVolLabel);
    if (website) {
        view->m_websitLabel = tileLabel({0, view->m_latestVolLabel->frame().maxY(), w, line},
                                        Font::system(tablet ? 16 : 14), Color::lightGray(), website);
        view->addSubview(view->m_websitLabel);
    }
    return view;
}

void ComicItemView::addComicCoverWithFrame(Rect frame, const std::optional<std::string>& url,
                                           bool needCoverBtn) {
    // The card lies under the name lines, which the grid colours for the appearance in force: as a colour
    // pair it follows that appearance too (a card made light and kept white drew the dark look's white names
    // on white), and so does the grey a cover shows until its picture comes.
    m_imageViewContainer = std::make_shared<View>(m_itemFrame);
    m_imageViewContainer->setBackgroundColor(
        DarkModel::adaptColor(Color::white(1), Color::system(SystemColor::SystemBackground)));
    drawShadowForView(*m_imageViewContainer);
    if (needCoverBtn) {
        m_coverButton = std::make_shared<Button>(frame);
        Common::roundCornerButton(*m_coverButton);
        // The cover is stretched over the whole button rather than drawn at its own pixel size.
        m_coverButton->setContentHorizontalAlignment(ContentHorizontalAlignment::Fill);
        m_coverButton->setContentVerticalAlignment(ContentVerticalAlignment::Fill);
        m_imageViewContainer->addSubview(m_coverButton);
    } else {
        m_coverImageView = std::make_shared<ImageView>(frame);
        m_coverImageView->setBackgroundColor(
            DarkModel::adaptColor(Color::rgb255(234, 234, 234), Color::white(0.25)));
        m_coverImageView->setContentMode(ContentMode::ScaleAspectFill);
        m_coverImageView->setClipsToBounds(true);
        m_imageViewContainer->addSubview(m_coverImageView);
    }
    addSubview(m_imageViewContainer);
    loadCover(url);
}

void ComicItemView::loadCover(const std::optional<std::string>& url) {
    auto& loader = ImageLoader::shared();
    ImageLoadOptions options;
    options.retryFailed = true;
    if (m_coverImageView) {
        if (!url) {
            loader.cancel(*m_coverImageView);
            m_coverImageView->setImage(std::nullopt);
            return;
        }
        loader.load(*m_coverImageView, *url, std::nullopt, options);
    } else if (m_coverButton) {
        if (!url) {
            loader.cancel(*m_coverButton);
            m_coverButton->setImage(std::nullopt);
            return;
        }
        loader.load(*m_coverButton, ControlState::Normal, *url, std::nullopt, options);
    }
}

void ComicItemView::drawShadowForView(View& view) {
    view.setClipsToBounds(false);
    Shadow shadow;
    shadow.color = Color::black();
    shadow.offset = {0, 0};
    shadow.opacity = 0.5;
    shadow.radius = 0.5;
    view.setShadow(shadow);
}

Rect ComicItemView::comicFrame1() {
    return ComicTileLayout::coverRect(ComicTileLayout::current());
}

Rect ComicItemView::comicFrame2() {
    return ComicTileLayout::tileRect(ComicTileLayout::current());
}

Image ComicItemView::dotImage() {
    return Image::named(kDotImageName);
}

void ComicItemView::addDeleteView() {
    if (!m_coverButton) return;
    const bool tablet = ComicTileLayout::isTablet(ComicTileLayout::current());
    const Rect cover = m_coverButton->frame();
    m_dimView = std::make_shared<View>(cover);
    m_dimView->setBackgroundColor(Color::white(1));
    m_dimView->setAlpha(0.5);
    m_dimView->setCornerRadius(tablet ? 8 : 4);
    m_dimView->setClipsToBounds(true);
    addSubview(m_dimView);
    m_deleteImageView =
        std::make_shared<ImageView>(Image::named(kCheckmarkImageName, {kCheckmarkSide, kCheckmarkSide})
                                        .tinted(Color::system(SystemColor::SystemBlue)));
    m_deleteImageView->setFrame(
        {cover.maxX() - kCheckmarkSide, cover.maxY() - kCheckmarkSide, kCheckmarkSide, kCheckmarkSide});
    addSubview(m_deleteImageView);
}

void ComicItemView::removeDeleteView() {
    if (m_dimView) m_dimView->removeFromSuperview();
    if (m_deleteImageView) m_deleteImageView->removeFromSuperview();
    m_dimView.reset();
    m_deleteImageView.reset();
}

void ComicItemView::addTipView() {
    if (!m_coverButton) return;
    const auto c = ComicTileLayout::current();
    const double side = ComicTileLayout::isTablet(c) ? 30 : 25;
    const bool smallPhone = !ComicTileLayout::isTablet(c) && Device::current().longSide() <= 568;
    const double e = smallPhone ? 5 : 0;
    const Rect cover = m_coverButton->frame();
    Image dot = dotImage();
    dot.size = {side, side};
    dot.tint = Color::system(SystemColor::SystemRed);
    m_tipView = std::make_shared<ImageView>(dot);
    // Centred on the cover's top edge, over its right corner (pulled in by e on the smallest phones).
    m_tipView->setFrame({cover.maxX() - e - side / 2, cover.minY() - side / 2, side, side});
    m_tipView->setBackgroundColor(Color::clear());
    addSubview(m_tipView);
}

void ComicItemView::removeTipView() {
    if (m_tipView) m_tipView->removeFromSuperview();
    m_tipView.reset();
}
