// The camera serial control protocol: its frames and checksums, and its exchanges with the
// simulated camera on the camera control line, with the camera's faults (no acknowledgement,
// silence, garbage) and without any line.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/camera_kind.h"
#include "camera/kpdf_protocol.h"
#include "camera/kpdf_settings.h"
#include "files/program_file.h"
#include "machine/camera_link_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "platform/system/user_defaults.h"
#include "sim/kpdf_camera_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// Builds an expected frame from literal parts, so the tests compare against fixed text and not
// against the production checksum. The 14 body characters are two hex digits each for direction
// (01 write, 00 read), FF, command and address, then six for data. With STX, ETX and the two sum
// digits a frame has 18 characters.
std::string framed(const std::string& body, const std::string& sum) {
    return std::string(1, kKPDF_STX) + body + std::string(1, kKPDF_ETX) + sum;
}

const KPDFItemData& item(const char* name) {
    const KPDFItemData* i = camera::findKPDFItem(name);
    EXPECT_NE(i, nullptr) << name;
    return *i;
}

TEST(KpdfFrames, WriteReadAndModelFramesCarryTheirChecksums) {
    camera::resetKPDFForTest();
    // The expected sums fit the inverted low byte of the sum of all characters from STX to ETX,
    // with these two as 2 and 3. Here the characters add up to 0x2F3, and F3 inverted is 0C.
    EXPECT_EQ(camera::kpdfWriteFrame(item("R_SATURATION"), 200), framed("01FF0132C80000", "0C"));
    EXPECT_EQ(camera::kpdfReadFrame(item("GAIN_LEVEL")), framed("00FF810C000000", "12"));
    // The sums fall by one per address except between 09 and 0A, where the drop is 8 because the
    // character 'A' lies 8 above '9'.
    const char* const sums[7] = {"1D", "1C", "14", "13", "12", "11", "10"};
    for (int i = 0; i < 7; ++i) {
        char body[16];
        std::snprintf(body, sizeof body, "00FF90%02X000000", 8 + i);
        EXPECT_EQ(camera::kpdfCommandFrame(0, 0x90, 8 + i, 0), framed(body, sums[i])) << i;
    }
    // Data fields: the low byte first for plain items, shifted by 8 for wide and 16-bit ones; a
    // value too large for its field never lengthens the frame.
    struct Case {
        const char* name;
        long value;
        const char* data;
    } cases[] = {{"AREA1_START", 0x1234, "123400"},
                 {"SHUTTER_LEVEL2", 0x0FFF, "0FFF00"},
                 {"GAIN_LEVEL", 0x12345, "234500"},
                 {"TRIGGER", 0x1FF, "FF0000"}};
    // An oversized value loses its high bits: 0x12345 keeps 2345 in a 16-bit field, and 0x1FF
    // keeps FF in an 8-bit one. The fixed length matters because the offsets used here, data at 9
    // and checksum at 16, hold only for 18-character frames.
    for (const Case& c : cases) {
        const std::string f = camera::kpdfWriteFrame(item(c.name), c.value);
        EXPECT_EQ(f.size(), 18u) << c.name;
        EXPECT_EQ(f.substr(9, 6), c.data) << c.name;
        EXPECT_EQ(camera::kpdfChecksum(f.substr(0, 16)), f.substr(16)) << c.name;
    }
    // The item table ends with an entry whose name is empty. The count leaves that entry out, so
    // an added item needs kKPDFItemCount raised with it.
    int named = 0;
    while (itemDatas[named].name[0] != 0) ++named;
    EXPECT_EQ(named, kKPDFItemCount);
}

TEST(KpdfShutter, ConvertsOnlyOnTheFullHDBoards) {
    const ScopedValue<SInt32> kind(isPCIVideo, 0);
    EXPECT_EQ(KPDF_Shutter_logical2real(1000), 1000);
    EXPECT_EQ(KPDF_Shutter_real2logical(305), 305);
    // Plain assignment is enough here, since the scoped value above puts the board kind back at
    // the end of the test.
    isPCIVideo = 8;
    EXPECT_EQ(KPDF_Shutter_logical2real(1000), 305);
    EXPECT_EQ(KPDF_Shutter_real2logical(305), 1000);
    EXPECT_EQ(KPDF_Shutter_logical2real(0), 0) << "no division by zero";
}

