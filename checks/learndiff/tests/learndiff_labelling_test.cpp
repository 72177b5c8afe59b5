// Labelling of differences: the labels against OpenCV's 8-connected components on the same marked
// images, the detection filter on the merged labels, the fixed-capacity paths, the border strips
// and the detection image.
#include "checks/learndiff/learndiff_labelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "imaging/pixels/float_worlds.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
namespace {

// The tests paint sums on both sides of this limit: 64 + 64 + 65 = 193 is marked and 64 * 3 = 192
// is not, so a labelling that used "at or above" would fail at once.
constexpr UInt16 kThreshold = 192;

// A label list as the node holds it: calloc'd records and their count.
struct List {
    // The labelling gets the addresses of both p and capacity, because it may need a larger list
    // than this first step. The memory must stay of the malloc family, since the destructor hands
    // whatever p then holds to free.
    LabelingRec* p = static_cast<LabelingRec*>(std::calloc(kLabelListStep, sizeof(LabelingRec)));
    long capacity = kLabelListStep;
    List() = default;
    // A copy would hold the same p, and the records would be freed twice.
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { std::free(p); }
    UInt32 label(GWorldPtr src, GWorldPtr labels, const LearnDiffDetectExcept& f) {
        return LogicalFilter_Labeling(src, labels, &p, &capacity, kLabelListStep, kThreshold, f);
    }
};

// Owns a world for one test.
struct World {
    GWorldPtr w = nullptr;
    // Height comes before width here, as in cv::Mat, and Rect is filled as top, left, bottom,
    // right. EXPECT is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    World(int height, int width, short depth = 32) {
        Rect r{0, 0, SInt16(height), SInt16(width)};
        EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() {
        if (w) DisposeGWorld(w);
    }
    // Steps by the world's own row bytes, since a row may be longer than width * 4. Going through
    // ptrdiff_t keeps the offset signed.
    UInt8* row(int v) const {
        PixMapHandle pm = GetGWorldPixMap(w);
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + std::ptrdiff_t(v) * GetPixRowBytes(pm);
    }
    // Reads the pixel in the machine's own byte order, so the result compares directly with masks
    // and labels held as UInt32. The memcpy avoids aliasing the byte buffer as integers.
    UInt32 word(int v, int h) const {
        UInt32 x;
        std::memcpy(&x, row(v) + h * 4, 4);
        return x;
    }
};

// A 32-bit difference image whose marked pixels have channel sums above the threshold, and
// unmarked ones a sum just at it.
void paint(const World& world, const cv::Mat1b& marks) {
    for (int v = 0; v < marks.rows; ++v)
        for (int h = 0; h < marks.cols; ++h) {
            UInt8* p = world.row(v) + h * 4;
            // The first byte must stay out of the sum: with it an unmarked pixel would reach 255 +
            // 192 = 447 and be labelled as well.
            p[0] = 255;
            p[1] = p[2] = 64;
            p[3] = marks(v, h) ? 65 : 64;
        }
}

// Zero minimums let even a single pixel stay, whose right - left and bottom - top are both 0. No
// ratio can exceed an infinite limit, so long thin components stay too. Fields not set here keep
// their defaults.
LearnDiffDetectExcept keepAll() {
    LearnDiffDetectExcept f;
    f.minArea = 0;
    f.minWidth = 0;
    f.minHeight = 0;
    f.maxWidthPerHeight = std::numeric_limits<float>::infinity();
    f.maxHeightPerWidth = std::numeric_limits<float>::infinity();
    return f;
}

using Box = std::tuple<int, int, int, int, unsigned>; // top, left, bottom, right (inclusive), area

// Collects the surviving records whatever their order. Record 0 is a header and is skipped, label
// 0 ends the list, and area 0 marks a record that was removed or merged away. A multiset is needed
// because two components can share the same rectangle and area, as nested shapes may.
std::multiset<Box> liveBoxes(const LabelingRec* list) {
    std::multiset<Box> boxes;
    for (UInt32 i = 1; list[i].label; ++i)
        if (list[i].area)
            boxes.insert({list[i].top, list[i].left, list[i].bottom, list[i].right, list[i].area});
    return boxes;
}

// OpenCV's components of the marks inside the outer row and column, which are never labelled.
std::multiset<Box> referenceBoxes(cv::Mat1b marks, cv::Mat1i* labels = nullptr) {
    // A cv::Mat passed by value still shares its pixels with the caller's, so these lines would
    // wipe the caller's border. That is why callers pass a clone.
    marks.row(0).setTo(0);
    marks.row(marks.rows - 1).setTo(0);
    marks.col(0).setTo(0);
    marks.col(marks.cols - 1).setTo(0);
    cv::Mat1i lab, stats;
    cv::Mat centroids;
    const int n = cv::connectedComponentsWithStats(marks, lab, stats, centroids, 8, CV_32S);
    std::multiset<Box> boxes;
    // Component 0 is OpenCV's background, so the components start at 1.
    for (int i = 1; i < n; ++i) {
        const int l = stats(i, cv::CC_STAT_LEFT), t = stats(i, cv::CC_STAT_TOP);
        // OpenCV gives a start and a size, while the records hold inclusive corners: a 5-pixel
        // height from row 5 ends at 5 + 5 - 1 = 9.
        boxes.insert({t, l, t + stats(i, cv::CC_STAT_HEIGHT) - 1, l + stats(i, cv::CC_STAT_WIDTH) - 1,
                      unsigned(stats(i, cv::CC_STAT_AREA))});
    }
    if (labels) *labels = lab;
    return boxes;
}

// The seed makes a case repeatable within one build. The expected labels are computed from the
// same image, so another library's random sequence would change the picture but not the test's
// validity.
cv::Mat1b randomMarks(int height, int width, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution on(density);
    cv::Mat1b m(height, width);
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h) m(v, h) = on(rng) ? 255 : 0;
    return m;
}

