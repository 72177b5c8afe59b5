// Drawing through the current GPort: pen and colour state, shapes, text and pen patterns.
//
// Every call maps QuickDraw coordinates into the flipped space of the port's context; calls that
// draw do nothing for a port without a context or an empty rectangle.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qd/gport_impl.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

using namespace q7n::qd::detail;

namespace {

GPortPtr cur() {
    return getCurrentPort();
}

// Lets shape calls cover a missing port and a port without a context with one null test.
CGContextRef ctxOf(GPortPtr p) {
    return p ? p->ctx : nullptr;
}

// Maps a 16-bit QuickDraw component onto 0 to 1: 0xFFFF gives 1, 0x8000 about 0.5.
constexpr CGFloat unit(UInt16 c) {
    return CGFloat(c) / 65535.0f;
}

// Fill and stroke change together because painting fills while framing and lines stroke. The
// colour's own alpha is 1; the opacity set by _OpColor is separate context state and stays in
// force.
void setColour(CGContextRef c, const RGBColor& col) {
    CGContextSetRGBFillColor(c, unit(col.red), unit(col.green), unit(col.blue), 1);
    CGContextSetRGBStrokeColor(c, unit(col.red), unit(col.green), unit(col.blue), 1);
}

// The pattern table: the eleven numbers with their files, then the solid pattern.
constexpr std::array<short, 11> kPatternNumbers{15, 16, 17, 18, 19, 25, 26, 128, 129, 130, 131};

// Entries 0 to 10 run parallel to kPatternNumbers; entry 11 is the solid pattern and has no file.
struct Patterns {
    bool loaded = false;
    std::array<std::array<UInt8, 8>, 12> bytes{};
};

// Loads the table on first use and again after forgetPatterns. The table is static, so pointers
// given out by get_QDPattern stay valid across a reload, though the bytes behind them may change.
Patterns& patterns() {
    static Patterns p;
    if (!p.loaded) {
        for (std::size_t i = 0; i < kPatternNumbers.size(); ++i) {
            // A reload finds the old bytes still here, as forgetPatterns only clears the flag;
            // without this a missing or short file would keep them.
            p.bytes[i].fill(0);
            char name[32];
            std::snprintf(name, sizeof name, "Pattern_%d.dat", kPatternNumbers[i]);
            // A missing file leaves the pattern empty; a short one fills what it has.
            if (auto data = q7n::res::rawFile(name))
                std::copy_n(data->begin(), std::min<std::size_t>(8, data->size()), p.bytes[i].begin());
        }
        p.bytes[11].fill(0xFF);
        p.loaded = true;
    }
    return p;
}

// The text of a Pascal string as the port draws it: the bytes up to the first NUL, decoded with
// the encoding of the user's language, or read byte for byte (Mac Roman) when they do not decode.
std::string decodeText(ConstStr255Param text) {
    if (!text) return {};
    const std::size_t n = text[0];
    std::string bytes(reinterpret_cast<const char*>(text + 1), n);
    // Cutting comes before decoding, so the bytes after a NUL cannot make the decoding fail. A
    // string of length 3 holding 'a', NUL, 'b' yields "a".
    if (auto z = bytes.find('\0'); z != std::string::npos) bytes.resize(z);
    if (bytes.empty()) return {};
    if (auto s = q7n::enc::toUTF8(bytes, C_Encoding())) return *s;
    return q7n::enc::toUTF8(bytes, kMacRomanStringEncoding).value_or(std::string());
}

} // namespace

namespace q7n::qd {

// Works from the record alone, so text can be measured for a port that has no context. A face of
// 0x03, for example, gives bold with an obliqueness of 0.3.
q7n::cg::TextStyle setTextAttribute(const GPort& port) {
    q7n::cg::TextStyle st;
    const UInt8 face = port.txFace;
    st.bold = face & kGPortFaceBold;
    st.size = port.txSize;
    st.rgba[0] = unit(port.rgbFgColor.red);
    st.rgba[1] = unit(port.rgbFgColor.green);
    st.rgba[2] = unit(port.rgbFgColor.blue);
    st.rgba[3] = 1;
    st.obliqueness = (face & kGPortFaceItalic) ? 0.3f : 0.0f;
    st.underline = face & kGPortFaceUnderline;
    st.strokeWidth = (face & kGPortFaceOutline) ? 3.0f : 0.0f;
    st.shadow = face & kGPortFaceShadow;
    // Double strike-through wins when both strike bits are set: a face of 0x60 gives 9, not 1.
    st.strikethrough = (face & kGPortFaceDoubleStrike) ? 9 : (face & kGPortFaceStrike) ? 1 : 0;
    return st;
}

void forgetPatterns() {
    patterns().loaded = false;
}

} // namespace q7n::qd

