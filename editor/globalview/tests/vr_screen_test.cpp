// The map record and file: byte-order converters, the header layout, the current-map state, and
// raw, file-backed and JPEG map files read and written in a fresh folder root.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "camera/camera_kind.h"
#include "editor/globalview/globalview.h"
#include "editor/globalview/tests/map_file_builder.h"
#include "files/program_file.h"
#include "files/version_resource.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/memory_budget.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/kill_during_saves.h"
#include "tests/support/resident_peak.h"
#include "tests/support/test_support.h"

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

// One routine serves reading and writing, so a second call has to give back the original 80 bytes;
// the checks in between look at the bytes after the first call.
TEST(VRScreenCodec, RecordConverterIsAnInvolutionAndSwapsOnlyNumericFields) {
    VRScreen host = sampleRecord();
    VRScreen file = host;
    // The conversion works in place and hands back the pointer it was given, so callers can chain
    // on the result.
    EXPECT_EQ(VRScreenConvertToHost(&file), &file);
    std::uint8_t b[80];
    std::memcpy(b, &file, 80);
    // Big-endian on the file side, field by field.
    const std::array<std::uint8_t, 4> fieldWidth{0x00, 0x00, 0x03, 0x20};
    // 800 is 0x00000320, so with the high byte first the four bytes at record offset 20 read 00 00
    // 03 20.
    EXPECT_TRUE(std::equal(fieldWidth.begin(), fieldWidth.end(), b + 20));
    // The frame width is a 16-bit field at offset 54: 640 is 0x0280, so 02 comes before 80. A
    // 32-bit swap here would also drag in the height that follows.
    EXPECT_EQ(b[54], 0x02);
    EXPECT_EQ(b[55], 0x80); // 640
    // The direct slot holds 2 in a 32-bit field at offsets 76 to 79, so on the file side the value
    // sits in the last byte of the record.
    EXPECT_EQ(b[76], 0x00);
    EXPECT_EQ(b[79], 0x02);
    double x;
    std::uint8_t be[8];
    std::memcpy(&x, &host.dotsPerUnitX, 8);
    std::memcpy(be, &x, 8);
    // Reversing the eight bytes of the double gives its big-endian form only on a little-endian
    // host. The comparison is made on bytes, because a swapped double is not a meaningful number
    // to compare.
    std::reverse(be, be + 8);
    EXPECT_EQ(0, std::memcmp(b + 4, be, 8));
    // World fields and the two flag bytes are left alone.
    EXPECT_EQ(0, std::memcmp(b + 0, &host.mainWorld, 4));
    // The second world's id sits at offset 48 and keeps its host order, like the main one at
    // offset 0. Code that compares whole stored records has to allow for these ids.
    EXPECT_EQ(0, std::memcmp(b + 48, &host.secondWorld, 4));
    EXPECT_EQ(b[52], 0x11);
    EXPECT_EQ(b[53], 0x22);
    VRScreenConvertToHost(&file);
    EXPECT_EQ(0, std::memcmp(&file, &host, 80));
}

// Random bytes make a swap visible nearly everywhere in the header, whereas zeros or repeated
// bytes would hide a missing or doubled swap. The fixed seed makes a failure repeat on the next
// run.
TEST(VRScreenCodec, HeaderConverterIsAnInvolutionAndLeavesLittleEndianBytes) {
    VRScreenFileHeader h{};
    std::mt19937 rng(7);
    for (auto& byte : h.bytes) byte = std::uint8_t(rng());
    const VRScreenFileHeader before = h;
    VRScreenFileHeaderConvertToHost(&h);
    // Bytes no conversion touches: the byte fields, the stored address, the little-endian block.
    for (std::size_t i : {84u, 85u, 86u, 93u, 94u, 99u, 120u, 123u, 136u, 150u, 161u, 191u})
        EXPECT_EQ(h.bytes[i], before.bytes[i]) << i;
    // In a swapped 32-bit field the first byte becomes the old fourth one, so one comparison for
    // each field tells whether it was converted at its full width.
    for (std::size_t off : {vrh::kVersion, vrh::kPcbOriginX, vrh::kBigMark, vrh::kImageSize})
        EXPECT_EQ(h.bytes[off], before.bytes[off + 3]) << off;
    // The port rectangle consists of 16-bit sides, so its first byte trades places with its
    // neighbour and not with the byte three further on.
    EXPECT_EQ(h.bytes[vrh::kPortRect], before.bytes[vrh::kPortRect + 1]);
    VRScreenFileHeaderConvertToHost(&h);
    EXPECT_EQ(0, std::memcmp(h.bytes, before.bytes, 196));
}

TEST(VRScreenState, CameraSignatureFollowsTheLaterRule) {
    // Four switches go in and a signature comes out; the code array has five places to hold the
    // terminating zero of the four-character text.
    struct Case {
        SInt32 rgb198, doal2, pci, usb3;
        char code[5];
    };
    // The table fixes the precedence. The RGB switch alone gives NONE and needs the DOAL2 switch
    // for HML0, a PCI value of 8 wins over both, and a USB3 value wins over PCI: {1, 1, 8, 18}
    // gives T505 and not FHD0.
    const Case cases[] = {
        {0, 0, 0, 0, "NONE"},  {1, 1, 0, 0, "HML0"}, {1, 0, 0, 0, "NONE"},   {1, 1, 8, 0, "FHD0"},
        {0, 0, 16, 0, "FHD2"}, {0, 0, 8, 4, "4203"}, {0, 0, 16, 17, "T302"}, {1, 1, 8, 18, "T505"},
    };
    // This is a plain test without the fixture's reset, so the four globals are kept here and put
    // back at the end, or later tests would run as another camera.
    const SInt32 saved[4] = {gMMCBIs198_RGB, gHasDOAL2, isPCIVideo, isUSB3Video};
    for (const Case& c : cases) {
        gMMCBIs198_RGB = c.rgb198;
        gHasDOAL2 = c.doal2;
        isPCIVideo = c.pci;
        isUSB3Video = c.usb3;
        // A mismatch is recorded without leaving the loop, so the globals are restored below even
        // when a case fails.
        EXPECT_EQ(GetCameraModelSignature(), FOUR_CHAR_CODE(c.code)) << c.code;
    }
    gMMCBIs198_RGB = saved[0];
    gHasDOAL2 = saved[1];
    isPCIVideo = saved[2];
    isUSB3Video = saved[3];
}

TEST(VRScreenState, WorldIdsNameWorldsAndDisposeWithoutMapIsHarmless) {
    // Id 0 and the null world stand for each other, which lets a zeroed record mean that no map is
    // loaded.
    EXPECT_EQ(vrWorldOf(0), nullptr);
    EXPECT_EQ(vrWorldId(nullptr), 0u);
    // Both disposal routines are called with no map current; each has to cope with the null ids
    // and leave the current record pointer null.
    DisposeVRWorlds();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    DisposeVRWorlds_ForMakeVR();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
}

