// Through-hole objects (kind 31) made as the stamp creation makes them and judged by the run's
// per-object check on generated fields: a copper ring, bluish solder, a round lead in the middle,
// noise, and dark, bright and red voids, the pictures served as the field capture leaves them in
// the lighting worlds. What a void's size makes of the verdict (the minimum size exactly), the
// confirmation of a hole, every NG hole kept, the body search, and the object that cannot be
// judged because its lighting's picture is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/tests/lighting_worlds_keep.h"
#include "checks/matching/integral_search.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/lighting_state.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::through_hole_run {
namespace {

constexpr int kMain = 1, kDOAL = 3, kSide = 4, kAbsent = 2;
constexpr Rect kBounds{0, 0, 320, 320};
constexpr int kUnitsPerPixel = 3; // 30 um a pixel: the minimum of 0.3 mm is 10 pixels

struct RGB {
    int r, g, b;
};
const RGB kCopper{200, 120, 60}, kSolder{100, 110, 200}, kLead{210, 210, 190};
const RGB kDarkVoid{5, 5, 10}, kBrightVoid{245, 245, 235}, kRedVoid{110, 40, 60}, kShade{90, 90, 90};

// A void of the field: its rectangle in board-image coordinates and its colour.
struct Void {
    Rect rect;
    RGB colour;
};

struct Verdict {
    bool ng = false;
    SInt16 code = 0;
    SInt16 size = 0; // byte 66
    std::vector<Rect> holes;
};

std::string show(const Verdict& v) {
    std::string s =
        std::string(v.ng ? "NG " : "OK ") + std::to_string(v.code) + " size " + std::to_string(v.size);
    for (const Rect& r : v.holes)
        s += " (" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
             "," + std::to_string(r.bottom) + ")";
    return s;
}

Rect square(short left, short top, short side) {
    return Rect{top, left, short(top + side), short(left + side)};
}

class ThroughHoleRun : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // 333 pixels a centimetre: three board units (30 um) a pixel.
        prefs::write<SInt32>(kPrefResolution, 333);
        board = newWorld();
        gWorld = gVDWorld = board;
        for (int k : {kMain, kDOAL, kSide}) gDOAL_Worlds10[k] = newWorld();
        gHasDOAL = 1;
        gNowReTry = 0;
        Analysis = 0;
        inspection::registerObjectChecks();
        // The run reaches the check as the application registers it.
    }
    void TearDown() override {
        for (int k : {kMain, kDOAL, kSide})
            if (gDOAL_Worlds10[k]) DisposeGWorld(gDOAL_Worlds10[k]);
        DisposeGWorld(board);
        PackTest::TearDown();
    }

    static GWorldPtr newWorld() {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &kBounds, nullptr, nullptr, 0), noErr);
        return w;
    }
    static void paint(GWorldPtr w, long x, long y, RGB c) {
        UInt8* p = pixelAddress(GetGWorldPixMap(w), int(x), int(y));
        p[0] = 255, p[1] = UInt8(std::clamp(c.r, 0, 255)), p[2] = UInt8(std::clamp(c.g, 0, 255)),
        p[3] = UInt8(std::clamp(c.b, 0, 255));
    }
    static bool in(const Rect& r, long x, long y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }

    // The field of a joint over the object rectangle: copper outside a circle of 0.45 of the side,
    // solder inside it, a lead of the given radius in the middle, noise of +-6, then the voids. The
    // side lighting is bright where a red void lies; the DOAL picture stays black.
    void field(const Rect& r, long leadRadius, const std::vector<Void>& voids, unsigned seed = 7) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(-6, 6);
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        const double ring = 0.45 * (r.right - r.left);
        for (long y = kBounds.top; y < kBounds.bottom; ++y)
            for (long x = kBounds.left; x < kBounds.right; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                RGB c = d > ring ? kCopper : d <= double(leadRadius) ? kLead : kSolder;
                for (const Void& v : voids)
                    if (in(v.rect, x, y)) c = v.colour;
                paint(main(), x, y, RGB{c.r + noise(rng), c.g + noise(rng), c.b + noise(rng)});
                bool red = false;
                for (const Void& v : voids) red = red || (in(v.rect, x, y) && v.colour.r == kRedVoid.r);
                paint(gDOAL_Worlds10[kSide], x, y, RGB{0, 0, red ? 200 : 0});
            }
    }
    GWorldPtr main() const { return gDOAL_Worlds10[kMain]; }

    // A through-hole object as the stamp creation makes one.
    OBJ** throughHole(Rect r) {
        OBJ** o = newObj();
        (**o).rect = r;
        ThroughHole_Initialize(o);
        return o;
    }
    // Changes the stored parameters as the panel would store them.
    static void edit(OBJ** o, const std::function<void(plist::Dict&)>& change) {
        std::optional<plist::Dict> param = ThroughHole_paramFromObj(o, kThroughHoleTypeUniversal);
        ASSERT_TRUE(param);
        change(*param);
        ASSERT_TRUE(ThroughHole_setParamToObj(o, &*param));
    }
    static plist::Dict& item(plist::Dict& param, std::size_t i) {
        return *(*param[stampkinds::kTHParamArray].array())[i].dict();
    }

    Verdict judge(OBJ** o) {
        (**o).inspected = 0;
        checkObjOne(nullptr, board, o);
        Verdict v{((**o).flags & kObjFlagNG) != 0, (**o).ngCode, q7n::obj::get<SInt16>(o, kObjSizeParam), {}};
        if (Handle list = q7n::obj::pointMem(o)) {
            const std::size_t n = std::size_t(GetHandleSize(list)) / sizeof(Rect);
            v.holes.assign(reinterpret_cast<Rect*>(*list), reinterpret_cast<Rect*>(*list) + n);
        }
        return v;
    }

    hooks::Hooks<model::DupHooks>::Scoped keepDup;
    q7n::test::LightingWorldsKeep lighting;
    GWorldPtr board = nullptr;
};

