// Test guards for program state: a value set for one scope and put back at its end, and the worker
// pool opened with a chosen number of tasks.
//
// A test that changes a global (gHasSSE, gOSVersion, a layer's switch) does it through a guard, so
// that the value is restored by the guard's destructor however the test leaves the scope: at its
// end, on an early return, or when a fatal assertion (ASSERT_*) returns from the test body.
#pragma once

#include <utility>

namespace q7n::test {

// Sets `target` to `value` for the guard's life and gives it back its former value afterwards.
// set() changes the value again within the same scope; the one restored stays the first one saved.
template <class T> class ScopedValue {
public:
    ScopedValue(T& target, T value) : target_(target), saved_(target) { target_ = std::move(value); }
    ~ScopedValue() { target_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    void set(T value) { target_ = std::move(value); }
    const T& saved() const { return saved_; }

private:
    T& target_;
    T saved_;
};

template <class T, class U> ScopedValue(T&, U) -> ScopedValue<T>;

} // namespace q7n::test
