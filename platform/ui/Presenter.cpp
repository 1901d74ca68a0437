/*
 * Keeps the stack of visible alerts, a waiting queue and the history. show either displays an
 * alert at once or queues it. remove takes one down and displays the next queued alert once the
 * stack is empty. display marks the alert as showing, records it, and adds its view to the key
 * window.
 */
#include "platform/ui/Presenter.h"

#include <algorithm>

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Presenter& Presenter::shared() {
    static Presenter p;
    return p;
}

void Presenter::show(std::shared_ptr<AlertController> alert, ViewController* presenter) {
    Application::shared().noteChange();
    // Null, already showing and already queued alerts are ignored, but the change is still noted.
    if (!alert || alert->m_showing) return;
    if (std::find(m_queue.begin(), m_queue.end(), alert) != m_queue.end()) return;
    // The alert holds the presenting controller until it is removed; shared_from_this needs that
    // controller to be owned by a shared_ptr.
    if (presenter) alert->m_presenting = presenter->shared_from_this();
    if (alert->queuesBehindOthers() && !m_visible.empty()) {
        m_queue.push_back(std::move(alert));
        return;
    }
    display(alert);
}

void Presenter::display(const std::shared_ptr<AlertController>& alert) {
    Application::shared().noteChange();
    alert->m_showing = true;
    m_visible.push_back(alert);
    // History records every display, including an alert shown again later.
    m_history.push_back(alert);
    auto view = alert->view();
    // Without a key window the alert is still marked as showing and gets its appearance calls, but
    // no view is added.
    if (auto w = Application::shared().keyWindow()) {
        view->setFrame(w->bounds());
        alert->rebuild();
        w->addSubview(view);
    }
    alert->beginAppearanceTransition(true, true);
    alert->endAppearanceTransition();
}

void Presenter::remove(AlertController& alert) {
    Application::shared().noteChange();
    // A queued alert leaves without appearance calls, since it never appeared.
    auto q = std::find_if(m_queue.begin(), m_queue.end(), [&](auto& a) { return a.get() == &alert; });
    if (q != m_queue.end()) {
        m_queue.erase(q);
        return;
    }
    auto it = std::find_if(m_visible.begin(), m_visible.end(), [&](auto& a) { return a.get() == &alert; });
    if (it == m_visible.end()) return;
    // The local reference keeps the alert alive while its stack entry is erased and its teardown
    // runs.
    auto keep = *it;
    m_visible.erase(it);
    keep->m_showing = false;
    keep->beginAppearanceTransition(false, true);
    if (auto v = keep->viewIfLoaded()) v->removeFromSuperview();
    keep->endAppearanceTransition();
    keep->m_presenting.reset();
    // Queued alerts wait until the whole stack is empty, not just until the top alert leaves.
    if (m_visible.empty() && !m_queue.empty()) {
        auto next = m_queue.front();
        m_queue.pop_front();
        display(next);
    }
}

std::shared_ptr<AlertController> Presenter::topAlert() const {
    return m_visible.empty() ? nullptr : m_visible.back();
}

bool Presenter::pressButton(int index) {
    auto top = topAlert();
    return top && top->pressButton(index);
}

std::shared_ptr<View> Presenter::findViewById(uint64_t id) const {
    // Searched from the bottom alert up; the first match wins.
    for (auto& a : m_visible)
        if (auto v = a->viewIfLoaded())
            if (auto found = v->findViewById(id)) return found;
    return nullptr;
}

bool Presenter::isAlertView(const View* view) const {
    return view && std::any_of(m_visible.begin(), m_visible.end(),
                               [view](const auto& a) { return a->viewIfLoaded().get() == view; });
}

nlohmann::json Presenter::toJson() const {
    nlohmann::json visible = nlohmann::json::array(), queued = nlohmann::json::array();
    for (auto& a : m_visible)
        visible.push_back(a->toJson());
    for (auto& a : m_queue)
        queued.push_back(a->toJson());
    return {{"visible", std::move(visible)}, {"queued", std::move(queued)}};
}

void Presenter::reset() {
    // Unlike remove, this runs no appearance calls, shows nothing from the queue, and also clears
    // the history.
    for (auto& a : m_visible) {
        a->m_showing = false;
        if (auto v = a->viewIfLoaded()) v->removeFromSuperview();
    }
    m_visible.clear();
    m_queue.clear();
    m_history.clear();
}

} // namespace platform::ui
