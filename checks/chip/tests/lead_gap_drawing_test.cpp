// A lead-gap object drawn into a 32-bit port (its open-cornered frame, the arrow of a short point
// on the edge facing the view's centre, the dropping of marks of an earlier run), the settings
// encoding every editor writes, and the opening of the settings panel.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checks/chip/chip.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/port_painter.h"
#include "inspection/tests/scoped_live_view.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// Draws lead-gap objects into a small off-screen image and counts the pixels that differ from
// white, then checks how settings travel between the panel's structure and the object's raw
// fields. The fixture makes the image current for the whole test, with white behind and red in
// front, so the drawing call finds its port without being given one. The drawing tests build an
// object with one recorded short point, change its state and look at fixed bands around its frame.
// The settings tests write through accept, preview and cancel calls and read the fields back one
// by one.
constexpr UInt32 kPaper = 0xFFFFFFFF;

class LeadGapDrawing : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // the arrows are drawn through the Quartz painters over ports
        q7n::quartz::registerQuartz();
        // Zero-filled preferences for the code under test; TearDown frees them and clears the
        // global, so no later test sees a dead handle.
        gPreH = NewHandleClear(kPrefersSize);
        const Rect bounds{0, 0, 200, 300};
        ASSERT_EQ(NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0), noErr);
        // The colour and erase calls below act on the current port, so the switch to this one has
        // to come first.
        savedWorld.emplace(port);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, red{0xFFFF, 0, 0};
        RGBBackColor(&white);
        // EraseRect fills with the background colour, so white must be set before it; afterwards
        // the whole port reads as kPaper.
        EraseRect(&bounds);
        RGBForeColor(&red);
    }
    void TearDown() override {
        // Ends the switch while the world still exists, so the current port is not left pointing
        // at a disposed one.
        savedWorld.reset();
        DisposeGWorld(port);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // The top byte is forced to FF, so 0x00FFFFFF and 0xFFFFFFFF both compare equal to kPaper.
    UInt32 px(int h, int v) const { return load32(pixelAddress(GetGWorldPixMap(port), h, v)) | 0xFF000000u; }
    bool drawn(int h, int v) const { return px(h, v) != kPaper; }
    // Pixels drawn inside r.
    int drawnIn(Rect r) const {
        // Right and bottom are exclusive, and an empty rectangle counts 0.
        int n = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) n += drawn(h, v) ? 1 : 0;
        return n;
    }
    // Makes a judged object (inspected is 1) with its marks shown and one short point; tests that
    // need another state change it afterwards.
    static OBJ** gapWithPoint(Rect r, Point p) {
        OBJ** o = newObj();
        (**o).kind = kKindICGAP;
        (**o).rect = r;
        (**o).inspected = 1;
        (**o).flags |= kObjFlagShowMarks;
        LegShortInfo e;
        e.type = 2;
        // Only the top left corner carries the position: Point{100, 150} is row 100, column 150
        // and is stored as {100, 150, 0, 0}.
        e.rect = Rect{p.v, p.h, 0, 0};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(addShortPoint(o, e), nullptr);
        return o;
    }
    GWorldPtr port = nullptr;
    std::optional<q7n::qd::SavedGWorld> savedWorld;
};

