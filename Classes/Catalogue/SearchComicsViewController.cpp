/*
 * Runs the comic search screen. With an empty field it shows a start view: history tags, a turning
 * sphere of keyword buttons and a label with the website in use and its comic count. Text from the
 * bar, a tag or a keyword is searched in the index databases of the app language's websites, and
 * the ranked results fill a table: one per row on phones, two per row on pads, where each half
 * reports its taps through SearchCellDelegate. Autocomplete strings are read on a background
 * thread, in-use website first, and posted to the main thread; website-switch and index-built
 * notifications read them again. The history is loaded from preferences in viewDidLoad and written
 * back in viewDidDisappear.
 */
#include "Classes/Catalogue/SearchComicsViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/IndexNotifications.h"
#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/SourceListOpening.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/AdvanceSearchViewController.h"
#include "Classes/Catalogue/AgeGate.h"
#include "Classes/Catalogue/AutoCompleteSearchBar.h"
#include "Classes/Catalogue/SearchQueries.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "Classes/Catalogue/SearchTableCell.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/KeyWordsJson.h"
#include "platform/foundation/CaseFold.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plural.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeywordSphereView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TagView.h"

using namespace platform::ui;

namespace {

constexpr const char* kPhoneStoryboard = "Main_iPhone";
constexpr const char* kPadStoryboard = "Main_iPad";
// The website list scene has a separate identifier for each storyboard.
constexpr const char* kPhoneSourceScene = "sourceVC";
constexpr const char* kPadSourceScene = "sourceVC2";
constexpr const char* kSearchPlaceHolderKey = "searchPlaceHolder";
constexpr const char* kHotSearchListKey = "hotSearchList";
constexpr const char* kSearchHisKey = "searchHis";
constexpr const char* kClearKey = "clear";
constexpr const char* kSearchResultKey = "searchResult";
constexpr const char* kComicSearchKey = "comicSearch";
constexpr const char* kIsOnKey = "isOn";
constexpr const char* kIsEndKey = "isEnd";
// Icon-font glyph names for the bar buttons, drawn white at kBarIconSize.
constexpr const char* kGlobeGlyph = "ion-earth";
constexpr const char* kCloseGlyph = "ion-close-round";
constexpr const char* kFilterGlyph = "ion-funnel";
constexpr double kBarIconSize = 22;
constexpr double kPhoneRowHeight = 80;
// Pads show two results a row, in taller rows.
constexpr double kPadRowHeight = 114;
constexpr double kKeywordFontSize = 24;
constexpr double kTitleFontSize = 14;
constexpr double kTitleWidth = 160;
// History area height on pads, with room for two tag rows; phones use the tag view's own tag
// height.
constexpr double kTagAreaHeight = 64;

bool isPad() {
    return Device::current().isPad();
}
bool isSystem13() {
    return Device::current().systemMajorVersion() >= 13;
}
// Dark mode only counts from system 13 on.
bool isDark() {
    return DarkModel::isDarkMode() && isSystem13();
}

// Names, then authors, each string once in the order first met.
class OrderedStrings {
public:
    // Each string is kept once, at its first position: add({"A","B"}) then add({"B","C"}) gives A,
    // B, C.
    void add(const std::vector<std::string>& strings) {
        for (const auto& s : strings)
            if (m_seen.insert(s).second) m_list.push_back(s);
    }
    const std::vector<std::string>& list() const { return m_list; }

private:
    std::vector<std::string> m_list;
    std::unordered_set<std::string> m_seen;
};

// Names come first, then authors. The two sets are separate, so a string that is both a name and
// an author appears twice.
std::vector<std::string> joined(const OrderedStrings& names, const OrderedStrings& authors) {
    std::vector<std::string> strings = names.list();
    strings.insert(strings.end(), authors.list().begin(), authors.list().end());
    return strings;
}

// The reload of the suggestion strings a website switch asks for: on the main thread, waiting for it
// when posted from another thread.
void reloadSuggestionsFor(const std::weak_ptr<SearchComicsViewController>& weak) {
    // A destroyed screen makes this a no-op. The sync call blocks the posting thread only until
    // the background read is queued, not until it finishes.
    auto run = [weak] {
        if (auto self = weak.lock()) self->getSuggestionKeysIndexStore();
    };
    if (platform::isMainThread())
        run();
    else
        platform::DispatchQueue::main()->sync(run);
}

} // namespace

// Releases both observer handles first, before the other members go.
SearchComicsViewController::~SearchComicsViewController() {
    m_switchObserver.reset();
    m_indexBuiltObserver.reset();
}

// Both storyboards build the scene with the same factory. The search cell nibs that cellForRow
// instantiates are registered here too.
void SearchComicsViewController::registerScenes() {
    for (const char* storyboard : {kPhoneStoryboard, kPadStoryboard})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<SearchComicsViewController>(); });
    SearchTableCell::registerNibs();
}

// Light mode uses lightBackground(), and dark mode from system 13 uses the system background.
Color SearchComicsViewController::background() const {
    return isDark() ? Color::system(SystemColor::SystemBackground) : lightBackground();
}

// ---- Loading ----

