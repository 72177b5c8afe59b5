// The fillet judgement of one object on generated red fields: a fillet as taught is good, a
// missing one NG, a fillet whose red lies beyond the red-level range carries code 17, and a taught
// NG sample found by the search makes the object NG with code 20; the analysis and result drawing,
// rotated shapes and objects at an angle, borrowed pictures, the found-shift word and the object's
// no-rejection bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "checks/color/color_hooks.h"
#include "imaging/cache/cache_world.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/measure_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/tests/recorded_analysis.h"
#include "machine/lighting_state.h"
#include "machine/run_port.h"
#include "model/imaging_access.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "model/turns/turn_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// The red of a 32-bit or 16-bit world over the task's rectangle (8-bit scale).
SInt32 redSum(MPTaskRec* r) {
    PixMapHandle pm = GetGWorldPixMap(r->world1);
    const Rect b = (**pm).bounds;
    const bool deep = (**pm).pixelSize == 32;
    long sum = 0;
    for (short v = r->rect1.top; v < r->rect1.bottom; ++v)
        for (short h = r->rect1.left; h < r->rect1.right; ++h) {
            const auto* row = reinterpret_cast<const UInt8*>((**pm).baseAddr + (v - b.top) * (**pm).rowBytes);
            const int x = h - b.left;
            sum += deep ? row[x * 4 + 1] : ((((row[2 * x] << 8) | row[2 * x + 1]) >> 10) & 31) << 3;
        }
    r->param1 = SInt32(sum);
    return 0;
}

class FilletCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
        if (!gDCellPtr) iniDiffCell();
        tasks::setJobKernel(kMPJobFilletRedCount, redSum);
        savedSSE = gHasSSE;
        gHasSSE = 0; // the picture finder's search
        myConfig[0] = 80;
        prefs::write<SInt32>(8, 1);  // passes
        prefs::write<SInt32>(28, 5); // NG-cell margin
        prefs::write<SInt32>(kPrefFindLevelSize, 6);
        prefs::write<SInt32>(kPrefFindAreaScale, 2);
        const Rect bounds{0, 0, 120, 120};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        field(255);
        obj = newObj();
        (**obj).kind = 0;
        (**obj).rect = rect;
        (**obj).flags = 1u << 9;
        PicHandle pic = GWorld2PicHandle(world, &rect);
        ASSERT_NE(pic, nullptr);
        obj::setPicSlot(obj, 0, pic);
        (**obj).picNum = 1;
    }
    void TearDown() override {
        tasks::setJobKernel(kMPJobFilletRedCount, nullptr);
        gHasSSE = savedSSE;
        myConfig[kConfigHiSpeed] = 0;
        DisposeGWorld(world);
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // A dark board with a fillet: red slopes along both sides of the object's rectangle, as bright
    // as red (0 leaves them out), with a textured pad between them so the search has a place;
    // turned, the board is mirrored about the rectangle's diagonal (the slopes along its top and
    // bottom).
    void field(int red, int dh = 0, int dv = 0, bool turned = false) {
        for (int v = 0; v < 120; ++v)
            for (int h = 0; h < 120; ++h) {
                const int top = rect.top + dv, left = rect.left + dh;
                const bool inside = v >= top && v < top + 32 && h >= left && h < left + 32;
                const int x = h - left;
                const bool slope = inside && (x < 8 || x >= 24);
                const bool pad = inside && !slope && ((x / 2 + (v - dv) / 3) % 2 == 0);
                const UInt8 grey = pad ? 90 : 20;
                const UInt8 r = UInt8(slope ? red * (x < 8 ? x + 1 : 32 - x) / 8 : grey);
                if (turned)
                    paint(rect.left + (v - rect.top), rect.top + (h - rect.left), r, grey, grey);
                else
                    paint(h, v, r, grey, grey);
            }
    }
    // The object's picture taught anew on the present field.
    void teach() {
        DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
        obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
    }
    // Red, green and blue of every pixel of the 32-bit field (the spare byte aside).
    std::vector<UInt8> colours() const {
        PixMapHandle pm = GetGWorldPixMap(world);
        std::vector<UInt8> out;
        for (int v = 0; v < 120; ++v) {
            const auto* row = reinterpret_cast<const UInt8*>((**pm).baseAddr + v * (**pm).rowBytes);
            for (int h = 0; h < 120; ++h) out.insert(out.end(), row + h * 4 + 1, row + h * 4 + 4);
        }
        return out;
    }
    bool judge() {
        (**obj).flags &= ~UInt32(kObjFlagNG);
        (**obj).ngCode = 0;
        return checkObjOneFillet(nullptr, world, obj);
    }
    bool ng() const { return ((**obj).flags & kObjFlagNG) != 0; }
    // Paints the pixel (h, v) of the field with red, green and blue.
    void paint(int h, int v, UInt8 r, UInt8 g, UInt8 b) {
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes);
        if ((**pm).pixelSize == 16) {
            const UInt16 word = UInt16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            p[2 * h] = UInt8(word >> 8);
            p[2 * h + 1] = UInt8(word);
            return;
        }
        p += h * 4;
        p[0] = 0;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }
    // The field at depth d, the object's picture taught anew on it.
    void fieldDepth(short d) {
        DisposeGWorld(world);
        const Rect bounds{0, 0, 120, 120};
        ASSERT_EQ(NewGWorld(&world, d, &bounds, nullptr, nullptr, 0), noErr);
        field(255);
        DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
        obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
    }
    // Two pictures: slot 0 taught on a field with a dim fillet, slot 1 the bright one of SetUp.
    void dimPictureFirst() {
        PicHandle bright = obj::picSlot(obj, 0);
        ASSERT_EQ(FitObjHandleSizeWithNumPic(obj, 2), 1);
        field(60);
        obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
        obj::setPicSlot(obj, 1, bright);
        (**obj).picNum = 2;
        field(255);
    }

    GWorldPtr world = nullptr;
    OBJ** obj = nullptr;
    UInt8 savedSSE = 0;
    const Rect rect{40, 40, 72, 72};
    hooks::Hooks<color::ColorHooks>::Scoped colorScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped view;
};

