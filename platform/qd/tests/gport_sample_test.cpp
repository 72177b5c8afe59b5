// The port demonstration and the compatibility test of the GPort layer against the toolbox, as a
// test program: the demonstration draws its nested rectangles, cut-corner polygon, oval ring and
// eight text faces into a 16-bit world and copies it (and a turned copy) into two stand-in view
// ports; the compatibility test draws the same shapes through the toolbox and through a port over
// a toolbox world and checks that they land on the same pixels; the slot listing prints the ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/qd/region_masks.h"
#include "platform/qd/tests/gport_test_world.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::test::pixelAt;
using q7n::test::RGB8;

// The camera view rectangle the demonstration draws in.
constexpr Rect kTv{0, 0, 480, 640};

const RGBColor kColours[] = {
    {0xFFFF, 0, 0},      {0, 0xFFFF, 0},      {0, 0, 0xFFFF},      {0xFFFF, 0xFFFF, 0},
    {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0x8000, 0x8000, 0}, {0, 0, 0}};

// A polygon of rect with its corners cut by cut pixels.
PolyHandle cutCornerPoly(const Rect& r, short cut) {
    PolyHandle poly = OpenPoly();
    MoveTo(short(r.left + cut), r.top);
    LineTo(short(r.right - cut), r.top);
    LineTo(r.right, short(r.top + cut));
    LineTo(r.right, short(r.bottom - cut));
    LineTo(short(r.right - cut), r.bottom);
    LineTo(short(r.left + cut), r.bottom);
    LineTo(r.left, short(r.bottom - cut));
    LineTo(r.left, short(r.top + cut));
    LineTo(short(r.left + cut), r.top);
    ClosePoly();
    return poly;
}

// The oval ring of rect: the oval less the oval inset by width.
RgnHandle ovalRing(const Rect& r, short width) {
    RgnHandle outer = ovale2rgn_mm(&r);
    Rect in = r;
    InsetRect(&in, width, width);
    RgnHandle inner = ovale2rgn_mm(&in);
    DiffRgn(outer, inner, outer);
    DisposeRgn(inner);
    return outer;
}

// Rows turned by n: row v of the result is row (v + n) mod height of the world.
void rollRows(GPort* port, int n) {
    vImage_Buffer& b = *port->image;
    std::vector<unsigned char> copy(static_cast<unsigned char*>(b.data),
                                    static_cast<unsigned char*>(b.data) + b.rowBytes * b.height);
    for (std::size_t v = 0; v < b.height; ++v)
        std::memcpy(static_cast<unsigned char*>(b.data) + v * b.rowBytes,
                    copy.data() + ((v + std::size_t(n)) % b.height) * b.rowBytes, b.rowBytes);
}

struct DemoResult {
    int rectangles = 0; // nested rectangles drawn
};

// The demonstration, with two ports standing in for main views 2 and 4.
DemoResult GPortSample_demo(GPortPtr view2, GPortPtr view4) {
    DemoResult out;
    GPortPtr saved = nullptr;
    _GetPort(&saved);
    GPortPtr world = nullptr;
    _NewGWorld(&world, 16, &kTv);
    _SetPort(world);
    Rect r = kTv;
    for (int k = 0; r.right - r.left > 7 && r.bottom - r.top > 7; ++k) {
        _RGBForeColor(&kColours[k % 8]);
        _PaintRect(&r);
        InsetRect(&r, 8, 6);
        ++out.rectangles;
    }
    // The cut-corner polygon: framed with a wide half-opaque pen, then painted inset. Polygons are
    // recorded by the toolbox, on a world of its own.
    GWorldPtr recorder = nullptr;
    Rect tv = kTv;
    NewGWorld(&recorder, 32, &tv, nullptr, nullptr, 0);
    {
        const q7n::qd::SavedGWorld savedWorld;
        SetGWorld(recorder, nullptr);
        const RGBColor half{0x8000, 0x8000, 0x8000};
        Rect polyRect{100, 100, 300, 400};
        PolyHandle poly = cutCornerPoly(polyRect, 30);
        _OpColor(&half);
        _PenSize(5, 5);
        _RGBForeColor(&kColours[2]);
        _FramePoly(poly);
        KillPoly(poly);
        InsetRect(&polyRect, 10, 10);
        poly = cutCornerPoly(polyRect, 25);
        _RGBForeColor(&kColours[4]);
        _PaintPoly(poly);
        KillPoly(poly);
    }
    DisposeGWorld(recorder);
    // The oval ring: painted half-opaque, framed in red with pattern 26.
    RgnHandle ring = ovalRing(Rect{200, 300, 420, 600}, 30);
    _RGBForeColor(&kColours[1]);
    _PaintRgn(ring);
    _RGBForeColor(&kColours[0]);
    _PenSize(3, 3);
    _PenPat(26);
    _FrameRgn(ring);
    DisposeRgn(ring);
    _PenNormal();
    // Eight lines of text, face bit k, in eight colours.
    _TextSize(36);
    for (int k = 0; k < 8; ++k) {
        _TextFace(short(1 << k));
        _RGBForeColor(&kColours[k]);
        _MoveTo(50, short(130 + 40 * k));
        unsigned char text[] = "\x0bGPort text";
        text[0] = 10;
        _DrawString(text);
    }
    _copyBits(world, view2, &kTv, &kTv, 0, nullptr);
    rollRows(world, 40);
    _copyBits(world, view4, &kTv, &kTv, 0, nullptr);
    // The animation: the kept pixels turned a little and copied again, 90 times.
    for (int i = 0; i < 90; ++i) {
        rollRows(world, 1);
        _copyBits(world, view2, &kTv, &kTv, 0, nullptr);
    }
    _DisposeGWorld(world);
    _SetPort(saved);
    return out;
}

