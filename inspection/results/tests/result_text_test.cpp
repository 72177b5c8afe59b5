// Result texts by NG code, kind, flags and preferences; the shipped string lists and keyed texts
// are read from the resources folder of the source tree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <string>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "files/barcode_change.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/judge/code_reading.h"
#include "inspection/results/result_hooks.h"
#include "inspection/results/result_text.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/log/message_strings.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"

namespace {

using q7n::hooks::Hooks;
using q7n::inspection::BoardViewPort;
using q7n::inspection::ResultHooks;

// The expected labels are read from string list 138 at run time, so the tests pin which entry a
// code uses and not its wording.
std::string list138(short index) {
    return getCStrings(138, index);
}

// Each test runs against zeroed preferences and one bare, zeroed object that is in no object list.
// A test therefore sets only the fields its texts depend on; all else reads as code 0, no flags
// and no options.
class ResultTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to exist before the preference write below. It is zeroed, so every option a test
        // does not write is off.
        gPreH = NewHandleClear(sizeof(Prefers));
        iniDiffCell(); // the result-message table
        // Only the base record is allocated, with no object information behind it; the test that
        // needs a symbol and a comment makes its own object.
        obj = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        // Board units: a pixel is 25 stage units, so 4 pixels are 1 mm.
        q7n::prefs::write<SInt32>(kPrefResolution, 40);
    }
    // gPreH is a global that outlives the fixture, so it is set to null after disposal and no
    // later code finds a dead handle in it.
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(obj));
        DisposeHandle(gPreH);
        gPreH = nullptr;
        disposeDCell();
    }
    // Returns the text up to the first zero byte. The three arguments default to 0, so a bare
    // text() gives the plain form without blank codes, position or comment.
    std::string text(unsigned char all = 0, unsigned char detail = 0, unsigned char comment = 0) {
        char dst[kResultTextMax + 1];
        // Filled with a nonzero byte so that the terminator must come from GetResultString itself;
        // a cleared buffer would end the string even if the function forgot to.
        std::memset(dst, 'x', sizeof dst);
        GetResultString(obj, dst, all, detail, comment);
        return dst;
    }
    // The offsets are in pixels, right and down positive. Each is kept in one signed byte, so a
    // test must stay within -128 to 127.
    void setOffset(int h, int v) { q7n::obj::setMeasureOffset(obj, {h, v}); }

    Hooks<BoardViewPort>::Scoped boardScope;
    Hooks<ResultHooks>::Scoped resultScope;
    OBJ** obj = nullptr;
};

// Walks one object through codes that need no further data. Codes 0, 1 and 29 carry the score for
// rectangle or oval objects, and code 29 puts a minus sign before it.
TEST_F(ResultTextTest, PlainCodesByTable) {
    struct Case {
        int code;
        SInt16 kind;
        // Nonzero also asks for the texts of codes that otherwise stay blank: 11 gives an empty
        // text with 0 and entry 32 with 1.
        unsigned char all;
        std::string want;
    };
    const Case cases[] = {
        {0, kKindRECT, 0, list138(15) + "87%"},
        {1, kKindOVAL, 0, list138(16) + "87%"},
        {29, kKindRECT, 0, list138(53) + " -87%"},
        {2, kKindRECT, 0, list138(17)},
        {0, kKindSLIT, 0, list138(15)}, // no score for other kinds
        {11, kKindRECT, 0, ""},
        {13, kKindRECT, 0, ""},
        {16, kKindRECT, 0, ""},
        {11, kKindRECT, 1, list138(32)},
        {16, kKindRECT, 1, list138(36)},
        {14, kKindRECT, 0, list138(22)},
        {24, kKindRECT, 0, list138(44)},
        {56, kKindRECT, 0, "There is no handle of CellAid2."},
        {54, kKindRECT, 0, getCStrings(129, 90)},
        {30, kKindRECT, 0, "Blowhole founds"},
        {255, kKindRECT, 1, ""},
        {0x1FF, kKindRECT, 1, ""}, // the review category in the high byte does not count
    };
    // The object is reused, so each turn writes every field the table varies. The score is 87
    // throughout, which shows that a wanted text without "87%" really leaves the score out.
    for (const Case& c : cases) {
        (**obj).ngCode = SInt16(c.code);
        (**obj).kind = c.kind;
        (**obj).score = 87;
        EXPECT_EQ(text(c.all), c.want) << "code " << c.code << " kind " << c.kind;
    }
    // Guards the table above: if the list could not be read, both sides of each comparison would
    // lack the label and still be equal.
    EXPECT_FALSE(list138(15).empty());
    EXPECT_FALSE(list138(53).empty());
}

