// Colour replacement: the rectangles, the sample average, the matching of the list, the fill with
// its widening, retry and hole filling, and the entries that take the object's list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checks/matching/replace_color.h"
#include "checks/matching/tests/block_texture_world.h"
#include "model/objects/chip_record.h"
#include "model/objects/universal_handle.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using namespace q7n::replace;
using q7n::test::BlockTextureWorld;

bool sameColorRect(Rect a, Rect b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A 16-bit pixel of 5-bit channels, and a 16-bit colour channel of a 5-bit value.
constexpr UInt32 px16(int r, int g, int b) {
    return UInt32(r << 10 | g << 5 | b);
}
constexpr UInt16 c16(int v) {
    return UInt16(v << 11);
}

struct ListEntry {
    int r, g, b; // 5-bit values
};

// An object of rectangle r with a colour list (none when makeList is false).
struct ListObject {
    explicit ListObject(Rect r, bool makeList = true) {
        obj = q7n::obj::asObj(NewHandleClear(kObjBaseSize));
        (**obj).rect = r;
        if (makeList)
            list = reinterpret_cast<Handle>(newUniversalHandleTypes(obj, ReplaceColorTypeUniversal));
        set(kSampleSize, kDefaultSampleSize);
        set(kColorLimit, kDefaultColorLimit);
        set(kInsidePercent, kDefaultInsidePercent);
    }
    ~ListObject() {
        disposeUniversalType(obj, ReplaceColorTypeUniversal);
        disposeUniversalType(obj, kChipDataTypeUniversal);
        DisposeHandle(q7n::obj::asHandle(obj));
    }
    ListObject(const ListObject&) = delete;
    ListObject& operator=(const ListObject&) = delete;

    void set(std::size_t offset, SInt32 v) {
        if (list) std::memcpy(*list + offset, &v, 4);
    }
    void master(int r, int g, int b) {
        const UInt16 w[3] = {c16(r), c16(g), c16(b)};
        std::memcpy(*list + kMasterColor, w, 6);
    }
    void entries(const std::vector<ListEntry>& e) {
        SetHandleSize(list, Size(kEntries + kEntrySize * std::max<std::size_t>(e.size(), 1)));
        for (std::size_t i = 0; i < e.size(); ++i) {
            const UInt16 w[4] = {1, c16(e[i].r), c16(e[i].g), c16(e[i].b)};
            std::memcpy(*list + kEntries + kEntrySize * i, w, 8);
        }
        set(kEntryCount, SInt32(e.size()));
    }
    std::vector<UInt8> bytes() const { return std::vector<UInt8>(*list, *list + GetHandleSize(list)); }

    OBJ** obj = nullptr;
    Handle list = nullptr;
};

// A 16-bit world of one colour.
struct Flat16 : BlockTextureWorld {
    Flat16(Rect bounds, UInt32 colour) : BlockTextureWorld(16, 1, bounds) { fill(bounds, colour); }
};

TEST(ReplaceColor, InnerAreaAndSampleSquare) {
    struct Case {
        const char* name;
        Rect area;
        short percent, size;
        Rect inside, sample;
    } cases[] = {
        {"wide object, the defaults", {0, 0, 40, 100}, 60, 12, {0, 20, 40, 80}, {14, 44, 26, 56}},
        {"tall object keeps its width", {0, 0, 100, 40}, 60, 12, {20, 0, 80, 40}, {44, 14, 56, 26}},
        {"away from the origin", {100, 200, 140, 300}, 60, 12, {100, 220, 140, 280}, {114, 244, 126, 256}},
        {"sample cut to the shorter side", {0, 0, 5, 10}, 60, 12, {0, 2, 5, 8}, {0, 3, 5, 8}},
        {"whole area inside", {0, 0, 20, 20}, 100, 8, {0, 0, 20, 20}, {6, 6, 14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect inside{}, sample{};
        ReplaceMakeInsideRect(&c.area, &inside, &sample, c.percent, c.size);
        EXPECT_TRUE(sameColorRect(inside, c.inside))
            << inside.top << "," << inside.left << "," << inside.bottom << "," << inside.right;
        EXPECT_TRUE(sameColorRect(sample, c.sample))
            << sample.top << "," << sample.left << "," << sample.bottom << "," << sample.right;
    }
}

TEST(ReplaceColor, SampleAverageAtBothDepths) {
    // The 10 × 10 pixels inside the 12 × 12 square at (0, 0).
    struct Case {
        const char* name;
        short depth;
        int onesInRed; // pixels of the inset square whose red is 1 (5-bit) or 200 (8-bit), the rest 0
        UInt32 rest;   // the other channels of every pixel
        RGBColor expect;
    } cases[] = {
        {"16-bit, one colour widens with bit 4 copied", 16, 100, px16(0, 31, 16), {0x0842, 0xFFFF, 0x8421}},
        {"16-bit, (sum + 15) / n rounds 90 ones up", 16, 90, px16(0, 0, 0), {0x0842, 0, 0}},
        {"16-bit, (sum + 15) / n leaves 80 ones at 0", 16, 80, px16(0, 0, 0), {0, 0, 0}},
        {"32-bit, sum / n × 257",
         32,
         100,
         0x00000A14,
         {UInt16(200 * 257), UInt16(10 * 257), UInt16(20 * 257)}},
        {"32-bit, sum / n truncates", 32, 99, 0, {UInt16(198 * 257), 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockTextureWorld w(c.depth, 3, Rect{0, 0, 12, 12});
        w.fill(Rect{0, 0, 12, 12}, 0x7FFF & 0x1234); // the border is not averaged
        int ones = 0;
        for (int v = 1; v < 11; ++v)
            for (int h = 1; h < 11; ++h) {
                const bool one = ones++ < c.onesInRed;
                w.set(h, v,
                      c.depth == 16 ? (c.rest | (one ? px16(1, 0, 0) : 0))
                                    : (c.rest | (one ? 200u << 16 : 0)));
            }
        CReplaceColor rc;
        rc.sampleRect = Rect{0, 0, 12, 12};
        RGBColor got{1, 2, 3};
        ASSERT_TRUE(rc.AverageRGB(GetGWorldPixMap(w.w), &got));
        EXPECT_EQ(got.red, c.expect.red);
        EXPECT_EQ(got.green, c.expect.green);
        EXPECT_EQ(got.blue, c.expect.blue);
    }
}

TEST(ReplaceColor, EmptySampleOrInnerAreaGivesZeroAndChangesNothing) {
    // A sample square of 2 pixels or less has nothing left after its 1-pixel inset.
    for (Rect r : {Rect{10, 10, 12, 12}, Rect{10, 10, 30, 12}, Rect{10, 10, 11, 40}}) {
        Flat16 w(Rect{0, 0, 50, 50}, px16(10, 10, 10));
        ListObject o(r);
        o.entries({{10, 10, 10}});
        o.master(0, 0, 31);
        const auto before = w.bytes();
        CReplaceColor rc;
        rc.sampleRect = r;
        RGBColor kept{7, 8, 9};
        EXPECT_FALSE(rc.AverageRGB(GetGWorldPixMap(w.w), &kept));
        EXPECT_EQ(kept.red, 7);
        EXPECT_EQ(ReplaceObjColor(w.w, o.obj, r), 0);
        EXPECT_EQ(GetFlatNess(w.w, r), 0);
        EXPECT_EQ(w.bytes(), before);
    }
    // An inner area of no pixels (percent 0) paints nothing.
    Flat16 w(Rect{0, 0, 50, 50}, px16(10, 10, 10));
    ListObject o(Rect{0, 0, 40, 40});
    o.entries({{10, 10, 10}});
    o.master(0, 0, 31);
    o.set(kInsidePercent, 0);
    const auto before = w.bytes();
    EXPECT_EQ(ReplaceObjColor(w.w, o.obj, Rect{0, 0, 40, 40}), 0);
    EXPECT_EQ(w.bytes(), before);
}

TEST(ReplaceColor, MatchingOnTheHighBitsBelowTheTolerance) {
    const Rect r{0, 0, 40, 40};
    struct Case {
        const char* name;
        std::vector<ListEntry> entries;
        SInt32 widen;
        short percent;
        SInt32 matchIndex;
    } cases[] = {
        {"the same colour", {{10, 10, 10}}, 0, 100, 0},
        {"3 off: 9 is below 16", {{13, 10, 10}}, 0, 100, 0},
        {"4 off: 16 is not below 16", {{10, 14, 10}}, 0, 0, 0},
        {"4 off, widened by a quarter: 20", {{10, 14, 10}}, 1, 100, 0},
        {"4 off, widened by a half: 24", {{10, 14, 10}}, 2, 100, 0},
        {"5 off, widened by a half: 25 is not below 24", {{10, 10, 15}}, 2, 0, 0},
        {"5 off, doubled: 25 is below 32", {{10, 10, 15}}, 3, 100, 0},
        {"equal distances: the earlier entry", {{20, 20, 20}, {12, 10, 10}, {10, 12, 10}}, 0, 100, 1},
        {"the nearer later entry wins", {{12, 10, 10}, {11, 10, 10}}, 0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flat16 w(Rect{0, 0, 40, 40}, px16(10, 10, 10));
        ListObject o(r);
        o.entries(c.entries);
        o.master(0, 0, 31);
        o.set(kWidenLevel, c.widen);
        const auto before = w.bytes();
        CReplaceColor rc;
        EXPECT_EQ(rc.DoReplace(w.w, o.obj, r), c.percent);
        EXPECT_EQ(rc.matchIndex, c.matchIndex);
        if (c.percent == 0) {
            EXPECT_EQ(w.bytes(), before);
        } else {
            // The inner area (24 of 40 columns, centred) takes the master colour, the rest stays.
            EXPECT_EQ(w.get(20, 20), px16(0, 0, 31));
            EXPECT_EQ(w.get(8, 20), px16(0, 0, 31));
            EXPECT_EQ(w.get(7, 20), px16(10, 10, 10));
            EXPECT_EQ(w.get(32, 20), px16(10, 10, 10));
        }
    }
}

TEST(ReplaceColor, WideningFillsHolesAndAnEmptyFirstPassRetries) {
    const Rect r{0, 0, 40, 40};
    struct Case {
        const char* name;
        SInt32 widen;
        bool seedOff; // the seed pixel is 5 off in red (outside the tolerance, inside 4 × it)
        short passes; // fill passes of the class
        short percent;
        bool holeFilled;
    } cases[] = {
        {"plain: the hole stays", 0, false, 2, 99, false},
        {"widened: the hole is filled", 2, false, 2, 100, true},
        {"empty first pass retried at 4 × the tolerance", 0, true, 2, 99, false},
        {"no second pass", 0, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flat16 w(Rect{0, 0, 40, 40}, px16(10, 10, 10));
        // A hole of 4 × 4 white pixels away from the sample square, inside the inner area.
        w.fill(Rect{4, 4, 8, 8}, px16(31, 31, 31));
        if (c.seedOff) w.set(20, 20, px16(15, 10, 10));
        ListObject o(r);
        o.entries({{10, 10, 10}});
        o.master(0, 0, 31);
        o.set(kInsidePercent, 100);
        o.set(kWidenLevel, c.widen);
        const auto before = w.bytes();
        CReplaceColor rc;
        rc.fillPasses = c.passes;
        EXPECT_EQ(rc.DoReplace(w.w, o.obj, r), c.percent);
        if (c.percent == 0) {
            EXPECT_EQ(w.bytes(), before);
            continue;
        }
        EXPECT_EQ(w.get(20, 20), px16(0, 0, 31));
        EXPECT_EQ(w.get(39, 39), px16(0, 0, 31));
        EXPECT_EQ(w.get(5, 5), c.holeFilled ? px16(0, 0, 31) : px16(31, 31, 31));
    }
}

TEST(ReplaceColor, ThirtyTwoBitWorldsScaleTheToleranceAndClearTheTopByte) {
    const Rect r{0, 0, 40, 40};
    for (UInt32 off : {30u, 40u}) { // 900 is within 16 × 64, 1600 is not
        SCOPED_TRACE(off);
        BlockTextureWorld w(32, 1, Rect{0, 0, 40, 60});
        w.fill(Rect{0, 0, 40, 60}, 0x00505050);
        w.set(10, 20, 0x00505050 + (off << 16));
        ListObject o(r);
        const UInt16 grey = UInt16(0x50 * 257);
        const UInt16 e[4] = {1, grey, grey, grey};
        std::memcpy(*o.list + kEntries, e, 8);
        o.set(kEntryCount, 1);
        o.master(0, 0, 31);
        o.set(kInsidePercent, 100);
        EXPECT_EQ(ReplaceObjColor(w.w, o.obj, r), off == 30 ? 100 : 99);
        EXPECT_EQ(load32(w.at(20, 20)), 0x000000F8u); // the master's high bytes, top byte clear
        EXPECT_EQ(load32(w.at(10, 20)), off == 30 ? 0x000000F8u : 0x00505050u + (off << 16));
        EXPECT_EQ(load32(w.at(50, 20)), 0xFF505050u); // outside the inner area
    }
}

TEST(ReplaceColor, EntriesThatTakeTheObjectList) {
    const Rect r{0, 0, 40, 40};
    // Without a list nothing happens.
    {
        Flat16 w(Rect{0, 0, 40, 40}, px16(10, 10, 10));
        ListObject none(r, false);
        const auto before = w.bytes();
        EXPECT_EQ(ReplaceObjColor(w.w, none.obj, r), 0);
        EXPECT_EQ(ReplaceMasterPicColor(w.w, none.obj, r, RGBColor{0, 0, 0xFFFF}), 0);
        EXPECT_EQ(doPaintMaster(w.w, none.obj, r, RGBColor{0, 0, 0xFFFF}), 0);
        EXPECT_FALSE(UpdateReplacePicture(none.obj));
        EXPECT_FALSE(UpdateReplacePicture(nullptr));
        EXPECT_EQ(w.bytes(), before);
    }
    // Painting the master colour over a picture that already has it changes nothing.
    {
        Flat16 w(Rect{0, 0, 40, 40}, px16(0, 0, 31));
        ListObject o(r);
        o.entries({{10, 10, 10}});
        const auto before = w.bytes();
        EXPECT_EQ(doPaintMaster(w.w, o.obj, r, RGBColor{0, 0, 0xFFFF}), 0);
        EXPECT_EQ(w.bytes(), before);
    }
    // Another colour is painted with the given one, whatever the list holds.
    {
        Flat16 w(Rect{0, 0, 40, 40}, px16(3, 20, 7));
        ListObject o(r);
        o.entries({{10, 10, 10}});
        const auto list = o.bytes();
        EXPECT_EQ(doPaintMaster(w.w, o.obj, r, RGBColor{0, 0, 0xFFFF}), 100);
        EXPECT_EQ(w.get(20, 20), px16(0, 0, 31));
        EXPECT_EQ(ReplaceMasterPicColor(w.w, o.obj, r, RGBColor{c16(1), c16(2), c16(3)}), 100);
        EXPECT_EQ(w.get(20, 20), px16(1, 2, 3));
        EXPECT_EQ(o.bytes(), list); // the object's own list is never changed
    }
    // All stamp pictures take the list's master colour in one pass each.
    {
        Flat16 a(Rect{0, 0, 40, 40}, px16(3, 20, 7)), b(Rect{0, 0, 40, 40}, px16(9, 9, 9));
        ListObject o(r);
        o.entries({{10, 10, 10}});
        o.master(31, 0, 0);
        GWorldPtr worlds[2] = {a.w, b.w};
        doPaintMasterAll(worlds, o.obj, r, 2);
        EXPECT_EQ(a.get(20, 20), px16(31, 0, 0));
        EXPECT_EQ(b.get(20, 20), px16(31, 0, 0));
        EXPECT_EQ(a.get(2, 20), px16(3, 20, 7));
    }
}

TEST(ReplaceColor, FlatnessIsTheShareConnectedToTheCentre) {
    struct Case {
        const char* name;
        int splitColumn; // columns from here on take another colour
        short percent;
    } cases[] = {
        {"one colour", 40, 100},
        {"the left part differs", -16, 60},
        {"a quarter differs", 30, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flat16 w(Rect{0, 0, 40, 40}, px16(10, 10, 10));
        if (c.splitColumn >= 0)
            w.fill(Rect{0, short(c.splitColumn), 40, 40}, px16(31, 0, 0));
        else
            w.fill(Rect{0, 0, 40, short(-c.splitColumn)}, px16(31, 0, 0));
        const auto before = w.bytes();
        EXPECT_EQ(GetFlatNess(w.w, Rect{0, 0, 40, 40}), c.percent);
        // The centre's colour is painted over itself: the picture keeps its look.
        EXPECT_EQ(w.bytes(), before);
    }
}

TEST(ReplaceColor, ListRebuiltFromTheStampPictures) {
    const Rect frame{0, 0, 30, 30};
    Flat16 first(frame, px16(31, 0, 0)), second(frame, px16(0, 20, 4));
    for (SInt32 paint : {0, 1}) {
        SCOPED_TRACE(paint);
        ListObject o(Rect{0, 0, 30, 30});
        SetHandleSize(q7n::obj::asHandle(o.obj), objSizeForPictures(2));
        PicHandle pictures[2] = {GWorld2PicHandle(first.w, &frame), GWorld2PicHandle(second.w, &frame)};
        ASSERT_TRUE(pictures[0] && pictures[1]);
        q7n::obj::setPicSlot(o.obj, 0, pictures[0]);
        q7n::obj::setPicSlot(o.obj, 1, pictures[1]);
        (**o.obj).picNum = 2;
        // Three old entries, of which nothing is to stay.
        o.entries({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
        o.master(0, 0, 9);
        o.set(kPaintMaster, paint);
        o.set(kSpare56, 0x5656);
        const Handle before = o.list;
        ASSERT_TRUE(UpdateReplacePicture(o.obj));
        // The list is rewritten in its own place among the attachments.
        EXPECT_EQ(reinterpret_cast<Handle>(getUniversalHandle(o.obj, ReplaceColorTypeUniversal)), before);
        EXPECT_EQ(GetHandleSize(o.list), Size(q7n::replace::kListSize + kEntrySize));
        const auto b = o.bytes();
        auto word = [&](std::size_t at) {
            UInt16 w;
            std::memcpy(&w, b.data() + at, 2);
            return w;
        };
        SInt32 count, spare;
        std::memcpy(&count, b.data() + kEntryCount, 4);
        std::memcpy(&spare, b.data() + kSpare56, 4);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(spare, 0x5656);
        const UInt16 expect[2][4] = {{1, 0xFFFF, 0, 0}, {1, 0, 0xA529, 0x2108}};
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(word(kEntries + kEntrySize * i + 2 * k), expect[i][k]);
        // The master colour follows the first picture unless the list paints it.
        EXPECT_EQ(word(kMasterColor), paint ? 0 : 0xFFFF);
        EXPECT_EQ(word(kMasterColor + 4), paint ? c16(9) : 0);
        KillPicture(pictures[0]);
        KillPicture(pictures[1]);
    }
}

} // namespace

namespace {

// The swatches of an object's list along the bottom of a rectangle: the master colour as a square,
// then one disc per entry while it fits (the first always); a chip without a list shows its body
// colours one step further right.
TEST(ReplaceColor, ColourListSwatches) {
    struct Case {
        const char* name;
        short width;
        bool list;
        SInt16 kind;
        int bodyColours; // in the object's chip record; -1: no record
        long result;
        std::vector<int>
            drawn; // the colours at the swatch centres 3, 8, 13, 18, 23: index into kColours, -1 none
    };
    // 0 master red; entries green, blue, yellow; body colours cyan, magenta
    const std::vector<UInt32> kColours{0xF80000, 0x00F800, 0x0000F8, 0xF8F800, 0x00F8F8, 0xF800F8};
    const Case cases[] = {
        {"20 wide: master and two discs", 20, true, kKindRECT, -1, 3, {0, 1, 2, -1, -1}},
        {"30 wide: all three", 30, true, kKindRECT, -1, 3, {0, 1, 2, 3, -1}},
        {"10 wide: the first disc is always painted", 10, true, kKindRECT, -1, 3, {0, 1, -1, -1, -1}},
        {"a list before the chip's body colours", 30, true, kKindCHIP, 2, 3, {0, 1, 2, 3, -1}},
        {"chip body colours", 30, false, kKindCHIP, 2, 1, {-1, 4, 5, -1, -1}},
        {"chip without body colours", 30, false, kKindCHIP, 0, 0, {-1, -1, -1, -1, -1}},
        {"chip without a record", 30, false, kKindCHIP, -1, 0, {-1, -1, -1, -1, -1}},
        {"no list", 30, false, kKindRECT, 2, 0, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        ListObject o(Rect{0, 0, 12, c.width}, c.list);
        (**o.obj).kind = c.kind;
        if (c.bodyColours >= 0) {
            // the chip editor's record with the further body colours it picked
            Chip record;
            initChipParam(&record);
            ASSERT_TRUE(addChipParamUniversal(o.obj, record));
            for (int i = 0; i < c.bodyColours; ++i) {
                const UInt32 colour = kColours[std::size_t(4 + i)];
                ASSERT_TRUE(addBody_Color(o.obj, UInt8(colour >> 16), UInt8(colour >> 8), UInt8(colour)));
            }
        }
        if (c.list) {
            o.master(31, 0, 0);
            o.entries({{0, 31, 0}, {0, 0, 31}, {31, 31, 0}});
        }
        const Rect bounds{0, 0, 12, 32};
        BlockTextureWorld w(32, 1, bounds);
        w.fill(bounds, 0xFFFFFF);
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        SetGWorld(w.w, nullptr);
        const RGBColor before{0x1234, 0x5678, 0x9ABC};
        RGBForeColor(&before);
        EXPECT_EQ(DrawObjColorList(o.obj, Rect{0, 0, 12, c.width}), c.result) << c.name;
        RGBColor after{};
        GetForeColor(&after);
        SetGWorld(port, device);
        EXPECT_TRUE(after.red == before.red && after.green == before.green && after.blue == before.blue)
            << c.name;
        for (std::size_t k = 0; k < c.drawn.size(); ++k) {
            const UInt32 expected = c.drawn[k] < 0 ? 0xFFFFFF : kColours[std::size_t(c.drawn[k])];
            EXPECT_EQ(w.get(int(3 + 5 * k), 8), expected) << c.name << " swatch " << k;
        }
    }
}

} // namespace
