// The simulated XY stage of a controller board: move commands ("J" and "D", coordinates in the
// board's own units, an optional per-mille speed field after three commas) start a move that runs
// in real time; the prompt comes when the move has ended. Each axis moves with its own top speed
// (parameter 4, units per second) and acceleration (parameter 7, units per second per
// millisecond) from the board's parameter list, on a trapezoid profile, or a triangle when the
// distance is too short to reach top speed; the move lasts as long as its slower axis. "E"
// answers the position reached so far ("x,y"). A target beyond an axis's travel (parameter 10
// plus, parameter 11 minus) is refused with the board's range error and the stage stays.
//
// The carriage may run with a scale error: it stands (1 + error) times as far from the board's
// zero as the board counts, on each axis. position() is where the carriage truly is (what a camera
// over it sees); "E" answers the board's own count.
//
// Faults: a step-out on an axis (the move stops there, the board reports the step-out and gives
// its prompt), the emergency stop pressed during a move (the stage stops, the report comes, no
// prompt), and a move that is never answered (the stage arrives but no prompt comes).
#pragma once

#include "sim/machine_sim.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace q7n::sim {

struct StagePoint {
    long x = 0;
    long y = 0;
    bool operator==(const StagePoint&) const = default;
};

// One move as the stage ran it.
struct StageMove {
    std::string command; // the received line
    StagePoint from;
    StagePoint to;          // the target (a fault stops the stage short of it)
    long perMille = 1000;   // the speed field
    std::int64_t start = 0; // monotonic microseconds
    std::int64_t end = 0;   // when it ended (stopped early by a fault: then)
    bool answered = true;   // the prompt was sent at its end
    int fault = 0;          // error code reported, 0 none
};

// Profile time in microseconds of one axis for a distance, top speed (units/s) and acceleration
// (units/s²).
std::int64_t axisMoveMicros(double distance, double speed, double acceleration);
// Distance travelled after t microseconds of that profile.
double axisTravelled(double distance, double speed, double acceleration, std::int64_t t);

class SimStage {
public:
    // Adds the stage's commands to the board's table. The commands keep the stage's state alive,
    // so the stage may go before the board; a move then still runs and is answered.
    explicit SimStage(MachineSimulator& board, StagePoint start = {});

    StagePoint position() const; // where the stage is now (the carriage, scale error included)
    // The scale error of each axis as a fraction (0.002: 0.2 % too far); 0 none.
    void setScaleError(double x, double y);
    // Puts the stage at p at once (an origin return's end); a move under way is cut short.
    void place(StagePoint p);
    std::vector<StageMove> moves() const;
    // Blocks until `count` moves were started; false on time-out.
    bool waitForMoves(std::size_t count, std::chrono::milliseconds timeout) const;

    // The next move steps out on axis 1 (X) or 2 (Y) after `fraction` of its time.
    void stepOutNextMove(int axis, double fraction);
    // The emergency stop is pressed after `fraction` of the next move.
    void emergencyStopNextMove(double fraction);
    // The next `count` moves are never answered.
    void dropMoveAnswers(int count);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
