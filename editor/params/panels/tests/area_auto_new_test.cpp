// Area objects made by the area editor's automatic button on the simulated machine: the camera
// shows the generated board with three paste deposits printed on a solder-mask field, with its
// noise; the editor renders the field and makes an area object of each deposit, which the run's
// own area check then judges. A deposit under an area object already there makes none; the board
// scan refuses a move area the stage cannot reach and ends at the stop command keeping what it made.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <vector>

#include "checks/measure/area_check.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "editor/params/area_editor_model.h"
#include "editor/params/panels/area_vuzo.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/taught_board.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/universal_handle.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/prefers.h"
#include "platform/ui/command_buttons.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::params;

// A command row whose stop button is pressed after a number of looks.
class StopAfter final : public ui::CommandButtons {
public:
    explicit StopAfter(int looks) : looks_(looks) {}
    void activeRunButton() override {}
    void activeStopButton() override { ++stopsLit; }
    void activePauseButton() override {}
    short activeCommandJob() override { return looks_-- > 0 ? 0 : 7; }
    short getHilite(short) override { return 0; }
    void hiliteButton(short, short) override {}
    int stopsLit = 0;

private:
    int looks_;
};

class AreaAutoNew : public TaughtBoardTest {
protected:
    // A field well inside the generated board, whose view the printed board covers whole.
    static constexpr LongPoint kPasteField{40000, 3000};
    // Three deposits of different sizes, clear of each other, in the board world of the field.
    static Rect deposit(int k) {
        static const Rect kDeposits[3] = {
            {short(kBoardWorld.top + 40), short(kBoardWorld.left + 40), short(kBoardWorld.top + 56),
             short(kBoardWorld.left + 64)},
            {short(kBoardWorld.top + 110), short(kBoardWorld.left + 150), short(kBoardWorld.top + 124),
             short(kBoardWorld.left + 170)},
            {short(kBoardWorld.top + 60), short(kBoardWorld.left + 220), short(kBoardWorld.top + 90),
             short(kBoardWorld.left + 240)},
        };
        return kDeposits[k];
    }

    void SetUp() override {
        TaughtBoardTest::SetUp();
        ensureApplication();
        InitSolPasteParam();
        model::registerBlockFindingSettings();
        model::registerSolderPaintSettings();
        model::registerMeasureRejects();
        prefs::write<SInt32>(kPrefResolution, 200);
        prefs::write<SInt32>(kPrefAreaFitShape, 0); // the deposits keep their own outline
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kPasteField, false));
        printBoard(stage->position());
        // The live view shows the printed field.
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kPasteField, false));
        panel = AreaVuzo::shared();
        ASSERT_NE(panel, nullptr);
        gSelObj = nullptr;
        ASSERT_TRUE(Open_AreaVuzo(nullptr));
    }
    void TearDown() override {
        Close_AreaVuzo();
        disposeAreaCheckState();
        DisposeAreaMeasureWorlds();
        closePrintedCamera();
        std::filesystem::remove(printedPath);
        TaughtBoardTest::TearDown();
    }

    // The camera shows the generated board with the field under solder mask and grey paste printed
    // on the three deposits, for the field whose stage position is at.
    void printBoard(sim::StagePoint at, short shiftFirst = 0) {
        cv::Mat shown = sim::generatedBoardImage().clone();
        const long cx = at.x * 200 / 500, cy = at.y * 200 / 500;
        auto toBoard = [&](Rect r) {
            return cv::Rect(int(cx - 320 + 2 * (r.left - kBoardWorld.left)),
                            int(cy - 240 + 2 * (r.top - kBoardWorld.top)), 2 * (r.right - r.left),
                            2 * (r.bottom - r.top));
        };
        shown(toBoard(Rect{short(kBoardWorld.top + 10), short(kBoardWorld.left + 8),
                           short(kBoardWorld.top + 220), short(kBoardWorld.left + 300)}))
            .setTo(cv::Scalar(40, 90, 30));
        for (int k = 0; k < 3; ++k) {
            Rect d = deposit(k);
            if (k == 0) OffsetRect(&d, shiftFirst, 0);
            shown(toBoard(d)).setTo(cv::Scalar(165, 165, 165));
        }
        ASSERT_TRUE(q7n::test::writePicture(printedPath.string(), shown));
        closePrintedCamera();
        sim::SimCameraOptions o;
        o.socketPath = (std::filesystem::temp_directory_path() /
                        ("q7n-area-auto-" + std::to_string(::getpid()) + ".sock"))
                           .string();
        o.format = 0;
        o.boardImagePath = printedPath.string();
        o.noise = kNoise;
        fieldCamera = std::make_unique<sim::SimCamera>(sim, *stage, o);
        fieldCamera->lights().setLevels(255, 255, 0, 0);
        openSimulatedCameraPath(o.socketPath);
        ASSERT_EQ(gCameraOpenError, 0);
        int frames = 0;
        for (int tries = 0; tries < 200 && frames < 3; ++tries) frames += sgidle() != 0 ? 1 : 0;
        ASSERT_EQ(frames, 3) << "the camera sends no frames";
    }
    void closePrintedCamera() {
        if (!fieldCamera) return;
        closeSimulatedCameraPath();
        fieldCamera.reset();
    }

    static std::vector<OBJ**> areaObjects() {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
            if ((**o).kind == kKindSOLD) out.push_back(o);
        return out;
    }
    // The deposit whose rectangle holds the object's centre; -1 for none.
    static int depositOf(OBJ** o) {
        const Rect r = (**o).rect;
        const Point c{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
        for (int k = 0; k < 3; ++k) {
            const Rect d = deposit(k);
            if (c.v >= d.top && c.v < d.bottom && c.h >= d.left && c.h < d.right) return k;
        }
        return -1;
    }

    AreaVuzo* panel = nullptr;
    std::filesystem::path printedPath =
        std::filesystem::temp_directory_path() / ("q7n-area-auto-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<imaging::BlockFindingHooks>::Scoped keepFinder;
    hooks::Hooks<imaging::SolderPaintHooks>::Scoped keepPaint;
    ScopedValue<OBJ**> selected{gSelObj, nullptr};
};

TEST_F(AreaAutoNew, EachDepositBecomesAnAreaObjectThatTheRunJudges) {
    panel->HandleItemHit(kAreaAutoButton);
    const std::vector<OBJ**> made = areaObjects();
    ASSERT_EQ(made.size(), 3u);
    std::vector<int> found;
    for (OBJ** o : made) {
        SCOPED_TRACE(depositOf(o));
        found.push_back(depositOf(o));
        const SolPasteParam* p = measure::solPasteParam(o);
        ASSERT_NE(p, nullptr) << "an area record of type 5";
        EXPECT_NE(getUniversalHandle(o, SolPasteTypeUniversal), nullptr);
        EXPECT_TRUE(areaRecordKnown(*p));
        EXPECT_EQ(p->baseColor16, 0x4210);
        EXPECT_GT(p->set.dots, 0);
        EXPECT_EQ((**o).picNum, 1) << "the unprocessed field is its picture";
        EXPECT_NE(obj::maskRgn(o), nullptr);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{0, 1, 2}));

    // Pressed again over the same field: every deposit meets its object, nothing more is made.
    panel->HandleItemHit(kAreaAutoButton);
    EXPECT_EQ(areaObjects().size(), 3u);

    // The next run judges them through the area check: all good.
    ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kPasteField, false));
    for (OBJ** o : made) {
        (**o).inspected = 0;
        checkObjOne(nullptr, gWorld, o);
        EXPECT_EQ(+(**o).inspected, 1);
        EXPECT_FALSE(isNG(o)) << depositOf(o) << " code " << (**o).ngCode;
    }
}

