// Saving: whether a file may be written, and the save panel that creates a new file with its codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/system/hooks.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/save_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
constexpr OSType kQ7D5 = FOUR_CHAR_CODE("Q7D5");
constexpr OSType kQ7N4 = FOUR_CHAR_CODE("Q7N4");
using q7n::hooks::Hooks;
using q7n::ui::UtilityHooks;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

FSSpec specOf(const fs::path& p) {
    FSSpec spec{};
    q7n::fm::makeSpec(p, &spec);
    return spec;
}

TEST(NewGetSaveFileName, ProposesANameAndCreatesANewFileWithItsCodes) {
    q7n::test::TempRoot root;
    Hooks<UtilityHooks>::Scoped scoped;
    std::string proposed;
    fs::path answer;
    Hooks<UtilityHooks>::get().chooseDestination = [&](const std::string& name) {
        proposed = name;
        return answer.empty() ? std::optional<fs::path>() : std::optional<fs::path>(answer);
    };

    // An FSSpec of a file not yet written proposes its own name; cancelling chooses nothing.
    FSSpec spec = specOf(root.path() / "Line A.q7");
    EXPECT_EQ(newGetSaveFileName(&spec, long(kQ7N4), long(kQ7D5)), 0);
    EXPECT_EQ(proposed, "Line A.q7");

    answer = root.path() / "new name";
    ASSERT_EQ(newGetSaveFileName(&spec, long(kQ7N4), long(kQ7D5)), 1);
    EXPECT_EQ(q7n::fm::pathOf(spec), answer);
    const std::int32_t one = 1;
    EXPECT_EQ(readAll(answer), std::string(reinterpret_cast<const char*>(&one), 4));
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, kQ7D5);
    EXPECT_EQ(info.fdCreator, kQ7N4);

    // An existing file proposes its name cut to 50 characters, and choosing it leaves it as it is.
    const std::string longName = std::string(48, 'x') + "éüz.q7";
    { std::ofstream(root.path() / longName) << "kept"; }
    FSSpec existing = specOf(root.path() / longName);
    answer = root.path() / longName;
    ASSERT_EQ(newGetSaveFileName(&existing, long(kQ7N4), long(FOUR_CHAR_CODE("Q7D6"))), 1);
    EXPECT_EQ(proposed, std::string(48, 'x') + "éü");
    EXPECT_EQ(readAll(answer), "kept");

    // A folder that does not exist gives nothing.
    answer = root.path() / "absent" / "f";
    EXPECT_EQ(newGetSaveFileName(&spec, long(kQ7N4), long(kQ7D5)), 0);
}

TEST(IsWritableFile, FollowsThePermissionOfTheFullPath) {
    q7n::test::TempRoot root;
    const fs::path file = root.path() / "prog";
    { std::ofstream(file) << "x"; }
    EXPECT_EQ(isWritableFile(specOf(file)), 1);
    ::chmod(file.c_str(), 0444);
    if (::geteuid() != 0) { // root may write any file
        EXPECT_EQ(isWritableFile(specOf(file)), 0);
    }
    // No full path: a file not yet written may be written.
    EXPECT_EQ(isWritableFile(specOf(root.path() / "none")), 1);
    EXPECT_EQ(isWritableFile(FSSpec{}), 1);
}

} // namespace