// The map maker's own worlds (pixel blocks of the system's allocator) go with the record, and
// their ids name nothing afterwards (the leak checker sees a block left behind).
TEST(VRScreenState, DisposalForTheMakerFreesItsOwnWorlds) {
    // The rectangle's order is top, left, bottom, right, so this is 30 rows of 40 pixels.
    const Rect r{0, 0, 30, 40};
    GWorldPtr main = nullptr, second = nullptr, doal = nullptr;
    // The main and DOAL worlds come from one allocation routine and the second world from another,
    // so the disposal has to handle both kinds in one call.
    ASSERT_EQ(MyNewGWorld(&main, 16, &r), noErr);
    ASSERT_EQ(NewGWorld(&second, 16, &r, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(MyNewGWorld(&doal, 16, &r), noErr);
    CurrentMap& m = currentMap();
    m.vrscreen.mainWorld = vrWorldId(main);
    m.vrscreen.secondWorld = vrWorldId(second);
    m.vrscreen.depth = 16;
    m.vrscreenForDOAL = doal;
    // Pointing this at the record inside the current map is what makes the map count as loaded;
    // filling in the fields alone does not.
    m.vrscreenptr = &m.vrscreen;
    // The id is copied out first because the disposal clears the record, and the check that the id
    // names nothing needs its old value.
    const UInt32 id = m.vrscreen.mainWorld;
    ASSERT_EQ(vrWorldOf(id), main);
    DisposeVRWorlds_ForMakeVR();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(m.vrscreenForDOAL, nullptr);
    EXPECT_EQ(vrWorldOf(id), nullptr);
    // The whole record is compared with a zeroed one, so a leftover id, depth or size fails here
    // and not in a later test that reuses the record.
    const VRScreen zero{};
    EXPECT_EQ(0, std::memcmp(&m.vrscreen, &zero, sizeof zero));
}

// The header as the table lays it out, built byte by byte in file order.
TEST(VRScreenCodec, HeaderBuiltFromTheTableRoundTripsByteForByte) {
    // This image is written without the converter's help, so the test catches an error that
    // swapping twice would cancel out. Bytes not set below stay zero.
    std::uint8_t file[196] = {};
    // The shift runs 24, 16, 8, 0, which puts the highest byte at the lowest offset whatever the
    // host's own order is.
    auto be32 = [&](std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[off + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    };
    auto be16 = [&](std::size_t off, std::uint16_t v) {
        file[off] = std::uint8_t(v >> 8);
        file[off + 1] = std::uint8_t(v);
    };
    be32(0, 2);
    // The record starts after the 4-byte version, so each record offset is written as 4 plus its
    // place in the record: the field width at 20 lands on file byte 24.
    be32(4 + 20, 800);                  // fieldWidth
    be32(4 + 28, 16);                   // depth
    // The cast keeps the two's complement pattern: -1000 is 0xFFFFFC18, stored as FF FF FC 18, and
    // has to come back negative.
    be32(4 + 32, std::uint32_t(-1000)); // area.left
    file[4 + 53] = 1;                   // isSecondMap
    be16(4 + 54, 640);
    be16(4 + 56, 480);
    be32(4 + 60, 80000); // machineX
    file[84] = 0xC6;
    file[86] = 28;
    file[94] = 'B';
    be16(100, 0);
    be16(102, 0);
    be16(104, 1200); // bottom
    be16(106, 1600); // right
    be32(108, 123456);
    be32(112, std::uint32_t(-654));
    std::memcpy(file + 116, "isbg", 4);
    be32(124, 1200);
    be32(128, 1600);
    be32(132, 3200);
    // The model code is kept low byte first, so the text FHD0 stands in the file as 0, D, H, F. It
    // belongs to the block the converter leaves alone.
    const std::uint8_t fhd0[4] = {0x30, 0x44, 0x48, 0x46};
    std::memcpy(file + 136, fhd0, 4);
    // One byte is enough for each of these little-endian numbers, since the low byte comes first
    // and the rest of the image is already zero.
    file[140] = 7; // HueDiffLevel, little-endian
    file[148] = 1; // isMaped800
    file[158] = 6; // machineFlags
    // The image size is the row stride times the height, 3200 × 1200 = 3,840,000 bytes; the
    // padding at the end of a row counts in it.
    be32(192, 3200u * 1200u);

    VRScreenFileHeader h;
    // The header object is not initialised, which is fine only because this copy fills all 196
    // bytes before anything reads them.
    std::memcpy(h.bytes, file, 196);
    VRScreenFileHeaderConvertToHost(&h);
    // Values are copied out with memcpy because several offsets, such as 158, are not multiples of
    // four and a direct read through a pointer would be misaligned.
    auto host32 = [&](std::size_t off) {
        SInt32 v;
        std::memcpy(&v, h.bytes + off, 4);
        return v;
    };
    auto host16 = [&](std::size_t off) {
        SInt16 v;
        std::memcpy(&v, h.bytes + off, 2);
        return v;
    };
    VRScreen r;
    std::memcpy(&r, h.bytes + vrh::kScreen, 80);
    EXPECT_EQ(host32(vrh::kVersion), 2);
    EXPECT_EQ(r.fieldWidth, 800);
    EXPECT_EQ(r.depth, 16);
    EXPECT_EQ(r.area.left, -1000);
    EXPECT_EQ(r.isSecondMap, 1);
    EXPECT_EQ(r.frameWidth, 640);
    EXPECT_EQ(r.frameHeight, 480);
    EXPECT_EQ(r.machineX, 80000);
    EXPECT_EQ(host16(vrh::kPortRect + 4), 1200);
    EXPECT_EQ(host16(vrh::kPortRect + 6), 1600);
    EXPECT_EQ(host32(vrh::kPcbOriginX), 123456);
    EXPECT_EQ(host32(vrh::kPcbOriginY), -654);
    // The mark is text in file order but is converted like a number, so in host order it equals
    // the four-character constant.
    EXPECT_EQ(OSType(host32(vrh::kBigMark)), FOUR_CHAR_CODE("isbg"));
    EXPECT_EQ(host32(vrh::kBigRowBytes), 3200);
    EXPECT_EQ(OSType(host32(vrh::kIsModel)), FOUR_CHAR_CODE("FHD0"));
    EXPECT_EQ(host32(vrh::kHueDiffLevel), 7);
    EXPECT_EQ(host16(vrh::kIsMaped800), 1);
    EXPECT_EQ(host32(vrh::kMachineFlags), 6);
    EXPECT_EQ(host32(vrh::kImageSize), 3200 * 1200);
    // Converting back has to give the hand-made image again, including the zero bytes between the
    // fields.
    VRScreenFileHeaderConvertToHost(&h);
    EXPECT_EQ(0, std::memcmp(h.bytes, file, 196));
}

} // namespace

// ---- Map files in a fresh folder root ----

namespace {

// This key code is fed to the input state to stand for a held key; holding it lets a map of an
// older version through.
constexpr int kCapsLock = 57;

// A map world of a board as the map maker scans it: green solder mask with a gentle lighting
// slope, copper pads, white silkscreen lines, the lens's blur of about a pixel and sensor noise
// (mostly brightness), as 16-bit pixels.
GWorldPtr boardWorld(int width, int height, unsigned seed, bool inSharedMemory = true) {
    GWorldPtr world = nullptr;
    // Rectangle sides are 16 bits wide, so neither size may go above 32,767 here. The file-backed
    // tests cover a wider map without going through this function.
    const Rect bounds{0, 0, SInt16(height), SInt16(width)};
    if (inSharedMemory)
        EXPECT_EQ(ShareMem_NewGWorld(&world, 16, &bounds), noErr);
    else
        EXPECT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
    // The scene in 5-bit channel units.
    std::vector<std::array<double, 3>> scene(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only the green channel slopes: it starts at 14 on the left edge and comes close to
            // 18 on the right, where x / width approaches 1.
            std::array<double, 3> c{4, 14 + 4.0 * x / width, 6};
            // Pads repeat every 72 pixels across and every 64 down: the first covers columns 24 to
            // 47 and rows 16 to 31.
            if ((x / 24) % 3 == 1 && (y / 16) % 4 == 1) c = {26, 20, 10}; // pad
            // Silkscreen is drawn after the pads and so covers them where they meet. It takes 3
            // rows in every 60 and the first 120 columns in every 200.
            if ((y % 60) < 3 && (x % 200) < 120) c = {29, 29, 29};        // silkscreen
            scene[std::size_t(y) * std::size_t(width) + std::size_t(x)] = c;
        }
    // The weights add up to 1, and so do their products over the 5 × 5 square, so the blur softens
    // edges without changing the level of flat areas.
    const double taps[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
    // Positions outside the picture repeat the nearest edge pixel. The blur near a border
    // therefore still uses weights adding up to 1 and does not darken, and no index leaves the
    // scene.
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return scene[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    };
    // The world is locked before its pixel addresses are taken and stays locked until the last
    // store, since the addresses are only used in between.
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<double, 3> c{};
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const auto s = at(x + dx, y + dy);
                    for (int k = 0; k < 3; ++k)
                        c[std::size_t(k)] += taps[dx + 2] * taps[dy + 2] * s[std::size_t(k)];
                }
            // One noise value is drawn for each pixel and added to its three channels alike, which
            // makes the noise one of brightness and not of colour.
            const double n = noise(rng);
            // Rounding comes before clamping to 0 to 31. Without the clamp, noise on a bright or
            // dark pixel could spill into the bits of the next channel.
            auto q = [&](double v) { return UInt16(std::clamp(int(std::lround(v + n)), 0, 31)); };
            // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4. A pad of 26, 20, 10 without
            // noise becomes 26624 + 640 + 10 = 27274, or 0x6A8A.
            store16(pixelAddress(pm, x, y), UInt16((q(c[0]) << 10) | (q(c[1]) << 5) | q(c[2])));
        }
    ShareMem_Unlock(world);
    return world;
}

// The pixel bytes of a world, row by row without the padding.
std::vector<std::uint8_t> pixelsOf(GWorldPtr world) {
    std::vector<std::uint8_t> out;
    // A null world gives an empty list, so a comparison with a saved picture fails in the test and
    // does not crash.
    if (!world) return out;
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    // The pixel size is in bits, so a 16-bit world 301 pixels wide gives 602 bytes a row. Leaving
    // the padding out lets worlds with different strides be compared.
    const int rowLen = (b.right - b.left) * (**pm).pixelSize / 8;
    for (int y = b.top; y < b.bottom; ++y) {
        const UInt8* row = pixelAddress(pm, b.left, y);
        out.insert(out.end(), row, row + rowLen);
    }
    ShareMem_Unlock(world);
    return out;
}

// Peak signal-to-noise ratio of two 16-bit worlds over their 8-bit-widened channels.
double psnr16(GWorldPtr a, GWorldPtr b) {
    const auto pa = pixelsOf(a), pb = pixelsOf(b);
    // Worlds of different sizes, or without pixels, score 0, which fails a minimum quality check
    // and also avoids dividing by a count of zero.
    if (pa.size() != pb.size() || pa.empty()) return 0;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < pa.size(); i += 2) {
        const UInt16 va = load16(&pa[i]), vb = load16(&pb[i]);
        for (int shift : {10, 5, 0}) {
            // Each 5-bit channel is widened through the table to the 8-bit scale, so that the
            // differences fit the peak of 255 used below.
            const double d = _16to32Table[(va >> shift) & 31] - _16to32Table[(vb >> shift) & 31];
            sum += d * d;
            ++n;
        }
    }
    const double mse = sum / double(n);
    // Identical pictures would divide by zero and get 99 instead. A mean squared error of 6.5025
    // gives 65025 / 6.5025 = 10000, which is 40 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A file that cannot be opened reads as empty, which the log comparison further down relies on
// when no log exists yet.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void patchFile(const std::filesystem::path& p, std::size_t offset,
               std::initializer_list<std::uint8_t> bytes) {
    // Opening for both reading and writing keeps the present contents; opening for output alone
    // would cut the file to nothing before the patch.
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(offset));
    for (std::uint8_t b : bytes) f.put(char(b));
}

