// The through-hole check, its lead search and its body search. Every working image is made and
// freed within one call; the verdict stays in the object (NG flag, NG code, result size, NG hole
// list).
//
// A joint is never passed unseen: when the picture of the object's lighting kind cannot be had,
// or a working copy cannot be allocated, the object comes out NG with the blowhole code and a log
// line naming the lighting kind. The NG hole list keeps every NG hole.
#include "checks/stampkinds/through_hole_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/filters.h"
#include "checks/matching/integral_search.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/quartz/quartz_drawing.h"
#include "inspection/view_zoom.h"
#include "model/objects/dup_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

namespace q7n::stampkinds {

namespace {

constexpr int kDefaultItemCount = 3;
constexpr double kDefaultMinimumUnits = kTHDefaultBlowholeMinimumMM * 100;
constexpr int kConfirmationPasses = 2;
constexpr int kRedFloorUnits = 10;
constexpr long kNoNGSize = 9999;
constexpr long kSmallestHole = 2; // pixels: narrower or lower holes are not judged
constexpr float kLeadScoreLimit = 0.2f;
constexpr int kExcludedInset = 3;
constexpr short kAnalysisCorner = 8;
constexpr long kAnalysisTicks = 20;
constexpr UInt8 kBodyLighting = 4; // side lighting: the body's brightness
constexpr UInt8 kBodyShadow = 3;   // DOAL lighting: where the body shades the board

UInt8 zoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

// What the check judges with.
struct Settings {
    double minimumUnits = kDefaultMinimumUnits; // board units, may carry a fraction
    plist::Array items;
    int sensitivity = kTHDefaultSensitivity;
    int minimumLead = 0;
};

const plist::Value* entryOf(const plist::Dict& d, const char* key) {
    const auto at = d.find(key);
    return at == d.end() ? nullptr : &at->second;
}

Settings settingsOf(OBJ** obj, long width, long height) {
    Settings s;
    s.minimumLead = int(std::min(width, height) / 8);
    const std::optional<plist::Dict> param = ThroughHole_checkParam(obj);
    if (!param) {
        s.items = ThroughHole_MakeParamArrayFrom(nullptr);
        return s;
    }
    const plist::Value* minimum = entryOf(*param, kTHBlowholeMinimumSize);
    s.minimumUnits = (minimum && minimum->number() ? *minimum->number() : 0.0) * 100;
    // The parameters come with their items up to date (the older flat form converted).
    if (const plist::Value* items = entryOf(*param, kTHParamArray); items && items->array())
        s.items = *items->array();
    if (const plist::Value* v = entryOf(*param, kTHLeadSensitivity); v && v->number())
        s.sensitivity = int(*v->number());
    if (entryOf(*param, kTHLeadMinimumSize)) s.minimumLead = ThroughHole_MinimumLeadSize(obj, &*param);
    if (const plist::Value* v = entryOf(*param, kTHLeadIncludeBright); v && v->number() && *v->number() == 0)
        s.sensitivity = 255;
    return s;
}

// The minimum size as whole board units. Sizes are whole units, so a hole is at least the minimum
// when it reaches the next whole unit; the millimetre value times 100 carries the error of its
// binary fraction (0.3 × 100 is a little above 30), which must not lift a hole of exactly the
// minimum size over the limit.
long judgedMinimum(double units) {
    return long(std::ceil(units - 1e-3));
}
// The minimum the detectors' size rules take: the whole units of the size, the same binary error
// taken away.
int detectorMinimum(double units) {
    return int(std::floor(units + 1e-3));
}

// The mask image: black, and with a mask region white outside it (the region painted white, then
// every pixel inverted), over the object rectangle.
bool maskImage(OBJ** obj, const Rect& rect, OwnedVimageBuffer& mask) {
    const long width = rect.right - rect.left, height = rect.bottom - rect.top;
    auto* pixels = static_cast<UInt32*>(std::malloc(std::size_t(width * height) * 4));
    if (!pixels) return false;
    mask.reset(
        vImage_Buffer{pixels, vImagePixelCount(height), vImagePixelCount(width), std::size_t(width) * 4});
    RgnHandle region = q7n::obj::maskRgn(obj);
    std::fill(pixels, pixels + width * height, region ? kTHWhite : kTHBlack);
    if (!region) return true;
    rgn::forEachRow(region, [&](short v, std::span<const rgn::Span> spans) {
        const long y = v - rect.top;
        if (y < 0 || y >= height) return;
        for (const rgn::Span& s : spans) {
            const long from = std::max<long>(s.h0 - rect.left, 0),
                       to = std::min<long>(s.h1 - rect.left, width);
            for (long x = from; x < to; ++x) pixels[y * width + x] = kTHBlack;
        }
    });
    return true;
}

// Paints `word` over the pixels of the map whose centres the ellipse inscribed in the rectangle
// holds (inside) or does not hold (outside). The squares of the columns' distances are worked out
// once, the rows' once per row. The squares fall towards the centre column and rise beyond it, so
// the pixels of a row the ellipse holds are one run round that column, found by halving.
void paintOval(const vImage_Buffer& map, const Rect& r, bool inside, UInt32 word) {
    const long width = long(map.width), height = long(map.height);
    if (width <= 0) return;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    const bool round = a > 0 && b > 0;
    std::vector<double> columns(std::size_t(width), 0.0);
    if (round)
        for (long x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - cx) / a;
            columns[std::size_t(x)] = dx * dx;
        }
    const auto nearest = std::min_element(columns.begin(), columns.end());
    for (long y = 0; y < height; ++y) {
        const double dy = round ? (y + 0.5 - cy) / b : 0.0, dyy = dy * dy;
        const auto in = [dyy](double column) { return column + dyy <= 1.0; };
        long from = 0, to = 0; // the run the ellipse holds
        if (round && in(*nearest)) {
            from = long(std::partition_point(columns.begin(), nearest, [&](double c) { return !in(c); }) -
                        columns.begin());
            to = long(std::partition_point(nearest, columns.end(), in) - columns.begin());
        }
        UInt8* row = thRow(map, y);
        const auto paint = [&](long x0, long x1) {
            for (long x = x0; x < x1; ++x) thPutWordIn(row, x, word);
        };
        if (inside) {
            paint(from, to);
        } else {
            paint(0, from);
            paint(to, width);
        }
    }
}

bool meets(const Rect& a, const Rect& b) {
    Rect common;
    return SectRect(&a, &b, &common);
}

void judgedUnseen(OBJ** obj, const char* why, int kind) {
    DebugPrintfWithTime("ThroughHole: %s of lighting kind %d, the object is NG", why, kind);
    (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = kBlowholeNGCode;
}

// The NG holes of every item and the result size.
struct Judgement {
    std::vector<Rect> ng;
    long smallestNG = kNoNGSize;
    long largestOK = 0;
};

Judgement judgeHoles(OBJ** obj, const std::vector<DetectHole>& records, const Rect& work, long minimum) {
    Judgement j;
    for (const DetectHole& d : records)
        for (int i = 0; i < std::min<int>(d.count, kDetectHoleMax); ++i) {
            Rect r = d.holes[i];
            const long w = r.right - r.left, h = r.bottom - r.top;
            if (w < kSmallestHole || h < kSmallestHole) continue;
            const long bw = thBoardUnits(obj, w), bh = thBoardUnits(obj, h);
            const long size = std::max(bw, bh);
            if (bw >= minimum || bh >= minimum) {
                OffsetRect(&r, work.left, work.top);
                j.ng.push_back(r);
                j.smallestNG = std::min(j.smallestNG, size);
            } else {
                j.largestOK = std::max(j.largestOK, size);
            }
        }
    return j;
}

void storeVerdict(OBJ** obj, const Judgement& j) {
    if (!j.ng.empty()) {
        Handle list = NewHandle(Size(j.ng.size() * sizeof(Rect)));
        if (list) {
            std::memcpy(*list, j.ng.data(), j.ng.size() * sizeof(Rect));
            (**obj).pointMem = HandleToId(list);
        }
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kBlowholeNGCode;
    }
    const long size = j.smallestNG != kNoNGSize ? j.smallestNG : j.largestOK;
    q7n::obj::set<SInt16>(obj, kObjSizeParam, SInt16(std::clamp<long>(size, -32768, 32767)));
}

void showAnalysis(WindowRef window, OBJ** obj, const Rect& work) {
    Rect view = work;
    RectToViewRect(&view, obj);
    const Rect tv = ::tvRect;
    if (CGrafPtr port = window ? GetWindowPort(window) : nullptr) {
        if (!EmptyRect(&tv)) gCGClipRect = tv;
        CGRoundRect_Angle(port, kAnalysisCorner, &view, 0, 1, 0, 0.5f, 1, 0, float((**obj).rollAngle),
                          Point{0, 0}, 1);
    }
    Button85();
    delay(kAnalysisTicks);
}

void runItem(DetectHole* record, OBJ** obj, const Rect& work, const vImage_Buffer& hole,
             const vImage_Buffer& lead, const vImage_Buffer& mask, const plist::Dict& item, int minimum) {
    const plist::Value* enabled = entryOf(item, kTHInspectionEnabled);
    if (!enabled || !enabled->number() || *enabled->number() == 0) return;
    auto intOf = [&](const char* key) {
        const plist::Value* v = entryOf(item, key);
        return v && v->number() ? int(*v->number()) : 0;
    };
    const plist::Value* number = entryOf(item, kTHItem);
    if (!number || !number->number()) return;
    const int threshold = intOf(kTHThreshold), step = intOf(kTHThresholdStep);
    switch (int(*number->number())) {
    case kDarkHole:
        ThroughHole_DetectDarkHole(record, obj, work, &hole, &lead, &mask, threshold, step,
                                   kConfirmationPasses, minimum, item);
        break;
    case kBrightHole:
        ThroughHole_DetectBrightHole(record, obj, work, &hole, &lead, &mask, threshold, step,
                                     kConfirmationPasses, minimum);
        break;
    case kRedHole:
        ThroughHole_DetectRedHole(record, obj, work, &hole, &lead, &mask, threshold, step, minimum,
                                  kRedFloorUnits);
        break;
    default:
        break;
    }
}

} // namespace

} // namespace q7n::stampkinds

