// The solder-bridge check, its detect image and colour list. Every buffer and the label array are
// made and freed within one call; only the colour passes run in parallel strips (each strip writes
// its own rows), the flood fills run on the calling thread.
#include "checks/color/solder_bridge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/doal_worlds.h"
#include "checks/color/pool_jobs.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_match_impl.h"
#include "checks/color/view_layer.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "imaging/pixels/side_led.h"
#include "model/objects/universal_handle.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/keyed_archive.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::color::SolderBridgeHooks)

namespace q7n::color {

SolderBridgeHooks& solderBridgeHooks() {
    return hooks::Hooks<SolderBridgeHooks>::get();
}

namespace {

constexpr UInt32 kWhite = 0xFFFFFFFFu;     // inside the mask; a reduced pixel
constexpr UInt32 kCandidate = 0x00FF00FFu; // a candidate; the first side
constexpr UInt32 kJoined = 0xFF0000FFu;    // a candidate region touching the first side
constexpr UInt32 kBridge = 0x0000FFFFu;    // a bridge region; the second side
constexpr int kResultLayer = 2;            // the board view's layer of drawn results
constexpr long kShowTicks = 60;            // how long a drawn result stays before the run goes on

// A buffer this check owns (calloc'ed here or by the image worlds).
struct OwnedBuffer : OwnedVimageBuffer {
    bool zeroedLike(const vImage_Buffer& like) {
        reset(
            vImage_Buffer{std::calloc(like.height, like.width * 4), like.height, like.width, like.width * 4});
        return b.data != nullptr;
    }
};

UInt8* rowOf(const vImage_Buffer& b, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
}

UInt32 wordAt(const vImage_Buffer& b, long x, long y) {
    UInt32 w;
    std::memcpy(&w, rowOf(b, y) + 4 * x, 4);
    return w;
}

void putWord(const vImage_Buffer& b, long x, long y, UInt32 w) {
    std::memcpy(rowOf(b, y) + 4 * x, &w, 4);
}

UInt8 scratchConverter(float r, float g, float b, float* h, float* s, float* l) {
    return scratch_rgb2hsl(r, g, b, h, s, l);
}

// The object cannot be judged: it must not pass unseen.
void judgeUnseen(OBJ** obj) {
    (**obj).flags |= kObjFlagNG;
}

void missingImage(OBJ** obj, int kind) {
    DebugPrintfWithTime("SolderBridge: no image of lighting kind %d, the object is NG", kind);
    judgeUnseen(obj);
}

// Said once in a run of the program; every such object is NG.
void unreadableList(OBJ** obj) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) DebugPrintfWithTime("SolderBridge: %s", kUnreadableVersionText);
    judgeUnseen(obj);
}

// The colour list the check judges with; false when the stored list cannot be read.
bool colourListOf(OBJ** obj, ColourList* list) {
    auto& hooks = solderBridgeHooks();
    if (hooks.SolderBridge_isWindowVisible()) {
        *list = hooks.SolderBridge_spuitParams();
        return true;
    }
    UniObj** h = getUniversalHandle(obj, kSolderBridgeTypeUniversal);
    if (!h) return true;
    if ((**h).version != 0) return false;
    bool unreadable = false;
    auto stored = SolderBridge_paramFromObj(obj, kSolderBridgeTypeUniversal, &unreadable);
    if (unreadable) return false;
    if (stored) *list = std::move(*stored);
    return true;
}

// Candidates: pixels inside the mask not reduced whose candidate channel is their strongest; the
// ones whose channel stands above the others by more than the level are marked, as the DOAL
// machine's side-lamp world keeps only a channel's excess over the mean of the other two. A dark
// pixel whose channels are nearly equal (a black body under the side lamp) is no solder however
// bright it is overall. False when no pixel was counted.
bool markCandidates(const vImage_Buffer& detect, const vImage_Buffer& mask, const vImage_Buffer& source,
                    int level, int channel) {
    bool counted = false;
    for (long y = 0; y < long(detect.height); ++y)
        for (long x = 0; x < long(detect.width); ++x) {
            if (wordAt(mask, x, y) != kWhite || wordAt(detect, x, y) != 0) continue;
            const UInt8* p = rowOf(source, y) + 4 * x;
            const int mx = std::max({p[1], p[2], p[3]});
            const int own = p[1 + channel];
            if (own != mx) continue;
            counted = true;
            const int others = (p[1] + p[2] + p[3] - own) / 2;
            if (own - others > level) putWord(detect, x, y, kCandidate);
        }
    return counted;
}

