// Regions: reading, writing and the algebra of the classic scan-line format.
//
// Inside this file a shape is a list of inversion lines (`Lines`): for each row where the shape
// changes, the row and the sorted columns where inside and outside swap against the row above.
// This is the classic format itself, held in ints so that offsets and insets can run past the
// 16-bit range before the result is cut to it. Invariants of a normalised `Lines`:
//  - rows strictly ascending, every line non-empty, its points strictly ascending;
//  - every line has an even number of points, and the exclusive-or of all lines is empty
//    (every span that opens also closes).
// The state of a row (its spans) is the exclusive-or of all lines at or above it; a state is
// held as its sorted boundary points [h0, h1, h2, h3 ...] meaning spans [h0, h1), [h2, h3) ...
// The lines between two states are their symmetric difference, so emitting a line only where
// the state changes gives the minimal form, and equal shapes give equal lines.
#include "platform/toolbox/regions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_raster_impl.h"

namespace {

thread_local OSErr tQDErr = noErr;

constexpr int kHeaderBytes = 10;
constexpr int kMaxRgnBytes = 32767;
// Highest coordinate that scan-line data can hold: 0x7FFF ends lines.
constexpr int kMaxDataCoord = kRgnEndMark - 1;
constexpr int kMinCoord = -32768;
constexpr int kMaxCoord = 32767;

bool rgnEmptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

struct Lines {
    std::vector<int> v;
    std::vector<std::size_t> off{0}; // line i holds pts[off[i] .. off[i + 1])
    std::vector<int> pts;

