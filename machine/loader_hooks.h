// What the in-line loader's channel, the board barcode wait and the linear encoder ask of the
// layers above the machine: the main window's run button and program name, the printout's block
// barcode table, the line links that take a board barcode, the remote-control partner, the
// keyboard barcode panel, and the review server's error line.
//
// Until an owner registers, each slot answers as a machine without that feature: no main window
// (no button to light, no program name), no printout store (no block barcode kept), no line link,
// trace system or remote partner (nothing is told), no keyboard panel (no code typed), no review
// server link (nothing sent).
#pragma once

#include <string>
#include <string_view>

#include "platform/system/hooks.h"

namespace q7n::machine {

// Stage units to board-view pixels at zoom 1 with the preference record's resolution.
long plainRealToPixelZoom(long real);

struct LoaderHooks {
    static constexpr const char* kHookBag = "machine.loader";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Main window: lights a command button (6 Run). The open program's name is read plainly
    // (files/inspection_name.h); clearing the object selection is asked of the program files' bag
    // (files/file_hooks.h).
    Slot<void(short button, short on)> hiliteGpButton{"hiliteGpButton", [](short, short) {}};

    // Printout store: the block barcode table (block -1 is the whole board); a barcode turned into
    // the board's serial code.
    Slot<std::string(long block)> getBlockBarCodeNumber{"getBlockBarCodeNumber",
                                                        [](long) { return std::string(); }};
    Slot<void(std::string_view text, long block)> addBlockBarCodeNumber{"addBlockBarCodeNumber",
                                                                        [](std::string_view, long) {}};
    Slot<std::string(std::string_view barcode)> BarcodeToSerialCode{
        "BarcodeToSerialCode", [](std::string_view b) { return std::string(b); }};

    // Line links: the WVD link takes the board barcode; the trace system's per-block barcodes (its
    // variant V is read from the preference record, machine/loader_channel.h); the line server's
    // serial number; the remote-control partner's key.
    Slot<void(std::string_view barcode)> WVD_TCPSendData{"WVD_TCPSendData", [](std::string_view) {}};
    Slot<bool()> BTQ_setMultiBarcode{"BTQ_setMultiBarcode", [] { return false; }};
    Slot<void(std::string_view serial)> ZUREdorivSetSerialNumber{"ZUREdorivSetSerialNumber",
                                                                 [](std::string_view) {}};
    Slot<void(char key)> RemoteControlSendKey{"RemoteControlSendKey", [](char) {}};

    // Whether the code keyed in at the keyboard barcode panel (files/barcode_change.h, called
    // directly) still needs confirming.
    Slot<bool()> barcodeNeedOk{"barcodeNeedOk", [] { return false; }};
    Slot<void()> clearBarcodeNeedOk{"clearBarcodeNeedOk", [] {}};

    // The message line of a long wait: its text, blink interval in ticks and colour; cleared with
    // an empty text. Without a main window it reaches nothing.
    Slot<void(std::string_view text, short blinkTicks, bool blue)> waitMessage{
        "waitMessage", [](std::string_view, short, bool) {}};

    // Review server: an error line shown there (empty clears). Whether its LAN link is connected
    // is the model's gConnected (model/shell_state.h).
    Slot<void(std::string_view text)> SendErrorStrings{"SendErrorStrings", [](std::string_view) {}};
};

inline LoaderHooks& loaderHooks() {
    return q7n::hooks::Hooks<LoaderHooks>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::LoaderHooks>;
