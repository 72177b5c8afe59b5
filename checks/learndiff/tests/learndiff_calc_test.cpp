// The calculation over a generated sequence of board images: a textured region with sensor noise,
// the board shifting by a few pixels between images, and a blob of another colour planted in one
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/tests/learndiff_environment.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
namespace {

constexpr short kW = 160;
constexpr short kH = 120;

struct Blob {
    short left, top, size;
};

// One board image: pads and traces on a green board, each channel jittered by the sensor noise,
// the whole picture shifted by (dh, dv), and bright blobs where planted (image coordinates).
struct BoardImage {
    BoardImage(unsigned seed, short dh = 0, short dv = 0, const Blob* blob = nullptr, short w = kW,
               short h = kH)
        : BoardImage(seed, dh, dv, blob, blob ? 1 : 0, w, h) {}
    BoardImage(unsigned seed, short dh, short dv, const Blob* blobs, int blobCount, short w = kW,
               short h = kH) {
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-3, 3);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                const int bx = x - dh, by = v - dv;
                const bool pad = ((bx / 20) % 2 == 0) && ((by / 15) % 2 == 0);
                const bool trace = by % 30 == 7 || by % 30 == 8;
                int rgb[3] = {40, 110, 50};
                if (pad)
                    rgb[0] = rgb[1] = rgb[2] = 190;
                else if (trace)
                    rgb[0] = 150, rgb[1] = 130, rgb[2] = 60;
                for (const Blob* blob = blobs; blob < blobs + blobCount; ++blob)
                    if (x >= blob->left && x < blob->left + blob->size && v >= blob->top &&
                        v < blob->top + blob->size)
                        rgb[0] = 250, rgb[1] = 20, rgb[2] = 250;
                auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
                p[0] = 0;
                for (int c = 0; c < 3; ++c) p[1 + c] = UInt8(std::clamp(rgb[c] + noise(rng), 0, 255));
            }
    }
    ~BoardImage() { DisposeGWorld(world); }
    BoardImage(const BoardImage&) = delete;
    BoardImage& operator=(const BoardImage&) = delete;
    GWorldPtr world = nullptr;
};

// Labels removed by merging or by the filter stay in the list with area 0.
const LabelingRec& firstLiveLabel(const LabelingRec* list) {
    const LabelingRec* l = list + 1;
    while (l->label != 0 && l->area == 0) ++l;
    return *l;
}

class CalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(master.CreateLearnDiffNodes(1), 0);
        node = master.node(0);
        ASSERT_NE(node, nullptr);
    }
    // One image of the sequence; the owner accepts each good board.
    UInt8 feed(unsigned index, const Blob* blob = nullptr, bool accept = true) {
        const short dh = short(index % 3) - 1, dv = short((index / 3) % 3) - 1;
        BoardImage image(1000 + index, dh, dv, blob);
        const UInt8 result = doCalc(*node, image.world, 1, 1.0F, kMatchingNodeRects, 0);
        if (accept) doCalc_Accept(*node, 1);
        return result;
    }
    ULearnDiffMaster master;
    ULearnDiff* node = nullptr;
};

TEST_F(CalcTest, FirstImageBuildsTheNodeWithoutCountingIt) {
    EXPECT_EQ(feed(0), 0);
    EXPECT_EQ(node->learnCount, 0u);
    EXPECT_EQ(node->GetdoCalcError(), 0);
    ASSERT_EQ(node->matchingRectCount, 1);
    const Rect whole{0, 0, kH, kW};
    EXPECT_EQ(std::memcmp(&node->matchingRects[0], &whole, sizeof whole), 0);
    EXPECT_NE(node->GetLearnedGWorld(), nullptr);
    EXPECT_NE(node->GetDifferenceGWorld2(), nullptr);
}

