// The handler table and the handlers run on the main thread only; the table is touched by
// initAppleEvent at start-up and read by every event after it.
#include "app/apple_events.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "app/event_datagram.h"
#include "app/event_dispatch.h"
#include "app/event_transport.h"
#include "app/program_commands.h"
#include "app/quit.h"
#include "app/system_process.h"
#include "platform/log/debug_log.h"
#include "platform/system/local_socket.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/dialog_items.h"

// socketPath stays empty until initAppleEvent assigns the whole value; SendMyPosetEvent reads an
// empty path as "not started yet" and answers procNotFound.
AEAddressDesc gSELF;

namespace {

struct InstalledHandler {
    AEEventHandlerProc proc = nullptr;
    SRefCon refcon = nullptr;
};

std::map<std::pair<AEEventClass, AEEventID>, InstalledHandler>& handlerTable() {
    // A static inside the function is built at its first use, so the table exists whenever a
    // handler is installed or looked up, whatever the order of start-up.
    static std::map<std::pair<AEEventClass, AEEventID>, InstalledHandler> table;
    return table;
}

// The longest POSIX path an open-documents item may have.
constexpr std::size_t kMaxDocumentPath = 1023;

} // namespace

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerProc handler,
                            SRefCon refcon, Boolean) {
    if (!handler) return paramErr;
    handlerTable()[{eventClass, eventID}] = InstalledHandler{handler, refcon};
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID) {
    // erase answers the number of entries removed, 0 or 1: a second removal of the same pair
    // yields errAEEventNotHandled.
    return handlerTable().erase({eventClass, eventID}) ? noErr : errAEEventNotHandled;
}

OSErr AEProcessAppleEvent(const AppleEvent& event) {
    const auto it = handlerTable().find({event.eventClass, event.eventID});
    if (it == handlerTable().end()) return errAEEventNotHandled;
    // The reply lives for this call and is dropped on return. A handler gets a valid pointer, but
    // its OSErr is all that reaches the caller.
    AppleEvent reply;
    return it->second.proc(event, &reply, it->second.refcon);
}

namespace q7n::app {

short initAppleEvent() {
    // Assigned before the transport opens, so the path is filled in even when this function
    // answers 0. SendMyPosetEvent then passes its path test and reports what the socket says.
    gSELF = AEAddressDesc{ProcessSerialNumber{0, kCurrentProcess}, eventSocketPath().string()};
    if (!openEventTransport()) {
        SysBeep(1);
        SysBeep(1);
        return 0;
    }
    AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, AEHandleOpenApp, nullptr, false);
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, AEHandleOpenDoc, nullptr, false);
    AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, AEHandleQuitApp, nullptr, false);
    // The move event is filed under the core class 'aevt', not under the class of the posted
    // commands. Lookup compares both halves of the key, so a sender must use this very pair.
    AEInstallEventHandler(kCoreEventClass, kAEMoveFrontWindow, AEHandleMyApp, nullptr, false);
    AEInstallEventHandler(kMyPostEventClass, kMyPostEventID, AEHandleMyPostEvt, nullptr, false);
    return 1;
}

OSErr AEHandleOpenApp(const AppleEvent&, AppleEvent*, SRefCon) {
    return noErr;
}

OSErr AEHandleOpenDoc(const AppleEvent& event, AppleEvent*, SRefCon) {
    int index = 0;
    for (const std::string& item : event.documents) {
        ++index;
        std::error_code ec;
        // canonical follows symbolic links and requires the file to exist; with the error code
        // passed in, a missing file is reported through ec instead of an exception, and the loop
        // can go on.
        const std::filesystem::path resolved = std::filesystem::canonical(item, ec);
        if (ec) {
            DebugPrintfWithTime("open documents: item %d skipped, %s: %s", index, item.c_str(),
                                ec.message().c_str());
            continue;
        }
        const std::string posixPath = resolved.string();
        // The limit applies to the resolved path in bytes, not to the item as received: 1,023
        // bytes pass, 1,024 are skipped.
        if (posixPath.size() > kMaxDocumentPath) {
            DebugPrintfWithTime("open documents: item %d skipped, path of %zu bytes", index,
                                posixPath.size());
            continue;
        }
        FSSpec spec{};
        if (const OSErr err = q7n::fm::makeSpec(resolved, &spec); err != noErr) {
            DebugPrintfWithTime("open documents: item %d skipped, %s: error %d", index, posixPath.c_str(),
                                int(err));
            continue;
        }
        openFromFinder(nullptr, &spec);
    }
    return noErr;
}

OSErr AEHandleQuitApp(const AppleEvent&, AppleEvent*, SRefCon) {
    QuitProgram(1);
    return noErr;
}

OSErr AEHandleMyApp(const AppleEvent& event, AppleEvent*, SRefCon) {
    WindowRef window = FrontWindow();
    // This test precedes the one for the point, so a missing point is reported only while an
    // application window is in front.
    if (!IsAppWindow(window)) return noErr;
    if (!event.directPoint) return errAEDescNotFound;
    MoveWindow(window, event.directPoint->h, event.directPoint->v, true);
    return noErr;
}

OSErr AEHandleMyPostEvt(const AppleEvent& event, AppleEvent*, SRefCon) {
    // Tests for presence, not for the value: a posted 0 is still handed on.
    if (!event.postParam) return noErr;
    EventRecord record{};
    record.what = kPostedEventKind;
    record.message = *event.postParam;
    handlePostEvent(record);
    return noErr;
}

Boolean IsAppWindow(WindowRef window) {
    return window && GetWindowKind(window) == kApplicationWindowKind;
}

OSErr SendAppleEventToSystemProcess(AEEventID id) {
    return sendToSystemProcess(id);
}

OSErr SendMyPosetEvent(UInt32 n) {
    if (gSELF.socketPath.empty()) return procNotFound;
    AppleEvent event;
    event.eventClass = kMyPostEventClass;
    event.eventID = kMyPostEventID;
    event.postParam = n;
    const std::vector<std::uint8_t> bytes = encodeEventDatagram(event);

    sockaddr_un address{};
    if (!localSocketAddress(gSELF.socketPath, address)) return procNotFound;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ioErr;
    // The receiver is this same process, so waiting for room in a full queue could block the
    // thread that has to empty it. With MSG_DONTWAIT a full queue fails at once and ends as ioErr.
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close and the log call, either of which may change errno.
    const int error = errno;
    ::close(fd);
    if (sent == ssize_t(bytes.size())) return noErr;
    DebugPrintfWithTime("SendMyPosetEvent(%u): %s", unsigned(n), std::strerror(error));
    // ENOENT means that the socket file is gone, ECONNREFUSED that the file remains but nobody is
    // bound to it; both count as a missing process.
    return (error == ENOENT || error == ECONNREFUSED) ? OSErr(procNotFound) : OSErr(ioErr);
}

} // namespace q7n::app
