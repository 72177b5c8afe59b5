// A printed board of 20 paste deposits inspected on the simulated machine: the camera shows the
// generated board with the deposits printed on a solder-mask field, two of them off their pads;
// the area objects are taught on their pads as the editor makes them and judged by the run's own
// per-object judgement on the captured field. Exactly the two shifted deposits are NG, and the run
// totals hold what the judged passes found and expected.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/field_capture.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/tests/taught_board.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/universal_handle.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/prefers.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace {

class AreaBoard : public TaughtBoardTest {
protected:
    // 5 x 4 pads of 20 x 14 board-world pixels, 56 and 50 apart, on the field.
    static Rect pad(int k) {
        const short top = short(kBoardWorld.top + 30 + 50 * (k / 5));
        const short left = short(kBoardWorld.left + 24 + 56 * (k % 5));
        return Rect{top, left, short(top + 14), short(left + 20)};
    }

    void SetUp() override {
        TaughtBoardTest::SetUp();
        // The paste area words a new preference record holds, the paint engine reading them.
        InitSolPasteParam();
        model::registerBlockFindingSettings();
        model::registerSolderPaintSettings();
        model::registerMeasureRejects();
        // As the application wires the run to the area check, and the board view converts on this
        // machine: a board-world pixel is 5 board units.
        prefs::write<SInt32>(kPrefResolution, 200);
    }
    void TearDown() override {
        disposeAreaCheckState();
        DisposeAreaMeasureWorlds();
        closeCamera();
        std::filesystem::remove(printedPath);
        TaughtBoardTest::TearDown();
    }

    OBJ** areaObject(Rect r) {
        OBJ** o = newObj();
        (**o).kind = kKindSOLD;
        (**o).rect = r;
        (**o).moveX = kBoardField.h;
        (**o).moveY = kBoardField.v;
        RgnHandle mask = NewRgn();
        RectRgn(mask, &r);
        (**o).maskRgn = obj::toId(mask);
        UniObj** u = newUniversalHandleTypes(o, SolPasteTypeUniversal);
        EXPECT_NE(u, nullptr);
        SolPasteParam& p = reinterpret_cast<AreaTypeUni*>(*u)->param;
        p.baseColor16 = 0x4210;
        p.baseColor32 = 0x808080;
        p.levelShift = 3;
        p.outside = 200;
        p.inside = -200;
        p.version = 0x0201;
        p.set.posDiffX = 20;
        p.set.posDiffY = 20;
        p.set.shapeDiff = 50;
        p.result = p.set;
        return o;
    }

    // The camera shows the generated board with a solder-mask field under the pads and grey paste
    // printed on each pad, moved by the given board-world pixels.
    void printBoard(const std::map<int, int>& shiftedBy) {
        cv::Mat shown = sim::generatedBoardImage().clone();
        const sim::StagePoint at = stageAtField(kBoardField);
        const long cx = at.x * 200 / 500, cy = at.y * 200 / 500;
        auto toBoard = [&](Rect r) {
            return cv::Rect(int(cx - 320 + 2 * (r.left - kBoardWorld.left)),
                            int(cy - 240 + 2 * (r.top - kBoardWorld.top)), 2 * (r.right - r.left),
                            2 * (r.bottom - r.top));
        };
        shown(toBoard(Rect{short(kBoardWorld.top + 10), short(kBoardWorld.left + 8),
                           short(kBoardWorld.top + 220), short(kBoardWorld.left + 300)}))
            .setTo(cv::Scalar(40, 90, 30));
        for (int k = 0; k < 20; ++k) {
            Rect r = pad(k);
            const auto s = shiftedBy.find(k);
            if (s != shiftedBy.end()) OffsetRect(&r, short(s->second), 0);
            shown(toBoard(r)).setTo(cv::Scalar(165, 165, 165));
        }
        ASSERT_TRUE(q7n::test::writePicture(printedPath.string(), shown));
        closeCamera();
        static std::atomic<int> n{0};
        const std::string socket =
            (std::filesystem::temp_directory_path() /
             ("q7n-paste-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
                .string();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 0;
        o.boardImagePath = printedPath.string();
        o.noise = kNoise;
        fieldCamera = std::make_unique<sim::SimCamera>(sim, *stage, o);
        fieldCamera->lights().setLevels(255, 255, 0, 0);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        int frames = 0;
        for (int tries = 0; tries < 200 && frames < 3; ++tries) frames += sgidle() != 0 ? 1 : 0;
        ASSERT_EQ(frames, 3) << "the camera sends no frames";
    }
    void closeCamera() {
        if (!fieldCamera) return;
        closeSimulatedCameraPath();
        fieldCamera.reset();
    }

    std::filesystem::path printedPath =
        std::filesystem::temp_directory_path() / ("q7n-printed-paste-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<imaging::BlockFindingHooks>::Scoped keepFinder;
    hooks::Hooks<imaging::SolderPaintHooks>::Scoped keepPaint;
};

TEST_F(AreaBoard, OnlyTheTwoShiftedDepositsAreNGAndTheTotalsAreThePasses) {
    std::vector<OBJ**> objs;
    for (int k = 0; k < 20; ++k) objs.push_back(areaObject(pad(k)));
    teach();
    const std::set<int> shifted{6, 13};
    printBoard({{6, 8}, {13, 8}}); // 40 board units off, twice the limit

    gSolderAreaResult = gSolderAreaOrigin = 0;
    gSendSolderRate = 0;
    ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kBoardField, false));
    for (OBJ** o : objs) {
        (**o).inspected = 0;
        checkObjOne(nullptr, gWorld, o);
    }

    float goodFound = 0, goodTaught = 0, ngTaught = 0;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        OBJ** o = objs[size_t(k)];
        const SolPasteParam& p = (**measure::areaRecordOf(o)).param;
        EXPECT_EQ(+(**o).inspected, 1);
        if (shifted.count(k)) {
            EXPECT_TRUE(isNG(o));
            EXPECT_EQ((**o).ngCode, measure::kAreaShifted);
            EXPECT_NEAR(p.result.posDiffX, 40, 5);
            ngTaught += float(p.set.dots);
        } else {
            EXPECT_FALSE(isNG(o));
            EXPECT_EQ((**o).ngCode, 0);
            goodFound += float(p.set.dots + p.result.dots);
            goodTaught += float(p.set.dots);
        }
        EXPECT_EQ(p.set.dots, 20 * 14);
    }
    // A good deposit is one pass; a shifted one is retried twice with the level shift and twice
    // with the sense (R = 1) and stays shifted: five passes, each finding about its taught area.
    EXPECT_EQ(gSendSolderRate, 1);
    EXPECT_FLOAT_EQ(gSolderAreaOrigin, goodTaught + 5 * ngTaught);
    const float ngFound = gSolderAreaResult - goodFound;
    EXPECT_GT(ngFound, 5 * ngTaught * 0.7f);
    EXPECT_LT(ngFound, 5 * ngTaught * 1.3f);
}

} // namespace
} // namespace q7n::test
