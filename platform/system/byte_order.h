// Explicit byte order for records stored in files or sent on a wire.
//
// Records are never copied to or from disk as structs: each field is read and written with
// these helpers. Readers are bounds-checked so that a truncated or damaged input is reported
// instead of read past its end.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace q7n {

inline std::uint16_t swap16(std::uint16_t v) {
    return std::uint16_t((v >> 8) | (v << 8));
}
inline std::uint32_t swap32(std::uint32_t v) {
    return __builtin_bswap32(v);
}
inline std::uint64_t swap64(std::uint64_t v) {
    return __builtin_bswap64(v);
}

inline std::uint16_t getBE16(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint16_t((b[0] << 8) | b[1]);
}
inline std::uint32_t getBE32(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}
inline std::uint64_t getBE64(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return (std::uint64_t(getBE32(b)) << 32) | getBE32(b + 4);
}
inline void putBE16(void* p, std::uint16_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    b[0] = std::uint8_t(v >> 8);
    b[1] = std::uint8_t(v);
}
inline void putBE32(void* p, std::uint32_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    b[0] = std::uint8_t(v >> 24);
    b[1] = std::uint8_t(v >> 16);
    b[2] = std::uint8_t(v >> 8);
    b[3] = std::uint8_t(v);
}
inline void putBE64(void* p, std::uint64_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    putBE32(b, std::uint32_t(v >> 32));
    putBE32(b + 4, std::uint32_t(v));
}
inline std::uint16_t getLE16(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint16_t(b[0] | (b[1] << 8));
}
inline std::uint32_t getLE32(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}
inline std::uint64_t getLE64(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint64_t(getLE32(b)) | (std::uint64_t(getLE32(b + 4)) << 32);
}
inline void putLE16(void* p, std::uint16_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    b[0] = std::uint8_t(v);
    b[1] = std::uint8_t(v >> 8);
}
inline void putLE32(void* p, std::uint32_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (8 * i));
}
inline void putLE64(void* p, std::uint64_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(v >> (8 * i));
}

// In-place swaps of a field inside an in-memory record (host order <-> big-endian), the
// building block of the self-inverse per-record converters.
inline void swapField16(void* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    v = swap16(v);
    std::memcpy(p, &v, 2);
}
inline void swapField32(void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    v = swap32(v);
    std::memcpy(p, &v, 4);
}
inline void swapField64(void* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    v = swap64(v);
    std::memcpy(p, &v, 8);
}

// Reads big-endian fields from a byte span. Every read checks the bytes left; after the first
// short read the reader stays failed and returns zeros, so a caller can read a whole record and
// test ok() once.
class BEReader {
public:
    explicit BEReader(std::span<const std::uint8_t> data) : data_(data) {}
    BEReader(const void* p, std::size_t n) : data_(static_cast<const std::uint8_t*>(p), n) {}

    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return ok_ ? data_.size() - pos_ : 0; }
    std::size_t size() const { return data_.size(); }

    std::uint8_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
    std::uint16_t u16() { return take(2) ? getBE16(&data_[pos_ - 2]) : 0; }
    std::uint32_t u32() { return take(4) ? getBE32(&data_[pos_ - 4]) : 0; }
    std::uint64_t u64() { return take(8) ? getBE64(&data_[pos_ - 8]) : 0; }
    std::int8_t s8() { return std::int8_t(u8()); }
    std::int16_t s16() { return std::int16_t(u16()); }
    std::int32_t s32() { return std::int32_t(u32()); }
    std::int64_t s64() { return std::int64_t(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    bool bytes(void* out, std::size_t n) {
        if (!take(n)) return false;
        if (n) std::memcpy(out, &data_[pos_ - n], n);
        return true;
    }
    std::span<const std::uint8_t> view(std::size_t n) {
        if (!take(n)) return {};
        return data_.subspan(pos_ - n, n);
    }
    bool skip(std::size_t n) { return take(n); }
    bool seek(std::size_t p) {
        if (!ok_ || p > data_.size()) return ok_ = false;
        pos_ = p;
        return true;
    }

private:
    bool take(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) return ok_ = false;
        pos_ += n;
        return true;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Appends big-endian fields to a byte vector.
class BEWriter {
public:
    std::vector<std::uint8_t>& bytes() { return out_; }
    const std::vector<std::uint8_t>& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        put(&v, 2, [](void* p, std::uint16_t x) { putBE16(p, x); });
    }
    void u32(std::uint32_t v) {
        put(&v, 4, [](void* p, std::uint32_t x) { putBE32(p, x); });
    }
    void u64(std::uint64_t v) {
        put(&v, 8, [](void* p, std::uint64_t x) { putBE64(p, x); });
    }
    void s8(std::int8_t v) { u8(std::uint8_t(v)); }
    void s16(std::int16_t v) { u16(std::uint16_t(v)); }
    void s32(std::int32_t v) { u32(std::uint32_t(v)); }
    void s64(std::int64_t v) { u64(std::uint64_t(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // Overwrites a 32-bit field written earlier (a length word known only after the body).
    void patch32(std::size_t at, std::uint32_t v) { putBE32(&out_.at(at + 3) - 3, v); }

private:
    template <typename T, typename F> void put(const T* v, std::size_t n, F f) {
        std::size_t at = out_.size();
        out_.resize(at + n);
        f(&out_[at], *v);
    }
    std::vector<std::uint8_t> out_;
};

} // namespace q7n
