// Finding program files, the search window's choices, launching applications and zipping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <thread>
#include <vector>

#include "platform/cocoa/desktop_launch.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/user_defaults.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using q7n::hooks::Hooks;
using namespace q7n::cocoa;

// An output stream does not create folders, so the parents come first. The temporary stream closes
// at the end of its statement, so the bytes are written before the caller goes on.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that is missing or cannot be opened reads as an empty string, so callers see a failed
// comparison and not an exception.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The attribute holds the four-character type followed by four fixed bytes. The file must exist
// before it can be tagged, and type must have at least four characters because exactly four are
// copied.
void setType(const fs::path& p, const std::string& type) {
    unsigned char info[8];
    std::memcpy(info, type.data(), 4);
    std::memcpy(info + 4, "Q7N4", 4);
    ASSERT_EQ(::setxattr(p.c_str(), "user.finderinfo", info, sizeof info, 0), 0);
}

// Looks up to 500 times with 10 ms between looks, so it gives up after roughly five seconds. The
// last call catches a condition that came true during the final sleep.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A search window whose modal run answers as the operator would.
class ScriptedWindow final : public FindQ7NFileWindow {
public:
    // Kept outside the window so that a test can set the answers before the window exists and read
    // the results after it is gone.
    struct State {
        std::string title;
        int reloads = 0;
        int selected = -1;
        int answer = 2;
        bool doubleClick = false;
        bool orderedOut = false;
        std::vector<std::string> shownRows;
    };
    explicit ScriptedWindow(State& s) : s_(s) {}
    void setTitleText(const std::string& text) override { s_.title = text; }
    void setDataSource(MyTableViewController* source) override { source_ = source; }
    // Reads the rows back through the data source, as a real table would, so shownRows holds what
    // the operator would see. setDataSource must have been called before this.
    void reloadData() override {
        ++s_.reloads;
        s_.shownRows.clear();
        for (int r = 0; r < source_->numberOfRowsInTableView(); ++r)
            s_.shownRows.push_back(source_->objectValueForTableColumn("PATH", r));
    }
    int selectedRow() const override { return s_.selected; }
    int runModal() override {
        // Cleared first so that an answer from an earlier run cannot be returned again. For a
        // double click nothing here sets the code: the source's action has to come back through
        // stopModal before it returns, and if it does not, the run answers 0.
        stopped_ = 0;
        if (s_.doubleClick)
            source_->dblClickAction();
        else
            stopped_ = s_.answer;
        return stopped_;
    }
    void stopModal(int code) override { stopped_ = code; }
    void orderOut() override { s_.orderedOut = true; }

private:
    State& s_;
    MyTableViewController* source_ = nullptr;
    int stopped_ = 0;
};

class ProgramSearch : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_.path() / "programs";
        // The setting is an array of folder paths, here with the one folder this test fills.
        q7n::UserDefaults::standard().set(
            kProgramSearchFoldersKey,
            q7n::plist::Value(q7n::plist::Array{q7n::plist::Value(folder_.string())}));
        hooks_.emplace();
        // A new window is made for each load, but they all report into window_, which the test
        // resets between runs.
        Hooks<DesktopHooks>::get().loadFindQ7NFileWindow = [this] {
            return std::unique_ptr<FindQ7NFileWindow>(std::make_unique<ScriptedWindow>(window_));
        };
        // Files without a Finder type: the reader of program files judges them by content.
        Hooks<DesktopHooks>::get().programFileType = [](const fs::path& p) {
            // Content starting with PROG counts as a searched type, and anything else gives 0, no
            // program file.
            return readFile(p).starts_with("PROG") ? FOUR_CHAR_CODE("Q7D5") : OSType(0);
        };
    }

    FSSpec specNamed(const char* name) {
        FSSpec spec{};
        // The name is a Pascal string: its length sits in the first byte and the characters follow
        // without a terminator.
        spec.name[0] = static_cast<unsigned char>(std::strlen(name));
        std::memcpy(spec.name + 1, name, spec.name[0]);
        return spec;
    }

    q7n::test::TempRoot root_;
    fs::path folder_;
    ScriptedWindow::State window_;
    // Declared last and so destroyed first, while window_, which the window hook uses through
    // this, is still alive.
    std::optional<Hooks<DesktopHooks>::Scoped> hooks_;
};

