// The calculation over a generated sequence of board images: a textured region with sensor noise,
// the board shifting by a few pixels between images, and a blob of another colour planted in one
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    // depth 16: the sensor noise is a normal spread of 4 levels before the 5-bit quantisation, so
    // that neighbouring levels flicker as on a camera.
    BoardImage(unsigned seed, short dh, short dv, const Blob* blobs, int blobCount, short w = kW,
               short h = kH, short depth = 32) {
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, depth, &r, nullptr, nullptr, 0), noErr);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-3, 3);
        std::normal_distribution<double> sensor(0.0, 4.0);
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
                auto* row = reinterpret_cast<UInt8*>((**pm).baseAddr + v * ((**pm).rowBytes & 0x3FFF));
                if (depth == 16) {
                    unsigned q[3];
                    for (int c = 0; c < 3; ++c)
                        q[c] = unsigned(std::clamp(int(std::lround(rgb[c] + sensor(rng))), 0, 255)) >> 3;
                    const unsigned word = q[0] << 10 | q[1] << 5 | q[2];
                    row[2 * x] = UInt8(word >> 8);
                    row[2 * x + 1] = UInt8(word);
                    continue;
                }
                UInt8* p = row + 4 * x;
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

// The planar images and the float worlds learn the same camera sequence: clean boards at changing
// places give no labels in either, and a planted blob is found where it was planted in both. So do
// modes whose bits leave out an image their rule reads: the node makes it all the same, where a
// missing one left the newest image itself in the target, its bright pads judged as differences.
TEST_F(CalcTest, PlanarAndFloatModesAgreeOnACameraSequence) {
    struct Case {
        const char* name;
        UInt16 mode;
    };
    const Case cases[] = {
        {"float worlds", kModeFloat | kModeLowerEnvelope | kModeCounters},
        {"planar images", kModePlanar | kModeLowerEnvelope | kModeCounters},
        {"float worlds without counter bit", kModeFloat | kModeLowerEnvelope},
        {"planar images without counter bit", kModePlanar | kModeLowerEnvelope},
        {"worlds without lower envelope bit", 0},
    };
    const Blob blob{70, 40, 14};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->ResetLearn();
        node->matchingRectCount = 0;
        ASSERT_TRUE(node->SetLearnMode(c.mode));
        node->SetLearnStartCount(10);
        // The object's image has its place in the field: the port is away from the origin.
        auto judge = [&](unsigned index, const Blob* planted) {
            const short dh = short(index % 5) - 2, dv = short((index / 5) % 5) - 2;
            BoardImage image(3000 + index, dh, dv, planted, planted ? 1 : 0, kW, kH, 16);
            Rect place{0, 0, kH, kW};
            OffsetRect(&place, 300, 200);
            SetPortBounds(image.world, &place);
            return doCalc(*node, image.world, 1, 1.0F, kMatchingNodeRects, 0);
        };
        for (unsigned i = 0; i < 40; ++i) {
            EXPECT_EQ(judge(i, nullptr), 0) << "image " << i;
            EXPECT_EQ(node->labelCount, 0u) << "image " << i;
            doCalc_Accept(*node, 1);
        }
        EXPECT_FALSE(node->NowLearning());
        EXPECT_EQ(judge(40, &blob), 1);
        EXPECT_EQ(node->GetdoCalcError(), 0);
        doCalc_Accept(*node, 0);
        EXPECT_EQ(node->labelCount, 1u);
        if (node->labelCount != 1) continue;
        const LabelingRec& found = firstLiveLabel(node->GetLabelInfo());
        EXPECT_NEAR(found.left, blob.left, 1);
        EXPECT_NEAR(found.top, blob.top, 1);
        EXPECT_NEAR(found.right, blob.left + blob.size - 1, 1);
        EXPECT_NEAR(found.bottom, blob.top + blob.size - 1, 1);
    }
}

// A board whose structure lies in the green channel only, on a node that weighs green and blue
// differences 0: however an alignment misplaces it, no pixel is marked, yet every alignment finds
// the board where it is. The alignments then differ only in the border strips that labelling
// erases, so each alignment's label count follows from where the red blobs are planted.
struct StripBoard {
    static constexpr short kWidth = 200, kHeight = 120;
    static constexpr short kShift = 10; // the judged board lies this far left of the learned one

