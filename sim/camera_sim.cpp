/*
 * Plays a camera with its digitiser: a server thread answers requests on a local socket and leaves
 * the frames in shared memory. run polls the connections and serve reads one request; a grab picks
 * the frame number by the clock, waits until that frame is due, and render cuts the board at the
 * stage's position, lights, blurs and adds noise before the reply goes out. Registers, counters
 * and fault switches are shared with the public methods under one mutex, while the picture buffers
 * and the noise table belong to the server thread. The registers must be filled before the thread
 * starts, and stop must join it before the segment is unmapped.
 */
#include "sim/camera_sim.h"

#include "camera/sim_camera_wire.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/system/local_socket.h"
#include "sim/focus_blur.h"
#include "sim/sim_clock.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace q7n::sim {

namespace wire = q7n::camera::simwire;

namespace {

// One line of a shutter table: the exposure is 1/speed of a second at that register value.
// exposureFactor takes the first row that reaches the register, so the values must not fall from
// row to row.
struct ShutterRow {
    int speed;
    std::uint32_t value;
};

// The cameras' own shutter tables: a format 0 camera of the V500 type, a format 2 camera of the
// SX900 type.
constexpr ShutterRow kFormat0Shutter[] = {{2, 0x7F2},     {4, 0x7F8},     {8, 0x7FC},     {15, 0x7FE},
                                          {30, 0x800},    {125, 0x990},   {250, 0x9CF},   {500, 0x9EE},
                                          {750, 0x9F6},   {1000, 0x9FE},  {2000, 0xA06},  {4000, 0xA0A},
                                          {10000, 0xA0C}, {20000, 0xA0D}, {50000, 0xA0E}, {100000, 0xA0F}};
constexpr ShutterRow kFormat2Shutter[] = {{2, 0xA17},    {4, 0xA17},     {8, 0xA17},    {15, 0xA17},
                                          {30, 0xB22},   {125, 0xBED},   {250, 0xC0D},  {500, 0xC1D},
                                          {750, 0xC21},  {1000, 0xC25},  {2350, 0xC29}, {3333, 0xC2A},
                                          {5700, 0xC2B}, {10000, 0xC2C}, {20000, 0xC2D}};

constexpr std::uint32_t kControlOn = 0x82000000; // present, on, manual
// The gains set at power-on. exposureFactor counts them as a factor of 1, so the register defaults
// and the brightness scale must change together.
constexpr int kFormat0Gain = 2;
constexpr int kFormat2Gain = 20;
// Format, mode and rate registers hold their number in the top three bits: 0x40000000 is 2 and
// 0x60000000 is 3.
constexpr std::uint32_t kFormat0Code = 0x00000000;
constexpr std::uint32_t kFormat2Code = 0x40000000;
constexpr std::uint32_t kMode3 = 0x60000000;
constexpr std::uint32_t kMode2 = 0x40000000;

// Both limits must fit in 12 bits, or they would run into their neighbours: inquiry(0, 255) is
// 0x890000FF.
std::uint32_t inquiry(std::uint32_t min, std::uint32_t max) {
    return 0x89000000u | (min << 12) | max; // present, readable, manual
}

// The shutter's range: the camera's own, or `span` units about the power-on shutter.
std::uint32_t shutterInquiry(bool format2, std::uint32_t span) {
    if (span == 0) return format2 ? inquiry(0xA17, 0xC2D) : inquiry(0x7F2, 0xA0F);
    // The same values powerOn puts into register 0x81C, so the range lies about the power-on
    // shutter: a span of 16 in format 2 gives 0xC15 to 0xC25.
    const std::uint32_t at = format2 ? 0xC1D : 0x9EE;
    return inquiry(at - span / 2, at - span / 2 + span);
}

// Plain division rounds towards zero, which would map positions on both sides of 0 to one pixel:
// -1 / 500 is 0 in C++, while this gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Keeps the segment names of several cameras in one process apart. While it is still zero, the
// constructor also clears away segments of ended processes.
std::atomic<int> gSegmentCounter{0};

// Rounds to the nearest whole number, ties to even, as nearbyint does in the default rounding mode:
// adding and taking away 1.5 * 2^52 leaves no bits below the unit. Exact for |x| < 2^51, far beyond
// any lit value; unlike nearbyint it needs no library call for each channel of each pixel.
inline double roundHalfEven(double x) {
    // The sum must be evaluated as written: with floating-point reordering allowed, a compiler may
    // fold it back to x and the rounding is gone. 2.5 gives 2 and 3.5 gives 4.
    constexpr double kShift = 6755399441055744.0;
    return (x + kShift) - kShift;
}

// A channel lit from its source value already multiplied by the light.
inline std::uint8_t litScaled(double scaled, double noise) {
    // Clamped before the conversion, since turning an out-of-range double into a byte is
    // undefined: noise can push a dark channel below 0 and strong light a bright one above 255.
    return std::uint8_t(std::clamp(roundHalfEven(scaled + noise), 0.0, 255.0));
}

std::uint8_t lit(std::uint8_t v, double factor, double noise) {
    if (factor == 1.0 && noise == 0.0) return v;
    return litScaled(v * factor, noise);
}

// Walks the cut picture into the frame's 4-byte pixels (alpha first), turned by 180 degrees unless
// the digitiser turns frames back upright itself; `channels` writes the three colour bytes.
template <class Pixel = cv::Vec3b, class Channels>
void litFrame(const cv::Mat& cut, bool turn, int width, int height, std::uint8_t* out, Channels channels) {
    // Mirroring rows and columns together is the half turn: for a 640 by 480 frame without `turn`,
    // the first output pixel comes from row 479, column 639. `Pixel` must match the type of `cut`,
    // because ptr does not check it.
    for (int y = 0; y < height; ++y) {
        const int sy = turn ? y : height - 1 - y;
        const auto* src = cut.ptr<Pixel>(sy);
        std::uint8_t* dst = out + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            dst[0] = 0xFF;
            channels(src[turn ? x : width - 1 - x], dst);
            dst += 4;
        }
    }
}

