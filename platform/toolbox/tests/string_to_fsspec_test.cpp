// Paths to FSSpecs: a file still to be made is accepted where its folder exists, a
// missing or non-folder parent is refused with its console line.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/log/debug_log.h"
#include "platform/toolbox/file_wrappers.h"
#include "tests/support/test_support.h"

namespace {

// Checks the path conversion by its return code, by the spec it fills in and by the text it logs.
// Each test works in its own temporary root, where it creates the folders and files it needs.
// specLog closes the debug log before it reads the file, so a test calls it after the conversion
// whose message it wants.
std::string specLog(const q7n::test::TempRoot& root) {
    Debug_Close();
    std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StringToFSSpecTest, ExistingFolderGivesTheFSSpecWhetherOrNotTheFileExists) {
    q7n::test::TempRoot root;
    const auto folder = root.path() / "out";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "there.txt") << "x"; }
    // The first name is a file on disk and the second is not; both must give the same kind of
    // result.
    for (const char* name : {"there.txt", "Config.TXT"}) {
        SCOPED_TRACE(name);
        FSSpec spec{};
        ASSERT_EQ(stringToFSSpec((folder / name).c_str(), &spec), 0);
        // The name is a Pascal string: a length byte, then the text.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), name);
        const auto path = q7n::fm::pathOf(spec);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, folder / name);
    }
}

TEST(StringToFSSpecTest, MissingOrFileParentIsRefusedWithItsConsoleLine) {
    q7n::test::TempRoot root;
    { std::ofstream(root.path() / "plain") << "x"; }
    FSSpec spec{};
    EXPECT_EQ(stringToFSSpec((root.path() / "missing" / "Config.TXT").c_str(), &spec), -1);
    EXPECT_NE(specLog(root).find("FSPathMakeRef:Error!("), std::string::npos);
    // The parent exists here but is a plain file, so it cannot hold the name.
    EXPECT_EQ(stringToFSSpec((root.path() / "plain" / "Config.TXT").c_str(), &spec), -1);
    EXPECT_EQ(stringToFSSpec((root.path() / std::string(70, 'n')).c_str(), &spec), -1);
    EXPECT_NE(specLog(root).find("FSMakeFSSpec:Error("), std::string::npos) << "a name longer than 63 bytes";
    EXPECT_EQ(stringToFSSpec("", &spec), -1);
    EXPECT_EQ(stringToFSSpec(nullptr, &spec), -1);
}

} // namespace
