// The path record: conversions between the logical square and frames (turned and not), the masks
// of oval and polygon references, the packed reference images, and the reference cut over a
// generated board-like picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"
#include "platform/system/hooks.h"

namespace path_record_test {
namespace {

using namespace q7n;
using namespace q7n::stampkinds;

constexpr float kEps = 1e-3f;

void expectRectNear(NSRect got, NSRect want, const char* what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, kEps) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, kEps) << what;
    EXPECT_NEAR(got.size.width, want.size.width, kEps) << what;
    EXPECT_NEAR(got.size.height, want.size.height, kEps) << what;
}

plist::Dict pathWithRect(NSRect r) {
    plist::Dict path;
    path[kPathRect] = rectValue(r);
    return path;
}

// A board-like texture: copper pads on a fine weave, so every cut differs from its neighbours.
std::uint8_t texture(long x, long y, int channel) {
    // Pads are cells of 17 by 11 pixels, one diagonal in three. Pad values run from 200 to 239 and
    // weave values from 0 to 119, so the two cannot be mistaken. At (20, 40) the cell sum is 1 + 3
    // = 4, which is weave: channel 0 is (140 + 520) % 120 = 60.
    const bool pad = (x / 17 + y / 11) % 3 == 0;
    return std::uint8_t(pad ? 200 + (x * 3 + y + channel * 5) % 40 : (x * 7 + y * 13 + channel * 31) % 120);
}

NSImagePtr boardImage(long w, long h) {
    auto rep = MakeNewImageRep_ARGB(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            std::uint8_t* p = rep->row(y) + x * 4;
            // Alpha is 255, not the 254 of a masked pixel, so a mask found in a cut came from the
            // cut.
            p[0] = 255, p[1] = texture(x, y, 0), p[2] = texture(x, y, 1), p[3] = texture(x, y, 2);
        }
    auto image = std::make_shared<NSImage>(NSSize{float(w), float(h)});
    image->addRepresentation(rep);
    return image;
}

// The reference image at the index, as a buffer the test owns.
struct Reference {
    // ok stays false when the index has no entry, the entry has no image or the packed data are
    // malformed; b then holds no pixels, so a test has to assert ok before it calls px or masked.
    Reference(const plist::Dict& path, long index) {
        const plist::Data* data = vimDatasData(path, index);
        ok = data && vimDataToBuffer(*data, &b);
    }
    // vimDataToBuffer hands over memory that the caller frees. After a failure the pointer is
    // null, which free accepts.
    ~Reference() { std::free(b.data); }
    // Goes by rowBytes and not by width times 4, since rows may be padded.
    const std::uint8_t* px(vImagePixelCount x, vImagePixelCount y) const {
        return static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes + x * 4;
    }
    bool masked(vImagePixelCount x, vImagePixelCount y) const { return isMaskedPixel(px(x, y)); }
    long maskedCount() const {
        long n = 0;
        for (vImagePixelCount y = 0; y < b.height; ++y)
            for (vImagePixelCount x = 0; x < b.width; ++x) n += masked(x, y);
        return n;
    }
    bool ok = false;
    vImage_Buffer b{};
};

// A white opaque buffer the test owns.
struct Pixels {
    // bytes is declared before b and so is filled first; b points into it. vImage_Buffer takes the
    // height before the width. Copying a Pixels would leave b pointing at the first one's bytes.
    Pixels(long w, long h)
        : bytes(std::size_t(w * h * 4), 255), b{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                                std::size_t(w * 4)} {}
    bool masked(long x, long y) const { return isMaskedPixel(bytes.data() + (y * long(b.width) + x) * 4); }
    std::vector<std::uint8_t> bytes;
    vImage_Buffer b;
};