// The radiance of a cut of a scene (albedo and surface cuts of one size) under the frame's lights,
// times the exposure: CV_32FC3, BGR.
void lightScene(const cv::Mat& albedo, const cv::Mat& surface, const FrameLights& lit, double exposure,
                cv::Mat& radiance) {
    // The factors of every finish and slope, once per frame; BGR order as the pixels are.
    std::array<std::array<cv::Vec3f, 91>, kFinishes> factors{};
    // A frame has far more pixels than the table has entries, so the light law is worked out here
    // once and the pixel loop just looks it up. The direction a surface faces takes no part.
    for (int finish = 0; finish < kFinishes; ++finish)
        for (int slope = 0; slope <= 90; ++slope) {
            // surfaceFactors answers red first while the pixels are blue first, hence the reversed
            // order below.
            const auto f = surfaceFactors(lit, Finish(finish), slope);
            factors[std::size_t(finish)][std::size_t(slope)] =
                cv::Vec3f(float(f[2] * exposure), float(f[1] * exposure), float(f[0] * exposure));
        }
    // Leaves the buffer in place when the size has not changed, so successive frames reuse it.
    radiance.create(albedo.rows, albedo.cols, CV_32FC3);
    for (int y = 0; y < albedo.rows; ++y) {
        const auto* a = albedo.ptr<cv::Vec3b>(y);
        const auto* s = surface.ptr<cv::Vec3b>(y);
        auto* r = radiance.ptr<cv::Vec3f>(y);
        // The finish and slope bytes may come from a picture file and hold any value, so both are
        // limited to the table.
        for (int x = 0; x < albedo.cols; ++x) {
            const cv::Vec3f& f =
                factors[std::min<std::size_t>(s[x][0], kFinishes - 1)][std::min<std::size_t>(s[x][1], 90)];
            // Not cut off at 255: a highlight keeps its full strength for the focus blur, and
            // litScaled limits it when the bytes are written.
            r[x] = cv::Vec3f(a[x][0] * f[0], a[x][1] * f[1], a[x][2] * f[2]);
        }
    }
}

} // namespace

// ---- pictures -----------------------------------------------------------------------------------

cv::Mat generatedBoardImage(int width, int height) {
    cv::Mat img(height, width, CV_8UC3, cv::Scalar(38, 104, 30)); // laminate green (BGR)
    // The fixed seed makes one build draw the same board each time. Adding, removing or moving a
    // draw changes what comes after it.
    std::mt19937 rng(20261213u);
    // The distribution needs lo <= hi. The IC bodies ask for the most room, up to width - 240 from
    // 40, so both sides should be at least 280 pixels.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Laminate weave: a faint fixed texture so that no two places look alike.
    for (int y = 0; y < height; ++y) {
        auto* row = img.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            // t runs from 0 to 15, so green moves from 104 to between 96 and 111, and blue from 38
            // to between 38 and 45; neither can wrap around.
            const int t = ((x * 7 + y * 13) ^ (x * y)) & 15;
            row[x][1] = std::uint8_t(row[x][1] + t - 8);
            row[x][0] = std::uint8_t(row[x][0] + ((x / 3 + y / 5) & 7));
        }
    }
    const cv::Scalar copper(70, 150, 205), tin(200, 200, 196), body(32, 30, 30), silk(235, 235, 235);
    // The number of features follows the area: 1200 by 1000 pixels get 20 traces, 30 chips, 3 IC
    // bodies and 6 vias.
    for (int i = 0; i < width * height / 60000; ++i) { // traces
        cv::Point a(uniform(0, width - 1), uniform(0, height - 1));
        // A coin toss makes the trace horizontal or vertical; it shares one coordinate with its
        // start.
        cv::Point b =
            uniform(0, 1) ? cv::Point(uniform(0, width - 1), a.y) : cv::Point(a.x, uniform(0, height - 1));
        cv::line(img, a, b, copper, uniform(3, 9), cv::LINE_8);
    }
    for (int i = 0; i < width * height / 40000; ++i) { // two-pad chips
        const int x = uniform(20, width - 60), y = uniform(20, height - 60);
        const int w = uniform(10, 40), h = uniform(8, 24);
        cv::rectangle(img, cv::Rect(x, y, w, h), tin, cv::FILLED);
        cv::rectangle(img, cv::Rect(x + w + uniform(8, 20), y, w, h), tin, cv::FILLED);
    }
    for (int i = 0; i < width * height / 400000; ++i) { // IC bodies with leads
        // The margins keep a body of up to 200 pixels and its 18-pixel leads inside the picture.
        const int x = uniform(40, width - 240), y = uniform(40, height - 240);
        const int w = uniform(80, 200), h = uniform(60, 200);
        for (int k = 8; k < w - 8; k += 16) {
            cv::rectangle(img, cv::Rect(x + k, y - 18, 8, 18), tin, cv::FILLED);
            cv::rectangle(img, cv::Rect(x + k, y + h, 8, 18), tin, cv::FILLED);
        }
        cv::rectangle(img, cv::Rect(x, y, w, h), body, cv::FILLED);
        cv::circle(img, cv::Point(x + 12, y + 12), 5, silk, cv::FILLED);
    }
    for (int i = 0; i < width * height / 200000; ++i) // vias
        cv::circle(img, cv::Point(uniform(0, width - 1), uniform(0, height - 1)), uniform(6, 14), copper,
                   cv::FILLED);
    for (int x = 0; x < width; x += 512) // silkscreen grid
        cv::line(img, cv::Point(x, 0), cv::Point(x, height - 1), silk, 2);
    for (int y = 0; y < height; y += 512) cv::line(img, cv::Point(0, y), cv::Point(width - 1, y), silk, 2);
    return img;
}

namespace {

// cutBoard into `out`, whose pixels are reused when it already has the frame's size: the camera's
// thread cuts one frame after another, and a fresh frame-sized buffer each time costs more than
// the cut itself (new pages to fault in and give back).
void cutBoardInto(const cv::Mat& board, StagePoint position, int resolution, int width, int height,
                  cv::Mat& out) {
    // Repeats the constructor's default, because cutBoard and litSceneFrame can be called without
    // a camera.
    if (resolution <= 0) resolution = 200;
    out.create(height, width, board.type());
    // A reused buffer still holds the previous frame, so it must be cleared. Places off the board
    // stay black in the picture, and flat matte in a cut of the surface.
    out.setTo(cv::Scalar(0, 0, 0));
    // At resolution 200, a position of 1000 is pixel 400. The product is taken in 64 bits so that
    // far positions do not overflow.
    const std::int64_t cx = floorDiv(std::int64_t(position.x) * resolution, 500);
    const std::int64_t cy = floorDiv(std::int64_t(position.y) * resolution, 500);
    // The position is the frame's centre: 640 pixels about column 400 begin at column 80.
    const std::int64_t left = cx - width / 2, top = cy - height / 2;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, board.cols);
    const std::int64_t y1 = std::min<std::int64_t>(top + height, board.rows);
    // When frame and board do not meet there is nothing to copy and the frame stays cleared. With
    // left at -100, board column 0 lands in frame column 100.
    if (x0 < x1 && y0 < y1) {
        const cv::Rect src(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
        board(src).copyTo(out(cv::Rect(int(x0 - left), int(y0 - top), src.width, src.height)));
    }
}

} // namespace

