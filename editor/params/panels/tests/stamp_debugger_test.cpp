// The stamp debugger: the object number's fields, the result value, the memory bars, and the
// debugger over the demo board's program judged on the simulated camera's fields: the run fills
// the pool, a stamp tried with its filter unchanged gives the run's results, a budget below one
// trial stops after the first picture, and apply reaches every frame of the stamp on both sides.
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/stamp_debugger.h"
#include "inspection/judgement_watchers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/step_machine.h"
#include "inspection/shell_port.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/demo.h"
#include "sim/demo/tests/demo_judgement_fixture.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;
using params::EditFilter;
using params::StampNameRow;
using params::StampPictEntry;

// The preference word that tells the filter editor was used.

OBJ** looseObject() {
    return newDefaultObj(kObjBaseSize);
}

// ---- Object numbers ------------------------------------------------------------------------------

struct NumberCase {
    SInt32 moveX, moveY;
    SInt16 top, left;
    std::uint64_t number;
};

TEST(StampDebuggerNumbers, EachFieldKeepsItsOwnBitsAndNoneOverlaps) {
    const NumberCase cases[] = {
        // Each field alone at all ones: four disjoint ranges that together fill the 64 bits.
        {-1, 0, 0, 0, 0xFFFF800000000000ull},
        {0, 0x1FFFF, 0, 0, 0x00007FFFC0000000ull},
        {0, 0, 0x7FFF, 0, 0x000000003FFF8000ull},
        {0, 0, 0, 0x7FFF, 0x0000000000007FFFull},
        // Bits beyond a field's width are dropped, never carried into the next field.
        {0x20001, 0, 0, 0, std::uint64_t(1) << 47},
        {0, 0x20001, 0, 0, std::uint64_t(1) << 30},
        {0, 0, SInt16(0x8001), 0, std::uint64_t(1) << 15},
        {0, 0, 0, SInt16(0x8001), 1},
        // A field of the demo's stage and view.
        {22500, 20000, 120, 300,
         (std::uint64_t(22500) << 47) | (std::uint64_t(20000) << 30) | (120u << 15) | 300u},
    };
    std::uint64_t all = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all & cases[i].number, 0u) << "field " << i << " overlaps";
        all |= cases[i].number;
    }
    EXPECT_EQ(all, ~std::uint64_t(0));
    OBJ** o = looseObject();
    ASSERT_NE(o, nullptr);
    for (const NumberCase& c : cases) {
        (**o).moveX = c.moveX;
        (**o).moveY = c.moveY;
        (**o).rect = Rect{c.top, c.left, SInt16(c.top + 10), SInt16(c.left + 10)};
        EXPECT_EQ(params::objNum(o), c.number) << c.moveX << " " << c.moveY << " " << c.top << " " << c.left;
    }
    EraseObj(o);
    EXPECT_EQ(params::objNum(nullptr), 0u);
}

TEST(StampDebuggerNumbers, TheResultValueFollowsTheResultCode) {
    ensureApplication();
    EditFilter panel;
    OBJ** o = looseObject();
    ASSERT_NE(o, nullptr);
    (**o).score = 87;
    struct Case {
        UInt16 code;
        long value;
    };
    const Case cases[] = {{0, 87},   {1, 87},  {0x0301, 87}, {2, -2},   {13, -13}, {14, -1},  {15, -15},
                          {24, -24}, {25, -1}, {29, -29},    {30, -1},  {49, -1},  {50, -50}, {51, -51},
                          {52, -1},  {53, -1}, {54, -54},    {56, -56}, {57, -1},  {255, -1}, {0x0102, -2}};
    for (const Case& c : cases) {
        (**o).ngCode = SInt16(c.code);
        EXPECT_EQ(panel.percentTransformer(o), c.value) << c.code;
    }
    EXPECT_EQ(panel.percentTransformer(nullptr), 0);
    EraseObj(o);
}

