// The marks, shapes and drawing aids by pixels on the drawing-pass world: corner handles (plain
// and turned), block badges, find-area ticks and the second search margins, the theta line, the
// polygon check, the one-shot cell-aid highlight, icons and badges, the KADO caption, pack
// outlines, the slanted outline, cross lines, arrows, the array preview layer and the gold stamp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "checks/measure/length_links.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/obj_marks.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "imaging/labelling/bump_objects.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "model/objects/group_frame.h"
#include "model/objects/group_record.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/main_mode.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

using DrawMarksTest = DrawPassTest;

// The object is drawn by a whole pass. The four handles are expected in the corners of the frame
// grown by 4, each a solid 4 x 4 block, so they lie in the band between the frame and its grown
// copy without touching the object itself.
TEST_F(DrawMarksTest, SelectedRectangleShowsHandlesInsideItsGrownFrame) {
    const Rect frame{100, 100, 160, 200};
    OBJ** o = object(kKindRECT, frame);
    (**o).flags |= kObjFlagSelected;
    (**o).flags204 = 0x80; // no polarity handle
    ASSERT_TRUE(pass());
    const Rect grown{96, 96, 164, 204};
    const Rect corners[4] = {{grown.top, grown.left, short(grown.top + 4), short(grown.left + 4)},
                             {grown.top, short(grown.right - 4), short(grown.top + 4), grown.right},
                             {short(grown.bottom - 4), short(grown.right - 4), grown.bottom, grown.right},
                             {short(grown.bottom - 4), grown.left, grown.bottom, short(grown.left + 4)}};
    for (const Rect& c : corners) {
        // Sixteen green pixels means the 4 x 4 block is filled completely. The next check looks
        // one pixel past its outer side: column 95 for the left handles and column 204 for the
        // right ones, since a Rect's right edge is exclusive.
        EXPECT_EQ(countColour(c, kGreen), 16);
        EXPECT_TRUE(untouched(short(c.left == grown.left ? c.left - 1 : c.right), c.top));
    }
    // Nothing between the handles outside the frame.
    EXPECT_TRUE(untouched(150, 97));
}

// This calls the overload of drawConer that takes a rectangle and an angle, without a pass, so the
// test has to set the port and the pen colour itself. The expected places are worked out
// independently with floating-point trigonometry and compared with the pixels.
TEST_F(DrawMarksTest, TurnedHandlesKeepTwoCornersOneHollowAndThePolarityHandle) {
    SetGWorld(world, nullptr);
    RGBForeColor(&kGreen);
    const Rect r{200, 200, 260, 300};
    const short angle = 30;
    drawConer(r, 0, angle, 0);
    // Centres of the handles turned by minus the angle about the centre of r grown by 4.
    const double cx = 250, cy = 230, t = -angle * 3.14159265358979323846 / 180;
    // Turns a point about (cx, cy) and rounds to the nearest pixel. With t at -30 degrees, (198,
    // 198) is 52 left of and 32 above the centre; it lands at 250 - 45.03 - 16 = 189 across and
    // 230 - 27.71 + 26 = 228 down.
    auto turned = [&](double x, double y) {
        return std::pair{short(std::lround(cx + std::cos(t) * (x - cx) - std::sin(t) * (y - cy))),
                         short(std::lround(cy + std::cos(t) * (y - cy) + std::sin(t) * (x - cx)))};
    };
    // The corner centres lie 2 pixels outside r, in the middle of the 4-pixel band: 200 - 2 = 198
    // at the top and left, 302 at the right and 262 at the bottom. The polarity handle is measured
    // from the top side of r itself, at v = 200.
    auto [h0, v0] = turned(198, 198); // top-left, painted
    auto [h2, v2] = turned(302, 262); // bottom-right, hollow
    auto [h1, v1] = turned(302, 198); // top-right, left out
    auto [h3, v3] = turned(198, 262); // bottom-left, left out
    auto [h4, v4] = turned(250, 200); // polarity handle on the top side
    EXPECT_TRUE(same(px(h0, v0), kGreen));
    EXPECT_TRUE(same(px(h4, v4), kGreen));
    EXPECT_TRUE(untouched(h2, v2));
    // A hollow handle has an untouched centre with green around it. The 6 x 6 search box leaves
    // room for rounding of the turned outline, so a minimum count is asked for and not an exact
    // one.
    EXPECT_GT(countColour(Rect{short(v2 - 3), short(h2 - 3), short(v2 + 3), short(h2 + 3)}, kGreen), 4);
    EXPECT_EQ(changed(Rect{short(v1 - 3), short(h1 - 3), short(v1 + 3), short(h1 + 3)}), 0);
    EXPECT_EQ(changed(Rect{short(v3 - 3), short(h3 - 3), short(v3 + 3), short(h3 + 3)}), 0);
    // The unturned corners are not drawn either.
    EXPECT_EQ(changed(Rect{196, 196, 200, 200}) + changed(Rect{260, 300, 264, 304}), 0);
}

