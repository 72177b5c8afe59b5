// View ports bound to the main window's views, window services, and the bridges between toolbox
// ports and worlds and GPorts.
//
// A view port's pixels are those of its view's image: the port keeps a reference to the image it
// draws into (and its context keeps the pixels), so a view that replaces its image never leaves
// the port drawing into freed memory; the port draws into the new image once it is attached.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qd/gport_impl.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_wrappers.h"

using namespace q7n::qd::detail;

namespace {

q7n::qd::MainWindowHooks& mainWindow() {
    return q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::get();
}

// Without the limit a large coordinate would wrap: 32767 + 10 = 32777 would turn into -32759 as a
// short, whereas here it stays 32767.
short clampShort(long v) {
    return short(std::clamp(v, -32768L, 32767L));
}

// Sets fill and stroke alike, as areas and lines use the same foreground colour. A component of
// 65535 maps to 1.0.
void viewSetColour(CGContextRef c, const RGBColor& col) {
    const CGFloat r = CGFloat(col.red) / 65535.0f, g = CGFloat(col.green) / 65535.0f,
                  b = CGFloat(col.blue) / 65535.0f;
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextSetRGBStrokeColor(c, r, g, b, 1);
}

// Describes the port as 32-bit direct pixels whatever its image holds. Pixels and row bytes come
// from the image but bounds from portRect. A null port, or one without an image, leaves baseAddr
// null; the clearing also leaves pmTable null.
void fillPixMap(PixMap& pm, const GPort* port) {
    std::memset(&pm, 0, sizeof pm);
    if (port && port->image) {
        pm.baseAddr = static_cast<Ptr>(port->image->data);
        pm.rowBytes = SInt32(port->image->rowBytes);
    }
    if (port) pm.bounds = port->portRect;
    pm.pmVersion = 1;
    // Resolution is 16.16 fixed point, so 72 pixels per inch is 72 * 65536.
    pm.hRes = pm.vRes = Fixed(72 << 16);
    pm.pixelType = RGBDirect;
    pm.pixelSize = 32;
    pm.cmpCount = 4;
    pm.cmpSize = 8;
}

} // namespace

namespace q7n::qd {

// Gives null when the port has no pixels. No pixel owner is passed to the context, so the port's
// pixels have to outlive it.
CGContextRef contextForToolboxPort(CGrafPtr port) {
    if (!port) return nullptr;
    PixMapHandle pm = GetPortPixMap(port);
    if (!pm || !*pm || !(**pm).baseAddr) return nullptr;
    const PixMap& p = **pm;
    // Heights and widths are unsigned in vImage_Buffer, so an inverted rectangle is cut to 0 here;
    // a plain cast of -1 would give an enormous count.
    vImage_Buffer b{p.baseAddr, vImagePixelCount(std::max(0, p.bounds.bottom - p.bounds.top)),
                    vImagePixelCount(std::max(0, p.bounds.right - p.bounds.left)),
                    std::size_t(std::max(0, int(p.rowBytes)))};
    return q7n::cg::createContext(b, p.pixelSize, nullptr);
}

void registerPortContexts() {
    q7n::hooks::Hooks<q7n::PortContextHooks>::get().contextForPort = [](CGrafPtr port) {
        return contextForToolboxPort(port);
    };
}

} // namespace q7n::qd

int g_unQDWinPix_count = 0;

WindowRef gMainWin = nullptr;

namespace q7n::qd {
MainWindowPort gMainWindowPort;
std::vector<MainWindowView> gMainWindowViews;

MainMyView* mainView(int n) {
    // If a number is listed twice, the first entry is the one found.
    for (const MainWindowView& v : gMainWindowViews)
        if (v.item == n) return v.view;
    return nullptr;
}
} // namespace q7n::qd

CGrafPtr GetWindowPort(WindowRef window) {
    const q7n::qd::MainWindowPort& main = q7n::qd::gMainWindowPort;
    // The explicit null test matters while no main window is set: a null window would otherwise
    // equal the null in the record.
    return window != nullptr && window == main.window ? main.port : nullptr;
}

