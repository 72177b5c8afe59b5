// The result line of a re-checked object: its text by result code and kind, what is appended
// (measured values, gap counts, position shift, angle, comment) and the colour the main window
// port holds while the message line draws it. Texts come from the shipped resources.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/boardview/recheck_message.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/universal_handle.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/units.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::recheckmsg {
namespace {

using namespace q7n::boardview;
using obj::set;

// The index picks one string of the list. The expectations use 15 for a good result and 16 for a
// difference, and the other result texts have their own indexes.
std::string list138(short index) {
    return getCStrings(138, index);
}
std::string list129(short index) {
    return getCStrings(129, index);
}
// Falls back to the key itself when there is no translation, so the expected text is never empty
// for want of one.
std::string key(const char* k) {
    return res::localizedString(k).value_or(k);
}

constexpr UInt32 kAlwaysShift = 0x1000000; // flags bit 24
const RGBColor kBlue{0, 0, 0xFFFF};
const RGBColor kRed{0xFFFF, 0, 0};

bool operator==(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// One call of the message hook: the text, and the foreground colour the main window port held at
// that moment. The colour can't be read later, because it is back to black once the result is
// drawn.
struct Line {
    std::string text;
    RGBColor colour;
};

// The fixture stands in for the main window and its message line. rechekResultMessage draws
// through the board display hook, which appends to lines, and the tests compare the recorded text
// and colour. The hooks and globals replaced in SetUp are held by the scoped members, which put
// them back after each test.
class RecheckMessageTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The message table has to exist before texts can be stored in it. TearDown releases it
        // with disposeDCell.
        iniDiffCell(); // the free-text result messages
        // The slot is the result code less 100: code 108 shows slot 8, code 100 slot 0 and code
        // 127 slot 27.
        setUniInspectionResultMessage(8, "Ring NG");
        setUniInspectionResultMessage(0, "Histogram NG");
        setUniInspectionResultMessage(3, "Slit NG");
        setUniInspectionResultMessage(5, "Colour OK");
        setUniInspectionResultMessage(27, "Length OK");
        WindowRef window = gMainWin;
        qd::gMainWindowPort = qd::MainWindowPort{window, mainPort.w};
        // The message line takes the main window port's foreground colour as it draws.
        boardDisplay.onDrawMsg = [this](std::string_view text) {
            // Runs while the line is being drawn, which is the one moment the result's colour is
            // set.
            lines.push_back({std::string(text), foreColour()});
        };
        hooks::Hooks<inspection::ResultHooks>::get().GetInspectCommnet = [](short n) {
            // Only number 3 has a comment. Any other number gives an empty string, which stands
            // for a comment that isn't defined.
            return n == 3 ? std::string("Solder bridge") : std::string();
        };
    }
    void TearDown() override {
        disposeDCell();
        BoardViewTest::TearDown();
    }
    // Reading a foreground colour works on the current port, so the main window's port is made
    // current for the call. The saved port restores the earlier one on return, and the code under
    // test doesn't notice the switch.
    RGBColor foreColour() const {
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        RGBColor c{};
        GetForeColor(&c);
        return c;
    }

public: // the case tables build their objects through these
    // Objects are NG unless a case passes other flags. A good result therefore needs 0 as its
    // flags as well as a code that means good.
    OBJ** object(SInt16 kind, UInt16 code, UInt32 flags = kObjFlagNG) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{100, 100, 140, 160};
        (**o).ngCode = SInt16(code);
        (**o).flags = flags;
        return o;
    }
    // A pack whose record holds the given children, in entry order.
    OBJ** pack(UInt16 code, const std::vector<OBJ**>& children) {
        OBJ** p = object(kKindPACK, code);
        const long n = long(children.size());
        // The handle is cleared, so fields of the record that aren't set below are zero. Its size
        // depends on the number of children, so that number must be known first.
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        // The count goes in before the instances that are stored by index.
        pack::setCount(rec, SInt32(n));
        pack::setPackRect(rec, (**p).rect);
        addUniversalHandleTypes(p, reinterpret_cast<UniObj**>(rec));
        // Entry order is kept, because the gap results take the first matching child.
        for (long i = 0; i < n; ++i) pack::setInstance(rec, i, children[std::size_t(i)]);
        return p;
    }
    OBJ** child(SInt16 kind, UInt16 code, UInt8 expected = 0, SInt8 found = 0) {
        OBJ** c = newDefaultObj(kObjBaseSize);
        (**c).kind = kind;
        (**c).ngCode = SInt16(code);
        // The expected count is unsigned and the found count signed, so 200 stays 200 and -1 stays
        // -1 in the text.
        set<UInt8>(c, kObjGapExpected, expected);
        set<SInt8>(c, kObjGapFound, found);
        return c;
    }

