// The detail screen's header (cover, texts, favourite and continue buttons, synopsis) and its bars.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Model/DetailJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Utf8.h"
#include "platform/ui/AutoresizingView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/FlatButton.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

using namespace platform::ui;

namespace {

// The arrow under the synopsis is a 13-point square whose left edge sits 30 points in from the
// synopsis's right edge.
constexpr double kArrowSize = 13;
constexpr double kArrowInset = 30;

bool isPad() {
    return Device::current().isPad();
}

// The light-mode background shared by the view and both toolbars.
Color lightBackground() {
    return Color::rgb255(255, 248, 250);
}

// The appearance is read when this is called, so a view coloured earlier keeps the background it
// was given then.
Color viewBackground() {
    return Device::current().isDarkMode() ? Color::system(SystemColor::SystemBackground) : lightBackground();
}

// The accent used for the download title and for a favourited comic's favourite button title.
const Color kAccentBlue = Color::rgb255(20, 111, 154);
const Color kSynopsisColour = Color::rgb255(120, 120, 120);

// "Select all" in grey 60 cannot be read on the dark toolbar's black (1.9:1): in dark it is a light grey.
Color selectAllTitleColour() {
    return DarkModel::adaptColor(Color::rgb255(60, 60, 60), Color::white(0.75));
}

// The item's button made here, so a front end and tests find it by its name; the bar reuses it.
std::shared_ptr<View> identified(const std::shared_ptr<BarButtonItem>& item, const char* name) {
    // Gives the item a system button as its view. The button's tap forwards to the item's press,
    // and the item is held weakly so the two do not keep each other alive.
    auto button = std::make_shared<Button>(ButtonType::System);
    std::weak_ptr<BarButtonItem> weakItem = item;
    button->addAction(ControlEvent::TouchUpInside, item->actionName(), [weakItem](Control&) {
        if (auto i = weakItem.lock()) i->press();
    });
    button->setAccessibilityIdentifier(name);
    // The item keeps this button as its view, and the caller stores the same button in
    // m_barItemViews.
    item->setView(button);
    return button;
}

size_t characterCount(const std::string& text) {
    // Counts UTF-8 code points, not bytes. For example, a genre line of 50 CJK characters is 50
    // here, although it takes 150 bytes.
    return platform::decodeUtf8(text).size();
}

// The header stretches its text rows with its width; one made in landscape and then turned to portrait
// would cut them short though the rows have room. After every resize each row is at least as wide as the
// header's sizes give it at the new width, within the header.
class DetailHeaderView final : public AutoresizingView {
public:
    using AutoresizingView::AutoresizingView;
    // Each entry pairs a header row with the HeaderRows member that holds that row's layout rect,
    // so setFrame can look up the row's wanted width at any header width.
    std::vector<std::pair<std::weak_ptr<View>, Rect DetailLayout::HeaderRows::*>> rows;

    void setFrame(Rect frame) override {
        AutoresizingView::setFrame(frame);
        const auto sizes = DetailLayout::headerRows(frame.width());
        for (const auto& [weak, row] : rows) {
            auto view = weak.lock();
            if (!view) continue;
            Rect f = view->frame();
            // Room is the header width minus the row's x and a 10-point right margin, floored at
            // zero. For example, a 320 header with a row at x 120 has 190 of room.
            const double room = std::max(0.0, frame.width() - f.x() - 10);
            // Rows are only ever widened, never narrowed. With a layout width of 220 and 190 of
            // room the row becomes 190, while a row already 200 wide stays at 200.
            const double wanted = std::min((sizes.*row).width(), room);
            if (f.width() < wanted) {
                f.size.width = wanted;
                view->setFrame(f);
            }
        }
    }
};

} // namespace

// ---- Navigation and bars ---------------------------------------------------------------------------