// The badge takes 8 pixels for each digit and 8 more: 7 gives 16, 12 gives 24 and 123 gives 32.
// The background is white here because the badge's extent is found as the span of pixels that are
// not white.
TEST_F(DrawMarksTest, BlockBadgeWidthGrowsWithTheNumberOfDigits) {
    struct Case {
        int block;
        int width;
    } cases[] = {{7, 16}, {12, 24}, {123, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        clear(kWhite);
        SetGWorld(world, nullptr);
        drawBlockNo(Point{100, 100}, c.block, 1);
        short first = -1, last = -1;
        // Scans one row, v = 108, which crosses the badge 8 pixels below its top. The range 90 to
        // 149 starts left of the badge and ends beyond the widest one, which covers columns 100 to
        // 131.
        for (short h = 90; h < 150; ++h)
            if (!same(px(h, 108), kWhite)) {
                // The first hit is kept and the last one overwritten, so white pixels inside the
                // badge do not shorten the measured width.
                if (first < 0) first = h;
                last = h;
            }
        EXPECT_EQ(first, 100);
        EXPECT_EQ(last - first + 1, c.width);
    }
}

// The margin word holds the horizontal margin in its low byte and the vertical one in its high
// byte, so 0x0A05 is 5 across and 10 down. Ticks keep that length when the object's zoom flag
// agrees with the camera level; they double for a plain object at level 1 and halve for a zoomed
// object at level 0, where 5 / 2 is cut to 2.
TEST_F(DrawMarksTest, FindAreaTicksFollowTheMarginWordAndZoom) {
    const Rect r{200, 200, 240, 260};
    struct Case {
        // A level of -1 means no view at all: gVideo is set to null, and the margins are then
        // expected unscaled.
        SInt16 level;
        bool zoomAttr;
        int h, v;
    } cases[] = {
        {-1, false, 5, 10}, {1, false, 10, 20}, {1, true, 5, 10}, {0, true, 2, 5}, {0, false, 5, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.zoomAttr);
        model::resetProgramState();
        clear(kBase);
        if (c.level >= 0)
            camera(c.level);
        else
            gVideo = nullptr;
        OBJ** o = object(kKindRECT, r);
        (**o).searchMargins = 0x0A05;
        if (c.zoomAttr) (**o).flags |= kObjFlagZoomed;
        SetGWorld(world, nullptr);
        RGBForeColor(&kGreen);
        PenSize(1, 1);
        // The call gets a copy by pointer, so the expected places below are computed from r
        // whatever happens to rr.
        Rect rr = r;
        drawFindArea(o, &rr);
        // Top-left corner: h pixels to the left and v up from (left - 1, top - 1).
        const short cornerH = short(r.left - 1), cornerV = short(r.top - 1);
        // The strip is one pixel high and 3 columns longer than the tick, and exactly c.h of its
        // pixels must be green. With h = 5 it covers columns 192 to 199, so a tick that is too
        // short or slightly too long both change the count.
        EXPECT_EQ(countColour(Rect{cornerV, short(cornerH - c.h - 2), short(cornerV + 1), short(cornerH + 1)},
                              kGreen),
                  c.h);
        EXPECT_EQ(countColour(Rect{short(cornerV - c.v - 2), cornerH, short(cornerV + 1), short(cornerH + 1)},
                              kGreen),
                  c.v);
        // Bottom-right corner: from (right, bottom) to the right and down.
        EXPECT_EQ(countColour(Rect{r.bottom, r.right, short(r.bottom + 1), short(r.right + c.h + 3)}, kGreen),
                  c.h);
        EXPECT_EQ(countColour(Rect{r.bottom, r.right, short(r.bottom + c.v + 3), short(r.right + 1)}, kGreen),
                  c.v);
        EXPECT_EQ(changed(Rect{short(r.top + 1), short(r.left + 1), short(r.bottom - 1), short(r.right - 1)}),
                  0);
    }
}

// At camera level 0 a zoomed object's second margins come out halved, a from the low byte and b
// from the high byte. 0x0806 gives 6 / 2 = 3 and 8 / 2 = 4; 0x0401 gives 2 for the 4, while the 1
// would become 0 and is held at 1.
TEST_F(DrawMarksTest, SecondSearchMarginsAreHalvedButNeverBelowOne) {
    struct Case {
        UInt16 word;
        int a, b;
    } cases[] = {{0x0101, 1, 1}, {0x0401, 1, 2}, {0x0806, 3, 4}};
    camera(0);
    for (const Case& c : cases) {
        model::resetProgramState();
        OBJ** o = object(kKindRECT, Rect{0, 0, 10, 10});
        (**o).flags |= kObjFlagZoomed;
        (**o).searchMargins2 = c.word;
        const FindMargins m = findMargins(o);
        EXPECT_EQ(m.a, c.a) << c.word;
        EXPECT_EQ(m.b, c.b) << c.word;
    }
}

// Turns of 4 and of 9 in either direction must leave no red pixel, while 100 and -50 must draw the
// line. The small values are tried with both signs because the rule is about the size of the turn
// and not its direction.
TEST_F(DrawMarksTest, ThetaLineOnlyWhenTheTurnLeavesItSlanted) {
    // The guard covers the whole test, so the plain assignment of 0 near the end is undone with it
    // and does not reach other tests.
    ScopedValue<UInt8> checking(gCheckThetaByCellAid2, 1);
    const Rect r{200, 200, 240, 300};
    struct Case {
        short theta;
        bool drawn;
    } cases[] = {{4, false}, {9, false}, {-9, false}, {100, true}, {-50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        clear(kBase);
        SetGWorld(world, nullptr);
        RGBForeColor(&kGreen);
        drawThetaLine(r, c.theta);
        // The pen is green on entry but the line is looked for in red, so drawThetaLine picks its
        // own colour. The check after it requires the caller's green to be back, also when no line
        // was drawn.
        EXPECT_EQ(countColour(Rect{150, 150, 300, 350}, kRed) > 0, c.drawn);
        RGBColor fore;
        GetForeColor(&fore);
        EXPECT_TRUE(same(fore, kGreen));
    }
    // Switched off, nothing is drawn.
    gCheckThetaByCellAid2 = 0;
    clear(kBase);
    SetGWorld(world, nullptr);
    drawThetaLine(r, 100);
    EXPECT_EQ(changed(Rect{150, 150, 300, 350}), 0);
}

// Two separate rules hide the object. A rotated rectangle must have exactly 5 points, so 30 bytes
// pass and 34 do not, though 34 is fine for an ordinary polygon. And whatever the flag, the size
// word must fit the handle: 200 exceeds the 34 bytes there, and 4 is smaller than the 10-byte
// header.
TEST_F(DrawMarksTest, RotatedRectanglePolygonOfTheWrongSizeHidesItsObject) {
    struct Case {
        long bytes;
        short sizeWord; // 0: the handle's size
        SInt16 rotRect;
        bool hidden;
    } cases[] = {
        {34, 0, 1, true}, {30, 0, 1, false}, {34, 0, 0, false}, {34, 200, 0, true}, {34, 4, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " " << c.sizeWord << " " << c.rotRect);
        model::resetProgramState();
        // The alert count at the end of the loop body is per case, so messages of the case before
        // must be gone.
        presenter.messages.clear();
        const Rect frame{100, 100, 160, 200};
        OBJ** o = object(kKindPOLY, frame);
        Handle h = NewHandleClear(c.bytes);
        auto poly = reinterpret_cast<PolyHandle>(h);
        (**poly).polySize = c.sizeWord ? c.sizeWord : short(c.bytes);
        (**poly).polyBBox = frame;
        // A polygon record starts with 10 bytes, a 2-byte size and an 8-byte bounding box,
        // followed by 4 bytes per point. 34 bytes hold (34 - 10) / 4 = 6 points and 30 bytes hold
        // 5; the count follows the real handle size, not the size word, so the writes stay inside
        // the handle.
        const int n = int((c.bytes - 10) / 4);
        const Point corners[5] = {{100, 100}, {100, 200}, {160, 200}, {160, 100}, {100, 100}};
        for (int i = 0; i < n; ++i) (**poly).polyPoints[i] = corners[i % 5];
        (**o).poly = obj::toId(h);
        (**o).rollRectFlag = c.rotRect;
        ASSERT_TRUE(pass());
        EXPECT_EQ(((**o).flags & kObjFlagHidden) != 0, c.hidden);
        EXPECT_EQ(alerts("Abnormal Polygon, it hide"), c.hidden ? 1 : 0);
    }
}

// The request sits in refCon and the pass that draws it resets it to 0. The picture is cleared
// between the two passes, so anything seen 6 pixels left of the frame after the second pass could
// come only from that pass.
TEST_F(DrawMarksTest, CellAidHighlightIsDrawnOnce) {
    const Rect frame{100, 100, 160, 200};
    OBJ** o = object(kKindRECT, frame);
    (**o).refCon = kCellAidHighlight;
    ASSERT_TRUE(pass());
    EXPECT_TRUE(same(px(short(frame.left - 6), 130), kGreen));
    EXPECT_EQ((**o).refCon, 0);
    clear(kBase);
    ASSERT_TRUE(pass());
    EXPECT_TRUE(untouched(short(frame.left - 6), 130));
}

// An icon shows as changed pixels in the 16 x 16 box at the frame's top-left corner. The last case
// starts with 0x7 on a kind that keeps just bits 0 and 1, so the pass leaves 0x7 & 0x3 = 0x3 and
// no badge appears, while the rectangle keeps 0x7 and shows one.
TEST_F(DrawMarksTest, KindIconAndBadgeComeFromTheResources) {
    const Rect frame{100, 100, 160, 200};
    const Rect box{frame.top, frame.left, short(frame.top + 16), short(frame.left + 16)};
    struct Case {
        SInt16 kind;
        UInt8 iconByte;
        bool icon;
        UInt8 iconByteAfter;
    } cases[] = {{kKindBADM, 0, true, 0},
                 {kKindRECT, 0x7, true, 0x7},
                 {kKindCELLA, 0, false, 0},
                 {kKindPlain12, 0x7, false, 0x3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(c.kind, frame);
        obj::set<UInt8>(o, kObjIconByte, c.iconByte);
        ASSERT_TRUE(pass());
        // The badge bit of kinds 0 to 7 stays; the pass keeps only bits 0-1 for the others.
        EXPECT_EQ(obj::get<UInt8>(o, kObjIconByte), c.iconByteAfter);
        // The first two rows and columns are left out so that the object's own frame line is not
        // counted as an icon. What remains is 14 x 14 pixels.
        const Rect inside{short(box.top + 2), short(box.left + 2), box.bottom, box.right};
        // Without an icon the box stays as it was but for a few pixels of the cell aid's own
        // symbol, which reaches into it.
        if (c.icon)
            EXPECT_GT(changed(inside), 10);
        else
            EXPECT_LE(changed(inside), 4);
    }
}

TEST_F(DrawMarksTest, PolygonHandlesSitOnEveryVertexButTheClosingOne) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        int handles;
    } cases[] = {
        {"closed", {{100, 100}, {100, 200}, {160, 200}, {160, 100}, {100, 100}}, 4},
        {"open", {{100, 100}, {100, 200}, {160, 200}, {160, 100}}, 4},
    };
    const Rect frame{100, 100, 160, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindPOLY, frame);
        // The same 10-byte header and 4 bytes per point as above: 30 bytes for the closed polygon
        // and 26 for the open one.
        const long bytes = 10 + 4 * long(c.points.size());
        auto poly = reinterpret_cast<PolyHandle>(NewHandleClear(bytes));
        (**poly).polySize = short(bytes);
        (**poly).polyBBox = frame;
        for (std::size_t i = 0; i < c.points.size(); ++i) (**poly).polyPoints[i] = c.points[i];
        (**o).poly = obj::toId(reinterpret_cast<Handle>(poly));
        SetGWorld(world, nullptr);
        RGBForeColor(&kRed);
        Rect r = frame;
        drawConer(o, &r, 0);
        int found = 0;
        for (int i = 0; i < c.handles; ++i) {
            const Point p = c.points[std::size_t(i)];
            const Rect handle{short(p.v - 2), short(p.h - 2), short(p.v + 2), short(p.h + 2)};
            found += countColour(handle, kRed) == 16;
        }
        EXPECT_EQ(found, c.handles);
        // Four handles of 16 pixels make 64 red pixels, counted over the whole picture, so nothing
        // red may lie outside the places checked in the loop.
        EXPECT_EQ(countColour(Rect{0, 0, 480, 640}, kRed), 16 * c.handles);
    }
}

