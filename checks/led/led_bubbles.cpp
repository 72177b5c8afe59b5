// The last stage of the LED package check.
//
// The blended source copy becomes the lightness-band picture: white where the lit LED is within
// 25 steps above its mean lightness, black elsewhere. Islands of that band that are too small to
// be the LED and darker than the resin on all four sides are air bubbles. The colour copy is only
// read, except for the ovals drawn round the bubbles for the NG picture.
//
// Invariants:
//  - Every pixel loop runs over the check rectangle cut to the bounds of the pictures it reads or
//    writes, so a rectangle at the picture's border never reaches outside a picture.
//  - The band picture is written as whole pixels (alpha 255), so its island fill starts on every
//    white pixel whatever alpha the picture had before.
//  - The island fill keeps its seeds on the heap: a lit LED body is one large island, and a fill
//    that nests per pixel would overflow on it.
#include "checks/led/led_bubbles.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_image.h"
#include "checks/led/led_pixels.h"
#include "checks/led/led_settings.h"
#include "checks/led/lot_control.h"
#include "imaging/pixels/pixels.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::led {
namespace {

// The frame of a probe that passed.
constexpr UInt32 kProbeGreen = ledWord(255, 0, 255, 0);

// The band of lightness above the LED's mean that counts as the resin's own light.
constexpr int kBandWidth = 25;
// Islands: at least this many pixels and this wide and tall; at most this many listed.
constexpr long kIslandMinPixels = 5;
constexpr int kIslandMinSide = 3;
constexpr std::size_t kMaxIslands = 100;
constexpr std::size_t kMaxCandidates = 100;
constexpr std::size_t kMaxBubbles = 100;
// The size bound of a candidate when the object names none, in pixels.
constexpr int kDefaultCandidateBound = 20;
// Height of the spot band (the LED's bright centre line) in stage units.
constexpr long kSpotBandHeight = 20;
// The probe's side, and how far the bubble's frame and its NG point reach beyond the island.
constexpr int kProbeSide = 3;
constexpr int kSizeGrowth = 8;
constexpr int kOvalGrowth = 8;
constexpr int kPointGrowth = 6;
// A probe passes when it is lighter than the candidate by 8..48 in red and 2..48 in green.
constexpr int kRedStep = 8, kRedSpan = 40;
constexpr int kGreenStep = 2, kGreenSpan = 46;
// The message text's byte limit, terminator excluded.
constexpr std::size_t kMessageBytes = 255;

int bandSpanH(const Rect& r) {
    return r.right - r.left;
}
int bandSpanV(const Rect& r) {
    return r.bottom - r.top;
}
bool bandEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
Rect bandGrown(Rect r, int by) {
    return Rect{short(r.top - by), short(r.left - by), short(r.bottom + by), short(r.right + by)};
}
Rect bandCut(const Rect& a, const Rect& b) {
    Rect s{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (bandEmpty(s)) s = Rect{0, 0, 0, 0};
    return s;
}
Rect bandBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}
UInt8* bandPixel(GWorldPtr world, int h, int v) {
    return pixelAddress(GetGWorldPixMap(world), h, v);
}

// Repaints the pixels of value `from` inside r with `to`.
void bandRepaint(GWorldPtr world, const Rect& r, UInt32 from, UInt32 to) {
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = bandPixel(world, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += 4)
            if (ledLoad(p) == from) ledStore(p, to);
    }
}

// Mean red and green (integer) of the colour picture over r, where `only` is null or holds
// `value`; false when no pixel counted.
bool meanRedGreen(GWorldPtr colour, const Rect& r, GWorldPtr only, UInt32 value, int& red, int& green) {
    long sr = 0, sg = 0, n = 0;
    for (int v = r.top; v < r.bottom; ++v) {
        const UInt8* c = bandPixel(colour, r.left, v);
        const UInt8* m = only ? bandPixel(only, r.left, v) : nullptr;
        for (int h = r.left; h < r.right; ++h, c += 4) {
            if (m) {
                const bool keep = ledLoad(m) == value;
                m += 4;
                if (!keep) continue;
            }
            sr += c[1], sg += c[2], ++n;
        }
    }
    if (n == 0) return false;
    red = int(sr / n), green = int(sg / n);
    return true;
}

// The outline of r, one pixel wide, in the given colour.
void bandFrame(GWorldPtr world, const Rect& r, UInt32 colour) {
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            if (v == r.top || v == r.bottom - 1 || h == r.left || h == r.right - 1)
                ledStore(bandPixel(world, h, v), colour);
}

// The lightness reference T: the mean of the blended copy's channel means over the lit mask,
// each divided by the lit-pixel count of the check.
int lightnessReference(const LedBubbleStage& s, const Rect& area) {
    long sr = 0, sg = 0, sb = 0;
    for (int v = area.top; v < area.bottom; ++v) {
        const UInt8* m = bandPixel(s.litMask, area.left, v);
        const UInt8* p = bandPixel(s.blended, area.left, v);
        for (int h = area.left; h < area.right; ++h, m += 4, p += 4)
            if (ledLoad(m) == kLedPureRed) sr += p[1], sg += p[2], sb += p[3];
    }
    return int((sr / s.N + sg / s.N + sb / s.N) / 3);
}

