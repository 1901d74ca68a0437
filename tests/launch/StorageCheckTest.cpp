// The application delegate's low-space question: when it is asked, what it says, and where "confirm" leads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/StorageScreenOpening.h"
#include "LaunchFixture.h"
#include "platform/foundation/FileSystem.h"

namespace launchtest {
namespace {

using Strings = std::vector<std::string>;
using platform::ui::Presenter;
using platform::ui::ViewController;

// Records where the delegate asked for the storage screen.
class RecordingStorageScreen final : public StorageScreenOpening {
public:
    void presentStorageScreen(ViewController& root) override { opened.push_back(&root); }
    std::vector<ViewController*> opened;
};

class StorageCheckTest : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        makeWindow();
        delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        delegate->setStorageScreenOpening(storageScreen);
    }

    ViewController* root() const { return window->rootViewController().get(); }

    std::shared_ptr<RecordingStorageScreen> storageScreen = std::make_shared<RecordingStorageScreen>();
};

TEST_F(StorageCheckTest, AsksOnlyBelowOneHundredMiBAndNamesTheFreeSpace) {
    struct Case {
        double freeMiB;
        std::optional<std::string> message; // none: no question
    };
    const Case cases[] = {
        {250, std::nullopt},
        {100, std::nullopt},
        {99.5, "Your storage has only 99.500000MB left, do you want to clear your downloaded images?"},
        {0, "Your storage has only 0.000000MB left, do you want to clear your downloaded images?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeMiB);
        Presenter::shared().reset();
        platform::setFreeSpaceOverrideMiB(c.freeMiB);
        delegate->checkStorage();
        auto alert = Presenter::shared().topAlert();
        ASSERT_EQ(alert != nullptr, c.message.has_value());
        if (!alert) continue;
        EXPECT_EQ(alert->tag(), AppDelegate::kCheckStorageAlertTag);
        EXPECT_EQ(alert->alertTitle(), "Sotrage is almost full.");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitles(),
                  (Strings{platform::localizedString("cancel"), platform::localizedString("confirm")}));
        EXPECT_EQ(alert->presentingViewController(), root());
    }
    EXPECT_TRUE(storageScreen->opened.empty()) << "asking opens nothing";
}

TEST_F(StorageCheckTest, ConfirmOpensTheStorageScreenOverTheRootWhenTheRootPresentsNothing) {
    platform::setFreeSpaceOverrideMiB(42.5);

    delegate->checkStorage();
    ASSERT_TRUE(Presenter::shared().pressButton(0));
    EXPECT_TRUE(storageScreen->opened.empty()) << "cancel";

    delegate->checkStorage();
    ASSERT_TRUE(Presenter::shared().pressButton(1));
    EXPECT_EQ(storageScreen->opened, std::vector<ViewController*>{root()});

    // Something else already over the root keeps its place.
    root()->presentViewController(std::make_shared<ViewController>(), false);
    delegate->checkStorage();
    ASSERT_TRUE(Presenter::shared().pressButton(1));
    EXPECT_EQ(storageScreen->opened.size(), 1u);
}

TEST_F(StorageCheckTest, AnAnswerAfterTheDelegateWentOrWithoutAnOpenerDoesNothing) {
    platform::setFreeSpaceOverrideMiB(42.5);
    delegate->setStorageScreenOpening(nullptr);
    delegate->checkStorage();
    ASSERT_TRUE(Presenter::shared().pressButton(1));

    delegate->setStorageScreenOpening(storageScreen);
    delegate->checkStorage();
    delegate.reset();
    ASSERT_TRUE(Presenter::shared().pressButton(1));
    EXPECT_TRUE(storageScreen->opened.empty());
}

} // namespace
} // namespace launchtest
