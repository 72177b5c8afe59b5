// The drawing pass on an offscreen 32-bit world of 640 x 480 at R = 500: frame colours by field,
// result and zoom attribute, the result label, unset shape slots, the special stamps' own shapes,
// the through-hole NG holes, the rules of the pass (Caps Lock, side, pen pattern near 45 degrees,
// neighbours off the picture, marking points, length-measured objects and their links, the running
// numbers, links and marks rewritten) and the colour table.
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/up_down_button.h"
#include "camera/up_down_cam.h"
#include "checks/led/led_settings.h"
#include "checks/measure/length_measure.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/obj_marks.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "editor/boardview/view_hooks.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/judge/code_reading.h"
#include "machine/stage_moves.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/universal_handle.h"
#include "model/settings/settings_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "review/tests/fake_addin.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// The add-in, present with its reading, is asked once for the whole program, as on a machine that
// has it; whether OCR is on is the preference switch.
[[maybe_unused]] ::testing::Environment* const kDrawPassAddinAsked =
    ::testing::AddGlobalTestEnvironment(new q7n::test::AddinPresentEnvironment);

using namespace q7n::boardview;

// ---- Pixels ------------------------------------------------------------------------------------

TEST_F(DrawPassTest, FrameColourFollowsFieldResultAndZoomAttribute) {
    const Rect frame{100, 100, 160, 200};
    // A neighbour one half-field to the right: its frame moves by the converted difference.
    constexpr SInt32 kShift = 300; // board units: 150 pixels at R = 500
    struct Case {
        const char* name;
        LongPoint move;
        UInt8 inspected;
        UInt32 flags;
        RGBColor colour;
        short dh, dv;
        bool neighbour;
    } cases[] = {
        {"current field, no result", kStage, 0, 0, kGreen, 0, 0, false},
        {"current field, judged NG", kStage, 1, kObjFlagNG, kRed, 0, 0, false},
        {"neighbour field", LongPoint{kStage.h - kShift, kStage.v - kShift}, 0, 0, kWhite, 150, 150, true},
        {"zoom attribute, no result", kStage, 0, kObjFlagZoomed, kYellow, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindRECT, frame, c.move);
        (**o).inspected = c.inspected;
        (**o).ngCode = 7; // a code with the percentage label, drawn inside, away from the edges
        (**o).flags |= c.flags;
        ASSERT_TRUE(pass());
        Rect r = frame;
        OffsetRect(&r, c.dh, c.dv);
        EXPECT_TRUE(EqualRect(&(**o).viewRect, &r));
        EXPECT_EQ(((**o).flags & 0x40) != 0, c.neighbour);
        const short midV = short((r.top + r.bottom) / 2), midH = short((r.left + r.right) / 2);
        for (auto [h, v] : {std::pair{r.left, midV},
                            {short(r.left + 1), midV},
                            {short(r.right - 1), midV},
                            {midH, r.top},
                            {midH, short(r.bottom - 1)}})
            EXPECT_TRUE(same(px(h, v), c.colour)) << h << "," << v;
        EXPECT_TRUE(untouched(short(r.left - 3), midV));
        EXPECT_TRUE(untouched(short(r.right + 2), midV));
        EXPECT_TRUE(untouched(midH, short(r.bottom + 2)));
        EXPECT_TRUE(untouched(short(r.right - 4), short(r.bottom - 4)));
        EXPECT_EQ(gNowScreenTrue, c.neighbour ? 0 : 1);
    }
}

TEST_F(DrawPassTest, ResultLabelIsWrittenInsideJudgedObjectsOnly) {
    const Rect frame{100, 100, 160, 200};
    const Rect label{short(frame.top + 3), short(frame.left + 3), short(frame.top + 13),
                     short(frame.left + 16)};
    for (UInt8 judged : {UInt8(1), UInt8(0)}) {
        SCOPED_TRACE(judged);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindRECT, frame);
        (**o).inspected = judged;
        (**o).ngCode = 3; // "S-"
        ASSERT_TRUE(pass());
        EXPECT_EQ(countColour(label, kWhite) > 0, judged == 1);
        if (!judged) {
            EXPECT_EQ(changed(label), 0);
        }
    }
    // The label switch of the preference record hides it.
    model::resetProgramState();
    clear(kBase);
    prefs::write<SInt32>(kPrefResultLabels, 1);
    OBJ** o = object(kKindRECT, frame);
    (**o).inspected = 1;
    (**o).ngCode = 3;
    ASSERT_TRUE(pass());
    EXPECT_EQ(changed(label), 0);
}

