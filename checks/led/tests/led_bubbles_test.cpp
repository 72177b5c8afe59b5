// The last stage of the LED package check on generated LED packages: the working pictures are
// made as the check makes them (lit pixels, large lit islands, self-blend), the object is taught
// with newObj, and the stage writes its result into it. Cases: bubbles and the islands that are
// not bubbles, the missing LED, the package kinds the stage does not measure, the live preview,
// an island at the picture's border and a flat LED body that is one large island.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_image.h"
#include "checks/led/led_settings.h"
#include "checks/led/lot_control.h"
#include "checks/led/tests/led_scene.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {
namespace {

using namespace ledscene;
using led::LedBubbleStage;

// Virtual key codes of the modifier keys the stage reads.
constexpr int kShiftKey = 56;
constexpr int kControlKey = 59;

Rect rectOf(int top, int left, int bottom, int right) {
    return Rect{short(top), short(left), short(bottom), short(right)};
}

// The working pictures of one check over R, made and filled as the package check does before its
// last stage; disposed at the end.
class CheckPictures {
public:
    CheckPictures(const LedWorld& scene, OBJ** object, Rect R, unsigned char preview) {
        for (GWorldPtr* w : {&source, &lit, &colour}) NewGWorld(w, 32, &R, nullptr, nullptr, 0);
        copy(scene.world, source, R);
        // The check's pictures carry alpha 255 in every pixel, whatever the input had.
        for (int v = R.top; v < R.bottom; ++v)
            for (int h = R.left; h < R.right; ++h) pixelAddress(GetGWorldPixMap(source), h, v)[0] = 255;
        copy(source, lit, R);
        copy(source, colour, R);
        long N = yellowBlock2Red(colour, lit, R);
        Rect body{};
        if (N != 0) {
            Red2BlueIsland(lit, R, &body);
            exclusion(source, source, R);
            const double area = double(R.right - R.left) * double(R.bottom - R.top);
            if (double(N) / area < 0.1) N = 0;
        }
        stage.world = scene.world;
        stage.blended = source;
        stage.litMask = lit;
        stage.colour = colour;
        stage.R = R;
        stage.N = N;
        stage.body = body;
        stage.hasObject = object != nullptr;
        stage.preview = preview;
        stage.object = object;
    }
    ~CheckPictures() {
        for (GWorldPtr w : {source, lit, colour}) DisposeGWorld(w);
    }
    CheckPictures(const CheckPictures&) = delete;
    CheckPictures& operator=(const CheckPictures&) = delete;

    void run() { led::ledBubbleDetection(stage); }

    LedBubbleStage stage;

private:
    static void copy(GWorldPtr from, GWorldPtr to, const Rect& r) {
        for (int v = r.top; v < r.bottom; ++v)
            std::memcpy(pixelAddress(GetGWorldPixMap(to), r.left, v),
                        pixelAddress(GetGWorldPixMap(from), r.left, v), std::size_t(4 * (r.right - r.left)));
    }
    GWorldPtr source = nullptr, lit = nullptr, colour = nullptr;
};

UInt32 pixelOf(const LedWorld& w, int h, int v) {
    return load32(w.at(h, v));
}

class LedBubbles : public StoreTest {
protected:
    // The LED checks measure on the zoomed picture: at 500 pixels a centimetre a board unit a
    // pixel there.
    q7n::test::ScopedResolution resolution{500};
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
        input::inputState().reset();
        iniDiffCell(); // the result-message table, made at start-up
        setUniInspectionResultMessage(led::kLedBubbleMessageSlot, "");
    }
    void TearDown() override {
        input::inputState().reset();
        led::resetLedSettings();
        disposeDCell();
        StoreTest::TearDown();
    }
    // The object as the check's reset leaves it before the last stage.
    static OBJ** taught(Rect package, int margin) {
        OBJ** o = ledObject(package, margin);
        (**o).score = 100;
        return o;
    }
    static long points(OBJ** o) {
        Handle list = obj::pointMem(o);
        return list ? long(GetHandleSize(list) / Size(sizeof(LegShortInfo))) : 0;
    }
    static LegShortInfo point(OBJ** o, long i) {
        LegShortInfo p;
        std::memcpy(&p, *obj::pointMem(o) + i * long(sizeof(LegShortInfo)), sizeof p);
        return p;
    }
    static std::string message() { return getUniInspectionResultMessage(led::kLedBubbleMessageSlot); }
};

