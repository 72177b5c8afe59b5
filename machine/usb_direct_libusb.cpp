// The USB-direct adapter's bus on libusb-1.0.
//
// One library context for the process, made on first use; when the library cannot start (no USB
// file system, no permission) the bus finds no device. Removal comes from libusb's hot-plug
// notification: its callback only marks the watch, and pollEvents delivers the marks after the
// library has returned, since a removal callback closes the device and libusb forbids closing
// from inside its own callback.

#include <libusb.h>

#include <algorithm>
#include <map>
#include <utility>

#include "machine/usb_direct_bus.h"
#include "machine/usb_serial_direct.h"
#include "platform/log/debug_log.h"

namespace q7n::machine {
namespace {

// Turns libusb results into the codes the adapter driver decides on. Three of them steer it:
// exclusive access makes USBSerialOpenDevice wait and try again, a time-out counts as a quiet line
// in fillStore, and an overrun still keeps the bytes received.
IOReturn ioReturnOf(int libusbResult) {
    switch (libusbResult) {
    case LIBUSB_SUCCESS:
        return kIOReturnSuccess;
    case LIBUSB_ERROR_TIMEOUT:
        return kIOReturnTimeout;
    case LIBUSB_ERROR_OVERFLOW:
        return kIOReturnOverrun;
    case LIBUSB_ERROR_NO_DEVICE:
        return kIOReturnNoDevice;
    case LIBUSB_ERROR_BUSY:
        return kIOReturnExclusiveAccess;
    case LIBUSB_ERROR_ACCESS:
        return kIOReturnNotPrivileged;
    case LIBUSB_ERROR_NOT_FOUND:
        return kIOReturnNotFound;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kIOReturnBadArgument;
    case LIBUSB_ERROR_NO_MEM:
        return kIOReturnNoMemory;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return kIOReturnUnsupported;
    // Results without a case of their own, such as LIBUSB_ERROR_PIPE and LIBUSB_ERROR_IO, become
    // the general error, which fillStore takes as the loss of the device.
    default:
        return kIOReturnError;
    }
}

// The process's library context; null when libusb cannot start.
libusb_context* usbContext() {
    // The initializer runs once, so a failed start is remembered too: later calls return null
    // without trying or logging again.
    static libusb_context* context = [] {
        libusb_context* c = nullptr;
        const int r = libusb_init(&c);
        if (r != LIBUSB_SUCCESS) {
            DebugPrintfWithTime("USB access unavailable: %s", libusb_error_name(r));
            return static_cast<libusb_context*>(nullptr);
        }
        return c;
    }();
    return context;
}

// Owns one descriptor tree and frees it at scope end. Pointers taken from d die with it, and a
// copy would free the tree twice, hence the deleted copies.
struct ConfigDescriptor {
    libusb_config_descriptor* d = nullptr;
    ConfigDescriptor() = default;
    ConfigDescriptor(const ConfigDescriptor&) = delete;
    ConfigDescriptor& operator=(const ConfigDescriptor&) = delete;
    ~ConfigDescriptor() {
        if (d) libusb_free_config_descriptor(d);
    }
};

// Descriptor queries need only the device reference; claims and transfers need the open handle as
// well. claimed_ has entries only while handle_ is set, and it decides which alternate setting the
// pipe numbers refer to.
class LibusbDevice final : public UsbDirectDevice {
public:
    // Takes a reference of its own, because findDevice drops the list's references as soon as it
    // has its match.
    explicit LibusbDevice(libusb_device* device) : device_(libusb_ref_device(device)) {}
    ~LibusbDevice() override {
        // The handle has to be closed before the device reference is given up.
        close();
        libusb_unref_device(device_);
    }
    LibusbDevice(const LibusbDevice&) = delete;
    LibusbDevice& operator=(const LibusbDevice&) = delete;

    libusb_device* device() const { return device_; }

    SInt32 open() override {
        if (handle_) return kIOReturnSuccess;
        const int r = libusb_open(device_, &handle_);
        if (r != LIBUSB_SUCCESS) {
            // Keeps the rule that a non-null handle_ means open, which the other methods test.
            handle_ = nullptr;
            return ioReturnOf(r);
        }
        // The kernel's own driver, where one is bound, steps aside while this process holds an
        // interface and takes it back on release.
        libusb_set_auto_detach_kernel_driver(handle_, 1);
        return kIOReturnSuccess;
    }

