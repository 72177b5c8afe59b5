// The OK/NG result banner that ends every inspected board: the OK text in green or the NG text in
// red, centred on the TV picture, held in an event loop of its own until a click, a key, a
// barcode, the time-out, the line or a stop ends it. While it waits the live picture, the roll
// printer, the remote control and the lot control keep being served; after an hour, and then
// every half hour, the banner plays a short animation so that no still picture stays on screen.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// What ended the banner.
enum : short {
    kBannerKey = 1,
    kBannerBarcode = 2,
    kBannerClick = 3,
    kBannerLanKey = 4,
    kBannerTimeout = 5,
    kBannerSerial = 6,
    kBannerLotTimeout = 7,
    kBannerAborted = 8,
    kBannerQuit = 9,
    kBannerDelayed = 10,
};

// Set elsewhere to end the banner; cleared when a banner starts.
extern Boolean abortOKNGScreen;
// Set when a banner ends.
extern SInt16 isScreenButtonIsStop;

namespace q7n::boardview {

// The banner's ticks: the default time-out and the animation's first and later due times.
inline constexpr long kBannerDefaultTimeout = 180;
inline constexpr UInt32 kBannerFirstAnimation = 216'000;
inline constexpr UInt32 kBannerNextAnimation = 108'000;
inline constexpr short kBannerHeight = 78;
inline constexpr short kBannerTextSize = 144;

// What the banner asks of the layers above it and of services not yet built. Unset, there is no
// serial barcode, no LAN key, no delayed run button and no overlay window. The text is drawn in the
// world by the Quartz string drawing. The continuous-run mode is the run's own
// (inspection/run_state.h); the LAN link and the roll printer are asked of the loader's bag
// (machine/loader_hooks.h) and the service tools' port (inspection/run/service_tools_port.h); the
// keyboard barcode reader is the program files' own (files/barcode_change.h).
struct BannerHooks {
    static constexpr const char* kHookBag = "boardview.banner";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The shell's run flag and LAN key.
    Slot<void()> clearNowRun{"clearNowRun", [] {}};
    Slot<void(SInt16 key)> setLanCommandKey{"setLanCommandKey", [](SInt16) {}};
    // Blocks the run button for a time in seconds.
    Slot<void(double seconds)> delayRunButton{"delayRunButton", [](double) {}};
    // The key that came over the LAN remote link (none: 0).
    Slot<short()> GetTCPIPChar{"GetTCPIPChar", [] { return short(0); }};
    // A four-character command to the overlay window ('show' when the banner's window is
    // activated); no overlay window: nothing.
    Slot<void(UInt32 command)> MessageSend_Command{"MessageSend_Command", [](UInt32) {}};
};

inline BannerHooks& bannerHooks() {
    return hooks::Hooks<BannerHooks>::get();
}

// Shows the banner (ok non-zero: OK, else NG) and waits; timeout in ticks; paintBlack paints the
// whole board world black under it. Returns what ended it (kBanner...).
short dispInspectResult(WindowRef window, short ok, long timeout, Boolean paintBlack);

// Forgets the measured text widths (the texts changed).
void resetBannerWidths();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::BannerHooks>;