    StripBoard(short dh, const std::vector<Blob>& blobs) {
        const Rect r{0, 0, kHeight, kWidth};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        // Columns and rows in bands of 6 pixels, each band of its own green level.
        auto band = [](int at) { return int((unsigned(at + 60) / 6u * 2654435761u) >> 27); }; // 0..31
        for (int v = 0; v < kHeight; ++v)
            for (int x = 0; x < kWidth; ++x) {
                // Unmarked even where nothing is learned: red + green + blue stays below 192.
                int rgb[3] = {40, 20 + band(x - dh) + band(v + 500), 20};
                for (const Blob& b : blobs)
                    if (x >= b.left && x < b.left + b.size && v >= b.top && v < b.top + b.size)
                        rgb[0] = 200, rgb[1] = 0, rgb[2] = 0;
                auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
                p[0] = 0;
                for (int c = 0; c < 3; ++c) p[1 + c] = UInt8(rgb[c]);
            }
    }
    ~StripBoard() { DisposeGWorld(world); }
    StripBoard(const StripBoard&) = delete;
    StripBoard& operator=(const StripBoard&) = delete;
    GWorldPtr world = nullptr;
};

// Blobs of 10 x 10 pixels by where they lie in the judged image (the board moved kShift left):
// - top: in the top 16 rows, which the whole-image alignment and no alignment erase;
// - leftStrip: in columns 6 to 15, which only no alignment erases;
// - rightStrip: in the last kShift columns, which only the rectangle alignment erases;
// - centre: kept by every alignment.
std::vector<Blob> stripBlobs(int top, int leftStrip, int rightStrip, int centre) {
    std::vector<Blob> blobs;
    for (int i = 0; i < top; ++i) blobs.push_back(Blob{short(20 + 14 * i), 3, 10});
    for (int i = 0; i < leftStrip; ++i) blobs.push_back(Blob{6, short(20 + 14 * i), 10});
    for (int i = 0; i < rightStrip; ++i)
        blobs.push_back(Blob{short(StripBoard::kWidth - StripBoard::kShift), short(20 + 14 * i), 10});
    for (int i = 0; i < centre; ++i)
        blobs.push_back(Blob{short(40 + 28 * (i % 4)), short(40 + 28 * (i / 4)), 10});
    return blobs;
}

// Ten labels or more try the next alignment; after type 2 the calculation goes back to the type
// with the fewest labels, unless that is type 2 itself.
TEST(CalcRetries, AlignmentsAreTriedInTheirOrderAndTheBestOneStands) {
    struct Case {
        const char* name;
        int top, leftStrip, rightStrip, centre;
        UInt32 perType[3]; // labels of types 0, 1 and 2
        SInt16 lastType;
        UInt32 lastCount;
    };
    const Case cases[] = {
        // 12 labels under type 0, 4 under type 1: type 1 stands.
        {"type 1 has few", 8, 4, 0, 0, {12, 4, 0}, kMatchingWholeImage, 4},
        // 12, 15, 11: type 2 was the best and was the last tried.
        {"12 15 11", 0, 4, 3, 8, {12, 15, 11}, kMatchingNone, 11},
        // 11, 15, 12: back to type 0 for a fourth attempt, whose labels stand.
        {"11 15 12", 0, 3, 4, 8, {11, 15, 12}, kMatchingNodeRects, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ULearnDiffMaster master;
        ASSERT_EQ(master.CreateLearnDiffNodes(1), 0);
        ULearnDiff& node = *master.node(0);
        node.SetLearnStartCount(1);
        node.SetRGBWeight(127, 0, 0);
        for (int i = 0; i < 2; ++i) {
            StripBoard learned(0, {});
            EXPECT_EQ(doCalc(node, learned.world, 0, 0.0F, kMatchingNodeRects, 0), 0);
            doCalc_Accept(node, 1);
        }
        // The rectangle alignment compares the middle of the board.
        Rect middle{24, 40, 96, 160};
        node.SetMatchingRects(&middle, 1, 0);
        const UInt32 count = node.learnCount;

        StripBoard judged(-StripBoard::kShift, stripBlobs(c.top, c.leftStrip, c.rightStrip, c.centre));
        // Each type on its own: a retry whose type is already the best is the last one.
        for (SInt16 type = 0; type < 3; ++type) {
            node.bestMatchingType = UInt16(type);
            doCalc(node, judged.world, 0, 0.0F, type, 1);
            EXPECT_EQ(node.labelCount, c.perType[type]) << "type " << type;
            doCalc_Accept(node, 0);
        }
        ASSERT_EQ(node.learnCount, count);

        doCalc(node, judged.world, 0, 0.0F, kMatchingNodeRects, 0);
        EXPECT_EQ(node.GetMatchingType(), c.lastType);
        EXPECT_EQ(node.labelCount, c.lastCount);
        // Every attempt took the one before it back: one step is learned.
        EXPECT_EQ(node.learnCount, count + 1);
    }
}

} // namespace
} // namespace q7n::learndiff
