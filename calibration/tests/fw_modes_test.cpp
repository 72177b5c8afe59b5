/*
 * Checks which mode a FireWire camera is given and what is handed back to it, using a fake
 * digitiser in place of a camera. A test sets the fake's registers and parameter record, runs
 * choiceFWModes, and then compares the result code with the records the fake has logged. The row
 * variants are also called directly on a bare record, and the KP-FD32F requests are read from a
 * log of their own. Cases in a table share one fake and some globals, so the loops reset what an
 * earlier case could have left behind.
 */
#include <gtest/gtest.h>

#include "calibration/calibration.h"
#include "camera/tests/camera_fixture.h"

namespace {

using q7n::test::CameraTest;

// The format-0 mode inquiry with mode 3 offered (bit 28).
constexpr UInt32 kMode3Offered = 0x10000000u;

class FWModes : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        gVideo = &video;
        FWCameraParamStruct r{};
        // A count other than zero makes the packet totals depend on the row: with 3 frames, 240
        // packets become 720.
        r.frameCount = 3;
        fake->record = r;
    }
    // Sets only the format inquiry at 0x100. The mode inquiry, camera word and speed must be in
    // place before the call, since the choice runs at once.
    short choose(UInt32 formats) {
        fake->registers[0x100] = formats;
        return choiceFWModes(fake);
    }
};

TEST_F(FWModes, TheLargestFormatIsChosen) {
    struct Case {
        UInt32 formats;
        UInt32 modes;
        short result;
        int recordsWritten;
        UInt32 width, height, frameRate;
    };
    // The first row offers all three formats and must give the same result as format 2 alone. The
    // fourth offers mode 3, so no record is written. The fifth has other mode bits but not that
    // one and falls to mode 2, and the last two have no known format bit.
    const Case cases[] = {
        {0xE0000000u, 0, 4, 1, 1280, 960, 0x40000000u},
        {0x20000000u, 0, 4, 1, 1280, 960, 0x40000000u},
        {0xC0000000u, 0, 3, 1, 1024, 768, 0x60000000u},
        {0x80000000u, kMode3Offered, 1, 0, 0, 0, 0},
        {0x80000000u, 0x60000000u, 2, 1, 640, 480, 0x80000000u},
        {0x10000000u, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.formats << " modes " << c.modes);
        fake->writtenRecords.clear();
        fake->registers[0x180] = c.modes;
        EXPECT_EQ(choose(c.formats), c.result);
        ASSERT_EQ(int(fake->writtenRecords.size()), c.recordsWritten);
        // With nothing written there is no last record, and back() on an empty vector is
        // undefined.
        if (c.recordsWritten == 0) continue;
        const FWCameraParamStruct& r = fake->writtenRecords.back();
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.frameRate, c.frameRate);
        EXPECT_EQ(r.frameBufferBytes, r.packetsPerFrame * r.packetBufferBytes);
    }
}

// A format-0 camera set to mode 2 with three frames: 3 x 240 packets, 20 x 720 + 1600.
TEST_F(FWModes, Mode2TotalsFollowTheFrameCount) {
    fake->registers[0x180] = 0;
    EXPECT_EQ(choose(0x80000000u), 2);
    ASSERT_EQ(fake->writtenRecords.size(), 1u);
    const FWCameraParamStruct& r = fake->writtenRecords[0];
    EXPECT_EQ(r.modeCode, 2u);
    EXPECT_EQ(r.videoMode, 0x40000000u);
    EXPECT_EQ(r.isoSpeed, 0x01000000u);
    EXPECT_EQ(r.packetBufferBytes, 1936u);
    EXPECT_EQ(r.totalPackets, 720u);
    EXPECT_EQ(r.packetBudget, 16000u);
}

