// The area rendering and the region measures, on generated paste fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "checks/measure/area_rendering.h"
#include "checks/measure/tests/area_field.h"
#include "imaging/fill/solder_paint.h"
#include "model/stamps/pack_record.h"
#include "platform/system/hooks.h"

using q7n::test::area::AreaField;
using q7n::test::area::findColour;
using q7n::test::area::HueLight;
using q7n::test::area::hueLight;

namespace {

// The paste tone the objects are taught with: a light bluish grey under the ring light, which the
// paint engine matches by hue and lightness (not one of its posterised colours).
constexpr UInt16 kRenderPaste = q7n::test::area::rgb555(20, 23, 28);

// A colour of the same lightness as kRenderPaste whose hue lies dHue table steps away, or of the same
// hue whose lightness lies dLight steps away.
UInt16 renderShiftedPaste(int dHue, int dLight) {
    const HueLight p = hueLight(kRenderPaste);
    return findColour(
        [&](UInt16, HueLight hl) { return hl.hue == p.hue + dHue && hl.light == p.light + dLight; });
}

RgnHandle renderRectRgn(Rect r) {
    RgnHandle h = NewRgn();
    RectRgn(h, &r);
    return h;
}

struct RenderBlocks {
    PaintParamHandle h = nullptr;
    ~RenderBlocks() { DisposePaintParamHandle(h); }
    long count() const { return GetNumOfPaintSolderPat(h); }
    // Which of the rectangles hold the centre of a block.
    std::set<int> padsHit(const std::vector<Rect>& pads) const {
        std::set<int> hit;
        for (long i = 0; i < count(); ++i)
            for (int p = 0; p < int(pads.size()); ++p)
                if (PtInRect((*h)[i].centre, &pads[p])) hit.insert(p);
        return hit;
    }
};

// Records the level shift stored in the object's record each time the paint engine runs.
class RenderLevelRecorder {
public:
    explicit RenderLevelRecorder(OBJ** o) : saved_(bag().paintSettings) {
        bag().paintSettings = [this, o] {
            levels.push_back(AreaField::record(o).levelShift);
            return q7n::imaging::SolderPaintSettings{};
        };
    }
    ~RenderLevelRecorder() { bag().paintSettings = saved_; }
    std::vector<SInt32> levels;

private:
    static q7n::imaging::SolderPaintHooks& bag() {
        return q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get();
    }
    decltype(q7n::imaging::SolderPaintHooks::paintSettings) saved_;
};

// The paste of pad as the paint engine finds it: its one-pixel outline may go to the smoothing.
void expectRenderedPad(SInt32 dots, Point centre, const Rect& pad) {
    const int w = pad.right - pad.left, h = pad.bottom - pad.top;
    EXPECT_GE(dots, (w - 2) * (h - 2));
    EXPECT_LE(dots, w * h);
    EXPECT_NEAR(centre.h, (pad.left + pad.right) / 2, 1);
    EXPECT_NEAR(centre.v, (pad.top + pad.bottom) / 2, 1);
}

} // namespace

// ---- Region measures ---------------------------------------------------------------------------

TEST(AreaRegionMeasures, LimitIsThePercentOfTheRingTruncatedTowardZero) {
    // A 9 x 9 mask has 40 pixels in the ring just outside it, a 10 x 10 mask 36 just inside.
    struct Case {
        Rect mask;
        SInt32 percent;
        SInt32 expected;
    } cases[] = {
        {{20, 20, 29, 29}, 200, 80},  {{20, 20, 30, 30}, -200, -72}, {{20, 20, 29, 29}, 33, 13},
        {{20, 20, 30, 30}, -33, -11}, {{20, 20, 29, 29}, 0, 0},      {{20, 20, 29, 29}, 100, 40},
        {{0, 0, 9, 9}, 100, 19},      // the ring's pixels left of and above the world are not counted
        {{20, 20, 44, 44}, 29, 29},   // 29 % of a 100-pixel ring, exactly
        {{20, 20, 44, 44}, -29, -26}, // 29 % of the 92-pixel inner ring (26.68), toward zero
    };
    for (short depth : {short(16), short(32)}) {
        AreaField field(depth);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << depth << " bits, percent " << c.percent << ", mask at " << c.mask.left);
            OBJ** o = field.addArea(c.mask, c.mask, kRenderPaste);
            EXPECT_EQ(GetAreaLimitDot(o, c.percent), c.expected);
        }
    }
}

