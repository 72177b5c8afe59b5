// Live video capture. State lives in the globals of the header and in the private grab world of
// this file; all of it belongs to the main thread.
#include "camera/live_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "camera/camera_worlds.h"
#include "camera/digitiser.h"
#include "camera/digitiser_config.h"
#include "camera/doal_worlds.h"
#include "camera/frame_kernels.h"
#include "camera/kpdf_protocol.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

SInt16 gPlayThru = 0;
SInt16 nowScreen = 0;
SInt16 invalTv = 0;
std::uint64_t gSGIdleTime = 0;
UInt8 notResponding = 0;
Boolean gAfter_screen180 = false;

SInt32 isRenewalWindowFace = 0;
UInt8 gCameraOpenError = 0;
UInt8 isSonyDV = 0;

SInt16 world32Type = 0;
GWorldPtr gWorld32 = nullptr;
GWorldPtr gVDWorld32 = nullptr;
UInt32 captureWorld32Count = 0;
UInt32 makeReductionWorld32_count = 0;
GWorldPtr gWorldForIIDC = nullptr;
GWorldPtr gCopyVDWorld = nullptr;
SInt32 gShutterSpeedTempSheet = 0;
bool gFWCalibOpened = false;
namespace q7n::camera {

namespace {

// A grab that takes longer than this has lost its camera.
constexpr std::uint64_t kNotRespondingMicros = 999'960;
constexpr long kMaxEventPasses = 600;
constexpr long kMaxPtpWaitMs = 33;

// The open path: the digitiser is open and the worlds are made.
bool gPathOpen = false;
// Whether gSGIdleTime holds the time of a grab of this open path.
bool gGrabbed = false;
// The camera object of the open path (gVideo points at it).
std::unique_ptr<VDVideo> gCameraObject;
// The camera's own frame, before the turn and the cut into the frame world.
GWorldPtr gGrabWorld = nullptr;
// The frame rate the path found before a declared kind changed it (given back on closing).
SInt32 gRateBeforeKind = 0;
bool gKindDeclared = false;
// "monitor bounds is too small" is shown once per run.
bool gMonitorMessageShown = false;

// The starting live view of the main window.
constexpr Rect kStartTvRect{20, 20, 260, 340};

constexpr CaptureKindRow kCaptureKindRows[] = {
    {2, 0, 2, 312, 232, 0, 0, 0, 0, 0},
    {4, 0, 4, 472, 352, 0, 0, 0, 0, 0},
    {8, 0, 8, 640, 300, 70, 2048, 1088, 1920, 1080},
    // The light-bridge option (a buffer height of 1924) is not offered by any back end here.
    {16, 0, 16, 640, 720, 35, 2048, 2048, 1920, 1920},
    {0, 4, 4, 472, 352, 47, 0, 0, 0, 0},
    {0, 8, 8, 640, 300, 60, 2048, 1088, 1920, 1080},
    {0, 17, 32, 700, 528, 40, 2040, 1530, 2040, 1530},
    {0, 18, 64, 880, 760, 27, 2400, 2000, 2400, 2000},
};

// A rectangle grown to twice its width and height around its centre.
Rect twiceAround(const Rect& view) {
    const short vw = short(view.right - view.left), vh = short(view.bottom - view.top);
    return Rect{short(view.top - vh / 2), short(view.left - vw / 2), short(view.bottom + vh / 2),
                short(view.right + vw / 2)};
}

GWorldPtr newLockedWorldOfDepth(short depth, const Rect& bounds) {
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return nullptr;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != 0 || w == nullptr) return nullptr;
    LockPixels(GetGWorldPixMap(w));
    return w;
}

void dropLockedWorld(GWorldPtr& world) {
    if (world == nullptr) return;
    UnlockPixels(GetGWorldPixMap(world));
    DisposeGWorld(world);
    world = nullptr;
}

// Any depth to any depth (16 and 32), scaled when the rectangles differ.
void copyBetween(GWorldPtr from, const Rect& fromRect, GWorldPtr to, const Rect& toRect) {
    ::copyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
               reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &fromRect, &toRect, srcCopy, nullptr);
}

void drop32BitPair() {
    dropLockedWorld(gWorld32);
    dropLockedWorld(gVDWorld32);
    world32Type = 0;
}

// "HITACHI-KOKUSAI" on the 16-bit live worlds: the 32-bit twins the grab fills.
bool make32BitPair() {
    drop32BitPair();
    gWorld32 = newLockedWorldOfDepth(32, worldBounds(gWorld));
    gVDWorld32 = newLockedWorldOfDepth(32, worldBounds(gVDWorld));
    if (gWorld32 == nullptr || gVDWorld32 == nullptr) {
        drop32BitPair();
        return false;
    }
    world32Type = 1;
    captureWorld32Count = 0;
    makeReductionWorld32_count = 0;
    return true;
}

