// The executable's entry: the application's start, its Qt event loop and its end.
#include "app/app.h"
#include "camera/live_capture.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/apple_events.h"
#include "app/event_transport.h"
#include "app/headless_results.h"
#include "camera/digitiser_config.h"
#include "files/program_file.h"
#include "machine/modem_line.h"
#include "machine/usb_serial_direct.h"
#include "model/shell_state.h"
#include "platform/base/command_line.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/hook_report.h"
#include "platform/system/run_loop.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/file_manager.h"
#include "platform/ui/alerts.h"

namespace q7n::app {

// The interval at which the Qt loop fires the run loop's due timers: below the idle timer's
// 1/120 second, so that no timer waits more than a few milliseconds past its time.
constexpr int kRunLoopPumpMs = 4;
// The live view before the main window is laid out: 640 x 480 at (20, 20).
constexpr Rect kFirstTvRect{20, 20, 500, 660};

#ifndef Q7N_APP_VERSION
#define Q7N_APP_VERSION "0"
#endif
#ifndef Q7N_APP_BUILD
#define Q7N_APP_BUILD "0"
#endif

namespace {

constexpr const char* kProgram = "Q7NX_OLT";
constexpr const char* kUsage =
    "usage: Q7NX_OLT [--help | --version] [Qt's options] [PROGRAM...]\n"
    "\n"
    "The inspection application. It opens each inspection program named once it has started.\n"
    "Without a display (QT_QPA_PLATFORM=offscreen) it writes the message line and what the screen\n"
    "shows at the end of each board on standard output.\n"
    "\n"
    "  --help       this text\n"
    "  --version    the version and the build\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, -reverse ...) are Qt's.\n"
    "\n"
    "Exit status: 0 when it quits, 1 when its start fails or, without a display, when a program\n"
    "named does not open, 2 for a wrong command line.\n";

// The options the toolkit takes out of the command line itself, with one dash or two and a value
// either in the next argument or after "=".
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",       "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet",   "session",
    "display",     "geometry",           "title",         "qmljsdebugger"};
constexpr std::string_view kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N> bool listed(const std::string_view (&names)[N], std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// The command line before anything starts: the status to end with at once (the usage, the
// version, a wrong option), or nothing when the application runs. Every other argument names a
// program to open.
std::optional<int> commandLineAnswer(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with('-') || arg == "-") continue;
        if (cli::asksForHelp(arg)) return cli::printUsage(kUsage);
        if (arg == "--version") {
            std::printf("%s %s (build %s)\n", kProgram, Q7N_APP_VERSION, Q7N_APP_BUILD);
            return 0;
        }
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const bool valueJoined = name.find('=') != std::string_view::npos;
        name = name.substr(0, name.find('='));
        if (listed(kToolkitOptionsWithValue, name)) {
            if (!valueJoined && ++i >= argc)
                return cli::usageError(kProgram, std::string(arg) + " needs a value");
        } else if (!listed(kToolkitFlags, name)) {
            return cli::unknownOption(kProgram, arg);
        }
    }
    return std::nullopt;
}

// Whether the program file at `path` is the program in memory now.
bool isCurrentProgram(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path asked = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const std::optional<std::filesystem::path> current = fm::pathOf(gFs);
    return current && std::filesystem::equivalent(*current, asked, ec);
}

// Set when a program named on the command line did not open on a run without a display.
bool gLaunchProgramFailed = false;

// The programs named on the command line (Qt has taken its own options out) open once the loop
// runs, as one open-documents event. Without a display nobody sees why a program did not open, and
// a script waiting for its board would wait in vain: when one named is not there, or the last is
// not the program in memory after the event, the application ends as on a quit signal, with a
// line on standard error that names the program.
void openLaunchPrograms(int argc, char** argv) {
    if (!runsWithoutDisplay()) {
        postLaunchArguments(argc, argv);
        return;
    }
    postLaunchArguments(argc, argv, [](const std::vector<std::string>& paths) {
        const std::string* unopened = nullptr;
        for (const std::string& path : paths) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec)) {
                unopened = &path;
                break;
            }
        }
        if (unopened == nullptr && !isCurrentProgram(paths.back())) unopened = &paths.back();
        if (unopened == nullptr) return;
        std::fprintf(stderr, "%s: the program %s did not open\n", kProgram, unopened->c_str());
        gLaunchProgramFailed = true;
        std::raise(SIGTERM);
    });
}

} // namespace

int vuzo_main(int argc, char** argv) {
    if (const std::optional<int> status = commandLineAnswer(argc, argv)) return *status;
    registerStartUp();

    bool good = false;
    SInt16 result = initAppl();
    QApplication application(argc, argv);
    registerWindowToolkit();
    struct ToolkitGuard {
        ~ToolkitGuard() { unregisterWindowToolkit(); }
    } toolkitGuard;
    shellSystem().endEventLoop = [] { QCoreApplication::quit(); };
    openLaunchPrograms(argc, argv);
    if (result == 0) {
        // The controller line is open before anything asks the controller who it is; without a
        // port the machine runs as one without controller. The USB-direct adapter, when plugged in,
        // is opened first, its removal cutting the line.
        startUSBDirectSerial();
        newModemPort(kModemBufferSize, 0);
        // The camera makes its worlds around the live view, which the main window lays out only
        // later: until then the live view stands where every layout puts its top-left corner, at
        // the smallest layout's size, and the window's layout moves the worlds when it differs.
        if (tvRect.right <= tvRect.left || tvRect.bottom <= tvRect.top) tvRect = kFirstTvRect;
        // A camera back end named in the user defaults (the simulated camera of the demo, a V4L2
        // camera) is opened; without one the live view shows the test picture.
        const bool cameraNamed = UserDefaults::standard().object(kCameraBackEndKey).has_value();
        doSetUpRecode(nullptr, cameraNamed ? 0 : 1);
        good = gCameraOpenError == 0;
        if (good && isRenewalWindowFace == 1) {
            _Q7N_NSRunAlertPanel("Error", "未サポートです", "OK", nullptr, nullptr);
            good = false;
        }
    }
    if (!good) {
        exitAppl();
        std::fprintf(stderr, "%s: the start-up failed (the log tells why)\n", kProgram);
        return 1;
    }

    QTimer pump;
    pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pump, &QTimer::timeout, [] { runloop::RunLoop::main().fireDueTimers(); });
    pump.start(kRunLoopPumpMs);

    // A quit signal ends the loops at any depth (the result banner waits in its own loop inside the
    // pump's round); the termination then runs here, below every loop.
    std::optional<QuitSignalWatch> quitWatch;
    quitWatch.emplace();

    MainWinQ7NAppDelegate delegate;
    delegate.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    // The report of the unfilled slots waits until the toolkit and the main window have filled
    // theirs: written earlier it would name their slots as debts.
    logUnsetHooks();
    if (!applicationTerminated() && !quitWaitsForTopLevel()) application.exec();
    quitWatch.reset();
    pump.stop();
    finishQuitEvent();
    shellSystem().endEventLoop = [] {};
    return gLaunchProgramFailed ? 1 : 0;
}

} // namespace q7n::app

int main(int argc, char** argv) {
    return q7n::app::vuzo_main(argc, argv);
}
