// The end of a board as the run hands it to the shell: the places of the side's NG point list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspection/marking/tests/marking_fixture.h"
#include "inspection/run/board_result.h"
#include "model/objects/obj_info.h"

namespace q7n::test {
namespace {

// The places of the side's NG point list, each with its object's kind name (its number for a kind
// without a tag), NG code without the operator's review category, number and name; good objects are
// no places.
class BoardEndOfSideTest : public MarkingModelTest {};

TEST_F(BoardEndOfSideTest, ThePlacesOfTheSideWithTheirKindNamesAndCodes) {
    OBJ** first = place(5000, 6000, true, kKindRECT);
    (**first).ngCode = 0x0301; // review category 3, difference NG
    clearInfo(first);
    setObjNumber(first, 14);
    setObjName(first, "R14");
    place(7000, 6000, false, kKindOVAL);
    (**place(9000, 4000, true, kKindOVAL)).ngCode = 2;
    // The IC object's kind has no tag: its number names it.
    (**place(3000, 2000, true, kKindICType)).ngCode = 123;
    const inspection::BoardResult shown = inspection::boardEndOfSide("TTL 3 NG 2 AV.1.0 LAP 2.0", true);
    EXPECT_EQ(shown.resultLine, "TTL 3 NG 2 AV.1.0 LAP 2.0");
    EXPECT_FALSE(shown.ok);
    std::vector<std::string> places;
    for (const inspection::NgPlace& p : shown.places)
        places.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + " " + p.kind + " " +
                         std::to_string(p.ngCode) + " #" + std::to_string(p.number) + " " + p.name);
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::string>{"3000,2000 26 123 #0 ", "5000,6000 RECT 1 #14 R14",
                                                "9000,4000 OVAL 2 #0 "}));

    EXPECT_TRUE(inspection::boardEndOfSide("TTL 4 NG 0", false).ok);
}

} // namespace
} // namespace q7n::test
