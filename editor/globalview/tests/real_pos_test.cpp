// Real-position records and cell-image sets: objects of a program marked from the records of a
// map's board, the cell-image files of a set read back for the virtual camera, the stage-position
// table and the removal of old sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/globalview/globalview.h"
#include "files/model_variation.h"
#include "files/program_file.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_position.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_info.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/system/atomic_file.h"
#include "platform/system/property_list.h"
#include "tests/support/kill_during_saves.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;

// Flag word bit 25: judged and passed in the run.
constexpr UInt32 kPassed = 0x2000000;

// Sets up a program file "board1" with gFs naming it, since the cell-image sets are placed beside
// that file and their records bear its name. The tests then write or craft a record, read it back
// and look at the marks on the objects.
class CellRecordTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // The path, the loaded record, the position table and the cached cell are kept outside the
        // fixture. They are cleared on both ends, so that neither an earlier test nor this one
        // leaks a set into another.
        forget();
        program = root.path() / "boards" / "board1";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "program";
        ASSERT_EQ(fm::makeSpec(program, &gFs), noErr);
    }
    void TearDown() override {
        forget();
        gFs = FSSpec{};
        // The fixture owns the worlds made by noiseWorld, so a test must not dispose of one
        // itself.
        for (GWorldPtr w : worlds) MyDisposeGWorld(w);
        PackTest::TearDown();
    }
    static void forget() {
        clearCellImagePath();
        clearCellImagePostion();
        clearPostionCorrespondence();
        clearCellImageData();
    }

    // An object placed on side A as the board view places one: a rectangle in the zoomed scale
    // in the camera field whose stage position is (x, y).
    OBJ** place(SInt32 x, SInt32 y, Rect r, const char* symbol = nullptr) {
        // The object is made while side A is current. The scope ends with the function, so the
        // test's own side is not disturbed.
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).flags = kObjFlagZoomed;
        (**o).moveX = x;
        (**o).moveY = y;
        if (symbol) {
            EXPECT_TRUE(setObjSymbol(o, symbol, 0));
        }
        return o;
    }
    // The real position follows from the stage position and the rectangle together. Two objects
    // with the same stage position but different rectangles therefore differ, while equal pairs of
    // both coincide.
    static LongPoint realOf(OBJ** o) {
        const Rect r = (**o).rect;
        return getRealLongPoint(LongPoint{(**o).moveX, (**o).moveY}, &r, 1);
    }
    // The mark and the NG bit are separate: an object can be marked by a record without being NG.
    static bool marked(OBJ** o) { return (**o).inspected == 1; }
    static bool ng(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }
    // Every object as a run leaves it: judged, NG (and the passed bit of an earlier judgement).
    static void judgedNG(std::initializer_list<OBJ**> objects) {
        // Each reading starts from this state, so an object that was reset can be told from one
        // that the reading did not touch.
        for (OBJ** o : objects) {
            (**o).inspected = 1;
            (**o).flags |= kObjFlagNG | kPassed;
        }
    }

    // The result of makeSpec is dropped on purpose, as several tests need the record of a file
    // that does not exist.
    FSSpec specOf(const fs::path& p) {
        FSSpec s{};
        fm::makeSpec(p, &s);
        return s;
    }
    FSSpec writeRecord(const std::string& name, const plist::Array& entries) {
        const fs::path p = root.path() / "sets" / name;
        fs::create_directories(p.parent_path());
        // A second record of the same name replaces the first, so a loop can feed one case after
        // another through the same path.
        EXPECT_TRUE(plist::writeFile(p, plist::Value(entries)));
        return specOf(p);
    }
    // The smallest record there is here: a position without identifier, symbol or flags. Tests add
    // the other keys to it.
    static plist::Dict at(LongPoint p) {
        return plist::Dict{{"X", plist::Value(long(p.h))}, {"Y", plist::Value(long(p.v))}};
    }
    static plist::Value idOf(OBJ** o) {
        // The identifier is 16 raw bytes, stored as a data value and not as text.
        return plist::Value(plist::Data{std::vector<std::uint8_t>((**o).objId, (**o).objId + 16)});
    }

    // A 16-bit or 32-bit world of the camera frame's size holding noise.
    GWorldPtr noiseWorld(short depth, short width = 64, short height = 48, unsigned seed = 7) {
        GWorldPtr w = nullptr;
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(MyNewGWorld(&w, depth, &bounds), noErr);
        // Recorded for TearDown before the world is filled or returned.
        worlds.push_back(w);
        PixMapHandle pm = GetGWorldPixMap(w);
        // One seed gives one picture, so frames that must differ are made with different seeds.
        std::mt19937 rng(seed);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        // Runs over whole rows, including any padding behind the last pixel, so comparisons of
        // complete rows work on known bytes.
        for (long i = 0; i < long(GetPixRowBytes(pm)) * height; ++i) base[i] = UInt8(rng());
        return w;
    }
    // Describes the pixels of the world without copying them. Writing through the buffer changes
    // the world, and the buffer is valid only as long as the world is.
    static vImage_Buffer bufferOf(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        const Rect b = (**pm).bounds;
        return vImage_Buffer{GetPixBaseAddr(pm), vImagePixelCount(b.bottom - b.top),
                             vImagePixelCount(b.right - b.left), std::size_t(GetPixRowBytes(pm))};
    }
    // A copy of the full rows, padding included, that stays the same when the source changes.
    static std::vector<UInt8> pixelsOf(const vImage_Buffer& b) {
        auto* p = static_cast<UInt8*>(b.data);
        return std::vector<UInt8>(p, p + b.rowBytes * b.height);
    }
    // The cell-image folder a set gets: a loaded record's folder.
    fs::path loadEmptySet(const std::string& folder = "set1") {
        const fs::path setFolder = root.path() / folder;
        fs::create_directories(setFolder);
        // The record has to be an array to count as readable. One entry without identifier or
        // symbol is enough to load the set.
        plist::Array one{plist::Value(at({0, 0}))};
        EXPECT_TRUE(plist::writeFile(setFolder / "board1", plist::Value(one)));
        FSSpec s = specOf(setFolder / "board1");
        // Reading the record is what makes its folder the current set; the later cell reads look
        // for their files below it.
        EXPECT_EQ(ReadRealPosRecordForVR(&s), 1);
        return setFolder;
    }

    fs::path program;
    std::vector<GWorldPtr> worlds;
};

