// The result phrase, the line strings, the result clearing, the stamp-name proposal, the direction
// icon and the drawing of OCR objects whose dictionaries hold what a check stored.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/ocr_texts.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::plist::Array;
using q7n::plist::Data;
using q7n::plist::Dict;
using q7n::plist::Value;

// One read text as the add-in returns it: per character its candidates (best first) and its box
// in the picture read.
struct OcrtChar {
    char c;
    // A share of 1, not a percentage: 0.995 appears as 99.5 in the line strings.
    double confidence;
    Rect box;
};

// Builds the confidences and the boxes in one loop, so entry i of both belongs to the same
// character. The text is passed separately and not checked against them; a caller that gives
// characters must keep them in the order of the text.
Value ocrtEntry(const std::string& text, const std::vector<OcrtChar>& chars = {}, int angle = 0) {
    Array confidences, rects;
    for (const OcrtChar& ch : chars) {
        // A weak second candidate follows the real one, so code that took the wrong end of the
        // list would report "?" at 0.01.
        confidences.push_back(Array{Dict{{"class", std::string(1, ch.c)}, {"confidence", ch.confidence}},
                                    Dict{{"class", std::string("?")}, {"confidence", 0.01}}});
        Data d;
        // The bytes must exist before the copy: memcpy writes into the storage and does not grow
        // it. The box is kept as the plain memory image of a Rect.
        d.bytes.resize(sizeof(Rect));
        std::memcpy(d.bytes.data(), &ch.box, sizeof(Rect));
        rects.push_back(d);
    }
    return Dict{
        {"ocr_text", text}, {"ocr_confidences", confidences}, {"ocr_rect", rects}, {"ocr_angle", angle}};
}

// What the editor stores for a match or a read object, with the last check's results.
Dict ocrtParam(int proc, const std::vector<Value>& results, bool sendToLAN = true) {
    // The recognition rate of 80 comes back as the first number of the score string, "^OCS80,...".
    Dict d{{"fontName", "Industrial"}, {"sendToLAN", sendToLAN}, {"ocr_proc", proc},
           {"ocr_direction", 0},       {"recognition_rate", 80}, {"check_by_recognition_rate", false},
           {"binary_level", 0},        {"number_of_letters", 3}};
    // Each process gets only its own pattern: the wanted text for 0, the format for 1. Any other
    // process number gets neither.
    if (proc == 0) d["match_string"] = "ABC";
    if (proc == 1) d["format_string"] = "??";
    // Without results the key stays absent rather than holding an empty array, the same state that
    // clearing a result leaves behind.
    if (!results.empty()) d["result_string"] = Array(results.begin(), results.end());
    return d;
}

// Replaces the two outside sources the texts depend on, the check's messages and the object open
// in the editor, with the members messages_ and editing_. Tests steer the code by assigning these
// between calls. Objects made through ocrObject are freed at the end.
class OCRTextsTest : public q7n::test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // The hook below indexes this list without a range check, so the slots must exist before
        // any text is asked for.
        messages_.assign(100, std::string());
        auto& run = q7n::matching::ocrRunHooks();
        // Both hooks capture the fixture and read its members at the time of the call, so a
        // changed message or editing_ takes effect at once, without installing the hook again.
        run.resultMessage = [this](int slot) { return messages_[std::size_t(slot)]; };
        q7n::matching::ocrEditorHooks().current_obj = [this] { return editing_; };
    }
    void TearDown() override {
        for (OBJ** o : owned_) {
            // Removing the dictionary first frees its attachment; disposing the object's handle
            // alone would leave it behind.
            setParamToObj(o, nullptr);
            DisposeHandle(reinterpret_cast<Handle>(o));
        }
        PackTest::TearDown();
    }
    // Makes an object as a check leaves it: verdict code, inspected mark, NG flag and dictionary.
    // It starts from a cleared record and does not run initOCRObj, so fields not set here are 0.
    // The fixture owns the result; callers must not dispose it.
    OBJ** ocrObject(const Dict& param, SInt16 ngCode, Rect r = Rect{100, 200, 140, 300}) {
        OBJ** o = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
        (**o).kind = kKindOCR;
        (**o).rect = r;
        (**o).ngCode = ngCode;
        (**o).inspected = 1;
        // Anything but the two pass codes counts as failed, including code 0 of an object that was
        // never judged.
        if (ngCode != kOCRNGMatchOK && ngCode != kOCRNGReadOK) (**o).flags |= kObjFlagNG;
        setParamToObj(o, &param);
        owned_.push_back(o);
        return o;
    }
    // Fills the buffer with `held` before the call, so a buffer left alone can be told from one
    // that was emptied. `size` is only what the function is told; the real buffer keeps its 512
    // bytes, so `size` must not exceed that.
    static std::string phrase(OBJ** o, bool shortForm = false, long size = 512, const char* held = "") {
        std::vector<char> buffer(512, 0);
        std::snprintf(buffer.data(), buffer.size(), "%s", held);
        OCR_GetInspectionResultString(o, buffer.data(), size, shortForm);
        return buffer.data();
    }
    struct Lan {
        bool made;
        std::string ocr, ocd, ocs;
    };
    // The buffers start zeroed, so a string that was not written comes back empty. As in phrase,
    // `size` is the told size and must stay within the real 1024 bytes.
    static Lan lan(OBJ** o, long size = 1024) {
        std::vector<char> a(1024, 0), b(1024, 0), c(1024, 0);
        const bool made =
            OCR_GetInspectionResultStringForLAN(o, a.data(), size, b.data(), size, c.data(), size);
        return {made, a.data(), b.data(), c.data()};
    }
    q7n::hooks::Hooks<q7n::matching::OCRRunHooks>::Scoped runScope_;
    q7n::hooks::Hooks<q7n::matching::OCREditorHooks>::Scoped editorScope_;
    std::vector<std::string> messages_;
    OBJ** editing_ = nullptr;
    // Only objects from ocrObject are listed. Members of a pack are not, so a test that gives them
    // dictionaries has to remove these itself.
    std::vector<OBJ**> owned_;
};

