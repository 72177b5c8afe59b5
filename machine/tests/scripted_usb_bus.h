// A scripted USB bus for the USB-direct adapter's tests: one device whose descriptors, open
// answers, incoming bytes and transfer results the test writes down, recording every transfer.
// Unplugging it makes every later transfer fail and reports the removal at the next pollEvents.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/usb_direct_bus.h"
#include "machine/usb_serial_direct.h"

namespace q7n::test {

using q7n::machine::UsbPipeProperties;

inline UsbPipeProperties bulkIn(UInt8 endpoint) {
    return {1, endpoint, 2, 64, 0};
}
inline UsbPipeProperties bulkOut(UInt8 endpoint) {
    return {0, endpoint, 2, 64, 0};
}
inline UsbPipeProperties interruptIn(UInt8 endpoint) {
    return {1, endpoint, 3, 8, 1};
}

struct ScriptedUsbInterface {
    UInt8 number = 0;
    // The endpoints of each alternate setting, setting 0 first.
    std::vector<std::vector<UsbPipeProperties>> settings;
    IOReturn openResult = kIOReturnSuccess;
};

// One read of the IN pipe: the bytes that have arrived (given out as far as the read asks; the
// rest waits for the next read) and its result.
struct ScriptedRead {
    std::string bytes;
    IOReturn result = kIOReturnSuccess;
};

struct ScriptedWrite {
    UInt8 interface;
    UInt8 pipe;
    std::string bytes;
    UInt32 timeoutMs;
};

struct ScriptedReadCall {
    UInt8 interface;
    UInt8 pipe;
    UInt32 asked;
    UInt32 timeoutMs;
};

// What the device holds and what happened to it; kept by the bus, since the driver frees the
// device object when it closes.
struct ScriptedUsbState {
    bool present = true;
    UInt16 vendor = kUSBDirectSerialVendor;
    UInt16 product = kUSBDirectSerialProduct;
    int exclusiveOpens = 0; // opens that answer kIOReturnExclusiveAccess before one succeeds
    UInt8 configurations = 1;
    UInt8 configurationValue = 1;
    std::vector<ScriptedUsbInterface> interfaces{
        {0, {{interruptIn(1), bulkIn(2), bulkOut(3)}}, kIOReturnSuccess}};
    std::deque<ScriptedRead> reads;    // nothing scripted: a read gets nothing
    std::deque<IOReturn> writeResults; // nothing scripted: a write succeeds
    bool unplugged = false;

    int openCalls = 0;
    bool open = false;
    UInt8 configured = 0;
    std::map<UInt8, UInt8> claimed; // interface -> alternate setting
    std::vector<ScriptedWrite> writes;
    std::vector<ScriptedReadCall> readCalls;
    bool removalPending = false;
};

class ScriptedUsbDevice final : public q7n::machine::UsbDirectDevice {
public:
    explicit ScriptedUsbDevice(ScriptedUsbState& s) : s_(s) {}

