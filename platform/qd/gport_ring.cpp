// The port ring, ports and offscreen worlds, coordinates and pixel stores.
//
// Invariants: every record this layer hands out lives in `all` until resetPorts, at a fixed
// address; slots[i] is null or an entry whose slot is i; `current` names a slot that holds an
// entry once the ring is set up. Pixels of a live world are freed only by _DisposeGWorld.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qd/gport_impl.h"

using namespace q7n::qd::detail;

namespace {

constexpr int kSlots = 100;

struct Ring {
    std::array<PortEntry*, kSlots> slots{};
    std::vector<std::unique_ptr<PortEntry>> all;
    int current = 0;      // portCurrent
    long stackCount = -1; // portStackCount
    bool init = false;    // init_port
};

Ring& ring() {
    static Ring r;
    return r;
}

bool busy(const PortEntry* e) {
    return e && (e->rec.view || e->rec.isQDPort || e->rec.isTempPort);
}

// Lets go of everything the entry holds (context, header, pixels, view image).
void releaseAll(PortEntry* e) {
    dropContext(e->rec);
    e->rec.image = nullptr;
    e->header.reset();
    e->pixels.reset();
    if (e->viewImage) CGImageRelease(e->viewImage);
    e->viewImage = nullptr;
    e->liveWorld = false;
}

// An entry for a new port: one no longer in use when there is one, else a new one.
PortEntry* freshEntry() {
    Ring& r = ring();
    for (auto& e : r.all)
        if (e->slot < 0 && !e->liveWorld && !busy(e.get()) && !e->rec.ctx && !e->header && !e->pixels)
            return e.get();
    r.all.push_back(std::make_unique<PortEntry>());
    return r.all.back().get();
}

// Picks the next slot as the ring does: skips busy slots, reports an exhausted ring and high
// counts. Returns the slot index.
int nextSlot() {
    Ring& r = ring();
    ++r.stackCount;
    const int first = int(r.stackCount % kSlots);
    int cand = first;
    int tries = 0;
    while (busy(r.slots[std::size_t(cand)]) && tries < kSlots) {
        ++r.stackCount;
        cand = int(r.stackCount % kSlots);
        ++tries;
    }
    if (tries == kSlots) {
        std::printf("port stackErr = %ld\n", r.stackCount);
        cand = first;
    }
    if (r.stackCount > 100) std::printf("portStackCount = %ld\n", r.stackCount);
    return cand;
}

// Puts the entry into slot i, moving out what was there: a live world (or a busy port, when the
// ring was exhausted) only leaves the ring; any other record is emptied and retired.
void place(int i, PortEntry* e) {
    Ring& r = ring();
    PortEntry* old = r.slots[std::size_t(i)];
    if (old && old != e) {
        old->slot = -1;
        if (!old->liveWorld && !busy(old)) {
            releaseAll(old);
            old->rec = GPort{};
        }
    }
    if (e->slot >= 0 && e->slot != i) r.slots[std::size_t(e->slot)] = nullptr;
    r.slots[std::size_t(i)] = e;
    e->slot = i;
    r.current = i;
}

PortEntry* allocateEntry(PortEntry* e) {
    const int i = nextSlot();
    // The slot's old record may be reused for the new port: take it only after it is emptied.
    Ring& r = ring();
    PortEntry* old = r.slots[std::size_t(i)];
    if (!e) {
        if (old && !old->liveWorld && !busy(old)) {
            releaseAll(old);
            old->rec = GPort{};
            e = old;
        } else {
            e = freshEntry();
        }
    }
    place(i, e);
    return e;
}

PortEntry* findFlag(bool qd) {
    for (auto& e : ring().all)
        if (qd ? e->rec.isQDPort : e->rec.isTempPort) return e.get();
    return nullptr;
}

} // namespace

