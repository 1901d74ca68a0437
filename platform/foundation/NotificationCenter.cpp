/*
 * Delivers notifications by name to registered callbacks on the posting thread. addObserver stores
 * a shared observer in the center's map and hands back a token holding a weak link to the center.
 * deliver copies the name's list under the center lock and then calls each observer outside it,
 * recording the calling thread in the observer. Removal erases the observer from the map, marks it
 * removed, and waits until no other thread is inside its callback. The center lock and an
 * observer's lock are never held together.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace detail {

struct NotificationObserver {
    std::string name;
    std::function<void(const Notification&)> callback;

    std::mutex mutex;
    std::condition_variable callsChanged;
    bool removed = false;
    std::vector<std::thread::id> callers; // one entry per call in progress (calls nest through posts)

    // Call with mutex held. Entries equal to self are nested calls on this thread, which a remover
    // must not wait for.
    bool calledElsewhereLocked(std::thread::id self) const {
        return std::any_of(callers.begin(), callers.end(), [&](std::thread::id id) { return id != self; });
    }
};

struct NotificationCenterState {
    std::mutex mutex;
    std::map<std::string, std::vector<std::shared_ptr<NotificationObserver>>> observers;
};

} // namespace detail

namespace {

void removeObserver(detail::NotificationCenterState* center, detail::NotificationObserver& observer,
                    const std::shared_ptr<detail::NotificationObserver>& handle) {
    // Null when the center state is already gone; the observer is still marked removed and waited
    // on.
    if (center) {
        std::lock_guard lock(center->mutex);
        auto it = center->observers.find(observer.name);
        if (it != center->observers.end()) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), handle), list.end());
            // The name's entry is dropped once its last observer leaves, so deliver finds nothing
            // for it.
            if (list.empty()) center->observers.erase(it);
        }
    }
    std::unique_lock lock(observer.mutex);
    observer.removed = true;
    auto self = std::this_thread::get_id();
    // A call on this thread, such as an observer removing itself, is excluded from the wait so it
    // cannot deadlock.
    observer.callsChanged.wait(lock, [&] { return !observer.calledElsewhereLocked(self); });
}

} // namespace

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The observer held before is unregistered before this token takes over another one.
        reset();
        m_center = std::move(other.m_center);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

void ObserverToken::reset() {
    // Moved out first so the token reads inactive and a second reset returns at once.
    auto observer = std::move(m_observer);
    m_observer = nullptr;
    if (!observer) return;
    auto center = m_center.lock();
    m_center.reset();
    removeObserver(center.get(), *observer, observer);
}

NotificationCenter::NotificationCenter() : m_state(std::make_shared<detail::NotificationCenterState>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // never destroyed: tokens may outlive statics
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name,
                                              std::function<void(const Notification&)> callback) {
    auto observer = std::make_shared<detail::NotificationObserver>();
    observer->name = name;
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers[name].push_back(observer);
    }
    return ObserverToken(m_state, std::move(observer));
}

void NotificationCenter::post(const std::string& name, Value::Dictionary userInfo) {
    deliver(Notification{name, std::move(userInfo), std::nullopt});
}

void NotificationCenter::postWithObject(const std::string& name, Value object, Value::Dictionary userInfo) {
    deliver(Notification{name, std::move(userInfo), std::move(object)});
}

void NotificationCenter::deliver(const Notification& notification) {
    const std::string& name = notification.name;
    std::vector<std::shared_ptr<detail::NotificationObserver>> targets;
    {
        std::lock_guard lock(m_state->mutex);
        auto it = m_state->observers.find(name);
        if (it == m_state->observers.end()) return;
        // A copy, so callbacks may add or remove observers. One added during this post is not
        // called for it.
        targets = it->second;
    }
    auto self = std::this_thread::get_id();
    for (auto& observer : targets) {
        {
            std::lock_guard lock(observer->mutex);
            // The removed check and the caller entry share one lock. A remover therefore either
            // sees this call and waits for it, or the callback is skipped.
            if (observer->removed || !observer->callback) continue;
            observer->callers.push_back(self);
        }
        // Bookkeeping survives a throwing callback, or a remover would wait forever.
        struct Done {
            detail::NotificationObserver& observer;
            std::thread::id self;
            ~Done() {
                std::lock_guard lock(observer.mutex);
                // Erases one entry for this thread; nested calls leave equal entries, so any one
                // of them serves.
                observer.callers.erase(std::find(observer.callers.begin(), observer.callers.end(), self));
                observer.callsChanged.notify_all();
            }
        } done{*observer, self};
        observer->callback(notification);
    }
}

} // namespace platform
