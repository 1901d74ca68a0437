/*
 * Runs the text field's editing cycle. Becoming or resigning first responder asks the delegate,
 * registers with the Application, sends the editing control events, and then informs the delegate.
 * User text entry first takes focus through this path. encode masks the text when secure entry is
 * on.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Application.h"

namespace platform::ui {

bool TextField::becomeFirstResponder() {
    // Already editing: succeeds without asking the delegate again.
    if (m_editing) return true;
    // Keeps the field alive while delegate and action handlers run.
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    Application::shared().setFirstResponder(keep, [this] { return resignFirstResponder(); });
    // Set after registration and before the events, so handlers see isEditing() as true.
    m_editing = true;
    sendActions(ControlEvent::EditingDidBegin);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!m_editing) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    m_editing = false;
    Application::shared().clearFirstResponder(this);
    sendActions(ControlEvent::EditingDidEnd);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    return true;
}

bool TextField::userEnterText(const std::string& text) {
    if (!isEnabled()) return false;
    auto keep = shared_from_this();
    // A disabled field refuses. If the delegate declines focus or the change, the text and events
    // are left untouched.
    if (!m_editing && !becomeFirstResponder()) return false;
    if (auto d = delegate(); d && !d->textFieldShouldChange(*this, text)) return false;
    m_text = text;
    sendActions(ControlEvent::EditingChanged);
    return true;
}

bool TextField::userPressReturn() {
    auto keep = shared_from_this();
    bool answer = true;
    if (auto d = delegate()) answer = d->textFieldShouldReturn(*this);
    // Sent only when the delegate agrees, or when there is no delegate. The field stays first
    // responder.
    if (answer) sendActions(ControlEvent::EditingDidEndOnExit);
    return answer;
}

void TextField::encode(nlohmann::json& j) const {
    Control::encode(j);
    // One '*' per byte of text, so "abc" is written as "***".
    j["text"] = m_secure ? std::string(m_text.size(), '*') : m_text;
    j["placeholder"] = m_placeholder;
    j["font"] = m_font;
    j["textColor"] = m_textColor;
    j["alignment"] = alignmentName(m_alignment);
    j["editing"] = m_editing;
}

} // namespace platform::ui
