// The serial port driver on the terminal interface (see serial_driver.h for its guarantees).
//
// All calls come from the main thread or from the cooperative print thread, which never run at
// the same time, so the slot table needs no lock.

#include "machine/serial_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#include "machine/serial_ports.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"
#include "platform/system/user_defaults.h"

Boolean gSerialRefUsed[kSerialSlotCount] = {};
Boolean gSerialInitialized = 0;
SerialFuncRec gSerialFunc[kSerialSlotCount] = {};

namespace {

constexpr short kInvalid = -1;
constexpr short kNoDescriptor = -50;
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;

q7n::machine::SerialListingRoots gRoots;

// Per slot: the far side hung up. Set by the reads, writes and checks that meet the hang-up,
// cleared when the slot is taken by an open; a hung-up descriptor never answers again.
bool gHungUp[kSerialSlotCount] = {};

// The descriptor reports the hang-up or an error condition right now.
bool pollsHungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A call on the descriptor failed in the way a line that is gone fails.
bool lineGoneErrno(int e) {
    return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE || e == EBADF;
}

short errnoResult() {
    return errno > 0 && errno <= SHRT_MAX ? short(errno) : kInvalid;
}

// The slot of a valid handle, or -1.
int slotOf(short handle) {
    const auto h = static_cast<unsigned short>(handle);
    if ((h >> 8) != (kSerialHandleBase >> 8)) return -1;
    const int slot = h & 0xFF;
    if (slot >= kSerialSlotCount || !gSerialRefUsed[slot]) return -1;
    return slot;
}

// speed_t constants of the rates termios knows.
bool speedFor(long rate, speed_t* out) {
    static const std::pair<long, speed_t> kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [r, s] : kRates) {
        if (r == rate) {
            *out = s;
            return true;
        }
    }
    return false;
}

enum class LineWait { Ready, TimedOut, HungUp };

// Waits until fd has a byte to read, or until waitMicros have passed on the clock in use. Each
// step polls the line for 1 ms; a clock that did not move during that step (a test's fake clock)
// is moved by the step's 1 ms, so that every wait ends. A hung-up line ends the wait at once, so
// a closed far side never turns the wait into a busy loop.
LineWait waitReadable(int fd, std::int64_t waitMicros) {
    const std::int64_t start = q7n::time::clock().monotonicMicros();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const std::int64_t before = q7n::time::clock().monotonicMicros();
        const int r = ::poll(&p, 1, waitMicros > 0 ? 1 : 0);
        if (r > 0) {
            if (p.revents & POLLIN) return LineWait::Ready;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return LineWait::HungUp;
        } else if (r < 0 && errno != EINTR) {
            return LineWait::HungUp;
        }
        std::int64_t now = q7n::time::clock().monotonicMicros();
        if (now - start >= waitMicros) return LineWait::TimedOut;
        if (now == before) {
            q7n::time::sleepMicros(1000);
            now = q7n::time::clock().monotonicMicros();
            if (now - start >= waitMicros) return LineWait::TimedOut;
        }
    }
}

std::string readFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

long readHex(const std::filesystem::path& file) {
    const std::string s = readFirstLine(file);
    if (s.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 16);
    return end && *end == 0 ? v : -1;
}

