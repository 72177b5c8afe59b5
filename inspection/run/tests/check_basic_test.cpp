// The ordinary object check reached through the judgement of one object, on generated boards: a
// textured part taught at its place, then found in place, shifted, missing or recoloured, searched
// by the picture search (with side limits, for NG samples, in analysis) on captures with sensor
// noise, its pictures ranked and its colours replaced by the matching library's own functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks/color/gradation.h"
#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "checks/matching/template_diff.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/template_search.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judge/dispatch.h"
#include "inspection/judgement_watchers.h"
#include "inspection/measure_port.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/check_basic_trials.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/tests/recorded_analysis.h"
#include "model/imaging_access.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/tests/pack_fixture.h"
#include "model/turns/turn_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/cell_list.h"

namespace q7n::test {
namespace {

using namespace inspection::basic;

struct Rgb {
    UInt8 r, g, b;
};
constexpr Rgb kBoard{110, 110, 110};
constexpr Rgb kDark{30, 30, 40};
constexpr Rgb kWarm{200, 150, 150};
constexpr Rgb kCool{150, 150, 200};

// A texture of grain x grain blocks without a period, so that no shift of the part looks like
// another.
bool textured(int h, int v, int grain = 2) {
    const unsigned x = unsigned(h / grain) * 73856093u ^ unsigned(v / grain) * 19349663u;
    return ((x * 2654435761u) >> 13) & 1;
}

class CheckBasicTest : public PackTest {
protected:
    void SetUp() override {
        prepareFilterChain();
        if (HasFatalFailure()) return;
        PackTest::SetUp();
        const Rect bounds{0, 0, 160, 160};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        gWorld = gVDWorld = world;
        myConfig[0] = 80; // pass mark
        myConfig[3] = 1;  // retries on: no NG picture outside a repeat pass
        gNowReTry = 0;
        Analysis = 0;
        prefs::write<SInt32>(8, 2);      // passes
        prefs::write<SInt32>(28, 5);     // NG-cell margin
        prefs::write<SInt32>(104, 3000); // hue threshold
        prefs::write<SInt32>(108, 2000); // saturation threshold
        prefs::write<SInt32>(112, 10);   // hue grace
        inspection::registerObjectChecks();

        board(44, 44, kWarm);
        obj = newObj();
        (**obj).kind = kKindRECT;
        (**obj).rect = rect;
        PicHandle pic = GWorld2PicHandle(world, &rect);
        ASSERT_NE(pic, nullptr);
        obj::setPicSlot(obj, 0, pic);
        (**obj).picNum = 1;
    }
    void TearDown() override {
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        DisposeGWorld(world);
        PackTest::TearDown();
    }

    void set(int h, int v, Rgb c) {
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes + h * 4);
        p[0] = 0;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
    }
    // The board with the part's top-left corner at (left, top); a negative left leaves it out. A
    // noise seed other than 0 adds the camera's noise of a few levels to every channel.
    void board(int left, int top, Rgb light) {
        for (int v = 0; v < 160; ++v)
            for (int h = 0; h < 160; ++h) set(h, v, noisy(kBoard, h, v));
        if (left < 0) return;
        for (int v = 0; v < 24; ++v)
            for (int h = 0; h < 24; ++h)
                set(left + h, top + v, noisy(textured(h, v, grain) ? kDark : light, left + h, top + v));
    }
    // The part taught again from a clean board. The picture search compares copies reduced by up to
    // four pixels before its fine pass, so a part it is to find has features of that size, as a
    // camera sees one: a grain of 2 pixels would alias in the reduced copies.
    void teachCoarse() {
        grain = 4;
        const unsigned kept = noise;
        noise = 0;
        board(44, 44, kWarm);
        noise = kept;
        DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
        obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
    }
    Rgb noisy(Rgb c, int h, int v) const {
        if (noise == 0) return c;
        const auto shade = [&](UInt8 channel, unsigned k) {
            const unsigned x =
                (unsigned(h) * 2246822519u ^ unsigned(v) * 3266489917u ^ noise * 668265263u ^ k) *
                2654435761u;
            return UInt8(std::clamp(int(channel) + int((x >> 16) % 7) - 3, 0, 255));
        };
        return Rgb{shade(c.r, 1), shade(c.g, 2), shade(c.b, 3)};
    }
    Boolean judge() {
        (**obj).inspected = 0;
        return checkObjOne(nullptr, world, obj);
    }
    bool ng() const { return ((**obj).flags & kObjFlagNG) != 0; }

    const Rect rect{40, 40, 72, 72};
    unsigned noise = 0; // the seed of the capture's noise, 0 none
    int grain = 2;      // the part's texture
    GWorldPtr world = nullptr;
    GWorldPtr savedWorld = nullptr;
    GWorldPtr savedVDWorld = nullptr;
    OBJ** obj = nullptr;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScope;
};

TEST_F(CheckBasicTest, GeneratedBoards) {
    struct Case {
        std::string name;
        int left, top;
        Rgb light;
        bool ng;
        std::vector<SInt16> codes;
    };
    const Case cases[] = {
        {"taught", 44, 44, kWarm, false, {0}},
        {"shifted 2 px", 46, 43, kWarm, false, {0}},
        {"missing", -1, 0, kWarm, true, {1}},
        {"recoloured", 44, 44, kCool, true, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        board(c.left, c.top, c.light);
        EXPECT_TRUE(judge()) << c.name;
        EXPECT_EQ(ng(), c.ng) << c.name << " score " << long((**obj).score);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), (**obj).ngCode), c.codes.end())
            << c.name << " code " << (**obj).ngCode;
        EXPECT_EQ((**obj).inspected, 1) << c.name;
    }
}

