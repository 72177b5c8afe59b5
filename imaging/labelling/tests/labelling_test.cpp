// Blob labelling on buffers: acceptance limits, connectivity, teaching and matching, colour
// ratios, the seed limit, and the gold-pattern pass.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "imaging/labelling/labelling.h"
#include "imaging/labelling/tests/label_image.h"
#include "imaging/pixels/side_led.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::labelling::BlobArray;
using q7n::test::LabelImage;

class Labelling : public ::testing::Test {
protected:
    void SetUp() override {
        noBumpPCB = 0;
        gSideLedIsBlue = 0;
    }
    void TearDown() override {
        noBumpPCB = 1;
        gSideLedIsBlue = 0;
    }
};

// Minimum count c = 9 gives the minimum side 3. A 3 x 3 blob is kept; the same blob one pixel
// short (8 pixels, or a 3-wide blob only 2 high) is erased from the buffer and its label is
// given to the next blob.
TEST_F(Labelling, BlobsAtTheLimitsAreKeptAndOnePixelLessIsErased) {
    struct Case {
        const char* what;
        long w, h;
        bool dropCorner;
        bool kept;
    } cases[] = {
        {"3 x 3, nine pixels", 3, 3, false, true},
        {"3 x 3 less a corner, eight pixels", 3, 3, true, false},
        {"5 x 2: count enough, side short", 5, 2, false, false},
        {"2 x 5: count enough, side short", 2, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelImage img(20, 12);
        img.square(2, 2, c.w, c.h);
        if (c.dropCorner) img.set(2, 2, 0, 0, 0);
        img.square(12, 6, 4, 4); // a second blob, always kept
        BlobArray found = labeling(img.buffer(), nullptr, 127, nullptr, nullptr, 50, 9);
        ASSERT_EQ(found.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(found[0].count, c.w * c.h);
            EXPECT_EQ(found[0].rect, (q7n::labelling::BlobRect{2, 2, float(c.w), float(c.h)}));
            EXPECT_EQ(found[1].labelNum, 3);
        } else {
            EXPECT_EQ(found[0].labelNum, 2) << "the erased blob's label goes to the next blob";
            EXPECT_EQ(found[0].index, 0);
            for (long y = 2; y < 2 + c.h; ++y)
                for (long x = 2; x < 2 + c.w; ++x) EXPECT_TRUE(img.black(x, y)) << x << "," << y;
        }
        EXPECT_FALSE(img.black(13, 7)) << "kept blobs stay in the buffer";
    }
}

// Areas meeting only at a corner are one blob; a one-pixel gap keeps them apart. A bright pixel
// is one whose red, green or blue reaches the threshold.
TEST_F(Labelling, CornersConnectAndAnyChannelIsBright) {
    LabelImage img(16, 16);
    img.square(1, 1, 3, 3);
    img.square(4, 4, 3, 3, 0, 0, 127); // blue at the threshold, touching at a corner
    img.square(9, 9, 3, 3, 126, 126, 126);
    img.square(12, 1, 3, 3, 0, 200, 0);
    BlobArray found = labeling(img.buffer(), nullptr, 127, nullptr, nullptr, 20, 4);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].count, 18);
    EXPECT_EQ(found[0].rect, (q7n::labelling::BlobRect{1, 1, 6, 6}));
    EXPECT_EQ(found[1].count, 9);
    EXPECT_EQ(img.at(10, 10)[1], 126) << "the dim square is background and untouched";
}

struct ThreeBumps {
    LabelImage img{60, 30};
    std::vector<SInt16> zone = std::vector<SInt16>(60 * 30, -1);
    ThreeBumps(double radius = 5) {
        img.disc(10, 15, radius);
        img.disc(30, 15, radius);
        img.disc(50, 15, radius);
    }
};

