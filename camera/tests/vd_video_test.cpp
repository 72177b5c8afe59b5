#include <gtest/gtest.h>

#include <cmath>

#include "camera/tests/camera_fixture.h"

namespace {

using q7n::test::CameraTest;

class Facade : public CameraTest {};

// In the SXGA mode gain, saturation, sharpness and shutter are served by the emulated registers:
// they read back what was written, and the camera is never addressed.
TEST_F(Facade, SXGAModeServesFromTheEmulationWithoutRegisterAccess) {
    sxga();
    fireWire(4);
    fake->accesses.clear();

    video.setVDRealGain(100);
    EXPECT_EQ(video.getVDRealGain(), 100);
    UInt16 v = 40000;
    EXPECT_EQ(video.setVDSaturation(&v), 0);
    v = 0;
    EXPECT_EQ(video.getVDSaturation(&v), 0);
    EXPECT_EQ(v, 40000);
    v = 1234;
    EXPECT_EQ(video.setVDSharpness(&v), 0);
    v = 0;
    EXPECT_EQ(video.getVDSharpness(&v), 0);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(video.SetShutter(5), 5);
    long index = 0;
    EXPECT_EQ(video.GetShutter(&index), 0);
    EXPECT_EQ(index, 5);
    video.setVDRealValue(0x820, 77);
    EXPECT_EQ(video.getVDRealValue(0x820), 77);
    // The gain control carries the real gain in its high byte.
    v = 0x3400;
    EXPECT_EQ(video.setVDGain(&v), 0);
    EXPECT_EQ(gCLVirtualGain, 0x34);
    EXPECT_EQ(video.getVDGain(&v), 0);
    EXPECT_EQ(v, 0x3400);

    EXPECT_EQ(fake->accesses.size(), 0u);
}

// A logical shutter of 0 or past the limit becomes row 8, written into the low 12 bits of the
// shutter register; a format-2 camera's table has 15 rows, so 16 becomes 8 as well.
TEST_F(Facade, ShutterIndexOutsideTheTableWritesRow8) {
    struct Case {
        UInt8 kind;
        SInt32 hitachi;
        long index;
        long used;
        UInt32 low12;
    };
    const Case cases[] = {
        {4, 0, 0, 8, 0xC1D},   {4, 0, 17, 8, 0xC1D},  {4, 0, 16, 8, 0xC1D},  {4, 0, -3, 8, 0xC1D},
        {4, 0, 1, 1, 0xA17},   {4, 0, 15, 15, 0xC2D}, {3, 0, 0, 8, 0xB09},   {3, 0, 17, 8, 0xB09},
        {3, 0, 14, 14, 0xB1F}, {1, 1, 17, 8, 0x9EE},  {1, 1, 16, 16, 0xA0F}, {4, 1, 0, 8, 0x9EE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " index " << c.index);
        fireWire(c.kind);
        hitachi.set(c.hitachi);
        fake->registers[kRegShutter] = 0x82000ABCu;
        EXPECT_EQ(video.SetShutter(c.index), c.used);
        EXPECT_EQ(fake->reg(kRegShutter), 0x82000000u | c.low12);
    }
}

TEST_F(Facade, ShutterNeedsAFireWireCameraThatAnnouncesIt) {
    EXPECT_EQ(video.SetShutter(3), 8);
    EXPECT_EQ(fake->registerWrites(), 0);
    fireWire(4);
    fake->registers[kRegFeatureHiInquiry] = 0;
    EXPECT_EQ(video.SetShutter(3), 3);
    EXPECT_EQ(fake->registerWrites(), 0);
    long index = 42;
    EXPECT_EQ(video.GetShutter(&index), 0);
    EXPECT_EQ(index, 42);
}

// The CS-FS20CC2 camera's shutter writes also set bit 25.
TEST_F(Facade, CSFS20CC2ShutterSetsBit25) {
    fireWire(4);
    csfs.set(1);
    Convert_CSFS20CC2_To_SX900Shutter();
    EXPECT_EQ(video.SetShutter(9), 9);
    EXPECT_EQ(fake->reg(kRegShutter), 0x82000000u | (1u << 25) | 3u);
}

// GetShutter answers the 1-based row that SetShutter takes, so a row read back and set again
// leaves the camera as it was.
TEST_F(Facade, GetShutterAnswersTheRowSetShutterTakes) {
    // Rows 1 to 4 of the format-2 table share one value and read back as row 1; the format-1
    // table's rows 4 and 5 lie below its row 1, so only its rows from 6 on have a row of their own.
    struct Case {
        UInt8 kind;
        long firstOwnRow;
        long lastRow;
    };
    for (Case c : {Case{4, 5, 15}, Case{3, 6, 15}}) {
        fireWire(c.kind);
        for (long row = c.firstOwnRow; row <= c.lastRow; ++row) {
            SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " row " << row);
            ASSERT_EQ(video.SetShutter(row), row);
            long index = 0;
            ASSERT_EQ(video.GetShutter(&index), 0);
            EXPECT_EQ(index, row);
        }
    }
    fireWire(4);
    long index = 0;
    ASSERT_EQ(video.SetShutter(2), 2);
    ASSERT_EQ(video.GetShutter(&index), 0);
    EXPECT_EQ(index, 1);
    // A register value past the last row reads as the last row.
    fake->registers[kRegShutter] = 0x82000FFFu;
    EXPECT_EQ(video.GetShutter(&index), 0);
    EXPECT_EQ(index, 15);
}

