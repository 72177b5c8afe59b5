// The print record is made once, cleared, and kept: a second set-up leaves the first record (and
// what a printout wrote into it) in place.
#include <gtest/gtest.h>

#include "service/print_session.h"

namespace {

TEST(PrintSession, TheRecordIsMadeOnceZeroFilledAndKept) {
    ASSERT_EQ(setupPrint(), 1);
    ASSERT_NE(p_hd, nullptr);
    ASSERT_EQ(GetHandleSize(p_hd), q7n::service::kPrintRecordSize);
    for (Size i = 0; i < q7n::service::kPrintRecordSize; ++i) ASSERT_EQ((*p_hd)[i], 0) << i;
    const Handle first = p_hd;
    (*p_hd)[q7n::service::kPrintFirstPage + 1] = 3; // a printout's page number
    EXPECT_EQ(setupPrint(), 1);
    EXPECT_EQ(p_hd, first);
    EXPECT_EQ((*p_hd)[q7n::service::kPrintFirstPage + 1], 3);
}

} // namespace
