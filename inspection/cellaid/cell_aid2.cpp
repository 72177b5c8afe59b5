// The cell-aid correction of objects with a cell-aid attachment. Invariants: the world masks
// (RotatItems10/20, XY_Items10/20) are cleared at the start of every correction and afterwards
// name exactly the worlds turned or shifted for the current cell, so that no world is corrected
// twice; bits 3 and 4 of aidFlags live for one pass only.
#include "inspection/cellaid/cell_aid2.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "checks/matching/right_angle_turn.h"
#include "checks/matching/template_diff.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_fine_tuning.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/position_aid.h"
#include "inspection/measure_port.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/command_buttons.h"

// CellAidNew flips this between 16 and 24 as the view width changes and leaves other values alone.
// The template search builds its margin on it too.
SInt32 gCellAid2Inset = 24;
// Handed to GetAdjustPosOffset by CellAidNew; turnBeforeMeasuring sets it to 48 when the worlds
// are due to be turned.
SInt32 gCellAid2MoreOffset = 0;

Q7N_HOOK_BAG(q7n::cellaid::CellAidRunHooks)

namespace q7n::cellaid {
CellAidRunHooks& cellAidRunHooks() {
    return hooks::Hooks<CellAidRunHooks>::get();
}
} // namespace q7n::cellaid

namespace {

namespace adj = q7n::adjust;

constexpr std::size_t kAttachRotationOn = q7n::uni::kCellAidRotationOn;
constexpr std::size_t kAttachAngle = q7n::uni::kCellAidWord36;
constexpr std::size_t kObjSavedAidFlags = 128; // the aidFlags kept while the editor re-teaches
constexpr std::size_t kObjLightingWorld = 195;
constexpr std::size_t kPrefRetryMode = 2034;
constexpr std::size_t kPrefDoalOptions = 1726; // bit 6: renew the DOAL worlds after a shift
constexpr short kCommandRun = 6;
// The least side in pixels that is accepted: 61 passes and 60 does not, which is why the log text
// prints this value less one.
constexpr int kLeastCellSide = 61;
// A level has to exceed this; a match of exactly 30 is dropped.
constexpr float kLeastTemplateLevel = 30.0f;
constexpr int kTemplateExtraMargin = 48;
constexpr short kMessageList = 129;
constexpr short kMessageFlatPicture = 87;

// Copies the bytes out, so the offset need not be aligned for T. The caller answers for the offset
// and sizeof(T) lying inside the record.
template <class T> T readAt(const void* base, std::size_t offset) {
    T v{};
    std::memcpy(&v, static_cast<const UInt8*>(base) + offset, sizeof v);
    return v;
}
template <class T> void writeAt(void* base, std::size_t offset, T v) {
    std::memcpy(static_cast<UInt8*>(base) + offset, &v, sizeof v);
}

UniObj** attachmentOf(OBJ** obj) {
    return obj ? getUniversalHandle(obj, kCellAid2TypeUniversal) : nullptr;
}
// The handle is dereferenced afresh on each call, so no raw pointer into the attachment is held
// across calls. att must not be null here.
SInt32 attachWord(UniObj** att, std::size_t offset) {
    return readAt<SInt32>(*att, offset);
}
void setAttachWord(UniObj** att, std::size_t offset, SInt32 v) {
    writeAt<SInt32>(*att, offset, v);
}
// The attachment holds the list as a 32-bit id, not as a pointer, so it has to pass through toId.
void setAttachedList(UniObj** att, AdjustPosList** list) {
    writeAt<UInt32>(*att, q7n::uni::kCellAidList, q7n::obj::toId(list));
}

UInt32 aidFlags(AdjustPosList** list) {
    return readAt<UInt32>(*list, adj::kListAidFlags);
}
void setAidFlags(AdjustPosList** list, UInt32 flags) {
    writeAt<UInt32>(*list, adj::kListAidFlags, flags);
}
bool listWordSet(AdjustPosList** list, std::size_t offset) {
    return readAt<SInt32>(*list, offset) != 0;
}
// Without a record the answer is (0, 0), which a caller cannot tell from a measured zero offset.
Point recordOffset(AdjustPosList** list) {
    AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
    return rec ? GetAdjustPosRecOffset(rec) : Point{0, 0};
}
// Does nothing when the list has no record 0.
void setRecordOffset(AdjustPosList** list, Point p) {
    if (AdjustPosRec** rec = GetAdjustPosRecord(list, 0)) writeAt<Point>(*rec, adj::kRecOffset, p);
}

// Bit 0 lets a cell marked kAidRetry start with the template search. Bit 1 makes a picture offset
// replace the measured one instead of being averaged with it. The picture retry needs both bits, a
// value such as 3.
SInt32 retryMode() {
    return q7n::prefs::read<SInt32>(kPrefRetryMode);
}
bool runActive() {
    return q7n::ui::activeCommandJob() == kCommandRun;
}
bool objZoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}
// Keeps the code and the NG flag in step: code 0 clears both, another code sets both.
void setNG(OBJ** o, short code) {
    (**o).ngCode = code;
    if (code != 0)
        (**o).flags |= kObjFlagNG;
    else
        (**o).flags &= ~kObjFlagNG;
}

