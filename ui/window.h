// The root class of the older windows: one object bound to one platform window, found from that
// window through its kind (2000) and reference constant.
//
// Every subclass overrides by slot, so the order of the virtual operations below is fixed and new
// ones are only ever added after the last.
//
// The platform window is the toolkit's window model (platform/ui/dialog_items.h); when a Qt
// application runs, a top-level widget follows each framework window (ui/qt/), and its keys and
// clicks come back here as event records. These headers name no Qt type.
#pragma once

#include <functional>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::ui {

// Window kinds of the framework's windows.
enum : SInt16 {
    kCWindowKind = 2000,
    kCDialogKind = 2001,
    kCFWindowKind = 2002,
    kCFDialogKind = 2003,
};

// The mouse tracking of the window boxes. Until the toolkit registers a tracker, a box press counts
// as released inside and a grow or drag changes nothing.
struct WindowFrameworkHooks {
    static constexpr const char* kHookBag = "ui.windowFramework";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // Follows the mouse on a window's close or zoom box (part 6, 7 or 8) pressed at the global
    // point; true when it was released inside.
    Slot<Boolean(WindowRef window, Point where, short part)> trackBox{
        "trackBox", [](WindowRef, Point, short) { return Boolean(true); }};
    // Follows the mouse on a grow box within the limits (top = minimum height, left = minimum
    // width, bottom and right the largest); 0 when nothing changed, else width (low 16 bits) and
    // height (high 16 bits).
    Slot<SInt32(WindowRef window, Point where, Rect limits)> growWindow{
        "growWindow", [](WindowRef, Point, Rect) { return SInt32(0); }};
    // Follows the mouse dragging a window from the global point, within the bounds; the point
    // where it was released (the start: no move).
    Slot<Point(WindowRef window, Point start, Rect bounds)> dragWindow{
        "dragWindow", [](WindowRef, Point start, Rect) { return start; }};
};
WindowFrameworkHooks& windowFrameworkHooks();

// The main screen's rectangle (global): the main display's current mode.
Rect mainScreen();

class CWindow;

// The framework object of a window: its reference constant when its kind is 2000 to 2003.
CWindow* windowObject(WindowRef window);
void SetWRefCon(WindowRef window, void* object);
void* GetWRefCon(WindowRef window);

// Set by an object that deletes itself inside Idle or HandlePlayer, so that walks over the
// windows stop; the walker clears it before each call.
extern Boolean gClassDeleted;

// Gives every framework window its Idle, front first; stops after an Idle that set gClassDeleted.
void idleWindows();

// How many CDialog objects exist; the main menu is disabled while it is above 0.
int liveDialogCount();

// Mouse-wheel handlers installed on windows: axis 0 vertical, 1 horizontal; delta in notches,
// positive when the wheel turns away from the user. One handler per window, replaced by a later
// one; the window's owner removes it before the window goes.
void InstallWheelHandler(WindowRef window, std::function<void(short axis, long delta)> handler);
void RemoveWheelHandler(WindowRef window);
// Hands a wheel event to the window's handler; false when it has none.
Boolean dispatchWheel(WindowRef window, short axis, long delta);

class CWindow {
public:
    // No platform window: window and port null, both flags 0, minimum size 80 by 80.
    CWindow();
    // As CWindow(), for the window resource of that number.
    explicit CWindow(short windowResource);
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;
    virtual ~CWindow();

    virtual void Activate(EventRecord& event);
    virtual void Deactivate(EventRecord& event);
    virtual void Resume(EventRecord& event);
    virtual void Suspend(EventRecord& event);
    virtual void Update(EventRecord& event);
    virtual void Draw();
    virtual void Resize(short width, short height);
    virtual void HandleZoom(short part);
    virtual void HandleClick(EventRecord& event);
    virtual void AdjustMenus();
    virtual void HandleMenuSelection(short menu, short item);
    virtual void Idle();
    // True when the key was consumed.
    virtual Boolean HandleKeyDown(EventRecord& event);
    virtual void HandleMouseDown(EventRecord& event);
    // Called for every event.
    virtual void HandlePlayer(EventRecord& event);
    virtual Boolean HandleContent(EventRecord& event);
    // Called after the window was dragged.
    virtual void HandleOffsetHelp();
    // The window's own menu; null: none.
    virtual MenuRef GetMyMenu();

    Boolean GetKeyFocusFlag() const { return fKeyFocus; }
    void SetKeyFocusFlag() { fKeyFocus = 1; }

