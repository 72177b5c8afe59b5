/*
 * Edits z-focus stamps through modal windows and carries the results to the records, the related
 * stamps and the cell flags. An open method reads the axis, fills the values and runs the window;
 * the action methods change those values and move the camera meanwhile, and reply 1 writes them
 * back. Values are millimetres in the windows and hundredths of a millimetre in the records, so
 * each passage goes through a conversion. gUpDownCamHeightEdit is raised while a window runs and
 * must be lowered on the way out. The free functions at the end work on the whole current side,
 * without a window.
 */
#include "camera/z_focus_stamps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "camera/autofocus.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "camera/z_windows_port.h"
#include "files/model_variation.h"
#include "files/stamp_identity.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::camera::ZFocusStampHooks)

namespace q7n::camera {

namespace {

// The record kept for Cancel: the base record without its picture slots beyond the first.
constexpr std::size_t kZfsKeptSize = std::size_t(kObjBaseSize);
// The list links of a record, which belong to the list as it is now, not to the kept copy.
constexpr std::size_t kZfsNextLink = kObjNext, kZfsPrevLink = kObjPrev, kZfsLinkSize = 4;
// The limits that an autofocus search without limits gets around its result (0.5 mm).
constexpr long kZfsAutoRange = 50;
// The side length of a stamp that the block editor makes when the block has none to copy.
constexpr short kZfsNewStampSide = 30;

bool zfsIsStamp(OBJ** o) {
    return (**o).kind == kKindZFocus;
}
SInt16 zfsType(OBJ** o) {
    return obj::get<SInt16>(o, kObjZFocusSubType);
}
LongPoint zfsCell(OBJ** o) {
    return LongPoint{(**o).moveX, (**o).moveY};
}
bool zfsSameCell(LongPoint a, LongPoint b) {
    return a.h == b.h && a.v == b.v;
}

// The following object is fetched before the visit, so a visitor may dispose of the object it is
// given, but not of the one after it.
void zfsForEach(const std::function<void(OBJ**)>& visit) {
    for (OBJ** o = getHeadObj(); o;) {
        OBJ** following = obj::next(o);
        visit(o);
        o = following;
    }
}

std::string zfsLocalized(const char* key) {
    return res::localizedString(key).value_or(key);
}

// The localised count question with its number in place of "%ld" (the text is never used as a
// format).
std::string zfsConflictText(long n) {
    std::string text = zfsLocalized("%ld conflict Found.\nTo resolve the conflict by Delete?");
    const std::size_t at = text.find("%ld");
    // With n = 3 the text starts "3 conflict Found." A translation that lacks the placeholder is
    // shown unchanged.
    if (at != std::string::npos) text.replace(at, 3, std::to_string(n));
    return text;
}

long zfsClamp(long value, long lo, long hi) {
    // std::clamp needs its lower bound first, so the bounds are sorted here and callers may pass
    // them in either order.
    return std::clamp(value, std::min(lo, hi), std::max(lo, hi));
}

} // namespace

ZFocusStampHooks& zFocusStampHooks() {
    return q7n::hooks::Hooks<ZFocusStampHooks>::get();
}

// Gives the address of the named value, so one lookup serves reading and writing. An unknown key
// gives null, which the caller must test.
float* ZFocusStampValues::at(std::string_view key) {
    if (key == "UpLevel") return &upLevel;
    if (key == "min") return &min;
    if (key == "max") return &max;
    if (key == "viewLevel") return &viewLevel;
    if (key == "viewMin") return &viewMin;
    if (key == "viewMax") return &viewMax;
    if (key == "upper") return &upper;
    if (key == "lower") return &lower;
    return nullptr;
}

ZFocusStampSetting& ZFocusStampSetting::getSharedController() {
    static ZFocusStampSetting shared;
    return shared;
}

// Assigning a fresh object would also drop the window pointer, so that is carried across.
void ZFocusStampSetting::reset() {
    ZFocusStampWindows* windows = windows_;
    *this = ZFocusStampSetting();
    windows_ = windows;
}

// Zero point and stroke are those read when a window opened, while the standard height is read at
// each call. A change of the standard height thus takes effect at once.
ZAxisFrame ZFocusStampSetting::axis() const {
    return ZAxisFrame{mZAxisZeroPoint_, mZAxisStroke_, getSideStandardHeight(gSide)};
}

void ZFocusStampSetting::moveCamera(long height, long flags) {
    moveUpDownCam2(height, flags);
}

long ZFocusStampSetting::movePointZ() const {
    return camera::movePointZ(values_.upLevel, axis(), ZScaleMode::Height, reversed_);
}
// The limits are converted directly, without the mirroring that movePointZ applies for a reversed
// slider.
long ZFocusStampSetting::moveUpper() const {
    return panelToHeight(values_.upper);
}
long ZFocusStampSetting::moveLower() const {
    return panelToHeight(values_.lower);
}

// Runs one editing session on a stamp. The record can change while the window is up, because
// changeFocusType writes its type at once, so a copy is taken first and put back for any reply
// other than 1.
short ZFocusStampSetting::open_zFocusStampSettingCommon(OBJ** obj, long mode) {
    myoh_ = obj;
    currentMode_ = mode;
    currentWindow_ = mode == 1 ? ZFocusPanel::Auto : ZFocusPanel::Manual;
    // Leaves before the record or the camera is touched; the edit flag is lowered in case it was
    // still set.
    if (!obj || !windows_ || !windows_->hasWindow(currentWindow_)) {
        gUpDownCamHeightEdit = 0;
        return 0;
    }
    gHitObj = nullptr;
    std::vector<unsigned char> kept(kZfsKeptSize);
    std::memcpy(kept.data(), *obj, kZfsKeptSize);
    gUpDownCamHeightEdit = 1;

    mZAxisStroke_ = getStrokeUpDownCam();
    mZAxisZeroPoint_ = getZeroPointUpDownCam();
    const bool manual = obj::get<SInt16>(obj, kObjZFocusSubType) == kZFocusManual;
    long height = obj::get<SInt16>(obj, kObjZFocusHeight);
    // A manual stamp without a stamp number starts from where the camera stands now, not from the
    // height in its record.
    if (manual && (**obj).stampNo == 0) height = getCurrentMovePointZ();
    // Only manual stamps follow the slider direction setting; an autofocus stamp is shown
    // unreversed.
    reversed_ = manual && readSliderDirection() != 0;
    const ZPanelValues pv = zPanelValues(height, axis(), ZScaleMode::Height, reversed_, 0);
    values_ = ZFocusStampValues{};
    values_.upLevel = pv.upLevel;
    values_.min = pv.min;
    values_.max = pv.max;
    values_.viewLevel = pv.viewLevel;
    values_.viewMin = pv.viewMin;
    values_.viewMax = pv.viewMax;
    values_.upper = fMovePointZ(obj::get<SInt16>(obj, kObjZFocusUpper));
    values_.lower = fMovePointZ(obj::get<SInt16>(obj, kObjZFocusLower));
    // The opening level is kept in a local because the actions change values_. It serves the first
    // move and also the return move when the session is not accepted.
    const long level = panelToHeight(pv.viewLevel);
    changeTypeEnable_ = true;
    open_ = true;

    moveCamera(level, isZeroPointMode_);
    // The action methods run inside this call, so afterwards values_ and even currentWindow_ can
    // differ from what was set above.
    const short reply = windows_->runModal(currentWindow_);
    if (reply == 1) {
        obj::set<SInt16>(obj, kObjZFocusHeight, SInt16(movePointZ()));
        obj::set<SInt16>(obj, kObjZFocusUpper, SInt16(moveUpper()));
        obj::set<SInt16>(obj, kObjZFocusLower, SInt16(moveLower()));
        // Must follow the three writes above, because it copies the fields from the record to the
        // stamps with the same number.
        autoGold(obj);
    } else {
        // The list may have changed while the window was open (the conflict check deletes
        // stamps): the record's links stay as the list has them now.
        unsigned char* record = reinterpret_cast<unsigned char*>(*obj);
        unsigned char links[2][kZfsLinkSize];
        std::memcpy(links[0], record + kZfsNextLink, kZfsLinkSize);
        std::memcpy(links[1], record + kZfsPrevLink, kZfsLinkSize);
        std::memcpy(record, kept.data(), kZfsKeptSize);
        // Goes after the full copy, which has just overwritten the links with old ones. Stale
        // links would lead the list to stamps that no longer exist.
        std::memcpy(record + kZfsNextLink, links[0], kZfsLinkSize);
        std::memcpy(record + kZfsPrevLink, links[1], kZfsLinkSize);
        moveCamera(level, 0);
    }
    // Hides whichever window is current now: after a type change it is not the one first opened.
    windows_->orderOut(currentWindow_);
    open_ = false;
    gUpDownCamHeightEdit = 0;
    return reply;
}

// Turns a control of the manual window into a reply. Tags 1 and 2 answer with themselves; the
// value controls update both scales, move the camera and answer 0.
short ZFocusStampSetting::myAction(int tag) {
    switch (tag) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
    case 4: {
        const long h = movePointZ();
        // With a reversed slider the scale's number is the mirrored one, so the display takes the
        // converted height. Otherwise both values are equal.
        if (reversed_) {
            values_.viewLevel = fMovePointZ(h);
            DebugPrintfWithTime("fMovePointZ:%f", double(fMovePointZ(h)));
            DebugPrintfWithTime("setValue:fMovePointZ:%f", double(values_.viewLevel));
            DebugPrintfWithTime("debugmovePointZ:%f", double(h));
        } else {
            values_.viewLevel = values_.upLevel;
        }
        if (windows_) windows_->valuesChanged(currentWindow_);
        moveCamera(h, 0);
        return 0;
    }
    case 5: {
        long h = 0;
        if (reversed_) {
            // The opposite direction to tags 3 and 4: here the display value was edited and the
            // scale value is derived from it.
            h = displayToHeight(values_.viewLevel, 0);
            values_.upLevel = fMovePointZ(
                mirrorHeight(h, axis(), isZeroPointMode_ ? ZScaleMode::Standard : ZScaleMode::Height));
        } else {
            values_.upLevel = values_.viewLevel;
            // upLevel has to be set first, because movePointZ reads it.
            h = movePointZ();
        }
        if (windows_) windows_->valuesChanged(currentWindow_);
        moveCamera(h, isZeroPointMode_);
        return 0;
    }
    case 31:
        // Checked anew before each menu, silently through mode 2. A marker or other special object
        // in the shown cell turns the type change off, so a manual stamp there cannot become
        // autofocus.
        changeTypeEnable_ = BookingSpecialCell(myoh_, 2) != 0;
        return settingsMenu(ZFocusPanel::Manual);
    default:
        return 0;
    }
}

