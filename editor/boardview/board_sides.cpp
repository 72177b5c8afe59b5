// Side copies and swaps, and the A/B alternating sequence.
//
// Invariants: every function gives gSide back as it found it (SideScope); a swap of the board
// sides never leaves a side without its objects: the lists as they were are set aside, not
// cleared, until every copy of the swap is made, and a failed copy puts them back.
#include "editor/boardview/board_sides.h"

#include <string>

#include "camera/camera_kind.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "files/model_variation.h"
#include "files/program_records.h"
#include "files/variation_menu.h"
#include "inspection/run/ab_sequence.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run_results.h"
#include "machine/barcode_reader.h"
#include "machine/loader_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {

namespace {

constexpr short kCautionList = 129;
constexpr short kCautionCopyOntoObjects = 55;
constexpr short kCautionSwapSides = 56;
constexpr short kCautionCopyOntoEmpty = 57;
constexpr short kCautionStartSequence = 67;
constexpr short kFirstButton = 1;
constexpr short kArrowCursor = 0;
constexpr short kBusyCursor = 4;
// Bit of kPrefABContinuousFlags: the A/B continuous check is on, which takes the side button
// from the alternating sequence.
constexpr UInt32 kSequenceButtonDisabled = 0x2;
// Work mark of an object to copy.
constexpr SInt32 kCopyMark = 1;
using inspection::ab::hiliteSideButton;
using inspection::ab::kBarcodeSeparator;
using inspection::ab::kSequenceArmed;
using inspection::ab::kSequenceFromSideA;
using inspection::ab::kSequenceOff;
using inspection::ab::otherBoardSide;
using inspection::ab::sequenceMode;
using inspection::ab::setWantedSide;
using inspection::ab::sideButtonHilite;
using inspection::ab::wantedSide;

// The side-bound kind of a board side (128 for A, 129 for B).
SInt16 sideBoundKind(long side) {
    return side == kSideA ? kKindIcon133 : kKindIcon134;
}

// The first object of a side takes the other side's bound kind when it holds this side's.
void rebindFirst(long side, long boundTo) {
    OBJ** first = getHeadObjSide(side);
    if (first && (**first).kind == sideBoundKind(otherBoardSide(boundTo)))
        (**first).kind = sideBoundKind(boundTo);
}

void forgetSelection() {
    gSelObj = nullptr;
    gSelPicNum = 0;
}

// Side `to` replaced by copies of the objects of `from` that `take` accepts; false (side `to`
// empty) when a copy failed. The caller keeps the current side.
bool replaceSide(long from, long to, const std::function<bool(OBJ**)>& take = {}) {
    forgetSelection();
    gSide = to;
    clearObj();
    return model::plainCopySideToSide(from, to, take);
}

// Takes a side's list out of the side, leaving it empty; the list stays whole.
OBJ** setAside(long side) {
    OBJ** head = gObj[side];
    gObj[side] = nullptr;
    return head;
}

// Gives a side back a list set aside, disposing of whatever the side held meanwhile.
void putBack(long side, OBJ** head) {
    clearObj(gObj[side]);
    gObj[side] = head;
}

void clearScratch() {
    clearObj(setAside(kSideScratch));
}

// Exchanges the objects of sides a and b by copies through the scratch side. With `rebind` the
// side-bound kinds of the first objects follow their new sides. A failed copy puts both sides
// back as they were.
bool exchangeSides(long a, long b, bool rebind) {
    if (!replaceSide(a, kSideScratch)) {
        clearScratch();
        return false;
    }
    if (rebind) rebindFirst(kSideScratch, b);
    OBJ** keptA = setAside(a);
    if (!replaceSide(b, a)) {
        putBack(a, keptA);
        clearScratch();
        return false;
    }
    if (rebind) rebindFirst(a, a);
    OBJ** keptB = setAside(b);
    if (!replaceSide(kSideScratch, b)) {
        putBack(b, keptB);
        putBack(a, keptA);
        clearScratch();
        return false;
    }
    clearObj(keptA);
    clearObj(keptB);
    clearScratch();
    return true;
}

// A side edit that changed nothing leaves nothing to save.
void finishSideEdit(bool changed) {
    setCursor(kArrowCursor);
    q7n::model::boardDisplay::updateMap();
    if (changed) ++upeddata;
}

} // namespace

std::int64_t CopySideToSide(long from, long to) {
    if (from == to || from < 0 || to < 0 || from >= kSideCount || to >= kSideCount) return 0;
    const std::int64_t size = GetSideObjSize(from);
    SideScope keep(gSide);
    return replaceSide(from, to) ? size : 0;
}

std::int64_t SwapSideToSide(long a, long b) {
    if (a == b || a < 0 || b < 0 || a >= kSideCount || b >= kSideCount || a == kSideScratch ||
        b == kSideScratch)
        return 0;
    const std::int64_t sizeA = GetSideObjSize(a);
    const std::int64_t sizeB = GetSideObjSize(b);
    SideScope keep(gSide);
    exchangeSides(a, b, false);
    return sizeB > sizeA ? sizeB : sizeA;
}

