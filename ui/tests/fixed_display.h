// A main display of one fixed size, for tests that place windows on the screen: the screen is
// hardware, so a test gives its size here. The display in use before comes back at the end.
#pragma once

#include <vector>

#include "platform/system/display.h"

namespace q7n::test {

class FixedDisplay final : public display::Display {
public:
    FixedDisplay(int width, int height) : mode_{width, height}, kept_(&display::mainDisplay()) {
        display::setMainDisplay(this);
    }
    ~FixedDisplay() override { display::setMainDisplay(kept_); }
    FixedDisplay(const FixedDisplay&) = delete;
    FixedDisplay& operator=(const FixedDisplay&) = delete;

    display::DisplayMode current() override { return mode_; }
    std::vector<display::DisplayMode> modes() override { return {mode_}; }
    bool setMode(const display::DisplayMode& mode) override {
        mode_ = mode;
        return true;
    }
    bool reserveFade(double) override { return true; }
    void releaseFade() override {}
    void fadeToBlack(double, bool) override {}
    void fadeFromBlack(double, bool) override {}

private:
    display::DisplayMode mode_;
    display::Display* kept_;
};

} // namespace q7n::test
