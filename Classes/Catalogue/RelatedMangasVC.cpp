/*
 * Builds and shows the comics related to one detail page, grouped into the sections "people also
 * read", "same title", "same author" and "similar". viewDidLoad fills the people-read list from
 * the detail document first. It then runs the index queries on the calling thread and splits their
 * rows by title and author. Finally it assembles m_listArray from the non-empty lists in a fixed
 * order, and every table callback reads only that. On pads a tap gesture on the window dismisses
 * the list when the tap lands outside it; it is added in viewDidAppear and removed in
 * viewWillDisappear and in the destructor.
 */
#include "Classes/Catalogue/RelatedMangasVC.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/RelatedMangasDelgate.h"
#include "Classes/Catalogue/SearchQueries.h"
#include "Classes/Catalogue/SearchTableCell.h"
#include "Classes/Model/DetailJson.h"
#include "platform/foundation/CaseFold.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

constexpr const char* kPhoneStoryboard = "Main_iPhone";
// Indexed by the Section enum's value, so this order must match the enum's: Section::BySameAuthor
// is 2 and takes "bySameAuthor".
constexpr const char* kSectionKeys[] = {"peopleRead", "sameTitle", "bySameAuthor", "similar"};
// Used as the empty label's centre on pads instead of the view's centre; it is in the view's own
// coordinates.
const Point kPadEmptyLabelCentre{160, 200};

bool isPad() {
    return Device::current().isPad();
}
// Dark mode counts only from system 13 on; on older systems every colour below takes its light
// branch.
bool isDark() {
    return DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13;
}

// Compares case-folded code points, so "naruto" matches "NARUTO"; a missing value never matches,
// even against an empty wanted string.
bool sameIgnoringCase(std::optional<std::string_view> value, const std::string& wanted) {
    return value && platform::foldedCodePoints(*value) == platform::foldedCodePoints(wanted);
}

// A missing key or a non-string value gives nullopt: "name": 5 reads as no name rather than "5".
std::optional<std::string> stringValue(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Accepts booleans and numbers (1 and 0.5 read as true, 0 as false); strings, nulls and other
// kinds read as unknown.
std::optional<bool> boolValue(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return std::nullopt;
}

} // namespace

// The window holds the gesture, so it is taken off here too when the list goes without a
// viewWillDisappear; the gesture's callback holds only a weak pointer to this list.
RelatedMangasVC::~RelatedMangasVC() {
    if (auto window = m_tapBehindWindow.lock()) window->removeGestureRecognizer(m_tapBehindGesture.get());
}

Color RelatedMangasVC::tableBackground() const {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                   : Color::rgb255(255, 248, 250);
}

// The table is the root view, so view() and m_table are one object; it starts at the portrait
// screen size and is resized by its container.
void RelatedMangasVC::loadView() {
    m_table = std::make_shared<TableView>(Rect{{0, 0}, Device::current().portraitScreenSize()});
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    m_table->setAccessibilityIdentifier("relatedList");
    setView(m_table);
}

// Phones get a close button and pads do not, because pads dismiss on a tap outside. The
// people-read list must be built before the search, since doSearchAsync copies it into the first
// section.
void RelatedMangasVC::viewDidLoad() {
    std::weak_ptr<RelatedMangasVC> weak = sharedAs<RelatedMangasVC>();
    if (!isPad()) {
        m_closeBtn = BarButtonItem::withTitle(platform::localizedString(kCloseKey), BarButtonStyle::Plain,
                                              "closeClicked:", [weak](BarButtonItem&) {
                                                  if (auto self = weak.lock()) self->closeClicked();
                                              });
        navigationItem().setRightBarButtonItem(m_closeBtn);
    }
    m_table->setBackgroundColor(tableBackground());
    setTitle(platform::localizedString(kTitleKey));
    initPeopleReadArray();
    doSearchAsync(m_name, m_author);
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weak](GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handleSwipeFrom(g);
        }));
}

