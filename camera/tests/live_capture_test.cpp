#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/live_view_step.h"
#include "camera/tests/scripted_digitiser.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/pool_guard.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace {

using q7n::camera::GrabResult;
using q7n::test::ScriptedDigitiser;

UInt16 pixelAt(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p =
        reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 2 * x;
    return UInt16((p[0] << 8) | p[1]);
}

int widthOf(GWorldPtr w) {
    const Rect b = q7n::camera::worldBounds(w);
    return b.right - b.left;
}
int heightOf(GWorldPtr w) {
    const Rect b = q7n::camera::worldBounds(w);
    return b.bottom - b.top;
}

// --- Frame kernels -------------------------------------------------------------------------------

// The turn equals OpenCV's flip about both axes at every size, odd heights included, pooled or not.
TEST(FrameKernels, TurnEqualsFlipAtEverySize) {
    q7n::camera::registerPoolJobs();
    struct Case {
        short width, height;
        int tasks;
    };
    const Case cases[] = {{1, 1, 1},    {7, 1, 1},     {1, 6, 1},     {5, 3, 1},
                          {33, 129, 3}, {640, 480, 4}, {641, 481, 8}, {1280, 960, 1}};
    for (const Case& c : cases) {
        Rect bounds{0, 0, c.height, c.width};
        GWorldPtr w = nullptr;
        ASSERT_EQ(NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(w);
        cv::Mat mat(c.height, c.width, CV_16UC1, GetPixBaseAddr(pm), std::size_t(GetPixRowBytes(pm)));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) mat.at<UInt16>(y, x) = UInt16(y * 1000 + x * 3 + 1);
        cv::Mat want;
        cv::flip(mat, want, -1);
        {
            q7n::test::PoolOf pool(c.tasks);
            Turn180gWorld(w);
        }
        EXPECT_EQ(cv::norm(mat, want, cv::NORM_INF), 0.0) << c.width << " x " << c.height << ", " << c.tasks;
        DisposeGWorld(w);
    }
    Turn180gWorld(nullptr);
}

// Each corner square's mean of R, G and B equals OpenCV's mean over that square; squares that do
// not fit answer 0.
TEST(FrameKernels, CornerLuminanceMatchesMeans) {
    const int width = 100, height = 80;
    std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8((i * 37 + i / 400) & 0xFF);
    vImage_Buffer buf{pixels.data(), vImagePixelCount(height), vImagePixelCount(width),
                      std::size_t(width) * 4};
    cv::Mat argb(height, width, CV_8UC4, pixels.data());
    for (long margin : {0L, 1L, 20L, 30L}) {
        float out[4];
        GetCornerLuminance(&buf, out, margin);
        const cv::Rect squares[4] = {{int(margin), int(margin), 20, 20},
                                     {int(width - margin - 20), int(margin), 20, 20},
                                     {int(margin), int(height - margin - 20), 20, 20},
                                     {int(width - margin - 20), int(height - margin - 20), 20, 20}};
        for (int i = 0; i < 4; ++i) {
            const cv::Scalar m = cv::mean(argb(squares[i]));
            EXPECT_NEAR(out[i], (m[1] + m[2] + m[3]) / 3.0, 1e-3) << "margin " << margin << " corner " << i;
        }
    }
    float out[4] = {1, 1, 1, 1};
    GetCornerLuminance(&buf, out, 31);
    for (float v : out) EXPECT_EQ(v, 0.0f) << "squares past the middle do not fit";
}

// --- Worlds --------------------------------------------------------------------------------------

class Worlds : public ::testing::Test {
protected:
    void TearDown() override { q7n::camera::disposeLiveWorlds(); }
};

