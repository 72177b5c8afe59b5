// The video digitiser: the one seam between the camera layer and whatever delivers frames (the
// simulator's camera, a V4L2 device, or nothing at all).
//
// Design:
// - `Digitiser` is what the camera facade, the live capture and the FireWire mode chooser ask of the
//   camera's digitiser: presence, the frame format, one grab into a world, the digitiser's own
//   picture controls, IIDC register quadlets, camera parameters, the frame counters, flags and lost
//   frames, and the IIDC feature settings.
// - The private request channel (a request code plus four 16-bit words, `privateRequest`) is how
//   the facade and the mode chooser talk to a FireWire digitiser. The base class decodes every code
//   into the typed calls below, so a back end implements those and gets the channel for free; one
//   with a channel of its own may override it.
// - Exactly one digitiser is current at a time (`currentDigitiser`). Without one installed, the
//   null digitiser answers: not present, every call "absent".
// - Results: 0 done; `kDigitiserAbsent` no digitiser or the feature is not there; `kDigitiserFailed`
//   the device did not answer. No call throws. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace q7n::camera {

constexpr OSErr kDigitiserAbsent = -1;
constexpr OSErr kDigitiserFailed = -2;

// How a grab ended.
enum class GrabResult {
    frame,         // a frame was written into the world
    noFrame,       // the camera is unplugged (or delivered nothing): the world is unchanged
    notResponding, // the camera is plugged but stalled past the time-out
    gone,          // the digitiser's far end (driver, simulator) has vanished
};

// The IIDC video format and mode the camera runs, with the size of its frames. Format 0 is the
// 640 x 480 class (mode 3: 640 x 480), format 2 is 1280 x 960.
struct FrameFormat {
    int format = 0;
    int mode = 0;
    int width = 0;
    int height = 0;
};

// The digitiser's own picture controls, each a 16-bit value over the full range 0 .. 65535.
enum class PictureControl { hue, saturation, brightness, contrast, sharpness, blackLevel, whiteLevel };

// The FireWire-only controls that travel through the private channel (gain, zoom, focus).
enum class LensControl { gain, zoom, focus };

// The frame counters of a FireWire camera.
struct FrameCounters {
    long delivered = 0;   // frames delivered to the grabber
    long buffered = 0;    // frames waiting in the camera's buffers
    long lastFrameMs = 0; // time of the last frame, milliseconds (the digitiser's clock)
};

// One IIDC feature's settings, in host order. The feature is usable when the low byte of
// `capability` has any of 0x25, and has an automatic mode when it has 0x08. `stateValue` is a
// fraction of (rawMaximum - rawMinimum).
struct IIDCFeatureSettings {
    UInt32 capability = 0;
    UInt16 rawMinimum = 0;
    UInt16 rawMaximum = 0;
    float absoluteMinimum = 0;
    float absoluteMaximum = 0;
    UInt32 stateFlags = 0;
    float stateValue = 0;
};

// The camera parameter record the FireWire mode chooser reads (request 11) and writes back
// (request 12): 18 host-order 32-bit words, 72 bytes.
struct FWCameraParamStruct {
    UInt32 cameraId;          // 0x00 identification word (read only)
    UInt32 packetsPerFrame;   // 0x04
    UInt32 packetBufferBytes; // 0x08
    UInt32 frameBufferBytes;  // 0x0C
    UInt32 frameRate;         // 0x10 rate code in the top three bits
    UInt32 videoMode;         // 0x14 mode number in the top three bits
    UInt32 videoFormat;       // 0x18 format number in the top three bits
    UInt32 transferA;         // 0x1C
    UInt32 transferB;         // 0x20
    UInt32 width;             // 0x24
    UInt32 height;            // 0x28
    UInt32 isoSpeed;          // 0x2C
    UInt32 reserved30;        // 0x30 untouched
    UInt32 modeCode;          // 0x34
    UInt32 frameCount;        // 0x38 (read only)
    UInt32 reserved3C;        // 0x3C untouched
    UInt32 totalPackets;      // 0x40
    UInt32 packetBudget;      // 0x44 20 x total packets + 1600
};
static_assert(sizeof(FWCameraParamStruct) == 72);
static_assert(offsetof(FWCameraParamStruct, isoSpeed) == 0x2C);
static_assert(offsetof(FWCameraParamStruct, packetBudget) == 0x44);