    std::size_t count() const { return v.size(); }
    bool empty() const { return v.empty(); }
    std::span<const int> line(std::size_t i) const {
        return std::span<const int>(pts).subspan(off[i], off[i + 1] - off[i]);
    }
    void add(int row, std::span<const int> p) {
        v.push_back(row);
        pts.insert(pts.end(), p.begin(), p.end());
        off.push_back(pts.size());
    }
    void popLine() {
        v.pop_back();
        off.pop_back();
        pts.resize(off.back());
    }
    bool operator==(const Lines&) const = default;
};

Lines rectLines(int left, int top, int right, int bottom) {
    Lines l;
    if (left >= right || top >= bottom) return l;
    const int p[2] = {left, right};
    l.add(top, p);
    l.add(bottom, p);
    return l;
}

// out = a xor b for two strictly ascending point lists.
void symDiff(std::span<const int> a, std::span<const int> b, std::vector<int>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) {
            out.push_back(a[i++]);
        } else if (b[j] < a[i]) {
            out.push_back(b[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    out.insert(out.end(), a.begin() + std::ptrdiff_t(i), a.end());
    out.insert(out.end(), b.begin() + std::ptrdiff_t(j), b.end());
}

// Drops pairs of equal points from a non-decreasing list, in place (a run of k equal points
// toggles k times, so only its parity counts).
void cancelPairs(std::vector<int>& p) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < p.size();) {
        std::size_t j = i;
        while (j < p.size() && p[j] == p[i]) ++j;
        if ((j - i) & 1) p[w++] = p[i];
        i = j;
    }
    p.resize(w);
}

enum class RgnOp { Union, Sect, Diff, Xor };

bool apply(RgnOp op, bool a, bool b) {
    switch (op) {
    case RgnOp::Union:
        return a || b;
    case RgnOp::Sect:
        return a && b;
    case RgnOp::Diff:
        return a && !b;
    case RgnOp::Xor:
        return a != b;
    }
    return false;
}

// The boundaries of op(a, b) for two states.
void combineStates(std::span<const int> a, std::span<const int> b, RgnOp op, std::vector<int>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    bool inA = false, inB = false, was = false;
    while (i < a.size() || j < b.size()) {
        int x = INT_MAX;
        if (i < a.size()) x = a[i];
        if (j < b.size()) x = std::min(x, b[j]);
        if (i < a.size() && a[i] == x) {
            inA = !inA;
            ++i;
        }
        if (j < b.size() && b[j] == x) {
            inB = !inB;
            ++j;
        }
        bool now = apply(op, inA, inB);
        if (now != was) {
            out.push_back(x);
            was = now;
        }
    }
}

// Walks the states of a shape line by line.
class Walker {
public:
    explicit Walker(const Lines& l) : l_(l) {}
    int nextV() const { return i_ < l_.count() ? l_.v[i_] : INT_MAX; }
    void advance() {
        symDiff(state_, l_.line(i_), tmp_);
        state_.swap(tmp_);
        ++i_;
    }
    std::span<const int> state() const { return state_; }

private:
    const Lines& l_;
    std::size_t i_ = 0;
    std::vector<int> state_, tmp_;
};

// Builds normalised lines from the states of ascending rows.
class Emitter {
public:
    void emit(int v, std::span<const int> state) {
        symDiff(prev_, state, diff_);
        if (diff_.empty()) return;
        out_.add(v, diff_);
        prev_.assign(state.begin(), state.end());
    }
    // Closes every open span at row v and hands over the result.
    Lines finish(int v) {
        emit(v, {});
        return std::move(out_);
    }

private:
    Lines out_;
    std::vector<int> prev_, diff_;
};

Lines combine(const Lines& a, const Lines& b, RgnOp op) {
    Walker wa(a), wb(b);
    Emitter e;
    std::vector<int> st;
    for (;;) {
        int v = std::min(wa.nextV(), wb.nextV());
        if (v == INT_MAX) break;
        if (wa.nextV() == v) wa.advance();
        if (wb.nextV() == v) wb.advance();
        combineStates(wa.state(), wb.state(), op, st);
        e.emit(v, st);
    }
    return e.finish(INT_MAX); // both states are empty here: nothing is left open
}

Lines shifted(Lines l, int dh, int dv) {
    for (int& v : l.v) v += dv;
    for (int& p : l.pts) p += dh;
    return l;
}

// Erosion (d > 0, with Sect) or dilation (d < 0, with Union) by a segment of 2|d| + 1 pixels
// along one axis, as a few shifted set operations: `acc` holds the rows (or columns) whose next
// accLen neighbours all (or any) lie in the shape, and grows by doubling.
Lines morph(const Lines& s, int d, bool horizontal) {
    if (d == 0 || s.empty()) return s;
    RgnOp op = d > 0 ? RgnOp::Sect : RgnOp::Union;
    long ad = d > 0 ? long(d) : -long(d);
    long len = 2 * ad + 1;
    auto shift = [&](const Lines& l, long by) {
        return horizontal ? shifted(l, int(by), 0) : shifted(l, 0, int(by));
    };
    Lines acc, pow = s;
    long accLen = 0, powLen = 1;
    while (len) {
        if (len & 1) {
            if (accLen == 0) {
                acc = pow;
            } else {
                acc = combine(acc, shift(pow, -accLen), op);
            }
            accLen += powLen;
        }
        len >>= 1;
        if (len) {
            pow = combine(pow, shift(pow, -powLen), op);
            powLen *= 2;
        }
        if (acc.empty() && accLen) break; // an erosion that has vanished stays empty
    }
    return shift(acc, ad);
}

struct Bounds {
    int top = INT_MAX, left = INT_MAX, bottom = INT_MIN, right = INT_MIN;
};

Bounds boundsOf(const Lines& l) {
    Bounds b;
    if (l.empty()) return b;
    b.top = l.v.front();
    b.bottom = l.v.back();
    for (int p : l.pts) {
        b.left = std::min(b.left, p);
        b.right = std::max(b.right, p);
    }
    return b;
}

bool isRect(const Lines& l) {
    return l.count() == 2 && l.line(0).size() == 2 && std::ranges::equal(l.line(0), l.line(1));
}

Rect toRect(const Bounds& b) {
    return Rect{short(b.top), short(b.left), short(b.bottom), short(b.right)};
}

// ---------------------------------------------------------------------------------------------
// Reading handles.

Handle rgnAsHandle(RgnHandle r) {
    return reinterpret_cast<Handle>(r);
}

UInt16 readWord(const char* p) {
    UInt16 w;
    std::memcpy(&w, p, 2);
    return w;
}

enum class Read { ok, damaged };

// The classic data of a handle (a region or any handle holding one) as normalised lines.
Read readLines(Handle h, Lines& out) {
    out.v.clear();
    out.off.assign(1, 0);
    out.pts.clear();
    if (!h) return Read::damaged;
    Size hs = GetHandleSize(h);
    if (hs < 2 || !*h) return Read::damaged;
    const char* base = *h;
    UInt16 rgnSize = readWord(base);
    if (rgnSize == 0) return Read::ok; // the mask layer's empty form
    if (rgnSize < kHeaderBytes || Size(rgnSize) > hs || (rgnSize & 1)) return Read::damaged;
    Rect bbox;
    std::memcpy(&bbox, base + 2, sizeof(Rect));
    if (rgnSize == kHeaderBytes) {
        out = rectLines(bbox.left, bbox.top, bbox.right, bbox.bottom);
        return Read::ok;
    }
    const std::size_t n = std::size_t(rgnSize - kHeaderBytes) / 2;
    const char* data = base + kHeaderBytes;
    auto word = [&](std::size_t i) { return short(readWord(data + 2 * i)); };
    std::size_t pos = 0;
    int prevV = INT_MIN;
    // Every region operation reads its operands here: the scratch of a line and of the closing
    // check stays with the thread instead of a fresh block for each read.
    thread_local std::vector<int> line;
    line.clear();
    // n words hold at most n points and n / 2 rows.
    out.v.reserve(n / 2);
    out.off.reserve(n / 2 + 1);
    out.pts.reserve(n);
    for (;;) {
        if (pos >= n) return Read::damaged; // no closing mark inside rgnSize
        short v = word(pos++);
        if (v == kRgnEndMark) break;
        if (v <= prevV) return Read::damaged;
        prevV = v;
        line.clear();
        for (;;) {
            if (pos >= n) return Read::damaged;
            short p = word(pos++);
            if (p == kRgnEndMark) break;
            if (!line.empty() && p < line.back()) return Read::damaged;
            line.push_back(p);
        }
        if (line.size() & 1) return Read::damaged;
        cancelPairs(line);
        if (!line.empty()) out.add(v, line);
    }
    // Every span must close: each column must toggle an even number of times in all. A column's
    // parity is one bit of a table over every 16-bit column; the second walk reads each bit and
    // clears it again, so that the table is all zeros between reads.
    thread_local std::vector<std::uint64_t> parity(std::size_t(1) << 10);
    auto bit = [](int column) {
        const unsigned i = unsigned(column - SHRT_MIN);
        return std::pair{std::size_t(i >> 6), std::uint64_t(1) << (i & 63u)};
    };
    for (int p : out.pts) {
        const auto [at, mask] = bit(p);
        parity[at] ^= mask;
    }
    bool open = false;
    for (int p : out.pts) {
        const auto [at, mask] = bit(p);
        open = open || (parity[at] & mask) != 0;
        parity[at] &= ~mask;
    }
    if (open) {
        out = Lines{};
        return Read::damaged;
    }
    return Read::ok;
}

// A region in the 10-byte form (empty or rectangle), read without building lines: the common
// case of clip and visible regions. False for every other form, damaged ones included.
bool peekRect(RgnHandle rgn, Rect& r) {
    if (!rgn) return false;
    Handle h = rgnAsHandle(rgn);
    if (GetHandleSize(h) < kHeaderBytes || readWord(*h) != kHeaderBytes) return false;
    std::memcpy(&r, *h + 2, sizeof(Rect));
    if (rgnEmptyRect(r)) r = Rect{0, 0, 0, 0};
    return true;
}

bool readRgn(RgnHandle rgn, Lines& out) {
    if (readLines(rgnAsHandle(rgn), out) == Read::ok) return true;
    tQDErr = paramErr;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writing handles.

OSErr writeWords(RgnHandle rgn, const std::vector<short>& words) {
    if (!rgn) return paramErr;
    Handle h = rgnAsHandle(rgn);
    Size bytes = Size(words.size() * 2);
    SetHandleSize(h, bytes);
    if (OSErr e = MemError(); e != noErr) return e == nilHandleErr ? OSErr(paramErr) : e;
    std::memcpy(*h, words.data(), std::size_t(bytes));
    return noErr;
}

OSErr writeRect(RgnHandle rgn, const Rect& r) {
    Rect b = rgnEmptyRect(r) ? Rect{0, 0, 0, 0} : r;
    std::vector<short> w{short(kHeaderBytes), b.top, b.left, b.bottom, b.right};
    return writeWords(rgn, w);
}

OSErr writeEmpty(RgnHandle rgn) {
    return writeRect(rgn, Rect{0, 0, 0, 0});
}

// Writes a normalised shape; sets and returns QDError's value.
OSErr writeLines(RgnHandle rgn, Lines l) {
    auto clampC = [](int c) { return std::clamp(c, kMinCoord, kMaxCoord); };
    OSErr err;
    if (l.empty()) {
        err = writeEmpty(rgn);
    } else if (Bounds b = boundsOf(l); isRect(l)) {
        err = writeRect(rgn, Rect{short(clampC(b.top)), short(clampC(b.left)), short(clampC(b.bottom)),
                                  short(clampC(b.right))});
    } else {
        if (b.top < kMinCoord || b.left < kMinCoord || b.bottom > kMaxDataCoord || b.right > kMaxDataCoord) {
            l = combine(l, rectLines(kMinCoord, kMinCoord, kMaxDataCoord, kMaxDataCoord), RgnOp::Sect);
            b = boundsOf(l);
        }
        if (l.empty()) {
            err = writeEmpty(rgn);
        } else if (isRect(l)) {
            err = writeRect(rgn, toRect(b));
        } else {
            std::size_t bytes = kHeaderBytes + 2 * (l.pts.size() + 2 * l.count() + 1);
            if (bytes > std::size_t(kMaxRgnBytes)) {
                OSErr e = writeEmpty(rgn);
                err = e == noErr ? OSErr(regionTooBigErr) : e;
            } else {
                std::vector<short> w;
                w.reserve(bytes / 2);
                w.push_back(short(bytes));
                Rect r = toRect(b);
                w.insert(w.end(), {r.top, r.left, r.bottom, r.right});
                for (std::size_t i = 0; i < l.count(); ++i) {
                    w.push_back(short(l.v[i]));
                    for (int p : l.line(i)) w.push_back(short(p));
                    w.push_back(kRgnEndMark);
                }
                w.push_back(kRgnEndMark);
                err = writeWords(rgn, w);
            }
        }
    }
    tQDErr = err;
    return err;
}

// The pixel test of a shape: the parity of the points at or left of h on lines at or above v.
bool contains(const Lines& l, int h, int v) {
    bool in = false;
    for (std::size_t i = 0; i < l.count() && l.v[i] <= v; ++i)
        for (int p : l.line(i)) {
            if (p > h) break;
            in = !in;
        }
    return in;
}

long rgnMapCoord(long c, long fromLo, long fromSize, long toLo, long toSize) {
    return toLo + (c - fromLo) * toSize / fromSize;
}

} // namespace

OSErr QDError() {
    return tQDErr;
}

RgnHandle NewRgn() {
    auto rgn = reinterpret_cast<RgnHandle>(NewHandleClear(kHeaderBytes));
    if (rgn) (**rgn).rgnSize = kHeaderBytes;
    tQDErr = rgn ? noErr : memFullErr;
    return rgn;
}

void DisposeRgn(RgnHandle rgn) {
    DisposeHandle(rgnAsHandle(rgn));
    tQDErr = noErr;
}

void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
    Lines l;
    if (!readRgn(srcRgn, l)) return;
    writeLines(dstRgn, std::move(l));
}

