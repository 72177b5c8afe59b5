// Live video capture. State lives in the globals of the header and in the private grab world of
// this file; all of it belongs to the main thread.
#include "camera/live_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "imaging/pixels/world_copies.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/small_controls.h"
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
namespace q7n::camera {

namespace {

// A grab that takes longer than this has lost its camera.
constexpr std::uint64_t kNotRespondingMicros = 999'960;
constexpr long kMaxEventPasses = 600;
constexpr long kMaxPtpWaitMs = 33;

// The open path: the digitiser is open and the worlds are made.
bool gPathOpen = false;
bool gPaused = false;
// Whether gSGIdleTime holds the time of a grab of this open path.
bool gGrabbed = false;
// The camera object of the open path (gVideo points at it).
std::unique_ptr<VDVideo> gCameraObject;
// The camera's own frame, before the turn and the cut into the frame world.
GWorldPtr gGrabWorld = nullptr;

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
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(grab)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(frame)), &from, &to, srcCopy, nullptr);
}

void runEventPasses(long n) {
    for (long i = 0; i < n; ++i) systemTask();
}

} // namespace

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
    const Rect view = q7n::hooks::Hooks<q7n::cocoa::SmallControlHooks>::get().tvRect();
    const short vw = short(view.right - view.left), vh = short(view.bottom - view.top);
    Rect frame = view;
    if (format.width >= 1280 && format.height >= 960) {
        // The large format: a frame world twice the live view around it.
        isFWVideo = 4;
        q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
        frame = Rect{short(view.top - vh / 2), short(view.left - vw / 2), short(view.bottom + vh / 2),
                     short(view.right + vw / 2)};
    } else if (format.width > 0 && format.height > 0) {
        isFWVideo = 1;
        frame = Rect{0, 0, 480, 640};
    } else {
        message("unknow IIDC camera");
        dig.close();
        return 0;
    }
    if (!makeLiveWorlds(view, frame)) {
        message("Can't SG World");
        dig.close();
        return 0;
    }
    setDigitalZoom(dig.hasDigitalZoom() || gWorld != gVDWorld ? 0 : -1);
    gCameraObject = std::make_unique<VDVideo>();
    gVideo = gCameraObject.get();
    gVideo->setWorld(gWorld);
    gVideo->setFWKind(isFWVideo);
    // The camera object answers for the digital zoom the board view asks about: available (and
    // off) exactly when the frame-to-board copy can crop.
    gVideo->setDZoomAvailable(gNowDZoom2 != -1);
    gPathOpen = true;
    gPaused = false;
    q7n::camera::openCameraControl(); // a camera on the control line is identified and set up
    return 1;
}

void doSetUpRecode(WindowRef window, short testPicture) {
    (void)window;
    gCameraOpenError = 0;
    const SInt32 flags = q7n::prefs::read<SInt32>(kPrefDisplayFlags);
    isRenewalWindowFace = displayModeOfFlags(flags);
    if (isRenewalWindowFace != 0) q7n::prefs::write<SInt32>(kPrefStartupSet1010, 1);
    auto& keys = q7n::input::inputState();
    const bool commandOption = keys.keyDown(0x37) && keys.keyDown(0x3A);
    if (testPicture != 0 || commandOption) {
        const Rect view = q7n::hooks::Hooks<q7n::cocoa::SmallControlHooks>::get().tvRect();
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
        const Rect view = q7n::hooks::Hooks<q7n::cocoa::SmallControlHooks>::get().tvRect();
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
    // The camera is mounted upside down; the grab turns its picture back.
    gAfter_screen180 = true;
    gRotate = 1;
    gVideo->setWindow(window);
    const long shutter = gVideo->SetShutter(q7n::prefs::read<SInt32>(kPrefShutterIndex));
    q7n::prefs::write<SInt32>(kPrefShutterIndex, SInt32(shutter));
    setMyVD();
    gPlayThru = 0;
    nowScreen = 0;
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
    disposeLiveWorlds();
    isFWVideo = 0;
    isIIDC = 0;
    gIsHITACHI = 0;
    hotUnPlugFW = 0;
    gSGIdleTime = 0;
    gGrabbed = false;
    gAfter_screen180 = false;
    gRotate = 0;
    gPathOpen = false;
    gPaused = false;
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
}

short captureWithSelectMode(short mode) {
    (void)mode;
    if (gVDWorld == nullptr || !gPathOpen) return 0;
    Digitiser& dig = currentDigitiser();
    const std::uint64_t now = q7n::time::microseconds();
    runEventPasses(eventPassesBefore(gGrabbed ? now - gSGIdleTime : 0, isFWVideo));
    GWorldPtr grab = grabWorld();
    if (grab == nullptr) return 0;
    const std::uint64_t start = q7n::time::microseconds();
    for (;;) {
        const std::uint64_t spent = q7n::time::microseconds() - start;
        const std::uint64_t left = spent >= kNotRespondingMicros ? 1 : kNotRespondingMicros - spent;
        const GrabResult r = dig.grab(grab, std::chrono::microseconds(left));
        if (r == GrabResult::frame) {
            hotUnPlugFW = 0;
            break;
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
    if (gAfter_screen180 && gRotate) Turn180gWorld(grab);
    cutIntoFrameWorld(grab, gVDWorld);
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

void doSGPause() {
    gPaused = true;
}

void doSGUnPause() {
    gPaused = false;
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