// A frame world that is the board world is made again as the board world, never freed twice; a
// separate one is made again at twice the new view; the second pair is dropped with the old size.
TEST_F(Worlds, ResizeKeepsTheRelationOfFrameAndBoard) {
    const Rect view{20, 20, 260, 340};
    ASSERT_TRUE(q7n::camera::makeLiveWorlds(view, view));
    EXPECT_EQ(gVDWorld, gWorld);
    const Rect bigger{20, 20, 500, 660};
    q7n::camera::resizeLiveWorlds(bigger);
    EXPECT_EQ(gVDWorld, gWorld);
    EXPECT_EQ(q7n::camera::worldBounds(gWorld), bigger);

    ASSERT_TRUE(q7n::camera::makeLiveWorlds(view, Rect{0, 0, 480, 640}));
    ASSERT_TRUE(q7n::camera::makeSecondWorlds());
    q7n::camera::resizeLiveWorlds(bigger);
    EXPECT_NE(gVDWorld, gWorld);
    EXPECT_EQ(q7n::camera::worldBounds(gVDWorld), (Rect{-220, -300, 740, 980}));
    EXPECT_EQ(gWorld2, nullptr);
    EXPECT_EQ(gVDWorld2, nullptr);
    EXPECT_EQ(gZoomRect, bigger);

    // Swapping the pairs twice gives the same worlds back.
    ASSERT_TRUE(q7n::camera::makeSecondWorlds());
    GWorldPtr board = gWorld, frame = gVDWorld;
    q7n::camera::swapPrimaryAndSecondWorlds();
    EXPECT_EQ(gWorld2, board);
    EXPECT_EQ(gVDWorld2, frame);
    q7n::camera::swapPrimaryAndSecondWorlds();
    EXPECT_EQ(gWorld, board);

    q7n::camera::disposeLiveWorlds();
    EXPECT_EQ(gWorld, nullptr);
    EXPECT_EQ(gVDWorld, nullptr);
    EXPECT_EQ(gNowDZoom2, -1);
}

// --- Capture -------------------------------------------------------------------------------------

class Capture : public ::testing::Test {
protected:
    q7n::test::TempRoot root;
    q7n::test::FakeClock clock;
    q7n::hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    q7n::hooks::Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    q7n::hooks::Hooks<q7n::machine::ShellHooks>::Scoped shellScope;
    ScriptedDigitiser* dig = nullptr;
    std::vector<std::string> messages;
    int eventPasses = 0;

    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        auto owned = std::make_unique<ScriptedDigitiser>();
        dig = owned.get();
        q7n::camera::installDigitiser(std::move(owned));
        // The SXGA live view (632 x 472): its frame world is 16 pixels narrower and lower than
        // the camera's 1280 x 960 frame.
        ::tvRect = Rect{20, 20, 492, 652};
        tvRect2 = Rect{20, 20, 492, 652};
        // The camera path's failures reach the operator as stop alerts.
        q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                                        q7n::ui::ModalSession&) {
            messages.push_back(panel.message);
            return 1;
        };
        // The toolkit's event pump: each event pass of a wait runs it once.
        q7n::input::inputState().setPump([this] { ++eventPasses; });
    }
    void TearDown() override {
        q7n::input::inputState().setPump({});
        doCloseRecode();
        q7n::camera::installDigitiser(nullptr);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gCameraOpenError = 0;
    }
    // The frame world holds the centre of the camera's frame, turned by 180 degrees.
    void expectTurnedCentre(int frame) {
        const int fw = widthOf(gVDWorld), fh = heightOf(gVDWorld);
        const int dx = (dig->width - fw) / 2, dy = (dig->height - fh) / 2;
        for (int y : {0, 1, fh / 2, fh - 1})
            for (int x : {0, 3, fw / 2, fw - 1}) {
                const int cx = dig->width - 1 - (x + dx), cy = dig->height - 1 - (y + dy);
                ASSERT_EQ(pixelAt(gVDWorld, x, y), ScriptedDigitiser::pixel(cx, cy, frame)) << x << "," << y;
            }
    }
};

// The large format opens with a frame world twice the view around it; a grab turns the camera's
// frame and cuts its centre (8 pixels of margin on each side) into the frame world.
TEST_F(Capture, GrabTurnsAndCutsTheCentre) {
    doSetUpRecode(nullptr, 0);
    ASSERT_EQ(gCameraOpenError, 0);
    ASSERT_TRUE(cameraPathOpen());
    EXPECT_EQ(isFWVideo, 4);
    EXPECT_EQ(widthOf(gVDWorld), 1280 - 2 * gCamWidthOffset);
    EXPECT_EQ(heightOf(gVDWorld), 960 - 2 * gCamHeightOffset);
    EXPECT_NE(gWorld, gVDWorld);
    EXPECT_EQ(capture(), 1);
    expectTurnedCentre(dig->frameNumber);
    // A frame shown at an angle is turned inside its bounds less the last row and column.
    {
        const int w = widthOf(gVDWorld), h = heightOf(gVDWorld);
        const UInt16 before = pixelAt(gVDWorld, 100, 200);
        q7n::test::ScopedValue<SInt32> angle(gFullAngle, 180);
        aidBrightnessIrregularity();
        EXPECT_EQ(pixelAt(gVDWorld, w - 2 - 100, h - 2 - 200), before);
    }
    // capture(n) grabs n + 1 times.
    const int before = dig->grabs;
    EXPECT_EQ(capture(short(2)), 1);
    EXPECT_EQ(dig->grabs - before, 3);
}