void RelatedMangasVC::initPeopleReadArray() {
    auto detail = m_detailJson.lock(); // weak: the detail page may be gone
    // With no detail document, or a count of zero or less, m_peopleRead stays unset and no
    // people-read section appears.
    if (!detail || detail->peopleReadCount() <= 0) return;
    const auto* list = detail->peopleReadList();
    if (!list) return;
    std::vector<SearchItem> items;
    // Non-object entries are skipped. Every item takes this page's website, not one named in the
    // entry, so a tap opens it on the page's site.
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        SearchItem item;
        item.setName(stringValue(entry, "name"));
        item.setAuthor(stringValue(entry, "author"));
        item.setCover(stringValue(entry, "cover"));
        item.setLatest(stringValue(entry, "latest"));
        item.setMJLink(stringValue(entry, "mJLink"));
        item.setIsOn(boolValue(entry, "isOn"));
        item.setSite(m_website);
        items.push_back(std::move(item));
    }
    // Stored even when empty; doSearchAsync only makes a section from a non-empty list.
    m_peopleRead = std::move(items);
}

void RelatedMangasVC::doSearchAsync(const std::string& name, const std::optional<std::string>& author) {
    // An empty name searches nothing and leaves the table and empty label as they were.
    if (name.empty()) return;
    // Runs the queries on this thread before returning; the lists below are read right after it.
    doSearchByIndexStore(name, author);
    // Rebuilt from scratch in fixed order, with empty lists left out. A table section's index is
    // therefore not the enum value: with no people-read list, section 0 holds SameTitle. Each pair
    // holds a copy of its list.
    m_listArray.clear();
    if (m_peopleRead && !m_peopleRead->empty()) m_listArray.emplace_back(Section::PeopleRead, *m_peopleRead);
    if (!m_sameTitle.empty()) m_listArray.emplace_back(Section::SameTitle, m_sameTitle);
    if (!m_bySameAuthor.empty()) m_listArray.emplace_back(Section::BySameAuthor, m_bySameAuthor);
    if (!m_similar.empty()) m_listArray.emplace_back(Section::Similar, m_similar);
    updateUiAfterSearch();
}

void RelatedMangasVC::doSearchByIndexStore(const std::string& name,
                                           const std::optional<std::string>& author) {
    // Uses the language of the page's own website from the configuration, falling back to the
    // app's language when there is no configuration or the website has none.
    auto configuration = AppDelegate::sharedAppEntranceJson();
    std::optional<std::string> language =
        configuration ? configuration->languageByWebsite(m_website) : std::nullopt;
    if (!language) language = StaticParameters::mangaLanguase();
    std::vector<SearchItem> sameTitle, sameAuthor, similar;
    // Each row goes to the first group it fits. With name "X" and author "Y", the row ("x", "Z")
    // is a same-title match, ("X2", "y") is a same-author match, and ("X2", "Z") is similar;
    // without an author, no row is same-author.
    for (const auto& site : SearchQueries::searchWebsites(configuration.get(), language)) {
        std::vector<SearchItem> others;
        for (auto& row : SearchQueries::relatedRows(site, name, author)) {
            if (sameIgnoringCase(row.name(), name))
                sameTitle.push_back(std::move(row));
            else if (author && sameIgnoringCase(row.author(), *author))
                sameAuthor.push_back(std::move(row));
            else
                others.push_back(std::move(row));
        }
        // Rows that matched neither are appended site by site, so similar keeps the sites' order.
        similar.insert(similar.end(), std::make_move_iterator(others.begin()),
                       std::make_move_iterator(others.end()));
    }
    // Only the same-title list can hold the comic itself, because that needs its exact name.
    removeCureentManga(sameTitle);
    // Keeps the first 40 in site order: 55 similar rows become 40, and 12 stay 12.
    if (similar.size() > kSimilarLimit) similar.resize(kSimilarLimit);
    m_similar = std::move(similar);
    m_bySameAuthor = std::move(sameAuthor);
    m_sameTitle = std::move(sameTitle);
}