TEST_F(DrawPassTest, LabelsOfEachResultCode) {
    struct Case {
        SInt16 code;
        SInt32 percent;
        const char* text;
    } cases[] = {{2, 0, "H?"}, {3, 0, "S-"},   {4, 0, "S+"},  {5, 0, "L-"},
                 {6, 0, "L+"}, {0, 87, "87%"}, {9, -3, "-3%"}};
    for (const Case& c : cases) {
        char out[32];
        resultLabel(c.code, c.percent, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST_F(DrawPassTest, UnsetOverlaySlotLeavesTheRectangle) {
    const Rect frame{100, 100, 160, 200};
    object(kKind3D, frame);
    ASSERT_TRUE(pass());
    EXPECT_TRUE(same(px(frame.left, 130), kGreen));
    EXPECT_TRUE(untouched(short(frame.left + 3), 130));
    // A registered overlay draws over the rectangle, with the frame and mode of the pass.
    model::resetProgramState();
    clear(kBase);
    std::vector<Rect> drawn;
    drawKinds().StereoMatching_DrawObject = [&](CGrafPtr, OBJ**, Rect r, short mode, int, int, int) {
        drawn.push_back(r);
        EXPECT_EQ(mode, 1);
    };
    object(kKind3D, frame);
    ASSERT_TRUE(pass());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(EqualRect(&drawn[0], &frame));
    EXPECT_TRUE(same(px(frame.left, 130), kGreen));
}

// A cell-aid object is drawn by the cell aid's own symbol; a histogram stamp without frames draws
// nothing of its own (its frames are its shape).
TEST_F(DrawPassTest, CellAidAndHistogramObjectsDrawTheirOwnShapes) {
    const Rect frame{100, 100, 160, 200};
    const Rect around{short(frame.top - 3), short(frame.left - 3), short(frame.bottom + 3),
                      short(frame.right + 3)};
    object(kKindCELLA, frame);
    ASSERT_TRUE(pass());
    EXPECT_GT(changed(around), 0);
    model::resetProgramState();
    clear(kBase);
    object(kKindHISTs, frame);
    ASSERT_TRUE(pass());
    EXPECT_EQ(changed(Rect{short(frame.top + 3), short(frame.left + 3), short(frame.bottom - 3),
                           short(frame.right - 3)}),
              0);
}

// The special stamps draw themselves: a Matrix object as a rounded frame whose corners stay
// empty, the dash style put back afterwards; a judged Scratch object as its frame and a mark 3
// pixels around each defect its check left.
TEST_F(DrawPassTest, MatrixAndScratchObjectsDrawThemselves) {
    const Rect frame{100, 100, 160, 200};
    object(kKindMatrix, frame);
    ASSERT_TRUE(pass());
    // The side in the dash style of the frame colour record: drawn, with gaps.
    const Rect side{110, short(frame.left - 2), 150, short(frame.left + 2)};
    EXPECT_GT(changed(side), 0);
    int gaps = 0;
    for (short v = side.top; v < side.bottom; ++v)
        gaps += changed(Rect{v, side.left, short(v + 1), side.right}) == 0;
    EXPECT_GT(gaps, 0) << "dashed";
    EXPECT_GT(changed(Rect{short(frame.top - 2), 140, short(frame.top + 2), 160}), 0);
    EXPECT_TRUE(untouched(frame.left, frame.top)) << "a corner cut by its oval";
    EXPECT_TRUE(untouched(short(frame.right - 1), short(frame.bottom - 1)));
    EXPECT_EQ(gDash, 0);

    model::resetProgramState();
    clear(kBase);
    OBJ** o = object(kKindSCRA, frame);
    const Rect defect{120, 130, 130, 150}; // board-image coordinates, inside the object
    Handle marks = NewHandle(sizeof defect);
    ASSERT_NE(marks, nullptr);
    std::memcpy(*marks, &defect, sizeof defect);
    obj::setField(o, kObjPointMem, marks);
    (**o).inspected = 1;
    ASSERT_TRUE(pass());
    EXPECT_GT(changed(Rect{110, short(frame.left - 2), 150, short(frame.left + 2)}), 0) << "its frame";
    const Rect view = (**o).viewRect;
    Rect mark = defect;
    const Rect object = (**o).rect;
    QDMapRect(&mark, &object, &view);
    InsetRect(&mark, -3, -3);
    EXPECT_GT(changed(Rect{mark.top, mark.left, short(mark.top + 1), mark.right}), 0) << "the mark's top";
    EXPECT_EQ(changed(Rect{short(mark.top + 2), short(mark.left + 2), short(mark.bottom - 2),
                           short(mark.right - 2)}),
              0)
        << "inside the mark";
}

// A doughnut object shows its ring: the outer oval and the land's oval 10 % of the smaller side
// inside it, both in the pass's colour, and nothing between them.
TEST_F(DrawPassTest, DoughnutObjectShowsItsRing) {
    const Rect frame{100, 100, 160, 200};
    OBJ** o = object(kKindDONUT, frame);
    initDoughnut(o);
    (**o).kind = kKindDONUT;
    obj::set<SInt8>(o, obj::doughnut::kInset, 10);
    ASSERT_TRUE(pass());
    const short midH = 150;
    auto greenIn = [&](short v0, short v1) {
        for (short v = v0; v <= v1; ++v)
            if (same(px(midH, v), kGreen)) return true;
        return false;
    };
    EXPECT_TRUE(greenIn(100, 101)) << "outer oval";
    EXPECT_TRUE(greenIn(105, 107)) << "the land's oval, 6 inside";
    EXPECT_TRUE(untouched(midH, 103)) << "the ring between";
    EXPECT_TRUE(untouched(midH, 130)) << "the land";
    EXPECT_TRUE(untouched(101, 101)) << "an oval leaves the corner";
}

TEST_F(DrawPassTest, JudgedLeadGapGetsTheJudgedColourButNoLabel) {
    const Rect frame{100, 100, 160, 200};
    OBJ** o = object(kKindICGAP, frame);
    (**o).inspected = 1;
    (**o).ngCode = 3;
    ASSERT_TRUE(pass());
    // the chip library's open-cornered frame, in the judged colour: the middle of the top edge is
    // drawn, the corner itself is left open
    EXPECT_TRUE(same(px(150, frame.top), RGBColor{0, 0, 0xFFFF}));
    EXPECT_TRUE(untouched(frame.left, frame.top));
}

TEST_F(DrawPassTest, ZoomedViewOfASecondWorldShiftsEveryFrameByTheZoomWindow) {
    camera(1);
    const Rect savedZoom = gZoomRect;
    gZoomRect = Rect{100, 100, 340, 420}; // centre (260, 220); the TV picture's is (320, 240)
    const Rect frame{100, 100, 160, 200};
    for (bool liveWorld : {false, true}) {
        SCOPED_TRACE(liveWorld);
        model::resetProgramState();
        liveWorldOfItsOwn(!liveWorld);
        OBJ** o = object(kKindRECT, frame);
        (**o).flags |= kObjFlagZoomed; // drawn as it is, without the zoom conversion
        ASSERT_TRUE(pass());
        Rect expected = frame;
        if (!liveWorld) OffsetRect(&expected, 60, 20);
        EXPECT_TRUE(EqualRect(&(**o).viewRect, &expected));
    }
    gZoomRect = savedZoom;
}

TEST_F(DrawPassTest, RegistrationReachesThePassFromTheCameraAndTheSettings) {
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<model::PackHooks>::Scoped savedPack;
    hooks::Hooks<model::StampHooks>::Scoped savedStamp;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped savedFiles;
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped savedOverlays;
    hooks::Hooks<model::SettingsHooks>::Scoped savedSettings;
    boardview::registerServices();

    // The settings write the frame colours' defaults.
    prefs::write<SInt16>(kPrefFrameColor, 0);
    hooks::Hooks<model::SettingsHooks>::get().iniFrameColor();
    EXPECT_EQ(getFramePensize(), 2);

    // The live view draws the objects into the board world.
    const Rect frame{100, 100, 160, 200};
    object(kKindRECT, frame);
    GWorldPtr savedWorld = gWorld;
    gWorld = world;
    hooks::Hooks<camera::LiveOverlayHooks>::get().objects(0);
    gWorld = savedWorld;
    EXPECT_TRUE(same(px(frame.left, 130), kGreen));

    // What the run draws with: the pass, the frame colours, a frame and the cross line.
    clear(kBase);
    EXPECT_TRUE(drawObj(world));
    EXPECT_TRUE(same(px(frame.left, 130), kGreen));
    SetGWorld(world, nullptr);
    frameColor(1);
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_TRUE(same(fore, kRed));
    const Rect other{300, 300, 340, 360};
    DrawObjFrame(world, getHeadObj(), kKindRECT, other, 1, 0, 0, 0);
    EXPECT_TRUE(same(px(other.left, 320), kRed));
    Rect area{0, 0, 480, 640};
    clear(kBase);
    drawCrossLine(world, &area, 1);
    EXPECT_TRUE(same(px(10, 240), kRed));
}

TEST_F(DrawPassTest, TheUpDownCameraButtonIsLeftOutWhileTheSensorIsAdjusted) {
    ScopedValue lift(gHasUpDownCam, SInt32(1));
    ScopedValue button(gRectUpDownCam, Rect{});
    ScopedValue mode(gSensorAdjustmentMode, UInt8(0));
    for (const UInt8 adjusting : {UInt8(1), UInt8(2), UInt8(0)}) {
        mode.set(adjusting);
        gRectUpDownCam = Rect{};
        drawObjToWorld(world);
        EXPECT_EQ(EmptyRect(&gRectUpDownCam), adjusting != 0) << int(adjusting);
    }
}

TEST_F(DrawPassTest, PassReportsTheFieldItShows) {
    gNowBlockNo = 9;
    gDebugCellAid2 = 1;
    gExist3DInspectionFrame = 5;
    OBJ** a = object(kKindCELLA, Rect{100, 100, 120, 120});
    attach(a, 9);
    OBJ** b = object(kKindRECT, Rect{200, 200, 220, 220});
    obj::set<UInt8>(b, kObj3DInspection, 1);
    (**b).blockNo = 4;
    (**b).blockFlags = 0x8;
    obj::set<SInt32>(b, kObjBlockHeight, 1234);
    OBJ** far = object(kKindRECT, Rect{10, 10, 20, 20}, LongPoint{kStage.h - 400, kStage.v});
    obj::set<UInt8>(far, kObj3DInspection, 1);
    (**far).blockNo = 7;
    ASSERT_TRUE(pass());
    EXPECT_EQ(gDebugCellAid2, 1);
    EXPECT_EQ(gExist3DInspectionFrame, 1);
    // The last object drawn of the current field names the block; a neighbour changes nothing.
    EXPECT_EQ(gNowBlockNo, 4);
    EXPECT_EQ(gNowBlockFlag, 0x8);
    EXPECT_EQ(gNowMovePointZ_Block, 1234);
    EXPECT_EQ(gNowScreenTrue, 1);
    EXPECT_EQ(gNowScreenPoint.h, kStage.h);
    EXPECT_EQ((**a).flags & 0x200000, 0x200000u);
    EXPECT_EQ((**far).flags & 0x200000, 0u);
    // Without a cell-aid attachment or a 3D object the marks stay clear.
    model::resetProgramState();
    object(kKindCELLA, Rect{100, 100, 120, 120});
    ASSERT_TRUE(pass());
    EXPECT_EQ(gDebugCellAid2, 0);
    EXPECT_EQ(gExist3DInspectionFrame, 0);
    EXPECT_EQ(gNowBlockNo, 0);
}

TEST_F(DrawPassTest, PendingPlacementPointIsARedCrossAndIsNotSelected) {
    const Rect frame{100, 100, 160, 200};
    OBJ** o = object(kKindRECT, frame);
    (**o).flags |= 0x100 | kObjFlagSelected;
    ASSERT_TRUE(pass());
    EXPECT_EQ((**o).flags & kObjFlagSelected, 0u);
    // Arms of 40 pixels through the top-left corner; no frame and no handles.
    EXPECT_TRUE(same(px(short(frame.left - 40), frame.top), kRed));
    EXPECT_TRUE(same(px(short(frame.left + 40), frame.top), kRed));
    EXPECT_TRUE(same(px(frame.left, short(frame.top + 40)), kRed));
    EXPECT_TRUE(untouched(short(frame.left - 42), frame.top));
    EXPECT_TRUE(untouched(frame.left, 150));
    EXPECT_TRUE(untouched(short(frame.right - 1), 130));
}

// ---- Pass rules --------------------------------------------------------------------------------

TEST_F(DrawPassTest, CapsLockAndOtherSidesSkipThePassWithoutTouchingObjects) {
    const Rect frame{100, 100, 160, 200};
    const Rect sentinel{1, 2, 3, 4};
    for (bool capsLock : {true, false}) {
        SCOPED_TRACE(capsLock);
        model::resetProgramState();
        clear(kBase);
        input::inputState().reset();
        if (capsLock)
            input::inputState().keyPressed(kCapsLockKey);
        else
            gSide = 2;
        OBJ** o = object(kKindRECT, frame);
        (**o).viewRect = sentinel;
        (**o).flags |= 0x40;
        EXPECT_FALSE(pass());
        EXPECT_TRUE(EqualRect(&(**o).viewRect, &sentinel));
        EXPECT_EQ((**o).flags & 0x40, 0x40u);
        EXPECT_EQ(getObjNumber(o), 0);
        EXPECT_EQ(changed(frame), 0);
        // The message is red, written from (tvRect.left + 3, tvRect.top + 12) upwards.
        const int red = countColour(Rect{0, 3, 14, 300}, kRed);
        EXPECT_EQ(red > 0, capsLock);
        gSide = 0;
    }
}

TEST_F(DrawPassTest, ChipObjectsShowTheirElectrodeBars) {
    for (SInt16 kind : {kKindCHIP, kKindRECT}) {
        SCOPED_TRACE(kind);
        model::resetProgramState();
        clear(kBase);
        object(kind, Rect{100, 100, 140, 200});
        ASSERT_TRUE(pass());
        // The bars lie 3 pixels deep left and right of the frame.
        EXPECT_EQ(changed(Rect{105, 95, 135, 99}) > 0, kind == kKindCHIP);
        EXPECT_EQ(changed(Rect{105, 202, 135, 205}) > 0, kind == kKindCHIP);
    }
}

// A judged through-hole object shows a frame round each NG hole its check recorded, grown by 3
// pixels; before the judgement only its own frame.
TEST_F(DrawPassTest, ThroughHoleObjectsShowTheirNGHoles) {
    const Rect hole{120, 130, 130, 150};
    const Rect holeFrameTop{117, 127, 118, 153}; // the grown frame's top row
    for (UInt8 judged : {UInt8(0), UInt8(1)}) {
        SCOPED_TRACE(int(judged));
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindThroughHole, Rect{100, 100, 160, 200});
        Handle list = NewHandle(sizeof hole);
        ASSERT_NE(list, nullptr);
        std::memcpy(*list, &hole, sizeof hole);
        obj::setField(o, kObjPointMem, list);
        (**o).inspected = judged;
        if (judged) (**o).flags |= kObjFlagNG;
        ASSERT_TRUE(pass());
        EXPECT_EQ(changed(holeFrameTop) > 0, judged == 1);
        EXPECT_EQ(changed(Rect{121, 131, 129, 149}), 0) << "inside the hole";
        EXPECT_GT(changed(Rect{100, 110, 101, 190}), 0) << "the object's own frame";
    }
}

// An NG LED package shows the picture its check stored, at the package's found place inside its
// frame; a good one, or one whose picture is not the check's, shows its frame only.
TEST_F(DrawPassTest, NGLEDPackagesShowTheirStoredPicture) {
    const Rect frame{100, 100, 140, 200};
    const Rect picture{0, 0, 30, 80};
    GWorldPtr seen = nullptr;
    ASSERT_EQ(NewGWorld(&seen, 32, &picture, nullptr, nullptr, 0), noErr);
    {
        qd::SavedGWorld into(seen);
        const RGBColor orange{0xF000, 0x8000, 0x1000};
        RGBForeColor(&orange);
        PaintRect(&picture);
    }
    for (const auto& [name, ng, mark] :
         {std::tuple{"NG", true, kLedPictureMark}, std::tuple{"good", false, kLedPictureMark},
          std::tuple{"not the check's picture", true, SInt16(0)}}) {
        SCOPED_TRACE(name);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindLEDPackage, frame);
        (**o).inspected = 1;
        if (ng) (**o).flags |= kObjFlagNG;
        (**o).errPic = HandleToId(reinterpret_cast<Handle>(getWorldPicture(seen, picture)));
        obj::set<SInt16>(o, kObjLedPictureMark, mark);
        obj::set<SInt16>(o, kObjLedFoundX, 20);
        obj::set<SInt16>(o, kObjLedFoundY, 10);
        ASSERT_TRUE(pass());
        const RGBColor inside = px(150, 125);
        EXPECT_EQ(inside.red > 0xC000 && inside.green > 0x6000 && inside.blue < 0x3000, ng && mark != 0)
            << "the picture inside the frame";
        EXPECT_GT(changed(Rect{100, 110, 101, 190}), 0) << "the frame itself";
        disposeErrPic(o);
    }
    DisposeGWorld(seen);
}

TEST_F(DrawPassTest, PenPattern25OnlyNearTheDiagonal) {
    std::vector<std::pair<int, Pattern>> seen;
    drawKinds().StereoMatching_DrawObject = [&](CGrafPtr port, OBJ**, Rect, short, int angle, int, int) {
        PenState pen;
        GetPenState(&pen);
        (void)port;
        seen.emplace_back(angle, pen.pnPat);
    };
    const Pattern& p25 = draw::systemPattern(25);
    ASSERT_NE(std::memcmp(p25.pat, kQDBlack.pat, 8), 0);
    struct Case {
        SInt16 angle;
        bool pattern25;
    } cases[] = {{47, true},   {41, true},   {49, true}, {50, false},
                 {-45, false}, {140, false}, {0, false}, {-47, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        model::resetProgramState();
        seen.clear();
        OBJ** o = object(kKind3D, Rect{100, 100, 160, 200});
        (**o).rollAngle = c.angle;
        ASSERT_TRUE(pass());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.angle);
        EXPECT_EQ(std::memcmp(seen[0].second.pat, p25.pat, 8) == 0, c.pattern25);
        EXPECT_EQ(nearDiagonal(c.angle), c.pattern25);
    }
}

// An IC object is drawn by the IC check's own drawing: without lead parameters it shows the red
// dashed cross of an object without result inside its frame, framed in the pass's colour.
TEST_F(DrawPassTest, ICObjectsShowTheirTypeMarkInsideTheirFrame) {
    const Rect frame{100, 100, 200, 300};
    const short ch = 200, cv = 150;
    object(kKindICType, frame);
    ASSERT_TRUE(pass());
    // Half size 24: the diagonals run through the centre.
    int red = 0;
    for (short d = 14; d <= 22; ++d)
        for (short sign : {short(-1), short(1)}) {
            const RGBColor c = px(short(ch + sign * d), short(cv - d));
            red += c.red > 0xC000 && c.green < 0x4000 && c.blue < 0x4000;
        }
    EXPECT_GT(red, 6) << "the cross of an object without result";
    EXPECT_TRUE(untouched(ch, short(cv - 30)));
    int green = 0;
    for (short h = short(frame.left + 4); h < frame.right - 4; ++h) green += same(px(h, frame.top), kGreen);
    EXPECT_EQ(green, frame.right - frame.left - 8) << "the frame in the current field's colour";
}

TEST_F(DrawPassTest, WhichObjectsOfOtherFieldsAreDrawn) {
    // 1 board unit is half a pixel at R = 500; the picture is 1,280 x 960 board units.
    const Rect frame{100, 100, 140, 140};
    struct Case {
        const char* name;
        SInt16 kind;
        LongPoint move;
        SInt16 badMarkY;
        bool lengthData;
        bool drawn;
        short dv;
        bool neighbourFlag;
    } cases[] = {
        {"neighbour off the picture", kKindRECT, LongPoint{kStage.h, kStage.v - 900}, 0, false, false, 0,
         false},
        {"neighbour in the picture", kKindRECT, LongPoint{kStage.h, kStage.v - 400}, 0, false, true, 200,
         true},
        {"far away", kKindRECT, LongPoint{kStage.h, kStage.v - 5000}, 0, false, false, 0, false},
        {"kind 9, marking point inside", kKindBC39, LongPoint{kStage.h, kStage.v - 800}, -240, false, true,
         400, true},
        {"kind 9, marking point outside", kKindBC39, LongPoint{kStage.h, kStage.v - 800}, 0, false, false, 0,
         false},
        {"length-measured, far away", kKindRECT, LongPoint{kStage.h, kStage.v - 5000}, 0, true, true, 2500,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(c.kind, frame, c.move);
        (**o).badMarkY = c.badMarkY;
        (**o).viewRect = Rect{1, 2, 3, 4};
        if (c.lengthData) attach(o, 15);
        ASSERT_TRUE(pass());
        Rect expected{0, 0, 0, 0};
        if (c.drawn) {
            expected = frame;
            OffsetRect(&expected, 0, c.dv);
        }
        EXPECT_TRUE(EqualRect(&(**o).viewRect, &expected));
        EXPECT_EQ(((**o).flags & 0x40) != 0, c.neighbourFlag);
        EXPECT_EQ((**o).flags & 0x200000, 0u);
    }
}

TEST_F(DrawPassTest, LengthMeasuredObjectGetsTheNeighbourColourWithoutItsFlag) {
    std::vector<RGBColor> colours;
    drawKinds().StereoMatching_DrawObject = [&](CGrafPtr, OBJ**, Rect, short mode, int, int, int) {
        RGBColor c;
        GetForeColor(&c);
        colours.push_back(c);
        EXPECT_EQ(mode, 2);
    };
    OBJ** o = object(kKind3D, Rect{100, 100, 140, 140}, LongPoint{kStage.h, kStage.v - 5000});
    attach(o, 15);
    ASSERT_TRUE(pass());
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_TRUE(same(colours[0], kWhite));
    EXPECT_EQ((**o).flags & 0x40, 0u);
}

// The pass draws the length-measurement links of the objects in the field shown, through the
// measurement checks' own drawing: an arrow from a fiducial to its target halfway between their
// centres. A linked pair in another field is drawn (its frames) but without its links.
TEST_F(DrawPassTest, LinksOfTheFieldShownAreDrawn) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        model::resetProgramState();
        clear(kBase);
        const LongPoint move = shown ? kStage : LongPoint{kStage.h, kStage.v - 5000};
        OBJ** f = object(kKindRECT, Rect{100, 100, 140, 140}, move);
        OBJ** t = object(kKindRECT, Rect{300, 400, 340, 440}, move);
        files::addObjectId(f);
        files::addObjectId(t);
        ASSERT_TRUE(setArrayToObj(f, {measure::makeSettingEntry(measure::objIdOf(t), {})}));
        ASSERT_TRUE(setArrayToObj(t, {measure::makeResultEntry(measure::objIdOf(f))}));
        ASSERT_TRUE(pass());
        // Centres (120, 120) and (420, 320).
        EXPECT_EQ(changed(Rect{218, 268, 223, 273}) > 0, shown);
    }
}

