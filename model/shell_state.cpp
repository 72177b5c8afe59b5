/*
 * Defines the shell's shared variables with their values before start-up. Two helpers derive from
 * them: one insets the picture frame by a pixel, the other turns an object's picture count into
 * slider settings.
 */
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
PreviewSlider gPreviewSlider;

Rect viewMapRect() {
    Rect r = dropsPicFrame;
    InsetRect(&r, 1, 1);
    return r;
}

void DrawPreviewPictureSlider(OBJ** object, long index) {
    const long count = object && *object ? (**object).picNum : 0;
    // One picture gives a range just above zero with one tick; five give maximum 4 and 5 ticks.
    if (count == 1) {
        gPreviewSlider.maximum = 0.01;
        gPreviewSlider.tickMarks = 1;
    } else {
        gPreviewSlider.maximum = count > 1 ? double(count - 1) : 0.0;
        gPreviewSlider.tickMarks = int(gPreviewSlider.maximum) + 1;
    }
    gPreviewSlider.value = double(index);
}
