// Model variation files: the folder's listing and renames, the archive kept byte for byte, the
// applying of histories and lists to the program in memory, Save As and the side swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "files/model_variation.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "files/tests/variation_ids.h"
#include "platform/system/atomic_file.h"
#include "platform/system/typed_stream.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using files::ModelVariation;
using files::ObjectId;
using files::setVariationFlag;
using obj::pastResult;
using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

// A file that yields no content comes back as an empty vector, so two unreadable files would
// compare equal. A test that compares bytes has to rule out the empty case first, as the read-back
// test does.
std::vector<std::uint8_t> bytesOf(const fs::path& p) {
    return readWholeFile(p).value_or(std::vector<std::uint8_t>{});
}

// Both codes start at 0 and the result of the read is not looked at, so a file whose codes are
// left unread gives the pair 0, 0, the same as a file with zero codes.
std::pair<OSType, OSType> codesOf(const fs::path& p) {
    OSType type = 0, creator = 0;
    fm::readFinderCodes(p, &type, &creator);
    return {type, creator};
}

// Fixture for the tests that touch disk. The code under test works on process-wide state (gFs,
// gVariationFilePath, upeddata, myConfig, the recent list and the default ModelVariation), so
// SetUp and TearDown both put the shared parts back. The hooks turn window titles and alerts into
// vectors a test can compare.
class VariationTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // GTEST_SKIP returns from SetUp here, so the hooks below are not installed, but TearDown
        // still runs and has to cope with a half-prepared fixture. Finder codes decide what is
        // listed, hence the need for attributes.
        if (!hasXattrs()) GTEST_SKIP() << "the file system keeps no extended attributes";
        DisposeRecentListClass();
        files::gVariationFilePath.reset();
        auto& window = hooks::Hooks<files::VariationWindowHooks>::get();
        // Keeps each title in order, with nullopt standing for a cleared title, so that a test can
        // tell "no title was set" (an empty vector) from "the title was removed".
        window.setDisplayTitle = [this](const std::optional<std::string>& t) { titles.push_back(t); };
        auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
        // Answers an alert at once with the code of its first button, or 0 when it has none, so no
        // test waits for a user. The informative text is kept as proof that the alert was raised.
        alerts.runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
            informative.push_back(panel.informative);
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
    }
    void TearDown() override {
        files::gVariationFilePath.reset();
        DisposeRecentListClass();
        clearProgram();
        ProgramTest::TearDown();
    }

    // A program file "name" in the programs folder, made the current program.
    fs::path program(const std::string& name = "P") {
        const fs::path p = dir() / name;
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before the spec is made from the path.
        std::ofstream(p) << "program";
        // Filling gFs is what makes the file the current program. EXPECT is used because the
        // ASSERT macros return without a value and so do not compile in a function that returns a
        // path.
        EXPECT_EQ(fm::makeSpec(p, &gFs), noErr);
        return p;
    }
    // The suffix is joined to the text of the whole path, not added as a path component: "dir/P"
    // gives its sibling "dir/P_mvf", not "dir/P/_mvf".
    fs::path folderOf(const fs::path& programPath) { return fs::path(programPath.string() + "_mvf"); }

    // A file with the given codes and content (an archived {"version": 0} by default).
    static void typedFile(const fs::path& p, OSType type = kVariationFileType,
                          OSType creator = files::kVariationCreator) {
        // Makes the program's variation folder on first use, so a test need not create it. A
        // folder that already exists is no error.
        fs::create_directories(p.parent_path());
        const auto bytes = typedstream::archive(Value(Dict{{"version", Value(0)}}));
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The codes go on last, when the temporary stream has closed and the file exists to carry
        // them.
        fm::writeFinderCodes(p, type, creator);
    }

    // A board object of the side with an id, an information record and a past-result record.
    static OBJ** object(long side, const ObjectId& id) {
        // newObj takes no side, so the scope must be in place before the call for the object to
        // land on the side asked for.
        SideScope scope(side);
        OBJ** o = newObj();
        // The id is written straight into the record with no check for duplicates, which lets a
        // test build two objects that carry the same id.
        std::memcpy((**o).objId, id.data(), id.size());
        clearInfo(o);
        clearPast(o);
        return o;
    }

    // A missing list and an empty one both become an empty vector. Tests that care about the
    // difference look at the optional itself.
    static std::vector<std::string> names(const std::optional<std::vector<files::VariationEntry>>& list) {
        std::vector<std::string> v;
        if (list)
            for (const auto& e : *list) v.push_back(e.name);
        return v;
    }

    // One object shared by the whole process: what a test changes in it, such as the edited state,
    // is still there for the next test.
    ModelVariation& mv = ModelVariation::defaultObject();
    std::vector<std::optional<std::string>> titles;
    std::vector<std::string> informative;
    // The hooks write into the two vectors above. Members are destroyed in reverse order, so with
    // the scopes declared last they end while the vectors still exist. Keep this order when adding
    // members.
    hooks::Hooks<files::VariationWindowHooks>::Scoped windowScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
};

