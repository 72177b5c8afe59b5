// The registry of hook bags: which slots each bag has, for the start-up list of unset slots.
#include "platform/system/hooks.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/system/hook_registry.h"

namespace q7n::hooks {
namespace {

// Holds borrowed addresses only. They stay valid because Hooks<T>::get() builds the bag in place
// in its static, without a copy or move.
struct Bag {
    const char* name;
    std::vector<const SlotBase*> slots;
};

std::mutex& registryMutex() {
    static std::mutex mu;
    return mu;
}

// A function-local static, as is the mutex, so that bags registering during static initialisation
// in other source files find it constructed.
std::vector<Bag>& registry() {
    static std::vector<Bag> bags;
    return bags;
}

// One per thread, so that two bags built at the same time on different threads do not mix their
// slots.
thread_local Bag* tCollecting = nullptr;

} // namespace

SlotBase::SlotBase(const char* name) : name_(name) {
    // Slots named outside a bag's first construction are not recorded, and copies, such as those
    // Scoped saves, use the copy constructor and never come here.
    if (tCollecting) tCollecting->slots.push_back(this);
}

namespace detail {

Collecting::Collecting(const char* bag) {
    tCollecting = new Bag{bag, {}};
}

Collecting::~Collecting() {
    std::lock_guard lock(registryMutex());
    // Runs once get() has built its return value, so the slot list is complete before other
    // threads can see the bag.
    registry().push_back(std::move(*tCollecting));
    delete tCollecting;
    tCollecting = nullptr;
}

} // namespace detail

namespace {

// Reads each slot's state at the time of the call, so slots filled or restored since registration
// show their present state.
std::vector<std::string> slotsSetOrNot(bool set) {
    std::lock_guard lock(registryMutex());
    std::vector<std::string> out;
    for (const Bag& bag : registry())
        for (const SlotBase* slot : bag.slots)
            if (slot->isSet() == set) out.push_back(std::string(bag.name) + "." + slot->name());
    return out;
}

} // namespace

std::vector<std::string> unsetHookSlots() {
    return slotsSetOrNot(false);
}

std::vector<std::string> filledHookSlots() {
    return slotsSetOrNot(true);
}

} // namespace q7n::hooks

namespace q7n::hooks {
namespace {

// The mutex guards every member. The depth is one number for all threads, so a call on any thread
// counts as inside while a judgement runs on another.
struct CallCounts {
    std::mutex mu;
    std::unordered_map<const SlotBase*, std::uint64_t> all;
    std::unordered_map<const SlotBase*, std::uint64_t> inJudgement;
    // Listener calls by name, and those made inside judgements.
    std::unordered_map<std::string, std::uint64_t> listeners;
    std::unordered_map<std::string, std::uint64_t> listenersInJudgement;
    std::uint64_t judgements = 0;
    int depth = 0;
};

CallCounts& callCounts() {
    static CallCounts counts;
    return counts;
}

std::vector<std::pair<std::string, std::uint64_t>>
named(const std::unordered_map<const SlotBase*, std::uint64_t>& counts,
      const std::unordered_map<std::string, std::uint64_t>& listeners) {
    std::unordered_map<const SlotBase*, std::string> names;
    {
        std::lock_guard lock(registryMutex());
        for (const Bag& bag : registry())
            for (const SlotBase* slot : bag.slots) names[slot] = std::string(bag.name) + "." + slot->name();
    }
    std::unordered_map<std::string, std::uint64_t> byName;
    for (const auto& [slot, n] : counts) {
        const auto found = names.find(slot);
        // Counts are keyed by address, and a copied bag's slots have addresses that no bag
        // registered; all of those add up under one "?".
        byName[found != names.end() ? found->second : std::string("?")] += n;
    }
    for (const auto& [name, n] : listeners) byName["listeners." + name] += n;
    std::vector<std::pair<std::string, std::uint64_t>> out(byName.begin(), byName.end());
    // Equal counts fall back to the name, as the hash map's own order would make the list vary.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

} // namespace

namespace detail {

void countSlotCall(const SlotBase* slot) {
    CallCounts& c = callCounts();
    std::lock_guard lock(c.mu);
    ++c.all[slot];
    if (c.depth > 0) ++c.inJudgement[slot];
}

} // namespace detail

void countListenerCall(const char* name) {
    if constexpr (!kSlotCounting) return;
    CallCounts& c = callCounts();
    std::lock_guard lock(c.mu);
    ++c.listeners[name];
    if (c.depth > 0) ++c.listenersInJudgement[name];
}

namespace detail {} // namespace detail

SlotCallCounts slotCallCounts() {
    CallCounts& c = callCounts();
    std::unordered_map<const SlotBase*, std::uint64_t> all, inJudgement;
    std::unordered_map<std::string, std::uint64_t> listeners, listenersInJudgement;
    SlotCallCounts out;
    {
        // Only the copying happens under this lock. Names are looked up after it is released, so
        // it is never held together with the registry's mutex.
        std::lock_guard lock(c.mu);
        all = c.all;
        inJudgement = c.inJudgement;
        listeners = c.listeners;
        listenersInJudgement = c.listenersInJudgement;
        out.judgements = c.judgements;
    }
    out.bySlot = named(all, listeners);
    out.judgementBySlot = named(inJudgement, listenersInJudgement);
    // The total includes listeners and "?": 5 slot calls, 2 through copies and 3 to listeners give
    // 10.
    for (const auto& [name, n] : out.bySlot) out.calls += n;
    for (const auto& [name, n] : out.judgementBySlot) out.judgementCalls += n;
    return out;
}

void resetSlotCallCounts() {
    CallCounts& c = callCounts();
    std::lock_guard lock(c.mu);
    c.all.clear();
    c.inJudgement.clear();
    c.listeners.clear();
    c.listenersInJudgement.clear();
    // The depth is left alone, since a judgement may be running: zeroed, it would drop to -1 when
    // that one ends, and the next judgement would not be counted.
    c.judgements = 0;
}

JudgementCalls::JudgementCalls() {
    if constexpr (!kSlotCounting) return;
    CallCounts& c = callCounts();
    std::lock_guard lock(c.mu);
    // Only the step from 0 to 1 counts, so a judgement nested in another, which finds the depth at
    // 1, adds nothing.
    if (c.depth++ == 0) ++c.judgements;
}

JudgementCalls::~JudgementCalls() {
    if constexpr (!kSlotCounting) return;
    CallCounts& c = callCounts();
    std::lock_guard lock(c.mu);
    --c.depth;
}

} // namespace q7n::hooks