// The codes of the private request channel.
enum PrivateRequest : short {
    kReqReadGain = 1,
    kReqWriteGain = 2,
    kReqReadZoom = 3,
    kReqWriteZoom = 4,
    kReqReadFocus = 5,
    kReqWriteFocus = 6,
    kReqAutoFocus = 7,
    kReqFlushBuffers = 8,
    kReqLostFrames = 10,
    kReqReadParamRecord = 11,
    kReqWriteParamRecord = 12,
    kReqKPFD32F = 14,
    kReqReadRegister = 100,
    kReqWriteRegister = 101,
    kReqTurn180 = 102,
    kReqDigitalZoom = 103,
    kReqFrameCounters = 104,
    kReqReadFlags = 105,
    kReqWriteFlags = 106,
    kReqReadCameraParam = 107,
    kReqWriteCameraParam = 108,
    kReqReadFormat7 = 110,
    kReqWriteFormat7 = 111,
};

// The four words of a private request (a QuickDraw rectangle's top, left, bottom, right).
struct RequestBlock {
    SInt16 top = 0;
    SInt16 left = 0;
    SInt16 bottom = 0;
    SInt16 right = 0;
};

class Digitiser {
public:
    virtual ~Digitiser();

    // Whether a digitiser is there at all (false only for the null digitiser).
    virtual bool present() const = 0;
    // Opens and closes the device; open answers 0 or a failure.
    virtual OSErr open() = 0;
    virtual void close() = 0;
    // The name of input 0 ("FW Video", "IIDC FireWire Video" ...); empty without a digitiser.
    virtual std::string inputName() const = 0;
    // Whether the digitiser is an IIDC digitiser (its feature settings can be used).
    virtual bool isIIDC() const = 0;
    virtual FrameFormat frameFormat() const = 0;

    // Grabs one frame into a 16- or 32-bit world (scaled to the world's bounds when they differ
    // from the frame), waiting at most `timeout`.
    virtual GrabResult grab(GWorldPtr world, std::chrono::microseconds timeout) = 0;
    // The camera's own number of the frame last grabbed (frames it produced but nobody took are
    // counted too), or -1 when the back end does not number its frames.
    virtual long frameNumberOfLastGrab() const { return -1; }

    virtual OSErr getPictureControl(PictureControl control, UInt16* value) = 0;
    virtual OSErr setPictureControl(PictureControl control, UInt16 value) = 0;
    virtual OSErr getLensControl(LensControl control, SInt16* value) = 0;
    virtual OSErr setLensControl(LensControl control, SInt16 value) = 0;
    virtual OSErr autoFocus(SInt16 current) = 0;

    // IIDC register quadlets at an offset of the camera control space (0x100 .. 0x820 and the
    // inquiry registers); `format7` addresses the Format 7 register space. A write answers the value
    // read back.
    virtual OSErr readRegister(UInt32 offset, UInt32* value, bool format7 = false) = 0;
    virtual OSErr writeRegister(UInt32 offset, UInt32* value, bool format7 = false) = 0;
    // Camera parameters by number (1 format code, 2 mode, 3 rate, 6 width, 7 height, 8 buffers,
    // 10 frames still waiting ...).
    virtual OSErr getCameraParam(int number, UInt32* value) = 0;
    virtual OSErr setCameraParam(int number, UInt32 value) = 0;
    virtual OSErr readParamRecord(FWCameraParamStruct* record) = 0;
    virtual OSErr writeParamRecord(const FWCameraParamStruct& record) = 0;

