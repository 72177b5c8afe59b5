// The lead-gap check's shared operations on small drawn images: the version an object names, the
// gap runs along the middle line, dot smoothing, the tracer's entry, the lead-block search, the
// short-point list, and the conversion of older objects.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "checks/chip/chip.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/judge/dispatch.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::test::RecordingPresenter;

// A world of the depth over bounds, every pixel set to the colour (16-bit form).
GWorldPtr gapWorld(short depth, Rect bounds, UInt16 colour) {
    // NewGWorld reports through its error code, and EXPECT_EQ does not stop the helper, so w must
    // start as nullptr. The loops run over the bounds' own coordinates, not from zero, because
    // pixelAddress is given h and v in that same system.
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int h = bounds.left; h < bounds.right; ++h) {
            UInt8* p = pixelAddress(GetGWorldPixMap(w), h, v);
            // The colour is given in 16-bit form for both depths. A 32-bit world gets it widened
            // by _16to32, so one constant such as 0x7FFF serves a test at either depth.
            if (depth == 16)
                store16(p, colour);
            else
                store32(p, _16to32(short(colour)));
        }
    return w;
}

// Takes the depth from the pixel map, so callers need not pass it. Nothing here checks h and v
// against the bounds: a caller must stay inside the world it created.
void paint(GWorldPtr w, int h, int v, UInt16 colour) {
    PixMapHandle pm = GetGWorldPixMap(w);
    UInt8* p = pixelAddress(pm, h, v);
    if ((**pm).pixelSize == 16)
        store16(p, colour);
    else
        store32(p, _16to32(short(colour)));
}

// The inverse of paint. On 32 bits it keeps the top five bits of the three low bytes and drops the
// highest byte, so 0x00FFFFFF packs to 31<<10 | 31<<5 | 31 = 0x7FFF and compares equal to the
// 16-bit colour.
UInt16 pixel16(GWorldPtr w, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const UInt8* p = pixelAddress(pm, h, v);
    if ((**pm).pixelSize == 16) return load16(p);
    const UInt32 x = load32(p);
    return UInt16(((x >> 19) & 31) << 10 | ((x >> 11) & 31) << 5 | ((x >> 3) & 31));
}

// Paints the line (a row when `row`, else a column) from the text: '#' white, '.' black.
void drawLine(GWorldPtr w, bool row, int at, int from, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only '#' gives white. Any other character paints black, so a typing slip in a pattern
        // shows up as a dark pixel, not as an error.
        const UInt16 c = text[i] == '#' ? 0x7FFF : 0;
        if (row)
            paint(w, from + int(i), at, c);
        else
            paint(w, at, from + int(i), c);
    }
}

// Adds a zeroed preferences handle and a list of worlds to the store fixture. The base set-up runs
// first and its tear-down last, so what is added here lives entirely inside the base fixture's
// lifetime.
class LeadGapCommon : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
    }
    void TearDown() override {
        for (GWorldPtr w : worlds) DisposeGWorld(w);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // Worlds made here belong to the fixture. A test may keep the returned pointer until TearDown
    // but must not dispose of it, or it would be disposed of twice.
    GWorldPtr world(short depth, Rect bounds, UInt16 colour) {
        worlds.push_back(gapWorld(depth, bounds, colour));
        return worlds.back();
    }
    // With the default flags of 0 the object is a first-version one, as neither version bit is
    // set. It has no stamp picture until a test puts one into slot 0.
    static OBJ** gapObject(Rect r, UInt16 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindICGAP;
        (**o).rect = r;
        q7n::obj::set<UInt16>(o, kObjGapFlags, flags);
        return o;
    }
    std::vector<GWorldPtr> worlds;
};

