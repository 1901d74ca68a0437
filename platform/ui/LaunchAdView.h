#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Button;
class LaunchAdView;
class Window;

struct LaunchAdConfiguration {
    std::string imageUrl;
    // Handed back on a tap.
    std::optional<std::string> openModel;
    // Longest wait for the image; later, the ad is dropped.
    double waitDuration = 2;
    double duration = 3;
    // Where the image lies on the screen; the rest shows the placeholder.
    Rect frame;
    ContentMode contentMode = ContentMode::ScaleAspectFill;
    // Shown under the ad while it waits and where the image does not reach.
    std::optional<Image> placeholder;
    std::optional<Color> placeholderColor;
    double endScale = 1.5;
    double endDuration = 0.8;
    size_t maxImageBytes = 4 << 20;
};

class LaunchAdViewDelegate {
public:
    virtual ~LaunchAdViewDelegate() = default;
    virtual void launchAdTapped(LaunchAdView& /*view*/, const std::optional<std::string>& /*openModel*/,
                                Point /*point*/) {}
    virtual void launchAdImageLoaded(LaunchAdView& /*view*/, const Image& /*image*/) {}
    virtual void launchAdFinished(LaunchAdView& /*view*/) {}
};

// An image ad over the launch screen: waits for its image (fetched with a deadline and a size cap and
// decoded by the checked decoder), shows it for its duration with a "N Skip" button counting the whole
// seconds down, and ends growing and fading out. A tap on the image reports the open model and ends the
// ad. While a page opened from the ad shows, the countdown pauses. All timing runs on the run loop's
// clock. Main thread only.
class LaunchAdView final : public View {
public:
    enum class Phase { Waiting, Showing, Ending, Gone };

    // Posted by a page opened from the ad while it shows and when it has gone.
    static constexpr const char* kDetailPageWillShowNotification = "LaunchAdDetailPageWillShow";
    static constexpr const char* kDetailPageShowFinishNotification = "LaunchAdDetailPageShowFinish";
    static constexpr const char* kSkipWord = "Skip";

    // Puts the ad over the window's content and starts waiting for its image. The window keeps the view.
    static std::shared_ptr<LaunchAdView> show(Window& window, LaunchAdConfiguration configuration,
                                              std::weak_ptr<LaunchAdViewDelegate> delegate);
    ~LaunchAdView() override;
    std::string typeName() const override { return "LaunchAdView"; }

    Phase phase() const { return m_phase; }
    int secondsLeft() const { return m_secondsLeft; }
    std::string skipTitle() const;
    const LaunchAdConfiguration& configuration() const { return m_configuration; }
    std::shared_ptr<ImageView> adImageView() const { return m_imageView; }
    std::shared_ptr<Button> skipButton() const { return m_skipButton; }

    // The user's actions.
    void skip();
    void tapAd(Point point);

    // The image arrived (the fetch calls this; tests may too).
    void imageArrived(std::optional<Image> image);

    void layoutSubviews() override;

private:
    LaunchAdView(LaunchAdConfiguration configuration, std::weak_ptr<LaunchAdViewDelegate> delegate);
    void fetchImage();
    void tick();
    void end();
    void cancelTimers();

    // Where the ad's picture goes: the configured frame, stretched to a turned screen by the share of
    // each side it had of the screen it was shown on.
    Rect adFrame() const;

    LaunchAdConfiguration m_configuration;
    Size m_shownSize;
    std::weak_ptr<LaunchAdViewDelegate> m_delegate;
    Phase m_phase = Phase::Waiting;
    int m_secondsLeft = 0;
    bool m_paused = false;
    std::optional<RunLoop::TimerId> m_deadline;
    std::optional<RunLoop::TimerId> m_ticker;
    std::shared_ptr<ImageView> m_placeholderView;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_tapArea;
    std::shared_ptr<Button> m_skipButton;
    ObserverToken m_willShowObserver;
    ObserverToken m_finishObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::ui