void SwapABSide() {
    if (doCaution(kCautionList, kCautionSwapSides) != kFirstButton) return;
    setCursor(kBusyCursor);
    SideScope keep(gSide);
    // The views go with their sides; while the lists are copied they own no picture, so that
    // clearing a side leaves the pictures alone.
    const GlobalView viewA = gGView[kSideA];
    const GlobalView viewB = gGView[kSideB];
    gGView[kSideA].world = 0;
    gGView[kSideB].world = 0;
    clearUndo(nullptr);
    gSide = kSideScratch;
    clearSideObj();
    const bool swapped = exchangeSides(kSideA, kSideB, true);
    if (swapped) files::swapValicationData();
    gGView[kSideA] = swapped ? viewB : viewA;
    gGView[kSideB] = swapped ? viewA : viewB;
    finishSideEdit(swapped);
}

void CopyABSide() {
    const long s = gSide;
    if (s != kSideA && s != kSideB) return;
    const long t = otherBoardSide(s);
    const short caution = getHeadObjSide(t) ? kCautionCopyOntoObjects : kCautionCopyOntoEmpty;
    if (doCaution(kCautionList, caution) != kFirstButton) return;
    setCursor(kBusyCursor);
    SideScope keep(gSide);
    clearUndo(nullptr);
    gSide = t;
    clearSideObj();

    bool activeCells = false;
    for (OBJ** o = getHeadObjSide(s); o; o = obj::next(o)) {
        (**o).refCon = kCopyMark;
        activeCells = activeCells || ((**o).flags & kObjFlagActiveCell);
    }
    if (activeCells && gDrawCellMsg)
        for (OBJ** o = getHeadObjSide(s); o; o = obj::next(o))
            if (!((**o).flags & kObjFlagActiveCell)) (**o).refCon = 0;

    model::plainCopySideToSide(s, t, [](OBJ** o) { return (**o).refCon == kCopyMark; });
    for (OBJ** o = getHeadObjSide(t); o; o = obj::next(o))
        if ((**o).kind == sideBoundKind(s)) (**o).kind = sideBoundKind(t);

    // The copy owns a picture of its own, so that clearing one side never frees the other's.
    viewHooks().copyGView(short(t), short(s));
    finishSideEdit(true);
}

void InitABABsequence() {
    prefs::write<SInt32>(kPrefABAlternating, kSequenceOff);
    setWantedSide(gSide == kSideA ? 1 : 0);
    prefs::write<SInt32>(kPrefABABThirdValue, 0);
}

void StartUpABAB() {
    if (sequenceMode() == kSequenceOff) {
        setWantedSide(0);
        return;
    }
    if (wantedSide() != 1) return;
    hiliteSideButton(1);
    viewHooks().SwitchSideMain(isUSB3Video == 0 ? 1 : 0);
}

bool ABABsequenceButton() {
    if (prefs::read<UInt32>(kPrefABContinuousFlags) & kSequenceButtonDisabled) return false;
    const short before = sideButtonHilite() != 0 ? 1 : 0;
    if (checkKey(kKeyMaskOption)) {
        hiliteSideButton(before ? 0 : 1);
        if (sequenceMode() != kSequenceOff) {
            prefs::write<SInt32>(kPrefABAlternating, kSequenceOff);
            q7n::model::boardDisplay::drawMsg("");
        } else if (doCaution(kCautionList, kCautionStartSequence) == kFirstButton) {
            prefs::write<SInt32>(kPrefABAlternating, kSequenceArmed);
            viewHooks().sideButtonDraw();
        }
        setWantedSide(before);
        return true;
    }
    if (checkKey(kKeyMaskControl) && sequenceMode() == kSequenceArmed && gSide == kSideA) {
        hiliteSideButton(before ? 0 : 1);
        prefs::write<SInt32>(kPrefABAlternating, kSequenceFromSideA);
        q7n::model::boardDisplay::drawMsg("");
        return true;
    }
    setWantedSide(before ? 0 : 1);
    return false;
}

void prepareABABBarcode() {
    if (!inspection::ab::keepsSideABarcodes()) return;
    std::string text = viewHooks().GetBarcodeForInspectionResult();
    auto& store = machine::loaderHooks();
    const int blocks = getMaxBlockNo();
    for (int block = 1; block <= blocks; ++block) {
        text += kBarcodeSeparator;
        text += store.getBlockBarCodeNumber(block);
    }
    setMultiBarcodeToBuffer(text.c_str());
}

void DrawABABsequenceX(Rect r) {
    viewHooks().drawSideSequenceMark(r);
}

void registerBoardSides() {
    auto& end = inspection::endOfBoardHooks();
    end.prepareABABBarcode = [] { prepareABABBarcode(); };
    hooks::Hooks<model::SettingsHooks>::get().initABABsequence = [] { InitABABsequence(); };
}

} // namespace q7n::boardview
