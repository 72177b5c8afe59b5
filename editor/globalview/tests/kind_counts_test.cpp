// Kind counts and show/hide by kind: a side of a small board (rectangles, a chip, an IC lead, two
// fillets, a marker-positioned object, objects of custom gain sets, a group, a pack of stamps) as
// the show/hide panel counts, hides and shows it, and the program list's switch that shows again
// what the panel hid.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/globalview/global_view_port.h"
#include "editor/globalview/kind_counts.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/tests/pack_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::globalview;

constexpr UInt32 kHandHidden = kObjFlagHidden; // hidden from the board view's own commands
constexpr UInt32 kPositionFlag = 0x1000000;    // moves with the marker positioning
constexpr UInt32 kFilletFlag = 0x200, kWaveFlag = 0x40000000;

class KindCountTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        setStdConfig(); // the gain sets' names "Custom 1" .. "Custom 8"
        display.onUpdateMap = [this] { ++mapRedraws; };
    }

    OBJ** place(SInt16 kind, Rect r, long side = kSideA) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = r;
        (**o).flags = kObjFlagZoomed;
        return o;
    }
    // Members of one group instance, numbered as the grouping does: one group number, one
    // sub-number, next to each other in the side's list.
    std::vector<OBJ**> placeGroup(std::initializer_list<SInt16> kinds) {
        std::vector<OBJ**> members;
        SInt16 at = 300;
        for (SInt16 k : kinds) {
            OBJ** o = place(k, Rect{at, 300, SInt16(at + 20), 340});
            (**o).groupNo = 7;
            (**o).groupSubNo = 1;
            members.push_back(o);
            at = SInt16(at + 30);
        }
        return members;
    }

    // The board of these tests, side A.
    void placeBoard() {
        r1 = place(kKindRECT, Rect{10, 10, 40, 60});
        r2 = place(kKindRECT, Rect{10, 80, 40, 130});
        chip = place(kKindCHIP, Rect{60, 10, 80, 40});
        (**chip).kindWords198[0] = 15; // the chip's angle limit, not a theta check
        lead = place(kKindICGAP, Rect{60, 60, 120, 140});
        (**lead).kindWords198[0] = 5; // a theta check
        match = place(kKindSOLD, Rect{130, 10, 150, 30});
        (**match).flags |= kFilletFlag;
        wave = place(kKindSOLD, Rect{130, 40, 150, 60});
        (**wave).flags |= kFilletFlag | kWaveFlag;
        positioned = place(kKindOVAL, Rect{160, 10, 190, 40});
        (**positioned).flags |= kPositionFlag;
        gain3 = place(kKindRECT, Rect{200, 10, 230, 40});
        (**gain3).gainSet = 3;
        undone = place(kKindRECT, Rect{240, 10, 260, 40});
        (**undone).undoMark = 1; // deleted by the last edit: the undo keeps it hidden
        (**undone).flags |= kHandHidden;
        group = placeGroup({kKindOVAL, kKindRECT, kKindOVAL});
        OBJ** s1 = makeStamp("C1005", Rect{0, 0, 10, 20});
        OBJ** s2 = makeStamp("R1608", Rect{0, 0, 12, 24});
        (**s1).gainSet = 3;
        (**s2).gainSet = 3;
        pack = makePack(Rect{400, 400, 440, 480}, {{s1, {-20.0, 0.0}}, {s2, {20.0, 0.0}}});
        ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    }
    std::vector<UInt32> flagsOfSide() const {
        std::vector<UInt32> f;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = q7n::obj::next(o)) {
            f.push_back((**o).flags);
            for (long i = 0; i < q7n::pack::packEntries(rec(o)); ++i)
                if (OBJ** c = child(o, i)) f.push_back((**c).flags);
        }
        return f;
    }
    static bool hidden(OBJ** o) { return ((**o).flags & kObjFlagHidden) != 0; }
    static bool marked(OBJ** o) { return ((**o).flags & kObjFlagHiddenForMoment) != 0; }

    hooks::Hooks<GlobalViewPort>::Scoped portGuard;
    BoardDisplayRecorder display;
    int mapRedraws = 0;
    OBJ** r1 = nullptr;
    OBJ** r2 = nullptr;
    OBJ** chip = nullptr;
    OBJ** lead = nullptr;
    OBJ** match = nullptr;
    OBJ** wave = nullptr;
    OBJ** positioned = nullptr;
    OBJ** gain3 = nullptr;
    OBJ** undone = nullptr;
    OBJ** pack = nullptr;
    std::vector<OBJ**> group;
};

