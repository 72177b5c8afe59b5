// Fixture of the board view tests: empty sides, a preference record with the resolutions, a
// scripted camera whose digital-zoom level the test sets, and a TV picture of 640 x 480.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/vd_video.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_hooks.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

// A camera whose zoom level is what the test says; it counts what it was asked.
class ScriptedCamera : public VDVideo {
public:
    SInt16 level = 0;
    int queries = 0;
    std::vector<short> requests;
    OSErr DZoom2(short on) override {
        requests.push_back(on);
        if (level >= 0) level = on ? 1 : 0;
        return level >= 0 ? 0 : kVDNotAvailable;
    }
    OSErr ffDZoom2() override { return DZoom2(level == 1 ? 0 : 1); }
    SInt16 getNowDZoom2() override {
        ++queries;
        return level;
    }
};

class BoardViewTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        setResolution(500);
        prefs::write<SInt32>(kPrefDistResolution, 400);
        tv = Rect{0, 0, 480, 640};
        gVideo = nullptr;
        savedLiveWorld = gVDWorld;
        savedDZoom = gNowDZoom2;
    }
    void TearDown() override {
        gVDWorld = savedLiveWorld;
        // Asking the camera in front for its zoom leaves the answer in the live view's state.
        gNowDZoom2 = savedDZoom;
        ownLiveWorld.reset();
        gVideo = nullptr;
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    static void setResolution(SInt32 r) { prefs::write<SInt32>(kPrefResolution, r); }
    // The camera in front, at a zoom level.
    void camera(SInt16 level) {
        cam.level = level;
        gVideo = &cam;
    }

    // A machine whose live frame has a world of its own shows the board world through the zoom
    // window; with one image world the board world is the live frame.
    void liveWorldOfItsOwn(bool own) {
        if (own && !ownLiveWorld) ownLiveWorld = std::make_unique<PixelWorld>(tv);
        gVDWorld = own ? ownLiveWorld->w : gWorld;
    }

    // The main window's live view itself: what a test writes here the code under test reads.
    Rect& tv = ::tvRect;
    ScriptedCamera cam;
    GWorldPtr savedLiveWorld = nullptr;
    SInt16 savedDZoom = -1;
    std::unique_ptr<PixelWorld> ownLiveWorld;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped tvHooks;
    q7n::test::ScopedValue<Rect> tvHooksTv{::tvRect, ::tvRect};
    hooks::Hooks<boardview::BoardViewHooks>::Scoped savedViewHooks;
    hooks::Hooks<files::VariationShellHooks>::Scoped savedShellHooks;
    hooks::Hooks<model::DupHooks>::Scoped savedDupHooks;
};

} // namespace q7n::test
