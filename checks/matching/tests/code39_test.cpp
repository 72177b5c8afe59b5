// Code 39 reading: the character table, the run measurement and decoding in both directions on
// generated code pictures, the object's parameters, and whole readings over joined frames of the
// simulated camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "checks/matching/code39.h"
#include "checks/matching/tests/sim_frames.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"

namespace {

using q7n::matching::code39;
using q7n::test::kBlack16;
using q7n::test::kWhite16;
using q7n::test::newWorld16;
using q7n::test::setPixel16;
using q7n::test::SimFrames;

constexpr const char* kSample = "*AOI-42 $/+%*";

std::uint16_t patternOf(char c) {
    for (const auto* e = code39; e->character; ++e)
        if (e->character == c) return e->pattern;
    ADD_FAILURE() << "no pattern for " << c;
    return 0;
}

// Element widths of the text, bar first, characters separated by a narrow gap.
std::vector<int> elements(const std::string& text, int narrow, int ratio = 3) {
    std::vector<int> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t p = patternOf(text[i]);
        for (int k = 8; k >= 0; --k) out.push_back(p & (1u << k) ? narrow * ratio : narrow);
        if (i + 1 < text.size()) out.push_back(narrow);
    }
    return out;
}

int length(const std::vector<int>& e) {
    int n = 0;
    for (int w : e) n += w;
    return n;
}

// Paints the bars from `at` onward: as columns over rows top..bottom, or (tall) as rows over
// columns left..right.
void paintBars(GWorldPtr w, const std::vector<int>& e, int at, int from, int to, bool tall) {
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (i % 2 == 0)
            for (int a = at; a < at + e[i]; ++a)
                for (int b = from; b < to; ++b)
                    tall ? setPixel16(w, b, a, kBlack16) : setPixel16(w, a, b, kBlack16);
        at += e[i];
    }
}

// A reader with a read world holding the bars at column 10 onward, rows 0..20.
struct Bench {
    CCode39 reader;
    Rect area;
    explicit Bench(const std::vector<int>& e) : area{0, 0, 20, short(length(e) + 20)} {
        reader.readWorld = newWorld16(area, kWhite16);
        paintBars(reader.readWorld, e, 10, 0, 20, false);
    }
};

TEST(Code39Table, HoldsTheStandardSetWithThreeWideElementsAndMirroredReversals) {
    CCode39 reader; // initialisation fills in the reversed patterns
    std::string order;
    std::set<std::uint16_t> seen;
    for (const auto* e = code39; e->character; ++e) {
        order += e->character;
        EXPECT_EQ(__builtin_popcount(e->pattern), 3) << e->character;
        EXPECT_LT(e->pattern, 0x200) << e->character;
        EXPECT_TRUE(seen.insert(e->pattern).second) << e->character;
        EXPECT_EQ(e->reversedPattern, q7n::matching::mirrorNineBits(e->pattern)) << e->character;
    }
    EXPECT_EQ(order, "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%");
    EXPECT_EQ(q7n::matching::mirrorNineBits(0x100), 0x001);
    EXPECT_EQ(q7n::matching::mirrorNineBits(0x094), 0x052);
}

struct ReadCase {
    const char* name;
    std::string text;
    bool turned; // the elements in reverse order: the code seen turned by 180 degrees
    short result;
    std::string codeText;
    bool reversedAfter;
};

