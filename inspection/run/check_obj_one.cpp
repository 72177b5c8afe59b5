// The judgement of one object by its kind.
//
// Invariants: an object is judged at most once per board (its finished byte); kinds 22 and 24
// and NC placement points are never judged here and leave the judgement counter alone; every
// path that reaches the tail applies the continuous-NG rule and counts one judgement; the current
// port is put back on every path that saved it.
#include "inspection/run/check_obj_one.h"

#include <cmath>

#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "checks/chip/chip_check.h"
#include "checks/chip/ic_check.h"
#include "checks/chip/lead_gap.h"
#include "checks/color/solder_bridge.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/learndiff/hist_check.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/template_diff.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/area_check.h"
#include "checks/measure/corner_reference.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/histogram_check.h"
#include "checks/measure/length_measure.h"
#include "checks/measure/pack_judge.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/through_hole_check.h"
#include "files/stamp_identity.h"
#include "inspection/angle_world.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judge/code_reading.h"
#include "inspection/judge/dispatch.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/measure_port.h"
#include "inspection/ng_pictures.h"
#include "inspection/object_picture.h"
#include "inspection/run/line_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "machine/stage_moves.h"
#include "model/obj_moves.h"
#include "model/objects/angle_fields.h"
#include "model/objects/continuous_ng.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "review/message_port.h"

// Everything below sits in a named namespace: the library is compiled in batches, where the
// helpers of other files would meet these.
namespace q7n::inspection::kind_dispatch {
namespace {

using q7n::obj::get;
using q7n::obj::set;
namespace jf = q7n::obj::judge;

// Flag bits the judgement reads beyond those named with the record.
constexpr UInt32 kFlagLeadGapInclusion = 0x80;    // bit 7: the fillet inclusion check follows
constexpr UInt32 kFlagFirstPhase = 0x400000;      // bit 22: cleared before some checks
constexpr UInt32 kFlagMaskEachFrame = 0x40000000; // bit 30: the mask judged frame by frame

// Kinds without a name in the kind enum.

// NG codes set here.
constexpr SInt16 kCodeLeadGapChecked = 8;
constexpr SInt16 kCodeLeadGapNone = 9;
constexpr SInt16 kCodeLeadGapUnmeasured = 10;
constexpr SInt16 kCodeLeadGapMore = 28;
constexpr SInt16 kCodeLeadGapFewer = 29;
// Used twice: an ANGLE object whose limit word is 0 gets this code, and packVerdict refuses to
// waive an NG that carries it, even when the pack judgement accepts the object.
constexpr SInt16 kCodeAngleLimit = 26;
constexpr SInt16 kCodeShiftVertical = 22;
// Written with the NG flag left clear, so this code alone does not make the object NG.
constexpr SInt16 kCodeNoExtraResult = 50;
constexpr SInt16 kCodeExtraPartNG = 51;

// The lead-gap check's answers.
constexpr short kLeadGapBroken = -1;
// Both sentinels are nonzero, so judgeLeadGap treats them as failures unless the pause button
// explains the broken one; leadGapNGCode maps both to code 10.
constexpr short kLeadGapUnmeasured = 32767;

// The stamp's time stamp after the judgement taught an object.
constexpr int kTimeStampTaught = 0x1000;

// Message 53 of list 128: the object lies outside the picture.
constexpr short kOutOfFrameList = 128;
constexpr short kOutOfFrameIndex = 53;

// Holds a length byte and up to 255 characters. A temporary lives until the end of the full
// expression, so the pointer from get() is valid for the whole alert call it is passed to, but
// must not be kept after it.
struct PascalText {
    unsigned char bytes[256] = {0};
    explicit PascalText(std::string_view text) { q7n::toPascal(text, bytes); }
    const unsigned char* get() const { return bytes; }
};

bool isNG(OBJ** obj) {
    return ((**obj).flags & kObjFlagNG) != 0;
}
void setNG(OBJ** obj) {
    (**obj).flags |= kObjFlagNG;
}
void clearNG(OBJ** obj) {
    (**obj).flags &= ~kObjFlagNG;
}
void finish(OBJ** obj) {
    (**obj).inspected = 1;
}
UInt8 zoomFlag(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}
UInt8 runFlags(OBJ** obj) {
    return get<UInt8>(obj, jf::kRunFlags);
}
void setRunFlags(OBJ** obj, UInt8 value) {
    set<UInt8>(obj, jf::kRunFlags, value);
}
bool analysing() {
    return Analysis != 0;
}
// Guards the effects that belong to a normal run only: correction offsets, operator key input, the
// barcode copy and the extra-parts view are all skipped when this is true.
bool analysingOrRechecking() {
    return Analysis != 0 || gRechekStart != 0;
}
// The words that ask for a measurement: the limit, the filter word, the search margin, and the
// base-line switch, whose check runs with the submission even when no angle is asked for.
bool anyAngleMeasureWord(OBJ** obj) {
    return get<SInt16>(obj, jf::kAngleMeasureSetting) != 0 || get<SInt16>(obj, jf::kAngleMeasureWords) != 0 ||
           get<SInt16>(obj, jf::kAngleMeasureWords + 2) != 0 ||
           get<SInt16>(obj, q7n::obj::angle::kBaseLineEnable) != 0;
}
bool runActive() {
    return gRunMode != 0;
}

// The stopwatch's time since start_timer becomes the object's inspection time and counts for the
// board.
void storeTime(OBJ** obj) {
    // Pairs with the start_timer of the calling judge method. Where it is called decides what
    // counts: work done after it, such as operator input, is not part of the object's time.
    const UInt32 elapsed = stop_timer();
    (**obj).inspectTime = SInt32(elapsed);
    // The sum is formed in UInt32 because unsigned addition wraps in a defined way, whereas
    // overflow of the signed total would be undefined.
    gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + elapsed);
}
// Measures from a start the caller holds, so stopwatch calls made in between cannot shift it. The
// microseconds are narrowed to 32 bits, and the signed field stays positive up to about 35
// minutes.
void storeTimeSince(OBJ** obj, std::uint64_t start) {
    const UInt32 elapsed = UInt32(q7n::time::microseconds() - start);
    (**obj).inspectTime = SInt32(elapsed);
    gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + elapsed);
}

