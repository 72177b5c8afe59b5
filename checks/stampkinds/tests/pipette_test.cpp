// The pipettes: the pick geometry of drags, the tolerance kept inside its byte, the colour rules,
// the tracker between press and release on a generated board (what each mode previews, what a
// click, a short drag, a circular drag and a drag off the image leave in the object) and the entry
// functions driven by scripted input on the input-state service.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "camera/tests/zoom_camera.h"
#include "camera/z_axis_panel.h"
#include "checks/stampkinds/pipette.h"
#include "checks/stampkinds/slit_width_check.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/obj_lists.h"
#include "model/objects/pick_fields.h"
#include "model/objects/slit_width_fields.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace pipette_test {

using namespace q7n::stampkinds;
namespace pick = q7n::obj::pick;
namespace slit = q7n::obj::slit;
using q7n::obj::get;
using q7n::obj::set;

constexpr UInt16 kBothSwitches = slit::kLPF | slit::kRCut;

struct PickObj {
    OBJ** o = newObj();
    ~PickObj() { disposeObj(o); }
};

// ---- A generated board --------------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};
constexpr Rgb kBoard{40, 120, 50};
constexpr Rgb kPad{200, 40, 40};
constexpr Rgb kPatch{250, 250, 10};

// A 32-bit board image (bytes alpha, red, green, blue) with noise of +-5 on every channel, two red
// pads apart from each other, and its pixel (0, 0) at window point `origin`.
struct Board {
    static constexpr long kW = 240, kH = 160;
    static constexpr Rect kPad1{40, 40, 80, 90}; // window coordinates
    static constexpr Rect kPad2{40, 150, 80, 200};
    Point origin{10, 20};
    std::vector<UInt8> pixels = std::vector<UInt8>(std::size_t(kW * kH) * 4);

    Board() {
        std::mt19937 noise(142);
        std::uniform_int_distribution<int> d(-5, 5);
        for (long y = 0; y < kH; ++y)
            for (long x = 0; x < kW; ++x) {
                const Point at{short(y + origin.v), short(x + origin.h)};
                const Rgb c = PtInRect(at, &kPad1) || PtInRect(at, &kPad2) ? kPad : kBoard;
                put(at, Rgb{c.r + d(noise), c.g + d(noise), c.b + d(noise)});
            }
    }
    void put(Point at, Rgb c) {
        UInt8* p = pixels.data() + std::size_t((at.v - origin.v) * kW + (at.h - origin.h)) * 4;
        p[0] = 0xFF, p[1] = UInt8(c.r), p[2] = UInt8(c.g), p[3] = UInt8(c.b);
    }
    void fill(Rect r, Rgb c) {
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) put(Point{v, h}, c);
    }
    vImage_Buffer buffer() {
        return vImage_Buffer{pixels.data(), vImagePixelCount(kH), vImagePixelCount(kW), std::size_t(kW) * 4};
    }
    Rect bounds() const { return Rect{origin.v, origin.h, short(origin.v + kH), short(origin.h + kW)}; }
    PipetteImage copy(Rect area) {
        const vImage_Buffer b = buffer();
        return pipetteCopyOf(b, origin, area);
    }
};

// ---- Geometry -----------------------------------------------------------------------------------

TEST(PipetteGeometry, TheDragGivesTheOutlineAndTheSample) {
    struct Case {
        const char* what;
        Point press, now;
        bool circular;
        Rect outline, sample;
    };
    const Case cases[] = {
        {"circle of 25: a 2 x 2 sample at the press",
         {100, 100},
         {125, 100},
         true,
         {75, 75, 125, 125},
         {99, 99, 101, 101}},
        {"circle of 5 (3, 4): one pixel",
         {100, 100},
         {103, 104},
         true,
         {95, 95, 105, 105},
         {100, 100, 101, 101}},
        {"circle of 1.41 rounds to 1", {50, 60}, {51, 61}, true, {49, 59, 51, 61}, {50, 60, 51, 61}},
        {"circle of 64: a 6 x 6 sample", {100, 100}, {100, 36}, true, {36, 36, 164, 164}, {97, 97, 103, 103}},
        {"rectangle dragged up and left is normalised",
         {80, 90},
         {60, 50},
         false,
         {60, 50, 80, 90},
         {60, 50, 80, 90}},
        {"rectangle of one diagonal pixel", {80, 90}, {81, 91}, false, {80, 90, 81, 91}, {80, 90, 81, 91}},
    };
    for (const Case& c : cases) {
        const PipetteRects r = pipetteRects(c.press, c.now, c.circular);
        EXPECT_EQ(r.outline, c.outline) << c.what;
        EXPECT_EQ(r.sample, c.sample) << c.what;
    }
}

