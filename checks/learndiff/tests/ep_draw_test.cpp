// What the extra-part objects draw, probed by pixels: an EP object learns a generated board (pads
// on green, sensor noise) through the check, then meets the board with bright blobs planted; the
// NG thumbnail, the review's and the operator's frames must lie on the blobs, and the operator's
// keys pick the overlay image and the learn command.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_draw.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/group_hooks.h"
#include "model/objects/store_hooks.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr UInt32 kRed = 0xFF0000;
constexpr RGBColor kFrameRed{0xFFFF, 0, 0};
constexpr int kReturnKey = 36, kCommandKey = 55, kShiftKey = 56, kOptionKey = 58, kControlKey = 59;

// The colour 0xRRGGBB of a world's pixel.
UInt32 colourAt(GWorldPtr world, int x, int y) {
    return load32(pixelAddress(GetGWorldPixMap(world), x, y)) & 0xFFFFFF;
}

bool isRed(UInt32 c) {
    return (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
}

// Red as a one-pixel red line comes out of JPEG data: the compression keeps a quarter of the
// colour's resolution, so the line's red mixes with its neighbours' colours and loses brightness.
bool isJpegRed(UInt32 c) {
    const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return r >= 0x80 && r - g >= 0x40 && r - b >= 0x40;
}

// The smallest rectangle holding every red pixel of a world (empty when none).
Rect redBounds(GWorldPtr world) {
    Rect b{};
    GetPortBounds(world, &b);
    Rect found{SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
    for (short y = b.top; y < b.bottom; ++y)
        for (short x = b.left; x < b.right; ++x)
            if (isRed(colourAt(world, x - b.left, y - b.top))) {
                found.top = std::min(found.top, y);
                found.left = std::min(found.left, x);
                found.bottom = std::max(found.bottom, short(y + 1));
                found.right = std::max(found.right, short(x + 1));
            }
    return found.top == SHRT_MAX ? Rect{} : found;
}

class EPDrawTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        memory::setMemorySource([] {
            return std::optional<memory::ProcessMemory>(memory::ProcessMemory{64ULL << 20, 64ULL << 20});
        });
        memory::setBudget(std::int64_t(1) << 40);
        gPreH = NewHandleClear(kPrefersSize);
        model::groupHooks().frameColor = [](short index) {
            if (index == 1) RGBForeColor(&kFrameRed);
        };
        input::inputState().reset();
        GetGWorld(&savedPort, &savedDevice);
    }
    void TearDown() override {
        SetGWorld(savedPort, savedDevice);
        input::inputState().reset();
        for (GWorldPtr w : worlds) DisposeGWorld(w);
        learndiff::disposeExtraPartList();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    GWorldPtr keep(GWorldPtr w) {
        worlds.push_back(w);
        return w;
    }

    // An EP object over the whole image that has learned clean boards and then judged `blobs`.
    OBJ** judgedObject(short w, short h, std::vector<Blob> blobs, short dh = 0, short dv = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindEP;
        (**o).rect = Rect{0, 0, h, w};
        learndiff::ULearnDiff* node = learndiff::newExtraPartNode(o);
        EXPECT_NE(node, nullptr);
        if (!node) return o;
        // The learned boards shift by a pixel either way, as boards do under the camera.
        node->SetLearnStartCount(8);
        for (unsigned i = 0; i < 9; ++i) {
            GWorldPtr clean = boardImage(w, h, 100 + i, {}, short(i % 3) - 1, short((i / 3) % 3) - 1);
            EXPECT_EQ(learndiff::EPNoise(o, clean, 0), -1) << "clean board " << i;
            DisposeGWorld(clean);
        }
        defect = keep(boardImage(w, h, 200, blobs, dh, dv));
        EXPECT_EQ(learndiff::EPNoise(o, defect, 1), 1);
        (**o).flags |= kObjFlagNG;
        (**o).ngCode = learndiff::kEPCodeDifferences;
        return o;
    }

    GWorldPtr blankPort(short w, short h) {
        GWorldPtr port = keep(boardImage(w, h, 1));
        SetGWorld(port, nullptr);
        ForeColor(blackColor);
        const Rect r{0, 0, h, w};
        PaintRect(&r);
        return port;
    }

    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    std::vector<GWorldPtr> worlds;
    GWorldPtr defect = nullptr;
    hooks::Hooks<model::GroupHooks>::Scoped groupHooks;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeHooks;
};

// The NG picture of a 640 x 480 image: a 77 x 58 thumbnail kept as JPEG data, the blob framed in
// frame colour 1 where it lies in the thumbnail.
TEST_F(EPDrawTest, TheNGPictureIsATwelvePercentThumbnailWithTheBlobFramed) {
    OBJ** o = judgedObject(640, 480, {{300, 200, 60}});
    // At the best quality the one-pixel frame keeps its colour through the compression.
    ScopedValue<short> quality{jpeg_quality, short(100)};
    ASSERT_TRUE(learndiff::RegistEP_ErrorPic(o, defect));
    auto* pic = reinterpret_cast<PicHandle>(IdToHandle((**o).errPic));
    ASSERT_NE(pic, nullptr);
    ASSERT_TRUE(isPicIsJpeg(pic));
    long width = 0, height = 0;
    ASSERT_EQ(sizeOfJpeg2(*reinterpret_cast<Handle>(pic), GetHandleSize(reinterpret_cast<Handle>(pic)),
                          &width, &height),
              1);
    EXPECT_EQ(width, 77);
    EXPECT_EQ(height, 58);

    PicHandle decoded = GetErrPic(pic);
    ASSERT_NE(decoded, nullptr);
    const auto pixels = picturePixels(decoded);
    DisposeHandle(reinterpret_cast<Handle>(decoded));
    ASSERT_TRUE(pixels.has_value());
    // Where the board's own noise leaves small labels elsewhere, their frames lie far from this one.
    Rect red{SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
    for (short y = 16; y < 40; ++y)
        for (short x = 28; x < 52; ++x)
            if (isJpegRed(pixelColour(*pixels, x, y))) {
                red.top = std::min(red.top, y), red.left = std::min(red.left, x);
                red.bottom = std::max(red.bottom, short(y + 1)),
                red.right = std::max(red.right, short(x + 1));
            }
    // The blob's label, at 77/640 and 58/480 of its place. The label may reach a little past the
    // planted pixels (300..359, 200..259) along the pad edges that the shifting boards leave.
    const learndiff::LabelingRec* blob = nullptr;
    for (const learndiff::LabelingRec* l = learndiff::getExtraPartNode(o)->GetLabelInfo();
         l && (l->label || l->area); ++l)
        if (l->area > 0 && (!blob || l->area > blob->area)) blob = l;
    ASSERT_NE(blob, nullptr);
    EXPECT_LE(blob->left, 300);
    EXPECT_GE(blob->right, 359);
    EXPECT_LE(blob->top, 200);
    EXPECT_GE(blob->bottom, 259);
    EXPECT_NEAR(red.left, blob->left * 77 / 640.0, 1);
    EXPECT_NEAR(red.top, blob->top * 58 / 480.0, 1);
    EXPECT_NEAR(red.right, (blob->right + 1) * 77 / 640.0, 1.5);
    EXPECT_NEAR(red.bottom, (blob->bottom + 1) * 58 / 480.0, 1.5);
}

// The review's frames: the blobs mapped from the image onto the port, in frame colour 1, with
// the port and the fore colour given back; a board that shifted keeps its frames on its blobs.
TEST_F(EPDrawTest, TheBlobFramesAreMappedOntoThePortWhereTheBlobsLie) {
    struct Case {
        short dh, dv;
        int scale;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{0, 0, 2}, Case{1, -1, 1}}) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.dh << "," << c.dv << " scale " << c.scale);
        learndiff::disposeExtraPartList();
        OBJ** o = judgedObject(160, 120, {{70, 40, 14}}, c.dh, c.dv);
        const Rect src{0, 0, 120, 160};
        const Rect dst{0, 0, short(120 * c.scale), short(160 * c.scale)};
        GWorldPtr port = blankPort(dst.right, dst.bottom);
        SetGWorld(savedPort, savedDevice);
        const RGBColor blue{0, 0, 0xFFFF};
        RGBForeColor(&blue);
        learndiff::DrawEP_ErrorLavel(o, port, &src, &dst);

        CGrafPtr now = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&now, &device);
        EXPECT_EQ(now, savedPort);
        SetGWorld(port, nullptr);
        RGBColor fore{};
        GetForeColor(&fore);
        EXPECT_EQ(fore.red, 0); // the port's own colour was black and stays
        const Rect red = redBounds(port);
        EXPECT_NEAR(red.left, 70 * c.scale, c.scale);
        EXPECT_NEAR(red.top, 40 * c.scale, c.scale);
        EXPECT_NEAR(red.right, 84 * c.scale, 2 * c.scale);
        EXPECT_NEAR(red.bottom, 54 * c.scale, 2 * c.scale);
    }
}