TEST_F(VariationTest, LegacyFolderIsRenamedWhenListedAndItsMasterWhenAskedFor) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    typedFile(folder / "P_V1.mvf");
    // Codes unlike those of a variation or a master, so the blank codes expected at the end can
    // only come from the rename.
    typedFile(folder / "master.mvf", FOUR_CHAR_CODE("abcd"), FOUR_CHAR_CODE("efgh"));

    auto list = ModelVariation::variationFilesOfInspectionFile(p.c_str());
    ASSERT_TRUE(list);
    // The legacy master lies in the same folder but is not listed, and listing leaves its name
    // alone. It is renamed further down, when its path is asked for.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], (files::VariationEntry{"V1", (folder / "P_V1").string()}));
    EXPECT_TRUE(fs::exists(folder / "P_V1"));
    EXPECT_FALSE(fs::exists(folder / "P_V1.mvf"));
    EXPECT_EQ(codesOf(folder / "P_V1"), std::make_pair(kVariationFileType, files::kVariationCreator));

    EXPECT_EQ(mv.masterFilePathAtDirectoryPath(folder.string()), (folder / "parameter").string());
    EXPECT_FALSE(fs::exists(folder / "master.mvf"));
    EXPECT_EQ(codesOf(folder / "parameter"),
              std::make_pair(files::kBlankFinderCode, files::kBlankFinderCode));
}

TEST_F(VariationTest, ListingTakesOnlyVariationFilesOfTheProgram) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    // Both a missing folder and an empty one give nullopt rather than an empty list, so callers
    // have a single "nothing here" case.
    EXPECT_FALSE(ModelVariation::variationFilesOfInspectionFile(p.c_str())) << "no folder";
    fs::create_directories(folder);
    EXPECT_FALSE(ModelVariation::variationFilesOfInspectionFile(p.c_str())) << "empty folder";

    // Of the eight files below one is listed. A file needs the program's prefix, something after
    // the prefix, and both codes. The name reported is the part after "P_", here "good".
    typedFile(folder / "P_good");
    typedFile(folder / "P_");                                                    // the prefix alone
    typedFile(folder / "P_.mvf");                                                // the prefix alone, legacy
    typedFile(folder / "P_type", FOUR_CHAR_CODE("Q7D5"));                        // another type
    typedFile(folder / "P_creator", kVariationFileType, FOUR_CHAR_CODE("ttxt")); // another creator
    typedFile(folder / "Q_other");                                               // another program
    typedFile(folder / "parameter");                                             // the master
    // This name has the right prefix and the right codes, so the temporary suffix alone has to
    // rule it out.
    typedFile(folder / "P_good.tmp.123.4");                                      // a killed write
    EXPECT_EQ(names(ModelVariation::variationFilesOfInspectionFile(p.c_str())),
              std::vector<std::string>{"good"});
}

TEST_F(VariationTest, ListingStopsAtTheLimitAndSortsDigitsByValue) {
    const fs::path p = program();
    // One file more than the limit of 400. Which one is left out is not fixed here, so the checks
    // below name no file that must be present.
    for (int i = 1; i <= 401; ++i) typedFile(folderOf(p) / ("P_V" + std::to_string(i)));
    const auto list = names(ModelVariation::variationFilesOfInspectionFile(p.c_str()));
    ASSERT_EQ(list.size(), 400u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return files::compareVariationNames(a, b) < 0;
    }));
    const auto at = [&](const std::string& n) { return std::find(list.begin(), list.end(), n); };
    // Either name may be the one that was dropped, so the pair is compared only when both are
    // there. As plain text "V10" would sort before "V2"; by value 2 comes before 10.
    if (at("V2") != list.end() && at("V10") != list.end()) {
        EXPECT_LT(at("V2"), at("V10"));
    }
}

