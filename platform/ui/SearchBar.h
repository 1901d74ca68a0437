/*
 * Declares a search field that holds text, a placeholder, a cancel-button flag and an optional
 * tint, with each setter marking the bar for redraw. It also declares a delegate interface whose
 * hooks default to doing nothing or to allowing. The editing state doubles as the first-responder
 * flag. The user-action methods notify the delegate, while setText does not.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class SearchBar;

// Callbacks a search bar makes, each with a default, so a delegate overrides only the ones it
// needs.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // Returning false stops becomeFirstResponder, which then returns false and leaves the bar not
    // editing.
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

// A search field with an optional cancel button.
class SearchBar : public View {
public:
    SearchBar() = default;
    explicit SearchBar(Rect frame) : View(frame) {}

    const std::string& text() const { return m_text; }
    // Programmatic: the delegate is not told.
    void setText(std::string text) {
        m_text = std::move(text);
        setNeedsDisplay();
    }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) {
        m_placeholder = std::move(p);
        setNeedsDisplay();
    }
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool s) {
        m_showsCancel = s;
        setNeedsDisplay();
    }
    const std::optional<Color>& barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> c) {
        m_barTint = std::move(c);
        setNeedsDisplay();
    }

    // Held weakly, so the bar never keeps its delegate alive; this returns null once the delegate
    // is gone, and every caller checks for that.
    std::shared_ptr<SearchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { m_delegate = std::move(d); }

    bool isFirstResponder() const { return m_editing; }
    bool becomeFirstResponder();
    bool resignFirstResponder();

    // User actions.
    bool userEnterText(const std::string& text);
    void userPressSearch();
    void userPressCancel();

    bool performTap(Point p) override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::string m_text;
    std::string m_placeholder;
    bool m_showsCancel = false;
    std::optional<Color> m_barTint;
    bool m_editing = false;
    std::weak_ptr<SearchBarDelegate> m_delegate;
};

} // namespace platform::ui