// ---- The old form ---------------------------------------------------------------------------------

TEST_F(CellRecordTest, OldFormMarksEveryObjectAtARecordedPositionAndResetsTheRest) {
    // Two objects of one place (a part and its polarity mark), one elsewhere.
    OBJ** part = place(12000, 8000, Rect{100, 100, 140, 160});
    // Same stage position and same rectangle as the part, so the same real position. The third
    // object shares the stage position but has another rectangle.
    OBJ** mark = place(12000, 8000, Rect{100, 100, 140, 160});
    OBJ** other = place(12000, 8000, Rect{300, 400, 330, 460});
    (**part).flags |= kObjFlagNG;
    // The writer takes object handles as integers, and a zero ends the list. The polarity mark is
    // left out, so it can only be marked through its position.
    long list[] = {long(reinterpret_cast<std::intptr_t>(part)), 0};
    FSSpec file = specOf(root.path() / "board1_vs1.vsvs");
    ASSERT_EQ(WriteRealPosRecord(&file, list), 1);

    // After this the NG bit of the part is cleared again. If the part is NG after the reading,
    // that came from the record, while the third object shows that old results are wiped.
    judgedNG({part, mark, other});
    (**part).flags &= ~kObjFlagNG;
    ASSERT_EQ(ReadRealPosRecord(&file), 1);
    EXPECT_TRUE(marked(part) && ng(part));
    EXPECT_TRUE(marked(mark) && ng(mark)) << "the same real position marks both";
    EXPECT_FALSE(marked(other) || ng(other)) << "reset";
    for (OBJ** o : {part, mark, other}) {
        // The reading stores the real position in each object, also in the one that no record
        // entry matches.
        EXPECT_EQ((**o).runWords220[0], realOf(o).h);
        EXPECT_EQ((**o).runWords220[1], realOf(o).v);
    }
    const auto stored = plist::readFile(root.path() / "board1_vs1.vsvs");
    ASSERT_TRUE(stored && stored->isArray());
    EXPECT_EQ(*stored->array()->at(0).find("NG"), plist::Value(1));
}

TEST_F(CellRecordTest, OldFormUnreadableRecordGivesNoRecordsAndLeavesTheObjectsReset) {
    // Both objects lie at the position named in the stray dictionary below, so they would be
    // marked if it were taken for a record.
    OBJ** a = place(5000, 5000, Rect{10, 10, 40, 40});
    OBJ** b = place(5000, 5000, Rect{10, 10, 40, 40});
    fs::create_directories(root.path() / "bad");
    const fs::path garbage = root.path() / "bad" / "garbage", dict = root.path() / "bad" / "dict",
                   empty = root.path() / "bad" / "empty";
    // A property list that breaks off in the middle of a number.
    std::ofstream(garbage) << "<plist><array><dict><key>X</key><integer>12";
    // A valid property list, but a single entry where an array of entries is expected.
    plist::writeFile(dict, plist::Value(at(realOf(a))));
    std::ofstream{empty};
    // The last path is the folder itself, which exists but cannot be read as a file.
    for (const fs::path& p : {root.path() / "bad" / "missing", garbage, dict, empty, root.path() / "bad"}) {
        judgedNG({a, b});
        FSSpec s = specOf(p);
        EXPECT_EQ(ReadRealPosRecord(&s), 0) << p;
        // The old form resets the objects before it knows whether the record is readable. The
        // reader of the new form leaves them alone in that case.
        EXPECT_FALSE(marked(a) || ng(a) || marked(b) || ng(b)) << p;
    }
    judgedNG({a});
    EXPECT_EQ(ReadRealPosRecord(nullptr), 0);
    EXPECT_FALSE(marked(a) || ng(a));
}

