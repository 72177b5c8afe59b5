// The up-down camera's Z axis: the machine's lift type, the current height and raised flag, the
// side's standard height, zero point, stroke and calibration position, the central move and its
// waits, the per-cell height choice from z-focus stamps and special blocks, and the tests that
// look for special objects in a cell.
//
// Heights are signed 0.01 mm counted upward from the current side's standard height (myConfig,
// 16 bits per side). Lift types (gHasUpDownCam): 0 none (every move refused), 1 the back-up
// plate lifts the board by the plate rise distance, 2 the same with the sequencer channel taken
// for the move (in-line type 0x801, put back before the move returns), 3 a continuous Z axis: the
// extra-axis unit's Z axis when the unit has one, else the sequencer's Z commands with the same
// temporary in-line type.
//
// Invariant: the raised flag and the current height change together, and only when the axis or
// plate command went out and was answered; a refused or failed command leaves both as they were,
// so that the next move to the same height goes out again.
//
// Main thread only; every move blocks until its command has been answered.
#pragma once

#include "machine/up_down_height.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

extern SInt32 gHasUpDownCam;
extern SInt32 gPosUpDownCam;
extern SInt32 gUpDownCamHeightEdit;
// The current height (gMovePointZ_Block) and the calibration position mark
// (gIsUpDownCamCalibrationPosition) are kept in machine/up_down_height.h; the moves here write them.
// The zero point used when no extra-axis unit supplies one.
extern SInt32 gZeroPointForDebug;
// gZAxis_VirtualVelkoraInlineType (machine/loader_channel.h): the in-line type saved while a move
// runs with the temporary one; 0 at all other times. Only the moves here write it.

// A height that was not given.
inline constexpr SInt32 kNoHeight = SInt32(0x80000000u);
// The z-focus stamp kind and its focus types.
inline constexpr SInt16 kZFocusManual = 0;
inline constexpr SInt16 kZFocusAuto = 1;

long getHasUpDownCam();
void setHasUpDownCam(long type);
// The customer's variant: lift type 1 or 2, or the desktop variant flag.
bool isOstrim();
bool isOstrimDesktop();
long getPosUpDownCam();
void setPosUpDownCam(long raised);
long getCurrentMovePointZ();
// The side's standard height (side 0 A, 1 B; others 0) and the current side's.
SInt16 getSideStandardHeight(long side);
void setSideStandardHeight(long side, SInt16 height);

// The central move; flags bit 0: the side's standard height is not added. 1 moved, 0 refused,
// nothing to do, failed, or bulk trigger mode.
UInt8 moveUpDownCam2(long height, long flags);
UInt8 moveUpDownCam(long height);
// Type 3 only: forces a move to height 0 (the current side's standard height, or with flags).
UInt8 moveUpDownCamOfSide();
UInt8 moveUpDownCamZeroPoint(long flags);
// Type 3: the axis to a raw position; the current height is not changed. 0 only for type 0.
short moveToUpDownCam(long raw);
SInt16 getZeroPointUpDownCam();
void setZeroPositionUpDownCam(long value);
long getStrokeUpDownCam();
UInt8 moveUpDownCamCalibrationPosition();
// Returns the calibration mark and clears it.
bool isUpDownCamCalibrationPosition();
void clearUpDownCamCalibrationPosition();
// Direction -1 or +1: 0.1 mm down or up; the new height, or the old one when refused.
long incUpDownCam(long direction);
// Waits up to 5 s for the axis to stand within 0.1 mm of target (three readings); always 0.
long waitZAxisMovePosition(long target);

// The height of an object's special block (0 when it has none).
void cellUpDownCame(OBJ** obj);
void cellUpDownCam2(OBJ** obj);
void cellUpDownCam3(OBJ** obj);
// The cell's manual z-focus stamp: flags bit 0 takes finished stamps too, bit 1 only raises.
long zFocusUpDownCell(LongPoint cell, long flags);
// The cell's autofocus stamp by mode 0 to 6; the number of stamps when several qualify.
long zAutoFocusUpDownCell(LongPoint cell, long mode);
long zAutoFocusUpDownCell(LongPoint cell, long mode, OBJ** obj);

// Existence tests on the current side.
long existZFocusStamp(long kind, int countHidden);
long existZFocusStamp(long kind);
long existZFocusStamp();
long existZFocusStamp(long kind, OBJ** obj, int countHidden);
long existZFocusStamp(long kind, OBJ** obj);
long existZFocusStampPlane();
long existObjInCell(long skip, OBJ** obj, SInt16 kind);
long existSideCheckStampInCell(long skip, OBJ** obj);
long existBadBlockStampInCell(long skip, OBJ** obj);
long checkChangeWorldOfCell(long skip, OBJ** obj);
long existMarkerInCell(OBJ** obj);

namespace q7n::camera {

// What the up-down camera needs of the layers above and of the live view.
struct UpDownCamHooks {
    static constexpr const char* kHookBag = "camera.upDownCam";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // One idle step of the shell (its controller event code: -16 to -18 stop conditions).
    Slot<short()> idleStep{"idleStep", [] { return short(0); }};
};

UpDownCamHooks& upDownCamHooks();

// Fills the slots through which the machine layer, the file loader and the shell's services
// reach the up-down camera.
void registerUpDownCamHooks();

// The lift state back to a machine without up-down camera (tests).
void resetUpDownCamForTest();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::UpDownCamHooks>;