TEST(PathConversions, MapBetweenTheSquareAndFrames) {
    const NSRect frame = NSMakeRect(10, 20, 200, 400);
    // Percent of the frame plus its origin: x is 10 + 10% of 200 = 30, y is 20 + 25% of 400 = 120,
    // and 30 by 50 becomes 60 by 200.
    const plist::Dict path = pathWithRect(NSMakeRect(10, 25, 30, 50));
    expectRectNear(logical2Rect(path, frame), NSMakeRect(30, 120, 60, 200), "into the frame");
    expectRectNear(rect2Logical(pathWithRect(NSMakeRect(30, 120, 60, 200)), frame),
                   NSMakeRect(10, 25, 30, 50), "back into the square");
    expectRectNear(logical2Rect(plist::Dict{}, frame), NSRect{}, "no rect, zero rectangle");
    expectRectNear(rect2Logical(plist::Dict{}, frame), NSRect{}, "no rect, zero rectangle");

    const NSPoint p = logical2Point(NSPoint{50, 25}, frame);
    EXPECT_FLOAT_EQ(p.x, 110);
    EXPECT_FLOAT_EQ(p.y, 120);
    const NSPoint q = point2Logical(p, frame);
    EXPECT_FLOAT_EQ(q.x, 50);
    EXPECT_FLOAT_EQ(q.y, 25);
    // An empty frame has no scale: points stay finite.
    const NSPoint same = point2Logical(NSPoint{3, 4}, NSRect{});
    EXPECT_FLOAT_EQ(same.x, 3);
    EXPECT_FLOAT_EQ(same.y, 4);

    // A side of 0.5 means half the square, centred: (100 - 50) / 2 = 25.
    expectRectNear(logicalRectlocalSize(0.5f), NSMakeRect(25, 25, 50, 50), "local size");
}

TEST(PathConversions, TurningAboutTheSquaresCentre) {
    const plist::Dict path = pathWithRect(NSMakeRect(10, 20, 30, 40));
    struct Case {
        float angle;
        NSRect want;
    };
    // Counterclockwise with y up. For 90 the centre (25, 40) lies (-25, -10) from (50, 50); turned
    // it lies (10, -25) away, at (60, 25). With the sides swapped to 40 by 30 the origin is (40,
    // 10). -90 and 270 have to agree.
    const Case cases[] = {
        {0, NSMakeRect(10, 20, 30, 40)},   {90, NSMakeRect(40, 10, 40, 30)}, // width and height swap
        {180, NSMakeRect(60, 40, 30, 40)}, {270, NSMakeRect(20, 60, 40, 30)},
        {-90, NSMakeRect(20, 60, 40, 30)},
    };
    for (const Case& c : cases) expectRectNear(rollLogicalRect(path, c.angle), c.want, "rollLogicalRect");
    const NSPoint p = rollLogicalPoint(NSPoint{60, 50}, 90);
    EXPECT_NEAR(p.x, 50, kEps);
    EXPECT_NEAR(p.y, 60, kEps);
    expectRectNear(rollLogicalRect(plist::Dict{}, 90), NSRect{}, "no rect");
}

TEST(PathConversions, ATurnedRectangleStoredBackStaysWhereItWas) {
    const NSRect rect = NSMakeRect(10, 20, 30, 40);
    // Frames that are not square matter here: the sides swap in the logical square, before the
    // scale is applied, and a swap made in pixels would give other proportions.
    for (const NSRect frame :
         {NSMakeRect(0, 0, 100, 100), NSMakeRect(0, 0, 320, 180), NSMakeRect(5, 7, 64, 256)})
        for (short angle : {short(0), short(90), short(180), short(270), short(-90)}) {
            plist::Dict path = pathWithRect(rect);
            path["owner's key"] = "kept";
            const NSRect placed = logical2RectAngle(path, frame, angle);
            if (angle == 90 || angle == 270 || angle == -90) {
                // 40% of the frame's width and 30% of its height: the logical height now runs
                // across.
                EXPECT_NEAR(placed.size.width / frame.size.width * 100, 40, kEps) << angle;
                EXPECT_NEAR(placed.size.height / frame.size.height * 100, 30, kEps) << angle;
            }
            // Given the placed rectangle and the same angle, this has to be the inverse of
            // logical2RectAngle, or a path would drift each time it is placed and stored again.
            EXPECT_TRUE(setRect2logical(path, frame, angle, placed)) << angle;
            expectRectNear(*pathRectValue(path, kPathRect), rect, "stored back");
            EXPECT_EQ(*path["owner's key"].string(), "kept");
        }
}

