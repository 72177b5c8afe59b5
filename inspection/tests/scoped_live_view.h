// The live view for one test, told as the running system tells it: the live-view rectangle as the
// main window writes it, the digital zoom and the zoom window in the camera's globals, and two
// worlds as the camera's own worlds (a live frame world besides the board world). What the guard
// changed comes back when it goes.
#pragma once

#include <algorithm>

#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

class ScopedLiveView {
public:
    // Keeps the view as it is until set.
    ScopedLiveView() = default;
    explicit ScopedLiveView(Rect tv) { set(tv); }
    ScopedLiveView(Rect tv, SInt16 zoom, Rect zoomWindow = Rect{0, 0, 0, 0}) {
        set(tv);
        setZoom(zoom, zoomWindow);
    }
    ~ScopedLiveView() {
        setTwoWorlds(false);
        ::tvRect = savedTv_;
        gNowDZoom2 = savedZoom_;
        gZoomRect = savedZoomWindow_;
    }
    ScopedLiveView(const ScopedLiveView&) = delete;
    ScopedLiveView& operator=(const ScopedLiveView&) = delete;

    void set(Rect tv) { ::tvRect = tv; }
    // -1 no zoom view, 1 the 1:1 crop, 0 the whole frame at half scale.
    void setZoom(SInt16 zoom, Rect zoomWindow = Rect{0, 0, 0, 0}) {
        gNowDZoom2 = zoom;
        gZoomRect = zoomWindow;
    }
    // Two worlds: the live frame and the board world are worlds of their own, of the live view's
    // size (at least a pixel); one world: the camera's worlds as they were.
    void setTwoWorlds(bool two) {
        if (two == (frame_ != nullptr)) return;
        if (two) {
            savedFrame_ = gVDWorld;
            savedBoard_ = gWorld;
            const Rect tv = inspection::viewZoomState().tvRect;
            const Rect bounds{0, 0, short(std::max(1, tv.bottom - tv.top)),
                              short(std::max(1, tv.right - tv.left))};
            NewGWorld(&frame_, 32, &bounds, nullptr, nullptr, 0);
            NewGWorld(&board_, 32, &bounds, nullptr, nullptr, 0);
            gVDWorld = frame_;
            gWorld = board_;
        } else {
            gVDWorld = savedFrame_;
            gWorld = savedBoard_;
            DisposeGWorld(frame_);
            DisposeGWorld(board_);
            frame_ = board_ = nullptr;
        }
    }

private:
    Rect savedTv_ = ::tvRect;
    SInt16 savedZoom_ = gNowDZoom2;
    Rect savedZoomWindow_ = gZoomRect;
    GWorldPtr frame_ = nullptr, board_ = nullptr;
    GWorldPtr savedFrame_ = nullptr, savedBoard_ = nullptr;
};

} // namespace q7n::test
