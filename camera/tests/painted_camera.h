// A camera whose picture a test paints, on a machine whose controller the system simulates itself,
// for the tests that look at what the field capture brings back: the system's own move (which
// ends at once at its target, or is refused beyond the stage's travel) and its own grab, turn and
// cut of the frame into the live worlds. Never linked into the system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "camera/camera_kind.h"
#include "camera/digitiser.h"
#include "camera/live_capture.h"
#include "camera/tests/fake_digitiser.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

// A 640 x 480 camera mounted upside down, as the machine's is (the grab turns its picture back).
// `picture` gives the pixel (16-bit 1-5-5-5) at (x, y) of the upright frame, read at the moment of
// the grab; `beforeGrab` runs first (to note where the stage stands, or which lamp is lit). The
// grab with the index `failAt` delivers nothing, as an unplugged camera.
class PaintedDigitiser final : public FakeDigitiser {
public:
    static constexpr int kWidth = 640, kHeight = 480;

    std::function<std::uint16_t(int x, int y)> picture;
    std::function<void()> beforeGrab;
    int failAt = -1;
    int grabs = 0;

    camera::FrameFormat frameFormat() const override { return {0, 3, kWidth, kHeight}; }
    camera::GrabResult grab(GWorldPtr world, std::chrono::microseconds) override {
        const int index = grabs++;
        if (beforeGrab) beforeGrab();
        if (index == failAt) return camera::GrabResult::noFrame;
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint16_t v = picture ? picture(kWidth - 1 - x, kHeight - 1 - y) : 0;
                std::uint8_t* p = base + std::ptrdiff_t(y) * rowBytes + 2 * x;
                p[0] = std::uint8_t(v >> 8);
                p[1] = std::uint8_t(v);
            }
        return camera::GrabResult::frame;
    }
};

// The machine for one test: the controller simulated by the system (controller type -1, no move
// time), a stage of `travel`, and the camera path opened on a painted camera, with the live worlds
// made for the live view's area. The test owns the preference record; what was there before (the
// controller type, the position, the live worlds) comes back at the end.
class PaintedCameraMachine {
public:
    explicit PaintedCameraMachine(LongPoint travel = {45000, 40000})
        : keptContType_(gContType), keptPos_(realPos), keptRobotPos_(gRealRobotPos), keptWorld_(gWorld),
          keptFrameWorld_(gVDWorld) {
        // The live view's area as the main window gives it, which the camera's worlds are made for,
        // unless the test gave its own.
        if (::tvRect.right <= ::tvRect.left || ::tvRect.bottom <= ::tvRect.top)
            ::tvRect = Rect{20, 20, 260, 340};
        gContType = -1;
        prefs::write<SInt32>(kPrefStageTravelX, travel.h);
        prefs::write<SInt32>(kPrefStageTravelY, travel.v);
        prefs::write<SInt32>(kPrefSimulateMoveTime, 0);
        realPos = gRealRobotPos = LongPoint{0, 0};
        clearMovePointBuffer();
        auto owned = std::make_unique<PaintedDigitiser>();
        camera = owned.get();
        camera::installDigitiser(std::move(owned));
        gWorld = gVDWorld = nullptr;
        doSetUpRecode(nullptr, 0);
        EXPECT_EQ(gCameraOpenError, 0);
        EXPECT_TRUE(cameraPathOpen());
    }
    ~PaintedCameraMachine() {
        doCloseRecode();
        camera::installDigitiser(nullptr);
        gCameraOpenError = 0;
        hotUnPlugFW = 0;
        gWorld = keptWorld_;
        gVDWorld = keptFrameWorld_;
        clearMovePointBuffer();
        realPos = keptPos_;
        gRealRobotPos = keptRobotPos_;
        gContType = keptContType_;
    }
    PaintedCameraMachine(const PaintedCameraMachine&) = delete;
    PaintedCameraMachine& operator=(const PaintedCameraMachine&) = delete;

    PaintedDigitiser* camera = nullptr;

private:
    q7n::test::ScopedValue<Rect> liveRect_{::tvRect, ::tvRect};
    long keptContType_;
    LongPoint keptPos_, keptRobotPos_;
    GWorldPtr keptWorld_, keptFrameWorld_;
};

} // namespace q7n::test
