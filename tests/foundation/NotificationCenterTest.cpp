#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "support/ThreadTestHelpers.h"

using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

TEST(NotificationCenter, DeliversToObserversOfTheNameInOrderWithUserInfo) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto first = center.addObserver("br_switch_website", [&](const Notification& n) {
        auto* flag = n.userInfo.count("fromSearchVC") ? &n.userInfo.at("fromSearchVC") : nullptr;
        calls.push_back("first " + n.name + (flag && flag->asBool().value_or(false) ? " fromSearchVC" : ""));
    });
    auto second =
        center.addObserver("br_switch_website", [&](const Notification&) { calls.push_back("second"); });
    auto other = center.addObserver("update_his_vc", [&](const Notification&) { calls.push_back("other"); });

    center.post("br_switch_website", {{"fromSearchVC", true}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first br_switch_website fromSearchVC", "second"}));

    calls.clear();
    first.reset();
    {
        ObserverToken moved = std::move(second);
        EXPECT_FALSE(second.isActive());
        center.post("br_switch_website");
    }
    center.post("br_switch_website");
    EXPECT_EQ(calls, (std::vector<std::string>{"second"})) << "a reset or destroyed token stops delivery";
}

TEST(NotificationCenter, ObserversMayRemoveObserversAndPostFromTheirCallbacks) {
    NotificationCenter center;
    std::vector<std::string> calls;
    ObserverToken remover, removed, once, reposter;

    remover = center.addObserver("n", [&](const Notification&) {
        calls.push_back("remover");
        removed.reset(); // registered after us and already picked for this post
    });
    removed = center.addObserver("n", [&](const Notification&) { calls.push_back("removed"); });
    once = center.addObserver("n", [&](const Notification&) {
        calls.push_back("once");
        once.reset(); // itself, mid-call
    });
    reposter = center.addObserver("n", [&](const Notification& n) {
        calls.push_back("reposter " + *n.userInfo.at("depth").asString());
        if (*n.userInfo.at("depth").asString() == "1") center.post("n", {{"depth", "2"}});
    });

    center.post("n", {{"depth", "1"}});
    std::vector<std::string> expected = {"remover", "once", "reposter 1", "remover", "reposter 2"};
    EXPECT_EQ(calls, expected);
}

TEST(NotificationCenter, RemovalFromAnotherThreadStopsDeliveryAndWaitsForARunningCallback) {
    NotificationCenter center;
    testsupport::Gate gate;
    std::atomic<bool> blockerEntered{false}, blockerFinished{false}, laterCalled{false};
    std::atomic<bool> laterRemoved{false}, blockerFinishedAtRemoval{false};

    auto blocker = center.addObserver("n", [&](const Notification&) {
        blockerEntered = true;
        gate.wait();
        blockerFinished = true;
    });
    auto later = center.addObserver("n", [&](const Notification&) { laterCalled = true; });

    std::thread poster([&] { center.post("n"); });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return blockerEntered.load(); }, 30));
    std::thread remover([&] {
        later.reset();
        laterRemoved = true;
        blocker.reset();
        blockerFinishedAtRemoval = blockerFinished.load();
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return laterRemoved.load(); }, 30));
    gate.open();
    remover.join();
    poster.join();

    EXPECT_FALSE(laterCalled);
    EXPECT_TRUE(blockerFinishedAtRemoval);
}

TEST(NotificationCenter, AnObjectIsCarriedOnlyWhenPosted) {
    platform::NotificationCenter center;
    std::vector<std::optional<platform::Value>> seen;
    auto token = center.addObserver("n", [&](const platform::Notification& n) { seen.push_back(n.object); });
    center.post("n");
    center.postWithObject("n", platform::Value(std::string()));
    center.postWithObject("n", platform::Value(3), {{"k", platform::Value(1)}});
    EXPECT_EQ(seen, (std::vector<std::optional<platform::Value>>{std::nullopt, platform::Value(std::string()),
                                                                 platform::Value(3)}));
}
