// The review's evaluation follows the batch evaluation step for step but paints for the eye: the
// view item chooses the dust evaluation's rendering, small counts turn their red marks blue, and
// the terminal findings are framed on the picture itself instead of being written into objects.
#include "checks/led/led_review.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "checks/led/led_batch.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/matching/buffer_bridge.h"
#include "inspection/fillet/short_points.h"
#include "model/objects/obj_lists.h"
#include "platform/cocoa/progress_window.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::led {
namespace {

bool widerThanTall(OBJ** o) {
    const Rect& r = (**o).rect;
    return r.right - r.left > r.bottom - r.top;
}

// Rect's fields run top, left, bottom, right, so the height goes in before the width.
Rect bufferBounds(const vImage_Buffer& b) {
    return Rect{0, 0, short(b.height), short(b.width)};
}

Rect movedBy(Rect r, short dh, short dv) {
    return Rect{short(r.top + dv), short(r.left + dh), short(r.bottom + dv), short(r.right + dh)};
}

// Draws 1-pixel red frames on a buffer through a world over its pixels.
class RedPen {
public:
    // The world is laid over the buffer's own pixels, so strokes land in the picture directly and
    // the buffer must outlive the pen. The current world is saved before SetGWorld replaces it. If
    // no world can be made, the null world_ turns oval and rect into no-ops.
    explicit RedPen(vImage_Buffer& b) {
        saved_.emplace();
        const Rect bounds = bufferBounds(b);
        if (!b.data || NewGWorldFromPtr(&world_, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                                        static_cast<Ptr>(b.data), SInt32(b.rowBytes)) != noErr) {
            world_ = nullptr;
            return;
        }
        SetGWorld(world_, nullptr);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        PenSize(1, 1);
    }
    // Members are destroyed only after this body has run, so the explicit reset is what puts the
    // restore ahead of DisposeGWorld.
    ~RedPen() {
        saved_.reset();
        if (world_) DisposeGWorld(world_);
    }
    RedPen(const RedPen&) = delete;
    RedPen& operator=(const RedPen&) = delete;
    void oval(const Rect& r) {
        if (world_) FrameOval(&r);
    }
    void rect(const Rect& r) {
        if (world_) FrameRect(&r);
    }

private:
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_; // the caller's world: back before the pen's world goes
};

// The bubble records of the object's point memory.
std::vector<Rect> bubbleRects(OBJ** o) {
    std::vector<Rect> rects;
    Handle h = q7n::obj::pointMem(o);
    if (!h) return rects;
    const std::size_t size = std::size_t(GetHandleSize(h));
    // The handle is walked as packed records of one size; a shorter remainder at the end is
    // ignored. An object without point memory gives an empty list.
    for (std::size_t at = 0; at + sizeof(inspection::fillet::LegShortInfo) <= size;
         at += sizeof(inspection::fillet::LegShortInfo)) {
        inspection::fillet::LegShortInfo record;
        std::memcpy(&record, *h + at, sizeof record);
        if (record.type == kLedBubblePointKind) rects.push_back(record.rect);
    }
    return rects;
}

// r mapped from the object's board rectangle onto (0, 0, width, height).
Rect mappedToPicture(Rect r, const Rect& from, const vImage_Buffer& to) {
    // The lower bound of 1 keeps an empty board rectangle from dividing by zero. Example: with
    // left 100, right 200 and a picture 50 wide, sx is 0.5 and x = 140 maps to 20.
    const double sx = double(to.width) / std::max(1, from.right - from.left);
    const double sy = double(to.height) / std::max(1, from.bottom - from.top);
    auto h = [&](short x) { return short(std::lround((x - from.left) * sx)); };
    auto v = [&](short y) { return short(std::lround((y - from.top) * sy)); };
    return Rect{v(r.top), h(r.left), v(r.bottom), h(r.right)};
}

// Red marks (alpha 255, pure red) become blue.
void redMarksToBlue(vImage_Buffer& p) {
    for (std::size_t y = 0; y < p.height; ++y) {
        auto* row = static_cast<UInt8*>(p.data) + y * p.rowBytes;
        for (std::size_t x = 0; x < p.width; ++x) {
            UInt8* q = row + 4 * x;
            // Only an exact match is recoloured; a red blended with its surroundings keeps its
            // colour.
            if (q[0] == 255 && q[1] == 255 && q[2] == 0 && q[3] == 0) q[1] = 0, q[3] = 255;
        }
    }
}

} // namespace

