// The second and third versions of the lead-gap check on hand-drawn lead rows: the third version's
// brightness profile and its threshold, the end-lead split, the profile smoothing, the gap
// arrangement, the pitch limits of each tolerance, the learned gap count, and a working image that
// cannot be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/store_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::test::TestWorld;

// A zeroed lead-gap object over rect.
struct LgvtObject {
    explicit LgvtObject(Rect r) {
        h = NewHandleClear(kObjBaseSize);
        obj = reinterpret_cast<OBJ**>(h);
        (**obj).kind = kKindICGAP;
        (**obj).rect = r;
    }
    ~LgvtObject() {
        if (Handle list = q7n::obj::pointMem(obj)) DisposeHandle(list);
        DisposeHandle(h);
    }
    LgvtObject(const LgvtObject&) = delete;
    LgvtObject& operator=(const LgvtObject&) = delete;
    void leadLevel(SInt16 level) { (**obj).filterParam62 = SInt32(UInt16(level)); }
    Handle h = nullptr;
    OBJ** obj = nullptr;
};

// Grey of a 5-bit level as a 32-bit pixel.
std::uint32_t lgvtGrey(int level5) {
    const std::uint32_t c = std::uint32_t(level5) * 8;
    return 0xFF000000u | c << 16 | c << 8 | c;
}

// Paints whole columns [from, to) of the world with a grey level.
void lgvtColumns(TestWorld& w, int from, int to, int level5) {
    for (int h = from; h < to; ++h)
        for (int v = w.bounds().top; v < w.bounds().bottom; ++v) w.setPx(h, v, lgvtGrey(level5));
}

constexpr std::uint32_t kLgvtWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kLgvtBlack = 0xFF000000u;

// A row of 60 x 20 sampled column by column (W = 20): bright plateaus of level 31 around one test
// plateau. The scaled value of a column of level x is 20 * 160x / 4960, so the test plateau's level
// decides on which side of the threshold it falls. leadLevel 15 gives lv 0 and T = 4 (levels 6 and
// below are gaps, 7 a lead); -15 gives lv 56 and T = 15 (23 a gap, 24 a lead).
TEST(LeadGapThirdVersion, ThresholdOfTheLeadLevelOverTheColumnProfile) {
    struct Case {
        SInt16 leadLevel;
        int level5;
        bool gap;
    } cases[] = {
        {15, 6, true}, {15, 7, false}, {15, 0, true}, {-15, 23, true}, {-15, 24, false}, {-15, 31, false},
    };
    for (const Case& c : cases) {
        const Rect row{0, 0, 20, 60};
        TestWorld w(32, row);
        ASSERT_TRUE(w.ok());
        lgvtColumns(w, 0, 60, 31);
        lgvtColumns(w, 20, 40, c.level5);
        LgvtObject o(row);
        o.leadLevel(c.leadLevel);
        ICLeadGap3 gap;
        Rect r = row;
        const SInt32 leads = gap.Filtering(w.world(), o.obj, &r);
        EXPECT_EQ(gap.lineLength, 20) << c.leadLevel << " " << c.level5;
        EXPECT_EQ(gap.sampleCount, 60);
        EXPECT_EQ(gap.orientation, 0);
        // The middle of the test plateau (away from the smoothing at its edges).
        EXPECT_EQ(w.px(30, 10), c.gap ? kLgvtBlack : kLgvtWhite) << c.leadLevel << " " << c.level5;
        EXPECT_EQ(w.px(5, 10), kLgvtWhite);
        EXPECT_EQ(leads, c.gap ? 2 : 1) << c.leadLevel << " " << c.level5;
        ASSERT_EQ(gleadCount, leads);
        EXPECT_EQ(gleadRectList[0].left, 0);
        EXPECT_EQ(gleadRectList[leads - 1].right, 60);
        EXPECT_EQ(gleadRectList[0].top, 0);
        EXPECT_EQ(gleadRectList[0].bottom, 20);
    }
}

