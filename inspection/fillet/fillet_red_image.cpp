#include "inspection/fillet/fillet_red_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

struct Map16 {
    PixBases pb{};
    bool ok = false;
};

Map16 map16(GWorldPtr w) {
    Map16 m;
    if (!w) return m;
    PixMapHandle pm = GetGWorldPixMap(w);
    if (!pm || GetPixDepth(pm) != 16) return m;
    newSetPixBaseParam(pm, &m.pb);
    m.ok = m.pb.baseAddr != nullptr;
    return m;
}

Rect meet(Rect a, const Rect& b) {
    a.top = std::max(a.top, b.top);
    a.left = std::max(a.left, b.left);
    a.bottom = std::min(a.bottom, b.bottom);
    a.right = std::min(a.right, b.right);
    return a;
}

bool empty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Byte offset of pixel x of a row whose pixel 0 would lie at the row pointer.
inline std::ptrdiff_t at(const PixBases& pb, int x) {
    return std::ptrdiff_t(x - pb.bounds.left) * 2;
}

// One run of pixels of a row without the third world: the fillet channel's absolute difference
// written into b, the widened differences summed. Plain loads and shifts, so that the compiler can
// keep whole vectors of pixels in flight.
template <bool Blue>
long redRun(const UInt8* pa, UInt8* pb, int x0, int x1, const PixBases& a, const PixBases& b) {
    const UInt8* sa = pa + at(a, x0);
    UInt8* sb = pb + at(b, x0);
    const int n = x1 - x0;
    UInt32 sum = 0;
    for (int i = 0; i < n; ++i) {
        // Each big-endian pixel read in host order (little-endian): red lies in bits 2 to 6 of the
        // word, blue in bits 8 to 12. Whole words keep the loop open to vector instructions.
        UInt16 wa, wb;
        std::memcpy(&wa, sa + 2 * i, 2);
        std::memcpy(&wb, sb + 2 * i, 2);
        const int shift = Blue ? 8 : 2;
        const int va = (wa >> shift) & 31;
        const int vb = (wb >> shift) & 31;
        const int d = va > vb ? va - vb : vb - va;
        const UInt16 out = UInt16(d << shift);
        std::memcpy(sb + 2 * i, &out, 2);
        sum += Blue ? UInt32(d) : UInt32((d << 3) | (d >> 2));
    }
    return long(sum);
}

long redRunWithThird(const UInt8* pa, UInt8* pb, const UInt8* pc, int x0, int x1, const PixBases& a,
                     const PixBases& b, const PixBases& c, bool blue, UInt16 div) {
    const int shift = blue ? 0 : 10;
    const UInt8* sa = pa + at(a, x0);
    UInt8* sb = pb + at(b, x0);
    const UInt8* sc = pc + at(c, x0);
    long sum = 0;
    for (int i = 0; i < x1 - x0; ++i) {
        int va = (load16(sa + 2 * i) >> shift) & 31;
        if (const UInt16 vc = load16(sc + 2 * i); vc != 0) va |= (vc / div) & 31;
        const int vb = (load16(sb + 2 * i) >> shift) & 31;
        const int d = va > vb ? va - vb : vb - va;
        store16(sb + 2 * i, UInt16(d << shift));
        sum += blue ? d : ((d << 3) | (d >> 2));
    }
    return sum;
}

} // namespace

