// The third board's run told per object family: of the faults seeded for a family (faults.txt),
// how many an NG place of that family's objects called on the faulted part, and how many NG places
// of the family lay on parts that carry no fault (false calls). An NG place is the run's line
// "NG place x=.. y=.. kind=KIND code=.. number=.. name=NAME": its part is NAME, its family the
// object kind's (CHIP the chip family, 26 the IC object's leads, ICGAP the lead gaps, OCR, SBRG the
// solder bridges, BCDM the code, HISTs the histograms, EP the learned differences, 31 the
// through-hole joints), and for a kind a line leaves unnamed (as older runs wrote the IC object's)
// the one family of objects.txt on that part whose kind is not named so.
#pragma once

#include <array>
#include <istream>
#include <string>

#include "sim/demo/third_board.h"

namespace q7n::sim::demo {

inline constexpr int kThirdFamilies = 11; // ObjectFamily's values

struct FamilyTally {
    int objects = 0; // lines of objects.txt
    int seeded = 0;
    int caught = 0;
    int falseCalls = 0;
    int places = 0; // NG places of the family
};
// Indexed by ObjectFamily's value.
using ThirdTally = std::array<FamilyTally, kThirdFamilies>;

// The tally of one run: objects.txt, faults.txt (empty for the good board, which carries none) and
// the run's output (lines other than NG places are passed over; places the table cannot place are
// counted nowhere).
ThirdTally tallyThirdRun(std::istream& objects, std::istream& faults, std::istream& run);

// The table as the demo prints it: a heading line, then one line per family the board frames or
// seeds a fault for, "  <family>  caught <c> of <s>  false calls <f>".
std::string thirdTableText(const ThirdTally& tally);

} // namespace q7n::sim::demo