// Turns the worlds of the rotation masks by degrees: the target alone when given (the masks then
// cleared), else the board world, the live frame and the lighting worlds in their fixed order.
void turnWorlds(GWorldPtr target, float degrees) {
    // A private target leaves the shared worlds untouched, so the masks must not name any of them
    // as turned.
    if (target) {
        RotateGWorld(target, degrees);
        RotatItems10 = RotatItems20 = 0;
        return;
    }
    // Bit 0 stands for the board world in the unzoomed mask and for the live frame in the zoomed
    // one; the higher bits are lighting worlds.
    if (RotatItems10 & 1) RotateGWorld(gWorld, degrees);
    if (RotatItems20 & 1) RotateGWorld(gVDWorld, degrees);
    if (!gHasDOAL) return;
    // Filled with 8 and 9, then 6 and 7 when saturation is rejected, then 1 to 5: nine entries at
    // most, which is the array's size.
    int order[9] = {8, 9};
    int count = 2;
    if (isDOAL_RejectSaturation()) order[count++] = 6, order[count++] = 7;
    for (int n = 1; n <= 5; ++n) order[count++] = n;
    for (int i = 0; i < count; ++i) {
        // Bit n names lighting world n. The same bit is tested in both masks, as a world can be
        // due in its zoomed and its unzoomed form.
        const UInt32 bit = UInt32(1) << order[i];
        if (RotatItems20 & bit) RotateGWorld(GetTargetWorld(UInt8(order[i]), 1), degrees);
        if (RotatItems10 & bit) RotateGWorld(GetTargetWorld(UInt8(order[i]), 0), degrees);
    }
}

// Turning before the measurement, from the fiducial marks or the picture itself.
void turnBeforeMeasuring(OBJ** obj, UniObj** att, UInt32 flags, GWorldPtr world, GWorldPtr target) {
    // An angle to be taken from the check object rules out turning here, even when the marks or
    // the rotation word ask for it; that turn comes after the shift, in angleCheckStep.
    const bool turning =
        !(flags & kAidAngleFromCheck) && ((flags & kAidAngleFromMarks) || attachWord(att, kAttachRotationOn));
    if (!turning) {
        // A stale angle is dropped, except when it belongs to the check object: a retry does not
        // measure that one again and angleCheckStep still needs it.
        if (!(flags & kAidAngleFromCheck)) setAttachWord(att, kAttachAngle, 0);
        return;
    }
    gCellAid2MoreOffset = 48;
    // A retry measures no new angle and turns by the one stored in the first pass.
    if (!q7n::cellaid::cellAidRunHooks().nowRetry()) {
        float angle = 0;
        if (flags & kAidAngleFromMarks) {
            angle = getFiducialAngleOf(obj);
        } else {
            const Rect bounds = (**GetGWorldPixMap(world)).bounds;
            angle = Turn2RightAngle(world, bounds, 0);
        }
        // Stored in hundredths of a degree, cut toward zero: 1.239 degrees becomes 123 and is
        // applied as 1.23. An angle below 0.01 becomes 0 and turns nothing.
        setAttachWord(att, kAttachAngle, SInt32(angle * 100));
    }
    const SInt32 aidAngle = attachWord(att, kAttachAngle);
    if (aidAngle == 0) return;
    getSelectTargetWorlds(obj, &RotatItems10, &RotatItems20);
    turnWorlds(target, float(aidAngle) / 100.0f);
    // The shift must hit exactly the worlds just turned. applyOffset selects worlds itself only
    // while both of these masks are 0.
    XY_Items10 = RotatItems10;
    XY_Items20 = RotatItems20;
}

