// The in-line loader's sequencer on the controller board's second channel, as the system sees it
// on the simulated controller line: loader frames (STX, word, CR LF) go in, loader texts (STX,
// text, CR) come back, never with the controller's prompt.
//
// What is answered. The queries "LI=" (the sensor word in hexadecimal: bit 0 from a board's entry
// until it is ejected ("L"), bit 1 while a jammed board sits on the conveyor), "LS1=" and "LS2=" (conveyor
// speeds), "HI" (the Z axis position), "VERZ" (the sequencer's version) and any other word ending in '=' (a
// manual word of the loader's command table, answered with its decimal value; the conveyor switch
// "SW1" starts at 1). Settings ("LS1=%ld", "%s=%d",
// "HS1=%ld"), Z moves ("HZ", "HA%ld", "HI%ld") and back-up plate moves ("LB%ld", "LBZ", "BP%ld")
// change the state that the queries and the accessors read; every other word is recorded only.
// Replies come a little after the query (replyDelay).
//
// Boards. feedBoard() plays a board's way in: "in" at once; after the conveyor time the barcode
// frame ("# " and the code, when one is given) and "IN". "C0" takes the board out; with boards
// queued (queueBoards) the next one then comes in. Any loader text ("EJ", "!05", ...) can be
// played on a timed script.
//
// Faults: a jam (the next board stops halfway: the error frame with its code, 100 to 120, then
// nothing more about that board until reset()); a cut frame (the next text the loader sends lacks
// its CR, and the loader's following text comes only after the system's 7-tick frame time-out);
// queries never answered (the next n queries are recorded and left without reply).
//
// Rail width. The conveyor's width axis is driven by the controller line itself ("J,,,<width>"):
// the move runs at 50,000 units a second (at least 20 ms) and the prompt comes at its end.
// Scripted: a width move that never ends (no prompt at all). The loader must be made after the
// stage, whose "J" entry would otherwise take these lines.
//
// Threading: handlers run on the simulator's thread; the accessors lock. The state is shared with
// the board's command table, so the loader may go before the board.
#pragma once

#include "sim/machine_sim.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace q7n::sim {

class SimLoader {
public:
    explicit SimLoader(MachineSimulator& board,
                       std::chrono::milliseconds conveyorTime = std::chrono::milliseconds(60),
                       std::chrono::milliseconds replyDelay = std::chrono::milliseconds(2));

    // The words received, without STX (in order).
    std::vector<std::string> words() const;

    void setSensor(int bits); // added to the sensor bits the boards give
    void setSpeed(int which, long speed);
    long speed(int which) const;
    void setVersion(std::string text);
    void setValue(const std::string& word, long value);
    long value(const std::string& word) const;
    long zPosition() const;
    long zZero() const;
    long platePosition() const;

    // A board comes in; its barcode frame precedes "IN" when barcode is not empty.
    void feedBoard(std::string barcode = {});
    // Boards wait upstream: each board taken out by "C0" is followed by the next one (feedBoard).
    void queueBoards(bool queued);
    // Loader texts on a timed script: each entry waits its delay after the previous one.
    void play(const std::vector<std::pair<std::chrono::milliseconds, std::string>>& texts);

    // Faults.
    void jamNextBoard(int code);
    void cutNextFrame();
    void ignoreQueries(int count);
    // The rail width axis: where the last move went, how many moves came, and the fault.
    long railWidth() const;
    int widthMoves() const;
    void hangNextWidthMove();

    // The operator cleared the jam: the next board runs.
    void reset();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
