// Windows driven by window events instead of the classic event loop: one handler per window turns
// its window, mouse and control events into virtual operations, and a repeating run-loop timer
// calls doInterval. TDialog adds an application-modal loop that the standard OK and Cancel
// commands end. A small application handler sends menu commands to the front window's object or
// to registered command functions.
//
// Events are records of our own (EventRef below). When a Qt application runs, the widget that
// shows the window (ui/qt/) turns its Qt events into these records; tests may send them directly.
// Every status is 0 when handled and eventNotHandledErr (-9874) when not, so that the sender
// passes the event on. No exception leaves a handler, a timer action or a command function: it is
// logged and the event counts as not handled.
//
// Subclasses override by slot, so the order of the virtual operations is fixed and new ones are
// only ever added after the last. These headers name no Qt type.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

enum : OSStatus { eventNotHandledErr = -9874 };

// Event classes and kinds that the window handler and the application handler take.
enum : UInt32 {
    kEventClassCommand = FOUR_CHAR_CODE("cmds"),
    kEventClassWindow = FOUR_CHAR_CODE("wind"),
    kEventClassMouse = FOUR_CHAR_CODE("mous"),
    kEventClassControl = FOUR_CHAR_CODE("cntl"),
};
enum : UInt32 {
    kEventCommandProcess = 1,
    kEventWindowDrawContent = 2,
    kEventWindowShown = 24,
    kEventWindowBoundsChanging = 26,
    kEventWindowBoundsChanged = 27,
    kEventWindowClose = 72,
    kEventWindowClosed = 73,
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseWheelMoved = 10,
    kEventControlHit = 1,
    kEventControlDraw = 4,
};
// Attribute bits of a bounds change.
enum : UInt32 {
    kWindowBoundsChangeSizeChanged = 4,
    kWindowBoundsChangeOriginChanged = 8,
};
// Standard commands.
enum : UInt32 {
    kHICommandOK = FOUR_CHAR_CODE("ok  "),
    kHICommandCancel = FOUR_CHAR_CODE("not!"),
    kHICommandQuit = FOUR_CHAR_CODE("quit"),
    kHICommandNew = FOUR_CHAR_CODE("new "),
    kHICommandOpen = FOUR_CHAR_CODE("open"),
    kHICommandClose = FOUR_CHAR_CODE("clos"),
    kHICommandSave = FOUR_CHAR_CODE("save"),
    kHICommandSaveAs = FOUR_CHAR_CODE("svas"),
    kHICommandCopy = FOUR_CHAR_CODE("copy"),
    kHICommandCut = FOUR_CHAR_CODE("cut "),
    kHICommandPaste = FOUR_CHAR_CODE("past"),
    kHICommandAbout = FOUR_CHAR_CODE("abou"),
};

} // namespace q7n::ui

// One event. Which members count depends on the class and kind; a member that the sender did
// not give keeps its "absent" value.
struct OpaqueEventRef {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    bool hasMouse = false;
    Point mouse{}; // global
    UInt16 modifiers = 0;
    UInt16 button = 1;
    bool hasPart = false;
    SInt16 part = 0;              // control events: the part hit
    ControlRef control = nullptr; // control events: the control
    UInt32 attributes = 0;        // bounds changes: kWindowBoundsChange... bits
    Rect bounds{};                // bounds changes: the window's content, global
    UInt32 command = 0;           // command events: the command code
    SInt16 wheelAxis = 0;         // 0 vertical, 1 horizontal
    SInt32 wheelDelta = 0;        // notches, positive away from the user
};
using EventRef = OpaqueEventRef*;

namespace q7n::ui {

class TWin {
public:
    // No window, no handler, no timer; hit part 0.
    TWin();
    // Serves the window: its handler and a timer of that interval (0: none); the window's
    // reference constant becomes the object.
    TWin(WindowRef window, double interval);
    // The window of that name in the interface file "main"; without it nothing is installed.
    explicit TWin(const char* name);
    TWin(const TWin&) = delete;
    TWin& operator=(const TWin&) = delete;
    // Removes the handler and the timer; the window itself stays.
    virtual ~TWin();