short ZFocusStampSetting::settingsMenu(ZFocusPanel panel) {
    if (!windows_) return 0;
    const int chosen = windows_->popUpSettingsMenu(panel, changeTypeEnable_);
    // A negative number means nothing was chosen and gives 0.
    return chosen < 0 ? short(0) : myMenuAction(chosen);
}

// Only the zero setting can give a reply other than 0; the other items do their work at once.
short ZFocusStampSetting::myMenuAction(int tag) {
    switch (tag) {
    case kZFocusMenuChangeType:
        changeFocusType();
        return 0;
    case kZFocusMenuConflict:
        conflictCheck();
        return 0;
    case kZFocusMenuZeroSetting:
        return selectZeroSetting();
    default:
        return 0;
    }
}

short ZFocusStampSetting::selectZeroSetting() {
    const std::string text =
        zfsLocalized("You can set a standard height (zero point) for each inspection program. OK?");
    // A 3 used as the modal reply is not 1, so open_zFocusStampSettingCommon restores the record
    // as it does for Cancel.
    return _Q7N_NSRunAlertPanel(text.c_str(), "", "OK", "Cancel", nullptr) == 1 ? 3 : 0;
}

void ZFocusStampSetting::conflictCheck() {
    if (!open_) {
        DebugPrintfWithTime("no current window");
        return;
    }
    // Mode 0 only counts, so nothing is deleted before the operator has answered.
    const long n = zFocusStampDupCheck(0, nullptr);
    std::string informative;
    if (n > 0) {
        const auto files = files::ModelVariation::variationFilesOfInspectionFSSpec(
            files::ModelVariation::inspectionFileFSSpec());
        if (files && !files->empty())
            informative = zfsLocalized("but Variation File Found.\n Are you sure you want to delete?");
    }
    const std::string message = zfsConflictText(n);
    const std::string cancel = zfsLocalized("Cancel"), remove = zfsLocalized("Delete");
    // Cancel stands in the first button's place, so 1 means leave everything as it is. Passing the
    // edited stamp keeps it from being deleted while its window is open.
    if (_Q7N_NSRunAlertPanel(message.c_str(), informative.c_str(), cancel.c_str(), remove.c_str(), nullptr) !=
        1)
        zFocusStampDupCheck(1, myoh_);
}

