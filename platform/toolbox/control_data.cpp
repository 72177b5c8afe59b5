// The control data table: one entry per (control, part, tag), its bytes copied in.
#include "platform/toolbox/control_data.h"

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

using ControlDataKey = std::tuple<ControlRef, ControlPartCode, ResType>;

// The map is built on the first call and every caller gets the same one by reference, so what one
// call stores the next one finds.
std::map<ControlDataKey, std::vector<UInt8>>& controlDataTable() {
    static std::map<ControlDataKey, std::vector<UInt8>> table;
    return table;
}

} // namespace

OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data) {
    if (!control || size < 0 || (size > 0 && !data)) return paramErr;
    const auto* bytes = static_cast<const UInt8*>(data);
    // Assignment replaces the whole earlier value, so shorter data leaves no old tail. A size of 0
    // still makes an entry: reading it gives noErr and size 0, not errDataNotSupported.
    controlDataTable()[{control, part, tag}] = std::vector<UInt8>(bytes, bytes + size);
    return noErr;
}

OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                     Size* actualSize) {
    if (!control) return paramErr;
    const auto& table = controlDataTable();
    const auto found = table.find({control, part, tag});
    if (found == table.end()) return errDataNotSupported;
    const std::vector<UInt8>& bytes = found->second;
    // Stored before the buffer is looked at, so a caller can learn the size with a null buffer, or
    // from a call that ends in errDataSizeMismatch.
    if (actualSize) *actualSize = Size(bytes.size());
    if (!buffer) return noErr;
    if (bufferSize < Size(bytes.size())) return errDataSizeMismatch;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return noErr;
}

void forgetControlData(ControlRef control) {
    auto& table = controlDataTable();
    // Matches on the control alone, whatever the part and tag. Entries left behind would be found
    // again by a later control with an equal reference.
    std::erase_if(table, [control](const auto& entry) { return std::get<0>(entry.first) == control; });
}
