// The flexible-PCB pattern check on generated wiring: bright spots, dark spots and bright-dark
// pairs found where they were drawn (across and along the rows), neighbours merged into one NG
// rectangle, clean wiring and FFT-only candidates passed, the machine that cannot run the check,
// and the pieces the check is made of (thresholds, blob sizes, confirmation, merging, the
// sensitivity map, the mask, the local mean and the contrast).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks/measure/flexi_pcb.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/tests/flexi_wiring.h"
#include "checks/measure/tests/shown_main_window.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/vimage/vimage.h"
#include "inspection/diff_cell_grid.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using measure::FlexiCandidate;
using measure::FlexiCandidates;
using measure::FlexiPCB;
using measure::readSlblBlock;
using measure::SlblBall;
namespace flexi = measure::flexi;

NSRect nsr(float x, float y, float w, float h) {
    return NSMakeRect(x, y, w, h);
}

// ---- Pieces ---------------------------------------------------------------------------------

TEST(FlexiThresholds, WhiteAndBlackGiveTheMarginsOfTheClasses) {
    // The rows fit simple formulas. The lower margin is setting - 32, so -5 gives -37 and 5 gives
    // -27. The upper margin is 32 - setting from 0 upwards, but 32 plus the square of the setting
    // below 0: -5 gives 32 + 25 = 57 and -25 gives 32 + 625 = 657. No difference of two 8-bit
    // values reaches 657, which is why that setting leaves nothing bright.
    struct Case {
        int setting, upper, lower;
    };
    // White -25 leaves nothing bright (the Black preview); Black -25 is the White preview's margin.
    const Case cases[] = {{-5, 57, -37}, {5, 27, -27}, {0, 32, -32}, {-25, 657, -57}, {3, 29, -29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(measure::flexiUpper(c.setting), c.upper);
        EXPECT_EQ(measure::flexiLower(c.setting), c.lower);
    }
}

// The table pins two rules that share the size limits but part on elongated blobs. A bright blob
// is dropped once its shorter side is half the longer or less. A dark one of that shape can still
// pass if it fills little enough of its rectangle.
TEST(FlexiBlobSizes, CompactSmallBlobsAreKeptAndDarkStreaksCountAsCompactWhenSparse) {
    struct Case {
        int w, h;
        long count;
        bool bright, dark;
    };
    // The two 20 x 6 rows differ in pixel count alone: 96 of 120 is 80 % and passes as dark, 120
    // of 120 is full and fails. The bright rule takes no count, so its answer is the same for
    // both. The 12 x 6 and 13 x 7 rows sit on either side of the ratio limit, 0.5 against about
    // 0.54.
    const Case cases[] = {
        {3, 3, 9, true, true},      // the smallest compact blob
        {2, 2, 4, false, false},    // too small either way
        {2, 9, 18, false, false},   // neither side above 9 nor both above 2
        {10, 6, 60, true, true},    // one side above 9
        {24, 24, 576, true, true},  // the largest
        {25, 5, 125, false, false}, // too large and too elongated
        {20, 6, 96, false, true},   // elongated, 80 % filled: a compact dark blob
        {20, 6, 120, false, false}, // elongated and full: a streak, not a spot
        {12, 6, 0, false, false},   // ratio exactly 0.5 for the bright; no pixels for the dark
        {13, 7, 91, true, true},    // ratio above 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.count);
        EXPECT_EQ(measure::flexiBrightBlobKept(c.w, c.h), c.bright);
        EXPECT_EQ(measure::flexiDarkBlobKept(c.w, c.h, c.count), c.dark);
    }
}

// AND_Result keeps an item of the first list when a compatible one of the second lies near it,
// both rectangles grown by 3 pixels a side. The candidate covers 50 to 56 and grows to 59. A blob
// at 61 grows back to 58 and overlaps it, while one at 62 grows back to 59 and merely touches,
// which is not enough.
TEST(FlexiConfirmation, ACandidateNeedsACompatibleBlobWithinThreePixels) {
    const NSRect at = nsr(50, 50, 6, 6);
    struct Case {
        const char* what;
        int fftItem;
        int blobItem;
        NSRect blob;
        int mode;
        bool kept;
        int itemAfter;
    };
    // The last number but two is the mode. Mode 0 wants the same kind on both sides or a pair on
    // either. Mode 1 lets a dark blob confirm a bright candidate. Mode 2 also accepts unlike kinds
    // and turns a candidate confirmed by a pair into a pair itself.
    const Case cases[] = {
        {"bright by bright, 5 px apart", 1, 1, nsr(61, 50, 4, 4), 0, true, 1},
        {"bright by bright, 6 px apart (grown rectangles only touch)", 1, 1, nsr(62, 50, 4, 4), 0, false, 0},
        {"bright by dark", 1, 2, nsr(56, 50, 4, 4), 0, false, 0},
        {"dark by dark", 2, 2, nsr(44, 44, 4, 4), 0, true, 2},
        {"pair by bright", 3, 1, nsr(52, 52, 2, 2), 0, true, 3},
        {"pair by dark", 3, 2, nsr(52, 52, 2, 2), 0, true, 3},
        {"bright by a pair", 1, 3, nsr(52, 52, 2, 2), 0, true, 1},
        {"bright by dark, any kind", 1, 2, nsr(56, 50, 4, 4), 1, true, 1},
        {"dark marked by a pair", 2, 3, nsr(52, 52, 2, 2), 2, true, 3},
        {"dark by bright in the marking mode", 2, 1, nsr(52, 52, 2, 2), 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AND_Result filters and relabels its first list in place, so each case builds its own.
        FlexiCandidates p{FlexiCandidate{c.fftItem, at, 0, 0}};
        const FlexiCandidates q{FlexiCandidate{c.blobItem, c.blob, 0, 0}};
        FlexiPCB::AND_Result(p, q, c.mode);
        ASSERT_EQ(p.size(), c.kept ? 1u : 0u);
        // When the candidate is dropped the list is empty, so itemAfter is read for kept cases
        // alone and p[0] must not be touched otherwise.
        if (c.kept) {
            EXPECT_EQ(p[0].item, c.itemAfter);
        }
    }
}

// Covers what single pairs cannot show: the survivors stay in their original order, and the scan
// of the blobs stops at the first one that qualifies under the mode, so the order of the second
// list matters in the marking mode.
TEST(FlexiConfirmation, ConfirmedCandidatesKeepTheirOrderAndTheFirstQualifyingBlobDecides) {
    FlexiCandidates p{{1, nsr(10, 10, 4, 4), 0, 0},
                      {2, nsr(100, 100, 4, 4), 0, 0},
                      {2, nsr(40, 40, 4, 4), 0, 0},
                      {1, nsr(200, 10, 4, 4), 0, 0}};
    // A dark blob near the first bright one does not qualify; the pair after it marks the third.
    const FlexiCandidates q{{2, nsr(12, 12, 3, 3), 0, 0},
                            {1, nsr(11, 11, 2, 2), 0, 0},
                            {3, nsr(41, 41, 2, 2), 0, 0},
                            {2, nsr(42, 42, 2, 2), 0, 0},
                            {1, nsr(205, 10, 4, 4), 0, 0}};
    // The first call shrinks p, so the marking mode gets its own copy of the full list.
    FlexiCandidates marked = p;
    FlexiPCB::AND_Result(p, q, 0);
    // The dark candidate at 100 has no blob near it and goes. In mode 0 the bright one at 10
    // passes over the dark blob at 12 and is confirmed by the bright one at 11.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].rect.origin.x, 10);
    EXPECT_EQ(p[1].rect.origin.x, 40);
    EXPECT_EQ(p[2].rect.origin.x, 200);
    FlexiPCB::AND_Result(marked, q, 2);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0].item, 1) << "the first blob near it is dark: it confirms without marking";
    // The pair at 41 comes before the dark blob at 42 in the list, so it decides and the dark
    // candidate becomes a pair.
    EXPECT_EQ(marked[1].item, 3);
}