// The alert of a stamp picture too flat for the cell aid, pausing a running inspection.
void flatPictureAlert() {
    if (runActive()) q7n::ui::activePauseButton();
    doSGUnPause(1);
    Str255 text{};
    GetIndString(text, kMessageList, kMessageFlatPicture);
    ErrorX(text);
}

// The template search replacing or refining the profile offset; result becomes 0 when a candidate
// was found.
void templateStep(OBJ** obj, AdjustPosList** list, GWorldPtr world, short* result, bool* fromTemplate) {
    // Only a successful measurement is a fit starting point; after a failed one the search starts
    // from the object's own place.
    const Point base = *result == 0 ? recordOffset(list) : Point{0, 0};
    Point found{0, 0};
    if (!q7n::cellaid::templateSearchOffset(obj, world, base, &found)) return;
    // The profile measurement failed, so the template offset replaces it. The medians and residual
    // contrasts are zeroed because they describe the failed measurement, and fromTemplate keeps
    // CellAid2 from fine-tuning this offset.
    if (*result != 0) {
        setRecordOffset(list, found);
        if (AdjustPosRec** rec = GetAdjustPosRecord(list, 0)) {
            writeAt<SInt32>(*rec, adj::kRecMedianX, 0);
            writeAt<SInt32>(*rec, adj::kRecMedianY, 0);
            writeAt<float>(*rec, adj::kRecResidualContrastX, 0);
            writeAt<float>(*rec, adj::kRecResidualContrastY, 0);
        }
        setAidFlags(list, aidFlags(list) | kAidFromTemplate);
        *fromTemplate = true;
    } else {
        // The search ran from a rectangle already moved by base, so found is only the remainder:
        // base h 5 and found h -2 give 3.
        setRecordOffset(list, Point{short(base.v + found.v), short(base.h + found.h)});
    }
    *result = 0;
}

// The picture search of the object's own stamp pictures as the last resort.
void pictureStep(OBJ** obj, AdjustPosList** list, GWorldPtr world, short* result) {
    const UInt32 flags = aidFlags(list);
    const SInt32 mode = retryMode();
    const bool retryByPicture =
        !(flags & kAidTemplateAlways) && (flags & kAidRetryByPicture) && (mode & 3) == 3;
    // Runs after templateStep, so a cell the template rescued arrives with result 0 and gets here
    // only by the picture retry.
    if (*result != kCellAidUntrusted && *result != kCellAidFlat && !retryByPicture) return;
    Point d{0, 0};
    const bool found = findPictureOffset(world, obj, &d);
    // The request is used up even when the picture is not found or its offset is refused, so it
    // cannot repeat in the next pass.
    setAidFlags(list, aidFlags(list) & ~UInt32(kAidRetryByPicture));
    // A picture found nowhere measures nothing: the object keeps what the other searches said
    // instead of passing as corrected by a zero offset.
    if (!found) {
        DebugPrintfWithTime("CellAid2: picture not found");
        return;
    }
    if (!q7n::cellaid::pictureOffsetAccepted(d)) {
        DebugPrintfWithTime("CellAid2: picture offset refused (%d,%d)", int(d.h), int(d.v));
        return;
    }
    // d is where the picture lies, so the correction is its negative. With bit 1 it stands alone;
    // otherwise it is averaged with the recorded offset: o.h 6 and d.h -4 give (6 + 4) / 2 = 5.
    // The division cuts toward zero.
    if (mode & 2) {
        setRecordOffset(list, Point{short(-d.v), short(-d.h)});
    } else {
        const Point o = recordOffset(list);
        setRecordOffset(list, Point{short((o.v - d.v) / 2), short((o.h - d.h) / 2)});
    }
    // CellAid2 has already stored the failing code on the object, so it must be withdrawn here as
    // well as in result.
    setNG(obj, 0);
    *result = 0;
}