void RelatedMangasVC::removeCureentManga(std::vector<SearchItem>& list) const {
    // Matches exact (case-sensitive) name and the same website. Only the first match goes; a
    // duplicate row stays.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->name() == m_name && it->site() == m_website) {
            list.erase(it);
            return;
        }
}

void RelatedMangasVC::updateUiAfterSearch() {
    // Shown only when all three index lists are empty, even if the people-read section has rows.
    // The label is made once and reused.
    if (m_sameTitle.empty() && m_bySameAuthor.empty() && m_similar.empty()) {
        if (!m_emptyLabel) {
            m_emptyLabel = std::make_shared<Label>();
            m_emptyLabel->setTextColor(Color::gray());
            m_emptyLabel->setAccessibilityIdentifier("relatedEmpty");
            view()->addSubview(m_emptyLabel);
        }
        m_emptyLabel->setText(platform::localizedString(kEmptyKey));
        placeEmptyLabel();
    }
    // Reloads before raising the label, so the label is drawn in front of the rows.
    m_table->reloadData();
    if (m_emptyLabel) view()->bringSubviewToFront(m_emptyLabel.get());
}

// Sized to fit inside the list's width, on more lines where one is too wide for the screen, and drawn in
// front of the rows it may lie over (the people-also-read section).
void RelatedMangasVC::placeEmptyLabel() {
    // The width left after both margins, never negative: a 320-point view leaves 288 points.
    const double room = std::max(0.0, view()->bounds().width() - 2 * kEmptyLabelMargin);
    m_emptyLabel->setNumberOfLines(0);
    m_emptyLabel->setTextAlignment(TextAlignment::Center);
    m_emptyLabel->setBackgroundColor(tableBackground());
    // A height of 0 leaves the height unbounded, so long text wraps onto more lines; the width is
    // then capped at room.
    const Size fits = m_emptyLabel->sizeThatFits({room, 0});
    m_emptyLabel->setFrame({0, 0, std::min(fits.width, room), fits.height});
    // Pads use the fixed centre point, and phones use the view's centre.
    m_emptyLabel->setCenter(isPad() ? kPadEmptyLabelCentre : view()->bounds().center());
}

// Re-placed on every layout, so a size or rotation change re-centres and re-wraps the label.
void RelatedMangasVC::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (!m_emptyLabel) return;
    placeEmptyLabel();
    view()->bringSubviewToFront(m_emptyLabel.get());
}

std::optional<std::string> RelatedMangasVC::headerTitleBySection(int section) const {
    // An out-of-range section gives no title. Otherwise the localized string for the section's
    // kind is returned, whatever index it has in the table.
    if (section < 0 || static_cast<size_t>(section) >= m_listArray.size()) return std::nullopt;
    return platform::localizedString(
        kSectionKeys[static_cast<int>(m_listArray[static_cast<size_t>(section)].first)]);
}

std::string RelatedMangasVC::isOn(const std::optional<bool>& value) {
    // Only a known true gives "isOn"; false or unknown both give "isEnd".
    return platform::localizedString(value && *value ? "isOn" : "isEnd");
}

int RelatedMangasVC::numberOfRows(TableView&, int section) {
    if (section < 0 || static_cast<size_t>(section) >= m_listArray.size()) return 0;
    return static_cast<int>(m_listArray[static_cast<size_t>(section)].second.size());
}

// A zero height for a section without a title removes its header entirely.
double RelatedMangasVC::heightForHeader(TableView&, int section) {
    auto title = headerTitleBySection(section);
    return title && !title->empty() ? kHeaderHeight : 0;
}