// For the part of the header that the converter swaps: a value of 1 is written as 00 00 00 01.
void patchBE32(const std::filesystem::path& p, std::size_t offset, std::uint32_t v) {
    patchFile(p, offset,
              {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// For the block that stays in the machine's own order, such as the model code and the levels: a
// value of 1 is written as 01 00 00 00.
void patchLE32(const std::filesystem::path& p, std::size_t offset, std::uint32_t v) {
    patchFile(p, offset,
              {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// Gives each test an empty folder, zeroed preferences, a scripted operator in place of dialogs and
// a known machine state. Loading a map writes many globals, so they are reset both before and
// after a test.
class MapFile : public ::testing::Test {
protected:
    void SetUp() override {
        // With both live-view worlds null they count as the same world, the state in which maps
        // are read into memory; a test that wants direct reading makes two worlds.
        saved_ = {gWorld, gVDWorld};
        gWorld = gVDWorld = nullptr;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::input::inputState().reset();
        resetMachineState();
        Debug_Close(); // the log opens again in this test's folder root
    }
    void TearDown() override {
        // The map goes first, while the folder still exists, because disposing of it also closes
        // files that a directly read map holds open.
        DisposeVRWorlds();
        CurrentMap& m = currentMap();
        m.saveLoadToWorld2 = m.saveLoadToWorldDOAL = m.jpegType = false;
        // The two live-view pointers may name one world, as after the last step of the wide map
        // test, so the second is disposed of only when it differs.
        if (gVDWorld != nullptr) DisposeGWorld(gVDWorld);
        if (gWorld != nullptr && gWorld != gVDWorld) DisposeGWorld(gWorld);
        gWorld = saved_[0];
        gVDWorld = saved_[1];
        DisposeHandle(gPreH);
        gPreH = nullptr;
        q7n::input::inputState().reset();
        resetMachineState();
        q7n::machine::clearStdPalette();
        // Takes back the tiny budget set by the memory test, which would otherwise make later
        // loads fail.
        q7n::memory::setBudget(0);
    }
    // Covers the globals that the tests set before a save and those that a load fills from the
    // header, so that a value found after a load came from the file.
    static void resetMachineState() {
        gMMCBIs198 = gMMCBIs198_RGB = gHasDOAL2 = gSideLedIsBlue = 0;
        gIsHeadFixedType = gIsDoubleSideModel = 0;
        isPCIVideo = isUSB3Video = 0;
        gIsModel = gHueDiffLevel = gSatuDiffLevel = gIsMaped800 = gVRSolderBall_RBW = 0;
        gPcbOriginXYEn = gPcbOriginX = gPcbOriginY = 0;
        gIsBig = false;
        gGVTempRef = 0;
        vimage = {};
    }

    FSSpec spec(const std::string& name) const {
        FSSpec s{};
        q7n::fm::makeSpec(root.path() / name, &s);
        return s;
    }
    std::filesystem::path path(const std::string& name) const { return root.path() / name; }

    // Makes `world` the current map's main world with a typical record, as the map maker leaves it.
    void makeCurrent(GWorldPtr world) {
        CurrentMap& m = currentMap();
        VRScreen& r = m.vrscreen;
        // Starting from an empty record clears the second world's id, the swap switch and the
        // direct slot left by an earlier map. It does not free worlds, so the caller has to have
        // dispensed with them.
        r = VRScreen{};
        r.mainWorld = vrWorldId(world);
        r.dotsPerUnitX = 640.0 / 800;
        r.dotsPerUnitY = 480.0 / 600;
        r.fieldWidth = 800;
        r.fieldHeight = 600;
        r.depth = 16;
        // The area is given as left, top, right, bottom: four units for each field width and three
        // for each field height, so it runs from 1000, 2000 to 4200, 3800.
        r.area = {1000, 2000, 1000 + 800 * 4, 2000 + 600 * 3};
        r.frameWidth = 640;
        r.frameHeight = 480;
        r.mmOfDot = 100;
        r.machineX = 80000;
        r.machineY = 60000;
        r.machineX0 = 12;
        r.machineY0 = -34;
        // From here the map is current, and disposing of the map worlds will free the world passed
        // in.
        m.vrscreenptr = &r;
    }

    // Saves a board picture of the size as a raw map, leaving no map loaded; its pixels.
    std::vector<std::uint8_t> saveBoard(const std::string& name, int width, int height, unsigned seed) {
        makeCurrent(boardWorld(width, height, seed));
        // The pixels are copied out before the save and the disposal, since the world is gone by
        // the time a test compares them.
        const auto pixels = pixelsOf(vrWorldOf(currentMap().vrscreen.mainWorld));
        FSSpec s = spec(name);
        // The function returns a value, so it can only record a failure here; a fatal assertion
        // needs a void function.
        EXPECT_EQ(saveVirtualScreen(&currentMap().vrscreen, &s, name.c_str()), 0);
        DisposeVRWorlds();
        return pixels;
    }

    // The result is 0 or an error code. Which of the two map worlds is filled depends on the
    // current map's switch and on the second-map byte in the header.
    short load(const std::string& name) {
        FSSpec s = spec(name);
        return loadVirtualScreen(&s);
    }

    // The two worlds a live view has when the board view is separate from the video world.
    void separateLiveWorlds() {
        const Rect frame{0, 0, 480, 640};
        // A failed assertion leaves only this helper and not the test that called it, so such a
        // test would carry on with a missing world.
        ASSERT_EQ(NewGWorld(&gVDWorld, 32, &frame, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&gWorld, 32, &frame, nullptr, nullptr, 0), noErr);
    }

    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& p : op.shown) out.push_back(p.message);
        return out;
    }

    // Members are destroyed in reverse order, so the folder outlives the operator and the clock,
    // and they all outlive the teardown that closes the map files.
    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    // The operator is built on the clock, so the clock has to be declared before it.
    q7n::test::ScriptedOperator op{clock};
    std::array<GWorldPtr, 2> saved_{};
};

// A whole-board map saved over and over and killed mid-save is always one whole map, and the next
// save takes away the hidden temporaries the killed ones left beside it.
// The two maps are made once: the record stores its worlds' ids, and a world made anew may take
// another slot of the id table than the one the whole contents were read with.
TEST_F(MapFile, AMapSaveKilledMidWriteLeavesAWholeFile) {
    const std::array<GWorldPtr, 2> worlds{boardWorld(301, 203, 1), boardWorld(640, 480, 2)};
    // The callback saves the first or the second map as it is asked and reports success. It leaves
    // the worlds alone, because the same two are saved again and again.
    q7n::test::expectWholeFilesAfterKills(path("killed_vs1"), 100, [&](int k) {
        makeCurrent(worlds[std::size_t(k)]);
        FSSpec s = spec("killed_vs1");
        return saveVirtualScreen(&currentMap().vrscreen, &s, "killed_vs1") == 0;
    });
    // The array does not own its worlds. Each is made current once more so that the disposal frees
    // it together with its id.
    makeCurrent(worlds[0]);
    DisposeVRWorlds();
    makeCurrent(worlds[1]);
    DisposeVRWorlds();
}

TEST_F(MapFile, RawMapRoundTripsRecordPixelsAndMachineCodes) {
    gMMCBIs198 = 1;
    isPCIVideo = 16; // the header names this machine 'FHD2'
    q7n::prefs::write<SInt32>(kPrefSideLedIsBlue, 1);
    q7n::prefs::write<SInt32>(kPrefPcbOriginX, 4321);
    q7n::prefs::write<SInt32>(kPrefHueDiffLevel, 9);
    makeCurrent(boardWorld(301, 203, 1));
    currentMap().vrscreen.swapOff = 1; // a live switch, never stored
    // The expected record is a copy with the switch cleared, since the file has to hold 0 there
    // even though the live record holds 1.
    VRScreen made = currentMap().vrscreen;
    made.swapOff = 0;
    const auto pixels = pixelsOf(vrWorldOf(made.mainWorld));
    FSSpec s = spec("board_vs1");
    ASSERT_EQ(saveVirtualScreen(&currentMap().vrscreen, &s, "board_vs1"), 0);

    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&s, &info), noErr);
    EXPECT_EQ(info.fdType, kVRRawFileType);
    const auto bytes = fileBytes(path("board_vs1"));
    const std::size_t rowBytes = std::size_t(myRowBytes(301, 2));
    // The file is the 196-byte header followed by 203 full rows. The padding of a row is stored
    // too, so the length depends on the stride and not on the 301 pixels alone.
    ASSERT_EQ(bytes.size(), 196 + rowBytes * 203);
    EXPECT_EQ(bytes[3], 2);     // version 2, big-endian
    EXPECT_EQ(bytes[84], 0xC6); // is198Model
    EXPECT_EQ(bytes[86], 28);
    EXPECT_EQ(bytes[94], 'B');
    const std::uint8_t fhd2[4] = {'2', 'D', 'H', 'F'}; // little-endian as the machine held it
    EXPECT_EQ(0, std::memcmp(&bytes[136], fhd2, 4));
    EXPECT_EQ(bytes[140], 9);
    // No hidden temporary file is left beside the map.
    for (const auto& e : std::filesystem::directory_iterator(root.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();

    DisposeVRWorlds();
    // These were set before the save. Clearing them makes sure that the values checked after the
    // load were restored by it and are not left over.
    gMMCBIs198 = 0;
    gSideLedIsBlue = 0;
    ASSERT_EQ(load("board_vs1"), 0);
    VRScreen* r = GetVRScreenPtr();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(pixelsOf(vrWorldOf(r->mainWorld)), pixels);
    EXPECT_EQ(r->secondWorld, 0u);
    EXPECT_EQ(r->directSlot, 0);
    VRScreen expected = made;
    // A loaded world gets an id of its own, so this field is taken from the result; the other
    // bytes have to match what was saved.
    expected.mainWorld = r->mainWorld;
    EXPECT_EQ(0, std::memcmp(&expected, r, sizeof expected));
    EXPECT_EQ(gMMCBIs198, 1);
    EXPECT_EQ(gSideLedIsBlue, 1);
    // Only an X origin was put into the preferences, yet the enabling flag comes back set together
    // with it.
    EXPECT_EQ(gPcbOriginXYEn, 1);
    EXPECT_EQ(gPcbOriginX, 4321);
    EXPECT_EQ(OSType(IsModelOfOLT()), FOUR_CHAR_CODE("FHD2"));
    EXPECT_EQ(gHueDiffLevel, 9);
}

TEST_F(MapFile, HeaderFieldsApplyAsMachineState) {
    saveBoard("m_vs1", 64, 48, 2);
    const auto bytes = fileBytes(path("m_vs1"));
    const std::uint8_t fhd0[4] = {0x30, 0x44, 0x48, 0x46}; // this machine's default code, little-endian
    EXPECT_EQ(0, std::memcmp(&bytes[vrh::kIsModel], fhd0, 4));
    // Each case pairs a model code and flag bits with the state expected after loading: the
    // double-side and fixed-head values, whether the header goes to the log, and whether the two
    // levels are taken over.
    struct Case {
        char model[5];
        std::uint32_t flags;
        SInt32 doubleSide, headFixed;
        bool headerLogged, levels;
    };
    // For the FHD models flag 2 gives double-side 1, flag 4 gives 2, and 6, which has both bits,
    // gives neither and is logged. Flag 1 fixes the head, and 9 does so but is logged as well.
    // HU31 ignores flag 2, and the unknown code ABCD also leaves the levels at 0.
    const Case cases[] = {
        {"FHD0", 2, 1, 0, false, true}, {"FHD0", 4, 2, 0, false, true},  {"FHD2", 1, 0, 1, false, true},
        {"FHD0", 6, 0, 0, true, true},  {"FHD2", 9, 0, 1, true, true},   {"HU31", 2, 0, 0, false, true},
        {"T505", 8, 0, 0, false, true}, {"ABCD", 2, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " flags " + std::to_string(c.flags));
        const OSType model = FOUR_CHAR_CODE(c.model);
        patchLE32(path("m_vs1"), vrh::kIsModel, model);
        patchLE32(path("m_vs1"), vrh::kHueDiffLevel, 12);
        patchLE32(path("m_vs1"), vrh::kSatuDiffLevel, 34);
        patchLE32(path("m_vs1"), vrh::kMachineFlags, c.flags);
        // The length before the load marks where new log text begins, because the log grows from
        // case to case; a log that does not exist yet counts as 0.
        const auto logBefore = fileBytes(path("Library/Logs/LogQ7N.log")).size();
        DisposeVRWorlds();
        ASSERT_EQ(load("m_vs1"), 0);
        // The log is closed before it is read, so that everything the load wrote has reached the
        // file.
        Debug_Close();
        const auto log = fileBytes(path("Library/Logs/LogQ7N.log"));
        // The smaller of the two lengths is used so that a log that has become shorter gives an
        // empty text and not a start beyond its end.
        const std::string added(log.begin() + std::ptrdiff_t(std::min(logBefore, log.size())), log.end());
        EXPECT_EQ(gIsDoubleSideModel, c.doubleSide);
        EXPECT_EQ(gIsHeadFixedType, c.headFixed);
        EXPECT_EQ(added.find("machineFlags:" + std::to_string(c.flags)) != std::string::npos, c.headerLogged);
        EXPECT_EQ(added.find(std::string(50, '/')) != std::string::npos, c.headerLogged);
        EXPECT_EQ(gHueDiffLevel, c.levels ? 12 : 0);
        EXPECT_EQ(gSatuDiffLevel, c.levels ? 34 : 0);
        // The model code is taken over even when it is unknown, unlike the levels above.
        EXPECT_EQ(gIsModel, SInt32(model));
        // UV side lighting needs both flag 8 and the T505 model. The cases before and after the
        // T505 one also check that it is off without them.
        EXPECT_EQ(CMMCB::singleton->hasUVSideLighting(), c.flags == 8 && std::string(c.model) == "T505");
    }
    // The controller object outlives the test and the fixture's reset does not touch this switch,
    // so it is turned off here.
    CMMCB::singleton->setUVSideLighting(false);
}

TEST_F(MapFile, ZeroFrameSizeReadsAs320By240) {
    saveBoard("f_vs1", 40, 30, 3);
    // Four zero bytes at record offset 54 clear the 16-bit frame width and the height after it in
    // one patch.
    patchFile(path("f_vs1"), 4 + 54, {0, 0, 0, 0});
    ASSERT_EQ(load("f_vs1"), 0);
    EXPECT_EQ(GetVRScreenPtr()->frameWidth, 320);
    EXPECT_EQ(GetVRScreenPtr()->frameHeight, 240);
}

TEST_F(MapFile, OlderVersionIsRefusedUnlessCapsLockIsHeld) {
    const auto pixels = saveBoard("old_vs1", 50, 40, 4);
    // The version is the first field of the file and big-endian, so this turns a version 2 file
    // into version 1 and changes nothing else.
    patchBE32(path("old_vs1"), 0, 1);
    EXPECT_EQ(load("old_vs1"), -1);
    EXPECT_EQ(vrWorldOf(currentMap().vrscreen.mainWorld), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], "An older version than 2 couldn't be read.");

    q7n::input::inputState().keyPressed(kCapsLock);
    ASSERT_EQ(load("old_vs1"), 0);
    EXPECT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->mainWorld)), pixels);
    // The count is still 1, so with the key held the same file loads without a second alert.
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(MapFile, WrongTypeMissingFileAndJpegWithoutHeaderResource) {
    saveBoard("t_vs1", 20, 10, 5);
    FSSpec s = spec("t_vs1");
    FInfo info{};
    FSpGetFInfo(&s, &info);
    // Only the type code changes; the contents remain a good map. The refusal with -2 therefore
    // comes from the type and is distinct from the -1 for a bad header.
    info.fdType = FOUR_CHAR_CODE("TEXT");
    FSpSetFInfo(&s, &info);
    EXPECT_EQ(load("t_vs1"), -2);
    EXPECT_EQ(load("missing_vs1"), fnfErr);

    info.fdType = kVRJpegFileType;
    FSpSetFInfo(&s, &info);
    // Under the JPEG type the header is looked for in the resource fork, so the good raw header at
    // the front of the file does not help.
    EXPECT_EQ(load("t_vs1"), -1); // no resource fork at all
    q7n::files::ForkResource other;
    other.type = FOUR_CHAR_CODE("MAPD");
    other.id = 1;
    other.data = {1, 2, 3};
    // The fork written here is well formed but holds only mapping data, so this reaches the search
    // for the header resource and not a failure to parse.
    ASSERT_EQ(q7n::fm::writeResourceFork(s, q7n::files::buildResourceFork({other})), noErr);
    EXPECT_EQ(load("t_vs1"), -1); // a fork without 'VRSc' 1
    EXPECT_EQ(vrWorldOf(currentMap().vrscreen.mainWorld), nullptr);
}

// A damaged header is refused before anything changes: the world already loaded stays.
TEST_F(MapFile, DamagedHeaderIsRefusedWithTheOtherWorldIntact) {
    const auto first = saveBoard("good_vs1", 120, 90, 6);
    saveBoard("bad_vs2", 120, 90, 7);
    // The stride comes from the same rule as the world's own, so the damaged sizes below are off
    // by exactly one row, by one byte, or by a factor of two.
    const std::uint32_t imageSize = std::uint32_t(myRowBytes(120, 2) * 90);
    struct Damage {
        const char* what;
        std::function<void(const std::filesystem::path&)> apply;
    };
    // Each entry damages one thing in a fresh copy, so a refusal can be put down to that one
    // check.
    const Damage damages[] = {
        {"image size one row short",
         [&](auto& p) { patchBE32(p, vrh::kImageSize, imageSize - std::uint32_t(myRowBytes(120, 2))); }},
        {"image size not rows times height", [&](auto& p) { patchBE32(p, vrh::kImageSize, imageSize + 1); }},
        {"image size beyond the world", [&](auto& p) { patchBE32(p, vrh::kImageSize, imageSize * 2); }},
        {"depth 0", [&](auto& p) { patchBE32(p, 4 + 28, 0); }},
        {"empty bounds and no big sizes",
         [&](auto& p) {
             // All four 16-bit sides become zero. A map saved from memory carries no 32-bit sizes
             // to fall back on, so no size is left at all.
             patchFile(p, vrh::kPortRect, {0, 0, 0, 0, 0, 0, 0, 0});
         }},
        {"pixels cut short", [&](auto& p) { std::filesystem::resize_file(p, 196 + imageSize / 2); }},
        {"header cut short", [&](auto& p) { std::filesystem::resize_file(p, 100); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        DisposeVRWorlds();
        // With the switch off the good map goes into the main world. The damaged one is then aimed
        // at the second world, which is how a broken load might disturb the first.
        currentMap().saveLoadToWorld2 = false;
        ASSERT_EQ(load("good_vs1"), 0);
        const VRScreen before = *GetVRScreenPtr();
        std::filesystem::copy_file(path("bad_vs2"), path("bad_copy"),
                                   std::filesystem::copy_options::overwrite_existing);
        FSSpec s = spec("bad_copy");
        FSpCreate(&s, 0, 0, 0);
        // The type code is put on the copy explicitly; without the right type the load would
        // answer -2 before looking at the damage.
        q7n::fm::writeFinderCodes(path("bad_copy"), kVRRawFileType, 0);
        d.apply(path("bad_copy"));
        currentMap().saveLoadToWorld2 = true;
        EXPECT_EQ(loadVirtualScreen(&s), -1);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(0, std::memcmp(GetVRScreenPtr(), &before, sizeof before));
        // Comparing the record is not enough, since a world could keep its id while its pixels
        // were overwritten.
        EXPECT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->mainWorld)), first);
    }
}