// Drawing state.

void _RGBForeColor(const RGBColor* color) {
    GPortPtr p = cur();
    if (!p || !color) return;
    p->rgbFgColor = *color;
    // This also puts a plain colour in place of a pattern set earlier as the context's fill or
    // stroke.
    if (p->ctx) setColour(p->ctx, *color);
}

void _RGBBackColor(const RGBColor* color) {
    GPortPtr p = cur();
    if (!p || !color) return;
    p->rgbBkColor = *color;
    // The context's colours follow the back colour too, as they always have.
    if (p->ctx) setColour(p->ctx, *color);
}

void _GetForeColor(RGBColor* color) {
    GPortPtr p = cur();
    if (p && color) *color = p->rgbFgColor;
}

void _GetBackColor(RGBColor* color) {
    GPortPtr p = cur();
    if (p && color) *color = p->rgbBkColor;
}

// Only the red component counts, as the opacity of later drawing. It is kept in the context, not
// in the record, so a port without a context ignores the call.
void _OpColor(const RGBColor* color) {
    GPortPtr p = cur();
    if (p && p->ctx && color) CGContextSetAlpha(p->ctx, unit(color->red));
}

void _PenSize(short h, short v) {
    GPortPtr p = cur();
    if (!p) return;
    // Point holds v before h, the reverse of the parameter order.
    p->pnSize = Point{v, h};
    if (p->ctx) CGContextSetLineWidth(p->ctx, CGFloat(std::max(h, v)));
}

void _PenMode(short mode) {
    GPortPtr p = cur();
    if (!p) return;
    // matchWithPort later reads this same field as a pattern number when a region is drawn; a
    // non-zero number missing from the pattern table gives the solid pattern there.
    p->pnPatMode = mode;
    if (!p->ctx) return;
    // Modes other than the three tested below draw with normal blending.
    CGBlendMode blend = kCGBlendModeNormal;
    if (mode == patCopy) blend = kCGBlendModeCopy;
    if (mode == patOr) blend = kCGBlendModePlusLighter;
    if (mode == patXor) blend = kCGBlendModeDifference;
    CGContextSetBlendMode(p->ctx, blend);
}

// The pattern goes to two places: the record, where region drawing looks it up, and the context,
// for shapes and lines.
void _PenPat(short pattern) {
    GPortPtr p = cur();
    if (!p) return;
    p->pnPatMode = pattern;
    _SetPenPat(pattern);
}

void _PenNormal() {}

void _MoveTo(short h, short v) {
    if (GPortPtr p = cur()) p->pnLoc = Point{v, h};
}

void _Move(short dh, short dv) {
    if (GPortPtr p = cur()) p->pnLoc = Point{short(p->pnLoc.v + dv), short(p->pnLoc.h + dh)};
}

// The start comes from the record's pen, not from the context's current point, so _MoveTo needs no
// context. The pen moves to the end point even when nothing can be drawn.
void _LineTo(short h, short v) {
    GPortPtr p = cur();
    if (!p) return;
    if (CGContextRef c = p->ctx) {
        const CGPoint a = Point2CGPoint(p->pnLoc, p);
        const CGPoint b = XY2CGPoint(h, v, p);
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, a.x, a.y);
        CGContextAddLineToPoint(c, b.x, b.y);
        CGContextStrokePath(c);
    }
    p->pnLoc = Point{v, h};
}

// With the pen at h 10, v 20, an offset of (5, -3) draws to h 15, v 17 and leaves the pen there.
void _Line(short dh, short dv) {
    GPortPtr p = cur();
    if (!p) return;
    _LineTo(short(p->pnLoc.h + dh), short(p->pnLoc.v + dv));
}