    void close() override {
        if (!handle_) return;
        // Interfaces go back before the handle closes, since releasing needs the handle. Clearing
        // the map lets a later open start with nothing claimed.
        for (const auto& [number, setting] : claimed_) libusb_release_interface(handle_, number);
        claimed_.clear();
        libusb_close(handle_);
        handle_ = nullptr;
    }

    SInt32 configurationCount(UInt8* count) override {
        libusb_device_descriptor d{};
        const int r = libusb_get_device_descriptor(device_, &d);
        if (r != LIBUSB_SUCCESS) return ioReturnOf(r);
        *count = d.bNumConfigurations;
        return kIOReturnSuccess;
    }

    SInt32 firstConfigurationValue(UInt8* value) override {
        ConfigDescriptor c;
        // Index 0 selects the first descriptor. Its bConfigurationValue, which need not equal the
        // index, is what setConfiguration expects.
        const int r = libusb_get_config_descriptor(device_, 0, &c.d);
        if (r != LIBUSB_SUCCESS) return ioReturnOf(r);
        *value = c.d->bConfigurationValue;
        return kIOReturnSuccess;
    }

    SInt32 setConfiguration(UInt8 value) override {
        if (!handle_) return kIOReturnNotOpen;
        // Setting the active configuration again resets the device on some hosts: skip it.
        int active = -1;
        if (libusb_get_configuration(handle_, &active) == LIBUSB_SUCCESS && active == value)
            return kIOReturnSuccess;
        return ioReturnOf(libusb_set_configuration(handle_, value));
    }

    std::vector<UInt8> interfaces() override {
        std::vector<UInt8> numbers;
        ConfigDescriptor c;
        // Without an active configuration the list is empty, and USBSerialOpenDevice then opens no
        // interface.
        if (libusb_get_active_config_descriptor(device_, &c.d) != LIBUSB_SUCCESS) return numbers;
        for (int i = 0; i < c.d->bNumInterfaces; ++i) {
            const libusb_interface& in = c.d->interface[i];
            // The settings of one interface share its number, so the first one is enough; the test
            // guards against an empty array.
            if (in.num_altsetting > 0) numbers.push_back(in.altsetting[0].bInterfaceNumber);
        }
        return numbers;
    }

    SInt32 openInterface(UInt8 interface) override {
        if (!handle_) return kIOReturnNotOpen;
        // A second claim succeeds and leaves the recorded alternate setting as it is.
        if (claimed_.count(interface)) return kIOReturnSuccess;
        const int r = libusb_claim_interface(handle_, interface);
        if (r != LIBUSB_SUCCESS) return ioReturnOf(r);
        // The record starts at setting 0 and changes only when setAlternateSetting succeeds.
        claimed_[interface] = 0;
        return kIOReturnSuccess;
    }

    void closeInterface(UInt8 interface) override {
        if (!handle_ || !claimed_.count(interface)) return;
        libusb_release_interface(handle_, interface);
        claimed_.erase(interface);
    }

    // Reads the descriptor of the recorded setting. If setting 0 has no endpoints, the same call
    // after a successful switch to setting 1 returns the count of setting 1.
    SInt32 endpointCount(UInt8 interface, UInt8* count) override {
        ConfigDescriptor c;
        const libusb_interface_descriptor* d = setting(c, interface);
        if (!d) return kIOReturnNotFound;
        *count = d->bNumEndpoints;
        return kIOReturnSuccess;
    }

    SInt32 setAlternateSetting(UInt8 interface, UInt8 alternate) override {
        if (!handle_ || !claimed_.count(interface)) return kIOReturnNotOpen;
        const int r = libusb_set_interface_alt_setting(handle_, interface, alternate);
        if (r != LIBUSB_SUCCESS) return ioReturnOf(r);
        // Recorded only after the device has accepted the switch, so that pipe references keep
        // matching the endpoints really in use.
        claimed_[interface] = alternate;
        return kIOReturnSuccess;
    }