// Thousands of headers damaged a few bytes at a time: every load ends in a result, never in a
// crash, and the map already in the main world is never touched.
TEST_F(MapFile, RandomlyDamagedHeadersNeverHarmTheLoadedMap) {
    const auto first = saveBoard("main_vs1", 90, 60, 21);
    saveBoard("second_vs2", 90, 60, 22);
    const auto clean = fileBytes(path("second_vs2"));
    ASSERT_EQ(load("main_vs1"), 0);
    const VRScreen before = *GetVRScreenPtr();
    std::mt19937 rng(2024);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        auto bytes = clean;
        // One to three bytes of the 196-byte header get random values and the pixels stay whole.
        // The same byte may be hit twice, or be given the value it already had.
        const int hits = 1 + int(rng() % 3);
        for (int i = 0; i < hits; ++i) bytes[rng() % 196] = std::uint8_t(rng());
        {
            std::ofstream out(path("second_vs2"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // The switch is set again each round, because a load can change it when the header's
        // second-map byte says so.
        currentMap().saveLoadToWorld2 = true;
        const short result = load("second_vs2");
        // The accepted results are success, a refused header and sizes that ask for too much
        // memory. The checks are fatal, so the first bad round stops the loop and its number is
        // reported.
        ASSERT_TRUE(result == 0 || result == -1 || result == memFullErr)
            << "round " << round << ": " << result;
        loaded += result == 0;
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        ASSERT_EQ(GetVRScreenPtr()->mainWorld, before.mainWorld) << "round " << round;
        ASSERT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->mainWorld)), first) << "round " << round;
    }
    // Without this the test would also pass if every header were refused, and then the loading
    // path would not have been tried at all.
    EXPECT_GT(loaded, 0); // damage to fields the pixels do not depend on still loads
}

