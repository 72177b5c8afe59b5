// The capture-board and USB 3 kinds a back end declares, opened on the simulator's camera: display
// mode, live view, frame rate, geometry and the board shutters; the darkening while the camera
// calibration window is open; the monitor-bounds notice. Then, on a scripted digitiser: the
// Hitachi camera's 32-bit pair, the video settings dialog, the live view on and off screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/camera.h"
#include "camera/live_view_step.h"
#include "camera/tests/scripted_digitiser.h"
#include "camera/tests/sim_camera_path.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

std::string boardKindSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-camkind-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// The 16-bit pixel of a world at (x, y) of its own pixel block.
UInt16 word16At(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p =
        reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 2 * x;
    return UInt16((p[0] << 8) | p[1]);
}

// The 32-bit pixel's R, G, B bytes narrowed to a 16-bit pixel.
UInt16 narrowed32At(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p =
        reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 4 * x;
    return UInt16((p[1] >> 3) << 10 | (p[2] >> 3) << 5 | (p[3] >> 3));
}

std::vector<UInt16> frameWords(GWorldPtr w) {
    const Rect b = camera::worldBounds(w);
    std::vector<UInt16> out;
    for (int y = 0; y < b.bottom - b.top; y += 7)
        for (int x = 0; x < b.right - b.left; x += 5) out.push_back(word16At(w, x, y));
    return out;
}

UInt16 darkened(UInt16 v, int percent) {
    auto c = [percent](unsigned x) { return unsigned(x * unsigned(percent) / 100); };
    return UInt16((v & 0x8000) | c((v >> 10) & 31) << 10 | c((v >> 5) & 31) << 5 | c(v & 31));
}

std::string logText() {
    std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Rect sizeOf(GWorldPtr w) {
    const Rect b = camera::worldBounds(w);
    return Rect{0, 0, short(b.bottom - b.top), short(b.right - b.left)};
}

class BoardKindOnSim : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = boardKindSocket();
    std::vector<std::string> messages;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<ui::UiInputHooks>::Scoped screenScope;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        start("MMCB-198");
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            messages.push_back(panel.message);
            return 1;
        };
        // A screen where every kind's window fits.
        hooks::Hooks<ui::UiInputHooks>::get().mainScreenRect = [] { return Rect{0, 0, 3000, 4000}; };
        // Over the middle of the simulator's board picture.
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{5000, 3000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        UserDefaults::standard().remove(kCameraCaptureKindKey);
        camera.reset();
        stage.reset();
        isRenewalWindowFace = 0;
        SimulatedBoardTest::TearDown();
    }
    // Declares the kind, gives the main window the live view the kind asks for and opens the path.
    void openAs(const std::string& kind) {
        UserDefaults::standard().set(kCameraCaptureKindKey, kind);
        DigitiserConfig declared;
        camera::parseCaptureKind(kind, declared);
        Rect view{20, 20, 260, 340};
        if (const auto* row = camera::captureKindRow(declared.captureBoardKind, declared.usb3Kind))
            view = camera::liveViewOfKind(*row);
        ::tvRect = view;
        tvRect2 = view;
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
};

// Capture board 8: the full-HD display, 70 frames a second, the board's frame geometry, a frame
// world twice the 960 x 540 live view; a stored shutter speed slower than 1/3000 s becomes 1/1500 s
// with its log line, a faster one stays.
TEST_F(BoardKindOnSim, Board8OpensFullHD) {
    prefs::write<SInt32>(kPrefBoardShutterSpeed, 3200);
    prefs::write<SInt32>(kPrefBoardShutterSpeed2, 2000);
    openAs("board8");
    EXPECT_EQ(isPCIVideo, 8);
    EXPECT_EQ(isUSB3Video, 0);
    EXPECT_EQ(isRenewalWindowFace, 8);
    EXPECT_EQ(isFWVideo, 4);
    EXPECT_EQ(gFrameRate, 70);
    ASSERT_NE(gVideo, nullptr);
    const VDVideo::FrameGeometry& g = gVideo->frameGeometry();
    EXPECT_EQ(g.bufferWidth, 2048);
    EXPECT_EQ(g.bufferHeight, 1088);
    EXPECT_EQ(g.imageWidth, 1920);
    EXPECT_EQ(g.imageHeight, 1080);
    EXPECT_EQ(camera::worldBounds(gWorld), (Rect{20, 20, 560, 980}));
    EXPECT_EQ(sizeOf(gVDWorld), (Rect{0, 0, 1080, 1920}));
    EXPECT_EQ(gPlayThru, 0);
    EXPECT_EQ(nowScreen, 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefBoardShutterSpeed), 1500);
    EXPECT_EQ(prefs::read<SInt32>(kPrefBoardShutterSpeed2), 2000);
    const std::string log = logText();
    EXPECT_NE(log.find("[ShutterSpeed] 3200 to 1500"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ShutterSpeed2]"), std::string::npos);
    EXPECT_EQ(capture(), 1);
    EXPECT_TRUE(messages.empty());
    // Closing gives the kind flags and the frame rate back.
    doCloseRecode();
    EXPECT_EQ(isPCIVideo, 0);
    EXPECT_EQ(gFrameRate, 30);
}