// The first envelopes blur through the pool kernels the application registers: every function the
// calculation reaches is built.
TEST_F(CalcTest, ACalculationReachesNoUnbuiltFunction) {
    node->SetLearnStartCount(2);
    for (unsigned i = 0; i < 4; ++i) feed(i);
    ASSERT_EQ(node->GetdoCalcError(), 0);
    for (const std::string& line : test::loggedLines())
        EXPECT_EQ(line.find("not yet built"), std::string::npos) << line;
}

TEST_F(CalcTest, DetectionStartsWithTheStartCountAndFindsThePlantedBlob) {
    node->SetLearnStartCount(10);
    EXPECT_EQ(feed(0), 0);
    for (unsigned i = 1; i <= 9; ++i) {
        EXPECT_EQ(feed(i), 0) << "image " << i;
        EXPECT_TRUE(node->NowLearning());
    }
    // The 11th image is the 10th counted one: it is labelled; a clean board shows nothing.
    EXPECT_EQ(feed(10), 0);
    EXPECT_FALSE(node->NowLearning());
    EXPECT_EQ(node->labelCount, 0u);
    for (unsigned i = 11; i < 15; ++i) feed(i);

    const Blob blob{70, 40, 14};
    EXPECT_EQ(feed(15, &blob, false), 1);
    ASSERT_EQ(node->labelCount, 1u);
    const LabelingRec& found = firstLiveLabel(node->GetLabelInfo());
    Point base{}, offset{};
    node->GetMatchingBaseOffset(&base);
    node->GetMatchingOffset(&offset);
    // The label sits where the blob was planted in the image (node image coordinates).
    EXPECT_NEAR(found.left, blob.left, 1);
    EXPECT_NEAR(found.top, blob.top, 1);
    EXPECT_NEAR(found.right, blob.left + blob.size - 1, 1);
    EXPECT_NEAR(found.bottom, blob.top + blob.size - 1, 1);
    EXPECT_EQ(found.area, UInt32(blob.size) * UInt32(blob.size));
}

// The panels' preview repeats the last step from its backup: with the parameters unchanged it finds
// what the step itself found.
TEST_F(CalcTest, TheTestCalculationRepeatsTheLastStep) {
    node->SetLearnStartCount(10);
    for (unsigned i = 0; i < 15; ++i) feed(i);
    const Blob blob{70, 40, 14};
    ASSERT_EQ(feed(15, &blob), 1);
    const LabelingRec before = firstLiveLabel(node->GetLabelInfo());
    const UInt32 count = node->learnCount;
    ASSERT_EQ(node->Test_doCalc(), 0);
    EXPECT_EQ(node->learnCount, count) << "a preview counts nothing";
    const LabelingRec again = firstLiveLabel(node->GetLabelInfo());
    EXPECT_EQ(std::memcmp(&again, &before, sizeof before), 0);
}

TEST_F(CalcTest, WeightDecaysEveryStepAndStopsAtZero) {
    node->SetLearnStepWeight(100);
    node->SetLearnDownWeight(0.9F);
    node->SetLearnStartCount(999);
    feed(0);
    struct {
        UInt32 count;
        float weight;
    } const rows[] = {{99, 1.0F}, {100, 0.9F}, {199, 0.9F}, {200, 0.81F}};
    UInt32 done = 0;
    for (const auto& row : rows) {
        for (; done < row.count; ++done) feed(done + 1);
        EXPECT_EQ(node->learnCount, row.count);
        EXPECT_FLOAT_EQ(node->GetCurrentLearnWeight(), row.weight) << row.count;
    }
    // A weight just above the floor falls to exactly 0.0 at the next step.
    node->SetLearnWeight(0.0105F);
    for (; done < 300; ++done) feed(done + 1);
    EXPECT_EQ(node->GetCurrentLearnWeight(), 0.0F);
}

