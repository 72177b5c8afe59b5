// The generated lead rows of a camera field (16- and 32-bit, 6 to 40 leads, pitch 6 to 20 pixels,
// noise, turned by quarter turns) that the lead-gap checks are judged on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "checks/chip/chip.h"
#include "checks/chip/tests/lead_rows.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/marker_kernels.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"

namespace {

using q7n::test::LeadRow;
using q7n::test::LeadRowSpec;
using q7n::test::makeLeadRow;

// The generated rows as the checks see them once binarised: one gap between each two leads at the
// row's pitch along the middle line, and a bridge that leaves the middle line open but closes its
// gap further along the leads.
TEST(LeadRows, BinarisedRowsShowTheirGapsAndBridges) {
    for (short depth : {short(16), short(32)})
        for (int angle : {0, 90, 180, 270})
            for (int leads : {6, 17, 40})
                for (int pitch : {6, 11, 20}) {
                    LeadRowSpec s;
                    s.depth = depth;
                    s.angle = angle;
                    s.leads = leads;
                    s.pitch = pitch;
                    s.bridges = {leads / 2};
                    s.seed = unsigned(leads * pitch + angle);
                    SCOPED_TRACE(std::to_string(depth) + "-bit " + std::to_string(leads) + " leads at " +
                                 std::to_string(pitch) + " turned " + std::to_string(angle));
                    LeadRow row = makeLeadRow(s);
                    ASSERT_NE(row.world, nullptr);
                    PixMapHandle pm = GetGWorldPixMap(row.world);
                    toBandWhite(pm, &row.row, 4, 50, 0, 0, 0);
                    std::vector<Rect> runs(kLeadGapRuns);
                    std::vector<SInt16> values(kLeadGapRuns);
                    ICLeadGap gap;
                    ASSERT_EQ(gap.countLegs(pm, row.row, runs.data(), values.data()), row.gaps);
                    for (int i = 1; i < row.gaps; ++i) EXPECT_EQ(values[i] - values[i - 1], pitch) << i;
                    // the bridged gap's run holds the bridge across the row
                    const LeadRow::Bridge& b = row.bridges[0];
                    const bool wide = row.row.right - row.row.left > row.row.bottom - row.row.top;
                    const Rect& r =
                        runs[std::size_t(angle == 0 || angle == 90 ? leads / 2 : row.gaps - 1 - leads / 2)];
                    if (wide) {
                        EXPECT_GE(b.h, r.left);
                        EXPECT_LE(b.h, r.right);
                    } else {
                        EXPECT_GE(b.v, r.top);
                        EXPECT_LE(b.v, r.bottom);
                    }
                    // the bridge is white after binarisation
                    const UInt8* p = pixelAddress(pm, int(b.h), int(b.v));
                    EXPECT_TRUE(depth == 16 ? load16(p) == 0x7FFF : load32(p) == 0xFFFFFFFF);
                }
}

} // namespace
