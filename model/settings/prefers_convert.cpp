// Field-by-field byte order of the preference record and its relatives, and the record's
// checksum.
#include "model/settings/prefers_convert.h"

#include <algorithm>
#include <cstring>

#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/base/not_yet.h"
#include "platform/system/byte_order.h"

namespace {

using q7n::swapField16;
using q7n::swapField32;
using q7n::swapField64;

// Converts a field only when it lies wholly inside the record's length.
struct Fields {
    char* base;
    long length;
    // The end is exclusive: with a length of 630, a 2-byte field at 628 fits and one at 630 is
    // left alone.
    bool fits(long at, long width) const { return at >= 0 && at + width <= length; }
    void s16(long at) const {
        if (fits(at, 2)) swapField16(base + at);
    }
    void s32(long at) const {
        if (fits(at, 4)) swapField32(base + at);
    }
    void s64(long at) const {
        if (fits(at, 8)) swapField64(base + at);
    }
    void zero32(long at) const {
        if (fits(at, 4)) std::memset(base + at, 0, 4);
    }
    // Each word is checked by itself, so a record that ends inside the run still gets its whole
    // words converted and a partial last word stays untouched.
    void words32(long at, long count) const {
        for (long i = 0; i < count; ++i) s32(at + 4 * i);
    }
};

// A fiducial marker record of 90 bytes at `at`.
void markerRec(const Fields& f, long at) {
    f.s16(at + 0);
    f.s32(at + 4);
    f.s32(at + 8);
    for (long o : {12, 14, 16, 18}) f.s16(at + o);
    f.s32(at + 20);
    for (long o : {24, 26, 28}) f.s16(at + o);
    // The stored pointer means nothing in another run, so it is zeroed rather than swapped.
    f.zero32(at + kPrefMarkerPointerField);
    f.s64(at + 34);
    for (long o = 42; o <= 52; o += 2) f.s16(at + o);
    f.s64(at + 54);
    f.s64(at + 62);
    for (long o : {70, 74, 78, 82, 86}) f.s32(at + o);
}

// The camera user parameters, 22 bytes.
void vdUserPara(const Fields& f, long at) {
    for (long o = 0; o <= 20; o += 2) f.s16(at + o);
}

// The frame colours, 32 bytes; the blend level and its spare byte stay as they are.
void myFrameColor(const Fields& f, long at) {
    // Stops at 26 so that the single bytes at 28 and 29 are not exchanged with each other.
    for (long o = 0; o <= 26; o += 2) f.s16(at + o);
    f.s16(at + 30);
}

} // namespace

// Converts in place and accepts short records. The blocks from 560 on are contiguous: 628 + 22 =
// 650, 650 + 32 = 682, and 686 + 4 * 1024 = 4782. Changing the size of one block moves every
// offset after it.
void PrefersConvertToHost(Ptr record, long length) {
    if (!record || length <= 0) return;
    const Fields f{record, length};
    f.words32(0, 50);
    for (long k = 0; k < 4; ++k) markerRec(f, kPrefMarkerRecords + kPrefMarkerRecordSize * k);
    f.words32(560, 16);
    if (length > 624) f.s32(624);
    if (length > 628) vdUserPara(f, 628);
    if (length > 650) myFrameColor(f, 650);
    if (length > 682) f.s32(682);
    if (length > 686) f.words32(686, 1024);
    if (length > 4782) f.words32(4782, 1074);
}

void RecentListConvertToHost(Ptr data, long length) {
    if (!data) return;
    constexpr long kRecord = 1024;
    // Only whole entries are converted: 2500 bytes give two, and the last 452 bytes stay as they
    // are.
    for (long at = 0; at + kRecord <= length; at += kRecord) {
        const Fields f{data + at, kRecord};
        f.s16(384);
        f.s32(386);
        f.s32(390);
        f.s32(394);
    }
}

namespace q7n::prefs {

// A null handle or an unknown kind counts as success with the data unchanged; only the aging hook
// can report failure.
bool convertPreferKind(Handle data, unsigned long kind) {
    if (!data) return true;
    const long size = GetHandleSize(data);
    switch (kind) {
    case kPreferKindRecord:
        PrefersConvertToHost(*data, size);
        return true;
    case kPreferKindRecentList:
        RecentListConvertToHost(*data, size);
        return true;
    case kPreferKindAging:
        return q7n::hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert(data);
    default:
        return true;
    }
}

SInt32 checksum(std::span<const std::uint8_t> rec) {
    SInt32 sum = 0;
    const std::size_t end = std::min<std::size_t>(rec.size(), kPrefChecksumEnd);
    for (std::size_t i = 0; i < end; ++i) {
        // The update flag is left out, so changing it does not alter the sum.
        if (i >= kPrefUpdateFlag && i < kPrefUpdateFlag + 4) continue;
        // Bytes count as signed, so 0xFF adds -1, not 255.
        sum += SInt8(rec[i]);
    }
    return sum;
}

SInt32 checksumOf(Handle h) {
    // Zero is also a possible sum, so callers cannot tell a missing record by it.
    if (!h || !*h) return 0;
    return checksum({reinterpret_cast<const std::uint8_t*>(*h), std::size_t(GetHandleSize(h))});
}

void clearRunTimeFields(std::span<std::uint8_t> rec) {
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = kPrefMarkerRecords + kPrefMarkerRecordSize * k + kPrefMarkerPointerField;
        // A record too short for a marker's pointer field is left alone there.
        if (rec.size() >= at + 4) std::memset(rec.data() + at, 0, 4);
    }
}

} // namespace q7n::prefs