// A record replaces the old file in one step: a second name of the old file keeps the old bytes,
// and the file keeps the Finder codes it was made with.
TEST_F(CellRecordTest, RecordWriteReplacesTheFileWholeKeepingItsFinderCodes) {
    OBJ** a = place(1000, 2000, Rect{10, 10, 40, 40});
    const fs::path target = root.path() / "board1_vs1.vsvs", second = root.path() / "second-name";
    std::ofstream(target) << "old record";
    ASSERT_EQ(fm::writeFinderCodes(target, FOUR_CHAR_CODE("vsvs"), FOUR_CHAR_CODE("ttxt")), noErr);
    // Both names lead to the same file on disk. Writing into it in place would change what the
    // second name shows, while putting a new file under the first name leaves the second with the
    // old bytes.
    fs::create_hard_link(target, second);
    long list[] = {long(reinterpret_cast<std::intptr_t>(a)), 0};
    FSSpec file = specOf(target);
    ASSERT_EQ(WriteRealPosRecord(&file, list), 1);
    EXPECT_EQ(*readWholeFile(second),
              std::vector<std::uint8_t>({'o', 'l', 'd', ' ', 'r', 'e', 'c', 'o', 'r', 'd'}));
    OSType type = 0, creator = 0;
    // The codes belong to the file and not to its name, so a replacement has to be given them anew
    // or they would be gone.
    fm::readFinderCodes(target, &type, &creator);
    EXPECT_EQ(type, FOUR_CHAR_CODE("vsvs"));
    EXPECT_EQ(creator, FOUR_CHAR_CODE("ttxt"));
    judgedNG({a});
    EXPECT_EQ(ReadRealPosRecord(&file), 1);
    EXPECT_TRUE(marked(a));

    FSSpec nowhere = specOf(root.path() / "no-folder" / "x");
    // The answer is 1 here as well, so the log line is what tells a failed write from a good one.
    EXPECT_EQ(WriteRealPosRecord(&nowhere, list), 1);
    EXPECT_TRUE(logged("vsvs text write error!"));
}

// ---- The new form ---------------------------------------------------------------------------------

TEST_F(CellRecordTest, NewFormFindsObjectsByIdentifierThenPositionThenSymbol) {
    // The first two share a stage position but not a real one, because their rectangles differ.
    // They get identifiers below, while the third object has neither identifier nor symbol and can
    // be found by position alone.
    OBJ** ic = place(20000, 10000, Rect{100, 100, 200, 200}, "U1");
    OBJ** cap = place(20000, 10000, Rect{300, 300, 320, 340}, "C5");
    OBJ** plain = place(25000, 10000, Rect{50, 50, 70, 70});
    files::addObjectId(ic);
    files::addObjectId(cap);
    // A position at which none of the three objects lies, so a match in such a case has to come
    // from the identifier or the symbol.
    const LongPoint far{999999, 999999};
    std::vector<std::uint8_t> unknown(16, 0xAB);
    const plist::Value noMatch{plist::Data{unknown}};
    struct Case {
        const char* what;
        plist::Dict record;
        std::set<OBJ**> marked, ng;
    };
    // Takes the dictionary by value and returns the changed copy, so calls can be nested to add
    // several keys.
    auto with = [](plist::Dict d, const char* key, plist::Value v) {
        d[key] = std::move(v);
        return d;
    };
    // FLAG carries the flag word of the object at the time of writing. With the NG bit the object
    // becomes NG, and with just the passed bit it is marked but not NG.
    const plist::Value flagNG{long(kObjFlagNG)}, flagOK{long(kPassed)};
    // The search goes by identifier, then position, then symbol, and is made for each object
    // separately. In the last case one entry therefore marks two objects: U1 through its
    // identifier and the plain one through its position.
    const std::vector<Case> cases = {
        {"identifier, wherever the record says it was",
         with(with(at(far), "OBJECT_ID", idOf(ic)), "FLAG", flagNG),
         {ic},
         {ic}},
        {"unknown identifier: the object at the position",
         with(with(at(realOf(cap)), "OBJECT_ID", noMatch), "FLAG", flagOK),
         {cap},
         {}},
        {"unknown identifier and position: the symbol",
         with(with(with(at(far), "OBJECT_ID", noMatch), "SYMBOL", plist::Value("C5")), "FLAG", flagNG),
         {cap},
         {cap}},
        {"nothing matches", with(with(at(far), "OBJECT_ID", noMatch), "SYMBOL", plist::Value("R9")), {}, {}},
        {"without identifier: the position, always NG", at(realOf(plain)), {plain}, {plain}},
        {"a zero identifier names no object",
         with(at(far), "OBJECT_ID", plist::Value(plist::Data{std::vector<std::uint8_t>(16, 0)})),
         {},
         {}},
        {"each object judged on its own: the identifier's object and the one at the position",
         with(with(at(realOf(plain)), "OBJECT_ID", idOf(ic)), "FLAG", flagOK),
         {ic, plain},
         {}},
    };
    for (const Case& c : cases) {
        // All three start as NG, so the objects a case does not name must come out reset and not
        // merely unchanged.
        judgedNG({ic, cap, plain});
        FSSpec s = writeRecord("board1", plist::Array{plist::Value(c.record)});
        ASSERT_EQ(ReadRealPosRecordForVR(&s), 1) << c.what;
        for (OBJ** o : {ic, cap, plain}) {
            EXPECT_EQ(marked(o), c.marked.count(o) == 1) << c.what;
            EXPECT_EQ(ng(o), c.ng.count(o) == 1) << c.what;
            // The passed bit of an earlier judgement is cleared, and the one in the record's FLAG
            // is not carried over to the object.
            EXPECT_EQ((**o).flags & kPassed, 0u) << c.what;
        }
        EXPECT_TRUE(isClellImageBindFileLoaded());
    }
    EXPECT_TRUE(logged("Cell Vartual PCB Hit by movePoint"));
    EXPECT_TRUE(logged("Cell Vartual PCB Hit by Symbol"));
}

