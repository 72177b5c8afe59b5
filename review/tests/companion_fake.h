// The scriptable companion application (review/tests/driver/companion_fake_main.cpp) as a second
// process: a copy of the program under the companion's process name, its script and its log in
// the test's runtime folder (point Q7N_ROOT at a folder of the test's own first, test::TempRoot).
// Started, it is ready once its port is held; it is killed when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/local_socket.h"
#include "platform/system/message_port_client.h"

extern char** environ;

namespace q7n::test {

class CompanionFake {
public:
    using Clock = std::chrono::steady_clock;

    // Writes the script; the program is copied to <folder>/<name>.app/Contents/MacOS/<name>
    // (folder: the runtime folder unless given), where a launcher of the system may find it.
    CompanionFake(std::string name, std::string port, const std::vector<std::string>& script,
                  std::filesystem::path folder = {})
        : name_(std::move(name)), port_(std::move(port)) {
        runtime_ = msgport::portPath(port_).parent_path();
        std::filesystem::create_directories(runtime_);
        {
            std::ofstream out(runtime_ / (name_ + ".script"));
            for (const std::string& line : script) out << line << '\n';
        }
        std::filesystem::remove(logPath());
        std::filesystem::remove(runtime_ / (name_ + ".args"));
        if (folder.empty()) folder = runtime_;
        program_ = folder / (name_ + ".app") / "Contents" / "MacOS" / name_;
        std::filesystem::create_directories(program_.parent_path());
        std::error_code ec;
        std::filesystem::remove(program_, ec);
        std::filesystem::create_hard_link(Q7N_COMPANION_FAKE_PROGRAM, program_, ec);
        if (ec) std::filesystem::copy_file(Q7N_COMPANION_FAKE_PROGRAM, program_);
    }
    ~CompanionFake() {
        stop();
        std::filesystem::remove(msgport::portPath(port_));
    }
    CompanionFake(const CompanionFake&) = delete;
    CompanionFake& operator=(const CompanionFake&) = delete;

    const std::filesystem::path& program() const { return program_; }

    // Starts the program with the port as its argument and waits until the port is held.
    void start() {
        const std::string path = program_.string();
        std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(port_.c_str()),
                                   nullptr};
        ASSERT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(waitUntilReady()) << "the companion's port never opened";
    }
    // Waits until some process holds the port (also one a launcher of the system started).
    bool waitUntilReady() const {
        sockaddr_un address{};
        if (!localSocketAddress(msgport::portPath(port_).string(), address)) return false;
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (!localSocketHeld(address, SOCK_SEQPACKET) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return localSocketHeld(address, SOCK_SEQPACKET);
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // A launched process is the launcher's child, which reaps it. Until its exit is through, the
        // process table still names its program, so a test starting after this one would take it
        // for a running application and launch none: wait until the table no longer names it.
        if (!launched_) {
            ::waitpid(pid_, nullptr, 0);
        } else {
            const std::filesystem::path exe = std::filesystem::path("/proc") / std::to_string(pid_) / "exe";
            const auto until = Clock::now() + std::chrono::seconds(10);
            std::error_code ec;
            while (Clock::now() < until) {
                if (std::filesystem::read_symlink(exe, ec).empty() || ec) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        pid_ = -1;
    }
    // Takes on the process that a launcher of the system started from this copy, so that it ends
    // with the object; false when none runs.
    bool adoptLaunched() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code ec;
            const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
            if (ec || exe != program_) continue;
            pid_ = pid_t(std::stol(entry.path().filename().string()));
            launched_ = true;
            return true;
        }
        return false;
    }

    // The requests received so far, each the message id and the data, waiting up to 30 s until
    // there are at least n.
    std::vector<std::vector<std::uint8_t>> requests(std::size_t n = 0) const {
        const auto until = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            std::vector<std::vector<std::uint8_t>> out;
            std::ifstream in(logPath());
            for (std::string line; std::getline(in, line);) {
                std::vector<std::uint8_t> bytes;
                for (std::size_t i = 0; i + 1 < line.size(); i += 2)
                    bytes.push_back(std::uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
                out.push_back(std::move(bytes));
            }
            if (out.size() >= n || Clock::now() >= until) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The arguments the program was started with (the port aside), once it is ready.
    std::vector<std::string> arguments() const {
        std::vector<std::string> out;
        std::ifstream in(runtime_ / (name_ + ".args"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::filesystem::path logPath() const { return runtime_ / (name_ + ".log"); }

    std::string name_;
    std::string port_;
    std::filesystem::path runtime_;
    std::filesystem::path program_;
    pid_t pid_ = -1;
    bool launched_ = false;
};

} // namespace q7n::test
