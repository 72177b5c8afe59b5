// IC objects on the simulated machine (ic_board_scene.h): clean fields pass, and a shifted faulty
// one is NG at its places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "inspection/board_position.h"
#include "inspection/run/tests/chip/ic_board_scene.h"
#include "machine/stage_moves.h"

namespace q7n::test {
namespace {

TEST_F(ICOnSimulator, CleanFieldsPassAndAShiftedFaultyOneIsNGAtItsPlaces) {
    showCleanField();
    if (HasFatalFailure()) return;
    std::vector<OBJ**> objects;
    for (const PlacedIC& p : ics) objects.push_back(icObject(p, dx, dy));
    for (std::size_t i = 0; i < ics.size(); ++i) {
        SCOPED_TRACE("clean, placed at " + std::to_string(ics[i].quarter * 90));
        EXPECT_EQ(judge(objects[i]), 0);
        EXPECT_FALSE((**objects[i]).flags & kObjFlagNG);
    }

    captureField(faultyPath, kICField);
    for (std::size_t i = 0; i < ics.size(); ++i) {
        const PlacedIC& p = ics[i];
        OBJ** o = objects[i];
        SCOPED_TRACE("faulty, placed at " + std::to_string(p.quarter * 90));
        const SInt16 code = judge(o);
        EXPECT_TRUE((**o).flags & kObjFlagNG);
        EXPECT_TRUE(code == kICNGLead || code == kICNGLeadCount || code == kICNGGap) << code;
        EXPECT_EQ((**o).rect.left, p.x + dx) << "the taught place again";

        // The result was measured where the IC lies: every lead within half a pixel of its drawn
        // place along its side, so the search found the 3-pixel offset (the two leads the bridge
        // joins look wider by its solder).
        const auto sides = chip::unihandle2Array(o);
        ASSERT_TRUE(sides);
        ASSERT_EQ(sides->size(), 4u);
        for (const plist::Value& s : *sides) {
            const long item = chip::dictInteger(s, chip::ickey::kItem);
            const plist::Value* leads = s.find(chip::ickey::kLeadFrames);
            ASSERT_TRUE(leads && leads->array());
            ASSERT_EQ(leads->array()->size(), std::size_t(kLeadsASide)) << "side " << item;
            for (std::size_t k = 0; k < std::size_t(kLeadsASide); ++k) {
                if (item == kFaultSide[p.quarter] && (k == 5 || k == 6)) continue;
                const Rect r = chip::rectFromFlippedValue(*(*leads->array())[k].find(chip::ickey::kLeadRect),
                                                          p.faulty.height);
                EXPECT_NEAR(IcImage::centreAlong(r, int(item)),
                            IcImage::centreAlong(p.faulty.leads[std::size_t(item)][k], int(item)), 0.5)
                    << "side " << item << " lead " << k;
            }
        }

        // Both NG places as board positions: the darkened lead and the bridged gap. The places are
        // counted from the taught frame, so they lie the search offset beside the fault.
        LongPoint* places = nullptr;
        const int n = GetICType_LeadRealPos(o, &places);
        ASSERT_GE(n, 2);
        ASSERT_TRUE(places);
        const LongPoint move{(**o).moveX, (**o).moveY};
        auto boardOf = [&](Rect r) {
            OffsetRect(&r, short(p.x + dx), short(p.y + dy));
            return getRealLongPoint(move, &r, 1);
        };
        const int side = kFaultSide[p.quarter];
        const LongPoint lead = boardOf(p.faulty.leads[std::size_t(side)][2]);
        const Rect a = p.faulty.leads[std::size_t(side)][5], b = p.faulty.leads[std::size_t(side)][6];
        Rect gapRect = a;
        UnionRect(&a, &b, &gapRect);
        const LongPoint gap = boardOf(gapRect);
        auto listed = [&](LongPoint want, long within) {
            for (int k = 0; k < n; ++k)
                if (std::abs(places[k].h - want.h) <= within && std::abs(places[k].v - want.v) <= within)
                    return true;
            return false;
        };
        // 5 stage units a pixel at double zoom: the lead's centre within a pixel, the gap's within
        // half a pitch.
        EXPECT_TRUE(listed(lead, 5)) << "the darkened lead";
        EXPECT_TRUE(listed(gap, 50)) << "the bridged gap";
        std::free(places);
    }
    for (int slot : {22, 24}) EXPECT_STRNE(getUniInspectionResultMessage(slot), "") << slot;
}

} // namespace
} // namespace q7n::test
