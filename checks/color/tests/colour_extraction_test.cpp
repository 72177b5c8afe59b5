// Colour extraction: the hsv and tolerance words, the record as the object carries it (defaults,
// older reference colours, what is never stored, damaged records), the check judged on generated
// noisy worlds and counted into the stamp's statistics, which travel with the program, and the
// HSV marking against the pipette's own paint pass.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/color/color.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/objects/universal_handle.h"
#include "platform/system/typed_stream.h"
#include "tests/support/pool_guard.h"

namespace q7n::test {
namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;
namespace cex = q7n::cex;

// A rectangle's sides in its field order, comparable and printable.
std::array<int, 4> sides(Rect r) {
    return {r.top, r.left, r.bottom, r.right};
}

UInt32 rgbWord(int r, int g, int b) {
    return 0xFFu | UInt32(r) << 8 | UInt32(g) << 16 | UInt32(b) << 24;
}

// ---- Words ---------------------------------------------------------------------------------------

TEST(ColourExtractionWords, HsvWordsHoldThousandthsInTheirBits) {
    struct Case {
        int r, g, b;
        ColourHsvWord want;
    };
    const Case cases[] = {{255, 0, 0, {0, 1000, 1000}},   {255, 255, 255, {0, 0, 1000}},
                          {0, 0, 0, {0, 0, 0}},           {0, 255, 0, {333, 1000, 1000}},
                          {0, 0, 255, {667, 1000, 1000}}, {128, 64, 64, {0, 500, 502}},
                          {255, 0, 43, {972, 1000, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const UInt32 w = hsvWordOfRGB(c.r, c.g, c.b);
        EXPECT_EQ(w & 3u, 0u);
        const ColourHsvWord f = hsvFieldsOf(w);
        EXPECT_EQ(f.hue, c.want.hue);
        EXPECT_EQ(f.saturation, c.want.saturation);
        EXPECT_EQ(f.brightness, c.want.brightness);
        EXPECT_EQ(w, UInt32(c.want.hue) << 2 | UInt32(c.want.saturation) << 12 |
                         UInt32(c.want.brightness) << 22);
        // Back to channels within one level of the picked colour.
        int r, g, b;
        rgbOfHsvWord(w, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1);
        EXPECT_NEAR(g, c.g, 1);
        EXPECT_NEAR(b, c.b, 1);
    }
    // A full turn is hue 0 again, never 1000 spilling into the saturation bits.
    EXPECT_EQ(hsvFieldsOf(hsvWordOfHSV(360, 0.5, 0.5)).hue, 0);
    EXPECT_EQ(hsvFieldsOf(hsvWordOfHSV(359.9, 0.5, 0.5)).saturation, 500);
}

TEST(ColourExtractionWords, TolerancesFromARangeNeverOverlap) {
    struct Case {
        int range, byte;
    };
    for (const Case c : {Case{0, 0}, Case{20, 20}, Case{255, 255}, Case{256, 255}, Case{300, 255},
                         Case{-4, 0}, Case{70000, 255}}) {
        SCOPED_TRACE(c.range);
        const UInt32 w = groupWordOfRange(c.range);
        EXPECT_EQ(w & 0xFFu, 0u);
        const ColourTolerances t = tolerancesOf(w);
        EXPECT_EQ(t.hue, c.byte);
        EXPECT_EQ(t.saturation, c.byte);
        EXPECT_EQ(t.brightness, c.byte);
    }
    // Mode 1 leaves brightness out, mode 2 hue and saturation: their tolerances take everything.
    ColourExtractionSpuit s = colourSpuitFromPick(255, 0, 0, 40, cex::kModeColour);
    ColourBounds b = colourBoundsOf(s);
    EXPECT_FLOAT_EQ(b.hueTolerance, 0.2f);
    EXPECT_FLOAT_EQ(b.brightnessTolerance, 0.2f);
    s.colorGray = cex::kModeNoBrightness;
    EXPECT_GE(colourBoundsOf(s).brightnessTolerance, 1.0f);
    EXPECT_FLOAT_EQ(colourBoundsOf(s).saturationTolerance, 0.2f);
    s.colorGray = cex::kModeGrey;
    b = colourBoundsOf(s);
    EXPECT_GE(b.hueTolerance, 1.0f);
    EXPECT_GE(b.saturationTolerance, 1.0f);
    EXPECT_FLOAT_EQ(b.brightnessTolerance, 0.2f);
}

// ---- The record ----------------------------------------------------------------------------------

// A program with the check's image worlds: lighting kinds 1 (main) and 4 (side) have worlds, the
// others none. Objects are zoomed, so the kinds are taken at camera size.
class ColourExtraction : public ProgramTest {
protected:
    static constexpr Rect kWorldBounds{0, 0, 300, 400};
    static constexpr Rect kObjRect{50, 80, 250, 280}; // 200 x 200

    void SetUp() override {
        ProgramTest::SetUp();
        savedHasDOAL = gHasDOAL;
        std::memcpy(savedWorlds, gDOAL_Worlds, sizeof savedWorlds);
        for (GWorldPtr& w : worlds) ASSERT_EQ(NewGWorld(&w, 32, &kWorldBounds, nullptr, nullptr, 0), noErr);
        gHasDOAL = 1;
        for (GWorldPtr& w : gDOAL_Worlds) w = nullptr;
        gDOAL_Worlds[1] = worlds[0];
        gDOAL_Worlds[4] = worlds[1];
        paint(worlds[0], kWorldBounds, [](int, int) { return rgbWord(40, 90, 50); });
        paint(worlds[1], kWorldBounds, [](int, int) { return rgbWord(20, 20, 20); });
        ColorExtraction::defaultObject().isDataLoading = true;
    }
    void TearDown() override {
        std::memcpy(gDOAL_Worlds, savedWorlds, sizeof savedWorlds);
        gHasDOAL = savedHasDOAL;
        for (GWorldPtr w : worlds) DisposeGWorld(w);
        ProgramTest::TearDown();
    }

    // Paints the rectangle of a world with colour(h, v), each channel moved by noise of up to +-4.
    void paint(GWorldPtr w, Rect r, const std::function<UInt32(int h, int v)>& colour) {
        std::uniform_int_distribution<int> d(-4, 4);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                const UInt32 c = colour(h, v);
                auto ch = [&](int shift) { return std::clamp(int(c >> shift & 0xFF) + d(rng), 0, 255); };
                const UInt32 word = rgbWord(ch(8), ch(16), ch(24));
                std::memcpy(pixelAddress(GetGWorldPixMap(w), h, v), &word, 4);
            }
    }
    void paintObject(const std::function<UInt32(int h, int v)>& colour) {
        paint(worlds[0], kObjRect, colour);
    }

    // A zoomed object of side A with the stamp number, and its stamp on the stamp side.
    OBJ** object(SInt16 stamp = 1, bool withStamp = true) {
        if (withStamp) {
            SideScope scope(kSideStamp);
            OBJ** s = newObj();
            (**s).stampNo = stamp;
            (**s).rect = kObjRect;
        }
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = kObjRect;
        (**o).stampNo = stamp;
        (**o).flags |= kObjFlagZoomed;
        return o;
    }

    // One part of one trap with the given reference colours.
    static ColourExtractionParts onePart(std::vector<ColourExtractionSpuit> spuits, int area = 50,
                                         int threshold = 50, int kind = 1) {
        ColourExtractionPart p;
        p.partCheck = true;
        p.partName = "body";
        p.threshold = threshold;
        ColourExtractionTrap t;
        t.kindOfWorld = kind;
        t.area = area;
        t.spuits = std::move(spuits);
        p.traps.push_back(std::move(t));
        return {p};
    }
    static void store(OBJ** o, ColourExtractionParts parts) {
        ColorExtraction::defaultObject().setArrayToObject(&parts, o);
    }
    static std::vector<std::uint8_t> record(OBJ** o, long type = kColorExtractTypeUniversal) {
        return getUniversalPayload(o, type).value_or(std::vector<std::uint8_t>{});
    }
    static Handle ngList(OBJ** o) { return IdToHandle(obj::get<UInt32>(o, kObjPointMem)); }
    static std::vector<Rect> ngRects(OBJ** o) {
        std::vector<Rect> v;
        Handle h = ngList(o);
        if (!h) return v;
        for (Size at = 0; at + 8 <= GetHandleSize(h); at += 8) {
            Rect r;
            std::memcpy(&r, *h + at, 8);
            v.push_back(r);
        }
        return v;
    }
    // The counters of the stamp's statistics entry, or nothing.
    static std::optional<std::vector<UInt32>> counters(SInt16 stamp, std::size_t entry = 0) {
        OBJ** s = findStampObj(stamp);
        if (!s) return std::nullopt;
        const auto st = readColourStatistics(s);
        if (!st || entry >= st->size()) return std::nullopt;
        std::vector<UInt32> c;
        for (int i = 0; i < cex::kStatCounters; ++i) c.push_back((*st)[entry].counter(i));
        return c;
    }

    GWorldPtr worlds[2] = {nullptr, nullptr};
    std::mt19937 rng{136};

private:
    SInt32 savedHasDOAL = 0;
    GWorldPtr savedWorlds[kDOALSlots] = {};
};

TEST_F(ColourExtraction, AnObjectWithoutARecordReadsTheDefaultParts) {
    OBJ** o = object();
    const auto parts = ColorExtraction::defaultObject().arrayFromObject(o);
    EXPECT_FALSE(ColorExtraction::defaultObject().isDataLoading);
    ASSERT_TRUE(parts);
    struct Row {
        const char* name;
        bool check;
        int no, area;
    };
    const Row rows[] = {{"lead", true, 2, 50}, {"fillet1", true, 0, 80}, {"fillet2", false, 1, 60}};
    ASSERT_EQ(parts->size(), std::size(rows));
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const ColourExtractionPart& p = (*parts)[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(p.partName, rows[i].name);
        EXPECT_EQ(p.partCheck, rows[i].check);
        EXPECT_EQ(p.partNo, rows[i].no);
        EXPECT_EQ(p.threshold, 50);
        ASSERT_EQ(p.traps.size(), 1u);
        EXPECT_EQ(p.traps[0].area, rows[i].area);
        EXPECT_EQ(p.traps[0].kindOfWorld, 1);
        EXPECT_EQ(p.traps[0].areaMin, 1);
        EXPECT_EQ(p.traps[0].areaMax, 100);
        EXPECT_EQ(p.traps[0].threshold, 50);
        EXPECT_TRUE(p.traps[0].spuits.empty());
    }
    // Reading makes no record, and a check of an object without one passes without counting.
    EXPECT_FALSE(getUniversalHandle(o, kColorExtractTypeUniversal));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_FALSE(getUniversalHandle(findStampObj(1), kV45DataTypeUniversal));
}

TEST_F(ColourExtraction, WritingDropsPreviewsAndSwatchesAndOlderColoursReadBackAsHsvOnly) {
    OBJ** o = object();
    // A record as an older editor left it: reference colours by numbers and by a colour word, a
    // tolerance as one number, a preview percentage, a swatch and keys this system does not read.
    Dict byNumbers{{"red", 255},  {"green", 0},      {"blue", 0},
                   {"group", 20}, {"color_gray", 0}, {"exclusion", 0}};
    Dict byWord{{"color", Data{{0xFF, 0xFF, 0xFF, 0xFF}}},
                {"group", Data{{0, 9, 9, 9}}},
                {"color_gray", 2},
                {"image", plist::Image{{1, 2, 3}}},
                {"note", "kept"}};
    Dict trap{{"kindOfWorld", 4}, {"area", 70},      {"areaMin", 1},
              {"areaMax", 100},   {"threshold", 60}, {"spuits", Array{Value(byNumbers), Value(byWord)}}};
    Dict part{{"partCheck", true}, {"partNo", 7}, {"partName", "lead"},         {"threshold", 60},
              {"percent", 42},     {"kind", "L"}, {"traps", Array{Value(trap)}}};
    ASSERT_TRUE(
        setUniversalPayload(o, kColorExtractTypeUniversal, typedstream::archive(Value(Array{Value(part)}))));

    auto parts = ColorExtraction::defaultObject().arrayFromObject(o);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].percent, 42);
    ASSERT_EQ((*parts)[0].traps.size(), 1u);
    const auto& spuits = (*parts)[0].traps[0].spuits;
    ASSERT_EQ(spuits.size(), 2u);
    EXPECT_EQ(spuits[0].hsvColor, hsvWordOfRGB(255, 0, 0));
    EXPECT_EQ(spuits[1].hsvColor, hsvWordOfRGB(255, 255, 255));
    // The number form of a tolerance is that byte in all three places; swatches show the colour.
    EXPECT_EQ(spuits[0].group, groupWordOfRange(20));
    EXPECT_EQ(spuits[0].image.at(16, 9), rgbWord(255, 0, 0));
    EXPECT_EQ(spuits[1].image.at(16, 9), rgbWord(255, 255, 255));

