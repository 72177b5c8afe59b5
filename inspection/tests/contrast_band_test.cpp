// The hardest contrast curve hands the rectangle to the run's band binarisation, as the start-up
// list registers it.
#include <gtest/gtest.h>

#include "imaging/filters/contrast.h"
#include "inspection/marker_kernels.h"
#include "platform/toolbox/tests/qd_test_world.h"

using q7n::test::TestWorld;

TEST(ContrastBand, HardestCurveBinarisesAtLevel46) {
    // s = -15, t = 0: level (15 - 0) * 100 / 32 = 46, threshold 46 * 31 / 100 = 14 on the 5-bit
    // scale: a mean of 14 is white, 13 black; pixels outside the rectangle stay.
    q7n::hooks::Hooks<q7n::filters::ContrastHooks>::Scoped restore;
    q7n::filters::contrastHooks().toBandWhite = toBandWhite;
    TestWorld w16(16, Rect{0, 0, 1, 3}), w32(32, Rect{0, 0, 1, 3});
    w16.setPx(0, 0, 14u << 10 | 14u << 5 | 14u);
    w16.setPx(1, 0, 13u << 10 | 14u << 5 | 12u);
    w16.setPx(2, 0, 1u);
    w32.setPx(0, 0, 0x00707070u); // 112 >> 3 = 14
    w32.setPx(1, 0, 0x00686868u); // 13
    w32.setPx(2, 0, 0x00010203u);
    const long code = long(std::uint32_t(std::uint16_t(-15)) << 16);
    HiContrast(GetGWorldPixMap(w16.world()), Rect{0, 0, 1, 2}, 0, code);
    HiContrast(GetGWorldPixMap(w32.world()), Rect{0, 0, 1, 2}, 0, code);
    EXPECT_EQ(w16.px(0, 0), 0x7FFFu);
    EXPECT_EQ(w16.px(1, 0), 0u);
    EXPECT_EQ(w16.px(2, 0), 1u);
    EXPECT_EQ(w32.px(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(w32.px(1, 0), 0xFF000000u);
    EXPECT_EQ(w32.px(2, 0), 0x00010203u);
}