TEST_F(KindCountTest, CountsByKindDerivedClassAndGainSet) {
    placeBoard();
    struct Case {
        SInt32 code;
        long count;
        const char* why;
    };
    const Case cases[] = {
        {0, 4, "r1, r2, gain3 and the group's rectangle; not the object the undo keeps"},
        {1, 3, "the marker-positioned ellipse and the group's two ellipses"},
        {5, 1, "the IC lead"},
        {10, 2, "both fillets"},
        {14, 1, "the pack, its children in no gain set of this code"},
        {25, 1, "the chip"},
        {kKindCodePosition, 1, "moves with the markers"},
        {kKindCodeTheta, 1, "the IC lead; the chip's word is its angle limit"},
        {kKindCodeFilletMatch, 1, "bit 9 without bit 30"},
        {kKindCodeFilletWave, 1, "bits 9 and 30"},
        {1003, 3, "gain3 and the pack's two children, not the pack once"},
        {1001, 0, "no object in gain set 1"},
        {27, 0, "no OCR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getCountForVuzoShowHide(c.code), c.count) << c.code << ": " << c.why;
}

TEST_F(KindCountTest, KindTableRowsWithTheGainSetNames) {
    placeBoard();
    EXPECT_EQ(objTypeNameCount(), 37u);
    struct Case {
        long index;
        bool row;
        const char* name;
        SInt32 code;
        long count;
    };
    const Case cases[] = {
        {0, true, "rectangle", 0, 4},     {8, true, "theta", kKindCodeTheta, 1},
        {12, true, "Find extra", 206, 0}, {28, true, "Detect Bridging", 30, 0},
        {31, true, "Custom 3", 1003, 3},  {36, true, "Custom 8", 1008, 0},
        {37, false, "", -7, 0},           {-1, false, "", -7, 0},
    };
    for (const Case& c : cases) {
        char name[128] = "";
        SInt32 code = -7;
        long count = 99;
        EXPECT_EQ(getParamForVuzoShowHide(c.index, name, &code, &count), c.row) << c.index;
        EXPECT_STREQ(name, c.name) << c.index;
        EXPECT_EQ(code, c.code) << c.index;
        EXPECT_EQ(count, c.count) << c.index;
    }
    // A renamed gain set is listed under its new name.
    std::strcpy(reinterpret_cast<char*>(config::bytes()) + kConfigCustomSets + 2 * kConfigCustomSetSize +
                    kConfigCustomNameOffset,
                "Red lamp");
    char name[128] = "";
    ASSERT_TRUE(getParamForVuzoShowHide(31, name, nullptr, nullptr));
    EXPECT_STREQ(name, "Red lamp");
}

TEST_F(KindCountTest, HidingByKindSetsBothBitsAndShowingRestoresEveryFlagWord) {
    placeBoard();
    const std::vector<UInt32> before = flagsOfSide();
    // theta: the IC lead only, the chip stays visible
    EXPECT_EQ(showHideForVuzoShowHide(kKindCodeTheta, false), 1);
    EXPECT_TRUE(hidden(lead) && marked(lead));
    EXPECT_FALSE(hidden(chip));
    EXPECT_EQ(mapRedraws, 1);
    // rectangles: the group's rectangle hides its whole group, which counts once
    EXPECT_EQ(showHideForVuzoShowHide(0, false), 4);
    for (OBJ** m : group) EXPECT_TRUE(hidden(m) && marked(m));
    EXPECT_TRUE(hidden(r1) && hidden(r2) && hidden(gain3));
    // the object the undo keeps is not touched
    EXPECT_FALSE(marked(undone));
    EXPECT_TRUE(hidden(undone));
    for (SInt32 code : {1, 10, 25, 14, kKindCodePosition, 1003}) showHideForVuzoShowHide(code, false);
    for (SInt32 code : {kKindCodeTheta, 0, 1, 10, 25, 14, kKindCodePosition, 1003})
        showHideForVuzoShowHide(code, true);
    EXPECT_EQ(flagsOfSide(), before);
}

TEST_F(KindCountTest, ItemKindsCountAndSwitchPackChildren) {
    placeBoard();
    // item kinds as the filter editor stores them ("kindOfItem")
    (**r1).useKind = 4;
    (**undone).useKind = 4;
    OBJ** c1 = child(pack, 0);
    (**c1).useKind = 4;
    // the second child has no object of its own: its stamp decides
    OBJ** s2 = getStampWithNameNoSetNowStamp("R1608");
    ASSERT_NE(s2, nullptr);
    (**s2).useKind = 4;
    q7n::pack::eraseInstance(rec(pack), 1);
    EXPECT_EQ(getCountForVuzoShowHide2(4), 3) << "r1, the first child and the second child's stamp";
    EXPECT_EQ(getCountForVuzoShowHide2(9), 0);

    mapRedraws = 0;
    EXPECT_EQ(showHideForVuzoShowHide2(4, false, false), 2) << "r1 and the child with an object";
    EXPECT_TRUE(hidden(r1) && marked(r1));
    EXPECT_TRUE(hidden(c1) && marked(c1));
    EXPECT_FALSE(marked(undone));
    EXPECT_EQ(mapRedraws, 0);
    EXPECT_EQ(showHideForVuzoShowHide2(4, true, true), 2);
    EXPECT_FALSE(hidden(r1) || hidden(c1));
    EXPECT_EQ(mapRedraws, 1);
}

TEST_F(KindCountTest, ResetShowsWhatThePanelHidAndCloseShowsEverything) {
    placeBoard();
    OBJ** back = place(kKindRECT, Rect{10, 10, 40, 60}, kSideB);
    (**back).flags |= kHandHidden;
    (**r2).flags |= kHandHidden; // hidden by hand before the panel
    (**r1).useKind = 5;
    (**child(pack, 0)).useKind = 5;
    EXPECT_EQ(showHideForVuzoShowHide(1003, false), 1) << "gain3; the pack itself is in no gain set";
    EXPECT_EQ(showHideForVuzoShowHide2(5, false, false), 2);
    EXPECT_TRUE(marked(child(pack, 0)));
    EXPECT_EQ(resetDontDelete(), 3) << "gain3, r1 and the pack's first child";
    EXPECT_FALSE(hidden(gain3) || hidden(r1) || hidden(child(pack, 0)));
    EXPECT_TRUE(hidden(r2)) << "hidden by hand: the reset leaves it";
    EXPECT_EQ(resetDontDelete(), 0);

    std::vector<std::string> panel;
    auto& port = globalViewPort();
    port.hide_VuzoShowHide_window = [&] { panel.push_back("hide"); };
    port.reset_VuzoShowHide_window = [&](short m) { panel.push_back("reset " + std::to_string(m)); };
    gSide = kSideB;
    CloseVLList2();
    EXPECT_EQ(panel, (std::vector<std::string>{"hide", "reset 1"}));
    EXPECT_EQ(gSide, kSideB);
    gSide = kSideA;
    EXPECT_FALSE(hidden(r2));
    EXPECT_FALSE(hidden(back));
}

TEST_F(KindCountTest, AnEmptySideCountsNothingAndStillRedrawsTheMap) {
    for (SInt32 code : {0, kKindCodeTheta, 1003}) EXPECT_EQ(getCountForVuzoShowHide(code), 0);
    EXPECT_EQ(getCountForVuzoShowHide2(0), 0);
    EXPECT_EQ(showHideForVuzoShowHide(0, false), 0);
    EXPECT_EQ(mapRedraws, 1);
    EXPECT_EQ(resetDontDelete(), 0);
}

TEST_F(KindCountTest, ThePanelOpensThroughThePortAndIsAskedToRecount) {
    // without the panel none is open and nothing opens
    OpenVLList(true);
    EXPECT_FALSE(isVLListVisible());
    bool open = false;
    auto& port = globalViewPort();
    port.Is_VuzoShowHide_OpenWin = [&] { return open; };
    port.Open_VuzoShowHide = [&] { open = true; };
    port.hide_VuzoShowHide_window = [&] { open = false; };
    OpenVLList(true);
    EXPECT_TRUE(isVLListVisible());
    OpenVLList(false);
    EXPECT_FALSE(isVLListVisible());
    gVLListUpdate = 12;
    VLListUpdate();
    EXPECT_EQ(gVLListUpdate, -1);
}

} // namespace
} // namespace q7n::test