    ColorExtraction::defaultObject().setArrayToObject(&*parts, o);
    EXPECT_FALSE((*parts)[0].percent) << "writing clears the previews of the given parts";
    const auto stored = typedstream::unarchive(record(o));
    ASSERT_TRUE(stored);
    const Value& p = stored->array()->at(0);
    EXPECT_FALSE(p.find("percent"));
    EXPECT_EQ(*p.find("kind"), Value("L"));
    const Array& back = *p.find("traps")->array()->at(0).find("spuits")->array();
    for (const Value& s : back) {
        for (const char* gone : {"image", "red", "green", "blue", "color"})
            EXPECT_FALSE(s.find(gone)) << gone;
        ASSERT_TRUE(s.find("hsv_color"));
        EXPECT_EQ(s.find("hsv_color")->data()->bytes.size(), 4u);
        EXPECT_TRUE(s.find("group")->isData());
    }
    EXPECT_EQ(back[0].find("hsv_color")->data()->bytes, (std::vector<std::uint8_t>{0x00, 0x80, 0x3E, 0xFA}));
    EXPECT_EQ(*back[1].find("note"), Value("kept"));
    EXPECT_EQ(*back[1].find("color_gray"), Value(2));

    // Reading what was written gives the same parts, and writing them again the same bytes.
    auto again = ColorExtraction::defaultObject().arrayFromObject(o);
    ASSERT_TRUE(again);
    const auto bytes = record(o);
    ColorExtraction::defaultObject().setArrayToObject(&*again, o);
    EXPECT_EQ(record(o), bytes);
    // Null arguments write nothing.
    ColorExtraction::defaultObject().setArrayToObject(nullptr, o);
    ColorExtraction::defaultObject().setArrayToObject(&*parts, nullptr);
    EXPECT_EQ(record(o), bytes);
}

