// The sequencer's Z axis and back-up plate commands as the simulated loader receives them, by
// up-down camera type and in-line type; the in-line defaults.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "machine/loader_sequencer.h"
#include "machine/tests/loader_fixture.h"
#include "platform/base/pascal_strings.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// One row of the command table. The camera type and in-line type are set before the action runs;
// afterwards its return value, the words the loader gained and the in-line type are compared with
// the last three fields.
struct SequencerCase {
    const char* name;
    long upDownCam;
    long inlineType;
    std::function<long()> action;
    long result;
    std::vector<std::string> words;
    // Equal to inlineType in every row, so an action that changes the in-line type while it works
    // has to put it back before it returns.
    long typeAfter;
};

TEST_F(LoaderTest, SequencerCommandsByMachine) {
    const SequencerCase cases[] = {
        {"absolute Z below 0", 3, 0x1, [] { return long(moveZAxis(-200, true)); }, 1, {"HA0"}, 0x1},
        {"relative Z", 3, 0x1, [] { return long(moveZAxis(-200, false)); }, 1, {"HI-200"}, 0x1},
        {"Z on a plate-lift camera", 1, 0x803, [] { return long(moveZAxis(500, true)); }, 1, {}, 0x803},
        {"Z move without in-line type", 3, 0, [] { return long(moveZAxis(500, true)); }, 1, {}, 0},
        {"Z zero", 3, 0x1, [] { return long(setZAxisZeroPosition(1234)); }, 1, {"HS1=1234"}, 0x1},
        {"plate fully down", 0, 0x3, [] { return long(moveBackUpPlate(-5000)); }, 1, {"LB1"}, 0x3},
        {"plate at board thickness", 0, 0x3, [] { return long(moveBackUpPlate(-160)); }, 1, {"LB4040"}, 0x3},
        {"plate without back-up plate", 0, 0x1, [] { return long(moveBackUpPlate(-160)); }, 1, {}, 0x1},
        {"plate lift with camera on the plate",
         1,
         0x803,
         [] { return long(moveBackUpPlate2(300)); },
         1,
         {"BP300"},
         0x803},
        {"plate lift without bit 11", 1, 0x3, [] { return long(moveBackUpPlate2(300)); }, 1, {}, 0x3},
        {"plate lift of a Z camera is a Z move",
         3,
         0x803,
         [] { return long(moveBackUpPlate2(300)); },
         1,
         {"HI300"},
         0x803},
        {"plate origin", 0, 0x3, [] { return long(moveBackUpPlateOrigin()); }, 1, {"LBZ"}, 0x3},
        {"plate origin without plate", 0, 0x1, [] { return long(moveBackUpPlateOrigin()); }, 0, {}, 0x1},
        {"Z origin without in-line loader", 3, 0, [] { return long(moveZAxisOrigin()); }, 1, {"HZ"}, 0},
        {"Z origin wait on a plate-lift camera",
         1,
         0x1,
         [] { return long(moveZAxisOriginWait()); },
         0,
         {},
         0x1},
        {"version query without in-line loader",
         3,
         0x10,
         [] {
             getSequensorVersion();
             return long(gVelkoraInlineStr[0]);
         },
         0,
         {"VERZ"},
         0x10},
    };
    start();
    // Base for the two LB rows that carry a number: -160 gives 4200 - 160 = 4040, while -5000
    // would give -800 and is held at 1.
    prefs::write<SInt32>(1322, 4200);
    long upDown = 0;
    // The hook captures upDown by reference, so assigning it inside the loop switches the camera
    // type for the next row without installing the hook again.
    hooks::Hooks<machine::CameraKindHooks>::get().getHasUpDownCam = [&] { return upDown; };
    for (const SequencerCase& c : cases) {
        upDown = c.upDownCam;
        gVelkoraInlineType = SInt32(c.inlineType);
        // The loader's record grows across the rows, so the count before the action marks where
        // this row's words begin.
        const std::size_t before = loader->words().size();
        EXPECT_EQ(c.action(), c.result) << c.name;
        // Frames still in flight reach the loader within a few milliseconds.
        std::vector<std::string> words;
        // Polls for about 200 ms at most, 100 rounds of 2 ms, and leaves as soon as the expected
        // number of words is there, so a lost frame shows as a mismatch below instead of a hang.
        for (int i = 0; i < 100; ++i) {
            words = loader->words();
            if (words.size() >= before + c.words.size()) break;
            std::this_thread::sleep_for(2ms);
        }
        words.erase(words.begin(), words.begin() + long(before));
        EXPECT_EQ(words, c.words) << c.name;
        EXPECT_EQ(gVelkoraInlineType, c.typeAfter) << c.name;
    }
}