// The set's writer names the NG objects; after the program's objects moved, the record still finds
// them by their identifiers.
TEST_F(CellRecordTest, NewFormWrittenForASetFindsItsObjectsAfterTheyMoved) {
    // The choice of what a record lists sits in a bit field of the map flags, so the value is
    // shifted into its place. This write sets the other bits of the word to 0.
    q7n::prefs::write<SInt32>(kPrefMapFlags, SInt32(kCellRecordNG << kCellRecordChoiceShift));
    OBJ** ngPart = place(20000, 10000, Rect{100, 100, 200, 200}, "U7");
    OBJ** good = place(20000, 10000, Rect{300, 300, 320, 340});
    // NG like the first object, but given a gain set of its own below, which keeps it out of the
    // record.
    OBJ** ownGain = place(20000, 10000, Rect{400, 300, 420, 340});
    (**ngPart).flags |= kObjFlagNG;
    (**ownGain).flags |= kObjFlagNG;
    (**ownGain).gainSet = 2;
    // The order counts: this call fixes the name of the set, the cell write makes its folder, and
    // the record is then written into that folder. Here the record writer answers 0 for success.
    getCellImagePathForVR();
    writeCellImageForVR(LongPoint{20000, 10000}); // makes the set's folder
    ASSERT_EQ(WriteRealPosRecordForVR(), 0);

    const fs::path sets = program.string() + "_cs";
    ASSERT_TRUE(fs::is_directory(sets));
    // Just one set has been made, so the first entry of the folder is that set.
    const fs::path set = fs::directory_iterator(sets)->path();
    const auto stored = plist::readFile(set / "board1");
    ASSERT_TRUE(stored && stored->isArray());
    ASSERT_EQ(stored->array()->size(), 1u) << "only the NG object without a gain set of its own";
    const plist::Value& e = stored->array()->front();
    EXPECT_EQ(*e.find("SYMBOL"), plist::Value("U7"));
    EXPECT_EQ(*e.find("TYPE"), plist::Value(int(kKindRECT)));
    // The signature is compared as a signed 32-bit number, so a value with its top bit set is
    // expected as a negative one.
    EXPECT_EQ(*e.find("CAMERA_SIGNATURE"), plist::Value(long(SInt32(GetCameraModelSignature()))));
    // The test gave this object no identifier itself. After the write it has one, and that is what
    // the record can find it by once its position has changed.
    EXPECT_TRUE(files::hasObjectId(ngPart));
    OSType type = 0, creator = 0;
    fm::readFinderCodes(set / "board1", &type, &creator);
    EXPECT_EQ(type, kCellRecordFileType);
    EXPECT_EQ(creator, kCellSetCreator);

    (**ngPart).moveX += 3000;
    (**ngPart).flags &= ~kObjFlagNG;
    // Path and loaded record are dropped first, so that the reading below depends on the file and
    // not on what the writer left in memory.
    clearCellImagePath();
    clearCellImagePostion();
    FSSpec s = specOf(set / "board1");
    ASSERT_EQ(ReadRealPosRecordForVR(&s), 1);
    // The NG bit was taken off before the reading, so it comes from the flags in the record.
    EXPECT_TRUE(marked(ngPart) && ng(ngPart));
    EXPECT_FALSE(marked(good) || marked(ownGain));
}

