#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class GestureRecognizer;
class PageViewController;

enum class PageViewTransitionStyle { PageCurl, Scroll };
enum class PageViewNavigationOrientation { Horizontal, Vertical };
enum class PageViewSpineLocation { None, Min, Mid, Max };
enum class PageViewNavigationDirection { Forward, Reverse };

// Asked for the neighbours of a shown page when a turn starts.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                                 ViewController& shown) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController&,
                                                                ViewController& shown) = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void willTransitionTo(PageViewController&, const std::vector<std::shared_ptr<ViewController>>&) {}
    // After a turn by the user: finished is whether the animation ran out, completed whether the new pages
    // stayed (a turn let go before halfway falls back).
    virtual void didFinishAnimating(PageViewController&, bool /*finished*/,
                                    const std::vector<std::shared_ptr<ViewController>>& /*previous*/,
                                    bool /*completed*/) {}
    // Page curl only: asked when the interface turns.
    virtual std::optional<PageViewSpineLocation> spineLocationFor(PageViewController&, Orientation) {
        return std::nullopt;
    }
};

// The paging scroll view of the scroll style: rests with the shown page at offset = bounds (the neighbours
// lie before and after), and tells its delegate when a drag begins, with the drag's velocity.
class PagingScrollView final : public ScrollView {
public:
    PagingScrollView() = default;
    std::string typeName() const override { return "PagingScrollView"; }
    // The velocity of the drag under way (points per second), as the pan recogniser reports it.
    Point panVelocity() const { return m_panVelocity; }
    void setPanVelocity(Point v) { m_panVelocity = v; }
    // Puts the content back at rest on the shown page.
    void rest();
    // A drag starts here with that velocity; the delegate hears will-begin-dragging.
    void beginDrag(Point velocity);

private:
    Point m_panVelocity;
};

// The page view controller: shows one page (or, double-sided on a middle spine, two) and turns to its
// data source's neighbours. Page curl turns are animated and finish on the clock; the transition under way
// is part of the view tree so the display can draw the fold. The scroll style slides at once.
class PageViewController : public ViewController {
public:
    PageViewController(PageViewTransitionStyle style, PageViewNavigationOrientation orientation,
                       PageViewSpineLocation spine = PageViewSpineLocation::Min);
    ~PageViewController() override;

    void loadView() override;

    PageViewTransitionStyle transitionStyle() const { return m_style; }
    PageViewNavigationOrientation navigationOrientation() const { return m_orientation; }
    PageViewSpineLocation spineLocation() const { return m_spine; }
    void setSpineLocation(PageViewSpineLocation spine) { m_spine = spine; }
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool d) { m_doubleSided = d; }

    void setDataSource(std::weak_ptr<PageViewControllerDataSource> d) { m_dataSource = std::move(d); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> d) { m_delegate = std::move(d); }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_shown; }
    // Shows these pages. The curl animates (completion when it ends); the scroll style and unanimated
    // calls finish before returning.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            PageViewNavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = {});

    // A turn by the user (a tap at a page's outer edge, a swipe, a drag let go): asks the data source;
    // nothing happens without a neighbour. completes NO falls back (a drag released before halfway).
    bool userTurn(bool forward, bool completes = true);
    bool isTransitionInFlight() const { return m_transition.has_value(); }
    // The pages a curl under way brings in (none without one): they are on screen under the fold already
    // and become viewControllers() when it ends.
    std::vector<std::shared_ptr<ViewController>> incomingViewControllers() const {
        return m_transition ? m_transition->incoming : std::vector<std::shared_ptr<ViewController>>{};
    }
    std::optional<PageViewNavigationDirection> transitionDirection() const {
        return m_transition ? std::optional(m_transition->direction) : std::nullopt;
    }
    // The direction of the last setViewControllers or turn, animated or not.
    PageViewNavigationDirection lastDirection() const { return m_lastDirection; }
    // The spine is asked again (page curl) when the interface turns.
    void interfaceRotated(Orientation orientation);

    // The recognisers of its own: tap to turn (curl) and the pan/swipe turns.
    const std::vector<std::shared_ptr<GestureRecognizer>>& ownGestureRecognizers() const {
        return m_gestures;
    }
    // The scroll style's paging scroll view (a direct subview of the view); null for the curl.
    const std::shared_ptr<PagingScrollView>& pagingScrollView() const { return m_scroll; }

    static constexpr double kCurlDuration = 0.5;

private:
    struct Transition {
        PageViewNavigationDirection direction;
        std::vector<std::shared_ptr<ViewController>> outgoing, incoming;
        bool completes = true;
        bool byUser = false;
        RunLoop::TimerId timer = 0;
    };
    class RootView;
    void install(std::vector<std::shared_ptr<ViewController>> controllers);
    void finishTransition();
    void layoutPages();

    PageViewTransitionStyle m_style;
    PageViewNavigationOrientation m_orientation;
    PageViewSpineLocation m_spine;
    bool m_doubleSided = false;
    PageViewNavigationDirection m_lastDirection = PageViewNavigationDirection::Forward;
    std::weak_ptr<PageViewControllerDataSource> m_dataSource;
    std::weak_ptr<PageViewControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<ViewController>> m_shown;
    std::optional<Transition> m_transition;
    std::function<void(bool)> m_completion;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestures;
    std::shared_ptr<PagingScrollView> m_scroll;
    friend class RootView;
};

} // namespace platform::ui
