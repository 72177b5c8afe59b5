// Position adjustment by brightness profiles.
//
// Invariants: a record's reference buffer holds refLength = (w + h) × 16 + 48p bytes and its work
// buffer (w + h) × 20 bytes, w and h being the record's width and height; every profile sampled
// into them is at most w (X) or h (Y) values long, which the sampler checks against the record
// before it writes. Search scores go to a scratch of 2s values per axis (s the search range, up
// to 4p with an extra range): the reference buffer's own score area of 6p per axis is too small
// for ranges above 3p, so it is left untouched and keeps the stored layout.
#include "checks/matching/adjust_pos.h"

#include <algorithm>
#include <cmath>

#include "checks/matching/adjust_pos_impl.h"
#include "checks/matching/shape_profile_search.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/port_scopes.h"

namespace q7n::adjust {

// Records refer to their buffers by 32-bit id instead of by pointer, so an id has to pass through
// the handle table before each use.
Handle recordBuffer(Handle rec, std::size_t offset) {
    return IdToHandle(field<UInt32>(rec, offset));
}

// The size check comes first because the fields cannot be read from a shorter block. The upper
// limit of 0x7FFF keeps coordinates within the short fields of a Rect and the buffer sizes
// computed from them far below 32-bit overflow. A record made for an empty area fails here, since
// its width or height is 0.
bool sane(Handle rec) {
    if (!rec || GetHandleSize(rec) < Size(kRecSize)) return false;
    const SInt32 w = field<SInt32>(rec, kRecWidth), h = field<SInt32>(rec, kRecHeight),
                 p = field<SInt32>(rec, kRecPitch);
    return w > 0 && h > 0 && p >= 0 && w <= 0x7FFF && h <= 0x7FFF && p <= 0x7FFF;
}

// The kind tag decides ownership: an id that leads to a handle of another kind counts as no work
// buffer, so it is neither written to nor disposed. Each work buffer must therefore come from
// newWorkBuffer or be tagged by hand, as CopyAdjustPosList does.
Handle ownWorkBuffer(Handle rec) {
    Handle work = recordBuffer(rec, kRecWorkBuffer);
    return work && HandleTable::instance().kindOf(work) == kWorkBufferKind ? work : nullptr;
}

namespace {
Handle newWorkBuffer(long size) {
    Handle work = NewHandleClear(Size(std::max(0L, size)));
    if (work) HandleTable::instance().setKind(work, kWorkBufferKind);
    return work;
}
} // namespace

// Returns the work buffer, replacing it with a zeroed one when it is absent, not tagged or too
// small. A replacement loses the earlier samples and leaves older pointers into the buffer
// dangling, so call this again after anything that may have replaced it.
float* workOf(Handle rec) {
    if (!sane(rec)) return nullptr;
    const long need = workLengthOf(field<SInt32>(rec, kRecWidth), field<SInt32>(rec, kRecHeight));
    Handle work = ownWorkBuffer(rec);
    if (work && GetHandleSize(work) >= need) return reinterpret_cast<float*>(*work);
    if (work) DisposeHandle(work);
    work = newWorkBuffer(need);
    // The id is stored even when the allocation failed, so the record does not keep the id of the
    // buffer disposed just above.
    setField<UInt32>(rec, kRecWorkBuffer, HandleToId(work));
    return work ? reinterpret_cast<float*>(*work) : nullptr;
}

// The minimum of 16 bytes per column and row is four float profiles per axis: grey, red, green and
// blue. Unlike workOf this never allocates, because a reference can only come from teaching or
// from a file.
float* refOf(Handle rec) {
    if (!sane(rec)) return nullptr;
    Handle ref = recordBuffer(rec, kRecRefBuffer);
    const long need = (long(field<SInt32>(rec, kRecWidth)) + field<SInt32>(rec, kRecHeight)) * 16;
    return ref && GetHandleSize(ref) >= need ? reinterpret_cast<float*>(*ref) : nullptr;
}

namespace {

struct Channels {
    UInt32 r, g, b;
};

// Red, green and blue of the pixel (16-bit channels shifted left by 3).
template <int Depth> inline Channels channelsAt(const UInt8* p) {
    if constexpr (Depth == 32) {
        // Byte 0 of a 32-bit pixel is skipped; the colour channels are bytes 1 to 3.
        return Channels{p[1], p[2], p[3]};
    } else {
        const UInt16 v = load16(p);
        // Each channel has 5 bits, so the largest value is 31 << 3 = 248, and a 16-bit white stays
        // slightly below the 255 of a 32-bit one.
        return Channels{UInt32((v >> 10) & 31) << 3, UInt32((v >> 5) & 31) << 3, UInt32(v & 31) << 3};
    }
}

// Demands a non-empty rectangle wholly inside the pixel map, which lets the sampling loops run
// without bounds checks of their own. The depth may be set even when the answer is false, so use
// it only after true.
bool insideWorld(GWorldPtr world, Rect r, int* depth) {
    if (!world) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return false;
    const Rect& b = (**pm).bounds;
    *depth = (**pm).pixelSize;
    return (*depth == 16 || *depth == 32) && r.left < r.right && r.top < r.bottom && r.left >= b.left &&
           r.top >= b.top && r.right <= b.right && r.bottom <= b.bottom;
}

// Column sums: the rows are walked in memory order and every column's sums grow together.
template <int Depth> void columnSums(PixMapHandle pm, Rect r, float* grey, long stride, bool colours) {
    // One pixel adds at most 3 × 255 = 765 to a sum, and a Rect has fewer than 65536 rows, so the
    // 32-bit sums cannot overflow.
    const long n = r.right - r.left, rows = r.bottom - r.top;
    std::vector<UInt32> sum(std::size_t(n), 0), sr, sg, sb;
    if (colours) sr.assign(std::size_t(n), 0), sg.assign(std::size_t(n), 0), sb.assign(std::size_t(n), 0);
    for (long v = r.top; v < r.bottom; ++v) {
        const UInt8* p = pixelAddress(pm, r.left, int(v));
        if (colours) {
            for (long i = 0; i < n; ++i, p += Depth / 8) {
                const Channels c = channelsAt<Depth>(p);
                sr[std::size_t(i)] += c.r, sg[std::size_t(i)] += c.g, sb[std::size_t(i)] += c.b;
                sum[std::size_t(i)] += c.r + c.g + c.b;
            }
        } else {
            UInt32* s = sum.data();
            for (long i = 0; i < n; ++i, p += Depth / 8) {
                const Channels c = channelsAt<Depth>(p);
                s[i] += c.r + c.g + c.b;
            }
        }
    }
    // Grey is divided by three times the row count because its sum holds all three channels; this
    // puts it on the same 0 to 255 scale as the colour means.
    const float third = float(rows * 3), whole = float(rows);
    for (long i = 0; i < n; ++i) {
        grey[i] = float(sum[std::size_t(i)]) / third;
        if (colours) {
            // The colour profiles follow grey at distances of one, two and three strides, so with
            // colours on the caller must provide 4 × stride floats, and stride must not be smaller
            // than the number of columns.
            grey[stride + i] = float(sr[std::size_t(i)]) / whole;
            grey[2 * stride + i] = float(sg[std::size_t(i)]) / whole;
            grey[3 * stride + i] = float(sb[std::size_t(i)]) / whole;
        }
    }
}

// The counterpart of columnSums with one value per row. A row is complete before the next begins,
// so plain counters replace the vectors; the output layout is the same.
template <int Depth> void rowSums(PixMapHandle pm, Rect r, float* grey, long stride, bool colours) {
    const long n = r.right - r.left;
    const float third = float(n * 3), whole = float(n);
    for (long v = r.top, i = 0; v < r.bottom; ++v, ++i) {
        const UInt8* p = pixelAddress(pm, r.left, int(v));
        UInt32 s = 0, sr = 0, sg = 0, sb = 0;
        for (long x = 0; x < n; ++x, p += Depth / 8) {
            const Channels c = channelsAt<Depth>(p);
            sr += c.r, sg += c.g, sb += c.b;
        }
        s = sr + sg + sb;
        grey[i] = float(s) / third;
        if (colours) {
            grey[stride + i] = float(sr) / whole;
            grey[2 * stride + i] = float(sg) / whole;
            grey[3 * stride + i] = float(sb) / whole;
        }
    }
}

} // namespace

// Writes one mean per column, starting at grey[0] whatever r.left is. On false nothing has been
// written. The length is not compared with stride here; sampleAxis does that before calling.
bool sampleX(GWorldPtr world, Rect r, float* grey, long stride, bool colours) {
    int depth = 0;
    if (!grey || !insideWorld(world, r, &depth)) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (depth == 32)
        columnSums<32>(pm, r, grey, stride, colours);
    else
        columnSums<16>(pm, r, grey, stride, colours);
    return true;
}

bool sampleY(GWorldPtr world, Rect r, float* grey, long stride, bool colours) {
    int depth = 0;
    if (!grey || !insideWorld(world, r, &depth)) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (depth == 32)
        rowSums<32>(pm, r, grey, stride, colours);
    else
        rowSums<16>(pm, r, grey, stride, colours);
    return true;
}

// Least-squares slope of the values over their index, scaled so that the result is the rise across
// the whole length in percent of 255. Values 0, 1, 2 and so on with n = 51 become steps of 51 /
// 255 = 0.2, which gives 20. Fewer than two values have no slope and give 0.
float spreadOf(const float* values, long n) {
    if (n < 2) return 0.0f;
    const float fn = float(n);
    float si = 0, sy = 0, sii = 0, siy = 0;
    for (long i = 0; i < n; ++i) {
        const float x = float(i), y = values[i] * fn / 255.0f;
        si += x, sy += y, sii += x * x, siy += x * y;
    }
    const float den = fn * sii - si * si;
    return den != 0 ? 100.0f * (fn * siy - sy * si) / den : 0.0f;
}

// Leaves the absolute differences in out in ascending order, which spreadOf relies on afterwards:
// the slope of sorted residuals tells how unevenly they are distributed. The result is the upper
// median cut to a whole number; for n = 4 it is out[2], the third smallest.
SInt32 sortedResiduals(const float* a, const float* b, long n, float* out) {
    if (n <= 0) return 0;
    for (long j = 0; j < n; ++j) out[j] = std::fabs(a[j] - b[j]);
    std::sort(out, out + n);
    return SInt32(out[n / 2]);
}

} // namespace q7n::adjust

