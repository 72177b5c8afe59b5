// The board as the simulated camera sees it under its lights: per pixel an albedo (what a matte
// surface of that colour shows under white light at full level), a finish (matte, specular or satin) and
// a slope (its angle from the board plane, and the direction it faces). The camera lights each
// frame from it by the law of light_sim.h.
//
// Pixels: columns follow stage X and rows stage Y, as in the board pictures (camera_sim.h). A
// direction is an angle in the picture, 0 degrees along the columns (+x), 90 along the rows (+y);
// a slope faces where its surface falls away (a fillet faces away from the terminal it climbs).
//
// Stored as two pictures of the same size: the albedo (BGR, 8 bits a channel) and the surface
// (3 bytes a pixel: the finish, the slope in whole degrees 0 to 90, the direction in 256ths of a
// turn). A flat picture is a scene whose surface is all zero: flat matte.
#pragma once

#include "sim/light_sim.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace q7n::sim {

struct Material {
    cv::Vec3b albedo; // BGR
    Finish finish = Finish::Matte;
};

// The board's usual materials.
namespace material {
inline const Material kSolderMask{{38, 104, 30}, Finish::Matte};
inline const Material kBody{{32, 30, 30}, Finish::Matte};
inline const Material kPrint{{235, 235, 235}, Finish::Matte}; // silkscreen and marking ink
inline const Material kTin{{200, 200, 196}, Finish::Specular};
inline const Material kTermination{{200, 200, 196}, Finish::Satin}; // a chip's plated end caps
inline const Material kPad{{200, 200, 196}, Finish::Specular};      // tinned copper
inline const Material kLeadFoot{{210, 210, 205}, Finish::Specular};
inline const Material kFillet{{200, 200, 196}, Finish::Specular};
} // namespace material

struct Slope {
    double degrees = 0;   // from the board plane, 0 to 90
    double direction = 0; // where it faces, degrees in the picture
};

class BoardScene {
public:
    BoardScene() = default;
    // A board of one material, flat.
    BoardScene(int width, int height, const Material& ground);
    // A flat picture (BGR): flat matte surfaces of its colours. The pixels are shared.
    static BoardScene fromPicture(const cv::Mat& picture);
    // A scene of its two pictures (as stored above; the pixels are shared). Throws
    // std::invalid_argument unless both are BGR pictures of one size.
    static BoardScene fromPictures(const cv::Mat& albedo, const cv::Mat& surface);

    int width() const { return albedo_.cols; }
    int height() const { return albedo_.rows; }
    bool empty() const { return albedo_.empty(); }
    const cv::Mat& albedo() const { return albedo_; }
    const cv::Mat& surface() const { return surface_; }
    // Every pixel matte and flat: the scene is seen as its flat picture.
    bool flatMatte() const;

    // One pixel's surface.
    Finish finish(int x, int y) const;
    int slopeDegrees(int x, int y) const;
    double direction(int x, int y) const;

    // Drawing: every pixel of the shape takes the material and the slope.
    void fillRect(const cv::Rect& r, const Material& m, Slope s = {});
    void fillRotatedRect(const cv::RotatedRect& r, const Material& m, Slope s = {});
    // An ellipse of centre and full axes, turned by `angle` degrees.
    void fillEllipse(cv::Point2f centre, cv::Size2f axes, double angle, const Material& m, Slope s = {});
    void fillPolygon(std::span<const cv::Point> corners, const Material& m, Slope s = {});
    // A rectangle whose slope runs from `from` degrees on the side it faces away from to `to`
    // degrees on the side it faces (`direction` degrees in the picture), as a fillet does from
    // its terminal to its pad: each pixel takes the slope at its place along that direction.
    void fillRamp(const cv::RotatedRect& r, const Material& m, double from, double to, double direction);
    // The same rectangle shaped as a liquid's meniscus between a wall and a floor: a surface of one
    // curvature across its run, whose slope's sine (not the slope itself) changes evenly along the
    // direction, from `from` degrees to `to` degrees. Solder wets its terminal and its pad so, and
    // takes the degrees near its foot over a longer run than those near the terminal.
    void fillMeniscus(const cv::RotatedRect& r, const Material& m, double from, double to, double direction);
    // Every set pixel of `mask` (8 bits, one channel) placed with its top-left corner at `at` takes
    // the material and the slope: printed text, a code's modules.
    void fillMask(cv::Point at, const cv::Mat& mask, const Material& m, Slope s = {});

private:
    void paint(const cv::Mat& mask, const cv::Rect& box, const Material& m, Slope s);
    // Fills the rectangle, each pixel's slope `slopeAt(t)` of its place t along the direction (0 on
    // the side the rectangle faces away from, 1 on the side it faces).
    template <typename SlopeAt>
    void fillAlong(const cv::RotatedRect& r, const Material& m, double direction, SlopeAt slopeAt);
    cv::Mat albedo_;  // CV_8UC3
    cv::Mat surface_; // CV_8UC3: finish, slope, direction
};

// The surface bytes of a slope.
cv::Vec3b surfaceBytes(Finish finish, Slope s);

// Writes the scene as its two pictures (PNG); false when either cannot be written.
bool writeScene(const BoardScene& scene, const std::string& albedoPath, const std::string& surfacePath);
// Reads a scene: the albedo picture (PNG or JPEG) and, when a path is given, its surface (of the
// same size).
// Throws std::runtime_error when a picture cannot be read or the sizes differ.
BoardScene readScene(const std::string& albedoPath, const std::string& surfacePath = {});

} // namespace q7n::sim