TEST(AreaRegionMeasures, ObjectWithoutMaskHasNoLimit) {
    AreaField field;
    OBJ** o = field.addArea(Rect{10, 10, 30, 30}, Rect{10, 10, 30, 30}, kRenderPaste);
    disposeMaskHandle(o);
    ASSERT_EQ(q7n::obj::maskRgn(o), nullptr);
    EXPECT_EQ(GetAreaLimitDot(o, 200), 0);
    EXPECT_EQ(GetAreaLimitDot(nullptr, 200), 0);
}

TEST(AreaRegionMeasures, DotCountCountsThePixelsInsideTheWorld) {
    AreaField field(32, false, 100, 80);
    struct Case {
        const char* name;
        std::function<RgnHandle()> make;
        SInt32 expected;
    } cases[] = {
        {"square",
         [] {
             return renderRectRgn(Rect{10, 10, 20, 20});
         },
         100},
        {"ring",
         [] {
             RgnHandle outer = renderRectRgn(Rect{10, 10, 30, 30}),
                       inner = renderRectRgn(Rect{15, 15, 25, 25});
             DiffRgn(outer, inner, outer);
             DisposeRgn(inner);
             return outer;
         },
         300},
        {"off the right edge",
         [] {
             return renderRectRgn(Rect{10, 90, 20, 120});
         },
         100},
        {"off the top left",
         [] {
             return renderRectRgn(Rect{-5, -5, 5, 5});
         },
         25},
        {"outside",
         [] {
             return renderRectRgn(Rect{200, 200, 210, 210});
         },
         0},
        {"empty", [] { return NewRgn(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgnHandle r = c.make();
        EXPECT_EQ(RegionDotCount(r), c.expected);
        DisposeRgn(r);
    }
    EXPECT_EQ(RegionDotCount(nullptr), 0);
}

TEST(AreaRegionMeasures, DotCountOfIrregularShapesIsTheirPixelCountInsideTheWorld) {
    // Paste-like blobs with holes, made from rows of pixels and placed partly off the world; the
    // reference counts the rows' pixels inside the world.
    AreaField field(32, false, 100, 80);
    std::mt19937 random(11);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int w = 10 + int(random() % 60), h = 10 + int(random() % 60);
        const short left = short(int(random() % 140) - 30), top = short(int(random() % 120) - 30);
        std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
        for (int y = 0; y < h; ++y) {
            std::vector<q7n::rgn::Span> spans;
            int x = int(random() % 4);
            while (x < w) {
                const int run = 1 + int(random() % 12);
                spans.push_back({short(left + x), short(left + std::min(w, x + run))});
                x += run + 1 + int(random() % 6);
            }
            rows.emplace_back(short(top + y), std::move(spans));
        }
        RgnHandle r = NewRgn();
        ASSERT_EQ(q7n::rgn::setFromRows(r, rows), noErr);
        SInt32 expected = 0;
        for (const auto& [v, spans] : rows)
            if (v >= 0 && v < 80)
                for (const q7n::rgn::Span& sp : spans)
                    expected += std::max(0, std::min<int>(sp.h1, 100) - std::max<int>(sp.h0, 0));
        EXPECT_EQ(RegionDotCount(r), expected);
        DisposeRgn(r);
    }
}

TEST(AreaRegionMeasures, DotCountReadsRegionDataAsTheToolboxDoes) {
    AreaField field(32, false, 100, 80);
    // Scan lines as older code wrote them: a point given twice on a line closes nothing.
    const std::vector<short> loose = {10, 5, 5, 10, 20, kRgnEndMark, 20, 10, 20, kRgnEndMark, kRgnEndMark};
    // The same data with a span left open at the end: damaged, read as empty.
    const std::vector<short> open = {10, 10, 20, kRgnEndMark, kRgnEndMark};
    struct Case {
        const char* name;
        const std::vector<short>* lines;
        SInt32 expected;
    } cases[] = {{"repeated point", &loose, 100}, {"open span", &open, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bytes = 10 + 2 * c.lines->size();
        Handle h = NewHandleClear(Size(bytes));
        const UInt16 size = UInt16(bytes);
        const Rect box{10, 5, 20, 20};
        std::memcpy(*h, &size, 2);
        std::memcpy(*h + 2, &box, sizeof box);
        std::memcpy(*h + 10, c.lines->data(), 2 * c.lines->size());
        EXPECT_EQ(RegionDotCount(reinterpret_cast<RgnHandle>(h)), c.expected);
        DisposeHandle(h);
    }
}

TEST(AreaRegionMeasures, GravityOfSymmetricShapesIsTheirCentreAndNoRegionLeavesThePoint) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        AreaField field(depth);
        RgnHandle square = renderRectRgn(Rect{40, 60, 51, 71}); // 11 x 11: centre pixel (45, 65)
        Point p{0, 0};
        GetGravity(square, &p);
        EXPECT_EQ(p.v, 45);
        EXPECT_EQ(p.h, 65);
        // A bar with a far heavier right half: the centre moves right of the bounds' centre.
        RgnHandle heavy = renderRectRgn(Rect{100, 100, 103, 160});
        RgnHandle stem = renderRectRgn(Rect{80, 150, 130, 160});
        UnionRgn(heavy, stem, heavy);
        GetGravity(heavy, &p);
        EXPECT_GT(p.h, 130);
        const Point before{7, 9};
        p = before;
        GetGravity(nullptr, &p);
        EXPECT_EQ(p.v, before.v);
        EXPECT_EQ(p.h, before.h);
        DisposeRgn(square);
        DisposeRgn(stem);
        DisposeRgn(heavy);
    }
}

// ---- Shape match -------------------------------------------------------------------------------

TEST(AreaShapeMatch, MaskIsMovedOntoTheFoundPasteBeforeComparing) {
    struct Case {
        const char* name;
        Rect found;
        double expected;
    } cases[] = {
        {"same shape elsewhere", {40, 50, 50, 60}, 100},
        {"six rows of ten", {40, 50, 46, 60}, 60},
        {"twice as wide", {40, 50, 50, 70}, 0}, // 100 pixels more than the mask: limited at 0
        {"one pixel", {40, 50, 41, 51}, 1},
    };
    for (short depth : {short(16), short(32)}) {
        AreaField field(depth);
        OpenAreaMeasureWorlds();
        RgnHandle mask = renderRectRgn(Rect{0, 0, 10, 10});
        RgnHandle work = NewRgn();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits, " << c.name);
            RgnHandle found = renderRectRgn(c.found);
            Rect where{};
            EXPECT_DOUBLE_EQ(areaShapeMatch(gAreaMeasureWorld0, mask, found, 100, work, &where), c.expected);
            Rect fb = c.found;
            EXPECT_TRUE(PtInRect(Point{fb.top, fb.left}, &where));
            DisposeRgn(found);
        }
        DisposeRgn(work);
        DisposeRgn(mask);
    }
}

