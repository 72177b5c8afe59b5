#include "editor/boardview/object_clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "camera/cell_optimize.h"
#include "camera/doal_flags.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "camera/z_focus_stamps.h"
#include "checks/measure/corner_reference.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/view_hooks.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/program_list.h"
#include "files/program_records.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_listeners.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run_results.h"
#include "inspection/view_placing.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/group_numbers.h"
#include "model/objects/info_line.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {
namespace {

using q7n::obj::next;

constexpr short kMsgList = 128;
constexpr short kErrOutsideTv = 17;
constexpr short kErrEmptyFrame = 18;
constexpr short kErrTooLarge = 19;
constexpr short kErrTooSmall = 20;
// A frame must keep this distance from the edges of the picture.
constexpr short kTvInset = 3;
// Frames this narrow or narrower are a slip of the mouse, not an object.
constexpr short kNarrowest = 2;
// Bit 0 of the edit options: ask before deleting.
constexpr SInt32 kAskBeforeDeleting = 0x1;
// The up-down camera with a continuous Z axis.
constexpr long kLiftZAxis = 3;

constexpr const char* kTextAskDelete = "Are you sure to delete?";
constexpr const char* kTextCancel = "Cancel";
constexpr const char* kTextBadMarkOnZBlock =
    "Because zBlock has already existed, Bad Mark Stamp can't be put.";

std::string localized(const char* key) {
    return res::localizedString(key).value_or(key);
}

bool hidden(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}
bool selected(OBJ** o) {
    return ((**o).flags & kObjFlagSelected) != 0;
}
bool isMarker(OBJ** o) {
    return (**o).kind < 0;
}

// The results of the last run that a new or pasted object starts without.
void clearRunResults(OBJ** o) {
    (**o).ngCode = 0;
    (**o).inspected = 0;
    (**o).referPics = 0;
    (**o).referWork = 0;
    (**o).candidacySize = 0;
    (**o).candidacyBlock = 0;
}

// The move point of an object placed on the view: the screen shown, with its Z and block, or the
// stage position as a board point.
void placeAtCurrentView(OBJ** o) {
    if (gNowScreenTrue) {
        SetMovePoint(o, gNowScreenPoint.h, gNowScreenPoint.v);
        (**o).zMovePoint = gNowMovePointZ_Block;
        (**o).blockFlags = gNowBlockFlag;
        insertBlockObj(o, gNowBlockNo);
        return;
    }
    const LongPoint p = stageBoardPoint();
    SetMovePoint(o, p.h, p.v);
}

void placeAtStage(OBJ** o) {
    const LongPoint p = stageBoardPoint();
    SetMovePoint(o, p.h, p.v);
}

void markAdded(OBJ** o) {
    (**o).undoMark = kUndoMarkAdded;
    undoJob = kUndoAdded;
}

// The object's polygon mapped from one frame to another, its unturned rectangle re-centred on the
// polygon when it is a turned rectangle.
void mapPolygon(OBJ** o, const Rect& from, const Rect& to) {
    PolyHandle poly = obj::poly(o);
    if (!poly) return;
    myMapPoly(poly, &from, &to);
    recentreUnturnedRect(o);
}
void mapRegion(OBJ** o, const Rect& from, const Rect& to) {
    if (RgnHandle mask = obj::maskRgn(o)) MapRgn(mask, &from, &to);
}

// A new handle of the source's region or polygon in the field of the copy; false when memory ran
// short.
bool copyField(OBJ** from, OBJ** to, std::size_t offset) {
    Handle h = IdToHandle(obj::get<UInt32>(from, offset));
    if (!h) return true;
    Handle copy = h;
    if (HandToHand(&copy) != noErr || !copy) return false;
    obj::setField(to, offset, copy);
    return true;
}

struct ZeroedField {
    std::size_t offset;
    std::size_t width;
};
// What a copy of another object's settings starts without: its results, pictures, handles,
// block and place. The handles are the source's until they are cleared here.
constexpr ZeroedField kSettingsCopyZeroed[] = {
    {kObjNgCode, 2},         {kObjInspected, 1},       {kObjPicNum, 2},
    {kObjUndoMark, 2},       {kObjPicSlots, 4},        {kObjErrPic, 4},
    {kObjDataHandle, 4},     {kObjMaskRgn, 4},         {kObjPoly, 4},
    {kObjBlockMarker, 4},    {kObjPastResult, 4},      {kObjSavedErrPic, 4},
    {kObjRunWord264, 4},     {kObjUniversal, 4},       {kObjPointMem, 4},
    {kObjCacheWorlds, 4},    {kObjBlockFlags, 2},      {kObjBlockNo, 2},
    {kObjZMovePoint, 4},     {kObjMoveCorrectionX, 4}, {kObjMoveCorrectionY, 4},
    {kObjRealCentreX, 4},    {kObjRealCentreY, 4},     {kObjReferPics, 4},
    {kObjReferWork, 4},      {kObjCandidacySize, 2},   {kObjCandidacyBlock, 4},
    {kObjBaseLineFoundH, 2}, {kObjBaseLineFoundV, 2},  {kObjChipFoundOffset, 2},
    {kObjBlockColour, 1},
};

// Hides the selected objects as a cut: each keeps undo mark 1, markers leave the marker records,
// and a marker whose correction is in use first gives the correction up and brings the stage back
// to its move point.
void hideSelectedForCut(bool undoable) {
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((**o).kind == kKindPACK && ((**o).flags204 & kObjFlags204PackUnderEdit)) continue;
        if (!selected(o)) continue;
        (**o).flags |= kObjFlagHidden;
        if (undoable) {
            (**o).undoMark = kUndoMarkHideShow;
            undoJob = kUndoHideShow;
        }
        if (isMarker(o)) {
            if (undoable && ::nowPosAiding(o)) {
                ::ClearOffsets();
                moveToRobot(LongPoint{(**o).moveX, (**o).moveY}, true);
            }
            ::disposeMarker(o);
        }
        (**o).flags &= ~UInt32(kObjFlagSelected);
    }
}