long readDecimal(const std::filesystem::path& file) {
    const std::string s = readFirstLine(file);
    if (s.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? v : -1;
}

// The USB device folder above a tty's device folder: the first one holding idVendor.
std::filesystem::path usbDeviceOf(const std::filesystem::path& deviceDir) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::canonical(deviceDir, ec);
    if (ec) return {};
    for (int up = 0; up < 8 && !dir.empty(); ++up) {
        if (std::filesystem::exists(dir / "idVendor", ec)) return dir;
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

// The number after the kernel name's letters ("ttyUSB12" -> 12), for ordering.
long kernelNumber(const std::string& name) {
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    return i < name.size() ? std::strtol(name.c_str() + i, nullptr, 10) : -1;
}

std::string adapterName(const std::string& kernelName, const std::filesystem::path& deviceDir) {
    const std::filesystem::path usb = usbDeviceOf(deviceDir);
    if (usb.empty()) return "usbmodem" + kernelName;
    const long vendor = readHex(usb / "idVendor");
    const std::string serial = readFirstLine(usb / "serial");
    switch (vendor) {
    case 0x0403:
        return "usbserial-" + (serial.empty() ? kernelName : serial);
    case 0x10C4:
        return "SLAB_USBtoUART";
    case 0x06CD: {
        // The dual-port adapter names its ports P1.1 and P2.2 after a location of the adapter.
        long port = readDecimal(deviceDir / "port_number");
        if (port < 0) port = 0;
        const long bus = std::max(0L, readDecimal(usb / "busnum"));
        const long dev = std::max(0L, readDecimal(usb / "devnum"));
        char buf[96]; // room for every value of the four numbers
        std::snprintf(buf, sizeof buf, "USA28X%lX%02lXP%ld.%ld", bus, dev, port + 1, port + 1);
        return buf;
    }
    case 0x067B:
        return "usbserial";
    default:
        return "usbmodem" + (serial.empty() ? kernelName : serial);
    }
}

} // namespace

namespace q7n::machine {

std::vector<SerialPortEntry> listUsbSerialPorts(const SerialListingRoots& roots) {
    std::vector<std::string> kernelNames;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(roots.sysfsTty, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("ttyUSB", 0) == 0 || n.rfind("ttyACM", 0) == 0) kernelNames.push_back(n);
    }
    std::sort(kernelNames.begin(), kernelNames.end(), [](const std::string& a, const std::string& b) {
        const std::string pa = a.substr(0, 6), pb = b.substr(0, 6);
        if (pa != pb) return pa < pb;
        return kernelNumber(a) < kernelNumber(b);
    });

    std::vector<SerialPortEntry> out;
    std::map<std::string, int> seen;
    for (const std::string& k : kernelNames) {
        std::string name = adapterName(k, roots.sysfsTty / k / "device");
        const int n = ++seen[name];
        if (n > 1) name += std::to_string(n);
        out.push_back({name, (roots.dev / k).string()});
    }
    return out;
}

std::vector<SerialPortEntry> configuredSerialPorts() {
    std::vector<SerialPortEntry> out;
    const auto v = UserDefaults::standard().object(kSerialPortsKey);
    if (!v || !v->array()) return out;
    for (const plist::Value& e : *v->array()) {
        const plist::Dict* d = e.dict();
        if (!d) continue;
        const auto name = d->find("name");
        const auto path = d->find("path");
        if (name == d->end() || path == d->end() || !name->second.string() || !path->second.string())
            continue;
        if (name->second.string()->empty() || path->second.string()->empty()) continue;
        out.push_back({*name->second.string(), *path->second.string()});
    }
    return out;
}

std::vector<SerialPortEntry> listSerialPorts() {
    std::vector<SerialPortEntry> out = configuredSerialPorts();
    for (auto& e : listUsbSerialPorts(gRoots)) out.push_back(std::move(e));
    return out;
}

bool serialParamSettings(long rate, char parity, short dataBits, short stopBits, char flow, termios* out) {
    speed_t speed;
    if (!speedFor(rate, &speed)) return false;
    termios t{};
    ::cfmakeraw(&t);
    // Reads wait at most a second, as at open, whatever the raw set-up chose.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 10;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    switch (dataBits) {
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    case 8:
        t.c_cflag |= CS8;
        break;
    default:
        t.c_cflag |= CS5;
        break;
    }
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    if (parity == 'E' || parity == 'e') t.c_cflag |= PARENB;
    if (parity == 'O' || parity == 'o') t.c_cflag |= PARENB | PARODD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (flow == 'x') {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = kXon;
        t.c_cc[VSTOP] = kXoff;
    } else if (flow == 'c') {
        t.c_cflag |= CRTSCTS;
    }
    *out = t;
    return true;
}

