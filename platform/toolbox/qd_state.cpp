// Pen, colour and pattern state of the current port, port accessors, pixel patterns and the
// standard colour tables.
//
// A port drawn with a pixel pattern (pnPixPat, bkPixPat) uses it until a one-bit pattern is set
// again (PenPat, BackPat, PenNormal); ports never own the pixel patterns they are given.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/quickdraw.h"

using q7n::qd::currentPort;

// Drawing state is kept as plain fields of a port. The setters write to whatever port
// currentPort() gives and do nothing when it is null, while the accessors at the end take a port
// and test it with live(). Colours are held both as a classic number and as RGB, and patterns both
// as one-bit data and as an optional pixel pattern handle. Pixel patterns and colour tables are
// built in newly allocated handles that pass to the caller.
const Pattern kQDBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kQDDkGray{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};
const Pattern kQDGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const Pattern kQDLtGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kQDWhite{{0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// The null test has to come first because portKind is read through the pointer.
bool live(CGrafPtr p) {
    return p && p->portKind == kQDPortKind;
}

// The eight classic colours as RGB.
RGBColor classicColour(long color) {
    switch (color) {
    case whiteColor:
        return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case redColor:
        return RGBColor{0xFFFF, 0, 0};
    case greenColor:
        return RGBColor{0, 0xFFFF, 0};
    case blueColor:
        return RGBColor{0, 0, 0xFFFF};
    case cyanColor:
        return RGBColor{0, 0xFFFF, 0xFFFF};
    case magentaColor:
        return RGBColor{0xFFFF, 0, 0xFFFF};
    case yellowColor:
        return RGBColor{0xFFFF, 0xFFFF, 0};
    // Black has no case of its own: it and any unknown number end here.
    default:
        return RGBColor{0, 0, 0};
    }
}

// A colour table handle with the given entries (value = index).
CTabHandle makeTable(short id, const std::vector<RGBColor>& colours) {
    // The entries start at the offset of ctTable, so the size is that offset plus one ColorSpec
    // per colour, whatever length the struct declares for the array. ctSize holds the last index,
    // not the count: 256 colours store 255.
    constexpr long kHeader = long(offsetof(ColorTable, ctTable));
    auto h = reinterpret_cast<CTabHandle>(NewHandleClear(kHeader + long(colours.size() * sizeof(ColorSpec))));
    if (!h) return nullptr;
    (**h).ctSeed = id;
    (**h).ctFlags = 0;
    (**h).ctSize = short(colours.size() - 1);
    // The address is taken after the allocation, and the loop allocates nothing that could move
    // the block.
    char* entries = reinterpret_cast<char*>(*h) + kHeader;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ColorSpec cs{short(i), colours[i]};
        std::memcpy(entries + i * sizeof(ColorSpec), &cs, sizeof cs);
    }
    return h;
}

// Runs from white at index 0 to black at the last index. Depth 2 gives n = 4 and the levels
// 0xFFFF, 0xAAAA, 0x5555, 0. The depth must be at least 1, since 0 would divide by zero.
std::vector<RGBColor> greyRamp(int depth) {
    int n = 1 << depth;
    std::vector<RGBColor> c;
    for (int i = 0; i < n; ++i) {
        auto g = static_cast<unsigned short>(0xFFFF - (0xFFFF * i) / (n - 1));
        c.push_back(RGBColor{g, g, g});
    }
    return c;
}

// The 8-bit system palette: the 6 x 6 x 6 colour cube from white, ten-step ramps of red, green,
// blue and grey, then black.
std::vector<RGBColor> systemPalette8() {
    // The cube without its black corner gives 215 entries, the four ramps 40 and the final black
    // one, 256 in all. Black is skipped in the cube so that it lands at index 255. The ramps leave
    // out the levels that the cube already has.
    static constexpr unsigned short cube[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
    static constexpr unsigned short ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                                0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
    std::vector<RGBColor> c;
    for (unsigned short r : cube)
        for (unsigned short g : cube)
            for (unsigned short b : cube)
                if (r || g || b) c.push_back(RGBColor{r, g, b});
    for (unsigned short x : ramp) c.push_back(RGBColor{x, 0, 0});
    for (unsigned short x : ramp) c.push_back(RGBColor{0, x, 0});
    for (unsigned short x : ramp) c.push_back(RGBColor{0, 0, x});
    for (unsigned short x : ramp) c.push_back(RGBColor{x, x, x});
    c.push_back(RGBColor{0, 0, 0});
    return c;
}

} // namespace

// Pen.
void PenSize(short width, short height) {
    // Point takes the vertical part first, hence height before width.
    if (GrafPtr p = currentPort()) p->pnSize = Point{height, width};
}
void PenMode(short mode) {
    if (GrafPtr p = currentPort()) p->pnMode = mode;
}
void PenPat(const Pattern* pat) {
    GrafPtr p = currentPort();
    if (!p || !pat) return;
    p->pnPat = *pat;
    p->pnPixPat = nullptr;
}
// The pen's location, its hide level and the port's colours stay as they are.
void PenNormal() {
    GrafPtr p = currentPort();
    if (!p) return;
    p->pnSize = Point{1, 1};
    p->pnMode = patCopy;
    p->pnPat = kQDBlack;
    p->pnPixPat = nullptr;
}
// A counter, not a flag: after two calls from 0 the level is -2, and two ShowPen calls are needed
// before the pen is visible again.
void HidePen() {
    if (GrafPtr p = currentPort()) --p->pnVis;
}
void ShowPen() {
    if (GrafPtr p = currentPort()) ++p->pnVis;
}
void GetPen(Point* pt) {
    GrafPtr p = currentPort();
    if (p && pt) *pt = p->pnLoc;
}
void GetPenState(PenState* s) {
    GrafPtr p = currentPort();
    if (!p || !s) return;
    *s = PenState{p->pnLoc, p->pnSize, p->pnMode, p->pnPat};
}
// PenState carries neither the hide level nor the pixel pattern, so both keep their present values
// across a save and restore.
void SetPenState(const PenState* s) {
    GrafPtr p = currentPort();
    if (!p || !s) return;
    p->pnLoc = s->pnLoc;
    p->pnSize = s->pnSize;
    p->pnMode = s->pnMode;
    p->pnPat = s->pnPat;
}

// Colours.
void ForeColor(long color) {
    GrafPtr p = currentPort();
    if (!p) return;
    p->fgColor = SInt32(color);
    p->rgbFgColor = classicColour(color);
}
void BackColor(long color) {
    GrafPtr p = currentPort();
    if (!p) return;
    p->bkColor = SInt32(color);
    p->rgbBkColor = classicColour(color);
}
void RGBForeColor(const RGBColor* c) {
    GrafPtr p = currentPort();
    // Only the RGB value changes; fgColor keeps the number last given to ForeColor.
    if (p && c) p->rgbFgColor = *c;
}
void RGBBackColor(const RGBColor* c) {
    GrafPtr p = currentPort();
    if (p && c) p->rgbBkColor = *c;
}
void GetForeColor(RGBColor* c) {
    GrafPtr p = currentPort();
    if (p && c) *c = p->rgbFgColor;
}
void GetBackColor(RGBColor* c) {
    GrafPtr p = currentPort();
    if (p && c) *c = p->rgbBkColor;
}
void OpColor(const RGBColor* c) {
    GrafPtr p = currentPort();
    if (p && c) p->rgbOpColor = *c;
}
void HiliteColor(const RGBColor* c) {
    GrafPtr p = currentPort();
    if (p && c) p->rgbHiliteColor = *c;
}
void BackPat(const Pattern* pat) {
    GrafPtr p = currentPort();
    if (!p || !pat) return;
    p->bkPat = *pat;
    p->bkPixPat = nullptr;
}

// Patterns and colour tables.
PixPatHandle NewPixPat() {
    auto pp = reinterpret_cast<PixPatHandle>(NewHandleClear(sizeof(PixPat)));
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    // Eight rows of 32 bytes, that is 8 pixels of 4 bytes each, matching the rowBytes, bounds and
    // depth set below.
    Handle data = NewHandleClear(8 * 32);
    // All three are requested before the test, so one failure releases whatever the others
    // obtained.
    if (!pp || !pm || !data) {
        DisposeHandle(reinterpret_cast<Handle>(pp));
        DisposeHandle(reinterpret_cast<Handle>(pm));
        DisposeHandle(data);
        return nullptr;
    }
    PixMap& m = **pm;
    m.rowBytes = 32;
    m.bounds = Rect{0, 0, 8, 8};
    q7n::qd::setPixMapFormat(m, 32);
    (**pp).patType = 1;
    (**pp).patMap = pm;
    (**pp).patData = data;
    (**pp).patXValid = -1;
    (**pp).pat1Data = kQDBlack;
    return pp;
}

void DisposePixPat(PixPatHandle pp) {
    if (!pp) return;
    // Only the current port is searched; a caller must itself detach the pattern from other ports.
    if (GrafPtr p = currentPort()) {
        if (p->pnPixPat == pp) p->pnPixPat = nullptr;
        if (p->bkPixPat == pp) p->bkPixPat = nullptr;
    }
    // The inner handles are read through pp, so they go before it.
    if (*pp) {
        DisposeHandle(reinterpret_cast<Handle>((**pp).patMap));
        DisposeHandle((**pp).patData);
        DisposeHandle((**pp).patXData);
        DisposeHandle((**pp).patXMap);
    }
    DisposeHandle(reinterpret_cast<Handle>(pp));
}

void GetIndPattern(Pattern*, short, short) {}

PatHandle GetPattern(short) {
    return nullptr;
}

CTabHandle GetCTable(short ctID) {
    switch (ctID) {
    case 1:
        return makeTable(ctID, greyRamp(1));
    case 8:
        return makeTable(ctID, systemPalette8());
    case 33:
    case 34:
    case 36:
    case 40:
        // The depth is the id less 32: 36 gives depth 4 and 16 greys.
        return makeTable(ctID, greyRamp(ctID - 32));
    default:
        return nullptr;
    }
}

// Port accessors.
RGBColor* GetPortOpColor(CGrafPtr port, RGBColor* c) {
    // The pointer comes back even when nothing was written, so it does not show whether the port
    // was live.
    if (live(port) && c) *c = port->rgbOpColor;
    return c;
}
Point* GetPortPenSize(CGrafPtr port, Point* s) {
    if (live(port) && s) *s = port->pnSize;
    return s;
}
SInt32 GetPortPenMode(CGrafPtr port) {
    return live(port) ? port->pnMode : 0;
}
short GetPortTextFont(CGrafPtr port) {
    return live(port) ? port->txFont : 0;
}
Style GetPortTextFace(CGrafPtr port) {
    return live(port) ? port->txFace : Style(0);
}
short GetPortTextMode(CGrafPtr port) {
    return live(port) ? port->txMode : 0;
}
short GetPortTextSize(CGrafPtr port) {
    return live(port) ? port->txSize : 0;
}
void SetPortBackPixPat(CGrafPtr port, PixPatHandle pp) {
    if (live(port)) port->bkPixPat = pp;
}
void SetPortPenPixPat(CGrafPtr port, PixPatHandle pp) {
    if (live(port)) port->pnPixPat = pp;
}

// The pixel map's bounds are untouched, and drawing stays inside both rectangles.
void SetPortBounds(CGrafPtr port, const Rect* r) {
    if (live(port) && r) port->portRect = *r;
}

void SetPortBits(const BitMap* bm) {
    GrafPtr p = currentPort();
    if (!p || !bm || !p->portPixMap || !*p->portPixMap) return;
    PixMap& pm = **p->portPixMap;
    // The port borrows the caller's pixels, which must outlive its use of them.
    pm.baseAddr = bm->baseAddr;
    pm.rowBytes = bm->rowBytes;
    pm.bounds = bm->bounds;
    q7n::qd::setPixMapFormat(pm, 1);
}

void PortSize(short width, short height) {
    GrafPtr p = currentPort();
    if (!p) return;
    // The top-left corner stays put: left 10 and width 100 give right 110.
    p->portRect.right = short(p->portRect.left + width);
    p->portRect.bottom = short(p->portRect.top + height);
}

void QDFlushPortBuffer(CGrafPtr, RgnHandle) {}
