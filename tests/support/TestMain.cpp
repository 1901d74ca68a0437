#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestProcesses.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests are the main thread: they pump the main loop themselves.
    platform::RunLoop::registerMainThread();
    // Tests read log lines through Log::Capture; keep stderr for failures.
    platform::Log::setEchoToStderr(getenv("INKSHELF_TEST_LOG") != nullptr);
    const int status = runTestsInParts();
    // The exit handlers tear down what queued work uses (OpenSSL's tables among them): every worker is
    // gone before they run. Should one still be stuck, the program ends without running them.
    if (!platform::stopWorkers(std::chrono::seconds(60))) {
        std::fprintf(stderr, "a worker thread was still busy at exit\n");
        std::fflush(nullptr);
        std::_Exit(status == 0 ? 1 : status);
    }
    return status;
}