// ---- The result phrase -------------------------------------------------------------------------

TEST_F(OCRTextsTest, ThePhraseOfEachVerdictAndProcess) {
    struct Case {
        int proc;
        SInt16 code;
        std::vector<Value> results;
        bool shortForm;
        std::string expected;
    };
    // In a match phrase the brackets hold the wanted text and the read text follows: "[ABC]ABD"
    // wanted ABC and read ABD. Several read texts are joined by a comma and a space; the short
    // form ends after the verdict.
    const std::vector<Case> cases{
        {0, kOCRNGMatchOK, {ocrtEntry("ABC")}, false, "OCR Match OK [ABC]ABC"},
        {0, kOCRNGMatchOK, {ocrtEntry("ABC")}, true, "OCR Match OK"},
        {0, kOCRNGMatch, {ocrtEntry("ABD")}, false, "OCR Match NG [ABC]ABD"},
        {1, kOCRNGRead, {ocrtEntry("A"), ocrtEntry("B")}, false, "OCR Read NG A, B"},
        {1, kOCRNGReadOK, {ocrtEntry("AB")}, false, "OCR Read OK AB"},
        {1, kOCRNGRead, {ocrtEntry("Read Error")}, true, "OCR Read NG"},
        // Never judged: the NG phrase of its process.
        {1, 0, {}, true, "OCR Read NG"},
        {0, 0, {}, false, "OCR Match NG [ABC]"},
        // An entry without text keeps its separator.
        {1, kOCRNGRead, {Value(Dict{}), ocrtEntry("B")}, false, "OCR Read NG , B"},
        // A process the check does not know: no phrase, the texts alone.
        {2, kOCRNGRead, {ocrtEntry("AB")}, false, "AB"},
    };
    for (const Case& c : cases) {
        OBJ** o = ocrObject(ocrtParam(c.proc, c.results), c.code);
        // The buffer holds "held" beforehand and no expected text contains it: the phrase replaces
        // the content and does not append to it.
        EXPECT_EQ(phrase(o, c.shortForm, 512, "held"), c.expected)
            << "process " << c.proc << ", code " << c.code << (c.shortForm ? ", short" : "");
    }
}

TEST_F(OCRTextsTest, ThePhraseLeavesTheBufferWhereItHasNothingToSay) {
    OBJ** o = ocrObject(ocrtParam(0, {ocrtEntry("ABX")}), kOCRNGMatch);
    // The check's own message in slot 31 (the caller's buffer holds it already).
    messages_[kOCRMessageSlot] = "OCR is not available";
    EXPECT_EQ(phrase(o, false, 512, "OCR is not available"), "OCR is not available");
    // With the slot empty again the same object gives its phrase, so the message alone had held it
    // back.
    messages_[kOCRMessageSlot].clear();
    EXPECT_EQ(phrase(o, false, 512, "held"), "OCR Match NG [ABC]ABX");
    // The editor open on this very object.
    editing_ = o;
    EXPECT_EQ(phrase(o, false, 512, "held"), "held");
    editing_ = nullptr;
    // No dictionary, no object.
    setParamToObj(o, nullptr);
    EXPECT_EQ(phrase(o, false, 512, "held"), "held");
    EXPECT_EQ(phrase(nullptr, false, 512, "held"), "held");
}

