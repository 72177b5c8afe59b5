// Taking object pictures.
//
// Invariants: a picture is appended only through addPic, which takes the handle over whether or
// not it keeps it, so no path here disposes of a handed-over picture; the cut-out copy is one
// 16-bit world over the grown area, always disposed of before returning; the source world is never
// changed. The result is true only when a picture was appended.
#include "editor/boardview/take_pictures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/color/fillet_red_measure.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/shell_port.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/keyboard_mouse.h"

UInt8 gIsTempSizeChange = 0;

namespace q7n::boardview {

namespace {

constexpr UInt32 kObjFlagColourPickUp = 0x200;
constexpr UInt32 kObjFlagFilletEditor = 0x40000000;
constexpr UInt16 kFilterStatePicturesChanged = 0x8;
constexpr UInt32 kKeyTab = 0x100;
constexpr short kNotesList = 129;
constexpr short kTooLittleRed = 70;
constexpr short kTooMuchRed = 71;
constexpr long kWarningTicks = 360;

bool usesStampPictures(OBJ** o) {
    return ((**o).flags & kObjFlagStampPicLocked) != 0;
}

void copyArea(GWorldPtr from, GWorldPtr to, const Rect& r) {
    myCopyBits(GetGWorldPixMap(from), GetGWorldPixMap(to), &r, &r, srcCopy, nullptr);
}

void openNote(short index) {
    Str255 text{};
    GetIndString(text, kNotesList, index);
    const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
    q7n::inspection::shellPort().OpenWarningMessage(s.c_str());
    q7n::inspection::shellPort().SetStopMessageTick(kWarningTicks);
}

// Warns when a colour pick-up picture holds too little or too much red.
void warnAboutRed(GWorldPtr copy, OBJ** o) {
    const long red = FilletRedPercent(copy, o);
    if (pictureHooks().IsVisibleWarningMessage()) q7n::inspection::shellPort().CloseWarningMessage();
    if (red <= 19)
        openNote(kTooLittleRed);
    else if (red >= 81)
        openNote(kTooMuchRed);
}

// A pack without pictures of its own or its stamp's gives the stamp its own size (top-left kept),
// turned by its rotation.
void fitStampToPack(OBJ** pack, OBJ** stamp) {
    Rect f = (**pack).rect;
    const short angle = short(rollFlag2Angle((**pack).rollFlag) % 360);
    if (angle == 90 || angle == 270 || angle == -90) turnRect(&f, angle);
    const short w = short(f.right - f.left), h = short(f.bottom - f.top);
    Rect s = (**stamp).rect;
    if (s.right - s.left != w) s.right = short(s.left + w);
    if (s.bottom - s.top != h) s.bottom = short(s.top + h);
    (**stamp).rect = s;
}

// Every borrowed picture slot gets its own copy of the stamp's picture.
void ownBorrowedPictures(OBJ** o) {
    for (int i = 0; i < (**o).picNum; ++i) {
        if (obj::picSlot(o, i)) continue;
        PicHandle borrowed = get_copyobjPic(o, short(i));
        if (!borrowed) continue;
        Handle h = reinterpret_cast<Handle>(borrowed);
        if (HandToHand(&h) != noErr || !h) continue;
        obj::setPicSlot(o, i, reinterpret_cast<PicHandle>(h));
    }
}

void refreshStampPicture(OBJ** o) {
    if (!gIsTempSizeChange) {
        const short kind = (**o).kind;
        const bool reference = kind == kKindICGAP || kind == kKindSOLD || kind == kKindSOLDM;
        if (reference) setReferStampPicNoUpdate(true);
        update_stampPicture(o);
        if (reference) setReferStampPicNoUpdate(false);
    }
    gIsTempSizeChange = 0;
}

// Appends the picture made from the copy; the result of the last append.
Boolean appendPictures(GWorldPtr copy, OBJ** o, PicHandle pic, Boolean with180) {
    OBJ** stamp = (**o).stampNo != 0 ? getShapeObj2((**o).stampNo) : nullptr;
    const bool stampEmpty = stamp && (**stamp).picNum == 0 && with180 && ((**stamp).flags & kObjFlag180) != 0;
    if (stamp && (**o).kind == kKindPACK && (**o).picNum == 0 && (**stamp).picNum == 0)
        fitStampToPack(o, stamp);
    if (stampEmpty) {
        // The stamp must not take a copy of this picture: it counts as holding one meanwhile.
        (**stamp).picNum = 1;
        Boolean ok = addPic(o, pic);
        (**stamp).picNum = 0;
        if (!ok) return false;
        disposePicHandle(stamp);
        return add180Pic(copy, o);
    }
    Boolean ok = addPic(o, pic);
    if (ok && with180) ok = add180Pic(copy, o);
    return ok;
}

} // namespace

PictureArea pictureArea(OBJ** o) {
    PictureArea a{};
    a.frame = (**o).rect;
    if (PolyHandle p = obj::poly(o)) a.frame = (**p).polyBBox;
    a.area = a.frame;
    a.turned = (**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM;
    if (a.turned) {
        const float w = float(a.frame.right - a.frame.left), h = float(a.frame.bottom - a.frame.top);
        const float d = std::sqrt(w * w + h * h);
        InsetRect(&a.area, short(-int((d - w) * 0.5f + 2.0f)), short(-int((d - h) * 0.5f + 2.0f)));
    }
    return a;
}

Boolean add180Pic(GWorldPtr world, OBJ** o) {
    if (!world || !o) return false;
    const Rect frame = (**o).rect;
    // The half turn is taken from a turned copy of the frame, so that the world stays as it was.
    GWorldPtr turned = rotationGWorld(world, &frame, 180.0f);
    if (!turned) return false;
    PicHandle pic = getWorldPicture(turned, frame);
    DisposeGWorld(turned);
    if (!pic) return false;
    return addPic(o, pic);
}

Boolean addObjPicture(GWorldPtr world, OBJ** o, Boolean with180) {
    if (!world || !o) return false;
    if (usesStampPictures(o))
        OutputOperationLog("  -----> addObjPicture z:%d type:%d numPic:%d pic180:%d flag:0x%X", (**o).stampNo,
                           (**o).kind, (**o).picNum, int(with180), unsigned((**o).flags));
    q7n::qd::SavedGWorld port;
    PictureArea a = pictureArea(o);
    if ((**o).flags & kObjFlag180) {
        OBJ** stamp = (**o).stampNo != 0 ? getShapeObj2((**o).stampNo) : nullptr;
        if (stamp && !((**stamp).flags & kObjFlag180)) (**o).flags &= ~kObjFlag180;
        if ((**o).flags & kObjFlag180) with180 = true;
    }
    (**o).score = 100;
    Boolean ok = false;
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 16, &a.area, nullptr, nullptr, 0) == noErr && copy) {
        SetGWorld(copy, nullptr);
        if (a.turned) EraseRect(&a.area);
        copyArea(world, copy, a.area);
        const UInt32 flags = (**o).flags;
        if ((flags & kObjFlagColourPickUp) && !(flags & kObjFlagFilletEditor)) warnAboutRed(copy, o);
        Rect r = a.area;
        if (a.turned) {
            if (GWorldPtr straight = rotationGWorld(copy, &a.area, -float((**o).rollAngle))) {
                r = a.frame;
                copyArea(straight, copy, r);
                DisposeGWorld(straight);
            }
        }
        // Without a picture nothing is appended, and the caller learns it.
        if (PicHandle pic = getWorldPicture(copy, r)) ok = appendPictures(copy, o, pic, with180);
        SetGWorld(nullptr, nullptr);
        DisposeGWorld(copy);
    }
    ownBorrowedPictures(o);
    refreshStampPicture(o);
    ++upeddata;
    invalTv = 1;
    if (!ok || usesStampPictures(o))
        OutputOperationLog("  <----- addObjPicture z:%d type:%d numPic:%d ret:%d", (**o).stampNo, (**o).kind,
                           (**o).picNum, int(ok));
    return ok;
}