namespace q7n::qd::detail {

GPort defaultRecord() {
    GPort p{};
    p.kind = kGPortKind;
    p.rgbFgColor = RGBColor{0, 0, 0};
    p.rgbBkColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    p.pnLoc = Point{0, 0};
    p.pnSize = Point{1, 1};
    p.txSize = 12;
    return p;
}

PortEntry* entryOf(const GPort* port) {
    if (!port) return nullptr;
    for (auto& e : ring().all)
        if (&e->rec == port) return e.get();
    return nullptr;
}

void ensureRing() {
    Ring& r = ring();
    if (r.init) return;
    r.slots.fill(nullptr);
    r.stackCount = -1;
    // The screen port: no view, no context, the widest rectangle; it lands in slot 0.
    GPort screen = defaultRecord();
    screen.portRect = kWidestRect;
    r.init = true;
    allocate(screen);
}

PortEntry* allocate(const GPort& rec) {
    ensureRing();
    PortEntry* e = allocateEntry(nullptr);
    e->rec = rec;
    return e;
}

void makeCurrent(PortEntry* e) {
    ensureRing();
    if (e->slot >= 0)
        ring().current = e->slot;
    else
        allocateEntry(e);
}

PortEntry* findView(const MainMyView* view) {
    if (!view) return nullptr;
    for (auto& e : ring().all)
        if (e->rec.view == view) return e.get();
    return nullptr;
}

vImage_Buffer* ownHeader(PortEntry* e) {
    e->header = std::make_unique<vImage_Buffer>();
    *e->header = vImage_Buffer{nullptr, 0, 0, 0};
    e->rec.image = e->header.get();
    return e->rec.image;
}

void dropContext(GPort& rec) {
    if (rec.ctx) CGContextRelease(rec.ctx);
    rec.ctx = nullptr;
}

} // namespace q7n::qd::detail

// Coordinates.

CGFloat CGHeight(CGFloat v, const GPort* port) {
    const Rect& r = *_GetPortRect(port);
    return CGFloat(r.bottom - r.top) - v;
}

CGRect Rect2CGRect(const Rect& rect, const GPort* port) {
    const Rect& p = *_GetPortRect(port);
    return CGRectMake(CGFloat(rect.left - p.left), CGFloat(p.bottom - rect.bottom),
                      CGFloat(rect.right - rect.left), CGFloat(rect.bottom - rect.top));
}

CGPoint XY2CGPoint(CGFloat h, CGFloat v, const GPort* port) {
    const Rect& p = *_GetPortRect(port);
    return CGPointMake(h - CGFloat(p.left), CGFloat(p.bottom) - v);
}

CGPoint Point2CGPoint(Point point, const GPort* port) {
    return XY2CGPoint(point.h, point.v, port);
}

const Rect* _GetPortRect(const GPort* port) {
    static const Rect kEmpty{0, 0, 0, 0};
    return port ? &port->portRect : &kEmpty;
}