void SearchComicsViewController::viewDidLoad() {
    // Order matters here. The history is read before the search bar and tag view get it, the
    // titles and sphere exist before layoutStartView measures them, and the observers are added
    // last.
    auto root = view();
    const Size size = root->bounds().size;
    std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();

    // 1. Results and the stored history.
    m_results.clear();
    // The history is rebuilt from preferences; entries that are not strings are skipped.
    m_history->clear();
    if (auto stored = platform::Preferences::standard().objectForKey(kSearchHisArrayKey);
        stored && stored->asArray())
        for (const auto& entry : *stored->asArray())
            if (const auto* text = entry.asString()) m_history->push_back(*text);

    // 2. The result table.
    // The view runs under the navigation bar here, and the table is inset by it: the whole height is the
    // table's (a table 64 points shorter would end above the screen's bottom).
    m_table = std::make_shared<TableView>(Rect{0, 0, size.width, size.height});
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    m_table->setBackgroundColor(background());
    m_table->setShowsSeparators(false);
    m_table->setAccessibilityIdentifier("searchResults");
    // Pads open comics through the half buttons, so row selection is off; didSelectRow acts on
    // phones only.
    if (isPad()) m_table->setAllowsSelection(false);
    root->addSubview(m_table);

    // 3.
    m_keyBoardForceShow = true;

    // 4. Bar buttons.
    m_sourceItem = BarButtonItem::withImage(earchIcon(), BarButtonStyle::Plain,
                                            "sourceClicked:", [weak](BarButtonItem&) {
                                                if (auto self = weak.lock()) self->sourceClicked();
                                            });
    // The left bar item opens the website list.
    navigationItem().setLeftBarButtonItem(m_sourceItem);
    const Color white = Color::system(SystemColor::White);
    m_closeItem = BarButtonItem::withImage(
        *IconFont::image(kCloseGlyph, kBarIconSize, white, {kBarIconSize, kBarIconSize}),
        BarButtonStyle::Plain, "closeClicked:", [weak](BarButtonItem&) {
            if (auto self = weak.lock()) self->closeClicked();
        });
    m_advanceSearchItem = BarButtonItem::withImage(
        *IconFont::image(kFilterGlyph, kBarIconSize, white, {kBarIconSize, kBarIconSize}),
        BarButtonStyle::Plain, "advanceSearchClicked:", [weak](BarButtonItem&) {
            if (auto self = weak.lock()) self->advanceSearchClicked();
        });
    // Close and filter share the right side; viewWillTransitionToSize sets them again on pads.
    navigationItem().setRightBarButtonItems({m_closeItem, m_advanceSearchItem});

    // 5. The search bar.
    m_searchBar = std::make_shared<AutoCompleteSearchBar>(Rect{0, 0, isPad() ? 300.0 : 200.0, 44});
    m_searchBar->setPlaceholder(platform::localizedString(kSearchPlaceHolderKey));
    m_searchBar->setAccessibilityIdentifier("searchBar");
    // Without a navigation controller yet, viewWillAppear sets the bar's parent view later.
    if (auto* navigation = navigationController()) m_searchBar->setInParentView(navigation->view());
    m_searchBar->setTintColor(white);
    // The field colours and the bar's history list are set here only from system 13;
    // getSuggestionKeysIndexStore hands the history to the bar later on every system.
    if (isSystem13()) setSearchFieldColors(false);
    if (isSystem13()) m_searchBar->setSearchHisArray(m_history);
    navigationItem().setTitleView(m_searchBar);
    m_searchBar->setAutoCompleteSearchBarDelegate(sharedAs<AutoCompleteSearchBarDelegate>());

    // 6.
    root->setBackgroundColor(background());

    // The start view's titles and clear button (laid out as the scene has them).
    m_hisTV = std::make_shared<Label>();
    // The two titles use the same bold 14-point font; their frames come from layoutStartView.
    m_hisTV->setFont(Font::boldSystem(kTitleFontSize));
    m_hotTV = std::make_shared<Label>();
    m_hotTV->setFont(Font::boldSystem(kTitleFontSize));
    m_clearHisButton = std::make_shared<Button>(ButtonType::System);
    m_clearHisButton->setAccessibilityIdentifier("clearHistory");
    m_clearHisButton->addAction(ControlEvent::TouchUpInside, "clearHis:", [weak](Control&) {
        if (auto self = weak.lock()) self->clearHis();
    });
    m_tagHisview = std::make_shared<TagView>();
    m_tagHisview->setAccessibilityIdentifier("historyTags");
    for (const auto& v : std::vector<std::shared_ptr<View>>{m_hisTV, m_hotTV, m_clearHisButton, m_tagHisview})
        root->addSubview(v);

    // 7. Keywords, suggestion strings (and the website label), sphere, history.
    if (m_labelARy.empty()) initkeysArray();
    // Also creates the website label once the in-use website's strings have been read, which
    // happens later on the main thread.
    getSuggestionKeysIndexStore();
    addSphereView();
    addHistags();

    // 8. Titles and the clear button in front.
    root->bringSubviewToFront(m_hotTV.get());
    // The titles and clear button go in front of the sphere and tag view added just before.
    root->bringSubviewToFront(m_hisTV.get());
    root->bringSubviewToFront(m_clearHisButton.get());
    m_hotTV->setText(platform::localizedString(kHotSearchListKey));
    m_hisTV->setText(platform::localizedString(kSearchHisKey));
    m_clearHisButton->setTitle(platform::localizedString(kClearKey));
    m_clearHisButton->setTitleColor(linkColor());
    m_clearHisButton->setBackgroundColor(Color::clear());
    // Laid out with their texts: the keyword title is as wide as its text.
    layoutStartView();

    // 9.
    m_switchObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kSwitchWebsiteNotification, [weak](const platform::Notification&) { reloadSuggestionsFor(weak); });
    // A switch to a website whose index is still being built counts no comic at first: once the build has
    // ended, the count (and the suggestions, empty until then) are read again.
    m_indexBuiltObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kIndexStoreBuiltNotification, [weak](const platform::Notification& note) {
            // Reads the built website's name from the note's object; a note without a string
            // object is treated as having an empty name.
            const std::string* named = note.object ? note.object->asString() : nullptr;
            const std::string site = named ? *named : std::string();
            // The check and the reload run on the main thread, where m_mangasCount is written.
            platform::dispatchMain([weak, site] {
                auto self = weak.lock();
                // Reloads only while the count is still 0 and the built index is the website in
                // use; a count already read is left alone.
                if (self && self->m_mangasCount == 0 && StaticParameters::websiteInUse() == site)
                    self->getSuggestionKeysIndexStore();
            });
        });
}

Rect SearchComicsViewController::sphereFrame() const {
    // With a 375-point-wide view and a 667-point long side, the phone frame is 240 points square
    // at (67.5, 130); long sides under 568 start at 108.
    const double width = viewIfLoaded() ? viewIfLoaded()->bounds().size.width : 0;
    const double longSide = Device::current().longSide();
    double side = 240, top = longSide < 568 ? 108 : 130;
    if (isPad()) {
        side = 600;
        // Pads use a 600-point sphere. Long sides of exactly 1366 or 1194 start it at 200, and
        // every other pad starts it at 140.
        top = longSide == 1366 || longSide == 1194 ? 200 : 140;
    }
    return {width / 2 - side / 2, top, side, side};
}

