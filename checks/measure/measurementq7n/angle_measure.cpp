// The angle is found in two steps. First the mean direction of the picture's strong edges, taken
// modulo a quarter turn: each gradient (gx, gy) is raised to the fourth power as a complex number,
// so that the normals of all four sides of a turned rectangle point the same way, and the powers
// are summed weighted by the squared gradient length; a second sum keeps only the gradients near
// that direction, so that corners and round print do not pull it. A gradient field without one
// prevailing direction (a flat or round picture, noise alone) has a short sum compared with its
// total weight and gives no angle.
//
// That mean leans towards the pixel axes by a few percent of the angle (the gradient of a sampled
// edge does not turn exactly with the edge), so the edges themselves are then fitted: the ridge of
// the gradient length is located to a fraction of a pixel across each edge, the points are grouped
// into straight edges parallel or square to the first direction, and one common turn of all groups
// is fitted by least squares, outliers dropped. The straight edges of a part are long, so their
// points give the turn to a few thousandths of a degree where the first direction is off by tenths.
#include "checks/measure/measurementq7n/angle_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

namespace q7n::anglemeasure {

namespace {

// Gradients weaker than this share of the strongest one's squared length are not edges.
constexpr double kEdgeShare = 0.02;
// Below this ratio of the summed direction to the summed weight no direction prevails.
constexpr double kLeastCoherence = 0.2;
// The second pass keeps gradients within this many degrees (modulo a quarter turn) of the first.
constexpr double kKeepDegrees = 8.0;

std::uint8_t widen5(unsigned v) {
    return std::uint8_t((v << 3) | (v >> 2));
}

struct DirectionSum {
    double c = 0, s = 0, weight = 0;
};

// Sums the fourth powers of the gradients of at least `least` squared length whose quadrupled
// direction lies within the cosine `keep` of (dirC, dirS) (keep -2 takes every direction).
DirectionSum sumDirections(const cv::Mat& gx, const cv::Mat& gy, double least, double dirC, double dirS,
                           double keep) {
    DirectionSum sum;
    for (int y = 0; y < gx.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        for (int x = 0; x < gx.cols; ++x) {
            const double dx = px[x], dy = py[x];
            const double m2 = dx * dx + dy * dy;
            if (m2 < least || m2 <= 0) continue;
            // (dx + i dy)^4 = m2^2 (cos 4φ + i sin 4φ); divided by m2 it weighs m2.
            const double a = dx * dx - dy * dy, b = 2 * dx * dy;
            const double c4 = (a * a - b * b) / m2, s4 = 2 * a * b / m2;
            if ((c4 * dirC + s4 * dirS) < keep * m2) continue;
            sum.c += c4;
            sum.s += s4;
            sum.weight += m2;
        }
    }
    return sum;
}

// A point on an edge, located to a fraction of a pixel, its weight (the gradient length) and
// whether its edge runs along the first direction (else square to it).
struct EdgePoint {
    double x, y, weight;
    bool along;
};

double bilinear(const cv::Mat& m, double x, double y) {
    const int x0 = std::clamp(int(std::floor(x)), 0, m.cols - 2),
              y0 = std::clamp(int(std::floor(y)), 0, m.rows - 2);
    const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
    const float* r0 = m.ptr<float>(y0);
    const float* r1 = m.ptr<float>(y0 + 1);
    return (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
}

// The ridge points of the gradient length across the edges that run along or square to the
// direction `radians`, each placed at the top of a parabola through the lengths one pixel either
// side of it across its edge. The two outermost rows and columns are left out: the blur and the
// derivative reach past the picture there.
std::vector<EdgePoint> edgePoints(const cv::Mat& gx, const cv::Mat& gy, const cv::Mat& length, double least,
                                  double radians) {
    const double ux = std::cos(radians), uy = std::sin(radians); // along
    const double nx = -uy, ny = ux;                              // across
    const double gate = std::cos(kKeepDegrees * std::numbers::pi / 180);
    std::vector<EdgePoint> points;
    for (int y = 2; y < gx.rows - 2; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        const float* pl = length.ptr<float>(y);
        for (int x = 2; x < gx.cols - 2; ++x) {
            const double m = pl[x];
            if (m * m < least || m <= 0) continue;
            const double across = std::abs(px[x] * nx + py[x] * ny) / m;
            const double square = std::abs(px[x] * ux + py[x] * uy) / m;
            const bool along = across >= square;
            if (std::max(across, square) < gate) continue;
            // The edge's own normal: across an edge that runs along the direction, else along it.
            const double ex = along ? nx : ux, ey = along ? ny : uy;
            const double before = bilinear(length, x - ex, y - ey), after = bilinear(length, x + ex, y + ey);
            if (!(m > before && m >= after)) continue;
            const double curve = before - 2 * m + after;
            const double shift = curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
            points.push_back({x + shift * ex, y + shift * ey, m, along});
        }
    }
    return points;
}

// One common turn of every straight edge the points lie on, starting from `radians`; the start
// when the points do not make straight edges. Per point, a is its distance across its edge at the
// current turn and b how fast a changes with the turn; the points of one edge share a line a + δ·b
// = constant, so δ follows from the centred sums of all edges.
double fittedTurn(const std::vector<EdgePoint>& points, double radians) {
    constexpr double kGap = 1.0; // pixels between two parallel edges at least
    constexpr std::size_t kLeastPoints = 8;
    constexpr double kLeastExtent = 10; // pixels an edge runs at least
    struct Term {
        double a, b, w;
        bool along;
        bool kept = true;
    };
    std::vector<Term> terms(points.size());
    std::vector<std::size_t> order(points.size());
    for (int round = 0; round < 3; ++round) {
        const double ux = std::cos(radians), uy = std::sin(radians), nx = -uy, ny = ux;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const EdgePoint& p = points[i];
            const double n = p.x * nx + p.y * ny, u = p.x * ux + p.y * uy;
            terms[i] = p.along ? Term{n, -u, p.weight, true} : Term{u, n, p.weight, false};
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
            return terms[l].along != terms[r].along ? terms[l].along : terms[l].a < terms[r].a;
        });
        // The edges: runs of points of one kind whose distances lie close together.
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        for (std::size_t start = 0; start < order.size();) {
            std::size_t end = start + 1;
            while (end < order.size() && terms[order[end]].along == terms[order[start]].along &&
                   terms[order[end]].a - terms[order[end - 1]].a <= kGap)
                ++end;
            double low = terms[order[start]].b, high = low;
            for (std::size_t k = start; k < end; ++k) {
                low = std::min(low, terms[order[k]].b);
                high = std::max(high, terms[order[k]].b);
            }
            if (end - start >= kLeastPoints && high - low >= kLeastExtent) edges.emplace_back(start, end);
            start = end;
        }
        double delta = 0;
        // Fitted once with every point, then again without the points far off their edge's line.
        for (int pass = 0; pass < 2; ++pass) {
            double sab = 0, sbb = 0, sr2 = 0, sw = 0;
            std::vector<std::pair<double, double>> centres;
            for (const auto& [start, end] : edges) {
                double w = 0, a = 0, b = 0;
                for (std::size_t k = start; k < end; ++k) {
                    const Term& t = terms[order[k]];
                    if (!t.kept) continue;
                    w += t.w;
                    a += t.w * t.a;
                    b += t.w * t.b;
                }
                if (w <= 0) {
                    centres.emplace_back(0, 0);
                    continue;
                }
                centres.emplace_back(a / w, b / w);
                for (std::size_t k = start; k < end; ++k) {
                    const Term& t = terms[order[k]];
                    if (!t.kept) continue;
                    sab += t.w * (t.a - a / w) * (t.b - b / w);
                    sbb += t.w * (t.b - b / w) * (t.b - b / w);
                }
            }
            if (!(sbb > 0)) return radians;
            delta = -sab / sbb;
            if (pass == 1) break;
            for (std::size_t e = 0; e < edges.size(); ++e)
                for (std::size_t k = edges[e].first; k < edges[e].second; ++k) {
                    const Term& t = terms[order[k]];
                    const double r = (t.a - centres[e].first) + delta * (t.b - centres[e].second);
                    sr2 += t.w * r * r;
                    sw += t.w;
                }
            const double limit = std::max(2.5 * std::sqrt(sw > 0 ? sr2 / sw : 0), 0.1);
            for (std::size_t e = 0; e < edges.size(); ++e)
                for (std::size_t k = edges[e].first; k < edges[e].second; ++k) {
                    Term& t = terms[order[k]];
                    const double r = (t.a - centres[e].first) + delta * (t.b - centres[e].second);
                    t.kept = std::abs(r) <= limit;
                }
        }
        // A fit that would leave the first direction's neighbourhood followed something else.
        if (std::abs(delta) > 2 * kKeepDegrees * std::numbers::pi / 180) return radians;
        radians += delta;
        if (std::abs(delta) < 1e-7) break;
    }
    return radians;
}

} // namespace

