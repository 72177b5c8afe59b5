// Fixtures for tests: a fresh folder root per test and a fake clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "platform/system/clock.h"

namespace q7n::test {

// Makes a fresh temporary folder, points Q7N_ROOT at it for the object's life and removes it
// afterwards, so that every test writes its logs, settings and files in a folder of its own.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A clock that moves only when told to, when code sleeps on it, or, once given a step, by that
// step on every reading of the monotonic clock (so that a busy wait, which only reads the clock,
// runs out as it would on the real one). Installed for the object's life. Thread-safe.
class FakeClock final : public time::Clock {
public:
    explicit FakeClock(std::int64_t unixSeconds = 1'700'000'000, std::int32_t utcOffset = 0);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advanceMicros(std::int64_t us) { now_ += us; }
    void advanceSeconds(double s) { now_ += std::int64_t(s * 1e6); }
    void setUtcOffset(std::int32_t s) { offset_ = s; }
    // Each later reading of the monotonic clock moves it on by us after the reading (0: never).
    void advanceOnRead(std::int64_t us) { step_ = us; }

    std::int64_t wallMicros() override { return wallBase_ + now_; }
    std::int64_t monotonicMicros() override { return now_.fetch_add(step_); }
    std::int32_t utcOffsetSeconds(std::int64_t) override { return offset_; }
    void sleepMicros(std::int64_t us) override {
        if (us > 0) now_ += us;
    }

private:
    std::int64_t wallBase_;
    std::atomic<std::int64_t> now_{0};
    std::atomic<std::int64_t> step_{0};
    std::atomic<std::int32_t> offset_;
};

} // namespace q7n::test
