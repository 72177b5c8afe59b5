// Map sets beside a program file and the making machine's values: maps written by
// saveVirtualScreen on a "making machine" (a preference record of its own) are read back on this
// machine in a fresh Q7N_ROOT, through LoadVSForFile and the open command LoadVirtualScreen.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/globalview/globalview.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "imaging/pixels/side_led.h"
#include "imaging/sharedmem/sharemem.h"
#include "inspection/run/run_arming.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using globalview::currentMap;
using globalview::vrWorldId;
using globalview::vrWorldOf;

constexpr short kMapWidth = 96;
constexpr short kMapHeight = 64;

// The values of the machine a map was made on, as its preference record holds them.
struct Maker {
    SInt16 mmOfDot = 250;
    SInt32 machineX = 90000, machineY = 70000, machineX0 = 1200, machineY0 = 1300;
    SInt32 hue = 12, satu = 34, solderBall = 0x01020304;
    SInt32 pcbOriginX = 4100, pcbOriginY = 4200;
    SInt32 sideBlue = 1;
};

// A noisy board-like 1-5-5-5 picture of its own for each map, so that the worlds tell which file
// they came from.
std::vector<std::uint16_t> mapPixels(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::vector<std::uint16_t> px(std::size_t(kMapWidth) * kMapHeight);
    const int base[3] = {int(seed * 7 % 24) + 4, int(seed * 11 % 24) + 4, int(seed * 5 % 24) + 4};
    for (int y = 0; y < kMapHeight; ++y)
        for (int x = 0; x < kMapWidth; ++x) {
            const bool pad = (x / 12 + y / 12) % 2 == 0;
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(int(std::lround(base[i] + (pad ? 3 : -3) + noise(rng))), 0, 31);
            px[std::size_t(y) * kMapWidth + std::size_t(x)] =
                std::uint16_t(0x8000 | c[0] << 10 | c[1] << 5 | c[2]);
        }
    return px;
}

// A world's pixels, row by row, as host-order 16-bit values (the world holds them big-endian).
std::vector<std::uint16_t> pixelsOf(GWorldPtr world) {
    std::vector<std::uint16_t> out;
    if (!world) return out;
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    Rect r{};
    GetPortBounds(world, &r);
    for (int y = 0; y < r.bottom - r.top; ++y)
        for (int x = 0; x < r.right - r.left; ++x) {
            const std::uint8_t* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 2;
            out.push_back(std::uint16_t(p[0] << 8 | p[1]));
        }
    ShareMem_Unlock(world);
    return out;
}

void fillWorld(GWorldPtr world, const std::vector<std::uint16_t>& px) {
    ShareMem_Lock(world);
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    for (int y = 0; y < kMapHeight; ++y)
        for (int x = 0; x < kMapWidth; ++x) {
            std::uint8_t* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 2;
            const std::uint16_t v = px[std::size_t(y) * kMapWidth + std::size_t(x)];
            p[0] = std::uint8_t(v >> 8);
            p[1] = std::uint8_t(v);
        }
    ShareMem_Unlock(world);
}

// Mean of each 5-bit channel: enough to tell the maps apart after a JPEG round trip.
std::array<double, 3> channelMeans(const std::vector<std::uint16_t>& px) {
    std::array<double, 3> m{};
    for (std::uint16_t v : px) {
        m[0] += (v >> 10) & 31;
        m[1] += (v >> 5) & 31;
        m[2] += v & 31;
    }
    for (double& c : m) c /= double(std::max<std::size_t>(px.size(), 1));
    return m;
}

std::vector<std::uint8_t> recordBytes() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(*gPreH);
    return {p, p + kPrefersSize};
}

// The byte offsets at which the preference record differs from an earlier copy.
std::vector<std::size_t> changedOffsets(const std::vector<std::uint8_t>& before) {
    const auto now = recordBytes();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i]) changed.push_back(i);
    return changed;
}

class MapSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir());
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        ::tvRect = Rect{20, 20, 500, 660};
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        hooks::Hooks<files::PanelFileHooks>::get().selectFile = [this](FSSpec* chosen, short list) {
            lists.push_back(list);
            if (!pick) return false;
            *chosen = *pick;
            return true;
        };
        gFs = FSSpec{};
    }
    void TearDown() override {
        DisposeVRWorlds();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        gFs = FSSpec{};
    }

    fs::path dir() const { return root.path() / "programs"; }
    FSSpec specOf(const std::string& name) const {
        FSSpec spec{};
        fm::makeSpec(dir() / name, &spec);
        return spec;
    }
    FSSpec programFile(const std::string& name) {
        std::ofstream(dir() / name) << "program";
        return specOf(name);
    }
    bool hasXattrs() const {
        const auto probe = dir() / "xattr-probe";
        std::ofstream(probe) << "x";
        const char v[8] = {};
        return setxattr(probe.c_str(), "user.finderinfo", v, 8, 0) == 0;
    }

    // Writes a map made on `maker` (its own preference record while saving): `second` for the
    // side-lamp maps ("_vs2", "_vs3"), `jpeg` for the JPEG form (the file name gains ".jpg").
    void writeMap(const std::string& name, unsigned seed, bool second, const Maker& maker = {},
                  bool jpeg = false) {
        Handle mine = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefResolution, maker.mmOfDot);
        prefs::write<SInt32>(kPrefStageTravelX, maker.machineX);
        prefs::write<SInt32>(kPrefStageTravelY, maker.machineY);
        prefs::write<SInt32>(kPrefMachineOriginX, maker.machineX0);
        prefs::write<SInt32>(kPrefMachineOriginY, maker.machineY0);
        prefs::write<SInt32>(kPrefHueDiffLevel, maker.hue);
        prefs::write<SInt32>(kPrefSatuDiffLevel, maker.satu);
        prefs::write<SInt32>(kPrefSolderBallRBW, maker.solderBall);
        prefs::write<SInt32>(kPrefPcbOriginX, maker.pcbOriginX);
        prefs::write<SInt32>(kPrefPcbOriginY, maker.pcbOriginY);
        prefs::write<SInt32>(kPrefSideLedIsBlue, maker.sideBlue);

        const Rect bounds{0, 0, kMapHeight, kMapWidth};
        GWorldPtr world = nullptr;
        ASSERT_EQ(ShareMem_NewGWorld(&world, 16, &bounds), noErr);
        fillWorld(world, mapPixels(seed));
        VRScreen record{};
        record.mainWorld = vrWorldId(world);
        record.fieldWidth = 320 * 1000 / maker.mmOfDot;
        record.fieldHeight = 240 * 1000 / maker.mmOfDot;
        record.dotsPerUnitX = 320.0 / record.fieldWidth;
        record.dotsPerUnitY = 240.0 / record.fieldHeight;
        record.depth = 16;
        record.area = LongRect{1000, 2000, 1000 + kMapWidth * record.fieldWidth / 320,
                               2000 + kMapHeight * record.fieldHeight / 240};
        record.isSecondMap = second ? 1 : 0;
        record.frameWidth = 320;
        record.frameHeight = 240;
        record.mmOfDot = maker.mmOfDot;
        record.machineX = maker.machineX;
        record.machineY = maker.machineY;
        record.machineX0 = maker.machineX0;
        record.machineY0 = maker.machineY0;
        auto& map = currentMap();
        map.saveLoadToWorld2 = false;
        map.jpegType = jpeg;
        FSSpec file = specOf(name);
        const short status = saveVirtualScreen(&record, &file, name.c_str());
        map.jpegType = false;
        ShareMem_DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = mine;
        ASSERT_EQ(status, 0) << name;
    }

    // Sets one header byte of a raw map file.
    void patchHeader(const std::string& name, std::size_t offset, std::uint8_t value) {
        std::fstream f(dir() / name, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset));
        f.put(char(value));
    }

    static GWorldPtr mainWorld() { return vrWorldOf(currentMap().vrscreen.mainWorld); }
    static GWorldPtr secondWorld() { return vrWorldOf(currentMap().vrscreen.secondWorld); }

    TempRoot root;
    Handle savedPrefs = nullptr;
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    ScopedValue<SInt32> sideLed{gSideLedIsBlue, 0};
    ScopedValue<SInt32> hasDOAL{gHasDOAL, 0};
    ScopedValue<SInt32> hasDOAL2{gHasDOAL2, 0};
    ScopedValue<SInt32> hasSideLamp{gHasSideLamp, 0};
    ScopedValue<SInt32> wled{gWLED_PWM, 0};
    ScopedValue<SInt32> doalPwm{gDOAL_PWM, 0};
    ScopedValue<SInt32> restrain{gRestrainWhitePercent, 0};
    ScopedValue<SInt32> windowFace{isRenewalWindowFace, 0};
    ScopedValue<SInt32> palette{gStdPaletteEnable, 1};
    std::vector<std::string> alerts;
    std::vector<short> lists;
    std::optional<FSSpec> pick;
};

