/*
 * Paints the connected area around a seed directly in the pixels. A run of matching pixels is
 * found, painted and counted, then the rows above and below it are searched for more runs; 16-bit
 * fills remember these as seeds in a fixed array, 32-bit and edge fills as frames that imitate
 * recursion. A caller binds pixels and limit with SetUp, then a colour call resets count and
 * fillRect, sets target and paint, runs the fill and reports the bounds. The group fills match
 * within a tolerance and rely on the painted mark to tell finished pixels from waiting ones. The
 * marks stay in the pixels until they are cleared.
 */
#include "imaging/fill/seed_fill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

// The leading octal 023 is 19, the number of characters that follow; a changed text needs a
// changed length byte.
const unsigned char kColorFillStackOver[] = "\023ColorFill StackOver";

namespace {

constexpr int kSeedSlots = 16384;     // entries of the 16-bit fills' seed stack
// Tested before a push, so the highest index written is 16382.
constexpr int kSeedsInUse = 16383;    // a push beyond this many pending seeds throws
constexpr UInt32 kNestLimit = 0x4000; // nesting deeper than this cuts the 32-bit fills off

// Coordinates are narrowed to 16 bits, which suffices because seeds lie inside a Rect, whose sides
// are 16-bit too.
struct Seed {
    short v;
    short h;
};

// Stored (big-endian) form of a host-order 16-bit value and back.
inline UInt16 toStored16(UInt16 v) {
    // Swapping is its own inverse, so the same function serves both directions. On a little-endian
    // host 0x7C00 becomes 0x007C, the value a plain memory read of that pixel gives.
    return std::endian::native == std::endian::little ? UInt16((v >> 8) | (v << 8)) : v;
}
inline UInt16 fromStored16(UInt16 s) {
    return toStored16(s);
}
inline UInt32 toStored32(UInt32 v) {
    if constexpr (std::endian::native == std::endian::little) {
        // On a little-endian host 0x00FF8040 becomes 0x4080FF00.
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    } else {
        return v;
    }
}
inline UInt32 fromStored32(UInt32 s) {
    return toStored32(s);
}

// The result is indexed by the map's own column numbers, so T must be as wide as one pixel of the
// map.
template <class T> inline T* rowOf(const PixBases& pb, int v) {
    // The row's pixel 0 of the map's own coordinates.
    return reinterpret_cast<T*>(pixAddr(&pb, 0, v));
}
template <class T> inline T rd(const T* row, int h) {
    T t;
    // Copied bytewise, so the read depends on neither the alignment of the pixel nor the type the
    // memory was written as.
    std::memcpy(&t, row + h, sizeof t);
    return t;
}
template <class T> inline void wr(T* row, int h, T v) {
    std::memcpy(row + h, &v, sizeof v);
}

[[noreturn]] void throwStackOver() {
    // The thrown type is the pointer, not the array; handlers have to catch const unsigned char*
    // to match.
    throw static_cast<const unsigned char*>(kColorFillStackOver);
}

// The scanline fill with a seed stack. In tells whether a stored pixel belongs to the area;
// paint is the stored value written. Runs are drawn as dots or, with runLines, as one line each.
template <class T, class In> void scanFill(CMyFill& f, long h, long v, T paint, In in, bool runLines) {
    const Rect lim = f.clippedLimit();
    // A painted pixel that still belonged to the area would be taken again and again.
    if (in(paint)) return;
    // This takes 64 KB of the call stack (16384 seeds of 4 bytes). It is left uninitialised, as
    // entries at or above sp are not read.
    std::array<Seed, kSeedSlots> stack;
    int sp = 0;
    const int c8 = f.connect8 ? 1 : 0;
    long ch = h, cv = v;
    for (;;) {
        // Can fail for the caller's seed only: the seeds pushed below are already kept within the
        // limit.
        if (ch >= lim.left && ch < lim.right && cv >= lim.top && cv < lim.bottom) {
            T* row = rowOf<T>(f.pb, int(cv));
            f.pb.pixPtr = reinterpret_cast<Ptr>(row + ch);
            // A seed may have been painted over from another run since it was pushed; it then
            // fails here and is dropped without being counted twice.
            if (in(rd(row, int(ch)))) {
                int L = int(ch);
                while (L > lim.left && in(rd(row, L - 1))) --L;
                int R = int(ch) + 1;
                while (R < lim.right && in(rd(row, R))) ++R;
                // With 8-connection the search reaches one column past each end, but not past the
                // limit. A run of columns 4 to 7 (L = 4, R = 8) looks at columns 3 to 8; with
                // 4-connection, at 4 to 7.
                const int x0 = L > lim.left ? L - c8 : L;
                const int x1 = R < lim.right ? R + c8 : R;
                T* above = cv > lim.top ? rowOf<T>(f.pb, int(cv - 1)) : nullptr;
                T* below = cv < lim.bottom - 1 ? rowOf<T>(f.pb, int(cv + 1)) : nullptr;
                for (int x = L; x < R; ++x) wr(row, x, paint);
                // The two ends are enough to widen the bounds, since the pixels between them share
                // the row.
                f.widen(L, int(cv));
                f.widen(R - 1, int(cv));
                f.count += R - L;
                if (f.drawDots) {
                    if (runLines) {
                        f.runLine(L, R, int(cv));
                    } else {
                        for (int x = L; x < R; ++x) f.dot(x, int(cv));
                    }
                }
                // One seed per stretch of matching pixels above and below; at each column the
                // row above is looked at before the row below.
                bool upSeeded = false, downSeeded = false;
                // Pushes a seed at the first matching column of a stretch and rearms at the first
                // column that does not match. If columns 3, 4 and 6 match, seeds go to 3 and 6;
                // column 4 is reached when the run from 3 is extended.
                auto look = [&](T* nb, int x, short nv, bool& seeded) {
                    if (in(rd(nb, x))) {
                        if (!seeded) {
                            // Throwing here leaves the runs painted so far in the pixels, and
                            // count and fillRect include them.
                            if (sp >= kSeedsInUse) throwStackOver();
                            stack[sp++] = Seed{nv, short(x)};
                            seeded = true;
                        }
                    } else {
                        seeded = false;
                    }
                };
                if (above && below) {
                    for (int x = x0; x < x1; ++x) {
                        look(above, x, short(cv - 1), upSeeded);
                        look(below, x, short(cv + 1), downSeeded);
                    }
                } else if (above) {
                    for (int x = x0; x < x1; ++x) look(above, x, short(cv - 1), upSeeded);
                } else if (below) {
                    for (int x = x0; x < x1; ++x) look(below, x, short(cv + 1), downSeeded);
                }
            }
        }
        if (sp == 0) break;
        // The newest seed is taken first, so the array holds just the branches still waiting.
        --sp;
        cv = stack[sp].v;
        ch = stack[sp].h;
    }
}

// The recursive run fill on an explicit stack, visiting neighbours in the order of the recursion:
// the row above from L - ext to R + ext - 1, then the row below. With edge, the end pixels of each
// run take edgePaint, only interior pixels count, and neighbours are the interior columns.
template <class T, class In>
void runFill(CMyFill& f, long h, long v, T paint, In in, bool runLines, bool edgeMode, T edgePaint) {
    const Rect lim = f.clippedLimit();
    // In edge mode both paints must fall outside the area, because either one could otherwise be
    // matched again.
    if (in(paint) || (edgeMode && in(edgePaint))) return;
    // One suspended run: L and R are its ends (R exclusive), x the next neighbour column, end the
    // column to stop at, and phase 0 for the row above or 1 for the row below.
    struct Frame {
        int L, R, v, x, end, phase;
    };
    std::vector<Frame> frames;
    // The level may not be zero here, as callers can run several fills without a reset. Each visit
    // raises it; a rejected visit or a popped frame lowers it, so a fill that is not cut ends at
    // this value again.
    const UInt32 entryLevel = f.nestLevel;
    const int c8 = f.connect8 ? 1 : 0;
    bool cut = false;
    // Does what one recursive call would do up to its first inner call: test the pixel, paint its
    // run, and push a frame for the neighbours.
    auto visit = [&](long ch, long cv) {
        ++f.nestLevel;
        // Needed for neighbours as well as for the first seed: the columns L - c8 and R + c8 - 1
        // and the rows above and below may lie outside the limit.
        if (ch < lim.left || ch >= lim.right || cv < lim.top || cv >= lim.bottom) {
            --f.nestLevel;
            return;
        }
        T* row = rowOf<T>(f.pb, int(cv));
        f.pb.pixPtr = reinterpret_cast<Ptr>(row + ch);
        if (!in(rd(row, int(ch)))) {
            --f.nestLevel;
            return;
        }
        int L = int(ch);
        while (L > lim.left && in(rd(row, L - 1))) --L;
        int R = int(ch) + 1;
        while (R < lim.right && in(rd(row, R))) ++R;
        // In edge mode a run of columns 4 to 8 gets edge paint at 4 and 8, while 5 to 7 are
        // painted and counted as 3. A run of one or two pixels has no interior, so it counts
        // nothing and leads to no neighbours.
        int p0 = L, p1 = R;
        if (edgeMode) {
            wr(row, L, edgePaint);
            wr(row, R - 1, edgePaint);
            p0 = L + 1;
            p1 = R - 1;
        }
        for (int x = p0; x < p1; ++x) wr(row, x, paint);
        if (p0 < p1) {
            f.widen(p0, int(cv));
            f.widen(p1 - 1, int(cv));
            f.count += p1 - p0;
            if (f.drawDots) {
                if (runLines) {
                    f.runLine(p0, p1, int(cv));
                } else {
                    for (int x = p0; x < p1; ++x) f.dot(x, int(cv));
                }
            }
        }
        // The run at the cut is already painted and counted but gets no frame, so its neighbours
        // are not visited from here. Edge mode throws at once; otherwise the frames already
        // pending are worked off first and the throw follows at the end. The level is not lowered
        // on this path.
        if (f.nestLevel > kNestLimit) {
            cut = true;
            if (edgeMode) {
                f.nestLevel = entryLevel;
                throwStackOver();
            }
            return;
        }
        if (edgeMode) {
            frames.push_back(Frame{L, R, int(cv), L + 1, R - 1, 0});
        } else {
            frames.push_back(Frame{L, R, int(cv), L - c8, R + c8, 0});
        }
    };
    visit(h, v);
    while (!frames.empty()) {
        // This reference is valid only until visit pushes a frame, which may move the vector's
        // storage.
        Frame& fr = frames.back();
        if (fr.x >= fr.end) {
            if (fr.phase == 0) {
                fr.phase = 1;
                // Starts the same columns over for the row below; end is the same for both rows
                // and stays as it is.
                fr.x = edgeMode ? fr.L + 1 : fr.L - c8;
                continue;
            }
            frames.pop_back();
            --f.nestLevel;
            continue;
        }
        // Column and row are copied out and the cursor advanced before the visit, so that fr is
        // not touched after a push.
        const long x = fr.x++;
        const long nv = fr.phase == 0 ? fr.v - 1 : fr.v + 1;
        visit(x, nv);
    }
    if (cut) {
        // Part of the area stays unpainted behind the cut: say so, and leave the counter as it
        // was so that later fills on this object are not shortened.
        f.nestLevel = entryLevel;
        throwStackOver();
    }
}

// Group tolerance tests on host-order values.
inline bool groupIn16(UInt16 p, UInt16 t, int group) {
    // A marked pixel never belongs to the area. This is what stops a group fill from taking its
    // own paint again, even when the paint is close to the target.
    if (p & 0x8000) return false;
    auto sq = [](int d) { return d * d; };
    // Each channel is tested on its own and group bounds the squared difference: with group 12 a
    // channel may differ by 3 (9) but not by 4 (16).
    return sq(int(p & 31) - int(t & 31)) <= group && sq(int((p >> 10) & 31) - int((t >> 10) & 31)) <= group &&
           sq(int((p >> 5) & 31) - int((t >> 5) & 31)) <= group;
}
inline bool groupIn32(UInt32 p, UInt32 t, int group) {
    if (p & 0x80000000u) return false;
    auto sq = [](int d) { return d * d; };
    return sq(int(p & 255) - int(t & 255)) <= group &&
           sq(int((p >> 16) & 255) - int((t >> 16) & 255)) <= group &&
           sq(int((p >> 8) & 255) - int((t >> 8) & 255)) <= group;
}

Rect sect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    // Rectangles that do not meet give an empty result rather than a negative height or width, so
    // loops over it do not run.
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
    return r;
}

