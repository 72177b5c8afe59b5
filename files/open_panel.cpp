// Screen pictures and the program open panel.
#include "files/open_panel.h"

#include <algorithm>
#include <cstring>

#include "files/file_hooks.h"
#include "files/program_file.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/control_utilities.h"

namespace q7n::files {

namespace {

// Copies an area of a window's port into an offscreen world for the image saver, and picks files
// to open by their type. getOpenFileNameWithPreview passes a list number to the installed
// selectFile hook; plainSelectFile accepts such a number and gets its types from fileKindList.
// Both leave the caller's FSSpec alone until a file is chosen. Order matters in this table: the
// last entry is the one fileKindList can drop.
constexpr OSType kProgramTypes[] = {
    FOUR_CHAR_CODE("Q7D2"), FOUR_CHAR_CODE("Q7D3"), FOUR_CHAR_CODE("Q7D4"), FOUR_CHAR_CODE("Q7D5"),
    FOUR_CHAR_CODE("Q7D6"), FOUR_CHAR_CODE("Ispc"), FOUR_CHAR_CODE("Q7VJ"), FOUR_CHAR_CODE("MVF_"),
};

} // namespace

// List 300 yields the whole table; another number, such as 299, yields it without 'MVF_'.
std::span<const OSType> fileKindList(short list) {
    const std::span<const OSType> all(kProgramTypes);
    return list == 300 ? all : all.first(all.size() - 1);
}

} // namespace q7n::files

using q7n::files::Hooks;
using q7n::files::PanelFileHooks;

Boolean doSaveWindowScreenPict(CGrafPtr port, const Rect* rect, FSSpec* spec) {
    if (!port || !rect) return false;
    const short depth = GetPixDepth(GetPortPixMap(port));
    // Same size as rect but moved to the origin, so CopyBits does not scale: top 20, left 10,
    // bottom 120, right 210 becomes 0, 0, 100, 200.
    Rect bounds{0, 0, short(rect->bottom - rect->top), short(rect->right - rect->left)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0) != noErr || !world) return false;
    {
        // The block destroys this object before the world is saved and disposed.
        const q7n::qd::SavedGWorld saved(world);
        const BitMap* src = reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
        const BitMap* dst = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
        CopyBits(src, dst, rect, &bounds, srcCopy, nullptr);
    }
    FSSpec local{};
    FSSpec* out = spec ? spec : &local;
    doSaveImage(world, &bounds, out);
    DisposeGWorld(world);
    // A cancelled or failed save is the image saver's to report; the result stays true.
    return true;
}

void doWinPrintToFile(WindowRef window) {
    if (!window) return;
    CGrafPtr port = GetWindowPort(window);
    if (!port) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    FSSpec spec{};
    doSaveWindowScreenPict(port, &bounds, &spec);
}

void doSaveGrayRectPict() {
    Str255 text;
    q7n::toPascal("SaveGrayRectPicture do not work on OSX", text);
    doErrorOut2(text);
}

bool q7n::files::plainSelectFile(FSSpec* chosen, short list) {
    if (!chosen) return false;
    FSSpec picked{};
    // List 0 means no type filter.
    if (list == 0) {
        if (!GetFile(&picked)) return false;
    } else {
        // Only the files whose type (as the loader judges it) is in the kind list are offered.
        const std::span<const OSType> kinds = q7n::files::fileKindList(list);
        const auto ofKind = [kinds](const FSSpec& file) {
            // checkFileType takes a non-const pointer, so it works on a copy.
            FSSpec probe = file;
            const OSType type = checkFileType(&probe);
            return type != 0 && std::find(kinds.begin(), kinds.end(), type) != kinds.end();
        };
        if (!GetFile(&picked, ofKind)) return false;
    }
    *chosen = picked;
    return true;
}

Boolean getOpenFileNameWithPreview(FSSpec* out, void* /*unused1*/, void* /*unused2*/, UInt8 flag) {
    if (!out) return false;
    FSSpec chosen{};
    if (!Hooks<PanelFileHooks>::get().selectFile(&chosen, flag == 0 ? 300 : 299)) return false;
    *out = chosen;
    return true;
}

// Removes spaces in place, so "A B 12" becomes "AB12"; tabs stay. At most 256 bytes are read and
// 255 characters kept, so longer text is cut.
void spaceCut(char* text) {
    if (!text) return;
    char out[256];
    std::size_t n = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        const char c = text[i];
        if (c == 0) break;
        if (c != ' ' && n < 255) out[n++] = c;
    }
    out[n] = 0;
    std::memcpy(text, out, n + 1);
}
