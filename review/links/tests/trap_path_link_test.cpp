// The packing application's trap paths, with the application a second process: a check's result
// per path, a check that gets no result, editing paths and their copies to the objects of the
// same stamp, and the paths kept through a program save and load.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "checks/stampkinds/path_record.h"
#include "files/program_load.h"
#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/port_painter.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/qd/pictures.h"
#include "platform/system/port_names.h"
#include "platform/system/property_list.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/quickdraw.h"
#include "review/links/links_registration.h"
#include "review/links/trap_path_link.h"
#include "review/message_port.h"
#include "review/tests/companion_fake.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using plist::Array;
using plist::Dict;
using plist::Value;
using review::fourCC;

// The archive of n paths; those in ng carry "NG" 1 (as the application's check results do).
Bytes paths(int n, const std::set<int>& ng = {}, bool withNG = false) {
    Array array;
    for (int k = 0; k < n; ++k) {
        Dict path{{"tool", Value(0)}};
        if (withNG || !ng.empty()) path["NG"] = Value(ng.count(k) ? 1 : 0);
        array.push_back(Value(path));
    }
    return typedstream::archive(Value(array));
}

std::uint64_t idOf(OBJ** o) {
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(o));
}

// A message of the application: the command, the length and the archived dictionary.
std::string reply(UInt32 command, const Dict& dict) {
    const Bytes archived = typedstream::archive(Value(dict));
    Bytes m(8);
    const UInt32 length = UInt32(archived.size());
    std::memcpy(m.data(), &command, 4);
    std::memcpy(m.data() + 4, &length, 4);
    m.insert(m.end(), archived.begin(), archived.end());
    std::string hex;
    char two[3];
    for (std::uint8_t b : m) std::snprintf(two, sizeof two, "%02x", b), hex += two;
    return std::string("sendraw ") + msgport::kSystemPort + " " + hex;
}

// The dictionary a request of the system carried (its message id, command and length first).
Dict requestDict(const Bytes& request) {
    EXPECT_GT(request.size(), 12u);
    const auto v = typedstream::unarchive(std::span(request).subspan(12));
    EXPECT_TRUE(v && v->dict());
    return v && v->dict() ? *v->dict() : Dict{};
}

UInt32 wordIn(const Bytes& b, std::size_t at) {
    UInt32 v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class TrapPathTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        // As the start-up does: drawing into ports, and the links.
        quartz::registerQuartz();
        review::registerLinks();
        review::initMessagePort(msgport::kSystemPort);
        ASSERT_TRUE(review::messagePortOpen());
        const Rect r{0, 0, 100, 120};
        ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (short y = 0; y < 100; ++y)
            for (short x = 0; x < 120; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                p[0] = 0xFF, p[1] = UInt8(x), p[2] = UInt8(y), p[3] = 7;
            }
    }
    void TearDown() override {
        DisposeGWorld(world);
        review::closeMessagePort();
        clearProgram();
        ProgramTest::TearDown();
    }
    OBJ** object(long side, SInt16 stamp) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 20, 50, 80};
        (**o).stampNo = stamp;
        return o;
    }
    std::unique_ptr<CompanionFake> packing(const std::vector<std::string>& script) {
        auto fake =
            std::make_unique<CompanionFake>(review::kPackingProcessName, msgport::kPackingPort, script);
        fake->start();
        return fake;
    }
    static std::vector<SInt32> words(OBJ** o) {
        UniObj** u = getUniversalHandle(o, review::kTrapPathType);
        if (u == nullptr) return {};
        return std::vector<SInt32>((**u).reserved, (**u).reserved + 5);
    }

    hooks::Hooks<review::MessageHubHooks>::Scoped hubScope;
    GWorldPtr world = nullptr;
};