// averageIntegralImage has to match a tent convolution with extended edges byte for byte, not just
// closely. The picture is random noise, so a window one pixel off in size or position would show
// up in the comparison.
TEST(FlexiLocalMean, WindowSidesAreMadeOddAndKeptBelow128) {
    cv::Mat img(60, 300, CV_8UC4);
    cv::RNG(7).fill(img, cv::RNG::UNIFORM, 0, 256);
    struct Case {
        int w, h, kw, kh;
    };
    // Each row gives the requested sides, then the sides really used. Even sides go up to the next
    // odd one (4 to 5, 6 to 7), sides of 128 or more come down to 127, and 0 or a negative side
    // becomes 1, which leaves that direction unaveraged. With 60 rows, a window 127 high reaches
    // past the picture everywhere, so the edge handling is tested as well.
    const Case cases[] = {
        {4, 6, 5, 7}, {9, 65, 9, 65}, {128, 300, 127, 127}, {127, 1, 127, 1}, {0, -3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        cv::Mat a = img.clone(), want = img.clone();
        vImage_Buffer ba{a.data, vImagePixelCount(a.rows), vImagePixelCount(a.cols), a.step[0]};
        // The reference reads from the untouched picture, because averageIntegralImage overwrites
        // the buffer it is given.
        vImage_Buffer src{img.data, vImagePixelCount(img.rows), vImagePixelCount(img.cols), img.step[0]};
        vImage_Buffer bw{want.data, vImagePixelCount(want.rows), vImagePixelCount(want.cols), want.step[0]};
        const Pixel_8888 none = {0, 0, 0, 0};
        // vImage takes the kernel height before the width, the reverse of averageIntegralImage,
        // and requires both to be odd. The background colour is not used when edges are extended.
        ASSERT_EQ(vImageTentConvolve_ARGB8888(&src, &bw, nullptr, 0, 0, std::uint32_t(c.kh),
                                              std::uint32_t(c.kw), none, kvImageEdgeExtend),
                  0);
        FlexiPCB::averageIntegralImage(ba, c.w, c.h);
        EXPECT_EQ(cv::norm(a, want, cv::NORM_INF), 0);
    }
}

// Each colour moves as 128 + factor * (value - 128), clamped to a byte: 100 at factor 2 gives 128
// - 56 = 72, 200 would give 272 and stops at 255, and 40 would fall below 0. The tolerance of 1
// leaves room for how the half is rounded, as with 27 at factor 0.5, which lands on 77.5.
TEST(FlexiContrast, ColoursMoveAboutMidGreyAndAlphaStays) {
    struct Case {
        float factor;
        int in, out;
    };
    const Case cases[] = {{2, 100, 72}, {2, 200, 255}, {2, 40, 0}, {0.5f, 27, 77}, {1, 93, 93}, {0, 10, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " on " << c.in);
        // The first channel is alpha in this layout. It gets a value that none of the factors
        // would be expected to leave alone by accident, except factor 1.
        cv::Mat m(3, 5, CV_8UC4, cv::Scalar(77, c.in, c.in, c.in));
        vImage_Buffer b{m.data, vImagePixelCount(m.rows), vImagePixelCount(m.cols), m.step[0]};
        FlexiPCB::CIContrast(b, c.factor);
        // The last pixel of the last row is read, so a loop that ends a row or a column early
        // would be noticed.
        const cv::Vec4b p = m.at<cv::Vec4b>(2, 4);
        EXPECT_EQ(p[0], 77);
        EXPECT_NEAR(p[1], c.out, 1);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[2], p[3]);
    }
}

// ---- The check in a camera field ------------------------------------------------------------

