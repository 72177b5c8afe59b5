// The end of a board on standard output without a display: the lines a reader of the demo parses.
#include <gtest/gtest.h>

#include "app/headless_results.h"

namespace q7n::test {
namespace {

TEST(HeadlessResults, TheEndOfABoardIsItsResultLineVerdictAndOneLinePerNgPlace) {
    hooks::Hooks<services::RunShellServices>::Scoped restore;
    services::BoardEndShown ng;
    ng.resultLine = "TTL 12 NG 3 AV.8.2 LAP 7.9";
    ng.ok = false;
    ng.places = {{38950, 800, "RECT", 1}, {-5, 3200, "OVAL", 2}};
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
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TTL 12 NG 3 AV.8.2 LAP 7.9\n"
                                                      "NG\n"
                                                      "NG place x=38950 y=800 kind=RECT code=1\n"
                                                      "NG place x=-5 y=3200 kind=OVAL code=2\n"
                                                      "TTL 13 NG 3 AV.8.1 LAP 7.7\n"
                                                      "OK\n");
}

} // namespace
} // namespace q7n::test
