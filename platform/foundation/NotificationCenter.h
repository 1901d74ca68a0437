#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
    std::string name;
    Value::Dictionary userInfo;
    // The poster's object; absent when none was given (observers tell "none" from an empty one).
    std::optional<Value> object;
};

namespace detail {
struct NotificationCenterState;
struct NotificationObserver;
} // namespace detail

// Keeps an observer registered while alive. Once reset() (or the destructor) returns, the observer is
// never called again: a call already running on another thread is waited for; one running on this
// thread (the observer removing itself) is not.
class ObserverToken final {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    bool isActive() const { return m_observer != nullptr; }

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<detail::NotificationCenterState> center,
                  std::shared_ptr<detail::NotificationObserver> observer)
        : m_center(std::move(center)), m_observer(std::move(observer)) {}

    std::weak_ptr<detail::NotificationCenterState> m_center;
    std::shared_ptr<detail::NotificationObserver> m_observer;
};

// Delivers a notification to the observers of its name, synchronously on the posting thread, in the order
// they were added. Safe from any thread; observers may post or remove observers (themselves included)
// from their callbacks.
class NotificationCenter final {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] ObserverToken addObserver(const std::string& name,
                                            std::function<void(const Notification&)> callback);
    void post(const std::string& name, Value::Dictionary userInfo = {});
    // The same, carrying an object for the observers.
    void postWithObject(const std::string& name, Value object, Value::Dictionary userInfo = {});

private:
    void deliver(const Notification& notification);

    std::shared_ptr<detail::NotificationCenterState> m_state;
};

} // namespace platform
