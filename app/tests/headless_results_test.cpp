// The end of a board on standard output without a display: the lines a reader of the demo parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/headless_results.h"
#include "inspection/marking/tests/marking_fixture.h"
#include "model/objects/obj_info.h"

namespace q7n::test {
namespace {

TEST(HeadlessResults, TheEndOfABoardIsItsResultLineVerdictAndOneLinePerNgPlace) {
    hooks::Hooks<services::RunShellServices>::Scoped restore;
    services::BoardEndShown ng;
    ng.resultLine = "TTL 12 NG 3 AV.8.2 LAP 7.9";
    ng.ok = false;
    ng.places = {
        {38950, 800, "RECT", 1, 12, "R3"}, {-5, 3200, "OVAL", 2, 7, "C2 left"}, {1, 2, "RECT", 1, 0, ""}};
    services::BoardEndShown good;
    good.resultLine = "TTL 13 NG 3 AV.8.1 LAP 7.7";

    app::registerHeadlessResults(false);
    testing::internal::CaptureStdout();
    services::runShellServices().showBoardEnd(ng);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a screen shows it";

    app::registerHeadlessResults(true);
    testing::internal::CaptureStdout();
    services::runShellServices().showBoardEnd(ng);
    services::runShellServices().showBoardEnd(good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TTL 12 NG 3 AV.8.2 LAP 7.9\n"
              "NG\n"
              "NG place x=38950 y=800 kind=RECT code=1 number=12 name=R3\n"
              "NG place x=-5 y=3200 kind=OVAL code=2 number=7 name=C2 left\n"
              "NG place x=1 y=2 kind=RECT code=1 number=0 name=\n"
              "TTL 13 NG 3 AV.8.1 LAP 7.7\n"
              "OK\n");
}

// The run's message line keeps reaching the screen's line; without a display each text is also
// written out (the markers' offset is kept nowhere else).
TEST(HeadlessResults, TheMessageLineIsStillShownAndWithoutADisplayWrittenOut) {
    for (const bool noDisplay : {false, true}) {
        SCOPED_TRACE(noDisplay);
        hooks::Hooks<services::RunShellServices>::Scoped restore;
        std::vector<std::string> shown;
        services::runShellServices().messageLine = [&](const char* text) { shown.emplace_back(text); };
        app::registerHeadlessResults(noDisplay);
        testing::internal::CaptureStdout();
        services::runShellServices().messageLine("OFFSET X=0.45 Y=-0.30");
        services::runShellServices().messageLine("");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  noDisplay ? "message: OFFSET X=0.45 Y=-0.30\nmessage: \n" : "");
        EXPECT_EQ(shown, (std::vector<std::string>{"OFFSET X=0.45 Y=-0.30", ""}));
    }
}

// The places of the side's NG point list, each with its object's kind name, NG code without the
// operator's review category, number and name; good objects are no places.
class BoardEndOfSideTest : public MarkingModelTest {};

TEST_F(BoardEndOfSideTest, ThePlacesOfTheSideWithTheirKindNamesAndCodes) {
    OBJ** first = place(5000, 6000, true, kKindRECT);
    (**first).ngCode = 0x0301; // review category 3, difference NG
    clearInfo(first);
    setObjNumber(first, 14);
    setObjName(first, "R14");
    place(7000, 6000, false, kKindOVAL);
    (**place(9000, 4000, true, kKindOVAL)).ngCode = 2;
    const services::BoardEndShown shown = app::boardEndOfSide("TTL 3 NG 2 AV.1.0 LAP 2.0", true);
    EXPECT_EQ(shown.resultLine, "TTL 3 NG 2 AV.1.0 LAP 2.0");
    EXPECT_FALSE(shown.ok);
    std::vector<std::string> places;
    for (const services::NgPlaceShown& p : shown.places)
        places.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + " " + p.kind + " " +
                         std::to_string(p.ngCode) + " #" + std::to_string(p.number) + " " + p.name);
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::string>{"5000,6000 RECT 1 #14 R14", "9000,4000 OVAL 2 #0 "}));

    EXPECT_TRUE(app::boardEndOfSide("TTL 4 NG 0", false).ok);
}

} // namespace
} // namespace q7n::test
