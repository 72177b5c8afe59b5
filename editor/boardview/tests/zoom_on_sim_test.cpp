// The zoom pictures on the simulated machine: the camera of 1280 x 960 frames whose board world is
// the frame at half scale, and 1:1 from its centre with the digital zoom on. The live frame has a
// world of its own there, so a field with a zoomed object needs no pair of buffer pictures: the
// capture goes through the system's own camera path and only brings the frame into the board
// world.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_worlds.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/zoom_attribute.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

constexpr Rect kTv{20, 20, 500, 660};
constexpr Point kTvCentre{260, 340}; // v, h

std::string zoomCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-zoomsim-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// The 16-bit pixel of a world at a point of its own coordinates.
UInt16 pixelAt(GWorldPtr w, Point p) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
    const unsigned char* q = base + (p.v - b.top) * GetPixRowBytes(pm) + 2 * (p.h - b.left);
    return UInt16(q[0] << 8 | q[1]);
}

void disposeBuffers() {
    for (GWorldPtr* w : {&gWorldNoZoomBuffer, &gWorldZoomedBuffer, &gWorldZoomUnzoomBuffer}) {
        if (*w) DisposeGWorld(*w);
        *w = nullptr;
    }
}

class ZoomOnSimulator : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = zoomCameraSocket();
    GWorldPtr port = nullptr;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped tvScope;
    q7n::test::ScopedValue<Rect> tvScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        disposeBuffers();
        subBufferMode = -1;
        gLastZoom = -1;
        start("MMCB-198");
        ::tvRect = kTv;
        tvRect2 = kTv;
        ::tvRect = kTv;
        // The main window's content: the live view shows at tvRect.
        const Rect content{0, 0, 600, 800};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        WindowRef window = gMainWin;
        qd::gMainWindowPort = qd::MainWindowPort{window, port};
        // The camera over the middle of a board picture that differs from place to place.
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{2000, 1500});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = (root.path() / "board.png").string();
        ASSERT_TRUE(q7n::test::writePicture(o.boardImagePath, boardPicture()));
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        disposeBuffers();
        subBufferMode = -1;
        gLastZoom = -1;
        if (port) DisposeGWorld(port);
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }
    // Blue steps along X, green along Y, red squares of 40 pixels.
    static cv::Mat boardPicture() {
        cv::Mat m(1200, 1600, CV_8UC3);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.at<cv::Vec3b>(y, x) =
                    cv::Vec3b(UInt8(x / 6), UInt8(y / 5), UInt8((x / 40 + y / 40) % 2 * 200));
        return m;
    }
    OBJ** objectAt(LongPoint field, UInt32 flags) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = Rect{250, 330, 270, 350};
        (**o).flags = flags;
        (**o).moveX = field.h;
        (**o).moveY = field.v;
        return o;
    }
};

// Offsets from the TV centre in the unzoomed picture; the zoomed one shows the same place at
// twice the offset, up to the edges of tvRect.
constexpr Point kOffsets[] = {{0, 0}, {0, 100}, {-110, -150}, {-81, 37}, {90, -60}, {119, 159}, {-120, -160}};

TEST_F(ZoomOnSimulator, ALiveWorldOfItsOwnNeedsNoBufferPair) {
    ASSERT_EQ(isFWVideo, 4);
    ASSERT_EQ(q7n::camera::worldBounds(gVDWorld), (Rect{-220, -300, 740, 980}));
    ASSERT_NE(gWorld, gVDWorld) << "the frame world around the view is a world of its own";
    ASSERT_EQ(getNowDZoom2(), 0) << "the frame world around the view gives the digital zoom, off";
    const LongPoint field{2000, 1500};
    objectAt(field, kObjFlagZoomed);
    objectAt(field, 0);
    doSGIdleIdle();
    gZoomRect = Rect{0, 0, 0, 0};

    // Both pictures of the field are at hand in the two worlds: no second grab, no buffers.
    EXPECT_EQ(CaptreZoomUnZoom(field, port), 0);
    EXPECT_EQ(subBufferMode, 0);
    EXPECT_EQ(getNowDZoom2(), 0);
    EXPECT_EQ(gWorldNoZoomBuffer, nullptr);
    EXPECT_EQ(gWorldZoomedBuffer, nullptr);
    EXPECT_EQ(gZoomRect, kTv);

    // The board world holds the live frame at half scale.
    std::vector<UInt16> seen;
    for (Point d : kOffsets) {
        const Point near{short(kTvCentre.v + d.v), short(kTvCentre.h + d.h)};
        SCOPED_TRACE(testing::Message() << "offset " << d.h << "," << d.v);
        const UInt16 shown = pixelAt(gWorld, near);
        EXPECT_EQ(shown, pixelAt(gVDWorld, Point{short(-220 + 2 * (near.v - kTv.top)),
                                                 short(-300 + 2 * (near.h - kTv.left))}));
        seen.push_back(shown);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 2) << "a picture, not an empty field";
}

} // namespace
} // namespace q7n::test
