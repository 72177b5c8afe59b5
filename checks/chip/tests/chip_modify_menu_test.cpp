// The chip editor's modify rules: the offered corrections of a judged record in menu order, the
// reference-colour blend and the angle limit a measured angle needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/chip_modify_menu.h"

namespace q7n::test::chipmodify {
namespace {

using namespace q7n::chip;

// One judged record in brief and the menu expected for it; keys and tags run in parallel, one
// entry per offered choice.
struct ChoiceCase {
    const char* name;
    int colourFails[5]; // regions whose colour failed
    bool bodySizeFails;
    SInt16 angle, shift;
    bool sizeChange;
    std::vector<std::string> keys;
    // Each tag is a bit or a sum of bits: the failing fillets and electrodes share one entry, so
    // two of them give 80 = 16 + 64.
    std::vector<SInt32> tags;
};

TEST(ChipModifyMenu, ChoicesFollowTheFailingJudgementsInMenuOrder) {
    const ChoiceCase cases[] = {
        {"nothing", {0, 0, 0, 0, 0}, false, 0, 0, false, {}, {}},
        {"body colour", {0, 0, 1, 0, 0}, false, 0, 0, false, {"add_body_color"}, {1}},
        {"left fillet and right pole", {1, 0, 0, 1, 0}, false, 0, 0, false, {"aid_refColor"}, {80}},
        {"every region's colour",
         {1, 1, 1, 1, 1},
         false,
         0,
         0,
         false,
         {"add_body_color", "aid_refColor"},
         {1, 16 + 32 + 64 + 128}},
        {"size, angle, shift and size change",
         {0, 0, 0, 0, 0},
         true,
         -5,
         7,
         true,
         {"update_area_limit", "update_angle_limit", "update_shift_limit", "chip_size_change"},
         {2, 4, 8, SInt32(1) << 30}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chip judged;
        // Clearing the record leaves the other regions' size_match at 0, which must not add a
        // choice.
        std::memset(&judged, 0, sizeof judged);
        // The sign carries the verdict: a negative match is a failure, a positive one a pass.
        for (int i = 0; i < 5; ++i) judged.result[i].color_match = SInt16(c.colourFails[i] ? -400 : 120);
        judged.result[kChipBody].size_match = SInt16(c.bodySizeFails ? -700 : 950);
        std::vector<std::string> keys;
        std::vector<SInt32> tags;
        for (const ChipModifyChoice& choice : chipModifyChoices(judged, c.angle, c.shift, c.sizeChange)) {
            keys.push_back(choice.key);
            tags.push_back(choice.tag);
        }
        // Comparing whole vectors checks order and count too, so an extra or swapped choice fails.
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(tags, c.tags);
    }
    // The tags above are all positive, up to bit 30, so a negative value cannot equal any sum of
    // them.
    EXPECT_LT(kChipModifyAllUpdate, 0);
}

TEST(ChipModifyMenu, BlendMovesAFifthTowardsTheMeasuredColourAndAngleLimitsRoundUp) {
    // A fifth of the gap: 200 + (100 - 200) / 5 = 180.
    EXPECT_EQ(blendRefColor(200, 100), 180);
    EXPECT_EQ(blendRefColor(100, 200), 120);
    EXPECT_EQ(blendRefColor(255, 255), 255);
    EXPECT_EQ(blendRefColor(0, 3), 1); // 0.6 rounds to 1
    // Repeated blends come ever closer to the measured colour and never pass it.
    UInt8 c = 200;
    for (int i = 0; i < 20; ++i) {
        const UInt8 next = blendRefColor(c, 100);
        EXPECT_LE(next, c);
        EXPECT_GE(next, 100);
        c = next;
    }
    // Rounding stops the approach early: 102 blends to 101.6, which rounds back to 102, so exactly
    // 100 is not demanded.
    EXPECT_LE(c, 103);

    // The sign is dropped before rounding up: -0.1 needs 1, while a whole -3.0 stays at 3.
    const struct {
        double theta;
        SInt16 limit;
    } angles[] = {{3.2, 4}, {-3.0, 3}, {0.0, 0}, {-0.1, 1}, {89.99, 90}};
    for (const auto& a : angles) EXPECT_EQ(chipAngleLimitFor(a.theta), a.limit) << a.theta;
}

} // namespace
} // namespace q7n::test::chipmodify