void SetEmptyRgn(RgnHandle rgn) {
    tQDErr = writeEmpty(rgn);
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    tQDErr = writeRect(rgn, Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* r) {
    if (!r) {
        tQDErr = paramErr;
        return;
    }
    SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
    Lines l;
    if (!readRgn(rgn, l)) return;
    writeLines(rgn, shifted(std::move(l), dh, dv));
}

void InsetRgn(RgnHandle rgn, short dh, short dv) {
    Lines l;
    if (!readRgn(rgn, l)) return;
    writeLines(rgn, morph(morph(l, dh, true), dv, false));
}

namespace {
void setOp(RgnHandle a, RgnHandle b, RgnHandle dst, RgnOp op) {
    Lines la, lb;
    if (!readRgn(a, la) || !readRgn(b, lb)) return;
    writeLines(dst, combine(la, lb, op));
}
} // namespace

void SectRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    setOp(srcRgnA, srcRgnB, dstRgn, RgnOp::Sect);
}
void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    setOp(srcRgnA, srcRgnB, dstRgn, RgnOp::Union);
}
void DiffRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    setOp(srcRgnA, srcRgnB, dstRgn, RgnOp::Diff);
}
void XorRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    setOp(srcRgnA, srcRgnB, dstRgn, RgnOp::Xor);
}

Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
    Lines l;
    if (!r) {
        tQDErr = paramErr;
        return kFalse;
    }
    if (!readRgn(rgn, l)) return kFalse;
    tQDErr = noErr;
    if (rgnEmptyRect(*r)) return kFalse;
    Lines s = combine(l, rectLines(r->left, r->top, r->right, r->bottom), RgnOp::Sect);
    return s.empty() ? kFalse : kTrue;
}

Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB) {
    Lines a, b;
    if (!readRgn(rgnA, a) || !readRgn(rgnB, b)) return kFalse;
    tQDErr = noErr;
    return a == b ? kTrue : kFalse;
}

