// A command from the display's page applied to a screen: whatever the page posts, applying it on the
// main thread neither crashes nor leaves the screen unusable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/display/DisplayInput.h"
#include "platform/ui/Application.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto command = platform::display::DisplayInput::parse(body);
    if (!command) return 0;
    (void)platform::display::DisplayInput::apply(*command);
    (void)platform::ui::Application::shared().snapshot();
    return 0;
}
