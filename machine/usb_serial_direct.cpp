// The USB-direct serial adapter (see usb_serial_direct.h for its guarantees).
//
// Invariants: 0 <= count <= 1024, and the first count bytes of the store are the bytes received
// and not yet taken, oldest first. inPipe and outPipe are both set or both 0, and name pipes of
// pipeInterface. Once removed is set it stays set; no transfer reaches the device after it.

#include "machine/usb_serial_direct.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "machine/serial_ports.h"
#include "machine/usb_direct_bus.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/run_loop.h"

struct USBSerial_Tag {
    std::unique_ptr<q7n::machine::UsbDirectDevice> device; // the matched device
    UInt8 interfaceService = 0;                            // the interface being opened last
    bool hasPipeInterface = false;                         // pipeInterface was opened and is in use
    UInt8 pipeInterface = 0;
    UInt8 inPipe = 0;
    UInt8 outPipe = 0;
    char store[kUSBSerialStoreSize] = {};
    long count = 0;
    UInt8 busy = 0; // reserved for asynchronous transfers
    UInt8 removed = 0;
    long removalWatch = 0;                 // the bus's watch id; 0 none
    q7n::runloop::TimerId removalPump = 0; // the run-loop timer that takes the bus's events
    USBSerialTerminatedProc callback = nullptr;
    void* userData = nullptr;
};

USBSerial_Tag* gUSBSerialPtr = nullptr;
Boolean gBusyUSBSerialGetBuff = 0;
Boolean gInUseThread = 0;

namespace q7n::machine::usb_direct {
namespace {

constexpr UInt32 kSendTimeoutMs = 1000;
constexpr UInt32 kFillTimeoutMs = 1000;
constexpr int kExclusiveRetries = 10;
constexpr long kExclusiveWaitTicks = 60;
// Alternate setting 1 of an interface without endpoints is scanned over this many pipe references,
// whatever endpoint count it reports.
constexpr UInt8 kAlternatePipeScan = 13;
constexpr UInt8 kAlternateSetting = 1;
constexpr UInt8 kBulk = 2;
constexpr UInt8 kDirectionIn = 1;
constexpr UInt8 kDirectionOut = 0;
// How often the main run loop takes the bus's removal events.
constexpr double kRemovalPollSeconds = 0.25;
constexpr long kTerminatedUserData = 0x1234;

bool hasPipes(const USBSerial_Tag* port) {
    return port->hasPipeInterface && port->inPipe != 0 && port->outPipe != 0;
}

// Clears the busy flag of the fill on every return.
struct FillGuard {
    FillGuard() { gBusyUSBSerialGetBuff = 1; }
    ~FillGuard() { gBusyUSBSerialGetBuff = 0; }
    FillGuard(const FillGuard&) = delete;
    FillGuard& operator=(const FillGuard&) = delete;
};

// Fills the receive store: up to two reads into its free part, the second only when the first
// received nothing. *stored := the bytes stored, 0 after a failure.
IOReturn fillStore(USBSerial_Tag* port, long* stored) {
    FillGuard guard;
    *stored = 0;
    if (port->removed) return kIOReturnNotReady;
    if (!hasPipes(port)) return kIOReturnNotOpen;
    for (int pass = 0; pass < 2; ++pass) {
        if (port->count > kUSBSerialStoreSize - 1) break;
        UInt32 got = UInt32(kUSBSerialStoreSize - port->count);
        const UInt32 room = got;
        IOReturn r = port->device->readPipe(port->pipeInterface, port->inPipe, port->store + port->count,
                                            &got, kFillTimeoutMs);
        // A quiet line ends the wait with a time-out: what arrived (often nothing) is the answer,
        // not a sign that the device has gone.
        if (r == kIOReturnTimeout) r = kIOReturnSuccess;
        if (r != kIOReturnSuccess && r != kIOReturnOverrun) {
            port->removed = 1;
            return r;
        }
        port->count += long(std::min(got, room));
        if (got != 0) break;
    }
    *stored = port->count;
    return kIOReturnSuccess;
}

void pollRemovals() {
    usbDirectBus().pollEvents();
}

IOReturn readOnce(USBSerial_Tag* port, char* buf, unsigned long* len, UInt32 timeoutMs) {
    if (!len) return kIOReturnBadArgument;
    if (!port || (!buf && *len != 0)) {
        *len = 0;
        return kIOReturnBadArgument;
    }
    if (port->removed || !hasPipes(port)) {
        *len = 0;
        return port->removed ? kIOReturnNotReady : kIOReturnNotOpen;
    }
    UInt32 n = UInt32(std::min<unsigned long>(*len, 0xFFFFFFFFul));
    const IOReturn r = port->device->readPipe(port->pipeInterface, port->inPipe, buf, &n, timeoutMs);
    *len = n;
    return r;
}

} // namespace
} // namespace q7n::machine::usb_direct