// Teaching three bumps numbers them 0, 1, 2 and stamps three discs of diameter
// trunc(2 sqrt(area / pi) + 0.5) into the zone map; inspecting the same image matches every
// reference and leaves nothing over.
TEST_F(Labelling, TeachingAndInspectingTheSameImage) {
    ThreeBumps t;
    const long area = 80; // a disc of diameter 10
    BlobArray refs = labeling(t.img.buffer(), nullptr, 127, nullptr, t.zone.data(), area, 4);
    ASSERT_EQ(refs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(refs[std::size_t(i)].index, i);
        EXPECT_EQ(refs[std::size_t(i)].count2, 0);
        EXPECT_EQ(refs[std::size_t(i)].labelNum, i + 2);
    }
    std::vector<long> zonePixels(3, 0);
    for (SInt16 z : t.zone)
        if (z >= 0) ++zonePixels[std::size_t(z)];
    for (long n : zonePixels) {
        EXPECT_GT(n, 60);
        EXPECT_LE(n, 100);
    }
    EXPECT_EQ(t.zone[15 * 60 + 30], 1);
    EXPECT_EQ(t.zone[15 * 60 + 20], -1);

    ThreeBumps again;
    BlobArray left = labeling(again.img.buffer(), nullptr, 127, &refs, t.zone.data(), area, 4);
    EXPECT_TRUE(left.empty());
    for (const auto& r : refs) {
        EXPECT_EQ(r.count2, r.count);
        EXPECT_EQ(r.rect2, r.rect);
        EXPECT_EQ(r.RP, 0.0);
    }
    // A blob outside every disc is new, with zone -1; a second blob in a taken zone is new too.
    ThreeBumps extra;
    extra.img.square(40, 2, 3, 3);
    for (auto& r : refs) r.count2 = 0;
    left = labeling(extra.img.buffer(), nullptr, 127, &refs, t.zone.data(), area, 4);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].index, -1);
}

