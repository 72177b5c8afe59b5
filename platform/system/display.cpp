/*
 * Routes each request for the main display through one borrowed pointer, with a built-in headless
 * object answering while that pointer is null.
 */
#include "platform/system/display.h"

namespace q7n::display {
namespace {

class HeadlessDisplay final : public Display {
public:
    DisplayMode current() override { return mode_; }
    std::vector<DisplayMode> modes() override { return {DisplayMode{1920, 1080}}; }
    bool setMode(const DisplayMode& mode) override {
        mode_ = mode;
        return true;
    }
    bool reserveFade(double) override { return true; }
    void releaseFade() override {}
    void fadeToBlack(double, bool) override {}
    void fadeFromBlack(double, bool) override {}

private:
    DisplayMode mode_{1920, 1080};
};

HeadlessDisplay gHeadless;
Display* gDisplay = nullptr;

} // namespace

Display& mainDisplay() {
    return gDisplay ? *gDisplay : gHeadless;
}
void setMainDisplay(Display* d) {
    // Nothing is owned here, so the caller must keep the display alive until another, or null, is
    // installed.
    gDisplay = d;
}

} // namespace q7n::display