// The angle-check object the shift takes along, when bit 5 asks for one and its lighting suits.
OBJ** angleCheckObject(OBJ** obj, UInt32 flags) {
    // On a retry no check object is taken along; angleCheckStep then applies the angle stored
    // before.
    if (!(flags & kAidAngleFromCheck) || q7n::cellaid::cellAidRunHooks().nowRetry()) return nullptr;
    OBJ** angle = findAngleCheckInCellAid(obj);
    if (!angle) return nullptr;
    const UInt8 light = q7n::obj::get<UInt8>(angle, kObjLightingWorld);
    if (light == 0 || (light == 3 && gLastWantsWorld)) return angle;
    return nullptr;
}

// Shifts the cell's worlds (or the target) by the offset, taking the angle-check object along.
void applyOffset(OBJ** obj, Point offset, OBJ** angle, GWorldPtr target) {
    // The masks play no part for a private target: it alone is shifted.
    if (target) {
        CellAidOffsetWorld(target, offset.h, offset.v);
        return;
    }
    // Worlds are selected only when no turn has done so already. With a zero offset and no turn
    // both masks stay 0 and no world is named for shifting.
    if ((offset.h != 0 || offset.v != 0) && XY_Items10 == 0 && XY_Items20 == 0)
        getSelectTargetWorlds(obj, &XY_Items10, &XY_Items20);
    if ((q7n::prefs::read<UInt32>(kPrefDoalOptions) & 0x40) && (XY_Items10 || XY_Items20)) NewDOALWorlds(obj);
    if (angle) {
        const UInt8 light = q7n::obj::get<UInt8>(angle, kObjLightingWorld);
        // The check object is judged in its own lighting world, which must move with the cell:
        // light 3 adds bit value 8, to the mask of the check object's zoom, not the cell's.
        // Shifting by 32 or more would be undefined, so such a value adds nothing.
        const UInt32 bit = light < 32 ? UInt32(1) << light : 0;
        (objZoomed(angle) ? XY_Items20 : XY_Items10) |= bit;
    }
    CellAidOffsetWorlds(offset.h, offset.v, objZoomed(obj) ? 1 : 0, XY_Items10, XY_Items20);
}

// The angle measured by the cell's angle-check object after the shift, applied to the worlds.
void angleCheckStep(UniObj** att, OBJ** angle, UInt8 angleFinished, GWorldPtr target) {
    // Must follow applyOffset, as the angle is measured on the shifted picture. CellAid2 cleared
    // the inspected mark for this; the saved value is put back first.
    if (angle) {
        (**angle).inspected = angleFinished;
        auto& measure = q7n::inspection::measurePort();
        GWorldPtr lit = GetTargetWorld(3, objZoomed(angle) ? 1 : 0);
        if (measure.Send_Angle_Measure_Image(angle, lit, 0)) measure.Send_Angle_Measure_Result();
        const SInt16 a = q7n::obj::get<SInt16>(angle, kObjCellAidTheta);
        // No angle measured means no turn, and the check object keeps the NG state the measurement
        // left.
        if (a == kNoMeasuredAngle) {
            setAttachWord(att, kAttachAngle, 0);
        } else {
            // The measured value is in tenths of a degree and the stored one in hundredths, with
            // the sign reversed to undo the tilt: 15 is stored as -150, a turn of -1.5 degrees.
            setAttachWord(att, kAttachAngle, -10 * SInt32(a));
            (**angle).flags &= ~kObjFlagNG;
            (**angle).ngCode = 0;
        }
        // The object has had its measurement here, so a run finds it marked as inspected. Outside
        // a run only a selected, visible one is marked, and it loses its selection.
        if (runActive()) {
            (**angle).inspected = 1;
        } else if (((**angle).flags & kObjFlagSelected) && !q7n::obj::isHidden(angle)) {
            (**angle).flags &= ~kObjFlagSelected;
            (**angle).inspected = 1;
        }
    } else if (!q7n::cellaid::cellAidRunHooks().nowRetry()) {
        // A first pass without a usable check object must not turn by an old angle; a retry keeps
        // it.
        setAttachWord(att, kAttachAngle, 0);
    }
    const SInt32 aidAngle = attachWord(att, kAttachAngle);
    if (aidAngle == 0) return;
    // The turn goes to the worlds just shifted, including the one added for the check object.
    RotatItems10 = XY_Items10;
    RotatItems20 = XY_Items20;
    turnWorlds(target, float(aidAngle) / 100.0f);
}

} // namespace

