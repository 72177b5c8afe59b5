// The stored form of a learned-difference node: nodes that learned from generated images are saved,
// loaded into fresh nodes and saved again; damaged streams are made from good ones.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/file_wrappers.h"
#include "tests/support/resident_peak.h"
#include "tests/support/test_support.h"

namespace q7n::learndiff {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace rec = learn_record;

// Pictures from boardImage and planes from givePlanes share this size, so the planar test can use
// a height of 20 as one that does not match the node's 36.
constexpr short kBoardW = 48;
constexpr short kBoardH = 36;

// A speckled board image with a bright square; each seed gives other noise.
GWorldPtr boardImage(unsigned seed) {
    const Rect r{0, 0, kBoardH, kBoardW};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 6);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int y = 0; y < kBoardH; ++y)
        for (int x = 0; x < kBoardW; ++x) {
            auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm)) + 4 * x;
            // The bounds are strict, so the square covers columns 11 to 29 and rows 9 to 23.
            const bool pad = x > 10 && x < 30 && y > 8 && y < 24;
            p[0] = 0;
            // Byte 0 of a pixel stays clear and the colours sit in bytes 1 to 3. With the noise of
            // 0 to 6 the square holds 200 to 206 and the rest 60 to 66.
            for (int c = 1; c < 4; ++c) p[c] = UInt8((pad ? 200 : 60) + noise(rng));
        }
    return world;
}

Bytes worldBytes(GWorldPtr w) {
    // A missing world gives an empty vector, so comparing two missing worlds passes. Tests that
    // need a world to be there check that on their own.
    if (w == nullptr) return {};
    PixMapHandle pm = GetGWorldPixMap(w);
    Rect r{};
    GetPortBounds(w, &r);
    // The base address is read after the lock and the bytes are copied out before the unlock, so
    // the result does not depend on the world staying locked or alive.
    ShareMem_Lock(w);
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
    // Whole rows are copied, padding included. The size is therefore height times row bytes, which
    // the tests below also use as the length of the world's raw block in the stream.
    Bytes bytes(base, base + std::size_t(r.bottom - r.top) * std::size_t(GetPixRowBytes(pm)));
    ShareMem_Unlock(w);
    return bytes;
}

Bytes planeBytes(const Iutil_BufferRec& rec) {
    // The green plane stands for the whole image in the comparisons. An image that was not made
    // has no data and gives an empty vector.
    const auto* base = static_cast<const std::uint8_t*>(rec.planeG.data);
    return base == nullptr ? Bytes{} : Bytes(base, base + rec.planeG.height * rec.planeG.rowBytes);
}

// Gives each test a master with two nodes, usually node 0 to save from and node 1 to load into.
// The shared memory names carry the process id, so test processes running side by side do not meet
// each other's segments.
class LearnDiffStore : public ::testing::Test {
protected:
    LearnDiffStore()
        : prefix_("/q7ntest" + std::to_string(getpid()) + "_velkoraShareMem"),
          outerPrefix_(q7n::sharemem::namePrefix()) {
        // The outer prefix was read in the initializer list, before this replaces it. The nodes
        // are created later, in SetUp, so their worlds get the test's own names.
        q7n::sharemem::setNamePrefix(prefix_);
    }
    ~LearnDiffStore() override {
        // The order matters: the nodes go while their shared memory still exists, the remaining
        // segments are cleaned up under the test's prefix, and then the outer prefix comes back.
        master.reset();
        ShareMem_CleanAll();
        q7n::sharemem::setNamePrefix(outerPrefix_);
        ShareMem_ErrorClear();
    }
    void SetUp() override { ASSERT_EQ(master->CreateLearnDiffNodes(2), 0); }
    ULearnDiff& node(long i) { return *master->node(i); }