TEST_F(DrawMarksTest, MaskRegionIsHatchedOutsideAndFramedInside) {
    const Rect frame{100, 100, 160, 200};
    const Rect mask{110, 110, 150, 190};
    OBJ** o = object(kKindRGN, frame);
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &mask);
    (**o).maskRgn = obj::toId(reinterpret_cast<Handle>(rgn));
    ASSERT_TRUE(pass());
    // The band between frame and mask carries the hatch, the mask its outline, its inside nothing.
    const int band = changed(Rect{frame.top, frame.left, mask.top, frame.right});
    EXPECT_GT(band, 20);
    EXPECT_LT(band, (mask.top - frame.top) * (frame.right - frame.left));
    EXPECT_TRUE(same(px(mask.left, 130), kGreen));
    // The mask's outline is two pixels wide at its left side, columns 110 and 111. The check of
    // the inside therefore starts 3 pixels in.
    EXPECT_TRUE(same(px(short(mask.left + 1), 130), kGreen));
    EXPECT_EQ(changed(Rect{short(mask.top + 3), short(mask.left + 3), short(mask.bottom - 3),
                           short(mask.right - 3)}),
              0);
}

TEST_F(DrawMarksTest, SecondSearchAreaShowsLimitLinesFromAWholeDegree) {
    const Rect frame{200, 200, 240, 300};
    // Draws one object afresh and returns how many pixels of the whole picture changed, so the
    // runs below can be compared by their counts alone.
    auto drawn = [&](SInt16 thetaLimit, UInt32 flags) {
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindRECT, frame);
        (**o).flags |= flags;
        (**o).searchMargins2 = 0x0303;
        obj::set<SInt16>(o, kObjThetaLimit, thetaLimit);
        SetGWorld(world, nullptr);
        RGBForeColor(&kGreen);
        PenSize(1, 1);
        Rect r = frame;
        drawFindArea(o, &r);
        return changed(Rect{0, 0, 480, 640});
    };
    const UInt32 shown = kObjFlagSelected | 0x1000000;
    // A limit of 5 gives the ticks without limit lines and serves as the base count. A limit of 0
    // must match it exactly, while 25 must add more than 100 pixels for the lines.
    const int ticksOnly = drawn(5, shown);
    EXPECT_GT(ticksOnly, 0);
    EXPECT_EQ(drawn(0, shown), ticksOnly);
    EXPECT_GT(drawn(25, shown), ticksOnly + 100);
    // Not selected and linked to other objects: no second search area at all.
    EXPECT_EQ(drawn(25, 0x1000000), 0);
    // Both flag bits are needed: either one alone draws nothing, even with a limit of 25. The zero
    // counts also show that the ordinary margins add no pixels to the other counts here.
    EXPECT_EQ(drawn(25, kObjFlagSelected), 0);
}

