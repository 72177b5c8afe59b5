// The cell-aid correction of objects with an attachment on generated captures: the profile offset
// applied to the board world, a disabled list, a flat cell corrected by the template search, the
// choice between template candidates, the picture offset of the retry, the angle sources and the
// history of offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/tests/live_camera_fixture.h"
#include "checks/matching/right_angle_turn.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/markers/position_aid.h"
#include "inspection/measure_port.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/system/tests/scripted_presenter.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::TestWorld;
namespace adj = q7n::adjust;

constexpr Rect kBounds{0, 0, 240, 320};   // top, left, bottom, right
constexpr Rect kStamp{80, 120, 160, 200}; // 80 × 80, far enough inside for the template margins
constexpr std::size_t kPrefRetryMode = 2034;

std::uint32_t grey(int g) {
    g = std::clamp(g, 0, 255);
    return 0xFF000000u | std::uint32_t(g) << 16 | std::uint32_t(g) << 8 | std::uint32_t(g);
}
// A pseudo-random level per block of 6 pixels, so that every column and row profile has contrast.
int level(int x, std::uint32_t seed) {
    const std::uint32_t n = (std::uint32_t(x + 600) / 6 * 2654435761u) ^ seed;
    return int((n >> 13) % 90);
}
std::uint32_t board(int h, int v) {
    return grey(40 + level(h, 0x51ED) + level(v, 0x2F1A));
}
// A cell without profile contrast: mid grey, except a pattern of ±1 blocks of 10 pixels over the
// stamp (40 or 80 pixels square) whose every row and column sums to zero, so that the profiles
// stay flat while the pattern itself is distinct.
int sign(int i, bool second) {
    static const int a[8] = {1, -1, -1, 1, -1, 1, 1, -1};
    static const int b[8] = {1, 1, -1, -1, 1, -1, -1, 1};
    return (second ? b : a)[((i % 8) + 8) % 8];
}
auto flatCellOver(Rect stamp) {
    return [stamp](int h, int v) {
        if (h < stamp.left || h >= stamp.right || v < stamp.top || v >= stamp.bottom) return grey(128);
        return grey(128 + 50 * sign((h - stamp.left) / 10, false) * sign((v - stamp.top) / 10, true));
    };
}
const auto flatCell = flatCellOver(kStamp);

template <class F> void draw(TestWorld& w, F content, int dx = 0, int dy = 0) {
    w.forEach([&](int h, int v) { w.setPx(h, v, content(h - dx, v - dy)); });
}

void setListWord(AdjustPosList** list, std::size_t offset, SInt32 value) {
    std::memcpy(reinterpret_cast<UInt8*>(*list) + offset, &value, 4);
}
UInt32 listFlags(AdjustPosList** list) {
    UInt32 f = 0;
    std::memcpy(&f, reinterpret_cast<const UInt8*>(*list) + adj::kListAidFlags, 4);
    return f;
}
Point offsetOf(AdjustPosList** list) {
    return GetAdjustPosRecOffset(GetAdjustPosRecord(list, 0));
}
SInt32 attachWord(OBJ** o, std::size_t offset) {
    SInt32 w = 0;
    std::memcpy(&w, reinterpret_cast<const UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) + offset,
                4);
    return w;
}
void setAttachWord(OBJ** o, std::size_t offset, SInt32 w) {
    std::memcpy(reinterpret_cast<UInt8*>(*getUniversalHandle(o, kCellAid2TypeUniversal)) + offset, &w, 4);
}

