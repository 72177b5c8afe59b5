// Which links to the placement line and its servers this machine has, and whether the remote-control
// partner is connected. The links are fixed when the application starts and the connection changes
// only when the partner comes or goes; the run, the code reading, the loader and the shell read them
// as plain values.
//
// One writer per value: the link's own start-up, the remote-control client for its connection. The
// customer result server's interface is made by the application's line interfaces at start-up
// (app/main_window_setup.cpp); the trace system's variants, the QMB reading, the Dova link, remote
// control and the remote-control client are not built yet, so nothing sets them and they stay off,
// as a machine without those links.
#pragma once

namespace q7n::machine {

struct LineLinks {
    // The trace system's variant V: a board without barcode is accepted when the program matches
    // an empty number.
    bool btqV = false;
    // The trace system's variant JM: every block's barcode checked against the program.
    bool btqJM = false;
    // The QMB per-block barcode reading checks the barcodes before a board is armed.
    bool qmbBarcodeReading = false;
    // The Dova link supplies the in-line barcode.
    bool dovaLink = false;
    // The customer result server's interface exists; it takes each board's result.
    bool tamoInterface = false;
    // The remote-control client is connected to its partner machine.
    bool remoteControlConnected = false;
    // Remote control is handled: the remote keys are polled and the partner link is started.
    bool remoteControl = false;
};

inline LineLinks& lineLinks() {
    static LineLinks links;
    return links;
}

} // namespace q7n::machine
