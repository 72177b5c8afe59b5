/*
 * Derives the user level from two preference words and keeps the operators' passwords in a store,
 * with the preference record as second place for type 1. Both level functions first reset an old
 * 2, so what follows sees current values only. A password change loads the whole table, replaces
 * one slot and writes the table back, which keeps the others. Reading an empty type 1 moves the
 * preference copy into the store.
 */
#include "model/settings/user_levels.h"

#include <cstring>

#include "model/settings/prefers.h"
#include "platform/services/operator_files.h"

namespace {

constexpr std::size_t kPasswordCopyBytes = 16;
constexpr std::size_t kPasswordCopyChars = 13;

// An old stored 2 in the operator word means nothing any more.
void resetOldOperatorWord() {
    if (q7n::prefs::read<SInt32>(kPrefUserLevel) == 2) q7n::prefs::write<SInt32>(kPrefUserLevel, 0);
}

} // namespace

long getUserLevel() {
    resetOldOperatorWord();
    // The operator word wins: when it is not 0, the supervisor word is not looked at.
    if (q7n::prefs::read<SInt32>(kPrefUserLevel) != 0) return 1;
    return q7n::prefs::read<SInt32>(kPrefSupervisorFlag) == 0 ? 2 : 0;
}

void setUserLevel(long level) {
    resetOldOperatorWord();
    switch (level) {
    case 2:
        q7n::prefs::write<SInt32>(kPrefUserLevel, 0);
        q7n::prefs::write<SInt32>(kPrefSupervisorFlag, 0);
        break;
    case 1:
        q7n::prefs::write<SInt32>(kPrefUserLevel, 1);
        break;
    case 0:
        q7n::prefs::write<SInt32>(kPrefSupervisorFlag, 1);
        q7n::prefs::write<SInt32>(kPrefUserLevel, 0);
        break;
    default:
        break;
    }
}

Boolean getMyPassWord(char* out, long type) {
    // Emptied first, so each return of false leaves an empty string.
    out[0] = 0;
    char store[4][256] = {};
    if (!GetProtectPassword(store)) {
        DubugProtectPassword();
        // The failed read may have left bytes in the table, so it is zeroed before the second try.
        std::memset(store, 0, sizeof store);
        GetProtectPassword(store);
    }
    if (type >= 0 && type <= 2) {
        std::memcpy(out, store[type], 255);
        // Ends the text even when all 255 copied bytes are in use.
        out[255] = 0;
    }
    if (out[0] != 0) return true;
    if (type != 1 || q7n::prefs::read<SInt32>(kPrefPasswordCopies) == 0) return false;

    char copy[kPasswordCopyBytes + 1] = {};
    for (std::size_t i = 0; i < kPasswordCopyBytes; ++i)
        copy[i] = char(q7n::prefs::read<UInt8>(kPrefPasswordCopies + i));
    copy[kPasswordCopyChars] = 0;
    std::strcpy(out, copy);
    std::memcpy(store[1], copy, sizeof copy);
    SetProtectPassword(store);
    return out[0] != 0;
}

long putMyPassWord(const char* password, long type) {
    const char* text = password ? password : "";
    if (type < 0 || type > 2) return 0;
    char store[4][256] = {};
    if (!GetProtectPassword(store)) {
        // Without a readable store only the operator's password has a place: the preference copy,
        // and only while a preference record is loaded to hold it.
        if (type != 1 || !q7n::prefs::record()) return 0;
        // Longer text is cut to 16 bytes; shorter text is padded with zeros, which wipes the rest
        // of an older copy.
        const std::size_t n = strnlen(text, kPasswordCopyBytes);
        for (std::size_t i = 0; i < kPasswordCopyBytes; ++i)
            q7n::prefs::write<UInt8>(kPrefPasswordCopies + i, UInt8(i < n ? text[i] : 0));
        return 1;
    }
    std::memset(store[type], 0, sizeof store[type]);
    // At most 255 bytes, so the last byte of the cleared slot stays 0 as terminator.
    std::memcpy(store[type], text, strnlen(text, 255));
    return SetProtectPassword(store) ? 1 : 0;
}

void clearPasswordCopy() {
    q7n::prefs::write<SInt32>(kPrefPasswordCopies, 0);
}