TEST(VariationNames, DigitsCompareByValue) {
    // Each row gives two names and the expected sign. "V02" and "V2" compare equal although they
    // are different names, so 0 does not mean identical. In "x9y" against "x10" the number
    // decides, 9 below 10, before the trailing letter counts. Letters compare with case: "a" comes
    // after "B".
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"V2", "V10", -1}, {"V10", "V2", 1}, {"V02", "V2", 0},   {"V2a", "V2b", -1}, {"a", "B", 1},
        {"V", "V1", -1},   {"", "", 0},      {"x9y", "x10", -1}, {"10", "9", 1},     {"V007", "V8", -1},
    };
    for (const auto& c : cases) {
        const int r = files::compareVariationNames(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: for r = -8 this is 0 - 1
        // = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(VariationTest, ObjectIdsAreGivenOnceAndCountAsAChange) {
    SideScope scope(kSideA);
    OBJ** o = newObj();
    // Cleared after newObj, so that the 1 expected below comes from giving the id and not from
    // making the object.
    upeddata = 0;
    files::addObjectId(o);
    ASSERT_TRUE(files::hasObjectId(o));
    EXPECT_EQ(upeddata, 1);
    const ObjectId first = files::objectIdOf(o);
    // The high four bits of byte 6 hold the version of a UUID: a byte of 0x4A shifted right by 4
    // gives 4.
    EXPECT_EQ(first[6] >> 4, 4) << "version 4";
    files::addObjectId(o);
    EXPECT_EQ(files::objectIdOf(o), first) << "an id never changes";
    EXPECT_EQ(upeddata, 1);
    files::clearObjectId(o);
    EXPECT_FALSE(files::hasObjectId(o));
}

TEST_F(VariationTest, HistoryTravelsToAnotherProgramByIdAndAMatchedEntryIsUsedOnce) {
    const ObjectId shared = variationId(1);
    OBJ** a = object(kSideA, shared);
    OBJ** b = object(kSideB, variationId(50));
    setTTLCounter(a, 70, 7);
    setTTLCounter(b, 90, 9);
    SInt32 pastWord = 4711;
    std::memcpy(*pastResult(a), &pastWord, 4);
    for (std::size_t i = 0; i < 8; ++i) myConfig[kConfigLogFirst + i] = SInt32(100 + i);
    // The snapshot is taken before the twin exists, so it holds a single entry for the shared id.
    // The values are then overwritten in memory, so whatever comes back has to come from the
    // snapshot.
    const Dict history = mv.currentHistory();

    for (std::size_t i = 0; i < 8; ++i) myConfig[kConfigLogFirst + i] = 0;
    setTTLCounter(a, 1, 1);
    setTTLCounter(b, 1, 1);
    // A second object carrying the same id (a damaged copy): the entry goes to the first only.
    OBJ** twin = object(kSideA, shared);
    // Starts at 5 so that the 0 expected later shows an object without an entry being cleared, not
    // merely skipped.
    setTTLCounter(twin, 5, 5);
    setVariationFlag(a, true);
    mv.replaceHistory(&history);

    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(myConfig[kConfigLogFirst + i], SInt32(100 + i));
    EXPECT_EQ(getTtlChecks(a), 70u);
    EXPECT_EQ(getTtlNgs(a), 7u);
    EXPECT_EQ(getTtlChecks(b), 90u);
    EXPECT_EQ(getTtlChecks(twin), 0u) << "the entry was taken by the first object";
    SInt32 restored = 0;
    std::memcpy(&restored, *pastResult(a), 4);
    EXPECT_EQ(restored, 4711);
    EXPECT_FALSE(files::isVariationObj(a)) << "applying a history clears the flags";
}

TEST_F(VariationTest, HistoryWithoutASideClearsThatSide) {
    OBJ** a = object(kSideA, variationId(1));
    setTTLCounter(a, 70, 7);
    setVariationFlag(a, true);
    // Holds one counter and neither "0" nor "1", the keys of the two sides' object lists.
    // Replacing is total: what the history does not mention is reset, not kept.
    const Dict history{{"kTTLPCB", Value(3)}};
    myConfig[kConfigLogFirst + 1] = 99;
    mv.replaceHistory(&history);
    EXPECT_EQ(getTtlChecks(a), 0u);
    EXPECT_FALSE(files::isVariationObj(a));
    EXPECT_EQ(myConfig[kConfigLogFirst], 3);
    EXPECT_EQ(myConfig[kConfigLogFirst + 1], 0) << "a missing counter sets 0";
}

TEST_F(VariationTest, VersionAboveZeroIsRefusedAndOthersApply) {
    const fs::path p = program();
    const fs::path file = folderOf(p) / "P_V1";
    OBJ** a = object(kSideA, variationId(1));
    setTTLCounter(a, 70, 7);
    // Only a version above 0 is refused. A negative version and a file without one are treated
    // like version 0.
    const struct {
        std::optional<Value> version;
        bool applied;
    } cases[] = {
        {Value(1), false}, {Value(7), false}, {Value(-1), true}, {Value(0), true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        // The applied cases leave counters at 0 and a current path behind, so the starting state
        // is rebuilt for each case.
        setTTLCounter(a, 70, 7);
        files::gVariationFilePath.reset();
        informative.clear();
        // The file has a list but no history. If it is applied, the flag goes on and the missing
        // history clears the counter to 0; if it is refused, the flag stays off and the counter
        // stays at 70.
        Dict d{{"variation", Value(Dict{{"0", Value(Array{variationIdValue(variationId(1))})}})}};
        if (c.version) d["version"] = *c.version;
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(files::writeVariationArchive(file, d, true));
        mv.loadDataAtPath(file.string());
        EXPECT_EQ(files::isVariationObj(a), c.applied);
        EXPECT_EQ(getTtlChecks(a), c.applied ? 0u : 70u);
        EXPECT_EQ(files::gVariationFilePath.has_value(), c.applied);
        EXPECT_EQ(informative, c.applied ? std::vector<std::string>{}
                                         : std::vector<std::string>{files::kNewerVariationText});
        setVariationFlag(a, false);
    }
}

TEST_F(VariationTest, ApplyingAVariationMakesItCurrentAndTheMasterNever) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    OBJ** a = object(kSideA, variationId(1));
    OBJ** b = object(kSideB, variationId(2));
    fs::create_directories(folder);
    // Both files get the same lists, so any difference in what follows comes from which file is
    // loaded, not from its content.
    const Dict lists{{"0", Value(Array{variationIdValue(variationId(1))})},
                     {"1", Value(Array{variationIdValue(variationId(2))})}};
    ASSERT_TRUE(files::writeVariationArchive(folder / "P_V1", Dict{{"variation", Value(lists)}}, true));
    ASSERT_TRUE(files::writeVariationArchive(folder / "parameter", Dict{{"variation", Value(lists)}}, false));

    mv.loadDataAtPath((folder / "parameter").string());
    EXPECT_TRUE(files::isVariationObj(a));
    EXPECT_FALSE(files::gVariationFilePath);
    EXPECT_TRUE(titles.empty());

    // A note is put into the configuration first, so the 0 expected after the load shows that it
    // was cleared.
    config::set<UInt8>(kConfigNoteText, 'n');
    mv.loadDataAtPath((folder / "P_V1").string());
    EXPECT_TRUE(files::isVariationObj(b));
    EXPECT_EQ(files::gVariationFilePath, (folder / "P_V1").string());
    EXPECT_EQ(titles, std::vector<std::optional<std::string>>{std::string("P_V1")});
    EXPECT_NE(FindRecentFNameNode("P_V1"), nullptr);
    EXPECT_EQ(config::get<UInt8>(kConfigNoteText), 0) << "the variation's recent entry starts without texts";
    EXPECT_EQ(mv.variationName(), "P_V1");

    files::closeVariationFile();
    EXPECT_FALSE(files::gVariationFilePath);
    EXPECT_EQ(titles.back(), std::nullopt);
    EXPECT_TRUE(files::isVariationObj(b)) << "closing keeps the flags";
}

TEST_F(VariationTest, ListsAloneReplaceEveryFlag) {
    const fs::path p = program();
    const fs::path file = folderOf(p) / "P_V1";
    OBJ** a = object(kSideA, variationId(1));
    OBJ** a2 = object(kSideA, variationId(3));
    setTTLCounter(a, 70, 7);
    setVariationFlag(a2, true);
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(files::writeVariationArchive(
        file, Dict{{"variation", Value(Dict{{"0", Value(Array{variationIdValue(variationId(1))})}})}}, true));
    // Unlike loadDataAtPath, this takes the lists and nothing else. The file has no history, so a
    // full load would have set the counter to 0; here it stays at 70 and the file does not become
    // current.
    mv.loadObjectDataAtPath(file.string());
    EXPECT_TRUE(files::isVariationObj(a));
    EXPECT_FALSE(files::isVariationObj(a2));
    EXPECT_EQ(getTtlChecks(a), 70u) << "the history is not touched";
    EXPECT_FALSE(files::gVariationFilePath);
}

TEST_F(VariationTest, WrittenFileReadsBackAndWritesTheSameBytes) {
    const fs::path p = program();
    const fs::path file = folderOf(p) / "P_V1";
    fs::create_directories(file.parent_path());
    OBJ** a = object(kSideA, variationId(1));
    object(kSideA, variationId(2));
    OBJ** b = object(kSideB, variationId(3));
    setTTLCounter(a, 12, 3);
    setVariationFlag(a, true);
    setVariationFlag(b, true);
    myConfig[kConfigLogFirst + 2] = -5; // read back as the unsigned 32-bit count it is

    mv.saveDataToPath(file.string());
    const auto first = bytesOf(file);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(codesOf(file), std::make_pair(kVariationFileType, files::kVariationCreator));
    EXPECT_EQ(files::gVariationFilePath, file.string());

    const Dict read = files::readVariationArchive(file).value();
    EXPECT_EQ(files::idsOfList(read.at("variation").find("0")), std::vector<ObjectId>{variationId(1)});
    EXPECT_EQ(files::idsOfList(read.at("variation").find("1")), std::vector<ObjectId>{variationId(3)});
    // The third counter was stored as -5; as an unsigned 32-bit number that is 4294967296 - 5 =
    // 4294967291.
    EXPECT_EQ(read.at("history").find("kTTLCheck")->number(), 4294967291.0);

    // Memory is changed away from the saved state, so the checks after the load cannot pass on
    // leftovers.
    setVariationFlag(a, false);
    setTTLCounter(a, 0, 0);
    mv.loadDataAtPath(file.string());
    EXPECT_TRUE(files::isVariationObj(a));
    EXPECT_EQ(getTtlChecks(a), 12u);
    mv.saveDataToPath(file.string());
    // Equal bytes after a load and a second save mean that loading lost nothing and that the
    // archive is written in a stable order.
    EXPECT_EQ(bytesOf(file), first);
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << "no temporary file stays";
}

TEST_F(VariationTest, DamagedFilesChangeNothing) {
    const fs::path p = program();
    const fs::path file = folderOf(p) / "P_V1";
    fs::create_directories(file.parent_path());
    OBJ** a = object(kSideA, variationId(1));
    ASSERT_TRUE(files::writeVariationArchive(
        file,
        Dict{{"version", Value(0)},
             {"variation", Value(Dict{{"0", Value(Array{variationIdValue(variationId(1))})}})}},
        true));
    const auto good = bytesOf(file);

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> damaged;
    // Cuts at 0, 3, 6 and so on, beginning with an empty file. A step of 3 keeps the number of
    // cases down.
    for (std::size_t n = 0; n < good.size(); n += 3)
        damaged.emplace_back("cut at " + std::to_string(n),
                             std::vector<std::uint8_t>(good.begin(), good.begin() + n));
    // The match is by byte value, so it may also hit bytes that are no length. For a real one, 16
    // becomes 127: the id then claims far more bytes than it has.
    for (std::size_t at = 0; at < good.size(); ++at) {
        if (good[at] != 16 && good[at] != 0x81 && good[at] != 0x82) continue; // length words and their tags
        auto bad = good;
        bad[at] = 0x7F;
        damaged.emplace_back("length at " + std::to_string(at), bad);
    }
    {
        auto bad = good;
        const std::string cls = "NSDictionary";
        auto it = std::search(bad.begin(), bad.end(), cls.begin(), cls.end());
        ASSERT_NE(it, bad.end());
        *(it + 2) = 'X'; // NSXictionary: a class no reader knows
        damaged.emplace_back("unknown class", bad);
    }

    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        // A damaged file that still parses may change the object or the current path, so each case
        // starts from the same state.
        setTTLCounter(a, 70, 7);
        setVariationFlag(a, false);
        files::gVariationFilePath.reset();
        {
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const auto before = bytesOf(file);
        // Decides which expectations hold. Some changed bytes still leave a readable archive, and
        // such a file may be applied; the promise that nothing changes covers files that cannot be
        // read, including that an update does not overwrite them.
        const auto parsed = files::readVariationArchive(file);
        mv.loadDataAtPath(file.string());
        mv.loadObjectDataAtPath(file.string());
        mv.updateObjectData(Dict{}, file.string());
        if (!parsed) {
            EXPECT_EQ(getTtlChecks(a), 70u);
            EXPECT_FALSE(files::isVariationObj(a));
            EXPECT_FALSE(files::gVariationFilePath);
            EXPECT_EQ(bytesOf(file), before);
        }
    }

    // A 15-byte id names no object.
    const ObjectId full = variationId(1);
    // The archive around this id is well formed, so the load goes through and it is the id's
    // length, 15 instead of 16, that keeps it from matching.
    const std::vector<std::uint8_t> shortId(full.begin(), full.end() - 1);
    ASSERT_TRUE(files::writeVariationArchive(
        file, Dict{{"variation", Value(Dict{{"0", Value(Array{Value(Data{shortId})})}})}}, true));
    mv.loadDataAtPath(file.string());
    EXPECT_FALSE(files::isVariationObj(a));
}

TEST_F(VariationTest, UpdatingListsKeepsVersionAndHistory) {
    const fs::path p = program();
    const fs::path file = folderOf(p) / "P_V1";
    fs::create_directories(file.parent_path());
    const Dict history{{"kTTLPCB", Value(5)}};
    ASSERT_TRUE(
        files::writeVariationArchive(file, Dict{{"version", Value(0)}, {"history", Value(history)}}, true));
    upeddata = 0;
    // Only side "1" is given and the file has no lists yet. The result holds both keys, with an
    // empty array for "0", beside the untouched version and history.
    mv.updateObjectData(Dict{{"1", Value(Array{variationIdValue(variationId(9))})}}, file.string());
    const Dict read = files::readVariationArchive(file).value();
    EXPECT_EQ(read.at("history"), Value(history));
    EXPECT_EQ(read.at("version"), Value(0));
    EXPECT_EQ(read.at("variation"),
              Value(Dict{{"0", Value(Array{})}, {"1", Value(Array{variationIdValue(variationId(9))})}}));
    EXPECT_EQ(upeddata, 1);
    EXPECT_TRUE(mv.isEdited());
}

TEST_F(VariationTest, OpeningRecognisesVariationsAndProgramsWithAMaster) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    typedFile(folder / "P_V1");
    typedFile(folder / "Q_V1"); // names another program

    FSSpec file{}, prog{};
    ASSERT_EQ(fm::makeSpec(folder / "P_V1", &file), noErr);
    // The program is found from the folder and the file's prefix: "P_V1" inside "P_mvf" leads to
    // "P". In the Q_V1 case below the two disagree and the answer is 0.
    EXPECT_EQ(files::isVariationFile(&file, &prog), 1);
    EXPECT_EQ(fm::pathOf(prog), p);
    EXPECT_EQ(fm::pathOf(file), folder / "P_V1");

    ASSERT_EQ(fm::makeSpec(folder / "Q_V1", &file), noErr);
    EXPECT_EQ(files::isVariationFile(&file, &prog), 0);

    // The program itself: only once its folder holds a master (a legacy one is renamed).
    ASSERT_EQ(fm::makeSpec(p, &file), noErr);
    EXPECT_EQ(files::isVariationFile(&file, &prog), 0);
    typedFile(folder / "master.mvf", 0, 0);
    // The first spec is read and written: it goes in naming the program and comes back naming the
    // renamed master, while the second receives the program. Callers must not expect it to keep
    // its value.
    EXPECT_EQ(files::isVariationFile(&file, &prog), 1);
    EXPECT_EQ(fm::pathOf(prog), p);
    EXPECT_EQ(fm::pathOf(file), folder / "parameter");
}