// The position needs three things together: the detail argument, the flag 0x1000000 and the
// preference bit.
TEST_F(ResultTextTest, PositionInBoardUnitsOrHiddenForRedWorldObjects) {
    (**obj).kind = kKindRECT;
    (**obj).score = 90;
    setOffset(4, -8); // 1 mm right, 2 mm up
    // Without the preference bit the details add nothing.
    (**obj).flags = 0x1000000;
    EXPECT_EQ(text(0, 1), list138(15) + "90%");
    q7n::prefs::write<UInt8>(kPrefReviewOptions, 1);
    // 4 pixels to a millimetre turn the offset 4, -8 into 1 and -2.
    EXPECT_EQ(text(0, 1), list138(15) + "90%(1 -2)");
    // Either bit alone is enough to replace both numbers by stars, though the offset itself is
    // still stored.
    for (UInt32 redWorld : {0x200u, 0x10000u}) {
        (**obj).flags = 0x1000000 | redWorld;
        EXPECT_EQ(text(0, 1), list138(15) + "90%(* *)");
    }
    // Other kinds show the position only when it came from a pack member.
    (**obj).kind = kKindSLIT;
    (**obj).flags = 0x1000000;
    EXPECT_EQ(text(0, 1), list138(15) + "(* *)");
}

// The code picks the axes: 21 gives X, 22 gives Y and 23 both. These texts need neither the detail
// argument nor the preference bit.
TEST_F(ResultTextTest, ShiftCodesCarryLabelAndOffsets) {
    (**obj).kind = kKindRECT;
    (**obj).flags = 0x1000000; // searched with limits: positions are made
    // At 4 pixels to a millimetre, -4 becomes X -1 and 12 becomes Y 3.
    setOffset(-4, 12);
    const std::string label = list138(47);
    (**obj).ngCode = 21;
    EXPECT_EQ(text(), label + " X -1");
    (**obj).ngCode = 22;
    EXPECT_EQ(text(), label + " Y 3");
    (**obj).ngCode = 23;
    EXPECT_EQ(text(), label + " X -1 Y 3");
    // A shown group result uses the group label.
    (**obj).groupNo = 2;
    (**obj).groupFlags = 0x800;
    (**obj).flags = 0;
    (**obj).ngCode = 22;
    // The offsets are still printed although the flag 0x1000000 was cleared; here the group fields
    // are what make the text.
    EXPECT_EQ(text(), list138(48) + " Y 3");
}

// For a pack with the base line switch on, the offset word is read as two signed bytes in
// hundredths of a millimetre, and the one with the larger magnitude is shown with its sign.
TEST_F(ResultTextTest, BaseLinePackShowsTheLargerByteInMillimetres) {
    (**obj).kind = kKindPACK;
    (**obj).ngCode = 22;
    q7n::obj::set<SInt16>(obj, kObjBaseLineSwitch, 1);
    // 0x05F6 holds 5 in the high byte and 0xF6, which is -10, in the low byte. The magnitude 10
    // beats 5, so the text becomes -0.10mm.
    q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(0x05F6));
    // No found field is set yet, so the offset is left out although the word already holds one.
    EXPECT_EQ(text(), "A base line isn't found. Y ");
    q7n::obj::set<SInt16>(obj, kObjBaseLineFoundV, 1);
    EXPECT_EQ(text(), "From the Base line -0.10mm Y ");
    // The high byte 0x14 is 20 and the low byte is still -10, so 0.20mm is shown.
    q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(0x14F6)); // 20 beats -10
    EXPECT_EQ(text(), "From the Base line 0.20mm Y ");
}