TEST_F(ProgramSearch, ListsOnlyProgramFilesOfTheSearchedTypesInNameOrder) {
    // This name fits the key, but its type is not a program type, so it has to stay out. The file
    // named other is the reverse: its type is searched, its name does not fit.
    writeFile(folder_ / "board.png", "\x89PNG....");
    setType(folder_ / "board.png", "PNGf");
    writeFile(folder_ / "sub" / "board", "x");
    setType(folder_ / "sub" / "board", "Q7D5");
    writeFile(folder_ / "Board.old", "x");
    setType(folder_ / "Board.old", "Q7D2");                  // an old program type the search leaves out
    writeFile(folder_ / "deep" / "er" / "BOARD.q7", "PROG"); // no Finder type: judged by content
    writeFile(folder_ / "other", "x");
    setType(folder_ / "other", "Q7D6");
    for (const char* t : {"Q7D3", "Q7D4", "Q7D6"}) {
        writeFile(folder_ / (std::string("board_") + t), "x");
        setType(folder_ / (std::string("board_") + t), t);
    }

    FindQ7NFile finder;
    finder.setSearchKey("board*");
    finder.search();
    // The order goes by file name, not by path, and capitals sort before small letters: BOARD.q7
    // comes ahead of board although both lie in different folders from the rest.
    const std::vector<std::string> expected = {
        (folder_ / "deep" / "er" / "BOARD.q7").string(),
        (folder_ / "sub" / "board").string(),
        (folder_ / "board_Q7D3").string(),
        (folder_ / "board_Q7D4").string(),
        (folder_ / "board_Q7D6").string(),
    };
    EXPECT_EQ(finder.results(), expected);

    // A key without wildcards names the whole file; a folder that does not exist adds nothing.
    q7n::UserDefaults::standard().set(
        kProgramSearchFoldersKey,
        q7n::plist::Value(q7n::plist::Array{q7n::plist::Value(folder_.string()),
                                            q7n::plist::Value((root_.path() / "missing").string())}));
    finder.setSearchKey("board");
    // A new search replaces the old results, so five entries become one. BOARD.q7 drops out
    // because the key now has to match its whole name.
    finder.search();
    EXPECT_EQ(finder.results(), std::vector<std::string>{(folder_ / "sub" / "board").string()});
}

TEST_F(ProgramSearch, ContentSearchAddsFilesWhoseTextHoldsTheKey) {
    writeFile(folder_ / "prog_a", "PROG with LINE7 inside");
    writeFile(folder_ / "prog_b", "PROG nothing");
    FindQ7NFile finder;
    // Neither file name matches the key, so the first search is empty. With the content flag set,
    // the small-letter key finds LINE7 in prog_a, so case is ignored in the text too.
    finder.setSearchKey("line7");
    finder.search();
    EXPECT_TRUE(finder.results().empty());
    finder._searchContent = true;
    finder.search();
    EXPECT_EQ(finder.results(), std::vector<std::string>{(folder_ / "prog_a").string()});
}

