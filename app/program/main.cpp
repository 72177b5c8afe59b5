// The executable's entry: the application's start, its Qt event loop and its end.
#include "app/app.h"
#include "camera/live_capture.h"

#include <QApplication>
#include <QTimer>

#include <optional>

#include "camera/digitiser_config.h"
#include "machine/modem_line.h"
#include "machine/usb_serial_direct.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/hook_report.h"
#include "platform/system/run_loop.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alerts.h"

namespace q7n::app {

// The interval at which the Qt loop fires the run loop's due timers: below the idle timer's
// 1/120 second, so that no timer waits more than a few milliseconds past its time.
constexpr int kRunLoopPumpMs = 4;
// The live view before the main window is laid out: 640 x 480 at (20, 20).
constexpr Rect kFirstTvRect{20, 20, 500, 660};

int vuzo_main(int argc, char** argv) {
    registerStartUp();

    bool good = false;
    SInt16 result = initAppl();
    QApplication application(argc, argv);
    registerWindowToolkit();
    struct ToolkitGuard {
        ~ToolkitGuard() { unregisterWindowToolkit(); }
    } toolkitGuard;
    shellSystem().endEventLoop = [] { QCoreApplication::quit(); };
    // The documents named on the command line (Qt has taken its own options out) open once the
    // loop runs.
    postLaunchArguments(argc, argv);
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
        return 0;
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
    return 0;
}

} // namespace q7n::app

int main(int argc, char** argv) {
    return q7n::app::vuzo_main(argc, argv);
}
