/*
 * Checks the 16-bit picture search on synthetic worlds, directly and through the image layer. Each
 * test fills an image world with seeded random blocks, copies a displaced part of it into a
 * picture world, and expects the search to return that displacement as the offset. Distinct seeds
 * keep the worlds' textures different, so the copied rectangle is what ties picture to image.
 */
#include <gtest/gtest.h>

#include <random>

#include "checks/matching/pool_jobs.h"
#include "checks/matching/template_diff.h"
#include "imaging/filters/template_search.h"
#include "imaging/pixels/pixels.h"

namespace {

// A 16-bit world of 4 × 4 blocks of random colours: texture that survives the reduction.
struct VfWorld {
    // Bounds must start at 0, 0, since filling starts there and the block grid is sized from
    // bottom and right alone. The extra row and column of blocks cover a size that is not a
    // multiple of 4: a width of 10 has pixels 8 and 9 in block 2, so it needs three blocks.
    explicit VfWorld(unsigned seed, Rect bounds = Rect{0, 0, 160, 200}) {
        EXPECT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        std::vector<UInt16> blocks(std::size_t(bounds.bottom / 4 + 1) * std::size_t(bounds.right / 4 + 1));
        for (UInt16& b : blocks) b = UInt16(rng() & 0x7FFF);
        for (int v = 0; v < bounds.bottom; ++v)
            for (int h = 0; h < bounds.right; ++h)
                store16(at(h, v),
                        blocks[std::size_t(v / 4) * std::size_t(bounds.right / 4 + 1) + std::size_t(h / 4)]);
    }
    ~VfWorld() { DisposeGWorld(w); }
    // A copy would dispose the same world twice.
    VfWorld(const VfWorld&) = delete;
    VfWorld& operator=(const VfWorld&) = delete;
    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(w), h, v); }
    GWorldPtr w = nullptr;
};

// The picture shows at the pattern rectangle what the image holds (dh, dv) further on.
void vfPlace(const VfWorld& image, const VfWorld& picture, Rect pattern, int dh, int dv) {
    // Nothing is clipped here, so the pattern must lie inside both worlds even after the shift.
    // With rows 48 to 112 and dv 5, the image is read from row 53 up to row 116.
    for (int v = pattern.top; v < pattern.bottom; ++v)
        for (int h = pattern.left; h < pattern.right; ++h)
            store16(picture.at(h, v), load16(image.at(h + dh, v + dv)));
}

TEST(VecFind16, FindsThePictureWithAndWithoutReduction) {
    struct Case {
        const char* name;
        Rect pattern;
        int dh, dv;
        int least; // the level is that of the (reduced) search
    } cases[] = {
        {"24 x 24, full size", {60, 80, 84, 104}, 3, -2, 95},
        {"20 x 80, full size", {60, 60, 80, 140}, -5, 6, 95},
        {"64 x 64, reduced to a quarter and refined", {48, 68, 112, 132}, 7, 5, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VfWorld image(1), picture(2), other(3);
        vfPlace(image, picture, c.pattern, c.dh, c.dv);
        // The unrelated world comes first, so best must be 1 and cannot be right merely by naming
        // the first entry.
        GWorldPtr list[] = {other.w, picture.w, nullptr};
        // The margin of 12 exceeds the largest shift used, 7.
        Rect area{short(c.pattern.top - 12), short(c.pattern.left - 12), short(c.pattern.bottom + 12),
                  short(c.pattern.right + 12)};
        Rect pattern = c.pattern;
        // No case expects 9, so an offset left unwritten fails the test.
        Point offsets[2] = {{9, 9}, {9, 9}};
        short best = -1;
        const int level = cvVecFind16(image.w, list, &area, &pattern, offsets, &best);
        EXPECT_GE(level, c.least);
        EXPECT_LE(level, 100);
        EXPECT_EQ(best, 1);
        EXPECT_EQ(offsets[1].h, c.dh);
        EXPECT_EQ(offsets[1].v, c.dv);
    }
}

TEST(VecFind16, SearchAreaClippedAndEmptyListAnswered) {
    VfWorld image(1), picture(2);
    const Rect pattern{0, 0, 24, 24};
    vfPlace(image, picture, pattern, 4, 2);
    GWorldPtr list[] = {picture.w, nullptr};
    // The search writes the clipped area back through the pointer, hence the checks on top and
    // left.
    Rect area{-10, -10, 40, 40}, pr = pattern;
    Point offset{0, 0};
    short best = -1;
    EXPECT_GE(cvVecFind16(image.w, list, &area, &pr, &offset, &best), 95);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(offset.h, 4);
    EXPECT_EQ(offset.v, 2);

    // With only the terminator in the list, the result is -100, which no match level from 0 to 100
    // can equal.
    GWorldPtr none[] = {nullptr};
    EXPECT_EQ(cvVecFind16(image.w, none, &area, &pr, &offset, &best), -100);
}

// The image layer's VecFind16 reaches this search once the subsystem has registered its kernels.
TEST(VecFind16, ReachedThroughTheImageLayer) {
    q7n::matching::registerPoolJobs();
    VfWorld image(1), picture(2);
    const Rect pattern{60, 80, 84, 104};
    vfPlace(image, picture, pattern, -3, 4);
    GWorldPtr list[] = {picture.w, nullptr};
    // The margins are uneven, 20 above and left but 26 below and right. The offset is still
    // counted from the pattern's corner: the match at row 64, column 77 gives 4 and -3.
    Rect area{40, 60, 110, 130}, pr = pattern;
    Point offset{0, 0};
    short best = -1;
    EXPECT_GE(VecFind16(image.w, list, &area, &pr, &offset, &best), 95);
    EXPECT_EQ(offset.h, -3);
    EXPECT_EQ(offset.v, 4);
    EXPECT_EQ(best, 0);
}

} // namespace
