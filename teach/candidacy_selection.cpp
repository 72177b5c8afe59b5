// The new stamp from a board selection, and the pack-folder name of stamps inside packs.
#include "teach/candidacy_selection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_check.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/take_pictures.h"
#include "files/stamp_reference_pictures.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/keyboard_mouse.h"
#include "teach/candidacy_rules.h"
#include "teach/teach_hooks.h"

// Turns a rectangle on the board into a new stamp. An object is captured at the rectangle and
// offered to the candidates window, whose result code decides whether it is dropped, kept or made
// into a stamp; a part name from NC teaching adds naming, an optional pack and a turn. The
// object's handle can change on the way, because a pack takes its place. The result's rectangle
// reaches NC teaching through one static variable, read after the call. The pack-folder name lives
// in the user defaults.
Q7N_HOOK_BAG(q7n::teach::TeachHooks)

namespace q7n::teach {

namespace {

// Written by a successful selection, read (and cleared) by NC teaching.
Rect gLastSelectionRect{};

// Holds for 0 and for negative multiples too: -270 % 90 is 0, while 45 leaves 45.
bool rightAngle(int angle) {
    return angle % 90 == 0;
}

// The name with "+" appended until no stamp bears it.
std::string uniqueStampName(std::string name) {
    while (checkDoubleBoxingStampName(name.c_str(), nullptr)) name += '+';
    return name;
}

// The object's rectangle in the coordinates of the zoom state now.
Rect rectInZoomNow(OBJ** obj) {
    Rect r = (**obj).rect;
    const bool zoomedNow = camera::getNowDZoom2() == 1;
    const bool zoomedObj = ((**obj).flags & kObjFlagZoomed) != 0;
    // Converts only when the object was made in the other zoom state; otherwise its stored
    // rectangle already fits.
    if (zoomedNow != zoomedObj) {
        if (zoomedNow)
            ::UnZoomToZoomRect(&r);
        else
            ::ZoomToUnZoomRect(&r);
    }
    return r;
}

// Wraps the object, already made into the named stamp, in a pack named after the NC part; the pack
// object takes the object's place (the object goes). The object itself when no pack was made.
OBJ** wrapInPack(OBJ** obj, const char* partName, int angle) {
    // Clears the marks first, so that this object alone carries refCon 1 while the pack is
    // created.
    boardview::ClearObjRefcon();
    (**obj).refCon = 1;
    Rect area = (**obj).rect;
    if (!((**obj).flags & kObjFlagZoomed)) ::UnZoomToZoomRect(&area);
    std::string packName = uniqueStampName(partName);
    OBJ** pack =
        NewSymbolObjWithName(area, LongPoint{(**obj).moveX, (**obj).moveY}, (**obj).blockNo, packName.data());
    if (pack) {
        // The pack's own picture is captured afresh, so the old one goes and the lock flag stays
        // off until the capture is done.
        disposePicHandle(pack);
        (**pack).flags &= ~kObjFlagStampPicLocked;
        setReferStampPicNoUpdate(1);
        // The roll angle is set just for the capture and zeroed straight after; right angles are
        // left to turnToPartAngle.
        if (!rightAngle(angle)) (**pack).rollAngle = SInt16(angle);
        boardview::doCapture(boardview::noPreviewWindow(), pack);
        if (!rightAngle(angle)) (**pack).rollAngle = 0;
        setReferStampPicNoUpdate(0);
        (**pack).flags |= kObjFlagStampPicLocked;
        if (OBJ** stamp = findStampObj((**pack).stampNo); stamp && (**stamp).kind == kKindPACK) {
            copyPictureObj2Stamp(pack, stamp);
            (**stamp).flags |= kObjFlagStampPicLocked;
            StampPalletUpDate(1);
            upDateStampCus(stamp);
        }
        // From here the old handle is dead; the caller must go on with the returned one.
        disposeObj(obj);
        obj = pack;
    }
    boardview::ClearObjRefcon();
    return obj;
}

// Turns the object's stamp (and every object using it) to the part's angle.
void turnToPartAngle(OBJ** obj, int angle) {
    if (angle == 0) return;
    // An angle such as 30 gives turn 0 and is no right angle, so neither the stamp nor the cursor
    // changes.
    if (const short turn = candidacyStampTurn(angle); turn != 0) {
        if ((**obj).kind == kKindICType)
            ICType_StampTurn(findStampObj((**obj).stampNo), turn);
        else
            RollStampAll(obj, turn);
    }
    if (rightAngle(angle)) setNowSpampCusAngle2(candidacyCursorCode(angle));
}

} // namespace

Rect getLastSelectionRect() {
    const Rect r = gLastSelectionRect;
    gLastSelectionRect = Rect{};
    return r;
}

short candidacyStampTurn(int angle) {
    switch (angle) {
    case 90:
        return -90;
    case 180:
    case -180:
        return 180;
    case 270:
    case -90:
        return 90;
    case -270:
        return -90;
    default:
        return 0;
    }
}

short candidacyCursorCode(int angle) {
    // The remainder keeps the sign in C++, hence the added 360: 90 gives -90, then 270, then code
    // 3; -90 gives code 1.
    return short((((-angle) % 360 + 360) % 360) / 90);
}

long CandidancySelection(Rect& r) {
    ++full_block_timer_idle;
    const long result = CandidancySelectionSub(r, 0, nullptr, kNoZData, 0);
    // The check keeps the counter from going below zero if it was reset during the selection.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    teachHooks().solderBallNeedArrangeBlock();
    return result;
}

long CandidancySelectionSub(Rect& r, int nc, const char* name, SInt32 zData, int angle) {
    // Too small or otherwise refused rectangles leave before any object exists, so there is
    // nothing to dispose of.
    if (boardview::checkObjSize(&r) != 2) return kCandidacyNothing;
    teachHooks().closeFilterEditor();
    OBJ** obj = boardview::addNewObj(&r);
    if (!obj) return kCandidacyNothing;
    OutputOperationLog("-----> CandidancySelection() nc:%d 0x%x", nc, unsigned(HandleToId(Handle(obj))));

    // The zoom flag and the roll angle must be in the record before doCapture, which takes the
    // picture from this object.
    if (camera::getNowDZoom2() == 1) (**obj).flags |= kObjFlagZoomed;
    if (!rightAngle(angle)) (**obj).rollAngle = SInt16(angle);
    boardview::doCapture(gMainWin, obj);
    boardview::selAndUpdateDropFrame(obj);
    ::doSGIdle();

    const long c = boardview::editorDispatchPort().Open_CandidacyObj_Win(obj, name, zData, nc);
    if (c == kCandidacyNothing) {
        disposeObj(obj);
        return kCandidacyNothing;
    }
    // Codes above kCandidacyWithoutPack are the plain results with that offset added. r2 drops the
    // offset, while c is kept to decide on the pack later.
    const long r2 = c > kCandidacyWithoutPack ? c - kCandidacyWithoutPack : c;
    if (r2 == kCandidacyNewType &&
        !boardview::editObjectFilter(obj, gMainWin, boardview::kEditThisObjectOnly)) {
        disposeObj(obj);
        return kCandidacyNothing;
    }
    if (r2 != kCandidacyNewType && r2 != kCandidacyMakeStamp) return r2;

    if (!rightAngle(angle)) (**obj).rollAngle = 0;
    const bool paletteShown = StampPalletVisible();
    sendStampPalette(1);
    if (!paletteShown) StampPalletUpDate(1);
    ButtonX();
    // Stored before the naming and packing below, since the object may be disposed of by then.
    gLastSelectionRect = rectInZoomNow(obj);

    if (!name) {
        if (StampNewButtonPush(obj) != 0) {
            disposeObj(obj);
            return r2;
        }
    } else {
        // An IC type never gets a pack, whatever the window answered.
        const bool withPack = c <= kCandidacyWithoutPack && (**obj).kind != kKindICType;
        std::string stampName = name;
        // Inside a pack the stamp carries the folder in front: "_Body" and "R1" give "_Body:R1".
        // The pack itself is named after the bare part name.
        if (withPack) {
            char folder[kFolderNameBufferSize];
            getFolderNameOfStampInPack(folder);
            char joined[512];
            std::snprintf(joined, sizeof joined, "%s:%s", folder, name);
            stampName = uniqueStampName(joined);
        }
        OBJ** stamp = newShapeObjWithName(obj, stampName.c_str());
        // Null and the renamedStampResult() marker are not new stamps, so numbering, packing and
        // turning are skipped for them.
        if (stamp && stamp != renamedStampResult()) {
            // Object and stamp must change number together, because findStampObj looks the stamp
            // up by the object's stampNo.
            if (zData != kNoZData) {
                (**obj).stampNo = SInt16(zData);
                (**stamp).stampNo = SInt16(zData);
            }
            // Must come before the turn, which then works on the pack and its stamp instead of the
            // disposed object.
            if (withPack) obj = wrapInPack(obj, name, angle);
            turnToPartAngle(obj, angle);
        }
    }
    // NC teaching needs just the stamp and the stored rectangle, so the object made here goes.
    if (nc) {
        disposeObj(obj);
        return r2;
    }
    if ((**obj).kind == kKindICType) {
        disposeUniversalType(obj, kICLeadTypeUniversal);
        disposeUniversalType(obj, kICLead2TypeUniversal);
    }
    return r2;
}

char* getFolderNameOfStampInPack(char* buffer) {
    // Terminated first, so that the early return hands back an empty string.
    buffer[0] = 0;
    const auto value = UserDefaults::standard().object(kFolderNameOfStampInPackKey);
    if (!value || !value->string()) return buffer;
    // A stored name longer than the buffer is cut at a whole character, never past its end.
    const std::string& name = *value->string();
    // At most 127 bytes are copied, which leaves room for the closing zero.
    const std::size_t n = utf8CutLength(name, kFolderNameBufferSize - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return buffer;
}

void setFolderNameOfStampInPack(const char* name) {
    if (!name) {
        UserDefaults::standard().remove(kFolderNameOfStampInPackKey);
        return;
    }
    UserDefaults::standard().set(kFolderNameOfStampInPackKey, plist::Value(std::string(name)));
}

} // namespace q7n::teach