TEST_F(LeadGapCommon, TheVersionBitsChooseTheClass) {
    struct Case {
        UInt16 flags;
        const std::type_info& type;
    };
    // Bit 14 alone decides for the third class, whatever bit 15 says. Bit 15 without it gives the
    // second, and neither gives the first. The rows ending in FFF set lower bits to show that
    // these have no influence on the choice.
    const Case cases[] = {{0x4000, typeid(ICLeadGap3)}, {0xC000, typeid(ICLeadGap3)},
                          {0xC3FF, typeid(ICLeadGap3)}, {0x8000, typeid(ICLeadGap2)},
                          {0x8FFF, typeid(ICLeadGap2)}, {0x0000, typeid(ICLeadGap1)},
                          {0x3FFF, typeid(ICLeadGap1)}};
    for (const Case& c : cases) {
        const auto gap = q7n::chip::makeLeadGap(c.flags);
        // typeid of the dereferenced pointer gives the dynamic type, so this compares the class
        // really built, not the base type the factory returns.
        EXPECT_EQ(typeid(*gap), c.type) << std::hex << c.flags;
    }
}

TEST_F(LeadGapCommon, TheFieldsOfALeadGapObjectReadAsTheRunReadsThem) {
    OBJ** o = gapObject(Rect{0, 0, 10, 10});
    // Here the high byte holds the rows and the low byte the columns, the reverse of the offset
    // field set below. Mixing up the two layouts would swap the directions without any error.
    q7n::obj::set<UInt16>(o, kObjLeadSearch, 0x0102);
    EXPECT_EQ(q7n::obj::leadSearchRows(o), 1);
    EXPECT_EQ(q7n::obj::leadSearchColumns(o), 2);
    q7n::obj::setLeadOffset(o, -1, 3);
    EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjLeadOffset), 0x03FF) << "low byte rows, high byte columns";
    EXPECT_EQ(q7n::obj::leadOffsetRows(o), -1);
    EXPECT_EQ(q7n::obj::leadOffsetColumns(o), 3);
    // The count is stored as a byte but read as signed: 0xF6 is 246, and 246 - 256 = -10.
    q7n::obj::set<UInt8>(o, kObjGapCountFound, 0xF6);
    EXPECT_EQ(q7n::obj::gapCountFound(o), -10);
}

// Gap runs along the middle line, on both depths.
TEST_F(LeadGapCommon, GapRunsAlongTheMiddleLine) {
    struct Case {
        const char* name;
        Rect lead;
        bool row; // the line is a row (else a column)
        std::string line;
        std::vector<SInt16> values; // the runs' starts
    };
    // Each expected start is the last bright pixel before a gap. In "##..##...###" the gaps begin
    // at 2 and 6, which gives 1 and 5. A gap counts only with a bright pixel on both sides. A Rect
    // lists top, left, bottom, right, so {0, 0, 5, 12} is wide and {0, 0, 12, 4} is tall.
    const Case cases[] = {
        {"two gaps in a wide row", Rect{0, 0, 5, 12}, true, "##..##...###", {1, 5}},
        {"a dark start stretch is no run", Rect{0, 0, 5, 12}, true, "...##..##.##", {4, 8}},
        {"a gap reaching the far end is not counted", Rect{0, 0, 5, 12}, true, "##..####....", {1}},
        {"a square rectangle is scanned by column", Rect{0, 0, 8, 8}, false, "#..##.##", {0, 4}},
        {"a tall one too", Rect{0, 0, 12, 4}, false, "##.#..######", {1, 3}},
        {"one pixel: no runs", Rect{0, 0, 1, 1}, true, "#", {}},
    };
    for (short depth : {short(16), short(32)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth));
            GWorldPtr w = world(depth, c.lead, 0x7FFF);
            // The division rounds down: 5 rows give row 2, and 8 columns give column 4. On an even
            // size the line is therefore the one just past the centre.
            const int middle = c.row ? (c.lead.top + c.lead.bottom) / 2 : (c.lead.left + c.lead.right) / 2;
            // the other lines say something else: only the middle one counts
            for (int l = c.row ? c.lead.top : c.lead.left; l < (c.row ? c.lead.bottom : c.lead.right); ++l)
                drawLine(w, c.row, l, 0, l == middle ? c.line : std::string(c.line.size(), '.'));
            std::vector<Rect> runs(kLeadGapRuns);
            // Filled with -1 so that the zero expected after the last start can only have been
            // written by countLegs, not left over from the allocation.
            std::vector<SInt16> values(kLeadGapRuns, -1);
            ICLeadGap gap;
            const short n = gap.countLegs(GetGWorldPixMap(w), c.lead, runs.data(), values.data());
            ASSERT_EQ(n, short(c.values.size()));
            for (short i = 0; i < n; ++i) EXPECT_EQ(values[i], c.values[std::size_t(i)]) << i;
            EXPECT_EQ(values[n], 0);
            if (n > 0) {
                // the run reaches from the last bright pixel to the gap's last dark one
                const Rect r = runs[0];
                const int start = c.values[0];
                // Finds the first bright pixel after the gap, which is the exclusive edge of the
                // rectangle. For "##..##...###" start is 1 and end stops at 4, so the run covers
                // pixels 1 to 3. The loop needs no bound, because a counted gap has a bright pixel
                // at its end.
                int end = start + 1;
                while (c.line[std::size_t(end)] == '.') ++end;
                if (c.row)
                    EXPECT_EQ(r, (Rect{c.lead.top, short(start), c.lead.bottom, short(end)}));
                else
                    EXPECT_EQ(r, (Rect{short(start), c.lead.left, short(end), c.lead.right}));
            }
        }
}

