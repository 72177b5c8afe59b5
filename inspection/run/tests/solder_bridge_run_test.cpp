// The solder-bridge objects (kind 30) judged by the run's per-object check on generated lighting
// images: which bright regions are bridges, the level and channel of a candidate, the growth of
// the reduced colours, turned objects, the editor's live list, and the faults that make an object
// NG instead of passing it unseen (a missing image, a stored list that cannot be read). The
// capture plan of a cell asks for the lighting images such an object reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/color/solder_bridge.h"
#include "checks/color/spuit_color.h"
#include "imaging/pixels/side_led.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/system/folders.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using color::ColourList;
using color::SpuitEntry;

constexpr int kMainLight = 1, kSideLight = 4, kAbsentLight = 2;
constexpr Rect kBounds{0, 0, 200, 240};

struct Verdict {
    bool ng;
    SInt16 code;
    std::string message;
    bool operator==(const Verdict&) const = default;
};

const Verdict kBridge{true, 114, "There is a short circuit point"};
const Verdict kNoBridge{false, 0, ""};

std::ostream& operator<<(std::ostream& os, const Verdict& v) {
    return os << (v.ng ? "NG " : "OK ") << v.code << " \"" << v.message << "\"";
}

class SolderBridgeRun : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        board = newWorld();
        gWorld = gVDWorld = board;
        gDOAL_Worlds10[kMainLight] = newWorld();
        gDOAL_Worlds10[kSideLight] = newWorld();
        gHasDOAL = 1;
        gSideLedIsBlue = 0;
        gNowReTry = 0;
        Analysis = 0;
        inspection::registerObjectChecks();
        // The run reaches the check as the application registers it.
        color::solderBridgeHooks().SolderBridge_setUniInspectionResultMessage =
            [](int slot, const char* text) { ::setUniInspectionResultMessage(slot, text); };
        // The result-message table, as the start-up makes it.
        iniDiffCell();
        Debug_Close();
        std::filesystem::remove(logPath());
    }
    void TearDown() override {
        DisposeGWorld(gDOAL_Worlds10[kMainLight]);
        DisposeGWorld(gDOAL_Worlds10[kSideLight]);
        DisposeGWorld(board);
        Analysis = 0;
        setUniInspectionResultMessage(14, "");
        PackTest::TearDown();
    }

    static GWorldPtr newWorld() {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &kBounds, nullptr, nullptr, 0), noErr);
        return w;
    }
    static void paint(GWorldPtr w, int h, int v, int r, int g, int b) {
        UInt8* p = pixelAddress(GetGWorldPixMap(w), h, v);
        p[0] = 255, p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
    }
    // Paints every pixel of the rectangle for which `where` holds.
    static void paintWhere(GWorldPtr w, Rect r, const std::function<bool(int, int)>& where, int red,
                           int green, int blue) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                if (where(h, v)) paint(w, h, v, red, green, blue);
    }
    static void clear(GWorldPtr w) {
        paintWhere(
            w, kBounds, [](int, int) { return true; }, 0, 0, 0);
    }
    GWorldPtr side() const { return gDOAL_Worlds10[kSideLight]; }
    GWorldPtr main() const { return gDOAL_Worlds10[kMainLight]; }

    // A solder-bridge object as the editor leaves a new one on a DOAL machine.
    OBJ** bridgeObject(Rect r, short angle = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindSBRG;
        (**o).rect = r;
        (**o).rollAngle = angle;
        q7n::obj::set<UInt8>(o, color::kSBKindOfWorld, kSideLight);
        q7n::obj::set<UInt8>(o, color::kSBKindOfWorld2, kMainLight);
        q7n::obj::set<SInt8>(o, color::kSBLessSensitive, 16);
        q7n::obj::set<UInt8>(o, color::kSBRgbLevel, 3);
        return o;
    }

    Verdict judge(OBJ** o) {
        (**o).inspected = 0;
        setUniInspectionResultMessage(14, "");
        checkObjOne(nullptr, board, o);
        return Verdict{((**o).flags & kObjFlagNG) != 0, (**o).ngCode, getUniInspectionResultMessage(14)};
    }

    static std::filesystem::path logPath() {
        return q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName;
    }
    static std::string readLog() {
        Debug_Close();
        std::ifstream in(logPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // The bags this fixture fills go back as they were.
    hooks::Hooks<color::SolderBridgeHooks>::Scoped keepBridge;
    GWorldPtr board = nullptr;
    q7n::test::LightingWorldsKeep lighting;
};

// Wide object: the long sides are the top row (40) and the bottom row (59) of x 40 .. 99.
constexpr Rect kWide{40, 40, 60, 100};

TEST_F(SolderBridgeRun, BrightRegionsAcrossTheGapAreBridges) {
    struct Case {
        const char* name;
        Rect rect;
        std::function<bool(int, int)> bright;
        int red, green, blue;
        Verdict expected;
    };
    auto column = [](int x, int top, int bottom) {
        return [=](int h, int v) { return h == x && v >= top && v < bottom; };
    };
    auto row = [](int y, int left, int right) {
        return [=](int h, int v) { return v == y && h >= left && h < right; };
    };
    const Case cases[] = {
        {"column across", kWide, column(70, 40, 60), 200, 0, 0, kBridge},
        {"one side only", kWide, column(70, 40, 52), 200, 0, 0, kNoBridge},
        {"other side only", kWide, column(70, 45, 60), 200, 0, 0, kNoBridge},
        {"diagonal steps", kWide, [](int h, int v) { return h - v == 30; }, 200, 0, 0, kBridge},
        {"along the end, meeting the sides at corner pixels", kWide, column(40, 40, 60), 200, 0, 0, kBridge},
        {"gap of one row", kWide, [](int h, int v) { return h == 70 && v != 50; }, 200, 0, 0, kNoBridge},
        {"level: mx 40 is not bright", kWide, column(70, 40, 60), 40, 0, 0, kNoBridge},
        {"level: mx 41 is", kWide, column(70, 40, 60), 41, 0, 0, kBridge},
        {"a tie with green is strongest", kWide, column(70, 40, 60), 100, 100, 0, kBridge},
        {"green strongest is no candidate", kWide, column(70, 40, 60), 100, 120, 0, kNoBridge},
        {"square: top to bottom", Rect{40, 40, 80, 80}, column(60, 40, 80), 200, 0, 0, kBridge},
        {"square: left to right", Rect{40, 40, 80, 80}, row(60, 40, 80), 200, 0, 0, kNoBridge},
        {"tall: left to right", Rect{40, 40, 100, 60}, row(70, 40, 60), 200, 0, 0, kBridge},
        {"tall: top to bottom", Rect{40, 40, 100, 60}, column(50, 40, 100), 200, 0, 0, kNoBridge},
    };
    for (const Case& c : cases) {
        clear(side());
        paintWhere(side(), c.rect, c.bright, c.red, c.green, c.blue);
        OBJ** o = bridgeObject(c.rect);
        EXPECT_EQ(judge(o), c.expected) << c.name;
    }
    // The side-lamp colour follows the lamps: with blue lamps a red column is no candidate.
    clear(side());
    paintWhere(side(), kWide, column(70, 40, 60), 200, 0, 0);
    gSideLedIsBlue = 1;
    EXPECT_EQ(judge(bridgeObject(kWide)), kNoBridge);
    gSideLedIsBlue = 0;
    // An explicit channel: green.
    paintWhere(side(), kWide, column(80, 40, 60), 0, 200, 0);
    OBJ** green = bridgeObject(kWide);
    q7n::obj::set<UInt8>(green, color::kSBRgbLevel, 1);
    EXPECT_EQ(judge(green), kBridge);
}

TEST_F(SolderBridgeRun, TurnedObjectsJudgeOnlyInsideTheirQuadrilateral) {
    const Rect r{80, 60, 110, 160}; // 100 x 30, turned by 30 degrees
    // Everything of the bounding rectangle outside the turned object is bright: never a candidate.
    Rect work;
    Point corners[4];
    spuitQuadrilateral(r, 30, &work, corners);
    const long w = work.right - work.left, h = work.bottom - work.top;
    std::vector<UInt32> inside(std::size_t(w * h), 0);
    vImage_Buffer mask{inside.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    Point local[4];
    quadrilateralInBuffer(corners, work, w, h, local);
    fillQuadrilateral(&mask, local, 0xFFFFFFFFu);
    auto outside = [&](int x, int y) {
        return inside[std::size_t((y - work.top) * w + (x - work.left))] == 0;
    };
    clear(side());
    paintWhere(side(), work, outside, 200, 0, 0);
    EXPECT_EQ(judge(bridgeObject(r, 30)), kNoBridge);
    // A bright band through the centre, across the turned object's width: a bridge.
    const int cx = (r.left + r.right) / 2;
    paintWhere(
        side(), work, [&](int x, int) { return x >= cx - 1 && x <= cx + 1; }, 200, 0, 0);
    EXPECT_EQ(judge(bridgeObject(r, 30)), kBridge);
    // The same band across the unturned object would also be a bridge, but lying along a turned
    // object's length it touches neither side's far end: half a band is none.
    clear(side());
    paintWhere(
        side(), work,
        [&](int x, int y) { return x >= cx - 1 && x <= cx + 1 && y < (work.top + work.bottom) / 2; }, 200, 0,
        0);
    EXPECT_EQ(judge(bridgeObject(r, 30)), kNoBridge);
}

TEST_F(SolderBridgeRun, PickedColoursAreTakenOutAndTheirAreaGrown) {
    // The reduction image: a block of the picked grey over x < 60, a red elsewhere.
    clear(main());
    paintWhere(
        main(), kBounds, [](int h, int) { return h < 60; }, 128, 128, 128);
    paintWhere(
        main(), kBounds, [](int h, int) { return h >= 60; }, 200, 30, 30);
    auto firstBridgeColumn = [&](int expandH) {
        for (int x = 40; x < 100; ++x) {
            clear(side());
            paintWhere(
                side(), kWide, [x](int h, int) { return h == x; }, 200, 0, 0);
            OBJ** o = bridgeObject(kWide);
            q7n::obj::set<SInt8>(o, color::kSBExpandPixelH, SInt8(expandH));
            if (judge(o).ng) return x;
        }
        return -1;
    };
    color::solderBridgeHooks().SolderBridge_isWindowVisible = [] { return true; };
    color::solderBridgeHooks().SolderBridge_spuitParams = [] { return ColourList{{128, 128, 128, 20.0}}; };
    const int edge = firstBridgeColumn(0);
    ASSERT_GT(edge, 52);
    ASSERT_LT(edge, 70);
    EXPECT_EQ(firstBridgeColumn(8), edge + 8);
    // 2 x 20 + 1 = 41 is more than the largest kernel, 33: the area grows by 16 only.
    EXPECT_EQ(firstBridgeColumn(20), edge + 16);
    EXPECT_EQ(firstBridgeColumn(16), edge + 16);
    // A grey picked colour ignores hue: near-greys tinted either way are taken out too.
    clear(main());
    paintWhere(
        main(), kBounds, [](int h, int) { return h < 120; }, 131, 128, 125);
    paintWhere(
        main(), kBounds, [](int h, int) { return h >= 120; }, 125, 128, 131);
    clear(side());
    paintWhere(
        side(), kWide, [](int h, int) { return h == 70 || h == 90; }, 200, 0, 0);
    EXPECT_EQ(judge(bridgeObject(kWide)), kNoBridge);
    // Without colours every bright red pixel is a candidate again.
    color::solderBridgeHooks().SolderBridge_spuitParams = [] { return ColourList{}; };
    EXPECT_EQ(judge(bridgeObject(kWide)), kBridge);
    // In analysis, with the editor visible, the result is drawn without waiting.
    Analysis = 1;
    EXPECT_EQ(judge(bridgeObject(kWide)), kBridge);
}

TEST_F(SolderBridgeRun, AMissingImageOrAnUnreadableListMakesTheObjectNG) {
    clear(side());
    OBJ** o = bridgeObject(kWide);
    ASSERT_EQ(judge(o), kNoBridge);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld, kAbsentLight);
    EXPECT_TRUE(judge(o).ng);
    EXPECT_NE(readLog().find("no image of lighting kind 2"), std::string::npos);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld, kSideLight);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld2, kAbsentLight);
    EXPECT_TRUE(judge(o).ng);
    EXPECT_NE(readLog().find("no image of lighting kind 2"), std::string::npos);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld2, kMainLight);
    EXPECT_FALSE(judge(o).ng);
    // A stored list that is no keyed archive, and one of another version.
    for (SInt32 version : {0, 1}) {
        Handle h = NewHandleClear(kUniHeaderSize + 8);
        auto** uni = reinterpret_cast<UniObj**>(h);
        (**uni).type = kSolderBridgeTypeUniversal;
        (**uni).version = version;
        std::memcpy(reinterpret_cast<char*>(*uni) + kUniHeaderSize, "garbage!", 8);
        disposeUniversalType(o, kSolderBridgeTypeUniversal);
        addUniversalHandleTypes(o, uni);
        EXPECT_TRUE(judge(o).ng) << version;
    }
    EXPECT_EQ(count(readLog(), "this version is not readable."), 1u);
}

