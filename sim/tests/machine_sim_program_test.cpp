// The demo's simulator program: prints the slave path, answers on it, presses the start button on
// SIGUSR1, ends cleanly on SIGTERM or SIGINT.
#include "pty_client.h"

#include "camera/sim_digitiser.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace q7n::sim {
namespace {

using namespace std::chrono_literals;

// The program beside this test program in the build's bin folder.
std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "q7n_machine_sim").string();
}

struct Running {
    pid_t pid = -1;
    int out = -1; // the program's stdout

    explicit Running(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), programPath());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~Running() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }

    // One line of the program's stdout, without its LF; empty after 10 s.
    std::string line() {
        std::string got;
        for (;;) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) return {};
            char c;
            if (::read(out, &c, 1) != 1) return got;
            if (c == '\n') return got;
            got += c;
        }
    }

    // The exit status, or -1 when the program has not ended within 10 s.
    int exitStatus() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10'000);
        }
        return -1;
    }
};

TEST(MachineSimProgram, ServesTheChosenBoardUntilASignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Running program({"198-RGB"});
        ASSERT_GT(program.pid, 0);
        std::string path = program.line();
        ASSERT_TRUE(path.starts_with("/dev/")) << path;
        test::PtyClient client(path);
        EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
        // SIGUSR1 presses the start button, and the board goes on serving.
        ::kill(program.pid, SIGUSR1);
        EXPECT_EQ(client.readUntil("\r\n"), eventLine('G', 0));
        EXPECT_EQ(client.command("VER\r\n"), "MMCB-T3-V1.05\r\n>");
        ::kill(program.pid, signal);
        EXPECT_EQ(program.exitStatus(), 0);
        EXPECT_TRUE(client.seesHangUp());
    }
}

TEST(MachineSimProgram, RefusesAnUnknownProfileOrAGarbledOption) {
    const std::vector<std::vector<std::string>> cases = {
        {"MMCB-999"},
        {"--camera"},
        {"--camera", "/tmp/x.sock", "--resolution", "2x"},
        {"--board-image", "/tmp/board.png"},
        {"--camera", "/tmp/x.sock", "--board-surface", "/tmp/surface.png"}, // a surface of no picture
        {"--noise", "3"},
        {"--camera", "/tmp/x.sock", "--noise", "-1"},
        {"--camera", "/tmp/x.sock", "--noise", "3mm"},
        {"--frobnicate"},
        {"MMCB-198", "MMCB"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        Running program(args);
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(program.line(), "");
        EXPECT_EQ(program.exitStatus(), 2);
    }
}

// Grabs the camera's frame with the stage at 0,0, where it shows the generated board's corner, the
// same picture in every process, turned by 180 degrees (the board in the frame's top-left quarter),
// and hands each pixel of that quarter (A, R, G, B) with the board pixel it shows (B, G, R).
template <class Visit> void compareFirstFrame(camera::SimDigitiser& digitiser, GWorldPtr world, Visit visit) {
    ASSERT_EQ(digitiser.grab(world, std::chrono::seconds(1)), camera::GrabResult::frame);
    const cv::Mat board = generatedBoardImage();
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const UInt8*>((**pm).baseAddr);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            visit(base + std::ptrdiff_t(y) * (**pm).rowBytes + x * 4, board.at<cv::Vec3b>(239 - y, 319 - x));
}

TEST(MachineSimProgram, HostsTheCameraAndAKilledSimulatorLeavesNoHang) {
    const std::string socket =
        (std::filesystem::temp_directory_path() / ("q7n-simprog-" + std::to_string(::getpid()) + ".sock"))
            .string();
    Running program({"--camera", socket, "--camera-format", "0"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.line().starts_with("/dev/"));
    camera::SimDigitiser digitiser(socket);
    ASSERT_EQ(digitiser.open(), 0);
    EXPECT_EQ(digitiser.frameFormat().width, 640);
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    int mismatches = 0;
    compareFirstFrame(digitiser, world, [&](const UInt8* p, const cv::Vec3b& want) {
        mismatches += p[1] != want[2] || p[2] != want[1] || p[3] != want[0];
    });
    EXPECT_EQ(mismatches, 0);

    ::kill(program.pid, SIGKILL);
    const int killed = program.pid;
    EXPECT_EQ(program.exitStatus(), 128 + SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(digitiser.grab(world, std::chrono::seconds(5)), camera::GrabResult::gone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    DisposeGWorld(world);
    // What a killed simulator leaves behind.
    ::shm_unlink(("/q7nSimCamera." + std::to_string(killed) + ".0").c_str());
    std::filesystem::remove(socket);
}

// --noise gives every channel of every frame pixel the sensor noise asked: a normal deviate of that
// standard deviation, rounded, so the frame differs from the board by about 0.8 sigma on average.
TEST(MachineSimProgram, AddsTheSensorNoiseAsked) {
    const std::string socket =
        (std::filesystem::temp_directory_path() / ("q7n-simnoise-" + std::to_string(::getpid()) + ".sock"))
            .string();
    Running program({"--camera", socket, "--camera-format", "0", "--noise", "3"});
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.line().starts_with("/dev/"));
    camera::SimDigitiser digitiser(socket);
    ASSERT_EQ(digitiser.open(), 0);
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    long sum = 0, count = 0;
    int largest = 0;
    compareFirstFrame(digitiser, world, [&](const UInt8* p, const cv::Vec3b& want) {
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(p[1 + c]) - int(want[2 - c]));
            sum += d;
            largest = std::max(largest, d);
            ++count;
        }
    });
    EXPECT_NEAR(double(sum) / double(count), 3.0 * std::sqrt(2.0 / M_PI), 0.3);
    EXPECT_LE(largest, 25);
    DisposeGWorld(world);
    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(program.exitStatus(), 0);
}

} // namespace
} // namespace q7n::sim
