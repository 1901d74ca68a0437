#include "Classes/Catalogue/RecommendCatsVC.h"

#include <algorithm>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/RecommendCatJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;
using nlohmann::json;

namespace {
constexpr double kBarGlyphSide = 22;
constexpr double kCatTitleSize = 17;
constexpr double kCatDotRoom = 20;
const Color kGreen = Color::rgb255(83, 215, 106);
const Color kTextGrey = Color::rgb255(100, 100, 100);

// An icon-font glyph inside attributed text: its code point as UTF-8, in the glyph's font.
TextRun glyphRun(const std::string& name, double size, const Color& colour) {
    TextRun run;
    run.glyph = name;
    if (auto cp = IconFont::codepoint(name)) {
        const char32_t c = *cp;
        if (c < 0x800) {
            run.text = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            run.text = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        }
    }
    run.font = Font::named(std::string(IconFont::fontName(name)), size);
    run.color = colour;
    return run;
}

// The parts of a topic header, built once per reusable header.
struct HeaderParts {
    View* container = nullptr;
    Label* label = nullptr;
    Button* button = nullptr;
};
HeaderParts partsOf(View& reusable) {
    HeaderParts parts;
    if (reusable.subviews().empty()) return parts;
    parts.container = reusable.subviews().front().get();
    for (const auto& v : parts.container->subviews()) {
        if (auto* b = dynamic_cast<Button*>(v.get()))
            parts.button = b;
        else if (auto* l = dynamic_cast<Label*>(v.get()))
            parts.label = l;
    }
    return parts;
}
} // namespace