TEST_F(OCRTextsTest, ThePhraseIsCutAtTheBufferSize) {
    // "OCR Read NG " takes 12 characters, so 600 letters overflow the 512 bytes: 499 of them fit
    // before the terminator, 511 characters in all.
    OBJ** o = ocrObject(ocrtParam(1, {ocrtEntry(std::string(600, 'Z'))}), kOCRNGRead);
    EXPECT_EQ(phrase(o, false, 8), "OCR Rea") << "seven characters and the end";
    const std::string full = phrase(o, false, 512);
    EXPECT_EQ(full.size(), 511u);
    EXPECT_EQ(full.substr(0, 13), "OCR Read NG Z");
    // A size of 1 has room for the terminator only.
    EXPECT_EQ(phrase(o, false, 1), "");
}

// ---- The line strings --------------------------------------------------------------------------

TEST_F(OCRTextsTest, TheLineStringsOfAPassedRead) {
    // Kept as a local because the object holds an archived copy: a change made here reaches the
    // object only through another setParamToObj.
    Dict param = ocrtParam(1, {ocrtEntry("AB", {{'A', 0.995, {}}, {'B', 0.971, {}}})});
    OBJ** o = ocrObject(param, kOCRNGReadOK);
    // Without a HALCON 12 framework there are no scores.
    Lan l = lan(o);
    EXPECT_TRUE(l.made);
    EXPECT_EQ(l.ocr, "^OCRAB^/OCR");
    EXPECT_EQ(l.ocd, "^OCDRead OK^/OCD");
    EXPECT_EQ(l.ocs, "");
    param["halcon12_available"] = true;
    setParamToObj(o, &param);
    l = lan(o);
    // The required rate comes first, then each character with the confidence of its best candidate
    // in percent, to one decimal: 0.971 becomes 97.1.
    EXPECT_EQ(l.ocs, "^OCS80,A:99.5B:97.1^/OCS");
    // Cut at the buffer size.
    l = lan(o, 6);
    // Six bytes leave five characters and the terminator. The opening tag counts towards them and
    // the closing tag is lost, so a cut string is no longer a complete pair of tags.
    EXPECT_EQ(l.ocr, "^OCRA");
    EXPECT_EQ(l.ocd, "^OCDR");
    EXPECT_EQ(l.ocs, "^OCS8");
    // A passed object that does not send its result makes none.
    param["sendToLAN"] = false;
    setParamToObj(o, &param);
    EXPECT_FALSE(lan(o).made);
}

TEST_F(OCRTextsTest, TheLineStringsOfFailedChecksAndTheirContents) {
    OBJ** read = ocrObject(ocrtParam(1, {ocrtEntry("A"), ocrtEntry("B")}, false), kOCRNGRead);
    Lan l = lan(read);
    EXPECT_TRUE(l.made) << "a failed object reports whatever sendToLAN says";
    // The texts are joined by a bare comma here, unlike the comma and space of the phrase.
    EXPECT_EQ(l.ocr, "^OCRA,B^/OCR");
    EXPECT_EQ(l.ocd, "^OCDRead NG^/OCD");
    OBJ** match = ocrObject(ocrtParam(0, {ocrtEntry("ABX")}), kOCRNGMatch);
    EXPECT_EQ(lan(match).ocd, "^OCDMatch NG^/OCD");
    OBJ** passed = ocrObject(ocrtParam(0, {ocrtEntry("ABC")}), kOCRNGMatchOK);
    EXPECT_EQ(lan(passed).ocd, "^OCDMatch OK^/OCD");

    // The contents append to what the buffers hold; the scores are written anew.
    char ocr[32] = "X", ocd[32] = "Match OK", ocs[32] = "old";
    EXPECT_TRUE(
        OCR_MakeInspectionResultStringForLAN(read, ocr, sizeof ocr, ocd, sizeof ocd, ocs, sizeof ocs));
    // The read texts follow the held "X" directly, while the verdict is set off from the held one
    // by a comma.
    EXPECT_STREQ(ocr, "XA,B");
    EXPECT_STREQ(ocd, "Match OK,Read NG");
    EXPECT_STREQ(ocs, "old") << "no HALCON 12 framework: untouched";
    // No dictionary: true, nothing written; but no tags either for an object of another kind.
    OBJ** bare = ocrObject(Dict{}, kOCRNGRead);
    // The helper always attaches a dictionary, even an empty one, so it has to be taken away again
    // to get an object with none.
    setParamToObj(bare, nullptr);
    std::strcpy(ocr, "kept");
    EXPECT_TRUE(
        OCR_MakeInspectionResultStringForLAN(bare, ocr, sizeof ocr, ocd, sizeof ocd, ocs, sizeof ocs));
    EXPECT_STREQ(ocr, "kept");
    (**bare).kind = kKindRECT;
    EXPECT_FALSE(lan(bare).made);
}