BitMap* unQDWinPix(WindowRef window) {
    CGrafPtr port = GetWindowPort(window);
    if (!port) return nullptr;
    PixMapHandle pm = QDGetPortPixMap(port);
    // A pixel map begins as a bitmap does (base address, row bytes, bounds): copy calls take it so.
    return pm && *pm ? reinterpret_cast<BitMap*>(*pm) : nullptr;
}

BitMap* _unQDWinPix(WindowRef window, int) {
    // Counted before the lookup, so calls for an unknown window count too.
    ++g_unQDWinPix_count;
    return unQDWinPix(window);
}

// View ports.

GPortPtr _SetPortWindowPort(MainMyView* view) {
    ensureRing();
    auto& hooks = mainWindow();
    // With a null view no hook is called, and the zero frame leaves the widest rectangle in place.
    const CGRect frame = view ? hooks.viewFrame(view) : CGRectZero;
    Rect pr = kWidestRect;
    if (frame.size.width != 0 && frame.size.height != 0)
        pr = Rect{0, 0, clampShort(long(frame.size.height)), clampShort(long(frame.size.width))};
    GPort rec = defaultRecord();
    if (view) {
        const CGRect content = hooks.contentBounds(view).value_or(CGRectZero);
        const long dh = long(frame.origin.x);
        // View frames count upwards from the bottom and port rectangles downwards from the top. A
        // frame at y 20 with height 30 in a content 600 high gets top 600 - 50 = 550. If the
        // content bounds are unknown, the height counts as 0.
        const long dv = long(content.size.height - (frame.origin.y + frame.size.height));
        // The limit is needed above all for the widest rectangle, whose edges are near the ends of
        // the short range and would wrap when shifted.
        pr = Rect{clampShort(pr.top + dv), clampShort(pr.left + dh), clampShort(pr.bottom + dv),
                  clampShort(pr.right + dh)};
        const double x0 = content.origin.x, y0 = content.origin.y;
        const double x1 = x0 + content.size.width, y1 = y0 + content.size.height;
        // Rounds outwards so that a partly covered pixel is included: edges at 0.5 and 99.2 become
        // 0 and 100. The min and max keep the rectangle upright if a size is negative.
        rec.contentRect = Rect{
            clampShort(long(std::floor(std::min(y0, y1)))), clampShort(long(std::floor(std::min(x0, x1)))),
            clampShort(long(std::ceil(std::max(y0, y1)))), clampShort(long(std::ceil(std::max(x0, x1))))};
        rec.viewFrame = frame;
    }
    rec.portRect = pr;
    rec.view = view;
    if (PortEntry* e = findView(view)) {
        // The same view again: its settings stay, its context goes until the image is attached.
        dropContext(e->rec);
        // Just the geometry is copied over. Assigning the whole record would reset pen, colours
        // and the rest to their defaults.
        e->rec.portRect = rec.portRect;
        e->rec.contentRect = rec.contentRect;
        e->rec.viewFrame = rec.viewFrame;
        e->rec.view = view;
        makeCurrent(e);
    } else {
        allocate(rec);
    }
    // The result is read from the current port, which relies on both branches leaving the view's
    // port current.
    return getCurrentPort();
}

// Second step after _SetPortWindowPort: points the port at its view's image and makes a context
// for it. If the view has no image, or not a 32-bit one, the port is left as it was, which after a
// fresh binding means without a context.
void setViewPortImageRef(GPortPtr port) {
    PortEntry* e = entryOf(port);
    if (!e || !port->view) return;
    CGImageRef image = mainWindow().viewImage(port->view);
    if (!image || CGImageGetBitsPerPixel(image) != 32) return;
    // Reuses the header when the port already draws through its own one, and otherwise gives the
    // entry a header, so that no other buffer is overwritten.
    vImage_Buffer* h = e->header && port->image == e->header.get() ? port->image : ownHeader(e);
    *h = vImage_Buffer{q7n::cg::imagePixels(image), CGImageGetHeight(image), CGImageGetWidth(image),
                       CGImageGetBytesPerRow(image)};
    // The new image is retained before the old one is released. When the view still has the same
    // image, the other order could drop its last reference.
    CGImageRetain(image);
    if (e->viewImage) CGImageRelease(e->viewImage);
    e->viewImage = image;
    e->pixels = q7n::cg::imagePixelOwner(image);
    dropContext(*port);
    // The pixel owner goes along with the context, so the pixels live as long as the context that
    // draws into them.
    port->ctx = q7n::cg::createContext(*h, 32, e->pixels);
}