namespace q7n::adjust {
namespace {

// Numbers the quarters clockwise from the top left; 0 and other values give the whole area. With
// an odd size the right or lower quarter gets the extra pixel: left 0 and right 101 split at 50
// into widths of 50 and 51.
Rect quadrant(Rect r, int k) {
    const short cv = short((r.top + r.bottom) / 2), ch = short((r.left + r.right) / 2);
    switch (k) {
    case 1:
        return Rect{r.top, r.left, cv, ch};
    case 2:
        return Rect{r.top, ch, cv, r.right};
    case 3:
        return Rect{cv, ch, r.bottom, r.right};
    case 4:
        return Rect{cv, r.left, r.bottom, ch};
    default:
        return r;
    }
}

Handle recordAt(Handle list, int k) {
    return IdToHandle(field<UInt32>(list, kListRecords + 4 * std::size_t(k)));
}

bool validList(Handle list) {
    return list && GetHandleSize(list) >= Size(kListSize);
}

// The buffers must go before the record because their ids are stored in it. A block too short to
// be a record is freed without looking for ids.
void disposeRecord(Handle rec) {
    if (!rec) return;
    if (GetHandleSize(rec) >= Size(kRecSize)) {
        if (Handle b = recordBuffer(rec, kRecRefBuffer)) DisposeHandle(b);
        if (Handle b = ownWorkBuffer(rec)) DisposeHandle(b);
    }
    std::memset(*rec, 0, std::size_t(GetHandleSize(rec)));
    DisposeHandle(rec);
}

// Either returns a complete record with both buffers or frees whatever it had allocated and
// returns null. The cleared block leaves the taught flag at 0, so the first GetAdjustPos teaches
// the record.
Handle newRecord(int index, Rect area, long pitch) {
    Handle rec = NewHandleClear(Size(kRecSize));
    if (!rec) return nullptr;
    const SInt32 w = area.right - area.left, h = area.bottom - area.top;
    setField<UInt32>(rec, kRecVersion, kRecordVersion);
    setField<SInt32>(rec, kRecIndex, index);
    setField<Rect>(rec, kRecArea, area);
    setField<SInt32>(rec, kRecPitch, SInt32(pitch));
    setField<SInt32>(rec, kRecPitch2, SInt32(2 * pitch));
    setField<SInt32>(rec, kRecWidth, w);
    setField<SInt32>(rec, kRecHeight, h);
    // For 640 × 480 with pitch 32 this is 1120 × 16 + 48 × 32 = 19456 bytes. The clamp keeps an
    // inverted area from asking for a negative size.
    const long refLength = std::max(0L, refLengthOf(w, h, pitch));
    setField<SInt32>(rec, kRecRefLength, SInt32(refLength));
    Handle ref = NewHandleClear(Size(refLength));
    Handle work = newWorkBuffer(workLengthOf(w, h));
    if (!ref || !work) {
        if (ref) DisposeHandle(ref);
        if (work) DisposeHandle(work);
        DisposeHandle(rec);
        return nullptr;
    }
    setField<UInt32>(rec, kRecRefBuffer, HandleToId(ref));
    setField<UInt32>(rec, kRecWorkBuffer, HandleToId(work));
    return rec;
}

// A byte copy only: ids inside the block still name the original's buffers, and the caller has to
// clear or replace them before the copy may be disposed. The handle must not be null.
Handle duplicateHandle(Handle h) {
    const Size n = GetHandleSize(h);
    Handle c = NewHandle(n);
    if (c) std::memcpy(*c, *h, std::size_t(n));
    return c;
}

void setOffset(Handle rec, SInt32 v, SInt32 h) {
    setField<Point>(rec, kRecOffset, Point{short(v), short(h)});
}

// The shift of live against ref over n values with search range s (scores into the scratch):
// the first smallest score, moved by half the count of equal minima.
SInt32 searchShift(const float* live, const float* ref, long n, long s, std::vector<float>& scores) {
    // A fixed window of L live values, starting at s, is compared with reference windows starting
    // at 0 to 2s - 1. That leaves a margin of s on both sides, and a profile of 2s values or fewer
    // has no window and gives shift 0.
    const long L = n - 2 * s;
    if (L <= 0 || s <= 0) return 0;
    scores.assign(std::size_t(2 * s), 0.0f);
    float best = 10000000.0f;
    long bestK = 0;
    for (long k = 0; k < 2 * s; ++k) {
        float sum = 0;
        for (long j = 0; j < L; ++j) {
            const float d = live[s + j] - ref[k + j];
            sum += d * d;
        }
        // Root mean square difference in percent of the full brightness of 255, so scores do not
        // depend on the window length.
        const float score = std::sqrt(sum / float(L)) * 100.0f / 255.0f;
        scores[std::size_t(k)] = score;
        if (score < best) best = score, bestK = k;
    }
    // Moving by half the ties picks the middle of a flat minimum. With s = 4 and equal minima at k
    // = 3, 4 and 5, the result is 3 - 4 + 1 = 0. Two uniform profiles tie at all 2s positions and
    // also give 0 instead of -s. The exact float comparison works because best is a copy of one of
    // the scores.
    const long ties = std::count(scores.begin(), scores.end(), best);
    return SInt32(bestK - s + (ties >= 2 ? ties / 2 : 0));
}

struct AxisResult {
    SInt32 shift = 0, median = 0;
    float spread = 0;
};

// Measures one axis: find the shift, then judge what difference remains once it is applied. All
// results stay 0 when the profile is too short for the range. The residuals buffer must have room
// for n - 2s values and is left sorted.
AxisResult measureAxis(const float* live, const float* ref, long n, long s, float* residuals) {
    AxisResult r;
    const long L = n - 2 * s;
    if (L <= 0 || s <= 0) return r;
    std::vector<float> scores;
    r.shift = searchShift(live, ref, n, s, scores);
    // A shift d means live[i] matches ref[i + d], hence the start at s - d. The shift lies between
    // -s and s - 1, so the live window starts between 1 and 2s and ends at n - 1 at the latest.
    r.median = sortedResiduals(live + (s - r.shift), ref + s, L, residuals);
    r.spread = spreadOf(residuals, L);
    return r;
}

// Sorts a copy, since the caller passes the taught reference profile, whose order the search
// needs.
float sortedSpread(const float* values, long n) {
    if (n <= 0) return 0.0f;
    std::vector<float> v(values, values + n);
    std::sort(v.begin(), v.end());
    return spreadOf(v.data(), n);
}

// Samples the inset area into the work buffer: on two worker tasks when the pool can take them.
bool sampleRecord(GWorldPtr world, Rect inset, AdjustPosRec** record) {
    // The pool is used only with a second processor, task data and a registered X kernel;
    // otherwise both axes are sampled one after the other below.
    if (numProcessors >= 2 && myTaskData && q7n::tasks::poolReady() &&
        q7n::tasks::jobKernel(kMPJobAdjustPosSamplingX)) {
        for (int t = 0; t < 2; ++t) {
            myTaskData[t].world1 = world;
            myTaskData[t].rect1 = inset;
            myTaskData[t].ptrParam = record;
            // Preset to a failure value, so a task that never stored its result is not taken for a
            // successful one.
            myTaskData[t].param1 = -1;
        }
        DoMPTask(kMPJobAdjustPosSamplingX);
        // The kernels leave their results in param1 (0 when sampled).
        return myTaskData[0].param1 == noErr && myTaskData[1].param1 == noErr;
    }
    return GetAdjustPosSamplingX(world, inset, record) == noErr &&
           GetAdjustPosSamplingY(world, inset, record) == noErr;
}

// Samples one axis into the record's work buffer. The record arrives as an untyped pointer, and
// the length of the rectangle along the axis is checked against the record first, since the
// samplers would otherwise write past their profile.
OSErr sampleAxis(GWorldPtr world, Rect r, void* pos, bool xAxis) {
    Handle rec = reinterpret_cast<Handle>(pos);
    if (!sane(rec)) return paramErr;
    const long w = field<SInt32>(rec, kRecWidth), h = field<SInt32>(rec, kRecHeight);
    if ((xAxis ? r.right - r.left > w : r.bottom - r.top > h)) return paramErr;
    float* work = workOf(rec);
    if (!work) return memFullErr;
    const ProfileRegions g{w, h};
    float* at = work + (xAxis ? g.greyX() : g.greyY());
    const long stride = xAxis ? w : h;
    // An inset profile is shorter than its stride and the colour profiles may not be sampled at
    // all; clearing all four keeps values of an earlier image out of those places.
    std::fill(at, at + 4 * stride, 0.0f);
    // With SSE only grey is sampled and the colour profiles stay 0. The search in GetAdjustPos
    // reads grey alone, so its result is the same either way.
    const bool colours = !gHasSSE;
    const bool ok = xAxis ? sampleX(world, r, at, stride, colours) : sampleY(world, r, at, stride, colours);
    return ok ? noErr : paramErr;
}

} // namespace
} // namespace q7n::adjust

OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos) {
    using namespace q7n::adjust;
    return sampleAxis(world, r, pos, true);
}

OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos) {
    using namespace q7n::adjust;
    return sampleAxis(world, r, pos, false);
}

// Record 0 covers the whole area and the following ones its quarters. The caller owns the list and
// releases it with DisposeAdjustPosList.
AdjustPosList** newAdjustPosListPtr(Rect area, long pitch, long moveX, long moveY) {
    using namespace q7n::adjust;
    Handle list = NewHandleClear(Size(kListSize));
    if (!list) return nullptr;
    setField<UInt32>(list, kListVersion, kListVersionValue);
    setField<Rect>(list, kListArea, area);
    setField<SInt32>(list, kListMovePoint, SInt32(moveX));
    setField<SInt32>(list, kListMovePoint + 4, SInt32(moveY));
    setField<SInt32>(list, kListPitch, SInt32(pitch));
    setField<float>(list, kListResidualLimit, 10.0f);
    setField<float>(list, kListContrastMin, 5.0f);
    auto** typed = reinterpret_cast<AdjustPosList**>(list);
    for (int k = 0; k < kRecordCount; ++k) {
        Handle rec = newRecord(k, quadrant(area, k), pitch);
        if (!rec) {
            // The list may be disposed half filled: ids not yet set are still 0 from the cleared
            // allocation.
            DisposeAdjustPosList(typed);
            return nullptr;
        }
        setField<UInt32>(list, kListRecords + 4 * std::size_t(k), HandleToId(rec));
    }
    return typed;
}