TEST(PipetteGeometry, PickSizeAndTheSlitToleranceByZoomState) {
    struct Case {
        const char* what;
        Rect rect;
        bool circular, slit;
        short zoom;
        int size;
    };
    const Case cases[] = {
        {"circle of 25, zoom on", {75, 75, 125, 125}, true, false, 1, 25},
        {"circle of 25, zoom off doubles", {75, 75, 125, 125}, true, false, 0, 50},
        {"circle of 25, no digital zoom", {75, 75, 125, 125}, true, false, -1, 25},
        {"circle of 1 keeps half-sides of 1", {49, 59, 51, 61}, true, false, 1, 1},
        {"rectangle 10 x 40", {0, 0, 10, 40}, false, false, 1, 20},
        {"flat rectangle has no size", {0, 0, 0, 40}, false, false, 1, 0},
        {"slit 100 x 100, zoom on", {0, 0, 100, 100}, false, true, 1, 100},
        {"slit 60 x 60, zoom off", {0, 0, 60, 60}, false, true, 0, 120},
        // Doubled to 200 it no longer fits the signed byte: kept at its largest, never -56.
        {"slit 100 x 100, zoom off", {0, 0, 100, 100}, false, true, 0, 127},
        {"slit 400 x 300, no zoom", {0, 0, 300, 400}, false, true, -1, 127},
        // 0 would mean "brightness method" to the check although a colour was picked.
        {"slit with nothing sampled", {0, 0, 0, 0}, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        const int size =
            c.slit ? slitPipetteTolerance(c.rect, c.zoom) : pipettePickSize(c.rect, c.circular, c.zoom);
        EXPECT_EQ(size, c.size) << c.what;
    }
}

// ---- Colour rules -------------------------------------------------------------------------------

TEST(PipetteRules, ChannelDistanceAndHueSaturationLightness) {
    struct ChannelCase {
        PipetteColour pixel, mean;
        long limit;
        bool in;
    };
    const ChannelCase channels[] = {
        {{100, 100, 100}, {110, 90, 100}, 100, true},   // 10 each way is exactly the limit
        {{100, 100, 100}, {111, 100, 100}, 100, false}, // one channel beyond
        {{0, 0, 255}, {0, 0, 235}, 399, false},
        {{0, 0, 255}, {0, 0, 235}, 400, true},
    };
    for (const ChannelCase& c : channels)
        EXPECT_EQ(pipetteChannelsWithin(c.pixel, c.mean, c.limit), c.in) << c.pixel.red << " " << c.limit;

    struct HslCase {
        const char* what;
        PipetteColour mean, pixel;
        int size;
        bool in;
    };
    const HslCase hsl[] = {
        {"same red", {200, 40, 40}, {205, 44, 38}, 20, true},
        {"green of the same saturation and lightness: hue decides", {200, 40, 40}, {40, 200, 40}, 20, false},
        {"hue across 0 degrees folds", {200, 40, 50}, {200, 50, 40}, 20, true},
        {"darker red: lightness decides", {200, 40, 40}, {100, 20, 20}, 20, false},
        {"a grey mean ignores the hue of a near-grey pixel", {128, 128, 128}, {134, 124, 128}, 20, true},
        {"a grey mean still refuses a saturated pixel", {128, 128, 128}, {200, 60, 128}, 20, false},
        {"a grey mean refuses another lightness", {128, 128, 128}, {60, 60, 60}, 20, false},
    };
    for (const HslCase& c : hsl) EXPECT_EQ(PipetteHslRule(c.mean, c.size).matches(c.pixel), c.in) << c.what;
}

// ---- The tracker --------------------------------------------------------------------------------

class PipetteTrackerTest : public ::testing::Test {
protected:
    // The board view: wider than the board image, so that part of it has no pixels.
    static constexpr Rect kView{0, 0, 200, 300};

    PipetteSetup colourPick(int mode, short zoom = 1) const {
        PipetteSetup s;
        s.mode = mode;
        s.factor = 16;
        s.digitalZoom = zoom;
        s.objectView = Rect{30, 30, 90, 100};
        return s;
    }
    Board board;
};

TEST_F(PipetteTrackerTest, GesturesAndWhatTheyLeaveInTheObject) {
    const Point inPad{60, 60};
    board.fill(Rect{59, 59, 61, 61}, kPatch); // the 2 x 2 sample of a circular pick at inPad
    struct Case {
        const char* what;
        int mode;
        short zoom;
        Point press;
        std::vector<Point> moves;
        bool picked;
        Rgb colour;
        int size;
    };
    const Case cases[] = {
        {"a click without a drag", kPickCircle, 1, inPad, {inPad}, false, {0, 0, 0}, 0},
        {"a one-pixel circular drag", kPickCircle, 1, inPad, {{60, 61}}, true, kPatch, 1},
        {"a one-pixel diagonal rectangle", 0, 1, Point{45, 45}, {{46, 46}}, true, kPad, 1},
        {"a circular drag of 25", kPickCircle, 1, inPad, {{60, 85}}, true, kPatch, 25},
        {"a circular drag of 25 with the zoom off", kPickCircle, 0, inPad, {{60, 85}}, true, kPatch, 50},
        {"the last movement decides", kPickCircle, 1, inPad, {{60, 85}, {60, 70}}, true, kPatch, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickObj obj;
        PipetteTracker t;
        ASSERT_TRUE(t.press(c.press, board.copy(kView), colourPick(c.mode, c.zoom)));
        for (Point m : c.moves)
            if (t.move(m)) pipetteStore(obj.o, t.setup(), t.pressPoint(), t.lastMove());
        EXPECT_EQ(t.picked(), c.picked);
        // The pad's noise is averaged away only over many pixels: near its colour is enough.
        EXPECT_NEAR(get<SInt16>(obj.o, pick::kRed), c.colour.r, 5);
        EXPECT_NEAR(get<SInt16>(obj.o, pick::kGreen), c.colour.g, 5);
        EXPECT_NEAR(get<SInt16>(obj.o, pick::kBlue), c.colour.b, 5);
        EXPECT_EQ(get<SInt16>(obj.o, pick::kSize), c.size);
        if (c.picked) {
            EXPECT_EQ(get<SInt16>(obj.o, pick::kPressH), c.press.h - 30);
            EXPECT_EQ(get<SInt16>(obj.o, pick::kPressV), c.press.v - 30);
        }
    }
}

TEST_F(PipetteTrackerTest, ADragOffTheImageLeavesTheColourZero) {
    PickObj obj;
    set<SInt16>(obj.o, pick::kRed, 99);
    set<SInt16>(obj.o, pick::kSize, 7);
    PipetteTracker t;
    // The board view's top-left corner lies outside the board image (which starts at (10, 20)).
    const Point press{2, 4};
    ASSERT_TRUE(t.press(press, board.copy(kView), colourPick(0)));
    ASSERT_TRUE(t.move(Point{8, 12}));
    pipetteStore(obj.o, t.setup(), t.pressPoint(), t.lastMove());
    EXPECT_FALSE(t.lastMove().sampled);
    EXPECT_FALSE(t.picked());
    EXPECT_EQ(get<SInt16>(obj.o, pick::kRed), 0);
    EXPECT_EQ(get<SInt16>(obj.o, pick::kSize), 7) << "the size of the last pick stays";
    // Reaching into the image samples only the pixels it has.
    ASSERT_TRUE(t.move(Point{30, 40}));
    pipetteStore(obj.o, t.setup(), t.pressPoint(), t.lastMove());
    EXPECT_TRUE(t.picked());
    EXPECT_NEAR(get<SInt16>(obj.o, pick::kGreen), kBoard.g, 3);
}

TEST_F(PipetteTrackerTest, EachModePreviewsWhatItSays) {
    const Point press{60, 60}, drag{60, 85}; // a circle of 25 in the first pad
    const Point pad1{70, 80}, pad2{60, 170}, boardAt{100, 120};
    struct Case {
        const char* what;
        int mode;
        SInt16 variant;
        bool pad1, pad2;
        UInt32 paint;
    };
    const Case cases[] = {
        {"fill: the connected pad only", kPickCircle, 0, true, false, kPipettePaintBlue},
        {"per channel: every pad", kPickCircle | kPickByChannel, 0, true, true, kPipettePaintBlue},
        {"blurred fill: the connected pad only", kPickCircle | kPickBlurred, 0, true, false,
         kPipettePaintBlue},
        {"hue rule: every pad", kPickCircle | kPickByHsl, 0, true, true, kPipettePaintBlue},
        {"hue rule of another variant: yellow", kPickCircle | kPickByHsl | kPickBlurred, 2, true, true,
         kPipettePaintYellow},
        {"hue rule in the object only", kPickCircle | kPickByHsl | kPickInObject, 0, true, false,
         kPipettePaintBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipetteSetup s = colourPick(c.mode);
        s.variant = c.variant;
        Rect area = kView;
        if (c.mode & kPickInObject) SectRect(&kView, &s.objectView, &area);
        PipetteTracker t;
        ASSERT_TRUE(t.press(press, board.copy(area), s));
        ASSERT_TRUE(t.move(drag));
        EXPECT_EQ(t.paintedAt(pad1), c.pad1);
        EXPECT_EQ(t.paintedAt(pad2), c.pad2);
        EXPECT_FALSE(t.paintedAt(boardAt));
        EXPECT_FALSE(t.paintedAt(Point{2, 4})) << "no image there";
        const vImage_Buffer& p = t.preview();
        const auto* px = static_cast<const UInt8*>(p.data) + std::size_t(pad1.v - area.top) * p.rowBytes +
                         std::size_t(pad1.h - area.left) * 4;
        const UInt32 word = UInt32(px[0]) << 24 | UInt32(px[1]) << 16 | UInt32(px[2]) << 8 | px[3];
        EXPECT_EQ(word, c.paint);
        // As the view shows it: the selection in its colour, the rest of the board as it is, no
        // pixels where the board has none.
        const std::vector<UInt8> shown = t.shownPixels();
        const auto shownAt = [&](Point at) {
            const UInt8* q =
                shown.data() + (std::size_t(at.v - area.top) * std::size_t(area.right - area.left) +
                                std::size_t(at.h - area.left)) *
                                   4;
            return UInt32(q[0]) << 24 | UInt32(q[1]) << 16 | UInt32(q[2]) << 8 | q[3];
        };
        EXPECT_EQ(shownAt(pad1), c.paint);
        const UInt8* b =
            static_cast<const UInt8*>(board.buffer().data) +
            (std::size_t(boardAt.v - board.origin.v) * Board::kW + std::size_t(boardAt.h - board.origin.h)) *
                4;
        if (PtInRect(boardAt, &area)) {
            EXPECT_EQ(shownAt(boardAt), UInt32(0xFF) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
        }
        if (PtInRect(Point{2, 4}, &area)) {
            EXPECT_EQ(shownAt(Point{2, 4}), 0u);
        }
        // Moving back to the press point's row clears the old preview: a tiny circle of radius 1
        // still selects the pad, and nothing of the board.
        ASSERT_TRUE(t.move(Point{60, 61}));
        EXPECT_FALSE(t.paintedAt(boardAt));
    }
    // A press outside the object's rectangle is no pick in object mode.
    PipetteTracker t;
    Rect area{};
    const PipetteSetup s = colourPick(kPickCircle | kPickInObject);
    SectRect(&kView, &s.objectView, &area);
    EXPECT_FALSE(t.press(pad2, board.copy(area), s));
    EXPECT_FALSE(t.move(drag));
}

TEST_F(PipetteTrackerTest, ATurnedObjectSamplesTheTurnedPoints) {
    // A horizontal yellow bar 22 wide and 4 high centred on (120, 130): of the vertical sample
    // rectangle 2 wide and 20 high about the same centre it covers 4 rows, turned by 90 degrees
    // every point either way.
    board.fill(Rect{118, 119, 122, 141}, kPatch);
    for (short angle : {short(0), short(90), short(-90)}) {
        SCOPED_TRACE(angle);
        PipetteSetup s = colourPick(0);
        s.angle = angle;
        PipetteTracker t;
        ASSERT_TRUE(t.press(Point{110, 129}, board.copy(kView), s));
        ASSERT_TRUE(t.move(Point{130, 131}));
        ASSERT_TRUE(t.lastMove().sampled);
        if (angle == 0)
            EXPECT_NEAR(t.lastMove().colour.green, (kBoard.g * 16 + kPatch.g * 4) / 20, 4);
        else
            EXPECT_NEAR(t.lastMove().colour.green, kPatch.g, 4);
    }
}

// A 16-bit board is read as 5-bit channels times 8, and its fill tolerance counts 5-bit steps: a
// one-pixel pick (size 1) takes the neighbour one step away in 16 bits, where in 32 bits the same
// step of 8 lies beyond a tolerance of 1 x 16.
TEST(PipetteDepths, SixteenBitBoardsAreReadInFiveBitSteps) {
    const Rect bounds{0, 0, 40, 40};
    struct Case {
        short depth;
        bool oneStep;
    };
    for (const Case& c : {Case{16, true}, Case{32, false}}) {
        SCOPED_TRACE(c.depth);
        GWorldPtr w = nullptr;
        ASSERT_EQ(NewGWorld(&w, c.depth, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int red5 = x < 20 ? 25 : x < 30 ? 26 : 27; // one, then two steps redder
                UInt8* p = pixelAddress(pm, x, y);
                if (c.depth == 16)
                    store16(p, UInt16(red5 << 10 | 5 << 5 | 5));
                else
                    p[0] = 0xFF, p[1] = UInt8(red5 * 8), p[2] = 40, p[3] = 40;
            }
        PipetteTracker t;
        ASSERT_TRUE(
            t.press(Point{10, 10}, pipetteCopyOf(w, bounds), PipetteSetup{false, 0, 16, 0, 1, bounds, 0}));
        ASSERT_TRUE(t.move(Point{11, 11}));
        EXPECT_EQ(t.lastMove().colour.red, 200);
        EXPECT_EQ(t.lastMove().colour.green, 40);
        EXPECT_EQ(t.lastMove().size, 1);
        EXPECT_TRUE(t.paintedAt(Point{10, 15}));
        EXPECT_EQ(t.paintedAt(Point{10, 25}), c.oneStep);
        EXPECT_FALSE(t.paintedAt(Point{10, 35}));
        DisposeGWorld(w);
    }
}

// ---- The slit pipette ---------------------------------------------------------------------------

TEST_F(PipetteTrackerTest, TheSlitPipetteKeepsItsToleranceInItsByte) {
    const Point pad1{70, 80}, pad2{60, 170}, boardAt{150, 120};
    struct Case {
        const char* what;
        int mode;
        short zoom;
        Point press, to;
        SInt8 toleranceBefore;
        SInt8 tolerance;
        UInt16 profile;
        bool pad1, pad2, board;
    };
    const Case cases[] = {
        {"100 x 100 of board at zoom off",
         0,
         0,
         {100, 100},
         {200, 200},
         0,
         127,
         kBothSwitches,
         false,
         false,
         true},
        {"10 x 10 of pad at zoom on keeps the profile switches",
         0,
         1,
         {40, 40},
         {50, 50},
         30,
         10,
         1,
         true,
         false,
         false},
        {"every similar pixel",
         kSlitPickAllSimilar,
         1,
         {40, 40},
         {50, 50},
         0,
         10,
         kBothSwitches,
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickObj obj;
        set<SInt8>(obj.o, slit::kSpuitP, c.toleranceBefore);
        set<UInt16>(obj.o, slit::kOptions, 1);
        PipetteSetup s;
        s.slit = true;
        s.mode = c.mode;
        s.digitalZoom = c.zoom;
        PipetteTracker t;
        ASSERT_TRUE(t.press(c.press, board.copy(kView), s));
        ASSERT_TRUE(t.move(c.to));
        pipetteStore(obj.o, t.setup(), t.pressPoint(), t.lastMove());
        EXPECT_EQ(get<SInt8>(obj.o, slit::kSpuitP), c.tolerance);
        EXPECT_EQ(get<UInt16>(obj.o, slit::kOptions), c.profile);
        EXPECT_EQ(get<SInt16>(obj.o, pick::kSize), 0) << "the slit pipette leaves the pick size alone";
        EXPECT_EQ(t.paintedAt(pad1), c.pad1);
        EXPECT_EQ(t.paintedAt(pad2), c.pad2);
        EXPECT_EQ(t.paintedAt(boardAt), c.board);
    }
}

// ---- The entry functions on scripted input ------------------------------------------------------

// The main window as the pipettes meet it: the board world shown over the whole board view
// `view`, a window port to draw the outlines in (apart from the board image it reads), the mouse
// always over the main window. Everything comes back at its end.
class PipetteScreen {
public:
    PipetteScreen(GWorldPtr board, Rect view) : savedWorld_(gWorld) {
        EXPECT_EQ(NewGWorld(&window_, 32, &view, nullptr, nullptr, 0), noErr);
        saved_.emplace();
        SetGWorld(window_, nullptr);
        gWorld = board;
        ::tvRect = view;
        q7n::camera::zAxisPanelHooks().PtInMainWin = [](Point) { return true; };
    }
    ~PipetteScreen() {
        gWorld = savedWorld_;
        saved_.reset();
        DisposeGWorld(window_);
    }
    PipetteScreen(const PipetteScreen&) = delete;
    PipetteScreen& operator=(const PipetteScreen&) = delete;
    // The window's pixels, to see what was drawn on it.
    std::vector<UInt8> windowPixels() const {
        PixMapHandle pm = GetGWorldPixMap(window_);
        const Rect b = (**pm).bounds;
        const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        std::vector<UInt8> out;
        for (int y = 0; y < b.bottom - b.top; ++y)
            out.insert(out.end(), base + std::size_t(y) * GetPixRowBytes(pm),
                       base + std::size_t(y) * GetPixRowBytes(pm) + std::size_t(b.right - b.left) * 4);
        return out;
    }

private:
    q7n::test::ScopedValue<Rect> small_{::tvRect, ::tvRect};
    q7n::hooks::Hooks<q7n::camera::ZAxisPanelHooks>::Scoped zAxis_;
    GWorldPtr window_ = nullptr, savedWorld_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

// Runs an entry function on a scripted gesture: the mouse to `press` at tick 1, the button down at
// tick 3, each of `moves` two ticks apart, the release two ticks after the last one. The cursor
// shown just before the press goes to *cursorBeforePress when given.
static short pipetteGesture(const std::function<short()>& entry, Point press, const std::vector<Point>& moves,
                            short* cursorBeforePress = nullptr) {
    q7n::test::ScriptedInput script;
    script.at(1, [press](q7n::input::InputFeed& f) { f.mouseMoved(press); });
    script.at(2, [cursorBeforePress](q7n::input::InputFeed&) {
        if (cursorBeforePress) *cursorBeforePress = getCursorType();
    });
    script.at(3, [press](q7n::input::InputFeed& f) { f.buttonPressed(press); });
    std::uint32_t t = 3;
    for (Point m : moves) {
        t += 2;
        script.at(t, [m](q7n::input::InputFeed& f) { f.mouseMoved(m); });
    }
    const Point last = moves.empty() ? press : moves.back();
    script.at(t + 2, [last](q7n::input::InputFeed& f) { f.buttonReleased(last); });
    const short result = entry();
    q7n::input::inputState().flushButtonEvents();
    return result;
}

class PipetteEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rect bounds{0, 0, 200, 300};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world_);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (long y = 0; y < 200; ++y)
            for (long x = 0; x < 300; ++x) {
                UInt8* p = base + y * rowBytes + x * 4;
                const bool pad = x >= 100 && x < 160 && y >= 50 && y < 110;
                p[0] = 0xFF, p[1] = UInt8(pad ? kPad.r : kBoard.r), p[2] = UInt8(pad ? kPad.g : kBoard.g),
                p[3] = UInt8(pad ? kPad.b : kBoard.b);
            }
        screen_.emplace(world_, bounds);
        (**obj_.o).viewRect = Rect{40, 90, 120, 170};
    }
    void TearDown() override {
        screen_.reset();
        DisposeGWorld(world_);
    }
    short gesture(const std::function<short()>& entry, Point press, const std::vector<Point>& moves) {
        return pipetteGesture(entry, press, moves, &cursorBeforePress_);
    }

    GWorldPtr world_ = nullptr;
    std::optional<PipetteScreen> screen_;
    PickObj obj_;
    short cursorBeforePress_ = -1;
};

TEST_F(PipetteEntryTest, TheColourPickFollowsPressDragAndRelease) {
    q7n::test::ZoomCamera zoomOff(0);
    const auto pick = [this] { return get_spuit_color2(obj_.o, 31, 16); };
    // A circular drag of 25 in the pad: picked, size doubled with the zoom off.
    EXPECT_EQ(gesture(pick, Point{80, 130}, {Point{80, 140}, Point{80, 155}}), 1);
    EXPECT_EQ(cursorBeforePress_, kPipetteCursor);
    EXPECT_EQ(getCursorType(), 0) << "the arrow after the release";
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kRed), kPad.r);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kSize), 50);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kPressH), 130 - 90);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kPressV), 80 - 40);

    // A click without a drag picks nothing.
    EXPECT_EQ(gesture(pick, Point{80, 130}, {}), 0);
    // A press outside the object answers whether a pick size is kept, and changes nothing.
    EXPECT_EQ(gesture(pick, Point{150, 20}, {Point{150, 40}}), 1);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kRed), kPad.r);
    set<SInt16>(obj_.o, pick::kSize, 0);
    EXPECT_EQ(gesture(pick, Point{150, 20}, {Point{150, 40}}), 0);
}

