/*
 * Keeps a board as two pictures of one size, the albedo and the surface bytes, and draws shapes
 * into both. The fill functions clip a shape to the board and write the same pixels in both
 * pictures, so that colour and surface stay in step; rotated rectangles and ellipses become
 * polygons first. Ramps and menisci share fillAlong, which works out a slope for each pixel of the
 * shape. The pictures are cv::Mat, so a copied scene shares its pixels with the one it came from,
 * and drawing on either shows in both.
 */
#include "sim/board_scene.h"

#include <opencv2/imgproc.hpp>

#include "imaging/formats/mat_pictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace q7n::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds before clamping: 44.6 gives 45, -3 gives 0 and 120 gives 90. The lighting table of
// camera_sim.cpp has 91 entries, one for each value possible here.
std::uint8_t slopeByte(double degrees) {
    return std::uint8_t(std::clamp(std::lround(degrees), 0L, 90L));
}

// Taking away the floor brings negative and oversized angles into one turn: -90 becomes 0.75 of a
// turn and is stored as 192. An angle just under 360 rounds to 256, which the mask wraps to 0.
std::uint8_t directionByte(double degrees) {
    const double turns = degrees / 360.0 - std::floor(degrees / 360.0);
    return std::uint8_t(std::lround(turns * 256.0) & 255);
}

// The part of `box` inside a picture of that size.
cv::Rect clipped(const cv::Rect& box, const cv::Size& size) {
    // The intersection is empty when the two do not meet. Callers test for that before they take a
    // sub-picture, since cv::Mat refuses a region outside its bounds.
    return box & cv::Rect(0, 0, size.width, size.height);
}

} // namespace

cv::Vec3b surfaceBytes(Finish finish, Slope s) {
    return {std::uint8_t(finish), slopeByte(s.degrees), directionByte(s.direction)};
}

BoardScene::BoardScene(int width, int height, const Material& ground)
    : albedo_(height, width, CV_8UC3, cv::Scalar(ground.albedo[0], ground.albedo[1], ground.albedo[2])),
      surface_(height, width, CV_8UC3, cv::Scalar(double(ground.finish), 0, 0)) {}

BoardScene BoardScene::fromPicture(const cv::Mat& picture) {
    return fromPictures(picture, cv::Mat::zeros(picture.size(), CV_8UC3));
}

BoardScene BoardScene::fromPictures(const cv::Mat& albedo, const cv::Mat& surface) {
    // Drawing and lighting address both pictures with one pixel position and three bytes a pixel,
    // so a mismatch must be refused here.
    if (albedo.type() != CV_8UC3 || surface.type() != CV_8UC3 || albedo.size() != surface.size())
        throw std::invalid_argument("a scene's pictures are two BGR pictures of one size");
    BoardScene scene;
    // These assignments copy the Mat headers alone: drawing on the scene later writes into the
    // caller's pictures.
    scene.albedo_ = albedo;
    scene.surface_ = surface;
    return scene;
}

bool BoardScene::flatMatte() const {
    // countNonZero takes one channel, so the three bytes of a pixel are viewed as three columns. A
    // scene without pixels counts as flat.
    return surface_.empty() || cv::countNonZero(surface_.reshape(1)) == 0;
}

// cv::Mat::at takes the row first, hence y before x here and in the two methods below. The
// position must lie on the board.
Finish BoardScene::finish(int x, int y) const {
    return Finish(surface_.at<cv::Vec3b>(y, x)[0]);
}

int BoardScene::slopeDegrees(int x, int y) const {
    return surface_.at<cv::Vec3b>(y, x)[1];
}

// Undoes directionByte to within its step of about 1.4 degrees: 192 gives 270.
double BoardScene::direction(int x, int y) const {
    return surface_.at<cv::Vec3b>(y, x)[2] * 360.0 / 256.0;
}

// The box must already be clipped to the board and the mask must have the box's size.
void BoardScene::paint(const cv::Mat& mask, const cv::Rect& box, const Material& m, Slope s) {
    const cv::Vec3b bytes = surfaceBytes(m.finish, s);
    albedo_(box).setTo(cv::Scalar(m.albedo[0], m.albedo[1], m.albedo[2]), mask);
    surface_(box).setTo(cv::Scalar(bytes[0], bytes[1], bytes[2]), mask);
}

void BoardScene::fillRect(const cv::Rect& r, const Material& m, Slope s) {
    const cv::Rect box = clipped(r, albedo_.size());
    if (box.empty()) return;
    const cv::Vec3b bytes = surfaceBytes(m.finish, s);
    albedo_(box).setTo(cv::Scalar(m.albedo[0], m.albedo[1], m.albedo[2]));
    surface_(box).setTo(cv::Scalar(bytes[0], bytes[1], bytes[2]));
}

void BoardScene::fillPolygon(std::span<const cv::Point> corners, const Material& m, Slope s) {
    if (corners.empty()) return;
    const cv::Rect box =
        clipped(cv::boundingRect(std::vector<cv::Point>(corners.begin(), corners.end())) + cv::Size(1, 1),
                albedo_.size());
    if (box.empty()) return;
    // The mask covers just the part on the board, so a shape reaching far outside costs no more
    // than its visible pixels.
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
    std::vector<cv::Point> local;
    // Corners outside the board fall outside the mask, even at negative places; fillPoly cuts them
    // off, which keeps the edges at their true angle.
    for (const cv::Point& p : corners) local.push_back(p - box.tl());
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(255), cv::LINE_8);
    paint(mask, box, m, s);
}

void BoardScene::fillRotatedRect(const cv::RotatedRect& r, const Material& m, Slope s) {
    cv::Point2f c[4];
    r.points(c);
    std::vector<cv::Point> corners;
    for (const cv::Point2f& p : c) corners.emplace_back(cvRound(p.x), cvRound(p.y));
    fillPolygon(corners, m, s);
}

