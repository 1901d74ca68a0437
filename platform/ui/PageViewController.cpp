/*
 * Implements a page view controller with two transition styles. The curl style keeps pages
 * directly in a clipping RootView and animates each turn through a Transition record, whose timer
 * calls finishTransition() after kCurlDuration; it lays out one page full size or two side by
 * side. The scroll style puts pages in a PagingScrollView three extents long and installs a turn
 * at once. Pan and tap recognisers feed userTurn(), which asks the data source for neighbours and
 * tells the delegate, while install() swaps the child controllers. RootView writes the style,
 * spine and the turn under way into the view's JSON for the display.
 */
#include "platform/ui/PageViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

const char* styleName(PageViewTransitionStyle s) {
    return s == PageViewTransitionStyle::PageCurl ? "pageCurl" : "scroll";
}

const char* spineName(PageViewSpineLocation s) {
    switch (s) {
    case PageViewSpineLocation::None:
        return "none";
    case PageViewSpineLocation::Min:
        return "min";
    case PageViewSpineLocation::Mid:
        return "mid";
    case PageViewSpineLocation::Max:
        return "max";
    }
    // Reached only for a value outside the listed enumerators.
    return "none";
}

nlohmann::json viewIds(const std::vector<std::shared_ptr<ViewController>>& controllers) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& c : controllers)
        if (auto v = c->viewIfLoaded()) ids.push_back(v->viewId());
    return ids;
}

} // namespace

// The root view carries what the display needs to draw the turn: the style, the spine and the turn under way.
class PageViewController::RootView final : public View {
public:
    // A raw back pointer: the controller's destructor sets it to null, which is why layoutSubviews
    // and encode check it.
    explicit RootView(PageViewController* owner) : m_owner(owner) {}
    std::string typeName() const override { return "PageViewController"; }
    void layoutSubviews() override {
        if (m_owner) m_owner->layoutPages();
    }
    void encode(nlohmann::json& j) const override {
        View::encode(j);
        if (!m_owner) return;
        nlohmann::json page{
            {"style", styleName(m_owner->m_style)},
            {"spine", spineName(m_owner->m_spine)},
            {"doubleSided", m_owner->m_doubleSided},
            {"orientation",
             m_owner->m_orientation == PageViewNavigationOrientation::Horizontal ? "horizontal" : "vertical"},
            {"pages", viewIds(m_owner->m_shown)}};
        if (m_owner->m_transition) {
            const auto& t = *m_owner->m_transition;
            page["transition"] = {
                {"direction", t.direction == PageViewNavigationDirection::Forward ? "forward" : "reverse"},
                {"duration", kCurlDuration},
                {"completes", t.completes},
                {"outgoing", viewIds(t.outgoing)},
                {"incoming", viewIds(t.incoming)}};
        }
        j["pageView"] = std::move(page);
    }
    PageViewController* m_owner; // not owned: the controller owns this view
};

void PagingScrollView::rest() {
    // The shown page is the middle one of three, across or down as the pages lie.
    const Size b = bounds().size, c = contentSize();
    // Horizontal case: bounds 320 wide and content 960 give an offset of (320, 0), the middle
    // slot. Where the content is no larger than the bounds, max keeps the offset at 0.
    setContentOffset({std::max(0.0, (c.width - b.width) / 2), std::max(0.0, (c.height - b.height) / 2)});
}

