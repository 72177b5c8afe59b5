// The angle check with the real angle-measurement program: the program built with the project runs
// with a runtime folder of the test's own, the system's port takes its replies, and the run's
// steps reach the check through the slots the measurement checks fill (the run's start, each
// object's submission, the results asked for at the end). The parts are chips on a board, drawn
// turned by known angles with antialiased edges and noise.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "checks/measure/angle_check.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/tests/measurement_program_process.h"
#include "files/stamp_reference_registration.h"
#include "imaging/pixels/pixels.h"
#include "inspection/judge/code_reading.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run_results.h"
#include "model/objects/angle_fields.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "review/message_port.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {
namespace angle_check_program {

namespace af = q7n::obj::angle;

// A chip on a board: a dark body with bright terminals at the ends of its long side, centred at
// (cx, cy) and turned clockwise on the screen by degrees.
struct TurnedChip {
    double cx, cy;
    double degrees;
    double length = 110, width = 56;
};

// The board with its chips as a 32-bit world (bytes alpha, red, green, blue): drawn 8 times larger
// and reduced, so that the edges fall between pixels as a camera sees them, with noise.
GWorldPtr boardWorld(int width, int height, const std::vector<TurnedChip>& chips, unsigned seed) {
    constexpr int kScale = 8;
    cv::Mat big(height * kScale, width * kScale, CV_8UC3, cv::Scalar(30, 110, 50));
    auto polygon = [&](const TurnedChip& c, double from, double to) {
        const double t = c.degrees * std::numbers::pi / 180, cs = std::cos(t), sn = std::sin(t);
        std::vector<cv::Point> p;
        for (auto [u, v] :
             {std::pair{from, -c.width / 2}, {to, -c.width / 2}, {to, c.width / 2}, {from, c.width / 2}})
            p.emplace_back(int(std::lround((c.cx + cs * u - sn * v) * kScale)),
                           int(std::lround((c.cy + sn * u + cs * v) * kScale)));
        return p;
    };
    for (const TurnedChip& c : chips) {
        cv::fillConvexPoly(big, polygon(c, -c.length / 2, c.length / 2), cv::Scalar(190, 190, 185));
        cv::fillConvexPoly(big, polygon(c, -c.length / 2 + 14, c.length / 2 - 14), cv::Scalar(45, 45, 50));
    }
    cv::Mat small;
    cv::resize(big, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    cv::Mat noise(small.size(), CV_16SC3);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 5);
    cv::Mat noisy;
    small.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(small, CV_8UC3);

    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    if (MyNewGWorld(&world, 32, &bounds) != noErr || !world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b& rgb = small.at<cv::Vec3b>(y, x);
            std::uint8_t* px = base + std::size_t(y) * std::size_t(rowBytes) + std::size_t(x) * 4;
            px[0] = 255;
            px[1] = rgb[0];
            px[2] = rgb[1];
            px[3] = rgb[2];
        }
    return world;
}

// The rectangle an operator draws round a chip: its extent and 14 pixels more on every side.
Rect rectAround(const TurnedChip& c) {
    const short h = short(c.length / 2 + 14), v = short(c.width / 2 + 14);
    return Rect{short(c.cy - v), short(c.cx - h), short(c.cy + v), short(c.cx + h)};
}

class AngleCheckWithProgram : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        measure::registerMeasureChecks();
        files::registerStampReferencePictures();
        review::initMessagePort(angle::kSystemPortName);
        ASSERT_TRUE(review::messagePortOpen());
        // Running and listed as running: the link finds it when it first looks.
        program_ = std::make_unique<MeasurementProgramProcess>(std::filesystem::path{}, root.path() / "proc");
        ASSERT_EQ(find_measurementq7n_app(), 1);
    }
    void TearDown() override {
        if (program_) {
            EXPECT_EQ(Send_Angle_Measure_WindowOrder(-1), 0);
            EXPECT_TRUE(program_->ended(std::chrono::seconds(20))) << "\"angE\" ends the program";
            program_.reset();
        }
        measure::setMeasurementq7nState(0);
        measure::clearAngleReferences();
        review::closeMessagePort();
        for (GWorldPtr w : worlds_) MyDisposeGWorld(w);
        PackTest::TearDown();
    }

    GWorldPtr board(const std::vector<TurnedChip>& chips, unsigned seed = 3) {
        GWorldPtr w = boardWorld(640, 300, chips, seed);
        EXPECT_NE(w, nullptr);
        worlds_.push_back(w);
        return w;
    }
    // An angle object round a chip, as the editor places it.
    OBJ** angleObjectAt(const TurnedChip& c, SInt16 limit) {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindANGLE;
        (**o).rect = rectAround(c);
        (**o).flags = kObjFlagZoomed;
        obj::set<SInt16>(o, af::kLimit, limit);
        return o;
    }
    // A pack of two angle objects made from their stamps.
    OBJ** packOf2Angles() {
        OBJ** s0 = makeStamp("ANGLE0", Rect{0, 0, 84, 138}, kKindANGLE);
        OBJ** s1 = makeStamp("ANGLE1", Rect{0, 0, 84, 138}, kKindANGLE);
        OBJ** pack = makePack(Rect{60, 20, 240, 620}, {{s0, {-155, 0}}, {s1, {155, 0}}});
        SymObject(pack, kSymMake, nullptr);
        return pack;
    }
    // The run's steps: its start clears the program's images, each object is submitted as the
    // inspection step submits it, and the results are asked for at the end.
    void runOver(GWorldPtr world, const std::vector<OBJ**>& objects) {
        ::Send_Angle_Measure_Clear();
        for (OBJ** o : objects) {
            EXPECT_EQ(inspection::measurePort().Send_Angle_Measure_Image(o, world, 0), 1);
            EXPECT_TRUE(obj::get<UInt16>(o, af::kFilterBits) & af::kPending);
        }
        inspection::measurePort().Send_Angle_Measure_Result();
    }

    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope_;
    hooks::Hooks<measure::AngleLinkHooks>::Scoped linkScope_;
    hooks::Hooks<inspection::MeasurePort>::Scoped measureScope_;
    hooks::Hooks<inspection::ResultHooks>::Scoped resultScope_;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runScope_;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeScope_;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope_;
    hooks::Hooks<model::StampHooks>::Scoped stampScope_;
    std::unique_ptr<MeasurementProgramProcess> program_;
    std::vector<GWorldPtr> worlds_;
};