TEST_F(CheckBasicTest, InvertedJudgementSwapsTheVerdict) {
    (**obj).flags |= kBasicInvert;
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    const long good = long((**obj).score);
    board(-1, 0, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng());
    EXPECT_LE(good, 0 + 100 - 80); // the good score turned round
}

// The search with side limits looks for the part over its rectangle grown by each side's limit and
// 8 pixels more; the place found is the measurement offset, and beyond a limit it makes the object
// NG with that side's code at once. The search answers upright places only, so the angle limit is
// never what decides here.
TEST_F(CheckBasicTest, SearchWithSideLimits) {
    teachCoarse();
    (**obj).flags |= kBasicSearchWithLimits;
    obj::set<UInt16>(obj, kObjSideRange, UInt16(3 << 8 | 2)); // 3 along the (square, so wide) width, 2 across
    obj::set<SInt16>(obj, kObjAngleLimit, 5);
    struct Case {
        const char* name;
        int dh, dv; // the part's shift on the board
        bool ng;
        SInt16 code;
    };
    const Case cases[] = {
        {"in place", 0, 0, false, 0},
        {"at both limits", 3, 2, false, 0},
        {"beyond both limits", 4, 3, true, 23},
        {"beyond the width's limit", 4, 0, true, 21},
        {"beyond the height's limit", 0, -3, true, 22},
        {"far beyond the limit, inside the grown area", 10, 0, true, 21},
        {"far beyond the limit, inside the grown area upwards", 0, -9, true, 22},
    };
    for (const Case& c : cases) {
        noise = unsigned(7 + c.dh * 16 + c.dv);
        board(44 + c.dh, 44 + c.dv, kWarm);
        EXPECT_TRUE(judge()) << c.name;
        EXPECT_EQ(ng(), c.ng) << c.name << " score " << long((**obj).score);
        EXPECT_EQ((**obj).ngCode, c.code) << c.name;
        const auto offset = UInt16(obj::get<SInt16>(obj, kObjMeasureOffset));
        EXPECT_EQ(SInt8(offset >> 8), c.dh) << c.name;
        EXPECT_EQ(SInt8(offset & 0xFF), c.dv) << c.name;
        EXPECT_EQ(obj::get<UInt16>(obj, kObjAxisRange), 0) << c.name << ": the range is put back";
    }
    // A part shifted beyond the grown area is not found at its place.
    board(44 + 14, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    EXPECT_NE(SInt8(UInt16(obj::get<SInt16>(obj, kObjMeasureOffset)) >> 8), 14);
    // A blue label over the place: nothing is found.
    board(-1, 0, kWarm);
    for (int v = 20; v < 100; ++v)
        for (int h = 20; h < 100; ++h) set(h, v, noisy(Rgb{0, 0, 255}, h, v));
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    EXPECT_EQ((**obj).ngCode, 24) << "score " << long((**obj).score);
}

TEST_F(CheckBasicTest, ParametersOfTheObject) {
    myConfig[0] = 0;
    myConfig[4] = 3;
    BasicParameters p = basicParameters(obj);
    EXPECT_EQ(p.passMark, 6); // below the margin of 5
    EXPECT_EQ(p.averaging, 3);
    EXPECT_EQ(p.passes, 2);
    EXPECT_FALSE(p.asksSearch);
    (**obj).flags |= kBasicOwnParameters | kBasicPassesFromWord;
    obj::set<SInt16>(obj, kObjPassPercent, 70);
    obj::set<UInt8>(obj, kObjPassesByte, 0);
    obj::set<SInt16>(obj, kObjHueStep, 1);
    obj::set<SInt16>(obj, kObjSaturationStep, -16);
    p = basicParameters(obj);
    EXPECT_EQ(p.passMark, 70);
    EXPECT_EQ(p.passes, 1);
    EXPECT_EQ(p.positions, 1);
    EXPECT_EQ(p.colour.hue, 3000 - (3000 / 16) * 2);
    EXPECT_EQ(p.colour.saturation, kSaturationTestOff);
    (**obj).flags |= kBasicInvert;
    obj::set<UInt8>(obj, kObjPassesByte, 4);
    p = basicParameters(obj);
    EXPECT_EQ(p.passes, 4); // the averaging word's passes win over the inverted judgement's single pass
    (**obj).flags = kBasicInvert;
    obj::set<UInt8>(obj, kObjOptions, 1);
    p = basicParameters(obj);
    EXPECT_EQ(p.passes, 1);
    EXPECT_FALSE(p.asksSearch); // one pass: no temporary search range
    (**obj).flags = 0;
    p = basicParameters(obj);
    EXPECT_TRUE(p.asksSearch);
    EXPECT_EQ(p.axisRange, UInt16(4 << 8 | 4));
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The place found is kept as the measurement offset: horizontal in the high byte, vertical in the
// low byte.
TEST_F(CheckBasicTest, MeasurementOffsetOfTheBestTrial) {
    prefs::write<SInt32>(1538, 1);
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_EQ(obj::get<SInt16>(obj, kObjMeasureOffset), 0);
    // the part 2 right and 1 up; the filtered pictures may already agree one pixel short of it
    board(46, 43, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng());
    const auto offset = UInt16(obj::get<SInt16>(obj, kObjMeasureOffset));
    const auto dh = SInt8(offset >> 8), dv = SInt8(offset & 0xFF);
    EXPECT_TRUE(dh == 1 || dh == 2) << int(dh);
    EXPECT_EQ(dv, -1);
}

// A picture the object counts but does not hold breaks the check off: NG and finished.
TEST_F(CheckBasicTest, MissingPictureBreaksTheCheckOff) {
    (**obj).picNum = 2; // the record has room for one picture only
    board(44, 44, kWarm);
    EXPECT_FALSE(checkObjOneBasic(nullptr, world, obj));
    EXPECT_TRUE(ng());
    EXPECT_EQ((**obj).ngCode, 1);
    EXPECT_EQ((**obj).inspected, 1);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The object with two pictures: slot 0 the given one, slot 1 the taught part.
void twoPictures(OBJ** obj, PicHandle first) {
    PicHandle taught = obj::picSlot(obj, 0);
    ASSERT_EQ(FitObjHandleSizeWithNumPic(obj, 2), 1);
    obj::setPicSlot(obj, 0, first);
    obj::setPicSlot(obj, 1, taught);
    (**obj).picNum = 2;
}

class CheckBasicMoreTest : public CheckBasicTest {
protected:
    PicHandle pictureOfBoard(int left, int top, Rgb light) {
        board(left, top, light);
        return GWorld2PicHandle(world, &rect);
    }
    // The part turned by a quarter: part pixel (h, v) drawn at (v, 23 - h).
    void turnedBoard() {
        board(-1, 0, kWarm);
        for (int v = 0; v < 24; ++v)
            for (int h = 0; h < 24; ++h) set(44 + v, 44 + 23 - h, textured(h, v) ? kDark : kWarm);
    }
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

// The image cache keeps the drawn and the prepared pictures: a second board takes them from the
// cache even when the object's picture has changed meanwhile; with the cache switched off the
// object's cache is dropped and its present picture is drawn.
TEST_F(CheckBasicMoreTest, ImageCacheServesTheNextBoard) {
    hooks::Hooks<ui::CellListHooks>::Scoped cellListAccess;
    model::installImagingAccess();
    prefs::write<SInt32>(kPrefImageCache, 1);
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng());
    const CacheWorld* c = cache::cacheOf(obj);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->pictSlots[0], nullptr) << "the drawn copy";
    EXPECT_NE(c->filterSlots[0], nullptr) << "the prepared copy";

    PicHandle old = obj::picSlot(obj, 0);
    obj::setPicSlot(obj, 0, pictureOfBoard(-1, 0, kWarm));
    DisposeHandle(reinterpret_cast<Handle>(old));
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng()) << "judged with the cached pictures";

    CacheWorld* lacking = cache::cacheOf(obj);
    DisposeHandle(lacking->filterSlots[0]);
    lacking->filterSlots[0] = nullptr;
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng()) << "a cache without the prepared copy cannot serve: the present picture is drawn";
    ASSERT_NE(cache::cacheOf(obj), nullptr);
    EXPECT_NE(cache::cacheOf(obj)->filterSlots[0], nullptr) << "and the cache is filled again";

    prefs::write<SInt32>(kPrefImageCache, 0);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng()) << "judged with the object's present picture";
    EXPECT_EQ(cache::cacheOf(obj), nullptr);
}