Boolean EmptyRgn(RgnHandle rgn) {
    tQDErr = noErr;
    if (Rect r; peekRect(rgn, r)) return rgnEmptyRect(r) ? kTrue : kFalse;
    Lines l;
    if (!readRgn(rgn, l)) return kTrue;
    tQDErr = noErr;
    return l.empty() ? kTrue : kFalse;
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
    tQDErr = noErr;
    if (Rect r; peekRect(rgn, r))
        return (pt.v >= r.top && pt.v < r.bottom && pt.h >= r.left && pt.h < r.right) ? kTrue : kFalse;
    Lines l;
    if (!readRgn(rgn, l)) return kFalse;
    tQDErr = noErr;
    return contains(l, pt.h, pt.v) ? kTrue : kFalse;
}

void MapRgn(RgnHandle rgn, const Rect* srcRect, const Rect* dstRect) {
    if (!srcRect || !dstRect || rgnEmptyRect(*srcRect)) {
        tQDErr = paramErr;
        return;
    }
    Lines l;
    if (!readRgn(rgn, l)) return;
    if (rgnEmptyRect(*dstRect)) {
        tQDErr = writeEmpty(rgn);
        return;
    }
    const long fw = srcRect->right - srcRect->left, fh = srcRect->bottom - srcRect->top;
    const long tw = dstRect->right - dstRect->left, th = dstRect->bottom - dstRect->top;
    // The mapping keeps order, so lines stay ascending; lines and points that land together
    // merge by exclusive-or, which is what their toggles amount to.
    Lines m;
    std::vector<int> pts, merged;
    for (std::size_t i = 0; i < l.count(); ++i) {
        int v = int(rgnMapCoord(l.v[i], srcRect->top, fh, dstRect->top, th));
        pts.clear();
        for (int p : l.line(i)) pts.push_back(int(rgnMapCoord(p, srcRect->left, fw, dstRect->left, tw)));
        cancelPairs(pts);
        if (!m.empty() && m.v.back() == v) {
            symDiff(m.line(m.count() - 1), pts, merged);
            m.popLine();
            pts.swap(merged);
        }
        if (!pts.empty()) m.add(v, pts);
    }
    writeLines(rgn, std::move(m));
}

