/*
 * Checks the state that surrounds a learning node's calculation: clamped parameters, matching
 * rectangles, image sets with their backups, mask shapes, byte streams and the master that sets
 * several nodes at once. Most tests write a node's fields directly to put it in the wanted state,
 * call one or two methods, then read back through getters or fields. Images come in two forms,
 * worlds and planar buffers, and the learn mode decides which form the backup and copy calls
 * accept. A fixture gives each test its own shared-memory names and the default allocator, and
 * puts both back afterwards, because they are global settings that would otherwise leak into the
 * next test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/sharedmem/sharemem.h"

namespace {

using namespace q7n::learndiff;

// Shared-memory segments of this process only, removed afterwards.
class LearnDiffNode : public ::testing::Test {
protected:
    // The process id in the prefix keeps test runs going on at the same time apart. The outer
    // prefix is read in the initializer list, before the body replaces it; read later, it would
    // give back the test's own names.
    LearnDiffNode()
        : prefix_("/q7ntest" + std::to_string(getpid()) + "_velkoraShareMem"),
          outerPrefix_(q7n::sharemem::namePrefix()) {
        q7n::sharemem::setNamePrefix(prefix_);
    }
    // The clean-up runs while the test prefix is still in force, so it works on the test's names
    // and not on the program's. The allocator is reset here too, because a failed ASSERT can leave
    // a test while its failing allocator is still installed.
    ~LearnDiffNode() override {
        ShareMem_CleanAll();
        q7n::sharemem::setNamePrefix(outerPrefix_);
        ShareMem_ErrorClear();
        q7n::iutil::setAllocator(nullptr);
    }
    // Uses EXPECT because ASSERT contains a plain return, which does not compile in a function
    // with a result. After a failure the test therefore goes on with whatever pointer it got.
    static GWorldPtr world(short depth, short height, short width) {
        Rect r{0, 0, height, width};
        GWorldPtr w = nullptr;
        EXPECT_EQ(ShareMem_NewGWorld(&w, depth, &r), noErr);
        return w;
    }
    // The last argument counts bytes, not pixels. In a 32-bit world (4, 27) is row 4, pixel 6, its
    // last byte, since 27 = 6 * 4 + 3. Shared worlds are locked by the caller around the access.
    static std::uint8_t* pixel(GWorldPtr w, int row, int byte) {
        PixMapHandle pm = GetGWorldPixMap(w);
        return reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + row * GetPixRowBytes(pm) + byte;
    }
    // A node as after its first calculation in the default mode: the current worlds of a
    // height x width image, each filled with its own byte.
    static void giveWorlds(ULearnDiff& node, short height, short width) {
        node.learnedRect = Rect{0, 0, height, width};
        std::uint8_t fill = 1;
        // The fills are 1 for learned, 2 for target, 3 for difference and 4 for difference2, so a
        // copy that lands in the wrong image shows in a single byte.
        for (GWorldPtr* w : {&node.current.learned, &node.current.target, &node.current.difference,
                             &node.current.difference2}) {
            *w = world(32, height, width);
            ShareMem_Lock(*w);
            // Whole rows are filled, including any padding between the image width and the row
            // bytes.
            std::memset(pixel(*w, 0, 0), fill++, std::size_t(GetPixRowBytes(GetGWorldPixMap(*w))) * height);
            ShareMem_Unlock(*w);
        }
    }
    // The planar counterpart of giveWorlds. It also sets the mode, since the node's image calls go
    // by it, and leaves the counter image unmade. A failing ASSERT leaves only this helper, not
    // the test that called it.
    static void givePlanes(ULearnDiff& node, std::uint32_t height, std::uint32_t width) {
        node.learnMode = kModeLowerEnvelope | kModePlanar;
        for (Iutil_BufferRec* r : {&node.current.v.learned, &node.current.v.target,
                                   &node.current.v.difference, &node.current.v.difference2})
            ASSERT_EQ(Iutil_CreateImage(r, height, width, Iutil_Planer8), 0);
    }

private:
    std::string prefix_;
    std::string outerPrefix_; // the program's own names, back after each test
};

// Pins the values a node has before anything is set. Code that never calls a setter runs with
// these, so a changed default changes its results and must show up here.
TEST_F(LearnDiffNode, NewNodeCarriesTheDefaults) {
    ULearnDiff node;
    EXPECT_EQ(node.GetLearnMode(), 2);
    EXPECT_FLOAT_EQ(node.GetCurrentLearnWeight(), 1.0F);
    EXPECT_EQ(node.GetLearnStepWeight(), 100);
    EXPECT_FLOAT_EQ(node.GetLearnDownWeight(), 0.9F);
    float r, g, b;
    node.GetRGBLimit(&r, &g, &b);
    EXPECT_FLOAT_EQ(r + g + b, 4.5F);
    unsigned char wr, wg, wb;
    node.GetRGBWeight(&wr, &wg, &wb);
    EXPECT_EQ(wr + wg + wb, 3 * 127);
    // The default total lies inside the range 100 to 500 that WeightTotalRange reports, and is
    // independent of the three weights, which add up to 381.
    EXPECT_EQ(node.GetRGBWeightTotal(), 192);
    EXPECT_EQ(node.GetLearnStartCount(), 10);
    EXPECT_EQ(node.GetMatchingWidth().v, 32);
    EXPECT_EQ(node.GetMatchingWidth().h, 32);
    unsigned short area, maxH, maxW, minH, minW;
    float hPerW, wPerH, density;
    node.GetDetectExcept(&area, &maxH, &maxW, &minH, &minW, &hPerW, &wPerH, &density);
    EXPECT_EQ(area, 80);
    EXPECT_EQ(maxH, 9999);
    EXPECT_EQ(maxW, 9999);
    EXPECT_EQ(minH, 1);
    EXPECT_EQ(minW, 1);
    EXPECT_FLOAT_EQ(hPerW, 5.0F);
    EXPECT_FLOAT_EQ(wPerH, 5.0F);
    EXPECT_EQ(density, 0.0F); // below what SetDetectExcept can set
    EXPECT_EQ(node.counterResetValue, 10);
    EXPECT_EQ(node.counterShrinkPercent, 80);
    ASSERT_NE(node.GetLabelInfo(), nullptr);
    EXPECT_EQ(node.labelInfoCapacity, 10000);
    EXPECT_EQ(node.maskData->GetNumOfNode(), 0);
    EXPECT_TRUE(node.NowLearning());
}

// Out-of-range values are stored as the nearest limit instead of being refused, so a caller learns
// the value in force only by reading it back.
TEST_F(LearnDiffNode, SettersClampToTheirRanges) {
    struct Case {
        const char* what;
        int value;
        int stored;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // sets the value and returns what the node stored, so one loop can drive different
        // setters.
        int (*apply)(ULearnDiff&, int);
    };
    const auto total = [](ULearnDiff& n, int v) {
        return (n.SetRGBWeightTotal(v), int(n.GetRGBWeightTotal()));
    };
    const auto step = [](ULearnDiff& n, int v) {
        return (n.SetLearnStepWeight(v), int(n.GetLearnStepWeight()));
    };
    const auto start = [](ULearnDiff& n, int v) {
        return (n.SetLearnStartCount(v), int(n.GetLearnStartCount()));
    };
    const auto red = [](ULearnDiff& n, int v) {
        n.SetRGBWeight(v, 0, 0);
        unsigned char r, g, b;
        n.GetRGBWeight(&r, &g, &b);
        return int(r);
    };
    // The other arguments are 1, a value inside their ranges, so only the argument under test is
    // clamped. The minimum area comes first and the maximum width third.
    const auto area = [](ULearnDiff& n, int v) {
        return (n.SetDetectExcept(v, 1, 1, 1, 1, 1, 1, 1), int(n.minArea));
    };
    const auto width = [](ULearnDiff& n, int v) {
        return (n.SetDetectExcept(1, 1, v, 1, 1, 1, 1, 1), int(n.maxWidth));
    };
    const Case cases[] = {
        {"total 0", 0, 1, total},
        {"total 800", 800, 765, total},
        {"total 500", 500, 500, total},
        {"step 1000", 1000, 999, step},
        {"step 0", 0, 1, step},
        {"start 0", 0, 1, start},
        {"start 1000", 1000, 999, start},
        {"red -5", -5, 0, red},
        {"red 300", 300, 255, red},
        {"min area 0", 0, 1, area},
        {"min area 70000", 70000, 9999, area},
        {"max width 12345", 12345, 9999, width},
    };
    for (const Case& c : cases) {
        // A fresh node for each case, so that a value left from the case before cannot pass for
        // the clamped one.
        ULearnDiff node;
        EXPECT_EQ(c.apply(node, c.value), c.stored) << c.what;
    }

    struct Ratio {
        float value, stored;
    };
    // The three ratios share the limits 0.01 to 100: 200 is stored as 100, both 0 and -3 become
    // 0.01, and 2.5 passes unchanged.
    for (Ratio c : {Ratio{200.0F, 100.0F}, Ratio{0.0F, 0.01F}, Ratio{-3.0F, 0.01F}, Ratio{2.5F, 2.5F}}) {
        ULearnDiff node;
        node.SetDetectExcept(1, 1, 1, 1, 1, c.value, c.value, c.value);
        EXPECT_FLOAT_EQ(node.maxHeightPerWidth, c.stored) << c.value;
        EXPECT_FLOAT_EQ(node.maxWidthPerHeight, c.stored) << c.value;
        EXPECT_FLOAT_EQ(node.minDensity, c.stored) << c.value;
    }

    ULearnDiff node;
    node.AddLearnCount(5);
    node.AddLearnCount(3);
    EXPECT_EQ(node.GetAddLearnCount(), 3) << "replaces, does not add";
    unsigned short low, high;
    // This range is narrower than what the setter accepts: SetRGBWeightTotal stores values from 1
    // to 765, as the cases above show.
    ULearnDiff::WeightTotalRange(&low, &high);
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 500);
}

TEST_F(LearnDiffNode, LearnCountReadsItsLowBitsWhileLearningComparesTheFullCount) {
    struct Case {
        UInt32 learned;
        unsigned short start, add;
        unsigned short shown;
        bool learning;
    };
    // The getter shows the count modulo 65536: 70000 - 65536 = 4464 and 65541 - 65536 = 5.
    // Learning ends when the count reaches the start count, so 9 of 10 is still learning and 10 of
    // 10 is not. A nonzero add count keeps learning on, as at 500 with a start count of 10.
    const Case cases[] = {
        {70000, 10, 0, 4464, false}, {65541, 999, 0, 5, false}, // the low bits alone would still be learning
        {9, 10, 0, 9, true},         {10, 10, 0, 10, false},    {500, 10, 2, 500, true},
    };
    for (const Case& c : cases) {
        ULearnDiff node;
        node.learnCount = c.learned;
        node.SetLearnStartCount(c.start);
        node.AddLearnCount(c.add);
        EXPECT_EQ(node.GetLearnCount(), c.shown) << c.learned;
        EXPECT_EQ(node.NowLearning(), c.learning) << c.learned;
    }
}

// Goes through the forms of the call: a list replaces the stored one, the count kReplaceFirstRect
// changes only the first entry, and the last argument selects coordinates relative to the bounds
// origin.
TEST_F(LearnDiffNode, MatchingRectanglesReplaceLimitMoveAndHalve) {
    ULearnDiff node;
    std::vector<Rect> rects(150);
    for (int i = 0; i < 150; ++i) rects[i] = Rect{SInt16(i), SInt16(i + 1), SInt16(i + 10), SInt16(i + 20)};
    node.SetMatchingRects(rects.data(), 150, 0);
    // A node holds at most 100 rectangles; the first 100 of the 150 are kept and the rest are
    // dropped without an error.
    EXPECT_EQ(node.matchingRectCount, 100);
    EXPECT_EQ(node.matchingRects[99].top, 99);

    node.SetMatchingRects(rects.data(), 3, 0);
    node.boundsOrigin[0] = 100; // top
    node.boundsOrigin[1] = 200; // left
    const Rect first{110, 220, 130, 260};
    // With 1 as the last argument the origin is subtracted before storing: top 110 - 100 = 10 and
    // left 220 - 200 = 20. The count stays 3.
    node.SetMatchingRects(&first, kReplaceFirstRect, 1);
    EXPECT_EQ(node.matchingRectCount, 3);
    EXPECT_EQ(node.matchingRects[0].top, 10);
    EXPECT_EQ(node.matchingRects[0].left, 20);
    EXPECT_EQ(node.matchingRects[0].bottom, 30);
    EXPECT_EQ(node.matchingRects[0].right, 60);
    EXPECT_EQ(node.matchingRects[1].top, 1) << "only the first is replaced";

    Rect out[5];
    // The count goes in as the room in the output array and comes out as the number of rectangles
    // written, here 3. The origin is added again, so the top reads 10 + 100 = 110.
    unsigned short count = 5;
    node.GetMatchingRects(out, &count, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[0].top, 110);
    EXPECT_EQ(out[0].right, 260);

    // A count of zero empties the list, whatever the pointer refers to.
    node.SetMatchingRects(rects.data(), 0, 0);
    EXPECT_EQ(node.matchingRectCount, 0);

    // Half size: each halved from its halved corner, read back doubled.
    ULearnDiff half;
    half.learnMode = kDefaultLearnMode | kModeHalfSize;
    const Rect odd{5, 7, 16, 20};
    half.SetMatchingRects(&odd, 1, 0);
    EXPECT_EQ(half.matchingRects[0].top, 2);
    EXPECT_EQ(half.matchingRects[0].left, 3);
    EXPECT_EQ(half.matchingRects[0].bottom, 2 + 5);
    EXPECT_EQ(half.matchingRects[0].right, 3 + 6);
    count = 1;
    half.GetMatchingRects(out, &count, 0);
    EXPECT_EQ(out[0].top, 4);
    EXPECT_EQ(out[0].bottom, 14);
}

// Existing images fix the mode, because their form and meaning depend on it. A refused change
// returns false and leaves the mode as it was; ResetLearn drops the images and so frees the mode
// again.
TEST_F(LearnDiffNode, LearnModeIsPinnedByLearnedImagesUntilReset) {
    ULearnDiff node;
    EXPECT_TRUE(node.SetLearnMode(kModeLowerEnvelope | kModePlanarLabel));
    EXPECT_EQ(node.GetLearnMode(), kModeLowerEnvelope | kModePlanarLabel);
    ASSERT_TRUE(node.SetLearnMode(kDefaultLearnMode));

    giveWorlds(node, 4, 6);
    // Gives what the reset clears, and what it keeps, values other than the defaults; otherwise
    // the checks after ResetLearn would pass without it doing anything.
    node.learnCount = 12;
    node.learnWeight = 0.5F;
    node.SetLearnStartCount(7);
    node.AddLearnCount(2);
    node.maskData->AddRectData(&node.learnedRect, 1, 1, 0);
    EXPECT_FALSE(node.SetLearnMode(kModeCounters));
    EXPECT_EQ(node.GetLearnMode(), kDefaultLearnMode);

    node.ResetLearn();
    EXPECT_EQ(node.GetLearnedGWorld(), nullptr);
    EXPECT_EQ(node.GetDifferenceGWorld(), nullptr);
    EXPECT_EQ(node.learnCount, 0U);
    EXPECT_FLOAT_EQ(node.learnWeight, 1.0F);
    EXPECT_EQ(node.maskData->GetNumOfNode(), 0);
    EXPECT_EQ(node.GetLearnStartCount(), 7) << "parameters stay";
    EXPECT_EQ(node.GetAddLearnCount(), 2);
    EXPECT_TRUE(node.SetLearnMode(kModeCounters));

    // Planar images pin the mode as well, although the node's world pointers are null, so the test
    // for existing images has to look at both forms.
    ULearnDiff planar;
    givePlanes(planar, 3, 3);
    EXPECT_FALSE(planar.SetLearnMode(kDefaultLearnMode));
}

// Follows one byte through three image sets: current, backup and trial. The trial set holds the
// current images while a backup is looked at, so that the switch can be undone.
TEST_F(LearnDiffNode, BackupAndRestoreCopyTheWorlds) {
    ULearnDiff node;
    // Restoring from an empty set fails before the current images are touched, so the learned
    // world is still null afterwards.
    EXPECT_EQ(node.RestoreBackupImages(), -50) << "an empty backup set";
    EXPECT_EQ(node.GetLearnedGWorld(), nullptr);

    giveWorlds(node, 5, 7);
    // The counter world is optional and 16 bits deep, unlike the 32-bit worlds beside it. It is
    // added so that the backup has to copy it too.
    node.current.counter = world(16, 5, 7);
    ASSERT_EQ(node.BackupImages(), 0);
    ASSERT_NE(node.GetBakDiff2GWorld(), nullptr);
    ASSERT_NE(node.backup.counter, nullptr);
    // Changes the current image after the backup was made. The byte is the last one of the last
    // pixel of a 5 x 7 image, so a copy that stops short would miss it. From here the backup holds
    // 1 and the current image 200.
    ShareMem_Lock(node.current.learned);
    *pixel(node.current.learned, 4, 27) = 200;
    ShareMem_Unlock(node.current.learned);

    // The order matters: the trial set must take the 200 before the restore overwrites it with the
    // backup's 1. The later trial restore can then bring the 200 back.
    ASSERT_EQ(node.TempBackupImages(), 0);
    ASSERT_EQ(node.RestoreBackupImages(), 0);
    node.ShareMemLockImages();
    EXPECT_EQ(*pixel(node.GetLearnedGWorld(), 4, 27), 1);
    EXPECT_EQ(*pixel(node.GetDifferenceGWorld2(), 4, 27), 4);
    node.ShareMemUnlockImages();

    ASSERT_EQ(node.TempRestoreBackupImages(), 0);
    node.LockLearndGWorld();
    EXPECT_EQ(*pixel(node.GetLearnedGWorld(), 4, 27), 200) << "the trial set came back";
    node.UnlockLearndGWorld();
    node.TempReleaseBackupImages();
    EXPECT_EQ(node.trial.learned, nullptr);
    EXPECT_EQ(node.CopyvImages(&node.current.v, &node.backup.v), -50) << "not the node's mode";

    // A backup of another size is made again at the current size.
    ULearnDiff other;
    giveWorlds(other, 9, 3);
    // A 2 x 2 backup cannot take a 9 x 3 image, so success alone would not be enough; the bounds
    // below prove that the world was replaced.
    other.backup.learned = world(32, 2, 2);
    ASSERT_EQ(other.BackupImages(), 0);
    Rect r;
    GetPortBounds(other.backup.learned, &r);
    EXPECT_EQ(r.bottom, 9);
    EXPECT_EQ(r.right, 3);
}

// Bounds alone would not tell a float world from a 32-bit one, so the pixel format is compared as
// well.
TEST_F(LearnDiffNode, FloatBackupIsAFloatWorldOfTheSameImage) {
    ULearnDiff node;
    node.learnMode = kDefaultLearnMode | kModeFloat;
    const Rect image{0, 0, 3, 5};
    for (GWorldPtr* w :
         {&node.current.learned, &node.current.target, &node.current.difference, &node.current.difference2})
        ASSERT_EQ(NewFloatGWorld(w, &image), 0);
    // A row has 5 pixels of 3 floats, so index 14 is the last float of the last pixel in the last
    // row. A copy sized for 4 bytes a pixel would not reach it.
    reinterpret_cast<float*>(pixel(node.current.difference, 2, 0))[14] = 0.625F;
    ASSERT_EQ(node.BackupImages(), 0);
    Rect a, b;
    GetPortBounds(node.current.difference, &a);
    GetPortBounds(node.GetBakDiffGWorld(), &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(GetGWorldPixMap(node.GetBakDiffGWorld())[0]->pixelFormat,
              GetGWorldPixMap(node.current.difference)[0]->pixelFormat);
    EXPECT_EQ(reinterpret_cast<float*>(pixel(node.GetBakDiffGWorld(), 2, 0))[14], 0.625F);
}

TEST_F(LearnDiffNode, PlanarBackupCopiesThePlanes) {
    ULearnDiff node;
    givePlanes(node, 4, 5);
    ASSERT_NE(node.current.v.learned.planeG.data, nullptr);
    static_cast<std::uint8_t*>(node.current.v.learned.planeG.data)[3] = 77;
    ASSERT_EQ(node.BackupImages(), 0);
    EXPECT_EQ(static_cast<std::uint8_t*>(node.backup.v.learned.planeG.data)[3], 77);
    // A type of 0 marks an image that does not exist. The backup mirrors the source and makes no
    // counter image for it.
    EXPECT_EQ(node.backup.v.counter.type, 0) << "no counters in the source";
    // The world copy refuses a planar node with -50, just as CopyvImages refuses a node of worlds.
    EXPECT_EQ(node.CopyGImages(&node.current, &node.backup), -50);
}

TEST_F(LearnDiffNode, PlanarImagesAreShownThroughWorldsOfTheirSize) {
    ULearnDiff worlds;
    EXPECT_EQ(worlds.vImage_MakeGWorlds(), -50) << "planar nodes only";
    // A node of worlds keeps them: the panels release what they made for every node they show.
    const Rect bounds{0, 0, 4, 4};
    ASSERT_EQ(NewGWorld(&worlds.current.learned, 32, &bounds, nullptr, nullptr, 0), noErr);
    worlds.vImage_ReleaseGWorlds();
    EXPECT_NE(worlds.GetLearnedGWorld(), nullptr) << "the learned image of a node of worlds stays";

    // The label image belongs to the master and not to the node, so a master is needed here. The
    // node finds the image through it, which is why IsAvailableLabelImage turns true once the
    // master's labelImage is made.
    ULearnDiffMaster master;
    ASSERT_EQ(master.CreateLearnDiffNodes(1), 0);
    ULearnDiff& node = *master.node(0);
    givePlanes(node, 6, 9);
    ASSERT_EQ(Iutil_CreateImage(&master.labelImage, 6, 9, Iutil_Planer8), 0);
    EXPECT_TRUE(node.IsAvailableLabelImage());
    // The backup has to exist before the worlds are made, or there would be no backup image for
    // GetBakTarGWorld to show.
    ASSERT_EQ(node.BackupImages(), 0);
    ASSERT_EQ(node.vImage_MakeGWorlds(), 0);
    for (GWorldPtr w :
         {node.GetLearnedGWorld(), node.GetDifferenceGWorld2(), node.GetBakTarGWorld(), master.labelWorld}) {
        ASSERT_NE(w, nullptr);
        Rect r;
        GetPortBounds(w, &r);
        EXPECT_EQ(r.bottom - r.top, 6);
        EXPECT_EQ(r.right - r.left, 9);
    }
    EXPECT_EQ(node.current.counter, nullptr) << "no counter image, no counter world";
    node.vImage_ReleaseGWorlds();
    EXPECT_EQ(node.GetLearnedGWorld(), nullptr);
    EXPECT_EQ(node.GetBakTarGWorld(), nullptr);
    EXPECT_NE(node.current.v.learned.type, 0) << "the planar images stay";
    // Creating a master switches this global setting on; it is switched off again for the tests
    // that follow.
    Iutil_SetShareAChannel(0);
}

// A learning step backs up the images first and only then counts and decays. If the backup fails,
// count and weight stay as they were and the same step can be tried again.
TEST_F(LearnDiffNode, AFailedBackupLeavesTheLearnCountAsItWas) {
    ULearnDiff node;
    givePlanes(node, 8, 8);
    node.learnCount = 4;
    node.SetLearnStepWeight(5);
    node.learnWeight = 0.5F;
    // Makes the allocation of the backup planes fail, which reaches the caller as -108 and is also
    // kept for GetdoCalcError.
    q7n::iutil::setAllocator([](std::size_t) -> void* { return nullptr; });
    EXPECT_EQ(node.CountLearnStep(), -108);
    EXPECT_EQ(node.learnCount, 4U);
    EXPECT_FLOAT_EQ(node.learnWeight, 0.5F) << "no decay for a step not taken";
    EXPECT_EQ(node.GetdoCalcError(), -108);

    q7n::iutil::setAllocator(nullptr);
    ASSERT_EQ(node.CountLearnStep(), 0);
    EXPECT_EQ(node.learnCount, 5U);
    // The step weight is 5 and the count has just gone from 4 to 5, so the weight is multiplied by
    // the default down weight: 0.5 * 0.9 = 0.45.
    EXPECT_FLOAT_EQ(node.learnWeight, 0.45F);
    ASSERT_NE(node.backup.v.learned.type, 0);

    // The count goes from 9 to 10, again a multiple of 5, and 0.011 * 0.9 = 0.0099 falls below the
    // limit of 0.01, so the weight becomes exactly 0.
    node.learnWeight = 0.011F;
    node.learnCount = 9;
    ASSERT_EQ(node.CountLearnStep(), 0);
    EXPECT_EQ(node.learnWeight, 0.0F) << "below 0.01 the weight is spent";
}

TEST_F(LearnDiffNode, MaskShapesRoundTripInOrder) {
    ULearnDiff node;
    const Rect box{1, 2, 30, 40};
    const Rect line{-5, 6, 7, -8};
    // The coordinates, alphas and sizes are exactly representable as floats, so the comparisons
    // after the round trip can ask for equality.
    const CGPoint stroke[3] = {{1.5F, 2.5F}, {-3.0F, 4.0F}, {100.25F, 0.0F}};
    node.maskData->AddRectData(&box, 0.5F, 3.0F, 1);
    node.maskData->AddPenData(stroke, 3, 0.25F, 8.0F, 2);
    node.maskData->AddLineData(&line, 1.0F, 1.0F, 0);
    node.maskData->AddRoundData(&box, 0.75F, 2.0F, 3);

    std::vector<std::uint8_t> stream(1000);
    node.SetSaveBuffer(stream.data(), long(stream.size()));
    ASSERT_EQ(node.SaveMaskData(0), 0);
    // A shape takes 56 bytes and a stroke adds 8 for each point: 4 * 56 + 3 * 8 = 248.
    EXPECT_EQ(node.savePosition, 4 * 56 + 3 * 8);
    // With a size pointer the call reports the length the saved shapes need, which lets a caller
    // find the buffer size.
    long size = 0;
    node.SaveMaskData(0, &size);
    EXPECT_EQ(size, node.savePosition);
    EXPECT_EQ(std::memcmp(stream.data(), "md\0\1\0\3", 6), 0) << "the oldest shape first";

    ULearnDiff loaded;
    loaded.SetLoadBuffer(stream.data(), node.savePosition);
    // Shapes are saved from the oldest on and the list indexes the newest first. Adding them in
    // stream order therefore rebuilds the same indexes, and the loop can compare shape by shape.
    ASSERT_EQ(loaded.LoadMaskData(0, 4), 0);
    ASSERT_EQ(loaded.maskData->GetNumOfNode(), 4);
    for (long i = 0; i < 4; ++i) {
        const ULearnDiffMaskDataNode* a = node.maskData->shape(i);
        const ULearnDiffMaskDataNode* b = loaded.maskData->shape(i);
        EXPECT_EQ(b->GetPenMode(), a->GetPenMode()) << i;
        EXPECT_EQ(b->GetPenAlpha(), a->GetPenAlpha()) << i;
        EXPECT_EQ(b->GetPenSize(), a->GetPenSize()) << i;
        EXPECT_EQ(b->GetWriteMode(), a->GetWriteMode()) << i;
        Rect ra, rb;
        a->GetRectData(&ra);
        b->GetRectData(&rb);
        EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << i;
    }
    unsigned long n = 0;
    // The stroke was added second of four, so it has index 2 counted from the newest.
    const CGPoint* pts = loaded.maskData->shape(2)->referPenData(&n);
    ASSERT_EQ(n, 3U);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pts[k].x, stroke[k].x);
        EXPECT_EQ(pts[k].y, stroke[k].y);
    }

    // "dm" reads like "md"; another version is skipped with 3 and reading goes on.
    stream[0] = 'd';
    stream[1] = 'm';
    // The second record, the stroke, starts at byte 56, and byte 3 of a record is the low byte of
    // its version.
    stream[56 + 3] = 2;
    ULearnDiff marked;
    marked.SetLoadBuffer(stream.data(), 56 * 2);
    EXPECT_EQ(marked.LoadMaskData(0, 2), 3);
    ASSERT_EQ(marked.maskData->GetNumOfNode(), 1);
    EXPECT_EQ(marked.maskData->shape(0)->GetPenMode(), kMaskRect) << "the \"dm\" record";

    // A damaged stroke claiming a billion points ends at the end of the stream.
    stream[56 + 3] = 1;
    // Sets the top byte of the stroke's point count, turning 3 into 0x40000003. The stream still
    // holds only the 24 bytes of three points, so loading must end with -39 and not trust the
    // count.
    stream[56 + 20] = 0x40;
    ULearnDiff damaged;
    damaged.SetLoadBuffer(stream.data(), 56 * 2 + 24);
    EXPECT_EQ(damaged.LoadMaskData(0, 2), -39);
}

TEST_F(LearnDiffNode, MaskListKeepsOrderWhenMergedAndUndone) {
    ULearnDiffMaskData list, editor;
    list.deleteLast(); // nothing on an empty list
    const Rect a{0, 0, 1, 1}, b{0, 0, 2, 2}, c{0, 0, 3, 3};
    list.AddRectData(&a, 1, 1, 0);
    editor.AddLineData(&b, 1, 1, 0);
    const CGPoint five[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    editor.AddPenData(five, 5, 1, 1, 0);
    editor.AddRoundData(&c, 1, 1, 0);
    // The editor's shapes are added from its oldest to its newest, so their order holds and its
    // last shape, the round one, becomes index 0 of the merged list. A null list adds nothing.
    list.addOtherMaskData(&editor);
    list.addOtherMaskData(nullptr);
    ASSERT_EQ(list.GetNumOfNode(), 4);
    const UInt16 order[] = {kMaskRound, kMaskPen, kMaskLine, kMaskRect};
    for (long i = 0; i < 4; ++i) EXPECT_EQ(list.shape(i)->GetPenMode(), order[i]) << i;
    EXPECT_NE(list.shape(1)->points, editor.shape(1)->points) << "copies, not shared points";

    CGPoint two[2];
    // The second argument is the room in the output array: two of the five points are copied and 2
    // is returned. A shape without points returns 0.
    EXPECT_EQ(list.shape(1)->GetPenData(two, 2), 2U);
    EXPECT_EQ(two[1].x, 1.0F);
    EXPECT_EQ(list.shape(0)->GetPenData(two, 2), 0U);

    // The last shape is the one added most recently, index 0, so the round shape goes and the
    // stroke moves to the front.
    list.deleteLast();
    EXPECT_EQ(list.shape(0)->GetPenMode(), kMaskPen);
}

// The count is both input and output: it goes in as the bytes wanted and comes out as the bytes
// moved, also when the call fails at the end of the buffer.
TEST_F(LearnDiffNode, MemoryStreamStopsAtItsEnds) {
    ULearnDiff node;
    long count = 4;
    const char bytes[] = "abcdef";
    EXPECT_EQ(node.MemFSWrite(0, &count, bytes), -108) << "no buffer attached";
    char buffer[4] = {};
    // Announces 3 of the 4 bytes, so a write of 4 has to stop early: "abc" is stored, the count
    // becomes 3 and the result is -108.
    node.SetSaveBuffer(buffer, 3);
    count = 4;
    EXPECT_EQ(node.MemFSWrite(0, &count, bytes), -108);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    // The stream is "abcde". The first read takes "abc"; the second wants 3 but finds only "de",
    // so it returns -39 with a count of 2.
    node.SetLoadBuffer(bytes, 5);
    char in[8] = {};
    count = 3;
    ASSERT_EQ(node.MemFSRead(0, &count, in), 0);
    count = 3;
    EXPECT_EQ(node.MemFSRead(0, &count, in), -39);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(in, "de", 2), 0);
}

TEST_F(LearnDiffNode, MasterMakesNodesAndSetsThemAll) {
    // Remembered outside the inner scope, so that it can be put back after the master, which sets
    // it to 1, is gone.
    const UInt8 sharing = Iutil_GetShareAChannel();
    {
        ULearnDiffMaster master;
        EXPECT_EQ(Iutil_GetShareAChannel(), 1);
        // Without nodes there is nothing to save or load, and both calls return -1.
        EXPECT_EQ(master.SaveAll(0), -1);
        EXPECT_EQ(master.LoadAll(0), -1);
        ASSERT_EQ(master.CreateLearnDiffNodes(3), 0);
        ASSERT_EQ(master.GetNumOfNode(), 3);
        // The master's setters reach nodes that already exist, so the nodes are created first. The
        // values pass through the same limits as on a single node: 800 becomes 765, a step of 0
        // becomes 1 and a ratio of 200 becomes 100.
        master.SetRGBWeightTotal(800);
        master.SetLearnStepWeight(0);
        master.SetDetectExcept(0, 2, 3, 4, 5, 200.0F, 0.5F, 0.5F);
        master.SetLearnStartCount(20);
        master.SetAddLearnCount(4);
        master.SetProtectImageFlags(1);
        master.SetRGBWeight(1, 2, 3);
        master.SetRGBLimit(2, 3, 4);
        master.SetLearnWeight(0.7F);
        master.SetLearnDownWeight(0.8F);
        // Reads each node and not just the first, so a setter that stops early is noticed.
        for (long i = 0; i < 3; ++i) {
            const ULearnDiff& n = *master.node(i);
            EXPECT_EQ(n.GetRGBWeightTotal(), 765);
            EXPECT_EQ(n.GetLearnStepWeight(), 1);
            EXPECT_EQ(n.minArea, 1);
            EXPECT_FLOAT_EQ(n.maxHeightPerWidth, 100.0F);
            EXPECT_EQ(n.GetLearnStartCount(), 20);
            EXPECT_EQ(n.GetAddLearnCount(), 4);
            EXPECT_TRUE(n.IsImageProtected());
            EXPECT_EQ(n.rgbWeight[2], 3);
            EXPECT_FLOAT_EQ(n.rgbLimit[2], 4.0F);
            EXPECT_FLOAT_EQ(n.GetCurrentLearnWeight(), 0.7F);
            EXPECT_FLOAT_EQ(n.GetLearnDownWeight(), 0.8F);
            EXPECT_EQ(n.GetMaster(), &master);
            EXPECT_FALSE(n.IsAvailableLabelImage()) << "no label world yet";
        }
    }
    Iutil_SetShareAChannel(sharing);
}

} // namespace
