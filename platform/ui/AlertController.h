#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class TextField;
class AlertController;

enum class AlertStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(AlertController&)> handler;
    bool enabled = true;
};

// An alert or action sheet. Buttons are numbered in the order their actions were added; pressing one
// asks the veto (when set), closes the alert and runs the action's handler. Shown through the Presenter,
// which records it and queues it behind a showing alert when asked to.
class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> make(std::optional<std::string> title,
                                                 std::optional<std::string> message,
                                                 AlertStyle style = AlertStyle::Alert);
    // The classic alert view: the cancel button (when given) is button 0, the others follow from 1;
    // `clicked` hears the pressed button's index.
    static std::shared_ptr<AlertController> alertView(std::optional<std::string> title,
                                                      std::optional<std::string> message,
                                                      std::optional<std::string> cancelButton,
                                                      std::vector<std::string> otherButtons, int tag,
                                                      std::function<void(AlertController&, int)> clicked);

    const std::optional<std::string>& alertTitle() const { return m_title; }
    void setAlertTitle(std::optional<std::string> t) { m_title = std::move(t); }
    const std::optional<std::string>& message() const { return m_message; }
    void setMessage(std::optional<std::string> m) { m_message = std::move(m); }
    AlertStyle preferredStyle() const { return m_style; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void addAction(std::string title, AlertActionStyle style,
                   std::function<void(AlertController&)> handler = {});
    const std::vector<AlertAction>& actions() const { return m_actions; }
    std::vector<std::string> buttonTitles() const;
    void setActionEnabled(int index, bool enabled);
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return m_textFields; }

    // A view of the caller's (a picker, say) shown below the message, at its own height and the box's
    // width; the caller keeps reading it while the alert shows.
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<View> view);
    // Fonts and colours of the title and message, and the buttons' tint; absent: the standard look.
    void setTitleFont(std::optional<Font> font, std::optional<Color> colour = std::nullopt);
    void setMessageFont(std::optional<Font> font, std::optional<Color> colour = std::nullopt);
    const std::optional<Color>& buttonTint() const { return m_buttonTint; }
    void setButtonTint(std::optional<Color> tint);

    // Asked before a press closes the alert; false keeps it open and runs no handler.
    std::function<bool(AlertController&, int buttonIndex)> shouldClose;
    // When another alert is showing, wait for it to close instead of showing on top.
    bool queuesBehindOthers() const { return m_queues; }
    void setQueuesBehindOthers(bool q) { m_queues = q; }
    // Runs after the alert closed (any button).
    std::function<void(AlertController&, int buttonIndex)> didDismiss;

    // Shows it without a presenting controller.
    void show();
    // The user's press of button `index`; false when out of range, disabled, vetoed or not showing.
    bool pressButton(int index);
    // Closes without pressing a button.
    void dismiss();
    bool isShowing() const { return m_showing; }
    int pressedButtonIndex() const { return m_pressed; }

    void loadView() override;
    nlohmann::json toJson() const;

private:
    friend class Presenter;
    AlertController() = default;
    void rebuild();

    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    AlertStyle m_style = AlertStyle::Alert;
    int m_tag = 0;
    std::vector<AlertAction> m_actions;
    std::vector<std::shared_ptr<TextField>> m_textFields;
    std::shared_ptr<View> m_contentView;
    std::optional<Font> m_titleFont, m_messageFont;
    std::optional<Color> m_titleColour, m_messageColour, m_buttonTint;
    bool m_queues = false;
    bool m_showing = false;
    int m_pressed = -1;
};

} // namespace platform::ui
