// The simulated camera through the digitiser interface: frames cut from the board picture at the
// stage position, the light law, gain and shutter, the registers and counters, and the faults
// (unplugged, stalled, dropped frames, the simulator gone).
#include "sim/sim.h"

#include "camera/camera_kind.h"
#include "camera/digitiser_config.h"
#include "camera/sim_camera_wire.h"
#include "camera/sim_digitiser.h"
#include "camera/vd_video.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"
#include "pty_client.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace q7n::sim {
namespace {

using namespace std::chrono_literals;
using camera::FrameCounters;
using camera::GrabResult;
using camera::SimDigitiser;

// EXPECT is used because ASSERT needs a function returning void; the empty profile keeps a failed
// lookup from dereferencing null.
BoardProfile mmcb198() {
    const BoardProfile* p = findBoardProfile("MMCB-198");
    EXPECT_NE(p, nullptr);
    return p ? *p : BoardProfile{};
}

// The process id keeps parallel test runs apart and the counter keeps sockets within one run
// apart. Nothing is created here, only a name.
std::string socketPath() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-camsim-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// A world that frees itself.
struct World {
    GWorldPtr w = nullptr;
    World(int depth, int width, int height) {
        // A Rect lists top, left, bottom, right, so the height comes before the width.
        Rect r{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, short(depth), &r, nullptr, nullptr, 0), noErr);
    }
    ~World() {
        if (w) DisposeGWorld(w);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // The pixels as BGR (32-bit) or as 5-bit channels in BGR order (16-bit).
    cv::Mat bgr() const {
        // Rows are stepped by rowBytes, which may be larger than the width needs.
        PixMapHandle pm = GetGWorldPixMap(w);
        const PixMap& m = **pm;
        const int width = m.bounds.right - m.bounds.left, height = m.bounds.bottom - m.bounds.top;
        cv::Mat out(height, width, CV_8UC3);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const UInt8*>(m.baseAddr) + std::ptrdiff_t(y) * m.rowBytes;
            for (int x = 0; x < width; ++x) {
                cv::Vec3b& o = out.at<cv::Vec3b>(y, x);
                if (m.pixelSize == 32) {
                    // A 32-bit pixel lies in memory as an unused byte, red, green, blue; the
                    // indexes 3, 2, 1 turn that into BGR.
                    o = cv::Vec3b(row[x * 4 + 3], row[x * 4 + 2], row[x * 4 + 1]);
                } else {
                    // Five bits a channel with blue lowest. The values stay 0 to 31, which is why
                    // the expected picture goes through to5Bits() before a comparison.
                    const UInt16 v = load16(row + x * 2);
                    o = cv::Vec3b(UInt8(v & 31), UInt8((v >> 5) & 31), UInt8((v >> 10) & 31));
                }
            }
        }
        return out;
    }
};

