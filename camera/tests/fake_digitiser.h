// A recording digitiser for tests: registers, camera parameters, picture controls and IIDC
// features held in maps, every register access logged, and scripted answers for the requests that
// can fail. Never linked into the system.
#pragma once

#include "camera/digitiser.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace q7n::test {

// Setters store into the same maps the getters read, so a value set through the interface reads
// back, and a test can also seed or inspect the maps directly. A key that was neither seeded nor
// set makes its getter fail and leaves the output untouched. Picture and lens controls report that
// as kDigitiserAbsent, while registers, camera parameters and IIDC features report
// kDigitiserFailed.
class FakeDigitiser : public camera::Digitiser {
public:
    // For a read, value is what the map held, or 0 if the offset was missing, so the log alone
    // does not tell a failed read from a stored zero.
    struct RegisterAccess {
        bool write;
        bool format7;
        UInt32 offset;
        UInt32 value;
    };

    // State the tests set and read.
    std::string name = "FW Video";
    bool iidc = false;
    std::map<UInt32, UInt32> registers;
    // A separate address space: the same offset can hold different values here and in registers.
    std::map<UInt32, UInt32> format7;
    std::vector<RegisterAccess> accesses;
    std::map<int, UInt32> cameraParams;
    // The camera parameter numbers whose requests the digitiser refuses.
    std::vector<int> refusedParams;
    std::map<camera::PictureControl, UInt16> controls;
    std::map<camera::LensControl, SInt16> lens;
    // While empty, readParamRecord fails. Writes go to writtenRecords and leave this as it is, so
    // a read after a write still gives the test's own record.
    std::optional<camera::FWCameraParamStruct> record;
    std::vector<camera::FWCameraParamStruct> writtenRecords;
    camera::FrameCounters counters;
    UInt32 flags = 0;
    UInt32 lost = 0;
    int flushes = 0;
    // Empty until setTurn180 is called, which separates "not asked" from "asked to turn off".
    std::optional<bool> turned;
    bool digitalZoom = false;
    std::vector<camera::RequestBlock> kpRequests;
    std::map<OSType, camera::IIDCFeatureSettings> features;
    // Keeps repeated writes in call order, where features holds only the latest settings for each
    // code.
    std::vector<std::pair<OSType, camera::IIDCFeatureSettings>> featureWrites;

    // Counts both address spaces, failed reads included.
    int registerReads() const { return count(false); }
    int registerWrites() const { return count(true); }
    // Looks only in the ordinary space and adds nothing to the log, so checking a value does not
    // disturb the access counts. A missing offset gives 0.
    UInt32 reg(UInt32 offset) const {
        auto it = registers.find(offset);
        return it == registers.end() ? 0 : it->second;
    }

    bool present() const override { return true; }
    OSErr open() override { return 0; }
    void close() override {}
    std::string inputName() const override { return name; }
    bool isIIDC() const override { return iidc; }
    camera::FrameFormat frameFormat() const override { return {2, 0, 1280, 960}; }
    // Reports a frame at once, without waiting or drawing into the world.
    camera::GrabResult grab(GWorldPtr, std::chrono::microseconds) override {
        return camera::GrabResult::frame;
    }

    OSErr getPictureControl(camera::PictureControl c, UInt16* value) override {
        auto it = controls.find(c);
        if (it == controls.end()) return camera::kDigitiserAbsent;
        *value = it->second;
        return 0;
    }
    OSErr setPictureControl(camera::PictureControl c, UInt16 value) override {
        controls[c] = value;
        return 0;
    }
    OSErr getLensControl(camera::LensControl c, SInt16* value) override {
        auto it = lens.find(c);
        if (it == lens.end()) return camera::kDigitiserAbsent;
        *value = it->second;
        return 0;
    }
    OSErr setLensControl(camera::LensControl c, SInt16 value) override {
        lens[c] = value;
        return 0;
    }
    OSErr autoFocus(SInt16) override { return 0; }

    OSErr readRegister(UInt32 offset, UInt32* value, bool f7) override {
        auto& space = f7 ? format7 : registers;
        auto it = space.find(offset);
        // Logged before the missing-offset check, so a read that fails still appears in accesses.
        accesses.push_back({false, f7, offset, it == space.end() ? 0 : it->second});
        if (it == space.end()) return camera::kDigitiserFailed;
        *value = it->second;
        return 0;
    }
    // Creates the offset if it is new, so a later read of it succeeds. The caller's value is only
    // read.
    OSErr writeRegister(UInt32 offset, UInt32* value, bool f7) override {
        accesses.push_back({true, f7, offset, *value});
        (f7 ? format7 : registers)[offset] = *value;
        return 0;
    }
    OSErr getCameraParam(int number, UInt32* value) override {
        // Refusal comes first: a number in refusedParams fails even when cameraParams holds a
        // value for it.
        if (refused(number)) return camera::kDigitiserFailed;
        auto it = cameraParams.find(number);
        if (it == cameraParams.end()) return camera::kDigitiserFailed;
        *value = it->second;
        return 0;
    }
    OSErr setCameraParam(int number, UInt32 value) override {
        // A refused write leaves the stored value unchanged.
        if (refused(number)) return camera::kDigitiserFailed;
        cameraParams[number] = value;
        return 0;
    }
    OSErr readParamRecord(camera::FWCameraParamStruct* out) override {
        if (!record) return camera::kDigitiserFailed;
        *out = *record;
        return 0;
    }
    OSErr writeParamRecord(const camera::FWCameraParamStruct& in) override {
        writtenRecords.push_back(in);
        return 0;
    }
    OSErr frameCounters(camera::FrameCounters* out) override {
        *out = counters;
        return 0;
    }
    OSErr getFlags(UInt32* out) override {
        *out = flags;
        return 0;
    }
    OSErr setFlags(UInt32 in) override {
        // Replaces the whole word; bits absent from the new value are lost.
        flags = in;
        return 0;
    }
    OSErr lostFrames(UInt32* out) override {
        *out = lost;
        return 0;
    }
    OSErr flushBuffers() override {
        ++flushes;
        return 0;
    }
    OSErr setTurn180(bool on) override {
        turned = on;
        return 0;
    }
    bool hasDigitalZoom() const override { return digitalZoom; }
    OSErr kpfd32fRequest(const camera::RequestBlock& words) override {
        kpRequests.push_back(words);
        return 0;
    }
    OSErr getIIDCFeature(OSType spec, camera::IIDCFeatureSettings* out) override {
        auto it = features.find(spec);
        if (it == features.end()) return camera::kDigitiserFailed;
        *out = it->second;
        return 0;
    }
    OSErr setIIDCFeature(OSType spec, const camera::IIDCFeatureSettings& in) override {
        featureWrites.emplace_back(spec, in);
        features[spec] = in;
        return 0;
    }

private:
    int count(bool write) const {
        int n = 0;
        // With two reads and one write logged, count(false) gives 2 and count(true) gives 1.
        for (const auto& a : accesses) n += a.write == write ? 1 : 0;
        return n;
    }
    bool refused(int number) const {
        for (int r : refusedParams)
            if (r == number) return true;
        return false;
    }
};

} // namespace q7n::test