TEST(PathConversions, StoringMovesIntoTheSquareAndTellsWhenItCannot) {
    const NSRect frame = NSMakeRect(0, 0, 200, 200);
    struct Case {
        NSRect given; // frame units
        NSRect stored;
        bool inside;
    };
    // In the second row x 180 of 200 is 90, and 90 + 20 passes 100, so it moves back to 80; y -5
    // moves to 0. In the third 220 of 200 is 110, which no move can fit.
    const Case cases[] = {
        {NSMakeRect(20, 40, 60, 80), NSMakeRect(10, 20, 30, 40), true},
        {NSMakeRect(180, -10, 40, 40), NSMakeRect(80, 0, 20, 20), true},  // moved, not resized
        {NSMakeRect(-10, 0, 220, 40), NSMakeRect(-5, 0, 110, 20), false}, // wider than the square
    };
    for (const Case& c : cases) {
        plist::Dict path;
        EXPECT_EQ(setRect2logical(path, frame, 0, c.given), c.inside);
        const NSRect got = *pathRectValue(path, kPathRect);
        EXPECT_NEAR(got.size.width, c.stored.size.width, kEps);
        EXPECT_NEAR(got.size.height, c.stored.size.height, kEps);
        if (c.inside) expectRectNear(got, c.stored, "stored");
    }
}

