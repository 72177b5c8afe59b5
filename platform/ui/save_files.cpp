/*
 * Tests whether a file can be written and settles where a save goes. For a save, the caller's spec
 * supplies a proposed name, the chooseDestination hook returns a path, and that path becomes a
 * spec for a file that exists on disk, created here if need be.
 */
#include "platform/ui/save_files.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/system/hooks.h"
#include "platform/ui/control_utilities.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProposedNameCharacters = 50;

// The text cut after that many UTF-8 characters.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size(); ++i) {
        // Only bytes that start a character are counted; continuation bytes pass, so no character
        // is split. With count 2, "aéb" stops at the b, index 3, and gives "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count) break;
    }
    return text.substr(0, i);
}

std::string proposedName(FSSpec* spec) {
    const std::string own(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
    FInfo info{};
    if (spec->name[0] == 0 || FSpGetFInfo(spec, &info) != noErr) return own;
    char path[1024];
    OSType type = 0;
    OSType creator = 0;
    FSSpec copy = *spec;
    // Only a file that already exists gets this far.
    if (GetFullPath(&copy, path, &type, &creator) != noErr) return "NewQ7NData";
    return firstCharacters(fs::path(path).filename().string(), kProposedNameCharacters);
}

} // namespace

Boolean isWritableFile(FSSpec spec) {
    char path[1024];
    OSType type = 0;
    OSType creator = 0;
    // A spec that yields no path counts as writable.
    if (GetFullPath(&spec, path, &type, &creator) != noErr) return 1;
    return ::access(path, W_OK) == 0 ? 1 : 0;
}

// The caller's spec is overwritten only on success; every return of 0 leaves it as it was.
Boolean newGetSaveFileName(FSSpec* spec, long creator, long type) {
    if (!spec) return 0;
    const auto chosen = q7n::hooks::Hooks<q7n::ui::UtilityHooks>::get().chooseDestination(proposedName(spec));
    if (!chosen) return 0;
    FSSpec made{};
    OSErr err = q7n::fm::makeSpec(*chosen, &made);
    // A missing folder fails here: the file could not be written into it.
    if (err == fnfErr) {
        const std::int32_t one = 1;
        {
            // The inner block closes the stream before the type and creator are set.
            std::ofstream out(*chosen, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&one), sizeof one);
            if (!out) return 0;
        }
        FInfo info{};
        info.fdType = OSType(type);
        info.fdCreator = OSType(creator);
        if (FSpSetFInfo(&made, &info) != noErr) return 0;
        // The first result was fnfErr; asking again now that the file exists renews both the spec
        // and err.
        err = q7n::fm::makeSpec(*chosen, &made);
    }
    if (err != noErr) return 0;
    FInfo info{};
    if (FSpGetFInfo(&made, &info) != noErr) return 0;
    *spec = made;
    return 1;
}