// This machine's own record: every value a map puts in force differs from the maker's, and the
// fields the restore must not miss (the temporary gain with its second to fourth longs 0, one
// difference level 0, a second solder-ball copy of its own) are set.
void fillOwnRecord() {
    prefs::write<SInt32>(kPrefResolution, 200);
    prefs::write<SInt32>(kPrefStageTravelX, 50000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    prefs::write<SInt32>(kPrefMachineOriginX, 11);
    prefs::write<SInt32>(kPrefMachineOriginY, 22);
    for (std::size_t at = kPrefStageLimitFirst; at <= kPrefStageLimitLast; at += 4)
        prefs::write<SInt32>(at, SInt32(at * 10));
    prefs::write<SInt32>(kPrefCornerActive, 1);
    prefs::write<SInt32>(kPrefTempGain, 77);
    prefs::write<UInt8>(kPrefTempGainFlags1474, 0x01);
    prefs::write<SInt32>(kPrefHueDiffLevel, 5);
    prefs::write<SInt32>(kPrefSatuDiffLevel, 0);
    prefs::write<SInt32>(kPrefSolderBallRBW, 0x0A0B0C0D);
    prefs::write<SInt32>(kPrefSolderBallRBW2, 0x11223344);
    prefs::write<SInt32>(kPrefPcbOriginX, -5);
    prefs::write<SInt32>(kPrefPcbOriginY, -6);
    prefs::write<SInt32>(kPrefSideLedIsBlue, 0);
}

TEST_F(MapSetTest, OnlyADOALMapLoadsNothingAndAppliesNothing) {
    fillOwnRecord();
    const auto before = recordBytes();
    writeMap("prog_vs3", 3, true);
    const FSSpec program = programFile("prog");
    EXPECT_EQ(LoadVSForFile(&program), 1);
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(mainWorld(), nullptr);
    EXPECT_EQ(secondWorld(), nullptr);
    EXPECT_EQ(currentMap().vrscreenForDOAL, nullptr);
    EXPECT_EQ(gHasDOAL2, 0);
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

TEST_F(MapSetTest, ASideLampMapAloneGoesToTheSecondWorldAndItsMachineValuesApply) {
    fillOwnRecord();
    const Maker maker;
    writeMap("prog_vs2", 2, true, maker);
    const FSSpec program = programFile("prog");
    EXPECT_EQ(LoadVSForFile(&program), 1);
    ASSERT_EQ(GetVRScreenPtr(), &currentMap().vrscreen);
    EXPECT_EQ(mainWorld(), nullptr);
    ASSERT_NE(secondWorld(), nullptr);
    EXPECT_EQ(pixelsOf(secondWorld()), mapPixels(2));
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), maker.mmOfDot);
    EXPECT_EQ(prefs::read<SInt32>(kPrefStageTravelX), maker.machineX);
    EXPECT_EQ(prefs::read<SInt32>(kPrefStageTravelY), maker.machineY);
    EXPECT_EQ(prefs::read<SInt32>(kPrefMachineOriginX), maker.machineX0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefMachineOriginY), maker.machineY0);
    for (std::size_t at = kPrefStageLimitFirst; at <= kPrefStageLimitLast; at += 4)
        EXPECT_EQ(prefs::read<SInt32>(at), 0) << at;
    EXPECT_EQ(prefs::read<SInt32>(kPrefCornerActive), 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPcbOriginX), maker.pcbOriginX);
    EXPECT_EQ(prefs::read<SInt32>(kPrefPcbOriginY), maker.pcbOriginY);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSideLedIsBlue), maker.sideBlue);
    EXPECT_EQ(prefs::read<SInt32>(kPrefHueDiffLevel), maker.hue);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSatuDiffLevel), maker.satu);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSolderBallRBW), maker.solderBall);
    EXPECT_EQ(prefs::read<SInt32>(kPrefSolderBallRBW2), maker.solderBall);
    // The camera field of 640 x 480 pixels in the maker's stage units.
    EXPECT_EQ(gXWinmm, 640 * 1000 / maker.mmOfDot);
    EXPECT_EQ(gYWinmm, 480 * 1000 / maker.mmOfDot);
}