constexpr Rect kJoint{40, 40, 140, 140}; // 100 x 100, centre (90, 90)

TEST_F(ThroughHoleRun, AVoidOfTheMinimumSizeIsNGAndASmallerOneIsItsSize) {
    struct Case {
        const char* name;
        std::vector<Void> voids;
        std::string expected;
    };
    const Case cases[] = {
        {"no void", {}, "OK 0 size 0"},
        {"a dark void of 9 pixels (27 units)", {{square(60, 60, 9), kDarkVoid}}, "OK 0 size 27"},
        {"a dark void of the minimum, 10 pixels",
         {{square(60, 60, 10), kDarkVoid}},
         "NG 30 size 30 (60,60,70,70)"},
        {"two dark voids, the smaller NG size kept",
         {{square(60, 60, 12), kDarkVoid}, {square(105, 100, 10), kDarkVoid}},
         "NG 30 size 30 (60,60,72,72) (105,100,115,110)"},
        {"an NG void and a smaller OK one",
         {{square(60, 60, 11), kDarkVoid}, {square(105, 100, 6), kDarkVoid}},
         "NG 30 size 33 (60,60,71,71)"},
        {"a bright void of the minimum",
         {{square(60, 100, 10), kBrightVoid}},
         "NG 30 size 30 (60,100,70,110)"},
        {"a red void of the minimum", {{square(100, 60, 10), kRedVoid}}, "NG 30 size 30 (100,60,110,70)"},
    };
    for (const Case& c : cases) {
        field(kJoint, 12, c.voids);
        OBJ** o = throughHole(kJoint);
        // The bright item judges above 170 here, halfway between the solder and the void.
        edit(o, [](plist::Dict& p) { item(p, 1)[stampkinds::kTHThreshold] = plist::Value(170); });
        EXPECT_EQ(show(judge(o)), c.expected) << c.name;
    }
}

TEST_F(ThroughHoleRun, AHoleConfirmedByTwoBlobsIsDropped) {
    // A shaded patch (dark enough for the item, not for its confirmation passes) with dark cores.
    const Void patch{Rect{106, 60, 120, 88}, kShade};
    const Void left{Rect{109, 63, 117, 71}, kDarkVoid}, right{Rect{109, 78, 117, 86}, kDarkVoid};
    struct Case {
        const char* name;
        std::vector<Void> voids;
        bool ng;
    };
    const Case cases[] = {
        {"one dark core", {patch, left}, true},
        {"two dark cores", {patch, left, right}, false},
        {"no core", {patch}, false},
    };
    for (const Case& c : cases) {
        field(kJoint, 12, c.voids);
        const Verdict v = judge(throughHole(kJoint));
        EXPECT_EQ(v.ng, c.ng) << c.name << ": " << show(v);
        // A dropped hole is not judged at all: no size either.
        if (!c.ng) {
            EXPECT_EQ(show(v), "OK 0 size 0") << c.name;
        }
    }
}

