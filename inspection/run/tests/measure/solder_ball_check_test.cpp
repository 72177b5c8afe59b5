// The solder-ball check on generated lighting pairs: every ball found where it lies, nothing on
// clean boards or at the ends of placed chips, a ball in the image's top-left corner judged on its
// own pixels, the result block and result name, and the machines that cannot run the check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "checks/measure/length_links.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/tests/solder_ball_scene.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/results/result_text.h"
#include "inspection/run/check_obj_one.h"
#include "model/objects/dup_hooks.h"
#include "model/stamps/main_mode.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"

#include <unistd.h>

namespace q7n::test {
namespace {

using measure::readSlblBlock;
using measure::SlblBall;

class SolderBallCheckTest : public SolderBallFieldTest {
protected:
    // Judges the scene; answers the balls of the object's block (none when it has no block).
    std::vector<SlblBall> judge(const BallScene& s, OBJ** o) {
        draw(s);
        const unsigned char ok = SloderBallCheck(o, measure::kSlblInspect);
        EXPECT_EQ(ok == 0, isNG(o));
        const auto block = readSlblBlock(obj::pointMem(o));
        return block ? *block : std::vector<SlblBall>{};
    }
    // Every drawn ball is matched by one found ball whose centre lies within 2 pixels of its own,
    // and nothing else was found.
    static void expectBalls(const BallScene& s, const std::vector<SlblBall>& found) {
        EXPECT_EQ(found.size(), s.balls.size());
        for (const SceneBall& b : s.balls) {
            int hits = 0;
            for (const SlblBall& f : found) {
                const double cx = (f.rect.left + f.rect.right) / 2.0, cy = (f.rect.top + f.rect.bottom) / 2.0;
                if (std::hypot(cx - b.cx, cy - b.cy) <= 2.0) ++hits;
            }
            EXPECT_EQ(hits, 1) << "ball of " << b.d << " px at (" << b.cx << ", " << b.cy << ")";
        }
    }
};

const ScenePart kChipAcross{Rect{150, 80, 182, 144}, kKindCHIP};
const ScenePart kChipUpright{Rect{300, 480, 364, 510}, kKindCHIP};
const ScenePart kSmallChip{Rect{60, 400, 80, 440}, kKindCHIP};
const ScenePart kOval{Rect{330, 150, 400, 230}, kKindOVAL};

TEST_F(SolderBallCheckTest, FindsEveryBallAndNothingElse) {
    struct Case {
        const char* name;
        BallScene scene;
    };
    const Case cases[] = {
        {"clean board", {{}, {}, 3}},
        {"clean board with chips and an oval", {{}, {kChipAcross, kChipUpright, kSmallChip, kOval}, 4}},
        {"one ball of each size", {{{60, 300, 20}, {200, 260, 30}, {330, 80, 40}, {560, 400, 50}}, {}, 5}},
        {"balls among placed parts",
         {{{250, 120, 24}, {420, 250, 34}, {580, 90, 44}},
          {kChipAcross, kChipUpright, kSmallChip, kOval},
          6}},
        {"balls touching each other's field of view", {{{300, 200, 22}, {340, 200, 22}}, {}, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeParts(c.scene);
        OBJ** o = ballObject();
        const auto found = judge(c.scene, o);
        expectBalls(c.scene, found);
        EXPECT_EQ((**o).ngCode, c.scene.balls.empty() ? measure::kSlblOkCode : measure::kSlblNgCode);
        EXPECT_EQ(obj::pointMem(o) != nullptr, !c.scene.balls.empty())
            << "a block only when balls were found";
        model::resetProgramState();
    }
}

// A ball-like round inside another placed object's frame (a part of kind 0) belongs to that
// object: with the masking on it is not a solder ball, with it off it is.
TEST_F(SolderBallCheckTest, PlacedObjectsAreMaskedWhenAsked) {
    const BallScene s{{{200, 200, 30}}, {}, 19};
    OBJ** part = newObj();
    (**part).kind = 0;
    (**part).rect = Rect{170, 170, 232, 232};
    (**part).moveX = kFieldAt.h;
    (**part).moveY = kFieldAt.v;
    (**part).flags |= kObjFlagZoomed;
    OBJ** o = ballObject();
    EXPECT_TRUE(judge(s, o).empty());
    EXPECT_FALSE(isNG(o));
    obj::set<UInt8>(o, kObjBallMaskPlaced, 0);
    expectBalls(s, judge(s, o));
    // A hidden object masks nothing.
    obj::set<UInt8>(o, kObjBallMaskPlaced, 1);
    (**part).flags |= kObjFlagHidden;
    expectBalls(s, judge(s, o));
}

// The ball model used to be drawn into the working image's top-left corner, over a ball lying
// there; the corner ball is judged on its own pixels after other groups were judged.
TEST_F(SolderBallCheckTest, BallInTheTopLeftCornerIsFound) {
    const BallScene s{{{14, 14, 24}, {300, 240, 30}, {500, 380, 40}}, {}, 9};
    OBJ** o = ballObject();
    expectBalls(s, judge(s, o));
}

TEST_F(SolderBallCheckTest, TwoBallsMakeTheBlockAndTheResultName) {
    const BallScene s{{{150, 150, 30}, {450, 330, 36}}, {}, 11};
    OBJ** o = ballObject();
    const auto found = judge(s, o);
    ASSERT_EQ(found.size(), 2u);
    Handle h = obj::pointMem(o);
    ASSERT_EQ(GetHandleSize(h), Size(measure::slblBlockSize(2)));
    UInt16 words[2];
    std::memcpy(words, *h, 4);
    EXPECT_EQ(words[0], 0x424C);
    EXPECT_EQ(words[1], 0x534C);
    for (const SlblBall& b : found) EXPECT_EQ(b.flag, 0u);
    char text[kResultTextMax + 1] = {0};
    GetResultString(o, text, 0, 0, 0);
    EXPECT_NE(std::string(text).find("_2"), std::string::npos) << text;

    // The next check of the object frees the block first: a clean field leaves none.
    draw(BallScene{{}, {}, 12});
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblInspect), 1);
    EXPECT_EQ(obj::pointMem(o), nullptr);
    EXPECT_FALSE(isNG(o));
}

// The run's own judgement of the object, wired to the check as the application wires it: two balls
// in the object's field make it NG 130 with the ball count appended to its result name.
TEST_F(SolderBallCheckTest, TheRunJudgesTheObjectByTheCheck) {
    const BallScene s{{{120, 380, 26}, {520, 110, 40}}, {kChipAcross, kOval}, 17};
    placeParts(s);
    OBJ** o = ballObject();
    draw(s);
    EXPECT_TRUE(checkObjOne(nullptr, frame_, o));
    EXPECT_TRUE(isNG(o));
    EXPECT_EQ((**o).ngCode, measure::kSlblNgCode);
    EXPECT_EQ((**o).inspected, 1);
    const auto block = readSlblBlock(obj::pointMem(o));
    ASSERT_TRUE(block);
    expectBalls(s, *block);
    char text[kResultTextMax + 1] = {0};
    GetResultString(o, text, 0, 0, 0);
    const std::string name = text;
    EXPECT_TRUE(name.size() >= 2 && name.substr(name.size() - 2) == "_2") << name;
}

// What each display mode shows: nothing when inspecting; the masked picture with a green ring
// around each solder ball (modes 2 and 3, mode 3 waiting); the class picture, grey except the
// ring and centre colours and always grey along the first row and column (10, 11); the
// highlights in pure green on the grey picture (12); the annotated picture as a file (1).
TEST_F(SolderBallCheckTest, DisplayModesShowTheirPictures) {
    const BallScene s{{{300, 240, 30}}, {}, 23};
    draw(s);
    hooks::Hooks<measure::SolderBallHooks>::Scoped keep;
    std::vector<UInt8> shown;
    long rowBytes = 0;
    int shows = 0;
    bool waited = false;
    measure::solderBallHooks().showInMainWindow = [&](const vImage_Buffer& b, bool wait) {
        ++shows;
        waited = wait;
        rowBytes = long(b.rowBytes);
        shown.assign(static_cast<const UInt8*>(b.data),
                     static_cast<const UInt8*>(b.data) + b.rowBytes * b.height);
    };
    auto at = [&](int x, int y) { return &shown[std::size_t(y * rowBytes + x * 4)]; };
    auto grey = [&](int x, int y) { return at(x, y)[1] == at(x, y)[2] && at(x, y)[2] == at(x, y)[3]; };
    OBJ** o = ballObject();
    // The ring drawn around the ball: its rectangle grown by 8, stroked 3 wide.
    const int ringX = 300 + 15 + 8;

    EXPECT_EQ(SloderBallCheck(o, measure::kSlblInspect), 0);
    EXPECT_EQ(shows, 0);
    for (unsigned char mode : {measure::kSlblShow, measure::kSlblShowWait}) {
        EXPECT_EQ(SloderBallCheck(o, mode), 0);
        EXPECT_EQ(waited, mode == measure::kSlblShowWait);
        bool green = false;
        for (int x = ringX - 3; x <= ringX + 3; ++x)
            green = green || (at(x, 240)[1] == 0 && at(x, 240)[2] == 255 && at(x, 240)[3] == 0);
        EXPECT_TRUE(green) << "a solder ball's ring is green";
        const UInt8* board = at(600, 20);
        EXPECT_GT(board[2], board[1] + 30) << "the board keeps its colour";
    }
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblClass), 0);
    EXPECT_TRUE(grey(600, 20));
    const UInt8* rim = at(300 - 13, 240);
    EXPECT_TRUE(rim[1] == 255 && rim[2] == 0 && rim[3] == 0) << "the ball's rim is a ring pixel";
    bool edgesGrey = true;
    for (int x = 0; x < 640; ++x) edgesGrey = edgesGrey && grey(x, 0);
    for (int y = 0; y < 480; ++y) edgesGrey = edgesGrey && grey(0, y);
    EXPECT_TRUE(edgesGrey);
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblSynthetic), 0);
    const UInt8* spot = at(300, 240);
    EXPECT_TRUE(spot[1] == 0 && spot[2] == 255 && spot[3] == 0) << "the specular spot is a highlight";
    EXPECT_EQ(shows, 4);

    // The annotated picture goes to the desktop's "IMS" folder, the "." of the seconds made "*".
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("q7n-slbl-" + std::to_string(::getpid()));
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblWriteFile), 0);
    if (savedHome) ::setenv("HOME", keepHome.c_str(), 1);
    std::vector<std::filesystem::path> files;
    std::error_code noFolder;
    for (const auto& e : std::filesystem::directory_iterator(home / "Desktop" / "IMS", noFolder))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("IM_", 0), 0u) << name;
    EXPECT_EQ(name.find('.'), name.size() - 4) << name;
    EXPECT_NE(name.find('*'), std::string::npos) << name;
    const cv::Mat written = q7n::test::readPicture(files[0].string());
    ASSERT_FALSE(written.empty());
    bool green = false;
    for (int x = ringX - 3; x <= ringX + 3; ++x)
        green = green || written.at<cv::Vec3b>(240, x) == cv::Vec3b(0, 255, 0);
    EXPECT_TRUE(green);
    std::filesystem::remove_all(home);
}