    SInt32 pipeProperties(UInt8 interface, UInt8 pipe, UsbPipeProperties* p) override {
        ConfigDescriptor c;
        const libusb_interface_descriptor* d = setting(c, interface);
        if (!d) return kIOReturnNotFound;
        // Pipe references start at 1 and the endpoint array at 0. With two endpoints, pipe 2 is
        // endpoint[1], while pipes 0 and 3 are refused.
        if (pipe < 1 || pipe > d->bNumEndpoints) return kIOReturnBadArgument;
        const libusb_endpoint_descriptor& e = d->endpoint[pipe - 1];
        // The address byte holds both direction and number: 0x82 gives direction 1 and number 2,
        // and 0x02 gives direction 0 and number 2.
        p->direction = (e.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN ? 1 : 0;
        p->number = e.bEndpointAddress & LIBUSB_ENDPOINT_ADDRESS_MASK;
        p->transferType = e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        p->maxPacketSize = e.wMaxPacketSize;
        p->interval = e.bInterval;
        return kIOReturnSuccess;
    }

    // The direction follows from the pipe's endpoint, not from the method called. The pipe must be
    // an out pipe here, for which libusb only reads the buffer; the const_cast relies on that.
    SInt32 writePipe(UInt8 interface, UInt8 pipe, const char* data, UInt32* len, UInt32 timeoutMs) override {
        return transfer(interface, pipe, const_cast<char*>(data), len, timeoutMs);
    }

    SInt32 readPipe(UInt8 interface, UInt8 pipe, char* buf, UInt32* len, UInt32 timeoutMs) override {
        return transfer(interface, pipe, buf, len, timeoutMs);
    }

private:
    // The current alternate setting of a claimed interface (the first setting of another).
    const libusb_interface_descriptor* setting(ConfigDescriptor& c, UInt8 interface) {
        // The result points into c, so the caller's ConfigDescriptor must outlive it, and must
        // come in empty because its pointer is overwritten here.
        if (libusb_get_active_config_descriptor(device_, &c.d) != LIBUSB_SUCCESS) return nullptr;
        const auto at = claimed_.find(interface);
        const int alternate = at == claimed_.end() ? 0 : at->second;
        for (int i = 0; i < c.d->bNumInterfaces; ++i) {
            const libusb_interface& in = c.d->interface[i];
            for (int s = 0; s < in.num_altsetting; ++s) {
                const libusb_interface_descriptor& d = in.altsetting[s];
                // Matches by the numbers in the descriptor, not by array position, as interface
                // numbers may have gaps.
                if (d.bInterfaceNumber == interface && d.bAlternateSetting == alternate) return &d;
            }
        }
        return nullptr;
    }

    SInt32 transfer(UInt8 interface, UInt8 pipe, char* data, UInt32* len, UInt32 timeoutMs) {
        // The request is saved and the count zeroed first, so that each early return reports
        // nothing transferred.
        const UInt32 asked = *len;
        *len = 0;
        if (!handle_ || !claimed_.count(interface)) return kIOReturnNotOpen;
        UsbPipeProperties p;
        const SInt32 found = pipeProperties(interface, pipe, &p);
        if (found != kIOReturnSuccess) return found;
        // Puts the address together again from the pipe's properties: number 2 with direction 1
        // becomes 0x82.
        const unsigned char endpoint =
            static_cast<unsigned char>(p.number | (p.direction ? LIBUSB_ENDPOINT_IN : 0));
        int moved = 0;
        // libusb takes the length as an int, so a request of 0xFFFFFFFF is cut to 0x7FFFFFFF; the
        // caller learns the real count from *len. That count is set whatever the result, which
        // keeps the part moved before a time-out.
        const int r =
            libusb_bulk_transfer(handle_, endpoint, reinterpret_cast<unsigned char*>(data),
                                 static_cast<int>(std::min<UInt32>(asked, 0x7FFFFFFF)), &moved, timeoutMs);
        *len = moved > 0 ? UInt32(moved) : 0;
        return ioReturnOf(r);
    }

    libusb_device* device_;
    libusb_device_handle* handle_ = nullptr;
    std::map<UInt8, UInt8> claimed_; // claimed interface -> its current alternate setting
};

// A watch passes through three steps: watchRemoval registers it, left marks it gone, and
// pollEvents calls its callback. It stays in the map until unwatchRemoval, even after delivery.
class LibusbBus final : public UsbDirectBus {
public:
    std::unique_ptr<UsbDirectDevice> findDevice(UInt16 vendor, UInt16 product) override {
        libusb_context* context = usbContext();
        if (!context) return nullptr;
        libusb_device** list = nullptr;
        // On failure n is negative and list stays null, so both the loop and the release below are
        // skipped.
        const ssize_t n = libusb_get_device_list(context, &list);
        std::unique_ptr<UsbDirectDevice> found;
        for (ssize_t i = 0; i < n && !found; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
            if (d.idVendor == vendor && d.idProduct == product)
                found = std::make_unique<LibusbDevice>(list[i]);
        }
        // The 1 also drops the list's reference to each device; the match lives on through the
        // reference LibusbDevice took.
        if (list) libusb_free_device_list(list, 1);
        return found;
    }