bool judgedNG(OBJ** o) {
    return ((**o).flags & kObjFlagNG) != 0;
}
SInt16 measuredTenths(OBJ** o) {
    return obj::get<SInt16>(o, af::kAngle);
}

// Two parts in one run with limit 5 (0.5°): the one turned 0.3° is good, the one turned 1.2° is
// NG kind 26; −0.55° is stored as −5 and is good by its magnitude.
TEST_F(AngleCheckWithProgram, TurnedPartsOfOneRunAreJudgedAgainstTheirLimit) {
    const TurnedChip a{160, 150, 0.3}, b{470, 150, 1.2};
    GWorldPtr world = board({a, b});
    OBJ** oa = angleObjectAt(a, 5);
    OBJ** ob = angleObjectAt(b, 5);
    runOver(world, {oa, ob});

    EXPECT_TRUE(measuredTenths(oa) == 2 || measuredTenths(oa) == 3) << measuredTenths(oa);
    EXPECT_FALSE(judgedNG(oa));
    EXPECT_EQ((**oa).ngCode, 0);
    EXPECT_TRUE(measuredTenths(ob) == 11 || measuredTenths(ob) == 12) << measuredTenths(ob);
    EXPECT_TRUE(judgedNG(ob));
    EXPECT_EQ((**ob).ngCode, af::kNgAngle);
    for (OBJ** o : {oa, ob}) EXPECT_FALSE(obj::get<UInt16>(o, af::kFilterBits) & af::kPending) << "applied";

    // The next board: a part turned the other way.
    const TurnedChip c{160, 150, -0.55};
    GWorldPtr next = board({c}, 4);
    OBJ** oc = angleObjectAt(c, 5);
    runOver(next, {oc});
    EXPECT_EQ(measuredTenths(oc), -5);
    EXPECT_FALSE(judgedNG(oc));
}

// A pack holding two angle objects measures the first only: its limit becomes the pack's, the
// second's is cleared, and the first takes the pack's angle and NG.
TEST_F(AngleCheckWithProgram, APackMeasuresItsFirstAngleChildOnly) {
    const TurnedChip turned{160, 150, 1.2}, straight{470, 150, 0.0};
    GWorldPtr world = board({turned, straight});
    OBJ** pack = packOf2Angles();
    OBJ** first = child(pack, 0);
    OBJ** second = child(pack, 1);
    ASSERT_TRUE(first && second);
    (**first).rect = rectAround(turned);
    (**second).rect = rectAround(straight);
    obj::set<SInt16>(first, af::kLimit, 5);
    obj::set<SInt16>(second, af::kLimit, 30);
    (**pack).rect = Rect{60, 20, 240, 620};

    runOver(world, {pack});
    EXPECT_EQ(obj::get<SInt16>(pack, af::kLimit), 5) << "the first child's limit";
    EXPECT_EQ(obj::get<SInt16>(second, af::kLimit), 0);
    EXPECT_TRUE(measuredTenths(pack) == 11 || measuredTenths(pack) == 12) << measuredTenths(pack);
    EXPECT_TRUE(judgedNG(pack));
    EXPECT_EQ((**pack).ngCode, af::kNgAngle);
    EXPECT_EQ(measuredTenths(first), measuredTenths(pack));
    EXPECT_TRUE(judgedNG(first));
    EXPECT_EQ(measuredTenths(second), 0);
    EXPECT_FALSE(judgedNG(second));
}

// A run's worth of angle objects: a hundred submissions, each answered and judged as its own part
// when the results come at the end, well within the run's wait.
TEST_F(AngleCheckWithProgram, AHundredObjectsOfARunAreEachJudged) {
    const TurnedChip a{160, 150, 0.3}, b{470, 150, 1.2};
    GWorldPtr world = board({a, b}, 7);
    std::vector<OBJ**> objects;
    for (int i = 0; i < 100; ++i) objects.push_back(angleObjectAt(i % 3 == 0 ? b : a, 5));
    const auto start = std::chrono::steady_clock::now();
    runOver(world, objects);
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("100 submissions and their results: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, std::chrono::seconds(10));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        const bool turned = i % 3 == 0;
        const SInt16 t = measuredTenths(objects[i]);
        EXPECT_TRUE(turned ? (t == 11 || t == 12) : (t == 2 || t == 3)) << t;
        EXPECT_EQ(judgedNG(objects[i]), turned);
        EXPECT_FALSE(obj::get<UInt16>(objects[i], af::kFilterBits) & af::kPending);
    }
}

} // namespace angle_check_program
} // namespace
} // namespace q7n::test
