// The serial barcode reader's line-settings dialog (dialog 196): bit rate, parity, data bits and
// whether the top bit of received bytes is cleared, chosen with four groups of radio buttons.
//
// The dialog works on a copy of the line-settings word of the preference record; OK stores the
// copy, Cancel drops it. It changes only bits 0 to 4 of the word: the higher-rate bits (0x20 to
// 0x400) stay as they were. The reader takes the new settings the next time it re-reads them.
// There is at most one dialog; gSetSerial names it and is null once it is gone. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/window.h"

namespace q7n::machine {

// Items of dialog 196.
enum : short {
    kSetSerialOK = 1,
    kSetSerialCancel = 2,
    kSetSerial9600 = 3,
    kSetSerialFaster = 4,
    kSetSerialNoParity = 5,
    kSetSerialOddParity = 6,
    kSetSerialEvenParity = 7,
    kSetSerial8Bits = 8,
    kSetSerial7Bits = 9,
    kSetSerialStripTopBit = 10,
    kSetSerialKeepTopBit = 11,
};

class SetSerial : public ui::CDialog {
public:
    // Loads dialog 196, copies the word from the preference record, sets the radio buttons from it
    // and shows the dialog.
    SetSerial();
    // Leaves gSetSerial empty.
    ~SetSerial() override;

    // OK stores the kept word, Cancel drops it (both answer true: the dialog closes); a radio
    // button turns on, its partners off, and the kept word follows.
    Boolean HandleItemHit(short item) override;

    // The word as the dialog has it now.
    SInt32 keptWord() const { return fSerials; }

private:
    void showWord();

    SInt32 fSerials = 0;
};

// The radio button of each group that a line-settings word turns on, in group order (rate,
// parity, data bits, top bit).
struct SetSerialRadios {
    short rate;
    short parity;
    short dataBits;
    short topBit;
};
SetSerialRadios setSerialRadiosOf(SInt32 word);

} // namespace q7n::machine

extern q7n::machine::SetSerial* gSetSerial;

// Clears the keyboard focus of parent and opens the dialog when none is open.
void OpenSetSerial(WindowRef parent);
