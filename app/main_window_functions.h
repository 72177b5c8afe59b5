// Plain functions through which the rest of the system reaches the main window and its
// controller: its title, child windows, a temporary transparent window over it, a JPEG picture of
// it, the front process, the mouse-button state and the quit request of its close command. Each
// answers as a program without a main window while the controller does not exist.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

class QWidget;

// The temporary transparent window over the main window (makeTempMainWin); null when none.
extern QWidget* gTempMainWin;

namespace q7n::app {

// Opens the program at the full path in the main window when the controller exists and the path
// names an existing item (any other path does nothing); always 1.
short open_In_FullPath(const char* path);
// Re-opens the first entry of the recent-file list.
void loadFirstLoad();
// Only writes "NSApplicationLoad_"; 0.
int _Q7N_NSApplicationLoad();
// True unless the robot layout is in use.
Boolean hasWalkArea();
// The main window's title from a Pascal string (the window argument is not used).
void SetWTitle_Vuzo(WindowRef window, ConstStr255Param title);
// Copies the title of gMainWin to the main window.
void mainWindowTitle();
// The mouse in the main window's coordinates (in the current port's without a main window).
Point mouseInMainWindow();
// True unless the mouse lies inside the frame of another window of the application (the point
// argument is not used).
Boolean PtInMainWin(Point point);
// The kind of the oldest event waiting, left in place (0 none, 1 mouse-down, 2 mouse-up, 3
// key-down, 4 key-up): only the button's events wait to be looked at, keys are held states.
short nextEventKind();
// Every pending update event handed to its window, so that what a load changed is drawn now.
void processUpdateEvents();
// The main window; null without the controller.
QWidget* getMainNSWindow();
// Makes the main window the parent of w, or adds w above it as a child window, or removes it.
void ParentLoaderWindow(QWidget* window);
void AddChildWindow(QWidget* window);
void RemoveChildWindow(QWidget* window);
// Fills where a drag from the stamp palette finds the main window: its frame and its content
// coordinates.
void registerPaletteDragMainWindow();
// A borderless, clear window at the main window's origin with its content size, shown in front;
// an earlier one is removed first.
QWidget* makeTempMainWin();
void removeTempMainWin();
// The main window as a JPEG stream (quality 0 … 1) in a new cleared pointer block of exactly the
// JPEG's length, which the caller disposes of; null without the controller or a picture.
Ptr getJpegMainWindowImage(float quality);
// Lets the user move the main window or not.
void setMainWindowVuzoMoveable(Boolean movable);
// The whole main window drawn again at its next pass; nothing without the controller.
void invalidateMainWindow();
// Whether the main window is the active (key) window; false without the controller.
bool mainWindowIsActive();
// Whether no older window stands in front of the main window: the front non-floating window is the
// main window, or there is none besides it; false without the main window.
bool frontIsMainWindow();
// The window frame's height minus the content's, to the nearest whole number; 0 without a window.
short getMainWinTitleBarHeight();
// Whether the left button is still down: one event of the button's queue is taken without
// waiting, a button release answers false. The idle timer stays out meanwhile.
Boolean ButtonX_Cocoa();
// Brings the application and its main window to the front; whether it could.
Boolean mySetFrontProcess();
// Asks the application to terminate (the number is not used).
void myMainWindowClose(short n);

} // namespace q7n::app
