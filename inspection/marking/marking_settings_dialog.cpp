// The marking settings: the panel's entry, the test marking's answers and the older dialog's loop
// and filter over the classic events.
#include "inspection/marking/marking_settings_dialog.h"

#include <cstdint>

#include "camera/live_view_step.h"
#include "inspection/marker_kernels.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_thread.h"
#include "inspection/marking/ng_points.h"
#include "inspection/view_zoom.h"
#include "machine/bad_mark_set.h"
#include "model/shell_state.h"
#include "platform/services/cooperative_threads.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

using namespace q7n::marking;

namespace {

// Event kinds of the classic record beyond the mouse and key-down ones, and the application's
// own event that ends the dialog.
constexpr EventKind kSettingsAutoKeyEvent = 5;
constexpr EventKind kSettingsUpdateEvent = 6;
constexpr EventKind kSettingsActivateEvent = 8;
constexpr EventKind kSettingsEndEvent = 14;
// The window toolkit's parts under a point.
constexpr short kSettingsInContent = 3;
constexpr short kSettingsInDrag = 4;
constexpr short kSettingsInGoAway = 6;
constexpr char kSettingsEnterKey = 3;
constexpr char kSettingsReturnKey = 13;
constexpr char kSettingsEscapeKey = 27;
constexpr UInt32 kSettingsOverlayShow = FOUR_CHAR_CODE("show");

// The camera keeps grabbing and the marking thread gets its turn.
void settingsIdlePass() {
    doSGIdle();
    q7n::threads::stepCooperativeThreads();
}

// Clears the marking's end flag when it is set; whether it was.
bool takeSettingsThreadEnd() {
    UInt16* end = get_threadEnd();
    if (*end == 0) return false;
    *end = 0;
    return true;
}

// A click in the camera view of a camera window jogs the stage when it lies within the camera
// rectangle grown by 20 pixels on each side (in that window's coordinates); whether it did.
bool jogFromSettingsCameraView(WindowRef window, Point global) {
    if (window == nullptr || GetWindowKind(window) != kBadMarkingSetCameraWindowKind) return false;
    Rect camera = q7n::inspection::viewZoomState().tvRect;
    InsetRect(&camera, -kBadMarkingSetJogMargin, -kBadMarkingSetJogMargin);
    const Point local{short(global.v - window->content.top), short(global.h - window->content.left)};
    if (!PtInRect(local, &camera)) return false;
    markingHooks().walkRoundForNCEdit(window, global);
    return true;
}

char settingsKeyOf(const EventRecord& event) {
    return char(event.message & charCodeMask);
}

// The dialog toolkit's select routine sees the dialog's window in its dialog kind; the loop gives
// it the application kind again afterwards. The item chosen, or 0.
short selectInSettingsDialog(WindowRef window, const EventRecord& event) {
    SetWindowKind(window, kDialogWindowKind);
    DialogPtr found = nullptr;
    short item = -1;
    const bool chosen = markingHooks().myDialogSelect(&event, &found, &item);
    SetWindowKind(window, kApplicationWindowKind);
    return chosen && item > 0 ? item : 0;
}

// One event of the dialog's loop; the item that ends it, or 0 to go on.
short settingsDialogLoopEvent(WindowRef window, const EventRecord& event) {
    auto& h = markingHooks();
    switch (event.what) {
    case nullEvent: {
        const bool ended = takeSettingsThreadEnd();
        settingsIdlePass();
        return ended ? kBadMarkingSetMarkingEnded : 0;
    }
    case mouseDown: {
        WindowRef hit = nullptr;
        switch (h.FindWindow(event.where, &hit)) {
        case kSettingsInContent:
            if (hit == window) return selectInSettingsDialog(window, event);
            return jogFromSettingsCameraView(hit, event.where) ? kBadMarkingSetJogged : 0;
        case kSettingsInGoAway:
            return hit == window && h.TrackGoAway(window, event.where) ? kBadMarkingSetOK : 0;
        case kSettingsInDrag:
            if (hit != window) return 0;
            h.DragReferencedWindow(window, event.where);
            return kBadMarkingSetDragged;
        default:
            return 0;
        }
    }
    case keyDown:
    case kSettingsAutoKeyEvent: {
        const char c = settingsKeyOf(event);
        if (c == kSettingsReturnKey || c == kSettingsEnterKey) return kBadMarkingSetOK;
        if (c == kSettingsEscapeKey) return kBadMarkingSetCancel;
        return selectInSettingsDialog(window, event);
    }
    case kSettingsUpdateEvent:
        // An update names its window in the message; 0 is the dialog's own.
        if (event.message == 0 || windowOfEventMessage(event.message) == window) return kBadMarkingSetUpdate;
        q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().handleUpdate(event);
        return 0;
    case kSettingsActivateEvent:
        h.overlayCommand(kSettingsOverlayShow);
        return 0;
    default:
        return 0;
    }
}

} // namespace

