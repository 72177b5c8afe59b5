// The entry's start-up: initAppl's 23 steps in order, and the small steps around them.
#include "app/start_up.h"

#include "app/apple_events.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "platform/base/pascal_strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "checks/matching/ocr_client.h"
#include "checks/measure/angle_protocol.h"
#include "files/program_file.h"
#include "imaging/sharedmem/sharemem.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/marker_color.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/resources/resources.h"
#include "platform/services/machine_info.h"
#include "platform/services/running_processes.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"
#include "platform/system/text_encoding.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "review/message_port.h"
#include "service/print_session.h"
#include "ui/drawing_state.h"

SInt32 gAppearanceVersion = 0;
SInt32 gCPU_MHZ = 0;
UInt8 gCantUsePrinterPort = 0;
SInt32 gDMAVideo = 0;
GDHandle gGD = nullptr;
SInt16 gLastDepth = 0;
SInt32 gUseAngleCam = 0;
char gComputerName[256] = {};
SInt32 gIsTorva = 0;

#ifndef Q7N_APP_VERSION
#define Q7N_APP_VERSION "0"
#endif
#ifndef Q7N_APP_BUILD
#define Q7N_APP_BUILD "0"
#endif

namespace q7n::app {

namespace {

// The video services' version this system presents (7.6.2 release) and the oldest it accepts.
constexpr SInt32 kVideoServicesVersion = 0x07628000;
constexpr SInt32 kOldestVideoServices = 0x03028000;
// The appearance layer's version this system presents (1.1.5; other code compares above 0x010F).
constexpr SInt32 kAppearanceVersion = 0x0115;

constexpr const char* kAlreadyRunningKey = "Q7N already running, not possible to start";
// The reverse-domain name of the system's own message port for the companion applications (the
// angle-measurement program, built apart, reads it from the same place).
constexpr const char* kMessagePortName = angle::kSystemPortName;
constexpr short kControlKey = 8;

using PText = PascalString;

SystemVersion runningRelease() {
    SystemVersion v;
    v.value = getSystemVersion(0);
    v.major = getSystemVersion(1);
    v.minor = getSystemVersion(2);
    v.bugfix = getSystemVersion(3);
    return v;
}

// The processor clock in MHz from the kernel's processor table; 0 when it cannot be read.
SInt32 processorMHz() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) return 0;
        return SInt32(std::atof(line.c_str() + colon + 1));
    }
    return 0;
}

short deviceDepth(GDHandle device) {
    if (device == nullptr || *device == nullptr || (*device)->gdPMap == nullptr ||
        *(*device)->gdPMap == nullptr)
        return 0;
    return (*(*device)->gdPMap)->pixelSize;
}

// Ends the start with a text (or none).
[[noreturn]] void refuse(const char* text) {
    PText p(text);
    myBeginExit(p.bytes);
}

// The stored display mode (the screen resolution to restore): cleared with a note while Control
// is held, else applied.
void applyStoredDisplayMode() {
    auto clearMode = [] {
        prefs::write<SInt32>(kPrefDisplayMode, 0);
        PText note("Cleared Display mode memory");
        doNote2(note.bytes);
    };
    SInt32 mode = prefs::read<SInt32>(kPrefDisplayMode);
    if (mode != 0 && checkKey(kControlKey)) clearMode();
    mode = prefs::read<SInt32>(kPrefDisplayMode);
    if (mode == 0) return;
    if (checkKey(kControlKey)) {
        clearMode();
        return;
    }
    std::int64_t start = time::clock().monotonicMicros();
    UInt32 before = gOSVersion >= 0x1071 ? setScreenMode_107(mode) : setScreenMode(mode, 16);
    UInt32 after = setScreenMode_107(0);
    double elapsedMs = double(time::clock().monotonicMicros() - start) / 1000.0;
    DebugPrintfWithTime("setMyScreenMode displayMode %ld->%ld %fmm/sec", long(before), long(after),
                        elapsedMs);
    my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false);
}

} // namespace

ShellSystem& shellSystem() {
    static ShellSystem system{
        runningRelease,
        [] { return kVideoServicesVersion; },
        [] { return kAppearanceVersion; },
        [](int status) { std::exit(status); },
        [] { ShareMem_CleanAll(); },
        [] {},
    };
    return system;
}

SInt32 versionValueOfRelease(const SystemVersion& release) {
    if (release.major <= 0) return 0;
    return OSVersionValue(release.major, release.minor, release.bugfix);
}

std::string refusalOfVersion(SInt32 version) {
    if (version < 0x1030) return getCStrings(128, 70);
    if (version < 0x1040) return "This program requires Mac OS-X 10.4 or newer.";
    if (version < 0x1050) return "This program requires Mac OS-X 10.5 or newer.";
    if (version == 0x1070 || version == 0x1071) return "This program requires Mac OS-X 10.7.2 or newer.";
    return {};
}