TEST_F(LeadGapDrawing, AShortPointIsMarkedByOneArrowOnTheEdgeFacingTheViewCentre) {
    const Rect frame{80, 60, 120, 240}; // a wide row
    const Point point{100, 150};
    struct Case {
        const char* name;
        Rect view;    // the live view; its centre decides the edge
        bool fromTop; // the arrow stands on the top edge (else the bottom one)
    };
    // The frame's centre is row 100 and the view centres are rows 50, 100 and 200, so the middle
    // case pins the tie: level centres put the arrow on top.
    const Case cases[] = {{"view centre above the row", Rect{0, 0, 100, 300}, true},
                          {"view centre level with the row", Rect{0, 0, 200, 300}, true},
                          {"view centre below the row", Rect{0, 0, 400, 300}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q7n::test::ScopedLiveView view{c.view};
        const Rect all{0, 0, 200, 300};
        // All cases share one port; an arrow left from the case before would be counted in this
        // one.
        EraseRect(&all);
        OBJ** o = gapWithPoint(frame, point);
        drawShortLegType(o, frame, 0, 0, 0);
        // the frame's corners stay open, its edges are drawn from 3 pixels in
        EXPECT_FALSE(drawn(frame.left, frame.top));
        // The far edges are exclusive, so the last corner pixel is column 239, row 119. Along the
        // top, column 62 is open and 63 drawn; along the bottom, 236 is drawn and 237 open.
        EXPECT_FALSE(drawn(frame.right - 1, frame.bottom - 1));
        EXPECT_FALSE(drawn(frame.left + 2, frame.top));
        EXPECT_TRUE(drawn(frame.left + 3, frame.top));
        EXPECT_TRUE(drawn(frame.right - 4, frame.bottom - 1));
        EXPECT_FALSE(drawn(frame.right - 3, frame.bottom - 1));
        EXPECT_TRUE(drawn(frame.left, frame.top + 3));
        EXPECT_TRUE(drawn(frame.right - 1, frame.bottom - 4));
        // one arrow, outside the edge it stands on, at the point's column
        const Rect above{short(frame.top - 20), short(point.h - 10), frame.top, short(point.h + 11)};
        // Both bands are 20 rows deep and 21 columns wide around the point: columns 140 to 160,
        // rows 60 to 79 above and 120 to 139 below.
        const Rect below{frame.bottom, short(point.h - 10), short(frame.bottom + 20), short(point.h + 11)};
        EXPECT_EQ(drawnIn(above) > 0, c.fromTop);
        EXPECT_EQ(drawnIn(below) > 0, !c.fromTop);
        // nothing else outside the frame
        EXPECT_EQ(drawnIn(Rect{0, 0, frame.top, short(point.h - 10)}), 0);
        EXPECT_EQ(drawnIn(Rect{frame.bottom, short(point.h + 11), 200, 300}), 0);
        q7n::model::resetProgramState();
    }
}

TEST_F(LeadGapDrawing, MarksOfAnEarlierRunAreDroppedUnlessTheObjectHoldsIncludedObjects) {
    const Rect all{0, 0, 200, 300};
    for (bool includes : {false, true}) {
        SCOPED_TRACE(includes);
        EraseRect(&all);
        OBJ** o = gapWithPoint(Rect{80, 60, 120, 240}, Point{100, 150});
        (**o).inspected = 0;
        // With this flag the list must survive the draw although the object is unjudged; without
        // it the same call drops the list.
        if (includes) (**o).flags |= kObjFlagGapIncludesFillets;
        drawShortLegType(o, (**o).rect, 0, 0, 0);
        EXPECT_EQ(q7n::obj::pointMem(o) != nullptr, includes);
        const Rect above{60, 140, 80, 161};
        EXPECT_EQ(drawnIn(above), 0) << "no marks of an unjudged object";
        q7n::model::resetProgramState();
    }
    // a judged object without the show bit keeps its list and draws no marks
    EraseRect(&all);
    OBJ** o = gapWithPoint(Rect{80, 60, 120, 240}, Point{100, 150});
    (**o).flags &= ~kObjFlagShowMarks;
    drawShortLegType(o, (**o).rect, 0, 0, 0);
    // inspected is still 1 from gapWithPoint, and that keeps the list; the show bit decides only
    // whether marks are drawn.
    EXPECT_NE(q7n::obj::pointMem(o), nullptr);
    EXPECT_EQ(drawnIn(Rect{60, 140, 80, 161}), 0);
}

TEST_F(LeadGapDrawing, TheSettingsRoundTripThroughTheObject) {
    using q7n::chip::LeadGapSettings;
    std::vector<LeadGapSettings> cases;
    LeadGapSettings a;
    a.gapLevel = -15;
    a.leadLevel = 15;
    a.dotSmoothing = true;
    a.localContrast = true;
    a.detourLimit = 15;
    a.pitchIndex = 3;
    a.shadeLevel = 5;
    a.colourBoost = true;
    cases.push_back(a);
    // Shares no switch with a. Its flag word, checked at the end, is 0xC000 + 5 + 0x0200 + 0x0800
    // + 0x1000 = 0xDA05, with nothing left of the old low byte 0xFF.
    LeadGapSettings b;
    b.gapLevel = 7;
    b.leadLevel = -4;
    b.grading = true;
    b.arrange = true;
    b.detourLimit = 5;
    b.pitchIndex = 1;
    b.endLeadSplit = true;
    b.revision = true;
    b.checkGapCount = true;
    cases.push_back(b);
    cases.push_back(LeadGapSettings{});
    for (const UInt16 version : {UInt16(0xC000), UInt16(0x8000), UInt16(0x0000)})
        for (const LeadGapSettings& s : cases) {
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(s.gapLevel));
            OBJ** o = newObj();
            (**o).kind = kKindICGAP;
            // All 14 bits below the version start set, for example 0x8000 gives 0xBFFF, so
            // accepting must clear stale bits and not just add new ones.
            q7n::obj::set<UInt16>(o, kObjGapFlags, UInt16(version | 0x3FFF));
            q7n::chip::acceptLeadGapSettings(o, s, false);
            EXPECT_EQ(q7n::obj::gapFlags(o) & kGapFlagVersionMask, version) << "the version stays";
            EXPECT_TRUE((**o).flags & kObjFlagChangedMark);
            LeadGapSettings back = q7n::chip::leadGapSettingsOf(o);
            // Takes the learned count out of the comparison; it follows its own rule, tested
            // below.
            back.lastGapCount = s.lastGapCount;
            EXPECT_EQ(back, s);
            // The switch is stored as a number, 60 for on and 0 for off.
            EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjEndLeadSplit), s.endLeadSplit ? 60 : 0);
        }
    // the flag word is the sum the panel makes
    EXPECT_EQ(q7n::chip::leadGapFlagsOf(b, 0xC0FF), 0xC000 + 5 + 0x0200 + 0x0800 + 4096);
    EXPECT_EQ(q7n::chip::detourLimitText(15), "F");
    EXPECT_EQ(q7n::chip::detourLimitText(7), "7");
    // The setting is an index, not the tolerance itself: index 0 reads 50 and index 3 reads 20.
    EXPECT_EQ(q7n::chip::pitchToleranceText(0), "50");
    EXPECT_EQ(q7n::chip::pitchToleranceText(3), "20");
}