// The wording follows the code and not the two numbers: with 12 expected and 10 found, code 28
// says too many and code 0 says too few.
TEST_F(ResultTextTest, LeadGapCountsAndAngleTexts) {
    (**obj).kind = kKindICGAP;
    q7n::obj::set<UInt8>(obj, kObjGapExpected, 12);
    q7n::obj::set<SInt8>(obj, kObjGapFound, 10);
    (**obj).ngCode = 28;
    EXPECT_EQ(text(), "Too many gaps(12->10)");
    (**obj).ngCode = 0;
    EXPECT_EQ(text(), "Too few gaps(12->10)");
    // The found count is a signed byte, unlike the expected one, so -1 is printed as -1 and not as
    // 255.
    q7n::obj::set<SInt8>(obj, kObjGapFound, -1);
    (**obj).ngCode = 29;
    EXPECT_EQ(text(), "Too few gaps(12->-1)");

    (**obj).kind = kKindANGLE;
    (**obj).ngCode = 26;
    // A reserved value in the angle field stands for no measurement and switches the whole text,
    // so it must not be printed as an angle.
    q7n::obj::set<SInt16>(obj, kObjCellAidTheta, kNoMeasuredAngle);
    EXPECT_EQ(text(), "Theta can't be measured");
    // Angles are stored in tenths, so -25 is shown as -2.5.
    q7n::obj::set<SInt16>(obj, kObjCellAidTheta, -25);
    EXPECT_EQ(text(), list138(45) + " -2.5");
}

TEST_F(ResultTextTest, FreeTextCommentsAndTheResultBoxForm) {
    (**obj).kind = kKindHISTs;
    (**obj).ngCode = 100 + 7;
    (**obj).score = 42;
    // Codes from 100 up take their text from the message table at code minus 100, so 107 reads
    // slot 7.
    setUniInspectionResultMessage(7, "Histogram NG");
    // Only comment 3 has a text. Number 4 yields an empty one, and the expected result then has no
    // trailing slash either.
    Hooks<ResultHooks>::get().GetInspectCommnet = [](short n) { return n == 3 ? std::string("check") : ""; };
    EXPECT_EQ(text(0, 0, 3), "Histogram NG 42%/check");
    EXPECT_EQ(text(0, 0, 4), "Histogram NG 42%");

    // The short form adds the angle of an odd code beyond its limit.
    char dst[kResultTextMax + 1];
    (**obj).kind = kKindRECT;
    (**obj).ngCode = 1;
    (**obj).score = 5;
    // Limit and angle are both in tenths: 35 is beyond 20 and adds " 3.5", while the 15 set
    // further down is within it and adds nothing.
    q7n::obj::set<SInt16>(obj, kObjThetaLimit, 20);
    q7n::obj::set<SInt16>(obj, kObjCellAidTheta, 35);
    GetResult_ResultStr(obj, dst);
    EXPECT_EQ(std::string(dst), list138(16) + "5%:" + list138(45) + " 3.5");
    q7n::obj::set<SInt16>(obj, kObjCellAidTheta, 15);
    GetResult_ResultStr(obj, dst);
    EXPECT_EQ(std::string(dst), list138(16) + "5%");
}

TEST_F(ResultTextTest, OCRCodesTakeTheOCRPhraseUnlessTheCheckLeftItsOwnMessage) {
    Hooks<q7n::matching::OCRRunHooks>::Scoped ocrScope;
    // Reads the messages from the same table the test writes to, so a message can be planted by
    // slot without running a check.
    q7n::matching::ocrRunHooks().resultMessage = [](int slot) {
        return std::string(getUniInspectionResultMessage(slot));
    };
    (**obj).kind = kKindOCR;
    // The two texts come out in different places: match_string in the brackets, and the recognised
    // ocr_text after them.
    const q7n::plist::Dict param{{"ocr_proc", 0},
                                 {"match_string", "ABC"},
                                 {"result_string", q7n::plist::Array{q7n::plist::Dict{{"ocr_text", "ABC"}}}}};
    setParamToObj(obj, &param);
    (**obj).ngCode = kOCRNGMatchOK;
    setUniInspectionResultMessage(kOCRNGMatchOK - 100, "OCR");
    EXPECT_EQ(text(0, 0, 4), "OCR Match OK [ABC]ABC");
    // With the detail argument set, the bracketed text and the recognised text are both dropped.
    EXPECT_EQ(text(0, 1, 4), "OCR Match OK") << "the short form";
    (**obj).ngCode = kOCRNGMatch;
    (**obj).flags |= kObjFlagNG;
    EXPECT_EQ(text(0, 0, 4), "OCR Match NG [ABC]ABC");
    // A message in this slot takes the place of the whole phrase, brackets included, though code
    // and parameters are unchanged.
    setUniInspectionResultMessage(kOCRMessageSlot, "OCR is not available");
    EXPECT_EQ(text(0, 0, 4), "OCR is not available");
    // Detaches the parameters while the object still exists, since TearDown disposes of the bare
    // object handle only.
    setParamToObj(obj, nullptr);
}

