#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/memory.h"

namespace {

TEST(HandleTable, IdSurvivesResizeThatMovesTheBlock) {
    Handle h = NewHandle(8);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcdefgh", 8);
    q7n::HandleId id = q7n::HandleToId(h);
    ASSERT_NE(id, 0u);
    char* before = *h;
    SetHandleSize(h, 1 << 20);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_NE(*h, before) << "a block grown a thousand-fold should have moved";
    EXPECT_EQ(q7n::IdToHandle(id), h);
    EXPECT_EQ(std::memcmp(*h, "abcdefgh", 8), 0);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    DisposeHandle(h);
    EXPECT_EQ(q7n::IdToHandle(id), nullptr);
    EXPECT_EQ(q7n::HandleToId(nullptr), 0u);
    EXPECT_EQ(q7n::IdToHandle(0), nullptr);
    // Ids read from damaged records can be anything.
    for (q7n::HandleId garbage : {0xFFFFFFFFu, 0x80000000u, 0x10000001u, id + 1000000u})
        EXPECT_EQ(q7n::IdToHandle(garbage), nullptr) << garbage;
}

TEST(HandleTable, LockedBlockNeverMoves) {
    Handle h = NewHandleClear(16);
    HLock(h);
    EXPECT_EQ(HGetState(h) & kHandleLockedMask, kHandleLockedMask);
    char* before = *h;
    SetHandleSize(h, 1 << 16);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), 16);
    SetHandleSize(h, 4); // shrinking happens in place
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, before);
    HUnlock(h);
    SetHandleSize(h, 1 << 16);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(HandleTable, ZeroSizedHandlesGrow) {
    Handle h = NewHandle(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    SetHandleSize(h, 0);
    EXPECT_EQ(MemError(), noErr);
    SetHandleSize(h, 3);
    ASSERT_EQ(MemError(), noErr);
    std::memcpy(*h, "xyz", 3);
    EXPECT_EQ(std::memcmp(*h, "xyz", 3), 0);
    DisposeHandle(h);
}

TEST(HandleTable, UnknownPointersAreRefused) {
    char* fake[2] = {nullptr, nullptr};
    Handle bogus = fake;
    EXPECT_EQ(q7n::HandleToId(bogus), 0u);
    EXPECT_EQ(GetHandleSize(bogus), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposeHandle(bogus); // must not free anything
    EXPECT_EQ(MemError(), nilHandleErr);
}

TEST(HandleTable, AppendingAHandleToItself) {
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand("ab", &h, 2), noErr);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(HandAndHand(h, h), noErr); // forces moves
    ASSERT_EQ(GetHandleSize(h), 2 << 12);
    for (Size i = 0; i < GetHandleSize(h); i += 2) ASSERT_EQ(std::memcmp(*h + i, "ab", 2), 0) << i;
    // Appending bytes that live in the handle's own block.
    ASSERT_EQ(PtrAndHand(*h, h, 4096), noErr);
    EXPECT_EQ(std::memcmp(*h + (2 << 12), "abab", 4), 0);
    Handle copy = h;
    ASSERT_EQ(HandToHand(&copy), noErr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(GetHandleSize(copy), GetHandleSize(h));
    DisposeHandle(copy);
    DisposeHandle(h);
}

TEST(HandleTable, MungerReplacesAndSearches) {
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand("one two two", &h, 11), noErr);
    EXPECT_EQ(Munger(h, 0, "two", 3, nullptr, 0), 4);
    EXPECT_EQ(Munger(h, 4, "two", 3, "three", 5), 9);
    EXPECT_EQ(std::string(*h, std::size_t(GetHandleSize(h))), "one three two");
    EXPECT_EQ(Munger(h, 0, "four", 4, "x", 1), -1);
    DisposeHandle(h);
}

TEST(Pointers, SizeAndShrinkInPlace) {
    Ptr p = NewPtrClear(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), 100);
    SetPtrSize(p, 10);
    EXPECT_EQ(GetPtrSize(p), 10);
    SetPtrSize(p, 1000);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(p), 10);
    DisposePtr(p);
}

} // namespace

// ---- Arena blocks ----------------------------------------------------------------------------

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ARENA_TEST_ASAN)
#define ARENA_TEST_ASAN 1
#endif

namespace {

// Handles made in an arena of their own, with their bytes set to a pattern of their index.
std::vector<Handle> arenaHandles(int n, Size size) {
    std::vector<Handle> hs;
    q7n::HandleArena arena(std::size_t(n) * std::size_t(size));
    for (int i = 0; i < n; ++i) {
        Handle h = NewHandle(size);
        EXPECT_NE(h, nullptr);
        std::memset(*h, 'a' + i % 26, std::size_t(size));
        hs.push_back(h);
    }
    return hs;
}

} // namespace