    // The node learns `images` images in the mode, each accepted, with two drawn shapes.
    void learn(ULearnDiff& n, UInt16 mode, int images) {
        // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test
        // goes on with a node that has not learned.
        ASSERT_TRUE(n.SetLearnMode(mode));
        // The damaged stream test relies on this value: it sets the loading node to 1 and expects
        // 3 back from the record.
        n.SetLearnStartCount(3);
        if (n.IsPlanar()) {
            givePlanes(n, images);
        } else {
            for (int i = 0; i < images; ++i) {
                GWorldPtr image = boardImage(unsigned(100 + i));
                // Each calculation is followed by its acceptance, because saving takes back a step
                // that was not accepted.
                doCalc(n, image, 0, 0.0F, kMatchingNodeRects, 0);
                doCalc_Accept(n, 1);
                DisposeGWorld(image);
                ASSERT_EQ(n.GetdoCalcError(), 0);
            }
        }
        // The rectangle goes in first and the pen stroke second. Shapes are read back newest
        // first, so the stroke is shape 0, and its three points are the variable part behind the
        // fixed mask records.
        const Rect box{2, 3, 12, 14};
        n.maskData->AddRectData(&box, 0.5F, 3.0F, 1);
        const CGPoint stroke[3] = {{1.5F, 2.0F}, {4.0F, 8.25F}, {9.0F, 1.0F}};
        n.maskData->AddPenData(stroke, 3, 1.0F, 5.0F, 2);
    }

    // Planar images as a planar calculation leaves them, each plane with its own pattern.
    static void givePlanes(ULearnDiff& n, int images) {
        LearnDiffvImagesRec& v = n.current.v;
        // The list follows the mode: the lower envelope and the counter are made only when their
        // bits are set, so a planar node holds just the images its mode stores.
        std::vector<Iutil_BufferRec*> made{&v.learned, &v.target, &v.difference};
        if (n.learnMode & kModeLowerEnvelope) made.push_back(&v.difference2);
        if (n.learnMode & kModeCounters) made.push_back(&v.counter);
        std::uint8_t fill = 1;
        for (Iutil_BufferRec* r : made) {
            ASSERT_EQ(Iutil_CreateImage(r, kBoardH, kBoardW, Iutil_Planer8), 0);
            for (const vImage_Buffer* plane : {&r->planeR, &r->planeG, &r->planeB})
                for (std::size_t i = 0; i < plane->height * plane->rowBytes; ++i)
                    static_cast<std::uint8_t*>(plane->data)[i] = std::uint8_t(fill + i * 7);
            // The start value moves on once per image: learned begins at 1, target at 2,
            // difference at 3. Byte i holds start plus 7i modulo 256, so an image loaded into the
            // wrong place shows up as different bytes.
            ++fill;
        }
        // No calculation runs for planar nodes here, so the learned rectangle, the matching
        // rectangle and the count are set by hand.
        n.learnedRect = Rect{0, 0, kBoardH, kBoardW};
        const Rect whole = n.learnedRect;
        n.SetMatchingRects(&whole, 1, 0);
        // The same count that learning through doCalc leaves behind: the first image does not
        // count, so four images give 3.
        n.learnCount = UInt32(images - 1);
    }

    static Bytes save(ULearnDiff& n) {
        // The buffer is exactly as long as GetSaveSize says. If that size were too small, SaveData
        // would answer -108 and the check below would fail.
        Bytes out(std::size_t(n.GetSaveSize()));
        EXPECT_EQ(n.SaveData(out.data(), long(out.size())), 0);
        EXPECT_EQ(n.savePosition, 0) << "the buffer is detached again";
        return out;
    }

    std::unique_ptr<ULearnDiffMaster> master = std::make_unique<ULearnDiffMaster>();

private:
    std::string prefix_;
    std::string outerPrefix_;
};