bool _EmptyRect(const Rect* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Pixel stores and bitmap images.

int makeVimage_Buffer(long width, long height, vImage_Buffer* buffer, int depth) {
    if (!buffer) return 0;
    width = std::max(width, 0L);
    height = std::max(height, 0L);
    depth = std::max(depth, 0);
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(depth) / 8 + 31) & ~std::size_t(15);
    *buffer = vImage_Buffer{nullptr, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    if (width == 0 || height == 0) return 0;
    buffer->data = std::malloc(rowBytes * std::size_t(height));
    return 1;
}

int makeVimage_Buffer(Rect rect, vImage_Buffer* buffer) {
    if (!buffer) return 0;
    const long width = std::max(long(rect.right) - rect.left, 0L);
    const long height = std::max(long(rect.bottom) - rect.top, 0L);
    const std::size_t rowBytes = (std::size_t(width) * 4 + 31) & ~std::size_t(15);
    *buffer = vImage_Buffer{nullptr, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    if (height == 0) return 0;
    buffer->data = std::malloc(rowBytes * std::size_t(height));
    return 1;
}

CGImageRef createBitMapCGImage(CGSize size) {
    return createBitMapCGImage(long(size.width), long(size.height));
}

CGImageRef createBitMapCGImage(long width, long height) {
    if (width <= 0 || height <= 0) return nullptr;
    return q7n::cg::createImage(width, height, std::size_t(width) * 4 + 16);
}

CGContextRef getCGImageContext(CGImageRef image) {
    if (!q7n::cg::hasContextLayout(image)) return nullptr;
    vImage_Buffer b{q7n::cg::imagePixels(image), CGImageGetHeight(image), CGImageGetWidth(image),
                    CGImageGetBytesPerRow(image)};
    CGContextRef c = q7n::cg::createContext(b, 32, q7n::cg::imagePixelOwner(image));
    if (c) CGContextClipToRect(c, CGRectMake(0, 0, CGFloat(b.width), CGFloat(b.height)));
    return c;
}

CGContextRef getCGImageCGContextRef(CGImageRef image) {
    return getCGImageContext(image);
}

// The ring.

GPortPtr getCurrentPort() {
    ensureRing();
    Ring& r = ring();
    PortEntry* e = r.slots[std::size_t(r.current)];
    return e ? &e->rec : nullptr;
}

void _GetPort(GPortPtr* port) {
    if (port) *port = getCurrentPort();
}

GPortPtr getCurrentPort_byIndex(int n) {
    ensureRing();
    Ring& r = ring();
    const int i = ((r.current + n) % kSlots + kSlots) % kSlots;
    PortEntry* e = r.slots[std::size_t(i)];
    return e ? &e->rec : nullptr;
}

long get_portStackCount() {
    ensureRing();
    return ring().stackCount;
}

void _SetPort(GPortPtr port) {
    if (!port) return;
    ensureRing();
    if (PortEntry* e = entryOf(port)) {
        makeCurrent(e);
        return;
    }
    // A record from elsewhere: a new port with its values. It shares the record's pixels and
    // context but owns neither, so it takes a reference to the context and its own header.
    GPort copy = *port;
    if (copy.ctx) CGContextRetain(copy.ctx);
    PortEntry* e = allocate(copy);
    if (port->image) *ownHeader(e) = *port->image;
}

GPortPtr _NewPort() {
    return &allocate(defaultRecord())->rec;
}

GPortPtr _NewQDPort() {
    ensureRing();
    if (PortEntry* e = findFlag(true)) {
        makeCurrent(e);
        return &e->rec;
    }
    GPort rec = defaultRecord();
    rec.isQDPort = 1;
    return &allocate(rec)->rec;
}

GPortPtr _NewTempPort() {
    ensureRing();
    if (PortEntry* e = findFlag(false)) {
        makeCurrent(e);
        return &e->rec;
    }
    GPort rec = defaultRecord();
    rec.isTempPort = 1;
    return &allocate(rec)->rec;
}

namespace {
// Ends a mirror or temporary port: its header goes, the wrapped pixels stay with their world.
void disposeFlagged(PortEntry* e) {
    dropContext(e->rec);
    e->rec.image = nullptr;
    e->header.reset();
    e->pixels.reset();
    e->rec.picRecording = 0;
    e->rec.picSavePort = nullptr;
    e->rec.isQDPort = 0;
    e->rec.isTempPort = 0;
    e->rec.portRect = Rect{0, 0, 0, 0};
}
} // namespace

void _DisposeQDPort(GPortPtr port) {
    PortEntry* e = entryOf(port);
    if (e && e->rec.isQDPort) disposeFlagged(e);
}

void _DisposeTempPort(GPortPtr port) {
    PortEntry* e = entryOf(port);
    if (e && e->rec.isTempPort) disposeFlagged(e);
}

QDErr _NewGWorld(GPortPtr* port, short depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags) {
    ensureRing();
    const Rect b = bounds ? *bounds : Rect{0, 0, 0, 0};
    GPort rec = defaultRecord();
    rec.portRect = b;
    rec.depth = (depth == 16 || depth == 32) ? depth : 0;
    PortEntry* e = allocate(rec);
    e->liveWorld = true;
    vImage_Buffer* img = ownHeader(e);
    makeVimage_Buffer(long(b.right) - b.left, long(b.bottom) - b.top, img, depth);
    if (img->data) e->pixels = std::shared_ptr<void>(img->data, std::free);
    if (depth == 16 || depth == 32) {
        e->rec.ctx = q7n::cg::createContext(*img, depth, e->pixels);
        if (e->rec.ctx) {
            CGContextSetShouldAntialias(e->rec.ctx, false);
            CGContextSetLineCap(e->rec.ctx, kCGLineCapButt);
        }
    }
    if (port) *port = &e->rec;
    return 0;
}

void _DisposeGWorld(GPortPtr port) {
    PortEntry* e = entryOf(port);
    if (!e) return;
    releaseAll(e);
    e->rec.view = nullptr;
    e->rec.picRecording = 0;
    e->rec.picSavePort = nullptr;
    e->rec.portRect = Rect{0, 0, 0, 0};
    ring().current = 0;
    if (!ring().slots[0]) ring().current = std::max(e->slot, 0);
}

namespace q7n::qd {

void resetPorts() {
    Ring& r = ring();
    for (auto& e : r.all) releaseAll(e.get());
    r.all.clear();
    r.slots.fill(nullptr);
    r.current = 0;
    r.stackCount = -1;
    r.init = false;
}

} // namespace q7n::qd