TEST_F(LeadGapCommon, AFullListKeepsItsLastPlaceForTheLatestRun) {
    // 512 gaps along one row: the 512th takes the 511th place
    const Rect lead{0, 0, 3, 2 * 512 + 2};
    GWorldPtr w = world(16, lead, 0x7FFF);
    // Darkens the odd pixels 1 to 1023 of the middle row, leaving 1025 bright so that the last gap
    // is closed too. Gap g then starts at the bright pixel 2 * g.
    for (int g = 0; g < 512; ++g) paint(w, 2 * g + 1, 1, 0);
    std::vector<Rect> runs(kLeadGapRuns);
    std::vector<SInt16> values(kLeadGapRuns, -1);
    ICLeadGap gap;
    EXPECT_EQ(gap.countLegs(GetGWorldPixMap(w), lead, runs.data(), values.data()), 511);
    // Entry 509 still holds its own gap, 1018. Entry 510 would be 1020 for gap 510 but holds 1022
    // from gap 511: once the list is full, later runs overwrite that place, and the zero after it
    // is kept.
    EXPECT_EQ(values[509], 2 * 509);
    EXPECT_EQ(values[510], 2 * 511) << "the last run found";
    EXPECT_EQ(values[511], 0);
}

TEST_F(LeadGapCommon, DotSmoothingFillsSinglePixelsBetweenTheColour) {
    struct Case {
        std::string before, after;
    };
    // A dark pixel is filled when it stands alone between bright ones, or alone at an end of the
    // line, where it has just one neighbour. Two dark pixels side by side stay, so "#.#..#" loses
    // only its first gap.
    const Case cases[] = {
        {"#.#..#", "###..#"}, {".##", "###"}, {"##.", "###"}, {"#.#.#", "#####"}, {"#..#", "#..#"}};
    for (short depth : {short(16), short(32)})
        for (bool rowWise : {true, false})
            for (const Case& c : cases) {
                SCOPED_TRACE(c.before + (rowWise ? " row" : " column") + std::to_string(depth));
                const int n = int(c.before.size());
                // The strip is one pixel thick, so smoothing works in one direction only and the
                // pixel's missing neighbours across the line must not matter.
                const Rect r = rowWise ? Rect{0, 0, 1, short(n)} : Rect{0, 0, short(n), 1};
                GWorldPtr w = world(depth, r, 0);
                drawLine(w, rowWise, 0, 0, c.before);
                ICLeadGap gap;
                // The colour is passed in 16-bit form at both depths. Reading back through pixel16
                // brings the 32-bit result to the same form for the comparison.
                gap.smash1WhiteDot(GetGWorldPixMap(w), r, 0x7FFF, rowWise);
                std::string got;
                for (int i = 0; i < n; ++i)
                    got += pixel16(w, rowWise ? i : 0, rowWise ? 0 : i) == 0x7FFF ? '#' : '.';
                EXPECT_EQ(got, c.after);
            }
}

