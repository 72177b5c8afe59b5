// The driver process of the two-process tests (tests/driver/stamp_writer_driver.cpp), started with
// its standard input and output on pipes.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs a child program and exchanges text lines with it over two pipes, so that a test can hold it
// at a known point. The constructor spawns it, tell() and line() carry the words, and wait() or
// killNow() reaps it; the destructor kills and reaps a child still running.
extern char** environ;

namespace q7n::test {

// A driver process with its standard input and output on pipes.
class Driver {
public:
    Driver(const std::string& package, char self, char other, int stopIn) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Were the child to keep the write end of its own input, it would never read end of file
        // there.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::getenv("Q7N_DATABASE_DRIVER");
        const std::string a(1, self), b(1, other), stop = std::to_string(stopIn);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(package.c_str()),
                        const_cast<char*>(a.c_str()),       const_cast<char*>(b.c_str()),
                        const_cast<char*>(stop.c_str()),    nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // With this copy of the write end closed, line() meets end of file once the driver ends
        // instead of blocking.
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~Driver() {
        // A pid of -1 means nothing is left to reap; passed to kill() it would signal every
        // process within reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (to_) fclose(to_);
        if (from_) fclose(from_);
    }
    // The next line the driver says (empty when it ended).
    std::string line() {
        char buffer[256];
        if (!from_ || !std::fgets(buffer, sizeof buffer, from_)) return {};
        std::string s(buffer);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    void tell(const char* word) {
        std::fprintf(to_, "%s\n", word);
        // A stream on a pipe is fully buffered: unflushed, the word would stay here while both
        // processes wait.
        std::fflush(to_);
    }
    void killNow() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The exit code once it ended.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A driver ended by a signal has no exit code and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

} // namespace q7n::test