TEST(Code39ReadCode, DecodesBothDirectionsAndKeepsTheForwardTextOfAnIncompleteReading) {
    const ReadCase cases[] = {
        {"forward", kSample, false, 1, kSample, false},
        {"turned by 180 degrees", kSample, true, 1, kSample, true},
        {"start and stop only", "**", false, 0, "**", false},
        // The forward text begins with "*" but lacks its stop; the reversed reading is no whole
        // code either, so the forward text and direction stay.
        {"no closing star", "*AB", false, 0, "*AB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = elements(c.text, 2);
        if (c.turned) std::reverse(e.begin(), e.end());
        Bench b(e);
        EXPECT_EQ(b.reader.ReadCode(b.area), c.result);
        EXPECT_EQ(std::string(b.reader.codeText), c.codeText);
        EXPECT_EQ(bool(b.reader.reversed), c.reversedAfter);
    }
}

TEST(Code39Decode, ARunOfExactlyHalfTheWidestBarIsNarrow) {
    // "*" is narrow-wide-narrow-narrow-wide-narrow-wide-narrow-narrow; the widest bar is 6.
    struct Case {
        int narrow;
        const char* text;
    } cases[] = {{3, "*"}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        CCode39 reader;
        reader.runWidths = {c.narrow, 6, c.narrow, c.narrow, 6, c.narrow, 6, c.narrow, c.narrow, 3};
        reader.runCount = 9;
        reader.widestBar = 6;
        char text[CBarCode::kTextSize];
        reader.Decode(text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Code39Decode, ReadsOnlyWholeCharactersOfMeasuredRuns) {
    // A rectangle a few columns wide measures a handful of runs: no character may be read from
    // runs past the last measured one.
    Bench b(elements(kSample, 2));
    const Rect narrow{0, 8, 20, 16};
    EXPECT_EQ(b.reader.ReadCode(narrow), 0);
    EXPECT_LT(b.reader.runCount, 8);
    EXPECT_STREQ(b.reader.codeText, "");
    EXPECT_EQ(b.reader.columnCount, 8);
}

TEST(Code39Sampling, RefusesAnAreaOfNoHeight) {
    Bench b(elements(kSample, 2));
    const Rect flat{5, 0, 5, b.area.right};
    EXPECT_EQ(b.reader.ReadCode(flat), 0);
    EXPECT_EQ(b.reader.runCount, 0);
    EXPECT_EQ(b.reader.widestBar, 0);
    EXPECT_FALSE(b.reader.barSeen);
}

TEST(Code39Sampling, MeasuresTheRedBitsOnlyAndSkipsABarCutByTheLeftEdge) {
    // 32-bit pixels with alpha 255 and 16-bit pixels with the top bit set: a black pixel stays dark.
    const Rect bounds{0, 0, 2, 6};
    GWorldPtr deep = nullptr;
    ASSERT_EQ(NewGWorld(&deep, 32, &bounds, nullptr, nullptr, 0), 0);
    PixMapHandle pm = GetGWorldPixMap(deep);
    const std::uint8_t reds[6] = {0, 255, 0, 0, 255, 255};
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 6; ++h) {
            auto* p = reinterpret_cast<std::uint8_t*>((*pm)->baseAddr) + v * (*pm)->rowBytes + 4 * h;
            p[0] = 255, p[1] = reds[h], p[2] = 0, p[3] = 0;
        }
    GWorldPtr flat = newWorld16(bounds, 0x8000 | kWhite16);
    for (int h : {0, 2, 3})
        for (int v = 0; v < 2; ++v) setPixel16(flat, h, v, 0x8000);

    for (GWorldPtr w : {deep, flat}) {
        CCode39 reader;
        reader.readWorld = w;
        reader.Sampling(bounds);
        EXPECT_EQ(reader.levels()[0], 0);
        EXPECT_EQ(reader.levels()[1], 31);
        // Column 0 is a bar cut by the edge; the bar of columns 2 and 3 is run 0, then the space.
        EXPECT_EQ(reader.runCount, 1);
        EXPECT_EQ(reader.runs()[0], 2);
        EXPECT_EQ(reader.runs()[1], 2);
        EXPECT_EQ(reader.widestBar, 2);
        reader.readWorld = nullptr;
        DisposeGWorld(w);
    }
}

// An object over a code area with its stored reading parameters.
struct CodeObject {
    OBJ** obj;
    explicit CodeObject(Rect r, LongPoint move, UInt16 margins = 0, SInt16 level = 0, SInt16 offsetH = 0,
                        SInt16 offsetV = 0) {
        obj = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
        OBJ& o = **obj;
        o.rect = r;
        o.moveX = move.h;
        o.moveY = move.v;
        o.searchMargins = margins;
        std::memcpy(reinterpret_cast<char*>(&o) + 64, &level, 2);
        o.badMarkY = offsetV;
        o.badMarkX = offsetH;
    }
    ~CodeObject() { DisposeHandle(reinterpret_cast<Handle>(obj)); }
};

TEST(Code39SetParam, TakesAreaMarginsLevelAndMovePointFromTheObject) {
    SimFrames sim(Rect{0, 0, 10, 10});
    struct Case {
        UInt16 margins;
        SInt16 offsetH, offsetV;
        short marginX, marginY;
        Rect codeRect;
        bool vertical;
    } cases[] = {
        {0, 0, 0, 32, 32, {10, 20, 50, 120}, false},
        {0x0500, 0, 0, 0, 5, {10, 20, 50, 120}, false},
        {0x0007, 100, 0, 7, 0, {10, 20, 50, 140}, false}, // 100 stage units = 20 pixels
        {0, 0, -500, 32, 32, {-90, 20, 50, 120}, true},   // the area reaches 100 pixels up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margins);
        CodeObject o({10, 20, 50, 120}, {1234, -56}, c.margins, -3, c.offsetH, c.offsetV);
        CCode39 reader;
        reader.SetParam(reinterpret_cast<void**>(o.obj));
        EXPECT_EQ(reader.marginX, c.marginX);
        EXPECT_EQ(reader.marginY, c.marginY);
        EXPECT_EQ(reader.levelOffset, -3);
        EXPECT_EQ(reader.stagePos.h, 1234);
        EXPECT_EQ(reader.stagePos.v, -56);
        EXPECT_TRUE(EqualRect(&reader.codeRect, &c.codeRect));
        EXPECT_EQ(bool(reader.vertical), c.vertical);
    }
    CCode39 reader;
    reader.SetParam(nullptr);
    EXPECT_EQ(reader.marginX, 32);
}

// Whole readings through the joined frames: the board carries the code at board pixels, the
// object's area is given in frame pixels of the start field (board (0, 0) at tv's top-left).
TEST(ReadBarcode39, ReadsInOneFrameOverTwoJoinedFramesAndTall) {
    struct Case {
        const char* name;
        bool tall;
        int rightPastFrame; // the area ends this many pixels right of the frame (horizontal)
        std::size_t visits;
    } cases[] = {
        {"inside one frame", false, -20, 2},
        {"one pixel past the right edge", false, 1, 3},
        {"tall, over two frames one above the other", true, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimFrames sim(Rect{-100, -100, 900, 900});
        const short tvW = short(sim.tv.right - sim.tv.left);
        const auto e = elements(kSample, c.tall ? 2 : 1);
        const short len = short(length(e));
        Rect area;
        if (c.tall) {
            // Bars are rows from board row 20 onward, columns 100..160.
            paintBars(sim.board, e, 20, 100, 160, true);
            area = Rect{short(sim.tv.top + 10), short(sim.tv.left + 95), short(sim.tv.top + 30 + len),
                        short(sim.tv.left + 165)};
        } else {
            const short right = short(tvW + c.rightPastFrame); // board column of the area's right
            const short left = short(right - len - 20);
            paintBars(sim.board, e, left + 10, 60, 120, false);
            area = Rect{short(sim.tv.top + 55), short(sim.tv.left + left), short(sim.tv.top + 125),
                        short(sim.tv.left + right)};
        }
        CodeObject o(area, SimFrames::kStart);
        char text[CBarCode::kTextSize];
        EXPECT_TRUE(ReadBarcode39(o.obj, text));
        EXPECT_STREQ(text, kSample);
        EXPECT_EQ(sim.visits.size(), c.visits);
    }
}

TEST(ReadBarcode39, AFailedCaptureOrNoCodeGivesTheErrorText) {
    for (int failAt : {-1, 0, 1}) {
        SCOPED_TRACE(failAt);
        SimFrames sim(Rect{0, 0, 400, 400});
        sim.failAt = failAt; // -1: every capture works but the board shows no code
        CodeObject o(Rect{short(sim.tv.top + 20), short(sim.tv.left + 20), short(sim.tv.top + 60),
                          short(sim.tv.left + 200)},
                     SimFrames::kStart);
        char text[CBarCode::kTextSize];
        EXPECT_FALSE(ReadBarcode39(o.obj, text));
        EXPECT_STREQ(text, "BarCode Read Error");
    }
}

} // namespace
