// The master password: the word that peers and service staff type into the password panel to
// clear the stored passwords. The program keeps only a salted PBKDF2-HMAC-SHA-256 digest of the
// built-in word, never the word; a typed text is hashed with the same salt and iteration count
// and the digests are compared in constant time. A bundled text resource "superpassword" (its
// first 16 characters) replaces the built-in word; it is hashed as it is read, so that no
// plain copy of it is kept beyond the call.
//
// Every comparison with the master word goes through isMasterPassword; nothing here logs a
// typed text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace q7n::password {

inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kDigestBytes = 32;
// Characters of the "superpassword" resource that count.
inline constexpr std::size_t kResourceWordChars = 16;

struct MasterDigest {
    std::array<std::uint8_t, kSaltBytes> salt{};
    std::uint32_t iterations = 1;
    std::array<std::uint8_t, kDigestBytes> digest{};
};

// PBKDF2-HMAC-SHA-256 of word with salt and iterations (at least 1).
std::array<std::uint8_t, kDigestBytes> pbkdf2Sha256(std::string_view word, std::span<const std::uint8_t> salt,
                                                    std::uint32_t iterations);

// The digest of the built-in word as shipped.
const MasterDigest& builtInMasterDigest();

// Whether typed is the master word: the first 16 characters of the resource "superpassword"
// when the resource folder holds one (superpassword.txt, else superpassword.text), otherwise
// the built-in word. An empty text is never the master word.
bool isMasterPassword(std::string_view typed);

// Tests: replaces the built-in digest (nothing restores the shipped one).
void setMasterDigestForTesting(std::optional<MasterDigest> digest);

} // namespace q7n::password
