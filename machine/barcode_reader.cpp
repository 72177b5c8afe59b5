// The serial barcode reader (see barcode_reader.h for its guarantees).
//
// Invariants: gBarCodeCodePtr always points inside gBarCodeCode, at most limit bytes past its
// start, and the byte it points at is 0, so that the collected bytes [start, pointer) are always
// a terminated text. The stored multi-block text is present only between a panel's read and the
// inspection taking its block codes (or a program change).

#include "machine/barcode_reader.h"

#include <termios.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "files/barcode_change.h"
#include "machine/capture_serial_channel.h"
#include "machine/controller_flags.h"
#include "machine/loader_hooks.h"
#include "machine/roll_printer.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "platform/system/clock.h"
#include "platform/ui/sounds.h"

// Collects bytes from the second serial port in one buffer, cuts them into codes at each CR and
// passes each code to the roll printer's number and the message display. The mode and framing
// words are copies of two preferences, so setBarcodePort has to load them before a read or command
// does anything. Reads and commands open the port on demand and share gfNum2 with the opening and
// framing code. In multi-block mode the whole text is also kept aside, until addMultiBlockBarcode
// splits it into block codes.
SInt32 gBarCodeMode = 0;
SInt32 gBarCodeModeReaderSerials = 0;
char gBarCodeCode[kBarCodeBufferSize] = {};
char* gBarCodeCodePtr = gBarCodeCode;

Q7N_HOOK_BAG(q7n::machine::BarcodeReaderHooks)

