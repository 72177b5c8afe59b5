// The block renumbering's order: from each corner in rows and columns, reading and snake style, a
// block too far off a line left for a later line, and a block moved to another number.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "editor/tools/edit/block_order.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;

// Blocks at map centres (y grows upward), numbered in list order, with the four corners after them.
std::vector<BlockEntry> blocksAt(const std::vector<std::pair<double, double>>& centres) {
    std::vector<BlockEntry> out;
    long n = 1;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (auto [x, y] : centres) {
        out.push_back({n, n, x, y, false});
        ++n;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    out.push_back({-1, -1, minX - 50, maxY + 50, false});
    out.push_back({-2, -2, minX - 50, minY - 50, false});
    out.push_back({-3, -3, maxX + 50, maxY + 50, false});
    out.push_back({-4, -4, maxX + 50, minY - 50, false});
    return out;
}

// The new number of the block at each centre, in the order the centres were given.
std::vector<long> numbersOf(const std::vector<BlockEntry>& entries, std::size_t blocks) {
    std::map<long, long> byOld;
    for (const BlockEntry& e : entries) byOld[e.blockNo] = e.newBlockNo;
    std::vector<long> out;
    for (std::size_t i = 1; i <= blocks; ++i) out.push_back(byOld[long(i)]);
    return out;
}

// 3 x 2 blocks given row by row from the top left: (0, 100) (100, 100) (200, 100) / (0, 0) ...
const std::vector<std::pair<double, double>> kGrid = {{0, 100}, {100, 100}, {200, 100},
                                                      {0, 0},   {100, 0},   {200, 0}};

TEST(BlockOrderTest, AGridNumberedFromEachCornerInRowsAndColumns) {
    constexpr int kRows = 0, kColumns = 1, kRowsSnake = 2, kColumnsSnake = 3;
    struct Case {
        const char* what;
        long corner;
        int tag;
        std::vector<long> numbers; // of the grid's blocks, row by row from the top left
    };
    const Case cases[] = {
        {"rows from the top left", -1, kRows, {1, 2, 3, 4, 5, 6}},
        {"rows in snake style: 4 under 3", -1, kRowsSnake, {1, 2, 3, 6, 5, 4}},
        {"columns from the top left", -1, kColumns, {1, 3, 5, 2, 4, 6}},
        {"columns in snake style: the second runs upward", -1, kColumnsSnake, {1, 4, 5, 2, 3, 6}},
        {"rows from the bottom right", -4, kRows, {6, 5, 4, 3, 2, 1}},
        {"rows from the bottom left", -2, kRows, {4, 5, 6, 1, 2, 3}},
        {"columns from the top right", -3, kColumns, {5, 3, 1, 6, 4, 2}},
        {"columns in snake style from the bottom right", -4, kColumnsSnake, {6, 3, 2, 5, 4, 1}},
    };
    for (const Case& c : cases) {
        std::vector<BlockEntry> entries = blocksAt(kGrid);
        autoNumberBlocks(entries, c.corner, c.tag);
        EXPECT_EQ(numbersOf(entries, kGrid.size()), c.numbers) << c.what;
        for (const BlockEntry& e : entries) {
            EXPECT_FALSE(e.didNumbering) << c.what;
            if (e.blockNo < 0) {
                EXPECT_EQ(e.newBlockNo, e.blockNo) << c.what;
            }
        }
        EXPECT_TRUE(std::is_sorted(
            entries.begin(), entries.end(),
            [](const BlockEntry& a, const BlockEntry& b) { return a.newBlockNo < b.newBlockNo; }))
            << c.what;
    }
}

TEST(BlockOrderTest, ABlockTwentyDegreesOffTheLineWaitsForALaterLine) {
    struct Case {
        const char* what;
        double y; // of the fourth block, under the middle of a row at 100
        std::vector<long> numbers;
    };
    const Case cases[] = {
        // atan(40 / 100) is 21.8 degrees: off the line.
        {"21.8 degrees off", 60, {1, 2, 3, 4}},
        // atan(30 / 100) is 16.7 degrees: on the line, but the block in the row is as near along it
        // and comes later in the order, so the row goes on; the block under it follows.
        {"16.7 degrees off", 70, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<BlockEntry> entries = blocksAt({{0, 100}, {100, 100}, {200, 100}, {100, c.y}});
        autoNumberBlocks(entries, -1, 0);
        EXPECT_EQ(numbersOf(entries, 4), c.numbers) << c.what;
    }
    // A lone block nearer along the line than the row's next one is taken into the line.
    std::vector<BlockEntry> entries = blocksAt({{0, 100}, {200, 100}, {60, 90}});
    autoNumberBlocks(entries, -1, 0);
    EXPECT_EQ(numbersOf(entries, 3), (std::vector<long>{1, 3, 2}));
}

TEST(BlockOrderTest, AMovedBlockShiftsTheNumbersBetween) {
    struct Case {
        long from, to;
        std::vector<long> numbers;
    };
    const Case cases[] = {
        {5, 2, {1, 3, 4, 5, 2, 6}},
        {2, 5, {1, 5, 2, 3, 4, 6}},
        {3, 3, {1, 2, 3, 4, 5, 6}},
        {6, 1, {2, 3, 4, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        std::vector<BlockEntry> entries = blocksAt(kGrid);
        replaceBlockNo(entries, c.from, c.to);
        EXPECT_EQ(numbersOf(entries, kGrid.size()), c.numbers) << c.from << " to " << c.to;
        for (const BlockEntry& e : entries) {
            if (e.blockNo < 0) {
                EXPECT_EQ(e.newBlockNo, e.blockNo);
            }
        }
    }
}

} // namespace
} // namespace q7n::test