// Ranking keeps the k best pictures for the trials, except for a fresh set that must reach the
// image cache whole. Slot 0 holds the part taught 2 pixels aside, which the trials pass by moving;
// slot 1 the part in a cool colour, closer to the capture where it lies but NG: keeping one picture
// keeps the cool one alone.
TEST_F(CheckBasicMoreTest, RankingKeepsTheBestPictures) {
    twoPictures(obj, pictureOfBoard(46, 45, kWarm));
    DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 1)));
    obj::setPicSlot(obj, 1, pictureOfBoard(44, 44, kCool));
    struct Case {
        SInt16 keep;
        SInt32 cache;
        bool ng; // only the cool picture was kept
    };
    hooks::Hooks<ui::CellListHooks>::Scoped cellListAccess;
    model::installImagingAccess();
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{2, 0, false}, Case{1, 1, false}}) {
        prefs::write<SInt16>(1558, c.keep);
        prefs::write<SInt32>(kPrefImageCache, c.cache);
        noise = unsigned(3 + c.keep);
        board(44, 44, kWarm);
        EXPECT_TRUE(judge());
        EXPECT_EQ(ng(), c.ng) << "keep " << c.keep << " cache " << c.cache << " score "
                              << long((**obj).score);
    }
    prefs::write<SInt32>(kPrefImageCache, 0);
    prefs::write<SInt16>(1558, 0);
    disposeExpHandle(obj);
}

// Without a search the fine search finds a part shifted beyond what one pass of the trials reaches.
TEST_F(CheckBasicMoreTest, FineSearchAroundTheTaughtPlace) {
    hooks::Hooks<filters::TemplateSearchHooks>::Scoped restore;
    filters::templateSearchHooks().cvVecFind16 = cvVecFind16;
    prefs::write<SInt32>(8, 1); // one pass
    obj::set<UInt16>(obj, kObjAxisRange, UInt16(6 << 8 | 6));
    board(48, 47, kWarm);
    for (const SInt32 fine : {0, 1}) {
        myConfig[5] = fine;
        EXPECT_TRUE(judge());
        EXPECT_EQ(ng(), fine == 0) << "fine search " << fine << " score " << long((**obj).score);
    }
    myConfig[5] = 0;
}