class CellAid2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(taught.ok());
        ASSERT_TRUE(capture.ok());
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        savedWorld2 = gWorld2;
        savedVDWorld2 = gVDWorld2;
        // The capture is the board world; the live frame is another world, not shifted here.
        gWorld = capture.world();
        gVDWorld = nullptr;
        gWorld2 = gVDWorld2 = nullptr;
        savedSide = gSide;
        gSide = 0;
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        gCellAid2Inset = 24;
        gCellAid2MoreOffset = 0;
        q7n::prefs::write<SInt32>(kPrefRetryMode, 0);
    }
    void TearDown() override {
        for (OBJ** o : objects) {
            if (AdjustPosList** list = q7n::cellaid::attachedList(o)) {
                setAttachWord(o, q7n::uni::kCellAidList, 0);
                DisposeAdjustPosList(list);
            }
        }
        clearObj();
        q7n::prefs::write<SInt32>(kPrefRetryMode, 0);
        gCellAid2Inset = 24;
        gCellAid2MoreOffset = 0;
        gSide = savedSide;
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        gWorld2 = savedWorld2;
        gVDWorld2 = savedVDWorld2;
        mainAid[0] = AidParam{};
    }
    // A cell-aid object with an attachment over rect whose pictures are the taught world there.
    OBJ** cellAidObject(Rect rect = kStamp, int pictures = 1) {
        OBJ** o = newObj();
        (**o).kind = 6;
        (**o).rect = rect;
        (**o).moveX = 1000;
        (**o).moveY = 2000;
        EXPECT_TRUE(newUniversalHandleTypes(o, kCellAid2TypeUniversal));
        for (int i = 0; i < pictures; ++i) EXPECT_TRUE(addPic(o, GWorld2PicHandle(taught.world(), &rect)));
        objects.push_back(o);
        return o;
    }
    // The list taught on the taught world, as the first pass of the run leaves it.
    AdjustPosList** teach(OBJ** o, short expected = 0) {
        EXPECT_EQ(CellAidNew(o, taught.world()), expected);
        AdjustPosList** list = q7n::cellaid::attachedList(o);
        EXPECT_TRUE(list);
        return list;
    }
    // Whether the capture shows the taught picture over rect.
    bool matchesTaught(const Rect& r) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                if (capture.px(h, v) != taught.px(h, v)) return false;
        return true;
    }

    TestWorld taught{32, kBounds};
    TestWorld capture{32, kBounds};
    std::vector<OBJ**> objects;
    GWorldPtr savedWorld = nullptr, savedVDWorld = nullptr, savedWorld2 = nullptr, savedVDWorld2 = nullptr;
    long savedSide = 0;
    Handle savedPrefs = nullptr;
    // The camera's standard live view, which keeps the inset of 24.
    q7n::test::ScopedValue<Rect> liveView{tvRect, Rect{20, 20, 500, 660}};
};

TEST_F(CellAid2Test, AShiftedCellIsMeasuredAndTheBoardWorldMovedBack) {
    draw(taught, board);
    draw(capture, board, 6, -4);
    OBJ** o = cellAidObject();
    AdjustPosList** list = teach(o);
    Rect unused{0, 0, 0, 0};
    ASSERT_TRUE(cellAid(nullptr, capture.world(), o, &unused));
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ(offsetOf(list).h, -6);
    EXPECT_EQ(offsetOf(list).v, 4);
    EXPECT_TRUE(XY_Items10 & 1) << "the board world is one the cell needs";
    EXPECT_TRUE(matchesTaught(Rect{20, 20, 220, 300}));
}

TEST_F(CellAid2Test, TheDebuggingCorrectionMovesOnlyItsOwnWorld) {
    draw(taught, board);
    draw(capture, board, 6, -4);
    TestWorld boardWorld{32, kBounds};
    draw(boardWorld, board, 6, -4);
    gWorld = boardWorld.world();
    OBJ** o = cellAidObject();
    (**o).flags |= kObjFlagZoomed; // measured on the live frame as it is
    (**o).inspected = 1;
    AdjustPosList** list = teach(o);
    DebugCellAid2(o, capture.world());
    EXPECT_EQ((**o).inspected, 1) << "the finished mark is kept";
    EXPECT_EQ(offsetOf(list).h, -6);
    EXPECT_EQ(offsetOf(list).v, 4);
    EXPECT_TRUE(matchesTaught(Rect{20, 20, 220, 300}));
    EXPECT_EQ(boardWorld.px(100, 100), board(94, 104)) << "the inspection worlds stay as captured";
}

