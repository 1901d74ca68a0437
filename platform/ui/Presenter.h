#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::ui {

class AlertController;
class View;
class ViewController;

// Every alert and action sheet of the process: the ones showing (the last is on top), the ones waiting
// behind them, and all that were ever shown, so a test or a front end can read and answer them.
// Main thread only.
class Presenter final {
public:
    static Presenter& shared();

    // Shows the alert, or queues it when it waits behind others and one is showing. An alert shown
    // over the key window adds its overlay to the window.
    void show(std::shared_ptr<AlertController> alert, ViewController* presenter = nullptr);
    // Takes an alert off the screen (or the queue); the next queued one shows when none is left.
    void remove(AlertController& alert);

    std::shared_ptr<AlertController> topAlert() const;
    const std::vector<std::shared_ptr<AlertController>>& visibleAlerts() const { return m_visible; }
    std::vector<std::shared_ptr<AlertController>> queuedAlerts() const {
        return {m_queue.begin(), m_queue.end()};
    }
    // Every alert shown so far, in order.
    const std::vector<std::shared_ptr<AlertController>>& history() const { return m_history; }

    // Presses a button of the top alert.
    bool pressButton(int index);

    std::shared_ptr<View> findViewById(uint64_t id) const;
    // Whether the view is the overlay of an alert on screen.
    bool isAlertView(const View* view) const;
    nlohmann::json toJson() const;
    void reset();

private:
    Presenter() = default;
    void display(const std::shared_ptr<AlertController>& alert);

    std::vector<std::shared_ptr<AlertController>> m_visible;
    std::deque<std::shared_ptr<AlertController>> m_queue;
    std::vector<std::shared_ptr<AlertController>> m_history;
};

} // namespace platform::ui
