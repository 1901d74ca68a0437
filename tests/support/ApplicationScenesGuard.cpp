// Linked into every test program that links the application: before the first test, the scenes the
// process registers become reserved, so a fixture that registers a stand-in under one of their
// identifiers fails at once instead of testing a hand-off against the stand-in.
#include <gtest/gtest.h>

#include "app/ApplicationProcess.h"
#include "platform/ui/Storyboard.h"

namespace {

class ApplicationScenesGuard final : public ::testing::Environment {
public:
    void SetUp() override { platform::ui::Storyboard::reserveScenes(&ApplicationProcess::registerScenes); }
};

[[maybe_unused]] const ::testing::Environment* const kGuard =
    ::testing::AddGlobalTestEnvironment(new ApplicationScenesGuard);

} // namespace