void BoardScene::fillEllipse(cv::Point2f centre, cv::Size2f axes, double angle, const Material& m, Slope s) {
    std::vector<cv::Point> outline;
    // ellipse2Poly wants half axes and whole degrees. With a point every 5 degrees the outline is
    // a polygon of about 72 sides.
    cv::ellipse2Poly(cv::Point(cvRound(centre.x), cvRound(centre.y)),
                     cv::Size(cvRound(axes.width / 2), cvRound(axes.height / 2)), cvRound(angle), 0, 360, 5,
                     outline);
    fillPolygon(outline, m, s);
}

// Masks the rectangle as fillPolygon does, then writes pixel by pixel because the slope differs
// along the run. The template can stay in this source file since its two callers are here.
template <typename SlopeAt>
void BoardScene::fillAlong(const cv::RotatedRect& r, const Material& m, double direction, SlopeAt slopeAt) {
    cv::Point2f c[4];
    r.points(c);
    std::vector<cv::Point> corners;
    for (const cv::Point2f& p : c) corners.emplace_back(cvRound(p.x), cvRound(p.y));
    const cv::Rect box = clipped(cv::boundingRect(corners) + cv::Size(1, 1), albedo_.size());
    if (box.empty()) return;
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
    std::vector<cv::Point> local;
    for (const cv::Point& p : corners) local.push_back(p - box.tl());
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(255), cv::LINE_8);
    // Along the direction the rectangle reaches `reach` either side of its centre.
    const double ux = std::cos(direction * kPi / 180.0), uy = std::sin(direction * kPi / 180.0);
    // The farthest corner along the direction. A rectangle is symmetric about its centre, so one
    // side is enough: 40 by 10 unturned reaches 20 for direction 0 and 5 for direction 90.
    double reach = 0;
    for (const cv::Point2f& p : c) reach = std::max(reach, (p.x - r.center.x) * ux + (p.y - r.center.y) * uy);
    const cv::Vec3b albedo = m.albedo;
    const std::uint8_t dir = directionByte(direction);
    for (int y = 0; y < box.height; ++y) {
        const auto* inside = mask.ptr<std::uint8_t>(y);
        auto* a = albedo_.ptr<cv::Vec3b>(box.y + y) + box.x;
        auto* s = surface_.ptr<cv::Vec3b>(box.y + y) + box.x;
        for (int x = 0; x < box.width; ++x) {
            if (!inside[x]) continue;
            const double along = (box.x + x - r.center.x) * ux + (box.y + y - r.center.y) * uy;
            // With a reach of 20, places -20, 0 and 20 give 0, 0.5 and 1. Corners rounded to whole
            // pixels can put a pixel slightly beyond the reach, hence the clamp; a rectangle
            // without length takes the middle.
            const double t = reach > 0 ? std::clamp((along + reach) / (2 * reach), 0.0, 1.0) : 0.5;
            a[x] = albedo;
            s[x] = cv::Vec3b(std::uint8_t(m.finish), slopeByte(slopeAt(t)), dir);
        }
    }
}

void BoardScene::fillRamp(const cv::RotatedRect& r, const Material& m, double from, double to,
                          double direction) {
    // From 60 to 20 degrees, a quarter of the way along gives 50.
    fillAlong(r, m, direction, [=](double t) { return from + (to - from) * t; });
}

void BoardScene::fillMeniscus(const cv::RotatedRect& r, const Material& m, double from, double to,
                              double direction) {
    // A circle's tangent turns by its angle while its run grows by the radius times the angle's
    // cosine: along the run the sine of the slope changes evenly.
    const double s0 = std::sin(from * kPi / 180.0), s1 = std::sin(to * kPi / 180.0);
    // From 60 to 0 degrees the middle has the sine 0.433, about 25.7 degrees, where fillRamp would
    // give 30.
    fillAlong(r, m, direction, [=](double t) { return std::asin(s0 + (s1 - s0) * t) * 180.0 / kPi; });
}

void BoardScene::fillMask(cv::Point at, const cv::Mat& mask, const Material& m, Slope s) {
    const cv::Rect box = clipped(cv::Rect(at, mask.size()), albedo_.size());
    if (box.empty()) return;
    // Moving the clipped box back by `at` finds the matching part of the mask: a mask 10 wide
    // placed at x = -3 is read from its column 3, 7 columns wide.
    paint(mask(box - at), box, m, s);
}

// The surface is not tried once the albedo has failed; when the surface alone fails, the albedo
// picture stays written.
bool writeScene(const BoardScene& scene, const std::string& albedoPath, const std::string& surfacePath) {
    return formats::writePicture(albedoPath, scene.albedo()) &&
           formats::writePicture(surfacePath, scene.surface());
}

BoardScene readScene(const std::string& albedoPath, const std::string& surfacePath) {
    const cv::Mat albedo = formats::readPicture(albedoPath);
    if (albedo.empty()) throw std::runtime_error("cannot read the board picture \"" + albedoPath + "\"");
    BoardScene scene = BoardScene::fromPicture(albedo);
    if (surfacePath.empty()) return scene;
    const cv::Mat surface = formats::readPicture(surfacePath);
    if (surface.empty()) throw std::runtime_error("cannot read the board surface \"" + surfacePath + "\"");
    // Checked here so that the error names the file and is a runtime_error; fromPictures would
    // throw invalid_argument.
    if (surface.size() != albedo.size())
        throw std::runtime_error("the board surface \"" + surfacePath + "\" is not the picture's size");
    return BoardScene::fromPictures(albedo, surface);
}

} // namespace q7n::sim