// A machine that cannot light the pair gives NG 130 with its text in both result slots, and the
// check looks at no image: a ball in the field is not reported.
TEST_F(SolderBallCheckTest, MachinesWithoutTheLightingAreRefused) {
    struct Case {
        const char* name;
        SInt32 doal;
        SInt32 flags;
    };
    const Case cases[] = {{"no DOAL lighting", 0, kDOALNewLeaveSide}, {"new side lighting off", 1, 0}};
    iniDiffCell(); // the run's result message table
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw(BallScene{{{300, 240, 30}}, {}, 13});
        gHasDOAL = c.doal;
        setDOALFlags(c.flags);
        OBJ** o = ballObject();
        obj::set<SInt16>(o, kObjBallDiameter, 0);
        EXPECT_EQ(SloderBallCheck(o, measure::kSlblInspect), 1);
        EXPECT_TRUE(isNG(o));
        EXPECT_EQ((**o).ngCode, measure::kSlblNgCode);
        EXPECT_EQ(obj::pointMem(o), nullptr);
        EXPECT_STREQ(getUniInspectionResultMessage(measure::kSlblOkSlot), measure::kSlblMachineKey);
        EXPECT_STREQ(getUniInspectionResultMessage(measure::kSlblNgSlot), measure::kSlblMachineKey);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBallDiameter), 0) << "the parameters are not even read";
        gHasDOAL = 1;
        setDOALFlags(kDOALNewLeaveSide);
        model::resetProgramState();
    }
    disposeDCell();
}

