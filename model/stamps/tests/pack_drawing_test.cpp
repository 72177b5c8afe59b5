// Drawing packs into a port: where each child's frame goes and in which style, the NG-only view,
// drawing into another rectangle, and the parent triangle.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "model/objects/undo.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/qd_wrappers.h"

namespace q7n::test {
namespace {

using namespace q7n::pack;

// The arguments keep Rect's field order, top, left, bottom, right, so PDR(100, 100, 140, 180) is
// 80 wide and 40 high.
Rect PDR(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}

// Rect is four shorts with no padding, so comparing the bytes is the same as comparing the four
// fields.
bool drawnSameRect(const Rect& a, const Rect& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string drawnText(const Rect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// One frame the board view was asked to draw.
struct FrameCall {
    OBJ** obj;
    Rect r;
    short style;
    // dh and dv run from the centre of the frame to the centre of the pack's view rectangle, as
    // the framing test works out below.
    int angle, dh, dv;
};

class PackDrawingTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // 300 rows by 400 columns, which is 100 rows more than the board view set below. Row 299
        // therefore lies outside that view and can serve as a background sample.
        Rect bounds{0, 0, 300, 400};
        ASSERT_EQ(MyNewGWorld(&port, 32, &bounds), noErr);
        auto& h = hooks::Hooks<model::PackHooks>::get();
        h.drawObjFrame2 = [this](CGrafPtr, OBJ** obj, Rect r, short style, int angle, int dh, int dv) {
            frames.push_back({obj, r, style, angle, dh, dv});
        };
        model::groupHooks().frameColor = [this](short index) { colours.push_back(index); };
        h.getFramePensize = [this] { return pen; };
        // The new size is stored as well as logged, so that code which reads the pen, changes it
        // and puts it back gets the value it set. The log then shows the order of the changes.
        h.setFramePensize = [this](short size) {
            pen = size;
            pens.push_back(size);
        };
        // Reading and switching the zoom share one variable, so a switch made during a drawing is
        // seen by later reads in that drawing.
        labelling::drawToolHooks().getNowDZoom2 = [this] { return zoom; };
        h.DZoom2 = [this](unsigned char level) {
            zoom = level;
            zoomCalls.push_back(level);
        };
        ::tvRect = PDR(0, 0, 200, 400);
    }
    void TearDown() override {
        MyDisposeGWorld(port);
        PackTest::TearDown();
    }
    // Two 10 x 10 children 40 apart in a pack centred on (h 140, v 120), settled by a drawing
    // without port.
    OBJ** settledPack(Rect childB = PDR(0, 0, 10, 10)) {
        // Both stamps are made anew on each call, so a and b refer to the stamps of the latest
        // pack. The children's centres start at h 120 and h 160. The drawing without port makes
        // the instances and may refit the pack's rectangle, so tests read that rectangle back
        // instead of assuming the one passed here.
        a = makeStamp("A", PDR(0, 0, 10, 10));
        b = makeStamp("B", childB);
        OBJ** p = makePack(PDR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {20, 0}}});
        DrawSymbolObj(nullptr, p, 0);
        return p;
    }
    // The port's pixel (red, green, blue).
    std::array<int, 3> rgbAt(int v, int h) const {
        PixMapHandle pm = GetGWorldPixMap(port);
        // A pixel is 4 bytes and byte 0 is skipped, since the colour sits in bytes 1 to 3; column
        // 3 starts 12 bytes into its row. There is no bounds check, so v must stay below 300 and h
        // below 400.
        const auto* px = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + 4 * h;
        return {px[1], px[2], px[3]};
    }

    GWorldPtr port = nullptr;
    OBJ** a = nullptr;
    OBJ** b = nullptr;
    std::vector<FrameCall> frames;
    std::vector<short> colours, pens;
    std::vector<unsigned char> zoomCalls;
    short pen = 1;
    // Starts at a value that none of the case tables uses; a test that depends on the zoom sets it
    // first.
    short zoom = -1;
};