Boolean ThroughHole_Check(WindowRef window, GWorldPtr, OBJ** obj, int analysis) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return true;
    const auto started = std::chrono::steady_clock::now();
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    if (Handle old = q7n::obj::pointMem(obj)) DisposeHandle(old);
    (**obj).pointMem = 0;
    const Rect rect = (**obj).rect;
    const long width = rect.right - rect.left, height = rect.bottom - rect.top;
    const Settings settings = settingsOf(obj, width, height);
    const UInt8 kind = (**obj).worldNo;

    auto finish = [&] {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("CheckBlockhole t:%f\n", seconds);
        return Boolean(true);
    };

    OwnedVimageBuffer mask;
    if (width <= 0 || height <= 0) {
        judgedUnseen(obj, "no image", kind);
        return finish();
    }
    if (!maskImage(obj, rect, mask)) {
        judgedUnseen(obj, "no working copy", kind);
        return finish();
    }
    thDebugImage(mask.b);

    Rect work = rect;
    const SInt32 body = ThroughHole_FindBody(obj);
    if (displacementH(body) != kNotFoundHalf && displacementV(body) != kNotFoundHalf)
        OffsetRect(&work, displacementH(body), displacementV(body));

    OwnedVimageBuffer hole, lead;
    if (!GetTarget_vImageBuffer(kind, zoomOf(obj), work, 0, &hole.b) ||
        hole.b.width != vImagePixelCount(width) || hole.b.height != vImagePixelCount(height)) {
        judgedUnseen(obj, "no image", kind);
        return finish();
    }
    thMedian5(&hole.b);
    thBlur7(&hole.b);
    if (!thCopyOf(hole.b, lead)) {
        judgedUnseen(obj, "no working copy", kind);
        return finish();
    }
    ThroughHole_FindLead(obj, &lead.b, true, true, settings.sensitivity, settings.minimumLead, nullptr);
    thDebugImage(lead.b);

    const int minimum = detectorMinimum(settings.minimumUnits);
    std::vector<DetectHole> records(settings.items.size());
    for (std::size_t i = 0; i < settings.items.size(); ++i)
        if (const q7n::plist::Dict* item = settings.items[i].dict())
            runItem(&records[i], obj, work, hole.b, lead.b, mask.b, *item, minimum);

    storeVerdict(obj, judgeHoles(obj, records, work, judgedMinimum(settings.minimumUnits)));
    if (analysis != 0) showAnalysis(window, obj, work);
    return finish();
}