TEST_F(Facade, ScalingRoundTripsAtTheRangeEnds) {
    struct Range {
        long min, max;
    };
    for (Range r : {Range{0, 0xFFF}, Range{1, 255}, Range{16, 4095}, Range{100, 101}, Range{0, 1}}) {
        SCOPED_TRACE(testing::Message() << r.min << " .. " << r.max);
        EXPECT_EQ(scaleToRegister(0, r.min, r.max), UInt32(r.min));
        EXPECT_EQ(scaleToRegister(65535, r.min, r.max), UInt32(r.max));
        EXPECT_EQ(scaleFromRegister(UInt32(r.min), r.min, r.max), 0);
        EXPECT_EQ(scaleFromRegister(UInt32(r.max), r.min, r.max), 65535);
    }
    // The middle rounds half up: 65535 x 1 / 2 + 0.5.
    EXPECT_EQ(scaleFromRegister(1, 0, 2), 32768);
    EXPECT_EQ(scaleToRegister(32768, 0, 2), 1u);
    // A range without span neither divides by zero nor leaves its minimum.
    EXPECT_EQ(scaleToRegister(65535, 7, 7), 7u);
    EXPECT_EQ(scaleFromRegister(7, 7, 7), 0);
}

// Brightness and sharpness of format-1 and format-2 cameras go through their control registers,
// scaled into the range their inquiry registers announce.
TEST_F(Facade, BrightnessAndSharpnessUseTheRegisterRange) {
    fireWire(3);
    fake->registers[kRegBrightnessInquiry] = 0x80000000u | (16u << 12) | 1000u;
    fake->registers[kRegSharpnessInquiry] = 0x80000000u | (0u << 12) | 255u;
    UInt16 v = 65535;
    EXPECT_EQ(video.setVDBrightness(&v), 0);
    EXPECT_EQ(fake->reg(kRegBrightness), 0x82000000u | 1000u);
    v = 0;
    EXPECT_EQ(video.getVDBrightness(&v), 0);
    EXPECT_EQ(v, 65535);
    v = 0;
    EXPECT_EQ(video.setVDBrightness(&v), 0);
    EXPECT_EQ(fake->reg(kRegBrightness), 0x82000000u | 16u);
    v = 0;
    EXPECT_EQ(video.setVDSharpness(&v), 0);
    EXPECT_EQ(fake->reg(kRegSharpness), 0x82000000u);
    // A format-2 camera without sharpness answers -1 and writes nothing.
    fireWire(4);
    fake->registers[kRegSharpnessInquiry] = 255u;
    fake->registers.erase(kRegSharpness);
    v = 100;
    EXPECT_EQ(video.setVDSharpness(&v), 0);
    EXPECT_EQ(fake->registers.count(kRegSharpness), 0u);
    EXPECT_EQ(video.getVDSharpness(&v), kVDNotAvailable);
}