short ZFocusStampSetting::myAutoAction(int tag) {
    switch (tag) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
    case 4:
    case 5:
        moveCamera(movePointZ(), isZeroPointMode_);
        return 0;
    case 11: {
        if (!myoh_) return 0;
        // Holding Option drops the present limits. The search then starts without any, and
        // applyAutoFocusResult sets new ones around its result.
        if (checkKey(kKeyMaskOption)) values_.upper = values_.lower = 0;
        Rect r = (**myoh_).rect;
        // The search gets a zoomed rectangle, so one not flagged as zoomed is converted first.
        // This is done on a copy and leaves the record alone.
        if (((**myoh_).flags & kObjFlagZoomed) == 0) zWindowsPort().UnZoomToZoomRect(&r);
        // A Point serves as a pair of limits here: v holds the upper and h the lower one.
        Point limits;
        limits.v = short(moveUpper());
        limits.h = short(moveLower());
        // The search starts from the height stored in the record, not from the value now on the
        // scale.
        const long start = obj::get<SInt16>(myoh_, kObjZFocusHeight);
        long found = start;
        const long ok = autoFocus(2, r, limits, gMainWin, gWorld, Point{}, 1, start, &found);
        applyAutoFocusResult(ok, found);
        return 0;
    }
    case 12:
        // Zeroes the height and both limits but does not move the camera.
        values_.upper = values_.lower = values_.upLevel = 0;
        if (windows_) windows_->valuesChanged(currentWindow_);
        return 0;
    case 31:
        return settingsMenu(ZFocusPanel::Auto);
    default:
        return 0;
    }
}