TEST_F(PipetteEntryTest, TheColourPickOutlinesOnlyOnTheObject) {
    // A circle of 45 about (80, 130) reaches beyond the object's rectangle (40, 90, 120, 170) on
    // every side; its outline is drawn on the window inside that rectangle only.
    const std::vector<UInt8> before = screen_->windowPixels();
    EXPECT_EQ(gesture([this] { return get_spuit_color2(obj_.o, 31, 16); }, Point{80, 130}, {Point{80, 175}}),
              1);
    const std::vector<UInt8> after = screen_->windowPixels();
    const Rect view = (**obj_.o).viewRect;
    long inside = 0, outside = 0;
    for (short y = 0; y < 200; ++y)
        for (short x = 0; x < 300; ++x) {
            const std::size_t at = (std::size_t(y) * 300 + std::size_t(x)) * 4;
            if (std::memcmp(&before[at], &after[at], 4) == 0) continue;
            ++(PtInRect(Point{y, x}, &view) ? inside : outside);
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(PipetteEntryTest, AButtonAlreadyDownEndsTheColourPickAtOnce) {
    set<SInt16>(obj_.o, pick::kSize, 12);
    q7n::test::ScriptedInput script;
    q7n::input::inputState().buttonPressed(Point{80, 130});
    EXPECT_EQ(get_spuit_color2(obj_.o, 31, 16), 1);
    set<SInt16>(obj_.o, pick::kSize, 0);
    EXPECT_EQ(get_spuit_color2(obj_.o, 31, 16), 0);
    q7n::input::inputState().buttonReleased(Point{80, 130});
    q7n::input::inputState().flushButtonEvents();
}

TEST_F(PipetteEntryTest, TheSlitPipettePicksOnTheBoardViewOnly) {
    const auto pick = [this] { return get_spuit_color(obj_.o, kSlitPickInObject); };
    // Off the board view: nothing picked; the answer is whether a tolerance is kept.
    EXPECT_EQ(gesture(pick, Point{250, 20}, {Point{260, 40}}), 0);
    EXPECT_EQ(cursorBeforePress_, 0) << "the arrow off the board view";
    set<SInt8>(obj_.o, slit::kSpuitP, 9);
    EXPECT_EQ(gesture(pick, Point{250, 20}, {Point{260, 40}}), 1);
    set<SInt8>(obj_.o, slit::kSpuitP, 0);
    // Without a camera the digital zoom is not off: E is the side of the 10 x 10 sample.
    EXPECT_EQ(gesture(pick, Point{60, 110}, {Point{70, 120}}), 1);
    EXPECT_EQ(get<SInt8>(obj_.o, slit::kSpuitP), 10);
    EXPECT_EQ(get<UInt16>(obj_.o, slit::kOptions), kBothSwitches);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kRed), kPad.r);
    EXPECT_EQ(get<SInt16>(obj_.o, pick::kBlue), kPad.b);
}