// Every stored mode: save, load into a fresh node, save again gives the same bytes, the images and
// the shapes come back, and the record begins with its version and mode.
TEST_F(LearnDiffStore, SaveLoadSaveGivesTheSameBytes) {
    struct Case {
        UInt16 mode;
        // The first four stored bytes: major version, minor version and the mode as a big-endian
        // word. Lower envelope 2 with HSV 8 gives 0, 10. The minor version is 0 for the first two
        // modes and 2 for those with HSV or planar images.
        std::uint8_t head[4];
    };
    const Case cases[] = {
        {kModeLowerEnvelope, {1, 0, 0, 2}},
        {kModeLowerEnvelope | kModeCounters, {1, 0, 0, 6}},
        {kModeLowerEnvelope | kModeHSV, {1, 2, 0, 10}},
        {kModeCounters | kModeHSV, {1, 2, 0, 12}},
        {kModeLowerEnvelope | kModePlanar, {1, 2, 0, 0x22}},
        {kModeLowerEnvelope | kModeCounters | kModePlanar, {1, 2, 0, 0x26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ULearnDiff& a = node(0);
        ULearnDiff& b = node(1);
        // Both nodes serve all the cases, so the images and mode of the case before are cleared.
        // Node b stays in the default mode; the mode it saves later must have come from the
        // record.
        a.ResetLearn();
        b.ResetLearn();
        a.learnMode = b.learnMode = kDefaultLearnMode;
        learn(a, c.mode, 5);
        // A negative value shows that the sign survives the stored form.
        a.SetMovePosition(-7, 123456);
        a.SetProtectImageFlags(2); // stored, but not the protection itself (bit 1)
        const Bytes first = save(a);
        ASSERT_EQ(long(first.size()), a.GetSaveSize());
        EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), Bytes(c.head, c.head + 4));

        ASSERT_EQ(b.LoadData(first.data(), long(first.size())), 0);
        EXPECT_EQ(b.loadPosition, 0);
        // Comparing the whole stream also covers fields that have no check of their own below.
        // Those checks tell which part differs when this one fails.
        EXPECT_EQ(save(b), first);
        EXPECT_EQ(b.learnCount, a.learnCount);
        EXPECT_EQ(b.matchingRectCount, a.matchingRectCount);
        long first1 = 0, second1 = 0;
        b.GetMovePosition(&first1, &second1);
        EXPECT_EQ(first1, -7);
        EXPECT_EQ(second1, 123456);
        if (c.mode & kModePlanar) {
            EXPECT_EQ(planeBytes(b.current.v.learned), planeBytes(a.current.v.learned));
            EXPECT_EQ(planeBytes(b.current.v.difference2), planeBytes(a.current.v.difference2));
            // A planar counter exists in the loaded node exactly when the mode asks for one; type
            // 0 means that no image was made.
            EXPECT_EQ(b.current.v.counter.type != 0, (c.mode & kModeCounters) != 0);
        } else {
            EXPECT_EQ(worldBytes(b.GetLearnedGWorld()), worldBytes(a.GetLearnedGWorld()));
            EXPECT_EQ(worldBytes(b.GetDifferenceGWorld()), worldBytes(a.GetDifferenceGWorld()));
            // Without its mode bit the lower envelope is the rules' working image only: it is not
            // stored, and the loaded node makes it afresh on its next calculation.
            if (c.mode & kModeLowerEnvelope) {
                EXPECT_EQ(worldBytes(b.GetDifferenceGWorld2()), worldBytes(a.GetDifferenceGWorld2()));
            }
            EXPECT_EQ(worldBytes(b.current.counter), worldBytes(a.current.counter));
        }
        ASSERT_EQ(b.maskData->GetNumOfNode(), 2);
        EXPECT_EQ(b.maskData->shape(0)->GetPenMode(), kMaskPen);
        EXPECT_EQ(b.maskData->shape(1)->GetPenMode(), kMaskRect);

        // Planar nodes got their pictures from givePlanes and not from a calculation, so the
        // continued learning below is tried on the GWorld modes.
        if (c.mode & kModePlanar) continue;
        // The loaded node goes on learning as the stored one does.
        GWorldPtr image = boardImage(999);
        for (ULearnDiff* n : {&a, &b}) {
            doCalc(*n, image, 0, 0.0F, kMatchingNodeRects, 0);
            doCalc_Accept(*n, 1);
            EXPECT_EQ(n->GetdoCalcError(), 0);
        }
        DisposeGWorld(image);
        // Without a stored lower envelope the two nodes enter this step with different working
        // images, so equal results are asked for only where that envelope was stored.
        if (c.mode & kModeLowerEnvelope) {
            EXPECT_EQ(save(b), save(a));
        }
    }
}