// What the camera must show, worked out here on its own: the board pixels around the centre
// (x * R / 500, y * R / 500), black beyond the board, turned by 180 degrees.
cv::Mat expectedFrame(const cv::Mat& board, StagePoint p, int resolution, int width, int height) {
    // Division in C++ rounds towards zero, which would shift the picture by a pixel left of or
    // above the board's zero. At x = -1 and R = 200, -200 / 500 would give 0, while floorDiv gives
    // -1.
    auto floorDiv = [](long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // For x = 5000, R = 200 and a width of 1280 the centre is board pixel 2000 and the left edge
    // is 2000 - 640 = 1360.
    const long long left = floorDiv(p.x * 1LL * resolution, 500) - width / 2;
    const long long top = floorDiv(p.y * 1LL * resolution, 500) - height / 2;
    cv::Mat out(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long long bx = left + x, by = top + y;
            if (bx >= 0 && by >= 0 && bx < board.cols && by < board.rows)
                out.at<cv::Vec3b>(y, x) = board.at<cv::Vec3b>(int(by), int(bx));
        }
    cv::rotate(out, out, cv::ROTATE_180);
    return out;
}

// Drops the low three bits of each channel, so 200 becomes 25, the same range that World::bgr()
// reads from a 16-bit world.
cv::Mat to5Bits(const cv::Mat& bgr) {
    cv::Mat out(bgr.size(), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(UInt8(p[0] >> 3), UInt8(p[1] >> 3), UInt8(p[2] >> 3));
        }
    return out;
}

// Size and type are compared first because cv::norm throws on matrices that do not match; a
// largest difference of 0 then means that every channel is equal.
bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// One machine with its stage and camera, and the system's end of the camera.
struct Rig {
    // The members are built in the order they are declared: the camera needs the board and the
    // stage, and the digitiser needs the camera's socket path. They go in reverse order. The
    // digitiser is not opened here, so each test opens it itself.
    explicit Rig(SimCameraOptions options = {}, StagePoint start = {5000, 4000})
        : board(mmcb198()), stage(board, start), camera(board, stage, withSocket(std::move(options))),
          digitiser(camera.socketPath()) {}
    // A caller's own path is kept; otherwise each rig gets a new one, so two rigs can live in the
    // same test.
    static SimCameraOptions withSocket(SimCameraOptions o) {
        if (o.socketPath.empty()) o.socketPath = socketPath();
        return o;
    }
    MachineSimulator board;
    SimStage stage;
    SimCamera camera;
    SimDigitiser digitiser;
};

TEST(SimCamera, GrabEqualsTheBoardCutAtTheStagePosition) {
    struct Case {
        int format;
        int depth;
        StagePoint at;
        int resolution;
    } cases[] = {
        {2, 32, {5000, 4000}, 200}, // inside the board
        {2, 32, {0, 0}, 200},       // the board's corner: three quarters black
        {2, 16, {4321, 5876}, 200}, {0, 32, {2345, 6789}, 200},
        {0, 16, {-100, 7600}, 200}, // beyond the left and bottom edges
        {0, 32, {5000, 5000}, 100}, // another resolution: a pixel is 5 stage units
        {2, 32, {-999999, 0}, 200}, // far off the board: all black
    };
    // Each case gets a rig of its own, so format, resolution and start position are set at
    // construction and nothing carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " depth " << c.depth << " at " << c.at.x
                                          << "," << c.at.y << " R " << c.resolution);
        SimCameraOptions o;
        o.format = c.format;
        o.resolution = c.resolution;
        Rig rig(o, c.at);
        ASSERT_EQ(rig.digitiser.open(), 0);
        const camera::FrameFormat f = rig.digitiser.frameFormat();
        EXPECT_EQ(f.format, c.format);
        const int w = c.format == 2 ? 1280 : 640, h = c.format == 2 ? 960 : 480;
        ASSERT_EQ(f.width, w);
        ASSERT_EQ(f.height, h);
        // The world has exactly the frame's size, so no scaling takes part and the comparison can
        // be exact.
        World world(c.depth, w, h);
        ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
        cv::Mat want = expectedFrame(rig.camera.boardImage(), c.at, c.resolution, w, h);
        // Two black frames would also be equal, so the cases well on the board must show some
        // contrast as well. The corner and the positions beyond an edge are left out, as they are
        // partly or wholly black.
        if (c.at.x > 0 && c.at.y > 0) { // on the board: a picture, not a black field
            cv::Scalar mean, deviation;
            cv::meanStdDev(want, mean, deviation);
            EXPECT_GT(deviation[1], 5.0);
        }
        // A 16-bit world cannot hold the low three bits, so the expected picture loses them too.
        if (c.depth == 16) want = to5Bits(want);
        EXPECT_TRUE(sameBytes(world.bgr(), want));
    }
}

