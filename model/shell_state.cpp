#include "model/shell_state.h"

#include "platform/toolbox/quickdraw.h"

// gQuit is defined with the model's low-memory stop (model/objects/obj_memory.cpp), the lowest
// layer that writes it.
q7n::ui::CMainWindow* gMainWindowClass = nullptr;
q7n::app::WinQ7NController* myMainWinQ7N = nullptr;
q7n::app::MainWinQ7NAppDelegate* cocoaMainMain = nullptr;
SInt16 gEditMode = 0;
Boolean gNewPrefer = false;
SInt32 gConnected = -1;
Rect dropsPicFrame{0, 0, 0, 0};

Rect viewMapRect() {
    Rect r = dropsPicFrame;
    InsetRect(&r, 1, 1);
    return r;
}
