/*
 * Runs a step-through guide over a screen and keeps a process-wide list of which overlays are up,
 * so other work can wait for them. show adds the overlay to its host, registers it and displays
 * message 0. Each tap calls next, which shows the following message or closes. showMessage asks
 * the delegate for spotlights, rebuilds one ring per spotlight just above the veil and lays out
 * the label; layoutSubviews asks again when the overlay's size changes. whenNoneShows queues tasks
 * for the moment no overlay shows. close() runs them, and a repeating one-second check catches
 * overlays removed without close.
 */
#include "platform/ui/HintOverlay.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

namespace {
constexpr double kMessageMargin = 30;
constexpr double kMessageGap = 24;
// How often a waiting task looks again, for an overlay taken away with its screen rather than closed.
constexpr double kWaitingCheckSeconds = 1;

// Main thread only.
std::vector<std::weak_ptr<HintOverlay>>& shownOverlays() {
    // Holds weak references so the list never keeps an overlay alive; dead entries are pruned on
    // each anyShowing call.
    static std::vector<std::weak_ptr<HintOverlay>> overlays;
    return overlays;
}

struct Waiting {
    std::vector<std::function<void()>> tasks;
    // 0 means no repeating check is scheduled.
    RunLoop::TimerId check = 0;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

void runWaitingIfNoneShows() {
    // Called both from the timer and from close(); it does nothing while any overlay is still up.
    if (HintOverlay::anyShowing()) return;
    auto& w = waiting();
    // The queue is about to run, so the repeating check stops rather than firing again over an
    // empty queue.
    if (w.check) RunLoop::main().cancel(w.check);
    w.check = 0;
    // Moved out before running, so a task that calls whenNoneShows or shows a new overlay adds to
    // a fresh queue rather than the one being iterated. A moved-from vector is not guaranteed
    // empty, so it is cleared.
    auto tasks = std::move(w.tasks);
    w.tasks.clear();
    for (auto& task : tasks)
        task();
}
} // namespace

bool HintOverlay::anyShowing() {
    auto& overlays = shownOverlays();
    std::erase_if(overlays, [](const std::weak_ptr<HintOverlay>& weak) {
        auto overlay = weak.lock();
        // An entry counts as gone when destroyed, closed, or without a superview. The last case
        // covers an overlay removed along with its screen without close().
        return !overlay || overlay->m_closed || !overlay->superview();
    });
    return !overlays.empty();
}

void HintOverlay::whenNoneShows(std::function<void()> fn) {
    // With nothing showing, the task runs at once, on the caller's stack.
    if (!anyShowing()) {
        fn();
        return;
    }
    auto& w = waiting();
    w.tasks.push_back(std::move(fn));
    // Only one repeating timer exists, however many tasks wait.
    if (!w.check) w.check = RunLoop::main().scheduleRepeating(kWaitingCheckSeconds, runWaitingIfNoneShows);
}

HintOverlay::HintOverlay(std::vector<std::string> messages, std::weak_ptr<HintOverlayDelegate> delegate)
    : m_messages(std::move(messages)), m_delegate(std::move(delegate)) {
    setAccessibilityIdentifier("hintOverlay");
    m_veil = std::make_shared<View>();
    m_veil->setBackgroundColor(Color::black().withAlpha(kVeilAlpha));
    // Not interactive, like the rings and label, so the overlay itself is the view set up to take
    // taps.
    m_veil->setUserInteractionEnabled(false);
    addSubview(m_veil);
    m_label = std::make_shared<Label>();
    m_label->setFont(Font::boldSystem(18));
    m_label->setTextColor(Color::white(1));
    m_label->setTextAlignment(TextAlignment::Center);
    // Zero lines with word wrap let the label take whatever height sizeThatFits returns in
    // layoutSubviews.
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(LineBreakMode::WordWrap);
    m_label->setUserInteractionEnabled(false);
    m_label->setAccessibilityIdentifier("hintMessage");
    addSubview(m_label);
}

std::shared_ptr<HintOverlay> HintOverlay::show(View& host, std::vector<std::string> messages,
                                               std::weak_ptr<HintOverlayDelegate> delegate) {
    auto overlay = std::make_shared<HintOverlay>(std::move(messages), std::move(delegate));
    overlay->setFrame(host.bounds());
    host.addSubview(overlay);
    shownOverlays().push_back(overlay);
    // An empty message list closes at once: the returned overlay is already removed and its
    // delegate already told.
    if (overlay->m_messages.empty()) {
        overlay->close();
        return overlay;
    }
    overlay->showMessage(0);
    return overlay;
}

std::string HintOverlay::currentMessage() const {
    if (m_index < 0 || m_index >= static_cast<int>(m_messages.size())) return {};
    return m_messages[static_cast<size_t>(m_index)];
}

void HintOverlay::showMessage(int index) {
    m_index = index;
    m_spotlights.clear();
    // Records the size the spotlights belong to, so layoutSubviews can detect a later resize.
    m_spotlightsSize = bounds().size;
    // With the delegate gone, the message shows with no spotlights.
    if (auto delegate = m_delegate.lock()) m_spotlights = delegate->hintOverlaySpotlights(*this, index);
    for (auto& ring : m_rings)
        ring->removeFromSuperview();
    m_rings.clear();
    for (const Rect& s : m_spotlights) {
        // The width is the radius. A spotlight at (100,200) with width 30 becomes a 60×60 view at
        // (70,170) with corner radius 30, which is a circle. A negative width becomes 0.
        const double r = std::max(0.0, s.width());
        auto ring = std::make_shared<View>(Rect{s.x() - r, s.y() - r, 2 * r, 2 * r});
        ring->setCornerRadius(r);
        ring->setBackgroundColor(Color::white(1, 0.3));
        ring->setBorderWidth(2);
        ring->setBorderColor(Color::white(1));
        ring->setUserInteractionEnabled(false);
        // Each ring goes just above the veil rather than at the top of the subview list.
        insertSubviewAbove(ring, m_veil.get());
        m_rings.push_back(ring);
    }
    m_label->setText(currentMessage());
    setNeedsLayout();
    // Lays out at once, so the label's frame fits the new text before the call returns.
    layoutIfNeeded();
}

void HintOverlay::layoutSubviews() {
    // Resized (its host turned): the spotlights are asked for again where the controls now are.
    if (!m_closed && m_index >= 0 && bounds().size != m_spotlightsSize) {
        showMessage(m_index);
        return;
    }
    const Rect b = bounds();
    m_veil->setFrame(b);
    // The message goes below the lowest spotlight, or in the middle when there is none.
    double top = b.height() / 3;
    for (const Rect& s : m_spotlights)
        top = std::max(top, s.y() + s.width() + kMessageGap);
    const double width = std::max(0.0, b.width() - 2 * kMessageMargin);
    Size text = m_label->sizeThatFits({width, 0});
    // A label that would run past the bottom is lifted to end a margin above it, but never above
    // 0.
    if (top + text.height > b.height()) top = std::max(0.0, b.height() - text.height - kMessageMargin);
    m_label->setFrame({kMessageMargin, top, width, text.height});
}

void HintOverlay::reloadSpotlights() {
    // There is nothing to reload before the first message or after close.
    if (m_closed || m_index < 0) return;
    showMessage(m_index);
}

void HintOverlay::fitHost() {
    const View* host = superview();
    // setFrame with a new size leads layoutSubviews to ask for the spotlights again.
    if (!host || frame() == host->bounds()) return;
    setFrame(host->bounds());
    layoutIfNeeded();
}

void HintOverlay::next() {
    if (m_closed) return;
    // On the last message, the index plus one equals the count, so next() closes.
    if (m_index + 1 < static_cast<int>(m_messages.size())) {
        showMessage(m_index + 1);
        return;
    }
    close();
}

void HintOverlay::close() {
    // This guard makes close() tell the delegate and run the waiting tasks only once.
    if (m_closed) return;
    m_closed = true;
    // Keeps itself alive while it tells the delegate, who usually drops its reference.
    auto self = std::static_pointer_cast<HintOverlay>(shared_from_this());
    removeFromSuperview();
    if (auto delegate = m_delegate.lock()) delegate->hintOverlayDidClose(*this);
    // After the delegate, which may show its next hint.
    runWaitingIfNoneShows();
}

bool HintOverlay::performTap(Point) {
    next();
    return true;
}

} // namespace platform::ui