// A code's result is the text it read, "Read error" when it read none, and why when no reader
// was there to read it.
TEST_F(ResultTextTest, ACodesResultSaysWhatWasReadOrWhyNothing) {
    // The hook below holds a reference to this string. Being declared before the scope, it is
    // destroyed after it.
    std::string boardCode;
    Hooks<q7n::files::BarcodeInputHooks>::Scoped barcodeScope;
    Hooks<q7n::files::BarcodeInputHooks>::get().boardBarcode = [&] { return boardCode; };
    // The message is in place for all three cases, so "Read error" also proves that code 1 does
    // not pick it up.
    setUniInspectionResultMessage(q7n::inspection::kCodeNoReaderSlot,
                                  q7n::inspection::kCodeNotAvailableMessage);
    struct Case {
        const char* name;
        SInt16 code;
        const char* read;
        const char* shown;
    } cases[] = {{"read", 0, "SN4821", "SN4821"},
                 {"unread", 1, "", "Read error"},
                 {"no reader", q7n::inspection::kCodeNGNoReader, "", "Code reading is not available"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (**obj).kind = kKindBCDM;
        (**obj).ngCode = c.code;
        // The flag is set for failing codes only and taken off again at the end of the turn,
        // because the cases share one object.
        if (c.code) (**obj).flags |= kObjFlagNG;
        boardCode = c.read;
        EXPECT_EQ(text(), c.shown);
        (**obj).flags &= ~kObjFlagNG;
    }
}

// A message of 600 characters and a comment of 300 are offered, and the text must stop at
// kResultTextMax characters plus the terminator.
TEST_F(ResultTextTest, LongTextsAreCutToTheBuffer) {
    (**obj).kind = kKindRECT;
    (**obj).ngCode = 100 + 8;
    const std::string longText(600, 'a');
    setUniInspectionResultMessage(8, longText.c_str());
    Hooks<ResultHooks>::get().GetInspectCommnet = [](short) { return std::string(300, 'b'); };
    // Seven bytes more than the function may use, so that writing past the end shows up in the
    // buffer and does not damage the stack.
    char dst[kResultTextMax + 8];
    std::memset(dst, 'z', sizeof dst);
    GetResultString(obj, dst, 0, 0, 1);
    EXPECT_EQ(std::strlen(dst), kResultTextMax);
    // Index kResultTextMax holds the terminator; the byte after it must still have its fill value.
    EXPECT_EQ(dst[kResultTextMax + 1], 'z');
}

// Pins the layout of the offset word: horizontal in the high byte, vertical in the low byte, both
// signed. The extremes -128 and 127 pack to 0x80 and 0x7F.
TEST_F(ResultTextTest, MeasureOffsetBytesHorizontalHigh) {
    q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(0x05F6));
    EXPECT_EQ(q7n::obj::measureOffsetOf(obj).h, 5);
    EXPECT_EQ(q7n::obj::measureOffsetOf(obj).v, -10);
    q7n::obj::setMeasureOffset(obj, {-128, 127});
    // The word is negative as a signed value, so it is made unsigned before it is compared with
    // 0x807F.
    EXPECT_EQ(UInt16(q7n::obj::get<SInt16>(obj, kObjMeasureOffset)), 0x807F);
    // The struct field and the offset constant must name the same bytes, since code reaches the
    // word both ways.
    EXPECT_EQ(offsetof(OBJ, kindWord184), std::size_t(kObjMeasureOffset));
}

