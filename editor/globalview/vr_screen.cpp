// The whole-board map record, the current-map state and the map file.
//
// Invariants:
//  - vrscreenptr is null or points at vrscreen; while it is null no map world exists.
//  - A record's world fields hold ids of the world table below (0 none), never addresses.
//  - The map worlds read into memory are shared-memory worlds, locked around every pixel access.
//  - A direct-read slot holds an open data fork only while its map is loaded.
//  - A map file is never replaced by a partly written one: raw and JPEG maps are written into a
//    hidden temporary file beside the target and renamed over it once complete.
#include "editor/globalview/vr_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "editor/globalview/map_sets.h"
#include "files/program_file.h"
#include "files/version_resource.h"
#include "imaging/formats/jpeg_files.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/sharedmem/sharemem.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/plate_map.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory_wrappers.h"
#include "platform/ui/alerts.h"

SInt32 gPcbOriginXYEn = 0, gPcbOriginX = 0, gPcbOriginY = 0, gHueDiffLevel = 0, gSatuDiffLevel = 0,
       gIsModel = 0, gIsMaped800 = 0, gVRSolderBall_RBW = 0;

Boolean gIsBig = false;
short gGVTempRef = 0;
FSSpec gGVTempFS{};
SInt64 gBigFileSize = 0;
vImage_Buffer vimage{};

namespace q7n::globalview {

CurrentMap& currentMap() {
    static CurrentMap map;
    return map;
}

namespace {

// The world table behind the records' 32-bit world fields: id n names slot n - 1.
std::vector<GWorldPtr>& worldTable() {
    static std::vector<GWorldPtr> table;
    return table;
}

void forgetWorld(GWorldPtr world) {
    if (!world) return;
    for (GWorldPtr& w : worldTable())
        if (w == world) w = nullptr;
}

} // namespace

GWorldPtr vrWorldOf(UInt32 id) {
    const auto& table = worldTable();
    return id == 0 || id > table.size() ? nullptr : table[id - 1];
}

UInt32 vrWorldId(GWorldPtr world) {
    if (!world) return 0;
    auto& table = worldTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == world) return UInt32(i + 1);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!table[i]) {
            table[i] = world;
            return UInt32(i + 1);
        }
    table.push_back(world);
    return UInt32(table.size());
}

} // namespace q7n::globalview

using namespace q7n::globalview;

namespace {

void swapBytesAt(void* base, std::size_t offset, std::size_t width) {
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    std::reverse(p, p + width);
}

OSType fourCC(const char (&s)[5]) {
    return FOUR_CHAR_CODE(s);
}

// The machine's camera code as the header's isModel stores it.
[[maybe_unused]] OSType headerModelCode() {
    OSType code = fourCC("FHD0");
    if (isPCIVideo == 16) code = fourCC("FHD2");
    if (isUSB3Video == 4) code = fourCC("4203");
    if (isUSB3Video == 17) code = fourCC("T302");
    if (isUSB3Video == 18) code = fourCC("T505");
    return code;
}

// Closes a direct-read slot's file and drops its frame world.
void closeSlot(ReadDirectlyFile& slot) {
    if (slot.refNum != 0) FSClose(slot.refNum);
    if (slot.smallWorld) MyDisposeGWorld(slot.smallWorld);
    slot = ReadDirectlyFile{};
}

void disposeMapWorld(UInt32 id) {
    if (GWorldPtr w = vrWorldOf(id)) {
        forgetWorld(w);
        ShareMem_DisposeGWorld(w);
    }
}

void disposeCurrentWorlds() {
    CurrentMap& m = currentMap();
    if (m.vrscreenptr) {
        disposeMapWorld(m.vrscreen.mainWorld);
        disposeMapWorld(m.vrscreen.secondWorld);
        std::memset(&m.vrscreen, 0, sizeof m.vrscreen);
        m.vrscreenptr = nullptr;
        if (m.vrscreenForDOAL) {
            forgetWorld(m.vrscreenForDOAL);
            ShareMem_DisposeGWorld(m.vrscreenForDOAL);
            m.vrscreenForDOAL = nullptr;
        }
    }
    for (ReadDirectlyFile& slot : m.readDirectly) closeSlot(slot);
}

} // namespace

VRScreen* VRScreenConvertToHost(VRScreen* record) {
    if (!record) return record;
    swapBytesAt(record, 4, 8);
    swapBytesAt(record, 12, 8);
    for (std::size_t off = 20; off <= 44; off += 4) swapBytesAt(record, off, 4);
    for (std::size_t off : {54u, 56u, 58u}) swapBytesAt(record, off, 2);
    for (std::size_t off = 60; off <= 76; off += 4) swapBytesAt(record, off, 4);
    return record;
}

void VRScreenFileHeaderConvertToHost(VRScreenFileHeader* header) {
    if (!header) return;
    std::uint8_t* b = header->bytes;
    swapBytesAt(b, vrh::kVersion, 4);
    VRScreen screen;
    std::memcpy(&screen, b + vrh::kScreen, sizeof screen);
    VRScreenConvertToHost(&screen);
    std::memcpy(b + vrh::kScreen, &screen, sizeof screen);
    for (std::size_t i = 0; i < 4; ++i) swapBytesAt(b, vrh::kPortRect + 2 * i, 2);
    for (std::size_t off : {vrh::kPcbOriginX, vrh::kPcbOriginY, vrh::kBigMark, vrh::kBigHeight,
                            vrh::kBigWidth, vrh::kBigRowBytes, vrh::kImageSize})
        swapBytesAt(b, off, 4);
}

void DisposeVRWorlds() {
    disposeCurrentWorlds();
    RemoveMachineParams();
}

void DisposeVRWorlds_ForMakeVR() {
    disposeCurrentWorlds();
}

VRScreen* GetVRScreenPtr() {
    return currentMap().vrscreenptr;
}

long IsModelOfOLT() {
    return gIsModel;
}

OSType GetCameraModelSignature() {
    OSType code = gMMCBIs198_RGB && gHasDOAL2 ? fourCC("HML0") : fourCC("NONE");
    if (isPCIVideo == 8) code = fourCC("FHD0");
    if (isPCIVideo == 16) code = fourCC("FHD2");
    if (isUSB3Video == 4) code = fourCC("4203");
    if (isUSB3Video == 17) code = fourCC("T302");
    if (isUSB3Video == 18) code = fourCC("T505");
    return code;
}

short loadVirtualScreen(VRScreen* record, FSSpec* file) {
    (void)record;
    (void)file;
    return -1;
}

short loadVirtualScreen(FSSpec* file) {
    return loadVirtualScreen(&currentMap().vrscreen, file);
}

short saveVirtualScreen(VRScreen* record, FSSpec* file, const char* name) {
    (void)record;
    (void)file;
    (void)name;
    return -1;
}

// Until the map sets' own definition is linked in.
__attribute__((weak)) void RemoveMachineParams() {}
