// The uuid dictionary file beside a program: applied to the stamps on loading, refused when too
// new, deleted on saving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "files/stamp_identity.h"
#include "files/tests/program_fixture.h"
#include "files/uuid_dict_file.h"

namespace q7n::test {
namespace {

using namespace q7n::obj;
using plist::Array;
using plist::Dict;
using plist::Value;

// Puts a small dictionary file next to a program path, builds stamps and the objects that use
// them, and runs the reader, the update, the deletion and a save over them. The fixture's helpers
// build the input and the tests compare uuids, time stamps, return values and what is left on
// disk. The update changes the shared object lists and the global upeddata, so a test that checks
// upeddata zeroes it beforehand.
constexpr const char* kFileUuidA = "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0";
constexpr const char* kFileUuidC = "c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0";
// 2012-01-01 00:00:00 UTC and 2015-06-01 00:00:00 UTC.
constexpr std::int64_t kDayA = 1325376000;
// Differs from kDayA, so a stamp dated from the whole file can be told from one dated by its own
// entry.
constexpr std::int64_t kCreated = 1433116800;

class UuidDictFileTest : public ProgramTest {
protected:
    std::filesystem::path program() const { return dir() / "Board"; }
    FSSpec programSpec() const {
        FSSpec spec{};
        q7n::fm::makeSpec(program(), &spec);
        return spec;
    }
    void writeCompanion(std::int64_t version) {
        Array entries;
        entries.emplace_back(Dict{
            {"stampName", Value("A")}, {"uuid", Value(kFileUuidA)}, {"M_Day", Value(dateOfUnix(kDayA))}});
        entries.emplace_back(Dict{{"stampName", Value("C")}, {"uuid", Value(kFileUuidC)}});
        // Second entry for the same name: the search stops at the first match, so this uuid must
        // not reach stamp A.
        entries.emplace_back(
            Dict{{"stampName", Value("A")}, {"uuid", Value("ffffffffffffffffffffffffffffffff")}});
        Dict file{{"uuidDict_FileVersion", Value(std::int64_t(version))},
                  {"uuidDict_CreateDate", Value(dateOfUnix(kCreated))},
                  {"uuidDict_Array", Value(std::move(entries))}};
        ASSERT_TRUE(plist::writeFile(dir() / "Board_DBDict", Value(std::move(file))));
    }
    static OBJ** namedStamp(const char* name, SInt16 number) {
        SideScope scope(kSideStamp);
        OBJ** o = newObj();
        (**o).stampNo = number;
        // One byte more than the name in a zero-filled block supplies the terminator that the copy
        // below leaves out.
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        return o;
    }
    // Tied to its stamp by the number alone, which is what the update compares when it hands uuids
    // on.
    static OBJ** user(long side, SInt16 number) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).stampNo = number;
        return o;
    }
};

TEST_F(UuidDictFileTest, StampsTakeTheirIdentityFromTheFileAndTheRestGetNewOnes) {
    writeCompanion(kUuidDictFileVersion);
    OBJ** a = namedStamp("A", 1);
    OBJ** b = namedStamp("B", 2);
    OBJ** c = namedStamp("C", 3);
    // Has a data handle like the others, but its group number makes the update pass over it.
    OBJ** grouped = namedStamp("G", 4);
    (**grouped).groupNo = 1;
    OBJ** usesA = user(kSideA, 1);
    OBJ** usesB1 = user(kSideA, 2);
    OBJ** usesB2 = user(kSideB, 2);
    upeddata = 0;
    const FSSpec spec = programSpec();
    // Counts new identities, not matches: A and C are in the file, G is skipped, and only B gets a
    // new one.
    EXPECT_EQ(updateUUIDFromDictFSSpec(&spec, getHeadObjSide(kSideStamp)), 1);
    EXPECT_EQ(uuidOf(a), kFileUuidA);
    EXPECT_EQ(timeStampOf(a), timeStampText(kDayA));
    EXPECT_EQ(uuidOf(c), kFileUuidC);
    // An entry without its own date takes the file's.
    EXPECT_EQ(timeStampOf(c), timeStampText(kCreated));
    ASSERT_EQ(uuidOf(b).size(), 32u);
    EXPECT_TRUE(isValidTimeStamp(b));
    EXPECT_EQ(uuidOf(usesB1), uuidOf(b));
    EXPECT_EQ(uuidOf(usesB2), uuidOf(b));
    // A's uuid from the file is handed on as well, because B's new identity makes the count
    // non-zero and the copy then covers every marked stamp.
    EXPECT_EQ(uuidOf(usesA), kFileUuidA);
    EXPECT_EQ(uuidOf(grouped), "");
    EXPECT_NE(upeddata, 0);
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) EXPECT_EQ((**o).refCon, 0);
}

TEST_F(UuidDictFileTest, ATooNewOrMissingFileChangesNothing) {
    OBJ** a = namedStamp("A", 1);
    const FSSpec spec = programSpec();
    Dict out;
    EXPECT_EQ(uuidDictFileRead::readDictFile(out, program().string()), -1);
    EXPECT_EQ(updateUUIDFromDictFSSpec(&spec, a), 0);
    writeCompanion(kUuidDictFileVersion + 1);
    EXPECT_EQ(uuidDictFileRead::readDictFile(out, program().string()), kUuidDictTooNew);
    upeddata = 0;
    // A has no uuid, yet a refused file ends the update before its loop over the stamps, so no new
    // identity is made either.
    EXPECT_EQ(updateUUIDFromDictFSSpec(&spec, a), 0);
    EXPECT_EQ(uuidOf(a), "");
    EXPECT_EQ(timeStampOf(a), "");
    EXPECT_EQ(upeddata, 0);
    std::ofstream(dir() / "Board_DBDict", std::ios::trunc) << "not a property list";
    EXPECT_EQ(uuidDictFileRead::readDictFile(out, program().string()), -1);
}

TEST_F(UuidDictFileTest, DeletingRemovesTheCompanionOnce) {
    writeCompanion(kUuidDictFileVersion);
    const FSSpec spec = programSpec();
    deleteDictFSSpec(&spec);
    EXPECT_FALSE(std::filesystem::exists(dir() / "Board_DBDict"));
    // Nothing is left to remove this time, and the call must still return normally.
    deleteDictFSSpec(&spec);
    EXPECT_FALSE(std::filesystem::exists(dir() / "Board_DBDict"));
}

TEST_F(UuidDictFileTest, ASaveRemovesTheCompanionFile) {
    const bool ownPrefs = !gPreH;
    // Lends the save a zero-filled preference record if there is none; it is released at the end
    // so the global is null again.
    if (ownPrefs) gPreH = NewHandleClear(kPrefersSize);
    namedStamp("A", 1);
    writeCompanion(kUuidDictFileVersion);
    FSSpec spec = programSpec();
    EXPECT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(program()));
    EXPECT_FALSE(std::filesystem::exists(dir() / "Board_DBDict"));
    EXPECT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    if (ownPrefs) {
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
}

// Only the last path component counts, and it must be longer than the suffix: a file named just
// _DBDict still gets one appended, and a folder name ending in it has no effect.
TEST_F(UuidDictFileTest, TheCompanionNameIsAppendedOnlyOnce) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/p/Board", "/p/Board_DBDict"},
        {"/p/Board_DBDict", "/p/Board_DBDict"},
        {"/p/_DBDict", "/p/_DBDict_DBDict"},
        {"/p_DBDict/Board", "/p_DBDict/Board_DBDict"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeSubPrefixFilename(c.path, "_DBDict"), c.expected) << c.path;
}

} // namespace
} // namespace q7n::test