TEST_F(ColourExtraction, DamagedAndEmptyRecordsAreRefusedAndLeftAsTheyAre) {
    OBJ** o = object();
    auto partWith = [](Value traps) {
        return Value(
            Array{Value(Dict{{"partCheck", true}, {"threshold", 100}, {"traps", std::move(traps)}})});
    };
    auto trapWith = [](Value spuits) {
        return Value(Array{Value(Dict{{"area", 50}, {"spuits", std::move(spuits)}})});
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"no archive", {1, 2, 3, 4, 5}},
        {"a dictionary at the root", typedstream::archive(Value(Dict{{"a", 1}}))},
        {"a part that is a number", typedstream::archive(Value(Array{Value(3)}))},
        {"traps that are text", typedstream::archive(partWith(Value("x")))},
        {"spuits that are a dictionary", typedstream::archive(partWith(trapWith(Value(Dict{}))))},
        {"hsv_color of 3 bytes",
         typedstream::archive(partWith(trapWith(Value(Array{Value(Dict{{"hsv_color", Data{{1, 2, 3}}}})}))))},
        {"group of 5 bytes", typedstream::archive(partWith(
                                 trapWith(Value(Array{Value(Dict{{"group", Data{{1, 2, 3, 4, 5}}}})}))))},
        {"a threshold that is data",
         typedstream::archive(Value(Array{Value(Dict{{"threshold", Data{{1}}}, {"traps", Array{}}})}))},
        {"a name that is a number", typedstream::archive(Value(Array{Value(Dict{{"partName", 5}})}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setUniversalPayload(o, kColorExtractTypeUniversal, c.bytes));
        const auto before = record(o);
        const auto parts = ColorExtraction::defaultObject().arrayFromObject(o);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->size(), 3u);
        EXPECT_EQ((*parts)[0].partName, "lead");
        EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
        EXPECT_EQ(record(o), before);
        EXPECT_FALSE(ngList(o));
    }
    EXPECT_TRUE(logged("damaged"));
    EXPECT_FALSE(getUniversalHandle(findStampObj(1), kV45DataTypeUniversal))
        << "a damaged record counts nothing";

    // A record of 32 bytes holds no parts and judges nothing, however the world looks.
    ASSERT_TRUE(setUniversalPayload(o, kColorExtractTypeUniversal, {}));
    EXPECT_FALSE(ColorExtraction::defaultObject().arrayFromObject(o));
    EXPECT_EQ(checkColorInspection(o, worlds[0], kObjRect), 0);
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_FALSE(getUniversalHandle(findStampObj(1), kV45DataTypeUniversal));
}

