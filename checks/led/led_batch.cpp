// The type check and the batch evaluation of the LED packages of the current side.
//
// The batch evaluation builds the side's reference once (average, edge mask, LED area, LED base)
// and judges every stored picture against it; a picture is used only when it decodes to exactly
// the reference's size, so that no measure reads past the reference buffers. Every picture and
// world made here is owned by a holder and released on every path.
#include "checks/led/led_batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_port.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/matching/buffer_bridge.h"
#include "files/variation_menu.h"
#include "inspection/diff_cell_grid.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/progress_window.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

// A namespace of its own: the library's files are compiled together.
namespace q7n::led::batch {
namespace {

using q7n::obj::get;
using q7n::obj::set;

constexpr short kKindLed = 136;
// The state word of a "V45C" object and of its stamp.
constexpr std::size_t kV45CState = 196;
// The bubble records of an object's point memory.
// The progress window lets the event loop turn at every this many entries.
constexpr std::size_t kProgressEvery = 16;
// The size of the overlay message's letters.
constexpr short kOverlayKind = 3;
// The lightness band outside which the low angle illumination is suspect, in percent.
constexpr double kLightnessLow = 38.0;
constexpr double kLightnessHigh = 42.0;

std::string localized(const char* key) {
    return q7n::res::localizedString(key, q7n::led::kLedStringsTable).value_or(key);
}

void okAlert(const char* key) {
    _Q7N_NSRunAlertPanel(localized(key).c_str(), "", "OK", nullptr, nullptr);
}

bool widerThanTall(OBJ** o) {
    const Rect& r = (**o).rect;
    return r.right - r.left > r.bottom - r.top;
}

UInt32 sizeKey(OBJ** o) {
    const Rect& r = (**o).rect;
    return (UInt32(UInt16(r.right - r.left)) << 16) | UInt16(r.bottom - r.top);
}

void markOtherSize(OBJ** o) {
    (**o).flags |= kObjFlagNG;
    (**o).inspected = 1;
    (**o).refCon = 1;
}

void setNG(OBJ** o) {
    (**o).flags |= kObjFlagNG;
    (**o).ngCode = 1;
    (**o).score = 0;
}

void setResult(OBJ** o, SInt16 code, short slot, const char* key) {
    (**o).ngCode = code;
    setUniInspectionResultMessage(slot, q7n::led::ledMessageText(key).c_str());
}

Rect bufferBounds(const vImage_Buffer& b) {
    return Rect{0, 0, short(b.height), short(b.width)};
}

// A world over a buffer's pixels (the buffer keeps them); null when none could be made.
struct BufferWorld {
    GWorldPtr world = nullptr;
    explicit BufferWorld(vImage_Buffer& b) {
        const Rect bounds = bufferBounds(b);
        if (!b.data || NewGWorldFromPtr(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                                        static_cast<Ptr>(b.data), SInt32(b.rowBytes)) != noErr)
            world = nullptr;
    }
    ~BufferWorld() {
        if (world) DisposeGWorld(world);
    }
    BufferWorld(const BufferWorld&) = delete;
    BufferWorld& operator=(const BufferWorld&) = delete;
};

// Draws in red on the buffer: each rectangle framed as an oval or as a rectangle.
struct RedPen {
    BufferWorld target;
    q7n::qd::SavedGWorld saved{target.world};
    explicit RedPen(vImage_Buffer& b) : target(b) {
        if (!target.world) return;
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        PenSize(1, 1);
    }
    RedPen(const RedPen&) = delete;
    RedPen& operator=(const RedPen&) = delete;
    void oval(const Rect& r) {
        if (target.world) FrameOval(&r);
    }
    void rect(const Rect& r) {
        if (target.world) FrameRect(&r);
    }
};

// The picture of a whole buffer; null when none could be made.
PicHandle pictureOf(vImage_Buffer& b) {
    BufferWorld w(b);
    return w.world ? getWorldPicture(w.world, bufferBounds(b)) : nullptr;
}

// A new buffer of twice the size, every pixel repeated in a 2 x 2 block.
bool doubled(const vImage_Buffer& src, OwnedVimageBuffer& out) {
    const std::size_t w = src.width * 2, h = src.height * 2, row = w * 4;
    void* data = std::calloc(h, row);
    if (!data) return false;
    out.reset(vImage_Buffer{data, h, w, row});
    for (std::size_t y = 0; y < h; ++y) {
        const auto* s = static_cast<const UInt8*>(src.data) + (y / 2) * src.rowBytes;
        auto* d = static_cast<UInt8*>(data) + y * row;
        for (std::size_t x = 0; x < w; ++x) std::memcpy(d + 4 * x, s + 4 * (x / 2), 4);
    }
    return true;
}

void replaceErrPic(OBJ** o, PicHandle picture) {
    disposeErrPic(o);
    (**o).errPic = q7n::HandleToId(reinterpret_cast<Handle>(picture));
}

// The bubble records of the object's point memory.
std::vector<Rect> bubbleRects(OBJ** o) {
    std::vector<Rect> rects;
    Handle h = q7n::obj::pointMem(o);
    if (!h) return rects;
    const std::size_t size = std::size_t(GetHandleSize(h));
    for (std::size_t at = 0; at + sizeof(LegShortInfo) <= size; at += sizeof(LegShortInfo)) {
        LegShortInfo record;
        std::memcpy(&record, *h + at, sizeof record);
        if (record.type == kLedBubblePointKind) rects.push_back(record.rect);
    }
    return rects;
}

Rect grown(Rect r, short by) {
    return Rect{short(r.top - by), short(r.left - by), short(r.bottom + by), short(r.right + by)};
}

Rect movedBy(Rect r, short dh, short dv) {
    return Rect{short(r.top + dv), short(r.left + dh), short(r.bottom + dv), short(r.right + dh)};
}

// The terminal findings framed on the picture, then the picture at twice its size.
PicHandle terminalPicture(vImage_Buffer& p, const Rect* parts, const int terminal[2], const int lack[2]) {
    {
        RedPen pen(p);
        for (int k = 0; k < 2; ++k) {
            if (terminal[k] == 0) continue;
            const Rect t = parts[q7n::led::kLedPartUpperTerminal + k];
            if (terminal[k] & q7n::led::kLedTerminalBurn)
                pen.oval(t);
            else
                pen.rect(t);
            Rect zones[q7n::led::kLedTerminalZoneCount];
            checkTerminal_partRect(float(t.right - t.left), float(t.bottom - t.top),
                                   q7n::led::kLedPartUpperTerminal + k, zones);
            for (int z = 0; z < 4; ++z)
                if (terminal[k] & (1 << z)) pen.rect(movedBy(zones[z], t.left, t.top));
        }
        for (int k = 0; k < 2; ++k)
            if (lack[k] != 0) pen.rect(grown(parts[q7n::led::kLedPartUpperCorner + k], 1));
    }
    OwnedVimageBuffer big;
    return doubled(p, big) ? pictureOf(big.b) : nullptr;
}

// The NG picture of an object over the limit: the picture at twice its size, or the NG picture it
// had, drawn at that size, with the picture's red (and with terminals its yellow) marks over it.
PicHandle overLimitPicture(OBJ** o, vImage_Buffer& p) {
    OwnedVimageBuffer big;
    if (!doubled(p, big)) return nullptr;
    PicHandle old = reinterpret_cast<PicHandle>(q7n::obj::errPic(o));
    if (!old) return pictureOf(big.b);
    OwnedVimageBuffer canvas;
    void* data = std::calloc(big.b.height, big.b.rowBytes);
    if (!data) return nullptr;
    canvas.reset(vImage_Buffer{data, big.b.height, big.b.width, big.b.rowBytes});
    {
        BufferWorld w(canvas.b);
        if (!w.world) return nullptr;
        const q7n::qd::SavedGWorld saved(w.world);
        const Rect bounds = bufferBounds(canvas.b);
        DrawPicture(old, &bounds);
    }
    const bool terminals = gBubbleCheckItem == 1;
    for (std::size_t y = 0; y < big.b.height; ++y) {
        const auto* s = static_cast<const UInt8*>(big.b.data) + y * big.b.rowBytes;
        auto* d = static_cast<UInt8*>(canvas.b.data) + y * canvas.b.rowBytes;
        for (std::size_t x = 0; x < big.b.width; ++x) {
            const UInt8* q = s + 4 * x;
            const bool red = q[0] == 255 && q[1] == 255 && q[2] == 0 && q[3] == 0;
            const bool yellow = q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 0;
            if (red || (terminals && yellow)) std::memcpy(d + 4 * x, q, 4);
        }
    }
    return pictureOf(canvas.b);
}

// The upper and lower terminals of the average and their zone values, the reference of the
// terminal check.
void referenceTerminals(const vImage_Buffer& average, Rect* parts) {
    OwnedVimageBuffer edges;
    if (!vimage2vimage(&average, &edges.b, bufferBounds(average))) return;
    getPartOfRects(&edges.b, parts, nullptr, nullptr);
    vImage_Buffer* legs[2] = {&topLegImage, &bottomLegImage};
    float* values[2] = {topLeg_values, bottomLeg_values};
    for (int k = 0; k < 2; ++k) {
        const int index = q7n::led::kLedPartUpperTerminal + k;
        std::free(legs[k]->data);
        *legs[k] = vImage_Buffer{nullptr, 0, 0, 0};
        if (!vimage2vimage(&average, legs[k], parts[index])) continue;
        Rect zones[q7n::led::kLedTerminalZoneCount];
        checkTerminal_partRect(float(legs[k]->width), float(legs[k]->height), index, zones);
        getTerminalValue(legs[k], zones, values[k]);
    }
}

struct Reference {
    OwnedVimageBuffer average, edges, area, base;
    Rect ledRect{0, 0, 0, 0};
    bool complete() const { return average.b.data && edges.b.data && area.b.data && base.b.data; }
    bool fits(const vImage_Buffer& p) const {
        return p.width == average.b.width && p.height == average.b.height;
    }
};

// One entry of the evaluation: the object judged on its decoded picture p.
void evaluate(OBJ** o, vImage_Buffer& p, Reference& ref, Rect* parts, int detectLevel, int ngLimit) {
    const bool terminals = gBubbleCheckItem == 1;
    UInt16 flag =
        (get<UInt16>(o, kObjLedResults) & q7n::led::kLedCrack) ? (kLedCrack | kLedPaintSpecialGreen) : 0;
    set<UInt16>(o, kObjLedResults, flag);

    int terminal[2] = {0, 0}, lack[2] = {0, 0}, bubbles = 0;
    if (terminals && !(gLEDItem & 0x2)) {
        if (composeCrack(&p, parts) != 0) flag |= kLedCrack;
        for (int k = 0; k < 2; ++k) {
            const int index = q7n::led::kLedPartUpperTerminal + k;
            OwnedVimageBuffer leg;
            if (vimage2vimage(&p, &leg.b, parts[index])) terminal[k] = checkTerminal(&leg.b, index);
            if (terminal[k] != 0) flag |= (k == 0 ? kLedLeg : kLedLeg2);
            lack[k] = lackCheck(&p, parts[q7n::led::kLedPartUpperCorner + k]);
            if (lack[k] != 0) flag |= (k == 0 ? kLedLack : kLedLack2);
        }
    }
    if (gBubbleCheckItem == 0 && widerThanTall(o))
        bubbles = bubbleCheck_for_horizontal_LED(o, &p, &ref.average.b, &ref.area.b);

    DustFindParam param = q7n::led::dustFindParamOf(o);
    const int32_t n = dustDetectByAverage(ref.average.b, ref.edges.b, ref.area.b, ref.base.b, &p, 0,
                                          detectLevel, &param, &flag, parts, o, ref.ledRect, 0);

    if (bubbles != 0) {
        setNG(o);
        setResult(o, q7n::led::kLedCodeBubble, q7n::led::kLedSlotBubble, q7n::led::kLedDetectBubble);
        if (!q7n::obj::errPic(o) && q7n::obj::pointMem(o)) {
            OwnedVimageBuffer copy;
            if (vimage2vimage(&p, &copy.b, bufferBounds(p))) {
                {
                    RedPen pen(copy.b);
                    for (const Rect& r : bubbleRects(o)) pen.oval(r);
                }
                replaceErrPic(o, pictureOf(copy.b));
            }
        }
    }
    if (terminals) {
        if (lack[0] == 0) lack[0] = flag & kLedLack;
        if (lack[1] == 0) lack[1] = flag & kLedLack2;
        if (terminal[0] || terminal[1] || lack[0] || lack[1]) {
            setNG(o);
            (**o).inspected = 1;
            if (!q7n::obj::errPic(o)) replaceErrPic(o, terminalPicture(p, parts, terminal, lack));
        }
    }
    if (q7n::obj::pointMem(o)) flag |= kLedBubble;
    if (n < ngLimit) {
        if (terminals && flag != 0) {
            (**o).flags |= kObjFlagNG;
            (**o).ngCode = q7n::led::kLedCodeVarious;
            (**o).inspected = 1;
            (**o).score = 0;
            if ((flag & kLedLiquid) && !q7n::obj::errPic(o)) replaceErrPic(o, pictureOf(p));
            const char* held = getUniInspectionResultMessage(q7n::led::kLedSlotVarious);
            if (!held || held[0] == 0)
                setUniInspectionResultMessage(q7n::led::kLedSlotVarious,
                                              q7n::led::ledMessageText(q7n::led::kLedVariousNG).c_str());
        }
    } else {
        flag |= kLedDust;
        setNG(o);
        (**o).inspected = 1;
        if (q7n::obj::pointMem(o))
            setResult(o, q7n::led::kLedCodeBubblePlus, q7n::led::kLedSlotBubblePlus,
                      q7n::led::kLedDetectBubblePlus);
        else
            setResult(o, q7n::led::kLedCodeDifferent, q7n::led::kLedSlotDifferent,
                      q7n::led::kLedDifferentQuality);
        PicHandle picture = overLimitPicture(o, p);
        if (picture) replaceErrPic(o, picture);
    }
    set<UInt16>(o, kObjLedResults, flag);
}

SInt32 typeCheck() {
    std::vector<OBJ**> leds;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind == ::kKindV45C && get<SInt16>(o, kV45CState) != 0) {
            set<SInt16>(o, kV45CState, 0);
            OBJ** stamp = getShapeObj2((**o).stampNo);
            if (stamp && (**stamp).kind == ::kKindV45C) set<SInt16>(stamp, kV45CState, 0);
        }
        // An object hidden and nothing else is left out.
        if ((**o).kind == kKindLed && (**o).flags != kObjFlagHidden) leds.push_back(o);
    }
    if (leds.empty()) return 0;
    if (leds.size() <= std::size_t(q7n::led::kLedTypeCheckMinimum)) {
        okAlert(q7n::led::kLedNotPlurallyArranged);
        return 0;
    }
    for (OBJ** o : leds) (**o).refCon = 0;
    // Largest first; every package next to one of another size in that order is marked, so a
    // lone odd package is always among the marked ones.
    std::stable_sort(leds.begin(), leds.end(), [](OBJ** a, OBJ** b) { return sizeKey(a) > sizeKey(b); });
    for (std::size_t i = 1; i < leds.size(); ++i)
        if (sizeKey(leds[i - 1]) != sizeKey(leds[i])) {
            markOtherSize(leds[i - 1]);
            markOtherSize(leds[i]);
        }
    SInt32 marked = 0;
    for (OBJ** o : leds)
        if ((**o).refCon == 1) {
            ++marked;
            (**o).refCon = 0;
        }
    if (marked == 0) return 0;
    okAlert(q7n::led::kLedNeedsSameSize);
    q7n::model::boardDisplay::updateMap();
    return marked;
}

