// The plain functions through which the older windows reach their controls, choose and write
// files and do small window chores, over the headless dialog-item model
// (platform/ui/dialog_items.h).
//
// Two ways of addressing a control live side by side:
//  - by an explicit control ID (signature, number): getControlByID, setItemStr, getItemNum ...;
//  - by the item number of the older dialog resource: windows built from interface files give
//    each control the ID (its kind, the old item number), and the Carbon... functions find a
//    control by trying every kind of controlKinds in order. The first kind found wins, so a
//    window must not hold two controls of one item number under different kinds.
// Every function does nothing, or answers 0, false or null, for a null window or a control
// that is not there; no message is shown.
//
// Texts are the program's 8-bit C strings; reading copies at most 255 bytes and terminates
// them (callers pass 256 bytes or more). Lengths are stage units shown in the user's unit
// (robLong2Str, str2RobLong).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/cf_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/ui/dialog_items.h"

struct ControlID {
    OSType signature;
    SInt32 id;
};

// The kinds tried, in order, when a control is looked up by item number; zero-terminated.
inline constexpr OSType controlKinds[] = {FOUR_CHAR_CODE("push"), FOUR_CHAR_CODE("stxt"),
                                          FOUR_CHAR_CODE("etxt"), FOUR_CHAR_CODE("sldr"),
                                          FOUR_CHAR_CODE("cbox"), FOUR_CHAR_CODE("bevl"),
                                          FOUR_CHAR_CODE("rndb"), FOUR_CHAR_CODE("upan"),
                                          FOUR_CHAR_CODE("well"), FOUR_CHAR_CODE("picn"),
                                          FOUR_CHAR_CODE("rdio"), FOUR_CHAR_CODE("sbar"),
                                          FOUR_CHAR_CODE("popb"), FOUR_CHAR_CODE("rgrp"),
                                          FOUR_CHAR_CODE("pict"), FOUR_CHAR_CODE("icon"),
                                          FOUR_CHAR_CODE("larr"), FOUR_CHAR_CODE("carr"),
                                          FOUR_CHAR_CODE("sepa"), FOUR_CHAR_CODE("parr"),
                                          FOUR_CHAR_CODE("grpb"), 0};

// Bevel-button content types.
enum : short {
    kControlContentIconSuiteRes = 1,
    kControlContentCIconRes = 2,
    kControlContentPictRes = 3,
    kControlContentPictHandle = 131,
};

// Controls by explicit ID.
ControlRef getControlByID(WindowRef window, UInt32 signature, UInt32 id);
ControlRef getControlByID(WindowRef window, const ControlID* id);
void setItemStr(WindowRef window, UInt32 signature, UInt32 id, const char* text);
void setItemNum(WindowRef window, UInt32 signature, UInt32 id, SInt32 value);
void setItemfNum(WindowRef window, UInt32 signature, UInt32 id, float value);
void getItemStr(WindowRef window, UInt32 signature, UInt32 id, char* buffer);
SInt32 getItemNum(WindowRef window, UInt32 signature, UInt32 id);
void hiliteCheckBox(WindowRef window, UInt32 signature, UInt32 id, UInt8 flag);
UInt8 getHiliteCheckBox(WindowRef window, UInt32 signature, UInt32 id);
void flipCheckBox(WindowRef window, UInt32 signature, UInt32 id);
// Only a bevel button showing a colour-icon or picture resource (content 2 or 3) changes.
void SetIconButtonIcon(WindowRef window, UInt32 signature, UInt32 id, short resourceId);
short GetIconButtonIcon(WindowRef window, UInt32 signature, UInt32 id);
// The bevel button shows a 12 x 12 swatch of the colour (a picture handle, content 131).
void SetIconButtonColor(WindowRef window, UInt32 signature, UInt32 id, const RGBColor* colour);

// Controls by item number.
ControlRef GetWindowControlByItemID(WindowRef window, short item);
void CarbonActiveControl(WindowRef window, short item, short flag);
void CarbonSetControlValue(WindowRef window, short item, short value);
short CarbonGetControlValue(WindowRef window, short item);
void CarbonSetItemStr(WindowRef window, short item, const char* text);
void CarbonSetItemNum(WindowRef window, short item, SInt32 value);
void CarbonGetItemStr(WindowRef window, short item, char* buffer);
SInt32 CarbonGetItemNum(WindowRef window, short item);
void CarbonHiliteCheckBox(WindowRef window, short item, UInt8 flag);
UInt8 CarbonGetHiliteCheckBox(WindowRef window, short item);
void CarbonFlipCheckBox(WindowRef window, short item);
// The typed length in stage units; characters other than digits, '+', '-' and '.' are taken out
// of the field first (and the field rewritten when any was).
SInt32 CarbonGetItemRobLong(WindowRef window, short item);
void CarbonSetItemRobLong(WindowRef window, short item, SInt32 value);
Rect* CarbonGetDPItemRect(WindowRef window, short item, Rect* rect);
void CarbonShowDialogItem(WindowRef window, short item);
void CarbonHideDialogItem(WindowRef window, short item);
short CarbonIsDpControlActive(WindowRef window, short item);