TEST_F(CellRecordTest, APacksMembersLieWhereThePackLiesAndShareItsMark) {
    OBJ** a = makeStamp("R", Rect{0, 0, 10, 20});
    OBJ** b = makeStamp("C", Rect{0, 0, 10, 10});
    OBJ** pack = makePack(Rect{100, 100, 140, 160}, {{a, {-10, 0}}, {b, {10, 0}}});
    (**pack).moveX = 30000;
    (**pack).moveY = 15000;
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    OBJ** first = child(pack, 0);
    OBJ** second = child(pack, 1);
    ASSERT_TRUE(first && second);
    judgedNG({pack, first, second});

    const plist::Value unknown{plist::Data{std::vector<std::uint8_t>(16, 0x3C)}};
    // Readable, but with a position, symbol and identifier that fit nothing here. The answer is 1
    // all the same, and the pack and both members are reset.
    FSSpec s = writeRecord("board1", plist::Array{plist::Value(plist::Dict{{"X", plist::Value(0L)},
                                                                           {"Y", plist::Value(0L)},
                                                                           {"SYMBOL", plist::Value("none")},
                                                                           {"OBJECT_ID", unknown}})});
    ASSERT_EQ(ReadRealPosRecordForVR(&s), 1);
    EXPECT_FALSE(marked(pack) || ng(pack));
    for (OBJ** m : {first, second}) {
        EXPECT_FALSE(marked(m) || ng(m) || ((**m).flags & kPassed)) << "reset with the pack";
        // The members have offsets of -10 and 10 inside the pack, but the position stored in them
        // is the pack's own, without the offset.
        EXPECT_EQ((**m).runWords220[0], realOf(pack).h);
        EXPECT_EQ((**m).runWords220[1], realOf(pack).v);
    }

    // An entry without an identifier matches by position and counts as NG. The pack is hit
    // directly, and its members receive the mark through it.
    s = writeRecord("board1", plist::Array{plist::Value(at(realOf(pack)))});
    ASSERT_EQ(ReadRealPosRecordForVR(&s), 1);
    EXPECT_TRUE(marked(pack) && ng(pack));
    EXPECT_TRUE(marked(first) && marked(second)) << "the pack's mark reaches its members";
}

// Nothing may change until the record has proved readable: the objects keep their results and no
// set counts as loaded. A wrong file therefore costs the user no judgement.
TEST_F(CellRecordTest, NewFormUnreadableRecordLeavesTheObjectsAndTheSetUntouched) {
    OBJ** a = place(5000, 5000, Rect{10, 10, 40, 40});
    fs::create_directories(root.path() / "bad");
    std::ofstream(root.path() / "bad" / "garbage") << "not a property list";
    plist::writeFile(root.path() / "bad" / "dict", plist::Value(at(realOf(a))));
    for (const fs::path& p : {root.path() / "bad" / "missing", root.path() / "bad" / "garbage",
                              root.path() / "bad" / "dict", root.path() / "bad"}) {
        // Marked and NG before each reading, so a reset would be noticed.
        judgedNG({a});
        FSSpec s = specOf(p);
        EXPECT_EQ(ReadRealPosRecordForVR(&s), 0) << p;
        EXPECT_TRUE(marked(a) && ng(a)) << p;
        EXPECT_FALSE(isClellImageBindFileLoaded()) << p;
    }
    EXPECT_EQ(ReadRealPosRecordForVR(nullptr), 0);
}

// ---- The stage-position table ---------------------------------------------------------------------

TEST_F(CellRecordTest, StagePositionsAreKeptOnlyWhileASetIsLoadedOncePerPosition) {
    char name[kCellFieldNameBytes] = {};
    // Dropped, since no set is loaded at this point. The same call after loadEmptySet is kept.
    addPostionCorrespondence(LongPoint{100, 200}, LongPoint{-123, 4567});
    EXPECT_FALSE(getCellImageFileName(name, 100, 200)) << "no set loaded: nothing kept";

    loadEmptySet();
    addPostionCorrespondence(LongPoint{100, 200}, LongPoint{-123, 4567});
    // The same position a second time: the pair is ignored and the first field stays.
    addPostionCorrespondence(LongPoint{100, 200}, LongPoint{999, 999});
    // One step beside the first position. It gets a field of its own, so positions are matched
    // exactly and not by nearness.
    addPostionCorrespondence(LongPoint{101, 200}, LongPoint{1234567, 7654321});
    ASSERT_TRUE(getCellImageFileName(name, 100, 200));
    // Each coordinate takes seven characters, sign included: -123 becomes -000123 and 4567 becomes
    // 0004567. The values 1234567 and 7654321 of the next check fill their places completely.
    EXPECT_STREQ(name, "-0001230004567") << "the first field of a position stays";
    ASSERT_TRUE(getCellImageFileName(name, 101, 200));
    EXPECT_STREQ(name, "12345677654321");
    EXPECT_FALSE(getCellImageFileName(name, 100, 201));
    EXPECT_FALSE(getCellImageFileName(nullptr, 100, 200));

    // Starts a new table while the set stays loaded, so the entry added next is kept again.
    getPostionCorrespondence();
    EXPECT_FALSE(getCellImageFileName(name, 100, 200)) << "a new table starts empty";
    addPostionCorrespondence(LongPoint{100, 200}, LongPoint{5, 6});
    clearPostionCorrespondence();
    EXPECT_FALSE(getCellImageFileName(name, 100, 200));
    // Dropping the loaded record is what ends the state in which positions are kept.
    clearCellImagePostion();
    EXPECT_FALSE(isClellImageBindFileLoaded());
}

