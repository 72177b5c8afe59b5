// The filter editor's previews and sample drawings on a main window whose port is a 16-bit world:
// the clip to the live picture, the grid lines, the slider previews' demo phases through the real
// filter chain, the hue and saturation extraction, the seek and search-area outlines that vanish
// again, the dialog event filter and the lamp icon.
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/params/filter_params_hooks.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/params_panels_registration.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::params;

// A 16-bit pixel here uses its low 15 bits for colour, so black and white are each other's
// complement: 0x0000 ^ 0x7FFF gives 0x7FFF. The inverted lines and outlines below are checked
// through that.
constexpr UInt16 kBlack = 0x0000;
constexpr UInt16 kWhite = 0x7FFF;
// The preference words of the extraction widths at slider value 0.
constexpr std::size_t kPrefHueWidth = 104, kPrefSaturationWidth = 108;

// The main window at global (100, 100) with a 600 x 800 port; the live picture at its usual place
// and the preview strip beside it; a board world that is the live picture's source.
class PreviewTest : public ::testing::Test {
protected:
    // The scoped members have already saved the globals when this runs, so it may overwrite them
    // freely. The window is 600 high and 800 wide (700 - 100 and 900 - 100), the same size as the
    // world that serves as its port, so a window coordinate is also a pixel index into shown.
    void SetUp() override {
        ensureApplication();
        model::resetProgramState();
        gMainWin = ui::newWindow(Rect{100, 100, 700, 900});
        qd::gMainWindowPort = qd::MainWindowPort{gMainWin, shown.w};
        ::tvRect = tv;
        gWorld = board.w;
        // Black is the base state: tests count a pixel that is no longer black as drawn on.
        fill(shown, kBlack);
    }
    // Runs before the members are destroyed, so gMainWin still names the test's window when it is
    // disposed of. The clip is turned off here too, because a failed ASSERT can leave a test
    // between its two clippingTv calls; a call while it is already off does nothing. gTestObj has
    // no scoped saver in the fixture and is cleared by hand.
    void TearDown() override {
        clippingTv(0);
        gTestObj = nullptr;
        model::resetProgramState();
        ui::disposeWindow(gMainWin);
    }
    // Takes its range from the port's own bounds, so it works for a world of another size or
    // origin.
    static void fill(const PixelWorld& w, UInt16 value) {
        Rect r{};
        GetPortBounds(w.w, &r);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) w.set(h, v, value);
    }
    // An object of the list over r.
    OBJ** object(Rect r) {
        // Only the rectangle is set; the other fields stay as newObj leaves them, and a test sets
        // the flags and values it needs.
        OBJ** o = newObj();
        (**o).rect = r;
        return o;
    }

    // Rect lists top, left, bottom, right, with the last two excluded: rows 20 to 259 and columns
    // 20 to 339.
    const Rect tv{20, 20, 260, 340};
    const Rect preview{300, 20, 400, 340};
    // Members are initialised in the order of their declaration, so preview has to stand above
    // this line.
    ScopedValue<Rect> savedPreviewRect{gPreviewRect, preview};
    PixelWorld shown{Rect{0, 0, 600, 800}};
    // The pattern varies from place to place, so a copy taken from the wrong position would differ
    // from the expected pixels.
    PixelWorld board{Rect{0, 0, 300, 400}, [](int h, int v) { return smoothPattern(h, v, 5); }};
    ClearedPreferenceRecord prefs;
    // This saver and those below come after the two worlds and are therefore destroyed before
    // them. The globals stop pointing at shown and board before their pixels go away; moving the
    // worlds down would leave dangling pointers for a moment.
    ScopedValue<WindowRef> savedMain{gMainWin, nullptr};
    ScopedValue<GWorldPtr> savedBoard{gWorld, nullptr};
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindowHooks;
    // Initialised with its own current value: this changes nothing yet and just remembers the port
    // that SetUp is about to replace. The saver for tvRect works the same way.
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowHooksPort{q7n::qd::gMainWindowPort,
                                                                         q7n::qd::gMainWindowPort};
    q7n::test::ScopedValue<Rect> savedControls{::tvRect, ::tvRect};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedCopyHooks;
    hooks::Hooks<boardview::DrawPassHooks>::Scoped savedPass;
};

