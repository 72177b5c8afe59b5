// Four QFPs on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board whose field holds four QFPs placed at 0, 90, 180 and 270 degrees, and the
// run's per-object judgement inspects them. The objects are taught on the clean board (their
// picture, a search margin and the editor's record with eight leads a side); on the faulty board
// every IC lies 3 pixels right of its taught place with one darkened lead and one bridged gap on
// the side that the placement turns to the top.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "checks/chip/chip.h"
#include "checks/chip/tests/ic_images.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {

using chip::test::IcImage;
using chip::test::IcKind;

constexpr LongPoint kICField{24500, 4000};
// The board pixel the field is centred on, and a white square the test finds the field's
// placement by.
constexpr int kICCentreX = 2000, kICCentreY = 1600;
constexpr int kICMarkX = kICCentreX - 300, kICMarkY = kICCentreY - 220, kICMarkSize = 8;
constexpr int kLeadsASide = 8, kICShift = 3;
// The side each placement turns to the top of the part, where its faults lie.
constexpr int kFaultSide[4] = {2, 1, 3, 0};

struct PlacedIC {
    int quarter = 0;  // placement angle / 90
    int x = 0, y = 0; // top-left on the clean board
    IcImage clean, faulty;
};

class ICOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        iniDiffCell(); // the result message table
        prepareRunJudgement();
        for (int slot = 20; slot <= 26; ++slot) setUniInspectionResultMessage(slot, "");

        cv::Mat clean(3072, 4096, CV_8UC3, cv::Scalar(40, 70, 30));
        cv::Mat faulty = clean.clone();
        for (int q = 0; q < 4; ++q) {
            PlacedIC p;
            p.quarter = q;
            p.clean = chip::test::drawIc({IcKind::QFP, kLeadsASide, 20, unsigned(40 + q)});
            p.faulty = p.clean;
            chip::test::spoilLeadPart(p.faulty, kFaultSide[q], 2);
            chip::test::bridgeLeads(p.faulty, kFaultSide[q], 5);
            p.x = kICCentreX - 215 + (q % 2) * 230;
            p.y = kICCentreY - 215 + (q / 2) * 230;
            paste(clean, p.clean, p.x, p.y);
            paste(faulty, p.faulty, p.x + kICShift, p.y);
            ics.push_back(std::move(p));
        }
        for (cv::Mat* m : {&clean, &faulty})
            (*m)(cv::Rect(kICMarkX, kICMarkY, kICMarkSize, kICMarkSize)).setTo(cv::Scalar(255, 255, 255));
        ASSERT_TRUE(q7n::test::writePicture(cleanPath.string(), clean));
        ASSERT_TRUE(q7n::test::writePicture(faultyPath.string(), faulty));
    }
    void TearDown() override {
        clearObj();
        for (int slot = 20; slot <= 26; ++slot) setUniInspectionResultMessage(slot, "");
        std::filesystem::remove(cleanPath);
        std::filesystem::remove(faultyPath);
        RunOnSimulatorTest::TearDown();
    }

    static void paste(cv::Mat& board, const IcImage& im, int left, int top) {
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const std::uint8_t* p =
                    im.bytes.data() + (std::size_t(y) * std::size_t(im.width) + std::size_t(x)) * 4;
                board.at<cv::Vec3b>(top + y, left + x) = cv::Vec3b(p[3], p[2], p[1]);
            }
    }

    // Taught as the IC editor leaves a free object: its place, its picture, a search margin of 8
    // pixels, its placement angle, and its record expecting eight leads on every side.
    OBJ** icObject(const PlacedIC& p, int offsetX, int offsetY) {
        OBJ** o = newObj();
        (**o).kind = kKindICType;
        (**o).rect = Rect{short(p.y + offsetY), short(p.x + offsetX), short(p.y + offsetY + p.clean.height),
                          short(p.x + offsetX + p.clean.width)};
        (**o).moveX = kICField.h;
        (**o).moveY = kICField.v;
        (**o).flags |= kObjFlagZoomed;
        (**o).rollFlag = SInt16(p.quarter);
        (**o).searchMargins = (8 << 8) | 8;
        EXPECT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &(**o).rect)));
        IC_Check_Param param;
        Default_IC_Check_Param(&param);
        for (SInt16& n : param.numofLead) n = kLeadsASide;
        LeadParams2OH(o, &param);
        return o;
    }

    // The clean board in the IC field, and where its marked origin shows: the ICs' taught places
    // are measured from it.
    void showCleanField() {
        captureField(cleanPath, kICField);
        ASSERT_TRUE(markedFieldOrigin(kICMarkX, kICMarkY, dx, dy)) << "the field shows the marked board";
    }
    // The i-th IC taught at its place in the field shown by showCleanField.
    OBJ** ic(int i) { return icObject(ics[std::size_t(i)], dx, dy); }

    SInt16 judge(OBJ** o) {
        (**o).inspected = 0;
        (**o).flags &= ~kObjFlagNG;
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        return (**o).ngCode;
    }

    std::vector<PlacedIC> ics;
    int dx = 0, dy = 0;
    std::filesystem::path cleanPath =
        std::filesystem::temp_directory_path() / ("q7n-icsim-clean-" + std::to_string(::getpid()) + ".png");
    std::filesystem::path faultyPath =
        std::filesystem::temp_directory_path() / ("q7n-icsim-faulty-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
};

} // namespace q7n::test
