// The cell-aid correction of a cell-aid object that carries a cell-aid attachment: the offset of
// the captured cell against the taught one is measured on brightness profiles of the whole cell,
// replaced by a template search or a picture search of the object's stamp pictures when the
// profiles cannot be trusted, refined over the small objects of the cell, and applied to the
// worlds the cell's objects look at (turned first when an angle source is chosen).
//
// The attachment's payload (after the 32-byte universal-handle header): rotationOn (s32), aidAngle
// (s32, hundredths of a degree), 40 reserved bytes, the list's handle id. The list's aidFlags:
// bit 0 template search always, bit 1 no fine tuning, bit 2 the offset came from the template
// search, bit 3 retry, bit 4 retry by picture offset, bit 5 angle from the cell's angle-check
// object, bit 6 angle from the fiducial marks.
#pragma once

#include "checks/matching/adjust_pos.h"
#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Pitch of the cell-aid lists (24, or 16 on a narrow live view).
extern SInt32 gCellAid2Inset;
// Extra search range of the profile measurement: 0, or 48 while cells are turned.
extern SInt32 gCellAid2MoreOffset;

// The bits of a cell-aid list's aidFlags.
enum : UInt32 {
    kAidTemplateAlways = 0x01,
    kAidNoFineTuning = 0x02,
    kAidFromTemplate = 0x04,
    kAidRetry = 0x08,
    kAidRetryByPicture = 0x10,
    kAidAngleFromCheck = 0x20,
    kAidAngleFromMarks = 0x40,
};

// The whole correction of one cell. With a target world only that world is turned and shifted;
// without one the inspection worlds the cell needs are.
void CellAid2(OBJ** obj, GWorldPtr world, GWorldPtr target);
// Teaches or measures the object's list on the world: 0 corrected, 54 untrusted, 55 too flat, 56
// no attachment.
short CellAidNew(OBJ** obj, GWorldPtr world);
// Tests the object's stamp picture as a cell-aid picture: its profile contrast is kept in the list
// and the picture is measured on the world; 0, 54 or 55.
short CellAidFineTuningByCellAidPic(OBJ** obj, GWorldPtr world);
// The live view's cell-aid debugging: the correction run on the board world alone.
void DebugCellAid2(OBJ** obj, GWorldPtr world);

namespace q7n::cellaid {

// What the cell aid reads of the run and the main window above it; each owner fills its slot.
struct CellAidRunHooks {
    static constexpr const char* kHookBag = "inspection.cellAidRun";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // The run is repeating the cell (no run: never).
    Slot<bool()> nowRetry{"nowRetry", [] { return false; }};
    // A re-taught cell is being captured again (no run: never).
    Slot<bool()> moreMoreSlowCapture{"moreMoreSlowCapture", [] { return false; }};
    // The live view's width in pixels is the snapshots' slot (platform/qd/snapshot_files.h).
};
CellAidRunHooks& cellAidRunHooks();

// The correction of a cell-aid object with its attachment as the run's judgement asks for it:
// the correction, then the restored editor flags after a re-teaching and the offset appended to
// the list's history. False when the object has no attachment.
bool attachedCellAid(OBJ** obj, GWorldPtr world);

// The template search of the cell: each stamp picture is searched around the object's rectangle
// (moved by minus base); of the candidates matching above 30 the one nearest to (0, 0) is given
// in found. False when the object has no pictures, is smaller than 61 × 61 or nothing matched.
bool templateSearchOffset(OBJ** obj, GWorldPtr world, Point base, Point* found);

} // namespace q7n::cellaid

extern template class q7n::hooks::Hooks<q7n::cellaid::CellAidRunHooks>;