    Boolean isInactive() const { return fInactive; }
    WindowRef window() const { return fWindow; }
    GrafPtr port() const { return fPort; }
    SInt16 minimumWidth() const { return fMinWidth; }
    SInt16 minimumHeight() const { return fMinHeight; }

protected:
    // Takes the platform window: kind, reference constant, port.
    void bindWindow(WindowRef window, short kind);

    Boolean fInactive = 0;       // 1 after Deactivate or Suspend, 0 after Activate or Resume
    WindowRef fWindow = nullptr; // null once disposed
    GrafPtr fPort = nullptr;
    Boolean fKeyFocus = 0; // takes typed keys even without a focused control
    SInt16 fMinWidth = 80; // smallest size when the user resizes
    SInt16 fMinHeight = 80;
};

// A dialog built from a dialog resource; the main menu is disabled while one exists.
class CDialog : public CWindow {
public:
    CDialog();
    // The dialog of resources/DLOG/<n>.json; when it does not exist the fault is shown and the
    // application ends.
    explicit CDialog(short dialogResource);
    ~CDialog() override;

    void Activate(EventRecord& event) override;
    void Deactivate(EventRecord& event) override;
    void Resume(EventRecord& event) override;
    void Suspend(EventRecord& event) override;
    void Update(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleMouseDown(EventRecord& event) override;

    // True asks the framework to delete the object (the window closes).
    virtual Boolean HandleItemHit(short item);
    // True when the close box was released inside.
    virtual Boolean HandleGoAway(EventRecord& event);
    virtual void HandleDragWindow(EventRecord& event);
    virtual void HandleResize(EventRecord& event);
    // Rebuilds the dialog with another window definition; on failure nothing changes.
    virtual void ChangeDialogProc(short windowDefinition);

    DialogPtr dialog() const { return fDialog; }
    short resourceNumber() const { return fResource; }

protected:
    DialogPtr fDialog = nullptr;
    short fResource = 0;

private:
    bool fCounted = false;
};

// A floating window; sent away to (-1000, -1000) while the application is in the background.
class CFWindow : public CWindow {
public:
    CFWindow();
    // The window of resources/WIND/<n>.json; a missing one gives a fallback document window.
    explicit CFWindow(short windowResource);
    ~CFWindow() override;

    void Resume(EventRecord& event) override;
    void Suspend(EventRecord& event) override;
    void Update(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    void HandleMenuSelection(short menu, short item) override;
    void Idle() override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleMouseDown(EventRecord& event) override;

    // True (after deleting the object) when the close box was released inside.
    virtual Boolean HandleGoAway(EventRecord& event);
    virtual void HandleDragWindow(EventRecord& event);
    virtual void HandleResize(EventRecord& event);

    Point savedPosition() const { return fSavedPosition; }

protected:
    Point fSavedPosition{0, 0}; // global content top-left while away; (0,0) none
};

// A floating dialog; without its resource it has no window and its owner must check.
class CFDialog : public CFWindow {
public:
    CFDialog();
    explicit CFDialog(short dialogResource);
    ~CFDialog() override;

    void Update(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    void Idle() override;
    Boolean HandleKeyDown(EventRecord& event) override;

    virtual Boolean HandleItemHit(short item);
    virtual operator DialogPtr();

    DialogPtr dialog() const { return fDialog; }

protected:
    DialogPtr fDialog = nullptr;
};

} // namespace q7n::ui

// Window functions over the window model, for the older code (global names). The resources are
// resources/WIND/<n>.json and resources/DLOG/<n>.json (its items in resources/DITL/<n>.json); null
// when missing or unreadable.
void SelectReferencedWindow(WindowRef window);
void DragReferencedWindow(WindowRef window, Point start, const Rect* limit);
WindowRef newCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     short windowDefinition, WindowRef behind, Boolean goAwayFlag, void* refCon);
WindowRef getNewCWindow(short resource, void* storage, WindowRef behind);
DialogPtr getNewDialog(short resource, void* storage, WindowRef behind);
void disposeDialog(DialogPtr dialog);
void disposeWindow(WindowRef window);
void showWindow(WindowRef window);
void HiliteFloatWindow(Boolean on);
void approvalDebugBuffer();

// Window parts of FindWindow.
enum : short {
    inNoWindow = 0,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
};
// The part and window under the global point, front first.
short FindWindow(Point where, WindowRef* window);

extern template class q7n::hooks::Hooks<q7n::ui::WindowFrameworkHooks>;
