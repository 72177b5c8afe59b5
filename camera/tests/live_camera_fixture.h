// The live view's camera path opened on a scripted digitiser for a test, and closed again with it.
#pragma once

#include <memory>

#include "camera/digitiser.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/scripted_digitiser.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

// The camera path opened on construction and closed on destruction. A board world the test set up
// stays the board world; the camera brings its own frame world.
class LiveCamera {
public:
    LiveCamera() : board_(gWorld), frame_(gVDWorld), board2_(gWorld2), frame2_(gVDWorld2) {
        auto owned = std::make_unique<ScriptedDigitiser>();
        dig_ = owned.get();
        q7n::camera::installDigitiser(std::move(owned));
        ::tvRect = Rect{20, 20, 492, 652};
        tvRect2 = Rect{20, 20, 492, 652};
        gWorld = gVDWorld = gWorld2 = gVDWorld2 = nullptr;
        doSetUpRecode(nullptr, 0);
        cameraWorld_ = gWorld;
        if (board_) gWorld = board_;
    }
    ~LiveCamera() {
        gWorld = cameraWorld_;
        doCloseRecode();
        q7n::camera::installDigitiser(nullptr);
        gWorld = board_;
        gVDWorld = frame_;
        gWorld2 = board2_;
        gVDWorld2 = frame2_;
    }
    LiveCamera(const LiveCamera&) = delete;
    LiveCamera& operator=(const LiveCamera&) = delete;
    int grabs() const { return dig_->grabs; }
    // The next grab delivers the first frame again, so that two refreshes can show one picture.
    void rewindFrames() { dig_->frameNumber = 0; }

private:
    GWorldPtr board_, frame_, board2_, frame2_;
    GWorldPtr cameraWorld_ = nullptr;
    q7n::hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped liveScope_;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2_{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScope_Tv{::tvRect, ::tvRect};
    ScriptedDigitiser* dig_ = nullptr;
};

} // namespace q7n::test