SInt32 totaling() {
    std::vector<OBJ**> list;
    list.reserve(1000);
    Reference ref;
    const int32_t averaged = makeAverageVim(&ref.average.b, &ref.edges.b, &list);
    if (averaged > 0) ref.ledRect = makeLedAreaVim(&ref.average.b, &ref.area.b, &ref.base.b);

    Rect parts[q7n::led::kLedPartCount] = {};
    if (gBubbleCheckItem == 1 && averaged > 0) referenceTerminals(ref.average.b, parts);

    if (averaged > 0) {
        std::unique_ptr<MyProgressWindow> progress;
        if (list.size() > std::size_t(q7n::led::kLedTotalingProgressAbove)) {
            progress = std::make_unique<MyProgressWindow>();
            progress->setTitle(localized(q7n::led::kLedAnalyzeImages));
            progress->indicator().maximum = double(list.size());
            progress->indicator().value = 0;
            progress->noteChanged();
        }
        long lightnessSum = 0, samples = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (progress && i % kProgressEvery == 0) {
                progress->indicator().value = double(i);
                progress->noteChanged();
                my_RunCurrentEventLoop(0.000001);
            }
            OBJ** o = list[i];
            OwnedVimageBuffer picture;
            const bool decoded =
                q7n::led::decodeStoredPicture(o, &picture.b) == q7n::led::StoredPicture::decoded;
            const SInt16 lightness = get<SInt16>(o, kObjLedLightness);
            if (lightness != 0) {
                lightnessSum += lightness;
                ++samples;
            }
            if (i == 0 && (gBubbleCheckItem == 0 || (gLEDItem & 0x1)) && widerThanTall(o)) {
                _bubbleCheckThreshold = getBubbleCheckThreshold(&ref.average.b, &ref.area.b);
                ++_bubbleCheckThreshold_count;
            }
            const int detectLevel = std::clamp<int>(get<SInt16>(o, kObjLedDetectLevel), 16, 64);
            int ngLimit = get<SInt16>(o, kObjLedDotsLevel);
            if (ngLimit <= 0) ngLimit = 4;
            ngLimit = std::min(ngLimit, 9999);
            if (!decoded || !ref.complete() || !ref.fits(picture.b)) continue;
            evaluate(o, picture.b, ref, parts, detectLevel, ngLimit);
        }
        progress.reset();
        if (samples > 0) {
            const double percent = double(lightnessSum) * 100.0 / (double(samples) * 255.0);
            if (percent <= kLightnessLow || percent >= kLightnessHigh) {
                char line[64];
                std::snprintf(line, sizeof line, q7n::led::kLedLightnessFormat, percent);
                q7n::model::boardDisplay::drawMsg(line);
                q7n::led::ledPort().Overlay_message(localized(q7n::led::kLedConfirmLowAngle).c_str(),
                                                    kOverlayKind, q7n::led::kLedLightnessWarningSeconds);
            }
        }
    }
    return 0;
}

} // namespace
} // namespace q7n::led::batch

SInt32 BubbleCheckTypeCheck() {
    return q7n::led::batch::typeCheck();
}

SInt32 BubbleCheckTotaling() {
    return q7n::led::batch::totaling();
}