TEST(PathRecord, PointsEntriesAndPackedImages) {
    plist::Dict path = pathWithRect(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(GetPolyPoints(path), 0);
    const std::vector<NSPoint> tri{{10, 10}, {50, 90}, {90, 10}};
    path[kPathPoints] = pathPointsData(tri);
    EXPECT_EQ(GetPolyPoints(path), 3);
    const std::vector<NSPoint> back = pathPointsOf(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FLOAT_EQ(back[1].x, 50);
    EXPECT_FLOAT_EQ(back[1].y, 90);
    expectRectNear(pathPointsBounds(back), NSMakeRect(10, 10, 80, 80), "bounds");

    Pixels px(5, 3);
    // Pixel 7 in rows of five is x 2, y 1, and byte 1 of it is red; the mark shows that unpacking
    // keeps rows and columns in place.
    px.bytes[4 * 7 + 1] = 17;
    const plist::Data packed = vimDataFromBuffer(&px.b);
    path[kPathVimDatas] = plist::Array{plist::Dict{{kPathVimData, packed}}, plist::Dict{{kPathModify, 1}}};
    EXPECT_NE(vimDatasDC(path, 1), nullptr);
    EXPECT_EQ(vimDatasDC(path, 2), nullptr) << "index equal to the count";
    EXPECT_EQ(vimDatasDC(path, -1), nullptr);
    EXPECT_EQ(vimDatasData(path, 1), nullptr) << "an entry without an image";
    Reference ref(path, 0);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(ref.b.width, 5u);
    EXPECT_EQ(ref.b.height, 3u);
    EXPECT_EQ(ref.px(2, 1)[1], 17);

    // One byte short of a full image. The data must be refused whole, and none keeps its null
    // pointer, so a caller has nothing to free.
    plist::Data shortData = packed;
    shortData.bytes.resize(shortData.bytes.size() - 1);
    vImage_Buffer none{};
    EXPECT_FALSE(vimDataToBuffer(shortData, &none));
    EXPECT_EQ(none.data, nullptr);
}

TEST(PathMasks, OvalAndPolygonMarkOnlyTheOutside) {
    Pixels oval(20, 16);
    EXPECT_EQ(maskOvalImage_ARGB(&oval.b), 1);
    for (auto [x, y] : {std::pair{0L, 0L}, {19, 0}, {0, 15}, {19, 15}})
        EXPECT_TRUE(oval.masked(x, y)) << x << "," << y;
    // The middle and pixels at the ends of both axes. At (10, 0) the pixel centre is 0.5 and 7.5
    // from the oval's centre: 0.05 squared plus 0.94 squared is about 0.88, below 1, so inside.
    for (auto [x, y] : {std::pair{10L, 8L}, {1, 8}, {18, 7}, {10, 0}, {9, 15}})
        EXPECT_FALSE(oval.masked(x, y)) << x << "," << y;
    EXPECT_EQ(std::memcmp(oval.bytes.data() + 0, kMaskedPixelBytes, 4), 0) << "stored as 254, 255, 255, 255";

    // A triangle given in image units away from the origin: moved to the buffer's corner first.
    Pixels tri(20, 20);
    // The smallest x and y, 100 and 200, are taken off each point, which leaves (0, 0), (20, 0)
    // and (0, 20).
    NSPoint points[3] = {{100, 200}, {120, 200}, {100, 220}};
    EXPECT_EQ(maskPoly4Image_ARGB(&tri.b, points, 3), 1);
    EXPECT_FLOAT_EQ(points[1].x, 20) << "the caller's points are moved";
    EXPECT_FLOAT_EQ(points[2].y, 20);
    // y upward from the bottom row: the right angle is at the bottom left.
    EXPECT_FALSE(tri.masked(1, 18));
    EXPECT_TRUE(tri.masked(18, 1));
    EXPECT_FALSE(tri.masked(0, 2)) << "near the top of the vertical edge";
    EXPECT_FALSE(tri.masked(17, 18)) << "near the right end of the bottom edge";
    EXPECT_TRUE(tri.masked(2, 2)) << "beyond the slanted edge";
    EXPECT_TRUE(tri.masked(18, 2));
}

class PathCutTest : public ::testing::Test {
protected:
    // 200 × 100 pixels: a logical unit is 2 pixels across and 1 pixel up.
    NSImagePtr image = boardImage(200, 100);

    static plist::Dict drawn(NSRect logical, int tool = kPathToolRect) {
        plist::Dict path = pathWithRect(logical);
        path[kPathTool] = tool;
        path["owner's key"] = 7;
        return path;
    }
};

TEST_F(PathCutTest, FirstCutCopiesTheAreaAndSetsTheSettings) {
    plist::Dict path = drawn(NSMakeRect(10, 20, 30, 40));
    // Settings at values a first cut does not leave, so the checks below prove that it overwrites
    // them.
    path[kPathAutoBW] = 0;
    path[kPathManualBW] = 0.9;
    path[kPathBlur] = 3.0;
    path[kPathGrid] = 0;
    const PathCut cut = setLocalImage(path, image, 0, 0);
    EXPECT_TRUE(cut.done);
    EXPECT_TRUE(cut.firstImage);

    Reference ref(path, 0);
    ASSERT_TRUE(ref.ok);
    ASSERT_EQ(ref.b.width, 60u);
    ASSERT_EQ(ref.b.height, 40u);
    // Rows flipped against the image height: the rect's top (y 60 up) is image row 40.
    for (long y : {0L, 17L, 39L})
        for (long x : {0L, 31L, 59L}) {
            const std::uint8_t* p = ref.px(vImagePixelCount(x), vImagePixelCount(y));
            EXPECT_EQ(p[1], texture(20 + x, 40 + y, 0)) << x << "," << y;
            EXPECT_EQ(p[3], texture(20 + x, 40 + y, 2)) << x << "," << y;
        }
    EXPECT_EQ(ref.maskedCount(), 0) << "a rectangle masks nothing";

    EXPECT_EQ(pathNumber(path, kPathModify), 1.0);
    EXPECT_EQ(pathNumber(*vimDatasDC(path, 0), kPathModify), 1.0);
    EXPECT_EQ(pathNumber(path, kPathMatchLimit), kPathCutMatchLimit);
    EXPECT_EQ(pathNumber(path, kPathAutoBW), 1.0);
    EXPECT_EQ(pathNumber(path, kPathManualBW), 0.5);
    EXPECT_EQ(pathNumber(path, kPathBlur), 1.0);
    EXPECT_EQ(pathNumber(path, kPathGrid), 4.0);
    const NSSize imSize = *pathSizeValue(path, kPathImSize);
    EXPECT_FLOAT_EQ(imSize.width, 60);
    EXPECT_FLOAT_EQ(imSize.height, 40);
    const NSImagePtr preview = pathImageOf(path[kPathImage]);
    ASSERT_TRUE(preview);
    EXPECT_FLOAT_EQ(preview->size().width, 64);
    EXPECT_LE(preview->size().height, 64);
    EXPECT_EQ(pathNumber(path, "owner's key"), 7.0);
}

TEST_F(PathCutTest, OvalAndPolygonReferencesAreMasked) {
    plist::Dict oval = drawn(NSMakeRect(10, 20, 30, 40), kPathToolOval);
    ASSERT_TRUE(setLocalImage(oval, image, 0, 0).done);
    Reference o(oval, 0);
    ASSERT_TRUE(o.ok);
    const vImagePixelCount w = o.b.width - 1, h = o.b.height - 1;
    EXPECT_TRUE(o.masked(0, 0) && o.masked(w, 0) && o.masked(0, h) && o.masked(w, h)) << "four corners";
    EXPECT_FALSE(o.masked(w / 2, h / 2));
    EXPECT_EQ(o.px(w / 2, h / 2)[1], texture(20 + long(w / 2), 40 + long(h / 2), 0)) << "inside untouched";

    // A right triangle over the rect, the right angle at the lower left (logical y up).
    plist::Dict poly = drawn(NSMakeRect(10, 20, 30, 40));
    // The points are in logical units like the rectangle, and their bounds are that rectangle.
    poly[kPathPoints] = pathPointsData(std::vector<NSPoint>{{10, 20}, {40, 20}, {10, 60}});
    ASSERT_TRUE(setLocalImage(poly, image, 0, 0).done);
    Reference p(poly, 0);
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.masked(1, p.b.height - 2)) << "lower left inside";
    EXPECT_TRUE(p.masked(p.b.width - 2, 1)) << "upper right outside";
    EXPECT_EQ(GetPolyPoints(poly), 3) << "the record's points are not moved";
    // maskPoly4Image_ARGB moves the points it is given, so the cut has to hand it a copy; 40 still
    // standing here shows that the record was spared.
    EXPECT_FLOAT_EQ(pathPointsOf(poly)[1].x, 40);
}

TEST_F(PathCutTest, ReCutReplacesOnlyTheFirstEntryOrAppends) {
    plist::Dict path = drawn(NSMakeRect(10, 20, 30, 40));
    ASSERT_TRUE(setLocalImage(path, image, 0, 0).firstImage);
    // Another rectangle for each cut gives each image its own size, which shows later which entry
    // was replaced.
    path[kPathRect] = rectValue(NSMakeRect(50, 50, 20, 20));
    const PathCut second = setLocalImage(path, image, 0, 0);
    EXPECT_TRUE(second.done);
    EXPECT_FALSE(second.firstImage);
    ASSERT_NE(vimDatasDC(path, 1), nullptr) << "modify 0 appends";
    const plist::Dict keptSecond = *vimDatasDC(path, 1);

    (*vimDatasDC(path, 0))[kPathModify] = 0;
    (*vimDatasDC(path, 0))[kPathMatchResult] = 0.75;
    path[kPathRect] = rectValue(NSMakeRect(60, 10, 10, 30));
    // Modify 1 with append 0 writes to entry 0. The rectangle of 10 by 30 units makes 20 by 30
    // pixels, while the appended entry keeps its contents.
    EXPECT_FALSE(setLocalImage(path, image, 1, 0).firstImage);
    EXPECT_EQ(vimDatasDC(path, 2), nullptr) << "modify with append 0 replaces";
    EXPECT_EQ(*vimDatasDC(path, 1), keptSecond) << "the other entries stay";
    Reference first(path, 0);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.b.width, 20u);
    EXPECT_EQ(first.b.height, 30u);
    EXPECT_EQ(pathNumber(*vimDatasDC(path, 0), kPathModify), 1.0);
    EXPECT_EQ(pathNumber(*vimDatasDC(path, 0), kPathMatchResult), 0.75) << "the entry keeps its other keys";

    EXPECT_TRUE(setLocalImage(path, image, 1, 1).done);
    EXPECT_NE(vimDatasDC(path, 2), nullptr) << "an append count appends";

    // An empty array with modify: nothing is stored, the rest of the cut still happens.
    plist::Dict empty = drawn(NSMakeRect(10, 20, 30, 40));
    // Present but empty is not the same as absent: there is no entry 0 to replace and none is
    // created, so firstImage is false, yet the settings are written and done is true.
    empty[kPathVimDatas] = plist::Array{};
    const PathCut none = setLocalImage(empty, image, 1, 0);
    EXPECT_TRUE(none.done);
    EXPECT_FALSE(none.firstImage);
    EXPECT_TRUE(empty[kPathVimDatas].array()->empty());
    EXPECT_EQ(pathNumber(empty, kPathModify), 1.0);
}