bool inside(const Rect& r, long h, long v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

} // namespace

// ---- CMyFill ----

CMyFill::CMyFill() = default;
CMyFill::~CMyFill() = default;

// The limit is copied, so later changes to the caller's rectangle have no effect. count and
// fillRect keep their old values until resetResult.
void CMyFill::SetUp(PixMapHandle pm, Rect* limit, unsigned char dots) {
    newSetPixBaseParam(pm, &pb);
    limitRect = *limit;
    drawDots = dots;
    nestLevel = 0;
}

void CMyFill::SetUp(vImage_Buffer* buf, Rect* limit, unsigned char dots) {
    newSetPixBaseParam(buf, &pb);
    limitRect = *limit;
    drawDots = dots;
    nestLevel = 0;
}

void CMyFill::SetUpFillColor(unsigned int target, unsigned int fill) {
    // Both widths are set whatever the depth, so the call does not depend on which map is bound;
    // the 16-bit fields keep the low 16 bits.
    targetColor16 = UInt16(target);
    targetColor32 = target;
    fillColor16 = UInt16(fill);
    fillColor32 = fill;
}

void CMyFill::resetResult() {
    count = 0;
    nestLevel = 0;
    // Inside out, so the first painted pixel widen sees sets all four sides.
    fillRect = Rect{32000, 32000, -32000, -32000};
}

