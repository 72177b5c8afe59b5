// The camera serial control protocol. Every byte goes through the frame grabber's serial functions
// (machine/camera_link_port.h); the helpers below refuse a closed port (-1) before touching them,
// so that no loop here ever waits on a port that answers without reading.
#include "camera/kpdf_protocol.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera_kind.h"
#include "camera/kpdf_settings.h"
#include "files/program_file.h"
#include "machine/camera_link_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"

namespace kpdf_impl {

// Each row holds name, category, address and the 16-bit mark; the empty name ends searches.
// Addresses repeat (SHUTTER_LEVEL2 and MULTISHUTNUM both have 9, GAMMA_MODE and AREA3_START both
// 35), so an item can only be told by its name.
constexpr KPDFItemData kStartItems[kKPDFItemCount + 1] = {
    {"TRIGGER", 1, 4, 0},
    {"OUTPUT", 1, 6, 0},
    {"ALC", 1, 11, 0},
    {"GAIN_LEVEL", 1, 12, 0},
    {"GAMMA_MODE", 1, 35, 0},
    {"GAMMA_LEVEL", 1, 36, 0},
    {"SHAPPNESS_MODE", 1, 39, 0},
    {"SHAPPNESS_LEVEL", 1, 40, 0},
    {"BRIGHTNESS", 1, 23, 0},
    {"WB_MODE", 1, 41, 0},
    {"R_LEVEL", 1, 42, 0},
    {"B_LEVEL", 1, 43, 0},
    {"R_SATURATION", 1, 50, 0},
    {"G_SATURATION", 1, 54, 0},
    {"B_SATURATION", 1, 58, 0},
    {"Cy_SATURATION", 1, 52, 0},
    {"Mg_SATURATION", 1, 56, 0},
    {"Ye_SATURATION", 1, 60, 0},
    {"R_HUE", 1, 51, 0},
    {"G_HUE", 1, 55, 0},
    {"B_HUE", 1, 59, 0},
    {"Cy_HUE", 1, 53, 0},
    {"Mg_HUE", 1, 57, 0},
    {"Ye_HUE", 1, 61, 0},
    {"SHUTTER_VARIABLE", 1, 8, 0},
    {"SHUTTER_LEVEL", 1, 17, 0},
    {"SHUTTER_LEVEL2", 1, 9, 0},
    {"PAINT_BLACK_MODE", 1, 62, 0},
    {"R_PAINT_BLACK", 1, 63, 0},
    {"G_PAINT_BLACK", 1, 64, 0},
    {"B_PAINT_BLACK", 1, 65, 0},
    {"KNEE_MODE", 1, 66, 0},
    {"KNEE_POINT", 1, 67, 0},
    {"KNEE_SLOPE", 1, 68, 0},
    {"DATABIT", 1, 20, 0},
    {"MULTISHUTNUM", 1, 9, 0},
    {"CONFIG", 1, 18, 0},
    {"CLOCK", 1, 25, 0},
    {"FACTORY", 1, 69, 0},
    {"FLIP", 1, 81, 0},
    {"TRIGGERSOURCE", 1, 5, 0},
    {"TRIGGERPOLARITY", 1, 15, 0},
    {"AREA", 1, 30, 0},
    {"AREA1_START", 1, 31, 1},
    {"AREA1_WIDTH", 1, 32, 1},
    {"AREA2_START", 1, 33, 1},
    {"AREA2_WIDTH", 1, 34, 1},
    {"AREA3_START", 1, 35, 1},
    {"AREA3_WIDTH", 1, 36, 1},
    {"AREA4_START", 1, 37, 1},
    {"AREA4_WIDTH", 1, 38, 1},
    {"AREA5_START", 1, 39, 1},
    {"AREA5_WIDTH", 1, 40, 1},
    {"AREA6_START", 1, 41, 1},
    {"AREA6_WIDTH", 1, 42, 1},
    {"AREA7_START", 1, 43, 1},
    {"AREA7_WIDTH", 1, 44, 1},
    {"AREA8_START", 1, 45, 1},
    {"AREA8_WIDTH", 1, 46, 1},
    {"", 0, 0, 0},
};

// These must stay equal to the initial values of fit2CS6910_Hue and fit2CS6910_other below,
// because resetKPDFForTest restores those arrays from here.
constexpr SInt32 kStartHue[6] = {132, 118, 170, 170, 95, 158};
constexpr SInt32 kStartOther[6] = {0, 0, 1, 0, 0, 0};

constexpr short kSendTicks = 60;
constexpr short kAckTicks = 24;
constexpr short kReplyTicks = 60;
constexpr short kIdentTicks = 6;
constexpr long kReplySize = 10;
// One byte longer than a data reply: the model query does not read the acknowledgement separately,
// and its digits start at byte 2 instead of byte 1.
constexpr long kModelReplySize = 11;
// A line that keeps sending never holds the identification longer than this many bytes.
constexpr int kMaxDrain = 4096;

// -1 stands for not open. A failed open leaves it so, and the next kpdfPort call tries again.
short gKPDFPort = -1;

// The length goes through a local copy because the serial function takes it by pointer; the
// caller's length stays as it was.
static short sendBytes(short port, const void* data, long len, short ticks) {
    if (port < 0) return -1;
    long n = len;
    return PCISerialFunc_Send(port, static_cast<unsigned char*>(const_cast<void*>(data)), &n, ticks);
}

// A read that does not bring all `len` bytes fails; without a port -1.
static short readBytes(short port, unsigned char* buf, long* len, short ticks) {
    if (port < 0) return -1;
    return PCISerialFunc_Read(port, buf, len, ticks);
}

// Waits for a single byte. A read without an error that brings nothing is turned into -1, so 0
// always means that a byte arrived.
static short waitAck(short port) {
    unsigned char b = 0;
    long count = 1;
    const short err = readBytes(port, &b, &count, kAckTicks);
    if (err != 0 || count != 1) {
        DebugPrintf("PCISerialFunc_Read err = %d count = %d\n", int(err), int(count));
        return err != 0 ? err : short(-1);
    }
    return 0;
}

// Opens each exchange: ENQ goes out and must be answered before a command frame follows. With port
// -1 the send fails at once, which is why callers can pass on kpdfPort's answer unchecked.
static short handshake(short port) {
    const char enq = kKPDF_ENQ;
    const short err = sendBytes(port, &enq, 1, kSendTicks);
    if (err != 0) return err;
    return waitAck(port);
}

// Throws away bytes that are already waiting. The wait of 0 ticks ends the loop at the first read
// that brings nothing.
static void drain(short port) {
    for (int i = 0; i < kMaxDrain; ++i) {
        unsigned char b = 0;
        long n = 1;
        if (readBytes(port, &b, &n, 0) != 0 || n != 1) return;
    }
}

static int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of n hex digits at p; -1 when one is not a hex digit.
static long hexValue(const unsigned char* p, int n) {
    // Callers ask for two or four digits, so a value lies in 0 to 65535 and cannot be mistaken for
    // the -1 of a bad digit.
    long v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// These addresses carry values wider than a byte whatever the item's 16-bit mark says.
// SHUTTER_LEVEL2 stays among them when KPDF_Init moves it from 9 to 17.
static bool isWideAddress(int address) {
    return address == 9 || address == 12 || address == 17;
}

// Decides how many hex digits of a reply count: four here, otherwise two. Addresses 31 and 32 are
// the start and width of the first area.
static bool readsFourDigits(int address) {
    return isWideAddress(address) || address == 31 || address == 32;
}

static bool fullHDBoard() {
    return isPCIVideo == 8 || isPCIVideo == 16;
}

static long sideCameraType() {
    return gHasSideCamera;
}

// Level 128 keeps the base; lower levels pull it towards 0 and higher ones towards 255. Base 170
// gives 85 at level 64, and 170 + 42 = 212 at level 192, the fraction being cut off. The clamp
// catches levels outside 0 to 256.
static long scaled(long base, long level) {
    if (level == 128) return base;
    const float k = float(level - 128) * (1.0f / 128.0f);
    long v = level <= 128 ? base + long(float(base) * k) : base + long(float(255 - base) * k);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return v;
}

// Writes the six items with their scaled base values; stops at the first write that fails.
static short setSix(const char* const names[6], const SInt32 bases[6], long level, bool hml) {
    // With hml set, each base is replaced by 129 before scaling. After a failure the items already
    // written keep their new values, and the failing write's result is returned.
    short result = 0;
    for (int i = 0; i < 6; ++i) {
        result = KPDF_Set_Data(names[i], scaled(hml ? 129 : bases[i], level));
        if (result != 0) break;
    }
    return result;
}

} // namespace kpdf_impl
using namespace kpdf_impl;

// A writable copy of kStartItems, since KPDF_Init changes an address in it.
KPDFItemData itemDatas[kKPDFItemCount + 1];
// Base values in the order R, Ye, G, Cy, B, Mg, matching the name lists in KPDF_Set_Satu and
// KPDF_Set_Hue. The array of other values follows KPDF_Init's list instead: three paint black
// items, then three knee items.
SInt32 fit2CS6910_Satu[6] = {128, 128, 128, 128, 128, 128};
SInt32 fit2CS6910_Hue[6] = {132, 118, 170, 170, 95, 158};
SInt32 fit2CS6910_other[6] = {0, 0, 1, 0, 0, 0};
// Set to 0, it makes kpdfPort answer -1 even while a port is open, so commands fail before they
// reach the serial line.
Boolean isEnableCamera = 1;

namespace kpdf_impl {
// The table starts as the constant one; the initialisation may move an address.
[[maybe_unused]] const bool gItemsReady = [] {
    // Runs during static initialisation. An initialiser in another source file must not look items
    // up, as the table may not be filled yet.
    std::memcpy(itemDatas, kStartItems, sizeof itemDatas);
    return true;
}();
} // namespace kpdf_impl
using namespace kpdf_impl;

namespace q7n::camera {

// Names must match exactly, case included. The pointer leads into itemDatas itself, so a later
// change of address is seen through it.
const KPDFItemData* findKPDFItem(const char* name) {
    if (name == nullptr) return nullptr;
    for (const KPDFItemData& item : itemDatas) {
        if (item.name[0] == 0) break;
        if (std::strcmp(item.name, name) == 0) return &item;
    }
    return nullptr;
}

// Complements the low eight bits of the byte sum and writes them as two hex digits: bytes 0x31 and
// 0x32 add up to 0x63 and give "9C". Whether char is signed makes no difference to those eight
// bits.
std::string kpdfChecksum(const std::string& bytes) {
    int sum = 0;
    for (char c : bytes) sum += static_cast<signed char>(c);
    char out[3];
    std::snprintf(out, sizeof out, "%02X", unsigned(~sum) & 0xFFu);
    return out;
}

// The frame is 18 characters long: STX, direction, a fixed FF, category, address, six data digits,
// ETX and the checksum, which covers everything from STX to ETX. Setting TRIGGER to 1 puts
// 01FF0104010000 between STX and ETX.
std::string kpdfCommandFrame(int direction, int category, int address, unsigned long data24) {
    char body[32];
    std::snprintf(body, sizeof body, "%c%02XFF%02X%02X%06lX%c", kKPDF_STX, unsigned(direction) & 0xFFu,
                  unsigned(category) & 0xFFu, unsigned(address) & 0xFFu, data24 & 0xFFFFFFul, kKPDF_ETX);
    const std::string frame = body;
    return frame + kpdfChecksum(frame);
}

// Places the value within the 24 data bits according to the item's width: 100 is sent as 640000
// for a byte item and as 006400 for a wide or 16-bit one. Excess bits are cut off, not refused, so
// 256 reaches a byte item as 0.
std::string kpdfWriteFrame(const KPDFItemData& item, long value) {
    unsigned long data;
    if (isWideAddress(item.address))
        data = static_cast<unsigned long>(value & 0xFFFFF) << 8;
    else if (item.is16bit)
        data = static_cast<unsigned long>(value & 0xFFFF) << 8;
    else
        data = static_cast<unsigned long>(value & 0xFF) << 16;
    return kpdfCommandFrame(1, item.category, item.address, data);
}

// A read has direction 0 and bit 0x80 set in the category, so category 1 is sent as 81; the data
// digits are zeros.
std::string kpdfReadFrame(const KPDFItemData& item) {
    return kpdfCommandFrame(0, item.category | 0x80, item.address, 0);
}

// Opens the port on first use and keeps it for later calls. Only a positive number counts as open;
// after a failure each call tries again, initialising the serial functions first.
short kpdfPort() {
    if (!isEnableCamera) return -1;
    if (gKPDFPort == -1) {
        short port = -1;
        PCISerialFunc_Init();
        if (PCISerialFunc_OpenSerialDriver(nullptr, &port) == 0 && port > 0) gKPDFPort = port;
    }
    return gKPDFPort;
}

// Answers 0 when no control line is configured or no port opens, otherwise the camera type. Types
// 1 and 2 did not identify themselves in this protocol, so KPDF_Init's commands are not sent to
// them.
short openCameraControl() {
    if (q7n::machine::cameraControlLine().empty()) return 0;
    const short port = kpdfPort();
    if (port < 0) return 0;
    const short type = checkCameraType(port);
    if (type >= 3) KPDF_Init();
    return type;
}

// Closes the port before forgetting its number, then restores the table and base values, which
// also undoes the address change made by KPDF_Init.
void resetKPDFForTest() {
    if (gKPDFPort > 0) PCISerialFunc_CloseDriver(gKPDFPort);
    gKPDFPort = -1;
    isEnableCamera = 1;
    std::memcpy(itemDatas, kStartItems, sizeof itemDatas);
    for (int i = 0; i < 6; ++i) {
        fit2CS6910_Satu[i] = 128;
        fit2CS6910_Hue[i] = kStartHue[i];
        fit2CS6910_other[i] = kStartOther[i];
    }
}

} // namespace q7n::camera

using namespace q7n::camera;

// One write is ENQ, answer, frame, answer. The result is -1 for an unknown name or a failed
// handshake, otherwise that of the last wait.
short KPDF_Set_Data(const char* name, long value) {
    const KPDFItemData* item = findKPDFItem(name);
    if (item == nullptr) return -1;
    const short port = kpdfPort();
    if (handshake(port) != 0) return -1;
    const std::string frame = kpdfWriteFrame(*item, value);
    sendBytes(port, frame.data(), long(frame.size()), kSendTicks);
    return waitAck(port);
}

// Returns the item's address on success and 0 on failure, which works because no named item has
// address 0. The value is cleared first, so a failed read leaves 0 in it.
short KPDF_Receive_Data(const char* name, long* value) {
    if (value != nullptr) *value = 0;
    const KPDFItemData* item = findKPDFItem(name);
    if (item == nullptr) return 0;
    const short port = kpdfPort();
    if (handshake(port) != 0) return 0;
    const std::string frame = kpdfReadFrame(*item);
    if (sendBytes(port, frame.data(), long(frame.size()), kSendTicks) != 0) return 0;
    if (waitAck(port) != 0) return 0;
    unsigned char reply[kReplySize] = {};
    long count = kReplySize;
    const short err = readBytes(port, reply, &count, kReplyTicks);
    // The reply is acknowledged before it is checked, so the closing ACK goes out after a short or
    // failed read as well.
    const char ack = kKPDF_ACK;
    sendBytes(port, &ack, 1, kSendTicks);
    if (err != 0 || count != kReplySize) {
        DebugPrintf("KPDF_Receive_Data %s: reply err = %d count = %d\n", name, int(err), int(count));
        return 0;
    }
    // Digits that are not hex are no value: the read fails rather than giving a wrong one.
    const long v = hexValue(reply + 1, readsFourDigits(item->address) ? 4 : 2);
    if (v < 0) {
        DebugPrintf("KPDF_Receive_Data %s: reply not hex\n", name);
        return 0;
    }
    if (value != nullptr) *value = v;
    return item->address;
}

// Turns the address-or-0 answer into 0 for success and -1 for failure, the convention
// KPDF_Set_Data uses.
short KPDF_Read_Data(const char* name, long* value) {
    return KPDF_Receive_Data(name, value) == 0 ? short(-1) : short(0);
}

short KPDF_Set_Satu(long level) {
    static const char* const kNames[6] = {"R_SATURATION",  "Ye_SATURATION", "G_SATURATION",
                                          "Cy_SATURATION", "B_SATURATION",  "Mg_SATURATION"};
    return setSix(kNames, fit2CS6910_Satu, level, false);
}

short KPDF_Set_Hue(long level) {
    static const char* const kNames[6] = {"R_HUE", "Ye_HUE", "G_HUE", "Cy_HUE", "B_HUE", "Mg_HUE"};
    // With both flags set, the hue bases are ignored and 129 is scaled for all six colours.
    const bool hml = gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
    return setSix(kNames, fit2CS6910_Hue, level, hml);
}

// Takes the logical value as a fraction of a second, turns it into microseconds and counts steps
// of 3.225 above an offset of 16.125. Logical 100 is 10000, and 9983.875 / 3.225 rounds to 3096.
// Other boards take the number unchanged.
long KPDF_Shutter_logical2real(long logical) {
    if (!fullHDBoard()) return logical;
    if (logical <= 0) return 0;
    return long(std::rint((1000000.0 / double(logical) - 16.125) / 3.225));
}

// The inverse: 3096 gives 10000.725 and so 100 again. Zero does not come back as zero, since real
// 0 leaves the offset alone and answers 62016. The guard keeps negative input from a zero or
// negative divisor.
long KPDF_Shutter_real2logical(long real) {
    if (!fullHDBoard()) return real;
    const double d = double(real) * 3.225 + 16.125;
    if (d <= 0) return 0;
    return long(std::rint(1000000.0 / d));
}

// On the boards with values 8 and 16, KPDF_Init must have run first, since it moves this item's
// address from 9 to 17.
short KPDF_Set_Shutter(long logical) {
    return KPDF_Set_Data("SHUTTER_LEVEL2", KPDF_Shutter_logical2real(logical));
}

short KPDF_Read_Shutter(long* logical) {
    long real = 0;
    const short r = KPDF_Read_Data("SHUTTER_LEVEL2", &real);
    // The caller's variable is written only after a good read; on failure it keeps its old value.
    if (r == 0 && logical != nullptr) *logical = KPDF_Shutter_real2logical(real);
    return r;
}

// Sends the whole start-up sequence without stopping at a command that fails, and answers 0 in
// each case.
short KPDF_Init() {
    Init_KPDF_Load(2);
    if (fullHDBoard()) {
        // Comes before the other items so that nothing it changes can undo a later setting; the
        // pause of 30 ticks separates it from the next command.
        KPDF_Set_Data("FACTORY", 1);
        q7n::time::sleepTicks(30);
        KPDF_Set_Data("DATABIT", 0);
        KPDF_Set_Data("CONFIG", 0);
        KPDF_Set_Data("CLOCK", 0);
    }
    const long side = sideCameraType();
    // Each text serves as the format of the log call below and must keep exactly one %d.
    const char* text;
    long logged = side;
    // Both branches send the same three trigger commands when gIsDoubleSideModel is 2. They differ
    // otherwise: a side value of 2 on board 8 still sets TRIGGER to 1 but leaves source and
    // polarity alone, while other machines get TRIGGER 0.
    if (side == 2 && isPCIVideo == 8) {
        logged = 2;
        if (gIsDoubleSideModel == 2) {
            KPDF_Set_Data("TRIGGERSOURCE", 1);
            KPDF_Set_Data("TRIGGERPOLARITY", 1);
            KPDF_Set_Data("TRIGGER", 1);
            text = "12pin TRIGGER / VD OUT (type:%d)\n";
        } else {
            KPDF_Set_Data("TRIGGER", 1);
            text = "cameralink TRIGGER / VD OUT (type:%d)\n";
        }
    } else if (gIsDoubleSideModel == 2) {
        KPDF_Set_Data("TRIGGERSOURCE", 1);
        KPDF_Set_Data("TRIGGERPOLARITY", 1);
        KPDF_Set_Data("TRIGGER", 1);
        text = "12pin TRIGGER / VD OUT (type:%d)\n";
    } else {
        KPDF_Set_Data("TRIGGER", 0);
        text = "INTERNAL TRIGGER / VD OUT(type:%d)\n";
    }
    KPDF_Set_Data("OUTPUT", 2);
    DebugPrintf(text, int(logged));
    KPDF_Set_Data("ALC", 0);

    if (isPCIVideo == 4) KPDF_Set_Data("SHUTTER_VARIABLE", 254);
    if (fullHDBoard()) {
        KPDF_Set_Data("SHUTTER_VARIABLE", 255);
        KPDF_Set_Data("FLIP", 3);
        // Changes the address by name, so MULTISHUTNUM, which starts with the same address 9,
        // keeps it. Shutter commands sent after this point use 17.
        for (KPDFItemData& item : itemDatas)
            if (std::strcmp(item.name, "SHUTTER_LEVEL2") == 0) item.address = 17;
        // The sharpness, gamma, white balance, paint black and knee items below are sent only on
        // the remaining boards.
        return 0;
    }
    KPDF_Set_Data("SHAPPNESS_MODE", 1);
    KPDF_Set_Data("BRIGHTNESS", 100);
    KPDF_Set_Data("GAMMA_MODE", 1);
    KPDF_Set_Data("GAMMA_LEVEL", 255);
    KPDF_Set_Data("WB_MODE", 2);
    // Paired by index with fit2CS6910_other, so a change of order here must be made there and in
    // kStartOther too.
    static const char* const kOther[6] = {"R_PAINT_BLACK", "G_PAINT_BLACK", "B_PAINT_BLACK",
                                          "KNEE_MODE",     "KNEE_POINT",    "KNEE_SLOPE"};
    for (int i = 0; i < 6; ++i) KPDF_Set_Data(kOther[i], fit2CS6910_other[i]);
    return 0;
}

// Repeats the external trigger commands of KPDF_Init, but only on board 8 with the reversal flag
// set; otherwise it sends nothing and still answers 0.
short KPDF_ChangeTriggerMode() {
    if (isPCIVideo != 8 || !gMMCBIsXAxisReversal) return 0;
    KPDF_Set_Data("TRIGGERSOURCE", 1);
    KPDF_Set_Data("TRIGGERPOLARITY", 1);
    KPDF_Set_Data("TRIGGER", 1);
    KPDF_Set_Data("OUTPUT", 2);
    const long side = sideCameraType();
    if (side == 2)
        DebugPrintf("12pin TRIGGER / VD OUT (type:%d)\n", 2);
    else
        DebugPrintf("TEST!!! 12pin TRIGGER / VD OUT (type:%d)\n", int(side));
    return 0;
}

// Answers TRIGGER's address, 4, when the camera replied, and 0 when it did not.
short KPDF_Test() {
    long value = 0;
    return KPDF_Receive_Data("TRIGGER", &value);
}

short checkCameraType(short port) {
    return checkCameraTypeWithLogHeader(port, nullptr);
}

namespace kpdf_impl {

// The older protocol: STX "10RQ" ETX twice; a reply STX '4' '3' ETX is a camera of that protocol.
static short olderProtocolType(short port) {
    const char ask[6] = {kKPDF_STX, '1', '0', 'R', 'Q', kKPDF_ETX};
    if (sendBytes(port, ask, 6, kIdentTicks) != 0) return 1;
    // Clears what the first request has brought so far before the request is repeated.
    drain(port);
    if (sendBytes(port, ask, 6, kIdentTicks) != 0) return 1;
    unsigned char b = 0;
    // Skips stray bytes until an STX turns up. A silent line ends the search at its first empty
    // read, a chattering one after kMaxDrain bytes.
    for (int i = 0;; ++i) {
        long n = 1;
        if (i >= kMaxDrain || readBytes(port, &b, &n, kIdentTicks) != 0 || n != 1) return 1;
        if (b == kKPDF_STX) break;
    }
    unsigned char rest[3] = {};
    long n = 3;
    if (readBytes(port, rest, &n, kIdentTicks) != 0 || n != 3) return 1;
    return rest[0] == '4' && rest[1] == '3' && rest[2] == kKPDF_ETX ? 2 : 1;
}

} // namespace kpdf_impl
using namespace kpdf_impl;

// Asks with ENQ, then collects the model name and maps it to a type. Type 1 means that nothing was
// recognised, 2 that the older protocol or an unexpected byte answered, and 3 to 6 that a model
// name was read. Silence, or a failure during the model query, falls back to the older protocol.
short checkCameraTypeWithLogHeader(short port, const char* header) {
    if (header == nullptr) header = "checkCameraType:";
    // A leftover byte would otherwise be taken for the answer to the ENQ.
    drain(port);
    const char enq = kKPDF_ENQ;
    short err = sendBytes(port, &enq, 1, kIdentTicks);
    if (err != 0) {
        DebugPrintf("%s Send Error = %d\n", header, int(err));
        return 1;
    }
    unsigned char b = 0;
    long count = 1;
    err = readBytes(port, &b, &count, kIdentTicks);
    if (err != 0 || count != 1) {
        DebugPrintf("%s Read Error = %d count = %d\n", header, int(err), int(count));
        return olderProtocolType(port);
    }
    if (b != static_cast<unsigned char>(kKPDF_ACK)) {
        DebugPrintf("%s model:%s\n", header, "");
        return 2;
    }
    char model[15] = {};
    // Seven queries at addresses 8 to 14 bring two characters each. That fills 14 of the 15 zeroed
    // chars, so the name always ends in a zero.
    for (int i = 0; i < 7; ++i) {
        drain(port);
        const std::string frame = kpdfCommandFrame(0, 0x90, 8 + i, 0);
        err = sendBytes(port, frame.data(), long(frame.size()), kIdentTicks);
        if (err != 0) {
            DebugPrintf("%s getModel Send Error = %d\n", header, int(err));
            return olderProtocolType(port);
        }
        unsigned char reply[kModelReplySize] = {};
        long n = kModelReplySize;
        err = readBytes(port, reply, &n, kIdentTicks);
        // The reply starts out zeroed, so it can be decoded before the read result is checked:
        // missing bytes are not hex digits and give -1. Digits "41" become the letter A.
        const long c1 = hexValue(reply + 2, 2), c2 = hexValue(reply + 4, 2);
        if (err != 0 || n != kModelReplySize || c1 < 0 || c2 < 0) {
            DebugPrintf("%s getModel Read count = %d Error = %d\n", header, int(n), int(err));
            return olderProtocolType(port);
        }
        model[2 * i] = char(c1);
        model[2 * i + 1] = char(c2);
    }
    DebugPrintf("%s model:%s\n", header, model);
    // The comparison is exact. A name that matches none of the four gets 3, so openCameraControl
    // initialises that camera as well.
    if (std::strcmp(model, "KP-FMR200WCL") == 0) return 4;
    if (std::strcmp(model, "KP-FD202SCL-S2") == 0) return 3;
    if (std::strcmp(model, "MR-830CCU") == 0) return 5;
    if (std::strcmp(model, "KP-FMR400WCL") == 0) return 6;
    return 3;
}