    long watchRemoval(UsbDirectDevice& device, std::function<void()> removed) override {
        libusb_context* context = usbContext();
        // A device made by another bus has no libusb device behind it and cannot be watched here.
        auto* usb = dynamic_cast<LibusbDevice*>(&device);
        if (!context || !usb || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return 0;
        // Counting up before use makes the first id 1 and keeps 0 free to mean no watch.
        const long id = ++lastId_;
        Watch& w = watches_[id];
        w.device = usb->device();
        w.removed = std::move(removed);
        libusb_device_descriptor d{};
        libusb_get_device_descriptor(w.device, &d);
        // The library is given the id and not the address of the Watch, so an event for a watch
        // already erased finds no entry instead of freed memory.
        const int r = libusb_hotplug_register_callback(
            context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS, d.idVendor, d.idProduct,
            LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBus::left, reinterpret_cast<void*>(id), &w.handle);
        if (r != LIBUSB_SUCCESS) {
            watches_.erase(id);
            return 0;
        }
        return id;
    }

    void unwatchRemoval(long id) override {
        const auto at = watches_.find(id);
        if (at == watches_.end()) return;
        // Deregister first, because the library's handle is stored in the entry about to be
        // erased.
        if (libusb_context* context = usbContext())
            libusb_hotplug_deregister_callback(context, at->second.handle);
        watches_.erase(at);
    }

    void pollEvents() override {
        libusb_context* context = usbContext();
        if (!context || watches_.empty()) return;
        timeval zero{0, 0};
        // The zero time-out keeps the run-loop timer from blocking. A synchronous bulk transfer
        // handles events too, so a mark may already be set before this call; the scan below
        // delivers it all the same.
        libusb_handle_events_timeout_completed(context, &zero, nullptr);
        // A callback may end any watch, its own included: look each one up again.
        std::vector<long> gone;
        for (const auto& [id, w] : watches_)
            if (w.gone) gone.push_back(id);
        for (long id : gone) {
            const auto at = watches_.find(id);
            if (at == watches_.end()) continue;
            // Cleared before the call, so one removal is delivered once even if the callback polls
            // again.
            at->second.gone = false;
            // Runs a copy, since the callback may end its own watch, as USBSerialClose does, and
            // that destroys the stored function.
            auto removed = at->second.removed;
            if (removed) removed();
        }
    }

    static LibusbBus& shared() {
        static LibusbBus bus;
        return bus;
    }

private:
    struct Watch {
        // Compared by address and not referenced here: the watched device must stay alive until
        // unwatchRemoval. USBSerialClose keeps to this by ending the watch before it deletes the
        // port.
        libusb_device* device = nullptr;
        libusb_hotplug_callback_handle handle = 0;
        std::function<void()> removed;
        bool gone = false;
    };

    static int LIBUSB_CALL left(libusb_context*, libusb_device* device, libusb_hotplug_event, void* data) {
        // A C callback has no object, so it reaches the watches through the one shared bus.
        auto& watches = shared().watches_;
        const auto at = watches.find(reinterpret_cast<long>(data));
        // Another adapter of the same kind leaving is not this one's removal.
        if (at != watches.end() && at->second.device == device) at->second.gone = true;
        // Zero keeps the callback registered; another value would make libusb deregister it.
        return 0;
    }

    std::map<long, Watch> watches_;
    long lastId_ = 0;
};

// Not owned: whoever installs a bus keeps it alive while it is in use.
UsbDirectBus* installedBus = nullptr;

} // namespace

UsbDirectBus& usbDirectBus() {
    return installedBus ? *installedBus : LibusbBus::shared();
}

// Watch ids belong to the bus that issued them. Switching while an adapter is open would make its
// close pass the id to the wrong bus.
void setUsbDirectBus(UsbDirectBus* bus) {
    installedBus = bus;
}

} // namespace q7n::machine
