// Known answers of the lead core on generated ICs: the leads found on every side, their places,
// the body, the balances, and the cases where a direction or the whole check must find nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/lead_core.h"
#include "checks/chip/tests/ic_images.h"
#include "model/stamps/stamp_copy.h"

namespace lead_core_test {
namespace {

using namespace q7n;
using namespace q7n::chip;
using q7n::chip::test::IcImage;
using q7n::chip::test::IcKind;
using q7n::chip::test::IcSpec;

IC_Check_Param defaults() {
    IC_Check_Param p;
    Default_IC_Check_Param(&p);
    return p;
}

// The sides of a result by item.
struct Found {
    bool present[4] = {false, false, false, false};
    plist::Value side[4];
};

Found sidesOf(const std::vector<std::uint8_t>& archive) {
    Found f;
    const auto sides = unarchiveICResult(archive);
    EXPECT_TRUE(sides);
    if (!sides) return f;
    for (const plist::Value& s : *sides) {
        const long item = dictInteger(s, ickey::kItem, -1);
        if (item < 0 || item > 3) continue;
        EXPECT_FALSE(f.present[item]) << "one dictionary per side";
        f.present[item] = true;
        f.side[item] = s;
    }
    return f;
}

// Lead centres along the side, in image coordinates, from the archived flipped rectangles.
std::vector<double> centresOf(const plist::Value& side, int item, int imageHeight) {
    std::vector<double> out;
    const plist::Value* frames = side.find(ickey::kLeadFrames);
    if (!frames || !frames->array()) return out;
    for (const plist::Value& lead : *frames->array()) {
        const Rect r = rectFromFlippedValue(*lead.find(ickey::kLeadRect), imageHeight);
        out.push_back(IcImage::centreAlong(r, item));
    }
    return out;
}

const char* kindName(IcKind k) {
    return k == IcKind::QFP ? "QFP" : (k == IcKind::SOPTopBottom ? "SOP top/bottom" : "SOP left/right");
}

TEST(LeadCoreKnownAnswers, EverySideFoundWithItsLeadsAndBody) {
    std::vector<IcSpec> specs;
    unsigned seed = 1;
    for (IcKind kind : {IcKind::QFP, IcKind::SOPTopBottom, IcKind::SOPLeftRight})
        for (int n : {6, 9, 16, 24, 40})
            for (int p : {6, 7, 10, 15, 20}) specs.push_back(IcSpec{kind, n, p, seed++});
    for (const IcSpec& s : specs) {
        SCOPED_TRACE(std::string(kindName(s.kind)) + " leads " + std::to_string(s.leads) + " pitch " +
                     std::to_string(s.pitch));
        IcImage im = q7n::chip::test::drawIc(s);
        const std::vector<std::uint8_t> before = im.bytes;
        vImage_Buffer b = im.buffer();
        IC_Check_Param p = defaults();
        const auto archive = sharedLeadCore().Check_IC(&b, &p);
        EXPECT_TRUE(archive);
        if (!archive) continue;
        EXPECT_EQ(im.bytes, before) << "the check image is never written";
        const Found f = sidesOf(*archive);
        for (int item = 0; item < 4; ++item) {
            SCOPED_TRACE("item " + std::to_string(item));
            const auto& drawn = im.leads[std::size_t(item)];
            ASSERT_EQ(f.present[item], !drawn.empty());
            if (drawn.empty()) continue;
            EXPECT_EQ(dictInteger(f.side[item], ickey::kNum), long(drawn.size()));
            EXPECT_EQ(dictInteger(f.side[item], ickey::kNumofLeadResult), long(drawn.size()));
            const std::vector<double> centres = centresOf(f.side[item], item, im.height);
            ASSERT_EQ(centres.size(), drawn.size());
            for (std::size_t k = 0; k < drawn.size(); ++k)
                EXPECT_NEAR(centres[k], IcImage::centreAlong(drawn[k], item), 0.5) << "lead " << k;
            const plist::Geometry* size = f.side[item].find(ickey::kVimSize)->geometry();
            ASSERT_TRUE(size);
            EXPECT_EQ(size->width, im.width);
            EXPECT_EQ(size->height, im.height);
            EXPECT_FALSE(f.side[item].find(ickey::kLeads)) << "removed before archiving";
            EXPECT_FALSE(f.side[item].find(ickey::kGaps));
        }
        // The body, shrunk by 5; an SOP's body reaches the image edges across its lead rows.
        const Rect& B = im.body;
        const bool tb = s.kind != IcKind::SOPLeftRight, lr = s.kind != IcKind::SOPTopBottom;
        if (tb) {
            EXPECT_NEAR(p.bodyRect.top, B.top + 5, 1);
            EXPECT_NEAR(p.bodyRect.bottom, B.bottom - 5, 1);
        }
        if (lr) {
            EXPECT_NEAR(p.bodyRect.left, B.left + 5, 1);
            EXPECT_NEAR(p.bodyRect.right, B.right - 5, 1);
        }
        EXPECT_EQ(p.leadBalanceLR, lr ? 100 : 0);
        EXPECT_EQ(p.leadBalanceTB, tb ? 100 : 0);
    }
}

// A copy of the image's columns from x0 on.
IcImage cropLeft(const IcImage& im, int x0) {
    IcImage out;
    out.width = im.width - x0;
    out.height = im.height;
    out.bytes.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    for (int y = 0; y < im.height; ++y)
        std::memcpy(out.bytes.data() + std::size_t(y) * std::size_t(out.width) * 4,
                    im.bytes.data() + (std::size_t(y) * std::size_t(im.width) + std::size_t(x0)) * 4,
                    std::size_t(out.width) * 4);
    return out;
}

TEST(LeadCoreKnownAnswers, DetectTypesEdgesAndAngles) {
    IcImage qfp = q7n::chip::test::drawIc({IcKind::QFP, 12, 10, 21});
    vImage_Buffer b = qfp.buffer();
    struct Case {
        SInt16 detectType;
        bool sides[4];
    };
    const Case cases[] = {
        {1, {true, true, true, true}},     {2, {true, true, false, false}},   {3, {false, false, true, true}},
        {4, {false, false, false, false}}, {0, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detectType);
        IC_Check_Param p = defaults();
        p.IC_DetectType = c.detectType;
        const auto archive = sharedLeadCore().Check_IC(&b, &p);
        const bool any = c.sides[0] || c.sides[2];
        ASSERT_EQ(bool(archive), any);
        if (!archive) {
            EXPECT_EQ(p.bodyRect.bottom, 0) << "nothing found: no body";
            EXPECT_EQ(p.leadBalanceLR, 0);
            EXPECT_EQ(p.leadBalanceTB, 0);
            continue;
        }
        const Found f = sidesOf(*archive);
        for (int item = 0; item < 4; ++item) EXPECT_EQ(f.present[item], c.sides[item]) << item;
    }

    // A body on the left image edge: no left side, the right one still found.
    IcImage cut = cropLeft(qfp, qfp.body.left);
    vImage_Buffer cb = cut.buffer();
    IC_Check_Param p = defaults();
    const auto archive = sharedLeadCore().Check_IC(&cb, &p);
    ASSERT_TRUE(archive);
    const Found f = sidesOf(*archive);
    EXPECT_FALSE(f.present[0]);
    EXPECT_TRUE(f.present[1]);
    EXPECT_EQ(dictInteger(f.side[1], ickey::kNum), 12);
    EXPECT_EQ(p.leadBalanceLR, 0) << "no balance without a pair";

    // The placement angle of a turned object is copied into every side.
    for (short flag : {short(1), short(3)}) {
        IC_Check_Param q = defaults();
        q.objAngle = rollFlag2Angle(flag);
        const auto turned = sharedLeadCore().Check_IC(&b, &q);
        ASSERT_TRUE(turned);
        const auto sides = unarchiveICResult(*turned);
        ASSERT_TRUE(sides);
        for (const plist::Value& side : *sides)
            EXPECT_EQ(dictInteger(side, ickey::kObjAngle), flag == 1 ? 90 : 270);
    }
}

// A striped image: rows 0..99 at `hz` cycles across, rows 100..199 at `hz2` slightly weaker.
IcImage stripes(int hz, int hz2) {
    IcImage im;
    im.width = 512;
    im.height = 200;
    im.bytes.assign(std::size_t(im.width) * std::size_t(im.height) * 4, 255);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const bool first = y < 100;
            const double a = first ? 60.0 : 54.0;
            const double v = 128 + a * std::sin(2 * M_PI * (first ? hz : hz2) * x / im.width);
            std::uint8_t* p = im.px(x, y);
            p[1] = p[2] = p[3] = std::uint8_t(std::lround(v));
        }
    return im;
}

// Rows 0 to knees - 1 at `hz` cycles across (the knees and heels of a lead row) and the next `toes`
// rows slightly stronger at `toeHz` (the toes, whose dark fillets between two bright pad edges
// cancel the lead frequency); the rest flat.
IcImage kneesAndToes(int hz, int knees, int toeHz, int toes) {
    IcImage im;
    im.width = 512;
    im.height = 200;
    im.bytes.assign(std::size_t(im.width) * std::size_t(im.height) * 4, 255);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            double v = 128;
            if (y < knees)
                v += 54.0 * std::sin(2 * M_PI * hz * x / im.width);
            else if (y < knees + toes)
                v += 60.0 * std::sin(2 * M_PI * toeHz * x / im.width);
            std::uint8_t* p = im.px(x, y);
            p[1] = p[2] = p[3] = std::uint8_t(std::lround(v));
        }
    return im;
}