TEST_F(MapFile, WithoutAFileTheChoosersAnswerComesBack) {
    VRScreen record{};
    // A null file specification makes the load ask for a file. No answer was scripted, so an error
    // has to come back and the record passed in has to stay empty.
    EXPECT_NE(loadVirtualScreen(&record, nullptr), 0);
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(record.mainWorld, 0u);
}

TEST_F(MapFile, SecondMapFlagLoadsIntoTheSecondWorld) {
    const auto first = saveBoard("a_vs1", 80, 60, 8);
    const auto second = saveBoard("a_vs2", 80, 60, 9);
    // This is the record's second-map byte, at offset 53 after the 4-byte version. It sends the
    // map to the second world although the switch was off before the load.
    patchFile(path("a_vs2"), 4 + 53, {1});
    ASSERT_EQ(load("a_vs1"), 0);
    ASSERT_EQ(load("a_vs2"), 0);
    EXPECT_TRUE(currentMap().saveLoadToWorld2);
    EXPECT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->mainWorld)), first);
    EXPECT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->secondWorld)), second);
}

TEST_F(MapFile, MemoryBeyondTheBudgetIsRefused) {
    saveBoard("big_vs1", 200, 100, 10);
    // A budget of 1 is less than a map world needs, so the load is refused before a map becomes
    // current.
    q7n::memory::setBudget(1);
    EXPECT_EQ(load("big_vs1"), memFullErr);
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    // Searching from position 0 and expecting 0 tests only how the message begins, since the part
    // in brackets is left open.
    EXPECT_EQ(alerts()[0].rfind("Was canceled because a memory was a limit. (", 0), 0u) << alerts()[0];
}