// Floods from every pixel of side `side` holding `from` into `to`; counts the regions, stopping at
// the first unless every region is wanted.
int floodFromSide(const vImage_Buffer& detect, const vImage_Buffer& mask, const vImage_Buffer& sides,
                  std::vector<UInt16>& labels, UInt32 side, UInt32 from, UInt32 to, bool fill, bool every) {
    std::fill(labels.begin(), labels.end(), UInt16(0));
    int regions = 0;
    UInt16 label = 0;
    const long w = long(detect.width);
    for (long y = 0; y < long(detect.height); ++y)
        for (long x = 0; x < w; ++x) {
            if (wordAt(sides, x, y) != side || wordAt(mask, x, y) != kWhite ||
                labels[std::size_t(y * w + x)] != 0 || wordAt(detect, x, y) != from)
                continue;
            ++regions;
            if (!every) return regions;
            if (fill && label < 0xFFFF)
                vImageFill32(&detect, labels.data(), ++label, int(x), int(y), from, to, true, nullptr);
        }
    return regions;
}

// The analysis picture over the object's place in the board view's result layer.
void drawResult(OBJ** obj, const vImage_Buffer& detect, Rect work) {
    Rect view = work;
    solderBridgeHooks().SolderBridge_RectToViewRect(&view, obj);
    drawImageInViewLayer(kResultLayer, detect, view);
}

// A lighting kind of the object as the check reads it: 0 is the main lighting (1).
UInt8 kindOfWorldAt(OBJ** obj, std::size_t offset) {
    const UInt8 k = q7n::obj::get<UInt8>(obj, offset);
    return UInt8(k == 0 ? 1 : k);
}

UInt8 zoomOf(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
}

// The reduction pass that the check and the editor's preview share: the reduction lighting's
// image of the work rectangle around the (turned) object, the mask of the object in it, and the
// detect image with every pixel close to a listed colour marked in colour, grown by the object's
// growth within the mask. False when the image or a buffer cannot be had.
struct Reduction {
    OwnedBuffer reduce, detect, mask;
    Rect work{};
    Point p[4]{};
};

bool reduceColours(OBJ** obj, const ColourList& list, UInt32 colour, Reduction& r) {
    Point corners[4];
    spuitQuadrilateral((**obj).rect, (**obj).rollAngle, &r.work, corners);
    if (!GetTarget_vImageBuffer(kindOfWorldAt(obj, kSBKindOfWorld2), zoomOf(obj), r.work, 0, &r.reduce.b))
        return false;
    if (!r.detect.zeroedLike(r.reduce.b) || !r.mask.zeroedLike(r.reduce.b)) return false;
    const long w = long(r.reduce.b.width), h = long(r.reduce.b.height);
    quadrilateralInBuffer(corners, r.work, w, h, r.p);
    fillQuadrilateral(&r.mask.b, r.p, kWhite);
    if (list.empty()) return true;
    SolderBridge_makeDetectkImage(&r.reduce.b, &r.detect.b, &r.mask.b, list, colour);
    const int eh = q7n::obj::get<SInt8>(obj, kSBExpandPixelH),
              ev = q7n::obj::get<UInt8>(obj, kSBExpandPixelV);
    if (eh != 0 || ev != 0) {
        vImageDilate(&r.detect.b, 2 * eh + 1, 2 * ev + 1);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                putWord(r.detect.b, x, y, wordAt(r.detect.b, x, y) & wordAt(r.mask.b, x, y));
    }
    return true;
}

} // namespace

