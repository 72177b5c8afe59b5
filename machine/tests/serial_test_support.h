// Pseudo-terminal pairs and fake sysfs trees for the serial driver and port layer tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/serial_driver.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/user_defaults.h"

namespace q7n::test {

// A pseudo-terminal: the test plays the device on the master side; the driver opens the slave
// by its path.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
            return;
        }
        path_ = name;
    }
    ~PtyPair() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    // A descriptor of the slave the test keeps for itself, to look at the line's settings.
    int slave() const { return slave_; }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the driver wrote, as far as it arrived within about a second.
    std::string receive(std::size_t want) const {
        std::string out;
        for (int tries = 0; tries < 100 && out.size() < want; ++tries) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) out.append(buf, std::size_t(n));
            }
        }
        return out;
    }
    // What the driver wrote and has arrived by now.
    std::string receiveNow() const {
        std::string out;
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
        }
        return out;
    }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

inline std::vector<unsigned char> pascal(const std::string& s) {
    std::vector<unsigned char> p(256);
    toPascal(s, p.data());
    return p;
}

// Writes the configured (name, path) pairs into the user defaults of the current root.
inline void configurePorts(const std::vector<machine::SerialPortEntry>& ports) {
    plist::Array a;
    for (const auto& e : ports) {
        plist::Dict d;
        d["name"] = plist::Value(e.name);
        d["path"] = plist::Value(e.path);
        a.push_back(plist::Value(std::move(d)));
    }
    UserDefaults::standard().set(kSerialPortsKey, plist::Value(std::move(a)));
}

// A fake sysfs: <root>/class/tty/<kernel name>/device links to a port folder below the USB
// device's folder, which holds idVendor, serial, busnum and devnum as the kernel shows them.
class FakeSysfs {
public:
    explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_ / "class/tty");
        std::filesystem::create_directories(root_ / "dev");
    }
    // kernelName: "ttyUSB0"; vendor: "0403"; serial may be empty (no file); port: the adapter's
    // port number; acm: the device link points at the interface folder, as for ttyACM devices.
    void addUsb(const std::string& kernelName, const std::string& vendor, const std::string& serial,
                const std::string& usbDevice, int port = 0, bool acm = false) {
        const auto dev = root_ / "devices/usb1" / usbDevice;
        std::filesystem::create_directories(dev);
        write(dev / "idVendor", vendor);
        write(dev / "idProduct", "6001");
        if (!serial.empty()) write(dev / "serial", serial);
        write(dev / "busnum", "1");
        write(dev / "devnum", "2");
        const auto iface = dev / (usbDevice + ":1." + std::to_string(port));
        auto target = iface;
        if (!acm) {
            target = iface / kernelName;
            std::filesystem::create_directories(target);
            write(target / "port_number", std::to_string(port));
        }
        std::filesystem::create_directories(target);
        const auto cls = root_ / "class/tty" / kernelName;
        std::filesystem::create_directories(cls);
        std::filesystem::create_symlink(target, cls / "device");
    }
    // A tty that is no USB serial device.
    void addOther(const std::string& kernelName) {
        std::filesystem::create_directories(root_ / "class/tty" / kernelName);
    }
    // Makes <root>/dev/<kernelName> lead to a real line (a pseudo-terminal's slave).
    void linkDevice(const std::string& kernelName, const std::string& target) {
        std::filesystem::create_symlink(target, root_ / "dev" / kernelName);
    }
    machine::SerialListingRoots roots() const { return {root_ / "class/tty", root_ / "dev"}; }
    std::string devPath(const std::string& kernelName) const { return (root_ / "dev" / kernelName).string(); }

private:
    static void write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p) << text << "\n";
    }
    std::filesystem::path root_;
};

// Installs listing roots for the object's life.
class ScopedListingRoots {
public:
    explicit ScopedListingRoots(machine::SerialListingRoots roots) : saved_(machine::serialListingRoots()) {
        machine::setSerialListingRoots(std::move(roots));
    }
    ~ScopedListingRoots() { machine::setSerialListingRoots(saved_); }
    ScopedListingRoots(const ScopedListingRoots&) = delete;
    ScopedListingRoots& operator=(const ScopedListingRoots&) = delete;

private:
    machine::SerialListingRoots saved_;
};

// Descriptors open in this process.
inline int openDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

} // namespace q7n::test
