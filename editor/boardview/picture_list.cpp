// The picture list of the preview area. The current picture is gSelPicNum; every edit here that
// changes which picture is current or how many there are redraws the main window's preview and its
// picture slider, so that both always show the same picture. Picture marks (NG, locked) live in
// the picture data itself and travel with it into program files.
#include "editor/boardview/picture_list.h"

#include <vector>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::boardview::PictureListHooks)

namespace q7n::boardview {

// The preview flags of the preference record that the editing reads and sets.
namespace preview_flags {
namespace {

constexpr UInt32 kAllPictures = kPreviewAllPictures;
constexpr UInt32 kTempSingle = kPreviewTempSingle;

UInt32 get() {
    return prefs::read<UInt32>(kPrefPreviewFlags);
}
void set(UInt32 flags) {
    prefs::write<UInt32>(kPrefPreviewFlags, flags);
}

} // namespace
} // namespace preview_flags

// The editing steps behind the entry points below.
namespace picture_edit {
namespace {

constexpr short kTrashBox = 4;
constexpr short kSliderNext = 5, kSliderPrevious = 6;
constexpr short kRecheckSelected = 1, kRecheckCurrent = 2;
constexpr short kRedrawCommand = 100;
constexpr short kExtensionButtonLimit = 7;
constexpr short kHeaderBand = 12;
constexpr std::uint32_t kLongPressTicks = 30;
constexpr short kFirstPlaceCursor = 189;
constexpr SInt32 kPopUpFirstPlaceMode = 1;
constexpr short kPopUpShift = 3;
constexpr short kErrorList = 128;
constexpr short kLockedPictureError = 75;
constexpr short kStampFitMemoryError = 31;

bool usesStampPictures(OBJ** o) {
    return ((**o).flags & kObjFlagStampPicLocked) != 0;
}

void beepTwice() {
    SysBeep(1);
    SysBeep(1);
}

// The main window's preview of the current picture, and its slider.
void redrawPreview(OBJ** obj) {
    filterTestHooks().preViewPic(obj, gSelPicNum);
}
void redrawSlider(OBJ** obj) {
    DrawPreviewPictureSlider(obj, gSelPicNum);
}

// The extension button under a local point, nothing highlighted.
short buttonUnder(Point where) {
    return previewButtonsPort().dropHilite(where, 0);
}

// The world pictures are cut from: the live frame for an object with the zoom attribute on a
// machine whose live frame has a world of its own, else the board world.
GWorldPtr pictureSourceWorld(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) && gVDWorld != gWorld ? gVDWorld : gWorld;
}

void logButton(const char* arrow, short button, OBJ** obj) {
    const bool o = obj && *obj;
    OutputOperationLog("%s doEtenButton(%d) gSelPicNum:%d z:%d type:%d numPic:%d angle:%d flag:0x%X", arrow,
                       int(button), int(gSelPicNum), o ? int((**obj).stampNo) : 0, o ? int((**obj).kind) : 0,
                       o ? int((**obj).picNum) : 0, o ? int((**obj).rollAngle) : 0,
                       o ? unsigned((**obj).flags) : 0u);
}

// Removes the current picture once the deletion was allowed.
void deleteCurrentPicture(WindowRef window, OBJ** obj) {
    if (gSelPicNum >= 0 && gSelPicNum < (**obj).picNum) cutPicHandle(obj, gSelPicNum);
    if (usesStampPictures(obj)) (**obj).changeBits = SInt16((**obj).changeBits | kObjChangePictures);
    ++upeddata;
    extenButton(window, obj, kRedrawCommand);
    redrawSlider(obj);
}

// The refusal: the trash box loses its highlight and the operator hears it.
void refuseDeletion() {
    hitTrashBox(Point{-1, -1});
    beepTwice();
}

// An object that shows its stamp's pictures gets its own copies of them, so that one of them can
// be taken away; pictures it already owns stay.
void takeOwnCopiesOfStampPictures(OBJ** obj, OBJ** stamp) {
    const short count = std::max((**obj).picNum, (**stamp).picNum);
    if (count > (**obj).picNum) {
        if (FitObjHandleSizeWithNumPic(obj, count) != 1) return;
        (**obj).picNum = count;
    }
    fillBorrowedPictures(obj);
}

enum class Press { Released, Moved, Long };

// Waits while the button stays down on the same point: a long press after more than 30 ticks.
Press waitLongPress() {
    Point start{};
    GetMouse(&start);
    const std::uint32_t since = time::ticks();
    for (;;) {
        if (!Button()) return Press::Released;
        Point now{};
        GetMouse(&now);
        if (now.h != start.h || now.v != start.v) return Press::Moved;
        if (time::ticks() - since > kLongPressTicks) return Press::Long;
        time::sleepTicks(1);
    }
}

// A long press with more than one picture: the grid shows the current picture alone until the
// next drawing; the single picture pops up the list of all pictures.
void longPress(OBJ** obj) {
    const UInt32 flags = preview_flags::get();
    if (flags & preview_flags::kAllPictures) {
        preview_flags::set(flags & ~preview_flags::kAllPictures);
        redrawPreview(obj);
        preview_flags::set(preview_flags::get() | preview_flags::kAllPictures | preview_flags::kTempSingle);
        return;
    }
    SInt32 mode = kPopUpFirstPlaceMode;
    if (preViewPicList(obj, &mode) == 0) return;
    if (getCursorType() == kFirstPlaceCursor) {
        firstPriorityPic(obj, gSelPicNum);
        setCursor(0);
    }
    redrawPreview(obj);
    redrawSlider(obj);
}

// A snapshot of the work rectangle dragged to the trash box (deletes the current picture) or, in
// the grid, onto another cell (the current picture moves there).
void dragPicture(WindowRef window, OBJ** obj, const Rect& work) {
    const Point drop = trackRect_Vuzo(work, hitTrashBox, window);
    if (buttonUnder(drop) == kTrashBox) {
        if (isCanDeletePicture(obj))
            deleteCurrentPicture(window, obj);
        else
            refuseDeletion();
        pictureListHooks().poofAnimation(window, drop);
        return;
    }
    if (!(preview_flags::get() & preview_flags::kAllPictures)) return;
    Rect cell{};
    const SInt16 to = findPvudodiZrawRect(obj, drop, &cell);
    if (to < 0 || to == gSelPicNum || to >= (**obj).picNum || gSelPicNum < 0 || gSelPicNum >= (**obj).picNum)
        return;
    change_picHandle(obj, gSelPicNum, to);
    change_firstPriorityPics(obj, gSelPicNum, to);
    gSelPicNum = to;
    redrawPreview(obj);
    redrawSlider(obj);
}

// A mouse-down in the preview area of an object with pictures.
void editInPreview(WindowRef window, OBJ** obj, Point where) {
    Rect work = drops.area;
    work.top = short(work.top + kHeaderBand);
    const UInt32 flags = preview_flags::get();
    if (flags & preview_flags::kAllPictures) {
        // The single picture of a long press goes back to the grid.
        if (flags & preview_flags::kTempSingle) {
            redrawPreview(obj);
            return;
        }
        work = Rect{0, 0, 0, 0};
        const SInt16 cell = clickPvudodiZrawRect(obj, where, &work);
        if (cell >= 0 && checkKey(kKeyMaskControl)) {
            togglePreviewPictureLock(reinterpret_cast<Handle>(get_copyobjPic(obj, cell)));
            if ((**obj).stampNo != 0 && usesStampPictures(obj)) (**obj).changeBits = kObjChangePictures;
            redrawPreview(obj);
            return;
        }
    }
    if (!PtInRect(where, &work)) return;
    if ((**obj).picNum > 1) {
        const Press press = waitLongPress();
        if (press == Press::Long) {
            longPress(obj);
            return;
        }
    }
    if (!Button()) return;
    dragPicture(window, obj, work);
}

// A mouse-down outside the preview area: the extension button under it.
Boolean extensionButton(WindowRef window, OBJ** obj, Point where) {
    const short button = previewButtonsPort().dropHilite(where, kExtensionButtonLimit);
    if (button == 0) return true;
    logButton("----->", button, obj);
    if (button == kSliderNext || button == kSliderPrevious) {
        gSelPicNum = SInt16(previewButtonsPort().TrackPreviewPictureSlider(obj, gSelPicNum));
    } else {
        extenButton(window, obj, button);
        if (button == kRecheckSelected || button == kRecheckCurrent) ::SwitchWorld(0);
    }
    logButton("<-----", button, obj);
    return false;
}

} // namespace
} // namespace picture_edit

