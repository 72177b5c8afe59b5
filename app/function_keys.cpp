// The function keys of the main window, the name of the current inspection, and the opening of a
// program from the recent-file list or from the programs kept in memory.
//
// F4, F9 and F10 act on the live capture and are guarded: the operator level never gets them, and
// the other levels confirm once; the consent holds until a guarded key is pressed at the operator
// level.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/inspection_info.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "app/unbuilt_port.h"
#include "calibration/temp_gain.h"
#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/refind.h"
#include "editor/globalview/kind_counts.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/variation_menu.h"
#include "inspection/run/run_arming.h"
#include "machine/stage_readback.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace q7n::app {

namespace {

enum : UInt16 {
    kF1 = 0x7A00,
    kF2 = 0x7800,
    kF3 = 0x6300,
    kF4 = 0x7600,
    kF5 = 0x6000,
    kF6 = 0x6100,
    kF7 = 0x6200,
    kF8 = 0x6400,
    kF9 = 0x6500,
    kF10 = 0x6D00,
    kF12 = 0x6F00,
    kF13 = 0x6900,
    kF15 = 0x7100,
};

// The kinds whose stamp picture F3 leaves alone.
constexpr std::array<SInt16, 25> kNoStampPictureKinds = {5,   6,   8,   10,  11,  13,  17,  18,  19,
                                                         21,  23,  131, 132, 133, 135, 198, 200, 201,
                                                         202, 203, 204, 205, 206, 207, 208};

// The operator allowed the guarded keys.
bool gGuardedKeysAllowed = false;

bool guardAllows() {
    if (::getUserLevel() == 1) {
        gGuardedKeysAllowed = false;
        return false;
    }
    if (!gGuardedKeysAllowed) {
        if (doCautionNoIdle(129, 73) != 1) return false;
        gGuardedKeysAllowed = true;
    }
    return true;
}

bool shiftHeld() {
    return checkKey(1) != 0;
}

// F15: the main window's structure (title bar included) and its port's clip, in the window's
// records; empty without the main window.
Rect structureBounds() {
    return gMainWin != nullptr ? gMainWin->structure : Rect{};
}

Rect clipBounds() {
    if (gMainWin == nullptr) return Rect{};
    const CGrafPtr port = GetWindowPort(gMainWin);
    if (port == nullptr || port->clipRgn == nullptr || *port->clipRgn == nullptr) return Rect{};
    return (**port->clipRgn).rgnBBox;
}

void errorMessage(std::string_view text) {
    Str255 message{};
    q7n::toPascal(text, message, 255);
    doError2_vuzo(message);
}

// F9: every visible object of the screen re-found in a new capture.
void refindScreen() {
    boardview::SelectAll();
    boardview::RepositionSelectObjs();
    gSelObj = nullptr;
}

// The rearrangement by pitch move, and the horizontal and vertical move pitches in percent of the
// TV size.
bool pitchRearrangement() {
    return prefs::read<SInt32>(kPrefCellsByPercent) != 0;
}

int pitchX() {
    return prefs::read<SInt32>(kPrefUsableTvWidth);
}

int pitchY() {
    return prefs::read<SInt32>(kPrefUsableTvHeight);
}

Rect insetTvRect() {
    Rect r = ::tvRect;
    int dx = 6;
    int dy = 6;
    if (pitchRearrangement()) {
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        dx = (w - w * pitchX() / 100) / 2;
        dy = (h - h * pitchY() / 100) / 2;
    }
    r.left = short(r.left + dx);
    r.right = short(r.right - dx);
    r.top = short(r.top + dy);
    r.bottom = short(r.bottom - dy);
    return r;
}

void moveInPointBuffer(short step) {
    if (moveToPointBuffer(step))
        updateMap();
    else
        ::sysbeep();
}

// The window's state that a switch to a program in memory must keep through the flush.
struct KeptProgramState {
    short data = upeddata;
    SInt16 config = upedconfig;
    long job = undoJob;
    LongPoint position = undoRobotPosition;
    UInt8 undoSwitch = undoswitch;
    long jobSave = undoJobSave;
    long side = sideUndoSide;

