// Lead-gap objects judged by the run's per-object judgement over generated lead rows of a camera
// field (16- and 32-bit, 6 to 40 leads, pitch 6 to 20 pixels, noise, turned by quarter turns),
// with objects of each version: what the run makes of a clean row, a bridged gap, more gaps than
// learned and a work image that cannot be made.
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

constexpr UInt16 kVersions[] = {0x0000, 0x8005, 0xC005};

class LeadGapRun : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        std::memcpy(savedConfig, myConfig, sizeof myConfig);
        std::memset(myConfig, 0, sizeof myConfig);
        myConfig[3] = 1; // retries on: no NG picture outside a repeat pass
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        Analysis = 0;
        q7n::inspection::registerObjectChecks();
        // the run's judgement reaches the check as the application registers it
        q7n::inspection::shellPort().pauseButtonOn = [] { return false; };
        // The run keeps its working state from the first judgement to the end of the process; made
        // here, it is not counted against the test that happens to judge first.
        static bool warmed = false;
        if (!warmed) {
            warmed = true;
            {
                LeadRow row = makeLeadRow(LeadRowSpec{});
                judge(row, gapObject(row, kVersions[1]));
            }
            gWorld = savedWorld;
            gVDWorld = savedVDWorld;
            q7n::model::resetProgramState();
            // the preference record made above goes again before the count is compared
            baseline = q7n::HandleTable::instance().liveCount() - 1;
        }
    }
    void TearDown() override {
        if (gPreH) {
            gWorld = savedWorld;
            gVDWorld = savedVDWorld;
            std::memcpy(myConfig, savedConfig, sizeof myConfig);
            DisposeHandle(gPreH);
            gPreH = nullptr;
        }
        StoreTest::TearDown();
    }

    // A lead-gap object of the version over the row; with the count check on for the versions
    // that know it.
    static OBJ** gapObject(const LeadRow& row, UInt16 flags) {
        OBJ** o = newObj();
        (**o).kind = kKindICGAP;
        (**o).rect = row.row;
        // taught: the run judges only objects that have their picture (none is read without a
        // lead-block search)
        (**o).picNum = 1;
        q7n::obj::set<UInt16>(o, kObjGapFlags, flags);
        q7n::obj::set<UInt16>(o, kObjGapMark, kGapMark);
        // the first version binarises for tracing at 100 - level x 100 / 32 %: 50 % here
        q7n::obj::set<SInt16>(o, kObjGapLevel, flags == 0 ? 16 : 0);
        if (flags != 0) q7n::obj::set<UInt8>(o, kObjGapCountCheck, 1);
        return o;
    }

    // Judges the object in the row's field the way the run does.
    Boolean judge(const LeadRow& row, OBJ** o) {
        gWorld = gVDWorld = row.world;
        return checkObjOne(nullptr, row.world, o);
    }

    static std::vector<LegShortInfo> shortPoints(OBJ** o) {
        std::vector<LegShortInfo> v;
        Handle list = q7n::obj::pointMem(o);
        if (!list) return v;
        const long n = GetHandleSize(list) / long(sizeof(LegShortInfo));
        for (long i = 0; i < n; ++i) {
            LegShortInfo e;
            std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
            if (e.type == 2) v.push_back(e);
        }
        return v;
    }

    // The rows of the table: every depth, angle and version, with lead counts and pitches spread
    // over their ranges.
    static std::vector<LeadRowSpec> rows() {
        std::vector<LeadRowSpec> out;
        const int leads[] = {6, 13, 25, 40};
        const int pitches[] = {20, 14, 9, 6};
        unsigned seed = 7;
        for (short depth : {short(16), short(32)})
            for (int angle : {0, 90, 180, 270})
                for (int i = 0; i < 4; ++i) {
                    LeadRowSpec s;
                    s.depth = depth;
                    s.angle = angle;
                    s.leads = leads[i];
                    s.pitch = pitches[(i + angle / 90) % 4];
                    s.seed = ++seed;
                    out.push_back(s);
                }
        return out;
    }

    static std::string name(const LeadRowSpec& s, UInt16 flags) {
        return std::to_string(s.depth) + "-bit, " + std::to_string(s.leads) + " leads at " +
               std::to_string(s.pitch) + " px, turned " + std::to_string(s.angle) + ", flags " +
               std::to_string(flags);
    }

    SInt32 savedConfig[kMyConfigWords] = {};
    GWorldPtr savedWorld = nullptr;
    GWorldPtr savedVDWorld = nullptr;
};

