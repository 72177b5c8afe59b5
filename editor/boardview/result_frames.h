// What a judgement leaves in the main window's live view: the score text of an NG object in red
// at its view rectangle, and its frame in the result colour (blue good, red NG) or, in high-speed
// mode, the red frame of an NG object alone. Drawn into the main window's port (its port and pen
// come back as they were); nothing without a main window.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::boardview {

// The text in red with the pen at the view rectangle's left + 2, top + 11.
void drawScoreText(OBJ** obj, const char* text);
// The view rectangle framed blue (good) or red (NG); a rotated shape by its turned outline, an
// object at an angle turned by it. Nothing in high-speed mode. (The global view, which hides the
// frames too, has no answer to whether it is shown yet.)
void frameResult(OBJ** obj, bool ng);
// The red frame of an NG object in high-speed mode: an object at an angle that is neither a
// rotated shape nor kind 15 by a frame turned by the negated angle.
void frameHighSpeedNG(OBJ** obj);

// A check's 32-bit display image of the camera frame copied into the live view (with the digital
// zoom on, the zoom window's part of it at 1:1) and flushed; with wait, held 120 ticks after.
void showImageInMainWindow(const vImage_Buffer& image, bool wait);

// The run's board view port and the solder-ball check's display draw them from now on.
void registerResultFrames();

} // namespace q7n::boardview