// A lit package as the camera sees it: the dimmer edge of the lit body, and its hot
// centre (the phosphor near saturation), inset by 8. After the self-blend the edge lies within the
// lightness band and the centre below it, so that a darker bubble in the centre is an island of
// its own. Bubbles are drawn in the centre.
constexpr RGB kEdge{215, 185, 60};
constexpr RGB kHot{250, 215, 100};
constexpr int kHotInset = 8;

void litPackage(LedWorld& scene, Rect body, Rect hot) {
    scene.fill(body, kEdge, 3.0);
    scene.fill(hot, kHot, 3.0);
}
Rect inset(Rect r, int by) {
    return rectOf(r.top + by, r.left + by, r.bottom - by, r.right - by);
}
void bubbleIn(LedWorld& scene, int h, int v, int dr, int dg) {
    // Even inside, so that its mean is the colour drawn.
    scene.disc(h, v, 4, RGB{kHot.r - dr, kHot.g - dg, kHot.b - 10}, 0.0);
}

// A tall package (40 x 60 body) or one lying across, and what lies in its hot centre.
struct BubbleCase {
    const char* name;
    int item;             // gBubbleCheckItem
    bool wide;            // the package lies across (60 x 40)
    int bubbleV;          // row of a bubble's centre (column 50), 0 none
    int dr, dg;           // how much lighter the resin round the bubble is
    int rightRed;         // a dimmer patch right of the bubble, this much lighter in red than it; 0 none
    SInt16 candidateSize; // +370
    SInt16 limit;         // +372
    bool bubble;
    bool measured; // the lightness is stored
};

const BubbleCase kBubbleCases[] = {
    {"plain package, no bubble", 0, false, 0, 0, 0, 0, 0, 20, false, true},
    {"bubble above the spot band", 0, false, 46, 20, 25, 0, 0, 20, true, true},
    {"deep bubble, 40 lighter in red", 0, false, 46, 40, 25, 0, 0, 20, true, true},
    {"one side only 7 lighter in red", 0, false, 46, 20, 25, 7, 0, 20, false, true},
    {"one side 12 lighter in red", 0, false, 46, 20, 25, 12, 0, 20, true, true},
    {"bubble inside the spot band", 0, false, 60, 20, 25, 0, 0, 20, false, true},
    // The island after the opening is 7 x 7; with 8 on each side it measures 23 (0.23 mm).
    {"bubble at the size limit", 0, false, 46, 20, 25, 0, 0, 23, true, true},
    {"bubble below the size limit", 0, false, 46, 20, 25, 0, 0, 24, false, true},
    {"island under the candidate bound", 0, false, 46, 20, 25, 0, 8, 20, true, true},
    {"island reaching the candidate bound", 0, false, 46, 20, 25, 0, 7, 20, false, true},
    {"wide package of the bubble check", 0, true, 46, 20, 25, 0, 0, 20, false, false},
    {"package with terminals", 1, false, 46, 20, 25, 0, 0, 20, false, false},
};

