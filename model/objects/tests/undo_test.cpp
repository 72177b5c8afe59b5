// Single-level undo: every job undone and redone, suspension, and the registration rules.
#include <cstring>
#include <vector>

#include "imaging/fill/solder_paint.h"
#include "model/objects/tests/object_images.h"
#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::test::deepImage;
using q7n::test::fillRichObject;
using q7n::test::StoreTest;
using namespace q7n::obj;

// The program as the operator sees it: the visible objects of sides A, B and the stamps (their
// undo marks are bookkeeping and left out), the stage position and the calculation sheet.
struct ProgramState {
    // One deep image per visible object, kept in list order, so a changed order counts as a
    // difference just like changed contents.
    std::vector<std::vector<UInt8>> objects[3];
    LongPoint stage{};
    int sheet = 0;
    bool operator==(const ProgramState& o) const {
        for (int s = 0; s < 3; ++s)
            if (objects[s] != o.objects[s]) return false;
        return stage.h == o.stage.h && stage.v == o.stage.v && sheet == o.sheet;
    }
};

// Replaces the stage and the calculation sheet with plain members that the hooks read and write,
// so that state() can compare what undo does outside the object lists.
class UndoTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        auto& h = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
        q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().stagePosition = [this] { return stage; };
        // Each request is recorded before the position changes. The true result tells undo that
        // the stage really moved; a test for a stage that stays put swaps in a hook returning
        // false.
        h.moveStage = [this](long x, long y) {
            moves.push_back({SInt32(x), SInt32(y)});
            stage = {SInt32(x), SInt32(y)};
            return true;
        };
        // A swap is its own inverse, so one hook serves undo and redo: sheet 2 with 1 saved
        // becomes 1 with 2 saved, and the next call turns it back.
        h.calcSheetUndo = [this] { std::swap(sheet, sheetSaved); };
        h.clearCalcSheetUndo = [this] { sheetSaved = sheet; };
        h.refreshStamp = [this](OBJ** s) { refreshed.push_back(s); };
    }

    ProgramState state() {
        ProgramState p;
        for (int s = 0; s < 3; ++s) {
            for (OBJ** o = getHeadObjSide(s); o; o = next(o)) {
                // Skipping hidden objects makes an object that undo has merely hidden count as
                // gone, which is what the operator would see.
                if ((**o).flags & kObjFlagHidden) continue;
                auto img = deepImage(o);
                img[0] = img[1] = 0; // the undo mark at +8
                p.objects[s].push_back(img);
            }
        }
        p.stage = stage;
        p.sheet = sheet;
        return p;
    }

public:
    q7n::test::FakeClock clock;
    // The lambdas set in SetUp capture this fixture, so the hooks must not outlive it; both guards
    // share its lifetime.
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped editHooksGuard;
    q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::Scoped paintHooksGuard;
    LongPoint stage{1000, 2000};
    std::vector<LongPoint> moves;
    int sheet = 1;
    int sheetSaved = 1;
    std::vector<OBJ**> refreshed;
    std::vector<OBJ**> objs;
};

// ---- Every job: undo, redo, and nothing while suspended ------------------------------------------

struct JobCase {
    const char* name;
    long job;
    // Runs before the first snapshot, so whatever it builds belongs to the state that undo must
    // bring back; edit runs between the two snapshots.
    void (*arrange)(UndoTest& t);
    void (*edit)(UndoTest& t);
};

// Three objects of the current side with program data of every kind. Run-time results (note, OK
// picture, point memory) are left out: no copy carries them, undo copies included.
void threeObjects(UndoTest& t) {
    for (int i = 0; i < 3; ++i) {
        OBJ** o = newObj();
        // The seeds are 1, 11 and 21 and the numbers 1 to 3, so the three objects differ and a
        // mix-up between them shows in the comparison.
        fillRichObject(o, UInt8(10 * i + 1), i + 1);
        clearObjNotePtr(o);
        ClearOKPicture(o);
        disposePointMemHandle(o);
        t.objs.push_back(o);
    }
}