// Each call makes a new buffer, so the result is the caller's to keep, unlike the camera's reused
// cut.
cv::Mat cutBoard(const cv::Mat& board, StagePoint position, int resolution, int width, int height) {
    cv::Mat out;
    cutBoardInto(board, position, resolution, width, height, out);
    return out;
}

cv::Mat litSceneFrame(const BoardScene& scene, StagePoint position, int resolution, int width, int height,
                      const FrameLights& lights, double exposure) {
    cv::Mat albedo, surface, radiance;
    // Both cuts take the same position and size, so a pixel's colour and its surface stay together
    // for lightScene.
    cutBoardInto(scene.albedo(), position, resolution, width, height, albedo);
    cutBoardInto(scene.surface(), position, resolution, width, height, surface);
    lightScene(albedo, surface, lights, exposure, radiance);
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const auto* r = radiance.ptr<cv::Vec3f>(y);
        auto* o = out.ptr<cv::Vec3b>(y);
        // The frame stays upright and blue first, without the blur, noise and half turn that the
        // camera's own frames can have.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) o[x][c] = litScaled(r[x][c], 0.0);
    }
    return out;
}

double exposureFactor(int format, std::uint32_t gainRegister, std::uint32_t shutterRegister,
                      int gainDoubling) {
    // Gain is measured from the power-on value and doubles every gainDoubling steps: in format 2
    // with 64 steps, register 84 gives 2 and register 20 gives 1.
    const int g0 = format == 2 ? kFormat2Gain : kFormat0Gain;
    const int g = int(gainRegister & 0xFFF);
    const double gain =
        g == g0 ? 1.0 : std::exp2(double(g - g0) / double(gainDoubling > 0 ? gainDoubling : 64));
    // The upper bits hold the control flags and must not reach the comparison with the table.
    const std::uint32_t s = shutterRegister & 0xFFF;
    int speed = 0;
    auto pick = [&](const auto& table) {
        // A register beyond the table's end keeps this, the shortest exposure.
        speed = std::end(table)[-1].speed;
        // A value between two rows takes the next faster one: in format 0, 0x9D0 lies just above
        // the row of 1/250 and counts as 1/500.
        for (const ShutterRow& row : table)
            if (row.value >= s) {
                speed = row.speed;
                break;
            }
    };
    if (format == 2)
        pick(kFormat2Shutter);
    else
        pick(kFormat0Shutter);
    // Exposure is relative to 1/500 s, so 1/250 doubles the light and 1/1000 halves it.
    const double shutter = speed == 500 ? 1.0 : 500.0 / speed;
    return gain * shutter;
}

// ---- the server ---------------------------------------------------------------------------------

struct SimCamera::Impl {
    // Members are built in the order they are declared: options comes before random, so the seed
    // is read from the member and not from the moved-from argument.
    Impl(MachineSimulator& b, SimStage s, SimCameraOptions o)
        : board(b), stage(std::move(s)), options(std::move(o)), lights(b), random(options.noiseSeed) {}

    void powerOn();
    void run();
    void serve(int fd);
    void reply(int fd, const wire::Reply& r);
    bool grab(wire::Reply& r);
    void privateRequest(const wire::Request& q, wire::Reply& r);
    bool readRegister(std::uint32_t offset, std::uint32_t& value) const;
    void writeRegister(std::uint32_t offset, std::uint32_t value);
    bool readParameter(int number, std::uint32_t& value) const;
    bool writeParameter(int number, std::uint32_t value);
    // at() throws when the register is missing, so powerOn must have run. The caller holds the
    // mutex, as for the other readers of regs.
    int currentFormat() const { return regs.at(0x608) == kFormat2Code ? 2 : 0; }
    void frameSize(int& w, int& h) const;
    std::int64_t frameMicros() const;
    // Frames completed since t0; the caller holds the mutex. At 30 frames a second the period is
    // 33333 microseconds, so 100000 microseconds make 3 frames.
    std::int64_t producedLocked(std::int64_t now) const { return (now - t0) / frameMicros(); }
    // Frame numbers are multiples of the period from t0. When the period or the format changes,
    // old numbers no longer match a time, so counting begins again.
    void restartClockLocked() {
        t0 = monotonicMicros();
        lastTaken = 0;
    }
    bool sleepUntil(std::int64_t due); // false when stopping
    void render(int width, int height);
    void renderScene(int width, int height, std::uint32_t gain, std::uint32_t shutter, bool turn, int format);
    FrameLights lightsForFrame();
    // The noise table, made at the first noisy frame, and the next pixel's three picks from it.
    void prepareNoise();
    // Steps the generator's state, which must not be zero: zero would map to itself and repeat one
    // pick for good.
    std::uint64_t nextPick() {
        // xorshift64*: three 16-bit indices from the high bits of one step.
        pick ^= pick >> 12;
        pick ^= pick << 25;
        pick ^= pick >> 27;
        return pick * 0x2545F4914F6CDD1DULL;
    }

    MachineSimulator& board;
    SimStage stage;
    SimCameraOptions options;
    SimLights lights;
    std::function<double()> focusDistance_;
    // Copies the function under the mutex so that the caller runs it unlocked; it may then take
    // its time or call back into the camera without a deadlock.
    std::function<double()> focusDistance() {
        std::lock_guard lock(mutex);
        return focusDistance_;
    }
    BoardScene scene;
    bool flatScene = true; // seen as its picture: the frame is the picture times the light
    cv::Mat cutBuffer;     // the frame being rendered, cut from the board; the serving thread's alone
    cv::Mat surfaceCut;    // the same for the scene's surfaces
    cv::Mat radiance;      // a scene's frame lit, before the focus blur and the noise
    std::string segmentName;
    std::uint8_t* segment = nullptr;
    int listenFd = -1;
    // An eventfd that stop writes once and nobody reads, so it stays readable and a later poll on
    // it also returns at once.
    int wakeFd = -1;
    std::vector<int> clients; // server thread only, until stop