// The counters are stored little-endian whatever the world holds in memory.
TEST_F(LearnDiffStore, CountersAreStoredLittleEndian) {
    ULearnDiff& a = node(0);
    learn(a, kModeLowerEnvelope | kModeCounters, 2);
    // With both shapes gone the counter block is the last thing in the stream, so its start can be
    // found by counting back from the end.
    a.maskData->deleteLast();
    a.maskData->deleteLast();
    ASSERT_NE(a.current.counter, nullptr);
    const Bytes memory = worldBytes(a.current.counter);
    const Bytes stored = save(a);
    ASSERT_GE(stored.size(), memory.size());
    const std::uint8_t* block = stored.data() + stored.size() - memory.size();
    // Reading the stored word as little-endian and the one in memory as big-endian must give the
    // same number, which proves that the bytes were swapped on the way out.
    EXPECT_EQ(getLE16(block), getBE16(memory.data()));
    // A zero word reads the same in both byte orders, so the comparison above would prove nothing
    // with it.
    EXPECT_NE(getBE16(memory.data()), 0);
}

TEST_F(LearnDiffStore, ANodeThatNeverLearnedStoresItsParametersOnly) {
    ULearnDiff& a = node(0);
    a.SetLearnStartCount(7);
    a.SetRGBWeight(1, 2, 3);
    const Bytes stored = save(a);
    // No rectangles, pictures or masks follow, so the stream is the fixed record alone.
    ASSERT_EQ(stored.size(), std::size_t(rec::kSize));
    EXPECT_EQ(getBE16(&stored[rec::kWidth]), 0);
    EXPECT_EQ(getBE16(&stored[rec::kHeight]), 0);
    EXPECT_EQ(getBE32(&stored[rec::kRowBytes]), 0u);

    ULearnDiff& b = node(1);
    // Node b has pictures and a start count of 3 before the load. The load must therefore drop the
    // pictures and replace the count by 7, not merely leave a fresh node as it was.
    learn(b, kDefaultLearnMode, 2);
    ASSERT_EQ(b.LoadData(stored.data(), long(stored.size())), 0);
    EXPECT_EQ(b.GetLearnedGWorld(), nullptr);
    EXPECT_EQ(b.GetLearnStartCount(), 7);
    unsigned char r = 0, g = 0, bl = 0;
    b.GetRGBWeight(&r, &g, &bl);
    EXPECT_EQ(r + g + bl, 6);
}

// A record that turns the counters on and names the largest node without storing a block behind
// it (hostile or damaged): accepted as it is, with no counter world, so its next save is the record
// again and not a world of 30,000 x 30,000 counters.
TEST_F(LearnDiffStore, CountersNamedButNotStoredMakeNoWorld) {
    // Node 0 has not learned, so this stream is the bare record, and the edits below name a size
    // and counters that no bytes stand behind.
    Bytes stored = save(node(0));
    putBE16(&stored[rec::kLearnMode], std::uint16_t(getBE16(&stored[rec::kLearnMode]) | kModeCounters));
    putBE16(&stored[rec::kWidth], 30000);
    putBE16(&stored[rec::kHeight], 30000);
    ULearnDiff& b = node(1);
    const q7n::test::ResidentPeak peak;
    ASSERT_EQ(b.LoadData(stored.data(), long(stored.size())), 0);
    // Counters of 30,000 x 30,000 at two bytes each would take 1,800,000,000 bytes, far over the
    // limit of 100 MiB, so building that world and touching its memory would show here.
    EXPECT_LT(peak.grownBytes(), 100u << 20) << "a counter world was made for the record's size";
    EXPECT_LT(peak.seconds(), 1.0);
    EXPECT_EQ(b.current.counter, nullptr);
    EXPECT_EQ(b.GetSaveSize(), long(rec::kSize));
}

// Saving right after a step the owner did not accept stores the state before it.
TEST_F(LearnDiffStore, AnUnacceptedStepIsNotStored) {
    ULearnDiff& a = node(0);
    learn(a, kDefaultLearnMode, 4);
    const Bytes accepted = save(a);
    GWorldPtr image = boardImage(500);
    doCalc(a, image, 0, 0.0F, kMatchingNodeRects, 0);
    DisposeGWorld(image);
    // Four accepted images leave a count of 3, and the open step makes it 4. Saving takes the step
    // back, so the count is 3 again below and the bytes equal those saved before it.
    EXPECT_EQ(a.learnCount, 4u);
    EXPECT_EQ(save(a), accepted);
    EXPECT_EQ(a.learnCount, 3u);
}