Rect CMyFill::clippedLimit() const {
    // Worked out anew on each call, so a limitRect replaced between fills takes effect.
    return sect(limitRect, pb.bounds);
}

void CMyFill::dot(int h, int v) {
    // A line of no length draws the pen once. It goes to the current port, not to the bound
    // pixels.
    MoveTo(short(h), short(v));
    LineTo(short(h), short(v));
}

// widen keeps the last painted row and column, and adding 1 makes them exclusive. fillRect itself
// is changed, so this may run once per resetResult. If nothing was painted the rectangle stays
// inside out.
void CMyFill::reportBounds(Rect* rect) {
    fillRect.right += 1;
    fillRect.bottom += 1;
    *rect = fillRect;
}

void CMyFill::runLine(int h0, int h1, int v) {
    MoveTo(short(h0), short(v));
    LineTo(short(h1), short(v));
}

// The target is the colour found under the seed. A seed on the map but outside the limit gets this
// far, yet the fill rejects it and paints nothing.
void CMyFill::myFillColor(Rect* rect, long h, long v, long fill) {
    limitRect = *rect;
    resetResult();
    // A seed off the pixels has no colour to take; nothing is painted.
    if (inside(pb.bounds, h, v)) {
        if (pb.depth == 16) {
            targetColor16 = load16(pixAddr(&pb, int(h), int(v)));
            fillColor16 = UInt16(fill);
            if (targetColor16 != fillColor16) myFill16(h, v);
        } else {
            targetColor32 = load32(pixAddr(&pb, int(h), int(v)));
            fillColor32 = UInt32(fill);
            if (targetColor32 != fillColor32) myFill32(h, v);
        }
    }
    reportBounds(rect);
}

