#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ProgressView;
class WebView;
} // namespace platform::ui

// The in-app web page screen: "Detail" with a "←" that steps back in the page's history and closes the
// screen on the first page, and a thin progress bar along the bottom of the navigation bar while pages
// load. Made with a plain constructor, given URLString, then pushed.
class WebViewController final : public platform::ui::ViewController {
public:
    static constexpr const char* kTitle = "Detail";
    static constexpr const char* kBackTitle = "←";
    static constexpr double kProgressHeight = 2;
    static constexpr double kNavigationBarHeight = 44;
    // After a load ends the bar stays full this long, then empties.
    static constexpr double kProgressResetDelay = 0.5;

    WebViewController() = default;
    ~WebViewController() override;

    const std::optional<std::string>& URLString() const { return m_URLString; }
    void setURLString(std::optional<std::string> url) { m_URLString = std::move(url); }
    std::shared_ptr<platform::ui::WebView> webView() const { return m_webView; }
    // nullptr when nothing is loaded.
    std::shared_ptr<platform::ui::ProgressView> progressView() const { return m_progressView; }

    // The "←" action.
    void back();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void progressChanged(double progress);
    void layOutPage();

    std::optional<std::string> m_URLString;
    std::shared_ptr<platform::ui::WebView> m_webView;
    std::shared_ptr<platform::ui::ProgressView> m_progressView;
    std::optional<platform::RunLoop::TimerId> m_resetTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
