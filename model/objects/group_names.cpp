// Group names in program files: the names block after a group stamp's record.
#include "model/objects/group_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"

using q7n::obj::dataHandle;
using q7n::obj::next;
using namespace q7n::group;

namespace {

char separator() {
    return char(q7n::prefs::read<SInt32>(kPrefSeparatorChar) & 0xFF);
}

// A stamp's own name: its data text up to its terminator, at most 255 bytes.
std::string_view ownName(OBJ** stamp) {
    Handle data = dataHandle(stamp);
    if (!data || !*data) return {};
    const char* b = *data;
    const std::size_t n = std::min<std::size_t>(std::size_t(GetHandleSize(data)), kNameSize - 1);
    return std::string_view(b, std::size_t(std::find(b, b + n, '\0') - b));
}

// The name of the first stamp in list order with that number; empty when none.
std::string_view stampName(SInt32 number) {
    if (number == 0) return {};
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s))
        if ((**s).stampNo == number) return ownName(s);
    return {};
}

// Everything before the last separator; the whole name without one.
std::string_view folderOf(std::string_view name, char sep) {
    const std::size_t at = name.rfind(sep);
    return at == std::string_view::npos ? name : name.substr(0, at);
}

// Fills a zeroed block of 256 + 256n bytes with the names.
void fillNames(UInt8* block, OBJ** obj, UniObj** g, long n) {
    auto put = [block](long slot, std::string_view name) {
        if (!name.empty())
            std::memcpy(block + kNameSize * slot, name.data(),
                        std::min<std::size_t>(name.size(), kNameSize - 1));
    };
    put(0, stampName((**obj).srcStampNo));
    for (long i = 0; i < n; ++i) put(i + 1, stampName(groupEntryStamp(g, i)));
}

// The record's own claim of its members, whatever the handle backs.
long claimedCount(UniObj** g) {
    return q7n::uni::has(g, kCount, 4) ? long(SInt32(q7n::uni::get32(g, kCount))) : -1;
}

} // namespace

long GetGroupNameAddSize(OBJ** obj) {
    UniObj** g = getGroupRecord(obj);
    if (!g) return 0;
    return kNameSize * (groupMemberCount(g) + 1);
}

long AddGroupStampName(OBJ** obj) {
    if (!obj || ((**obj).groupFlags & kGroupNamesAttached)) return 0;
    UniObj** g = getGroupRecord(obj);
    if (!g) return 0;
    const long n = groupMemberCount(g);
    const long added = kNameSize * (n + 1);
    Handle h = reinterpret_cast<Handle>(g);
    // The names go after the n entries and the spare one; a longer record keeps its tail there.
    if (!setHandleSize(h, bareSize(n) + added)) return -1;
    UInt8* block = q7n::uni::bytes(g) + bareSize(n);
    std::memset(block, 0, std::size_t(added));
    fillNames(block, obj, g, n);
    (**obj).groupFlags = SInt16((**obj).groupFlags | kGroupNamesAttached);
    return added;
}

Ptr GetGroupStampNameForSaveFile(OBJ** obj, long* size) {
    if (size) *size = 0;
    UniObj** g = getGroupRecord(obj);
    if (!g) return nullptr;
    const long n = groupMemberCount(g);
    const long bytes = kNameSize * (n + 1);
    Ptr block = newPtrClear(bytes);
    if (!block) return nullptr;
    fillNames(reinterpret_cast<UInt8*>(block), obj, g, n);
    if (size) *size = bytes;
    return block;
}

void DelGroupStampName(OBJ** stamp) {
    if (!stamp || !((**stamp).groupFlags & kGroupNamesAttached)) return;
    if (UniObj** g = getGroupRecord(stamp)) {
        const long n = claimedCount(g);
        // Shrinking never fails; a record shorter than its own entries is left as it is.
        if (n >= 0 && bareSize(n) < q7n::uni::sizeOf(g))
            SetHandleSize(reinterpret_cast<Handle>(g), bareSize(n));
    }
    (**stamp).groupFlags = SInt16((**stamp).groupFlags & ~kGroupNamesAttached);
}

std::vector<std::string> groupStampNames(OBJ** obj) {
    std::vector<std::string> names;
    if (!obj || !((**obj).groupFlags & kGroupNamesAttached)) return names;
    UniObj** g = getGroupRecord(obj);
    const long n = g ? claimedCount(g) : -1;
    if (n < 0) return names;
    const long size = q7n::uni::sizeOf(g);
    const long start = bareSize(n);
    for (long slot = 0; slot <= n; ++slot) {
        const long at = start + kNameSize * slot;
        if (at >= size) break;
        const char* b = reinterpret_cast<const char*>(q7n::uni::bytes(g)) + at;
        const long room = std::min(kNameSize, size - at);
        // A name without terminator ends with its slot; a cut slot keeps what is there.
        names.emplace_back(b, std::size_t(std::find(b, b + room, '\0') - b));
    }
    return names;
}

void LockGroupStampNameInFile(OBJ** obj) {
    SideScope scope(kSideStamp);
    for (const std::string& name : groupStampNames(obj))
        if (!name.empty()) q7n::model::boardDisplay::drawMsg(name);
}

void AddGroupFolderNameInFile(OBJ** stamp) {
    if (!stamp || !((**stamp).groupFlags & kGroupNamesAttached)) return;
    const char sep = separator();
    const std::string own(ownName(stamp));
    if (own.find(sep) != std::string::npos) return;
    const std::vector<std::string> names = groupStampNames(stamp);
    std::string folder;
    bool found = false;
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::string_view f = folderOf(names[i], sep);
        if (f.size() != names[i].size()) {
            folder = std::string(f);
            found = true;
        }
    }
    if (!found) return;
    std::string renamed = folder + sep + own;
    renamed.resize(std::min<std::size_t>(renamed.size(), kNameSize - 1));
    Handle h = newHandleClear(long(renamed.size()) + 1);
    if (!h) return; // the stamp keeps its name; nothing else changed
    std::memcpy(*h, renamed.data(), renamed.size());
    disposeDataHandle(stamp);
    (**stamp).dataHandle = q7n::HandleToId(h);
    // The member names outside the folder now name this stamp.
    UniObj** g = getGroupRecord(stamp);
    const long start = bareSize(claimedCount(g));
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (folderOf(names[i], sep) == folder) continue;
        const long at = start + kNameSize * long(i);
        if (at + kNameSize > q7n::uni::sizeOf(g)) break;
        UInt8* slot = q7n::uni::bytes(g) + at;
        std::memset(slot, 0, std::size_t(kNameSize));
        std::memcpy(slot, renamed.data(), renamed.size());
    }
}