void CMyFill::FillColor(Rect* rect, long colour, long fill) {
    limitRect = *rect;
    resetResult();
    const Rect r = clippedLimit();
    bool found = false;
    for (int v = r.top; v < r.bottom && !found; ++v) {
        for (int h = r.left; h < r.right; ++h) {
            const Ptr p = pixAddr(&pb, h, v);
            if (pb.depth == 16 ? long(load16(p)) == long(short(colour)) : load32(p) == UInt32(colour)) {
                // Ends the search after the first match even if fill equals colour and nothing is
                // painted: break leaves the row and found stops the rows.
                found = true;
                targetColor16 = UInt16(colour);
                targetColor32 = UInt32(colour);
                fillColor16 = UInt16(fill);
                fillColor32 = UInt32(fill);
                if (pb.depth == 16) {
                    if (fillColor16 != targetColor16) myFill16(h, v);
                } else if (fillColor32 != targetColor32) {
                    myFill32(h, v);
                }
                break;
            }
        }
    }
    reportBounds(rect);
}

void CMyFill::myFill16(long h, long v) {
    // Target and paint are turned into stored order once, so an exact comparison needs no byte
    // swap per pixel.
    const UInt16 t = toStored16(targetColor16);
    scanFill<UInt16>(
        *this, h, v, toStored16(fillColor16), [t](UInt16 s) { return s == t; }, false);
}