    SInt32 open() override {
        ++s_.openCalls;
        if (s_.unplugged) return kIOReturnNoDevice;
        if (s_.exclusiveOpens > 0) {
            --s_.exclusiveOpens;
            return kIOReturnExclusiveAccess;
        }
        s_.open = true;
        return kIOReturnSuccess;
    }
    void close() override {
        s_.claimed.clear();
        s_.open = false;
    }
    SInt32 configurationCount(UInt8* count) override {
        *count = s_.configurations;
        return kIOReturnSuccess;
    }
    SInt32 firstConfigurationValue(UInt8* value) override {
        *value = s_.configurationValue;
        return kIOReturnSuccess;
    }
    SInt32 setConfiguration(UInt8 value) override {
        if (!s_.open) return kIOReturnNotOpen;
        s_.configured = value;
        return kIOReturnSuccess;
    }
    std::vector<UInt8> interfaces() override {
        std::vector<UInt8> numbers;
        for (const auto& i : s_.interfaces) numbers.push_back(i.number);
        return numbers;
    }
    SInt32 openInterface(UInt8 interface) override {
        const ScriptedUsbInterface* i = find(interface);
        if (!i || !s_.open) return kIOReturnNotOpen;
        if (i->openResult != kIOReturnSuccess) return i->openResult;
        s_.claimed[interface] = 0;
        return kIOReturnSuccess;
    }
    void closeInterface(UInt8 interface) override { s_.claimed.erase(interface); }
    SInt32 endpointCount(UInt8 interface, UInt8* count) override {
        const auto* pipes = current(interface);
        if (!pipes) return kIOReturnNotOpen;
        *count = UInt8(pipes->size());
        return kIOReturnSuccess;
    }
    SInt32 setAlternateSetting(UInt8 interface, UInt8 setting) override {
        const ScriptedUsbInterface* i = find(interface);
        if (!i || !s_.claimed.count(interface) || setting >= i->settings.size()) return kIOReturnBadArgument;
        s_.claimed[interface] = setting;
        return kIOReturnSuccess;
    }
    SInt32 pipeProperties(UInt8 interface, UInt8 pipe, UsbPipeProperties* p) override {
        const auto* pipes = current(interface);
        if (!pipes || pipe < 1 || pipe > pipes->size()) return kIOReturnBadArgument;
        *p = (*pipes)[pipe - 1];
        return kIOReturnSuccess;
    }
    SInt32 writePipe(UInt8 interface, UInt8 pipe, const char* data, UInt32* len, UInt32 timeoutMs) override {
        if (s_.unplugged) {
            *len = 0;
            return kIOReturnNoDevice;
        }
        s_.writes.push_back({interface, pipe, std::string(data, *len), timeoutMs});
        if (s_.writeResults.empty()) return kIOReturnSuccess;
        const IOReturn r = s_.writeResults.front();
        s_.writeResults.pop_front();
        if (r != kIOReturnSuccess) *len = 0;
        return r;
    }
    SInt32 readPipe(UInt8 interface, UInt8 pipe, char* buf, UInt32* len, UInt32 timeoutMs) override {
        s_.readCalls.push_back({interface, pipe, *len, timeoutMs});
        const UInt32 asked = *len;
        *len = 0;
        if (s_.unplugged) return kIOReturnNoDevice;
        if (s_.reads.empty()) return kIOReturnSuccess;
        ScriptedRead& next = s_.reads.front();
        const IOReturn r = next.result;
        const std::size_t n = std::min<std::size_t>(asked, next.bytes.size());
        next.bytes.copy(buf, n);
        *len = UInt32(n);
        next.bytes.erase(0, n);
        if (next.bytes.empty()) s_.reads.pop_front();
        return r;
    }

private:
    const ScriptedUsbInterface* find(UInt8 interface) const {
        for (const auto& i : s_.interfaces)
            if (i.number == interface) return &i;
        return nullptr;
    }
    const std::vector<UsbPipeProperties>* current(UInt8 interface) const {
        const ScriptedUsbInterface* i = find(interface);
        const auto at = s_.claimed.find(interface);
        if (!i || at == s_.claimed.end() || at->second >= i->settings.size()) return nullptr;
        return &i->settings[at->second];
    }

    ScriptedUsbState& s_;
};

class ScriptedUsbBus final : public q7n::machine::UsbDirectBus {
public:
    ScriptedUsbState state;

    std::unique_ptr<q7n::machine::UsbDirectDevice> findDevice(UInt16 vendor, UInt16 product) override {
        ++finds;
        if (!state.present || state.unplugged || vendor != state.vendor || product != state.product)
            return nullptr;
        return std::make_unique<ScriptedUsbDevice>(state);
    }
    long watchRemoval(q7n::machine::UsbDirectDevice&, std::function<void()> removed) override {
        if (!canWatch) return 0;
        watches[++lastId] = std::move(removed);
        return lastId;
    }
    void unwatchRemoval(long id) override { watches.erase(id); }
    void pollEvents() override {
        if (!state.removalPending) return;
        state.removalPending = false;
        std::vector<long> ids;
        for (const auto& w : watches) ids.push_back(w.first);
        for (long id : ids) {
            const auto at = watches.find(id);
            if (at == watches.end()) continue;
            auto call = at->second;
            call();
        }
    }

    // The device is pulled out: transfers fail from now on, the removal is reported at the next
    // pollEvents.
    void unplug() {
        state.unplugged = true;
        state.removalPending = true;
    }

    bool canWatch = true;
    int finds = 0;
    std::map<long, std::function<void()>> watches;
    long lastId = 0;
};

} // namespace q7n::test