TEST(StampDebuggerNumbers, TheMemoryBarsFillTheirShareAndWarnAtTheirLimits) {
    using View = params::EditFilterMemoryView;
    constexpr std::int64_t GiB = std::int64_t(1) << 30;
    EXPECT_DOUBLE_EQ(View::memoryBar(0).share, 0.0);
    EXPECT_DOUBLE_EQ(View::memoryBar(GiB / 2).share, 0.5);
    EXPECT_FALSE(View::memoryBar(GiB - 1).warning);
    EXPECT_TRUE(View::memoryBar(GiB).warning);
    EXPECT_DOUBLE_EQ(View::memoryBar(3 * GiB).share, 1.0);
    EXPECT_FALSE(View::virtualBar(2147483646).warning);
    EXPECT_TRUE(View::virtualBar(2147483647).warning);
    EXPECT_DOUBLE_EQ(View::virtualBar(4 * GiB).share, 1.0);
}

// A panel watches the run's judgements from the moment its debugging is switched on until it is
// switched off or the panel goes; switched on twice it is told once.
TEST(StampDebuggerWatch, APanelWatchesWhileItDebugsAndNoLonger) {
    ensureApplication();
    ASSERT_EQ(inspection::judgementWatcherCount(), 0);
    {
        EditFilter panel;
        EXPECT_EQ(inspection::judgementWatcherCount(), 0);
        panel.swicth_debuggingMode(true, false);
        panel.swicth_debuggingMode(true, false);
        EXPECT_EQ(inspection::judgementWatcherCount(), 1);
        panel.swicth_debuggingMode(false, false);
        EXPECT_EQ(inspection::judgementWatcherCount(), 0);
        panel.swicth_debuggingMode(true, false);
    }
    EXPECT_EQ(inspection::judgementWatcherCount(), 0);
}

// ---- The debugger over the demo board ------------------------------------------------------------

class StampDebuggerBoard : public DemoJudgementTest {
protected:
    StampDebuggerBoard() : DemoJudgementTest(demoBoard()) {}

