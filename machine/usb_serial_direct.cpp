#include "machine/usb_serial_direct.h"

#include "platform/base/not_yet.h"

USBSerial_Tag* gUSBSerialPtr = nullptr;

IOReturn USBSerialSend(USBSerial_Tag*, char*, unsigned long) {
    Q7N_NOT_YET("USBSerialSend");
    return kIOReturnNotReady;
}

IOReturn USBSerialRead(USBSerial_Tag*, char*, long* len) {
    Q7N_NOT_YET("USBSerialRead");
    if (len) *len = 0;
    return kIOReturnNotReady;
}

IOReturn USBSerialGetBuff(USBSerial_Tag*, long* count) {
    Q7N_NOT_YET("USBSerialGetBuff");
    if (count) *count = 0;
    return kIOReturnNotReady;
}

void USBSerialClose(USBSerial_Tag*) {
    Q7N_NOT_YET("USBSerialClose");
}
