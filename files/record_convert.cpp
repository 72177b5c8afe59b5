// The field tables of the stored records and the routines that apply them.
#include "files/record_convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "model/objects/obj_info.h"
#include "model/settings/sys_config.h"
#include "platform/qd/region_masks.h"
#include "platform/system/record_fields.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::FieldKind;
using q7n::FieldRule;
using q7n::words16;
using q7n::words32;

constexpr FieldKind k16 = FieldKind::k16;
constexpr FieldKind k32 = FieldKind::k32;
constexpr FieldKind k64 = FieldKind::k64;
constexpr FieldKind kZero = FieldKind::kZero;

// myConfig: the option table, the eight gain and lighting sets and the words from 2,074. Bytes
// 2,170 .. 2,729 are stored as they lie (texts, a double and two words in little-endian order).
constexpr FieldRule kConfigRules[] = {
    words32(0, 50),
    // Each 160-byte set: six words, two 16-bit fields, one word; the rest as is.
    {200, k32, 8, 160},
    {204, k32, 8, 160},
    {208, k32, 8, 160},
    {212, k32, 8, 160},
    {216, k32, 8, 160},
    {220, k32, 8, 160},
    {224, k16, 8, 160},
    {226, k16, 8, 160},
    {228, k32, 8, 160},
    words32(2074, 24),
};

constexpr FieldRule kTPrintRules[] = {
    words16(0, 28), words16(32, 54), {62, k16}, {64, k16},        {66, k16},
    {70, kZero},    {74, kZero},     {78, k16}, words16(82, 118),
};

constexpr FieldRule kGlobalViewRules[] = {
    words16(0, 18), words32(20, 6), {44, k64}, {52, k16}, {kGlobalViewWorld, kZero}, {58, k32},
};

// Object record fields of every version.
constexpr FieldRule kObjRules[] = {
    words16(8, 32),    {34, k32},  {38, k32},  {42, k16},         {44, k16},  {46, k32},         {50, k32},
    {56, k16},         {58, k16},  {60, k16},  {62, k32},         {66, k16},  {68, k16},         {70, k16},
    {72, k16},         {74, k16},  {78, k16},  {88, k32},         {96, k16},  words16(104, 118), {128, k32},
    words16(136, 152), {154, k32}, {158, k32}, {170, k16},        {172, k16}, {182, k16},        {184, k16},
    {186, k16},        {188, k16}, {190, k32}, words16(196, 204), {214, k32},
};
// The fields a version-4 record added.
constexpr FieldRule kObjRulesV4[] = {
    {220, k32}, {224, k32}, {260, k16},        {264, k32},
    {268, k32}, {272, k32}, words16(336, 392), words16(402, 420),
};

constexpr FieldRule kOldObjRules[] = {
    {8, k16},  {10, k16}, words16(12, 32), {34, k32}, {38, k32}, {44, k32},  {48, k32},
    {52, k32}, {58, k16}, {60, k16},       {62, k16}, {64, k32}, {68, k16},  {70, k16},
    {72, k16}, {74, k16}, {76, k16},       {80, k16}, {92, k32}, {100, k16},
};

constexpr FieldRule kInfoRules[] = {
    {0, k32},
    {4, k32},
    {8, k32},
    {12, k32},
    {16, k32},
    {28, k32},
    {36, k32},
    {40, k32},
    {kInfoOkPictureTag, kZero},
    {kInfoOkPicture, kZero},
};

constexpr FieldRule kUniHeaderRules[] = {words32(0, 7)};
constexpr FieldRule kVDUserParaRules[] = {words16(0, 20)};
constexpr FieldRule kFrameColorRules[] = {{0, k16}, {2, k16}, words16(4, 26), {30, k16}};

// Rule tables as plain lists of field offsets, for records that hold every field: the loader
// converts tens of thousands of records (objects and their information records), and stepping
// through the rules (their counts, steps and bounds) took longer than exchanging the bytes.
// `first` and `second` are applied together (the object rules and those of version 4). Fields
// never overlap (checked below), so the order of the exchanges does not matter.
constexpr FieldRule kNoRules[] = {{0, k16, 0, 0}};