void ComicDetail::initNavigation() {
    // Builds the normal-mode navigation bar and every bar item that select mode swaps in, then
    // adds the tap that expands the synopsis.
    setAutomaticallyAdjustsScrollViewInsets(true);
    setTitle(platform::localizedString(isPad() ? kComicDetailTitleKey : kComicDetailPhoneTitleKey));
    view()->setBackgroundColor(viewBackground());
    auto& item = navigationItem();
    item.setLeftItemsSupplementBackButton(true);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Turns a member function into a bar item callback that calls it on this controller while it
    // is still alive.
    auto bind = [weakSelf](void (ComicDetail::*method)()) {
        return [weakSelf, method](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) ((*self).*method)();
        };
    };
    // Icon sizes in points: 33 for the main glyphs on a pad and 26 on a phone, with 22 and 20 for
    // the sort icon.
    const double big = isPad() ? 33 : 26;
    const double sort = isPad() ? 22 : 20;
    auto glyph = [](const char* name, double size, Color colour = Color::white(1)) {
        // A missing icon becomes an empty image instead of failing the item.
        return IconFont::image(name, size, colour, {size, size}).value_or(Image{});
    };
    m_mutiSelectBtn =
        BarButtonItem::withImage(glyph("ion-ios-download", big), BarButtonStyle::Plain,
                                 "multiSelectBtnClicked:", bind(&ComicDetail::multiSelectBtnClicked));
    m_sortBtn4Download =
        BarButtonItem::withImage(glyph("fa-sort-numeric-desc", sort), BarButtonStyle::Plain,
                                 "sortBtn4DownloadClicked:", bind(&ComicDetail::sortBtn4DownloadClicked));
    m_cancelMutiSelectBtn = BarButtonItem::withTitle(
        platform::localizedString(kCancelKey), BarButtonStyle::Done,
        "cancelMutiSelectBtnClicked:", bind(&ComicDetail::cancelMutiSelectBtnClicked));
    m_markAsReadBarbutton =
        BarButtonItem::withImage(glyph("ion-flag", big), BarButtonStyle::Plain,
                                 "markAsReadOrUnRead:", bind(&ComicDetail::markAsReadOrUnRead));
    m_rangeSelectBarbutton = BarButtonItem::withImage(glyph("ion-code", big), BarButtonStyle::Plain,
                                                      "rangeSelect:", bind(&ComicDetail::rangeSelect));
    m_relatedMoreBarItem =
        BarButtonItem::withImage(Image::named("link"), BarButtonStyle::Plain,
                                 "relatedMoreBarItemClicked:", bind(&ComicDetail::relatedMoreBarItemClicked));
    // Each item gets a named button view through identified, so every navigation item has a stable
    // identifier.
    for (auto [barItem, name] : std::vector<std::pair<std::shared_ptr<BarButtonItem>, const char*>>{
             {m_mutiSelectBtn, "detailSelectMode"},
             {m_sortBtn4Download, "detailSort"},
             {m_cancelMutiSelectBtn, "detailCancelSelect"},
             {m_markAsReadBarbutton, "detailMarkRead"},
             {m_rangeSelectBarbutton, "detailRangeSelect"},
             {m_relatedMoreBarItem, "detailRelated"}})
        m_barItemViews.push_back(identified(barItem, name));
    // Normal mode shows sort on the left, and related and select-mode entry on the right.
    // backToNormalMode later sets the left items to none.
    item.setLeftBarButtonItems({m_sortBtn4Download});
    item.setRightBarButtonItems({m_relatedMoreBarItem, m_mutiSelectBtn});

    // The tap's location is taken in the controller's own view, which tapOnSearchView converts
    // into the synopsis's holder.
    auto tap = GestureRecognizer::tap("tapOnSearchView:", [weakSelf](GestureRecognizer& g) {
        auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock());
        if (self && self->viewIfLoaded()) self->tapOnSearchView(g.locationInView(self->viewIfLoaded().get()));
    });
    // The tap does not cancel touches, so chapter buttons and the search bar still get taps that
    // also reach this recognizer.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
}