TEST_F(FilletCheckTest, VerdictOnGeneratedFillets) {
    struct Case {
        const char* what;
        int red;         // brightness of the fillet in the field
        SInt16 redRange; // largest change of the red-level offset
        bool ngSample;   // the taught picture is an NG sample
        bool expectNG;
        SInt16 code;
    };
    const Case cases[] = {
        {"fillet as taught", 255, 5, false, false, 0},
        // the red correction could make up for the missing red (the filter here leaves it as it
        // is), so no red-level code
        {"fillet missing, red within the range", 0, 100, false, true, 19},
        {"fillet missing, red beyond the range", 0, 5, false, true, 17},
        {"red far below the picture's, beyond the range", 100, 5, false, true, 17},
        {"the NG sample found where it lies", 255, 5, true, true, 20},
    };
    PicHandle pic = obj::picSlot(obj, 0);
    for (const Case& c : cases) {
        if (c.ngSample) (*reinterpret_cast<Handle>(pic))[39] |= 1; // the header's last reserved byte
        obj::set<SInt16>(obj, 74, c.redRange);
        (**obj).flags &= ~UInt32(kObjFlagNG);
        (**obj).ngCode = 0;
        field(c.red);
        long filtered = 0;
        color::colorHooks().filtering = [&](GWorldPtr, Rect, GWorldPtr, OBJ**, long) { ++filtered; };
        disposeErrPic(obj);
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << c.what;
        EXPECT_EQ(ng(), c.expectNG) << c.what;
        EXPECT_EQ(SInt16((**obj).ngCode), c.code) << c.what;
        EXPECT_EQ((**obj).errPic != 0, c.expectNG) << c.what << ": the NG picture";
        EXPECT_EQ((**obj).inspected, 1) << c.what;
        // the NG sample decides in the search, before any picture or capture is filtered
        EXPECT_EQ(filtered == 0, c.ngSample) << c.what;
        EXPECT_EQ(obj::get<SInt16>(obj, 72), 0) << c.what << ": the red-level offset is restored";
    }
}

// With the inverted verdict a good fillet is NG and its score turned to 100 - score.
TEST_F(FilletCheckTest, InvertedVerdict) {
    (**obj).flags |= 1u << 14;
    EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj));
    EXPECT_TRUE(ng());
    const SInt32 score = (**obj).score;
    EXPECT_EQ(score, 0) << "the taught fillet scores 100";
}

