// The stand-in add-in for a test on the simulated machine: started as a process of the test and
// listed alone in a process table of the test's own, so that the system finds this one and no
// stand-in another test program runs at the same time; its port opens under the test's runtime
// folder. Stopping asks it to quit as the application does at quit.
//
// A test that lets the system launch the stand-in itself looks for it among all processes; it holds
// StandInLock meanwhile, as every StandInAddin does, so that it never finds another program's.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/running_processes.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"
#include "review/velkora_addin.h"

extern char** environ;

namespace q7n::test {

// The lock the test programs that run a stand-in add-in take in turn (blocking).
class StandInLock {
public:
    StandInLock() {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("q7n-standin-" + std::to_string(::getuid()) + ".lock"))
                .string();
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // Held until the stand-in has really ended: one still exiting (its port already gone) would be
    // found by the next test as the add-in it should launch.
    ~StandInLock() {
        for (int i = 0; i < 400 && review::find_VelkoraAddin_app(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (fd_ >= 0) ::close(fd_);
    }
    StandInLock(const StandInLock&) = delete;
    StandInLock& operator=(const StandInLock&) = delete;

private:
    int fd_ = -1;
};

class StandInAddin {
public:
    StandInAddin() = default;
    StandInAddin(const StandInAddin&) = delete;
    StandInAddin& operator=(const StandInAddin&) = delete;
    ~StandInAddin() { stop(); }

    // table: a folder of the test's own for the process table.
    void start(const std::filesystem::path& program, const std::filesystem::path& table) {
        if (!lock_) lock_ = std::make_unique<StandInLock>();
        std::string path = program.string();
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        char* argv[] = {name.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid_, name.data(), nullptr, nullptr, argv, environ), 0);
        std::filesystem::create_directories(table / std::to_string(pid_));
        std::filesystem::create_symlink(program, table / std::to_string(pid_) / "exe");
        setProcessTableRoot(table);
        sockaddr_un address{};
        ASSERT_TRUE(localSocketAddress(msgport::portPath(review::kVelkoraAddinPortName).string(), address));
        // The port opens as the add-in starts, before its languages load: waited for until it does
        // or the add-in ends, with two minutes' patience for a machine busy with sanitized builds.
        bool open = false, ended = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!open && !ended && std::chrono::steady_clock::now() < until) {
            open = localSocketHeld(address, SOCK_SEQPACKET);
            int status = 0;
            ended = !open && ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!open && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended) pid_ = -1;
        ASSERT_TRUE(open) << (ended ? "the add-in ended before its port opened"
                                    : "the add-in's port never opened");
    }

    void stop() {
        if (pid_ <= 0) return;
        EXPECT_TRUE(review::terminateVelkoraAddin());
        int exitStatus = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = ::waitpid(pid_, &exitStatus, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_TRUE(ended) << "the add-in did not quit when asked";
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &exitStatus, 0);
        }
        pid_ = -1;
        setProcessTableRoot("/proc");
        lock_.reset();
    }

private:
    pid_t pid_ = -1;
    std::unique_ptr<StandInLock> lock_;
};

} // namespace q7n::test