// On capture board 8 the camera object's picture controls are the board pipeline's: the first hue
// after the path opened sets up the board's hue table from the stored parameters, the next one
// reaches the pipeline's hue.
TEST_F(BoardKindOnSim, Board8HueGoesThroughThePipeline) {
    openAs("board8");
    ASSERT_NE(gVideo, nullptr);
    UInt16 hue = 40000;
    EXPECT_EQ(gVideo->setVDHue(&hue), 0);
    EXPECT_EQ(getHue_HS_FHDCtl(), 32767);
    EXPECT_EQ(gVideo->setVDHue(&hue), 0);
    EXPECT_NEAR(getHue_HS_FHDCtl(), 40000, 1);
    UInt16 read = 0;
    EXPECT_EQ(gVideo->getVDHue(&read), 0);
    EXPECT_EQ(read, getHue_HS_FHDCtl());
    camera::HS_FHDctl::releaseSharedController();
}

// Every declared kind: its display mode, live view, frame rate, geometry and picture turn; the
// board shutters are limited on the full-HD boards only. An unknown name keeps the FireWire kind.
TEST_F(BoardKindOnSim, EveryKindOpensWithItsRow) {
    struct Case {
        const char* kind;
        SInt32 board, usb3, face;
        short viewWidth, viewHeight;
        SInt32 rate;
        long geometry[4];
        bool limited; // the slow board shutter becomes 1500
        bool turned;  // the grab turns the picture
    };
    const Case cases[] = {
        {"board2", 2, 0, 2, 632, 472, 30, {0, 0, 0, 0}, false, true},
        {"board4", 4, 0, 4, 792, 592, 30, {0, 0, 0, 0}, false, true},
        {"board8", 8, 0, 8, 960, 540, 70, {2048, 1088, 1920, 1080}, true, true},
        {"board16", 16, 0, 16, 960, 960, 35, {2048, 2048, 1920, 1920}, true, true},
        {"usb3-4", 0, 4, 4, 792, 592, 47, {0, 0, 0, 0}, false, false},
        {"usb3-8", 0, 8, 8, 960, 540, 60, {2048, 1088, 1920, 1080}, false, false},
        {"usb3-17", 0, 17, 32, 1020, 768, 40, {2040, 1530, 2040, 1530}, false, false},
        {"usb3-18", 0, 18, 64, 1200, 1000, 27, {2400, 2000, 2400, 2000}, false, false},
        // The simulator's own camera: FireWire format 2, its frame world twice the 320 x 240 view.
        {"firewire", 0, 0, 0, 320, 240, 30, {0, 0, 0, 0}, false, true},
        {"board9", 0, 0, 0, 320, 240, 30, {0, 0, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        prefs::write<SInt32>(kPrefBoardShutterSpeed, 3200);
        openAs(c.kind);
        EXPECT_EQ(isPCIVideo, c.board);
        EXPECT_EQ(isUSB3Video, c.usb3);
        EXPECT_EQ(isRenewalWindowFace, c.face);
        EXPECT_EQ(isFWVideo, 4);
        EXPECT_EQ(gFrameRate, c.rate);
        EXPECT_EQ(sizeOf(gWorld), (Rect{0, 0, c.viewHeight, c.viewWidth}));
        EXPECT_EQ(sizeOf(gVDWorld), (Rect{0, 0, short(2 * c.viewHeight), short(2 * c.viewWidth)}));
        const VDVideo::FrameGeometry& g = gVideo->frameGeometry();
        EXPECT_EQ(g.bufferWidth, c.geometry[0]);
        EXPECT_EQ(g.bufferHeight, c.geometry[1]);
        EXPECT_EQ(g.imageWidth, c.geometry[2]);
        EXPECT_EQ(g.imageHeight, c.geometry[3]);
        EXPECT_EQ(prefs::read<SInt32>(kPrefBoardShutterSpeed), c.limited ? 1500 : 3200);
        EXPECT_EQ(gAfter_screen180, c.turned);
        EXPECT_EQ(gNowDZoom2, 0) << "the frame world around the view gives the digital zoom";
        EXPECT_EQ(capture(), 1);
        closeSimulatedCameraPath();
        EXPECT_EQ(isPCIVideo, 0);
        EXPECT_EQ(isUSB3Video, 0);
        EXPECT_EQ(gFrameRate, 30);
    }
    EXPECT_TRUE(messages.empty());
}

// While the camera calibration window is open each grab is darkened by the stored level (50: half)
// unless it is 100, and by the calibration sheet's temporary level; closed, nothing is darkened.
TEST_F(BoardKindOnSim, CalibrationWindowDarkensTheFrame) {
    openAs("board8");
    ScopedValue<bool> calibrationOpen(gFWCalibOpened, false);
    ASSERT_EQ(capture(), 1);
    const std::vector<UInt16> plain = frameWords(gVDWorld);
    std::vector<UInt16> half;
    for (UInt16 v : plain) half.push_back(darkened(v, 50));
    ASSERT_NE(plain, half) << "a lit picture, not a black field";

    struct Case {
        bool open;
        SInt32 level;
        SInt32 sheet;
        const std::vector<UInt16>* want;
    };
    const Case cases[] = {
        {true, 50, 0, &half}, {true, 100, 0, &plain}, {false, 50, 0, &plain}, {true, 100, 50, &half}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " sheet " + std::to_string(c.sheet));
        calibrationOpen.set(c.open);
        prefs::write<SInt32>(kPrefFWDarkLevel, c.level);
        ScopedValue<SInt32> sheet(gShutterSpeedTempSheet, c.sheet);
        ASSERT_EQ(capture(), 1);
        EXPECT_EQ(frameWords(gVDWorld), *c.want);
    }
}

// A window too large for the main screen is told once per run, however often the path opens.
TEST_F(BoardKindOnSim, MonitorTooSmallIsToldOnce) {
    hooks::Hooks<ui::UiInputHooks>::get().mainScreenRect = [] { return Rect{0, 0, 768, 1024}; };
    const bool toldBefore = camera::monitorBoundsNoticeShown();
    openAs("board8");
    closeSimulatedCameraPath();
    openAs("board8");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "monitor bounds is too small"),
              toldBefore ? 0 : 1);
    EXPECT_TRUE(camera::monitorBoundsNoticeShown());
}