TEST_F(TrapPathTest, ACheckMarksEachNGPathAndTheObject) {
    OBJ** o = object(kSideA, 1);
    ASSERT_TRUE(review::setTrapPaths(o, paths(40)));
    struct Case {
        const char* what;
        std::string answer;
        bool objectNG;
        std::vector<SInt32> words;
    };
    const std::vector<Case> cases = {
        {"paths 0 and 33 NG",
         reply(fourCC("tpck"), {{"objID", Value(static_cast<long long>(idOf(o)))},
                                {"pathData", Value(plist::Data{paths(40, {0, 33})})}}),
         true,
         {1, 2, 0, 0, 0}},
        {"path 150 NG: the last word",
         reply(fourCC("tpck"), {{"objID", Value(static_cast<long long>(idOf(o)))},
                                {"pathData", Value(plist::Data{paths(160, {150})})}}),
         true,
         {0, 0, 0, 0, 1 << (150 % 32)}},
        {"every path good",
         reply(fourCC("tpck"), {{"objID", Value(static_cast<long long>(idOf(o)))},
                                {"pathData", Value(plist::Data{paths(40, {}, true)})}}),
         false,
         {0, 0, 0, 0, 0}},
        {"no paths in the answer",
         reply(fourCC("tpck"), {{"objID", Value(static_cast<long long>(idOf(o)))}}),
         false,
         {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = packing({c.answer});
        (**o).flags |= kObjFlagNG; // the last board's result
        review::Raru45Zaded_DataSend(world, o, false);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.objectNG);
        EXPECT_EQ(words(o), c.words);
        const auto requests = app->requests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(wordIn(requests[0], 4), fourCC("tpck"));
        const Dict sent = requestDict(requests[0]);
        EXPECT_EQ(std::uint64_t(plist::numberIn(sent, "objID")), idOf(o));
        ASSERT_NE(sent.at("pathData").data(), nullptr);
        EXPECT_EQ(sent.at("pathData").data()->bytes, paths(40));
        const Bytes& image = sent.at("imageData").data()->bytes;
        ASSERT_EQ(image.size(), 16u + 40u * wordIn(image, 12));
        EXPECT_EQ(wordIn(image, 4), 40u); // height
        EXPECT_EQ(wordIn(image, 8), 60u); // width
        EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 20), (Bytes{0xFF, 20, 10, 7}));
    }
    EXPECT_TRUE(review::trapPathIsNG(o, 0) == false); // the last answer had none
}

TEST_F(TrapPathTest, AnAnswerForAnotherObjectEndsTheWaitAndChangesNothing) {
    OBJ** o = object(kSideA, 1);
    OBJ** elsewhere = object(kSideB, 1);
    ASSERT_TRUE(review::setTrapPaths(o, paths(3)));
    auto app = packing({reply(fourCC("tpck"), {{"objID", Value(static_cast<long long>(idOf(elsewhere)))},
                                               {"pathData", Value(plist::Data{paths(3, {1})})}})});
    const auto start = std::chrono::steady_clock::now();
    review::Raru45Zaded_DataSend(world, o, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**elsewhere).flags & kObjFlagNG, 0u);
    EXPECT_EQ(words(o), (std::vector<SInt32>{0, 0, 0, 0, 0}));
}

TEST_F(TrapPathTest, ASilentOrMissingApplicationMakesTheObjectNGAndTheRunGoesOn) {
    OBJ** o = object(kSideA, 1);
    ASSERT_TRUE(review::setTrapPaths(o, paths(3)));
    // Not running: nothing sent, NG at once.
    review::Raru45Zaded_DataSend(world, o, false);
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);

    auto app = packing({"silent"});
    (**o).flags &= ~UInt32(kObjFlagNG);
    {
        FakeClock clock;
        const std::int64_t start = clock.monotonicMicros();
        review::Raru45Zaded_DataSend(world, o, false);
        const std::int64_t waited = clock.monotonicMicros() - start;
        EXPECT_GE(waited, review::kTrapPathCheckMicros);
        EXPECT_LT(waited, review::kTrapPathCheckMicros + 100'000);
    }
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);
    // The next object is sent as usual.
    OBJ** next = object(kSideA, 2);
    review::Raru45Zaded_DataSend(world, next, true);
    EXPECT_EQ(app->requests(2).size(), 2u);
}

TEST_F(TrapPathTest, ACheckWithoutPathsSendsNothing) {
    auto app = packing({"reply"});
    OBJ** bare = object(kSideA, 1);
    review::Raru45Zaded_DataSend(world, bare, false);
    EXPECT_EQ((**bare).flags & kObjFlagNG, 0u);
    // Opening it sends its picture without paths: the only request that arrived.
    review::Raru45Zaded_DataSend(world, bare, true);
    const auto requests = app->requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(wordIn(requests[0], 4), fourCC("tpop"));
    const Dict sent = requestDict(requests[0]);
    EXPECT_EQ(sent.count("pathData"), 0u);
    EXPECT_EQ(sent.count("imageData"), 1u);
}

