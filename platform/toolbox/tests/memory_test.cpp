#include <cstring>
#include <gtest/gtest.h>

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