// Two programs' sets one after the other, then the map dropped: the preference record is the
// machine's own to the byte, for a record full of values and for a fresh (all-zero) one.
TEST_F(MapSetTest, TwoSetsAndADisposalLeaveThePreferenceRecordAsItWas) {
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh record" : "record with values");
        std::memset(*gPreH, 0, kPrefersSize);
        if (!fresh) fillOwnRecord();
        ScopedValue<SInt32> face(isRenewalWindowFace, 2); // the temporary gain words are written too
        const auto before = recordBytes();
        const std::string a = fresh ? "freshA" : "boardA", b = fresh ? "freshB" : "boardB";
        Maker second;
        second.mmOfDot = 400;
        second.machineX = 60000;
        second.hue = 0; // the machine's own levels stay
        second.solderBall = 9;
        second.sideBlue = 0;
        writeMap(a + "_vs1", 10, false);
        writeMap(a + "_vs2", 11, true);
        writeMap(b + "_vs1", 12, false, second);
        const FSSpec programA = programFile(a), programB = programFile(b);
        LoadVSForFile(&programA);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(prefs::read<SInt32>(kPrefTempGainWord1458), 46);
        EXPECT_EQ(prefs::read<UInt8>(kPrefTempGainFlags1474) & 0x10, 0x10);
        LoadVSForFile(&programB);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), 400);
        EXPECT_EQ(secondWorld(), nullptr) << "the first set's second map went with it";
        DisposeVRWorlds();
        EXPECT_EQ(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
        EXPECT_EQ(gSideLedIsBlue, fresh ? 0 : prefs::read<SInt32>(kPrefSideLedIsBlue));
        EXPECT_EQ(gXWinmm, 0);
    }
}

// The machine's values are taken again when a map comes after one was dropped: a setting changed
// while no map was loaded (the resolution measured anew) outlives the next map.
TEST_F(MapSetTest, ASettingChangedBetweenTwoMapsOutlivesTheSecond) {
    fillOwnRecord();
    writeMap("one_vs1", 70, false);
    writeMap("two_vs1", 71, false);
    const FSSpec one = programFile("one"), two = programFile("two");
    LoadVSForFile(&one);
    DisposeVRWorlds();
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), 200);
    prefs::write<SInt32>(kPrefResolution, 210);
    const auto before = recordBytes();
    LoadVSForFile(&two);
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), Maker{}.mmOfDot);
    DisposeVRWorlds();
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

TEST_F(MapSetTest, AFullSetExchangesTheDOALMapIntoItsOwnWorld) {
    fillOwnRecord();
    prefs::write<SInt32>(kPrefWLEDSysLevel, 180);
    prefs::write<SInt32>(kPrefDOALSysLevel, 90);
    prefs::write<SInt32>(kPrefDOALSysRestrainLevel, 70);
    writeMap("prog_vs1", 21, false);
    writeMap("prog_vs2", 22, true);
    writeMap("prog_vs3", 23, true);
    const FSSpec program = programFile("prog");
    LoadVSForFile(&program);
    ASSERT_NE(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(pixelsOf(mainWorld()), mapPixels(21));
    EXPECT_EQ(pixelsOf(secondWorld()), mapPixels(22));
    ASSERT_NE(currentMap().vrscreenForDOAL, nullptr);
    EXPECT_EQ(pixelsOf(currentMap().vrscreenForDOAL), mapPixels(23));
    EXPECT_FALSE(currentMap().saveLoadToWorld2);
    EXPECT_FALSE(currentMap().saveLoadToWorldDOAL);
    EXPECT_EQ(gHasDOAL2, 1);
    EXPECT_EQ(gHasDOAL, 1);
    EXPECT_EQ(gHasSideLamp, 1);
    EXPECT_EQ(gWLED_PWM, 180);
    EXPECT_EQ(gDOAL_PWM, 90);
    EXPECT_EQ(gRestrainWhitePercent, 70);
}

// A damaged third map: the second world keeps the side-lamp map, and no DOAL light is claimed.
TEST_F(MapSetTest, AnUnreadableDOALMapKeepsTheSideLampMap) {
    writeMap("prog_vs1", 31, false);
    writeMap("prog_vs2", 32, true);
    writeMap("prog_vs3", 33, true);
    fs::resize_file(dir() / "prog_vs3", 100); // shorter than its header
    const FSSpec program = programFile("prog");
    LoadVSForFile(&program);
    EXPECT_EQ(pixelsOf(mainWorld()), mapPixels(31));
    EXPECT_EQ(pixelsOf(secondWorld()), mapPixels(32));
    EXPECT_EQ(currentMap().vrscreenForDOAL, nullptr);
    EXPECT_EQ(gHasDOAL2, 0);
    EXPECT_EQ(gHasDOAL, 0);
}

TEST_F(MapSetTest, PickingTheJPEGOfASetsFirstMapLoadsTheWholeSet) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes for the Finder types here";
    writeMap("prog_vs1", 41, false, {}, true);
    writeMap("prog_vs2", 42, true, {}, true);
    gFs = programFile("prog");
    pick = specOf("prog_vs1.jpg");
    EXPECT_EQ(LoadVirtualScreen(0), 0) << "the program file is no real-position record";
    EXPECT_EQ(lists, std::vector<short>{302});
    ASSERT_NE(GetVRScreenPtr(), nullptr);
    ASSERT_NE(mainWorld(), nullptr);
    ASSERT_NE(secondWorld(), nullptr);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(channelMeans(pixelsOf(mainWorld()))[c], channelMeans(mapPixels(41))[c], 0.5);
        EXPECT_NEAR(channelMeans(pixelsOf(secondWorld()))[c], channelMeans(mapPixels(42))[c], 0.5);
    }
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), Maker{}.mmOfDot);
}