// Ids given back in any order come out again lowest first, in order, and the table's count of
// live handles follows an arena's handles as they are made and disposed of.
TEST(HandleArena, FreedIdsComeBackLowestFirstAndLiveHandlesAreCounted) {
    const std::size_t liveBefore = q7n::HandleTable::instance().liveCount();
    std::vector<Handle> hs;
    for (int i = 0; i < 300; ++i) hs.push_back(NewHandle(8));
    std::vector<q7n::HandleId> ids;
    for (Handle h : hs) ids.push_back(q7n::HandleToId(h));
    // Freed from the middle out, both ways, and in between.
    for (std::size_t i = 0; i < hs.size(); i += 3) DisposeHandle(hs[i]);
    for (std::size_t i = hs.size() - 1; i > 0; --i)
        if (i % 3 == 1) DisposeHandle(hs[i]);
    std::vector<q7n::HandleId> freed;
    for (std::size_t i = 0; i < hs.size(); ++i)
        if (i % 3 != 2) freed.push_back(ids[i]);
    std::sort(freed.begin(), freed.end());
    std::vector<q7n::HandleId> taken;
    std::vector<Handle> again;
    {
        q7n::HandleArena arena(4096);
        for (std::size_t i = 0; i < 20; ++i) {
            again.push_back(NewHandle(8));
            taken.push_back(q7n::HandleToId(again.back()));
        }
    }
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    EXPECT_LE(taken.back(), freed[19]) << "the lowest free ids first";
    EXPECT_EQ(q7n::HandleTable::instance().liveCount(), liveBefore + 100 + 20)
        << "counted when the arena ends";
    for (Handle h : again) DisposeHandle(h);
    for (std::size_t i = 2; i < hs.size(); i += 3) DisposeHandle(hs[i]);
    EXPECT_EQ(q7n::HandleTable::instance().liveCount(), liveBefore);
}

TEST(HandleArena, BlocksLieSideBySideAndGrowingMovesOneOutWithItsBytes) {
    const std::size_t heldBefore = q7n::HandleArena::heldBytes();
    std::vector<Handle> hs;
    {
        q7n::HandleArena arena(4096);
        for (int i = 0; i < 3; ++i) {
            hs.push_back(NewHandleClear(40));
            ASSERT_NE(hs.back(), nullptr);
            EXPECT_EQ(std::memcmp(*hs.back(), std::string(40, '\0').data(), 40), 0) << "cleared";
            std::memset(*hs.back(), 'x' + i, 40);
        }
        EXPECT_GT(q7n::HandleArena::heldBytes(), heldBefore);
        // One chunk, carved in order: neighbours, not three heap blocks anywhere.
        EXPECT_LT(*hs[1] - *hs[0], 256);
        EXPECT_LT(*hs[2] - *hs[1], 256);
        EXPECT_EQ(q7n::HandleToId(hs[1]), q7n::HandleToId(hs[0]) + 1) << "slots taken as one batch";
    }
    // Within its capacity a block stays; past it, it moves to the heap with its bytes and id.
    const q7n::HandleId id = q7n::HandleToId(hs[1]);
    char* before = *hs[1];
    SetHandleSize(hs[1], 44);
    EXPECT_EQ(*hs[1], before);
    SetHandleSize(hs[1], 1 << 16);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_NE(*hs[1], before);
    EXPECT_EQ(q7n::IdToHandle(id), hs[1]);
    EXPECT_EQ(std::memcmp(*hs[1], std::string(40, 'y').data(), 40), 0);
    // A locked arena block cannot move out.
    HLock(hs[2]);
    SetHandleSize(hs[2], 1 << 16);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(hs[2]), 40);
    HUnlock(hs[2]);
    // Emptied, reallocated: the block leaves the arena too.
    EmptyHandle(hs[0]);
    EXPECT_EQ(*hs[0], nullptr);
    ReallocateHandle(hs[0], 8);
    ASSERT_EQ(MemError(), noErr);
    std::memcpy(*hs[0], "12345678", 8);
    EXPECT_GT(q7n::HandleArena::heldBytes(), heldBefore) << "hs[2] still lies in the chunk";
    for (Handle h : hs) DisposeHandle(h);
    EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore);
}