// ---- The check -----------------------------------------------------------------------------------

// The record and check table: each case paints the object, stores one part and judges it, once
// counting into the stamp's statistics and once against the threshold.
TEST_F(ColourExtraction, RecordAndCheckTable) {
    const UInt32 red = rgbWord(200, 40, 40), orange = rgbWord(200, 80, 40), darkRed = rgbWord(100, 20, 20),
                 green = rgbWord(40, 160, 40);
    const UInt32 white = rgbWord(250, 250, 250), black = rgbWord(10, 10, 10);
    const auto all = [](UInt32 c) { return [c](int, int) { return c; }; };
    // Halves split at the object's centre line (row 150); the traps are centred on it.
    const auto topHalf = [](UInt32 a, UInt32 b) { return [a, b](int, int v) { return v < 150 ? a : b; }; };
    // 37 of the 100 rows of a trap of area 50 (rows 100..199).
    const auto rows37 = [=](int, int v) { return v >= 120 && v < 157 ? white : black; };
    const auto pickRed = colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour);
    const auto pickGreen = colourSpuitFromPick(40, 160, 40, 30, cex::kModeColour);
    // Red and orange lie 15 degrees apart: narrow picks of each take the blends of their border.
    const auto narrowRed = colourSpuitFromPick(200, 40, 40, 10, cex::kModeColour);
    const auto narrowOrange = colourSpuitFromPick(200, 80, 40, 10, cex::kModeColour);
    const auto pickWhiteGrey = colourSpuitFromPick(255, 255, 255, 100, cex::kModeGrey);
    auto excluded = pickRed;
    excluded.exclusion = 3;
    auto redNoBrightness = pickRed;
    redNoBrightness.colorGray = cex::kModeNoBrightness;
    struct Case {
        const char* what;
        std::function<UInt32(int, int)> colour;
        std::vector<ColourExtractionSpuit> spuits;
        bool rectangle;
        int area, threshold, kind;
        int percent, result;
    };
    const Case cases[] = {
        {"a trap fully of the picked colour", all(red), {pickRed}, false, 50, 50, 1, 100, 0},
        {"the same as a rectangle", all(red), {pickRed}, true, 80, 50, 1, 100, 0},
        {"half of it, rectangle", topHalf(white, black), {pickWhiteGrey}, true, 80, 50, 1, 50, 0},
        {"half of it, ellipse", topHalf(white, black), {pickWhiteGrey}, false, 60, 51, 1, 50, -1},
        {"37 rows of 100", rows37, {pickWhiteGrey}, true, 50, 38, 1, 37, -1},
        {"nothing matches", all(red), {pickGreen}, false, 50, 1, 1, 0, -1},
        {"threshold 0 never fails", all(red), {pickGreen}, false, 50, 0, 1, 0, 0},
        {"either of two colours", topHalf(red, orange), {narrowRed, narrowOrange}, true, 80, 100, 1, 100, 0},
        {"an excluded colour takes no part", all(red), {excluded}, false, 50, 1, 1, 0, -1},
        {"brightness left out", all(darkRed), {redNoBrightness}, false, 50, 100, 1, 100, 0},
        {"brightness compared", all(darkRed), {pickRed}, false, 50, 1, 1, 0, -1},
        {"no colours leave 100", all(green), {}, false, 50, 100, 1, 100, 0},
        {"an empty trap leaves 100", all(green), {pickRed}, true, 0, 100, 1, 100, 0},
        {"no colours and threshold 101", all(green), {}, false, 50, 101, 1, 100, -1},
        {"a lighting kind without a world", all(red), {pickRed}, false, 50, 1, 3, 0, -1},
        {"the side world", all(red), {pickRed}, false, 50, 1, 4, 0, -1},
    };
    SInt16 stamp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++stamp;
        paintObject(c.colour);
        OBJ** o = object(stamp);
        obj::set<UInt8>(o, kObjTrapShape, c.rectangle ? 1 : 0);
        store(o, onePart(c.spuits, c.area, c.threshold, c.kind));
        const auto bytes = record(o);

        EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), c.result);
        const auto counted = counters(stamp);
        ASSERT_TRUE(counted);
        for (int i = 0; i < cex::kStatCounters; ++i)
            EXPECT_EQ((*counted)[std::size_t(i)], i == c.percent ? 1u : 0u) << i;

        EXPECT_EQ(checkColorInspection(o, worlds[0], kObjRect), c.result);
        EXPECT_EQ(counters(stamp), counted) << "a judgement with a world counts nothing";
        const auto ng = ngRects(o);
        EXPECT_EQ(ng.size(), c.result ? 2u : 0u); // one entry per failing judgement
        if (!ng.empty()) {
            // A trap that was not sized (no colours, no world) leaves the base rectangle.
            const bool sized = !c.spuits.empty() && c.kind != 3;
            EXPECT_EQ(sides(ng[0]), sides(sized ? colourTrapRect(kObjRect, c.area, kObjRect) : kObjRect));
        }
        EXPECT_EQ(record(o), bytes) << "the check leaves the record";
    }
}

