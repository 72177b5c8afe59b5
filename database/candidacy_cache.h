// The layout of the candidacy cache, the named shared-memory segment in which the stamp database
// hands every stamp's candidacy record to the candidate search: a 16-byte header of the record
// count N and the record size S (signed 64-bit, little-endian), then N records of S bytes, each
// the stamp's uuid as a zero-terminated text in bytes 0 to 47 and its candidacy bytes from byte 48.
// A reader maps the header first, then the whole segment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace q7n::db {

constexpr const char* kCandidacyCacheName = "vyr_db_candidacy_cache";
constexpr std::size_t kCandidacyHeaderSize = 16;
constexpr std::size_t kCandidacyUuidField = 48;
// Records are built in blocks of this many.
constexpr std::size_t kCandidacyBlockRecords = 1000;

struct CandidacyCacheHeader {
    std::int64_t count = 0;      // N
    std::int64_t recordSize = 0; // S
};

// The record size for candidacy values of the given size: rounded up to 16, plus the uuid field.
inline std::int64_t candidacyRecordSize(std::size_t candidacyBytes) {
    return std::int64_t((candidacyBytes + 15) / 16 * 16 + kCandidacyUuidField);
}

inline std::int64_t readLittle64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return std::int64_t(v);
}

inline void writeLittle64(std::uint8_t* p, std::int64_t value) {
    auto v = std::uint64_t(value);
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

inline CandidacyCacheHeader readCandidacyHeader(const std::uint8_t* segment) {
    return {readLittle64(segment), readLittle64(segment + 8)};
}

// The uuid text of record i (at most 47 characters, up to its zero).
inline std::string candidacyRecordUuid(const std::uint8_t* segment, const CandidacyCacheHeader& h,
                                       std::int64_t i) {
    const auto* r =
        reinterpret_cast<const char*>(segment + kCandidacyHeaderSize + std::size_t(i * h.recordSize));
    return std::string(r, strnlen(r, kCandidacyUuidField - 1));
}

// The candidacy bytes of record i (S − 48 bytes, padding included).
inline const std::uint8_t* candidacyRecordBytes(const std::uint8_t* segment, const CandidacyCacheHeader& h,
                                                std::int64_t i) {
    return segment + kCandidacyHeaderSize + std::size_t(i * h.recordSize) + kCandidacyUuidField;
}

} // namespace q7n::db
