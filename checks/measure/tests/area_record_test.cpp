// The area record: its upgrade after a program load (through the loader itself), its journey
// through a saved and loaded program, the preference defaults through a save and a start-up load,
// and the edited parameters handed out by the area editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/settings_fixture.h"
#include "platform/qd/region_masks.h"

namespace q7n::test {
namespace {

// A kind-10 object of the side with an area record of the given version word; a mask over
// maskRect when it is not empty.
OBJ** areaObject(long side, UInt16 version, Rect maskRect) {
    SideScope scope(side);
    OBJ** o = newObj();
    (**o).kind = kKindSOLD;
    (**o).rect = Rect{0, 0, 60, 80};
    if (maskRect.bottom > maskRect.top)
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rect2rgn_mm(&maskRect)));
    EXPECT_NE(newUniversalHandleTypes(o, SolPasteTypeUniversal), nullptr);
    measure::solPasteParam(o)->version = version;
    return o;
}

class AreaRecordTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        // The mask's centre is measured on a canvas the size of the board image.
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&board, 16, &bounds, nullptr, nullptr, 0), 0);
        savedBoard = gWorld;
        savedLive = gVDWorld;
        gWorld = gVDWorld = board;
        // As the running application fills it: the loader brings the records up after a load.
        hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [] {
            AreaTypeUniVersionUp();
        };
    }
    void TearDown() override {
        DisposeAreaMeasureWorlds();
        gWorld = savedBoard;
        gVDWorld = savedLive;
        DisposeGWorld(board);
        ProgramTest::TearDown();
    }
    FSSpec specFor(const std::string& name) {
        FSSpec spec{};
        q7n::fm::makeSpec(dir() / name, &spec);
        return spec;
    }
    // Saves the program, clears it and loads it again.
    void saveAndLoad(const char* name) {
        FSSpec spec = specFor(name);
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        clearProgram();
        FSSpec load = spec;
        ASSERT_EQ(doLoad(nullptr, &load), 1);
    }
    hooks::Hooks<files::MeasurementFileHooks>::Scoped measurementScope;
    GWorldPtr board = nullptr, savedBoard = nullptr, savedLive = nullptr;
};

// Each case: one area object on a side, its record before, and what the upgrade leaves.
struct VersionUpCase {
    const char* name;
    long side;
    SInt16 kind;
    UInt16 version;
    bool mask; // the mask {10, 20, 31, 61}: its centre of gravity is (20, 40)
    SInt16 setX, setY, resultX, resultY;
    Point centre;
    UInt16 wantVersion;
    SInt16 wantSetX, wantResultX;
    Point wantCentre;
};

const VersionUpCase kVersionUpCases[] = {
    {"v0 with mask: Y limits copied, centre from the mask", kSideA, kKindSOLD, 0x0000, true, 0, 30, 4, 9,
     Point{3, 3}, 0x0002, 30, 9, Point{20, 40}},
    {"v0 on side B keeps its colour-up nibbles", kSideB, kKindSOLD, 0x3420, true, 5, 12, 0, -7, Point{0, 0},
     0x3422, 12, -7, Point{20, 40}},
    {"v1 stamp with nibbles", kSideStamp, kKindSOLD, 0x0201, true, 11, 30, 1, 2, Point{0, 0}, 0x0202, 11, 1,
     Point{20, 40}},
    {"v1 without mask keeps its centre", kSideA, kKindSOLD, 0x0001, false, 11, 30, 1, 2, Point{5, 6}, 0x0002,
     11, 1, Point{5, 6}},
    {"v0 without mask: limits copied, centre kept", kSideB, kKindSOLD, 0x0000, false, 0, 25, 0, 8,
     Point{7, 8}, 0x0002, 25, 8, Point{7, 8}},
    {"v2 untouched", kSideA, kKindSOLD, 0x0202, true, 0, 30, 0, 9, Point{1, 2}, 0x0202, 0, 0, Point{1, 2}},
    {"v3 untouched", kSideStamp, kKindSOLD, 0x0003, true, 0, 30, 0, 9, Point{1, 2}, 0x0003, 0, 0,
     Point{1, 2}},
    {"v15 untouched", kSideA, kKindSOLD, 0xF00F, true, 0, 30, 0, 9, Point{1, 2}, 0xF00F, 0, 0, Point{1, 2}},
    {"an object of another kind is not an area object", kSideA, kKindRECT, 0x0000, true, 0, 30, 0, 9,
     Point{1, 2}, 0x0000, 0, 0, Point{1, 2}},
};

