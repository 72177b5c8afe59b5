// The demo boards, drawn as the simulated camera serves them, each in three forms:
//  - nominal: where the program says everything is (the board the program was taught on);
//  - good: the same board lying shifted and slightly turned in the machine, so that the position
//    aid of the markers has work to do;
//  - defective: the good board with four seeded faults.
//
// The demo board (demoBoard): green, two round fiducial markers and thirty RECT and OVAL parts in
// a fixed pattern over six camera fields (three by two); its faults are a missing part, a part in
// another colour, a part shifted beyond its search range and a foreign blob on a part.
//
// The second board (secondBoard): blue, two columns by three rows of camera fields, its parts laid
// out at random from a fixed seed: chips and ovals of several sizes, flat (longer along view X) and
// upright (longer along view Y), some in close pairs a few pixels apart. Its faults are of a
// realistic size: a solder ball whose area is about a fifth of the body on a part, one part of a
// close pair missing, one region of a body in another colour, and a part shifted beyond its search
// range. One more part lies moved within its search range on both real boards: no fault.
//
// Geometry. Positions are machine positions in stage units (10 µm). The camera picture follows
// the demo machine's chain (the controller board "198-DEMO"): a machine position p goes to the
// controller board as the stage position (travelX - p.x, travelY - p.y) (this board counts both
// axes from the far end), the simulated camera cuts its 1280 x 960 frame around board pixel
// stage * R / 500 (R the resolution, 200), and the view the run judges (the TV rectangle, 640 x
// 480 from (20, 20)) is that frame at half scale, nearest pixel. So one view pixel is 1000 / R = 5
// stage units and both view axes run against the machine's, as the marker offsets read a
// picture. Everything here is integer or fixed arithmetic: the same bytes on every run.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q7n::sim::demo {

// Integer machine position in stage units.
struct StagePos {
    long x = 0;
    long y = 0;
    bool operator==(const StagePos&) const = default;
};

// The demo machine's optics and stage (see the header comment).
struct DemoOptics {
    int resolution = 200; // view pixels per 1000 stage units
    long travelX = 45000; // the stage's X travel: the controller's X is travelX - x
    long travelY = 40000; // the stage's Y travel
    int viewLeft = 20;    // the TV rectangle
    int viewTop = 20;
    int viewWidth = 640;
    int viewHeight = 480;
    int frameWidth = 1280; // the camera frame (twice the view)
    int frameHeight = 960;

    // Stage units per board-picture pixel (the camera frame's pixel): 500 / R.
    double unitsPerBoardPixel() const { return 500.0 / resolution; }
    // The controller's stage position of a machine position.
    StagePos stageOf(StagePos machine) const { return {travelX - machine.x, travelY - machine.y}; }
    // The board-picture pixel (column, row) that view pixel (h, v) shows while the camera stands at
    // machine position `cell`.
    cv::Point boardPixelOfView(StagePos cell, int h, int v) const;
    // The machine position that a board-picture pixel's centre shows.
    cv::Point2d machineOfBoardPixel(cv::Point2d pixel) const;
    // The board-picture pixel where a machine position lies.
    cv::Point2d boardPixelOfMachine(cv::Point2d machine) const;
    // The view pixel where a machine position lies while the camera stands at `cell`.
    cv::Point2d viewOfMachine(StagePos cell, cv::Point2d machine) const;
    // The view (BGR, viewWidth x viewHeight, pixel (0, 0) = view pixel (viewLeft, viewTop)) of a
    // board picture with the camera at machine position `cell`, before lighting.
    cv::Mat view(const cv::Mat& board, StagePos cell) const;
    // The machine position that view pixel (h, v), counted from the view's top-left corner, shows
    // while the camera stands at `cell` (both view axes run against the machine's).
    StagePos machineOfView(StagePos cell, int h, int v) const;
    // The camera field (column, row) of a board whose fields tile its picture edge to edge from
    // `margin` pixels on.
    StagePos field(int margin, int column, int row) const;
};

enum class PartKind { Rect, Oval };
// The faults a defective board carries.
enum class Fault { None, Missing, OtherColour, ShiftedBeyondSearch, ForeignBlob, SolderBall, ColourRegion };

struct DemoPart {
    std::string name; // reference designator, "R1", "C2" ...
    PartKind kind = PartKind::Rect;
    StagePos centre; // nominal machine position of the part's centre
    int width = 0;   // body size in view pixels, along view X and view Y
    int height = 0;
    cv::Scalar colour; // body colour, BGR
    StagePos cell;     // the camera field that judges it (machine position)
    Fault fault = Fault::None;
    // A solder ball (spot: its centre, size: its diameter) or a region in another colour (spot:
    // its centre, size: its width and height, faultColour), view pixels from the body's centre.
    cv::Point2d spot;
    cv::Size2d spotSize;
    cv::Scalar faultColour;
    // Where both real boards have the body against its lands, view pixels: an offset within the
    // search range is a placement the judgement must accept.
    cv::Point offset;
    // Terminals at the ends along view Y (an upright chip) rather than along view X.
    bool upright() const { return kind == PartKind::Rect && height > width; }
};

struct DemoMarker {
    StagePos centre;  // nominal machine position
    int diameter = 0; // view pixels
};

// How the real board lies against the program: turned by `turnMicroRadians` about the master
// marker, then shifted by `shift` (stage units).
struct DemoPlacement {
    StagePos shift;
    long turnMicroRadians = 0;
    // Where a nominal machine position of the board lies in the machine.
    cv::Point2d place(cv::Point2d nominal, StagePos pivot) const;
};

struct DemoBoard {
    DemoOptics optics;
    DemoPlacement placement;           // of the good and the defective board
    std::array<DemoMarker, 2> markers; // master, second
    std::vector<StagePos> cells;       // the camera fields, in the order the program lists them
    std::vector<DemoPart> parts;       // cell by cell
    int boardWidth = 0;                // the board picture, pixels
    int boardHeight = 0;
    cv::Scalar solderMask{40, 100, 35}; // the laminate under its solder mask, BGR
    cv::Scalar clearance{20, 45, 18};   // the ring without solder mask around a marker
    // The search range of every part, view pixels on each side.
    int searchRange = 4;
    // How far the shifted part moves, view pixels along view X (beyond the search range).
    int faultShift = 14;
};

// The demo board, the same on every call.
DemoBoard demoBoard();
// The second board, the same on every call.
DemoBoard secondBoard();
// A board laid out as the second board is from another seed, with `moreMissing` parts missing
// on its defective form besides its own faults (fewer when fewer parts are left whole). The
// second board is drawnBoard of its own seed with none more.
DemoBoard drawnBoard(std::uint32_t seed, int moreMissing);

enum class BoardForm { Nominal, Good, Defective };
// The board picture (BGR, 8 bits a channel) of one form.
cv::Mat drawBoard(const DemoBoard& board, BoardForm form);

// The parts that carry a fault, in list order.
std::vector<const DemoPart*> faultyParts(const DemoBoard& board);

} // namespace q7n::sim::demo