// Rewrites the blended copy as the band picture; answers the LED's mean lightness (rounded).
int lightnessBand(const LedBubbleStage& s, const Rect& area, int T) {
    double sum = 0;
    long count = 0;
    for (int v = area.top; v < area.bottom; ++v) {
        const UInt8* m = bandPixel(s.litMask, area.left, v);
        UInt8* p = bandPixel(s.blended, area.left, v);
        for (int h = area.left; h < area.right; ++h, m += 4, p += 4) {
            if (ledLoad(m) != kLedPureRed) {
                ledStore(p, kLedBlack);
                continue;
            }
            const int light = (p[1] + p[2] + p[3]) / 3;
            ledStore(p, T <= light && light < T + kBandWidth ? kLedWhite : kLedBlack);
            sum += light;
            ++count;
        }
    }
    return count ? int(std::lround(sum / double(count))) : 0;
}

// The white islands of the band picture, each painted blue; the large enough ones listed.
std::vector<Rect> listIslands(GWorldPtr band, const Rect& area) {
    std::vector<Rect> listed;
    LedArea a;
    if (!ledArea(band, area, a)) return listed;
    std::vector<std::pair<int, int>> stack;
    for (int v = area.top; v < area.bottom; ++v) {
        for (int h = area.left; h < area.right; ++h) {
            if (ledLoad(bandPixel(band, h, v)) != kLedWhite) continue;
            const LedIsland island = ledFillIsland(a, h, v, kLedWhite, kLedBlue, stack);
            if (island.count >= kIslandMinPixels && bandSpanH(island.box) >= kIslandMinSide &&
                bandSpanV(island.box) >= kIslandMinSide && listed.size() < kMaxIslands)
                listed.push_back(island.box);
        }
    }
    return listed;
}

// The three-pixel probe beside the candidate, kept inside the check rectangle.
Rect bandProbe(const Rect& area, int left, int top) {
    Rect probe{short(top), short(left), short(top + kProbeSide), short(left + kProbeSide)};
    putInRectInRect(&area, &probe);
    return bandCut(probe, area);
}

bool probePasses(int probeRed, int probeGreen, int red, int green) {
    const int dr = probeRed - red - kRedStep, dg = probeGreen - green - kGreenStep;
    return dr >= 0 && dr <= kRedSpan && dg >= 0 && dg <= kGreenSpan;
}

template <typename T> T bandField(OBJ** o, std::size_t offset) {
    return o ? obj::get<T>(o, offset) : T{};
}

// Whether a candidate is a bubble: its surroundings are lighter on all four sides and it is at
// least as large as the object's limit.
bool judgeCandidate(const LedBubbleStage& s, const Rect& area, const Rect& candidate, bool drawFrames) {
    int red = 0, green = 0;
    if (!meanRedGreen(s.colour, candidate, s.blended, kLedPureRed, red, green)) return false;
    Rect square = candidate;
    const int w = bandSpanH(square), h = bandSpanV(square);
    if (w < h) {
        const int d = (h - w) / 2;
        square.left = short(square.left - d), square.right = short(square.right + d);
    } else if (h < w) {
        const int d = (w - h) / 2;
        square.top = short(square.top - d), square.bottom = short(square.bottom + d);
    }
    square = bandCut(square, area);
    const int cx = (square.left + square.right) / 2, cy = (square.top + square.bottom) / 2;
    const Rect probes[4] = {bandProbe(area, cx - 1, square.top - kProbeSide),
                            bandProbe(area, square.right, cy - 1), bandProbe(area, cx - 1, square.bottom),
                            bandProbe(area, square.left - kProbeSide, cy - 1)};
    bool all = true;
    for (const Rect& probe : probes) {
        int pr = 0, pg = 0;
        const bool passed =
            meanRedGreen(s.colour, probe, nullptr, 0, pr, pg) && probePasses(pr, pg, red, green);
        if (!passed && all) bandRepaint(s.blended, candidate, kLedPureRed, kLedBlue);
        all = all && passed;
        if (drawFrames) bandFrame(s.blended, probe, passed ? kProbeGreen : kLedPureRed);
    }
    if (!all) return false;
    const Rect sized = bandGrown(candidate, kSizeGrowth);
    const UInt8 zoom = s.object && ((**s.object).flags & kObjFlagZoomed) ? 1 : 0;
    const double sw = double(q7n::model::pixelToRealZoom(long(bandSpanH(sized)), zoom)) / 100.0;
    const double sh = double(q7n::model::pixelToRealZoom(long(bandSpanV(sized)), zoom)) / 100.0;
    const double size = (sw + sh) * 0.5;
    return double(bandField<SInt16>(s.object, kObjLedBubbleLimit)) / 100.0 <= size;
}