TEST_F(ResultTextTest, ReferenceAndMessageLineFromSymbolAndComment) {
    // A full object from the object list is needed here, as symbol and comment live in its
    // information record and not in the base record.
    OBJ** o = newObj();
    (**o).dataHandle = q7n::HandleToId(newObjInfoHandle()); // freed with the object
    ASSERT_TRUE(setObjSymbol(o, "R1", 0));
    ASSERT_TRUE(setObjComment(o, "cap"));
    std::string shown = "old";
    std::string buffer;
    int cleared = 0;
    auto& hooks = Hooks<ResultHooks>::get();
    hooks.drawMsgWithStyle = [&](std::string_view text, short style) {
        shown = std::string(text) + "@" + std::to_string(style);
    };
    hooks.clearMsg = [&] { ++cleared; };
    hooks.getDrawMsgName = [] { return std::string("present"); };
    hooks.setMegBuffer = [&](std::string_view name) { buffer = name; };
    hooks.GetInspectCommnet = [](short n) { return n == 4 ? std::string("polarity") : ""; };

    char dst[kResultTextMax + 1];
    GetResult_referenceStr(o, dst);
    EXPECT_STREQ(dst, "");
    // With both preferences 0 the reference is empty, and an empty line clears the message area
    // where a filled one is drawn.
    drawCommentMsg(o);
    EXPECT_EQ(cleared, 1);

    q7n::prefs::write<SInt32>(kPrefResultSymbol, 1);
    q7n::prefs::write<SInt32>(kPrefResultComment, 1);
    GetResult_referenceStr(o, dst);
    EXPECT_STREQ(dst, "R1.cap");
    drawCommentMsg(o);
    EXPECT_EQ(shown, "R1.cap@12");
    EXPECT_EQ(buffer, "present"); // the present message keeps its name

    // Bit 3 of preference 1838: the inspection comment of the object's number instead.
    q7n::prefs::write<UInt8>(kPrefLabelStyle, 0x8);
    // The number 4 makes the hook above answer "polarity", which replaces the object's own comment
    // "cap" while the symbol stays.
    q7n::obj::set<UInt8>(o, kObjInspectComment, 4);
    GetResult_referenceStr(o, dst);
    EXPECT_STREQ(dst, "R1.polarity");
    // This object is not the fixture's, so TearDown does not free it.
    clearObj();
}

// A translation is used only if it takes exactly one floating-point value, as the key does;
// otherwise the English key serves as the format.
TEST_F(ResultTextTest, ALocalisedFormatThatDoesNotFitFallsBackToTheKey) {
    (**obj).kind = kKindPACK;
    (**obj).ngCode = 22;
    q7n::obj::set<SInt16>(obj, kObjBaseLineSwitch, 1);
    q7n::obj::set<SInt16>(obj, kObjBaseLineFoundH, 1);
    q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(0x05F6));
    q7n::test::TempRoot root;
    // An output stream creates the file but not its directory.
    std::filesystem::create_directories(root.path() / "strings");
    struct Case {
        const char* translation;
        std::string want;
    };
    // %s asks for a different type, two %f for one value too many, and %n would write through a
    // pointer. %% takes no value, so the last translation is accepted.
    const Case cases[] = {
        {"Base %.1f mm", "Base -0.1 mm Y "},
        {"Base %s", "From the Base line -0.10mm Y "},
        {"Base %f %f", "From the Base line -0.10mm Y "},
        {"Base %n", "From the Base line -0.10mm Y "},
        {"100%% %0.2f", "100% -0.10 Y "},
    };
    for (const Case& c : cases) {
        nlohmann::json table = {{"From the Base line %0.2fmm", c.translation}};
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the folder is set.
        std::ofstream(root.path() / "strings" / "Localizable.json") << table.dump();
        q7n::res::setFolder(root.path());
        EXPECT_EQ(text(), c.want) << c.translation;
    }
    // The folder setting is global, so it is emptied before the temporary root goes out of scope.
    q7n::res::setFolder({});
}

} // namespace
