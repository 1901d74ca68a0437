// Random walks through the reader: turns of the device, page gestures (some cut short by a turn), pinches
// and appearance switches in every reading mode, on phones and tablets. After every step, once the screen
// has settled, a page must cover the screen. INKSHELF_READER_WALK_SEEDS=N walks seeds 1 to N per case
// instead of seed 1 alone, INKSHELF_READER_WALK_STEPS=N that many steps each, and
// INKSHELF_READER_WALK_SEED=S only seed S (a failure names its seed and case).

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <typeinfo>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::DeviceClass;
using platform::ui::Orientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

namespace {

// One reading mode, written to the reader's preferences by setMode before each walk.
struct ReadingMode {
    const char* name;
    bool scrollMode; // page scroll instead of the curl
    bool continual;  // the continual strip
    bool horizontal; // pages turn sideways
    bool rightToLeft;
};

// Six modes: three curls (down, sideways, right to left), two page scrolls and the continual
// strip.
const ReadingMode kModes[] = {
    {"curlHorizontal", false, false, true, false}, {"curlVertical", false, false, false, false},
    {"curlRightToLeft", false, false, true, true}, {"scrollHorizontal", true, false, true, false},
    {"scrollVertical", true, false, false, false}, {"strip", false, true, false, false},
};

struct Walked {
    const char* name;
    DeviceClass device;
};

// Seven device classes, four phones and three tablets; each is combined with every mode.
const Walked kDevices[] = {
    {"phone35", DeviceClass::Phone35},  {"phone47", DeviceClass::Phone47}, {"phone58", DeviceClass::Phone58},
    {"phone65", DeviceClass::Phone65},  {"tablet97", DeviceClass::Pad97},  {"tablet11", DeviceClass::Pad11},
    {"tablet129", DeviceClass::Pad129},
};

// Failure lines name the case, not its bytes.
void PrintTo(const ReadingMode& m, std::ostream* out) {
    *out << m.name;
}
void PrintTo(const Walked& d, std::ostream* out) {
    *out << d.name;
}

// XORs in each byte, then multiplies, wrapping in uint32_t. The result depends only on the name,
// so a reported seed replays the same walk for the same case.
uint32_t nameHash(const char* name) {
    uint32_t h = 2166136261u;
    for (const char* c = name; *c; ++c)
        h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    return h;
}

// An unset variable, a non-number (atoi gives 0), zero or a negative value all yield `otherwise`;
// for example, "abc" gives the default.
int envCount(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : otherwise;
}

const char* orientationName(Orientation o) {
    switch (o) {
    case Orientation::Portrait:
        return "portrait";
    case Orientation::PortraitUpsideDown:
        return "upside down";
    case Orientation::LandscapeLeft:
        return "landscape left";
    case Orientation::LandscapeRight:
        return "landscape right";
    default:
        return "unknown";
    }
}

// The half-point tolerance absorbs fractional rounding in rectangles converted to window
// coordinates.
bool contains(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() - 0.5 && inner.minY() >= outer.minY() - 0.5 &&
           inner.maxX() <= outer.maxX() + 0.5 && inner.maxY() <= outer.maxY() + 0.5;
}

// Where a view shows in window coordinates: clipped by its clipping ancestors; empty when it or an
// ancestor is hidden or transparent, or when it is outside the window.
Rect shownRect(const View& v) {
    // A view outside any window has an empty rect, so it can never cover the screen.
    if (!v.window()) return {};
    Rect r = v.convertRectTo(v.bounds(), nullptr);
    // The walk starts at v itself, so v's own hidden flag and alpha count. Its own clipping is
    // skipped because r already is its bounds.
    for (const View* a = &v; a; a = a->superview()) {
        if (a->isHidden() || a->alpha() <= 0) return {};
        if (a != &v && a->clipsToBounds()) r = r.intersection(a->convertRectTo(a->bounds(), nullptr));
    }
    return r;
}

class ReaderWalk : public ChapterTest, public ::testing::WithParamInterface<std::tuple<Walked, ReadingMode>> {
protected:
    ReaderWalk() : ChapterTest(6) {}