// White and black share the white-balance register: white in bits 0 .. 11, black in 12 .. 23, each
// the high byte of the control value; a register not yet in manual mode is put into it.
TEST_F(Facade, WhiteBalancePacking) {
    fireWire(4);
    struct Case {
        bool black;
        UInt32 old;
        UInt16 value;
        UInt32 expected;
    };
    const Case cases[] = {
        {false, 0x82123456u, 0xAB00, 0x821230ABu},
        {true, 0x82123456u, 0xAB00, 0x820AB456u},
        {false, 0x00123F56u, 0xCD99, 0x821230CDu},
        {true, 0xC0F23456u, 0x1200, 0x82012456u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.old << (c.black ? " black" : " white"));
        fake->registers[kRegWhiteBalance] = c.old;
        UInt16 v = c.value;
        EXPECT_EQ(c.black ? video.setVDBlack(&v) : video.setVDWhite(&v), 0);
        EXPECT_EQ(fake->reg(kRegWhiteBalance), c.expected);
        v = 0;
        EXPECT_EQ(c.black ? video.getVDBlack(&v) : video.getVDWhite(&v), 0);
        EXPECT_EQ(v, c.value & 0xFF00);
    }
}

TEST_F(Facade, RegisterReadsAnswerByWhatIsThere) {
    UInt32 v = 5;
    // No FireWire kind: 1 and 0.
    EXPECT_EQ(video.getFWCamraRegister(&v, 0x81C), kVDNoFeature);
    EXPECT_EQ(v, 0u);
    fireWire(4);
    fake->registers[0x81C] = 0x8200ABCDu;
    EXPECT_EQ(video.getFWCamraRegister(&v, 0x81C), 0);
    EXPECT_EQ(v, 0x8200ABCDu);
    v = 0x82000111u;
    EXPECT_EQ(video.setFWCamraRegister(&v, 0x81C), 0);
    EXPECT_EQ(fake->reg(0x81C), 0x82000111u);
    // A register the camera does not answer, and no digitiser at all: -23 and 0.
    v = 5;
    EXPECT_EQ(video.getFWCamraRegister(&v, 0x7FC), kVDNoAnswer);
    EXPECT_EQ(v, 0u);
    q7n::camera::installDigitiser(nullptr);
    v = 5;
    EXPECT_EQ(video.getFWCamraRegister(&v, 0x81C), kVDNoAnswer);
    EXPECT_EQ(v, 0u);
    UInt16 h = 9;
    EXPECT_EQ(video.getVDHue(&h), kVDNoFeature);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(video.FWGetFlags(), -1);
    EXPECT_EQ(video.FWGetLostFrameCount(), -1);
}

