// The simulated machine's lights as its controller board received them: the outputs that switch
// them (19 the DOAL light, 20 the main white LED, 22 the green and 24 the blue side LED) and the
// levels of the PWM commands ("PWM,<doal>,<white>,..."; "WPWM ,<doal>,<white>,<green>,<blue>,...";
// "2PWM <green>,<blue>,..."; an empty field leaves its level as it was).
//
// The light law the simulated camera applies to the board's scene (board_scene.h), pixel by pixel
// and each colour channel on its own. A surface has an albedo a (0 to 255 a channel), a finish,
// matte (solder mask, bodies, print), specular (tin, pads, lead feet, fillets) or satin (a chip's
// plated terminations: matte tin, whose grain scatters most of the light it takes), and a slope s,
// its angle from the board plane (0 to 90 degrees). The lights, each at its elevation above the
// board plane as the field of view sees it, and the channels each one lights:
//
//     DOAL light (output 19)     90 degrees, coaxial (through the lens)    red, green, blue
//     main white LED (20)        60 degrees, a ring                        red, green, blue
//     green LED (22)             50 degrees, a ring                        green
//     side lamp (11, 12)         40 degrees, a ring                        red (blue when blue)
//     blue LED (24, 23)          30 degrees, the low ring                  blue
//
// That is the RGB board's lamp, its three coloured rings red above green above blue. A board
// without the RGB LEDs has no green or blue ring: its side lamp is the low ring (30 degrees) and
// lights every slope steeper than 30 degrees in its colour (LightState::sideLow).
//
// With L a light's level / 255 while it lights the frame and 0 while it does not (below):
//
//     matte:     v = a x D                         D = the sum of L over the lights of the channel
//     specular:  v = a x (0.15 x D + 0.85 x M)     M = the sum of w(s) x L over those lights
//     satin:     v = a x (0.6 x D + 0.4 x M)
//
// w(s) is how much of a light a mirror sloped by s shows the camera overhead: such a mirror shows
// what lies at elevation 90 - 2s, and w = max(0, 1 - |90 - 2s - elevation| / 10); the low ring
// also lights every slope whose mirror looks below it (steeper than 30 degrees: w = 1). So the
// DOAL light shows flat tin and leaves slopes dark; a slope of 15 degrees shows the white ring, 20
// the green, 25 the side lamp's colour, 30 and steeper the blue (where a fillet climbs its
// terminal it mirrors the low blue ring), a slope in between the two rings nearest, and one
// between 5 and 10 degrees nothing but the diffuse part. The rings lie all round the lens, so the
// direction a slope faces changes nothing in a frame. Matte surfaces, whatever their slope, show
// every light lit; a flat picture is a scene of flat matte surfaces, seen as p x D. The lights lit
// in a frame (D per channel):
//
//     red   = white + doal
//     green = white + doal + green
//     blue  = white + doal + blue
//
// where each term is level / 255 while its output is on and 0 while it is off. The side lamp (output
// 11 steady, 12 in flip-flop with the DOAL; level in the first field of "WPWM <side>,..." and
// "PWM <side>,,,7", or on a board that takes it in 16 steps (board_profiles.h) the four bits of
// outputs 13 to 16, level = bits x 255 / 15) adds its level / 255 to red, or to blue when the lamp
// is blue; steady, it lights every frame.
//
// With the DOAL flip-flop (output 21) on, frames alternate between two lightings by the camera's
// frame number: white-lit frames see white + green + blue (+ the steady side lamp), whatever output
// 20 says; DOAL-lit frames see the DOAL level on every channel plus the side lamp when it is on
// output 12. Output 23, the RGB board's second flip-flop output, is the flip-flop twin of output
// 24: it lights the blue LED, at its level, in the DOAL-lit frames (whatever output 24 says), and
// takes the steady side lamp of output 11 along with it into those frames. So the DOAL-lit frame
// of that board shows flat tin under the DOAL light, the slopes near 25 degrees in the side lamp's
// colour and the steeper ones blue, and its white-lit frame the white ring alone. Which frame
// numbers are DOAL-lit is the camera's (camera_sim.h), whose fault switch skews the phase by one
// frame. A scene's pixel v is seen as v x exposure, rounded to the nearest integer and kept within
// 0 to 255 (see camera_sim.h for the exposure). The machine powers on with the main white LED on
// at level 255, so that an untouched simulator shows a flat picture unchanged.
#pragma once