// A pair opened by the user under names that do not end the set's way, whose side-lamp map's
// header does not mark it as one: whichever of the two is picked, the first lighting is in the main
// world and the side-lamp map in the second. The partner is named by the set's name cut before the
// mark.
TEST_F(MapSetTest, APairPickedByEitherFileLoadsBothIntoTheirOwnWorlds) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes for the Finder types here";
    writeMap("prog_vs1 copy", 51, false);
    writeMap("prog_vs2", 52, false);
    writeMap("prog_vs2 copy", 52, false);
    writeMap("prog_vs1", 51, false);
    gFs = programFile("prog");
    for (const char* picked : {"prog_vs1 copy", "prog_vs2 copy"}) {
        SCOPED_TRACE(picked);
        DisposeVRWorlds();
        pick = specOf(picked);
        EXPECT_EQ(LoadVirtualScreen(0), 0);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(pixelsOf(mainWorld()), mapPixels(51));
        EXPECT_EQ(pixelsOf(secondWorld()), mapPixels(52));
        EXPECT_FALSE(currentMap().saveLoadToWorld2);
        EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), Maker{}.mmOfDot);
    }
}

struct MappingCase {
    SInt32 machineX;
    bool maped800;
    SInt32 paletteOn;
};

TEST_F(MapSetTest, ShortTravelOrAn800TableSwitchesMovePointMappingOff) {
    for (const MappingCase c : {MappingCase{79999, false, 0}, MappingCase{80000, true, 0},
                                MappingCase{80000, false, 1}, MappingCase{120000, false, 1}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.machineX << (c.maped800 ? " with" : " without") << " 800 table");
        DisposeVRWorlds();
        const std::string name = "m" + std::to_string(c.machineX) + (c.maped800 ? "t" : "f");
        Maker maker;
        maker.machineX = c.machineX;
        writeMap(name + "_vs1", 60, false, maker);
        if (c.maped800) patchHeader(name + "_vs1", globalview::vrh::kIsMaped800, 1);
        gStdPaletteEnable = 1 - c.paletteOn;
        const FSSpec program = programFile(name);
        LoadVSForFile(&program);
        ASSERT_NE(GetVRScreenPtr(), nullptr);
        EXPECT_EQ(gStdPaletteEnable, c.paletteOn);
    }
}

// A real-position record chosen as a virtual board: the set of its name beside it is loaded and
// the command answers the number of records read.
TEST_F(MapSetTest, ARealPositionRecordLoadsTheSetOfItsName) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes for the Finder types here";
    writeMap("rec_vs1", 81, false);
    writeMap("rec_vs2", 82, true);
    const plist::Dict a{{"X", plist::Value(long(100))}, {"Y", plist::Value(long(200))}};
    const plist::Dict b{{"X", plist::Value(long(300))}, {"Y", plist::Value(long(400))}};
    ASSERT_TRUE(
        plist::writeFile(dir() / "rec", plist::Value(plist::Array{plist::Value(a), plist::Value(b)})));
    FInfo info{};
    info.fdType = FOUR_CHAR_CODE("vsvs");
    const FSSpec record = specOf("rec");
    FSpSetFInfo(&record, &info);
    gFs = programFile("prog");
    pick = record;
    EXPECT_EQ(LoadVirtualScreen(0), 2);
    EXPECT_EQ(pixelsOf(mainWorld()), mapPixels(81));
    EXPECT_EQ(pixelsOf(secondWorld()), mapPixels(82));
}