Boolean doEtenButton(WindowRef window, OBJ** obj, Point where, Boolean inPreview) {
    if (obj) disposeExpHandle(obj);
    if (obj && inPreview && (**obj).picNum > 0 && PtInRect(where, &drops.area)) {
        picture_edit::editInPreview(window, obj, where);
        return false;
    }
    return picture_edit::extensionButton(window, obj, where);
}

SInt16 clickPvudodiZrawRect(OBJ** obj, Point where, Rect* out) {
    Rect cell{0, 0, 0, 0};
    const SInt16 index = findPvudodiZrawRect(obj, where, &cell);
    if (out) *out = cell;
    if (index >= 0 && index != gSelPicNum) {
        gSelPicNum = index;
        picture_edit::redrawPreview(obj);
        picture_edit::redrawSlider(obj);
        while (Button()) time::sleepTicks(1);
    }
    return index;
}

SInt16 preViewPicList(OBJ** obj, SInt32* result) {
    if (!obj || (**obj).picNum < 2) return 0;
    const short count = (**obj).picNum;
    std::vector<PicHandle> pictures;
    for (short i = 0; i < count; ++i) pictures.push_back(get_copyobjPic(obj, i));
    Point at{};
    GetMouse(&at);
    at.h = short(at.h + picture_edit::kPopUpShift);
    const short marked = short(std::min<int>(gSelPicNum + 1, count));
    const short mode = result ? short(*result) : 0;
    const short chosen = myPopUpPicMenu(at, pictures.data(), count, marked, result ? &mode : nullptr);
    if (chosen > 0) gSelPicNum = SInt16(chosen - 1);
    return chosen;
}