std::shared_ptr<View> RelatedMangasVC::viewForHeader(TableView& table, int section) {
    auto title = headerTitleBySection(section);
    if (!title || title->empty()) return nullptr;
    // As wide as the table at the time of the call, with the label at (10, 6) sized to its text.
    auto header = std::make_shared<View>(Rect{0, 0, table.bounds().size.width, kHeaderHeight});
    header->setBackgroundColor(isDark() ? Color::system(SystemColor::SecondarySystemBackground)
                                        : Color::lightGray());
    auto label = std::make_shared<Label>(Rect{10, 6, 0, 0});
    label->setText(*title);
    label->setFont(Font::system(15));
    label->setTextColor(Color::system(SystemColor::White));
    label->setBackgroundColor(Color::clear());
    label->sizeToFit();
    header->addSubview(label);
    return header;
}

// Bounds-checks the section and the row and returns nullptr when either is out of range. The
// pointer points into m_listArray and holds only until that is rebuilt.
const SearchItem* RelatedMangasVC::itemAt(IndexPath ip) const {
    if (ip.section < 0 || static_cast<size_t>(ip.section) >= m_listArray.size()) return nullptr;
    const auto& list = m_listArray[static_cast<size_t>(ip.section)].second;
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(ip.row)];
}

// Reuses a cell or makes one from the phone nib, on pads as well; if neither works, a plain empty
// cell is returned.
std::shared_ptr<TableViewCell> RelatedMangasVC::cellForRow(TableView& table, IndexPath ip) {
    auto cell =
        std::dynamic_pointer_cast<SearchTableCell>(table.dequeueReusableCell(SearchTableCell::kIdentifier));
    if (!cell)
        cell = std::dynamic_pointer_cast<SearchTableCell>(Nib::instantiate(SearchTableCell::kPhoneNib));
    if (!cell) return std::make_shared<TableViewCell>();
    // One result a row, on every device.
    cell->rightHalfCell()->setHidden(true);
    // Taps fall through to the row itself, so didSelectRow handles them.
    cell->leftHalfCell()->setUserInteractionEnabled(false);
    const SearchItem* item = itemAt(ip);
    if (!item) return cell;
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // Set before the load starts, so this cover goes out with its own website's Referer. Without a
    // configuration or a site, no Referer header is set.
    AppDelegate::setImageLoaderHeader(configuration && item->site()
                                          ? configuration->coverRefByWebsite(std::string(*item->site()))
                                          : std::nullopt);
    // Cleared first so a reused cell does not keep the previous comic's cover; a row without a
    // cover stays blank.
    cell->imageViewLeft()->setImage(std::nullopt);
    if (item->cover() && !item->cover()->empty())
        ImageLoader::shared().load(*cell->imageViewLeft(), std::string(*item->cover()), std::nullopt,
                                   ImageLoadOptions{.retryFailed = true, .headers = {}});
    cell->nameLeft().setText(std::string(item->name().value_or("")));
    cell->authorLeft().setText(std::string(item->author().value_or("")));
    cell->leftLatestVolume().setText(std::string(item->latest().value_or("")));
    cell->leftWebsite().setText(std::string(item->site().value_or("")));
    cell->isOnLeft().setText(isOn(item->isOn()));
    // Every colour either look sets, in both: a row drawn in one appearance comes back for the other after
    // a switch.
    const Color secondary = Color::system(isDark() ? SystemColor::SecondaryLabel : SystemColor::Label);
    // The background colours differ by look, but text colours are set in both branches below.
    if (isDark()) {
        cell->setBackgroundColor(Color::system(SystemColor::SystemGroupedBackground));
        cell->leftHalfCell()->setBackgroundColor(std::nullopt);
        cell->imageViewLeft()->setBackgroundColor(Color::system(SystemColor::SecondarySystemBackground));
    } else {
        cell->setBackgroundColor(Color::rgb255(255, 248, 250));
        cell->leftHalfCell()->setBackgroundColor(Color::rgb255(255, 248, 250));
        cell->imageViewLeft()->setBackgroundColor(Color::rgb255(255, 248, 250));
    }
    cell->nameLeft().setTextColor(Color::system(SystemColor::Label));
    for (Label* label : {&cell->authorLeft(), &cell->leftLatestVolume(), &cell->leftWebsite()})
        label->setTextColor(secondary);
    return cell;
}