void okPictureHook(OBJ** obj, GWorldPtr world) {
    WriteOKPicture(obj, world, (**obj).rect);
}

// The NG picture of an NG object (its answer is the result), or the old one freed.
Boolean ngPictureOrFree(OBJ** obj, GWorldPtr world) {
    // The returned value is not the verdict, which stays in the object's NG flag; it tells whether
    // the registration went through, and is true when there was nothing to register.
    if (isNG(obj)) return registErrorPic(obj, world);
    disposeErrPic(obj);
    return true;
}

void stampTaught(OBJ** obj) {
    // Stamp number 0 means the object has no stamp. A number that getShapeObj2 cannot resolve is
    // passed over as well, so teaching goes on without a time stamp.
    if ((**obj).stampNo == 0) return;
    if (OBJ** stamp = getShapeObj2((**obj).stampNo)) ::SetTimeStamp(stamp, kTimeStampTaught);
}

// The object does not lie inside the captured world. During a run the stage goes to it and the
// operator may delete it or move it into the picture; otherwise the error is shown.
void reportOutOfFrame(OBJ** obj, const Rect& bounds) {
    const std::string message = getCStrings(kOutOfFrameList, kOutOfFrameIndex);
    if (runActive()) {
        Aptp((**obj).moveX, (**obj).moveY);
        (**obj).flags |= kObjFlagSelected;
        // Button 2 carries the delete text and hides the object; any other answer leads on to the
        // offer to move it.
        const short button = doCaution22(PascalText(message).get(), PascalText("").get(),
                                         PascalText("OK").get(), PascalText("Delete this.").get());
        if (button == 2) {
            HideObj(obj);
        } else {
            const Rect r = (**obj).rect;
            // Both sides must be strictly smaller than the picture. In a world 640 wide, an object
            // 640 wide gets no offer, even if only its position is wrong.
            const bool smaller = (r.right - r.left) < (bounds.right - bounds.left) &&
                                 (r.bottom - r.top) < (bounds.bottom - bounds.top);
            if (smaller && doCaution22(PascalText("Do you put it in a screen?").get(), PascalText("").get(),
                                       PascalText("OK").get(), PascalText("Cancel").get()) == 1) {
                // The move is worked out on a copy, and the object then receives only the
                // difference. If the copy's left edge goes from -12 to 0, OffsetObj gets 12
                // horizontally.
                Rect inside = r;
                putInRectInRect(&bounds, &inside);
                q7n::model::OffsetObj(obj, inside.left - r.left, inside.top - r.top);
            }
        }
        (**obj).flags &= ~kObjFlagSelected;
        // Whatever the operator chose, judgeOne returns false after this and the finished byte
        // stays clear, so a moved object is not judged in this call but can be in a later one.
        return;
    }
    // The flag is raised only around the alert. It shares its byte with other run flags, hence the
    // OR here and the masked clear afterwards.
    setRunFlags(obj, UInt8(runFlags(obj) | jf::kRunFlagStoppedAlert));
    doError(kOutOfFrameList, kOutOfFrameIndex);
    setRunFlags(obj, UInt8(runFlags(obj) & ~jf::kRunFlagStoppedAlert));
}

// Shared by judgeOne and goesToBasicCheck, so that the prediction and the judgement use the same
// test of the frame.
bool insideWorld(OBJ** obj, const Rect& bounds) {
    const Rect r = (**obj).rect;
    if (RectInRect(&r, &bounds)) return true;
    // A turned rectangle gets a second chance with its turned outline.
    if ((**obj).rollAngle == 0 || (**obj).rollRectFlag != 0 || (**obj).kind == kKindLBADM) return false;
    // FrameRectAngleRect rewrites the rectangle it is given, so it works on a copy and the
    // object's own rectangle stays as it is.
    Rect turned = r;
    FrameRectAngleRect(&turned, (**obj).rollAngle);
    return RectInRect(&turned, &bounds);
}