void SearchComicsViewController::layoutStartView() {
    auto root = viewIfLoaded();
    // Does nothing before the view loads; it is called again once the view exists.
    if (!root) return;
    const Size size = root->bounds().size;
    const double side = isPad() ? 20 : 10;
    // Four points below where the bars end on this device (the status bar, taller beside a sensor housing,
    // and the navigation bar): 68 under the 64-point bars. Phones show this screen upright only.
    const double top = Application::shared().statusBarHeightShown() + NavigationBar::kHeight + 4;
    // Phones have room for one row of history; pads for two.
    const double tagHeight = isPad() ? kTagAreaHeight : m_tagHisview->tagHeight;
    // Places the history title at y, the 60-point clear button at the right margin 4 points
    // higher, and the tag area 24 points below the title.
    const auto placeHistory = [&](double y) {
        m_hisTV->setFrame({side, y, 160, 20});
        m_clearHisButton->setFrame({size.width - side - 60, y - 4, 60, 28});
        m_tagHisview->setFrame({side, y + 24, size.width - 2 * side, tagHeight});
    };
    placeHistory(top);
    const Rect sphere = sphereFrame();
    // The sphere turns about its upright axis, so each word keeps its row, and a long word reaches past
    // the sphere's sides to the screen's margins: what stands above the sphere stays above its words' rows.
    double wordsTop = sphere.maxY(), wordsBottom = sphere.y();
    // With no sphere or no words, wordsTop stays at the sphere's bottom edge, so the title moves
    // only if it reaches that far down.
    if (m_sphere)
        for (const auto& word : m_sphere->cloudTags()) {
            wordsTop = std::min(wordsTop, sphere.y() + word->frame().y());
            wordsBottom = std::max(wordsBottom, sphere.y() + word->frame().maxY());
        }
    // The keyword title, as wide as its text, below the history row and above the words. Where the words
    // begin too high for both (the 3.5-inch phone, and the phones whose status bar stands 44 points tall
    // beside the sensor housing), the keyword title stands directly above the words and the history,
    // with its title, below them: each title heads what it names, with a history and without.
    Rect title{side, top + 24 + tagHeight + 2, std::min(m_hotTV->sizeThatFits({}).width, kTitleWidth), 20};
    // With top 68 and a 64-point tag area, the title sits at 158 and ends at 178. If the words
    // begin at 150, the title moves up to max(68, 150 - 4 - 20) = 126, and the history moves 4
    // points below the lower of the sphere's bottom and the words' bottom.
    if (title.maxY() > wordsTop) {
        title.origin.y = std::max(top, std::floor(wordsTop) - 4 - title.height());
        placeHistory(std::max(sphere.maxY(), wordsBottom) + 4);
    }
    m_hotTV->setFrame(title);
    // Only the horizontal centre changes with the width; the vertical centre stays that of
    // sphereFrame.
    if (m_sphere) m_sphere->setCenter({size.width / 2, sphere.center().y});
    // Full width, 20 points tall, 100 points above the bottom on pads and 44 on phones.
    if (m_websiteLabel) m_websiteLabel->setFrame({0, size.height - (isPad() ? 100.0 : 44.0), size.width, 20});
}

void SearchComicsViewController::initkeysArray() {
    // Reads the keyword document from the configuration's link. Names in the app language come
    // first, then English when those are missing or empty. With no configuration or document the
    // list is empty and the sphere has no words.
    auto configuration = AppDelegate::sharedAppEntranceJson();
    std::shared_ptr<KeyWordsJson> keywords;
    if (configuration)
        keywords =
            KeyWordsJson::initWithData(ComicFileManager::getDataByJsonUrl(configuration->keywordsJsonLink()));
    std::vector<std::string> names;
    if (keywords) {
        if (auto lan = StaticParameters::mangaLanguase())
            if (auto found = keywords->mangaNamesByLan(*lan)) names = std::move(*found);
        if (names.empty())
            if (auto found = keywords->mangaNamesByLan(kEnglish)) names = std::move(*found);
    }
    // Shuffled so each screen shows the keywords in a new order.
    m_labelARy = randomArray(std::move(names));
}

std::vector<std::string> SearchComicsViewController::randomArray(std::vector<std::string> array) {
    const size_t n = array.size();
    for (size_t i = 0; i < n; ++i) {
        // Picks j from i to n - 1, so each position swaps with itself or a later one. For n = 3
        // and i = 1, j is 1 or 2. When n is 0 the loop never runs, so there is no modulo by zero.
        const size_t j = i + platform::Random::uniform32() % (n - i);
        std::swap(array[i], array[j]);
    }
    return array;
}

void SearchComicsViewController::addSphereView() {
    m_sphere = std::make_shared<KeywordSphereView>(sphereFrame());
    m_sphere->setAccessibilityIdentifier("keywordSphere");
    // Phones take at most kPhoneKeywordCount keywords, and pads take all of them.
    const size_t count = isPad() ? m_labelARy.size() : std::min(kPhoneKeywordCount, m_labelARy.size());
    // Colours cycle by index, so the sixth keyword (i = 5) takes the first colour again.
    static const Color kTitleColours[] = {Color::rgb255(89, 113, 173), Color::rgb255(153, 102, 51),
                                          Color::rgb255(83, 215, 106), Color::rgb255(190, 38, 37),
                                          Color::red()};
    std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();
    std::vector<std::shared_ptr<View>> buttons;
    for (size_t i = 0; i < count; ++i) {
        auto button = std::make_shared<Button>(Rect{0, 0, 60, 20}, ButtonType::System);
        button->setTitle(m_labelARy[i]);
        button->setTitleFont(Font::system(kKeywordFontSize));
        button->sizeToFit();
        // A title wider than the screen is drawn smaller, so it stays whole.
        const double room = view()->bounds().size.width - 40;
        // With a 335-point room and a 400-point title, the font becomes 24 × 335 / 400 ≈ 20.1
        // points and the button is sized again.
        if (button->frame().size.width > room && room > 0) {
            button->setTitleFont(Font::system(kKeywordFontSize * room / button->frame().size.width));
            button->sizeToFit();
        }
        // The highlight image is a grey fill the size of the final button, made after the
        // resizing.
        button->setBackgroundImage(Image::fromBitmap(std::make_shared<const platform::media::Image>(
                                       Common::imageWithColor(Color::white(0.75), button->bounds()))),
                                   ControlState::Highlighted);
        button->setTitleColor(kTitleColours[i % 5]);
        button->setAccessibilityIdentifier("keyword");
        button->addAction(ControlEvent::TouchUpInside, "buttonPressed:", [weak](Control& sender) {
            if (auto self = weak.lock()) self->buttonPressed(static_cast<Button&>(sender));
        });
        buttons.push_back(std::move(button));
    }
    m_sphere->setCloudTags(std::move(buttons));
    // Starting a drag on the sphere puts the keyboard away.
    m_sphere->onPanBegan = [weak] {
        if (auto self = weak.lock(); self && self->m_searchBar->isFirstResponder())
            self->m_searchBar->resignFirstResponder();
    };
    m_sphere->setBackgroundColor(background());
    view()->addSubview(m_sphere);
}

