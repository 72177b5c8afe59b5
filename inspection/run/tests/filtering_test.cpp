// The object filter chain: which operators run, with which arguments and in which order, for the
// object's settings, with recording doubles of the operators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "imaging/pixels/side_led.h"
#include "inspection/board_view_port.h"
#include "inspection/run/filtering.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace inspection;

class FilteringTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        const Rect bounds{0, 0, 20, 20};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        auto& ops = filteringOps();
        ops.HS_tmpGamma = [this](GWorldPtr, Rect*, int type) { note("gamma " + std::to_string(type)); };
        ops.PickUpColorEffect = [this](GWorldPtr, Rect, SInt16 p, SInt16 l) {
            note("redScale " + std::to_string(p) + "," + std::to_string(l));
        };
        ops.EmphasisColor = [this](GWorldPtr, Rect, UInt8 c, UInt8 r, SInt32 p) {
            note("emphasis " + std::to_string(c) + "," + std::to_string(r) + "," + std::to_string(p));
        };
        ops.averaging = [this](PixMapHandle, Rect*, short size) {
            note("averaging " + std::to_string(size));
        };
        ops.moji = [this](PixMapHandle, Rect, long c) { note("moji " + std::to_string(c)); };
        ops.autoBW_forML = [this](CGrafPtr, Rect*, long lamp) {
            note("autoBW_forML " + std::to_string(lamp));
        };
        ops.autoBW = [this](PixMapHandle, Rect*, long) { note("autoBW"); };
        ops.HiContrast = [this](PixMapHandle, Rect, long a, long code) {
            note("HiContrast " + std::to_string(a) + "," + std::to_string(code));
        };
        ops.Edge = [this](PixMapHandle, const Rect*) { note("Edge"); };
        inspection::boardViewPort().doGrade = [this](PixMapHandle, Rect*, OBJ** g) {
            note(g == o ? "doGrade" : "doGrade other");
        };
        ops.HiContrast2 = [this](PixMapHandle, PixMapHandle ref, Rect, long a, long code) {
            note(std::string("HiContrast2 ") + (ref ? "work " : "") + std::to_string(a) + "," +
                 std::to_string(code));
        };
    }
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(o));
        DisposeGWorld(world);
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    void note(std::string s) { calls.push_back(std::move(s)); }

    hooks::Hooks<FilteringOps>::Scoped scope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped gradeScope;
    GWorldPtr world = nullptr;
    OBJ** o = nullptr;
    std::vector<std::string> calls;
};