namespace q7n::cellaid {

// Searches each stamp picture near the cell and takes the match needing the smallest move, not the
// one with the highest level. found is written only when the answer is true.
bool templateSearchOffset(OBJ** obj, GWorldPtr world, Point base, Point* found) {
    if (!obj || !world || !found || (**obj).picNum <= 0) return false;
    Rect rect = (**obj).rect;
    if (rect.right - rect.left < kLeastCellSide || rect.bottom - rect.top < kLeastCellSide) return false;
    // The board world is unzoomed unless it is the live frame itself.
    const bool worldZoomed = !(world == gWorld && gWorld != gVDWorld);
    // The rectangle is in the object's zoom and must be brought to the zoom of the world before
    // the two are compared.
    if (objZoomed(obj) && !worldZoomed) ZoomToUnZoomRect(&rect);
    if (!objZoomed(obj) && worldZoomed) UnZoomToZoomRect(&rect);
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    if (!SectRect(&rect, &bounds, &rect)) return false;
    // base is the correction that would bring the cell home, so its content is expected at the
    // opposite displacement.
    OffsetRect(&rect, short(-base.h), short(-base.v));

    // The object's own margins are overwritten for the search, horizontal in the low byte and
    // vertical in the high one: an inset of 24 gives 72 each way, 0x4848. The cap of 255 keeps
    // each within its byte. The loop has no early return, so they are restored below.
    const UInt16 savedMargins = (**obj).searchMargins;
    const int margin = std::min(int(gCellAid2Inset) + kTemplateExtraMargin, 255);
    (**obj).searchMargins = UInt16((margin << 8) | margin);
    // Also the outer limit: a match 1000 pixels away or farther is not taken.
    double bestDistance = 1000.0;
    bool any = false;
    for (short i = 0; i < (**obj).picNum; ++i) {
        PicHandle pic = GetCurrentPicture(obj, i);
        if (!pic) continue;
        GWorldPtr temp = q7n::cellaid::workingWorld(world, rect);
        if (!temp) continue; // no memory: this picture is not searched
        q7n::cellaid::drawInto(temp, pic);
        Point at{0, 0};
        short count = 1;
        const float level = FindByCV(obj, world, &temp, rect, &at, &count);
        MyDisposeGWorld(temp);
        if (level <= kLeastTemplateLevel) continue;
        // Content found 3 pixels to the right needs a shift of 3 to the left.
        const Point candidate{short(-at.v), short(-at.h)};
        const double distance = std::hypot(double(candidate.h), double(candidate.v));
        if (distance < bestDistance) {
            bestDistance = distance;
            *found = candidate;
            any = true;
        }
    }
    (**obj).searchMargins = savedMargins;
    return any;
}

// True tells that the object has a cell-aid attachment, not that the correction succeeded; success
// shows in the object's NG code.
bool attachedCellAid(OBJ** obj, GWorldPtr world) {
    if (!attachmentOf(obj)) return false;
    CellAid2(obj, world, nullptr);
    AdjustPosList** list = attachedList(obj);
    if (!list) return true;
    if (cellAidRunHooks().moreMoreSlowCapture()) {
        // Only the two lowest saved flags come back; the list's other flags are cleared. The saved
        // word is emptied so that it is used once.
        setAidFlags(list, UInt32(q7n::obj::get<SInt32>(obj, kObjSavedAidFlags)) & 3);
        q7n::obj::set<SInt32>(obj, kObjSavedAidFlags, 0);
    }
    AddAdjustPosHistory(list, recordOffset(list));
    return true;
}

} // namespace q7n::cellaid