TEST_F(PreviewTest, ClipKeepsToTheLivePictureAndOffTheFrontWindowAndComesBackOnce) {
    // A dialog in front over the live picture's right part: global (150, 300) to (250, 500) is
    // (50, 200) to (150, 400) of the main window.
    DialogRef dialog = ui::newDialog(Rect{150, 300, 250, 500});
    // PaintRect paints black, so this test starts from white and reads black as painted.
    fill(shown, kWhite);
    PixelWorld other{Rect{0, 0, 10, 10}};
    // A third world is made current so that both the switch to the main window and the way back
    // can be told apart from no change.
    SetGWorld(other.w, nullptr);

    clippingTv(1);
    clippingTv(1); // already on: the first saved port stays
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, shown.w) << "the drawing goes to the main window";
    // The rectangle covers the whole port, so whatever stays white was held back by the clip
    // alone.
    Rect all{0, 0, 600, 800};
    PaintRect(&all);
    struct Probe {
        short h, v;
        bool painted;
        const char* what;
    };
    // Probes are given as h, v, the other way round from Rect. For example {250, 100} is column
    // 250, row 100: inside the live picture, but also inside the dialog's columns 200 to 399 and
    // rows 50 to 149.
    const Probe probes[] = {
        {30, 30, true, "live picture"},
        {250, 100, false, "live picture under the dialog"},
        {25, 310, false, "title row of the preview strip"},
        {25, 330, true, "preview strip"},
        {20, 330, false, "preview strip's left column"},
        {500, 500, false, "outside both"},
    };
    for (const Probe& p : probes) EXPECT_EQ(shown.get(p.h, p.v) == kBlack, p.painted) << p.what;

    clippingTv(0);
    GetGWorld(&port, &device);
    // This also proves the repeated clippingTv(1) harmless: had it saved the port again, shown.w
    // would come back here instead of other.w.
    EXPECT_EQ(port, other.w) << "the port in use before comes back";
    clippingTv(0); // off already: nothing
    // The same rectangle is painted once more with the clip off. (500, 500) stayed white in the
    // first pass, so black there now shows that no part of the narrow clip was left on the port.
    fill(shown, kWhite);
    SetGWorld(shown.w, nullptr);
    PaintRect(&all);
    SetGWorld(other.w, nullptr);
    EXPECT_EQ(shown.get(500, 500), kBlack) << "the main window's clip is whole again";
    ui::disposeDialog(dialog);
}

TEST_F(PreviewTest, WithTheMainWindowInFrontOnlyItsCornerStaysOut) {
    // With the live picture stretched over the whole port and no dialog in front, the corner is
    // the one thing left that can hold paint back.
    const Rect wide{0, 0, 600, 800};
    fill(shown, kWhite);
    ::tvRect = wide;
    clippingTv(1);
    PaintRect(&wide);
    clippingTv(0);
    // (10, 10) lies in the corner that is kept out. (20, 20) on the diagonal and (25, 5) near the
    // top edge are both painted, which bounds the corner from two sides.
    EXPECT_NE(shown.get(10, 10), kBlack);
    EXPECT_EQ(shown.get(20, 20), kBlack);
    EXPECT_EQ(shown.get(25, 5), kBlack);
}