// A tall row is sampled row by row, and a row without any brightness is a failure.
TEST(LeadGapThirdVersion, TallRowsAndDarkRows) {
    const Rect tall{0, 0, 60, 20};
    TestWorld w(32, tall);
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, lgvtGrey(v >= 20 && v < 40 ? 0 : 31)); });
    LgvtObject o(tall);
    o.leadLevel(15);
    ICLeadGap3 gap;
    Rect r = tall;
    EXPECT_EQ(gap.Filtering(w.world(), o.obj, &r), 2);
    EXPECT_EQ(gap.orientation, 90);
    EXPECT_EQ(gap.lineLength, 20);
    EXPECT_EQ(w.px(10, 30), kLgvtBlack);
    // At T = 4 the smoothing lifts the dark rows next to a lead (a third of its brightness) into it.
    EXPECT_EQ(gleadRectList[0].bottom, 21);
    EXPECT_EQ(gleadRectList[1].top, 39);
    EXPECT_EQ(gleadRectList[1].left, 0);
    EXPECT_EQ(gleadRectList[1].right, 20);

    w.forEach([&](int h, int v) { w.setPx(h, v, kLgvtBlack); });
    ICLeadGap3 dark;
    EXPECT_EQ(dark.Filtering(w.world(), o.obj, &r), 0);
}

// Five leads of 10, 10, 10, 10 and N columns, each followed by 6 dark columns. With the split on,
// a2 = 2 * ((L - X) / (r - 1)): for N = 30, 2 * (40 / 4) = 20, so the last lead (30 > 20) loses its
// middle third (samples 10 to 19 of its run) and the first (10) stays whole; for N = 20, a2 = 20 is
// not below 20 and nothing is split.
TEST(LeadGapThirdVersion, EndLeadSplitCutsAnOverWideEndLead) {
    struct Case {
        int lastWidth;
        SInt16 split;
        SInt32 leads;
    } cases[] = {{30, 60, 6}, {30, 0, 5}, {30, 1, 6}, {20, 60, 5}};
    for (const Case& c : cases) {
        const short width = short(4 * 16 + c.lastWidth + 6);
        const Rect row{0, 0, 20, width};
        TestWorld w(32, row);
        ASSERT_TRUE(w.ok());
        lgvtColumns(w, 0, width, 0);
        int start = 0;
        for (int i = 0; i < 5; ++i) {
            const int lw = i == 4 ? c.lastWidth : 10;
            lgvtColumns(w, start, start + lw, 31);
            start += lw + 6;
        }
        LgvtObject o(row);
        (**o.obj).kindWord44 = c.split;
        ICLeadGap3 gap;
        Rect r = row;
        EXPECT_EQ(gap.Filtering(w.world(), o.obj, &r), c.leads) << c.lastWidth << " " << c.split;
        const int last = 64;
        if (c.leads == 6) {
            EXPECT_EQ(w.px(last + 9, 10), kLgvtWhite);
            EXPECT_EQ(w.px(last + 10, 10), kLgvtBlack);
            EXPECT_EQ(w.px(last + 19, 10), kLgvtBlack);
            EXPECT_EQ(w.px(last + 20, 10), kLgvtWhite);
        }
        EXPECT_EQ(w.px(4, 10), kLgvtWhite) << "the first lead stays whole";
        EXPECT_EQ(gleadRectList[0].left, 0);
        EXPECT_EQ(gleadRectList[0].right, 10);
    }
}

// Samples are 8 x the red sum of a line (5-bit levels); with option bit 1 a line where green or
// blue leads red by more than 3 per pixel counts a quarter of its red; shading blurs only for the
// sampling and leaves the picture as it was.
TEST(LeadGapThirdVersion, SamplesAreTheRedSumPerLine) {
    const Rect row{0, 0, 10, 4};
    struct Case {
        UInt16 options;
        SInt16 shade;
        std::vector<SInt32> samples;
    } cases[] = {
        {0, 0, {1600, 800, 800, 2480}},
        {0x0002, 0, {1600, 200, 800, 2480}},  // the green line: red 100 / 4 = 25
        {0x0002, -3, {1600, 200, 800, 2480}}, // a negative shade level reads as none
    };
    for (const Case& c : cases) {
        TestWorld w(32, row);
        ASSERT_TRUE(w.ok());
        w.forEach([&](int h, int v) {
            const std::uint32_t px[4] = {lgvtGrey(20), 0xFF000000u | 80u << 16 | 200u << 8 | 80u,
                                         lgvtGrey(10), lgvtGrey(31)};
            w.setPx(h, v, px[h]);
        });
        LgvtObject o(row);
        (**o.obj).flags204 = c.options;
        ICLeadGap3 gap;
        gap.world = w.world();
        gap.filterRect = row;
        gap.shadeLevel = c.shade;
        EXPECT_EQ(gap.GetSamples(o.obj), 4);
        EXPECT_EQ(gap.samples, c.samples) << c.options << " " << c.shade;
    }
    TestWorld w(32, Rect{0, 0, 10, 40});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, lgvtGrey(h < 20 ? 31 : 0)); });
    LgvtObject o(Rect{0, 0, 10, 40});
    ICLeadGap3 sharp, shaded;
    for (ICLeadGap3* g : {&sharp, &shaded}) {
        g->world = w.world();
        g->filterRect = Rect{0, 0, 10, 40};
    }
    shaded.shadeLevel = 9; // reads as 5
    sharp.GetSamples(o.obj);
    shaded.GetSamples(o.obj);
    EXPECT_NE(sharp.samples, shaded.samples);
    EXPECT_EQ(w.px(19, 5), lgvtGrey(31));
    EXPECT_EQ(w.px(20, 5), lgvtGrey(0)) << "the picture is put back after sampling";
}