// The first argument is the search's success code and not a height; only 1 counts as success, and
// on failure the values stay as they were.
void ZFocusStampSetting::applyAutoFocusResult(long found, long height) {
    if (found != 1) {
        DebugPrintfWithTime("zAutoFocus:autoFocus fail.");
        if (windows_) windows_->valuesChanged(currentWindow_);
        return;
    }
    values_.upLevel = setMovePointZ(height);
    // Two zero limits stand for no limits. A result of 120 then gives 70 and 170, which is 0.5 mm
    // to either side; limits already set are kept.
    if (moveUpper() == 0 && moveLower() == 0) {
        DebugPrintfWithTime("zAutoFocus:autoset upper & lower.");
        values_.lower = setMovePointZ(height - kZfsAutoRange);
        values_.upper = setMovePointZ(height + kZfsAutoRange);
    }
    if (windows_) windows_->valuesChanged(currentWindow_);
}

long ZFocusStampSetting::changeFocusType() {
    const long next = currentMode_ == 1 ? 0 : 1;
    // Tested before anything changes, so without an autofocus window the type, the record and the
    // visible window all stay as they were.
    if (next == 1 && (!windows_ || !windows_->hasWindow(ZFocusPanel::Auto))) return currentMode_;
    // The old window must be hidden before currentWindow_ moves on to the new one.
    if (windows_) windows_->orderOut(currentWindow_);
    currentMode_ = next;
    // Written at once and not at OK; a cancelled session gets the old type back from the kept
    // copy.
    if (myoh_) obj::set<SInt16>(myoh_, kObjZFocusSubType, SInt16(next));
    currentWindow_ = next == 1 ? ZFocusPanel::Auto : ZFocusPanel::Manual;
    if (windows_) {
        // The new window gets its values before it comes to the front.
        windows_->valuesChanged(currentWindow_);
        windows_->orderFront(currentWindow_);
    }
    return currentMode_;
}

// Copies height, limits and type from one stamp to the others with its stamp number, on sides A
// and B and on the stamp side. Number 0 means the stamp belongs to no group.
void ZFocusStampSetting::autoGold(OBJ** obj) {
    if (!obj) return;
    const SInt16 number = (**obj).stampNo;
    if (number == 0) return;
    OBJ** stamp = getShapeObj2(number);
    if (!stamp) return;
    const SInt16 height = obj::get<SInt16>(obj, kObjZFocusHeight);
    const SInt16 upper = obj::get<SInt16>(obj, kObjZFocusUpper);
    const SInt16 lower = obj::get<SInt16>(obj, kObjZFocusLower);
    const SInt16 type = zfsType(obj);
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) {
        // The walk and the flag update below both use the current side's list, so the side is
        // switched for the length of each pass.
        SideScope scope(side);
        zfsForEach([&](OBJ** o) {
            if (o == obj || !zfsIsStamp(o) || (**o).stampNo != number) return;
            obj::set<SInt16>(o, kObjZFocusHeight, height);
            obj::set<SInt16>(o, kObjZFocusUpper, upper);
            obj::set<SInt16>(o, kObjZFocusLower, lower);
            // Cell flags depend on the type and not on the height, so they are refreshed only
            // where the type differs.
            if (zfsType(o) != type) {
                obj::set<SInt16>(o, kObjZFocusSubType, type);
                zFocusFlagUpdate(o);
            }
        });
    }
    SetTimeStamp(stamp, 0);
}

