// The image debug list and its filter bench.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "imaging/filters/red_world.h"
#include "imaging/numeric/image_debug.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/test_support.h"

namespace image_debug_test {

using q7n::numeric::DebugPicture;
using q7n::numeric::ImageDebug;
using q7n::numeric::imageDebugHooks;
using q7n::numeric::ImageDebugItem;
namespace plist = q7n::plist;

// A picture of w × h pixels, every pixel (255, r, g, b).
static std::shared_ptr<DebugPicture> picture(std::size_t w, std::size_t h, UInt8 r, UInt8 g = 0,
                                             UInt8 b = 0) {
    // The vector holds four bytes per pixel in the order alpha, red, green, blue, without row
    // padding, so pixel (x, y) starts at (y * w + x) * 4. Many checks below index pixels directly
    // with this formula: in a picture 100 wide, pixel 5000 is the first of row 50 and its green
    // byte is at 20002.
    auto p = std::make_shared<DebugPicture>();
    p->width = w;
    p->height = h;
    p->pixels.resize(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        p->pixels[i * 4] = 255;
        p->pixels[i * 4 + 1] = r;
        p->pixels[i * 4 + 2] = g;
        p->pixels[i * 4 + 3] = b;
    }
    return p;
}

// Finds a pixel through rowBytes instead of the width, so it also holds for rows with padding. The
// result points at the alpha byte, and the four bytes from there can be compared in one memcmp.
// Neither coordinate is range checked.
static UInt8* at(vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes + x * 4;
}

// Fixture for tests that replace global hooks and use the shared list. TearDown drops that list,
// so the pictures one test added are not counted by the next. gtest calls TearDown before it
// destroys the fixture, so the list is closed before the two Scoped members go.
class ImageDebugTest : public ::testing::Test {
protected:
    void TearDown() override { ImageDebug::closeShared(); }
    q7n::hooks::Hooks<q7n::numeric::ImageDebugHooks>::Scoped restore;
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::Scoped restoreRedWorld;
};

TEST_F(ImageDebugTest, ALimitKeepsTheNewestPictures) {
    // The red byte serves as a serial number from 1 to 5. With a limit of 3, the fourth and fifth
    // additions each push out the oldest picture, which leaves 3, 4 and 5.
    for (UInt8 i = 1; i <= 5; ++i) {
        auto p = picture(2, 2, i);
        vImage_Buffer b = p->buffer();
        imageDebugAddvImage(&b, 3);
    }
    const auto& items = ImageDebug::defaultObject().items();
    ASSERT_EQ(items.size(), 3u);
    // The survivors keep their order of arrival, oldest first, hence red 3 + i at index i. The
    // alpha of 0.5 comes from the add call itself, as the test passes none.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(items[i].image);
        EXPECT_EQ(items[i].image->pixels[1], UInt8(3 + i));
        EXPECT_DOUBLE_EQ(items[i].number(q7n::numeric::kDebugKeyAlpha), 0.5);
    }
    // Without a limit nothing is dropped; a missing buffer adds nothing.
    auto p = picture(2, 2, 9);
    // This call passes no limit, so the three pictures already there stay and the count becomes 4;
    // the null call after it leaves it at 4.
    vImage_Buffer b = p->buffer();
    imageDebugAddvImage(&b);
    imageDebugAddvImage(nullptr);
    EXPECT_EQ(ImageDebug::defaultObject().items().size(), 4u);
}

TEST_F(ImageDebugTest, TheSharedListIsMadeOnceUntilItsWindowCloses) {
    // Counts how often a window is opened, which stands for how often a shared list is made. The
    // second imageDebugOpen finds the list in place, so the count stays at 1.
    int opened = 0;
    imageDebugHooks().openWindow = [&opened](ImageDebug&) { ++opened; };
    EXPECT_FALSE(ImageDebug::hasShared());
    imageDebugOpen();
    imageDebugOpen();
    EXPECT_EQ(opened, 1);
    // Puts a picture in the first list, so that the empty list seen after closing has to be a new
    // one.
    ImageDebug::defaultObject().addImage(picture(1, 1, 1), 0.5f);
    ImageDebug::closeShared();
    EXPECT_FALSE(ImageDebug::hasShared());
    // hasShared only looks, whereas defaultObject makes the list when there is none. This call
    // therefore opens the second window that the next line counts.
    EXPECT_TRUE(ImageDebug::defaultObject().items().empty());
    EXPECT_EQ(opened, 2);
}

