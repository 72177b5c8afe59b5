/*
 * Checks where the program's folders lie, both under a test root and, with no root, under the
 * user's home as the desktop's user-dirs setting names it. Lookups go through path() for a known
 * folder and mapPath() for a path spelled as the system spells it, and the two must agree.
 * userDirFromSettings() parses the setting from plain text, so its cases need no files or
 * environment. The other tests change process-wide state, so a changed root, variable or settings
 * file needs a reset before the next lookup.
 */
#include <gtest/gtest.h>

#include "platform/system/folders.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {
using q7n::folders::Folder;

using q7n::test::ScopedEnv;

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
    // Nothing here makes the folders, so the directory check also demands that they exist once
    // path() has answered.
    for (const auto& c : cases) {
        auto p = q7n::folders::path(c.folder);
        EXPECT_EQ(p, r / c.below);
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
    }
}

// A path is moved by its leading folder and the rest is kept: "/tmp/velkoraShareMem1" becomes the
// root plus "tmp/velkoraShareMem1". A path under none of the known folders comes back as it was,
// and a trailing slash survives.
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

TEST(Folders, UserDirsSettingNamesDocumentsAndPictures) {
    // Handed in as an argument, so $HOME in the text stands for this folder whatever the HOME
    // variable of the test run says.
    const std::filesystem::path home = "/home/mika";
    struct Case {
        const char* what;
        const char* settings;
        std::optional<std::filesystem::path> documents;
    } cases[] = {
        {"as the desktop writes it",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Työpöytä\"\nXDG_DOCUMENTS_DIR=\"$HOME/Asiakirjat\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Kuvat\"\n",
         home / "Asiakirjat"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/aoi/docs/\"\n", "/srv/aoi/docs"},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"unquoted, blanks around, CRLF", "  XDG_DOCUMENTS_DIR=$HOME/Docs \r\n", home / "Docs"},
        {"the last line counts", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"", home / "B"},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt},
        {"another key only", "XDG_DOCUMENTS_DIRS=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/M\"\n", std::nullopt},
        {"relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", std::nullopt},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n", std::nullopt},
        {"unclosed quote", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", std::nullopt},
        {"garbled line before a good one", "XDG_DOCUMENTS_DIR\"=\n\x01\xff\nXDG_DOCUMENTS_DIR=\"$HOME/D\"\n",
         home / "D"},
        {"garbled line after a good one", "XDG_DOCUMENTS_DIR=\"$HOME/D\"\nXDG_DOCUMENTS_DIR=\"$HOME/`x`\"\n",
         home / "D"},
        {"empty file", "", std::nullopt},
    };
    // No value means the text names no usable folder. A line that can't be read neither stops the
    // parse nor cancels an earlier good one: with $HOME/D followed by a line holding backquotes,
    // the answer stays /home/mika/D.
    for (const auto& c : cases)
        EXPECT_EQ(q7n::folders::userDirFromSettings(c.settings, "XDG_DOCUMENTS_DIR", home), c.documents)
            << c.what;
}

TEST(Folders, WithoutRootDocumentsAndPicturesFollowTheUserDirsSetting) {
    q7n::test::TempRoot scratch; // only a folder to play the user's home in
    const std::filesystem::path home = scratch.path() / "home";
    const std::filesystem::path config = scratch.path() / "config";
    std::filesystem::create_directories(config);
    // With a root in force the folders would lie under it, and neither HOME nor the setting would
    // decide.
    ScopedEnv noRoot("Q7N_ROOT", nullptr);
    ScopedEnv homeVar("HOME", home.c_str());
    ScopedEnv configVar("XDG_CONFIG_HOME", config.c_str());
    // Runs on leaving the test by any path, so folders found under this scratch home do not carry
    // over to later tests in the same process.
    struct Reset {
        ~Reset() { q7n::folders::reset(); }
    } resetOnEveryWayOut;

    // No setting: the English names below home.
    q7n::folders::reset();
    EXPECT_EQ(q7n::folders::path(Folder::Documents), home / "Documents");
    EXPECT_EQ(q7n::folders::path(Folder::Pictures), home / "Pictures");

    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the lookups read it. One folder is given through $HOME and the other as an absolute
    // path outside home.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                "XDG_PICTURES_DIR=\""
                                             << (scratch.path() / "Bilder").string() << "\"\n";
    // The lookups above were made before the settings file existed; after this the next ones must
    // take it into account.
    q7n::folders::reset();
    EXPECT_EQ(q7n::folders::path(Folder::Documents), home / "Dokumente");
    EXPECT_EQ(q7n::folders::path(Folder::Pictures), scratch.path() / "Bilder");
    // The English name in the path stands for the folder, not for a place below home, so the
    // setting moves it to Bilder too.
    EXPECT_EQ(q7n::folders::mapPath("~/Pictures/HistQ7NTemp/1.tiff"),
              scratch.path() / "Bilder/HistQ7NTemp/1.tiff");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Dokumente"));
}

TEST(Folders, ANewRootTakesEffectAfterReset) {
    // Kept outside the blocks because the paths are compared after both roots have gone.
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
