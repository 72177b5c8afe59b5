/*
 * Simulates a unit of three axes driven by "EX <axis> ..." lines. handle() logs a line, splits it
 * into words and either answers from the axis's parameters or passes a target to move(), which
 * works out the travel time and schedules the end report. No thread moves an axis: its position is
 * computed from the clock whenever it is asked for. The handler and the public methods share the
 * State under one mutex, which State's own methods other than handle() expect to be held already.
 */
#include "sim/extra_axis_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "sim/sim_clock.h"
#include "sim/wire_text.h"

namespace q7n::sim {

namespace unit_sim {

constexpr int kAxes = 3;
constexpr int kParams = 32;
// Floor for the speed used in move(). Parameters start at 0, so without it an unconfigured axis
// would divide by zero.
constexpr int kMinSpeed = 1000;

// One axis: its parameters, its limits, its latest move and the failures set for it. At rest, `to`
// is the position.
struct Axis {
    std::array<int, kParams> params{};
    // The limits count only while upper is greater than lower; both at 0, as at the start, means
    // unlimited.
    int upper = 0;
    int lower = 0;
    // The move: from `from` at `start` to `to` at `end` (monotonic microseconds).
    int from = 0;
    int to = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    // failCode answers the next failCount commands, or every one when the count is negative.
    int failCode = 0;
    int failCount = 0;
    // Used up by the next move that is accepted; 0 means none.
    int moveFailCode = 0;
    // Moves that travel but send no end report; negative means every one.
    int hang = 0;

    int positionAt(std::int64_t now) const {
        // Also catches a move of no duration, which would divide by zero below.
        if (now >= end || end <= start) return to;
        const double f = double(now - start) / double(end - start);
        // From 0 to 6000 in 1,000,000 µs, the position after 250,000 µs is 1500.
        return from + int(std::lround((to - from) * f));
    }
};

// Pairs of parameter index and value, laid over zeros by configureAxis(); an index not listed
// stays 0.
constexpr std::array<std::pair<int, int>, 11> kZList = {{{0, 1},
                                                         {1, 6000},
                                                         {2, 150},
                                                         {3, 6000},
                                                         {4, 500},
                                                         {5, 0},
                                                         {6, 0},
                                                         {28, 100},
                                                         {29, 2800},
                                                         {30, 3000},
                                                         {31, 1}}};
constexpr std::array<std::pair<int, int>, 11> kPenList = {{{0, 1},
                                                           {1, 4000},
                                                           {2, 50},
                                                           {3, 2000},
                                                           {4, 200},
                                                           {5, 0},
                                                           {6, 0},
                                                           {28, 900},
                                                           {29, 3150},
                                                           {30, 3600},
                                                           {31, 2}}};

inline std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

inline bool toInt(const std::string& s, int& v) {
    char* end = nullptr;
    const long r = std::strtol(s.c_str(), &end, 10);
    // The whole word has to be a number: "12a" is refused, and v then keeps its old value.
    if (end == s.c_str() || *end != 0) return false;
    v = int(r);
    return true;
}

} // namespace unit_sim

using namespace unit_sim;

struct SimExtraAxisUnit::State {
    MachineSimulator& board;
    mutable std::mutex mutex;
    std::array<Axis, kAxes> axes{};
    std::vector<std::string> received;

    explicit State(MachineSimulator& b) : board(b) {}