    const ReadingMode& mode() const { return std::get<1>(GetParam()); }

    // Timers run out (the curl, fades, the full-screen entry), the page batch finishes and the layout pass
    // runs: what the screen then shows stays.
    void settleScreen() {
        // Eight half-second steps, each followed by a drain, let timers that start further timers
        // each run before the final settle, long advance and layout pass.
        for (int i = 0; i < 8; ++i) {
            clock->advanceBy(0.5);
            platform::RunLoop::main().drain();
        }
        settle();
        clock->advanceBy(3);
        platform::RunLoop::main().drain();
        platform::ui::Application::shared().layoutIfNeeded();
    }

    Rect screen() const { return window->convertRectTo(window->bounds(), nullptr); }
    Point middle() const { return screen().center(); }
    // The strip scrolls vertically, so it never counts as turning sideways.
    bool horizontalTurns() const { return mode().horizontal && !mode().continual; }

    // Why no page covers the screen; empty when one does.
    std::string uncovered() const {
        std::ostringstream why;
        const Rect scr = screen();
        const Rect readerRect = shownRect(*reader->view());
        if (!contains(readerRect, scr)) {
            why << "the reader shows at " << describe(readerRect) << " on a screen " << describe(scr);
            return why.str();
        }
        std::shared_ptr<View> area;
        std::vector<std::shared_ptr<View>> pages;
        // In the continual mode the pages are the collection view's cells; in paging modes they
        // are the loaded views of the container's shown controllers.
        if (prefs().boolForKey("isContinualScroll")) {
            if (!reader->strip()) return "no strip in the continual mode";
            area = reader->strip()->collectionView();
            for (const auto& cell : area->subviews())
                if (dynamic_cast<platform::ui::CollectionViewCell*>(cell.get())) pages.push_back(cell);
        } else {
            auto container = reader->pageViewController();
            if (!container) return "no page container in a paging mode";
            // Once the screen has settled, a page turn that is still in flight counts as
            // uncovered.
            if (container->isTransitionInFlight()) return "a page turn still under way once settled";
            area = container->view();
            for (const auto& shown : container->viewControllers())
                if (auto v = shown->viewIfLoaded()) pages.push_back(v);
        }
        // The page area reaches across the screen but for side margins (a spread's, a notched phone's).
        const Rect areaRect = shownRect(*area);
        // The band is inset 44 points on each side at full height; on a 375-point-wide screen it
        // runs from x 44 with width 287.
        const Rect middleBand{scr.minX() + 44, scr.minY(), scr.width() - 88, scr.height()};
        if (!contains(areaRect, middleBand)) {
            why << "the page area " << area->typeName() << " shows at " << describe(areaRect) << " (frame "
                << describe(area->frame()) << ") on a screen " << describe(scr);
            return why.str();
        }
        std::vector<Rect> shown;
        for (const auto& p : pages)
            shown.push_back(shownRect(*p));
        const int n = 9;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Points are inset 1 point from the area's edges: i = 0 gives minX + 1 and i = 8
                // gives maxX - 1.
                const Point at{areaRect.minX() + 1 + (areaRect.width() - 2) * i / (n - 1),
                               areaRect.minY() + 1 + (areaRect.height() - 2) * j / (n - 1)};
                const bool covered =
                    std::any_of(shown.begin(), shown.end(), [&](const Rect& r) { return r.contains(at); });
                if (covered) continue;
                why << "no page covers (" << at.x << ", " << at.y << ") of the page area "
                    << describe(areaRect) << "; the pages:";
                for (size_t k = 0; k < pages.size(); ++k)
                    why << " " << pages[k]->typeName() << " frame " << describe(pages[k]->frame())
                        << " in window " << describe(pages[k]->convertRectTo(pages[k]->bounds(), nullptr))
                        << " shown " << describe(shown[k]);
                if (pages.empty()) why << " none";
                return why.str();
            }
        return {};
    }

    // ---- The steps, each through the application's own input ----

