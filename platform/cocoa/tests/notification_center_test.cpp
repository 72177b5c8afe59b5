/*
 * Checks how a notification centre delivers posts by name and copes with observers added or
 * removed while a post is running. The fixture's record() registers observers that append a label
 * to calls, so the order of delivery can be compared as a plain list of strings. The observers run
 * inside post() itself, which lets the expectations follow directly after it and lets the lambdas
 * capture locals by reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cocoa/notification_center.h"

namespace q7n::cocoa {
namespace {

// A centre of its own per test, so that nothing stays registered in the shared one.
struct NotificationCenterTest : ::testing::Test {
    NotificationCenter center;
    std::vector<std::string> calls;

    NotificationCenter::Token record(const std::string& name, const std::string& label) {
        return center.addObserver(name, [this, label](const plist::Value&) { calls.push_back(label); });
    }
};

TEST_F(NotificationCenterTest, ObserversOfTheNameGetTheUserInformationInTheOrderAdded) {
    std::vector<std::string> names;
    // A missing key or a value that is not a string is recorded as "?", so it shows up as a
    // mismatch in names instead of a null dereference.
    center.addObserver("A", [&](const plist::Value& info) {
        const plist::Value* n = info.find("name");
        names.push_back(n && n->string() ? *n->string() : "?");
    });
    record("A", "second");
    record("B", "other name");
    center.post("A", plist::Dict{{"name", "New"}});
    EXPECT_EQ(names, std::vector<std::string>{"New"});
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_EQ(center.observerCount("A"), 2u);
    center.post("C");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NotificationCenterTest, RemovedObserversAreNotCalledAndUnknownTokensDoNothing) {
    const auto first = record("A", "first");
    record("A", "second");
    center.removeObserver(first);
    center.removeObserver(first);
    // 0 is accepted here as a token that matches nothing, which is why the last check wants a real
    // token to differ from it.
    center.removeObserver(0);
    center.removeObserver(12345);
    center.post("A");
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_NE(first, 0u);
}

TEST_F(NotificationCenterTest, ChangesDuringAPost) {
    // Removal by an earlier observer: the later one is not called, and an observer removing itself
    // finishes its own call. Addition: the new observer waits for the next post.
    NotificationCenter::Token later = 0, self = 0;
    // The token is captured by reference because it is assigned only after this observer has been
    // registered.
    center.addObserver("A", [&](const plist::Value&) {
        calls.push_back("remover");
        center.removeObserver(later);
    });
    self = center.addObserver("A", [&](const plist::Value&) {
        center.removeObserver(self);
        calls.push_back("self removed, still running");
        record("A", "added during the post");
    });
    later = record("A", "removed before its turn");
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "self removed, still running"}));
    calls.clear();
    // By now the self-removing observer is gone, so nothing adds a further observer and the added
    // label appears once.
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "added during the post"}));
}

TEST_F(NotificationCenterTest, APostFromAnObserverRunsWholeFirst) {
    center.addObserver("A", [&](const plist::Value&) {
        calls.push_back("A");
        center.post("B");
    });
    record("B", "B");
    record("A", "A2");
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "A2"}));
}

TEST(NotificationCenterShared, DefaultCenterIsOne) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

} // namespace
} // namespace q7n::cocoa
