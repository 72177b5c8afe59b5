// The whole-board map (virtual screen) as the live view meets it: the map's record, the
// direct-read slots, and the current-map state of the process (one map at a time). The map's
// files, its loading and the frames it gives the camera are the global view's
// (editor/globalview/vr_screen.h, virtual_camera.h); they are the writers of this state.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

// The in-memory record, packed as the file holds it. The two world fields hold 32-bit ids of the
// process's world table (vrWorldOf / vrWorldId), never addresses; in a file they mean nothing.
#pragma pack(push, 2)
struct VRScreen {
    UInt32 mainWorld;    // 0
    double dotsPerUnitX; // 4
    double dotsPerUnitY; // 12
    SInt32 fieldWidth;   // 20
    SInt32 fieldHeight;  // 24
    SInt32 depth;        // 28
    LongRect area;       // 32
    UInt32 secondWorld;  // 48
    UInt8 swapOff;       // 52
    UInt8 isSecondMap;   // 53
    SInt16 frameWidth;   // 54
    SInt16 frameHeight;  // 56
    SInt16 mmOfDot;      // 58
    SInt32 machineX;     // 60
    SInt32 machineY;     // 64
    SInt32 machineX0;    // 68
    SInt32 machineY0;    // 72
    SInt32 directSlot;   // 76
};
#pragma pack(pop)
static_assert(sizeof(VRScreen) == 80);

namespace q7n::camera {

// One direct-read slot: a map read row by row straight from its file.
struct ReadDirectlyFile {
    SInt32 rowBytes = 0;
    short refNum = 0; // the open data fork, 0 when closed
    FSSpec spec{};
    SInt32 dataOffset = 196;
    LongRect mapRect{};  // left, top, right, bottom of the map's pixels
    LongRect lastRect{}; // the source rectangle last read (empty after a load)
    // One camera frame, made by the loader: the record's world of the slot's lighting (or the DOAL
    // world), disposed with that field, which also closes the slot.
    GWorldPtr smallWorld = nullptr;
};

// The current-map state of the process (one map at a time).
struct CurrentMap {
    VRScreen vrscreen{};
    VRScreen* vrscreenptr = nullptr;
    GWorldPtr vrscreenForDOAL = nullptr;
    bool saveLoadToWorld2 = false;    // gVrSaveLoadToWorld2
    bool saveLoadToWorldDOAL = false; // gVrSaveLoadToWorldDOAL
    bool jpegType = false;            // gVRJPEGType
    ReadDirectlyFile readDirectly[3];
};
CurrentMap& currentMap();

// Whether the map gives the live frames: a map is loaded, not switched off, and there is a frame
// world to take its view.
bool virtualScreenServes();

} // namespace q7n::camera
