// The area editor's record rules: defaults as the preference record holds them, what a change of
// each panel item does to the selected area objects, the colour conversions and the icon names.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "checks/measure/area_record.h"
#include "editor/params/area_editor_model.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/regions.h"

namespace q7n::params {
namespace {

// Each test gets a fresh, cleared preference handle that InitSolPasteParam fills, so limits stored
// by one test cannot reach the next.
class AreaEditorModel : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The handle has to exist before InitSolPasteParam, which puts the area defaults into the
        // preference record.
        gPreH = NewHandleClear(kPrefersSize);
        InitSolPasteParam();
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // An area object as the panel's conversion makes it from a selected rectangle, then taught.
    static OBJ** areaObject(Rect r, bool selected) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).flags |= kObjFlagSelected;
        // The conversion works on selected objects, so the object is selected here even when the
        // caller wants it unselected; the flag is dropped at the end.
        EXPECT_TRUE(ToRgnMeasureTypeObj(0x7C00, -1));
        SolPasteParam* p = measure::solPasteParam(o);
        EXPECT_NE(p, nullptr);
        // Non-zero learned values, so that a later write which clears them can be told from one
        // that leaves them alone.
        p->set.dots = 900;
        p->set.large = 120;
        p->set.small = -80;
        p->set.subDots = 7;
        if (!selected) (**o).flags &= ~kObjFlagSelected;
        return o;
    }
};

// The preference long holds one byte per colour, red highest; the version word packs the low
// nibble of each into its upper three nibbles and keeps the record format, 2, in the lowest. So
// 0x0A0503 gives A, 5 and 3, and the word 0xA532.
TEST_F(AreaEditorModel, DefaultsLoadIntoARecordWithTheColourUpInTheVersionWord) {
    struct Case {
        SInt32 colorUpLong;
        UInt16 version;
    } const cases[] = {
        {0x000200, 0x0202}, // the default: green 2
        {0x0C0000, 0xC002}, // red 12
        {0x00000B, 0x00B2}, // blue 11
        {0x0A0503, 0xA532}, // all three
        {0x1F1F1F, 0xFFF2}, // only each amount's low nibble is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorUpLong);
        prefs::write<SInt32>(kPrefConfigWord2074, c.colorUpLong);
        SolPasteParam p;
        // The 0x5A fill makes any field that the load forgets to write show up as a wrong value in
        // the checks below.
        std::memset(&p, 0x5A, sizeof p);
        p.sense = 3;
        p.levelShift = -7;
        // With true the load keeps the record's own sense and level shift, here 3 and -7. The
        // second load, with false, resets them to 0 and 3.
        loadAreaDefaults(p, true);
        EXPECT_EQ(p.version, c.version);
        EXPECT_EQ(p.sense, 3);
        EXPECT_EQ(p.levelShift, -7);
        // The middle level 16 in each five-bit part: 16 << 10, 16 << 5 and 16 add up to 0x4210.
        EXPECT_EQ(p.baseColor16, 0x4210);
        EXPECT_EQ(p.baseColor32, 0x808080);
        EXPECT_EQ(p.outside, 200);
        EXPECT_EQ(p.inside, -200);
        EXPECT_EQ(p.flag, 0);
        EXPECT_EQ(p.reserve, 0);
        EXPECT_EQ(p.set.posDiffX, 20);
        EXPECT_EQ(p.set.posDiffY, 20);
        EXPECT_EQ(p.set.shapeDiff, 50);
        EXPECT_EQ(p.set.dots, 0);
        EXPECT_EQ(p.set.large, 0);
        EXPECT_EQ(p.set.small, 0);
        EXPECT_EQ(p.set.rect.right, 0);
        EXPECT_EQ(p.set.center.h, 0);
        // The result block starts as a byte-for-byte copy of the settings block.
        EXPECT_EQ(std::memcmp(&p.set, &p.result, sizeof p.set), 0);
        EXPECT_TRUE(areaRecordKnown(p));
        loadAreaDefaults(p, false);
        EXPECT_EQ(p.sense, 0);
        EXPECT_EQ(p.levelShift, 3);
    }
}

TEST_F(AreaEditorModel, OnlyFormatsThisSystemKnowsAreShown) {
    SolPasteParam p{};
    for (UInt16 format = 0; format < 16; ++format) {
        // The colour nibbles are filled with A and 5 to show that the lowest nibble alone decides
        // whether the format is known.
        p.version = UInt16(0xA500 | format);
        EXPECT_EQ(areaRecordKnown(p), format <= measure::kSolPasteFormatCurrent) << format;
    }
}

