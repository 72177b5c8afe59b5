// The length-measurement links drawn over a 32-bit board view: objects made on the current side,
// given identifiers as the editor gives them, linked through their attachments, and drawn as the
// board view draws a fiducial of the field shown. The pixels of the port show what was drawn.
#include "checks/measure/length_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/vd_video.h"
#include "checks/measure/length_links.h"
#include "checks/measure/length_measure.h"
#include "files/model_variation.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace length_drawing_test {
namespace {

using namespace q7n::measure;

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// ---- geometry -----------------------------------------------------------------------------------

// Which sides of the dimension clip are pulled back, by where the target lies on the view: the
// side where the Y line leaves the fiducial and the side where the X line reaches the target;
// none when the two are level on either axis.
TEST(LengthDrawingGeometry, DimensionClipPullsBackTheSidesAtTheEnds) {
    const Rect view{0, 0, 480, 640};
    struct Case {
        const char* name;
        QDFloatPoint f, t;
        Rect expected;
    };
    const Case cases[] = {
        {"right and below", {50, 50}, {210, 150}, Rect{56, 49, 151, 204}},
        {"right and above", {50, 150}, {210, 50}, Rect{49, 49, 144, 204}},
        {"left and below", {210, 50}, {50, 150}, Rect{56, 56, 151, 211}},
        {"left and above", {210, 150}, {50, 50}, Rect{49, 56, 144, 211}},
        {"level rows", {50, 100}, {210, 100}, Rect{99, 49, 101, 211}},
        {"level columns", {100, 50}, {100, 150}, Rect{49, 99, 151, 101}},
        {"fractions truncate", {50.7f, 50.9f}, {210.2f, 150.6f}, Rect{56, 49, 151, 204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect d = dimensionClip(c.f, c.t, 7, view);
        EXPECT_TRUE(sameRect(d, c.expected)) << d.top << "," << d.left << "," << d.bottom << "," << d.right;
    }
    // Cut to the view: a link that leaves the view is clipped at its edge; one wholly outside
    // gives an empty clip, so nothing is drawn.
    const Rect small{0, 0, 100, 100};
    const Rect cut = dimensionClip({50, 50}, {210, 150}, 7, small);
    EXPECT_TRUE(sameRect(cut, Rect{56, 49, 100, 100}));
    const Rect none = dimensionClip({150, 150}, {250, 250}, 7, small);
    EXPECT_TRUE(EmptyRect(&none));
}

// The measured link's clip: the span inset by g on every side (so the line stops short of both
// marks), whatever the order of the ends.
TEST(LengthDrawingGeometry, MeasuredLinkClipStopsShortOfBothMarks) {
    const Rect view{0, 0, 480, 640};
    const Rect a = measuredLinkClip({50, 50}, {210, 150}, 6, view);
    const Rect b = measuredLinkClip({210, 150}, {50, 50}, 6, view);
    EXPECT_TRUE(sameRect(a, Rect{56, 56, 144, 204}));
    EXPECT_TRUE(sameRect(a, b));
    // Zoomed sizes inset further.
    EXPECT_TRUE(sameRect(measuredLinkClip({50, 50}, {210, 150}, linkDrawSizes(1).lineInset, view),
                         Rect{61, 61, 139, 199}));
}

// The corner strokes of a mark: a quarter of the shorter side, but never below 1 pixel (2 when
// zoomed), even for a rectangle smaller than 4 pixels.
TEST(LengthDrawingGeometry, MarkCornerStrokesHaveALeastLength) {
    struct Case {
        const char* name;
        Rect r;
        short zoom;
        float k;
    };
    const Case cases[] = {
        {"40 x 20", Rect{10, 10, 30, 50}, 0, 5},
        {"3 x 3, not zoomed", Rect{10, 10, 13, 13}, 0, 1},
        {"3 x 3, zoomed", Rect{10, 10, 13, 13}, 1, 2},
        {"other zoom state as not zoomed", Rect{10, 10, 13, 13}, -1, 1},
        {"empty", Rect{10, 10, 10, 10}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto strokes = markCornerStrokes(c.r, linkDrawSizes(c.zoom).leastStroke);
        for (int i = 0; i < 4; ++i) { // horizontal, rightwards
            EXPECT_EQ(strokes[i].from.v, strokes[i].to.v);
            EXPECT_FLOAT_EQ(strokes[i].to.h - strokes[i].from.h, c.k);
        }
        for (int i = 4; i < 8; ++i) { // vertical, downwards
            EXPECT_EQ(strokes[i].from.h, strokes[i].to.h);
            EXPECT_FLOAT_EQ(strokes[i].to.v - strokes[i].from.v, c.k);
        }
        // Every stroke touches a corner of the rectangle.
        for (const LinkLine& l : strokes) {
            auto corner = [&](QDFloatPoint p) {
                return (p.h == c.r.left || p.h == c.r.right) && (p.v == c.r.top || p.v == c.r.bottom);
            };
            EXPECT_TRUE(corner(l.from) || corner(l.to));
        }
    }
}

TEST(LengthDrawingGeometry, DimensionTextShowsTheSignOfTheDeviation) {
    EXPECT_EQ(dimensionText(1.6f, 0.0f), "1.60(+0.00)");
    EXPECT_EQ(dimensionText(1.6f, -0.05f), "1.60(-0.05)");
    EXPECT_EQ(dimensionText(12.345f, 2.0f), "12.35(+2.00)");
}

// ---- text bounds --------------------------------------------------------------------------------

TEST(LengthDrawingText, StringBoundsOfKnownAndUnknownFonts) {
    const StringBounds b = getStringBounds("Helvetica", 12, "12.34(+0.01)");
    EXPECT_EQ(b.x, 0);
    EXPECT_LT(b.y, 0) << "y is minus the descent";
    EXPECT_GT(b.width, 0);
    EXPECT_GT(b.height, -b.y) << "ascent plus descent";
    EXPECT_GT(getStringBounds("Helvetica", 12, "1234").width, getStringBounds("Helvetica", 12, "12").width);
    EXPECT_GT(getStringBounds("Helvetica", 24, "12").height, b.height);
    // A style word of a PostScript name names the same family.
    EXPECT_GT(getStringBounds("Helvetica-Bold", 12, "12").width, 0);
    // Bytes that are not UTF-8 are read as the older C strings were, so they still measure.
    EXPECT_GT(getStringBounds("Helvetica", 12, "\xA5\xB0").width, 0);

    struct Zero {
        const char* name;
        const char* font;
        float size;
        const char* text;
    };
    const Zero zeros[] = {
        {"font that matches no font", "Qwzx Unfound Face", 12, "12"},
        {"empty font name", "", 12, "12"},
        {"no font name", nullptr, 12, "12"},
        {"no text", "Helvetica", 12, nullptr},
        {"size 0", "Helvetica", 0, "12"},
    };
    for (const Zero& z : zeros) {
        SCOPED_TRACE(z.name);
        const StringBounds r = getStringBounds(z.font, z.size, z.text);
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
}

// ---- drawing on a port --------------------------------------------------------------------------

// A camera in front whose digital-zoom state is what the test says.
class ZoomCamera : public VDVideo {
public:
    SInt16 level = 0;
    SInt16 getNowDZoom2() override { return level; }
};

constexpr short kW = 320, kH = 240;
// The fiducial's and the target's rectangles: centres (50, 50) and (210, 150), the target right
// of and below the fiducial on the view.
constexpr Rect kFiducialRect{40, 40, 60, 60};
constexpr Rect kTargetRect{140, 200, 160, 220};

class LengthDrawing : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefResolution, 500);
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved_.emplace(world_);
        camera_.level = 0;
        view_.setZoom(camera_.level, Rect{0, 0, kH, kW});
        gVideo = &camera_;
        setLinkEditMode(false);
        clear();
    }
    void TearDown() override {
        setLinkEditMode(false);
        gVideo = nullptr;
        saved_.reset();
        DisposeGWorld(world_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // Black, with white as the current colour (the colour a link keeps outside the field shown).
    void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&white);
    }

    // An object of the current side in the field shown, with an identifier.
    static OBJ** object(const Rect& r) {
        OBJ** o = newObj();
        (**o).kind = 0;
        (**o).rect = r;
        (**o).flags |= kObjFlagInShownField;
        q7n::files::addObjectId(o);
        return o;
    }
    // Links fiducial to target as the editor does: a setting entry in the fiducial and a result
    // entry in the target.
    static void link(OBJ** fiducial, OBJ** target, const LMSetting& s = {}) {
        auto fa = arrayFromObj(fiducial);
        fa.push_back(makeSettingEntry(objIdOf(target), s));
        ASSERT_TRUE(setArrayToObj(fiducial, fa));
        auto ta = arrayFromObj(target);
        ta.push_back(makeResultEntry(objIdOf(fiducial)));
        ASSERT_TRUE(setArrayToObj(target, ta));
    }
    // Gives the target's result entry for fiducial a result code.
    static void setResult(OBJ** target, OBJ** fiducial, int result) {
        auto ta = arrayFromObj(target);
        for (auto& e : ta)
            if (entryObjId(e) == objIdOf(fiducial)) (*e.dict())[kLMResult] = q7n::plist::Value(result);
        ASSERT_TRUE(setArrayToObj(target, ta));
    }

    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    static bool dark(const RGBColor& c) { return c.red < 0x1000 && c.green < 0x1000 && c.blue < 0x1000; }
    static bool yellow(const RGBColor& c) { return c.red > 0x3000 && c.green > 0x3000 && c.blue < 0x1000; }
    static bool magenta(const RGBColor& c) { return c.red > 0x3000 && c.blue > 0x3000 && c.green < 0x1000; }
    static bool white(const RGBColor& c) { return c.red > 0x8000 && c.green > 0x8000 && c.blue > 0x8000; }
    // Whether a pixel of the box (left, top inclusive, right, bottom exclusive) passes.
    static bool any(int left, int top, int right, int bottom, const std::function<bool(const RGBColor&)>& f) {
        for (int v = top; v < bottom; ++v)
            for (int h = left; h < right; ++h)
                if (f(at(h, v))) return true;
        return false;
    }
    static bool anyDrawn(int left, int top, int right, int bottom) {
        return any(left, top, right, bottom, [](const RGBColor& c) { return !dark(c); });
    }
    static bool nothingDrawn() { return !anyDrawn(0, 0, kW, kH); }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    ZoomCamera camera_;
    // The live view, the camera's zoom window and whether the live frame is a world of its own.
    q7n::test::ScopedLiveView view_{Rect{0, 0, kH, kW}};
    q7n::hooks::Hooks<LengthDrawHooks>::Scoped drawHooks_;
};

// Links are drawn from the fiducial's side only, and only to a target that is a visible object of
// the current side: every other case leaves the port untouched.
TEST_F(LengthDrawing, DrawsNothingWithoutAVisibleFiducialAndTarget) {
    struct Case {
        const char* name;
        std::function<OBJ**(OBJ** f, OBJ** t)> arrange; // returns the object drawn
    };
    const Case cases[] = {
        {"hidden fiducial",
         [](OBJ** f, OBJ**) {
             (**f).flags |= kObjFlagHidden;
             return f;
         }},
        {"fiducial without link data",
         [](OBJ** f, OBJ**) {
             setArrayToObj(f, {});
             return f;
         }},
        {"the target's result entry", [](OBJ**, OBJ** t) { return t; }},
        {"hidden target",
         [](OBJ** f, OBJ** t) {
             (**t).flags |= kObjFlagHidden;
             return f;
         }},
        {"deleted target",
         [](OBJ** f, OBJ** t) {
             disposeObj(t);
             return f;
         }},
        {"target on the other side",
         [](OBJ** f, OBJ** t) {
             // The same identifier on side B only.
             const long side = gSide;
             gSide = kSideB;
             OBJ** other = newObj();
             (**other).rect = kTargetRect;
             std::memcpy(reinterpret_cast<char*>(*other) + kObjId, reinterpret_cast<char*>(*t) + kObjId, 16);
             gSide = side;
             disposeObj(t);
             return f;
         }},
        {"null object", [](OBJ**, OBJ**) { return static_cast<OBJ**>(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool editMode : {false, true}) {
            q7n::model::resetProgramState();
            clear();
            setLinkEditMode(editMode);
            OBJ** f = object(kFiducialRect);
            OBJ** t = object(kTargetRect);
            link(f, t);
            setResult(t, f, kLMWithinXY);
            OBJ** drawn = c.arrange(f, t);
            LengthMeasure_DrawLinkObject(drawn, nullptr);
            EXPECT_TRUE(nothingDrawn()) << (editMode ? "link-edit mode" : "");
        }
    }
}

// The link's look by what is known of the target: an arrow (yellow) while it is not measured, the
// marks and a line that stops short of them (magenta) once it is, through its own result entry or
// through an NG kind of the measurement given by any fiducial.
TEST_F(LengthDrawing, MeasuredTargetsGetMarksAndUnmeasuredOnesAnArrow) {
    struct Case {
        const char* name;
        int result;
        SInt16 ngKind;
        bool measured;
    };
    const Case cases[] = {
        {"not measured", kLMNotMeasured, 0, false},
        {"within bands", kLMWithinXY, 0, true},
        {"outside a band", kLMOutsideXY, 0, true},
        {"NG kind 127 from another fiducial", kLMNotMeasured, kLMNgKindMeasured, true},
        {"NG kind 128 from another fiducial", kLMNotMeasured, kLMNgKindOutside, true},
        {"NG kind of the object's own check", kLMNotMeasured, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::model::resetProgramState();
        clear();
        OBJ** f = object(kFiducialRect);
        OBJ** t = object(kTargetRect);
        link(f, t);
        setResult(t, f, c.result);
        (**t).ngCode = c.ngKind;
        LengthMeasure_DrawLinkObject(f, nullptr);

        const auto colour = c.measured ? &LengthDrawing::magenta : &LengthDrawing::yellow;
        // Halfway along the link.
        EXPECT_TRUE(any(128, 98, 133, 103, colour));
        // Near the fiducial, inside its mark's clip inset: drawn by the arrow only.
        EXPECT_EQ(anyDrawn(53, 51, 55, 54), !c.measured);
        // The marks' crosshairs at both centres and a corner stroke of the fiducial.
        EXPECT_EQ(any(44, 48, 47, 52, colour), c.measured);
        EXPECT_EQ(any(212, 148, 216, 152, colour), c.measured);
        EXPECT_EQ(any(40, 38, 44, 42, colour), c.measured);
        EXPECT_FALSE(any(0, 0, kW, kH, c.measured ? &LengthDrawing::yellow : &LengthDrawing::magenta));
    }
}

// A fiducial outside the field shown keeps the current colour and draws every link as not
// measured; the colour is the caller's again afterwards.
TEST_F(LengthDrawing, OutsideTheFieldShownTheColourStays) {
    OBJ** f = object(kFiducialRect);
    OBJ** t = object(kTargetRect);
    link(f, t);
    setResult(t, f, kLMWithinXY);
    (**f).flags &= ~kObjFlagInShownField;
    const RGBColor cyan{0, 0xFFFF, 0xFFFF};
    RGBForeColor(&cyan);
    LengthMeasure_DrawLinkObject(f, nullptr);
    auto isCyan = [](const RGBColor& c) { return c.green > 0x3000 && c.blue > 0x3000 && c.red < 0x1000; };
    EXPECT_TRUE(any(128, 98, 133, 103, isCyan));
    EXPECT_TRUE(anyDrawn(53, 51, 55, 54)) << "drawn as not measured";
    EXPECT_FALSE(any(0, 0, kW, kH, &LengthDrawing::magenta));
    RGBColor now{};
    GetForeColor(&now);
    EXPECT_EQ(now.red, cyan.red);
    EXPECT_EQ(now.green, cyan.green);
    EXPECT_EQ(now.blue, cyan.blue);
}

// In link-edit mode each link gets its dimension lines: an axis that is judged solid with its
// text, an axis that is not judged dashed and without text. The dimension clip keeps both lines
// off the fiducial's end.
TEST_F(LengthDrawing, UnjudgedAxisIsDashedWithoutText) {
    struct Case {
        const char* name;
        bool notX, notY;
    };
    const Case cases[] = {
        {"both judged", false, false},
        {"X not judged", true, false},
        {"Y not judged", false, true},
        {"neither judged", true, true},
    };
    // The vertical Y line at x 50 from y 56 to 150; the horizontal X line at y 150 from x 50 to
    // 204. The Y text's baseline starts at (50, 100), the X text's at (130, 150).
    // Samples away from the texts: the Y line over y 58 to 87, the X line over x 60 to 119.
    auto litAlong = [](bool vertical) {
        const int first = vertical ? 58 : 60, count = vertical ? 30 : 60;
        int lit = 0, changes = 0;
        bool last = false;
        for (int i = first; i < first + count; ++i) {
            const bool on =
                vertical ? !dark(at(50, i)) || !dark(at(49, i)) : !dark(at(i, 150)) || !dark(at(i, 149));
            lit += on;
            if (i > first && on != last) ++changes;
            last = on;
        }
        return std::pair{lit, changes};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::model::resetProgramState();
        clear();
        setLinkEditMode(true);
        OBJ** f = object(kFiducialRect);
        OBJ** t = object(kTargetRect);
        LMSetting s;
        s.distanceX = 1.0f;
        s.distanceY = 1.0f;
        s.notInspectionX = c.notX;
        s.notInspectionY = c.notY;
        link(f, t, s);
        LengthMeasure_DrawLinkObject(f, nullptr);

        const auto [yLit, yChanges] = litAlong(true);
        const auto [xLit, xChanges] = litAlong(false);
        if (c.notY) {
            EXPECT_GT(yChanges, 10) << "dashed";
        } else {
            EXPECT_EQ(yLit, 30) << "solid";
        }
        if (c.notX) {
            EXPECT_GT(xChanges, 10) << "dashed";
        } else {
            EXPECT_EQ(xLit, 60) << "solid";
        }
        // Texts are white, above their baselines.
        EXPECT_EQ(any(52, 88, 100, 100, &LengthDrawing::white), !c.notY);
        EXPECT_EQ(any(132, 138, 190, 149, &LengthDrawing::white), !c.notX);
        // The Y line starts below the pull-back (dashed or solid): nothing of it above y 56.
        EXPECT_FALSE(anyDrawn(48, 52, 51, 55));
    }
}

// The dimension texts give the distance between the measurement points of the result rectangles
// (edges as chosen) and its deviation from the taught one, in mm: the text drawn is compared,
// pixel for pixel, with the expected text set alone at the same place.
TEST_F(LengthDrawing, DimensionTextsShowDistanceAndDeviation) {
    // The board view's conversion: 1000 / resolution (500) units of 10 µm per pixel.
    q7n::hooks::Hooks<q7n::numeric::ImageDebugHooks>::Scoped restore;
    q7n::numeric::imageDebugHooks().pixelToRealZoom = [](double pixels, UInt8 zoom) {
        return pixels * (zoom ? 500.0 : 1000.0) / 500.0;
    };
    struct Text {
        const char* text;
        short h, v; // baseline start
    };
    struct Case {
        const char* name;
        int position;
        float distanceX, distanceY;
        Text x, y;
    };
    const Case cases[] = {
        // Centres 160 and 100 pixels apart.
        {"centres", kLMCentres, 1.0f, 3.0f, {"3.20(+2.20)", 130, 150}, {"2.00(-1.00)", 50, 100}},
        // Facing edges 140 and 80 pixels apart; the texts move with the ends.
        {"facing edges", kLMFacingEdges, 3.0f, 1.5f, {"2.80(-0.20)", 130, 140}, {"1.60(+0.10)", 60, 100}},
    };
    GWorldPtr reference = nullptr;
    const Rect bounds{0, 0, kH, kW};
    ASSERT_EQ(NewGWorld(&reference, 32, &bounds, nullptr, nullptr, 0), noErr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::model::resetProgramState();
        clear();
        setLinkEditMode(true);
        OBJ** f = object(kFiducialRect);
        OBJ** t = object(kTargetRect);
        LMSetting s;
        s.distanceX = c.distanceX;
        s.distanceY = c.distanceY;
        s.positionX = s.positionY = c.position;
        link(f, t, s);
        setResult(t, f, kLMWithinXY);
        LengthMeasure_DrawLinkObject(f, nullptr);

        for (const Text& text : {c.x, c.y}) {
            SCOPED_TRACE(text.text);
            // The text's box above its baseline, clear of the lines and marks.
            const Rect box{short(text.v - 10), short(text.h + 1), short(text.v - 1), short(text.h + 48)};
            std::vector<RGBColor> drawn;
            for (int v = box.top; v < box.bottom; ++v)
                for (int h = box.left; h < box.right; ++h) drawn.push_back(at(h, v));
            SetGWorld(reference, nullptr);
            const RGBColor black{0, 0, 0};
            RGBForeColor(&black);
            PaintRect(&bounds);
            CGDrawString(reference, text.text, Point{text.v, text.h}, 12, "Helvetica", 1, 1, 1, 1, 0, 0, 0);
            int differ = 0, lit = 0;
            std::size_t i = 0;
            for (int v = box.top; v < box.bottom; ++v)
                for (int h = box.left; h < box.right; ++h, ++i) {
                    const RGBColor r = at(h, v);
                    lit += white(r);
                    differ += std::abs(int(r.red) - int(drawn[i].red)) > 0x800 ||
                              std::abs(int(r.blue) - int(drawn[i].blue)) > 0x800;
                }
            SetGWorld(world_, nullptr);
            EXPECT_GT(lit, 20) << "the expected text is in the box";
            EXPECT_EQ(differ, 0);
        }
    }
    DisposeGWorld(reference);
}

// Without link-edit mode there are no dimension lines: only the arrow.
TEST_F(LengthDrawing, NoDimensionsOutsideLinkEditMode) {
    OBJ** f = object(kFiducialRect);
    OBJ** t = object(kTargetRect);
    link(f, t);
    LengthMeasure_DrawLinkObject(f, nullptr);
    EXPECT_FALSE(anyDrawn(48, 70, 52, 130)) << "no Y line";
    EXPECT_FALSE(anyDrawn(70, 148, 130, 152)) << "no X line";
    EXPECT_FALSE(any(0, 0, kW, kH, &LengthDrawing::white));
}

// The ends of a link by the edges each axis measures. The measured line is checked a quarter of
// the way from the fiducial's end, where no other choice of ends would pass. The fiducial's
// centre is (50, 50); equal board X falls in the "otherwise" column of the edge table.
TEST_F(LengthDrawing, EdgeChoiceMovesTheEnds) {
    constexpr Rect kBigFiducial{20, 20, 80, 80};
    constexpr Rect kRightBelow{120, 180, 180, 240};  // centre (210, 150)
    constexpr Rect kStraightBelow{120, 20, 180, 80}; // centre (50, 150)
    struct Case {
        const char* name;
        Rect target;
        int positionX, positionY;
        bool notX;
        QDFloatPoint lit, dark;
    };
    const Case cases[] = {
        {"centres", kRightBelow, kLMCentres, kLMCentres, false, {90, 75}, {105, 90}},
        {"facing edges", kRightBelow, kLMFacingEdges, kLMFacingEdges, false, {105, 90}, {90, 75}},
        {"outer edges", kRightBelow, kLMOuterEdges, kLMOuterEdges, false, {75, 60}, {90, 75}},
        {"unknown position as centres", kRightBelow, 7, -1, false, {90, 75}, {105, 90}},
        {"X not judged uses centres on X",
         kRightBelow,
         kLMFacingEdges,
         kLMFacingEdges,
         true,
         {90, 90},
         {105, 90}},
        {"equal board X: target counts as left",
         kStraightBelow,
         kLMFacingEdges,
         kLMFacingEdges,
         false,
         {35, 90},
         {50, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::model::resetProgramState();
        clear();
        OBJ** f = object(kBigFiducial);
        OBJ** t = object(c.target);
        LMSetting s;
        s.positionX = c.positionX;
        s.positionY = c.positionY;
        s.notInspectionX = c.notX;
        link(f, t, s);
        setResult(t, f, kLMWithinXY);
        LengthMeasure_DrawLinkObject(f, nullptr);
        const int lh = int(c.lit.h), lv = int(c.lit.v), dh = int(c.dark.h), dv = int(c.dark.v);
        EXPECT_TRUE(any(lh - 1, lv - 1, lh + 2, lv + 2, &LengthDrawing::magenta));
        EXPECT_FALSE(anyDrawn(dh - 1, dv - 1, dh + 2, dv + 2));
    }
}

// With the digital zoom on, unzoomed frames are doubled about the live view's centre, the marks
// get the zoomed sizes, and with a live frame of its own the board world is moved by the zoom
// window's offset.
TEST_F(LengthDrawing, ZoomedViewDoublesFramesAndMarks) {
    // Centres (140, 110) and (180, 140): zoomed about (160, 120) to (120, 100) and (200, 160).
    constexpr Rect kF{100, 130, 120, 150}, kT{130, 170, 150, 190};
    struct Case {
        const char* name;
        bool ownLiveWorld;
        short dh, dv; // the zoom window's offset from the live view
    };
    const Case cases[] = {
        {"one world", false, 0, 0},
        {"a live frame of its own", true, 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::model::resetProgramState();
        clear();
        camera_.level = 1;
        // The zoom window's centre lies (dh, dv) before the live view's.
        view_.setZoom(camera_.level,
                      Rect{short(60 - c.dv), short(80 - c.dh), short(180 - c.dv), short(240 - c.dh)});
        view_.setTwoWorlds(c.ownLiveWorld);
        OBJ** f = object(kF);
        OBJ** t = object(kT);
        link(f, t);
        setResult(t, f, kLMWithinXY);
        LengthMeasure_DrawLinkObject(f, nullptr);
        const int fh = 120 + c.dh, fv = 100 + c.dv;
        // The crosshair reaches 10 pixels out: drawn at 8 to 9 pixels left of the centre.
        EXPECT_TRUE(any(fh - 9, fv - 1, fh - 7, fv + 1, &LengthDrawing::magenta));
        // A corner stroke of k = 10 from the doubled frame's top-left corner (fh - 20, fv - 20).
        EXPECT_TRUE(any(fh - 15, fv - 21, fh - 12, fv - 19, &LengthDrawing::magenta));
        // Nothing at the unconverted centre's crosshair.
        EXPECT_FALSE(anyDrawn(133, 109, 136, 111));
        // The line halfway between the converted centres.
        EXPECT_TRUE(
            any(160 + c.dh - 1, 130 + c.dv - 1, 160 + c.dh + 2, 130 + c.dv + 2, &LengthDrawing::magenta));
    }
    view_.setTwoWorlds(false); // the worlds go before the store counts its handles
}

// A deviation entry marks the object itself, and leaves the caller its colour.
TEST_F(LengthDrawing, DeviationEntryMarksTheObject) {
    OBJ** f = object(kFiducialRect);
    q7n::plist::Dict d;
    d[kLMDataType] = q7n::plist::Value(int(kLMDeviationEntry));
    d[kLMDiffD] = q7n::plist::Value(0.5f);
    ASSERT_TRUE(setArrayToObj(f, {q7n::plist::Value(d)}));
    LengthMeasure_DrawLinkObject(f, nullptr);
    EXPECT_TRUE(any(44, 48, 47, 52, &LengthDrawing::magenta));
    // The caller's colour (white) comes back.
    RGBColor now{};
    GetForeColor(&now);
    EXPECT_TRUE(white(now));
}

} // namespace
} // namespace length_drawing_test