void RecommendCatsVC::registerScenes() {
    for (const char* board : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(board, kSceneIdentifier,
                                  [] { return std::make_shared<RecommendCatsVC>(); });
}

std::optional<std::string> RecommendCatsVC::coverReferer(const std::optional<std::string>& website) {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    if (!configuration) return std::nullopt;
    auto site = website && !website->empty() ? website : StaticParameters::websiteInUse();
    return site ? configuration->coverRefByWebsite(*site) : std::nullopt;
}

const RecommendCatJson& RecommendCatsVC::reader() {
    static const RecommendCatJson empty("[]");
    return m_catJson ? *m_catJson : empty;
}

void RecommendCatsVC::viewDidLoad() {
    setTitle(std::string(kTitle));
    auto configuration = AppDelegate::sharedAppEntranceJson();
    auto website = StaticParameters::websiteInUse();
    m_recommendCatJsonUrl =
        configuration && website ? configuration->catRecommendUrlByWebsite(*website) : std::nullopt;
    ComicCollectionViewController::viewDidLoad();

    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    auto glyph =
        IconFont::image("ion-search", kBarGlyphSide, Color::white(1), {kBarGlyphSide, kBarGlyphSide});
    m_searchItem = BarButtonItem::withImage(
        glyph.value_or(Image::named("search")), BarButtonStyle::Plain,
        "searchClicked:", [weakSelf](BarButtonItem&) {
            if (auto self = std::static_pointer_cast<RecommendCatsVC>(weakSelf.lock())) self->searchClicked();
        });
    NavigationItem::Items items;
    if (auto existing = navigationItem().rightBarButtonItem()) items.push_back(existing);
    items.push_back(m_searchItem);
    navigationItem().setRightBarButtonItems(items);
}

bool RecommendCatsVC::shouldAutorotate() const {
    return Device::current().isPad() || isLandscape(Screen::main().interfaceOrientation());
}

void RecommendCatsVC::viewWillTransitionToSize(Size size) {
    ComicCollectionViewController::viewWillTransitionToSize(size);
    // The row length follows the status bar, which turns after this call.
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    platform::dispatchMain([weakSelf] {
        if (auto self = std::static_pointer_cast<RecommendCatsVC>(weakSelf.lock())) self->refreshGridView();
    });
}

void RecommendCatsVC::loadDataFromCache() {
    if (auto data = ComicFileManager::getDataByJsonUrl(m_recommendCatJsonUrl)) {
        m_catJson = std::make_shared<RecommendCatJson>(*data);
        refreshGridView();
    }
}

void RecommendCatsVC::loadDataFromInternet() {
    if (!m_recommendCatJsonUrl) return;
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    if (!m_catJson || m_catJson->countOfCats() == 0) {
        platform::dispatchMain([weakSelf] {
            auto self = std::static_pointer_cast<RecommendCatsVC>(weakSelf.lock());
            if (!self) return;
            if (!self->m_spinner)
                self->m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
            auto root = self->view();
            root->addSubview(self->m_spinner);
            self->m_spinner->setSize({37, 37});
            self->m_spinner->setCenter(root->bounds().center());
            self->m_spinner->startAnimating();
        });
    }
    platform::dispatchGlobal(platform::QueuePriority::Default, [weakSelf, link = *m_recommendCatJsonUrl] {
        std::shared_ptr<RecommendCatJson> topics;
        if (auto bytes = Common::urlCollectionSynchronousWithRefer(StaticParameters::getMangaRefer(), link)) {
            if (auto inflated = platform::inflate(*bytes)) {
                auto parsed = std::make_shared<RecommendCatJson>(*inflated);
                if (parsed->countOfCats() >= 1) {
                    if (auto path = ComicFileManager::getjsonSavedPath(link))
                        (void)platform::writeFileAtomically(*path, *bytes);
                    topics = std::move(parsed);
                }
            }
        }
        platform::dispatchMain([weakSelf, topics] {
            auto self = std::static_pointer_cast<RecommendCatsVC>(weakSelf.lock());
            if (!self) return;
            if (topics) self->m_catJson = topics;
            if (self->m_spinner && self->m_spinner->isAnimating()) {
                self->m_spinner->stopAnimating();
                self->m_spinner->removeFromSuperview();
            }
            self->refreshGridView();
        });
    });
}

Size RecommendCatsVC::headerSize() {
    return {view()->bounds().width(), kHeaderHeight};
}

std::optional<Size> RecommendCatsVC::referenceSizeForHeader(CollectionView& collection, int) {
    return Size{collection.bounds().width(), kHeaderHeight};
}

int RecommendCatsVC::numberOfSections(CollectionView&) {
    return m_catJson ? m_catJson->countOfCats() : 0;
}

int RecommendCatsVC::numberOfItems(CollectionView&, int) {
    if (!Device::current().isPad()) return 3;
    return isLandscape(Screen::main().interfaceOrientation()) ? 5 : 4;
}

std::shared_ptr<CollectionViewCell> RecommendCatsVC::cellForItem(CollectionView& collection, IndexPath ip) {
    return customCell(collection, reader().coverDic(ip), ip);
}

std::shared_ptr<CollectionViewCell> RecommendCatsVC::customCell(CollectionView& collection, const json* comic,
                                                                IndexPath ip) {
    auto cell = collection.dequeueReusableCell(m_cellIdentifier, ip);
    const auto& topics = reader();
    const auto cover = comic ? topics.coverUrl(*comic) : std::nullopt;
    const auto name = comic ? topics.mangaName(*comic) : std::nullopt;
    const auto latest = comic ? topics.latestCh(*comic) : std::nullopt;
    auto tile = tileOfCell(*cell, cover, name, latest);
    // A topic shorter than its row leaves blank cells behind: nothing shows and a tap does nothing.
    tile->setHidden(comic == nullptr);
    if (comic && cover) AppDelegate::setImageLoaderHeader(coverReferer(topics.website(*comic)));
    tile->loadCover(cover);
    tile->comicNameLabel()->setText(name.value_or(""));
    tile->latestVolLabel()->setText(latest.value_or(""));
    auto& latestLabel = *tile->latestVolLabel();
    if (!comic || topics.isOn(*comic)) {
        latestLabel.setTextColor(kTextGrey);
        latestLabel.setBackgroundColor(Color::clear());
    } else {
        latestLabel.setTextColor(Color::white(1));
        latestLabel.setBackgroundColor(Color::white(0.5));
    }
    cell->setBackgroundColor(Color::clear());
    return cell;
}

void RecommendCatsVC::didSelectItem(CollectionView&, IndexPath ip) {
    if (const auto* comic = reader().coverDic(ip)) gotoDetailVC(*comic);
}

void RecommendCatsVC::gotoDetailVC(const json& comic) {
    auto storyboard = applicationStoryboard();
    if (!storyboard) return;
    auto detail = storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier);
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    const auto& topics = reader();
    opening->setComicCoverUrl(topics.coverUrl(comic).value_or(""));
    opening->setComicName(topics.mangaName(comic).value_or(""));
    opening->setComicDetailUrl(topics.JLink(comic).value_or(""));
    opening->setLatestUpdateVolumeName(topics.latestCh(comic).value_or(""));
    if (auto site = topics.website(comic)) opening->setComicWebsite(*site);
    // Unlike the other openers, Topics keeps its tab bar under the detail page.
    detail->setHidesBottomBarWhenPushed(false);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

Color RecommendCatsVC::sectionColour(int section) {
    return section % 2 == 1 ? kGreen : Color::system(SystemColor::SystemRed);
}

void RecommendCatsVC::setCatLabel(Label& label, const std::string& title, const Color& colour) {
    AttributedText runs;
    runs.push_back(glyphRun("fa-circle", 15, colour));
    TextRun text;
    text.text = " " + title;
    text.color = Color::white(0.5);
    runs.push_back(text);
    label.setFont(Font::system(kCatTitleSize));
    label.setAttributedText(runs);
    label.sizeToFit();
    // The glyph's private code point measures as nothing: make room for the dot drawn in its place.
    Rect frame = label.frame();
    frame.size.width = std::max(frame.width(), TextMeasurer::width(" " + title, label.font()) + kCatDotRoom);
    label.setFrame(frame);
}

void RecommendCatsVC::attribution(Button& button) {
    auto make = [](const Color& colour) {
        AttributedText runs;
        TextRun more;
        more.text = kMoreText;
        more.color = colour;
        runs.push_back(more);
        runs.push_back(glyphRun("fa-angle-double-right", 20, colour));
        return runs;
    };
    button.setAttributedTitle(make(Color::white(0.75)), ControlState::Normal);
    button.setAttributedTitle(make(kGreen), ControlState::Highlighted);
}

std::shared_ptr<View> RecommendCatsVC::headerView() {
    const double width = (m_gridView ? m_gridView->bounds().width() : view()->bounds().width()) - 20;
    auto header = std::make_shared<View>(Rect{10, 0, width, kHeaderHeight});
    header->setBackgroundColor(Color::clear());
    auto label = std::make_shared<Label>(Rect{0, 0, 80, kHeaderHeight});
    header->addSubview(label);
    auto button = std::make_shared<Button>(Rect{width - 60, 0, 60, kHeaderHeight});
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    button->addAction(ControlEvent::TouchUpInside, "moreCatClicked:", [weakSelf](Control& sender) {
        if (auto self = std::static_pointer_cast<RecommendCatsVC>(weakSelf.lock()))
            self->moreCatClicked(sender.tag());
    });
    header->addSubview(button);
    return header;
}

std::shared_ptr<CollectionReusableView>
RecommendCatsVC::viewForSupplementaryElement(CollectionView& collection, const std::string& kind,
                                             IndexPath ip) {
    if (kind != kCollectionElementKindSectionHeader) return nullptr;
    auto reusable = collection.dequeueReusableSupplementaryView(kind, m_headerIdentifier, ip);
    if (reusable->subviews().empty()) reusable->addSubview(headerView());
    reusable->setBackgroundColor(Color::clear());
    auto parts = partsOf(*reusable);
    const double centreY = kHeaderHeight / 2 + 8;
    if (parts.label) {
        setCatLabel(*parts.label, reader().catName(ip.section).value_or(""), sectionColour(ip.section));
        parts.label->setCenter({parts.label->frame().width() / 2, centreY});
    }
    if (parts.button) {
        attribution(*parts.button);
        parts.button->setTag(ip.section);
        parts.button->setCenter({parts.button->frame().midX(), centreY});
    }
    return reusable;
}

void RecommendCatsVC::moreCatClicked(int section) {
    const auto* comics = reader().coversArray(section);
    if (!comics || !comics->is_array() || comics->empty()) return;
    auto list = std::make_shared<CatDetailVC>();
    list->setCoverArray(*comics);
    list->setCatName(reader().catName(section));
    list->setCatJson(m_catJson);
    if (auto* navigation = navigationController()) navigation->pushViewController(list, true);
}

void RecommendCatsVC::searchClicked() {
    auto* tabs = tabBarController();
    if (!tabs) return;
    auto storyboard = tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(kSearchSceneIdentifier)) return;
    auto search = storyboard->instantiateViewController(kSearchSceneIdentifier);
    if (!search) return;
    tabs->presentViewController(std::make_shared<NavigationController>(search), false);
}

// ---- Topic list ------------------------------------------------------------------------------

void CatDetailVC::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(m_catName);
    initModel();
    createGridView();
    setAutomaticallyAdjustsScrollViewInsets(true);
    view()->setBackgroundColor(Color::rgb255(255, 248, 250));
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer&) {
            auto self = weakSelf.lock();
            if (self && self->navigationController()) self->navigationController()->popViewController(true);
        }));
}

int CatDetailVC::numberOfItems(CollectionView&, int) {
    return m_coverArray.is_array() ? static_cast<int>(m_coverArray.size()) : 0;
}

std::shared_ptr<CollectionViewCell> CatDetailVC::cellForItem(CollectionView& collection, IndexPath ip) {
    const json* comic =
        ip.row >= 0 && size_t(ip.row) < m_coverArray.size() ? &m_coverArray[size_t(ip.row)] : nullptr;
    return customCell(collection, comic, ip);
}

void CatDetailVC::didSelectItem(CollectionView&, IndexPath ip) {
    if (ip.row >= 0 && size_t(ip.row) < m_coverArray.size()) gotoDetailVC(m_coverArray[size_t(ip.row)]);
}