// Binds, then attaches. A listed view without a usable image gives null, yet by then its port has
// already become the current one.
GPortPtr viewPort2GPortPtr(int n) {
    MainMyView* view = q7n::qd::mainView(n);
    if (!view) return nullptr;
    GPortPtr port = _SetPortWindowPort(view);
    setViewPortImageRef(port);
    return port && port->ctx ? port : nullptr;
}

// Publishes what has been drawn so far. The copy is released right after the hook, so a hook that
// keeps the image has to retain it.
void flashTvLayer(MainMyView* view) {
    if (!view) return;
    CGImageRef image = mainWindow().viewImage(view);
    if (!image) return;
    CGImageRef copy = CGImageCreateCopy(image);
    if (!copy) return;
    mainWindow().setLayerContents(view, copy);
    CGImageRelease(copy);
}

void flashWindowPortLayer(GPortPtr port) {
    if (port && port->view) flashTvLayer(port->view);
}

void flashCurrentWindowLayer() {
    flashWindowPortLayer(getCurrentPort());
}

// Window services.

CGRect getGrobal_MainWinFrame(NSWindow* window) {
    std::optional<CGRect> f = mainWindow().windowServerFrame(window);
    // Returns before the flip, so an unknown window gives a fully empty rectangle and not one
    // placed at the screen's height.
    if (!f) return CGRectZero;
    CGRect r = *f;
    // From a top-left to a bottom-left origin: on a screen 1080 high, a frame at y 50 with height
    // 600 gets 1080 - 650 = 430.
    r.origin.y = mainWindow().mainScreenHeight() - (r.origin.y + r.size.height);
    return r;
}

void OrderWindow(WindowRef window, NSWindow* cocoaWindow) {
    if (window) mainWindow().orderWindowAbove(window, cocoaWindow);
}

// Bridges.

GPortPtr getQDcurrentPort() {
    GrafPtr tb = nullptr;
    QDGetPort(&tb);
    // The mirror is fetched before the current port is examined, so the caller gets a port even
    // when the toolbox has none. In that case it is returned without being refreshed.
    GPortPtr m = _NewQDPort();
    if (!tb) return m;
    UInt16 first;
    // The current port may be a toolbox port or a GPort, so its first two bytes are copied out
    // before it is treated as either.
    std::memcpy(&first, tb, sizeof first);
    if (first == kGPortKind) return m; // the toolbox's current port is itself a GPort
    Rect bounds{0, 0, 0, 0};
    GetPortBounds(tb, &bounds);
    m->portRect = bounds;
    dropContext(*m);
    CGContextRef c = nullptr;
    // Falls back to a context built straight over the port's pixel map when the toolbox call fails
    // or yields none.
    if (QDCreateCGContextForPort(tb, &c) != noErr || !c) c = q7n::qd::contextForToolboxPort(tb);
    m->ctx = c;
    m->rgbFgColor = tb->rgbFgColor;
    if (c) {
        viewSetColour(c, m->rgbFgColor);
        const CGRect clip = CGContextGetClipBoundingBox(c);
        // When the context's clip box starts off zero horizontally or below zero vertically, the
        // port rectangle is moved to the origin with its size kept: (10, 20, 30, 60) becomes (0,
        // 0, 20, 40).
        if (clip.origin.x != 0 || clip.origin.y < 0) {
            const short l = m->portRect.left, t = m->portRect.top;
            m->portRect = Rect{short(m->portRect.top - t), short(m->portRect.left - l),
                               short(m->portRect.bottom - t), short(m->portRect.right - l)};
        }
    }
    return m;
}

