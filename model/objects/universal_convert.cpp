// Self-inverse byte-order converters of universal-handle payloads.
#include "model/objects/universal_convert.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/system/byte_order.h"

namespace q7n::uni {
namespace {

// A run of `count` fields of `width` bytes starting at `offset`.
struct Run {
    // Counted from the base passed to swapRuns, which is the record start for fixed fields and the
    // entry start for repeated ones.
    std::size_t offset;
    std::size_t width;
    std::size_t count = 1;
};

// A field that crosses the end is skipped whole, so a short record still gets its complete fields
// converted, and a second call with the same size skips the same fields and restores the bytes.
void swapAt(UInt8* p, std::size_t size, std::size_t at, std::size_t width) {
    if (at + width > size) return;
    switch (width) {
    case 2:
        swapField16(p + at);
        break;
    case 4:
        swapField32(p + at);
        break;
    case 8:
        swapField64(p + at);
        break;
    default:
        break;
    }
}

void swapRuns(UInt8* p, std::size_t size, std::size_t base, std::initializer_list<Run> runs) {
    for (const Run& r : runs)
        for (std::size_t i = 0; i < r.count; ++i) swapAt(p, size, base + r.offset + i * r.width, r.width);
}

// Fields from `first` to `last` inclusive, of one width.
constexpr Run span(std::size_t first, std::size_t last, std::size_t width) {
    // `last` is the offset of the last field, not the end of the run: span(32, 60, 4) gives (60 -
    // 32) / 4 + 1 = 8 words, the last one covering bytes 60 to 63.
    return Run{first, width, (last - first) / width + 1};
}

std::int32_t read32(const UInt8* p, std::size_t size, std::size_t at) {
    // A count word that does not fit reads as 0, so the callers convert no entries for it.
    if (at + 4 > size) return 0;
    std::int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// Entries of `entrySize` bytes from `first` that lie wholly inside the record.
long entriesInside(std::size_t size, std::size_t first, std::size_t entrySize, long count) {
    // The size test must come before the subtraction below, which is unsigned and would wrap to a
    // huge room. With size 204, first 168 and entries of 36 bytes, room is 1, so a count of 5
    // becomes 1.
    if (count <= 0 || size < first) return 0;
    long room = long((size - first) / entrySize);
    return count < room ? count : room;
}

} // namespace

void convertHeader(UInt8* p, std::size_t size) {
    swapRuns(p, size, 0, {span(0, 24, 4)});
}

void convertReplaceColor(UInt8* p, std::size_t size, long count) {
    swapRuns(p, size, 0, {span(32, 60, 4), span(64, 68, 2)});
    // The count word at +32 was swapped just above, so this reads it in host order only if the
    // record came in file order. A caller converting the other way has to pass the count itself.
    if (count < 0) count = read32(p, size, 32);
    long n = entriesInside(size, 70, 8, count);
    for (long i = 0; i < n; ++i) swapRuns(p, size, 70 + 8 * std::size_t(i), {Run{0, 2, 4}});
}

void convertGroup(UInt8* p, std::size_t size, long count) {
    swapRuns(p, size, 0,
             {span(36, 42, 2), span(64, 70, 2), span(72, 134, 2), span(136, 146, 2), Run{32, 4}, Run{60, 4},
              Run{156, 4}, Run{160, 4}, Run{164, 4}, Run{44, 8}, Run{52, 8}});
    // Like the colour count, +164 is usable here only when the record arrived in file order;
    // writers pass the host-order count.
    if (count < 0) count = read32(p, size, 164);
    long n = entriesInside(size, 168, 36, count);
    for (long i = 0; i < n; ++i)
        swapRuns(p, size, 168 + 36 * std::size_t(i),
                 {Run{0, 4}, span(4, 12, 2), Run{14, 8}, Run{22, 8}, Run{30, 2}, Run{32, 4}});
}

void convertSolPaste(UInt8* p, std::size_t size) {
    // Offset +58 starts at the version word, so span(58, 68, 2) covers version, reserve and the
    // rectangle of `set`. The `result` block repeats the pattern 36 bytes later, from +98.
    swapRuns(p, size, 0,
             {Run{32, 2}, span(58, 68, 2), span(82, 92, 2), span(98, 104, 2), span(118, 128, 2),
              span(34, 54, 4), Run{70, 4}, Run{74, 4}, Run{78, 4}, Run{94, 4}, Run{106, 4}, Run{110, 4},
              Run{114, 4}, Run{130, 4}});
}

// A fraction is lost on the first call: 2.9 becomes 2, whose reversed bytes 0x02000000 give
// 33554432.0, and converting that again gives 2.0.
float packFloatConvert(float v) {
    // Truncation toward zero; values an integer cannot hold saturate instead of being undefined.
    std::int32_t i;
    // NaN needs its own branch because it fails both range comparisons and would reach the cast.
    // The literal 2147483647.0f rounds to 2147483648, so the upper test catches each float too
    // large for the integer.
    if (std::isnan(v))
        i = 0;
    else if (v >= 2147483647.0f)
        i = 2147483647;
    else if (v <= -2147483648.0f)
        i = -2147483647 - 1;
    else
        i = std::int32_t(v);
    return float(std::int32_t(swap32(std::uint32_t(i))));
}

void convertPack(UInt8* p, std::size_t size, bool fromFile) {
    long count = fromFile ? 0 : read32(p, size, 32);
    swapRuns(p, size, 0,
             {Run{32, 4}, span(36, 44, 2), Run{54, 4}, Run{62, 4}, Run{66, 4}, Run{70, 4}, Run{74, 4}});
    // These two floats go through packFloatConvert instead of a plain byte swap. memcpy is used
    // because the offsets need not be aligned for a float.
    for (std::size_t at : {std::size_t(46), std::size_t(50)}) {
        if (at + 4 > size) continue;
        float f;
        std::memcpy(&f, p + at, 4);
        f = packFloatConvert(f);
        std::memcpy(p + at, &f, 4);
    }
    if (fromFile) count = read32(p, size, 32);
    // A 78-byte record has no room for children; one entry needs 78 + 350 = 428 bytes.
    long n = entriesInside(size, 78, 350, count);
    for (long i = 0; i < n; ++i) {
        std::size_t e = 78 + 350 * std::size_t(i);
        swapRuns(p, size, e,
                 {Run{0, 4}, Run{20, 4}, Run{30, 4}, Run{42, 4}, Run{46, 4}, Run{50, 4}, Run{54, 4},
                  span(62, 86, 4), Run{4, 8}, Run{12, 8}, Run{24, 2}, Run{34, 2}, Run{36, 2}});
        // Cleared in both directions rather than swapped, so whatever these two bytes held is not
        // carried through a save or a load.
        std::memset(p + e + 26, 0, 2);
    }
}

void convertSymbolEdiRef(UInt8* p, std::size_t size) {
    swapRuns(p, size, 0, {span(40, 60, 4), span(64, 100, 4)});
}

void convertDataWords(UInt8* p, std::size_t size) {
    swapRuns(p, size, 0, {span(32, 76, 4), Run{80, 4}});
}

void convertAdjustList(UInt8* p, std::size_t size) {
    // The last run holds (3274 - 1230) / 4 + 1 = 512 words and ends at +3278; the bytes after it
    // keep their order.
    swapRuns(p, size, 0,
             {span(16, 22, 2), span(56, 62, 2), span(68, 194, 2), span(206, 1228, 2), span(0, 12, 4),
              span(24, 52, 4), Run{64, 4}, Run{196, 4}, Run{200, 4}, span(1230, 3274, 4)});
}

void convertAdjustRecord(UInt8* p, std::size_t size) {
    swapRuns(
        p, size, 0,
        {span(12, 30, 2), Run{0, 4}, Run{4, 4}, Run{8, 4}, span(32, 80, 4), span(84, 1104, 4), Run{1108, 4}});
}

void convertWords32(UInt8* p, std::size_t size) {
    // One to three trailing bytes stay as they are: a size of 10 converts two words.
    swapRuns(p, size, 0, {Run{0, 4, size / 4}});
}

} // namespace q7n::uni

using namespace q7n::uni;

namespace {
template <typename T> std::size_t handleBytes(T** h) {
    // The size of the live block is used, not sizeof(T), so a record with more entries than its
    // struct has room for is converted as well.
    return std::size_t(GetHandleSize(reinterpret_cast<Handle>(h)));
}
template <typename T> UInt8* handleData(T** h) {
    return reinterpret_cast<UInt8*>(*h);
}
} // namespace

// Type and version are among the words swapped here, so a reader has to convert the header before
// it can choose a payload converter.
void UniHeaderConvert(UniObj* attachment) {
    if (attachment) convertHeader(reinterpret_cast<UInt8*>(attachment), sizeof(UniObj));
}

void GroupObjConvertToHost(GroupObj** record, long count) {
    if (record && *record) convertGroup(handleData(record), handleBytes(record), count);
}

void SymbolObjConvertToHost(SymbolObjUni** record, Boolean fromFile) {
    if (record && *record) convertPack(handleData(record), handleBytes(record), fromFile);
}

void ReplaceColorConvertToHost(ReplaceColor* record, long count, std::size_t size) {
    if (record) convertReplaceColor(reinterpret_cast<UInt8*>(record), size, count);
}

void SolPasteColorConvertToHost(AreaTypeUni* record, std::size_t size) {
    if (record) convertSolPaste(reinterpret_cast<UInt8*>(record), size);
}

void SymbolEdiRefColorConvertToHost(SymbolObjRefUni* record, std::size_t size) {
    if (record) convertSymbolEdiRef(reinterpret_cast<UInt8*>(record), size);
}

void HistDeCheckConvertToHost(HistDeUni** record) {
    if (record && *record) convertDataWords(handleData(record), handleBytes(record));
}

void AdjustPos_ConvertToHost(AdjustPosRec* record) {
    if (record) convertAdjustRecord(record->bytes, sizeof(AdjustPosRec));
}

void CellAid2_ConvertToHost(AdjustPosList* list) {
    if (list) convertAdjustList(list->bytes, sizeof(AdjustPosList));
}

void WaveData_ConvertToHost(SInt32* words, long count) {
    if (!words) return;
    for (long i = 0; i < count; ++i) words[i] = SInt32(q7n::swap32(std::uint32_t(words[i])));
}