Boolean isCanDeletePicture(OBJ** obj) {
    if (!obj) return false;
    PicHandle current = GetCurrentPicture(obj, gSelPicNum);
    if (!current) {
        if ((**obj).kind == kKindPACK) return cutPicHandle_pack(obj, gSelPicNum) != 0;
        OBJ** stamp = (**obj).stampNo != 0 ? searchShapeName((**obj).stampNo, nullptr) : nullptr;
        if (!stamp) return false;
        picture_edit::takeOwnCopiesOfStampPictures(obj, stamp);
        current = GetCurrentPicture(obj, gSelPicNum);
        if (!current) return false;
    }
    if (previewPictureLocked(reinterpret_cast<Handle>(current))) {
        doError(picture_edit::kErrorList, picture_edit::kLockedPictureError);
        return false;
    }
    if (isNGSamplePic(current)) return true;
    const short count = (**obj).picNum;
    if (count == 1) return true;
    // The last good picture stays.
    for (short i = 0; i < count; ++i) {
        if (i == gSelPicNum) continue;
        PicHandle other = get_copyobjPic(obj, i);
        if (other && !isNGSamplePic(other)) return true;
    }
    return false;
}

void PicAddDelAction(OBJ** obj, long type) {
    if (!obj) return;
    if (type == 2) {
        if (!isCanDeletePicture(obj)) {
            picture_edit::refuseDeletion();
            return;
        }
        picture_edit::deleteCurrentPicture(gMainWin, obj);
        return;
    }
    if (type != 1) return;
    preparPicGet(obj);
    addObjPicture2(picture_edit::pictureSourceWorld(obj));
    endPicGet(0);
    gSelPicNum = SInt16(std::max<int>((**obj).picNum - 1, 0));
    picture_edit::redrawPreview(obj);
    picture_edit::redrawSlider(obj);
    ++upeddata;
}

