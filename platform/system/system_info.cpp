/*
 * Gathers system facts from a fixed version text, the folder service, the file system and sysfs.
 * Parsing, device matching and stack formatting take their input as arguments, and the global
 * functions pass in the real version text, device folder or stack. Failures show in the result: a
 * zero, an empty optional or an untouched buffer.
 */
#include "platform/system/system_info.h"

#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fstream>
#include <mutex>
#include <sys/statvfs.h>
#include <vector>

#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/system/system_info_impl.h"

namespace q7n {
namespace fs = std::filesystem;

SystemVersion parseProductVersion(std::string_view text) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last part has no dot after it, so it is added here. "10.13" gives two parts, is padded
    // with "0" and ends as 101300; "10.12.6" gives 101206. Parts after the third are ignored.
    parts.push_back(cur);
    while (parts.size() < 3) parts.push_back("0");
    auto num = [](const std::string& s) {
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        // strtol stops at the first non-digit, so "6b" counts as 6; a part without leading digits,
        // or outside 0..99, gives -1 and the whole version stays zero.
        return (end == s.c_str() || v < 0 || v > 99) ? -1 : int(v);
    };
    SystemVersion v;
    const int major = num(parts[0]), minor = num(parts[1]), patch = num(parts[2]);
    if (text.empty() || major < 0 || minor < 0 || patch < 0) return v;
    v.major = major;
    v.minor = minor;
    v.bugfix = patch;
    // Each part is 0..99 (checked above), so the six decimal digits are two per part.
    v.value = SInt32(major * 10000 + minor * 100 + patch);
    return v;
}

int findFireWireDeviceIn(const fs::path& devices, UInt64 guid) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop then ends
    // and the answer is 0.
    for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream in(it->path() / "guid");
        std::string text;
        if (!in || !(in >> text)) continue;
        char* stop = nullptr;
        const UInt64 unit = std::strtoull(text.c_str(), &stop, 16);
        if (stop == text.c_str()) continue;
        const bool highEqual = (unit >> 32) == (guid >> 32);
        // The mask drops the low 20 bits: low words 0x12345678 and 0x123FFFFF both become
        // 0x12300000 and match.
        const bool lowEqual = (UInt32(unit) & 0xFFF00000u) == (UInt32(guid) & 0xFFF00000u);
        if (highEqual && lowEqual) return 1;
    }
    return 0;
}

std::string callStackText(char** symbols, int count) {
    std::string text;
    // A lone entry gives no text, and CallStackSymbols then shows no alert.
    if (!symbols || count <= 1) return text;
    for (int i = 0; i < count && i < 11; ++i) {
        text += symbols[i] ? symbols[i] : "";
        text += '\r';
    }
    return text;
}

} // namespace q7n

SInt32 getSystemVersion(int kind) {
    static std::once_flag once;
    static q7n::SystemVersion cached;
    std::call_once(once, [] { cached = q7n::parseProductVersion(q7n::kEmulatedProductVersion); });
    switch (kind) {
    case 0:
        return cached.value;
    case 1:
        return cached.major;
    case 2:
        return cached.minor;
    case 3:
        return cached.bugfix;
    default:
        return 0;
    }
}

std::optional<std::filesystem::path> pathOfVelkora_AOI() {
    auto support = q7n::folders::path(q7n::folders::Folder::ApplicationSupport);
    if (support.empty()) return std::nullopt;
    return support / q7n::kVelkoraAOIFolderName;
}

char* displayNameAtPath(const char* path, char* dst) {
    if (!path || !dst) return dst;
    std::error_code ec;
    const std::filesystem::path p(path);
    // symlink_status does not follow a final link, so a link whose target is gone still has a
    // name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec)) || ec) return dst;
    std::string name = p.lexically_normal().filename().string();
    // A trailing slash leaves the filename empty: "/a/b/" takes "b" from its parent, while "/" has
    // no name there either and falls through to "/".
    if (name.empty()) name = p.lexically_normal().parent_path().filename().string();
    if (name.empty()) name = "/";
    // dst needs room for 1024 bytes: the longest name copied is 1023 plus the closing NUL.
    if (name.size() >= 1024) return dst;
    std::memcpy(dst, name.c_str(), name.size() + 1);
    return dst;
}

UInt64 getDiskSpace(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    return UInt64(st.f_bavail) * UInt64(st.f_frsize);
}

int FindFireWireDevice(UInt64 guid) {
    return q7n::findFireWireDeviceIn("/sys/bus/firewire/devices", guid);
}

void CallStackSymbols() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, n);
    const std::string text = q7n::callStackText(symbols, n);
    // backtrace_symbols returns a single malloc block holding the strings too, so one free
    // releases it all, and only after the text has been copied.
    std::free(symbols);
    if (text.empty()) return;
    q7n::runAlertPanel("*** CallStackSymbols ***", text.c_str(), "OK", "", "");
}