// A break pressed during the trials ends the check with false.
TEST_F(FilletCheckTest, BreakEndsTheCheck) {
    hooks::Hooks<machine::RunPort>::Scoped run;
    machine::runPort().inspectBreak = [] { return short(1); };
    EXPECT_FALSE(checkObjOneFillet(nullptr, world, obj));
}

// An oval object is judged inside its shape only: white corners outside the oval leave it good
// (a rectangle with the same corners is NG), a white patch at the centre makes it NG.
TEST_F(FilletCheckTest, OvalJudgedInsideItsShape) {
    struct Case {
        const char* what;
        SInt16 kind;
        bool corners; // else the centre patch
        bool expectNG;
    };
    const Case cases[] = {
        {"oval, white corners", kKindOVAL, true, false},
        {"rectangle, white corners", kKindRECT, true, true},
        {"oval, white centre", kKindOVAL, false, true},
    };
    for (const Case& c : cases) {
        (**obj).kind = c.kind;
        field(255);
        for (int v = rect.top; v < rect.bottom; ++v)
            for (int h = rect.left; h < rect.right; ++h) {
                // well outside the oval (beyond the rounding of its edge), or the middle 12 x 12
                const double x = (h + 0.5 - 56) / 16.0, y = (v + 0.5 - 56) / 16.0;
                const bool white =
                    c.corners ? x * x + y * y > 1.3 : std::abs(h - 56) < 6 && std::abs(v - 56) < 6;
                if (white) paint(h, v, 255, 255, 255);
            }
        (**obj).flags &= ~UInt32(kObjFlagNG);
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << c.what;
        EXPECT_EQ(ng(), c.expectNG) << c.what;
    }
}

// Only the pictures the ranking keeps stay: with one kept, the dim picture at the front of the
// list alone cannot match the bright fillet; kept whole, the bright picture behind it judges the
// fillet good.
TEST_F(FilletCheckTest, RankingKeepsTheBest) {
    dimPictureFirst();
    struct Case {
        SInt16 keep; // pictures the ranking keeps (0: no ranking)
        bool expectNG;
    };
    // (the good case last: it moves the bright picture to the front of the list)
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        prefs::write<SInt16>(1558, c.keep);
        (**obj).flags &= ~UInt32(kObjFlagNG);
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << c.keep;
        EXPECT_EQ(ng(), c.expectNG) << c.keep;
    }
}

// The image cache keeps the filtered pictures and their red counts: the next board filters only
// its capture. When the deciding picture moves to the front of the object's list, each cached
// world follows its picture to the new place.
TEST_F(FilletCheckTest, ImageCacheFollowsThePictures) {
    model::installImagingAccess();
    prefs::write<SInt32>(kPrefImageCache, 1);
    dimPictureFirst();
    PicHandle bright = obj::picSlot(obj, 1);
    long filtered = 0;
    color::colorHooks().filtering = [&](GWorldPtr, Rect, GWorldPtr, OBJ**, long) { ++filtered; };

    EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj));
    EXPECT_FALSE(ng());
    EXPECT_EQ(obj::picSlot(obj, 0), bright) << "the deciding picture moved to the front";
    const CacheWorld* c = cache::cacheOf(obj);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->filterSlots[0], nullptr);
    ASSERT_NE(c->filterSlots[1], nullptr);
    EXPECT_GT(c->slotValues[0], c->slotValues[1]) << "slot 0 holds the bright picture's red";
    const long fresh = filtered;

    filtered = 0;
    (**obj).flags |= kObjFlagNG;
    EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj));
    EXPECT_FALSE(ng()) << "judged with the cached bright picture first";
    EXPECT_EQ(fresh, 3) << "both pictures and one capture";
    EXPECT_EQ(filtered, 2) << "the search capture and one trial capture";
    disposeExpHandle(obj);
}

