// The simulated loader keeps its state behind one lock; loader texts go out through the board's
// timed script, so that they interleave with the controller's own output in time order.
#include "sim/loader_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

#include "sim/wire_text.h"

namespace q7n::sim {

// Plays an in-line loader on the simulated board's line. Frames that begin with STX reach
// onFrame() through the board's command table; it changes the state or builds a reply under the
// mutex, then releases it and passes the text to send(), which frames it and hands it to the
// board's timed script. Boards brought in by feed() go out the same way. The handlers share
// ownership of the state, while the board itself is held by a plain pointer. The mutex is not
// recursive, so send() and feed() must be called without it.
struct SimLoader::State {
    MachineSimulator* board = nullptr;
    std::chrono::milliseconds conveyor{60};
    std::chrono::milliseconds replyDelay{2};

    mutable std::mutex mutex;
    std::vector<std::string> words;
    int sensorExtra = 0;
    bool boardInPlace = false;
    // The sensor sees a board coming in from the moment its "IN" goes out.
    std::chrono::steady_clock::time_point inPlaceFrom{};
    bool boardOnConveyor = false;
    long speeds[2] = {500, 200};
    std::string version = "SEQ Z 1.00";
    // The loader's own words; the conveyor switch "SW1" starts as a loader out of the box has it
    // (right to left, no hand-shake).
    std::map<std::string, long, std::less<>> values{{"SW1", 1}};
    long z = 0;
    // "HI" answers z - zZero: with z at 1200 and the zero at 200 the reply is "1000".
    long zZero = 0;
    long plate = 0;
    // 0 means no jam is pending; feed() uses the code up and sets jammed in its place.
    int jamCode = 0;
    bool jammed = false;
    bool cutNext = false;
    bool boardsQueued = false;
    int ignore = 0;
    long railWidth = 0;
    int widthMoves = 0;
    bool hangWidth = false;