TEST_F(ProgramSearch, WindowChoicesFillOrEmptyTheFileSpec) {
    writeFile(folder_ / "a" / "line1", "x");
    setType(folder_ / "a" / "line1", "Q7D5");
    writeFile(folder_ / "b" / "line1", "x");
    setType(folder_ / "b" / "line1", "Q7D4");

    struct Case {
        const char* what;
        int answer;
        int selected;
        bool doubleClick;
        int code;
        const char* chosenFolder; // nullptr: the name is left empty
    };
    // Both files have the same name, so the chosen folder shows which row was taken: row 0 is a,
    // row 1 is b. OK without a selection still returns 1, so a caller has to look at the name, and
    // not just the code, to know whether a file was chosen. The answer in the double-click case is
    // not used.
    const Case cases[] = {
        {"cancel with a row selected", 2, 1, false, 2, nullptr},
        {"OK without a selection", 1, -1, false, 1, nullptr},
        {"OK on the second row", 1, 1, false, 1, "b"},
        {"double click on the first row", 0, 0, true, 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_ = {};
        window_.answer = c.answer;
        window_.selected = c.selected;
        window_.doubleClick = c.doubleClick;
        FindQ7NFile finder;
        // The finder makes itself the shared controller while it exists. It ends with each pass of
        // the loop, so after the loop there is none.
        ASSERT_EQ(FindQ7NFile::getSharedController(), &finder);
        FSSpec spec = specNamed("line1");
        EXPECT_EQ(finder.openFindQ7NFileWin(&spec), c.code);
        EXPECT_EQ(window_.title, "line1");
        EXPECT_EQ(window_.shownRows.size(), 2u);
        EXPECT_TRUE(window_.orderedOut);
        if (!c.chosenFolder) {
            // A length byte of 0 is the empty name.
            EXPECT_EQ(spec.name[0], 0);
            continue;
        }
        const auto path = q7n::fm::pathOf(spec);
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, folder_ / c.chosenFolder / "line1");
    }
    EXPECT_EQ(FindQ7NFile::getSharedController(), nullptr);
}

TEST_F(ProgramSearch, MissingWindowIsLoggedAndAnswersZero) {
    // Replaces the fixture's window with none, as when the window cannot be loaded.
    Hooks<DesktopHooks>::get().loadFindQ7NFileWindow = [] { return std::unique_ptr<FindQ7NFileWindow>(); };
    Debug_Close(); // the next line opens the log of this test's folder
    FindQ7NFile finder;
    FSSpec spec = specNamed("line1");
    EXPECT_EQ(finder.openFindQ7NFileWin(&spec), 0);
    // The length of line1 is still there: a window that fails to load leaves the spec alone,
    // whereas cancelling empties it.
    EXPECT_EQ(spec.name[0], 5);
    // Closes the log before it is read, so that the line just logged can be found in the file.
    Debug_Close();
    const std::string log = readFile(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
    EXPECT_NE(log.find("failed to load FindQ7NFile nib"), std::string::npos);
}

TEST(MyTableViewController, AnswersOnlyThePathColumnWithinItsRows) {
    MyTableViewController table(nullptr);
    EXPECT_EQ(table.numberOfRowsInTableView(), 0);
    EXPECT_EQ(table.objectValueForTableColumn("PATH", 0), "");
    table.setPathArray({"/a/x", "/b/y"});
    table.setPathArray(table.pathArray()); // its own array stays as it is
    EXPECT_EQ(table.numberOfRowsInTableView(), 2);
    EXPECT_EQ(table.objectValueForTableColumn("PATH", 1), "/b/y");
    EXPECT_EQ(table.objectValueForTableColumn("NAME", 1), "");
    // Two rows mean that 1 is the last valid index. One past it and below zero both give an empty
    // string.
    EXPECT_EQ(table.objectValueForTableColumn("PATH", 2), "");
    EXPECT_EQ(table.objectValueForTableColumn("PATH", -1), "");
    table.dblClickAction(); // no table, no shared finder: nothing happens
}

TEST(NameMatchesKey, WildcardsAndCase) {
    struct Case {
        const char* name;
        const char* key;
        bool match;
    };
    // A question mark stands for one character, the 1 in Board12, and an asterisk for a run of
    // them. Without wildcards the key must cover the whole name, and an empty key matches nothing.
    const Case cases[] = {
        {"Board1", "board1", true}, {"Board1", "board", false}, {"Board12", "board?2", true},
        {"xBoard", "*board", true}, {"Board", "", false},       {"a b;c", "a b;c", true},
    };
    for (const Case& c : cases) EXPECT_EQ(nameMatchesKey(c.name, c.key), c.match) << c.name << " " << c.key;
}

// A program that writes its arguments and its niceness, one a line, into the file named by
// $MARK_FILE.
fs::path writeRecorder(const fs::path& p) {
    // The text goes to a temporary name and is then renamed, since the tests wait just for the
    // mark to exist and could otherwise read a half-written file.
    writeFile(
        p, "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; echo nice=$(nice); } > \"$MARK_FILE.tmp\"\n"
           "mv \"$MARK_FILE.tmp\" \"$MARK_FILE\"\n");
    // The launching code has to execute this script, which needs the owner's execute permission.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

class Launching : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is set in this process so that the programs it starts inherit it and know
        // where to write.
        mark_ = root_.path() / "mark";
        ::setenv("MARK_FILE", mark_.c_str(), 1);
        q7n::res::setFolder(root_.path() / "res");
    }
    void TearDown() override {
        q7n::res::setFolder({});
        ::unsetenv("MARK_FILE");
    }
    // If the program never writes its mark, this returns an empty string after the wait runs out,
    // and the caller's comparison fails instead of hanging.
    std::string waitForMark() {
        waitFor([&] { return fs::exists(mark_); });
        return readFile(mark_);
    }

    q7n::test::TempRoot root_;
    fs::path mark_;
};