TEST_F(LeadGapCommon, TheTraceEntryLooksForwardFirstWithinHalfTheWidth) {
    struct Case {
        std::string line; // the start pixel is at '^' position `start`
        int start;
        SInt32 expected;
    };
    // The result is a signed distance from the start to a dark pixel, 0 when the start is dark
    // itself and 0x7FFFFFFF when none is in reach. In "###.##.#" from 4, position 3 is nearer, yet
    // 6 wins with +2 because forward is tried first. In ".######" from 4 the dark pixel lies 4
    // back, beyond half of 7, so nothing is found.
    const Case cases[] = {
        {"##.#####", 2, 0},   {"########", 3, 0x7FFFFFFF}, {"###.##.#", 4, 2},  {"##.##.##", 3, 2},
        {"#.#####", 3, -2},   {".######", 4, 0x7FFFFFFF},  {"##.#####", 4, -2}, {".", 0, 0},
        {"#", 0, 0x7FFFFFFF},
    };
    for (short depth : {short(16), short(32)})
        for (bool rowWise : {true, false})
            for (const Case& c : cases) {
                SCOPED_TRACE(c.line + " from " + std::to_string(c.start) + (rowWise ? " row " : " column ") +
                             std::to_string(depth));
                const int n = int(c.line.size());
                const Rect r = rowWise ? Rect{0, 0, 1, short(n)} : Rect{0, 0, short(n), 1};
                GWorldPtr w = world(depth, r, 0x7FFF);
                drawLine(w, rowWise, 0, 0, c.line);
                PixMapHandle pm = GetGWorldPixMap(w);
                // The tracer gets the address of the start pixel instead of its coordinates, and
                // needs rowBytes to step along a column.
                Ptr p = reinterpret_cast<Ptr>(pixelAddress(pm, rowWise ? c.start : 0, rowWise ? 0 : c.start));
                ICLeadGap gap;
                // The same expected values hold for both depths and both directions, so the
                // distance is counted in pixels, never in bytes.
                const SInt32 got = depth == 16 ? gap.findTraceEnter(p, r, 0, rowWise, (**pm).rowBytes)
                                               : gap.findTraceEnter32(p, r, 0, rowWise, (**pm).rowBytes);
                EXPECT_EQ(got, c.expected);
            }
}

// The lead-block search against a stamp picture of a bright block: the range and the order of
// the positions tried.
class LeadBlockSearch : public LeadGapCommon {
protected:
    // An image of 40 x 40, black, with a white 6 x 8 block whose top-left corner is at `at`; the
    // object's stamp picture is the same block on its own.
    OBJ** objectOverBlock(short depth, Point at, UInt16 search) {
        image = world(depth, Rect{0, 0, 40, 40}, 0);
        for (int v = 0; v < 6; ++v)
            for (int h = 0; h < 8; ++h) paint(image, at.h + h, at.v + v, 0x7FFF);
        // The picture has 10 rows and 12 columns, with the block inset by two black pixels on each
        // side. That margin makes a shifted position differ from the image. The picture stays
        // 16-bit even when the image is 32-bit, so the search must cope with differing depths.
        GWorldPtr pic = world(16, Rect{0, 0, 10, 12}, 0);
        for (int v = 2; v < 8; ++v)
            for (int h = 2; h < 10; ++h) paint(pic, h, v, 0x7FFF);
        const Rect frame{0, 0, 10, 12};
        OBJ** o = gapObject(Rect{10, 10, 20, 22});
        q7n::obj::set<UInt16>(o, kObjLeadSearch, search);
        PicHandle p = GWorld2PicHandle(pic, &frame);
        EXPECT_NE(p, nullptr);
        (**o).picNum = 1;
        q7n::obj::setPicSlot(o, 0, p);
        return o;
    }
    void SetUp() override {
        // The base set-up must come first, as it creates the zeroed preferences block that the
        // sampling value belongs to.
        LeadGapCommon::SetUp();
        // every pixel of a 12-pixel-wide rectangle sampled
        q7n::prefs::write<SInt32>(kPrefLeadBlockSampling, 12);
    }
    // Set by objectOverBlock and replaced on each call. The worlds list owns it, so earlier images
    // also live until TearDown.
    GWorldPtr image = nullptr;
};