// With the image cache on, a plain rectangle is captured once per picture with a margin of a
// pixel and every position cut from that capture: one filtering instead of nine for a missing
// fillet, with the same verdict. A shape of its own (an oval) captures each position.
TEST_F(FilletCheckTest, MarginWorldServesEveryPosition) {
    model::installImagingAccess();
    struct Case {
        SInt32 cache;
        SInt16 kind;
        long filtered; // the picture (when fresh) and the captures
    };
    const Case cases[] = {{0, kKindRECT, 1 + 9}, {1, kKindRECT, 1 + 1}, {1, kKindOVAL, 1 + 9}};
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefImageCache, c.cache);
        disposeExpHandle(obj); // a fresh set each time
        (**obj).kind = c.kind;
        field(0);
        long filtered = 0;
        color::colorHooks().filtering = [&](GWorldPtr, Rect, GWorldPtr, OBJ**, long) { ++filtered; };
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << c.cache << " " << c.kind;
        EXPECT_TRUE(ng()) << c.cache << " " << c.kind;
        EXPECT_EQ(SInt16((**obj).ngCode), 17) << c.cache << " " << c.kind;
        EXPECT_EQ(filtered, c.filtered) << c.cache << " " << c.kind;
    }
    disposeExpHandle(obj);
}

// The measure offset follows the place where the fillet was found: horizontal in the high byte,
// vertical in the low byte; flags bit 24 leaves it alone.
TEST_F(FilletCheckTest, MeasureOffsetOfTheGoodTrial) {
    prefs::write<SInt32>(1538, 1);
    prefs::write<SInt32>(8, 4); // passes: the search reaches 4 pixels each way
    struct Case {
        int dh, dv;
        bool keepOff;
        UInt16 expected;
    };
    const Case cases[] = {
        {0, 0, false, 0x0000}, {2, -1, false, 0x02FF}, {-3, 2, false, 0xFD02}, {2, -1, true, 0x7777}};
    for (const Case& c : cases) {
        field(255, c.dh, c.dv);
        (**obj).flags = c.keepOff ? (1u << 9 | 1u << 24) : 1u << 9;
        obj::set<UInt16>(obj, kObjMeasureOffset, 0x7777);
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << c.dh << "," << c.dv;
        EXPECT_FALSE(ng()) << c.dh << "," << c.dv;
        EXPECT_EQ(obj::get<UInt16>(obj, kObjMeasureOffset), c.expected) << c.dh << "," << c.dv;
    }
}

// With vector units an object with a shape of its own is searched through its shape's mask: the
// oval fillet is found where it lies.
TEST_F(FilletCheckTest, VectorSearchThroughTheShape) {
    gHasSSE = 1;
    prefs::write<SInt32>(1538, 1);
    prefs::write<SInt32>(8, 4);
    fieldDepth(16); // the vector search works on the 16-bit red world
    (**obj).kind = kKindOVAL;
    field(255, 2, -1);
    EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj));
    EXPECT_FALSE(ng());
    EXPECT_EQ(obj::get<UInt16>(obj, kObjMeasureOffset), 0x02FF);
}

// Spectrum mode: the red profiles decide (score s less the volume deviation |v|), in two passes;
// the second pass re-centres each picture on its position of the lowest total and re-uses the places
// that coincide with the first pass instead of comparing (and filtering) them again. With the full
// volume weight a fillet as red as taught is good, one with half or twice its red NG for its red.
TEST_F(FilletCheckTest, SpectrumTrialsAndReuse) {
    obj::set<SInt16>(obj, 44, 70); // pass mark
    struct Case {
        const char* what;
        int taught, red; // the fillet's red when taught and on the board
        UInt8 weight;    // the volume weight (high byte of the spectrum word)
        int dh;          // the board's fillet moved right
        bool expectNG;
        SInt16 code;
        long compared; // the places compared over both passes
    };
    const Case cases[] = {
        {"as taught", 255, 255, 20, 0, false, 0, 1},
        // the second pass centred on a corner place (five new places) or on a side (three); without
        // the re-use it would compare all nine again
        {"too little red", 255, 128, 20, 0, true, 17, 9 + 5},
        {"too much red", 128, 255, 20, 0, true, 18, 9 + 3},
        {"too little red, moved", 255, 128, 20, 1, true, 17, 9 + 5},
    };
    for (const Case& c : cases) {
        field(c.taught);
        teach();
        field(c.red, c.dh);
        obj::set<UInt16>(obj, 74, UInt16(c.weight << 8 | 1));
        long filtered = 0;
        color::colorHooks().filtering = [&](GWorldPtr, Rect, GWorldPtr, OBJ**, long) { ++filtered; };
        (**obj).flags = 1u << 9 | 1u << 30;
        EXPECT_TRUE(judge()) << c.what;
        EXPECT_EQ(ng(), c.expectNG) << c.what;
        EXPECT_EQ(SInt16((**obj).ngCode), c.code) << c.what;
        // besides the places, the search's capture and the picture are filtered
        EXPECT_EQ(filtered, 2 + c.compared) << c.what;
    }
}