    // Guards the registers, switches and counters below it, down to renderedFrame. It is not held
    // while waiting for a frame or rendering, so the public methods are not kept waiting for a
    // frame time.
    mutable std::mutex mutex;
    std::map<std::uint32_t, std::uint32_t> regs;
    bool unplugged = false;
    bool stalled = false;
    // Frames still to be skipped on request; each delivered grab uses up one.
    int drops = 0;
    bool turned = false; // the digitiser turns frames back upright
    // The low half can be replaced by request 106. The unplugged and stalled marks are added when
    // the flags are read and are not stored here.
    std::uint32_t flags = 0;
    std::uint32_t lost = 0;
    std::uint32_t delivered = 0;
    int buffers = 4;
    std::int64_t t0 = 0;
    // Number of the last frame handed out, skipped or flushed; the next grab begins with the one
    // after it.
    std::int64_t lastTaken = 0;
    std::int64_t lastFrameMicros = 0;
    // The DOAL flip-flop: the number of the frame being rendered and the phase skew (the fault
    // switch, thrown from any thread).
    std::int64_t renderedFrame = 0;
    std::atomic<int> doalSkew{0};
    std::atomic<int> connectionCount{0};
    std::mt19937 random;
    static constexpr std::size_t kNoiseTableSize = 0x10000;
    std::vector<double> noiseTable; // the serving thread's alone, made at the first noisy frame
    std::uint64_t pick = 0;

    std::atomic<bool> stopping{false};
    // Guarded by stopMutex and makes a second stop do nothing, while `stopping` is what the server
    // thread watches.
    bool stopped = false;
    std::mutex stopMutex;
    std::thread thread;
};

// Replaces the whole register map; the caller holds the mutex. The entries 0x600, 0x604 and 0x608
// are read with at() elsewhere and must stay in the list.
void SimCamera::Impl::powerOn() {
    const bool f2 = options.format == 2;
    regs = {
        {0x100, f2 ? 0xE0000000u : 0x80000000u}, // formats 0 (and 1, 2)
        {0x180, 0x50000000u},                    // format 0: modes 1 and 3
        {0x184, f2 ? 0x40000000u : 0u},
        {0x188, f2 ? 0x20000000u : 0u}, // format 2: mode 2
        {0x400, 0x00001000u},           // one-shot
        {0x404, 0xB7800000u}, // brightness, sharpness, white balance, saturation, gamma, shutter, gain
        {0x408, 0u},          // no zoom, pan, tilt
        {0x500, inquiry(0, 255)},
        {0x508, inquiry(0, 255)},
        {0x50C, inquiry(0, 255)},
        {0x514, inquiry(0, 255)},
        {0x518, inquiry(0, 255)},
        {0x51C, shutterInquiry(f2, options.shutterSpan)},
        {0x520, inquiry(0, 511)},
        {0x600, f2 ? 0x60000000u : 0x80000000u}, // 15 or 30 frames a second
        {0x604, f2 ? kMode2 : kMode3},
        {0x608, f2 ? kFormat2Code : kFormat0Code},
        {0x60C, 0x00000000u},
        {0x614, 0x00000000u},
        {0x61C, 0x00000000u},
        {0x800, kControlOn | 128},
        {0x808, kControlOn | 128},
        {0x80C, kControlOn | (128u << 12) | 128u},
        {0x814, kControlOn | 128},
        {0x818, kControlOn | 128},
        {0x81C, kControlOn | (f2 ? 0xC1Du : 0x9EEu)}, // 1/500 s
        {0x820, kControlOn | std::uint32_t(f2 ? kFormat2Gain : kFormat0Gain)},
    };
    // Comes after the registers, so that frame 1 is due one period of the new rate from now.
    restartClockLocked();
}

void SimCamera::Impl::frameSize(int& w, int& h) const {
    if (currentFormat() == 2) {
        w = 1280;
        h = 960;
        return;
    }
    // The power-on mode 3 and the higher ones fall to the default, 640 by 480.
    switch (regs.at(0x604) >> 29) { // the modes of format 0
    case 0:
        w = 160;
        h = 120;
        break;
    case 1:
        w = 320;
        h = 240;
        break;
    default:
        w = 640;
        h = 480;
        break;
    }
}

std::int64_t SimCamera::Impl::frameMicros() const {
    // Rate code n in the top three bits: 1.875 x 2^n frames a second.
    const int code = int(std::min<std::uint32_t>(regs.at(0x600) >> 29, 5));
    // Code 3 gives 66666 and code 4 gives 33333 microseconds. The limit of 5, 60 frames a second,
    // keeps the period well above zero, which producedLocked divides by.
    return std::int64_t(1e6 / (1.875 * double(1 << code)));
}

// The result tells whether the offset lies in the register space, not whether the register exists:
// an unlisted one inside it reads as 0 and still succeeds.
bool SimCamera::Impl::readRegister(std::uint32_t offset, std::uint32_t& value) const {
    auto it = regs.find(offset);
    value = it == regs.end() ? 0 : it->second;
    return offset >= 0x100 && offset <= 0x8FF;
}

// The caller holds the mutex. Refused writes are silent; a client learns of them by reading the
// register back.
void SimCamera::Impl::writeRegister(std::uint32_t offset, std::uint32_t value) {
    if (offset < 0x600 || offset > 0x8FF) return; // inquiry space: fixed
    if (offset == 0x608) {
        // A format the camera does not have is ignored and the running one goes on.
        if (value != kFormat0Code && !(value == kFormat2Code && options.format == 2)) return;
        if (value != regs[0x608]) {
            regs[0x608] = value;
            // Mode and rate go back to the new format's own power-on values, since those of the
            // other format may not exist in it. Writing the format already set leaves them and the
            // clock alone.
            regs[0x604] = value == kFormat2Code ? kMode2 : kMode3;
            regs[0x600] = value == kFormat2Code ? 0x60000000u : 0x80000000u;
            restartClockLocked();
        }
        return;
    }
    if (offset == 0x604 || offset == 0x600) {
        // Just the top three bits count. Writing the value already set does not restart the clock,
        // so frame numbers run on.
        if ((value & 0xE0000000u) != regs[offset]) {
            regs[offset] = value & 0xE0000000u;
            restartClockLocked();
        }
        return;
    }
    // The top bit is mirrored into the flags that request 105 reports; the register itself is
    // stored below as well.
    if (offset == 0x614) {
        if (value & 0x80000000u)
            flags |= kCameraFlagIsochronous;
        else
            flags &= ~kCameraFlagIsochronous;
    }
    regs[offset] = value;
}