TEST_F(ColourExtraction, EachTrapScalesThePreviousOneAndThePartTakesTheLastTrapsPercent) {
    paintObject([](int, int) { return rgbWord(200, 40, 40); });
    OBJ** o = object();
    auto parts = onePart({colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour)}, 50, 50);
    ColourExtractionTrap second = parts[0].traps[0];
    second.spuits = {colourSpuitFromPick(40, 160, 40, 30, cex::kModeColour)};
    parts[0].traps.push_back(second);
    ColourExtractionTrap withoutColours = second;
    withoutColours.spuits.clear();
    withoutColours.area = 10;
    parts[0].traps.push_back(withoutColours); // changes neither the percentage nor the rectangle
    store(o, parts);
    EXPECT_EQ(checkColorInspection(o, worlds[0], kObjRect), -1);
    // The first trap is half the base (100 x 100), the second a centred quarter (50 x 50).
    ASSERT_EQ(ngRects(o).size(), 1u);
    EXPECT_EQ(sides(ngRects(o)[0]), sides(Rect{125, 155, 175, 205}));
    EXPECT_EQ(sides(colourTrapRect(kObjRect, 50, kObjRect)), sides(Rect{100, 130, 200, 230}));
    // The base's size is scaled, and the result centred on the object whatever the base's place.
    EXPECT_EQ(sides(colourTrapRect(Rect{0, 0, 60, 40}, 50, kObjRect)), sides(Rect{135, 170, 165, 190}));
    // Huge and negative areas stay 16-bit coordinates without an overflow, and are judged within the
    // object's images.
    for (int area : {2000000000, -2000000000, 40000, -50, 300}) {
        SCOPED_TRACE(area);
        (void)colourTrapRect(kObjRect, area, kObjRect);
        OBJ** other = object(SInt16(100 + area % 7), false);
        store(other, onePart({colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour)}, area, 50));
        const int result = checkColorInspection(other, worlds[0], kObjRect);
        EXPECT_TRUE(result == 0 || result == -1);
    }
    // The statistics name the part once the stamp has none.
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), -1);
    const auto st = readColourStatistics(findStampObj(1));
    ASSERT_TRUE(st);
    ASSERT_EQ(st->size(), 1u);
    EXPECT_EQ((*st)[0].name, "body");
    EXPECT_EQ((*st)[0].dataNum, 101);
    EXPECT_EQ((*st)[0].counter(0), 1u);
}