TEST(AreaShapeMatch, MaskWithoutPixelsMatchesNothingAndNeverDivides) {
    AreaField field;
    OpenAreaMeasureWorlds();
    RgnHandle mask = renderRectRgn(Rect{0, 0, 10, 10});
    RgnHandle found = renderRectRgn(Rect{0, 0, 10, 10});
    RgnHandle work = NewRgn();
    EXPECT_EQ(areaShapeMatch(gAreaMeasureWorld0, mask, found, 0, work, nullptr), 0);
    DisposeRgn(mask);
    DisposeRgn(found);
    DisposeRgn(work);
}

// ---- Scratch worlds ----------------------------------------------------------------------------

TEST(AreaWorlds, MadeOverTheLiveFrameAtTheDrawingDepthOnceAndFreed) {
    for (const bool liveFrame : {false, true})
        for (short depth : {short(16), short(32)}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, live frame " << liveFrame);
            AreaField field(depth, liveFrame);
            OpenAreaMeasureWorlds();
            Rect expected, got;
            GetPortBounds(field.live(), &expected);
            for (GWorldPtr w :
                 {gAreaMeasureWorld0, gAreaMeasureWorld1, gAreaMeasureWorld2, gAreaMeasureWorld9}) {
                ASSERT_NE(w, nullptr);
                GetPortBounds(w, &got);
                EXPECT_TRUE(EqualRect(&got, &expected));
                EXPECT_EQ(GetPixDepth(GetGWorldPixMap(w)), depth);
            }
            const GWorldPtr first = gAreaMeasureWorld1;
            OpenAreaMeasureWorlds();
            EXPECT_EQ(gAreaMeasureWorld1, first);
            DisposeAreaMeasureWorlds();
            EXPECT_EQ(gAreaMeasureWorld0, nullptr);
            EXPECT_EQ(gAreaMeasureWorld9, nullptr);
            DisposeAreaMeasureWorlds(); // a second disposal finds nothing to free
        }
}