TEST_F(EPDrawTest, NothingIsDrawnForAnotherKindOrWithoutANode) {
    OBJ** chip = newObj();
    (**chip).kind = kKindCHIP;
    OBJ** fresh = newObj();
    (**fresh).kind = kKindEP;
    (**fresh).flags |= kObjFlagNG;
    GWorldPtr port = blankPort(160, 120);
    const Rect r{0, 0, 120, 160};
    for (OBJ** o : {chip, fresh, static_cast<OBJ**>(nullptr)}) {
        learndiff::DrawEP_ErrorLavel(o, port, &r, &r);
        learndiff::EPEditView(port, o);
    }
    learndiff::DrawEP_ErrorLavel(static_cast<const learndiff::ULearnDiff*>(nullptr), &r, &r);
    EXPECT_EQ(redBounds(port).right, 0);
}

// The operator's view: frames only on an NG object; Shift copies the target image, with Option
// the learned one, with Control (winning over Option) the difference image.
TEST_F(EPDrawTest, TheOperatorsViewFramesTheBlobsAndOverlaysTheChosenImage) {
    OBJ** o = judgedObject(160, 120, {{70, 40, 14}});
    learndiff::ULearnDiff* node = learndiff::getExtraPartNode(o);
    ASSERT_NE(node, nullptr);

    (**o).flags &= ~UInt32(kObjFlagNG);
    GWorldPtr port = blankPort(160, 120);
    learndiff::EPEditView(port, o);
    EXPECT_EQ(redBounds(port).right, 0) << "a good object shows no frames";

    (**o).flags |= kObjFlagNG;
    learndiff::EPEditView(port, o);
    const Rect red = redBounds(port);
    EXPECT_NEAR(red.left, 70, 3);
    EXPECT_NEAR(red.top, 40, 3);
    EXPECT_EQ(colourAt(port, 5, 100), 0u) << "no image without Shift";

    struct Overlay {
        std::vector<int> keys;
        GWorldPtr expected;
    };
    const Overlay overlays[] = {
        {{kShiftKey}, node->GetTargetGWorld()},
        {{kShiftKey, kOptionKey}, node->GetLearnedGWorld()},
        {{kShiftKey, kControlKey}, node->GetDifferenceGWorld()},
        {{kShiftKey, kOptionKey, kControlKey}, node->GetDifferenceGWorld()},
    };
    for (const Overlay& ov : overlays) {
        ASSERT_NE(ov.expected, nullptr);
        input::inputState().reset();
        for (int k : ov.keys) input::inputState().keyPressed(k);
        port = blankPort(160, 120);
        node->ShareMemLockImages();
        const UInt32 want = colourAt(ov.expected, 5, 100);
        node->ShareMemUnlockImages();
        learndiff::EPEditView(port, o);
        EXPECT_EQ(colourAt(port, 5, 100), want) << ov.keys.size() << " keys";
        EXPECT_NE(redBounds(port).right, 0) << "the frames are drawn over the image";
    }
}

