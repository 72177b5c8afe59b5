// The live view. Every function runs on the main thread; the board and frame worlds it writes
// are changed only through camera_worlds.h or by pixel copies into worlds that already exist.
#include "camera/live_view_step.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/bulk_trigger.h"
#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/virtual_screen.h"
#include "files/barcode_change.h"
#include "imaging/filters/red_world.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/ui/command_buttons.h"

SInt16 gPassDoSGIdle = 0;
SInt16 doNotCopy2gMainWin = 0;
GWorldPtr testPic = nullptr;
GWorldPtr testBlendMask = nullptr;
SInt16 synthesize = 0;
SInt32 gFullAngle = 0;
SInt32 gNCAngle = 0;
Rect tvRect2{0, 0, 0, 0};
double tvRect2Scale = 1.0;
UInt8 gDebugCellAid2 = 0;
bool gFilletSysEditOpened = false;
bool gLivePackEditing = false;
SInt32 gRorGorB = 0;
SInt32 gRorGorBForCalib = kNoRorGorBForCalib;
OBJ** gRorGorBForFilterObj = nullptr;
SInt32 gInspectAreaMeasure_OverLayWin = 0;
WindowRef gOverLayTVWin = nullptr;

using q7n::camera::LiveOverlayHooks;
using q7n::camera::LiveViewHooks;
using q7n::camera::PictureGrabHooks;
using q7n::camera::worldBounds;

