// The stamp library's rules apart from their windows: the automatic symbols of a stamp's objects
// and the find list's order, the folder name checks, the update confirmation's option record, and
// the stamp information text of a generated program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor/boardview/object_clipboard.h"
#include "editor/params/params_registration.h"
#include "editor/params/stamp_confirm.h"
#include "editor/params/stamp_folder_name.h"
#include "editor/params/stamp_info_export.h"
#include "editor/params/stamp_information.h"
#include "editor/params/symbols.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "tests/support/file_size_limit.h"

namespace q7n::params {
namespace {

namespace fs = std::filesystem;

// Checks the rules behind the stamp library's panels by calling their functions on small generated
// programs, without opening a window. The fixture makes stamps, places objects that refer to them
// by stamp number on side A, and turns on automatic numbering, which is off unless its preference
// bit is set. The symbol tests then follow one path: an object without a symbol goes through
// SetSymbolNameAutomatically, and the names are read back in list order. The export tests extend
// the same fixture with a temporary folder and compare whole files.
class StampLibraryRules : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        (*gPreH)[kPrefEditOptions] = char(kAutoSymbolBit);
        (*gPreH)[kPrefSeparatorChar] = ':';
    }

    // Makes an object as if placed from the stamp, with the stamp's kind and number. The flags are
    // not copied, so a test in which the zoom must agree with the stamp has to copy them itself.
    // Without a symbol argument the object stays unnamed.
    static OBJ** objectOf(OBJ** stamp, const char* symbol = "") {
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = (**stamp).kind;
        (**o).rect = {10, 10, 50, 70};
        (**o).stampNo = (**stamp).stampNo;
        if (*symbol) setObjSymbol(o, symbol, 0);
        return o;
    }
    static std::string symbolOf(OBJ** o) {
        // Larger than the 15 bytes a symbol can have, so the text still ends in a zero.
        char text[32] = {};
        getObjSymbol(o, text);
        return text;
    }
    // Gives the symbols in list order, with an empty string for each unnamed object. The expected
    // lists count on new objects being added at the end.
    static std::vector<std::string> sideSymbols() {
        std::vector<std::string> out;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) out.push_back(symbolOf(o));
        return out;
    }
};

