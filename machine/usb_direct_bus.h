// The USB operations the USB-direct serial adapter needs, and nothing more: find a device by vendor
// and product, open it, choose its configuration, claim interfaces and alternate settings, read
// pipe properties, bulk transfers with a time-out, and a removal watch.
//
// The system's bus is libusb-1.0 (usb_direct_libusb.cpp); tests install a scripted double. Results
// are I/O Kit return codes (usb_serial_direct.h), so the adapter driver decides on the codes it
// always knew whatever library lies below.
//
// Pipes are numbered as the driver addresses them: pipe reference 1 to n are the endpoints of the
// interface's current alternate setting, in descriptor order.
//
// Threads: everything runs on the main thread. A removal is recorded when the library reports it
// and delivered only from pollEvents, so that the removal callback never runs inside the library
// and may close the device it is told about.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::machine {

// The properties of one pipe.
struct UsbPipeProperties {
    UInt8 direction = 0;    // 0 out, 1 in
    UInt8 number = 0;       // endpoint number
    UInt8 transferType = 0; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    UInt16 maxPacketSize = 0;
    UInt8 interval = 0;
};

// One matched device.
class UsbDirectDevice {
public:
    virtual ~UsbDirectDevice() = default;

    // Opens the device for this process; kIOReturnExclusiveAccess while another client holds it.
    virtual SInt32 open() = 0;
    // Releases every interface this object claimed and closes the device; nothing when not open.
    virtual void close() = 0;
    virtual SInt32 configurationCount(UInt8* count) = 0;
    // The configuration value of the first configuration descriptor.
    virtual SInt32 firstConfigurationValue(UInt8* value) = 0;
    virtual SInt32 setConfiguration(UInt8 value) = 0;
    // The interface numbers of the active configuration, in order.
    virtual std::vector<UInt8> interfaces() = 0;
    virtual SInt32 openInterface(UInt8 interface) = 0;
    virtual void closeInterface(UInt8 interface) = 0;
    // Endpoints of the interface's current alternate setting.
    virtual SInt32 endpointCount(UInt8 interface, UInt8* count) = 0;
    virtual SInt32 setAlternateSetting(UInt8 interface, UInt8 setting) = 0;
    // A pipe reference beyond the endpoints fails.
    virtual SInt32 pipeProperties(UInt8 interface, UInt8 pipe, UsbPipeProperties* properties) = 0;
    // Bulk transfers; timeoutMs 0 waits without limit. *len is the count asked, then the count
    // transferred (also on a time-out, which may have moved part of the data).
    virtual SInt32 writePipe(UInt8 interface, UInt8 pipe, const char* data, UInt32* len,
                             UInt32 timeoutMs) = 0;
    virtual SInt32 readPipe(UInt8 interface, UInt8 pipe, char* buf, UInt32* len, UInt32 timeoutMs) = 0;
};

class UsbDirectBus {
public:
    virtual ~UsbDirectBus() = default;

    // The first device with this vendor and product; null when there is none (or no USB access).
    virtual std::unique_ptr<UsbDirectDevice> findDevice(UInt16 vendor, UInt16 product) = 0;
    // Calls removed (from pollEvents) once the device is gone. The watch's id, 0 when the bus
    // cannot watch.
    virtual long watchRemoval(UsbDirectDevice& device, std::function<void()> removed) = 0;
    // An unknown id is ignored; may be called from inside a removal callback.
    virtual void unwatchRemoval(long id) = 0;
    // Takes the library's pending events without waiting and calls the callbacks of the devices
    // that went away.
    virtual void pollEvents() = 0;
};

// The bus the adapter driver uses: libusb unless a test installed another.
UsbDirectBus& usbDirectBus();
// Installs a bus (null restores libusb); install before opening an adapter.
void setUsbDirectBus(UsbDirectBus* bus);

} // namespace q7n::machine