TEST_F(AreaRecordTest, VersionUpOfEveryCaseTogetherKeepsTheSide) {
    std::vector<OBJ**> made;
    for (const VersionUpCase& c : kVersionUpCases) {
        OBJ** o = areaObject(c.side, c.version, c.mask ? Rect{10, 20, 31, 61} : Rect{});
        (**o).kind = c.kind;
        SolPasteParam* p = measure::solPasteParam(o);
        p->set.posDiffX = c.setX;
        p->set.posDiffY = c.setY;
        p->result.posDiffX = c.resultX;
        p->result.posDiffY = c.resultY;
        p->set.center = c.centre;
        made.push_back(o);
    }
    gSide = kSideB;
    AreaTypeUniVersionUp();
    EXPECT_EQ(gSide, kSideB);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const VersionUpCase& c = kVersionUpCases[i];
        SCOPED_TRACE(c.name);
        const SolPasteParam* p = measure::solPasteParam(made[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->version, c.wantVersion);
        EXPECT_EQ(p->set.posDiffX, c.wantSetX);
        EXPECT_EQ(p->set.posDiffY, c.setY);
        EXPECT_EQ(p->result.posDiffX, c.wantResultX);
        EXPECT_EQ(p->result.posDiffY, c.resultY);
        EXPECT_EQ(p->set.center.v, c.wantCentre.v);
        EXPECT_EQ(p->set.center.h, c.wantCentre.h);
    }
    gSide = kSideA;
}

// A record cut short (a damaged file) is neither read nor written; an object without record and a
// side without objects are passed by.
TEST_F(AreaRecordTest, ShortRecordsAndObjectsWithoutRecordAreLeftAlone) {
    OBJ** shortOne = areaObject(kSideA, 0x0000, Rect{10, 20, 31, 61});
    UniObj** uni = getUniversalHandle(shortOne, SolPasteTypeUniversal);
    ASSERT_NE(uni, nullptr);
    SetHandleSize(reinterpret_cast<Handle>(uni), 60);
    ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(uni)), 60);
    const std::vector<std::uint8_t> before(*reinterpret_cast<UInt8**>(uni),
                                           *reinterpret_cast<UInt8**>(uni) + 60);
    OBJ** none = newObj();
    (**none).kind = kKindSOLD;
    EXPECT_EQ(measure::solPasteParam(shortOne), nullptr);
    EXPECT_EQ(measure::solPasteParam(none), nullptr);
    AreaTypeUniVersionUp();
    uni = getUniversalHandle(shortOne, SolPasteTypeUniversal);
    EXPECT_EQ(
        std::vector<std::uint8_t>(*reinterpret_cast<UInt8**>(uni), *reinterpret_cast<UInt8**>(uni) + 60),
        before);
    EXPECT_EQ(getUniversalHandle(none, SolPasteTypeUniversal), nullptr);
}

