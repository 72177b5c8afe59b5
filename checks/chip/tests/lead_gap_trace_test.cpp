// The gap tracers on lead-row gaps drawn by hand: open gaps, solder bridges, a tracer that cannot
// leave its entry pixel, the detour limit, the fill mode and the diagonal-crack guard, on 16- and
// 32-bit images, for upright gaps (traced downwards) and flat ones (traced rightwards).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "checks/chip/tests/lead_gap_pixels.h"
#include "tests/support/rect_compare.h"

using leadgap_test::Gap1;
using leadgap_test::Gap2;
using leadgap_test::GapObject;
using leadgap_test::GapWorld;

namespace {

constexpr int kTraceGapWidth = 6;   // across the lead row
constexpr int kTraceGapLength = 20; // along the trace
constexpr Rect kTraceWorld{0, 0, 40, 40};

// One gap in trace coordinates: a across the gap (0 .. 5, middle 3), d along the trace (0 at the
// start edge). Upright gaps stand at rows 5..24, columns 10..15; flat ones lie at rows 10..15,
// columns 5..24.
struct TraceGap {
    GapWorld image;
    bool rowWise;
    Rect gap;

    TraceGap(int depth, bool upright)
        : image(depth, kTraceWorld), rowWise(upright),
          gap(upright ? Rect{5, 10, 25, 16} : Rect{10, 5, 16, 25}) {}
    int h(int a, int d) const { return rowWise ? gap.left + a : gap.left + d; }
    int v(int a, int d) const { return rowWise ? gap.top + d : gap.top + a; }
    void dark(int a, int d) { image.dark(h(a, d), v(a, d)); }
    void darkAll() {
        for (int a = 0; a < kTraceGapWidth; ++a)
            for (int d = 0; d < kTraceGapLength; ++d) dark(a, d);
    }
    void whiteRows(int d0, int d1) {
        for (int a = 0; a < kTraceGapWidth; ++a)
            for (int d = d0; d <= d1; ++d) image.a.set(h(a, d), v(a, d), image.grey(31));
    }
    // How far the covered rectangle reaches along the trace (its far edge, as d).
    int reach(const Rect& covered) const {
        return rowWise ? covered.bottom - gap.top : covered.right - gap.left;
    }
    // The short point one would expect at depth d on the gap's middle line.
    Point pointAt(int d) const {
        return rowWise ? Point{short(gap.top + d), short((gap.left + gap.right) / 2)}
                       : Point{short((gap.top + gap.bottom) / 2), short(gap.left + d)};
    }
    Point start() const { return pointAt(0); }
};

void drawStraightThenStep(TraceGap& g) {
    for (int d = 0; d <= 9; ++d) g.dark(3, d);
    for (int d = 9; d < kTraceGapLength; ++d) g.dark(4, d);
}

void drawDiagonalCrack(TraceGap& g) {
    for (int d = 0; d <= 9; ++d) g.dark(3, d);
    for (int d = 10; d < kTraceGapLength; ++d) g.dark(4, d);
}

struct TraceCase {
    const char* name;
    std::function<void(TraceGap&)> draw;
    int detourLimit;
    short bypath;  // findBypath2's answer
    int stopDepth; // where the short point lies along the trace (-1: none)
    int reach;     // the covered far edge (-1: the tracer never moved)
};

const TraceCase kTraceCases[] = {
    {"OpenGap", [](TraceGap& g) { g.darkAll(); }, 5, 1, -1, kTraceGapLength},
    {"BridgeAcrossTheMiddle",
     [](TraceGap& g) {
         g.darkAll();
         g.whiteRows(8, 10);
     },
     5, 0, 8, 8},
    {"TracerCannotLeaveItsEntryPixel", [](TraceGap& g) { g.dark(3, 0); }, 5, 0, 0, -1},
    {"NoDarkPixelNearTheStart", [](TraceGap&) {}, 5, 0, 0, 0},
    {"DetourZeroTakesStraightMovesOnly", drawStraightThenStep, 0, 0, 10, 10},
    {"DetourThreeFollowsTheStep", drawStraightThenStep, 3, 1, -1, kTraceGapLength},
    {"DetourFifteenFillsAndRecordsNothing",
     [](TraceGap& g) {
         g.darkAll();
         g.whiteRows(8, 10);
     },
     15, 1, -1, kTraceGapLength},
    {"DiagonalCrackIsRefused", drawDiagonalCrack, 5, 0, 10, 10},
};

struct TraceParam {
    int depth;
    bool upright;
    const TraceCase* c;
};

std::string traceParamName(const testing::TestParamInfo<TraceParam>& info) {
    return std::string(info.param.c->name) + (info.param.upright ? "Upright" : "Flat") +
           std::to_string(info.param.depth);
}

std::vector<TraceParam> traceParams() {
    std::vector<TraceParam> out;
    for (int depth : {16, 32})
        for (bool upright : {true, false})
            for (const TraceCase& c : kTraceCases) out.push_back({depth, upright, &c});
    return out;
}

class LeadGapTrace : public testing::TestWithParam<TraceParam> {};

TEST_P(LeadGapTrace, CoveredRectangleOfTheSecondTracer) {
    const TraceParam& p = GetParam();
    TraceGap g(p.depth, p.upright);
    p.c->draw(g);
    Gap2 tracer;
    Rect covered = g.gap;
    ASSERT_TRUE(
        tracer.traceInSide2(g.image.pm, &covered, 0, g.rowWise, g.start(), short(p.c->detourLimit), false));
    if (p.c->detourLimit == 15) {
        // The fill leaves the rectangle as it was and paints the dark area above the bridge green.
        EXPECT_EQ(covered, g.gap);
        const UInt32 px = g.image.at(g.h(3, 1), g.v(3, 1));
        const int green = p.depth == 16 ? int((px >> 5) & 31) : int((px >> 8) & 0xFF);
        EXPECT_EQ(green, p.depth == 16 ? 31 : 0xFF);
        EXPECT_TRUE(g.image.isBlack(g.h(3, 12), g.v(3, 12))); // below the bridge: not reached
        return;
    }
    if (p.c->reach < 0) {
        EXPECT_EQ(covered, (Rect{32000, 32000, -31999, -31999})); // the empty sentinel box
        return;
    }
    EXPECT_EQ(g.reach(covered), p.c->reach);
    // The entry pixel is not part of the covered box; the pixels moved to are.
    if (p.c->reach > 1) {
        EXPECT_EQ(g.rowWise ? covered.top : covered.left, g.rowWise ? g.gap.top + 1 : g.gap.left + 1);
    }
}

TEST_P(LeadGapTrace, BypathAnswerAndShortPoint) {
    const TraceParam& p = GetParam();
    TraceGap g(p.depth, p.upright);
    p.c->draw(g);
    GapObject o(kTraceWorld);
    (**o.obj).filterFlags = SInt16(0x8000 | p.c->detourLimit);
    Gap2 tracer;
    EXPECT_EQ(tracer.findBypath2(g.image.pm, g.gap, g.rowWise, o.obj, false), p.c->bypath);
    const auto points = o.shortPoints();
    if (p.c->stopDepth < 0) {
        EXPECT_TRUE(points.empty());
        return;
    }
    ASSERT_EQ(points.size(), 1u);
    const Point want = g.pointAt(p.c->stopDepth);
    EXPECT_EQ(points[0].type, 2);
    EXPECT_EQ(points[0].rect, (Rect{want.v, want.h, 0, 0}));
    EXPECT_EQ(points[0].obj, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, LeadGapTrace, testing::ValuesIn(traceParams()), traceParamName);

// Visited pixels no longer count as dark, and 32-bit pixels are compared by their 5-bit levels:
// a pixel with a little colour below the 5-bit step is still dark.
TEST(LeadGapTraceMarks, VisitedPixelsAreMarkedAndNearBlackCountsAsBlack) {
    for (int depth : {16, 32}) {
        TraceGap g(depth, true);
        g.darkAll();
        if (depth == 32) g.image.a.set(g.h(3, 5), g.v(3, 5), 0xFF070707u);
        Gap2 tracer;
        Rect covered = g.gap;
        ASSERT_TRUE(tracer.traceInSide2(g.image.pm, &covered, 0, true, g.start(), 5, false));
        EXPECT_EQ(g.reach(covered), kTraceGapLength) << depth;
        EXPECT_EQ(covered.left, g.gap.left + 3) << "straight down the middle column";
        EXPECT_EQ(covered.right, g.gap.left + 4);
        EXPECT_TRUE(g.image.isBlack(g.h(3, 0), g.v(3, 0))) << "the entry pixel stays as it was";
        for (int d = 1; d < kTraceGapLength; ++d) EXPECT_FALSE(g.image.isBlack(g.h(3, d), g.v(3, d))) << d;
        EXPECT_TRUE(g.image.isBlack(g.h(2, 5), g.v(2, 5)));
    }
}

// A start point outside the gap: the second tracer fails and so does its gap.
TEST(LeadGapTraceMarks, StartOutsideTheGapFailsTheSecondTracer) {
    TraceGap g(32, true);
    g.darkAll();
    Gap2 tracer;
    Rect covered = g.gap;
    EXPECT_FALSE(tracer.traceInSide2(g.image.pm, &covered, 0, true, Point{0, 0}, 5, false));
    EXPECT_EQ(covered, g.gap);
    Gap1 first;
    EXPECT_FALSE(first.traceInSide(g.image.pm, &covered, 0, true, Point{0, 0}));
}

// The first tracer: no guard, no detour limit, and it stops when it comes back to its entry.
TEST(LeadGapFirstTracer, CrossesCracksAndStopsAtBridges) {
    struct Case {
        const char* name;
        std::function<void(TraceGap&)> draw;
        short bypath;
        int reach;
    };
    const Case cases[] = {
        {"open", [](TraceGap& g) { g.darkAll(); }, 1, kTraceGapLength},
        {"diagonal crack passes", drawDiagonalCrack, 1, kTraceGapLength},
        {"bridge",
         [](TraceGap& g) {
             g.darkAll();
             g.whiteRows(8, 10);
         },
         0, 8},
    };
    for (const Case& c : cases)
        for (bool upright : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (upright ? " upright" : " flat"));
            TraceGap g(16, upright);
            c.draw(g);
            Gap1 tracer;
            Rect covered = g.gap;
            ASSERT_TRUE(tracer.traceInSide(g.image.pm, &covered, 0, g.rowWise, g.start()));
            EXPECT_EQ(g.reach(covered), c.reach);

            TraceGap again(16, upright);
            c.draw(again);
            GapObject o(kTraceWorld);
            EXPECT_EQ(tracer.findBypath(again.image.pm, again.gap, again.rowWise, o.obj), c.bypath);
            if (c.bypath == 0) {
                const auto points = o.shortPoints();
                ASSERT_EQ(points.size(), 1u);
                const Point want = again.pointAt(c.reach);
                EXPECT_EQ(points[0].rect, (Rect{want.v, want.h, 0, 0}));
            }
        }
}

// fillInside marks every pixel of the colour and reports their bounds; 32-bit maps are left alone.
TEST(LeadGapFillInside, MarksTheColourAndBoundsIt) {
    TraceGap g(16, true);
    g.dark(1, 2);
    g.dark(4, 7);
    Gap2 tracer;
    Rect r = g.gap;
    tracer.fillInside(g.image.pm, &r, 0, false);
    EXPECT_EQ(
        r, (Rect{short(g.gap.top + 2), short(g.gap.left + 1), short(g.gap.top + 8), short(g.gap.left + 5)}));
    EXPECT_EQ(g.image.at(g.h(1, 2), g.v(1, 2)), 1u);
    EXPECT_EQ(g.image.at(g.h(4, 7), g.v(4, 7)), 1u);

    TraceGap deep(32, true);
    deep.dark(1, 2);
    Rect same = deep.gap;
    tracer.fillInside(deep.image.pm, &same, 0, false);
    EXPECT_EQ(same, deep.gap);
    EXPECT_TRUE(deep.image.isBlack(deep.h(1, 2), deep.v(1, 2)));
}

} // namespace
