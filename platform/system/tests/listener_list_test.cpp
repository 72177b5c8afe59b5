// The listeners of a moment: told only while registered, once however often they registered, a
// listener that leaves while it is told does not keep the others from being told, the first true
// answer ends a question, and every call to a listener counts as a call upward.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/listener_list.h"

namespace q7n::test {
namespace {

struct Listener {
    Listener(std::string n, std::vector<std::string>* h, hooks::ListenerList<Listener>* l)
        : name(std::move(n)), heard(h), list(l) {}
    std::string name;
    std::vector<std::string>* heard;
    hooks::ListenerList<Listener>* list;
    bool leaveWhenTold = false;
    bool answer = false;
    void told() {
        heard->push_back(name);
        if (leaveWhenTold) list->remove(this);
    }
};

std::uint64_t countedAs(const char* name) {
    const std::string key = std::string("listeners.") + name;
    for (const auto& [slot, n] : hooks::slotCallCounts().bySlot)
        if (slot == key) return n;
    return 0;
}

TEST(ListenerList, TellsTheRegisteredOnesEachOnceEvenWhenOneLeavesWhileTold) {
    hooks::ListenerList<Listener> list;
    std::vector<std::string> heard;
    Listener a{"a", &heard, &list}, b{"b", &heard, &list};
    const auto tell = [&] { list.tellAll("test.listeners.told", [](Listener& l) { l.told(); }); };
    const std::uint64_t before = countedAs("test.listeners.told");
    tell(); // none registered
    list.add(&a);
    list.add(&a);
    list.add(nullptr);
    EXPECT_EQ(list.size(), 1);
    tell();
    a.leaveWhenTold = true;
    list.add(&b);
    tell();
    tell();
    list.remove(&b);
    tell();
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "b", "b"}));
    EXPECT_EQ(list.size(), 0);
    if (hooks::kSlotCounting) {
        EXPECT_EQ(countedAs("test.listeners.told") - before, 4u);
    }
}

TEST(ListenerList, AQuestionIsAskedInOrderUntilOneAnswersTrue) {
    hooks::ListenerList<Listener> list;
    std::vector<std::string> heard;
    Listener a{"a", &heard, &list}, b{"b", &heard, &list}, c{"c", &heard, &list};
    const auto ask = [&] {
        return list.anyAnswers("test.listeners.asked", [](Listener& l) {
            l.heard->push_back(l.name);
            return l.answer;
        });
    };
    EXPECT_FALSE(ask());
    for (Listener* l : {&a, &b, &c}) list.add(l);
    b.answer = true;
    EXPECT_TRUE(ask());
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    b.answer = false;
    heard.clear();
    EXPECT_FALSE(ask());
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
} // namespace q7n::test
