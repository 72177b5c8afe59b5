// A simulated camera over a whole-board picture for the joining and bar-code tests: the stage
// position chooses which part of the board the live frame shows (image right and down are smaller
// stage x and y, one pixel being 1,000 / resolution stage units), every visit is recorded, and a
// capture can be made to fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "camera/live_hooks.h"
#include "checks/matching/boardview_port.h"
#include "checks/matching/inspection_port.h"
#include "imaging/pixels/live_view.h"
#include "machine/run_port.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/services/board_view_services.h"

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

// The loaded preference record, the live frame and the simulated camera for one test.
struct SimFrames {
    static constexpr SInt32 kResolution = 200;
    static constexpr LongPoint kStart{100000, 50000}; // stage position where tvRect shows the board at origin

    Rect tv{};
    GWorldPtr board = nullptr; // board pixels; (0, 0) is at tv's top-left when the stage is at kStart
    std::vector<LongPoint> visits;
    int failAt = -1;  // the capture with this index fails (-1: none)
    int breakAt = -1; // the break is pending from this capture on
    int captures = 0;
    LongPoint stage = kStart;
    Handle keptPrefs = nullptr;
    GWorldPtr keptLive = nullptr;
    hooks::Hooks<services::BoardViewServices>::Scoped keptView;
    hooks::Hooks<matching::BoardViewPort>::Scoped keptViewPort;
    hooks::Hooks<model::ObjectEditHooks>::Scoped keptEdit;
    hooks::Hooks<matching::InspectionPort>::Scoped keptRun;
    hooks::Hooks<machine::RunPort>::Scoped keptMachineRun;

    explicit SimFrames(Rect boardBounds) {
        keptPrefs = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefResolution, kResolution);
        q7n::prefs::write<SInt32>(986, kResolution); // the joining corrections are valid for it
        tv = hooks::Hooks<camera::LiveViewHooks>::get().tvRect();
        board = newWorld16(boardBounds, kWhite16);
        keptLive = gVDWorld;
        gVDWorld = newWorld16(tv, kBlack16);
        auto& view = services::boardViewServices();
        matching::boardViewPort().realToPixel = [](long a) { return a * kResolution / 1000; };
        hooks::Hooks<model::ObjectEditHooks>::get().pixelToRealZoom = [](long a, UInt8) {
            return a * 1000 / kResolution;
        };
        view.moveAndCaptreZoom = [this](WindowRef, GWorldPtr into, LongPoint at, Boolean) -> Boolean {
            const int index = captures++;
            visits.push_back(at);
            if (index == failAt) return false;
            stage = at;
            cut(into, at);
            return true;
        };
        machine::runPort().inspectBreak = [this] {
            return short(breakAt >= 0 && captures > breakAt ? 1 : 0);
        };
    }
    ~SimFrames() {
        DisposeGWorld(gVDWorld);
        gVDWorld = keptLive;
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
    void cut(GWorldPtr into, LongPoint at) const {
        const int dh = int((kStart.h - at.h) * kResolution / 1000),
                  dv = int((kStart.v - at.v) * kResolution / 1000);
        for (int v = tv.top; v < tv.bottom; ++v)
            for (int h = tv.left; h < tv.right; ++h)
                setPixel16(into, h, v, boardAt(h - tv.left + dh, v - tv.top + dv));
    }
};

} // namespace q7n::test