TEST_F(StampLibraryRules, UnnamedObjectsTakeTheFreeNumbersOfTheirStamp) {
    struct Case {
        const char* stamp;
        std::vector<const char*> named;
        std::size_t unnamed;
        std::vector<std::string> after; // the side in list order
    };
    // In the first case 1, 2 and 5 are taken, so the three unnamed objects get 3, 4 and 6. XR-12
    // does not count: it does not begin with "R", and its number lacks the four-digit form. In the
    // last case the name is cut to 10 characters, which with the hyphen and four digits makes
    // exactly 15.
    const Case cases[] = {
        {"R",
         {"R-0001", "R-0002", "R-0005", "XR-12"},
         3,
         {"R-0001", "R-0002", "R-0005", "XR-12", "R-0003", "R-0004", "R-0006"}},
        {"LED", {"LED-0003", "LED-0004"}, 3, {"LED-0003", "LED-0004", "LED-0001", "LED-0002", "LED-0005"}},
        {"ABCDEFGHIJKLMN", {}, 1, {"ABCDEFGHIJ-0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        // Stamps and objects of the case before would otherwise share the side and appear in the
        // expected list.
        model::resetProgramState();
        OBJ** stamp = makeStamp(c.stamp, {0, 0, 40, 60});
        OBJ** other = makeStamp("R2", {0, 0, 40, 60});
        for (const char* s : c.named) objectOf(stamp, s);
        OBJ** first = nullptr;
        for (std::size_t i = 0; i < c.unnamed; ++i) {
            OBJ** o = objectOf(stamp);
            if (!first) first = o;
        }
        OBJ** stranger = objectOf(other);
        std::vector<std::string> expected = c.after;
        // The other stamp's object was placed last, so its empty symbol ends the list.
        expected.push_back("");
        // One call names all the unnamed objects of the stamp on the side, not just the object
        // handed over.
        EXPECT_TRUE(SetSymbolNameAutomatically(first));
        EXPECT_EQ(sideSymbols(), expected) << "another stamp's unnamed object stays unnamed";
        EXPECT_EQ(symbolOf(stranger), "");
    }
}

TEST_F(StampLibraryRules, LongNumbersShortenThePrefixSoThatNoTwoObjectsAreAlike) {
    OBJ** stamp = makeStamp("ABCDEFGHIJKLMN", {0, 0, 40, 60});
    char symbol[32];
    // Uses up the four-digit numbers, so the search for a free one has to go on to 10000.
    for (int n = 1; n <= 9999; ++n) {
        std::snprintf(symbol, sizeof symbol, "ABCDEFGHIJ-%04d", n);
        objectOf(stamp, symbol);
    }
    OBJ** a = objectOf(stamp);
    OBJ** b = objectOf(stamp);
    ASSERT_TRUE(SetSymbolNameAutomatically(a));
    // Five digits and the hyphen leave 15 - 5 - 1 = 9 bytes, so the prefix loses its tenth
    // character.
    EXPECT_EQ(symbolOf(a), "ABCDEFGHI-10000");
    EXPECT_EQ(symbolOf(b), "ABCDEFGHI-10001");
    EXPECT_EQ(symbolOf(a).size(), std::size_t(kObjSymbolMax));

    // A later run counts the shortened symbols as used.
    OBJ** c = objectOf(stamp);
    // ABCDEFGHI-10000 no longer begins with the full ten-character prefix. It is recognised by
    // working out the shortened prefix for its number and comparing; without that step 10000 would
    // be given a second time here.
    ASSERT_TRUE(SetSymbolNameAutomatically(c));
    EXPECT_EQ(symbolOf(c), "ABCDEFGHI-10002");
    std::set<std::string> all;
    // insert reports false for a symbol already in the set, so a single repeat among the 10002
    // objects fails the test and names it.
    for (const std::string& s : sideSymbols()) EXPECT_TRUE(all.insert(s).second) << s << " given twice";
}

TEST_F(StampLibraryRules, WithoutThePreferenceOrAStampNothingChanges) {
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    OBJ** kept = objectOf(stamp, "KEEP");
    OBJ** unnamed = objectOf(stamp);
    (*gPreH)[kPrefEditOptions] = 0;
    // The preference is checked before the object's symbol is cleared, so a refused call leaves
    // even the object passed in untouched.
    EXPECT_FALSE(SetSymbolNameAutomatically(kept));
    EXPECT_EQ(symbolOf(kept), "KEEP") << "not even the object's own symbol is cleared";
    EXPECT_EQ(symbolOf(unnamed), "");

    (*gPreH)[kPrefEditOptions] = char(kAutoSymbolBit);
    (**kept).stampNo = 0;
    // Stamp number 0 means the object comes from no stamp. It is refused ahead of the clearing as
    // well.
    EXPECT_FALSE(SetSymbolNameAutomatically(kept));
    EXPECT_EQ(symbolOf(kept), "KEEP");
}

TEST_F(StampLibraryRules, APastedObjectGetsTheNextFreeSymbolThroughTheModel) {
    // registerFilterParams changes hooks that the whole process shares; the scoped objects put the
    // earlier ones back when the test ends.
    hooks::Hooks<model::DupHooks>::Scoped restoreDup;
    hooks::Hooks<model::StampLifeHooks>::Scoped restoreLife;
    registerFilterParams();
    OBJ** stamp = makeStamp("C1608", {0, 0, 40, 60});
    OBJ** source = objectOf(stamp, "C1608-0001");
    (**source).flags |= kObjFlagSelected;
    // Pasting and the numbering both work on the current side, so it must be the side where
    // objectOf placed the source.
    SideScope side(kSideA);
    ASSERT_TRUE(boardview::doCopy());
    boardview::doPaste();
    // Asserted, not just expected, because the second object is dereferenced next.
    ASSERT_EQ(countObj(kSideA), 2);
    OBJ** pasted = obj::next(getHeadObjSide(kSideA));
    // The automatic naming clears the symbol of the object it is called for, then finds 1 taken by
    // the source and gives 2.
    EXPECT_EQ(symbolOf(pasted), "C1608-0002");
    EXPECT_EQ(symbolOf(source), "C1608-0001");
}

TEST_F(StampLibraryRules, TheFindListSortsNumbersByValueAndForgetsChangedRows) {
    // U10 is created before U2, and plain byte order would also put it first, so the expected
    // order can come only from comparing the numbers by value.
    OBJ** stamp = makeStamp("U", {0, 0, 40, 60});
    OBJ** u10 = objectOf(stamp, "U10");
    objectOf(stamp, "U2");
    OBJ** hidden = objectOf(stamp, "U1");
    (**hidden).flags |= kObjFlagHidden;
    OBJ** marker = objectOf(stamp, "M1");
    (**marker).kind = kKindMarker1;
    // An object without a symbol, which gets no row. The hidden one and the marker, whose kind has
    // bit 15 set and so reads as negative, are left out as well.
    objectOf(stamp);
    SideScope side(kSideA);
    const std::vector<SymbolRow> rows = findSymbolRows();
    std::vector<std::string> names;
    for (const SymbolRow& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"U2", "U10"}));

    EXPECT_EQ(objectOfSymbolRow(rows[1]), u10);
    // The row still points at a living object, but its stored name U10 no longer matches, so the
    // row must not lead to it.
    setObjSymbol(u10, "U11", 0);
    EXPECT_EQ(objectOfSymbolRow(rows[1]), nullptr) << "renamed since the list was built";
    disposeObj(u10);
    // The row now holds a handle that has been disposed. The lookup compares it with the handles
    // in the list and dereferences only a listed one, so the stale handle itself is not followed.
    EXPECT_EQ(objectOfSymbolRow(rows[1]), nullptr) << "deleted since the list was built";
}