TEST_F(LeadGapDrawing, TheLearnedCountIsTheLastPreviewsWhenTheCountIsChecked) {
    OBJ** o = gapWithPoint(Rect{80, 60, 120, 240}, Point{100, 150});
    q7n::obj::set<UInt16>(o, kObjGapFlags, 0xC005);
    q7n::chip::LeadGapSettings s = q7n::chip::leadGapSettingsOf(o);
    EXPECT_EQ(s.lastGapCount, 0);
    s.lastGapCount = 12; // what a preview found
    s.checkGapCount = true;
    q7n::chip::acceptLeadGapSettings(o, s, false);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjGapCountLearned), 12);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjGapCountCheck) & 1, 1);
    EXPECT_EQ(q7n::obj::pointMem(o), nullptr) << "the short points go with the old settings";
    // s.lastGapCount is still 12 here, yet the stored count must become 0 once the check is off.
    s.checkGapCount = false;
    q7n::chip::acceptLeadGapSettings(o, s, false);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjGapCountLearned), 0);
    EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjGapCountCheck) & 1, 0);
    // an object that holds included objects keeps its list
    OBJ** held = gapWithPoint(Rect{80, 60, 120, 240}, Point{100, 150});
    (**held).flags |= kObjFlagGapIncludesFillets;
    s.includeFillets = true;
    q7n::chip::acceptLeadGapSettings(held, s, true);
    EXPECT_NE(q7n::obj::pointMem(held), nullptr);
}