void ThroughHole_FindLead(OBJ** obj, vImage_Buffer* map, bool draw, bool centred, int sensitivity,
                          int minimumLead, Rect* leadRect) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj || !map || !map->data) return;
    const long width = long(map->width), height = long(map->height);
    const Rect rect = (**obj).rect;
    const long W = rect.right - rect.left, H = rect.bottom - rect.top;

    for (long y = 0; y < height; ++y) {
        UInt8* row = thRow(*map, y);
        for (long x = 0; x < width; ++x) {
            const UInt8* p = row + 4 * x;
            const bool leadColour = (p[3] <= p[1] && p[3] <= p[2]) || std::max(p[1], p[2]) > sensitivity;
            thPutWordIn(row, x, leadColour ? kTHGreen : kTHBlack);
        }
    }
    vImageErode(map, 3, 3);

    const short cw = short(W / 4), ch = short(H / 4);
    const short cl = short((W - cw) / 2), ct = short((H - ch) / 2);
    const Rect centre{ct, cl, short(ct + ch), short(cl + cw)};

    struct Pick {
        float score = std::numeric_limits<float>::max();
        THBlob blob;
        bool found = false;
    } best, fallback;
    THLabelling pass(*map);
    if (!pass.ok()) return;
    pass.run(kTHGreen, kTHRed, nullptr, [&](const THBlob& b) {
        const long w = b.rect.right - b.rect.left, h = b.rect.bottom - b.rect.top;
        if (h >= H / 2 || w >= W / 2 || w <= minimumLead || h <= minimumLead) return;
        const float score =
            std::fabs(1.0f - float(b.count) / (float(M_PI) * (float(w) / 2.0f) * (float(h) / 2.0f)));
        if (score < best.score && score < kLeadScoreLimit && meets(b.rect, centre) == centred)
            best = Pick{score, b, true};
        if (score < fallback.score) fallback = Pick{score, b, true};
    });
    const Pick& chosen = best.found ? best : fallback;
    if (!chosen.found) return;

    // The chosen blob keeps its label until the next pass; its pixels and the ellipse around them
    // become lead.
    const UInt16* labels = pass.labels().data();
    const Rect& r = chosen.blob.rect;
    for (long y = r.top; y < r.bottom; ++y) {
        const UInt16* labelRow = labels + y * width;
        UInt8* row = thRow(*map, y);
        for (long x = r.left; x < r.right; ++x)
            if (labelRow[x] == chosen.blob.label) thPutWordIn(row, x, kTHWhite);
    }
    Rect grown = r;
    InsetRect(&grown, -1, -1);
    paintOval(*map, grown, true, kTHWhite);
    if (draw) {
        Rect kept{0, 0, short(height), short(width)};
        InsetRect(&kept, kExcludedInset, kExcludedInset);
        paintOval(*map, kept, false, kTHGreen);
    }
    if (leadRect) *leadRect = grown;
}

