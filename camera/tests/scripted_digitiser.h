// A scripted digitiser for the live-capture tests: it delivers a generated frame (pixel value from
// its position and a frame number), or answers as an unplugged, stalled or vanished camera, and
// records what was set.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "camera/digitiser.h"
#include "platform/system/clock.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

class ScriptedDigitiser final : public camera::Digitiser {
public:
    using GrabResult = camera::GrabResult;

    int width = 1280;
    int height = 960;
    // The digitiser is the IIDC FireWire digitiser.
    bool iidc = false;
    std::string name = "FW Video";
    // Results of the next grabs (front first); `frame` when empty.
    std::deque<GrabResult> script;
    // A stalled camera is still stalled after each grab (sleeps out the time-out on the clock).
    bool stalled = false;
    // How long each grab takes on the clock, in microseconds: the front of the script first, then
    // `grabMicros` (none by default).
    std::deque<long> grabMicrosScript;
    long grabMicros = 0;
    int grabs = 0;
    int frameNumber = 0;
    UInt32 flags = 0x1234ABCD;
    camera::FrameCounters counters;
    int flushes = 0;
    bool opened = false;
    std::map<UInt32, UInt32> registers;
    std::map<camera::PictureControl, UInt16> controls;
    SInt16 gain = 7;
    std::vector<SInt16> gainWrites;

    // The generated pixel (16-bit, big-endian in memory) of the camera's frame at (x, y).
    static UInt16 pixel(int x, int y, int frame) { return UInt16(((x * 7 + y * 13 + frame) & 0x7FFF)); }

    bool present() const override { return true; }
    OSErr open() override {
        opened = true;
        return 0;
    }
    void close() override { opened = false; }
    std::string inputName() const override { return name; }
    bool isIIDC() const override { return iidc; }
    camera::FrameFormat frameFormat() const override {
        return camera::FrameFormat{width >= 1280 ? 2 : 0, width >= 1280 ? 0 : 3, width, height};
    }
    GrabResult grab(GWorldPtr world, std::chrono::microseconds timeout) override {
        ++grabs;
        long took = grabMicros;
        if (!grabMicrosScript.empty()) {
            took = grabMicrosScript.front();
            grabMicrosScript.pop_front();
        }
        if (took > 0) time::sleepMicros(took);
        GrabResult r = GrabResult::frame;
        if (stalled) {
            r = GrabResult::notResponding;
        } else if (!script.empty()) {
            r = script.front();
            script.pop_front();
        }
        if (r == GrabResult::notResponding) time::sleepMicros(timeout.count());
        if (r != GrabResult::frame) return r;
        ++frameNumber;
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
        const long rb = GetPixRowBytes(pm);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const UInt16 v = pixel(x, y, frameNumber);
                base[y * rb + 2 * x] = UInt8(v >> 8);
                base[y * rb + 2 * x + 1] = UInt8(v);
            }
        return r;
    }
    OSErr getPictureControl(camera::PictureControl c, UInt16* value) override {
        auto it = controls.find(c);
        *value = it == controls.end() ? 0x7FFF : it->second;
        return 0;
    }
    OSErr setPictureControl(camera::PictureControl c, UInt16 value) override {
        controls[c] = value;
        return 0;
    }
    OSErr getLensControl(camera::LensControl, SInt16* value) override {
        *value = gain;
        return 0;
    }
    OSErr setLensControl(camera::LensControl c, SInt16 value) override {
        if (c == camera::LensControl::gain) {
            gain = value;
            gainWrites.push_back(value);
        }
        return 0;
    }
    OSErr autoFocus(SInt16) override { return camera::kDigitiserAbsent; }
    OSErr readRegister(UInt32 offset, UInt32* value, bool) override {
        *value = registers[offset];
        return 0;
    }
    OSErr writeRegister(UInt32 offset, UInt32* value, bool) override {
        registers[offset] = *value;
        return 0;
    }
    OSErr getCameraParam(int, UInt32* value) override {
        *value = 0;
        return 0;
    }
    OSErr setCameraParam(int, UInt32) override { return 0; }
    OSErr readParamRecord(camera::FWCameraParamStruct*) override { return camera::kDigitiserAbsent; }
    OSErr writeParamRecord(const camera::FWCameraParamStruct&) override { return camera::kDigitiserAbsent; }
    OSErr frameCounters(camera::FrameCounters* c) override {
        *c = counters;
        return 0;
    }
    OSErr getFlags(UInt32* f) override {
        *f = flags;
        return 0;
    }
    OSErr setFlags(UInt32 f) override {
        flags = f;
        return 0;
    }
    OSErr lostFrames(UInt32* count) override {
        *count = 0;
        return 0;
    }
    OSErr flushBuffers() override {
        ++flushes;
        return 0;
    }
    OSErr setTurn180(bool) override { return 0; }
    bool hasDigitalZoom() const override { return false; }
    OSErr kpfd32fRequest(const camera::RequestBlock&) override { return camera::kDigitiserAbsent; }
    OSErr getIIDCFeature(OSType, camera::IIDCFeatureSettings*) override { return camera::kDigitiserAbsent; }
    OSErr setIIDCFeature(OSType, const camera::IIDCFeatureSettings&) override {
        return camera::kDigitiserAbsent;
    }
};

} // namespace q7n::test