TEST_F(Facade, PrivateRequestsCarryGainCountersFlagsAndParameters) {
    fireWire(4);
    UInt16 v = 0;
    // A gain the camera does not report reads as 0 with the call's status.
    EXPECT_EQ(video.getVDGain(&v), q7n::camera::kDigitiserAbsent);
    EXPECT_EQ(v, 0);
    v = 300;
    EXPECT_EQ(video.setVDGain(&v), 0);
    v = 0;
    EXPECT_EQ(video.getVDGain(&v), 0);
    EXPECT_EQ(v, 300);

    fake->counters = {12, 3, 0x12345};
    long delivered = 0, buffered = 0, last = 0;
    EXPECT_EQ(video.getVDFrameCount(&delivered, &buffered, &last), 0);
    EXPECT_EQ(delivered, 12);
    EXPECT_EQ(buffered, 3);
    EXPECT_EQ(last, 0x12345);

    EXPECT_EQ(video.FWSetFlags(0x00AB00CD), 0);
    EXPECT_EQ(fake->flags, 0x00AB00CDu);
    EXPECT_EQ(video.FWGetFlags(), 0x00AB00CD);
    fake->lost = 0x10002;
    EXPECT_EQ(video.FWGetLostFrameCount(), 0x10002);

    fwKind.set(4);
    EXPECT_EQ(video.setNumBuffers(2), 0);
    long n = 0;
    EXPECT_EQ(video.getNumBuffers(&n), 0);
    EXPECT_EQ(n, 2);
    UInt32 p = 0;
    EXPECT_EQ(video.getFWCameraParam(&p, 0), kVDNotAvailable);
    fake->refusedParams = {8};
    EXPECT_EQ(video.getFWCameraParam(&p, 8), kVDNotAvailable);
    fwKind.set(0);
    fake->refusedParams.clear();
    EXPECT_EQ(video.getFWCameraParam(&p, 8), kVDNotAvailable);
}

TEST_F(Facade, IsochronousAndOneShotModes) {
    fireWire(4);
    video.VD_ISO_Mode(true);
    EXPECT_EQ(fake->reg(kRegIsoEnable), 0x80000000u);
    video.VD_ISO_Mode(false);
    EXPECT_EQ(fake->reg(kRegIsoEnable), 0u);
    video.VD_OneShot_Mode(true);
    EXPECT_EQ(fake->flushes, 1);
    EXPECT_EQ(fake->reg(kRegOneShot), 0x80000000u);
    video.VD_OneShot_Mode(false);
    EXPECT_EQ(fake->flushes, 1);
    EXPECT_EQ(fake->reg(kRegOneShot), 0u);
}

TEST_F(Facade, ControlsDispatchAndDigitalZoom) {
    UInt16 v = 5;
    EXPECT_EQ(video.getVDControls(&v, 0), kVDNoFeature);
    EXPECT_EQ(video.getVDControls(&v, 11), kVDNoFeature);
    fake->controls[q7n::camera::PictureControl::contrast] = 4321;
    EXPECT_EQ(video.getVDControls(&v, 4), 0);
    EXPECT_EQ(v, 4321);
    v = 999;
    EXPECT_EQ(video.setVDControls(&v, 1), 0);
    EXPECT_EQ(fake->controls[q7n::camera::PictureControl::hue], 999);

    EXPECT_EQ(video.getNowDZoom2(), -1);
    EXPECT_EQ(video.DZoom2(1), kVDNotAvailable);
    EXPECT_EQ(video.getNowDZoom2(), -1);
    video.setDZoomAvailable(true);
    EXPECT_EQ(video.getNowDZoom2(), 0);
    EXPECT_EQ(video.ffDZoom2(), 0);
    EXPECT_EQ(video.getNowDZoom2(), 1);

    long min = 5, max = 5;
    video.GetRealMinMaxValue(3, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);

    fireWire(4);
    EXPECT_EQ(video.Screen180turn(1), 0);
    EXPECT_EQ(gRotate, 1);
    ASSERT_TRUE(fake->turned.has_value());
    EXPECT_TRUE(*fake->turned);
}