void ComicDetail::createToolBar() {
    const Color grey = Color::white(0.5);
    m_gridImage = IconFont::image("ion-grid", 30, grey, {30, 30});
    m_listImage = IconFont::image("fi-list-bullet", 25, grey, {22, 22});
    auto bookmarkFace = IconFont::image("ion-ios-bookmarks-outline", 30, grey, {30, 30}).value_or(Image{});
    auto moreFace = IconFont::image("ion-ios-more-outline", 36, grey, {36, 36}).value_or(Image{});
    // The list-or-grid icon starts from the saved look. applyListOrGridFace swaps it on each
    // toggle.
    auto listFace = (m_fullChapterNameMode ? m_listImage : m_gridImage).value_or(Image{});

    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Each toolbar action calls its method through a weak reference, so the toolbars do not keep
    // the controller alive.
    auto call = [weakSelf](void (ComicDetail::*method)()) {
        return [weakSelf, method]() {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) ((*self).*method)();
        };
    };
    auto barItem = [&](const Image& face, const char* action, std::function<void()> run) {
        return BarButtonItem::withImage(face, BarButtonStyle::Plain, action,
                                        [run](BarButtonItem&) { run(); });
    };
    auto titleItem = [&](const std::string& title, BarButtonStyle style, const char* action,
                         std::function<void()> run) {
        return BarButtonItem::withTitle(title, style, action, [run](BarButtonItem&) { run(); });
    };
    auto customButton = [&](Size size, std::function<void()> run) {
        auto button = std::make_shared<Button>(Rect{0, 0, size.width, size.height});
        button->addAction(ControlEvent::TouchUpInside, "tap", [run](Control&) { run(); });
        return button;
    };
    auto bookmarkRun = call(&ComicDetail::bookMarkClicked);
    auto listRun = call(&ComicDetail::categorySegmentValueChanged);
    auto moreRun = call(&ComicDetail::reportClicked);
    auto selectAllRun = call(&ComicDetail::selectAllClicked);
    auto downloadRun = call(&ComicDetail::beginDownloadClicked);
    auto deleteRun = call(&ComicDetail::deleteSelectedVolsBtnClicked);
    const std::string selectAll = platform::localizedString("selectAll");
    const std::string download = platform::localizedString("beginLoadTile");
    const std::string remove = platform::localizedString("delete");

    // With m_needSafeArea the toolbars use custom 64-point buttons whose image is inset 24 points
    // at the bottom, which raises the icon. Title buttons get a 20-point bottom content inset in
    // the same way.
    if (m_needSafeArea) {
        auto face = [&](const Image& image, std::function<void()> run) {
            auto button = customButton({64, 64}, std::move(run));
            button->setImage(image);
            button->setImageEdgeInsets({0, 0, 24, 0});
            return button;
        };
        m_bookMarkBtn = BarButtonItem::withCustomView(face(bookmarkFace, bookmarkRun));
        // Only this branch keeps the list-or-grid button itself, and applyListOrGridFace puts its
        // icon on that button rather than on the item.
        m_listOrGridBtn = face(listFace, listRun);
        m_listOrGridItem = BarButtonItem::withCustomView(m_listOrGridBtn);
        m_moreButtonItem = BarButtonItem::withCustomView(face(moreFace, moreRun));
        auto titled = [&](Size size, const std::string& title, Color colour, std::function<void()> run) {
            auto button = customButton(size, std::move(run));
            button->setTitle(title);
            button->setTitleColor(colour);
            button->setContentEdgeInsets({0, 0, 20, 0});
            return button;
        };
        m_selectAllNoneBtn = titled({100, 60}, selectAll, selectAllTitleColour(), selectAllRun);
        m_selectAllBtn = BarButtonItem::withCustomView(m_selectAllNoneBtn);
        m_beginDownloadBtn =
            BarButtonItem::withCustomView(titled({60, 60}, download, kAccentBlue, downloadRun));
        m_deleteSelectedVolsBtn =
            BarButtonItem::withCustomView(titled({60, 60}, remove, Color::red(), deleteRun));
    } else {
        m_bookMarkBtn = barItem(bookmarkFace, "bookMarkClicked:", bookmarkRun);
        m_listOrGridItem = barItem(listFace, "categorySegmentValueChanged:", listRun);
        m_moreButtonItem = barItem(moreFace, "reportClicked:", moreRun);
        m_selectAllBtn = titleItem(selectAll, BarButtonStyle::Plain, "selectAllClicked:", selectAllRun);
        m_beginDownloadBtn = titleItem(download, BarButtonStyle::Done, "beginDownloadClicked:", downloadRun);
        m_deleteSelectedVolsBtn =
            titleItem(remove, BarButtonStyle::Plain, "deleteSelectedVolsBtnClicked:", deleteRun);
    }
    // Only plain bar items are given named views. Items built on custom buttons keep those buttons
    // as their views.
    if (!m_needSafeArea)
        for (auto [barItem, name] : std::vector<std::pair<std::shared_ptr<BarButtonItem>, const char*>>{
                 {m_bookMarkBtn, "detailBookmarks"},
                 {m_listOrGridItem, "detailListOrGrid"},
                 {m_moreButtonItem, "detailMore"},
                 {m_selectAllBtn, "detailSelectAll"},
                 {m_beginDownloadBtn, "detailDownload"},
                 {m_deleteSelectedVolsBtn, "detailDelete"}})
            m_barItemViews.push_back(identified(barItem, name));
    // These tints apply to both branches. setBarItemsColor sets the tints of the other items.
    m_listOrGridItem->setTintColor(Color::white(0.5));
    m_moreButtonItem->setTintColor(Color::white(0.4));

    auto root = view();
    const Rect bounds = root->bounds();
    // The toolbar height depends on m_needSafeArea. The grid's height in createGridView subtracts
    // only kToolbarHeight.
    const double height =
        m_needSafeArea ? DetailLayout::kSafeAreaToolbarHeight : DetailLayout::kToolbarHeight;
    auto makeBar = [&] {
        // Both bars sit flush with the bottom of the view at full width.
        auto bar = std::make_shared<Toolbar>(Rect{0, bounds.size.height - height, bounds.size.width, height});
        bar->setBarTintColor(viewBackground());
        return bar;
    };
    m_toolBar = makeBar();
    m_toolBar->setAccessibilityIdentifier("detailToolBar");
    m_toolBar->setItems({m_bookMarkBtn, BarButtonItem::flexibleSpace(), m_listOrGridItem,
                         BarButtonItem::flexibleSpace(), m_moreButtonItem});
    m_toolBar4Download = makeBar();
    m_toolBar4Download->setAccessibilityIdentifier("detailDownloadBar");
    m_toolBar4Download->setItems({m_selectAllBtn, BarButtonItem::flexibleSpace(), m_beginDownloadBtn,
                                  BarButtonItem::flexibleSpace(), m_deleteSelectedVolsBtn});
    // The download bar stays hidden until multiSelectBtnClicked shows it and hides the normal one.
    m_toolBar4Download->setHidden(true);
    root->addSubview(m_toolBar);
    root->addSubview(m_toolBar4Download);
    // Flexible width and a flexible top margin keep both bars pinned to the bottom across
    // rotations.
    for (const auto& bar : {m_toolBar, m_toolBar4Download})
        setAutoresizing(*bar, Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    root->bringSubviewToFront(m_toolBar.get());
    root->bringSubviewToFront(m_toolBar4Download.get());
}