bool SimCamera::Impl::readParameter(int number, std::uint32_t& value) const {
    int w = 0, h = 0;
    frameSize(w, h);
    switch (number) {
    case 1:
        value = regs.at(0x608);
        return true;
    case 2:
        value = regs.at(0x604) >> 29;
        return true;
    case 3:
        value = regs.at(0x600);
        return true;
    case 4:
        value = std::uint32_t(w) * 2;
        return true; // bytes per packet: one line of 4:2:2
    case 5:
        value = std::uint32_t(h);
        return true; // packets per frame
    case 6:
        value = std::uint32_t(w);
        return true;
    case 7:
        value = std::uint32_t(h);
        return true;
    case 8:
        value = std::uint32_t(buffers);
        return true;
    case 10: {
        // Frames finished but not taken. More than `buffers` cannot wait, as grab drops the oldest
        // beyond that number.
        const std::int64_t waiting = producedLocked(monotonicMicros()) - lastTaken;
        value = std::uint32_t(std::clamp<std::int64_t>(waiting, 0, buffers));
        return true;
    }
    default:
        return false;
    }
}

// False means refused with nothing changed. Format, mode and rate go through writeRegister, so
// they restart the clock under the same conditions as a register write.
bool SimCamera::Impl::writeParameter(int number, std::uint32_t value) {
    switch (number) {
    case 1:
        if (value != kFormat0Code && !(value == kFormat2Code && options.format == 2)) return false;
        writeRegister(0x608, value);
        return true;
    case 2:
        if (value > 7) return false;
        // The parameter is the plain mode number and the register wants it in its top bits: 3
        // becomes 0x60000000.
        writeRegister(0x604, value << 29);
        return true;
    case 3:
        // Codes above 5 have no rate of their own in frameMicros and are refused here.
        if ((value >> 29) > 5) return false;
        writeRegister(0x600, value);
        return true;
    case 8:
        // At least one buffer must remain, since grab works out the oldest frame kept from this
        // number.
        if (value < 1 || value > 16) return false;
        buffers = int(value);
        return true;
    default:
        return false;
    }
}

bool SimCamera::Impl::sleepUntil(std::int64_t due) {
    for (;;) {
        if (stopping) return false;
        const std::int64_t now = monotonicMicros();
        if (now >= due) return true;
        // Waits on wakeFd instead of sleeping, so that stop ends the wait at once. The time is
        // rounded up to whole milliseconds: a remainder of 1 microsecond would otherwise poll with
        // a timeout of 0 and spin. An early return just goes round the loop again.
        pollfd p{wakeFd, POLLIN, 0};
        ::poll(&p, 1, int((due - now + 999) / 1000));
    }
}

void SimCamera::Impl::render(int width, int height) {
    std::uint32_t gain = 0, shutter = 0, balance = 0;
    bool turn = false;
    int format = 0;
    {
        // Copies the settings and lets go of the lock before the slow work; a register written
        // during rendering shows in the next frame.
        std::lock_guard lock(mutex);
        gain = regs[0x820];
        shutter = regs[0x81C];
        balance = regs[0x80C];
        turn = turned;
        format = options.format; // the camera's own gain and shutter scales, whatever format it runs
    }
    if (!flatScene) {
        renderScene(width, height, gain, shutter, turn, format);
        return;
    }
    cutBoardInto(scene.albedo(), stage.position(), options.resolution, width, height, cutBuffer);
    // A second header on the same pixels. Assigning the blurred picture replaces this header
    // alone, and cutBuffer keeps its memory for the next frame.
    cv::Mat cut = cutBuffer;
    if (std::function<double()> distance = focusDistance()) cut = defocus(cut, distance());
    const auto light = diffuseFactors(lightsForFrame());
    const double exposure = exposureFactor(format, gain, shutter, options.gainDoubling);
    // Held red first like the light, while the pixels are blue first; the channel writers below
    // therefore pair f[0] with p[2].
    double f[3];
    for (int c = 0; c < 3; ++c) f[c] = light[std::size_t(c)] * exposure;
    // 128 is neutral and is what powerOn sets. The low 12 bits scale red and the next 12 scale
    // blue: 160 gives a factor of 1.25.
    if (options.whiteBalance) {
        f[0] *= double(balance & 0xFFF) / 128.0;
        f[2] *= double((balance >> 12) & 0xFFF) / 128.0;
    }
    const bool noisy = options.noise > 0;
    // One frame place serves all connections. The reply goes out after the frame is complete, and
    // the next grab from any client overwrites it.
    std::uint8_t* out = segment + wire::kFrameOffset;
    if (!noisy) {
        // Without noise a channel's value depends on its source value alone: one table per channel
        // of the 256 results gives the same bytes as lighting each pixel on its own.
        std::array<std::array<std::uint8_t, 256>, 3> table{};
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                table[std::size_t(c)][std::size_t(v)] = lit(std::uint8_t(v), f[c], 0.0);
        litFrame(cut, turn, width, height, out, [&](const cv::Vec3b& p, std::uint8_t* dst) {
            dst[1] = table[0][p[2]];
            dst[2] = table[1][p[1]];
            dst[3] = table[2][p[0]];
        });
        return;
    }
    prepareNoise();
    // Each channel's source values times its light, once per frame instead of once per pixel.
    std::array<std::array<double, 256>, 3> scaled{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) scaled[std::size_t(c)][std::size_t(v)] = v * f[c];
    const double* noiseAt = noiseTable.data();
    litFrame(cut, turn, width, height, out, [&](const cv::Vec3b& p, std::uint8_t* dst) {
        // One draw serves three channels. A 16-bit index cannot leave the table of 0x10000
        // entries, so the two sizes belong together; the lowest 16 bits, the weakest of this
        // generator, are left out.
        const std::uint64_t r = nextPick();
        dst[1] = litScaled(scaled[0][p[2]], noiseAt[r >> 48]);
        dst[2] = litScaled(scaled[1][p[1]], noiseAt[(r >> 32) & 0xFFFF]);
        dst[3] = litScaled(scaled[2][p[0]], noiseAt[(r >> 16) & 0xFFFF]);
    });
}

// Three normal draws per pixel cost most of a noisy frame: the draws are made once, into a table
// of the noise's distribution, and each channel takes one of them at random.
void SimCamera::Impl::prepareNoise() {
    // The table is kept for the camera's life, so a later change of the noise option would have no
    // effect. Callers come here with noise above 0, as the normal distribution requires.
    if (!noiseTable.empty()) return;
    std::normal_distribution<double> noise(0.0, options.noise);
    noiseTable.resize(kNoiseTableSize);
    for (double& n : noiseTable) n = noise(random);
    // The 1 set in the lowest bit keeps the state of nextPick from being zero. The same seed gives
    // the same table and the same run of picks.
    pick = (std::uint64_t(random()) << 32 | random()) | 1;
}

