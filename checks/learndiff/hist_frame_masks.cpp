// The editor view's image work. Invariants:
// - frame k of the list is entry k and mask bit k of a record, also when frames before it paint
//   nothing;
// - a record never receives more than kMaxFrames entries nor an entry more than kMaxSets slots,
//   whatever the list holds (a longer list is cut with a log line);
// - paths are filled without antialiasing, so a mask pixel is either in a frame or out of it.
#include "checks/learndiff/hist_frame_masks.h"

#include <cmath>
#include <cstring>

#include "camera/camera_worlds.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_levels.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/port_painter.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/painter.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"

// Turns the editor's frame list into masks, level tables and check records, runs the trial checks
// and writes their results back into the list. frameOutline reads a frame's header and path, and
// paintOutline draws it white on black into a 32-bit world; single-frame level counts and the
// multi-frame record both go through this pair. buildFrames gathers the painted frames as bits of
// one mask world and fills the matching entries. The trials index the record and the list by the
// same number, so the list must keep its order between building and write-back. Later counts
// overwrite the globals histData and newItemRGB.
SInt32 newItemRGB = 0;

namespace q7n::hist {

namespace {

using camera::worldBounds;

// A missing index or an element that is not a number reads 0, so short or malformed arrays turn
// into zero coordinates and callers need no size check.
float numberAt(const plist::Array& a, std::size_t i) {
    if (i >= a.size()) return 0;
    return float(a[i].number().value_or(0));
}

// Unsigned header numbers are read as the archive's integers or truncated reals.
UInt32 unsignedAt(const plist::Array& a, std::size_t i) {
    if (i >= a.size()) return 0;
    // The step through a signed 64-bit integer matters for negative reals, whose direct conversion
    // to unsigned is undefined; this way 2.7 gives 2 and -1 wraps to 4294967295.
    return UInt32(std::int64_t(a[i].number().value_or(0)));
}

// The elements are x, y, width and height in that order; an array of two numbers gives a rectangle
// of zero size.
NSRect rectOf(const plist::Array& a) {
    return NSMakeRect(numberAt(a, 0), numberAt(a, 1), numberAt(a, 2), numberAt(a, 3));
}

// A value that is not an array becomes (0, 0), so a malformed point still adds a vertex to a
// polygon instead of ending it.
NSPoint pointOf(const plist::Value& v) {
    const plist::Array* a = v.array();
    if (!a) return NSMakePoint(0, 0);
    return NSMakePoint(numberAt(*a, 0), numberAt(*a, 1));
}

// The outline of a frame: its header and path on the target, or the marker kind and no path when
// "frameArray" does not hold exactly two elements.
struct FrameOutline {
    UInt32 kind = kToolNone;
    UInt32 inset = 0;
    std::optional<NSBezierPath> path;
};

// A null pointer is accepted, so callers can pass the result of a failed lookup. A header with an
// unsupported kind also ends without a path, but then the kind and inset read from it are kept.
FrameOutline frameOutline(const plist::Value* frameArray, NSRect target) {
    FrameOutline out;
    const plist::Array* fa = frameArray ? frameArray->array() : nullptr;
    if (!fa || fa->size() != 2) return out;
    const FrameHeader h = frameHeaderOf((*fa)[0]);
    out.kind = h.kind;
    out.inset = h.inset;
    out.path = GetMaskPath((*fa)[1], h.bounds, target, h.kind);
    return out;
}

const plist::Value* frameArrayOf(const plist::Value& frame) {
    return frame.find(kFrameArray);
}

// A context over the world's pixels with antialiasing off; released by the holder.
struct WorldContext {
    explicit WorldContext(GWorldPtr world) : c(q7n::qd::contextForToolboxPort(world)) {
        if (c) CGContextSetShouldAntialias(c, false);
    }
    ~WorldContext() {
        if (c) CGContextRelease(c);
    }
    // Copying is barred because two holders of one context would release it twice.
    WorldContext(const WorldContext&) = delete;
    WorldContext& operator=(const WorldContext&) = delete;
    CGContextRef c;
};

// Paints the outline into the world: the whole world opaque black, the path (moved by dx, dy in
// path coordinates) opaque white, and with an inset its inner part black again.
void paintOutline(GWorldPtr world, const FrameOutline& outline, float dx, float dy) {
    WorldContext wc(world);
    if (!wc.c) return;
    Rect b{};
    GetPortBounds(world, &b);
    CGContextSetRGBFillColor(wc.c, 0, 0, 0, 1);
    // This fill comes before the path test because buildFrames reuses one work world for its whole
    // list. Without it, a frame that has no path would inherit the white pixels of the frame
    // painted before it.
    CGContextFillRect(wc.c, CGRectMake(0, 0, float(b.right - b.left), float(b.bottom - b.top)));
    if (!outline.path) return;
    const std::shared_ptr<cocoa::Painter> painter = q7n::quartz::makeContextPainter(wc.c);
    NSBezierPath path = *outline.path;
    // The move is applied to the local copy before either fill, so the black inner part travels
    // with the white outline and the caller's outline stays unchanged.
    if (dx != 0 || dy != 0) NSOffsetPath(&path, dx, dy);
    painter->setFillColor(cocoa::kWhite);
    painter->drawPath(path, cocoa::PathDrawingMode::Fill);
    if (outline.inset != 0) {
        // The inset is a percentage taken off the size: 20 scales the path by (100 - 20) / 100 =
        // 0.8. Filling that smaller copy black leaves white only the part of the outline outside
        // it.
        NSScalePath(&path, NSRect{}, float(100 - int(outline.inset)) / 100.0f);
        painter->setFillColor(cocoa::kBlack);
        painter->drawPath(path, cocoa::PathDrawingMode::Fill);
    }
}

// Returns null when the world cannot be made; otherwise the caller owns it and has to dispose of
// it, normally by putting it into a WorldOwner.
GWorldPtr newWorld32(Rect r) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

// Disposes of its world when it goes out of scope, which covers the early returns in the functions
// below. release() empties the owner first, so a world handed on or disposed of by hand is not
// disposed of a second time.
struct WorldOwner {
    explicit WorldOwner(GWorldPtr w = nullptr) : world(w) {}
    ~WorldOwner() {
        if (world) DisposeGWorld(world);
    }
    WorldOwner(const WorldOwner&) = delete;
    WorldOwner& operator=(const WorldOwner&) = delete;
    GWorldPtr release() {
        GWorldPtr w = world;
        world = nullptr;
        return w;
    }
    GWorldPtr world;
};

// Rect lists top, left, bottom, right, so height comes before width: {10, 20, 110, 220} becomes
// {0, 0, 100, 200}.
Rect atOrigin(Rect r) {
    return Rect{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
}

// Keeps the low eight bits and reads them as signed: -3 stays -3, while 200 (0xC8) becomes -56.
SInt8 low8(long v) {
    return SInt8(UInt8(v & 0xFF));
}

// Builds the record; storeShape keeps the tool kind and inset bytes (the editor's own records
// leave them 0).
void buildFrames(const plist::Array& frames, HistFrames* record, Rect rect, bool storeShape) {
    if (!record) return;
    const Rect r0 = atOrigin(rect);
    const short w = r0.right, h = r0.bottom;
    // Clearing also zeroes the slots' result fields, which MakeHistCheckParam does not write. If a
    // world cannot be made below, the record is left with count 0, so loops over its entries do
    // nothing.
    std::memset(record, 0, sizeof *record);
    WorldOwner mask(newWorld32(r0));
    WorldOwner work(newWorld32(r0));
    if (!mask.world || !work.world) return;
    // One mask world serves the whole loop and gathers a separate bit for each frame, so it has to
    // be erased once here and not again between frames.
    ImageUti_EraseRect(mask.world, r0);

    std::size_t n = frames.size();
    if (n > std::size_t(kMaxFrames)) {
        DebugPrintfWithTime("histogram frame list of %zu frames cut to %d", n, kMaxFrames);
        n = kMaxFrames;
    }
    const NSRect target = NSMakeRect(0, 0, w, h);
    // Entry bounds are stored relative to the centre of the rectangle. With a width of 641 the
    // half 320.5 is truncated to 320, and a left edge at 300 is then stored as -20.
    const short cx = short(std::trunc((r0.left + r0.right) * 0.5));
    const short cy = short(std::trunc((r0.top + r0.bottom) * 0.5));
    for (std::size_t k = 0; k < n; ++k) {
        const plist::Value& frame = frames[k];
        HistFrameEntry& e = record->frames[k];
        const FrameOutline outline = frameOutline(frameArrayOf(frame), target);
        paintOutline(work.world, outline, 0, 0);
        // The bit comes from the list index, not from a tally of painted frames, so a frame
        // without an outline uses up its bit and later frames keep theirs. The cut of n above
        // keeps the shift within the mask's frame bits.
        Rect b = WhiteIsMaskBit(mask.world, work.world, r0, UInt32(1) << k);
        OffsetRect(&b, short(-cx), short(-cy));
        e.bounds = b;
        e.boundsF =
            HistFloatRect{float(b.left), float(b.top), float(b.right - b.left), float(b.bottom - b.top)};
        e.setCount = MakeHistCheckParam(frame, e.slots);
        // Counted for frames without an outline too, so after the loop count equals n and entry k
        // still belongs to list element k.
        ++record->count;
        e.frameNumber = UInt8(intOf(frame, kFrameNumber));
        e.orNumber = UInt8(intOf(frame, kOrNumber));
        e.allSets = UInt8(intOf(frame, kAllSets));
        e.compare = UInt8(intOf(frame, kCompare));
        if (storeShape) {
            e.toolKind = UInt8(outline.kind & 0xFF);
            e.insetPercent = UInt8(outline.inset & 0xFF);
        }
    }
    // The work world is no longer needed, so its memory is given back before the record's mask is
    // allocated. release() keeps the owner from disposing of it again.
    DisposeGWorld(work.release());
    // A failure is only logged: the entries and the count stay filled in, and the caller gets no
    // return value to test.
    if (!setHistMaskFromWorld(record, mask.world))
        DebugPrintfWithTime("histogram frame mask of %d x %d could not be allocated", w, h);
}

} // namespace

// Each output pointer may be null, and its number is then skipped.
void getHeader(const plist::Value& header, UInt32* kind, float* scale, NSRect* bounds, UInt32* flags,
               UInt32* inset) {
    const FrameHeader h = frameHeaderOf(header);
    if (kind) *kind = h.kind;
    if (scale) *scale = h.scale;
    if (bounds) *bounds = h.bounds;
    if (flags) *flags = h.flags;
    if (inset) *inset = h.inset;
}

// Elements 0 to 3 are the bounds; the others are found by their kHead indices. A value that is not
// an array gives a header of zeros.
FrameHeader frameHeaderOf(const plist::Value& header) {
    FrameHeader h;
    const plist::Array* a = header.array();
    if (!a) return h;
    h.bounds = rectOf(*a);
    h.kind = unsignedAt(*a, kHeadTool);
    h.scale = numberAt(*a, kHeadScale);
    h.flags = unsignedAt(*a, kHeadFlags);
    h.inset = unsignedAt(*a, kHeadInset);
    return h;
}

// The mapping is proportional: with bounds of 200 x 100 and a target of 400 x 300, the rectangle
// (50, 25, 100, 50) becomes (100, 75, 200, 150). Points are mapped the same way. Callers must
// handle an empty result, which they get for a kind not listed here or an outline that is not an
// array.
std::optional<NSBezierPath> GetMaskPath(const plist::Value& outline, NSRect bounds, NSRect target,
                                        UInt32 kind) {
    const plist::Array* a = outline.array();
    if (!a) return std::nullopt;
    switch (kind) {
    case kToolRect:
        return NSBezierPath::bezierPathWithRect(NSMapRect(rectOf(*a), bounds, target));
    case kToolOval:
        return NSBezierPath::bezierPathWithOvalInRect(NSMapRect(rectOf(*a), bounds, target));
    case kToolPolygon:
    case kToolStroke: {
        // The stroke's round caps and joins change nothing when the path is filled.
        NSBezierPath path;
        // The first point has to start the path, since a line needs a current point. The path is
        // left open because filling closes it implicitly; an empty point list returns an empty
        // path, not nullopt.
        bool first = true;
        for (const plist::Value& p : *a) {
            const NSPoint q = NSMapPt(pointOf(p), bounds, target);
            if (first)
                path.moveToPoint(q);
            else
                path.lineToPoint(q);
            first = false;
        }
        return path;
    }
    default:
        return std::nullopt;
    }
}

GWorldPtr getPathDrawedWorld(const plist::Value* frameArray, Rect bounds, NSPoint offset) {
    const Rect r0 = atOrigin(bounds);
    GWorldPtr world = newWorld32(r0);
    if (!world) return nullptr;
    const FrameOutline outline = frameOutline(frameArray, NSMakeRect(0, 0, r0.right, r0.bottom));
    // The offset counts y downwards and the path upwards, hence the sign change: an offset of (3,
    // 5) moves the path by 3 and -5.
    paintOutline(world, outline, offset.x, -offset.y);
    return world;
}

// Copies the image into a world, paints the frame into a mask of the same size, then counts the
// levels and finds the dominant colour through that mask. If the copy or the mask cannot be made,
// this function returns before touching the table or newItemRGB.
void getHistDataFromImage(const plist::Value* frameArray, const NSImage* image, SInt32* table,
                          NSPoint offset) {
    if (!image || !table) return;
    WorldOwner copy(NSImage2GWorld(image));
    if (!copy.world) return;
    // The image's size in whole pixels, as its world copy has it.
    const Rect rect = atOrigin(worldBounds(copy.world));
    WorldOwner mask(getPathDrawedWorld(frameArray, rect, offset));
    if (!mask.world) return;
    GetRGBLevelTable32(copy.world, mask.world, rect, table);
    // The call needs somewhere to put these two values; just its return value is kept.
    float hue = 0, saturation = 0;
    newItemRGB = GetHueAngle(copy.world, mask.world, rect, rect, &hue, &saturation);
}

// The shown image acts as a gate and is not itself a candidate: with neither a main nor a named
// image the result is null even though the view shows something.
NSImagePtr histCurrentImage(const HistImageView& view) {
    if (!view.shown) return nullptr;
    return view.mainImage ? view.mainImage : view.named;
}

void getHistData(const HistImageView& view, const plist::Value* frameArray, NSPoint offset) {
    const NSImagePtr image = histCurrentImage(view);
    if (image) getHistDataFromImage(frameArray, image.get(), histData, offset);
}

void getHist(const HistImageView& view, const plist::Value& frame) {
    const plist::Value* fa = frameArrayOf(frame);
    const plist::Array* a = fa ? fa->array() : nullptr;
    // Tested before counting so that a frame without an outline leaves histData as it was;
    // getHistData would otherwise count through an entirely black mask.
    if (!a || a->size() != 2) return;
    getHistData(view, fa, NSMakePoint(float(intOf(frame, kOffX)), float(intOf(frame, kOffY))));
}

// A missing or empty array, or null slots, gives 0 and writes nothing. Slots past the returned
// number are not touched either, so the caller has to clear them beforehand, as buildFrames does.
UInt16 MakeHistCheckParam(const plist::Value& frame, HistParamSlot* slots) {
    const plist::Value* params = frame.find(kParamArray);
    const plist::Array* a = params ? params->array() : nullptr;
    if (!a || a->empty() || !slots) return 0;
    std::size_t n = a->size();
    if (n > std::size_t(kMaxSets)) {
        DebugPrintfWithTime("histogram frame of %zu parameter sets cut to %d", n, kMaxSets);
        n = kMaxSets;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const plist::Value& set = (*a)[i];
        HistParamSlot& s = slots[i];
        s.lower = float(realOf(set, kLower));
        s.upper = float(realOf(set, kUpper));
        s.okPercent = float(realOf(set, kOkPercent));
        const plist::Value* item = set.find(kItemRGB);
        // A set without a channel string falls back to the gray channel.
        s.channel = item && item->string() ? channelOfItem(*item->string()) : UInt8(kChannelGray);
        s.matchNG = UInt8(intOf(set, kMatchNG));
    }
    return UInt16(n);
}

void MakeHistFrames(const plist::Array& frames, HistFrames* record, Rect rect) {
    buildFrames(frames, record, rect, true);
}

// The mask goes first because it is reached through the record.
void HistFramesDeleter::operator()(HistFrames* record) const {
    if (!record) return;
    freeHistMask(record);
    std::default_delete<HistFrames>()(record);
}

HistFramesPtr MakeHistCheckData(const plist::Array& frames, const HistImageView& view) {
    if (!view.shown) return nullptr;
    const NSSize size = view.shown->size();
    // The new record is zeroed and holds no mask, so the clearing in buildFrames loses nothing.
    // Ownership passes from the plain unique_ptr to one whose deleter also frees the mask.
    HistFramesPtr record(std::make_unique<HistFrames>().release());
    buildFrames(frames, record.get(), Rect{0, 0, SInt16(size.height), SInt16(size.width)}, false);
    return record;
}

// An index outside the list or an element that is not a dictionary is ignored. The three values
// pass through low8 and are stored as ints, replacing those of an earlier trial.
void setArrayFlag(plist::Array& frames, long index, long flag, long offX, long offY) {
    if (index < 0 || std::size_t(index) >= frames.size()) return;
    plist::Dict* d = frames[std::size_t(index)].dict();
    if (!d) return;
    (*d)[std::string(kFlag)] = int(low8(flag));
    (*d)[std::string(kOffX)] = int(low8(offX));
    (*d)[std::string(kOffY)] = int(low8(offY));
}

void TestCarbon(plist::Array& frames, const HistImageView& view) {
    const NSImagePtr image = histCurrentImage(view);
    if (!image) return;
    WorldOwner world(NSImage2GWorld(image.get()));
    if (!world.world) return;
    HistFramesPtr record = MakeHistCheckData(frames, view);
    if (!record) return;
    // The search steps become an odd size with the middle at no shift: seekIn 0 gives 1, 2 gives 5
    // and 5 gives 11.
    q7n::learndiff::HistDeCheck_Matrix(record.get(), world.world, worldBounds(world.world),
                                       2 * view.seekIn + 1, 0, 0.0f);
    for (int k = 0; k < record->count; ++k) {
        const HistFrameEntry& e = record->frames[k];
        setArrayFlag(frames, k, e.status, e.offX, e.offY);
    }
}

Boolean TestPicImageDe(plist::Array& frames, HistImageView& view, const NSImagePtr& picture, long* percent) {
    // Set before the record is built, because MakeHistCheckData takes its size from the shown
    // image. The view keeps these changes even when the trial returns early, including a null
    // picture.
    view.shown = picture;
    view.named = nullptr;
    if (!picture) return false;
    WorldOwner world(NSImage2GWorld(picture.get()));
    if (!world.world) return false;
    HistFramesPtr record = MakeHistCheckData(frames, view);
    if (!record) return false;
    int mostBad = 100, okIsNG = 0;
    const Boolean ok = q7n::learndiff::objCheckHistFrames(record.get(), world.world, worldBounds(world.world),
                                                          view.seekIn, &mostBad, &okIsNG, false, 0.0f);
    // Written only once the judgement has run; the early returns above leave the caller's value
    // unchanged.
    if (percent) *percent = mostBad;
    const plist::Color red{1, 0, 0, 1}, black{0, 0, 0, 1};
    for (int k = 0; k < record->count; ++k) {
        const HistFrameEntry& e = record->frames[k];
        setArrayFlag(frames, k, e.status, e.offX, e.offY);
        plist::Dict* d = std::size_t(k) < frames.size() ? frames[std::size_t(k)].dict() : nullptr;
        if (!d) continue;
        const auto params = d->find(kParamArray);
        if (plist::Array* sets = params == d->end() ? nullptr : params->second.array()) {
            // The second limit matters when the record was cut to kMaxSets: the list may hold more
            // sets than were judged, and those beyond setCount keep the colour they had.
            for (std::size_t j = 0; j < sets->size() && j < e.setCount; ++j)
                if (plist::Dict* set = (*sets)[j].dict())
                    (*set)[std::string(kPercentColor)] = e.slots[j].ngMark == 1 ? red : black;
        }
        (*d)[std::string(kGpNumColor)] = e.status == kFrameNG || e.status == kFrameRescued ? red : black;
    }
    return ok;
}

// The early returns come before the count, so histData keeps its old contents when there is no
// picture, no valid selection or no mask.
GWorldPtr PaintInnerZone(const plist::Array& frames, int selected, const HistImageView& view, int channel,
                         float lower, float upper) {
    if (!view.selectedPic) return nullptr;
    WorldOwner picture(NSImage2GWorld(view.selectedPic.get()));
    if (!picture.world) return nullptr;
    const Rect rect = atOrigin(worldBounds(picture.world));
    if (selected < 0 || std::size_t(selected) >= frames.size()) return nullptr;
    const plist::Value& frame = frames[std::size_t(selected)];
    const NSPoint offset = NSMakePoint(float(intOf(frame, kOffX)), float(intOf(frame, kOffY)));
    WorldOwner mask(getPathDrawedWorld(frameArrayOf(frame), rect, offset));
    if (!mask.world) return nullptr;
    // The count must come first, because the painting call below is given histData as its table.
    GetRGBLevelTable16(picture.world, mask.world, worldBounds(picture.world), rect, histData);
    paintInnerGray(picture.world, mask.world, worldBounds(picture.world), rect, histData, lower, upper,
                   channel);
    // The mask world is the result and now belongs to the caller; the picture copy is disposed of
    // by its owner on return.
    return mask.release();
}

void SetRemoveImage(HistImageView& view, Boolean remove) {
    view.removeImage = remove;
}

} // namespace q7n::hist