// Select all takes the appearance-dependent grey, download the accent blue, and delete red,
// matching the custom title colours used with m_needSafeArea.
void ComicDetail::setBarItemsColor() {
    if (m_bookMarkBtn) m_bookMarkBtn->setTintColor(Color::rgb255(100, 100, 100));
    if (m_selectAllBtn) m_selectAllBtn->setTintColor(selectAllTitleColour());
    if (m_beginDownloadBtn) m_beginDownloadBtn->setTintColor(kAccentBlue);
    if (m_deleteSelectedVolsBtn) m_deleteSelectedVolsBtn->setTintColor(Color::red());
}

void ComicDetail::applyListOrGridFace() {
    // The icon goes on the custom button when there is one, as with m_needSafeArea, and otherwise
    // on the bar item.
    auto face = m_fullChapterNameMode ? m_listImage : m_gridImage;
    if (m_listOrGridBtn)
        m_listOrGridBtn->setImage(face);
    else if (m_listOrGridItem)
        m_listOrGridItem->setImage(face);
}

// ---- Header ----------------------------------------------------------------------------------------

void ComicDetail::createComicIntroContentView() {
    // Builds the comic header view, its rows and the chapter search bar, reads the shelf and
    // history records, and ends by filling the texts through updateComicIntroView.
    auto root = view();
    const double width = root->bounds().size.width;
    const auto rows = DetailLayout::headerRows(width);
    const bool dark = Device::current().isDarkMode();

    // The header starts at the collapsed height, and exposeComicIntro grows it.
    auto header = std::make_shared<DetailHeaderView>(Rect{0, 0, width, DetailLayout::headerHeight()});
    m_comicInfoContentView = header;
    m_comicInfoContentView->setBackgroundColor(Color::clear());
    m_comicInfoContentView->setAccessibilityIdentifier("comicInfoContentView");

    m_coverContainer = std::make_shared<View>(rows.cover);
    m_coverImageView = std::make_shared<ImageView>(Rect{{0, 0}, rows.cover.size});
    m_coverImageView->setAccessibilityIdentifier("detailCover");
    // The cover loads only when a URL is known. An empty URL leaves the image view blank.
    if (!m_comicCoverUrl.empty()) ImageLoader::shared().load(*m_coverImageView, m_comicCoverUrl);
    Common::drawRoundCornerShadowImageView(m_coverImageView, *m_coverContainer);
    // Set once, as the page is built: an appearance change later leaves it (no text lies on it).
    if (dark) m_coverImageView->setBackgroundColor(Color::white(0.25));

    auto label = [](Rect frame) {
        auto l = std::make_shared<Label>(frame);
        l->setBackgroundColor(Color::clear());
        return l;
    };
    auto marquee = [](Rect frame) {
        auto l = std::make_shared<MarqueeLabel>(frame);
        l->setBackgroundColor(Color::clear());
        l->setScrollDuration(3);
        l->setFadeLength(0);
        return l;
    };
    m_comicNameLable = marquee(rows.name);
    m_comicNameLable->setText(m_comicName);
    m_comicNameLable->setFont(Font::boldSystem(rows.nameFont));
    m_comicNameLable->setTextColor(dark ? Color::system(SystemColor::Label) : Color::rgb255(62, 68, 75));
    m_comicNameLable->setAccessibilityIdentifier("detailName");
    m_comicAuthorLable = label(rows.author);
    m_genresLabel = marquee(rows.genres);
    m_isOnGoingLabel = label(rows.status);

    auto books = ComicBooksManager::shareBooksManager();
    // A negative index means the comic is not on the shelf.
    const int64_t favourite = books->indexOfComicBook(m_comicName, m_comicWebsite);

    auto favoriteButton = std::make_shared<FlatButton>(rows.favorite);
    favoriteButton->setButtonColor(Color::rgb255(244, 153, 108));
    favoriteButton->setAccessibilityIdentifier("detailFavorite");
    m_favoriteButton = favoriteButton;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_favoriteButton->addAction(ControlEvent::TouchUpInside, "favoriteBtnClicked:", [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) self->favoriteBtnClicked();
    });
    // Pads whose long side is 1366 points get 20-point button titles. All other devices use the
    // button's default size.
    const bool l1366 = isPad() && DetailLayout::longSide() == 1366;
    const double titleSize = l1366 ? 20 : FlatButton::kDefaultTitleSize;
    m_favoriteButton->setTitleFont(Font::system(titleSize));
    // Off the shelf, the button shows the add title in white. On the shelf, it shows a pale fill
    // with an accent-blue title, and a weak handle to the shelf item is kept so
    // updateComicIntroView can update it later.
    if (favourite < 0) {
        setFavoriteButtonFavorited(false);
        favoriteButton->setFixedTitleColor(Color::white(1));
    } else {
        setFavoriteButtonFavorited(true);
        favoriteButton->setButtonColor(Color::rgb255(255, 238, 240));
        favoriteButton->setFixedTitleColor(kAccentBlue);
        m_comicItemInShelf = books->comicBookAtIndex(favourite);
    }

    auto history = ComicHistroyManager::shareHisManager();
    const int64_t read = history->indexOfComicBook(m_comicName, m_comicWebsite);
    // The history record replaces any record already held. With no history entry, an existing
    // record is kept and a new empty one is made only when there is none.
    if (read >= 0)
        m_comicItemForContinueRead = history->comicBookAtIndex(read);
    else if (!m_comicItemForContinueRead)
        m_comicItemForContinueRead = std::make_shared<ComicBookItem>();
    m_favoriteButton->setCornerRadius(4);
    m_favoriteButton->setClipsToBounds(true);

    // The continue button sits to the right of the favourite button, 24 points away on a pad and
    // 12 on a phone, on the same row and at the same height.
    auto continueButton =
        std::make_shared<FlatButton>(Rect{rows.favorite.maxX() + (isPad() ? 24 : 12), rows.favorite.origin.y,
                                          rows.continueWidth, rows.favorite.size.height});
    continueButton->setButtonColor(
        Color::rgb(0.3567, 0.7541, 0.87)); // hue 0.5389, saturation 0.59, brightness 0.87
    continueButton->setFixedTitleColor(Color::white(1));
    continueButton->setTitleFont(Font::system(titleSize));
    continueButton->setGlyph(std::string("fa-angle-double-right"));
    continueButton->setAccessibilityIdentifier("detailContinue");
    continueButton->addAction(ControlEvent::TouchUpInside, "continueReadClicked:", [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) self->continueReadClicked();
    });
    m_continueReadBtn = continueButton;
    // The width depends on the title and font, so it is sized here and sized again whenever the
    // font changes below.
    updateContinueReadBtn();
    m_continueReadBtn->setCornerRadius(4);
    m_continueReadBtn->setClipsToBounds(true);
    if (!isPad()) {
        const std::string language = Common::systemLanguageInUse();
        // On phones in English or Russian both buttons get smaller fonts. The continue button is
        // then re-fitted to the new font.
        if (language == "English" || language == "русский") {
            m_favoriteButton->setTitleFont(Font::system(language == "English" ? 14 : 13));
            m_continueReadBtn->setTitleFont(Font::system(14));
            updateContinueReadBtn();
        }
    }

    // The synopsis uses the cover's left margin on both sides.
    const double x = rows.cover.origin.x;
    m_comicIntroTextView =
        std::make_shared<TextView>(Rect{x, rows.synopsisY, width - 2 * x, rows.synopsisHeight});
    m_comicIntroTextView->setBackgroundColor(Color::clear());
    m_comicIntroTextView->setEditable(false);
    m_comicIntroTextView->setScrollEnabled(false);
    // The synopsis ignores touches, so taps on it fall through to the view's tap recognizer, which
    // expands and collapses it.
    m_comicIntroTextView->setUserInteractionEnabled(false);
    m_comicIntroTextView->setTextContainerInset({8, 0, 0, 0});
    m_comicIntroTextView->setLineBreakMode(LineBreakMode::TruncateTail);
    m_comicIntroTextView->setAccessibilityIdentifier("detailSynopsis");

    const double arrowGlyph = isPad() ? 28 : 20;
    auto arrow = IconFont::image("ion-ios-arrow-down", arrowGlyph, kSynopsisColour, {arrowGlyph, arrowGlyph});
    m_arrowDownImage = arrow;
    m_arrowUpImage =
        IconFont::image("ion-ios-arrow-up", arrowGlyph, kSynopsisColour, {arrowGlyph, arrowGlyph});
    const Rect synopsis = m_comicIntroTextView->frame();
    // The arrow starts at the synopsis's lower right. On a pad it is 4 points higher.
    m_arrow = std::make_shared<ImageView>(
        Rect{synopsis.maxX() - kArrowInset, synopsis.maxY() - (isPad() ? 4 : 0), kArrowSize, kArrowSize});
    m_arrow->setImage(m_arrowDownImage);
    m_arrow->setBackgroundColor(Color::clear());

    for (const auto& v : std::vector<std::shared_ptr<View>>{
             m_coverContainer, m_comicNameLable, m_comicAuthorLable, m_genresLabel, m_isOnGoingLabel,
             m_favoriteButton, m_continueReadBtn, m_comicIntroTextView, m_arrow})
        m_comicInfoContentView->addSubview(v);
    // The text rows stretch with the header and the arrow keeps its distance from the right edge.
    // The cover and buttons keep their frames.
    for (const auto& v : std::vector<std::shared_ptr<View>>{
             m_comicNameLable, m_comicAuthorLable, m_genresLabel, m_isOnGoingLabel, m_comicIntroTextView})
        header->setAutoresizingMask(*v, Autoresizing::FlexibleWidth);
    header->setAutoresizingMask(*m_arrow, Autoresizing::FlexibleLeftMargin);
    // These four rows are also widened to their layout widths by DetailHeaderView::setFrame when
    // the header is resized.
    header->rows = {{m_comicNameLable, &DetailLayout::HeaderRows::name},
                    {m_comicAuthorLable, &DetailLayout::HeaderRows::author},
                    {m_genresLabel, &DetailLayout::HeaderRows::genres},
                    {m_isOnGoingLabel, &DetailLayout::HeaderRows::status}};

    // The search bar is only made here. viewForSupplementaryElement places it in the grid's
    // header.
    m_searchBar = std::make_shared<SearchBar>();
    m_searchBar->setPlaceholder(platform::localizedString(kSearchPlaceholderKey));
    m_searchBar->setDelegate(sharedAs<SearchBarDelegate>());
    m_searchBar->setShowsCancelButton(true);
    m_searchBar->setAccessibilityIdentifier("chapterSearch");
    updateComicIntroView();
}