void SearchComicsViewController::buttonPressed(Button& button) {
    // A keyword without a title does nothing; otherwise it fills the bar and searches like typed
    // text.
    const std::string title = button.title().value_or("");
    if (title.empty()) return;
    m_searchBar->setText(title);
    doSearchAsync(title);
}

void SearchComicsViewController::addHistags() {
    std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();
    // The callbacks capture a weak pointer, so the tag view does not keep the screen alive.
    m_tagHisview->onTagTapped = [weak](const std::string& tag) {
        if (auto self = weak.lock()) self->tagTapped(tag);
    };
    m_tagHisview->onTagAdded = [weak](const std::string& tag) {
        if (auto self = weak.lock()) self->tagAdded(tag);
    };
    m_tagHisview->onTagRemoved = [weak](const std::string& tag) {
        if (auto self = weak.lock()) self->tagRemoved(tag);
    };
    m_tagHisview->setTags(*m_history);
    view()->bringSubviewToFront(m_tagHisview.get());
}

void SearchComicsViewController::tagTapped(const std::string& tag) {
    m_searchBar->setText(tag);
    doSearchAsync(tag);
}

void SearchComicsViewController::tagAdded(const std::string& tag) {
    // Appends only a tag not yet in the history, at its end; doSearchAsync puts a searched text at
    // the front instead.
    if (std::find(m_history->begin(), m_history->end(), tag) == m_history->end()) m_history->push_back(tag);
    platform::log(kAddedTagLog, tag.c_str());
}

void SearchComicsViewController::tagRemoved(const std::string& tag) {
    // The history keeps it: only the shown tag goes.
    platform::log(kRemovedTagLog, tag.c_str());
}

// Clears the history and the shown tags. The empty history reaches preferences in
// viewDidDisappear.
void SearchComicsViewController::clearHis() {
    m_history->clear();
    m_tagHisview->setTags(*m_history);
}

void SearchComicsViewController::showTagCloud() {
    // Before the view loads, nothing is shown.
    if (!isViewLoaded()) return;
    if (m_results.empty()) m_advancedResults = false; // the start view shows no search
    m_tagHisview->setHidden(false);
    m_sphere->setHidden(false);
    m_sphere->timerStart();
    m_hisTV->setHidden(false);
    m_hotTV->setHidden(false);
    if (m_websiteLabel) m_websiteLabel->setHidden(false);
    m_table->setShowsSeparators(false);
    // Reloads so the table drops its old rows and header.
    m_table->reloadData();
    if (m_websiteLabel) view()->bringSubviewToFront(m_websiteLabel.get());
    m_tagHisview->setTags(*m_history);
    view()->bringSubviewToFront(m_clearHisButton.get());
    m_clearHisButton->setHidden(false);
}

void SearchComicsViewController::hideTagCloud() {
    if (!isViewLoaded()) return;
    if (!m_tagHisview->isHidden()) m_tagHisview->setHidden(true);
    // The timer is stopped only while the sphere shows, so it is never stopped twice.
    if (!m_sphere->isHidden()) {
        m_sphere->timerStop();
        m_sphere->setHidden(true);
    }
    m_hisTV->setHidden(true);
    m_hotTV->setHidden(true);
    if (m_websiteLabel) m_websiteLabel->setHidden(true);
    m_clearHisButton->setHidden(true);
}

void SearchComicsViewController::addOrUpdateSiteLabel() {
    auto root = view();
    // Made once, on the first call; later calls only change its text.
    if (!m_websiteLabel) {
        m_websiteLabel = std::make_shared<Label>();
        m_websiteLabel->setFont(isPad() ? Font::boldSystem(17) : Font::boldSystem(15));
        m_websiteLabel->setTextColor(linkColor());
        m_websiteLabel->setBackgroundColor(Color::clear());
        m_websiteLabel->setTextAlignment(TextAlignment::Center);
        m_websiteLabel->setAccessibilityIdentifier("websiteLabel");
        // Hidden with the rest of the start view while results show.
        m_websiteLabel->setHidden(m_sphere && m_sphere->isHidden());
        root->addSubview(m_websiteLabel);
        layoutStartView();
    }
    // Shows the website in use (empty if none) and the count the last suggestion read reported for
    // it.
    m_websiteLabel->setText(platform::formatWithArguments(
        kSiteLabelFormat, {platform::FormatArgument(StaticParameters::websiteInUse().value_or("")),
                           platform::FormatArgument(m_mangasCount)}));
}

// ---- Appearance ----

void SearchComicsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto& application = Application::shared();
    // Phones show this screen upright only, so any other orientation is turned to portrait here.
    if (!isPad() && !isPortrait(application.statusBarOrientation())) {
        application.rotate(Orientation::Portrait);
        application.setStatusBarOrientation(Orientation::Portrait);
    }
    // Puts the search bar back in the title, because goToDetailViewControllerWithRowIndex clears
    // it before pushing.
    navigationItem().setTitleView(m_searchBar);
    if (auto* navigation = navigationController()) {
        if (!m_searchBar->inParentView()) m_searchBar->setInParentView(navigation->view());
        // The white bar icons need the application's bar colour, also in a plain container.
        if (!dynamic_cast<RotationNavigationController*>(navigation) &&
            !navigation->navigationBar().barTintColor())
            navigation->navigationBar().setBarTintColor(RotationNavigationController::brandBarTintColor());
    }
}

void SearchComicsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Raises the keyboard only until the first disappearance, which clears the flag.
    if (m_keyBoardForceShow) m_searchBar->becomeFirstResponder();
    // Returns to the start view when it is hidden but no results are shown.
    if (m_tagHisview->isHidden() && m_results.empty()) showTagCloud();
}

void SearchComicsViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    m_keyBoardForceShow = false;
    // Closes the suggestion list along with the screen.
    m_searchBar->dismissPopOver();
}

void SearchComicsViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Saves the history as an array of strings under the same key viewDidLoad reads.
    platform::Value::Array stored;
    for (const auto& text : *m_history)
        stored.emplace_back(text);
    platform::Preferences::standard().setObject(kSearchHisArrayKey, platform::Value(std::move(stored)));
}

void SearchComicsViewController::scrollViewDidScroll(ScrollView& scrollView) {
    // A person's scroll; the bars' inset adjustments also move the offset, and leave the keyboard.
    if (m_searchBar && scrollView.isDragging()) m_searchBar->resignFirstResponder();
}

bool SearchComicsViewController::shouldAutorotate() const {
    // Decided from the current status bar orientation.
    return shouldAutorotateToInterfaceOrientation(Application::shared().statusBarOrientation());
}

bool SearchComicsViewController::shouldAutorotateToInterfaceOrientation(Orientation) const {
    if (isPad()) return true;
    // Phones allow a turn only while not upright, so they can only go back to portrait.
    return !isPortrait(Application::shared().statusBarOrientation());
}

unsigned SearchComicsViewController::supportedInterfaceOrientations() const {
    return isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

void SearchComicsViewController::viewWillTransitionToSize(Size size) {
    ViewController::viewWillTransitionToSize(size);
    // A shown filter popover is closed without animation, since its anchor moves.
    if (auto pop = m_popView.lock()) pop->dismissViewController(false);
    m_popView.reset();
    if (!isViewLoaded()) return;
    // The table, view and start view follow the new size; the rows reload for the new width.
    m_table->setFrame({0, 0, size.width, size.height});
    m_table->reloadData();
    view()->setFrame({view()->frame().origin, size});
    layoutStartView();
    // Pads set the right items again after the size change.
    if (isPad()) navigationItem().setRightBarButtonItems({m_closeItem, m_advanceSearchItem});
}

void SearchComicsViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Systems before 13 have no appearance switch.
    if (!isViewLoaded() || !isSystem13()) return;
    // The view gets a light/dark pair, and the sphere and table take the colour for the current
    // look.
    view()->setBackgroundColor(
        DarkModel::adaptColor(Color::rgb255(255, 238, 240), Color::system(SystemColor::SystemBackground)));
    m_sphere->setBackgroundColor(background());
    m_table->setBackgroundColor(background());
    // Passes true, so light mode now gets black field text.
    setSearchFieldColors(true);
    m_table->reloadData();
}

void SearchComicsViewController::setSearchFieldColors(bool afterAppearanceChange) {
    // Does nothing before the search bar exists.
    if (!m_searchBar) return;
    const bool dark = DarkModel::isDarkMode();
    // Set up, the text is dark grey; after a change of appearance it is black, as text in search bars.
    const Color text = dark ? Color::white(0.9) : afterAppearanceChange ? Color::black() : Color::white(0.25);
    // Dark mode uses near-white text on a dark grey field; light mode uses a near-white field.
    m_searchBar->setSearchFieldColors(text, dark ? Color::white(0.25) : Color::white(0.9));
}

// ---- Queries ----

void SearchComicsViewController::getSuggestionKeysIndexStore() {
    // Collects autocomplete strings from the websites of the app language, in-use website first.
    auto configuration = AppDelegate::sharedAppEntranceJson();
    const auto lan = StaticParameters::mangaLanguase();
    const auto inUse = StaticParameters::websiteInUse();
    std::vector<std::string> sites;
    if (configuration && lan)
        if (auto names = configuration->websiteNamesByLan(*lan)) sites = std::move(*names);
    // Moves the in-use website to the front: sites [A, B, C] with B in use become [B, A, C], so
    // the first post holds only B's strings.
    if (inUse)
        if (auto it = std::find(sites.begin(), sites.end(), *inUse); it != sites.end()) {
            sites.erase(it);
            sites.insert(sites.begin(), *inUse);
        }
    const auto filtered = SearchQueries::filterSources();
    // Phones with a long side under 568 read a single website.
    const bool smallPhone = !isPad() && Device::current().longSide() < 568;
    std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();

    // The inputs are captured by value; the reads run on a global queue and every UI change is
    // posted back to the main queue.
    platform::dispatchGlobal([weak, sites, filtered, inUse, smallPhone] {
        OrderedStrings names, authors;
        bool stopped = false;
        for (const auto& site : sites) {
            // Websites in the filtered list are skipped. A filtered in-use website therefore never
            // posts a count.
            if (std::find(filtered.begin(), filtered.end(), site) != filtered.end()) continue;
            auto found = SearchQueries::namesAndAuthors(site);
            if (found) {
                names.add(found->names);
                authors.add(found->authors);
            }
            if (inUse && site == *inUse) {
                // The count is the number of names the in-use website returned, or 0 when it
                // returned nothing, which lets the index-built observer retry.
                const int64_t count = found ? static_cast<int64_t>(found->names.size()) : 0;
                // The in-use website's post sets the count, the bar's history and strings, and the
                // website label.
                platform::dispatchMain([weak, count, strings = joined(names, authors)] {
                    auto self = weak.lock();
                    if (!self || !self->m_searchBar) return;
                    self->m_mangasCount = count;
                    self->m_searchKeys = strings;
                    self->m_searchBar->setSearchHisArray(self->m_history);
                    self->m_searchBar->setStringsArray(strings);
                    self->addOrUpdateSiteLabel();
                });
            }
            // Small phones stop after the first website not filtered out, and the final post is
            // then skipped.
            if (smallPhone) {
                stopped = true;
                break;
            }
        }
        if (stopped) return;
        // The final post replaces the strings with every website's names and authors; the count
        // and label keep the in-use values.
        platform::dispatchMain([weak, strings = joined(names, authors)] {
            auto self = weak.lock();
            if (!self || !self->m_searchBar) return;
            self->m_searchKeys = strings;
            self->m_searchBar->setStringsArray(strings);
        });
    });
}