namespace usbdirect = q7n::machine::usb_direct;

USBSerial_Tag* USBSerialOpen() {
    auto device = q7n::machine::usbDirectBus().findDevice(kUSBDirectSerialVendor, kUSBDirectSerialProduct);
    if (!device) return nullptr;
    auto* port = new USBSerial_Tag;
    port->device = std::move(device);
    // Without a removal watch the adapter still works; its loss then shows as a failed read.
    if (USBSerialAddTerminatedNotification(port) != kIOReturnSuccess)
        DebugPrintfWithTime("USB_Serial: no removal notification");
    if (USBSerialOpenDevice(port) != kIOReturnSuccess) {
        USBSerialClose(port);
        return nullptr;
    }
    return port;
}

void USBSerialClose(USBSerial_Tag* port) {
    if (!port) return;
    USBSerialCloseInterface(port);
    USBSerialCloseDevice(port);
    if (port->removalWatch) q7n::machine::usbDirectBus().unwatchRemoval(port->removalWatch);
    if (port->removalPump) q7n::runloop::RunLoop::main().invalidate(port->removalPump);
    delete port;
}

IOReturn USBSerialAddTerminatedNotification(USBSerial_Tag* port) {
    if (!port || !port->device) return kIOReturnBadArgument;
    auto& bus = q7n::machine::usbDirectBus();
    port->removalWatch = bus.watchRemoval(*port->device, [port] { USBSerialRawDeviceRemoved(port); });
    if (port->removalWatch == 0) return kIOReturnUnsupported;
    port->removalPump = q7n::runloop::RunLoop::main().addTimer(
        usbdirect::kRemovalPollSeconds, usbdirect::kRemovalPollSeconds, true, usbdirect::pollRemovals);
    return kIOReturnSuccess;
}

IOReturn USBSerialOpenDevice(USBSerial_Tag* port) {
    if (!port || !port->device) return kIOReturnBadArgument;
    q7n::machine::UsbDirectDevice& device = *port->device;
    IOReturn r = device.open();
    for (int retry = 0; retry < usbdirect::kExclusiveRetries && r == kIOReturnExclusiveAccess; ++retry) {
        q7n::time::sleepTicks(usbdirect::kExclusiveWaitTicks);
        r = device.open();
    }
    if (r != kIOReturnSuccess) return r;

    UInt8 configurations = 0;
    r = device.configurationCount(&configurations);
    if (r == kIOReturnSuccess && configurations == 0) r = kIOReturnNotFound;
    UInt8 value = 0;
    if (r == kIOReturnSuccess) r = device.firstConfigurationValue(&value);
    if (r == kIOReturnSuccess) r = device.setConfiguration(value);
    if (r != kIOReturnSuccess) {
        USBSerialCloseDevice(port);
        return r;
    }
    // Every interface is opened in turn; the last one that opens is the one in use.
    for (UInt8 interface : device.interfaces()) {
        port->interfaceService = interface;
        USBSerialOpenInterface(port);
    }
    return kIOReturnSuccess;
}

IOReturn USBSerialOpenInterface(USBSerial_Tag* port) {
    if (!port || !port->device) return kIOReturnBadArgument;
    q7n::machine::UsbDirectDevice& device = *port->device;
    const UInt8 interface = port->interfaceService;
    IOReturn r = device.openInterface(interface);
    if (r != kIOReturnSuccess) return r;
    UInt8 endpoints = 0;
    r = device.endpointCount(interface, &endpoints);
    if (r == kIOReturnSuccess && endpoints == 0) {
        r = device.setAlternateSetting(interface, usbdirect::kAlternateSetting);
        if (r == kIOReturnSuccess) r = device.endpointCount(interface, &endpoints);
        endpoints = usbdirect::kAlternatePipeScan;
    }
    if (r != kIOReturnSuccess) {
        device.closeInterface(interface);
        return r;
    }
    // Pipe references found on an earlier interface mean nothing on this one.
    port->hasPipeInterface = true;
    port->pipeInterface = interface;
    port->inPipe = 0;
    port->outPipe = 0;
    return USBSerialOpenPipes(port, endpoints);
}

IOReturn USBSerialOpenPipes(USBSerial_Tag* port, UInt8 pipeCount) {
    if (!port || !port->device || !port->hasPipeInterface) return kIOReturnBadArgument;
    UInt8 in = 0;
    UInt8 out = 0;
    for (UInt8 pipe = 1; pipe <= pipeCount; ++pipe) {
        q7n::machine::UsbPipeProperties p;
        const IOReturn r = port->device->pipeProperties(port->pipeInterface, pipe, &p);
        if (r != kIOReturnSuccess) return r;
        if (p.transferType != usbdirect::kBulk) continue;
        if (p.direction == usbdirect::kDirectionIn && in == 0) in = pipe;
        if (p.direction == usbdirect::kDirectionOut && out == 0) out = pipe;
    }
    if (in != 0 && out != 0) {
        port->inPipe = in;
        port->outPipe = out;
    }
    return kIOReturnSuccess;
}