// A scene with specular or sloped surfaces: each pixel's light by its surface, the focus blur on
// the lit frame (the blur spreads what the camera sees, highlights with it), then the noise.
void SimCamera::Impl::renderScene(int width, int height, std::uint32_t gain, std::uint32_t shutter, bool turn,
                                  int format) {
    cutBoardInto(scene.albedo(), stage.position(), options.resolution, width, height, cutBuffer);
    cutBoardInto(scene.surface(), stage.position(), options.resolution, width, height, surfaceCut);
    // Lights the sharp cut first and blurs afterwards. Blurring albedo and surface instead would
    // mix finish and slope bytes into surfaces that are not on the board.
    lightScene(cutBuffer, surfaceCut, lightsForFrame(),
               exposureFactor(format, gain, shutter, options.gainDoubling), radiance);
    cv::Mat seen = radiance;
    // Rebinds `seen` alone, so the radiance buffer stays for the next frame.
    if (std::function<double()> distance = focusDistance()) seen = defocus(radiance, distance());
    std::uint8_t* out = segment + wire::kFrameOffset;
    if (options.noise <= 0) {
        // Radiance is floating point, so the 256-entry tables of the flat path do not apply; the
        // pixel type must be Vec3f to match CV_32FC3.
        litFrame<cv::Vec3f>(seen, turn, width, height, out, [](const cv::Vec3f& p, std::uint8_t* dst) {
            dst[1] = litScaled(p[2], 0.0);
            dst[2] = litScaled(p[1], 0.0);
            dst[3] = litScaled(p[0], 0.0);
        });
        return;
    }
    prepareNoise();
    const double* noiseAt = noiseTable.data();
    litFrame<cv::Vec3f>(seen, turn, width, height, out, [&](const cv::Vec3f& p, std::uint8_t* dst) {
        // Splits a draw over the three channels just as the flat path does.
        const std::uint64_t r = nextPick();
        dst[1] = litScaled(p[2], noiseAt[r >> 48]);
        dst[2] = litScaled(p[1], noiseAt[(r >> 32) & 0xFFFF]);
        dst[3] = litScaled(p[0], noiseAt[(r >> 16) & 0xFFFF]);
    });
}

// The lights of the frame being rendered: with the DOAL flip-flop on, odd frames (counting the
// skew) are DOAL-lit.
FrameLights SimCamera::Impl::lightsForFrame() {
    const LightState state = lights.state();
    std::int64_t frame = 0;
    {
        std::lock_guard lock(mutex);
        // grab sets this before it waits and renders, so it is the number the client gets in the
        // reply.
        frame = renderedFrame;
    }
    // With a skew of 1, frame 6 counts as 7 and is DOAL-lit. doalLit repeats this sum and must
    // change with it.
    return frameLights(state, ((frame + doalSkew.load()) & 1) != 0);
}

// Takes the next frame; false when no reply is to be sent (stalled, or the server stops).
bool SimCamera::Impl::grab(wire::Reply& r) {
    int width = 0, height = 0;
    std::int64_t due = 0;
    {
        // The frame is chosen and counted in one locked step; waiting and rendering follow without
        // the lock.
        std::lock_guard lock(mutex);
        if (unplugged) {
            r.status = std::int32_t(wire::Status::NoCamera);
            return true;
        }
        // The request is dropped for good: ending the stall later does not answer it.
        if (stalled) return false;
        const std::int64_t produced = producedLocked(monotonicMicros());
        std::int64_t next = lastTaken + 1;
        // With 10 frames produced, 4 buffers and frame 3 taken last, frames 7 to 10 are still
        // kept: 4, 5 and 6 are counted as lost and the grab gets 7.
        const std::int64_t oldestKept = produced - buffers + 1;
        if (next < oldestKept) {
            lost += std::uint32_t(oldestKept - next);
            next = oldestKept;
        }
        // One frame is dropped per grab, so a larger count spreads over as many deliveries, each
        // showing a gap in the frame numbers.
        if (drops > 0) {
            --drops;
            ++lost;
            ++next;
        }
        lastTaken = next;
        ++delivered;
        // A frame still buffered has a due time in the past and is delivered without waiting; one
        // not yet produced makes the client wait for the rest of its period.
        due = t0 + next * frameMicros();
        lastFrameMicros = due;
        frameSize(width, height);
        r.frameNumber = std::uint32_t(next);
        renderedFrame = next;
        r.format = std::uint32_t(currentFormat());
    }
    // The single server thread waits here, so requests from other connections stay queued until
    // this frame is done.
    if (!sleepUntil(due)) return false;
    render(width, height);
    r.width = std::uint32_t(width);
    r.height = std::uint32_t(height);
    r.status = std::int32_t(wire::Status::Ok);
    return true;
}