TEST(LeadCoreWaveforms, HarmonicsNarrowImagesAndMerging) {
    LeadCore& core = sharedLeadCore();
    // A second frequency at 2H of comparable strength is the harmonic: one band at H remains.
    {
        IcImage im = stripes(20, 40);
        vImage_Buffer b = im.buffer();
        std::vector<WaveResult> wave = core.GetLeadXY(&b);
        const auto bands = core.FindLead(&b, &b, wave, 0);
        ASSERT_TRUE(bands);
        ASSERT_EQ(bands->size(), 1u);
        EXPECT_EQ(dictInteger(bands->front(), ickey::kMaxHz), 20);
        const Rect r = rectsFromData(bands->front().find(ickey::kBandRect)).front();
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, 100);
        EXPECT_EQ(r.right, 512);
    }
    // Fewer rows ringing more strongly at the third harmonic of the rows of most leads (or next to
    // it): the band is one at the lead frequency over both.
    for (const int toeHz : {60, 61}) {
        SCOPED_TRACE(toeHz);
        IcImage im = kneesAndToes(20, 30, toeHz, 26);
        vImage_Buffer b = im.buffer();
        std::vector<WaveResult> wave = core.GetLeadXY(&b);
        const auto bands = core.FindLead(&b, &b, wave, 0);
        ASSERT_TRUE(bands);
        ASSERT_EQ(bands->size(), 1u);
        EXPECT_EQ(dictInteger(bands->front(), ickey::kMaxHz), 20);
        const Rect r = rectsFromData(bands->front().find(ickey::kBandRect)).front();
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, 56);
    }
    // At 2H + 2 it is an unrelated second pattern: nothing.
    {
        IcImage im = stripes(20, 42);
        vImage_Buffer b = im.buffer();
        std::vector<WaveResult> wave = core.GetLeadXY(&b);
        EXPECT_FALSE(core.FindLead(&b, &b, wave, 0));
    }
    // One pixel wide: frequency 0 everywhere, and no result.
    {
        IcImage im = q7n::chip::test::drawIc({IcKind::QFP, 12, 10, 22});
        vImage_Buffer narrow = im.buffer();
        narrow.width = 1;
        for (const WaveResult& w : core.GetLeadXY(&narrow)) {
            EXPECT_EQ(w.hz, 0);
            EXPECT_EQ(w.norm, 0.0f);
        }
        IC_Check_Param p = defaults();
        EXPECT_FALSE(core.Check_IC(&narrow, &p));
        // A uniform row has no frequency either.
        IcImage flat = stripes(0, 0);
        vImage_Buffer fb = flat.buffer();
        for (const WaveResult& w : core.GetLeadXY(&fb)) EXPECT_EQ(w.hz, 0);
    }
    // Narrow profiles and strips give no lead rather than a division by zero.
    {
        const float one[1] = {1.0f};
        EXPECT_EQ(core.TestWaveHz(std::span<const float>(one, 1)), 0);
        float p1[1] = {1.0f};
        EXPECT_EQ(core.leadLPF(std::span<float>(p1, 1), 8), 0);
        IcImage im = q7n::chip::test::drawIc({IcKind::SOPTopBottom, 6, 10, 23});
        vImage_Buffer b = im.buffer();
        plist::Array sides;
        EXPECT_EQ(core.GetLeadRect(&b, Rect{0, 10, 10, 11}, 0, sides, 2), 0);
        EXPECT_EQ(core.GetLeadRect(&b, Rect{0, 10, 1, 60}, 1, sides, 0), 0);
        EXPECT_TRUE(sides.empty());
    }
    // Rows alternating between H and H + 1 become one frequency; equal rows keep their row order.
    {
        std::vector<WaveResult> wave;
        for (int r = 0; r < 40; ++r) wave.push_back(WaveResult{39 - r, r % 2 ? 11 : 10, 0, 0, 0.5f, 0.3f});
        int byCount = 1;
        float norm = 0;
        const int hz = core.GetBestHz(wave, &byCount, &norm);
        EXPECT_EQ(hz, 11) << "equal counts: the earlier (higher) frequency";
        EXPECT_EQ(byCount, 40);
        EXPECT_FLOAT_EQ(norm, 0.5f);
        for (std::size_t i = 0; i < wave.size(); ++i) {
            EXPECT_EQ(wave[i].hz, 11);
            EXPECT_EQ(wave[i].row, int(i)) << "ties by ascending row";
        }
    }
}