// A block is carved at its size or at the room asked for it, rounded up to 16 bytes, and grows in
// place within that; the room is for the next block only.
TEST(HandleArena, BlocksAreCarvedAtTheirSizeOrTheRoomAskedForThem) {
    struct Case {
        const char* what;
        std::size_t room;
        Size size, grownInPlace, movedOut;
    } cases[] = {
        {"no room asked", 0, 40, 48, 49},
        {"room for a record's slots", 1334, 1242, 1344, 1345},
        {"room smaller than the block", 8, 40, 48, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = nullptr;
        Handle after = nullptr;
        {
            q7n::HandleArena arena(1 << 16);
            q7n::HandleArena::roomForNext(c.room);
            h = NewHandle(c.size);
            after = NewHandle(c.size);
        }
        ASSERT_NE(h, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(*after - *h, c.grownInPlace) << "the next block lies right behind the room";
        char* at = *h;
        SetHandleSize(h, c.grownInPlace);
        EXPECT_EQ(*h, at);
        SetHandleSize(h, c.movedOut);
        ASSERT_EQ(MemError(), noErr);
        EXPECT_NE(*h, at);
        DisposeHandle(h);
        DisposeHandle(after);
    }
}

// The chunk goes with its last block, whatever the order of the disposals, and never before.
TEST(HandleArena, DisposedInAnyOrderTheChunkGoesWithTheLastBlock) {
    const std::size_t heldBefore = q7n::HandleArena::heldBytes();
    const std::size_t liveBefore = q7n::HandleTable::instance().liveCount();
    struct Order {
        const char* what;
        std::vector<int> indices;
    } orders[] = {
        {"as made", {0, 1, 2, 3, 4, 5}},
        {"backwards", {5, 4, 3, 2, 1, 0}},
        {"from the middle out", {2, 3, 1, 4, 0, 5}},
        {"odd ones first", {1, 3, 5, 0, 2, 4}},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.what);
        std::vector<Handle> hs = arenaHandles(6, 100);
        for (std::size_t k = 0; k < o.indices.size(); ++k) {
            EXPECT_GT(q7n::HandleArena::heldBytes(), heldBefore) << "freed with blocks left, at " << k;
            // The blocks left keep their bytes.
            for (std::size_t j = k; j < o.indices.size(); ++j) {
                const int i = o.indices[j];
                ASSERT_EQ((*hs[std::size_t(i)])[99], char('a' + i));
            }
            DisposeHandle(hs[std::size_t(o.indices[k])]);
        }
        EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore);
    }
    // Disposed of while the arena is still open: the chunk goes when the arena closes.
    {
        q7n::HandleArena arena(1024);
        Handle h = NewHandle(10);
        DisposeHandle(h);
        EXPECT_GT(q7n::HandleArena::heldBytes(), heldBefore);
    }
    EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore);
    EXPECT_EQ(q7n::HandleTable::instance().liveCount(), liveBefore);
}

TEST(HandleArena, NestedArenasAndLargeBlocks) {
    const std::size_t heldBefore = q7n::HandleArena::heldBytes();
    Handle inner = nullptr, outer = nullptr, large = nullptr, empty = nullptr;
    {
        q7n::HandleArena a(1 << 16);
        outer = NewHandle(16);
        {
            q7n::HandleArena b(1 << 16);
            inner = NewHandle(16);
        }
        // A block larger than a quarter of a chunk and an empty one come from the heap.
        large = NewHandle(1 << 20);
        empty = NewHandle(0);
        ASSERT_NE(large, nullptr);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(*empty, nullptr);
    }
    DisposeHandle(inner);
    DisposeHandle(large);
    DisposeHandle(empty);
    EXPECT_GT(q7n::HandleArena::heldBytes(), heldBefore) << "the outer arena's block is left";
    DisposeHandle(outer);
    EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore);
}

// Blocks made while another open arena is in use come from that one, side by side, and the
// innermost arena carves on where it stopped afterwards: a reader keeps its records apart from
// their parts.
TEST(HandleArena, AnArenaInUseCarvesUntilTheInnermostOneIsBack) {
    const std::size_t heldBefore = q7n::HandleArena::heldBytes();
    std::vector<Handle> records, parts;
    {
        q7n::HandleArena recordArena(1 << 16);
        q7n::HandleArena partArena(1 << 16);
        for (int i = 0; i < 4; ++i) {
            parts.push_back(NewHandle(16 + i));
            {
                q7n::HandleArena::Use use(recordArena);
                records.push_back(NewHandle(32));
            }
            parts.push_back(NewHandle(8));
        }
    }
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(*records[i], *records[i - 1] + 32);
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_EQ(*parts[i], *parts[i - 1] + q7n::detail::liveSlot(parts[i - 1])->capacity);
    EXPECT_NE(q7n::detail::liveSlot(records[0])->arena, q7n::detail::liveSlot(parts[0])->arena);
    for (Handle h : records) DisposeHandle(h);
    for (Handle h : parts) DisposeHandle(h);
    EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore);
}