// ---- A slit picked and judged -------------------------------------------------------------------

// A textured board 240 x 240 crossed from top to bottom by a green slit 120 pixels wide (x 70 to
// 189), shown over the whole board view; one pixel is one board unit.
class PipetteSlitTest : public q7n::test::PackTest {
protected:
    static constexpr Rect kView{0, 0, 240, 240};
    static constexpr Rect kObject{20, 60, 230, 200}; // narrower than tall: rows are measured
    static constexpr Rgb kSlitGreen{40, 170, 70}, kSlitBoard{150, 135, 95};

    void SetUp() override {
        PackTest::SetUp();
        q7n::prefs::write<SInt32>(kPrefResolution, 1000);
        iniDiffCell();
        q7n::stampkinds::slitVersionOver = false;
        ASSERT_EQ(NewGWorld(&world_, 32, &kView, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world_);
        std::mt19937 rng(1420);
        std::uniform_int_distribution<int> n(-6, 6);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x) {
                const Rgb c = x >= 70 && x < 190 ? kSlitGreen : kSlitBoard;
                UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) +
                           std::size_t(y) * GetPixRowBytes(pm) + std::size_t(x) * 4;
                p[0] = 0xFF, p[1] = UInt8(c.r + n(rng)), p[2] = UInt8(c.g + n(rng)),
                p[3] = UInt8(c.b + n(rng));
            }
        screen_.emplace(world_, kView);
        slit_ = newObj();
        (**slit_).kind = kKindSLIT;
        (**slit_).rect = kObject;
        (**slit_).viewRect = kObject;
        set<SInt16>(slit_, slit::kMin, 100);
        set<SInt16>(slit_, slit::kMax, 140);
    }
    void TearDown() override {
        if (Handle h = q7n::obj::pointMem(slit_)) {
            DisposeHandle(h);
            (**slit_).pointMem = 0;
        }
        disposeObj(slit_);
        screen_.reset();
        DisposeGWorld(world_);
        disposeDCell();
        PackTest::TearDown();
    }

    GWorldPtr world_ = nullptr;
    std::optional<PipetteScreen> screen_;
    OBJ** slit_ = nullptr;
};