void TakeAddPicture(OBJ** obj) {
    if (!obj) return;
    preparPicGet(obj);
    addObjPicture(picture_edit::pictureSourceWorld(obj), obj, false);
    endPicGet(0);
    gSelPicNum = SInt16(std::max<int>((**obj).picNum - 1, 0));
    picture_edit::redrawPreview(obj);
    ++upeddata;
}

void auto_gold_stamp_pic() {
    for (long side : {kSideA, kSideB})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if (!((**o).changeBits & kObjChangePictures)) continue;
            update_stampPicture(o);
            (**o).changeBits = SInt16((**o).changeBits & ~kObjChangePictures);
        }
}

namespace gold_stamp {
namespace {

// Rotation flags 0 to 3 in degrees.
short rotationDegrees(SInt16 rollFlag) {
    static constexpr short kDegrees[4] = {0, 270, 180, 90};
    return kDegrees[rollFlag & 3];
}

// Every object of the stamp with find-area margins of its own takes the master's, its two bytes
// swapped where its frame lies across the master's.
void shareFindMargins(OBJ** master) {
    const UInt16 margins = (**master).searchMargins;
    const Rect& f = (**master).rect;
    const int w = f.right - f.left, h = f.bottom - f.top;
    if (margins == 0 || (**master).rollRectFlag != 0 || w == h) return;
    const UInt16 swapped = UInt16((margins >> 8) | (margins << 8));
    const SInt16 number = (**master).stampNo;
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).stampNo != number || (**o).searchMargins == 0) continue;
            const Rect& r = (**o).rect;
            const int ow = r.right - r.left, oh = r.bottom - r.top;
            if (ow == w && oh == h)
                (**o).searchMargins = margins;
            else if (ow == h && oh == w)
                (**o).searchMargins = swapped;
        }
}

} // namespace
} // namespace gold_stamp

SInt32 HS_goldStamp(OBJ** obj, Boolean turn) {
    if (!obj || (**obj).stampNo == 0 || (**obj).changeBits == 0) return 0;
    OBJ** stamp = searchShapeName((**obj).stampNo, nullptr);
    if (!stamp) return 0;
    const SInt16 stampRollFlag = (**stamp).rollFlag;
    const SInt16 objRollFlag = (**obj).rollFlag;
    const bool pictures = ((**obj).changeBits & kObjChangePictures) != 0;
    clearUndo(nullptr);
    const bool kindChanged = (**stamp).kind != (**obj).kind;
    if (kindChanged) (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeKind);

    copyObjToShape(obj, stamp);
    const bool memoryError = FitOhToStamp(obj, stamp, kindChanged, pictures, 0) != 0;
    if (turn) {
        RollStamp(stamp, gold_stamp::rotationDegrees(objRollFlag));
        update_copyobjPic(obj);
    }
    gold_stamp::shareFindMargins(obj);
    ReNewSymbolObjStamp(stamp, kindChanged || pictures, stampRollFlag);
    if (memoryError) doMemError(picture_edit::kErrorList, picture_edit::kStampFitMemoryError);
    updateShapeMenu();
    return 0;
}

void hitTrashBox(Point where) {
    previewButtonsPort().hiliteButton2(picture_edit::kTrashBox,
                                       picture_edit::buttonUnder(where) == picture_edit::kTrashBox);
}

} // namespace q7n::boardview