int pixelBytesOf(std::uint32_t width, std::uint32_t rowBytes) {
    if (width == 0) return 0;
    if (std::uint64_t(rowBytes) >= std::uint64_t(width) * 4) return 4;
    if (std::uint64_t(rowBytes) >= std::uint64_t(width) * 2) return 2;
    return 0;
}

cv::Mat workingPicture(const std::uint8_t* rows, std::uint32_t height, std::uint32_t width,
                       std::uint32_t rowBytes, std::uint32_t filterBits) {
    const int bytes = pixelBytesOf(width, rowBytes);
    if (rows == nullptr || bytes == 0 || height == 0 || height > 0x7FFF'FFFF || width > 0x7FFF'FFFF)
        return {};
    const int h = int(height), w = int(width);
    cv::Mat channel[3] = {cv::Mat(h, w, CV_8U), cv::Mat(h, w, CV_8U), cv::Mat(h, w, CV_8U)};
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = rows + std::size_t(y) * rowBytes;
        std::uint8_t* r = channel[0].ptr<std::uint8_t>(y);
        std::uint8_t* g = channel[1].ptr<std::uint8_t>(y);
        std::uint8_t* b = channel[2].ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            if (bytes == 4) {
                const std::uint8_t* p = row + std::size_t(x) * 4;
                r[x] = p[1];
                g[x] = p[2];
                b[x] = p[3];
            } else {
                const std::uint8_t* p = row + std::size_t(x) * 2;
                const unsigned word = unsigned(p[0]) << 8 | p[1];
                r[x] = widen5((word >> 10) & 31);
                g[x] = widen5((word >> 5) & 31);
                b[x] = widen5(word & 31);
            }
        }
    }
    cv::Mat grey;
    if (filterBits & kGray) {
        grey.create(h, w, CV_8U);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* r = channel[0].ptr<std::uint8_t>(y);
            const std::uint8_t* g = channel[1].ptr<std::uint8_t>(y);
            const std::uint8_t* b = channel[2].ptr<std::uint8_t>(y);
            std::uint8_t* out = grey.ptr<std::uint8_t>(y);
            for (int x = 0; x < w; ++x)
                out[x] = std::uint8_t((77 * r[x] + 150 * g[x] + 29 * b[x] + 128) >> 8);
        }
    } else {
        // A part on a board separates best in the channel in which the picture varies most.
        double best = -1;
        for (const cv::Mat& c : channel) {
            cv::Scalar mean, deviation;
            cv::meanStdDev(c, mean, deviation);
            if (deviation[0] > best) {
                best = deviation[0];
                grey = c;
            }
        }
    }
    if (filterBits & kContrastAT) cv::normalize(grey, grey, 0, 255, cv::NORM_MINMAX);
    if (filterBits & kCustom) cv::threshold(grey, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (filterBits & kMoreErodeDilate) {
        const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        cv::morphologyEx(grey, grey, cv::MORPH_OPEN, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::morphologyEx(grey, grey, cv::MORPH_CLOSE, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    }
    return grey;
}

float dominantEdgeAngle(const cv::Mat& grey) {
    if (grey.empty() || grey.rows < 3 || grey.cols < 3 || grey.type() != CV_8U) return kNoAngle;
    cv::Mat smooth, gx, gy;
    grey.convertTo(smooth, CV_32F);
    cv::GaussianBlur(smooth, smooth, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
    cv::Scharr(smooth, gx, CV_32F, 1, 0, 1, 0, cv::BORDER_REPLICATE);
    cv::Scharr(smooth, gy, CV_32F, 0, 1, 1, 0, cv::BORDER_REPLICATE);

    cv::Mat m2 = gx.mul(gx) + gy.mul(gy);
    double strongest = 0;
    cv::minMaxLoc(m2, nullptr, &strongest);
    // Below a grey step of about one level there is nothing to measure.
    if (!(strongest > 1.0)) return kNoAngle;
    const double least = kEdgeShare * strongest;

    const DirectionSum first = sumDirections(gx, gy, least, 0, 0, -2);
    if (first.weight <= 0 || std::hypot(first.c, first.s) < kLeastCoherence * first.weight) return kNoAngle;
    const double norm = std::hypot(first.c, first.s);
    const DirectionSum second = sumDirections(gx, gy, least, first.c / norm, first.s / norm,
                                              std::cos(4 * kKeepDegrees * std::numbers::pi / 180));
    const DirectionSum& sum = second.weight > 0 ? second : first;
    cv::Mat length;
    cv::sqrt(m2, length);
    const double radians = fittedTurn(edgePoints(gx, gy, length, least, std::atan2(sum.s, sum.c) / 4),
                                      std::atan2(sum.s, sum.c) / 4);
    double degrees = radians * 180 / std::numbers::pi;
    if (degrees <= -45) degrees += 90;
    if (degrees > 45) degrees -= 90;
    return float(degrees);
}

void writeArgb(const cv::Mat& grey, std::uint8_t* rows, std::uint32_t rowBytes) {
    if (rows == nullptr || grey.type() != CV_8U) return;
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* in = grey.ptr<std::uint8_t>(y);
        std::uint8_t* out = rows + std::size_t(y) * rowBytes;
        for (int x = 0; x < grey.cols; ++x) {
            out[4 * x] = 255;
            out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = in[x];
        }
    }
}

} // namespace q7n::anglemeasure