void _TextFont(short font) {
    if (GPortPtr p = cur()) p->txFont = font;
}
void _TextFace(short face) {
    // Only the low eight bits are kept, which hold all the face flags.
    if (GPortPtr p = cur()) p->txFace = UInt8(face);
}
void _TextMode(short mode) {
    if (GPortPtr p = cur()) p->txMode = mode;
}
void _TextSize(short size) {
    if (GPortPtr p = cur()) p->txSize = size;
}

short _GetPortTextFont(const GPort* port) {
    return port ? port->txFont : 0;
}
short _GetPortTextFace(const GPort* port) {
    return port ? port->txFace : 0;
}
short _GetPortTextMode(const GPort* port) {
    return port ? port->txMode : 0;
}
short _GetPortTextSize(const GPort* port) {
    // A null port reports 12, the size a new port starts with.
    return port ? port->txSize : 12;
}

// Shapes.

void _EraseRect(const Rect* rect) {
    // The work sits between a save and a restore of the graphics state, so the caller's fill
    // colour, pen mode and opacity come back afterwards.
    GPortPtr p = cur();
    CGContextRef c = ctxOf(p);
    // _EmptyRect is also true for a null rect, so the dereference further down is covered by this
    // test.
    if (!c || _EmptyRect(rect)) return;
    // Erasing paints the back colour over whatever the pen mode and opacity are, as QuickDraw's
    // erase does; a transparent hole would show black in a world without alpha.
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, kCGBlendModeCopy);
    CGContextSetAlpha(c, 1);
    CGContextSetRGBFillColor(c, unit(p->rgbBkColor.red), unit(p->rgbBkColor.green), unit(p->rgbBkColor.blue),
                             1);
    CGContextFillRect(c, Rect2CGRect(*rect, p));
    CGContextRestoreGState(c);
    CGContextFlush(c);
}

void _FrameRect(const Rect* rect) {
    GPortPtr p = cur();
    CGContextRef c = ctxOf(p);
    if (!c || _EmptyRect(rect)) return;
    // One row down and one column in: the stroke then covers the rectangle's outermost pixels.
    const Rect r{short(rect->top + 1), rect->left, rect->bottom, short(rect->right - 1)};
    // A rect of top 0, left 0, bottom 10, right 10 is stroked along top 1, left 0, bottom 10,
    // right 9.
    CGContextStrokeRect(c, Rect2CGRect(r, p));
}

void _PaintRect(const Rect* rect) {
    GPortPtr p = cur();
    CGContextRef c = ctxOf(p);
    if (!c || _EmptyRect(rect)) return;
    // The fill is whatever colour or pattern the context was given last, so directly after
    // _RGBBackColor it is the back colour.
    CGContextFillRect(c, Rect2CGRect(*rect, p));
}

void _FrameOval(const Rect* rect) {
    GPortPtr p = cur();
    CGContextRef c = ctxOf(p);
    if (!c || _EmptyRect(rect)) return;
    CGContextSaveGState(c);
    // Smoothing is turned on for this outline only; the restore brings back the context's own
    // setting.
    CGContextSetShouldAntialias(c, true);
    CGContextStrokeEllipseInRect(c, Rect2CGRect(*rect, p));
    CGContextRestoreGState(c);
}

void _PaintOval(const Rect* rect) {
    GPortPtr p = cur();
    CGContextRef c = ctxOf(p);
    if (!c || _EmptyRect(rect)) return;
    CGContextFillEllipseInRect(c, Rect2CGRect(*rect, p));
}

// Fails with -1 only when there is no current port; a port without a context or a null rect counts
// as success with nothing drawn.
OSStatus _DrawThemeFocusRect(const Rect* rect, Boolean) {
    GPortPtr p = cur();
    if (!p) return -1;
    if (!p->ctx || !rect) return 0;
    Rect grown{short(rect->top - 2), short(rect->left - 2), short(rect->bottom + 2), short(rect->right + 2)};
    CGRect r = Rect2CGRect(grown, p);
    // Takes back the 2 units added on each side above: a rect 10 wide grows to 14 and returns to
    // 10.
    r = CGRectMake(r.origin.x + 2, r.origin.y + 2, r.size.width - 4, r.size.height - 4);
    q7n::cg::drawFocusRing(p->ctx, r);
    return 0;
}