// Frees the list with its records and their buffers; null is accepted. When the block is too short
// to hold the record ids, only the block itself is freed.
void DisposeAdjustPosList(AdjustPosList** list) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!l) return;
    if (validList(l))
        for (int k = 0; k < kRecordCount; ++k) disposeRecord(recordAt(l, k));
    DisposeHandle(l);
}

// Makes a deep copy that shares no handle with the original, or returns null. Records that are
// absent or too short are left out and keep id 0 in the copy.
AdjustPosList** CopyAdjustPosList(AdjustPosList** list) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!validList(l)) return nullptr;
    Handle copy = duplicateHandle(l);
    if (!copy) return nullptr;
    // Must precede the first step that can fail: disposing a partial copy that still held the
    // original ids would free the original's records.
    for (int k = 0; k < kRecordCount; ++k) setField<UInt32>(copy, kListRecords + 4 * std::size_t(k), 0);
    auto** typed = reinterpret_cast<AdjustPosList**>(copy);
    for (int k = 0; k < kRecordCount; ++k) {
        Handle rec = recordAt(l, k);
        if (!rec || GetHandleSize(rec) < Size(kRecSize)) continue;
        Handle rc = duplicateHandle(rec);
        if (!rc) {
            DisposeAdjustPosList(typed);
            return nullptr;
        }
        // The same precaution for the buffers, taken before the record is attached to the copy.
        // From then on, disposing the copy also cleans up this record.
        setField<UInt32>(rc, kRecRefBuffer, 0);
        setField<UInt32>(rc, kRecWorkBuffer, 0);
        setField<UInt32>(copy, kListRecords + 4 * std::size_t(k), HandleToId(rc));
        for (std::size_t at : {kRecRefBuffer, kRecWorkBuffer}) {
            const bool work = at == kRecWorkBuffer;
            Handle b = work ? ownWorkBuffer(rec) : recordBuffer(rec, at);
            if (!b || (!work && field<SInt32>(rec, kRecRefLength) == 0)) continue;
            Handle bc = duplicateHandle(b);
            if (!bc) {
                DisposeAdjustPosList(typed);
                return nullptr;
            }
            // The tag belongs to the handle and not to its bytes; without it ownWorkBuffer would
            // ignore the new buffer and it would never be freed.
            if (work) HandleTable::instance().setKind(bc, kWorkBufferKind);
            setField<UInt32>(rc, at, HandleToId(bc));
        }
    }
    return typed;
}

