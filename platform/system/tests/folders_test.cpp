#include <gtest/gtest.h>

#include "platform/system/folders.h"
#include "tests/support/test_support.h"

namespace {
using q7n::folders::Folder;

TEST(Folders, EverythingLivesUnderTheRoot) {
    q7n::test::TempRoot root;
    const auto& r = root.path();
    struct Case {
        Folder folder;
        const char* below;
    } cases[] = {
        {Folder::Logs, "Library/Logs"},   {Folder::ApplicationSupport, "Library/Application Support"},
        {Folder::Documents, "Documents"}, {Folder::UsersShared, "Users/Shared"},
        {Folder::Temporary, "tmp"},       {Folder::Pictures, "Pictures"},
    };
    for (const auto& c : cases) {
        auto p = q7n::folders::path(c.folder);
        EXPECT_EQ(p, r / c.below);
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
    }
}

TEST(Folders, SystemPathsMapIntoTheRoot) {
    q7n::test::TempRoot root;
    const auto& r = root.path();
    struct Case {
        const char* system;
        std::filesystem::path expected;
    } cases[] = {
        {"~/Library/Application Support/velkora_AOI/Q7N.plist",
         r / "Library/Application Support/velkora_AOI/Q7N.plist"},
        {"/Users/Shared/FlexFlow/Settings.plist", r / "Users/Shared/FlexFlow/Settings.plist"},
        {"/Users/Shared/BTQ/", r / "Users/Shared/BTQ/"},
        {"/tmp/velkoraShareMem1", r / "tmp/velkoraShareMem1"},
        {"/Users/Shared", r / "Users/Shared"},
        {"~/Pictures/HistQ7NTemp/R1_5_2/42.tiff", r / "Pictures/HistQ7NTemp/R1_5_2/42.tiff"},
        {"/Users/SharedX/a", "/Users/SharedX/a"}, // only whole folder names match
        {"/usr/lib/x", "/usr/lib/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(q7n::folders::mapPath(c.system), c.expected) << c.system;
}

TEST(Folders, ANewRootTakesEffectAfterReset) {
    std::filesystem::path first, second;
    {
        q7n::test::TempRoot a;
        first = q7n::folders::path(Folder::Logs);
    }
    {
        q7n::test::TempRoot b;
        second = q7n::folders::path(Folder::Logs);
    }
    EXPECT_NE(first, second);
}

} // namespace