TEST(LeadGapThirdVersion, ShadeReadSmoothsTheProfile) {
    struct Case {
        std::vector<SInt32> in;
        short passes;
        std::vector<SInt32> out;
    } cases[] = {
        {{8, 8, 8}, 1, {8, 8, 7}},
        {{0, 3, 6, 9}, 1, {0, 3, 6, 8}},
        {{9, 0, 0, 0, 9}, 1, {9, 3, 0, 3, 8}},
        {{8, 8, 8}, 2, {8, 7, 6}},
        {{0, 0}, 1, {0, 0}},
        {{8, 8, 8}, 0, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        ICLeadGap3 gap;
        gap.samples = c.in;
        gap.sampleCount = SInt32(c.in.size());
        gap.ShadeRead(c.passes);
        EXPECT_EQ(gap.samples, c.out) << c.in.size() << " " << c.passes;
    }
}

// Runs of a wide lead rectangle given as (left, width); what stays after the arrangement.
TEST(LeadGapSecondVersion, ArrangeLegsDropsNarrowRunsAndEvensTheRest) {
    struct Run {
        short left, width;
    };
    struct Case {
        const char* name;
        std::vector<Run> in;
        std::vector<Run> out; // values are the centres
    } cases[] = {
        // a = 43 / 6 = 7; the 3-wide run has h = -2, |h| not below 7 / 4 = 1: removed in the second
        // pass, leaving five runs of 8.
        {"8,8,8,8,8,3",
         {{10, 8}, {40, 8}, {70, 8}, {100, 8}, {130, 8}, {160, 3}},
         {{10, 8}, {40, 8}, {70, 8}, {100, 8}, {130, 8}}},
        // A one-pixel run goes at once; the others are all the average.
        {"8,1,8,8", {{10, 8}, {25, 1}, {40, 8}, {70, 8}}, {{10, 8}, {40, 8}, {70, 8}}},
        // Runs are inset by half their difference from the average a = 28 / 4 = 7, truncated: the 6-wide
        // ones stay, the 10-wide one loses a pixel at each end.
        {"6,6,6,10", {{10, 6}, {40, 6}, {70, 6}, {100, 10}}, {{10, 6}, {40, 6}, {70, 6}, {101, 8}}},
        {"only narrow", {{10, 1}, {40, 1}}, {}},
    };
    const Rect lead{0, 0, 20, 200};
    for (const Case& c : cases) {
        std::vector<Rect> runs(kLeadGapRuns);
        std::vector<SInt16> values(kLeadGapRuns);
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            runs[i] = Rect{0, c.in[i].left, 20, short(c.in[i].left + c.in[i].width)};
            values[i] = c.in[i].left;
        }
        short n = short(c.in.size());
        ICLeadGap2 gap;
        gap.arrangeLegs(lead, &n, runs.data(), values.data());
        ASSERT_EQ(n, short(c.out.size())) << c.name;
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(runs[i].left, c.out[i].left) << c.name << " " << i;
            EXPECT_EQ(runs[i].right - runs[i].left, c.out[i].width) << c.name << " " << i;
            EXPECT_EQ(values[i], (runs[i].left + runs[i].right) / 2) << c.name << " " << i;
        }
    }
}

