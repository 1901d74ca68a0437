/*
 * Fetches an http(s) page through the shared HTTP client and turns it into a title, an address
 * line and a column of link buttons, since the view has no engine to render HTML. loadRequest and
 * goBack edit the back list and call start, which clears what is shown, rebuilds the subviews and
 * sends the request. The callback reaches finished, which fills in the title, links or error and
 * rebuilds again. A generation counter and the weak m_alive pointer decide whether a reply still
 * applies. The HTML is scanned with plain string searches over a lowercased copy whose byte
 * offsets match the original.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Http.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SafeArea.h"

namespace platform::ui {

namespace {

constexpr double kMargin = 16;
constexpr double kTitleHeight = 56;
constexpr double kLineHeight = 24;
constexpr double kLinkHeight = 44;
constexpr double kStartedProgress = 0.1;
// plainText's default cap, used for page titles and link text; link addresses pass kMaxPageBytes
// instead.
constexpr size_t kMaxTitle = 200;

// Lowercases byte by byte without changing the length, so positions found in the copy also index
// the original text.
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Tags dropped, the common entities decoded, white space collapsed, in one pass over the text; the
// pass ends once the result is longer than anything shown.
std::string plainText(std::string_view html, size_t limit = kMaxTitle) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}, {"&amp;", '&'}};
    std::string out;
    // White space of any kind becomes one space, never at the start or after another space, so "
    // a \n\t b" yields "a b".
    auto add = [&out](char c) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    };
    bool inTag = false;
    // The loop stops once out holds limit+1 characters; trailing spaces are then trimmed and the
    // result cut to limit, so a title never exceeds 200 characters.
    for (size_t i = 0; i < html.size() && out.size() <= limit; ++i) {
        const char c = html[i];
        // Everything between a "<" and the next ">" is skipped, and the brackets themselves
        // produce no output.
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            char decoded = c;
            // An ampersand that starts none of the listed entities is kept as is; a matched one
            // moves i to its last character, and the decoded char still goes through add, so
            // "&nbsp;" collapses like any space.
            if (c == '&')
                for (const auto& [name, value] : kEntities)
                    if (html.substr(i, name.size()) == name) {
                        decoded = value;
                        i += name.size() - 1;
                        break;
                    }
            add(decoded);
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > limit) out.resize(limit);
    return out;
}

// "https://host" of an http(s) link (without path), or empty.
std::string originOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t pathStart = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, pathStart);
}

// Turns an href found on the page at base into an absolute address, or empty when no link should
// be made.
std::string resolved(const std::string& href, const std::string& base) {
    if (href.empty() || href[0] == '#') return {};
    const std::string lower = lowered(href);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return href;
    if (href.rfind("//", 0) == 0) return base.substr(0, base.find(':') + 1) + href;
    // A colon before any "/", "?" or "#" marks another scheme such as "mailto:"; when none of
    // those appear, find_first_of is npos and any colon counts.
    if (href.find(':') != std::string::npos && href.find(':') < href.find_first_of("/?#"))
        return {}; // other schemes
    const std::string origin = originOf(base);
    if (origin.empty()) return {};
    if (href[0] == '/') return origin + href;
    std::string path = base.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return origin + (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + href;
}

} // namespace

// The three labels are built once and stay as subviews; rebuild only changes their text and
// replaces the link buttons.
WebView::WebView() {
    setBackgroundColor(Color::white(1));
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Font::boldSystem(20));
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setAccessibilityIdentifier("webPageTitle");
    m_urlLabel = std::make_shared<Label>();
    m_urlLabel->setFont(Font::system(13));
    m_urlLabel->setTextColor(Color::gray());
    m_urlLabel->setAccessibilityIdentifier("webPageUrl");
    m_errorLabel = std::make_shared<Label>();
    m_errorLabel->setFont(Font::system(15));
    m_errorLabel->setTextColor(Color::rgb255(200, 40, 40));
    m_errorLabel->setNumberOfLines(0);
    m_errorLabel->setAccessibilityIdentifier("webPageError");
    m_errorLabel->setHidden(true);
    addSubview(m_titleLabel);
    addSubview(m_urlLabel);
    addSubview(m_errorLabel);
}

// Pending requests hold only a weak pointer to m_alive, so once this view and its m_alive are
// destroyed their callbacks return without touching it.
WebView::~WebView() {
    *m_alive = false;
}

bool WebView::isLoadableUrl(const std::string& text) {
    const std::string lower = lowered(text);
    size_t hostStart = 0;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    // Control characters, space and DEL anywhere in the address refuse it; bytes above 0x7f pass.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f) return false;
    const size_t hostEnd = text.find_first_of("/?#", hostStart);
    std::string authority =
        text.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // Credentials in a link are not a host.
    if (authority.find('@') != std::string::npos) authority = authority.substr(authority.rfind('@') + 1);
    const std::string host = authority.rfind('[', 0) == 0 ? authority.substr(0, authority.find(']') + 1)
                                                          : authority.substr(0, authority.find(':'));
    return !host.empty();
}

bool WebView::loadRequest(const std::string& url) {
    if (!isLoadableUrl(url)) return false;
    // The address joins the back list before the reply arrives, so url() reports it while loading
    // and a failed load still stays in the history.
    m_history.push_back(url);
    start(url);
    return true;
}

bool WebView::goBack() {
    if (!canGoBack()) return false;
    // The current page is dropped and the previous one fetched again without being pushed, since
    // it is already the last entry; canGoBack guarantees that one is left.
    m_history.pop_back();
    start(m_history.back());
    return true;
}

bool WebView::followLink(size_t index) {
    if (index >= m_links.size()) return false;
    // Copied first: loadRequest reaches start, which clears m_links, so a reference into it would
    // dangle.
    const std::string url = m_links[index].url;
    return loadRequest(url);
}

std::optional<std::string> WebView::url() const {
    if (m_history.empty()) return std::nullopt;
    return m_history.back();
}

void WebView::start(const std::string& url) {
    // Each load gets a new generation and finished compares it against the latest: with A then B
    // started, A's late reply carrying 1 is ignored once B holds 2.
    const uint64_t generation = ++m_generation;
    m_loading = true;
    m_title.clear();
    m_links.clear();
    m_error.reset();
    // Rebuilding now removes the previous page's buttons and shows the address as the title until
    // the reply arrives.
    rebuild();
    setProgress(kStartedProgress);
    HttpRequest request;
    request.url = url;
    request.timeout = 30;
    request.maxBodyBytes = kMaxPageBytes;
    std::weak_ptr<bool> alive = m_alive;
    // The callback captures this as a raw pointer; a failed alive.lock() means the view is gone.
    // The generation and url go along so finished can tell stale replies apart and resolve links
    // against the address that was requested.
    HttpClient::shared()->getAsync(std::move(request), [this, alive, generation, url](HttpResponse response) {
        if (!alive.lock()) return;
        finished(generation, url, response.status, response.body, response.error);
    });
}

void WebView::finished(uint64_t generation, const std::string& url, int status, const std::string& body,
                       const std::string& error) {
    // A later load or a step back replaced this one.
    if (generation != m_generation) return;
    m_loading = false;
    // A transport error wins over the status; otherwise any status outside 200–299 is an error, so
    // 304 or 404 gives "(HTTP 304)" or "(HTTP 404)".
    if (!error.empty())
        m_error = "The page could not be loaded: " + error;
    else if (status < 200 || status > 299)
        m_error = "The page could not be loaded (HTTP " + std::to_string(status) + ").";
    if (!m_error) {
        // Title and links are parsed only from a successful body.
        m_title = pageTitle(body);
        m_links = pageLinks(body, url);
    }
    rebuild();
    // Progress reaches 1.0 for failures too.
    setProgress(1.0);
}

void WebView::setProgress(double progress) {
    m_progress = progress;
    if (onProgress) onProgress(progress);
}

void WebView::rebuild() {
    const auto current = url();
    // An empty title falls back to the address; both labels are empty before any load.
    m_titleLabel->setText(m_title.empty() ? current.value_or("") : m_title);
    m_urlLabel->setText(current.value_or(""));
    m_errorLabel->setHidden(!m_error);
    // With the error the address stays, as a link the user can try again.
    m_errorLabel->setText(m_error.value_or(""));
    for (const auto& button : m_linkButtons)
        button->removeFromSuperview();
    m_linkButtons.clear();
    std::vector<Link> shown = m_links;
    // With an error and an address, the only button is a retry of the current address.
    if (m_error && current) shown = {{"Try again: " + *current, *current}};
    for (size_t i = 0; i < shown.size(); ++i) {
        auto button = std::make_shared<Button>();
        button->setTitle(shown[i].title.empty() ? shown[i].url : shown[i].title);
        button->setTitleColor(Color::rgb255(0, 122, 255));
        button->setTitleFont(Font::system(16));
        button->setAccessibilityIdentifier("webPageLink");
        const bool retry = m_error.has_value();
        button->addAction(ControlEvent::TouchUpInside,
                          "openLink:", [this, i, retry, target = shown[i].url](Control&) {
                              // A retry restarts the same address through start, so the back list
                              // does not grow; other buttons call followLink with their index,
                              // which goes through loadRequest and adds to it.
                              if (retry) {
                                  start(target);
                                  return;
                              }
                              followLink(i);
                          });
        addSubview(button);
        m_linkButtons.push_back(std::move(button));
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void WebView::layoutSubviews() {
    // The page's text and links keep inside the safe area: clear of a turned phone's sensor housing.
    const EdgeInsets safe = safeAreaInsetsOn(*this);
    // With no safe-area insets and bounds 375 wide: left 16, width 343; the title sits at y 16,
    // the address at 72, and the error or the first link at 104; with an error the links start at
    // 176.
    const double left = safe.left + kMargin;
    // Clamped at zero for views narrower than the margins and insets.
    const double width = std::max(0.0, bounds().width() - safe.left - safe.right - 2 * kMargin);
    double y = safe.top + kMargin;
    m_titleLabel->setFrame({left, y, width, kTitleHeight});
    y += kTitleHeight;
    m_urlLabel->setFrame({left, y, width, kLineHeight});
    y += kLineHeight + 8;
    if (m_error) {
        m_errorLabel->setFrame({left, y, width, 3 * kLineHeight});
        y += 3 * kLineHeight;
    }
    for (const auto& button : m_linkButtons) {
        button->setFrame({left, y, width, kLinkHeight});
        y += kLinkHeight;
    }
}

std::string WebView::pageTitle(const std::string& html) {
    // Searching a lowercased copy of at most kMaxPageBytes lets "<TITLE>" match; the text is cut
    // from the original html at the same offsets, keeping its case. With no "</title" the rest of
    // the page is passed and plainText stops after kMaxTitle characters.
    const std::string lower = lowered(std::string_view(html).substr(0, kMaxPageBytes));
    const size_t open = lower.find("<title");
    if (open == std::string::npos) return {};
    const size_t start = lower.find('>', open);
    if (start == std::string::npos) return {};
    const size_t end = lower.find("</title", start);
    return plainText(std::string_view(html).substr(start + 1, end == std::string::npos ? std::string::npos
                                                                                       : end - start - 1));
}

// One pass over the page: each tag is read once, and the search for what ends it (its ">", the link's
// "</a") only ever moves forward, so the work grows with the page, not with the page times its tags.
std::vector<WebView::Link> WebView::pageLinks(const std::string& html, const std::string& baseUrl) {
    std::vector<Link> links;
    const std::string lower = lowered(std::string_view(html).substr(0, kMaxPageBytes));
    // page shares html's bytes but only as far as the lowercased copy reaches, so both index the
    // same range.
    const std::string_view page(html.data(), lower.size());
    // The next "</a" and the next "<a" at or after a place, found again only once passed.
    size_t closeTag = 0;
    size_t nextOpen = 0;
    bool closeFound = false;
    auto nextClose = [&](size_t from) {
        // A new search runs only when none has run yet or the cached "</a" lies before from; an
        // npos result is kept, since no later "</a" can exist.
        if (!closeFound || (closeTag != std::string::npos && closeTag < from)) {
            closeTag = lower.find("</a", from);
            closeFound = true;
        }
        return closeTag;
    };
    size_t at = lower.find("<a");
    while (at != std::string::npos && links.size() < kMaxLinks) {
        // "<a" followed by anything but white space, as in "<abbr" or "<area", is not read as a
        // link tag.
        if (at + 2 < lower.size() && !std::isspace(static_cast<unsigned char>(lower[at + 2]))) {
            at = lower.find("<a", at + 2);
            continue;
        }
        const size_t tagEnd = lower.find('>', at);
        // With no ">" after this point no later tag can close either, so the scan ends.
        if (tagEnd == std::string::npos) break;
        // Nothing inside this tag starts another one.
        nextOpen = lower.find("<a", tagEnd + 1);
        const std::string_view tag = std::string_view(lower).substr(at, tagEnd - at);
        // tag is lowercase, so "HREF=" matches too; the value itself is read from page to keep its
        // case.
        const size_t href = tag.find("href=");
        if (href != std::string_view::npos) {
            const size_t valueStart = at + href + 5;
            std::optional<std::string_view> value;
            // A quoted value runs to the matching quote inside the tag; with no such quote value
            // stays empty and the link is dropped. An unquoted one ends at white space or at the
            // tag's ">".
            if (valueStart < tagEnd && (page[valueStart] == '"' || page[valueStart] == '\'')) {
                const size_t close = page.find(page[valueStart], valueStart + 1);
                if (close != std::string_view::npos && close < tagEnd)
                    value = page.substr(valueStart + 1, close - valueStart - 1);
            } else {
                const size_t close = page.find_first_of(" \t\r\n>", valueStart);
                value = page.substr(valueStart, std::min(close, tagEnd) - valueStart);
            }
            const std::string url =
                value ? resolved(plainText(*value, kMaxPageBytes), baseUrl) : std::string();
            if (!url.empty() && isLoadableUrl(url)) {
                // The text ends at the link's "</a", or where the next link starts before it.
                const size_t close = nextClose(tagEnd);
                const size_t textEnd = close == std::string::npos ? close : std::min(close, nextOpen);
                links.push_back({plainText(page.substr(
                                     tagEnd + 1, textEnd == std::string::npos ? 0 : textEnd - tagEnd - 1)),
                                 url});
            }
        }
        // The next start was found after this tag's ">", so a "<a" inside the tag is never read as
        // a tag; the loop also stops at kMaxLinks links.
        at = nextOpen;
    }
    return links;
}

} // namespace platform::ui