// The IC lead-gap check.
Boolean judgeLeadGap(WindowRef window, GWorldPtr world, OBJ** obj, bool* runTail) {
    start_timer();
    q7n::qd::SavedGWorld port;
    if (!GetObjectPicture(world, obj)) return false;
    if (!isHiSpeedMode()) q7n::inspection::shellPort().preViewPicWdPic(obj);
    // The old NG picture goes before the check, so a passing object ends up with none; a failing
    // one registers a new picture below.
    disposeErrPic(obj);
    (**obj).score = 100;
    clearNG(obj);
    (**obj).ngCode = kCodeLeadGapChecked;
    // 0 means the gaps are good, -1 that the check was broken off, 32767 that nothing could be
    // measured; any other value is also a failure.
    const short answer = ::checkLegShort(window, world, obj);
    // A break caused by the pause button leaves the finished byte clear and skips the tail, so the
    // object can be judged again and the attempt is not counted. A broken check without the pause
    // button goes on below as an ordinary NG with code 10.
    if (answer == kLeadGapBroken && q7n::inspection::shellPort().pauseButtonOn()) {
        *runTail = false;
        return false;
    }
    Boolean result = true;
    if (answer != 0) {
        setNG(obj);
        result = registErrorPic(obj, world);
        (**obj).score = 0;
        (**obj).ngCode = q7n::inspection::leadGapNGCode(answer, get<SInt8>(obj, jf::kLeadGapFound),
                                                        get<UInt8>(obj, jf::kLeadGapExpected));
    }
    okPictureHook(obj, world);
    finish(obj);
    storeTime(obj);
    // Runs after the time is stored, so storeTime above does not include it, and its answer
    // replaces that of the picture registration. It is skipped when flag bit 28 is set and in
    // analysis.
    if (((**obj).flags & kFlagLeadGapInclusion) && !((**obj).flags & kObjFlagBit28) && !analysing())
        result = CheckIncudeFilletObj(window, world, obj);
    return result;
}

Boolean judgeCellAid(WindowRef window, GWorldPtr world, OBJ** obj) {
    start_timer();
    q7n::qd::SavedGWorld port;
    // The finished byte is saved around GetObjectPicture, so whatever that call does to it is
    // undone and only this method decides when the object is done.
    const UInt8 finished = (**obj).inspected;
    const Boolean pictured = GetObjectPicture(world, obj);
    (**obj).inspected = finished;
    // Without a picture the object is still marked finished, unlike in the other checks here, so
    // it is not tried again on this board.
    if (!pictured) {
        finish(obj);
        return false;
    }
    if (!isHiSpeedMode()) q7n::inspection::shellPort().preViewPicWdPic(obj);
    // Filled in by cellAid and then turned into the object's offset by getCellOffset; it starts
    // empty so that a search that finds nothing hands over zeros.
    Rect cell{0, 0, 0, 0};
    const Boolean result = cellAid(window, world, obj, &cell);
    // The window's port is made current for getCellOffset. The SavedGWorld above restores the
    // caller's port on return.
    if (window) SetGWorld(GetWindowPort(window), nullptr);
    getCellOffset(obj, &cell);
    storeTime(obj);
    finish(obj);
    return result;
}

// The solder-area kinds: the break poll before and after, the area measure for kind 10.
Boolean judgeSolderArea(WindowRef window, GWorldPtr world, OBJ** obj, bool* runTail) {
    start_timer();
    // Polled before anything in the object is changed, so a break here leaves the previous score,
    // code and NG flag standing.
    if (inspectBreak(window)) {
        *runTail = false;
        return false;
    }
    (**obj).score = 100;
    clearNG(obj);
    (**obj).ngCode = 0;
    if (!GetObjectPicture(world, obj)) return false;
    // Only SOLD is measured here. SOLDM shares the rest of the path, and its verdict is whatever
    // stands after clearNG and GetObjectPicture.
    if ((**obj).kind == kKindSOLD) ::InspectAreaMeasure(obj, world);
    // A break after the measurement returns before finish, so the object stays open for another
    // judgement, although its score and code have already been reset.
    if (inspectBreak(window)) {
        *runTail = false;
        return false;
    }
    finish(obj);
    Boolean result = true;
    if (isNG(obj)) {
        // In high-speed mode the NG object is framed in red straight on the window, unless the
        // preference is nonzero or there is no window.
        if (isHiSpeedMode() && q7n::prefs::read<SInt32>(kPrefNoNgFrameInHiSpeed) == 0 && window) {
            Rect frame;
            // A negative answer means there is no frame to draw for the object in the current
            // zoom.
            if (q7n::camera::GetInTvObjeFrame(obj, &frame, q7n::camera::getNowDZoom2()) >= 0) {
                q7n::qd::SavedGWorld port;
                SetGWorld(GetWindowPort(window), nullptr);
                const RGBColor red{0xFFFF, 0, 0};
                RGBForeColor(&red);
                FrameRect(&frame);
            }
        }
        result = registErrorPic(obj, world);
    } else {
        disposeErrPic(obj);
    }
    okPictureHook(obj, world);
    storeTime(obj);
    return result;
}