// An average pitch of 20: each tolerance accepts trunc(20 t) .. trunc(20 (1 + t)), both inclusive.
TEST(LeadGapSecondVersion, PitchLimitsOfEachTolerance) {
    struct Case {
        SInt16 sum;
        int gaps;
        int tolerance;
        long average, lower, upper;
    } cases[] = {
        {80, 5, 0, 20, 10, 30}, {80, 5, 1, 20, 8, 28},
        {80, 5, 2, 20, 6, 26},  {80, 5, 3, 20, 4, 24},
        {13, 2, 0, 13, 6, 19},  {13, 2, 3, 13, 2, 15},
        {80, 1, 0, 0, 0, 0},    {-5, 2, 0, -5, -2, -7},
        {100, 4, 2, 33, 9, 42}, {SInt16(70000 - 65536), 2, 0, 4464, 2232, 6696},
    };
    for (const Case& c : cases) {
        const LeadGapPitchLimits l = leadGapPitchLimits(c.sum, c.gaps, c.tolerance);
        EXPECT_EQ(l.average, c.average) << c.sum << " " << c.gaps << " " << c.tolerance;
        EXPECT_EQ(l.lower, c.lower) << c.sum << " " << c.gaps << " " << c.tolerance;
        EXPECT_EQ(l.upper, c.upper) << c.sum << " " << c.gaps << " " << c.tolerance;
    }
}

// The second version's filter binarises the averaged row at 60 % of full scale: leads of level 25
// come out white, a board of level 5 black; its result is always 1.
TEST(LeadGapSecondVersion, FilteringBinarisesTheRow) {
    const Rect row{0, 0, 20, 60};
    TestWorld w(32, row);
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, lgvtGrey((h / 10) % 2 ? 5 : 25)); });
    LgvtObject o(row);
    ICLeadGap2 gap;
    Rect r = row;
    EXPECT_EQ(gap.Filtering(w.world(), o.obj, &r), 1);
    EXPECT_EQ(w.px(5, 10), kLgvtWhite);
    EXPECT_EQ(w.px(15, 10), kLgvtBlack);
    EXPECT_EQ(w.px(45, 10), kLgvtWhite);
}

// The settings preview outlines the rectangle (and every gap) in blue in the preview world.
TEST(LeadGapSecondVersion, PreviewOutlinesInBlue) {
    const Rect row{0, 0, 20, 60};
    TestWorld work(32, row);
    TestWorld preview(32, row);
    ASSERT_TRUE(work.ok() && preview.ok());
    work.forEach([&](int h, int v) { work.setPx(h, v, (h / 10) % 2 ? kLgvtBlack : kLgvtWhite); });
    preview.forEach([&](int h, int v) { preview.setPx(h, v, lgvtGrey(16)); });
    ICLeadGap3 gap;
    gap.wwdIsBlue2(work.world(), preview.world(), row, false);
    constexpr std::uint32_t kBlue = 0xFF0000FFu;
    EXPECT_EQ(preview.px(0, 10), kBlue);
    EXPECT_EQ(preview.px(59, 10), kBlue);
    EXPECT_EQ(preview.px(30, 0), kBlue);
    EXPECT_EQ(preview.px(30, 19), kBlue);
    EXPECT_EQ(preview.px(5, 10), lgvtGrey(16)) << "inside a lead nothing changes";
    // The first gap runs from the last lead pixel (9) to the end of the dark columns (19).
    EXPECT_EQ(preview.px(9, 10), kBlue);
    EXPECT_EQ(preview.px(19, 10), kBlue);
    EXPECT_EQ(preview.px(14, 10), lgvtGrey(16));
}

// A row of `leads` bright leads 8 wide on a pitch of `pitch` over a dark board, the gap after
// lead 4 wider by `extra`.
void lgvtLeadRow(TestWorld& w, int leads, int pitch, int extra) {
    lgvtColumns(w, w.bounds().left, w.bounds().right, 2);
    int x = 4;
    for (int i = 0; i < leads; ++i) {
        lgvtColumns(w, x, x + 8, 30);
        x += pitch + (i == 4 ? extra : 0);
    }
}

class LeadGapVersionPass : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            alerts.push_back(panel.message);
            // Not the quit button.
            return panel.buttons.size() > 1 ? panel.buttons[1].code : 2;
        };
        q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().forceQuit = [] {};
    }
    void TearDown() override {
        q7n::memory::setBudget(0);
        gQuit = 0;
    }
    std::vector<std::string> alerts;
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped restoreAlerts_;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::Scoped restoreStore_;
};