void CMyFill::myFill32(long h, long v) {
    const UInt32 t = toStored32(targetColor32);
    runFill<UInt32>(
        *this, h, v, toStored32(fillColor32), [t](UInt32 s) { return s == t; }, false, false, 0);
}

// Nothing is painted if either the fill colour or edge equals the target.
void CMyFill::myFill16(long h, long v, short edge) {
    const UInt16 t = toStored16(targetColor16);
    runFill<UInt16>(
        *this, h, v, toStored16(fillColor16), [t](UInt16 s) { return s == t; }, false, true,
        toStored16(UInt16(edge)));
}

Boolean CMyFill::StackOver() {
    return nestLevel > kNestLimit ? 1 : 0;
}

short CMyFill::myFillDebug() {
    const Rect r = clippedLimit();
    if (pb.depth != 16) return 0;
    for (int v = r.top; v < r.bottom; ++v) {
        for (int h = r.left; h < r.right; ++h) {
            UInt16 s;
            std::memcpy(&s, pixAddr(&pb, h, v), 2);
            targetColor16 = s;
        }
    }
    return 0;
}

// ---- CMyFillGroup ----

CMyFillGroup::CMyFillGroup() = default;
CMyFillGroup::~CMyFillGroup() = default;

void CMyFillGroup::SetUpFillColor(unsigned int target, unsigned int fill) {
    targetColor16 = UInt16(target);
    targetColor32 = target;
    // The mark is added here so that painted pixels fail the tolerance test: fill 0x001F is
    // written as 0x801F. An unmarked paint within tolerance of the target would make the fill
    // return without painting.
    fillColor16 = UInt16(fill | 0x8000);
    fillColor32 = fill | 0x80000000u;
    // Group fills set up here spread through sides only, not corners.
    connect8 = 0;
}

void CMyFillGroup::SetGroup(short g) {
    group = g;
}
void CMyFillGroup::SetSample(short s) {
    sample = s;
}

// Averages a square reaching sample pixels each way (0: the pixel alone, 1: 3 x 3) and stores the
// mean as the target for the bound depth. Pixels outside the limit are left out of both the sums
// and the divisor.
RGBColor CMyFillGroup::Sampling(long h, long v) {
    const Rect lim = clippedLimit();
    long sr = 0, sg = 0, sb = 0, n = 0;
    for (long y = v - sample; y <= v + sample; ++y) {
        for (long x = h - sample; x <= h + sample; ++x) {
            if (!inside(lim, x, y)) continue;
            const Ptr p = pixAddr(&pb, int(x), int(y));
            if (pb.depth == 16) {
                const UInt16 c = load16(p);
                sr += (c >> 10) & 31;
                sg += (c >> 5) & 31;
                sb += c & 31;
            } else {
                const UInt32 c = load32(p);
                sr += (c >> 16) & 255;
                sg += (c >> 8) & 255;
                sb += c & 255;
            }
            ++n;
        }
    }
    // With no pixel inside the limit the sums are zero, and this makes the result black instead of
    // a division by zero.
    if (n == 0) n = 1;
    const unsigned r = unsigned(sr / n), g = unsigned(sg / n), b = unsigned(sb / n);
    if (pb.depth == 16) {
        targetColor16 = UInt16(r << 10 | g << 5 | b);
        // Puts the 5 bits at the top and repeats the upper four below them: 16 becomes 0x8400 and
        // 31 becomes 0xFF80.
        auto up = [](unsigned c) { return UInt16(c << 11 | (c >> 1) << 7); };
        return RGBColor{up(r), up(g), up(b)};
    }
    targetColor32 = r << 16 | g << 8 | b;
    return RGBColor{UInt16(r << 8), UInt16(g << 8), UInt16(b << 8)};
}