// Spirals and combs join late: their arms get separate labels that meet far below.
cv::Mat1b combMarks(int height, int width) {
    cv::Mat1b m(height, width, UInt8(0));
    // cv::line takes points as {column, row}. The teeth stand in every third column with two blank
    // columns between them, so a scan from the top sees each as a component of its own until the
    // bar at row height - 3.
    for (int h = 2; h < width - 2; h += 3) cv::line(m, {h, 1}, {h, height - 3}, 255);
    cv::line(m, {2, height - 3}, {width - 3, height - 3}, 255);
    // Puts a spur at row 2, column 4, beside the tooth in column 5. In a row-by-row scan its first
    // marked neighbour is the one above to the right, a direction that is easily missed.
    for (int h = 4; h < width - 3; h += 6) cv::line(m, {h, 2}, {h + 1, 1}, 255);
    return m;
}

// Draws nested open rings with one blank pixel between them, so each ring is a component of its
// own. For size 41 the outermost runs from row and column 1 to 39.
cv::Mat1b spiralMarks(int size) {
    cv::Mat1b m(size, size, UInt8(0));
    int t = 1, l = 1, b = size - 2, r = size - 2;
    while (t < b && l < r) {
        cv::line(m, {l, t}, {r, t}, 255);
        cv::line(m, {r, t}, {r, b}, 255);
        cv::line(m, {r, b}, {l, b}, 255);
        // Stopping at t + 2 leaves row t + 1 open on the left side. The left arm therefore begins
        // as a new label and meets the rest of its ring only on the bottom row.
        cv::line(m, {l, b}, {l, t + 2}, 255);
        t += 2, l += 2, b -= 2, r -= 2;
    }
    return m;
}

