// The application shell's state that the window toolkit and the subsystems above it read.
//
// One writer each: the application's start-up and quit code (app/) writes gQuit, gMainWin,
// gMainWindowClass, myMainWinQ7N and cocoaMainMain; the program commands write gEditMode; the
// main window's picture views write dropsPicFrame when they are laid out. The side
// shown (gSide) belongs to the program model and the idle gates to the event layer
// (platform/toolbox/events.h), the main window's mode (gMainMode) to the stamp code
// (model/stamps/main_mode.h); they are reached through this header so that the shell's readers
// include one file.
#pragma once

#include "model/objects/obj_lists.h"
#include "model/stamps/main_mode.h"
#include "platform/base/mac_types.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/events.h"

namespace q7n::ui {
class CMainWindow;
}
namespace q7n::app {
class WinQ7NController;
class MainWinQ7NAppDelegate;
} // namespace q7n::app

// Quit code: 0 running (also what a refused quit leaves), 1 quit, 2 quit and shut the computer
// down afterwards. Whoever asks for termination stores the code first.
extern SInt16 gQuit;

// The main window (declared with its port, platform/qd/view_ports.h), its framework object, its
// controller and the application delegate: set once at start-up, valid until exit, null before.
extern q7n::ui::CMainWindow* gMainWindowClass;
extern q7n::app::WinQ7NController* myMainWinQ7N;
extern q7n::app::MainWinQ7NAppDelegate* cocoaMainMain;

// True when the preference record was created new at this start (the start-up writes it).
extern Boolean gNewPrefer;

// The preview picture's area and the board overview's picture frame, in window coordinates; empty
// without a main window.
extern Rect dropsPicFrame;
// The area the overview map draws its cells in: inside the map's frame (dropsPicFrame).
Rect viewMapRect();

// The main window's preview slider over the selected object's pictures. The board view and the
// checks set it for an object (DrawPreviewPictureSlider); the main window's cell buttons show it,
// hide it without an object, move it with the mouse and reset it when they are built or go.
struct PreviewSlider {
    double maximum = 3;
    int tickMarks = 4;
    double value = 0;
    bool hidden = true;
};
extern PreviewSlider gPreviewSlider;
// Sets the slider for the object's pictures (a single picture still gets a slider of one tick)
// and selects index.
void DrawPreviewPictureSlider(OBJ** object, long index);

// The program view: 0 the board, 1 the one-stamp view.
extern SInt16 gEditMode;

// The review-server LAN link: -1 not tried yet, 0 not connected, 1 connected. The link writes it;
// the idle step's deferred start-up marks a failed first connection.
extern SInt32 gConnected;