std::optional<ColourList> colourListFromValue(const plist::Value& value) {
    const plist::Array* entries = value.array();
    if (!entries) return std::nullopt;
    auto isNumber = [](const plist::Value* v) { return v && (v->isInteger() || v->isReal() || v->isBool()); };
    ColourList list;
    for (const plist::Value& e : *entries) {
        if (!e.isDict()) return std::nullopt;
        SpuitEntry entry;
        int* channels[3] = {&entry.red, &entry.green, &entry.blue};
        const char* keys[3] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            const plist::Value* v = e.find(keys[i]);
            if (!isNumber(v)) return std::nullopt;
            *channels[i] = int(std::clamp(*v->number(), 0.0, 255.0));
        }
        if (const plist::Value* g = e.find("group"); isNumber(g)) entry.group = *g->number();
        list.push_back(entry);
    }
    return list;
}

std::optional<plist::Value> unarchiveColourList(std::span<const std::uint8_t> bytes) {
    return keyed::unarchive(bytes);
}

} // namespace q7n::color

using namespace q7n::color;

Boolean scratch_rgb2hsl(float r, float g, float b, float* h, float* s, float* l) {
    float hue = 0, sat = 0, light = 0;
    rgb2hsl2(r, g, b, &hue, &sat, &light);
    bool grey = sat <= 0.05f;
    if (grey) hue = 0;
    if (h) *h = hue;
    if (s) *s = sat;
    if (l) *l = light;
    return grey;
}

int SolderBridge_GetStripHeight(const vImage_Buffer* buffer) {
    return getStripHeightOf(buffer);
}

long SolderBridge_getAidKind(OBJ** obj) {
    if (!obj || !*obj) return 0;
    return long((1UL << kindOfWorldAt(obj, kSBKindOfWorld)) | (1UL << kindOfWorldAt(obj, kSBKindOfWorld2)));
}

std::optional<ColourList> SolderBridge_paramFromObj(OBJ** obj, long type, bool* unreadable) {
    if (unreadable) *unreadable = false;
    if (!obj || !*obj) return std::nullopt;
    const auto payload = getUniversalPayload(obj, type);
    if (!payload) return std::nullopt;
    std::optional<ColourList> list;
    if (auto value = unarchiveColourList(*payload)) list = colourListFromValue(*value);
    if (!list && unreadable) *unreadable = true;
    return list;
}

void SolderBridge_makeDetectkImage(vImage_Buffer* src, vImage_Buffer* dst, const vImage_Buffer* mask,
                                   const ColourList& list, UInt32 colour) {
    if (!src || !dst || !mask || !src->data || !dst->data || !mask->data) return;
    const long width = long(std::min({src->width, dst->width, mask->width}));
    const long height = long(std::min({src->height, dst->height, mask->height}));
    const int strip = SolderBridge_GetStripHeight(src);
    vImageBlur(src, 7);
    if (list.empty()) return;
    struct Picked {
        SpuitReference ref;
        float t;
    };
    std::vector<Picked> picked;
    const SpuitProc proc{scratchConverter, nullptr, 0, nullptr};
    for (const SpuitEntry& e : list)
        picked.push_back({spuitReferenceOf(e.red, e.green, e.blue, &proc), float(e.group.value_or(0) / 200)});
    const float* unit = unitLevels().of;
    // Every colour writes the same word, so one pass over the pixels tries the colours in turn
    // (the same bytes as one pass per colour); a pixel's hue, the costly part, is computed only
    // when its saturation and lightness are close to a colour that has a hue.
    runStrips(height, strip, [&](long top, long bottom) {
        for (long y = top; y < bottom; ++y) {
            const UInt8* s = rowOf(*src, y);
            for (long x = 0; x < width; ++x, s += 4) {
                if (wordAt(*mask, x, y) != kWhite) continue;
                const q7n::matching::Hsl2Parts p =
                    q7n::matching::hsl2Parts(unit[s[1]], unit[s[2]], unit[s[3]]);
                const bool grey = p.c <= 0.05f;
                float hue = -1;
                for (const Picked& c : picked) {
                    if (std::fabs(c.ref.s - p.c) > c.t || std::fabs(c.ref.v - p.l) > c.t) continue;
                    if (!c.ref.skipHue) {
                        if (hue < 0) hue = grey ? 0 : q7n::matching::hsl2Hue(p);
                        if (!spuitMatches(c.ref, hue, p.c, p.l, c.t)) continue;
                    }
                    putWord(*dst, x, y, colour);
                    break;
                }
            }
        }
    });
}