// The record field a panel item writes.
SInt32 fieldOf(const SolPasteParam& p, SInt32 item) {
    switch (item) {
    case kAreaLevelShiftSlider:
        return p.levelShift;
    case kAreaSenseSlider:
        return p.sense;
    case kAreaOutsideText:
        return p.outside;
    case kAreaInsideText:
        return p.inside;
    case kAreaPosDiffXText:
        return p.set.posDiffX;
    case kAreaPosDiffYText:
        return p.set.posDiffY;
    case kAreaShapeDiffText:
        return p.set.shapeDiff;
    // The three colour amounts share the version word, so they are read back through their index:
    // 0 red, 1 green, 2 blue.
    case kAreaRedUp:
        return colorUpOfVersion(p.version, 0);
    case kAreaGreenUp:
        return colorUpOfVersion(p.version, 1);
    case kAreaBlueUp:
        return colorUpOfVersion(p.version, 2);
    case kAreaTargetColor:
        return p.baseColor16;
    default:
        // None of the values written below is -1, so an item missing from this switch fails its
        // comparison instead of passing by chance.
        return -1;
    }
}

TEST_F(AreaEditorModel, EveryWriteChangesSelectedAreaObjectsAndClearsWhatTheyLearned) {
    struct Case {
        SInt32 item, value;
    } const cases[] = {
        {kAreaLevelShiftSlider, -5}, {kAreaSenseSlider, 2},
        {kAreaOutsideText, 350},     {kAreaInsideText, -90},
        {kAreaPosDiffXText, 33},     {kAreaPosDiffYText, 44},
        {kAreaShapeDiffText, 70},    {kAreaRedUp, 9},
        {kAreaGreenUp, 4},           {kAreaBlueUp, 12},
        {kAreaTargetColor, 0x03E0},
    };
    OBJ** other = areaObject({100, 10, 140, 60}, false);
    OBJ** chosen = areaObject({10, 10, 40, 60}, true);
    // A copy by value, taken before the first write, so the unselected object's whole record can
    // be compared after each round.
    const SolPasteParam before = *measure::solPasteParam(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Each write clears the learned values, so they are put back for every item; otherwise
        // only the first round would test the clearing.
        SolPasteParam& learned = *measure::solPasteParam(chosen);
        learned.set.dots = 900;
        learned.set.large = 120;
        learned.set.small = -80;
        learned.set.subDots = 7;
        (**chosen).changeBits = 0;
        EXPECT_EQ(writeToSelectedAreaObjects(c.item, c.value), 1);
        const SolPasteParam& p = *measure::solPasteParam(chosen);
        EXPECT_EQ(fieldOf(p, c.item), c.value);
        EXPECT_EQ(p.set.dots, 0);
        EXPECT_EQ(p.set.large, 0);
        EXPECT_EQ(p.set.small, 0);
        EXPECT_EQ(p.set.subDots, 0);
        // The change mark was emptied just before the write, so bit 0x200 found here was set by
        // this item and not by an earlier one.
        EXPECT_NE((**chosen).changeBits & 0x200, 0);
        EXPECT_EQ(std::memcmp(measure::solPasteParam(other), &before, sizeof before), 0);
    }
}

TEST_F(AreaEditorModel, ALightingKindAlreadyHeldTakesNoNewPicture) {
    OBJ** o = areaObject({10, 10, 40, 60}, true);
    (**o).worldNo = 3;
    // Collects the objects whose lighting kind really changed. Writing 3 over 3 adds nothing and
    // sets no picture mark; writing 5 adds the object and marks it for a new picture.
    std::vector<OBJ**> retake;
    writeToSelectedAreaObjects(kAreaLightingKind, 3, &retake);
    EXPECT_TRUE(retake.empty());
    EXPECT_EQ((**o).changeBits & kObjEditNewPicture, 0);
    writeToSelectedAreaObjects(kAreaLightingKind, 5, &retake);
    ASSERT_EQ(retake.size(), 1u);
    EXPECT_EQ((**o).worldNo, 5);
    EXPECT_NE((**o).changeBits & kObjEditNewPicture, 0);
}