    // The frame of one loader text, cut when a cut is pending; a cut frame pushes the texts after
    // it past the system's frame time-out. Lock held.
    std::vector<ScriptStep>
    framesLocked(const std::vector<std::pair<std::chrono::milliseconds, std::string>>& texts) {
        std::vector<ScriptStep> steps;
        bool afterCut = false;
        for (const auto& [after, text] : texts) {
            auto wait = std::chrono::duration_cast<std::chrono::microseconds>(after);
            // The longer of the two waits counts, not their sum: a text due 1 ms after a cut one
            // is put back to 250 ms, one due after 300 ms keeps its 300.
            if (afterCut) wait = std::max(wait, std::chrono::microseconds(250'000));
            afterCut = false;
            if (cutNext) {
                cutNext = false;
                afterCut = true;
                steps.push_back({wait, openLoaderFrame(text)});
            } else {
                steps.push_back({wait, loaderFrame(text)});
            }
        }
        return steps;
    }

    void send(const std::vector<std::pair<std::chrono::milliseconds, std::string>>& texts) {
        std::vector<ScriptStep> steps;
        {
            // The lock covers only the framing. play() takes the board's own lock, so the two are
            // not held together here.
            std::lock_guard lock(mutex);
            steps = framesLocked(texts);
        }
        board->play(steps);
    }

    // A board comes in (or jams halfway when a jam is pending).
    void feed(const std::string& barcode) {
        using std::chrono::milliseconds;
        std::vector<std::pair<milliseconds, std::string>> texts;
        {
            std::lock_guard lock(mutex);
            if (jammed) return; // the conveyor is blocked: nothing comes in
            boardOnConveyor = true;
            if (jamCode != 0) {
                // Stuck halfway: the error, then silence about this board.
                jammed = true;
                // Delays count from the previous text: with a conveyor time of 60 ms and code 105,
                // "in" goes out at once and "!105" 30 ms later.
                texts = {{milliseconds(0), "in"}, {conveyor / 2, "!" + std::to_string(jamCode)}};
                jamCode = 0;
            } else {
                boardInPlace = true;
                boardOnConveyor = false;
                // onFrame() compares this moment with the clock at each "LI=", so no timer has to
                // set the sensor bit. With a barcode, "IN" is due 1 ms after it.
                inPlaceFrom = std::chrono::steady_clock::now() + conveyor;
                texts.push_back({milliseconds(0), "in"});
                if (!barcode.empty()) texts.push_back({conveyor, "# " + barcode});
                // With a conveyor time of 60 ms, "IN" is due at 60 ms without a barcode; with one,
                // the code is due at 60 ms and "IN" at 61.
                texts.push_back({barcode.empty() ? conveyor : milliseconds(1), "IN"});
            }
        }
        send(texts);
    }

    // The command table matched on STX, so the line has at least that one character and substr(1)
    // cannot throw. The order of the branches matters: exact words such as "HI" and "LBZ" must be
    // tested before the prefixes "HI" and "LB", and the named words before the general '=' branch.
    Answer onFrame(std::string_view line) {
        const std::string word(line.substr(1));
        std::string reply;
        bool answer = false;
        bool refill = false;
        {
            std::lock_guard lock(mutex);
            words.push_back(word);
            // "HI" alone asks for the position, while "HI50" is a move; only queries use up the
            // ignore count, so settings still work meanwhile.
            const bool query = !word.empty() && (word.back() == '=' || word == "HI" || word == "VERZ");
            if (query && ignore > 0) {
                --ignore;
                return Answer{{}, false};
            }
            char text[64];
            if (word == "LI=") {
                const bool in = boardInPlace && std::chrono::steady_clock::now() >= inPlaceFrom;
                // The extra bits are ORed in: with a board in place and 0x10 set by setSensor(),
                // the reply is "11".
                const int bits = (in ? 0x01 : 0) | (boardOnConveyor ? 0x02 : 0) | sensorExtra;
                std::snprintf(text, sizeof text, "%X", unsigned(bits));
                reply = text;
                answer = true;
            } else if (word == "LS1=" || word == "LS2=") {
                reply = std::to_string(speeds[word[2] - '1']);
                answer = true;
            } else if (word.starts_with("LS1=") || word.starts_with("LS2=")) {
                // "LS2=250" gives index '2' - '1' = 1 and the value 250.
                speeds[word[2] - '1'] = std::atol(word.c_str() + 4);
            } else if (word == "HI") {
                reply = std::to_string(z - zZero);
                answer = true;
            } else if (word == "VERZ") {
                reply = version;
                answer = true;
            } else if (word == "HZ") {
                z = 0;
            } else if (word.starts_with("HS1=")) {
                zZero = std::atol(word.c_str() + 4);
            } else if (word.starts_with("HA")) {
                z = std::atol(word.c_str() + 2);
            } else if (word.starts_with("HI")) {
                // A relative move, where "HA" is absolute: "HA100" and then "HI-30" leave z at 70.
                z += std::atol(word.c_str() + 2);
            } else if (word == "LBZ") {
                plate = 0;
            } else if (word.starts_with("LB") || word.starts_with("BP")) {
                plate = std::atol(word.c_str() + 2);
            } else if (word == "C0") {
                boardInPlace = false; // the board goes out; with boards queued the next one follows
                // Only noted here, because feed() takes the mutex that is still held.
                refill = boardsQueued;
            } else if (word == "L") {
                boardInPlace = false; // the board is ejected
            } else if (auto eq = word.find('='); eq != std::string::npos) {
                const std::string name = word.substr(0, eq);
                if (eq + 1 == word.size()) {
                    // A word not set before is entered with 0 by operator[], so the reply is "0".
                    reply = std::to_string(values[name]);
                    answer = true;
                } else {
                    values[name] = std::atol(word.c_str() + eq + 1);
                }
            }
        }
        // The reply is queued before the next board's texts, and the returned Answer carries no
        // prompt.
        if (answer) send({{replyDelay, reply}});
        if (refill) feed({});
        return Answer{{}, false};
    }

    Answer onWidthMove(std::string_view line) {
        const long target = std::atol(std::string(line.substr(4)).c_str());
        std::chrono::microseconds took{0};
        {
            std::lock_guard lock(mutex);
            ++widthMoves;
            // 50,000 units a second are 20 microseconds a unit: from 0 to 12,000 takes 240 ms,
            // while 500 units would take 10 ms and are raised to 20.
            took = std::max(std::chrono::microseconds(20'000),
                            std::chrono::microseconds(std::labs(target - railWidth) * 20)); // 50,000 units/s
            railWidth = target;
            // The width and the move count have already changed; only the prompt is left out, and
            // for this one move.
            if (hangWidth) {
                hangWidth = false;
                return Answer{{}, false};
            }
        }
        board->play({{took, std::string(1, kPrompt)}});
        return Answer{{}, false};
    }
};

// The board searches its table from the newest entry back, so these two win over earlier entries
// that match the same line. The handlers capture the shared state and not this object, which may
// therefore be destroyed first.
SimLoader::SimLoader(MachineSimulator& board, std::chrono::milliseconds conveyorTime,
                     std::chrono::milliseconds replyDelay)
    : state_(std::make_shared<State>()) {
    state_->board = &board;
    state_->conveyor = conveyorTime;
    state_->replyDelay = replyDelay;
    board.addCommand(std::string(1, kSTX),
                     [state = state_](std::string_view line) { return state->onFrame(line); });
    board.addCommand("J,,,", [state = state_](std::string_view line) { return state->onWidthMove(line); });
}

long SimLoader::railWidth() const {
    std::lock_guard lock(state_->mutex);
    return state_->railWidth;
}

int SimLoader::widthMoves() const {
    std::lock_guard lock(state_->mutex);
    return state_->widthMoves;
}

void SimLoader::hangNextWidthMove() {
    std::lock_guard lock(state_->mutex);
    state_->hangWidth = true;
}

std::vector<std::string> SimLoader::words() const {
    std::lock_guard lock(state_->mutex);
    return state_->words;
}

void SimLoader::setSensor(int bits) {
    std::lock_guard lock(state_->mutex);
    state_->sensorExtra = bits;
}

void SimLoader::setSpeed(int which, long speed) {
    std::lock_guard lock(state_->mutex);
    // 2 picks the second speed; any other number picks the first.
    state_->speeds[which == 2 ? 1 : 0] = speed;
}

long SimLoader::speed(int which) const {
    std::lock_guard lock(state_->mutex);
    return state_->speeds[which == 2 ? 1 : 0];
}

void SimLoader::setVersion(std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->version = std::move(text);
}

void SimLoader::setValue(const std::string& word, long value) {
    std::lock_guard lock(state_->mutex);
    state_->values[word] = value;
}

long SimLoader::value(const std::string& word) const {
    std::lock_guard lock(state_->mutex);
    // find() keeps a mere look from entering the word in the map, which operator[] would do.
    auto it = state_->values.find(word);
    return it == state_->values.end() ? 0 : it->second;
}

long SimLoader::zPosition() const {
    std::lock_guard lock(state_->mutex);
    return state_->z;
}

long SimLoader::zZero() const {
    std::lock_guard lock(state_->mutex);
    return state_->zZero;
}

long SimLoader::platePosition() const {
    std::lock_guard lock(state_->mutex);
    return state_->plate;
}

void SimLoader::feedBoard(std::string barcode) {
    state_->feed(barcode);
}

void SimLoader::play(const std::vector<std::pair<std::chrono::milliseconds, std::string>>& texts) {
    state_->send(texts);
}

void SimLoader::jamNextBoard(int code) {
    std::lock_guard lock(state_->mutex);
    state_->jamCode = code;
}

// Takes effect at the next "C0"; the first board still has to come from feedBoard().
void SimLoader::queueBoards(bool queued) {
    std::lock_guard lock(state_->mutex);
    state_->boardsQueued = queued;
}

void SimLoader::cutNextFrame() {
    std::lock_guard lock(state_->mutex);
    state_->cutNext = true;
}

void SimLoader::ignoreQueries(int count) {
    std::lock_guard lock(state_->mutex);
    state_->ignore = count;
}

// A jam that is still pending in jamCode is kept and stops the next board fed.
void SimLoader::reset() {
    std::lock_guard lock(state_->mutex);
    state_->jammed = false;
    state_->boardOnConveyor = false;
    state_->boardInPlace = false;
}

} // namespace q7n::sim
