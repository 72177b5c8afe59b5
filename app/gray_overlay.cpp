// Grey outlines drawn on copies of a view's base image. The outline is white in difference
// blending, so it inverts what lies under it and shows on any picture; dashed outlines march by
// advancing the dash phase (every drawing, or at most every 0.1 s for the shapes redrawn often).
#include "app/gray_overlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/shell_state.h"

namespace q7n::app {
namespace {

constexpr double kSlowDashStep = 0.1;
constexpr CGFloat kDash[2] = {3, 3};

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
double (*clockFn)() = systemNow;

MainMyView* viewOf(int item) {
    return myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(item);
}

// The layer the outline goes on: "2" of the live view (its frame follows the root layer's), the
// map's own sublayer.
MainMyViewLayer* outlineLayer(MainMyView* view, int item) {
    if (item == 2) {
        MainMyViewLayer* l = view->sublayer("2");
        if (l != nullptr) l->frame = view->rootLayer().frame;
        return l;
    }
    return view->sublayers().empty() ? nullptr : &view->sublayers().front();
}

void drawOn(int item, const Rect& area, short type, CGRect r, short penMode) {
    (void)area;
    MainMyView* view = viewOf(item);
    if (view == nullptr) return;
    MainMyViewLayer* layer = outlineLayer(view, item);
    if (layer == nullptr || view->cgImageRef_ == nullptr) return;
    CGImageRef copy = grayOverlayImage(view->cgImageRef_, type, r, penMode);
    if (copy == nullptr) return;
    view->setLayerContents(*layer, copy);
    CGImageRelease(copy);
}

CGRect layerRect(const Rect& r, const Rect& area) {
    return CGRect{{CGFloat(r.left - area.left), CGFloat(area.bottom - r.bottom)},
                  {CGFloat(r.right - r.left), CGFloat(r.bottom - r.top)}};
}

// The rectangle's outline as four strokes along its path (right, up, left, down from its origin),
// each with the dash phase it would have reached on the whole path. Drawing an edge touches only
// the pixels near it, where one stroke of the whole outline would go over its whole inside. The
// corner squares a mitred outline fills belong to the horizontal edges (grown by half the line
// width at each end) and the vertical edges stop short of them, so that no pixel is drawn twice
// (which would invert it back under difference blending). phase < 0: solid.
void strokeRectByEdges(CGContextRef c, CGRect r, CGFloat phase) {
    const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    const CGFloat w = r.size.width, h = r.size.height, half = 0.5;
    struct Edge {
        CGFloat ax, ay, bx, by, along;
    } edges[] = {{x0 - half, y0, x1 + half, y0, -half},
                 {x1, y0 + half, x1, y1 - half, w + half},
                 {x1 + half, y1, x0 - half, y1, w + h - half},
                 {x0, y1 - half, x0, y0 + half, 2 * w + h + half}};
    for (const Edge& e : edges) {
        if (phase >= 0) CGContextSetLineDash(c, phase + e.along, kDash, 2);
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, e.ax, e.ay);
        CGContextAddLineToPoint(c, e.bx, e.by);
        CGContextStrokePath(c);
    }
}

} // namespace

GrayOverlayState& grayOverlay() {
    static GrayOverlayState state;
    return state;
}

void setGrayOverlayClock(double (*now)()) {
    clockFn = now != nullptr ? now : systemNow;
}

double grayPulseAlpha(double t) {
    const double fraction = t - std::floor(t);
    return 0.5 + std::min(fraction, 1.0 - fraction);
}

void drawGrayRect_Rect(CGContextRef c) {
    GrayOverlayState& s = grayOverlay();
    if (s.grayRectType == kGrayNone || c == nullptr) {
        s.grayRectType = kGrayNone;
        return;
    }
    CGContextSaveGState(c);
    const CGRect r = s.grayRectRect;
    if (s.grayRectType == kGrayPulse) {
        CGContextSetRGBStrokeColor(c, 0, 1, 1, CGFloat(grayPulseAlpha(clockFn())));
        CGContextSetLineWidth(c, 2);
        CGContextBeginPath(c);
        addRoundedRectToPath(c, r, 16, 16);
        CGContextStrokePath(c);
    } else {
        CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
        CGContextSetBlendMode(c, kCGBlendModeDifference);
        CGContextSetLineWidth(c, 1);
        CGFloat dashPhase = -1;
        if (s.grayPenMode != 0) {
            dashPhase = CGFloat(s.grayAntCount);
            CGContextSetLineDash(c, dashPhase, kDash, 2);
            if (s.grayRectType == kGrayMulti || s.grayRectType == kGrayPoly) {
                const double now = clockFn();
                if (now - s.tt >= kSlowDashStep) {
                    ++s.grayAntCount;
                    s.tt = now;
                }
            } else {
                ++s.grayAntCount;
            }
        } else {
            s.grayAntCount = 0;
            CGContextSetLineDash(c, 0, nullptr, 0);
        }
        switch (s.grayRectType) {
        case kGrayRect:
        case kGrayMulti:
            CGContextSetShouldAntialias(c, false);
            strokeRectByEdges(c, r, dashPhase);
            break;
        case kGrayOval:
            CGContextSetShouldAntialias(c, true);
            CGContextStrokeEllipseInRect(c, r);
            break;
        case kGrayPoly:
            if (s.grayPathCount > 0) {
                CGContextSetShouldAntialias(c, true);
                CGContextBeginPath(c);
                CGContextMoveToPoint(c, s.grayPath[0].h, s.grayPath[0].v);
                for (int i = 1; i < s.grayPathCount; ++i)
                    CGContextAddLineToPoint(c, s.grayPath[i].h, s.grayPath[i].v);
                CGContextStrokePath(c);
            }
            break;
        default:
            break;
        }
    }
    CGContextRestoreGState(c);
    s.grayRectType = kGrayNone;
}