Boolean badMarkingSetting(WindowRef) {
    return q7n::machine::Open_BadMarkSet();
}

short BadMarkingSetModalDialog(DialogRef dialog) {
    WindowRef window = q7n::ui::dialogWindow(dialog);
    SetWindowKind(window, kApplicationWindowKind);
    short item = 0;
    while (item == 0) {
        EventRecord event{};
        WaitNextEvent(everyEvent, &event, 0, nullptr);
        item = settingsDialogLoopEvent(window, event);
    }
    SetWindowKind(window, kDialogWindowKind);
    return item;
}

Boolean MyInlineSetFilter(DialogRef dialog, EventRecord* event, short* item) {
    if (event == nullptr || item == nullptr) return false;
    auto& h = markingHooks();
    WindowRef own = dialog ? q7n::ui::dialogWindow(dialog) : nullptr;
    switch (event->what) {
    case mouseDown: {
        WindowRef hit = nullptr;
        switch (h.FindWindow(event->where, &hit)) {
        case kSettingsInContent:
            if (jogFromSettingsCameraView(hit, event->where)) {
                *item = kBadMarkingSetJogged;
                return true;
            }
            break;
        case kSettingsInGoAway:
            // A close box released outside itself closes nothing.
            if (hit != nullptr && (own == nullptr || hit == own) && h.TrackGoAway(hit, event->where)) {
                *item = kBadMarkingSetOK;
                return true;
            }
            break;
        case kSettingsInDrag:
            if (hit != nullptr && GetWindowKind(hit) == kDialogWindowKind) {
                h.DragReferencedWindow(hit, event->where);
                *item = kBadMarkingSetDragged;
                return true;
            }
            break;
        default:
            break;
        }
        break;
    }
    case keyDown:
    case kSettingsAutoKeyEvent: {
        const char c = settingsKeyOf(*event);
        if (c == kSettingsReturnKey || c == kSettingsEnterKey) {
            *item = kBadMarkingSetOK;
            return true;
        }
        if (c == kSettingsEscapeKey) {
            *item = kBadMarkingSetCancel;
            return true;
        }
        break;
    }
    case kSettingsUpdateEvent: {
        WindowRef updated = event->message == 0 ? own : windowOfEventMessage(event->message);
        if (updated != nullptr && GetWindowKind(updated) == kDialogWindowKind) {
            if (reinterpret_cast<std::uintptr_t>(updated->refCon) == kBadMarkingSetRefCon) {
                *item = kBadMarkingSetUpdate;
                return true;
            }
            q7n::ui::noteWindowChanged(updated);
        } else {
            q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get().handleUpdate(*event);
        }
        break;
    }
    case kSettingsEndEvent:
        *item = kBadMarkingSetMarkingEnded;
        return true;
    default:
        break;
    }
    if (takeSettingsThreadEnd()) {
        *item = kBadMarkingSetMarkingEnded;
        return true;
    }
    settingsIdlePass();
    return false;
}

namespace q7n::marking {

void registerTestMarking() {
    auto& h = machine::badMarkSetHooks();
    // Way 3 (dots and lines) collects the places as for dots.
    h.getNgPoint = [](long way) { return ::getNgPoint(gMainWin, way == 3 ? 1 : way, true); };
    h.ngPointCount = [](badNGList* list) { return list ? long(list->pointCount) : 0L; };
    h.checkTooManyNgs = [](long count) { return ::checkTooManyNgs(count); };
    h.remakeNgPoint = [](badNGList* list) { ::remakeNgPoint(list); };
    h.disposeBadNGListPtr = [](badNGList* list) { ::disposeBadNGListPtr(list); };
    h.doMarkingCap = [](Boolean open) { return ::doMarkingCap(open); };
    h.setUpTestMarking = [](badNGList* list, long way, long edges, LongPoint penOffset, LongRect corners) {
        if (!list) return;
        list->markMode = SInt32(way);
        list->edgeMask = SInt32(edges);
        list->markerOffsetX = penOffset.h;
        list->markerOffsetY = penOffset.v;
        list->edgeRect = corners;
        list->reviewKind = kBadMarkingMark; // a test marking marks without review
    };
    h.markingThread = [](void* list) { return ::markingThread(list); };
    h.clearThreadEnd = [] { *get_threadEnd() = 0; };
    h.abandonMarkingThread = [] { ::abandonMarkingThread(); };
}

} // namespace q7n::marking
