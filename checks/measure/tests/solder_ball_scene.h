// Camera fields for the solder-ball check, drawn as a DOAL machine with a red side lamp sees them:
// the main-light world (slot 1) shows a green board with copper traces, and a solder ball as a grey
// dome with a white specular spot on top; the side + DOAL world (slot 5) shows the board dark, the
// ball's sloping rim lit red by the side lamp and its flat top blue from the coaxial light. Chips
// (dark body, bright electrodes, fillets lit red at both ends) and oval parts can be placed; every
// world gets a slight blur and camera noise. One board pixel is 10 um (the objects' board unit).
#pragma once

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "camera/doal_flags.h"
#include "camera/doal_worlds.h"
#include "checks/chip/chip_record.h"
#include "checks/measure/solder_ball_check.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

struct SceneBall {
    int cx, cy, d; // centre and diameter, pixels
};
// A placed part: kind 25 (chip, along its longer side) or kind 1 (oval).
struct ScenePart {
    Rect r;
    short kind;
};
struct BallScene {
    std::vector<SceneBall> balls;
    std::vector<ScenePart> parts;
    unsigned seed = 1;
};

// The field the scenes are drawn in, and where its objects lie on the board.
inline constexpr Rect kBallFrame{0, 0, 480, 640};
inline constexpr LongPoint kBallFieldAt{52000, 31000};

// A solder-ball object of the field, as a new stamp of the kind gets it, with a largest ball
// of 0.6 mm and masking of the placed objects on.
inline OBJ** newBallObject() {
    OBJ** o = newObj();
    (**o).kind = kKindSLBL;
    (**o).rect = Rect{200, 290, 259, 349};
    (**o).moveX = kBallFieldAt.h;
    (**o).moveY = kBallFieldAt.v;
    (**o).flags |= kObjFlagZoomed;
    obj::set<SInt16>(o, kObjBallDiameter, 60);
    obj::set<SInt16>(o, kObjBallMinDiameter, 10);
    obj::set<UInt8>(o, kObjBallMaskPlaced, 1);
    obj::set<SInt16>(o, kObjBallChipSide, 30);
    return o;
}

