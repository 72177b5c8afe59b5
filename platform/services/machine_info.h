// Checks made at start-up, the machine's name, the working colour depth and the display mode.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The working colour depth; 0 until start-up sets it.
extern SInt16 temp_depth;
// The main display's packed size ((width << 16) | height) before the program first changed it;
// 0 until then.
extern UInt32 last_screen_mode;

// The event services answer: 1. (Error alert (137, 1) and 0 where they would not.)
short checkHasAppleEvents();
// The video services answer: 1. (Error alert (137, 2) and 0 where they would not.)
short checkHasQuickTime();
// 1 when the system runs without virtual memory, else 0: this one always has it.
short checkVirtualMemory();
// 1 when the system version is 7.0 or later; otherwise error alert (137, 3) and 0.
short checkSystemVersion();
// The machine type the system reports; this one reports none: 0.
long getMachineType();
// The machine's name in the set-up's text encoding into buffer (256 bytes); 1 on success, 0
// when there is none (buffer untouched) or it does not convert ("unknow computer name").
short GetComputerName(char* buffer);
short GetComputerNameX(char* buffer);

// Start-up passes 16 before system 10.8, else 32.
void getDepth_set16(short depth);
// temp_depth, or 32 while it is 0: the depth at which offscreen worlds are made.
short getDepth();
short getColorDepth();
// Does nothing; -1.
short setDepth(short depth);
// Sets the main display to the mode of the packed size (0 asks only for the current size, -1
// restores the size before the first change); returns the packed size the display had before
// the call. The second argument of setScreenMode is not used.
UInt32 setScreenMode(long mode, short depth);
UInt32 setScreenMode_107(long mode);

// The tag under which a list box control keeps its list handle (control data of part 0).
constexpr ResType kControlListBoxListHandleTag = FOUR_CHAR_CODE("lhan");
// The list handle of a list box control (control data of part 0, tag 'lhan'); the toolbox
// result (errDataNotSupported for a control that keeps no list), paramErr when either argument
// is null.
OSStatus GetListBoxListHandle(ControlRef control, Handle* list);