// The running numbers the pass gives: with lot auto-preservation (preference bit, add-in switch and
// an add-in that can read) packs and code objects are numbered too.
class DrawPassLotTest : public DrawPassTest {
protected:
    void numberObjects(bool lotAuto, const std::vector<long>& numbers);
};

void DrawPassLotTest::numberObjects(bool lotAuto, const std::vector<long>& numbers) {
    struct Item {
        SInt16 kind;
        SInt16 packCode;
        bool hidden;
    } items[] = {{kKindRECT, 0, false}, {kKindPACK, 1, false}, {kKindPACK, 0, false},
                 {kKindBCQR, 0, false}, {kKindRECT, 0, true},  {kKindMarker2, 0, false},
                 {kKindEP, 0, false},   {kKindMKNG, 0, false}, {kKindRECT, 0, false}};
    SCOPED_TRACE(lotAuto);
    model::resetProgramState();
    prefs::write<UInt32>(kPrefAddInSwitch, 1);
    prefs::write<UInt32>(kPrefCustomerOptions, lotAuto ? 0x20 : 0);
    std::vector<OBJ**> objs;
    for (const Item& it : items) {
        OBJ** o = object(it.kind, Rect{100, 100, 120, 120});
        obj::set<SInt16>(o, kObjPackCode, it.packCode);
        if (it.hidden) {
            (**o).flags |= kObjFlagHidden;
            setObjNumber(o, 77);
        }
        objs.push_back(o);
    }
    EXPECT_TRUE(pass());
    for (std::size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(getObjNumber(objs[i]), numbers[i]) << i;
}

TEST_F(DrawPassLotTest, RunningNumbersWithoutLotAutoPreservation) {
    numberObjects(false, {1, 0, 2, 0, 77, -2, 3, 0, 4});
}

TEST_F(DrawPassLotTest, RunningNumbersWithLotAutoPreservation) {
    numberObjects(true, {1, 2, 3, 4, 77, -2, 5, 0, 6});
}

TEST_F(DrawPassTest, PassRewritesLinksAndClearsItsMarks) {
    std::vector<OBJ**> objs;
    for (int i = 0; i < 3; ++i) {
        OBJ** o = object(kKindRECT, Rect{100, 100, 120, 120}, LongPoint{kStage.h, kStage.v - 50000});
        (**o).groupFlags = 0x8 | 0x1;
        (**o).flags |= 0x200000 | 0x40;
        (**o).viewRect = Rect{1, 2, 3, 4};
        objs.push_back(o);
    }
    (**objs[1]).prev = 0;
    ASSERT_TRUE(pass());
    for (std::size_t i = 0; i < objs.size(); ++i) {
        EXPECT_EQ(obj::prev(objs[i]), i ? objs[i - 1] : nullptr);
        EXPECT_EQ((**objs[i]).groupFlags, 0x1);
        EXPECT_EQ((**objs[i]).flags & (0x200000 | 0x40), 0u);
        const Rect zero{0, 0, 0, 0};
        EXPECT_TRUE(EqualRect(&(**objs[i]).viewRect, &zero));
    }
}

TEST_F(DrawPassTest, FrameColourTableDefaultsAndZoomWord) {
    const RGBColor expected[4] = {{0, 0, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
    for (short i = 0; i < 4; ++i) EXPECT_TRUE(same(getFrameColor(i), expected[i])) << i;
    EXPECT_TRUE(same(getFrameColor(-1), RGBColor{0, 0, 0}));
    EXPECT_TRUE(same(getFrameColor(4), RGBColor{0, 0, 0}));
    EXPECT_EQ(getFramePensize(), 2);
    EXPECT_EQ(prefs::read<SInt32>(kPrefCameraSubPicture), 1);
    prefs::write<SInt32>(kPrefZoomColour, 0x00123456);
    const RGBColor z = getZoomColor();
    EXPECT_EQ(z.red, 0x1200);
    EXPECT_EQ(z.green, 0x3400);
    EXPECT_EQ(z.blue, 0x5600);
    RGBColor grey{};
    EXPECT_EQ(getBlendLevel(&grey), 4);
    EXPECT_EQ(grey.red, 32767);
    // frameColor leaves the colour for unknown indices.
    SetGWorld(world, nullptr);
    RGBForeColor(&kGreen);
    frameColor(7);
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_TRUE(same(fore, kGreen));
    unsigned char text[256];
    getBlendStr(0, text);
    EXPECT_GT(text[0], 0);
    getBlendStr(100, text);
    EXPECT_EQ(text[0], 0);
}

} // namespace
} // namespace q7n::test
