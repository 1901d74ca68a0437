/*
 * Keeps one registry for the whole process, guarded by a single mutex, that maps each storyboard
 * name to its scene factories, initial scene and segues. A Storyboard object holds only its name
 * and looks its data up on each call, so every object with the same name sees the same
 * registrations. instantiateViewController stamps each new controller with its storyboard and
 * scene identifier. performSegue uses that stamp to find the segue, lets the source veto it,
 * builds and prepares the destination, then shows it according to the segue's kind. reserveScenes
 * records the factory types a registration uses, and from then on registerScene rejects any other
 * factory type under those identifiers.
 */
#include "platform/ui/Storyboard.h"

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <typeindex>

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {
// performer is set only by registerCustomSegue; segues registered with registerSegue keep it
// empty.
struct SegueEntry {
    std::string destination;
    SegueKind kind;
    SeguePerformer performer;
};
struct Board {
    std::map<std::string, Storyboard::Factory> scenes;
    std::string initial;
    std::map<std::pair<std::string, std::string>, SegueEntry> segues; // (source scene, segue id)
};
// Guards boards(), g_reserved and g_recording. It is not recursive, so no registry call may run
// while it is held.
std::mutex g_mutex;
std::map<std::string, Board>& boards() {
    static std::map<std::string, Board> b;
    return b;
}
// (storyboard, scene identifier) -> the kinds of factory allowed under it (reserveScenes).
using SceneKinds = std::map<std::pair<std::string, std::string>, std::set<std::type_index>>;
// clearRegistry leaves this untouched, so reservations last for the rest of the process.
SceneKinds g_reserved;
SceneKinds* g_recording = nullptr; // while reserveScenes runs its registration
} // namespace

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier,
                               Factory factory) {
    std::lock_guard lock(g_mutex);
    // target_type names the stored callable's own type. Every lambda expression has a distinct
    // type, so another lambda with an identical body still counts as a different kind.
    const std::type_index kind(factory.target_type());
    // Recording happens before the check. The check only sees reservations from earlier
    // reserveScenes calls, because g_reserved is filled when a reservation ends.
    if (g_recording) (*g_recording)[{storyboard, identifier}].insert(kind);
    if (auto reserved = g_reserved.find({storyboard, identifier});
        reserved != g_reserved.end() && !reserved->second.count(kind))
        throw std::logic_error("scene \"" + identifier + "\" of " + storyboard +
                               " is reserved: only its own registration may register it");
    // A later registration under the same identifier replaces the earlier factory.
    boards()[storyboard].scenes[identifier] = std::move(factory);
}

// The registration runs against an empty registry, so it can register freely without clashing with
// scenes already registered.
void Storyboard::reserveScenes(const std::function<void()>& registration) {
    std::map<std::string, Board> saved;
    SceneKinds recorded;
    {
        std::lock_guard lock(g_mutex);
        // The live registry is moved into saved and put back by Restore, so the registration's own
        // scenes do not stay registered.
        saved.swap(boards());
        g_recording = &recorded;
    }
    struct Restore {
        std::map<std::string, Board>& saved;
        SceneKinds& recorded;
        // A destructor runs both on a normal return and when registration throws, so either way
        // the registry comes back and whatever was recorded is reserved.
        ~Restore() {
            std::lock_guard lock(g_mutex);
            g_recording = nullptr;
            boards().swap(saved);
            for (auto& [scene, kinds] : recorded)
                g_reserved[scene].insert(kinds.begin(), kinds.end());
        }
    } restore{saved, recorded};
    // Called without the lock held, because registerScene takes the same non-recursive mutex.
    registration();
}

void Storyboard::setInitialScene(const std::string& storyboard, const std::string& identifier) {
    std::lock_guard lock(g_mutex);
    boards()[storyboard].initial = identifier;
}

void Storyboard::registerSegue(const std::string& storyboard, const std::string& sourceScene,
                               const std::string& segueIdentifier, const std::string& destinationScene,
                               SegueKind kind) {
    std::lock_guard lock(g_mutex);
    // Registering the same (source, identifier) pair again replaces the earlier segue.
    boards()[storyboard].segues[{sourceScene, segueIdentifier}] = {destinationScene, kind, {}};
}

void Storyboard::registerCustomSegue(const std::string& storyboard, const std::string& sourceScene,
                                     const std::string& segueIdentifier, const std::string& destinationScene,
                                     SeguePerformer performer) {
    std::lock_guard lock(g_mutex);
    boards()[storyboard].segues[{sourceScene, segueIdentifier}] = {destinationScene, SegueKind::Custom,
                                                                   std::move(performer)};
}