TEST_F(VariationTest, LoadingMakesTheMasterOnceThenSavingWritesTheCurrentVariation) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    OBJ** a = object(kSideA, variationId(1));
    setTTLCounter(a, 70, 7);
    typedFile(folder / "P_V1");

    FSSpec v1{};
    ASSERT_EQ(fm::makeSpec(folder / "P_V1", &v1), noErr);
    files::loadVariationFile(&v1);
    ASSERT_TRUE(fs::exists(folder / "parameter"));
    const Dict master = files::readVariationArchive(folder / "parameter").value();
    EXPECT_EQ(master.size(), 1u) << "the master holds the history alone";
    EXPECT_EQ(codesOf(folder / "parameter"), std::make_pair(OSType(0), OSType(0)));
    // P_V1 was made with a version and nothing else, so loading it clears the 70 set above.
    EXPECT_EQ(getTtlChecks(a), 0u) << "the variation's own history (none) applies";
    const auto masterBytes = bytesOf(folder / "parameter");

    setVariationFlag(a, true);
    files::saveVariationFile(&gFs, &gFs);
    EXPECT_EQ(files::idsOfList(files::readVariationArchive(folder / "P_V1")->at("variation").find("0")),
              std::vector<ObjectId>{variationId(1)});
    EXPECT_EQ(bytesOf(folder / "parameter"), masterBytes);

    // Without a current variation the existing master takes the save.
    files::closeVariationFile();
    setTTLCounter(a, 33, 3);
    // Same call as before, other target: the current variation is written if there is one,
    // otherwise the master. The 33 is read from side "0", first object.
    files::saveVariationFile(&gFs, &gFs);
    const Dict saved = files::readVariationArchive(folder / "parameter").value();
    EXPECT_EQ(saved.at("history").find("0")->array()->at(0).find("totalCheck")->number(), 33.0);
    EXPECT_FALSE(files::gVariationFilePath) << "the master never becomes current";
}