// Without memory for the working image the object fails (-1, so the run marks it NG 10) instead of
// passing unjudged; the message is shown once and the object is as it was.
TEST_F(LeadGapVersionPass, AWorkingImageThatCannotBeHadFailsTheObject) {
    const Rect field{0, 0, 60, 200};
    TestWorld w(32, field);
    ASSERT_TRUE(w.ok());
    lgvtLeadRow(w, 10, 16, 0);
    for (UInt16 version : {UInt16(0x8000), UInt16(0xC000)}) {
        LgvtObject o(Rect{10, 0, 50, 170});
        (**o.obj).filterFlags = SInt16(version | 5);
        const OBJ before = **o.obj;
        alerts.clear();
        q7n::memory::setBudget(1);
        short result = 0;
        if (version == 0x8000) {
            ICLeadGap2 gap;
            result = gap.checkLegShort(nullptr, w.world(), o.obj);
        } else {
            ICLeadGap3 gap;
            result = gap.checkLegShort(nullptr, w.world(), o.obj);
        }
        EXPECT_EQ(result, -1) << std::hex << version;
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("memory"), std::string::npos) << alerts[0];
        EXPECT_EQ(std::memcmp(&before, *o.obj, sizeof(OBJ)), 0) << "the object is left as it was";
        // With memory back the same object is judged.
        q7n::memory::setBudget(0);
        gQuit = 0;
        ICLeadGap3 again;
        EXPECT_NE(again.checkLegShort(nullptr, w.world(), o.obj), -1);
        EXPECT_EQ((**o.obj).filterParam68, SInt16(0x0201));
    }
}

// Learned gap counts on a clean row of 10 leads (9 gaps) through the third version.
TEST_F(LeadGapVersionPass, TheLearnedGapCountIsStoredThenEnforced) {
    const Rect field{0, 0, 60, 200};
    TestWorld w(32, field);
    ASSERT_TRUE(w.ok());
    lgvtLeadRow(w, 10, 16, 0);
    struct Case {
        UInt8 check, learned;
        short result;
        UInt8 learnedAfter;
        SInt8 found;
    } cases[] = {
        {1, 0, 0, 9, 0},   // not learned yet: the count is stored and the object passes
        {1, 9, 0, 9, 0},   // the same count
        {1, 7, 1, 7, 9},   // more gaps than learned: one fault and the count found
        {1, 12, 1, 12, 9}, // fewer
        {0, 7, 0, 7, 0},   // not checked
    };
    for (const Case& c : cases) {
        LgvtObject o(Rect{10, 0, 50, 170});
        (**o.obj).filterFlags = SInt16(0xC000 | 5);
        o.leadLevel(0);
        (**o.obj).kindBytes206[kObjGapExpected - 206] = c.learned;
        (**o.obj).kindBytes206[kObjGapExpected + 1 - 206] = c.check;
        (**o.obj).kindBytes206[kObjGapFound - 206] = 77;
        ICLeadGap3 gap;
        EXPECT_EQ(gap.checkLegShort(nullptr, w.world(), o.obj), c.result) << int(c.learned);
        EXPECT_EQ(gap.gapCount, 9);
        EXPECT_EQ((**o.obj).kindBytes206[kObjGapExpected - 206], c.learnedAfter) << int(c.learned);
        EXPECT_EQ(SInt8((**o.obj).kindBytes206[kObjGapFound - 206]), c.found) << int(c.learned);
    }
}

// Pitches of 16 with one of 24 between gaps 4 and 5: the average is 136 / 8 = 17, so t = 50 %
// accepts 8 .. 25 and the row passes, while 40, 30 and 20 % (upper limits 23, 22, 20) record one
// short point at the middle of the two gaps (vertical 30, horizontal (75 + 108) / 2).
TEST_F(LeadGapVersionPass, APitchOutsideTheToleranceIsAShortPoint) {
    const Rect field{0, 0, 60, 220};
    TestWorld w(32, field);
    ASSERT_TRUE(w.ok());
    lgvtLeadRow(w, 10, 16, 8);
    for (int tolerance = 0; tolerance < 4; ++tolerance) {
        LgvtObject o(Rect{10, 0, 50, 200});
        (**o.obj).filterFlags = SInt16(0xC000 | 5 | tolerance << 12);
        o.leadLevel(0);
        ICLeadGap3 gap;
        const short expected = tolerance == 0 ? 0 : 1;
        EXPECT_EQ(gap.checkLegShort(nullptr, w.world(), o.obj), expected) << tolerance;
        Handle list = q7n::obj::pointMem(o.obj);
        if (expected == 0) {
            EXPECT_EQ(list, nullptr) << tolerance;
            continue;
        }
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(GetHandleSize(list), long(sizeof(LegShortInfo)));
        LegShortInfo e;
        std::memcpy(&e, *list, sizeof e);
        EXPECT_EQ(e.type, 2);
        EXPECT_EQ(e.rect.top, 30);
        EXPECT_EQ(e.rect.left, 91);
    }
}

