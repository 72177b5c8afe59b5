// Runs the built program itself: it starts offscreen under a fresh folder root and ends on
// SIGTERM with status 0, or by itself with status 1 when the programs it was given do not open.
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

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The built program, started offscreen under a fresh folder root with the arguments given.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments) : RunningProgram(arguments, nullptr) {}
    // A second copy of the same installation: the same folder root as `first`.
    RunningProgram(const std::vector<std::string>& arguments, const RunningProgram* first) {
        if (first == nullptr) ownRoot_.emplace();
        root_ = first != nullptr ? first->root_ : ownRoot_->path();
        Debug_Close();
        // The folders follow the root the newest TempRoot put in the environment.
        socket_ = first != nullptr ? first->socket_ : q7n::app::eventSocketPath();
        log_ = first != nullptr ? first->log_ : q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (entry.starts_with("Q7N_ROOT=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
            env.emplace_back(entry);
        }
        env.push_back("Q7N_ROOT=" + root_.string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{Q7N_APP_EXECUTABLE};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        started_ = ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
    }
    ~RunningProgram() {
        if (started_ && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // The caller has waited for the end itself.
    void markEnded() { ended_ = true; }
    const fs::path& socket() const { return socket_; }
    std::string log() const { return fileText(log_); }

    // Waits until the condition holds; false when the program ended first or time ran out.
    template <class F> bool waitUntil(F condition, std::optional<int>* endedWith) {
        const auto deadline = Clock::now() + kPatience;
        while (!condition()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                *endedWith = status;
                return false;
            }
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Sends SIGTERM and waits for the end; the status, or nothing when it did not end in time.
    std::optional<int> terminate() {
        if (::kill(pid_, SIGTERM) != 0) return std::nullopt;
        const std::optional<int> status = waitForExit(pid_, Clock::now() + kPatience);
        ended_ = status.has_value();
        return status;
    }

private:
    std::optional<q7n::test::TempRoot> ownRoot_;
    fs::path root_;
    fs::path socket_;
    fs::path log_;
    pid_t pid_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

TEST(Executable, StartsOffscreenAndQuitsOnSigtermWithStatusZero) {
    RunningProgram program({});
    ASSERT_TRUE(program.started()) << Q7N_APP_EXECUTABLE;
    std::optional<int> ended;
    ASSERT_TRUE(program.waitUntil([&] { return fs::exists(program.socket()); }, &ended))
        << (ended ? "the program ended before it opened its events, " + describe(*ended)
                  : "the program did not open " + program.socket().string());

    const std::optional<int> status = program.terminate();
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    EXPECT_FALSE(fs::exists(program.socket())) << "the socket goes with the program";
    const std::string log = program.log();
    EXPECT_NE(log.find("SIGTERM: quit"), std::string::npos) << log;
    EXPECT_NE(log.find("exitAppl(1)"), std::string::npos) << log;
}

TEST(Executable, FileArgumentsAreOneOpenDocumentsEventOnceTheLoopRuns) {
    // Documents that cannot be resolved are skipped, each with a line of its own, in order.
    RunningProgram program({"/nonexistent/one.q7n", "/nonexistent/two.q7n"});
    ASSERT_TRUE(program.started());
    std::optional<int> ended;
    ASSERT_TRUE(program.waitUntil(
        [&] { return program.log().find("open documents: item 2 skipped") != std::string::npos; }, &ended))
        << (ended ? describe(*ended) : program.log());
    const std::string log = program.log();
    const auto first = log.find("open documents: item 1 skipped, /nonexistent/one.q7n");
    const auto second = log.find("open documents: item 2 skipped, /nonexistent/two.q7n");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_LT(first, second);

    // Without a display nobody sees that they did not open: the application ends by itself, through
    // its own shut-down, with a failure status.
    const std::optional<int> status = waitForExit(program.pid(), Clock::now() + kPatience);
    ASSERT_TRUE(status) << "the application kept running after its documents did not open";
    program.markEnded();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describe(*status);
    EXPECT_NE(program.log().find("exitAppl(1)"), std::string::npos) << program.log();
}

TEST(Executable, OneCopyPerInstallationWhileOtherInstallationsRunBeside) {
    RunningProgram first({});
    RunningProgram other({}); // another folder root: another installation
    ASSERT_TRUE(first.started() && other.started());
    for (RunningProgram* program : {&first, &other}) {
        std::optional<int> ended;
        ASSERT_TRUE(program->waitUntil([&] { return fs::exists(program->socket()); }, &ended))
            << (ended ? "a copy ended before it opened its events, " + describe(*ended) : program->log());
    }

    RunningProgram second({}, &first);
    ASSERT_TRUE(second.started());
    std::optional<int> ended;
    EXPECT_FALSE(second.waitUntil([] { return false; }, &ended));
    ASSERT_TRUE(ended) << "a second copy of one installation kept running";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 1) << describe(*ended);
    EXPECT_NE(first.log().find("Q7N already running, not possible to start:0:0:2"), std::string::npos)
        << first.log();

    for (RunningProgram* program : {&first, &other}) {
        const std::optional<int> status = program->terminate();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    }
}

} // namespace