OSErr BitMapToRegion(RgnHandle region, const BitMap* bMap) {
    if (!region || !bMap) return tQDErr = paramErr;
    const Rect& b = bMap->bounds;
    if (rgnEmptyRect(b)) return tQDErr = writeEmpty(region);
    const long width = long(b.right) - b.left;
    if (!bMap->baseAddr || bMap->rowBytes < (width + 7) / 8) return tQDErr = paramErr;
    Emitter e;
    std::vector<int> st;
    for (int y = b.top; y < b.bottom; ++y) {
        const auto* row = reinterpret_cast<const UInt8*>(bMap->baseAddr) + long(y - b.top) * bMap->rowBytes;
        st.clear();
        bool in = false;
        for (long x = 0; x < width;) {
            UInt8 byte = row[x >> 3];
            // Whole bytes that continue the current run are skipped at once.
            if ((x & 7) == 0 && x + 8 <= width && byte == (in ? 0xFF : 0x00)) {
                x += 8;
                continue;
            }
            bool bit = (byte >> (7 - (x & 7))) & 1;
            if (bit != in) {
                st.push_back(int(b.left + x));
                in = bit;
            }
            ++x;
        }
        if (in) st.push_back(b.right);
        e.emit(y, st);
    }
    return writeLines(region, e.finish(b.bottom));
}

