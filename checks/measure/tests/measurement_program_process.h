// The angle-measurement program built with the project, started as a process of the test under the
// test's runtime folder (point Q7N_ROOT at a folder of the test's own first, test::TempRoot). It is
// ready once its port is open. Given a table folder, it is also listed alone in a process table of
// the test's own for the object's life, so that the system's link finds this program as running
// and no program that another test runs at the same time.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "checks/measure/angle_protocol.h"
#include "platform/services/running_processes.h"
#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

extern char** environ;

namespace q7n::test {

class MeasurementProgramProcess {
public:
    using Clock = std::chrono::steady_clock;

    // errors: a file for what the program writes to its standard error (none: the test's own).
    // table: a folder for a process table that lists this program alone (none: the real one).
    explicit MeasurementProgramProcess(const std::filesystem::path& errors = {},
                                       const std::filesystem::path& table = {}) {
        char program[] = Q7N_MEASUREMENTQ7N_PROGRAM;
        char* argv[] = {program, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        EXPECT_EQ(::posix_spawn(&pid_, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!table.empty() && pid_ > 0) {
            std::filesystem::create_directories(table / std::to_string(pid_));
            std::filesystem::create_symlink(program, table / std::to_string(pid_) / "exe");
            savedTable_ = processTableRoot();
            setProcessTableRoot(table);
            movedTable_ = true;
        }
        sockaddr_un address{};
        EXPECT_TRUE(localSocketAddress(msgport::portPath(angle::kProgramPortName).string(), address));
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (!localSocketHeld(address, SOCK_SEQPACKET) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(localSocketHeld(address, SOCK_SEQPACKET)) << "the program's port never opened";
    }
    ~MeasurementProgramProcess() {
        if (movedTable_) setProcessTableRoot(savedTable_);
        if (pid_ <= 0 || ended(std::chrono::milliseconds(0))) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    MeasurementProgramProcess(const MeasurementProgramProcess&) = delete;
    MeasurementProgramProcess& operator=(const MeasurementProgramProcess&) = delete;

    // Whether the process ended within the span; its wait status then in status().
    bool ended(std::chrono::milliseconds span) {
        if (exited_) return true;
        const auto until = Clock::now() + span;
        do {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                exited_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < until);
        return false;
    }
    int status() const { return status_; }
    void signal(int number) {
        if (pid_ > 0 && !exited_) ::kill(pid_, number);
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
    bool movedTable_ = false;
    std::filesystem::path savedTable_;
};

} // namespace q7n::test