// ---- Cell-image sets and files --------------------------------------------------------------------

TEST_F(CellRecordTest, ASetIsNamedByItsLocalStartTimeAndSideAndItsFieldsBySignedPositions) {
    // The zone is nine hours ahead of UTC, so the folder name carries the 15th although it is
    // still the 14th in UTC.
    FakeClock clock(1'700'000'000, 9 * 3600); // 2023-11-14 22:13:20 UTC, 07:13:20 local
    const fs::path sets = program.string() + "_cs";
    struct Case {
        long side;
        const char* folder;
    };
    for (const Case c : {Case{kSideA, "231115_071320_cs_A_cs"}, Case{kSideB, "231115_071320_cs_B_cs"},
                         Case{kSideStamp, nullptr}}) {
        // Forgets the set of the previous side, so that the next call names a new one.
        clearCellImagePath();
        SideScope side(c.side);
        getCellImagePathForVR();
        GWorldPtr frame = noiseWorld(16);
        // The cell is taken from the world in gVDWorld, so the frame has to be in place before the
        // write.
        const ScopedValue vd(gVDWorld, frame);
        // Without this light a field has one image, ending in _cs1. The _cs2 file checked for
        // below must then be missing.
        const ScopedValue noDoal(gHasDOAL, SInt32(0));
        writeCellImageForVR(LongPoint{-1234, 5678});
        if (!c.folder) {
            // The two folders are those of sides A and B from the earlier passes; the stamp side
            // adds none.
            EXPECT_EQ(std::distance(fs::directory_iterator(sets), fs::directory_iterator()), 2)
                << "no set for the other sides";
            continue;
        }
        // The position (-1234, 5678) becomes -001234 and 0005678 in one name, which serves for the
        // field's folder and again for the file inside it.
        const fs::path cell = sets / c.folder / "-0012340005678" / "-0012340005678_cs1";
        ASSERT_TRUE(fs::is_regular_file(cell)) << cell;
        EXPECT_FALSE(fs::exists(cell.parent_path() / "-0012340005678_cs2")) << "no DOAL light";
        OSType type = 0, creator = 0;
        fm::readFinderCodes(cell, &type, &creator);
        EXPECT_EQ(type, kCellImageFileType);
        EXPECT_EQ(creator, kCellSetCreator);

        // The field is taken once: a later frame of it leaves the stored one.
        const auto before = readWholeFile(cell);
        // Another seed gives other pixels, so a second write of the same field would change the
        // stored bytes.
        GWorldPtr later = noiseWorld(16, 64, 48, 99);
        const ScopedValue vd2(gVDWorld, later);
        writeCellImageForVR(LongPoint{-1234, 5678});
        EXPECT_EQ(readWholeFile(cell), before);
    }
}

// The reader keeps the last cell, known by its field name and lighting. A repeated request is
// answered from memory, while a change of either reads the file again and replaces what was kept.
TEST_F(CellRecordTest, AStoredCellReadsBackByteForByteAndIsReadOncePerFieldAndLighting) {
    const fs::path set = loadEmptySet();
    GWorldPtr frame = noiseWorld(16);
    GWorldPtr doal = noiseWorld(16, 64, 48, 3);
    // The ending follows the lighting number passed to the reader: _cs1 is read for 0 and _cs2 for
    // 1.
    for (auto [w, suffix] : {std::pair{frame, "_cs1"}, std::pair{doal, "_cs2"}}) {
        fs::create_directories(set / "00120000008000");
        writeCellImage(w, (set / "00120000008000" / (std::string("00120000008000") + suffix)).c_str());
    }
    const vImage_Buffer stored = bufferOf(frame);
    std::vector<UInt8> pixels(stored.rowBytes * stored.height, 0);
    vImage_Buffer b{pixels.data(), stored.height, stored.width, stored.rowBytes};

    // The reader prints a line for each attempt to load a file, so the captured text counts the
    // attempts.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(vImageFromCellImageFile(&b, 16, "00120000008000", 0));
    EXPECT_EQ(pixels, pixelsOf(stored));
    // With the file gone, a successful second reading can only come from memory. The buffer is
    // also zeroed, to show that the pixels are really delivered again.
    fs::remove(set / "00120000008000" / "00120000008000_cs1");
    std::fill(pixels.begin(), pixels.end(), 0);
    EXPECT_TRUE(vImageFromCellImageFile(&b, 16, "00120000008000", 0)) << "served from the cache";
    EXPECT_EQ(pixels, pixelsOf(stored));
    EXPECT_TRUE(vImageFromCellImageFile(&b, 16, "00120000008000", 1));
    EXPECT_EQ(pixels, pixelsOf(bufferOf(doal)));
    EXPECT_FALSE(vImageFromCellImageFile(&b, 16, "00120000008000", 0)) << "the lighting changed: read again";
    EXPECT_EQ(pixels, pixelsOf(bufferOf(doal))) << "a missing file leaves the buffer";
    const std::string out = testing::internal::GetCapturedStdout();
    // Three lines for four requests: the first load, the other lighting and the failed attempt at
    // the end. The request served from memory prints nothing.
    EXPECT_EQ(out, "swap2VRScreen load: 00120000008000\nswap2VRScreen load: 00120000008000\n"
                   "swap2VRScreen load: 00120000008000\n");
}

// A cell image saved over and over and killed mid-save is always one whole frame, and the next
// save takes away what the killed ones left.
TEST_F(CellRecordTest, ACellSaveKilledMidWriteLeavesAWholeFile) {
    const fs::path set = loadEmptySet();
    fs::create_directories(set / "k");
    // Two different pictures of the same size, so a file mixed from both could not pass for
    // either.
    GWorldPtr frames[2] = {noiseWorld(16), noiseWorld(16, 64, 48, 3)};
    const fs::path cell = set / "k" / "k_cs1";
    q7n::test::expectWholeFilesAfterKills(
        cell, 100, [&](int k) { return writeCellImage(frames[k], cell.c_str()) == 0; });
}

TEST_F(CellRecordTest, ACellOfTheOtherDepthIsConvertedWithTheMatchingRule) {
    const fs::path set = loadEmptySet();
    GWorldPtr frame = noiseWorld(16);
    fs::create_directories(set / "f");
    writeCellImage(frame, (set / "f" / "f_cs1").c_str());
    GWorldPtr wide = noiseWorld(32, 64, 48, 5);
    vImage_Buffer b = bufferOf(wide);
    testing::internal::CaptureStdout();
    // The answer is false although the buffer has been filled. False therefore does not mean by
    // itself that the pixels were left alone.
    EXPECT_FALSE(vImageFromCellImageFile(&b, 32, "f", 0)) << "converted, not copied";
    testing::internal::GetCapturedStdout();
    const vImage_Buffer src = bufferOf(frame);
    // The first, an inner and the last row and column, so a wrong row length or a short last row
    // would show.
    for (int y : {0, 17, 47})
        for (int x : {0, 31, 63}) {
            // Rows are rowBytes apart, which may be more than the width needs, and a 16-bit pixel
            // takes two bytes within the row.
            const UInt16 p = load16(static_cast<UInt8*>(src.data) + y * src.rowBytes + x * 2);
            const UInt8* q = static_cast<UInt8*>(b.data) + y * b.rowBytes + x * 4;
            // The wide pixel is alpha, red, green, blue in memory, with alpha full. Five bits are
            // shifted up by three without filling the low bits, so the brightest level 31 becomes
            // 248 and not 255.
            EXPECT_EQ(q[0], 0xFF);
            EXPECT_EQ(q[1], UInt8(((p >> 10) & 31) << 3));
            EXPECT_EQ(q[2], UInt8(((p >> 5) & 31) << 3));
            EXPECT_EQ(q[3], UInt8((p & 31) << 3));
        }
}

// A cell file whose header disagrees with its size is refused: the caller's buffer keeps its
// pixels, however the file was cut or damaged.
TEST_F(CellRecordTest, ACellFileWhoseHeaderDisagreesWithItsSizeIsRefused) {
    const fs::path set = loadEmptySet();
    GWorldPtr frame = noiseWorld(16);
    fs::create_directories(set / "f");
    const fs::path cell = set / "f" / "f_cs1";
    writeCellImage(frame, cell.c_str());
    const std::vector<std::uint8_t> good = *readWholeFile(cell);
    // The header consists of 8-byte numbers with the low byte first: index 0 is the width, 1 the
    // height and 2 the row bytes. A height of 4800 is 0x12C0, so byte 8 becomes C0 and byte 9
    // becomes 12.
    auto withHeader = [&](int index, std::int64_t value) {
        std::vector<std::uint8_t> v = good;
        for (int i = 0; i < 8; ++i)
            v[std::size_t(index * 8 + i)] = std::uint8_t(std::uint64_t(value) >> (8 * i));
        return v;
    };
    const vImage_Buffer shape = bufferOf(frame);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The size must fit the header exactly, so extra bytes are refused as well as missing ones.
    // With 2^62 row bytes and 48 rows the product wraps to 0 in 64 bits, so a plain multiplication
    // would not notice it. A width of 4000 needs 8000 bytes per row at 16 bits, far more than
    // these rows hold.
    const std::vector<Case> cases = {
        {"last row cut off", std::vector<std::uint8_t>(good.begin(), good.end() - long(shape.rowBytes))},
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bytes beyond the rows",
         [&] {
             auto v = good;
             v.resize(v.size() + 16, 0);
             return v;
         }()},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 32)},
        {"shorter than a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
        {"height beyond the rows", withHeader(1, 4800)},
        {"negative row bytes", withHeader(2, -long(shape.rowBytes))},
        {"huge row bytes", withHeader(2, std::int64_t(1) << 62)},
        {"row bytes narrower than the width", withHeader(0, 4000)},
    };
    // A known fill of the right shape. If a refused file had been copied even in part, some byte
    // would no longer be 0x5A.
    std::vector<UInt8> pixels(shape.rowBytes * shape.height, 0x5A);
    vImage_Buffer b{pixels.data(), shape.height, shape.width, shape.rowBytes};
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(writeFileAtomically(cell, cases[i].bytes));
        clearCellImagePostion(); // forget the cached name: read the file again
        EXPECT_FALSE(vImageFromCellImageFile(&b, 16, "f", 0)) << cases[i].what;
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](UInt8 v) { return v == 0x5A; }))
            << cases[i].what;
    }
    testing::internal::GetCapturedStdout();
}

