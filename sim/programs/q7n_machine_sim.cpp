// The simulated controller board for the demo: opens a pseudo-terminal, answers on it as the board
// of the chosen profile, prints the slave path (one line on stdout) for the system to open as its
// controller port, and runs until SIGTERM or SIGINT.
//
//     q7n_machine_sim [profile] [--camera SOCKET [--camera-format 0|2] [--board-image FILE
//                     [--board-surface FILE]] [--resolution R] [--noise SIGMA]]
//
// The profile defaults to MMCB-198; --list prints the profiles. With --camera the simulator also
// runs its stage and the camera that looks at the board through it, listening on SOCKET (the
// simulated digitiser connects there): format 2 (1280 x 960) unless told, the generated board
// unless a picture file is given (flat matte, unless its surface file is given: board_scene.h),
// resolution R (the preference record's first word, 200 unless
// told), and sensor noise of standard deviation SIGMA (of 255) added to every channel of every
// frame pixel (none unless told; 3 is a mild sensor's).
//
// SIGUSR1 presses the board's start button: the simulator sends the button's event line, as the
// demo's run command starts a board.
#include "sim/sim.h"

#include "platform/base/command_line.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string_view>

namespace {

// The event letter of the start button.
constexpr char kStartButton = 'G';

constexpr const char* kProgram = "q7n_machine_sim";
constexpr const char* kUsage =
    "usage: q7n_machine_sim [profile] [--camera SOCKET [--camera-format 0|2] [--board-image FILE\n"
    "                       [--board-surface FILE]] [--resolution R] [--noise SIGMA]]\n"
    "       q7n_machine_sim --list | --help\n"
    "\n"
    "The simulated controller board: answers on a pseudo-terminal as the board of the profile\n"
    "(MMCB-198 unless told), prints the terminal's path on one line and runs until SIGTERM or\n"
    "SIGINT; SIGUSR1 presses the board's start button.\n"
    "\n"
    "  --list                 the profiles, one a line\n"
    "  --camera SOCKET        also run the stage and the simulated camera, listening on SOCKET\n"
    "  --camera-format 0|2    the camera's highest format: 640 x 480 or 1280 x 960 (2)\n"
    "  --board-image FILE     the board picture the camera looks at (a generated board unless told)\n"
    "  --board-surface FILE   the picture's surfaces (flat matte unless told)\n"
    "  --resolution R         the camera resolution, the preference record's first word (200)\n"
    "  --noise SIGMA          sensor noise, standard deviation of 255 (none)\n"
    "  --help                 this text\n";

int usage(const char* why) {
    return q7n::cli::usageError(kProgram, why);
}

// A whole decimal number, or nothing.
std::optional<int> wholeNumber(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < -1000000 || v > 1000000) return std::nullopt;
    return int(v);
}

// A noise level: a decimal number from 0 to 255, or nothing.
std::optional<double> noiseLevel(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !(v >= 0 && v <= 255)) return std::nullopt;
    return v;
}

} // namespace

int main(int argc, char** argv) {
    std::string_view name = "MMCB-198";
    bool camera = false;
    q7n::sim::SimCameraOptions cameraOptions;
    bool nameGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (q7n::cli::asksForHelp(arg)) return q7n::cli::printUsage(kUsage);
        if (arg == "--list") {
            for (const auto& p : q7n::sim::boardProfiles())
                std::printf("%s\t%s\n", p.name.c_str(), p.verReply.c_str());
            return 0;
        }
        if (arg == "--camera" || arg == "--camera-format" || arg == "--board-image" ||
            arg == "--board-surface" || arg == "--resolution" || arg == "--noise") {
            if (!hasValue) return usage("an option without its value");
            const char* value = argv[++i];
            if (arg == "--camera") {
                cameraOptions.socketPath = value;
                camera = true;
            } else if (arg == "--board-image") {
                cameraOptions.boardImagePath = value;
            } else if (arg == "--board-surface") {
                cameraOptions.boardSurfacePath = value;
            } else if (arg == "--noise") {
                const std::optional<double> sigma = noiseLevel(value);
                if (!sigma) return usage("--noise takes a number from 0 to 255");
                cameraOptions.noise = *sigma;
            } else {
                const std::optional<int> n = wholeNumber(value);
                if (!n) return usage("not a number");
                (arg == "--resolution" ? cameraOptions.resolution : cameraOptions.format) = *n;
            }
            continue;
        }
        if (arg.starts_with("-")) return q7n::cli::unknownOption(kProgram, arg);
        if (nameGiven) return usage("one profile at most");
        name = arg;
        nameGiven = true;
    }
    if (!camera && !cameraOptions.boardImagePath.empty()) return usage("--board-image needs --camera");
    if (cameraOptions.boardImagePath.empty() && !cameraOptions.boardSurfacePath.empty())
        return usage("--board-surface needs --board-image");
    if (!camera && cameraOptions.noise > 0) return usage("--noise needs --camera");
    const q7n::sim::BoardProfile* profile = q7n::sim::findBoardProfile(name);
    if (!profile) {
        std::fprintf(stderr, "q7n_machine_sim: no board profile \"%.*s\" (--list shows them)\n",
                     static_cast<int>(name.size()), name.data());
        return q7n::cli::kUsageStatus;
    }

    // Blocked before the simulator's thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        q7n::sim::MachineSimulator sim(*profile);
        std::unique_ptr<q7n::sim::SimStage> stage;
        std::unique_ptr<q7n::sim::SimCamera> cam;
        if (camera) {
            stage = std::make_unique<q7n::sim::SimStage>(sim);
            cam = std::make_unique<q7n::sim::SimCamera>(sim, *stage, cameraOptions);
        }
        std::printf("%s\n", sim.slavePath().c_str());
        std::fflush(stdout);
        int signal = 0;
        while (sigwait(&stopSignals, &signal) == 0 && signal == SIGUSR1) sim.sendEvent(kStartButton);
        if (cam) cam->stop();
        sim.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "q7n_machine_sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
