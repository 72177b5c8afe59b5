// The whole-board map (virtual screen): its 80-byte record, the 196-byte file header with its
// named offsets, the byte-order converters, the current-map state of the process, and the reading
// and writing of one map file ('Q7VR' raw, 'Q7VF' file-backed raw, 'Q7VJ' JPEG).
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/virtual_screen.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// The file header: a byte block with named offsets (BE fields swapped by the converter, LE fields
// kept as the making machine held them).
struct VRScreenFileHeader {
    std::uint8_t bytes[196];
};
static_assert(sizeof(VRScreenFileHeader) == 196);

namespace q7n::globalview {

namespace vrh {
inline constexpr std::size_t kVersion = 0, kScreen = 4, kIs198Model = 84, kIs198ModelRGB = 85,
                             kIsPcbOriginXYEn = 86, kIsHasDOAL2 = 93, kIsSideIsRorB = 94, kPortRect = 100,
                             kPcbOriginX = 108, kPcbOriginY = 112, kBigMark = 116, kBigHeight = 124,
                             kBigWidth = 128, kBigRowBytes = 132, kIsModel = 136, kHueDiffLevel = 140,
                             kSatuDiffLevel = 144, kIsMaped800 = 148, kAddMappingDataSize = 150,
                             kSolderBallRBW = 154, kMachineFlags = 158, kImageSize = 192;
} // namespace vrh

// The world a record's world field names (none for 0), and the id that names a world.
GWorldPtr vrWorldOf(UInt32 id);
UInt32 vrWorldId(GWorldPtr world);

// The record, the direct-read slots and the current-map state are the camera's
// (camera/virtual_screen.h): the live view reads them.
using camera::currentMap;
using camera::CurrentMap;
using camera::ReadDirectlyFile;

} // namespace q7n::globalview

// Header values applied as machine state on every load.
extern SInt32 gPcbOriginXYEn, gPcbOriginX, gPcbOriginY, gHueDiffLevel, gSatuDiffLevel, gIsModel, gIsMaped800,
    gVRSolderBall_RBW;

// The file-backed map being made: its pixels are written straight into the file gGVTempFS (open
// as gGVTempRef, made at its full size of gBigFileSize bytes); vimage describes its pixels (16-bit,
// the data field holds the open file's reference, not an address). The writer then only puts the
// header in front of them.
extern Boolean gIsBig;
extern short gGVTempRef;
extern FSSpec gGVTempFS;
extern SInt64 gBigFileSize;
extern vImage_Buffer vimage;

// Finder types of map files.
inline constexpr OSType kVRRawFileType = FOUR_CHAR_CODE("Q7VR");
inline constexpr OSType kVRBigFileType = FOUR_CHAR_CODE("Q7VF");
inline constexpr OSType kVRJpegFileType = FOUR_CHAR_CODE("Q7VJ");
// The header resource of a JPEG map.
inline constexpr OSType kVRHeaderResType = FOUR_CHAR_CODE("VRSc");
inline constexpr const char* kVRHeaderResName = "virtual screen for Q7N";

VRScreen* VRScreenConvertToHost(VRScreen* record);
void VRScreenFileHeaderConvertToHost(VRScreenFileHeader* header);

short loadVirtualScreen(VRScreen* record, FSSpec* file);
short loadVirtualScreen(FSSpec* file);
short saveVirtualScreen(VRScreen* record, FSSpec* file, const char* name);
void DisposeVRWorlds();
void DisposeVRWorlds_ForMakeVR();
VRScreen* GetVRScreenPtr();
long IsModelOfOLT();
OSType GetCameraModelSignature();