void hideSecond(UndoTest& t) {
    OBJ** o = t.objs[1];
    (**o).undoMark = kUndoMarkHideShow;
    (**o).flags |= kObjFlagHidden;
    // The object is hidden by hand, so the job is registered by hand as well; EveryJob stops if
    // undoJob is still kUndoNone after the edit.
    undoJob = kUndoHideShow;
}

void cloneAndReshape(UndoTest& t) {
    OBJ** o = t.objs[0];
    // The clones must come before the changes, as they hold the state that undo gives back.
    ASSERT_TRUE(makeClone(o));
    ASSERT_TRUE(makeClone(t.objs[2]));
    (**o).rect = Rect{0, 0, 5, 5};
    (**o).machineNo = 3;
    setObjName(o, "moved");
    addPic(o, reinterpret_cast<PicHandle>(q7n::test::patternHandle(44, 9)));
    (**t.objs[2]).score = 12;
}

void addOne(UndoTest&) {
    // Undo has no earlier contents to restore here: the new object must drop out of the visible
    // state and come back on redo.
    OBJ** o = newObj();
    (**o).rect = Rect{1, 2, 3, 4};
    (**o).undoMark = kUndoMarkAdded;
    undoJob = kUndoAdded;
}

void moveStage(UndoTest& t) {
    // The old position, (1000, 2000), is registered before the stage is set to its new place.
    setPosUndo(t.stage.h, t.stage.v);
    t.stage = {5000, 6000};
}

void rebuildSide(UndoTest& t) {
    // One copy of the whole side covers a changed, a deleted and an added object. It has to be
    // taken first, and t.objs[1] must not be used once it is disposed of.
    SetSideAllUndo();
    ASSERT_EQ(undoJob, kUndoSideCopy);
    (**t.objs[0]).rect = Rect{7, 7, 9, 9};
    disposeObj(t.objs[1]);
    OBJ** o = newObj();
    (**o).kind = kKindCHIP;
}

void editSheet(UndoTest& t) {
    // The old sheet is saved first because undo swaps the two values; saving after the change
    // would leave nothing to go back to.
    t.sheetSaved = t.sheet;
    t.sheet = 2;
    setCalcSheetUndo();
}

const JobCase kJobs[] = {
    {"HideShow", kUndoHideShow, threeObjects, hideSecond},
    {"Clone", kUndoClone, threeObjects, cloneAndReshape},
    {"Added", kUndoAdded, threeObjects, addOne},
    {"StagePosition", kUndoStagePosition, threeObjects, moveStage},
    {"SideCopy", kUndoSideCopy, threeObjects, rebuildSide},
    {"CalcSheet", kUndoCalcSheet, threeObjects, editSheet},
};

class EveryJob : public UndoTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(EveryJob, UndoRestoresRedoRepeatsAndSuspensionDoesNothing) {
    const JobCase& c = GetParam();
    c.arrange(*this);
    const ProgramState before = state();
    c.edit(*this);
    ASSERT_NE(undoJob, kUndoNone);
    const ProgramState edited = state();
    // Without this check, an edit with no visible effect would let the undo comparisons below pass
    // for nothing.
    ASSERT_FALSE(edited == before) << "the edit changed nothing";

    DisableUoDo();
    EXPECT_EQ(doUnDo(), 0);
    EXPECT_TRUE(state() == edited) << "undo while suspended does nothing";
    EnableUndo();

    // The second round shows that an exchange leaves both states intact and can be repeated.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(doUnDo(), 1);
        EXPECT_TRUE(state() == before) << "undo, round " << round;
        EXPECT_EQ(doUnDo(), 1);
        EXPECT_TRUE(state() == edited) << "redo, round " << round;
    }
    // Two rounds of one undo and one redo make 4; the call made during the suspension is not
    // counted.
    EXPECT_EQ(upeddata, 4);

    clearUndo(nullptr);
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(getHeadObjSide(kSideUndo), nullptr);
    EXPECT_EQ(doUnDo(), 0);
}