Boolean addObjPicture2(GWorldPtr world) {
    q7n::qd::SavedGWorld port;
    if (world) SetGWorld(world, nullptr);
    ClearObjRefcon();
    Boolean ok = true;
    for (OBJ** o = getHeadObj(); o && ok; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || (flags & kObjFlagHidden) || (**o).refCon != 0) continue;
        const short screen = (**o).kind == kKindDONUT ? 0 : (**o).worldNo;
        GWorldPtr source =
            machine::autoAdjustHooks().GetTargetWorld(UInt8(screen), (flags & kObjFlagZoomed) ? 1 : 0);
        if (!source) source = world;
        if (source) SetGWorld(source, nullptr);
        // One new picture per stamp: every object of this stamp is passed over from now on.
        const SInt16 stampNo = (**o).stampNo;
        (**o).refCon = stampNo;
        for (OBJ** later = obj::next(o); later; later = obj::next(later))
            if ((**later).stampNo == stampNo) (**later).refCon = stampNo;
        if ((**o).groupNo != 0 && !((**o).groupFlags & 0x4)) continue;
        ok = addObjPicture(source, o, checkKey(kKeyTab) != 0);
        if (ok && usesStampPictures(o))
            (**o).changeBits = SInt16((**o).changeBits | kFilterStatePicturesChanged);
    }
    ClearObjRefcon();
    ++upeddata;
    invalTv = 1;
    return ok;
}

Boolean doCapture(WindowRef window, OBJ** o, short* counter) {
    if (!o) return false;
    if (usesStampPictures(o) && (**o).picNum > 0) return true;
    if (!counter || *counter == 0) {
        preparPicGet(o);
        const short set = (**o).gainSet;
        if (set >= 1 && set <= 8 && gHasDOAL && pictureHooks().lightingSetUsesDOAL(set))
            captureWithSelectMode(2);
        doSGUnPause(0);
    }
    const Boolean tab = checkKey(kKeyTab) != 0;
    Boolean ok = false;
    if (gWorld == gVDWorld) {
        ok = addObjPicture(gWorld, o, tab);
        (**o).flags &= ~kObjFlagZoomed;
        if (getNowDZoom2() == 1) (**o).flags |= kObjFlagZoomed;
    } else if ((**o).flags & kObjFlagZoomed) {
        ok = addObjPicture(gVDWorld, o, tab);
    } else {
        VDWorld2WorldToCenter();
        ok = addObjPicture(gWorld, o, tab);
    }
    if (counter) ++*counter;
    if (isFWVideo) (**o).kindByte194 = 1;
    if ((**o).kind == kKindBC39) (**o).flags &= ~kObjFlagZoomed;
    if (window != noPreviewWindow()) filterTestHooks().preViewPic(o, (**o).picNum - 1);
    return ok;
}

Boolean doCapture(WindowRef window, OBJ** o) {
    if (!o) return false;
    preparPicGet(o);
    short counter = 0;
    const Boolean ok = doCapture(window, o, &counter);
    endPicGet(0);
    return ok;
}

} // namespace q7n::boardview