GPortPtr GWorld2GPortPtr(GWorldPtr world) {
    if (!world) return nullptr;
    // There is one temporary port, so each call takes it over from the world it showed before.
    GPortPtr t = _NewTempPort();
    PortEntry* e = entryOf(t);
    // Everything from the previous world is dropped first, so a world that is not 32 bits deep
    // yields a port with no image and no context. image is cleared before the header goes, because
    // it may point to it.
    dropContext(*t);
    t->image = nullptr;
    e->header.reset();
    e->pixels.reset();
    GetPortBounds(world, &t->portRect);
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm && *pm && (**pm).pixelSize == 32 && (**pm).baseAddr) {
        const PixMap& p = **pm;
        // A header over the world's own pixels, never larger than its pixel map.
        const long h =
            std::min(long(t->portRect.bottom) - t->portRect.top, long(p.bounds.bottom) - p.bounds.top);
        const long w =
            std::min(long(t->portRect.right) - t->portRect.left, long(p.bounds.right) - p.bounds.left);
        vImage_Buffer* b = ownHeader(e);
        *b = vImage_Buffer{p.baseAddr, vImagePixelCount(std::max(h, 0L)), vImagePixelCount(std::max(w, 0L)),
                           std::size_t(std::max(0, int(p.rowBytes)))};
        // No owner is passed: the pixels belong to the world, which must outlive the drawing done
        // through this port.
        t->ctx = q7n::cg::createContext(*b, 32, nullptr);
        if (t->ctx) {
            // Without antialiasing, lines and edges cover whole pixels in the plain foreground
            // colour, as QuickDraw draws them.
            CGContextSetShouldAntialias(t->ctx, false);
            CGContextSetLineCap(t->ctx, kCGLineCapSquare);
        }
    }
    return t;
}

// The handle is new and the caller's to dispose of, but baseAddr still points at the port's own
// pixels. Gives null if the handle cannot be allocated.
PixMapHandle GPortPtr2PixMapHandle(const GPort* port) {
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    if (pm) fillPixMap(**pm, port);
    return pm;
}

// Hands out four shared handles in turn, so a result stays valid until the fourth call after it
// overwrites it. Callers must not dispose of them.
PixMapHandle GPortPtr2PixMapHandle_static(const GPort* port) {
    static std::array<PixMapHandle, 4> handles{};
    static std::size_t next = 0;
    if (!handles[0])
        for (auto& h : handles) h = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    PixMapHandle pm = handles[next];
    next = (next + 1) % handles.size();
    if (pm) fillPixMap(**pm, port);
    return pm;
}

void TestPixMap(GWorldPtr world) {
    PixMapHandle wm = world ? GetGWorldPixMap(world) : nullptr;
    if (!wm || !*wm) return;
    auto print = [](const PixMap& p) {
        std::printf("depth\t\t= %d\n", p.pixelSize);
        // Prints the low 32 bits of the address, so on a 64-bit system the upper half is missing.
        std::printf("basebase\t= %08X\n", unsigned(reinterpret_cast<std::uintptr_t>(p.baseAddr)));
        std::printf("row\t\t= %ld\n", long(p.rowBytes));
        std::printf("bounds\t\t= %d,%d,%d,%d\n", p.bounds.left, p.bounds.top, p.bounds.right - p.bounds.left,
                    p.bounds.bottom - p.bounds.top);
        std::printf("\n");
    };
    // Works on a copy because the calls below allocate memory, and a handle's block may move when
    // that happens.
    const PixMap w = **wm;
    print(w);
    GPortPtr port = _NewPort();
    PortEntry* e = entryOf(port);
    vImage_Buffer* b = ownHeader(e);
    *b = vImage_Buffer{w.baseAddr, vImagePixelCount(std::max(0, w.bounds.bottom - w.bounds.top)),
                       vImagePixelCount(std::max(0, w.bounds.right - w.bounds.left)),
                       std::size_t(std::max(0, int(w.rowBytes)))};
    // The port describes the same pixels and bounds as the world, so the two printed blocks can be
    // compared. The second one shows depth 32 whatever the world has, since fillPixMap sets it.
    port->portRect = w.bounds;
    if (PixMapHandle pm = GPortPtr2PixMapHandle_static(port)) print(**pm);
}

