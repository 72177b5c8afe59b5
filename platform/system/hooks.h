// The one shape of a call upward: a bag of slots that a lower layer declares and the owner above
// fills at start-up.
//
// A lower layer may not include the layer that answers its call (the build's layering check
// refuses it), so it declares a struct of Slot members, each filled where it is defined with the
// answer the machine gives when that feature is not configured. Callers call a slot as a function
// and never test it: an empty slot cannot exist. Each owner registers one struct:
//
//     struct ExampleLampHooks {      // an example only: no bag of the tree has these names
//         static constexpr const char* kHookBag = "example.lamp";
//         Slot<void()> switchLampOff{"switchLampOff", [] {}};
//     };
//     Hooks<ExampleLampHooks>::get().switchLampOff = [] { ... };   // the owner, at start-up
//     Hooks<ExampleLampHooks>::get().switchLampOff();               // the caller
//
// A slot knows whether an owner filled it. Each bag registers its slots the first time it is
// used, and a bag defined with Q7N_HOOK_BAG at the start of the program, so the start-up log can
// list the slots still unset (logUnsetHooks, platform/log/hook_report.h). Tests replace slots
// inside a Hooks<T>::Scoped, which puts the whole bag back at its end.
//
// Slots are assigned on the main thread before the work that calls them starts; calling a slot
// is as thread-safe as the function it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The counting build (CMake option Q7N_SLOT_COUNTS, off by default): every slot call is counted,
// so that a run can say how often it asked upward and through which slots.
#ifndef Q7N_SLOT_COUNTS
#define Q7N_SLOT_COUNTS 0
#endif

namespace q7n::hooks {

class SlotBase;

inline constexpr bool kSlotCounting = Q7N_SLOT_COUNTS != 0;

namespace detail {
void countSlotCall(const SlotBase* slot);
} // namespace detail

// A call upward that goes to listeners registered with a lower layer rather than through a slot
// (a window that watches the judgements while it is open, a peer that takes its share of the idle
// step while it is configured): counted like a slot call under "listeners.<name>", once per
// listener called, so that the figures of a run show every call upward however it is made.
void countListenerCall(const char* name);

class SlotBase {
public:
    const char* name() const { return name_; }
    // True once an owner (or a test) filled the slot.
    bool isSet() const { return set_; }

protected:
    // A slot defined with its "not configured" answer; registers with the bag being built.
    explicit SlotBase(const char* name);
    // A slot made from an owner's function (a bag the owner fills and hands to Hooks<T>::set).
    SlotBase() : set_(true) {}
    SlotBase(const SlotBase&) = default;
    // The name belongs to the place the slot was defined; only the state travels.
    SlotBase& operator=(const SlotBase& other) {
        set_ = other.set_;
        return *this;
    }
    ~SlotBase() = default;

    const char* name_ = nullptr;
    bool set_ = false;
};

template <class Sig> class Slot;

template <class R, class... A> class Slot<R(A...)> : public SlotBase {
    template <class F>
    static constexpr bool kCallable =
        !std::is_same_v<std::decay_t<F>, Slot> && std::is_invocable_r_v<R, std::decay_t<F>&, A...> &&
        !std::is_same_v<std::decay_t<F>, std::nullptr_t>;

public:
    // The "not configured" answer, given where the slot is defined.
    template <class F>
    Slot(const char* name, F notConfigured) : SlotBase(name), fn_(std::move(notConfigured)) {
        static_assert(kCallable<F>, "a slot's default is an answer, never empty");
    }
    // An owner's answer.
    template <class F, class = std::enable_if_t<kCallable<F>>> Slot(F f) : fn_(std::move(f)) {}
    Slot(const Slot&) = default;
    Slot& operator=(const Slot& other) {
        SlotBase::operator=(other);
        fn_ = other.fn_;
        return *this;
    }
    template <class F, class = std::enable_if_t<kCallable<F>>> Slot& operator=(F f) {
        fn_ = std::move(f);
        set_ = true;
        return *this;
    }

    // A better "not configured" answer from the layer that owns what the slot reaches, given as
    // soon as that layer is part of the program (at its start); the slot stays unset.
    template <class F, class = std::enable_if_t<kCallable<F>>> void setNotConfigured(F f) {
        fn_ = std::move(f);
    }

    R operator()(A... args) const {
        if constexpr (kSlotCounting) detail::countSlotCall(this);
        return fn_(std::forward<A>(args)...);
    }

private:
    std::function<R(A...)> fn_;
};

namespace detail {
// Collects the slots of the bag whose default instance is being built on this thread.
class Collecting {
public:
    explicit Collecting(const char* bag);
    ~Collecting();
    Collecting(const Collecting&) = delete;
    Collecting& operator=(const Collecting&) = delete;
};
} // namespace detail

// The bag in use for T. T names itself with `static constexpr const char* kHookBag`.
template <class T> class Hooks {
public:
    static T& get();
    // An owner's registration: the whole bag at once (slots it left at their defaults stay unset).
    static void set(const T& bag) { get() = bag; }

    // Puts the bag back as it was at scope end (tests).
    class Scoped {
    public:
        Scoped() : saved_(get()) {}
        ~Scoped() { get() = saved_; }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        T saved_;
    };
};

template <class T> T& Hooks<T>::get() {
    static T bag = [] {
        detail::Collecting collecting(T::kHookBag);
        return T{};
    }();
    return bag;
}

// "bag.slot" for every registered slot that no owner filled, in registration order.
std::vector<std::string> unsetHookSlots();

// The slot calls counted since the last reset (the counting build; all zero in others). A call
// through a copy of a bag rather than the bag itself is counted under "?".
struct SlotCallCounts {
    std::uint64_t calls = 0;
    // The calls made while a judgement of one object ran (JudgementCalls), and how many ran.
    std::uint64_t judgementCalls = 0;
    std::uint64_t judgements = 0;
    // "bag.slot" and its calls, most called first; the same for the calls inside judgements.
    std::vector<std::pair<std::string, std::uint64_t>> bySlot;
    std::vector<std::pair<std::string, std::uint64_t>> judgementBySlot;
};
SlotCallCounts slotCallCounts();
void resetSlotCallCounts();
// Marks the judgement of one object while it lasts; a judgement inside another counts as part of
// the outer one.
class JudgementCalls {
public:
    JudgementCalls();
    ~JudgementCalls();
    JudgementCalls(const JudgementCalls&) = delete;
    JudgementCalls& operator=(const JudgementCalls&) = delete;
};

} // namespace q7n::hooks

// In the .cpp of the header that declares bag T (whose header says
// `extern template class q7n::hooks::Hooks<T>;`): the one instance of Hooks<T>, and its slots
// registered at the start of every program that links the bag.
#define Q7N_HOOK_BAG_CAT2(a, b) a##b
#define Q7N_HOOK_BAG_CAT(a, b) Q7N_HOOK_BAG_CAT2(a, b)
#define Q7N_HOOK_BAG(...)                                                                                    \
    template class ::q7n::hooks::Hooks<__VA_ARGS__>;                                                         \
    namespace {                                                                                              \
    [[maybe_unused]] const bool                                                                              \
        Q7N_HOOK_BAG_CAT(q7nHookBag_, __COUNTER__) = (::q7n::hooks::Hooks<__VA_ARGS__>::get(), true);        \
    }