// The answer refers to one of the arguments, so it must not outlive the list it came from.
const ReviewList& currentReviewList(const ReviewList& pathList, const ReviewList& detectList) {
    return detectList.empty() ? pathList : detectList;
}

// Halves round away from zero: 2.5 gives entry 3.
int reviewIndex(double sliderValue) {
    return int(std::lround(sliderValue));
}

ReviewSliderRange reviewSliderRange(std::size_t count) {
    return ReviewSliderRange{int(count) - 1, int(count)};
}

int reviewPosition(const ReviewList& list, OBJ** target) {
    const auto it = std::find(list.begin(), list.end(), target);
    return it == list.end() || !target ? -1 : int(it - list.begin());
}

// The buffers are emptied first because makeAverageVim leaves them untouched when there is no
// stored picture; view() then reports incomplete instead of showing the previous side. The list is
// cleared because makeAverageVim only appends.
int32_t ReviewReference::build(ReviewList* list) {
    average.reset(vImage_Buffer{});
    edgeMask.reset(vImage_Buffer{});
    ledArea.reset(vImage_Buffer{});
    ledBase.reset(vImage_Buffer{});
    ledRect = Rect{0, 0, 0, 0};
    if (list) list->clear();
    const int32_t averaged = makeAverageVim(&average.b, &edgeMask.b, list);
    if (averaged == 0) return 0;
    ledRect = makeLedAreaVim(&average.b, &ledArea.b, &ledBase.b);
    // A nonzero count means a threshold is already in place, and it is kept.
    if (_bubbleCheckThreshold_count == 0)
        _bubbleCheckThreshold = getBubbleCheckThreshold(&average.b, &ledArea.b);
    return averaged;
}