// Four dark items over thirty voids: every item records every void, and all 120 NG holes are kept.
TEST_F(ThroughHoleRun, FourDarkItemsOverThirtyVoidsKeepEveryNGHole) {
    const Rect joint{40, 40, 280, 280}; // centre (160, 160)
    std::vector<Void> voids;
    for (short y = 60; y < 260 && voids.size() < 30; y += 20)
        for (short x = 60; x < 260 && voids.size() < 30; x += 20) {
            const Rect v = square(x, y, 10);
            bool fits = true;
            for (double px : {double(v.left), double(v.right)})
                for (double py : {double(v.top), double(v.bottom)}) {
                    const double d = std::hypot(px - 160, py - 160);
                    fits = fits && d > 30 && d < 95;
                }
            if (fits) voids.push_back({v, kDarkVoid});
        }
    ASSERT_EQ(voids.size(), 30u);
    field(joint, 18, voids);
    OBJ** o = throughHole(joint);
    edit(o, [](plist::Dict& p) {
        plist::Array items;
        for (int i = 0; i < 4; ++i)
            items.emplace_back(ThroughHole_InitialParamOfItem(stampkinds::kDarkHole, nullptr));
        p[stampkinds::kTHParamArray] = plist::Value(std::move(items));
    });
    const Verdict v = judge(o);
    EXPECT_TRUE(v.ng);
    EXPECT_EQ(v.code, stampkinds::kBlowholeNGCode);
    ASSERT_EQ(v.holes.size(), 120u);
    for (std::size_t i = 0; i < v.holes.size(); ++i)
        EXPECT_EQ(show(Verdict{false, 0, 0, {v.holes[i]}}), show(Verdict{false, 0, 0, {voids[i % 30].rect}}))
            << i;
}

TEST_F(ThroughHoleRun, WithoutThePictureOfItsLightingTheObjectIsNGAndTheKindIsLogged) {
    field(kJoint, 12, {});
    OBJ** o = throughHole(kJoint);
    (**o).worldNo = kAbsent;
    EXPECT_EQ(show(judge(o)), "NG 30 size 0");
    EXPECT_TRUE(logged("ThroughHole: no image of lighting kind 2, the object is NG"));
    // The same object with its picture is judged.
    (**o).worldNo = kMain;
    EXPECT_EQ(show(judge(o)), "OK 0 size 0");
}

TEST_F(ThroughHoleRun, ItemsOffOrOfAnotherKindAndAMissingMinimumDecideAsSet) {
    const std::vector<Void> small{{square(60, 60, 6), kDarkVoid}};
    field(kJoint, 12, small);
    OBJ** o = throughHole(kJoint);
    edit(o, [](plist::Dict& p) { item(p, 0)[stampkinds::kTHInspectionEnabled] = plist::Value(false); });
    EXPECT_EQ(show(judge(o)), "OK 0 size 0");
    edit(o, [](plist::Dict& p) {
        item(p, 0)[stampkinds::kTHInspectionEnabled] = plist::Value(true);
        item(p, 0)[stampkinds::kTHItem] = plist::Value(7);
    });
    EXPECT_EQ(show(judge(o)), "OK 0 size 0");
    // Without a minimum size every judged hole is NG.
    edit(o, [](plist::Dict& p) {
        item(p, 0)[stampkinds::kTHItem] = plist::Value(0);
        p.erase(stampkinds::kTHBlowholeMinimumSize);
    });
    const Verdict v = judge(o);
    EXPECT_TRUE(v.ng) << show(v);
    EXPECT_EQ(v.code, stampkinds::kBlowholeNGCode);
    EXPECT_GT(v.size, 0);
    EXPECT_LT(v.size, 30);
}

