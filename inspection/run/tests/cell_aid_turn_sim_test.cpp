// The cell aid's turn from the fiducial marks on the simulated machine: the board is taught as
// generated, then shown turned by 1.5 degrees about the field; the position aid measures the two
// round markers beside the field, the stage goes where the field truly lies, and the cell aid
// (told to take its angle from the marks) turns the live frame back before it measures the
// field's remaining shift, so that the field's parts are judged where they were taught.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/dispatch.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/tests/far_side_stage_fixture.h"
#include "inspection/view_zoom.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace cell_aid_turn {
namespace {

constexpr Rect kTv{20, 20, 500, 660};
constexpr double kTurnDegrees = 1.5;
// The field, and the two markers 1,200 stage units (480 board pixels) either side of it.
const LongPoint kField{43000, 38000}, kMaster{44200, 38000}, kSecond{41800, 38000};
constexpr UInt32 kOwnParameters = 1u << 12;
constexpr SInt16 kPassMark = 88;
constexpr int kPartSearch = 2;

std::filesystem::path tempFile(const std::string& what, const char* ext) {
    static std::atomic<int> n{0};
    return std::filesystem::temp_directory_path() /
           ("q7n-cellaid-turn-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ext);
}

class CellAidTurnOnSimulator : public FarSideStageTest {
protected:
    void SetUp() override {
        FarSideStageTest::SetUp();
        startFarSideStage(kTv);
        learnStage(kField);

        inspection::shellPort().runMessageLine = [](const char*) {};

        prepareRunJudgement();

        savedSide = gSide;
        gSide = 0;
        mainAid[0] = subAid[0] = AidParam{};
        master = markerObject(-1, kMaster);
        second = markerObject(-2, kSecond);
        setHeadObjSide(head, 0);
        drawBoards();
    }
    void TearDown() override {
        closeCamera();
        disposeCellAidLists(head);
        for (OBJ** o : {master, second}) disposeBlockMarkerHandle(o);
        setHeadObjSide(nullptr, 0);
        clearObj(head);
        mainAid[0] = subAid[0] = AidParam{};
        gSide = savedSide;
        origin.reset();
        stage.reset();
        std::filesystem::remove(taughtPath);
        std::filesystem::remove(turnedPath);
        FarSideStageTest::TearDown();
    }

    // A commanded position's board pixel (one board pixel is 2.5 stage units).
    cv::Point2d boardPixel(LongPoint p) const {
        return cv::Point2d(physicalX(p.h), physicalY(p.v)) * (200.0 / 500.0);
    }
    // The taught board and the same board turned about the field, each with a plain patch and a
    // bright disc at each marker's place.
    void drawBoards() {
        const cv::Mat base = sim::generatedBoardImage();
        const cv::Point2d centre = boardPixel(kField);
        // The field's frame (up to 1280 x 960 pixels) and the markers lie on the board.
        ASSERT_TRUE(centre.x > 700 && centre.y > 520 && centre.x < base.cols - 700 &&
                    centre.y < base.rows - 520)
            << centre.x << "," << centre.y;
        const cv::Mat turn = cv::getRotationMatrix2D(centre, kTurnDegrees, 1.0);
        cv::Mat turned;
        cv::warpAffine(base, turned, turn, base.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        auto markers = [&](cv::Mat& img, bool turnedPlaces) {
            for (LongPoint p : {kMaster, kSecond}) {
                cv::Point2d at = boardPixel(p);
                if (turnedPlaces) {
                    at = cv::Point2d(
                        turn.at<double>(0, 0) * at.x + turn.at<double>(0, 1) * at.y + turn.at<double>(0, 2),
                        turn.at<double>(1, 0) * at.x + turn.at<double>(1, 1) * at.y + turn.at<double>(1, 2));
                }
                cv::rectangle(img, cv::Rect(int(at.x) - 80, int(at.y) - 80, 160, 160), cv::Scalar(40, 90, 30),
                              cv::FILLED);
                cv::circle(img, cv::Point(int(std::lround(at.x * 16)), int(std::lround(at.y * 16))), 24 * 16,
                           cv::Scalar(235, 240, 245), cv::FILLED, cv::LINE_AA, 4);
            }
        };
        cv::Mat taught = base.clone();
        markers(taught, false);
        markers(turned, true);
        ASSERT_TRUE(q7n::test::writePicture(taughtPath.string(), taught));
        ASSERT_TRUE(q7n::test::writePicture(turnedPath.string(), turned));
    }
    void openCamera(const std::filesystem::path& boardPath) {
        closeCamera();
        socket = tempFile("cam", ".sock").string();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = boardPath.string();
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        simCamera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
    }
    void closeCamera() {
        if (!simCamera) return;
        closeSimulatedCameraPath();
        simCamera.reset();
    }

    OBJ** fieldObject(short kind, Rect r) {
        OBJ** o = newObj(&head);
        (**o).kind = kind;
        (**o).rect = r;
        (**o).moveX = kField.h;
        (**o).moveY = kField.v;
        (**o).flags |= kObjFlagZoomed; // judged on the live frame
        return o;
    }
    OBJ** part(Rect r) {
        OBJ** o = fieldObject(0, r);
        (**o).flags |= kOwnParameters;
        (**o).kindWord44 = kPassMark;
        (**o).searchMargin = SInt8(kPartSearch);
        (**o).searchMargins = UInt16(kPartSearch | kPartSearch << 8);
        (**o).score = 100;
        clearInfo(o);
        EXPECT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &r)));
        return o;
    }
    void captureField() {
        ASSERT_TRUE(camera::moveAndCaptre(nullptr, gWorld, kField));
        ASSERT_NE(gVDWorld, nullptr);
    }
    int ngParts(bool withCellAid) {
        int ng = 0;
        for (OBJ** o = head; o; o = obj::next(o)) {
            if ((**o).kind < 0 || ((**o).kind == 6 && !withCellAid)) continue;
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            EXPECT_TRUE(checkObjects(nullptr, gVDWorld, o));
            if ((**o).kind == 0 && ((**o).flags & kObjFlagNG)) ++ng;
        }
        return ng;
    }