OSStatus HandleToRgn(Handle oldRegion, RgnHandle region) {
    Lines l;
    if (!region || readLines(oldRegion, l) != Read::ok) return tQDErr = paramErr;
    return writeLines(region, std::move(l));
}

Boolean IsRegionRectangular(RgnHandle region) {
    Lines l;
    if (!readRgn(region, l)) return kFalse;
    tQDErr = noErr;
    return (l.empty() || isRect(l)) ? kTrue : kFalse;
}

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
    if (!bounds) {
        tQDErr = paramErr;
        return bounds;
    }
    // The bounds come from the shape itself, so that data written elsewhere with loose or
    // wrong bounds still answers truly.
    tQDErr = noErr;
    if (peekRect(region, *bounds)) return bounds;
    Lines l;
    *bounds = Rect{0, 0, 0, 0};
    if (!readRgn(region, l)) return bounds;
    tQDErr = noErr;
    if (!l.empty()) *bounds = toRect(boundsOf(l));
    return bounds;
}

namespace q7n::rgn {

void forEachRow(RgnHandle rgn, const std::function<void(short v, std::span<const Span> spans)>& f) {
    Lines l;
    if (!readRgn(rgn, l)) return;
    tQDErr = noErr;
    Walker w(l);
    std::vector<Span> spans;
    for (std::size_t i = 0; i < l.count(); ++i) {
        w.advance();
        auto st = w.state();
        if (st.empty()) continue;
        spans.clear();
        for (std::size_t k = 0; k + 1 < st.size(); k += 2)
            spans.push_back(Span{short(st[k]), short(st[k + 1])});
        for (int v = l.v[i]; v < l.v[i + 1]; ++v) f(short(v), spans);
    }
}

bool rectangularBounds(RgnHandle rgn, Rect& bounds) {
    if (!peekRect(rgn, bounds)) return false;
    tQDErr = noErr;
    return true;
}

RowCursor::RowCursor(RgnHandle rgn) {
    tQDErr = noErr;
    if (Rect r; peekRect(rgn, r)) {
        bbox_ = r;
        rect_ = !rgnEmptyRect(r);
        if (rect_) cur_.push_back(Span{r.left, r.right});
        return;
    }
    Lines l;
    if (!readRgn(rgn, l)) return;
    tQDErr = noErr;
    if (l.empty()) return;
    Bounds b = boundsOf(l);
    bbox_ = toRect(b);
    if (isRect(l)) {
        rect_ = true;
        cur_.push_back(Span{bbox_.left, bbox_.right});
        return;
    }
    data_.reserve(l.pts.size() + 2 * l.count());
    std::size_t widest = 0, open = 0;
    for (std::size_t i = 0; i < l.count(); ++i) {
        data_.push_back(short(l.v[i]));
        for (int p : l.line(i)) data_.push_back(short(p));
        data_.push_back(kRgnEndMark);
        open += l.line(i).size();
        widest = std::max(widest, open);
    }
    // Room for the widest state, so that no row allocates.
    cur_.reserve(widest / 2 + 1);
    out_.reserve(widest / 2 + 1);
}

void RowCursor::restart() {
    pos_ = 0;
    cur_.clear();
}

void RowCursor::applyLine() {
    // out = cur xor line, walking cur as its flat list of boundaries.
    std::size_t p = pos_ + 1;
    const std::size_t n = cur_.size() * 2;
    auto at = [&](std::size_t k) { return (k & 1) ? cur_[k >> 1].h1 : cur_[k >> 1].h0; };
    out_.clear();
    short pending = 0;
    bool half = false;
    auto put = [&](short x) {
        if (half) {
            out_.push_back(Span{pending, x});
        } else {
            pending = x;
        }
        half = !half;
    };
    std::size_t k = 0;
    while (k < n && data_[p] != kRgnEndMark) {
        short a = at(k), b = data_[p];
        if (a < b) {
            put(a);
            ++k;
        } else if (b < a) {
            put(b);
            ++p;
        } else {
            ++k;
            ++p;
        }
    }
    for (; k < n; ++k) put(at(k));
    for (; data_[p] != kRgnEndMark; ++p) put(data_[p]);
    cur_.swap(out_);
    pos_ = p + 1;
}

std::span<const Span> RowCursor::row(short v) {
    if (rect_) {
        if (v >= bbox_.top && v < bbox_.bottom) return cur_;
        return {};
    }
    if (started_ && v < lastV_) restart();
    started_ = true;
    lastV_ = v;
    while (pos_ < data_.size() && data_[pos_] <= v) applyLine();
    return cur_;
}

OSErr setFromRows(RgnHandle rgn, std::span<const std::pair<short, std::vector<Span>>> rows) {
    if (!rgn) return tQDErr = paramErr;
    Emitter e;
    std::vector<int> st;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [v, spans] = rows[i];
        if (i > 0 && v <= rows[i - 1].first) return tQDErr = paramErr;
        st.clear();
        for (const Span& s : spans) {
            if (s.h0 >= s.h1) continue;
            if (!st.empty() && s.h0 < st.back()) return tQDErr = paramErr;
            if (!st.empty() && s.h0 == st.back()) {
                st.back() = s.h1; // touching spans join
            } else {
                st.push_back(s.h0);
                st.push_back(s.h1);
            }
        }
        e.emit(v, st);
        if (i + 1 == rows.size() || rows[i + 1].first != v + 1) e.emit(v + 1, {});
    }
    return writeLines(rgn, e.finish(INT_MAX));
}

