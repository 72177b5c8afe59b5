/*
 * Exercises shared-memory worlds from creation to removal: naming, mapping under nested locks,
 * swapping and copying through segments, then the plain segment calls, the sweep and the
 * installation prefix. The fixture sets a name prefix of its own before a world exists, collects
 * the worlds it makes and undoes everything in its destructor, because prefix, records and last
 * error are shared by the whole program. A new world arrives mapped with one hold, so tests write
 * pixels at once and unlock once to reach the unmapped state. The last two tests run without the
 * fixture, on a forked process and on temporary roots.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/pixels/tests/noise_world.h"
#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/world_copies.h"
#include "tests/support/pool_guard.h"
#include "tests/support/test_support.h"

using q7n::test::NoiseWorld;
using q7n::test::PoolOf;

namespace {

// Segments of this process only, removed afterwards, so test programs never meet each other's.
class ShareMem : public ::testing::Test {
protected:
    // The outer prefix is read in the initialiser list, before the body replaces it; the
    // destructor needs it to put things back.
    ShareMem()
        : prefix_("/q7ntest" + std::to_string(getpid()) + "_velkoraShareMem"),
          outerPrefix_(q7n::sharemem::namePrefix()) {
        q7n::sharemem::setNamePrefix(prefix_);
    }
    // Order matters: worlds go first, then leftover names are cleaned while the test prefix is
    // still set. With the outer prefix restored earlier, the cleaning would hit segments that
    // belong to someone else.
    ~ShareMem() override {
        for (GWorldPtr w : worlds_) ShareMem_DisposeGWorld(w);
        ShareMem_CleanAll();
        q7n::sharemem::setNamePrefix(outerPrefix_);
        ShareMem_ErrorClear();
    }
    GWorldPtr make(short depth, Rect r) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(ShareMem_NewGWorld(&w, depth, &r), noErr);
        if (w) worlds_.push_back(w);
        return w;
    }
    // Forgets the world before disposing of it, so the destructor does not dispose of it a second
    // time.
    void dispose(GWorldPtr w) {
        std::erase(worlds_, w);
        ShareMem_DisposeGWorld(w);
    }
    static Ptr base(GWorldPtr w) { return GetPixBaseAddr(GetGWorldPixMap(w)); }

    std::string prefix_;
    std::string outerPrefix_;
    std::vector<GWorldPtr> worlds_;
};

TEST_F(ShareMem, NamesAreNumberedAndReused) {
    GWorldPtr a = make(16, Rect{0, 0, 4, 4});
    ShareMemRec* rec = FoundShareMemRec(a);
    ASSERT_NE(rec, nullptr);
    // The first number is read, not assumed to be 0. If it is 0, a and b get 0 and 1, and c takes
    // 0 again once a is gone, though its size differs.
    int first = rec->index;
    EXPECT_EQ(std::string(rec->name), prefix_ + std::to_string(first));
    GWorldPtr b = make(32, Rect{0, 0, 4, 4});
    EXPECT_EQ(std::string(FoundShareMemRec(b)->name), prefix_ + std::to_string(first + 1));
    EXPECT_EQ(CountUsedShareMem(), 2);
    dispose(a);
    EXPECT_EQ(CountUsedShareMem(), 1);
    GWorldPtr c = make(16, Rect{0, 0, 2, 2});
    EXPECT_EQ(std::string(FoundShareMemRec(c)->name), prefix_ + std::to_string(first));
}

TEST_F(ShareMem, GeometryOfASixteenBitWorld) {
    GWorldPtr w = make(16, Rect{0, 0, 480, 640});
    // 640 pixels of 2 bytes make 1280, so a row carries 16 bytes beyond its pixels; 1296 × 480
    // rows gives the 622080 below.
    EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(w)), 1296);
    EXPECT_EQ(FoundShareMemRec(w)->length, 622080u);
    // A non-null start value shows that the refused depth 8 makes the call write null, not merely
    // leave the pointer alone.
    GWorldPtr bad = reinterpret_cast<GWorldPtr>(1);
    Rect r{0, 0, 4, 4};
    EXPECT_EQ(ShareMem_NewGWorld(&bad, 8, &r), paramErr);
    EXPECT_EQ(bad, nullptr);
}

TEST_F(ShareMem, MappedOnlyWhileLocked) {
    GWorldPtr w = make(32, Rect{0, 0, 3, 3});
    std::memset(base(w), 0x5A, 3 * 32);
    // Gives back the hold that came with creation, the only one so far, so the segment is
    // unmapped.
    ShareMem_Unlock(w);
    EXPECT_EQ(base(w), kShareMemNotMapped);
    ShareMem_Lock(w);
    // Two holds now: the first unlock below must leave the world mapped, and the second must unmap
    // it.
    ShareMem_Lock(w);
    ASSERT_NE(base(w), kShareMemNotMapped);
    EXPECT_EQ(static_cast<UInt8>(base(w)[5]), 0x5A); // the pixels live on in the segment
    ShareMem_Unlock(w);
    EXPECT_NE(base(w), kShareMemNotMapped);
    ShareMem_Unlock(w);
    EXPECT_EQ(base(w), kShareMemNotMapped);
    EXPECT_EQ(FoundShareMemRec(w)->lockCount, 0);
}

TEST_F(ShareMem, OrdinaryWorldsAreLeftAlone) {
    NoiseWorld t(32, Rect{0, 0, 2, 2});
    Ptr before = base(t.w);
    ShareMem_Lock(t.w);
    ShareMem_Unlock(t.w);
    ShareMem_LockPix(t.pm());
    ShareMem_UnlockPix(t.pm());
    EXPECT_EQ(base(t.w), before);
    EXPECT_EQ(FoundShareMemRec(t.w), nullptr);
    GWorldPtr ordinary = nullptr;
    Rect r{0, 0, 2, 2};
    ASSERT_EQ(NewGWorld(&ordinary, 32, &r, nullptr, nullptr, 0), noErr);
    ShareMem_DisposeGWorld(ordinary); // disposes of it like any world (the leak checker would see)
}

TEST_F(ShareMem, SwapAndCopyThroughTheSegments) {
    GWorldPtr a = make(16, Rect{0, 0, 100, 100}), b = make(16, Rect{0, 0, 100, 100}),
              c = make(16, Rect{0, 0, 10, 10});
    std::memset(base(a), 0x11, FoundShareMemRec(a)->length);
    std::memset(base(b), 0x22, FoundShareMemRec(b)->length);
    EXPECT_FALSE(ShareMem_SwapCopyWorld(a, c, true)); // different sizes: nothing
    EXPECT_TRUE(ShareMem_SwapCopyWorld(a, b, true));
    // No unlock was called here, yet the world is expected unmapped after the swap; pixels can be
    // read only after a fresh lock.
    EXPECT_EQ(base(a), kShareMemNotMapped);
    ShareMem_Lock(a);
    ShareMem_Lock(b);
    // 100 rows of at least 200 bytes make 20000, so offsets 17000 and 19999 lie inside the world
    // whatever the row padding.
    EXPECT_EQ(static_cast<UInt8>(base(a)[17000]), 0x22);
    EXPECT_EQ(static_cast<UInt8>(base(b)[0]), 0x11);
    ShareMem_Unlock(a);
    ShareMem_Unlock(b);
    EXPECT_TRUE(ShareMem_SwapCopyWorld(b, a, false));
    ShareMem_Lock(a);
    EXPECT_EQ(static_cast<UInt8>(base(a)[19999]), 0x11);
    ShareMem_Unlock(a);
}

// Rows reach unmapped worlds through their segments; the pool locks them around every job.
TEST_F(ShareMem, CopyBitsBetweenUnmappedWorldsAndOverThePool) {
    GWorldPtr a = make(16, Rect{0, 0, 20, 30}), b = make(16, Rect{0, 0, 20, 30});
    const int rb = GetPixRowBytes(GetGWorldPixMap(a)), n = 20 * rb;
    // Each pixel stores its own byte offset in two parts, so a shifted row or column shows up.
    // Offset 300 becomes 44 and 2, and 2 × 128 + 44 is 300 again.
    for (int i = 0; i < n; i += 2) {
        base(a)[i] = char(i & 0x7F);
        base(a)[i + 1] = char(i >> 7);
    }
    std::memset(base(b), 0, n);
    std::vector<UInt8> expect(reinterpret_cast<UInt8*>(base(a)), reinterpret_cast<UInt8*>(base(a)) + n);
    ShareMem_Unlock(a);
    ShareMem_Unlock(b);
    // Rectangles run top, left, bottom, right: both are 10 rows by 17 columns. Source row 2 + y
    // lands on row 5 + y; left edge 3 is byte 6, and 17 pixels are the 34 bytes compared.
    Rect rs{2, 3, 12, 20}, rd{5, 0, 15, 17};
    ShareMem_CopyBits(GetGWorldPixMap(a), GetGWorldPixMap(b), &rs, &rd, srcCopy, nullptr);
    EXPECT_EQ(base(b), kShareMemNotMapped);
    ShareMem_Lock(b);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(std::memcmp(base(b) + (5 + y) * rb, expect.data() + (2 + y) * rb + 6, 34), 0) << y;
    ShareMem_Unlock(b);

    PoolOf pool(4);
    GWorldPtr c = make(16, Rect{0, 0, 20, 30});
    ShareMem_Unlock(c);
    Rect all{0, 0, 20, 30};
    // Equal sizes, srcCopy and no mask are what send this call to the pool. Tasks unlock before
    // they post their answers, so the holds are gone when it returns.
    MP_CopyBits(GetGWorldPixMap(a), GetGWorldPixMap(c), &all, &all, srcCopy, nullptr);
    EXPECT_EQ(base(c), kShareMemNotMapped); // every task let go of it again
    ShareMem_Lock(c);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(std::memcmp(base(c) + y * rb, expect.data() + y * rb, 60), 0) << y;
    ShareMem_Unlock(c);
    EXPECT_EQ(FoundShareMemRec(c)->lockCount, 0);

    // A whole-world copy over the pool with both worlds mapped by their tasks only.
    GWorldPtr d = make(16, Rect{0, 0, 20, 30});
    ShareMem_Unlock(d);
    CopyWorld(a, d);
    ShareMem_Lock(d);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(std::memcmp(base(d) + y * rb, expect.data() + y * rb, 60), 0) << y;
    ShareMem_Unlock(d);
}

TEST_F(ShareMem, CopyBitsRefusesNothingToCopy) {
    // The error code outlasts the call that set it, so an older one must not pass for this result.
    ShareMem_ErrorClear();
    Rect empty{0, 0, 0, 0};
    ShareMem_CopyBits(nullptr, nullptr, &empty, &empty, srcCopy, nullptr);
    EXPECT_EQ(ShareMem_Error(), kShareMemNoPixMap);
}

TEST_F(ShareMem, PlainSegments) {
    std::string name = prefix_ + "plain";
    ASSERT_EQ(sharemem_create(name.c_str(), 100), 0);
    auto* p = static_cast<UInt8*>(sharemem_map(name.c_str(), 100));
    ASSERT_NE(p, nullptr);
    p[50] = 42;
    // Offset 50 is not a page boundary, where mappings must start, yet the returned pointer must
    // address byte 50 itself. The unmap call gets the same length and offset.
    auto* q = static_cast<UInt8*>(sharemem_map_offset(name.c_str(), 10, 50));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[0], 42);
    sharemem_unmap_offset(q, 10, 50);
    sharemem_unmap(p, 100);
    // This name ends in a word, not a number, so the fixture's cleaning does not cover it.
    EXPECT_EQ(sharemem_unlink(name.c_str()), 0);
    EXPECT_EQ(sharemem_map(name.c_str(), 100), nullptr);
}

// What a killed process left in the shared-memory folder goes at the next sweep; the segments of a
// process that still runs, and other names, stay.
TEST(ShareMemSweep, OnlyTheSegmentsOfEndedProcessesGo) {
    const std::string prefix = "/q7nsweeptest.";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(sharemem_create((prefix + std::to_string(getpid()) + ".0").c_str(), 100) == 0 ? 0 : 1);
    int status = 0;
    // Until it is waited for, an ended child still occupies its process id and could count as
    // running, so this must come before the sweep.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string dead = prefix + std::to_string(child) + ".0";
    const std::string live = prefix + std::to_string(getpid()) + ".3";
    // The x keeps the part after the prefix from being a process id, so the name must survive
    // although that process has ended.
    const std::string other = prefix + "x" + std::to_string(child) + ".0";
    for (const std::string& name : {live, other}) ASSERT_EQ(sharemem_create(name.c_str(), 100), 0);
    EXPECT_EQ(q7n::sharemem::removeSegmentsOfEndedProcesses(prefix, '.'), 1u);
    auto exists = [](const std::string& name) {
        void* p = sharemem_map(name.c_str(), 100);
        if (p) sharemem_unmap(p, 100);
        return p != nullptr;
    };
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(other));
    for (const std::string& name : {live, other}) sharemem_unlink(name.c_str());
}

// Two installations (two roots) running at once must neither share nor clean each other's segments;
// the machine's own installation keeps the name its companions know.
TEST(ShareMemNames, EachInstallationHasItsOwnPrefix) {
    std::string first, second, again;
    {
        q7n::test::TempRoot a;
        first = q7n::sharemem::installationNamePrefix();
        {
            q7n::test::TempRoot b;
            second = q7n::sharemem::installationNamePrefix();
        }
        // Read after the inner root is gone: the same root must give the same prefix again.
        again = q7n::sharemem::installationNamePrefix();
    }
    EXPECT_TRUE(first.starts_with("/velkoraShareMem.")) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.find('/', 1), std::string::npos) << "a segment name holds no further slash";

    const char* root = std::getenv("Q7N_ROOT");
    // Copied because changing the environment may invalidate the pointer getenv returned;
    // afterwards root is only tested for null.
    const std::string saved = root != nullptr ? root : "";
    ::unsetenv("Q7N_ROOT");
    EXPECT_EQ(q7n::sharemem::installationNamePrefix(), "/velkoraShareMem");
    if (root != nullptr) ::setenv("Q7N_ROOT", saved.c_str(), 1);
}

} // namespace
