// Scripted input for tests: a fake clock, and feed calls that the input-state service applies
// when its pump runs at or after their tick. Restores the service on destruction.
#pragma once

#include <functional>
#include <vector>

#include "platform/toolbox/input_state.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class ScriptedInput {
public:
    static constexpr std::int64_t kTickMicros = 16667; // whole ticks on the fake clock

    ScriptedInput() {
        input::inputState().reset();
        input::inputState().setPump([this] { run(); });
    }
    ~ScriptedInput() { input::inputState().reset(); }
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // At tick t (counted on the clock from now), do f to the feed.
    void at(std::uint32_t t, std::function<void(input::InputFeed&)> f) {
        steps_.push_back({start_ + t, std::move(f), false});
    }
    void tick(int n = 1) { clock.advanceMicros(kTickMicros * n); }
    std::uint32_t elapsed() const { return time::ticks() - start_; }

    FakeClock clock;

private:
    struct Step {
        std::uint32_t due;
        std::function<void(input::InputFeed&)> f;
        bool done;
    };
    void run() {
        for (auto& s : steps_)
            if (!s.done && time::ticks() >= s.due) {
                s.done = true;
                s.f(input::inputState());
            }
    }
    std::uint32_t start_ = time::ticks();
    std::vector<Step> steps_;
};

} // namespace q7n::test