// Works on a private decoded copy: terminals and horizontal bubbles first, then dust, then the
// frames. Both early returns come before shown is touched, so the caller keeps its old picture.
int32_t detect_difference(OBJ** obj, const ReviewBuffers& reference, ReviewSettings& settings,
                          vImage_Buffer* shown, const std::function<void(int item)>& terminalResult) {
    if (!obj || !*obj || !shown) return 0;
    OwnedVimageBuffer picture;
    if (decodeStoredPicture(obj, &picture.b) != StoredPicture::decoded || !reference.complete()) return 0;
    vImage_Buffer& p = picture.b;
    auto report = [&](int item) {
        if (settings.terminalTabShown && terminalResult) terminalResult(item);
    };

    Rect parts[kLedPartCount] = {};
    int terminal[2] = {0, 0}, lack[2] = {0, 0};
    float lastCopyW = 0, lastCopyH = 0;
    const bool terminals = gBubbleCheckItem == 1;
    // Bit 0x2 skips the terminal copies and their checks only; the dust evaluation below still
    // runs, and item 7 is still reported.
    if (terminals && !(gLEDItem & 0x2)) {
        composeCrack(&p, parts);
        for (int k = 0; k < 2; ++k) {
            const int index = kLedPartUpperTerminal + k;
            OwnedVimageBuffer leg;
            // A terminal that cannot be copied out is passed over, leaving both its results at 0
            // and sending no report for it.
            if (!vimage2vimage(&p, &leg.b, parts[index])) continue;
            lastCopyW = float(leg.b.width), lastCopyH = float(leg.b.height);
            terminal[k] = checkTerminal(&leg.b, index);
            lack[k] = lackCheck(&p, parts[kLedPartUpperCorner + k]);
            report(k);
        }
    }
    const bool horizontalBubbles = gBubbleCheckItem == 0 && widerThanTall(obj);
    if (horizontalBubbles) bubbleCheck_for_horizontal_LED(obj, &p, &reference.average, &reference.ledArea);

    UInt16 flag = 0;
    const int32_t n = dustDetectByAverage(reference.average, reference.edgeMask, reference.ledArea,
                                          reference.ledBase, &p, settings.viewItem, settings.detectLevel,
                                          &settings.dust, &flag, parts, obj, reference.ledRect, 1);
    if (terminals) {
        report(7);
        // A finding from lackCheck stands; the dust evaluation's flag fills in only where that
        // check found nothing.
        if (lack[0] == 0) lack[0] = flag & kLedLack;
        if (lack[1] == 0) lack[1] = flag & kLedLack2;
    }
    // This has to precede the pen, or the red frames could turn blue as well. With the default
    // level of 4, a count of 3 is shown blue and 4 stays red, which matches the limit in
    // differenceIsNG.
    if (n < settings.exDotsLevel) redMarksToBlue(p);

    {
        // The block ends the pen, and with it the world over these pixels, before the buffer is
        // handed to the caller.
        RedPen pen(p);
        for (int k = 0; k < 2; ++k) {
            if (terminal[k] == 0 && lack[k] == 0) continue;
            const Rect t = parts[kLedPartUpperTerminal + k];
            if (terminal[k] != 0) {
                Rect zones[kLedTerminalZoneCount];
                checkTerminal_partRect(lastCopyW, lastCopyH, kLedPartUpperTerminal + k, zones);
                if (terminal[k] & kLedTerminalBurn)
                    pen.oval(t);
                else
                    pen.rect(t);
                // Bit z of the result stands for zone z, so a value of 5 frames zones 0 and 2. The
                // zones are relative to the terminal copy and are shifted by the terminal's corner
                // to fit the whole picture.
                for (int z = 0; z < 4; ++z)
                    if (terminal[k] & (1 << z)) pen.rect(movedBy(zones[z], t.left, t.top));
            }
            if (lack[k] != 0) pen.rect(parts[kLedPartUpperCorner + k]);
        }
        if (q7n::obj::pointMem(obj)) {
            // Horizontal bubble records are used as picture coordinates; the others are scaled
            // from the object's board rectangle.
            for (const Rect& r : bubbleRects(obj))
                pen.oval(horizontalBubbles ? r : mappedToPicture(r, (**obj).rect, p));
            flag |= 0x2;
        }
    }
    std::free(shown->data);
    *shown = p;
    // shown now owns the pixels; clearing the local buffer keeps its destructor from freeing them.
    picture.b = vImage_Buffer{};
    return n;
}

// Entries not judged NG are left as they were: an NG flag from an earlier run is not cleared here.
// The pointers in pathList must be valid, as each NG entry is written through.
ReviewList onlyNGAnalysis(const ReviewList& pathList,
                          const std::function<int32_t(std::size_t index)>& evaluate) {
    ReviewList ng;
    std::unique_ptr<MyProgressWindow> progress;
    // Exactly 100 pictures run without a window; 101 open one.
    if (pathList.size() > kReviewProgressAbove) {
        progress = std::make_unique<MyProgressWindow>();
        progress->setTitle(
            res::localizedString(kLedAnalyzeImages, kLedStringsTable).value_or(kLedAnalyzeImages));
        progress->indicator().maximum = double(pathList.size());
        progress->indicator().value = 0;
        progress->orderFront();
        progress->noteChanged();
    }
    for (std::size_t i = 0; i < pathList.size(); ++i) {
        // For 101 entries this runs at 0, 16 and so on up to 96, seven times. Events may be
        // handled during the short loop run, so pathList must not change meanwhile.
        if (progress && i % kReviewProgressEvery == 0) {
            progress->indicator().value = double(i);
            progress->noteChanged();
            my_RunCurrentEventLoop(0.000001);
        }
        // A count of 3 passes and 4 is NG. A picture that detect_difference could not evaluate
        // counts 0 and so is not listed.
        if (!differenceIsNG(evaluate(i))) continue;
        OBJ** o = pathList[i];
        ng.push_back(o);
        (**o).flags |= kObjFlagNG;
        (**o).inspected = 1;
    }
    if (progress) progress->orderOut();
    return ng;
}

} // namespace q7n::led