// Checks the list and the label world separately: the list by count, rectangle and area, the world
// pixel by pixel. The two three-wide cases leave a single column inside the border, the smallest
// width that can be labelled.
TEST(LearnDiffLabelling, LabelsEqualOpenCvComponents) {
    struct Case {
        const char* name;
        cv::Mat1b marks;
    };
    const std::vector<Case> cases = {
        {"sparse", randomMarks(61, 83, 0.15, 1)},
        {"half", randomMarks(64, 64, 0.5, 2)},
        {"dense", randomMarks(47, 131, 0.7, 3)},
        {"threeByThree", randomMarks(3, 3, 1.0, 4)},
        {"oneColumnInside", randomMarks(40, 3, 0.6, 5)},
        {"comb", combMarks(50, 97)},
        {"spiral", spiralMarks(41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World src(c.marks.rows, c.marks.cols), labels(c.marks.rows, c.marks.cols);
        paint(src, c.marks);
        List list;
        list.label(src.w, labels.w, keepAll());
        cv::Mat1i cvLabels;
        // The clone keeps the case's own marks intact. The labels returned have an empty border as
        // well, because it was cleared before OpenCV ran.
        const auto expected = referenceBoxes(c.marks.clone(), &cvLabels);
        EXPECT_EQ(CountLabel(list.p), expected.size());
        EXPECT_EQ(liveBoxes(list.p), expected);

        // Each component is one label in the label world, the top byte set, the border 0.
        std::map<int, UInt32> ours;
        // The map and the set together prove a one-to-one match: the map holds one of our labels
        // for each OpenCV component, and the set shows that no two components were given the same
        // one.
        std::set<UInt32> used;
        for (int v = 0; v < c.marks.rows; ++v)
            for (int h = 0; h < c.marks.cols; ++h) {
                const UInt32 px = labels.word(v, h);
                const int cl = cvLabels(v, h);
                if (cl == 0) {
                    // The whole word must be 0, top byte included, so a pixel without a label
                    // cannot pass for one with label value 0.
                    ASSERT_EQ(px, 0u) << v << "," << h;
                    continue;
                }
                ASSERT_EQ(px & ~kLabelValueMask, kLabelPixelTop);
                auto [it, fresh] = ours.emplace(cl, px & kLabelValueMask);
                ASSERT_EQ(it->second, px & kLabelValueMask) << v << "," << h;
                // Only a component's first pixel may insert into the set; its later pixels carry
                // the same label and would be rejected as duplicates.
                if (fresh) {
                    EXPECT_TRUE(used.insert(px & kLabelValueMask).second);
                }
            }
    }
}

// Runs one image through all three entry points and compares their lists. The label values
// themselves may differ between the paths, so only rectangles and areas are checked.
TEST(LearnDiffLabelling, PlanarAndFloatPathsLabelAsTheWorldPath) {
    const cv::Mat1b marks = randomMarks(57, 71, 0.45, 9);
    World src(marks.rows, marks.cols), labels(marks.rows, marks.cols);
    paint(src, marks);
    List list;
    list.label(src.w, labels.w, keepAll());
    const auto expected = liveBoxes(list.p);

    // Float world: the difference values as floats, three a pixel.
    GWorldPtr fw = nullptr;
    Rect r{0, 0, SInt16(marks.rows), SInt16(marks.cols)};
    ASSERT_EQ(NewFloatGWorld(&fw, &r), noErr);
    PixMapHandle fpm = GetGWorldPixMap(fw);
    for (int v = 0; v < marks.rows; ++v)
        for (int h = 0; h < marks.cols; ++h) {
            // Marked pixels sum to 192.5. A path that cut the sum to a whole number would get 192
            // and lose them all.
            const float f[3] = {64.0f, 64.0f, marks(v, h) ? 64.5f : 64.0f};
            // GetPixBaseAddr counts in bytes, so a pixel of three floats is 12 apart.
            std::memcpy(GetPixBaseAddr(fpm) + v * GetPixRowBytes(fpm) + h * 12, f, sizeof f);
        }
    std::vector<LabelingRec> flist(kLabelCapacity + 1);
    FloatLogicalFilter_Labeling(fw, labels.w, flist.data(), kLabelCapacity, kThreshold, keepAll());
    EXPECT_EQ(liveBoxes(flist.data()), expected);
    DisposeGWorld(fw);

    // Planar 8-bit planes of the same values.
    Iutil_BufferRec planes{}, labelImage{};
    ASSERT_EQ(Iutil_CreateImage(&planes, marks.rows, marks.cols, Iutil_Planer8), noErr);
    ASSERT_EQ(Iutil_CreateImage(&labelImage, marks.rows, marks.cols, Iutil_ARGB8888), noErr);
    for (int v = 0; v < marks.rows; ++v)
        for (int h = 0; h < marks.cols; ++h) {
            // Each plane is addressed with its own rowBytes; the three need not have equal
            // strides.
            static_cast<UInt8*>(planes.planeR.data)[v * planes.planeR.rowBytes + h] = 64;
            static_cast<UInt8*>(planes.planeG.data)[v * planes.planeG.rowBytes + h] = 64;
            static_cast<UInt8*>(planes.planeB.data)[v * planes.planeB.rowBytes + h] = marks(v, h) ? 65 : 64;
        }
    std::vector<LabelingRec> plist(kLabelCapacity + 1);
    vImage_LogicalFilter_Labeling(&planes, &labelImage, plist.data(), kLabelCapacity, kThreshold, 0, 1.5f,
                                  keepAll());
    EXPECT_EQ(liveBoxes(plist.data()), expected);
    Iutil_DisposeImage(&planes);
    Iutil_DisposeImage(&labelImage);
}

// Draw a filled rectangle of marks (inclusive corners).
void mark(cv::Mat1b& m, int top, int left, int bottom, int right) {
    // cv::Range leaves out its end, so 1 is added to keep the corners inclusive.
    m(cv::Range(top, bottom + 1), cv::Range(left, right + 1)).setTo(255);
}

// Each case gives a shape, a filter and the number of labels that must be left. The filter has to
// see a component after its parts are joined, since the parts alone can pass or fail where the
// whole does not.
TEST(LearnDiffLabelling, DetectionFilterJudgesTheMergedLabel) {
    cv::Mat1b pixel(20, 20, UInt8(0));
    mark(pixel, 5, 5, 5, 5);
    cv::Mat1b square(20, 20, UInt8(0));
    mark(square, 5, 5, 9, 9);
    // A U whose two arms start as separate labels and meet at the bottom: 3 wide arms, 21 wide whole.
    cv::Mat1b u(40, 40, UInt8(0));
    mark(u, 2, 5, 20, 7);
    mark(u, 2, 23, 20, 25);
    mark(u, 18, 5, 20, 25);
    cv::Mat1b diagonal(50, 50, UInt8(0));
    for (int i = 0; i < 40; ++i) diagonal(i + 3, i + 3) = 255;
    cv::Mat1b tall(40, 40, UInt8(0));
    mark(tall, 2, 10, 31, 12); // 2 wide, 29 high

    LearnDiffDetectExcept defaults;
    // With the minimum area at 1 the single pixel passes on area, so it is the default width and
    // height limits that remove it. The filters below start from this one and change a limit or
    // two.
    defaults.minArea = 1;
    LearnDiffDetectExcept narrow = defaults;
    // Lies between an arm and the whole U: the arms cover columns 5 to 7 and 23 to 25, the U
    // columns 5 to 25. Judged arm by arm, the shape would wrongly stay.
    narrow.maxWidth = 10;
    LearnDiffDetectExcept wide = defaults;
    wide.maxWidth = 30;
    LearnDiffDetectExcept dense = defaults;
    // The diagonal has 40 pixels in a 40 x 40 rectangle, a density of about 0.025, far below one
    // half.
    dense.minDensity = 0.5f;
    dense.maxHeightPerWidth = dense.maxWidthPerHeight = 100.0f;
    LearnDiffDetectExcept bigArea = defaults;
    // One more than the 5 x 5 square's area of 25.
    bigArea.minArea = 26;
    LearnDiffDetectExcept shortOnly = defaults;
    shortOnly.maxHeight = 20;
    struct Case {
        const char* name;
        // A reference to an image declared above, which must outlive the case table; the filter is
        // held as a copy.
        const cv::Mat1b& marks;
        LearnDiffDetectExcept filter;
        UInt32 live;
    };
    const Case cases[] = {
        {"one pixel, default sizes", pixel, defaults, 0},
        {"5 x 5 square, default sizes", square, defaults, 1},
        {"square below the minimum area", square, bigArea, 0},
        {"U narrower than maxWidth only by its arms", u, narrow, 0},
        {"U within maxWidth", u, wide, 1},
        {"diagonal line below the density", diagonal, dense, 0},
        {"diagonal line, no density", diagonal, defaults, 1},
        {"tall bar beyond height per width", tall, defaults, 0},
        {"tall bar beyond maxHeight", tall, shortOnly, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World src(c.marks.rows, c.marks.cols), labels(c.marks.rows, c.marks.cols);
        paint(src, c.marks);
        List list;
        list.label(src.w, labels.w, c.filter);
        EXPECT_EQ(CountLabel(list.p), c.live);
    }

    // The surviving U carries the whole area and the whole rectangle.
    World src(u.rows, u.cols), labels(u.rows, u.cols);
    paint(src, u);
    List list;
    // The return value counts the labels handed out during the scan, here at least one for each
    // arm, and not the survivors. CountLabel gives the latter, which is 1 for the same filter.
    EXPECT_GE(list.label(src.w, labels.w, wide), 2u);
    EXPECT_EQ(liveBoxes(list.p), referenceBoxes(u.clone()));
}

TEST(LearnDiffLabelling, ManyBlobsGrowTheWorldListAndStopTheFixedOnes) {
    // 12,100 separate single pixels.
    cv::Mat1b marks(223, 223, UInt8(0));
    // Rows and columns 1, 3, ... 219 give 110 * 110 pixels. The blank pixel between neighbours
    // keeps them apart under 8-connection too.
    for (int v = 1; v < 221; v += 2)
        for (int h = 1; h < 221; h += 2) marks(v, h) = 255;
    const UInt32 blobs = UInt32(cv::countNonZero(marks));
    ASSERT_GT(blobs, 12000u);
    World src(marks.rows, marks.cols), labels(marks.rows, marks.cols);
    paint(src, marks);

    List list;
    // Nothing merges in this image, so the labels handed out equal the components exactly.
    EXPECT_EQ(list.label(src.w, labels.w, keepAll()), blobs);
    EXPECT_GT(list.capacity, long(kLabelListStep));
    EXPECT_EQ(CountLabel(list.p), blobs);
    EXPECT_EQ(liveBoxes(list.p), referenceBoxes(marks.clone()));

    GWorldPtr fw = nullptr;
    Rect r{0, 0, SInt16(marks.rows), SInt16(marks.cols)};
    ASSERT_EQ(NewFloatGWorld(&fw, &r), noErr);
    PixMapHandle fpm = GetGWorldPixMap(fw);
    for (int v = 0; v < marks.rows; ++v)
        for (int h = 0; h < marks.cols; ++h) {
            const float f[3] = {0.0f, 0.0f, marks(v, h) ? 500.0f : 0.0f};
            std::memcpy(GetPixBaseAddr(fpm) + v * GetPixRowBytes(fpm) + h * 12, f, sizeof f);
        }
    // The fixed list has exactly room for the header, 9,999 labels and the end record.
    std::vector<LabelingRec> flist(kLabelCapacity + 1);
    // The fixed list cannot grow: labelling stops at 9,999 and the remaining 2,101 blobs are left
    // out.
    EXPECT_EQ(FloatLogicalFilter_Labeling(fw, labels.w, flist.data(), kLabelCapacity, kThreshold, keepAll()),
              kLabelCapacity - 1);
    EXPECT_EQ(CountLabel(flist.data()), kLabelCapacity - 1);
    // The last record must still end the list, or every walk that looks for label 0 would run past
    // the vector.
    EXPECT_EQ(flist[kLabelCapacity].label, 0u);
    DisposeGWorld(fw);
}

// With fewer than three rows or columns, nothing lies inside the border. The images are fully
// marked, so only their size can be the reason for an empty result.
TEST(LearnDiffLabelling, ImagesTooSmallGiveNoLabels) {
    for (auto [height, width] : {std::pair{2, 30}, std::pair{30, 2}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << height << " x " << width);
        World src(height, width), labels(height, width);
        paint(src, cv::Mat1b(height, width, UInt8(255)));
        List list;
        EXPECT_EQ(list.label(src.w, labels.w, keepAll()), 0u);
        EXPECT_EQ(CountLabel(list.p), 0u);
        // The list came zeroed from calloc, so a 1 here shows that the header is written even when
        // there is nothing to label.
        EXPECT_EQ(list.p[0].label, 1u);
    }
}

TEST(LearnDiffLabelling, ClearOffsetNoiseErasesTheUnmatchedStrips) {
    struct Case {
        Point offset;
        int top, bottom, left, right; // erased rows at the top and bottom, columns at the left and right
    };
    // The centre is half of {32, 32}, that is (16, 16). Offset (10, 20) is 6 short in v, which
    // erases 6 rows at the top, and 4 over in h, which erases 4 columns at the right.
    const Case cases[] = {
        {{16, 16}, 0, 0, 0, 0},
        {{10, 20}, 6, 0, 0, 4},
        {{20, 10}, 0, 4, 6, 0},
        {{0, 0}, 16, 0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.v << "," << c.offset.h);
        const int height = 40, width = 50;
        World w(height, width);
        // A nonzero value in all four bytes shows both that the strips are cleared completely,
        // first byte included, and that the rest is untouched.
        for (int v = 0; v < height; ++v) std::memset(w.row(v), 0xAB, width * 4);
        ClearOffsetNoise(w.w, c.offset, Point{32, 32});
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h) {
                const bool erased = v < c.top || v >= height - c.bottom || h < c.left || h >= width - c.right;
                ASSERT_EQ(w.word(v, h), erased ? 0u : 0xABABABABu) << v << "," << h;
            }
    }
}

// Builds the label world and the list by hand, because a label above 16 bits would otherwise need
// more than 65,536 components.
TEST(LearnDiffLabelling, DetectImageComparesAllLabelBits) {
    const int height = 8, width = 8;
    World source(height, width), labels(height, width);
    for (int v = 0; v < height; ++v)
        for (int h = 0; h < width; ++h) {
            UInt8* p = source.row(v) + h * 4;
            p[0] = 7, p[1] = UInt8(v), p[2] = UInt8(h), p[3] = 99;
        }
    // Label 0x10001 lives; label 1, which has the same low 16 bits, was removed.
    const UInt32 liveLabel = 0x10001, deadLabel = 1;
    auto put = [&](int v, int h, UInt32 l) {
        const UInt32 px = kLabelPixelTop | l;
        std::memcpy(labels.row(v) + h * 4, &px, 4);
    };
    for (int v = 0; v < height; ++v) std::memset(labels.row(v), 0, width * 4);
    put(2, 3, liveLabel);
    put(5, 5, deadLabel);
    // The fields are top, left, bottom, right, area and label. Label 0x10001 sits at index 2, so a
    // record must be found by its label field and not by using the label as an index.
    LabelingRec list[4] = {{0, 0, 0, 0, 0, 1}, {5, 5, 5, 5, 0, deadLabel}, {2, 3, 2, 3, 1, liveLabel}, {}};
    GWorldPtr result = nullptr;
    ASSERT_TRUE(MakeDetectGWorld(source.w, labels.w, list, &result));
    PixMapHandle pm = GetGWorldPixMap(result);
    auto at = [&](int v, int h) {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
    };
    // The source has 7 in this byte: the detect image sets it to 255 and copies the other three
    // from the source.
    EXPECT_EQ(at(2, 3)[0], 255);
    EXPECT_EQ(at(2, 3)[1], 2);
    EXPECT_EQ(at(2, 3)[2], 3);
    EXPECT_EQ(at(2, 3)[3], 99);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(5, 5)[i], 0) << i;

    // No live label: no detect image, and the previous one is gone.
    list[2].area = 0;
    EXPECT_FALSE(MakeDetectGWorld(source.w, labels.w, list, &result));
    if (result) DisposeGWorld(result);
    EXPECT_FALSE(MakeDetectGWorld(source.w, nullptr, list, &result));
}

TEST(LearnDiffLabelling, LiveLabelsAreCountedListedAndFramed) {
    LabelingRec list[6] = {{0, 0, 0, 0, 0, 1},      {1, 2, 3, 4, 5, 1}, {9, 9, 9, 9, 0, 2},
                           {10, 20, 30, 40, 50, 3}, {5, 6, 7, 8, 9, 4}, {}};
    EXPECT_EQ(CountLabel(list), 3u);

    LabelInfoRec info[3]{};
    // Goes in as the room in info and comes out as the number filled. With three live labels and
    // room for two, the third is left out.
    UInt32 count = 2;
    CalcLabelInfoAll(list, info, &count);
    EXPECT_EQ(count, 2u);
    // The entries point into the list itself, so they are valid only as long as the list is.
    EXPECT_EQ(info[0].label, &list[1]);
    EXPECT_EQ(info[1].label, &list[3]);

    Rect rects[4]{};
    Point centre{};
    const Rect bounds{0, 0, 100, 200};
    const Rect matching{10, 10, 20, 30};
    EXPECT_EQ(DrawLabelRect(&bounds, list, nullptr, false, &centre, rects), 3);
    // Without a matching rectangle the centre is that of the bounds: 100 / 2 = 50 and 200 / 2 =
    // 100.
    EXPECT_EQ(centre.v, 50);
    EXPECT_EQ(centre.h, 100);
    EXPECT_EQ(DrawLabelRect(&bounds, list, &matching, true, &centre, rects), 3);
    // With the matching rectangle and the flag set, coordinates are doubled: its centre (15, 20)
    // becomes (30, 40).
    EXPECT_EQ(centre.v, 30);
    EXPECT_EQ(centre.h, 40);
    // rects[1] belongs to list[3], as the removed record takes no place. Its top 10 and right 40
    // are doubled to 20 and 80.
    EXPECT_EQ(rects[1].top, 20);
    EXPECT_EQ(rects[1].right, 80);

    // At most kMaxLabelRects rectangles, however many labels live.
    std::vector<LabelingRec> many(kMaxLabelRects + 12, LabelingRec{1, 1, 2, 2, 4, 7});
    // The first record becomes the header and the last the end, which leaves kMaxLabelRects + 10
    // live labels for an output with room for kMaxLabelRects.
    many.front().label = 1;
    many.back().label = 0;
    std::vector<Rect> out(kMaxLabelRects);
    EXPECT_EQ(DrawLabelRect(&bounds, many.data(), nullptr, false, &centre, out.data()), kMaxLabelRects);
}

TEST(LearnDiffLabelling, TableUpdateRepointsARepresentativeAndItsFollowers) {
    UInt32 t32[6] = {0, 1, 2, 2, 4, 3};
    TableUpdate32(t32, 5, 1, 2);
    // Entry 2 becomes 1 and entry 3, which pointed at 2, goes with it. Entry 5 pointed at 3 and so
    // also ends at 1: followers of followers are carried along in the same call.
    EXPECT_EQ(std::vector<UInt32>(t32, t32 + 6), (std::vector<UInt32>{0, 1, 1, 1, 4, 1}));
    TableUpdate32(t32, 5, 3, 4);
    // The new value is stored as given: entry 4 becomes 3, although entry 3 itself already points
    // to 1.
    EXPECT_EQ(t32[4], 3u);
    TableUpdate32(t32, 5, 4, 4); // not smaller than the entry: nothing
    EXPECT_EQ(t32[4], 3u);
    UInt16 t16[4] = {0, 1, 2, 2};
    TableUpdate(t16, 3, 1, 2);
    EXPECT_EQ(t16[3], 1u);
}

} // namespace
} // namespace q7n::learndiff