// With flags 0 the group frame is worked out and the member gets no handles; 0x4 adds the handles.
// With 0x1 the member is edited by itself: no group frame, handles shown, and both frame and
// handles in magenta instead of green.
TEST_F(DrawMarksTest, SelectedGroupMemberGetsTheGroupFrameAndHandlesByItsEditingFlags) {
    const Rect frame{100, 100, 160, 200};
    const Rect corner{96, 96, 100, 100}; // the top-left handle
    struct Case {
        SInt16 editFlags;
        bool groupFrame;
        bool handles;
        RGBColor colour;
    } cases[] = {{0x0, true, false, kGreen},
                 {0x4, true, true, kGreen},
                 {0x1, false, true, RGBColor{0xFFFF, 0, 0xFFFF}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editFlags);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindRECT, frame);
        (**o).groupNo = 3;
        // The group record of a one-member instance; its centre is stored when the group frame
        // is worked out for the pass.
        UniObj** g = NewGroupObjHandle(o, 3);
        // The object is given a duplicate of the attachment, so the original handle g still
        // belongs to the test and is disposed on the next line.
        addUniversalHandleTypes(o, uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
        // The centre starts at (0, 0) so that the value read after the pass tells whether the pass
        // computed it. For a single member the group centre is the middle of its own frame: (100 +
        // 160) / 2 = 130 down and (100 + 200) / 2 = 150 across.
        setGroupCenterOf(getGroupRecord(o), DoublePoint{0, 0});
        resetGroupFrameSkip();
        (**o).groupFlags = c.editFlags;
        (**o).flags |= kObjFlagSelected;
        (**o).flags204 = 0x80;
        ASSERT_TRUE(pass());
        const DoublePoint centre = groupCenterOf(getGroupRecord(o));
        EXPECT_EQ(centre.v == 130 && centre.h == 150, c.groupFrame);
        EXPECT_EQ(countColour(corner, c.colour), c.handles ? 16 : 0);
        EXPECT_TRUE(same(px(frame.left, 130), c.colour));
    }
}

