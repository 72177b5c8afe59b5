/*
 * Turns frame lists in the editor's dictionary form into masks, parameter slots and level tables,
 * and checks the results pixel by pixel. Small builders make the lists, and Record passes them
 * through MakeHistFrames and reads the mask words, in which frame k owns bit k. World supplies
 * pictures and Returned owns the worlds that come back, so both are disposed of at the end of a
 * scope. Level counts and the dominant colour land in the globals histData and newItemRGB, so a
 * test must make its own call before it reads them. Outlines count y upwards, while masks and
 * worlds count rows downwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/learndiff/hist_frame_masks.h"
#include "checks/learndiff/hist_levels.h"
#include "checks/learndiff/hist_object.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace hist = q7n::hist;
namespace plist = q7n::plist;

// Named, so that the helpers stay apart from those of the other tests in one batch.
namespace hist_frame_masks_test {
namespace {

// ---- Frame lists as the editor makes them ----------------------------------------------------

plist::Value header(NSRect view, int kind, int inset = 0) {
    // The order is fixed: the view area first, the tool kind at position 4 and the inset
    // percentage at position 7. A value in another place would be read as something else.
    return plist::Array{view.origin.x, view.origin.y, view.size.width, view.size.height, kind, 1.0, 0, inset};
}

// The window edges are fractions of the full level range, whereas the OK share counts up to 100.
plist::Value paramSet(double lower, double upper, double ok, const char* item = "GRAY", int matchNG = 0) {
    return plist::Dict{
        {"lower2", lower}, {"upper2", upper}, {"okpercent2", ok}, {"itemRGB2", item}, {"xx2", matchNG}};
}

// A frame of a rectangle or oval outline drawn in the view area.
plist::Value shapeFrame(NSRect view, NSRect outline, int kind = hist::kToolRect, int inset = 0,
                        plist::Array params = {}) {
    // The first element describes the area the outline was drawn in, the second the outline
    // itself. The mapping to the object needs both, because it scales by the ratio of the sizes.
    plist::Dict d{{"frameArray", plist::Array{header(view, kind, inset),
                                              plist::Array{outline.origin.x, outline.origin.y,
                                                           outline.size.width, outline.size.height}}},
                  {"xx", 1},
                  {"gpNum", 0},
                  {"or_and", 0},
                  {"flag", 0},
                  {"offX", 0},
                  {"offY", 0}};
    // Without sets the key is left out altogether, so a plain frame has no parameter list, not
    // even an empty one.
    if (!params.empty()) d["paramArray"] = std::move(params);
    return d;
}

// The second element is a list of points here, where a rectangle or oval has its four numbers. The
// outline isn't closed for the caller, who repeats the first point at the end.
plist::Value pointFrame(NSRect view, const std::vector<NSPoint>& points, int kind = hist::kToolPolygon) {
    plist::Array pts;
    for (NSPoint p : points) pts.push_back(plist::Array{p.x, p.y});
    return plist::Dict{{"frameArray", plist::Array{header(view, kind), pts}}, {"xx", 1}};
}

const NSRect kView100 = NSMakeRect(0, 0, 100, 100);

// Leaves selectedPic unset; the inner zone test, which depends on it, fills it in itself.
hist::HistImageView viewOf(NSImagePtr shown, NSImagePtr named = nullptr, NSImagePtr main = nullptr) {
    hist::HistImageView v;
    v.shown = std::move(shown);
    v.named = std::move(named);
    v.mainImage = std::move(main);
    return v;
}

// ---- Worlds ----------------------------------------------------------------------------------

struct World {
    explicit World(short width, short height) {
        // A Rect lists top, left, bottom, right, so the height comes before the width.
        Rect r{0, 0, height, width};
        NewGWorld(&w, 32, &r, nullptr, nullptr, 0);
    }
    // The pointer stays null if the world could not be made, and then there is nothing to dispose
    // of.
    ~World() {
        if (w) DisposeGWorld(w);
    }
    // A copy would dispose of the same world a second time.
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Pixels are four bytes with alpha first. The row stride is asked from the pixel map, because
    // rows can be padded beyond width times 4.
    UInt8* at(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(w);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
    }
    // The bounds start at 0,0, so right and bottom serve as width and height.
    void fill(const std::function<void(int h, int v, UInt8* argb)>& f) const {
        Rect r{};
        GetPortBounds(w, &r);
        for (int v = 0; v < r.bottom; ++v)
            for (int h = 0; h < r.right; ++h) f(h, v, at(h, v));
    }
    GWorldPtr w = nullptr;
};

// Owns a world a function under test returned.
struct Returned {
    // Accepts null, as some functions answer with it; a test has to assert w before it calls
    // white, which dereferences it.
    explicit Returned(GWorldPtr g) : w(g) {}
    ~Returned() {
        if (w) DisposeGWorld(w);
    }
    Returned(const Returned&) = delete;
    Returned& operator=(const Returned&) = delete;
    // A pixel counts as white when red, green and blue are all non-zero; alpha is ignored.
    bool white(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(w);
        const UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
        return p[1] && p[2] && p[3];
    }
    GWorldPtr w;
};

void setRGB(UInt8* p, UInt8 r, UInt8 g, UInt8 b) {
    p[0] = 255;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

// A record built by MakeHistFrames, freed with its mask.
struct Record {
    // The record is zeroed by its member initializer before MakeHistFrames fills it, so places
    // past the last frame read as 0.
    Record(const plist::Array& frames, Rect rect) { hist::MakeHistFrames(frames, &rec, rect); }
    ~Record() { freeHistMask(&rec); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Coordinates run from the top left of the mask, unlike the bounds of a frame, which are
    // relative to the object's centre.
    UInt32 bits(int h, int v) const { return histMaskBits(histMaskView(&rec), h, v); }
    // The pixels whose mask word carries the bit.
    long pixelsWith(UInt32 bit) const {
        // The argument is the bit's value, not the frame's index: the fourth frame is asked for
        // with 1u << 3.
        const vImage_Buffer m = histMaskView(&rec);
        long n = 0;
        for (vImagePixelCount v = 0; v < m.height; ++v)
            for (vImagePixelCount h = 0; h < m.width; ++h)
                n += (histMaskBits(m, long(h), long(v)) & bit) != 0;
        return n;
    }
    HistFrames rec{};
};

// The arguments follow the field order of Rect, with the vertical edge first in each pair.
void expectRect(const Rect& r, short top, short left, short bottom, short right) {
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.bottom, bottom);
    EXPECT_EQ(r.right, right);
}

// ---- The frame record --------------------------------------------------------------------------

TEST(HistFrameMasks, InsetRingLeavesTheInnerSquareOutAndKeepsTheOuterBounds) {
    // An inset of 50 percent leaves an inner square half as wide: 50 of 100 pixels with a margin
    // of 25 on each side, so columns and rows 25 to 74 are empty.
    const plist::Array frames{shapeFrame(kView100, kView100, hist::kToolRect, 50)};
    Record r(frames, Rect{10, 20, 110, 120});
    ASSERT_EQ(r.rec.count, 1);
    const vImage_Buffer m = histMaskView(&r.rec);
    ASSERT_EQ(m.width, 100u);
    ASSERT_EQ(m.height, 100u);
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 100; ++h) {
            const bool inner = h >= 25 && h < 75 && v >= 25 && v < 75;
            ASSERT_EQ(r.bits(h, v), inner ? 0u : 1u) << h << "," << v;
        }
    // The object spans 20 to 120 across and its centre is 70, so the left edge is 20 - 70 = -50.
    // The hole in the middle doesn't shrink the bounds.
    expectRect(r.rec.frames[0].bounds, -50, -50, 50, 50);
    EXPECT_FLOAT_EQ(r.rec.frames[0].boundsF.left, -50);
    EXPECT_FLOAT_EQ(r.rec.frames[0].boundsF.width, 100);
    EXPECT_EQ(r.rec.frames[0].toolKind, hist::kToolRect);
    EXPECT_EQ(r.rec.frames[0].insetPercent, 50);
}

TEST(HistFrameMasks, OverlappingFramesCarryBothBitsAndEachKeepsItsOwnBounds) {
    // The second frame starts at column 40, so columns 40 to 59 lie in both and carry 1 | 2 = 3.
    // Relative to the centre at 50 it starts at -10.
    const plist::Array frames{shapeFrame(kView100, NSMakeRect(0, 0, 60, 100)),
                              shapeFrame(kView100, NSMakeRect(40, 0, 60, 100))};
    Record r(frames, Rect{0, 0, 100, 100});
    ASSERT_EQ(r.rec.count, 2);
    EXPECT_EQ(r.bits(10, 50), 1u);
    EXPECT_EQ(r.bits(50, 50), 3u);
    EXPECT_EQ(r.bits(90, 50), 2u);
    expectRect(r.rec.frames[0].bounds, -50, -50, 50, 10);
    expectRect(r.rec.frames[1].bounds, -50, -10, 50, 50);
}

// The outline is drawn in a view area with y upwards: a triangle along the view's top edge covers
// the top rows of the object, mapped by the ratio of the sizes.
TEST(HistFrameMasks, PointOutlinesMapFromTheViewAreaWithYUpwards) {
    // The view is twice the object's size, so the apex at 100,100 maps to column 50, row 50. At
    // row 20 the left edge of the triangle is near column 20, which leaves column 2 outside.
    const NSRect view = NSMakeRect(0, 0, 200, 200);
    // A stroke whose points close on themselves is filled just as a polygon is.
    for (int kind : {hist::kToolPolygon, hist::kToolStroke}) {
        SCOPED_TRACE(kind);
        const plist::Array frames{pointFrame(view, {{0, 200}, {200, 200}, {100, 100}, {0, 200}}, kind)};
        Record r(frames, Rect{0, 0, 100, 100});
        EXPECT_EQ(r.bits(50, 2), 1u);  // top row, middle
        EXPECT_EQ(r.bits(50, 48), 1u); // just above the apex
        EXPECT_EQ(r.bits(50, 60), 0u);
        EXPECT_EQ(r.bits(2, 20), 0u);
        // Pixel centres on the slanted edges may fall either way; the apex row ends the bounds.
        const Rect b = r.rec.frames[0].bounds;
        EXPECT_EQ(b.top, -50);
        EXPECT_GE(b.bottom, -2);
        EXPECT_LE(b.bottom, 0);
    }
}

TEST(HistFrameMasks, OvalCoversItsCentreButNotTheCornersOfItsRectangle) {
    const plist::Array frames{shapeFrame(kView100, kView100, hist::kToolOval)};
    Record r(frames, Rect{0, 0, 100, 100});
    EXPECT_EQ(r.bits(50, 50), 1u);
    EXPECT_EQ(r.bits(50, 1), 1u);
    // These points are about 67 pixels from the centre, well beyond the radius of 50, while column
    // 50 at row 1 is still inside.
    for (auto [h, v] : {std::pair{2, 2}, {97, 2}, {2, 97}, {97, 97}})
        EXPECT_EQ(r.bits(h, v), 0u) << h << "," << v;
    // The tolerance of 100 pixels around 7854 leaves room for how pixels on the edge are rounded.
    const long area = r.pixelsWith(1);
    EXPECT_NEAR(double(area), 3.14159 * 50 * 50, 100);
}

// Frames without an outline keep their index and bit: the frames after them are not shifted.
TEST(HistFrameMasks, FramesWithoutOutlineTakeABitButNoPixels) {
    // Three ways to have no outline: a third element in the frame array, a tool kind of 4, and no
    // frame array at all.
    plist::Value threeElements = shapeFrame(kView100, kView100);
    (*threeElements.dict())["frameArray"].array()->push_back(plist::Array{});
    plist::Value noFrameArray = shapeFrame(kView100, kView100);
    noFrameArray.dict()->erase("frameArray");
    const plist::Array frames{threeElements, shapeFrame(kView100, kView100, 4), noFrameArray,
                              shapeFrame(kView100, NSMakeRect(0, 0, 10, 10))};
    Record r(frames, Rect{0, 0, 100, 100});
    ASSERT_EQ(r.rec.count, 4);
    // An empty frame has bounds of zero width, so it can be told from a drawn one without reading
    // the mask.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.pixelsWith(1u << k), 0);
        EXPECT_EQ(r.rec.frames[k].bounds.right - r.rec.frames[k].bounds.left, 0);
    }
    EXPECT_EQ(r.rec.frames[0].toolKind, 0xA0); // the marker of a frame without outline
    // A well-formed array keeps its own tool kind even though it gives no outline.
    EXPECT_EQ(r.rec.frames[1].toolKind, 4);
    EXPECT_EQ(r.pixelsWith(1u << 3), 100);
    // The outline sits at the view's origin, and with y upwards that is rows 90 to 99. Bit 3 has
    // the value 8, which proves that the frame kept its place in the list.
    EXPECT_EQ(r.bits(5, 95), 8u); // the bottom-left corner of the view area
}

TEST(HistFrameMasks, BoundsAreRelativeToTheTruncatedCentre) {
    // With odd sizes the centre is cut: 101 / 2 gives 50 and 51 / 2 gives 25. The bounds are
    // therefore uneven, from -50 to 51 across and from -25 to 26 down.
    const plist::Array frames{shapeFrame(NSMakeRect(0, 0, 101, 51), NSMakeRect(0, 0, 101, 51))};
    Record r(frames, Rect{0, 0, 51, 101});
    expectRect(r.rec.frames[0].bounds, -25, -50, 26, 51);
}

TEST(HistFrameMasks, EntriesTakeTheFrameKeysAsLowBytes) {
    plist::Value f = shapeFrame(kView100, kView100);
    // The changes go in through this reference, and they must be made before the frame is copied
    // into the list for the record.
    plist::Dict& d = *f.dict();
    d["xx"] = 3;
    d["gpNum"] = 257; // low byte 1
    d["or_and"] = 1;
    // Fractions are cut off, so 2.9 is stored as 2.
    d["compare"] = 2.9;
    plist::Value bare = shapeFrame(kView100, kView100);
    // Missing keys must read as 0. The compare key needs no erasing, because shapeFrame never
    // writes it.
    for (const char* key : {"xx", "gpNum", "or_and"}) bare.dict()->erase(key);
    Record r(plist::Array{f, bare}, Rect{0, 0, 100, 100});
    const HistFrameEntry& e = r.rec.frames[0];
    EXPECT_EQ(e.frameNumber, 3);
    EXPECT_EQ(e.orNumber, 1);
    EXPECT_EQ(e.allSets, 1);
    EXPECT_EQ(e.compare, 2);
    const HistFrameEntry& b = r.rec.frames[1];
    EXPECT_EQ(b.frameNumber + b.orNumber + b.allSets + b.compare, 0);
}

TEST(HistFrameMasks, ListsLongerThanTheRecordKeep31FramesAnd31Sets) {
    plist::Array sets;
    // The OK share carries the set's number, so a slot shows which set it was filled from.
    for (int j = 0; j < 40; ++j) sets.push_back(paramSet(0.0, 1.0, double(j)));
    plist::Array frames;
    // Frame k covers column k alone, so one pixel of a column tells whether that frame was taken.
    for (int k = 0; k < 40; ++k)
        frames.push_back(shapeFrame(kView100, NSMakeRect(float(k), 0, 1, 100), hist::kToolRect, 0, sets));
    Record r(frames, Rect{0, 0, 100, 100});
    EXPECT_EQ(r.rec.count, hist::kMaxFrames);
    // Index 30 is the last one filled, for frames and for sets. The entry and the slot at 31 stay
    // zero, and column 35 has no bit because its frame was dropped.
    EXPECT_EQ(r.rec.frames[30].setCount, hist::kMaxSets);
    EXPECT_FLOAT_EQ(r.rec.frames[30].slots[30].okPercent, 30);
    EXPECT_EQ(r.rec.frames[31].setCount, 0);
    EXPECT_FLOAT_EQ(r.rec.frames[30].slots[31].okPercent, 0);
    EXPECT_EQ(r.bits(30, 50), 1u << 30);
    EXPECT_EQ(r.bits(35, 50), 0u);
}

TEST(HistFrameMasks, ParameterSlotsTakeTheSetsInOrder) {
    struct Case {
        const char* item;
        UInt8 channel;
    };
    // Colour names map to channels 1 to 3; both GRAY and RGB give channel 0.
    const Case cases[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 3}, {"GRAY", 0}, {"RGB", 0}};
    plist::Array sets;
    // Of 0x103 only the low byte is kept, which is why 3 is expected below.
    for (const Case& c : cases) sets.push_back(paramSet(0.25, 0.75, 60, c.item, 0x103));
    HistParamSlot slots[hist::kSlots]{};
    // These two fields hold results of a check, not parameters. Refilling the slots must not wipe
    // them, so they start non-zero.
    slots[0].percent = 77;
    slots[0].ngMark = 1;
    EXPECT_EQ(hist::MakeHistCheckParam(shapeFrame(kView100, kView100, 1, 0, sets), slots), std::size(cases));
    for (std::size_t j = 0; j < std::size(cases); ++j) {
        SCOPED_TRACE(cases[j].item);
        EXPECT_EQ(slots[j].channel, cases[j].channel);
        EXPECT_FLOAT_EQ(slots[j].lower, 0.25f);
        EXPECT_FLOAT_EQ(slots[j].upper, 0.75f);
        EXPECT_FLOAT_EQ(slots[j].okPercent, 60);
        EXPECT_EQ(slots[j].matchNG, 3);
    }
    // The results of the last check stay.
    EXPECT_EQ(slots[0].percent, 77);
    EXPECT_EQ(slots[0].ngMark, 1);

    plist::Value none = shapeFrame(kView100, kView100);
    // A missing list and an empty one both count as no sets.
    EXPECT_EQ(hist::MakeHistCheckParam(none, slots), 0);
    (*none.dict())["paramArray"] = plist::Array{};
    EXPECT_EQ(hist::MakeHistCheckParam(none, slots), 0);
}

// ---- Mask worlds and level tables ---------------------------------------------------------------

TEST(HistFrameMasks, MaskWorldMovesByTheTrialOffsetWithYDownwards) {
    // The square is centred, so it lies on rows 40 to 59 whichever way y runs. A wrong sign then
    // shows up in the moved mask alone.
    const plist::Value f = shapeFrame(kView100, NSMakeRect(40, 40, 20, 20));
    // Points into f, which has to outlive the calls below.
    const plist::Value* fa = f.find("frameArray");
    Returned still(hist::getPathDrawedWorld(fa, Rect{5, 5, 105, 105}, NSMakePoint(0, 0)));
    // An offset of 3 moves the columns to 43 to 62. With y downwards, -2 moves the rows up, to 38
    // to 57.
    Returned moved(hist::getPathDrawedWorld(fa, Rect{5, 5, 105, 105}, NSMakePoint(3, -2)));
    ASSERT_TRUE(still.w && moved.w);
    Rect b{};
    GetPortBounds(moved.w, &b);
    // The object starts at 5,5, but the returned world has its origin at 0,0 and keeps just the
    // size.
    expectRect(b, 0, 0, 100, 100);
    for (int v = 0; v < 100; ++v)
        for (int h = 0; h < 100; ++h) {
            ASSERT_EQ(still.white(h, v), h >= 40 && h < 60 && v >= 40 && v < 60) << h << "," << v;
            ASSERT_EQ(moved.white(h, v), h >= 43 && h < 63 && v >= 38 && v < 58) << h << "," << v;
        }
    // No outline: all black.
    Returned none(hist::getPathDrawedWorld(nullptr, Rect{0, 0, 10, 10}, NSMakePoint(0, 0)));
    ASSERT_TRUE(none.w);
    EXPECT_FALSE(none.white(5, 5));
}

// A picture whose left half is red and right half grey; the frame covers the left half.
NSImagePtr halfRedPicture() {
    World w(40, 20);
    w.fill([](int h, int, UInt8* p) {
        if (h < 20)
            setRGB(p, 200, 10, 10);
        else
            setRGB(p, 100, 100, 100);
    });
    return GWorldToNSImage(w.w);
}

TEST(HistFrameMasks, LevelTableOfAFrameCountsItsPixelsAndNamesTheDominantColour) {
    const NSImagePtr picture = halfRedPicture();
    // The outline covers 20 by 20 pixels, which gives the 400 counted in each channel.
    const plist::Value f = shapeFrame(NSMakeRect(0, 0, 40, 20), NSMakeRect(0, 0, 20, 20));
    SInt32 table[hist::kTableSize];
    // Filled with a pattern so that the exact counts below prove the table is cleared before
    // counting.
    std::memset(table, 0x55, sizeof table);
    newItemRGB = 0;
    hist::getHistDataFromImage(f.find("frameArray"), picture.get(), table, NSMakePoint(0, 0));
    // A bin spans 8 levels and each channel has its own block of bins. Red 200 falls in bin 25 and
    // green 10 in bin 1.
    EXPECT_EQ(table[hist::kBins * hist::kChannelRed + 200 / 8], 400);
    EXPECT_EQ(table[hist::kBins * hist::kChannelGreen + 10 / 8], 400);
    // The grey block comes first, so it needs no offset. Its bin is the mean of the three channel
    // bins: (25 + 1 + 1) / 3 = 9.
    EXPECT_EQ(table[(200 / 8 + 10 / 8 + 10 / 8) / 3], 400);
    EXPECT_EQ(table[hist::kBins * hist::kChannelRed + 100 / 8], 0); // the grey half is outside
    EXPECT_EQ(newItemRGB, hist::kDominantRed);

    // Moved 20 to the right by its trial offset the frame sees the grey half.
    hist::getHistDataFromImage(f.find("frameArray"), picture.get(), table, NSMakePoint(20, 0));
    // Grey 100 falls in bin 12. The table is not refilled with the pattern between the calls, and
    // the dominant colour has to change from red to none.
    EXPECT_EQ(table[hist::kBins * hist::kChannelRed + 100 / 8], 400);
    EXPECT_EQ(newItemRGB, hist::kDominantNone);
}

TEST(HistFrameMasks, EditorTablesComeFromTheMainImageElseTheNamedOneAndNeedAShownImage) {
    const NSImagePtr red = halfRedPicture();
    World g(40, 20);
    g.fill([](int, int, UInt8* p) { setRGB(p, 100, 100, 100); });
    const NSImagePtr grey = GWorldToNSImage(g.w);
    plist::Value f = shapeFrame(NSMakeRect(0, 0, 40, 20), NSMakeRect(0, 0, 20, 20));
    // Only the red picture has pixels in this bin, so 400 names the image that was read; the grey
    // one would give 0.
    const int redBin = hist::kBins * hist::kChannelRed + 200 / 8;

    struct Case {
        const char* name;
        hist::HistImageView view;
        SInt32 expected;
    };
    // The main image is preferred, then the named one. The shown image is a condition, not a
    // source: alone it gives no table.
    const Case cases[] = {
        {"main image wins", viewOf(grey, grey, red), 400},
        {"named image without main", viewOf(grey, red), 400},
        {"no image shown", viewOf(nullptr, red, red), -1},
        {"shown image without name or main", viewOf(grey), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No count can be -1, so finding it afterwards means that the table was not written.
        histData[redBin] = -1;
        hist::getHistData(c.view, f.find("frameArray"), NSMakePoint(0, 0));
        EXPECT_EQ(histData[redBin], c.expected);
    }

    // getHist reads the trial offset of the frame: 20 to the right lands on the grey half.
    (*f.dict())["offX"] = 20;
    // Takes the frame itself, not its frame array, since the offset is stored beside the array.
    hist::getHist(viewOf(grey, nullptr, red), f);
    // The last case above left -1 here, so a 0 also shows that the table was written.
    EXPECT_EQ(histData[redBin], 0);
    EXPECT_EQ(histData[hist::kBins * hist::kChannelRed + 100 / 8], 400);
}

// ---- Trial results -------------------------------------------------------------------------------

TEST(HistFrameMasks, TrialResultsAreWrittenAsSigned8BitNumbersInsideTheList) {
    plist::Array frames{shapeFrame(kView100, kView100), shapeFrame(kView100, kView100)};
    // The offsets are cut to one signed byte: 0xFE becomes -2, and 259 is 256 + 3 and becomes 3.
    hist::setArrayFlag(frames, 1, 4, 0xFE, 259);
    EXPECT_EQ(frames[1].find("flag")->number(), 4);
    EXPECT_EQ(frames[1].find("offX")->number(), -2);
    EXPECT_EQ(frames[1].find("offY")->number(), 3);
    EXPECT_EQ(frames[0].find("offX")->number(), 0);
    const plist::Array before = frames;
    // The list has two frames, so 2 is just past its end. Such an index, like a negative one,
    // leaves the list as it was.
    hist::setArrayFlag(frames, 2, 1, 1, 1);
    hist::setArrayFlag(frames, -1, 1, 1, 1);
    EXPECT_EQ(frames, before);
}

TEST(HistFrameMasks, EditorRecordsLeaveToolKindAndInsetZero) {
    World w(100, 100);
    const hist::HistImageView view = viewOf(GWorldToNSImage(w.w));
    // The header names an oval and an inset of 20, so the zeros expected below show that this path
    // doesn't copy them.
    const plist::Array frames{shapeFrame(kView100, kView100, hist::kToolOval, 20)};
    // No object rectangle is passed on this path, and the mask still comes out 100 wide.
    hist::HistFramesPtr rec = hist::MakeHistCheckData(frames, view);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->count, 1);
    EXPECT_EQ(rec->frames[0].toolKind, 0);
    EXPECT_EQ(rec->frames[0].insetPercent, 0);
    EXPECT_EQ(histMaskView(rec.get()).width, 100u);
    // A view without images gives no record, so callers have to test the pointer.
    EXPECT_FALSE(hist::MakeHistCheckData(frames, hist::HistImageView{}));
}

// ---- Inner zone ----------------------------------------------------------------------------------

TEST(HistFrameMasks, InnerZonePaintsTheFramePixelsInsideTheWindow) {
    // Columns 0..9 dark grey, 10..19 light grey; the frame covers the whole picture.
    World w(20, 10);
    // As fractions of 255, level 40 is about 0.16 and level 220 about 0.86, so the window from 0.5
    // to 1.0 takes in the right half alone.
    w.fill([](int h, int, UInt8* p) {
        const UInt8 l = h < 10 ? 40 : 220;
        setRGB(p, l, l, l);
    });
    hist::HistImageView view;
    view.selectedPic = GWorldToNSImage(w.w);
    const plist::Array frames{shapeFrame(NSMakeRect(0, 0, 20, 10), NSMakeRect(0, 0, 20, 10))};

    // Returns a new world, which Returned disposes of.
    Returned zone(hist::PaintInnerZone(frames, 0, view, hist::kChannelGray, 0.5f, 1.0f));
    ASSERT_TRUE(zone.w);
    PixMapHandle pm = GetGWorldPixMap(zone.w);
    auto px = [&](int h, int v) {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
    };
    // Inside the window: painted yellow (blue cleared); outside: the picture's pixel.
    EXPECT_EQ(px(15, 5)[3], 0);
    EXPECT_EQ(px(15, 5)[1], 255);
    EXPECT_EQ(px(5, 5)[1], 40);
    EXPECT_EQ(px(5, 5)[3], 40);
    // The call also fills the editor's table: ten columns of ten rows give 100 pixels in each of
    // the two bins, inside the window or not.
    EXPECT_EQ(histData[220 / 8], 100);
    EXPECT_EQ(histData[40 / 8], 100);

    // The list has one frame, so -1 and 1 lie just outside it. These calls and the one without a
    // picture return null, which leaves nothing to dispose of.
    EXPECT_EQ(hist::PaintInnerZone(frames, -1, view, 0, 0, 1), nullptr);
    EXPECT_EQ(hist::PaintInnerZone(frames, 1, view, 0, 0, 1), nullptr);
    EXPECT_EQ(hist::PaintInnerZone(frames, 0, hist::HistImageView{}, 0, 0, 1), nullptr);
}

} // namespace
} // namespace hist_frame_masks_test