// A write that fails half-way, and a disk without room, both leave the map that was there.
TEST_F(MapFile, FailedWritesKeepTheOldFile) {
    saveBoard("keep_vs1", 160, 120, 11);
    const auto old = fileBytes(path("keep_vs1"));

    makeCurrent(boardWorld(160, 120, 12));
    FSSpec s = spec("keep_vs1");
    {
        // The file system takes only part of the pixels.
        q7n::test::FileSizeLimit full(196 + old.size() / 2);
        EXPECT_NE(saveVirtualScreen(&currentMap().vrscreen, &s, "keep_vs1"), 0);
    }
    EXPECT_EQ(fileBytes(path("keep_vs1")), old);

    q7n::fm::setFreeSpaceQuery(
        [](const std::filesystem::path&) { return std::optional<std::uint64_t>(1000); });
    EXPECT_EQ(saveVirtualScreen(&currentMap().vrscreen, &s, "keep_vs1"), dskFulErr);
    q7n::fm::setFreeSpaceQuery({});
    EXPECT_EQ(fileBytes(path("keep_vs1")), old);
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts().back(), "No disk space");
    for (const auto& e : std::filesystem::directory_iterator(root.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// A file-backed map: pixels written straight into a file made at its full size, the header put in
// front afterwards.
class FileBackedMap : public MapFile {
protected:
    // Makes the file as the map maker does and saves its header; the pixel rows in file order.
    std::vector<std::uint8_t> makeBigMap(const std::string& name, int width, int height,
                                         SInt32 rowBytes = 0) {
        // The default stride is two bytes a pixel rounded up to a multiple of 16: a width of 333
        // gives 666, and (666 + 15) with the low four bits cleared is 672.
        if (rowBytes == 0) rowBytes = (width * 2 + 15) & ~15;
        // The rows start as zeros and only the pixel bytes are filled in, so the padding in the
        // file is known as well.
        std::vector<std::uint8_t> rows(std::size_t(rowBytes) * std::size_t(height));
        std::mt19937 rng(99);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 2; ++x)
                rows[std::size_t(y * rowBytes + x)] = std::uint8_t(x % 2 == 0 ? rng() & 0x7F : rng());
        // The rows go out through the shared builder, and the same bytes are returned so that
        // tests can compare what a load makes of them.
        EXPECT_EQ(q7n::test::saveFileBackedMap(spec(name), name.c_str(), width, height, rowBytes, rows), 0);
        EXPECT_EQ(gGVTempRef, 0);
        return rows;
    }
};

TEST_F(FileBackedMap, HeaderInFrontAndReadIntoMemoryWithTheWorldsStride) {
    const int width = 333, height = 77; // file stride 672, world stride 688
    const auto rows = makeBigMap("big_vs1", width, height);
    const auto bytes = fileBytes(path("big_vs1"));
    ASSERT_EQ(bytes.size(), 196 + rows.size());
    EXPECT_EQ(0, std::memcmp(&bytes[vrh::kBigMark], "isbg", 4));
    // The bottom side is a 16-bit number at offset 4 of the rectangle; 77 fits its low byte, which
    // is the one at offset 5.
    EXPECT_EQ(bytes[vrh::kPortRect + 5], height);
    EXPECT_EQ(0, std::memcmp(&bytes[196], rows.data(), rows.size())); // pixels left in place

    ASSERT_EQ(load("big_vs1"), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReadMapsDirectly), 0); // the view is the video world
    GWorldPtr world = vrWorldOf(GetVRScreenPtr()->mainWorld);
    ASSERT_NE(world, nullptr);
    const auto got = pixelsOf(world);
    std::vector<std::uint8_t> expected;
    // Rows are 672 bytes apart in the file but only the first 666 are pixels. Copying the file as
    // one block into a world with a stride of 688 would shift every row after the first.
    for (int y = 0; y < height; ++y)
        expected.insert(expected.end(), rows.begin() + y * 672, rows.begin() + y * 672 + width * 2);
    EXPECT_EQ(got, expected);
}