// ---- Old sets -------------------------------------------------------------------------------------

TEST_F(CellRecordTest, OldSetsGoOldestFirstDownToTheKeepCount) {
    struct Case {
        int sets, dsEntries, keep;
        // The numbers of the sets expected to be deleted. The result tells whether anything was
        // deleted: five sets with a keep count of five answer false.
        std::vector<int> gone;
        bool result;
    };
    // Seven sets with five to keep lose the two oldest, 0 and 1. A keep count of 0 clears the
    // folder of sets.
    const std::vector<Case> cases = {
        {7, 0, 5, {0, 1}, true}, {5, 0, 5, {}, false},
        {5, 2, 5, {}, false}, // ".DS_" entries are no sets
        {6, 1, 5, {0}, true},    {3, 0, 0, {0, 1, 2}, true},
    };
    const auto now = fs::file_time_type::clock::now();
    int run = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so leftovers of the previous one do not count.
        const fs::path folder = root.path() / ("sets" + std::to_string(run++));
        fs::create_directories(folder);
        std::vector<fs::path> sets;
        // Made in a shuffled order, dated oldest (0) to newest.
        for (int i : {3, 0, 6, 1, 5, 2, 4}) {
            // The list of numbers covers up to seven sets; smaller cases skip the numbers beyond
            // theirs.
            if (i >= c.sets) continue;
            const fs::path s = folder / ("23111" + std::to_string(i) + "_cs_A_cs");
            fs::create_directories(s / "0000100000001000");
            // The sets are not empty, so removing one has to take its inner folder and file as
            // well.
            std::ofstream(s / "0000100000001000" / "0000100000001000_cs1") << "cell";
            // Set 0 is 100 hours old and set 6 is 94. The date is set after filling, because a new
            // entry would move the folder's time to the present.
            fs::last_write_time(s, now - std::chrono::hours(100 - i));
        }
        for (int i = 0; i < c.dsEntries; ++i) {
            std::ofstream(folder / (".DS_Store" + std::to_string(i))) << "x";
            // Far older than the sets, so these entries would go first if they took part in the
            // count.
            fs::last_write_time(folder / (".DS_Store" + std::to_string(i)), now - std::chrono::hours(1000));
        }
        EXPECT_EQ(deleteOldFiles(folder.string(), c.keep), c.result) << c.sets << " keep " << c.keep;
        for (int i = 0; i < c.sets; ++i) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), i) != c.gone.end();
            EXPECT_EQ(fs::exists(folder / ("23111" + std::to_string(i) + "_cs_A_cs")), !gone)
                << c.sets << " keep " << c.keep << " set " << i;
        }
        for (int i = 0; i < c.dsEntries; ++i)
            EXPECT_TRUE(fs::exists(folder / (".DS_Store" + std::to_string(i))));
    }
    // A folder that does not exist is no error, just nothing deleted.
    EXPECT_FALSE(deleteOldFiles((root.path() / "missing").string(), 1));
}

TEST_F(CellRecordTest, TheNextSetOfAProgramFitsItsKeepCount) {
    const fs::path sets = program.string() + "_cs";
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        fs::create_directories(sets / std::to_string(i));
        fs::last_write_time(sets / std::to_string(i), now - std::chrono::hours(10 - i));
    }
    // The call below makes room for one more set, so it goes down to 3 - 1 = 2 and removes the two
    // oldest of the four.
    q7n::prefs::write<SInt32>(kPrefMapKeepCount, 3);
    EXPECT_TRUE(deleteOldCellImages());
    EXPECT_FALSE(fs::exists(sets / "0") || fs::exists(sets / "1"));
    EXPECT_TRUE(fs::exists(sets / "2") && fs::exists(sets / "3")) << "two kept, room for the third";
    // The project name is the file name in gFs without its folder, and empty when gFs names
    // nothing.
    EXPECT_EQ(getProjectName(), "board1");
    gFs = FSSpec{};
    EXPECT_EQ(getProjectName(), "");
    // Without a program there is no folder of sets to look in, so nothing is deleted.
    EXPECT_FALSE(deleteOldCellImages());
}

} // namespace
} // namespace q7n::test
