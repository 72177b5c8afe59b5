// Makes a file-backed whole-board map as the map maker does: the file made at its full size, the
// pixel rows written into it first, then the save puts the header in front. Shared by the map
// file's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/globalview/vr_screen.h"

namespace q7n::test {

// The rows (rowBytes each, height of them) as the map of that size in `file`; the save's status,
// or the error that kept the file from being made. The current map's record is left empty.
inline short saveFileBackedMap(const FSSpec& file, const char* name, int width, int height, SInt32 rowBytes,
                               const std::vector<std::uint8_t>& rows) {
    gGVTempFS = file;
    if (const OSErr err = FSpCreate(&gGVTempFS, 0, kVRBigFileType, 0); err != noErr) return err;
    if (const OSErr err = FSpOpenDF(&gGVTempFS, fsRdWrPerm, &gGVTempRef); err != noErr) return err;
    gBigFileSize = 196 + SInt64(rowBytes) * height;
    UInt32 put = 0;
    FSWriteFork(gGVTempRef, fsFromStart, 196, UInt32(rows.size()), rows.data(), &put);
    gIsBig = true;
    vimage.data = reinterpret_cast<void*>(std::intptr_t(gGVTempRef));
    vimage.width = vImagePixelCount(width);
    vimage.height = vImagePixelCount(height);
    vimage.rowBytes = std::size_t(rowBytes);
    globalview::CurrentMap& m = globalview::currentMap();
    m.vrscreen = VRScreen{};
    m.vrscreen.depth = 16;
    m.vrscreen.frameWidth = 640;
    m.vrscreen.frameHeight = 480;
    m.vrscreen.area = {0, 0, 100000, 100000};
    const short status = saveVirtualScreen(&m.vrscreen, nullptr, name);
    m.vrscreen = VRScreen{};
    gIsBig = false;
    return status;
}

} // namespace q7n::test