// Limits a height to what the axis can reach, reading the axis anew. With zero point 1000, stroke
// 3000 and standard height 200 the range is -2200 to 800, so 900 becomes 800.
long ZFocusStampSetting::zFocusMaxMin(long height) const {
    const ZAxisFrame a{getZeroPointUpDownCam(), getStrokeUpDownCam(), getSideStandardHeight(gSide)};
    const float c = fMovePointZ(height);
    const float hi = fMovePointZ(a.zero) - fMovePointZ(a.standard);
    const float lo = fMovePointZ(a.zero) - fMovePointZ(a.stroke) - fMovePointZ(a.standard);
    return panelToHeight(std::clamp(c, std::min(lo, hi), std::max(lo, hi)));
}

// ---- The standard-height window ----------------------------------------------------------------

long ZFocusStampSetting::open_zeroSetting(long height, long mode) {
    // The same value is returned when the window is missing and when the operator does not accept,
    // so a caller cannot tell these apart.
    if (!windows_ || !windows_->hasWindow(ZFocusPanel::Zero)) return kNoMovePoint;
    isZeroPointMode_ = 0;
    isAdjustmentMode_ = 0;
    // Bit 0 of mode selects the program's standard height; without it an ordinary height is
    // edited. The choice also decides the scale for each conversion below.
    if (mode & 1) isZeroPointMode_ = 1;
    gUpDownCamHeightEdit = 1;
    mZAxisStroke_ = getStrokeUpDownCam();
    mZAxisZeroPoint_ = getZeroPointUpDownCam();
    const ZScaleMode scale = isZeroPointMode_ ? ZScaleMode::Standard : ZScaleMode::Height;
    const ZPanelValues pv = zPanelValues(height, axis(), scale, false, 0);
    zeroValues_ = ZFocusZeroValues{pv.upLevel, pv.min, pv.max};
    moveCamera(panelToHeight(zeroValues_.upLevel), isZeroPointMode_);
    const short reply = windows_->runModal(ZFocusPanel::Zero);
    long result = kNoMovePoint;
    if (reply == 1) {
        const long h = camera::movePointZ(zeroValues_.upLevel, axis(), scale, false);
        if (isZeroPointMode_) {
            // Only the standard-height mode stores its result here; in the other mode the caller
            // gets the height and must use it.
            setSideStandardHeight(gSide, SInt16(h));
            ++upeddata;
            result = h;
        } else {
            // A height of 0 is passed on as 1, so this mode does not return 0.
            result = h == 0 ? 1 : h;
        }
    }
    windows_->orderOut(ZFocusPanel::Zero);
    gUpDownCamHeightEdit = 0;
    // Cleared at the end because the other windows' actions read this flag too, and would
    // otherwise go on moving the camera in standard-height mode.
    isZeroPointMode_ = 0;
    return result;
}

short ZFocusStampSetting::myZeroSettingAction(int tag) {
    switch (tag) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
    case 4:
    case 5: {
        const ZScaleMode scale = isZeroPointMode_ ? ZScaleMode::Standard : ZScaleMode::Height;
        // The scale must be the one open_zeroSetting used, or the camera would go to a height
        // other than the one stored at OK.
        const long h = camera::movePointZ(zeroValues_.upLevel, axis(), scale, false);
        DebugPrintfWithTime("%d", int(h));
        moveCamera(h, isZeroPointMode_);
        return 0;
    }
    case 31:
        // Since this is not 1, open_zeroSetting gives kNoMovePoint for it.
        return 3;
    default:
        return 0;
    }
}

// ---- The block editor --------------------------------------------------------------------------

void ZFocusStampSetting::setBlockValue(std::string_view key, float value) {
    ZFocusBlockValues& b = blockValues_;
    // Switches arrive as numbers, and anything but 0 means on.
    const bool on = value != 0;
    if (key == "setHeightEnable") {
        b.setHeightEnable = on;
        // Setting a height and offsetting it exclude each other, so switching one on switches the
        // other off. Both may be off.
        if (on) b.offsetHeightEnable = false;
    } else if (key == "offsetHeightEnable") {
        b.offsetHeightEnable = on;
        if (on) b.setHeightEnable = false;
    } else if (key == "replaceAuto") {
        b.replaceAuto = on;
    } else if (key == "noOffsetAuto") {
        b.noOffsetAuto = on;
    } else if (key == "height") {
        b.height = value;
    } else if (key == "offset") {
        b.offset = value;
    } else if (key == "selectedHeight") {
        // selectBlockHeight tells the window itself, so the return avoids a second notice.
        selectBlockHeight(int(value));
        return;
    }
    if (windows_) windows_->valuesChanged(ZFocusPanel::Block);
}

