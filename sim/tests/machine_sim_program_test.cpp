// The demo's simulator program: prints the slave path, answers on it, ends cleanly on a signal.
#include "pty_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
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
        ::kill(program.pid, signal);
        EXPECT_EQ(program.exitStatus(), 0);
        EXPECT_TRUE(client.seesHangUp());
    }
}

TEST(MachineSimProgram, RefusesAnUnknownProfile) {
    Running program({"MMCB-999"});
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.line(), "");
    EXPECT_EQ(program.exitStatus(), 2);
}

} // namespace
} // namespace q7n::sim
