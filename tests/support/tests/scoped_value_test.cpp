#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_value.h"

namespace {

// Globals as the system keeps them: changed by a test, expected back at their old values after it.
int gProbe = 1;
std::string gProbeName = "before";

// A test body that changes both globals and then fails a fatal assertion, which returns from it
// while the guards are alive.
void failWhileChanged() {
    q7n::test::ScopedValue probe(gProbe, 7);
    q7n::test::ScopedValue name(gProbeName, std::string("during"));
    name.set("changed again");
    ASSERT_EQ(gProbe, 8) << "probe changed";
    gProbe = 9; // not reached
}

TEST(ScopedValue, FailedAssertionLeavesTheGlobalsRestored) {
    EXPECT_FATAL_FAILURE(failWhileChanged(), "probe changed");
    EXPECT_EQ(gProbe, 1);
    EXPECT_EQ(gProbeName, "before");
}

TEST(ScopedValue, NestedGuardsRestoreInTurn) {
    {
        q7n::test::ScopedValue outer(gProbe, 2);
        {
            q7n::test::ScopedValue inner(gProbe, 3);
            EXPECT_EQ(inner.saved(), 2);
            EXPECT_EQ(gProbe, 3);
        }
        EXPECT_EQ(gProbe, 2);
    }
    EXPECT_EQ(gProbe, 1);
}

} // namespace
