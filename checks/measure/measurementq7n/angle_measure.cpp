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
// into straight edges parallel or square to the first direction (the peaks of their distances
// across, so that a busy board around the part makes no edge), and one common turn of all groups
// is fitted by least squares, points far off their edge's line dropped. A short edge whose own
// turn disagrees with the common one beyond its scatter (a solder pad or print square to the board
// under a turned part) is left out too. The sides of a part are long, so their points give the
// turn to about a hundredth of a degree where the first direction is off by tenths.
#include "checks/measure/measurementq7n/angle_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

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

// A point's place for the fit: a is its distance across its edge at the current turn, b how fast
// a changes with the turn, w its weight.
struct Term {
    double a, b, w;
    bool along;
    bool kept = true;
};

// A straight edge: its points (a range of the fit's order of points), its weighted centre, and
// whether it takes part in the fit.
struct Edge {
    std::size_t start, end;
    bool active = true;
    double a = 0, b = 0;
};

class TurnFit {
public:
    TurnFit(const std::vector<EdgePoint>& points, double radians) : radians_(radians) {
        const double ux = std::cos(radians), uy = std::sin(radians), nx = -uy, ny = ux;
        terms_.resize(points.size());
        std::vector<std::size_t> sorted(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const EdgePoint& p = points[i];
            const double n = p.x * nx + p.y * ny, u = p.x * ux + p.y * uy;
            terms_[i] = p.along ? Term{n, -u, p.weight, true} : Term{u, n, p.weight, false};
            sorted[i] = i;
        }
        const auto before = [&](std::size_t l, std::size_t r) {
            return terms_[l].along != terms_[r].along ? terms_[l].along : terms_[l].a < terms_[r].a;
        };
        std::sort(sorted.begin(), sorted.end(), before);

        // The lines: peaks of the points' weight over their distance across, in bins of a pixel.
        // A straight edge piles its points into one or two bins, where the points of a busy
        // surface spread evenly; so only peaks holding a good share of the strongest one are
        // lines, each taking the points within a pixel and a half of its centre.
        struct Peak {
            bool along;
            double centre, mass;
        };
        std::vector<Peak> peaks;
        double strongest = 0;
        for (const bool along : {true, false}) {
            const auto first = std::find_if(sorted.begin(), sorted.end(),
                                            [&](std::size_t i) { return terms_[i].along == along; });
            const auto last =
                std::find_if(first, sorted.end(), [&](std::size_t i) { return terms_[i].along != along; });
            if (first == last) continue;
            const double low = terms_[*first].a;
            const std::size_t bins = std::size_t(terms_[*(last - 1)].a - low) + 1;
            std::vector<double> mass(bins), moment(bins);
            for (auto it = first; it != last; ++it) {
                const Term& t = terms_[*it];
                const std::size_t k = std::min(std::size_t(t.a - low), bins - 1);
                mass[k] += t.w;
                moment[k] += t.w * t.a;
            }
            for (std::size_t i = 0; i < bins; ++i) {
                if (mass[i] <= 0) continue;
                bool top = true;
                for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(i + 2, bins - 1) && top; ++j)
                    top = j < i ? mass[j] < mass[i] : mass[j] <= mass[i];
                if (!top) continue;
                double m = 0, am = 0;
                for (std::size_t j = i >= 1 ? i - 1 : 0; j <= std::min(i + 1, bins - 1); ++j) {
                    m += mass[j];
                    am += moment[j];
                }
                peaks.push_back({along, am / m, m});
                strongest = std::max(strongest, m);
            }
        }
        std::vector<bool> taken(terms_.size(), false);
        for (const Peak& peak : peaks) {
            if (peak.mass < kLineShare * strongest) continue;
            // The first point of the peak's kind at least a half width below its centre.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), peak, [&](std::size_t i, const Peak& p) {
                const Term& t = terms_[i];
                return t.along != p.along ? t.along : t.a < p.centre - kHalfWidth;
            });
            const std::size_t start = order_.size();
            double lowB = 0, highB = 0;
            for (; it != sorted.end() && terms_[*it].along == peak.along &&
                   terms_[*it].a <= peak.centre + kHalfWidth;
                 ++it) {
                if (taken[*it]) continue;
                const Term& t = terms_[*it];
                lowB = order_.size() == start ? t.b : std::min(lowB, t.b);
                highB = order_.size() == start ? t.b : std::max(highB, t.b);
                order_.push_back(*it);
            }
            if (order_.size() - start >= kLeastPoints && highB - lowB >= kLeastExtent) {
                for (std::size_t k = start; k < order_.size(); ++k) taken[order_[k]] = true;
                edges_.push_back({start, order_.size()});
            } else {
                order_.resize(start);
            }
        }
    }

    // The common turn of the straight edges from the one the points were placed at: fitted with
    // every point, again without the points far off their edge's line, and then without the
    // edges whose own turn disagrees with the rest beyond what their own scatter explains (the
    // board's pads and prints, square to the board, where the part is turned on it). The turn
    // placed at when the points make no straight edges.
    double turn() {
        auto delta = fit();
        if (!delta) return radians_;
        dropFarPoints(*delta);
        delta = fit();
        for (std::size_t dropped = 0; delta && dropped < std::min(edges_.size(), kMostDropped); ++dropped) {
            Edge* worst = nullptr;
            double worstScore = 0, total = 0;
            for (Edge& e : edges_) {
                double sab = 0, sbb = 0, w = 0;
                if (e.active && sums(e, sab, sbb, w)) total += sbb;
            }
            for (Edge& e : edges_) {
                if (!e.active) continue;
                const auto own = ownTurn(e);
                if (!own) continue;
                const double off = std::abs(own->turn - *delta);
                const double score = off / std::max(own->uncertainty, 1e-9);
                // The part's own sides are the long edges of its cut-out: only a minor edge goes.
                if (own->weight > kMinorShare * total) continue;
                if (off > kEdgeAgree && score > 3 && score > worstScore) {
                    worst = &e;
                    worstScore = score;
                }
            }
            if (worst == nullptr) break;
            worst->active = false;
            const auto without = fit();
            if (!without) {
                worst->active = true;
                break;
            }
            delta = without;
        }
        return delta ? radians_ + *delta : radians_;
    }