TEST_F(PackDrawingTest, AMovedPackForgetsWhatTheMousePointedAt) {
    int cleared = 0;
    // Installed before the pack exists, so the zero expected below also covers the first drawing,
    // the one that makes the instances.
    hooks::Hooks<model::PackHooks>::get().clearPackHits = [&] { ++cleared; };
    OBJ** pack = settledPack();
    gHitObj = child(pack, 0);
    DrawSymbolObj(nullptr, pack, 0);
    EXPECT_EQ(cleared, 0) << "nothing moved";
    EXPECT_EQ(gHitObj, child(pack, 0));
    // Moves just the object's rectangle. The record still holds the old one, and the next drawing
    // has to notice the difference by itself.
    OffsetRect(&(**pack).rect, 5, 0);
    DrawSymbolObj(nullptr, pack, 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(gHitObj, nullptr) << "the instance it named was remade";
}

TEST_F(PackDrawingTest, EachShownChildIsFramedWhereTheViewShowsIt) {
    struct Case {
        const char* what;
        UInt32 marks;
        bool underEdit, withPort;
        std::vector<short> styles;
    };
    // The geometry mark leads to style 1 and the view mark to style 2. An empty list means that no
    // frame may be asked for, although DrawSymbolObj still returns true.
    const Case cases[] = {
        {"board view pack", kObjFlagPackGeometryMark, false, true, {1, 1}},
        {"drawn in another view", kObjFlagPackViewMark, false, true, {2, 2}},
        {"not shown", 0, false, true, {}},
        {"under edit", kObjFlagPackGeometryMark, true, true, {}},
        {"no port", kObjFlagPackGeometryMark, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        // The settling has no port and so adds no frames to the list that was just cleared.
        OBJ** pack = settledPack();
        (**pack).flags |= c.marks;
        (**pack).rollAngle = 30;
        (**pack).moveX = 7000;
        (**pack).moveY = -3000;
        (**pack).blockNo = 4;
        // Another view shows the pack 1000 to the right and 500 lower.
        Rect view = (**pack).rect;
        OffsetRect(&view, 1000, 500);
        (**pack).viewRect = view;
        if (c.underEdit) (**pack).flags204 = UInt16((**pack).flags204 | kObjFlags204PackEdit);
        ASSERT_TRUE(DrawSymbolObj(c.withPort ? port : nullptr, pack, 0));
        std::vector<short> styles;
        for (const FrameCall& f : frames) styles.push_back(f.style);
        // This also fixes the number of frames. In the cases that expect none the loop below does
        // not run, so this is the check that covers them.
        EXPECT_EQ(styles, c.styles);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const FrameCall& f = frames[i];
            // Frames are matched to entries by position, so the children must be drawn in record
            // order.
            OBJ** inst = child(pack, long(i));
            EXPECT_EQ(f.obj, inst);
            Rect want = (**inst).rect;
            if (c.marks & kObjFlagPackViewMark) OffsetRect(&want, 1000, 500);
            EXPECT_TRUE(drawnSameRect(f.r, want)) << drawnText(f.r) << " want " << drawnText(want);
            EXPECT_TRUE(drawnSameRect((**inst).viewRect, f.r)) << "the child remembers where it was drawn";
            EXPECT_EQ(f.angle, 30);
            // The distance is taken to the view rectangle's centre under both marks. With the
            // pack's centre at h 140 the view's is at 1140: child A, centred on 120, gets dh 1020
            // when framed in place and 20 when framed in the other view at 1120.
            EXPECT_EQ(f.dh, (view.left + view.right) / 2 - (f.r.left + f.r.right) / 2);
            EXPECT_EQ(f.dv, (view.top + view.bottom) / 2 - (f.r.top + f.r.bottom) / 2);
            EXPECT_EQ(SInt32{(**inst).moveX}, 7000);
            EXPECT_EQ(SInt32{(**inst).moveY}, -3000);
            EXPECT_EQ(int{(**inst).blockNo}, 4);
        }
        disposeObj(pack);
    }
}

TEST_F(PackDrawingTest, AHiddenChildIsNotFramed) {
    // The instance exists only after the settling, so the hidden flag can be set on it only now;
    // the stamp itself stays visible.
    OBJ** pack = settledPack();
    (**pack).flags |= kObjFlagPackGeometryMark;
    (**child(pack, 0)).flags |= kObjFlagHidden;
    DrawSymbolObj(port, pack, 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].obj, child(pack, 1));
}

