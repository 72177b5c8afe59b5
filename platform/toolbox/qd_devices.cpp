// The simulated graphics device, its display mode, and the cursor state.
//
// There is one device, the main screen, 32 bits deep at 1920 x 1080; its pixel map has no
// pixels (nothing draws on the screen through it) until the window toolkit backs it with pixels
// of its own, which it shows above the windows (setScreenPixels). Depth and display mode changes are kept as
// state, so that code which sets and restores them sees its own values back. The cursor calls
// keep the level and the chosen cursor, and show it by number through the input-state service
// (the arrow 0, the system cursors 1 to 4), whose hook lets the window toolkit show it.
#include <map>

#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr Rect kScreen{0, 0, 1080, 1920};
constexpr UInt32 kStartDisplayMode = 0x80;
constexpr UInt16 kStartDepthMode = 0x80;

struct Devices {
    GDHandle main = nullptr;
    UInt32 displayMode = kStartDisplayMode;
    UInt16 depthMode = kStartDepthMode;
    short cursorLevel = 0;
    const Cursor* cursor = nullptr;
    std::map<short, CursHandle> cursors;
};

// The cursor number shown for a cursor record that is not one of the system cursors.
constexpr short kCustomCursorNumber = -1;

Devices& devices() {
    static Devices d;
    return d;
}

GDHandle makeMainDevice() {
    auto gd = reinterpret_cast<GDHandle>(NewHandleClear(sizeof(GDevice)));
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    if (!gd || !pm) {
        DisposeHandle(reinterpret_cast<Handle>(gd));
        DisposeHandle(reinterpret_cast<Handle>(pm));
        return nullptr;
    }
    PixMap& m = **pm;
    m.bounds = kScreen;
    q7n::qd::setPixMapFormat(m, 32);
    GDevice& g = **gd;
    g.gdType = 2; // direct device
    g.gdPMap = pm;
    g.gdRect = kScreen;
    g.gdMode = SInt32(kStartDepthMode);
    // Bit 15: the device is active; bit 11: it is the main screen; bit 0: it is a screen.
    g.gdFlags = short(0x8000 | 0x0800 | 0x0001);
    return gd;
}

} // namespace

GDHandle GetMainDevice() {
    Devices& d = devices();
    if (!d.main) d.main = makeMainDevice();
    return d.main;
}

GDHandle GetGDevice() {
    return GetMainDevice();
}

GDHandle GetNextDevice(GDHandle) {
    return nullptr;
}

OSErr SetDepth(GDHandle gd, short depth, short, short) {
    if (!gd || gd != GetMainDevice()) return paramErr;
    if (depth != 16 && depth != 32) return cDepthErr;
    PixMap& pm = **(**gd).gdPMap;
    // Pixels laid out for the other depth no longer fit the map: the screen goes without them.
    if (pm.pixelSize != depth) q7n::qd::setScreenPixels(nullptr, 0);
    q7n::qd::setPixMapFormat(pm, depth);
    return noErr;
}

OSErr DMGetDisplayMode(GDHandle theDevice, VDSwitchInfoRec* info) {
    if (!info || (theDevice && theDevice != GetMainDevice())) return paramErr;
    Devices& d = devices();
    *info = VDSwitchInfoRec{d.depthMode, d.displayMode, 0, nullptr, 0};
    return noErr;
}

OSErr DMSetDisplayMode(GDHandle theDevice, UInt32 mode, UInt32* depthMode, UInt32, Handle) {
    if (theDevice && theDevice != GetMainDevice()) return paramErr;
    Devices& d = devices();
    if (mode != 0) d.displayMode = mode;
    if (depthMode) {
        if (*depthMode != 0) d.depthMode = UInt16(*depthMode);
        *depthMode = d.depthMode;
    }
    if (GDHandle gd = GetMainDevice()) (**gd).gdMode = SInt32(d.depthMode);
    return noErr;
}

void InitCursor() {
    Devices& d = devices();
    d.cursorLevel = 0;
    d.cursor = nullptr;
    q7n::input::inputState().showCursor(0);
}

void ShowCursor() {
    Devices& d = devices();
    if (d.cursorLevel < 0) ++d.cursorLevel;
}

void HideCursor() {
    --devices().cursorLevel;
}

CursHandle GetCursor(short cursorID) {
    if (cursorID < iBeamCursor || cursorID > watchCursor) return nullptr;
    Devices& d = devices();
    auto it = d.cursors.find(cursorID);
    if (it != d.cursors.end()) return it->second;
    auto h = reinterpret_cast<CursHandle>(NewHandleClear(sizeof(Cursor)));
    if (h) d.cursors[cursorID] = h;
    return h;
}

void SetCursor(const Cursor* crsr) {
    Devices& d = devices();
    d.cursor = crsr;
    // The system cursors are shown by their numbers; any other record is the program's own.
    short number = kCustomCursorNumber;
    if (!crsr) number = 0;
    for (const auto& [id, h] : d.cursors)
        if (h && *h == crsr) number = id;
    q7n::input::inputState().showCursor(number);
}

namespace q7n::qd {

void setScreenPixels(Ptr baseAddr, SInt32 rowBytes) {
    GDHandle gd = GetMainDevice();
    if (!gd || !*gd || !(**gd).gdPMap) return;
    PixMap& pm = **(**gd).gdPMap;
    const bool attach = baseAddr && rowBytes > 0;
    pm.baseAddr = attach ? baseAddr : nullptr;
    pm.rowBytes = attach ? rowBytes : 0;
}

short cursorLevel() {
    return devices().cursorLevel;
}
const Cursor* currentCursor() {
    return devices().cursor;
}

void resetDevices() {
    Devices& d = devices();
    d.displayMode = kStartDisplayMode;
    d.depthMode = kStartDepthMode;
    d.cursorLevel = 0;
    d.cursor = nullptr;
    setScreenPixels(nullptr, 0);
    if (GDHandle gd = GetMainDevice()) {
        SetDepth(gd, 32, 0, 0);
        (**gd).gdMode = SInt32(kStartDepthMode);
    }
}

} // namespace q7n::qd