TEST(SimCamera, FollowsTheStageAndTakesABoardPictureFile) {
    // A picture file of random pixels: any misplaced pixel shows.
    cv::Mat picture(700, 900, CV_8UC3);
    // The upper bound is exclusive, so the channels take values from 0 to 255.
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
    const std::string file =
        (std::filesystem::temp_directory_path() / ("q7n-camsim-board-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(q7n::test::writePicture(file, picture));
    SimCameraOptions o;
    o.format = 0;
    o.boardImagePath = file;
    Rig rig(o, {0, 0});
    // The file can go once the rig stands: the grabs below still have to match the picture, so the
    // camera must have loaded it while it was being built.
    std::filesystem::remove(file);
    ASSERT_EQ(rig.digitiser.open(), 0);
    World world(32, 640, 480);
    // At (1234, 567) the centre is pixel (493, 226), so the frame starts at row 226 - 240 = -14
    // and takes in 14 black rows above the picture. At (2000, 1500) it runs past the right and
    // bottom edges.
    for (StagePoint p : {StagePoint{1000, 800}, StagePoint{2000, 1500}, StagePoint{1234, 567}}) {
        // place() puts the stage there at once, so there is no move to wait for before the grab.
        rig.stage.place(p);
        ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
        EXPECT_TRUE(sameBytes(world.bgr(), expectedFrame(picture, p, 200, 640, 480))) << p.x << "," << p.y;
    }
    // The digitiser's turn request gives the frame upright.
    ASSERT_EQ(rig.digitiser.setTurn180(true), 0);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    cv::Mat upright;
    // expectedFrame() has already turned the cut by 180 degrees; turning it again gives back the
    // board as it lies.
    cv::rotate(expectedFrame(picture, {1234, 567}, 200, 640, 480), upright, cv::ROTATE_180);
    EXPECT_TRUE(sameBytes(world.bgr(), upright));
}

TEST(SimCamera, AMissingBoardPictureIsAClearError) {
    MachineSimulator board(mmcb198());
    SimStage stage(board);
    SimCameraOptions o;
    o.socketPath = socketPath();
    o.boardImagePath = "/nonexistent/board.png";
    EXPECT_THROW(SimCamera(board, stage, o), std::runtime_error);
    // The bad path is taken out first, so that the second throw can come only from the format.
    o.boardImagePath.clear();
    o.format = 1;
    EXPECT_THROW(SimCamera(board, stage, o), std::runtime_error);
}

TEST(SimLights, LevelsAndOutputsComeFromTheLine) {
    MachineSimulator board(mmcb198());
    SimLights lights(board);
    test::PtyClient client(board.slavePath());
    struct Case {
        const char* command;
        LightState after;
    } cases[] = {
        {"PWM,,128,7\r", {false, true, false, false, 0, 128, 0, 0}},
        {"PWM,40,,7,0\r", {false, true, false, false, 40, 128, 0, 0}}, // the trigger field after it
        {"O19\r", {true, true, false, false, 40, 128, 0, 0}},
        {"WPWM ,,,70,90,,,\r\n", {true, true, false, false, 40, 128, 70, 90}},
        {"2PWM 11,,,7\r", {true, true, false, false, 40, 128, 11, 90}},
        {"O22\r", {true, true, true, false, 40, 128, 11, 90}},
        {"O-20\r", {true, false, true, false, 40, 128, 11, 90}},
        {"PWM,,9x9,7\r", {true, false, true, false, 40, 128, 11, 90}}, // garbled: unchanged
        {"WPWM ,,999,,,,,\r\n", {true, false, true, false, 40, 255, 11, 90}},
    };
    // The 198 board has no RGB LEDs: its side lamp is the low ring.
    const auto onThisBoard = [](LightState s) {
        s.sideLow = true;
        return s;
    };
    EXPECT_EQ(lights.state(), onThisBoard(LightState{})); // powers on with the white LED at 255
    for (const Case& c : cases) {
        ASSERT_EQ(client.command(c.command), ">") << c.command;
        EXPECT_EQ(lights.state(), onThisBoard(c.after)) << c.command;
    }
    const auto f = lightFactors(lights.state());
    EXPECT_DOUBLE_EQ(f[0], 40 / 255.0);
    EXPECT_DOUBLE_EQ(f[1], 40 / 255.0 + 11 / 255.0);
    EXPECT_DOUBLE_EQ(f[2], 40 / 255.0); // the blue side LED's output is off
}

// Each phase of a frame pair lights the lamps the outputs name, switched as the system switches
// them: the steady white lighting of the RGB board (side lamp, green and blue), its DOAL flip-flop
// (output 23 brings the blue LED and the steady side lamp into the DOAL-lit frame), the side lamp
// on its flip-flop output, and steady lamps left on beside the flip-flop.
TEST(SimLights, EachPhaseLightsTheLampsItsOutputsName) {
    struct Lit {
        double doal, white, green, blue, side;
    };
    struct Case {
        const char* name;
        std::vector<const char*> commands;
        Lit main, doalLit;
    };
    constexpr double D = 150 / 255.0, W = 100 / 255.0, G = 70 / 255.0, B = 90 / 255.0, S = 200 / 255.0;
    const Case cases[] = {
        {"RGB white lighting", {"O-20\r", "O11\r", "O22\r", "O24\r"}, {0, 0, G, B, S}, {0, 0, G, B, S}},
        {"RGB DOAL flip-flop",
         {"O-20\r", "O-22\r", "O-24\r", "O11\r", "O21\r", "O23\r"},
         {0, W, 0, 0, 0},
         {D, 0, 0, B, S}},
        {"side lamp in flip-flop", {"O-20\r", "O12\r", "O21\r"}, {0, W, 0, 0, 0}, {D, 0, 0, 0, S}},
        {"steady side lamp beside the flip-flop",
         {"O-20\r", "O11\r", "O21\r"},
         {0, W, 0, 0, S},
         {D, 0, 0, 0, 0}},
        {"blue LED left on beside the flip-flop",
         {"O-20\r", "O24\r", "O21\r"},
         {0, W, 0, B, 0},
         {D, 0, 0, 0, 0}},
        {"second flip-flop output alone", {"O-20\r", "O23\r"}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSimulator board(mmcb198());
        SimLights lights(board);
        test::PtyClient client(board.slavePath());
        ASSERT_EQ(client.command("WPWM 200,150,100,70,90,,,\r\n"), ">");
        for (const char* command : c.commands) ASSERT_EQ(client.command(command), ">") << command;
        const LightState state = lights.state();
        for (const bool doalLit : {false, true}) {
            const FrameLights f = frameLights(state, doalLit);
            const Lit& want = doalLit ? c.doalLit : c.main;
            SCOPED_TRACE(doalLit ? "DOAL-lit frame" : "white-lit frame");
            EXPECT_DOUBLE_EQ(f.doal, want.doal);
            EXPECT_DOUBLE_EQ(f.white, want.white);
            EXPECT_DOUBLE_EQ(f.green, want.green);
            EXPECT_DOUBLE_EQ(f.blue, want.blue);
            EXPECT_DOUBLE_EQ(f.side, want.side);
        }
    }
}

// A light command scripted to fail is answered by the error report in place of its reply and
// leaves the light as it was; the same command then goes through.
TEST(SimLights, ScriptedErrorReplyLeavesTheLightAsItWas) {
    MachineSimulator board(mmcb198());
    SimLights lights(board);
    test::PtyClient client(board.slavePath());
    // Four commas point at the fifth field, the blue level. A line that sets the third field, the
    // white level, does not begin with this text.
    board.failCommand("WPWM ,,,,", 2);
    board.failCommand("O24", 2);
    const LightState before = lights.state();
    // The error report stands before the prompt in the same answer, so the client still gets its
    // prompt and can go on.
    EXPECT_EQ(client.command("WPWM ,,,,120,,,\r\n"), "\x14!2\r\n>");
    EXPECT_EQ(client.command("O24\r"), "\x14!2\r\n>");
    EXPECT_EQ(lights.state(), before);
    EXPECT_EQ(client.command("WPWM ,,120,,,,,\r\n"), ">") << "another light's level is not refused";
    // The failure was used up by the first try, so the same line now works and sets the level.
    EXPECT_EQ(client.command("WPWM ,,,,120,,,\r\n"), ">");
    EXPECT_EQ(client.command("O24\r"), ">");
    EXPECT_EQ(lights.state().white, 120);
    EXPECT_EQ(lights.state().blue, 120);
    EXPECT_TRUE(lights.state().blueOn);
}

TEST(SimCamera, MeanAtHalfWhiteLevelFollowsTheLightLaw) {
    Rig rig({}, {5000, 4000});
    test::PtyClient client(rig.board.slavePath());
    ASSERT_EQ(rig.digitiser.open(), 0);
    // The first grab is taken with the white LED at its starting level of 255 and serves as the
    // reference for the second.
    World full(32, 1280, 960), half(32, 1280, 960);
    ASSERT_EQ(rig.digitiser.grab(full.w, 1s), GrabResult::frame);
    ASSERT_EQ(client.command("PWM,,128,7\r"), ">");
    ASSERT_EQ(rig.digitiser.grab(half.w, 1s), GrabResult::frame);
    const cv::Scalar a = cv::mean(full.bgr()), b = cv::mean(half.bgr());
    for (int c = 0; c < 3; ++c) {
        // A dark picture would meet the next check almost by itself, so the reference has to be
        // bright enough first.
        EXPECT_GT(a[c], 20.0);
        // The level scales the light in proportion: at 128 a mean of 100 should fall to about
        // 50.2.
        EXPECT_NEAR(b[c], a[c] * 128.0 / 255.0, 0.5) << c; // rounding moves each pixel by at most 0.5
    }
    // With the white LED off nothing lights the board.
    ASSERT_EQ(client.command("O-20\r"), ">");
    ASSERT_EQ(rig.digitiser.grab(half.w, 1s), GrabResult::frame);
    // The other lights are still at their starting state and add nothing, so the frame must be
    // exactly black and not just dim.
    EXPECT_EQ(cv::norm(half.bgr(), cv::NORM_INF), 0.0);
}

TEST(SimCamera, GainAndShutterScaleThePicture) {
    // The factors are relative to the starting gain of 20 and the starting shutter of 1/500 s. The
    // gain doubles every 64 steps, so 20 + 128 gives 4; the shutter scales with its time, so 1/250
    // s gives 2 and the last row, 1/20000 s, gives 0.025.
    struct Case {
        UInt32 offset;
        UInt32 value;
        double factor;
    } cases[] = {
        {0x820, 0x82000000 | (20 + 64), 2.0},       // gain one step of 64 up
        {0x820, 0x82000000 | (20 + 128), 4.0},      // two up
        {0x81C, 0x82000000 | 0xC0D, 2.0},           // 1/250 s
        {0x81C, 0x82000000 | 0xC25, 0.5},           // 1/1000 s
        {0x81C, 0x82000000 | 0xFFF, 500.0 / 20000}, // beyond the table: its last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.offset << " " << c.value);
        // A new rig for each case puts gain and shutter back to their starting values.
        Rig rig({}, {5000, 4000});
        ASSERT_EQ(rig.digitiser.open(), 0);
        World before(32, 1280, 960), after(32, 1280, 960);
        ASSERT_EQ(rig.digitiser.grab(before.w, 1s), GrabResult::frame);
        UInt32 v = c.value;
        ASSERT_EQ(rig.digitiser.writeRegister(c.offset, &v), 0);
        // writeRegister() hands back through the pointer what the register holds after the write;
        // a control register must return the value unchanged.
        EXPECT_EQ(v, c.value);
        ASSERT_EQ(rig.digitiser.grab(after.w, 1s), GrabResult::frame);
        cv::Mat want;
        // The camera also stops at white: a channel of 200 at factor 2 ends at 255 in both
        // pictures. One step of difference is allowed for rounding.
        before.bgr().convertTo(want, CV_8UC3, c.factor); // rounds to nearest and saturates
        EXPECT_LE(cv::norm(after.bgr(), want, cv::NORM_INF), 1.0);
        // The same factor is asked of the formula directly; the setting that the case does not
        // touch is given its starting value, which counts as 1.
        EXPECT_DOUBLE_EQ(
            exposureFactor(2, c.offset == 0x820 ? c.value : 20, c.offset == 0x81C ? c.value : 0xC1D),
            c.factor);
    }
}

TEST(SimCamera, RegistersAndCameraParametersAnswerAsTheCameraOfItsFormat) {
    for (int format : {0, 2}) {
        SCOPED_TRACE(format);
        SimCameraOptions o;
        o.format = format;
        Rig rig(o);
        ASSERT_EQ(rig.digitiser.open(), 0);
        UInt32 v = 0;
        ASSERT_EQ(rig.digitiser.readRegister(0x100, &v), 0);
        // The highest bit stands for format 0 and the next ones for formats 1 and 2, so 0xE0000000
        // has three bits set and 0x80000000 one.
        EXPECT_EQ(v, format == 2 ? 0xE0000000u : 0x80000000u);
        ASSERT_EQ(rig.digitiser.readRegister(0x180, &v), 0);
        // Modes are counted from the highest bit down as well, which puts mode 3 at bit 28, or
        // 0x10000000.
        EXPECT_TRUE(v & 0x10000000u); // format 0, mode 3 offered
        ASSERT_EQ(rig.digitiser.readRegister(0x404, &v), 0);
        EXPECT_TRUE(v & 0x01000000u); // shutter
        EXPECT_TRUE(v & 0x00800000u); // gain
        ASSERT_EQ(rig.digitiser.readRegister(0x508, &v), 0);
        EXPECT_TRUE(v & 0x80000000u); // sharpness present
        // An inquiry register keeps its value when written.
        UInt32 w = 0;
        // Zero is written on purpose: the value handed back must be the camera's own, and the
        // check that it is not zero rules out that the write went through.
        ASSERT_EQ(rig.digitiser.writeRegister(0x520, &w), 0);
        EXPECT_EQ(w, rig.camera.registerValue(0x520));
        EXPECT_NE(w, 0u);
        // A control register keeps what is written.
        w = 0x82000123;
        ASSERT_EQ(rig.digitiser.writeRegister(0x808, &w), 0);
        EXPECT_EQ(w, 0x82000123u);
        // Camera parameters: format code, width, height, and an unknown number refused.
        ASSERT_EQ(rig.digitiser.getCameraParam(1, &v), 0);
        // The code stands in the top three bits: 2 shifted left by 29 is 0x40000000.
        EXPECT_EQ(v, format == 2 ? 0x40000000u : 0u);
        ASSERT_EQ(rig.digitiser.getCameraParam(6, &v), 0);
        EXPECT_EQ(v, format == 2 ? 1280u : 640u);
        EXPECT_NE(rig.digitiser.getCameraParam(9, &v), 0);
        // Format 2 cannot be chosen on a format 0 camera.
        const OSErr err = rig.digitiser.setCameraParam(1, 0x40000000);
        // One line covers both rounds: the call must succeed on the format 2 camera and fail on
        // the other.
        EXPECT_EQ(err == 0, format == 2);
        // The private channel carries the same answers.
        camera::RequestBlock b;
        // The register number goes in through the same field that brings back the upper 16 bits of
        // the value, so 0xE0000000 is read as 0xE000.
        b.left = 0x100;
        ASSERT_EQ(rig.digitiser.privateRequest(camera::kReqReadRegister, &b), 0);
        EXPECT_EQ(UInt16(b.left), format == 2 ? 0xE000 : 0x8000);
        // The block is cleared between requests so that an earlier answer cannot pass for a new
        // one.
        b = {};
        ASSERT_EQ(rig.digitiser.privateRequest(camera::kReqDigitalZoom, &b), 0);
        EXPECT_EQ(b.left, -1);
        b = {};
        EXPECT_NE(rig.digitiser.privateRequest(camera::kReqReadFocus, &b), 0);
    }
}

TEST(SimCamera, ParameterRecordRoundTripChangesTheFrameSize) {
    Rig rig; // format 2
    ASSERT_EQ(rig.digitiser.open(), 0);
    camera::FWCameraParamStruct rec{};
    ASSERT_EQ(rig.digitiser.readParamRecord(&rec), 0);
    EXPECT_EQ(rec.videoFormat, 0x40000000u);
    EXPECT_EQ(rec.width, 1280u);
    EXPECT_EQ(rec.height, 960u);
    // The frame buffer must hold a whole number of packets, so the three sizes in the record have
    // to agree with each other.
    EXPECT_EQ(rec.frameBufferBytes, rec.packetsPerFrame * rec.packetBufferBytes);
    // The 640 x 480 mode of format 0, at 30 frames a second.
    rec.videoFormat = 0;
    // Mode and rate are coded in the top three bits like the format: 3 shifted left by 29 gives
    // 0x60000000, and 4 gives 0x80000000.
    rec.videoMode = 0x60000000;
    rec.frameRate = 0x80000000;
    ASSERT_EQ(rig.digitiser.writeParamRecord(rec), 0);
    // The new size is seen without opening the digitiser again, and the grab below must already
    // deliver it.
    EXPECT_EQ(rig.digitiser.frameFormat().width, 640);
    EXPECT_EQ(rig.digitiser.frameFormat().mode, 3);
    World world(32, 640, 480);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    EXPECT_TRUE(sameBytes(world.bgr(), expectedFrame(rig.camera.boardImage(), {5000, 4000}, 200, 640, 480)));
    // Mode 1 of format 0 is 320 x 240; a world of another size gets the frame scaled.
    UInt32 mode = 0x20000000;
    // Mode 1 in the same coding. A write to this one register changes the frame size just as the
    // whole record did.
    ASSERT_EQ(rig.digitiser.writeRegister(0x604, &mode), 0);
    EXPECT_EQ(rig.digitiser.frameFormat().width, 320);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    cv::Mat small = expectedFrame(rig.camera.boardImage(), {5000, 4000}, 200, 320, 240), big;
    // Nearest neighbour makes each frame pixel a block of 2 x 2 without mixing colours, so the
    // scaled frame can still be compared exactly.
    cv::resize(small, big, cv::Size(640, 480), 0, 0, cv::INTER_NEAREST);
    EXPECT_TRUE(sameBytes(world.bgr(), big));
}

TEST(SimCamera, CountersFlushAndDroppedFrames) {
    SimCameraOptions o;
    o.format = 0; // 30 frames a second
    Rig rig(o);
    ASSERT_EQ(rig.digitiser.open(), 0);
    World world(32, 640, 480);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    const std::uint32_t first = rig.digitiser.lastFrameNumber();
    // Flushing throws away the waiting frames, so the next grab has to return one with a higher
    // number.
    ASSERT_EQ(rig.digitiser.flushBuffers(), 0);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    const std::uint32_t second = rig.digitiser.lastFrameNumber();
    EXPECT_GT(second, first);
    // Without this flush a frame buffered before the drop could answer the next grab, and the gap
    // in the numbers would not show.
    ASSERT_EQ(rig.digitiser.flushBuffers(), 0);
    UInt32 lostBefore = 0;
    // The count is taken as a baseline because frames may already have been lost; only the step of
    // one is checked.
    ASSERT_EQ(rig.digitiser.lostFrames(&lostBefore), 0);
    rig.camera.dropFrames(1);
    ASSERT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    EXPECT_GE(rig.digitiser.lastFrameNumber(), second + 2); // one frame number skipped
    UInt32 lost = 0;
    ASSERT_EQ(rig.digitiser.lostFrames(&lost), 0);
    EXPECT_EQ(lost, lostBefore + 1);
    FrameCounters counters;
    ASSERT_EQ(rig.digitiser.frameCounters(&counters), 0);
    // Three grabs have succeeded so far; frames that were flushed or dropped do not count as
    // delivered.
    EXPECT_EQ(counters.delivered, 3);
    // Frames pile up in the buffers while nobody grabs; parameter 10 says how many wait.
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(rig.digitiser.frameCounters(&counters), 0);
    EXPECT_EQ(counters.buffered, 4);
    UInt32 waiting = 0;
    ASSERT_EQ(rig.digitiser.getCameraParam(10, &waiting), 0);
    // The camera parameter must agree with the counter read just before.
    EXPECT_EQ(waiting, 4u);
    ASSERT_EQ(rig.digitiser.flushBuffers(), 0);
    ASSERT_EQ(rig.digitiser.getCameraParam(10, &waiting), 0);
    EXPECT_LE(waiting, 1u); // a new frame may have come since
}

TEST(SimCamera, UnpluggedGivesNoFrameAndTheFlagsSaySo) {
    Rig rig;
    ASSERT_EQ(rig.digitiser.open(), 0);
    World world(32, 1280, 960);
    rig.camera.setUnplugged(true);
    // No frame is a result of its own, apart from notResponding for a stalled camera and gone for
    // a closed simulator.
    EXPECT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::noFrame);
    UInt32 v = 0;
    EXPECT_NE(rig.digitiser.readRegister(0x100, &v), 0);
    // A failed read must also clear the value, so that a caller who ignores the error does not go
    // on with old data.
    EXPECT_EQ(v, 0u);
    UInt32 flags = 0;
    // The flags can still be read while the camera is unplugged, which lets a caller find out why
    // no frame came.
    ASSERT_EQ(rig.digitiser.getFlags(&flags), 0);
    EXPECT_TRUE(flags & kCameraFlagUnplugged);
    rig.camera.setUnplugged(false);
    // Plugging the camera back in is enough; the digitiser is not opened again.
    EXPECT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
    ASSERT_EQ(rig.digitiser.getFlags(&flags), 0);
    EXPECT_FALSE(flags & kCameraFlagUnplugged);
}

TEST(SimCamera, StalledIsNotRespondingAfterTheTimeOutAndRecovers) {
    Rig rig;
    ASSERT_EQ(rig.digitiser.open(), 0);
    World world(32, 1280, 960);
    rig.camera.setStalled(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::notResponding);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the grab really waited its second, with 10 ms allowed for the
    // clocks; the upper one catches a grab that hangs.
    EXPECT_GE(took, 990ms);
    EXPECT_LT(took, 3s);
    UInt32 flags = 0;
    ASSERT_EQ(rig.digitiser.getFlags(&flags), 0); // the digitiser still answers
    EXPECT_TRUE(flags & kCameraFlagStalled);
    rig.camera.setStalled(false);
    EXPECT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
}

TEST(SimCamera, SimulatorGoneIsGoneWithoutHangAndTheNextOpenReconnects) {
    const std::string path = socketPath();
    MachineSimulator board(mmcb198());
    SimStage stage(board, {5000, 4000});
    SimCameraOptions o;
    o.socketPath = path;
    // The camera is held by pointer so that it can be taken away and built again while board,
    // stage and digitiser live on.
    auto cam = std::make_unique<SimCamera>(board, stage, o);
    SimDigitiser digitiser(path);
    ASSERT_EQ(digitiser.open(), 0);
    World world(32, 1280, 960);
    ASSERT_EQ(digitiser.grab(world.w, 1s), GrabResult::frame);

    // Gone while a grab waits on a stalled camera: the wait ends at once.
    cam->setStalled(true);
    // The delay gives the grab below time to start waiting, so that stop() closes the connection
    // under it. The stall keeps a frame from ending the wait first.
    std::thread killer([&] {
        std::this_thread::sleep_for(200ms);
        cam->stop();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(digitiser.grab(world.w, 5s), GrabResult::gone);
    // The grab may wait up to 5 s, so an end within 2 s must come from the closed connection and
    // not from the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The thread uses cam by reference, so it has to be finished before cam is reset further down.
    killer.join();
    // Every later call fails at once.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(digitiser.grab(world.w, 5s), GrabResult::gone);
    UInt32 v = 0;
    EXPECT_EQ(digitiser.readRegister(0x100, &v), camera::kDigitiserFailed);
    EXPECT_NE(digitiser.open(), 0); // nobody listens
    // The limit covers all three calls together, the failed open included, so none of them may
    // wait for a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // Stopping the camera also removes its socket file, which leaves the path free for the next
    // one.
    EXPECT_FALSE(std::filesystem::exists(path));

    // The simulator comes back on the same path: the next open connects to it.
    cam.reset();
    // The old camera is destroyed before this line. Assignment alone would build the new one
    // first, and both would then exist at once on the same path.
    cam = std::make_unique<SimCamera>(board, stage, o);
    // The same digitiser object is used again: having lost its simulator must not keep it from a
    // new open.
    ASSERT_EQ(digitiser.open(), 0);
    EXPECT_EQ(digitiser.grab(world.w, 1s), GrabResult::frame);
}

TEST(SimCamera, GarbledRequestsAreRefusedAndTheServerGoesOn) {
    Rig rig;
    // A raw client is needed, as the digitiser itself would send well-formed requests.
    // SOCK_SEQPACKET keeps message borders, so one send arrives as one request.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", rig.camera.socketPath().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char junk[] = "not a request";
    // The 14 bytes include the closing zero. The answer must still be a full Reply that carries
    // the error.
    ASSERT_EQ(::send(fd, junk, sizeof junk, 0), ssize_t(sizeof junk));
    camera::simwire::Reply r;
    ASSERT_EQ(::recv(fd, &r, sizeof r, 0), ssize_t(sizeof r));
    EXPECT_EQ(r.status, std::int32_t(camera::simwire::Status::BadRequest));
    camera::simwire::Request q;
    // This request has the right size but an unknown operation. Its sequence number must come back
    // in the refusal, so that the sender can tell which request was refused.
    q.op = 99;
    q.seq = 7;
    ASSERT_EQ(::send(fd, &q, sizeof q, 0), ssize_t(sizeof q));
    ASSERT_EQ(::recv(fd, &r, sizeof r, 0), ssize_t(sizeof r));
    EXPECT_EQ(r.seq, 7u);
    EXPECT_EQ(r.status, std::int32_t(camera::simwire::Status::BadRequest));
    ::close(fd);
    ASSERT_EQ(rig.digitiser.open(), 0);
    World world(32, 1280, 960);
    // A second client opens and grabs after the two bad requests, which shows that the server has
    // survived them.
    EXPECT_EQ(rig.digitiser.grab(world.w, 1s), GrabResult::frame);
}

TEST(SimCamera, NoiseWhenAskedForIsRepeatableAndKeepsTheMean) {
    SimCameraOptions o;
    o.format = 0;
    o.noise = 3.0;
    o.noiseSeed = 7;
    // Two separate cameras with the same options: equal frames then depend on the seed and not on
    // anything they share.
    Rig a(o), b(o);
    ASSERT_EQ(a.digitiser.open(), 0);
    ASSERT_EQ(b.digitiser.open(), 0);
    World wa(32, 640, 480), wb(32, 640, 480);
    ASSERT_EQ(a.digitiser.grab(wa.w, 1s), GrabResult::frame);
    ASSERT_EQ(b.digitiser.grab(wb.w, 1s), GrabResult::frame);
    const cv::Mat clean = expectedFrame(a.camera.boardImage(), {5000, 4000}, 200, 640, 480);
    EXPECT_TRUE(sameBytes(wa.bgr(), wb.bgr())); // the same seed gives the same noise
    cv::Mat differs;
    // Both pictures are laid out as one channel because countNonZero takes nothing else. Of 640 *
    // 480 * 3 = 921600 values, more than 307200 must differ.
    cv::compare(wa.bgr().reshape(1), clean.reshape(1), differs, cv::CMP_NE);
    EXPECT_GT(cv::countNonZero(differs), int(clean.total())); // most of the channels moved
    const cv::Scalar m = cv::mean(wa.bgr()), want = cv::mean(clean);
    // Over 307200 pixels the noise should average out, so a larger shift would mean that it is not
    // centred on zero.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c], want[c], 0.3) << c;
}

TEST(SimCamera, TheConfiguredSimulatedBackEndIsInstalledAndGrabs) {
    Rig rig;
    camera::DigitiserConfig cfg;
    cfg.backEnd = camera::BackEnd::simulated;
    cfg.simSocket = rig.camera.socketPath();
    // This installs a digitiser for the whole program; the rig's own one stays closed and only the
    // rig's camera is used.
    ASSERT_EQ(camera::openConfiguredDigitiser(cfg), 0);
    ASSERT_TRUE(camera::hasDigitiser());
    camera::Digitiser& d = camera::currentDigitiser();
    EXPECT_EQ(d.frameFormat().width, 1280);
    World world(32, 1280, 960);
    EXPECT_EQ(d.grab(world.w, 1s), GrabResult::frame);
    EXPECT_TRUE(sameBytes(world.bgr(), expectedFrame(rig.camera.boardImage(), {5000, 4000}, 200, 1280, 960)));
    // Through the private channel as the facade speaks to it: the format inquiry register.
    camera::RequestBlock b;
    b.left = 0x100;
    ASSERT_EQ(d.privateRequest(camera::kReqReadRegister, &b), 0);
    EXPECT_EQ(UInt16(b.left), 0xE000);
    // The installed digitiser is global and would outlast the rig, so it is taken out before the
    // simulated camera behind it goes.
    camera::installDigitiser(nullptr);
}

TEST(SimCamera, TheCameraObjectProbesAndSetsTheSimulatedCamera) {
    for (int format : {0, 2}) {
        SCOPED_TRACE(format);
        SimCameraOptions o;
        o.format = format;
        Rig rig(o);
        camera::DigitiserConfig cfg;
        cfg.simSocket = rig.camera.socketPath();
        ASSERT_EQ(camera::openConfiguredDigitiser(cfg), 0);
        VDVideo video;
        video.setFWKind(1);
        Rect size{};
        // The probe sets the global isFWVideo to the kind it finds, 4 for the format 2 camera and
        // 1 for format 0, and fills in the size. The kind is then passed back to setFWKind()
        // before the camera is used.
        video.FWCurSize(&size);
        EXPECT_EQ(isFWVideo, format == 2 ? 4 : 1);
        EXPECT_EQ(size.right - size.left, format == 2 ? 1280 : 640);
        EXPECT_EQ(size.bottom - size.top, format == 2 ? 960 : 480);
        video.setFWKind(isFWVideo);
        // The shutter the facade falls back on is the camera's own 1/500 s: the picture stays.
        const UInt32 shutterBefore = rig.camera.registerValue(0x81C);
        if (format == 2) {
            EXPECT_EQ(video.SetShutter(0), 8);
            // Only the low 12 bits hold the shutter value; the bits above them may change without
            // touching the picture.
            EXPECT_EQ(rig.camera.registerValue(0x81C) & 0xFFF, shutterBefore & 0xFFF);
        }
        // Right and bottom serve as width and height here, which holds as long as the rectangle
        // starts at 0, 0.
        World world(32, size.right, size.bottom);
        ASSERT_EQ(camera::currentDigitiser().grab(world.w, 1s), GrabResult::frame);
        EXPECT_TRUE(sameBytes(
            world.bgr(), expectedFrame(rig.camera.boardImage(), {5000, 4000}, 200, size.right, size.bottom)));
        // The real gain goes to register 0x820, which the picture follows.
        video.setVDRealGain((format == 2 ? 20 : 2) + 64);
        EXPECT_EQ(rig.camera.registerValue(0x820) & 0xFFF, UInt32((format == 2 ? 20 : 2) + 64));
        camera::installDigitiser(nullptr);
        // Both the installed digitiser and the detected kind are global; they are cleared so that
        // the second round, and the tests after it, start without them.
        isFWVideo = 0;
    }
}

} // namespace
} // namespace q7n::sim