TEST_F(CalcTest, AddedImagesLearnWithFullWeightAndTheLastOneLabels) {
    node->SetLearnStartCount(2);
    for (unsigned i = 0; i < 4; ++i) feed(i);
    ASSERT_FALSE(node->NowLearning());
    node->SetLearnWeight(0.25F);
    node->AddLearnCount(3);
    const Blob blob{30, 60, 12};
    EXPECT_EQ(doCalc(*node, BoardImage(50).world, 0, 0.5F, 0, 0), 0);
    doCalc_Accept(*node, 1);
    EXPECT_FLOAT_EQ(node->appliedLearnWeight, 1.0F);
    EXPECT_EQ(node->GetAddLearnCount(), 2);
    feed(51);
    EXPECT_FLOAT_EQ(node->appliedLearnWeight, 1.0F);
    // The counter reaches 0 with this image: it is labelled, and its weight was still 1.0.
    EXPECT_EQ(doCalc(*node, BoardImage(52, 0, 0, &blob).world, 0, 0.5F, 0, 0), 1);
    EXPECT_FLOAT_EQ(node->appliedLearnWeight, 1.0F);
    EXPECT_EQ(node->GetAddLearnCount(), 0);
}

TEST_F(CalcTest, AnUnacceptedStepIsTakenBackOnce) {
    for (unsigned i = 0; i < 5; ++i) feed(i);
    ASSERT_EQ(node->learnCount, 4u);
    feed(5, nullptr, false);
    ASSERT_EQ(node->learnCount, 5u);
    // The next call takes the bad board back first, then learns its own image.
    feed(6);
    EXPECT_EQ(node->learnCount, 5u);

    feed(7, nullptr, false);
    ASSERT_EQ(node->learnCount, 6u);
    doCalc_Accept(*node, 0);
    doCalc_Accept(*node, 0);
    EXPECT_EQ(node->learnCount, 5u);
    feed(8);
    EXPECT_EQ(node->learnCount, 6u);
}

TEST_F(CalcTest, AProtectedImageTakesEachDetectionStepBack) {
    node->SetLearnStartCount(3);
    for (unsigned i = 0; i < 4; ++i) feed(i);
    node->SetProtectImageFlags(1);
    const UInt32 count = node->learnCount;
    for (unsigned i = 4; i < 8; ++i) {
        feed(i);
        EXPECT_EQ(node->learnCount, count) << "image " << i;
    }
}

TEST_F(CalcTest, AnImageOfAnotherSizeIsRefused) {
    for (unsigned i = 0; i < 3; ++i) feed(i);
    const UInt32 count = node->learnCount;
    struct {
        short w, h;
    } const sizes[] = {{kW + 40, kH}, {kW, kH + 40}, {kW / 2, kH / 2}};
    for (const auto& size : sizes) {
        BoardImage other(7, 0, 0, nullptr, size.w, size.h);
        EXPECT_EQ(doCalc(*node, other.world, 1, 1.0F, 0, 0), 0);
        EXPECT_EQ(node->GetdoCalcError(), -50);
        EXPECT_EQ(node->learnCount, count);
    }
    // The refusals took nothing back: the accepted last step stays learned.
    EXPECT_EQ(feed(3), 0);
    EXPECT_EQ(node->learnCount, count + 1);
    EXPECT_EQ(node->GetdoCalcError(), 0);
}

TEST_F(CalcTest, MatchingRectanglesFollowTheImagePort) {
    feed(0);
    BoardImage second(1);
    Rect moved{0, 0, kH, kW};
    OffsetRect(&moved, 30, 20);
    SetPortBounds(second.world, &moved);
    doCalc(*node, second.world, 1, 1.0F, 0, 0);
    EXPECT_EQ(node->GetdoCalcError(), 0);
    EXPECT_EQ(node->matchingRects[0].left, 30);
    EXPECT_EQ(node->matchingRects[0].top, 20);
    EXPECT_EQ(node->matchingRects[0].right, 30 + kW);
    EXPECT_EQ(node->boundsOrigin[0], 20);
    EXPECT_EQ(node->boundsOrigin[1], 30);
}