SInt32 ThroughHole_FindBody(OBJ** obj) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return kNotFoundDisplacement;
    const UInt16 margins = q7n::obj::get<UInt16>(obj, kObjFindMargins);
    if (margins == 0) return kNotFoundDisplacement;
    const short mh = short(margins & 0xFF), mv = short(margins >> 8);
    const Rect rect = (**obj).rect;
    Rect search = rect;
    InsetRect(&search, short(-mh), short(-mv));

    OwnedVimageBuffer lit, shade;
    if (!GetTarget_vImageBuffer(kBodyLighting, zoomOf(obj), search, 0, &lit.b) ||
        !GetTarget_vImageBuffer(kBodyShadow, zoomOf(obj), search, 0, &shade.b) ||
        lit.b.width != shade.b.width || lit.b.height != shade.b.height)
        return kNotFoundDisplacement;
    const long width = long(lit.b.width), height = long(lit.b.height);

    // Stretch the side lighting's blue over the levels it occupies.
    long histogram[256] = {};
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) ++histogram[thPixelAt(lit.b, x, y)[3]];
    int low = 0, high = 0;
    for (int v = 0; v < 256; ++v)
        if (histogram[v] != 0) {
            low = v;
            break;
        }
    for (int v = 255; v >= 0; --v)
        if (histogram[v] != 0) {
            high = v;
            break;
        }
    if (high - low > 0)
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) {
                auto* p = const_cast<UInt8*>(thPixelAt(lit.b, x, y));
                p[3] = UInt8(std::min(255, (p[3] - low) * 255 / (high - low)));
            }

    cvThreshold(&shade.b);
    vimageInvert(&shade.b);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            auto* p = const_cast<UInt8*>(thPixelAt(shade.b, x, y));
            p[3] = p[3] != 0 ? thPixelAt(lit.b, x, y)[3] : 0;
        }
    thDebugImage(shade.b);

    const Rect inSearch{short(rect.top - search.top), short(rect.left - search.left),
                        short(rect.bottom - search.top), short(rect.right - search.left)};
    return IntegralImageSearch(&shade.b, &inSearch, 1, mh, mv, 4, 3);
}