TEST(SymbolOrder, NumbersInsideNamesCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // R1 and R01 are equal because leading zeros are skipped. U2A follows U2 because it has text
    // left over, and U9Z precedes U10A because the digit run decides, one digit against two,
    // before the letters are reached.
    for (const Case& c : {Case{"U2", "U10", -1}, Case{"U10", "U2", 1}, Case{"R1", "R01", 0},
                          Case{"C1", "R1", -1}, Case{"U2A", "U2", 1}, Case{"U9Z", "U10A", -1}}) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(compareSymbolNames(c.a, c.b), c.order);
    }
}

TEST(FolderName, TheChecksRefuseNamesThatBreakTheFolderPaths) {
    // Stands in for the look at the existing folders; TAKEN is well formed and is refused for this
    // reason alone.
    const auto exists = [](const std::string& n) { return n == "TAKEN"; };
    struct Case {
        const char* name;
        bool accepted;
    };
    // The colon is the separator. A doubled, leading or trailing one would leave an empty part in
    // the path, while a single one between two names is accepted. A leading blank is accepted too,
    // as long as something other than blanks follows.
    for (const Case& c : {Case{"A::B", false}, Case{":A", false}, Case{"A:", false}, Case{"   ", false},
                          Case{"\x81\x40\x81\x40", false}, Case{"", false}, Case{"TAKEN", false},
                          Case{"A:B", true}, Case{" A", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderNameAcceptable(c.name, ':', exists), c.accepted);
    }
}

TEST(FolderName, ATooLongTextIsCutBeforeTheCharacterThatNoLongerFits) {
    // Shift-JIS: "AB" then three two-byte characters.
    const std::string typed = "AB\x82\xa0\x82\xa2\x82\xa4";
    struct Case {
        std::size_t limit;
        std::string kept;
    };
    // The text is 2 + 3 * 2 = 8 bytes. At limit 7 the third two-byte character would end at byte
    // 8, so it goes whole and 6 bytes remain; at limit 3 not even the first one fits after "AB".
    for (const Case& c : {Case{8, typed}, Case{7, "AB\x82\xa0\x82\xa2"}, Case{6, "AB\x82\xa0\x82\xa2"},
                          Case{3, "AB"}, Case{2, "AB"}, Case{1, "A"}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(takeFolderNameText(typed, c.limit), c.kept);
    }
}

TEST_F(StampLibraryRules, TheUpdateConfirmationFollowsTheObjectsOwnChanges) {
    struct Case {
        const char* what;
        SInt16 changeBits;
        SInt32 remembered;
        std::vector<std::string> keys;
        bool carryShown, carryOn, carryLocked;
        SInt32 options[6];
    };
    // The box for carrying the outline over is shown only when the outline changed. Changed
    // pictures force it on and lock it; otherwise it takes the remembered setting. In these rows
    // option 1 agrees with the box, option 2 is set for the mask and option 3 for the pictures.
    const Case cases[] = {
        {"outline and pictures",
         kObjChangeOutline | kObjChangePictures,
         0,
         {"STR143_7", "STR143_8", "STR143_15", "STR143_11", "STR143_12"},
         true,
         true,
         true,
         {0, 1, 0, 1, 0, 0}},
        {"outline with the box remembered",
         kObjChangeOutline,
         1,
         {"STR143_7", "STR143_8", "STR143_11", "STR143_12"},
         true,
         true,
         false,
         {0, 1, 0, 0, 0, 0}},
        {"outline alone",
         kObjChangeOutline,
         0,
         {"STR143_7", "STR143_8", "STR143_11", "STR143_12"},
         true,
         false,
         false,
         {0, 0, 0, 0, 0, 0}},
        {"mask",
         kObjChangeMask,
         0,
         {"STR143_7", "STR143_10", "STR143_11", "STR143_13"},
         false,
         false,
         false,
         {0, 0, 1, 0, 0, 0}},
        {"both lighting bits",
         0x400 | 0x800,
         0,
         {"STR143_7", "STR143_19", "STR143_19", "STR143_11", "STR143_13"},
         false,
         false,
         false,
         {0, 0, 0, 0, 0, 0}},
        {"own zoom",
         0x80,
         0,
         {"STR143_7", "STR143_17", "STR143_21"},
         false,
         false,
         false,
         {0, 0, 0, 0, 0, 0}},
    };
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    OBJ** o = objectOf(stamp);
    (**o).flags = (**stamp).flags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (**o).changeBits = c.changeBits;
        // Not const, because switchCarry below changes this same set-up.
        ChangeShapeSetUp s = changeShapeSetUp(o, stamp, c.remembered);
        std::vector<std::string> keys;
        for (const ChangeShapeText& t : s.texts) keys.push_back(t.key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(s.stampName, "R");
        EXPECT_EQ(s.carryShown, c.carryShown);
        EXPECT_EQ(s.carryOn, c.carryOn);
        EXPECT_EQ(s.carryLocked, c.carryLocked);
        // The object's own zoom, 0x80, is the one change in the table that rules out updating the
        // stamp.
        EXPECT_EQ(s.updateEnabled, c.changeBits != 0x80);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s.options[i], c.options[i]) << "option " << i;
        // Tries to switch the box off: it goes off when unlocked, whether it was on or off before,
        // and stays on in the locked first row.
        switchCarry(s, false);
        EXPECT_EQ(s.carryOn, c.carryLocked) << "the pictures keep the box on";
    }
}

TEST_F(StampLibraryRules, AnObjectThatCannotUpdateItsStampOffersOnlyANewOne) {
    // The stamp carries the zoom flag; taking it from the first object and changing the kind of
    // the second gives each exactly one conflict with the stamp.
    OBJ** stamp = makeStamp("R", {0, 0, 40, 60});
    OBJ** zoomed = objectOf(stamp);
    (**zoomed).flags = (**stamp).flags & ~kObjFlagZoomed;
    OBJ** poly = objectOf(stamp);
    (**poly).flags = (**stamp).flags;
    (**poly).kind = kKindPOLY;
    struct Case {
        const char* what;
        OBJ** o;
        const char* warning;
    };
    for (const Case& c :
         {Case{"zoom differs", zoomed, "STR143_17"}, Case{"polygon of a rectangle", poly, "STR143_16"}}) {
        SCOPED_TRACE(c.what);
        // The box is passed as remembered on, yet it must stay hidden: with updating ruled out
        // there is nothing to carry over.
        const ChangeShapeSetUp s = changeShapeSetUp(c.o, stamp, 1);
        EXPECT_FALSE(s.updateEnabled);
        EXPECT_TRUE(s.newEnabled);
        EXPECT_FALSE(s.carryShown);
        EXPECT_FALSE(s.groupShown);
        // Asserted because the second text, the one with the warning, is read by index.
        ASSERT_EQ(s.texts.size(), 3u);
        EXPECT_EQ(s.texts[1].key, c.warning);
        EXPECT_TRUE(s.texts[1].warning);
    }

    // A grouped object named by its folder: no new stamp, the name cut at the separator.
    OBJ** grouped = makeStamp("CHIP:1608", {0, 0, 40, 60});
    OBJ** member = objectOf(grouped);
    (**member).flags = (**grouped).flags;
    (**member).groupNo = 3;
    (**member).groupFlags = 0x200;
    // The separator set in SetUp cuts "CHIP:1608" to its folder part "CHIP". The group flag set on
    // the object shows up as option 5.
    const ChangeShapeSetUp s = changeShapeSetUp(member, grouped, 0);
    EXPECT_FALSE(s.newEnabled);
    EXPECT_EQ(s.stampName, "CHIP");
    EXPECT_EQ(s.options[5], 1);
    // Turns the set-up and the chosen button into the numbers the model works with: updating is
    // choice 2, and the turning and the group edit are both passed on as 1.
    const model::ChangeShapeAnswer a = changeShapeAnswer(s, kChangeShapeUpdate, true);
    EXPECT_EQ(a.choice, 2);
    EXPECT_EQ(a.turnStamp, 1);
    EXPECT_EQ(a.groupEdit, 1);
}

TEST_F(StampLibraryRules, ThePalettesInformationListsEachChildStampOnce) {
    OBJ** r = makeStamp("R", {0, 0, 40, 60});
    OBJ** c = makeStamp("C", {0, 0, 40, 60});
    makeStamp("BARE", {0, 0, 40, 60});
    for (OBJ** s : {r, c}) ASSERT_TRUE(addPic(s, test::checkerPicture(60, 40, 4, 0xFFFFFFFF, 0xFF000000)));
    // Stamps are numbered from 1 in the order they are made, so 3 is BARE, the one stamp here that
    // gets no picture.
    OBJ** bare = getShapeObj2(3);
    // A pack stamp whose children use R three times.
    OBJ** pack = makeStamp("PK", {0, 0, 100, 100}, kKindPACK);
    // R stands at the first, second and fourth entry and C at the third. The expected list R, C
    // therefore shows both that repeats are dropped and that the first appearance sets the order.
    const std::vector<OBJ**> kids = {r, r, c, r, bare};
    // The record's size depends on the number of children, so the count must be known before it is
    // allocated. The cleared block leaves zero in the fields not set below.
    auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(long(kids.size()))));
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    q7n::pack::setCount(rec, SInt32(kids.size()));
    for (std::size_t i = 0; i < kids.size(); ++i) {
        // Each entry carries the child's stamp number as well as its name, and both are taken from
        // the same stamp so that they agree.
        q7n::pack::setStampNumber(rec, long(i), (**kids[i]).stampNo);
        q7n::pack::setStampName(rec, long(i), q7n::pack::stampNameText(kids[i]));
    }
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    const StampInformation packed = stampInformation(pack);
    EXPECT_EQ(packed.nameLine, "PK ( Pack type )");
    std::vector<std::string> listed;
    for (const auto& [n, s] : packed.children) listed.push_back(n);
    EXPECT_EQ(listed, (std::vector<std::string>{"R", "C"}))
        << "each stamp once; one without a picture is left out";

    const StampInformation board = stampInformation(objectOf(r));
    EXPECT_EQ(board.stamp, r) << "a board object is described by its stamp";
    // The space after the name belongs to the text of a stamp that is not a pack.
    EXPECT_EQ(board.nameLine, "R ");
    EXPECT_TRUE(board.picture);
    EXPECT_FALSE(board.extraLines);

    // A null object is allowed and gives the default structure.
    EXPECT_EQ(stampInformation(nullptr).stamp, nullptr) << "without an object only the heading";
    EXPECT_EQ(stampInformation(nullptr).heading, "STAMP INFO.");
}