    void SetUp() override {
        ensureApplication();
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        // Each part gets a stamp of its own, made from it as the operator's stamp command does.
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            char name[32];
            std::snprintf(name, sizeof name, "P%03zu", parts.size());
            ASSERT_NE(addShapeObj(o, name), nullptr);
            parts.push_back(o);
        }
        prefs::write<SInt32>(kPrefFilterEditor, 1);
        // Debugging on: the panel watches the run's judgements.
        panel.swicth_debuggingMode(true, false);
        progressBar = std::make_unique<QProgressBar>();
        progressBar->hide();
        panel.mProgress = progressBar.get();
    }
    void TearDown() override {
        panel.clearPool();
        panel.mProgress = nullptr;
        // The undo copy of the last object read belongs to the panel; the store counts it.
        if (panel.myoh2) EraseObj(panel.myoh2);
        panel.myoh2 = nullptr;
        if (gWorld && gWorld != savedWorld) DisposeGWorld(gWorld);
        gVDWorld = gWorld = nullptr;
        DemoJudgementTest::TearDown();
    }

    // One board's run: every part judged on the field the camera shows, then the board's end. The
    // NG parts by stamp name.
    std::map<std::string, bool> run(const cv::Mat& picture) {
        std::map<std::string, bool> ng;
        for (const StagePos& cell : board.cells) {
            GWorldPtr world = viewWorld(board.optics, board.optics.view(picture, aided(cell)));
            EXPECT_NE(world, nullptr);
            if (!world) return ng;
            gWorld = gVDWorld = world;
            std::size_t i = 0;
            for (OBJ** o : parts) {
                const DemoPart& part = board.parts[i++];
                if (!(part.cell == cell)) continue;
                (**o).inspected = 0;
                checkObjects(nullptr, world, o);
                char name[kStampNameBufferSize] = {};
                searchShapeName((**o).stampNo, name);
                ng[name] = ((**o).flags & kObjFlagNG) != 0;
            }
            gWorld = gVDWorld = nullptr;
            DisposeGWorld(world);
        }
        // The board's end as the step machine tells it.
        inspection::tellJudged(getHeadObj(), nullptr, Rect{0, 0, 0, 0});
        return ng;
    }

    // A live world for the trials, as the camera keeps one.
    void liveWorld() {
        gWorld = gVDWorld = viewWorld(board.optics, board.optics.view(nominal, board.cells.front()));
        ASSERT_NE(gWorld, nullptr);
    }

    const StampNameRow* row(const std::string& name) const {
        for (const StampNameRow& r : panel.stampNameController)
            if (r.stampName.toStdString() == name) return &r;
        return nullptr;
    }
    std::size_t rowIndex(const std::string& name) const {
        for (std::size_t i = 0; i < panel.stampNameController.size(); ++i)
            if (panel.stampNameController[i].stampName.toStdString() == name) return i;
        return panel.stampNameController.size();
    }

    std::vector<OBJ**> parts;
    EditFilter panel;
    std::unique_ptr<QProgressBar> progressBar;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(StampDebuggerBoard, ARunFillsThePoolAndAnotherRunReplacesItsPictures) {
    const std::map<std::string, bool> ng = run(drawBoard(board, BoardForm::Defective));
    ASSERT_EQ(panel.stampNameController.size(), parts.size());
    bool anyNG = false;
    for (const auto& [name, isNG] : ng) {
        const StampNameRow* r = row(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->stampCount, 1);
        ASSERT_EQ(r->stampImageController.size(), 1u);
        const StampPictEntry& e = r->stampImageController.front();
        EXPECT_EQ(e.flag, isNG ? 1 : 0) << name;
        EXPECT_EQ(r->color, isNG ? QColor(Qt::red) : QColor(Qt::blue));
        EXPECT_NE(e.objNum, 0u);
        EXPECT_TRUE(e.hasRect);
        Rect inspected;
        std::memcpy(&inspected, e.rect64.data(), sizeof inspected);
        EXPECT_EQ(e.image.width(), inspected.right - inspected.left + 2 * params::kStampPictMargin);
        EXPECT_EQ(e.image.height(), inspected.bottom - inspected.top + 2 * params::kStampPictMargin);
        anyNG |= isNG;
    }
    EXPECT_TRUE(anyNG) << "the defective board has NG parts";
    // The end of the board sorted the NG stamps first and selected the first row.
    ASSERT_EQ(panel.stampSelection, std::vector<std::size_t>{0});
    EXPECT_EQ(panel.stampNameController.front().flag, 1);

    // The same objects again, on the good board: entries replaced, no row or count grows.
    const std::map<std::string, bool> good = run(drawBoard(board, BoardForm::Good));
    ASSERT_EQ(panel.stampNameController.size(), parts.size());
    for (const auto& [name, isNG] : good) {
        const StampNameRow* r = row(name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->stampCount, 1) << name;
        ASSERT_EQ(r->stampImageController.size(), 1u);
        EXPECT_EQ(r->stampImageController.front().flag, isNG ? 1 : 0) << name;
    }
}

TEST_F(StampDebuggerBoard, OnlyNGAndEmptyRectanglesAndStamplessObjectsAreNotCollected) {
    panel.onlyNG = 1;
    const std::map<std::string, bool> ng = run(drawBoard(board, BoardForm::Defective));
    std::size_t ngCount = 0;
    for (const auto& [name, isNG] : ng) {
        ngCount += isNG ? 1 : 0;
        EXPECT_EQ(row(name) != nullptr, isNG) << name;
    }
    EXPECT_EQ(panel.stampNameController.size(), ngCount);
    panel.onlyNG = 0;

    liveWorld();
    OBJ** o = parts.front();
    EXPECT_EQ(panel.collection(o, gWorld, Rect{40, 40, 40, 80}), 0);
    const SInt16 stampNo = (**o).stampNo;
    (**o).stampNo = 0;
    EXPECT_EQ(panel.collection(o, gWorld, Rect{40, 40, 80, 80}), 0);
    (**o).stampNo = stampNo;
    EXPECT_EQ(panel.stampNameController.size(), ngCount);
    EXPECT_EQ(panel.collection(o, gWorld, Rect{40, 40, 80, 80}), 1);
}