void CMyFillGroup::myFillColor(Rect* rect, long h, long v, long fill) {
    limitRect = *rect;
    resetResult();
    if (inside(clippedLimit(), h, v)) {
        Sampling(h, v);
        // Taken as given, without the mark SetUpFillColor adds: an unmarked fill within tolerance
        // of the sampled target paints nothing.
        fillColor16 = UInt16(fill);
        fillColor32 = UInt32(fill);
        fillFrom(h, v);
    }
    reportBounds(rect);
}

void CMyFillGroup::myFillColor(Rect* rect, long h, long v, long fill, long target) {
    limitRect = *rect;
    resetResult();
    targetColor16 = UInt16(target);
    targetColor32 = UInt32(target);
    fillColor16 = UInt16(fill);
    fillColor32 = UInt32(fill);
    // The seed needs no test here because no pixel is read for the target; the fill itself rejects
    // a seed outside the limit.
    fillFrom(h, v);
    reportBounds(rect);
}

void CMyFillGroup::myFill16(long h, long v) {
    const UInt16 t = targetColor16;
    const int g = group;
    scanFill<UInt16>(
        *this, h, v, toStored16(fillColor16), [t, g](UInt16 s) { return groupIn16(fromStored16(s), t, g); },
        true);
}

void CMyFillGroup::myFill32(long h, long v) {
    const UInt32 t = targetColor32;
    const int g = group;
    runFill<UInt32>(
        *this, h, v, toStored32(fillColor32), [t, g](UInt32 s) { return groupIn32(fromStored32(s), t, g); },
        true, false, 0);
}

void CMyFillGroup::RejectHiBitFlag(Rect r) {
    // count adds up since the last reset, so one call can clean up after several fills. Within r
    // it removes every mark, including any that were there before the fills.
    if (count == 0) return;
    clearPaintedMarks(&pb, r);
}

void CMyFillGroup::RejectHiBitFlag() {
    RejectHiBitFlag(limitRect);
}

namespace {

// The front window's drawing port for the colour-key demonstration; null when no window is in front
// or it has no port.
GrafPtr frontPort() {
    WindowRef front = FrontWindow();
    if (!front) return nullptr;
    return front->port ? front->port : GetWindowPort(front);
}

// The colour tolerance kept in a 16-bit field; larger requests mean "anything within reach".
SInt16 keyGroupLimit(long group) {
    // A tolerance of 5000 at 32 bits asks for 40000 and gets 32767.
    return SInt16(std::clamp(group, 0L, long(SHRT_MAX)));
}

// The colour-key reference: the mean of the seed's 3 x 3 neighbourhood, each channel rounded up
// generously and kept within the channel. Neighbours beyond the pixel map's edge repeat the edge.
UInt32 colourKeyMean(PixBases& pb, long h, long v) {
    setBase9(&pb);
    long sum[3] = {0, 0, 0};
    for (int i = 0; i < 9; ++i) {
        const int y = std::clamp(int(v) + pb.nbrSteps[i][0], int(pb.bounds.top), pb.bounds.bottom - 1);
        const int x = std::clamp(int(h) + pb.nbrSteps[i][1], int(pb.bounds.left), pb.bounds.right - 1);
        const Ptr p = pixAddr(&pb, x, y);
        if (pb.depth == 16) {
            const UInt16 c = load16(p);
            sum[0] += (c >> 10) & 31;
            sum[1] += (c >> 5) & 31;
            sum[2] += c & 31;
        } else {
            const UInt32 c = load32(p);
            sum[0] += (c >> 16) & 255;
            sum[1] += (c >> 8) & 255;
            sum[2] += c & 255;
        }
    }
    if (pb.depth == 16) {
        // A flat patch of 10 gives (90 + 15) / 9 = 11. A patch of 31 would give 32, so the cap
        // keeps it from spilling into the next channel's bits.
        auto mean = [](long s) { return UInt32(std::min((s + 15) / 9, 31L)); };
        return mean(sum[0]) << 10 | mean(sum[1]) << 5 | mean(sum[2]);
    }
    // A flat patch of 100 gives (900 + 127) / 9 = 114, and 255 is capped at 255.
    auto mean = [](long s) { return UInt32(std::min((s + 127) / 9, 255L)); };
    return mean(sum[0]) << 16 | mean(sum[1]) << 8 | mean(sum[2]);
}

void drawKeyLabel(const char* text) {
    const q7n::PascalString label(text);
    DrawString(label.p());
}

} // namespace

