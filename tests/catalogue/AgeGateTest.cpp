// The age gate on the source list, and its variant that waits behind other alerts.
#include "catalogue/SourceListFixture.h"

#include "Classes/Catalogue/AgeGate.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"

namespace sourcetest {
namespace {

// Returns the first visible alert whose title equals the localized text for the key, or null when
// none matches, so the tests match on what the alert displays.
std::shared_ptr<AlertController> shownWithTitle(const std::string& key) {
    for (const auto& alert : Presenter::shared().visibleAlerts())
        if (alert->alertTitle() == platform::localizedString(key)) return alert;
    return nullptr;
}

class AgeGateTest : public SourceListTest {
protected:
    // Turns the gate on in the installed configuration for every test here, then makes mangachan
    // the website in use so that tapping another row is a switch the gate can stop.
    void SetUp() override {
        SourceListTest::SetUp();
        auto document = configDocument();
        document["isAgeOn"] = "YES";
        installConfiguration(document);
        useWebsite("mangachan");
    }
};

// Each case starts from a fresh presenter, taps the InkHarbor row, types into the gate's first
// text field and presses a button. Only "17" with YES confirms; " 17" shows the text is matched
// exactly, not trimmed. NO closes the gate without confirming. The refusing cases never set the
// preference, so the last case is the first to confirm.
TEST_F(AgeGateTest, OnlyTheExactCodeConfirmsAndThenTheGateNeverReturns) {
    auto list = openList();
    ASSERT_TRUE(list);
    const IndexPath ink = pathOf("InkHarbor");
    struct Case {
        const char* name;
        const char* typed;
        int button;
        bool closes;
        bool confirmed;
    } cases[] = {
        {"wrong code", "18", AgeGate::kYesButtonIndex, false, false},
        {"padded code", " 17", AgeGate::kYesButtonIndex, false, false},
        {"nothing typed", "", AgeGate::kYesButtonIndex, false, false},
        {"NO, even with the code", "17", AgeGate::kNoButtonIndex, true, false},
        {"right code", "17", AgeGate::kYesButtonIndex, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the presenter between cases removes the gate and note left by the previous
        // case, so shownWithTitle only finds alerts raised by this tap.
        Presenter::shared().reset();
        list->table()->userSelectRow(ink);
        auto gate = shownWithTitle(AgeGate::kTitleKey);
        ASSERT_TRUE(gate) << "the tap asks first";
        EXPECT_EQ(gate->buttonTitles(), (std::vector<std::string>{"NO", "YES"}));
        // Index 1 is "YES", so the pair pins both the title order and that YES carries the Cancel
        // style.
        EXPECT_EQ(gate->actions()[1].style, AlertActionStyle::Cancel);
        // No progress overlay has appeared, so the switch has not started before the gate is
        // answered.
        EXPECT_EQ(Hud::shared().progressHudsShown(), 0u) << "and is dropped";

        auto& field = *gate->textFields().front();
        field.userEnterText(c.typed);
        gate->pressButton(c.button);
        EXPECT_EQ(gate->isShowing(), !c.closes);
        EXPECT_EQ(preferences().boolForKey(AgeGate::kAgeAlertShownKey), c.confirmed);
        // A case that leaves the gate open is a refusal: it must show the note and give the field
        // a red border 1 wide. Closing cases (NO, or the right code) show neither.
        const bool refused = !c.closes;
        EXPECT_EQ(shownWithTitle(AgeGate::kNoteKey) != nullptr, refused) << "the note asks for the code";
        if (refused) {
            EXPECT_EQ(field.borderColor(), Color::red());
            EXPECT_EQ(field.borderWidth(), 1);
        }
        // No switch step is recorded in any case, including the confirming one: answering the gate
        // only stores the preference, and the row must be tapped again to switch.
        EXPECT_TRUE(steps().empty());
    }

    // Confirmed for good: on a reload of the settings too, and the next tap switches at once.
    platform::Preferences::resetStandard();
    EXPECT_FALSE(AgeGate::isNeeded(AppDelegate::sharedAppEntranceJson().get()));
    Presenter::shared().reset();
    list->table()->userSelectRow(ink);
    EXPECT_TRUE(Presenter::shared().visibleAlerts().empty());
    finishSwitch(*list);
    EXPECT_EQ(StaticParameters::websiteInUse(), "InkHarbor");
}

TEST_F(AgeGateTest, BoxOfAnotherLanguageAsksTooAndStaysClear) {
    auto list = openList();
    ASSERT_TRUE(list);
    // The checkbox of a website listed under another language also raises the gate. The box stays
    // off, no overlay appears and the website in use is unchanged while the gate is unanswered.
    auto box = cellAt(*list, pathOf("漫画岛"))->checkbox();
    ASSERT_TRUE(box->sendTap());
    EXPECT_TRUE(shownWithTitle(AgeGate::kTitleKey));
    EXPECT_FALSE(box->isOn());
    EXPECT_EQ(Hud::shared().progressHudsShown(), 0u);
    EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
}

// The gate is needed only when isAgeOn is exactly "YES" and the confirmation is false; "yes" in
// lower case counts as off. showIfNeeded returns whether it presented, and exactly one alert is
// visible when it did.
TEST_F(AgeGateTest, GateStaysAwayWhenSwitchedOffOrConfirmed) {
    struct Case {
        const char* name;
        const char* isAgeOn;
        bool confirmed;
        bool needed;
    } cases[] = {
        {"on, not confirmed", "YES", false, true},
        {"on, confirmed", "YES", true, false},
        {"off", "NO", false, false},
        {"lower case", "yes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = configDocument();
        document["isAgeOn"] = c.isAgeOn;
        installConfiguration(document);
        preferences().setBool(AgeGate::kAgeAlertShownKey, c.confirmed);
        Presenter::shared().reset();
        // Even with a null first argument and empty options, the gate is shown through the shared
        // presenter, as the alert count below shows.
        EXPECT_EQ(AgeGate::showIfNeeded(AppDelegate::sharedAppEntranceJson().get(), nullptr, {}), c.needed);
        EXPECT_EQ(Presenter::shared().visibleAlerts().size(), c.needed ? 1u : 0u);
    }
}

// With queueBehindOthers, showIfNeeded still returns true but holds the gate while another alert
// is visible. Dismissing that alert brings the gate up. NO then runs onNo and leaves the
// confirmation unset.
TEST_F(AgeGateTest, DetailVariantWaitsBehindAlertsAndLeavesOnNo) {
    // A one-button alert shown first, so the gate has something to wait behind.
    auto earlier = AlertController::make(std::string("earlier"), std::nullopt);
    earlier->addAction("OK", AlertActionStyle::Cancel);
    Presenter::shared().show(earlier);

    bool left = false;
    ASSERT_TRUE(AgeGate::showIfNeeded(AppDelegate::sharedAppEntranceJson().get(), nullptr,
                                      {.queueBehindOthers = true, .onNo = [&] { left = true; }}));
    EXPECT_FALSE(shownWithTitle(AgeGate::kTitleKey)) << "queued behind the earlier alert";
    earlier->pressButton(0);
    auto gate = shownWithTitle(AgeGate::kTitleKey);
    ASSERT_TRUE(gate);
    gate->pressButton(AgeGate::kNoButtonIndex);
    EXPECT_TRUE(left);
    EXPECT_FALSE(preferences().boolForKey(AgeGate::kAgeAlertShownKey));
}

} // namespace
} // namespace sourcetest