    void restore() const {
        upeddata = data;
        upedconfig = config;
        undoJob = job;
        undoRobotPosition = position;
        undoswitch = undoSwitch;
        undoJobSave = jobSave;
        sideUndoSide = side;
    }
};

// What a program opened from a list gets after its flush.
void afterListOpen(WindowRef window) {
    doFlush(window);
    if (prefs::read<UInt8>(kPrefInlineOptions) & 0x1) openInlineOptionsAfterOpen();
    if (calibration::ClearFWTempGainMyGain() != 0) gRunCount = 0;
    zdataCorrectFlag = false;
}

} // namespace

void resetFunctionKeyConsent() {
    gGuardedKeysAllowed = false;
}

void functionKeyJob(short code) {
    const UInt16 key = UInt16(code);
    if ((key == kF4 || key == kF9 || key == kF10) && !guardAllows()) return;
    OBJ** selected = gSelObj;
    switch (key) {
    case kF1:
        camera::DZoom2(camera::getNowDZoom2() == 1 ? 0 : 1);
        break;
    case kF2:
        if (selected != nullptr && (**selected).stampNo != 0 && (**selected).changeBits != 0)
            newShapeObj(selected);
        break;
    case kF3:
        if (selected != nullptr && (**selected).stampNo == 0) {
            const SInt16 kind = (**selected).kind;
            if (std::find(kNoStampPictureKinds.begin(), kNoStampPictureKinds.end(), kind) ==
                kNoStampPictureKinds.end())
                (**selected).flags |= kObjFlagStampPicLocked;
            StampNewButtonPush(selected);
        }
        break;
    case kF4:
        boardview::RepositionSelectObjs();
        break;
    case kF5:
        moveInPointBuffer(-1);
        break;
    case kF6:
        moveInPointBuffer(1);
        break;
    case kF7:
        if (selected != nullptr) boardview::extenButton(gMainWin, selected, 3);
        break;
    case kF8:
        if (StampPalletVisible())
            sendStampPalette(0);
        else
            sendStampPalette(1);
        break;
    case kF9:
        refindScreen();
        break;
    case kF10:
        if (boardview::IncludeOutSideObj(insetTvRect())) {
            doSGIdle(gMainWin, findCommandJob());
            refindScreen();
        }
        break;
    case kF12:
    case kF13:
        if (shiftHeld()) {
            const PascalString first("Reposition FullAuto");
            const PascalString second("");
            if (doCaution2(first.bytes, second.bytes) == 1) {
                boardview::RepositionObjsFullAuto();
                const PascalString done("Positioning was completed.");
                doNote2(done.bytes);
            }
        }
        break;
    case kF15:
        if (shiftHeld()) {
            const Rect st = structureBounds();
            const Rect cl = clipBounds();
            char text[256];
            std::snprintf(text, sizeof text, "mainWin = %08X\rStruct %d,%d,%d,%d\rClip  %d,%d,%d,%d",
                          unsigned(std::uintptr_t(gMainWin) & 0xFFFFFFFFu), st.left, st.top, st.right,
                          st.bottom, cl.left, cl.top, cl.right, cl.bottom);
            errorMessage(text);
            SelectWindow(gMainWin);
        }
        break;
    default:
        break;
    }
}

short CocoaOpenFromRecentList(const ScratchMenu& menu, short item, const std::string& text,
                              WindowRef window) {
    if (OpenFromRecentList(menu, item, text)) afterListOpen(window);
    return 1;
}

void CocoaSwicth_RAM_File(const ScratchMenu& menu, short item, const std::string& text, WindowRef window) {
    if (!DoMenuItemProg(menu, item)) return;
    globalview::resetDontDelete();
    reviewPort().stopFlashing();
    UpdateIncpectionInfo();
    hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle(window, GetNSStringFromCString(text.c_str()));
    const KeptProgramState kept;
    doFlush(window);
    kept.restore();
}

} // namespace q7n::app