TEST_F(AreaEditorModel, DefaultLimitsRoundTripThroughThePreferenceRecord) {
    AreaLimits l = storedAreaLimits();
    EXPECT_EQ(l, (AreaLimits{0, 3, 200, -200, 20, 20, 50}));
    // The values differ from the defaults in each place and mix signs, so a swapped field or a
    // lost sign breaks the round trip.
    l = {-2, 8, 150, -120, 31, -4, 65};
    storeAreaLimits(l);
    EXPECT_EQ(storedAreaLimits(), l);
    // Both position differences share one long, X in the upper half and Y in the lower: 31 is
    // 0x001F and -4 is 0xFFFC. The negative Y must not spill into X.
    EXPECT_EQ(prefs::read<SInt32>(kPrefAreaPosDiff), SInt32(0x001FFFFC));
}

TEST(AreaEditorColour, ConversionsAndClamps) {
    // Each 5-bit level comes back from its 16-bit form.
    for (int v = 0; v < 32; ++v) {
        const RGBColor c{fiveBitTo16(v), fiveBitTo16(v), fiveBitTo16(v)};
        EXPECT_EQ(rgbTo555(c), SInt16((v << 10) | (v << 5) | v)) << v;
    }
    struct Case {
        RGBColor c;
        // The panel's conversion takes one step off some full colours: pure yellow loses one green
        // level (31 to 30, 0x7FE0 to 0x7FC0) and pure blue one blue level (0x1F to 0x1E). Full red
        // and middle grey come out the same both ways.
        SInt16 fromPopUp, fromPanel;
    } const cases[] = {
        {{0xFFFF, 0xFFFF, 0}, 0x7FE0, 0x7FC0}, // pure yellow
        {{0, 0, 0xFFFF}, 0x001F, 0x001E},      // pure blue
        {{0xFFFF, 0, 0}, 0x7C00, 0x7C00},
        {{0x8000, 0x8000, 0x8000}, 0x4210, 0x4210},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgbTo555(c.c), c.fromPopUp);
        EXPECT_EQ(panelColorTo555(c.c), c.fromPanel);
    }
    // The pop-up's own blue keeps the value the colour panel steps off.
    EXPECT_EQ(rgbTo555(colorOfPopupChoice(6)), 0x001F);
    // Choices count from 1 while the entries below count from 0: choice 1 is the grey of entry 0,
    // and choice 6 the blue of entry 5.
    EXPECT_EQ(rgbTo555(colorOfPopupChoice(1)), 0x4210);

    struct Entry {
        // Entry 6 takes any colour tested here that matches no fixed entry. Blue 30, the panel's
        // form of pure blue, lands there and so stays apart from the pop-up's own blue 31.
        int r, g, b, entry;
    } const entries[] = {{16, 16, 16, 0}, {31, 31, 31, 1}, {0, 0, 0, 2},  {31, 0, 0, 3},
                         {0, 31, 0, 4},   {0, 0, 31, 5},   {0, 0, 30, 6}, {16, 16, 15, 6}};
    for (const Entry& e : entries) EXPECT_EQ(colorPopupEntry(e.r, e.g, e.b), e.entry);

    for (SInt32 v : {-5, -1, 0, 7, 12, 13, 40}) EXPECT_EQ(clampColorUp(v), v < 0 ? 0 : v > 12 ? 12 : v);
    // Steps are clamped, not refused: 11 + 3 would be 14 and stops at 12. The level shift runs
    // from -12 to 12 and the sense from -4 to 4.
    EXPECT_EQ(stepLevelShift(11, 3), 12);
    EXPECT_EQ(stepLevelShift(-11, -3), -12);
    EXPECT_EQ(stepSense(3, 1), 4);
    EXPECT_EQ(stepSense(4, 1), 4);
    EXPECT_EQ(stepSense(-4, -1), -4);
}

TEST(AreaEditorColour, ColourUpAmountsInTheVersionWordAndThePreferenceLong) {
    UInt16 version = 0x0202;
    version = withColorUp(version, 0, 11);
    version = withColorUp(version, 2, 5);
    // Red 11 goes in as B in the top nibble and blue 5 in the third, while green 2 and the format
    // 2 stay untouched.
    EXPECT_EQ(version, 0xB252);
    EXPECT_EQ(colorUpOfVersion(version, 1), 2);

    // One amount is replaced at a time, and the two other bytes must come through each call
    // unchanged.
    SInt32 l = 0x00020000 | 0x0200 | 0x07;
    l = withColorUpLong(l, 0, 9);
    EXPECT_EQ(l, 0x00090207);
    l = withColorUpLong(l, 1, 12);
    EXPECT_EQ(l, 0x00090C07);
    l = withColorUpLong(l, 2, 1);
    EXPECT_EQ(l, 0x00090C01);
    EXPECT_EQ(colorUpOfLong(l, 0), 9);
    EXPECT_EQ(colorUpOfLong(l, 1), 12);
    EXPECT_EQ(colorUpOfLong(l, 2), 1);

    // One step per 3 points upward; a value that would leave 0..12 is refused.
    EXPECT_EQ(colorUpDragValue(5, 100, 100), 5);
    EXPECT_EQ(colorUpDragValue(5, 100, 97), 6);
    // Two points are less than a full step and change nothing. Nine points down are three steps,
    // so 5 becomes 2 on the next line.
    EXPECT_EQ(colorUpDragValue(5, 100, 98), 5);
    EXPECT_EQ(colorUpDragValue(5, 100, 109), 2);
    // One step up from 12 would be 13. The drag reports no value here, unlike clampColorUp, which
    // would return 12.
    EXPECT_EQ(colorUpDragValue(12, 100, 97), std::nullopt);
    EXPECT_EQ(colorUpDragValue(0, 100, 103), std::nullopt);
}

