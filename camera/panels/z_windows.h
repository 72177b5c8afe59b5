// The up-down camera's height windows as the layers above open them: the Z axis panel, the
// movement limits and the block height choice, the z-focus stamp windows and the block window.
// Every function runs its window modally on the main thread; without the window toolkit the
// windows are missing and each answers as its window's absence is described beside it.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

// The Z axis panel at the mouse for a height (standardMode 1: the program's standard height).
// The reply (0 cancelled, 1 confirmed, 3 switch to standard mode, 4 the movement limits asked
// for) and the value in result (kNoMovePoint when none). Missing window: 0 and no value.
short NewMovePointZ_Block(long height, long standardMode, long* result);
// The same, the value alone.
long NewMovePointZ_Block(long height, long standardMode);

// The movement-limit window in an expand state (0 small, 1 and 2 expanded), and the assistant
// that teaches the area's corners (opens at its first page). Both answer 0.
long setZAxisMoveLimit(long state);
long setZAxisMoveLimitAssistant(long kind);
// The block height choice over a list of heights ending with kNoMovePoint: the chosen height,
// or kNoMovePoint (cancelled, or no list).
long selectMovePointZ(const long* values);

// The z-focus stamp windows: the setting window of a manual or an autofocus stamp (reply 1
// confirmed, 2 cancelled, 3 the standard height asked for; 0 without a window), the standard
// height window (the value or kNoMovePoint) and the block editor of a block (its reply).
short Open_zFocusStampSetting_Win(OBJ** obj);
short Open_zAutoFocusStampSetting_Win(OBJ** obj);
long NewMovePointZ_Block2(long height, long standardMode);
short Open_zFocusStampBlockedit_Win(short block);

// The block information window over the block menu's text: reply 1 closed, 2 optimise, 3 applied,
// 4 optimise after the operator's own optimisation; 0 without the window. Its frame when it was
// last closed (the zero rectangle before).
short Open_UpDownCam_Win(const char* text);
Rect upDownCamWinFrame();

} // namespace q7n::camera
