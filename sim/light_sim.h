// The simulated machine's lights as its controller board received them: the outputs that switch
// them (19 the DOAL light, 20 the main white LED, 22 the green and 24 the blue side LED) and the
// levels of the PWM commands ("PWM,<doal>,<white>,..."; "WPWM ,<doal>,<white>,<green>,<blue>,...";
// "2PWM <green>,<blue>,..."; an empty field leaves its level as it was).
//
// The light law the simulated camera applies (each colour channel on its own):
//
//     light(red)   = white + doal
//     light(green) = white + doal + green
//     light(blue)  = white + doal + blue
//
// where each term is level / 255 while its output is on and 0 while it is off. The side lamp (output
// 11 steady, 12 in flip-flop with the DOAL; level in the first field of "WPWM <side>,..." and
// "PWM <side>,,,7") adds its level / 255 to red, or to blue when the lamp is blue; steady, it lights
// every frame.
//
// With the DOAL flip-flop (output 21) on, frames alternate between two lightings by the camera's
// frame number: white-lit frames see white + green + blue (+ the steady side lamp), whatever output
// 20 says; DOAL-lit frames see the DOAL level on every channel plus the side lamp when it is on
// output 12, or on output 11 with output 23 (the side lamp follows the flip-flop). Which frame
// numbers are DOAL-lit is the camera's (camera_sim.h), whose fault switch skews the phase by one
// frame. A board pixel p is
// seen as p x light x exposure, rounded to the nearest integer and kept within 0 to 255 (see
// camera_sim.h for the exposure). The machine powers on with the main white LED on at level 255,
// so that an untouched simulator shows the board picture unchanged.
#pragma once

#include "sim/machine_sim.h"

#include <array>
#include <memory>

namespace q7n::sim {

inline constexpr int kDoalOutput = 19;
inline constexpr int kWhiteOutput = 20;
inline constexpr int kGreenOutput = 22;
inline constexpr int kBlueOutput = 24;
inline constexpr int kSideLampOutput = 11;
inline constexpr int kSideLampFlipFlopOutput = 12;
inline constexpr int kDoalFlipFlopOutput = 21;
inline constexpr int kSideFollowsFlipFlopOutput = 23;

struct LightState {
    bool doalOn = false;
    bool whiteOn = true;
    bool greenOn = false;
    bool blueOn = false;
    int doal = 0;
    int white = 255;
    int green = 0;
    int blue = 0;
    bool sideOn = false;       // output 11
    bool sideFlipFlop = false; // output 12
    bool flipFlop = false;     // output 21
    bool sideFollows = false;  // output 23
    int side = 0;
    bool sideBlue = false;
    bool operator==(const LightState&) const = default;
};

// The light law above: the factors of red, green and blue.
std::array<double, 3> lightFactors(const LightState& lights);
// The factors of one frame: with the flip-flop on, `doalLit` chooses the frame's lighting.
std::array<double, 3> frameLightFactors(const LightState& lights, bool doalLit);

class SimLights {
public:
    // Adds the level commands to the board's table and switches the white LED on (the power-on
    // state). The board must outlive the lights.
    explicit SimLights(MachineSimulator& board);

    // The outputs as the board holds them and the levels last received.
    LightState state() const;
    // Sets the levels as if they had been received (the outputs stay with the board).
    void setLevels(int white, int doal = 0, int green = 0, int blue = 0);
    // The side lamp's level as if received, and its colour (red unless told).
    void setSideLevel(int level);
    void setSideLampBlue(bool blue);

private:
    struct Levels;
    MachineSimulator* board_;
    std::shared_ptr<Levels> levels_;
};

} // namespace q7n::sim