// Blur, noise, and the picture into the world (bytes A, R, G, B).
inline void finishBallWorld(cv::Mat& img, GWorldPtr world, cv::RNG& rng) {
    cv::GaussianBlur(img, img, cv::Size(0, 0), 0.6);
    cv::Mat noise(img.size(), CV_16SC3), wide;
    rng.fill(noise, cv::RNG::UNIFORM, -4, 5);
    img.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(img, CV_8UC3);
    ASSERT_NE(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    cv::Mat argb(img.rows, img.cols, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
    argb.setTo(cv::Scalar(255, 0, 0, 0));
    const int pairs[] = {0, 1, 1, 2, 2, 3};
    cv::mixChannels(&img, 1, &argb, 1, pairs, 3);
}

// The scene drawn into the DOAL machine's main-light world (slot 1) and its side + DOAL world (slot 5).
inline void drawBallScene(const BallScene& s) {
    constexpr Rect kFrame = kBallFrame;
    cv::Mat mainImg(kFrame.bottom, kFrame.right, CV_8UC3, cv::Scalar(40, 92, 52));
    cv::Mat sideImg(kFrame.bottom, kFrame.right, CV_8UC3, cv::Scalar(22, 40, 28));
    cv::RNG rng(s.seed);
    // Copper traces under the solder mask.
    for (int i = 0; i < 6; ++i) {
        const cv::Point a(rng.uniform(0, kFrame.right), rng.uniform(0, kFrame.bottom));
        const cv::Point b(rng.uniform(0, kFrame.right), rng.uniform(0, kFrame.bottom));
        const int w = rng.uniform(3, 9);
        cv::line(mainImg, a, b, cv::Scalar(150, 122, 62), w);
        cv::line(sideImg, a, b, cv::Scalar(48, 40, 24), w);
    }
    for (const ScenePart& p : s.parts) {
        const cv::Rect r(p.r.left, p.r.top, p.r.right - p.r.left, p.r.bottom - p.r.top);
        if (p.kind == kKindOVAL) {
            const cv::Point c(r.x + r.width / 2, r.y + r.height / 2);
            const cv::Size ax(r.width / 2 - 2, r.height / 2 - 2);
            cv::ellipse(mainImg, c, ax, 0, 0, 360, cv::Scalar(200, 200, 205), cv::FILLED);
            cv::ellipse(sideImg, c, ax, 0, 0, 360, cv::Scalar(120, 110, 115), cv::FILLED);
            continue;
        }
        const bool across = r.height > r.width; // chip along the vertical
        const int len = across ? r.height : r.width, wid = across ? r.width : r.height;
        const int e = len / 5, f = len / 10;
        auto part = [&](int from, int to, int inset) {
            return across ? cv::Rect(r.x + inset, r.y + from, wid - 2 * inset, to - from)
                          : cv::Rect(r.x + from, r.y + inset, to - from, wid - 2 * inset);
        };
        const int in = wid / 5;
        cv::rectangle(mainImg, part(f, len - f, in), cv::Scalar(45, 45, 50), cv::FILLED);
        cv::rectangle(sideImg, part(f, len - f, in), cv::Scalar(30, 30, 34), cv::FILLED);
        for (const cv::Rect el : {part(f, f + e, in), part(len - f - e, len - f, in)}) {
            cv::rectangle(mainImg, el, cv::Scalar(225, 225, 220), cv::FILLED);
            cv::rectangle(sideImg, el, cv::Scalar(150, 146, 140), cv::FILLED);
        }
        for (const cv::Rect fl : {part(0, f, in + 1), part(len - f, len, in + 1)}) {
            cv::rectangle(mainImg, fl, cv::Scalar(58, 54, 48), cv::FILLED);
            cv::rectangle(sideImg, fl, cv::Scalar(210, 52, 45), cv::FILLED);
        }
    }
    for (const SceneBall& b : s.balls) {
        const cv::Point c(b.cx, b.cy);
        const int r = b.d / 2;
        cv::circle(mainImg, c, r, cv::Scalar(84, 84, 86), cv::FILLED);
        cv::circle(mainImg, c, int(r * 0.75), cv::Scalar(112, 112, 114), cv::FILLED);
        cv::circle(mainImg, c, std::max(2, int(b.d * 0.15)), cv::Scalar(252, 252, 250), cv::FILLED);
        cv::circle(sideImg, c, r, cv::Scalar(205, 62, 50), cv::FILLED);
        cv::circle(sideImg, c, int(b.d * 0.3), cv::Scalar(64, 72, 196), cv::FILLED);
    }
    finishBallWorld(mainImg, gDOAL_Worlds[1], rng);
    finishBallWorld(sideImg, gDOAL_Worlds[5], rng);
}

class SolderBallFieldTest : public StoreTest {
protected:
    static constexpr Rect kFrame = kBallFrame;
    static constexpr LongPoint kFieldAt = kBallFieldAt;

    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(kPrefersSize));
        ASSERT_EQ(NewGWorld(&frame_, 32, &kFrame, nullptr, nullptr, 0), noErr);
        gVDWorld = gWorld = frame_;
        gHasDOAL = 1;
        setDOALFlags(kDOALNewLeaveSide);
        camera::disposeDOALWorlds();
        PrepareDOALWorld(gVDWorld);
        prefs::write<SInt32>(kPrefResolution, 500); // a board unit a pixel on the zoomed picture
    }
    void TearDown() override {
        camera::disposeDOALWorlds();
        model::resetProgramState();
        gVDWorld = savedVD_;
        gWorld = savedWorld_;
        DisposeGWorld(frame_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A solder-ball object of the field, as a new stamp of the kind gets it, with a largest ball
    // of 0.6 mm and masking of the placed objects on.
    OBJ** ballObject() { return newBallObject(); }
    // The placed parts of the scene as objects of the field, judged before the ball object.
    void placeParts(const BallScene& s) {
        for (const ScenePart& p : s.parts) {
            OBJ** o = newObj();
            (**o).kind = p.kind;
            (**o).rect = p.r;
            (**o).moveX = kFieldAt.h;
            (**o).moveY = kFieldAt.v;
            (**o).flags |= kObjFlagZoomed;
            (**o).inspected = 1;
            if (p.kind == kKindCHIP) {
                // The body is the middle 60 % of the chip's length, in the chip's own frame.
                const Rect f = chipFrameOf(p.r);
                Chip c{};
                initChipParam(&c);
                const short len = short(f.right), across = short(f.bottom);
                c.parts[kChipBody].rect =
                    Rect{short(across / 4), short(len * 2 / 10), short(across * 3 / 4), short(len * 8 / 10)};
                ASSERT_TRUE(addChipParamUniversal(o, c));
            }
        }
    }

    void draw(const BallScene& s) { drawBallScene(s); }

    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }

    GWorldPtr frame_ = nullptr;
    GWorldPtr savedVD_ = gVDWorld, savedWorld_ = gWorld;
    ScopedValue<SInt32> doal_{gHasDOAL, 1};
    ScopedValue<SInt32> doal2_{gHasDOAL2, 0};
    ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
    ScopedValue<long> arrange_{measure::gSolderBallNeedArrange, 0};
    hooks::Hooks<model::DupHooks>::Scoped keepDup_;
};

} // namespace q7n::test
