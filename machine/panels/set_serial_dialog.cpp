// The reader's line-settings dialog. The radio groups and the bits they stand for are one table,
// read both ways: the word turns radio buttons on, a click sets its group's bits in the word.

#include "machine/panels/set_serial_dialog.h"

#include "model/settings/prefers.h"
#include "platform/ui/dialog_items.h"

q7n::machine::SetSerial* gSetSerial = nullptr;

namespace q7n::machine {

namespace {

struct SetSerialChoice {
    short item;
    SInt32 bits; // the group's bits when this button is on
};

// One group of radio buttons over the bits of its mask. Its buttons are listed in the order in
// which a word is matched: the first whose bits are all set in the word is on, the last (no bits)
// when none matches. A word with both parity bits reads as even parity.
struct SetSerialGroup {
    SInt32 mask;
    SetSerialChoice choices[3];
    int count;
};

constexpr SetSerialGroup kSetSerialGroups[] = {
    {0x01, {{kSetSerialFaster, 0x01}, {kSetSerial9600, 0}}, 2},
    {0x06, {{kSetSerialEvenParity, 0x04}, {kSetSerialOddParity, 0x02}, {kSetSerialNoParity, 0}}, 3},
    {0x08, {{kSetSerial7Bits, 0x08}, {kSetSerial8Bits, 0}}, 2},
    {0x10, {{kSetSerialStripTopBit, 0x10}, {kSetSerialKeepTopBit, 0}}, 2},
};

short setSerialItemOf(const SetSerialGroup& g, SInt32 word) {
    for (int i = 0; i < g.count; ++i) {
        const SInt32 bits = g.choices[i].bits;
        if ((word & bits) == bits) return g.choices[i].item;
    }
    return g.choices[g.count - 1].item;
}

} // namespace

SetSerialRadios setSerialRadiosOf(SInt32 word) {
    return {setSerialItemOf(kSetSerialGroups[0], word), setSerialItemOf(kSetSerialGroups[1], word),
            setSerialItemOf(kSetSerialGroups[2], word), setSerialItemOf(kSetSerialGroups[3], word)};
}

SetSerial::SetSerial() : ui::CDialog(196) {
    if (!fDialog) return;
    fDialog->defaultItem = kSetSerialOK;
    fDialog->cancelItem = kSetSerialCancel;
    fSerials = prefs::read<SInt32>(kPrefBarcodePort2);
    showWord();
    ::showWindow(fWindow);
}

SetSerial::~SetSerial() {
    if (gSetSerial == this) gSetSerial = nullptr;
}

void SetSerial::showWord() {
    for (const SetSerialGroup& g : kSetSerialGroups) {
        const short on = setSerialItemOf(g, fSerials);
        for (int i = 0; i < g.count; ++i) setRadioButton(fDialog, g.choices[i].item, g.choices[i].item == on);
    }
}

Boolean SetSerial::HandleItemHit(short item) {
    if (item == kSetSerialOK) {
        prefs::write<SInt32>(kPrefBarcodePort2, fSerials);
        return true;
    }
    if (item == kSetSerialCancel) return true;
    for (const SetSerialGroup& g : kSetSerialGroups) {
        for (int i = 0; i < g.count; ++i) {
            if (g.choices[i].item != item) continue;
            fSerials = (fSerials & ~g.mask) | g.choices[i].bits;
            showWord();
            return false;
        }
    }
    return false;
}

} // namespace q7n::machine

void OpenSetSerial(WindowRef parent) {
    if (parent) clearKeyboardFocus(parent);
    if (!gSetSerial) gSetSerial = new q7n::machine::SetSerial();
}