#include "sim/machine_sim.h"

#include <array>
#include <cstdint>
#include <memory>

namespace q7n::sim {

inline constexpr int kDoalOutput = 19;
inline constexpr int kWhiteOutput = 20;
inline constexpr int kGreenOutput = 22;
inline constexpr int kBlueOutput = 24;
inline constexpr int kSideLampOutput = 11;
inline constexpr int kSideLampFlipFlopOutput = 12;
inline constexpr int kDoalFlipFlopOutput = 21;
inline constexpr int kSecondFlipFlopOutput = 23;
inline constexpr int kSideLampLevelOutput = 13; // the lowest of the 16-step level's four outputs

struct LightState {
    bool doalOn = false;
    bool whiteOn = true;
    bool greenOn = false;
    bool blueOn = false;
    int doal = 0;
    int white = 255;
    int green = 0;
    int blue = 0;
    bool sideOn = false;         // output 11
    bool sideFlipFlop = false;   // output 12
    bool flipFlop = false;       // output 21
    bool secondFlipFlop = false; // output 23
    int side = 0;
    bool sideBlue = false;
    bool sideLow = false; // the side lamp is the low ring: a board without the RGB LEDs
    bool operator==(const LightState&) const = default;
};

// The lights' elevations above the board plane (degrees), and the law's constants.
inline constexpr double kDoalElevation = 90;
inline constexpr double kWhiteElevation = 60;
inline constexpr double kGreenElevation = 50;
inline constexpr double kSideLampElevation = 40; // on the RGB board
inline constexpr double kBlueElevation = 30;     // the low ring
inline constexpr double kLowRingElevation = kBlueElevation;
inline constexpr double kMirrorSpread = 10;      // degrees of elevation a mirror's w falls to 0 over
inline constexpr double kSpecularDiffuse = 0.15; // the share of a specular surface seen as matte
inline constexpr double kSatinDiffuse = 0.6;     // the share of a satin surface seen as matte

// A surface's finish.
enum class Finish : std::uint8_t { Matte = 0, Specular = 1, Satin = 2 };
inline constexpr int kFinishes = 3;

// The lights that light one frame, each as level / 255 (0 when it does not).
struct FrameLights {
    double doal = 0;
    double white = 0;
    double green = 0;
    double blue = 0;
    double side = 0;
    bool sideBlue = false;
    bool sideLow = false;
};

// The lights lit while the flip-flop is off.
FrameLights steadyLights(const LightState& lights);
// The lights of one frame: with the flip-flop on, `doalLit` chooses the frame's lighting.
FrameLights frameLights(const LightState& lights, bool doalLit);

// w above: the share of a light at `elevation` that a mirror sloped by `slope` degrees shows.
double mirrorWeight(double elevation, double slope);

// The factors of red, green and blue by which a surface's albedo is seen: D of a matte surface,
// 0.15 x D + 0.85 x M of a specular one, 0.6 x D + 0.4 x M of a satin one.
std::array<double, 3> diffuseFactors(const FrameLights& lit);
std::array<double, 3> surfaceFactors(const FrameLights& lit, Finish finish, double slope);

// D of the steady lights, and of one frame.
std::array<double, 3> lightFactors(const LightState& lights);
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
    // A side lamp that never settles: from now on each level it is sent shows `amplitude` steps
    // above or below it, alternately (0: a steady lamp, the power-on state).
    void setSideSwing(int amplitude);

    struct Levels;

private:
    MachineSimulator* board_;
    std::shared_ptr<Levels> levels_;
};

} // namespace q7n::sim
