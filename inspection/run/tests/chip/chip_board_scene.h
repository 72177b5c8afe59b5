// A field of five 0805 chips judged by the run on the simulated machine. The camera simulator shows
// the board picture, whose field is the chips under white light from above, and the capture puts
// that frame in the white-lit DOAL slot (world 1) as the DOAL step sorts it. The simulator renders
// one picture under per-channel light factors and cannot show how the other lightings light a chip
// differently (electrode faces, fillet slopes, body), so the field's worlds 2, 3 and 9 (the raw
// DOAL frame) are drawn into their slots after the capture as chip_images.h draws them: at twice
// the field's size, blurred and noisy, then reduced the way the camera layer reduces.
//
// The objects are taught as the system teaches them: made in the object list at the field's stage
// position, zoomed (judged on the camera frame), given the captured picture and the chip record
// that the measurement makes of the good board, with the editor's default limits.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "checks/chip/chip.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/tests/chip_images.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/camera_sim.h"
#include "tests/support/test_pictures.h"

namespace q7n::test::chipboard {

using chipimg::ChipDims;
using chipimg::ChipWorlds;
using chipimg::RGB;

// The field: the stage there shows board-picture pixels (1680, 1360) to (2320, 1840).
constexpr LongPoint kChipField{24500, 4000};
constexpr int kFieldW = 640, kFieldH = 480;
constexpr int kFieldLeft = 2000 - kFieldW / 2, kFieldTop = 1600 - kFieldH / 2;
constexpr int kBoardPictureW = 2400, kBoardPictureH = 2000;

// What differs on the board judged from the taught one.
enum class ChipFault { None, Moved, Turned, Shifted, Recoloured, Missing };

// The good chip of the moved case lies this far right of its taught place; the turned one this
// many degrees; the shifted one a third of its width across its pads (upwards).
constexpr int kMovedBy = 6;
constexpr double kTurnedBy = 8.0;
// The limits of the turned and the shifted chip.
constexpr SInt16 kAngleLimit = 6, kShiftLimit = 20;
// The body size limit of the turned chip.
constexpr float kTightBodySize = 0.9f;
// The recoloured body: a strongly chromatic brown-red in every lighting.
constexpr RGB kRecolouredBody[4] = {{120, 50, 30}, {110, 45, 28}, {100, 40, 25}, {90, 35, 22}};

// The lighting world of each image slot of a field (slot 3: the raw DOAL frame, world 9).
constexpr int kFieldWorlds[4] = {1, 2, 3, 9};

struct ChipPlace {
    Point at; // top-left of the object in the field (v, h)
    ChipFault fault;
};
constexpr std::array<ChipPlace, 5> kChipPlaces{{
    {{40, 40}, ChipFault::Moved},
    {{40, 250}, ChipFault::Turned},
    {{40, 460}, ChipFault::Shifted},
    {{270, 40}, ChipFault::Recoloured},
    {{270, 250}, ChipFault::Missing},
}};

// The chip's geometry in its object (chip frame; landscape, so the same as the object's).
struct ChipGeometry {
    int along = 0, across = 0;
    Rect leftFillet{}, leftElectrode{}, body{}, rightElectrode{}, rightFillet{};
};
inline ChipGeometry chipGeometry() {
    const ChipDims d = chipimg::chipDims(chipimg::ChipSize::C0805);
    const int margin = d.fillet + std::max(6, d.length / 5);
    ChipGeometry g;
    g.along = d.length + 2 * margin;
    g.across = d.width * 2;
    const int y0 = (g.across - d.width) / 2, y1 = y0 + d.width, x0 = margin, x1 = margin + d.length;
    g.leftElectrode = Rect{short(y0), short(x0), short(y1), short(x0 + d.electrode)};
    g.rightElectrode = Rect{short(y0), short(x1 - d.electrode), short(y1), short(x1)};
    g.body = Rect{short(y0), short(x0 + d.electrode), short(y1), short(x1 - d.electrode)};
    g.leftFillet = Rect{short(y0 + 1), short(x0 - d.fillet), short(y1 - 1), short(x0)};
    g.rightFillet = Rect{short(y0 + 1), short(x1), short(y1 - 1), short(x1 + d.fillet)};
    return g;
}
inline Rect chipObjectRect(const ChipPlace& p) {
    const ChipGeometry g = chipGeometry();
    return Rect{p.at.v, p.at.h, short(p.at.v + g.across), short(p.at.h + g.along)};
}

inline Rect chipOffset(Rect r, int dh, int dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

// One chip at twice the size in a patch of the board colour that reaches pad board pixels beyond
// its object, turned about the chip's centre when asked.
inline cv::Mat chipPatch(const ChipPlace& p, bool faulty, int slot, int pad) {
    const ChipGeometry g = chipGeometry();
    const chipimg::WorldLook look = chipimg::chipLook(kFieldWorlds[slot], false, false);
    const ChipFault fault = faulty ? p.fault : ChipFault::None;
    cv::Mat patch(2 * (g.across + 2 * pad), 2 * (g.along + 2 * pad), CV_8UC3,
                  cv::Scalar(look.board.r, look.board.g, look.board.b));
    // The chip is moved across its pads, upwards, by a third of its width; the pads stay.
    const int lift = fault == ChipFault::Shifted ? -(g.leftElectrode.bottom - g.leftElectrode.top) / 3 : 0;
    ChipWorlds::paintShape(patch, chipOffset(g.leftFillet, pad, pad), look.fillet);
    ChipWorlds::paintShape(patch, chipOffset(g.rightFillet, pad, pad), look.fillet);
    if (fault != ChipFault::Missing) {
        const RGB body = fault == ChipFault::Recoloured ? kRecolouredBody[slot] : look.body;
        ChipWorlds::paintShape(patch, chipOffset(g.body, pad, pad + lift), body);
        ChipWorlds::paintShape(patch, chipOffset(g.leftElectrode, pad, pad + lift), look.electrode);
        ChipWorlds::paintShape(patch, chipOffset(g.rightElectrode, pad, pad + lift), look.electrode);
    }
    if (fault == ChipFault::Turned) {
        const cv::Point2f centre(float(g.along + 2 * pad) - 0.5f, float(g.across + 2 * pad) - 0.5f);
        const cv::Mat turn = cv::getRotationMatrix2D(centre, -kTurnedBy, 1.0);
        cv::warpAffine(patch, patch, turn, patch.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    return patch;
}

// The field's lighting worlds (RGB, field size), the good board or the faulty one.
inline std::array<cv::Mat, 4> chipFieldImages(bool faulty, unsigned seed) {
    constexpr int kPad = 24;
    constexpr double kBlur = 0.6; // board pixels
    constexpr int kNoise = 3;
    std::array<cv::Mat, 4> out;
    cv::RNG random(seed);
    for (int slot = 0; slot < 4; ++slot) {
        const chipimg::WorldLook look = chipimg::chipLook(kFieldWorlds[slot], false, false);
        cv::Mat twice(2 * kFieldH, 2 * kFieldW, CV_8UC3,
                      cv::Scalar(look.board.r, look.board.g, look.board.b));
        for (const ChipPlace& p : kChipPlaces) {
            const int dh = faulty && p.fault == ChipFault::Moved ? kMovedBy : 0;
            const cv::Mat patch = chipPatch(p, faulty, slot, kPad);
            patch.copyTo(
                twice(cv::Rect(2 * (p.at.h - kPad + dh), 2 * (p.at.v - kPad), patch.cols, patch.rows)));
        }
        cv::GaussianBlur(twice, twice, cv::Size(0, 0), 2 * kBlur);
        cv::Mat noise(twice.size(), CV_16SC3), wide;
        random.fill(noise, cv::RNG::UNIFORM, -kNoise, kNoise + 1);
        twice.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(twice, CV_8UC3);
        // The camera layer's reduction keeps every second pixel.
        cv::Mat field(kFieldH, kFieldW, CV_8UC3);
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x) field.at<cv::Vec3b>(y, x) = twice.at<cv::Vec3b>(2 * y, 2 * x);
        out[std::size_t(slot)] = field;
    }
    return out;
}

// The board picture the camera simulator shows (BGR): the field under the first lighting world.
inline cv::Mat chipBoardPicture(const cv::Mat& worldOne) {
    const RGB board = chipimg::chipLook(1, false, false).board;
    cv::Mat picture(kBoardPictureH, kBoardPictureW, CV_8UC3, cv::Scalar(board.b, board.g, board.r));
    cv::Mat bgr;
    cv::cvtColor(worldOne, bgr, cv::COLOR_RGB2BGR);
    bgr.copyTo(picture(cv::Rect(kFieldLeft, kFieldTop, kFieldW, kFieldH)));
    return picture;
}

// The run's judgement of chip objects over a field of the simulated machine.
class ChipBoardOnSimulator : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        iniSysConfig();
        prepareRunJudgement();
        savedSide = gSide;
        gSide = 0;
        savedDOAL = gHasDOAL;
        savedDOAL2 = gHasDOAL2;
        saved198 = gMMCBIs198_RGB;
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = 0;
        for (int slot = 15; slot <= 19; ++slot) setUniInspectionResultMessage(slot, "");
        // The run reaches the chip check as the application registers it.
        good = chipFieldImages(false, 11);
        faulty = chipFieldImages(true, 12);
        ASSERT_TRUE(q7n::test::writePicture(goodPath.string(), chipBoardPicture(good[0])));
        ASSERT_TRUE(q7n::test::writePicture(faultyPath.string(), chipBoardPicture(faulty[0])));
    }
    void TearDown() override {
        closeFieldCamera();
        clearObj();
        q7n::camera::disposeDOALWorlds();
        gHasDOAL = savedDOAL;
        gHasDOAL2 = savedDOAL2;
        gMMCBIs198_RGB = saved198;
        gSide = savedSide;
        for (int slot = 15; slot <= 19; ++slot) setUniInspectionResultMessage(slot, "");
        std::filesystem::remove(goodPath);
        std::filesystem::remove(faultyPath);
        RunOnSimulatorTest::TearDown();
    }

    // The camera simulator over a board picture, at its highest format.
    void openCamera(const std::filesystem::path& boardPath) { openFieldCamera(boardPath, 2); }

    // The field as the run captures it (the stage moved there and one frame grabbed), then its
    // lighting worlds in the DOAL slots.
    void captureField(const std::array<cv::Mat, 4>& worlds) {
        gHasDOAL = 0;
        ASSERT_TRUE(Aptp(kChipField.h, kChipField.v));
        doSGIdleIdle();
        ASSERT_NE(gVDWorld, nullptr);
        const Rect b = (**GetGWorldPixMap(gVDWorld)).bounds;
        ASSERT_EQ(b.right - b.left, kFieldW);
        ASSERT_EQ(b.bottom - b.top, kFieldH);
        gHasDOAL = 1;
        q7n::camera::disposeDOALWorlds();
        PrepareDOALWorld(gVDWorld);
        // Slot 1 is the white-lit frame itself, as the DOAL step sorts it; the others are drawn.
        copyChipFrame(gVDWorld, gDOAL_Worlds[1]);
        const int drawnSlots[3] = {2, 3, 0};
        for (int i = 0; i < 3; ++i) {
            GWorldPtr w = gDOAL_Worlds[drawnSlots[i]];
            ASSERT_NE(w, nullptr);
            fillChipWorld(w, worlds[std::size_t(i + 1)]);
        }
    }

    static void copyChipFrame(GWorldPtr from, GWorldPtr to) {
        ASSERT_NE(to, nullptr);
        PixMapHandle a = GetGWorldPixMap(from), b = GetGWorldPixMap(to);
        ASSERT_EQ((**a).pixelSize, (**b).pixelSize);
        const std::size_t rowLength = std::size_t(kFieldW * (**a).pixelSize / 8);
        for (int y = 0; y < kFieldH; ++y)
            std::memcpy(reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(b)) +
                            std::ptrdiff_t(y) * GetPixRowBytes(b),
                        reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(a)) +
                            std::ptrdiff_t(y) * GetPixRowBytes(a),
                        rowLength);
    }

    // An RGB image into a world of the camera's depth: 32-bit ARGB, or 16-bit big-endian 1-5-5-5
    // whose channels keep their top five bits, as the camera path stores a frame.
    static void fillChipWorld(GWorldPtr w, const cv::Mat& rgb) {
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        const bool wide = (**pm).pixelSize == 32;
        for (int y = 0; y < rgb.rows; ++y) {
            std::uint8_t* row = base + std::ptrdiff_t(y) * rowBytes;
            for (int x = 0; x < rgb.cols; ++x) {
                const cv::Vec3b c = rgb.at<cv::Vec3b>(y, x);
                if (wide) {
                    row[4 * x] = 255;
                    for (int k = 0; k < 3; ++k) row[4 * x + 1 + k] = c[k];
                } else {
                    const unsigned v =
                        unsigned(c[0] >> 3) << 10 | unsigned(c[1] >> 3) << 5 | unsigned(c[2] >> 3);
                    row[2 * x] = std::uint8_t(v >> 8);
                    row[2 * x + 1] = std::uint8_t(v & 0xFF);
                }
            }
        }
    }

    // The chip objects taught on the good field just captured.
    void teachChips() {
        const Rect fieldBounds = (**GetGWorldPixMap(gVDWorld)).bounds;
        for (const ChipPlace& p : kChipPlaces) {
            OBJ** o = newObj();
            (**o).kind = kKindCHIP;
            Rect r = chipObjectRect(p);
            OffsetRect(&r, fieldBounds.left, fieldBounds.top);
            (**o).rect = r;
            (**o).moveX = kChipField.h;
            (**o).moveY = kChipField.v;
            (**o).flags |= kObjFlagZoomed;
            (**o).worldNo = 1;
            clearInfo(o);
            {
                SCOPED_TRACE(testing::Message() << "taught chip " << int(p.fault));
                chipimg::teachChipRecord(o);
            }
            if (HasFatalFailure()) return;
            Chip* stored = getChipPartsPtr(o);
            // The editor tightened the turned chip's body size limit: a turned body measures short.
            if (p.fault == ChipFault::Turned) stored->parts[kChipBody].sizeLimit = kTightBodySize;
            obj::set<SInt16>(o, kObjChipAngleLimit, p.fault == ChipFault::Turned ? kAngleLimit : 0);
            obj::set<SInt16>(o, kObjChipShiftLimit, p.fault == ChipFault::Shifted ? kShiftLimit : 0);
            ASSERT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &r)));
            const std::size_t i = std::size_t(&p - kChipPlaces.data());
            objects[i] = o;
            taught[i] = r;
        }
    }

    // Each object judged by the run on the field just captured, in list order.
    void judgeChips() {
        for (OBJ** o : objects) {
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            EXPECT_TRUE(checkObjects(nullptr, gVDWorld, o));
        }
    }

    std::array<cv::Mat, 4> good, faulty;
    std::array<OBJ**, 5> objects{};
    std::array<Rect, 5> taught{}; // in the captured world's coordinates
    std::filesystem::path goodPath = std::filesystem::temp_directory_path() /
                                     ("q7n-chipboard-good-" + std::to_string(::getpid()) + ".png");
    std::filesystem::path faultyPath = std::filesystem::temp_directory_path() /
                                       ("q7n-chipboard-faulty-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
    long savedSide = 0;
    SInt32 savedDOAL = 0, savedDOAL2 = 0, saved198 = 0;
};

} // namespace q7n::test::chipboard