TEST_F(CellAid2Test, AFlatStampPictureIsReportedOnTheFirstTeaching) {
    q7n::test::FakeClock clock;
    q7n::test::ScriptedOperator op(clock);
    q7n::hooks::Hooks<q7n::machine::ShellHooks>::Scoped shellScope;
    int paused = 0;
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onPause = [&] { ++paused; };
    // A camera behind the live view, whose grabs show the video running again.
    q7n::test::LiveCamera camera;
    struct Case {
        bool flatPicture, running;
        Rect rect;
        int alerts, pauses;
    } cases[] = {
        {false, true, kStamp, 0, 0},                  // a picture with contrast
        {true, true, kStamp, 1, 1},                   // too flat, while the run goes on
        {true, false, kStamp, 1, 0},                  // too flat, no run to pause
        {true, true, Rect{100, 140, 140, 180}, 0, 0}, // too small to be tested
    };
    for (const Case& c : cases) {
        // As on the main window's row, a pressed Pause becomes the active command.
        commandRow.onCommandJob = [&] { return short(!c.running ? 0 : paused ? 8 : 6); };
        if (c.flatPicture)
            draw(taught, [](int, int) { return grey(128); });
        else
            draw(taught, board);
        draw(capture, board);
        OBJ** o = cellAidObject(c.rect);
        paused = 0;
        const int grabsBefore = camera.grabs();
        op.shown.clear();
        for (int i = 0; i < c.alerts; ++i) op.answer(0);
        CellAid2(o, capture.world(), nullptr); // the first pass teaches
        AdjustPosList** list = q7n::cellaid::attachedList(o);
        ASSERT_TRUE(list);
        float contrast = 0;
        std::memcpy(&contrast, reinterpret_cast<const UInt8*>(*list) + adj::kListPicContrastX, 4);
        EXPECT_EQ(contrast > 0, !c.flatPicture && c.rect.right - c.rect.left >= 61) << c.flatPicture;
        ASSERT_EQ(int(op.shown.size()), c.alerts) << c.flatPicture << c.running;
        EXPECT_EQ(paused, c.pauses);
        // The video runs again before the alert: two frames are grabbed.
        EXPECT_EQ(camera.grabs() - grabsBefore, 2 * c.alerts);
        if (c.alerts) {
            EXPECT_EQ(op.shown[0].message, q7n::res::indString(129, 87).value_or("?"));
        }
        // A later pass tests the picture no more.
        CellAid2(o, capture.world(), nullptr);
        EXPECT_EQ(int(op.shown.size()), c.alerts);
    }
}

// An attachment cut short, as a damaged program file may hold it, names no list and is not read
// past its end; the object is still drawn.
TEST_F(CellAid2Test, AnAttachmentCutShortNamesNoList) {
    OBJ** o = newObj();
    (**o).kind = 6;
    (**o).rect = kStamp;
    auto* cut = reinterpret_cast<UniObj**>(NewHandleClear(kUniHeaderSize));
    (**cut).type = kCellAid2TypeUniversal;
    addUniversalHandleTypes(o, cut);
    EXPECT_EQ(q7n::cellaid::attachedList(o), nullptr);
    drawCellType(o, capture.world(), kStamp);
    clearObj();
}

TEST_F(CellAid2Test, ADisabledListKeepsNoOffsetAndNoCode) {
    draw(taught, board);
    draw(capture, board, 6, -4);
    OBJ** o = cellAidObject();
    AdjustPosList** list = teach(o);
    setListWord(list, adj::kListDisabled, 1);
    setListWord(list, adj::kListAidFlags, SInt32(kAidRetry | kAidRetryByPicture));
    (**o).ngCode = 0;
    CellAid2(o, capture.world(), nullptr);
    EXPECT_EQ(offsetOf(list).h, 0);
    EXPECT_EQ(offsetOf(list).v, 0);
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ(listFlags(list) & (kAidRetry | kAidRetryByPicture), 0u) << "the retry lasts one pass";
    TestWorld untouched{32, kBounds};
    draw(untouched, board, 6, -4);
    EXPECT_EQ(capture.px(10, 10), untouched.px(10, 10));
    EXPECT_EQ(capture.px(300, 230), untouched.px(300, 230));
}

TEST_F(CellAid2Test, AFlatCellIsCorrectedByTheTemplateOfItsStampPicture) {
    draw(taught, flatCell);
    draw(capture, flatCell, 6, -4);
    OBJ** o = cellAidObject();
    AdjustPosList** list = teach(o, kCellAidFlat); // the fixture's cell has no profile contrast
    CellAid2(o, capture.world(), nullptr);
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ(offsetOf(list).h, -6);
    EXPECT_EQ(offsetOf(list).v, 4);
    EXPECT_NE(listFlags(list) & kAidFromTemplate, 0u);
    EXPECT_TRUE(matchesTaught(kStamp));
}