TEST_F(LearnDiffStore, VersionsBeyondTheKnownOnesAreRefused) {
    ULearnDiff& a = node(0);
    learn(a, kDefaultLearnMode, 3);
    const Bytes good = save(a);
    struct Case {
        std::uint8_t major, minor;
        OSErr result;
    };
    // Version 1.2 is the newest one accepted: 1.3 and 2.0 answer 1, while 1.1 and even 0.9 load.
    for (const Case c : {Case{1, 3, 1}, Case{2, 0, 1}, Case{1, 2, 0}, Case{0, 9, 0}, Case{1, 1, 0}}) {
        SCOPED_TRACE(int(c.major) * 10 + c.minor);
        Bytes stream = good;
        stream[rec::kMajorVersion] = c.major;
        stream[rec::kMinorVersion] = c.minor;
        ULearnDiff& b = node(1);
        // The node has pictures before the load, so a refused version must also clear them for the
        // next check to hold.
        learn(b, kDefaultLearnMode, 1);
        EXPECT_EQ(b.LoadData(stream.data(), long(stream.size())), c.result);
        EXPECT_EQ(b.GetLearnedGWorld() != nullptr, c.result == 0);
        b.ResetLearn();
    }
}

// The memory stream copies what fits, says how much and answers -108 (writing) or -39 (reading).
TEST_F(LearnDiffStore, TheMemoryStreamStopsAtItsEnds) {
    ULearnDiff& a = node(0);
    learn(a, kDefaultLearnMode, 3);
    const Bytes good = save(a);

    // One byte too few: the call fails, yet all the bytes that fit are written. The filler 0xEE
    // would show through where the copy had stopped early.
    Bytes shortBuffer(good.size() - 1, 0xEE);
    EXPECT_EQ(a.SaveData(shortBuffer.data(), long(shortBuffer.size())), -108);
    EXPECT_EQ(shortBuffer, Bytes(good.begin(), good.end() - 1));

    Bytes unlimited(good.size() + 16);
    // A length of -1 means no limit. The caller must then provide room for GetSaveSize bytes, here
    // with 16 to spare.
    EXPECT_EQ(a.SaveData(unlimited.data(), -1), 0);
    EXPECT_EQ(Bytes(unlimited.begin(), unlimited.begin() + long(good.size())), good);

    long count = 4;
    std::uint8_t four[4] = {1, 2, 3, 4};
    // SaveData has detached its buffer, so a direct write finds none and fails.
    EXPECT_EQ(a.MemFSWrite(0, &count, four), -108) << "no buffer attached";
    a.SetLoadBuffer(four, 3);
    count = 4;
    std::uint8_t got[4] = {};
    EXPECT_EQ(a.MemFSRead(0, &count, got), -39);
    // The count comes back as the number of bytes really copied: 4 asked for, 3 there.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(got[2], 3);
    a.SetLoadBuffer(nullptr, 0);
    count = 1;
    // With no buffer attached, reading answers -108 as writing does; -39 is kept for a buffer that
    // ends too early.
    EXPECT_EQ(a.MemFSRead(0, &count, got), -108);
}