class FlexiCheckTest : public StoreTest {
protected:
    // Rect lists top, left, bottom, right. The frame is thus 640 wide and 480 high, and the object
    // starts at column 160 and row 96; these are the offsets between frame and object-image
    // coordinates in the tests below.
    static constexpr Rect kFrame{0, 0, 480, 640};
    // The object's rectangle: 320 wide and 288 high, so the FFT search cuts it into four tiles.
    static constexpr Rect kObject{96, 160, 384, 480};

    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(NewGWorld(&frame_, 32, &kFrame, nullptr, nullptr, 0), noErr);
        // The check reads the picture through these globals, so both point at the test's own world
        // until TearDown puts the saved ones back.
        gVDWorld = gWorld = frame_;
        iniDiffCell();
        // The message slots are global. Emptying them keeps a text left by an earlier test from
        // satisfying a comparison in this one.
        for (int slot = 29; slot <= 33; ++slot) setUniInspectionResultMessage(slot, "");
    }
    // The globals are restored before the world is disposed, so they do not point at freed pixels.
    // The controller is one shared instance that outlives the fixture, so its image, cached FFT
    // candidates, contrast and object pointer are cleared by hand; otherwise the next test would
    // start from them.
    void TearDown() override {
        model::resetProgramState();
        gVDWorld = savedVD_;
        gWorld = savedWorld_;
        DisposeGWorld(frame_);
        disposeDCell();
        FlexiPCB* c = FlexiPCB::sharedController();
        c->myVim.reset();
        c->resultFFT.clear();
        c->haveResultFFT = false;
        c->aContrast = 0;
        c->obj = nullptr;
        StoreTest::TearDown();
    }

    // A wiring object as the setting panel leaves it: the local-mean window half the pitch across
    // the conductors and 64 along them, default thresholds.
    OBJ** wiringObject(bool horizontal, int pitch = 16) {
        OBJ** o = newObj();
        (**o).kind = kKindFLXD;
        (**o).rect = kObject;
        (**o).flags |= kObjFlagZoomed;
        // The window is narrow across the conductors and long along them. With a pitch of 16 and
        // conductors along the rows it is 64 wide and 8 high, otherwise 8 wide and 64 high.
        obj::set<SInt16>(o, kObjFlexiIntegralW, SInt16(horizontal ? 64 : pitch / 2));
        obj::set<SInt16>(o, kObjFlexiIntegralH, SInt16(horizontal ? pitch / 2 : 64));
        obj::set<UInt8>(o, kObjFlexiBlackEx, 50);
        obj::set<SInt8>(o, kObjFlexiWhite, -5);
        obj::set<SInt8>(o, kObjFlexiBlack, 0);
        return o;
    }

    // The frame shows the wiring (frame coordinates).
    void show(const Wiring& w) {
        // The matrix below wraps the world's own memory with its row stride, so writing to it
        // changes the frame directly. The alpha byte is set to 255 first, then the three colours
        // are copied to channels 1 to 3, leaving alpha alone.
        const cv::Mat rgb = drawWiring(w);
        PixMapHandle pm = GetGWorldPixMap(frame_);
        cv::Mat argb(rgb.rows, rgb.cols, CV_8UC4, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
        argb.setTo(cv::Scalar(255, 0, 0, 0));
        const int pairs[] = {0, 1, 1, 2, 2, 3};
        cv::mixChannels(&rgb, 1, &argb, 1, pairs, 3);
    }
    // The right and bottom of kFrame serve as width and height because its top and left are 0.
    static Wiring frameWiring(bool horizontal, unsigned seed = 1) {
        Wiring w;
        w.width = kFrame.right;
        w.height = kFrame.bottom;
        w.horizontal = horizontal;
        w.seed = seed;
        return w;
    }

    // An object without a block and one whose block cannot be read both give an empty list, so
    // tests that care about the block being gone check pointMem as well.
    static std::vector<SlblBall> block(OBJ** o) {
        const auto b = readSlblBlock(obj::pointMem(o));
        return b ? *b : std::vector<SlblBall>{};
    }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }

    GWorldPtr frame_ = nullptr;
    // These initialisers run when the fixture is constructed, before SetUp replaces the globals,
    // so they hold the values to go back to.
    GWorldPtr savedVD_ = gVDWorld, savedWorld_ = gWorld;
    // Holds the lighting flag at 0 for the life of the fixture, because a set flag makes the check
    // stop before any image work.
    ScopedValue<SInt32> rgb_{gMMCBIs198_RGB, 0};
};

// A defect on a conductor or on the base, frame coordinates; the defects of a pair touch.
cv::Rect onCopperAt(bool horizontal, int along, int conductor, int w, int h) {
    // Conductor k covers 16 k .. 16 k + 7 across; the defect sits in its middle.
    const int across = 16 * conductor + 4 - (horizontal ? h : w) / 2;
    // For conductor 17 and a 5 x 5 defect, across is 272 + 4 - 2 = 274, so it covers 274 to 278
    // inside the conductor's 272 to 279. The along position is the other coordinate, which is why
    // the two swap with the orientation.
    return horizontal ? cv::Rect(along, across, w, h) : cv::Rect(across, along, w, h);
}
// Gap k is the base after conductor k, 16 k + 8 to 16 k + 15, with its middle at 16 k + 12. Gap 20
// with a 5 x 5 defect starts at 320 + 12 - 2 = 330.
cv::Rect onBaseAt(bool horizontal, int along, int gap, int w, int h) {
    const int across = 16 * gap + 12 - (horizontal ? h : w) / 2;
    return horizontal ? cv::Rect(along, across, w, h) : cv::Rect(across, along, w, h);
}

// Defects and expected areas are functions of the orientation, so one row serves both wirings. The
// lambdas capture nothing, as they must to convert to plain function pointers.
struct WiringCase {
    const char* what;
    std::vector<WiringDefect> (*defects)(bool horizontal);
    // The drawn areas each NG rectangle must hold (frame coordinates), one per rectangle.
    std::vector<cv::Rect> (*expected)(bool horizontal);
    // Whether the rectangle is centred on the area within 4 pixels (the transformed picture smears
    // a spot unevenly along its conductor, by up to 4 pixels over many noise draws); the rectangle
    // of two merged spots also takes in the dark rings the optics leave beside them.
    bool centred = true;
};