void Storyboard::clearRegistry() {
    std::lock_guard lock(g_mutex);
    boards().clear();
}

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name) {
    std::lock_guard lock(g_mutex);
    if (!boards().count(name)) return nullptr;
    // Uses new rather than make_shared because the constructor is private. Each call returns a
    // separate object over the same shared data.
    return std::shared_ptr<Storyboard>(new Storyboard(name));
}

std::string Storyboard::deviceStoryboardName() {
    return Device::current().isPad() ? "Main_iPad" : "Main_iPhone";
}

bool Storyboard::hasScene(const std::string& identifier) const {
    std::lock_guard lock(g_mutex);
    auto& b = boards()[m_name];
    return b.scenes.count(identifier) > 0;
}

std::string Storyboard::segueDestination(const std::string& sourceScene,
                                         const std::string& segueIdentifier) const {
    std::lock_guard lock(g_mutex);
    auto& b = boards()[m_name];
    auto it = b.segues.find({sourceScene, segueIdentifier});
    return it == b.segues.end() ? std::string() : it->second.destination;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier) {
    Factory factory;
    {
        std::lock_guard lock(g_mutex);
        auto& b = boards()[m_name];
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself call into the registry without deadlocking.
        if (auto it = b.scenes.find(identifier); it != b.scenes.end()) factory = it->second;
    }
    if (!factory) {
        platform::log("Storyboard (%s) doesn't contain a view controller with identifier '%s'",
                      m_name.c_str(), identifier.c_str());
        return nullptr;
    }
    auto vc = factory();
    if (vc) {
        // shared_from_this needs this board to be owned by a shared_ptr, which named() guarantees.
        // The stamp is what performSegue later uses to look up segues from this controller.
        vc->m_storyboard = shared_from_this();
        vc->m_storyboardId = identifier;
    }
    return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    std::string initial;
    {
        std::lock_guard lock(g_mutex);
        initial = boards()[m_name].initial;
    }
    // An unset initial scene yields null without a log line.
    return initial.empty() ? nullptr : instantiateViewController(initial);
}

bool Storyboard::performSegue(ViewController& source, const std::string& identifier, const std::any& sender) {
    // Null for a controller not made by instantiateViewController, which leads to the log line and
    // false.
    auto board = source.storyboard();
    std::optional<SegueEntry> entry;
    if (board) {
        std::lock_guard lock(g_mutex);
        auto& b = boards()[board->m_name];
        if (auto it = b.segues.find({source.storyboardIdentifier(), identifier}); it != b.segues.end())
            entry = it->second;
    }
    if (!entry) {
        platform::log("Receiver (%s) has no segue with identifier '%s'", source.typeName().c_str(),
                      identifier.c_str());
        return false;
    }
    // The veto is asked before the destination is built, so a refused segue creates nothing.
    if (!source.shouldPerformSegue(identifier, sender)) return false;
    auto destination = board->instantiateViewController(entry->destination);
    if (!destination) return false;
    // Keeps the source alive until this function returns, even if preparing or presenting releases
    // it elsewhere.
    auto keep = source.shared_from_this();
    StoryboardSegue segue{identifier, &source, destination, entry->kind};
    source.prepareForSegue(segue, sender);
    switch (segue.kind) {
    case SegueKind::Show:
        // Tried in order: the source's enclosing navigation controller, then the source itself if
        // it is a navigation controller, and otherwise a modal presentation.
        if (auto* nav = source.navigationController()) {
            nav->pushViewController(segue.destination, true);
            return true;
        }
        if (auto* nav = dynamic_cast<NavigationController*>(&source)) {
            nav->pushViewController(segue.destination, true);
            return true;
        }
        source.presentViewController(segue.destination, true);
        return true;
    case SegueKind::Present:
        source.presentViewController(segue.destination, true);
        return true;
    case SegueKind::Popover:
        segue.destination->setModalPresentationStyle(ModalPresentationStyle::Popover);
        // The pointer form of any_cast matches only a sender holding exactly shared_ptr<View>. Any
        // other sender leaves the popover without an anchor.
        if (auto* v = std::any_cast<std::shared_ptr<View>>(&sender)) {
            segue.destination->popoverPresentation().sourceView = *v;
            segue.destination->popoverPresentation().sourceRect = (*v)->bounds();
        }
        source.presentViewController(segue.destination, true);
        return true;
    case SegueKind::Custom:
        // A custom segue with no performer returns false even though its destination was already
        // built and prepared.
        if (!entry->performer) return false;
        entry->performer(segue);
        return true;
    }
    return false;
}

} // namespace platform::ui