// Runs the protocol against a simulated camera. Each simulator is local to its test body and is
// gone before TearDown, while root_ exists from before SetUp until after TearDown, so both resets
// run with it in place.
class KpdfCameraTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    static void resetAll() {
        camera::resetKPDFForTest();
        camera::resetKPDFTableForTest();
        machine::resetCameraLinkPortForTest();
        machine::resetSerialDriverForTest();
        machine::resetSerialPortsForTest();
    }
    // Stores the simulator's line path as the camera control line setting. The exchange functions
    // take no path, so a test attaches before its first exchange.
    void attach(sim::KpdfCameraSim& cam) {
        UserDefaults::standard().set(kCameraControlLineKey, plist::Value(cam.slavePath()));
    }
    // The addresses and data written, in order.
    static std::vector<std::string> writes(const sim::KpdfCameraSim& cam) {
        std::vector<std::string> out;
        // STX sits at index 0, so the direction is at 1, the address at 7 and the data at 9. Reads
        // and model queries start with 00 and are skipped.
        for (const auto& f : cam.frames())
            if (f.compare(1, 2, "01") == 0) out.push_back(f.substr(7, 2) + ":" + f.substr(9, 6));
        return out;
    }
    TempRoot root_;
};

TEST_F(KpdfCameraTest, WritesAndReadsItems) {
    sim::KpdfCameraSim cam;
    attach(cam);
    EXPECT_EQ(KPDF_Set_Data("R_SATURATION", 200), 0);
    ASSERT_EQ(cam.frames().size(), 1u);
    EXPECT_EQ(cam.frames()[0], framed("01FF0132C80000", "0C"));
    EXPECT_EQ(cam.enqCount(), 1);

    // The simulator holds 24 bits of data per address. The gain, at address 12 (0x0C), uses the
    // upper 16 of them, so 0x012C00 reads as 0x012C, which is 300.
    cam.setData(12, 0x012C00);
    long value = -1;
    EXPECT_EQ(KPDF_Read_Data("GAIN_LEVEL", &value), 0);
    EXPECT_EQ(value, 0x012C) << "four hex digits for the gain";
    EXPECT_EQ(cam.frames().back(), framed("00FF810C000000", "12"));
    // This call returns the item's address, 0x32 = 50, instead of 0, and the value is the 200
    // written at the start of the test.
    EXPECT_EQ(KPDF_Receive_Data("R_SATURATION", &value), 50);
    EXPECT_EQ(value, 200);
    EXPECT_EQ(KPDF_Test(), 4) << "TRIGGER's address";
}

