// The third version's lead filter: instead of binarising the picture, it measures the red brightness
// of every line across the lead row, smooths that profile and redraws the lead rectangle as a clean
// pattern of black gap lines and white lead lines. Every filtering also refills the process-wide
// lead list.
//
// Invariants: the samples belong to the instance (one per line, W pixels each); the lead list is
// only ever grown, never freed, and no lead is written past its capacity.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The lead list's storage; gleadRectList points into it.
std::vector<Rect>& lgv3LeadStore() {
    static std::vector<Rect> store;
    return store;
}

// Red, green and blue of a pixel as 5-bit values.
void lgv3Channels(const UInt8* p, int depth, int* r, int* g, int* b) {
    if (depth == 32) {
        *r = p[1] / 8;
        *g = p[2] / 8;
        *b = p[3] / 8;
        return;
    }
    const unsigned w = unsigned(p[0]) << 8 | p[1];
    *r = int(w >> 10) & 31;
    *g = int(w >> 5) & 31;
    *b = int(w) & 31;
}

void lgv3SetPixel(UInt8* p, int depth, bool white) {
    if (depth == 32) {
        p[0] = 0xFF;
        p[1] = p[2] = p[3] = white ? 0xFF : 0x00;
    } else {
        p[0] = white ? 0x7F : 0x00;
        p[1] = white ? 0xFF : 0x00;
    }
}

// The whole rectangle in one colour, clipped to the pixel map.
void lgv3Fill(PixMapHandle pm, Rect r, bool white) {
    const PixMap& p = **pm;
    if (!SectRect(&r, &p.bounds, &r)) return;
    // A row is filled from its first pixel's address on with the pixel's bytes; other depths are
    // addressed pixel by pixel.
    if (p.pixelSize != 16 && p.pixelSize != 32) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) lgv3SetPixel(pixelAddress(pm, h, v), p.pixelSize, white);
        return;
    }
    UInt8 pixel[4] = {};
    lgv3SetPixel(pixel, p.pixelSize, white);
    // One address for the whole rectangle: the pixel writes may not be taken to leave the map's
    // record alone, so it is not read again on every row.
    UInt8* const first = pixelAddress(pm, r.left, r.top);
    const std::ptrdiff_t rowBytes = p.rowBytes;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const auto fill = [&](auto bytes) {
        for (int v = 0; v < height; ++v) {
            UInt8* px = first + v * rowBytes;
            for (int h = 0; h < width; ++h, px += bytes) std::memcpy(px, pixel, bytes);
        }
    };
    if (p.pixelSize == 32)
        fill(std::integral_constant<std::size_t, 4>{});
    else
        fill(std::integral_constant<std::size_t, 2>{});
}

// One rectangle per column of the live picture, zeroed, made on first use; a filter over more
// lines than that grows it, so that no lead is ever written beyond the list.
bool lgv3LeadListReady(long lines) {
    auto& store = lgv3LeadStore();
    long wanted = long(store.size());
    if (store.empty() && gVDWorld) {
        Rect live;
        GetPortBounds(gVDWorld, &live);
        wanted = std::max<long>(wanted, live.right - live.left);
    }
    wanted = std::max(wanted, lines + 1);
    if (long(store.size()) < wanted) {
        try {
            store.resize(std::size_t(wanted), Rect{0, 0, 0, 0});
        } catch (const std::bad_alloc&) {
            return !store.empty() && long(store.size()) > lines;
        }
    }
    gleadRectList = store.data();
    return true;
}

long lgv3LeadListCapacity() {
    return long(lgv3LeadStore().size());
}

} // namespace

ICLeadGap3::~ICLeadGap3() = default;

long ICLeadGap3::GetSamples(OBJ** obj) {
    samples.clear();
    sampleCount = 0;
    lineLength = 0;
    if (EmptyRect(&filterRect) || !world) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    const int depth = (**pm).pixelSize;
    Rect bounds;
    GetPortBounds(world, &bounds);
    Rect area;
    if (!SectRect(&filterRect, &bounds, &area)) return 0;

    // Shading blurs the picture only for the sampling: the original is put back afterwards.
    GWorldPtr saved = nullptr;
    const short shade = short(std::clamp<int>(shadeLevel, 0, 5)); // out-of-range levels read as the nearest
    if (shade != 0) {
        if (NewGWorld(&saved, short(depth), &area, nullptr, nullptr, 0) != noErr) saved = nullptr;
        if (saved) {
            CopyBits(reinterpret_cast<BitMap*>(*pm), reinterpret_cast<BitMap*>(*GetGWorldPixMap(saved)),
                     &area, &area, srcCopy, nullptr);
            GradeBig(pm, &area, shade, 0);
        }
    }

    const bool columns = orientation == 0;
    const int lines = columns ? area.right - area.left : area.bottom - area.top;
    const int w = columns ? area.bottom - area.top : area.right - area.left;
    const bool boostRed = (obj && ((**obj).flags204 & 0x0002) != 0);
    samples.assign(std::size_t(std::max(lines, 0)), 0);
    for (int i = 0; i < lines; ++i) {
        long red = 0, green = 0, blue = 0;
        for (int k = 0; k < w; ++k) {
            const int h = columns ? area.left + i : area.left + k;
            const int v = columns ? area.top + k : area.top + i;
            int r, g, b;
            lgv3Channels(pixelAddress(pm, h, v), depth, &r, &g, &b);
            red += r;
            green += g;
            blue += b;
        }
        // A line that is mostly green or blue (board showing through) is not a lead.
        if (boostRed && (red < green - 3L * w || red < blue - 3L * w)) red /= 4;
        samples[std::size_t(i)] = SInt32(red * 8);
    }
    sampleCount = lines;
    lineLength = w;
    if (saved) {
        CopyBits(reinterpret_cast<BitMap*>(*GetGWorldPixMap(saved)), reinterpret_cast<BitMap*>(*pm), &area,
                 &area, srcCopy, nullptr);
        DisposeGWorld(saved);
    }
    CutSpike();
    return sampleCount;
}

