// Model variations through the program loader and writer: opening a program applies its master, opening a
// variation applies it to its program, and a save writes the flags back into the current variation (under a
// new name, into a copied folder).
#include <gtest/gtest.h>

#include "files/model_variation.h"
#include "files/tests/program_fixture.h"
#include "files/tests/variation_ids.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using files::ObjectId;
using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

class VariationLoadTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (!hasXattrs()) GTEST_SKIP() << "the file system keeps no extended attributes";
        usePreferenceRecord();
        // The program: one object on each board side, with ids, saved.
        OBJ** a = fullObject(kSideA, 1);
        OBJ** b = fullObject(kSideB, 1);
        fullObject(kSideStamp, 1);
        std::memcpy((**a).objId, variationId(1).data(), 16);
        std::memcpy((**b).objId, variationId(2).data(), 16);
        programSpec = writeFile("prog", image(), kProgramTypeQ7D5);
        clearProgram();

        const fs::path folder = dir() / "prog_mvf";
        fs::create_directories(folder);
        Dict history{{"0", Value(Array{Value(Dict{{"objectID", variationIdValue(variationId(1))},
                                                  {"totalCheck", Value(40)}})})}};
        ASSERT_TRUE(
            files::writeVariationArchive(folder / "parameter", Dict{{"history", Value(history)}}, false));
        ASSERT_TRUE(files::writeVariationArchive(
            folder / "prog_V1",
            Dict{{"version", Value(0)},
                 {"variation", Value(Dict{{"1", Value(Array{variationIdValue(variationId(2))})}})}},
            true));
        ASSERT_EQ(fm::makeSpec(folder / "prog_V1", &variationSpec), noErr);
    }
    void TearDown() override {
        clearProgram();
        ProgramTest::TearDown();
    }

    FSSpec programSpec{};
    FSSpec variationSpec{};
};

TEST_F(VariationLoadTest, OpeningTheProgramAppliesItsMaster) {
    FSSpec spec = programSpec;
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    ASSERT_EQ(count(kSideA), 1);
    EXPECT_EQ(getTtlChecks(getHeadObjSide(kSideA)), 40u);
    EXPECT_FALSE(files::gVariationFilePath);
    EXPECT_EQ(fromPascal(gFs.name), "prog");
}

TEST_F(VariationLoadTest, OpeningAVariationLoadsItsProgramAndSavingWritesItBack) {
    FSSpec spec = variationSpec;
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    EXPECT_EQ(fromPascal(gFs.name), "prog");
    ASSERT_EQ(count(kSideB), 1);
    OBJ** a = getHeadObjSide(kSideA);
    OBJ** b = getHeadObjSide(kSideB);
    EXPECT_TRUE(files::isVariationObj(b));
    EXPECT_FALSE(files::isVariationObj(a));
    EXPECT_EQ(files::gVariationFilePath, (dir() / "prog_mvf" / "prog_V1").string());

    // A save writes the flags into the current variation.
    files::setVariationFlag(a, true);
    ASSERT_EQ(doSaveSub(nullptr, &gFs, 0), 1);
    const fs::path v1 = dir() / "prog_mvf" / "prog_V1";
    const Dict saved = files::readVariationArchive(v1).value();
    EXPECT_EQ(files::idsOfList(saved.at("variation").find("0")), std::vector<ObjectId>{variationId(1)});
    EXPECT_EQ(files::idsOfList(saved.at("variation").find("1")), std::vector<ObjectId>{variationId(2)});

    // Saved under a new name: the folder is copied and the current variation follows it.
    files::setVariationFlag(a, false);
    // (The writer's call after the new file is written, with the old and the new file.)
    const FSSpec renamed = writeFile("copy", image(), kProgramTypeQ7D5);
    files::saveVariationFile(&programSpec, &renamed);
    const fs::path copied = dir() / "copy_mvf" / "copy_V1";
    EXPECT_EQ(files::gVariationFilePath, copied.string());
    ASSERT_TRUE(fs::exists(copied));
    EXPECT_TRUE(files::idsOfList(files::readVariationArchive(copied)->at("variation").find("0")).empty());
    EXPECT_EQ(files::readVariationArchive(v1), saved) << "the old program's variation stays as it was";
}

} // namespace
} // namespace q7n::test
