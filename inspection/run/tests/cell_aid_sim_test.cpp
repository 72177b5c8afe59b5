// The cell aid on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows the generated board, and the run's per-object judgement inspects one field whose
// parts were taught on that board. A second board is the same one drawn shifted by (6, -4) pixels:
// with the cell-aid object judged first the parts are found where they were taught, without it
// they lie beyond their search margins.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace {

constexpr LongPoint kField{24500, 4000}; // the stage runs against X: board pixel (2000, 1600)
constexpr int kShiftH = 6, kShiftV = -4;
// The parts' own judgement: their own parameters, a pass mark of 88 % and two pixels of search.
constexpr UInt32 kOwnParameters = 1u << 12;
constexpr SInt16 kPassMark = 88;
constexpr int kPartSearch = 2;
// The hue and saturation thresholds and the hue grace of a machine tuned to its boards.

std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-cellaid-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class CellAidOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        savedSide = gSide;
        gSide = 0;

        const cv::Mat board = sim::generatedBoardImage();
        cv::Mat shifted(board.size(), board.type(), cv::Scalar(0, 0, 0));
        board(cv::Rect(0, 0, board.cols - kShiftH, board.rows + kShiftV))
            .copyTo(shifted(cv::Rect(kShiftH, -kShiftV, board.cols - kShiftH, board.rows + kShiftV)));
        ASSERT_TRUE(q7n::test::writePicture(goodPath.string(), board));
        ASSERT_TRUE(q7n::test::writePicture(shiftedPath.string(), shifted));
    }
    void TearDown() override {
        closeCamera();
        disposeCellAidLists(getHeadObj());
        clearObj();
        gSide = savedSide;
        std::filesystem::remove(goodPath);
        std::filesystem::remove(shiftedPath);
        RunOnSimulatorTest::TearDown();
    }

    void openCamera(const std::filesystem::path& boardPath) {
        closeCamera();
        socket = cameraSocket();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.boardImagePath = boardPath.string();
        camera = std::make_unique<sim::SimCamera>(sim, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
    }
    void closeCamera() {
        if (!camera) return;
        closeSimulatedCameraPath();
        camera.reset();
    }
    // The field as the run captures it: the stage moved there and one frame grabbed. The objects
    // are zoomed: they are judged on the live frame, whose pixels are the board picture's.
    void captureField() {
        ASSERT_TRUE(Aptp(kField.h, kField.v));
        doSGIdleIdle();
        ASSERT_NE(gVDWorld, nullptr);
    }

    OBJ** cellAidObject() {
        OBJ** o = newObj();
        (**o).kind = 6;
        Rect r = (**GetGWorldPixMap(gVDWorld)).bounds;
        InsetRect(&r, 60, 60);
        (**o).rect = r;
        (**o).moveX = kField.h;
        (**o).moveY = kField.v;
        (**o).flags |= kObjFlagZoomed;
        EXPECT_TRUE(newUniversalHandleTypes(o, kCellAid2TypeUniversal));
        return o;
    }
    // A part taught on the captured field: its picture is the field there.
    OBJ** part(Rect r) {
        OBJ** o = newObj();
        (**o).kind = 0;
        (**o).rect = r;
        (**o).moveX = kField.h;
        (**o).moveY = kField.v;
        (**o).flags |= kOwnParameters | kObjFlagZoomed;
        (**o).kindWord44 = kPassMark;
        (**o).searchMargin = SInt8(kPartSearch);
        (**o).searchMargins = UInt16(kPartSearch | kPartSearch << 8);
        (**o).score = 100;
        clearInfo(o);
        EXPECT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &r)));
        return o;
    }
    // Judges the field's objects in list order, the cell-aid object only when asked; the NG parts.
    int ngParts(bool withCellAid) {
        int ng = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if ((**o).kind == 6 && !withCellAid) continue;
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            EXPECT_TRUE(checkObjects(nullptr, gVDWorld, o));
            if ((**o).kind == 0 && ((**o).flags & kObjFlagNG)) ++ng;
        }
        return ng;
    }

    std::string socket;
    std::unique_ptr<sim::SimCamera> camera;
    // Uncompressed pictures: as lossless as PNG, without the seconds of compressing a whole board.
    std::filesystem::path goodPath =
        std::filesystem::temp_directory_path() / ("q7n-cellaid-good-" + std::to_string(::getpid()) + ".png");
    std::filesystem::path shiftedPath = std::filesystem::temp_directory_path() /
                                        ("q7n-cellaid-shifted-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    long savedSide = 0;
};

TEST_F(CellAidOnSimulator, AShiftedBoardIsGoodWithTheCellAidAndNGWithout) {
    openCamera(goodPath);
    captureField();
    OBJ** aid = cellAidObject();
    const Rect b = (**GetGWorldPixMap(gVDWorld)).bounds;
    const short ch = short((b.left + b.right) / 2), cv = short((b.top + b.bottom) / 2);
    for (Rect r : {Rect{short(cv - 120), short(ch - 160), short(cv - 72), short(ch - 112)},
                   Rect{short(cv - 24), short(ch - 24), short(cv + 24), short(ch + 24)},
                   Rect{short(cv + 72), short(ch + 112), short(cv + 120), short(ch + 160)}})
        part(r);
    // The taught board: the first cell aid teaches, and every part is good.
    EXPECT_EQ(ngParts(true), 0);
    AdjustPosList** list = cellaid::attachedList(aid);
    ASSERT_NE(list, nullptr);

    openCamera(shiftedPath);
    captureField();
    EXPECT_GT(ngParts(false), 0) << "the shift lies beyond the parts' own search";

    captureField();
    EXPECT_EQ(ngParts(true), 0);
    EXPECT_EQ((**aid).ngCode, 0);
    const Point offset = GetAdjustPosRecOffset(GetAdjustPosRecord(cellaid::attachedList(aid), 0));
    EXPECT_EQ(std::abs(offset.h), std::abs(kShiftH));
    EXPECT_EQ(std::abs(offset.v), std::abs(kShiftV));
}

} // namespace
} // namespace q7n::test