template <const auto& first, const auto& second> struct FieldLists {
    template <typename F> static constexpr void forEachRule(F&& f) {
        for (const FieldRule& r : first) f(r);
        for (const FieldRule& r : second) f(r);
    }
    static constexpr std::size_t count(FieldKind kind) {
        std::size_t n = 0;
        forEachRule([&](const FieldRule& r) { n += r.kind == kind ? r.count : 0; });
        return n;
    }
    template <FieldKind kind> static constexpr auto offsets() {
        std::array<std::uint16_t, count(kind)> out{};
        std::size_t n = 0;
        forEachRule([&](const FieldRule& r) {
            if (r.kind != kind) return;
            const std::size_t step = r.step ? r.step : q7n::fieldWidth(r.kind);
            for (std::size_t i = 0; i < r.count; ++i) out[n++] = std::uint16_t(r.at + i * step);
        });
        return out;
    }
    // The end of the last field: a record of at least this size holds them all.
    static constexpr std::size_t end() {
        std::size_t e = 0;
        forEachRule([&](const FieldRule& r) {
            if (r.count == 0) return;
            const std::size_t width = q7n::fieldWidth(r.kind);
            e = std::max(e, r.at + (r.count - 1) * (r.step ? r.step : width) + width);
        });
        return e;
    }
    static_assert(count(k64) == 0, "doubles are converted rule by rule");
    static constexpr auto w16 = offsets<k16>();
    static constexpr auto w32 = offsets<k32>();
    static constexpr auto zeros = offsets<kZero>();

    // No byte belongs to two fields.
    static constexpr bool fieldsApart() {
        std::array<bool, end()> taken{};
        bool apart = true;
        auto mark = [&](std::uint16_t at, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i) {
                apart = apart && !taken[at + i];
                taken[at + i] = true;
            }
        };
        for (const std::uint16_t at : w16) mark(at, 2);
        for (const std::uint16_t at : w32) mark(at, 4);
        for (const std::uint16_t at : zeros) mark(at, 4);
        return apart;
    }
    static_assert(fieldsApart());

    // The 16-bit fields as masks over the record's 8-byte words: a field starts at an even offset,
    // so it never straddles two words, and exchanging the bytes of every pair in a word and keeping
    // the exchanged bytes only under the mask converts every 16-bit field of the word at once
    // (a memory-operand rotate per field was a third of a load's conversions, and a run of
    // consecutive fields is one or two words).
    struct WordMask {
        std::uint16_t at;
        std::uint64_t mask;
    };
    static constexpr std::size_t maskedWords() {
        std::size_t n = 0;
        for (std::size_t word = 0; word * 8 < end(); ++word) {
            bool any = false;
            for (const std::uint16_t at : w16) any = any || at / 8 == word;
            n += any ? 1 : 0;
        }
        return n;
    }
    static constexpr auto wordMasks() {
        static_assert(
            [] {
                for (const std::uint16_t at : w16)
                    if (at % 2 != 0) return false;
                return true;
            }(),
            "16-bit fields start at even offsets");
        std::array<WordMask, maskedWords()> out{};
        std::size_t n = 0;
        for (std::size_t word = 0; word * 8 < end(); ++word) {
            std::uint64_t mask = 0;
            for (const std::uint16_t at : w16)
                if (at / 8 == word) mask |= std::uint64_t(0xFFFF) << (8 * (at % 8));
            if (mask != 0) out[n++] = {std::uint16_t(word * 8), mask};
        }
        return out;
    }
    static constexpr auto w16Words = wordMasks();
    // The masked words are whole 8-byte words and may reach a few bytes past the last field: the
    // size a record needs for the whole-record path.
    static constexpr std::size_t wholeSize() {
        std::size_t e = end();
        for (const WordMask& w : w16Words) e = std::max<std::size_t>(e, w.at + 8u);
        return e;
    }

    static void apply(std::uint8_t* b) { apply(b, b); }
    // The fields are taken from `from`, the record's bytes as stored, and written over their copy
    // in `b` (`from` may be `b`: converted in place). Exchanging the bytes in place straight
    // after they were copied in made every field wait for the copy's stores.
    static void apply(std::uint8_t* b, const std::uint8_t* from) {
        // The masks read the bytes as a little-endian word.
        static_assert(std::endian::native == std::endian::little);
        for (const WordMask& w : w16Words) {
            std::uint64_t v;
            std::memcpy(&v, from + w.at, 8);
            const std::uint64_t exchanged =
                ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
            v = (v & ~w.mask) | (exchanged & w.mask);
            std::memcpy(b + w.at, &v, 8);
        }
        swap32AndClear(b, from, w32, zeros);
    }
    // The 32-bit fields at `swapped` taken from `from` with their bytes reversed, and the fields
    // at `cleared` zeroed, in `b`.
    static void swap32AndClear(std::uint8_t* b, const std::uint8_t* from, const auto& swapped,
                               const auto& cleared) {
        for (const std::uint16_t at : swapped) {
            std::uint32_t v;
            std::memcpy(&v, from + at, 4);
            v = __builtin_bswap32(v);
            std::memcpy(b + at, &v, 4);
        }
        for (const std::uint16_t at : cleared) std::memset(b + at, 0, 4);
    }

