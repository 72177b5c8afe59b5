// The table per object family of a run of the third board, read from the lines the run and the
// generator write: each NG place counted for the family of its object's kind, an unnamed kind (as
// older runs wrote the IC object's) given the one family of its part that has no kind name, a
// fault caught once however many of its family's objects call it, and NG places on parts without a
// fault counted as false.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/demo/third_table.h"

namespace q7n::sim::demo {
namespace {

// objects.txt of a small board: two chips in a close pair, an IC with two rows and its marking, a
// label, two through-hole joints, a solder-ball object beside a chip.
const char* const kObjects = "chip R1 0 43150 38550 147 41 171 85\n"
                             "fillet R1 0 43150 38550 151 71 167 81\n"
                             "solder-bridge R1 0 43150 38550 150 80 170 90\n"
                             "chip R2 0 43150 38550 147 91 171 125\n"
                             "ic-leads U1 0 40000 38550 200 200 300 300\n"
                             "lead-gap U1 0 40000 38550 200 190 300 210\n"
                             "lead-gap U1 1 40000 38550 200 290 300 310\n"
                             "ocr U1 0 40000 38550 230 230 270 270 Q7N-01\n"
                             "code LBL1 0 40000 38550 400 400 440 440 Q7N/0042\n"
                             "through-hole J1 0 42000 34600 100 100 150 150\n"
                             "through-hole J2 0 42000 34600 200 100 250 150\n"
                             "solder-ball R3 0 44000 34600 300 300 306 306\n";
const char* const kFaults = "R2 43700 39035 missing-chip chip\n"
                            "U1 40835 39330 bent-lead ic-leads\n"
                            "LBL1 42685 37050 damaged-code code\n"
                            "J2 42630 34600 blowhole through-hole\n"
                            "R3 44100 34700 solder-ball solder-ball\n";

int familyIndex(ObjectFamily f) {
    return int(f);
}

TEST(ThirdTable, CountsEachPlaceForItsFamilyAndEachFaultOnce) {
    const char* const run = "message: OFFSET X=0.30 Y=0.40\n"
                            "TTL 8 NG 5 AV.7.32mm/sec LAP 8.58sec\n"
                            "NG\n"
                            "NG place x=43700 y=39035 kind=CHIP code=115 number=4 name=R2\n"
                            "NG place x=40835 y=39330 kind=26 code=121 number=5 name=U1\n"
                            "NG place x=40835 y=39045 kind=ICGAP code=10 number=1 name=U1\n"
                            "NG place x=40835 y=39615 kind=ICGAP code=10 number=2 name=U1\n"
                            "NG place x=44055 y=39535 kind=CHIP code=116 number=3 name=R1\n"
                            "NG place x=44055 y=39535 kind=SBRG code=2 number=6 name=R1\n"
                            "NG place x=44055 y=39535 kind=RECT code=1 number=2 name=R1\n"
                            "NG place x=42630 y=34600 kind=31 code=30 number=11 name=J2\n"
                            "NG place x=42060 y=34630 kind=31 code=30 number=10 name=J1\n"
                            "NG place x=44000 y=34600 kind=SLBL code=130 number=12 name=R3\n";
    std::istringstream objects(kObjects), faults(kFaults), lines(run);
    const ThirdTally t = tallyThirdRun(objects, faults, lines);
    struct Row {
        ObjectFamily family;
        FamilyTally expected;
    };
    const Row rows[] = {
        {ObjectFamily::Chip, {2, 1, 1, 1, 2}},
        {ObjectFamily::IcLeads, {1, 1, 1, 0, 1}},
        // A lead-gap call on an IC whose fault is another family's neither catches it nor is false.
        {ObjectFamily::LeadGap, {2, 0, 0, 0, 2}},
        {ObjectFamily::SolderBridge, {1, 0, 0, 1, 1}},
        // A fillet object is a plain rectangle: its place goes to the one family of its part whose
        // kind the line leaves unnamed.
        {ObjectFamily::Fillet, {1, 0, 0, 1, 1}},
        {ObjectFamily::Ocr, {1, 0, 0, 0, 0}},
        {ObjectFamily::Code, {1, 1, 0, 0, 0}},
        // The through-hole object's kind has no tag either: the line names it by its number.
        {ObjectFamily::ThroughHole, {2, 1, 1, 1, 2}},
        {ObjectFamily::SolderBall, {1, 1, 1, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(objectFamilyName(r.family));
        const FamilyTally& got = t[std::size_t(familyIndex(r.family))];
        EXPECT_EQ(got.objects, r.expected.objects);
        EXPECT_EQ(got.seeded, r.expected.seeded);
        EXPECT_EQ(got.caught, r.expected.caught);
        EXPECT_EQ(got.falseCalls, r.expected.falseCalls);
        EXPECT_EQ(got.places, r.expected.places);
    }
    const std::string text = thirdTableText(t);
    EXPECT_NE(text.find("  chip           caught 1 of 1  false calls 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  fillet         caught 0 of 0  false calls 1\n"), std::string::npos) << text;
}

// The good board carries no fault: every NG place is a false call of its family, and a place whose
// part has no object of an unnamed kind's family is counted nowhere (the lines as older runs wrote
// them, the IC object's kind unnamed).
TEST(ThirdTable, OnTheGoodBoardEveryPlaceIsAFalseCall) {
    const char* const run = "OK\n"
                            "NG place x=43700 y=39035 kind=CHIP code=115 number=4 name=R2\n"
                            "NG place x=40835 y=39330 kind= code=123 number=5 name=U1\n"
                            "NG place x=40000 y=40000 kind= code=1 number=9 name=LBL1\n";
    std::istringstream objects(kObjects), faults(""), lines(run);
    const ThirdTally t = tallyThirdRun(objects, faults, lines);
    EXPECT_EQ(t[std::size_t(familyIndex(ObjectFamily::Chip))].falseCalls, 1);
    EXPECT_EQ(t[std::size_t(familyIndex(ObjectFamily::IcLeads))].falseCalls, 1);
    // LBL1's one family has a kind name (BCDM), so an unnamed kind there is not the code's.
    EXPECT_EQ(t[std::size_t(familyIndex(ObjectFamily::Code))].places, 0);
    for (const FamilyTally& f : t) EXPECT_EQ(f.seeded, 0);
}

} // namespace
} // namespace q7n::sim::demo