namespace {

// Blocks for the outline copies. The layer keeps the copy it shows until the next one replaces
// it, so in a steady stream of outlines one block comes back for every one taken; reusing them
// spares the fresh pages (and their first-touch faults) of a new block of several megabytes at
// every mouse move. Blocks of another size are dropped.
class CopyBlocks {
public:
    std::shared_ptr<void> take(std::size_t size) {
        void* block = nullptr;
        {
            std::lock_guard lock(mu_);
            if (size_ != size) {
                for (void* b : spare_) std::free(b);
                spare_.clear();
                size_ = size;
            }
            if (!spare_.empty()) {
                block = spare_.back();
                spare_.pop_back();
            }
        }
        if (block == nullptr) block = std::malloc(size);
        if (block == nullptr) return nullptr;
        return std::shared_ptr<void>(block, [this, size](void* b) { give(b, size); });
    }

private:
    static constexpr std::size_t kKept = 3;
    void give(void* block, std::size_t size) {
        std::lock_guard lock(mu_);
        if (size == size_ && spare_.size() < kKept) {
            spare_.push_back(block);
            return;
        }
        std::free(block);
    }
    std::mutex mu_;
    std::size_t size_ = 0;
    std::vector<void*> spare_;
};

CopyBlocks& copyBlocks() {
    // Never destroyed: images released during the program's exit still hand their blocks back.
    static auto* blocks = new CopyBlocks;
    return *blocks;
}

CGImageRef copyOfBase(CGImageRef base) {
    if (!cg::hasContextLayout(base)) return CGImageCreateCopy(base);
    const std::size_t rowBytes = CGImageGetBytesPerRow(base), height = CGImageGetHeight(base);
    std::shared_ptr<void> block = copyBlocks().take(rowBytes * height);
    if (block == nullptr) return nullptr;
    std::memcpy(block.get(), cg::imagePixels(base), rowBytes * height);
    void* data = block.get();
    return cg::createImageOver(data, long(CGImageGetWidth(base)), long(height), 8, 32, rowBytes,
                               kCGImageAlphaPremultipliedFirst, std::move(block));
}

} // namespace

CGImageRef grayOverlayImage(CGImageRef base, short type, CGRect r, short penMode) {
    if (base == nullptr) return nullptr;
    CGImageRef copy = copyOfBase(base);
    if (copy == nullptr) return nullptr;
    CGContextRef c = CGBitmapContextCreate(cg::imagePixels(copy), CGImageGetWidth(copy),
                                           CGImageGetHeight(copy), 8, CGImageGetBytesPerRow(copy),
                                           CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    GrayOverlayState& s = grayOverlay();
    s.grayRectType = type;
    s.grayRectRect = r;
    s.grayPenMode = penMode;
    if (c != nullptr) {
        drawGrayRect_Rect(c);
        CGContextRelease(c);
    }
    s.grayRectType = kGrayNone;
    return copy;
}

void drawGrayRect_tvRect(short type, const Rect& r, short penMode) {
    drawOn(2, tvRect, type, layerRect(r, tvRect), penMode);
}

void drawGrayRect_mapRect(short type, const Rect& r, short penMode) {
    MainMyView* map = viewOf(3);
    if (map == nullptr || myMainWinQ7N == nullptr) return;
    const Rect area = myMainWinQ7N->NSRect2Rect(map);
    drawOn(3, area, type, layerRect(r, area), penMode);
}

void drawGrayPoly_tvRect(const Point* points, int count, short penMode) {
    GrayOverlayState& s = grayOverlay();
    if (points == nullptr || count <= 0) {
        s.grayPathCount = 0;
        return;
    }
    if (!s.pathAllocated) {
        std::fill(std::begin(s.grayPath), std::end(s.grayPath), Point{0, 0});
        s.pathAllocated = true;
    }
    const int n = std::min(count, kGrayPolyMax);
    for (int i = 0; i < n; ++i)
        s.grayPath[i] = Point{short(tvRect.bottom - points[i].v), short(points[i].h - tvRect.left)};
    s.grayPathCount = short(n);
    const CGRect whole{{0, 0}, {CGFloat(tvRect.right - tvRect.left), CGFloat(tvRect.bottom - tvRect.top)}};
    drawOn(2, tvRect, kGrayPoly, whole, penMode);
}

void drawGrayRect_multi(CGContextRef c, CGRect r) {
    GrayOverlayState& s = grayOverlay();
    s.grayRectRect = r;
    s.grayRectType = kGrayMulti;
    s.grayPenMode = 1;
    drawGrayRect_Rect(c);
    s.grayPenMode = 0;
}

} // namespace q7n::app
