// The mode table of the FireWire camera and the choice among its rows.
#include "calibration/fw_modes.h"

#include "camera/camera_kind.h"
#include "camera/shutter_tables.h"
#include "camera/vd_video.h"

using q7n::camera::currentDigitiser;
using q7n::camera::Digitiser;
using q7n::camera::hasDigitiser;
using q7n::camera::RequestBlock;

namespace {

// The eleven values that writeMode copies into a camera's record. The rows below fill them by
// position, so a field added or moved here shifts every row. Frame buffer size, total packets and
// packet budget are absent because writeTotals works them out.
struct ModeValues {
    UInt32 code;
    UInt32 speed;
    UInt32 modeReg;
    UInt32 formatReg;
    UInt32 transferA;
    UInt32 transferB;
    UInt32 width;
    UInt32 height;
    UInt32 packetsPerFrame;
    UInt32 packetBuffer;
    UInt32 rate;
};

constexpr ModeValues kMode0{0, 0, 0, 0, 80, 80, 160, 120, 240, 256, 0x80000000};
constexpr ModeValues kMode1{1, 0, 0x20000000, 0, 320, 160, 320, 240, 240, 656, 0x80000000};
constexpr ModeValues kMode2{2, 0x01000000, 0x40000000, 0, 960, 80, 640, 480, 240, 1936, 0x80000000};
constexpr ModeValues kMode3_15{315, 0x01000000, 0x60000000, 0, 640, 320, 640, 480, 480, 1296, 0x60000000};
constexpr ModeValues kMode4{4, 0x02000000, 0x80000000, 0, 640, 640, 640, 480, 480, 1936, 0x60000000};
constexpr ModeValues kMode5{5, 0x01000000, 0xA0000000, 0, 1280, 640, 640, 480, 240, 1296, 0x80000000};
constexpr ModeValues kMode5_80{780, 0x02000000, 0xA0000000, 0, 3384, 640, 644, 484, 93, 3400, 0xA0000000};
constexpr ModeValues k1024x768{2075, 0x02000000, 0x60000000, 0x20000000, 1536,      512,
                               1024, 768,        512,        3088,       0x60000000};
// Carries the same code, 2075, as the 1024 x 768 row, so modeCode alone cannot tell the two apart;
// the format word and the size do.
constexpr ModeValues k1280x960{2075, 0x02000000, 0, 0x40000000, 1280, 960, 1280, 960, 960, 2576, 0x40000000};
// Half the packets of the row above in buffers about twice as large: 480 x 5128 = 2,461,440 bytes
// a frame against 960 x 2576 = 2,472,960.
constexpr ModeValues k1280x960b{2015, 0x8003, 0, 0x40000000, 1280, 960, 1280, 960, 480, 5128, 0x60000000};

// The camera words of the cameras that run 1280 x 960 at 15 frames per second on a 1394b link, and
// the S800 speed they report.
constexpr UInt32 kCameraKOKU = 0x4B4F4B55;
constexpr UInt32 kCameraCSFS20CC2 = 0x3B000000;
constexpr UInt32 kSpeedS800 = 0x03000000;

// The format-0 mode inquiry register and its bit (in the answer's high half) for mode 3.
constexpr SInt16 kFormat0ModeInquiry = 0x180;
constexpr UInt16 kMode3Offered = 0x1000;

// Overwrites isoSpeed, so a caller that needs the speed the camera reported must take it first.
// Fields outside the row, such as cameraId and frameCount, stay as they were.
void writeMode(FWCameraParamStruct& r, const ModeValues& v) {
    r.modeCode = v.code;
    r.isoSpeed = v.speed;
    r.videoMode = v.modeReg;
    r.videoFormat = v.formatReg;
    r.transferA = v.transferA;
    r.transferB = v.transferB;
    r.width = v.width;
    r.height = v.height;
    r.packetsPerFrame = v.packetsPerFrame;
    r.packetBufferBytes = v.packetBuffer;
    r.frameRate = v.rate;
}

// Must follow writeMode, whose packet figures it multiplies. Mode 2 with a frame count of 3 gives
// 240 x 1936 = 464,640 bytes, 720 packets and a budget of 16,000.
void writeTotals(FWCameraParamStruct& r) {
    r.frameBufferBytes = r.packetsPerFrame * r.packetBufferBytes;
    r.totalPackets = r.frameCount * r.packetsPerFrame;
    r.packetBudget = 20 * r.totalPackets + 1600;
}

short applyMode(FWCameraParamStruct& r, const ModeValues& v) {
    writeMode(r, v);
    writeTotals(r);
    return 1;
}

// The camera's video-format inquiry, read through the camera object while the object counts as a
// FireWire camera (its register requests reach the digitiser only then).
bool readFormatInquiry(VDVideo* video, UInt32* inquiry) {
    const UInt8 kind = video->fwKind();
    if (kind == 0) video->setFWKind(1);
    const OSErr err = video->getFWCamraRegister(inquiry, 0x100);
    // Put back whether or not the request succeeded; choiceFWModes makes the lasting change itself
    // once it knows the format.
    video->setFWKind(kind);
    return err == 0;
}

} // namespace