// Disposes every hidden object of the side that is not hidden only for the moment.
void disposeCutObjects() {
    OBJ** o = getHeadObj();
    while (o) {
        OBJ** after = next(o);
        if (hidden(o) && !((**o).flags & kObjFlagHiddenForMoment)) disposeObj(o);
        o = after;
    }
}

// Whether a pasted copy may stay where it lies; a refusal was shown.
bool pasteAllowed(OBJ** copy) {
    if ((**copy).kind == kKindBADM) {
        if (BookingZfocusSta2(copy, 1, 1, 1) == 0) {
            const std::string text = localized(kTextBadMarkOnZBlock);
            Str255 message{};
            CopyCStringToPascal(text.c_str(), message);
            doError2_vuzo(message);
            return false;
        }
        return true;
    }
    if ((**copy).kind == kKindZFocus) {
        if (BookingZfocusSta(copy, 3) == 0) return false;
        if (obj::get<SInt16>(copy, kObjZFocusSubType) == kZFocusAuto && BookingSpecialCell(copy, 1) == 0)
            return false;
    }
    return true;
}

// Clears the results, flags and pictures of one object.
void blankObject(OBJ** o) {
    (**o).flags &= ~kObjFlagsClearedOnPlacing;
    disposePicHandle(o);
    disposeErrPic(o);
}

bool excludedFromBlanking(SInt16 kind) {
    switch (kind) {
    case kKindMarker3:
    case kKindMarker2:
    case kKindMarker1:
    case kKindCELLA:
    case kKindBADM:
    case kKindBC39:
    case kKindV45:
    case kKindV45C:
    case kKindIcon133:
    case kKindIcon134:
        return true;
    default:
        return (kind >= kKindKADO && kind <= kKindFLXD) || (kind >= kKindZFocus && kind <= kKindBCIL);
    }
}

// Blanks the objects of a side that are not of an excluded kind, and the children of its packs.
void blankSide(long side, bool skipHidden) {
    SideScope scope(side);
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if ((skipHidden && hidden(o)) || excludedFromBlanking((**o).kind)) continue;
        blankObject(o);
        if (SymbolObjUni** rec = pack::record(o)) {
            const long n = pack::packEntries(rec);
            for (long i = 0; i < n; ++i)
                if (OBJ** child = pack::instance(pack::record(o), i)) blankObject(child);
        }
    }
}

} // namespace