// ---- The stamp information text --------------------------------------------------------------

class StampInfoExport : public StampLibraryRules {
protected:
    // The two values set here are defaults that show in the file: a stamp without its own percent
    // is written with 70, and one without its own seek value with 6.
    void SetUp() override {
        StampLibraryRules::SetUp();
        myConfig[0] = 70;
        prefs::write<SInt32>(kPrefSeekDefault, 6);
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("stamp-info-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code remove_all reports a failure without throwing, so the base class's
        // TearDown is still reached.
        std::error_code ec;
        fs::remove_all(folder_, ec);
        StampLibraryRules::TearDown();
    }
    // A program's stamps as the editors leave them.
    void generateProgram() {
        // The comma in the name would add a column to the line, so the file must show C_1608. The
        // rectangle is 20 high and 40 wide, written with the width first.
        OBJ** chip = makeStamp("C,1608", {0, 0, 20, 40});
        (**chip).picNum = 0;
        obj::set<SInt16>(chip, kObjOwnPercent, 85);
        // Lightness sits in the low half and contrast in the high half. Going through UInt16 keeps
        // the sign bits of -3 from spilling into the upper half. The file shows lightness -3 but
        // contrast 12, the stored -12 with its sign turned.
        obj::set<UInt32>(chip, kObjLightContrast, (UInt32(UInt16(SInt16(-12))) << 16) | UInt16(SInt16(-3)));
        // The top bit does not belong to the resolution: 0x8011 is written as 17, which is 0x11.
        obj::set<UInt16>(chip, kObjGrid, 0x8011);
        obj::set<SInt16>(chip, kObjHue, 4);
        obj::set<SInt16>(chip, kObjSaturation, -2);
        (**chip).flags |= kObjFlagBlurType | kObjFlagEdge | 0x8000;
        // Two values in one byte: the low digit 2 is written as the blur type and the high digit 3
        // as the level.
        obj::set<UInt16>(chip, kObjBlur, 0x32);
        obj::set<SInt8>(chip, kObjSeek, 3);
        // The low byte is written as findX and the high byte as findY, so 0x0205 gives 5 and 2.
        obj::set<UInt16>(chip, kObjFindVH, 0x0205);
        obj::set<SInt16>(chip, kObjFwGainIndex, 2);
        (**chip).groupNo = 4;

        OBJ** gap = makeStamp("QFP", {0, 0, 100, 100}, kKindICGAP);
        (**gap).flags &= ~kObjFlagZoomed;
        // Set on purpose although the saturation column stays empty for this kind; the 9 must not
        // appear in the file.
        obj::set<SInt16>(gap, kObjSaturation, 9);
        // Here the high byte comes first in the file: 3 as the long limit, then 4 as the short
        // one.
        obj::set<UInt16>(gap, kObjLimitVH, 0x0304);

        OBJ** fillet = makeStamp("FIL", {0, 0, 30, 30});
        (**fillet).flags |= kObjFlagWaveAnalyzer | kObjFlagFilletFilter | 0x4000000 | kObjFlagNGisOK;
        // With the wave analyzer flag this field holds two wave values and no saturation: the low
        // byte 5 is the level and the high byte 0x0A, 10, the volume. The saturation column is
        // then empty.
        obj::set<UInt16>(fillet, kObjSaturation, 0x0A05);
        // A negative grid value leaves the resolution column empty.
        obj::set<SInt16>(fillet, kObjGrid, SInt16(-5));

        OBJ** pack = makeStamp("PK", {0, 0, 60, 80}, kKindPACK);
        // Stored in tenths: 125 is written as 12.5 in the angle limit column.
        obj::set<SInt16>(pack, kObjParams336, 125);
        // A kind without a name in the table, written as "kind27".
        makeStamp("ODD", {0, 0, 10, 10}, 27);
    }
    // The file the column list gives for these stamps, every line ended by CR LF.
    static std::string golden() {
        const char* lines[] = {
            "%STAMP_INFO_HEADER 1.1",
            "name,type,zoom,group,sizeX,sizeY,pics,percent,resolution,lightness,contrast,hue,saturation,"
            "blurType,blurLevel,edge,letter,NgIsOk,seek,findX,findY,limitLong,limitShort,fillet,waveLevel,"
            "waveVolume,waveDir.,cameraNo,angleLimit",
            "C_1608,rect.,1,4,40,20,0,85,17,-3,12,4,-2,2,3,1,0,0,3,5,2,,,,,,,2,",
            "QFP,ICLeg,0,,100,100,0,70,0,0,0,0,,,,0,0,0,6,,,3,4,,,,,,",
            "FIL,rect.,1,,30,30,0,70,,0,0,0,,,,0,0,1,6,,,,,1,5,10,long,,",
            "PK,pack,1,,80,60,0,70,0,0,0,0,0,,,0,0,0,6,,,,,,,,,,12.5",
            "ODD,kind27,1,,10,10,0,70,0,0,0,0,0,,,0,0,0,6,,,,,,,,,,",
            "%END_OF_STAMP_INFO",
        };
        std::string text;
        // The last line gets its CR LF too, so the file ends in a line break.
        for (const char* l : lines) text += std::string(l) + "\r\n";
        return text;
    }
    static std::string read(const fs::path& p) {
        // Binary mode keeps the CR LF pairs as stored, so a wrong line ending cannot pass
        // unnoticed.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder_;
};

TEST_F(StampInfoExport, AGeneratedProgramGivesTheFileOfTheColumnList) {
    generateProgram();
    const std::string text = stampInfoText(stampInfoRows());
    // The text is compared before it is written, so a wrong column and a fault in writing show up
    // as separate failures.
    EXPECT_EQ(text, golden());
    const fs::path file = folder_ / "Stamp information";
    ASSERT_TRUE(writeStampInfoFile(file, text));
    EXPECT_EQ(read(file), golden());
}

TEST_F(StampInfoExport, AProgramWithoutStampsWritesTheFrameOnly) {
    const std::string text = stampInfoText(stampInfoRows());
    const std::string g = golden();
    // The inner find ends the header line and the outer one, starting 2 characters on, ends the
    // column names. Adding 2 steps past that break, so the first two lines are kept whole.
    const std::size_t columns = g.find("\r\n", g.find("\r\n") + 2) + 2;
    EXPECT_EQ(text, g.substr(0, columns) + "%END_OF_STAMP_INFO\r\n");
}

TEST_F(StampInfoExport, AnUnwritableTargetKeepsTheOldFileWhole) {
    const fs::path file = folder_ / "Stamp information";
    { std::ofstream(file, std::ios::binary) << "old contents"; }
    // The generated text is far longer than the 64 bytes allowed below, so the write has to fail
    // partway.
    generateProgram();
    const std::string text = stampInfoText(stampInfoRows());
    // Starts as true, so the check further down passes only if the write itself reported failure.
    bool written = true;
    {
        // The limit lasts only for this block; the file and the folder are examined after it has
        // ended.
        test::FileSizeLimit full(64);
        written = writeStampInfoFile(file, text);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(read(file), "old contents");
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder_)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"Stamp information"}) << "no half-written file stays behind";
}

TEST(StampKindNames, TheFirstEntryOfAKindWinsAndUnknownKindsAreNumbered) {
    struct Case {
        SInt16 kind;
        const char* name;
    };
    // The space at the end of the name for kind 22 belongs to the table text and must be kept.
    // Kind 131 has no entry and gets its number.
    for (const Case& c : {Case{5, "ICLeg"}, Case{6, "S05"}, Case{7, "cellAid"}, Case{22, "View45Type "},
                          Case{205, "DataMatrixType"}, Case{208, "code39TypeForLAN"}, Case{131, "kind131"}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(stampKindName(c.kind), c.name);
    }
    // An array rather than a pointer to a literal, because the text is changed in place. Each
    // comma is replaced by one character, so the length stays the same and two commas in a row
    // give two underbars.
    char text[] = "A,B,,C";
    comma2underbar(text);
    EXPECT_STREQ(text, "A_B__C");
    // A null pointer is accepted; the call only has to return.
    comma2underbar(nullptr);
}

} // namespace
} // namespace q7n::params