// Pads hand the item to the delegate, if it still exists. Phones build a detail page and push it;
// only the fields the item has are passed on.
void RelatedMangasVC::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    const SearchItem* item = itemAt(ip);
    if (!item) return;
    if (isPad()) {
        if (auto d = m_delegate.lock()) d->goToMangaDetail(*item);
        return;
    }
    auto storyboard = Storyboard::named(kPhoneStoryboard);
    auto detail =
        storyboard ? storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier) : nullptr;
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    if (item->cover()) opening->setComicCoverUrl(std::string(*item->cover()));
    if (item->name()) opening->setComicName(std::string(*item->name()));
    if (item->mJLink()) opening->setComicDetailUrl(std::string(*item->mJLink()));
    if (item->latest()) opening->setLatestUpdateVolumeName(std::string(*item->latest()));
    if (item->site()) opening->setComicWebsite(std::string(*item->site()));
    // The title view is cleared before the push.
    navigationItem().setTitleView(nullptr);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

// Dismisses what the navigation controller presents; with no navigation controller nothing
// happens.
void RelatedMangasVC::closeClicked() {
    if (auto* navigation = navigationController()) navigation->dismissViewController(true);
}

void RelatedMangasVC::handleSwipeFrom(GestureRecognizer&) {
    closeClicked();
}

// Pads only. The gesture is made once and does not cancel touches, so the rows still get their
// taps.
void RelatedMangasVC::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!isPad()) return;
    if (!m_tapBehindGesture) {
        std::weak_ptr<RelatedMangasVC> weak = sharedAs<RelatedMangasVC>();
        m_tapBehindGesture = GestureRecognizer::tap("tapBehindDetected:", [weak](GestureRecognizer& g) {
            if (auto self = weak.lock()) self->tapBehindDetected(g);
        });
        m_tapBehindGesture->setCancelsTouchesInView(false);
        m_tapBehindGesture->shouldBegin = [](GestureRecognizer&) { return true; };
        m_tapBehindGesture->shouldReceiveTouch = [](GestureRecognizer&, View&) { return true; };
    }
    Window* window = view()->window();
    // With no window yet nothing is added and the next appearance tries again. When the gesture is
    // already attached, it is not added a second time.
    if (!window || m_tapBehindWindow.lock()) return;
    window->addGestureRecognizer(m_tapBehindGesture);
    m_tapBehindWindow = window->weak_from_this();
}

// Detached on every disappearance and the window forgotten, so the next viewDidAppear attaches it
// anew.
void RelatedMangasVC::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto window = m_tapBehindWindow.lock()) window->removeGestureRecognizer(m_tapBehindGesture.get());
    m_tapBehindWindow.reset();
}

void RelatedMangasVC::tapBehindDetected(GestureRecognizer& sender) {
    // Only finished taps count; other gesture states are ignored.
    if (sender.state() != GestureState::Ended) return;
    // Window points already follow the interface orientation: no landscape exchange of x and y.
    const Point inWindow = sender.locationInView(nullptr);
    // A point outside the list's own bounds, as converted from the window, dismisses it; taps
    // inside are left to the table.
    auto root = view();
    if (!root->pointInside(root->convertPointFrom(inWindow, nullptr))) dismissViewController(true);
}

bool RelatedMangasVC::shouldAutorotate() const {
    // Phones allow a turn only while not upright, which lets them return to portrait, their only
    // supported orientation.
    if (isPad()) return true;
    return !isPortrait(Application::shared().statusBarOrientation());
}

unsigned RelatedMangasVC::supportedInterfaceOrientations() const {
    return isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

// Systems before 13 have no appearance switch. After one, the table and label are recoloured and
// the rows reloaded, since cells take their colours in cellForRow.
void RelatedMangasVC::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (!isViewLoaded() || Device::current().systemMajorVersion() < 13) return;
    m_table->setBackgroundColor(tableBackground());
    if (m_emptyLabel) m_emptyLabel->setBackgroundColor(tableBackground());
    m_table->reloadData();
}