TEST_F(LedBubbles, ResultTable) {
    for (const BubbleCase& c : kBubbleCases) {
        SCOPED_TRACE(c.name);
        gBubbleCheckItem = c.item;
        setUniInspectionResultMessage(led::kLedBubbleMessageSlot, "");
        LedWorld scene(120, 120, 11);
        const Rect body = c.wide ? rectOf(30, 30, 70, 90) : rectOf(30, 30, 90, 70);
        litPackage(scene, body, inset(body, kHotInset));
        const int bubbleH = 50;
        if (c.bubbleV) {
            bubbleIn(scene, bubbleH, c.bubbleV, c.dr, c.dg);
            if (c.rightRed) {
                const int red = kHot.r - c.dr + c.rightRed;
                scene.fill(rectOf(c.bubbleV - 6, bubbleH + 4, c.bubbleV + 7, bubbleH + 11),
                           RGB{red, kHot.g, 60}, 0.0);
            }
        }
        OBJ** o = taught(body, 10);
        (**o).flags |= kObjFlagZoomed; // taught on the zoomed picture, where the check measures
        obj::set<SInt16>(o, kObjLedCandidateSize, c.candidateSize);
        obj::set<SInt16>(o, kObjLedBubbleLimit, c.limit);
        {
            CheckPictures check(scene, o, (**o).rect, 0);
            ASSERT_NE(check.stage.N, 0);
            check.run();
        }
        EXPECT_EQ((**o).inspected, 1);
        // The self-blend (2c - 2c^2/255 per channel, averaged) of the edge (87) and the centre
        // (67), weighted by their areas.
        if (c.measured)
            EXPECT_NEAR(obj::get<SInt16>(o, kObjLedLightness), 78, 2);
        else
            EXPECT_EQ(obj::get<SInt16>(o, kObjLedLightness), 0);
        EXPECT_EQ(obj::get<UInt16>(o, kObjLedResults) & led::kLedNotFound, 0);
        if (c.bubble) {
            EXPECT_EQ((**o).ngCode, led::kLedBubbleResultCode);
            EXPECT_NE((**o).flags & kObjFlagNG, 0u);
            EXPECT_EQ((**o).score, 0);
            EXPECT_NE((**o).errPic, 0u);
            EXPECT_EQ(message(), "Detect bubble");
            ASSERT_EQ(points(o), 1);
            const LegShortInfo p = point(o, 0);
            EXPECT_EQ(p.type, led::kLedBubblePointKind);
            // The island (the disc, 9 across) grown by 6 on every side.
            EXPECT_NEAR(p.rect.left, bubbleH - 4 - 6, 1);
            EXPECT_NEAR(p.rect.right, bubbleH + 5 + 6, 1);
            EXPECT_NEAR(p.rect.top, c.bubbleV - 4 - 6, 1);
            EXPECT_NEAR(p.rect.bottom, c.bubbleV + 5 + 6, 1);
        } else {
            EXPECT_EQ((**o).ngCode, 0);
            EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
            EXPECT_EQ((**o).score, 100);
            EXPECT_EQ((**o).errPic, 0u);
            EXPECT_EQ(points(o), 0);
            EXPECT_EQ(message(), "");
        }
        disposeObj(o);
    }
}

// The bubble's size is measured in stage units at the object's own zoom: at 500 pixels a
// centimetre a pixel is one unit zoomed and two unzoomed, so the same 23-pixel bubble measures
// 0.23 or 0.46 mm against a 0.40 mm limit.
TEST_F(LedBubbles, SizeAtTheObjectsZoom) {
    for (const bool zoomed : {true, false}) {
        SCOPED_TRACE(zoomed);
        LedWorld scene(120, 120, 23);
        const Rect body = rectOf(30, 30, 90, 70);
        litPackage(scene, body, inset(body, kHotInset));
        bubbleIn(scene, 50, 46, 20, 25);
        OBJ** o = taught(body, 10);
        if (zoomed) (**o).flags |= kObjFlagZoomed;
        obj::set<SInt16>(o, kObjLedBubbleLimit, 40);
        {
            CheckPictures check(scene, o, (**o).rect, 0);
            check.run();
        }
        EXPECT_EQ(points(o), zoomed ? 0 : 1);
        disposeObj(o);
    }
}

// Two bubbles give two points; the NG picture is taken with both framed.
TEST_F(LedBubbles, EveryBubbleIsAPoint) {
    LedWorld scene(120, 120, 5);
    const Rect body = rectOf(30, 30, 90, 70);
    litPackage(scene, body, inset(body, kHotInset));
    bubbleIn(scene, 47, 46, 24, 20);
    bubbleIn(scene, 53, 74, 18, 30);
    OBJ** o = taught(body, 10);
    int framed[2] = {0, 0};
    {
        CheckPictures check(scene, o, (**o).rect, 0);
        check.run();
        // Each bubble is framed in red in the colour picture the NG picture is taken from: on the
        // island grown by 8, that is the point's rectangle grown by 2 more.
        for (long i = 0; i < std::min(points(o), 2L); ++i) {
            const Rect r = point(o, i).rect;
            for (int v = r.top - 2; v < r.bottom + 2; ++v)
                for (int h = r.left - 2; h < r.right + 2; ++h) {
                    const UInt32 p = load32(pixelAddress(GetGWorldPixMap(check.stage.colour), h, v));
                    framed[i] += (p & 0xFFFFFF) == 0xFF0000;
                }
        }
    }
    ASSERT_EQ(points(o), 2);
    EXPECT_GT(framed[0], 20);
    EXPECT_GT(framed[1], 20);
    for (long i = 0; i < 2; ++i) EXPECT_EQ(point(o, i).type, led::kLedBubblePointKind);
    const int first = point(o, 0).rect.top < point(o, 1).rect.top ? 0 : 1;
    EXPECT_LT(point(o, first).rect.bottom, 60);
    EXPECT_GT(point(o, 1 - first).rect.top, 60);
    EXPECT_EQ((**o).ngCode, led::kLedBubbleResultCode);
    EXPECT_NE((**o).errPic, 0u);
    disposeObj(o);
}