    virtual void InstallWindowEvent(double interval);
    // Removes the current timer; a non-zero interval (seconds) installs a repeating one that
    // fires at the next round and then every interval. 0 when no timer is set.
    virtual OSStatus setWindowTimer(double interval);
    virtual OSStatus windowClose();
    virtual OSStatus windowClosed();
    virtual OSStatus doQuit();
    virtual OSStatus doAbout(char* text);
    virtual OSStatus doNew();
    virtual OSStatus doOpen();
    virtual OSStatus doClose();
    virtual OSStatus doSave();
    virtual OSStatus doSaveAs();
    virtual OSStatus doCopy();
    virtual OSStatus doPaste();
    // Called by the timer with the window's port current.
    virtual void doInterval();
    // The size changed; the default draws and answers not handled.
    virtual OSStatus boundsChang(Rect* bounds);
    virtual OSStatus drawContent();
    virtual OSStatus Draw();
    // point: local to the window.
    virtual OSStatus contentHit(WindowRef window, Point point, EventRef event);
    virtual OSStatus controlHit(WindowRef window, Point point, ControlRef control);
    virtual OSStatus wheelMoved(WindowRef window, EventRef event);
    virtual OSStatus mouseUped(WindowRef window, EventRef event);
    virtual OSStatus mouseMoved(WindowRef window, EventRef event);
    virtual WindowRef getWindowRef();
    virtual SInt16 getControlHitPart();

    // The window's handler: one event in, its status out.
    OSStatus windowEventHandler(EventRef event);
    bool hasTimer() const { return fTimer != 0; }

protected:
    WindowRef fWindow = nullptr;
    UInt64 fTimer = 0; // the run-loop timer; 0 none
    SInt16 fControlHitPart = 0;

private:
    OSStatus dispatch(EventRef event);
    OSStatus controlEvent(WindowRef window, EventRef event);
    OSStatus mouseEvent(WindowRef window, EventRef event);
    OSStatus windowEvent(EventRef event);
};

class TDialog : public TWin {
public:
    TDialog();
    TDialog(WindowRef window, double interval);
    // The window of that name in the interface file "main", shown.
    explicit TDialog(const char* name);
    // Disposes its window.
    ~TDialog() override;

    // Quits the modal loop of its window; 0.
    OSStatus windowClosed() override;
    OSStatus contentHit(WindowRef window, Point point, EventRef event) override;
    // Keeps the control and its ID number; OK and Cancel close the dialog. 0.
    OSStatus controlHit(WindowRef window, Point point, ControlRef control) override;
    // Runs the application-modal loop on the window until it is quit; the hit control's ID
    // number through hitID (when given); answers the hit control (null: none). Without a Qt
    // application there is no loop to run and the answer is at once.
    virtual ControlRef dialogLoop(short* hitID);

protected:
    WindowRef fLoopWindow = nullptr;
    SInt16 fHitID = 0;
    ControlRef fHitControl = nullptr;
};

// The object whose handler serves the window; null when none.
TWin* handlerOf(WindowRef window);

} // namespace q7n::ui

// The application's command handler and its table of command functions.
using IBNibRef = void*;
using CommandProc = void (*)();
inline constexpr int kMaxCustomCommandProcess = 128;

// Installs the application handler for command events, with fn as its data; 0.
OSStatus SetApplicationEventHandler(IBNibRef nib, CommandProc fn);
// Appends (code, fn) to the table; the new count, or -1 when the table is full (128) and the
// entry was refused.
SInt32 appendCustomCommandProcess(UInt32 code, CommandProc fn);
// Calls the first entry of that code that has a function: 0; else not handled.
OSStatus customCommandProcess(UInt32 code);
// The application handler: the command goes to the object of the front non-floating window or
// to the table.
OSStatus applicationEventHandler(EventRef event);
// Sends a command event the way a menu does: to the front window's handler first, then, when it
// is not handled there, to the application handler when one is installed.
OSStatus ProcessHICommand(UInt32 command);
// Entries in the table.
SInt32 numOfCustomCommandProcess();
// Empties the table and removes the application handler (tests).
void clearCustomCommandProcess();
