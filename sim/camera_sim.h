// The simulated camera: a FireWire camera of IIDC format 0 (640 x 480) or format 2 (1280 x 960),
// served in the simulator's process on a Unix-domain socket (the wire of camera/sim_camera_wire.h)
// with its frames in a POSIX shared-memory segment of its own ("/q7nSimCamera.<pid>.<n>").
//
// What it shows. A whole-board scene (board_scene.h: a picture file given to the simulator with,
// when given, its surface file, or a generated board that is the same on every run) is cut at the
// stage position the machine simulator holds: one frame
// pixel is 500 / R stage units, R being the camera resolution of the preference record's first
// word (200 unless told), and the frame's centre pixel (width / 2, height / 2) is board pixel
// (x * R / 500, y * R / 500), rounded down; board columns follow stage X and rows stage Y. Beyond
// the board's edges the picture is black. The cut is lit by the light law of light_sim.h, scaled
// by the exposure, given noise when asked (none by default), and turned by 180 degrees as the
// camera hangs in the machine (the digitiser's turn request, private code 102, turns it back).
//
// The exposure is gain x shutter. Gain: 2^((g - g0) / 64) (64 unless told), g the low 12 bits of register
// 0x820 and g0 the camera's power-on value (2 for format 0, 20 for format 2). Shutter: 500 / s, s the speed
// (1/s second) of the first row of the camera's shutter table whose register value is at least the low 12
// bits of register 0x81C (the last row when none is); the camera powers on at 1/500 s. So an untouched camera
// under the power-on lights shows the board unchanged. The other picture controls (brightness, sharpness,
// white balance unless asked, hue, saturation, gamma) are kept in their registers but leave the picture as it
// is.
//
// Registers 0x100 to 0x820 of the IIDC camera control space answer as such a camera's do: the
// inquiry registers are fixed (writes leave them), the control registers keep what is written;
// writing the current format (0x608) or mode (0x604) changes the frame size when the camera has
// that format (format 0: mode 0 160 x 120, mode 1 320 x 240, modes 2 to 6 640 x 480). The private requests of
// the FireWire digitiser (gain 1/2, flush 8, lost frames 10, registers 100/101, turn 102, digital zoom 103,
// frame counters 104, flags 105/106, camera parameters 107/108) are served; zoom, focus and Format 7 are not
// fitted.
//
// Frames. The camera runs freely at the frame rate of register 0x600 (it powers on at 30 frames a
// second for format 0, 15 for format 2) into a ring of frame buffers (4 unless camera parameter 8 is
// written). A grab takes the oldest frame waiting, or waits for the next one; frames that found every buffer
// full are lost, as are dropped frames. The frame is rendered when it is taken, at the stage position of that
// moment.
//
// With the DOAL flip-flop on (light_sim.h), frames alternate between the white-lit and the DOAL-lit
// rendering by frame number (odd numbers DOAL-lit), so the digitiser's frame numbers tell the pair
// apart; the fault switch skewDoalPhase() moves the phase by one frame.
//
// Faults: unplugged (grabs and register requests answer "no camera"; flags, counters and the
// lost-frame count still answer, the flags with the unplugged bit), stalled (grabs are never
// answered), dropped frames (the next grabs skip a frame each, counted lost), and the simulator
// gone (stop(): the socket and the segment disappear and every connection is closed).
//
// Threading: one thread of its own serves every connection; the fault switches and the inspection
// calls may come from any thread.
#pragma once

#include "sim/board_scene.h"
#include "sim/light_sim.h"
#include "sim/stage_sim.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace q7n::sim {

// Bits of the flags word (private codes 105/106) that the camera sets itself; the low 16 bits
// keep what the digitiser writes.
inline constexpr std::uint32_t kCameraFlagIsochronous = 0x00010000; // register 0x614 on
inline constexpr std::uint32_t kCameraFlagUnplugged = 0x00020000;
inline constexpr std::uint32_t kCameraFlagStalled = 0x00040000;

struct SimCameraOptions {
    std::string socketPath;       // where to listen; an old socket file there is replaced
    int format = 2;               // the camera's highest IIDC format: 0 or 2
    int resolution = 200;         // R above; 0 or less counts as 200
    std::string boardImagePath;   // a PNG or JPEG picture file; empty: the generated board
    std::string boardSurfacePath; // the picture's surfaces (board_scene.h); empty: flat matte
    double noise = 0;             // standard deviation of the noise added to each channel; 0 none
    std::uint32_t noiseSeed = 1;
    // Gain units per doubling of the exposure (64: 48 dB over the gain range 0..511).
    int gainDoubling = 64;
    // Register 0x80C acts on the picture of a flat board: red times V / 128 (bits 0..11), blue
    // times U / 128 (bits 12..23). Off: the register is only kept.
    bool whiteBalance = false;
    // Not 0: the shutter inquiry register 0x51C spans only this many units about the power-on
    // shutter, as a camera with a narrow shutter range answers.
    std::uint32_t shutterSpan = 0;
};

// The generated board: a green laminate with copper pads, traces, IC bodies and a white
// silkscreen grid, the same bytes on every run (BGR, 8 bits a channel).
cv::Mat generatedBoardImage(int width = 4096, int height = 3072);

// The board cut at a stage position, upright and unlit (BGR): the frame before the light law.
cv::Mat cutBoard(const cv::Mat& board, StagePoint position, int resolution, int width, int height);

// A frame of a scene as the camera renders one with specular or sloped surfaces, lit by `lights`
// and scaled by `exposure`, upright (before the camera's turn) and without noise (BGR): what the
// machine shows of the board in the lighting world those lights make.
cv::Mat litSceneFrame(const BoardScene& scene, StagePoint position, int resolution, int width, int height,
                      const FrameLights& lights, double exposure = 1.0);

// The exposure factor of the gain and shutter register values of a camera whose highest format is
// `format` (its scales stay when it runs a lower format).
double exposureFactor(int format, std::uint32_t gainRegister, std::uint32_t shutterRegister,
                      int gainDoubling = 64);

class SimCamera {
public:
    // Loads or generates the board picture, creates the segment and listens. Throws
    // std::system_error when the socket or the segment cannot be made, std::runtime_error when
    // the picture file cannot be read or the options are out of range.
    SimCamera(MachineSimulator& board, SimStage stage, SimCameraOptions options);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    const std::string& socketPath() const;
    const std::string& segmentName() const;
    const cv::Mat& boardImage() const; // BGR: the scene's albedo
    const BoardScene& scene() const;
    SimLights& lights();
    // The distance of the focus plane from the board (0.01 mm) at each frame; every frame is
    // blurred by it (sim/focus_blur.h). Unset: always in focus.
    void setFocusDistance(std::function<double()> distance);

    // Faults.
    void setUnplugged(bool unplugged);
    void setStalled(bool stalled);
    void dropFrames(int count);
    // The simulator gone: ends the thread, closes every connection, removes the socket file and
    // the segment. Idempotent.
    void stop();

    // The DOAL flip-flop's phase: the fault switch that skews it by one frame, and whether a frame
    // number is DOAL-lit.
    void skewDoalPhase();
    bool doalLit(std::uint32_t frameNumber) const;

    // Inspection.
    std::uint32_t registerValue(std::uint32_t offset) const;
    std::uint32_t lostFrames() const;
    std::uint32_t deliveredFrames() const;
    int connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace q7n::sim