const WiringCase kWiringCases[] = {
    {"a bright spot on the base",
     [](bool h) {
         return std::vector<WiringDefect>{{WiringDefect::Bright, onBaseAt(h, 200, 20, 5, 5)}};
     },
     [](bool h) { return std::vector<cv::Rect>{onBaseAt(h, 200, 20, 5, 5)}; }},
    {"a dark spot in a conductor",
     [](bool h) {
         return std::vector<WiringDefect>{{WiringDefect::Dark, onCopperAt(h, 250, 17, 5, 5)}};
     },
     [](bool h) { return std::vector<cv::Rect>{onCopperAt(h, 250, 17, 5, 5)}; }},
    {"a splash beside a nick",
     [](bool h) {
         // The two halves follow each other along the conductor and share an edge: with conductors
         // down the columns the nick covers rows 230 to 233 and the splash 234 to 237. One
         // rectangle over their union is expected, not two.
         const cv::Rect nick = onCopperAt(h, 230, 19, 4, 4);
         const cv::Rect splash = h ? cv::Rect(nick.x + 4, nick.y, 4, 4) : cv::Rect(nick.x, nick.y + 4, 4, 4);
         return std::vector<WiringDefect>{{WiringDefect::Dark, nick}, {WiringDefect::Bright, splash}};
     },
     [](bool h) {
         const cv::Rect nick = onCopperAt(h, 230, 19, 4, 4);
         return std::vector<cv::Rect>{
             nick | (h ? cv::Rect(nick.x + 4, nick.y, 4, 4) : cv::Rect(nick.x, nick.y + 4, 4, 4))};
     }},
    {"two spots whose grown rectangles meet",
     [](bool h) {
         // The spots cover 200 to 203 and 210 to 213 along the gap, 6 pixels apart. Growing each
         // rectangle by 6 makes them overlap, so a single one must hold both.
         return std::vector<WiringDefect>{{WiringDefect::Bright, onBaseAt(h, 200, 20, 4, 4)},
                                          {WiringDefect::Bright, onBaseAt(h, 210, 20, 4, 4)}};
     },
     [](bool h) { return std::vector<cv::Rect>{onBaseAt(h, 200, 20, 4, 4) | onBaseAt(h, 210, 20, 4, 4)}; },
     false},
    {"two spots far apart",
     [](bool h) {
         // The spots are 110 pixels apart along the conductors and 120 across them, far beyond any
         // growth. All positions in this table stay inside the object in both orientations, which
         // matters because the object is less high than wide.
         return std::vector<WiringDefect>{{WiringDefect::Bright, onBaseAt(h, 190, 14, 5, 5)},
                                          {WiringDefect::Dark, onCopperAt(h, 300, 22, 5, 5)}};
     },
     [](bool h) {
         return std::vector<cv::Rect>{onBaseAt(h, 190, 14, 5, 5), onCopperAt(h, 300, 22, 5, 5)};
     }},
};

// Runs the whole check from frame to verdict for every table row in both orientations. The number
// of rectangles must match, and each drawn area must be held by exactly one of them, so neither a
// split defect nor a stray extra rectangle can pass.
TEST_F(FlexiCheckTest, EveryDefectIsOneNGRectangleWhereItWasDrawn) {
    for (const bool horizontal : {false, true})
        for (const WiringCase& c : kWiringCases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (horizontal ? ", conductors along the rows" : ", across"));
            Wiring w = frameWiring(horizontal, 11);
            w.defects = c.defects(horizontal);
            show(w);
            OBJ** o = wiringObject(horizontal);
            EXPECT_EQ(FlexiPCBCheck(o), 1);
            EXPECT_TRUE(isNG(o));
            EXPECT_EQ((**o).ngCode, measure::kFlexiNgCode);
            EXPECT_EQ((**o).inspected, 1);
            EXPECT_STREQ(getUniInspectionResultMessage(measure::kFlexiNgSlot), "FlexiNG");
            const std::vector<SlblBall> found = block(o);
            const std::vector<cv::Rect> want = c.expected(horizontal);
            // This does not stop the test on a mismatch, so the loop below still tells which drawn
            // area was missed.
            EXPECT_EQ(found.size(), want.size());
            for (const cv::Rect& d : want) {
                int hits = 0;
                for (const SlblBall& f : found) {
                    const cv::Rect r(f.rect.left, f.rect.top, f.rect.right - f.rect.left,
                                     f.rect.bottom - f.rect.top);
                    const double dx = (r.x + r.width / 2.0) - (d.x + d.width / 2.0);
                    const double dy = (r.y + r.height / 2.0) - (d.y + d.height / 2.0);
                    // The intersection equals d only if the whole drawn area lies inside the found
                    // rectangle. The centre distance then rules out a rectangle that holds the
                    // defect merely by being large or shifted; merged spots are exempt.
                    if ((r & d) == d && (!c.centred || std::hypot(dx, dy) <= 4.0)) ++hits;
                }
                EXPECT_EQ(hits, 1) << "drawn at " << d;
            }
            for (const SlblBall& f : found) EXPECT_EQ(f.flag, 0u);
            // All cases run inside one fixture, so the objects of this one are cleared here and
            // not left for TearDown.
            model::resetProgramState();
        }
}

// The object starts with an NG flag and a block, so the test also shows that a clean verdict
// withdraws both and does not merely leave a fresh object alone. Several noise seeds guard against
// a result that holds for one noise pattern only.
TEST_F(FlexiCheckTest, CleanWiringIsOKWithoutABlock) {
    for (const bool horizontal : {false, true})
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message()
                         << (horizontal ? "along the rows" : "across") << ", noise " << seed);
            show(frameWiring(horizontal, seed));
            OBJ** o = wiringObject(horizontal);
            // A stale block of an earlier judgement goes.
            (**o).pointMem = HandleToId(measure::newSlblBlock({SlblBall{Rect{1, 1, 5, 5}, 0, 0, 0}}));
            (**o).flags |= kObjFlagNG;
            // The result is 1 here as it is for a defect and for the machine that cannot run the
            // check, so it does not carry the verdict. That is in the flag and ngCode.
            EXPECT_EQ(FlexiPCBCheck(o), 1);
            EXPECT_FALSE(isNG(o));
            EXPECT_EQ((**o).ngCode, measure::kFlexiOkCode);
            EXPECT_EQ(obj::pointMem(o), nullptr);
            EXPECT_STREQ(getUniInspectionResultMessage(measure::kFlexiOkSlot), "FlexiOK");
            model::resetProgramState();
        }
}