short depthOf(GWorldPtr world) {
    return world == nullptr ? 0 : (**GetGWorldPixMap(world)).pixelSize;
}

// A failure of the camera path: logged, and shown to the operator as a stop alert.
void message(const std::string& text) {
    reportFault("camera", text);
    myAlert(text.c_str());
}

void dropGrabWorld() {
    if (gGrabWorld == nullptr) return;
    UnlockPixels(GetGWorldPixMap(gGrabWorld));
    DisposeGWorld(gGrabWorld);
    gGrabWorld = nullptr;
}

// The private world at the camera's frame size (made again when the size changed).
GWorldPtr grabWorld() {
    const FrameFormat f = currentDigitiser().frameFormat();
    if (f.width <= 0 || f.height <= 0) return nullptr;
    const Rect want{0, 0, short(f.height), short(f.width)};
    if (gGrabWorld != nullptr) {
        const Rect have = worldBounds(gGrabWorld);
        if (EqualRect(&have, &want)) return gGrabWorld;
        dropGrabWorld();
    }
    if (NewGWorld(&gGrabWorld, 16, &want, nullptr, nullptr, 0) != 0 || gGrabWorld == nullptr) {
        gGrabWorld = nullptr;
        return nullptr;
    }
    LockPixels(GetGWorldPixMap(gGrabWorld));
    return gGrabWorld;
}

// The centre of the camera frame into the frame world: the frame world's size, taken at the
// offsets that centre it (gCamWidthOffset / gCamHeightOffset for the usual 16-pixel margin).
void cutIntoFrameWorld(GWorldPtr grab, GWorldPtr frame) {
    const Rect g = worldBounds(grab), f = worldBounds(frame);
    const short fw = short(f.right - f.left), fh = short(f.bottom - f.top);
    const short gw = short(g.right - g.left), gh = short(g.bottom - g.top);
    Rect from = g;
    Rect to = f;
    if (gw >= fw && gh >= fh) {
        const short dx = short((gw - fw) / 2), dy = short((gh - fh) / 2);
        from = Rect{short(g.top + dy), short(g.left + dx), short(g.top + dy + fh), short(g.left + dx + fw)};
    }
    if ((**GetGWorldPixMap(grab)).pixelSize == (**GetGWorldPixMap(frame)).pixelSize) {
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(grab)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(frame)), &from, &to, srcCopy, nullptr);
    } else {
        // Into the 32-bit twin of the frame world: the same cut, widened.
        ::copyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(grab)),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(frame)), &from, &to, srcCopy, nullptr);
    }
}

void runEventPasses(long n) {
    for (long i = 0; i < n; ++i) systemTask();
}

} // namespace

const CaptureKindRow* captureKindRow(SInt32 board, SInt32 usb3) {
    if (board == 0 && usb3 == 0) return nullptr;
    for (const CaptureKindRow& r : kCaptureKindRows)
        if (r.board == board && r.usb3 == usb3) return &r;
    return nullptr;
}

bool monitorBoundsNoticeShown() {
    return gMonitorMessageShown;
}

Rect liveViewOfKind(const CaptureKindRow& row) {
    Rect r = kStartTvRect;
    r.right = short(r.right + row.growRight);
    r.bottom = short(r.bottom + row.growBottom);
    return r;
}

void darkenWorld(GWorldPtr world, long percent) {
    if (world == nullptr || percent < 0) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    const short depth = (**pm).pixelSize;
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    const long rb = GetPixRowBytes(pm);
    const long w = b.right - b.left, h = b.bottom - b.top;
    auto scale = [percent](unsigned c, unsigned max) {
        return std::min<unsigned>(max, unsigned(c * percent / 100));
    };
    for (long y = 0; y < h; ++y) {
        unsigned char* row = base + y * rb;
        if (depth == 16) {
            for (long x = 0; x < w; ++x) {
                unsigned char* p = row + 2 * x;
                const unsigned v = unsigned(p[0] << 8 | p[1]);
                const unsigned out = (v & 0x8000) | scale((v >> 10) & 31, 31) << 10 |
                                     scale((v >> 5) & 31, 31) << 5 | scale(v & 31, 31);
                p[0] = UInt8(out >> 8);
                p[1] = UInt8(out);
            }
        } else if (depth == 32) {
            for (long x = 0; x < w; ++x)
                for (int c = 1; c < 4; ++c) row[4 * x + c] = UInt8(scale(row[4 * x + c], 255));
        }
    }
}