TEST_F(Launching, DocumentsPathsAndNames) {
    const fs::path app = writeRecorder(root_.path() / "bin" / "recorder");
    // The blank and the semicolon would break the name apart if it went through a shell. The
    // recorder prints one line per argument, so a split name would show up as extra lines.
    const fs::path doc = root_.path() / "my doc;x.txt";
    writeFile(doc, "text");

    // A missing document starts nothing.
    EXPECT_EQ(LaunchAPI(app.c_str(), nullptr, (root_.path() / "none.txt").c_str()), 0);
    // A missing application path gives 0.
    EXPECT_EQ(LaunchAPI("recorder", (root_.path() / "bin" / "absent").c_str(), nullptr), 0);

    // The document goes to the named application as one argument.
    EXPECT_EQ(LaunchAPI(app.c_str(), nullptr, doc.c_str()), 1);
    // Calling nice(0) changes nothing and returns the current niceness, which a child inherits, so
    // the expected text holds whatever niceness the tests run at.
    EXPECT_EQ(waitForMark(), doc.string() + "\nnice=" + std::to_string(::nice(0)) + "\n");
    // Without this the next wait would find the old mark at once and compare stale text.
    fs::remove(mark_);

    // Without a usable application the desktop's opener takes the document.
    const fs::path opener = writeRecorder(root_.path() / "bin" / "opener");
    auto& tools = desktopTools();
    // desktopTools returns the shared settings by reference, so a copy is kept and put back for
    // the tests that follow.
    const DesktopTools saved = tools;
    tools.opener = opener.string();
    EXPECT_EQ(LaunchAPI("NoSuchApplication", nullptr, doc.c_str()), 1);
    EXPECT_EQ(waitForMark(), doc.string() + "\nnice=" + std::to_string(::nice(0)) + "\n");
    tools = saved;
    fs::remove(mark_);

    // An application path starts it without arguments.
    EXPECT_EQ(LaunchAPI("recorder", app.c_str(), nullptr), 1);
    // The output has no argument line, just the niceness, which shows that nothing was passed
    // along.
    EXPECT_EQ(waitForMark(), "nice=" + std::to_string(::nice(0)) + "\n");

    // By name: found on the search path; a name nowhere on it is not started.
    EXPECT_EQ(LaunchAPI("NoSuchApplication", nullptr, nullptr), 0);
}