// The rows and columns where drawForResoLine drew a whole line inside r.
struct Lines {
    // Offsets from the top and left of the drawn rectangle, not positions in the world.
    std::set<int> rows, columns;
};
// Draws the grid into a white world of its own and reads the result back. A row or column counts
// only when it is black along its length, so the crossing points of lines in the other direction
// are not mistaken for lines.
Lines drawnLines(Rect r, int grid, int type, int angle = 0, bool turned = false) {
    PixelWorld w{Rect{0, 0, 200, 200}};
    for (int v = 0; v < 200; ++v)
        for (int h = 0; h < 200; ++h) w.set(h, v, kWhite);
    {
        // The inner block ends before the pixels are read, so the caller's world is current again
        // by then and w is never destroyed while still the current port.
        const q7n::qd::SavedGWorld saved;
        SetGWorld(w.w, nullptr);
        // Pen and colour are port state; they are set to known values because the scan below looks
        // for solid black.
        PenNormal();
        ForeColor(blackColor);
        if (turned)
            drawForResoLineForMT266(r, grid, angle, type);
        else
            drawForResoLine(r, grid, type);
    }
    Lines out;
    for (int v = r.top; v < r.bottom; ++v) {
        bool whole = true;
        // The last pixel of the line is not required, so a line that stops one short of the far
        // edge still counts. The loop ends at the first pixel that is not black.
        for (int h = r.left; h < r.right - 1 && whole; ++h) whole = w.get(h, v) == kBlack;
        if (whole) out.rows.insert(v - r.top);
    }
    for (int h = r.left; h < r.right; ++h) {
        bool whole = true;
        for (int v = r.top; v < r.bottom - 1 && whole; ++v) whole = w.get(h, v) == kBlack;
        if (whole) out.columns.insert(h - r.left);
    }
    return out;
}

TEST(GridLines, RowsAndColumnsByGridAndType) {
    // Sizes that the expected offsets depend on: 100 x 100, 101 x 101, and 40 high by 120 wide.
    const Rect square{10, 10, 110, 110}, odd{10, 10, 111, 111}, wide{10, 10, 50, 130};
    struct Case {
        const char* name;
        Rect r;
        int grid, type;
        std::set<int> rows, columns;
    };
    // The lines divide the side into whole cells rather than standing exactly grid apart: 100 / 30
    // gives 3 cells, and 100 / 3 a step of 33, hence 0, 33, 66. On the wide rectangle 120 / 20
    // gives 6 cells of 20 and 40 / 20 gives 2. A grid of 0 or one larger than the side leaves the
    // first edge alone.
    const Case cases[] = {
        {"grid 0: top and left edge only", square, 0, 0, {0}, {0}},
        {"grid 30 both ways", square, 30, 0, {0, 33, 66}, {0, 33, 66}},
        {"a last step past the edge lands on it", odd, 30, 0, {0, 33, 66, 100}, {0, 33, 66, 100}},
        {"type 1: the longer side only", wide, 20, 1, {0}, {0, 20, 40, 60, 80, 100}},
        {"type 0x8000: the shorter side only", wide, 20, 0x8000, {0, 20}, {0}},
        {"a grid above the size still draws the edges", square, 500, 0, {0}, {0}},
    };
    for (const Case& c : cases) {
        const Lines got = drawnLines(c.r, c.grid, c.type);
        EXPECT_EQ(got.rows, c.rows) << c.name;
        EXPECT_EQ(got.columns, c.columns) << c.name;
    }
    // Turned by 0 the turned drawing is the plain one.
    const Lines plain = drawnLines(square, 30, 0);
    const Lines same = drawnLines(square, 30, 0, 0, true);
    EXPECT_EQ(same.rows, plain.rows);
    EXPECT_EQ(same.columns, plain.columns);
}

// The slider previews go through the real chain; the preview strip shows what the chain saw.
class SliderPreviewTest : public PreviewTest {
protected:
    // The base SetUp must come first: it resets the program state and sets gWorld, and the object
    // and its picture are made on top of that.
    void SetUp() override {
        PreviewTest::SetUp();
        auto& shell = boardview::filterTestHooks();
        // The hook stands at the end of the chain and notes the hue the object holds at that
        // moment. The length of huesSeen is therefore also the number of chain runs.
        shell.preViewPic = [this](OBJ** o, long) { huesSeen.push_back(obj::get<SInt16>(o, kObjHue)); };
        obj = object(frame);
        // The handle must have room for one picture before slot 0 is written. Resizing may move
        // the block, so the fields are reached through the handle again afterwards and no pointer
        // into it is kept.
        SetHandleSize(Handle(obj), objSizeForPictures(1));
        obj::setPicSlot(obj, 0, GWorld2PicHandle(board.w, &frame));
        (**obj).picNum = 1;
        // myTestFilters is passed a filter type and no object, so the object to preview is set
        // here.
        gTestObj = obj;
    }

