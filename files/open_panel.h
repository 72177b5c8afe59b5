// Screen pictures and the program open panel.
//
// The panels are the window toolkit's; the logic here is headless and the presentation goes
// through the panel hooks (PanelFileHooks, file_hooks.h) and the platform's image saver
// (doSaveImage, platform/qd/snapshot_files.h). While no toolkit is registered, no panel is shown:
// choosing a file is a cancel and the image saver writes nothing.
#pragma once

#include <span>

#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {

// The file kinds of the panel's lists: 300 the program types and 'MVF_', 299 the program types.
std::span<const OSType> fileKindList(short list);

} // namespace q7n::files

// Saves the rectangle of the port as a picture file chosen by the user; false only when no
// offscreen world could be made.
Boolean doSaveWindowScreenPict(CGrafPtr port, const Rect* rect, FSSpec* spec);
// Saves the whole content of the window's port.
void doWinPrintToFile(WindowRef window);
// The old grey-rectangle picture command: shows its message and does nothing else.
void doSaveGrayRectPict();
// Lets the user choose a program file (flag 0: variation files too); true when one was chosen.
Boolean getOpenFileNameWithPreview(FSSpec* out, void* unused1, void* unused2, UInt8 flag);
// Removes every space character of a zero-terminated text (at most the first 256 bytes are
// examined; the result holds at most 255 characters).
void spaceCut(char* text);
