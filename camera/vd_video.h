// The camera object VDVideo: the one object every camera setting goes through (picture controls,
// gain, zoom and focus, shutter, raw registers, isochronous transfer, one-shot mode, the digital
// zoom flag), hiding which kind of camera is fitted.
//
// Every operation first offers its request to the register emulation (cl_emulation.h); only when
// that does not serve it does the object go on to the digitiser: its picture controls, the private
// request channel of a FireWire digitiser, or the IIDC features (iidc_features.h).
//
// Results are 16-bit status codes: 0 success, 1 no digitiser or no such feature, -1 not available,
// -23 no digitiser answered. No operation throws or reports to the user. Main thread only.
#pragma once

#include "camera/digitiser.h"
#include "camera/shutter_tables.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

#include <array>
#include <span>

constexpr OSErr kVDNoFeature = 1;
constexpr OSErr kVDNotAvailable = -1;
constexpr OSErr kVDNoAnswer = -23;

// IIDC camera control space: inquiry and control registers the object reads and writes.
enum IIDCRegister : long {
    kRegFormatInquiry = 0x100,
    kRegFeatureHiInquiry = 0x404,
    kRegFeatureLoInquiry = 0x408,
    kRegBrightnessInquiry = 0x500,
    kRegSharpnessInquiry = 0x508,
    kRegSaturationInquiry = 0x514,
    kRegGammaInquiry = 0x518,
    kRegShutterInquiry = 0x51C,
    kRegGainInquiry = 0x520,
    kRegPanInquiry = 0x584,
    kRegTiltInquiry = 0x588,
    kRegCurrentMode = 0x604,
    kRegCurrentFormat = 0x608,
    kRegIsoEnable = 0x614,
    kRegOneShot = 0x61C,
    kRegBrightness = 0x800,
    kRegSharpness = 0x808,
    kRegWhiteBalance = 0x80C,
    kRegSaturation = 0x814,
    kRegGamma = 0x818,
    kRegShutter = 0x81C,
    kRegGain = 0x820,
};

// A control register written by the system: feature present, switched on, manual.
constexpr UInt32 kControlManual = 0x82000000u;
// Bit of the feature inquiry register 0x404 that announces the shutter.
constexpr UInt32 kShutterFeatureBit = 1u << 24;

// The 16-bit control range mapped onto a register range (min, max of an inquiry register), and
// back. A register range without span maps everything onto its minimum, and back onto 0.
UInt32 scaleToRegister(UInt16 value, long min, long max);
UInt16 scaleFromRegister(UInt32 reg, long min, long max);

class VDVideo {
public:
    VDVideo();
    VDVideo(const VDVideo&) = delete;
    VDVideo& operator=(const VDVideo&) = delete;

    // The operations a caller may replace, in the object's slot order.
    virtual ~VDVideo();
    virtual OSErr getVDInputName(unsigned char* name);
    virtual short getVideoChannel(long format);
    virtual OSErr setVDHue(UInt16* value);
    virtual OSErr getVDHue(UInt16* value);
    virtual OSErr setVDSaturation(UInt16* value);
    virtual OSErr getVDSaturation(UInt16* value);
    virtual OSErr setVDBrightness(UInt16* value);
    virtual OSErr getVDBrightness(UInt16* value);
    virtual OSErr setVDContrast(UInt16* value);
    virtual OSErr getVDContrast(UInt16* value);
    virtual OSErr setVDSharpness(UInt16* value);
    virtual OSErr getVDSharpness(UInt16* value);
    virtual OSErr setVDBlack(UInt16* value);
    virtual OSErr getVDBlack(UInt16* value);
    virtual OSErr setVDWhite(UInt16* value);
    virtual OSErr getVDWhite(UInt16* value);
    virtual OSErr setVDGain(UInt16* value);
    virtual OSErr getVDGain(UInt16* value);
    virtual OSErr setVDZoom(UInt16* value);
    virtual OSErr getVDZoom(UInt16* value);
    virtual OSErr setVDFocus(UInt16* value);
    virtual OSErr getVDFocus(UInt16* value);
    virtual OSErr setVDFocusAuto();
    virtual OSErr getFWCamraRegister(UInt32* value, long offset);
    virtual OSErr setFWCamraRegister(UInt32* value, long offset);
    virtual OSErr getMinMaxValue(long inquiryOffset, long* min, long* max);
    virtual OSErr flushVDBuffer();
    virtual OSErr getFWCamraRegisterF7(UInt32* value, long offset);
    virtual OSErr setFWCamraRegisterF7(UInt32* value, long offset);
    virtual OSErr SetBaslerFormat7();
    // Kinds 1 to 10: hue, saturation, brightness, contrast, sharpness, black, white, gain, zoom,
    // focus.
    virtual OSErr getVDControls(UInt16* value, short kind);
    virtual OSErr setVDControls(UInt16* value, short kind);
    virtual OSErr Screen180turn(short on);
    virtual OSErr DZoom2(short on);
    virtual OSErr ffDZoom2();
    virtual SInt16 getNowDZoom2();

