// The root class of the older windows: one object bound to one platform window, found from that
// window through its kind (2000) and reference constant.
//
// Every subclass overrides by slot, so the order of the virtual operations below is fixed and new
// ones are only ever added after the last. The bodies here keep the state that the operations
// promise (the inactive flag, the minimum size); the platform window itself is made and disposed
// by the window framework.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/ui/keyboard_mouse.h"

// Set by a window object that deleted itself inside Idle or HandlePlayer: the walk over the
// windows that called it stops, because the window it would go on from is gone.
extern Boolean gClassDeleted;

namespace q7n::ui {

// Window kinds of the framework's windows.
enum : SInt16 {
    kCWindowKind = 2000,
    kCDialogKind = 2001,
    kCFWindowKind = 2002,
    kCFDialogKind = 2003,
};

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
    Boolean fInactive = 0;       // 1 after Deactivate or Suspend, 0 after Activate or Resume
    WindowRef fWindow = nullptr; // null once disposed
    GrafPtr fPort = nullptr;
    Boolean fKeyFocus = 0; // takes typed keys even without a focused control
    SInt16 fMinWidth = 80; // smallest size when the user resizes
    SInt16 fMinHeight = 80;
};

} // namespace q7n::ui