TEST_F(TrapPathTest, EditedPathsGoToTheObjectAndEveryObjectOfItsStamp) {
    OBJ** o = object(kSideA, 3);
    (**o).rollFlag = 1; // turned 90 degrees: the picture goes turned
    OBJ** sameA = object(kSideA, 3);
    OBJ** sameB = object(kSideB, 3);
    OBJ** stamp = object(kSideStamp, 3);
    OBJ** otherStamp = object(kSideA, 4);
    // A stamp's side-camera data of the same type stays as it is.
    OBJ** sideCamera = object(kSideA, 3);
    const Bytes sideData = {9, 8, 7, 6};
    ASSERT_TRUE(setUniversalPayload(sideCamera, review::kTrapPathType, sideData));
    (**getUniversalHandle(sideCamera, review::kTrapPathType)).version = 0x56343544; // 'V45D'
    OBJ** lone = object(kSideA, 0);
    OBJ** loneToo = object(kSideA, 0);

    const Bytes edited = paths(5);
    struct Case {
        OBJ** sent;
        std::vector<OBJ**> given;
        std::vector<OBJ**> untouched;
    };
    const std::vector<Case> cases = {
        {o, {o, sameA, sameB, stamp}, {otherStamp, lone, loneToo}},
        {lone, {lone}, {loneToo}},
    };
    for (const Case& c : cases) {
        auto app = packing({reply(fourCC("tpop"), {{"objID", Value(static_cast<long long>(idOf(c.sent)))},
                                                   {"pathData", Value(plist::Data{edited})},
                                                   {"imageData", Value(plist::Data{Bytes(24, 1)})}})});
        review::Raru45Zaded_DataSend(world, c.sent, true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!review::trapPathArchive(c.sent) && std::chrono::steady_clock::now() < until) {
            review::pumpMessagePort();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (OBJ** g : c.given) {
            ASSERT_TRUE(review::trapPathArchive(g)) << (**g).stampNo;
            EXPECT_EQ(*review::trapPathArchive(g), edited);
        }
        for (OBJ** u : c.untouched) EXPECT_FALSE(review::trapPathArchive(u)) << (**u).stampNo;
        EXPECT_EQ((**getUniversalHandle(sideCamera, review::kTrapPathType)).version, 0x56343544);
        EXPECT_EQ(getUniversalPayload(sideCamera, review::kTrapPathType), sideData);
        if (c.sent == o) {
            const Dict sent = requestDict(app->requests(1).at(0));
            const Bytes& image = sent.at("imageData").data()->bytes;
            EXPECT_EQ(wordIn(image, 4), 60u);   // height: the width before the turn
            EXPECT_EQ(wordIn(image, 8), 40u);   // width
            EXPECT_EQ(wordIn(image, 12), 176u); // (4 × 40 + 31) rounded down to 16
            // Turned clockwise: the rectangle's top left pixel ends at the top right.
            EXPECT_EQ(Bytes(image.begin() + 16 + 39 * 4, image.begin() + 16 + 40 * 4),
                      (Bytes{0xFF, 20, 10, 7}));
        }
    }
}

// An object taught where its part lay: the part has since moved, and the picture sent is where it
// lies now.
TEST_F(TrapPathTest, ThePictureSentIsWhereThePartLiesNow) {
    // A part: a bright cross on the dark board, taught at (30, 40).
    auto paint = [this](short left, short top) {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (short y = 0; y < 100; ++y)
            for (short x = 0; x < 120; ++x) {
                UInt8* p = pixelAddress(pm, x, y);
                const bool cross = (x >= left + 8 && x < left + 12 && y >= top && y < top + 20) ||
                                   (y >= top + 8 && y < top + 12 && x >= left && x < left + 20);
                const UInt8 level = cross ? UInt8(200 + (x + y) % 40) : UInt8((x * 7 + y * 3) % 30);
                p[0] = 0xFF, p[1] = level, p[2] = level, p[3] = level;
            }
    };
    paint(30, 40);
    OBJ** o = object(kSideA, 0);
    (**o).rect = Rect{36, 26, 64, 54};
    (**o).searchMargins = UInt16(8 | 8 << 8);
    ASSERT_TRUE(addPic(o, getWorldPicture(world, (**o).rect)));
    // Moved by (5, -3) since.
    paint(35, 37);
    auto app = packing({"reply"});
    review::Raru45Zaded_DataSend(world, o, true);
    const Dict sent = requestDict(app->requests(1).at(0));
    const Bytes& image = sent.at("imageData").data()->bytes;
    ASSERT_EQ(wordIn(image, 4), 28u);
    ASSERT_EQ(wordIn(image, 8), 28u);
    const UInt32 rowBytes = wordIn(image, 12);
    // The picture's centre (14, 14) is the cross's centre when the picture moved with the part
    // (world (45, 47)); where the part was taught it would be the dark board (world (40, 50)).
    const std::uint8_t* at = image.data() + 16 + 14 * rowBytes + 14 * 4;
    EXPECT_GE(at[1], 200) << "the cross's centre";
}

// The paths drawn over an object on a white port: the lower-left quarter of the object as a
// rectangle path, blue, red once NG, and turned against the object's rotation.
TEST_F(TrapPathTest, ThePathsAreDrawnInTheObjectsFrame) {
    OBJ** o = object(kSideA, 0);
    const Array quarter = {
        Value(Dict{{"tool", Value(0)}, {"rect", stampkinds::rectValue(NSRect{{0, 0}, {50, 50}})}})};
    ASSERT_TRUE(review::setTrapPaths(o, typedstream::archive(Value(quarter))));
    struct Colour {
        int r, g, b;
    };
    auto colourAt = [](GWorldPtr w, short x, short y) {
        const UInt8* p = pixelAddress(GetGWorldPixMap(w), x, y);
        return Colour{p[1], p[2], p[3]};
    };
    // Whether a stroke of the colour crosses the column x within a pixel of row y.
    auto stroked = [&](GWorldPtr w, short x, short y, bool red) {
        for (short v = short(y - 1); v <= y + 1; ++v) {
            const Colour c = colourAt(w, x, v);
            if (red ? (c.r > c.b + 60 && c.g < 200) : (c.b > c.r + 60 && c.g < 200)) return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        SInt16 rollFlag;
        bool ng;
        Point edge;  // a point on the drawn quarter's top edge (v, h)
        Point blank; // the middle of an edge of a quarter not drawn
    };
    const Rect frame{20, 20, 60, 60};
    const std::vector<Case> cases = {
        {"upright", 0, false, Point{40, 30}, Point{20, 30}},
        {"upright, NG", 0, true, Point{40, 30}, Point{20, 30}},
        {"half turn: the upper right quarter", 2, false, Point{20, 50}, Point{40, 30}},
        {"quarter turn: drawn at 270 degrees, the upper left quarter", 1, false, Point{20, 30},
         Point{40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GWorldPtr port = nullptr;
        const Rect bounds{0, 0, 80, 80};
        ASSERT_EQ(NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0), 0);
        PixMapHandle pm = GetGWorldPixMap(port);
        for (short y = 0; y < 80; ++y) std::memset(pixelAddress(pm, 0, y), 0xFF, 80 * 4);
        (**o).rollFlag = c.rollFlag;
        (**getUniversalHandle(o, review::kTrapPathType)).reserved[0] = c.ng ? 1 : 0;
        CGrafPtr saved = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&saved, &device);
        SetGWorld(port, nullptr);
        review::Draw_TrapPath_Frame(o, frame);
        SetGWorld(saved, device);
        EXPECT_TRUE(stroked(port, c.edge.h, c.edge.v, c.ng)) << "drawn";
        EXPECT_FALSE(stroked(port, c.blank.h, c.blank.v, c.ng)) << "not drawn";
        DisposeGWorld(port);
    }
}

TEST_F(TrapPathTest, ThePathsSurviveASaveAndALoad) {
    OBJ** o = object(kSideA, 0);
    ASSERT_TRUE(review::setTrapPaths(o, paths(40)));
    (**getUniversalHandle(o, review::kTrapPathType)).reserved[1] = 2;
    FSSpec spec{};
    q7n::fm::makeSpec(dir() / "traps", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    OBJ** loaded = getHeadObjSide(kSideA);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(review::trapPathArchive(loaded));
    EXPECT_EQ(*review::trapPathArchive(loaded), paths(40));
    // The results of the last check are the header's words, which an attachment starts without.
    EXPECT_FALSE(review::trapPathIsNG(loaded, 33));
}

} // namespace
} // namespace q7n::test