TEST_F(LeadGapDrawing, APreviewPutsTheGapValuesBackAndACancelTheRest) {
    OBJ** o = newObj();
    (**o).kind = kKindICGAP;
    // Detour limit 5 sits in the low digit; the preview's limit of 2 turns the word into 0xC102,
    // leaving the version and the 0x0100 bit alone.
    q7n::obj::set<UInt16>(o, kObjGapFlags, 0xC105);
    q7n::obj::set<SInt16>(o, kObjGapLevel, -3);
    q7n::obj::set<SInt16>(o, kObjLeadLevel, 9);
    q7n::obj::set<SInt16>(o, kObjLeadContrast, -1234);
    // A cancel must bring back this raw 1; rebuilding it from the on/off setting would give 60.
    q7n::obj::set<SInt16>(o, kObjEndLeadSplit, 1); // on, though not the panel's 60
    q7n::obj::set<UInt16>(o, kObjGapOptions, 0x00A2);
    // Must be taken before the preview writes to the object, since the cancel at the end restores
    // from it.
    const q7n::chip::LeadGapCancel atOpening = q7n::chip::leadGapCancelOf(o);
    q7n::chip::LeadGapSettings s = q7n::chip::leadGapSettingsOf(o);
    s.gapLevel = 12;
    s.leadLevel = -7;
    s.detourLimit = 2;
    s.endLeadSplit = false;
    s.colourBoost = true;
    s.revision = false;
    const q7n::chip::LeadGapPreviewSaved saved = q7n::chip::beginLeadGapPreview(o, s);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjGapLevel), 12);
    EXPECT_EQ(q7n::obj::gapFlags(o), 0xC102);
    EXPECT_EQ(q7n::obj::get<UInt16>(o, kObjGapMark), kGapMark);
    // Puts back only the flag word and the gap level among the fields checked here; the lead level
    // stays at the previewed -7 until the cancel.
    q7n::chip::endLeadGapPreview(o, saved);
    EXPECT_EQ(q7n::obj::gapFlags(o), 0xC105);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjGapLevel), -3);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLeadLevel), -7) << "kept until a cancel";
    q7n::chip::cancelLeadGapSettings(o, atOpening);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLeadLevel), 9);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjLeadContrast), -1234);
    EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjEndLeadSplit), 1);
    EXPECT_EQ(q7n::obj::gapOptions(o), 0x00A2);
}

TEST_F(LeadGapDrawing, TheSettingsPanelOpensThroughItsSlot) {
    OBJ** o = newObj();
    (**o).kind = kKindICGAP;
    // A byte copy of the object's base part, so that any field changed by the refused call shows
    // up.
    const std::vector<char> before(*reinterpret_cast<char**>(o), *reinterpret_cast<char**>(o) + kObjBaseSize);
    EXPECT_FALSE(setICLeadGapFilter(nullptr, o)) << "no panel: nothing accepted";
    EXPECT_EQ(std::memcmp(before.data(), *o, kObjBaseSize), 0);
    // Declared before the slot is filled, so the slot is restored when the test ends and the
    // lambda, which refers to a local, does not outlive it.
    q7n::hooks::Hooks<q7n::chip::LeadGapHooks>::Scoped restore;
    OBJ** asked = nullptr;
    q7n::chip::leadGapHooks().Open_IC_GAP = [&](OBJ** obj) {
        asked = obj;
        return Boolean(true);
    };
    EXPECT_TRUE(setICLeadGapFilter(nullptr, o));
    EXPECT_EQ(asked, o);
}

} // namespace
