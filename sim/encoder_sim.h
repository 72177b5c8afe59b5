// The linear encoder of a simulated controller board: "f" (the system sends "f" CR) is answered
// with one line "x,y,0,0" (the measured position: the attached stage's position plus a set
// error, in the board's units) and the prompt. A reply may carry extra text inside its line, be
// followed right behind its prompt by a line of another command, or be left out entirely (the
// encoder fails).
#pragma once

#include "sim/machine_sim.h"
#include "sim/stage_sim.h"

#include <memory>
#include <string>

namespace q7n::sim {

class SimEncoder {
public:
    // The stage may be null: the measured position is then the error alone.
    SimEncoder(MachineSimulator& board, const SimStage* stage);

    void setError(long dx, long dy);
    // Text put into the reply line after its numbers (empty: none).
    void setExtraText(std::string text);
    // A line sent right behind the reply's prompt (empty: none).
    void setForeignLine(std::string line);
    // The next `count` requests get no answer at all (count < 0: every one).
    void dropAnswers(int count);
    // Requests received.
    int requests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
