#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace testsupport {

// Runs the worker queues and the main loop in rounds until a round finds the main loop with nothing to
// do once the queues' tasks so far have run: an answer handled on main that starts more work gets
// another round, however long the chain. Work that keeps arriving past the limit fails the test instead
// of hanging it. Call from the main thread, with the queues not suspended.
inline bool settle(std::initializer_list<std::shared_ptr<platform::DispatchQueue>> queues,
                   double limitSeconds = 30) {
    using namespace std::chrono;
    const auto end =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(limitSeconds));
    for (;;) {
        for (const auto& queue : queues)
            queue->waitAll();
        // drainFor(0) runs one turn of the loop and says whether there was nothing to run.
        bool ran = false;
        while (!platform::RunLoop::main().drainFor(0)) {
            ran = true;
            if (steady_clock::now() >= end) break;
        }
        if (!ran) return true;
        if (steady_clock::now() >= end) {
            ADD_FAILURE() << "work kept arriving for " << limitSeconds
                          << " s: a task reposting itself, or a worker and the main loop handing work on";
            return false;
        }
    }
}

} // namespace testsupport