// Fills the header's texts from the chapter data, using "" for any missing field, and lays them
// out for the header's current width. It does nothing before the header exists.
void ComicDetail::updateComicIntroView() {
    if (!m_comicInfoContentView) return;
    const auto rows = DetailLayout::headerRows(m_comicInfoContentView->bounds().size.width);
    const bool dark = Device::current().isDarkMode();
    const DetailJson* document = m_detailJsonDataSource.get();

    m_comicIntroTextView->setFont(Font::boldSystem(rows.synopsisFont));
    m_comicIntroTextView->setTextColor(kSynopsisColour);
    m_comicIntroTextView->setText(document ? document->intro().value_or("") : "");
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The arrow check is queued on the main queue instead of run now, so the synopsis is measured
    // after the current pass. It is skipped if the controller has gone.
    platform::DispatchQueue::main()->asyncAfter(0, [weakSelf] {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) self->hideArrowIfNeeded();
    });

    m_comicAuthorLable->setText(
        platform::localizedFormat(kAuthorKey, document ? document->author().value_or("") : std::string()));
    m_comicAuthorLable->setFont(Font::boldSystem(rows.authorFont));
    m_comicAuthorLable->setTextColor(dark ? Color::system(SystemColor::SecondaryLabel)
                                          : Color::rgb255(100, 100, 100));

    const std::string genres = document ? document->genres().value_or("") : "";
    m_genresLabel->setText(genres);
    // The genres scroll speed is only changed when the genres label is a marquee, as
    // createComicIntroContentView makes it.
    if (auto* scrolling = dynamic_cast<MarqueeLabel*>(m_genresLabel.get()))
        scrolling->setScrollDuration(genresScrollDuration(genres));
    m_genresLabel->setFont(Font::system(rows.genresFont));
    m_genresLabel->setTextColor(Color::system(SystemColor::SystemGray));

    const bool ongoing = document && document->isOn();
    m_isOnGoingLabel->setText(
        platform::localizedFormat(kStatusKey, platform::localizedString(ongoing ? kIsOnKey : kIsEndKey),
                                  m_comicWebsite, document ? document->rate().value_or("") : ""));
    m_isOnGoingLabel->setFont(Font::system(rows.statusFont));
    m_isOnGoingLabel->setTextColor(Color::system(SystemColor::SystemGray));
    // The shelf copy of the comic takes the current ongoing status, if that item still exists.
    if (auto favourite = m_comicItemInShelf.lock()) favourite->setIsOnGoing(ongoing);
}