TEST_F(LeadBlockSearch, TheBlockIsFoundWithinTheRangeOnly) {
    // the object stands where the block's picture expects it at (12, 12); the search range is one
    // row and two columns each way
    struct Case {
        Point block; // where the block lies (v, h)
        bool found;
    };
    // The found blocks lie at (0, 0), (-1, -2), (+1, +2) and (-1, +2) from the expected place, up
    // to the corners of the range. The others miss by a single step: +3 columns, +2 rows, -3
    // columns.
    const Case cases[] = {{{12, 12}, true},  {{11, 10}, true},  {{13, 14}, true}, {{11, 14}, true},
                          {{12, 15}, false}, {{14, 12}, false}, {{12, 9}, false}};
    // a rotated object at angle 0 goes through the angled search, which then copies straight
    for (short depth : {short(16), short(32)})
        for (bool rotated : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.block.v) + "," + std::to_string(c.block.h) + " at " +
                             std::to_string(depth) + (rotated ? " rotated" : ""));
                OBJ** o = objectOverBlock(depth, c.block, 0x0102);
                if (rotated) {
                    (**o).rollRectFlag = 1;
                    (**o).rect2 = (**o).rect;
                }
                // Goes in as the starting place and comes back as the best position, so a copy is
                // passed and the object keeps its own rectangle.
                Rect r = (**o).rect;
                ICLeadGap gap;
                const SInt32 best = gap.findLeadBlock(image, o, &r);
                // Takes the picture's two-pixel margin off the block's corner and adds the
                // picture's size of 10 by 12. A block at (11, 10) gives {9, 8, 19, 20}.
                const Rect expected{short(c.block.v - 2), short(c.block.h - 2), short(c.block.v + 8),
                                    short(c.block.h + 10)};
                if (c.found) {
                    // The returned value is a sum of differences, so 0 means the picture matched
                    // at each sampled pixel. Out of range, some difference remains and the best
                    // sum stays positive.
                    EXPECT_EQ(best, 0);
                    EXPECT_EQ(r, expected);
                } else {
                    EXPECT_GT(best, 0);
                    EXPECT_NE(r, expected);
                }
            }
}

TEST_F(LeadBlockSearch, EqualSumsKeepTheFirstOfTheFifteenPositions) {
    // a black picture over a black image: every position fits equally, the first one tried wins
    OBJ** o = objectOverBlock(32, Point{30, 30}, 0x0102);
    GWorldPtr dark = world(16, Rect{0, 0, 10, 12}, 0);
    const Rect frame{0, 0, 10, 12};
    // The slot's old picture is disposed of before the slot is overwritten, since afterwards
    // nothing here would still refer to it.
    KillPicture(q7n::obj::picSlot(o, 0));
    q7n::obj::setPicSlot(o, 0, GWorld2PicHandle(dark, &frame));
    Rect r = (**o).rect;
    ICLeadGap gap;
    EXPECT_EQ(gap.findLeadBlock(image, o, &r), 0);
    // The range is 3 rows by 5 columns around (10, 10), so the first corner is 10 - 1 = 9 and 10 -
    // 2 = 8. The white block at (30, 30) lies beyond the furthest rectangle tried, which leaves
    // only black under the search.
    EXPECT_EQ(r, (Rect{9, 8, 19, 20})) << "rows outermost, from (-2, -1)";
}

TEST_F(LeadBlockSearch, ASamplingDivisorOfZeroOrLessCountsAsOne) {
    // one sample a rectangle: the search still runs and stays within its range
    for (SInt32 s : {0, -3, 1}) {
        // Overwrites the 12 written by SetUp. This must happen before the search, which is run
        // once for each value.
        q7n::prefs::write<SInt32>(kPrefLeadBlockSampling, s);
        OBJ** o = objectOverBlock(16, Point{13, 11}, 0x0102);
        Rect r = (**o).rect;
        ICLeadGap gap;
        // With so few samples several positions may fit equally well, so the test does not ask for
        // the block's true place, only for a valid sum, a position in range and an unchanged
        // height.
        EXPECT_GE(gap.findLeadBlock(image, o, &r), 0) << s;
        EXPECT_LE(std::abs(r.top - 10), 1) << s;
        EXPECT_LE(std::abs(r.left - 10), 2) << s;
        EXPECT_EQ(r.bottom - r.top, 10) << s;
    }
}