// A file stride wider than the world's (a map from a maker with another row rule) fills each
// world row with the row's pixels and never writes past it.
TEST_F(FileBackedMap, WiderFileRowsAreCutToTheWorldsRows) {
    const int width = 50, height = 32, rowBytes = 400; // the world: 128 × 32 bytes, one page
    const auto rows = makeBigMap("wider_vs1", width, height, rowBytes);
    ASSERT_EQ(load("wider_vs1"), 0);
    std::vector<std::uint8_t> expected;
    // Each row has 100 bytes of pixels in 400 bytes of file. Copying whole file rows would overrun
    // the world's shorter ones, and the last would go past its end.
    for (int y = 0; y < height; ++y)
        expected.insert(expected.end(), rows.begin() + y * rowBytes, rows.begin() + y * rowBytes + width * 2);
    EXPECT_EQ(pixelsOf(vrWorldOf(GetVRScreenPtr()->mainWorld)), expected);
}

TEST_F(FileBackedMap, ReadDirectlyByItsThirtyTwoBitSizesThoughPortRectOverflowed) {
    const int width = 40000, height = 3; // 40,000 does not fit the 16-bit PortRect
    makeBigMap("wide_vs1", width, height);
    const auto bytes = fileBytes(path("wide_vs1"));
    // As a signed 16-bit number 40,000 becomes 40,000 - 65,536 = -25,536, so the rectangle cannot
    // be used and the 32-bit sizes have to be.
    EXPECT_LT(SInt16((bytes[vrh::kPortRect + 6] << 8) | bytes[vrh::kPortRect + 7]), 0);

    // Direct reading needs a board view apart from the video world; the final step of this test
    // makes them one again and gets a refusal.
    separateLiveWorlds();
    ASSERT_EQ(load("wide_vs1"), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReadMapsDirectly), 1); // set by the 'Q7VF' type
    VRScreen* r = GetVRScreenPtr();
    ASSERT_NE(r, nullptr);
    // Slots are counted from 1 in the record, with 0 for a map held in memory, so slot 1 is
    // element 0 of the array below.
    EXPECT_EQ(r->directSlot, 1);
    const ReadDirectlyFile& slot = currentMap().readDirectly[0];
    EXPECT_EQ(slot.rowBytes, 80000);
    EXPECT_NE(slot.refNum, 0);
    EXPECT_EQ(slot.dataOffset, 196);
    EXPECT_EQ(slot.mapRect.right, width);
    EXPECT_EQ(slot.mapRect.bottom, height);
    EXPECT_EQ(slot.lastRect.right, 0);
    ASSERT_NE(slot.smallWorld, nullptr);
    // For a directly read map the main world is only a frame of 640 × 480, while the 40,000-pixel
    // rows stay in the file.
    EXPECT_EQ(slot.smallWorld, vrWorldOf(r->mainWorld));
    const Rect frame = (**GetGWorldPixMap(slot.smallWorld)).bounds;
    EXPECT_EQ(frame.right, 640);
    EXPECT_EQ(frame.bottom, 480);
    // The slot's open file reads the map's rows.
    std::uint8_t probe[4];
    UInt32 got = 0;
    // Offset 196 + 80,000 is the start of the second row, so both the header length and the stride
    // have to be right for the bytes to match.
    ASSERT_EQ(FSReadFork(slot.refNum, fsFromStart, 196 + 80000, 4, probe, &got), noErr);
    EXPECT_EQ(0, std::memcmp(probe, &bytes[196 + 80000], 4));

    const std::size_t open = q7n::fm::openFileCount();
    DisposeVRWorlds();
    // Disposing of the map closes exactly the one file that its slot held open.
    EXPECT_EQ(q7n::fm::openFileCount(), open - 1);
    EXPECT_EQ(currentMap().readDirectly[0].refNum, 0);

    // Held in memory instead, such a map cannot be a world.
    DisposeGWorld(gWorld);
    // Both pointers now name one world, which switches the next load to memory. The teardown
    // allows for this and frees the world once.
    gWorld = gVDWorld;
    EXPECT_EQ(load("wide_vs1"), -1);
}

// A file-backed map refused for its header or its pixels leaves the setting that makes maps read
// straight from their files as it was; only one accepted sets it.
TEST_F(FileBackedMap, ARefusedMapLeavesTheReadDirectlySettingAlone) {
    const int width = 60, height = 20;
    // The stride is 120 rounded up to 128, so the image is 128 × 20 = 2,560 bytes, the size the
    // damaged headers and the cut file are measured against.
    const std::uint32_t imageSize = std::uint32_t(((width * 2 + 15) & ~15) * height);
    struct Damage {
        const char* what;
        std::function<void(const std::filesystem::path&)> apply;
    };
    const Damage damages[] = {
        {"pixels cut short", [&](auto& p) { std::filesystem::resize_file(p, 196 + imageSize / 2); }},
        {"image size not rows times height", [&](auto& p) { patchBE32(p, vrh::kImageSize, imageSize + 1); }},
        {"depth 0", [&](auto& p) { patchBE32(p, 4 + 28, 0); }},
        {"header cut short", [&](auto& p) { std::filesystem::resize_file(p, 100); }},
    };
    separateLiveWorlds();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        makeBigMap("refused_vs1", width, height);
        d.apply(path("refused_vs1"));
        // The setting is put back to 0 after the map is made and before it is loaded, so a 1 found
        // afterwards can only come from the load.
        q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 0);
        EXPECT_EQ(load("refused_vs1"), -1);
        EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReadMapsDirectly), 0);
        EXPECT_EQ(vrWorldOf(currentMap().vrscreen.mainWorld), nullptr);
        // The damaged file is removed so that the next case builds its map from nothing and not
        // over a shortened file.
        std::filesystem::remove(path("refused_vs1"));
    }
    // A whole map of the same size is loaded last, which shows that the refusals came from the
    // damage and that acceptance does set the preference.
    makeBigMap("whole_vs1", width, height);
    ASSERT_EQ(load("whole_vs1"), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefReadMapsDirectly), 1);
}

