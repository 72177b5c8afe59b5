// The stamp information table: use counts, duplicate pairs and the deletion of unused duplicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/objects/universal_impl.h"
#include "model/panels/stamp_info_rows.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/tests/stamp_fixture.h"

namespace q7n::test {
namespace {

using model::StampInfoRow;
using StampInfoRows = StampTest;

std::vector<std::string> names(const std::vector<StampInfoRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

TEST_F(StampInfoRows, CountsObjectsAndPackChildrenOfBothSides) {
    stamp(1, "R");
    stamp(2, nullptr); // without a name: not listed
    OBJ** pack = stamp(3, "P", kKindPACK);
    setPackChildren(pack, {"R", "R"});
    placed(kSideA, 1);
    placed(kSideA, 1);
    placed(kSideB, 1);
    placed(kSideStamp, 1); // the stamp side does not count
    for (long side : {long(kSideA), long(kSideB)}) {
        OBJ** placedPack = placed(side, 3, kKindPACK);
        setPackChildren(placedPack, {"R"});
        q7n::pack::setStampNumber(q7n::pack::record(placedPack), 0, 1);
    }
    const auto rows = model::stampInfoRows();
    ASSERT_EQ(names(rows), (std::vector<std::string>{"P", "R"}));
    EXPECT_EQ(rows[1].use, 3);
    EXPECT_EQ(rows[1].inpack, 2);
    EXPECT_EQ(rows[1].ttl, 5);
    EXPECT_EQ(rows[0].use, 2);
    EXPECT_FALSE(rows[0].candel || rows[1].candel);
}

TEST_F(StampInfoRows, DuplicatesComeFirstAndTheUnusedLaterOneGoes) {
    stamp(1, "B");
    stamp(2, "A");
    stamp(3, "A");
    stamp(4, "C");
    stamp(5, "C");
    placed(kSideA, 2);
    placed(kSideA, 4);
    placed(kSideB, 5);
    auto rows = model::stampInfoRows();
    ASSERT_EQ(names(rows), (std::vector<std::string>{"C", "C", "A", "A", "B"}));
    EXPECT_EQ(rows[0].flag, 2);
    EXPECT_EQ(rows[2].flag, 1);
    EXPECT_EQ(rows[2].color, 1); // red for the first pair
    EXPECT_EQ(rows[0].color, 2); // blue for the next
    EXPECT_EQ(rows[4].flag, 0);
    EXPECT_EQ(rows[4].color, 0);
    EXPECT_FALSE(rows[0].candel || rows[1].candel); // both C stamps are used
    EXPECT_FALSE(rows[2].candel);
    EXPECT_TRUE(rows[3].candel);

    EXPECT_EQ(model::kill0stamp(rows), 1);
    rows = model::stampInfoRows();
    EXPECT_EQ(names(rows), (std::vector<std::string>{"C", "C", "A", "B"}));
}

TEST_F(StampInfoRows, ARowWhoseStampAlreadyWentIsPassedOver) {
    stamp(1, "A");
    OBJ** second = stamp(2, "A");
    stamp(3, "B");
    stamp(4, "B");
    placed(kSideA, 1);
    placed(kSideA, 3);
    const auto rows = model::stampInfoRows();
    // An earlier deletion of the same pass took one of the marked stamps with it.
    delOneStamp(second, 0);
    EXPECT_EQ(model::kill0stamp(rows), 1);
    const auto after = model::stampInfoRows();
    EXPECT_EQ(names(after), (std::vector<std::string>{"A", "B"}));
}

} // namespace
} // namespace q7n::test