// Pads always use 3. Phones use 1 for up to 49 characters, 3 for 50 to 60, and 4 for 61 or more.
// For example, 55 characters gives 3.
double ComicDetail::genresScrollDuration(const std::string& genres) {
    if (Device::current().isPad()) return 3;
    const size_t n = characterCount(genres);
    if (n >= 61) return 4;
    if (n <= 49) return 1;
    return 3;
}

void ComicDetail::setFavoriteButtonFavorited(bool favorited) {
    auto* button = dynamic_cast<FlatButton*>(m_favoriteButton.get());
    if (!button) return;
    // A pad shows a filled or empty star with the longer add title. A phone shows no glyph and the
    // short favourite title.
    if (isPad()) {
        button->setGlyph(std::string(favorited ? "fa-star" : "fa-star-o"));
        button->setPlainTitle(platform::localizedString(favorited ? kFavoritedKey : kAddToFavKey));
    } else {
        button->setGlyph(std::nullopt);
        button->setPlainTitle(platform::localizedString(favorited ? kFavoritedKey : kFavoriteKey));
    }
}

void ComicDetail::updateContinueReadBtn() {
    auto* button = dynamic_cast<FlatButton*>(m_continueReadBtn.get());
    if (!button) return;
    std::string title = platform::localizedString(kContinueReadKey);
    // The title is the localized continue text, followed by the recorded chapter name when there
    // is one.
    if (m_comicItemForContinueRead && m_comicItemForContinueRead->recordChapterName())
        title += " " + *m_comicItemForContinueRead->recordChapterName();
    button->setPlainTitle(title);
    const Rect frame = button->frame();
    const double fitted = button->sizeThatFits({0, 0}).width;
    const double cap = isPad() ? 240 : 130;
    // The width is the fitted title width plus 20, capped at 240 on a pad or 130 on a phone. For
    // example, a phone title fitting in 150 gives 170, capped to 130. Origin and height are kept.
    button->setFrame({frame.origin.x, frame.origin.y, std::min(fitted + 20, cap), frame.size.height});
}

