// The third demo board's inspection program, taught as an operator teaches it on the nominal board
// of a new DOAL machine and written through the program save like the other demo boards'.
//
// What it holds: the configuration table of the desktop machine (high-speed mode as asked) with the
// DOAL colour item of its red side lamp; side A with the two fiducial markers first, taught as the
// other demo boards teach them but found as dark marks (demo_program.h); then one object per entry
// of thirdObjects(), in list order, each given its place in that list as its number (from 1) and
// its part's name. Each object is framed as listed, at its field's move point, with a new object's
// search range and pass mark, given the picture of its frame from the field and taught by its
// family's teaching step with that family's defaults: a chip object as the chip editor's OK teaches
// it, an IC object's leads as the lead editor's, a lead-gap object as its settings panel accepts a
// new object, a solder-bridge object with one colour picked on the tin of a pad under its frame, a
// fillet object as the filter editor's OK teaches it with the fillet switch on (its new picture
// taken from the field), an OCR object with its marking typed, a code object as a Data Matrix
// label. The picture every step reads is the machine's view of the field in that family's lighting
// world: the nominal scene rendered by the simulated camera (litSceneFrame) under the lights the
// DOAL machine lights that world with, held in the live frame world as a capture holds it.
#pragma once

#include <opencv2/core.hpp>

#include "sim/board_scene.h"
#include "sim/demo/demo_program.h"
#include "sim/demo/third_board.h"
#include "sim/light_sim.h"
#include "sim/stage_sim.h"

namespace q7n::sim::demo {

// The lights of the DOAL machine's main world (its white-lit frame) as the demo runs it: the side
// lamp (red), the green and the blue LED at full level, the white LED off; every family's
// teaching step reads that world (the chip editor's sample world 1, the others' lighting 0).
FrameLights thirdMainWorldLights();
// The lights of its DOAL-lit frame: the DOAL light alone at full level (the side lamp keeps out of
// the flip-flop); the IC objects' leads are taught in the grey DOAL world made of it.
FrameLights thirdDOALWorldLights();

// The lamps of a field the run captures in the DOAL flip-flop (a field holding a chip, or an
// object of a lighting world of its own): the white ring in the main frame, the DOAL light with the
// side lamp and the blue LED following it (output 23) in the other, every level full.
LightState thirdFlipFlopLights();

// The operator's tick of the DOAL menu's new leave-side item (the side-lit world with the main
// white taken out of it), where it is not ticked yet: a new machine leaves it off, and the
// solder-ball check runs only with it. A program saved after it keeps it in its configuration.
void chooseDOALNewLeaveSide();

// How many good boards a learned-difference object learns before it judges, and the sensor noise
// they are seen with (the noisiest the demo runs under).
inline constexpr int kLearnedBoards = 5;
inline constexpr double kLearnedNoise = 6;

// Replaces the program in memory by the board's program taught on `nominal` (its
// BoardForm::Nominal scene); a learned-difference object then learns, field by field, the good
// boards: `good` (the BoardForm::Good scene) seen kLearnedBoards times as the camera sees it where
// the markers' aid puts it (each board within a view pixel of that place, as the aid brings the
// camera back), each time with fresh noise. The live worlds are made for the demo's
// optics on the way and disposed of after. False when memory ran short, or when the board has
// learned-difference objects and no good scene is given.
bool buildThirdProgram(const ThirdBoard& board, const BoardScene& nominal, ProgramOptions options,
                       const BoardScene* good = nullptr);

// The camera over a field holding chips as the DOAL machine's run captures it: while it lives, the
// DOAL machine's configuration and the demo's live worlds; hold() renders the scene's DOAL
// flip-flop pair with the camera at stage position `at` and sorts it into the DOAL worlds, the
// main frame in the live frame and board worlds, as a capture step leaves them for the checks.
// The DOAL machine's lamps: the RGB board's (the third and fourth boards' machine), or a board
// without the RGB LEDs whose red side lamp, the low ring, goes in flip-flop with the DOAL light.
enum class DOALLamps { rgb, sideFlipFlop };

// The lamps of the flip-flop on the machine without the RGB LEDs: the white ring in the main frame,
// the DOAL light with the side lamp on output 12 in the other, every level full.
LightState sideFlipFlopLights();

class ThirdChipCamera {
public:
    explicit ThirdChipCamera(const ThirdBoard& board, DOALLamps lamps = DOALLamps::rgb);
    ~ThirdChipCamera();
    ThirdChipCamera(const ThirdChipCamera&) = delete;
    ThirdChipCamera& operator=(const ThirdChipCamera&) = delete;
    // False when the live worlds could not be made.
    bool hold(const BoardScene& scene, StagePoint at);
    // The same for a pair already rendered (the flip-flop's main frame, then its DOAL-lit one).
    bool holdPair(const cv::Mat& main, const cv::Mat& doalLit);

private:
    const ThirdBoard& board_;
    DOALLamps lamps_;
    bool ready_ = false;
};

} // namespace q7n::sim::demo
