// Routing of clicks and keys to the items of the older dialogs, a modal loop over it, the visible
// region of a window, the memory figure judged before large allocations, and the save and
// restore of the current port's drawing state.
//
// Item numbers reported by myDialogSelect: -1 nothing was hit; 0 an inactive control was
// clicked, a key went to a window whose focused control is no item, or Tab moved the focus;
// n >= 1 the item.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// A dialog's event filter: true when it handled the event (item set).
using ModalFilterProcPtr = Boolean (*)(DialogPtr dialog, EventRecord* event, short* item);
using ModalFilterUPP = ModalFilterProcPtr;

// Routes a mouse-down or key-down event; always sets both outputs (null and -1 first). True when
// an item was hit or a key was typed into an edit field.
Boolean myDialogSelect(const EventRecord* event, DialogPtr* dialog, short* item);
// Runs events through the filter and myDialogSelect until either answers true; the item.
short ModalDialogX(DialogPtr dialog, ModalFilterUPP filter, short* item);
// The control under the local point and its part (0 when none).
short findControl(Point local, WindowRef window, ControlRef* control);
// portVisiRgn holding the window's content not covered by visible highlighted windows in front
// of it, in window coordinates. Owned by the toolkit.
RgnHandle getWindowVisibleRgn(WindowRef window);

// -1 after freeMem saw a virtual size above 4,089,446,400 bytes, else 0.
extern SInt32 gVirtual_size_Limit;
// Bytes left in the memory budget (by default 2,095,054,848) minus the resident size; the
// whole budget when the sizes cannot be read.
SInt32 freeMem();
SInt32 tempFreeMem(Boolean);
std::int64_t myUsedMemSize();
std::int64_t myUsedVmemSize();
void printUsedMem();

// The drawing state of the current port.
struct ColorPenState {
    RGBColor foreColor;
    RGBColor backColor;
    PenState pen;
    short textMode;
    PixPatHandle penPixPat;
    PixPatHandle backPixPat;
};
void GetColorAndPenState(ColorPenState* state);
void SetColorAndPenState(ColorPenState* state, Boolean dispose);
void SetColorAndPenState(ColorPenState* state);
void DisposeColorAndPenState(ColorPenState* state);
void NormalizeColorAndPen();