// The volume checks: before the trials (option bit 0) and for a good object at the end (option
// bit 1); a non-zero answer is the NG code, and the end check is not asked for an NG object.
TEST_F(FilletCheckTest, VolumeChecks) {
    hooks::Hooks<inspection::MeasurePort>::Scoped measure;
    struct Case {
        UInt8 options;
        int red; // of the field's fillet
        short answer;
        long asked;
        bool expectNG;
        SInt16 code;
    };
    const Case cases[] = {
        {0x1, 255, 31, 1, true, 31}, // early: NG before any trial
        {0x1, 255, 0, 1, false, 0},  // early, content: the trials decide
        {0x2, 255, 32, 1, true, 32}, // at the end of a good object
        {0x2, 0, 32, 0, true, 17},   // an NG object is not asked
    };
    for (const Case& c : cases) {
        long asked = 0;
        inspection::measurePort().VolumeCheck = [&](OBJ**, GWorldPtr, Rect area, long*) {
            ++asked;
            EXPECT_EQ(area.left, rect.left);
            EXPECT_EQ(area.top, rect.top);
            return c.answer;
        };
        obj::set<UInt8>(obj, 206, c.options);
        obj::set<SInt16>(obj, 74, 5);
        field(c.red);
        (**obj).flags = 1u << 9;
        EXPECT_TRUE(checkObjOneFillet(nullptr, world, obj)) << int(c.options);
        EXPECT_EQ(asked, c.asked) << int(c.options);
        EXPECT_EQ(ng(), c.expectNG) << int(c.options);
        EXPECT_EQ(SInt16((**obj).ngCode), c.code) << int(c.options);
    }
}

// In analysis mode the overlay is placed, the found place framed, every trial shown and the
// direction of the best position pointed at; no trial is re-used and a taught NG sample found
// by the search does not decide before the trials. The operator's click ends the check with false;
// the overlay is hidden again at the end.
TEST_F(FilletCheckTest, AnalysisShowsTheWork) {
    hooks::Hooks<inspection::ShellPort>::Scoped shell;
    hooks::Hooks<model::PackHooks>::Scoped pack;
    ScopedValue<SInt16> analysing{Analysis, 0};
    struct Case {
        const char* what;
        bool analysis;
        long breakAt; // the shown trial at which the operator clicks, -1 never
        bool ngSample;
        Boolean result;
        long shown;
        SInt16 code;
    };
    const Case cases[] = {
        {"outside analysis nothing is shown", false, -1, false, true, 0, 17},
        {"every trial shown", true, -1, false, true, 9, 17},
        {"a click at the third trial", true, 2, false, false, 3, 19},
        {"an NG sample is tried, not taken from the search", true, -1, true, true, 1, 20},
    };
    PicHandle pic = obj::picSlot(obj, 0);
    for (const Case& c : cases) {
        inspection::test::RecordedAnalysis shownIn;
        shownIn.breakAtTrial = int(c.breakAt);
        long hidden = 0;
        inspection::shellPort().hideOverlayTVWindow = [&] { ++hidden; };
        Analysis = c.analysis ? 1 : 0;
        if (c.ngSample) (*reinterpret_cast<Handle>(pic))[39] |= 1; // the header's last reserved byte
        obj::set<SInt16>(obj, 74, 5);                              // red-level range
        field(c.ngSample ? 255 : 0);
        EXPECT_EQ(judge(), c.result) << c.what;
        EXPECT_EQ(SInt16((**obj).ngCode), c.code) << c.what;
        EXPECT_EQ(long(shownIn.trials.size()), c.shown) << c.what;
        for (const auto& t : shownIn.trials) {
            EXPECT_EQ(t.passMark, 80) << c.what;
            EXPECT_EQ(t.ticks, 12u) << c.what;
        }
        EXPECT_EQ(shownIn.overlaysPlaced, c.analysis ? 1 : 0) << c.what;
        EXPECT_EQ(shownIn.foundFrames.size(), c.analysis ? 1u : 0u) << c.what;
        for (const auto& f : shownIn.foundFrames) {
            EXPECT_EQ(f.ticks, 30u) << c.what;
            EXPECT_EQ(f.rect.left, rect.left) << c.what;
        }
        EXPECT_EQ(hidden, c.analysis ? 1 : 0) << c.what << ": the overlay is hidden however the check ends";
        // one cursor after the positions of the picture, when they all ran
        EXPECT_EQ(shownIn.cursors.size(), c.analysis && c.result && !c.ngSample ? 1u : 0u) << c.what;
    }
}