protected:
    // The last line drawn (the result line follows any meter drawn on the way).
    const Line* last() const { return lines.empty() ? nullptr : &lines.back(); }

    // Declared first, so it is destroyed last, after the saved window port has been put back. The
    // global then never refers to a world that is gone.
    PixelWorld mainPort{Rect{0, 0, 20, 20}};
    std::vector<Line> lines;
    // The fixture's own address serves as a unique, non-null window reference. It isn't a real
    // window and acts only as the key for which the port is found.
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};
    ScopedValue<SInt16> scale{gScaleType, SInt16(0)}; // millimetres
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindow;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowPort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<inspection::ResultHooks>::Scoped savedResults;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(RecheckMessageTest, TextAndColourByResult) {
    struct Case {
        const char* what;
        // Objects are made by a function taking the fixture, so each is built just before its own
        // check and not while the table is set up. The wanted text is a function too and reads the
        // resources when it is compared.
        std::function<OBJ**(RecheckMessageTest&)> make;
        std::function<std::string()> want;
        RGBColor colour;
    };
    // Code 0x200 on a good object shows the good text followed directly by string 30, still in
    // blue.
    const Case cases[] = {
        {"good", [](auto& t) { return t.object(kKindRECT, 0, 0); }, [] { return list138(15); }, kBlue},
        {"difference NG", [](auto& t) { return t.object(kKindRECT, 1); }, [] { return list138(16); }, kRed},
        {"pattern NG", [](auto& t) { return t.object(kKindRECT, 7); }, [] { return list138(23); }, kRed},
        {"lead gaps good", [](auto& t) { return t.object(kKindICGAP, 8, 0); }, [] { return list138(26); },
         kBlue},
        {"no gap found", [](auto& t) { return t.object(kKindICGAP, 9); }, [] { return list138(27); }, kRed},
        {"solder paste bridged", [](auto& t) { return t.object(kKindSOLD, 15); }, [] { return list138(35); },
         kRed},
        {"fillet NG at a lead", [](auto& t) { return t.object(kKindRECT, 27); }, [] { return list138(46); },
         kRed},
        {"plain NG of 14, 25, 31..49, 52, 53", [](auto& t) { return t.object(kKindRECT, 49); },
         [] { return list138(22); }, kRed},
        {"no extra part", [](auto& t) { return t.object(kKindRECT, 50, 0); }, [] { return list138(50); },
         kBlue},
        {"extra part", [](auto& t) { return t.object(kKindRECT, 51); }, [] { return list138(51); }, kRed},
        {"blowhole", [](auto& t) { return t.object(kKindRECT, 30); }, [] { return key("Blowhole founds"); },
         kRed},
        {"cell aid lost", [](auto& t) { return t.object(kKindCELLA, 54); }, [] { return list129(90); }, kRed},
        {"cell aid out of range", [](auto& t) { return t.object(kKindCELLA, 55); },
         [] { return list129(88); }, kRed},
        {"cell aid without handle", [](auto& t) { return t.object(kKindCELLA, 56); },
         [] { return std::string("There is no handle of CellAid2."); }, kRed},
        {"3D missing part with its value",
         [](auto& t) {
             OBJ** o = t.object(kKindRECT, 57);
             // Height values are in thousandths and are shown with three decimals: 125 becomes
             // 0.125, and -2500 below becomes -2.500.
             set<SInt32>(o, kObjMeasureValue, 125);
             return o;
         },
         [] { return key("Missing of parts") + " 0.125"; }, kRed},
        {"3D height error",
         [](auto& t) {
             OBJ** o = t.object(kKindRECT, 59);
             set<SInt32>(o, kObjMeasureValue, -2500);
             return o;
         },
         [] { return key("Parts Height Error") + " -2.500"; }, kRed},
        {"doughnut ring percentage",
         [](auto& t) {
             OBJ** o = t.object(kKindDONUT, 108);
             // A ring result takes its percentage from the measured value, whereas the histogram
             // and slit results below take theirs from score.
             set<SInt32>(o, kObjMeasureValue, 85);
             return o;
         },
         [] { return std::string("Ring NG  85%"); }, kRed},
        {"histogram percentage",
         [](auto& t) {
             OBJ** o = t.object(kKindHISTs, 100);
             (**o).score = 42;
             return o;
         },
         [] { return std::string("Histogram NG 42%"); }, kRed},
        {"slit value",
         [](auto& t) {
             OBJ** o = t.object(kKindSLIT, 103);
             (**o).score = 1234;
             return o;
         },
         [] { return std::string("Slit NG 12.34"); }, kRed},
        {"good free text", [](auto& t) { return t.object(kKindRECT, 105, 0); },
         [] { return std::string("Colour OK"); }, kBlue},
        {"weak colour replacement note", [](auto& t) { return t.object(kKindRECT, 0x200, 0); },
         [] { return list138(15) + list138(30); }, kBlue},
        {"length measure without its data: no text, no shift",
         [](auto& t) {
             OBJ** o = t.object(kKindRECT, 127, kAlwaysShift);
             // The object has an offset and the flag that asks for its shift, yet this result must
             // show neither a shift nor a meter.
             obj::setMeasureOffset(o, {4, 4});
             return o;
         },
         [] { return std::string("Length OK"); }, kBlue},
        {"angle object without a measured angle", [](auto& t) { return t.object(kKindANGLE, 26); },
         [] { return key("Theta can't be measured"); }, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        rechekResultMessage(c.make(*this));
        // If both texts were empty, the comparison below would pass without proving anything.
        ASSERT_FALSE(c.want().empty()) << "the resources are read";
        // A single line also proves that no shift meter was drawn on the way.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.want());
        EXPECT_TRUE(lines[0].colour == c.colour) << lines[0].colour.red << "," << lines[0].colour.blue;
        // The colour is changed just for the message, so later drawing in the main window must
        // find black.
        EXPECT_TRUE(foreColour() == (RGBColor{0, 0, 0})) << "the main window draws in black again";
    }
}

TEST_F(RecheckMessageTest, CodeObjectsAndCodePacksShowNoLine) {
    // The list leaves out 206 on purpose, as that kind does get a line, which is checked after the
    // loop.
    for (SInt16 kind : {203, 204, 205, 207, 208}) {
        lines.clear();
        rechekResultMessage(object(kind, 1));
        EXPECT_TRUE(lines.empty()) << kind;
    }
    rechekResultMessage(object(kKindEP, 1));
    ASSERT_EQ(lines.size(), 1u) << "kind 206 is not a code object";
    EXPECT_EQ(lines[0].text, list138(16));

    lines.clear();
    OBJ** codePack = pack(1, {});
    // This field alone silences the pack, as its code 1 would otherwise give the difference text.
    // A null object is accepted and draws nothing either.
    set<SInt16>(codePack, kObjPackCode, 1);
    rechekResultMessage(codePack);
    rechekResultMessage(nullptr);
    EXPECT_TRUE(lines.empty());
}

TEST_F(RecheckMessageTest, GapResultsShowTheCountsOfTheirLeadGapObject) {
    struct Case {
        const char* what;
        std::function<OBJ**(RecheckMessageTest&)> make;
        std::function<std::string()> want;
    };
    const Case cases[] = {
        {"brightness too high on a plain shape",
         [](auto& t) {
             // For a plain shape the percentage comes from score. Code 28 shows it as it is, and
             // code 29 puts a minus before it, so 12 becomes -12%.
             OBJ** o = t.object(kKindRECT, 28);
             (**o).score = 40;
             return o;
         },
         [] { return list138(52) + " 40%"; }},
        {"brightness too low: the percentage negated",
         [](auto& t) {
             OBJ** o = t.object(kKindRECT, 29);
             (**o).score = 12;
             return o;
         },
         [] { return list138(53) + " -12%"; }},
        {"lead-gap object",
         [](auto& t) {
             OBJ** o = t.object(kKindICGAP, 28);
             // A lead-gap object shows the expected and the found count in place of a percentage:
             // 4 expected and 6 found give (4->6).
             set<UInt8>(o, kObjGapExpected, 4);
             set<SInt8>(o, kObjGapFound, 6);
             return o;
         },
         [] { return key("too_many_gaps") + "(4->6)"; }},
        {"pack: the first lead-gap child with a gap result",
         [](auto& t) {
             // The first child has a gap result but the wrong kind, and the second has the right
             // kind but a good result. The third is the first to meet both conditions, so the
             // fourth with 3 and 7 is never used.
             return t.pack(29, {t.child(kKindRECT, 28, 9, 9), t.child(kKindICGAP, 0, 8, 8),
                                t.child(kKindICGAP, 29, 200, -1), t.child(kKindICGAP, 28, 3, 7)});
         },
         [] { return key("too_few_gaps") + "(200->-1)"; }},
        {"pack without a lead-gap child keeps the percentage",
         [](auto& t) {
             OBJ** p = t.pack(28, {t.child(kKindRECT, 28)});
             (**p).score = 7;
             return p;
         },
         [] { return list138(52) + " 7%"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        rechekResultMessage(c.make(*this));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.want());
        EXPECT_TRUE(lines[0].colour == kRed);
    }
}

TEST_F(RecheckMessageTest, PositionShift) {
    // 500 pixels per centimetre: an unzoomed pixel is 2 units (0.02 mm), a zoomed one 1.
    struct Case {
        const char* what;
        SInt16 kind;
        UInt16 code;
        UInt32 flags;
        bool prefOn;
        // Horizontal comes first. An offset of 3 is 6 units unzoomed and reads 0.06, a zoomed -3
        // reads -0.03, and a zero is written as plain 0.
        obj::MeasureOffset shift;
        std::string meter; // "" when no meter is drawn
    };
    const Case cases[] = {
        {"shift result", kKindSOLD, 21, kObjFlagNG, false, {3, 0}, "X=0.06,Y=0"},
        {"shift result, zoomed",
         kKindSOLD,
         23,
         kObjFlagNG | kObjFlagZoomed,
         false,
         {-3, 5},
         "X=-0.03,Y=0.05"},
        {"good plain shape with the preference", kKindRECT, 0, 0, true, {2, -1}, "X=0.04,Y=-0.02"},
        {"good polygon with the preference", kKindPOLY, 0, 0, true, {0, 1}, "X=0,Y=0.02"},
        {"good plain shape without the preference", kKindRECT, 0, 0, false, {2, -1}, ""},
        {"NG plain shape", kKindRECT, 1, kObjFlagNG, true, {2, -1}, ""},
        {"good object of another kind", kKindSOLD, 0, 0, true, {2, -1}, ""},
        {"any object asking for its shift",
         kKindSOLD,
         1,
         kObjFlagNG | kAlwaysShift,
         false,
         {-1, -1},
         "X=-0.02,Y=-0.02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        // Written for each case, so that no case depends on the one before. The preference matters
        // only for good rectangles and polygons: codes 21 and 23 show their shift without it, and
        // so does an object that carries the flag.
        prefs::write<SInt32>(kPrefReviewOptions, c.prefOn ? 1 : 0);
        OBJ** o = object(c.kind, c.code, c.flags);
        obj::setMeasureOffset(o, c.shift);
        rechekResultMessage(o);
        // In this table the shift codes take their text from 20 plus the code, so 21 gives string
        // 41 and 23 gives string 43. This doesn't hold for every code.
        const std::string base = c.code == 0   ? list138(15)
                                 : c.code == 1 ? list138(16)
                                               : list138(short(20 + c.code));
        if (c.meter.empty()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, base);
        } else {
            // The shift is drawn twice: alone as a meter, then after the result text, separated by
            // a space.
            ASSERT_EQ(lines.size(), 2u) << "the meter, then the result line";
            EXPECT_EQ(lines[0].text, c.meter);
            EXPECT_EQ(lines[1].text, base + " " + c.meter);
        }
    }
}

TEST_F(RecheckMessageTest, PackMeasuredFromBaseLinesShowsTheLargerShift) {
    struct Case {
        // The shift with the larger absolute value is shown with its sign, so 3 and -7 give
        // -0.07mm. Unlike the meter, this text counts an unzoomed step as 0.01, whereas the meter
        // makes -0.14 of the same -7.
        obj::MeasureOffset shift;
        // One base line found in either direction is enough for a value. The note replaces it only
        // when both are 0.
        SInt16 foundH, foundV;
        std::string tail;
    };
    const Case cases[] = {
        {{3, -7}, 1, 0, " -0.07mm"},
        {{-9, 4}, 0, 2, " -0.09mm"},
        {{5, -5}, 1, 1, " -0.05mm"}, // a tie takes the vertical shift
        {{3, -7}, 0, 0, ""},         // replaced below by the localised note
    };
    for (const Case& c : cases) {
        lines.clear();
        OBJ** p = pack(22, {});
        obj::setMeasureOffset(p, c.shift);
        set<SInt16>(p, kObjBaseLineSwitch, 1);
        set<SInt16>(p, kObjBaseLineFoundH, c.foundH);
        set<SInt16>(p, kObjBaseLineFoundV, c.foundV);
        rechekResultMessage(p);
        ASSERT_EQ(lines.size(), 1u) << "no meter for a base-line pack";
        // An empty tail stands for the localised note, which is looked up here and follows the
        // result text without a space.
        const std::string tail = c.tail.empty() ? key("A base line isn't found.") : c.tail;
        EXPECT_EQ(lines[0].text, list138(42) + tail);
    }
    // Without the base-line switch a pack shows the meter like any object.
    lines.clear();
    // The same offset as in the first case above, but without the switch, so the meter is drawn
    // and both directions appear in the text.
    OBJ** p = pack(22, {});
    obj::setMeasureOffset(p, {3, -7});
    rechekResultMessage(p);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, list138(42) + " X=0.06,Y=-0.14");
}

TEST_F(RecheckMessageTest, AngleIsAppendedOrReplacesTheText) {
    struct Case {
        SInt16 valid;
        // In tenths of a degree: 123 reads 12.3 and -45 reads -4.5. The value -3600 means that no
        // angle was measured, even though the valid mark is set.
        SInt16 theta;
        SInt16 kind;
        // When the angle can't be measured, the note replaces the whole text, shift included. An
        // object of the angle kind gets the note as soon as the valid mark is 0, while a rectangle
        // then just shows no angle.
        std::string want; // "" for the localised "not measurable" alone
    };
    const Case cases[] = {
        {1, 123, kKindRECT, list138(16) + " X=0.02,Y=0 theta=12.3"},
        {1, -45, kKindRECT, list138(16) + " X=0.02,Y=0 theta=-4.5"},
        {1, -3600, kKindRECT, ""},
        {0, 123, kKindRECT, list138(16) + " X=0.02,Y=0"},
        {0, 0, kKindANGLE, ""},
        {1, 50, kKindANGLE, list138(16) + " X=0.02,Y=0 theta=5.0"},
    };
    for (const Case& c : cases) {
        lines.clear();
        // The flag makes the shift part of each text, which shows that the angle comes after it.
        // The offset of one pixel reads 0.02.
        OBJ** o = object(c.kind, 1, kObjFlagNG | kAlwaysShift);
        obj::setMeasureOffset(o, {1, 0});
        set<SInt16>(o, kObjThetaValid, c.valid);
        set<SInt16>(o, kObjCellAidTheta, c.theta);
        rechekResultMessage(o);
        // last() gives null for an empty list, so this has to stop the test before the pointer is
        // used.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(last()->text, c.want.empty() ? key("Theta can't be measured") : c.want) << c.theta;
        EXPECT_TRUE(last()->colour == kRed);
    }
}

TEST_F(RecheckMessageTest, InspectionCommentOfAnNGObject) {
    struct Case {
        bool prefOn;
        UInt32 flags;
        UInt8 number;
        std::string tail;
    };
    const Case cases[] = {
        {true, kObjFlagNG, 3, "/Solder bridge"},
        {true, kObjFlagNG, 4, ""}, // no comment of that number
        {true, 0, 3, ""},          // a good object
        {false, kObjFlagNG, 3, ""},
    };
    for (const Case& c : cases) {
        lines.clear();
        // Bit 0x8 turns the comments on. The other value sets a different bit, so a nonzero
        // preference alone isn't enough.
        prefs::write<UInt8>(kPrefLabelStyle, c.prefOn ? 0x8 : 0x1);
        // The code stays 1 in each case, so the good object still shows the difference text. The
        // comment therefore depends on the NG flag and not on the result code.
        OBJ** o = object(kKindRECT, 1, c.flags);
        set<UInt8>(o, kObjInspectComment, c.number);
        rechekResultMessage(o);
        ASSERT_EQ(lines.size(), 1u);
        // A number without a comment must not leave a lone slash behind the text.
        EXPECT_EQ(lines[0].text, list138(16) + c.tail) << int(c.number);
    }
}

} // namespace
} // namespace q7n::test::recheckmsg