short CellAidNew(OBJ** obj, GWorldPtr world) {
    const short width = tvRectWidth();
    // The two limits leave a gap: at widths from 512 to 600 the inset keeps its last value, so a
    // width near one limit does not make it flip back and forth.
    if (gCellAid2Inset == 24 && width <= 511) gCellAid2Inset = 16;
    if (gCellAid2Inset == 16 && width >= 601) gCellAid2Inset = 24;
    UniObj** att = attachmentOf(obj);
    if (!att) return kCellAidNoAttachment;
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    // A disabled list counts as corrected with a zero offset, and no measurement is made.
    if (list && listWordSet(list, adj::kListDisabled)) {
        setRecordOffset(list, Point{0, 0});
        return kCellAidCorrected;
    }
    list = GetAdjustPosOffset(world, list, gCellAid2Inset, (**obj).moveX, (**obj).moveY, gCellAid2MoreOffset,
                              false);
    // The list may be new, so it is written back before anything asks attachedList again.
    setAttachedList(att, list);
    return CellAidGetResult(list);
}

// Tests whether the stamp picture has enough structure to be measured, and notes its contrasts in
// the cell's list. It also answers 0 when nothing could be tested, so CellAid2 looks only for
// kCellAidFlat.
short CellAidFineTuningByCellAidPic(OBJ** obj, GWorldPtr world) {
    if (!obj || !world || (**obj).kind != kKindCELLA) return 0;
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    if (!list || (**obj).picNum <= 0) return 0;
    const Rect rect = (**obj).rect;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width < kLeastCellSide || height < kLeastCellSide) {
        DebugPrintfWithTime("CellAidFineTuningByCellAidPic:CellAidRect too small.(%dx%d < %d )", width,
                            height, kLeastCellSide - 1);
        return 0;
    }
    PicHandle pic = GetCurrentPicture(obj, 0);
    if (!pic) return 0;
    GWorldPtr temp = q7n::cellaid::workingWorld(world, rect);
    if (!temp) return 0; // no memory: the picture is not tested
    q7n::cellaid::drawInto(temp, pic);
    // A throwaway list takes the teaching, so the cell's own taught record stays as it is; only
    // the contrasts are carried over.
    AdjustPosList** probe = newAdjustPosListPtr(rect, 12, (**obj).moveX, (**obj).moveY);
    if (!probe) {
        MyDisposeGWorld(temp);
        return 0;
    }
    AdjustPosRec** rec = GetAdjustPosRecord(probe, 0);
    GetAdjustPos(temp, rect, rec); // teaches the record on the stamp picture
    // Read between the two calls, while the record holds what was taught on the stamp picture.
    writeAt<float>(*list, adj::kListPicContrastX, readAt<float>(*rec, adj::kRecContrastX));
    writeAt<float>(*list, adj::kListPicContrastY, readAt<float>(*rec, adj::kRecContrastY));
    GetAdjustPos(world, rect, rec); // measures the taught picture on the capture
    const short result = CellAidGetResult(probe);
    // Zero contrasts mark a picture too flat to use.
    if (result == kCellAidFlat) {
        writeAt<float>(*list, adj::kListPicContrastX, 0);
        writeAt<float>(*list, adj::kListPicContrastY, 0);
    }
    DisposeAdjustPosList(probe);
    MyDisposeGWorld(temp);
    return result;
}

