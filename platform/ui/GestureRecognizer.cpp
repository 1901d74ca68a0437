/*
 * Creates touch recognisers of four kinds and carries each one through its state changes. The
 * static factories build a recogniser through the private constructor and set only the field its
 * kind uses. Before a touch goes further, accepts() asks whether it may be taken. deliver() then
 * stores the window-coordinate location and translation, runs the action, and resets a finished
 * gesture to Possible. locationInView and translationInView later convert the stored values.
 * toJson writes the kind, action name and enabled flag, plus the tap count or direction bits for
 * those two kinds.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<GestureRecognizer> GestureRecognizer::tap(std::string actionName, Action action, int taps) {
    // make_shared cannot reach the private constructor, so the shared_ptr is built from new.
    // Shared ownership is required for shared_from_this in deliver().
    auto g = std::shared_ptr<GestureRecognizer>(
        new GestureRecognizer(Kind::Tap, std::move(actionName), std::move(action)));
    // toJson writes this count only for Tap recognisers; every other kind keeps the default of 1.
    g->m_taps = taps;
    return g;
}

std::shared_ptr<GestureRecognizer> GestureRecognizer::swipe(unsigned directions, std::string actionName,
                                                            Action action) {
    auto g = std::shared_ptr<GestureRecognizer>(
        new GestureRecognizer(Kind::Swipe, std::move(actionName), std::move(action)));
    // A bit mask of SwipeDirection values. For example, Right|Up is 1|4 = 5, and one recogniser
    // then takes both directions.
    g->m_direction = directions;
    return g;
}

std::shared_ptr<GestureRecognizer> GestureRecognizer::longPress(std::string actionName, Action action,
                                                                double minimumPressDuration) {
    auto g = std::shared_ptr<GestureRecognizer>(
        new GestureRecognizer(Kind::LongPress, std::move(actionName), std::move(action)));
    g->m_minimumPress = minimumPressDuration;
    return g;
}

std::shared_ptr<GestureRecognizer> GestureRecognizer::pan(std::string actionName, Action action) {
    return std::shared_ptr<GestureRecognizer>(
        new GestureRecognizer(Kind::Pan, std::move(actionName), std::move(action)));
}

Point GestureRecognizer::locationInView(const View* view) const {
    // A null view means window coordinates, and the stored point already is one, so it is returned
    // unchanged.
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point GestureRecognizer::translationInView(const View* view) const {
    if (!view) return m_translation;
    // A translation is a distance, not a position, so both ends are converted and subtracted to
    // cancel the view's offset. If the view's origin sits at window (100,50), then (0,0) maps to
    // (-100,-50) and (10,5) maps to (-90,-45). The difference is (10,5) again.
    Point a = view->convertPointFrom({0, 0}, nullptr);
    Point b = view->convertPointFrom(m_translation, nullptr);
    return {b.x - a.x, b.y - a.y};
}

bool GestureRecognizer::accepts(View& touched) {
    // A recogniser not yet held by a view never accepts. shouldReceiveTouch is asked first, and
    // shouldBegin only if it agreed; an unset callback counts as yes.
    if (!m_enabled || !m_view) return false;
    if (shouldReceiveTouch && !shouldReceiveTouch(*this, touched)) return false;
    if (shouldBegin && !shouldBegin(*this)) return false;
    return true;
}

void GestureRecognizer::deliver(GestureState state, Point windowLocation, Point translation) {
    // The action may remove this recogniser (and so end the view's hold on it).
    auto keep = shared_from_this();
    m_state = state;
    m_location = windowLocation;
    m_translation = translation;
    // State, location and translation are already set, so the action reads this delivery's values.
    if (m_action) m_action(*this);
    // The action saw the final state; afterwards state() reads Possible, so the next touch starts
    // fresh.
    if (state == GestureState::Ended || state == GestureState::Cancelled || state == GestureState::Failed)
        m_state = GestureState::Possible;
}

nlohmann::json GestureRecognizer::toJson() const {
    // Indexed by the Kind value, so this order must stay Tap, Swipe, LongPress, Pan.
    static const char* kinds[] = {"tap", "swipe", "longPress", "pan"};
    nlohmann::json j = {
        {"kind", kinds[static_cast<int>(m_kind)]}, {"action", m_actionName}, {"enabled", m_enabled}};
    if (m_kind == Kind::Tap) j["taps"] = m_taps;
    if (m_kind == Kind::Swipe) j["direction"] = m_direction;
    return j;
}

} // namespace platform::ui