void SimCamera::Impl::privateRequest(const wire::Request& q, wire::Reply& r) {
    // The answer starts as a copy of the question, so words that a request does not set come back
    // as sent. The names below refer to the reply's block: writing one of them loses the input it
    // held.
    std::copy(std::begin(q.block), std::end(q.block), std::begin(r.block));
    std::int16_t& top = r.block[0];
    std::int16_t& left = r.block[1];
    std::int16_t& bottom = r.block[2];
    std::int16_t& right = r.block[3];
    // A 32-bit value travels as two signed 16-bit words: 0x82000014 splits into 0x8200 and 0x0014.
    auto hi = [](std::uint32_t v) { return std::int16_t(std::uint16_t(v >> 16)); };
    auto lo = [](std::uint32_t v) { return std::int16_t(std::uint16_t(v & 0xFFFF)); };
    // Passing through the unsigned type stops a negative low word from spreading its sign over the
    // high half.
    auto join = [](std::int16_t h, std::int16_t l) {
        return (std::uint32_t(std::uint16_t(h)) << 16) | std::uint16_t(l);
    };
    // Held for the whole request, as the register and parameter functions called below expect.
    std::lock_guard lock(mutex);
    r.status = std::int32_t(wire::Status::Ok);
    // Requests the digitiser answers without the camera.
    switch (q.code) {
    case 10:
        top = hi(lost);
        bottom = lo(lost);
        return;
    case 102:
        turned = left != 0;
        return;
    case 103:
        left = -1;
        return;
    // The delivered count is cut to 16 bits and starts again at 0 after 65535. The time is the
    // last frame's due time in milliseconds of the monotonic clock.
    case 104: {
        const std::int64_t waiting = producedLocked(monotonicMicros()) - lastTaken;
        left = std::int16_t(std::uint16_t(delivered));
        right = std::int16_t(std::clamp<std::int64_t>(waiting, 0, buffers));
        const auto ms = std::uint32_t(lastFrameMicros / 1000);
        top = hi(ms);
        bottom = lo(ms);
        return;
    }
    case 105: {
        const std::uint32_t f =
            flags | (unplugged ? kCameraFlagUnplugged : 0) | (stalled ? kCameraFlagStalled : 0);
        top = hi(f);
        bottom = lo(f);
        return;
    }
    // Replaces the low 16 flags and keeps the high half, whatever the client sent there.
    case 106:
        flags = (flags & 0xFFFF0000u) | (join(top, bottom) & 0xFFFFu);
        return;
    default:
        break;
    }
    // The requests below need the camera; those above were answered although it is unplugged.
    if (unplugged) {
        r.status = std::int32_t(wire::Status::NoCamera);
        return;
    }
    switch (q.code) {
    case 1: {
        // Scales the gain from the register's range to 16 bits: of 511 steps, 20 becomes 2565, and
        // request 2 turns 2565 back into 20. The cap at 65534 keeps full gain from reading as -1,
        // which other requests answer.
        const std::uint32_t g = regs[0x820] & 0xFFF, max = regs[0x520] & 0xFFF;
        left = lo(std::uint32_t(std::min<double>(65534.0, std::floor(g * 65535.0 / max + 0.5))));
        return;
    }
    case 2: {
        const std::uint32_t max = regs[0x520] & 0xFFF;
        const auto v = std::uint32_t(std::uint16_t(left));
        writeRegister(0x820, kControlOn | std::uint32_t(std::floor(v * double(max) / 65535.0 + 0.5)));
        return;
    }
    case 3:
    case 5:
        left = -1;
        return; // no zoom, no focus
    case 4:
    case 6:
    case 7:
        r.status = std::int32_t(wire::Status::NotServed);
        return;
    case 8: {
        // Passes over the frames already finished, so the next grab waits for a new one. They are
        // not counted as lost; max keeps the number from going backwards.
        lastTaken = std::max(lastTaken, producedLocked(monotonicMicros()));
        top = left = bottom = right = 0;
        return;
    }
    case 100: {
        std::uint32_t v = 0;
        // The offset arrives in `left` and is read as unsigned. The value goes back in `left` and
        // `right`, unlike the parameter requests, which use `top` and `bottom`.
        if (!readRegister(std::uint32_t(std::uint16_t(left)), v))
            r.status = std::int32_t(wire::Status::NotServed);
        left = hi(v);
        right = lo(v);
        return;
    }
    case 101: {
        const auto offset = std::uint32_t(std::uint16_t(left));
        writeRegister(offset, join(top, bottom));
        // Reads back what the register now holds, so after an ignored write the client sees the
        // old value.
        std::uint32_t v = 0;
        if (!readRegister(offset, v)) r.status = std::int32_t(wire::Status::NotServed);
        left = hi(v);
        right = lo(v);
        return;
    }
    case 107: {
        std::uint32_t v = 0;
        if (!readParameter(left, v)) return; // left keeps the number: refused
        top = hi(v);
        bottom = lo(v);
        left = 0;
        return;
    }
    case 108:
        // As in request 107, 0 in `left` means done and the unchanged number means refused; the
        // status stays Ok in both cases.
        if (writeParameter(left, join(top, bottom))) left = 0;
        return;
    default:
        r.status = std::int32_t(wire::Status::NotServed);
        return;
    }
}

// Does not block and raises no signal: a client that has gone or does not read loses its reply,
// and the server goes on. A closed connection is noticed in serve.
void SimCamera::Impl::reply(int fd, const wire::Reply& r) {
    (void)::send(fd, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SimCamera::Impl::serve(int fd) {
    wire::Request q;
    // The socket keeps message boundaries, so one recv takes one request and a short message shows
    // as a smaller n.
    const ssize_t n = ::recv(fd, &q, sizeof q, MSG_DONTWAIT);
    // 0 means the client closed the connection. After EAGAIN or EINTR it stays open and the next
    // poll tries again.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(fd);
        clients.erase(std::remove(clients.begin(), clients.end(), fd), clients.end());
        --connectionCount;
        return;
    }
    if (n < 0) return;
    wire::Reply r;
    // Returned in error replies too, so the client can match an answer to its request.
    r.seq = q.seq;
    if (std::size_t(n) != sizeof q || q.magic != wire::kMagic) {
        r.status = std::int32_t(wire::Status::BadRequest);
        reply(fd, r);
        return;
    }
    switch (wire::Op(q.op)) {
    case wire::Op::Hello: {
        // An unplugged camera still tells its size and segment, so a client can map the memory
        // before the camera comes back.
        std::lock_guard lock(mutex);
        int w = 0, h = 0;
        frameSize(w, h);
        r.width = std::uint32_t(w);
        r.height = std::uint32_t(h);
        r.format = std::uint32_t(currentFormat());
        r.block[0] = std::int16_t(regs.at(0x604) >> 29); // the mode
        std::snprintf(r.segment, sizeof r.segment, "%s", segmentName.c_str());
        r.segmentSize = wire::kSegmentSize;
        r.status = std::int32_t(unplugged ? wire::Status::NoCamera : wire::Status::Ok);
        break;
    }
    case wire::Op::Grab:
        if (!grab(r)) return;
        break;
    case wire::Op::Private:
        privateRequest(q, r);
        break;
    default:
        r.status = std::int32_t(wire::Status::BadRequest);
        break;
    }
    reply(fd, r);
}

void SimCamera::Impl::run() {
    while (!stopping) {
        // Rebuilt for each round because clients come and go: entry 0 is the wake-up, entry 1 the
        // listening socket, and the clients follow from 2.
        std::vector<pollfd> fds;
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        for (int c : clients) fds.push_back({c, POLLIN, 0});
        // An interrupted poll goes on with the zero revents set above and so serves nobody this
        // round.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
        if (stopping) break;
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c >= 0) {
                clients.push_back(c);
                ++connectionCount;
            }
        }
        // Walks the polled list and not `clients`, which serve may shorten when a connection ends.
        // A client accepted just now is not in the list and has its turn in the next round.
        for (std::size_t i = 2; i < fds.size() && !stopping; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) serve(fds[i].fd);
    }
}

// ---- the public face ----------------------------------------------------------------------------

