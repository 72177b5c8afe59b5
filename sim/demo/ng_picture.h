// The board of a demo run as a picture to look at: the board picture the simulated camera served,
// with each NG place of the run framed and named, so that the operator sees where the machine
// called a fault rather than reading positions.
//
// An NG place is the run's line "NG place x=.. y=.. kind=.. code=.. number=.. name=NAME" (x, y the
// place's nominal machine position in stage units, as the program holds it). The frame stands
// where that place lies on the board in the machine (the board's placement applied about its
// master marker, then the demo optics' board pixel), as large as the body of the part of that name
// on the board, or a small square when the board has no part of that name; the name is written
// beside the frame's top-right corner.
#pragma once

#include <opencv2/core.hpp>

#include <istream>
#include <map>
#include <string>
#include <vector>

#include "sim/demo/demo_board.h"
#include "sim/demo/third_board.h"

namespace q7n::sim::demo {

struct RunNgPlace {
    StagePos nominal;
    std::string name;
};

// The NG places of a run's output, in order; other lines are passed over, and so is a place line
// whose position does not read.
std::vector<RunNgPlace> ngPlacesOfRun(std::istream& run);

// What framing a board's places needs of the board.
struct NgPictureBoard {
    DemoOptics optics;
    DemoPlacement placement;
    StagePos pivot;                         // the master marker's nominal position
    std::map<std::string, cv::Size> bodies; // part name: its body's size in board pixels
};
NgPictureBoard ngPictureBoard(const DemoBoard& board);
NgPictureBoard ngPictureBoard(const ThirdBoard& board);

// The side of the frame of a place whose name no part of the board carries, board pixels.
inline constexpr int kUnknownBodySide = 48;

// The frame of a place on the board picture (board pixels).
cv::Rect ngPlaceFrame(const NgPictureBoard& board, const RunNgPlace& place);

// A copy of the board picture (BGR) with every place framed and named.
cv::Mat ngPlacesPicture(const cv::Mat& picture, const NgPictureBoard& board,
                        const std::vector<RunNgPlace>& places);

} // namespace q7n::sim::demo