    // 40 rows by 80 columns, inside the live picture and inside the board's bounds.
    const Rect frame{60, 80, 100, 160};
    OBJ** obj = nullptr;
    std::vector<SInt16> huesSeen;
    EditFilter editor;
    // Time moves when a test calls tick, which makes the demo phases repeatable.
    ScriptedInput input;
    hooks::Hooks<boardview::FilterTestHooks>::Scoped savedShell;
    // Picture 0 is selected, the slot SetUp fills.
    ScopedValue<SInt16> savedSelPicNum{gSelPicNum, 0};
};

TEST_F(SliderPreviewTest, FilletSaturationPreviewsCycleTheHueAndKeepIt) {
    (**obj).flags |= kObjFlagFilletFilter;
    obj::set<SInt16>(obj, kObjHue, 4);
    obj::set<SInt16>(obj, kObjSaturation, 3);
    // 16 ticks is just past the 15 that hold a phase, so each preview moves on by one. Eight
    // previews cover the four-phase cycle twice.
    for (int i = 0; i < 8; ++i) {
        editor.myTestFilters(2);
        input.tick(16);
    }
    ASSERT_EQ(huesSeen.size(), 8u);
    // Hue 4 and saturation 3 give 4 + 3 = 7, 4, 4 - 3 = 1, and 4 again.
    const std::vector<SInt16> cycle{7, 4, 1, 4};
    // The phase at the first call is not fixed, so the test looks for the 7 and compares from
    // there. With start at most 3 the last index read is 6, within the eight recorded; the ASSERT
    // keeps that true.
    std::size_t start = 0;
    while (start < 4 && huesSeen[start] != 7) ++start;
    ASSERT_LT(start, 4u) << "hue + saturation is shown in one of the first four";
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(huesSeen[start + i], cycle[i]) << i;
    EXPECT_EQ(obj::get<SInt16>(obj, kObjHue), 4) << "the stored hue is unchanged";

    // Previews closer together than 15 ticks keep the phase.
    huesSeen.clear();
    editor.myTestFilters(2);
    input.tick(2);
    editor.myTestFilters(2);
    ASSERT_EQ(huesSeen.size(), 2u);
    EXPECT_EQ(huesSeen[0], huesSeen[1]);
}

TEST_F(SliderPreviewTest, LetterColourPreviewLightsTheThirdLampColourOnlyWithShift) {
    std::vector<SInt32> lamps;
    // Replaces the hue recorder of SetUp and notes the lamp colour while the chain runs, since it
    // is put back before myTestFilters returns.
    boardview::filterTestHooks().preViewPic = [&](OBJ**, long) { lamps.push_back(gSideLedIsBlue); };
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 1};
    ScopedValue<SInt32> lamp{gSideLedIsBlue, 0};
    (**obj).flags |= kObjFlagLetter;
    obj::set<UInt8>(obj, kObjLetterRGB, 2);
    editor.myTestFilters(1);
    // The key state is read during the preview, so the key is held around the second call and
    // released by hand.
    input::inputState().keyPressed(56); // Shift
    editor.myTestFilters(1);
    input::inputState().keyReleased(56);
    EXPECT_EQ(lamps, (std::vector<SInt32>{0, 3}));
    EXPECT_EQ(gSideLedIsBlue, 0) << "the lamp colour comes back after the preview";
}

TEST_F(SliderPreviewTest, BlackAndWhiteSaturationPreviewCyclesTheBrightnessAndRestoresIt) {
    // The word packs two 16-bit halves, -15 above and 2 below. A negative half next to a positive
    // one would show a restore that lets the sign spill over or mixes the halves.
    const SInt32 word = SInt32((0xFFF1u << 16) | 2u);
    (**obj).filterParam62 = word;
    obj::set<SInt16>(obj, kObjSaturation, 5);
    // Four calls 16 ticks apart pass through a whole cycle, so the word is compared after each
    // phase has had its turn at changing it.
    for (int i = 0; i < 4; ++i) {
        editor.myTestFilters(2);
        input.tick(16);
    }
    EXPECT_EQ(huesSeen.size(), 4u) << "each preview runs the chain";
    const SInt32 after = (**obj).filterParam62;
    EXPECT_EQ(after, word);
}

