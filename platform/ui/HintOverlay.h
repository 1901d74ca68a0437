#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class HintOverlay;

// What a screen tells the hint overlay it shows. Both calls are optional.
class HintOverlayDelegate {
public:
    virtual ~HintOverlayDelegate() = default;
    // The spotlights of message `index`, asked once when that message shows. Each rectangle's origin is
    // a spotlight's centre and its width the spotlight's radius (its height is not used).
    virtual std::vector<Rect> hintOverlaySpotlights(HintOverlay& /*overlay*/, int /*index*/) { return {}; }
    // The overlay went away (the person tapped through its last message, or close() was called).
    virtual void hintOverlayDidClose(HintOverlay& /*overlay*/) {}
};

// A first-run guide: a dimmed layer over a screen showing one message at a time, with round
// spotlights on the controls the message is about. A tap anywhere shows the next message; a tap on
// the last one closes it. Drawn by the display as plain views: the veil, a ring per spotlight and the
// message label.
//
//   auto hint = HintOverlay::show(*navigationController()->view(), {text}, weakDelegate);
//   ... delegate: hintOverlaySpotlights(...) answers the areas, hintOverlayDidClose(...) drops `hint`.
class HintOverlay : public View {
public:
    static constexpr double kVeilAlpha = 0.7;

    // Fills `host`, shows the first message and returns the overlay (the host holds it while it shows).
    static std::shared_ptr<HintOverlay> show(View& host, std::vector<std::string> messages,
                                             std::weak_ptr<HintOverlayDelegate> delegate);

    // Whether a hint overlay is on a screen now.
    static bool anyShowing();
    // Runs `fn` on the main thread at once when no hint overlay shows, else once the last one has gone: a
    // message that arrives while a person reads a hint waits for it instead of dimming the screen twice.
    static void whenNoneShows(std::function<void()> fn);

    const std::vector<std::string>& messages() const { return m_messages; }
    int currentIndex() const { return m_index; }
    std::string currentMessage() const;
    // The spotlights of the message showing, as the delegate gave them.
    const std::vector<Rect>& spotlights() const { return m_spotlights; }
    bool isShowing() const { return superview() != nullptr; }

    // Asks the delegate again for the spotlights of the message showing (its controls appeared late).
    void reloadSpotlights();
    // Covers the view it was shown over again after that view changed size (a turned device); a resized
    // overlay asks for its spotlights again. The screen showing the hint calls it as it lays itself out.
    void fitHost();
    // The next message, or close after the last one.
    void next();
    // Removes the overlay and tells the delegate, once.
    void close();

    bool performTap(Point p) override;
    void layoutSubviews() override;

    HintOverlay(std::vector<std::string> messages, std::weak_ptr<HintOverlayDelegate> delegate);

private:
    void showMessage(int index);

    std::vector<std::string> m_messages;
    std::weak_ptr<HintOverlayDelegate> m_delegate;
    int m_index = -1;
    bool m_closed = false;
    std::vector<Rect> m_spotlights;
    // The overlay's size when the spotlights were asked for.
    Size m_spotlightsSize;
    std::shared_ptr<View> m_veil;
    std::vector<std::shared_ptr<View>> m_rings;
    std::shared_ptr<Label> m_label;
};

} // namespace platform::ui