SimCamera::SimCamera(MachineSimulator& board, SimStage stage, SimCameraOptions options)
    : impl_(std::make_unique<Impl>(board, std::move(stage), std::move(options))) {
    Impl& m = *impl_;
    if (m.options.format != 0 && m.options.format != 2)
        throw std::runtime_error("simulated camera: format must be 0 or 2");
    if (m.options.resolution <= 0) m.options.resolution = 200;
    if (m.options.boardImagePath.empty()) {
        if (!m.options.boardSurfacePath.empty())
            throw std::runtime_error("simulated camera: a board surface needs its board picture");
        // Drawn once per process and shared by its cameras: the scene refers to these pixels
        // without copying them.
        static const cv::Mat generated = generatedBoardImage();
        m.scene = BoardScene::fromPicture(generated);
    } else {
        try {
            m.scene = readScene(m.options.boardImagePath, m.options.boardSurfacePath);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("simulated camera: ") + e.what());
        }
    }
    // Worked out once, because it scans the whole surface; the scene does not change after this.
    m.flatScene = m.scene.flatMatte();
    sockaddr_un addr{};
    // Checked before anything is created, so there is nothing to take back when it fails.
    if (!localSocketAddress(m.options.socketPath, addr))
        throw std::runtime_error("simulated camera: no usable socket path");

    // What simulators killed before they could remove their segments left behind goes first.
    if (gSegmentCounter == 0) q7n::sharemem::removeSegmentsOfEndedProcesses("/q7nSimCamera.", '.');
    m.segmentName = "/q7nSimCamera." + std::to_string(::getpid()) + "." + std::to_string(gSegmentCounter++);
    if (createSharedMemory(m.segmentName.c_str(), wire::kSegmentSize) != 0)
        throw std::system_error(errno, std::generic_category(), "simulated camera: shared memory");
    m.segment = static_cast<std::uint8_t*>(mapSharedMemory(m.segmentName.c_str(), wire::kSegmentSize));
    if (!m.segment) {
        // The segment already exists under its name here and would outlive the process if it were
        // not removed.
        sharemem_unlink(m.segmentName.c_str());
        throw std::system_error(errno, std::generic_category(), "simulated camera: shared memory");
    }
    // The destructor does not run when a constructor throws, so the steps done so far are undone
    // here. errno is saved first, as the clean-up calls may change it.
    auto fail = [&](const char* what) {
        const int e = errno;
        if (m.listenFd >= 0) ::close(m.listenFd);
        if (m.wakeFd >= 0) ::close(m.wakeFd);
        sharemem_unmap(m.segment, wire::kSegmentSize);
        sharemem_unlink(m.segmentName.c_str());
        throw std::system_error(e, std::generic_category(), what);
    };
    m.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.wakeFd < 0) fail("simulated camera: eventfd");
    // Non-blocking, so accept4 returns at once if a client gives up between the poll and the
    // accept.
    m.listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m.listenFd < 0) fail("simulated camera: socket");
    ::unlink(m.options.socketPath.c_str());
    // bind fails on a path that exists, even if no process listens there any more; that is why the
    // path is unlinked just before.
    if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        fail("simulated camera: bind");
    if (::listen(m.listenFd, 8) != 0) fail("simulated camera: listen");
    {
        std::lock_guard lock(m.mutex);
        m.powerOn();
    }
    // Started last, when the scene, segment, sockets and registers it uses are in place. The
    // reference stays valid because stop joins the thread before the Impl is destroyed.
    m.thread = std::thread([&m] { m.run(); });
}

SimCamera::~SimCamera() {
    stop();
}

void SimCamera::stop() {
    Impl& m = *impl_;
    // Held to the end, so a second caller returns only after the first has finished closing down.
    std::lock_guard stopLock(m.stopMutex);
    if (m.stopped) return;
    m.stopped = true;
    // Set before the wake-up, so that the woken thread finds it and leaves its loop or its wait
    // for a frame.
    m.stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(m.wakeFd, &one, sizeof one);
    // From here on the client list, the sockets and the segment have no other user; closing or
    // unmapping them earlier would pull them from under a frame being rendered.
    if (m.thread.joinable()) m.thread.join();
    for (int c : m.clients) ::close(c);
    m.clients.clear();
    m.connectionCount = 0;
    ::close(m.listenFd);
    ::close(m.wakeFd);
    ::unlink(m.options.socketPath.c_str());
    sharemem_unmap(m.segment, wire::kSegmentSize);
    sharemem_unlink(m.segmentName.c_str());
    m.segment = nullptr;
}

const std::string& SimCamera::socketPath() const {
    return impl_->options.socketPath;
}
const std::string& SimCamera::segmentName() const {
    return impl_->segmentName;
}
const cv::Mat& SimCamera::boardImage() const {
    return impl_->scene.albedo();
}
const BoardScene& SimCamera::scene() const {
    return impl_->scene;
}
// An empty function turns the blur off. The server thread calls it once per frame, so whatever it
// refers to must live until the camera has stopped or another function is set.
void SimCamera::setFocusDistance(std::function<double()> distance) {
    std::lock_guard lock(impl_->mutex);
    impl_->focusDistance_ = std::move(distance);
}

// Switches between 0 and 1 in one atomic step and takes effect when the next frame is lit.
void SimCamera::skewDoalPhase() {
    impl_->doalSkew ^= 1;
}

// Uses the skew as it is now, so the answer holds for frames rendered since the last
// skewDoalPhase.
bool SimCamera::doalLit(std::uint32_t frameNumber) const {
    return ((std::int64_t(frameNumber) + impl_->doalSkew.load()) & 1) != 0;
}

SimLights& SimCamera::lights() {
    return impl_->lights;
}

// Read when a grab begins: one already waiting for its frame still delivers it.
void SimCamera::setUnplugged(bool unplugged) {
    std::lock_guard lock(impl_->mutex);
    impl_->unplugged = unplugged;
}

void SimCamera::setStalled(bool stalled) {
    std::lock_guard lock(impl_->mutex);
    impl_->stalled = stalled;
}

// Adds to the drops still pending; a negative count is taken as 0.
void SimCamera::dropFrames(int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->drops += std::max(count, 0);
}

// An offset without a register gives 0, the same as a register holding 0.
std::uint32_t SimCamera::registerValue(std::uint32_t offset) const {
    std::lock_guard lock(impl_->mutex);
    std::uint32_t v = 0;
    impl_->readRegister(offset, v);
    return v;
}

// Counts frames that a slow client let pass as well as those dropped on request; it is not set
// back when the frame clock restarts.
std::uint32_t SimCamera::lostFrames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lost;
}

// Counted when a grab takes its number, so it can run one ahead of the frame being rendered.
std::uint32_t SimCamera::deliveredFrames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->delivered;
}

int SimCamera::connections() const {
    return impl_->connectionCount;
}

} // namespace q7n::sim