// Returns 1 when the list cannot serve for these settings and has to be built again, 0 when it
// fits. A list that is null or too short counts as changed.
long isModifyAdjustPosList(AdjustPosList** list, Rect area, long pitch, long moveX, long moveY) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!validList(l)) return 1;
    const Rect r = field<Rect>(l, kListArea);
    if (r.top != area.top || r.left != area.left || r.bottom != area.bottom || r.right != area.right)
        return 1;
    // An empty area counts as changed even when it equals the stored one.
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    return field<SInt32>(l, kListPitch) != pitch || field<SInt32>(l, kListMovePoint) != moveX ||
                   field<SInt32>(l, kListMovePoint + 4) != moveY
               ? 1
               : 0;
}

// Size in bytes of what SaveAdjustPos stores: a fixed part plus the reference profiles. Work
// buffers are not counted because they are not saved. An invalid list returns 0 and leaves *size
// untouched.
long GetAdjustPosSize(AdjustPosList** list, long* size) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!validList(l)) return 0;
    long total = kStoredFixedSize;
    for (int k = 0; k < kRecordCount; ++k) {
        Handle rec = recordAt(l, k);
        if (rec && GetHandleSize(rec) >= Size(kRecSize))
            total += std::max<SInt32>(0, field<SInt32>(rec, kRecRefLength));
    }
    if (size) *size = total;
    return total;
}

namespace q7n::adjust {
namespace {

// The count is updated by the call, so a partial write is noticed even if no error is reported.
bool writeAll(short refNum, const void* bytes, long n) {
    long count = n;
    return xFSWrite(refNum, &count, bytes) == noErr && count == n;
}

bool readAll(short refNum, void* bytes, long n) {
    long count = n;
    return xFSRead(refNum, &count, bytes) == noErr && count == n;
}

// A stored record whose reference length fits its own width, height and pitch (or is 0).
bool storedRecordFits(const UInt8* r) {
    // A length of 0 is accepted without looking at the dimensions, because no buffer is read for
    // it; GetAdjustPos tests the dimensions itself before using the record. Otherwise the length
    // must match exactly: 100 × 100 with pitch 4 needs 200 × 16 + 48 × 4 = 3392.
    SInt32 w, h, p, len;
    std::memcpy(&w, r + kRecWidth, 4);
    std::memcpy(&h, r + kRecHeight, 4);
    std::memcpy(&p, r + kRecPitch, 4);
    std::memcpy(&len, r + kRecRefLength, 4);
    if (len == 0) return true;
    return w > 0 && h > 0 && p >= 0 && w <= 0x7FFF && h <= 0x7FFF && p <= 0x7FFF &&
           len == refLengthOf(w, h, p);
}

} // namespace
} // namespace q7n::adjust