// Draws into the port passed in, not the current one, at one port unit per image pixel.
void _plotCIcon(GPortPtr port, CGImageRef image, Point where) {
    if (!port || !port->ctx || !image) return;
    const CGFloat w = CGFloat(CGImageGetWidth(image)), h = CGFloat(CGImageGetHeight(image));
    const CGPoint topLeft = Point2CGPoint(where, port);
    // The context's v axis points up and a rectangle starts at its lower edge, so the image height
    // is subtracted to make its top edge land on where.
    CGContextDrawImage(port->ctx, CGRectMake(topLeft.x, topLeft.y - h, w, h), image);
}

// Text.

CGSize _StringSize(ConstStr255Param text) {
    GPortPtr p = cur();
    if (!p) return CGSizeMake(0, 0);
    return q7n::cg::measureText(decodeText(text), q7n::qd::setTextAttribute(*p));
}

short _StringWidth(ConstStr255Param text) {
    // The fraction is dropped, so a measured width of 12.7 gives 12.
    return short(_StringSize(text).width);
}

void _DrawString(ConstStr255Param text) {
    GPortPtr p = cur();
    if (!p || !p->ctx || !text) return;
    const std::string utf8 = decodeText(text);
    if (utf8.empty()) return;
    const q7n::cg::TextStyle st = q7n::qd::setTextAttribute(*p);
    CGContextSaveGState(p->ctx);
    // The baseline starts at the pen, mapped as every other point of the port.
    q7n::cg::drawText(p->ctx, utf8, Point2CGPoint(p->pnLoc, p), st);
    CGContextRestoreGState(p->ctx);
    // Truncates the width as _StringWidth does, so the pen advances by the value that function
    // reports for the same text.
    p->pnLoc.h = short(p->pnLoc.h + short(q7n::cg::measureText(utf8, st).width));
}

// Wraps the low byte of ch in a Pascal string of length 1. A zero byte draws nothing, since
// decodeText stops at a NUL.
void _DrawChar(short ch) {
    const unsigned char s[2] = {1, static_cast<unsigned char>(ch)};
    _DrawString(s);
}

// Patterns.

const UInt8* get_QDPattern(short number) {
    // The returned eight bytes belong to the static table; callers must not free them.
    Patterns& p = patterns();
    for (std::size_t i = 0; i < kPatternNumbers.size(); ++i)
        if (kPatternNumbers[i] == number) return p.bytes[i].data();
    return p.bytes[11].data();
}

void _SetPenPat(short number) {
    GPortPtr p = cur();
    if (!p || !p->ctx) return;
    const RGBColor& c = p->rgbFgColor;
    // The fore colour is read at the moment of the call and handed over with the pattern bits.
    q7n::cg::setUncolouredPattern(p->ctx, get_QDPattern(number), unit(c.red), unit(c.green), unit(c.blue), 1);
}

// Only byte 0 of a pixel, its alpha, is cleared and the colour bytes stay, which suits the
// non-premultiplied alpha-first image that drawMask builds. Pixels must be four bytes wide.
void SetPenMode_RgnVim(vImage_Buffer* buffer, short number) {
    if (!buffer || !buffer->data) return;
    const UInt8* pat = get_QDPattern(number);
    auto* base = static_cast<unsigned char*>(buffer->data);
    for (vImagePixelCount y = 0; y < buffer->height; ++y) {
        unsigned char* row = base + y * buffer->rowBytes;
        // The pattern repeats every 8 rows and columns from the buffer's top left corner, not from
        // the port's origin.
        const UInt8 bits = pat[y % 8];
        // The highest bit is the leftmost pixel: x 0 tests bit 7 and x 9 tests bit 6. A row byte
        // of 0xAA keeps the even columns and clears the odd ones.
        for (vImagePixelCount x = 0; x < buffer->width; ++x)
            if (!((bits >> (7 - x % 8)) & 1)) row[x * 4] = 0;
    }
}