// The chip, IC and character checks: false from the check makes the object NG.
Boolean judgePart(WindowRef window, GWorldPtr world, OBJ** obj) {
    start_timer();
    if (!GetObjectPicture(world, obj)) return false;
    clearNG(obj);
    const SInt16 kind = (**obj).kind;
    // Tells the check whether this is a normal run; CHIP ignores the recheck state, the other two
    // kinds take it in.
    const int mode = q7n::inspection::partCheckMode(kind, Analysis, gRechekStart);
    Boolean passed = false;
    if (kind == kKindCHIP)
        passed = ::CheckChipParts(window, world, obj, mode);
    else if (kind == kKindICType)
        passed = Boolean(::Check_IC(window, world, obj, mode) != 0);
    else
        passed = ::CheckOCR(window, world, obj, mode);
    // A failed reading in a normal run is also noted as a missing reader when the OCR availability
    // is not 2, so that the two causes can be told apart.
    if (kind == kKindOCR && !passed && !analysingOrRechecking() && ::isOCRAvaiable() != 2)
        q7n::inspection::noteReaderMissing(q7n::inspection::ReaderFamily::OCR);
    finish(obj);
    // Stored before the key input below, so the time the operator spends typing does not count as
    // inspection time.
    storeTime(obj);
    Boolean result = true;
    if (!passed) {
        // The operator is asked only for a failed OCR object in a normal run, because && stops at
        // the first false term. Accepted input leaves the NG flag clear and no NG picture is
        // registered.
        const bool keyed = kind == kKindOCR && !analysingOrRechecking() && ::OCR_KeyInput(obj);
        if (!keyed) {
            setNG(obj);
            result = registErrorPic(obj, world);
        }
    }
    // Comes after the key input, so that a typed text can be taken over too; it runs for passed
    // and failed readings alike.
    if (kind == kKindOCR && !analysingOrRechecking()) ::OCR_SetToBarcode(obj);
    return result;
}

Boolean judgeSpecialStamp(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!GetObjectPicture(world, obj)) return false;
    start_timer();
    const SInt16 kind = (**obj).kind;
    Boolean result = kind == kKindDONUT  ? ::CheckDoughnut(window, world, obj, Analysis)
                     : kind == kKindSLIT ? ::CheckSlitWidth(window, world, obj, Analysis)
                                         : ::CheckScratch(window, world, obj, Analysis);
    storeTime(obj);
    finish(obj);
    // The check itself sets the NG flag. For a doughnut that failed, the answer of the
    // registration replaces that of the check.
    if (kind == kKindDONUT && isNG(obj)) {
        // The doughnut's NG picture shows it under the first lighting world.
        GWorldPtr lit = GetTargetWorld(1, zoomFlag(obj));
        // When the first lighting world does not exist, the picture is taken from the world the
        // object was judged in.
        result = registErrorPic(obj, lit ? lit : world);
    }
    return result;
}

Boolean judgeCornerReference(GWorldPtr world, OBJ** obj) {
    if (!GetObjectPicture(world, obj)) return false;
    start_timer();
    unsigned char good = 0, vertical = 0;
    const long offset = ::RazuRuv_By_edge(obj, world, (**obj).rect, &good, &vertical);
    storeTime(obj);
    // Both corrections are cleared first, so at most one axis is nonzero afterwards, and none in
    // analysis or recheck. An offset of 12 pixels with vertical set, for example, puts its real
    // length in Y and leaves X at 0.
    gRazuRuvOffsetX = 0;
    gRazuRuvOffsetY = 0;
    if (offset != 0 && !analysingOrRechecking()) {
        const long real = q7n::camera::pixelToRealZoom(offset, zoomFlag(obj));
        if (vertical)
            gRazuRuvOffsetY = real;
        else
            gRazuRuvOffsetX = real;
    }
    finish(obj);
    // Here the answer is the edge search's own success; the NG flag is not touched.
    return good;
}

Boolean judgeExtraParts(GWorldPtr world, OBJ** obj) {
    start_timer();
    if (!GetObjectPicture(world, obj)) return false;
    finish(obj);
    clearNG(obj);
    (**obj).flags &= ~kFlagFirstPhase;
    // The last argument is 1 only in a normal run. An answer of -1 gives code 50 without NG, 0
    // gives code 0, and anything else is NG with code 51.
    const short answer = q7n::learndiff::EPNoise(obj, world, UInt8(!analysingOrRechecking() ? 1 : 0));
    // The old picture is freed whatever the answer, before RegistEP_ErrorPic stores a new one.
    disposeErrPic(obj);
    storeTime(obj);
    if (answer == -1) {
        (**obj).ngCode = kCodeNoExtraResult;
    } else if (answer == 0) {
        (**obj).ngCode = 0;
    } else {
        setNG(obj);
        (**obj).ngCode = kCodeExtraPartNG;
        q7n::learndiff::RegistEP_ErrorPic(obj, world);
        // Opened after the time is stored, so looking at the view does not lengthen the inspection
        // time.
        if (!analysingOrRechecking() && !isHiSpeedMode()) q7n::learndiff::EPEditView(world, obj);
    }
    return true;
}

