// The map record and file: byte-order converters, the header layout, the current-map state, and
// raw, file-backed and JPEG map files read and written in a fresh folder root.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "camera/camera_kind.h"
#include "editor/globalview/globalview.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"

using namespace q7n::globalview;

namespace {

// A record with every field distinct, so a swap of the wrong width or offset shows.
VRScreen sampleRecord() {
    VRScreen r{};
    r.mainWorld = 0x01020304;
    r.dotsPerUnitX = 0.4;
    r.dotsPerUnitY = -1.25e-3;
    r.fieldWidth = 800;
    r.fieldHeight = -600;
    r.depth = 16;
    r.area = {-1000, 2000, 300000, 400000};
    r.secondWorld = 0x0A0B0C0D;
    r.swapOff = 0x11;
    r.isSecondMap = 0x22;
    r.frameWidth = 640;
    r.frameHeight = 480;
    r.mmOfDot = 1234;
    r.machineX = 80000;
    r.machineY = 60000;
    r.machineX0 = -5;
    r.machineY0 = 7;
    r.directSlot = 2;
    return r;
}

TEST(VRScreenCodec, RecordConverterIsAnInvolutionAndSwapsOnlyNumericFields) {
    VRScreen host = sampleRecord();
    VRScreen file = host;
    EXPECT_EQ(VRScreenConvertToHost(&file), &file);
    std::uint8_t b[80];
    std::memcpy(b, &file, 80);
    // Big-endian on the file side, field by field.
    const std::array<std::uint8_t, 4> fieldWidth{0x00, 0x00, 0x03, 0x20};
    EXPECT_TRUE(std::equal(fieldWidth.begin(), fieldWidth.end(), b + 20));
    EXPECT_EQ(b[54], 0x02);
    EXPECT_EQ(b[55], 0x80); // 640
    EXPECT_EQ(b[76], 0x00);
    EXPECT_EQ(b[79], 0x02);
    double x;
    std::uint8_t be[8];
    std::memcpy(&x, &host.dotsPerUnitX, 8);
    std::memcpy(be, &x, 8);
    std::reverse(be, be + 8);
    EXPECT_EQ(0, std::memcmp(b + 4, be, 8));
    // World fields and the two flag bytes are left alone.
    EXPECT_EQ(0, std::memcmp(b + 0, &host.mainWorld, 4));
    EXPECT_EQ(0, std::memcmp(b + 48, &host.secondWorld, 4));
    EXPECT_EQ(b[52], 0x11);
    EXPECT_EQ(b[53], 0x22);
    VRScreenConvertToHost(&file);
    EXPECT_EQ(0, std::memcmp(&file, &host, 80));
}

TEST(VRScreenCodec, HeaderConverterIsAnInvolutionAndLeavesLittleEndianBytes) {
    VRScreenFileHeader h{};
    std::mt19937 rng(7);
    for (auto& byte : h.bytes) byte = std::uint8_t(rng());
    const VRScreenFileHeader before = h;
    VRScreenFileHeaderConvertToHost(&h);
    // Bytes no conversion touches: the byte fields, the stored address, the little-endian block.
    for (std::size_t i : {84u, 85u, 86u, 93u, 94u, 99u, 120u, 123u, 136u, 150u, 161u, 191u})
        EXPECT_EQ(h.bytes[i], before.bytes[i]) << i;
    for (std::size_t off : {vrh::kVersion, vrh::kPcbOriginX, vrh::kBigMark, vrh::kImageSize})
        EXPECT_EQ(h.bytes[off], before.bytes[off + 3]) << off;
    EXPECT_EQ(h.bytes[vrh::kPortRect], before.bytes[vrh::kPortRect + 1]);
    VRScreenFileHeaderConvertToHost(&h);
    EXPECT_EQ(0, std::memcmp(h.bytes, before.bytes, 196));
}

TEST(VRScreenState, CameraSignatureFollowsTheLaterRule) {
    struct Case {
        SInt32 rgb198, doal2, pci, usb3;
        char code[5];
    };
    const Case cases[] = {
        {0, 0, 0, 0, "NONE"},  {1, 1, 0, 0, "HML0"}, {1, 0, 0, 0, "NONE"},   {1, 1, 8, 0, "FHD0"},
        {0, 0, 16, 0, "FHD2"}, {0, 0, 8, 4, "4203"}, {0, 0, 16, 17, "T302"}, {1, 1, 8, 18, "T505"},
    };
    const SInt32 saved[4] = {gMMCBIs198_RGB, gHasDOAL2, isPCIVideo, isUSB3Video};
    for (const Case& c : cases) {
        gMMCBIs198_RGB = c.rgb198;
        gHasDOAL2 = c.doal2;
        isPCIVideo = c.pci;
        isUSB3Video = c.usb3;
        EXPECT_EQ(GetCameraModelSignature(), FOUR_CHAR_CODE(c.code)) << c.code;
    }
    gMMCBIs198_RGB = saved[0];
    gHasDOAL2 = saved[1];
    isPCIVideo = saved[2];
    isUSB3Video = saved[3];
}

TEST(VRScreenState, WorldIdsNameWorldsAndDisposeWithoutMapIsHarmless) {
    EXPECT_EQ(vrWorldOf(0), nullptr);
    EXPECT_EQ(vrWorldId(nullptr), 0u);
    DisposeVRWorlds();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    DisposeVRWorlds_ForMakeVR();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
}

} // namespace