namespace {

short gRememberedJob = 0;
std::uint32_t gUnpluggedTick = 0;

LiveViewHooks& view() {
    return q7n::hooks::Hooks<LiveViewHooks>::get();
}
LiveOverlayHooks& overlays() {
    return q7n::hooks::Hooks<LiveOverlayHooks>::get();
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

void copyWorld(GWorldPtr from, GWorldPtr to) {
    if (!from || !to || from == to) return;
    const Rect a = worldBounds(from), b = worldBounds(to);
    CopyBits(bitsOf(from), bitsOf(to), &a, &b, srcCopy, nullptr);
}

bool hasCamera() {
    return cameraPathOpen();
}

// The frame time of the camera kind: a second grab of the side-lamp mode waits for a new frame.
std::uint64_t frameTimeMicros() {
    if (isPCIVideo == 8) return 7142;
    if (isPCIVideo == 16) return 8334;
    switch (isUSB3Video) {
    case 8:
        return 8334;
    case 4:
        return 10570;
    case 17:
        return 12500;
    case 18:
        return 1850;
    default:
        return 16000;
    }
}

// The capture boards and the USB 3 cameras deliver frames ahead of the settings: after a change
// of lighting or gain they need more grabs before a frame shows it.
int settlingGrabs() {
    return isUSB3Video != 0 || isPCIVideo == 8 || isPCIVideo == 16 ? 4 : 2;
}

constexpr UInt32 kObjFlagCellAidDebug = 0x200000;
constexpr UInt32 kObjFlagMixedRed = 0x200;
constexpr int kCommandKeyCode = 0x37;

// The cell-aid debugger gets the frame while the operator holds Command over a cell-aid object
// marked for debugging (never for the grab-only job 6).
void cellAidDebug(short job) {
    if (job == 6 || gDebugCellAid2 == 0) return;
    OBJ** hit = gHitObj;
    if (hit == nullptr || *hit == nullptr) return;
    if ((**hit).kind != kKindCELLA || ((**hit).flags & kObjFlagCellAidDebug) == 0) return;
    if (!q7n::input::inputState().keyDown(kCommandKeyCode)) return;
    view().DebugCellAid2(hit, gVDWorld);
}

// The test picture into the frame world, or into the board world when the two are one.
void testPictureIntoFrame() {
    if (gVDWorld == gWorld)
        copyWorld(testPic, gWorld);
    else
        copyWorld(testPic, gVDWorld);
}

// Step 5 in the normal case: the red rejection of the fillet system editor, and the mixed red
// world put back into the frame (and the board world) when it is the one wanted.
void normalCaseWorlds() {
    if (gFilletSysEditOpened && gWorld != nullptr) {
        const Rect b = worldBounds(gWorld);
        MPRejectRed(gWorld, gWorld, b, b);
    }
    if (isDOAL_USE_MIX_RED() && gWantsWorld == 8) {
        if (GWorldPtr mixed = GetTargetWorld(8, 1)) {
            copyWorld(mixed, gVDWorld);
            VDWorld2World();
        }
    }
}

// The blend overlay: through the 50 % mask when the test picture is as wide as the live view,
// else in blend mode at a third of its strength.
void blendOverlay() {
    if (!testPic || synthesize == 0 || !gWorld) return;
    const Rect pic = worldBounds(testPic);
    const Rect tv = ::tvRect;
    Rect to = worldBounds(gWorld);
    if (pic.right - pic.left == tv.right - tv.left && testBlendMask) {
        const Rect mask = worldBounds(testBlendMask);
        CopyMask(bitsOf(testPic), bitsOf(testBlendMask), bitsOf(gWorld), &pic, &mask, &to);
        return;
    }
    const q7n::qd::SavedGWorld saved(gWorld);
    RGBColor op{0x5555, 0x5555, 0x5555};
    OpColor(&op);
    CopyBits(bitsOf(testPic), bitsOf(gWorld), &pic, &to, blend, nullptr);
    RGBColor after{0x001D, 0x001D, 0x001D};
    OpColor(&after);
}

// Steps 5 to 7 of the live-view step: the side-lamp frames, the overlays and the show. False when
// the step ends early (the side-lamp mode has just made its second worlds, or a grab failed).
bool afterCopy(WindowRef window, short job, std::uint64_t grabMicros) {
    // Without a window, and for job 6, the frame only goes into the board world.
    if (window == nullptr || job == 6) return true;
    gRedWorldPtr = nullptr;
    auto& o = overlays();
    // A DOAL world wanted takes the frame as the DOAL step left it, even in the side-lamp mode.
    if (!gSideLampFF_Mode || gWantsWorld != 0) {
        normalCaseWorlds();
    } else {
        if (gWorld2 == nullptr || gVDWorld2 == nullptr) {
            q7n::camera::makeSecondWorlds();
            return false;
        }
        if (hasCamera() && grabMicros < frameTimeMicros()) {
            if (sgidle() == 0) return false;
            VDWorld2World();
        }
        q7n::camera::copyPrimaryToSecond(false);
        if (hasCamera()) {
            if (sgidle() == 0) return false;
            VDWorld2World();
        }
        gRedWorldPtr = gVDWorld;
        const bool redInSecond = GetRedWorld(gWorld, gWorld2) == gWorld2;
        if (redInSecond) gRedWorldPtr = gVDWorld2;
        if (o.redFrameIsPrimary()) {
            if (redInSecond) q7n::camera::swapPrimaryAndSecondWorlds();
        } else if (!redInSecond) {
            q7n::camera::copyPrimaryToSecond(true);
        }
    }
    if (gWorld != nullptr && channelPickRequested()) view().doRorGorB(gWorld, worldBounds(gWorld));
    if (nowScreen == 1) {
        if (invalTv != 0) {
            o.objects(job);
            gWorld2gMainWin(nullptr);
            invalTv = 0;
        }
        return true;
    }
    o.frameInBoard(job);
    blendOverlay();
    o.frameBlended(job);
    if (!gLivePackEditing && doNotCopy2gMainWin == 0) gWorld2gMainWin(nullptr);
    o.outlinePackOrSelection(job);
    return true;
}

} // namespace

void doSGIdle(WindowRef window, short job) {
    if (areaOverlayUp()) view().ifNeedCloseOverlayWindow();
    if (gPassDoSGIdle != 0) return;
    if (job == -1)
        job = gRememberedJob;
    else
        gRememberedJob = job;
    if (hasCamera()) {
        const std::uint64_t start = q7n::time::microseconds();
        if (sgidle() != 0) {
            const std::uint64_t grabMicros = q7n::time::microseconds() - start;
            cellAidDebug(job);
            VDWorld2World();
            afterCopy(window, job, grabMicros);
        }
    } else if (testPic != nullptr) {
        testPictureIntoFrame();
        aidBrightnessIrregularity();
        GetDOALWorld(gVDWorld);
        cellAidDebug(job);
        VDWorld2World();
        afterCopy(window, job, 0);
    } else if (hotUnPlugFW) {
        const std::uint32_t now = q7n::time::ticks();
        if (now - gUnpluggedTick >= 60) gUnpluggedTick = now;
    }
    // The capture boards and most USB 3 cameras hand their frames through the event loop.
    if (isPCIVideo == 8 || isPCIVideo == 16 || (isUSB3Video != 0 && isUSB3Video != 18))
        q7n::input::inputState().poll();
}

short doSGIdleJob() {
    return gRememberedJob;
}

void doSGIdle() {
    doSGIdle(gMainWin, q7n::ui::activeCommandJob());
}

void doSGIdle_ForRobot() {
    doSGIdle(gMainWin, 1);
}

void doSGIdleIdle() {
    if (CBulkTrigger::singleton->nowTriggerMode()) return;
    if (!hasCamera()) return;
    if (testPic != nullptr && synthesize == 0) copyWorld(testPic, gVDWorld);
    if (capture() == 0) return;
    VDWorld2World();
    if (nowScreen == 0 && gPlayThru == 0 && doNotCopy2gMainWin == 0) gWorld2gMainWin(nullptr);
}

void doSGIdleIdle2() {
    doSGIdleIdle();
}

short adjustScaleTvRect2(Rect* rect) {
    if (!rect) return 0;
    const Rect tv = ::tvRect, tv2 = tvRect2;
    if (tvRect2Scale == 1.0 || EqualRect(&tv, &tv2)) return 0;
    const double cx = (rect->left + rect->right) / 2.0, cy = (rect->top + rect->bottom) / 2.0;
    const long w = long((rect->right - rect->left) * tvRect2Scale);
    const long h = long((rect->bottom - rect->top) * tvRect2Scale);
    const long ncx = tv.left + long((cx - tv2.left) * tvRect2Scale);
    const long ncy = tv.top + long((cy - tv2.top) * tvRect2Scale);
    rect->left = short(ncx - w / 2);
    rect->right = short(rect->left + w);
    rect->top = short(ncy - h / 2);
    rect->bottom = short(rect->top + h);
    return 1;
}

void gWorld2gMainWin(GWorldPtr world) {
    if (world == nullptr) world = gWorld;
    if (world == nullptr || gMainWin == nullptr) return;
    // The customer display holds the main window while it shows the program's note.
    if ((q7n::prefs::read<SInt32>(kPrefCustomerDisplay) & 1) != 0 && FerrodineDisplay(gMainWin) != 0) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (port == nullptr) return;
    // An in-line machine passing boards through says so over the board at the put position.
    if (gVelkoraInlineType != 0 && q7n::prefs::read<SInt32>(kPrefInlinePassMode) != 0 && gMyPosition == 4) {
        static const unsigned char kPassBannerText[] = {4, 'P', 'a', 's', 's'};
        drawInlinePassMode(reinterpret_cast<GrafPtr>(world), kPassBannerText);
    }
    const Rect from = tvRect2, to = ::tvRect;
    // A board drawn turned is shown turned back, through a temporary world.
    GWorldPtr turned = gNCAngle != 0 ? rotationGWorld(world, nullptr, -float(gNCAngle)) : nullptr;
    if (turned != nullptr) world = turned;
    copyBits(bitsOf(world), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &to, srcCopy,
             nullptr);
    if (turned != nullptr) DisposeGWorld(turned);
}

short preparPicGet2(OBJHandle obj, short flag) {
    auto& grab = q7n::hooks::Hooks<PictureGrabHooks>::get();
    const bool camera = hasCamera();
    if (!camera && testPic == nullptr) return 0;
    OBJ** o = obj != nullptr && *obj != nullptr ? obj : nullptr;
    // The mixed red world stands in for an object marked for it that names no DOAL world; the
    // mark itself is off while its picture is taken.
    const bool mixedRed = isDOAL_USE_MIX_RED();
    UInt32 savedFlags = 0;
    bool worldCleared = false;
    UInt8 savedWorld = 0;
    if (camera) doSGUnPause();
    if (o != nullptr) {
        if (mixedRed && ((**o).flags & kObjFlagMixedRed) != 0 && (**o).worldNo == 0) (**o).worldNo = 8;
        savedFlags = (**o).flags;
        if (mixedRed) (**o).flags &= ~kObjFlagMixedRed;
        // A pack's own DOAL world is not the calibration's (unless the caller keeps it), nor is a
        // doughnut's.
        if (((**o).kind == kKindPACK && flag == 0) || (**o).kind == kKindDONUT) {
            savedWorld = (**o).worldNo;
            (**o).worldNo = 0;
            worldCleared = true;
        }
    }
    if (grab.SetTempCalibrateForObj(obj)) {
        const int n = settlingGrabs();
        for (int i = 0; i < n; ++i) doSGIdleIdle();
    }
    if (worldCleared) (**o).worldNo = savedWorld;
    short got = 0;
    if (camera) {
        got = capture();
        if (got != 0 && gWorld != gVDWorld) {
            const UInt32 flags = o != nullptr ? (**o).flags : 0;
            if (q7n::machine::gSideLampOnOff == 2 && flags != kObjFlagMixedRed) {
                doSGIdleIdle();
                if (grab.CaptureRedScreen() && q7n::camera::makeSecondWorlds()) {
                    q7n::camera::swapPrimaryAndSecondWorlds();
                    gRedWorldPtr = gVDWorld2;
                }
            }
            VDWorld2WorldToCenter();
        }
        doSGPause();
    } else {
        // The test picture is the grab; the digital zoom stays off while it is turned, given its
        // DOAL world and copied into the board world.
        testPictureIntoFrame();
        const SInt16 zoom = gNowDZoom2;
        q7n::camera::setDigitalZoom(0);
        aidBrightnessIrregularity();
        GetDOALWorld(gVDWorld);
        VDWorld2World();
        q7n::camera::setDigitalZoom(zoom);
        got = 1;
    }
    if (o != nullptr) (**o).flags = savedFlags;
    return got;
}

short preparPicGet(OBJHandle obj) {
    return preparPicGet2(obj, 0);
}

void endPicGet(short mode) {
    auto& grab = q7n::hooks::Hooks<PictureGrabHooks>::get();
    doSGUnPause();
    grab.RestoreTempCalibrate(mode);
    if (mode == 0) q7n::machine::setSideLamp(0);
}

short aidBrightnessIrregularity() {
    // Only a loaded map gives frames: without one the live frame stays as grabbed.
    const short status = q7n::camera::virtualScreenServes() ? view().swap2VRScreen() : short(0);
    // While the DOAL window is open the panel is refreshed with the step's extras instead, after
    // the DOAL processing.
    if (q7n::camera::isOpendDOALWin() == nullptr) view().IsImageInfo_Win();
    if (gFullAngle == 0 || gVDWorld == nullptr) return status;
    Rect b = worldBounds(gVDWorld);
    Rect turnedArea{b.top, b.left, short(b.bottom - 1), short(b.right - 1)};
    if (GWorldPtr turned = rotationGWorld(gVDWorld, &turnedArea, float(gFullAngle))) {
        CopyBits(bitsOf(turned), bitsOf(gVDWorld), &turnedArea, &turnedArea, srcCopy, nullptr);
        DisposeGWorld(turned);
    }
    // The angle is printed at the frame's left edge so that the operator sees the frame is turned.
    const q7n::qd::SavedGWorld saved(gVDWorld);
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", int(gFullAngle));
    MoveTo(b.left, short(b.top + 12));
    DrawText(text, 0, short(n));
    return status;
}

void makeBlendMask(const Rect* rect) {
    if (testBlendMask != nullptr || rect == nullptr) return;
    if (NewGWorld(&testBlendMask, 16, rect, nullptr, nullptr, 0) != 0) {
        testBlendMask = nullptr;
        return;
    }
    // The grey pattern: every other pixel, alternating by row.
    PixMapHandle pm = GetGWorldPixMap(testBlendMask);
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    const long rb = GetPixRowBytes(pm);
    const long w = rect->right - rect->left, h = rect->bottom - rect->top;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const bool on = ((x + y) & 1) == 0;
            base[y * rb + 2 * x] = on ? 0x00 : 0x7F;
            base[y * rb + 2 * x + 1] = on ? 0x00 : 0xFF;
        }
}