TEST_F(OCRTextsTest, APackSpeaksThroughItsFirstOCRMember) {
    // The member that is not an OCR object comes first, so the pack has to look past index 0 to
    // find one that can speak.
    std::vector<std::pair<OBJ**, std::pair<double, double>>> entries;
    entries.push_back({makeStamp("body", Rect{0, 0, 20, 60}, kKindRECT), {-60.0, 0.0}});
    entries.push_back({makeStamp("mark", Rect{0, 0, 20, 60}, kKindOCR), {0.0, 0.0}});
    entries.push_back({makeStamp("mark2", Rect{0, 0, 20, 60}, kKindOCR), {60.0, 0.0}});
    OBJ** pack = makePack(Rect{30, 100, 90, 300}, entries);
    SymObject(pack, kSymMake, nullptr);
    // Asserted rather than expected, since the lines below dereference this member.
    ASSERT_NE(child(pack, 1), nullptr);
    ASSERT_EQ((**child(pack, 1)).kind, kKindOCR);
    // The two members read different texts, so the string shows which of them spoke.
    const Dict first = ocrtParam(1, {ocrtEntry("R47")});
    const Dict second = ocrtParam(1, {ocrtEntry("XC9")});
    setParamToObj(child(pack, 1), &first);
    setParamToObj(child(pack, 2), &second);
    (**child(pack, 1)).ngCode = kOCRNGRead;
    const Lan l = lan(pack);
    EXPECT_TRUE(l.made);
    EXPECT_EQ(l.ocr, "^OCRR47^/OCR");
    // The members are not in owned_, so TearDown would not remove their dictionaries.
    for (long i = 1; i < 3; ++i) setParamToObj(child(pack, i), nullptr);
}

// ---- Clearing and the stamp-name proposal ------------------------------------------------------

TEST_F(OCRTextsTest, ClearingRemovesOnlyTheResult) {
    OBJ** o = ocrObject(ocrtParam(0, {ocrtEntry("ABC")}), kOCRNGMatchOK);
    OCR_ClearInspectionResult(o);
    const auto param = paramFromObj(o);
    ASSERT_TRUE(param);
    EXPECT_FALSE(param->contains("result_string"));
    EXPECT_EQ(q7n::matching::ocrString(*param, "match_string"), "ABC");
    // The verdict survives because it lies in the object's ngCode, not in the dictionary. Only the
    // read text behind the brackets is gone.
    EXPECT_EQ(phrase(o), "OCR Match OK [ABC]");
    OCR_ClearInspectionResult(nullptr);
}

TEST_F(OCRTextsTest, TheStampNameIsProposedOnce) {
    Dict param = ocrtParam(0, {});
    param["recommendName"] = "R47";
    OBJ** o = ocrObject(param, 0);
    char name[kOCRStampNameSize];
    // Junk in the buffer separates the two ways of proposing nothing: a used-up proposal empties
    // the name, a bound object leaves it as it was.
    std::strcpy(name, "junk");
    EXPECT_TRUE(OCR_GetRecommendStampName(o, name));
    EXPECT_STREQ(name, "R47");
    EXPECT_FALSE(OCR_GetRecommendStampName(o, name)) << "offered once";
    EXPECT_STREQ(name, "");
    ASSERT_TRUE(paramFromObj(o));
    EXPECT_EQ(q7n::matching::ocrString(*paramFromObj(o), "match_string"), "ABC") << "the rest is kept";
    // An object bound to a stamp, or of another kind, proposes nothing and keeps its name.
    OBJ** bound = ocrObject(param, 0);
    (**bound).stampNo = 3;
    std::strcpy(name, "junk");
    EXPECT_FALSE(OCR_GetRecommendStampName(bound, name));
    EXPECT_STREQ(name, "junk");
    EXPECT_TRUE(paramFromObj(bound)->contains("recommendName"));
    EXPECT_FALSE(OCR_GetRecommendStampName(o, nullptr));
}