// The 1394b cameras at S800 run 1280 x 960 at 15 frames per second; the CS-FS20CC2 also takes its
// own shutter table. At another speed, or as another camera, they are plain format-2 cameras.
TEST_F(FWModes, FastLinkCamerasRunAt15FramesPerSecond) {
    struct Case {
        UInt32 camera;
        UInt32 speed;
        short result;
        SInt32 rate;
        UInt8 csfs;
    };
    // The first two rows meet both conditions. The third has a listed camera at a lower speed and
    // the fourth an unlisted camera at S800, so each fails exactly one of them.
    const Case cases[] = {
        {0x4B4F4B55u, 0x03000000u, 104, 15, 0},
        {0x3B000000u, 0x03000000u, 104, 15, 1},
        {0x4B4F4B55u, 0x02000000u, 4, 30, 0},
        {0x12345678u, 0x03000000u, 4, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.camera << " " << c.speed);
        // The fast path changes the frame rate, the camera flag and the shutter table, all global,
        // so each case starts from known values. The 30 also shows that the plain path leaves the
        // rate alone.
        frameRate.set(30);
        csfs.set(0);
        SX900Shutter = sx900.saved();
        fake->record->cameraId = c.camera;
        fake->record->isoSpeed = c.speed;
        fake->writtenRecords.clear();
        EXPECT_EQ(choose(0x20000000u), c.result);
        EXPECT_EQ(gFrameRate, c.rate);
        EXPECT_EQ(isCSFS20CC2, c.csfs);
        // One entry stands for the table: 2 after the conversion, 0xC1D when it was left as saved.
        EXPECT_EQ(SX900Shutter[7].value, c.csfs ? 2 : 0xC1D);
        ASSERT_EQ(fake->writtenRecords.size(), 1u);
        const FWCameraParamStruct& r = fake->writtenRecords[0];
        EXPECT_EQ(r.packetsPerFrame, c.result == 104 ? 480u : 960u);
        // The written speed comes from the row, not from the camera: the fourth case reported
        // 0x03000000 and still gets 0x02000000.
        EXPECT_EQ(r.isoSpeed, c.result == 104 ? 0x8003u : 0x02000000u);
        EXPECT_EQ(r.totalPackets, 3 * r.packetsPerFrame);
    }
}

TEST_F(FWModes, NothingIsChosenWithoutACameraThatAnswers) {
    EXPECT_EQ(choiceFWModes(nullptr), 0);
    gVideo = nullptr;
    EXPECT_EQ(choose(0x20000000u), 0);
    // Put back so that the next zero can come only from the unreadable record, not from the absent
    // video object.
    gVideo = &video;
    // A camera whose parameter record cannot be read gets nothing written.
    fake->record.reset();
    EXPECT_EQ(choose(0x20000000u), 0);
    EXPECT_TRUE(fake->writtenRecords.empty());
    // The inquiry is read with the object counted as a FireWire camera, which it stays.
    EXPECT_EQ(video.fwKind(), 1);
}

TEST_F(FWModes, ModeVariantsWriteTheirRows) {
    struct Case {
        short (*variant)(FWCameraParamStruct&);
        UInt32 code, width, height, packets, buffer;
    };
    // Mode 2 and 1280 x 960 are not in this table; the tests above reach them through
    // choiceFWModes.
    const Case cases[] = {
        {choiceFWModes_Mode0, 0, 160, 120, 240, 256},
        {choiceFWModes_Mode1, 1, 320, 240, 240, 656},
        {choiceFWModes_Mode3_15, 315, 640, 480, 480, 1296},
        {choiceFWModes_Mode4, 4, 640, 480, 480, 1936},
        {choiceFWModes_Mode5, 5, 640, 480, 240, 1296},
        {choiceFWModes_Mode5_80, 780, 644, 484, 93, 3400},
        {choiceFWModes_1024x768, 2075, 1024, 768, 512, 3088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FWCameraParamStruct r{};
        r.frameCount = 2;
        // A marker in a field that no row covers; it must come through unchanged.
        r.reserved30 = 0xAAAA;
        EXPECT_EQ(c.variant(r), 1);
        EXPECT_EQ(r.modeCode, c.code);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.frameBufferBytes, c.packets * c.buffer);
        EXPECT_EQ(r.totalPackets, 2 * c.packets);
        // 20 x 2 frames x packets + 1600, so Mode0 with its 240 packets gives 11,200.
        EXPECT_EQ(r.packetBudget, 40 * c.packets + 1600);
        EXPECT_EQ(r.reserved30, 0xAAAAu);
    }
}

TEST_F(FWModes, KPFD32FRequestsCarryTheirWords) {
    set_KP_FD32F_value(5, 9);
    set_KP_FD32F_offset(1, 2, 3);
    // One request for each call, logged in call order: the value first, then the offset.
    ASSERT_EQ(fake->kpRequests.size(), 2u);
    const q7n::camera::RequestBlock& v = fake->kpRequests[0];
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.left, 5);
    EXPECT_EQ(v.bottom, 0);
    EXPECT_EQ(v.right, 9);
    const q7n::camera::RequestBlock& o = fake->kpRequests[1];
    EXPECT_EQ(o.top, 1);
    EXPECT_EQ(o.left, 2);
    // The offset's first argument, which lands here and not in left.
    EXPECT_EQ(o.bottom, 1);
    EXPECT_EQ(o.right, 3);
}

} // namespace