// Compares the worlds pixel by pixel and writes the result into world2. The amplified difference
// is worked out for all three channels, and mode decides which of them are written.
void ImageOver(GWorldPtr world, GWorldPtr world2, short mode, short amp) {
    PixMapHandle a = world ? GetGWorldPixMap(world) : nullptr;
    PixMapHandle b = world2 ? GetGWorldPixMap(world2) : nullptr;
    if (!a || !*a || !b || !*b || !(**a).baseAddr || !(**b).baseAddr) return;
    const PixMap& pa = **a;
    const PixMap& pb = **b;
    const int depth = pa.pixelSize;
    if (depth != 16 && depth != 32) return;
    const long bpp = depth / 8;
    // Only pixels both worlds have: world2 is read in world's depth, so its row bytes bound the
    // columns too.
    const long rows = std::min<long>(pa.bounds.bottom - pa.bounds.top, pb.bounds.bottom - pb.bounds.top);
    // For a 2 by 2 world of 16 bits with 4 row bytes, read at 32 bits, the limit is 4 / 4 = 1
    // column; its width alone would allow 2 and run past the row. An empty or inverted rectangle
    // makes the loops run zero times.
    const long cols =
        std::min({long(pa.bounds.right - pa.bounds.left), long(pb.bounds.right - pb.bounds.left),
                  long(pb.rowBytes) / bpp, long(pa.rowBytes) / bpp});
    auto read = [&](const unsigned char* p, int rgb[3]) {
        if (depth == 16) {
            // The high byte comes first, with five bits per channel. Shifting by 3 puts the
            // channels on the 8-bit scale: 31 becomes 248, so white reads as 248 and not 255.
            const unsigned w = unsigned(p[0]) << 8 | p[1];
            rgb[0] = int((w >> 10) & 31) << 3;
            rgb[1] = int((w >> 5) & 31) << 3;
            rgb[2] = int(w & 31) << 3;
        } else {
            rgb[0] = p[1];
            rgb[1] = p[2];
            rgb[2] = p[3];
        }
    };
    for (long y = 0; y < rows; ++y) {
        auto* ra = reinterpret_cast<unsigned char*>(pa.baseAddr) + y * long(pa.rowBytes);
        auto* rb = reinterpret_cast<unsigned char*>(pb.baseAddr) + y * long(pb.rowBytes);
        for (long x = 0; x < cols; ++x) {
            unsigned char* p1 = ra + x * bpp;
            unsigned char* p2 = rb + x * bpp;
            int c1[3], c2[3];
            read(p1, c1);
            read(p2, c2);
            // The product saturates at 255: a large difference times a large gain stays bright
            // instead of wrapping round to black.
            int d[3];
            // A difference of 200 with amp 200 gives 40000 and is limited to 255. A negative amp
            // gives 0.
            for (int k = 0; k < 3; ++k) d[k] = std::clamp(std::abs(c1[k] - c2[k]) * int(amp), 0, 255);
            // Starts from world2's own colour, so a mode not handled below leaves the colour
            // unchanged.
            int out[3] = {c2[0], c2[1], c2[2]};
            switch (mode) {
            case 2:
                std::copy(d, d + 3, out);
                break;
            case 3:
                out[0] = d[0], out[1] = 0, out[2] = 0;
                break;
            case 4:
                out[0] = 0, out[1] = d[1], out[2] = 0;
                break;
            case 5:
                out[0] = 0, out[1] = 0, out[2] = d[2];
                break;
            case 100:
                // The mean is taken after the gain and the limit: a red difference that reaches
                // 255 alone gives a grey of 85.
                out[0] = out[1] = out[2] = (d[0] + d[1] + d[2]) / 3;
                break;
            default:
                break;
            }
            if (depth == 16) {
                // Back to five bits per channel: 255 >> 3 = 31. The low three bits are lost, which
                // changes nothing for colours that were read at this depth.
                const unsigned w =
                    unsigned(out[0] >> 3) << 10 | unsigned(out[1] >> 3) << 5 | unsigned(out[2] >> 3);
                p2[0] = (w >> 8) & 0x7F;
                p2[1] = w & 0xFF;
            } else {
                // The first byte is the alpha of an ARGB pixel, and 255 makes it opaque.
                p2[0] = 255;
                p2[1] = static_cast<unsigned char>(out[0]);
                p2[2] = static_cast<unsigned char>(out[1]);
                p2[3] = static_cast<unsigned char>(out[2]);
                // The first world's alpha is set as well, while its colour bytes stay untouched.
                p1[0] = 255;
            }
        }
    }
}

Q7N_HOOK_BAG(q7n::qd::MainWindowHooks)