// ---- Direction and icons -----------------------------------------------------------------------

TEST_F(OCRTextsTest, TheDirectionIconIndex) {
    struct Case {
        bool sendToLAN;
        int stored;
        SInt16 rollFlag;
        bool editing;
        int direction, icon;
    };
    // The effective direction is the stored one plus the placement, modulo 4: 3 + 3 = 6 gives 2,
    // and 0 + 4 gives 0. For the object open in the editor the placement is left out, so 1 stays
    // 1. The icon is the direction, plus 4 when the result is sent: 3 + 4 = 7.
    const std::vector<Case> cases{
        {true, 1, 2, false, 3, 7}, {false, 1, 2, false, 3, 3}, {true, 1, 2, true, 1, 5},
        {true, 3, 3, false, 2, 6}, {false, 0, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        Dict param = ocrtParam(1, {}, c.sendToLAN);
        param["ocr_direction"] = c.stored;
        OBJ** o = ocrObject(param, 0);
        (**o).rollFlag = c.rollFlag;
        editing_ = c.editing ? o : nullptr;
        EXPECT_EQ(q7n::matching::ocrEffectiveDirection(o), c.direction) << c.stored << " + " << c.rollFlag;
        EXPECT_EQ(q7n::matching::ocrDirectionIconIndex(o), c.icon) << c.stored << " + " << c.rollFlag;
    }
    editing_ = nullptr;
}

TEST(OCRIcons, EveryIconIsAPictureResource) {
    // Eight icons: four directions, each without and with sending. An index outside 0 to 7 falls
    // back to icon 2, as checked below.
    for (int i = 0; i < 8; ++i) {
        const std::string name = q7n::matching::ocrDirectionIconName(i);
        EXPECT_EQ(name, "OCR_DIR" + std::to_string(i));
        const auto image = q7n::cocoa::namedImage(name + ".png");
        ASSERT_TRUE(image) << name;
        // The same 16 pixels as the square the board view draws in the frame's corner.
        EXPECT_EQ(image->size().width, 16);
    }
    EXPECT_EQ(q7n::matching::ocrDirectionIconName(8), "OCR_DIR2");
    EXPECT_EQ(q7n::matching::ocrDirectionIconName(-1), "OCR_DIR2");
    EXPECT_STREQ(q7n::matching::TempCalibIconTransformer::transformedValue(100), "145");
    EXPECT_STREQ(q7n::matching::TempCalibIconTransformer::transformedValue(101), "144");
    EXPECT_TRUE(q7n::matching::TempCalibIconTransformer::transformedImage(100));
    EXPECT_TRUE(q7n::matching::TempCalibIconTransformer::transformedImage(255));
}

// ---- The drawing -------------------------------------------------------------------------------

class OCRDrawingTest : public OCRTextsTest {
protected:
    static constexpr short kW = 320, kH = 240;
    void SetUp() override {
        OCRTextsTest::SetUp();
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        // From here on the drawing calls and GetCPixel, which work on the current port, meet this
        // world.
        saved_.emplace(world_);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&bounds);
    }
    void TearDown() override {
        // The former port has to be current again before the world is disposed; otherwise the
        // current port would be one that no longer exists.
        saved_.reset();
        DisposeGWorld(world_);
        OCRTextsTest::TearDown();
    }
    // Takes the column first, the opposite of the order in a Rect.
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    // A neutral grey (white drawn at part opacity over the black ground).
    static bool grey(int h, int v) {
        const RGBColor c = at(h, v);
        // The limits shut out the black ground and full white, and the equal channels shut out
        // coloured strokes such as the red cross.
        return c.red > 0x1000 && c.red < 0xC000 && c.green == c.red && c.blue == c.red;
    }
    // A stroke along a pixel boundary lies on either pixel beside it.
    static bool greyAcrossH(int h, int v) { return grey(h, v) || grey(h - 1, v); }
    static bool greyAcrossV(int h, int v) { return grey(h, v) || grey(h, v - 1); }
    static bool black(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red == 0 && c.green == 0 && c.blue == 0;
    }
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
};