    void rotateTo(std::mt19937& rng, std::string& said) {
        // Upside down is offered only on tablets. The current orientation is removed, so the
        // device is always asked for a different one.
        std::vector<Orientation> to{Orientation::Portrait, Orientation::LandscapeLeft,
                                    Orientation::LandscapeRight};
        if (platform::ui::Device::current().isPad()) to.push_back(Orientation::PortraitUpsideDown);
        const auto now = platform::ui::Screen::main().interfaceOrientation();
        to.erase(std::remove(to.begin(), to.end(), now), to.end());
        const auto o = to[std::uniform_int_distribution<size_t>(0, to.size() - 1)(rng)];
        platform::ui::Device::current().setOrientation(o);
        // The application may refuse the turn; the step still counts and records the refusal.
        const bool turned = platform::ui::Application::shared().rotate(o);
        said += std::string("turn to ") + orientationName(o) + (turned ? "" : " (refused)");
    }

    // A drag along the pages (long enough to turn or not), as the display sends a swipe.
    void drag(std::mt19937& rng, std::string& said) {
        // Forward gives a negative length, that is, towards the left or up. Two drags in three are
        // long (0.6 of the extent) and one in five runs across the pages; for example, a long
        // forward sideways drag on a 375-point-wide screen moves by -225.
        const bool forward = rng() % 2;
        const bool longDrag = rng() % 3 != 0;
        const bool along = rng() % 5 != 0; // now and then across the pages
        const bool sideways = along ? horizontalTurns() : !horizontalTurns();
        const Rect scr = screen();
        const double extent = sideways ? scr.width() : scr.height();
        const double length = (longDrag ? 0.6 : 0.15) * extent * (forward ? -1 : 1);
        const Point t = sideways ? Point{length, 0} : Point{0, length};
        using platform::ui::SwipeDirection;
        const auto direction = sideways ? (length < 0 ? SwipeDirection::Left : SwipeDirection::Right)
                                        : (length < 0 ? SwipeDirection::Up : SwipeDirection::Down);
        auto& app = platform::ui::Application::shared();
        // The motion goes first as a swipe; only when no swipe handler takes it is it sent as a
        // pan by the same translation.
        if (!app.handleSwipe(middle(), direction)) app.handlePan(middle(), t);
        std::ostringstream out;
        out << (longDrag ? "long" : "short") << " drag by (" << t.x << ", " << t.y << ")";
        said += out.str();
    }

    // A tap near an edge along the pages: the curl turns there.
    void edgeTap(std::mt19937& rng, std::string& said) {
        // The tap lands 5% in from the chosen edge; on a 375-point-wide screen the far edge gives
        // x = 356.25.
        const bool forward = rng() % 2;
        const Rect scr = screen();
        Point at = middle();
        if (horizontalTurns())
            at.x = forward ? scr.maxX() - scr.width() * 0.05 : scr.minX() + scr.width() * 0.05;
        else
            at.y = forward ? scr.maxY() - scr.height() * 0.05 : scr.minY() + scr.height() * 0.05;
        platform::ui::Application::shared().handleTap(at);
        said += std::string("tap at the ") + (forward ? "far" : "near") + " edge";
    }

    void pinch(std::mt19937& rng, std::string& said) {
        // rng() % 3 picks a pinch out (scale 2.5), a pinch in (0.4) or a double tap.
        const int kind = static_cast<int>(rng() % 3);
        auto& app = platform::ui::Application::shared();
        if (kind == 2) {
            app.handleTap(middle(), 2);
            said += "double tap";
            return;
        }
        app.handlePinch(middle(), kind == 0 ? 2.5 : 0.4);
        said += kind == 0 ? "pinch out" : "pinch in";
    }

    void switchDesktop(std::string& said) {
        auto& app = platform::ui::Application::shared();
        // m_desktopDark tracks the last appearance set, so each switch flips it.
        const bool dark = !m_desktopDark;
        m_desktopDark = dark;
        app.setDarkMode(dark);
        said += dark ? "desktop to dark" : "desktop to light";
    }

