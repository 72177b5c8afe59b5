// The extra-axis unit behind a simulated controller board: up to three pulse-driven axes (numbers
// 0 to 2) reached with lines that begin with "EX", answered through the board's command table.
//
// Each axis keeps 32 parameters (all 0 until configured; configureAxis writes a kind's initial
// list: kind 1 the Z axis, kind 2 the marking pen), software limits and a position in pulses.
// Commands, fields separated by one space after "EX <axis>":
//   1 <mode>            origin return: the axis runs to pulse 0
//   2 <pulses>          relative move
//   3 <pulses>          absolute move
//   4|5|6|99 <a> <b>    writes speed and acceleration, the origin speeds, the software limits
//                       (upper, lower) or parameter a = b; answered by the prompt
//   4|6                 reads a pair: "EX <axis> <cmd> <a> <b>"
//   99 <index>          reads one parameter: "EX <axis> 99 <index> <value>"
//   99                  reads all 32: "EX <axis> 99 32 <v0> ... <v31>"
//   E                   the position: "E<axis> <pulses>"
// A move is accepted with the prompt and runs in real time at the axis's speed (parameter 1,
// pulses a second; at least 1000); its end is the unasked line "E<axis> <pulses>". A move of no
// distance ends at once, so its end line follows the prompt directly. A target outside the
// software limits (when upper > lower) is refused with the unit's "Parameter Error" (100); a move
// while the axis moves with 101.
//
// Faults: the next commands of an axis answered by the board's report of unit error 102 (no reply
// from the unit) or 104 (a wrong checksum on the unit's bus) instead of their answer; a move whose
// end report is that error instead of its end line; a move that never reports its end (the axis
// still arrives).
//
// Threading: the handlers run on the board's thread; the calls from the test take the unit's lock.
#pragma once

#include "sim/machine_sim.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace q7n::sim {

inline constexpr int kUnitErrorParameter = 100;
inline constexpr int kUnitErrorMoving = 101;
inline constexpr int kUnitErrorNoReply = 102;
inline constexpr int kUnitErrorNack = 103;
inline constexpr int kUnitErrorBcc = 104;

class SimExtraAxisUnit {
public:
    // Adds the "EX" commands to the board's table.
    explicit SimExtraAxisUnit(MachineSimulator& board);

    // Writes the initial parameter list of kind 1 or 2 to an axis (0: every parameter 0).
    void configureAxis(int axis, int kind);
    void setParameter(int axis, int index, int value);
    int parameter(int axis, int index) const;
    // Where the axis stands now, in pulses (a running move is interpolated).
    int position(int axis) const;
    // The axis's height in its user units counted from its zero point, as the Z axis counts it:
    // zero point (parameter 29) - position x travel per turn (28) / pulses per turn (400 when
    // parameter 5 is 1, else 200).
    double height(int axis) const;
    // Puts the axis at a position at once.
    void place(int axis, int pulses);
    int upperLimit(int axis) const;
    int lowerLimit(int axis) const;

    // Faults.
    void failCommands(int axis, int code, int count = 1);
    void failNextMove(int axis, int code);
    void hangMoves(int axis, int count = 1);

    // The "EX" lines received, in order.
    std::vector<std::string> commands() const;
    void clearCommands();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
