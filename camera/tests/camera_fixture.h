// A camera object in front of a recording digitiser, with every process-wide camera flag, the
// emulated registers and the shutter tables put back after each test.
#pragma once

#include <gtest/gtest.h>

#include "camera/camera.h"
#include "camera/tests/fake_digitiser.h"
#include "model/settings/prefers.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<FakeDigitiser>();
        fake = owned.get();
        camera::installDigitiser(std::move(owned));
        gPreH = NewHandleClear(long(sizeof(Prefers)));
    }
    void TearDown() override {
        camera::installDigitiser(nullptr);
        iiDC_VideoChannel = nullptr;
        gVideo = nullptr;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // A FireWire camera of the kind (1, 3 or 4) with the shutter feature announced.
    void fireWire(UInt8 kind) {
        video.setFWKind(kind);
        fwKind.set(kind);
        fake->registers[kRegFeatureHiInquiry] = kShutterFeatureBit;
        fake->registers[kRegShutter] = 0x82000000u;
    }
    // The SXGA display mode, in which the emulation serves.
    void sxga() { windowFace.set(2); }

    FakeDigitiser* fake = nullptr;
    VDVideo video;
    ScopedValue<SInt32> windowFace{isRenewalWindowFace, 0};
    ScopedValue<UInt8> fwKind{isFWVideo, UInt8(0)};
    ScopedValue<UInt8> iidcFlag{isIIDC, UInt8(0)};
    ScopedValue<SInt32> hitachi{gIsHITACHI, 0};
    ScopedValue<UInt8> csfs{isCSFS20CC2, UInt8(0)};
    ScopedValue<SInt32> pci{isPCIVideo, 0};
    ScopedValue<SInt32> usb3{isUSB3Video, 0};
    ScopedValue<UInt8> rotate{gRotate, UInt8(0)};
    ScopedValue<SInt32> frameRate{gFrameRate, gFrameRate};
    ScopedValue<UInt16> clSaturation{gCLVirtualSaturation, gCLVirtualSaturation};
    ScopedValue<UInt16> clShutter{gCLVirtualShutter, gCLVirtualShutter};
    ScopedValue<UInt16> clSharpness{gCLVirtualSharpness, gCLVirtualSharpness};
    ScopedValue<UInt16> clGain{gCLVirtualGain, gCLVirtualGain};
    ScopedValue<ShutterTable> sx900{SX900Shutter, SX900Shutter};
    ScopedValue<std::array<long, 16>> v500Values{ShutterSpeedValueV500, ShutterSpeedValueV500};
};

} // namespace q7n::test
