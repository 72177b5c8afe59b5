// The sleep notification and its sources.
#include "imaging/cache/sleep_queue.h"

#include <utility>

#include "platform/toolbox/idle_wrappers.h"
#include "platform/ui/command_buttons.h"

Boolean gSleepWakeUp = false;

namespace q7n::cache {

namespace {

class NoSleepSource final : public SleepSource {
public:
    bool install(Deliver) override { return false; }
    void remove() override {}
};

std::unique_ptr<SleepSource>& currentSource() {
    // Built on first use and refilled by setSleepSource with a non-null source, so callers
    // dereference it unchecked.
    static std::unique_ptr<SleepSource> source = noSleepSource();
    return source;
}

Boolean isHasSleepFunc = false;

} // namespace

std::unique_ptr<SleepSource> noSleepSource() {
    return std::make_unique<NoSleepSource>();
}

void setSleepSource(std::unique_ptr<SleepSource> source) {
    // Must come before the swap: the old source is told to stop while it still exists, and the
    // cleared flag lets the next SetSleepQ install the new one.
    RemoveSleepQ();
    currentSource() = source ? std::move(source) : noSleepSource();
}

} // namespace q7n::cache

Q7N_HOOK_BAG(q7n::cache::SleepHooks)

void SetSleepQ() {
    using namespace q7n::cache;
    if (isHasSleepFunc) return;
    // The flag takes the source's answer, so after a false a later SetSleepQ asks again and
    // RemoveSleepQ leaves the source alone.
    isHasSleepFunc = currentSource()->install([](long message) { MySleepProc(message); });
}

void RemoveSleepQ() {
    using namespace q7n::cache;
    if (!isHasSleepFunc) return;
    currentSource()->remove();
    isHasSleepFunc = false;
}

Boolean isSleepQInstalled() {
    return q7n::cache::isHasSleepFunc;
}

long MySleepProc(long message) {
    auto& hooks = q7n::hooks::Hooks<q7n::cache::SleepHooks>::get();
    switch (message) {
    case kSleepRequest:
    case kSleepDemand:
        hooks.stopCameraStreaming();
        hooks.closeHeatUp();
        q7n::ui::activeStopButton();
        hooks.setHotUnPlugFW();
        xDisableIdle();
        break;
    case kSleepWakeUp:
        gSleepWakeUp = true;
        xEnableIdle();
        break;
    // Other messages, such as 0 or 4, change nothing and still return 0.
    default:
        break;
    }
    return 0;
}