// Returns 1 on success and 0 on failure; a null list is nothing to save and counts as success.
// Everything is gathered in memory first, so an unusable record stops the save before a byte is
// written. The order is the list block, then each record directly followed by its reference bytes.
short SaveAdjustPos(short refNum, AdjustPosList** list) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!l) return 1;
    if (!validList(l)) return 0;
    std::vector<UInt8> out(kListSize);
    std::memcpy(out.data(), *l, kListSize);
    // Ids have meaning only while the program runs, so they are stored as zeros; LoadAdjustPos
    // assigns new ones.
    std::memset(out.data() + kListRecords, 0, 4 * std::size_t(kRecordCount));
    for (int k = 0; k < kRecordCount; ++k) {
        Handle rec = recordAt(l, k);
        if (!rec || GetHandleSize(rec) < Size(kRecSize)) return 0;
        const std::size_t at = out.size();
        out.resize(at + kRecSize);
        std::memcpy(out.data() + at, *rec, kRecSize);
        std::memset(out.data() + at + kRecRefBuffer, 0, 8);
        const SInt32 len = field<SInt32>(rec, kRecRefLength);
        if (len == 0) continue;
        Handle ref = recordBuffer(rec, kRecRefBuffer);
        // A length the buffer cannot back would write foreign memory into the file.
        if (len < 0 || !ref || GetHandleSize(ref) < len) return 0;
        out.insert(out.end(), reinterpret_cast<UInt8*>(*ref), reinterpret_cast<UInt8*>(*ref) + len);
    }
    return writeAll(refNum, out.data(), long(out.size())) ? 1 : 0;
}

// Replaces the contents of an existing list from the file, returning 1 or 0. The new records are
// collected apart from the list, so a failed read leaves the old contents in place. A null list
// returns 1 without reading, so the file position does not move.
short LoadAdjustPos(short refNum, AdjustPosList** list) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!l) return 1;
    if (!validList(l)) return 0;
    std::vector<UInt8> head(kListSize);
    if (!readAll(refNum, head.data(), long(kListSize))) return 0;
    Handle recs[kRecordCount] = {};
    auto fail = [&] {
        for (Handle r : recs) disposeRecord(r);
        return short(0);
    };
    for (int k = 0; k < kRecordCount; ++k) {
        Handle rec = NewHandleClear(Size(kRecSize));
        if (!rec) return fail();
        // Registered before it is filled, so that fail() releases it together with the earlier
        // records.
        recs[k] = rec;
        if (!readAll(refNum, *rec, long(kRecSize))) return fail();
        // The read has just overwritten these fields with file contents. They are cleared before
        // the next check, since fail() would otherwise take stored numbers for handles.
        setField<UInt32>(rec, kRecRefBuffer, 0);
        setField<UInt32>(rec, kRecWorkBuffer, 0);
        if (!storedRecordFits(reinterpret_cast<UInt8*>(*rec))) return fail();
        const SInt32 len = field<SInt32>(rec, kRecRefLength);
        if (len > 0) {
            Handle ref = NewHandleClear(len);
            if (!ref) return fail();
            setField<UInt32>(rec, kRecRefBuffer, HandleToId(ref));
            if (!readAll(refNum, *ref, len)) return fail();
        }
        // Offset, medians and residual contrasts belong to the last measurement and start again at
        // 0; the reference and its taught flag are kept.
        setOffset(rec, 0, 0);
        for (std::size_t at : {kRecMedianX, kRecMedianY, kRecResidualContrastX, kRecResidualContrastY,
                               kRecReserved64, kRecReserved76})
            setField<UInt32>(rec, at, 0);
    }
    // Everything read: the list takes the new records in place of its old ones.
    for (int k = 0; k < kRecordCount; ++k) disposeRecord(recordAt(l, k));
    // The old records have to be disposed before this copy, which overwrites their ids. The ids of
    // the new records can only be set after it.
    std::memcpy(*l, head.data(), kListSize);
    for (int k = 0; k < kRecordCount; ++k)
        setField<UInt32>(l, kListRecords + 4 * std::size_t(k), HandleToId(recs[k]));
    return 1;
}