TEST_F(DrawMarksTest, SelectedEnclosingBadMarkShadesItsEnclosedFrame) {
    const Rect frame{100, 100, 180, 220}; // centre (160, 140)
    // rect2 is relative to the frame's centre at v = 140, h = 160, so the offsets -20, -30, 20, 30
    // give 120, 130, 160, 190.
    const Rect enclosed{120, 130, 160, 190};
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindLBADM, frame);
        (**o).rect2 = Rect{-20, -30, 20, 30}; // offsets of the enclosed frame from the centre
        if (selected) (**o).flags |= kObjFlagSelected;
        ASSERT_TRUE(pass());
        const Rect inside{short(enclosed.top + 2), short(enclosed.left + 2), short(enclosed.bottom - 2),
                          short(enclosed.right - 2)};
        const int area = (inside.bottom - inside.top) * (inside.right - inside.left);
        // The shade must cover the area without gaps. Two pixels in from the enclosed frame there
        // are 36 x 56 = 2016 pixels, and when the mark is selected every one of them has to differ
        // from the background.
        EXPECT_EQ(changed(inside), selected ? area : 0);
        // Outside the enclosed frame the inside of the object stays as it was.
        EXPECT_TRUE(untouched(short(frame.left + 10), short(frame.top + 40)));
    }
}

