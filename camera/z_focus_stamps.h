// The z-focus stamps of a board (kind 199): the setting panel's logic for one stamp (manual and
// autofocus windows), the standard-height window, the block editor that sets the heights of every
// z-focus stamp of a board block, the propagation of a stamp's settings to its copies, the
// duplicate check per cell, and the shift of every height of the side.
//
// The panel is one shared object (ZFocusStampSetting::getSharedController) whose windows live
// above this layer: they answer through ZFocusStampWindows, show the value dictionaries held here
// and hand every control action back by tag; the logic, the stored values and the camera moves
// are all here, so that a panel without windows can be driven headless.
//
// Values of the dictionaries are millimetres; heights are 0.01 mm above the side's standard
// height and convert through camera/z_scale.h only. A setting window fills and reads "UpLevel"
// mirrored exactly when it was filled mirrored (a manual stamp with the user default
// "ZsliderDirection" on), so that the value read back is the height shown.
//
// While any window of the panel is open the height-edit flag (gUpDownCamHeightEdit) is set, so
// every edit moves the camera at once. A setting window edits the stamp in place and keeps a copy
// of its 1,242-byte record: every reply but 1 puts the record back (its list links stay as the
// list is now) and moves the camera back to the opening height. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "camera/z_scale.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

// The panel's windows.
enum class ZFocusPanel { Manual, Auto, Zero, Block };

// The items of the settings menu, by tag: the conflict check, the change of focus type, the
// standard-height (zero point) setting.
enum : int { kZFocusMenuConflict = 0, kZFocusMenuChangeType = 1, kZFocusMenuZeroSetting = 2 };

// What the panel asks of its windows (registered by the window toolkit's controller).
class ZFocusStampWindows {
public:
    virtual ~ZFocusStampWindows() = default;
    virtual bool hasWindow(ZFocusPanel panel) = 0;
    // Shows the window with the panel's values and runs it modally until an action gives a
    // reply (the close box gives 2); the reply.
    virtual short runModal(ZFocusPanel panel) = 0;
    // The values of the window changed; its controls follow them.
    virtual void valuesChanged(ZFocusPanel panel) = 0;
    // The window is ordered out, or brought to the front (the focus type changed).
    virtual void orderOut(ZFocusPanel panel) = 0;
    virtual void orderFront(ZFocusPanel panel) = 0;
    // Pops up the window's settings menu at its settings button: the chosen item's tag, or -1.
    virtual int popUpSettingsMenu(ZFocusPanel panel, bool changeTypeEnable) = 0;
};

// The value dictionary of the two setting windows.
struct ZFocusStampValues {
    float upLevel = 0, min = 0, max = 0;
    float viewLevel = 0, viewMin = 0, viewMax = 0;
    float upper = 0, lower = 0;
    // By key ("UpLevel", "min", "max", "viewLevel", "viewMin", "viewMax", "upper", "lower"); null
    // for another key.
    float* at(std::string_view key);
};

// The standard-height window's values.
struct ZFocusZeroValues {
    float upLevel = 0, min = 0, max = 0;
};

// The block window's values; the pop-up lists the block's manual heights then "Custom".
struct ZFocusBlockValues {
    bool setHeightEnable = true, replaceAuto = false, heightTextEnable = false;
    bool offsetHeightEnable = false, noOffsetAuto = false, offsetHeightHidden = true;
    float height = 0, offset = 0;
    int selectedHeight = 0;
    std::vector<std::string> popUpItems{"Custom"};
    // The heights the pop-up's items before "Custom" stand for.
    std::vector<long> popUpHeights;
};

class ZFocusStampSetting {
public:
    static ZFocusStampSetting& getSharedController();

    // The windows (null: every window is missing).
    void setWindows(ZFocusStampWindows* windows) { windows_ = windows; }
    ZFocusStampWindows* windows() const { return windows_; }