// With an area object current the button re-fits the selected area objects to the paste found now.
TEST_F(AreaAutoNew, ReFittingFollowsAMovedDeposit) {
    panel->HandleItemHit(kAreaAutoButton);
    std::vector<OBJ**> made = areaObjects();
    ASSERT_EQ(made.size(), 3u);
    OBJ** first = nullptr;
    for (OBJ** o : made) {
        (**o).flags |= kObjFlagSelected;
        if (depositOf(o) == 0) first = o;
    }
    ASSERT_NE(first, nullptr);
    const Rect before = (**first).rect;
    const sim::StagePoint at = stage->position();
    printBoard(at, 4);
    ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kPasteField, false));
    gSelObj = first;
    panel->Idle();
    ASSERT_EQ(panel->myObj(), first);
    panel->HandleItemHit(kAreaAutoButton);
    EXPECT_EQ(areaObjects().size(), 3u) << "re-fitted, none made";
    EXPECT_NEAR((**first).rect.left - before.left, 4, 1);
    EXPECT_NEAR((**first).rect.right - before.right, 4, 1);
    const SolPasteParam* p = measure::solPasteParam(first);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->set.dots, 0);
    EXPECT_EQ(p->set.rect.left, (**first).rect.left);
}

TEST_F(AreaAutoNew, ADepositUnderAnAreaObjectMakesNone) {
    OBJ** there = newObj();
    (**there).kind = kKindRECT;
    Rect r = deposit(1);
    InsetRect(&r, -3, -3);
    (**there).rect = r;
    (**there).moveX = kPasteField.h;
    (**there).moveY = kPasteField.v;
    (**there).flags |= kObjFlagSelected;
    ASSERT_TRUE(ToRgnMeasureTypeObj(0x4210, -1));
    (**there).flags &= ~kObjFlagSelected;
    panel->HandleItemHit(kAreaAutoButton);
    std::vector<int> found;
    for (OBJ** o : areaObjects())
        if (o != there) found.push_back(depositOf(o));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{0, 2}));
}

TEST_F(AreaAutoNew, TheScanRefusesAMoveAreaOutsideTheTravelAndStopsAtTheStopCommand) {
    OBJ** far = newObj();
    (**far).kind = kKindRECT;
    (**far).rect = {30, 30, 40, 40};
    (**far).moveX = 9'000'000;
    (**far).moveY = kPasteField.v;
    EXPECT_FALSE(panel->AutoNew());
    EXPECT_TRUE(areaObjects().empty());

    // Inside the travel: the stop command, seen at the second field, ends the scan; what the
    // first field made stays.
    (**far).moveX = kPasteField.h;
    StopAfter row(2);
    ui::commandButtons().add(&row);
    EXPECT_TRUE(panel->AutoNew());
    ui::commandButtons().remove(&row);
    EXPECT_FALSE(panel->autoSampling());
    EXPECT_EQ(row.stopsLit, 1);
}

} // namespace
} // namespace q7n::test
