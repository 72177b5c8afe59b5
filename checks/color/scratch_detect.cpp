// The multi-point scratch detectors.
//
// Work images hold paint words (checks/color/scratch_points.h) read as little-endian words; the
// seed fill reads a pixel high byte first, so its colours are the same words byte-swapped. A
// region being examined is first filled with a mark of its own (kRegionMark), which no painting
// uses, so that its outline and what it encloses are found without mistaking another red region
// for it; it is red once examined, as every filled region is.
#include "checks/color/scratch_detect.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/digital_zoom.h"
#include "checks/color/color_hooks.h"
#include "checks/color/scratch_points.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/template_diff.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/labelling/work_world.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace q7n::color {

namespace {

constexpr UInt32 kRegionMark = 0x0000FEFFu; // a region under examination
constexpr int kBlurSize = 7;
constexpr int kEdgeLevel = 47;    // red byte above: an edge
constexpr int kNoEdgeLevel = 126; // red byte at most: no edge there
constexpr float kAlignScore = 0.3f;
constexpr double kLocalScore = 0.3;
constexpr short kLocalSearch = 10;
constexpr int kTaughtMinSide = 4;
constexpr int kMorphology = 3;
constexpr long kMinMissingPixels = 4;
constexpr double kMinMissingFill = 0.4;
constexpr long kThinSide = 4;
constexpr double kMaxElongation = 3;
constexpr short kFoundCorner = 8;
constexpr long kFoundTicks = 20;

// The 8 directions of the outline trace, clockwise from east (y grows downward).
constexpr std::array<std::array<int, 2>, 8> kDirections{
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
constexpr int kFirstDirection = 6; // north
constexpr int kTurnBack = 6;       // a later step starts at the previous direction + 6

// A 32-bit world with the bounds r, disposed of at scope end.
class WorkImage {
public:
    explicit WorkImage(Rect r) : r_(r) {
        if (NewGWorld(&w_, 32, &r, nullptr, nullptr, 0) != noErr) w_ = nullptr;
        if (w_) pm_ = GetGWorldPixMap(w_);
    }
    ~WorkImage() {
        if (w_) DisposeGWorld(w_);
    }
    WorkImage(const WorkImage&) = delete;
    WorkImage& operator=(const WorkImage&) = delete;

    bool ok() const { return w_ != nullptr; }
    GWorldPtr world() const { return w_; }
    const Rect& bounds() const { return r_; }
    bool inside(int h, int v) const { return h >= r_.left && h < r_.right && v >= r_.top && v < r_.bottom; }
    UInt32 at(int h, int v) const {
        UInt32 w;
        std::memcpy(&w, pixelAddress(pm_, h, v), 4);
        return w;
    }
    void set(int h, int v, UInt32 w) const { std::memcpy(pixelAddress(pm_, h, v), &w, 4); }
    UInt8 red(int h, int v) const { return pixelAddress(pm_, h, v)[1]; }
    void fill(UInt32 w) const {
        for (int v = r_.top; v < r_.bottom; ++v)
            for (int h = r_.left; h < r_.right; ++h) set(h, v, w);
    }
    // The same area of another world (whole pixels, clipped to it).
    void copyFrom(GWorldPtr from) const { copyFrom(from, r_); }
    void copyFrom(GWorldPtr from, Rect src) const {
        if (!from) return;
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
                 reinterpret_cast<const BitMap*>(*pm_), &src, &r_, srcCopy, nullptr);
    }
    vImage_Buffer buffer() const {
        vImage_Buffer b{};
        labelling::worldBuffer(w_, &b);
        return b;
    }

private:
    Rect r_;
    GWorldPtr w_ = nullptr;
    PixMapHandle pm_ = nullptr;
};

struct Region {
    Rect frame{}; // right and bottom exclusive
    long count = 0;
    long width() const { return frame.right - frame.left; }
    long height() const { return frame.bottom - frame.top; }
    bool empty() const { return width() <= 0 || height() <= 0; }
};

// Fills the 8-connected region of the seed's value with paint. A region whose fill runs out of
// nesting levels stops growing there, as the seed fill does.
Region fillRegion(const WorkImage& img, int h, int v, UInt32 paint) {
    CMyFill filler;
    Rect limit = img.bounds();
    filler.SetUp(GetGWorldPixMap(img.world()), &limit, false);
    Region r;
    r.frame = limit;
    try {
        filler.myFillColor(&r.frame, h, v, long(__builtin_bswap32(paint)));
    } catch (const unsigned char*) {
        filler.reportBounds(&r.frame);
    }
    r.count = filler.count;
    return r;
}

// f(h, v) at every pixel of the value, rows from the top, left to right; f may repaint.
template <class F> void scanFor(const WorkImage& img, UInt32 value, F f) {
    const Rect& r = img.bounds();
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            if (img.at(h, v) == value) f(h, v);
}

void recolour(const WorkImage& img, const Rect& area, UInt32 from, UInt32 to) {
    for (int v = area.top; v < area.bottom; ++v)
        for (int h = area.left; h < area.right; ++h)
            if (img.at(h, v) == from) img.set(h, v, to);
}

struct ScratchLimits {
    long minLong = 0, minShort = 0;
    UInt8 zoomed = 0;
};

ScratchLimits limitsOf(OBJ** obj) {
    ScratchLimits l;
    l.minLong = q7n::obj::get<SInt16>(obj, kObjScratchMin);
    l.minShort = q7n::obj::get<UInt16>(obj, kObjScratchMinShort);
    l.zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    return l;
}

// Whether a region is large enough, its sides taken in board units.
bool largeEnough(const Region& f, const ScratchLimits& l) {
    const long w = camera::pixelToRealZoom(f.width(), l.zoomed);
    const long h = camera::pixelToRealZoom(f.height(), l.zoomed);
    return f.count > 0 && std::max(w, h) >= l.minLong && std::min(w, h) >= l.minShort;
}

// The displacement of the object's taught picture in the world, searched within its search range.
Point alignment(OBJ** obj, GWorldPtr world, const Rect& r) {
    const int s = q7n::obj::get<SInt8>(obj, kObjScratchSearch);
    if (s == 0) return Point{0, 0};
    PicHandle pictures[2] = {get_copyobjPic(obj, 0), nullptr};
    if (!pictures[0]) return Point{0, 0};
    Rect area = r;
    InsetRect(&area, short(-s), short(-s));
    const long packed = FindPicByCV(world, area, pictures, r, kAlignScore);
    return Point{SInt16(packed & 0xFFFF), SInt16(packed >> 16)};
}

// The found place on the main window: the object's rectangle in the view moved by the
// displacement (in view lengths), half-transparent green and turned by the object's angle.
void showFound(OBJ** obj, Point d) {
    Rect view = (**obj).rect;
    const double factor = colorHooks().Scratch_RectToViewRect(&view, obj);
    if (factor > 0) OffsetRect(&view, short(d.h / factor), short(d.v / factor));
    const Rect tv = ::tvRect;
    if (CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr) {
        if (!EmptyRect(&tv)) gCGClipRect = tv;
        CGRoundRect_Angle(port, kFoundCorner, &view, 0, 1, 0, 0.5f, 1, 0, float((**obj).rollAngle),
                          Point{0, 0}, 1);
    }
    Button85();
    delay(kFoundTicks);
}

// The object's area of the world, moved by the displacement, in B.
void copyAligned(const WorkImage& b, GWorldPtr world, Point d) {
    Rect src = b.bounds();
    OffsetRect(&src, d.h, d.v);
    b.fill(kScratchBlack);
    b.copyFrom(world, src);
}

bool deMatchNG() {
    return (q7n::prefs::read<UInt32>(kPrefABContinuousFlags) & kPrefScratchDeMatchNG) != 0;
}

// NG or exclusion colours first, then the picked colours: the first painting wins.
void paintPicked(const SpuitPoints& points, const WorkImage& from, const WorkImage& into, bool ngColours) {
    if (ngColours)
        matchNGColorMasking(points, from.world(), into.world(), into.bounds());
    else
        exclusionColorMasking(points, from.world(), into.world(), into.bounds());
    paintSpuitColors(points, from.world(), into.world(), into.bounds());
}

void blur(const WorkImage& img) {
    vImage_Buffer b = img.buffer();
    vImageBlur(&b, kBlurSize);
}

// Traces the outer boundary of the marked region from its seed (its first pixel in scan order),
// painting every visited pixel red in edges.
void traceOutline(const WorkImage& c, const WorkImage& edges, int h, int v, long count) {
    const int sh = h, sv = v;
    edges.set(h, v, kScratchRed);
    int dir = kFirstDirection;
    // A closed outline visits no pixel more than four times.
    for (long steps = 0; steps < 4 * count + 8; ++steps) {
        bool moved = false;
        for (int i = 0; i < 8; ++i) {
            const int d = (dir + i) % 8;
            const int nh = h + kDirections[std::size_t(d)][0], nv = v + kDirections[std::size_t(d)][1];
            if (!c.inside(nh, nv) || c.at(nh, nv) != kRegionMark) continue;
            h = nh, v = nv, dir = (d + kTurnBack) % 8, moved = true;
            break;
        }
        if (!moved || (h == sh && v == sv)) return;
        edges.set(h, v, kScratchRed);
    }
}

// The marked region and everything its outline encloses become red: within its frame, whatever
// cannot be reached from the frame's border without crossing the region (4-connected, as the
// region is 8-connected) lies inside the outline.
void fillEnclosed(const WorkImage& c, const Rect& f) {
    const int w = f.right - f.left, h = f.bottom - f.top;
    std::vector<UInt8> outside(std::size_t(w) * std::size_t(h), 0);
    std::vector<std::pair<int, int>> stack;
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        UInt8& o = outside[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        if (o || c.at(f.left + x, f.top + y) == kRegionMark) return;
        o = 1;
        stack.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
    for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!outside[std::size_t(y) * std::size_t(w) + std::size_t(x)])
                c.set(f.left + x, f.top + y, kScratchRed);
}

// The taught picture drawn into a new work image; none without a picture.
std::unique_ptr<WorkImage> taughtImage(OBJ** obj, const Rect& r) {
    if ((**obj).picNum == 0) return nullptr;
    PicHandle pic = get_copyobjPic(obj, 0);
    if (!pic) return nullptr;
    auto img = std::make_unique<WorkImage>(r);
    if (!img->ok()) return nullptr;
    img->fill(kScratchWhite);
    const q7n::qd::SavedGWorld saved;
    SetGWorld(img->world(), nullptr);
    DrawPicture(pic, &r);
    return img;
}

bool allMarked(const WorkImage& img, int h, int v, UInt32 value) {
    for (int dv = -1; dv <= 1; ++dv)
        for (int dh = -1; dh <= 1; ++dh)
            if (!img.inside(h + dh, v + dv) || img.at(h + dh, v + dv) != value) return false;
    return true;
}

// Places where the taught picture has a picked colour and the image has not, marked black in g
// (and, where the image shows no edge, green in c).
void compareWithTaught(OBJ** obj, const SpuitPoints& points, GWorldPtr mask, const WorkImage& a,
                       const WorkImage& c, const WorkImage& e, const WorkImage& g, bool ngColours) {
    const Rect& r = a.bounds();
    auto p = taughtImage(obj, r);
    auto q = taughtImage(obj, r);
    if (!p || !q) return;
    WorkImage taught(r);
    if (!taught.ok()) return;
    taught.fill(kScratchWhite);
    taught.copyFrom(mask);
    blur(*q);
    paintPicked(points, *q, taught, ngColours);
    q.reset();

    const vImage_Buffer pb = p->buffer(), ab = a.buffer();
    const Rect pictureBounds{0, 0, short(r.bottom - r.top), short(r.right - r.left)};
    scanFor(taught, kScratchBlue, [&](int h, int v) {
        const Region f = fillRegion(taught, h, v, kScratchRed);
        if (f.width() >= kTaughtMinSide && f.height() >= kTaughtMinSide) {
            Rect templ = f.frame;
            OffsetRect(&templ, short(-r.left), short(-r.top));
            Rect search = templ, clipped;
            InsetRect(&search, -kLocalSearch, -kLocalSearch);
            SectRect(&search, &pictureBounds, &clipped);
            Point d{0, 0};
            if (clipped.right - clipped.left >= templ.right - templ.left &&
                clipped.bottom - clipped.top >= templ.bottom - templ.top) {
                double score = 0;
                const Point at = cvPatternMatchingLocation(&pb, templ, &ab, clipped, &score);
                if (at.h != -1 && at.v != -1 && score >= kLocalScore)
                    d = Point{short(at.v - templ.top), short(at.h - templ.left)};
            }
            for (int y = f.frame.top + 1; y < f.frame.bottom - 1; ++y)
                for (int x = f.frame.left + 1; x < f.frame.right - 1; ++x) {
                    if (!allMarked(taught, x, y, kScratchRed)) continue;
                    const int th = x + d.h, tv = y + d.v;
                    if (!c.inside(th, tv)) continue;
                    const UInt32 now = c.at(th, tv);
                    if (now == kScratchBlack || now == kScratchRed) continue;
                    if (e.red(th, tv) <= kNoEdgeLevel) c.set(th, tv, kScratchGreen);
                    g.set(th, tv, kScratchBlack);
                }
        }
        recolour(taught, f.frame, kScratchRed, kScratchGreen);
    });
}

void storeRect(Rect* rects, long& stored, Rect f, Point d) {
    OffsetRect(&f, d.h, d.v);
    rects[stored++] = f;
}

} // namespace