void doSwitchTestPicture() {
    Rect r = gVDWorld ? worldBounds(gVDWorld) : ::tvRect;
    if (testPic == nullptr) {
        if (NewGWorld(&testPic, 16, &r, nullptr, nullptr, 0) != 0) {
            testPic = nullptr;
            return;
        }
        makeBlendMask(&r);
    }
    // No test picture ships with the system: the picture is the port's pen over its rectangle.
    const q7n::qd::SavedGWorld savedWorld(testPic);
    PaintRect(&r);
}

void setBlendPicture(const Rect* rect) {
    if (!rect) return;
    GWorldPtr source = gWorld;
    if (gNowDZoom2 == 1 && gVDWorld != gWorld) source = gVDWorld;
    if (!source) return;
    clearBlendPicture();
    makeBlendMask(rect);
    if (NewGWorld(&testPic, 16, rect, nullptr, nullptr, 0) != 0) {
        testPic = nullptr;
        return;
    }
    CopyBits(bitsOf(source), bitsOf(testPic), rect, rect, srcCopy, nullptr);
    synthesize = 1;
}

void clearBlendPicture() {
    if (testPic) DisposeGWorld(testPic);
    testPic = nullptr;
    synthesize = 0;
}

void synthesizeOnOff() {
    synthesize = testPic != nullptr && synthesize == 0 ? 1 : 0;
}