// In analysis the place the measurement found is framed on the view, turned back by the angle.
void showMeasureOffset(WindowRef window, OBJ** obj) {
    const SInt16 offset = get<SInt16>(obj, kObjFoundOffset);
    if (!analysing() || offset == 0 || !window) return;
    Rect r = (**obj).rect;
    // The word packs two signed bytes, horizontal in the high one and vertical in the low one.
    // 0x05FE gives 5 to the right and, since 0xFE is -2, 2 up. The UInt16 cast keeps the sign of
    // the word out of the shift, and the SInt8 casts bring back the sign of each byte.
    OffsetRect(&r, SInt8(UInt16(offset) >> 8), SInt8(offset & 0xFF));
    // The shift is applied in picture pixels, so it must come before the conversion to view
    // coordinates.
    RectToViewRect(&r, obj);
    q7n::qd::SavedGWorld port;
    SetGWorld(GetWindowPort(window), nullptr);
    FrameRectAngle(r, SInt16(-(**obj).rollAngle));
}

// Angle-measure objects (with a setting) and packs.
Boolean judgeAngleOrPack(WindowRef window, GWorldPtr world, OBJ** obj) {
    const std::uint64_t start = q7n::time::microseconds();
    const SInt16 kind = (**obj).kind;
    // An object without a picture is taught first and then measured in the same call, whereas
    // judgeByDefault stops after teaching other kinds. The finished byte is put back so that
    // teaching does not mark it done.
    if ((**obj).picNum == 0) {
        const UInt8 finished = (**obj).inspected;
        GetObjectPicture(world, obj);
        (**obj).inspected = finished;
        stampTaught(obj);
    }
    // Must match the test in clearMeasurements: a retried pack keeps its angle and offset there,
    // and would lose them here if the two conditions differed.
    const bool retriedPack = gNowReTry != 0 && kind == kKindPACK && anyAngleMeasureWord(obj);
    const SInt16 setting = get<SInt16>(obj, jf::kAngleMeasureSetting);
    if (!retriedPack) {
        set<SInt16>(obj, jf::kMeasuredAngle, 0);
        set<SInt16>(obj, jf::kAngleMeasureOffset, 0);
        (**obj).ngCode = 0;
        set<SInt16>(obj, kObjFoundOffset, 0);
        if (anyAngleMeasureWord(obj)) {
            const short measured =
                q7n::inspection::measurePort().Send_Angle_Measure_Image(obj, world, Analysis);
            // The result is fetched at once in analysis and recheck, and for a relative angle,
            // since the pack judgement below reads the measured angle straight away.
            if (measured != 0 && (analysingOrRechecking() || setting == jf::kAngleRelative))
                ::Send_Angle_Measure_Result();
        }
        showMeasureOffset(window, obj);
    }
    if (kind == kKindPACK) {
        // The roll angle is saved because it is changed only while SymObject runs, and the found
        // offset because it is read again after that call.
        const SInt16 angle = (**obj).rollAngle;
        const SInt16 measureOffset = get<SInt16>(obj, kObjFoundOffset);
        const SInt16 measured = get<SInt16>(obj, jf::kMeasuredAngle);
        // The measured angle is in tenths of a degree. With a roll angle of 90 and 125 measured,
        // 12.5 rounds to 12 and the object is judged at 102; 135 would round to 14. A value of 0
        // adds nothing, and the no-angle marker must not be added as if it were one.
        if (setting == jf::kAngleRelative && measured != 0 && measured != jf::kNoMeasuredAngle) {
            // The default rounding mode takes halves to the even degree.
            (**obj).rollAngle = SInt16(angle + SInt16(std::nearbyint(double(measured) / 10.0)));
        }
        // SymObject gets the address of a copy, so if it switches the world, the NG and OK
        // pictures below still come from the caller's world.
        GWorldPtr judged = world;
        SymObject(obj, kSymJudge, &judged);
        (**obj).rollAngle = angle;
        // Puts the measured offset back over whatever the judgement left in the field; when
        // nothing was measured, the judgement's own offset stays.
        if (measureOffset != 0) set<SInt16>(obj, kObjFoundOffset, measureOffset);
        finish(obj);
        // Read after SymObject, since the NG flag and code passed in are its outcome, which the
        // pack judgement may then confirm or waive.
        const auto verdict =
            q7n::inspection::packVerdict(::CheckPackJudgeVuzo(obj) != 0, isNG(obj), (**obj).ngCode);
        if (verdict.ng)
            setNG(obj);
        else
            clearNG(obj);
        (**obj).ngCode = verdict.code;
    } else {
        finish(obj);
    }
    Boolean result = true;
    if (isNG(obj)) {
        // Pictures of these kinds go through the angle variant of the registration.
        result = registErrorPic_angle(obj, world);
    } else {
        disposeErrPic(obj);
        // A good object with length-measure data also gets a picture, registered after the old one
        // has been freed.
        if (::hasLengthMeasureData(obj)) result = registErrorPic_angle(obj, world);
    }
    storeTimeSince(obj, start);
    okPictureHook(obj, world);
    return result;
}