// Teaches the record on its first call and measures the shift against that reference on later
// ones. The record comes back even when nothing could be measured, with offset 0, so the result
// does not reveal a failure. The area should have the size the record was made for.
AdjustPosRec** GetAdjustPos(GWorldPtr world, Rect area, AdjustPosRec** record) {
    using namespace q7n::adjust;
    Handle rec = asHandle(record);
    if (!rec) return nullptr;
    if (!sane(rec)) return record;
    setOffset(rec, 0, 0);
    const long w = field<SInt32>(rec, kRecWidth), h = field<SInt32>(rec, kRecHeight);
    const long p = field<SInt32>(rec, kRecPitch);
    const ProfileRegions g{w, h};
    // The margin of one pitch on each side is left out of sampling. For a width of 640 and pitch
    // 32, 576 columns remain.
    const Rect inset{short(area.top + p), short(area.left + p), short(area.bottom - p),
                     short(area.right - p)};
    if (inset.right <= inset.left || inset.bottom <= inset.top) return record;
    // Allocates the work buffer before the two sampling tasks run; each of them calls workOf and
    // now finds a buffer of sufficient size instead of replacing it.
    if (!workOf(rec)) return record;
    Handle refH = recordBuffer(rec, kRecRefBuffer);
    const long refLength = refLengthOf(w, h, p);
    if (!refH || GetHandleSize(refH) < refLength) {
        // A record without its reference (made elsewhere, or stored without one) is taught anew.
        if (refH) DisposeHandle(refH);
        refH = NewHandleClear(refLength);
        setField<UInt32>(rec, kRecRefBuffer, HandleToId(refH));
        setField<SInt32>(rec, kRecRefLength, refH ? SInt32(refLength) : 0);
        // A fresh reference buffer holds zeros, so the flag is reset and this image becomes the
        // reference.
        setField<SInt32>(rec, kRecTaught, 0);
        if (!refH) return record;
    }
    if (!sampleRecord(world, inset, record)) return record;
    float* work = workOf(rec);
    float* ref = refOf(rec);
    const long nxAll = w - 2 * p, nyAll = h - 2 * p;

    if (field<SInt32>(rec, kRecTaught) == 0) {
        // Copies the four profiles of both axes but not the residuals behind them. The measurement
        // below still runs and compares the image with itself, which gives shift 0.
        std::memcpy(ref, work, std::size_t(4 * (w + h)) * sizeof(float));
        setField<float>(rec, kRecContrastX, sortedSpread(ref + g.greyX(), nxAll));
        setField<float>(rec, kRecContrastY, sortedSpread(ref + g.greyY(), nyAll));
        setField<SInt32>(rec, kRecTaught, 1);
    } else {
        const Rect mask = field<Rect>(rec, kRecMaskRect);
        Rect cut;
        // Masked columns and rows take their values from the reference, so changing content there
        // adds no difference when the images are aligned. The profiles begin at the inset's edge,
        // hence the subtraction.
        if (!EmptyRect(&mask) && SectRect(&mask, &inset, &cut)) {
            for (long c = cut.left; c < cut.right; ++c)
                work[g.greyX() + c - inset.left] = ref[g.greyX() + c - inset.left];
            for (long r = cut.top; r < cut.bottom; ++r)
                work[g.greyY() + r - inset.top] = ref[g.greyY() + r - inset.top];
        }
    }

    long e = std::max<SInt32>(0, field<SInt32>(rec, kRecExtraRange));
    if (e != 0) {
        // Limits the whole search range to 4p. With pitch 32, a requested 200 becomes 96 and s
        // becomes 128.
        e = std::min(e, 3 * p);
        setField<SInt32>(rec, kRecExtraRange, SInt32(e));
    }
    const long s = p + e;
    // The extra range shortens the compared profile as well as widening the search. For width 640,
    // pitch 32 and e = 96, 576 - 192 = 384 values are searched with s = 128, leaving a window of
    // 128; without extra range the window is 576 - 64 = 512.
    const AxisResult x =
        measureAxis(work + g.greyX(), ref + g.greyX(), nxAll - 2 * e, s, work + g.residualX());
    const AxisResult y =
        measureAxis(work + g.greyY(), ref + g.greyY(), nyAll - 2 * e, s, work + g.residualY());
    setOffset(rec, y.shift, x.shift);
    setField<SInt32>(rec, kRecMedianX, x.median);
    setField<SInt32>(rec, kRecMedianY, y.median);
    setField<float>(rec, kRecResidualContrastX, x.spread);
    setField<float>(rec, kRecResidualContrastY, y.spread);
    return record;
}

AdjustPosRec** GetAdjustPosRecord(AdjustPosList** list, int index) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!validList(l) || index < 0 || index >= kRecordCount) return nullptr;
    Handle rec = recordAt(l, index);
    return rec && GetHandleSize(rec) >= Size(kRecSize) ? reinterpret_cast<AdjustPosRec**>(rec) : nullptr;
}

// A missing record gives (0, 0), which cannot be told apart from a measured shift of zero.
Point GetAdjustPosRecOffset(AdjustPosRec** record) {
    using namespace q7n::adjust;
    Handle rec = asHandle(record);
    return rec && GetHandleSize(rec) >= Size(kRecSize) ? field<Point>(rec, kRecOffset) : Point{0, 0};
}

// Measures the whole image first and the quarters only if needed. The list passed in may be
// disposed and replaced, so the caller must go on with the returned one; null means that the old
// list is gone and no new one could be made.
AdjustPosList** GetAdjustPosOffset(GWorldPtr world, AdjustPosList** list, long pitch, long moveX, long moveY,
                                   long extraRange, Boolean showWave) {
    using namespace q7n::adjust;
    if (!world) return list;
    const q7n::qd::SavedGWorld saved(world);
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    bool teaching = false;
    if (!list || isModifyAdjustPosList(list, bounds, pitch, moveX, moveY)) {
        DisposeAdjustPosList(list);
        list = newAdjustPosListPtr(bounds, pitch, moveX, moveY);
        teaching = true;
        if (!list) {
            return nullptr;
        }
    }
    Handle l = asHandle(list);
    // Teaching visits all records, ignores the extra range and skips the early exit, so that the
    // quarters get their references too.
    if (field<SInt32>(l, kListTaught) == 0) teaching = true;
    setField<SInt32>(l, kListAreasMeasured, 0);
    bool onlyWhole = false;
    for (int k = 0; k < kRecordCount; ++k) {
        AdjustPosRec** r = GetAdjustPosRecord(list, k);
        if (!r) continue;
        Handle rec = asHandle(r);
        setField<Rect>(rec, kRecMaskRect, field<Rect>(l, kListMaskRect));
        // Reaching the last quarter shows that all areas were visited; judgmentAdjustPos compares
        // the quarters only when this flag is set.
        if (k == 4) setField<SInt32>(l, kListAreasMeasured, 1);
        if (!teaching && extraRange != 0) setField<SInt32>(rec, kRecExtraRange, SInt32(extraRange));
        GetAdjustPos(world, field<Rect>(rec, kRecArea), r);
        // The extra range applies to this call alone; left in place it would widen later searches.
        setField<SInt32>(rec, kRecExtraRange, 0);
        // The quarters are skipped when the whole image stays strictly below the limit on both
        // axes. At exactly the limit they are still measured, although judgmentAdjustPos already
        // accepts that value.
        if (!teaching && k == 0 &&
            field<float>(l, kListResidualLimit) > std::max(field<float>(rec, kRecResidualContrastX),
                                                           field<float>(rec, kRecResidualContrastY))) {
            onlyWhole = true;
            break;
        }
    }
    // A teaching pass compares images with themselves, so its quarters must not enter the
    // judgment.
    if (teaching) setField<SInt32>(l, kListAreasMeasured, 0);
    setField<SInt32>(l, kListTaught, 1);
    if (showWave) {
        if (onlyWhole) {
            AdjustPosRec** r0 = GetAdjustPosRecord(list, 0);
            if (r0) GetAdjustWaveViewRemember(world, field<Rect>(asHandle(r0), kRecArea), r0, false);
        } else {
            for (int k = 1; k < kRecordCount; ++k)
                if (AdjustPosRec** r = GetAdjustPosRecord(list, k))
                    GetAdjustWaveViewRemember(world, field<Rect>(asHandle(r), kRecArea), r, true);
        }
    }
    return list;
}