short getSynthesizeStat() {
    if (testPic == nullptr) return 0;
    return synthesize != 0 ? 2 : 1;
}

void copyPix2gMainRect(PixMapHandle pixmap, const Rect* from, const Rect* to) {
    if (pixmap == nullptr || *pixmap == nullptr || from == nullptr || to == nullptr || gMainWin == nullptr)
        return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (port == nullptr) return;
    Rect dst = *to;
    adjustScaleTvRect2(&dst);
    copyBits(reinterpret_cast<const BitMap*>(*pixmap), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)),
             from, &dst, srcCopy, nullptr);
}

void setBlendPictureForMorphing() {
    GWorldPtr source = gWorld;
    if (gNowDZoom2 == 1 && gVDWorld != gWorld) source = gVDWorld;
    if (source == nullptr) return;
    Rect r = worldBounds(source);
    setBlendPicture(&r);
    if (testPic == nullptr) return;
    // Only the objects are left in the blend picture: they lie over the live view while a
    // morphing edit moves the board under them.
    {
        const q7n::qd::SavedGWorld saved(testPic);
        PaintRect(&r);
    }
    view().drawObjToWorld(testPic);
}

namespace q7n::camera {

void BlendLevelTrack::press(Point at) {
    following_ = true;
    position_ = at;
}

void BlendLevelTrack::move(Point at) {
    if (following_) position_ = at;
}

void BlendLevelTrack::release() {
    following_ = false;
}

} // namespace q7n::camera

void editBrightnessBlendLevel() {
    q7n::camera::BlendLevelTrack track;
    Point at{};
    GetMouse(&at);
    track.press(at);
    while (StillDown()) {
        GetMouse(&at);
        track.move(at);
        q7n::time::sleepTicks(1);
    }
    track.release();
}

void getBrightnessShade() {}