TEST_F(PipetteSlitTest, ALargePickAtZoomOffStillFindsTheSlitByItsColour) {
    struct Case {
        const char* what;
        short zoom;
        Point press, to;
        SInt8 tolerance;
    };
    // 100 x 100 doubled at zoom off is 200: kept at 127, where a wrapped byte (-56) would find no
    // seed at all. The board lies about 110 away in red, beyond either tolerance.
    const Case cases[] = {
        {"100 x 100 at zoom off", 0, {70, 80}, {170, 180}, 127},
        {"40 x 40 at zoom on", 1, {90, 100}, {130, 140}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set<SInt8>(slit_, slit::kSpuitP, 0);
        set<UInt16>(slit_, slit::kOptions, 0);
        q7n::test::ZoomCamera camera(UInt8(c.zoom));
        ASSERT_EQ(q7n::camera::getNowDZoom2(), c.zoom);
        ASSERT_EQ(pipetteGesture([this] { return get_spuit_color(slit_, kSlitPickInObject); }, c.press,
                                 {Point{short(c.press.v + 10), short(c.press.h + 10)}, c.to}),
                  1);
        EXPECT_EQ(get<SInt8>(slit_, slit::kSpuitP), c.tolerance);
        EXPECT_EQ(get<UInt16>(slit_, slit::kOptions), kBothSwitches);
        EXPECT_NEAR(get<SInt16>(slit_, slit::kSpuitGreen), kSlitGreen.g, 2);

        ASSERT_TRUE(CheckSlitWidth(nullptr, world_, slit_, 0));
        EXPECT_EQ((**slit_).ngCode, q7n::stampkinds::kSlitOK);
        EXPECT_EQ((**slit_).flags & kObjFlagNG, 0u);
        // Each row's filled extent: 120 pixels read 119.
        EXPECT_EQ(get<SInt16>(slit_, slit::kAverageW), 119);
    }
}

} // namespace pipette_test
