#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests are the main thread: they pump the main loop themselves.
    platform::RunLoop::registerMainThread();
    // Tests read log lines through Log::Capture; keep stderr for failures.
    platform::Log::setEchoToStderr(getenv("INKSHELF_TEST_LOG") != nullptr);
    return RUN_ALL_TESTS();
}