private:
    static constexpr std::size_t kLeastPoints = 8;
    static constexpr double kLeastExtent = 10; // pixels a line runs at least
    static constexpr double kLineShare = 0.2;  // of the strongest line's weight, at least
    static constexpr double kHalfWidth = 1.5;  // pixels a line's points lie off its centre at most
    // Edges whose own turn lies within this of the common one always count.
    static constexpr double kEdgeAgree = 0.08 * std::numbers::pi / 180;
    // An edge that holds more than this share of the fit's weight is one of the part's sides.
    static constexpr double kMinorShare = 0.25;
    // Edges left out at most, one at a time: a picture full of short edges costs no more.
    static constexpr std::size_t kMostDropped = 64;

    const Term& term(std::size_t k) const { return terms_[order_[k]]; }

    // The centred sums of one edge's kept points (its centre updated); false without points.
    bool sums(Edge& e, double& sab, double& sbb, double& w) const {
        double a = 0, b = 0;
        w = 0;
        for (std::size_t k = e.start; k < e.end; ++k) {
            const Term& t = term(k);
            if (!t.kept) continue;
            w += t.w;
            a += t.w * t.a;
            b += t.w * t.b;
        }
        if (w <= 0) return false;
        e.a = a / w;
        e.b = b / w;
        sab = sbb = 0;
        for (std::size_t k = e.start; k < e.end; ++k) {
            const Term& t = term(k);
            if (!t.kept) continue;
            sab += t.w * (t.a - e.a) * (t.b - e.b);
            sbb += t.w * (t.b - e.b) * (t.b - e.b);
        }
        return true;
    }

    std::optional<double> fit() {
        double sab = 0, sbb = 0;
        for (Edge& e : edges_) {
            double ab = 0, bb = 0, w = 0;
            if (!e.active || !sums(e, ab, bb, w)) continue;
            sab += ab;
            sbb += bb;
        }
        if (!(sbb > 0)) return std::nullopt;
        return -sab / sbb;
    }

    struct OwnTurn {
        double turn;        // the edge's own turn
        double uncertainty; // from the scatter of its points about its line
        double weight;      // its weight in the common fit
    };
    std::optional<OwnTurn> ownTurn(Edge& e) {
        double sab = 0, sbb = 0, w = 0;
        if (!sums(e, sab, sbb, w) || !(sbb > 0)) return std::nullopt;
        const double delta = -sab / sbb;
        double r2 = 0;
        std::size_t n = 0;
        for (std::size_t k = e.start; k < e.end; ++k) {
            const Term& t = term(k);
            if (!t.kept) continue;
            const double r = (t.a - e.a) + delta * (t.b - e.b);
            r2 += t.w * r * r;
            ++n;
        }
        if (n < 3) return std::nullopt;
        return OwnTurn{delta, std::sqrt(r2 / sbb / double(n - 2)), sbb};
    }

    void dropFarPoints(double delta) {
        double r2 = 0, w = 0;
        const auto residual = [&](const Edge& e, const Term& t) { return (t.a - e.a) + delta * (t.b - e.b); };
        for (const Edge& e : edges_)
            for (std::size_t k = e.start; k < e.end; ++k) {
                const double r = residual(e, term(k));
                r2 += term(k).w * r * r;
                w += term(k).w;
            }
        const double limit = std::max(2.5 * std::sqrt(w > 0 ? r2 / w : 0), 0.1);
        for (const Edge& e : edges_)
            for (std::size_t k = e.start; k < e.end; ++k) {
                Term& t = terms_[order_[k]];
                t.kept = std::abs(residual(e, t)) <= limit;
            }
    }

    double radians_;
    std::vector<Term> terms_;
    std::vector<std::size_t> order_;
    std::vector<Edge> edges_;
};

// One common turn of every straight edge the points lie on, starting from `radians`, placed anew
// at each better turn; the start when the points do not make straight edges.
double fittedTurn(const std::vector<EdgePoint>& points, double radians) {
    for (int round = 0; round < 3; ++round) {
        const double turned = TurnFit(points, radians).turn();
        const double delta = turned - radians;
        // A fit that would leave the first direction's neighbourhood followed something else.
        if (std::abs(delta) > 2 * kKeepDegrees * std::numbers::pi / 180) return radians;
        radians = turned;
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
