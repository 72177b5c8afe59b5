// Records that a program file carries besides the objects: the print set-up and the whole-board
// views, with the globals that hold them and the store of the sides' whole-board pictures.
//
// The print record belongs to the printing layer and the views to the whole-board map; this header
// keeps what the program file needs of them: their byte layouts, their globals and the pixels of
// each side's whole-board picture, in the stored byte order fixed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The platform's 120-byte print record, kept as the program's print set-up.
#pragma pack(push, 2)
struct TPrint {
    UInt8 bytes[120];
};

// The whole-board view (global view) of one side, 62 bytes. Picture geometry: grid field (c, r)
// lies at stage position (startX + c * stepX, startY + r * stepY); the picture is the board turned
// by half a turn (column 0 at the right edge, row 0 at the bottom edge).
struct GlobalView {
    Rect viewRect;     // +0 the picture's bounds, top = left = 0
    Rect cellRect;     // +8 (0, 0, cell height, cell width): one camera field in picture pixels
    Point zeroPt;      // +16 (0, 0) whenever the record is made or reset
    SInt32 startX;     // +20 stage units: board x of the grid's column 0
    SInt32 startY;     // +24 and y of its row 0
    SInt32 columns;    // +28 grid columns
    SInt32 rows;       // +32 grid rows
    SInt32 stepX;      // +36 stage units: grid pitch in x (one camera field)
    SInt32 stepY;      // +40 and in y
    double scale;      // +44 picture pixels per stage unit; 0 when the record is empty
    SInt16 depth;      // +52 pixel depth of the picture world
    UInt32 world;      // +54 32-bit id of the picture world (run time; meaningless in files)
    UInt32 labelFlags; // +58 bits 0-7 labels drawn; bit 16 flipped top to bottom, bit 17 left to right
};
#pragma pack(pop)

constexpr std::size_t kTPrintSize = 120;
constexpr std::size_t kGlobalViewSize = 62;
constexpr std::size_t kGlobalViewWorld = 54;
static_assert(sizeof(TPrint) == kTPrintSize);
static_assert(sizeof(GlobalView) == kGlobalViewSize);
static_assert(offsetof(GlobalView, world) == kGlobalViewWorld);

// The program's print set-up.
extern TPrint gMyTPrint;
// The whole-board views, one per side of the program file (0, 1, 2); room for six so that callers
// counting views per camera stay in bounds.
constexpr int kGlobalViewCount = 6;
extern GlobalView gGView[kGlobalViewCount];

// The pictures behind the views' 32-bit world fields: ids name worlds of a table of the process,
// never addresses (0 names none). The whole-board map's global views (editor/globalview) make and
// dispose of the pictures; they are the writers of the table and of the records' world fields.
namespace q7n::files {
// The world a record's world field names (none for 0 or a disposed world), the id that names a
// world (a new one for a world not yet named), and a disposed world forgotten.
GWorldPtr gvWorldOf(UInt32 id);
UInt32 gvWorldId(GWorldPtr world);
void forgetGVWorld(GWorldPtr world);
} // namespace q7n::files
// A side's picture world; the current side's (gSide). None without a picture or for a side out of
// range.
GWorldPtr getGVWorld(long side);
GWorldPtr getGVGWorldPtr();