// Return + Command learns the NG image when the blobs are within the limit, without a question,
// and judges the object good; over the limit the operator is asked, and the second answer learns
// nothing.
TEST_F(EPDrawTest, TheLearnCommandLearnsWithinTheLimitAndAsksAboveIt) {
    std::vector<Blob> eight, nine;
    for (short i = 0; i < 9; ++i) {
        const Blob b{short(24 + (i % 3) * 40), short(24 + (i / 3) * 30), 12};
        if (i < 8) eight.push_back(b);
        nine.push_back(b);
    }
    struct Case {
        std::vector<Blob> blobs;
        bool asked;
        bool learned;
    };
    for (const Case& c : {Case{eight, false, true}, Case{nine, true, false}}) {
        SCOPED_TRACE(c.blobs.size());
        learndiff::disposeExtraPartList();
        presenter.messages.clear();
        presenter.answer = 0; // the code of the caution's second button
        OBJ** o = judgedObject(160, 120, c.blobs);
        learndiff::ULearnDiff* node = learndiff::getExtraPartNode(o);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(learndiff::CountLabel(node), c.blobs.size());
        const UInt32 countBefore = node->learnCount;

        input::inputState().reset();
        input::inputState().keyPressed(kReturnKey);
        input::inputState().keyPressed(kCommandKey);
        GWorldPtr port = keep(boardImage(160, 120, 200, c.blobs));
        learndiff::EPEditView(port, o);
        input::inputState().reset();

        EXPECT_EQ(presenter.messages.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(((**o).flags & kObjFlagNG) == 0, c.learned);
        EXPECT_EQ((**o).ngCode, c.learned ? 0 : learndiff::kEPCodeDifferences);
        EXPECT_EQ(node->learnCount > countBefore, c.learned);
    }
}

TEST_F(EPDrawTest, TheAnchorFramesLieTwoPixelsOutsideTheMatchingRectangles) {
    OBJ** o = newObj();
    (**o).kind = kKindEP;
    (**o).rect = Rect{30, 40, 80, 120};
    // The node's rectangles are made by its first image; the object's rectangle then replaces the
    // first of them.
    GWorldPtr first = keep(boardImage(160, 120, 5));
    EXPECT_EQ(learndiff::EPNoise(o, first, 0), -1);
    GWorldPtr port = blankPort(160, 120);
    RGBForeColor(&kFrameRed);
    learndiff::EPShowAnchorRect(o);
    const Rect red = redBounds(port);
    EXPECT_EQ(red.top, 28);
    EXPECT_EQ(red.left, 38);
    EXPECT_EQ(red.bottom, 82);
    EXPECT_EQ(red.right, 122);
}

} // namespace
} // namespace q7n::test
