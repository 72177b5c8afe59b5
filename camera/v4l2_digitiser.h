// The V4L2 digitiser: a real camera (a USB camera where one is fitted) through the kernel's video
// capture interface, memory-mapped streaming of YUYV, MJPEG or RGB frames.
//
// The camera is offered to the system as a FireWire camera of IIDC format 0 (or format 2 when it
// runs 1280 x 960 or more): its V4L2 controls stand in for the IIDC features. A control register
// (0x800 brightness, 0x808 sharpness, 0x80C white balance with blue in bits 12 to 23 and red in bits
// 0 to 11, 0x810 hue, 0x814 saturation, 0x818 gamma, 0x81C shutter as the absolute exposure, 0x820
// gain) holds the control's value minus its minimum, at most 4095, under the top byte 0x82; its
// inquiry register (0x500 + the same step) announces it with a range of 0 to (maximum - minimum),
// and the feature-present register 0x404 has the bit of each control the device offers. The
// digitiser's picture controls and gain, zoom and focus go to the same controls over the full
// 16-bit range.
//
// The camera's picture is turned by 180 degrees on the way into the world when the setting says
// so (or the system asks through the turn request).
#pragma once

#include "camera/digitiser.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace q7n::camera {

// Conversions of a captured frame to 32-bit pixels (alpha, red, green, blue in memory order, alpha
// 255, rows of width * 4 bytes). `stride` is the source's bytes per row (0: packed rows).
//
// YUYV 4:2:2 with the BT.601 video-range coefficients in 20-bit fixed point, as OpenCV's
// conversion computes them. The width must be even.
void yuyvToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst);
// Packed RGB (red first) or BGR (blue first), 3 bytes a pixel.
void rgb24ToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst);
void bgr24ToArgb(const std::uint8_t* src, int width, int height, std::size_t stride, std::uint8_t* dst);
// A JPEG frame (MJPEG streams leave the Huffman tables out; the standard ones are taken). False,
// and `dst` untouched, when the data does not decode or decodes to another size.
bool mjpegToArgb(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* dst);

struct V4L2Settings {
    std::string device = "/dev/video0";
    bool turn180 = false;
    // The frame size asked of the device; it may give another. 0: 1280 x 960.
    int width = 0;
    int height = 0;
};

class V4L2Digitiser final : public Digitiser {
public:
    explicit V4L2Digitiser(V4L2Settings settings);
    ~V4L2Digitiser() override;
    V4L2Digitiser(const V4L2Digitiser&) = delete;
    V4L2Digitiser& operator=(const V4L2Digitiser&) = delete;

    const V4L2Settings& settings() const { return settings_; }
    // The V4L2 pixel format being streamed (a fourcc), 0 while closed.
    std::uint32_t pixelFormat() const { return pixelFormat_; }

    bool present() const override { return true; }
    OSErr open() override;
    void close() override;
    std::string inputName() const override { return name_; }
    bool isIIDC() const override { return false; }
    FrameFormat frameFormat() const override;
    GrabResult grab(GWorldPtr world, std::chrono::microseconds timeout) override;

    OSErr getPictureControl(PictureControl control, UInt16* value) override;
    OSErr setPictureControl(PictureControl control, UInt16 value) override;
    OSErr getLensControl(LensControl control, SInt16* value) override;
    OSErr setLensControl(LensControl control, SInt16 value) override;
    OSErr autoFocus(SInt16 current) override;
    OSErr readRegister(UInt32 offset, UInt32* value, bool format7 = false) override;
    OSErr writeRegister(UInt32 offset, UInt32* value, bool format7 = false) override;
    OSErr getCameraParam(int number, UInt32* value) override;
    OSErr setCameraParam(int number, UInt32 value) override;
    OSErr readParamRecord(FWCameraParamStruct* record) override;
    OSErr writeParamRecord(const FWCameraParamStruct& record) override;
    OSErr frameCounters(FrameCounters* counters) override;
    OSErr getFlags(UInt32* flags) override;
    OSErr setFlags(UInt32 flags) override;
    OSErr lostFrames(UInt32* count) override;
    OSErr flushBuffers() override;
    OSErr setTurn180(bool on) override;
    bool hasDigitalZoom() const override { return false; }
    OSErr kpfd32fRequest(const RequestBlock& words) override;
    OSErr getIIDCFeature(OSType specifier, IIDCFeatureSettings* settings) override;
    OSErr setIIDCFeature(OSType specifier, const IIDCFeatureSettings& settings) override;

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    struct Range {
        long min = 0, max = 0;
        bool present = false;
    };
    Range range(std::uint32_t id) const;
    OSErr getControl(std::uint32_t id, long* value) const;
    OSErr setControl(std::uint32_t id, long value);
    OSErr getScaled(std::uint32_t id, UInt16* value) const;
    OSErr setScaled(std::uint32_t id, UInt16 value);
    bool convert(const std::uint8_t* data, std::size_t size);

    V4L2Settings settings_;
    int fd_ = -1;
    std::string name_;
    std::vector<Buffer> buffers_;
    std::uint32_t pixelFormat_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> argb_;
    UInt32 flags_ = 0;
    UInt32 isochronous_ = 0;
    long delivered_ = 0;
    long lastFrameMs_ = 0;
    UInt32 lost_ = 0;
    long lastSequence_ = -1;
};

} // namespace q7n::camera
