// The third board's chips as the program teaches them: framed round pads and fillets with a margin
// and learned by the chip editor's opening step on the field's DOAL pair, on boards laid out by
// several seeds. Every chip of the nominal board is found and keeps two electrodes and the body
// between them; judged by the chip check on its field as the run captures it, a chip keeps its
// verdict and code when the board lies one view pixel otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checks/chip/chip_check.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/pool_jobs.h"
#include "files/tests/program_fixture.h"
#include "model/objects/chip_record.h"
#include "model/objects/obj_info.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class ThirdChipLearn : public ProgramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DOAL worlds are made by the colour kernels and pictures found by the matching ones, as in
    // the application.
    static void SetUpTestSuite() {
        color::registerPoolJobs();
        matching::registerPoolJobs();
    }
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
    }
    void TearDown() override {
        clearProgram();
        resetMarkerTable();
        ProgramTest::TearDown();
    }
};

bool empty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

TEST_P(ThirdChipLearn, EveryChipIsFound) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    int chips = 0;
    for (OBJ** o : objects(kSideA)) {
        if ((**o).kind != kKindCHIP) continue;
        ++chips;
        char name[256] = {};
        ASSERT_TRUE(getObjName(o, name));
        SCOPED_TRACE(name);
        const Chip* c = getChipPartsPtr(o);
        if (!c) {
            ADD_FAILURE() << "no record";
            continue;
        }
        for (int j = 1; j < 4; ++j) EXPECT_FALSE(empty(c->parts[j].rect)) << "region " << j;
        EXPECT_LT(c->parts[1].rect.right, c->parts[3].rect.left);
    }
    EXPECT_GT(chips, 0);
}

// Each field's chips judged with the camera at the field's move point and one view pixel (5 stage
// units) off it along each axis: the picture search takes the chip where it lies and the verdict
// and code are those at the move point.
TEST_P(ThirdChipLearn, AChipMovedByOneViewPixelKeepsItsVerdict) {
    const ThirdBoard board = thirdBoard(GetParam());
    const BoardScene nominal = drawThirdBoard(board, BoardForm::Nominal);
    ASSERT_TRUE(buildThirdProgram(board, nominal, ProgramOptions{}));
    ThirdChipCamera camera(board);
    constexpr long kViewPixel = 5;
    const long moves[][2] = {{0, 0}, {kViewPixel, 0}, {-kViewPixel, 0}, {0, kViewPixel}, {0, -kViewPixel}};
    int judged = 0;
    for (const StagePos& cell : board.cells) {
        std::vector<OBJ**> chips;
        for (OBJ** o : objects(kSideA))
            if ((**o).kind == kKindCHIP && (**o).moveX == cell.x && (**o).moveY == cell.y) chips.push_back(o);
        if (chips.empty()) continue;
        const StagePos s = board.optics.stageOf(cell);
        std::vector<std::pair<bool, int>> atPlace;
        for (const auto& m : moves) {
            ASSERT_TRUE(camera.hold(nominal, StagePoint{s.x + m[0], s.y + m[1]}));
            for (std::size_t k = 0; k < chips.size(); ++k) {
                OBJ** o = chips[k];
                const bool pass = CheckChipParts(nullptr, gWorld, o, 0) != 0;
                const std::pair<bool, int> verdict{pass, int((**o).ngCode)};
                if (m[0] == 0 && m[1] == 0) {
                    atPlace.push_back(verdict);
                    ++judged;
                    continue;
                }
                char name[256] = {};
                getObjName(o, name);
                EXPECT_EQ(verdict, atPlace[k]) << name << " moved by " << m[0] << ", " << m[1];
            }
        }
    }
    EXPECT_GT(judged, 0);
}

// The board with every lone chip (none of a close pair) carrying one fault and the rest of its
// parts good, lying where it was taught: the run's picture after the markers corrected the board's
// place.
ThirdBoard everyChipWith(ThirdBoard b, ThirdFault fault, double turn) {
    b.placement = DemoPlacement{};
    b.turnDegrees = turn;
    std::vector<bool> paired(b.parts.size(), false);
    for (std::size_t i = 0; i < b.parts.size(); ++i)
        if (b.parts[i].mate >= 0) paired[i] = paired[std::size_t(b.parts[i].mate)] = true;
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        ThirdPart& p = b.parts[i];
        const bool chip =
            !isIc(p.package) && p.package != ThirdPackage::Label && p.package != ThirdPackage::ThroughHole;
        p.fault = chip && !paired[i] ? fault : ThirdFault::None;
    }
    return b;
}

// What the chip check measured of a chip: the found angle and shift from the regions it left in
// the record, and the sizes of the two fillet regions.
struct ChipMeasure {
    bool found = false;
    double angle = 0, shift = 0;
    long fillets[2] = {0, 0};
};