// A new edit-text control of the window at local bounds, its text UTF-8 (a CFStringRef of this
// layer points at the text's bytes, ended by a NUL) and its font style when given; paramErr and
// no control without a window, bounds or place for the answer.
OSStatus QDCreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 Boolean isPassword, Boolean useInlineInput, const ControlFontStyleRec* style,
                                 ControlRef* outControl);

// The older alert call shapes are in platform/ui/alert_forwarders.h.

// Files. The dialogs are the window toolkit's (UtilityHooks); without one nothing is chosen.
namespace q7n::ui {

// What these functions need of the window toolkit and the desktop: the file dialogs and speech.
struct UtilityHooks {
    static constexpr const char* kHookBag = "platform.controlUtilities";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The chosen file, folder or destination; nothing when cancelled. The file dialog offers only
    // the files that `offered` accepts (every file when it is empty); folders stay open to browse.
    Slot<std::optional<std::filesystem::path>(
        const std::function<bool(const std::filesystem::path&)>& offered)>
        chooseFile{"chooseFile", [](const std::function<bool(const std::filesystem::path&)>&) {
                       return std::optional<std::filesystem::path>();
                   }};
    Slot<std::optional<std::filesystem::path>()> chooseFolder{
        "chooseFolder", [] { return std::optional<std::filesystem::path>(); }};
    Slot<std::optional<std::filesystem::path>(const std::string& defaultName)> chooseDestination{
        "chooseDestination", [](const std::string&) { return std::optional<std::filesystem::path>(); }};
    // Speaks the UTF-8 text at the level (0 to 256) and returns once it is spoken or the time-out
    // (seconds) has passed. No speech service on this desktop: nothing is said.
    Slot<void(const std::string& text, int level, int timeoutSeconds)> speak{
        "speak", [](const std::string&, int, int) {}};
};

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::UtilityHooks>;

// The file the operator chose among those the filter accepts (no filter: any file); false when
// the dialog was cancelled or the chosen file is one the filter refuses.
using FileFilter = std::function<bool(const FSSpec& file)>;
Boolean GetFile(FSSpec* spec, const FileFilter& accepts = {});
// The chosen folder, as the FSSpec that names it.
Boolean GetFolder(FSSpec* folder);
Boolean PutFile(FSSpec* spec, ConstStr255Param defaultName, OSType fileType, OSType creator);
// Both write a chosen file: a picture file (512 zero bytes, then the picture) or the block.
// 0 on success and on cancel, else the error.
OSErr PutPictureFile(PicHandle picture, ConstStr255Param defaultName, OSType fileType, OSType creator);
OSErr PutDataFile(Ptr block, ConstStr255Param defaultName, OSType fileType, OSType creator);
OSErr FSSpecToFullPath(const FSSpec* spec, char* buffer, long size);
// The path (buffer of 1,024 bytes), Finder type and creator; the FSSpec's name becomes the
// path's display name, cut to the 63-byte field at a whole character.
OSErr GetFullPath(FSSpec* spec, char* buffer, OSType* fileType, OSType* creator);

// The window of that name in the interface file "main", or in the named interface file; null when
// the names cannot be converted, the file cannot be opened or the window not made.
WindowRef createWindowFromNib(const char* windowName);
WindowRef createWindowFromNib(const char* fileName, const char* windowName);

// Window chores.
// A toolbar of "New", "Open" and "About"; 1 when it cannot be made, else 0.
OSStatus createToolBar(WindowRef window);
// Toggles the process's drawer (made on first use from the window of that name); 0 toggled, 1
// when there is no drawer.
short displayDrawerWindow(WindowRef parent, const char* windowName);
void setThisWindowMinLimits(WindowRef window);
// Extra width or height 0 means the main screen's.
void setThisWindowMaxLimits(WindowRef window, short extraWidth, short extraHeight);
// Speaks the text when a speech service exists; silent without one.
void speakString(ConstStr255Param text, short volumePercent, short timeoutSeconds);
// 1 Dock on the left, 2 right, 3 otherwise; this desktop has no Dock, so always 3.
short GetDockOrientation();
// Posts a close event for the window; the posting's result.
OSStatus sendCloseWindow(WindowRef window);

namespace q7n::ui {

// The window the oldest pending close event names, taken from the queue; null when none waits.
WindowRef takePostedClose();
// The drawer of the process; null until made.
WindowRef drawerWindow();
// Forgets the drawer and the pending close events (tests).
void resetWindowChores();

} // namespace q7n::ui
