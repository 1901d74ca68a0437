// The detail screen on each device: a tap on the synopsis as it is drawn, and the chapter rows after the
// device was turned while a reader covered the screen.
#include "tests/detail/DetailFixture.h"

#include <functional>

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

namespace detailtest {
namespace {

// A detail screen opened upright on that device, in a window of its own, with the guides already seen.
class DetailOnDeviceTest : public DetailTest {
protected:
    std::shared_ptr<ComicDetail> openOn(DeviceClass device, int comic) {
        Device::current().setDeviceClass(device);
        Application::shared().setStatusBarOrientation(Orientation::Portrait);
        prefs().setBool(ComicDetail::kSliddingGuideKey, true);
        prefs().setBool(ComicDetail::kGuideDetailKey, true);
        m_nav = std::make_shared<NavigationController>(m_root = std::make_shared<ViewController>());
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        auto detail = open(comic);
        clock.advanceBy(0);
        return detail;
    }

    static Rect onScreen(const View& view) { return view.convertRectTo(view.bounds(), nullptr); }
};

std::string longSynopsis() {
    std::string text;
    for (int i = 0; i < 90; ++i)
        text += "dragon ";
    return text + "end";
}

// The synopsis's box is where the text and its arrow are drawn: below the status bar (none, 20 or 44
// points) and wherever the grid has scrolled to.
TEST_F(DetailOnDeviceTest, ATapOnTheDrawnSynopsisExpandsAndCollapsesIt) {
    const int comic = comicWith(2);
    json document = detailDocument(comic);
    document["intro"] = longSynopsis();
    serveDetail(comic, document);
    struct Spot {
        const char* name;
        std::function<Point(const Rect& text, const Rect& arrow)> at;
    };
    const std::vector<Spot> on{{"its middle", [](const Rect& text, const Rect&) { return text.center(); }},
                               {"its last line",
                                [](const Rect& text, const Rect&) {
                                    return Point{text.midX(), text.maxY() - 6};
                                }},
                               {"its arrow", [](const Rect&, const Rect& arrow) { return arrow.center(); }}};
    // Above it the cover, which answers a double tap only; beside it the page's margins.
    const std::vector<Spot> beside{{"15 above",
                                    [](const Rect& text, const Rect&) {
                                        return Point{text.x() + 4, text.y() - 15};
                                    }},
                                   {"40 above",
                                    [](const Rect& text, const Rect&) {
                                        return Point{text.x() + 4, text.y() - 40};
                                    }},
                                   {"left of it",
                                    [](const Rect& text, const Rect&) {
                                        return Point{text.x() - 4, text.midY()};
                                    }},
                                   {"right of it", [](const Rect& text, const Rect&) {
                                        return Point{text.maxX() + 4, text.midY()};
                                    }}};
    for (auto device : {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone55,
                        DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad97, DeviceClass::Pad11})
        for (double scrolled : {0.0, 25.0}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(device)) + " scrolled by " +
                         std::to_string(scrolled));
            auto detail = openOn(device, comic);
            ASSERT_TRUE(detail->comicIntroCanExpand());
            auto& grid = *detail->gridView();
            grid.setContentOffset({0, grid.minimumContentOffset().y + scrolled});
            const double collapsed = detail->headerSize().height;
            auto arrow = std::dynamic_pointer_cast<ImageView>(
                detail->comicIntroTextView()->superview()->subviews().back());
            ASSERT_TRUE(arrow);
            auto tap = [&](const Spot& spot) {
                Application::shared().handleTap(
                    spot.at(onScreen(*detail->comicIntroTextView()), onScreen(*arrow)));
                Application::shared().layoutIfNeeded();
            };
            for (const Spot& spot : beside) {
                tap(spot);
                EXPECT_EQ(detail->headerSize().height, collapsed) << "a tap " << spot.name;
            }
            for (const Spot& spot : on) {
                tap(spot);
                EXPECT_GT(detail->headerSize().height, collapsed)
                    << "a tap on " << spot.name << " expands it";
                for (const Spot& away : beside) {
                    tap(away);
                    EXPECT_GT(detail->headerSize().height, collapsed) << "a tap " << away.name;
                }
                tap(spot);
                EXPECT_EQ(detail->headerSize().height, collapsed)
                    << "a tap on " << spot.name << " collapses it";
            }
            m_nav->popToViewController(m_root.get(), false);
        }
}

// Every view of the page that shows, wider than the screen or running past its right edge.
std::vector<std::string> viewsPastTheScreen(const View& root) {
    const double width = Screen::main().bounds().size.width;
    std::vector<std::string> past;
    std::function<void(const View&, const std::string&)> walk = [&](const View& view,
                                                                    const std::string& path) {
        if (view.isHidden()) return;
        const Rect r = view.convertRectTo(view.bounds(), nullptr);
        const std::string name =
            path + "/" + view.typeName() +
            (view.accessibilityIdentifier().empty() ? "" : "#" + view.accessibilityIdentifier());
        if (r.size.width > width + 0.5 || (r.maxX() > width + 0.5 && r.x() < width))
            past.push_back(name + " " + std::to_string(r.x()) + "+" + std::to_string(r.size.width));
        for (const auto& subview : view.subviews())
            walk(*subview, name);
    };
    walk(root, "");
    return past;
}

// The page left upright in list or grid mode, a chapter opened and the device turned while the reader
// shows, then back: the page is upright again (a tablet stays turned) and every row has the width of the
// screen the page is drawn on, upright and after a turn on that page too.
TEST_F(DetailOnDeviceTest, RowsFitTheScreenAfterATurnedReader) {
    const int comic = comicWith(30);
    for (auto device : {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone58,
                        DeviceClass::Phone65, DeviceClass::Pad97})
        for (bool list : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(device)) + (list ? " list" : " grid"));
            prefs().setBool(ComicDetail::kShowFullChNameKey, list);
            auto detail = openOn(device, comic);
            ASSERT_EQ(detail->fullChapterNameMode(), list);
            EXPECT_EQ(viewsPastTheScreen(*detail->view()), std::vector<std::string>{}) << "opened";
            detail->cellButtonClicked(*detail->buttonAtPosition(0));
            ASSERT_TRUE(topReader());
            Application::shared().rotate(Orientation::LandscapeLeft);
            Application::shared().layoutIfNeeded();
            m_nav->popViewController(false);
            Application::shared().layoutIfNeeded();
            for (int turn = 0; turn < 3; ++turn)
                clock.advanceBy(0);
            Application::shared().layoutIfNeeded();
            EXPECT_EQ(isPortrait(Application::shared().statusBarOrientation()), !Device::current().isPad());
            EXPECT_EQ(viewsPastTheScreen(*detail->view()), std::vector<std::string>{})
                << "back from the reader";
            Application::shared().rotate(Orientation::LandscapeRight);
            for (int turn = 0; turn < 3; ++turn)
                clock.advanceBy(0);
            Application::shared().rotate(Orientation::Portrait);
            Application::shared().layoutIfNeeded();
            EXPECT_EQ(viewsPastTheScreen(*detail->view()), std::vector<std::string>{})
                << "turned on the page";
            m_nav->popToViewController(m_root.get(), false);
        }
}

} // namespace
} // namespace detailtest