bool scratchMissingAreaKept(long w, long h, long k) {
    if (w <= 0 || h <= 0) return false;
    const long shorter = std::min(w, h);
    const double elongation = double(std::max(w, h)) / double(shorter);
    const double fill = double(k) / (double(w) * double(h));
    return fill >= kMinMissingFill && (shorter > kThinSide || elongation < kMaxElongation);
}

} // namespace q7n::color

using namespace q7n::color;

long scratch_multi_points(OBJ** obj, GWorldPtr world, GWorldPtr mask, long max, Rect* rects,
                          Boolean analysis) {
    if (!obj) return 0;
    const auto points = getSpuitPoints(obj);
    if (!points || points->empty()) return 0;
    const Rect r = (**obj).rect;
    WorkImage a(r), b(r), c(r), e(r);
    if (!a.ok() || !b.ok() || !c.ok() || !e.ok()) return -1;

    const Point d = alignment(obj, world, r);
    if (analysis) showFound(obj, d);
    copyAligned(b, world, d);
    c.fill(kScratchBlack);
    c.copyFrom(mask);
    e.copyFrom(b.world());
    a.copyFrom(b.world());

    // Edges of the unblurred image: white where the gradient's red is above the level.
    vImage_Buffer eb = e.buffer();
    Sobel4(&eb);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            e.set(h, v, e.red(h, v) > kEdgeLevel ? kScratchWhite : kScratchBlack);

    blur(b);
    const bool ngColours = deMatchNG();
    paintPicked(*points, b, c, ngColours);
    b.copyFrom(c.world());
    image_debug(c.world());

    // Pixels of another colour enclosed by a large enough picked-colour region become candidates.
    const ScratchLimits limits = limitsOf(obj);
    scanFor(c, kScratchBlue, [&](int h, int v) {
        const Region f = fillRegion(c, h, v, kRegionMark);
        if (largeEnough(f, limits)) {
            traceOutline(c, e, h, v, f.count);
            fillEnclosed(c, f.frame);
            for (int y = f.frame.top; y < f.frame.bottom; ++y)
                for (int x = f.frame.left; x < f.frame.right; ++x) {
                    if (c.at(x, y) != kScratchRed) continue;
                    const UInt32 painted = b.at(x, y);
                    if (painted != kScratchBlue && painted != kScratchBlack) c.set(x, y, kScratchGreen);
                }
        } else {
            recolour(c, f.frame, kRegionMark, kScratchRed);
        }
    });

    long stored = 0;
    scanFor(c, kScratchGreen, [&](int h, int v) {
        const Region f = fillRegion(c, h, v, kScratchRed);
        if (stored < max && !f.empty()) storeRect(rects, stored, f.frame, d);
    });

    if ((**obj).flags & kObjFlagScratchUseTaught) {
        WorkImage g(r);
        if (g.ok()) {
            g.fill(kScratchWhite);
            compareWithTaught(obj, *points, mask, a, c, e, g, ngColours);
            image_debug(g.world());
            vImage_Buffer gb = g.buffer();
            vImageDilate(&gb, kMorphology, kMorphology);
            vImageErode(&gb, kMorphology, kMorphology);
            image_debug(g.world());
            scanFor(g, kScratchBlack, [&](int h, int v) {
                const Region f = fillRegion(g, h, v, kScratchBlue);
                if (f.count >= kMinMissingPixels && !f.empty() && stored < max &&
                    scratchMissingAreaKept(f.width(), f.height(), f.count))
                    storeRect(rects, stored, f.frame, d);
            });
        }
    }
    image_debug(c.world());
    return stored;
}

