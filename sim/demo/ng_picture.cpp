#include "sim/demo/ng_picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace q7n::sim::demo {

namespace {

// The whole number after `key` in `line`, or false.
bool numberAfter(std::string_view line, std::string_view key, long& out) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    const std::string text(line.substr(at + key.size(), 24));
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && (*end == ' ' || *end == 0);
}

constexpr std::string_view kPlace = "NG place ";
constexpr std::string_view kName = " name=";

const cv::Scalar kFrameColour{0, 0, 255}; // BGR red: no board colour of the demo is near it
const cv::Scalar kNameColour{255, 255, 255};
constexpr int kFrameThickness = 4;
constexpr double kNameScale = 1.2;
constexpr int kNameThickness = 2;

} // namespace

std::vector<RunNgPlace> ngPlacesOfRun(std::istream& run) {
    std::vector<RunNgPlace> places;
    std::string line;
    while (std::getline(run, line)) {
        const std::string_view text = line;
        if (!text.starts_with(kPlace)) continue;
        RunNgPlace place;
        if (!numberAfter(text, " x=", place.nominal.x) || !numberAfter(text, " y=", place.nominal.y))
            continue;
        // The name goes last and whole: it may hold spaces.
        if (const std::size_t at = text.find(kName); at != std::string_view::npos)
            place.name = std::string(text.substr(at + kName.size()));
        places.push_back(std::move(place));
    }
    return places;
}

NgPictureBoard ngPictureBoard(const DemoBoard& board) {
    NgPictureBoard out{board.optics, board.placement, board.markers[0].centre, {}};
    // Part sizes are view pixels; the board picture has the camera frame's finer pixel.
    const int fx = board.optics.frameWidth / board.optics.viewWidth;
    const int fy = board.optics.frameHeight / board.optics.viewHeight;
    for (const DemoPart& p : board.parts) out.bodies[p.name] = cv::Size(p.width * fx, p.height * fy);
    return out;
}

NgPictureBoard ngPictureBoard(const ThirdBoard& board) {
    NgPictureBoard out{board.optics, board.placement, board.markers[0].centre, {}};
    // Part sizes are µm; a stage unit is 10 µm.
    const double umPerPixel = 10.0 * board.optics.unitsPerBoardPixel();
    for (const ThirdPart& p : board.parts) {
        const int along = int(std::lround(p.length / umPerPixel));
        const int across = int(std::lround(p.width / umPerPixel));
        out.bodies[p.name] = p.upright() ? cv::Size(across, along) : cv::Size(along, across);
    }
    return out;
}

cv::Rect ngPlaceFrame(const NgPictureBoard& board, const RunNgPlace& place) {
    const cv::Point2d lies =
        board.placement.place(cv::Point2d(double(place.nominal.x), double(place.nominal.y)), board.pivot);
    const cv::Point2d centre = board.optics.boardPixelOfMachine(lies);
    const auto body = board.bodies.find(place.name);
    const cv::Size size =
        body != board.bodies.end() ? body->second : cv::Size(kUnknownBodySide, kUnknownBodySide);
    // A margin round the body, so that the frame does not hide the body's edge it may be called for.
    const int margin = 6;
    const int w = size.width + 2 * margin, h = size.height + 2 * margin;
    return {int(std::lround(centre.x)) - w / 2, int(std::lround(centre.y)) - h / 2, w, h};
}

cv::Mat ngPlacesPicture(const cv::Mat& picture, const NgPictureBoard& board,
                        const std::vector<RunNgPlace>& places) {
    cv::Mat out = picture.clone();
    for (const RunNgPlace& place : places) {
        const cv::Rect frame = ngPlaceFrame(board, place);
        cv::rectangle(out, frame, kFrameColour, kFrameThickness);
        if (place.name.empty()) continue;
        int baseline = 0;
        const cv::Size text =
            cv::getTextSize(place.name, cv::FONT_HERSHEY_SIMPLEX, kNameScale, kNameThickness, &baseline);
        // Beside the frame's top-right corner, on a patch of the frame's colour; kept inside the
        // picture when the frame stands at its right edge.
        cv::Point at(frame.x + frame.width + 4, frame.y + text.height);
        if (at.x + text.width > out.cols) at.x = std::max(0, frame.x - 4 - text.width);
        at.y = std::clamp(at.y, text.height + 2, std::max(text.height + 2, out.rows - baseline - 2));
        cv::rectangle(out,
                      cv::Rect(at.x - 2, at.y - text.height - 2, text.width + 4, text.height + baseline + 4),
                      kFrameColour, cv::FILLED);
        cv::putText(out, place.name, at, cv::FONT_HERSHEY_SIMPLEX, kNameScale, kNameColour, kNameThickness,
                    cv::LINE_AA);
    }
    return out;
}

} // namespace q7n::sim::demo