TEST_F(SolderBallCheckTest, ParametersTakeTheirDefaultsAndTheMachineSensitivities) {
    OBJ** o = ballObject();
    obj::set<SInt16>(o, kObjBallDiameter, 0);
    obj::set<SInt16>(o, kObjBallMinDiameter, 0);
    obj::set<SInt16>(o, kObjBallChipSide, 0);
    prefs::write<SInt8>(kPrefBallRedSense, 5);
    prefs::write<SInt8>(kPrefBallBlueSense, -3);
    prefs::write<SInt8>(kPrefBallWhiteSense, 10);
    const measure::SlblParams p = measure::slblParams(o);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallDiameter), 40);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallMinDiameter), 10);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBallChipSide), 30);
    EXPECT_EQ(obj::get<SInt8>(o, kObjBallRedSense), 5);
    EXPECT_EQ(obj::get<SInt8>(o, kObjBallBlueSense), -3);
    EXPECT_EQ(obj::get<SInt8>(o, kObjBallWhiteSense), 10);
    EXPECT_EQ(p.dMax, 40);
    EXPECT_EQ(p.dMin, 7);     // 10 / sqrt 2
    EXPECT_EQ(p.dCentre, 32); // 40 x 0.8
    EXPECT_DOUBLE_EQ(p.ringFactor, 1.5);
    EXPECT_DOUBLE_EQ(p.centreFactor, 1.3);
    EXPECT_EQ(p.whiteLevel, 64);
    prefs::write<SInt32>(kPrefSideLedIsBlue, 1);
    EXPECT_NEAR(measure::slblParams(o).ringFactor, 1.0 - 0.5 / 1.5, 1e-12);
    obj::set<SInt16>(o, kObjBallDetectLevel, 7);
    const measure::SlblParams strict = measure::slblParams(o);
    EXPECT_DOUBLE_EQ(strict.circularityMin, 0.4) << "levels above 2 read as 2";
    obj::set<SInt16>(o, kObjBallDetectLevel, 1);
    EXPECT_DOUBLE_EQ(measure::slblParams(o).ringRatioMin, 0.55);
}