// Every field of a current record comes back from the file as it was; a version-0 record in the
// same file is brought up by the loader.
TEST_F(AreaRecordTest, SavedAndLoadedProgramKeepsTheRecord) {
    OBJ** current = areaObject(kSideA, 0x5672, Rect{10, 20, 31, 61});
    {
        SolPasteParam& p = *measure::solPasteParam(current);
        p.baseColor16 = 0x1234;
        p.baseColor32 = 0x00A1B2C3;
        p.sense = -3;
        p.levelShift = 4;
        p.flag = 0x01020304;
        p.outside = 150;
        p.inside = -175;
        p.reserve = -2;
        p.set = SolPasteBlock{Rect{1, 2, 3, 4}, 1000, 80, -72, 20, 30, 7, 50, Point{21, 41}, 0x0A0B0C0D};
        p.result = SolPasteBlock{Rect{-5, -6, 70, 80}, -12, 99, -99, -4, 5, 0, 87, Point{22, 39}, -1};
    }
    SolPasteParam saved = *measure::solPasteParam(current);
    OBJ** old = areaObject(kSideB, 0x0200, Rect{10, 20, 31, 61});
    measure::solPasteParam(old)->set.posDiffY = 30;

    saveAndLoad("area");
    const auto a = objects(kSideA);
    const auto b = objects(kSideB);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    const SolPasteParam* back = measure::solPasteParam(a[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(0, std::memcmp(back, &saved, sizeof saved)) << "the current record changed on its way";
    const SolPasteParam* up = measure::solPasteParam(b[0]);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->version, 0x0202);
    EXPECT_EQ(up->set.posDiffX, 30);
    EXPECT_EQ(up->set.center.v, 20);
    EXPECT_EQ(up->set.center.h, 40);
}

class AreaPreferenceTest : public SettingsFixture {};

// The words InitSolPasteParam writes, with their widths, as a start-up load reads them back.
TEST_F(AreaPreferenceTest, DefaultsSurviveASaveAndAStartUpLoad) {
    freshRecord();
    prefs::write<SInt32>(kPrefResolution, 200);
    prefs::write<SInt32>(kPrefSettingsVersion, kCurrentSettingsVersion);
    prefs::write<SInt32>(kPrefSeparatorChar, kSeparatorCharColon);
    // Whatever stood there before.
    for (std::size_t at = 1354; at < 1454; ++at) prefs::write<UInt8>(at, 0x5A);
    prefs::setUpdateFlag(0);
    hooks::Hooks<model::SettingsHooks>::get().initSolPasteParam = [] { InitSolPasteParam(); };
    hooks::Hooks<model::SettingsHooks>::get().initSolPasteParam();
    EXPECT_NE(prefs::updateFlag(), 0) << "the defaults would not be saved";
    ASSERT_TRUE(doSavePrefer());

    DisposeHandle(gPreH);
    gPreH = nullptr;
    EXPECT_FALSE(doLoadPreferFile()) << "the saved record was not taken";
    EXPECT_TRUE(errors.empty());

    struct Word {
        std::size_t at;
        SInt32 value;
    };
    EXPECT_EQ(prefs::read<SInt16>(1354), 0x4210);
    const Word kWords[] = {
        {1358, 0x808080}, {1370, 0}, {1374, 3},  {1378, 200},   {1382, -200}, {1386, 0x00140014},
        {1390, 50},       {1394, 1}, {1398, 0},  {1402, 0x200}, {1406, 2},    {1410, 4},
        {1414, 25},       {1418, 6}, {1422, 15}, {1426, 30},    {1430, 1},    {1434, 0},
        {1438, 1},        {1442, 2}, {1446, 3},  {1450, 0},
    };
    for (const Word& w : kWords) EXPECT_EQ(prefs::read<SInt32>(w.at), w.value) << "byte " << w.at;
}

TEST_F(AreaPreferenceTest, WithoutARecordNothingIsWritten) {
    ASSERT_EQ(gPreH, nullptr);
    InitSolPasteParam();
    EXPECT_EQ(gPreH, nullptr);
}

// The edited parameters come from the open editor only.
TEST(AreaEditorForwardTest, TemporaryParametersOnlyFromAnOpenEditor) {
    hooks::Hooks<measure::AreaEditorHooks>::Scoped scope;
    SolPasteParam out{};
    out.sense = 77;
    GetTempSolderParm(&out);
    EXPECT_EQ(out.sense, 77) << "a closed editor wrote the parameters";
    GetTempSolderParm(nullptr);

    measure::areaEditorHooks().GetTempSolderParm = [](SolPasteParam* p) {
        *p = SolPasteParam{};
        p->sense = 5;
        p->levelShift = 2;
        return true;
    };
    GetTempSolderParm(&out);
    EXPECT_EQ(out.sense, 5);
    EXPECT_EQ(out.levelShift, 2);
}

} // namespace
} // namespace q7n::test
