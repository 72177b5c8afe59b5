// The link to the angle-measurement program, against a scripted program on the program's port and
// the system's own port: every message byte for byte, the result records applied to the pending
// objects (more, fewer, stale, unknown and no records), filter replies taken only when they fit
// the request, the waits, and what every sender does when there is no program or it is lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/measure_registration.h"
#include "checks/measure/tests/scripted_angle_program.h"
#include "inspection/judge/code_reading.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run_results.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/stamps/pack_hooks.h"
#include "platform/resources/resources.h"
#include "platform/services/running_processes.h"
#include "platform/toolbox/quickdraw.h"
#include "review/message_port.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::measure;
using LinkBytes = std::vector<std::uint8_t>;

// Little-endian words as the messages carry them, written out by hand here so that the builders
// are checked against the layouts and not against themselves.
LinkBytes angleWords(std::initializer_list<std::uint32_t> list) {
    LinkBytes b;
    for (std::uint32_t w : list)
        for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(w >> (8 * k)));
    return b;
}
LinkBytes joinedAngleBytes(LinkBytes a, const LinkBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::uint32_t angleFloat(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

constexpr std::uint32_t kLinkCodeW = 0x616E6757, kLinkCodeT = 0x616E6754, kLinkCodeE = 0x616E6745,
                        kLinkCodeC = 0x616E6743, kLinkCodeR = 0x616E6752, kLinkCodeA = 0x616E6741,
                        kLinkCodeI = 0x616E6749, kLinkCodeF = 0x616E6746, kLinkCodeOpcv = 0x6F706376;

// A world whose every byte is its own pattern.
struct AngleTestWorld {
    GWorldPtr w = nullptr;
    AngleTestWorld(short depth, Rect bounds) {
        EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
        const std::size_t n = std::size_t(bounds.bottom - bounds.top) * std::size_t(GetPixRowBytes(pm));
        for (std::size_t i = 0; i < n; ++i) base[i] = std::uint8_t(i * 7 + 3);
    }
    ~AngleTestWorld() { DisposeGWorld(w); }
    AngleTestWorld(const AngleTestWorld&) = delete;
    AngleTestWorld& operator=(const AngleTestWorld&) = delete;
    std::uint32_t rowBytes() const { return std::uint32_t(GetPixRowBytes(GetGWorldPixMap(w))); }
    const std::uint8_t* base() const {
        return reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(w)));
    }
};

class AngleLinkTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::filesystem::create_directories(root_.path() / "proc");
        std::filesystem::create_directories(root_.path() / "res");
        setProcessTableRoot(root_.path() / "proc");
        res::setFolder(root_.path() / "res");
        // The measurement checks' own registration, as the application's start-up makes it.
        registerMeasureChecks();
        results_.drawMsgWithStyle = [this](std::string_view text, short size) {
            shownTexts.emplace_back(text);
            shownSizes.push_back(size);
        };
        review::initMessagePort(angle::kSystemPortName);
        ASSERT_TRUE(review::messagePortOpen());
        setMeasurementq7nState(0);
        clearAngleReferences();
    }
    void TearDown() override {
        review::closeMessagePort();
        setMeasurementq7nState(0);
        clearAngleReferences();
        setProcessTableRoot("/proc");
        res::setFolder({});
        StoreTest::TearDown();
    }

    // An angle object of the current side, submitted in this run and waiting for its angle.
    static OBJ** submitted(SInt16 limit = 50) {
        OBJ** o = newObj();
        (**o).kind = kKindANGLE;
        (**o).rect = Rect{10, 10, 60, 80};
        obj::set<SInt16>(o, 336, limit);
        obj::set<SInt16>(o, 200, 1234); // what the tests recognise as "untouched"
        angleReferenceFor(o);
        setAnglePending(o, true);
        return o;
    }

    TempRoot root_;
    // Every bag the registration fills comes back as it was.
    hooks::Hooks<review::MessageHubHooks>::Scoped hub_;
    hooks::Hooks<inspection::ResultHooks>::Scoped resultScope_;
    hooks::Hooks<AngleLinkHooks>::Scoped linkScope_;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runResultsScope_;
    hooks::Hooks<inspection::MeasurePort>::Scoped measureScope_;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeReadingScope_;
    hooks::Hooks<model::PackHooks>::Scoped packScope_;
    inspection::ResultHooks& results_ = inspection::resultHooks();
    RecordingPresenter alerts;
    std::vector<std::string> shownTexts;
    std::vector<short> shownSizes;
};