    // Night mode from the settings panel: the bars shown by a tap, the settings button, the night button.
    void switchNight(std::string& said) {
        auto& app = platform::ui::Application::shared();
        said += "night mode switched";
        // When the bars are hidden, a middle tap shows them and the screen settles, so the
        // settings button can appear before it is looked up.
        if (nav->isNavigationBarHidden()) {
            app.handleTap(middle());
            settleScreen();
        }
        auto settings = reader->bookPageSettings();
        // A zero width from shownRect means the button is hidden, transparent or outside the
        // window.
        if (!settings || shownRect(*settings).width() <= 0) {
            said += " (no settings button shown)";
            return;
        }
        app.handleTap(shownRect(*settings).center());
        auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
        if (!panel || !panel->nightModeControlButton()) {
            said += " (no panel)";
            return;
        }
        app.layoutIfNeeded();
        app.handleTap(shownRect(*panel->nightModeControlButton()).center());
        // The panel is dismissed so the next step meets the reader, not the popover.
        reader->dismissSharePopOver();
    }

    // One random step; what it did goes to `said`.
    void step(std::mt19937& rng, std::string& said) {
        // Out of 100: 18 turn, 22 drag, 15 edge tap, 12 a gesture cut short by a turn, 12 pinch,
        // 10 appearance switch, 6 night mode and 5 a middle tap.
        const int roll = static_cast<int>(rng() % 100);
        if (roll < 18) {
            rotateTo(rng, said);
        } else if (roll < 40) {
            drag(rng, said);
        } else if (roll < 55) {
            edgeTap(rng, said);
        } else if (roll < 67) {
            // A page gesture the device's turn cuts short: no time passes between them.
            if (rng() % 2)
                drag(rng, said);
            else
                edgeTap(rng, said);
            said += ", then at once ";
            rotateTo(rng, said);
        } else if (roll < 79) {
            pinch(rng, said);
        } else if (roll < 89) {
            switchDesktop(said);
        } else if (roll < 95) {
            switchNight(said);
        } else {
            platform::ui::Application::shared().handleTap(middle());
            said += "tap in the middle";
        }
    }

    // This runs before makeReader in walk, so the new reader sees the mode's preferences.
    void setMode() {
        prefs().setBool("isScrollMode", mode().scrollMode);
        prefs().setBool("isContinualScroll", mode().continual);
        prefs().setBool("isScrollHorizontally", mode().horizontal);
        prefs().setBool("isScrollToLeft", mode().rightToLeft);
        prefs().setBool("isScrollToLeftModified", true);
    }

    // Back to the starting state of a walk: no reader, upright, light, night mode off.
    void resetBetweenWalks() {
        // A reader that already left is not popped again; it is settled and dropped either way.
        if (reader) {
            if (!reader->hasLeft()) nav->popViewController(false);
            settleScreen();
            reader.reset();
        }
        auto& app = platform::ui::Application::shared();
        m_desktopDark = false;
        app.setDarkMode(false);
        prefs().setBool("night_mode_enabled", false);
        window->setOverrideUserInterfaceStyle(platform::ui::UserInterfaceStyle::Unspecified);
        platform::ui::Device::current().setOrientation(Orientation::Portrait);
        app.rotate(Orientation::Portrait);
        platform::RunLoop::main().drain();
    }