long frameMicrosOfKind(SInt16 kind) {
    switch (kind) {
    case 0:
        return 2147483647L;
    case 4:
        return 66666;
    default:
        return 33333;
    }
}

long eventPassesBefore(std::uint64_t elapsedMicros, SInt16 kind) {
    const std::uint64_t n = elapsedMicros / std::uint64_t(frameMicrosOfKind(kind));
    return long(std::min<std::uint64_t>(n, kMaxEventPasses));
}

SInt32 displayModeOfFlags(SInt32 flags) {
    if (flags & 0x10) return 16;
    if (flags & 0x08) return 8;
    if (flags & 0x04) return 4;
    if (flags & 0x20) return 32;
    if (flags & 0x40) return 64;
    if (flags & 0x7D) return 2;
    return 0;
}

} // namespace q7n::camera

using namespace q7n::camera;

bool cameraPathOpen() {
    return gPathOpen;
}

short setUpRecode() {
    if (gPathOpen) return 1;
    // The configured back end on the first opening; a digitiser already installed (closed by an
    // earlier doCloseRecode, or put there by whoever supplies the camera) is opened again, which
    // reconnects it.
    if (!hasDigitiser()) {
        const OSErr err = openConfiguredDigitiser();
        if (err != 0 || !hasDigitiser()) {
            message("Not find VideoDigitizerComponent");
            return 0;
        }
    } else if (currentDigitiser().open() != 0) {
        message("Can't open defaultComponent");
        return 0;
    }
    Digitiser& dig = currentDigitiser();
    const FrameFormat format = dig.frameFormat();
    isIIDC = dig.isIIDC() ? 1 : 0;
    const std::string input = dig.inputName();
    gIsHITACHI = input.find("HITACHI-KOKUSAI") != std::string::npos ? 1 : 0;
    isSonyDV = input.find("Sony DV") != std::string::npos ? 1 : 0;
    // The kind the configured back end declares: a capture board or a USB 3 camera opens with
    // the display mode, live view, frame rate and geometry of its kind.
    const DigitiserConfig config = readDigitiserConfig();
    const CaptureKindRow* kind = captureKindRow(config.captureBoardKind, config.usb3Kind);
    Rect view = ::tvRect;
    Rect frame = view;
    if (kind != nullptr) {
        isPCIVideo = kind->board;
        isUSB3Video = kind->usb3;
        isRenewalWindowFace = kind->face;
        isFWVideo = 4;
        gRateBeforeKind = gFrameRate;
        gKindDeclared = true;
        if (kind->frameRate != 0) gFrameRate = kind->frameRate;
        q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
        view = liveViewOfKind(*kind);
        frame = twiceAround(view);
    } else if (isIIDC != 0) {
        // The IIDC camera: an SXGA live view that is also the frame world (the grab turns the
        // inner rectangle of its 640 x 480 frame into it).
        isRenewalWindowFace = 2;
        isFWVideo = 1;
        view = Rect{view.top, view.left, short(view.top + 472), short(view.left + 632)};
        frame = view;
    } else if (format.width >= 1280 && format.height >= 960) {
        // The large format: a frame world twice the live view around it.
        isFWVideo = 4;
        q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
        frame = twiceAround(view);
    } else if (format.width > 0 && format.height > 0) {
        isFWVideo = 1;
        frame = Rect{0, 0, 480, 640};
    } else {
        message("unknow IIDC camera");
        dig.close();
        return 0;
    }
    if (!makeLiveWorlds(view, frame) || (gIsHITACHI != 0 && depthOf(gWorld) == 16 && !make32BitPair())) {
        message("Can't SG World");
        disposeLiveWorlds();
        dig.close();
        return 0;
    }
    setDigitalZoom(dig.hasDigitalZoom() || gWorld != gVDWorld ? 0 : -1);
    gCameraObject = std::make_unique<VDVideo>();
    gVideo = gCameraObject.get();
    gVideo->setWorld(gWorld);
    gVideo->setFWKind(isFWVideo);
    gVideo->setIIDC(isIIDC != 0);
    gVideo->setName(input.c_str());
    if (kind != nullptr)
        gVideo->setFrameGeometry(
            {kind->bufferWidth, kind->bufferHeight, kind->imageWidth, kind->imageHeight});
    // The camera object answers for the digital zoom the board view asks about: available (and
    // off) exactly when the frame-to-board copy can crop.
    gVideo->setDZoomAvailable(gNowDZoom2 != -1);
    // A FireWire camera is given its largest format once per opening.
    if (kind == nullptr) q7n::hooks::Hooks<LiveViewHooks>::get().choiceFWModes(&dig);
    gPlayThru = 0;
    gPathOpen = true;
    doSGUnPause();
    q7n::camera::openCameraControl(); // a camera on the control line is identified and set up
    return 1;
}