Boolean judgeByDefault(WindowRef window, GWorldPtr world, OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    if (kind == kKindANGLE || kind == kKindPACK) return judgeAngleOrPack(window, world, obj);
    const bool fillet = ((**obj).flags & kObjFlagFillet) != 0;
    if ((**obj).picNum == 0) {
        // An object without a picture is taught now, not judged.
        start_timer();
        GWorldPtr source = world;
        if (fillet) {
            // A fillet object is taught from the red world when the field has one, the same source
            // that its judgement further down uses.
            if (GWorldPtr red = q7n::camera::GetRedWorldPtr(obj)) source = red;
        }
        GetObjectPicture(source, obj);
        stampTaught(obj);
        finish(obj);
        storeTime(obj);
        // The answer is false only when the operator broke off; teaching itself gives no verdict.
        return !inspectBreak(window);
    }
    // Tested before the fillet flag, so an object with both set gets the histogram check, on the
    // plain world.
    if (get<UInt8>(obj, jf::kCheckOptions) & jf::kCheckHistogram) {
        start_timer();
        ::HistogramCheckObj(world, obj);
        storeTime(obj);
        finish(obj);
        const Boolean result = ngPictureOrFree(obj, world);
        okPictureHook(obj, world);
        return result;
    }
    if (fillet) {
        // Judged on the field's red world, as it was taught; the plain world only when the field
        // has none.
        GWorldPtr red = q7n::camera::GetRedWorldPtr(obj);
        if (!red) red = world;
        // Needs both a mask region and flag bit 30; with only one of them the object goes to the
        // ordinary fillet check.
        if ((**obj).maskRgn != 0 && ((**obj).flags & kFlagMaskEachFrame))
            return MaskObjToEachFrame(window, red, obj);
        return checkObjOneFillet(window, red, obj);
    }
    return checkObjOneBasic(window, world, obj);
}

// The kind's own check. runTail is cleared where a broken-off check must skip the tail.
Boolean dispatchByKind(WindowRef window, GWorldPtr world, OBJ** obj, const Rect& bounds, bool* runTail) {
    // Cases that return early because GetObjectPicture failed leave runTail set, so the tail in
    // judgeOne still runs for them.
    switch ((**obj).kind) {
    case kKindICGAP:
        return judgeLeadGap(window, world, obj, runTail);
    case kKindCELLA:
        return judgeCellAid(window, world, obj);
    case kKindSOLD:
    case kKindSOLDM:
        return judgeSolderArea(window, world, obj, runTail);
    case kKindCAPT:
        finish(obj);
        (**obj).flags &= ~kFlagFirstPhase;
        if (q7n::prefs::read<SInt16>(kPrefReviewLanLink) != 0 && gConnected == 1)
            q7n::inspection::linePort().SendGWorld(world, bounds);
        return true;
    case kKindHISTs: {
        if (!GetObjectPicture(world, obj)) return false;
        start_timer();
        q7n::learndiff::HistDeCheck(world, obj);
        storeTime(obj);
        finish(obj);
        // The answer of the registration is dropped: this kind reports true even when the NG
        // picture could not be stored.
        ngPictureOrFree(obj, world);
        okPictureHook(obj, world);
        return true;
    }
    case kKindDONUT:
    case kKindSLIT:
    case kKindSCRA:
        return judgeSpecialStamp(window, world, obj);
    case kKindMatrix:
        start_timer();
        ::CheckMatrix(window, world, obj, Analysis);
        storeTime(obj);
        finish(obj);
        return true;
    case kKindANGLE:
        if (!GetObjectPicture(world, obj)) return false;
        // Without a limit there is nothing to measure against: the object is NG with code 26 and
        // marked as having no angle, and no NG picture is registered on this path.
        if (get<SInt16>(obj, jf::kAngleMeasureSetting) == 0) {
            setNG(obj);
            (**obj).ngCode = kCodeAngleLimit;
            set<SInt16>(obj, jf::kMeasuredAngle, jf::kNoMeasuredAngle);
            finish(obj);
            return true;
        }
        return judgeByDefault(window, world, obj);
    case kKindCCCC: {
        start_timer();
        // The labelling test runs whether or not a picture was obtained; the failure shows only in
        // the returned value.
        const Boolean result = GetObjectPicture(world, obj);
        ::labeling_test(world, obj);
        finish(obj);
        storeTime(obj);
        return result;
    }
    case kKindCHIP:
    case kKindICType:
    case kKindOCR:
        return judgePart(window, world, obj);
    case kKind3D:
    case kKind3DCA:
        // Returns without setting the finished byte, yet the tail runs, so each call counts as a
        // judgement.
        return true;
    case kKindSBRG:
    case kKindThroughHole: {
        if (!GetObjectPicture(world, obj)) return false;
        // Cleared here because the check reports through the NG flag; an NG left from an earlier
        // board would otherwise stand.
        clearNG(obj);
        start_timer();
        if ((**obj).kind == kKindSBRG)
            ::CheckSolderBridge(window, world, obj, Analysis);
        else
            ::ThroughHole_Check(window, world, obj, Analysis);
        storeTime(obj);
        finish(obj);
        return true;
    }
    case kKindKADO:
        return judgeCornerReference(world, obj);
    case kKindB_FM:
    case kKindZFocus:
    case kKindMKNG:
    case kKindMKOK:
    case kKindMKAW:
    case kKindBCIL:
        // Acted on by other steps of the run.
        finish(obj);
        (**obj).flags &= ~kFlagFirstPhase;
        return true;
    case kKindSLBL:
    case kKindFLXD:
        start_timer();
        finish(obj);
        clearNG(obj);
        (**obj).flags &= ~kFlagFirstPhase;
        if ((**obj).kind == kKindSLBL)
            ::SloderBallCheck(obj, 0);
        else
            ::FlexiPCBCheck(obj);
        storeTime(obj);
        return true;
    case kKindBCQR:
    case kKindBCDM:
    case kKindBC128:
    case kKindBC39L:
        return checkCodeObj(window, world, obj);
    case kKindEP:
        return judgeExtraParts(world, obj);
    case kKindB_NB:
    default:
        return judgeByDefault(window, world, obj);
    }
}

