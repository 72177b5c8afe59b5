// The application's entry and its first start-up steps: the platform checks, the single-instance
// rule, the settings and the resources that must be at hand, then the hand-over to the main
// window.
//
// Start-up runs on the main thread in three places, in this order: the entry (vuzo_main with
// initAppl), the application delegate (awakeFromNib, app/app_delegate.h), which chooses the main
// window, and the main window controller's start-up. A refusal in initAppl ends the process
// before any window exists.
#pragma once

#include <functional>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/quickdraw_types.h"

// Start-up globals, written once by initAppl.
extern SInt32 gAppearanceVersion; // the appearance layer's version word; 0 absent
extern SInt32 gCPU_MHZ;           // processor clock in MHz; 0 when it cannot be read
extern UInt8 gCantUsePrinterPort; // machine types 41, 58, 512 and 515
extern SInt32 gDMAVideo;          // 1 for every other machine type
extern GDHandle gGD;              // the main graphics device
extern SInt16 gLastDepth;         // its depth at start, restored at exit
extern SInt32 gUseAngleCam;       // bit 0 of the preference word kPrefAngleCamera
extern char gComputerName[256];   // the computer's name
extern SInt32 gIsTorva;           // the MES operation number

namespace q7n::app {

// What the start and the end read of the system and how the process ends; tests replace members
// and put them back.
struct ShellSystem {
    // The running system's release (major, minor, patch); all zero when it cannot be read.
    std::function<SystemVersion()> release;
    // The video services' version word (0: unreadable) and the appearance layer's (0: absent).
    std::function<SInt32()> videoServicesVersion;
    std::function<SInt32()> appearanceVersion;
    // Ends the process with the status; does not return.
    std::function<void(int status)> endProcess;
    // Removes the shared-memory segments of the system left by earlier runs.
    std::function<void()> cleanSharedMemory;
    // Ends the application's event loop (nothing while none runs).
    std::function<void()> endEventLoop;
};
ShellSystem& shellSystem();

// The version value gOSVersion takes for a release: up to 10.9 the packed word 0x10MB (0 when the
// release is unknown), 10.10 to 10.12 0x10A0, 0x10B0, 0x10C0, from 10.13 on the decimal value.
SInt32 versionValueOfRelease(const SystemVersion& release);
// The text a start on that version value is refused with; empty when the start goes on.
std::string refusalOfVersion(SInt32 version);
// The offscreen drawing depth a start on that version value uses: 32 from 10.8 on, else 16.
short drawingDepthOfVersion(SInt32 version);

// The whole start: runs initAppl, the camera set-up and the main window, then the event loop
// until termination. Returns 0.
int vuzo_main(int argc, char** argv);
// First start-up step; the quit code (0 = go on). Ends the process (myBeginExit) on a refusal.
SInt16 initAppl();
// Shows the text as a stop alert when it is not empty, then ends the process.
[[noreturn]] void myBeginExit(ConstStr255Param text);
// Loads the pictures, sounds and string lists that must be at hand later.
void preLoadResource();
// Second start-up step (supervisor mode, MES operation number); returns 1.
short initAppl2();

} // namespace q7n::app