TEST_F(StampDebuggerBoard, ATrialWithTheFilterUnchangedGivesTheRunsResults) {
    run(drawBoard(board, BoardForm::Defective));
    const std::vector<StampNameRow> collected = panel.stampNameController;
    liveWorld();
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const std::string name = collected[i].stampName.toStdString();
        panel.selectStampRows({rowIndex(name)});
        EXPECT_EQ(panel.checkByStamp(0.0), 0) << name;
        EXPECT_EQ(panel.debuggingModeValue, 1);
        const StampNameRow* r = row(name);
        ASSERT_NE(r, nullptr);
        const StampPictEntry& tried = r->stampImageController.front();
        const StampPictEntry& ran = collected[i].stampImageController.front();
        EXPECT_EQ(tried.flag, ran.flag) << name;
        EXPECT_EQ(tried.percent, ran.percent) << name;
        EXPECT_EQ(r->flag, ran.flag) << name;
    }
    EXPECT_FALSE(progressBar->isVisible());
    // Both stamps' rows selected: the re-check tries every picture of both, and each row tells
    // whether any of its pictures was NG.
    const std::string first = collected[0].stampName.toStdString(),
                      second = collected[1].stampName.toStdString();
    for (StampNameRow& r : panel.stampNameController)
        for (StampPictEntry& e : r.stampImageController) e.percent = -1000;
    panel.selectStampRows({rowIndex(first), rowIndex(second)});
    EXPECT_EQ(panel.checkByStamp(0.0), 0);
    EXPECT_EQ(panel.debuggingModeValue, 1);
    for (std::size_t i : {0u, 1u}) {
        const StampNameRow* r = row(collected[i].stampName.toStdString());
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->stampImageController.front().percent, -1000);
        EXPECT_EQ(r->flag, collected[i].stampImageController.front().flag);
    }
}

TEST_F(StampDebuggerBoard, ATurnedPictureIsTriedOnATurnedCopyAndTheStampStaysAsItWas) {
    run(drawBoard(board, BoardForm::Good));
    liveWorld();
    panel.selectStampRows({0});
    OBJ** stamp = panel.getSelectedStamp();
    ASSERT_NE(stamp, nullptr);
    const std::vector<UInt8> before(reinterpret_cast<const UInt8*>(*stamp),
                                    reinterpret_cast<const UInt8*>(*stamp) + kObjBaseSize);
    for (short angle : {short(0), short(90), short(-90)}) {
        StampPictEntry entry = panel.stampNameController.front().stampImageController.front();
        entry.angle = angle;
        panel.checkByStamp(stamp, entry.image, entry);
        const std::vector<UInt8> after(reinterpret_cast<const UInt8*>(*stamp),
                                       reinterpret_cast<const UInt8*>(*stamp) + kObjBaseSize);
        EXPECT_EQ(after, before) << angle;
    }
    // An entry without its rectangle is not tried.
    StampPictEntry empty;
    EXPECT_EQ(panel.checkByStamp(stamp, QImage(), empty), 1u);
}

TEST_F(StampDebuggerBoard, NothingIsCollectedOutsideDebuggingOrBeforeTheEditorWasUsed) {
    prefs::write<SInt32>(kPrefFilterEditor, 0);
    run(drawBoard(board, BoardForm::Defective));
    EXPECT_TRUE(panel.stampNameController.empty());
    prefs::write<SInt32>(kPrefFilterEditor, 1);
    run(drawBoard(board, BoardForm::Defective));
    EXPECT_FALSE(panel.stampNameController.empty());
    // Leaving debugging mode clears the pool and stops the watching: the next run tells no
    // window and collects nothing.
    EXPECT_EQ(inspection::judgementWatcherCount(), 1);
    panel.swicth_debuggingMode(false, false);
    EXPECT_EQ(inspection::judgementWatcherCount(), 0);
    EXPECT_TRUE(panel.stampNameController.empty());
    EXPECT_EQ(panel.debuggingModeValue, 0);
    EXPECT_EQ(panel.get("takePic"), 0);
    run(drawBoard(board, BoardForm::Defective));
    EXPECT_TRUE(panel.stampNameController.empty());
}

// The run sees a stamp tried only while the debugging panel is shown.
TEST_F(StampDebuggerBoard, TheRunSeesAStampTriedOnlyWhileTheDebuggingPanelIsShown) {
    EXPECT_FALSE(inspection::debuggingStamp()) << "hidden";
    panel.mWindow->show();
    EXPECT_TRUE(inspection::debuggingStamp());
    EXPECT_EQ(params::isEditFilter_debuggingMode(), 1);
    panel.mWindow->hide();
    EXPECT_FALSE(inspection::debuggingStamp());
}