long scratch_area_detects(OBJ** obj, GWorldPtr world, GWorldPtr mask, long max, Rect* rects, double* values,
                          UInt8* kinds, Boolean analysis) {
    if (!obj) return 0;
    const auto points = getSpuitPoints(obj);
    if (!points || points->empty()) return 0;
    const Rect r = (**obj).rect;
    WorkImage b(r), c(r);
    if (!b.ok() || !c.ok()) return -1;

    const Point d = alignment(obj, world, r);
    if (analysis) showFound(obj, d);
    copyAligned(b, world, d);
    c.fill(kScratchBlack);
    c.copyFrom(mask);
    blur(b);
    paintPicked(*points, b, c, true);
    image_debug(c.world());

    long stored = 0;
    auto store = [&](const Rect& f, double value, UInt8 kind) {
        rects[stored] = f;
        values[stored] = value;
        kinds[stored] = kind;
        ++stored;
    };
    auto blackIn = [&](const Rect& f) {
        long n = 0;
        for (int v = f.top; v < f.bottom; ++v)
            for (int h = f.left; h < f.right; ++h) n += c.at(h, v) == kScratchBlack;
        return n;
    };
    if (q7n::obj::get<UInt8>(obj, kObjScratchEachArea)) {
        const ScratchLimits limits = limitsOf(obj);
        const bool masked = (**obj).maskRgn != 0;
        const Rect& all = c.bounds();
        for (int v = all.top; v < all.bottom; ++v)
            for (int h = all.left; h < all.right; ++h) {
                const UInt32 at = c.at(h, v);
                if (at != kScratchGreen && at != kScratchBlue) continue;
                const Region f = fillRegion(c, h, v, kScratchRed);
                if (!largeEnough(f, limits) || stored >= max) continue;
                const long black = masked ? blackIn(f.frame) : 0;
                store(f.frame, double(f.count) / double(f.width() * f.height() - black),
                      at == kScratchBlue ? 1 : 0);
            }
        return stored;
    }
    struct Gathered {
        Rect box{32767, 32767, -32768, -32768};
        long count = 0;
    };
    std::array<Gathered, 2> kind;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 at = c.at(h, v);
            if (at != kScratchGreen && at != kScratchBlue) continue;
            Gathered& g = kind[at == kScratchBlue ? 1 : 0];
            g.box = Rect{short(std::min<int>(g.box.top, v)), short(std::min<int>(g.box.left, h)),
                         short(std::max<int>(g.box.bottom, v)), short(std::max<int>(g.box.right, h))};
            ++g.count;
        }
    const long area = long(r.right - r.left) * long(r.bottom - r.top) - blackIn(r);
    for (UInt8 k = 0; k < 2; ++k)
        if (kind[k].count > 0 && stored < max) store(kind[k].box, double(kind[k].count) / double(area), k);
    return stored;
}
