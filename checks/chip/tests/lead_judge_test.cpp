// Lead colour and gap judgement on generated ICs: a recoloured lead part, parts switched off, the
// model lead, bright bridges in gaps, the gap brightness limit, and leads split by a dark line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"

namespace lead_judge_test {
namespace {

using namespace q7n;
using namespace q7n::chip;
using q7n::chip::test::IcColour;
using q7n::chip::test::IcImage;
using q7n::chip::test::IcKind;

// Leads 10 wide, 16 long, 20 apart, on the top and bottom sides.
IcImage sop() {
    // Twelve leads on each side: the 12 leads and 11 gaps expected per side further down follow
    // from this figure.
    return q7n::chip::test::drawIc({IcKind::SOPTopBottom, 12, 20, 31});
}

// The lead dictionaries of the top side.
std::vector<plist::Value> topLeads(const std::vector<std::uint8_t>& archive,
                                   const plist::Value** sideOut = nullptr) {
    // Static so that the pointer handed out through sideOut stays valid after the return. The next
    // call overwrites the storage, so a side pointer from an earlier call must not be kept; the
    // returned leads are copies and do not depend on it.
    static std::optional<plist::Array> sides;
    sides = unarchiveICResult(archive);
    // EXPECT and not ASSERT: a fatal gtest assertion returns void and would not compile in a
    // function that returns a vector. Hence also the explicit empty return on failure.
    EXPECT_TRUE(sides);
    if (!sides) return {};
    for (const plist::Value& s : *sides)
        if (dictInteger(s, ickey::kItem) == 2) {
            if (sideOut) *sideOut = &s;
            return *s.find(ickey::kLeadFrames)->array();
        }
    ADD_FAILURE() << "no top side";
    return {};
}

// Counts a lead once whatever its flag, so a colour flag of 1 and one of 4 weigh the same.
long ngCount(const std::vector<plist::Value>& leads) {
    long n = 0;
    for (const plist::Value& l : leads) n += dictInteger(l, ickey::kLeadNG) != 0;
    return n;
}

// Each case draws a fresh IC, recolours at most one part of one top lead, and runs the whole
// check. Then the lead's flag, the error entry's channel and frame, and the silence of all the
// other leads are checked.
TEST(LeadJudge, PartsModelLeadAndChannels) {
    struct Case {
        const char* what;
        bool recolour;
        IcColour colour;
        SInt16 kindOfWorld;
        bool partThreeJudged;
        long expectedFlag; // of the recoloured lead; 0 none
    };
    const Case cases[] = {
        {"as drawn", false, {}, 0, true, 0},
        {"part 3 dark", true, {40, 40, 40}, 0, true, 1},
        {"part 3 blue, mean mode", true, {40, 40, 220}, 0, true, 1},
        {"part 3 blue, dominant colours", true, {40, 40, 220}, 5, true, 4},
        {"part 3 switched off", true, {40, 40, 40}, 0, false, 0},
    };
    // Indexes both the drawn leads and the reported ones, so the check has to report leads in the
    // order they were drawn. It must also not be the model lead, which never carries a flag.
    const int target = 4; // the recoloured lead of the top side
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IcImage im = sop();
        const Rect lead = im.leads[2][target];
        if (c.recolour) {
            // Part 3 runs from 55 % to 70 % of the lead's length from the body: rows 9 and 10 above it.
            im.fill(Rect{short(lead.bottom - 10), lead.left, short(lead.bottom - 8), lead.right}, c.colour);
        }
        vImage_Buffer b = im.buffer();
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        p.leadKindOfWorld = c.kindOfWorld;
        // Index 3 switches off the part that an error entry reports as 4: the reported number is
        // one higher than the index.
        if (!c.partThreeJudged) p.partLeadChek[3] = 0;
        const auto archive = sharedLeadCore().Check_IC(&b, &p);
        ASSERT_TRUE(archive);
        const std::vector<plist::Value> leads = topLeads(*archive);
        ASSERT_EQ(leads.size(), 12u);
        long gods = 0;
        for (std::size_t k = 0; k < leads.size(); ++k) {
            const plist::Value& l = leads[k];
            const bool god = dictInteger(l, ickey::kTempGod) == 1;
            gods += god;
            if (god) {
                EXPECT_EQ(dictInteger(l, ickey::kLeadNG), 0) << "the model lead is never NG";
            }
            const long flag = dictInteger(l, ickey::kLeadNG);
            // One odd lead must not drag the reference so far that its good neighbours are flagged
            // too.
            if (int(k) != target) {
                EXPECT_EQ(flag, 0) << "lead " << k;
                continue;
            }
            EXPECT_EQ(flag, c.expectedFlag);
            const plist::Value* errors = l.find(ickey::kLeadErrorFrames);
            // A lead without a fault has no error key at all, rather than an empty list.
            if (c.expectedFlag == 0) {
                EXPECT_FALSE(errors);
                continue;
            }
            ASSERT_TRUE(errors && errors->array());
            ASSERT_EQ(errors->array()->size(), 1u);
            const plist::Value& e = errors->array()->front();
            EXPECT_EQ(dictInteger(e, ickey::kLeadErrPart), 4);
            const double R = *e.find(ickey::kR)->number(), B = *e.find(ickey::kB)->number();
            // With flag 1 the difference is stored under red even for the part painted 40, 40,
            // 220, and blue stays 0. With flag 4 it is the other way round: the excess of blue is
            // stored and red stays 0.
            if (c.expectedFlag == 1) {
                EXPECT_LT(R, -0.25) << "the red difference, whichever channel differed";
                EXPECT_EQ(B, 0.0);
            } else {
                EXPECT_GT(B, 0.25);
                EXPECT_EQ(R, 0.0);
            }
            // The part's frame: on a top-side lead, rows from 55 % of the length above the body.
            const Rect r = rectFromFlippedValue(*e.find(ickey::kRect), im.height);
            // The lead is 16 long, so 55 % and 70 % lie 8.8 and 11.2 rows from the body; the
            // bounds of 8 and 12 are these rounded outwards.
            EXPECT_LE(r.bottom, lead.bottom - 8);
            EXPECT_GE(r.top, lead.bottom - 12);
        }
        EXPECT_EQ(gods, 1);
        EXPECT_EQ(ngCount(leads), c.expectedFlag ? 1 : 0);
    }
}

// Two changes to a drawn IC that must be told apart: bright pixels joining two leads are a gap
// error, while a dark line inside one lead must not change the number of leads.
TEST(LeadJudge, BrightBridgeAndSplitLead) {
    // A bright bridge between top leads 5 and 6: one group of bright points.
    {
        IcImage im = sop();
        const Rect a = im.leads[2][5], b = im.leads[2][6];
        // Two rows high and exactly as wide as the gap, so it touches both leads without painting
        // over either.
        im.fill(Rect{short(a.bottom - 8), a.right, short(a.bottom - 6), b.left}, IcColour{250, 250, 250});
        vImage_Buffer buf = im.buffer();
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        const auto archive = sharedLeadCore().Check_IC(&buf, &p);
        ASSERT_TRUE(archive);
        const auto sides = unarchiveICResult(*archive);
        ASSERT_TRUE(sides);
        for (const plist::Value& s : *sides) {
            const long item = dictInteger(s, ickey::kItem);
            const plist::Array& errors = *s.find(ickey::kGapErrorFrames)->array();
            // The bottom side is left as drawn and must stay without errors, which shows that the
            // bridge is booked to its own side.
            ASSERT_EQ(errors.size(), item == 2 ? 1u : 0u) << item;
            EXPECT_EQ(s.find(ickey::kGapFrames)->array()->size(), 11u)
                << "the probes between the leads of " << item;
            if (item != 2) continue;
            const Rect g = rectFromFlippedValue(errors.front(), im.height);
            // Across the gap the group only has to overlap it, since a group reaches beyond its
            // points by a margin; along the lead it has to cover both rows of the bridge.
            EXPECT_GT(g.right, a.right);
            EXPECT_LT(g.left, b.left);
            EXPECT_LE(g.top, a.bottom - 8);
            EXPECT_GE(g.bottom, a.bottom - 6);
        }
    }
    // Two halves of one lead a pixel apart are one lead.
    {
        IcImage im = sop();
        const Rect lead = im.leads[2][5];
        // For a lead over columns 0 to 9 this is column 5, leaving halves of 5 and 4 columns.
        const auto mid = short((lead.left + lead.right) / 2);
        im.fill(Rect{lead.top, mid, lead.bottom, short(mid + 1)}, q7n::chip::test::kBoard);
        vImage_Buffer buf = im.buffer();
        IC_Check_Param p;
        Default_IC_Check_Param(&p);
        const auto archive = sharedLeadCore().Check_IC(&buf, &p);
        ASSERT_TRUE(archive);
        const std::vector<plist::Value> leads = topLeads(*archive);
        // Counting the halves separately would give 13 leads.
        ASSERT_EQ(leads.size(), 12u);
        const Rect r = rectFromFlippedValue(*leads[5].find(ickey::kLeadRect), im.height);
        // The centre shows that the halves were joined and not that one was dropped: on a lead 10
        // wide, either half alone would be centred about 3 pixels off.
        EXPECT_NEAR((r.left + r.right) / 2.0, (lead.left + lead.right) / 2.0, 0.5);
    }
}

// The gap limit: the mean lead grey (64 when it is 0), lowered by 256 x GapAllowLevel.
TEST(LeadJudge, GapBrightnessLimit) {
    struct Case {
        int grey;       // the probe's pixels
        long lightness; // "leads_lightness"
        float allow;    // GapAllowLevel / 100
        bool bright;
    };
    // With lightness 120 and an allowance of 0.1 the limit is 120 - 25.6 = 94.4, so grey 100 is
    // bright, while without the allowance it is not. Lightness 0 gives the limit 64, which 100
    // exceeds and 50 does not. Grey 90 against 90 shows that a probe equal to the limit passes.
    const Case cases[] = {
        {100, 90, 0.0f, true}, {100, 120, 0.0f, false}, {100, 0, 0.0f, true},
        {50, 0, 0.0f, false},  {100, 120, 0.1f, true},  {90, 90, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grey) + " " + std::to_string(c.lightness) + " " +
                     std::to_string(c.allow));
        IcImage im;
        im.width = im.height = 40;
        im.bytes.assign(40 * 40 * 4, 255);
        im.fill(Rect{0, 0, 40, 40},
                IcColour{std::uint8_t(c.grey), std::uint8_t(c.grey), std::uint8_t(c.grey)});
        vImage_Buffer b = im.buffer();
        // A core of its own, because the limits are set directly on its fields here and must not
        // leak into the shared core.
        LeadCore core;
        core.gapAllowLevel = c.allow;
        core.gapBypassLevel = 2;
        const Rect probes[2] = {Rect{5, 10, 20, 13}, Rect{0, 0, 0, 0}};
        // The dictionary is both input and output: checkGap reads the probes and the lightness
        // from it and adds the judged frames and the errors to it.
        plist::Dict side;
        side[ickey::kItem] = 2;
        side[ickey::kGaps] = rectsAsData(probes);
        side[ickey::kLeadsLightness] = c.lightness;
        core.checkGap(&b, side);
        EXPECT_EQ(side[ickey::kGapFrames].array()->size(), 1u) << "an empty probe is not judged";
        EXPECT_EQ(side[ickey::kGapErrorFrames].array()->size(), c.bright ? 1u : 0u);
    }
    // Points: (0, 0) is none; a point inside a group widens it.
    LeadCore core;
    // With a margin of 4 the point (10, 10) opens a group from 6 to 14 both ways. The next point
    // lies inside it at horizontal 11 and moves only the right edge, to 11 + 4 = 15. The point
    // (30, 30) lies outside and opens the second group.
    const Point pts[] = {{0, 0}, {10, 10}, {10, 11}, {30, 30}};
    const std::vector<Rect> groups = core.point_group(pts, 4);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].top, 6);
    EXPECT_EQ(groups[0].left, 6);
    EXPECT_EQ(groups[0].bottom, 14);
    EXPECT_EQ(groups[0].right, 15);
    // A probe that meets a masked rectangle is emptied.
    plist::Dict side;
    const Rect probes[3] = {Rect{5, 10, 20, 13}, Rect{5, 20, 20, 23}, Rect{0, 0, 0, 0}};
    side[ickey::kGaps] = rectsAsData(probes);
    IcImage im;
    im.width = im.height = 40;
    im.bytes.assign(40 * 40 * 4, 0);
    vImage_Buffer b = im.buffer();
    // The mask covers columns 21 to 29 of rows 0 to 7. It meets the second probe (columns 20 to
    // 22, from row 5) and misses the first, which ends at column 12.
    core.rejectGap(&b, side, plist::Array{flippedRectValue(Rect{0, 21, 8, 30}, 40)});
    const std::vector<Rect> after = rectsFromData(&side[ickey::kGaps]);
    // An emptied probe keeps its place in the list, so the remaining probes keep their indices.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].right, 13);
    EXPECT_EQ(after[1].right, 0);
}

} // namespace
} // namespace lead_judge_test