// ---- Synopsis --------------------------------------------------------------------------------------

Size ComicDetail::getTextViewContentSize4Ios7(const TextView& textView) const {
    // Measures the height the text needs at its current width. The 0 height asks for the full
    // height, with no limit.
    return textView.sizeThatFits({textView.frame().size.width, 0});
}

bool ComicDetail::comicIntroCanExpand() const {
    if (!m_comicIntroTextView) return false;
    const double needed = getTextViewContentSize4Ios7(*m_comicIntroTextView).height;
    // The synopsis counts as expandable only when the text needs more than one extra line beyond
    // its frame. For example, with a 60-point frame and 17-point lines, 80 needed is true and 75
    // is false.
    return m_comicIntroTextView->frame().size.height +
               TextMeasurer::lineHeight(m_comicIntroTextView->font()) <
           needed;
}

void ComicDetail::hideArrowIfNeeded() {
    // The arrow is hidden when there is nothing more to show.
    if (m_arrow) m_arrow->setHidden(!comicIntroCanExpand());
}

void ComicDetail::exposeComicIntro() {
    if (!m_comicIntroTextView) return;
    const double needed = getTextViewContentSize4Ios7(*m_comicIntroTextView).height;
    const double diff = needed - m_comicIntroTextView->frame().size.height;
    // Text that already fits changes nothing and leaves the synopsis collapsed.
    if (diff <= 0) return;
    // The growth is stored, so collapseComicIntro can take off exactly the same amount later.
    m_changedHeaderHeight = diff;
    Rect header = m_comicInfoContentView->frame();
    header.size.height += diff;
    m_comicInfoContentView->setFrame(header);
    Rect text = m_comicIntroTextView->frame();
    text.size.height = needed;
    m_comicIntroTextView->setFrame(text);
    m_arrow->setFrame({text.maxX() - kArrowInset, text.maxY() - (isPad() ? 3 : 0), kArrowSize, kArrowSize});
    m_introTextExposed = true;
    // The layout's header size and the reload make the grid lay out the taller header, and
    // viewForSupplementaryElement moves the search bar down.
    if (m_collectionViewLayout) m_collectionViewLayout->headerReferenceSize = headerSize();
    reloadGrid();
    m_arrow->setImage(m_arrowUpImage);
}

void ComicDetail::collapseComicIntro() {
    // Collapses only after an expansion actually grew the header. Otherwise it returns at once, so
    // a stray tap leaves a collapsed synopsis as it is.
    if (!(m_changedHeaderHeight > 0 && m_introTextExposed)) return;
    Rect header = m_comicInfoContentView->frame();
    header.size.height -= m_changedHeaderHeight;
    m_comicInfoContentView->setFrame(header);
    Rect text = m_comicIntroTextView->frame();
    text.size.height -= m_changedHeaderHeight;
    m_comicIntroTextView->setFrame(text);
    // The arrow goes back under the shortened text, and the header and grid then shrink by the
    // stored amount.
    m_arrow->setFrame({text.maxX() - kArrowInset, text.maxY() - (isPad() ? 3 : 0), kArrowSize, kArrowSize});
    m_introTextExposed = false;
    if (m_collectionViewLayout) m_collectionViewLayout->headerReferenceSize = headerSize();
    reloadGrid();
    m_arrow->setImage(m_arrowDownImage);
}