// The counter asks for a block arrangement before the next run when a non-ball object of the
// field still follows the ball object in the list.
TEST_F(SolderBallCheckTest, ObjectsJudgedAfterTheBallObjectAskForAnArrangement) {
    draw(BallScene{{}, {}, 15});
    OBJ** o = ballObject();
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblInspect), 1);
    EXPECT_EQ(measure::gSolderBallNeedArrange, 0);
    placeParts(BallScene{{}, {kSmallChip}, 0});
    EXPECT_EQ(SloderBallCheck(o, measure::kSlblInspect), 1);
    EXPECT_EQ(measure::gSolderBallNeedArrange, 1);

    int arranged = 0;
    hooks::Hooks<measure::SolderBallHooks>::Scoped keep;
    hooks::Hooks<model::DupHooks>::Scoped keepDup;
    model::dupHooks().arrangeBlock = [&] { return short(++arranged); };
    ScopedValue<SInt32> savedMode{gMainMode, 1};
    SInt32& mode = gMainMode;
    EXPECT_EQ(arrangeForSloderBallType(), 0) << "not in main mode 0";
    mode = 0;
    EXPECT_EQ(arrangeForSloderBallType(), 1);
    EXPECT_EQ(measure::gSolderBallNeedArrange, 0);
    EXPECT_EQ(arrangeForSloderBallType(), 0) << "nothing asked for";
    solderBallNeedArrangeBlock();
    EXPECT_EQ(measure::gSolderBallNeedArrange, 1);
    mode = 2;
    solderBallNeedArrangeBlock();
    EXPECT_EQ(measure::gSolderBallNeedArrange, 0);
    EXPECT_EQ(arranged, 1);
}