TEST_F(FlexiCheckTest, CandidatesOnlyTheFFTSearchSeesAreNotReported) {
    // Faint spots: the phase-only transform lifts them out of the pattern, but none differs from
    // its local mean by the margins of the default thresholds.
    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "along the rows" : "across");
        Wiring w = frameWiring(horizontal, 5);
        w.defects = {{WiringDefect::Bright, onBaseAt(horizontal, 200, 20, 6, 6)},
                     {WiringDefect::Dark, onCopperAt(horizontal, 260, 22, 6, 6)}};
        // Both pictures come from the same settings and seed and differ in the defects alone, so
        // blending them weakens the spots without touching the wiring. A difference of about 17
        // stays inside both margins of the default settings, 57 for bright and -32 for dark.
        const cv::Mat picture = [&] {
            Wiring faint = w;
            faint.defects.clear();
            cv::Mat clean = drawWiring(faint);
            cv::Mat spotted = drawWiring(w);
            // The spots at an eighth of their strength: 16 to 17 grey levels off the wiring.
            cv::Mat out;
            cv::addWeighted(clean, 0.875, spotted, 0.125, 0, out);
            return out;
        }();
        PixMapHandle pm = GetGWorldPixMap(frame_);
        cv::Mat argb(picture.rows, picture.cols, CV_8UC4, GetPixBaseAddr(pm),
                     std::size_t(GetPixRowBytes(pm)));
        argb.setTo(cv::Scalar(255, 0, 0, 0));
        const int pairs[] = {0, 1, 1, 2, 2, 3};
        cv::mixChannels(&picture, 1, &argb, 1, pairs, 3);

        OBJ** o = wiringObject(horizontal);
        FlexiPCB* c = FlexiPCB::sharedController();
        // The controller is driven by hand in the order it needs: take the image, read the
        // parameters, then search.
        ASSERT_TRUE(c->takeObjectImage(o));
        c->readParams(o);
        // This mode returns the FFT candidates before any blob has confirmed them, so the test can
        // prove that the spots were seen and later rejected, not simply missed.
        const FlexiCandidates seen = c->test(measure::kFlexiTestFFTOnly);
        for (const WiringDefect& d : w.defects) {
            // The spot in object-image pixels.
            const cv::Rect spot(d.r.x - kObject.left, d.r.y - kObject.top, d.r.width, d.r.height);
            bool near = false;
            for (const FlexiCandidate& k : seen) {
                const cv::Rect r(int(k.rect.origin.x), int(k.rect.origin.y), int(k.rect.size.width),
                                 int(k.rect.size.height));
                // One shared pixel is enough, since the question is whether the search noticed the
                // spot, not how well it outlined it.
                near = near || (r & spot).area() > 0;
            }
            EXPECT_TRUE(near) << "the FFT search sees the spot at " << d.r;
        }
        // Releases the image taken by hand, so the verdict of the full check below does not lean
        // on it.
        c->myVim.reset();
        EXPECT_EQ(FlexiPCBCheck(o), 1);
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ((**o).ngCode, measure::kFlexiOkCode);
        EXPECT_EQ(obj::pointMem(o), nullptr);
        model::resetProgramState();
    }
}

// The object image as the main window shows it with the candidates: each rectangle grown by 6
// pixels and framed 1 pixel wide in its kind's colour (bright red, dark blue, pair yellow), later
// frames over earlier ones.
cv::Mat outlined(const cv::Mat& picture, const FlexiCandidates& candidates) {
    cv::Mat out = picture.clone();
    for (const FlexiCandidate& k : candidates) {
        // The colours are in ARGB order like the picture, so the first 255 is alpha.
        const cv::Scalar colour = k.item == flexi::kFlexiBright ? cv::Scalar(255, 255, 0, 0)
                                  : k.item == flexi::kFlexiDark ? cv::Scalar(255, 0, 0, 255)
                                                                : cv::Scalar(255, 255, 255, 0);
        const int x0 = int(k.rect.origin.x) - 6, y0 = int(k.rect.origin.y) - 6;
        const int x1 = int(k.rect.origin.x + k.rect.size.width) + 6,
                  y1 = int(k.rect.origin.y + k.rect.size.height) + 6;
        // cv::rectangle draws through both corner points, so the far corner is one less than the
        // exclusive edge. A candidate at 20 with width 5 grows to 14 to 31, and its frame runs
        // from column 14 to column 30.
        cv::rectangle(out, cv::Point(x0, y0), cv::Point(x1 - 1, y1 - 1), colour, 1, cv::LINE_4);
    }
    return out;
}