    std::string socket;
    // Uncompressed pictures: as lossless as PNG, without the seconds of compressing a whole board.
    std::filesystem::path taughtPath = tempFile("taught", ".png"), turnedPath = tempFile("turned", ".png");
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardScopePort;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    OBJ** master = nullptr;
    OBJ** second = nullptr;
    long savedSide = 0;
};

TEST_F(CellAidTurnOnSimulator, AFieldTurnedByTheBoardIsTurnedBackByTheMarksAngle) {
    openCamera(taughtPath);
    captureField();
    Rect r = (**GetGWorldPixMap(gVDWorld)).bounds;
    const short ch = short((r.left + r.right) / 2), cv = short((r.top + r.bottom) / 2);
    InsetRect(&r, 60, 60);
    OBJ** aid = fieldObject(6, r);
    ASSERT_TRUE(newUniversalHandleTypes(aid, kCellAid2TypeUniversal));
    // Parts near the frame's corners, where the turn moves them most.
    const short dh = short((r.right - r.left) / 2 - 40), dv = short((r.bottom - r.top) / 2 - 40);
    for (Rect p : {Rect{short(cv - dv - 24), short(ch - dh - 24), short(cv - dv + 24), short(ch - dh + 24)},
                   Rect{short(cv + dv - 24), short(ch + dh - 24), short(cv + dv + 24), short(ch + dh + 24)},
                   Rect{short(cv - dv - 24), short(ch + dh - 24), short(cv - dv + 24), short(ch + dh + 24)}})
        part(p);
    EXPECT_EQ(ngParts(true), 0) << "the taught board";
    AdjustPosList** list = cellaid::attachedList(aid);
    ASSERT_NE(list, nullptr);
    const UInt32 fromMarks = kAidAngleFromMarks;
    std::memcpy(reinterpret_cast<UInt8*>(*list) + adjust::kListAidFlags, &fromMarks, 4);

    openCamera(turnedPath);
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 0));
    captureField();
    EXPECT_GT(ngParts(false), 0) << "the turn moves the parts beyond their search";
    captureField();
    EXPECT_EQ(ngParts(true), 0);
    SInt32 angle = 0;
    std::memcpy(&angle, reinterpret_cast<const UInt8*>(*getUniversalHandle(aid, kCellAid2TypeUniversal)) + 36,
                4);
    EXPECT_NEAR(std::abs(angle), kTurnDegrees * 100, 20) << "hundredths of a degree";
    EXPECT_EQ((**aid).ngCode, 0);
}

} // namespace
} // namespace cell_aid_turn
} // namespace q7n::test