TEST_F(MapFile, RawMapReadDirectlyUsesTheSlotOfItsWorld) {
    saveBoard("d_vs1", 100, 50, 13);
    saveBoard("d_vs2", 100, 50, 14);
    separateLiveWorlds();
    // A raw map does not turn direct reading on by itself, so the preference is set by hand, in
    // addition to the separate live-view worlds.
    q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 1);
    ASSERT_EQ(load("d_vs1"), 0);
    EXPECT_EQ(GetVRScreenPtr()->directSlot, 1);
    EXPECT_EQ(currentMap().readDirectly[0].rowBytes, myRowBytes(100, 2));
    EXPECT_EQ(currentMap().readDirectly[0].mapRect.right, 100);
    currentMap().saveLoadToWorld2 = true;
    ASSERT_EQ(load("d_vs2"), 0);
    // The record names the slot of the map loaded last, while both files stay open and both worlds
    // stay in place.
    EXPECT_EQ(GetVRScreenPtr()->directSlot, 2);
    EXPECT_NE(currentMap().readDirectly[1].refNum, 0);
    EXPECT_NE(currentMap().readDirectly[0].refNum, 0);
    EXPECT_NE(GetVRScreenPtr()->mainWorld, 0u);
    EXPECT_NE(GetVRScreenPtr()->secondWorld, 0u);

    // Read into memory over a map read directly: the old frame world goes, and its slot with it.
    const std::size_t open = q7n::fm::openFileCount();
    // The next load is aimed at the main world and at memory, so it has to replace the small frame
    // world and close the file behind it.
    currentMap().saveLoadToWorld2 = false;
    q7n::prefs::write<SInt32>(kPrefReadMapsDirectly, 0);
    ASSERT_EQ(load("d_vs1"), 0);
    EXPECT_EQ(GetVRScreenPtr()->directSlot, 0);
    EXPECT_EQ(currentMap().readDirectly[0].refNum, 0);
    EXPECT_EQ(currentMap().readDirectly[0].smallWorld, nullptr);
    // The second map's slot is untouched: only the file of the replaced map is closed, even though
    // the record's slot number has gone back to 0.
    EXPECT_NE(currentMap().readDirectly[1].refNum, 0);
    EXPECT_EQ(q7n::fm::openFileCount(), open - 1);
}

TEST_F(MapFile, JpegMapRoundTripsWithItsResources) {
    const SInt32 xs[4] = {0, 1000, 0, 1000}, ys[4] = {0, 0, 1000, 1000}, d[4] = {1, 2, 3, 4};
    // Four points at the corners of a 1000-unit square are registered so that the save has mapping
    // data to put into a resource next to the header.
    ASSERT_TRUE(RegistrationStdPaletteData(2, 4, xs, ys, d, d));
    makeCurrent(boardWorld(480, 320, 15));
    const VRScreen made = currentMap().vrscreen;
    // JPEG loses detail and the map's own world is freed after the save, so a separate copy is
    // needed to measure the loss.
    GWorldPtr original = nullptr;
    const Rect bounds{0, 0, 320, 480};
    ASSERT_EQ(NewGWorld(&original, 16, &bounds, nullptr, nullptr, 0), noErr);
    {
        const auto px = pixelsOf(vrWorldOf(made.mainWorld));
        PixMapHandle pm = GetGWorldPixMap(original);
        // The copied pixels are packed at 480 × 2 = 960 bytes a row, while the target may have
        // padding, so each row goes to its own address.
        for (int y = 0; y < 320; ++y) std::memcpy(pixelAddress(pm, 0, y), &px[std::size_t(y) * 960], 960);
    }
    currentMap().jpegType = true;
    FSSpec s = spec("j_vs1");
    ASSERT_EQ(saveVirtualScreen(&currentMap().vrscreen, &s, "j_vs1"), 0);
    currentMap().jpegType = false;
    DisposeVRWorlds();

    // The save put the extension onto the name it was given, so the file has to be looked up under
    // the longer name.
    FSSpec j = spec("j_vs1.jpg");
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&j, &info), noErr);
    EXPECT_EQ(info.fdType, kVRJpegFileType);
    const auto fork = q7n::fm::readResourceFork(j);
    ASSERT_TRUE(fork);
    const auto resources = q7n::files::parseResourceFork(*fork);
    ASSERT_TRUE(resources);
    // These point into the parsed list, which therefore has to stay alive and unchanged; the later
    // edit works on a copy of it.
    const q7n::files::ForkResource* header = nullptr;
    const q7n::files::ForkResource* mapping = nullptr;
    for (const auto& r : *resources) {
        if (r.type == kVRHeaderResType && r.id == 1) header = &r;
        if (r.type == FOUR_CHAR_CODE("MAPD") && r.id == 1) mapping = &r;
    }
    ASSERT_NE(header, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(header->name, "virtual screen for Q7N");
    EXPECT_EQ(mapping->name, "mapping datas");
    ASSERT_EQ(header->data.size(), 196u);
    EXPECT_EQ(header->data[3], 1); // version 1
    // The size of the mapping data is a little-endian number at offset 150, put together byte by
    // byte because the offset is not aligned.
    const std::uint32_t mapdSize = header->data[150] | header->data[151] << 8 | header->data[152] << 16 |
                                   std::uint32_t(header->data[153]) << 24;
    EXPECT_EQ(mapdSize, mapping->data.size());
    // The mark of a file-backed map has to be empty, since this header belongs to a map saved from
    // memory.
    EXPECT_EQ(0, std::memcmp(&header->data[vrh::kBigMark], "\0\0\0\0", 4));

    // The registered palette is cleared so that the pointer checked after the load shows that the
    // file's resource brought it back.
    q7n::machine::clearStdPalette();
    ASSERT_EQ(loadVirtualScreen(&j), 0);
    VRScreen* r = GetVRScreenPtr();
    ASSERT_NE(r, nullptr);
    VRScreen expected = made;
    expected.mainWorld = r->mainWorld;
    EXPECT_EQ(0, std::memcmp(&expected, r, sizeof expected));
    EXPECT_NE(gStdPalettePtr, nullptr); // the mapping data came back with the map
    const double quality = psnr16(vrWorldOf(r->mainWorld), original);
    // 40 dB on the 8-bit scale allows a mean squared error of about 6.5, a typical channel error
    // of about 2.5 steps in 255.
    EXPECT_GE(quality, 40.0);
    DisposeGWorld(original);

    // A header that names a map of 20,000 x 20,000 over this small picture: refused as a picture
    // that cannot be read, before a world of the header's size is made.
    {
        std::vector<q7n::files::ForkResource> edited = *resources;
        for (auto& res : edited)
            if (res.type == kVRHeaderResType && res.id == 1)
                for (int k : {4, 6}) {
                    // The bottom and right sides become 20,000, which is 0x4E20, so 4E goes first
                    // and 20 after it.
                    res.data[std::size_t(vrh::kPortRect + k)] = std::uint8_t(20000 >> 8);
                    res.data[std::size_t(vrh::kPortRect + k + 1)] = std::uint8_t(20000 & 0xFF);
                }
        ASSERT_EQ(q7n::fm::writeResourceFork(j, q7n::files::buildResourceFork(edited)), noErr);
        // A 16-bit world of 20,000 × 20,000 would take 800 million bytes, so growth below the
        // limit of 100 MiB shows that its pixels were not filled in before the refusal.
        const q7n::test::ResidentPeak peak;
        EXPECT_EQ(loadVirtualScreen(&j), memFullErr);
        EXPECT_LT(peak.grownBytes(), 100u << 20) << "the header's world was made before it was refused";
        EXPECT_LT(peak.seconds(), 1.0);
        EXPECT_EQ(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(alerts().back(), "JPEG File read error or memory less");
        // Putting the original fork back and loading again shows that the refusal came from the
        // edited sizes and that the picture itself is still readable.
        ASSERT_EQ(q7n::fm::writeResourceFork(j, *fork), noErr);
        ASSERT_EQ(loadVirtualScreen(&j), 0);
    }

    // A JPEG map whose picture cannot be read drops every map world.
    {
        // Only the file's data is replaced; the header resource still describes a proper map, so
        // the load gets as far as the picture and fails there.
        std::ofstream damaged(path("j_vs1.jpg"), std::ios::binary | std::ios::trunc);
        damaged << "not a picture";
    }
    EXPECT_EQ(loadVirtualScreen(&j), memFullErr);
    // A map had just been loaded successfully, so the null pointer here shows that the failed load
    // dropped it, unlike a refused raw header, which leaves the old map in place.
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(alerts().back(), "JPEG File read error or memory less");
}

} // namespace