// The result as drawn: an NG object gets its score text and a red frame, in high-speed mode only
// the red frame of high-speed mode; a good object is framed; a rotated shape is not framed
// outside the stamp debugger. Every judgement adds its time to the run's total once.
TEST_F(FilletCheckTest, ResultDrawing) {
    struct Case {
        const char* what;
        int red;
        bool highSpeed;
        bool rotated;
        long texts, frames, highSpeedFrames;
    };
    const Case cases[] = {
        {"NG", 0, false, false, 1, 1, 0},
        {"NG in high-speed mode", 0, true, false, 0, 0, 1},
        {"good", 255, false, false, 0, 1, 0},
        {"good rotated shape", 255, false, true, 0, 0, 0},
    };
    Handle outline = NewHandleClear(30);
    rectPoly(reinterpret_cast<PolyHandle>(outline), &rect);
    for (const Case& c : cases) {
        auto& v = inspection::boardViewPort();
        long texts = 0, frames = 0, highSpeedFrames = 0;
        v.drawScoreText = [&](OBJ**, const char*) { ++texts; };
        v.frameResult = [&](OBJ**, Boolean) { ++frames; };
        v.frameHighSpeedNG = [&](OBJ**) { ++highSpeedFrames; };
        const SInt32 totalBefore = gTTLInspectTime;
        myConfig[kConfigHiSpeed] = c.highSpeed ? 1 : 0;
        (**obj).rollRectFlag = c.rotated ? 1 : 0;
        (**obj).rollAngle = c.rotated ? 90 : 0;
        (**obj).poly = c.rotated ? obj::toId(reinterpret_cast<PolyHandle>(outline)) : 0;
        (**obj).rect2 = Rect{0, 0, 32, 32};
        obj::set<SInt16>(obj, 74, 5);
        field(c.red);
        EXPECT_TRUE(judge()) << c.what;
        EXPECT_EQ(ng(), c.red == 0) << c.what;
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(highSpeedFrames, c.highSpeedFrames) << c.what;
        EXPECT_EQ(UInt32(gTTLInspectTime) - UInt32(totalBefore), UInt32((**obj).inspectTime))
            << c.what << ": the judgement's time counts for the board";
    }
    (**obj).poly = 0;
    (**obj).rollRectFlag = 0;
    (**obj).rollAngle = 0;
    DisposeHandle(outline);
}

// A rotated shape is judged upright: its area of the field and its picture, taught in the board's
// orientation, are both turned by its angle, and the field is put back afterwards. An object
// placed at an angle is judged on an upright copy that never goes back into the field.
TEST_F(FilletCheckTest, TurnedObjectsLeaveTheFieldAsItWas) {
    Handle outline = NewHandleClear(30);
    rectPoly(reinterpret_cast<PolyHandle>(outline), &rect);
    struct Case {
        const char* what;
        bool rotatedShape;
        SInt16 angle;
        int taughtRed, judgedRed;
        bool expectNG;
    };
    const Case cases[] = {
        {"rotated shape, fillet as taught", true, 90, 255, 255, false},
        {"rotated shape, fillet missing", true, 270, 255, 0, true},
        {"object at an angle, fillet missing", false, 90, 255, 0, true},
    };
    for (const Case& c : cases) {
        (**obj).rollRectFlag = c.rotatedShape ? 1 : 0;
        (**obj).poly = c.rotatedShape ? obj::toId(reinterpret_cast<PolyHandle>(outline)) : 0;
        (**obj).rect2 = Rect{0, 0, 32, 32}; // laid on the outline's bounds
        (**obj).rollAngle = c.angle;
        obj::set<SInt16>(obj, 74, 5);
        field(c.taughtRed, 0, 0, true);
        teach();
        field(c.judgedRed, 0, 0, true);
        const std::vector<UInt8> before = colours();
        EXPECT_TRUE(judge()) << c.what;
        EXPECT_EQ(ng(), c.expectNG) << c.what << " score " << long((**obj).score);
        EXPECT_EQ(colours(), before) << c.what << ": the field is as it was";
    }
    (**obj).poly = 0;
    (**obj).rollRectFlag = 0;
    (**obj).rollAngle = 0;
    DisposeHandle(outline);
}