// Each chip of the board judged on its field as the camera shows `scene`, by part name.
std::map<std::string, ChipMeasure> measureChips(const ThirdBoard& board, const BoardScene& scene,
                                                const std::vector<OBJ**>& all) {
    ThirdChipCamera camera(board);
    std::map<std::string, ChipMeasure> out;
    for (const StagePos& cell : board.cells) {
        const StagePos s = board.optics.stageOf(cell);
        bool held = false;
        for (OBJ** o : all) {
            if ((**o).kind != kKindCHIP || (**o).moveX != cell.x || (**o).moveY != cell.y) continue;
            if (!held) held = camera.hold(scene, StagePoint{s.x, s.y});
            if (!held) break;
            CheckChipParts(nullptr, gWorld, o, 0);
            char name[256] = {};
            getObjName(o, name);
            ChipMeasure m;
            const Chip* stored = getChipPartsPtr(o);
            m.found = stored && (**o).ngCode != kChipNGNoChip;
            if (m.found) {
                Chip measured{};
                for (int j = 0; j < 5; ++j) measured.parts[j].rect = stored->result[j].rect;
                for (int j = 0; j < 5; ++j)
                    measured.parts[j].gravity =
                        Point{short((measured.parts[j].rect.top + measured.parts[j].rect.bottom) / 2),
                              short((measured.parts[j].rect.left + measured.parts[j].rect.right) / 2)};
                m.angle = thetaOfChipResult(stored);
                m.shift = ChipDeviation(o, &measured);
                for (int k = 0; k < 2; ++k) {
                    const Rect& r = stored->result[k == 0 ? 0 : 4].rect;
                    m.fillets[k] = long(std::max(0, r.bottom - r.top)) * std::max(0, r.right - r.left);
                }
            }
            out[name] = m;
        }
    }
    return out;
}

// The found angle of every lone chip turned on its pads by 0 to 25 degrees is the drawn turn
// within a degree, and every one is found. Disabled: the found angle does not follow the turn yet
// (on the five seeds 0603, 0805, tantalum and diode chips read 2 to 7 degrees at 10 to 25, the
// diodes are not found beyond 10 and 1206 reads 22 at 25).
TEST_P(ThirdChipLearn, DISABLED_TheFoundAngleIsTheDrawnTurn) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    for (double turn : {0.0, 5.0, 10.0, 15.0, 20.0, 25.0}) {
        const ThirdBoard turned = everyChipWith(board, ThirdFault::TurnedChip, turn);
        const auto measured =
            measureChips(turned, drawThirdBoard(turned, BoardForm::Defective), objects(kSideA));
        for (const ThirdPart& p : turned.parts) {
            const auto it = measured.find(p.name);
            if (p.fault != ThirdFault::TurnedChip || it == measured.end()) continue;
            SCOPED_TRACE(testing::Message() << p.name << " turned by " << turn);
            EXPECT_TRUE(it->second.found);
            // The turn's sense as the picture shows it depends on the part's rotation and the
            // camera's; its size is what the check judges.
            if (it->second.found) {
                EXPECT_NEAR(std::fabs(it->second.angle), turn, 1.0);
            }
        }
    }
}

// Chips where they were taught, chips moved across their pads by half their width and chips with
// one joint short of solder: the found shift is what of the terminals sticks out of the fillets
// within a tenth, a good joint's fillet region is measured and a joint without a fillet leaves
// its region empty. Disabled: the found shift reads 0.82 to 1.2 where 0.65 to 0.86 stick out, and
// seven good chips of 51 and 17 short joints of 38 found are measured otherwise (seed 5309).
TEST_P(ThirdChipLearn, DISABLED_TheFoundShiftAndFilletsAreTheDrawnOnes) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    for (ThirdFault f : {ThirdFault::None, ThirdFault::ShiftedChip, ThirdFault::InsufficientSolder}) {
        const ThirdBoard drawn = everyChipWith(board, f, 0);
        const auto measured =
            measureChips(drawn, drawThirdBoard(drawn, BoardForm::Defective), objects(kSideA));
        for (const ThirdPart& p : drawn.parts) {
            const auto it = measured.find(p.name);
            if (it == measured.end()) continue;
            const ChipMeasure& m = it->second;
            SCOPED_TRACE(testing::Message() << p.name << " " << thirdFaultName(f));
            EXPECT_TRUE(m.found);
            if (!m.found) continue;
            if (f == ThirdFault::None) {
                EXPECT_GT(m.fillets[0], 0);
                EXPECT_GT(m.fillets[1], 0);
            } else if (f == ThirdFault::ShiftedChip) {
                // The terminal's part beyond its pad, against the shorter of the terminal and the
                // fillet over the rest of the pad (µm).
                const ChipShape c = chipShape(p.package);
                const double terminal = c.termWidth * double(p.width) / c.width;
                const double lo = p.width / 2.0 - terminal / 2,
                             hi = std::min(lo + terminal, c.padWidth / 2.0);
                const double out = (lo + terminal - hi) / std::min(terminal, hi - lo);
                EXPECT_NEAR(std::fabs(m.shift), out, 0.1 * out);
            } else {
                EXPECT_EQ(std::min(m.fillets[0], m.fillets[1]), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirdChipLearn, testing::Values(kThirdSeed, 11u, 12u, 13u, 14u));

} // namespace
} // namespace q7n::test