OBJ** addNewObj(Rect* frame) {
    if (!frame) return nullptr;
    adjustPutPosition(frame, getNowDZoom2());
    OBJ** o = newObj();
    if (!o) return nullptr;
    clearUndo(nullptr);
    markAdded(o);
    (**o).rect = *frame;
    (**o).flags = 0;
    (**o).picNum = 0;
    clearRunResults(o);
    // The repeat-last-filter mode has no service on this machine yet: a new object keeps the
    // default filter.
    placeAtCurrentView(o);
    setBeginningDay(o);
    return o;
}

OBJ** dupStampObj(Rect* frame, OBJ** source) {
    if (!frame || !source) return nullptr;
    OBJ** o = newObj();
    if (!o) return nullptr;
    if (!copyObj(source, o)) {
        disposeObj(o);
        return nullptr;
    }
    AutoIncrementGroupSubNum(o);
    const Rect from = (**source).rect;
    (**o).rect = *frame;
    placeAtStage(o);
    markAdded(o);
    mapRegion(o, from, *frame);
    mapPolygon(o, from, *frame);
    if ((**o).kind == kKindICType) {
        disposeUniversalType(o, kICLeadTypeUniversal);
        disposeUniversalType(o, kICLead2TypeUniversal);
        disposeUniversalType(o, kICCheckParamTypeUniversal);
    }
    disposeUniversalType(o, kStereoCellAidTypeUniversal);
    if ((**o).kind == kKindV45C) disposeUniversalType(o, kTempRunTypeUniversal);
    files::clearObjectId(o);
    return o;
}

OBJ** dupNewObj(Rect* frame, OBJ** source) {
    if (!frame || !source) return nullptr;
    OBJ** o = newObj();
    if (!o) return nullptr;
    const UInt32 ownPrev = (**o).prev;
    std::memcpy(reinterpret_cast<char*>(*o) + kObjUndoMark,
                reinterpret_cast<const char*>(*source) + kObjUndoMark,
                std::size_t(kObjBaseSize) - kObjUndoMark);
    (**o).prev = ownPrev;
    (**o).rect = *frame;
    (**o).flags = (**source).flags & kObjFlagsKeptBySettingsCopy;
    for (const ZeroedField& f : kSettingsCopyZeroed)
        std::memset(reinterpret_cast<char*>(*o) + f.offset, 0, f.width);

    (void)copyUniversalHandle(source, o);
    placeAtStage(o);
    AutoIncrementGroupSubNum(o);
    if ((**o).kind == kKindICGAP) {
        obj::set<UInt8>(o, kObjGapCountLearned, 0);
        obj::set<UInt8>(o, kObjGapCountFound, 0);
    }
    files::clearObjectId(o);
    markAdded(o);

    const Rect from = (**source).rect;
    const SInt16 shape = obj::poly(source) ? SInt16(kKindPOLY) : (**source).kind;
    switch (shape) {
    case kKindOVAL:
        (**o).kind = kKindOVAL;
        break;
    case kKindRGN:
    case kKindSOLD:
    case kKindSCRA:
    case kKindThroughHole:
        if (copyField(source, o, kObjMaskRgn)) mapRegion(o, from, *frame);
        break;
    case kKindPOLY:
        if (copyField(source, o, kObjPoly)) mapPolygon(o, from, *frame);
        break;
    case kKindSLBL:
        copyField(source, o, kObjMaskRgn);
        break;
    default:
        break;
    }
    return o;
}

void RejectParamFromObj(OBJ** obj) {
    if (obj) disposeUniversalType(obj, kLengthMeasureTypeUniversal);
}

short checkObjSizeTVFrame2(Rect* frame) {
    if (!frame) return 1;
    Rect field = currentTvRect();
    if (gVDWorld && gVDWorld != gWorld && getNowDZoom2() == 1) GetPortBounds(gVDWorld, &field);
    InsetRect(&field, kTvInset, kTvInset);
    const bool inside = frame->top >= field.top && frame->left >= field.left &&
                        frame->bottom <= field.bottom && frame->right <= field.right;
    return inside ? 2 : 1;
}