// Clustering with slots that never get a member: they are skipped, never divided by.
TEST(LeadCoreWaveforms, ClusteringSkipsEmptySlots) {
    LeadCore& core = sharedLeadCore();
    std::vector<WaveResult> wave;
    for (int r = 0; r < 100; ++r) {
        const bool band = (r >= 10 && r < 30) || (r >= 60 && r < 75);
        wave.push_back(
            WaveResult{r, band ? 12 : 0, band ? (r < 50 ? 1 : 2) : 0, 0, band ? 0.1f : 0.0f, 0.5f});
    }
    sortWaveResult_block(wave);
    std::array<LeadArea, 7> areas{};
    EXPECT_EQ(core.clustering(wave, 12, areas), 2);
    EXPECT_EQ(areas[0].x, 10);
    EXPECT_EQ(areas[0].y, 29);
    EXPECT_EQ(areas[1].x, 60);
    EXPECT_EQ(areas[1].y, 74);
    for (int k = 2; k < 7; ++k) {
        EXPECT_EQ(areas[std::size_t(k)].x, 0);
        EXPECT_EQ(areas[std::size_t(k)].y, 0);
    }
    // Two clusters closer than the union level become one.
    std::vector<WaveResult> near;
    for (int r = 0; r < 100; ++r) {
        const bool band = (r >= 10 && r < 30) || (r >= 35 && r < 50);
        near.push_back(
            WaveResult{r, band ? 12 : 0, band ? (r < 32 ? 1 : 2) : 0, 0, band ? 0.1f : 0.0f, 0.5f});
    }
    sortWaveResult_block(near);
    areas = {};
    EXPECT_EQ(core.clustering(near, 12, areas), 1);
}