// ---- Rendering a field and one object ---------------------------------------------------------

TEST(AreaFieldRendering, RendersEveryUnjudgedVisibleAreaObjectOfTheFieldOnce) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        AreaField field(depth);
        const std::vector<Rect> pads = {
            {40, 40, 60, 70},     {40, 120, 60, 150},   {120, 40, 140, 70},
            {120, 120, 140, 150}, {180, 200, 200, 230},
        };
        for (const Rect& p : pads) field.paste(p, kRenderPaste, 4);
        std::vector<OBJ**> objs;
        for (const Rect& p : pads) objs.push_back(field.addArea(p, p, kRenderPaste));
        (**objs[1]).flags |= kObjFlagHidden; // hidden: not rendered
        (**objs[2]).inspected = 1;           // judged already: only with all
        (**objs[3]).moveX = 5000;            // another field
        (**objs[4]).flags |= kObjFlagZoomed; // full resolution: not in the board rendering

        RenderBlocks unjudged{areaRenderingEach(objs[0], field.board(), nullptr, 0, 0, 0)};
        EXPECT_EQ(unjudged.padsHit(pads), (std::set<int>{0}));
        // The paint went into the board picture: the next field rendering runs on a new capture.
        for (const Rect& p : pads) field.paste(p, kRenderPaste, 4);
        RenderBlocks all{areaRenderingEach(objs[0], field.board(), nullptr, 0, 0, 1)};
        EXPECT_EQ(all.padsHit(pads), (std::set<int>{0, 2}));
        // Each object's paste is one block.
        EXPECT_EQ(all.count(), 2);
    }
}

TEST(AreaFieldRendering, PaintGoesBackIntoTheBoardWithinTheSixteenPixelMargin) {
    AreaField field;
    const Rect pad{60, 80, 80, 110};
    field.paste(pad, kRenderPaste, 4);
    OBJ** o = field.addArea(pad, pad, kRenderPaste);
    const UInt32 outside = AreaField::pixel(field.board(), pad.left - 17, pad.top);
    RenderBlocks blocks{areaRenderingEach(o, field.board(), nullptr, 0, 0, 0)};
    ASSERT_EQ(blocks.count(), 1);
    // Around the paste the board is painted black up to 16 pixels out; the 17th keeps its colour.
    EXPECT_EQ(AreaField::pixel(field.board(), pad.left - 16, pad.top) & 0xFFFFFF, 0u);
    EXPECT_EQ(AreaField::pixel(field.board(), pad.left - 17, pad.top), outside);
    expectRenderedPad((*blocks.h)[0].area, (*blocks.h)[0].centre, pad);
}

TEST(AreaFieldRendering, FullResolutionObjectsRenderInTheLiveFrameWithAThirtyTwoPixelMargin) {
    AreaField field(32, true);
    const Rect pad{200, 200, 240, 260}; // live frame coordinates
    field.paste(field.live(), pad, kRenderPaste, 4);
    OBJ** full = field.addArea(pad, pad, kRenderPaste);
    (**full).flags |= kObjFlagZoomed;
    // An object of the reduced board image at the same place: its paste is in the frame too.
    const Rect near{200, 300, 240, 360};
    field.paste(field.live(), near, kRenderPaste, 4);
    field.addArea(near, near, kRenderPaste);
    const UInt32 outside = AreaField::pixel(field.live(), pad.left - 33, pad.top);

    RenderBlocks inLive{areaRenderingEach(full, field.live(), nullptr, 0, 1, 0)};
    EXPECT_EQ(inLive.padsHit({pad}), (std::set<int>{0}));
    EXPECT_EQ(inLive.count(), 1);
    EXPECT_EQ(AreaField::pixel(field.live(), pad.left - 32, pad.top) & 0xFFFFFF, 0u);
    EXPECT_EQ(AreaField::pixel(field.live(), pad.left - 33, pad.top), outside);
    EXPECT_EQ(inLive.padsHit({pad, near}), (std::set<int>{0})) << "the reduced object is not rendered";
}