void PagingScrollView::beginDrag(Point velocity) {
    m_panVelocity = velocity;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

// The scroll style always gets spine None, whatever spine was passed.
PageViewController::PageViewController(PageViewTransitionStyle style,
                                       PageViewNavigationOrientation orientation, PageViewSpineLocation spine)
    : m_style(style), m_orientation(orientation),
      m_spine(style == PageViewTransitionStyle::Scroll ? PageViewSpineLocation::None : spine) {}

PageViewController::~PageViewController() {
    // Cancels a pending curl timer so it cannot fire after destruction.
    if (m_transition && m_transition->timer) RunLoop::main().cancel(m_transition->timer);
    // The view can outlive the controller; clearing m_owner stops layoutSubviews and encode from
    // reaching a destroyed object.
    if (auto root = std::dynamic_pointer_cast<RootView>(viewIfLoaded())) root->m_owner = nullptr;
}

void PageViewController::loadView() {
    auto root = std::make_shared<RootView>(this);
    root->setClipsToBounds(true);
    setView(root);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Each recogniser locks the controller only for the length of one callback, so the recognisers
    // never keep it alive.
    auto self = [weak] { return std::static_pointer_cast<PageViewController>(weak.lock()); };
    const bool horizontal = m_orientation == PageViewNavigationOrientation::Horizontal;

    // A drag turns past halfway and falls back before it (the curl); the scroll style slides past a third.
    auto pan = GestureRecognizer::pan("pageTurnPan", [self, horizontal](GestureRecognizer& g) {
        auto me = self();
        if (!me) return;
        const Point t = g.translationInView(nullptr);
        if (g.state() == GestureState::Changed && me->m_scroll) me->m_scroll->beginDrag(t);
        if (g.state() != GestureState::Ended) return;
        const double along = horizontal ? t.x : t.y;
        const auto root = me->viewIfLoaded();
        const double extent =
            root ? (horizontal ? root->bounds().size.width : root->bounds().size.height) : 0;
        // A drag with no movement along the axis, or a view with no size, turns nothing.
        if (along == 0 || extent <= 0) return;
        // A negative translation turns forward. With a curl 320 wide, a release at -170 (at least
        // 160) completes the turn, while -100 starts a turn that falls back. The scroll style
        // needs 320 / 3, about 106.7.
        const double share = me->m_style == PageViewTransitionStyle::PageCurl ? 0.5 : 1.0 / 3;
        me->userTurn(along < 0, std::abs(along) >= extent * share);
        // The scroll view returns to rest on the shown page after every released drag.
        if (me->m_scroll) me->m_scroll->rest();
    });
    m_gestures.push_back(pan);

    if (m_style == PageViewTransitionStyle::Scroll) {
        m_scroll = std::make_shared<PagingScrollView>();
        m_scroll->setPagingEnabled(true);
        m_scroll->setShowsHorizontalScrollIndicator(false);
        m_scroll->setShowsVerticalScrollIndicator(false);
        m_scroll->addGestureRecognizer(pan);
        root->addSubview(m_scroll);
    } else {
        // Tap to turn: the outer fifth of a page turns it.
        auto tap = GestureRecognizer::tap("pageTurnTap", [self, horizontal](GestureRecognizer& g) {
            auto me = self();
            auto root = me ? me->viewIfLoaded() : nullptr;
            if (!root) return;
            const Point p = g.locationInView(root.get());
            const double at = horizontal ? p.x : p.y;
            const double extent = horizontal ? root->bounds().size.width : root->bounds().size.height;
            // With a width of 320, a tap at x 64 or less turns back and one at 256 or more turns
            // forward; the middle does nothing.
            if (at <= extent / 5)
                me->userTurn(false);
            else if (at >= extent * 4 / 5)
                me->userTurn(true);
        });
        // Touches still reach the page's own controls after a tap is recognised.
        tap->setCancelsTouchesInView(false);
        m_gestures.push_back(tap);
        root->addGestureRecognizer(tap);
        root->addGestureRecognizer(pan);
    }
    // Pages set before the view loaded are attached now.
    for (auto& c : m_shown)
        (m_scroll ? static_cast<View&>(*m_scroll) : *root).addSubview(c->view());
    layoutPages();
}

void PageViewController::layoutPages() {
    auto root = viewIfLoaded();
    if (!root) return;
    const Rect b = root->bounds();
    const bool horizontal = m_orientation == PageViewNavigationOrientation::Horizontal;
    if (m_scroll) {
        m_scroll->setFrame(b);
        // The content is three extents long with the shown page in the middle one; the offset is
        // reset only when no drag is under way, so a live drag is not jumped.
        m_scroll->setContentSize(horizontal ? Size{b.size.width * 3, b.size.height}
                                            : Size{b.size.width, b.size.height * 3});
        if (!m_scroll->isDragging())
            m_scroll->setContentOffset(horizontal ? Point{b.size.width, 0} : Point{0, b.size.height});
        for (auto& c : m_shown)
            if (auto v = c->viewIfLoaded())
                v->setFrame(horizontal ? Rect{b.size.width, 0, b.size.width, b.size.height}
                                       : Rect{0, b.size.height, b.size.width, b.size.height});
        return;
    }
    auto place = [&](const std::vector<std::shared_ptr<ViewController>>& list) {
        // Two pages split the width: in a view 1024 wide, page i sits at x = 512 × i and is 512
        // wide. A single page fills the bounds.
        const bool spread = list.size() >= 2;
        for (size_t i = 0; i < list.size(); ++i)
            if (auto v = list[i]->viewIfLoaded())
                v->setFrame(spread ? Rect{b.size.width / 2 * static_cast<double>(i), 0, b.size.width / 2,
                                          b.size.height}
                                   : b);
    };
    place(m_shown);
    // During a curl the incoming pages are laid out the same way, underneath.
    if (m_transition) place(m_transition->incoming);
}

void PageViewController::install(std::vector<std::shared_ptr<ViewController>> controllers) {
    for (auto& c : m_shown) {
        // Pages that also appear in the new list stay attached; only pages that are leaving lose
        // their view and parent.
        if (std::find(controllers.begin(), controllers.end(), c) != controllers.end()) continue;
        if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
        c->removeFromParentViewController();
    }
    m_shown = std::move(controllers);
    auto root = viewIfLoaded();
    for (auto& c : m_shown) {
        // The parent check keeps a page from being adopted twice; in the scroll style the view
        // goes into the scroll view, otherwise into the root.
        if (c->parentViewController() != this) addChildViewController(c);
        if (root) {
            View& host = m_scroll ? static_cast<View&>(*m_scroll) : *root;
            if (c->view()->superview() != &host) host.addSubview(c->view());
        }
    }
    layoutPages();
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                            PageViewNavigationDirection direction, bool animated,
                                            std::function<void(bool)> completion) {
    // A curl under way ends at once, with its completion called, before the new pages are handled.
    if (m_transition) finishTransition();
    m_lastDirection = direction;
    // The scroll style installs at once even when animated is true.
    if (!animated || m_style == PageViewTransitionStyle::Scroll) {
        install(std::move(controllers));
        if (completion) completion(true);
        return;
    }
    Transition t;
    t.direction = direction;
    t.outgoing = m_shown;
    t.incoming = std::move(controllers);
    m_completion = std::move(completion);
    // The incoming pages lie under the outgoing ones while the fold runs.
    if (auto root = viewIfLoaded())
        for (auto& c : t.incoming) {
            if (c->parentViewController() != this) addChildViewController(c);
            // Index 0 places the incoming views below the outgoing ones.
            root->insertSubview(c->view(), 0);
        }
    m_transition = std::move(t);
    layoutPages();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The timer captures only a weak reference and ends the curl when it fires.
    m_transition->timer = RunLoop::main().schedule(kCurlDuration, [weak] {
        if (auto me = std::static_pointer_cast<PageViewController>(weak.lock())) me->finishTransition();
    });
}

bool PageViewController::userTurn(bool forward, bool completes) {
    // Only one turn at a time; with nothing shown there is no page to ask about.
    if (m_transition || m_shown.empty()) return false;
    auto source = m_dataSource.lock();
    if (!source) return false;
    // Double-sided on a middle spine, a turn moves a whole leaf: the neighbour of the outer page.
    ViewController& edge = forward ? *m_shown.back() : *m_shown.front();
    auto first =
        forward ? source->viewControllerAfter(*this, edge) : source->viewControllerBefore(*this, edge);
    if (!first) return false;
    std::vector<std::shared_ptr<ViewController>> incoming{first};
    // With two pages shown, a second neighbour is asked for and kept in reading order: shown [3,4]
    // forward gives [5,6], and reverse gives [1,2]. If only one neighbour exists, a single page
    // comes in.
    if (m_shown.size() >= 2) {
        auto second = forward ? source->viewControllerAfter(*this, *first)
                              : source->viewControllerBefore(*this, *first);
        if (second) {
            if (forward)
                incoming.push_back(second);
            else
                incoming.insert(incoming.begin(), second);
        }
    }
    if (auto d = m_delegate.lock()) d->willTransitionTo(*this, incoming);
    const auto direction =
        forward ? PageViewNavigationDirection::Forward : PageViewNavigationDirection::Reverse;
    // In the scroll style a falling-back turn changes nothing, but the delegate still hears of it
    // with completed false.
    if (m_style == PageViewTransitionStyle::Scroll) {
        m_lastDirection = direction;
        auto previous = m_shown;
        if (completes) install(std::move(incoming));
        if (auto d = m_delegate.lock()) d->didFinishAnimating(*this, true, previous, completes);
        return completes;
    }
    setViewControllers(std::move(incoming), direction, true);
    // Set after setViewControllers because that call created m_transition; an animated curl always
    // creates one.
    m_transition->completes = completes;
    // Marks the turn as the user's, so finishTransition tells the delegate.
    m_transition->byUser = true;
    return true;
}

void PageViewController::finishTransition() {
    if (!m_transition) return;
    // The record is moved out and cleared first, so a delegate or completion that starts a new
    // turn finds none in flight.
    Transition t = std::move(*m_transition);
    m_transition.reset();
    if (t.timer) RunLoop::main().cancel(t.timer);
    // Keeps this controller alive even if the delegate or completion drops the last reference to
    // it.
    auto keep = shared_from_this();
    if (t.completes) {
        install(t.incoming);
    } else {
        // On fallback only incoming pages that are not also shown are detached; the outgoing pages
        // stay.
        for (auto& c : t.incoming) {
            if (std::find(m_shown.begin(), m_shown.end(), c) != m_shown.end()) continue;
            if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
            c->removeFromParentViewController();
        }
        layoutPages();
    }
    if (t.byUser) {
        if (auto d = m_delegate.lock()) d->didFinishAnimating(*this, true, t.outgoing, t.completes);
    }
    // The completion is taken out before it runs, so a nested setViewControllers can store a new
    // one.
    if (auto completion = std::move(m_completion)) {
        m_completion = {};
        completion(true);
    }
}

void PageViewController::interfaceRotated(Orientation orientation) {
    // The scroll style ignores rotation; a delegate answer of nullopt keeps the current spine.
    if (m_style != PageViewTransitionStyle::PageCurl) return;
    if (auto d = m_delegate.lock())
        if (auto spine = d->spineLocationFor(*this, orientation)) m_spine = *spine;
    layoutPages();
}

} // namespace platform::ui
