#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the system's social-network composer. No network service exists here, so every service
// reports itself unavailable unless a test (or a setting) makes it available. A composition records
// its text, image and link; the test or front end finishes it done or cancelled. Main thread only.
class SocialComposer final {
public:
    static constexpr const char* kServiceTypeTwitter = "com.apple.social.twitter";
    static constexpr const char* kServiceTypeFacebook = "com.apple.social.facebook";
    static constexpr const char* kServiceTypeSinaWeibo = "com.apple.social.sinaweibo";

    enum class Result { Cancelled = 0, Done = 1 };
    using Completion = std::function<void(Result)>;

    struct Composition {
        std::string service;
        std::string text;
        std::string imageName;
        std::string url;
    };

    static SocialComposer& shared();

    bool isAvailable(const std::string& service) const;
    void setAvailable(const std::string& service, bool available);

    // Opens a composer for an available service; false (and nothing recorded) otherwise.
    bool compose(Composition composition, Completion completion);
    // Every composition opened so far.
    const std::vector<Composition>& compositions() const { return m_compositions; }
    bool isShowing() const { return m_showing; }
    // The person's answer: runs the completion once. False when no composer is open.
    bool finish(Result result);
    // Takes the composer off the screen (its owner's part after the completion).
    void dismiss() { m_showing = false; }

    void resetForTesting();

private:
    SocialComposer() = default;
    std::map<std::string, bool> m_available;
    std::vector<Composition> m_compositions;
    Completion m_pending;
    bool m_showing = false;
};

} // namespace platform