namespace {

constexpr std::size_t kBarCodeCodeSize = 256;
constexpr std::size_t kMultiBlockLimit = 4000;
constexpr std::size_t kSingleLimit = 256;
constexpr std::size_t kBlockFieldRoom = 255;
constexpr long kBarCodeReadTicks = 120;
constexpr short kBarCodeReadSound = 130;
constexpr long kDiscardRoom = 1023;
// The multi-block text kept by setMultiBarcodeToBuffer holds at most this many characters.
constexpr std::size_t kMultiBarcodeRoom = 1023;
constexpr long kBurstChunk = 1024;

// No value and an empty text differ here: setMultiBarcodeToBuffer("") leaves a text that
// hasMultiBarcode reports as present.
std::optional<std::string> gMultiBarcode;

bool readerInUse() {
    return (gBarCodeMode & kBarCodeReaderOn) != 0;
}

bool multiBlockMode() {
    return (gBarCodeMode & kBarCodeMultiBlock) != 0;
}

std::size_t collectionLimit() {
    return multiBlockMode() ? kMultiBlockLimit : kSingleLimit;
}

// Only the first byte is cleared. Older bytes behind it don't matter, because searches and copies
// stop at the pointer.
void restartCollection() {
    gBarCodeCodePtr = gBarCodeCode;
    *gBarCodeCodePtr = 0;
}

// Adds one received byte; a code that would pass the limit starts the collection again.
void collectByte(char c) {
    if (gBarCodeModeReaderSerials & 0x10) c = char(static_cast<unsigned char>(c) & 0x7F);
    // With the 256 limit, a 257th byte without a CR drops the 256 held bytes and becomes the first
    // of a new collection.
    if (std::size_t(gBarCodeCodePtr - gBarCodeCode) + 1 > collectionLimit()) gBarCodeCodePtr = gBarCodeCode;
    *gBarCodeCodePtr++ = c;
    *gBarCodeCodePtr = 0;
}

// Takes the first complete code out of the collection into `text`; what followed its CR moves
// to the buffer's start as the beginning of the next code. False when no code is complete.
bool takeCompleteCode(std::string* text) {
    const std::size_t have = std::size_t(gBarCodeCodePtr - gBarCodeCode);
    const char* cr = static_cast<const char*>(std::memchr(gBarCodeCode, '\r', have));
    if (!cr) return false;
    const std::size_t codeLen = std::size_t(cr - gBarCodeCode);
    // A zero byte inside the code ends the text early, though the bytes up to the CR are still
    // removed from the buffer.
    text->assign(gBarCodeCode, ::strnlen(gBarCodeCode, codeLen));
    // For "AB\rCD" have is 5 and codeLen 2, so rest is 2: "CD" moves to the start and the pointer
    // ends up at offset 2.
    const std::size_t rest = have - codeLen - 1;
    std::memmove(gBarCodeCode, cr + 1, rest);
    gBarCodeCodePtr = gBarCodeCode + rest;
    *gBarCodeCodePtr = 0;
    return true;
}

// Reads what waits on the second port into the collection, a chunk at a time, so that no read
// passes the buffer whatever the count.
void collectWaiting() {
    long waiting = 0;
    serialGetLen(gfNum2, &waiting);
    unsigned char chunk[kBurstChunk];
    while (waiting > 0) {
        long n = std::min<long>(waiting, kBurstChunk);
        readRS(gfNum2, &n, chunk);
        // A read that delivers nothing has to end the loop, since waiting would no longer fall.
        if (n <= 0) break;
        for (long i = 0; i < n; ++i) collectByte(char(chunk[i]));
        waiting -= n;
    }
}

void copyCode(char* code, std::string_view text) {
    const std::size_t n = std::min(text.size(), kBarCodeCodeSize - 1);
    std::memcpy(code, text.data(), n);
    code[n] = 0;
}

speed_t speedOf(long rate) {
    switch (rate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return speed_t(rate);
    }
}

SInt32 prefWord(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

} // namespace

namespace q7n::machine {

// Bit 0x1 unlocks the faster rates; without it the rate stays 9600 whatever the other rate bits
// say. The highest rate bit set wins, and odd parity wins over even. For example, 0x4B gives
// 38400, odd parity and 7 data bits.
BarCodeFraming barCodeFramingOf(SInt32 s) {
    BarCodeFraming f{9600, 'n', 8};
    if (s & 0x1) {
        f.rate = 19200;
        if (s & 0x400)
            f.rate = 230400;
        else if (s & 0x200)
            f.rate = 115200;
        else if (s & 0x100)
            f.rate = 57600;
        else if (s & 0x80)
            f.rate = 56000;
        else if (s & 0x40)
            f.rate = 38400;
        else if (s & 0x20)
            f.rate = 28800;
    }
    if (s & 0x2)
        f.parity = 'o';
    else if (s & 0x4)
        f.parity = 'e';
    f.dataBits = (s & 0x8) ? 7 : 8;
    return f;
}

void resetBarcodeReaderForTest() {
    gBarCodeMode = 0;
    gBarCodeModeReaderSerials = 0;
    restartCollection();
    gMultiBarcode.reset();
}

} // namespace q7n::machine

void setBarcodePort() {
    gBarCodeMode = prefWord(kPrefBarcodePort);
    gBarCodeModeReaderSerials = prefWord(kPrefBarcodePort2);
}

char updateBarcodePort() {
    if (gAlreadyPrinterOpen) return 1;
    // Read before setBarcodePort overwrites the framing word in use, so that the two can be
    // compared. Only a framing change closes the port; a change of the mode word alone leaves it
    // open.
    const SInt32 stored = prefWord(kPrefBarcodePort2);
    // Closing frees the port's own mark in the port layer (never the controller's), so the next
    // open takes the same device again with the new framing.
    if (readerInUse() && stored != gBarCodeModeReaderSerials) closePrinterPort();
    setBarcodePort();
    return char(gBarCodeModeReaderSerials & 0xFF);
}

// Returns 0 when the reader is off and also when the port is already open, so callers test gfNum2
// rather than this result.
short OpenBarCodePort() {
    if (!readerInUse() || gfNum2 != 0) return 0;
    // Drops any partial code left from an earlier connection, which would otherwise be joined to
    // the first new bytes.
    restartCollection();
    gfNum2 = openRS(0, 0, 0);
    BarCodeSerialBitRate(gfNum2);
    return gfNum2;
}

// The argument is ignored; the framing always goes to gfNum2, and nothing happens unless that is
// positive.
void BarCodeSerialBitRate(short) {
    if (gfNum2 <= 0) return;
    const q7n::machine::BarCodeFraming f = q7n::machine::barCodeFramingOf(gBarCodeModeReaderSerials);
    if (gIsSerialFuncLib) {
        SerialFunc_SetParam(gfNum2, f.rate, f.parity, f.dataBits, 1, 'x');
        return;
    }
    termios t{};
    t.c_iflag = 4;
    t.c_cflag = CREAD | CLOCAL | CRTSCTS | (f.dataBits == 7 ? CS7 : CS8);
    // PARENB alone means even parity; PARODD turns it into odd.
    if (f.parity != 'n') t.c_cflag |= PARENB;
    if (f.parity == 'o') t.c_cflag |= PARODD;
    // Speeds termios has a constant for go as that constant (as the controller line's framing
    // does); 28800 and 56000 have none and go as the rate itself.
    const speed_t speed = speedOf(f.rate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // Written directly as well, so that a rate the two calls above may reject still reaches the
    // hook in the structure.
    t.c_ispeed = t.c_ospeed = speed;
    short words[4] = {0, gfNum2, 0, 0};
    q7n::hooks::Hooks<q7n::machine::CaptureSerialHooks>::get().call(q7n::machine::kCaptureSerialFraming, &t,
                                                                    words);
}

// Unlike the read and command functions, this doesn't open a closed port; it answers 0.
long isBarcodeSerialIn() {
    if (!readerInUse() || gfNum2 == 0) return 0;
    long waiting = 0;
    return serialGetLen(gfNum2, &waiting);
}

// Hands out at most one code per call. Further complete codes stay in the buffer, and a later call
// returns them even if no new bytes have arrived.
bool GetBarCodeFromSerialPort() {
    if (!readerInUse()) return false;
    if (gfNum2 == 0) OpenBarCodePort();
    if (gfNum2 == 0) return false;

    collectWaiting();
    std::string text;
    if (!takeCompleteCode(&text)) return false;

    char code[kBarCodeCodeSize] = {};
    // The full text is kept only when a block code was really cut out of it; otherwise a text
    // stored earlier stays as it is.
    if (getBarcodeFromBuffer(text.c_str(), code)) setMultiBarcode(text.c_str());
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(code);
    q7n::model::boardDisplay::drawMsg(code);
    // The sound bit is read from the preference itself, so a change applies without another
    // setBarcodePort.
    if (prefWord(kPrefBarcodePort) & kBarCodeSound) doSound(kBarCodeReadSound);
    return true;
}

// In multi-block mode the code is the text between the first and second comma, and true means it
// was found: "2,ABC,X1" gives "ABC". In other cases the text itself is copied, cut to 255
// characters, and the result is false. The caller's buffer needs room for 256 bytes.
bool getBarcodeFromBuffer(const char* text, char* code) {
    if (!code) return false;
    code[0] = 0;
    if (!text) return false;
    if (multiBlockMode()) {
        std::size_t commas = 0, n = 0;
        for (std::size_t i = 0; i < kBarCodeBufferSize && text[i] != 0; ++i) {
            const char c = text[i];
            if (c == ',') {
                ++commas;
                continue;
            }
            // Reached only by a character after the second comma. "2,ABC," has none, so it falls
            // through and the whole text replaces the partly built code.
            if (commas >= 2) {
                code[n] = 0;
                return true;
            }
            if (commas == 1 && n < kBarCodeCodeSize - 1) code[n++] = c;
        }
    }
    copyCode(code, std::string_view(text, ::strnlen(text, kBarCodeCodeSize - 1)));
    return false;
}

short OutBarCodeCommand(const char* command) {
    if (!readerInUse() || !command) return 0;
    if (gfNum2 == 0) OpenBarCodePort();
    if (gfNum2 == 0) return 0;
    long len = long(std::strlen(command));
    // writeRS takes a pointer to writable bytes, so it gets a copy rather than the caller's
    // constant text.
    std::string bytes(command);
    return writeRS(gfNum2, &len, reinterpret_cast<unsigned char*>(bytes.data()));
}

// Reads raw bytes past the collection, so what is taken here never becomes part of a code. With
// the reader off, *len is left unchanged; when the port can't be opened it is set to 0.
short InBarCodeCommand(char* buf, long* len) {
    if (!readerInUse() || !buf || !len) return 0;
    if (gfNum2 == 0) OpenBarCodePort();
    if (gfNum2 == 0) {
        *len = 0;
        return 0;
    }
    return readRS(gfNum2, len, reinterpret_cast<unsigned char*>(buf));
}

// Discards at most 1023 bytes in one read, but returns the count found before it. Bytes already
// collected in gBarCodeCode are not touched.
long CleanUpBarcodeSerialBuffer() {
    const long waiting = isBarcodeSerialIn();
    if (waiting > 0) {
        unsigned char scratch[kDiscardRoom];
        long n = std::min(waiting, kDiscardRoom);
        readRS(gfNum2, &n, scratch);
    }
    return waiting;
}

short BarCodeBeam(unsigned char on) {
    return OutBarCodeCommand(on ? "TEST1\r" : "QUIT\r");
}

bool BarCodeReading() {
    // Old input and the old number go before the reader is triggered; clearing them after the
    // command could discard the new code.
    CleanUpBarcodeSerialBuffer();
    q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber("");
    OutBarCodeCommand("LON\r");
    const std::uint32_t start = q7n::time::ticks();
    for (;;) {
        // Checked before the time limit, so at least one attempt is made however late the loop
        // gets here.
        if (GetBarCode() != 0) return true;
        if (long(q7n::time::ticks() - start) >= kBarCodeReadTicks) return false;
        q7n::time::sleepMicros(1000);
    }
}

bool ReadBarCode(OBJ** object) {
    if (!object) return false;
    const UInt32 offset = UInt32(prefWord(kPrefBarcodeReaderOffset));
    // The offset packs two signed 16-bit values, x in the high half and y in the low: 0x000AFFFB
    // means 10 in x and -5 in y.
    const long x = long(q7n::obj::get<SInt32>(object, kObjMoveX)) + SInt16(UInt16(offset >> 16));
    const long y = long(q7n::obj::get<SInt32>(object, kObjMoveY)) + SInt16(UInt16(offset & 0xFFFF));
    if (!Aptp(x, y)) return false;
    return BarCodeReading();
}

void setMultiBarcode(const char* text) {
    gMultiBarcode.reset();
    if (multiBlockMode() && text) gMultiBarcode = std::string(text);
}

// Stores the text whatever the mode, whereas setMultiBarcode keeps it only in multi-block mode.
void setMultiBarcodeToBuffer(const char* text) {
    gMultiBarcode.reset();
    if (text) gMultiBarcode = std::string(text, strnlen(text, kMultiBarcodeRoom));
}

bool hasMultiBarcode() {
    return gMultiBarcode.has_value();
}

// The pointer holds only until the stored text is replaced or cleared.
const char* getMultiBarcodeBuffer() {
    return gMultiBarcode ? gMultiBarcode->c_str() : nullptr;
}

void clearMultiBarcode() {
    gMultiBarcode.reset();
}

void addMultiBlockBarcode() {
    if (!gMultiBarcode) return;
    const std::string text = *gMultiBarcode;
    // The text is used up here, even if it turns out to have no comma, so a second call adds
    // nothing.
    gMultiBarcode.reset();
    std::size_t at = text.find(',');
    if (at == std::string::npos) return;
    short block = 1;
    // Blocks count from 1 after the first comma: "2,ABC,EMPTY,X3" stores "ABC" as block 1, ignores
    // block 2 and stores "X3" as block 3. A trailing comma makes no further block, but an empty
    // field between commas is passed on as one.
    while (at != std::string::npos && at + 1 < text.size()) {
        const std::size_t from = at + 1;
        at = text.find(',', from);
        // The block store has room for 255 characters: a longer field keeps its first 255.
        std::string field = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (field.size() > kBlockFieldRoom) field.resize(kBlockFieldRoom);
        if (field == "EMPTY")
            q7n::machine::barcodeReaderHooks().ignoreBlock(block, true);
        else
            q7n::machine::loaderHooks().addBlockBarCodeNumber(field, block);
        // Advances for ignored blocks too, so later fields keep their own numbers.
        ++block;
    }
}

std::string setRollPrinterBarcodeNumber_multiBarcode() {
    auto& h = q7n::machine::barcodeReaderHooks();
    // Derives the number again from the stored text without using that text up; with none stored,
    // the present number is returned unchanged.
    if (multiBlockMode() && gMultiBarcode) {
        char code[kBarCodeCodeSize] = {};
        getBarcodeFromBuffer(gMultiBarcode->c_str(), code);
        h.SetRollPrinterBarCodeNumber(code);
    }
    return h.GetRollPrinterBarCodeNumber();
}

void OpenBarcodeReaderOffsetEdit() {
    // The edit opens only with the reader on, the on-head bit set and the other-route bit clear;
    // masking keeps the remaining mode bits out of the comparison.
    const SInt32 bits = gBarCodeMode & (kBarCodeReaderOn | kBarCodeOnHead | kBarCodeOtherRoute);
    if (gHasBarcodeReader && bits == (kBarCodeReaderOn | kBarCodeOnHead))
        q7n::machine::barcodeReaderHooks().Open_InLineBCReaderEdit(nullptr);
}

void CloseBarcodeReaderOffsetEdit() {
    q7n::machine::barcodeReaderHooks().Close_InLineBCReaderEdit();
}

bool isOpenBarcodeReaderOffsetEdit() {
    return q7n::machine::barcodeReaderHooks().is_InLineBCReaderEdit();
}

void OpenBChMonitor() {}

bool isOpenBChMonitor() {
    return false;
}

void changeCCMMode(short) {}