namespace {

// The window around the live view, placed at the screen's left edge below the menu bar, must fit
// the main screen below the menu bar; once per run the operator is told when it does not.
void checkMonitorBounds() {
    const Rect tv2 = tvRect2;
    const auto& ui = q7n::hooks::Hooks<q7n::ui::UiInputHooks>::get();
    const Rect screen = ui.mainScreenRect();
    const short menuBar = q7n::ui::menuBarHeight();
    const long width = long(tv2.right + (isRenewalWindowFace == 2 ? 305 : 240)) - (tv2.left - 20);
    const long height = long(tv2.bottom + (isPCIVideo == 16 ? 20 : 90)) - (tv2.top - 20);
    const bool fits = screen.left + width <= screen.right && screen.top + menuBar + height <= screen.bottom;
    if (fits || gMonitorMessageShown) return;
    gMonitorMessageShown = true;
    message("monitor bounds is too small");
}

// The full-HD boards take no shutter slower than 1/1500 s at their two speeds.
void limitBoardShutters() {
    if (isPCIVideo != 8 && isPCIVideo != 16) return;
    for (const bool second : {false, true}) {
        const long offset = second ? kPrefBoardShutterSpeed2 : kPrefBoardShutterSpeed;
        const SInt32 speed = q7n::prefs::read<SInt32>(offset);
        if (speed <= 3000) continue;
        if (second)
            Write2LogPrintf("[ShutterSpeed2] %ld to 1500", long(speed));
        else
            Write2LogPrintf("[ShutterSpeed] %ld to 1500", long(speed));
        q7n::prefs::write<SInt32>(offset, 1500);
    }
}

} // namespace

void doSetUpRecode(WindowRef window, short testPicture) {
    (void)window;
    gCameraOpenError = 0;
    const SInt32 flags = q7n::prefs::read<SInt32>(kPrefDisplayFlags);
    isRenewalWindowFace = displayModeOfFlags(flags);
    if (isRenewalWindowFace != 0) q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
    auto& keys = q7n::input::inputState();
    const bool commandOption = keys.keyDown(0x37) && keys.keyDown(0x3A);
    if (testPicture != 0 || commandOption) {
        const Rect view = ::tvRect;
        Rect frame = view;
        if (isRenewalWindowFace != 0) {
            const short vw = short(view.right - view.left), vh = short(view.bottom - view.top);
            frame = Rect{short(view.top - vh / 2), short(view.left - vw / 2), short(view.bottom + vh / 2),
                         short(view.right + vw / 2)};
        } else {
            frame = Rect{0, 0, 480, 640};
        }
        if (gWorld == nullptr) makeLiveWorlds(view, frame);
        doSwitchTestPicture();
        setDigitalZoom(0);
        isFWVideo = isRenewalWindowFace != 0 ? 4 : 1;
        if (getSynthesizeStat() != 0) {
            if (getSynthesizeStat() == 1) synthesizeOnOff();
            return;
        }
    }
    if (setUpRecode() == 0) {
        doCloseRecode();
        const Rect view = ::tvRect;
        if (gWorld == nullptr) makeLiveWorlds(view, view);
        if (gVDWorld != nullptr) {
            // A black live view tells the operator that no camera answers.
            PixMapHandle pm = GetGWorldPixMap(gVDWorld);
            std::memset(GetPixBaseAddr(pm), 0,
                        std::size_t(GetPixRowBytes(pm)) *
                            std::size_t((**pm).bounds.bottom - (**pm).bounds.top));
        }
        gCameraOpenError = 1;
        return;
    }
    gVideo->setWindow(window);
    if (gWorld != gVDWorld && isIIDC == 0) checkMonitorBounds();
    // The camera is mounted upside down; the grab turns its picture back (not the Hitachi colour
    // camera nor a USB 3 camera, and not capture board 4 when the preference says so).
    if (gIsHITACHI == 0 && isUSB3Video == 0) {
        gAfter_screen180 = true;
        gRotate = isPCIVideo == 4 && (q7n::prefs::read<SInt32>(kPrefCaptureOptions) & 0x8) != 0 ? 0 : 1;
    }
    const long shutter = gVideo->SetShutter(q7n::prefs::read<SInt32>(kPrefShutterIndex));
    q7n::prefs::write<SInt32>(kPrefShutterIndex, SInt32(shutter));
    limitBoardShutters();
    setMyVD();
    gPlayThru = 0;
    // Every back end here grabs off screen.
    toOffScreen(1);
}