// What the setting panel shows on the main window over the object: the confirmed candidates on
// the object image, the FFT candidates on the transformed image in the debug view, and the two
// previews with the candidates the FFT search backs.
TEST_F(FlexiCheckTest, TheViewsShowTheirPicturesAndCandidatesOverTheObject) {
    Wiring w = frameWiring(false, 11);
    w.defects = {{WiringDefect::Bright, onBaseAt(false, 200, 20, 5, 5)},
                 {WiringDefect::Dark, onCopperAt(false, 300, 22, 5, 5)}};
    show(w);
    OBJ** o = wiringObject(false);
    FlexiPCB* c = FlexiPCB::sharedController();
    ASSERT_TRUE(c->takeObjectImage(o));
    c->readParams(o);
    // This wraps the controller's buffer without copying it, so any drawing into that buffer shows
    // up when it is compared with the clone below.
    const cv::Mat object(int(c->myVim.b.height), int(c->myVim.b.width), CV_8UC4, c->myVim.b.data,
                         c->myVim.b.rowBytes);
    const cv::Mat untouched = object.clone();
    ShownMainWindow window(kFrame);
    const Rect view = ShownMainWindow::viewOf(o);
    ASSERT_EQ(view.right - view.left, object.cols);
    ASSERT_EQ(view.bottom - view.top, object.rows);
    auto same = [](const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0; };

    // The check's own call shows nothing.
    const FlexiCandidates checked = c->test(0);
    EXPECT_TRUE(window.blank(kFrame));
    EXPECT_EQ(checked.size(), 2u);

    const FlexiCandidates confirmed = c->test(measure::kFlexiTestShow);
    EXPECT_EQ(confirmed.size(), checked.size());
    EXPECT_TRUE(same(window.picture(view), outlined(untouched, confirmed)));
    EXPECT_TRUE(window.blank(view, true)) << "only the object's place is drawn";

    // FFT candidates only: on the object image, or on the transformed one in the debug view.
    window.clear();
    const FlexiCandidates fftOnly = c->test(measure::kFlexiTestFFTOnly | measure::kFlexiTestFFTImage);
    // Confirmation can only remove candidates, so the unconfirmed list is at least as long.
    EXPECT_GE(fftOnly.size(), confirmed.size());
    EXPECT_TRUE(same(window.picture(view), outlined(untouched, fftOnly))) << "the debug view is off";
    window.clear();
    FlexiCandidates transformed;
    {
        // The global switch is on for this one call and restored when the block ends.
        ScopedValue<bool> debugView{gFlexiDebugView, true};
        transformed = c->test(measure::kFlexiTestFFTOnly | measure::kFlexiTestFFTImage);
    }
    EXPECT_FALSE(window.blank(view));
    // Only a difference is asked for: the same frames lie on another background, and the
    // transformed picture itself is not rebuilt here.
    EXPECT_FALSE(same(window.picture(view), outlined(untouched, transformed)));
    EXPECT_TRUE(same(object, untouched)) << "the controller's image is never drawn on";

    // The mean preview searches once and keeps the FFT candidates while the panel is open; it shows
    // the local mean with the blobs the FFT search backs.
    window.clear();
    // Emptying the cache forces the preview to run the FFT search itself; a full cache would leave
    // the next two checks proving nothing.
    c->haveResultFFT = false;
    c->resultFFT.clear();
    const FlexiCandidates blobs = c->AM_BGW(nullptr, measure::kFlexiPreviewMean);
    EXPECT_TRUE(c->haveResultFFT);
    EXPECT_EQ(c->resultFFT.size(), fftOnly.size());
    // AM_BGW returns every blob, while the window shows only the backed ones. The filter is
    // repeated here with the roles swapped: the blobs are the list being thinned and the FFT
    // candidates confirm them. In this mode a blob met first by a pair is relabelled as a pair,
    // which also changes its frame colour.
    FlexiCandidates backedBlobs = blobs;
    FlexiPCB::AND_Result(backedBlobs, c->resultFFT, measure::kFlexiConfirmMarkPairs);
    EXPECT_FALSE(backedBlobs.empty());
    for (const FlexiCandidate& k : backedBlobs) {
        bool backed = false;
        // Repeats the nearness test with 3 pixels a side independently of AND_Result, so the two
        // do not simply agree with each other.
        for (const FlexiCandidate& f : c->resultFFT)
            backed = backed || (cv::Rect(int(k.rect.origin.x) - 3, int(k.rect.origin.y) - 3,
                                         int(k.rect.size.width) + 6, int(k.rect.size.height) + 6) &
                                cv::Rect(int(f.rect.origin.x) - 3, int(f.rect.origin.y) - 3,
                                         int(f.rect.size.width) + 6, int(f.rect.size.height) + 6))
                                       .area() > 0;
        EXPECT_TRUE(backed) << "a shown blob lies near an FFT candidate";
    }
    // The average works in place, so it is taken on a copy, with the window the controller now
    // holds.
    cv::Mat mean = untouched.clone();
    vImage_Buffer mb{mean.data, vImagePixelCount(mean.rows), vImagePixelCount(mean.cols), mean.step[0]};
    FlexiPCB::averageIntegralImage(mb, c->integralW, c->integralH);
    EXPECT_TRUE(same(window.picture(view), outlined(mean, backedBlobs)));

    // The class preview: the dark spot's middle is drawn black at half strength over the picture.
    window.clear();
    c->AM_BGW(nullptr, measure::kFlexiPreviewClasses);
    const cv::Rect nick = onCopperAt(false, 300, 22, 5, 5);
    // Adding 2 reaches the middle of the 5 x 5 spot: frame column 354 + 2 - 160 = 196 and row 300
    // + 2 - 96 = 206 of the object image.
    const int x = nick.x + 2 - kObject.left, y = nick.y + 2 - kObject.top;
    const cv::Vec4b under = untouched.at<cv::Vec4b>(y, x), seen = window.picture(view).at<cv::Vec4b>(y, x);
    // Black at strength 127 of 255 leaves about half of the colour under it, and the added 127
    // rounds to the nearest value: 190 becomes (24130 + 127) / 255 = 95. Alpha is left out.
    for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(seen[ch], (under[ch] * 127 + 127) / 255) << ch;
}

TEST_F(FlexiCheckTest, TheMachineWithRGBSideLightingCannotRunTheCheck) {
    // Nests inside the fixture's own override of the same flag; the inner one is undone first, so
    // the order of destruction restores both correctly.
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 1};
    Wiring w = frameWiring(false);
    w.defects = {{WiringDefect::Bright, onBaseAt(false, 200, 20, 5, 5)}};
    show(w);
    OBJ** o = wiringObject(false);
    (**o).pointMem = HandleToId(measure::newSlblBlock({SlblBall{Rect{1, 1, 5, 5}, 0, 0, 0}}));
    FlexiPCB* c = FlexiPCB::sharedController();
    // Cleared so that the last check of this test means something: a pointer left by earlier work
    // would hide whether the controller was used.
    c->obj = nullptr;
    // The object is reported NG although no image was judged, so a machine that cannot check it
    // does not pass it. The separate ngCode and messages tell this from a real defect.
    EXPECT_EQ(FlexiPCBCheck(o), 1);
    EXPECT_TRUE(isNG(o));
    EXPECT_EQ((**o).ngCode, measure::kFlexiGatedCode);
    EXPECT_EQ((**o).inspected, 1);
    EXPECT_STREQ(getUniInspectionResultMessage(29), measure::kFlexiMachineKey);
    EXPECT_STREQ(getUniInspectionResultMessage(30), measure::kFlexiMachineKey);
    EXPECT_EQ(getUniInspectionResultMessage(33)[0], 0);
    EXPECT_EQ(obj::pointMem(o), nullptr) << "no spot of an earlier judgement is shown";
    EXPECT_EQ(c->obj, nullptr) << "no image work: the controller never took the object";
}