// After the main window is up, the FireWire camera's four frame buffers become two; a capture
// board keeps its own (the count answers 1 there).
TEST_F(BoardKindOnSim, FrameBuffersBecomeTwo) {
    openAs("firewire");
    EXPECT_EQ(getNumOfQTMaxBuffers(), 4);
    setNumOfQTBuffersIs2();
    EXPECT_EQ(getNumOfQTMaxBuffers(), 2);
    EXPECT_EQ(capture(), 1);
    closeSimulatedCameraPath();
    openAs("board8");
    EXPECT_EQ(getNumOfQTMaxBuffers(), 1);
    setNumOfQTBuffersIs2();
    EXPECT_EQ(getNumOfQTMaxBuffers(), 1);
}

// --- On a scripted digitiser --------------------------------------------------------------------

class ScriptedCameraPath : public ::testing::Test {
protected:
    TempRoot root;
    FakeClock clock;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> tvScope{::tvRect, ::tvRect};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    ScriptedDigitiser* dig = nullptr;
    std::vector<std::string> messages;

    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        auto owned = std::make_unique<ScriptedDigitiser>();
        dig = owned.get();
        camera::installDigitiser(std::move(owned));
        ::tvRect = Rect{20, 20, 492, 652};
        tvRect2 = Rect{20, 20, 492, 652};
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            messages.push_back(panel.message);
            return 1;
        };
    }
    void TearDown() override {
        doCloseRecode();
        camera::installDigitiser(nullptr);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        gCameraOpenError = 0;
        isRenewalWindowFace = 0;
    }
    void open() {
        doSetUpRecode(nullptr, 0);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
};

