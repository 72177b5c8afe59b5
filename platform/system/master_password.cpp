// Invariant: no typed text and no resource text leaves this file except as a digest; the
// comparison of digests takes the same time wherever they differ.
#include "platform/system/master_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <string>

#include "platform/resources/resources.h"

namespace q7n::password {
namespace {

constexpr MasterDigest kShipped{
    {0x4c, 0x36, 0xe6, 0xcc, 0x34, 0x63, 0x4e, 0x86, 0x7a, 0xe2, 0x61, 0xaf, 0x43, 0x94, 0x95, 0xf0},
    120000,
    {0x40, 0xf9, 0x86, 0x85, 0x21, 0xdc, 0xd8, 0xa9, 0x03, 0x1a, 0x6e, 0x6f, 0xbb, 0xb3, 0x1b, 0x08,
     0xed, 0x25, 0x7b, 0xf3, 0x0f, 0x7a, 0x80, 0xc6, 0x36, 0x07, 0xad, 0xd6, 0xa7, 0x25, 0xdf, 0x8f},
};

std::optional<MasterDigest>& injected() {
    static std::optional<MasterDigest> d;
    return d;
}

const MasterDigest& current() {
    return injected() ? *injected() : kShipped;
}

// The first n UTF-8 characters of text (a stray continuation byte counts as a character).
std::string_view firstChars(std::string_view text, std::size_t n) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return text.substr(0, i);
}

// The resource word's digest with the current salt, or nothing when no resource exists.
std::optional<std::array<std::uint8_t, kDigestBytes>> resourceDigest(const MasterDigest& d) {
    for (const char* name : {"superpassword.txt", "superpassword.text"}) {
        auto bytes = res::rawFile(name);
        if (!bytes) continue;
        std::string text(bytes->begin(), bytes->end());
        // The resource is read as a C text: it ends at its first zero byte.
        text.resize(std::string_view(text.c_str()).size());
        auto digest = pbkdf2Sha256(firstChars(text, kResourceWordChars), d.salt, d.iterations);
        OPENSSL_cleanse(text.data(), text.size());
        OPENSSL_cleanse(bytes->data(), bytes->size());
        return digest;
    }
    return std::nullopt;
}

} // namespace

std::array<std::uint8_t, kDigestBytes> pbkdf2Sha256(std::string_view word, std::span<const std::uint8_t> salt,
                                                    std::uint32_t iterations) {
    std::array<std::uint8_t, kDigestBytes> out{};
    PKCS5_PBKDF2_HMAC(word.data(), static_cast<int>(word.size()), salt.data(), static_cast<int>(salt.size()),
                      static_cast<int>(iterations < 1 ? 1 : iterations), EVP_sha256(),
                      static_cast<int>(out.size()), out.data());
    return out;
}

const MasterDigest& builtInMasterDigest() {
    return kShipped;
}

bool isMasterPassword(std::string_view typed) {
    if (typed.empty()) return false;
    const MasterDigest& d = current();
    const auto expected = resourceDigest(d).value_or(d.digest);
    const auto got = pbkdf2Sha256(typed, d.salt, d.iterations);
    return CRYPTO_memcmp(got.data(), expected.data(), kDigestBytes) == 0;
}

void setMasterDigestForTesting(std::optional<MasterDigest> digest) {
    injected() = digest;
}

} // namespace q7n::password