// The row names become test name suffixes, so they must be unique and made of characters Google
// Test accepts there.
INSTANTIATE_TEST_SUITE_P(Jobs, EveryJob, ::testing::ValuesIn(kJobs),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Registration rules ---------------------------------------------------------------------------

TEST_F(UndoTest, ClonePartnersKeepTheirHandlesThroughExchanges) {
    threeObjects(*this);
    OBJ** o = objs[0];
    ASSERT_TRUE(makeClone(o));
    OBJ** copy = undoPartner(o);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(undoPartner(copy), o);
    EXPECT_EQ(getHeadObjSide(kSideUndo), copy);
    // The second call succeeds without adding a copy. A fresh one would hold a half-edited object,
    // and undo would stop there.
    ASSERT_TRUE(makeClone(o)) << "a second clone in one edit";
    EXPECT_EQ(countObj(kSideUndo), 1) << "keeps the first copy, the state before the edit";
    (**o).machineNo = 1;
    doUnDo();
    // The exchange swaps the contents behind the handles, not the handles: o stays in its list and
    // both links still hold, so pointers kept elsewhere remain valid.
    EXPECT_EQ(undoPartner(o), copy);
    EXPECT_EQ(undoPartner(copy), o);
    EXPECT_EQ(getHeadObj(), o);
    // The fill pattern with seed 1 gives 1 + 463 * 7 = 3242, which is 170 in a byte; the edit had
    // put 1 there.
    EXPECT_EQ(+(**o).machineNo, UInt8(10 * 0 + 1 + 463 * 7)) << "undo gives back the machine number";
}

TEST_F(UndoTest, RecordThatTakesNoUndoCopyLeavesNoUndoState) {
    threeObjects(*this);
    ASSERT_TRUE(makeClone(objs[0]));
    (**objs[1]).flags204 = kObjFlags204NoUndo;
    // The call still returns true, yet the copy already made for objs[0] is dropped too, so undo
    // cannot restore just part of the edit.
    EXPECT_TRUE(makeClone(objs[1]));
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(getHeadObjSide(kSideUndo), nullptr);
    for (OBJ** o : objs) {
        EXPECT_EQ(+(**o).undoMark, 0);
        EXPECT_EQ(+(**o).undoPartner, 0u);
    }
}

TEST_F(UndoTest, SecondStagePositionKeepsTheFirstAndUndoRemembersThePositionLeft) {
    setPosUndo(10, 20);
    setPosUndo(30, 40);
    EXPECT_EQ(undoRobotPosition.h, 10);
    EXPECT_EQ(undoRobotPosition.v, 20);
    stage = {99, 98};
    EXPECT_EQ(doUnDo(), 1);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].h, 10);
    EXPECT_EQ(moves[0].v, 20);
    // The position the stage was at when undo ran replaces the remembered one, which lets a second
    // call move it back there.
    EXPECT_EQ(undoRobotPosition.h, 99);
    EXPECT_EQ(undoRobotPosition.v, 98);
}

TEST_F(UndoTest, StageThatDoesNotMoveKeepsTheRememberedPosition) {
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().moveStage = [](long, long) { return false; };
    setPosUndo(10, 20);
    doUnDo();
    EXPECT_EQ(undoRobotPosition.h, 10);
    EXPECT_EQ(undoRobotPosition.v, 20);
}