TEST_F(ImageDebugTest, SelectedPicturesStackWithTheirAlpha) {
    ImageDebug list;
    // One picture per row, with row numbers matching the indexes here. The lowest selected row is
    // drawn opaque whatever its alpha, and later ones use their own alpha, or 0.5 when it is zero
    // or negative. Rows 0 and 1 give 1.0 and 0.3: the 0.8 of row 0 is not used.
    const float alphas[] = {0.8f, 0.3f, 0.0f, -1.0f, 1.0f};
    for (float a : alphas) list.addImage(picture(1, 1, 1), a);
    struct Case {
        std::vector<std::size_t> rows;
        std::vector<double> opacities;
    };
    const Case cases[] = {
        {{0, 1}, {1.0, 0.3}},
        {{1, 2}, {1.0, 0.5}},         // alpha 0 is drawn at 0.5
        {{3, 4, 0}, {1.0, 0.5, 1.0}}, // in list order, as the list selects them
        {{3}, {1.0}},
        {{2, 3}, {1.0, 0.5}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The selection replaces the one from the previous case. Rows given as 3, 4, 0 come back
        // as 0, 3, 4, so row 0 is the opaque base and row 3, with alpha -1, gets 0.5.
        list.setSelection(c.rows);
        const auto layers = list.drawLayers();
        // Must stop the test on a mismatch, since the loop below indexes the expected opacities by
        // layer number. An empty selection gives no layers at all.
        ASSERT_EQ(layers.size(), c.opacities.size());
        for (std::size_t i = 0; i < layers.size(); ++i)
            EXPECT_FLOAT_EQ(float(layers[i].opacity), float(c.opacities[i])) << i;
    }
}

TEST_F(ImageDebugTest, BlackAndWhiteStopsAboveThePercentageOfTheArea) {
    // 10,000 pixels: 300 at level 10, 300 at 20, 400 at 30, 100 at 0, the rest at 200.
    auto make = [] {
        auto p = picture(100, 100, 200);
        // Sets a half-open range of pixels, from included and to excluded, so adjoining ranges
        // share no pixel and the counts are exact.
        auto set = [&p](std::size_t from, std::size_t to, UInt8 v) {
            for (std::size_t i = from; i < to; ++i) p->pixels[i * 4 + 2] = v; // green channel
        };
        // picture() set only red to 200 and left green at 0, so green needs its own fill before
        // the ranges overwrite parts of it.
        for (std::size_t i = 0; i < 10000; ++i) p->pixels[i * 4 + 2] = 200;
        set(0, 300, 10);
        set(300, 600, 20);
        set(600, 1000, 30);
        set(1000, 1100, 0);
        return p;
    };
    struct Case {
        long percentage;
        long area;
        int channel;
        int highestWhite; // every non-zero level up to it is white; -1 when nothing changes
    };
    // The limit is percentage × area / 100, and pixels are summed from the lowest non-zero level
    // until the sum exceeds it. Zero pixels are left out of the sum: at 3% the limit is 300, and
    // adding the 100 zeros to the 300 at level 10 would stop at 10 instead of 20. At 10% the
    // levels up to 30 give exactly 1,000, which does not exceed the limit, so level 200 is taken
    // in too.
    const Case cases[] = {
        {5, 10000, 2, 20},                       // 600 > 500 at level 20
        {3, 10000, 2, 20},                       // 300 is not above 300: level 20
        {2, 10000, 2, 10},                       // 300 > 200 at level 10
        {10, 10000, 2, 200}, {5, 20000, 2, 200}, // 1,000 is not above 1,000: up to the next level present
        {5, 10000, 0, -1},                       // no grey channel: nothing changes
    };
    for (const Case& c : cases) {
        auto p = make();
        ImageDebugItem item = ImageDebug::newFilterStep();
        item.keys[q7n::numeric::kDebugKeyBinaryMin] = plist::Value(int(c.percentage));
        vImage_Buffer b = p->buffer();
        ImageDebug list;
        list.binary(item, c.channel, c.area, &b);
        ASSERT_TRUE(item.image);
        EXPECT_TRUE(item.keys.count(q7n::numeric::kDebugKeyTime));
        const int levels[] = {0, 10, 20, 30, 200};
        // One sample pixel for each entry of levels, taken from the ranges set in make: pixel 1000
        // has level 0, pixel 0 level 10, and pixel 5000 lies in the untouched rest at 200.
        const std::size_t index[] = {1000, 0, 300, 600, 5000};
        for (int k = 0; k < 5; ++k) {
            const UInt8* px = &item.image->pixels[index[k] * 4];
            if (c.highestWhite < 0) {
                EXPECT_EQ(px[2], levels[k]);
                continue;
            }
            // Level 0 stays black although it is below the threshold. With a highest white level
            // of 20, levels 10 and 20 turn white while 0, 30 and 200 turn black.
            const bool white = levels[k] > 0 && levels[k] <= c.highestWhite;
            EXPECT_EQ(px[0], 255);
            EXPECT_EQ(px[1], white ? 255 : 0) << c.percentage << "% level " << levels[k];
            EXPECT_EQ(px[3], white ? 255 : 0) << c.percentage << "% level " << levels[k];
        }
    }
}

TEST_F(ImageDebugTest, GreyStepCopiesTheChannel) {
    // Channels 1 to 3 are red, green and blue; 0 and 4 are the values just outside that range and
    // must be refused.
    for (int channel = 0; channel <= 4; ++channel) {
        auto p = picture(2, 1, 10, 20, 30);
        // An alpha other than 255 shows whether the step wrote the pixel: a valid channel sets it
        // to 255, a refused one leaves the 7.
        p->pixels[0] = 7;
        ImageDebugItem item = ImageDebug::newFilterStep();
        item.keys[q7n::numeric::kDebugKeyGrayscale] = plist::Value(channel);
        vImage_Buffer b = p->buffer();
        ImageDebug list;
        // Works in place: b refers to the pixels of p, so the result is read from p below. The
        // return value is the channel used, or 0 when the step did nothing.
        const int used = list.grayscale(item, &b);
        const bool valid = channel >= 1 && channel <= 3;
        EXPECT_EQ(used, valid ? channel : 0);
        // The colours are 10, 20 and 30, so channel n holds n × 10. Channel 2 must leave (255, 20,
        // 20, 20).
        const UInt8 v = valid ? UInt8(channel * 10) : 0;
        if (valid) {
            EXPECT_EQ(p->pixels[0], 255);
            for (int i = 1; i < 4; ++i) EXPECT_EQ(p->pixels[std::size_t(i)], v) << channel;
        } else {
            EXPECT_EQ(p->pixels[0], 7);
            EXPECT_EQ(p->pixels[1], 10);
        }
    }
}

TEST_F(ImageDebugTest, MorphologyKernelsAreAtLeastThree) {
    std::vector<int> erosions, dilations;
    imageDebugHooks().vImageErode = [&erosions](vImage_Buffer*, int k) { erosions.push_back(k); };
    imageDebugHooks().vImageDilate = [&dilations](vImage_Buffer*, int k) { dilations.push_back(k); };
    const int kernels[] = {1, 0, -4, 3, 5, 9};
    // Expected sizes, index by index: everything below 3, including zero and negative values, is
    // raised to 3, and larger values pass unchanged.
    const int used[] = {3, 3, 3, 3, 5, 9};
    ImageDebug list;
    for (int k : kernels) {
        auto p = picture(4, 4, 1);
        vImage_Buffer b = p->buffer();
        ImageDebugItem item = ImageDebug::newFilterStep();
        item.keys[q7n::numeric::kDebugKeyErosionKernel] = plist::Value(k);
        item.keys[q7n::numeric::kDebugKeyDilationKernel] = plist::Value(k);
        list.erosion(item, &b);
        list.dilation(item, &b);
    }
    EXPECT_EQ(erosions, std::vector<int>(std::begin(used), std::end(used)));
    EXPECT_EQ(dilations, std::vector<int>(std::begin(used), std::end(used)));
}

TEST_F(ImageDebugTest, LabellingKeepsBlobsOfTheMinimumSize) {
    // Two white blobs on black: 2 × 2 at (1, 1) and 6 × 3 at (5, 4). Lengths are ten times the
    // pixels for zoom 1.
    auto p = picture(12, 8, 0);
    // Fills a rectangle with 255 in all four bytes, alpha included. The 12 is the picture's width
    // and has to follow it if that changes.
    auto white = [&p](std::size_t x0, std::size_t y0, std::size_t w, std::size_t h) {
        for (std::size_t y = y0; y < y0 + h; ++y)
            for (std::size_t x = x0; x < x0 + w; ++x) std::memset(&p->pixels[(y * 12 + x) * 4], 255, 4);
    };
    white(1, 1, 2, 2);
    white(5, 4, 6, 3);
    std::vector<UInt8> zooms;
    // Makes the conversion a plain factor of ten, so the blobs measure 20 × 20 and 60 × 30, and
    // records the zoom to show that it is handed on.
    imageDebugHooks().pixelToRealZoom = [&zooms](double px, UInt8 zoom) {
        zooms.push_back(zoom);
        return px * 10;
    };
    ImageDebugItem item = ImageDebug::newFilterStep();
    // The small blob's 20 misses the short minimum, whereas the large blob passes both, with 30
    // for its short side and 60 for its long one.
    item.keys[q7n::numeric::kDebugKeyLabelShortMin] = plist::Value(0.25);
    item.keys[q7n::numeric::kDebugKeyLabelLongMin] = plist::Value(0.5);
    vImage_Buffer b = p->buffer();
    ImageDebug list;
    list.labeling(item, 1, &b);
    // Both blobs end with alpha 0, but only the kept one also loses its red byte. A dropped blob
    // therefore stays white in its colours, and the background keeps its original bytes.
    const UInt8 marked[4] = {0, 255, 255, 255};
    const UInt8 kept[4] = {0, 0, 255, 255};
    const UInt8 black[4] = {255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(at(b, 1, 1), marked, 4), 0) << "20 × 20 is below the short minimum";
    EXPECT_EQ(std::memcmp(at(b, 2, 2), marked, 4), 0);
    EXPECT_EQ(std::memcmp(at(b, 5, 4), kept, 4), 0) << "60 × 30 is kept";
    // Pixel (10, 6) is the last of the 6 × 3 blob, as (2, 2) is of the small one, so first and
    // last pixels are both covered. Pixel (4, 4) lies just left of the large blob and must stay
    // background.
    EXPECT_EQ(std::memcmp(at(b, 10, 6), kept, 4), 0);
    EXPECT_EQ(std::memcmp(at(b, 0, 0), black, 4), 0);
    EXPECT_EQ(std::memcmp(at(b, 4, 4), black, 4), 0);
    ASSERT_FALSE(zooms.empty());
    for (UInt8 z : zooms) EXPECT_EQ(z, 1);
    ASSERT_TRUE(item.image);
    // The item's picture shows the buffer as the step left it, marks included.
    EXPECT_EQ(item.image->pixels, p->pixels);
}

// A selected object of 10 × 10 whose target picture is red level 50 everywhere; with a mask only
// its left half counts.
struct Bench {
    // Rect is top, left, bottom, right: rows 100 to 109 and columns 200 to 209.
    Rect rect{100, 200, 110, 210};
    // Null stands for no mask. Bench owns the region and disposes of it; the hook only lends it
    // out.
    RgnHandle mask = nullptr;
    int captures = 0;
    bool selected = true;
    bool picture = true;

    explicit Bench(bool masked) {
        if (masked) {
            mask = NewRgn();
            // Covers columns 200 to 204, which is 5 × 10 = 50 pixels, the area the black and white
            // step is measured against.
            const Rect left{100, 200, 110, 205};
            RectRgn(mask, &left);
        }
        // The hooks hold a pointer to this Bench and read its flags when called, so a test can
        // change selected or picture after construction. It also means the object must stay where
        // it is, which is why copying is deleted.
        q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture = [this] {
            ++captures;
            return Boolean(true);
        };
        imageDebugHooks().selectedObject = [this](q7n::numeric::DebugTargetObject* out) {
            if (!selected) return false;
            out->rect = rect;
            out->zoom = 0;
            out->mask = mask;
            out->maskFrame = rect;
            return true;
        };
        imageDebugHooks().GetTarget_vImageBuffer = [this](UInt8, UInt8, Rect r, float, vImage_Buffer* out) {
            // Returns before touching out, so no buffer exists in this case and nothing has to be
            // freed.
            if (!picture) return false;
            const std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top);
            // The block comes from malloc and Bench keeps no pointer to it, so it passes to the
            // caller together with out.
            out->data = std::malloc(w * h * 4);
            out->width = w;
            out->height = h;
            out->rowBytes = w * 4;
            for (std::size_t i = 0; i < w * h; ++i) {
                auto* p = static_cast<UInt8*>(out->data) + i * 4;
                p[0] = 255;
                p[1] = 50;
                p[2] = 0;
                p[3] = 0;
            }
            return true;
        };
    }
    ~Bench() {
        if (mask) DisposeRgn(mask);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
};

// Starts from the defaults of a new step and sets the same three keys whatever the kind; a step
// has only to read those that concern it. Grey 0 names no channel.
static ImageDebugItem step(int kind, int grey = 0, int percentage = 5) {
    ImageDebugItem item = ImageDebug::newFilterStep();
    item.keys[q7n::numeric::kDebugKeyFilterItem] = plist::Value(kind);
    item.keys[q7n::numeric::kDebugKeyGrayscale] = plist::Value(grey);
    item.keys[q7n::numeric::kDebugKeyBinaryMin] = plist::Value(percentage);
    return item;
}

TEST_F(ImageDebugTest, TheBenchRunsTheStepsInOrderOnTheMaskedTarget) {
    Bench bench(true);
    ImageDebug list;
    // The black and white step has grey 0 itself, and binary changes nothing for channel 0. Its
    // white result below therefore depends on the channel chosen by the grey step before it, so
    // the order matters.
    list.items() = {step(q7n::numeric::kDebugStepShow), step(q7n::numeric::kDebugStepGrey, 1),
                    step(q7n::numeric::kDebugStepBlackWhite, 0, 5)};
    list.myAction(4);
    EXPECT_EQ(bench.captures, 1);
    const auto& items = list.items();
    ASSERT_TRUE(items[0].image && items[1].image && items[2].image);
    // The first item shows the masked input: the right half is opaque black.
    EXPECT_EQ(items[0].image->pixels[1], 50);
    // Column 7 of the first row is outside the mask, which covers columns 0 to 4; its red byte was
    // 50 in the target.
    EXPECT_EQ(items[0].image->pixels[7 * 4 + 1], 0);
    // Grey of red, then white where 0 < v <= t: the area is the 50 pixels inside the mask, so
    // level 50 already holds more than 2 of them.
    EXPECT_EQ(items[1].image->pixels[3], 50);
    // 5% of 50 pixels is 2.5, and all 50 are at level 50, so that level turns white. The right
    // half is level 0 and stays black.
    EXPECT_EQ(items[2].image->pixels[1], 255);
    EXPECT_EQ(items[2].image->pixels[7 * 4 + 1], 0);

    // Without picture data every item's picture goes.
    bench.picture = false;
    // The hook now reports failure. The pictures of the first run are still in the items, so this
    // shows that they are removed and not merely left unset.
    list.myAction(4);
    for (const auto& item : list.items()) EXPECT_FALSE(item.image);
}

TEST_F(ImageDebugTest, TheBenchDoesNothingWithoutASelectedObject) {
    Bench bench(false);
    bench.selected = false;
    ImageDebug list;
    list.testFilter();
    EXPECT_EQ(bench.captures, 1) << "the frame is captured first";
    list.items() = {step(q7n::numeric::kDebugStepShow)};
    // A picture already in the item must survive, unlike in the case of a selected object that has
    // no picture data.
    list.items()[0].image = picture(1, 1, 9);
    list.testFilter();
    ASSERT_TRUE(list.items()[0].image);
    EXPECT_EQ(list.items()[0].image->pixels[1], 9);
}

TEST_F(ImageDebugTest, FilterSetsKeepEveryKeyButTheImage) {
    q7n::test::TempRoot root;
    ImageDebug list;
    list.items() = {step(q7n::numeric::kDebugStepGrey, 2), step(q7n::numeric::kDebugStepLabelling)};
    list.items()[0].image = picture(2, 2, 1);
    list.items()[0].keys[q7n::numeric::kDebugKeyTime] = plist::Value(0.25);
    // A key with no meaning to the filters must come through unchanged, while raw data under the
    // image key on the next line must be left out of the file.
    list.items()[1].keys["note"] = plist::Value("kept as it is");
    list.items()[1].keys[q7n::numeric::kDebugKeyImage] = plist::Value(plist::Data{{1, 2, 3}});
    const auto path = root.path() / "set.plist";
    ASSERT_TRUE(list.saveParam(path));

    ImageDebug read;
    // Gives the reader one item beforehand; a count of 2 after reading shows that the file
    // replaces the list instead of adding to it.
    read.addImage(picture(1, 1, 1), 0.5f);
    ASSERT_TRUE(read.readParam(path));
    ASSERT_EQ(read.items().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The expected keys are the writer's own minus the image key, so the time and the note are
        // compared as well.
        plist::Dict expected = list.items()[i].keys;
        expected.erase(q7n::numeric::kDebugKeyImage);
        EXPECT_EQ(read.items()[i].keys, expected) << i;
        EXPECT_FALSE(read.items()[i].image);
    }

    // A damaged file changes nothing.
    const auto bad = root.path() / "bad.plist";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is read.
    std::ofstream(bad) << "<plist><array><dict>";
    EXPECT_FALSE(read.readParam(bad));
    EXPECT_EQ(read.items().size(), 2u);
    const auto notArray = root.path() / "dict.plist";
    // A well-formed file whose top level is a dictionary is refused too, and the two items stay.
    ASSERT_TRUE(plist::writeFile(notArray, plist::Value(plist::Dict{{"a", plist::Value(1)}})));
    EXPECT_FALSE(read.readParam(notArray));
    EXPECT_EQ(read.items().size(), 2u);
}

TEST_F(ImageDebugTest, ButtonsActOnTheSelection) {
    q7n::test::TempRoot root;
    ImageDebug list;
    std::vector<std::pair<long, long>> moves;
    imageDebugHooks().Aptp = [&moves](long x, long y) {
        moves.emplace_back(x, y);
        return true;
    };
    // Returns the same point for every object and ignores its argument, so someObject below only
    // has to be non-null.
    imageDebugHooks().getObjRealLongPoint = [](OBJ**) { return LongPoint{1234, -56}; };
    auto p = picture(1, 1, 1);
    vImage_Buffer b = p->buffer();
    OBJ** someObject = reinterpret_cast<OBJ**>(&b);
    list.addImage(picture(1, 1, 2), 0.5f);
    // Row 1 gets a position from its object. Row 0 was added without an object and row 2 with a
    // null one, so neither can move the stage.
    list.addImageAndObjInfo(&b, someObject);
    list.addImageAndObjInfo(&b, nullptr);

    list.setSelection({1});
    list.myAction(2);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (std::pair<long, long>{1234, -56}));
    list.setSelection({0});
    list.myAction(2);
    list.setSelection({2});
    list.myAction(2);
    EXPECT_EQ(moves.size(), 1u) << "items without a position do not move the stage";

    // A new step: appended, or with option at the selected row.
    list.myAction(3);
    EXPECT_EQ(list.items().size(), 4u);
    EXPECT_FALSE(list.items()[3].image);
    EXPECT_FLOAT_EQ(float(list.items()[3].number(q7n::numeric::kDebugKeyLabelShortMin)), 0.15f);
    // Row 1 is the item with the position. Inserting there moves it to row 2, which its move-point
    // key confirms below.
    list.setSelection({1});
    list.myAction(3, true);
    ASSERT_EQ(list.items().size(), 5u);
    EXPECT_FALSE(list.items()[1].image);
    EXPECT_TRUE(list.items()[2].keys.count(q7n::numeric::kDebugKeyMovePoint));

    // Remove the selected rows.
    list.setSelection({0, 2});
    list.myAction(1);
    ASSERT_EQ(list.items().size(), 3u);
    EXPECT_TRUE(list.selection().empty());

    // Save and read through the panels; a cancelled panel does nothing.
    const auto path = root.path() / "steps.plist";
    imageDebugHooks().chooseParamToSave = [&path] { return std::optional(path); };
    list.myAction(11);
    ASSERT_TRUE(std::filesystem::exists(path));
    ImageDebug other;
    // No read panel has been installed yet, so this acts as a cancelled one and the list stays
    // empty.
    other.myAction(10);
    EXPECT_TRUE(other.items().empty());
    imageDebugHooks().chooseParamToRead = [&path] { return std::optional(path); };
    other.myAction(10);
    EXPECT_EQ(other.items().size(), 3u);
}

TEST_F(ImageDebugTest, WorldsAreAddedAt32Bits) {
    for (short depth : {32, 16}) {
        // Both depths use the shared list, so it has to be emptied here for the count of 2 to hold
        // in the second round.
        ImageDebug::closeShared();
        const Rect bounds{0, 0, 3, 4};
        GWorldPtr world = nullptr;
        ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        imageDebugAddGWorldImage2(world);
        const Rect inner{1, 1, 3, 3};
        imageDebugAddGWorldImageInRect(world, inner);
        // The world goes before the list is examined, so the items have to hold pictures of their
        // own.
        DisposeGWorld(world);
        const auto& items = ImageDebug::defaultObject().items();
        ASSERT_EQ(items.size(), 2u) << depth;
        EXPECT_EQ(items[0].image->width, 4u);
        EXPECT_EQ(items[0].image->height, 3u);
        EXPECT_EQ(items[1].image->width, 2u);
        EXPECT_EQ(items[1].image->height, 2u);
    }
}

} // namespace image_debug_test