TEST_F(Launching, ANameThatNeverRunsEndsTheWaitAfterTenLooks) {
    const auto start = std::chrono::steady_clock::now();
    // The command true exits at once, so it can be started yet not be seen running. The launch
    // still counts as done and returns 1.
    EXPECT_EQ(LaunchAPI("true", nullptr, nullptr), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the launch really waited and the upper one that the wait ends.
    // Both are wide enough for a slow machine, and a steady clock is not moved by changes to the
    // system time.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST_F(Launching, ResourceAppsStartWithAndWithoutPriority) {
    // The resource folder holds no application yet, so both ways of starting it answer 0.
    EXPECT_EQ(launchMyResourceApp("Helper"), 0);
    EXPECT_EQ(launchMyResourceAppWithPriority("Helper", 5), 0);
    writeRecorder(resourceAppPath("Helper"));
    EXPECT_EQ(resourceAppPath("Helper"),
              (root_.path() / "res" / "Helper.app/Contents/MacOS/Helper").string());

    EXPECT_EQ(launchMyResourceApp("Helper"), 1);
    EXPECT_EQ(waitForMark(), "nice=" + std::to_string(::nice(0)) + "\n");
    fs::remove(mark_);
    EXPECT_EQ(launchMyResourceAppWithPriority("Helper", 5), 1);
    // The priority adds to the inherited niceness, and 19 is the ceiling: starting from 0 it gives
    // 5, starting from 17 it gives 19 and not 22.
    EXPECT_EQ(waitForMark(), "nice=" + std::to_string(std::min(::nice(0) + 5, 19)) + "\n");
    // The children are reaped: none of them stays behind as a zombie of this process.
    EXPECT_TRUE(waitFor([] {
        // The kernel lists children per thread, so the lists of all threads must be empty. An
        // exited child stays listed until it is waited for, and that may happen a little later,
        // hence the waiting.
        for (const auto& e : fs::directory_iterator("/proc/self/task")) {
            const std::string children = readFile(e.path() / "children");
            if (!children.empty()) return false;
        }
        return true;
    }));
}

TEST(ZipFileAtPath, NamesWithBlanksAndShellCharactersAreArchivedAsThey_Are) {
    q7n::test::TempRoot root;
    const fs::path folder = root.path() / "work dir";
    struct Case {
        const char* item;
        const char* archive;
    };
    // Passed through a shell, the first two items and the second archive name would run touch. The
    // third item begins with a dash and could be taken for an option.
    const Case cases[] = {
        {"a b;touch pwned", "out one.zip"},
        {"$(touch pwned2)", "out`touch pwned3`.zip"},
        {"-x", "dash.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        writeFile(folder / c.item, "content of the item");
        EXPECT_EQ(NSTaskUtilities::zipFileAtPath((folder / c.item).string(), c.archive), 1);
        EXPECT_FALSE(fs::exists(folder / c.item)); // moved into the archive
        // The archive lands beside the item. A zip file begins with PK and stores entry names
        // uncompressed, so the name can be found by a plain search of the bytes.
        const std::string zip = readFile(folder / c.archive);
        ASSERT_TRUE(zip.starts_with("PK"));
        EXPECT_NE(zip.find(c.item), std::string::npos);
    }
    // A command run from one of the names would leave its file in its working folder, which could
    // be the item's folder or that of the test, so both are searched.
    for (const char* stray : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(folder / stray)) << stray;
        EXPECT_FALSE(fs::exists(fs::current_path() / stray)) << stray;
    }
    // A folder is zipped whole; a missing item is a failure, as is a tool that cannot start.
    writeFile(folder / "set" / "one", "1");
    EXPECT_EQ(NSTaskUtilities::zipFileAtPath((folder / "set").string(), "set.zip"), 1);
    EXPECT_FALSE(fs::exists(folder / "set"));
    // The entry is named from the folder's parent, as set/one, without the full path in front.
    EXPECT_NE(readFile(folder / "set.zip").find("set/one"), std::string::npos);
    EXPECT_EQ(NSTaskUtilities::zipFileAtPath((folder / "absent").string(), "x.zip"), 0);
    const DesktopTools saved = desktopTools();
    desktopTools().zip = (root.path() / "no-zip").string();
    // The item exists, left by the step above, so the 0 comes from the tool that cannot be
    // started.
    EXPECT_EQ(NSTaskUtilities::zipFileAtPath((folder / "set.zip").string(), "y.zip"), 0);
    desktopTools() = saved;
}

} // namespace