void USBSerialCloseInterface(USBSerial_Tag* port) {
    if (!port || !port->device || !port->hasPipeInterface) return;
    port->device->closeInterface(port->pipeInterface);
    port->hasPipeInterface = false;
    port->inPipe = 0;
    port->outPipe = 0;
}

void USBSerialCloseDevice(USBSerial_Tag* port) {
    if (port && port->device) port->device->close();
}

void USBSerialRawDeviceRemoved(void* reference) {
    auto* port = static_cast<USBSerial_Tag*>(reference);
    if (!port) return;
    port->removed = 1;
    // The callback may close and free the adapter: nothing touches it afterwards.
    if (port->callback) port->callback(port, port->userData);
}

IOReturn USBSerialSetTerminatedNotifer(USBSerial_Tag* port, USBSerialTerminatedProc callback, void* data) {
    if (!port || !callback) return kIOReturnBadArgument;
    port->callback = callback;
    port->userData = data;
    return kIOReturnSuccess;
}

IOReturn USBSerialSend(USBSerial_Tag* port, char* data, unsigned long len) {
    if (!port || (!data && len != 0)) return kIOReturnBadArgument;
    if (port->removed) return kIOReturnNotReady;
    if (!usbdirect::hasPipes(port)) return kIOReturnNotOpen;
    UInt32 n = UInt32(std::min<unsigned long>(len, 0xFFFFFFFFul));
    return port->device->writePipe(port->pipeInterface, port->outPipe, data, &n, usbdirect::kSendTimeoutMs);
}

IOReturn USBSerialRead(USBSerial_Tag* port, char* buf, long* len) {
    if (!len) return kIOReturnBadArgument;
    if (!port || (!buf && *len > 0)) {
        *len = 0;
        return kIOReturnBadArgument;
    }
    const long wanted = std::max(*len, 0L);
    if (port->count < wanted && !gInUseThread) {
        long stored = 0;
        const IOReturn r = usbdirect::fillStore(port, &stored);
        if (r != kIOReturnSuccess) {
            // Nothing was taken: the caller must not read its buffer as data.
            *len = 0;
            return r;
        }
    }
    const long taken = std::min(wanted, port->count);
    if (taken > 0) {
        std::memcpy(buf, port->store, std::size_t(taken));
        std::memmove(port->store, port->store + taken, std::size_t(port->count - taken));
        port->count -= taken;
    }
    *len = taken;
    return kIOReturnSuccess;
}

IOReturn USBSerialGetBuff(USBSerial_Tag* port, long* count) {
    long local = 0;
    if (!count) count = &local;
    *count = 0;
    if (!port) return kIOReturnBadArgument;
    if (gInUseThread) return kIOReturnSuccess;
    return usbdirect::fillStore(port, count);
}

long USBSerialCheck(char* first) {
    char ignored = 0;
    if (!first) first = &ignored;
    *first = 0;
    if (!gUSBSerialPtr || gBusyUSBSerialGetBuff) return 0;
    gInUseThread = 1;
    long stored = 0;
    usbdirect::fillStore(gUSBSerialPtr, &stored);
    if (stored > 0) *first = gUSBSerialPtr->store[0];
    gInUseThread = 0;
    return stored;
}

IOReturn USBSerialReadImmediate(USBSerial_Tag* port, char* buf, unsigned long* len) {
    return usbdirect::readOnce(port, buf, len, 0);
}

IOReturn USBSerialReadWithTO(USBSerial_Tag* port, char* buf, unsigned long* len, short ticks) {
    // A wait of no ticks is as short as the bus allows, never a wait without limit.
    const UInt32 ms = UInt32(std::max<long>(1, long(ticks) * 1000 / 60));
    return usbdirect::readOnce(port, buf, len, ms);
}

bool startUSBDirectSerial() {
    if (gUSBSerialPtr) return true;
    gUSBSerialPtr = USBSerialOpen();
    if (!gUSBSerialPtr) return false;
    USBSerialSetTerminatedNotifer(gUSBSerialPtr, terminatedUSB,
                                  reinterpret_cast<void*>(usbdirect::kTerminatedUserData));
    return true;
}

namespace q7n::machine {

long usbSerialStoredCount(const USBSerial_Tag* port) {
    return port ? port->count : 0;
}

bool usbSerialRemoved(const USBSerial_Tag* port) {
    return port && port->removed;
}

UInt8 usbSerialInPipe(const USBSerial_Tag* port) {
    return port ? port->inPipe : 0;
}

UInt8 usbSerialOutPipe(const USBSerial_Tag* port) {
    return port ? port->outPipe : 0;
}

} // namespace q7n::machine