TEST_F(Facade, RealRangesComeFromTheInquiryRegisters) {
    fireWire(4);
    fake->registers[kRegGainInquiry] = 0x80000000u | (5u << 12) | 700u;
    fake->registers[kRegSharpnessInquiry] = 0x80000000u | (1u << 12) | 7u;
    fake->registers[kRegSaturationInquiry] = 0x80000000u | (0u << 12) | 4095u;
    video.ReadRealMinMaxValue();
    const long expected[3][2] = {{5, 700}, {1, 7}, {0, 4095}};
    for (short i = 0; i < 3; ++i) {
        long min = -1, max = -1;
        video.GetRealMinMaxValue(i, &min, &max);
        EXPECT_EQ(min, expected[i][0]) << i;
        EXPECT_EQ(max, expected[i][1]) << i;
    }
    // The colour camera's saturation is not a register range.
    hitachi.set(1);
    long min = -1, max = -1;
    EXPECT_EQ(video.getMinMaxValue(kRegSaturationInquiry, &min, &max), 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0xFFFF);
}

// The probe reads which formats the camera has, then the frame size of its current format and
// mode, then the pan and tilt maxima.
TEST_F(Facade, CurrentSizeProbe) {
    struct Case {
        UInt32 formats;
        UInt32 format;
        UInt32 mode;
        UInt8 kind;
        short width, height;
    };
    const Case cases[] = {
        {0x80000000u, 0, 0x60000000u, 1, 640, 480},
        {0x80000000u, 0, 0x40000000u, 1, 320, 240},
        {0xC0000000u, 0x20000000u, 0x60000000u, 3, 1024, 768},
        {0x40000000u, 0x20000000u, 0, 3, 800, 600},
        {0xE0000000u, 0x40000000u, 0, 4, 1280, 960},
        {0x20000000u, 0xE0000000u, 0, 4, 11, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.formats << " " << c.format << " " << c.mode);
        VDVideo probe;
        probe.setFWKind(1);
        fwKind.set(1);
        fake->registers[kRegFormatInquiry] = c.formats;
        fake->registers[kRegCurrentFormat] = c.format;
        fake->registers[kRegCurrentMode] = c.mode;
        fake->registers[kRegFeatureLoInquiry] = 0x60000000u;
        fake->registers[kRegPanInquiry] = 0xABC123u;
        fake->registers[kRegTiltInquiry] = 0x456u;
        fake->cameraParams[1] = c.format;
        Rect r{0, 0, 22, 11};
        probe.FWCurSize(&r);
        EXPECT_EQ(isFWVideo, c.kind);
        EXPECT_EQ(r.right, c.width);
        EXPECT_EQ(r.bottom, c.height);
        EXPECT_EQ(probe.panMaximum(), 0x123);
        EXPECT_EQ(probe.tiltMaximum(), 0x456);
        EXPECT_EQ(probe.formatFlags()[4], (c.formats & 0x20000000u) ? 1 : 0);
    }
}

// The KP-FD32F camera's shutter values, worked out by hand from its microsecond formula.
TEST_F(Facade, KPFD32FShutterConversion) {
    struct Case {
        long speed;
        long value;
    };
    // 1/2 s: 500,000 µs, e = 4, (5 - 1) x 28.44 = 113 (+1024); 1/30 s: 33,333 µs, e = 3,
    // (3.33 - 1) x 28.44 = 66 (+768); 1/1000 s: 1000 µs, e = 2, 0 (+512); 1/20000 s: 50 µs, e = 0,
    // (5 - 1) x 28.44 = 113; 1/100000 s: 10 µs, 0.
    const Case cases[] = {{2, 1137}, {30, 834}, {1000, 512}, {20000, 113}, {100000, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ShutterConvert_V500toKPFD32F(c.speed), c.value) << c.speed;
    ShutterConvert_V500toKPFD32F();
    EXPECT_EQ(ShutterSpeedValueV500[0], 1137);
    EXPECT_EQ(ShutterSpeedValueV500[4], 834);
    EXPECT_EQ(ShutterSpeedValueV500[15], 0);
    // The colour camera then takes those values through the same logical rows.
    fireWire(1);
    hitachi.set(1);
    EXPECT_EQ(video.SetShutter(5), 5);
    EXPECT_EQ(fake->reg(kRegShutter) & 0xFFF, 834u);
}

} // namespace