TEST_F(LeadGapRun, ACleanRowPassesAndTeachesItsGapCount) {
    for (const LeadRowSpec& s : rows())
        for (UInt16 flags : kVersions) {
            SCOPED_TRACE(name(s, flags));
            LeadRow row = makeLeadRow(s);
            ASSERT_NE(row.world, nullptr);
            OBJ** o = gapObject(row, flags);
            EXPECT_TRUE(judge(row, o));
            EXPECT_FALSE((**o).flags & kObjFlagNG) << "NG code " << (**o).ngCode;
            EXPECT_TRUE(shortPoints(o).empty());
            if (flags != 0) {
                EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjGapCountLearned), row.gaps);
            }
            q7n::model::resetProgramState();
        }
}

TEST_F(LeadGapRun, ABridgedGapIsNG9WithItsShortPointOnTheBridge) {
    for (LeadRowSpec s : rows())
        for (UInt16 flags : kVersions) {
            // At a pitch of 6 a gap is three pixels wide and the third version's filter can close it
            // together with its bridge: bridges are judged from a pitch of 9 up.
            if (s.pitch < 9) continue;
            s.bridges = {s.leads / 2};
            SCOPED_TRACE(name(s, flags));
            LeadRow row = makeLeadRow(s);
            ASSERT_NE(row.world, nullptr);
            OBJ** o = gapObject(row, flags);
            judge(row, o);
            EXPECT_TRUE((**o).flags & kObjFlagNG);
            EXPECT_EQ((**o).ngCode, 9);
            const std::vector<LegShortInfo> points = shortPoints(o);
            ASSERT_EQ(points.size(), 1u);
            const LeadRow::Bridge& b = row.bridges[0];
            const Point p{points[0].rect.top, points[0].rect.left};
            const bool wide = row.row.right - row.row.left > row.row.bottom - row.row.top;
            // The point is a whole pixel: noise moves each binarised edge of the gap by a pixel, so its
            // middle lies up to half a pixel either side of the drawn one before it is cut to a pixel.
            const double within = 1.0;
            // on the gap's middle line across the row, within the bridge along it
            if (wide) {
                EXPECT_LE(std::abs(p.h - b.h), within) << p.h;
                EXPECT_GE(p.v, b.r.top - 1);
                EXPECT_LE(p.v, b.r.bottom);
            } else {
                EXPECT_LE(std::abs(p.v - b.v), within) << p.v;
                EXPECT_GE(p.h, b.r.left - 1);
                EXPECT_LE(p.h, b.r.right);
            }
            q7n::model::resetProgramState();
        }
}

TEST_F(LeadGapRun, MoreGapsThanLearnedIsNG28) {
    for (const LeadRowSpec& s : rows())
        for (UInt16 flags : {UInt16(0x8005), UInt16(0xC005)}) {
            SCOPED_TRACE(name(s, flags));
            LeadRow row = makeLeadRow(s);
            ASSERT_NE(row.world, nullptr);
            OBJ** o = gapObject(row, flags);
            q7n::obj::set<UInt8>(o, kObjGapCountLearned, UInt8(row.gaps - 2));
            judge(row, o);
            EXPECT_TRUE((**o).flags & kObjFlagNG);
            EXPECT_EQ((**o).ngCode, 28);
            EXPECT_EQ(q7n::obj::gapCountFound(o), row.gaps);
            q7n::model::resetProgramState();
        }
}

TEST_F(LeadGapRun, AWorkImageThatCannotBeMadeIsNG10) {
    LeadRowSpec s;
    s.leads = 13;
    for (short depth : {short(16), short(32)})
        for (UInt16 flags : kVersions) {
            s.depth = depth;
            SCOPED_TRACE(name(s, flags));
            LeadRow row = makeLeadRow(s);
            ASSERT_NE(row.world, nullptr);
            OBJ** o = gapObject(row, flags);
            // no memory left for the work image
            setFreeMemory(0);
            judge(row, o);
            setFreeMemory(std::int64_t(1) << 40);
            EXPECT_TRUE((**o).flags & kObjFlagNG);
            EXPECT_EQ((**o).ngCode, 10);
            q7n::model::resetProgramState();
        }
}

} // namespace