TEST(AreaFieldRendering, AnalysisModeRendersSelectedObjectsAndTheChildrenOfSelectedPacks) {
    AreaField field;
    const std::vector<Rect> pads = {
        {30, 30, 50, 60}, {30, 120, 50, 150}, {120, 30, 140, 60}, {120, 120, 140, 150}};
    for (const Rect& p : pads) field.paste(p, kRenderPaste, 4);
    OBJ** selected = field.addArea(pads[0], pads[0], kRenderPaste);
    OBJ** plain = field.addArea(pads[1], pads[1], kRenderPaste);
    (**selected).flags |= kObjFlagSelected;
    // Two packs, each with one area child outside the side list (as packs keep their children).
    auto makePack = [&](const Rect& pad, bool select) {
        OBJ** pack = newObj();
        (**pack).kind = kKindPACK;
        (**pack).rect = pad;
        (**pack).moveY = 100;
        if (select) (**pack).flags |= kObjFlagSelected;
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(1)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        q7n::pack::setCount(rec, 1);
        q7n::pack::setPackRect(rec, pad);
        OBJ** child = newDefaultObj(kObjBaseSize);
        (**child).kind = kKindSOLD;
        (**child).rect = pad;
        RgnHandle mask = renderRectRgn(pad);
        q7n::obj::setField(child, kObjMaskRgn, reinterpret_cast<Handle>(mask));
        auto* area = reinterpret_cast<AreaTypeUni*>(*newUniversalHandleTypes(child, SolPasteTypeUniversal));
        area->param.baseColor16 = SInt16(kRenderPaste);
        addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
        q7n::pack::setInstance(q7n::pack::record(pack), 0, child);
        return child;
    };
    OBJ** selectedChild = makePack(pads[2], true);
    OBJ** otherChild = makePack(pads[3], false);

    Analysis = 1;
    RenderBlocks analysed{areaRenderingEach(plain, field.board(), nullptr, 0, 0, 0)};
    EXPECT_EQ(analysed.padsHit(pads), (std::set<int>{0, 2}));
    EXPECT_EQ((**selectedChild).flags & kObjFlagSelected, 0u) << "the child's mark is taken off again";
    Analysis = 0;
    for (const Rect& p : pads) field.paste(p, kRenderPaste, 4); // a new capture
    RenderBlocks ordinary{areaRenderingEach(plain, field.board(), nullptr, 0, 0, 0)};
    EXPECT_EQ(ordinary.padsHit(pads), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ((**otherChild).flags & kObjFlagSelected, 0u);
}

TEST(AreaObjectRendering, OnlyBlocksTouchingTheMaskAreKeptAndKeepDecidesAnEmptyResult) {
    AreaField field;
    const Rect pad{60, 60, 80, 90};
    field.paste(pad, kRenderPaste, 4);
    field.paste(Rect{60, 106, 80, 114}, kRenderPaste, 4); // a neighbour's paste, just right of the margin
    OBJ** o = field.addArea(pad, pad, kRenderPaste);
    OpenAreaMeasureWorlds();
    RenderBlocks one{areaRenderingEachObj(o, gAreaMeasureWorld1, nullptr, -16, nullptr, 0, 0, 0)};
    ASSERT_EQ(one.count(), 1);
    EXPECT_TRUE(PtInRect((*one.h)[0].centre, &pad));

    // Appending to a list given in: the list grows, and is the answer.
    RenderBlocks list{areaRenderingEachObj(o, gAreaMeasureWorld1, nullptr, -16, nullptr, 0, 0, 0)};
    PaintParamHandle grown = areaRenderingEachObj(o, gAreaMeasureWorld1, list.h, -16, nullptr, 0, 0, 1);
    EXPECT_EQ(grown, list.h);
    EXPECT_EQ(list.count(), 2);

    // Paste around the object but none on its mask: keep 1 gives the list back unchanged, keep 0
    // none (the list stays the caller's), and without a list there is none either way.
    const Rect bare{60, 120, 80, 140}; // its margin holds the neighbour's paste
    OBJ** off = field.addArea(bare, bare, kRenderPaste);
    EXPECT_EQ(areaRenderingEachObj(off, gAreaMeasureWorld1, list.h, -16, nullptr, 0, 0, 1), list.h);
    EXPECT_EQ(areaRenderingEachObj(off, gAreaMeasureWorld1, list.h, -16, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(areaRenderingEachObj(off, gAreaMeasureWorld1, nullptr, -16, nullptr, 0, 0, 1), nullptr);
    // No block at all in the picture: the list comes back whatever keep says.
    AreaField::record(o).baseColor16 = SInt16(q7n::test::area::rgb555(31, 0, 31));
    EXPECT_EQ(areaRenderingEachObj(o, gAreaMeasureWorld1, list.h, -16, nullptr, 0, 0, 0), list.h);
    EXPECT_EQ(list.count(), 2);
}

TEST(AreaObjectRendering, ObjectsTheRenderingDoesNotServeLeaveTheListAlone) {
    AreaField field;
    const Rect pad{60, 60, 80, 90};
    field.paste(pad, kRenderPaste, 4);
    OpenAreaMeasureWorlds();
    OBJ** noRecord = field.addArea(pad, pad, kRenderPaste);
    disposeUniversalType(noRecord, SolPasteTypeUniversal);
    OBJ** otherKind = field.addArea(pad, pad, kRenderPaste);
    (**otherKind).kind = kKindRECT;
    OBJ** zoomed = field.addArea(pad, pad, kRenderPaste);
    (**zoomed).flags |= kObjFlagZoomed;
    OBJ** unselected = field.addArea(pad, pad, kRenderPaste);
    for (OBJ** o : {noRecord, otherKind, zoomed}) {
        EXPECT_EQ(areaRenderingEachObj(o, gAreaMeasureWorld1, nullptr, -16, nullptr, 0, 0, 1), nullptr);
    }
    Analysis = 1;
    EXPECT_EQ(areaRenderingEachObj(unselected, gAreaMeasureWorld1, nullptr, -16, nullptr, 0, 0, 1), nullptr);
}

TEST(AreaObjectRendering, RejectedPlacesArePaintedOverThePaste) {
    AreaField field;
    const Rect pad{60, 60, 80, 100};
    field.paste(pad, kRenderPaste, 4);
    OBJ** o = field.addArea(pad, pad, kRenderPaste);
    OpenAreaMeasureWorlds();
    Rect rejects[] = {{50, 80, 90, 90}, {0, 0, 5, 5}}; // cuts the paste in two; the second is far away
    RenderBlocks blocks{areaRenderingEachObj(o, gAreaMeasureWorld1, nullptr, -16, rejects, 2, 0, 0)};
    ASSERT_EQ(blocks.count(), 2);
    // The far rejected place lies outside the rendered rectangle and is not painted.
    EXPECT_NE(AreaField::pixel(gAreaMeasureWorld1, 2, 2) & 0xFFFF00, 0xFFFF00u);
    // The world draws in black again afterwards.
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(gAreaMeasureWorld1, nullptr);
    RGBColor fore{1, 1, 1};
    GetForeColor(&fore);
    SetGWorld(savedPort, savedDevice);
    EXPECT_EQ(fore.red | fore.green | fore.blue, 0);
}

// ---- Retries, recovery and the search ----------------------------------------------------------

TEST(AreaRetry, StepsMoveTheLevelShiftInPhaseZeroAndTheSenseInPhaseOne) {
    // Paste found by level shift 2 and up (its hue five steps off), or by sense 1 and up (its
    // lightness eight steps off); nothing with the stored values.
    const UInt16 hueOff = renderShiftedPaste(5, 0), lightOff = renderShiftedPaste(0, -8);
    ASSERT_NE(hueOff, 0xFFFF);
    ASSERT_NE(lightOff, 0xFFFF);
    struct Case {
        SInt16 step;
        SInt32 levelUsed; // phase 0, from 0
        bool foundLevel;
        bool foundSense; // phase 1, from sense 0
    } cases[] = {
        {1, 1, false, true},   {2, -1, false, false}, {3, 2, true, true},
        {4, -2, false, false}, {5, 3, true, true},    {6, -3, false, false},
        {7, 0, false, false},  {0, 0, false, false},  {-1, 0, false, false},
    };
    for (short depth : {short(16), short(32)}) {
        AreaField field(depth);
        const Rect pad{60, 60, 80, 90}, other{60, 160, 80, 190};
        field.paste(pad, hueOff);
        field.paste(other, lightOff);
        OBJ** byLevel = field.addArea(pad, pad, kRenderPaste);
        OBJ** bySense = field.addArea(other, other, kRenderPaste);
        OpenAreaMeasureWorlds();
        RgnHandle found = NewRgn();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits, step " << c.step);
            SInt32 dots = -1;
            Point centre{-1, -1};
            const SInt32 used = areaRenderingRetry(byLevel, gAreaMeasureWorld1, nullptr, 0, 0, c.step, 0,
                                                   AreaField::record(byLevel), found, &dots, &centre);
            EXPECT_EQ(used, c.levelUsed);
            if (c.foundLevel)
                expectRenderedPad(dots, centre, pad);
            else
                EXPECT_EQ(dots, 0);
            const SInt32 keeps = areaRenderingRetry(bySense, gAreaMeasureWorld1, nullptr, 0, 0, c.step, 1,
                                                    AreaField::record(bySense), found, &dots, &centre);
            EXPECT_EQ(keeps, 0) << "phase 1 leaves the level shift";
            if (c.foundSense)
                expectRenderedPad(dots, centre, other);
            else
                EXPECT_EQ(dots, 0);
            EXPECT_EQ(AreaField::record(byLevel).levelShift, 0) << "the stored record is not changed";
        }
        DisposeRgn(found);
    }
}

TEST(AreaRetry, StepSevenRendersTheStoredValuesUnchanged) {
    AreaField field;
    const Rect pad{60, 60, 80, 90};
    field.paste(pad, kRenderPaste, 4);
    OBJ** o = field.addArea(pad, pad, kRenderPaste, 0, 1);
    OpenAreaMeasureWorlds();
    RgnHandle plain = NewRgn(), seventh = NewRgn();
    SInt32 dots0 = 0, dots7 = 0;
    Point c0{}, c7{};
    EXPECT_EQ(areaRenderingRetry(o, gAreaMeasureWorld1, nullptr, 0, 0, 0, 0, AreaField::record(o), plain,
                                 &dots0, &c0),
              1);
    EXPECT_EQ(areaRenderingRetry(o, gAreaMeasureWorld1, nullptr, 0, 0, 7, 0, AreaField::record(o), seventh,
                                 &dots7, &c7),
              1);
    expectRenderedPad(dots0, c0, pad);
    EXPECT_EQ(dots7, dots0);
    EXPECT_TRUE(EqualPt(c7, c0));
    EXPECT_TRUE(EqualRgn(seventh, plain));
    DisposeRgn(plain);
    DisposeRgn(seventh);
}

TEST(AreaRecovery, TriesTheLevelShiftsAroundTheStoredOneInTurnAndPutsItBack) {
    struct Case {
        int dHue;                  // hue of the paste against the taught colour
        SInt32 stored;             // stored level shift
        std::vector<SInt32> tried; // level shifts the paint engine saw
        bool found;
    } cases[] = {
        {0, 0, {0}, true},
        {5, 0, {0, -1, 1, -2, 2}, true}, // found at +2 after -1, +1 and -2
        {5, 3, {3}, true},               // the stored value already reaches it
        {12, 0, {0, -1, 1, -2, 2, -3, 3, -4, 4}, false},
    };
    for (short depth : {short(16), short(32)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits, hue " << c.dHue << ", stored " << c.stored);
            AreaField field(depth);
            const Rect pad{60, 60, 80, 90};
            const UInt16 colour = renderShiftedPaste(c.dHue, 0);
            ASSERT_NE(colour, 0xFFFF);
            field.paste(pad, colour);
            OBJ** o = field.addArea(pad, pad, kRenderPaste, 0, c.stored);
            RenderBlocks blocks;
            {
                RenderLevelRecorder seen(o);
                blocks.h = GetPaintParamHandle1(o, gWorld);
                EXPECT_EQ(seen.levels, c.tried);
            }
            EXPECT_EQ(blocks.h != nullptr, c.found);
            EXPECT_EQ(AreaField::record(o).levelShift, c.stored);
        }
    }
}

TEST(AreaRecovery, FullResolutionObjectIsRecoveredInTheLiveFrame) {
    AreaField field(32, true);
    const Rect pad{200, 200, 240, 260}; // live frame coordinates
    field.paste(field.live(), pad, renderShiftedPaste(5, 0));
    OBJ** o = field.addArea(pad, pad, kRenderPaste);
    (**o).flags |= kObjFlagZoomed;
    RenderBlocks blocks{GetPaintParamHandle1(o, gVDWorld)};
    ASSERT_EQ(blocks.count(), 1);
    expectRenderedPad((*blocks.h)[0].area, (*blocks.h)[0].centre, pad);
    EXPECT_EQ(AreaField::record(o).levelShift, 0);
}

TEST(AreaRecovery, ObjectWithoutRecordIsNotRendered) {
    AreaField field;
    OBJ** o = field.addArea(Rect{60, 60, 80, 90}, Rect{60, 60, 80, 90}, kRenderPaste);
    disposeUniversalType(o, SolPasteTypeUniversal);
    EXPECT_EQ(GetPaintParamHandle1(o, gWorld), nullptr);
}

TEST(AreaAutoAdjust, KeepsTheFirstPairOfTheBestMatchAndStoresIt) {
    // The paste's lightness lies eight steps off: only senses 1 and up find it, each with every
    // level shift that keeps the hue, and without smoothing all of them match the mask fully.
    const UInt16 lightOff = renderShiftedPaste(0, -8);
    ASSERT_NE(lightOff, 0xFFFF);
    AreaField field;
    field.setSmoothing(0);
    const Rect pad{60, 60, 80, 90};
    field.paste(pad, lightOff, 0);
    OBJ** o = field.addArea(pad, pad, kRenderPaste, 0, 5);
    OpenAreaMeasureWorlds();
    SolPasteParam work = AreaField::record(o);
    work.set.dots = 20 * 30;
    RgnHandle found = NewRgn();
    SInt32 dots = 0;
    Point centre{};
    areaAutoAdjust(o, gAreaMeasureWorld1, nullptr, 0, 0, work, found, &dots, &centre);
    EXPECT_EQ(AreaField::record(o).sense, 1);
    EXPECT_EQ(AreaField::record(o).levelShift, 0);
    expectRenderedPad(dots, centre, pad);
    Rect fb;
    GetRegionBounds(found, &fb);
    Rect inner = pad;
    InsetRect(&inner, 1, 1);
    EXPECT_TRUE(PtInRect(Point{inner.top, inner.left}, &fb) && PtInRect(Point{pad.top, pad.left}, &pad));
    DisposeRgn(found);
}

TEST(AreaAutoAdjust, NoPasteOrNoMaskLeavesTheRecord) {
    AreaField field;
    const Rect pad{60, 60, 80, 90};
    OBJ** bare = field.addArea(pad, pad, kRenderPaste, 2, 3); // nothing printed
    OBJ** unmasked = field.addArea(pad, pad, kRenderPaste, 2, 3);
    disposeMaskHandle(unmasked);
    OpenAreaMeasureWorlds();
    RgnHandle found = NewRgn();
    for (OBJ** o : {bare, unmasked}) {
        SolPasteParam work = AreaField::record(o);
        work.set.dots = 600;
        SInt32 dots = -1;
        Point centre{};
        areaAutoAdjust(o, gAreaMeasureWorld1, nullptr, 0, 0, work, found, &dots, &centre);
        EXPECT_EQ(AreaField::record(o).sense, 2);
        EXPECT_EQ(AreaField::record(o).levelShift, 3);
        EXPECT_TRUE(dots == 0 || o == unmasked);
    }
    DisposeRgn(found);
}
