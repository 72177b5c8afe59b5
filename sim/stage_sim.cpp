/*
 * Runs a two-axis stage on computed time: a move is stored with its start and end, and the
 * position at a given moment is worked out from the motion profile, with no thread stepping it
 * along. The command handlers and the SimStage methods share one State behind a mutex. A move
 * command is parsed, checked against the travel limits and recorded with any armed fault; then its
 * error line and prompt go to the board as a timed script. Faults and dropped answers therefore
 * have to be set before the command arrives.
 */
#include "sim/stage_sim.h"

#include "sim/sim_clock.h"
#include "sim/wire_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace q7n::sim {

namespace {

// Takes the number at the start of the parameter's text and ignores what follows it; text that
// does not begin with a number, or is empty, gives the fallback.
double parameterNumber(const MachineSimulator& board, int axis, int number, double fallback) {
    const std::string text = board.parameter(axis, number);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? fallback : v;
}

// Parses "J<x>,<y>[,,,<speed>[,...]]"; false for a garbled command.
bool parseMove(std::string_view line, long& x, long& y, long& perMille) {
    // The first character is the command letter. "J100,200,,,500" gives x 100, y 200 and 500 per
    // mille; a speed that is missing, 0 or above 1000 leaves the full 1000.
    std::string text(line.substr(1));
    const char* p = text.c_str();
    char* end = nullptr;
    x = std::strtol(p, &end, 10);
    if (end == p || *end != ',') return false;
    p = end + 1;
    y = std::strtol(p, &end, 10);
    if (end == p) return false;
    perMille = 1000;
    if (std::string_view(end).starts_with(",,,")) {
        p = end + 3;
        const long s = std::strtol(p, &end, 10);
        if (end != p && s > 0 && s <= 1000) perMille = s;
    }
    return true;
}

} // namespace

std::int64_t axisMoveMicros(double distance, double speed, double acceleration) {
    distance = std::fabs(distance);
    if (distance <= 0 || speed <= 0 || acceleration <= 0) return 0;
    const double ramp = speed / acceleration; // seconds to top speed
    // One ramp covers speed * ramp / 2. At 200000 units/s and 500000 units/s² a ramp lasts 0.4 s
    // and both cover 80000: a distance of 20000 is a triangle of 0.4 s, while 180000 takes 0.8 +
    // 0.5 = 1.3 s.
    const double rampDistance = speed * ramp; // both ramps together
    const double seconds = distance < rampDistance ? 2 * std::sqrt(distance / acceleration) // triangle
                                                   : 2 * ramp + (distance - rampDistance) / speed;
    return std::int64_t(std::llround(seconds * 1e6));
}

double axisTravelled(double distance, double speed, double acceleration, std::int64_t t) {
    const double d = std::fabs(distance);
    const std::int64_t total = axisMoveMicros(d, speed, acceleration);
    if (t >= total) return d;
    if (t <= 0) return 0;
    const double s = double(t) / 1e6, T = double(total) / 1e6;
    const double peak = std::min(speed, std::sqrt(d * acceleration)); // the speed reached
    const double ramp = peak / acceleration;
    if (s < ramp) return 0.5 * acceleration * s * s;
    if (s <= T - ramp) return 0.5 * peak * ramp + peak * (s - ramp);
    // Braking mirrors the start, so the way still to go is worked out from the time left and taken
    // off the whole.
    const double left = T - s;
    return d - 0.5 * acceleration * left * left;
}

struct SimStage::State {
    State(MachineSimulator& b, StagePoint start) : board_(b), rest_(start) {}
    Answer move(std::string_view line);
    Answer where();
    StagePoint positionLocked(std::int64_t now) const;

    MachineSimulator& board_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Where the stage stands once the latest move has ended. It is set as soon as the move starts,
    // so positionLocked() must look at the move's end before using it.
    StagePoint rest_;
    std::vector<StageMove> moves_;
    std::vector<double> axisSpeed_, axisAccel_;
    int stepOutAxis_ = 0;
    double stepOutAt_ = 0;
    double emergencyAt_ = -1;
    int dropped_ = 0;
    double scaleError_[2] = {0, 0};
};

SimStage::SimStage(MachineSimulator& board, StagePoint start)
    : state_(std::make_shared<State>(board, start)) {
    for (int axis = 1; axis <= 2; ++axis) {
        state_->axisSpeed_.push_back(parameterNumber(board, axis, 4, 200000));
        // Units per second per millisecond, as the board keeps it.
        state_->axisAccel_.push_back(parameterNumber(board, axis, 7, 500) * 1000.0);
    }
    std::shared_ptr<State> s = state_;
    board.addCommand("J", [s](std::string_view line) { return s->move(line); });
    board.addCommand("D", [s](std::string_view line) { return s->move(line); });
    board.addCommand(
        "E", [s](std::string_view) { return s->where(); }, true);
}

// The caller must hold mutex_. The profile works on distances without sign, so the direction is
// put back at the end; the speed field scales the top speed but not the acceleration.
StagePoint SimStage::State::positionLocked(std::int64_t now) const {
    if (moves_.empty()) return rest_;
    const StageMove& m = moves_.back();
    if (now >= m.end) return rest_;
    const std::int64_t t = now - m.start;
    const double dx = double(m.to.x - m.from.x), dy = double(m.to.y - m.from.y);
    const double scale = double(m.perMille) / 1000.0;
    const double px = axisTravelled(dx, axisSpeed_[0] * scale, axisAccel_[0], t);
    const double py = axisTravelled(dy, axisSpeed_[1] * scale, axisAccel_[1], t);
    return {m.from.x + long(std::lround(dx < 0 ? -px : px)), m.from.y + long(std::lround(dy < 0 ? -py : py))};
}