// Follows one simulated Z position through moves and queries: 750 is set absolutely, then a
// relative -900 takes it to -150, which must be read back as 0.
TEST_F(LoaderTest, ZPositionQuery) {
    start();
    hooks::Hooks<machine::CameraKindHooks>::get().getHasUpDownCam = [] { return 3L; };
    gVelkoraInlineType = 0x801; // as the up-down camera sets it around a Z move
    EXPECT_EQ(moveZAxis(750, true), 1);
    // With type 0 a Z move sends nothing, as the command table shows, so the query has to use a
    // type of its own to obtain 750 and leave 0 behind afterwards.
    gVelkoraInlineType = 0;
    EXPECT_EQ(getZAxisRelativePosition(), 750) << "asked with the temporary in-line type";
    EXPECT_EQ(gVelkoraInlineType, 0);
    loader->ignoreQueries(1);
    EXPECT_EQ(getZAxisRelativePosition(), 0) << "no reply";
    // The relative move needs a non-zero in-line type; otherwise no HI command would reach the
    // loader and the position would stay at 750.
    gVelkoraInlineType = 1;
    EXPECT_EQ(moveZAxis(-900, false), 1);
    EXPECT_EQ(getZAxisRelativePosition(), 0) << "a negative position reads as 0";
    hooks::Hooks<machine::CameraKindHooks>::get().getHasUpDownCam = [] { return 1L; };
    EXPECT_EQ(getZAxisRelativePosition(), 0);
}

TEST_F(LoaderTest, InlineDefaultsReachThePreferenceRecord) {
    prefs::write<SInt32>(1262, 7);
    prefs::write<SInt32>(1326, 99); // the field after the in-line block stays
    InitVelkoraInlineParam();
    const std::pair<std::size_t, SInt32> expected[] = {
        {1262, 15000}, {1270, -50},  {1274, 500},   {1278, 200},  {1290, 3}, {1298, 10000},
        {1306, 2000},  {1314, -160}, {1318, -3000}, {1322, 4200}, {706, 1},  {1326, 99},
    };
    for (const auto& [offset, value] : expected) EXPECT_EQ(prefs::read<SInt32>(offset), value) << offset;
}

TEST(PassModeBannerTest, DrawnInGreenAboveTheBottomAndCentred) {
    const Rect bounds = {0, 0, 200, 400};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    GrafPtr before = nullptr;
    GetPort(&before);
    const auto port = reinterpret_cast<GrafPtr>(world);
    const short size = GetPortTextSize(reinterpret_cast<CGrafPtr>(world));
    drawInlinePassMode(port, PascalString("Pass").p());
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    // The top bits of a pixel map's rowBytes are flags, not length, and have to be masked off
    // before stepping from row to row.
    const long rowBytes = GetPixRowBytes(pm) & 0x3FFF;
    // The box starts inside out, so the first green pixel sets all four edges, and a bottom that
    // is still -1 means none was found.
    int top = 1000, bottom = -1, left = 1000, right = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const std::uint8_t* p = base + y * rowBytes + x * 4; // A, R, G, B
            if (p[2] > 128 && p[1] < 64 && p[3] < 64) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(bottom, 0) << "nothing green was drawn";
    // With the baseline at 200 - 24 = 176, up to 20 pixels may hang below it, to 196, and the text
    // may rise 80 above it, to 96.
    EXPECT_LE(bottom, 200 - 24 + 20) << "the baseline lies 24 pixels above the bottom";
    EXPECT_GE(top, 200 - 24 - 80);
    EXPECT_NEAR((left + right) / 2, 200, 40) << "centred";
    EXPECT_EQ(GetPortTextSize(reinterpret_cast<CGrafPtr>(world)), size) << "text size put back";
    GrafPtr after = nullptr;
    GetPort(&after);
    EXPECT_EQ(after, before) << "the previous port is current again";
    DisposeGWorld(world);
}

} // namespace
} // namespace q7n::test
