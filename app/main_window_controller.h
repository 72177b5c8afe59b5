// The main window's controller: it loads the main window from the layout file of the display
// mode, starts it (the remote partner, placement, the window's object and settings, the operator's
// log-in, the views and the idle timer), owns the idle timer of 1/120 second that drives the whole
// system and answers the window's moves, resizes and closing. Its one instance is myMainWinQ7N.
//
// The Qt window is the window the operator sees; the older drawing code sees the same window
// through gMainWin, whose port has the window's content size in the depth that code draws in.
//
// The timer tick keeps a fixed order: the two idle gates, the Escape watch that can clear a stuck
// full block, the review window (told once), the hour meter, the key-window watch, move reports to
// the overlay window, the operator's title-strip menu, the held-mouse skip and the throttle to one
// pass per 1/30 second while no inspection runs; then one pass of the central idle step. Main
// thread only.
#pragma once

#include "editor/boardview/preview_strip.h"
#include "editor/globalview/map_sets.h"
#include "editor/globalview/robo_steps.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/live_view_step.h" // tvRect2, which the layout writes
#include "model/shell_state.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/small_controls.h" // tvRect, which the layout writes
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

struct OpaqueWindowPtr;
struct MainMyView;
class QWidget;

namespace q7n::globalview {
class RoboStepTable;
class RoboStepPanel;
} // namespace q7n::globalview

extern SInt16 gTVWidth;
extern SInt16 gTVHight;
extern double gTVWidthf;
extern double gTVHightf;
// The live view's width and height in board units (pixels x 1000 / the machine resolution),
// gXWinmm and gYWinmm, belong to the whole-board map's machine values (map_sets.h).
// The preview picture's area and the board overview's picture frame is the shell's dropsPicFrame
// (model/shell_state.h).

namespace q7n::app {

class MainWinQ7NWindow;

// A key event of the window toolkit in the terms the key handling needs: the older virtual key
// code, the first character and the modifiers held.
struct MainKeyEvent {
    enum : UInt32 { kCommand = 1, kShift = 2, kControl = 4, kOption = 8 };
    UInt16 keyCode = 0;
    UInt16 character = 0;
    UInt32 modifiers = 0;
};

// What keyDown_MainWin makes of a key event: either a function-key code for the function-key
// handler (F2 to F15) or a key-down record for the main window's key handling.
struct MainKeyDown {
    bool functionKey = false;
    short functionCode = 0;
    EventRecord record{};
};
MainKeyDown makeMainKeyDown(const MainKeyEvent& event);

class WinQ7NController {
public:
    explicit WinQ7NController(std::string layoutName);
    ~WinQ7NController();
    WinQ7NController(const WinQ7NController&) = delete;
    WinQ7NController& operator=(const WinQ7NController&) = delete;

    // The layout file the window is loaded from; empty: no window can be loaded.
    const std::string& layoutName() const { return layoutName_; }
    // Loads the window from the layout file and registers what the controller knows of it
    // (views, their frames, the port, the live-view area); a loaded window starts the controller.
    void loadWindow();
    // Loads the window and registers it, without starting (start-up runs apart in tests).
    bool loadWindowOnly();
    bool isWindowLoaded() const { return loaded_; }

    // The start-up in its fixed order (see the .cpp).
    void startUpQ7N();
    // Pairs with the remote partner when remote control is in use; a partner that cannot be
    // reached asks "Quit" or "Continue".
    void CheckRemote();
    // Registers the buttons and lays out the views (tvRect, the worlds, the preview and map).
    void mainWinInit();
    // Numbers the views (by identifier, or by geometry before 10.7) and decides the robot layout.
    void assignMY_View();
    // A view's rectangle in window coordinates.
    Rect NSRect2Rect(const QWidget* view) const;

    // The idle timer.
    void timerOpen();
    void timerStop();
    bool timerRuns() const { return timer_ != 0; }
    void timerLoop();
    // Hides the window and stops the timer.
    void close();

    // Window delegate answers.
    bool windowShouldClose();
    void windowDidResize();
    void windowWillMove();
    // The window went into the dock (true) or came back: the overlay window hides or shows.
    void windowMiniaturized(bool minimized);
    void windowDidMove();
    void windowWillMove_UserLevel(bool buttonDown);
    void setMovable(bool movable) { movable_ = movable; }
    bool isMovable() const { return movable_; }

    // The window's key-down: F2 to F15 to the function-key handler, every other key to the main
    // window's key handling.
    void keyDown_MainWin(const MainKeyEvent& event);

    // The views, each with its item number.
    const std::vector<MainMyView*>& myViewRects() const { return myViewRects_; }
    // The first view with the item number; null when none.
    MainMyView* getMainMyView(int item) const;
    QWidget* window() const;
    // The control with the tag, searched depth first in the window's content.
    QWidget* searchTagID(int tag) const;
    bool isRoboType() const { return isRoboType_; }
    SInt8 windowDragging() const { return windowDragging_; }

private:
    bool isKeyWindow() const;
    void registerWindowHooks();
    void clearWindowHooks();
    void publishViews();
    void activeCellModeWindow(bool show);
    void moveCellModeWindowRect();
    void placeRobotStepPanel();

    std::string layoutName_;
    bool loaded_ = false;
    std::unique_ptr<OpaqueWindowPtr> window_;
    GWorldPtr port_ = nullptr;
    // The robot layout's steps outlive the window whose panel shows them.
    std::unique_ptr<globalview::RoboStepTable> robotSteps_;
    std::unique_ptr<MainWinQ7NWindow> qtWindow_;
    QWidget* robotContentView_ = nullptr;
    globalview::RoboStepPanel* robotStepPanel_ = nullptr;
    std::vector<MainMyView*> myViewRects_;
    bool viewsPublished_ = false;
    bool isRoboType_ = false;
    bool movable_ = true;
    runloop::TimerId timer_ = 0;
    runloop::TimerId userLevelMenuTimer_ = 0;

    // Timer state.
    double escStartTime_ = 0;
    double tt_ = 0;
    bool tup_ = false;
    SInt8 isKeyWindow_ = 2;
    double t0_ = 0;
    SInt8 windowDragging_ = 0;
    bool titleStripArmed_ = false;
};

// Whether the main window has the robot layout (false before the controller exists).
bool isRoboType();
// The robot layout's steps (editor/globalview/robo_steps.h), reached from the shell: nothing
// without the robot layout.
void updateRoboTypeTable();
void selectRoboTypeTable(const LongPoint* position);
// The selected step after moving the stage there; nothing without the layout or the row.
std::optional<globalview::RoboStepRow> selectRoboTypeTable_index(int n);
void removeRoboTypeTable();
void setRoboTypeImage(const LongPoint* position);
// Hands a key event to the main window's key handling when the window exists.
void keyDown_MainWin(const MainKeyEvent& event);

} // namespace q7n::app