// The planted blob is found in full-size and half-size worlds (there at half its place).
TEST_F(CalcTest, ThePlantedBlobIsFoundInFullAndHalfSizeWorlds) {
    struct Case {
        const char* name;
        UInt16 mode;
        short scale;
    };
    const Case cases[] = {
        {"worlds", kModeLowerEnvelope, 1},
        {"half size", kModeLowerEnvelope | kModeHalfSize, 2},
    };
    const Blob blob{63, 47, 12}; // on flat board between pads and traces
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->ResetLearn();
        node->matchingRectCount = 0;
        ASSERT_TRUE(node->SetLearnMode(c.mode));
        node->SetLearnStartCount(5);
        // A half-size blob covers a quarter of the pixels.
        node->SetDetectExcept(30, 9999, 9999, 1, 1, 5.0F, 5.0F, 0.01F);
        for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(feed(i), 0) << i;
        EXPECT_EQ(node->learnedRect.right, kW / c.scale);
        EXPECT_EQ(feed(15, &blob, false), 1);
        EXPECT_EQ(node->GetdoCalcError(), 0);
        EXPECT_EQ(node->labelCount, 1u);
        const LabelingRec& found = firstLiveLabel(node->GetLabelInfo());
        EXPECT_NEAR(found.left, blob.left / c.scale, 1);
        EXPECT_NEAR(found.top, blob.top / c.scale, 1);
        EXPECT_NEAR(found.right, (blob.left + blob.size) / c.scale - 1, 1);
        EXPECT_NEAR(found.bottom, (blob.top + blob.size) / c.scale - 1, 1);
        doCalc_Accept(*node, 0);
    }
}

// Twelve blobs inside the strips labelling erases: every alignment leaves at least ten labels, so the
// calculation tries the others.
std::vector<Blob> twelveBlobs() {
    std::vector<Blob> blobs;
    for (short j = 0; j < 3; ++j)
        for (short i = 0; i < 4; ++i) blobs.push_back(Blob{short(24 + 30 * i), short(24 + 24 * j), 10});
    return blobs;
}

TEST_F(CalcTest, ManyLabelsTryEveryAlignmentAndLearnOnlyTheLastAttempt) {
    node->SetLearnStartCount(3);
    for (unsigned i = 0; i < 5; ++i) {
        doCalc(*node, BoardImage(400 + i).world, 0, 0.0F, kMatchingNodeRects, 0);
        doCalc_Accept(*node, 1);
    }
    // Every counted image halves the weight: the retries must not halve it again.
    node->SetLearnStepWeight(1);
    node->SetLearnDownWeight(0.5F);
    node->SetLearnWeight(0.5F);
    const UInt32 count = node->learnCount;
    const std::vector<Blob> blobs = twelveBlobs();

    struct Case {
        const char* name;
        short dh, dv;
        SInt16 firstType;
        SInt16 lastType;
        bool manyLeft; // the standing attempt still has ten labels or more
    };
    const Case cases[] = {
        // Every alignment finds the same place and the same labels: the newest equal count wins and
        // the attempt with no alignment stands.
        {"aligned", 0, 0, kMatchingNodeRects, kMatchingNone, true},
        // The board moved: without alignment the blobs fall on the shifted pads and merge into
        // labels the filter removes; that attempt has fewer than ten and stands.
        {"moved", 5, 3, kMatchingWholeImage, kMatchingNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardImage image(500, c.dh, c.dv, blobs.data(), int(blobs.size()));
        doCalc(*node, image.world, 0, 0.0F, c.firstType, 0);
        EXPECT_EQ(node->labelCount >= kRetryLabelCount, c.manyLeft) << node->labelCount;
        EXPECT_EQ(node->GetMatchingType(), c.lastType);
        // Each attempt took the previous one back: one step learned in all.
        EXPECT_EQ(node->learnCount, count + 1);
        EXPECT_FLOAT_EQ(node->GetCurrentLearnWeight(), 0.25F);
        node->SetLearnWeight(0.5F);
        doCalc_Accept(*node, 0);
        EXPECT_EQ(node->learnCount, count);
    }
}

} // namespace
} // namespace q7n::learndiff