TEST_F(KpdfCameraTest, AnUnknownNameSendsNothing) {
    sim::KpdfCameraSim cam;
    attach(cam);
    long value = 7;
    // The name is looked up before the handshake, so not even an ENQ goes out. A failed read still
    // overwrites the caller's value with 0.
    EXPECT_EQ(KPDF_Set_Data("NO_SUCH_ITEM", 1), -1);
    EXPECT_EQ(KPDF_Read_Data("NO_SUCH_ITEM", &value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cam.enqCount(), 0);
    EXPECT_TRUE(cam.frames().empty());
}

TEST_F(KpdfCameraTest, ColourScalingWritesTheBasesAtTheMiddleAndScalesAroundThem) {
    sim::KpdfCameraSim cam;
    attach(cam);
    const SInt32 bases[6] = {100, 110, 120, 130, 140, 150};
    std::memcpy(fit2CS6910_Satu, bases, sizeof bases);
    // 128 is the neutral level: the bases go out unchanged, 100 as 64 and 150 as 96 in hex. The
    // addresses follow the order of the base table, not numeric order.
    EXPECT_EQ(KPDF_Set_Satu(128), 0);
    EXPECT_EQ(writes(cam), (std::vector<std::string>{"32:640000", "3C:6E0000", "36:780000", "34:820000",
                                                     "3A:8C0000", "38:960000"}));
    // Level 0 takes every base to 0; 255 to b + (255 - b) * 127 / 128, truncated.
    cam.clearRecord();
    EXPECT_EQ(KPDF_Set_Satu(0), 0);
    for (const auto& w : writes(cam)) EXPECT_EQ(w.substr(3), "000000");
    cam.clearRecord();
    EXPECT_EQ(KPDF_Set_Satu(255), 0);
    // 155 * 127 / 128 is 153.8, cut to 153, and 100 + 153 = 253 = 0xFD.
    EXPECT_EQ(writes(cam)[0], "32:FD0000"); // 100 + 153
    // On the HML board every hue base counts as 129.
    const ScopedValue<SInt32> doal2(gHasDOAL2, 1), rgb(gMMCBIs198_RGB, 1);
    cam.clearRecord();
    // At the neutral level the base shows unscaled, and 129 is 0x81.
    EXPECT_EQ(KPDF_Set_Hue(128), 0);
    for (const auto& w : writes(cam)) EXPECT_EQ(w.substr(3), "810000");
}

TEST_F(KpdfCameraTest, NoAcknowledgementFailsAfterTheHandshakeTime) {
    sim::KpdfCameraSim cam;
    cam.setMode(sim::KpdfCameraSim::Mode::NoAck);
    attach(cam);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KPDF_Set_Data("R_SATURATION", 200), -1);
    const auto spent = std::chrono::steady_clock::now() - start;
    // 24 ticks of 1/60 s are 400 ms; the bound leaves a little room for rounding.
    EXPECT_GE(spent, std::chrono::milliseconds(390)); // 24 ticks
    EXPECT_LT(spent, std::chrono::seconds(10));
    EXPECT_TRUE(cam.frames().empty()) << "no frame follows a failed handshake";
    EXPECT_EQ(KPDF_Set_Satu(128), -1) << "the first failed write stops the six";
    // One ENQ came from the single write and one from the first of the six saturation writes, so a
    // failed handshake is not repeated.
    EXPECT_EQ(cam.enqCount(), 2);
}