short checkObjSizeTVFrame(Rect* frame) {
    const short answer = checkObjSizeTVFrame2(frame);
    if (answer == 1) doError(kMsgList, kErrOutsideTv);
    return answer;
}

short checkObjSize(Rect* frame) {
    if (checkObjSizeTVFrame(frame) != 2) return 1;
    if (frame->bottom <= frame->top || frame->right <= frame->left) {
        doError(kMsgList, kErrEmptyFrame);
        return 1;
    }
    const long width = frame->right - frame->left;
    const long height = frame->bottom - frame->top;
    if (width <= kNarrowest || height <= kNarrowest) {
        SysBeep(1);
        return 1;
    }
    if (myConfig[kConfigObjAreaLimits] != 0) {
        const long area = width * height;
        if (area > prefs::read<SInt32>(kPrefMaxObjectArea)) {
            doError(kMsgList, kErrTooLarge);
            return 1;
        }
        if (area < prefs::read<SInt32>(kPrefMinObjectArea)) {
            doError(kMsgList, kErrTooSmall);
            return 1;
        }
    }
    return 2;
}

Rect* fitRectCorner(Rect* frame) {
    if (!frame) return frame;
    if (frame->top > frame->bottom) std::swap(frame->top, frame->bottom);
    if (frame->left > frame->right) std::swap(frame->left, frame->right);
    return frame;
}

void setAutoContrast(GWorldPtr, OBJ**) {}

void copy_movePointZ_Block(OBJ** obj) {
    if (!obj || getHasUpDownCam() != kLiftZAxis) return;
    const long z = getCurrentMovePointZ();
    (**obj).zMovePoint = z != 0 ? SInt32(z) : gNowMovePointZ_Block;
    (**obj).blockFlags = gNowBlockFlag;
}

bool doCopy() {
    clearPasteObj();
    AutoIncrementGroupSubNum(nullptr);
    for (OBJ** o = getHeadObj(); o; o = next(o)) {
        if (((**o).flags & (kObjFlagHidden | kObjFlagSelected)) != kObjFlagSelected) continue;
        if (!toPasteObj(o)) {
            clearPasteObj();
            return false;
        }
    }
    return true;
}

void doCut(OBJ** obj) {
    if (obj && !isCanCutChildrenObj(obj, 1)) return;
    if (prefs::read<SInt32>(kPrefRunOptions2062) & kAskBeforeDeleting) {
        const std::string question = localized(kTextAskDelete);
        const std::string cancel = localized(kTextCancel);
        if (doCaution5_vuzo(question.c_str(), "OK", cancel.c_str(), "") == 2) return;
    }
    if (obj) {
        if ((**obj).kind == kKindZFocus) zFocusFlagUpdateCellAuto(LongPoint{(**obj).moveX, (**obj).moveY});
        if ((**obj).kind == kKindKADO) Razuruv_ClearOffset();
    }
    // The objects of the previous cut go for good.
    disposeHideObj(obj);
    // The global view's copy and the object's partners stop naming it now, so that no link
    // survives to an object that may never come back.
    viewHooks().cutGlobalOneObj(obj);
    LengthMeasure_RejectData(obj);
    if (doCopy()) {
        clearUndo(obj);
        hideSelectedForCut(true);
    } else {
        clearUndo(nullptr);
        hideSelectedForCut(false);
        disposeCutObjects();
    }
    resetSelObj();
    ++upeddata;
}