// Lists the same four kinds that dispatchByKind sends to checkCodeObj; a new code kind has to be
// added in both places, or judgeOne will flash for it.
bool isCodeKind(SInt16 kind) {
    return kind == kKindBCQR || kind == kKindBCDM || kind == kKindBC128 || kind == kKindBC39L;
}

} // namespace

Boolean judgeOne(WindowRef window, GWorldPtr world, OBJ** obj);
void clearMeasurements(OBJ** obj);
void clearStoppedAlert(OBJ** obj);
bool goesToBasicCheck(GWorldPtr world, OBJ** obj);

// What a judgement measures starts from nothing; a retried pack keeps what its first pass measured.
void clearMeasurements(OBJ** obj) {
    if (gNowReTry != 0 && (**obj).kind == kKindPACK && anyAngleMeasureWord(obj)) return;
    set<SInt16>(obj, kObjFoundOffset, 0);
    // While gCheckThetaByCellAid2 is on, the angle already in the object survives this step,
    // though judgeAngleOrPack still zeroes it for objects that are not retried packs.
    if (!gCheckThetaByCellAid2) set<SInt16>(obj, jf::kMeasuredAngle, 0);
}

void clearStoppedAlert(OBJ** obj) {
    setRunFlags(obj, UInt8(runFlags(obj) & ~jf::kRunFlagStoppedAlert));
}

// Foretells, without changing the object, whether judgeOne would end in checkObjOneBasic on this
// very world. It has to follow the tests in judgeOne and judgeByDefault; where another step would
// come first it answers false.
bool goesToBasicCheck(GWorldPtr world, OBJ** obj) {
    if (!obj || !*obj || !world) return false;
    const OBJ& o = **obj;
    if (o.kind != kKindRECT && o.kind != kKindOVAL) return false;
    if (EmptyRect(&o.rect) || (o.flags & (kObjFlagPlacementPoint | kObjFlagHidden | kObjFlagFillet)))
        return false;
    // A finished object would return at once, and one without a picture would be taught instead of
    // judged.
    if (o.inspected || o.picNum <= 0) return false;
    // judgeOne may exchange the world for such an object, so an answer about the world passed in
    // would not hold.
    if (gHasDOAL && o.worldNo != 0) return false;
    // A pending template search runs before the check, and the histogram option takes the object
    // away from the basic check.
    if ((runFlags(obj) & jf::kRunFlagFindByTemplate) ||
        (get<UInt8>(obj, jf::kCheckOptions) & jf::kCheckHistogram))
        return false;
    Rect bounds;
    GetPortBounds(world, &bounds);
    return insideWorld(obj, bounds);
}

