// Rectangles in assertions: EXPECT_EQ(rect, Rect{...}) compares all four edges and prints both
// rectangles as {top, left, bottom, right} when they differ.
#pragma once

#include <ostream>

#include "platform/base/mac_types.h"

inline bool operator==(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << "}";
}