// The body search moves the object onto the component body: the body is where the side lighting
// is bright and the DOAL picture dark.
TEST_F(ThroughHoleRun, TheBodySearchFindsTheBodyWithinItsMargins) {
    OBJ** o = throughHole(Rect{100, 100, 140, 140});
    EXPECT_EQ(ThroughHole_FindBody(o), kNotFoundDisplacement);      // no margins
    q7n::obj::set<UInt16>(o, kObjFindMargins, UInt16(10 << 8 | 8)); // 8 across, 10 up and down
    for (long y = kBounds.top; y < kBounds.bottom; ++y)
        for (long x = kBounds.left; x < kBounds.right; ++x) {
            const bool body = x >= 105 && x < 145 && y >= 93 && y < 133; // moved by (+5, -7)
            paint(gDOAL_Worlds10[kDOAL], x, y, body ? RGB{20, 20, 20} : RGB{220, 220, 220});
            paint(gDOAL_Worlds10[kSide], x, y, RGB{0, 0, body ? 180 : 60});
        }
    const SInt32 found = ThroughHole_FindBody(o);
    EXPECT_EQ(displacementH(found), 5);
    EXPECT_EQ(displacementV(found), -7);
    // Without the DOAL picture there is no answer.
    DisposeGWorld(gDOAL_Worlds10[kDOAL]);
    gDOAL_Worlds10[kDOAL] = nullptr;
    EXPECT_EQ(ThroughHole_FindBody(o), kNotFoundDisplacement);
}

// The check judges the joint where the body search moved it; its NG holes stay in board-image
// coordinates.
TEST_F(ThroughHoleRun, TheCheckJudgesWhereTheBodySearchMovedTheObject) {
    field(kJoint, 12, {{square(60, 60, 10), kDarkVoid}});
    OBJ** o = throughHole(Rect{47, 35, 147, 135}); // the joint lies (+5, -7) from it
    q7n::obj::set<UInt16>(o, kObjFindMargins, UInt16(10 << 8 | 8));
    for (long y = kBounds.top; y < kBounds.bottom; ++y)
        for (long x = kBounds.left; x < kBounds.right; ++x) {
            const bool body = in(kJoint, x, y);
            paint(gDOAL_Worlds10[kDOAL], x, y, body ? RGB{20, 20, 20} : RGB{220, 220, 220});
            paint(gDOAL_Worlds10[kSide], x, y, RGB{0, 0, body ? 180 : 60});
        }
    EXPECT_EQ(show(judge(o)), "NG 30 size 30 (60,60,70,70)");
    EXPECT_EQ((**o).rect.left, 35); // the object itself stays
    EXPECT_EQ((**o).rect.top, 47);
}

TEST_F(ThroughHoleRun, WhileShiftIsHeldTheWorkImagesGoToTheImageDebugWindow) {
    constexpr int kShiftKey = 56;
    field(kJoint, 12, {{square(60, 60, 10), kDarkVoid}, {square(100, 60, 10), kRedVoid}});
    OBJ** o = throughHole(kJoint);
    numeric::ImageDebug::closeShared();
    judge(o);
    EXPECT_FALSE(numeric::ImageDebug::hasShared());
    input::inputState().keyPressed(kShiftKey);
    judge(o);
    input::inputState().keyReleased(kShiftKey);
    ASSERT_TRUE(numeric::ImageDebug::hasShared());
    const auto& items = numeric::ImageDebug::defaultObject().items();
    // The mask image and the lead map first, then each detector's work images.
    ASSERT_GE(items.size(), 6u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(items[i].image);
        EXPECT_EQ(items[i].image->width, 100u);
        EXPECT_EQ(items[i].image->height, 100u);
    }
    numeric::ImageDebug::closeShared();
}

TEST_F(ThroughHoleRun, TheFieldCaptureIsToldTheLightingsAThroughHoleObjectReads) {
    OBJ** o = throughHole(kJoint);
    EXPECT_EQ(ThroughHole_getAidKind(o), 26);
    EXPECT_EQ(ThroughHole_getAidKind(nullptr), 0);
    // The capture plan of the object's cell: the main, DOAL and side lightings and its own.
    (**o).worldNo = kAbsent;
    UInt32 unzoomed = 0, zoomed = 0;
    getSelectTargetWorlds(o, &unzoomed, &zoomed);
    for (int kind : {kMain, kAbsent, kDOAL, kSide}) EXPECT_NE(unzoomed & (1u << kind), 0u) << kind;
}

} // namespace
} // namespace q7n::test::through_hole_run