TEST_F(PackDrawingTest, DrawingIntoARectangleChoosesTheScaleAndRestoresEverything) {
    struct Case {
        unsigned char style;
        short zoomState, request;
        int scale;                          // frame width / child width
        std::vector<unsigned char> zoomSet; // DZoom2 calls
    };
    // Styles 2 and 3 scale by 2 and 4 here. Style 1 doubles only when the zoom state is already 1
    // on entry: in the third row the zoom is switched on and off again, yet the frame keeps its
    // size. Zoom state 2 is left alone even when the request is 1.
    const Case cases[] = {
        {0, 1, 1, 1, {}},
        {1, 1, 1, 2, {}},
        {1, 0, 1, 1, {1, 0}}, // switched on for the next drawing, then
                              // back as it was
        {1, 0, 0, 1, {}},
        {1, 2, 1, 1, {}},
        {2, 0, 0, 2, {}},
        {3, 0, 0, 4, {}},
    };
    for (const Case& c : cases) {
        // Packs the three inputs into one number for the failure message: style 1, zoom state 2
        // and request 1 read as 121.
        SCOPED_TRACE(int(c.style) * 100 + c.zoomState * 10 + c.request);
        frames.clear();
        pens.clear();
        zoomCalls.clear();
        zoom = c.zoomState;
        pen = 1;
        OBJ** pack = settledPack();
        const UInt32 flags = (**pack).flags;
        // An arbitrary rectangle unlike any the drawing would work out, so a view rectangle that
        // isn't put back shows up.
        const Rect ownView = PDR(1, 2, 3, 4);
        (**pack).viewRect = ownView;
        DrawSymbolObjWithRect(port, pack, (**pack).rect, c.request, c.style);
        ASSERT_EQ(frames.size(), 2u) << "both view marks are set for the drawing";
        const Rect inst = (**child(pack, 0)).rect;
        // For a 10-wide instance, style 3 must give a frame 40 wide.
        EXPECT_EQ(frames[0].r.right - frames[0].r.left, (inst.right - inst.left) * c.scale);
        EXPECT_EQ(frames[0].style, 1);
        EXPECT_EQ(pens, (std::vector<short>{2, 1})) << "drawn with pen 2, then the old pen";
        EXPECT_EQ(zoomCalls, c.zoomSet);
        EXPECT_EQ(UInt32{(**pack).flags}, flags);
        EXPECT_TRUE(drawnSameRect((**pack).viewRect, ownView));
        disposeObj(pack);
    }
    frames.clear();
    DrawSymbolObjWithRect(port, a, PDR(0, 0, 10, 10), 0, 0);
    EXPECT_TRUE(frames.empty()) << "not a pack";
}

TEST_F(PackDrawingTest, TheCentredNgViewDrawsOnlyNgChildrenAndEnlargesSmallFrames) {
    // The second child is 4 x 4, below the 6-pixel limit that decides how a frame is drawn.
    OBJ** pack = settledPack(PDR(0, 0, 4, 4));
    (**child(pack, 1)).flags |= kObjFlagNG; // the small child
    const Rect small = (**child(pack, 1)).rect;
    const Rect pr = (**pack).rect;
    DrawSymbolObjToCenter(port, pack, 0);
    ASSERT_EQ(frames.size(), 1u) << "the other child is not NG";
    EXPECT_EQ(frames[0].obj, child(pack, 1));
    // The pack's centre goes to the board view's centre (h 200, v 100); the 4-pixel frame grows by
    // 3 on each side.
    Rect want = small;
    // With the pack's centre at (h 140, v 120) this is a shift of 60 right and 20 up.
    OffsetRect(&want, short(200 - (pr.left + pr.right) / 2), short(100 - (pr.top + pr.bottom) / 2));
    // A negative inset grows the rectangle, here from 4 to 10 pixels a side.
    InsetRect(&want, -3, -3);
    EXPECT_TRUE(drawnSameRect(frames[0].r, want)) << drawnText(frames[0].r) << " want " << drawnText(want);
    EXPECT_EQ(gDrawOnlyNG, 0);
    EXPECT_EQ(gDrawOnlyNG_sizeUp, 0);
    EXPECT_TRUE(colours.empty());

    // Without the size-up a frame under 6 pixels is a plain frame in the NG colour.
    frames.clear();
    // Set by hand, without the size-up that the centred drawing uses, and cleared by hand
    // afterwards because it is a global that later drawings read.
    gDrawOnlyNG = 1;
    DrawSymbolObjWithRect(port, pack, pr, 0, 0);
    gDrawOnlyNG = 0;
    EXPECT_TRUE(frames.empty());
    // The small frame doesn't go through drawObjFrame2; the one sign of it here is the single
    // request for colour 1.
    EXPECT_EQ(colours, std::vector<short>{1});
}