// The Hitachi colour camera on the 16-bit worlds: the 32-bit pair is made at the sizes of the
// frame and board worlds; each grab fills the 32-bit frame and copies it into the frame world (no
// picture turn for this camera); the reduction runs once per new 32-bit frame.
TEST_F(ScriptedCameraPath, HitachiGrabsThroughTheThirtyTwoBitPair) {
    dig->name = "HITACHI-KOKUSAI";
    open();
    EXPECT_EQ(gIsHITACHI, 1);
    EXPECT_EQ(world32Type, 1);
    ASSERT_NE(gVDWorld32, nullptr);
    ASSERT_NE(gWorld32, nullptr);
    EXPECT_EQ((**GetGWorldPixMap(gVDWorld32)).pixelSize, 32);
    EXPECT_EQ(camera::worldBounds(gVDWorld32), camera::worldBounds(gVDWorld));
    EXPECT_EQ(camera::worldBounds(gWorld32), camera::worldBounds(gWorld));
    EXPECT_EQ(makeReductionWorld32(), 0) << "no 32-bit frame yet";

    ASSERT_EQ(capture(), 1);
    EXPECT_EQ(captureWorld32Count, 1u);
    const Rect f = sizeOf(gVDWorld);
    const int dx = (dig->width - f.right) / 2, dy = (dig->height - f.bottom) / 2;
    for (int y : {0, 7, f.bottom / 2, f.bottom - 1})
        for (int x : {0, 5, f.right / 2, f.right - 1}) {
            EXPECT_EQ(word16At(gVDWorld, x, y), ScriptedDigitiser::pixel(x + dx, y + dy, dig->frameNumber))
                << x << "," << y;
            EXPECT_EQ(word16At(gVDWorld, x, y), narrowed32At(gVDWorld32, x, y)) << x << "," << y;
        }
    EXPECT_EQ(makeReductionWorld32(), 1);
    EXPECT_EQ(makeReductionWorld32(), 0) << "the same frame is not reduced twice";
    // Half scale into the board world: board pixel (x, y) is frame pixel (2x, 2y).
    EXPECT_EQ(narrowed32At(gWorld32, 10, 20), narrowed32At(gVDWorld32, 20, 40));
    ASSERT_EQ(capture(), 1);
    EXPECT_EQ(makeReductionWorld32(), 1);

    doCloseRecode();
    EXPECT_EQ(world32Type, 0);
    EXPECT_EQ(gVDWorld32, nullptr);
    EXPECT_EQ(gWorld32, nullptr);
}

// An IIDC camera: the SXGA live view is the frame world itself; each grab lands in the private
// 640 x 480 world, whose inner 632 x 472 reaches the frame world turned by 180 degrees.
TEST_F(ScriptedCameraPath, IIDCGrabsThroughItsOwnWorld) {
    dig->iidc = true;
    dig->width = 640;
    dig->height = 480;
    open();
    EXPECT_EQ(isRenewalWindowFace, 2);
    EXPECT_EQ(gWorld, gVDWorld);
    EXPECT_EQ(sizeOf(gVDWorld), (Rect{0, 0, 472, 632}));
    ASSERT_NE(gVideo, nullptr);
    EXPECT_TRUE(gVideo->isIIDCCamera());
    EXPECT_EQ(gWorldForIIDC, nullptr) << "made on the first grab";
    ASSERT_EQ(capture(), 1);
    ASSERT_NE(gWorldForIIDC, nullptr);
    EXPECT_EQ(sizeOf(gWorldForIIDC), (Rect{0, 0, 480, 640}));
    for (int y : {0, 1, 236, 471})
        for (int x : {0, 3, 316, 631})
            EXPECT_EQ(word16At(gVDWorld, x, y), ScriptedDigitiser::pixel(635 - x, 475 - y, dig->frameNumber))
                << x << "," << y;
    doCloseRecode();
    EXPECT_EQ(gWorldForIIDC, nullptr);
}