void doCloseRecode() {
    if (!gPathOpen) return;
    Digitiser& dig = currentDigitiser();
    UInt32 off = 0;
    // Isochronous transfer off before the camera is let go.
    dig.writeRegister(0x614, &off);
    dig.close();
    gVideo = nullptr;
    gCameraObject.reset();
    dropGrabWorld();
    DisposeCopyVDWorld();
    dropLockedWorld(gWorldForIIDC);
    drop32BitPair();
    disposeLiveWorlds();
    if (gKindDeclared) {
        gFrameRate = gRateBeforeKind;
        gKindDeclared = false;
    }
    isPCIVideo = 0;
    isUSB3Video = 0;
    isSonyDV = 0;
    gPlayThru = 0;
    isFWVideo = 0;
    isIIDC = 0;
    gIsHITACHI = 0;
    hotUnPlugFW = 0;
    gSGIdleTime = 0;
    gGrabbed = false;
    gAfter_screen180 = false;
    gRotate = 0;
    gPathOpen = false;
    doSGUnPause();
    invalTv = 1;
    nowScreen = 0;
}

OSErr vDGetVideoDefaults(VDUserPara* para) {
    if (!para) return -50;
    if (!hasDigitiser()) return -1;
    Digitiser& dig = currentDigitiser();
    UInt16 v = 0;
    para->brightness = dig.getPictureControl(PictureControl::brightness, &v) == 0 ? v : 0x7FFF;
    para->contrast = dig.getPictureControl(PictureControl::contrast, &v) == 0 ? v : 0x7FFF;
    para->hue = dig.getPictureControl(PictureControl::hue, &v) == 0 ? v : 0x7FFF;
    para->saturation = dig.getPictureControl(PictureControl::saturation, &v) == 0 ? v : 0x7FFF;
    para->sharpness = dig.getPictureControl(PictureControl::sharpness, &v) == 0 ? v : 0;
    para->white = dig.getPictureControl(PictureControl::whiteLevel, &v) == 0 ? v : 0x7FFF;
    para->black = dig.getPictureControl(PictureControl::blackLevel, &v) == 0 ? v : 0x7FFF;
    return 0;
}

void updateVdh(VDUserPara* para) {
    if (!para) return;
    Digitiser& dig = currentDigitiser();
    UInt16 v = 0;
    para->input = 0;
    auto take = [&](PictureControl c, UInt16& field) {
        if (dig.getPictureControl(c, &v) == 0) field = v;
    };
    take(PictureControl::brightness, para->brightness);
    take(PictureControl::contrast, para->contrast);
    take(PictureControl::hue, para->hue);
    take(PictureControl::sharpness, para->sharpness);
    take(PictureControl::saturation, para->saturation);
    take(PictureControl::whiteLevel, para->white);
    take(PictureControl::blackLevel, para->black);
    SInt16 gain = 0;
    if (dig.getLensControl(LensControl::gain, &gain) == 0) para->gain = UInt16(gain);
}

namespace {

// The first start of a capture board or USB 3 camera applies its default gain and shutter at once.
void applyGainAndShutter(UInt16 gain, long shutter) {
    if (gVideo == nullptr) return;
    q7n::prefs::write<SInt32>(kPrefShutterIndex, SInt32(gVideo->SetShutter(shutter)));
    gVideo->setVDRealGain(gain);
}

VDUserPara readStoredPara() {
    VDUserPara p{};
    if (Prefers* rec = q7n::prefs::record()) p = rec->vdcset;
    return p;
}

void storePara(const VDUserPara& p) {
    if (Prefers* rec = q7n::prefs::record()) rec->vdcset = p;
}

} // namespace

void updateVdh() {
    VDUserPara p = readStoredPara();
    updateVdh(&p);
    p.setNeed = 0;
    storePara(p);
    q7n::prefs::bumpUpdateFlag();
}

namespace {

// The calibration's standard set takes the values the camera now really has.
void standardSetFromCamera() {
    q7n::hooks::Hooks<q7n::camera::PictureGrabHooks>::get().SetRealVDvalueToSyscon2();
}

} // namespace