// The ring listing: one line per slot from the current one backwards.
std::string GPortSample_list(int slots) {
    std::string out;
    char line[256];
    for (int i = 0; i < slots; ++i) {
        const GPort* p = getCurrentPort_byIndex(-i);
        if (p == nullptr) continue;
        const Rect& r = p->portRect;
        std::snprintf(line, sizeof line,
                      "%d: *image=%d ctx=%d view=%d portRect=%d,%d,%d,%d isQDPort=%d isTempPort=%d\n", i,
                      p->image != nullptr, p->ctx != nullptr, p->view != nullptr, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, p->isQDPort, p->isTempPort);
        out += line;
    }
    return out + "\n\n";
}

class GPortSample : public q7n::test::PortTest {};

TEST_F(GPortSample, DemonstrationFillsBothViews) {
    GPortPtr view2 = nullptr, view4 = nullptr;
    _NewGWorld(&view2, 32, &kTv);
    _NewGWorld(&view4, 32, &kTv);
    q7n::test::fillWorld(view2, 0, 0, 0);
    q7n::test::fillWorld(view4, 0, 0, 0);
    const DemoResult d = GPortSample_demo(view2, view4);
    // 480 high, 12 pixels less per step, until 7 or less is left.
    EXPECT_EQ(d.rectangles, 40);
    // The outermost rectangle's colour (widened from 16 bits) survives at the edge of both views
    // (turned by rows only).
    EXPECT_EQ(pixelAt(view4, 1, 479), (RGB8{255, 0, 0}));
    EXPECT_EQ(pixelAt(view2, 2, 240), (RGB8{255, 0, 0}));
    // The painted polygon, clear of the text and the ring (view 4 is the world turned by 40 rows):
    // cyan at the half opacity still set, over a rectangle without blue.
    const RGB8 poly = pixelAt(view4, 380, 110);
    EXPECT_EQ(poly.g, 255);
    EXPECT_NEAR(poly.b, 128, 8);
    int coloured = 0;
    for (int v = 0; v < 480; v += 4)
        for (int h = 0; h < 640; h += 4)
            if (pixelAt(view2, h, v) != pixelAt(view4, h, v)) ++coloured;
    EXPECT_GT(coloured, 0); // the views differ by the turn
    _DisposeGWorld(view2);
    _DisposeGWorld(view4);
}

// Pixels of a 32-bit toolbox world that are not white.
std::vector<bool> inkOf(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect b{};
    GetPortBounds(world, &b);
    std::vector<bool> ink;
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    for (int v = 0; v < b.bottom - b.top; ++v)
        for (int h = 0; h < b.right - b.left; ++h) {
            const UInt8* p = base + v * GetPixRowBytes(pm) + h * 4;
            ink.push_back(p[1] != 255 || p[2] != 255 || p[3] != 255);
        }
    return ink;
}