// A blended copy whose alpha bytes are 0 (a world made without them): the band picture is
// written as whole pixels, so its islands are filled and the bubble is found all the same.
TEST_F(LedBubbles, BlendedCopyWithoutAlpha) {
    LedWorld scene(120, 120, 21);
    const Rect body = rectOf(30, 30, 90, 70);
    litPackage(scene, body, inset(body, kHotInset));
    bubbleIn(scene, 50, 46, 20, 25);
    OBJ** o = taught(body, 10);
    const Rect R = (**o).rect;
    {
        CheckPictures check(scene, o, R, 0);
        for (int v = R.top; v < R.bottom; ++v)
            for (int h = R.left; h < R.right; ++h)
                pixelAddress(GetGWorldPixMap(check.stage.blended), h, v)[0] = 0;
        check.run();
    }
    EXPECT_EQ((**o).ngCode, led::kLedBubbleResultCode);
    EXPECT_EQ(points(o), 1);
    disposeObj(o);
}

// No LED lights up, or too little of the rectangle: the no-LED NG and nothing else.
TEST_F(LedBubbles, MissingLed) {
    struct Case {
        const char* name;
        int spot; // side of a lit spot, 0 none
    };
    for (const Case c : {Case{"dark board", 0}, Case{"lit under a tenth of the rectangle", 12}}) {
        SCOPED_TRACE(c.name);
        LedWorld scene(120, 120, 3);
        const Rect package = rectOf(30, 30, 90, 70);
        if (c.spot) scene.fill(rectOf(50, 40, 50 + c.spot, 40 + c.spot), kBody, 3.0);
        OBJ** o = taught(package, 10);
        (**o).errPic = HandleToId(NewHandleClear(16));
        {
            CheckPictures check(scene, o, (**o).rect, 0);
            EXPECT_EQ(check.stage.N, 0);
            check.run();
        }
        EXPECT_NE((**o).flags & kObjFlagNG, 0u);
        EXPECT_EQ((**o).ngCode, 1);
        EXPECT_EQ((**o).score, 0);
        EXPECT_EQ(obj::get<UInt16>(o, kObjLedResults) & led::kLedNotFound, led::kLedNotFound);
        EXPECT_EQ((**o).errPic, 0u);
        EXPECT_EQ(points(o), 0);
        EXPECT_EQ(obj::get<SInt16>(o, kObjLedLightness), 0);
        EXPECT_EQ((**o).inspected, 1);
        disposeObj(o);
    }
}