// One trap's images as the check and the editor's preview see them.
TEST_F(ColourExtraction, ATrapIsMarkedInsideItsShapeOnly) {
    paintObject([](int h, int) { return h < 180 ? rgbWord(200, 40, 40) : rgbWord(40, 160, 40); });
    OBJ** o = object();
    ColourExtractionTrap trap;
    trap.area = 50;
    trap.spuits = {colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour)};
    struct Case {
        UInt8 shape;
        unsigned long total;
    };
    for (const Case c : {Case{1, 100 * 100}, Case{0, 7854}}) {
        SCOPED_TRACE(int(c.shape));
        obj::set<UInt8>(o, kObjTrapShape, c.shape);
        Rect r = kObjRect;
        ColourTrapImages images;
        ASSERT_EQ(markColourTrap(o, trap, &r, &images), ColourTrapMark::Marked);
        EXPECT_EQ(sides(r), sides(Rect{100, 130, 200, 230}));
        EXPECT_EQ(sides(images.trapRect), sides(r));
        EXPECT_NEAR(double(images.total), double(c.total), c.total * 0.01);
        // The red left half of the trap (columns 130..179 of 130..229) is marked, the green not.
        EXPECT_NEAR(double(images.matched), double(images.total) / 2, images.total * 0.04);
        const auto word = [&](int h, int v) {
            UInt32 w;
            std::memcpy(&w,
                        static_cast<const UInt8*>(images.mask.b.data) +
                            std::size_t(v - kObjRect.top) * images.mask.b.rowBytes +
                            std::size_t(h - kObjRect.left) * 4,
                        4);
            return w;
        };
        EXPECT_EQ(word(kObjRect.left, kObjRect.top), cex::kOutsideWord);
        EXPECT_EQ(word(140, 150), cex::kMarkedWord);
        EXPECT_EQ(word(220, 150), cex::kInsideWord);
        EXPECT_EQ(images.mask.b.width, 200u);
        EXPECT_EQ(images.image.b.height, 200u);
    }
    // Without colours nothing is sized; without a world nothing is made.
    Rect r = kObjRect;
    ColourTrapImages images;
    trap.spuits.clear();
    EXPECT_EQ(markColourTrap(o, trap, &r, &images), ColourTrapMark::NoColours);
    EXPECT_EQ(sides(r), sides(kObjRect));
    trap.kindOfWorld = 5;
    EXPECT_EQ(markColourTrap(o, trap, &r, &images), ColourTrapMark::NoWorld);
    trap.kindOfWorld = -1;
    EXPECT_EQ(markColourTrap(o, trap, &r, &images), ColourTrapMark::NoWorld);
}

TEST_F(ColourExtraction, NgPointsAreAppendedWithinTheList) {
    paintObject([](int, int) { return rgbWord(200, 40, 40); });
    OBJ** o = object();
    store(o, onePart({colourSpuitFromPick(40, 160, 40, 30, cex::kModeColour)}, 50, 50));
    // A list left at 12 bytes grows to 20, and the entry goes at 8: never past its end.
    Handle list = NewHandleClear(12);
    std::memset(*list, 0x5A, 12);
    obj::set<UInt32>(o, kObjPointMem, HandleToId(list));
    EXPECT_EQ(checkColorInspection(o, worlds[0], kObjRect), -1);
    ASSERT_EQ(GetHandleSize(list), 20);
    Rect r;
    std::memcpy(&r, *list + 8, 8);
    EXPECT_EQ(sides(r), sides(Rect{100, 130, 200, 230}));
    EXPECT_EQ(UInt8((*list)[16]), 0u);
    EXPECT_EQ(UInt8((*list)[0]), 0x5Au);
}

