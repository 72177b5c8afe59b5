// The most memory a piece of code made resident, and how long it took.
//
// A reader that sizes a world from a header before it looks at the bytes behind it takes the
// memory and then refuses: the result alone looks right. The kernel's high-water mark of resident
// memory is reset when the guard starts and read when asked, so the growth shows even when the
// memory was given back before the answer. Worlds are mapped populated, so what was asked for is
// what becomes resident.
#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>

namespace q7n::test {

class ResidentPeak {
public:
    ResidentPeak() : start_(std::chrono::steady_clock::now()) {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        available_ = bool(reset);
        base_ = statusKiB("VmRSS:");
    }

    // False where the kernel does not let a process reset its mark (then grownBytes() is 0).
    bool available() const { return available_ && base_ > 0; }

    std::size_t grownBytes() const {
        if (!available()) return 0;
        const std::size_t peak = statusKiB("VmHWM:");
        return peak > base_ ? (peak - base_) * 1024 : 0;
    }

    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    static std::size_t statusKiB(const std::string& key) {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word)
            if (word == key) {
                std::size_t kib = 0;
                status >> kib;
                return kib;
            }
        return 0;
    }

    std::chrono::steady_clock::time_point start_;
    bool available_ = false;
    std::size_t base_ = 0;
};

} // namespace q7n::test