// The first two cases share one wide frame, 100 across and 40 down, and differ just in the margin
// word, so the word decides: the larger byte gives the direction, low for horizontal and high for
// vertical. With a word of 0 the frame's longer side decides instead.
TEST_F(DrawMarksTest, KadoCaptionStandsVerticalOrHorizontalByItsMargins) {
    struct Case {
        UInt16 word;
        Rect frame;
        bool vertical;
    } cases[] = {{0x0305, {200, 200, 240, 300}, false},
                 {0x0503, {200, 200, 240, 300}, true},
                 {0, {200, 200, 240, 220}, true},
                 {0, {200, 200, 220, 240}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " " << c.frame.right - c.frame.left);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindKADO, c.frame);
        (**o).searchMargins = c.word;
        ASSERT_TRUE(pass());
        // The vertical caption's first letters stand from 20 pixels above the frame.
        const Rect above{short(c.frame.top - 32), c.frame.left, short(c.frame.top - 12),
                         short(c.frame.left + 12)};
        EXPECT_EQ(changed(above) > 0, c.vertical);
    }
}

TEST_F(DrawMarksTest, PackOutlineIsGrownAndDashedWhenHighlighted) {
    const Rect frame{200, 200, 260, 300};
    for (bool highlight : {true, false}) {
        SCOPED_TRACE(highlight);
        model::resetProgramState();
        clear(kBase);
        OBJ** o = object(kKindPACK, frame);
        obj::set<SInt16>(o, kObjPackCode, 1); // no direction mark
        if (highlight) (**o).flags204 = 0x400;
        ASSERT_TRUE(pass());
        // One column, 3 pixels left of the frame, that just the grown outline of a highlighted
        // pack reaches. The 8 rows at each end are skipped to stay clear of the corners, which
        // leaves 60 - 16 = 44 rows.
        const Rect outside{short(frame.top + 8), short(frame.left - 3), short(frame.bottom - 8),
                           short(frame.left - 2)};
        const Rect edge{short(frame.top + 8), short(frame.left - 1), short(frame.bottom - 8), frame.left};
        const int rows = frame.bottom - frame.top - 16;
        // Dashed: the grown edge is not one colour from end to end.
        auto shades = [&](const Rect& column) {
            std::vector<UInt16> seen;
            for (short v = column.top; v < column.bottom; ++v) {
                // Comparing the green channel is enough to tell the dashes apart. A plain edge
                // gives one value over its whole length and a dashed one at least two.
                const UInt16 g = px(column.left, v).green;
                if (std::find(seen.begin(), seen.end(), g) == seen.end()) seen.push_back(g);
            }
            return seen.size();
        };
        if (highlight) {
            // Every row must have changed although the line is dashed, so the gaps are painted in
            // a colour of their own and do not let the background through.
            EXPECT_EQ(changed(outside), rows);
            EXPECT_GT(shades(outside), 1u);
        } else {
            EXPECT_EQ(changed(outside), 0);
            EXPECT_EQ(changed(edge), rows);
            EXPECT_EQ(shades(edge), 1u);
        }
    }
}