TEST_F(ColourExtraction, StatisticsCountOnlyWhatTheyCanHold) {
    paintObject([](int, int) { return rgbWord(200, 40, 40); });
    OBJ** o = object();
    auto parts = onePart({colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour)});
    parts.push_back(parts[0]);
    parts[1].partName = "second";
    parts.push_back(parts[0]);
    parts[2].partName = "third";
    store(o, parts);
    OBJ** stamp = findStampObj(1);
    // Three parts against two entries, the first of which is not 101 counters.
    ColourStatistics st = newColourStatistics(parts);
    st.resize(2);
    st[0].dataNum = 100;
    ASSERT_TRUE(writeColourStatistics(stamp, st));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    auto back = readColourStatistics(stamp);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].data.bytes, std::vector<std::uint8_t>(404, 0)) << "an entry it cannot hold stays";
    EXPECT_EQ((*back)[1].counter(100), 1u);
    // Data under 404 bytes is not counted either.
    st = newColourStatistics(parts);
    st[0].data.bytes.resize(403);
    ASSERT_TRUE(writeColourStatistics(stamp, st));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    back = readColourStatistics(stamp);
    EXPECT_EQ((*back)[0].data.bytes.size(), 403u);
    EXPECT_EQ((*back)[2].counter(100), 1u);
    // Statistics that cannot be read are neither counted nor replaced.
    ASSERT_TRUE(setUniversalPayload(stamp, kV45DataTypeUniversal, std::vector<std::uint8_t>{9, 9, 9}));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_EQ(record(stamp, kV45DataTypeUniversal), (std::vector<std::uint8_t>{9, 9, 9}));
    // A record of 32 bytes is no statistics; a deleted one starts again.
    ASSERT_TRUE(setUniversalPayload(stamp, kV45DataTypeUniversal, {}));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_TRUE(record(stamp, kV45DataTypeUniversal).empty());
    deleteColourStatistics(stamp);
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_EQ(counters(1, 2).value_or(std::vector<UInt32>{})[100], 1u);
    // Without a stamp there is nowhere to count, and the judgement stands.
    OBJ** loose = object(9, false);
    store(loose, parts);
    EXPECT_EQ(checkColorInspection(loose, nullptr, kObjRect), 0);
}

TEST_F(ColourExtraction, StatisticsTravelWithTheProgramAsTheStampsType12Record) {
    const UInt32 white = rgbWord(250, 250, 250), black = rgbWord(10, 10, 10);
    paintObject([=](int, int v) { return v >= 120 && v < 157 ? white : black; });
    OBJ** o = object();
    obj::set<UInt8>(o, kObjTrapShape, 1);
    store(o, onePart({colourSpuitFromPick(255, 255, 255, 100, cex::kModeGrey)}, 50, 30));
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    EXPECT_EQ(checkColorInspection(o, nullptr, kObjRect), 0);
    const auto stats = record(findStampObj(1), kV45DataTypeUniversal);
    const auto rec = record(o);

    FSSpec spec{};
    fm::makeSpec(dir() / "colour-extraction", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    OBJ** stamp = findStampObj(1);
    ASSERT_TRUE(stamp);
    UniObj** u = getUniversalHandle(stamp, kV45DataTypeUniversal);
    ASSERT_TRUE(u);
    EXPECT_EQ((**u).type, 12);
    EXPECT_EQ(record(stamp, kV45DataTypeUniversal), stats);
    const auto c = counters(1);
    ASSERT_TRUE(c);
    EXPECT_EQ((*c)[37], 2u);
    ASSERT_TRUE(getHeadObjSide(kSideA));
    EXPECT_EQ(record(getHeadObjSide(kSideA)), rec);
}

// Thousands of damaged archives: a record cut, flipped or overwritten anywhere reads as whole parts
// or as the defaults, is judged without touching memory it does not own, and is never rewritten.
TEST_F(ColourExtraction, ThousandsOfDamagedArchivesAreRefusedOrReadWhole) {
    paintObject([](int h, int) { return h < 180 ? rgbWord(200, 40, 40) : rgbWord(250, 250, 250); });
    OBJ** o = object();
    auto parts = onePart({colourSpuitFromPick(200, 40, 40, 30, cex::kModeColour),
                          colourSpuitFromPick(250, 250, 250, 20, cex::kModeGrey)},
                         60, 40);
    parts.push_back(parts[0]);
    parts[1].traps[0].kindOfWorld = 4;
    parts[1].others.emplace("kind", "x");
    store(o, parts);
    const auto good = record(o);
    OBJ** scratch = object(2, false);
    std::mt19937 r(4136);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> bytes = good;
        switch (i % 3) {
        case 0:
            bytes.resize(r() % bytes.size());
            break;
        case 1:
            for (int k = 0, n = 1 + int(r() % 6); k < n; ++k)
                bytes[r() % bytes.size()] ^= UInt8(1u << (r() % 8));
            break;
        default: {
            const std::size_t at = r() % (bytes.size() - 4);
            const UInt32 v = r();
            std::memcpy(bytes.data() + at, &v, 4);
        }
        }
        ASSERT_TRUE(setUniversalPayload(o, kColorExtractTypeUniversal, bytes));
        const auto read = ColorExtraction::defaultObject().arrayFromObject(o);
        if (read) {
            // What was read is whole: written elsewhere, it reads back as the same archive.
            ColourExtractionParts copy = *read;
            ColorExtraction::defaultObject().setArrayToObject(&copy, scratch);
            const auto again = ColorExtraction::defaultObject().arrayFromObject(scratch);
            ASSERT_TRUE(again) << "case " << i;
            ASSERT_EQ(typedstream::archive(archiveValueOf(*again)),
                      typedstream::archive(archiveValueOf(copy)))
                << "case " << i;
        } else {
            ASSERT_TRUE(bytes.empty()) << "case " << i;
        }
        const int result = checkColorInspection(o, i % 2 ? nullptr : worlds[0], kObjRect);
        ASSERT_TRUE(result == 0 || result == -1) << "case " << i;
        ASSERT_EQ(record(o), bytes) << "case " << i;
    }
}

