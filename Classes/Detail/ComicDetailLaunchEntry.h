#pragma once

#include <memory>
#include <string>

namespace platform::ui {
class Window;
}

// Opens the detail screen of a comic named at launch (the "INKSHELF_OPEN_COMIC" environment variable
// of the demo and the browser tests) once an index database knows it: the first comic of that exact
// name is pushed onto the selected tab. Waits for the index build, polling every 0.5 s, for at most
// two minutes.
class ComicDetailLaunchEntry final {
public:
    static constexpr const char* kEnvironmentVariable = "INKSHELF_OPEN_COMIC";

    static void openWhenReady(const std::shared_ptr<platform::ui::Window>& window,
                              const std::string& comicName);
};