    // The setting window of a stamp (mode 0 manual, 1 autofocus): 1 confirmed, 2 cancelled, 3 the
    // standard height asked for, 0 without the window.
    short open_zFocusStampSettingCommon(OBJ** obj, long mode);
    // Manual and autofocus window actions by control tag: the reply that ends the window, or 0.
    short myAction(int tag);
    short myAutoAction(int tag);
    // The settings menu's item by tag: the reply that ends the window, or 0.
    short myMenuAction(int tag);
    // The zero-setting question; 3 when the operator confirmed it, else 0.
    short selectZeroSetting();
    // Switches the open panel between manual and autofocus; the mode now.
    long changeFocusType();
    // The result of an autofocus search at the stamp (found 1 with its height): "UpLevel"
    // becomes the height and, when both limits were 0, they become the height -0.5 and +0.5 mm.
    void applyAutoFocusResult(long found, long height);
    // The duplicate check with its question (settings menu item 0).
    void conflictCheck();

    // Copies a stamp's heights and focus type to every z-focus stamp of its stamp number on
    // sides A, B and the stamp side, and stamps the library stamp's edit time.
    void autoGold(OBJ** obj);
    // A height clamped to the side's usable range at 0.1 mm.
    long zFocusMaxMin(long height) const;

    // The standard-height window: the chosen value, or kNoMovePoint.
    long open_zeroSetting(long height, long mode);
    short myZeroSettingAction(int tag);

    // The block editor for a block number: its reply (0 without the window).
    short open_zFocusStampBlockedit(short block);
    short myBlockAction(int tag);
    // A block window value by key (the exclusive switches and the "Custom" rule kept).
    void setBlockValue(std::string_view key, float value);
    void selectBlockHeight(int index);

    // "UpLevel" (and the search limits) as heights, converted as the window was filled.
    long movePointZ() const;
    long moveUpper() const;
    long moveLower() const;

    ZFocusStampValues& values() { return values_; }
    ZFocusZeroValues& zeroValues() { return zeroValues_; }
    ZFocusBlockValues& blockValues() { return blockValues_; }
    bool changeTypeEnable() const { return changeTypeEnable_; }
    long currentMode() const { return currentMode_; }
    ZFocusPanel currentWindow() const { return currentWindow_; }
    bool hasCurrentWindow() const { return open_; }
    OBJ** editedObject() const { return myoh_; }

    // Back to the state before the first opening (tests).
    void reset();

private:
    ZAxisFrame axis() const;
    void moveCamera(long height, long flags);
    short settingsMenu(ZFocusPanel panel);
    void blockApply(short block);

    ZFocusStampWindows* windows_ = nullptr;
    ZFocusStampValues values_;
    ZFocusZeroValues zeroValues_;
    ZFocusBlockValues blockValues_;
    OBJ** myoh_ = nullptr;
    long currentMode_ = 0;
    ZFocusPanel currentWindow_ = ZFocusPanel::Manual;
    bool open_ = false;
    bool reversed_ = false;
    bool changeTypeEnable_ = false;
    long isZeroPointMode_ = 0;
    long isAdjustmentMode_ = 0;
    long mZAxisStroke_ = 0;
    long mZAxisZeroPoint_ = 0;
};

// The duplicate check of the current side: the number of cells with more than one z-focus stamp.
// Mode 1 also deletes every z-focus stamp of such a cell but one (the kept stamp when it lies in
// the cell, else the first), together with every other hidden object of the side.
long zFocusStampDupCheck(long mode, OBJ** kept);
// Lowers every height of the side by delta within the usable range; whether a z-focus stamp was
// met. Nothing for 0 or kNoMovePoint.
bool applyAllZFStampOfHeight(long delta);

// What the block editor needs of the board view.
struct ZFocusStampHooks {
    static constexpr const char* kHookBag = "camera.zFocusStamps";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A new object on the current side at a rectangle of the view, with undo, in the view's cell;
    // null when none was made.
    Slot<OBJ**(Rect* rect)> addNewObj{"addNewObj", [](Rect*) -> OBJ** { return nullptr; }};
};

ZFocusStampHooks& zFocusStampHooks();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ZFocusStampHooks>;
