/*
 * Drives a search bar's editing state and relays user actions to its delegate. Becoming first
 * responder asks the delegate first, registers the bar with the shared Application and then
 * reports that editing began. Typed text starts editing if needed before the change is reported,
 * and encode adds the bar's fields to the view's JSON.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Application.h"

namespace platform::ui {

bool SearchBar::becomeFirstResponder() {
    if (m_editing) return true;
    // Held so the bar outlives any delegate callback that drops the last other reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->searchBarShouldBeginEditing(*this)) return false;
    // Hands the application a closure that resigns this same bar.
    Application::shared().setFirstResponder(keep, [this] { return resignFirstResponder(); });
    m_editing = true;
    if (auto d = delegate()) d->searchBarTextDidBeginEditing(*this);
    return true;
}

bool SearchBar::resignFirstResponder() {
    if (!m_editing) return true;
    auto keep = shared_from_this();
    // Cleared before the application is told, so a resign reached again from there returns early
    // at the guard above.
    m_editing = false;
    Application::shared().clearFirstResponder(this);
    if (auto d = delegate()) d->searchBarTextDidEndEditing(*this);
    return true;
}

bool SearchBar::userEnterText(const std::string& text) {
    auto keep = shared_from_this();
    if (!m_editing && !becomeFirstResponder()) return false;
    m_text = text;
    if (auto d = delegate()) d->searchBarTextDidChange(*this, m_text);
    return true;
}

void SearchBar::userPressSearch() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
}

void SearchBar::userPressCancel() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

bool SearchBar::performTap(Point) {
    return becomeFirstResponder();
}

void SearchBar::encode(nlohmann::json& j) const {
    View::encode(j);
    j["text"] = m_text;
    j["placeholder"] = m_placeholder;
    j["showsCancelButton"] = m_showsCancel;
    j["editing"] = m_editing;
    if (m_barTint) j["barTintColor"] = *m_barTint;
}

} // namespace platform::ui
