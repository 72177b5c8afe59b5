// The end of a board on standard output without a display: the lines a reader of the demo parses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/headless_results.h"
#include "inspection/shell_port.h"

namespace q7n::test {
namespace {

TEST(HeadlessResults, TheEndOfABoardIsItsResultLineVerdictAndOneLinePerNgPlace) {
    hooks::Hooks<inspection::ShellPort>::Scoped restore;
    inspection::BoardResult ng;
    ng.resultLine = "TTL 12 NG 3 AV.8.2 LAP 7.9";
    ng.ok = false;
    ng.places = {
        {38950, 800, "RECT", 1, 12, "R3"}, {-5, 3200, "OVAL", 2, 7, "C2 left"}, {1, 2, "RECT", 1, 0, ""}};
    inspection::BoardResult good;
    good.resultLine = "TTL 13 NG 3 AV.8.1 LAP 7.7";

    // With a display the slots stay as they were, whatever an earlier registration filled them
    // with: the banner's answer is seen here as a count.
    int shownOnScreen = 0;
    inspection::shellPort().showBoardEnd = [&shownOnScreen](const inspection::BoardResult&) {
        ++shownOnScreen;
    };
    app::registerHeadlessResults(false);
    testing::internal::CaptureStdout();
    inspection::shellPort().showBoardEnd(ng);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a screen shows it";
    EXPECT_EQ(shownOnScreen, 1);

    app::registerHeadlessResults(true);
    testing::internal::CaptureStdout();
    inspection::shellPort().showBoardEnd(ng);
    inspection::shellPort().showBoardEnd(good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TTL 12 NG 3 AV.8.2 LAP 7.9\n"
              "NG\n"
              "NG place x=38950 y=800 kind=RECT code=1 number=12 name=R3\n"
              "NG place x=-5 y=3200 kind=OVAL code=2 number=7 name=C2 left\n"
              "NG place x=1 y=2 kind=RECT code=1 number=0 name=\n"
              "TTL 13 NG 3 AV.8.1 LAP 7.7\n"
              "OK\n");
}

// With a display the run's message line stays as the shell filled it; without one each text is
// written out once (the markers' offset is kept nowhere else), the line drawn as before.
TEST(HeadlessResults, TheMessageLineIsWrittenOutOnlyWithoutADisplay) {
    for (const bool noDisplay : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "no display " << noDisplay);
        hooks::Hooks<inspection::ShellPort>::Scoped restoreRun;
        auto& line = inspection::shellPort().runMessageLine;
        std::vector<std::string> shown;
        line = [&](const char* text) { shown.emplace_back(text); };
        app::registerHeadlessResults(noDisplay);
        testing::internal::CaptureStdout();
        line("OFFSET X=0.45 Y=-0.30");
        line("");
        if (noDisplay) line(nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  noDisplay ? "message: OFFSET X=0.45 Y=-0.30\nmessage: \nmessage: \n" : "");
        const std::vector<std::string> kept = {"OFFSET X=0.45 Y=-0.30", ""};
        EXPECT_EQ(shown, noDisplay ? std::vector<std::string>() : kept);
    }
}

} // namespace
} // namespace q7n::test