// A round object is judged inside its shape only: what lies in the rectangle's corners does not count.
TEST_F(CheckBasicMoreTest, RoundObjectIgnoresTheCorners) {
    board(44, 44, kWarm);
    for (int corner = 0; corner < 4; ++corner)
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 4; ++h)
                set((corner & 1 ? 68 : 40) + h, (corner & 2 ? 68 : 40) + v, Rgb{255, 0, 255});
    for (const SInt16 kind : {SInt16(kKindRECT), SInt16(kKindOVAL)}) {
        (**obj).kind = kind;
        EXPECT_TRUE(judge());
        EXPECT_EQ(ng(), kind == kKindRECT) << "kind " << kind;
    }
}

// An object placed at an angle is judged on an upright copy of its neighbourhood.
TEST_F(CheckBasicMoreTest, TurnedObjectIsJudgedUpright) {
    turnedBoard();
    for (const SInt16 angle : {SInt16(0), SInt16(90)}) {
        (**obj).rollAngle = angle;
        EXPECT_TRUE(judge());
        EXPECT_EQ(ng(), angle == 0) << "angle " << angle;
    }
}

// The colour replacement works on the capture before the trials and is undone afterwards; a weak
// replacement adds bit 9 to the NG code and leaves the verdict alone. The part has a plain body in
// its middle, taught warm; its list accepts a cool body, replaced by the list's master colour.
TEST_F(CheckBasicMoreTest, ColourReplacementBeforeTheTrials) {
    constexpr Rgb kGreen{90, 160, 90};
    const auto capture = [&](const Rgb* body) {
        board(body ? 44 : -1, 44, kWarm);
        if (body)
            for (int v = 46; v < 66; ++v)
                for (int h = 46; h < 66; ++h) set(h, v, noisy(*body, h, v));
    };
    capture(&kWarm);
    DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
    obj::setPicSlot(obj, 0, GWorld2PicHandle(world, &rect));
    Handle list = reinterpret_cast<Handle>(newUniversalHandleTypes(obj, ReplaceColorTypeUniversal));
    ASSERT_NE(list, nullptr);
    SetHandleSize(list, Size(replace::kEntries + replace::kEntrySize));
    const auto put = [&](std::size_t offset, SInt32 value) { std::memcpy(*list + offset, &value, 4); };
    const auto colour = [&](std::size_t offset, Rgb c) {
        const UInt16 words[3] = {UInt16(c.r * 257), UInt16(c.g * 257), UInt16(c.b * 257)};
        std::memcpy(*list + offset, words, sizeof words);
    };
    put(replace::kSampleSize, replace::kDefaultSampleSize);
    put(replace::kColorLimit, replace::kDefaultColorLimit);
    put(replace::kInsidePercent, replace::kDefaultInsidePercent);
    put(replace::kEntryCount, 1);
    const UInt16 listed = 1;
    std::memcpy(*list + replace::kEntries + replace::kEntryFlag, &listed, 2);
    colour(replace::kEntries + replace::kEntryColor, kCool);
    struct Case {
        const char* name;
        const Rgb* body; // the captured body, none for a missing part
        Rgb master;
        SInt32 paintMaster; // the pictures take the master colour too
        bool ng;
        SInt16 code;
    };
    const Case cases[] = {
        {"a listed colour becomes the taught one", &kCool, kWarm, 0, false, 0},
        {"an unlisted colour is left alone, weak", &kWarm, kWarm, 0, false, 0x200},
        {"a missing part, weak", nullptr, kWarm, 0, true, 0x201},
        {"a master colour unlike the pictures", &kCool, kGreen, 0, true, 1},
        {"the pictures painted with the master colour", &kCool, kGreen, 1, false, 0},
    };
    for (const Case& c : cases) {
        colour(replace::kMasterColor, c.master);
        put(replace::kPaintMaster, c.paintMaster);
        noise = 11;
        capture(c.body);
        PixMapHandle pm = GetGWorldPixMap(world);
        const std::vector<char> before((**pm).baseAddr, (**pm).baseAddr + 160 * (**pm).rowBytes);
        EXPECT_TRUE(judge()) << c.name;
        EXPECT_EQ(ng(), c.ng) << c.name << " score " << long((**obj).score);
        EXPECT_EQ((**obj).ngCode, c.code) << c.name;
        const auto diff = std::mismatch(before.begin(), before.end(), (**pm).baseAddr);
        EXPECT_TRUE(diff.first == before.end())
            << c.name << ": world put back, differs at " << (diff.first - before.begin());
    }
    // several pictures with the fine-search switch: the places are replaced, never marked weak
    colour(replace::kMasterColor, kWarm);
    put(replace::kPaintMaster, 0);
    capture(&kWarm);
    twoPictures(obj, GWorld2PicHandle(world, &rect));
    myConfig[5] = 1;
    for (const Rgb* body : {&kWarm, &kCool}) {
        capture(body);
        EXPECT_TRUE(judge());
        EXPECT_FALSE(ng()) << (body == &kWarm ? "warm" : "cool");
        EXPECT_EQ((**obj).ngCode, 0) << (body == &kWarm ? "warm" : "cool");
    }
    myConfig[5] = 0;
}