// A 32-bit picture (bytes A, R, G, B) of one colour, with discs painted on it.
struct Picture {
    static constexpr int kSide = 200;
    std::vector<UInt8> bytes = std::vector<UInt8>(std::size_t(kSide) * kSide * 4);
    vImage_Buffer b{bytes.data(), kSide, kSide, kSide * 4};
    explicit Picture(UInt8 r, UInt8 g, UInt8 bl) { disc(0, 1e9, r, g, bl); }
    // Paints the pixels whose distance to the centre lies in [from, to).
    void disc(double from, double to, UInt8 r, UInt8 g, UInt8 bl) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double d = std::hypot(x - 100, y - 100);
                if (d < from || d >= to) continue;
                UInt8* p = &bytes[std::size_t(y * kSide + x) * 4];
                p[0] = 255, p[1] = r, p[2] = g, p[3] = bl;
            }
    }
};

// A ring lit red by the side lamp whose top shows no colour of its own but a specular spot: the
// spot stands in for the centre where the field's edge level says the ball is sharp (above 0.2),
// and nothing is found where it does not.
TEST(SolderBallSteps, AHighlightStandsInForAMissingCentreOnSharpPictures) {
    measure::SlblParams p;
    p.dMax = 60, p.dMin = 7, p.dCentre = 54;
    p.ringFactor = 2.0, p.centreFactor = 1.0, p.whiteLevel = 128;
    p.circularityMin = 0.4, p.ringRatioMin = 0.5, p.centreRatioMin = 0.15, p.edgeMin = 0.03125;
    for (const UInt8 edge : {UInt8(128), UInt8(40)}) {
        SCOPED_TRACE(int(edge));
        Picture a(100, 100, 100), b(20, 20, 20), e(edge, edge, edge);
        a.disc(0, 4.5, 250, 250, 250);
        b.disc(9, 15.5, 205, 62, 50);
        Picture h = a;
        h.b.data = h.bytes.data();
        const auto balls =
            measure::findSolderBalls(a.b, b.b, h.b, e.b, nullptr, p, false, false, nullptr, nullptr);
        if (edge < 0.2 * 255) {
            EXPECT_TRUE(balls.empty());
            continue;
        }
        ASSERT_EQ(balls.size(), 1u);
        const Rect r = balls[0].rect;
        EXPECT_NEAR((r.left + r.right) / 2.0, 100, 1.0);
        EXPECT_NEAR((r.top + r.bottom) / 2.0, 100, 1.0);
        EXPECT_FALSE(balls[0].isBlue) << "found by its ring";
        EXPECT_GT(balls[0].blueP, 0.15);
    }
}

} // namespace
} // namespace q7n::test
