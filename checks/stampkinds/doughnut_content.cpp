// The content check of a Doughnut object (see the header for what it guarantees).
//
// Working images, all 32-bit (alpha, red, green, blue), W × H = the inner area's size:
//  - the zone mask: black, the inner shape red, the centre zone blue over it (drawn with the
//    toolbox's region shapes, so without antialiasing and on the same outlines as the ring);
//  - the picture buffer: one picture's inner area at a time, drawn at the object's rectangle;
//  - the current buffer: the lighting image's inner area, a copy (the image itself is only read).
// The count tables hold one entry per picture that could be had; both tables are sorted by index,
// so position j of one and of the other name the same picture.
#include "checks/stampkinds/doughnut_content.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/picture_handles.h"
#include "inspection/angle_world.h"
#include "inspection/check_basic_verdict.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_pictures.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::stampkinds::content {

namespace {

namespace dn = q7n::obj::doughnut;

constexpr int kMaxPictures = 24;
constexpr UInt8 kMainLighting = 1;
constexpr double kNoBest = 1000;
constexpr double kColourTolerance = 10;
constexpr double kRimBrightnessTolerance = 15, kCentreBrightnessTolerance = 5;
constexpr SInt32 kEdgeScoreLimit = 1500;
constexpr double kEdgeScoreScale = 100000;
constexpr UInt8 kEdgeShown = 128; // display: weaker edges are left out

// The centre zone's moves, in eighths of the inner area's width and height, in the order tried.
constexpr int kMoves[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};

struct WorldDisposer {
    void operator()(GWorldPtr w) const {
        if (w) DisposeGWorld(w);
    }
};
using OwnedWorld = std::unique_ptr<OpaqueGrafPtr, WorldDisposer>;

OwnedWorld newWorld32(const Rect& bounds) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return OwnedWorld(w);
}

void paintShape(const Rect& r, bool rectangle, const RGBColor& colour) {
    RGBForeColor(&colour);
    if (rectangle)
        PaintRect(&r);
    else
        PaintOval(&r);
}

// The centre zone: the inner area inset by a quarter of its width and height, moved by (dh, dv).
Rect centreZone(const Rect& area, short dh, short dv) {
    Rect c = area;
    InsetRect(&c, short((area.right - area.left) / 4), short((area.bottom - area.top) / 4));
    OffsetRect(&c, dh, dv);
    return c;
}

// The zone mask over (0, 0, H, W): black, the inner shape red, the centre zone blue.
void drawZoneMask(GWorldPtr mask, int w, int h, bool rectangle, short dh, short dv) {
    constexpr RGBColor kBlack{0, 0, 0}, kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};
    const Rect area{0, 0, short(h), short(w)};
    q7n::qd::SavedGWorld drawing(mask);
    paintShape(area, true, kBlack);
    paintShape(area, rectangle, kRed);
    paintShape(centreZone(area, dh, dv), rectangle, kBlue);
    ForeColor(blackColor);
}

const UInt8* pixelAt(const vImage_Buffer* b, int x, int y) {
    return static_cast<const UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}
UInt8* pixelAt(vImage_Buffer* b, int x, int y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}

bool inRim(const UInt8* m) {
    return m[1] == 255;
}
bool inCentre(const UInt8* m) {
    return m[3] == 255;
}

template <class Add>
void countZones(const vImage_Buffer* mask, const vImage_Buffer* image, int w, int h, ContentCountTable* rim,
                ContentCountTable* centre, Add add) {
    *rim = ContentCountTable{};
    *centre = ContentCountTable{};
    if (!mask || !image || !mask->data || !image->data) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt8* m = pixelAt(mask, x, y);
            const UInt8* p = pixelAt(image, x, y);
            if (inRim(m)) add(*rim, p, true);
            if (inCentre(m)) add(*centre, p, false);
        }
}

// The share of a zone, percent; an empty zone has nothing to compare and shares 0.
double share(SInt32 count, SInt32 total) {
    return total > 0 ? double(count) * 100.0 / double(total) : 0.0;
}

