/*
 * Answers an origin command in two parts: the table handler returns neither reply nor prompt, and
 * a one-step script sends the prompt after searchTime_. Faults set by the test wait under mutex_
 * until a search on the simulator's thread uses them.
 */
#include "sim/origin_sim.h"

#include "sim/wire_text.h"

namespace q7n::sim {

SimOrigin::SimOrigin(MachineSimulator& board, std::chrono::milliseconds searchTime)
    : board_(board), searchTime_(searchTime) {
    // The handlers capture this, so the object must exist while the board can still receive these
    // commands.
    for (const char* command : {"Z", "Z1,2", "Z1,2,3", "Z4"})
        board_.addCommand(
            command, [this](std::string_view line) { return search(line); }, true);
}

std::vector<std::string> SimOrigin::searches() const {
    std::lock_guard lock(mutex_);
    return searches_;
}

void SimOrigin::hangSearches(int count) {
    std::lock_guard lock(mutex_);
    hang_ = count;
}

void SimOrigin::failNextSearch(int code, int axis) {
    std::lock_guard lock(mutex_);
    failCode_ = code;
    failAxis_ = axis;
}

void SimOrigin::attachStage(SimStage* stage, StagePoint origin) {
    std::lock_guard lock(mutex_);
    stage_ = stage;
    origin_ = origin;
}

Answer SimOrigin::search(std::string_view line) {
    std::string end;
    {
        std::lock_guard lock(mutex_);
        searches_.emplace_back(line);
        if (stage_ && line != "Z4") stage_->place(origin_);
        // A negative count is never decremented, so searches hang until hangSearches(0). Returning
        // here keeps a pending failCode_ for the first search that ends.
        if (hang_ != 0) {
            if (hang_ > 0) --hang_;
            return Answer{{}, false};
        }
        if (failCode_ != 0) {
            end = errorLine(failCode_, failAxis_);
            failCode_ = 0;
        }
    }
    end += std::string(1, kPrompt);
    // The search runs on: its end comes later, unasked, as the board's own output.
    board_.play({ScriptStep{std::chrono::duration_cast<std::chrono::microseconds>(searchTime_), end}});
    return Answer{{}, false};
}

} // namespace q7n::sim