// Damaged streams: each gives its code, allocates nothing beyond what the stream could fill, and
// leaves the node without images but with the parameters read.
TEST_F(LearnDiffStore, DamagedStreamsGiveTheirCodeAndAnEmptyNode) {
    ULearnDiff& a = node(0);
    learn(a, kDefaultLearnMode | kModeCounters, 3);
    const Bytes good = save(a);
    const std::size_t rects = std::size_t(a.matchingRectCount) * rec::kRectSize;
    const std::size_t images = std::size_t(rec::kSize) + rects;
    // Counted from the end, where the stream holds two mask records of 56 bytes, 24 bytes for the
    // three pen points and then the counter block. A change in any of these sizes must be followed
    // here.
    const std::size_t masks = good.size() - worldBytes(a.current.counter).size() - 56 * 2 - 24;
    struct Case {
        const char* name;
        void (*damage)(Bytes&, std::size_t imageStart, std::size_t maskStart);
        OSErr result;
    };
    const Case cases[] = {
        {"record cut short", [](Bytes& b, std::size_t, std::size_t) { b.resize(100); }, -39},
        {"over 100 rectangles",
         [](Bytes& b, std::size_t, std::size_t) { putBE16(&b[rec::kMatchingRectCount], 101); }, 1},
        {"rectangles beyond the end",
         [](Bytes& b, std::size_t, std::size_t) {
             // 100 rectangles are still allowed, so this passes the limit tested above and fails
             // because just 40 bytes follow the record.
             putBE16(&b[rec::kMatchingRectCount], 100);
             b.resize(rec::kSize + 40);
         },
         -39},
        {"height beyond the bytes",
         [](Bytes& b, std::size_t, std::size_t) { putBE16(&b[rec::kHeight], 30000); }, -39},
        {"learned row bytes unlike the world's",
         [](Bytes& b, std::size_t, std::size_t) {
             putBE32(&b[rec::kRowBytes], getBE32(&b[rec::kRowBytes]) + 4);
         },
         -108},
        {"float worlds, which are not stored",
         [](Bytes& b, std::size_t, std::size_t) {
             putBE16(&b[rec::kLearnMode], std::uint16_t(getBE16(&b[rec::kLearnMode]) | kModeFloat));
         },
         -108},
        {"counter row bytes unlike the world's",
         [](Bytes& b, std::size_t, std::size_t) {
             // The counter world has its own row bytes field and its own code: 2 here, against
             // -108 for the learned world.
             putBE16(&b[rec::kCounterRowBytes], std::uint16_t(getBE16(&b[rec::kCounterRowBytes]) - 2));
         },
         2},
        {"pixels cut short",
         [](Bytes& b, std::size_t imageStart, std::size_t) { b.resize(imageStart + 100); }, -39},
        {"mask count beyond the bytes",
         [](Bytes& b, std::size_t, std::size_t) { putBE16(&b[rec::kMaskCount], 9000); }, -39},
        {"last mask record without its mark",
         [](Bytes& b, std::size_t, std::size_t maskStart) { b[maskStart + 56] = 'x'; }, 3},
        {"pen points beyond the bytes",
         [](Bytes& b, std::size_t, std::size_t maskStart) {
             // The second mask record is the pen stroke. 0x10000000 points of eight bytes make
             // 2,147,483,648 bytes, one more than a signed 32-bit number holds, so a size computed
             // in 32 bits would not catch this.
             putBE32(&b[maskStart + 56 + mask_record::kPointCount], 0x10000000);
         },
         -39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = good;
        c.damage(stream, images, masks);
        ULearnDiff& b = node(1);
        learn(b, kDefaultLearnMode, 2);
        // Different from the 3 in the stream, so the check after the load can tell a value read
        // from one left over.
        b.SetLearnStartCount(1);
        EXPECT_EQ(b.LoadData(stream.data(), long(stream.size())), c.result);
        EXPECT_EQ(b.GetLearnedGWorld(), nullptr);
        EXPECT_EQ(b.GetDifferenceGWorld(), nullptr);
        EXPECT_EQ(b.current.counter, nullptr);
        // The stream cut to 100 bytes may end inside the record, and then no parameters are
        // expected from it.
        if (stream.size() >= std::size_t(rec::kSize)) {
            EXPECT_EQ(b.GetLearnStartCount(), 3);
        }
        b.ResetLearn();
    }
}

// The headed form: every block behind a "gWld" header, compressed or raw, gives the same pixels.
TEST_F(LearnDiffStore, HeadedBlocksGiveTheSamePixels) {
    ULearnDiff& a = node(0);
    learn(a, kModeLowerEnvelope | kModeCounters, 3);
    a.maskData->deleteLast();
    a.maskData->deleteLast();
    const Bytes plain = save(a);
    const std::size_t start = std::size_t(rec::kSize) + std::size_t(a.matchingRectCount) * rec::kRectSize;
    const std::vector<Bytes> blocks = {worldBytes(a.GetLearnedGWorld()), worldBytes(a.GetDifferenceGWorld()),
                                       worldBytes(a.GetDifferenceGWorld2())};
    // Taken from the stream and not from the world, because the counters have another byte order
    // in memory than in the stored form.
    Bytes counterStored(plain.end() - long(worldBytes(a.current.counter).size()), plain.end());

    auto headed = [&](bool compressed, const char* mark) {
        Bytes out(plain.begin(), plain.begin() + long(start));
        // This mode bit tells the loader that a header stands before each block.
        putBE16(&out[rec::kLearnMode], std::uint16_t(getBE16(&out[rec::kLearnMode]) | kModeSaveClear));
        std::vector<Bytes> all = blocks;
        all.push_back(counterStored);
        for (const Bytes& block : all) {
            Bytes header(gworld_header::kSize, 0);
            std::memcpy(&header[gworld_header::kMark], mark, 4);
            Bytes body = block;
            if (compressed) {
                // For zlib n is the room in the buffer on entry and the packed length on return,
                // so the body is first made as large as the worst case and then cut to what was
                // used.
                uLongf n = compressBound(uLong(block.size()));
                body.resize(n);
                EXPECT_EQ(compress2(body.data(), &n, block.data(), uLong(block.size()), 9), Z_OK);
                body.resize(n);
                // A raw block keeps zero flags and a zero packed size; the loader then takes its
                // length from the world's size.
                putBE16(&header[gworld_header::kFlags], gworld_header::kCompressed);
                putBE32(&header[gworld_header::kPackedBytes], std::uint32_t(n));
            }
            out.insert(out.end(), header.begin(), header.end());
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    };
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed);
        ULearnDiff& b = node(1);
        Bytes stream = headed(compressed, "gWld");
        ASSERT_EQ(b.LoadData(stream.data(), long(stream.size())), 0);
        EXPECT_EQ(worldBytes(b.GetLearnedGWorld()), blocks[0]);
        EXPECT_EQ(worldBytes(b.GetDifferenceGWorld2()), blocks[2]);
        EXPECT_EQ(worldBytes(b.current.counter), worldBytes(a.current.counter));
        // Saved again, the node writes the plain form.
        EXPECT_EQ(save(b), plain);
        b.ResetLearn();
    }

    ULearnDiff& b = node(1);
    Bytes wrongMark = headed(true, "gWrd");
    EXPECT_EQ(b.LoadData(wrongMark.data(), long(wrongMark.size())), 4);
    Bytes broken = headed(true, "gWld");
    // Damages the fifth byte of the first packed block, behind zlib's two-byte header, so
    // unpacking fails while the block's own header is still in order.
    broken[start + gworld_header::kSize + 4] ^= 0xFF;
    EXPECT_EQ(b.LoadData(broken.data(), long(broken.size())), -1);
    EXPECT_EQ(b.GetLearnedGWorld(), nullptr);
    Bytes tooLong = headed(true, "gWld");
    putBE32(&tooLong[start + gworld_header::kPackedBytes], 0x7FFFFFF0);
    EXPECT_EQ(b.LoadData(tooLong.data(), long(tooLong.size())), -39);
}

