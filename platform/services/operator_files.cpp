/*
 * Reads and writes two small text files of the preferences folder whose fields end in carriage
 * returns. Reading goes through locate, loadText and copyField: find the path, take the text up to
 * its first NUL, then copy complete fields into the caller's 256-byte buffers. Writing builds the
 * whole store in memory and replaces the file in one atomic step. The two global paths are the
 * only shared state; each is worked out on first use and then kept.
 */
#include "platform/services/operator_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/debug_log.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"
#include "platform/toolbox/file_manager.h"

const char* const gProtectPasswordName = ".MQ7N_ProtectPass";
const char* const gOK_NG_StringsName = "MQ7N_Strings_OK_NG";
std::filesystem::path gProtectPasswordFile;
std::filesystem::path gOK_NG_StringsFile;

namespace {

// One less than the callers' 256-byte buffers, leaving room for the closing NUL.
constexpr std::size_t kFieldMax = 255;

// A path already in the cache wins, so a later change of the preferences folder has no effect
// until the cache is cleared.
std::filesystem::path locate(const char* name, std::filesystem::path& cache) {
    if (cache.empty()) cache = q7n::folders::path(q7n::folders::Folder::Preferences) / name;
    return cache;
}

// The whole file as text, ended at its first NUL byte.
std::optional<std::string> loadText(const std::filesystem::path& file) {
    auto bytes = q7n::readWholeFile(file);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // The store ends in a NUL of its own; cutting there keeps it, and whatever follows it, out of
    // the fields.
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Writes up to 256 bytes into dst, the NUL included; a field of 300 bytes is cut to 255.
void copyField(char* dst, std::string_view field) {
    std::size_t n = std::min(field.size(), kFieldMax);
    std::memcpy(dst, field.data(), n);
    dst[n] = 0;
}

} // namespace

short GetProtectPassword(char (*passwords)[256]) {
    auto text = loadText(locate(gProtectPasswordName, gProtectPasswordFile));
    if (!text) return 0;
    std::string_view rest = *text;
    // A bare carriage return still uses up a slot: "a\r\rc\r\r" gives "a", "", "c", "".
    for (int slot = 0; slot < 4 && !rest.empty(); ++slot) {
        auto cr = rest.find('\r');
        if (cr == std::string_view::npos) break;
        copyField(passwords[slot], rest.substr(0, cr));
        rest.remove_prefix(cr + 1);
    }
    return 1;
}

short SetProtectPassword(const char (*passwords)[256]) {
    std::filesystem::path file = locate(gProtectPasswordName, gProtectPasswordFile);
    std::vector<std::uint8_t> bytes;
    for (int slot = 0; slot < 4; ++slot) {
        // The bounded length keeps the scan inside the slot even when its 256 bytes hold no NUL.
        std::string_view pw(passwords[slot], strnlen(passwords[slot], kFieldMax));
        bytes.insert(bytes.end(), pw.begin(), pw.end());
        bytes.push_back('\r');
    }
    bytes.push_back(0);
    // Written on its own, not through the preference record's writer: that writer skips the
    // write while the record has no changes of its own, which silently lost password changes.
    if (!q7n::writeFileAtomically(file, bytes)) {
        DebugPrintfWithTime("[password] cannot write %s", file.c_str());
        return 0;
    }
    // Type and creator are set only after the bytes are in place, and a failure here does not
    // change the result. The info is read first so that its other fields are written back as they
    // were.
    FSSpec spec;
    FInfo info{};
    if (q7n::fm::makeSpec(file, &spec) == noErr && FSpGetFInfo(&spec, &info) == noErr) {
        info.fdType = FOUR_CHAR_CODE("Ispp");
        info.fdCreator = FOUR_CHAR_CODE("Q7N4");
        FSpSetFInfo(&spec, &info);
    }
    return 1;
}

short DubugProtectPassword() {
    char passwords[4][256] = {};
    if (GetProtectPassword(passwords)) return 1;
    char empty[4][256] = {};
    SetProtectPassword(empty);
    return 0;
}

short GetOK_NG_Strings(char* ok, char* ng) {
    auto text = loadText(locate(gOK_NG_StringsName, gOK_NG_StringsFile));
    if (!text) return 0;
    std::string_view rest = *text;
    auto first = rest.find('\r');
    // Each word is replaced only if its carriage return is present, so callers can fill in
    // defaults beforehand.
    if (first != std::string_view::npos) {
        copyField(ok, rest.substr(0, first));
        rest.remove_prefix(first + 1);
        if (auto second = rest.find('\r'); second != std::string_view::npos)
            copyField(ng, rest.substr(0, second));
    }
    return 1;
}