TEST_F(KpdfCameraTest, SilenceNeverHangs) {
    sim::KpdfCameraSim cam;
    cam.setMode(sim::KpdfCameraSim::Mode::Silent);
    attach(cam);
    const auto start = std::chrono::steady_clock::now();
    long value = 9;
    EXPECT_EQ(KPDF_Read_Data("GAIN_LEVEL", &value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(KPDF_Set_Data("OUTPUT", 2), -1);
    // Type 1 is the result when no camera answers; the test without a line expects the same.
    EXPECT_EQ(checkCameraType(camera::kpdfPort()), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(KpdfCameraTest, GarbageIsAFailedReadAndTheNextReadIsRight) {
    sim::KpdfCameraSim cam;
    attach(cam);
    // Address 50 is R_SATURATION, whose value is the top byte: 0xC8 = 200.
    cam.setData(50, 0xC80000);
    cam.garbleNextReplies(1);
    long value = 5;
    EXPECT_EQ(KPDF_Read_Data("R_SATURATION", &value), -1);
    EXPECT_EQ(value, 0);
    // The spoiled reply must leave nothing behind that the next read could take for its own
    // answer.
    EXPECT_EQ(KPDF_Read_Data("R_SATURATION", &value), 0);
    EXPECT_EQ(value, 200);
}

TEST_F(KpdfCameraTest, WithoutALineEveryExchangeEndsAtTheHandshake) {
    long value = 3;
    EXPECT_EQ(camera::kpdfPort(), -1);
    EXPECT_EQ(KPDF_Set_Data("R_SATURATION", 200), -1);
    EXPECT_EQ(KPDF_Read_Data("R_SATURATION", &value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(KPDF_Set_Satu(128), -1);
    EXPECT_EQ(checkCameraType(camera::kpdfPort()), 1);
    EXPECT_EQ(camera::openCameraControl(), 0);
    // A camera on the line does not help while camera control is disabled.
    sim::KpdfCameraSim cam;
    attach(cam);
    isEnableCamera = 0;
    EXPECT_EQ(KPDF_Set_Data("R_SATURATION", 200), -1);
    EXPECT_EQ(cam.enqCount(), 0);
}

TEST_F(KpdfCameraTest, IdentifiesTheModelByName) {
    struct Case {
        const char* model;
        short type;
    } cases[] = {
        {"KP-FMR200WCL", 4}, {"KP-FD202SCL-S2", 3}, {"MR-830CCU", 5}, {"KP-FMR400WCL", 6}, {"XYZ", 3}};
    for (const Case& c : cases) {
        // Each simulator has its own line, so the port and settings of the previous round have to
        // be dropped before the next one is attached.
        resetAll();
        sim::KpdfCameraSim cam(c.model);
        attach(cam);
        EXPECT_EQ(checkCameraTypeWithLogHeader(camera::kpdfPort(), "test:"), c.type) << c.model;
        // Identification sends seven queries, addresses 08 to 0E, and the last frame is the one
        // for 0E. An unrecognised name such as XYZ gets type 3, the same as the KP-FD202SCL-S2.
        ASSERT_EQ(cam.frames().size(), 7u);
        EXPECT_EQ(cam.frames()[6], framed("00FF900E000000", "10"));
    }
    resetAll();
    sim::KpdfCameraSim older;
    older.setMode(sim::KpdfCameraSim::Mode::OlderProtocol);
    attach(older);
    EXPECT_EQ(checkCameraType(camera::kpdfPort()), 2);
}

TEST_F(KpdfCameraTest, OpeningTheCameraPathIdentifiesAndInitialisesTheCamera) {
    const ScopedValue<SInt32> kind(isPCIVideo, 0), sides(gIsDoubleSideModel, 0);
    sim::KpdfCameraSim cam;
    attach(cam);
    // The result is the camera's type, where a missing line gives 0. The write list is compared in
    // full and in order, so any added, dropped or moved setting shows here.
    EXPECT_EQ(camera::openCameraControl(), 3);
    // Internal trigger, output, no ALC, then the picture settings and the black and knee values.
    EXPECT_EQ(writes(cam),
              (std::vector<std::string>{"04:000000", "06:020000", "0B:000000", "27:010000", "17:640000",
                                        "23:010000", "24:FF0000", "29:020000", "3F:000000", "40:000000",
                                        "41:010000", "42:000000", "43:000000", "44:000000"}));
}

TEST_F(KpdfCameraTest, TheFullHDBoardMovesTheShutterToItsOwnAddress) {
    const ScopedValue<SInt32> kind(isPCIVideo, 8), sides(gIsDoubleSideModel, 2);
    sim::KpdfCameraSim cam;
    attach(cam);
    // Calls the initialisation directly, without identifying the camera first. With the
    // double-side value 2 the FLIP write comes last; with 0, as in the test above, there is none.
    EXPECT_EQ(KPDF_Init(), 0);
    const auto w = writes(cam);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], "45:010000");     // FACTORY
    EXPECT_EQ(w.back(), "51:030000"); // FLIP, and nothing after it
    // Drops the initialisation writes so that the shutter write can be compared as the whole list.
    cam.clearRecord();
    EXPECT_EQ(KPDF_Set_Shutter(1000), 0);
    // The logical 1000 is converted to 305 = 0x0131 and sent as a 16-bit field. Reading converts
    // back, so callers see only logical values.
    EXPECT_EQ(writes(cam), (std::vector<std::string>{"11:013100"})); // 305 at address 17
    long logical = 0;
    EXPECT_EQ(KPDF_Read_Shutter(&logical), 0);
    EXPECT_EQ(logical, 1000);
}

} // namespace
} // namespace q7n::test