// The single-strip variant: the whole image is one row of leads.
TEST(LeadCoreKnownAnswers, LeadArrayOfAWholeStrip) {
    IcImage sop = q7n::chip::test::drawIc({IcKind::SOPTopBottom, 12, 12, 41});
    IcImage strip;
    strip.width = sop.width;
    strip.height = sop.body.top;
    strip.bytes.assign(sop.bytes.begin(), sop.bytes.begin() + std::ptrdiff_t(strip.width) * strip.height * 4);
    const std::vector<std::uint8_t> before = strip.bytes;
    vImage_Buffer b = strip.buffer();
    IC_Check_Param p = defaults();
    const auto archive = sharedLeadCore().Check_LeadArray(&b, &p);
    ASSERT_TRUE(archive);
    const auto sides = unarchiveICResult(*archive);
    ASSERT_TRUE(sides);
    ASSERT_EQ(sides->size(), 1u);
    EXPECT_EQ(dictInteger(sides->front(), ickey::kItem), -1);
    EXPECT_EQ(dictInteger(sides->front(), ickey::kNum), 12);
    EXPECT_FALSE(sides->front().find(ickey::kNumofLeadResult));
    const std::vector<double> centres = centresOf(sides->front(), 2, strip.height);
    ASSERT_EQ(centres.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_NEAR(centres[k], IcImage::centreAlong(sop.leads[2][k], 2), 0.5);
    // The judged copy comes back with the leads outlined in yellow and the probes between them in
    // cyan; no NG mark (red) on a clean strip.
    int yellow = 0, cyan = 0, red = 0;
    for (std::size_t i = 0; i < strip.bytes.size(); i += 4) {
        const std::uint8_t* px = strip.bytes.data() + i;
        yellow += px[1] == 255 && px[2] == 255 && px[3] == 0;
        cyan += px[1] == 0 && px[2] == 255 && px[3] == 255;
        red += px[1] == 255 && px[2] == 0 && px[3] == 0;
    }
    EXPECT_GT(yellow, 12 * 20);
    EXPECT_GT(cyan, 11 * 4);
    EXPECT_EQ(red, 0);
    EXPECT_NE(strip.bytes, before);
}

} // namespace
} // namespace lead_core_test
