// The NG-count line stop, continuous NG and the board size check.
#include <cstring>
#include <vector>

#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::test::StoreTest;
namespace prefs = q7n::prefs;

class QfbsRules : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A zeroed block, so each preference reads 0 until a test writes it. It must exist before
        // prefs::write is called.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefQFBSOnOff, 1);
        gSide = kSideA;
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // Limits below 1 are stored as kQFBSNever; manyNG goes in unchanged, and its default of 0
    // turns that stop off.
    static void limits(SInt32 ngs, SInt32 total, SInt32 manyNG = 0) {
        prefs::write<SInt32>(kPrefQFBSNGs, ngs < 1 ? kQFBSNever : ngs);
        prefs::write<SInt32>(kPrefQFBSNGsTTL, total < 1 ? kQFBSNever : total);
        prefs::write<SInt32>(kPrefQFBManyNGStop, manyNG);
    }
    static OBJ** object(SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        return o;
    }
    static void judge(OBJ** o, bool ng) {
        if (ng)
            (**o).flags |= kObjFlagNG;
        else
            (**o).flags &= ~kObjFlagNG;
    }
};

TEST_F(QfbsRules, BoardsInARowMarkTheObject) {
    struct Case {
        const char* name;
        SInt32 ngs, total;
        std::vector<bool> boards;     // NG on each board
        std::vector<short> marks;     // the mark after each board
        std::vector<SInt32> ngCounts; // the NG count after each board
    };
    // In the third case both counters run side by side. The total reaches 2 on boards 2 and 4,
    // giving mark 2 and restarting only itself, while the NG count climbs to 5 on board 5, gives
    // mark 1 and returns to 0. The mark does not stay on: board 3 shows 0 again.
    const Case cases[] = {
        {"three NG reach 3", 3, 0, {true, true, true}, {0, 0, 1}, {1, 2, 0}},
        {"an OK restarts the row", 3, 0, {true, true, false, true}, {0, 0, 0, 0}, {1, 2, 0, 1}},
        {"the total keeps the NG count",
         5,
         2,
         {true, true, true, true, true},
         {0, 2, 0, 2, 1},
         {1, 2, 3, 4, 0}},
    };
    for (const Case& c : cases) {
        limits(c.ngs, c.total);
        OBJ** o = object();
        for (std::size_t i = 0; i < c.boards.size(); ++i) {
            judge(o, c.boards[i]);
            const long stop = countUpQFBSObj();
            EXPECT_EQ(long((**o).ngStopState), c.marks[i]) << c.name << " board " << i + 1;
            EXPECT_EQ(stop, c.marks[i] != 0) << c.name << " board " << i + 1;
            EXPECT_EQ(long((**o).ngStopCounters[0]), c.ngCounts[i]) << c.name << " board " << i + 1;
            EXPECT_EQ(getQFBSResult(), c.marks[i] != 0) << c.name;
        }
        // The object of this case is removed and the list head emptied, so the next case starts
        // from zero counters and countUpQFBSObj() sees one object.
        clearObj(getHeadObj());
        setHeadObj(nullptr);
    }
}

TEST_F(QfbsRules, CountedKinds) {
    // With a limit of 1 a single NG board marks each object that is counted, so the mark alone
    // shows which kinds count.
    limits(1, 0);
    struct Case {
        SInt16 kind;
        SInt16 packCode;
        bool hidden;
        short mark;
    };
    // Kind 32 is left out, while 31 and 135 are counted. A kKindPACK object counts with pack code
    // 0 but not with 1; a hidden object and kind -1 do not count.
    const Case cases[] = {
        {0, 0, false, 1},         {31, 0, false, 1},        {32, 0, false, 0},
        {135, 0, false, 1},       {kKindEP, 0, false, 1},   {kKindPACK, 0, false, 1},
        {kKindPACK, 1, false, 0}, {kKindBADM, 0, false, 0}, {kKindLBADM, 0, false, 0},
        {0, 0, true, 0},          {-1, 0, false, 0},
    };
    std::vector<OBJ**> objs;
    for (const Case& c : cases) {
        OBJ** o = object(c.kind);
        q7n::obj::set<SInt16>(o, kObjPackCode, c.packCode);
        if (c.hidden) (**o).flags |= kObjFlagHidden;
        judge(o, true);
        objs.push_back(o);
    }
    EXPECT_EQ(countUpQFBSObj(), 1);
    for (std::size_t i = 0; i < objs.size(); ++i)
        EXPECT_EQ(long((**objs[i]).ngStopState), cases[i].mark) << "kind " << cases[i].kind;

    // The blink list holds exactly the marked objects, in list order.
    Handle blink = getBlinkList(getHeadObj());
    ASSERT_TRUE(blink);
    // The handle is a bare run of 4-byte ids with no count in front, so its size gives the number.
    std::vector<UInt32> ids(std::size_t(GetHandleSize(blink)) / 4);
    std::memcpy(ids.data(), *blink, ids.size() * 4);
    std::vector<UInt32> expected;
    for (std::size_t i = 0; i < objs.size(); ++i)
        if (cases[i].mark) expected.push_back(q7n::HandleToId(q7n::obj::asHandle(objs[i])));
    EXPECT_EQ(ids, expected);
    DisposeHandle(blink);

    prefs::write<SInt32>(kPrefQFBSOnOff, 0);
    // The marks set above are still there; switching the preference off is enough to get no list.
    EXPECT_EQ(getBlinkList(getHeadObj()), nullptr);
    EXPECT_EQ(countUpQFBSObj(), 0);
}

