// Runs the built program itself: it starts offscreen under a fresh folder root and ends on
// SIGTERM with status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/event_transport.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: a sanitized program on a busy machine starts slowly.
constexpr auto kPatience = std::chrono::seconds(180);

// The status of the child once it has ended, polled until the deadline.
std::optional<int> waitForExit(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 || Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(Executable, StartsOffscreenAndQuitsOnSigtermWithStatusZero) {
    q7n::test::TempRoot root;
    Debug_Close();
    const fs::path socket = q7n::app::eventSocketPath();
    const fs::path log = q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("Q7N_ROOT=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
        env.emplace_back(entry);
    }
    env.push_back("Q7N_ROOT=" + root.path().string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = Q7N_APP_EXECUTABLE;
    char* argv[] = {program.data(), nullptr};

    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0) << program;

    // Running: its event socket is there.
    const auto deadline = Clock::now() + kPatience;
    std::optional<int> early;
    while (!fs::exists(socket) && Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            early = status;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (early) FAIL() << "the program ended before its event loop ran, status " << *early;
    if (!fs::exists(socket)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the program did not open " << socket;
    }

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const std::optional<int> status = waitForExit(pid, Clock::now() + kPatience);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the program did not end after SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(*status)) << (WIFSIGNALED(*status) ? strsignal(WTERMSIG(*status)) : "?");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_FALSE(fs::exists(socket)) << "the socket goes with the program";

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("SIGTERM: quit"), std::string::npos) << text.str();
}

} // namespace