void ZFocusStampSetting::selectBlockHeight(int index) {
    ZFocusBlockValues& b = blockValues_;
    const int last = int(b.popUpItems.size()) - 1;
    b.selectedHeight = std::clamp(index, 0, std::max(last, 0));
    // The last entry is "Custom", the only one that lets the operator type a height. With three
    // entries an index of 7 is limited to 2, and the text field opens.
    b.heightTextEnable = b.selectedHeight == last;
    if (windows_) windows_->valuesChanged(ZFocusPanel::Block);
}

short ZFocusStampSetting::myBlockAction(int tag) {
    return tag == 1 || tag == 2 ? short(tag) : short(0);
}

short ZFocusStampSetting::open_zFocusStampBlockedit(short block) {
    if (!windows_ || !windows_->hasWindow(ZFocusPanel::Block)) return 0;
    bool listed = false;
    // For other camera values the list is not rebuilt: entries from an earlier opening stay, and
    // the last one is selected.
    if (getHasUpDownCam() == 3) {
        std::vector<long> heights;
        zfsForEach([&](OBJ** o) {
            if ((**o).blockNo == block && zfsIsStamp(o) && zfsType(o) == kZFocusManual)
                heights.push_back(obj::get<SInt16>(o, kObjZFocusHeight));
        });
        // Sorting comes first because unique removes only neighbours. Heights 150, 120, 150 become
        // 150, 150, 120 and then 150, 120, shown as "1.50" and "1.20".
        std::sort(heights.begin(), heights.end(), std::greater<>());
        heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
        blockValues_.popUpItems.clear();
        blockValues_.popUpHeights = heights;
        for (long h : heights) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", double(h) / 100.0);
            blockValues_.popUpItems.emplace_back(text);
        }
        // "Custom" has no partner in popUpHeights, so its index equals the size of that list.
        // blockApply recognises it by that.
        blockValues_.popUpItems.emplace_back("Custom");
        listed = !heights.empty();
    }
    // The lists are carried round the reset, which puts the switches and typed values back to
    // their defaults for each opening.
    std::vector<std::string> items = std::move(blockValues_.popUpItems);
    std::vector<long> itemHeights = std::move(blockValues_.popUpHeights);
    blockValues_ = ZFocusBlockValues{};
    blockValues_.popUpItems = std::move(items);
    blockValues_.popUpHeights = std::move(itemHeights);
    blockValues_.selectedHeight = listed ? 0 : int(blockValues_.popUpItems.size()) - 1;
    blockValues_.heightTextEnable = !listed;
    gUpDownCamHeightEdit = 1;
    const short reply = windows_->runModal(ZFocusPanel::Block);
    if (reply == 1) blockApply(block);
    windows_->orderOut(ZFocusPanel::Block);
    gUpDownCamHeightEdit = 0;
    return reply;
}