OSErr setFromOutline(RgnHandle rgn, std::span<const Edge> edges) {
    if (!rgn) return tQDErr = paramErr;
    struct Active {
        int yTop, yBot, xTop, xBot;
    };
    std::vector<Active> all;
    for (const Edge& e : edges) {
        if (e.from.v == e.to.v) continue; // horizontal edges never cross a row's grid line
        if (e.from.v < e.to.v) {
            all.push_back(Active{e.from.v, e.to.v, e.from.h, e.to.h});
        } else {
            all.push_back(Active{e.to.v, e.from.v, e.to.h, e.from.h});
        }
    }
    if (all.empty()) return tQDErr = writeEmpty(rgn);
    std::ranges::sort(all, {}, &Active::yTop);
    int yMax = INT_MIN;
    for (const Active& a : all) yMax = std::max(yMax, a.yBot);
    Emitter em;
    std::vector<Active> active;
    std::vector<int> xs;
    std::size_t next = 0;
    for (int v = all.front().yTop; v < yMax; ++v) {
        while (next < all.size() && all[next].yTop <= v) active.push_back(all[next++]);
        std::erase_if(active, [v](const Active& a) { return a.yBot <= v; });
        xs.clear();
        for (const Active& a : active) {
            // x where the edge meets the grid line y = v, rounded up to a whole column.
            long num = long(v - a.yTop) * (a.xBot - a.xTop);
            long den = a.yBot - a.yTop;
            long q = num / den;
            if (num % den != 0 && num > 0) ++q;
            xs.push_back(int(a.xTop + q));
        }
        std::ranges::sort(xs);
        cancelPairs(xs);                  // crossings at the same column cancel under the even-odd rule
        if (xs.size() & 1) xs.pop_back(); // an open outline: its last crossing closes nothing
        em.emit(v, xs);
    }
    return writeLines(rgn, em.finish(yMax));
}

} // namespace q7n::rgn
