// The motion controller's stage distortion tables and point program, as the type-1 board keeps
// them: "M654 x0,y0,x1,y1,x2,y2,x3,y3" stores the measured corner table, "M655 ..." the nominal
// one (eight numbers each, stage units); "M654" or "M655" alone clears its table. The point
// program is the lines "M<n> [J <x>,<y>] W2 G<m>" (a point in the board's units of 5 stage units),
// "M<n> G<m>" and "G-1" (run). Each is answered with the prompt; a line that does not parse is
// answered with the board's command error (code 2) and the prompt, and the table stays.
//
// Boards of other types do not know these commands: they answer each with the command error.
#pragma once

#include "sim/machine_sim.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace q7n::sim {

// The command error of the board.
inline constexpr int kBoardErrorCommand = 2;

// One line of the point program.
struct ProgramLine {
    int number = 0;        // M<number>
    bool hasPoint = false; // [J x,y]
    long x = 0, y = 0;     // board units
    int next = 0;          // G<next>
};

class SimDistortion {
public:
    // Adds the commands to the board's table. The board is of type 1 when its VER reply holds
    // "MODELQ7N" (the SDX board).
    explicit SimDistortion(MachineSimulator& board);

    bool typeOne() const;
    // The tables (empty when cleared or never sent).
    std::optional<std::array<double, 8>> measured() const;
    std::optional<std::array<double, 8>> nominal() const;
    std::vector<ProgramLine> program() const;
    // How often the program was run ("G-1").
    int runs() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace q7n::sim
