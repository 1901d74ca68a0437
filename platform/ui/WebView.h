#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class Button;
class Label;

// A web page as far as this platform can show one: there is no browser engine, so the view fetches the
// page itself (http and https only, through the shared HTTP client), and draws its title, its address and
// the links it holds, each a button that navigates the view. A page that cannot be fetched shows the
// error instead. It keeps a back list and reports an estimated progress (0.1 when a load starts, 1.0
// when it ends, either way). Main thread only.
class WebView final : public View {
public:
    struct Link {
        std::string title;
        std::string url;
    };

    // The most the view reads of a page, and of its links.
    static constexpr size_t kMaxPageBytes = 2 << 20;
    static constexpr size_t kMaxLinks = 40;

    WebView();
    ~WebView() override;
    std::string typeName() const override { return "WebView"; }

    // Whether the text is a link the view loads: http or https with a host, nothing else (no file:,
    // javascript:, data: or custom schemes).
    static bool isLoadableUrl(const std::string& text);

    // Starts loading the page; false (and nothing loaded) for a link isLoadableUrl refuses. A load adds to
    // the back list once it starts.
    bool loadRequest(const std::string& url);
    bool canGoBack() const { return m_history.size() > 1; }
    bool goBack();
    bool isLoading() const { return m_loading; }

    // What the view shows now.
    std::optional<std::string> url() const;
    const std::string& title() const { return m_title; }
    const std::vector<Link>& links() const { return m_links; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::vector<std::string>& history() const { return m_history; }
    double estimatedProgress() const { return m_progress; }

    // Called with each new estimated progress.
    std::function<void(double)> onProgress;

    // Follows the link at that index, as a tap on it does.
    bool followLink(size_t index);

    void layoutSubviews() override;

    // The title and the links of an HTML text, for the view and for tests; relative links are resolved
    // against the page's address and only loadable ones are kept.
    static std::string pageTitle(const std::string& html);
    static std::vector<Link> pageLinks(const std::string& html, const std::string& baseUrl);

private:
    void start(const std::string& url);
    void finished(uint64_t generation, const std::string& url, int status, const std::string& body,
                  const std::string& error);
    void setProgress(double progress);
    void rebuild();

    std::vector<std::string> m_history;
    std::string m_title;
    std::vector<Link> m_links;
    std::optional<std::string> m_error;
    double m_progress = 0;
    bool m_loading = false;
    uint64_t m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_urlLabel;
    std::shared_ptr<Label> m_errorLabel;
    std::vector<std::shared_ptr<Button>> m_linkButtons;
};

} // namespace platform::ui