short choiceFWModes_Mode0(FWCameraParamStruct& r) {
    return applyMode(r, kMode0);
}
short choiceFWModes_Mode1(FWCameraParamStruct& r) {
    return applyMode(r, kMode1);
}
short choiceFWModes_Mode2(FWCameraParamStruct& r) {
    return applyMode(r, kMode2);
}
short choiceFWModes_Mode3_15(FWCameraParamStruct& r) {
    return applyMode(r, kMode3_15);
}
short choiceFWModes_Mode4(FWCameraParamStruct& r) {
    return applyMode(r, kMode4);
}
short choiceFWModes_Mode5(FWCameraParamStruct& r) {
    return applyMode(r, kMode5);
}
short choiceFWModes_Mode5_80(FWCameraParamStruct& r) {
    return applyMode(r, kMode5_80);
}
short choiceFWModes_1024x768(FWCameraParamStruct& r) {
    return applyMode(r, k1024x768);
}

short choiceFWModes_1280x960(FWCameraParamStruct& r) {
    // Taken before writeMode puts the row's 0x02000000 in its place; read afterwards, the S800
    // test below could not succeed.
    const UInt32 speed = r.isoSpeed;
    writeMode(r, k1280x960);
    short result = 1;
    const bool fastLink =
        speed == kSpeedS800 && (r.cameraId == kCameraKOKU || r.cameraId == kCameraCSFS20CC2);
    if (fastLink) {
        // Replaces every value of the plain row just written. gFrameRate changes on this path
        // only.
        writeMode(r, k1280x960b);
        gFrameRate = 15;
        if (r.cameraId == kCameraCSFS20CC2) {
            Convert_CSFS20CC2_To_SX900Shutter();
            isCSFS20CC2 = 1;
        }
        result = 2;
    }
    // Comes after the row is settled, so the totals use 480 packets on the fast link and 960
    // otherwise.
    writeTotals(r);
    return result;
}

short choiceFWModes(Digitiser* component) {
    if (!component) return kFWModeNone;
    VDVideo* video = GetFrontWindowVideoClass();
    if (!video) return kFWModeNone;
    UInt32 inquiry = 0;
    if (!readFormatInquiry(video, &inquiry)) return kFWModeNone;
    int format = -1;
    // Tested from the highest format down, because a camera may set several bits: 0xE0000000 has
    // all three and yields format 2.
    if (inquiry & 0x20000000u)
        format = 2;
    else if (inquiry & 0x40000000u)
        format = 1;
    else if (inquiry & 0x80000000u)
        format = 0;
    if (format < 0) return kFWModeNone;

    // Unlike the switch inside readFormatInquiry this one lasts, even if the record cannot be read
    // next.
    if (video->fwKind() == 0) video->setFWKind(1);
    FWCameraParamStruct record{};
    RequestBlock block{};
    // Without the camera's own record there is nothing sound to change and hand back.
    if (component->privateRequest(q7n::camera::kReqReadParamRecord, &block, &record) != 0) return kFWModeNone;

    short result = kFWModeNone;
    if (format == 2) {
        // The variant answers 2 for the fast link, which becomes 104 here; its 1 becomes 4.
        result = choiceFWModes_1280x960(record) == 2 ? kFWMode1280x960b : kFWMode1280x960;
    } else if (format == 1) {
        choiceFWModes_1024x768(record);
        result = kFWMode1024x768;
    } else {
        // The register number travels in left, and the high half of the answer comes back in the
        // same field.
        RequestBlock modes{0, kFormat0ModeInquiry, 0, 0};
        const OSErr err = component->privateRequest(q7n::camera::kReqReadRegister, &modes);
        // Returns before the write request, so the camera keeps its present record. A failed
        // inquiry counts as mode 3 not offered and leads to mode 2.
        if (err == 0 && (UInt16(modes.left) & kMode3Offered) != 0) return kFWModeFormat0;
        choiceFWModes_Mode2(record);
        result = kFWModeVGA;
    }
    block = {};
    component->privateRequest(q7n::camera::kReqWriteParamRecord, &block, &record);
    return result;
}

// A 0 in top marks the value request, a 1 the offset request below. Arguments are cut to 16 bits.
void set_KP_FD32F_value(int a, int b) {
    if (!hasDigitiser()) return;
    RequestBlock block{0, SInt16(a), 0, SInt16(b)};
    currentDigitiser().privateRequest(q7n::camera::kReqKPFD32F, &block);
}

void set_KP_FD32F_offset(int a, int b, int c) {
    if (!hasDigitiser()) return;
    // The second argument goes ahead of the first: (1, 2, 3) is sent as top 1, left 2, bottom 1,
    // right 3.
    RequestBlock block{1, SInt16(b), SInt16(a), SInt16(c)};
    currentDigitiser().privateRequest(q7n::camera::kReqKPFD32F, &block);
}

void InquiryRegisterFearure() {}