TEST_F(PackDrawingTest, TheFirstChildOfAFollowingPackCarriesTheTriangle) {
    struct Case {
        const char* what;
        bool followParents, anchorKey;
        short zoomState;
        float r, g, b;
        short side;
    };
    hooks::Hooks<PortContextHooks>::Scoped contexts;
    qd::registerPortContexts(); // the triangle is filled through a context over the port
    const Case cases[] = {
        {"no follow parents", false, false, 0, 0, 0, 0, 0},
        {"cyan without anchor keys", true, false, 0, 0.0f, 0.9f, 0.9f, 4},
        {"magenta with an anchor key", true, true, 0, 0.9f, 0.0f, 0.9f, 4},
        {"larger in the zoomed view", true, false, 1, 0.0f, 0.9f, 0.9f, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames.clear();
        // A fresh port for each case.
        MyDisposeGWorld(port);
        const Rect bounds{0, 0, 300, 400};
        ASSERT_EQ(MyNewGWorld(&port, 32, &bounds), noErr);
        // Read before anything is drawn, so it is the colour of an empty port.
        const std::array<int, 3> untouched = rgbAt(299, 0);
        zoom = c.zoomState;
        OBJ** pack = settledPack();
        (**pack).flags |= kObjFlagPackGeometryMark;
        // follow also sets an option in the preference record, which outlives the pack, so the
        // case clears that option at its end.
        if (c.followParents) follow(pack);
        if (c.anchorKey) setAnchorKey(record(pack), 1, 2);
        DrawSymbolObj(port, pack, 0);
        // Both frames[0] and frames[1] are read below, so fewer than two must stop the test.
        ASSERT_GE(frames.size(), 2u);
        // The triangle fills the frame's top-right corner with its two sides of `side` pixels.
        const auto inCorner = [&](const Rect& f) { return rgbAt(f.top, f.right - 1); };
        // A triangle with sides of 4 covers rows top to top + 3 in the last column, so this pixel
        // stays background. With sides of 6 it is filled.
        const auto belowFour = [&](const Rect& f) { return rgbAt(f.top + 4, f.right - 1); };
        if (!c.followParents) {
            EXPECT_EQ(inCorner(frames[0].r), untouched);
        } else {
            // 0.9 becomes 229. The tolerance of 2 below allows for rounding in the fill.
            const std::array<int, 3> colour{int(c.r * 255), int(c.g * 255), int(c.b * 255)};
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(inCorner(frames[0].r)[i], colour[i], 2) << i;
            EXPECT_EQ(belowFour(frames[0].r) == untouched, c.side == 4);
            EXPECT_EQ(inCorner(frames[1].r), untouched) << "only the first child";
        }
        (*gPreH)[kPrefPackOptions] = 0;
        disposeObj(pack);
    }
}

TEST_F(PackDrawingTest, TheTriangleTurnsWithThePackAboutTheViewCentre) {
    a = makeStamp("A", PDR(0, 0, 10, 10));
    OBJ** pack = makePack(PDR(0, 0, 10, 10), {{a, {0, 0}}});
    const Rect frame = PDR(0, 0, 10, 10);
    const Point centre{5, 5};
    // Called directly with a frame and a centre, so neither instances nor a port are needed.
    auto t = SymbolParentTriangle(pack, frame, 4, centre);
    EXPECT_EQ(t[0].h, 10);
    EXPECT_EQ(t[0].v, 0);
    (**pack).rollAngle = 90; // a quarter turn clockwise on the screen: the top-right corner goes down
    t = SymbolParentTriangle(pack, frame, 4, centre);
    EXPECT_EQ(t[0].h, 10);
    EXPECT_EQ(t[0].v, 10);
    // A quarter turn about (5, 5) takes an offset (h, v) to (-v, h). The corner (10, 0) goes to
    // (10, 10), and the point (6, 0), 4 along the top edge, goes to (10, 6).
    EXPECT_EQ(t[1].h, 10) << "the top edge turned into the right edge";
    EXPECT_EQ(t[1].v, 6);
}

} // namespace
} // namespace q7n::test