// The video settings dialog: confirmed, the camera's values land in the preference record and the
// change counter goes up; cancelled, nothing changes; failed, the camera path is closed.
TEST_F(ScriptedCameraPath, VideoSettingsDialogStoresOnlyWhenConfirmed) {
    open();
    OSErr answer = 0;
    int shown = 0;
    hooks::Hooks<camera::LiveViewHooks>::get().videoSettingsDialog = [&] {
        ++shown;
        return answer;
    };
    Prefers* rec = prefs::record();
    rec->vdcset.setNeed = 1;
    dig->controls[camera::PictureControl::brightness] = 0x1234;
    dig->controls[camera::PictureControl::hue] = 0x4321;
    const SInt32 counter = prefs::updateFlag();

    answer = -128;
    SGSetting();
    EXPECT_EQ(int(rec->vdcset.brightness), 0);
    EXPECT_EQ(int(rec->vdcset.setNeed), 1);
    EXPECT_EQ(prefs::updateFlag(), counter);
    EXPECT_TRUE(cameraPathOpen());

    answer = 0;
    EXPECT_EQ(SGSetting(nullptr), 0);
    EXPECT_EQ(int(rec->vdcset.brightness), 0x1234);
    EXPECT_EQ(int(rec->vdcset.hue), 0x4321);
    EXPECT_EQ(int(rec->vdcset.setNeed), 0);
    EXPECT_EQ(prefs::updateFlag(), counter + 1);
    EXPECT_TRUE(cameraPathOpen());

    answer = -50;
    SGSetting();
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(cameraPathOpen());
    EXPECT_EQ(gVideo, nullptr);
}

// The live view goes on screen and back; a back end that grabs off screen never plays through, so
// an unforced move off screen changes nothing and a forced one switches.
TEST_F(ScriptedCameraPath, LiveViewOnAndOffScreen) {
    open();
    EXPECT_EQ(getSGNowScreenMode(), 0);
    reLocateSGScreen(nullptr, Rect{20, 20, 492, 652}, 1);
    EXPECT_EQ(nowScreen, 1);
    EXPECT_EQ(toOffScreen(0), 0);
    EXPECT_EQ(nowScreen, 1);
    reLocateSGScreen(nullptr, Rect{20, 20, 492, 652}, 0);
    EXPECT_EQ(nowScreen, 0);
    EXPECT_EQ(gPlayThru, 0);
    toOnScreen(nullptr);
    EXPECT_EQ(nowScreen, 0);
    EXPECT_EQ(toOffScreen(1), 1);
}

// A world bound to the digitiser takes the grab as it comes and hands it to the frame world; it
// is disposed of with the path. The small services answer for the open camera.
TEST_F(ScriptedCameraPath, BoundWorldAndSmallServices) {
    open();
    Rect cameraFrame{0, 0, short(dig->height), short(dig->width)};
    gCopyVDWorld = MakeGW16_16(&cameraFrame);
    ASSERT_NE(gCopyVDWorld, nullptr);
    EXPECT_EQ((**GetGWorldPixMap(gCopyVDWorld)).pixelSize, 16);
    ASSERT_EQ(capture(), 1);
    EXPECT_EQ(word16At(gCopyVDWorld, 100, 50), ScriptedDigitiser::pixel(100, 50, dig->frameNumber));
    EXPECT_EQ(word16At(gVDWorld, 0, 0), ScriptedDigitiser::pixel(0, 0, dig->frameNumber));
    DisposeCopyVDWorld();
    EXPECT_EQ(gCopyVDWorld, nullptr);

    GWorldPtr work = MakeGW16(&cameraFrame);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ((**GetGWorldPixMap(work)).pixelSize, 32) << "the main screen's depth";
    DisposeGWorld(work);

    UInt16 lightness = 0;
    dig->controls[camera::PictureControl::brightness] = 0x2222;
    getLightNess(&lightness);
    EXPECT_EQ(lightness, 0x2222);
    lightness = 0x3333;
    setLightNess(&lightness);
    EXPECT_EQ(dig->controls[camera::PictureControl::brightness], 0x3333);
    EXPECT_EQ(getSVideoChannel(), 1);
    EXPECT_EQ(waitSGidle(60), 0);
    EXPECT_EQ(VDUpdate(), 0);

    VDVideo* object = gVideo;
    ReSetFrontWindowVideoClass();
    EXPECT_EQ(gVideo, nullptr);
    long gain = 40;
    EXPECT_EQ(videoRealGain(&gain, true), 40) << "without camera object the value comes back";
    gVideo = object;
}

// The machine's waits idle the grabber of a Sony DV input only.
TEST_F(ScriptedCameraPath, DVIdleGrabsOnlyForADVInput) {
    for (const char* name : {"FW Video", "Sony DV"}) {
        SCOPED_TRACE(name);
        dig->name = name;
        open();
        const int before = dig->grabs;
        SGIdleSonyDV();
        EXPECT_EQ(dig->grabs - before, std::string(name) == "Sony DV" ? 1 : 0);
        doCloseRecode();
    }
}

} // namespace
} // namespace q7n::test
