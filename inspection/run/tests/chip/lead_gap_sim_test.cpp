// Lead-gap objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board whose field holds lead rows turned by quarter turns, clean and with a
// solder bridge, and the run's per-object judgement inspects them with objects of each version.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "checks/chip/chip.h"
#include "checks/chip/tests/lead_rows.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/shell_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "sim/camera_sim.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace {

constexpr LongPoint kGapField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's
// placement by.
constexpr int kCentreX = 2000, kCentreY = 1600;
constexpr int kMarkX = kCentreX - 280, kMarkY = kCentreY - 200, kMarkSize = 8;
constexpr UInt16 kGapVersions[] = {0x0000, 0x8005, 0xC005};

struct PlacedRow {
    int angle = 0;
    bool bridged = false;
    int x = 0, y = 0; // the row world's top-left on the board
    LeadRow row;
};

class LeadGapOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        inspection::shellPort().pauseButtonOn = [] { return false; };
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass

        // A plain dark board with eight rows in two bands: every quarter turn clean and bridged.
        cv::Mat board(3072, 4096, CV_8UC3, cv::Scalar(40, 40, 40));
        int n = 0;
        for (bool bridged : {false, true})
            for (int angle : {0, 90, 180, 270}) {
                LeadRowSpec s;
                s.leads = 6;
                s.pitch = 14;
                s.angle = angle;
                s.seed = unsigned(11 + n);
                if (bridged) s.bridges = {2};
                PlacedRow p;
                p.angle = angle;
                p.bridged = bridged;
                p.x = kCentreX - 280 + (n % 4) * 150;
                p.y = kCentreY - 170 + (n / 4) * 170;
                p.row = makeLeadRow(s);
                ASSERT_NE(p.row.world, nullptr);
                paste(board, p);
                rows.push_back(std::move(p));
                ++n;
            }
        board(cv::Rect(kMarkX, kMarkY, kMarkSize, kMarkSize)).setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), board));
    }
    void TearDown() override {
        clearObj();
        std::filesystem::remove(boardPath);
        RunOnSimulatorTest::TearDown();
    }

    // The row world's pixels into the board picture (BGR).
    static void paste(cv::Mat& board, const PlacedRow& p) {
        PixMapHandle pm = GetGWorldPixMap(p.row.world);
        const Rect b = (**pm).bounds;
        for (int v = b.top; v < b.bottom; ++v)
            for (int h = b.left; h < b.right; ++h) {
                const UInt32 px = load32(pixelAddress(pm, h, v));
                board.at<cv::Vec3b>(p.y + v, p.x + h) =
                    cv::Vec3b(UInt8(px & 0xFF), UInt8((px >> 8) & 0xFF), UInt8((px >> 16) & 0xFF));
            }
    }

    OBJ** gapObject(const PlacedRow& p, UInt16 flags, int dx, int dy) {
        OBJ** o = newObj();
        (**o).kind = kKindICGAP;
        (**o).rect = p.row.row;
        OffsetRect(&(**o).rect, short(p.x + dx), short(p.y + dy));
        (**o).moveX = kGapField.h;
        (**o).moveY = kGapField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).picNum = 1;
        obj::set<UInt16>(o, kObjGapFlags, flags);
        obj::set<UInt16>(o, kObjGapMark, 0x0201);
        obj::set<SInt16>(o, kObjGapLevel, flags == 0 ? 16 : 0);
        if (flags != 0) obj::set<UInt8>(o, kObjGapCountCheck, 1);
        return o;
    }

    std::vector<PlacedRow> rows;
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-leadgap-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(LeadGapOnSimulator, CleanRowsPassAndBridgedOnesAreNG9AtTheBridge) {
    openFieldCamera(boardPath);
    ASSERT_TRUE(Aptp(kGapField.h, kGapField.v));
    doSGIdleIdle();
    ASSERT_NE(gVDWorld, nullptr);
    int dx = 0, dy = 0;
    ASSERT_TRUE(markedFieldOrigin(kMarkX, kMarkY, dx, dy)) << "the field shows the marked board";
    for (const PlacedRow& p : rows)
        for (UInt16 flags : kGapVersions) {
            SCOPED_TRACE("turned " + std::to_string(p.angle) + (p.bridged ? ", bridged" : ", clean") +
                         ", flags " + std::to_string(flags));
            OBJ** o = gapObject(p, flags, dx, dy);
            EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
            std::vector<LegShortInfo> points;
            if (Handle list = obj::pointMem(o)) {
                const long n = GetHandleSize(list) / long(sizeof(LegShortInfo));
                for (long i = 0; i < n; ++i) {
                    LegShortInfo e;
                    std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
                    if (e.type == 2) points.push_back(e);
                }
            }
            if (!p.bridged) {
                EXPECT_FALSE((**o).flags & kObjFlagNG) << "NG code " << (**o).ngCode;
                EXPECT_TRUE(points.empty());
                if (flags != 0) {
                    EXPECT_EQ(obj::get<UInt8>(o, kObjGapCountLearned), p.row.gaps);
                }
                continue;
            }
            EXPECT_TRUE((**o).flags & kObjFlagNG);
            EXPECT_EQ((**o).ngCode, 9);
            ASSERT_EQ(points.size(), 1u);
            // the bridge in field coordinates; the point is a whole pixel on the gap's middle line
            const LeadRow::Bridge& b = p.row.bridges[0];
            const double bh = b.h + p.x + dx, bv = b.v + p.y + dy;
            const Point pt{points[0].rect.top, points[0].rect.left};
            if (p.angle == 0 || p.angle == 180)
                EXPECT_LE(std::abs(pt.h - bh), 1.0) << pt.h << " for " << bh;
            else
                EXPECT_LE(std::abs(pt.v - bv), 1.0) << pt.v << " for " << bv;
        }
}

} // namespace
} // namespace q7n::test