void doPaste() {
    OBJ** source = getPasteObj();
    if (source) resetSelObj();
    Rect clip{};
    getPasteRect(&clip);
    const Rect tv = currentTvRect();
    const Point tvCentre = Rect2Center(&tv);
    const Point clipCentre = Rect2Center(&clip);
    const short dh = short(tvCentre.h - clipCentre.h);
    const short dv = short(tvCentre.v - clipCentre.v);
    clearUndo(nullptr);
    AutoIncrementGroupSubNum(nullptr);
    auto& dup = model::dupHooks();

    for (; source; source = next(source)) {
        OBJ** copy = newObj();
        if (!copy) break;
        if (!copyObj(source, copy) || !pasteAllowed(copy)) {
            disposeObj(copy);
            break;
        }
        model::leaveStandInGroup(copy);
        AutoIncrementGroupSubNum(copy);
        const Rect from = (**source).rect;
        Rect to = from;
        OffsetRect(&to, dh, dv);
        obj::setNext(copy, nullptr);
        (**copy).undoPartner = 0;
        placeAtCurrentView(copy);
        mapRegion(copy, from, to);
        mapPolygon(copy, from, to);
        (**copy).rect = to;
        (**copy).flags &= ~kObjFlagsClearedOnPlacing;
        clearRunResults(copy);
        if (!setBeginningDay(copy)) break;
        (**copy).flags |= kObjFlagSelected;
        markAdded(copy);
        obj::set<UInt8>(copy, kObjBlockColour, 0);
        // A placed copy is an object of its own: it takes a new identity.
        files::clearObjectId(copy);
        files::addObjectId(copy);
        // Every pasted copy lands in the paste's one cell, so that no copy keeps naming a partner
        // outside the paste.
        dup.appendDuplicateLM(source, copy, 1);
        dup.autoSymbol(copy);
        gSelObj = copy;
        gSelPicNum = 0;
        ++upeddata;
    }

    dup.renumberDuplicateLM();
    if (OBJ** first = getPasteObj(); first && (**first).kind == kKindBC39) arrangeBlock();
    // The solder-ball check has no service yet that asks for its blocks to be renumbered.
}

void clearSideObj() {
    gSelObj = nullptr;
    gSelPicNum = 0;
    clearUndo(nullptr);
    clearObjHiSpeed();
    // A board side's global view goes with its objects, so that a cleared program never saves the
    // picture of the one before it.
    if (gSide >= 0 && gSide < kGlobalViewCount) viewHooks().iniGlobalView(gSide);
    iniPosAid();
}

void clearObjWithOutStamp() {
    clearUndo(nullptr);
    clearSideObj();
    switchMarker(gSide);
}

void clearAllObj() {
    const long side = gSide;
    SaveAndClear(gMainWin);
    dispInfo(gMainWin, 0);
    clearUndo(nullptr);
    for (const long s : {long(kSideA), long(kSideB)}) {
        SideScope scope(s);
        clearSideObj();
    }
    clearNowStampObj();
    {
        SideScope scope(kSideStamp);
        clearSideObj();
    }
    {
        SideScope scope(kSideScratch);
        clearSideObj();
    }
    clearPasteObj();
    hooks::Hooks<files::BoardViewFileHooks>::get().clearGlobalSide();
    viewHooks().clearStampMyDock();
    gSide = side;
    loadStdConfig();
    switchMarker(gSide);
    setCursor(0);
    clearMovePointBuffer();
    ClearGroupID();
    updateShapeMenu();
    // The object-type list has no services yet.
    hooks::Hooks<files::LearnedDifferenceFileHooks>::get().disposeExtraPartList();
    gHitObj = nullptr;
    ClearDOALFlags();
    inspection::clearBlockBarcodes();
    camera::cellOptimizeHooks().removeRoboTypeTable();
}

void resetBlance(long mode) {
    clearUndo(nullptr);
    blankSide(kSideA, true);
    blankSide(kSideB, false);
    if (mode == 2) {
        SideScope scope(kSideStamp);
        for (OBJ** o = getHeadObj(); o; o = next(o)) {
            (**o).refCon = 0;
            if (!excludedFromBlanking((**o).kind)) disposePicHandle(o);
            release_referStampPics(o);
        }
    }
    ++upeddata;
    invalTv = 1;
}

void registerObjectClipboard() {
    camera::zFocusStampHooks().addNewObj = [](Rect* r) { return addNewObj(r); };
    auto& files = hooks::Hooks<files::BoardViewFileHooks>::get();
    files.clearAllObj = [] { clearAllObj(); };
    files.clearSideObj = [] { clearSideObj(); };
}

} // namespace q7n::boardview