void setMyVD() {
    Digitiser& dig = currentDigitiser();
    char line[160];
    std::snprintf(line, sizeof line, "setMyVD(%d) PCI:%ld USB3:%ld FWVideo:%d gVideo:%p",
                  int(readStoredPara().setNeed), long(isPCIVideo), long(isUSB3Video), int(isFWVideo),
                  static_cast<void*>(&dig));
    q7n::reportFault("camera", line);
    VDUserPara p = readStoredPara();
    if (p.setNeed != 0) {
        // First start with this record: take the camera's values, then store the defaults of the
        // kind; they are applied at the next start.
        updateVdh(&p);
        p.input = 1;
        p.setNeed = 0;
        if (isPCIVideo != 0 && (isFWVideo == 3 || isFWVideo == 4)) {
            p.gain = 32;
            p.white = 0x7C00;
            p.black = 0x9200;
            applyGainAndShutter(p.gain, 9);
        } else if (isUSB3Video != 0) {
            p.gain = 26;
            p.white = 0xA147;
            p.black = 0xA147;
            applyGainAndShutter(p.gain, 8);
        } else if (isFWVideo == 3 || isFWVideo == 4) {
            p.gain = 20;
            p.white = 0x9800;
            p.black = 0x8600;
        } else {
            p.gain = 2;
            p.white = 0xACAC;
            p.black = 0x8686;
        }
        storePara(p);
        q7n::prefs::bumpUpdateFlag();
        standardSetFromCamera();
        return;
    }
    dig.setPictureControl(PictureControl::brightness, p.brightness);
    dig.setPictureControl(PictureControl::contrast, p.contrast);
    dig.setPictureControl(PictureControl::hue, p.hue);
    dig.setPictureControl(PictureControl::sharpness, p.sharpness);
    dig.setPictureControl(PictureControl::saturation, p.saturation);
    if (isFWVideo != 0) {
        if (gVideo != nullptr) {
            gVideo->setVDRealGain(p.gain);
            gVideo->setVDWhite(&p.white);
            gVideo->setVDBlack(&p.black);
        } else {
            dig.setLensControl(LensControl::gain, SInt16(p.gain));
            dig.setPictureControl(PictureControl::whiteLevel, p.white);
            dig.setPictureControl(PictureControl::blackLevel, p.black);
        }
    }
    standardSetFromCamera();
}

namespace {

// The private 640 x 480 world of the IIDC grab, made on first use.
GWorldPtr iidcWorld() {
    if (gWorldForIIDC == nullptr) gWorldForIIDC = newLockedWorldOfDepth(16, Rect{0, 0, 480, 640});
    return gWorldForIIDC;
}

// While the camera calibration window is open every frame is darkened: by the preference record's
// level unless it is 100, and by the calibration sheet's temporary level when it has one.
void darkenForCalibration(GWorldPtr frame) {
    if (!gFWCalibOpened) return;
    const SInt32 level = q7n::prefs::read<SInt32>(kPrefFWDarkLevel);
    if (level != 100) darkenWorld(frame, level);
    if (gShutterSpeedTempSheet != 0) darkenWorld(frame, gShutterSpeedTempSheet);
}

// One grab of the digitiser into `into`, given about a second: 1 a frame, 0 none (with the
// operator told when the camera stalled or vanished).
short grabInto(Digitiser& dig, GWorldPtr into) {
    const std::uint64_t start = q7n::time::microseconds();
    for (;;) {
        const std::uint64_t spent = q7n::time::microseconds() - start;
        const std::uint64_t left = spent >= kNotRespondingMicros ? 1 : kNotRespondingMicros - spent;
        const GrabResult r = dig.grab(into, std::chrono::microseconds(left));
        if (r == GrabResult::frame) {
            hotUnPlugFW = 0;
            return 1;
        }
        if (r == GrabResult::noFrame) {
            // An unplugged camera has no frame to give: the frame world keeps the last one, and
            // the answer says so.
            hotUnPlugFW = 1;
            return 0;
        }
        if (r == GrabResult::gone) {
            message("Not responding or hot replug");
            return 0;
        }
        if (q7n::time::microseconds() - start > kNotRespondingMicros) {
            UInt32 flags = 0;
            dig.getFlags(&flags);
            char text[64];
            std::snprintf(text, sizeof text, "Not responding or hot replug %08lX",
                          static_cast<unsigned long>(flags));
            message(text);
            return 0;
        }
    }
}

} // namespace

