/*
 * Steps the A/B alternation from two pieces of state: the wanted side, a preference, and the shown
 * side, the button's highlight. SwitchNextABAB flips the wanted side, and SwitchABAB later brings
 * the button and the inspected side in line with it. With the mode off, the steps do nothing.
 */
#include "inspection/run/ab_sequence.h"

#include <string>
#include <string_view>

#include "inspection/run/board_counts.h"
#include "inspection/run_results.h"
#include "machine/barcode_reader.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/ui/command_buttons.h"

namespace q7n::inspection::ab {

namespace {

// The main window's side button.
constexpr short kSideButton = 11;

} // namespace

SInt32 sequenceMode() {
    return prefs::read<SInt32>(kPrefABAlternating);
}

SInt32 wantedSide() {
    return prefs::read<SInt32>(kPrefABABWantedSide);
}

void setWantedSide(SInt32 side) {
    prefs::write<SInt32>(kPrefABABWantedSide, side);
}

short sideButtonHilite() {
    return q7n::ui::getHilite(kSideButton);
}

void hiliteSideButton(short on) {
    q7n::ui::hiliteButton(kSideButton, on);
}

long otherBoardSide(long side) {
    return side == kSideA ? kSideB : kSideA;
}

void SwitchABAB() {
    if (sequenceMode() == kSequenceOff) return;
    // Reduced to 0 or 1, because a highlight can have other nonzero values and is compared with
    // the wanted side.
    const short shown = sideButtonHilite() != 0 ? 1 : 0;
    if (shown == wantedSide()) return;
    hiliteSideButton(shown ? 0 : 1);
    boardCountHooks().SwitchSide(short(otherBoardSide(gSide)));
    ::clearFinsh();
}

void SwitchNextABAB() {
    if (sequenceMode() == kSequenceOff) return;
    setWantedSide(wantedSide() ? 0 : 1);
}

bool keepsSideABarcodes() {
    return sequenceMode() != kSequenceOff && gSide == kSideA;
}

void setABABPanelBarcode() {
    // Side B wanted while gSide is still A, so this has to run before SwitchABAB changes gSide.
    if (sequenceMode() == kSequenceOff || wantedSide() != 1 || gSide != kSideA) return;
    const char* buffer = getMultiBarcodeBuffer();
    if (!buffer) return;
    const std::string_view all(buffer);
    // "B1,X,Y" gives "B1"; without a separator the whole buffer is the board barcode.
    const std::string board(all.substr(0, all.find(kBarcodeSeparator)));
    if (!board.empty()) machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(board.c_str());
}

} // namespace q7n::inspection::ab