void SearchComicsViewController::handleSwitchSourceInSearch() {
    // Shares the main-thread reload with the website-switch notification.
    reloadSuggestionsFor(sharedAs<SearchComicsViewController>());
}

void SearchComicsViewController::doSearchAsync(const std::string& text) {
    // Empty text searches nothing.
    if (text.empty()) return;
    // A suggestion list still being matched would arrive over the results.
    if (m_searchBar) m_searchBar->endPendingSuggestions();
    // Moves the text to the front of the history: [x, y, z] searched for "y" becomes [y, x, z],
    // and a new "w" gives [w, x, y, z].
    m_history->erase(std::remove(m_history->begin(), m_history->end(), text), m_history->end());
    m_history->insert(m_history->begin(), text);
    m_searchText = text;
    // Also read by titleForHeader and showTagCloud.
    m_advancedResults = false;
    hideTagCloud();
    doSearchByIndexStore(text);
}

void SearchComicsViewController::doSearchByIndexStore(const std::string& text) {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // Searches every website of the app language and stores the ranked rows. This runs on the
    // calling thread, and updateUiAfterSearch shows the rows.
    m_results = SearchQueries::rankedTextSearch(
        SearchQueries::searchWebsites(configuration.get(), StaticParameters::mangaLanguase()), text);
    updateUiAfterSearch();
}

void SearchComicsViewController::advanceSearchBySelectedGenres(const std::vector<std::string>& selectedGenres,
                                                               const std::vector<std::string>& filteredGenres,
                                                               int64_t sortIndex, int64_t statusIndex) {
    // Runs against the website in use only, or an empty name when there is none.
    const std::string website = StaticParameters::websiteInUse().value_or("");
    const int system = Device::current().systemMajorVersion();
    // Systems 6 and 7 match genres with Like, and all later ones with Instr.
    const auto match =
        system == 6 || system == 7 ? SearchQueries::GenreMatch::Like : SearchQueries::GenreMatch::Instr;
    // Times the query for the log line below.
    const auto started = std::chrono::steady_clock::now();
    auto statement =
        SearchQueries::advancedStatement(m_searchBar ? m_searchBar->text() : std::string(), selectedGenres,
                                         filteredGenres, sortIndex, statusIndex, match);
    auto rows = SearchQueries::runAdvanced(website, statement);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    platform::log(kAdvancedLog, website.c_str(), seconds);
    m_results = std::move(rows);
    m_advancedResults = true;
    updateUiAfterSearch();
    // Results replace the table first; then the filter popover closes.
    if (auto pop = m_popView.lock()) pop->dismissViewController(true);
    m_popView.reset();
}

void SearchComicsViewController::updateUiAfterSearch() {
    // Called off the main thread, it posts itself to the main queue and returns.
    if (!platform::isMainThread()) {
        std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();
        platform::dispatchMain([weak] {
            if (auto self = weak.lock()) self->updateUiAfterSearch();
        });
        return;
    }
    // When the age notice shows, the table keeps its old rows even though m_results has already
    // changed.
    if (showAgeWarningAlertIfNeeded()) return;
    if (!isViewLoaded()) return;
    hideTagCloud();
    // Puts the keyboard away, so the results are not covered.
    m_searchBar->resignFirstResponder();
    m_table->setShowsSeparators(true);
    m_table->setHidden(false);
    m_table->reloadData();
}

void SearchComicsViewController::autoCompleteSearchBarTextDidChange(AutoCompleteSearchBar&,
                                                                    const std::string& text) {
    // Only an emptied field returns to the start view; typing does not search until the search
    // button is pressed.
    if (!text.empty()) return;
    m_results.clear();
    m_advancedResults = false;
    showTagCloud();
}

void SearchComicsViewController::autoCompleteSearchBarCancelButtonClicked(AutoCompleteSearchBar& bar) {
    // Cancelling empties the field and returns to the start view.
    bar.setText("");
    m_results.clear();
    m_advancedResults = false;
    showTagCloud();
}

void SearchComicsViewController::autoCompleteSearchBarSearchButtonClicked(AutoCompleteSearchBar& bar) {
    doSearchAsync(bar.text());
}

// ---- Result list ----

int SearchComicsViewController::numberOfRows(TableView&, int) {
    const int count = static_cast<int>(m_results.size());
    // Pads pack two results per row, so 5 results make 3 rows and the last row's right half stays
    // blank.
    return isPad() ? (count + 1) / 2 : count;
}

double SearchComicsViewController::heightForRow(TableView&, IndexPath) {
    return isPad() ? kPadRowHeight : kPhoneRowHeight;
}

std::optional<std::string> SearchComicsViewController::titleForHeader(TableView&, int) {
    // An advanced search that found nothing says so, as a text search does, though its field is empty.
    if (m_results.empty() && !m_advancedResults && (!m_searchBar || m_searchBar->text().empty()))
        return std::nullopt;
    // Configurations that are not for comics show no count header.
    if (auto configuration = AppDelegate::sharedAppEntranceJson();
        configuration && configuration->isNotManga())
        return std::nullopt;
    // A plural-aware count of the results, 0 included.
    return platform::localizedCountFormat(kSearchResultKey, static_cast<int64_t>(m_results.size()));
}