// Turns if asked, measures the offset, falls back on the template and then the picture search,
// fine-tunes, shifts the worlds and last applies the check object's angle. With a target only that
// world is altered; without one the shared worlds are.
void CellAid2(OBJ** obj, GWorldPtr world, GWorldPtr target) {
    UniObj** att = attachmentOf(obj);
    if (!att || !world) return;
    (**obj).flags &= ~kObjFlagNG;

    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    bool taught = false;
    RotatItems10 = RotatItems20 = XY_Items10 = XY_Items20 = 0;
    if (list) {
        setAidFlags(list, aidFlags(list) & ~UInt32(kAidFromTemplate));
        // Taken before CellAidNew, so that a cell without a taught record counts as untaught for
        // the whole pass: its stamp picture is tested for flatness and it is not fine-tuned.
        taught = listWordSet(list, adj::kListTaught);
    }
    const UInt32 startFlags = list ? aidFlags(list) : 0;
    turnBeforeMeasuring(obj, att, startFlags, world, target);

    const bool retrying = (startFlags & kAidRetry) && (retryMode() & 1);
    const bool templateFirst = (startFlags & kAidTemplateAlways) || retrying;
    short result = 0;
    if (taught && templateFirst) {
        // The profile measurement is skipped; result stays 0 and the template offset is counted
        // from zero.
        setRecordOffset(list, Point{0, 0});
    } else {
        result = CellAidNew(obj, world);
    }
    // Fetched again because CellAidNew may have attached another list.
    list = q7n::cellaid::attachedList(obj);
    if (!list) {
        // Memory was refused for the list: nothing measured is nothing to trust.
        setNG(obj, kCellAidUntrusted);
        DebugPrintfWithTime("no offset by error:%d", int(kCellAidUntrusted));
        return;
    }
    if (listWordSet(list, adj::kListDisabled)) {
        setAidFlags(list, aidFlags(list) & ~UInt32(kAidRetry | kAidRetryByPicture));
        return;
    }
    if (!taught && (**obj).picNum > 0 && CellAidFineTuningByCellAidPic(obj, world) == kCellAidFlat)
        flatPictureAlert();

    bool fromTemplate = false;
    if (result == kCellAidUntrusted || result == kCellAidFlat || templateFirst)
        templateStep(obj, list, world, &result, &fromTemplate);
    // Set before pictureStep, which takes the code back when it finds an acceptable offset.
    setNG(obj, result);
    pictureStep(obj, list, world, &result);

    if (!(aidFlags(list) & kAidNoFineTuning) && taught && !fromTemplate) {
        const SInt32 tuning = CellAidFineTuning(obj, world);
        const Point o = recordOffset(list);
        // The tuning packs two signed 16-bit values, horizontal in the high half and vertical in
        // the low: 0x0002FFFF means 2 horizontally and -1 vertically.
        const short dv = short(tuning & 0xFFFF), dh = short(UInt32(tuning) >> 16);
        setRecordOffset(list, Point{short(o.v + dv), short(o.h + dh)});
    }
    // Without an offset to trust nothing is shifted, and the object leaves with the NG code set
    // above.
    if (result != 0) {
        DebugPrintfWithTime("no offset by error:%d", int(result));
        setAidFlags(list, aidFlags(list) & ~UInt32(kAidRetry));
        return;
    }

    const UInt32 flags = aidFlags(list);
    OBJ** angle = angleCheckObject(obj, flags);
    UInt8 angleFinished = 0;
    if (angle) {
        // Kept for angleCheckStep, which puts it back before measuring.
        angleFinished = (**angle).inspected;
        (**angle).inspected = 0;
    }
    applyOffset(obj, recordOffset(list), angle, target);
    if (flags & kAidAngleFromCheck) angleCheckStep(att, angle, angleFinished, target);
    // A turn measured on the picture itself is kept too: the repeat of the cell and the later
    // re-corrections of the worlds (NG pictures, re-checks) apply the stored turn again.
    if (!(flags & (kAidAngleFromCheck | kAidAngleFromMarks)) && !attachWord(att, kAttachRotationOn))
        setAttachWord(att, kAttachAngle, 0);
    setAidFlags(list, aidFlags(list) & ~UInt32(kAidRetry));
}

// Runs the correction with the world as its own target, so the shift and turn stay within that one
// world and the masks name none.
void DebugCellAid2(OBJ** obj, GWorldPtr world) {
    if (!attachmentOf(obj)) return;
    if (!objZoomed(obj) && gWorld) {
        // An unzoomed object is tried on the board world, refreshed first and used in place of the
        // world passed in.
        VDWorld2World();
        world = gWorld;
    }
    if (!world) return;
    // The inspected mark is lifted for the trial only, so trying a correction does not change what
    // the object has been through.
    const UInt8 finished = (**obj).inspected;
    (**obj).inspected = 0;
    CellAid2(obj, world, world);
    (**obj).inspected = finished;
}