TEST_F(StampDebuggerBoard, ABudgetBelowOneTrialStopsAfterTheFirstPicture) {
    // Every part placed from the first part's stamp: one row holding every part's picture.
    for (OBJ** o : parts) (**o).stampNo = (**parts.front()).stampNo;
    run(drawBoard(board, BoardForm::Good));
    ASSERT_EQ(panel.stampNameController.size(), 1u);
    const std::size_t count = panel.stampNameController.front().stampImageController.size();
    ASSERT_GE(count, 3u);
    liveWorld();
    panel.selectStampRows({0});
    // Marks the entries so that a trial shows in them.
    for (StampPictEntry& e : panel.stampNameController.front().stampImageController) e.percent = -1000;
    EXPECT_EQ(panel.checkByStamp(1e-9), 1);
    const auto& pictures = panel.stampNameController.front().stampImageController;
    EXPECT_NE(pictures[0].percent, -1000);
    for (std::size_t i = 1; i < count; ++i) EXPECT_EQ(pictures[i].percent, -1000) << i;
    EXPECT_EQ(panel.pictsSelection, std::vector<std::size_t>{0});
    EXPECT_FALSE(progressBar->isHidden()) << "the bar stays shown";

    // The selected pictures alone, under the same budget: the first of them.
    panel.selectPictRows({1, 2});
    EXPECT_EQ(panel.checkByStamp1(1e-9), 1);
    EXPECT_NE(panel.stampNameController.front().stampImageController[1].percent, -1000);
    EXPECT_EQ(panel.stampNameController.front().stampImageController[2].percent, -1000);

    // Without a budget every picture is tried and the bar goes.
    EXPECT_EQ(panel.checkByStamp(0.0), 0);
    for (const StampPictEntry& e : panel.stampNameController.front().stampImageController)
        EXPECT_NE(e.percent, -1000);
    EXPECT_TRUE(progressBar->isHidden());
    // The stamp stays selected: the next slider move tries it again.
    EXPECT_EQ(panel.stampSelection, std::vector<std::size_t>{0});
    for (StampPictEntry& e : panel.stampNameController.front().stampImageController) e.percent = -1000;
    EXPECT_EQ(panel.checkByStamp(0.0), 0);
    EXPECT_NE(panel.stampNameController.front().stampImageController.back().percent, -1000);
}

TEST_F(StampDebuggerBoard, ApplyReachesEveryFrameOfTheStampOnBothSides) {
    // Three frames of the first part's stamp on side A; side B a copy of side A.
    const SInt16 s = (**parts[0]).stampNo;
    (**parts[1]).stampNo = s;
    (**parts[2]).stampNo = s;
    (**parts[2]).rollFlag = 1; // turned by 90 degrees against the edited object
    ASSERT_TRUE(model::plainCopySideToSide(kSideA, kSideB));
    // And a pack on side B holding a member placed from the stamp.
    OBJ** pack = nullptr;
    {
        SideScope side(kSideB);
        pack = newObj();
    }
    ASSERT_NE(pack, nullptr);
    (**pack).kind = kKindPACK;
    auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(1)));
    ASSERT_NE(rec, nullptr);
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    pack::setCount(rec, 1);
    pack::setStampNumber(rec, 0, s);
    OBJ** member = looseObject();
    ASSERT_NE(member, nullptr);
    (**member).stampNo = s;
    (**member).kind = kKindOVAL;
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    // Attaching drops the record's instances: the member is given to the entry after it.
    pack::setInstance(pack::record(pack), 0, member);
    OBJ** edited = parts[0];
    obj::set<SInt16>(edited, kObjHue, 7);
    obj::set<UInt16>(edited, kObjFindVH, 0x0305);
    (**edited).flags |= kObjFlagFindVH;
    obj::set<UInt16>(edited, kObjEditState, 0);
    panel.myoh = edited;
    panel.selectStampRows({});
    panel.apply2frames();

    std::size_t frames = 0;
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            if ((**o).stampNo != s) {
                EXPECT_NE(obj::get<SInt16>(o, kObjHue), 7) << "another stamp's object";
                continue;
            }
            ++frames;
            EXPECT_EQ(obj::get<SInt16>(o, kObjHue), 7) << side;
            EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), ((**o).rollFlag & 1) ? 0x0503 : 0x0305) << side;
            EXPECT_EQ((**o).kind, (**edited).kind);
            if (o != edited) {
                EXPECT_EQ(obj::get<UInt16>(o, kObjEditState), 0);
            }
        }
    EXPECT_EQ(frames, 6u);
    EXPECT_EQ(obj::get<SInt16>(member, kObjHue), 7) << "the pack's member";
    EXPECT_EQ(obj::get<UInt16>(member, kObjFindVH), 0x0305);
    EXPECT_EQ((**member).kind, (**edited).kind);
}