TEST_F(UndoTest, SuspensionKeepsTheJobAndRegistersNothing) {
    threeObjects(*this);
    ASSERT_TRUE(makeClone(objs[0]));
    DisableUoDo();
    // Code inside the suspension may overwrite the job; the kept one comes back.
    undoJob = kUndoHideShow;
    // During the suspension makeClone reports success without copying or marking anything, so
    // callers can go on as usual.
    EXPECT_TRUE(makeClone(objs[1]));
    setPosUndo(1, 2);
    clearUndo(nullptr);
    EXPECT_EQ(countObj(kSideUndo), 1);
    EXPECT_EQ(+(**objs[1]).undoMark, 0);
    EnableUndo();
    EXPECT_EQ(undoJob, kUndoClone);
    EXPECT_EQ(countObj(kSideUndo), 1);
}

TEST_F(UndoTest, ClearUndoDisposesHiddenObjectsButTheOneKept) {
    threeObjects(*this);
    for (OBJ** o : objs) (**o).flags |= kObjFlagHidden;
    // The hit object is among those about to be disposed of, so clearUndo has to reset this
    // pointer or it would dangle.
    gHitObj = objs[0];
    clearUndo(objs[2]);
    EXPECT_EQ(gHitObj, nullptr);
    EXPECT_EQ(countObj(kSideA), 1);
    EXPECT_EQ(getHeadObj(), objs[2]);
}

TEST_F(UndoTest, ExchangedStampIsShownAgain) {
    SideScope side(kSideStamp);
    threeObjects(*this);
    ASSERT_TRUE(makeClone(objs[0]));
    ASSERT_TRUE(makeClone(objs[1]));
    doUnDo();
    // Two stamps are exchanged, but there is a single refresh.
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0], objs[1]) << "the last stamp exchanged";
}

TEST_F(UndoTest, SideUndoNeedsRoomForTwoCopies) {
    threeObjects(*this);
    const std::int64_t size = q7n::model::plainSideObjSize(kSideA);
    // The limit is the reserve plus 10240 plus twice the side's size: one byte below it is
    // refused, one byte above is accepted.
    setFreeMemory(kMemoryReserve + 10240 + 2 * size - 1);
    SetSideAllUndo();
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(getHeadObjSide(kSideUndo), nullptr);
    setFreeMemory(kMemoryReserve + 10240 + 2 * size + 1);
    SetSideAllUndo();
    EXPECT_EQ(undoJob, kUndoSideCopy);
    EXPECT_EQ(sideUndoSide, kSideA);
    EXPECT_EQ(countObj(kSideUndo), 3);
}

TEST_F(UndoTest, FailedSideCopyLeavesNoUndoCopies) {
    threeObjects(*this);
    // The side's size is under-reported, so the room check passes and the copy runs out of memory
    // on the third object's large NG picture, after two objects were copied.
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get().sideObjSize = [](long) { return std::int64_t(0); };
    presenter.answer = 0; // the low-memory alert: go on
    // The old picture is freed before its field is overwritten; otherwise its handle would leak
    // and fail the count in TearDown.
    disposeErrPic(objs[2]);
    setField(objs[2], kObjErrPic, patternHandle(200000, 7));
    // 100000 bytes above the reserve pass the room check for a side of reported size 0, but cannot
    // hold the 200000-byte picture.
    setFreeMemory(kMemoryReserve + 100000);
    SetSideAllUndo();
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(getHeadObjSide(kSideUndo), nullptr);
}

TEST_F(UndoTest, EraseUndoFlagClearsMarksOfBothBoardSides) {
    threeObjects(*this);
    {
        SideScope side(kSideB);
        OBJ** b = newObj();
        (**b).undoMark = kUndoMarkAdded;
        (**b).undoPartner = 5;
    }
    (**objs[0]).undoMark = kUndoMarkHideShow;
    (**objs[0]).undoPartner = 9;
    EraseUndoFlag();
    EXPECT_EQ(+(**objs[0]).undoMark, 0);
    EXPECT_EQ(+(**objs[0]).undoPartner, 0u);
    // Side A is current again by now, so this shows that the marks are cleared on both sides
    // whichever is current.
    EXPECT_EQ(+(**getHeadObjSide(kSideB)).undoMark, 0);
}

} // namespace