void setSerialListingRoots(SerialListingRoots roots) {
    gRoots = std::move(roots);
}

SerialListingRoots serialListingRoots() {
    return gRoots;
}

bool serialLineHungUp(short handle) {
    const int slot = slotOf(handle);
    if (slot < 0 || gSerialFunc[slot].fd <= 0) return false;
    if (!gHungUp[slot] && pollsHungUp(gSerialFunc[slot].fd)) gHungUp[slot] = true;
    return gHungUp[slot];
}

void resetSerialDriverForTest() {
    resetSerialPortsForTest();
    for (int slot = 0; slot < kSerialSlotCount; ++slot) {
        if (gSerialRefUsed[slot]) SerialFunc_CloseDriver(short(kSerialHandleBase + slot));
    }
    gSerialInitialized = 0;
}

} // namespace q7n::machine

short SerialFunc_Init() {
    if (gSerialInitialized) return -1;
    gSerialInitialized = 1;
    std::fill(std::begin(gSerialRefUsed), std::end(gSerialRefUsed), Boolean(0));
    return 0;
}

short SerialFunc_GetSerialPortList(Str255 names[], Str255 paths[], short* count) {
    if (!count) return 0;
    const short cap = *count;
    short n = 0;
    for (const auto& e : q7n::machine::listSerialPorts()) {
        if (n >= cap) break;
        // A path that does not fit whole could only open some other file.
        if (e.path.size() > 255) continue;
        q7n::toPascal(e.name, names[n], 127);
        q7n::toPascal(e.path, paths[n], 255);
        ++n;
    }
    *count = n;
    return n;
}

short SerialFunc_OpenSerialDriver(const unsigned char* nameOrPath, short* handle) {
    if (!nameOrPath || !handle) return kInvalid;
    std::string path = q7n::fromPascal(nameOrPath);
    if (!path.empty() && path[0] != '/') {
        for (const auto& e : q7n::machine::listSerialPorts()) {
            if (e.name == path) {
                path = e.path;
                break;
            }
        }
    }
    if (path.empty()) return kInvalid;

    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kInvalid;
    if (fd == 0) {
        // Descriptor 0 marks an empty slot record; keep the device on another number.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) return kInvalid;
        fd = moved;
    }
    if (fd > SHRT_MAX) {
        ::close(fd);
        return kInvalid;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return kInvalid;
    }

    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return kInvalid;
    }
    termios t = saved;
    t.c_cflag |= CREAD | CLOCAL;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ISIG | IEXTEN);
    // Bytes arrive as the device sent them: a line's CR must not turn into LF, nor the high bit
    // be stripped (a device's default settings often do both).
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 10;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return kInvalid;
    }

    const short slot = GetNewTable();
    if (slot < 0) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::close(fd);
        return kInvalid;
    }
    gSerialFunc[slot].fd = short(fd);
    gSerialFunc[slot].saved = saved;
    gHungUp[slot] = false;
    *handle = short(kSerialHandleBase + slot);
    return 0;
}

short SerialFunc_Send(short handle, unsigned char* data, long* len) {
    const int slot = slotOf(handle);
    if (slot < 0 || !len) return kInvalid;
    if (*len < 0 || (*len > 0 && !data)) {
        *len = -1;
        return 0;
    }
    ssize_t r;
    do {
        r = ::write(gSerialFunc[slot].fd, data, size_t(*len));
    } while (r < 0 && errno == EINTR);
    if (r < 0 && lineGoneErrno(errno)) gHungUp[slot] = true;
    *len = long(r);
    return 0;
}