TEST_F(VariationTest, SavingWithoutFolderWritesNothing) {
    const fs::path p = program();
    object(kSideA, variationId(1));
    // The program has no variation folder, and saving does not create one; makeVariationFilePath
    // does that.
    files::saveVariationFile(&gFs, &gFs);
    EXPECT_FALSE(fs::exists(folderOf(p)));
}

TEST_F(VariationTest, SaveAsReplacesTheTargetFolderWithARenamedCopy) {
    const fs::path oldProgram = program("P");
    const fs::path oldFolder = folderOf(oldProgram);
    typedFile(oldFolder / "P_V1");
    typedFile(oldFolder / "P_V2");
    ASSERT_TRUE(files::writeVariationArchive(oldFolder / "parameter", Dict{}, false));
    const fs::path target = dir() / "R";
    std::ofstream(target) << "program";
    typedFile(folderOf(target) / "R_stale");
    // The current variation lies in the old folder, so the copy also has to move this path to the
    // renamed file, from P_V2 to R_V2.
    files::gVariationFilePath = (oldFolder / "P_V2").string();

    EXPECT_TRUE(mv.copyInspectionFileFrom(oldProgram.c_str(), target.c_str()));
    std::vector<std::string> inTarget;
    for (const auto& e : fs::directory_iterator(folderOf(target)))
        inTarget.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before comparing. Capital "R" sorts
    // before the small "p" of "parameter".
    std::sort(inTarget.begin(), inTarget.end());
    EXPECT_EQ(inTarget, (std::vector<std::string>{"R_V1", "R_V2", "parameter"}));
    EXPECT_EQ(codesOf(folderOf(target) / "R_V1"),
              std::make_pair(kVariationFileType, files::kVariationCreator));
    EXPECT_EQ(files::gVariationFilePath, (folderOf(target) / "R_V2").string());
    EXPECT_TRUE(fs::exists(oldFolder / "P_V1")) << "the old folder stays";

    // A program without a folder leaves an existing target alone.
    const fs::path bare = dir() / "S";
    std::ofstream(bare) << "program";
    EXPECT_FALSE(mv.copyInspectionFileFrom(bare.c_str(), target.c_str()));
    EXPECT_TRUE(fs::exists(folderOf(target) / "R_V1"));
    // Copying a program onto itself is refused. The target folder gets replaced, and here it is
    // also the source.
    EXPECT_FALSE(mv.copyInspectionFileFrom(target.c_str(), target.c_str()));
}

