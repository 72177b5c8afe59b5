// The result line of a board: its format, and the cut of a long line that must end in "..." at
// 58 bytes without leaving half a character behind.
#include <gtest/gtest.h>

#include <string>

#include "inspection/run/end_of_result_line.h"

namespace q7n::test {
namespace {

using inspection::cutResultLine;
using inspection::makeResultLine;

TEST(ResultLine, FormatsCountsSpeedAndLap) {
    // 0.01234 s per object shows as 12.34; 150 ticks are 2.50 s.
    EXPECT_EQ(makeResultLine(120, 3, 0.01234, 150), "TTL 120 NG 3 AV.12.34mm/sec LAP 2.50sec");
    EXPECT_EQ(makeResultLine(5, 0, 0, 60, "AB12"), "TTL 5 NG 0 AV.0.00mm/sec LAP 1.00sec AB12");
}

TEST(ResultLine, LongLinesEndInDotsAtTheLimit) {
    const std::string base = makeResultLine(1, 0, 0, 0); // "TTL 1 NG 0 AV.0.00mm/sec LAP 0.00sec": 36 bytes
    ASSERT_EQ(base.size(), 36u);
    struct Case {
        std::size_t barcodeLength;
        bool cut;
    } cases[] = {{20, false}, {21, true}, {40, true}}; // 36 + 1 + n bytes: 57 stays, 58 is cut
    for (const auto& c : cases) {
        const std::string line = makeResultLine(1, 0, 0, 0, std::string(c.barcodeLength, 'x'));
        if (c.cut) {
            EXPECT_EQ(line.size(), 58u) << c.barcodeLength;
            EXPECT_EQ(line.substr(55), "...") << c.barcodeLength;
            EXPECT_EQ(line.substr(0, 55), (base + " " + std::string(c.barcodeLength, 'x')).substr(0, 55));
        } else {
            EXPECT_EQ(line, base + " " + std::string(c.barcodeLength, 'x'));
        }
    }
}

TEST(ResultLine, CutNeverLeavesHalfACharacter) {
    const std::string a54(54, 'a');
    const std::string a53(53, 'a');
    const std::string e = "\xC3\xA9";       // é, two bytes
    const std::string yen = "\xE5\x86\x86"; // 円, three bytes
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        // A two-byte character across the cut: its kept lead byte becomes '.'.
        {a54 + e + "zzz", a54 + "." + "..."},
        // A two-byte character that ends at the cut stays whole.
        {a53 + e + "zzz", a53 + e + "..."},
        // A three-byte character across the cut: both kept bytes become '.'.
        {a53 + yen + "zzz", a53 + ".." + "..."},
        // Short lines are never touched.
        {a53 + yen, a53 + yen},
    };
    for (const auto& c : cases) EXPECT_EQ(cutResultLine(c.in), c.out) << c.in;
}

} // namespace
} // namespace q7n::test