// setNGPoints is fed candidates directly, so the growing and merging are tested apart from the
// search. It grows each rectangle by 6, joins those that overlap, moves them into the frame and
// writes the block, flag and code.
TEST_F(FlexiCheckTest, NGRectanglesAreGrownBySixAndMergedWhenTheGrownOnesMeet) {
    struct Case {
        const char* what;
        FlexiCandidates in;
        std::vector<Rect> out; // object-image pixels, before the move into the frame
    };
    // The lone candidate at (20, 30), 5 x 4, becomes top 24, left 14, bottom 40, right 31. In the
    // chain the grown spans are -6 to 10, 8 to 24 and 22 to 38, so the third overlaps the first
    // only after the second has enlarged it. The last case lists the bridging one at the end, so a
    // single pass over the list would leave two rectangles.
    const std::vector<Case> cases = {
        {"a lone candidate", {{1, nsr(20, 30, 5, 4), 0, 0}}, {Rect{24, 14, 40, 31}}},
        {"grown rectangles 11 px apart meet",
         {{1, nsr(20, 30, 4, 4), 0, 0}, {2, nsr(35, 30, 4, 4), 0, 0}},
         {Rect{24, 14, 40, 45}}},
        {"grown rectangles that only touch stay apart",
         {{1, nsr(20, 30, 4, 4), 0, 0}, {2, nsr(36, 30, 4, 4), 0, 0}},
         {Rect{24, 14, 40, 30}, Rect{24, 30, 40, 46}}},
        {"a chain: the third meets the enlarged first",
         {{1, nsr(0, 0, 4, 4), 0, 0},
          {1, nsr(14, 0, 4, 4), 0, 0},
          {3, nsr(28, 0, 4, 4), 0, 0},
          {2, nsr(100, 100, 2, 2), 0, 0}},
         {Rect{-6, -6, 10, 38}, Rect{94, 94, 108, 108}}},
        {"one passed over before the rectangle reached it",
         {{1, nsr(0, 0, 4, 4), 0, 0}, {2, nsr(28, 0, 4, 4), 0, 0}, {1, nsr(14, 0, 4, 4), 0, 0}},
         {Rect{-6, -6, 10, 38}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = wiringObject(false);
        FlexiCandidates p = c.in;
        FlexiPCB::setNGPoints(p, o);
        EXPECT_TRUE(isNG(o));
        EXPECT_EQ((**o).ngCode, measure::kFlexiNgCode);
        const std::vector<SlblBall> found = block(o);
        ASSERT_EQ(found.size(), c.out.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            Rect want = c.out[i];
            // OffsetRect takes the horizontal shift first. A top of 24 becomes 120 and a left of
            // 14 becomes 174 in the frame.
            OffsetRect(&want, kObject.left, kObject.top);
            EXPECT_EQ(found[i].rect.top, want.top) << i;
            EXPECT_EQ(found[i].rect.left, want.left) << i;
            EXPECT_EQ(found[i].rect.bottom, want.bottom) << i;
            EXPECT_EQ(found[i].rect.right, want.right) << i;
        }
        // An empty list on the same object must withdraw the NG flag and the block just written,
        // and not leave the earlier verdict standing.
        FlexiCandidates none;
        FlexiPCB::setNGPoints(none, o);
        EXPECT_FALSE(isNG(o));
        EXPECT_EQ((**o).ngCode, measure::kFlexiOkCode);
        EXPECT_EQ(obj::pointMem(o), nullptr);
        model::resetProgramState();
    }
}

TEST_F(FlexiCheckTest, TheStampsParametersStandForTheObjects) {
    OBJ** stamp = nullptr;
    {
        // Objects are created on the current side, so the stamp is made while this scope selects
        // the stamp side and the ordinary objects after it ends.
        SideScope side(kSideStamp);
        stamp = newObj();
        (**stamp).stampNo = 7;
        obj::set<SInt16>(stamp, kObjFlexiIntegralW, 0);
        obj::set<SInt16>(stamp, kObjFlexiIntegralH, 20);
        obj::set<UInt8>(stamp, kObjFlexiBlackEx, 80);
        obj::set<SInt8>(stamp, kObjFlexiWhite, 4);
        obj::set<SInt8>(stamp, kObjFlexiBlack, -3);
    }
    OBJ** own = wiringObject(false);
    obj::set<SInt16>(own, kObjFlexiIntegralW, 0);
    OBJ** stamped = wiringObject(false);
    (**stamped).stampNo = 7;
    OBJ** lost = wiringObject(false);
    (**lost).stampNo = 9;

    // Three objects cover the sources of the parameters: one without a stamp uses its own, one
    // whose stamp exists takes the stamp's, and one whose stamp number matches nothing falls back
    // to its own. A width of 0 is already replaced by 48 when it comes from a stamp, but not when
    // it is the object's own.
    const measure::FlexiParams a = measure::flexiParams(own);
    EXPECT_EQ(a.integralW, 0) << "the object's own 0 is kept; the local-mean stage reads it as 48";
    EXPECT_EQ(a.integralH, 64);
    EXPECT_EQ(a.white, -5);
    EXPECT_EQ(a.blackEx, 50);
    const measure::FlexiParams b = measure::flexiParams(stamped);
    EXPECT_EQ(b.integralW, 48);
    EXPECT_EQ(b.integralH, 20);
    EXPECT_EQ(b.blackEx, 80);
    EXPECT_EQ(b.white, 4);
    EXPECT_EQ(b.black, -3);
    EXPECT_EQ(measure::flexiParams(lost).integralH, 64) << "a stamp number without its stamp";

    // The local-mean stage turns the window of 0 into 48, in the controller too.
    show(frameWiring(false));
    FlexiPCB* c = FlexiPCB::sharedController();
    ASSERT_TRUE(c->takeObjectImage(own));
    c->readParams(own);
    // The replacement is written back to the controller, so its integralW reads 48 after the call
    // although the object still holds 0.
    c->AM_BGW(nullptr, measure::kFlexiCheck);
    EXPECT_EQ(c->integralW, 48);
    EXPECT_EQ(c->integralH, 64);
}

// A plain grey field with one faint dark spot, in the controller's image.
class FlexiLocalMeanStage : public FlexiCheckTest {
protected:
    void showFaintSpot(int depth) {
        Wiring w = frameWiring(false);
        // Equal levels for copper and base make the wiring vanish, so the local mean is nearly
        // flat and the spot's depth is close to its difference from that mean.
        w.copperLevel = w.baseLevel = 120;
        w.noise = 1.0;
        show(w);
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int y = 200; y < 206; ++y)
            for (int x = 300; x < 306; ++x) {
                // Writes straight into the frame after it has been drawn, 6 x 6 pixels from column
                // 300 and row 200. Each colour byte is lowered by the same depth, so 22 gives 110,
                // 98 and 86, and alpha is left alone.
                UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
                p[1] = UInt8(132 - depth), p[2] = UInt8(120 - depth), p[3] = UInt8(108 - depth);
            }
    }
    static int count(const FlexiCandidates& p, int item) {
        int n = 0;
        for (const FlexiCandidate& c : p) n += c.item == item;
        return n;
    }
};

TEST_F(FlexiLocalMeanStage, APairCandidateRaisesTheDarkSensitivityByBlackEx) {
    // 22 below the mean: not dark against -32; dark against -16 (BlackEx 100 halves the margin).
    showFaintSpot(22);
    OBJ** o = wiringObject(false);
    // A side of 31 is odd and in range, so it is used as it stands. It is also much larger than
    // the 6-pixel spot, which therefore pulls its own local mean down only a little.
    obj::set<SInt16>(o, kObjFlexiIntegralW, 31);
    obj::set<SInt16>(o, kObjFlexiIntegralH, 31);
    FlexiPCB* c = FlexiPCB::sharedController();
    ASSERT_TRUE(c->takeObjectImage(o));
    const NSRect spot = nsr(300 - kObject.left, 200 - kObject.top, 6, 6);
    struct Case {
        int blackEx;
        int item;
        int dark;
    };
    // Only a pair candidate with BlackEx 100 brings the dark blob out. A bright or dark candidate
    // in the same place changes nothing, and at 60 the margin is still wider than the spot is
    // deep.
    const Case cases[] = {{0, 3, 0}, {100, 3, 1}, {100, 1, 0}, {100, 2, 0}, {60, 3, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "BlackEx " << k.blackEx << ", candidate kind " << k.item);
        obj::set<UInt8>(o, kObjFlexiBlackEx, UInt8(k.blackEx));
        // The controller works from its own copy of the parameters, so they are read again after
        // each change to the object.
        c->readParams(o);
        // A negative inset grows the rectangle: the spot at (140, 104), 6 x 6, becomes (136, 100),
        // 14 x 14, so the raised sensitivity covers it with room to spare.
        const FlexiCandidates p{FlexiCandidate{k.item, NSInsetRect(spot, -4, -4), 0, 0}};
        const FlexiCandidates blobs = c->AM_BGW(&p, measure::kFlexiCheck);
        EXPECT_EQ(count(blobs, 2), k.dark);
        EXPECT_EQ(count(blobs, 1), 0);
    }
}

TEST_F(FlexiLocalMeanStage, NothingOutsideTheMaskRegionCounts) {
    showFaintSpot(60);
    OBJ** o = wiringObject(false);
    obj::set<SInt16>(o, kObjFlexiIntegralW, 31);
    obj::set<SInt16>(o, kObjFlexiIntegralH, 31);
    FlexiPCB* c = FlexiPCB::sharedController();
    ASSERT_TRUE(c->takeObjectImage(o));
    c->readParams(o);
    // The baseline: 60 below the mean is well past the margin of 32, so a later count of 0 can be
    // put down to the mask. The test stops here if this fails, since the cases would then prove
    // nothing.
    ASSERT_EQ(count(c->AM_BGW(nullptr, measure::kFlexiCheck), 2), 1) << "no mask: the spot is a dark blob";

    struct Case {
        const char* what;
        bool rectangular;
        Rect area; // image coordinates of the frame
        int dark;
    };
    // The spot lies at frame pixels (300..305, 200..205).
    const Case cases[] = {
        {"a rectangle over the spot", true, Rect{150, 250, 260, 360}, 1},
        {"a rectangle beside the spot", true, Rect{96, 160, 384, 290}, 0},
        {"a shape around the spot", false, Rect{0, 0, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RgnHandle rgn = NewRgn();
        if (k.rectangular) {
            RectRgn(rgn, &k.area);
        } else {
            // An L-shaped region whose bounds are the object's rectangle, its corner cut away far
            // from the spot.
            RgnHandle cut = NewRgn();
            // The corner taken away is rows 96 to 149 and columns 400 to 479. What is left is not
            // a rectangle although its bounds still equal the object's, so the region's shape has
            // to be followed.
            RectRgn(rgn, &kObject);
            const Rect corner{96, 400, 150, 480};
            RectRgn(cut, &corner);
            DiffRgn(rgn, cut, rgn);
            DisposeRgn(cut);
        }
        // Disposes the region of the previous case before its handle is replaced; the last one
        // stays with the object. The image and parameters are not read again, so each new count
        // comes from the mask being looked up anew by AM_BGW.
        if (RgnHandle old = obj::maskRgn(o)) DisposeRgn(old);
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rgn));
        EXPECT_EQ(count(c->AM_BGW(nullptr, measure::kFlexiCheck), 2), k.dark);
    }
}

TEST_F(FlexiLocalMeanStage, TheMaskImageMapsTheRegionOntoTheObjectImage) {
    OBJ** o = wiringObject(false);
    OwnedVimageBuffer none;
    EXPECT_FALSE(measure::flexiMaskImage(o, 320, 288, none)) << "no region, no mask";
    RgnHandle rgn = NewRgn();
    // Taking off the object's top 96 and left 160 puts the region at row 100 and column 100 of the
    // object. At half size that is columns 50 to 119 and rows 50 to 99, with the far edges
    // excluded.
    const Rect inFrame{196, 260, 296, 400}; // 100 rows and 140 columns inside the object
    RectRgn(rgn, &inFrame);
    (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rgn));
    OwnedVimageBuffer m;
    // Half the object's size: the rectangle follows the object's rectangle onto the image.
    ASSERT_TRUE(measure::flexiMaskImage(o, 160, 144, m));
    // Reads the byte after alpha, stepping by rowBytes because rows may be padded.
    auto red = [&](int x, int y) {
        return static_cast<const UInt8*>(m.b.data)[y * m.b.rowBytes + x * 4 + 1];
    };
    // Inside the region the mask is 0 and outside it 255. The points sit in opposite corners of
    // the region and one pixel beyond them, so a mapping off by one pixel in either direction
    // fails.
    EXPECT_EQ(red(50, 50), 0);
    EXPECT_EQ(red(119, 99), 0);
    EXPECT_EQ(red(120, 99), 255);
    EXPECT_EQ(red(49, 49), 255);
    EXPECT_EQ(red(119, 100), 255);
}

} // namespace
} // namespace q7n::test