int SolderBridge_findBridges(vImage_Buffer* detect, const vImage_Buffer* mask, const vImage_Buffer* sides,
                             const vImage_Buffer* source, int level, int channel, bool analysis) {
    if (!markCandidates(*detect, *mask, *source, level, channel)) return 0;
    std::vector<UInt16> labels;
    try {
        labels.assign(std::size_t(detect->width * detect->height), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    floodFromSide(*detect, *mask, *sides, labels, kCandidate, kCandidate, kJoined, true, true);
    return floodFromSide(*detect, *mask, *sides, labels, kBridge, kJoined, kBridge, analysis, analysis);
}

Boolean CheckSolderBridge(WindowRef, GWorldPtr, OBJ** obj, int analysis) {
    if (!obj || !*obj) return true;
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    const UInt8 kd = kindOfWorldAt(obj, kSBKindOfWorld), kr = kindOfWorldAt(obj, kSBKindOfWorld2);
    const UInt8 zoom = zoomOf(obj);
    const Rect rect = (**obj).rect;

    ColourList list;
    if (!colourListOf(obj, &list)) {
        unreadableList(obj);
        return true;
    }

    Reduction red;
    OwnedBuffer sides, source;
    if (!reduceColours(obj, list, kWhite, red) || !sides.zeroedLike(red.reduce.b)) {
        missingImage(obj, kr);
        return true;
    }
    OwnedBuffer& detect = red.detect;
    OwnedBuffer& mask = red.mask;
    const Rect work = red.work;
    const Point* p = red.p;
    const long w = long(red.reduce.b.width), h = long(red.reduce.b.height);
    // The long sides of the unturned rectangle; where the two meet the second side wins.
    const bool wide = rect.right - rect.left >= rect.bottom - rect.top;
    strokeLine(&sides.b, p[0], wide ? p[1] : p[3], kCandidate);
    strokeLine(&sides.b, wide ? p[3] : p[1], p[2], kBridge);

    if (!GetTarget_vImageBuffer(kd, zoom, work, 0, &source.b) || source.b.width != red.reduce.b.width ||
        source.b.height != red.reduce.b.height) {
        missingImage(obj, kd);
        return true;
    }

    const int level = std::max(0, int(q7n::obj::get<SInt8>(obj, kSBLessSensitive) / 100.0 * 256));
    const UInt8 rgbLevel = q7n::obj::get<UInt8>(obj, kSBRgbLevel);
    const int channel = rgbLevel < 3 ? rgbLevel : (gSideLedIsBlue ? 2 : 0);
    const int bridges =
        SolderBridge_findBridges(&detect.b, &mask.b, &sides.b, &source.b, level, channel, analysis != 0);
    if (bridges < 0) {
        missingImage(obj, kd);
        return true;
    }

    if (analysis != 0) {
        runStrips(h, SolderBridge_GetStripHeight(&detect.b), [&](long top, long bottom) {
            for (long y = top; y < bottom; ++y)
                for (long x = 0; x < w; ++x)
                    if (wordAt(mask.b, x, y) == kWhite && wordAt(detect.b, x, y) == 0)
                        putWord(detect.b, x, y, kWhite);
        });
        drawResult(obj, detect.b, work);
        Button85();
        if (!solderBridgeHooks().SolderBridge_isWindowVisible()) delay(kShowTicks);
    }

    if (bridges > 0) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kShortCircuitResult;
        char text[1024] = {};
        GetCStringsByKey(kShortCircuitText, text);
        solderBridgeHooks().SolderBridge_setUniInspectionResultMessage(kShortCircuitMessageSlot,
                                                                       text[0] ? text : kShortCircuitText);
    }
    return true;
}

void SolderBridge_previewColours(OBJ** obj, const ColourList& list, UInt32 colour) {
    if (!obj || !*obj || list.empty()) return;
    Reduction red;
    if (reduceColours(obj, list, colour, red)) drawResult(obj, red.detect.b, red.work);
}
