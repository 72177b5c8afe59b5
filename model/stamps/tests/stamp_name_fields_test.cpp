// The field operations on stamp names.
#include "model/stamps/stamp_name_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StampNameFields, CountPickAndCut) {
    EXPECT_EQ(GetSeparateCount("A:B:C", ':'), 2);
    EXPECT_EQ(GetSeparateCount("ABC", ':'), 0);
    EXPECT_EQ(GetSeparateCount("", ':'), 0);

    // GetSeparateName works in place, so the literal is copied to a writable buffer first. Indices
    // count from 0 and an empty field counts too: field 1 of A::C is "". An index with no field,
    // such as 3 or -1 for A:B:C, leaves the whole name.
    struct Pick {
        const char* name;
        short index;
        const char* field;
    };
    for (const Pick& c :
         {Pick{"A:B:C", 0, "A"}, Pick{"A:B:C", 1, "B"}, Pick{"A:B:C", 2, "C"}, Pick{"A:B:C", 3, "A:B:C"},
          Pick{"A:B:C", 5, "A:B:C"}, Pick{"A::C", 1, ""}, Pick{"A:B:C", -1, "A:B:C"}}) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.name);
        GetSeparateName(buffer, ':', c.index);
        EXPECT_STREQ(buffer, c.field) << c.name << " " << c.index;
    }

    // The count is how many leading fields stay, with the separator after them. Zero or less
    // empties the buffer; A:B:C has only two separators, so a count of 3 leaves it whole.
    struct Cut {
        const char* name;
        short count;
        const char* header;
    };
    for (const Cut& c : {Cut{"A:B:C", 1, "A:"}, Cut{"A:B:C", 2, "A:B:"}, Cut{"A:B:C", 0, ""},
                         Cut{"A:B:C", -2, ""}, Cut{"A:B:C", 3, "A:B:C"}}) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.name);
        GetHeaderName(buffer, ':', c.count);
        EXPECT_STREQ(buffer, c.header) << c.name << " " << c.count;
    }
}

} // namespace
