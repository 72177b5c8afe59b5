// What the operator is shown after a board and when the global view is asked for, decided without
// windows: the display mode and its repair, the hold that keeps a shown result until the next
// signal (whether it holds, the loader frames around it, what ends a pass), the overlay pop-up's
// pace, the per-side sent flags, and every choice of the window's controls and menus (the result
// display pop-up, the no-erase tri-state, the information, file and past menus, the title).
//
// Everything here is a pure rule or reads and writes the preference words it names; the windows,
// the menus and the waits that act on these answers are the panels' (editor/globalview/panels/
// global_view_flow.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "files/program_records.h"
#include "platform/base/mac_types.h"

namespace q7n::globalview {

// ---- The display mode -------------------------------------------------------------------------

// The result display mode: bits 0 and 1 of this preference word.
inline constexpr std::size_t kPrefGlobalDisplayMode = 846;
enum : SInt32 {
    kDisplayGlobalView = 0,
    kDisplayNGList = 1,
    kDisplayWorldList = 2,
    kDisplayUnused = 3, // never kept: read as 0
};
// The preference word counted up whenever a setting the configuration file keeps changes.
inline constexpr std::size_t kPrefChangeCounter = 682;

// The display mode; a stored 3 becomes 0 on sight, the change counter raised.
SInt32 globalDisplayMode();
// Stores the display mode (its other bits kept).
void setGlobalDisplayMode(SInt32 mode);
// Raises the change counter by one.
void raiseChangeCounter();

// ---- The hold ----------------------------------------------------------------------------------

// A result is held only after a board that worked this long (ticks); shorter, the old view closes
// at once.
inline constexpr UInt32 kHoldMinimumWorkTicks = 120;
// The LAN key is asked at most this often (ticks) while holding.
inline constexpr UInt32 kHoldLanPollTicks = 61;
// During a run the hold ends after this many ticks.
inline constexpr UInt32 kHoldRunTicks = 180;
// The no-erase value that holds the result (the window stays and the end of board does not refresh
// it).
inline constexpr long kNoEraseHold = 2;
// The loader frames around a hold: the board stays (stop, then pause) and goes on (resume).
inline constexpr char kHoldFrameStop[] = "\x02"
                                         "E1\r\n";
inline constexpr char kHoldFramePause[] = "\x02"
                                          "RRB\r\n";
inline constexpr char kHoldFrameResume[] = "\x02"
                                           "RR0\r\n";

struct HoldPlan {
    bool shortCut = false; // the board worked too briefly: no wait at all
    bool hold = false;     // keep the result until a line, key or click
    bool loader = false;   // hold with the in-line loader: frames before and after
};
// The plan of a hold after a board that worked workTicks, the no-erase setting and the loader type
// (0 none).
HoldPlan planHold(long noErase, UInt32 workTicks, long loaderType);

// What a pass of the hold makes of the controller line: nothing waiting, a lone byte (waited on
// for a tick, then thrown away: the wait ends), or a line.
enum class HoldLine { None, LoneByte, Line };
HoldLine holdLineKind(long waiting);
// Whether a controller line ends the hold: it begins with the event byte and the letter C.
bool endsHold(const char* line);
// Whether the LAN key is due: the link's both words on, connected, and kHoldLanPollTicks passed.
bool lanKeyDue(bool linkOn, bool connected, UInt32 now, UInt32 lastPoll);
// Whether a hold during a run has lasted its time.
bool runHoldOver(bool running, UInt32 now, UInt32 started);

// ---- The overlay pop-up's pace ----------------------------------------------------------------

// Two presses of the global view button in overlay mode within this time show the pop-up once.
inline constexpr double kOverlayPopUpPause = 0.1;
// Whether the pop-up may show at now (seconds); the earliest next time becomes now + the pause
// whatever the answer.
bool overlayPopUpDue(double now);
// Tests: the earliest time forgotten.
void resetOverlayPopUpPace();

// ---- Sent flags --------------------------------------------------------------------------------

// The sent flags of side 0 (A), 1 (B) or 2 (both) cleared; other values change nothing.
void RestSentGlobal(long which);

// ---- The window's controls ----------------------------------------------------------------------

// The result display pop-up (tag 5), entries counted from 1.
struct ResultModeChoice {
    SInt32 mode = 0;          // the display mode afterwards
    bool openOverlay = false; // the overlay window application opens
    bool runSettings = false; // the result-display settings panel runs (the pop-up back at 1)
    bool reopen = false;      // the mode is not 0: the view reopens in it, the window closes
};
ResultModeChoice resultModeChoice(short entry, SInt32 mode);

// The no-erase checkbox (tag 6): its state (0 off, 1 on, -1 mixed) after the click, whether the
// click turned it on, Control and Command held, and the stored value; the box's state and the value
// to store.
struct NoEraseChoice {
    int box = 0;
    long value = 0;
};
NoEraseChoice noEraseChoice(int box, bool turnedOn, bool controlCommand, long stored);

// The information menu (tag 100): 13 items, the eight labels, a separator, the two mirror items,
// a separator and the result-display settings.
inline constexpr short kInfoMenuItems = 13;
inline constexpr short kInfoMirrorVertical = 10;
inline constexpr short kInfoMirrorHorizontal = 11;
inline constexpr short kInfoResultSettings = 13;
struct InfoMenuState {
    bool alternateFirst = false;      // the first item reads its alternative title
    bool ticked[kInfoMenuItems] = {}; // by item - 1
};
// The ticks before popping up: the side's label word, the wanted mirroring, Option held and the
// remembered variant of the first item.
InfoMenuState infoMenuState(UInt32 labelFlags, UInt32 wantedMirror, bool option, bool firstVariant);
// The label word after item 1 .. 8 is chosen: its bit toggled; bits 2 and 3 exclude each other.
UInt32 toggleLabel(UInt32 labelFlags, short item);

// The wanted mirroring of the picture: bit 0 top to bottom, bit 1 left to right.
inline constexpr std::size_t kPrefWantedMirror = 730;
// Brings the picture world of v in line with the wanted mirroring: each bit that differs from the
// record's mirror bit (16, 17) flips the world over the record's viewRect and takes the bit in;
// the program counts as changed then.
void mirrorGVworld(GlobalView* v);

// The file and past menus are not offered at this user level.
bool menusHiddenFor(long userLevel);

// The past menu (tag 102): three fixed items, then one row per board counted back from the
// newest, then a separator and "\nSetting...".
struct PastMenuRow {
    std::string title;
    bool ticked = false;
};
inline constexpr short kPastFixedItems = 3;
inline constexpr char kPastSettingItem[] = "\nSetting...";
// The rows after the fixed items: boards the side's board total, listed at most the preference's
// count, ng(n) the NG count of the board n back, nowPushed whether the newest reads "Now".
template <class NgCount>
std::vector<PastMenuRow> pastMenuRows(long boards, long listed, bool nowPushed, long pastIndex, NgCount ng);
// What the chosen item s (0 none) of a menu of count items does.
enum class PastAction { None, ClearCounters, ClearResults, ShowBoard, Setting };
struct PastChoice {
    PastAction action = PastAction::None;
    long pastIndex = 0; // ShowBoard: the board chosen (0 the newest, -n n back)
};
PastChoice pastChoice(short s, short count);

// The window's title for a board: "NG %d ( %ld/%ld )".
std::string pastBoardTitle(long ng, long boards, long pastIndex);

template <class NgCount>
std::vector<PastMenuRow> pastMenuRows(long boards, long listed, bool nowPushed, long pastIndex, NgCount ng) {
    std::vector<PastMenuRow> rows;
    if (boards == 0) return rows;
    const long shownIndex = pastIndex < 0 ? -pastIndex : pastIndex;
    for (long n = 0; listed > 0 && n < listed && n < boards; ++n) {
        const long c = long(ng(-n));
        char text[64];
        if (n == 0 && nowPushed)
            std::snprintf(text, sizeof text, "Now  (%ld)", c);
        else
            std::snprintf(text, sizeof text, "%ld  (%ld)", boards - n, c);
        rows.push_back(PastMenuRow{text, n == shownIndex});
    }
    rows.push_back(PastMenuRow{"-", false});
    rows.push_back(PastMenuRow{kPastSettingItem, false});
    return rows;
}

} // namespace q7n::globalview