// A cell record chosen as a virtual board: the cell-image state starts again from it and cells are
// drawn in blue; no map is loaded by it.
TEST_F(MapSetTest, ACellRecordStartsTheCellImagesAnewAndLoadsNoMap) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes for the Finder types here";
    ScopedValue<UInt8> blue(gDrawCellByBlueAtLeastOneFinsh, 0);
    const plist::Dict cell{{"X", plist::Value(long(100))}, {"Y", plist::Value(long(200))}};
    fs::create_directories(dir() / "set");
    ASSERT_TRUE(plist::writeFile(dir() / "set" / "prog", plist::Value(plist::Array{plist::Value(cell)})));
    FSSpec record{};
    fm::makeSpec(dir() / "set" / "prog", &record);
    FInfo info{};
    info.fdType = FOUR_CHAR_CODE("cscs");
    FSpSetFInfo(&record, &info);
    gFs = programFile("prog");
    pick = record;
    EXPECT_EQ(LoadVirtualScreen(0), 0);
    EXPECT_TRUE(isClellImageBindFileLoaded());
    EXPECT_EQ(gDrawCellByBlueAtLeastOneFinsh, 1);
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    clearCellImagePath();
    clearCellImagePostion();
    clearPostionCorrespondence();
}

TEST_F(MapSetTest, TheChooserAnswersCancelWrongTypeOrTheFileAndItsType) {
    FSSpec out{};
    long type = 0;
    EXPECT_EQ(OpenVirtualScreenFile(&out, &type), -27) << "no program file";
    EXPECT_TRUE(lists.empty()) << "the dialog is not shown without a program";
    gFs = programFile("prog");
    EXPECT_EQ(OpenVirtualScreenFile(&out, &type), -27) << "cancelled";
    EXPECT_EQ(lists, std::vector<short>{302});
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes for the Finder types here";
    for (const auto& [code, expected] :
         {std::pair{FOUR_CHAR_CODE("cscs"), 0}, std::pair{FOUR_CHAR_CODE("vsvs"), 0},
          std::pair{FOUR_CHAR_CODE("Q7VF"), 0}, std::pair{FOUR_CHAR_CODE("TEXT"), -2}}) {
        const FSSpec file = programFile("record." + std::to_string(code));
        FInfo info{};
        info.fdType = code;
        FSpSetFInfo(&file, &info);
        pick = file;
        out = FSSpec{};
        type = 0;
        EXPECT_EQ(OpenVirtualScreenFile(&out, &type), expected) << code;
        if (expected == 0) {
            EXPECT_EQ(OSType(type), info.fdType) << code;
            EXPECT_EQ(fromPascal(out.name), fromPascal(file.name));
        }
    }
}

TEST_F(MapSetTest, FindFileTellsFilesFromFoldersAndMissingItems) {
    programFile("present");
    fs::create_directories(dir() / "folder");
    const FSSpec present = specOf("present"), folder = specOf("folder"), missing = specOf("missing");
    EXPECT_TRUE(FindFile_mm(&present));
    EXPECT_FALSE(FindFile_mm(&folder));
    EXPECT_FALSE(FindFile_mm(&missing));
    EXPECT_FALSE(FindFile_mm(nullptr));
}

// A second map applied over a first one (a single map opened while another is in force): the
// removal puts back the machine's own values, not the first map's.
TEST_F(MapSetTest, ASecondMapOverAFirstStillRestoresTheMachinesOwnValues) {
    fillOwnRecord();
    const auto before = recordBytes();
    VRScreen first{};
    first.mmOfDot = 250;
    first.machineX = 90000;
    first.machineY = 70000;
    VRScreen second = first;
    second.mmOfDot = 400;
    second.machineX = 60000;
    ChangeMachineParams(&first);
    ChangeMachineParams(&second);
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), 400);
    RemoveMachineParams();
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

TEST_F(MapSetTest, AMapWithoutResolutionOrTravelAppliesNothing) {
    fillOwnRecord();
    const auto before = recordBytes();
    ChangeMachineParams(nullptr);
    VRScreen record{};
    record.mmOfDot = 250;
    record.machineX = 90000;
    ChangeMachineParams(&record); // no Y travel
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
    RemoveMachineParams(); // nothing in force: nothing to put back
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

} // namespace
} // namespace q7n::test