short captureWithSelectMode(short mode) {
    (void)mode;
    if (gVDWorld == nullptr || !gPathOpen) return 0;
    Digitiser& dig = currentDigitiser();
    const std::uint64_t now = q7n::time::microseconds();
    runEventPasses(eventPassesBefore(gGrabbed ? now - gSGIdleTime : 0, isFWVideo));
    // The world the frame lands in: the 32-bit twin when the pair is active.
    GWorldPtr frame = world32Type == 1 && gVDWorld32 != nullptr ? gVDWorld32 : gVDWorld;
    if (gCopyVDWorld != nullptr) {
        // The world bound to the digitiser takes the frame as it comes.
        if (grabInto(dig, gCopyVDWorld) == 0) return 0;
        if (gCopyVDWorld != frame)
            copyBetween(gCopyVDWorld, worldBounds(gCopyVDWorld), frame, worldBounds(frame));
    } else if (isIIDC != 0) {
        GWorldPtr iidc = iidcWorld();
        if (iidc == nullptr || grabInto(dig, iidc) == 0) return 0;
        // The inner 632 x 472 of the camera's 640 x 480, turned by 180 degrees.
        const Rect inner{4, 4, 476, 636};
        const Rect f = worldBounds(frame);
        if (depthOf(frame) == 16 && f.right - f.left == 632 && f.bottom - f.top == 472) {
            CopyWorld180(iidc, frame, inner, f);
        } else {
            copyBetween(iidc, inner, frame, f);
            Turn180gWorld(frame);
        }
    } else {
        GWorldPtr grab = grabWorld();
        if (grab == nullptr || grabInto(dig, grab) == 0) return 0;
        if (gAfter_screen180 && gRotate) Turn180gWorld(grab);
        cutIntoFrameWorld(grab, frame);
    }
    darkenForCalibration(frame);
    if (frame != gVDWorld) {
        // The 32-bit frame reaches the 16-bit frame world with every grab.
        copyBetween(frame, worldBounds(frame), gVDWorld, worldBounds(gVDWorld));
        ++captureWorld32Count;
    }
    // The DOAL flip-flop tells its frames apart by the parity of this count.
    if (const long n = dig.frameNumberOfLastGrab(); n >= 0) gPCI_CaptureCount = n;
    gSGIdleTime = q7n::time::microseconds();
    gGrabbed = true;
    aidBrightnessIrregularity();
    return 1;
}

short capture() {
    return captureWithSelectMode(0);
}

short capture(short grabs) {
    short r = 0;
    for (short i = 0; i <= grabs; ++i) {
        r = capture();
        if (r == 0) break;
    }
    return r;
}

short sgidle() {
    const short r = capture();
    // The frame becomes the picture of the wanted DOAL world kind (a plain frame in white light).
    if (r != 0) GetDOALWorld(gVDWorld);
    return r;
}

short CaptureCenter() {
    const short r = sgidle();
    if (r != 0) VDWorld2WorldToCenter();
    return r;
}

void doSGUnPause(short grabs) {
    doSGUnPause();
    capture(grabs);
}

long FWPtpWait() {
    if (!gPathOpen || isFWVideo == 0) return 0;
    Digitiser& dig = currentDigitiser();
    FrameCounters c;
    if (dig.frameCounters(&c) != 0) return 0;
    if (c.buffered == 1) return 0;
    long wait = 0;
    if (c.buffered != c.delivered && c.delivered > 0) {
        const long nowMs = long(q7n::time::microseconds() / 1000);
        const long diff = nowMs - c.lastFrameMs + 3;
        wait = diff < 0 || diff > kMaxPtpWaitMs ? kMaxPtpWaitMs : diff;
        q7n::time::sleepMicros(std::int64_t(wait) * 1000);
    }
    dig.flushBuffers();
    return wait;
}

long GetFWCaptureLastTime() {
    if (!gPathOpen || isFWVideo == 0) return 0;
    FrameCounters c;
    if (currentDigitiser().frameCounters(&c) != 0) return 0;
    return long(q7n::time::microseconds() / 1000) - c.lastFrameMs;
}

// --- The live view on and off screen, and the grabber's small services ---------------------------

void toOnScreen(WindowRef window) {
    (void)window;
    // Only a digitiser that plays through draws into the window; none of this system's does.
    if (gPlayThru == 0) return;
    nowScreen = 1;
}

short toOffScreen(short force) {
    if (gPlayThru == 0 && force == 0) return 0;
    // The grab goes to the frame world (our back ends never left it).
    nowScreen = 0;
    return 1;
}

void reLocateSGScreen(WindowRef window, Rect rect, short on) {
    (void)rect;
    if (on != 0) {
        // Off-screen cameras only show the live view through the idle step's copies.
        nowScreen = 1;
        return;
    }
    toOffScreen(1);
    (void)window;
    gPlayThru = 0;
    nowScreen = 0;
}

SInt16 getSGNowScreenMode() {
    return gPlayThru;
}

void doSGUpdate() {
    if (gPlayThru != 0 && nowScreen != 0) invalTv = 1;
}

void doSGUpdate2() {
    if (isFWVideo != 0 || isSonyDV != 0 || gIsHITACHI != 0 || isIIDC != 0 || isUSB3Video != 0) return;
    if (gPlayThru != 0) invalTv = 1;
}

void SGIdleSonyDV() {
    if (isSonyDV == 0 || !gPathOpen || gLiveVideoPaused) return;
    capture();
}