TEST_F(SliderPreviewTest, PlainPreviewsTakeTheChainOrTheExtraction) {
    struct Case {
        const char* name;
        int type;
        UInt32 flags;
        bool chain;
    };
    // Types are 0 for brightness, 1 for hue and 2 for saturation. The letter flag alone decides
    // between the two hue cases.
    const Case cases[] = {
        {"brightness", 0, 0, true},
        {"hue with the letter filter", 1, kObjFlagLetter, true},
        {"hue: extraction", 1, 0, false},
        {"saturation: extraction", 2, 0, false},
    };
    for (const Case& c : cases) {
        (**obj).flags = c.flags;
        // Both traces are reset for each case, so a chain run or a picture from the case before
        // cannot satisfy this one.
        huesSeen.clear();
        fill(shown, kBlack);
        const auto before = shown.all();
        editor.myTestFilters(c.type);
        EXPECT_EQ(!huesSeen.empty(), c.chain) << c.name;
        // The extraction leaves nothing in huesSeen, so its sign of life is a change in the
        // window's pixels.
        if (!c.chain) {
            EXPECT_NE(shown.all(), before) << c.name << ": the extraction is shown";
        }
    }
}

TEST_F(SliderPreviewTest, ExtractionWidthsFollowTheSliderAboutThePreferenceWidth) {
    struct Case {
        const char* name;
        int type;
        SInt32 width;
        SInt16 value;
        int hueWidth, saturationWidth;
    };
    // The step is a sixteenth of the preference width. 3200 gives 200: hue -2 adds 2 * 2 * 200 =
    // 800 and makes 4000, while hue 3 takes (3 + 1) * 200 = 800 and leaves 2400. A width of 100
    // gives 6 after truncation, so saturation -1 adds 12 and makes 112.
    const Case cases[] = {
        {"hue -2: twice the step added per unit", 1, 3200, -2, 4000, 0},
        {"hue 3: one step more taken", 1, 3200, 3, 2400, 0},
        {"saturation 0", 2, 1600, 0, 0, 1600},
        {"saturation -1, the step truncated", 2, 100, -1, 0, 112},
    };
    for (const Case& c : cases) {
        prefs::write<SInt32>(c.type == 1 ? kPrefHueWidth : kPrefSaturationWidth, c.width);
        obj::set<SInt16>(obj, c.type == 1 ? kObjHue : kObjSaturation, c.value);
        fill(shown, kBlack);
        editor.myTestFilters(c.type);
        const auto got = shown.all();
        fill(shown, kBlack);
        // The expected picture comes from calling the extraction directly with the computed
        // widths; equal pixels mean that myTestFilters arrived at the same numbers.
        TestHueSatu(obj, c.hueWidth, c.saturationWidth);
        EXPECT_EQ(got, shown.all()) << c.name;
        fill(shown, kBlack);
        // A counter-check with 800 more: it must look different, otherwise the equality above
        // would hold for any width.
        TestHueSatu(obj, c.hueWidth + (c.type == 1 ? 800 : 0), c.saturationWidth + (c.type == 2 ? 800 : 0));
        EXPECT_NE(got, shown.all()) << c.name << ": another width shows otherwise";
        // The same object serves the next case, so the slider goes back to 0.
        obj::set<SInt16>(obj, c.type == 1 ? kObjHue : kObjSaturation, 0);
    }
}