StagePoint SimStage::position() const {
    std::lock_guard lock(state_->mutex_);
    const StagePoint p = state_->positionLocked(monotonicMicros());
    return {long(std::lround(double(p.x) * (1 + state_->scaleError_[0]))),
            long(std::lround(double(p.y) * (1 + state_->scaleError_[1])))};
}

void SimStage::setScaleError(double x, double y) {
    std::lock_guard lock(state_->mutex_);
    state_->scaleError_[0] = x;
    state_->scaleError_[1] = y;
}

void SimStage::place(StagePoint p) {
    std::lock_guard lock(state_->mutex_);
    const std::int64_t now = monotonicMicros();
    // Ending the move now makes positionLocked() fall through to rest_. A prompt already handed to
    // the board for that move is not called back.
    if (!state_->moves_.empty() && state_->moves_.back().end > now) state_->moves_.back().end = now;
    state_->rest_ = p;
}

std::vector<StageMove> SimStage::moves() const {
    std::lock_guard lock(state_->mutex_);
    return state_->moves_;
}

bool SimStage::waitForMoves(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex_);
    return state_->changed_.wait_for(lock, timeout, [&] { return state_->moves_.size() >= count; });
}

void SimStage::stepOutNextMove(int axis, double fraction) {
    std::lock_guard lock(state_->mutex_);
    state_->stepOutAxis_ = axis;
    state_->stepOutAt_ = fraction;
}

void SimStage::emergencyStopNextMove(double fraction) {
    std::lock_guard lock(state_->mutex_);
    state_->emergencyAt_ = fraction;
}

void SimStage::dropMoveAnswers(int count) {
    std::lock_guard lock(state_->mutex_);
    state_->dropped_ = count;
}

Answer SimStage::State::where() {
    StagePoint p;
    {
        std::lock_guard lock(mutex_);
        p = positionLocked(monotonicMicros());
    }
    return Answer{{std::to_string(p.x) + "," + std::to_string(p.y)}, true};
}

Answer SimStage::State::move(std::string_view line) {
    long x = 0, y = 0, perMille = 1000;
    if (!parseMove(line, x, y, perMille)) return Answer{{}, true};
    const long target[2] = {x, y};
    for (int axis = 1; axis <= 2; ++axis) {
        // Parameter 11 is stored without its sign: 500 puts the lower limit at -500. Both limits
        // apply only when parameter 10 is above 0. A refused move returns before it is recorded,
        // so armed faults and the drop count wait for the next one.
        const double plus = parameterNumber(board_, axis, 10, 0);
        const double minus = -parameterNumber(board_, axis, 11, 0);
        const long v = target[axis - 1];
        if (plus > 0 && v > plus) {
            board_.send(errorLine(axis == 1 ? 11 : 12));
            return Answer{{}, true};
        }
        if (plus > 0 && v < minus) {
            board_.send(errorLine(axis == 1 ? 9 : 10));
            return Answer{{}, true};
        }
    }
    std::unique_lock lock(mutex_);
    const std::int64_t now = monotonicMicros();
    StageMove m;
    m.command = std::string(line);
    // A command that comes during a move starts from the point reached so far.
    m.from = positionLocked(now);
    m.to = {x, y};
    m.start = now;
    const double scale = double(perMille) / 1000.0;
    const std::int64_t tx = axisMoveMicros(double(x - m.from.x), axisSpeed_[0] * scale, axisAccel_[0]);
    const std::int64_t ty = axisMoveMicros(double(y - m.from.y), axisSpeed_[1] * scale, axisAccel_[1]);
    const std::int64_t duration = std::max(tx, ty);
    m.end = now + duration;
    m.perMille = perMille;
    std::int64_t stopAfter = -1;
    // If both faults are armed, the step-out is used first and the emergency stop stays armed for
    // the move after.
    if (stepOutAxis_ != 0) {
        stopAfter = std::int64_t(double(duration) * stepOutAt_);
        m.fault = stepOutAxis_ == 1 ? kBoardErrorStepOut : kBoardErrorStepOut + 1;
        stepOutAxis_ = 0;
    } else if (emergencyAt_ >= 0) {
        stopAfter = std::int64_t(double(duration) * emergencyAt_);
        m.fault = kBoardErrorEmergency;
        emergencyAt_ = -1;
    }
    // The move has to be in the list, with its full end time, before positionLocked() is asked for
    // the stopping point, because that reads the last entry. Only then is the end brought forward.
    moves_.push_back(m);
    StageMove& back = moves_.back();
    if (stopAfter >= 0) {
        // The stage stops where the fault caught it.
        const StagePoint at = positionLocked(now + stopAfter);
        back.end = now + stopAfter;
        rest_ = at;
    } else {
        rest_ = m.to;
    }
    const bool answer = dropped_ == 0 && back.fault != kBoardErrorEmergency;
    if (dropped_ > 0) --dropped_;
    back.answered = answer;
    // Copied while the lock is held: once it is released, another move may grow the vector and
    // leave the reference dangling.
    const std::int64_t endAt = back.end;
    const int fault = back.fault;
    lock.unlock();
    changed_.notify_all();
    std::vector<ScriptStep> script;
    const auto wait = std::chrono::microseconds(std::max<std::int64_t>(0, endAt - monotonicMicros()));
    if (fault != 0) script.push_back({wait, errorLine(fault)});
    // After an error line the prompt needs no wait of its own, since the error step has already
    // waited for the end of the move.
    if (answer) script.push_back({fault != 0 ? std::chrono::microseconds(0) : wait, std::string(1, kPrompt)});
    if (!script.empty()) board_.play(script);
    return Answer{{}, false};
}

} // namespace q7n::sim
