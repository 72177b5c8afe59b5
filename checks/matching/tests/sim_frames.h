// A painted camera over a whole-board picture for the joining and bar-code tests, on the system's
// own move and grab: the stage position chooses which part of the board the live frame shows (image
// right and down are smaller stage x and y, one pixel being 1,000 / resolution stage units), the
// place of every grab is noted, and a grab can be made to fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "camera/live_hooks.h"
#include "camera/tests/painted_camera.h"
#include "checks/matching/boardview_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

// A 16-bit world's pixel (big-endian 1-5-5-5 word).
inline std::uint16_t pixel16(GWorldPtr w, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p = reinterpret_cast<const std::uint8_t*>((*pm)->baseAddr) +
                    std::ptrdiff_t(v - (*pm)->bounds.top) * (*pm)->rowBytes + 2 * (h - (*pm)->bounds.left);
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline void setPixel16(GWorldPtr w, int h, int v, std::uint16_t value) {
    PixMapHandle pm = GetGWorldPixMap(w);
    auto* p = reinterpret_cast<std::uint8_t*>((*pm)->baseAddr) +
              std::ptrdiff_t(v - (*pm)->bounds.top) * (*pm)->rowBytes + 2 * (h - (*pm)->bounds.left);
    p[0] = std::uint8_t(value >> 8);
    p[1] = std::uint8_t(value);
}
inline constexpr std::uint16_t kWhite16 = 0x7FFF;
inline constexpr std::uint16_t kBlack16 = 0x0000;

inline GWorldPtr newWorld16(Rect bounds, std::uint16_t fill) {
    GWorldPtr w = nullptr;
    NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0);
    for (int v = bounds.top; v < bounds.bottom; ++v)
        for (int h = bounds.left; h < bounds.right; ++h) setPixel16(w, h, v, fill);
    return w;
}

// The loaded preference record, the live frame and the painted camera for one test.
struct SimFrames {
    static constexpr SInt32 kResolution = 200;
    static constexpr LongPoint kStart{100000, 50000}; // stage position where tvRect shows the board at origin

    Rect tv{};
    GWorldPtr board = nullptr; // board pixels; (0, 0) is at tv's top-left when the stage is at kStart
    // Each move of the field capture grabs three frames: two as the live video resumes once the
    // stage arrived, then the field's own. The visits, failAt and breakAt count the fields' grabs.
    static constexpr int kGrabsPerMove = 3;
    std::vector<LongPoint> visits; // where the stage stood at each field's grab
    int failAt = -1;               // the field's grab with this index fails (-1: none)
    int breakAt = -1;              // the break is pending from this field's grab on
    int grabs = 0;                 // every grab so far
    Handle keptPrefs = nullptr;
    hooks::Hooks<matching::BoardViewPort>::Scoped keptViewPort;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<model::DupHooks>::Scoped keptDuplicates;
    q7n::test::ScopedValue<Rect> keptLiveView{::tvRect, ::tvRect};
    hooks::Hooks<machine::RunPort>::Scoped keptMachineRun;
    LongPoint stage{0, 0}; // where the stage stands for the grab under way
    std::unique_ptr<PaintedCameraMachine> rig;

    explicit SimFrames(Rect boardBounds) {
        keptPrefs = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefResolution, kResolution);
        q7n::prefs::write<SInt32>(986, kResolution); // the joining corrections are valid for it
        // The starting live view: 320 x 240 at (20, 20).
        ::tvRect = Rect{20, 20, 260, 340};
        tv = ::tvRect;
        board = newWorld16(boardBounds, kWhite16);
        rig = std::make_unique<PaintedCameraMachine>(LongPoint{200000, 100000});
        PaintedDigitiser& camera = *rig->camera;
        camera.beforeGrab = [this, &camera] {
            stage = getRealPos();
            if (++grabs % kGrabsPerMove == 0) visits.push_back(stage);
            camera.failAt = failAt < 0 ? -1 : failAt * kGrabsPerMove + kGrabsPerMove - 1;
        };
        // The frame world starts at (0, 0): the upright frame's pixel is the frame world's.
        camera.picture = [this](int x, int y) {
            const int dh = int((kStart.h - stage.h) * kResolution / 1000),
                      dv = int((kStart.v - stage.v) * kResolution / 1000);
            return boardAt(x - tv.left + dh, y - tv.top + dv);
        };
        machine::runPort().inspectBreak = [this] {
            return short(breakAt >= 0 && int(visits.size()) > breakAt ? 1 : 0);
        };
    }
    ~SimFrames() {
        rig.reset();
        DisposeGWorld(board);
        DisposeHandle(gPreH);
        gPreH = keptPrefs;
    }
    SimFrames(const SimFrames&) = delete;
    SimFrames& operator=(const SimFrames&) = delete;

    // The board pixel shown at frame pixel (h, v) with the stage at `at`.
    std::uint16_t boardAt(int h, int v) const {
        const Rect b = (*GetGWorldPixMap(board))->bounds;
        if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return kBlack16;
        return pixel16(board, h, v);
    }
};

} // namespace q7n::test