    virtual OSErr frameCounters(FrameCounters* counters) = 0;
    virtual OSErr getFlags(UInt32* flags) = 0;
    virtual OSErr setFlags(UInt32 flags) = 0;
    virtual OSErr lostFrames(UInt32* count) = 0;
    virtual OSErr flushBuffers() = 0;
    // Turns the picture by 180 degrees in the camera (on) or not.
    virtual OSErr setTurn180(bool on) = 0;
    // Whether the camera offers the two-times digital zoom.
    virtual bool hasDigitalZoom() const = 0;
    // A KP-FD32F colour-camera request: its four words.
    virtual OSErr kpfd32fRequest(const RequestBlock& words) = 0;

    virtual OSErr getIIDCFeature(OSType specifier, IIDCFeatureSettings* settings) = 0;
    virtual OSErr setIIDCFeature(OSType specifier, const IIDCFeatureSettings& settings) = 0;

    // The private request channel: decodes the code and the words into the calls above and writes
    // the answer back into the words. Requests 11 and 12 carry the parameter record in `record`
    // (their words stay 0, a 64-bit address does not fit them). Unknown codes answer
    // kDigitiserAbsent.
    virtual OSErr privateRequest(short code, RequestBlock* block, FWCameraParamStruct* record = nullptr);
};

// The digitiser that is not there: every call answers kDigitiserAbsent (a grab: noFrame).
class NullDigitiser final : public Digitiser {
public:
    bool present() const override { return false; }
    OSErr open() override { return kDigitiserAbsent; }
    void close() override {}
    std::string inputName() const override { return {}; }
    bool isIIDC() const override { return false; }
    FrameFormat frameFormat() const override { return {}; }
    GrabResult grab(GWorldPtr, std::chrono::microseconds) override { return GrabResult::noFrame; }
    OSErr getPictureControl(PictureControl, UInt16* value) override;
    OSErr setPictureControl(PictureControl, UInt16) override { return kDigitiserAbsent; }
    OSErr getLensControl(LensControl, SInt16* value) override;
    OSErr setLensControl(LensControl, SInt16) override { return kDigitiserAbsent; }
    OSErr autoFocus(SInt16) override { return kDigitiserAbsent; }
    OSErr readRegister(UInt32, UInt32* value, bool) override;
    OSErr writeRegister(UInt32, UInt32*, bool) override { return kDigitiserAbsent; }
    OSErr getCameraParam(int, UInt32* value) override;
    OSErr setCameraParam(int, UInt32) override { return kDigitiserAbsent; }
    OSErr readParamRecord(FWCameraParamStruct*) override { return kDigitiserAbsent; }
    OSErr writeParamRecord(const FWCameraParamStruct&) override { return kDigitiserAbsent; }
    OSErr frameCounters(FrameCounters* counters) override;
    OSErr getFlags(UInt32* flags) override;
    OSErr setFlags(UInt32) override { return kDigitiserAbsent; }
    OSErr lostFrames(UInt32* count) override;
    OSErr flushBuffers() override { return kDigitiserAbsent; }
    OSErr setTurn180(bool) override { return kDigitiserAbsent; }
    bool hasDigitalZoom() const override { return false; }
    OSErr kpfd32fRequest(const RequestBlock&) override { return kDigitiserAbsent; }
    OSErr getIIDCFeature(OSType, IIDCFeatureSettings*) override { return kDigitiserAbsent; }
    OSErr setIIDCFeature(OSType, const IIDCFeatureSettings&) override { return kDigitiserAbsent; }
};

// The current digitiser; the null digitiser while none is installed. Never null.
Digitiser& currentDigitiser();
// Whether a real digitiser is installed (the camera path has a digitiser component).
bool hasDigitiser();
// Installs a digitiser as the current one (null: back to the null digitiser). The one it replaces
// is closed and destroyed.
void installDigitiser(std::unique_ptr<Digitiser> digitiser);
// Takes the current digitiser out without closing it; the null digitiser becomes current.
std::unique_ptr<Digitiser> removeDigitiser();

} // namespace q7n::camera
