// The answers of a machine that is neither remote-control client nor server; the state the
// notices would set lives here so that the day a mode exists only the predicates change.
#include "line/remote_control.h"

#include <cstring>
#include <string>

#include "files/recent_files.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/system/keyed_archive.h"

namespace q7n::line {

namespace {

// Two functions do real work here: one merges chosen words of a partner's preference record into
// this machine's preferences, the other writes lot texts into a recent-file entry and the
// configuration. Both check their input before the first write, so a refused input leaves the
// settings untouched, and both end by bumping the preference update flag. The other entry points
// answer with constants, do nothing, or read and write the three variables below, which have no
// lock.
Boolean gMaintenanceMode = false;
short gPartnerInspectionState = 0;
short gRemoteFileOpenState = 0;

// Clears the whole field first, so a shorter text leaves no tail of the old one and the last byte
// stays 0. A 40-byte text in a 32-byte field keeps its first 31 bytes. size must be at least 1,
// since size - 1 would wrap at 0.
void copyText(char* to, std::size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

} // namespace

Boolean IsHandleRemoteControl() {
    return false;
}
Boolean IsRemoteControl_ServerConnected() {
    return false;
}
Boolean IsRemoteControl_ClientConnected() {
    return false;
}
Boolean RemoteControl_connected() {
    return false;
}
long RemoteControl_ConnectedClientNum() {
    return 0;
}
OSErr RemoteControl_SendPacket(UInt16, SInt32, UInt64, const void*, SInt32, UInt64* packetID) {
    if (packetID) *packetID = 0;
    return 0;
}
void RemoteControl_doAction(int) {}
void RemoteControl_SendParaPreference() {}
OSErr RemoteControl_BarcodeTransfer(Boolean) {
    return 0;
}
void RemoteControl_SetMaintenanceMode(Boolean on) {
    gMaintenanceMode = on;
}
Boolean RemoteControl_IsMaintenanceMode() {
    return gMaintenanceMode;
}
short RemoteControl_WaitFileOpenFinished(long) {
    return gRemoteFileOpenState;
}
short RemoteControl_WaitInspection(long, short) {
    return 0;
}

void RemoteControl_ReceiveParaPreference(std::span<const std::uint8_t> record) {
    if (record.empty()) return;
    // Every word is read at a fixed offset: a record too short for the last of them is refused
    // whole rather than copied in part.
    std::size_t needed = kPrefPartnerBitWord + 4;
    // A word at offset o takes bytes o to o + 3, so the furthest offset plus 4 decides the length.
    for (std::size_t o : kPrefPartnerWords) needed = std::max(needed, o + 4);
    if (record.size() < needed) {
        DebugPrintfWithTime("RemoteControl : a preference record of %zu bytes refused", record.size());
        return;
    }
    for (std::size_t o : kPrefPartnerWords) prefs::write<SInt32>(o, prefs::get<SInt32>(record, o));
    const UInt32 theirs = prefs::get<UInt32>(record, kPrefPartnerBitWord);
    UInt32 ours = prefs::read<UInt32>(kPrefPartnerBitWord);
    // Only the masked bit comes from the partner. With a mask of 1, ours 1010 and theirs 0101 give
    // 1011.
    ours = (ours & ~kPrefPartnerBit) | (theirs & kPrefPartnerBit);
    prefs::write<UInt32>(kPrefPartnerBitWord, ours);
    prefs::bumpUpdateFlag();
}

OSErr RemoteControl_RegisterLotInfomation(std::span<const std::uint8_t> archived) {
    if (archived.empty()) return 0;
    const auto root = keyed::unarchive(archived);
    if (!root || !root->dict()) return 0;
    const auto text = [&](const char* key) -> std::string {
        const plist::Value* v = root->find(key);
        // An absent key and a value that is not a string both read as empty text, so an archive
        // without lotNum blanks the lot fields.
        return v && v->string() ? *v->string() : std::string();
    };
    const std::string fileName = text("fileName");
    if (fileName.empty()) return 0;
    files::RecentNode* node = ::FindRecentFNameNode(fileName.c_str());
    if (!node) return 0;
    const std::string fNumber = text("fNumber"), lot = text("lotNum");
    copyText(node->param.number, sizeof node->param.number, fNumber);
    copyText(node->param.lot, sizeof node->param.lot, lot);
    copyText(reinterpret_cast<char*>(config::bytes() + kConfigLotText), 32, lot);
    prefs::bumpUpdateFlag();
    return 0;
}

short remotePartnerInspectionState() {
    return gPartnerInspectionState;
}
void clearRemotePartnerInspectionState() {
    gPartnerInspectionState = 0;
}
short remoteFileOpenState() {
    return gRemoteFileOpenState;
}

} // namespace q7n::line
