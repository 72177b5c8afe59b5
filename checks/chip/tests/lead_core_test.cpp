// Known answers of the lead core on generated ICs: the leads found on every side, their places,
// the body, the balances, and the cases where a direction or the whole check must find nothing.
#include <gtest/gtest.h>

#include <algorithm>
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
        for (int n : {6, 9, 12, 16, 24, 40})
            for (int p : {6, 7, 8, 10, 12, 15, 20}) specs.push_back(IcSpec{kind, n, p, seed++});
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

} // namespace
} // namespace lead_core_test