// The bubbles among the band's islands.
std::vector<Rect> findBubbles(const LedBubbleStage& s, const Rect& area, const Rect& spotBand) {
    if (s.preview == 0 || checkKey(kKeyMaskOption) == 0) ErodeDilate(s.blended, area);
    const std::vector<Rect> islands = listIslands(s.blended, area);

    const SInt16 bound = bandField<SInt16>(s.object, kObjLedCandidateSize);
    const long S = bound != 0 ? ledPx(bound) : kDefaultCandidateBound;
    std::vector<Rect> candidates;
    for (const Rect& island : islands) {
        if (!bandEmpty(spotBand) && RectInRect(&island, &spotBand)) continue;
        const int w = bandSpanH(island), h = bandSpanV(island);
        if (w < kIslandMinSide || h < kIslandMinSide || w >= S || h >= S) continue;
        if (candidates.size() >= kMaxCandidates) continue;
        bandRepaint(s.blended, island, kLedBlue, kLedPureRed);
        candidates.push_back(island);
    }

    const bool drawFrames = s.preview != 0 && s.object && checkKey(kKeyMaskControl) == 0;
    std::vector<Rect> bubbles;
    for (const Rect& candidate : candidates)
        if (judgeCandidate(s, area, candidate, drawFrames) && bubbles.size() < kMaxBubbles)
            bubbles.push_back(candidate);
    return bubbles;
}

void bandSetNG(OBJ** o) {
    (**o).flags |= kObjFlagNG;
    (**o).ngCode = 1;
    (**o).score = 0;
}

void reportBubbles(const LedBubbleStage& s, const Rect& area, const std::vector<Rect>& bubbles) {
    OBJ** o = s.object;
    if (s.hasObject) {
        disposeErrPic(o);
        {
            const q7n::qd::SavedGWorld saved;
            SetGWorld(s.colour, nullptr);
            const RGBColor red{0xFFFF, 0, 0};
            RGBForeColor(&red);
            for (const Rect& b : bubbles) {
                const Rect oval = bandGrown(b, kOvalGrowth);
                FrameOval(&oval);
            }
        }
        (**o).errPic = HandleToId(reinterpret_cast<Handle>(getWorldPicture(s.colour, area)));
    }
    for (const Rect& b : bubbles) {
        LegShortInfo point;
        point.type = kLedBubblePointKind;
        point.rect = bandGrown(b, kPointGrowth);
        addShortPoint(o, point);
    }
    bandSetNG(o);
    (**o).ngCode = kLedBubbleResultCode;
    setUniInspectionResultMessage(kLedBubbleMessageSlot, ledMessageText(kLedDetectBubble).c_str());
}

} // namespace

std::string ledMessageText(const char* key) {
    const std::string text = res::localizedString(key, kLedStringsTable).value_or(key);
    return enc::fromUTF8(text, C_Encoding(), kMessageBytes).value_or(std::string());
}

void ledBubbleDetection(LedBubbleStage& s) {
    // In the live preview the analysis runs only while Shift is held.
    if (s.preview != 0 && checkKey(kKeyMaskShift) == 0) s.N = 0;
    // The part of R that all three working pictures hold as 32-bit pixels; nothing is read elsewhere.
    Rect area = s.R;
    for (GWorldPtr w : {s.blended, s.litMask, s.colour})
        area = w && (**GetGWorldPixMap(w)).pixelSize == 32 ? bandCut(area, bandBounds(w)) : Rect{0, 0, 0, 0};

    Rect spotBand{0, 0, 0, 0};
    if (!bandEmpty(s.body)) {
        const long band = ledPx(kSpotBandHeight);
        spotBand = s.body;
        spotBand.top = short((s.body.top + s.body.bottom) / 2 - band / 2);
        spotBand.bottom = short(spotBand.top + band);
    }

    // Packages with terminals, and wide LEDs of the bubble check, are judged elsewhere.
    const bool suitable =
        gBubbleCheckItem != 1 && !(gBubbleCheckItem == 0 && bandSpanH(s.R) > bandSpanV(s.R));
    std::vector<Rect> bubbles;
    if (s.N != 0 && suitable && !bandEmpty(area)) {
        const int T = lightnessReference(s, area);
        const int lightness = lightnessBand(s, area, T);
        if (s.preview == 0 && s.object) obj::set<SInt16>(s.object, kObjLedLightness, SInt16(lightness));
        bubbles = findBubbles(s, area, spotBand);
    }

    if (s.preview != 0) {
        // The preview only shows the band picture; the object keeps its result.
        ledCopyArea(s.blended, s.world, s.R);
        return;
    }
    OBJ** o = s.object;
    if (!o) return;
    if (s.N == 0 && s.hasObject) {
        disposeErrPic(o);
        bandSetNG(o);
        obj::set<UInt16>(o, kObjLedResults, UInt16(obj::get<UInt16>(o, kObjLedResults) | kLedNotFound));
    }
    if (!bubbles.empty()) reportBubbles(s, area, bubbles);
    (**o).inspected = 1;
}

} // namespace q7n::led