TEST_F(PathCutTest, MatchLimitOnlyZeroBecomesTheDefault) {
    struct Case {
        std::optional<double> before;
        double after;
    };
    // The test is for zero alone, not for below zero: -0.3 and -1 are kept as real limits.
    const Case cases[] = {{std::nullopt, 0.5}, {0.0, 0.5}, {-0.3, -0.3}, {0.7, 0.7}, {-1.0, -1.0}};
    for (const Case& c : cases) {
        plist::Dict path = drawn(NSMakeRect(10, 20, 30, 40));
        if (c.before) path[kPathMatchLimit] = *c.before;
        ASSERT_TRUE(setLocalImage(path, image, 0, 0).done);
        EXPECT_EQ(pathNumber(path, kPathMatchLimit), c.after) << c.before.value_or(99);
    }
}

TEST_F(PathCutTest, NothingHappensWithoutAUsableArea) {
    struct Case {
        const char* what;
        NSRect logical;
    };
    // 1 logical unit is 2 pixels across and 1 pixel up.
    const Case cases[] = {
        {"2 pixels wide", NSMakeRect(10, 10, 1, 40)},
        {"2 pixels high", NSMakeRect(10, 10, 30, 2)},
        {"outside the image", NSMakeRect(150, 150, 20, 20)},
    };
    for (const Case& c : cases) {
        plist::Dict path = drawn(c.logical);
        // A cut that went ahead would have set this to 4, so comparing the whole record also shows
        // that no setting was touched.
        path[kPathGrid] = 0;
        const plist::Dict before = path;
        EXPECT_FALSE(setLocalImage(path, image, 0, 0).done) << c.what;
        EXPECT_EQ(path, before) << c.what;
    }
    plist::Dict path = drawn(NSMakeRect(10, 10, 30, 30));
    const plist::Dict before = path;
    EXPECT_FALSE(setLocalImage(path, nullptr, 0, 0).done) << "no owner image";
    EXPECT_EQ(path, before);
    plist::Dict noRect;
    EXPECT_FALSE(setLocalImage(noRect, image, 0, 0).done) << "no rect";
    EXPECT_TRUE(noRect.empty());
}

} // namespace
} // namespace path_record_test