// A picture the object does not hold is borrowed from its stamp; one that cannot be had is
// skipped (no picture at all: NG).
TEST_F(FilletCheckTest, PicturesBorrowedFromTheStamp) {
    hooks::Hooks<model::ObjectStoreHooks>::Scoped store;
    PicHandle own = obj::picSlot(obj, 0);
    obj::setPicSlot(obj, 0, nullptr);
    for (const bool lent : {true, false}) {
        long asked = 0;
        hooks::Hooks<model::ObjectStoreHooks>::get().getCopyObjPic = [&](OBJ**, short index) {
            ++asked;
            EXPECT_EQ(index, 0);
            return lent ? own : nullptr;
        };
        EXPECT_TRUE(judge()) << lent;
        EXPECT_EQ(ng(), !lent) << lent;
        EXPECT_GE(asked, 1) << lent;
        EXPECT_EQ(obj::picSlot(obj, 0), nullptr) << "a borrowed picture stays the stamp's";
    }
    obj::setPicSlot(obj, 0, own);
}

// The found-shift word holds where the best picture was found: vertical in the high byte,
// horizontal in the low byte, each a signed byte; by the picture finder, or in spectrum mode by the
// place where the fillet's red spectra fit the capture best.
TEST_F(FilletCheckTest, FoundShiftWord) {
    prefs::write<SInt32>(8, 4); // the search reaches 4 pixels each way
    struct Case {
        int dh, dv;
        UInt16 expected;
    };
    for (const bool spectrum : {false, true})
        for (const Case& c : {Case{0, 0, 0x0000}, Case{2, -1, 0xFF02}, Case{-3, 2, 0x02FD}}) {
            (**obj).flags = spectrum ? (1u << 9 | 1u << 30) : 1u << 9;
            field(255, c.dh, c.dv);
            obj::set<UInt16>(obj, 202, 0x7777);
            EXPECT_TRUE(judge()) << spectrum << " " << c.dh << "," << c.dv;
            EXPECT_FALSE(ng()) << spectrum << " " << c.dh << "," << c.dv;
            EXPECT_EQ(obj::get<UInt16>(obj, 202), c.expected) << spectrum << " " << c.dh << "," << c.dv;
        }
}

// Red rejection against the plain field is asked for each capture unless the object's check
// bits switch it off (bit 1 of byte 205), or the machine's switch is off.
TEST_F(FilletCheckTest, NoRejectionBit) {
    GWorldPtr plain = nullptr;
    const Rect bounds{0, 0, 120, 120};
    ASSERT_EQ(NewGWorld(&plain, 32, &bounds, nullptr, nullptr, 0), noErr);
    // The camera's field without the red emphasis, as the camera answers it without DOAL lighting.
    ScopedValue<GWorldPtr> field{gWorld, plain}, red{gRedWorldPtr, nullptr};
    ScopedValue<SInt32> doal{gHasDOAL, 0};
    static long rejections = 0;
    tasks::setJobKernel(kMPJobRejectRed, [](MPTaskRec*) {
        ++rejections;
        return SInt32(0);
    });
    struct Case {
        SInt32 machineSwitch;
        UInt8 checkBits;
        bool asked;
    };
    for (const Case& c :
         {Case{1, 0x0, true}, Case{1, 0x2, false}, Case{1, 0xFD, true}, Case{0, 0x0, false}}) {
        rejections = 0;
        prefs::write<SInt32>(1618, c.machineSwitch);
        obj::set<UInt8>(obj, 205, c.checkBits);
        EXPECT_TRUE(judge()) << int(c.checkBits);
        EXPECT_FALSE(ng()) << int(c.checkBits);
        EXPECT_EQ(rejections > 0, c.asked) << c.machineSwitch << " " << int(c.checkBits);
    }
    tasks::setJobKernel(kMPJobRejectRed, nullptr);
    DisposeGWorld(plain);
}

} // namespace
} // namespace q7n::test