#if defined(__x86_64__)
    // The whole conversion as one byte shuffle per 16 bytes of the record: a 16-bit field's two
    // bytes and a 32-bit field's four change places within their block, a cleared field's bytes
    // become 0 and every other byte stays. A 32-bit or cleared field that starts in one block
    // and ends in the next is left to the shuffle as it is and done on its own after.
    static constexpr std::size_t kBlock = 16;
    static constexpr std::size_t blockCount() {
        return (end() + kBlock - 1) / kBlock;
    }
    static constexpr bool inOneBlock(std::size_t at) {
        return at / kBlock == (at + 3) / kBlock;
    }
    static constexpr std::size_t straddling(const auto& list) {
        std::size_t n = 0;
        for (const std::uint16_t at : list) n += inOneBlock(at) ? 0 : 1;
        return n;
    }
    template <std::size_t n> static constexpr auto straddlingOf(const auto& list) {
        std::array<std::uint16_t, n> out{};
        std::size_t k = 0;
        for (const std::uint16_t at : list)
            if (!inOneBlock(at)) out[k++] = at;
        return out;
    }
    static constexpr auto shuffles() {
        std::array<std::array<std::uint8_t, kBlock>, blockCount()> out{};
        for (auto& block : out)
            for (std::size_t i = 0; i < kBlock; ++i) block[i] = std::uint8_t(i);
        auto put = [&](std::size_t at, std::uint8_t control) { out[at / kBlock][at % kBlock] = control; };
        for (const std::uint16_t at : w16) {
            put(at, std::uint8_t((at + 1) % kBlock));
            put(at + 1, std::uint8_t(at % kBlock));
        }
        for (const std::uint16_t at : w32) {
            if (!inOneBlock(at)) continue;
            for (std::size_t i = 0; i < 4; ++i) put(at + i, std::uint8_t((at + 3 - i) % kBlock));
        }
        // A control byte with its top bit set gives 0.
        for (const std::uint16_t at : zeros) {
            if (!inOneBlock(at)) continue;
            for (std::size_t i = 0; i < 4; ++i) put(at + i, 0x80);
        }
        return out;
    }
    alignas(kBlock) static constexpr auto kShuffles = shuffles();
    static constexpr auto kStraddling32 = straddlingOf<straddling(w32)>(w32);
    static constexpr auto kStraddlingZeros = straddlingOf<straddling(zeros)>(zeros);

    // `size` bytes of the record, at least end(), converted from `from` into `b` (the same place
    // or apart).
    __attribute__((target("ssse3"))) static void shuffleAll(std::uint8_t* b, const std::uint8_t* from,
                                                            std::size_t size) {
        const std::size_t whole = size / kBlock;
        const std::size_t shuffled = std::min(whole, blockCount());
        for (std::size_t i = 0; i < shuffled; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * kBlock));
            const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles[i].data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i * kBlock), _mm_shuffle_epi8(v, control));
        }
        if (whole < blockCount()) {
            // The last fields lie in a block the record fills only in part.
            alignas(kBlock) std::uint8_t tail[kBlock] = {};
            const std::size_t left = size - whole * kBlock;
            std::memcpy(tail, from + whole * kBlock, left);
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles[whole].data()));
            _mm_store_si128(reinterpret_cast<__m128i*>(tail), _mm_shuffle_epi8(v, control));
            std::memcpy(b + whole * kBlock, tail, left);
        } else if (b != from) {
            std::memcpy(b + blockCount() * kBlock, from + blockCount() * kBlock,
                        size - blockCount() * kBlock);
        }
        // The shuffle left these fields' bytes where they were, so `from` still holds them.
        swap32AndClear(b, from, kStraddling32, kStraddlingZeros);
    }
#endif

    // The whole record of `size` bytes (at least wholeSize()) copied from `from` into `b` and
    // converted; `from` may be `b`.
    static void copyAll(std::uint8_t* b, const std::uint8_t* from, std::size_t size) {
#if defined(__x86_64__)
        static const bool shuffle = __builtin_cpu_supports("ssse3") != 0;
        if (shuffle) return shuffleAll(b, from, size);
#endif
        if (b != from) std::memcpy(b, from, size);
        apply(b, from);
    }
};

using ObjFields = FieldLists<kObjRules, kNoRules>;
using ObjFieldsV4 = FieldLists<kObjRules, kObjRulesV4>;
using InfoFields = FieldLists<kInfoRules, kNoRules>;

} // namespace