// A bump object of the current field frames its bump area inside its own frame, where the
// labelling reads it from the object (turned with the object).
TEST_F(DrawMarksTest, BumpObjectFramesItsBumpArea) {
    hooks::Hooks<labelling::ObjectAccess>::Scoped access;
    // The reader is replaced by one that reports a fixed bump area relative to the object's frame.
    // Returning true tells the drawing that the object could be read as a bump object.
    labelling::objectAccess().read = [](OBJ** o, labelling::BumpObject* out) {
        out->rect = (**o).rect;
        out->bumpArea[0] = 10; // top, left, height, width
        out->bumpArea[1] = 20;
        out->bumpArea[2] = 20;
        out->bumpArea[3] = 40;
        return true;
    };
    const Rect frame{200, 200, 260, 300};
    object(kKindCCCC, frame);
    ASSERT_TRUE(pass());
    // The area (210, 220)-(230, 260): its top and left sides, away from the object's frame.
    EXPECT_GT(changed(Rect{210, 225, 211, 255}), 0);
    EXPECT_GT(changed(Rect{214, 220, 226, 221}), 0);
    EXPECT_EQ(changed(Rect{215, 230, 225, 250}), 0) << "only the outline";
}

// The slanted outline's right side runs up from the frame's bottom-right corner.
TEST_F(DrawMarksTest, SmallOrStraightSlantedOutlineIsBlended) {
    struct Case {
        short width, height;
        SInt16 theta;
        bool plain;
    } cases[] = {{40, 40, 5, true}, {30, 40, 5, false}, {40, 40, 0, false}, {36, 36, -1, true}};
    // The outline is drawn in pure green when the frame is large enough and the turn is not 0. A
    // width of 30 is too small and 36 is enough; a turn of -1 counts as a turn like any other.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " theta " << c.theta);
        model::resetProgramState();
        clear(kBase);
        const Rect frame{200, 200, short(200 + c.height), short(200 + c.width)};
        OBJ** o = object(kKindANGLE, frame);
        obj::set<SInt16>(o, kObjThetaValue, c.theta);
        ASSERT_TRUE(pass());
        // The sample sits on the right side, a quarter of the height above the bottom corner: for
        // the 40 x 40 frame at column 240, row 230. It must differ from the background in every
        // case; a blended line shows up as a colour that is not exactly green.
        const RGBColor edge = px(frame.right, short(frame.bottom - c.height / 4));
        EXPECT_FALSE(same(edge, kBase));
        EXPECT_EQ(same(edge, kGreen), c.plain);
    }
}

TEST_F(DrawMarksTest, CrossLinesFollowTheMouseInsideTheArea) {
    Point mouse{200, 250};
    bool locked = false;
    ScopedValue<SInt32> runIdle{gPassRunIdle, 0};
    // Both hooks read the local variables by reference, so each case changes what the drawing sees
    // by assigning to them.
    passHooks().mouse = [&] { return mouse; };
    passHooks().crossLocked = [&] { return locked; };
    Rect area{100, 100, 300, 400};
    // The order of the cases matters. The locked case expects the lines at (150, 300), the mouse
    // position of the first case, which the outside case in between must not have changed. The
    // centred case ignores the mouse and uses the middle of the area, (100 + 300) / 2 = 200 down
    // and (100 + 400) / 2 = 250 across.
    struct Case {
        const char* name;
        Point mouse;
        bool locked, runIdle, atCentre;
        bool drawn;
        Point at;
    } cases[] = {
        {"inside", {150, 300}, false, false, false, true, {150, 300}},
        {"outside", {350, 300}, false, false, false, false, {}},
        {"locked, mouse outside", {350, 300}, true, false, false, true, {150, 300}},
        {"at the centre", {350, 300}, false, false, true, true, {200, 250}},
        {"run idle passing", {150, 300}, false, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kBase);
        mouse = c.mouse;
        locked = c.locked;
        runIdle.set(c.runIdle ? 1 : 0);
        boardview::drawCrossLine(world, &area, c.atCentre ? 1 : 0);
        EXPECT_EQ(changed(Rect{0, 0, 480, 640}) > 0, c.drawn);
        if (c.drawn) {
            // The horizontal line has to be red over the full 300-pixel width of the area. The
            // vertical one is sampled near the top of the area, away from where the two cross.
            EXPECT_EQ(countColour(Rect{c.at.v, area.left, short(c.at.v + 1), area.right}, kRed),
                      area.right - area.left);
            EXPECT_TRUE(same(px(c.at.h, short(area.top + 5)), kRed));
        }
    }
}