namespace q7n::learndiff {
namespace {

// A node of the master with a difference image as its target, as the learn update leaves it.
struct NodeFixture {
    // Must stay declared before node, whose initialiser calls AddNode on it; members are built in
    // the order of declaration. The node is handed to the master there, and the fixture does not
    // delete it.
    ULearnDiffMaster master;
    ULearnDiff* node = static_cast<ULearnDiff*>(master.AddNode(new ULearnDiff));
    NodeFixture(const cv::Mat1b& marks) {
        node->learnedRect = Rect{0, 0, SInt16(marks.rows), SInt16(marks.cols)};
        EXPECT_EQ(ShareMem_NewGWorld(&node->current.target, 32, &node->learnedRect), noErr);
        // The target lives in shared memory, so it is locked for as long as its base address is in
        // use.
        node->LockTargetGWorld();
        PixMapHandle pm = GetGWorldPixMap(node->current.target);
        for (int v = 0; v < marks.rows; ++v)
            for (int h = 0; h < marks.cols; ++h) {
                UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = marks(v, h) ? 200 : 0;
            }
        node->UnlockTargetGWorld();
        node->matchingOffset = Point{16, 16}; // centred: nothing erased
        node->SetDetectExcept(1, 9999, 9999, 1, 1, 5.0f, 5.0f, 0.01f);
    }
};

TEST(LearnDiffLabelling, NodeLabelsItsTargetIntoTheMastersLabelWorld) {
    cv::Mat1b marks(60, 80, UInt8(0));
    mark(marks, 10, 10, 14, 14);
    mark(marks, 30, 40, 35, 44);
    mark(marks, 50, 70, 50, 70); // one pixel: removed by the sizes
    NodeFixture f(marks);
    ASSERT_TRUE(doCalc_LabelingGWorld(f.node));
    EXPECT_EQ(CountLabel(f.node), 2u);
    EXPECT_EQ(liveBoxes(f.node->GetLabelInfo()),
              (std::multiset<Box>{{10, 10, 14, 14, 25}, {30, 40, 35, 44, 30}}));
    ASSERT_NE(f.master.labelWorld, nullptr);
    // The label world was made by the call itself and has the size of the node's learned
    // rectangle.
    Rect lb;
    GetPortBounds(f.master.labelWorld, &lb);
    EXPECT_EQ(lb.bottom, 60);
    EXPECT_EQ(lb.right, 80);

    GWorldPtr detect = nullptr;
    // The detect image is built from the target's pixels, so the target has to be locked around
    // the call.
    f.node->LockTargetGWorld();
    EXPECT_TRUE(MakeDetectGWorld(f.node, f.node->GetTargetGWorld(), &detect));
    f.node->UnlockTargetGWorld();
    ASSERT_NE(detect, nullptr);
    PixMapHandle pm = GetGWorldPixMap(detect);
    auto at = [&](int v, int h) {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
    };
    EXPECT_EQ(at(12, 12)[3], 200);
    EXPECT_EQ(at(50, 70)[3], 0); // the removed pixel is no detection
    DisposeGWorld(detect);

    // An offset of (10, 20) erases the top 6 rows, and a blob lying there with them.
    cv::Mat1b top(60, 80, UInt8(0));
    mark(top, 2, 10, 4, 14);
    // A second fixture has its own master, so no label world or list is carried over from the
    // first.
    NodeFixture g(top);
    g.node->matchingOffset = Point{10, 20};
    // Finding nothing is still a success; the return value tells only whether the labelling could
    // run. The blob's columns 10 to 14 are clear of the erased right edge, so the top strip alone
    // removes it.
    ASSERT_TRUE(doCalc_LabelingGWorld(g.node));
    EXPECT_EQ(CountLabel(g.node), 0u);
}

// The label world belongs to the master, so a node on its own has nowhere to write labels. The
// call returns false and leaves memFullErr on the node.
TEST(LearnDiffLabelling, NodeWithoutMasterCannotLabel) {
    ULearnDiff node;
    node.learnedRect = Rect{0, 0, 10, 10};
    EXPECT_FALSE(doCalc_LabelingGWorld(&node));
    EXPECT_EQ(node.GetdoCalcError(), memFullErr);
}

TEST(LearnDiffLabelling, LabelsAreFramedOnThePortWithTheirArrows) {
    cv::Mat1b marks(60, 80, UInt8(0));
    NodeFixture f(marks);
    World port(60, 80);
    // A cleared port means that any nonzero word found later was drawn by the call.
    for (int v = 0; v < 60; ++v) std::memset(port.row(v), 0, 80 * 4);
    LabelingRec list[5] = {
        {0, 0, 0, 0, 0, 1}, {10, 10, 20, 30, 50, 1}, {40, 40, 44, 44, 0, 2}, {40, 50, 50, 70, 60, 3}, {}};
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&before, &device);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red); // the frame colour stays as it is while the board view has not filled its hooks
    EXPECT_EQ(DrawLabelRect(f.node, port.w, list, Point{0, 0}, nullptr, 0), 2);
    CGrafPtr after = nullptr;
    GetGWorld(&after, &device);
    // Drawing into another port must put the caller's current port back.
    EXPECT_EQ(after, before);
    // The first label's frame and nothing of the removed one.
    EXPECT_NE(port.word(10, 20), 0u);
    EXPECT_NE(port.word(15, 10), 0u);
    EXPECT_EQ(port.word(42, 42), 0u);
    // A list of just the header and the end record draws nothing and returns 0.
    LabelingRec none[2] = {{0, 0, 0, 0, 0, 1}, {}};
    EXPECT_EQ(DrawLabelRect(f.node, port.w, none, Point{0, 0}, nullptr, 0), 0);
}

} // namespace
} // namespace q7n::learndiff