// The frame world larger than the view lets the frame-to-board copy crop: the camera object
// then has the digital zoom, off at the start.
TEST_F(Capture, AFrameWorldAroundTheViewGivesTheDigitalZoom) {
    doSetUpRecode(nullptr, 0);
    ASSERT_EQ(gCameraOpenError, 0);
    ASSERT_NE(gVideo, nullptr);
    ASSERT_NE(gWorld, gVDWorld);
    EXPECT_EQ(gNowDZoom2, 0);
    EXPECT_EQ(gVideo->getNowDZoom2(), 0);
    EXPECT_EQ(gVideo->DZoom2(1), 0);
    EXPECT_EQ(gVideo->getNowDZoom2(), 1);
}

// Every way of getting no frame answers 0 and leaves the frame world as it was: unplugged, gone,
// and stalled (which is given about a second and reports the camera's flags).
TEST_F(Capture, NoFrameAnswersZero) {
    doSetUpRecode(nullptr, 0);
    ASSERT_EQ(capture(), 1);
    const UInt16 kept = pixelAt(gVDWorld, 5, 5);
    struct Case {
        GrabResult result;
        const char* message;
    };
    const Case cases[] = {{GrabResult::noFrame, nullptr},
                          {GrabResult::gone, "Not responding or hot replug"},
                          {GrabResult::notResponding, "Not responding or hot replug 1234ABCD"}};
    for (const Case& c : cases) {
        messages.clear();
        if (c.result == GrabResult::notResponding)
            dig->stalled = true;
        else
            dig->script = {c.result};
        const std::int64_t start = clock.monotonicMicros();
        EXPECT_EQ(capture(), 0) << int(c.result);
        EXPECT_EQ(pixelAt(gVDWorld, 5, 5), kept);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        if (c.result == GrabResult::notResponding) {
            const std::int64_t waited = clock.monotonicMicros() - start;
            EXPECT_GT(waited, 999'960);
            EXPECT_LT(waited, 1'100'000);
        }
        dig->stalled = false;
    }
    EXPECT_EQ(capture(), 1) << "the camera answers again";
    EXPECT_EQ(hotUnPlugFW, 0);
}

// Before a grab the event loop runs once per frame time passed since the previous grab, at most
// 600 times.
TEST_F(Capture, EventPassesFollowTheTimeSinceTheLastGrab) {
    struct Case {
        std::uint64_t micros;
        SInt16 kind;
        long passes;
    };
    const Case cases[] = {{0, 1, 0},       {33'332, 1, 0},        {33'333, 1, 1},
                          {200'000, 4, 3}, {100'000'000, 1, 600}, {100'000'000, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(q7n::camera::eventPassesBefore(c.micros, c.kind), c.passes) << c.micros << " " << c.kind;

    doSetUpRecode(nullptr, 0);
    ASSERT_EQ(capture(), 1);
    clock.advanceSeconds(3600);
    eventPasses = 0;
    ASSERT_EQ(capture(), 1);
    EXPECT_EQ(eventPasses, 600);
}

// Without a camera the path does not open: the live view is black and the start-up is told.
TEST_F(Capture, NoDigitiserLeavesABlackViewAndTheError) {
    q7n::camera::installDigitiser(nullptr);
    doSetUpRecode(nullptr, 0);
    EXPECT_EQ(gCameraOpenError, 1);
    EXPECT_FALSE(cameraPathOpen());
    ASSERT_NE(gVDWorld, nullptr);
    EXPECT_EQ(pixelAt(gVDWorld, 3, 3), 0);
    EXPECT_EQ(capture(), 0);
    q7n::camera::disposeLiveWorlds();
}

// First start: the camera's values are read and the defaults of the kind stored, not applied; the
// next start applies them.
TEST_F(Capture, FirstStartStoresDefaultsOfTheKind) {
    struct Case {
        int width, height;
        UInt16 gain, white, black;
    };
    const Case cases[] = {{1280, 960, 20, 0x9800, 0x8600}, {640, 480, 2, 0xACAC, 0x8686}};
    for (const Case& c : cases) {
        doCloseRecode();
        dig->width = c.width;
        dig->height = c.height;
        dig->registers.erase(0x820);
        q7n::prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        const SInt32 counter = q7n::prefs::updateFlag();
        doSetUpRecode(nullptr, 0);
        const VDUserPara p = q7n::prefs::record()->vdcset;
        EXPECT_EQ(p.setNeed, 0);
        EXPECT_EQ(p.gain, c.gain) << c.width;
        EXPECT_EQ(p.white, c.white);
        EXPECT_EQ(p.black, c.black);
        EXPECT_GT(q7n::prefs::updateFlag(), counter);
        EXPECT_EQ(dig->registers.count(0x820), 0u) << "stored, not applied";
        dig->registers.erase(0x820);
        setMyVD();
        // Applied through the camera object: the gain's control register, manual, with the value.
        EXPECT_EQ(dig->registers[0x820], 0x82000000u | c.gain) << c.width;
    }
}

// The wait after a stage move: none with one frame buffered, up to 33 ms while frames are in
// flight, and the buffers are flushed.
TEST_F(Capture, PostMoveWait) {
    doSetUpRecode(nullptr, 0);
    const long nowMs = long(clock.monotonicMicros() / 1000);
    struct Case {
        long delivered, buffered, lastFrameAgoMs, wait;
        int flushes;
    };
    const Case cases[] = {{5, 1, 0, 0, 0},   {5, 5, 0, 0, 1},    {0, 2, 0, 0, 1},
                          {5, 2, 10, 13, 1}, {5, 2, 100, 33, 1}, {5, 2, -10, 33, 1}};
    for (const Case& c : cases) {
        dig->flushes = 0;
        dig->counters = q7n::camera::FrameCounters{c.delivered, c.buffered, nowMs - c.lastFrameAgoMs};
        const std::int64_t before = clock.monotonicMicros();
        const long waited = FWPtpWait();
        EXPECT_EQ(waited, c.wait) << c.delivered << "/" << c.buffered << " " << c.lastFrameAgoMs;
        EXPECT_EQ(clock.monotonicMicros() - before, c.wait * 1000);
        EXPECT_EQ(dig->flushes, c.flushes);
        clock.advanceMicros(-(clock.monotonicMicros() - before));
    }
}

// --- Live view -----------------------------------------------------------------------------------

class LiveView : public Capture {
protected:
    std::vector<std::string> drawn;
    q7n::hooks::Hooks<q7n::camera::LiveOverlayHooks>::Scoped overlayScope;
    void SetUp() override {
        Capture::SetUp();
        auto& o = q7n::hooks::Hooks<q7n::camera::LiveOverlayHooks>::get();
        auto rec = [this](const char* name) {
            return [this, name](short job) { drawn.push_back(std::string(name) + std::to_string(job)); };
        };
        o.frameInBoard = rec("inBoard");
        o.objects = rec("objects");
        o.frameBlended = rec("blended");
        o.outlinePackOrSelection = rec("outline");
    }
};

// The overlays come in their order; job -1 repeats the previous job; job 6 grabs and copies but
// draws nothing.
TEST_F(LiveView, OverlaysInOrderAndJobs) {
    doSetUpRecode(nullptr, 0);
    WindowRef window = reinterpret_cast<WindowRef>(this);
    doSGIdle(window, 2);
    EXPECT_EQ(drawn, (std::vector<std::string>{"inBoard2", "blended2", "outline2"}));
    drawn.clear();
    doSGIdle(window, -1);
    EXPECT_EQ(drawn.front(), "inBoard2") << "the previous job";
    drawn.clear();
    const int grabs = dig->grabs;
    doSGIdle(window, 6);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(dig->grabs, grabs + 1);
    drawn.clear();
    doSGIdle(window, 1);
    EXPECT_EQ(drawn, (std::vector<std::string>{"inBoard1", "blended1", "outline1"}));
    drawn.clear();
    gPassDoSGIdle = 1;
    doSGIdle(window, 1);
    gPassDoSGIdle = 0;
    EXPECT_TRUE(drawn.empty());
}

// The side-lamp fixed-frame mode makes the second worlds on its first step and shows nothing.
TEST_F(LiveView, SideLampModeFirstMakesTheSecondWorlds) {
    doSetUpRecode(nullptr, 0);
    q7n::test::ScopedValue<Boolean> fixedFrame{gSideLampFF_Mode, true};
    doSGIdle(reinterpret_cast<WindowRef>(this), 1);
    EXPECT_TRUE(drawn.empty());
    ASSERT_NE(gWorld2, nullptr);
    ASSERT_NE(gVDWorld2, nullptr);
    EXPECT_EQ(q7n::camera::worldBounds(gVDWorld2), q7n::camera::worldBounds(gVDWorld));
    doSGIdle(reinterpret_cast<WindowRef>(this), 1);
    EXPECT_FALSE(drawn.empty());
}

// The rectangle mapping and the blend state.
TEST(LiveViewState, ScaleMappingAndBlendState) {
    Rect r{10, 10, 30, 50};
    tvRect2Scale = 1.0;
    EXPECT_EQ(adjustScaleTvRect2(&r), 0);
    EXPECT_EQ(r, (Rect{10, 10, 30, 50}));
    q7n::hooks::Hooks<q7n::camera::LiveViewHooks>::Scoped scope;
    q7n::test::ScopedValue<Rect> scopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> scopeTv{::tvRect, ::tvRect};
    ::tvRect = Rect{20, 20, 260, 340};
    tvRect2 = Rect{0, 0, 480, 640};
    tvRect2Scale = 0.5;
    Rect s{100, 100, 140, 180};
    EXPECT_EQ(adjustScaleTvRect2(&s), 1);
    EXPECT_EQ(s, (Rect{70, 70, 90, 110}));
    tvRect2Scale = 1.0;

    Rect world{0, 0, 40, 60};
    ASSERT_TRUE(q7n::camera::makeLiveWorlds(world, world));
    EXPECT_EQ(getSynthesizeStat(), 0);
    setBlendPicture(&world);
    EXPECT_EQ(getSynthesizeStat(), 2);
    synthesizeOnOff();
    EXPECT_EQ(getSynthesizeStat(), 1);
    clearBlendPicture();
    EXPECT_EQ(getSynthesizeStat(), 0);
    synthesizeOnOff();
    EXPECT_EQ(getSynthesizeStat(), 0) << "nothing to blend";
    q7n::camera::disposeLiveWorlds();
    if (testBlendMask) DisposeGWorld(testBlendMask);
    testBlendMask = nullptr;
}

} // namespace

namespace {

// After a live-view step the main window's port shows the board world's tvRect2 rectangle at the
// live view's place; nothing outside the live view is touched.
TEST_F(LiveView, StepShowsTheBoardWorldInTheMainWindow) {
    doSetUpRecode(nullptr, 0);
    Rect content{0, 0, 600, 800};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
    PixMapHandle ppm = GetGWorldPixMap(port);
    std::memset(GetPixBaseAddr(ppm), 0x11, std::size_t(GetPixRowBytes(ppm)) * 600);
    q7n::hooks::Hooks<q7n::qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    WindowRef window = reinterpret_cast<WindowRef>(this);
    q7n::qd::gMainWindowPort = q7n::qd::MainWindowPort{window, port};
    q7n::test::ScopedValue<WindowRef> mainWin(gMainWin, window);
    doSGIdle(window, 1);
    const Rect tv{20, 20, 492, 652};
    for (int y : {int(tv.top), tv.top + 100, tv.bottom - 1})
        for (int x : {int(tv.left), tv.left + 77, tv.right - 1})
            ASSERT_EQ(pixelAt(port, x, y), pixelAt(gWorld, x - tv.left, y - tv.top)) << x << "," << y;
    EXPECT_EQ(pixelAt(port, 5, 5), 0x1111) << "outside the live view";
    EXPECT_EQ(pixelAt(port, tv.right + 3, tv.top), 0x1111);
    // The board world holds the frame at half scale (the digital zoom is off).
    EXPECT_EQ(pixelAt(gWorld, 10, 7), pixelAt(gVDWorld, 20, 14));
    // A board world drawn turned by 180 degrees is shown turned back; the world itself stays.
    const UInt16 corner = pixelAt(gWorld, 0, 0);
    {
        q7n::test::ScopedValue<SInt32> angle(gNCAngle, 180);
        gWorld2gMainWin(nullptr);
    }
    EXPECT_EQ(pixelAt(port, tv.right - 1, tv.bottom - 1), corner);
    EXPECT_EQ(pixelAt(port, tv.left, tv.top),
              pixelAt(gWorld, tv.right - tv.left - 1, tv.bottom - tv.top - 1));
    EXPECT_EQ(pixelAt(gWorld, 0, 0), corner);
    DisposeGWorld(port);
}

} // namespace