    Answer handle(std::string_view line);
    Answer move(int a, int target);
    // The board's report of a unit error in place of the answer, then the prompt.
    Answer error(int code, int a) {
        // Error line and prompt go out as one step, so the returned answer is empty and asks for
        // no second prompt.
        board.play({ScriptStep{std::chrono::microseconds(0), errorLine(code, a) + std::string(1, kPrompt)}});
        return Answer{{}, false};
    }
};

Answer SimExtraAxisUnit::State::move(int a, int target) {
    Axis& axis = axes[std::size_t(a)];
    const std::int64_t now = monotonicMicros();
    // A move under way is not replaced: a new target is refused until the end time has passed.
    if (now < axis.end) return error(kUnitErrorMoving, a);
    // The limits themselves are allowed targets.
    if (axis.upper > axis.lower && (target > axis.upper || target < axis.lower))
        return error(kUnitErrorParameter, a);
    const int from = axis.positionAt(now);
    const int speed = std::max(axis.params[1], kMinSpeed);
    // 3000 pulses at speed 6000 take 500,000 µs.
    const std::int64_t micros = std::int64_t(std::abs(target - from)) * 1'000'000 / speed;
    axis.from = from;
    axis.to = target;
    axis.start = now;
    axis.end = now + micros;
    std::string report;
    if (axis.moveFailCode != 0) {
        report = errorLine(axis.moveFailCode, a);
        // Cleared here so that only one move fails. It also goes before a hang, whose count is
        // then left untouched.
        axis.moveFailCode = 0;
        axis.to = from; // the unit stopped: the axis stays
        // The axis is free again at once, while the error report still waits out the travel time
        // worked out above.
        axis.end = now;
    } else if (axis.hang != 0) {
        // The axis travels as usual, but the report stays empty and none is scheduled.
        if (axis.hang > 0) --axis.hang;
    } else {
        report = "E" + std::to_string(a) + " " + std::to_string(target) + "\r\n";
    }
    std::string bytes(1, kPrompt);
    // With no travel time the report joins the prompt's bytes, so it still follows the prompt.
    if (micros == 0 && !report.empty()) {
        bytes += report;
        report.clear();
    }
    // The prompt now, the end report when the axis arrives: the board's own output, unasked.
    board.play({ScriptStep{std::chrono::microseconds(0), bytes}});
    if (!report.empty())
        board.play({ScriptStep{std::chrono::microseconds(std::max<std::int64_t>(micros, 1)), report}});
    return Answer{{}, false};
}

Answer SimExtraAxisUnit::State::handle(std::string_view line) {
    std::lock_guard lock(mutex);
    // Logged before any check, so refused lines appear in commands() too.
    received.emplace_back(line);
    const std::vector<std::string> f = fields(line);
    // Stays -1 when no axis number can be read, and the error then carries -1.
    int a = -1;
    if (f.size() < 2 || f[0] != "EX" || !toInt(f[1], a) || a < 0 || a >= kAxes)
        return error(kUnitErrorParameter, a);
    Axis& axis = axes[std::size_t(a)];
    // Checked ahead of the command itself, so position queries fail as well.
    if (axis.failCount != 0) {
        if (axis.failCount > 0) --axis.failCount;
        return error(axis.failCode, a);
    }
    const std::string echo = "EX " + std::to_string(a) + " ";
    // "EX 1 E" asks for the position and works during a move, giving the point reached so far.
    if (f.size() == 3 && f[2] == "E")
        return Answer{{"E" + std::to_string(a) + " " + std::to_string(axis.positionAt(monotonicMicros()))},
                      true};
    int cmd = 0;
    if (f.size() < 3 || !toInt(f[2], cmd)) return error(kUnitErrorParameter, a);
    std::vector<int> args;
    for (std::size_t i = 3; i < f.size(); ++i) {
        int v = 0;
        if (!toInt(f[i], v)) return error(kUnitErrorParameter, a);
        args.push_back(v);
    }
    // A case that breaks out, for a wrong number of arguments or a bad index, ends in the
    // parameter error below the switch.
    switch (cmd) {
    case 1:
        // One argument has to be there, though its value is not used: the target is 0.
        if (args.size() != 1) break;
        return move(a, 0);
    case 2:
        if (args.size() != 1) break;
        // Relative to the present position: at 500, an argument of -200 moves to 300.
        return move(a, axis.positionAt(monotonicMicros()) + args[0]);
    case 3:
        if (args.size() != 1) break;
        return move(a, args[0]);
    case 4:
    case 5:
    case 6: {
        // The three commands share one shape, a pair of values: parameters 1 and 2, parameters 3
        // and 4, or the upper and lower limit. Two arguments store the pair.
        int* first = cmd == 4 ? &axis.params[1] : cmd == 5 ? &axis.params[3] : &axis.upper;
        int* second = cmd == 4 ? &axis.params[2] : cmd == 5 ? &axis.params[4] : &axis.lower;
        if (args.size() == 2) {
            *first = args[0];
            *second = args[1];
            return Answer{{}, true};
        }
        // Without arguments the pair is read back: after kZList, "EX 0 4" gives "EX 0 4 6000 150".
        // Command 5 has no such reading and is refused.
        if (args.empty() && cmd != 5)
            return Answer{
                {echo + std::to_string(cmd) + " " + std::to_string(*first) + " " + std::to_string(*second)},
                true};
        break;
    }
    case 99:
        // No argument lists all parameters behind their count, one reads a parameter, two set it.
        if (args.empty()) {
            std::string out = echo + "99 " + std::to_string(kParams);
            for (int v : axis.params) out += " " + std::to_string(v);
            return Answer{{out}, true};
        }
        // Guards both the read and the write below.
        if (args[0] < 0 || args[0] >= kParams) break;
        if (args.size() == 1)
            return Answer{{echo + "99 " + std::to_string(args[0]) + " " +
                           std::to_string(axis.params[std::size_t(args[0])])},
                          true};
        if (args.size() == 2) {
            axis.params[std::size_t(args[0])] = args[1];
            return Answer{{}, true};
        }
        break;
    default:
        break;
    }
    return error(kUnitErrorParameter, a);
}

SimExtraAxisUnit::SimExtraAxisUnit(MachineSimulator& board) : state_(std::make_shared<State>(board)) {
    // A weak pointer, so the handler does not keep the State alive: once the unit is gone, its
    // lines get a bare prompt.
    std::weak_ptr<State> weak = state_;
    board.addCommand("EX ", [weak](std::string_view line) {
        if (auto s = weak.lock()) return s->handle(line);
        return Answer{{}, true};
    });
}

void SimExtraAxisUnit::configureAxis(int axis, int kind) {
    std::lock_guard lock(state_->mutex);
    // at() throws std::out_of_range for an axis the unit does not have, here and in the methods
    // below.
    Axis& a = state_->axes.at(std::size_t(axis));
    // Only the parameters are reset; limits, position and set failures stay. A kind other than 1
    // or 2 leaves all parameters at 0.
    a.params.fill(0);
    if (kind == 1)
        for (auto [i, v] : kZList) a.params[std::size_t(i)] = v;
    else if (kind == 2)
        for (auto [i, v] : kPenList) a.params[std::size_t(i)] = v;
}

void SimExtraAxisUnit::setParameter(int axis, int index, int value) {
    std::lock_guard lock(state_->mutex);
    state_->axes.at(std::size_t(axis)).params.at(std::size_t(index)) = value;
}

int SimExtraAxisUnit::parameter(int axis, int index) const {
    std::lock_guard lock(state_->mutex);
    return state_->axes.at(std::size_t(axis)).params.at(std::size_t(index));
}

int SimExtraAxisUnit::position(int axis) const {
    std::lock_guard lock(state_->mutex);
    return state_->axes.at(std::size_t(axis)).positionAt(monotonicMicros());
}

double SimExtraAxisUnit::height(int axis) const {
    std::lock_guard lock(state_->mutex);
    const Axis& a = state_->axes.at(std::size_t(axis));
    const double perTurn = a.params[5] == 1 ? 400.0 : 200.0;
    // With kZList, 400 pulses give 2800 - 400 * 100 / 200 = 2600; with parameter 5 at 1 they give
    // 2700. More pulses mean a lower height while parameter 28 is positive.
    return a.params[29] - a.positionAt(monotonicMicros()) * double(a.params[28]) / perTurn;
}

void SimExtraAxisUnit::place(int axis, int pulses) {
    std::lock_guard lock(state_->mutex);
    Axis& a = state_->axes.at(std::size_t(axis));
    // Start and end fall together, so the axis rests at `pulses` at once and a move under way is
    // over. The limits are not checked, and a report already handed to the board is not called
    // back.
    a.from = a.to = pulses;
    a.start = a.end = monotonicMicros();
}

int SimExtraAxisUnit::upperLimit(int axis) const {
    std::lock_guard lock(state_->mutex);
    return state_->axes.at(std::size_t(axis)).upper;
}

int SimExtraAxisUnit::lowerLimit(int axis) const {
    std::lock_guard lock(state_->mutex);
    return state_->axes.at(std::size_t(axis)).lower;
}

void SimExtraAxisUnit::failCommands(int axis, int code, int count) {
    std::lock_guard lock(state_->mutex);
    Axis& a = state_->axes.at(std::size_t(axis));
    a.failCode = code;
    // 0 ends the failures.
    a.failCount = count;
}

void SimExtraAxisUnit::failNextMove(int axis, int code) {
    std::lock_guard lock(state_->mutex);
    state_->axes.at(std::size_t(axis)).moveFailCode = code;
}

void SimExtraAxisUnit::hangMoves(int axis, int count) {
    std::lock_guard lock(state_->mutex);
    state_->axes.at(std::size_t(axis)).hang = count;
}

std::vector<std::string> SimExtraAxisUnit::commands() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

void SimExtraAxisUnit::clearCommands() {
    std::lock_guard lock(state_->mutex);
    state_->received.clear();
}

} // namespace q7n::sim