void setNumOfQTBuffers(long n) {
    if (gVideo == nullptr || isFWVideo == 0) return;
    gVideo->setNumBuffers(n);
}

long getNumOfQTMaxBuffers() {
    if (gVideo == nullptr || isFWVideo == 0 || isPCIVideo != 0 || isUSB3Video != 0) return 1;
    long n = 1;
    if (gVideo->getNumBuffers(&n) != 0) return 1;
    return n;
}

void setNumOfQTBuffersIs2() {
    if (gVideo == nullptr || isFWVideo == 0 || isPCIVideo != 0 || isUSB3Video != 0) return;
    if (getNumOfQTMaxBuffers() <= 2) return;
    // The frames still waiting are taken first, so that no buffer is cut away under a frame.
    for (int i = 0; i < 15; ++i) {
        UInt32 waiting = 0;
        if (gVideo->getFWCameraParam(&waiting, 10) != 0 || waiting == 0) break;
        capture();
    }
    setNumOfQTBuffers(2);
}

long videoRealGain(long* value, bool write) {
    if (value == nullptr) return 0;
    if (gVideo == nullptr) return *value;
    if (write)
        gVideo->setVDRealGain(*value);
    else
        *value = gVideo->getVDRealGain();
    return *value;
}

void FWSGUpDate() {
    if (gVideo == nullptr || isFWVideo == 0 || !gPathOpen) return;
    gVideo->flushVDBuffer();
    invalTv = 1;
}

void setLightNess(UInt16* value) {
    if (value == nullptr || !hasDigitiser()) return;
    currentDigitiser().setPictureControl(PictureControl::brightness, *value);
}

void getLightNess(UInt16* value) {
    if (value == nullptr) return;
    *value = 0x7FFF;
    if (!hasDigitiser()) return;
    UInt16 v = 0;
    if (currentDigitiser().getPictureControl(PictureControl::brightness, &v) == 0) *value = v;
}

void re_setting_HML_hue() {
    if (gVideo == nullptr) return;
    UInt16 hue = readStoredPara().hue;
    gVideo->setVDHue(&hue);
}

GWorldPtr MakeGW16(Rect* rect) {
    if (rect == nullptr) return nullptr;
    GDHandle screen = GetMainDevice();
    const short depth = screen && *screen && (**screen).gdPMap ? (**(**screen).gdPMap).pixelSize : 32;
    return newLockedWorldOfDepth(depth == 16 ? 16 : 32, *rect);
}

GWorldPtr MakeGW16_16(Rect* rect) {
    return rect == nullptr ? nullptr : newLockedWorldOfDepth(16, *rect);
}

void doPlugFW() {}
void doUnPlugFW() {}
void ResetDVCamera() {}
void UseVDGrabOneFrame() {}

long waitSGidle(long ticks) {
    (void)ticks;
    return 0;
}

OSErr VDUpdate() {
    // The back ends hold no asynchronous buffers of the grabber's.
    return hasDigitiser() ? OSErr(0) : kDigitiserAbsent;
}

void DisposeCopyVDWorld() {
    dropLockedWorld(gCopyVDWorld);
}

void SGSetting() {
    const OSErr err = q7n::hooks::Hooks<LiveViewHooks>::get().videoSettingsDialog();
    if (err == 0) {
        updateVdh();
        return;
    }
    if (err == -128) return;
    char line[64];
    std::snprintf(line, sizeof line, "SGSetting failed (%d): the digitiser is closed", int(err));
    q7n::reportFault("camera", line);
    doCloseRecode();
}

OSErr SGSetting(WindowRef window) {
    (void)window;
    SGSetting();
    return 0;
}

void ReSetFrontWindowVideoClass() {
    gVideo = nullptr;
}

short getSVideoChannel() {
    return 1;
}

short makeReductionWorld32() {
    if (world32Type != 1 || gWorld32 == nullptr || gVDWorld32 == nullptr) return 0;
    if (captureWorld32Count == makeReductionWorld32_count) return 0;
    makeReductionWorld32_count = captureWorld32Count;
    const Rect board = worldBounds(gWorld32), frame = worldBounds(gVDWorld32);
    if (gWorld == gVDWorld) {
        copyBetween(gVDWorld32, frame, gWorld32, board);
    } else if (gNowDZoom2 == 1) {
        const Rect from{gZoomRect.top, gZoomRect.left, short(gZoomRect.top + (board.bottom - board.top)),
                        short(gZoomRect.left + (board.right - board.left))};
        copyBetween(gVDWorld32, from, gWorld32, board);
    } else {
        VDWorld2World(gVDWorld32, gWorld32);
    }
    return 1;
}