// A bright bridge across the middle of gap 2 is one fault, in both versions, with and without the
// gap revision; the settings preview's pass (analysis and preview on a copy) finds the same gaps
// and leaves the gap count for the panel.
TEST_F(LeadGapVersionPass, ABridgedGapIsOneFaultInBothVersions) {
    const Rect field{0, 0, 60, 200};
    TestWorld w(32, field);
    ASSERT_TRUE(w.ok());
    lgvtLeadRow(w, 10, 16, 0);
    // Gap 2 lies between the leads at 36 and 52: columns 44..51, bridged on rows 20..23 (above the
    // middle line the gaps are counted on).
    for (int h = 43; h < 53; ++h)
        for (int v = 20; v < 24; ++v) w.setPx(h, v, lgvtGrey(30));
    struct Case {
        UInt16 flags;
        UInt16 options;
    } cases[] = {{0xC005, 0}, {0x8005, 0}, {0xC005, 0x0002}, {0xC205, 0x0001}};
    for (const Case& c : cases) {
        LgvtObject o(Rect{10, 0, 50, 170});
        (**o.obj).filterFlags = SInt16(c.flags);
        (**o.obj).flags204 = c.options;
        o.leadLevel(0);
        ICLeadGap3 third;
        ICLeadGap2 second;
        ICLeadGap2& gap = (c.flags & 0x4000) ? third : second;
        EXPECT_EQ(gap.checkLegShort(nullptr, w.world(), o.obj), 1) << std::hex << c.flags << " " << c.options;
        EXPECT_EQ(gap.gapCount, 9) << std::hex << c.flags << " " << c.options;
        Handle list = q7n::obj::pointMem(o.obj);
        ASSERT_NE(list, nullptr);
        LegShortInfo e;
        std::memcpy(&e, *list, sizeof e);
        EXPECT_EQ(e.type, 2);
        EXPECT_EQ(e.rect.top, 20) << "one row below the lowest dark row reached";
        EXPECT_EQ(e.rect.left, 47) << "on the gap's middle column";
    }

    LgvtObject o(Rect{10, 0, 50, 170});
    (**o.obj).filterFlags = SInt16(0xC005);
    Rect lead{10, 0, 50, 170};
    TestWorld copy(32, lead);
    ASSERT_TRUE(copy.ok());
    CopyBits(reinterpret_cast<BitMap*>(*GetGWorldPixMap(w.world())),
             reinterpret_cast<BitMap*>(*GetGWorldPixMap(copy.world())), &lead, &lead, srcCopy, nullptr);
    // The panel's pass refreshes its copy from the current image world.
    q7n::test::ScopedValue current(gWorld, w.world());
    ICLeadGap3 preview;
    EXPECT_EQ(preview.checkLegShortSub(copy.world(), o.obj, &lead, 1, 0, 1), 1);
    EXPECT_EQ(preview.gapCount, 9);
}

// A bright body edge over the lower half of the row lifts every gap line above the threshold, so
// the pass finds no gaps; with the gap revision on, the band is replaced by the lead pattern above
// it and the row passes with its 9 gaps. A revision on a row without a bright band changes nothing.
TEST_F(LeadGapVersionPass, TheGapRevisionRepairsABodyEdgeAtTheRowsEnd) {
    struct Case {
        bool band;
        UInt16 options;
        short result;
    } cases[] = {{true, 0, 0x7fff}, {true, 0x0002, 0}, {false, 0x0002, 0}};
    for (const Case& c : cases) {
        const Rect field{0, 0, 60, 200};
        TestWorld w(32, field);
        ASSERT_TRUE(w.ok());
        lgvtLeadRow(w, 10, 16, 0);
        if (c.band)
            for (int v = 30; v < 50; ++v)
                for (int h = 0; h < 200; ++h) w.setPx(h, v, lgvtGrey(31));
        LgvtObject o(Rect{10, 0, 50, 170});
        (**o.obj).filterFlags = SInt16(0xC005);
        (**o.obj).flags204 = c.options;
        o.leadLevel(0);
        ICLeadGap3 gap;
        EXPECT_EQ(gap.checkLegShort(nullptr, w.world(), o.obj), c.result) << c.band << " " << c.options;
        if (c.result == 0) {
            EXPECT_EQ(gap.gapCount, 9) << c.band;
        }
    }
}

} // namespace
