// The main window's row of command buttons: the edit tools (selection 1, drawing 2, move 3), eject
// 4, the run-mode switch 5, Run 6, Stop 7, Pause 8, the global view 10, the side switch 11 and the
// LAN icon 19. Number 9 names the message line in hit tests. Each control carries the tag 100 plus
// its number.
//
// The registry (myButtoms1) holds one record per control the loaded layout has, in the order 101,
// 102, 103, 104, 111, 110, 105, 106, 107, 108, 119, which is also the order of every lookup. It
// belongs to the main window controller that built it: once another controller (or none) is the
// main one, every lookup finds nothing and every operation does nothing.
//
// Invariants:
//  - at most one of the group {1, 2, 3, 6, 7, 8} is on after any change made here;
//  - the on state lives in the buttons alone: the active command is recomputed on every query;
//  - gEjectTool lives from the eject menu's choice to the end of the next click on the row.
// Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "inspection/run_state.h"      // gRunMode, the step toggle this row writes
#include "model/stamps/stamp_cursor.h" // gNowTool, the active tool this row writes
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

class QMenu;
class QPainter;
class QRectF;

extern char selectToolName[256];
extern SInt32 gEjectTool;
extern SInt16 gLastJob;
extern SInt16 trackButton_item;
extern SInt32 JobIsLastRun;
extern SInt16 tempStat;

namespace q7n::app {

class WinQ7NController;

enum CommandButton : short {
    kButtonNone = 0,
    kButtonSelect = 1,
    kButtonDraw = 2,
    kButtonMove = 3,
    kButtonEject = 4,
    kButtonRunMode = 5,
    kButtonRun = 6,
    kButtonStop = 7,
    kButtonPause = 8,
    kButtonMessageLine = 9,
    kButtonGlobalView = 10,
    kButtonSide = 11,
    kButtonLan = 19,
};

// One record of the registry.
struct ButtonRecord {
    QPointer<QWidget> button;
    int tag = 0;
    int buttonID = 0;
    std::optional<int> switchSide; // side switch only: 1 while it shows the edit-mode pictures
    std::optional<bool> enabled;   // the enabled state saved by the button lock
};

// The registry of the current main window controller; null before it was built.
const std::vector<ButtonRecord>* myButtoms1();
// The record of a button number; null when absent.
ButtonRecord* getDictionaryByBottonID(int number);

// The control of a tag or a button number; null when absent.
QWidget* getButtonByTag(int tag);
QWidget* getButton(short number);

// Builds the registry from the current main window's layout and switches button 1 on.
void initButtons1();
// Forgets the registry; the second form only when that controller built it (it goes away).
void releaseButtons();
void releaseButtonsOf(const WinQ7NController* controller);

// A button's on state; 0 when absent.
short getHilite(short number);
// Sets a button's on state under the group rule.
void hiliteButton(short number, short state);
void hiliteGpButton(short number, short state);
void activeRunButton();
void activeStopButton();
void activePauseButton();
// The Run button's delay time (seconds on the absolute clock) before which the selection tool may
// not be switched on; 0 when none.
void delayRunButton(double time);
double getButtonTimer(short number);
void setTempHilite();
void removeTempHilite();

// The active command: Stop before Pause before Run, else the first other button that is on; with
// none on, switches the selection tool on and answers 0.
short findCommandJob();
short findCommandJob_Last();

// Hit tests in window coordinates.
short findButton(Point where);
short findMessage_box(Point where);
void getButtonRect(short number, Rect* r);
bool checkStopButtonArea(Point where, Rect* r);
// The same for the mouse's position in the main window.
bool checkStopButtonArea2();
bool workerClickButton(const Point* where);

// A click on the row: the toggle button has already changed its state.
void button1Action(QWidget* sender);
// The main window's follow-up of that click; 1 when handled, 0 for a missing or disabled button.
short trackButton(short number);

// The tool menu's and the eject menu's choices (the item's represented object).
void ToolChoiceAction(const QString& represented);
void EjectChoiceAction(const QString& represented);
// Switches the drawing tool; the stamp tool (3) needs a current stamp (else false, no change).
bool changeToTool(short tool);
// The stamp tool with the current stamp, its name shown in the message line; false without one.
bool changeToStampTool();
const char* getSelectToolName();
short setJobCus(short number);

// The tool menu the drawing-tool button pops up, and the eject menu (none: no pop-up).
void setCommandMenus(QMenu* toolMenu, QMenu* ejectMenu);

// The picture name of a button: prefix by layout, base, and the double-size form (a space before
// "x2" for the normal picture, none for the pressed one).
std::string buttonPictureName(const char* base, bool pressed, bool roboType, int windowFace,
                              bool scalesImage);
// The pictures of the drawing tool and of the side switch (mode 0 side A, 1 side B, 2 editing).
void drawTool(int tool);
void setSwitchSideImage(int mode);
// The side switch follows the edit mode and the side; its state (0, 1 or 2 in edit mode).
short sideButtonDraw();
void displaySwitchSideButton();
// The row's status parts of the main window: the live view's move-button areas, the LAN icon,
// the message line with its current text, the cell and preview area, the side switch.
void drawButton();

// Locks the row for marking (type 1) and robot marking editing (type 2), and releases it.
void push_ButtonForRealCheck(short type);
void pop_ButtonForRealCheck(short type);
bool pushPopButtonFlag();
void button_redMask(short number, short mode);

// The LAN icon: shown when the LAN link setting is on (not on the first call), its picture by the
// link's state.
void DrawLANStatICon();

// The A/B cycle picture's opacity when drawn in the side switch.
inline constexpr double kABCycleOpacity = 0.6;
// With a painter (the side switch drawing itself), draws "ABCycle.png" at its own size centred in
// the bounds at that opacity when A/B alternation is on; without one the side switch is
// redisplayed. True when it drew.
bool DrawABABsequenceX_vuzo(QPainter* painter, const QRectF& bounds);

} // namespace q7n::app
