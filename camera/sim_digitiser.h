// The simulated camera's digitiser: a client of the simulator's camera (sim/camera_sim.h) over the
// wire of sim_camera_wire.h. It behaves as the FireWire digitiser of a real camera: the frame
// counters, flags, lost frames, registers and camera parameters are the camera's; the picture
// controls go to the camera's control registers (0x800 brightness, 0x808 sharpness, 0x80C white
// balance, 0x810 hue, 0x814 saturation, 0x818 gamma as contrast), scaled into their 8-bit range.
//
// No call hangs: every request waits at most the request time-out (a grab its own time-out). A
// grab that is not answered in time is "not responding" and the connection stays (a late answer is
// recognised by its sequence number and dropped); a connection that breaks makes every later call
// fail and grabs answer "gone" until the next open(), which connects afresh.
#pragma once

#include "camera/digitiser.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace q7n::camera {

namespace simwire {
struct Request;
struct Reply;
} // namespace simwire

class SimDigitiser final : public Digitiser {
public:
    explicit SimDigitiser(std::string socketPath,
                          std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(1000));
    ~SimDigitiser() override;
    SimDigitiser(const SimDigitiser&) = delete;
    SimDigitiser& operator=(const SimDigitiser&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    bool connected() const { return fd_ >= 0; }
    // The camera's number of the last frame grabbed.
    std::uint32_t lastFrameNumber() const { return lastFrameNumber_; }

    bool present() const override { return true; }
    OSErr open() override;
    void close() override;
    std::string inputName() const override;
    bool isIIDC() const override { return false; }
    FrameFormat frameFormat() const override;
    GrabResult grab(GWorldPtr world, std::chrono::microseconds timeout) override;
    long frameNumberOfLastGrab() const override { return long(lastFrameNumber_); }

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
    enum class Exchange { ok, timedOut, broken };
    Exchange exchange(simwire::Request& request, simwire::Reply& reply, std::chrono::microseconds timeout);
    OSErr privateCall(short code, RequestBlock& block);
    void drop(); // the connection is broken: forget it
    void refreshFormat();

    std::string socketPath_;
    std::chrono::milliseconds requestTimeout_;
    int fd_ = -1;
    std::uint32_t seq_ = 0;
    std::uint8_t* segment_ = nullptr;
    std::uint64_t segmentSize_ = 0;
    FrameFormat format_;
    std::uint32_t lastFrameNumber_ = 0;
};

} // namespace q7n::camera