// Returns 0 for a good position and 1 for a bad one. The optional outputs are the larger residual
// contrast of the whole image and a spread value whose sign names the axis: negative for vertical.
// Without record 0 the result is 1 and the outputs stay untouched.
long judgmentAdjustPos(AdjustPosList** list, float* worst, float* spread) {
    using namespace q7n::adjust;
    AdjustPosRec** r0 = GetAdjustPosRecord(list, 0);
    if (!r0) return 1;
    Handle l = asHandle(list), rec = asHandle(r0);
    const float w =
        std::max(field<float>(rec, kRecResidualContrastY), field<float>(rec, kRecResidualContrastX));
    const float T = field<float>(l, kListResidualLimit);
    if (worst) *worst = w;
    auto out = [&](float v) {
        if (spread) *spread = v;
    };
    const SInt32 mx = field<SInt32>(rec, kRecMedianX), my = field<SInt32>(rec, kRecMedianY);
    // A median difference above 30 grey levels is rejected before the contrasts are considered. If
    // both axes exceed it, the vertical one determines the sign.
    if (mx > 30 || my > 30) {
        out(my > 30 ? -9999.0f : 9999.0f);
        return 1;
    }
    if (w <= T) {
        out(0);
        return 0;
    }
    // Slightly over the limit, the quarters decide. With T = 10 and w = 12, contrasts of 4 to 21
    // across the quarters differ by 17, more than 15, and fail; 4 to 12 differ by 8 and pass.
    if (field<SInt32>(l, kListAreasMeasured) == 1 && w < 1.5f * T) {
        float minX = 1000, maxX = 0, minY = 1000, maxY = 0;
        for (int k = 1; k < kRecordCount; ++k) {
            AdjustPosRec** r = GetAdjustPosRecord(list, k);
            if (!r) continue;
            const float x = field<float>(asHandle(r), kRecResidualContrastX),
                        y = field<float>(asHandle(r), kRecResidualContrastY);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        const float sx = maxX - minX, sy = maxY - minY;
        const float m = std::max(sx, sy);
        const bool bad = m > 1.5f * T;
        out(bad && sy > sx ? -m : m);
        return bad ? 1 : 0;
    }
    // Reached when the contrast is at least 1.5 times the limit or the quarters were not measured.
    out(0);
    return 1;
}

// One-off comparison with a temporary list: the first GetAdjustPos teaches from the reference, the
// second measures the live image. Both use the reference's bounds, so a live image that does not
// cover them cannot be sampled and gives 0.
SInt32 GetPosOffset(GWorldPtr reference, GWorldPtr live) {
    using namespace q7n::adjust;
    if (!reference || !live) return 0;
    const Rect bounds = (**GetGWorldPixMap(reference)).bounds;
    AdjustPosList** list = newAdjustPosListPtr(bounds, 32, 0, 0);
    AdjustPosRec** r0 = GetAdjustPosRecord(list, 0);
    Point p{0, 0};
    if (r0) {
        GetAdjustPos(reference, bounds, r0);
        GetAdjustPos(live, bounds, r0);
        p = GetAdjustPosRecOffset(r0);
    }
    DisposeAdjustPosList(list);
    // Horizontal shift in the upper half, vertical in the lower. The 16-bit casts keep a negative
    // vertical shift from spilling into the upper half: h = 1, v = -2 gives 0x0001FFFE.
    return SInt32((UInt32(UInt16(p.h)) << 16) | UInt16(p.v));
}

void AddAdjustPosHistory(AdjustPosList** list, Point offset) {
    using namespace q7n::adjust;
    Handle l = asHandle(list);
    if (!validList(l)) return;
    // The count is really the index of the next slot. After 256 additions it is 0 again and the
    // oldest entry is overwritten, so the list block must have room for 256 points of 4 bytes.
    const UInt8 n = field<UInt8>(l, kListHistoryCount);
    setField<Point>(l, kListHistory + 4 * std::size_t(n), offset);
    setField<UInt8>(l, kListHistoryCount, UInt8(n + 1)); // 255 wraps to 0
}