TEST(AreaEditorIcons, LampAndLightingKindImages) {
    EXPECT_EQ(lampIconName(0), "145.tif");
    EXPECT_EQ(lampIconName(3), "144.tif");
    // The names are not one run of numbers: kinds 0 to 5 use 199 to 204, and kinds 6 to 9 go on
    // from 210.
    const char* const names[] = {"199.png", "200.png", "201.png", "202.png", "203.png",
                                 "204.png", "210.png", "211.png", "212.png", "213.png"};
    for (int kind = 0; kind < 10; ++kind) EXPECT_EQ(doalIconName(kind), names[kind]) << kind;
}

TEST_F(AreaEditorModel, ConversionPassesOverExcludedKindsAndLeavesTheUndoAlone) {
    OBJ** keep = newObj();
    (**keep).kind = kKindRECT;
    // The conversion below finds nothing to convert, so it must not touch this clone's mark; a
    // call without effect may not cost the operator the undo.
    makeClone(keep); // an undo the operator may still want
    const SInt16 keptMark = (**keep).undoMark;
    std::vector<OBJ**> excluded;
    for (SInt16 kind : std::initializer_list<SInt16>{kKindCELLA, kKindBADM, kKindBC39, kKindSOLD, kKindSOLDM,
                                                     kKindCAPT, kKindPACK, kKindLBADM, 40}) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = {0, 0, 20, 20};
        (**o).flags |= kObjFlagSelected;
        excluded.push_back(o);
    }
    // Every selected object is of an excluded kind, so the call returns false and none of them
    // gets an area record.
    EXPECT_FALSE(ToRgnMeasureTypeObj(0x001F, -1));
    EXPECT_EQ((**keep).undoMark, keptMark);
    for (OBJ** o : excluded) EXPECT_EQ(getUniversalHandle(o, SolPasteTypeUniversal), nullptr);

    OBJ** oval = newObj();
    (**oval).kind = kKindOVAL;
    (**oval).rect = {0, 0, 30, 40};
    (**oval).flags |= kObjFlagSelected;
    // The excluded objects are still selected, yet one convertible object is enough for true. The
    // first argument becomes the record's base colour and the second the object's lighting world.
    EXPECT_TRUE(ToRgnMeasureTypeObj(0x001F, 4));
    EXPECT_EQ((**oval).kind, kKindSOLD);
    EXPECT_EQ((**oval).worldNo, 4);
    ASSERT_NE(obj::maskRgn(oval), nullptr);
    EXPECT_FALSE(EmptyRgn(obj::maskRgn(oval)));
    const SolPasteParam* p = measure::solPasteParam(oval);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->baseColor16, 0x001F);
    EXPECT_EQ(p->set.rect.bottom, 30);
    EXPECT_EQ(p->set.rect.right, 40);
}

TEST_F(AreaEditorModel, RejectFramesTakeTheGainSetAndLoseTheirRecords) {
    OBJ** area = areaObject({10, 10, 40, 60}, true);
    OBJ** rect = newObj();
    (**rect).kind = kKindRECT;
    (**rect).flags |= kObjFlagSelected;
    EXPECT_TRUE(ToRejectFrame(6));
    EXPECT_EQ((**rect).kind, kKindSOLDM);
    EXPECT_EQ((**rect).gainSet, 6);
    // An object that already is an area is passed over although it is selected: it keeps its kind
    // and its record, while the plain rectangle becomes a reject frame with gain set 6.
    EXPECT_EQ((**area).kind, kKindSOLD);
    EXPECT_NE(measure::solPasteParam(area), nullptr);
}

} // namespace
} // namespace q7n::params
