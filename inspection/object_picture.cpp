// Invariants of the pictures cut out: a picture is appended only through addPic, which takes the
// handle over whether or not it keeps it, so no path here disposes of a handed-over picture; the
// cut-out copy is one 16-bit world over the grown area, always disposed of before returning; the
// source world is never changed. The result is true only when a picture was appended.
#include "inspection/object_picture.h"

#include <cmath>
#include <string>

#include "camera/live_capture.h"
#include "checks/color/fillet_red_measure.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/iutil/rotation.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"

UInt8 gIsTempSizeChange = 0;

namespace q7n::inspection {

// The helpers have a namespace of their own: the inspection files are compiled in batches, where
// another file's helpers may share their names.
namespace picture_cut {
namespace {

constexpr UInt32 kObjFlagColourPickUp = 0x200;
constexpr UInt32 kObjFlagFilletEditor = 0x40000000;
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
    shellPort().OpenWarningMessage(s.c_str());
    shellPort().SetStopMessageTick(kWarningTicks);
}

// Warns when a colour pick-up picture holds too little or too much red.
void warnAboutRed(GWorldPtr copy, OBJ** o) {
    const long red = FilletRedPercent(copy, o);
    if (shellPort().IsVisibleWarningMessage()) shellPort().CloseWarningMessage();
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
} // namespace picture_cut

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
    if (picture_cut::usesStampPictures(o))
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
        picture_cut::copyArea(world, copy, a.area);
        const UInt32 flags = (**o).flags;
        if ((flags & picture_cut::kObjFlagColourPickUp) && !(flags & picture_cut::kObjFlagFilletEditor))
            picture_cut::warnAboutRed(copy, o);
        Rect r = a.area;
        if (a.turned) {
            if (GWorldPtr straight = rotationGWorld(copy, &a.area, -float((**o).rollAngle))) {
                r = a.frame;
                picture_cut::copyArea(straight, copy, r);
                DisposeGWorld(straight);
            }
        }
        // Without a picture nothing is appended, and the caller learns it.
        if (PicHandle pic = getWorldPicture(copy, r)) ok = picture_cut::appendPictures(copy, o, pic, with180);
        SetGWorld(nullptr, nullptr);
        DisposeGWorld(copy);
    }
    picture_cut::ownBorrowedPictures(o);
    picture_cut::refreshStampPicture(o);
    ++upeddata;
    invalTv = 1;
    if (!ok || picture_cut::usesStampPictures(o))
        OutputOperationLog("  <----- addObjPicture z:%d type:%d numPic:%d ret:%d", (**o).stampNo, (**o).kind,
                           (**o).picNum, int(ok));
    return ok;
}

} // namespace q7n::inspection

Boolean GetObjectPicture(GWorldPtr world, OBJ** obj) {
    if ((**obj).picNum > 0) return true;
    const q7n::qd::SavedGWorld saved;
    Boolean answer = false;
    bool learnt = false;
    if ((**obj).stampNo != 0 && ((**obj).flags & kObjFlagStampPicLocked) && (**obj).kind != kKindCELLA) {
        OBJ** stamp = getShapeObj2((**obj).stampNo);
        if (!stamp) {
            // A locked picture whose stamp is gone: the object is passed, never taught anew.
            (**obj).inspected = 1;
            (**obj).inspectTime = SInt32(stop_timer());
            return true;
        }
        if ((**stamp).picNum > 0) {
            answer = copyStampPic(obj);
            learnt = true;
        }
    }
    if (!learnt) answer = q7n::inspection::addObjPicture(world, obj, false);
    if (answer == 1) (**obj).inspected = 1;
    (**obj).inspectTime = SInt32(stop_timer());
    return answer;
}

Boolean HideOverLayTVWin() {
    auto& shell = q7n::inspection::shellPort();
    if (!shell.overlayTVWindowShown() || analyzeFromVuzo != 0) return false;
    shell.hideOverlayTVWindow();
    return true;
}
