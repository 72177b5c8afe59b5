// The registry of the peers on the line: nothing is called with none registered, each peer once in
// the order it registered however often it is given, a peer that leaves while it is told, the
// first receiver holding a button answers, and every call to a peer counts as a call upward.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/hooks.h"
#include "platform/ui/line_peers.h"

namespace q7n::ui {
namespace {

// Writes down the calls it gets in a log shared by reference, so the order across several
// receivers can be compared. The log must outlive the receiver.
struct Receiver : RemoteControlReceiver {
    Receiver(std::vector<std::string>& into, std::string called, short holding)
        : log(into), name(std::move(called)), button(holding) {}
    short serialButton() override {
        log.push_back(name + " button");
        return button;
    }
    void clearSerialButton() override { log.push_back(name + " clear"); }
    void action() override { log.push_back(name + " action"); }
    std::vector<std::string>& log;
    std::string name;
    short button;
};

// Unregisters the receivers a case registered, whatever it left behind.
struct Registered {
    // The registry outlives a test while the receivers are locals. Declare this after them: it is
    // then destroyed first and takes their pointers out before they dangle, even when a case ends
    // early.
    explicit Registered(std::vector<Receiver*> rs) : all(std::move(rs)) {
        for (Receiver* r : all) remoteControlReceivers().add(r);
    }
    ~Registered() {
        // A receiver listed twice is removed twice; the second removal finds nothing to take out.
        for (Receiver* r : all) remoteControlReceivers().remove(r);
    }
    std::vector<Receiver*> all;
};

// Looks up the count of one listener slot by its name without the "listeners." prefix; a slot with
// no entry counts as 0.
std::uint64_t listenerCalls(const char* name) {
    for (const auto& [slot, calls] : hooks::slotCallCounts().bySlot)
        if (slot == std::string("listeners.") + name) return calls;
    return 0;
}

TEST(LinePeers, NoneRegisteredNothingIsCalledAndNoButtonIsHeld) {
    // The counts are shared by the whole process, so calls made by earlier tests are cleared
    // first.
    hooks::resetSlotCallCounts();
    EXPECT_EQ(remoteSerialButton(), 0);
    clearRemoteSerialButton();
    tellRemoteControlAction();
    tellLineTcpEvents();
    tellLineEvent(5);
    tellResultServers(5);
    tellPlacementLines(2);
    tellHourMeters();
    EXPECT_EQ(hooks::slotCallCounts().calls, 0u);
}

TEST(LinePeers, EachPeerOnceInTheOrderItRegistered) {
    std::vector<std::string> log;
    Receiver a(log, "a", 0), b(log, "b", 0);
    // a is given twice but keeps its first place, so the size is 2 and b still comes after it.
    Registered registered({&a, &b, &a});
    EXPECT_EQ(remoteControlReceivers().size(), 2);
    tellRemoteControlAction();
    clearRemoteSerialButton();
    EXPECT_EQ(log, (std::vector<std::string>{"a action", "b action", "a clear", "b clear"}));
}

TEST(LinePeers, TheFirstReceiverHoldingAButtonAnswers) {
    struct Case {
        const char* name;
        short first, second;
        short answer;
        std::vector<std::string> asked;
    };
    // Asking stops at the first nonzero answer: with 5 and 67 held, b is not asked and its press
    // stays unread. With none held, both are asked and the answer is 0.
    const Case cases[] = {
        {"neither", 0, 0, 0, {"a button", "b button"}},
        {"the second", 0, 67, 67, {"a button", "b button"}},
        {"both: the first", 5, 67, 5, {"a button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        Receiver a(log, "a", c.first), b(log, "b", c.second);
        Registered registered({&a, &b});
        hooks::resetSlotCallCounts();
        EXPECT_EQ(remoteSerialButton(), c.answer);
        EXPECT_EQ(log, c.asked);
        // Builds without slot counting have no numbers to compare, so the log alone decides there.
        if (hooks::kSlotCounting) {
            EXPECT_EQ(listenerCalls("linePeers.remoteControl.serialButton"), c.asked.size());
        }
    }
}

// Both peers remove themselves in the middle of the first round. The second must still be told,
// though the list shrank under the loop; the later rounds then find nobody.
TEST(LinePeers, APeerThatLeavesWhileToldIsToldThisTimeOnly) {
    struct Leaving : LineController {
        void tcpEvents() override {
            ++told;
            lineControllers().remove(this);
        }
        void event(unsigned long e, void*) override { events.push_back(e); }
        int told = 0;
        std::vector<unsigned long> events;
    };
    Leaving first, second;
    lineControllers().add(&first);
    lineControllers().add(&second);
    tellLineTcpEvents();
    tellLineTcpEvents();
    tellLineEvent(6);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 1);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(lineControllers().size(), 0);
}

} // namespace
} // namespace q7n::ui