TEST_F(FilteringTest, StepsRunInTheirOrderByTheObjectsSettings) {
    struct Case {
        const char* name;
        UInt32 flags;
        SInt16 level;
        UInt8 emphasis;
        SInt32 white;
        UInt8 ml;
        SInt32 rgb;
        std::vector<std::string> expected;
    };
    const SInt32 highContrast = SInt32(0xFFF10003u);
    const Case cases[] = {
        {"nothing set: only the averaging", 0, 0, 0, 0x20000, 0, 0, {"HiContrast2 3,131072"}},
        {"everything after the gamma",
         kObjFilterRedScale | kObjFilterBW | kObjFilterEdge | kObjFilterGrade,
         4,
         5,
         0,
         0,
         0,
         {"redScale 7,4", "emphasis 5,9,250", "moji 96", "Edge", "doGrade", "HiContrast2 3,0"}},
        {"high contrast takes the averaging in",
         kObjFilterBW | kObjFilterEdge,
         4,
         0,
         highContrast,
         0,
         0,
         {"HiContrast 3," + std::to_string(highContrast), "Edge"}},
        {"averaging only",
         kObjFilterBW,
         kFilterAveragingOnly,
         0,
         0,
         0,
         0,
         {"averaging 1001", "HiContrast2 3,0"}},
        {"automatic level", kObjFilterBW, kFilterAutomaticBW, 0, 0, 0, 0, {"autoBW", "HiContrast2 3,0"}},
        {"automatic on an RGB machine with the learned binarisation",
         kObjFilterBW,
         kFilterAutomaticBW,
         0,
         0,
         1,
         1,
         {"autoBW_forML 2", "HiContrast2 3,0"}},
        {"learned binarisation needs the RGB machine",
         kObjFilterBW,
         kFilterAutomaticBW,
         0,
         0,
         1,
         0,
         {"autoBW", "HiContrast2 3,0"}},
    };
    prefs::write<SInt32>(44, 100);
    prefs::write<SInt16>(1490, 7);
    prefs::write<SInt32>(1830, 250);
    ScopedValue<SInt32> lamp{gSideLedIsBlue, 0};
    for (const Case& c : cases) {
        ScopedValue<SInt32> rgb{gMMCBIs198_RGB, c.rgb};
        (**o).flags = c.flags;
        obj::set<SInt16>(o, kObjFilterLevel, c.level);
        obj::set<UInt8>(o, kObjFilterEmphasis, c.emphasis);
        obj::set<UInt8>(o, kObjFilterEmphasis + 1, 9);
        obj::set<SInt32>(o, kObjFilterWhiteLevel, c.white);
        obj::set<UInt8>(o, kObjFilterMLBinarise, c.ml);
        calls.clear();
        filtering(world, Rect{2, 2, 12, 12}, nullptr, o, 3);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    // Without a character threshold a level other than 15 binarises automatically.
    prefs::write<SInt32>(44, 0);
    (**o).flags = kObjFilterBW;
    obj::set<SInt16>(o, kObjFilterLevel, 4);
    obj::set<SInt32>(o, kObjFilterWhiteLevel, 0);
    calls.clear();
    filtering(world, Rect{2, 2, 12, 12}, world, o, -2);
    EXPECT_EQ(calls, (std::vector<std::string>{"autoBW", "HiContrast2 work -2,0"}));
}

TEST_F(FilteringTest, GammaOnlyOnTheGammaBoardOrFaceAndNotOnRGBDOAL2) {
    struct Case {
        SInt16 gamma;
        SInt32 board, face, doal2, rgb;
        bool applied;
    };
    const Case cases[] = {
        {3, 8, 0, 0, 0, true},  {3, 0, 8, 0, 0, true}, {3, 0, 0, 0, 0, false}, {0, 8, 8, 0, 0, false},
        {3, 8, 0, 1, 1, false}, {3, 8, 0, 1, 0, true}, {3, 0, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        ScopedValue<SInt32> board{isPCIVideo, c.board};
        ScopedValue<SInt32> face{isRenewalWindowFace, c.face};
        ScopedValue<SInt32> doal2{gHasDOAL2, c.doal2};
        ScopedValue<SInt32> rgb{gMMCBIs198_RGB, c.rgb};
        obj::set<SInt16>(o, kObjFilterGamma, c.gamma);
        calls.clear();
        filtering(world, Rect{0, 0, 10, 10}, nullptr, o, 1);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front() == "gamma 3", c.applied) << c.board << " " << c.face;
    }
}

// The real operators on real pixels: the chain leaves what lies outside its rectangle alone.
TEST(FilteringPixels, OnlyTheRectangleChanges) {
    gPreH = NewHandleClear(long(sizeof(Prefers)));
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 16, 16};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    auto* base = reinterpret_cast<UInt8*>((**pm).baseAddr);
    const long rowBytes = (**pm).rowBytes & 0x3FFF;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            UInt8* p = base + y * rowBytes + 4 * x;
            p[0] = 255, p[1] = UInt8(16 * x), p[2] = UInt8(16 * y), p[3] = UInt8(8 * (x + y));
        }
    std::vector<UInt8> before(base, base + 16 * rowBytes);
    OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**o).flags = kObjFilterEdge;
    obj::set<UInt8>(o, kObjFilterEmphasis, 0x1);
    obj::set<SInt32>(o, kObjFilterWhiteLevel, 0x40000);
    filtering(w, Rect{4, 4, 12, 12}, nullptr, o, 1);
    bool inside = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = y >= 4 && y < 12 && x >= 4 && x < 12;
            const bool same =
                std::memcmp(before.data() + y * rowBytes + 4 * x, base + y * rowBytes + 4 * x, 4) == 0;
            if (!in) {
                EXPECT_TRUE(same) << x << "," << y;
            }
            if (in && !same) inside = true;
        }
    EXPECT_TRUE(inside);
    DisposeHandle(reinterpret_cast<Handle>(o));
    DisposeGWorld(w);
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

} // namespace
} // namespace q7n::test