TEST_F(QfbsRules, ManyNGObjectsStopAndClearEverything) {
    limits(0, 0, 10);
    std::vector<OBJ**> objs;
    for (int i = 0; i < 10; ++i) {
        objs.push_back(object());
        judge(objs.back(), true);
        (**objs.back()).ngStopState = 2;
    }
    EXPECT_EQ(countUpQFBSObj(), 1);
    // The stop wipes the marks as well as both counters, including the 2 put in beforehand, which
    // is why the blink list is empty afterwards.
    for (OBJ** o : objs) {
        EXPECT_EQ(long((**o).ngStopState), 0);
        EXPECT_EQ(long((**o).ngStopCounters[0]), 0);
        EXPECT_EQ(long((**o).ngStopCounters[1]), 0);
    }
    EXPECT_EQ(getBlinkList(getHeadObj()), nullptr);
    // Nine NG objects stay below the limit and keep their counts.
    judge(objs[0], false);
    EXPECT_EQ(countUpQFBSObj(), 0);
    EXPECT_EQ(long((**objs[1]).ngStopCounters[0]), 1);
}

TEST_F(QfbsRules, ContinuousNGSuppressesUntilTheLimit) {
    prefs::write<SInt32>(kPrefContinuousNGShown, 1);
    OBJ** o = object();
    (**o).ngLimit = 3;
    // With ngLimit 3 the first two boards in a row are held back; the third and the one after it
    // are reported.
    const bool reported[] = {false, false, true, true};
    for (int board = 0; board < 4; ++board) {
        // Set anew for each board, because a suppressed board has its NG flag and picture taken
        // away by checkContinuousNG.
        judge(o, true);
        (**o).errPic = q7n::HandleToId(NewHandleClear(8));
        const bool suppressed = checkContinuousNG(o, false);
        EXPECT_EQ(!suppressed, reported[board]) << "board " << board + 1;
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, reported[board]) << "board " << board + 1;
        EXPECT_EQ((**o).errPic != 0, reported[board]) << "the NG picture of board " << board + 1;
        // A reported board keeps its picture, which must go before the next round writes a new id
        // over it.
        disposeErrPic(o);
    }
    EXPECT_EQ(long((**o).ngCount), 3);
    EXPECT_EQ(continuousNGText(o), "3/3");

    // The cell-mode clear only resets a count that reached the limit.
    clearContinuousNGForCellMode(o);
    EXPECT_EQ(long((**o).ngCount), 0);
    (**o).ngCount = 2;
    clearContinuousNGForCellMode(o);
    EXPECT_EQ(long((**o).ngCount), 2);
    clearContinuousNG(o);
    EXPECT_EQ(long((**o).ngCount), 0);

    prefs::write<SInt32>(kPrefContinuousNGShown, 0);
    (**o).ngCount = 3;
    clearContinuousNGForCellMode(o);
    EXPECT_EQ(long((**o).ngCount), 3);
    EXPECT_EQ(continuousNGText(o), "");
}

// The mark icons: 135 (red) for the NG-count mark and for both limits at once, 136 (orange) for
// the total mark, each at its own 16 x 16 size centred in the rectangle; nothing for no mark.
TEST_F(QfbsRules, MarkIconsAreCentredAtTheirOwnSize) {
    struct Case {
        short mark;
        short icon;
        bool red; // red (135) or orange (136) where the icon's disc is
    };
    const Case cases[] = {{0, 0, false}, {1, 135, true}, {2, 136, false}, {3, 135, true}};
    const Rect bounds{0, 0, 40, 40};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    // Drawing and GetCPixel work on the current port, so the world is made current here and the
    // saved port is put back before the world is disposed of.
    SetGWorld(world, nullptr);
    OBJ** o = object();
    for (const Case& c : cases) {
        EXPECT_EQ(qfbsMarkIcon(c.mark), c.icon) << c.mark;
        EraseRect(&bounds);
        (**o).ngStopState = c.mark;
        // A 32 x 32 rectangle from (4, 4): the icon covers (12, 12) to (27, 27).
        Rect r{4, 4, 36, 36};
        putQFBSFlags(o, &r);
        auto at = [](short h, short v) {
            RGBColor p{};
            GetCPixel(h, v, &p);
            return p;
        };
        // The icon is 16 wide in a 32 wide rectangle, so it starts at 4 + 8 = 12. Column 11 is the
        // last one outside it, and (12, 12) is its corner.
        const RGBColor disc = at(15, 20), outside = at(11, 20), corner = at(12, 12);
        EXPECT_EQ(outside.red, 0xFFFF) << c.mark;
        EXPECT_EQ(outside.green, 0xFFFF) << c.mark;
        EXPECT_EQ(corner.green, 0xFFFF) << c.mark << ": the icon's corner is transparent";
        if (c.icon == 0) {
            EXPECT_EQ(disc.green, 0xFFFF) << "no mark draws nothing";
            continue;
        }
        EXPECT_GT(disc.red, 0xC000) << c.mark;
        // Red and orange both have high red and low blue, so green tells them apart: below 0x4000
        // for red, above 0x6000 for orange, with 0xFFFF as full strength.
        if (c.red)
            EXPECT_LT(disc.green, 0x4000) << c.mark;
        else
            EXPECT_GT(disc.green, 0x6000) << c.mark;
        EXPECT_LT(disc.blue, 0x4000) << c.mark;
        EXPECT_LT(at(12, 20).green, 0x8000) << c.mark << ": the icon's left edge is at 12";
    }
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
}