short CMyFillGroup::myFillDebug(GrafPtr, short tolerance, Point seed) {
    if (tolerance == 0 || !pb.baseAddr || (pb.depth != 16 && pb.depth != 32)) return 0;
    const GrafPtr port = frontPort();
    if (!port) return 0;
    q7n::qd::SavedPort front(port);
    const bool deep = pb.depth == 32;
    const long tol = std::labs(long(tolerance));
    // Replaces the group set earlier and stays in force after the call. Tolerance 9 lets a channel
    // differ by 3 at 16 bits (9), and by 8 at 32 bits (64 within 72).
    group = keyGroupLimit(deep ? 8 * tol : tol);
    const Rect lim = clippedLimit();

    if (!inside(lim, seed.h, seed.v)) {
        // Every unmarked pixel starts an area of its own colour, so the count is the number of
        // colour groups the tolerance sees in the rectangle.
        long areas = 0;
        for (int v = lim.top; v < lim.bottom; ++v) {
            for (int h = lim.left; h < lim.right; ++h) {
                // A marked pixel was taken by an earlier area and must not be counted again.
                if (isPaintedMark(&pb, h, v)) continue;
                const Ptr p = pixAddr(&pb, h, v);
                const UInt32 colour = deep ? load32(p) : load16(p);
                // Target and paint are the same colour, but SetUpFillColor marks the paint. The
                // starting pixel therefore matches with difference 0 and is marked afterwards,
                // which lets the scan move on.
                SetUpFillColor(colour, colour);
                fillFrom(h, v);
                ++areas;
            }
        }
        return short(std::min(areas, long(SHRT_MAX)));
    }

    SetUpFillColor(colourKeyMean(pb, seed.h, seed.v), deep ? 0x000000FFu : 0x001Fu);
    fillFrom(seed.h, seed.v);
    Rect inset = limitRect;
    InsetRect(&inset, 1, 1);
    inset = sect(inset, pb.bounds);
    const bool allTargets = !deep && checkKey(kKeyMaskCommand) != 0;
    const bool mergeNoise = checkKey(kKeyMaskOption) != 0;
    if (allTargets) {
        // Widened after the seed's own area was filled, so the extra 8 applies only to the areas
        // added below. It is added to the squared limit, not to the channel difference.
        if (mergeNoise) group = keyGroupLimit(long(group) + 8);
        for (int v = inset.top; v < inset.bottom; ++v) {
            for (int h = inset.left; h < inset.right; ++h)
                if (!isPaintedMark(&pb, h, v)) myFill16(h, v);
        }
    }

    // Everything of the inset rectangle outside the keyed areas is dimmed.
    if (pb.pixMap && (deep || checkKey(kKeyMaskCapsLock) != 0)) {
        // Reads the keyed areas back from their marks, so it has to come before the marks are
        // cleared.
        RgnHandle keyed = Fill2Rgn(pb.pixMap, inset);
        RgnHandle rest = keyed ? NewRgn() : nullptr;
        if (rest) {
            RectRgn(rest, &inset);
            // Leaves the inset rectangle minus the keyed pixels.
            DiffRgn(rest, keyed, rest);
            RGBColor fore{}, op{};
            // Foreground colour, blend weight and pen mode are read first and put back after
            // painting, so the port keeps its drawing state.
            GetForeColor(&fore);
            GetPortOpColor(port, &op);
            const SInt32 mode = GetPortPenMode(port);
            const RGBColor dim{0x2000, 0x2000, 0x2000}, half{0x8000, 0x8000, 0x8000};
            RGBForeColor(&dim);
            // In blend mode this colour is the weight; half in each channel mixes the dark colour
            // and the pixel about equally.
            OpColor(&half);
            PenMode(blend);
            PaintRgn(rest);
            PenMode(short(mode));
            OpColor(&op);
            RGBForeColor(&fore);
            DisposeRgn(rest);
        }
        if (keyed) DisposeRgn(keyed);
    }

    if (!deep) {
        // The pen is placed once; each string leaves it at its end, so the labels run on in one
        // line.
        MoveTo(short(inset.left + 5), short(inset.top + 12));
        drawKeyLabel("クロマキー");
        if (allTargets) drawKeyLabel("（対象全て）");
        if (mergeNoise) drawKeyLabel("（ゴミ統合）");
    }
    return 0;
}