TEST_F(CellAid2Test, AFlatCellWhoseSearchesAllFailIsNGAndShiftsNothing) {
    // Too small for the template search, and its picture found too far off on both axes.
    constexpr Rect kSmall{100, 140, 140, 180};
    draw(taught, flatCellOver(kSmall));
    draw(capture, flatCellOver(kSmall), -40, -40);
    OBJ** o = cellAidObject(kSmall);
    AdjustPosList** list = teach(o, kCellAidFlat);
    CellAid2(o, capture.world(), nullptr);
    EXPECT_EQ((**o).ngCode, kCellAidFlat);
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ(listFlags(list) & kAidFromTemplate, 0u);
    EXPECT_EQ(XY_Items10 | XY_Items20, 0u) << "nothing is shifted";
    EXPECT_EQ(capture.px(100, 100), flatCellOver(kSmall)(140, 140));
}

TEST_F(CellAid2Test, AFlatCellWhosePictureIsNowhereStaysNG) {
    // Too small for the template search, and the capture shows nothing of its picture.
    constexpr Rect kSmall{100, 140, 140, 180};
    draw(taught, flatCellOver(kSmall));
    OBJ** o = cellAidObject(kSmall);
    teach(o, kCellAidFlat);
    CellAid2(o, capture.world(), nullptr);
    EXPECT_EQ((**o).ngCode, kCellAidFlat) << "no match is not a correction";
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);
}

TEST_F(CellAid2Test, OfTwoTemplateCandidatesTheNearerToZeroWins) {
    // Two stamp pictures, each found at its own place in the capture.
    constexpr Rect kRect{80, 90, 160, 230}, kFirst{85, 95, 155, 155}, kSecond{85, 165, 155, 225};
    // Patterns of 5-pixel blocks in levels that do not repeat, one per picture.
    auto patch = [](std::uint32_t seed) {
        return [seed](int h, int v) {
            const std::uint32_t n = ((std::uint32_t(h + 600) / 5) * 2654435761u) ^
                                    ((std::uint32_t(v + 600) / 5) * 40503u + seed) * 2246822519u;
            return grey(28 + int((n >> 11) % 200));
        };
    };
    const auto mine = patch(0x1234), other = patch(0xBEEF);
    struct Case {
        int firstDx, firstDy, secondDx, secondDy, wantH, wantV;
    } cases[] = {
        {20, 10, -6, 4, 6, -4},
        {-3, 2, 25, -15, 3, -2},
    };
    for (const Case& c : cases) {
        // The capture: the first pattern's place moved by its shift, the rest the second pattern's
        // content moved by its own.
        capture.forEach([&](int h, int v) {
            const bool first = q7n::test::inRect(h - c.firstDx, v - c.firstDy, kFirst);
            capture.setPx(h, v,
                          first ? mine(h - c.firstDx, v - c.firstDy) : other(h - c.secondDx, v - c.secondDy));
        });
        OBJ** o = newObj();
        (**o).kind = 6;
        (**o).rect = kRect;
        objects.push_back(o);
        // Each picture holds its pattern where the other leaves mid grey.
        TestWorld pa{32, kRect}, pb{32, kRect};
        pa.forEach(
            [&](int h, int v) { pa.setPx(h, v, q7n::test::inRect(h, v, kFirst) ? mine(h, v) : grey(128)); });
        pb.forEach([&](int h, int v) {
            pb.setPx(h, v, q7n::test::inRect(h, v, kSecond) ? other(h, v) : grey(128));
        });
        ASSERT_TRUE(addPic(o, GWorld2PicHandle(pa.world(), &kRect)));
        ASSERT_TRUE(addPic(o, GWorld2PicHandle(pb.world(), &kRect)));
        Point found{0, 0};
        ASSERT_TRUE(q7n::cellaid::templateSearchOffset(o, capture.world(), Point{0, 0}, &found));
        EXPECT_EQ(found.h, c.wantH) << c.firstDx << "," << c.firstDy;
        EXPECT_EQ(found.v, c.wantV) << c.firstDx << "," << c.firstDy;
    }
}