// Applies the window's choices to a block in two steps: first the existing stamps are changed, one
// per cell, then cells without a visible stamp get one if a height is being set.
void ZFocusStampSetting::blockApply(short block) {
    const ZFocusBlockValues& b = blockValues_;
    // An empty list leaves the selection at -1. It becomes 0 here, which is not below the size 0
    // of popUpHeights, so the typed height is used.
    const std::size_t chosen = std::size_t(std::max(b.selectedHeight, 0));
    // A listed height is the stamps' own, shown at 0.01 mm and taken at 0.1 mm as a typed one.
    const bool custom = chosen >= b.popUpHeights.size();
    const long H = panelToHeight(custom ? double(b.height) : double(b.popUpHeights[chosen]) / 100.0);
    const long O = panelToHeight(b.offset);
    // Autofocus stamps are turned into manual ones only when a height is set, because they need
    // one to take over.
    const bool replace = b.replaceAuto && b.setHeightEnable;
    const bool offsetAuto = b.offsetHeightEnable && !b.noOffsetAuto;

    struct Cell {
        LongPoint mp;
        int flag = 0;
        short blockNo = 0;
    };
    std::vector<Cell> cells;
    // The handles are gathered once and used twice, for the changes and for the search for a model
    // stamp.
    std::vector<OBJ**> blockObjects;
    zfsForEach([&](OBJ** o) {
        if ((**o).blockNo == block) blockObjects.push_back(o);
    });
    for (OBJ** o : blockObjects) {
        const LongPoint mp = zfsCell(o);
        auto it =
            std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return zfsSameCell(c.mp, mp); });
        const bool opened = it == cells.end();
        if (opened) {
            cells.push_back(Cell{mp, 0, (**o).blockNo});
            it = cells.end() - 1;
        }
        // Once a visible stamp has been handled, later objects of its cell are passed over, so a
        // duplicate in the cell is not changed here.
        if (!opened && it->flag != 0) continue;
        // Such an object leaves the flag at 0. A cell holding only hidden stamps therefore counts
        // as empty below.
        if (!zfsIsStamp(o) || obj::isHidden(o)) continue;
        bool changed = false;
        if (zfsType(o) == kZFocusManual) {
            if (b.setHeightEnable) {
                obj::set<SInt16>(o, kObjZFocusHeight, SInt16(H));
                changed = true;
            } else if (b.offsetHeightEnable) {
                obj::set<SInt16>(o, kObjZFocusHeight,
                                 SInt16(zFocusMaxMin(obj::get<SInt16>(o, kObjZFocusHeight) + O)));
                changed = true;
            }
        } else if (replace) {
            obj::set<SInt16>(o, kObjZFocusSubType, kZFocusManual);
            obj::set<SInt16>(o, kObjZFocusHeight, SInt16(H));
            if (opened)
                zFocusFlagUpdate(o, 1);
            else
                zFocusFlagUpdateSetType(o, 1);
            changed = true;
        } else if (offsetAuto) {
            // Each field is limited on its own, so the search range can shrink at the end of the
            // axis. With a top of 800 and an offset of 100, height 700, upper 750 and lower 650
            // become 800, 800 and 750.
            for (std::size_t field :
                 {std::size_t(kObjZFocusHeight), std::size_t(kObjZFocusUpper), std::size_t(kObjZFocusLower)})
                obj::set<SInt16>(o, field, SInt16(zFocusMaxMin(obj::get<SInt16>(o, field) + O)));
            changed = true;
        }
        // Read after the changes, so a stamp just turned manual is recorded as 1.
        it->flag = zfsType(o) == kZFocusAuto ? 2 : 1;
        if (changed) {
            autoGold(o);
            zFocusFlagUpdate(o);
        }
    }

    if (b.setHeightEnable) {
        OBJ** model = nullptr;
        // This search runs after the changes, so the stamp found already has the new height and a
        // copy needs no further setting.
        for (OBJ** o : blockObjects)
            if (zfsIsStamp(o) && !obj::isHidden(o) && zfsType(o) == kZFocusManual) {
                model = o;
                break;
            }
        bool copyModel = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.flag == 1; });
        for (const Cell& c : cells) {
            // Cells that still have an autofocus stamp carry 2 and are left alone.
            if (c.flag != 0) continue;
            OBJ** added = nullptr;
            if (model && copyModel) {
                added = newObj();
                if (!added || !copyObj(model, added)) {
                    // A record whose copy failed is released before going on, and only this cell
                    // stays without a stamp.
                    if (added) disposeObj(added);
                    DebugPrintfWithTime("open_zFocusStampBlockedit:newobj is nil.");
                    continue;
                }
                // The copy must not go on under the model's identity, and it starts without an
                // inspection result.
                files::clearObjectId(added);
                (**added).flags &= ~UInt32(kObjFlagNG);
                (**added).inspected = 0;
            } else {
                // Without a model a stamp is made in the middle of the view. For a view 640 wide
                // and 480 high starting at 0, the centre is 320, 240 and the rectangle runs from
                // 305 to 335 and from 225 to 255.
                const Rect view = ::tvRect;
                const short ch = short((view.left + view.right) / 2),
                            cv = short((view.top + view.bottom) / 2);
                Rect r{short(cv - kZfsNewStampSide / 2), short(ch - kZfsNewStampSide / 2),
                       short(cv + kZfsNewStampSide / 2), short(ch + kZfsNewStampSide / 2)};
                added = zFocusStampHooks().addNewObj(&r);
                if (!added) {
                    DebugPrintfWithTime("open_zFocusStampBlockedit:newobj is nil.");
                    continue;
                }
                initFocusStampType(added, kZFocusManual);
                obj::set<SInt16>(added, kObjZFocusHeight, SInt16(H));
                (**added).moveX = c.mp.h;
                (**added).moveY = c.mp.v;
                if (!newShapeObj(added)) DebugPrintfWithTime("open_zFocusStampBlockedit:newStamp is nil.");
                // The stamp just made becomes the model, so the remaining empty cells get copies
                // of it.
                model = added;
                copyModel = true;
            }
            (**added).moveX = c.mp.h;
            (**added).moveY = c.mp.v;
            // Follows the move into the cell, because the update finds its objects by the stamp's
            // position.
            zFocusFlagUpdate(added);
        }
    }
    model::dupHooks().arrangeBlock();
    ++upeddata;
}