// A picture search that finds nothing says so on the message line with its best count, except in
// high-speed mode. The object searches 8 pixels around its place.
TEST_F(CheckBasicMoreTest, NoMatchOnTheMessageLine) {
    teachCoarse();
    (**obj).flags |= kBasicOwnParameters | kBasicNoTempRange;
    obj::set<UInt16>(obj, kObjAxisRange, 0x0808);
    prefs::write<SInt32>(1066, 1);
    prefs::write<SInt32>(1070, 70);
    std::vector<std::string> lines;
    inspection::shellPort().runMessageLine = [&](const char* text) { lines.emplace_back(text); };
    struct Case {
        const char* name;
        int left; // the part's place, -1 missing
        SInt32 hiSpeed;
        bool said;
    };
    const Case cases[] = {
        {"found 3 pixels off", 47, 0, false},
        {"missing", -1, 0, true},
        {"missing at high speed", -1, 1, false},
    };
    for (const Case& c : cases) {
        lines.clear();
        myConfig[kConfigHiSpeed] = c.hiSpeed;
        noise = 5;
        board(c.left, 45, kWarm);
        EXPECT_TRUE(judge()) << c.name;
        EXPECT_EQ(ng(), c.left < 0) << c.name << " score " << long((**obj).score);
        ASSERT_EQ(lines.size(), c.said ? 1u : 0u) << c.name;
        if (c.said) {
            EXPECT_EQ(lines[0].rfind("No match ", 0), 0u) << lines[0];
            EXPECT_LE(std::stol(lines[0].substr(9)), 71) << lines[0];
        }
    }
    myConfig[kConfigHiSpeed] = 0;
    prefs::write<SInt32>(1066, 0);
}

// A picture the stamp cannot lend is reported with the stamp's name, number and the pictures
// present, with a repair button.
TEST_F(CheckBasicMoreTest, MissingStampPictureOffersRepair) {
    OBJ** stamp = makeStamp("R1", rect);
    (**obj).stampNo = (**stamp).stampNo;
    (**obj).picNum = 2;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    ui::AlertPanel shown;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        shown = panel;
        return int(kReferStampRepair);
    };
    board(44, 44, kWarm);
    EXPECT_FALSE(judge());
    EXPECT_TRUE(ng());
    EXPECT_EQ((**obj).ngCode, 1);
    EXPECT_EQ(shown.message, "ReferStampPic Error 2/2\rR1 Z=" + std::to_string((**stamp).stampNo) + ".1");
    ASSERT_EQ(shown.buttons.size(), 2u);
    EXPECT_EQ(shown.buttons[1].code, kReferStampRepair);
    release_referStampPics(obj);
    release_referStampPics(stamp);
}

// Analysis mode judges with the first picture only.
TEST_F(CheckBasicMoreTest, AnalysisUsesTheFirstPicture) {
    twoPictures(obj, pictureOfBoard(-1, 0, kWarm));
    board(44, 44, kWarm);
    for (const SInt16 analysis : {SInt16(1), SInt16(0)}) {
        Analysis = analysis;
        EXPECT_TRUE(judge());
        EXPECT_EQ(ng(), analysis != 0) << "analysis " << analysis;
    }
    Analysis = 0;
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// Cells that do not meet the object's mask region are left out of the colour judgement: a part
// recoloured where the mask does not reach passes on its difference alone.
TEST_F(CheckBasicMoreTest, MaskRegionLimitsTheColourJudgement) {
    obj::set<SInt16>(obj, kObjCellSize, 8);
    // a small difference in a clearly other hue, everywhere but in the top-left cell
    board(44, 44, kWarm);
    for (int v = 0; v < 24; ++v)
        for (int h = 0; h < 24; ++h)
            if ((44 + h >= 48 || 44 + v >= 48) && !textured(h, v)) set(44 + h, 44 + v, Rgb{180, 150, 170});
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng()) << "recoloured, every cell judged";
    EXPECT_EQ((**obj).ngCode, 2);
    RgnHandle corner = NewRgn();
    SetRectRgn(corner, 40, 40, 42, 42);
    (**obj).maskRgn = HandleToId(reinterpret_cast<Handle>(corner));
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng()) << "only the corner cell judged on colour, score " << long((**obj).score);
    (**obj).maskRgn = 0;
    DisposeRgn(corner);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// An ST05 object is judged on its area averaged and graded in place; the world is put back after.