short drawingDepthOfVersion(SInt32 version) {
    return version > 0x107F ? 32 : 16;
}

void myBeginExit(ConstStr255Param text) {
    if (text != nullptr && text[0] != 0) doStopAlert2(text);
    shellSystem().endProcess(1);
    // A process end that came back (it never does) still ends here.
    std::exit(1);
}

void preLoadResource() {
    for (short picture = 0; picture <= 38; ++picture) GetPicture(picture);
    for (short sound = 128; sound <= 131; ++sound) (void)ui::soundFile(sound);
    for (short list = 128; list <= 160; ++list) (void)res::stringList(list);
}

short initAppl2() {
    serviceToolsPort().checkSupervisorMode();
    gIsTorva = linePort().getMESoperation();
    return 1;
}

SInt16 initAppl() {
    ShellSystem& system = shellSystem();

    // 1. The shared drawing objects of the older windows.
    myInitCarbon();

    // 2. The video services.
    SInt32 video = system.videoServicesVersion();
    if (video == 0) {
        doError(137, 2);
        refuse("");
    }
    if (video < kOldestVideoServices) {
        PText text("QuickTime version 3.0.2 later necessary.");
        doStopAlert2(text.bytes);
        refuse("");
    }
    gQTVersion = video;

    // 3. The appearance layer and the processor's vector level.
    gAppearanceVersion = system.appearanceVersion();
    gHasSSE = detectSSE();

    // 4.
    if (gAppearanceVersion == 0) refuse("Appearance Lib is not found");

    // 5.
    if (!checkSystemVersion()) refuse("");

    // 6.
    char processName[256] = {};
    GetApplicationDisplayName(processName, sizeof processName);
    DebugPrintfWithTime("%s Vers.%s build:%s", processName, Q7N_APP_VERSION, Q7N_APP_BUILD);

    // 7. One running copy per installation: the older variants anywhere on the machine refuse the
    // start, and so does a copy of this installation, known by its lock in the runtime folder
    // rather than by its name, so that other installations (another root, another clone) run
    // beside it. The copies' count includes this process.
    int i386 = FindLaunchedApp("Q7NX_i386");
    int plain = FindLaunchedApp("Q7NX");
    int olt = q7n::lockInstallationCopy("Q7NX_OLT") ? 1 : 2;
    if (i386 > 0 || plain > 0 || olt >= 2) {
        char localised[256] = {};
        GetCStringsByKey(kAlreadyRunningKey, localised);
        char text[300];
        std::snprintf(text, sizeof text, "%s:%d:%d:%d", localised, i386, plain, olt);
        refuse(text);
    }

    // 8.
    gMyProgramCreater = kQ7NCreator;

    // 9. The system version in the form every version test compares.
    gOSVersion = versionValueOfRelease(system.release());

    // 10. Old systems.
    if (std::string refusal = refusalOfVersion(gOSVersion); !refusal.empty()) refuse(refusal.c_str());

    // 11. The offscreen drawing depth.
    short depth = drawingDepthOfVersion(gOSVersion);
    getDepth_set16(depth);
    setQ7NDepth(depth);

    // 12. The processor clock and the machine type.
    gCPU_MHZ = processorMHz();
    mType = SInt32(getMachineType());
    if (mType == 41 || mType == 58 || mType == 512 || mType == 515)
        gCantUsePrinterPort = 1;
    else
        gDMAVideo = 1;

    // 13. The main device and its depth; no current program file.
    gGD = QDGetGDevice();
    gLastDepth = deviceDepth(gGD);
    gFs.name[0] = 0;

    // 14. The event handlers; without them the application runs on.
    initAppleEvent();

    // 15. The preference record.
    gNewPrefer = doLoadPreferFile();
    gUseAngleCam = prefs::read<SInt32>(kPrefAngleCamera) & 1;
    DebugPrintfWithTime("gUseAngleCam : %d", int(gUseAngleCam));

    // 16.
    preLoadResource();
    setupPrint();

    // 17. The difference cells, the position aid, the standard configuration.
    if (iniDiffCell() == nullptr) refuse("");
    iniPosAid();
    loadStdConfig();

    // 18. The stored display mode.
    applyStoredDisplayMode();

    // 19. The main device's depth.
    QDSetDepth(gGD, gOSVersion >= 0x1050 ? 32 : 16, 1, 1);

    // 20. The marking unit, the length unit and the computer's name.
    setHasMarkingUnit(2);
    setMarkingEdit(false);
    setScaleType();
    GetComputerName(gComputerName);

    // 21. Stale shared memory (of this installation only); the message port of the companion
    // applications.
    q7n::sharemem::setNamePrefix(q7n::sharemem::installationNamePrefix());
    system.cleanSharedMemory();
    review::initMessagePort(kMessagePortName);

    // 22. The OCR add-in and the customer trace-system server.
    matching::hasOCRApp();
    linePort().BTQ_launchBTQServer();

    // 23.
    return gQuit;
}

} // namespace q7n::app
