/*
 * Answers the encoder request "f" from a State shared between the registered handler and the
 * setters. Each request reads the stage's position at that moment, adds the set error and shapes
 * the reply by the faults set so far, all under one mutex.
 */
#include "sim/encoder_sim.h"

#include <mutex>
#include <string_view>

namespace q7n::sim {

struct SimEncoder::State {
    // Not owned: the stage has to outlive the handler that reads it.
    const SimStage* stage = nullptr;
    mutable std::mutex mutex;
    long dx = 0;
    long dy = 0;
    std::string extra;
    std::string foreign;
    int drop = 0;
    int requests = 0;

    Answer onRequest() {
        std::lock_guard lock(mutex);
        // Counted before the drop check, so unanswered requests count too.
        ++requests;
        if (drop != 0) {
            // A negative count is never changed and so drops without end; 2 drops two requests and
            // the third is answered.
            if (drop > 0) --drop;
            return Answer{{}, false};
        }
        const StagePoint at = stage ? stage->position() : StagePoint{};
        Answer a;
        // A stage at 100,200 with error 3,-2 gives "103,198,0,0".
        a.lines.push_back(std::to_string(at.x + dx) + "," + std::to_string(at.y + dy) + ",0,0" + extra);
        if (foreign.empty()) return a;
        // Another command's reply right behind the prompt.
        a.lines.push_back(">" + foreign);
        // The prompt is already written by hand at the head of the foreign line, so the answer
        // must not add another.
        a.prompt = false;
        return a;
    }
};

SimEncoder::SimEncoder(MachineSimulator& board, const SimStage* stage) : state_(std::make_shared<State>()) {
    state_->stage = stage;
    board.addCommand(
        "f", [state = state_](std::string_view) { return state->onRequest(); }, true);
}

void SimEncoder::setError(long dx, long dy) {
    // Both parts change under one lock, so no reply mixes an old dx with a new dy.
    std::lock_guard lock(state_->mutex);
    state_->dx = dx;
    state_->dy = dy;
}

void SimEncoder::setExtraText(std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->extra = std::move(text);
}

void SimEncoder::setForeignLine(std::string line) {
    std::lock_guard lock(state_->mutex);
    state_->foreign = std::move(line);
}

void SimEncoder::dropAnswers(int count) {
    std::lock_guard lock(state_->mutex);
    state_->drop = count;
}

int SimEncoder::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

} // namespace q7n::sim
