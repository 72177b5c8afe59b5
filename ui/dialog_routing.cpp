/*
 * Turns mouse-down and key-down events into dialog item numbers, computes a window's uncovered
 * region, reports process memory, and saves and restores the current port's drawing state.
 * ModalDialogX fetches events, offers them to the caller's filter and then to myDialogSelect,
 * which hands clicks to routeMouse and keys to routeKey. Both routes number items from 1 by their
 * place in the dialog's list. A ColorPenState owns its pattern copies, so each GetColorAndPenState
 * needs a later disposal, directly or through SetColorAndPenState. The region portVisiRgn and the
 * flag gVirtual_size_Limit are shared and rewritten by later calls.
 */
#include "ui/dialog_routing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/memory_budget.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "ui/drawing_state.h"
#include "ui/window.h"

// freeMem refreshes this on each successful reading; when the sizes cannot be read, the former
// value stays.
SInt32 gVirtual_size_Limit = 0;

namespace {

constexpr short kEditTextPart = 5;
constexpr short kMenuPart = 2;
constexpr short kMaxItems = 999;
constexpr EventKind kAutoKey = 5;
constexpr EventKind kUpdateEvt = 6;

// Part 0 for static texts and user panes matters to routeMouse, which takes it as a plain item hit
// and skips the focus change and the second lookup.
short partOf(ControlRef c) {
    switch (c->kind) {
    case kControlKindPushButton:
    case kControlKindBevelButton:
        return kControlButtonPart;
    case kControlKindCheckBox:
    case kControlKindRadioButton:
        return 11;
    case kControlKindEditText:
        return kEditTextPart;
    case kControlKindSlider:
    case kControlKindScrollBar:
        return 129;
    case kControlKindStaticText:
    case kControlKindUserPane:
        return 0;
    default:
        return 1;
    }
}

// Right and bottom edges are outside: a rectangle from left 10 to right 20 holds h 10 to 19, so
// adjoining items never share a point.
bool inside(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// Point lists v before h. With the content's top at 100 and left at 50, global v 130, h 70 becomes
// local v 30, h 20.
Point toLocal(WindowRef w, Point global) {
    return Point{short(global.v - w->content.top), short(global.h - w->content.left)};
}

short itemOfControl(DialogPtr d, ControlRef c) {
    for (short i = 1; i <= kMaxItems && std::size_t(i) <= d->items.size(); ++i)
        if (d->items[std::size_t(i) - 1].control == c) return i;
    return 0;
}

void setFocus(WindowRef w, ControlRef c) {
    w->focus = c;
    q7n::ui::noteWindowChanged(w);
}

// The item comes from the item rectangles in list order, the part from findControl, which searches
// the window's controls from the last to the first. A click outside any dialog's content leaves
// the outputs at null and -1.
Boolean routeMouse(const EventRecord& event, DialogPtr* dialog, short* item) {
    WindowRef w = nullptr;
    if (FindWindow(event.where, &w) != inContent || !w || !w->dialog) return false;
    DialogPtr d = w->dialog;
    *dialog = d;
    const Point local = toLocal(w, event.where);
    short hit = 0;
    for (short i = 1; std::size_t(i) <= d->items.size(); ++i) {
        const DialogItem& it = d->items[std::size_t(i) - 1];
        if (it.control && !it.control->visible) continue;
        if (inside(local, it.rect)) {
            hit = i;
            break;
        }
    }
    ControlRef control = nullptr;
    const short part = findControl(local, w, &control);
    if (hit == 0) return false; // controls with action procedures track by themselves
    *item = hit;
    // This test must precede the one for part 0: findControl also gives part 0 for an inactive
    // control, which would otherwise be reported as a hit on a static item.
    if (control && control->hilite == 255) {
        *item = 0;
        return true;
    }
    if (part == 0) return true; // a static item
    if (part == kEditTextPart && w->focus != control) setFocus(w, control);
    // The press point decides: where the mouse was released is not consulted.
    ControlRef again = nullptr;
    const short after = findControl(local, w, &again);
    if (after == part || (after == kMenuPart && part == kControlButtonPart)) return true;
    *item = -1;
    return false;
}

Boolean routeKey(const EventRecord& event, DialogPtr* dialog, short* item) {
    WindowRef w = nullptr;
    // The key goes to the first visible window in window order that has a focused control, whether
    // or not it is a dialog.
    for (WindowRef candidate : q7n::ui::windowOrder())
        if (candidate->visible && candidate->focus) {
            w = candidate;
            break;
        }
    if (!w) return false;
    // Puts the caller's port back on every way out, since the window's port is made current for
    // the text change below.
    const q7n::qd::SavedPort saved;
    if (w->port) SetPort(w->port);
    Boolean result = false;
    DialogPtr d = w->dialog;
    if (d) {
        *item = 0;
        const char c = char(event.message & 0xFF);
        if (c == 9) {
            // Forward only: the field after the focus, or the first after the last.
            ControlRef first = nullptr, next = nullptr;
            // With edit fields A, B and C and the focus on B, first becomes A and next C; with the
            // focus on C, next stays null and A is taken. The focused control is skipped before
            // either is set, so a lone field keeps the focus.
            bool passedFocus = false;
            for (short i = 1; i <= kMaxItems && std::size_t(i) <= d->items.size(); ++i) {
                ControlRef ctl = d->items[std::size_t(i) - 1].control;
                if (!ctl) continue;
                if (ctl == w->focus) {
                    passedFocus = true;
                    continue;
                }
                if (ctl->kind != kControlKindEditText || !ctl->visible || ctl->hilite == 255) continue;
                if (!first) first = ctl;
                if (passedFocus && !next) next = ctl;
            }
            if (ControlRef to = next ? next : first) setFocus(w, to);
        } else {
            const short n = itemOfControl(d, w->focus);
            if (n != 0) {
                *item = n;
                // A focused control of another kind reports its item number but the result stays
                // false, so ModalDialogX goes on with the next event.
                if (w->focus->kind == kControlKindEditText) {
                    std::string& text = w->focus->text;
                    if (c == 8) {
                        if (!text.empty()) text.pop_back();
                    } else if (text.size() < 255) {
                        // Text stops growing at 255 bytes; further keys leave it unchanged yet
                        // still count as typed into the item.
                        text.push_back(c);
                    }
                    setItemStr(d, n, text.c_str());
                    result = true;
                }
            }
        }
    }
    *dialog = d;
    return result;
}

} // namespace

Boolean myDialogSelect(const EventRecord* event, DialogPtr* dialog, short* item) {
    DialogPtr ignoredDialog = nullptr;
    short ignoredItem = -1;
    if (!dialog) dialog = &ignoredDialog;
    if (!item) item = &ignoredItem;
    *dialog = nullptr;
    *item = -1;
    if (!event) return false;
    if (event->what == mouseDown) return routeMouse(*event, dialog, item);
    if (event->what == keyDown) return routeKey(*event, dialog, item);
    return false;
}

short findControl(Point local, WindowRef window, ControlRef* control) {
    if (control) *control = nullptr;
    if (!window) return 0;
    // Later controls lie over earlier ones, so the search runs backwards and ends at the first
    // visible control under the point. An inactive one still ends it and is stored in control,
    // though its part is 0.
    for (auto it = window->controls.rbegin(); it != window->controls.rend(); ++it) {
        ControlRef c = it->get();
        if (!c->visible || !inside(local, c->bounds)) continue;
        if (control) *control = c;
        return c->hilite == 255 ? short(0) : partOf(c);
    }
    return 0;
}

short ModalDialogX(DialogPtr dialog, ModalFilterUPP filter, short* item) {
    short hit = -1;
    for (;;) {
        EventRecord event{};
        // A sleep of 0 makes an idle queue return null events at once, and these reach the filter
        // too, giving it regular turns while nothing happens.
        WaitNextEvent(everyEvent, &event, 0, nullptr);
        switch (event.what) {
        case nullEvent:
        case mouseDown:
        case mouseUp:
        case keyDown:
        case kAutoKey:
        case kUpdateEvt:
            break;
        default:
            continue;
        }
        // The filter sees the event first. What it writes to hit counts only when it answers true,
        // because myDialogSelect resets hit to -1 otherwise.
        if (filter && filter(dialog, &event, &hit)) break;
        DialogPtr found = nullptr;
        if (myDialogSelect(&event, &found, &hit)) break;
    }
    if (item) *item = hit;
    return hit;
}

RgnHandle getWindowVisibleRgn(WindowRef window) {
    // One region is made on first use and refilled by each call, so a caller must not dispose it
    // and must copy it to keep a result past the next call.
    if (!portVisiRgn) portVisiRgn = NewRgn();
    if (!portVisiRgn || !window) return portVisiRgn;
    RgnHandle covering = NewRgn();
    RgnHandle part = NewRgn();
    for (WindowRef w : q7n::ui::windowOrder()) {
        if (w == window) break;
        // Windows in front are gathered in global coordinates by their whole structure, frame
        // included, until the loop reaches the window itself.
        if (!w->visible || !w->hilited) continue;
        RectRgn(part, &w->structure);
        UnionRgn(covering, part, covering);
    }
    RectRgn(portVisiRgn, &window->content);
    DiffRgn(portVisiRgn, covering, portVisiRgn);
    // The shift to local coordinates comes last because covering is global. Content from left 100
    // to 300, covered from 200 on, leaves 100 to 200 and ends as 0 to 100.
    OffsetRgn(portVisiRgn, short(-window->content.left), short(-window->content.top));
    DisposeRgn(part);
    DisposeRgn(covering);
    return portVisiRgn;
}

// ---- Memory

namespace {
constexpr std::uint64_t kVirtualLimit = 4'089'446'400;
} // namespace

SInt32 freeMem() {
    // The budget is the system's setting (2,095,054,848 bytes unless configured otherwise).
    const std::int64_t budget = q7n::memory::budget();
    const auto sizes = q7n::memory::processMemory();
    if (!sizes) return SInt32(budget);
    gVirtual_size_Limit = sizes->virtualSize > kVirtualLimit ? -1 : 0;
    // The result goes negative once the resident size passes the budget: 2,095,054,848 less
    // 3,000,000,000 gives -904,945,152, so callers must compare it as a signed number.
    return SInt32(budget - std::int64_t(std::uint32_t(sizes->resident)));
}

// The argument has no effect; the figure, and the refresh of gVirtual_size_Limit, are those of
// freeMem.
SInt32 tempFreeMem(Boolean) {
    return freeMem();
}

// Stays 64 bits wide, so large sizes do not wrap; 0 means that the sizes could not be read.
std::int64_t myUsedMemSize() {
    const auto sizes = q7n::memory::processMemory();
    return sizes ? std::int64_t(sizes->resident) : 0;
}

std::int64_t myUsedVmemSize() {
    const auto sizes = q7n::memory::processMemory();
    return sizes ? std::int64_t(sizes->virtualSize) : 0;
}

void printUsedMem() {
    const double mib = double(myUsedMemSize()) / (1024.0 * 1024.0);
    // 1536 MiB prints as 1.500G, while exactly 1024 MiB still prints as 1024.000M.
    if (mib > 1024.0)
        std::printf("%0.3fG\n", mib / 1024.0);
    else
        std::printf("%0.3fM\n", mib);
}

// ---- Drawing state

namespace {
// The pattern's kind, one-bit form and pixels into another pattern.
void copyInto(PixPatHandle from, PixPatHandle to) {
    if (!from || !to || from == to) return;
    (**to).patType = (**from).patType;
    (**to).pat1Data = (**from).pat1Data;
    Handle a = (**from).patData, b = (**to).patData;
    // The pixels are copied only between blocks of equal size, as a longer source would write past
    // the target's end. Otherwise the target keeps its own pixels.
    if (a && b && GetHandleSize(a) == GetHandleSize(b)) std::memcpy(*b, *a, std::size_t(GetHandleSize(a)));
}

PixPatHandle copyPattern(PixPatHandle from) {
    if (!from) return nullptr;
    PixPatHandle to = NewPixPat();
    copyInto(from, to);
    return to;
}
} // namespace

// Needs the port to be saved as the current one. Do not call it twice on one state without
// disposing in between: the pattern handles are overwritten, not released.
void GetColorAndPenState(ColorPenState* state) {
    if (!state) return;
    GrafPtr port = nullptr;
    GetPort(&port);
    GetForeColor(&state->foreColor);
    GetBackColor(&state->backColor);
    GetPenState(&state->pen);
    state->textMode = port ? GetPortTextMode(port) : short(1);
    state->penPixPat = port ? copyPattern(port->pnPixPat) : nullptr;
    state->backPixPat = port ? copyPattern(port->bkPixPat) : nullptr;
}

// Restores into whichever port is current, so the caller must first make the saved port current
// again. The patterns follow SetPenState so that they have the last word on the pen's pattern.
// With dispose false the state can be applied again.
void SetColorAndPenState(ColorPenState* state, Boolean dispose) {
    if (!state) return;
    GrafPtr port = nullptr;
    GetPort(&port);
    SetPenState(&state->pen);
    RGBForeColor(&state->foreColor);
    RGBBackColor(&state->backColor);
    // The port keeps its own patterns; the saved ones are copied into them, so disposing the
    // saved copies leaves the port whole.
    if (port && state->penPixPat) copyInto(state->penPixPat, port->pnPixPat);
    if (port && state->backPixPat) copyInto(state->backPixPat, port->bkPixPat);
    TextMode(state->textMode);
    if (dispose) DisposeColorAndPenState(state);
}

void SetColorAndPenState(ColorPenState* state) {
    SetColorAndPenState(state, true);
}

// Releases the pattern copies but not the state record itself. Clearing the handles makes a second
// call harmless.
void DisposeColorAndPenState(ColorPenState* state) {
    if (!state) return;
    if (state->penPixPat) DisposePixPat(state->penPixPat);
    if (state->backPixPat) DisposePixPat(state->backPixPat);
    state->penPixPat = nullptr;
    state->backPixPat = nullptr;
}

// Overwrites the current port's settings without saving them; a caller that needs them back takes
// GetColorAndPenState first.
void NormalizeColorAndPen() {
    ForeColor(blackColor);
    BackColor(whiteColor);
    PenNormal();
    BackPat(&kQDWhite);
    TextMode(srcOr);
}
