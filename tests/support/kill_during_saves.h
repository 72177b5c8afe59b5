// Saves killed at a random moment: a child process saves over and over, alternating two contents,
// and is killed with SIGKILL somewhere inside a save. Whatever the moment, the file is one of the
// two whole contents, and the next complete save leaves no temporary beside it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace q7n::test {

inline std::vector<std::uint8_t> wholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// save(k) writes the k-th content (k = 0 or 1) to the file; false when the save failed. The
// child reports each finished save on a pipe, and the parent kills it at a random moment after
// a report: mostly inside a later save.
inline void expectWholeFilesAfterKills(const std::filesystem::path& file, int rounds,
                                       const std::function<bool(int)>& save) {
    namespace fs = std::filesystem;
    const fs::path folder = file.parent_path();
    const std::string name = file.filename().string();
    auto namesInFolder = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return names;
    };
    std::vector<std::vector<std::uint8_t>> contents;
    for (int k : {0, 1}) {
        ASSERT_TRUE(save(k));
        contents.push_back(wholeFile(file));
    }
    ASSERT_NE(contents[0], contents[1]);
    std::mt19937 random(20261228);
    int partial = 0, missing = 0;
    for (int round = 0; round < rounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            for (int k = 0;; k ^= 1) {
                if (!save(k)) _exit(2);
                const char done = 1;
                if (write(pipeFds[1], &done, 1) != 1) _exit(3);
            }
        }
        close(pipeFds[1]);
        char done = 0;
        // The first save ended: the file is there from now on.
        ASSERT_EQ(read(pipeFds[0], &done, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFds[0]);
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            ++missing;
            continue;
        }
        const std::vector<std::uint8_t> bytes = wholeFile(file);
        if (bytes != contents[0] && bytes != contents[1]) ++partial;
    }
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(missing, 0);
    // A complete save in this process takes away what the killed ones left.
    // (Its temporaries carry the file's name.)
    std::set<std::string> expected{name};
    for (const std::string& other : namesInFolder())
        if (other.find(name) == std::string::npos) expected.insert(other);
    ASSERT_TRUE(save(0));
    EXPECT_EQ(namesInFolder(), expected);
}

} // namespace q7n::test