std::shared_ptr<TableViewCell> SearchComicsViewController::cellForRow(TableView& table, IndexPath ip) {
    std::shared_ptr<SearchTableCell> cell;
    if (!isPad()) {
        cell = std::dynamic_pointer_cast<SearchTableCell>(
            table.dequeueReusableCell(SearchTableCell::kIdentifier));
        if (!cell)
            cell = std::dynamic_pointer_cast<SearchTableCell>(Nib::instantiate(SearchTableCell::kPhoneNib));
        if (!cell) return std::make_shared<TableViewCell>();
        // On phones the row index is the result index.
        const size_t index = static_cast<size_t>(ip.row);
        fillHalf(*cell, true, index < m_results.size() ? &m_results[index] : nullptr);
        const Color cellBackground =
            isDark() ? Color::system(SystemColor::SystemBackground) : lightBackground();
        cell->setBackgroundColor(cellBackground);
        cell->imageViewLeft()->setBackgroundColor(cellBackground);
        // One result a row: a tap selects the row, which opens the comic.
        cell->leftHalfCell()->setUserInteractionEnabled(false);
        return cell;
    }
    // Pads pick a cell layout by orientation and long side. The reuse identifier is set on new
    // cells, so later reuse matches the orientation.
    const bool landscape = isLandscape(Application::shared().statusBarOrientation());
    const std::string identifier =
        landscape ? SearchTableCell::kLandscapeIdentifier : SearchTableCell::kIdentifier;
    cell = std::dynamic_pointer_cast<SearchTableCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = std::dynamic_pointer_cast<SearchTableCell>(
            Nib::instantiate(SearchTableCell::padNibName(Device::current().longSide(), landscape)));
        if (!cell) return std::make_shared<TableViewCell>();
        cell->setReuseIdentifier(identifier);
    }
    // Row 2 takes results 4 and 5; with 5 results the right half is blank.
    const size_t left = static_cast<size_t>(ip.row) * 2;
    fillHalf(*cell, true, left < m_results.size() ? &m_results[left] : nullptr);
    fillHalf(*cell, false, left + 1 < m_results.size() ? &m_results[left + 1] : nullptr);
    // Both halves carry the row, and the cell the section, for the delegate calls that open a
    // result.
    cell->leftHalfCell()->setTag(ip.row);
    cell->rightHalfCell()->setTag(ip.row);
    cell->setSectionIndex(ip.section);
    cell->setSearchCellDelegate(sharedAs<SearchCellDelegate>());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->imageViewLeft()->setUserInteractionEnabled(false);
    cell->imageViewRight()->setUserInteractionEnabled(false);
    // The halves go in front so they receive the taps rather than the images.
    cell->contentView().bringSubviewToFront(cell->leftHalfCell().get());
    cell->contentView().bringSubviewToFront(cell->rightHalfCell().get());
    const Color halfBackground = isDark() ? Color::system(SystemColor::SystemBackground) : lightBackground();
    for (const auto& half : {cell->leftHalfCell(), cell->rightHalfCell()})
        half->setBackgroundColor(halfBackground);
    cell->imageViewLeft()->setBackgroundColor(halfBackground);
    cell->imageViewRight()->setBackgroundColor(halfBackground);
    return cell;
}

void SearchComicsViewController::fillHalf(SearchTableCell& cell, bool left, const SearchItem* item) {
    // Chooses the left or right set of views, so both halves share one fill path.
    auto& image = left ? cell.imageViewLeft() : cell.imageViewRight();
    Label& name = left ? cell.nameLeft() : cell.nameRight();
    Label& author = left ? cell.authorLeft() : cell.authorRight();
    Label& latest = left ? cell.leftLatestVolume() : cell.rightLatestVolume();
    Label& website = left ? cell.leftWebsite() : cell.rightWebsite();
    Label& status = left ? cell.isOnLeft() : cell.isOnRight();
    // Set in either appearance: a reused row drawn dark comes back light after a switch.
    name.setTextColor(Color::system(SystemColor::Label));
    // Author text also highlights the searched text, so it uses the primary label colour.
    author.setTextColor(Color::system(SystemColor::Label));
    const Color secondary = Color::system(isDark() ? SystemColor::SecondaryLabel : SystemColor::Label);
    latest.setTextColor(secondary);
    website.setTextColor(secondary);
    if (!item) {
        // Cancelling stops an earlier load from filling a half that is now blank.
        ImageLoader::shared().cancel(*image);
        image->setImage(std::nullopt);
        for (Label* label : {&name, &author, &latest, &website, &status})
            label->setText("");
        return;
    }
    // The loader takes its headers as a load starts: each cover goes out with its own website's Referer.
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // Without a configuration or a site, no Referer header is set.
    AppDelegate::setImageLoaderHeader(configuration && item->site()
                                          ? configuration->coverRefByWebsite(std::string(*item->site()))
                                          : std::nullopt);
    // Cleared first, so a reused half never shows another comic's cover while loading.
    image->setImage(std::nullopt);
    if (item->cover() && !item->cover()->empty())
        ImageLoader::shared().load(*image, std::string(*item->cover()), std::nullopt,
                                   ImageLoadOptions{.retryFailed = true, .headers = {}});
    latest.setText(std::string(item->latest().value_or("")));
    website.setText(std::string(item->site().value_or("")));
    status.setText(isOn(item->isOn()));
    // Name and author get the search highlight; the other labels get plain text.
    setAttributedText(name, item->name());
    setAttributedText(author, item->author());
}

void SearchComicsViewController::setAttributedText(Label& label, std::optional<std::string_view> txt) const {
    const std::string text(txt.value_or(""));
    // With no search text, the text is shown plain.
    if (m_searchText.empty()) {
        label.setText(text);
        return;
    }
    // Only the first case-insensitive match is highlighted. "One Piece" searched for "piece"
    // becomes "One " plain and "Piece" coloured.
    const auto range = platform::rangeOfIgnoringCase(text, m_searchText);
    if (!range) {
        label.setText(text);
        return;
    }
    // The range is in code points, so it is turned into byte offsets before the UTF-8 string is
    // cut; multibyte text would split wrongly otherwise.
    const size_t begin = platform::byteOffsetOfCodePoint(text, range->location);
    const size_t end = platform::byteOffsetOfCodePoint(text, range->location + range->length);
    AttributedText runs;
    // The plain runs before and after are left out when they are empty.
    if (begin > 0) runs.push_back({text.substr(0, begin), std::nullopt, std::nullopt, {}});
    runs.push_back({text.substr(begin, end - begin), std::nullopt, highlightColor(), {}});
    if (end < text.size()) runs.push_back({text.substr(end), std::nullopt, std::nullopt, {}});
    label.setAttributedText(std::move(runs));
}

std::string SearchComicsViewController::isOn(const std::optional<bool>& value) {
    // Only a known true gives the on-going text; false or unknown gives the ended text.
    return platform::localizedString(value && *value ? kIsOnKey : kIsEndKey);
}

void SearchComicsViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    // Phones open the row's result; pads open results through the half buttons.
    if (!isPad()) goToDetailViewControllerWithRowIndex(ip.row, ip.section);
}

void SearchComicsViewController::leftButtonClicked(int64_t row, int64_t section) {
    // The left half of row r holds result 2r: row 3 opens result 6.
    goToDetailViewControllerWithRowIndex(row * 2, section);
}

void SearchComicsViewController::rightButtonClicked(int64_t row, int64_t section) {
    // The right half of row r holds result 2r + 1: row 3 opens result 7.
    goToDetailViewControllerWithRowIndex(row * 2 + 1, section);
}

void SearchComicsViewController::goToDetailViewControllerWithRowIndex(int64_t index, int64_t) {
    // Out-of-range indexes, such as a blank right half, do nothing.
    if (index < 0 || static_cast<size_t>(index) >= m_results.size()) return;
    m_searchBar->resignFirstResponder();
    auto storyboard = Storyboard::named(isPad() ? kPadStoryboard : kPhoneStoryboard);
    auto detail =
        storyboard ? storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier) : nullptr;
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    const SearchItem& item = m_results[static_cast<size_t>(index)];
    // Only the fields the result has are passed to the detail page.
    if (item.cover()) opening->setComicCoverUrl(std::string(*item.cover()));
    if (item.name()) opening->setComicName(std::string(*item.name()));
    if (item.mJLink()) opening->setComicDetailUrl(std::string(*item.mJLink()));
    if (item.latest()) opening->setLatestUpdateVolumeName(std::string(*item.latest()));
    if (item.site()) opening->setComicWebsite(std::string(*item.site()));
    // The back button on the detail page reads the search title.
    customBackbutton();
    // The bar leaves the title before the push; viewWillAppear puts it back on return.
    navigationItem().setTitleView(nullptr);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void SearchComicsViewController::customBackbutton() {
    navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(platform::localizedString(kComicSearchKey), BarButtonStyle::Plain, "", {}));
}

// ---- Bar buttons ----

Image SearchComicsViewController::earchIcon() {
    // Falls back to a named image when the icon font cannot draw the glyph.
    return IconFont::image(kGlobeGlyph, kBarIconSize, Color::system(SystemColor::White),
                           {kBarIconSize, kBarIconSize})
        .value_or(Image::named(kGlobeGlyph));
}

void SearchComicsViewController::sourceClicked() {
    m_searchBar->resignFirstResponder();
    auto storyboard = Storyboard::named(isPad() ? kPadStoryboard : kPhoneStoryboard);
    // Each device type has its own storyboard and scene; a missing one makes the button do
    // nothing.
    auto list = storyboard
                    ? storyboard->instantiateViewController(isPad() ? kPadSourceScene : kPhoneSourceScene)
                    : nullptr;
    if (!list) return;
    // Marks the list as opened from search.
    if (auto* opening = dynamic_cast<SourceListOpening*>(list.get())) opening->setIsFromSearchVC(true);
    auto navigation = std::make_shared<RotationNavigationController>(list);
    navigation->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
    // Presented modally: as a form sheet on pads and full screen on phones.
    navigation->setModalPresentationStyle(isPad() ? ModalPresentationStyle::FormSheet
                                                  : ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
}

void SearchComicsViewController::advanceSearchClicked() {
    // A filter popover already shown is not presented again.
    if (m_popView.lock()) return;
    m_searchBar->resignFirstResponder();
    // The filter screen is made once and keeps its selections between openings.
    if (!m_advancedSearchVC) {
        m_advancedSearchVC = std::make_shared<AdvanceSearchViewController>();
        m_advancedSearchVC->setAdvancedSearchdelegate(sharedAs<AdvanceSearchDelegate>());
    }
    auto* navigation = navigationController();
    // Presents from the navigation controller when there is one, so the popover is anchored in its
    // view.
    ViewController& presenter = navigation ? static_cast<ViewController&>(*navigation) : *this;
    const Rect button = Common::uiBarButtonRect(*m_advanceSearchItem);
    // The arrow points at the bottom centre of the filter button, converted from window
    // coordinates into the presenter's view.
    const Point anchor = presenter.view()->convertPointFrom({button.center().x, button.maxY()}, nullptr);
    m_advancedSearchVC->setModalPresentationStyle(ModalPresentationStyle::Popover);
    m_advancedSearchVC->setPreferredContentSize(AdvanceSearchViewController::popViewSize());
    auto& popover = m_advancedSearchVC->popoverPresentation();
    popover.sourceView = presenter.view();
    popover.sourceRect = {anchor, {0, 0}};
    // Stays a popover on phones too, rather than becoming full screen.
    popover.keepsPopoverOnPhone = true;
    // Its dark variant keeps its ground back in the light, as the popover's content does; the light one is
    // the pair, so a switch to dark while it is shown darkens it.
    const Color darkGround = Color::system(SystemColor::SecondarySystemBackground);
    popover.backgroundColor = DarkModel::isDarkMode()
                                  ? darkGround
                                  : DarkModel::adaptColor(Color::system(SystemColor::White), darkGround);
    std::weak_ptr<SearchComicsViewController> weak = sharedAs<SearchComicsViewController>();
    // Forgets the popover once it closes, which allows the next tap to open it.
    popover.didDismiss = [weak] {
        if (auto self = weak.lock()) self->m_popView.reset();
    };
    presenter.presentViewController(m_advancedSearchVC, true);
    // Remembered only if the presentation actually took place.
    if (presenter.presentedViewController() == m_advancedSearchVC.get()) m_popView = m_advancedSearchVC;
}

void SearchComicsViewController::closeClicked() {
    // Closes the whole navigation stack when there is one, otherwise this screen alone, without
    // animation.
    if (auto* navigation = navigationController())
        navigation->dismissViewController(false);
    else
        dismissViewController(false);
}

// ---- Age gate ----

bool SearchComicsViewController::showAgeWarningAlertIfNeeded() {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // A true result means the notice was shown, and updateUiAfterSearch then stops.
    return AgeGate::showIfNeeded(configuration.get(), this, {});
}

void SearchComicsViewController::showAgeNote() {
    // Shows the age note on its own.
    AgeGate::showAgeNote();
}