TEST_F(VariationTest, SwappingSidesTwiceLeavesEveryFileAsItWas) {
    const fs::path p = program();
    const fs::path folder = folderOf(p);
    fs::create_directories(folder);
    Dict history;
    // Gives the counters the distinct values 1 to 8, so a swapped pair can be recognised by its
    // numbers.
    for (std::size_t i = 0; i < 8; ++i) history[files::kHistoryCounterKeys[i]] = Value(int(i + 1));
    history["0"] =
        Value(Array{Value(Dict{{"objectID", variationIdValue(variationId(1))}, {"totalCheck", Value(4)}})});
    const Dict one{{"version", Value(0)},
                   {"history", Value(history)},
                   {"variation", Value(Dict{{"0", Value(Array{variationIdValue(variationId(1))})},
                                            {"1", Value(Array{})}})}};
    // Has no version, no history and no list for "0". The swap must not add what is missing, or
    // the bytes would differ after the second swap.
    const Dict two{{"variation", Value(Dict{{"1", Value(Array{variationIdValue(variationId(2))})}})}};
    ASSERT_TRUE(files::writeVariationArchive(folder / "P_V1", one, true));
    ASSERT_TRUE(files::writeVariationArchive(folder / "P_V2", two, true));
    ASSERT_TRUE(files::writeVariationArchive(folder / "parameter", Dict{{"history", Value(history)}}, false));
    const auto v1 = bytesOf(folder / "P_V1"), v2 = bytesOf(folder / "P_V2"),
               master = bytesOf(folder / "parameter");

    files::swapValicationData();
    const Dict swapped = files::readVariationArchive(folder / "P_V1").value();
    // This is the first counter, written as 1. It now holds 2, the value of its neighbour:
    // counters trade places in pairs, one for each side.
    EXPECT_EQ(*swapped.at("history").find("kTTLPCB"), Value(2));
    EXPECT_EQ(*swapped.at("history").find("kTTLBadPCB2"), Value(7));
    // The object list moves from "0" to "1" and its old key disappears; no empty list is left in
    // its place.
    EXPECT_FALSE(swapped.at("history").find("0"));
    EXPECT_TRUE(swapped.at("history").find("1"));
    EXPECT_EQ(files::idsOfList(swapped.at("variation").find("1")), std::vector<ObjectId>{variationId(1)});
    EXPECT_EQ(files::idsOfList(files::readVariationArchive(folder / "P_V2")->at("variation").find("0")),
              std::vector<ObjectId>{variationId(2)});
    EXPECT_EQ(bytesOf(folder / "parameter"), master) << "the master is no variation";

    files::swapValicationData();
    EXPECT_EQ(bytesOf(folder / "P_V1"), v1);
    EXPECT_EQ(bytesOf(folder / "P_V2"), v2);
}