    void walk(uint32_t seed, int steps) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        resetBetweenWalks();
        setMode();
        // Each case walks its own ways from the same seed numbers.
        std::seed_seq mixed{seed, nameHash(std::get<0>(GetParam()).name), nameHash(mode().name)};
        std::mt19937 rng(mixed);
        auto r = makeReader(0, comic, chapter);
        // The opening page is drawn from the first random numbers, in the range 0 to pages - 1.
        r->setToPageNum(static_cast<int64_t>(rng() % static_cast<uint32_t>(pages)));
        open(r);
        ASSERT_TRUE(waitForSetUp());
        settleScreen();
        std::vector<std::string> done;
        // These counts mark where the opener's call lists stood, so only calls made after this
        // point cause a reopen.
        size_t volumesAsked = opener->goToVolumeCalls.size(), slidBack = opener->slideToPreVolCalls.size();
        // Each failure reports the seed, the case, the step count and every step taken, numbered
        // from 1, so the walk can be replayed.
        auto fail = [&](const std::string& what) {
            std::ostringstream out;
            out << "seed " << seed << ", " << std::get<0>(GetParam()).name << ", " << mode().name
                << ": after step " << done.size() << " " << what << "\nsteps:";
            for (size_t k = 0; k < done.size(); ++k)
                out << "\n  " << k + 1 << ". " << done[k];
            ADD_FAILURE() << out.str();
        };
        for (int s = 0; s < steps; ++s) {
            std::string said;
            step(rng, said);
            done.push_back(said);
            settleScreen();
            // A chapter the reader cannot change to in place goes back to the opener, which opens it anew
            // (at its end when the reader was dragged back past its start).
            const bool back = opener->slideToPreVolCalls.size() > slidBack;
            // The reader is reopened only when it left and the opener received a new request; a
            // slide back is checked first and takes precedence.
            if (reader->hasLeft() && (back || opener->goToVolumeCalls.size() > volumesAsked)) {
                volumesAsked = opener->goToVolumeCalls.size();
                slidBack = opener->slideToPreVolCalls.size();
                const int next = static_cast<int>(back ? opener->slideToPreVolCalls.back()
                                                       : opener->goToVolumeCalls.back());
                done.back() += ", the reader reopened at chapter " + std::to_string(next);
                // A chapter number outside the comic's catalogue ends the walk as a failure
                // instead of opening a reader on it.
                if (next < 0 || next >= static_cast<int>(catalogue().chapters(0, comic).size())) {
                    fail("the reader asked for a chapter the comic does not have");
                    return;
                }
                settleScreen();
                auto again = makeReader(0, comic, next);
                // After a slide back past the start, the previous chapter opens on its last page.
                if (back) again->setToPageNum(catalogue().chapter(0, comic, next).pageCount - 1);
                reader.reset();
                open(again);
                ASSERT_TRUE(waitForSetUp());
                settleScreen();
            }
            // After any reopen, the reader must still be the top controller with nothing presented
            // over it.
            if (reader->hasLeft() || nav->topViewController() != reader.get() ||
                nav->presentedViewController()) {
                auto* top = nav->presentedViewController() ? nav->presentedViewController()
                                                           : nav->topViewController();
                fail(std::string("the reader is no longer shown: ") +
                     (top ? typeid(*top).name() : "nothing") + (reader->hasLeft() ? ", it left" : "") +
                     ", chapters asked of the opener " + std::to_string(opener->goToVolumeCalls.size()));
                return;
            }
            if (const std::string why = uncovered(); !why.empty()) {
                fail("no page covers the screen: " + why);
                return;
            }
        }
    }

    // Reset to false at the start of each walk, so the first switch always goes to dark.
    bool m_desktopDark = false;
};

TEST_P(ReaderWalk, APageCoversTheScreenAfterEveryStep) {
    // The device class is set on the platform device and on the fixture alike.
    platform::ui::Device::current().setDeviceClass(std::get<0>(GetParam()).device);
    useDevice(std::get<0>(GetParam()).device);
    const int seeds = envCount("INKSHELF_READER_WALK_SEEDS", 1);
    const int steps = envCount("INKSHELF_READER_WALK_STEPS", 24);
    const int only = envCount("INKSHELF_READER_WALK_SEED", 0);
    // With SEED set, only that seed runs; otherwise seeds 1 to SEEDS do, so SEEDS=3 walks seeds 1,
    // 2 and 3. The loop stops at the first failing seed.
    for (int s = only ? only : 1; s <= (only ? only : seeds); ++s) {
        walk(static_cast<uint32_t>(s), steps);
        if (HasFailure()) break;
    }
    // The last reader is closed and the shared state restored, so the next case starts upright and
    // light.
    resetBetweenWalks();
}

// Gives case names such as "phone47_strip".
std::string caseName(const ::testing::TestParamInfo<std::tuple<Walked, ReadingMode>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Seven devices times six modes gives 42 cases.
INSTANTIATE_TEST_SUITE_P(DevicesAndModes, ReaderWalk,
                         ::testing::Combine(::testing::ValuesIn(kDevices), ::testing::ValuesIn(kModes)),
                         caseName);

} // namespace