short myFillDemo(GrafPtr port, Rect rect, short tolerance) {
    GrafPtr current = nullptr;
    GetPort(&current);
    PixMapHandle pm = current ? GetPortPixMap(current) : nullptr;
    if (!pm || !*pm || ((**pm).pixelSize != 16 && (**pm).pixelSize != 32)) return 0;
    CMyFillGroup fill;
    fill.SetUp(pm, &rect, 0);
    Point outside;
    // Far outside any ordinary rectangle, so myFillDebug takes its branch that paints all colour
    // groups; the number it returns is not used.
    outside.h = -10000;
    outside.v = -10000;
    try {
        fill.myFillDebug(port, tolerance, outside);
    } catch (const unsigned char* text) {
        doStopAlert2(text);
    }
    // Runs after a caught overflow too: runs are counted as they are painted, so count is not zero
    // and the marks of the unfinished fill are removed.
    fill.RejectHiBitFlag(rect);
    return 0;
}

// ---- CFillSmallCut ----

CFillSmallCut::~CFillSmallCut() = default;

// Works in two passes, because whether the area is large enough is known only once it is painted.
// The first paints with the mark set; the second finds the marked pixels and gives them their
// final value.
void CFillSmallCut::myFill16(long h, long v) {
    const UInt16 t = toStored16(targetColor16);
    scanFill<UInt16>(
        *this, h, v, toStored16(UInt16(fillColor16 | 0x8000)), [t](UInt16 s) { return s == t; }, false);
    // fillRect still holds the last painted row and column here, hence the added 1. If nothing was
    // painted, the intersection is empty and the second pass does nothing.
    const Rect r = sect(
        Rect{fillRect.top, fillRect.left, short(fillRect.bottom + 1), short(fillRect.right + 1)}, pb.bounds);
    // An area of exactly minArea pixels is cut. The comparison needs count and fillRect reset
    // before each area, otherwise earlier areas add to the size.
    const bool keep = count > minArea;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const Ptr p = pixAddr(&pb, x, y);
            const UInt16 c = load16(p);
            // Goes by the mark alone, so pixels in this rectangle that were marked before the fill
            // are rewritten as well.
            if (c & 0x8000) store16(p, keep ? UInt16(c & 0x7FFF) : cutColor);
        }
    }
}

// ---- painted marks ----

Boolean isPaintedMark(const PixBases* pb, int h, int v) {
    // The first stored byte holds the top bits on any host, so no swap is needed. The position is
    // not checked against the bounds.
    return (static_cast<UInt8>(*pixAddr(pb, h, v)) & 0x80) != 0;
}

void clearPaintedMark(const PixBases* pb, int h, int v) {
    auto* p = reinterpret_cast<UInt8*>(pixAddr(pb, h, v));
    // The mark of a 32-bit pixel goes with its whole alpha byte.
    if (pb->depth == 16) {
        // Drops bit 15 and keeps the 15 colour bits.
        p[0] &= 0x7F;
    } else {
        p[0] = 0;
    }
}

void clearPaintedMarks(const PixBases* pb, const Rect& r) {
    const Rect c = sect(r, pb->bounds);
    // Only the width needs a test; with no rows the loop below does not start.
    if (c.right <= c.left) return;
    // Row by row from locals: a byte written through the pixels may alias the bases, and read
    // back for every pixel the bases cost more than the marks.
    const bool sixteen = pb->depth == 16;
    const std::ptrdiff_t step = pb->pixBytes;
    const int n = c.right - c.left;
    for (int v = c.top; v < c.bottom; ++v) {
        auto* p = reinterpret_cast<UInt8*>(pixAddr(pb, c.left, v));
        if (sixteen)
            for (int i = 0; i < n; ++i) p[i * step] &= 0x7F;
        else
            for (int i = 0; i < n; ++i) p[i * step] = 0;
    }
}