TEST_F(LearnDiffStore, PlanarRecordsMustFitTheNode) {
    ULearnDiff& a = node(0);
    learn(a, kModeLowerEnvelope | kModePlanar, 3);
    const Bytes good = save(a);
    const std::size_t first = std::size_t(rec::kSize) + std::size_t(a.matchingRectCount) * rec::kRectSize;
    struct Case {
        const char* name;
        long offset;
        std::uint32_t value;
        OSErr result;
    };
    const Case cases[] = {
        {"mark", vimage_header::kMark, 0x76496D58, 4},
        {"alpha plane", vimage_header::kHasAlpha, 0x00010000, 4},
        {"row bytes", vimage_header::kRowBytes, 4, 2},
        {"height", vimage_header::kHeight, 0x00FFFFFF, -39},
        {"another size than the node's", vimage_header::kHeight, 20, 2},
        {"another kind than the mode's", vimage_header::kType, Iutil_ARGB8888 << 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = good;
        // The alpha flag is a 16-bit field. Writing 32 bits would also change the two bytes behind
        // it.
        if (c.offset == vimage_header::kHasAlpha)
            putBE16(&stream[first + std::size_t(c.offset)], 1);
        else if (c.offset == vimage_header::kType) {
            // Interleaved pixels with the row bytes of their width.
            putBE32(&stream[first + std::size_t(c.offset)], c.value);
            // Row bytes that suit the new kind leave the kind as the thing to refuse, not a row
            // too short for its width.
            putBE32(&stream[first + vimage_header::kRowBytes],
                    std::uint32_t(q7n::iutil::rowBytesFor(kBoardW, Iutil_ARGB8888)));
        } else
            putBE32(&stream[first + std::size_t(c.offset)], c.value);
        ULearnDiff& b = node(1);
        // The node must be planar before the load, because the check below reads its planar
        // images.
        ASSERT_TRUE(b.SetLearnMode(kModeLowerEnvelope | kModePlanar));
        EXPECT_EQ(b.LoadData(stream.data(), long(stream.size())), c.result);
        EXPECT_EQ(b.current.v.learned.type, 0);
        b.ResetLearn();
    }
}

// The open file and the object store carry the same stream as the memory buffer; the master saves
// and loads every node in turn.
TEST_F(LearnDiffStore, FilesAndTheObjectStoreCarryTheSameStream) {
    q7n::test::TempRoot root;
    learn(node(0), kDefaultLearnMode, 4);
    learn(node(1), kModeLowerEnvelope | kModeCounters, 3);
    const Bytes one = save(node(0)), two = save(node(1));

    FSSpec spec{};
    unsigned char name[256];
    q7n::toPascal("nodes", name);
    xFSMakeFSSpec(0, q7n::fm::dirIdOf(root.path()), name, &spec);
    ASSERT_EQ(xFSpCreate(&spec, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("BINA"), 0), noErr);
    short ref = 0;
    ASSERT_EQ(xFSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    ASSERT_EQ(master->SaveAll(ref), 0);
    long size = 0;
    ASSERT_EQ(xGetEOF(ref, &size), noErr);
    // The nodes lie back to back with nothing between or around them.
    EXPECT_EQ(std::size_t(size), one.size() + two.size());

    ULearnDiffMaster other;
    ASSERT_EQ(other.CreateLearnDiffNodes(2), 0);
    // SaveAll leaves the file position at the end, so the file is rewound before it is read.
    ASSERT_EQ(xSetFPos(ref, fsFromStart, 0), noErr);
    ASSERT_EQ(other.LoadAll(ref), 0);
    EXPECT_EQ(save(*other.node(0)), one);
    EXPECT_EQ(save(*other.node(1)), two);
    // A file that ends inside the second node.
    ASSERT_EQ(xSetEOF(ref, long(one.size() + two.size() / 2)), noErr);
    ASSERT_EQ(xSetFPos(ref, fsFromStart, 0), noErr);
    EXPECT_EQ(other.LoadAll(ref), -39);
    EXPECT_EQ(other.node(1)->GetLearnedGWorld(), nullptr);
    xFSClose(ref);

    q7n::model::MemorySink sink;
    ASSERT_EQ(node(1).Save(sink), 0);
    EXPECT_EQ(sink.bytes(), two);
    q7n::model::MemorySink refusing(10);
    EXPECT_EQ(node(1).Save(refusing), -108);
    q7n::model::MemorySource source(sink.bytes());
    ASSERT_EQ(other.node(0)->Load(source, std::uint32_t(two.size())), 0);
    EXPECT_EQ(save(*other.node(0)), two);
    q7n::model::MemorySource shortSource(std::span(sink.bytes()).first(300));
    // The length given to Load is a claim of almost 4 GiB, while the source holds 300 bytes. The
    // load must stop where the bytes do.
    EXPECT_EQ(other.node(0)->Load(shortSource, 0xFFFFFFF0u), -39);
    EXPECT_EQ(other.node(0)->GetLearnedGWorld(), nullptr);
    ULearnDiffMaster empty;
    EXPECT_EQ(empty.SaveAll(ref), -1);
}

} // namespace
} // namespace q7n::learndiff
