/*
 * Cuts a typed folder name to a byte limit and, as a separate step, judges whether the name is
 * usable in a separator-joined path.
 */
#include "editor/params/stamp_folder_name.h"

#include "editor/params/symbols.h"

namespace q7n::params {

namespace {

// The full-width blank of the two-byte encoding.
constexpr unsigned char kWideBlankLead = 0x81;
constexpr unsigned char kWideBlankTrail = 0x40;

bool onlyBlanks(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Both bytes of the wide blank must match; a lone 0x81 at the end counts as text, and the
        // length test keeps the read inside the name.
        if (c == ' ') {
            ++i;
        } else if (c == kWideBlankLead && i + 1 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) == kWideBlankTrail) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::string takeFolderNameText(std::string_view typed, std::size_t limit) {
    return typed.size() <= limit ? std::string(typed) : cutAtCharacter(typed, limit);
}

bool folderNameAcceptable(std::string_view name, char separator,
                          const std::function<bool(const std::string& name)>& entryExists) {
    if (name.empty() || onlyBlanks(name)) return false;
    // An empty function skips the test for existing entries.
    if (entryExists && entryExists(std::string(name))) return false;
    if (name.front() == separator || name.back() == separator) return false;
    // The length 2 is passed because the array has no terminator.
    const char doubled[] = {separator, separator};
    return name.find(std::string_view(doubled, 2)) == std::string_view::npos;
}

} // namespace q7n::params
