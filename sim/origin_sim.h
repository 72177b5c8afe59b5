// The origin search of a simulated controller board: the origin commands ("Z" of the SDX boards,
// "Z1,2" and "Z1,2,3" of the MMCB boards, "Z4" for the loader-width axis) take a search time and
// then give the prompt. An attached stage stands at its origin from the search on. A search can be left
// unanswered (the board lost its origin sensor) or end in an error report (a step-out during the search), the
// prompt following.
#pragma once

#include "sim/machine_sim.h"
#include "sim/stage_sim.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace q7n::sim {

class SimOrigin {
public:
    // Adds the origin commands to the board's table; the board must outlive the origin's use.
    explicit SimOrigin(MachineSimulator& board,
                       std::chrono::milliseconds searchTime = std::chrono::milliseconds(50));

    // The origin commands received, in order.
    std::vector<std::string> searches() const;

    // The stage a stage search ("Z", "Z1,2", "Z1,2,3") puts at `origin`, in the board's own
    // coordinates (the stage may go before the origin; detach with nullptr).
    void attachStage(SimStage* stage, StagePoint origin);

    // The next `count` searches are never answered (count < 0: all of them).
    void hangSearches(int count);
    // The next search reports error `code` (on `axis` when 0 or more) when it ends.
    void failNextSearch(int code, int axis = -1);

private:
    Answer search(std::string_view line);

    MachineSimulator& board_;
    std::chrono::milliseconds searchTime_;
    mutable std::mutex mutex_;
    std::vector<std::string> searches_;
    SimStage* stage_ = nullptr;
    StagePoint origin_;
    int hang_ = 0;
    int failCode_ = 0;
    int failAxis_ = -1;
};

} // namespace q7n::sim