TEST_F(LeadBlockSearch, NoStampPictureLeavesTheRectangle) {
    OBJ** o = gapObject(Rect{10, 10, 20, 22});
    // A range of three each way leaves room to move, so the unchanged rectangle is due to the
    // absent picture and not to an empty range.
    q7n::obj::set<UInt16>(o, kObjLeadSearch, 0x0303);
    GWorldPtr w = world(16, Rect{0, 0, 40, 40}, 0);
    Rect r = (**o).rect;
    ICLeadGap gap;
    // 0 is also the result of a perfect match, so a caller cannot tell from the sum alone that no
    // picture was compared.
    EXPECT_EQ(gap.findLeadBlock(w, o, &r), 0);
    EXPECT_EQ(r, (**o).rect);
}

TEST_F(LeadGapCommon, ShortPointsAreAppendedAndTheLinkedObjectIsTheNGIncludedOne) {
    OBJ** o = gapObject(Rect{0, 0, 10, 40});
    OBJ** good = newObj();
    OBJ** bad = newObj();
    // With no point list yet there is nothing to search, and the answer is nullptr.
    EXPECT_EQ(linkedObjectOf(o), nullptr);
    // The first entry names no object. The other two do, and differ in type: 8 for good and 4 for
    // bad.
    const LegShortInfo entries[] = {{2, Rect{5, 7, 0, 0}, 0, 0, nullptr, {}},
                                    {8, Rect{1, 1, 4, 4}, 0, 0, good, {}},
                                    {4, Rect{1, 9, 4, 12}, 0, 0, bad, {}}};
    for (const LegShortInfo& e : entries) ASSERT_NE(addShortPoint(o, e), nullptr);
    Handle list = q7n::obj::pointMem(o);
    ASSERT_NE(list, nullptr);
    // The handle holds the entries and nothing else, so their number is the handle's size divided
    // by sizeof(LegShortInfo).
    ASSERT_EQ(GetHandleSize(list), Size(3 * sizeof(LegShortInfo)));
    LegShortInfo first;
    // Copied out of the handle because its block may move when memory is allocated. Appending
    // keeps the order, so the first entry added is at the front.
    std::memcpy(&first, *list, sizeof first);
    EXPECT_EQ(first.type, 2);
    EXPECT_EQ(first.rect, (Rect{5, 7, 0, 0}));
    // The type decides, not the position: good stands earlier in the list, yet the entry of type 4
    // is the one chosen.
    EXPECT_EQ(linkedObjectOf(o), bad);
}

