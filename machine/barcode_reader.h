// The serial barcode reader on the second port, which it shares with the roll printer.
//
// The reader sends each code as text ended by CR. Bytes are collected in one 4,096-byte buffer
// until a CR ends a code; the code is taken out (the board code, and in multi-block mode the
// whole comma-separated text for the single boards' codes), made the print-out's board code and
// shown on the message line. Bytes that arrived after the CR stay in the buffer as the start of
// the next code.
//
// Guarantees:
// - The collection never writes outside its buffer, however many bytes wait at once: a read
//   takes at most the room left, and a code longer than the limit (4,000 bytes in multi-block
//   mode, else 256) starts the collection again, so the code then read is the tail of what came.
// - No reader in use (mode bit 0 clear) or no port: nothing is opened or sent, every answer is
//   0 or false.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_configured.h"
#include "platform/system/hooks.h"

inline constexpr std::size_t kBarCodeBufferSize = 4096;

extern SInt32 gBarCodeMode;                   // the barcode mode word (bit 0 a reader is in use ...)
extern SInt32 gBarCodeModeReaderSerials;      // the reader's line settings (rate, parity, size bits)
extern char gBarCodeCode[kBarCodeBufferSize]; // collection buffer; 0-terminated after the bytes
extern char* gBarCodeCodePtr;                 // where the next byte received goes

// Mode word bits.
inline constexpr SInt32 kBarCodeReaderOn = 0x1;
inline constexpr SInt32 kBarCodeOnHead = 0x2;
inline constexpr SInt32 kBarCodeOtherRoute = 0x8;
inline constexpr SInt32 kBarCodeSound = 0x40;
inline constexpr SInt32 kBarCodeMultiBlock = 0x100;

void setBarcodePort();
char updateBarcodePort();
short OpenBarCodePort();
void BarCodeSerialBitRate(short);
long isBarcodeSerialIn();
bool GetBarCodeFromSerialPort();
// code: room for 256 bytes.
bool getBarcodeFromBuffer(const char* text, char* code);
short OutBarCodeCommand(const char* command);
short InBarCodeCommand(char* buf, long* len);
long CleanUpBarcodeSerialBuffer();
short BarCodeBeam(unsigned char on);
bool BarCodeReading();
bool ReadBarCode(OBJ** object);

void setMultiBarcode(const char* text);
// Keeps at most the first 1,023 characters of the text.
void setMultiBarcodeToBuffer(const char* text);
bool hasMultiBarcode();
const char* getMultiBarcodeBuffer();
void clearMultiBarcode();
void addMultiBlockBarcode();
// The print-out's current board code, after a stored multi-block text's board code became it.
std::string setRollPrinterBarcodeNumber_multiBarcode();

void OpenBarcodeReaderOffsetEdit();
void CloseBarcodeReaderOffsetEdit();
bool isOpenBarcodeReaderOffsetEdit();
void OpenBChMonitor();
bool isOpenBChMonitor();
void changeCCMMode(short);

namespace q7n::machine {

// What the reader asks of the layers above: the print-out's board code (printing; the run and
// the windows read and clear it through the same slots), a block of
// the board skipped (the run's block table), the head-mounted reader's offset window (line
// links). Until they register: no print-out store (no code kept), no block table, no window.
struct BarcodeReaderHooks {
    static constexpr const char* kHookBag = "machine.barcodeReader";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<void(const char* code)> SetRollPrinterBarCodeNumber{
        "SetRollPrinterBarCodeNumber", [](const char*) {
            q7n::notConfigured("SetRollPrinterBarCodeNumber", "no board number is kept for the roll printer");
        }};
    Slot<std::string()> GetRollPrinterBarCodeNumber{"GetRollPrinterBarCodeNumber",
                                                    [] { return std::string(); }};
    Slot<void(short block, bool on)> ignoreBlock{"ignoreBlock", [](short, bool) {}};
    Slot<void(OBJ** object)> Open_InLineBCReaderEdit{"Open_InLineBCReaderEdit", [](OBJ**) {}};
    Slot<void()> Close_InLineBCReaderEdit{"Close_InLineBCReaderEdit", [] {}};
    Slot<bool()> is_InLineBCReaderEdit{"is_InLineBCReaderEdit", [] { return false; }};
};

inline BarcodeReaderHooks& barcodeReaderHooks() {
    return q7n::hooks::Hooks<BarcodeReaderHooks>::get();
}

// The framing a line-settings word asks for.
struct BarCodeFraming {
    long rate;
    char parity; // 'o', 'e' or 'n'
    short dataBits;
};
BarCodeFraming barCodeFramingOf(SInt32 serials);

// Puts the reader's state back to its start (tests): no settings, empty buffer, no stored text.
void resetBarcodeReaderForTest();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::BarcodeReaderHooks>;