TEST_F(DrawMarksTest, ArrowsScaleOnlyAboveSizeOne) {
    // Records for a 150 x 150 window around the arrow's point which pixels stayed untouched, so
    // two sizes can be compared shape against shape.
    auto snapshot = [&](float size) {
        clear(kBase);
        SetGWorld(world, nullptr);
        RGBForeColor(&kGreen);
        drawArrow2(Point{240, 320}, 30, 10, size);
        std::vector<bool> v;
        for (short y = 150; y < 300; ++y)
            for (short x = 250; x < 400; ++x) v.push_back(untouched(x, y));
        return v;
    };
    const auto one = snapshot(1), half = snapshot(0.5f), two = snapshot(2);
    EXPECT_EQ(one, half);
    EXPECT_NE(one, two);
    // Guards the comparison above: two empty pictures would be equal too, so the arrow must have
    // left some pixels.
    EXPECT_GT(std::count(one.begin(), one.end(), false), 10);
    // A plain arrow line draws from its head back to its start.
    clear(kBase);
    SetGWorld(world, nullptr);
    RGBForeColor(&kGreen);
    ArrowLine(100, 200, 300, 200);
    EXPECT_FALSE(untouched(200, 200));
    EXPECT_FALSE(untouched(292, 197));
    EXPECT_TRUE(untouched(308, 200));
}

TEST_F(DrawMarksTest, ArrayPreviewDrawsIntoLayerTwoOnlyWhenItExists) {
    CGImageRef image = createBitMapCGImage(640, 480);
    ASSERT_NE(image, nullptr);
    // The main window's view 2, through the toolkit's port: its image and the layer it shows.
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindow;
    auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
    int viewAnchor = 0;
    // The pointer serves as an identity. The hooks here store and compare it and do not read
    // through it.
    MainMyView* const view = reinterpret_cast<MainMyView*>(&viewAnchor);
    std::vector<MainMyView*> pushed;
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> views{qd::gMainWindowViews, {}};
    main.viewImage = [&](MainMyView*) { return image; };
    main.setLayerContents = [&](MainMyView* v, CGImageRef) { pushed.push_back(v); };
    const Rect frame{100, 100, 160, 200};
    for (SInt16 kind : {kKindRECT, kKindOVAL, kKindRGN, kKindPOLY}) {
        SCOPED_TRACE(kind);
        model::resetProgramState();
        pushed.clear();
        OBJ** o = object(kind, frame);
        Rect r = frame;
        // With no view registered the call must not push any layer contents. Once view 2 exists,
        // the same call must push exactly once, to that view; pushed is emptied for each kind so
        // the count starts from nothing.
        views.set({});
        drawObjFrameForArrayPreview(o, &r);
        EXPECT_TRUE(pushed.empty());
        views.set({{2, view}});
        drawObjFrameForArrayPreview(o, &r);
        EXPECT_EQ(pushed, std::vector<MainMyView*>{view});
    }
    // The image is released after the loop because the viewImage hook hands it out in every round.
    CGImageRelease(image);
}

// The icon is drawn for modes 0 and 3 and sampled at the same pixel, 8 in from the right edge and
// 5 below the top. The two colours must differ from the background and from each other, and the
// drawing must stay within the rightmost 16 columns of the rectangle.
TEST_F(DrawMarksTest, GoldStampIconByMainMode) {
    ScopedValue<SInt32> savedMode{gMainMode, 0};
    SInt32& mode = gMainMode;
    const Rect r{100, 100, 200, 300};
    RGBColor colours[2];
    for (short m : {short(0), short(3)}) {
        clear(kBase);
        mode = m;
        gGoldStampDrawed = 0;
        drawGoldStampIcon(world, r);
        EXPECT_EQ(gGoldStampDrawed, 1);
        colours[m == 3] = px(short(r.right - 8), short(r.top + 5));
        EXPECT_FALSE(same(colours[m == 3], kBase));
        EXPECT_EQ(changed(Rect{r.top, r.left, r.bottom, short(r.right - 16)}), 0);
    }
    EXPECT_FALSE(same(colours[0], colours[1]));
    // Without a port the preview layer is drawn, and without that layer nothing is, but the icon
    // still counts as drawn.
    gGoldStampDrawed = 0;
    drawGoldStampIcon();
    EXPECT_EQ(gGoldStampDrawed, 1);
}

} // namespace
} // namespace q7n::test
