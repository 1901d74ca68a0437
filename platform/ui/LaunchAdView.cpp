#include "platform/ui/LaunchAdView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

constexpr double kSkipWidth = 72;
constexpr double kSkipHeight = 32;
constexpr double kSkipMargin = 16;
// Below the status bar's room, or the sensor housing where it reaches further.
constexpr double kSkipStatusBarRoom = 20;
constexpr double kSkipGap = 12;

// The image's area: a tap anywhere on it is a tap on the ad.
class LaunchAdTapArea final : public View {
public:
    explicit LaunchAdTapArea(LaunchAdView* owner) : m_owner(owner) {}
    std::string typeName() const override { return "LaunchAdTapArea"; }
    bool performTap(Point p) override {
        m_owner->tapAd(p);
        return true;
    }

private:
    LaunchAdView* m_owner; // plain non-retaining: the owner holds this view
};

} // namespace

std::shared_ptr<LaunchAdView> LaunchAdView::show(Window& window, LaunchAdConfiguration configuration,
                                                 std::weak_ptr<LaunchAdViewDelegate> delegate) {
    auto view =
        std::shared_ptr<LaunchAdView>(new LaunchAdView(std::move(configuration), std::move(delegate)));
    view->m_shownSize = window.bounds().size;
    view->setFrame(window.bounds());
    window.addSubviewBelowAlerts(view);
    view->fetchImage();
    return view;
}

LaunchAdView::LaunchAdView(LaunchAdConfiguration configuration, std::weak_ptr<LaunchAdViewDelegate> delegate)
    : m_configuration(std::move(configuration)), m_delegate(std::move(delegate)) {
    setAccessibilityIdentifier("launchAd");
    setBackgroundColor(m_configuration.placeholderColor.value_or(Color::white(1)));
    m_placeholderView = std::make_shared<ImageView>();
    m_placeholderView->setContentMode(ContentMode::ScaleAspectFill);
    if (m_configuration.placeholder) m_placeholderView->setImage(m_configuration.placeholder);
    addSubview(m_placeholderView);

    m_imageView = std::make_shared<ImageView>();
    m_imageView->setContentMode(m_configuration.contentMode);
    m_imageView->setAccessibilityIdentifier("launchAdImage");
    m_imageView->setHidden(true);
    addSubview(m_imageView);

    m_tapArea = std::make_shared<LaunchAdTapArea>(this);
    m_tapArea->setAccessibilityIdentifier("launchAdTapArea");
    m_tapArea->setHidden(true);
    addSubview(m_tapArea);

    m_skipButton = std::make_shared<Button>();
    m_skipButton->setTitleColor(Color::white(1));
    m_skipButton->setTitleFont(Font::system(14));
    m_skipButton->setBackgroundColor(Color::white(0, 0.45));
    m_skipButton->setCornerRadius(kSkipHeight / 2);
    m_skipButton->setAccessibilityIdentifier("launchAdSkip");
    m_skipButton->setHidden(true);
    std::weak_ptr<bool> alive = m_alive;
    m_skipButton->addAction(ControlEvent::TouchUpInside, "skip:", [this, alive](Control&) {
        if (alive.lock()) skip();
    });
    addSubview(m_skipButton);

    auto& center = NotificationCenter::defaultCenter();
    m_willShowObserver =
        center.addObserver(kDetailPageWillShowNotification, [this, alive](const Notification&) {
            if (alive.lock()) m_paused = true;
        });
    m_finishObserver =
        center.addObserver(kDetailPageShowFinishNotification, [this, alive](const Notification&) {
            if (alive.lock()) m_paused = false;
        });
}

LaunchAdView::~LaunchAdView() {
    *m_alive = false;
    cancelTimers();
}

std::string LaunchAdView::skipTitle() const {
    return std::to_string(m_secondsLeft) + " " + kSkipWord;
}

void LaunchAdView::layoutSubviews() {
    m_placeholderView->setFrame(bounds());
    m_imageView->setFrame(adFrame());
    m_tapArea->setFrame(adFrame());
    const EdgeInsets safe = safeAreaInsetsOn(*this);
    m_skipButton->setFrame({bounds().width() - safe.right - kSkipMargin - kSkipWidth,
                            std::max(kSkipStatusBarRoom, safe.top) + kSkipGap, kSkipWidth, kSkipHeight});
}

Rect LaunchAdView::adFrame() const {
    const Rect f = m_configuration.frame;
    if (m_shownSize.width <= 0 || m_shownSize.height <= 0 || bounds().size == m_shownSize) return f;
    const double sx = bounds().width() / m_shownSize.width;
    const double sy = bounds().height() / m_shownSize.height;
    return {f.x() * sx, f.y() * sy, f.width() * sx, f.height() * sy};
}

