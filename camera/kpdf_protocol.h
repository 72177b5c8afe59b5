// The serial control protocol of the KP family of colour cameras (KP-FD32F, KP-DF140,
// KP-FMD200UB and their relatives), on the camera control line (machine/camera_link_port.h).
//
// An exchange begins with the handshake: ENQ out (time-out 60 ticks), one byte back within 24
// ticks, whatever it is, as the acknowledgement. Then a command frame of 18 bytes:
//   STX, direction ("01" write, "00" read), "FF", category ("01" write, "81" read, "90" model
//   name), address, six data digits, ETX, checksum
// in upper-case hex; the checksum is the sum of STX to ETX taken as signed bytes, inverted, low 8
// bits. Data: for addresses 9, 12 and 17 and the 16-bit items the value shifted left by 8, for
// the others the value's low byte shifted left by 16 (the value sits in the first byte); always
// six digits, so a value too large for its field loses its high bits rather than lengthening the
// frame. A write is acknowledged with one byte; a read is acknowledged, then answered with 10
// bytes (STX, six data digits, ETX, checksum) whose digits 1-2 (or 1-4 for addresses 9, 12, 17,
// 31 and 32) are the value, and the host answers ACK.
//
// Results: a name not in the table fails before any byte is sent. A reply whose value digits are
// not hex, a reply that does not come, or a read frame that is not acknowledged is a failed read:
// the value stays 0 and KPDF_Read_Data answers -1.
//
// The port is opened once (the first successful opening is kept; -1 until then). Without a
// camera control line the opening gives no port, so every exchange fails at the handshake.
// Main thread only; one exchange at a time.
#pragma once

#include "platform/base/mac_types.h"

#include <string>

inline constexpr char kKPDF_ENQ = 0x05;
inline constexpr char kKPDF_ACK = 0x06;
inline constexpr char kKPDF_STX = 0x02;
inline constexpr char kKPDF_ETX = 0x03;

#pragma pack(push, 1)
// One named camera item: name, category (1), address, 16-bit value flag.
struct KPDFItemData {
    char name[32];
    UInt8 category;
    UInt8 address;
    UInt8 is16bit;
};
#pragma pack(pop)
static_assert(sizeof(KPDFItemData) == 35);

inline constexpr int kKPDFItemCount = 59;
// The items in search order, ended by an entry with an empty name.
extern KPDFItemData itemDatas[kKPDFItemCount + 1];

// Colour base values (0 to 255, 128 neutral), in the order R, Ye, G, Cy, B, Mg; the third holds
// R, G, B paint black and the knee mode, point and slope.
extern SInt32 fit2CS6910_Satu[6];
extern SInt32 fit2CS6910_Hue[6];
extern SInt32 fit2CS6910_other[6];
// Camera control as a whole; without it the port is always -1.
extern Boolean isEnableCamera;

short KPDF_Set_Data(const char* name, long value);
short KPDF_Read_Data(const char* name, long* value);
// The item's address; 0 for a name not in the table, a failed handshake or a failed read.
short KPDF_Receive_Data(const char* name, long* value);
short KPDF_Set_Satu(long level);
short KPDF_Set_Hue(long level);
short KPDF_Set_Shutter(long logical);
short KPDF_Read_Shutter(long* logical);
long KPDF_Shutter_logical2real(long logical);
long KPDF_Shutter_real2logical(long real);
short KPDF_Init();
short KPDF_ChangeTriggerMode();
short KPDF_Test();
// Camera type: 1 no answer, 2 older protocol, 3 KP-FD202SCL-S2 or another model name,
// 4 KP-FMR200WCL, 5 MR-830CCU, 6 KP-FMR400WCL.
short checkCameraType(short port);
short checkCameraTypeWithLogHeader(short port, const char* header);

namespace q7n::camera {

// The item of a name, or null.
const KPDFItemData* findKPDFItem(const char* name);
// The checksum of the bytes as two upper-case hex digits.
std::string kpdfChecksum(const std::string& bytes);
// The 18-byte command frame.
std::string kpdfCommandFrame(int direction, int category, int address, unsigned long data24);
// The write frame of an item and value (data as described above).
std::string kpdfWriteFrame(const KPDFItemData& item, long value);
std::string kpdfReadFrame(const KPDFItemData& item);
// The port of camera control, opened on first use; -1 without one.
short kpdfPort();

// When a camera control line is configured: identifies the camera on it and, for a camera that
// speaks the frame protocol (type 3 and above), runs KPDF_Init. The camera type, 0 without a line.
// The camera path calls it once it has opened.
short openCameraControl();

// Forgets the port and puts the table and base values back to their start (tests).
void resetKPDFForTest();

} // namespace q7n::camera