TEST_F(OCRDrawingTest, TheBoxesLandWhereTheCharactersWereRead) {
    // The object, 100 wide and 40 high, drawn twice its size at (20, 10) of the port.
    const Rect object{100, 200, 140, 300};
    const Rect frame{10, 20, 90, 220};
    struct Case {
        int direction;
        Rect read;  // in the picture read
        Rect drawn; // in the port
    };
    // The scale is 200 / 100 = 2 each way. Direction 0: left 20 + 2 × 20 = 60, top 10 + 2 × 10 =
    // 30. Direction 2 mirrors the box within 100 × 40 first: left becomes 100 - 40 = 60 and is
    // drawn at 20 + 2 × 60 = 140. Vertically the box is centred (40 - 30 = 10), so only its
    // columns move.
    const std::vector<Case> cases{
        {0, Rect{10, 20, 30, 40}, Rect{30, 60, 70, 100}},
        // Half a turn: the picture read was upside down.
        {2, Rect{10, 20, 30, 40}, Rect{30, 140, 70, 180}},
    };
    for (const Case& c : cases) {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor blackColour{0, 0, 0};
        // PaintRect fills with the foreground colour. The wipe keeps the box of the previous
        // direction from passing for this one.
        RGBForeColor(&blackColour);
        PaintRect(&bounds);
        Dict param = ocrtParam(1, {ocrtEntry("A", {{'A', 0.99, c.read}})});
        param["ocr_direction"] = c.direction;
        OBJ** o = ocrObject(param, kOCRNGReadOK, object);
        editing_ = o;
        // The last argument picks the view: 1 is the review, 0 the board view of the next test.
        OCR_DrawObject(o, &frame, 0, 0, 0, 1);
        const Rect d = c.drawn;
        // The edges are probed at their middles, away from the corners where two strokes meet. The
        // centre must stay black, as a box is an outline and not a fill.
        const int midH = (d.left + d.right) / 2, midV = (d.top + d.bottom) / 2;
        EXPECT_TRUE(greyAcrossV(midH, d.top)) << "top edge, direction " << c.direction;
        EXPECT_TRUE(greyAcrossV(midH, d.bottom)) << "bottom edge, direction " << c.direction;
        EXPECT_TRUE(greyAcrossH(d.left, midV)) << "left edge, direction " << c.direction;
        EXPECT_TRUE(greyAcrossH(d.right, midV)) << "right edge, direction " << c.direction;
        EXPECT_TRUE(black(midH, midV)) << "inside, direction " << c.direction;
        EXPECT_TRUE(black(d.left - 3, midV)) << "outside, direction " << c.direction;
        // Without the editor the boxes are not drawn.
        PaintRect(&bounds);
        editing_ = nullptr;
        OCR_DrawObject(o, &frame, 0, 0, 0, 1);
        // Both rows beside the edge are checked, since the stroke could lie on either of them.
        EXPECT_TRUE(black(midH, d.top) && black(midH, d.top - 1)) << "direction " << c.direction;
    }
}

TEST_F(OCRDrawingTest, TheBoardViewShowsTheDirectionIconCrossedOutWithoutOCR) {
    const Rect frame{10, 20, 90, 220};
    OBJ** o = ocrObject(ocrtParam(1, {ocrtEntry("A")}), kOCRNGReadOK, Rect{100, 200, 140, 300});
    OCR_DrawObject(o, &frame, 0, 0, 0, 0);
    // A 16-pixel square in the frame's top-right corner, the rest of the frame untouched.
    EXPECT_TRUE(black(frame.right - 17, frame.top + 8));
    // The frame's corner is at (220, 10), so the square covers columns 204 to 219 and rows 10 to
    // 25. The two probes lie just outside it, at column 203 and at row 27.
    EXPECT_TRUE(black(frame.right - 8, frame.top + 17));
    EXPECT_TRUE(grey(frame.right - 10, frame.top + 3)) << "the square's white veil";
    // OCR not available: the red cross over the icon's transparent corner.
    const RGBColor corner = at(frame.right - 15, frame.top + 1);
    // The veil alone is neutral, with red equal to green, and could not pass this; only a red
    // stroke over it can.
    EXPECT_GT(corner.red, 2 * corner.green);
    // The review draws no icon.
    const Rect bounds{0, 0, kH, kW};
    // No colour is set before this wipe, so it also relies on OCR_DrawObject leaving the
    // foreground black.
    PaintRect(&bounds);
    OCR_DrawObject(o, &frame, 0, 0, 0, 1);
    EXPECT_TRUE(black(frame.right - 15, frame.top + 1));
}

} // namespace
