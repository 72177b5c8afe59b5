// The computer's sleep notification: before the computer sleeps, camera streaming and the heat
// run stop, the main window's Stop button is switched on and the idle step is held off; after it wakes, the
// wake is noted and the idle step runs again.
//
// Notices come from a SleepSource. The default source listens to nothing (this system has no
// sleep notification it is allowed to depend on), so SetSleepQ installs nothing and
// isSleepQInstalled stays false, as on a computer without the power manager. A source that
// answers (a test's, or one of a higher layer) is handed in with setSleepSource before SetSleepQ.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

// Set on wake; the idle step reads and clears it.
extern Boolean gSleepWakeUp;

// The messages of a sleep notice.
enum : long {
    kSleepRequest = 1, // the computer asks whether it may sleep
    kSleepDemand = 2,  // the computer is going to sleep
    kSleepWakeUp = 3,  // the computer woke
};

namespace q7n::cache {

class SleepSource {
public:
    using Deliver = std::function<void(long message)>;
    virtual ~SleepSource() = default;
    // Starts handing notices to deliver; false when the source has nothing to listen to.
    virtual bool install(Deliver deliver) = 0;
    // Stops handing notices on.
    virtual void remove() = 0;
};

// A source that has nothing to listen to.
std::unique_ptr<SleepSource> noSleepSource();
// The source the next SetSleepQ installs (null: the source that listens to nothing). A source
// that is installed is removed first.
void setSleepSource(std::unique_ptr<SleepSource> source);

// What a sleep notice stops, owned by the layers above. Without them there is nothing to stop.
struct SleepHooks {
    static constexpr const char* kHookBag = "imaging.sleep";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Switches the isochronous streaming of the camera in use off (nothing without a camera).
    Slot<void()> stopCameraStreaming{"stopCameraStreaming", [] {}};
    // Closes the heat-run window when it is open.
    Slot<void()> closeHeatUp{"closeHeatUp", [] {}};
    // Marks that the FireWire camera may have been unplugged while asleep.
    Slot<void()> setHotUnPlugFW{"setHotUnPlugFW", [] {}};
};

} // namespace q7n::cache

extern template class q7n::hooks::Hooks<q7n::cache::SleepHooks>;

// Installs MySleepProc with the sleep source once, when the source answers.
void SetSleepQ();
// Removes it when it was installed.
void RemoveSleepQ();
// Whether the notification is installed.
Boolean isSleepQInstalled();
// One notice; always 0 (sleep is never refused).
long MySleepProc(long message);