short SerialFunc_Read(short handle, unsigned char* buf, long* len, short ticks) {
    const int slot = slotOf(handle);
    if (slot < 0 || !len) return kInvalid;
    const long want = *len;
    *len = 0;
    if (want <= 0) return 0;
    if (!buf) return kInvalid;
    const long t = ticks > 0 ? ticks : 0;
    const std::int64_t waitMicros = (t / 60) * 1'000'000 + (t % 60) * 16'666;
    const int fd = gSerialFunc[slot].fd;
    long got = 0;
    while (got < want) {
        const LineWait wait = waitReadable(fd, waitMicros);
        if (wait != LineWait::Ready) {
            if (wait == LineWait::HungUp) gHungUp[slot] = true;
            *len = got;
            return 1;
        }
        // What is waiting is taken in one read; the count and the result are those of reading
        // byte by byte.
        const ssize_t r = ::read(fd, buf + got, std::size_t(want - got));
        if (r > 0) {
            got += r;
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
            // A readable line that gives no byte has reached its end (the far side hung up);
            // waiting again would only spin until the time-out.
            if (r == 0 || lineGoneErrno(errno)) gHungUp[slot] = true;
            *len = got;
            return 1;
        }
    }
    *len = got;
    return 0;
}

short SerialFunc_SerGetBuf(short handle, long* count) {
    const int slot = slotOf(handle);
    if (slot < 0 || !count) return kInvalid;
    if (gSerialFunc[slot].fd == 0) return kNoDescriptor;
    int n = 0;
    if (::ioctl(gSerialFunc[slot].fd, FIONREAD, &n) != 0) {
        *count = 0;
        return errnoResult();
    }
    *count = n;
    return 0;
}

short SerialFunc_GetStatus(short handle, long* bits) {
    const int slot = slotOf(handle);
    if (slot < 0 || !bits) return kInvalid;
    if (gSerialFunc[slot].fd == 0) return kNoDescriptor;
    *bits = 0;
    int lines = 0;
    if (::ioctl(gSerialFunc[slot].fd, TIOCMGET, &lines) != 0) return errnoResult();
    if (lines & TIOCM_CTS) *bits |= 0x20;
    if (lines & TIOCM_DSR) *bits |= 0x100;
    return 0;
}

short SerialFunc_SetBaudRate(short handle, long rate) {
    const int slot = slotOf(handle);
    if (slot < 0) return kInvalid;
    speed_t speed;
    if (!speedFor(rate, &speed)) return EINVAL;
    termios t{};
    if (::tcgetattr(gSerialFunc[slot].fd, &t) != 0) return errnoResult();
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return errnoResult();
    if (::tcsetattr(gSerialFunc[slot].fd, TCSANOW, &t) != 0) return errnoResult();
    return 0;
}

short SerialFunc_SetParam(short handle, long rate, char parity, short dataBits, short stopBits, char flow) {
    const int slot = slotOf(handle);
    if (slot < 0) return kInvalid;
    termios t{};
    if (!q7n::machine::serialParamSettings(rate, parity, dataBits, stopBits, flow, &t)) return EINVAL;
    if (::tcsetattr(gSerialFunc[slot].fd, TCSANOW, &t) != 0) return errnoResult();
    return 0;
}

short SerialFunc_Flush(short handle) {
    const int slot = slotOf(handle);
    if (slot < 0) return kInvalid;
    if (gSerialFunc[slot].fd == 0) return kNoDescriptor;
    if (::tcflush(gSerialFunc[slot].fd, TCOFLUSH) != 0) return errnoResult();
    return 0;
}

void SerialFunc_CloseDriver(short handle) {
    const int slot = slotOf(handle);
    if (slot < 0) return;
    const int fd = gSerialFunc[slot].fd;
    if (fd > 0) {
        ::tcsetattr(fd, TCSANOW, &gSerialFunc[slot].saved);
        ::close(fd);
    }
    gSerialFunc[slot].fd = 0;
    gHungUp[slot] = false;
    DisposeTable(handle);
}

short GetNewTable() {
    for (int slot = 0; slot < kSerialSlotCount; ++slot) {
        if (!gSerialRefUsed[slot]) {
            gSerialRefUsed[slot] = 1;
            return short(slot);
        }
    }
    return -1;
}

void DisposeTable(short handle) {
    const int slot = slotOf(handle);
    if (slot >= 0) gSerialRefUsed[slot] = 0;
}

short GetRefToTableNo(short handle) {
    return short(slotOf(handle));
}
