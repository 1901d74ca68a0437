// What the display's input route takes from the page before a command reaches the main thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/display/DisplayInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto command = platform::display::DisplayInput::parse(body)) {
        nlohmann::json copy = *command; // as the route copies it to the main thread
        (void)copy.dump();
    }
    return 0;
}
