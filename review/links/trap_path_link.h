// The packing application "Raru45Zaded": it takes an object's picture with its trap paths
// (outlines on the picture) to edit them ('tpop') or to check them ('tpck'), answers with the
// edited paths or a result per path, and asks for live cell images ('RDIM'); the image receiver
// "ZadaVevav" takes OCR images ('ocr_') and cell images. Every payload is the non-keyed archive
// of one dictionary.
//
// An object keeps its paths in its type-12 attachment with the version 'pchk': five words of NG
// bits at +8 (path k's bit k mod 32 in word min(k / 32, 4)) and the archive of the path array at
// +32. Type 12 also holds the side-camera data of other objects: an attachment of another version
// is never replaced here.
//
// A check waits for the application's answer at most kTrapPathCheckMicros: an application that is
// gone or silent makes the object NG with a log line, and the run goes on. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::review {

inline constexpr const char* kPackingProcessName = "Raru45Zaded";
inline constexpr const char* kImageReceiverProcessName = "ZadaVevav";
inline constexpr SInt32 kTrapPathVersion = 0x7063686B; // 'pchk'
inline constexpr SInt32 kTrapPathType = 12;
inline constexpr std::int64_t kTrapPathCheckMicros = 30'000'000;

// The object's path archive; none without a trap-path attachment holding bytes.
std::optional<std::vector<std::uint8_t>> trapPathArchive(OBJ** obj);
// Whether path k of the object was NG at its last check.
bool trapPathIsNG(OBJ** obj, int k);
// Puts the path archive on the object as its trap-path attachment (NG bits clear); false, the
// object unchanged, when it holds type-12 data of another kind.
bool setTrapPaths(OBJ** obj, std::span<const std::uint8_t> archive);

// Sends the object's picture (the rectangle of world) and paths to the packing application: for
// editing when open is set, else for checking, waiting for the result. Nothing is sent while the
// application does not run; a check that gets no result makes the object NG.
void Raru45Zaded_DataSend(GWorldPtr world, OBJ** obj, bool open);
// Send a 32-bit image to the image receiver as 'ocr_' or 'RDIM'; nothing while it does not run.
int SendOCRImage(const vImage_Buffer* image);
void SendCellImage(const vImage_Buffer* image);
// Draws the object's paths into the current port inside r: red for a path NG at the last check,
// else blue, 1 point wide, turned against the object's rotation.
void Draw_TrapPath_Frame(OBJ** obj, Rect r);
// A received 'RDIM', 'tpck' or 'tpop'; always 0.
long Measurei_Raru45Zaded_Action(std::span<const std::uint8_t> message);

} // namespace q7n::review