Boolean judgeOne(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!obj || !*obj || !world) return false;
    // Lives until judgeOne returns, so its scope covers every exit below, early ones included.
    const q7n::hooks::JudgementCalls counted;
    const SInt16 kind = (**obj).kind;
    // Code kinds are left out, and so are packs for which packNoFlash answers true.
    if (!isCodeKind(kind) && !(kind == kKindPACK && packNoFlash(obj))) q7n::review::arrival_OLWQ7N_Flash();
    if (kind == kKindV45 || kind == kKindV45C) return true;

    Rect bounds;
    GetPortBounds(world, &bounds);
    // An empty rectangle turns the object into a placement point for good: the flag stays in the
    // record, and later calls take the same branch.
    if (EmptyRect(&(**obj).rect)) (**obj).flags |= kObjFlagPlacementPoint;
    if ((**obj).flags & kObjFlagPlacementPoint)
        return q7n::inspection::boardViewPort().doDcideNCRect(window, obj);

    clearStoppedAlert(obj);
    // Hidden objects skip the frame test but are still judged below.
    if (!((**obj).flags & kObjFlagHidden) && !insideWorld(obj, bounds)) {
        reportOutOfFrame(obj, bounds);
        return false;
    }
    // Comes after the frame test, so a finished object outside the picture is still reported, and
    // before clearMeasurements, so a second call does not wipe the results of the first.
    if ((**obj).inspected) return true;

    clearMeasurements(obj);
    if (gHasDOAL && (**obj).worldNo != 0) {
        // When the lighting has no world of its own, the one passed in is kept.
        if (GWorldPtr lit = GetTargetWorld((**obj).worldNo, zoomFlag(obj))) world = lit;
    }
    // A one-time request: the flag is dropped after the search, so the next judgement does not
    // search again unless it is set anew. The search runs on the world chosen just above, and
    // before the kind's check, which then works at the place found.
    if (runFlags(obj) & jf::kRunFlagFindByTemplate) {
        FindPicByCV(obj, world);
        set<SInt32>(obj, jf::kTemplateFound, 0);
        set<SInt32>(obj, jf::kTemplateFound + 4, 0);
        set<SInt32>(obj, jf::kAidOffset, 0);
        set<SInt32>(obj, jf::kAidOffset + 4, 0);
        setRunFlags(obj, UInt8(runFlags(obj) & ~jf::kRunFlagFindByTemplate));
    }

    bool runTail = true;
    const Boolean result = dispatchByKind(window, world, obj, bounds, &runTail);
    if (!runTail) return result;
    // Has to follow the kind's check, because the rule works on the verdict just reached.
    checkContinuousNG(obj, false);
    // The counter is one byte and wraps from 255 to 0.
    set<UInt8>(obj, jf::kJudgeCounter, UInt8(get<UInt8>(obj, jf::kJudgeCounter) + 1));
    return result;
}

} // namespace q7n::inspection::kind_dispatch

Boolean checkObjOne(WindowRef window, GWorldPtr world, OBJ** obj) {
    return q7n::inspection::kind_dispatch::judgeOne(window, world, obj);
}

namespace q7n::inspection {

bool judgedByBasicCheck(GWorldPtr world, OBJ** obj) {
    return kind_dispatch::goesToBasicCheck(world, obj);
}

// Gives a caller outside judgeOne the same two resets that judgeOne makes, so both start a
// judgement from the same state.
void clearBeforeJudgement(OBJ** obj) {
    kind_dispatch::clearStoppedAlert(obj);
    kind_dispatch::clearMeasurements(obj);
}

SInt16 leadGapNGCode(short answer, SInt8 found, UInt8 expected) {
    using namespace kind_dispatch;
    if (answer == 0) return kCodeLeadGapChecked;
    // Tested before the counts, so that an answer without a measurement is not explained by a
    // found count that does not belong to it.
    if (answer == kLeadGapUnmeasured || answer == kLeadGapBroken) return kCodeLeadGapUnmeasured;
    if (found == 0) return kCodeLeadGapNone;
    // With 8 expected, 9 found gives code 28 and 7 found gives 29. Equal counts also give 29,
    // since the check has already failed by then. Both bytes are widened to int, so the signed and
    // unsigned types compare by value.
    return found > expected ? kCodeLeadGapMore : kCodeLeadGapFewer;
}

int partCheckMode(SInt16 kind, SInt16 analysis, UInt8 recheck) {
    // With analysis 0 and recheck 1, a CHIP gets mode 0 and the other kinds get 1.
    return kind == kKindCHIP ? int(analysis) : (int(analysis) | int(recheck));
}

PackVerdict packVerdict(bool accepted, bool ng, SInt16 code) {
    using namespace kind_dispatch;
    // Acceptance waives an NG: code 5 becomes good with code 0, while code 26 falls through and
    // stays NG.
    if (accepted && ng && code != kCodeAngleLimit) return {false, 0};
    if (!accepted && code == kCodeShiftVertical) return {true, code};
    // Refusal alone does not make an object NG: a refused pack with a clear flag and code 0 stays
    // good. With code 22 it became NG in the line above.
    return {ng, code};
}

void registerObjectChecks() {
    // Callers in other modules reach checkObjOne through this hook, so the registration has to run
    // before the first judgement made that way.
    judgeHooks().checkObjOneInWorld = [](WindowRef window, GWorldPtr world, OBJ** obj) {
        return ::checkObjOne(window, world, obj);
    };
    // The live view hands the frame to the cell-aid debugger.
    hooks::Hooks<camera::LiveViewHooks>::get().DebugCellAid2 = [](OBJ** obj, GWorldPtr world) {
        ::DebugCellAid2(obj, world);
    };
}

} // namespace q7n::inspection