// The capture plan of a cell holds the main light for a stored 0, as the check reads it.
TEST_F(SolderBridgeRun, TheCapturePlanHoldsTheImagesTheCheckReads) {
    OBJ** o = bridgeObject(kWide);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld, 0);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld2, 0);
    UInt32 unzoomed = 0, zoomed = 0;
    getSelectTargetWorlds(o, &unzoomed, &zoomed);
    EXPECT_NE(unzoomed & (1u << 1), 0u);
    q7n::obj::set<UInt8>(o, color::kSBKindOfWorld, kSideLight);
    getSelectTargetWorlds(o, &unzoomed, &zoomed);
    EXPECT_NE(unzoomed & (1u << kSideLight), 0u);
    EXPECT_NE(unzoomed & (1u << 1), 0u);
}

// The editor's preview over the board view's result layer: the object's pixels close to a listed
// colour in the reduction lighting turn the preview colour, the others and the pixels outside the
// object stay clear; an empty list draws nothing.
TEST_F(SolderBridgeRun, ThePreviewMarksTheListedColoursInThePreviewColour) {
    CGImageRef layer = cg::createImage(kBounds.right, kBounds.bottom, std::size_t(kBounds.right) * 4);
    ASSERT_NE(layer, nullptr);
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainScope;
    q7n::test::ScopedValue<Rect> controlsScope{::tvRect, ::tvRect};
    static int viewTag = 0;
    auto& views = hooks::Hooks<qd::MainWindowHooks>::get();
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> mainViews{
        qd::gMainWindowViews, {{2, reinterpret_cast<MainMyView*>(&viewTag)}}};
    views.viewImage = [layer](MainMyView*) { return layer; };
    ::tvRect = kBounds;
    clear(main());
    paintWhere(
        main(), kWide, [](int h, int) { return h < 70; }, 131, 128, 125);
    paintWhere(
        main(), kWide, [](int h, int) { return h >= 70; }, 20, 200, 20);
    OBJ** o = bridgeObject(kWide);
    auto pixel = [&](int h, int v) {
        std::vector<std::uint8_t> row(std::size_t(kBounds.right) * 4);
        cg::readPremultipliedRow(layer, std::size_t(v), row.data());
        return std::vector<std::uint8_t>(row.begin() + 4 * h, row.begin() + 4 * h + 4);
    };
    const std::vector<std::uint8_t> clearPixel{0, 0, 0, 0}, blue{255, 0, 0, 255};
    SolderBridge_previewColours(o, ColourList{}, 0xFF0000FFu);
    EXPECT_EQ(pixel(50, 50), clearPixel) << "an empty list draws nothing";
    SolderBridge_previewColours(o, ColourList{{131, 128, 125, 20.0}}, 0xFF0000FFu);
    EXPECT_EQ(pixel(50, 50), blue);
    EXPECT_EQ(pixel(90, 50), clearPixel);
    EXPECT_EQ(pixel(20, 50), clearPixel) << "outside the object";
    CGImageRelease(layer);
}

} // namespace
} // namespace q7n::test