TEST_F(CellAid2Test, TheRetryTakesAPictureOffsetUnlessItIsFarOnBothAxes) {
    // A cell aid smaller than the template search needs: the retry falls to the picture offset.
    constexpr Rect kSmall{90, 130, 140, 180};
    struct Case {
        int dx, dy;
        bool taken;
    } cases[] = {{40, 10, true}, {-40, 10, true}, {-40, -40, false}, {40, 40, false}};
    for (const Case& c : cases) {
        draw(taught, board);
        draw(capture, board, c.dx, c.dy);
        OBJ** o = cellAidObject(kSmall);
        AdjustPosList** list = teach(o);
        q7n::prefs::write<SInt32>(kPrefRetryMode, 3);
        setListWord(list, adj::kListAidFlags, SInt32(kAidRetry | kAidRetryByPicture | kAidNoFineTuning));
        CellAid2(o, capture.world(), nullptr);
        EXPECT_EQ((**o).ngCode, 0) << c.dx << "," << c.dy;
        EXPECT_EQ(offsetOf(list).h, c.taken ? -c.dx : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(offsetOf(list).v, c.taken ? -c.dy : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(listFlags(list) & (kAidRetry | kAidRetryByPicture), 0u);
        if (c.taken) {
            EXPECT_TRUE(matchesTaught(kSmall)) << c.dx << "," << c.dy;
        }
    }
}

// The board's wiring: bright traces 12 pixels wide every 40 pixels in both directions, turned
// counter-clockwise on the screen by `degrees` about the middle of the capture.
auto tracesTurnedBy(double degrees) {
    const double rad = degrees * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
    return [c, s](int h, int v) {
        const double dx = h + 0.5 - 160, dy = v + 0.5 - 120;
        const double u = dx * c - dy * s + 400, t = dx * s + dy * c + 400;
        const bool trace = std::fmod(u, 40.0) < 12 || std::fmod(t, 40.0) < 12;
        return grey(trace ? 190 : 50);
    };
}

// The fiducial marks' turn, the turn measured on the picture itself (the edges of wiring turned by
// a degree bring it back by a degree, to a quarter), or none.
TEST_F(CellAid2Test, TheAngleComesFromTheChosenSource) {
    const float keptLimit = getTurn2RightAngleLimit();
    setTurn2RightAngleLimit(0.05f);
    struct Case {
        UInt32 flags;
        SInt32 rotationOn;
        bool turnedWiring;
        SInt32 want; // hundredths of a degree
        SInt32 tolerance;
    } cases[] = {
        {kAidAngleFromMarks, 0, false, 150, 0}, // the fiducial marks' turn
        {0, 1, true, -100, 25},                 // measured on the picture
        {0, 0, true, 0, 0},                     // no source: no turn
    };
    for (const Case& c : cases) {
        draw(taught, board);
        if (c.turnedWiring)
            draw(capture, tracesTurnedBy(1.0));
        else
            draw(capture, board);
        mainAid[0] = AidParam{};
        mainAid[0].doubles18[2] = 1.5 * M_PI / 180;
        OBJ** o = cellAidObject();
        AdjustPosList** list = teach(o);
        setListWord(list, adj::kListAidFlags, SInt32(c.flags | kAidNoFineTuning));
        setAttachWord(o, 32, c.rotationOn);
        setAttachWord(o, 36, 999);
        CellAid2(o, capture.world(), nullptr);
        EXPECT_NEAR(attachWord(o, 36), c.want, c.tolerance) << c.flags << "," << c.rotationOn;
        if (c.want != 0) {
            EXPECT_EQ(gCellAid2MoreOffset, 48);
            EXPECT_TRUE(RotatItems10 & 1) << "the board world was turned";
        }
        gCellAid2MoreOffset = 0;
    }
    setTurn2RightAngleLimit(keptLimit);
}

TEST_F(CellAid2Test, TheAngleCheckObjectOfTheCellGivesTheTurnAfterTheShift) {
    q7n::hooks::Hooks<q7n::inspection::MeasurePort>::Scoped measureScope;
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onCommandJob = [] { return short(6); };
    struct Case {
        SInt16 measured; // tenths of a degree, -3600 none
        UInt8 lighting;
        SInt32 want;
        bool used;
    } cases[] = {
        {15, 0, -150, true},
        {-3600, 0, 0, true},
        {15, 2, 0, false}, // a lighting world the shift does not serve: not measured
    };
    for (const Case& c : cases) {
        draw(taught, board);
        draw(capture, board, 6, -4);
        OBJ** o = cellAidObject();
        (**o).moveX += 100 * SInt32(&c - cases); // a cell of its own
        AdjustPosList** list = teach(o);
        setListWord(list, adj::kListAidFlags, SInt32(kAidAngleFromCheck | kAidNoFineTuning));
        OBJ** angle = newObj();
        (**angle).kind = 21;
        (**angle).rect = Rect{100, 140, 140, 180};
        (**angle).moveX = (**o).moveX;
        (**angle).moveY = (**o).moveY;
        (**angle).inspected = 1;
        (**angle).flags |= kObjFlagNG;
        q7n::obj::set<UInt8>(angle, 195, c.lighting);
        int asked = 0;
        q7n::inspection::measurePort().Send_Angle_Measure_Image = [&](OBJ** a, GWorldPtr, int) {
            ++asked;
            q7n::obj::set<SInt16>(a, kObjCellAidTheta, c.measured);
            return short(1);
        };
        CellAid2(o, capture.world(), nullptr);
        EXPECT_EQ(asked, c.used ? 1 : 0) << c.measured;
        EXPECT_EQ(attachWord(o, 36), c.want) << c.measured;
        EXPECT_EQ((**angle).inspected, 1) << "marked finished while the run goes on";
        if (c.used && c.measured != kNoMeasuredAngle) {
            EXPECT_EQ((**angle).flags & kObjFlagNG, 0u);
        }
    }
}

TEST_F(CellAid2Test, ARetaughtCellTakesBackItsEditorSwitches) {
    q7n::hooks::Hooks<q7n::cellaid::CellAidRunHooks>::Scoped runScope;
    for (bool recapture : {false, true}) {
        q7n::cellaid::cellAidRunHooks().moreMoreSlowCapture = [recapture] { return recapture; };
        draw(taught, board);
        draw(capture, board);
        OBJ** o = cellAidObject();
        AdjustPosList** list = teach(o);
        setListWord(list, adj::kListAidFlags, SInt32(kAidAngleFromMarks));
        q7n::obj::set<SInt32>(o, 128, SInt32(kAidNoFineTuning | kAidFromTemplate | kAidRetry));
        ASSERT_TRUE(q7n::cellaid::attachedCellAid(o, capture.world()));
        EXPECT_EQ(listFlags(list), recapture ? UInt32(kAidNoFineTuning) : UInt32(kAidAngleFromMarks));
        EXPECT_EQ(q7n::obj::get<SInt32>(o, 128),
                  recapture ? 0 : SInt32(kAidNoFineTuning | kAidFromTemplate | kAidRetry));
    }
}

TEST_F(CellAid2Test, The257thInspectionOverwritesTheFirstHistoryEntry) {
    constexpr Rect kSmallBounds{0, 0, 160, 160};
    TestWorld small{32, kSmallBounds}, shifted{32, kSmallBounds};
    draw(small, board);
    draw(shifted, board, 3, -2);
    gWorld = nullptr; // the measured world stays as drawn
    OBJ** o = cellAidObject(Rect{40, 40, 120, 120});
    ASSERT_EQ(CellAidNew(o, small.world()), 0);
    AdjustPosList** list = q7n::cellaid::attachedList(o);
    setListWord(list, adj::kListAidFlags, SInt32(kAidNoFineTuning));
    auto entry = [&](int i) {
        Point p{0, 0};
        std::memcpy(&p, reinterpret_cast<const UInt8*>(*list) + adj::kListHistory + 4 * std::size_t(i), 4);
        return p;
    };
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(q7n::cellaid::attachedCellAid(o, shifted.world()));
        ASSERT_EQ((**o).ngCode, 0);
    }
    EXPECT_EQ(entry(0).h, -3);
    EXPECT_EQ(entry(255).v, 2);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(*list)[adj::kListHistoryCount], 0);
    ASSERT_TRUE(q7n::cellaid::attachedCellAid(o, small.world()));
    EXPECT_EQ(entry(0).h, 0);
    EXPECT_EQ(entry(0).v, 0);
    EXPECT_EQ(entry(1).h, -3);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(*list)[adj::kListHistoryCount], 1);
}

} // namespace