TEST_F(QfbsRules, BoardSizeShift) {
    prefs::write<SInt32>(kPrefBoardEdgeX, 7);
    prefs::write<SInt32>(kPrefBoardEdgeY, 9);
    struct Case {
        long dx, dy, type, h, v;
    };
    // Type 1 takes the edge off a positive shift (100 - 7 = 93, 5 - 9 = -4) and adds it to a zero
    // or negative one (0 + 9 = 9, -100 + 7 = -93). Types 4 and -2 return the shift as given, and
    // 0, -1 and 3 return the edges alone.
    const Case cases[] = {
        {100, 0, 4, 100, 0}, {100, -50, -2, 100, -50}, {100, 0, 1, 93, 9}, {-100, 5, 1, -93, -4},
        {100, 0, 0, 7, 9},   {100, 0, -1, 7, 9},       {100, 0, 3, 7, 9},
    };
    for (const Case& c : cases) {
        const LongPoint p = boardSizeShift(c.dx, c.dy, c.type);
        EXPECT_EQ(p.h, c.h) << c.dx << "," << c.dy << " type " << c.type;
        EXPECT_EQ(p.v, c.v) << c.dx << "," << c.dy << " type " << c.type;
    }
}

TEST_F(QfbsRules, BoardSizeCheckShiftsOnlyWhenAccepted) {
    myConfig[30] = 900;
    myConfig[31] = 500;
    // Travel of 1000 against a configured 900 gives a shift of 100 in x; 500 against 500 gives
    // none in y.
    prefs::write<SInt32>(kPrefStageTravelX, 1000);
    prefs::write<SInt32>(kPrefStageTravelY, 500);
    OBJ** a = object();
    (**a).moveX = 10;
    (**a).moveY = 20;
    // b lies on the other side, so its move of 100 shows that both sides are shifted, whichever is
    // current.
    gSide = kSideB;
    OBJ** b = object(-1);
    gSide = kSideA;
    marker[0].type = 1;
    marker[0].x = 5;
    marker[3].type = 1;
    marker[3].x = 6;
    marker[1].x = 1; // type 0: not used, not moved
    std::vector<long> areaSides;
    auto& sizeHooks = q7n::hooks::Hooks<q7n::model::BoardSizeHooks>::get();
    q7n::hooks::Hooks<q7n::model::BoardSizeHooks>::Scoped restore;
    sizeHooks.storeMoveAreaStart = [&](long side) { areaSides.push_back(side); };

    presenter.answer = 2; // declined
    checkPCBsize(7);
    EXPECT_EQ(long((**a).moveX), 10);
    EXPECT_EQ(long(marker[0].x), 5);
    EXPECT_TRUE(areaSides.empty());

    presenter.answer = 1;
    checkPCBsize(7);
    EXPECT_EQ(long((**a).moveX), 110);
    EXPECT_EQ(long((**a).moveY), 20);
    EXPECT_EQ(long((**b).moveX), 100);
    EXPECT_EQ(long(marker[0].x), 105);
    EXPECT_EQ(long(marker[3].x), 106);
    EXPECT_EQ(long(marker[1].x), 1);
    EXPECT_EQ(areaSides, (std::vector<long>{kSideA, kSideB}));
    // The larger machine board asked both times; the shift reported once.
    EXPECT_EQ(alerts("larger than the board of this program"), 2);
    EXPECT_EQ(alerts("was shifted"), 1);
    EXPECT_EQ(gSide, kSideA);
    // The marker table and myConfig are globals that outlive the test, so they are put back by
    // hand.
    resetMarkerTable();
    myConfig[30] = myConfig[31] = 0;
}

} // namespace