// Ink pixels of a with no ink of b within one pixel (the worlds are 300 wide).
int strayInk(const std::vector<bool>& a, const std::vector<bool>& b) {
    constexpr int kW = 300;
    const int h = int(a.size()) / kW;
    int stray = 0;
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < kW; ++x) {
            if (!a[std::size_t(v * kW + x)]) continue;
            bool near = false;
            for (int dv = -1; dv <= 1 && !near; ++dv)
                for (int dh = -1; dh <= 1 && !near; ++dh) {
                    const int vv = v + dv, xx = x + dh;
                    near = vv >= 0 && vv < h && xx >= 0 && xx < kW && b[std::size_t(vv * kW + xx)];
                }
            stray += !near;
        }
    return stray;
}

GWorldPtr whiteWorld() {
    GWorldPtr w = nullptr;
    Rect bounds{0, 0, 200, 300};
    NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0);
    const q7n::qd::SavedGWorld saved;
    SetGWorld(w, nullptr);
    EraseRect(&bounds);
    return w;
}

TEST_F(GPortSample, CompatibilityTheTwoLayersDrawTheSamePixels) {
    struct Shape {
        const char* name;
        void (*toolbox)(const Rect&);
        void (*port)(const Rect&);
        bool exact; // the same pixels; otherwise every pixel of each within one pixel of the other
    };
    const Shape shapes[] = {
        {"frame rect", [](const Rect& r) { FrameRect(&r); }, [](const Rect& r) { _FrameRect(&r); }, true},
        {"paint rect", [](const Rect& r) { PaintRect(&r); }, [](const Rect& r) { _PaintRect(&r); }, true},
        {"paint oval", [](const Rect& r) { PaintOval(&r); }, [](const Rect& r) { _PaintOval(&r); }, false},
        {"frame cut-corner polygon",
         [](const Rect& r) {
             PolyHandle p = cutCornerPoly(r, 8);
             FramePoly(p);
             KillPoly(p);
         },
         [](const Rect& r) {
             PolyHandle p = cutCornerPoly(r, 8);
             _FramePoly(p);
             KillPoly(p);
         },
         false},
    };
    for (const Shape& s : shapes) {
        for (int k = 0; k < 10; ++k) {
            // Each step moves down by the shape's height plus 3 and grows by one pixel.
            const Rect r{short(5 + k * 17), short(20 + k), short(5 + k * 17 + 14 + k % 2),
                         short(120 + 2 * k)};
            GWorldPtr a = whiteWorld();
            GWorldPtr b = whiteWorld();
            CGrafPtr saved = nullptr;
            GDHandle device = nullptr;
            GetGWorld(&saved, &device);
            SetGWorld(a, nullptr);
            const RGBColor green{0, 0xFFFF, 0};
            RGBForeColor(&green);
            s.toolbox(r);
            // Polygons are recorded by the toolbox's current port: the port's world.
            SetGWorld(b, nullptr);
            GPortPtr temp = GWorld2GPortPtr(b);
            ASSERT_NE(temp, nullptr);
            const RGBColor red{0xFFFF, 0, 0};
            _RGBForeColor(&red);
            s.port(r);
            _DisposeTempPort(temp);
            SetGWorld(saved, device);
            const auto inkA = inkOf(a), inkB = inkOf(b);
            int drawn = 0;
            for (bool i : inkA) drawn += i;
            EXPECT_GT(drawn, 0) << s.name;
            if (s.exact) {
                EXPECT_EQ(inkA, inkB) << s.name << " step " << k;
            } else {
                EXPECT_EQ(strayInk(inkA, inkB), 0)
                    << s.name << " step " << k << ": toolbox pixels far from the port's";
                EXPECT_EQ(strayInk(inkB, inkA), 0)
                    << s.name << " step " << k << ": port pixels far from the toolbox's";
            }
            DisposeGWorld(a);
            DisposeGWorld(b);
        }
    }
}

TEST_F(GPortSample, SlotListing) {
    GPortPtr w = nullptr;
    const Rect bounds{0, 0, 10, 20};
    _NewGWorld(&w, 32, &bounds);
    _SetPort(w);
    const std::string listing = GPortSample_list(100);
    EXPECT_EQ(listing.rfind("0: *image=1 ctx=1 view=0 portRect=0,0,20,10 isQDPort=0 isTempPort=0\n", 0), 0u)
        << listing;
    EXPECT_EQ(listing.substr(listing.size() - 2), "\n\n");
    _DisposeGWorld(w);
}

} // namespace
