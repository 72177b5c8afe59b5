// The automatic cell arrangement. Invariant of the run that keeps objects out: the hidden bits it
// adds are taken off again by the objects' own record of what they had, never by clearing them,
// so that the arrangement cannot show an object the user hid.
#include "editor/tools/edit/auto_deal.h"

#include <cstdio>
#include <unordered_map>

#include "editor/boardview/cell_capture.h"
#include "files/program_repair.h"
#include "files/variation_menu.h"
#include "inspection/fillet/fillet_leads.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/alert_forwarders.h"

// Arranges the objects of the current side into cells. autoDeal_Partly counts with
// possibleAutoDeal and, after a question, leads either straight to autoDeal or to
// autoDeal_Forcibly, which hides the objects that block, calls autoDeal and puts their bits back.
// The objects' flags are the shared state: a hidden object is neither counted nor made active, so
// the hiding must come before autoDeal makes its check. HS_clearOriginalObjectCenter stands apart
// and rewrites the stored pack centres of both sides.
Q7N_HOOK_BAG(q7n::edit::AutoDealHooks)

namespace q7n::edit {
namespace {

// Alert answers: the first, second and third button.
constexpr short kFirstButton = 1;
constexpr short kThirdButton = 3;

bool hidden(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

// Does not look at the hidden bit, so callers that care test it themselves. A frame counts as
// empty when either extent is zero or negative, as with left 10 and right 10.
bool cannotTakePart(OBJ** o) {
    const Rect& r = (**o).rect;
    return ((**o).flags & kObjFlagPlacementPoint) || r.right <= r.left || r.bottom <= r.top;
}

// The localised text of key as a Pascal string.
PascalString keyText(const char* key) {
    PascalString text;
    GetPStringsByKey(key, text.bytes);
    return text;
}

} // namespace

bool possibleAutoDeal(long* visible, long* excluded) {
    long n = 0, x = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        // Skipped before both counts, so x can never exceed n, and a side with no visible objects
        // gives 0 and 0 and returns true.
        if (hidden(o)) continue;
        ++n;
        if (cannotTakePart(o)) ++x;
    }
    if (visible) *visible = n;
    if (excluded) *excluded = x;
    return x == 0;
}

bool autoDeal() {
    if (!files::possibleAutoDeal()) return false;
    // Comes after the check, so a refused run keeps the undo.
    clearUndo(nullptr);
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if (!hidden(o)) (**o).flags |= kObjFlagActiveCell;
    boardview::ArrangeCell_storeTempLongPoint();
    boardview::ArrangeCell(1);
    boardview::ArrangeCell(0);
    ICLeadInFilletAdjust();
    Renewal_original_object_centerForAutoDeal();
    ++upeddata;
    model::boardDisplay::updateMap();
    return true;
}

void autoDeal_Forcibly() {
    std::unordered_map<OBJ**, UInt32> ownBits;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if (!cannotTakePart(o)) continue;
        // The object's own two bits are read before both are set. An object the user hid records
        // kObjFlagHidden and gets just that back; a visible one records 0 and is shown again.
        ownBits.emplace(o, (**o).flags & kKeptOutOfArrangement);
        (**o).flags |= kKeptOutOfArrangement;
    }
    // The result is not looked at: the bits go back below whether or not the arrangement ran.
    autoDeal();
    // Walk the list again rather than the kept handles: only objects still on the side are
    // touched.
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        const auto kept = ownBits.find(o);
        if (kept == ownBits.end()) continue;
        (**o).flags = ((**o).flags & ~kKeptOutOfArrangement) | kept->second;
    }
}

bool autoDeal_Partly(UInt8* done) {
    if (done) *done = 0;
    long n = 0, x = 0;
    possibleAutoDeal(&n, &x);
    // Covers an empty side too, where both counts are 0. With 12 visible and 3 excluded the
    // partial question follows; with none excluded, the full one.
    if (x == n) return true;
    if (x > 0) {
        char format[1024];
        GetCStringsByKey("Optimize Cells Partly?", format);
        char message[1024];
        // The localised text is itself the format and receives the visible count first, the
        // excluded count second.
        std::snprintf(message, sizeof message, format, n, x);
        const PascalString text(message), ok("Ok"), cancel("Cancel");
        if (CautionX(text.p(), ok.p(), cancel.p()) == kFirstButton) autoDeal_Forcibly();
        return false;
    }
    const PascalString question = keyText("Optimize Cells ?"), withComment = keyText("Opt.+Comment");
    const PascalString optimize("Optimize"), cancel("Cancel");
    const short answer = CautionX(question.p(), optimize.p(), cancel.p(), withComment.p());
    if (answer != kFirstButton && answer != kThirdButton) return false;
    // The third button differs from the first only by this conversion, which runs before the cells
    // are arranged.
    if (answer == kThirdButton && getObjNameCount() > 0) convertObjName2Comment();
    autoDeal();
    if (done) *done = 1;
    return false;
}

bool autoDealByCellOptimize() {
    if (!files::possibleAutoDeal()) return false;
    autoDealHooks().resetAutoDeal();
    return true;
}

void HS_clearOriginalObjectCenter() {
    for (long side : {long(kSideA), long(kSideB)}) {
        SideScope scope(side);
        for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
            if ((**o).kind != kKindPACK) continue;
            const Rect r = (**o).rect;
            // Half the sum of two short coordinates is exact in a float (left 10 and right 15 give
            // 12.5), so the comparison below finds real differences and not rounding.
            const float x = float((long(r.left) + r.right) * 0.5);
            const float y = float((long(r.top) + r.bottom) * 0.5);
            if ((**o).originalCentreX != x) {
                std::printf("X");
                (**o).originalCentreX = x;
            }
            if ((**o).originalCentreY != y) {
                std::printf("Y");
                (**o).originalCentreY = y;
            }
        }
    }
}

} // namespace q7n::edit
