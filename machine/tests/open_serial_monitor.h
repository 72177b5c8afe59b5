// The serial monitor window open on the controller line for a test: the monitor collects a row
// per write as it does for the operator, and the test hears each new row's written text as it
// went out on the line (the monitor's display form read back: "#" STX, "^" 0x14, "\r" CR and
// "\n" LF).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "machine/monitors.h"

namespace q7n::test {

class OpenSerialMonitor {
public:
    explicit OpenSerialMonitor(std::function<void(std::string written)> heard)
        : heard_(std::move(heard)), kept_(machine::gSerial_Monitor) {
        monitor_.changed = [this](std::size_t row) { heard_(written(monitor_.objectValue(row, "Write"))); };
        machine::gSerial_Monitor = &monitor_;
    }
    ~OpenSerialMonitor() { machine::gSerial_Monitor = kept_; }
    OpenSerialMonitor(const OpenSerialMonitor&) = delete;
    OpenSerialMonitor& operator=(const OpenSerialMonitor&) = delete;

    const machine::Serial_Monitor& monitor() const { return monitor_; }

    static std::string written(std::string_view shown) {
        std::string out;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const char c = shown[i];
            if (c == '\\' && i + 1 < shown.size() && (shown[i + 1] == 'r' || shown[i + 1] == 'n')) {
                out += shown[++i] == 'r' ? '\r' : '\n';
            } else {
                out += c == '#' ? '\x02' : c == '^' ? '\x14' : c;
            }
        }
        return out;
    }

private:
    std::function<void(std::string)> heard_;
    machine::Serial_Monitor monitor_;
    machine::Serial_Monitor* kept_;
};

} // namespace q7n::test