// Another thread's handles never come from this thread's arena, and it may dispose of blocks of it.
TEST(HandleArena, OnlyItsOwnThreadCarves) {
    const std::size_t heldBefore = q7n::HandleArena::heldBytes();
    Handle mine = nullptr, theirs = nullptr;
    {
        q7n::HandleArena arena(1 << 16);
        mine = NewHandle(32);
        std::thread([&] { theirs = NewHandle(32); }).join();
        ASSERT_NE(theirs, nullptr);
    }
    std::thread([&] { DisposeHandle(mine); }).join();
    EXPECT_EQ(q7n::HandleArena::heldBytes(), heldBefore) << "the other thread's block is a heap block";
    DisposeHandle(theirs);
}

// The chunks of arenas that ended are kept for the next arenas: a program read after another is
// carved from the memory the first one left, until the store lets the spares go.
TEST(HandleArena, FreedChunksAreReusedUntilLetGo) {
    q7n::HandleArena::releaseSpares();
    // Chunks of about 5 MB, five blocks of a megabyte each.
    constexpr std::size_t kExpected = std::size_t(4) << 20;
    constexpr Size kBlock = Size(1) << 20;
    std::vector<std::pair<char*, char*>> ranges; // the blocks of the first arena
    {
        std::vector<Handle> hs;
        {
            q7n::HandleArena arena(kExpected);
            for (int i = 0; i < 12; ++i) hs.push_back(NewHandle(kBlock));
        }
        for (Handle h : hs) ranges.emplace_back(*h, *h + kBlock);
        EXPECT_EQ(q7n::HandleArena::spareBytes(), 0u) << "nothing spare while blocks live";
        for (Handle h : hs) DisposeHandle(h);
    }
    const std::size_t kept = q7n::HandleArena::spareBytes();
    EXPECT_GE(kept, std::size_t(12) * std::size_t(kBlock)) << "every chunk kept";
    {
        q7n::HandleArena arena(kExpected);
        Handle h = NewHandle(kBlock);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return *h == r.first; }))
            << "carved where a block of the first arena lay";
        EXPECT_LT(q7n::HandleArena::spareBytes(), kept);
        DisposeHandle(h);
    }
    EXPECT_EQ(q7n::HandleArena::spareBytes(), kept);
    EXPECT_EQ(q7n::HandleArena::releaseSpares(), kept);
    EXPECT_EQ(q7n::HandleArena::spareBytes(), 0u);
    EXPECT_EQ(q7n::HandleArena::releaseSpares(), 0u);
}

// However large the programs freed, the spares stay within 256 MB: five full chunks of 64 MB
// leave four.
TEST(HandleArena, SparesStayWithinTheirBound) {
    q7n::HandleArena::releaseSpares();
    constexpr std::size_t kBound = std::size_t(256) << 20;
    constexpr Size kQuarter = Size(16) << 20;
    std::vector<Handle> hs;
    {
        q7n::HandleArena arena(std::size_t(64) << 20);
        for (int i = 0; i < 20; ++i) {
            hs.push_back(NewHandle(kQuarter)); // never touched: address space, not memory
            ASSERT_NE(hs.back(), nullptr);
        }
    }
    for (Handle h : hs) DisposeHandle(h);
    EXPECT_EQ(q7n::HandleArena::spareBytes(), kBound);
    EXPECT_EQ(q7n::HandleArena::releaseSpares(), kBound);
}

#ifdef ARENA_TEST_ASAN
// The sanitizer still sees an overrun of one arena block into the next and a read of a disposed
// block.
TEST(HandleArenaDeathTest, OverrunsAndDisposedBlocksAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto overrun = [] {
        std::vector<Handle> hs = arenaHandles(2, 24);
        volatile char* p = *hs[0];
        p[24 + 3] = 1;
    };
    EXPECT_DEATH(overrun(), "use-after-poison");
    auto stale = [] {
        std::vector<Handle> hs = arenaHandles(2, 24);
        volatile char* p = *hs[0];
        DisposeHandle(hs[0]);
        (void)p[0];
    };
    EXPECT_DEATH(stale(), "use-after-poison");
}
#endif