TEST_F(VariationTest, NewVariationPathMakesFolderAndFileAndRefusesSeparators) {
    const fs::path p = program();
    const auto path = mv.makeVariationFilePath("V1");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (folderOf(p) / "P_V1").string());
    EXPECT_EQ(files::readVariationArchive(*path), (Dict{{"version", Value(0)}}));
    EXPECT_EQ(codesOf(*path), std::make_pair(kVariationFileType, files::kVariationCreator));
    for (const char* bad : {"", "../x", "a/b"}) EXPECT_FALSE(mv.makeVariationFilePath(bad)) << bad;
    EXPECT_FALSE(fs::exists(dir() / "x"));
    // An empty spec names no program, so there is no folder to build a path from and the result is
    // nullopt.
    gFs = FSSpec{};
    EXPECT_FALSE(mv.makeVariationFilePath("V2")) << "no program";
}

TEST_F(VariationTest, TogglingFollowsTheReferenceObject) {
    SideScope scope(kSideA);
    OBJ** a = object(kSideA, variationId(1));
    OBJ** b = object(kSideA, variationId(2));
    OBJ** c = object(kSideA, variationId(3));
    (**a).flags |= kObjFlagSelected;
    (**b).flags |= kObjFlagSelected;
    setVariationFlag(b, true);
    // The reference object decides for the whole selection. It is unflagged, so the new state is
    // "on" for each selected object, and b, already flagged, stays on instead of flipping. The
    // second call finds it flagged and turns both off.
    mv.toggleVariationFlagOfSelObj(a);
    EXPECT_TRUE(files::isVariationObj(a));
    EXPECT_TRUE(files::isVariationObj(b));
    EXPECT_FALSE(files::isVariationObj(c)) << "not selected";
    mv.toggleVariationFlagOfSelObj(a);
    EXPECT_FALSE(files::isVariationObj(a));
    EXPECT_FALSE(files::isVariationObj(b));
    EXPECT_TRUE(mv.isEdited());
}