// ---- Side-wide operations ----------------------------------------------------------------------

long zFocusStampDupCheck(long mode, OBJ** kept) {
    struct Cell {
        LongPoint mp;
        // Counts the stamps of the cell, hidden and disabled ones included. The duplicate count in
        // zFocusFlagUpdateAll takes only enabled stamps, so the two numbers can differ.
        long flag = 0;
        UInt8 isVal = 0;
        OBJ** first = nullptr;
        bool holdsKept = false;
    };
    std::vector<Cell> cells;
    zfsForEach([&](OBJ** o) {
        const LongPoint mp = zfsCell(o);
        auto it =
            std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return zfsSameCell(c.mp, mp); });
        if (it == cells.end()) {
            Cell c{mp, zfsIsStamp(o) ? 1 : 0, 0, nullptr, false};
            if (zfsIsStamp(o)) {
                c.isVal = UInt8(obj::get<UInt8>(o, kObjZFocusDisabledByte) & kObjZFocusDisabled);
                c.first = o;
            }
            c.holdsKept = o == kept && zfsIsStamp(o);
            cells.push_back(c);
            return;
        }
        if (!zfsIsStamp(o)) return;
        if (!it->first) it->first = o;
        if (o == kept) it->holdsKept = true;
        ++it->flag;
    });
    long crowded = 0;
    for (const Cell& c : cells)
        if (c.flag > 1) ++crowded;
    // Any mode but 1 ends here with the list unchanged.
    if (mode != 1) return crowded;

    // One stamp survives in each crowded cell: the kept stamp where it lies in the cell, else the
    // first in list order.
    std::vector<OBJ**> survivors;
    for (const Cell& c : cells)
        if (c.flag > 1) survivors.push_back(c.holdsKept ? kept : c.first);
    zfsForEach([&](OBJ** o) {
        if (!zfsIsStamp(o) || o == kept) return;
        const LongPoint mp = zfsCell(o);
        auto it =
            std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return zfsSameCell(c.mp, mp); });
        if (it == cells.end() || it->flag <= 1) return;
        OBJ** survivor = it->holdsKept ? kept : it->first;
        // Stamps are only marked during the walk, and the list is cleared of them afterwards. With
        // stamps A, B and C in a cell and B kept, A and C are marked; without a kept stamp A
        // survives.
        if (o != survivor) (**o).flags |= kObjFlagHidden;
    });
    if (disposeHideObj(kept)) ++upeddata;
    // Runs last, so that each crowded cell takes its flags from the one stamp that stayed.
    for (OBJ** s : survivors) zFocusFlagUpdate(s);
    return crowded;
}

// Shifts the heights of the current side against a change of the standard height. They are
// measured from it, so after a rise of 30 a height of 100 becomes 70 and the camera goes to the
// same place. A delta of 0, or the mark for no result, changes nothing.
bool applyAllZFStampOfHeight(long delta) {
    if (delta == 0 || delta == kNoMovePoint) return false;
    const long z = getZeroPointUpDownCam(), s = getStrokeUpDownCam(), t = getSideStandardHeight(gSide);
    // The reachable range, measured from the standard height as it reads at this call.
    const long lo = z - t - s, hi = z - t;
    bool met = false;
    zfsForEach([&](OBJ** o) {
        if (zfsIsStamp(o)) {
            met = true;
            obj::set<SInt16>(o, kObjZFocusHeight,
                             SInt16(zfsClamp(obj::get<SInt16>(o, kObjZFocusHeight) - delta, lo, hi)));
            // Only autofocus stamps have their limits shifted; a manual stamp's stay as they are.
            if (zfsType(o) == kZFocusAuto) {
                obj::set<SInt16>(o, kObjZFocusUpper,
                                 SInt16(zfsClamp(obj::get<SInt16>(o, kObjZFocusUpper) - delta, lo, hi)));
                obj::set<SInt16>(o, kObjZFocusLower,
                                 SInt16(zfsClamp(obj::get<SInt16>(o, kObjZFocusLower) - delta, lo, hi)));
            }
        } else {
            // Objects other than stamps keep their height in a 32-bit field of their own.
            obj::set<SInt32>(o, kObjBlockHeight,
                             SInt32(zfsClamp(obj::get<SInt32>(o, kObjBlockHeight) - delta, lo, hi)));
        }
    });
    // Tells whether the side has a z-focus stamp. It can be false although other objects were
    // shifted.
    return met;
}

} // namespace q7n::camera