void ICLeadGap3::ShadeRead(short passes) {
    const std::size_t n = samples.size();
    for (short pass = 0; pass < passes && n > 1; ++pass) {
        const std::vector<SInt32> from = samples;
        for (std::size_t i = 1; i + 1 < n; ++i)
            samples[i] = SInt32((std::int64_t(from[i - 1]) + from[i] + from[i + 1]) / 3);
        samples[n - 1] = SInt32((2 * std::int64_t(from[n - 1]) - 1) / 2);
    }
}

// Spikes are left in the profile: the smoothing of ShadeRead is all the profile gets.
void ICLeadGap3::CutSpike() {}

void ICLeadGap3::FilteringGrade(PixMapHandle pixmap, const Rect& r) {
    Grade(pixmap, &r);
}

SInt32 ICLeadGap3::Filtering(GWorldPtr w, OBJ** obj, Rect* r) {
    if (!w || !r) return 0;
    const long lines = std::max(r->right - r->left, r->bottom - r->top);
    if (!lgv3LeadListReady(lines)) return 0;
    gleadCount = 0;
    world = w;
    // Lines outside the world have no pixels: the filter keeps to the part inside it.
    Rect bounds;
    GetPortBounds(w, &bounds);
    if (!SectRect(r, &bounds, &filterRect)) return 0;
    orientation = (filterRect.right - filterRect.left) < (filterRect.bottom - filterRect.top) ? 90 : 0;
    if (GetSamples(obj) == 0) return 0;

    PixMapHandle pm = GetGWorldPixMap(world);
    const int depth = (**pm).pixelSize;
    lgv3Fill(pm, filterRect, true);
    ShadeRead(1);

    const SInt16 leadLevel = SInt16((**obj).filterParam62 & 0xFFFF);
    const std::int64_t lv = (depth == 16 || depth == 32) ? (15 - leadLevel) * 60 / 32 : 0;
    const std::int64_t W = lineLength;
    const std::int64_t T = (lv + 20) * W / 100;
    const std::int64_t count = sampleCount;
    std::int64_t M = 0, S = 0;
    for (SInt32 s : samples) {
        M = std::max<std::int64_t>(M, s);
        S += s;
    }
    if (M == 0) return 0;

    // An over-wide lead at either end of the row is split in the middle, so that a short joining
    // it to its neighbour still shows as a pitch fault.
    if ((**obj).kindWord44 >= 1) {
        if (S / count + 1 + M <= 2) return 0;
        const std::int64_t m = (S / count + M) / 2;
        struct Run {
            long start, length;
        };
        std::vector<Run> runs;
        long open = -1;
        for (long i = 0; i < count; ++i) {
            const bool bright = std::int64_t(samples[std::size_t(i)]) * W / m > T;
            if (bright && open < 0) open = i;
            if (!bright && open >= 0) {
                runs.push_back({open, i - open});
                open = -1;
            }
        }
        const long ended = long(runs.size());
        if (open >= 0) runs.push_back({open, count - open});
        if (ended > 3) {
            SInt16 L = 0;
            long X = 0;
            for (long i = 0; i < ended; ++i) L = SInt16(L + runs[std::size_t(i)].length);
            for (const Run& run : runs) X = std::max(X, run.length);
            const long a2 = 2 * ((L - X) / (ended - 1));
            auto split = [&](const Run& run) {
                if (a2 >= run.length) return;
                const long third = run.length / 3;
                for (long i = run.start + third; i <= run.start + 2 * third - 1; ++i)
                    samples[std::size_t(i)] = 0;
            };
            split(runs.front());
            if (runs.size() > 1) split(runs.back());
        }
    }

    // Redraw: a line below the threshold is a black gap line; lines between gap lines form leads.
    const bool columns = orientation == 0;
    const long capacity = lgv3LeadListCapacity();
    bool leadOpen = false;
    Rect lead = filterRect;
    auto close = [&](short farEdge) {
        if (columns)
            lead.right = farEdge;
        else
            lead.bottom = farEdge;
        if (gleadCount < capacity) gleadRectList[gleadCount++] = lead;
        leadOpen = false;
    };
    for (long i = 0; i < count; ++i) {
        const short line = short((columns ? filterRect.left : filterRect.top) + i);
        const std::int64_t v = W * samples[std::size_t(i)] / M;
        if (v < T) {
            lgv3Fill(pm,
                     columns ? Rect{filterRect.top, line, filterRect.bottom, short(line + 1)}
                             : Rect{line, filterRect.left, short(line + 1), filterRect.right},
                     false);
            if (leadOpen) close(line);
        } else if (!leadOpen) {
            lead = filterRect;
            if (columns)
                lead.left = line;
            else
                lead.top = line;
            leadOpen = true;
        }
    }
    if (leadOpen) close(columns ? filterRect.right : filterRect.bottom);
    return SInt32(gleadCount);
}
