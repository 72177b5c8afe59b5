// The whole-board map as the running application reaches it: a program opened through the program
// commands brings the map set beside it (the loader's hook), a map file opened from the Finder is
// loaded alone, "Open virtual PCB" opens the chosen set with the making machine's values, and
// the disposal puts the machine's own values back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_handlers.h"
#include "app/menu_model.h"
#include "app/ports_board_map.h"
#include "app/program_commands.h"
#include "editor/globalview/globalview.h"
#include "files/file_hooks.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "imaging/sharedmem/sharemem.h"
#include "model/settings/prefers.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

constexpr short kWidth = 80;
constexpr short kHeight = 60;
constexpr SInt16 kMakerResolution = 250;

class MapSetPortsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefResolution, 200);
        prefs::write<SInt32>(kPrefStageTravelX, 50000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        hooks::Hooks<files::PanelFileHooks>::get().selectFile = [this](FSSpec* chosen, short list) {
            lists.push_back(list);
            if (!pick) return false;
            *chosen = *pick;
            return true;
        };
        app::registerMapSetPorts();
    }
    void TearDown() override {
        DisposeVRWorlds();
        // The opened programs leave the recent list as it was.
        DisposeRecentListClass();
        ProgramTest::TearDown();
    }

    std::vector<std::uint8_t> recordBytes() const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(*gPreH);
        return {p, p + kPrefersSize};
    }
    // The byte offsets at which the preference record differs from an earlier copy.
    std::vector<std::size_t> changedOffsets(const std::vector<std::uint8_t>& before) const {
        const auto now = recordBytes();
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i]) changed.push_back(i);
        return changed;
    }

    // A map of the making machine (resolution 250, travel 90,000 x 70,000) filled with `value`.
    void writeMap(const std::string& name, std::uint8_t value, bool second) {
        const Rect bounds{0, 0, kHeight, kWidth};
        GWorldPtr world = nullptr;
        ASSERT_EQ(ShareMem_NewGWorld(&world, 16, &bounds), noErr);
        ShareMem_Lock(world);
        PixMapHandle pm = GetGWorldPixMap(world);
        std::memset(GetPixBaseAddr(pm), value, std::size_t(GetPixRowBytes(pm)) * kHeight);
        ShareMem_Unlock(world);
        VRScreen record{};
        record.mainWorld = globalview::vrWorldId(world);
        record.depth = 16;
        record.fieldWidth = 1280;
        record.fieldHeight = 960;
        record.area = LongRect{0, 0, 320000, 240000};
        record.isSecondMap = second ? 1 : 0;
        record.frameWidth = 320;
        record.frameHeight = 240;
        record.mmOfDot = kMakerResolution;
        record.machineX = 90000;
        record.machineY = 70000;
        FSSpec file{};
        fm::makeSpec(dir() / name, &file);
        const short status = saveVirtualScreen(&record, &file, name.c_str());
        ShareMem_DisposeGWorld(world);
        ASSERT_EQ(status, 0);
    }
    static std::uint8_t firstByte(UInt32 id) {
        GWorldPtr world = globalview::vrWorldOf(id);
        if (!world) return 0;
        ShareMem_Lock(world);
        const std::uint8_t b = std::uint8_t(*GetPixBaseAddr(GetGWorldPixMap(world)));
        ShareMem_Unlock(world);
        return b;
    }

    hooks::Hooks<files::WholeBoardFileHooks>::Scoped wholeBoardScope;
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    std::vector<short> lists;
    std::optional<FSSpec> pick;
};

TEST_F(MapSetPortsTest, OpeningAProgramBringsItsMapSetAndTheExitPutsTheMachineBack) {
    FSSpec program = writeFile("board", oneObjectProgram(), 0);
    // What the program itself puts into the preference record, without a map.
    ASSERT_EQ(app::doOpen(nullptr, &program), 1);
    ASSERT_EQ(GetVRScreenPtr(), nullptr);
    const auto before = recordBytes();
    writeMap("board_vs1", 0x11, false);
    writeMap("board_vs2", 0x22, true);
    ASSERT_EQ(app::doOpen(nullptr, &program), 1);
    VRScreen* map = GetVRScreenPtr();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(firstByte(map->mainWorld), 0x11);
    EXPECT_EQ(firstByte(map->secondWorld), 0x22);
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), kMakerResolution);
    EXPECT_EQ(prefs::read<SInt32>(kPrefStageTravelX), 90000);
    // What the application's exit does to the map.
    DisposeVRWorlds();
    EXPECT_EQ(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

TEST_F(MapSetPortsTest, AMapOpenedFromTheFinderIsLoadedAloneWithoutTheMakersValues) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes on this file system";
    const auto before = recordBytes();
    writeMap("single", 0x33, false);
    FSSpec file{};
    fm::makeSpec(dir() / "single", &file);
    app::openFromFinder(nullptr, &file);
    ASSERT_NE(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(firstByte(GetVRScreenPtr()->mainWorld), 0x33);
    EXPECT_EQ(changedOffsets(before), std::vector<std::size_t>{});
}

TEST_F(MapSetPortsTest, OpenVirtualPCBLoadsTheChosenSetWithTheMakersValues) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes on this file system";
    writeMap("board_vs1", 0x44, false);
    FSSpec program = writeFile("board", oneObjectProgram(), 0);
    gFs = program;
    FSSpec chosen{};
    fm::makeSpec(dir() / "board_vs1", &chosen);
    pick = chosen;
    app::MenuItem item;
    item.represented = "Open virtual PCB";
    EXPECT_TRUE(app::fileMenuAction(item));
    EXPECT_EQ(lists, std::vector<short>{302});
    ASSERT_NE(GetVRScreenPtr(), nullptr);
    EXPECT_EQ(firstByte(GetVRScreenPtr()->mainWorld), 0x44);
    EXPECT_EQ(prefs::read<SInt32>(kPrefResolution), kMakerResolution);
}

} // namespace
} // namespace q7n::test