// Every message the system sends, as the program receives it.
TEST_F(AngleLinkTest, EveryMessageToTheProgramByteForByte) {
    ScriptedAngleProgram program([](const LinkBytes& m) -> std::vector<LinkBytes> {
        switch (angle::getWord(m, 0)) {
        case kLinkCodeR:
            return {angleWords({kLinkCodeR, 4, 0})};
        case kLinkCodeOpcv:
            return {m}; // the same image back
        case kLinkCodeA:
            return {angleWords({kLinkCodeA, 4, angleFloat(0.5f)})};
        default:
            return {};
        }
    });
    setMeasurementq7nState(1);
    AngleTestWorld w32(32, Rect{0, 0, 4, 6});
    AngleTestWorld w16(16, Rect{10, 20, 14, 26}); // bounds not at the origin
    std::vector<std::uint8_t> pixels(3 * 16, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(200 - i);
    vImage_Buffer buffer{pixels.data(), 3, 2, 16};

    const LinkBytes whole32(w32.base(), w32.base() + 4 * std::size_t(w32.rowBytes()));
    // Rows 11..12, columns 22..24 of the 16-bit world, packed.
    LinkBytes part16;
    for (int y = 1; y <= 2; ++y)
        part16.insert(part16.end(), w16.base() + y * w16.rowBytes() + 2 * 2,
                      w16.base() + y * w16.rowBytes() + 5 * 2);
    const LinkBytes wholeW = whole32;

    struct Case {
        const char* name;
        std::function<void()> send;
        std::vector<LinkBytes> expected;
    };
    const std::vector<Case> cases = {
        {"show",
         [] { EXPECT_EQ(Send_Angle_Measure_WindowOrder(0), 0); },
         {{0x57, 0x67, 0x6E, 0x61, 0, 0, 0, 0}}},
        {"front", [] { EXPECT_EQ(Send_Angle_Measure_WindowOrder(2), 0); }, {angleWords({kLinkCodeT, 0})}},
        {"quit", [] { EXPECT_EQ(Send_Angle_Measure_WindowOrder(-1), 0); }, {angleWords({kLinkCodeE, 0})}},
        {"clear", [] { EXPECT_EQ(Send_Angle_Measure_Clear(), 0); }, {angleWords({kLinkCodeC, 0})}},
        {"run start", [] { ::Send_Angle_Measure_Clear(); }, {angleWords({kLinkCodeC, 0})}},
        {"results", [] { EXPECT_EQ(Send_Angle_Measure_Result(), 0); }, {angleWords({kLinkCodeR, 0})}},
        {"filter bits", [] { EXPECT_EQ(Send_FilyerTempCustom(0xB), 0); }, {angleWords({kLinkCodeF, 4, 0xB})}},
        {"image, whole world",
         [&] {
             EXPECT_EQ(Send_Angle_Measure_Image(w32.w, Rect{0, 0, 4, 6}, 7, 0x24, 0x28, 0x5, kLinkCodeI), 0);
         },
         {joinedAngleBytes(angleWords({kLinkCodeI, std::uint32_t(whole32.size() + 40), 0, 4, 6,
                                       w32.rowBytes(), 0x24, 0x28, 0x5, std::uint32_t(whole32.size()), 0, 7}),
                           whole32)}},
        {"image, part of a 16-bit world",
         [&] {
             EXPECT_EQ(Send_Angle_Measure_Image(w16.w, Rect{11, 22, 13, 25}, 9, 0, 0, 0x3, kLinkCodeI), 0);
         },
         {joinedAngleBytes(angleWords({kLinkCodeI, 12 + 40, 0, 2, 3, 6, 0, 0, 0x3, 12, 0, 9}), part16)}},
        {"filter",
         [&] { EXPECT_EQ(Send_OpenCV_Filter(&buffer, 200), 200); },
         {joinedAngleBytes(angleWords({kLinkCodeOpcv, 48 + 16, 200, 3, 2, 16}), pixels)}},
        {"angle of a world",
         [&] { EXPECT_FLOAT_EQ(Send_Angle_Measure_Image(w32.w), 0.5f); },
         {joinedAngleBytes(
              angleWords({kLinkCodeOpcv, std::uint32_t(wholeW.size() + 16), 200, 4, 6, w32.rowBytes()}),
              wholeW),
          angleWords({kLinkCodeA, 0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.clear();
        c.send();
        EXPECT_EQ(program.waitForMessages(c.expected.size()), c.expected);
        EXPECT_EQ(measurementq7nState(), 1);
    }
    EXPECT_TRUE(alerts.messages.empty());
}

// The records of one "angR" reply against the objects waiting for their angles.
TEST_F(AngleLinkTest, ResultRecordsGoToTheirPendingObjectsWhateverElseTheReplyHolds) {
    struct Record {
        std::uint32_t reference;
        float degrees;
    };
    constexpr SInt16 kUntouched = 1234;
    constexpr SInt16 kWaiting = -1; // still pending, angle untouched
    struct Case {
        const char* name;
        std::vector<bool> pending; // of the four objects, references 1..4
        std::vector<Record> records;
        std::uint32_t count;         // the count word; ~0u: the number of records
        std::vector<SInt16> outcome; // per object: its angle in tenths, kWaiting, or kUntouched
    };
    const std::vector<Case> cases = {
        {"one each, in order",
         {true, true, true, true},
         {{1, 0.3f}, {2, 1.2f}, {3, -0.55f}, {4, 0.59f}},
         ~0u,
         {3, 12, -5, 5}},
        {"in any order",
         {true, true, true, true},
         {{4, 0.59f}, {2, 1.2f}, {1, 0.3f}, {3, -0.55f}},
         ~0u,
         {3, 12, -5, 5}},
        {"more records than pending objects",
         {true, true, false, false},
         {{1, 1.0f}, {2, 2.0f}, {3, 3.0f}, {4, 4.0f}, {5, 5.0f}},
         ~0u,
         {10, 20, kUntouched, kUntouched}},
        {"fewer records than pending objects",
         {true, true, true, true},
         {{2, 0.7f}},
         ~0u,
         {kWaiting, 7, kWaiting, kWaiting}},
        // The first record is of an object judged already: it must not hold up the others.
        {"a stale record first",
         {false, true, true, true},
         {{1, 9.0f}, {2, 0.1f}, {3, 0.2f}},
         ~0u,
         {kUntouched, 1, 2, kWaiting}},
        {"references nobody holds",
         {true, true, true, true},
         {{0, 5.0f}, {77, 5.0f}, {3, -1.25f}},
         ~0u,
         {kWaiting, kWaiting, -12, kWaiting}},
        {"one reference twice",
         {true, true, true, true},
         {{2, 1.0f}, {2, 2.0f}, {4, 3.0f}},
         ~0u,
         {kWaiting, 10, kWaiting, 30}},
        {"no records", {true, true, true, true}, {}, ~0u, {kWaiting, kWaiting, kWaiting, kWaiting}},
        // A count beyond what the reply carries: only the whole records carried count.
        {"a count beyond the records",
         {true, true, true, true},
         {{1, 0.4f}, {2, 0.8f}},
         9,
         {4, 8, kWaiting, kWaiting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearAngleReferences();
        std::vector<OBJ**> objs;
        for (std::size_t i = 0; i < c.pending.size(); ++i) {
            objs.push_back(submitted());
            ASSERT_EQ(angleReferenceOf(objs.back()), i + 1);
            setAnglePending(objs.back(), c.pending[i]);
        }
        LinkBytes reply = angleWords({kLinkCodeR, std::uint32_t(4 + 20 * c.records.size()),
                                      c.count == ~0u ? std::uint32_t(c.records.size()) : c.count});
        for (const Record& r : c.records)
            reply = joinedAngleBytes(reply, angleWords({r.reference, angleFloat(r.degrees), 11, 22, 33}));
        // Through the system's own dispatcher, as the program's reply arrives.
        review::MessageAction(angle::kMessageIdData, reply);
        EXPECT_TRUE(angleReplyArrived());
        for (std::size_t i = 0; i < objs.size(); ++i) {
            SCOPED_TRACE(i + 1);
            if (c.outcome[i] == kWaiting) {
                EXPECT_TRUE(anglePending(objs[i]));
                EXPECT_EQ(obj::get<SInt16>(objs[i], 200), kUntouched);
            } else {
                EXPECT_FALSE(anglePending(objs[i]));
                EXPECT_EQ(obj::get<SInt16>(objs[i], 200), c.outcome[i]);
            }
        }
        model::resetProgramState();
    }
}

// A new run starts a new table: what the program returns for an earlier run's reference finds no
// object, even when objects of that run still wait.
TEST_F(AngleLinkTest, ARecordOfAnEarlierRunFindsNoObject) {
    OBJ** earlier = submitted();
    Send_Angle_Measure_Clear();
    EXPECT_EQ(angleReferenceOf(earlier), 0u);
    EXPECT_EQ(angleObjectOf(1), nullptr);
    OBJ** now = submitted();
    EXPECT_EQ(angleReferenceOf(now), 1u);
    EXPECT_EQ(angleObjectOf(1), now);
    review::MessageAction(angle::kMessageIdData,
                          angleWords({kLinkCodeR, 24, 1, 1, angleFloat(2.5f), 0, 0, 0}));
    EXPECT_TRUE(anglePending(earlier));
    EXPECT_FALSE(anglePending(now));
    EXPECT_EQ(obj::get<SInt16>(now, 200), 25);
}

// A handle that came to another object since its submission (the first went, its handle id was
// given again) is not the submitted object: the record finds nobody.
TEST_F(AngleLinkTest, AHandleHoldingAnotherObjectIsNotTheSubmittedOne) {
    OBJ** o = submitted();
    for (int i = 0; i < 16; ++i) (**o).objId[i] = UInt8(i + 1);
    clearAngleReferences();
    EXPECT_EQ(angleReferenceFor(o), 1u);
    EXPECT_EQ(angleObjectOf(1), o);
    (**o).objId[3] ^= 0x40; // now another object's record
    EXPECT_EQ(angleReferenceOf(o), 0u);
    EXPECT_EQ(angleObjectOf(1), nullptr);
    review::MessageAction(angle::kMessageIdData,
                          angleWords({kLinkCodeR, 24, 1, 1, angleFloat(2.5f), 0, 0, 0}));
    EXPECT_TRUE(anglePending(o));
    EXPECT_EQ(obj::get<SInt16>(o, 200), 1234);
}

// The hub hands the program's replies to the link and every other message on; a reply too short
// for itself is read no further than its end.
TEST_F(AngleLinkTest, TheHubHandsOnlyTheProgramsRepliesToTheLink) {
    review::MessageAction(angle::kMessageIdData, angleWords({kLinkCodeA, 4, angleFloat(-2.75f)}));
    EXPECT_FLOAT_EQ(lastMeasuredAngle(), -2.75f);
    EXPECT_TRUE(angleReplyArrived());
    const LinkBytes other = angleWords({0x48536364, 4, 99});
    review::MessageAction(angle::kMessageIdData, other);
    EXPECT_FLOAT_EQ(lastMeasuredAngle(), -2.75f);
    // Cut short: an "angA" without its angle, an "angR" without its count.
    review::MessageAction(angle::kMessageIdData, angleWords({kLinkCodeA, 4}));
    review::MessageAction(angle::kMessageIdData, angleWords({kLinkCodeR, 4}));
    EXPECT_FLOAT_EQ(lastMeasuredAngle(), -2.75f);
}

// Images sent during a run come back as one batch when the results are asked for.
TEST_F(AngleLinkTest, ImagesOfARunAndTheirAnglesRoundTrip) {
    std::mutex kept;
    std::vector<std::uint32_t> references;
    ScriptedAngleProgram program([&](const LinkBytes& m) -> std::vector<LinkBytes> {
        std::lock_guard lock(kept);
        const auto image = angle::readImage(m);
        if (image && image->header.code == kLinkCodeI) references.push_back(image->header.reference);
        if (angle::getWord(m, 0) != kLinkCodeR) return {};
        std::vector<angle::ResultRecord> records;
        for (std::uint32_t r : references) records.push_back({r, 0.25f * float(r), {0, 0, 0}});
        references.clear();
        return {angle::buildResultReply(records)};
    });
    setMeasurementq7nState(1);
    AngleTestWorld world(32, Rect{0, 0, 40, 40});
    std::vector<OBJ**> objs;
    for (int i = 0; i < 5; ++i) {
        OBJ** o = submitted();
        objs.push_back(o);
        ASSERT_EQ(Send_Angle_Measure_Image(world.w, Rect{short(i), 2, short(i + 20), 30}, angleReferenceOf(o),
                                           0, 0, 0, kLinkCodeI),
                  0);
    }
    EXPECT_EQ(Send_Angle_Measure_Result(), 0);
    for (std::size_t i = 0; i < objs.size(); ++i) {
        EXPECT_FALSE(anglePending(objs[i]));
        EXPECT_EQ(obj::get<SInt16>(objs[i], 200), SInt16(std::trunc(0.25 * double(i + 1) * 10)));
    }
    EXPECT_TRUE(shownTexts.empty());
}

// An "opcv" reply overwrites the buffer only when it describes exactly the buffer that was sent.
TEST_F(AngleLinkTest, AFilterReplyIsTakenOnlyWhenItFitsTheRequest) {
    constexpr std::uint32_t kH = 3, kWd = 4, kRb = 20;
    struct Case {
        const char* name;
        std::uint32_t height, width, rowBytes;
        std::size_t pixelBytes; // carried
        bool taken;
    };
    const Case cases[] = {
        {"the same size", kH, kWd, kRb, kH * kRb, true},
        {"one row more", kH + 1, kWd, kRb, (kH + 1) * kRb, false},
        {"one row fewer", kH - 1, kWd, kRb, (kH - 1) * kRb, false},
        {"another width", kH, kWd - 1, kRb, kH * kRb, false},
        {"other row bytes", kH, kWd, kRb + 4, kH * (kRb + 4), false},
        {"pixels cut short", kH, kWd, kRb, kH * kRb - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAngleProgram program([&](const LinkBytes& m) -> std::vector<LinkBytes> {
            if (angle::getWord(m, 0) != kLinkCodeOpcv) return {};
            return {joinedAngleBytes(angleWords({kLinkCodeOpcv, std::uint32_t(16 + c.pixelBytes), 200,
                                                 c.height, c.width, c.rowBytes}),
                                     LinkBytes(c.pixelBytes, 0xEE))};
        });
        setMeasurementq7nState(1);
        // The buffer with a guard after it.
        LinkBytes memory(kH * kRb + 64, 0x11);
        vImage_Buffer buffer{memory.data(), kH, kWd, kRb};
        EXPECT_EQ(Send_OpenCV_Filter(&buffer, 200), 200);
        const std::size_t changed = std::size_t(std::count(memory.begin(), memory.begin() + kH * kRb, 0xEE));
        EXPECT_EQ(changed, c.taken ? kH * kRb : 0u);
        EXPECT_TRUE(
            std::all_of(memory.begin() + kH * kRb, memory.end(), [](std::uint8_t b) { return b == 0x11; }));
    }
}

// A filter reply that comes after its wait gave up finds no buffer: the buffer may be gone by then.
TEST_F(AngleLinkTest, AFilterReplyAfterItsWaitIsDropped) {
    FakeClock clock; // the wait runs out at once
    ScriptedAngleProgram program([](const LinkBytes& m) -> std::vector<LinkBytes> {
        if (angle::getWord(m, 0) != kLinkCodeOpcv) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LinkBytes late = m;
        std::fill(late.begin() + angle::filter::kPixelsAt, late.end(), 0xEE);
        return {late};
    });
    setMeasurementq7nState(1);
    LinkBytes memory(4 * 16, 0x11);
    vImage_Buffer buffer{memory.data(), 4, 4, 16};
    EXPECT_EQ(Send_OpenCV_Filter(&buffer, 200), 200);
    EXPECT_FALSE(angleReplyArrived());
    // The reply comes in while the system idles.
    for (int i = 0; i < 500 && !angleReplyArrived(); ++i) {
        review::pumpMessagePort();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(angleReplyArrived());
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0x11; }));
}

// The angle of a whole world: filtered in place, then asked for. Without an answer to the angle
// request the result is 0, never the angle of the image before.
TEST_F(AngleLinkTest, TheAngleOfAWorldIsFilteredFirstAndNeverStale) {
    bool answerAngle = true;
    ScriptedAngleProgram program([&](const LinkBytes& m) -> std::vector<LinkBytes> {
        if (angle::getWord(m, 0) == kLinkCodeOpcv) {
            LinkBytes inverted = m;
            for (std::size_t i = angle::filter::kPixelsAt; i < inverted.size(); ++i)
                inverted[i] = ~inverted[i];
            return {inverted};
        }
        if (angle::getWord(m, 0) == kLinkCodeA && answerAngle) return {angle::buildAngleReply(-1.5f)};
        return {};
    });
    setMeasurementq7nState(1);
    AngleTestWorld world(32, Rect{0, 0, 8, 8});
    const LinkBytes before(world.base(), world.base() + 8 * world.rowBytes());
    EXPECT_FLOAT_EQ(Send_Angle_Measure_Image(world.w), -1.5f);
    const LinkBytes after(world.base(), world.base() + 8 * world.rowBytes());
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], std::uint8_t(~before[i])) << i;
    answerAngle = false;
    EXPECT_FLOAT_EQ(Send_Angle_Measure_Image(world.w), 0.0f);
    EXPECT_EQ(measurementq7nState(), 1);
}

// Without the program every sender returns at once (the clock does not move) and sends nothing.
TEST_F(AngleLinkTest, WithoutTheProgramEverySenderReturnsAtOnce) {
    FakeClock clock;
    AngleTestWorld world(32, Rect{0, 0, 8, 8});
    LinkBytes pixels(64, 1);
    vImage_Buffer buffer{pixels.data(), 4, 4, 16};
    OBJ** waiting = submitted();
    struct Case {
        const char* name;
        std::function<double()> send;
        double result;
    };
    const std::vector<Case> cases = {
        {"show", [] { return Send_Angle_Measure_WindowOrder(0); }, 0},
        {"front", [] { return Send_Angle_Measure_WindowOrder(2); }, 0},
        {"quit", [] { return Send_Angle_Measure_WindowOrder(-1); }, 0},
        {"clear", [] { return Send_Angle_Measure_Clear(); }, 0},
        {"results", [] { return Send_Angle_Measure_Result(); }, 0},
        {"image",
         [&] {
             return Send_Angle_Measure_Image(world.w, Rect{0, 0, 8, 8}, 1, 0, 0, 0, kLinkCodeI);
         },
         -1},
        {"angle of a world", [&] { return Send_Angle_Measure_Image(world.w); }, 0},
        {"filter bits", [] { return Send_FilyerTempCustom(1); }, -1},
        {"filter", [&] { return double(Send_OpenCV_Filter(&buffer, 200)); }, 0},
    };
    for (SInt32 start : {0, -1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from state " + std::to_string(start));
            setMeasurementq7nState(start);
            const std::int64_t before = time::clock().monotonicMicros();
            EXPECT_EQ(c.send(), c.result);
            EXPECT_EQ(time::clock().monotonicMicros(), before);
            // Looked for (when it was not yet) and not found.
            EXPECT_EQ(measurementq7nState(),
                      start == 0 && c.name != std::string("quit") && c.name != std::string("clear") &&
                              c.name != std::string("results") && c.name != std::string("image")
                          ? -1
                          : start);
        }
    }
    EXPECT_TRUE(anglePending(waiting));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 1; }));
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_TRUE(shownTexts.empty());
}

// A program that was there and went: the first failed image or filter send says so, once, and
// the link gives up on it.
TEST_F(AngleLinkTest, ALostProgramIsReportedOnceAndThenLeftAlone) {
    AngleTestWorld world(32, Rect{0, 0, 8, 8});
    LinkBytes pixels(64, 1);
    vImage_Buffer buffer{pixels.data(), 4, 4, 16};
    const std::vector<std::function<void()>> failing = {
        [&] {
            EXPECT_NE(Send_Angle_Measure_Image(world.w, Rect{0, 0, 8, 8}, 1, 0, 0, 0, kLinkCodeI), 0);
        },
        [&] { EXPECT_EQ(Send_OpenCV_Filter(&buffer, 200), 0); },
        [&] { EXPECT_FLOAT_EQ(Send_Angle_Measure_Image(world.w), 0.0f); },
    };
    for (std::size_t i = 0; i < failing.size(); ++i) {
        SCOPED_TRACE(i);
        alerts.messages.clear();
        setMeasurementq7nState(1); // found once; its port is gone now
        failing[i]();
        failing[i]();
        EXPECT_EQ(measurementq7nState(), -1);
        EXPECT_EQ(alerts.messages, std::vector<std::string>{kAngleProcessLost});
    }
}

// Finding the program: a running one is taken as it is; otherwise the one in the resources is
// started, greeted with "angW" and the system's window brought back; the pack panel's request
// looks again after a loss.
TEST_F(AngleLinkTest, FindingTheProgramRunningOrInTheResources) {
    FakeClock clock;
    ScriptedAngleProgram program;
    int broughtBack = 0;
    angleLinkHooks().mySetFrontProcess = [&] { ++broughtBack; };

    // Not running, not in the resources.
    EXPECT_EQ(find_measurementq7n_app(), -1);
    EXPECT_EQ(find_measurementq7n_app(), -1); // looked for once only
    // In the resources: a stand-in that leaves a mark when it starts.
    const auto marker = root_.path() / "started";
    const auto exe = root_.path() / "res" / "measurementq7n.app" / "Contents" / "MacOS" / "measurementq7n";
    std::filesystem::create_directories(exe.parent_path());
    {
        std::ofstream script(exe);
        script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    setMeasurementq7nState(0);
    Launch_measurementq7n();
    EXPECT_EQ(measurementq7nState(), 1);
    EXPECT_EQ(program.waitForMessages(1), std::vector<LinkBytes>{angleWords({kLinkCodeW, 0})});
    EXPECT_EQ(broughtBack, 1);
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    Launch_measurementq7n(); // found already: nothing more
    EXPECT_EQ(program.messages().size(), 1u);

    // Lost, then the pack panel asks: looked for again, found running, brought to the front.
    std::filesystem::remove_all(exe.parent_path());
    const auto proc = root_.path() / "proc" / "4242";
    std::filesystem::create_directories(proc);
    std::filesystem::create_symlink("/opt/somewhere/measurementq7n", proc / "exe");
    program.clear();
    setMeasurementq7nState(-1);
    EXPECT_EQ(Send_Angle_Measure_WindowOrder(0), 0); // a lost program is not looked for again
    EXPECT_EQ(measurementq7nState(), -1);
    EXPECT_EQ(Send_Angle_Measure_WindowOrder(2), 0);
    EXPECT_EQ(measurementq7nState(), 1);
    EXPECT_EQ(program.waitForMessages(1), std::vector<LinkBytes>{angleWords({kLinkCodeT, 0})});
    EXPECT_EQ(broughtBack, 1); // found running: nothing was started
}

// A result request that gets no answer waits its 30 s, telling the operator from the third second
// on, and leaves the objects pending.
TEST_F(AngleLinkTest, AnUnansweredResultRequestWaitsThirtySecondsAndSaysSo) {
    FakeClock clock;
    ScriptedAngleProgram program; // takes everything, answers nothing
    setMeasurementq7nState(1);
    OBJ** waiting = submitted();
    const std::int64_t before = time::clock().monotonicMicros();
    EXPECT_EQ(Send_Angle_Measure_Result(), 0);
    const std::int64_t waited = time::clock().monotonicMicros() - before;
    EXPECT_GE(waited, 30'000'000);
    EXPECT_LT(waited, 31'000'000);
    std::vector<std::string> expected;
    for (int s = 3; s <= 29; ++s)
        expected.push_back("waiting for the angle information. " + std::to_string(s) + " sec");
    EXPECT_EQ(shownTexts, expected);
    EXPECT_TRUE(std::all_of(shownSizes.begin(), shownSizes.end(), [](short s) { return s == 12; }));
    EXPECT_TRUE(anglePending(waiting));
    EXPECT_EQ(program.waitForMessages(1), std::vector<LinkBytes>{angleWords({kLinkCodeR, 0})});
}

} // namespace
} // namespace q7n::test