void LaunchAdView::fetchImage() {
    std::weak_ptr<bool> alive = m_alive;
    m_deadline = RunLoop::main().schedule(m_configuration.waitDuration, [this, alive] {
        if (!alive.lock() || m_phase != Phase::Waiting) return;
        // Too late: the application shows without the ad.
        m_deadline.reset();
        log("launch ad: no image within %.1f s, dropped", m_configuration.waitDuration);
        m_phase = Phase::Gone;
        cancelTimers();
        removeFromSuperview();
    });
    HttpRequest request;
    request.url = m_configuration.imageUrl;
    request.timeout = m_configuration.waitDuration;
    request.connectTimeout = m_configuration.waitDuration;
    request.maxBodyBytes = m_configuration.maxImageBytes;
    request.cachePolicy = CachePolicy::ReturnCacheElseLoad;
    if (auto refusal = requestRefusal(request)) {
        log("launch ad: %s", refusal->c_str());
        return; // the deadline drops it
    }
    HttpClient::shared()->getAsync(std::move(request), [this, alive](HttpResponse response) {
        if (!alive.lock() || m_phase != Phase::Waiting) return;
        if (!response.ok()) {
            log("launch ad: image not loaded: %s", response.error.empty()
                                                       ? ("HTTP " + std::to_string(response.status)).c_str()
                                                       : response.error.c_str());
            return;
        }
        // Decoded off the main thread and no larger than the screen: a few bytes may declare a picture of
        // hundreds of megabytes, and the launch waits for nothing else.
        dispatchGlobal([this, alive, body = std::move(response.body), fit = Screen::main().decodeFit()] {
            auto bitmap = media::decodeImage(body, 1, fit);
            std::shared_ptr<const media::Image> shared;
            if (bitmap) shared = std::make_shared<const media::Image>(std::move(*bitmap));
            dispatchMain([this, alive, shared] {
                if (!alive.lock() || m_phase != Phase::Waiting) return;
                if (!shared) {
                    log("launch ad: the image could not be decoded");
                    return;
                }
                imageArrived(Image::fromBitmap(shared, m_configuration.imageUrl));
            });
        });
    });
}

void LaunchAdView::imageArrived(std::optional<Image> image) {
    if (m_phase != Phase::Waiting || !image) return;
    if (m_deadline) RunLoop::main().cancel(*m_deadline);
    m_deadline.reset();
    m_phase = Phase::Showing;
    m_imageView->setImage(image);
    m_imageView->setHidden(false);
    m_tapArea->setHidden(false);
    m_secondsLeft = static_cast<int>(std::ceil(m_configuration.duration));
    m_skipButton->setTitle(skipTitle());
    m_skipButton->setHidden(false);
    setNeedsLayout();
    std::weak_ptr<bool> alive = m_alive;
    // The seconds count from when the ad can be seen: on the browser display, from its first picture.
    Screen::main().whenSeen([this, alive] {
        if (!alive.lock() || m_phase != Phase::Showing) return;
        m_ticker = RunLoop::main().scheduleRepeating(1.0, [this, alive] {
            if (alive.lock()) tick();
        });
    });
    if (auto delegate = m_delegate.lock()) delegate->launchAdImageLoaded(*this, *image);
}

void LaunchAdView::tick() {
    if (m_phase != Phase::Showing || m_paused) return;
    --m_secondsLeft;
    if (m_secondsLeft <= 0) {
        end();
        return;
    }
    m_skipButton->setTitle(skipTitle());
}

void LaunchAdView::skip() {
    if (m_phase == Phase::Showing) end();
}

void LaunchAdView::tapAd(Point point) {
    if (m_phase != Phase::Showing) return;
    auto delegate = m_delegate.lock();
    const auto model = m_configuration.openModel;
    end();
    if (delegate) delegate->launchAdTapped(*this, model, point);
}

void LaunchAdView::end() {
    if (m_phase != Phase::Showing) return;
    m_phase = Phase::Ending;
    cancelTimers();
    m_skipButton->setHidden(true);
    const Rect f = m_imageView->frame();
    const double scale = m_configuration.endScale;
    std::weak_ptr<bool> alive = m_alive;
    // Keep the view alive through the animation even if the window lets go of it.
    auto self = std::static_pointer_cast<LaunchAdView>(shared_from_this());
    View::animate(
        m_configuration.endDuration,
        [&] {
            m_imageView->setFrame({f.x() - f.width() * (scale - 1) / 2, f.y() - f.height() * (scale - 1) / 2,
                                   f.width() * scale, f.height() * scale});
            setAlpha(0);
        },
        [self](bool) {
            self->m_phase = Phase::Gone;
            self->removeFromSuperview();
            if (auto delegate = self->m_delegate.lock()) delegate->launchAdFinished(*self);
        });
}

void LaunchAdView::cancelTimers() {
    if (m_deadline) RunLoop::main().cancel(*m_deadline);
    if (m_ticker) RunLoop::main().cancel(*m_ticker);
    m_deadline.reset();
    m_ticker.reset();
}

} // namespace platform::ui