TEST_F(VariationTest, LineNetworkNamesFitAndStayUnique) {
    const fs::path p = program("P");
    const fs::path folder = folderOf(p);
    // The long names are 62 and 63 bytes and differ in the last byte only, so cutting them to
    // length would make them equal.
    const std::string longA = "P_" + std::string(60, 'a');
    const std::string longB = "P_" + std::string(60, 'a') + "b";
    typedFile(folder / longA);
    typedFile(folder / longB);
    const std::string blocker = "P_" + std::string(44, 'a') + "~1"; // the first short form, taken
    typedFile(folder / blocker);
    typedFile(folder / "P_short");

    std::vector<std::string> shortNames;
    for (const auto& name : {longA, longB}) {
        // The short name is worked out from the current path, so each file is made current in
        // turn. The folder's other names matter too: the blocker already occupies one short form.
        files::gVariationFilePath = (folder / name).string();
        const auto lan = mv.variationFileNameForLan();
        ASSERT_TRUE(lan);
        EXPECT_LE(lan->size(), files::kLanNameBytes);
        shortNames.push_back(*lan);
    }
    EXPECT_NE(shortNames[0], shortNames[1]);
    EXPECT_NE(shortNames[0], blocker);
    EXPECT_NE(shortNames[1], blocker);
    files::gVariationFilePath = (folder / "P_short").string();
    // A name that fits is passed on unchanged.
    EXPECT_EQ(mv.variationFileNameForLan(), "P_short");
    files::gVariationFilePath.reset();
    EXPECT_FALSE(mv.variationFileNameForLan());
}

} // namespace
} // namespace q7n::test