// The live preview shows the band picture in the given world, with the probes framed unless
// Control is held, and leaves the object's result alone; without Shift it measures nothing.
TEST_F(LedBubbles, PreviewShowsTheBandOnly) {
    struct Case {
        const char* name;
        bool shift, control;
        bool band;   // the world shows only band colours
        bool frames; // green probe frames are drawn
    };
    const Case cases[] = {
        {"Shift held", true, false, true, true},
        {"Shift and Control held", true, true, true, false},
        {"no key held", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input::inputState().reset();
        if (c.shift) input::inputState().keyPressed(kShiftKey);
        if (c.control) input::inputState().keyPressed(kControlKey);
        LedWorld scene(120, 120, 9);
        const Rect body = rectOf(30, 30, 90, 70);
        litPackage(scene, body, inset(body, kHotInset));
        bubbleIn(scene, 50, 46, 20, 25);
        OBJ** o = taught(body, 10);
        const Rect R = (**o).rect;
        {
            CheckPictures check(scene, o, R, 1);
            check.run();
        }
        bool onlyBand = true, green = false;
        for (int v = R.top; v < R.bottom; ++v)
            for (int h = R.left; h < R.right; ++h) {
                const UInt32 p = pixelOf(scene, h, v);
                green = green || p == 0xFF00FF00;
                onlyBand = onlyBand && (p == 0xFFFFFFFF || p == 0xFF000000 || p == 0xFF0000FF ||
                                        p == 0xFFFF0000 || p == 0xFF00FF00);
            }
        EXPECT_EQ(onlyBand, c.band);
        EXPECT_EQ(green, c.frames);
        // Outside the rectangle the world is the board as it was.
        EXPECT_EQ(pixelOf(scene, 5, 5) >> 24, 0xFFu);
        EXPECT_LT(scene.at(5, 5)[1], 60);
        EXPECT_EQ((**o).inspected, 0);
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        EXPECT_EQ(obj::get<SInt16>(o, kObjLedLightness), 0);
        EXPECT_EQ(obj::get<UInt16>(o, kObjLedResults), 0);
        EXPECT_EQ(points(o), 0);
        EXPECT_EQ(message(), "");
        disposeObj(o);
    }
}

// A bubble in the corner of a rectangle that is the body itself: the probes that would stick out
// are kept inside the pictures (the sanitizer reports any read outside), in the check and in the
// preview that frames them.
TEST_F(LedBubbles, IslandAtThePictureBorder) {
    for (unsigned char preview : {0, 1}) {
        SCOPED_TRACE(int(preview));
        input::inputState().reset();
        if (preview) input::inputState().keyPressed(kShiftKey);
        LedWorld scene(120, 120, 13);
        const Rect body = rectOf(30, 30, 90, 70);
        // Hot spots in two corners, each with a bubble cut by the rectangle's edge.
        litPackage(scene, body, rectOf(30, 30, 55, 50));
        scene.fill(rectOf(65, 50, 90, 70), kHot, 3.0);
        bubbleIn(scene, 33, 33, 20, 25);
        bubbleIn(scene, 66, 86, 20, 25);
        OBJ** o = taught(body, 0);
        {
            CheckPictures check(scene, o, (**o).rect, preview);
            check.run();
        }
        EXPECT_EQ((**o).inspected, preview ? 0 : 1);
        // The resin round a cut bubble is not all there: it is no bubble.
        EXPECT_EQ(points(o), 0);
        disposeObj(o);
    }
}

// A flat, evenly lit LED body is one island of the whole band; it is filled whole (no fill stack
// runs out) and is too large to be a bubble.
TEST_F(LedBubbles, EvenlyLitBodyIsOneLargeIsland) {
    LedWorld scene(260, 380, 17);
    const Rect body = rectOf(20, 20, 340, 220);
    scene.fill(body, kBody, 0.0);
    OBJ** o = taught(body, 10);
    {
        CheckPictures check(scene, o, (**o).rect, 0);
        ASSERT_NE(check.stage.N, 0);
        EXPECT_NO_THROW(check.run());
    }
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ(obj::get<SInt16>(o, kObjLedLightness), (37 + 81 + 102) / 3);
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ(points(o), 0);
    disposeObj(o);
}

// In the live preview with Shift and Option held the band is shown without its opening: on a
// large lit body whose lightness scatters about its mean, the band is one speckled island of many
// thousand runs reaching over the whole body. It is filled whole, without running out of room.
TEST_F(LedBubbles, PreviewOfALargeBodyUnopened) {
    constexpr int kOptionKey = 58;
    input::inputState().keyPressed(kShiftKey);
    input::inputState().keyPressed(kOptionKey);
    LedWorld scene(560, 760, 17);
    const Rect body = rectOf(20, 20, 740, 540);
    scene.fill(body, kBody, 3.0);
    OBJ** o = taught(body, 10);
    const Rect R = (**o).rect;
    {
        CheckPictures check(scene, o, R, 1);
        ASSERT_NE(check.stage.N, 0);
        EXPECT_NO_THROW(check.run());
    }
    // The island is painted blue through the body, and no white is left anywhere.
    long blue = 0, white = 0;
    for (int v = R.top; v < R.bottom; ++v)
        for (int h = R.left; h < R.right; ++h) {
            blue += pixelOf(scene, h, v) == 0xFF0000FF;
            white += pixelOf(scene, h, v) == 0xFFFFFFFF;
        }
    EXPECT_EQ(white, 0);
    EXPECT_GT(blue, long(body.right - body.left) * (body.bottom - body.top) / 3);
    EXPECT_EQ((**o).inspected, 0);
    disposeObj(o);
}

} // namespace
} // namespace q7n::test