long SubRedBits(GWorldPtr a, GWorldPtr b, GWorldPtr c, DiffCell* cells, short divisor) {
    const Map16 ma = map16(a), mb = map16(b), mc = map16(c);
    if (!ma.ok || !mb.ok || !cells || !cells->diff) return 0;
    const SInt32 n = std::clamp<SInt32>(cells->count, 0, kDiffCellMax);
    std::memset(cells->diff, 0, sizeof(SInt32) * std::size_t(n));
    if (cells->pictureRGB) std::memset(cells->pictureRGB, 0, sizeof(SInt32) * 3 * std::size_t(n));
    if (cells->captureRGB) std::memset(cells->captureRGB, 0, sizeof(SInt32) * 3 * std::size_t(n));
    if (n == 0 || cells->columns <= 0 || cells->rows <= 0) return 0;

    const Rect origin = ma.pb.bounds;
    Rect r = meet(origin, mb.pb.bounds);
    if (mc.ok) r = meet(r, mc.pb.bounds);
    if (empty(r)) return 0;
    const bool blue = gSideLedIsBlue != 0;
    const UInt16 div = UInt16(divisor > 0 ? divisor : 1);
    const SInt32 cw = std::max<SInt32>(1, cells->cellWidth), ch = std::max<SInt32>(1, cells->cellHeight);

    // The column of cells each pixel column falls in, so that the rows run cell by cell.
    std::vector<std::pair<int, int>> runs; // [first x, end x) of each cell column met
    for (int x = r.left; x < r.right;) {
        const SInt32 col = std::min<SInt32>((x - origin.left) / cw, cells->columns - 1);
        const int end =
            col == cells->columns - 1 ? int(r.right) : std::min<int>(r.right, origin.left + (col + 1) * cw);
        runs.emplace_back(x, end);
        x = end;
    }
    long total = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const SInt32 row = std::min<SInt32>((y - origin.top) / ch, cells->rows - 1);
        const UInt8* pa = reinterpret_cast<const UInt8*>(pixAddr(&ma.pb, ma.pb.bounds.left, y));
        UInt8* pb = reinterpret_cast<UInt8*>(pixAddr(&mb.pb, mb.pb.bounds.left, y));
        const UInt8* pc =
            mc.ok ? reinterpret_cast<const UInt8*>(pixAddr(&mc.pb, mc.pb.bounds.left, y)) : nullptr;
        SInt32* rowCells = cells->diff + row * cells->columns;
        for (const auto& [x0, x1] : runs) {
            const SInt32 col = std::min<SInt32>((x0 - origin.left) / cw, cells->columns - 1);
            const long sum = pc ? redRunWithThird(pa, pb, pc, x0, x1, ma.pb, mb.pb, mc.pb, blue, div)
                                : (blue ? redRun<true>(pa, pb, x0, x1, ma.pb, mb.pb)
                                        : redRun<false>(pa, pb, x0, x1, ma.pb, mb.pb));
            rowCells[col] += SInt32(sum);
            total += sum;
        }
    }
    return total;
}

void StatisticsFilletRed(GWorldPtr source, GWorldPtr sum) {
    const Map16 ms = map16(source), mt = map16(sum);
    if (!ms.ok || !mt.ok) return;
    const Rect r = meet(ms.pb.bounds, mt.pb.bounds);
    if (empty(r)) return;
    const int shift = gSideLedIsBlue ? 0 : 10;
    for (int y = r.top; y < r.bottom; ++y) {
        const UInt8* ps = reinterpret_cast<const UInt8*>(pixAddr(&ms.pb, r.left, y));
        UInt8* pt = reinterpret_cast<UInt8*>(pixAddr(&mt.pb, r.left, y));
        for (int x = r.left; x < r.right; ++x, ps += 2, pt += 2)
            store16(pt, UInt16(load16(pt) + UInt16(((load16(ps) >> shift) & 31) - 16)));
    }
}

void DisplayFilletBlendCopy(GWorldPtr source, GWorldPtr target, Rect from, Rect to) {
    if (!source || !target) return;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(target, nullptr);
    const RGBColor colour = gSideLedIsBlue ? RGBColor{0, 0, 65535} : RGBColor{65535, 0, 0};
    OpColor(&colour);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(target)), &from, &to, blend, nullptr);
    const RGBColor white{65535, 65535, 65535};
    OpColor(&white);
    SetGWorld(savedPort, savedDevice);
}

void DisplayFillte(OBJ** obj, Rect rect, GWorldPtr source, GWorldPtr target) {
    if (!source || !target || empty(rect)) return;
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 16, &rect, nullptr, nullptr, 0) != noErr || !work) return;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(work)), &rect, &rect, srcCopy, nullptr);
    q7n::inspection::fillet::filletHooks().filtering(work, rect, nullptr, obj, 0);
    DisplayFilletBlendCopy(work, target, rect, rect);
    DisposeGWorld(work);
}
