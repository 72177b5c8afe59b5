// The pipette's tool between press and release, without a window: the view scale of the zoom
// states, a turned object that paints only inside its quadrilateral, and the positions that take
// no sample.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checks/color/color.h"
#include "imaging/tasks/mp_tasks.h"
#include "tests/support/pool_guard.h"

namespace {

using q7n::color::SpuitTracker;

TEST(SpuitTool, ViewScaleOfTheZoomStates) {
    struct Case {
        int zoom;
        short digital;
        double z;
    };
    const Case cases[] = {{1, 0, 2.0}, {1, 1, 1.0}, {0, 1, 0.5}, {0, 0, 1.0}, {2, 0, 1.0}, {0, -1, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(q7n::color::spuitViewScale(c.zoom, c.digital), c.z) << c.zoom << c.digital;
}

TEST(SpuitTool, ATurnedObjectPaintsOnlyInsideItsQuadrilateral) {
    q7n::color::registerPoolJobs();
    q7n::test::PoolOf pool(4);
    const Rect object{100, 100, 140, 200};
    Rect work{};
    Point corners[4];
    spuitQuadrilateral(object, 30, &work, corners);
    const long w = work.right - work.left, h = work.bottom - work.top;
    // One grey everywhere: every pixel inside the quadrilateral matches, none outside.
    std::vector<UInt8> grey(std::size_t(w * h) * 4);
    for (std::size_t i = 0; i < grey.size(); i += 4)
        grey[i] = 0xFF, grey[i + 1] = grey[i + 2] = grey[i + 3] = 128;
    SpuitTracker tracker;
    const Point click{short(work.top + h / 2), short(work.left + w / 2)};
    tracker.start(click, work, corners, work, 1.0, grey, w, h, nullptr, 0x00FFFFFFu, 0);
    EXPECT_FALSE(tracker.move(click)) << "the click itself is no move";
    ASSERT_TRUE(tracker.move(Point{click.v, short(click.h + 20)}));
    EXPECT_EQ(tracker.sample().red, 128);
    EXPECT_EQ(tracker.sample().range, 40);
    EXPECT_FALSE(tracker.move(Point{click.v, short(click.h + 20)})) << "the same position again";
    const vImage_Buffer& o = tracker.overlay();
    auto word = [&](long x, long y) {
        UInt32 v;
        std::memcpy(&v, static_cast<const UInt8*>(o.data) + std::size_t(y) * o.rowBytes + std::size_t(x) * 4,
                    4);
        return v;
    };
    EXPECT_EQ(word(0, 0), 0u);
    EXPECT_EQ(word(w - 1, h - 1), 0u);
    EXPECT_EQ(word(w / 2, h / 2), 0x00FFFFFFu);
    tracker.clearOverlay();
    EXPECT_EQ(word(w / 2, h / 2), 0u);

    // The sample square entirely outside the object: that position is skipped.
    SpuitTracker outside;
    const Point far{short(work.bottom + 100), short(work.right + 100)};
    outside.start(far, work, corners, work, 1.0, grey, w, h, nullptr, 0x00FFFFFFu, 0);
    EXPECT_FALSE(outside.move(Point{far.v, short(far.h + 15)}));
    // No picture: nothing is read.
    SpuitTracker none;
    none.start(click, work, corners, work, 1.0, {}, w, h, nullptr, 0x00FFFFFFu, 0);
    EXPECT_FALSE(none.move(Point{click.v, short(click.h + 15)}));
}

} // namespace