SInt32 edgeScore(double distance) {
    const double scaled = std::trunc(distance * kEdgeScoreScale);
    if (!(scaled < double(std::numeric_limits<SInt32>::max()))) return std::numeric_limits<SInt32>::max();
    return SInt32(std::max(scaled, 0.0));
}

// Blackens (red, green and blue 0) every pixel outside both zones.
void keepZones(vImage_Buffer* b, const vImage_Buffer* mask, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt8* m = pixelAt(mask, x, y);
            if (inRim(m) || inCentre(m)) continue;
            UInt8* p = pixelAt(b, x, y);
            p[1] = p[2] = p[3] = 0;
        }
}

// A copy of a buffer's w × h pixels in a new buffer of rows 4 × w bytes long.
bool copyBuffer(const vImage_Buffer& from, int w, int h, OwnedVimageBuffer& to) {
    const std::size_t rowBytes = std::size_t(w) * 4;
    void* data = std::malloc(rowBytes * std::size_t(h));
    if (!data) return false;
    to.reset(vImage_Buffer{data, vImagePixelCount(h), vImagePixelCount(w), rowBytes});
    for (int y = 0; y < h; ++y) std::memcpy(pixelAt(&to.b, 0, y), pixelAt(&from, 0, y), rowBytes);
    return true;
}

using CountFn = void (*)(const vImage_Buffer*, const vImage_Buffer*, int, int, ContentCountTable*,
                         ContentCountTable*);

// The inner area in the display world, which lies over the object rectangle.
Rect innerInDisplay(GWorldPtr display, const Rect& objRect, const Rect& inner) {
    Rect bounds{};
    GetPortBounds(display, &bounds);
    Rect r = inner;
    OffsetRect(&r, short(bounds.left - objRect.left), short(bounds.top - objRect.top));
    return r;
}

UInt16 shareColour(double percent) {
    return UInt16(std::clamp(percent, 0.0, 100.0) / 100.0 * 65535.0);
}

// The edges of the current inner area laid over the display with a per-channel maximum: edges
// outside both zones or with a red value under 128 are left out.
void addMaxEdges(GWorldPtr display, const Rect& at, const vImage_Buffer& current, const vImage_Buffer* mask,
                 int w, int h) {
    OwnedVimageBuffer edges;
    if (!copyBuffer(current, w, h, edges)) return;
    Sobel4(&edges.b);
    keepZones(&edges.b, mask, w, h);
    PixMapHandle pm = GetGWorldPixMap(display);
    if (!pm || (**pm).pixelSize != 32) return;
    const Rect& b = (**pm).bounds;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int h0 = at.left + x, v0 = at.top + y;
            if (h0 < b.left || h0 >= b.right || v0 < b.top || v0 >= b.bottom) continue;
            const UInt8* e = pixelAt(&edges.b, x, y);
            if (e[1] < kEdgeShown) continue;
            UInt8* d = pixelAddress(pm, h0, v0);
            for (int c = 1; c <= 3; ++c) d[c] = std::max(d[c], e[c]);
        }
}

void display(GWorldPtr world, ContentVariant variant, const Rect& at, bool rectangle,
             const ContentCountTable& rim, const ContentCountTable& centre, const vImage_Buffer& current,
             const vImage_Buffer* mask, int w, int h) {
    const bool colour = variant == ContentVariant::kColour;
    const RGBColor rimColour{shareColour(share(rim.red, rim.total)), 0,
                             colour ? shareColour(share(rim.blue, rim.total)) : UInt16(0)};
    const RGBColor centreColour{colour ? shareColour(share(centre.red, centre.total)) : UInt16(0), 0,
                                shareColour(share(centre.blue, centre.total))};
    {
        q7n::qd::SavedGWorld drawing(world);
        paintShape(at, rectangle, rimColour);
        paintShape(centreZone(at, 0, 0), rectangle, centreColour);
        ForeColor(blackColor);
    }
    if (!colour) addMaxEdges(world, at, current, mask, w, h);
}