TEST_F(LeadGapCommon, ConversionToTheThirdVersion) {
    struct Case {
        const char* name;
        UInt16 flags;
        SInt8 shade;
        UInt16 flagsAfter;
        SInt16 gapLevelAfter;  // from 5
        SInt16 leadLevelAfter; // from 7
        UInt16 markAfter;
    };
    // Converted flags have bit 14 set, which makes the object third version. A first-version
    // object with nothing on becomes 0xC005, and 0x0100 is carried over to 0xC105. A
    // second-version one keeps its low bits and gains 0x4200, so 0x8007 becomes 0xC207; its gap
    // level stays, but its lead level is zeroed. A third-version one keeps its flags and levels.
    const Case cases[] = {
        {"first version with options and shading", 0x0003, 2, 0xCB05, -11, 7, 0x0201},
        {"first version, nothing on", 0x0000, 0, 0xC005, -11, 7, 0x0201},
        {"first version, options, no shading", 0x0100, 0, 0xC105, -11, 7, 0x0201},
        {"second version", 0x8007, 0, 0xC207, 5, 0, 0},
        {"third version", 0x4003, 3, 0x4003, 5, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = gapObject(Rect{0, 0, 10, 40}, c.flags);
        q7n::obj::set<SInt8>(o, kObjShadeLevel, c.shade);
        q7n::obj::set<SInt16>(o, kObjGapLevel, 5);
        q7n::obj::set<SInt16>(o, kObjLeadLevel, 7);
        q7n::obj::set<SInt16>(o, kObjLeadContrast, 9);
        EXPECT_TRUE(upDateNewGapLeadStamp(o));
        EXPECT_EQ(q7n::obj::gapFlags(o), c.flagsAfter);
        EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjGapLevel), c.gapLevelAfter);
        EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLeadLevel), c.leadLevelAfter);
        EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjGapMark), c.markAfter);
        // The mark is set even for the third-version row, where the flags and levels stay as they
        // were.
        EXPECT_TRUE((**o).flags & kObjFlagChangedMark);
        if (c.flags == 0x0003) {
            EXPECT_EQ(q7n::obj::get<SInt8>(o, kObjShadeLevel), 0);
        }
        // again: nothing changes but the changed mark
        (**o).flags &= ~kObjFlagChangedMark;
        // Taken with the changed mark cleared, and the mark is cleared again before the
        // comparison, so it cannot hide or cause a difference elsewhere in the object.
        std::vector<char> before(*reinterpret_cast<char**>(o), *reinterpret_cast<char**>(o) + kObjBaseSize);
        EXPECT_TRUE(upDateNewGapLeadStamp(o));
        EXPECT_TRUE((**o).flags & kObjFlagChangedMark);
        (**o).flags &= ~kObjFlagChangedMark;
        // Converting twice must not apply the change twice: a gap level that went from 5 to -11
        // has to stay at -11. The handle is dereferenced afresh, as the block may have moved in
        // between.
        EXPECT_EQ(std::memcmp(before.data(), *o, kObjBaseSize), 0);
    }
    OBJ** rect = newObj();
    (**rect).kind = kKindRECT;
    // Another kind of object is refused and also left without the changed mark, so a false result
    // means it was not touched.
    EXPECT_FALSE(upDateNewGapLeadStamp(rect));
    EXPECT_FALSE((**rect).flags & kObjFlagChangedMark);
}

TEST_F(LeadGapCommon, TheProgramIsConvertedAfterOneQuestion) {
    RecordingPresenter answers;
    // 2 declines and 1 accepts. Declining comes first and must leave the old flags in place.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        answers.messages.clear();
        answers.answer = answer;
        OBJ** a;
        OBJ** b;
        OBJ** newer;
        {
            // The objects are spread over sides 0 and 2 while the current side is set to 1 below,
            // so the conversion has to visit sides other than the current one.
            SideScope side(0);
            a = gapObject(Rect{0, 0, 10, 40});
            newer = gapObject(Rect{0, 0, 10, 40}, 0xC005);
        }
        {
            SideScope side(2);
            b = gapObject(Rect{0, 0, 10, 40}, 0x0100);
        }
        gSide = 1;
        EXPECT_EQ(upDateSolShortType(nullptr), answer == 1);
        EXPECT_EQ(gSide, 1) << "the side is restored";
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_NE(answers.messages[0].find("older lead-gap"), std::string::npos) << answers.messages[0];
        // Both old objects follow the first-version rules: 0x0000 becomes 0xC005 and 0x0100
        // becomes 0xC105. One answer covers both sides.
        const UInt16 converted = answer == 1 ? 0xC005 : 0x0000;
        EXPECT_EQ(q7n::obj::gapFlags(a), converted);
        EXPECT_EQ(q7n::obj::gapFlags(b), answer == 1 ? 0xC105 : 0x0100);
        EXPECT_FALSE((**newer).flags & kObjFlagChangedMark) << "a third-version object is left alone";
        // Clears the program between the two answers, so that objects of this turn do not take
        // part in the next conversion.
        q7n::model::resetProgramState();
    }
    // one object, its own question
    answers.messages.clear();
    answers.answer = 1;
    OBJ** o = gapObject(Rect{0, 0, 10, 40}, 0x8000);
    // Passing an object instead of nullptr limits the conversion to that one and changes the
    // wording of the question.
    EXPECT_TRUE(upDateSolShortType(o));
    // The second-version rule again, with no low bits to carry over: 0x8000 plus 0x4200.
    EXPECT_EQ(q7n::obj::gapFlags(o), 0xC200);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("this lead-gap"), std::string::npos);
    q7n::model::resetProgramState();
    // The loop left the current side at 1. It is a global, so it is put back to 0 for the tests
    // that run afterwards.
    gSide = 0;
}

} // namespace