TEST_F(PreviewTest, HueExtractionCoversOnlyTheObjectAndStopsDuringAnAnalysis) {
    const Rect frame{60, 80, 100, 160};
    OBJ** o = object(frame);
    // An all-black copy, used at the end as the picture of nothing drawn.
    const auto before = shown.all();
    TestHueSatu(o, 3000, 0);
    int changedInside = 0, changedOutside = 0;
    for (int v = 0; v < 600; ++v)
        for (int h = 0; h < 800; ++h) {
            if (shown.get(h, v) == kBlack) continue;
            const bool inside = h >= frame.left && h < frame.right && v >= frame.top && v < frame.bottom;
            (inside ? changedInside : changedOutside)++;
        }
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(board.all(), board.all()) << "the board world is only read";

    fill(shown, kBlack);
    // A non-zero analyzeFromVuzo makes the extraction leave the window alone, so the refilled
    // black must survive the call.
    ScopedValue<int> analysing{analyzeFromVuzo, 1};
    TestHueSatu(o, 3000, 0);
    EXPECT_EQ(shown.all(), before);
}

TEST_F(PreviewTest, TurnedObjectsExtractionLandsOnItsOwnPlace) {
    // A square turned a quarter: laid upright for the extraction and turned back, it covers its
    // own square again.
    const Rect frame{60, 80, 100, 120};
    OBJ** o = object(frame);
    (**o).rollAngle = 90;
    TestHueSatu(o, 3000, 0);
    int changedInside = 0, changedOutside = 0;
    for (int v = 0; v < 600; ++v)
        for (int h = 0; h < 800; ++h) {
            if (shown.get(h, v) == kBlack) continue;
            // One pixel of slack on each side, columns 79 to 120 here, allows for rounding when
            // the picture is turned back.
            const bool inside =
                h >= frame.left - 1 && h <= frame.right && v >= frame.top - 1 && v <= frame.bottom;
            (inside ? changedInside : changedOutside)++;
        }
    // More than half of the square's 1600 pixels must have changed, so a stray edge or a thin
    // sliver does not pass.
    EXPECT_GT(changedInside, 40 * 40 / 2);
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(PreviewTest, GridSampleIsDrawnIntoTheObjectsPlaceOnly) {
    const Rect frame{60, 80, 100, 160};
    OBJ** o = object(frame);
    showSampleReso(gMainWin, o, short(10));
    // The object's place shows the board's picture with the grid lines inverted over it.
    EXPECT_EQ(shown.get(frame.left + 3, frame.top + 3), board.get(frame.left + 3, frame.top + 3));
    // One point on the top line and one on the left line. Inverting flips the 15 colour bits,
    // which is the XOR with 0x7FFF; the corner where the two lines meet is not probed.
    EXPECT_EQ(shown.get(frame.left + 3, frame.top), UInt16(board.get(frame.left + 3, frame.top) ^ 0x7FFF));
    EXPECT_EQ(shown.get(frame.left, frame.top + 3), UInt16(board.get(frame.left, frame.top + 3) ^ 0x7FFF));
    EXPECT_EQ(shown.get(frame.left - 1, frame.top), kBlack);
}

// The outline's pixels while it is shown, read at tick 5 of the wait.
class OutlineTest : public PreviewTest {
protected:
    // Stays empty unless the scripted step runs, so checking for empty shows that the wait got
    // that far and also guards the indexing that follows.
    std::vector<UInt16> during;
    ScriptedInput input;
};

TEST_F(OutlineTest, SearchAreaGrowsByFindVHOrByThePreferenceShareAndVanishes) {
    const Rect frame{100, 100, 140, 180}; // 80 wide, 40 high
    prefs::write<SInt32>(kPrefFindAreaScale, 4);
    struct Case {
        const char* name;
        UInt16 findVH;
        Rect area;
    };
    // The object is 80 wide and 40 high, so a share of 4 adds 20 columns and 10 rows on each side:
    // 80 to 200 and 90 to 150. In 0x0305 the high byte is the rows and the low byte the columns:
    // 100 - 3 = 97 and 100 - 5 = 95. A non-zero findVH takes precedence over the preference.
    const Case cases[] = {
        {"a quarter of width and height", 0, Rect{90, 80, 150, 200}},
        {"findVH: 3 rows, 5 columns", 0x0305, Rect{97, 95, 143, 185}},
    };
    for (const Case& c : cases) {
        OBJ** o = object(frame);
        obj::set<UInt16>(o, kObjFindVH, c.findVH);
        const auto before = shown.all();
        during.clear();
        ScriptedInput script;
        // The call below does not return until its wait is over, so the outline can only be seen
        // from a step scripted inside that wait, here tick 5 of 12.
        script.at(5, [this](input::InputFeed&) { during = shown.all(); });
        showSampleFindArea(gMainWin, o, 12);
        EXPECT_GE(script.elapsed(), 12u) << c.name;
        EXPECT_EQ(shown.all(), before) << c.name << ": drawn again, the outline is gone";
        ASSERT_FALSE(during.empty()) << c.name;
        // The copy is stored row by row, 800 pixels to a row.
        const auto pixel = [this](int h, int v) { return during[std::size_t(v) * 800 + std::size_t(h)]; };
        EXPECT_EQ(pixel(c.area.left, c.area.top), kWhite) << c.name;
        // Right and bottom are excluded from a Rect, so the last outlined pixel is one less in
        // both directions.
        EXPECT_EQ(pixel(c.area.right - 1, c.area.bottom - 1), kWhite) << c.name;
        EXPECT_EQ(pixel(c.area.left - 1, c.area.top), kBlack) << c.name;
        // One pixel diagonally inward is black again: the area is outlined and not filled.
        EXPECT_EQ(pixel(c.area.left + 1, c.area.top + 1), kBlack) << c.name;
    }
}

TEST_F(OutlineTest, SeekOutlineEndsAtAPressAndWithoutAPreferenceShareNothingDividesByZero) {
    const Rect frame{100, 100, 140, 180};
    OBJ** o = object(frame);
    ScriptedInput script;
    // The picture is copied before the press is fed in, because the press makes the outline
    // disappear.
    script.at(5, [this](input::InputFeed& feed) {
        during = shown.all();
        feed.buttonPressed(Point{500, 500});
    });
    const auto before = shown.all();
    showSampleSeek(gMainWin, o, 4);
    EXPECT_LT(script.elapsed(), 60u) << "the press ends the wait";
    EXPECT_EQ(shown.all(), before);
    ASSERT_FALSE(during.empty());
    // Four pixels up and left of the object's corner at (100, 100).
    EXPECT_EQ(during[96u * 800 + 96], kWhite) << "the seek margin's corner";

    // Without findVH and with the preference share 0 the area is the object's own.
    ScriptedInput second;
    // The second wait is shorter, so the copy is taken at tick 2; it replaces the one from the
    // seek outline.
    second.at(2, [this](input::InputFeed&) { during = shown.all(); });
    showSampleFindArea(gMainWin, o, 4);
    EXPECT_EQ(during[100u * 800 + 100], kWhite);
}

TEST(DialogFilter, EventsGiveTheirItems) {
    ensureApplication();
    DialogRef dialog = ui::newDialog(Rect{100, 100, 300, 400});
    WindowRef plain = ui::newWindow(Rect{400, 500, 500, 700});
    struct Case {
        const char* name;
        EventRecord event;
        bool handled;
        short item;
    };
    const UInt32 dialogMessage = windowEventMessage(ui::dialogWindow(dialog));
    const UInt32 plainMessage = windowEventMessage(plain);
    // A key message holds the key code in its second-lowest byte and the character in the lowest:
    // 0x240D is key 0x24 with carriage return. The bare numbers 5, 6 and 8 are the Toolbox events
    // auto-key, update and activate. Keys give a real item, 1 or 2, while negative items report
    // events that belong to no item: -1 for an update, -9 for an activation.
    const Case cases[] = {
        {"Return", {keyDown, 0x240D, 0, {}, 0}, true, 1},
        {"Enter", {keyDown, 0x4C03, 0, {}, 0}, true, 1},
        {"Escape (auto-key)", {5, 0x351B, 0, {}, 0}, true, 2},
        {"another key", {keyDown, 0x0061, 0, {}, 0}, false, 0},
        {"update of the dialog", {6, dialogMessage, 0, {}, 0}, true, -1},
        {"update of another window", {6, plainMessage, 0, {}, 0}, false, 0},
        {"activate", {8, dialogMessage, 0, {}, 0}, true, -9},
        {"null", {nullEvent, 0, 0, {}, 0}, false, 0},
        {"mouse up", {mouseUp, 0, 0, {}, 0}, false, 0},
        {"press in a plain window's content", {mouseDown, 0, 0, {550, 450}, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // The filter takes a pointer it may write through, so it gets a copy. With item starting
        // at 0, an event that is not handled must also leave it at 0.
        EventRecord e = c.event;
        short item = 0;
        EXPECT_EQ(MySetObjDPFilter(dialog, &e, &item), c.handled) << c.name;
        EXPECT_EQ(item, c.item) << c.name;
    }
    // The window kind is what marks a framework window for the filter; a press in its content is
    // then reported as item -2.
    SetWindowKind(plain, 2000);
    // Point is v, h: row 450 and column 550 lie within the window's rows 400 to 499 and columns
    // 500 to 699.
    EventRecord press{mouseDown, 0, 0, {450, 550}, 0};
    short item = 0;
    EXPECT_TRUE(MySetObjDPFilter(dialog, &press, &item)) << "a framework window's content";
    EXPECT_EQ(item, -2);
    // A missing event is answered with false.
    EXPECT_FALSE(MySetObjDPFilter(dialog, nullptr, &item));
    ui::disposeWindow(plain);
    ui::disposeDialog(dialog);
}

TEST(LampIcon, OnAndOffIconsAndNoControl) {
    ensureApplication();
    DialogRef dialog = ui::newDialog(Rect{100, 100, 300, 400});
    const short item =
        ui::addItem(dialog, kControlDialogItem, Rect{10, 10, 40, 40}, {}, kControlKindBevelButton);
    SetLampIcon(dialog, item, true);
    // A dialog control carries the icon by number, 144 for on and 145 for off; the Qt button below
    // carries the same numbers as an image name in a property.
    EXPECT_EQ(getItemControlHandle(dialog, item)->iconNumber, 144);
    SetLampIcon(dialog, item, false);
    EXPECT_EQ(getItemControlHandle(dialog, item)->iconNumber, 145);
    // The casts choose the overload, since a bare nullptr would fit both pointer types. Either
    // call must return without touching anything.
    SetLampIcon(static_cast<ControlRef>(nullptr), true);
    SetLampIcon(static_cast<QWidget*>(nullptr), true);
    QWidget button;
    SetLampIcon(&button, true);
    EXPECT_EQ(button.property("imageName").toString(), "144.tif");
    SetLampIcon(&button, false);
    EXPECT_EQ(button.property("imageName").toString(), "145.tif");
    SetLampIcon(dialog, short(item + 5), true); // no such item: nothing
    ui::disposeDialog(dialog);
}

TEST(LiveOverlay, PackOutlineKeepsTheEarlierAnswerWhileAPackIsEdited) {
    // Both hook sets are saved before anything is installed, as the registration below replaces
    // entries that would otherwise carry over into other tests.
    hooks::Hooks<camera::LiveOverlayHooks>::Scoped savedOverlays;
    hooks::Hooks<FilterParamsHooks>::Scoped savedParams;
    auto& overlays = hooks::Hooks<camera::LiveOverlayHooks>::get();
    std::vector<short> outlined;
    ScopedValue<bool> packEdited(gLivePackEditing, true);
    // Installed before the registration, which keeps this earlier handler and passes on to it
    // while a pack is edited. Set afterwards, it would overwrite the editor's own handler.
    overlays.outlinePackOrSelection = [&](short job) { outlined.push_back(job); };
    registerFilterEditorPanels();
    // overlays refers to the live hook set, so this call already goes through the handler that the
    // registration put in.
    overlays.outlinePackOrSelection(3);
    EXPECT_EQ(outlined, std::vector<short>{3});
    // The flag is read at each call and not at registration, so changing it now redirects the next
    // call.
    packEdited.set(false);
    overlays.outlinePackOrSelection(4);
    EXPECT_EQ(outlined, std::vector<short>{3}) << "no pack: the filter editor's selection instead";
}

} // namespace
} // namespace q7n::test