int runContentCheck(OBJ** obj, GWorldPtr displayWorld, Rect inner, ContentVariant variant) {
    if (!obj || !*obj) return 0;
    const int pictures = std::min<int>((**obj).picNum, kMaxPictures);
    if (pictures <= 0) return 0;
    const int w = inner.right - inner.left, h = inner.bottom - inner.top;
    // No inner area: nothing lies inside the ring to compare.
    if (w <= 0 || h <= 0) return 0;

    const bool rectangle = q7n::obj::get<UInt8>(obj, dn::kShape) != 0;
    const Rect objRect = (**obj).rect;
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    const CountFn count = variant == ContentVariant::kColour ? doughnut3_rgb_count : doughnut4_rgb_count;

    GWorldPtr lit = GetTargetWorld(kMainLighting, zoom);
    OwnedWorld turned(lit ? ForAngleWorld(obj, lit, 0, 0) : nullptr);
    GWorldPtr image = turned ? turned.get() : lit;
    OwnedWorld maskWorld = newWorld32(Rect{0, 0, short(h), short(w)});
    OwnedVimageBuffer current;
    if (!image || !maskWorld || CopyWorld2Vimage(image, inner, &current.b) != noErr) {
        DebugPrintf("[Doughnut] content of object z:%d not judged: %s\n", (**obj).stampNo,
                    image ? "no working memory" : "no main-lighting image");
        return 1;
    }
    drawZoneMask(maskWorld.get(), w, h, rectangle, 0, 0);
    vImage_Buffer mask{};
    GWorld2vImage_Buffer(maskWorld.get(), Rect{0, 0, short(h), short(w)}, &mask);

    // The current edges, once for every picture (doughnut4).
    OwnedVimageBuffer currentEdges;
    if (variant == ContentVariant::kBrightness) {
        if (!copyBuffer(current.b, w, h, currentEdges)) return 1;
        Sobel4(&currentEdges.b);
        keepZones(&currentEdges.b, &mask, w, h);
    }

    std::vector<ContentCountTable> rims, centres;
    for (int n = 0; n < pictures; ++n) {
        PicHandle pic = get_copyobjPic(obj, short(n));
        if (!pic) continue;
        OwnedWorld scratch(GetPictureWorld(pic, objRect, 32));
        if (!scratch) continue;
        OwnedVimageBuffer drawn;
        if (CopyWorld2Vimage(scratch.get(), inner, &drawn.b) != noErr) continue;
        ContentCountTable rim{}, centre{};
        count(&mask, &drawn.b, w, h, &rim, &centre);
        rim.index = centre.index = isNGSamplePic(pic) ? ~n : n + 1;
        if (variant == ContentVariant::kBrightness) {
            Sobel4(&drawn.b);
            keepZones(&drawn.b, &mask, w, h);
            rim.green = edgeScore(cvPatternMatching3(&drawn.b, &currentEdges.b));
        }
        rims.push_back(rim);
        centres.push_back(centre);
    }
    if (rims.empty()) return 0;
    std::qsort(rims.data(), rims.size(), sizeof(ContentCountTable), sort_ContentCountTable);
    std::qsort(centres.data(), centres.size(), sizeof(ContentCountTable), sort_ContentCountTable);

    ContentCountTable rim{}, centre{};
    count(&mask, &current.b, w, h, &rim, &centre);
    double best = kNoBest;
    int found = matchContentPass(rims, centres, rim, centre, variant, best);
    for (int m = 0; found < 0 && m < 8; ++m) {
        drawZoneMask(maskWorld.get(), w, h, rectangle, short(kMoves[m][0] * (w / 8)),
                     short(kMoves[m][1] * (h / 8)));
        count(&mask, &current.b, w, h, &rim, &centre);
        found = matchContentPass(rims, centres, rim, centre, variant, best);
    }

    if (displayWorld && q7n::obj::get<SInt16>(obj, dn::kRedEyeCheck) == 0)
        display(displayWorld, variant, innerInDisplay(displayWorld, objRect, inner), rectangle, rim, centre,
                current.b, &mask, w, h);

    if (found < 0) return 1;
    const SInt32 index = rims[std::size_t(found)].index;
    if (index > 0) return 0;
    // The matched NG sample becomes the first picture, so that it is tried first next time. The
    // index names the picture; the sorted position does not.
    firstPriorityPic(obj, short(~index));
    return -1;
}

} // namespace
} // namespace q7n::stampkinds::content