// A picture taught of the area as averaging and grading leave it matches the capture at once; the
// plain picture does not.
TEST_F(CheckBasicMoreTest, ST05AreaIsSmoothedAndGradedAndPutBack) {
    (**obj).kind = kKindST05;
    board(44, 44, kWarm);
    PixMapHandle pm = GetGWorldPixMap(world);
    const std::vector<char> before((**pm).baseAddr, (**pm).baseAddr + 160 * (**pm).rowBytes);

    GWorldPtr treated = nullptr;
    Rect bounds;
    GetPortBounds(world, &bounds);
    ASSERT_EQ(NewGWorld(&treated, GetPixDepth(pm), &bounds, nullptr, nullptr, 0), noErr);
    CopyWorld(world, treated);
    Rect r = rect;
    ::averaging(GetGWorldPixMap(treated), &r, 1001);
    r = rect;
    color::doGrade(GetGWorldPixMap(treated), &r, short(0));
    PicHandle plain = obj::picSlot(obj, 0);
    obj::setPicSlot(obj, 0, GWorld2PicHandle(treated, &rect));
    DisposeGWorld(treated);

    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng()) << "the treated picture, score " << long((**obj).score);
    const long treatedScore = long((**obj).score);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), (**pm).baseAddr)) << "the world is put back";

    DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
    obj::setPicSlot(obj, 0, plain);
    EXPECT_TRUE(judge());
    EXPECT_LT(long((**obj).score), treatedScore) << "the plain picture differs from the treated area";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), (**pm).baseAddr)) << "the world is put back";
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// A taught NG sample found by the picture search with a count above one more than the least level
// makes the object NG at once with the search count as its score; otherwise (or in analysis) the
// trials decide, and a good trial on the sample is NG too. The levels are set around the count the
// search answers for the sample on this board.
TEST_F(CheckBasicMoreTest, NGSampleFoundBySearch) {
    teachCoarse();
    PicHandle sample = obj::picSlot(obj, 0);
    ASSERT_GT(GetHandleSize(reinterpret_cast<Handle>(sample)), 39);
    (*reinterpret_cast<Handle>(sample))[39] |= 1; // the header's last reserved byte
    (**obj).flags |= kBasicOwnParameters | kBasicNoTempRange;
    obj::set<UInt16>(obj, kObjAxisRange, 0x0808);
    prefs::write<SInt32>(1066, 1);
    noise = 9;
    board(45, 43, kWarm);
    long count = 0;
    {
        GWorldPtr placed = GetPictureWorld(sample, rect, 32);
        ASSERT_NE(placed, nullptr);
        Point offset{0, 0};
        short best = 1, angle = 0;
        Rect found = rect;
        count = FindObjNew(obj, world, &placed, &offset, &best, &found, 0, &angle);
        DisposeGWorld(placed);
        EXPECT_EQ(offset.h, 1);
        EXPECT_EQ(offset.v, -1);
    }
    ASSERT_GT(count, 50);
    struct Case {
        long below; // the least level's distance below the count
        SInt16 analysis;
        bool atOnce;
    };
    for (const Case& c : {Case{3, 0, true}, Case{2, 0, false}, Case{1, 0, false}, Case{3, 1, false}}) {
        prefs::write<SInt32>(1070, count - c.below);
        Analysis = c.analysis;
        EXPECT_TRUE(judge()) << c.below;
        EXPECT_TRUE(ng()) << c.below;
        EXPECT_EQ((**obj).ngCode, 20) << c.below;
        if (c.atOnce)
            EXPECT_EQ(long((**obj).score), count);
        else
            EXPECT_GT(long((**obj).score), 80)
                << c.below << " analysis " << c.analysis << ": the trial's score";
    }
    Analysis = 0;
    prefs::write<SInt32>(1066, 0);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// What the finish of the check hands to the board view, the measurement checks and the filter
// editor.
class CheckBasicFinishTest : public CheckBasicMoreTest {
protected:
    void SetUp() override {
        CheckBasicMoreTest::SetUp();
        auto& view = inspection::boardViewPort();
        view.drawScoreText = [this](OBJ**, const char* text) { scoreTexts.emplace_back(text); };
        view.frameResult = [this](OBJ**, Boolean isNG) { frames.push_back(isNG != 0); };
        inspection::watchJudgements(&watcher);
    }
    void TearDown() override {
        inspection::stopWatchingJudgements(&watcher);
        myConfig[kConfigHiSpeed] = 0;
        CheckBasicMoreTest::TearDown();
    }
    // A window watching the judgements, as the stamp debugger does while it is on.
    struct Watcher final : inspection::JudgementWatcher {
        explicit Watcher(CheckBasicFinishTest& t) : test(t) {}
        bool debuggingStamp() override { return test.stampDebug; }
        void judged(OBJ** o, GWorldPtr w, Rect r) override {
            EXPECT_EQ(o, test.obj);
            test.collected.push_back(w == test.world ? r : Rect{-1, -1, -1, -1});
        }
        CheckBasicFinishTest& test;
    };
    void clear() {
        scoreTexts.clear();
        frames.clear();
        collected.clear();
    }
    std::vector<std::string> scoreTexts;
    std::vector<bool> frames;
    std::vector<Rect> collected;
    bool stampDebug = false;
    Watcher watcher{*this};
    hooks::Hooks<inspection::MeasurePort>::Scoped measurePortScope;
};

// An NG object shows its score in red and is framed red; a good one is framed blue without text.
// High speed leaves the text out, the object's run flag the frame, stamp debugging both; an
// inverted judgement shows the score as judged. The filter editor gets every object with the best
// trial's rectangle.
TEST_F(CheckBasicFinishTest, ScoreTextAndResultFrame) {
    struct Case {
        const char* name;
        int left;
        bool hiSpeed, noFrame, debugging, invert;
        bool ng;
        bool text; // a score text is drawn
    };
    const Case cases[] = {
        {"good", 44, false, false, false, false, false, false},
        {"NG", -1, false, false, false, false, true, true},
        {"NG at high speed", -1, true, false, false, false, true, false},
        {"NG without a frame", -1, false, true, false, false, true, true},
        {"NG while a stamp is debugged", -1, false, false, true, false, true, false},
        {"good turned NG", 44, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        clear();
        myConfig[kConfigHiSpeed] = c.hiSpeed ? 1 : 0;
        obj::set<UInt8>(obj, obj::judge::kRunFlags, c.noFrame ? obj::judge::kRunFlagNoResultFrame : 0);
        stampDebug = c.debugging;
        (**obj).flags = c.invert ? ((**obj).flags | kBasicInvert) : ((**obj).flags & ~kBasicInvert);
        board(c.left, 44, kWarm);
        EXPECT_TRUE(judge()) << c.name;
        EXPECT_EQ(ng(), c.ng) << c.name;
        if (c.text) {
            ASSERT_EQ(scoreTexts.size(), 1u) << c.name;
            // the text is the score as judged: before an inversion turned it round
            const long shown = c.invert ? 100 - long((**obj).score) : long((**obj).score);
            EXPECT_EQ(scoreTexts[0], std::to_string(shown) + "%") << c.name;
        } else {
            EXPECT_TRUE(scoreTexts.empty()) << c.name;
        }
        const bool framed = !c.noFrame && !c.debugging;
        ASSERT_EQ(frames.size(), framed ? 1u : 0u) << c.name;
        if (framed) {
            EXPECT_EQ(frames[0], c.ng) << c.name;
        }
        ASSERT_EQ(collected.size(), 1u) << c.name;
        if (c.left >= 0) {
            EXPECT_TRUE(EqualRect(&collected[0], &rect)) << c.name << ": the taught place";
        }
    }
}

// The volume check judges a good object only, on the best trial's rectangle; its code makes the
// object NG with the score it wrote. Without the measurement checks the object is not passed.
TEST_F(CheckBasicFinishTest, VolumeCheckOfAGoodObject) {
    obj::set<UInt8>(obj, kObjOptions, kOptionVolumeCheck);
    std::vector<Rect> areas;
    short answer = 0;
    inspection::measurePort().VolumeCheck = [&](OBJ**, GWorldPtr w, Rect area, long* score) {
        EXPECT_EQ(w, world);
        areas.push_back(area);
        if (answer != 0) *score = 17;
        return answer;
    };
    for (const short a : {short(0), short(28)}) {
        answer = a;
        areas.clear();
        board(44, 44, kWarm);
        EXPECT_TRUE(judge());
        ASSERT_EQ(areas.size(), 1u) << a;
        EXPECT_TRUE(EqualRect(&areas[0], &rect)) << a;
        EXPECT_EQ(ng(), a != 0) << a;
        EXPECT_EQ((**obj).ngCode, a);
        if (a != 0) {
            EXPECT_EQ(long((**obj).score), 17);
        }
    }
    areas.clear();
    board(-1, 0, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(areas.empty()) << "an NG object is not measured";

    inspection::measurePort().VolumeCheck = inspection::MeasurePort{}.VolumeCheck;
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    EXPECT_EQ((**obj).ngCode, 29);
}

// The reference field names the picture that decided: none for the first picture or after the
// good picture moved to the front, the NG sample's place in the list when a sample matched, the
// best picture of a search with limits.
TEST_F(CheckBasicFinishTest, ReferenceFieldNamesTheDecidingPicture) {
    teachCoarse();
    const auto reference = [&] { return obj::get<SInt32>(obj, obj::judge::kReferenceField); };
    board(44, 44, kWarm);
    (**obj).refCon = 7;
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng());
    EXPECT_EQ(reference(), 0);

    // slot 0 a plain picture, slot 1 the taught part marked as NG sample: gathered first
    twoPictures(obj, pictureOfBoard(-1, 0, kWarm));
    PicHandle sample = obj::picSlot(obj, 1);
    (*reinterpret_cast<Handle>(sample))[39] |= 1;
    board(44, 44, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    EXPECT_EQ((**obj).ngCode, 20);
    EXPECT_EQ(reference(), 1);

    // the search's best picture beyond the side limit: NG at once, naming that picture
    (*reinterpret_cast<Handle>(sample))[39] &= ~1;
    (**obj).flags |= kBasicSearchWithLimits;
    obj::set<UInt16>(obj, kObjSideRange, 0x0303);
    noise = 4;
    board(44 + 5, 44, kWarm);
    (**obj).refCon = 0;
    EXPECT_TRUE(judge());
    EXPECT_EQ((**obj).ngCode, 21);
    EXPECT_EQ(reference(), 1) << "the search's best picture, taught slot 1";
}

// Analysis places the overlay once, shows every trial and the cursor of each pass's best
// direction; the operator's break in a trial's display ends the check.
TEST_F(CheckBasicFinishTest, AnalysisShowsTheTrials) {
    Analysis = 1;
    inspection::test::RecordedAnalysis shown;
    auto trialRects = [&] {
        std::vector<Rect> rects;
        for (const auto& t : shown.trials) {
            EXPECT_NE(t.capture, nullptr);
            EXPECT_NE(t.picture, nullptr);
            EXPECT_NE(t.cells, nullptr);
            EXPECT_EQ(t.passMark, 80);
            EXPECT_EQ(t.ticks, 12u);
            rects.push_back(t.rect);
        }
        return rects;
    };
    board(45, 44, kWarm);
    prefs::write<SInt32>(8, 1);
    myConfig[5] = 0; // no fine search: the trials find the shift
    EXPECT_TRUE(judge());
    EXPECT_FALSE(ng());
    EXPECT_EQ(shown.overlaysPlaced, 1);
    const std::vector<Rect> first = trialRects();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(EqualRect(&first[0], &rect)) << "the centre is tried first";
    EXPECT_TRUE(shown.cursors.empty()) << "a good trial ends the pass before its best direction";

    shown.trials.clear();
    board(-1, 0, kWarm);
    EXPECT_TRUE(judge());
    EXPECT_TRUE(ng());
    EXPECT_EQ(trialRects().size(), 9u) << "one pass of nine positions";
    ASSERT_EQ(shown.cursors.size(), 1u);
    EXPECT_GE(shown.cursors[0], 128);
    EXPECT_LE(shown.cursors[0], 137);

    shown.breakOff = true;
    shown.trials.clear();
    board(44, 44, kWarm);
    EXPECT_FALSE(judge()) << "broken off";
    EXPECT_EQ(shown.trials.size(), 1u);
    Analysis = 0;
}

// In analysis the found place of a search is shown for 30 ticks: the picture search's frame with
// its angle (upright, the search turns nothing), or each picture's place of the coarse search.
TEST_F(CheckBasicFinishTest, AnalysisShowsTheFoundPlace) {
    teachCoarse();
    Analysis = 1;
    (**obj).flags |= kBasicOwnParameters | kBasicNoTempRange; // asks for a search
    inspection::test::RecordedAnalysis shown;
    auto& foundFrames = shown.foundFrames;
    auto& places = shown.searchPlaces;
    Rect found = rect;
    OffsetRect(&found, 2, 1);
    obj::set<UInt16>(obj, kObjAxisRange, 0x0808);
    noise = 6;
    board(46, 45, kWarm);
    prefs::write<SInt32>(1066, 1); // the picture search
    EXPECT_TRUE(judge());
    ASSERT_EQ(foundFrames.size(), 1u);
    EXPECT_TRUE(EqualRect(&foundFrames[0].rect, &found));
    EXPECT_EQ(foundFrames[0].angle, 0);
    EXPECT_EQ(foundFrames[0].ticks, 30u);
    EXPECT_TRUE(places.empty());

    foundFrames.clear();
    prefs::write<SInt32>(1066, 0); // the coarse search
    prefs::write<SInt32>(32, 16);  // a small object's largest side
    prefs::write<SInt32>(36, 8);   // range divisor
    prefs::write<SInt32>(40, 16);  // sampling divisor: every pixel
    EXPECT_TRUE(judge());
    EXPECT_TRUE(foundFrames.empty());
    ASSERT_EQ(places.size(), 1u);
    EXPECT_TRUE(EqualRect(&places[0].rect, &found)) << places[0].rect.left << "," << places[0].rect.top;
    EXPECT_EQ(places[0].ticks, 30u);
    for (const std::size_t offset : {32u, 36u, 40u}) prefs::write<SInt32>(offset, 0);
    Analysis = 0;
}

// A rotated shape is judged upright: the world around its outline and its pictures, taught in the
// board's orientation, are turned by its angle; the world is put back after, and the place found
// in the upright world is turned back to the board's orientation for the measurement offset.
TEST_F(CheckBasicFinishTest, RotatedShapeJudgedUpright) {
    prefs::write<SInt32>(1538, 1); // keep the measurement offset
    (**obj).flags |= kBasicOwnParameters;
    obj::set<SInt16>(obj, kObjPassPercent, 95); // only the exact place passes
    myConfig[5] = 0;
    // the part turned by a quarter, moved by (dh, dv) on the board
    const auto turnedAt = [&](int dh, int dv) {
        board(-1, 0, kWarm);
        for (int v = 0; v < 24; ++v)
            for (int h = 0; h < 24; ++h) set(44 + dh + v, 44 + dv + 23 - h, textured(h, v) ? kDark : kWarm);
    };
    turnedAt(0, 0);
    PicHandle taught = GWorld2PicHandle(world, &rect);
    ASSERT_NE(taught, nullptr);
    DisposeHandle(reinterpret_cast<Handle>(obj::picSlot(obj, 0)));
    obj::setPicSlot(obj, 0, taught);
    Handle outline = NewHandleClear(30);
    rectPoly(reinterpret_cast<PolyHandle>(outline), &rect);
    (**obj).poly = obj::toId(reinterpret_cast<PolyHandle>(outline));
    (**obj).rollRectFlag = 1;
    (**obj).rect2 = Rect{0, 0, 32, 32}; // laid on the outline's bounds

    struct Case {
        SInt16 angle;
        int dh, dv;
    };
    for (const Case c : {Case{90, 0, 1}, Case{270, 0, 1}, Case{90, 1, 0}, Case{270, 0, -1}}) {
        (**obj).rollAngle = c.angle;
        turnedAt(c.dh, c.dv);
        PixMapHandle pm = GetGWorldPixMap(world);
        const auto colours = [&] {
            // the spare byte of each pixel aside: the turn's backup is a drawing copy
            std::vector<UInt8> out;
            for (int v = 0; v < 160; ++v)
                for (int h = 0; h < 160; ++h) {
                    const auto* p =
                        reinterpret_cast<const UInt8*>((**pm).baseAddr + v * (**pm).rowBytes + h * 4);
                    out.insert(out.end(), p + 1, p + 4);
                }
            return out;
        };
        const std::vector<UInt8> before = colours();
        EXPECT_TRUE(judge()) << c.angle;
        EXPECT_FALSE(ng()) << c.angle << " shift " << c.dh << "," << c.dv << " score " << long((**obj).score);
        const auto offset = UInt16(obj::get<SInt16>(obj, kObjMeasureOffset));
        EXPECT_EQ(SInt8(offset >> 8), c.dh) << c.angle << " shift " << c.dh << "," << c.dv;
        EXPECT_EQ(SInt8(offset & 0xFF), c.dv) << c.angle << " shift " << c.dh << "," << c.dv;
        EXPECT_EQ(colours(), before) << "the world is put back";
    }
    (**obj).poly = 0;
    DisposeHandle(outline);
}

} // namespace
} // namespace q7n::test
