#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform::ui {

enum class SegueKind {
    Show,    // push when the source is in a navigation controller, else present
    Present, // modal, with the destination's presentation style
    Popover, // modal popover anchored at the sender when it is a view
    Custom,  // the segue's own performer shows the destination
};

struct StoryboardSegue {
    std::string identifier;
    ViewController* source = nullptr; // not owned: the controller performing the segue
    std::shared_ptr<ViewController> destination;
    SegueKind kind = SegueKind::Show;
};

// How a custom segue shows its destination, once the source has prepared it.
using SeguePerformer = std::function<void(const StoryboardSegue&)>;

// The storyboard stand-in: scenes are factories registered by identifier within a storyboard name
// ("Main_iPhone", "Main_iPad"); segues link a source scene to a destination scene by identifier.
class Storyboard final : public std::enable_shared_from_this<Storyboard> {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory);
    static void setInitialScene(const std::string& storyboard, const std::string& identifier);
    static void registerSegue(const std::string& storyboard, const std::string& sourceScene,
                              const std::string& segueIdentifier, const std::string& destinationScene,
                              SegueKind kind = SegueKind::Show);
    // A segue of kind Custom: `performer` shows the destination.
    static void registerCustomSegue(const std::string& storyboard, const std::string& sourceScene,
                                    const std::string& segueIdentifier, const std::string& destinationScene,
                                    SeguePerformer performer);
    // Drops every registration (tests).
    static void clearRegistry();
    // Tests: the factories `registration` registers become the only ones allowed under their scene
    // identifiers for the rest of the process. Registering one of those identifiers in the same
    // storyboard with any other factory throws std::logic_error, also after clearRegistry(), so a test
    // reaches those scenes only through the registration itself. The registry is left as it was.
    static void reserveScenes(const std::function<void()>& registration);

    // The storyboard of that name; null when no scene was registered in it.
    static std::shared_ptr<Storyboard> named(const std::string& name);
    // "Main_iPad" on tablets, "Main_iPhone" on phones.
    static std::string deviceStoryboardName();
    static std::shared_ptr<Storyboard> main() { return named(deviceStoryboardName()); }

    const std::string& name() const { return m_name; }
    bool hasScene(const std::string& identifier) const;
    // The scene a segue from `sourceScene` leads to; empty when no such segue is registered.
    std::string segueDestination(const std::string& sourceScene, const std::string& segueIdentifier) const;
    // A new controller of the scene, remembering its storyboard and identifier; null (and a log line)
    // for an unknown identifier.
    std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier);
    std::shared_ptr<ViewController> instantiateInitialViewController();

    // ViewController::performSegue: asks shouldPerformSegue, prepares, then shows the destination.
    static bool performSegue(ViewController& source, const std::string& identifier, const std::any& sender);

private:
    explicit Storyboard(std::string name) : m_name(std::move(name)) {}
    std::string m_name;
};

} // namespace platform::ui