    // Thin entry points into the live capture.
    Boolean Capture();
    short CaptureCapture();
    void Idle();
    void SGIdle();

    // A raw 12-bit control value at a control register offset.
    long getVDRealValue(long controlOffset);
    void setVDRealValue(long controlOffset, long value);
    long getVDRealGain();
    void setVDRealGain(long value);
    void ReadRealMinMaxValue();
    // Index 0 gain, 1 sharpness, 2 saturation; any other gives 0 and 0.
    void GetRealMinMaxValue(short index, long* min, long* max);

    // The logical shutter: a 1-based row of the camera's shutter table. SetShutter answers the row
    // it used (0 or one beyond the table becomes 8), which callers store back.
    OSErr GetShutter(long* index);
    long SetShutter(long index);
    OSErr GetShutter(long* index, std::span<const SHUTTERTABLE> table);
    long SetShutter(long index, std::span<const SHUTTERTABLE> table);
    // The raw 12-bit shutter register value.
    OSErr SetShutterValue(long raw);
    OSErr GetRowShutter(long* raw);
    OSErr SetRowShutter(long raw);

    void VD_ISO_Mode(Boolean on);
    void VD_OneShot_Mode(Boolean on);
    OSErr getVDFrameCount(long* delivered, long* buffered, long* lastTime);
    long FWGetFlags();
    OSErr FWSetFlags(long flags);
    long FWGetLostFrameCount();
    OSErr getFWCameraParam(UInt32* value, long number);
    OSErr setFWCameraParam(UInt32 value, long number);
    OSErr setNumBuffers(long n);
    OSErr getNumBuffers(long* n);
    // Probes the fitted FireWire camera: its formats, the frame size of its current format and
    // mode (the rectangle is left as it came for an unknown one), the pan and tilt maxima.
    void FWCurSize(Rect* rect);
    // IIDC only: reads every feature and writes each available one back in manual mode.
    void setIIDCManual();

    // State the camera path gives the object while it opens.
    void setIIDC(bool on) { iidc_ = on ? 1 : 0; }
    bool isIIDCCamera() const { return iidc_ != 0; }
    void setFWKind(UInt8 kind) { fwKind_ = kind; }
    UInt8 fwKind() const { return fwKind_; }
    void setName(const char* name);
    const char* name() const { return name_.data(); }
    void setWorld(GWorldPtr world) { world_ = world; }
    GWorldPtr world() const { return world_; }
    void setWindow(WindowRef window) { window_ = window; }
    WindowRef window() const { return window_; }
    void setDZoomAvailable(bool on) { dzoomAvailable_ = on ? 1 : 0; }
    bool dzoomAvailable() const { return dzoomAvailable_ != 0; }
    // The format flags of the last probe: format 0 (two), format 1 (two), format 2.
    const std::array<UInt8, 5>& formatFlags() const { return formatFlags_; }
    long panMaximum() const { return panMax_; }
    long tiltMaximum() const { return tiltMax_; }

private:
    // A private request with the command block cleared first (unless preset); -23 without a
    // digitiser.
    OSErr request(short code);
    OSErr readLensWord(short code, UInt16* value);
    OSErr writeWhiteBalance(UInt16 value, bool black);
    bool shutterAnnounced();
    OSErr replaceShutterBits(UInt32 low12, bool csfsBit);
    // The capture-board kinds: one picture value through the pipeline's functions. The first
    // write of each value after the camera path opened (a new object) loads and applies the
    // stored value instead.
    enum class BoardValue { hue, saturation, lightness, gamma, sharpness };
    OSErr setBoardValue(BoardValue which, UInt16 value);
    static UInt16 boardValue(BoardValue which);

    UInt8 iidc_ = 0;
    std::array<char, 256> name_{};
    UInt8 fwKind_ = 0;
    GWorldPtr world_ = nullptr;
    WindowRef window_ = nullptr;
    q7n::camera::RequestBlock cmd_{};
    UInt8 dzoomAvailable_ = 0;
    UInt8 dzoomState_ = 0;
    std::array<UInt8, 5> formatFlags_{};
    long panMax_ = 0;
    long tiltMax_ = 0;
    // Minimum of gain, sharpness, saturation, then their maxima.
    std::array<SInt16, 6> realRange_{};
    // Which board values were written since the object was made.
    std::array<bool, 5> boardTouched_{};

public:
    // The frame geometry of the large capture-board and USB 3 modes, set while the camera path
    // opens: buffer width, buffer height, image width, image height (all 0 for other cameras).
    struct FrameGeometry {
        long bufferWidth = 0;
        long bufferHeight = 0;
        long imageWidth = 0;
        long imageHeight = 0;
    };
    void setFrameGeometry(const FrameGeometry& geometry) { frameGeometry_ = geometry; }
    const FrameGeometry& frameGeometry() const { return frameGeometry_; }

private:
    FrameGeometry frameGeometry_{};
};

// The full-HD capture-board kinds whose picture controls are the board pipeline's.
bool isFHDBoardVideo();

// Writes the value to the isochronous enable register of the camera object and waits 6 ticks.
void ISO_StartStop(UInt32 value);
void ISO_Start();
void ISO_Stop();