// ---- The marking ---------------------------------------------------------------------------------

// PaintColorHSV with one tolerance marks exactly the pixels the pipette's paint pass shows, on any
// pool size, only inside its rectangle and only where the mask is white.
TEST(ColourExtractionMarking, MarksWhatThePipetteShows) {
    q7n::color::registerPoolJobs();
    constexpr long W = 61, H = 47;
    std::mt19937 r(7);
    std::vector<UInt32> src(W * H), mask(W * H), overlay(W * H), white(W * H, 0xFFFFFFFFu);
    for (UInt32& p : src) p = rgbWord(int(r() % 256), int(r() % 256), int(r() % 256));
    // Some greys and a band of near-red so that every mode has matches.
    for (long x = 0; x < W; ++x) src[std::size_t(10 * W + x)] = rgbWord(int(x * 4), int(x * 4), int(x * 4));
    for (long x = 0; x < W; ++x) src[std::size_t(20 * W + x)] = rgbWord(200, int(x), 30);
    auto buf = [&](std::vector<UInt32>& v) {
        return vImage_Buffer{v.data(), vImagePixelCount(H), vImagePixelCount(W), std::size_t(W) * 4};
    };
    const vImage_Buffer s = buf(src), w = buf(white);
    for (int tasks : {1, 3}) {
        PoolOf pool(tasks);
        for (int mode : {0, 1, 2})
            for (int range : {0, 15, 60, 255}) {
                SCOPED_TRACE(testing::Message() << tasks << " tasks, mode " << mode << ", range " << range);
                const SpuitProc proc{nullptr, nullptr, mode, nullptr};
                const SpuitReference ref = spuitReferenceOf(200, 20, 30, &proc);
                std::fill(overlay.begin(), overlay.end(), 0u);
                vImage_Buffer o = buf(overlay);
                spuitPaintPass(&s, &w, &o, ref, range, &proc, 1u);
                const float t = float(range) / 200;
                std::fill(mask.begin(), mask.end(), 0xFFFFFFFFu);
                mask[5] = 0x000000FFu; // outside the trap: never visited
                vImage_Buffer m = buf(mask);
                const Rect inside{2, 3, short(H - 4), short(W - 1)};
                PaintColorHSV(&s, &m, inside, mode == 2 ? 0 : ref.h, mode == 2 ? 0 : ref.s,
                              mode == 1 ? 0 : ref.v, mode == 2 ? 1 : t, mode == 2 ? 1 : t, mode == 1 ? 1 : t,
                              0x00FFFFFFu);
                long marked = 0;
                for (long y = 0; y < H; ++y)
                    for (long x = 0; x < W; ++x) {
                        const std::size_t i = std::size_t(y * W + x);
                        const bool in =
                            y >= inside.top && y < inside.bottom && x >= inside.left && x < inside.right;
                        if (i == 5) {
                            ASSERT_EQ(mask[i], 0x000000FFu);
                            continue;
                        }
                        const UInt32 want = in && overlay[i] == 1u ? 0x00FFFFFFu : 0xFFFFFFFFu;
                        ASSERT_EQ(mask[i], want) << x << "," << y;
                        marked += want == 0x00FFFFFFu;
                    }
                if (range > 0) {
                    EXPECT_GT(marked, 0);
                }
            }
    }
}

} // namespace
} // namespace q7n::test
