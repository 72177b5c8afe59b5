// The block renumbering window over a side of 3 x 2 blocks: its map entries, the automatic order
// and a moved block written to the objects by OK, and Cancel that leaves every object as it was.
#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "editor/tools/panels/optimize_block.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

class OptimizeBlockTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        gSide = kSideA;
        // Blocks 1 to 6 row by row, two objects each, on a board whose stage x runs right to left
        // as the camera sees it: block 1 lies at the largest x.
        long n = 1;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col, ++n)
                for (int k = 0; k < 2; ++k) {
                    OBJ** o = newObj();
                    (**o).blockNo = SInt16(n);
                    (**o).moveX = SInt32(20000 - 5000 * col + 100 * k);
                    (**o).moveY = SInt32(10000 - 5000 * row);
                }
    }
    static std::map<long, std::vector<long>> blocksByPlace() {
        std::map<long, std::vector<long>> out;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            out[long((**o).moveX / 1000) * 100 + (**o).moveY / 1000].push_back((**o).blockNo);
        return out;
    }
    static void clearPassMarks() {
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).refCon = 0;
    }
    // Runs the window, doing the step from inside its modal run.
    static long run(OptimizeBlock& w, const std::function<void()>& step) {
        auto owner = std::make_unique<QObject>();
        whenReady(owner.get(), [&] {
            if (!w.isVisible()) return false;
            step();
            return true;
        });
        return w.runModal();
    }
    int entryOf(const OptimizeBlock& w, long number) const {
        for (std::size_t i = 0; i < w.entries().size(); ++i)
            if (w.entries()[i].newBlockNo == number) return int(i);
        return -1;
    }
    ScopedValue<Rect> tv{::tvRect, Rect{20, 20, 500, 660}};
};

TEST_F(OptimizeBlockTest, TheMapHoldsEachBlockAndTheFourCornersTopLeftFirst) {
    OptimizeBlock w(6);
    ASSERT_EQ(w.entries().size(), 10u);
    EXPECT_EQ(w.entries()[0].newBlockNo, -4);
    EXPECT_EQ(w.entries()[9].newBlockNo, 6);
    // Block 1 lies at the largest stage x and the top row: mirrored, it is the top-left block.
    const BlockEntry& one = w.entries()[std::size_t(entryOf(w, 1))];
    const BlockEntry& three = w.entries()[std::size_t(entryOf(w, 3))];
    const BlockEntry& four = w.entries()[std::size_t(entryOf(w, 4))];
    EXPECT_LT(one.x, three.x);
    EXPECT_GT(one.y, four.y);
    const BlockEntry& topLeft = w.entries()[std::size_t(entryOf(w, -1))];
    EXPECT_LT(topLeft.x, one.x);
    EXPECT_GT(topLeft.y, one.y);
    EXPECT_FALSE(w.modify());
}

TEST_F(OptimizeBlockTest, OKWritesTheNewNumbersAndCancelLeavesThem) {
    const auto before = blocksByPlace();
    struct Case {
        const char* what;
        std::function<void(OptimizeBlock&)> edit;
        int button;
        std::map<long, long> changed; // old number -> new, for the blocks that change
    };
    const Case cases[] = {
        {"snake rows from the top left, OK",
         [this](OptimizeBlock& w) {
             w.select(entryOf(w, -1));
             w.contextMenuAction(2);
         },
         1,
         {{4, 6}, {6, 4}}},
        {"block 5 to number 2, OK",
         [this](OptimizeBlock& w) {
             w.select(entryOf(w, 5));
             w.contextMenuAction(102);
         },
         1,
         {{5, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {"block 1 and 2 exchanged, OK",
         [this](OptimizeBlock& w) {
             w.select(entryOf(w, 1));
             w.contextMenuAction(102);
         },
         1,
         {{1, 2}, {2, 1}}},
        {"a move, then Cancel",
         [this](OptimizeBlock& w) {
             w.select(entryOf(w, 5));
             w.contextMenuAction(102);
         },
         2,
         {}},
        {"a move, Reset, then OK",
         [this](OptimizeBlock& w) {
             w.select(entryOf(w, 5));
             w.contextMenuAction(102);
             w.myAction(3);
         },
         1,
         {}},
    };
    for (const Case& c : cases) {
        // Each case starts from the numbers of the set-up.
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            const auto& place = before.at(long((**o).moveX / 1000) * 100 + (**o).moveY / 1000);
            (**o).blockNo = SInt16(place[0]);
        }
        clearPassMarks();
        OptimizeBlock w(6);
        const long result = run(w, [&] {
            c.edit(w);
            byTag<QPushButton>(&w, c.button)->click();
        });
        clearPassMarks();
        EXPECT_EQ(result, c.button == 1 ? 1 : 0) << c.what;
        for (const auto& [place, numbers] : before) {
            const long old = numbers[0];
            const auto it = c.changed.find(old);
            const long want = it == c.changed.end() ? old : it->second;
            EXPECT_EQ(blocksByPlace().at(place), std::vector<long>(numbers.size(), want))
                << c.what << ": block " << old;
        }
    }
}

} // namespace
} // namespace q7n::test