namespace q7n::files {

void convertMyConfigBytes(void* table, std::size_t size) {
    if (!table) return;
    convertRecordFields(table, size, kConfigRules);
    // The revision counter stays little-endian at 2,730; its big-endian twin goes to 2,732.
    if (size >= kConfigRevisionBE + 2) {
        auto* b = static_cast<std::uint8_t*>(table);
        b[kConfigRevisionBE] = b[kConfigRevision + 1];
        b[kConfigRevisionBE + 1] = b[kConfigRevision];
    }
}

void convertObjBytes(void* record, std::size_t size, short version) {
    if (!record) return;
    auto* bytes = static_cast<std::uint8_t*>(record);
    if (version >= 4 && size >= ObjFieldsV4::wholeSize()) return ObjFieldsV4::copyAll(bytes, bytes, size);
    if (version < 4 && size >= ObjFields::wholeSize()) return ObjFields::copyAll(bytes, bytes, size);
    // A short record: converted as far as it reaches.
    convertRecordFields(record, size, kObjRules);
    if (version >= 4) convertRecordFields(record, size, kObjRulesV4);
}

void copyObjBytes(void* record, const void* stored, std::size_t size, short version) {
    if (!record || !stored) return;
    auto* bytes = static_cast<std::uint8_t*>(record);
    const auto* from = static_cast<const std::uint8_t*>(stored);
    if (version >= 4 && size >= ObjFieldsV4::wholeSize()) return ObjFieldsV4::copyAll(bytes, from, size);
    if (version >= 2 && version < 4 && size >= ObjFields::wholeSize())
        return ObjFields::copyAll(bytes, from, size);
    if (record != stored) std::memcpy(record, stored, size);
    if (version == 1) return convertOldObjBytes(record, size);
    convertObjBytes(record, size, version);
}

void convertOldObjBytes(void* record, std::size_t size) {
    if (record) convertRecordFields(record, size, kOldObjRules);
}

void convertInfoBytes(void* record, std::size_t size) {
    if (!record) return;
    auto* bytes = static_cast<std::uint8_t*>(record);
    if (size >= InfoFields::wholeSize()) return InfoFields::copyAll(bytes, bytes, size);
    convertRecordFields(record, size, kInfoRules);
}

void convertPicHeadBytes(void* picture, std::size_t size) {
    if (picture && size >= 2) q7n::swapField16(picture);
}

} // namespace q7n::files

void myConfigConvertToHost(void* table) {
    q7n::files::convertMyConfigBytes(table, kMyConfigSize);
}

void TPrintConvertToHost(TPrint* record) {
    if (record) q7n::convertRecordFields(record, sizeof(TPrint), kTPrintRules);
}

void GlobalViewConvertToHost(GlobalView* record) {
    if (record) q7n::convertRecordFields(record, sizeof(GlobalView), kGlobalViewRules);
}

void OBJConvertToHost(OBJ* record, short version) {
    q7n::files::convertObjBytes(record, sizeof(OBJ), version);
}

void OLDOBJConvertToHost(void* record) {
    q7n::files::convertOldObjBytes(record, q7n::files::kOldObjSize);
}

void DataHandleConvertToHost(OBJ** obj) {
    if (!obj) return;
    Handle info = q7n::obj::dataHandle(obj);
    if (!isObjInfoRecord(info)) return;
    q7n::files::convertInfoBytes(*info, kObjInfoSize);
}

void UniObjConvertToHost(UniObj* header) {
    if (header) q7n::convertRecordFields(header, sizeof(UniObj), kUniHeaderRules);
}

void VDUserParaConvertToHost(void* record) {
    if (record) q7n::convertRecordFields(record, 22, kVDUserParaRules);
}

void MyFrameColorConvertToHost(void* record) {
    if (record) q7n::convertRecordFields(record, 32, kFrameColorRules);
}

void SWAP_PicFile(PicHandle picture) {
    if (!picture) return;
    q7n::files::convertPicHeadBytes(*picture, std::size_t(GetHandleSize(reinterpret_cast<Handle>(picture))));
}

void SWAP_PolyFile(PolyHandle polygon, long count) {
    if (!polygon || !*polygon) return;
    const long size = GetHandleSize(reinterpret_cast<Handle>(polygon));
    auto* b = reinterpret_cast<std::uint8_t*>(*polygon);
    if (size < 10) return;
    for (long at = 0; at <= 8; at += 2) q7n::swapField16(b + at);
    if (count == 0) {
        SInt16 sizeWord;
        std::memcpy(&sizeWord, b, 2);
        count = (long(sizeWord) - 10) / 4;
        if (10 + 4 * count != size) count = (size - 10) / 4;
    }
    // Never past the handle, whatever count the caller or the size word gives.
    count = std::min(count, (size - 10) / 4);
    for (long i = 0; i < count; ++i) {
        q7n::swapField16(b + 10 + 4 * i);
        q7n::swapField16(b + 12 + 4 * i);
    }
}

void SWAP_RgnFile(RgnHandle* region, Boolean build) {
    if (!region || !*region) return;
    if (!build) return;
    Handle stored = reinterpret_cast<Handle>(*region);
    const long size = GetHandleSize(stored);
    RgnHandle made = nullptr;
    if (size > 0 && *stored)
        made = q7n::rgn::readStoredRegion(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(*stored), std::size_t(size)));
    DisposeHandle(stored);
    *region = made;
}
