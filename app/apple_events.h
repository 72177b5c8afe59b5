// The high-level events of the application: the handlers of the standard events (open
// application, open documents, quit), the private events by which a companion moves the front
// window and by which the application posts commands to itself, and the senders.
//
// On this system the events travel as follows (app/event_transport.h carries them):
// - open documents: the file arguments of the command line, delivered as one event once the
//   event loop runs;
// - quit: SIGTERM or SIGINT; the application then quits without asking and ends with status 0;
// - 'FMPJ' and 'Sene'/'SenE': datagrams on the application's own socket in the runtime folder
//   (format in app/event_datagram.h); SendMyPosetEvent sends on that socket to this process;
// - events to the system process ('shut', 'rest'): a command configured in the user defaults.
//
// Handlers run on the main thread, one event at a time, in the order the events arrived.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

using AEEventClass = OSType;
using AEEventID = OSType;
using AEKeyword = OSType;
using DescType = OSType;
using SRefCon = void*;

enum : OSType {
    kCoreEventClass = FOUR_CHAR_CODE("aevt"),
    kAEOpenApplication = FOUR_CHAR_CODE("oapp"),
    kAEOpenDocuments = FOUR_CHAR_CODE("odoc"),
    kAEQuitApplication = FOUR_CHAR_CODE("quit"),
    kAEShutDown = FOUR_CHAR_CODE("shut"),
    kAERestart = FOUR_CHAR_CODE("rest"),
    // A companion moves the front application window.
    kAEMoveFrontWindow = FOUR_CHAR_CODE("FMPJ"),
    // The application's own posted command, its value in the parameter 'SPrm'.
    kMyPostEventClass = FOUR_CHAR_CODE("Sene"),
    kMyPostEventID = FOUR_CHAR_CODE("SenE"),
    keyMyPostParam = FOUR_CHAR_CODE("SPrm"),
    keyDirectObject = FOUR_CHAR_CODE("----"),
    typeQDPoint = FOUR_CHAR_CODE("QDpt"),
    typeUInt32 = FOUR_CHAR_CODE("magn"),
};

enum : OSErr {
    procNotFound = -600,
    errAEDescNotFound = -1701,
};

// The posted event's kind in the event record.
enum : EventKind { kPostedEventKind = 4 };

struct ProcessSerialNumber {
    UInt32 highLongOfPSN = 0;
    UInt32 lowLongOfPSN = 0;
};
enum : UInt32 {
    kSystemProcess = 1,
    kCurrentProcess = 2,
};

// One event with the parameters the application's events carry.
struct AppleEvent {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    // 'odoc': the direct parameter's items, each a file path (the alias of the original system).
    std::vector<std::string> documents;
    // 'FMPJ': the direct parameter, a global point.
    std::optional<Point> directPoint;
    // 'SenE': the parameter 'SPrm'.
    std::optional<UInt32> postParam;
};

// The target of an event: a process, and on this system the socket that reaches it (empty for
// the system process, reached through its configured commands).
struct AEAddressDesc {
    ProcessSerialNumber psn;
    std::string socketPath;
};

// The application's own process; made by initAppleEvent.
extern AEAddressDesc gSELF;

using AEEventHandlerProc = OSErr (*)(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);

// The handler table. Installing replaces an earlier handler of the same class and id.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProc handler,
                            SRefCon refcon, Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID);
// Hands the event to its installed handler; errAEEventNotHandled when none is installed.
OSErr AEProcessAppleEvent(const AppleEvent& event);

namespace q7n::app {

// Makes gSELF, opens the event transport and installs the handlers below; 1. When the transport
// cannot be opened it beeps twice, installs nothing and answers 0; the application runs without
// the events.
short initAppleEvent();

// Nothing; no error.
OSErr AEHandleOpenApp(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);
// Opens each document of the list that resolves to an existing file with a path of at most
// 1,023 bytes, in order, from the Finder with no window; an item that fails is skipped. No error.
OSErr AEHandleOpenDoc(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);
// Runs QuitProgram(1), asking nothing. No error.
OSErr AEHandleQuitApp(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);
// When the front window is an application window, moves it so that its content's top-left corner
// lies at the point of the direct parameter (global) and brings it to the front. No error;
// errAEDescNotFound when the point is missing (nothing moves).
OSErr AEHandleMyApp(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);
// With the parameter 'SPrm' present: an event record of kind 4 whose message is the value, handed
// to the posted-event handling. No error.
OSErr AEHandleMyPostEvt(const AppleEvent& event, AppleEvent* reply, SRefCon refcon);

// True when the window exists and is an application window (kind 8).
Boolean IsAppWindow(WindowRef window);

// Sends 'aevt'/id to the system process without waiting. 'shut' and 'rest' run the command
// configured for them; 0 when it was started, procNotFound when none is configured (logged) or it
// could not be started, errAEEventNotHandled for any other id.
OSErr SendAppleEventToSystemProcess(AEEventID id);
// Sends 'Sene'/'SenE' with 'SPrm' = n to this process without waiting; 0 or the first error
// (procNotFound before initAppleEvent or when the socket is gone).
OSErr SendMyPosetEvent(UInt32 n);

// The user-defaults keys of the commands that stand in for the system process; absent or empty:
// none configured.
inline constexpr const char* kShutDownCommandKey = "systemShutDownCommand";
inline constexpr const char* kRestartCommandKey = "systemRestartCommand";

} // namespace q7n::app