TEST_F(StampDebuggerBoard, AVisitFindsTheObjectThroughTheBoardOrNothing) {
    run(drawBoard(board, BoardForm::Good));
    panel.selectStampRows({0});
    panel.selectPictRows({0});
    // The visit asks the histogram board's own search, which names a part by its histogram number.
    const std::uint64_t wanted = panel.pictsController.front().objNum;
    OBJ** target = nullptr;
    for (OBJ** o : parts)
        if (params::objNum(o) == wanted) target = o;
    ASSERT_NE(target, nullptr);
    const std::uint64_t number = learndiff::HistObjNum(target);
    // A number no part of the board has: nothing is found and nothing changes (during a bad
    // marking the stage does not go to the number's position either).
    {
        const std::uint64_t missing = number + 1;
        for (OBJ** o : parts) ASSERT_NE(learndiff::HistObjNum(o), missing);
        ScopedValue<UInt8> marking{nowDoBadMarking, 1};
        panel.pictsController.front().objNum = missing;
        panel.jump2obj();
        EXPECT_EQ(panel.jumpSelObj, nullptr);
    }
    panel.pictsController.front().objNum = number;
    panel.jump2obj();
    panel.pictsController.front().objNum = wanted;
    EXPECT_EQ(panel.jumpSelObj, target);
    EXPECT_EQ(gSelObj, target);
    EXPECT_EQ(panel.get("takePic"), 0);
    EXPECT_TRUE(panel.PackInObj(true));
    // The selection moved away: the visit ends at the next highlight.
    gSelObj = parts.back() == target ? parts.front() : parts.back();
    panel.konoObjectDesuDraw();
    EXPECT_EQ(panel.jumpSelObj, nullptr);
    EXPECT_EQ(panel.get("takePic"), 1);
}

TEST_F(StampDebuggerBoard, TheTablesShowThePoolAndTheirSelectionDrivesTheController) {
    run(drawBoard(board, BoardForm::Defective));
    params::EditFilterStampTableView stamps;
    params::EditFilterImageTableView pictures;
    stamps.setController(&panel);
    pictures.setController(&panel);
    stamps.initWithTable(nullptr);
    pictures.initWithTable(nullptr);
    panel.mStampTableView = &stamps;
    panel.mPictsTableView = &pictures;
    panel.selectStampRows({0});
    EXPECT_EQ(std::size_t(stamps.model()->rowCount()), panel.stampNameController.size());

    stamps.selectRow(2);
    EXPECT_EQ(panel.stampSelection, std::vector<std::size_t>{2});
    const StampNameRow& chosen = panel.stampNameController[2];
    ASSERT_EQ(pictures.model()->rowCount(), 1);
    EXPECT_EQ(panel.pictsController.front().objNum, chosen.stampImageController.front().objNum);
    // The picture shows without its margin.
    const QImage shown = pictures.model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(shown.width(),
              chosen.stampImageController.front().image.width() - 2 * params::kStampPictMargin);
    pictures.selectRow(0);
    EXPECT_EQ(panel.pictsSelection, std::vector<std::size_t>{0});

    panel.mStampTableView = nullptr;
    panel.mPictsTableView = nullptr;
}

} // namespace
} // namespace q7n::test