namespace path_record_test {
namespace {

using namespace q7n;
using namespace q7n::stampkinds;

// The IC body traps are paths: with the path conversions in their slots, a turned stamp's trap
// lands where the turn puts it, and a trap grown in the turned image reads back as grown.
class IcBodyTraps : public ::testing::Test {
protected:
    void SetUp() override {
        // The slots take a size where the path functions take a frame, so each adapter puts the
        // frame's origin at (0, 0). The table is held by reference and outlives the test, hence
        // restore_.
        auto& h = chip::icBodyHooks();
        h.logical2RectAngle = [](const plist::Dict& p, CGSize s, short a) {
            return logical2RectAngle(p, NSRect{{0, 0}, s}, a);
        };
        h.rect2Logical = [](const plist::Dict& p, CGSize s) { return rect2Logical(p, NSRect{{0, 0}, s}); };
        h.setRect2logical = [](plist::Dict& p, CGSize s, short a, CGRect r) {
            return setRect2logical(p, NSRect{{0, 0}, s}, a, r);
        };
    }
    // Built with the fixture, before SetUp fills the slots, and destroyed after the test.
    hooks::Hooks<chip::ICBodyHooks>::Scoped restore_;
};

TEST_F(IcBodyTraps, TurnAndGrowThroughThePathConversions) {
    plist::Array traps{pathWithRect(NSMakeRect(10, 20, 30, 40))};
    chip::rollBodyTraps(traps, 90, 60, 40);
    expectRectNear(*pathRectValue(*traps[0].dict(), kPathRect), NSMakeRect(40, 10, 40, 30),
                   "turned with the stamp");

    plist::Dict& trap = *traps[0].dict();
    const CGRect bounds = NSMakeRect(0, 0, 200, 100);
    // Measured before the change, since BodyTrapReSize writes the trap in place.
    const NSRect before = logical2RectAngle(trap, bounds, 90);
    EXPECT_EQ(chip::BodyTrapReSize(trap, bounds, 90, 10, 4), 0);
    // An inset of -5 and -2 on each side adds 10 and 4 in all. 30% of 200 by 40% of 100 is 60 by
    // 40 in the turned image, which grows to 70 by 44.
    expectRectNear(logical2RectAngle(trap, bounds, 90), NSInsetRect(before, -5, -2),
                   "grown in the turned image");
}

} // namespace
} // namespace path_record_test