namespace q7n::stampkinds {

using content::kCentreBrightnessTolerance;
using content::kColourTolerance;
using content::kEdgeScoreLimit;
using content::kRimBrightnessTolerance;
using content::share;

int matchContentPass(std::span<const ContentCountTable> rims, std::span<const ContentCountTable> centres,
                     const ContentCountTable& currentRim, const ContentCountTable& currentCentre,
                     ContentVariant variant, double& best) {
    const std::size_t n = std::min(rims.size(), centres.size());
    const double rimRed = share(currentRim.red, currentRim.total),
                 rimBlue = share(currentRim.blue, currentRim.total);
    const double centreRed = share(currentCentre.red, currentCentre.total),
                 centreBlue = share(currentCentre.blue, currentCentre.total);
    for (std::size_t j = 0; j < n; ++j) {
        // The pictures' counts over the current image's totals: the zones are the same size.
        const double d1 = std::fabs(share(rims[j].red, currentRim.total) - rimRed);
        const double d2 = std::fabs(share(rims[j].blue, currentRim.total) - rimBlue);
        const double d3 = std::fabs(share(centres[j].red, currentCentre.total) - centreRed);
        const double d4 = std::fabs(share(centres[j].blue, currentCentre.total) - centreBlue);
        const double sum = d1 + d2 + d3 + d4;
        if (!(sum < best)) continue;
        best = sum;
        const bool matches = variant == ContentVariant::kColour
                                 ? d1 <= kColourTolerance && d2 <= kColourTolerance &&
                                       d3 <= kColourTolerance && d4 <= kColourTolerance
                                 : d1 <= kRimBrightnessTolerance && d2 <= kRimBrightnessTolerance &&
                                       d3 <= kCentreBrightnessTolerance && d4 <= kCentreBrightnessTolerance &&
                                       rims[j].green <= kEdgeScoreLimit;
        if (matches) return int(j);
    }
    return -1;
}

} // namespace q7n::stampkinds

using q7n::stampkinds::ContentVariant;

int doughnut3(OBJ** obj, GWorldPtr displayWorld, Rect inner) {
    return q7n::stampkinds::content::runContentCheck(obj, displayWorld, inner, ContentVariant::kColour);
}
int doughnut4(OBJ** obj, GWorldPtr displayWorld, Rect inner) {
    return q7n::stampkinds::content::runContentCheck(obj, displayWorld, inner, ContentVariant::kBrightness);
}

void doughnut3_rgb_count(const vImage_Buffer* mask, const vImage_Buffer* image, int w, int h,
                         ContentCountTable* rim, ContentCountTable* centre) {
    q7n::stampkinds::content::countZones(mask, image, w, h, rim, centre,
                                         [](ContentCountTable& e, const UInt8* p, bool) {
                                             const UInt8 r = p[1], g = p[2], b = p[3];
                                             e.total += 1;
                                             // A pixel with two equal top channels is dominated by neither.
                                             if (r > g && r > b)
                                                 e.red += 1;
                                             else if (g > r && g > b)
                                                 e.green += 1;
                                             else if (b > r && b > g)
                                                 e.blue += 1;
                                         });
}

void doughnut4_rgb_count(const vImage_Buffer* mask, const vImage_Buffer* image, int w, int h,
                         ContentCountTable* rim, ContentCountTable* centre) {
    q7n::stampkinds::content::countZones(mask, image, w, h, rim, centre,
                                         [](ContentCountTable& e, const UInt8* p, bool isRim) {
                                             const SInt32 intensity = (SInt32(p[1]) + p[2] + p[3]) / 3;
                                             e.total += 255;
                                             (isRim ? e.red : e.blue) += intensity;
                                         });
}

int sort_ContentCountTable(const void* a, const void* b) {
    return static_cast<const ContentCountTable*>(a)->index - static_cast<const ContentCountTable*>(b)->index;
}