// With blue side lamps a reddish blob (sum of red twice the sum of blue) gets the ratio 2.0; a
// neutral blob 0; with white lamps a bluish blob gets its ratio.
TEST_F(Labelling, ColourRatioOfMatchedBlobs) {
    struct Case {
        int blueLamps;
        UInt8 r, g, b;
        double ratio;
    } cases[] = {
        {1, 200, 60, 100, 2.0}, {1, 150, 150, 150, 0.0}, {1, 200, 60, 140, 0.0}, // 200/140 is not above 1.5
        {0, 100, 60, 200, 2.0}, {0, 200, 60, 100, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        gSideLedIsBlue = c.blueLamps;
        LabelImage img(20, 20);
        img.square(5, 5, 6, 6, 255, 255, 255);
        std::vector<SInt16> zone(400, -1);
        BlobArray refs = labeling(img.buffer(), nullptr, 127, nullptr, zone.data(), 36, 4);
        ASSERT_EQ(refs.size(), 1u);
        LabelImage probe(20, 20);
        probe.square(5, 5, 6, 6, c.r, c.g, c.b);
        labeling(probe.buffer(), nullptr, 127, &refs, zone.data(), 36, 4);
        EXPECT_DOUBLE_EQ(refs[0].RP, c.ratio);
    }
}

// In pattern mode a blob whose pixels crowd into one quadrant of its box is marked 2.0.
TEST_F(Labelling, LopsidedBlobsInPatternMode) {
    noBumpPCB = 1;
    LabelImage img(30, 30);
    img.square(5, 5, 10, 10);
    std::vector<SInt16> zone(900, -1);
    BlobArray refs = labeling(img.buffer(), nullptr, 127, nullptr, zone.data(), 100, 4);
    ASSERT_EQ(refs.size(), 1u);
    LabelImage l(30, 30);
    l.square(5, 5, 10, 2);
    l.square(5, 5, 2, 10); // an L: its top-left quadrant holds most of it
    labeling(l.buffer(), nullptr, 127, &refs, zone.data(), 100, 4);
    EXPECT_DOUBLE_EQ(refs[0].RP, 2.0);
    refs[0].count2 = 0;
    LabelImage even(30, 30);
    even.square(5, 5, 10, 10);
    labeling(even.buffer(), nullptr, 127, &refs, zone.data(), 100, 4);
    EXPECT_DOUBLE_EQ(refs[0].RP, 0.0);
}

// A blob that needs more pending seeds than the stack holds ends with its overflow mark and is
// rejected; nothing is written past the stack (the sanitizers watch) and the pass goes on.
TEST_F(Labelling, SeedsBeyondTheLimitAreRefused) {
    // Solid rows with rows of single pixels between them: each solid row leaves a seed for every
    // other pixel of the rows above and below it.
    const long width = 30000, height = 9;
    LabelImage img(width, height);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            if (y % 2 == 0 || x % 2 == 0) img.set(x, y, 255, 255, 255);
    std::vector<SInt16> labels(std::size_t(width * height), 0);
    long count = 0;
    int overflow = 0;
    testing::internal::CaptureStderr();
    vImage_Fill(img.buffer(), labels.data(), 2, 0, 0, 127, 0, false, &count, &overflow);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ColorFill StackOver\n");
    EXPECT_EQ(overflow, 1);
    EXPECT_LT(count, width * 5 + (width / 2) * 4);

    testing::internal::CaptureStderr();
    BlobArray found = labeling(img.buffer(), nullptr, 127, nullptr, nullptr, 10, 4);
    testing::internal::GetCapturedStderr();
    // The pass goes on with what the overflowing fill did not reach; the overflowing blob itself
    // is erased and never listed.
    EXPECT_TRUE(img.black(0, 0));
    EXPECT_TRUE(found.empty() || found.front().count < count);
}

// The fill's sums, box and painting.
TEST_F(Labelling, FillSumsAndPaints) {
    LabelImage img(10, 10);
    img.square(2, 3, 3, 2, 200, 130, 10);
    std::vector<SInt16> labels(100, 0);
    long count = 0;
    int overflow = 0;
    auto box = vImage_Fill(img.buffer(), labels.data(), 7, 3, 4, 127, 0x11223300u, true, &count, &overflow);
    EXPECT_EQ(box, (q7n::labelling::BlobRect{2, 3, 3, 2}));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(redCount, 1200);
    EXPECT_EQ(greenCount, 780);
    EXPECT_EQ(blueCount, 60);
    EXPECT_EQ(img.at(2, 3)[1], 0x11);
    EXPECT_EQ(img.at(4, 4)[3], 0x33);
    EXPECT_EQ(labels[4 * 10 + 4], 7);
    EXPECT_EQ(labels[5 * 10 + 4], 0);
}

// The gold-pattern pass paints its first blob blue when asked, instead of listing it.
TEST_F(Labelling, GoldPatternPaintsTheFirstBlob) {
    for (bool paintFirst : {false, true}) {
        LabelImage img(20, 10);
        img.square(1, 1, 4, 4);
        img.square(10, 1, 4, 4);
        img.set(18, 8, 255, 255, 255); // too small: erased
        BlobArray found = labeling_goldpat(img.buffer(), 127, 4, paintFirst);
        ASSERT_EQ(found.size(), paintFirst ? 1u : 2u);
        EXPECT_EQ(found.back().labelNum, 3);
        EXPECT_EQ(found.back().index, 0);
        const UInt8* p = img.at(2, 2);
        EXPECT_EQ(p[1] == 0 && p[2] == 0 && p[3] == 255, paintFirst);
        EXPECT_TRUE(img.black(18, 8));
    }
}

// A picture is drawn into a world of the rectangle's size and labelled there.
TEST_F(Labelling, PicturesAreLabelledThroughAWorld) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 20, 40};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMap& map = **GetGWorldPixMap(world);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            UInt8* p = reinterpret_cast<UInt8*>(map.baseAddr) + y * map.rowBytes + x * 4;
            const bool bright = y >= 5 && y < 11 && (x % 12) >= 2 && (x % 12) < 8;
            p[0] = 255;
            p[1] = p[2] = p[3] = bright ? 255 : 0;
        }
    PicHandle picture = getWorldPicture(world, bounds);
    ASSERT_NE(picture, nullptr);
    BlobArray found = labeling(picture, bounds, 127, nullptr, nullptr, nullptr);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].rect, (q7n::labelling::BlobRect{14, 5, 6, 6}));
    KillPicture(picture);
    DisposeGWorld(world);
}

TEST_F(Labelling, AppendBumpArrayTakesEntriesInOrder) {
    BlobArray a(1), b(2);
    b[1].labelNum = 9;
    appendBumpArray(&a, &b);
    appendBumpArray(&a, nullptr);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2].labelNum, 9);
}

TEST_F(Labelling, ContrastStretchOfTheFilter) {
    LabelImage img(4, 1);
    img.set(0, 0, 50, 50, 50);
    img.set(1, 0, 100, 100, 100);
    img.set(3, 0, 150, 150, 150);
    img.set(2, 0, 150, 150, 150);
    EXPECT_EQ(labeling_filter(img.buffer(), 0), 0);
    EXPECT_EQ(img.at(0, 0)[1], 0);
    EXPECT_EQ(img.at(1, 0)[2], 128);
    EXPECT_EQ(img.at(3, 0)[3], 255);
}

} // namespace
