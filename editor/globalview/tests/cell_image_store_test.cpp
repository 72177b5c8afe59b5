// The robot layout's cell-image database in a fresh folder root: its table, its keys, a second
// process reading what the first wrote, and damaged or foreign files.
#include "editor/globalview/cell_image_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/log/debug_log.h"
#include "tests/support/test_support.h"

// POSIX leaves this declaration to the program; posix_spawn passes it on so that the reader runs
// in the same environment.
extern char** environ;

namespace q7n::globalview {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order of the members matters: root must exist before program is built from it, and store is
// destroyed before the folder it works in.
class CellImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the parent folder is made. The file board.q7n never exists, so the store has to
        // work from its path alone and make board_DB itself.
        fs::create_directories(root.path() / "Programs");
        store.setProgramFilePath(program);
    }
    void TearDown() override { store.close_CELL_IMAGE(); }

    fs::path dbFile() const { return root.path() / "Programs" / "board_DB" / kCellImageFileName; }
    std::string logText() {
        // The log is closed before it is read. The damaged-file test reads it twice and cuts the
        // second text at the first one's length, so lines logged after a close must be appended to
        // the same file.
        Debug_Close();
        return fileText(root.path() / "Library/Logs" / kLogFileName);
    }

    test::TempRoot root;
    fs::path program = root.path() / "Programs" / "board.q7n";
    CellImageStore store;
};

TEST_F(CellImageStoreTest, NewFileGetsTheTableBesideTheProgram) {
    EXPECT_EQ(store.open_CELL_IMAGE(), SQLITE_OK);
    // This 1 has the same value as SQLITE_ERROR, so the number alone does not tell an open
    // database from a failed open.
    EXPECT_EQ(store.open_CELL_IMAGE(), 1) << "already open";
    ASSERT_TRUE(fs::is_regular_file(dbFile()));

    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(store.get_mydb(), "SELECT sql FROM sqlite_master WHERE name='CELL_IMAGE'",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text is copied into a string because SQLite's pointer is no longer valid after the
    // finalize.
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    EXPECT_EQ(sql, create_sql);
    EXPECT_NE(sql.find('\t'), std::string::npos) << "tabs between the words";
    // Runs of blanks are folded so that the columns can be compared readably. An INTEGER PRIMARY
    // KEY is SQLite's own row number, a signed 64-bit value, which is why large cell keys need the
    // separate test below.
    EXPECT_EQ(
        std::regex_replace(sql, std::regex("[ \t]+"), " "),
        "CREATE TABLE CELL_IMAGE (ID INTEGER PRIMARY KEY, name TEXT, type INTEGER, param BLOB, image BLOB)");
}

TEST_F(CellImageStoreTest, WithoutAProgramFileThereIsNoDatabase) {
    CellImageStore none;
    EXPECT_FALSE(none.ROBO_DB_Path());
    // The 0 equals SQLITE_OK although nothing was opened, so isOpen() is the call that tells
    // whether there is a database.
    EXPECT_EQ(none.open_CELL_IMAGE(), 0);
    EXPECT_EQ(none.add_CELL_IMAGE(cellKey(1, 2), nullptr), -1);
    EXPECT_FALSE(none.read_CELL_IMAGE(cellKey(1, 2)));
    EXPECT_FALSE(none.read_All_());
}

TEST_F(CellImageStoreTest, AFolderThatCannotBeMadeIsLoggedAndStillGiven) {
    store.setProgramFilePath(root.path() / "missing" / "board.q7n");
    const auto folder = store.ROBO_DB_Path();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, root.path() / "missing" / "board_DB");
    EXPECT_NE(logText().find("Folder 作れませんネン。"), std::string::npos);
    // SQLite creates a missing file but not a missing folder, so the open fails even though a path
    // was given.
    EXPECT_NE(store.open_CELL_IMAGE(), SQLITE_OK);
    EXPECT_FALSE(store.isOpen());
}

TEST_F(CellImageStoreTest, AStoredKeyIsNeverReplaced) {
    const auto first = bytes("first picture");
    const auto second = bytes("second picture");
    EXPECT_EQ(store.add_CELL_IMAGE(cellKey(100, 200), &first), SQLITE_OK);
    // The result of the second add is left unchecked; what counts is that the first picture is
    // still read back.
    store.add_CELL_IMAGE(cellKey(100, 200), &second);
    const auto got = store.read_CELL_IMAGE(cellKey(100, 200));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].image, first);
    EXPECT_EQ((*got)[0].stampName, "CELL_IMAGE");
    EXPECT_EQ((*got)[0].TYPE, 0);
    EXPECT_EQ((*got)[0].param, std::vector<std::uint8_t>(8, 0));
    // A key that is not stored gives an empty list, while an empty optional stands for having no
    // database to read.
    EXPECT_TRUE(store.read_CELL_IMAGE(cellKey(100, 201))->empty());
}

TEST_F(CellImageStoreTest, KeysKeepAllSixtyFourBitsAndSortUnsigned) {
    struct Case {
        std::int32_t x, y;
    };
    const Case cases[] = {
        {3, 7},          // small
        {2, -1},         // negative y borrows from x: just below (2, 0)
        {70000, 12345},  // above 2^32
        {-2, 5},         // at or above 2^63: SQLite keeps it negative
        {0, -1},         // the largest key
        {0x7FFFFFFF, 0}, // just below 2^63
    };
    std::vector<std::uint64_t> keys;
    for (const Case& c : cases) {
        const std::uint64_t key = cellKey(c.x, c.y);
        keys.push_back(key);
        const auto picture = bytes("cell " + std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_EQ(store.add_CELL_IMAGE(key, &picture), SQLITE_OK);
    }
    // The key is x * 2^32 + y with y signed, so (2, -1) is 8589934591, one below the key of (2,
    // 0).
    EXPECT_EQ(cellKey(2, -1), (std::uint64_t(2) << 32) - 1);
    EXPECT_EQ(cellKey(0, -1), ~std::uint64_t(0));

    // Reading starts only after all the keys are stored, so that clashes show. Cut to 32 bits, (2,
    // -1) and (0, -1) would both be 0xFFFFFFFF, and one would return the other's picture.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const auto got = store.read_CELL_IMAGE(keys[i]);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), 1u);
        EXPECT_EQ((*got)[0].ID, keys[i]);
        EXPECT_EQ((*got)[0].image,
                  bytes("cell " + std::to_string(cases[i].x) + "," + std::to_string(cases[i].y)));
    }
    // Sorted unsigned, (-2, 5) and (0, -1) come last. SQLite's own signed order would put them
    // first, so read_All_ has to give a different order from a plain sort by ID.
    std::sort(keys.begin(), keys.end());
    const auto all = store.read_All_();
    ASSERT_TRUE(all);
    std::vector<std::uint64_t> order;
    for (const auto& r : *all) order.push_back(r.ID);
    EXPECT_EQ(order, keys);
}

// The reader program beside this test program in the build's bin folder.
std::string readerPath() {
    // The link under /proc exists on Linux only; read_symlink throws where it is missing.
    return (fs::read_symlink("/proc/self/exe").parent_path() / "q7n_cell_image_reader").string();
}

// Runs the reader on a program file; its standard output, and its exit status in status.
std::string readInSecondProcess(const fs::path& programFile, int* status) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The reader's standard output becomes the pipe's write end. The parent must close its own
    // copy after the spawn, or the read loop would never see the end of the output.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // argv needs writable characters, so both strings are local copies that outlive the spawn
    // call.
    std::string exe = readerPath();
    std::string arg = programFile.string();
    char* argv[] = {exe.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[256];
        // The pipe is drained before waitpid, because a reader blocked on a full pipe would never
        // exit. The 60 seconds apply to each wait for output, not to the whole run, and the kill
        // keeps waitpid from hanging after a timeout.
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 60'000) <= 0) {
                ::kill(pid, SIGKILL);
                break;
            }
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, std::size_t(n));
        }
        ::waitpid(pid, status, 0);
    }
    ::close(fds[0]);
    return out;
}

TEST_F(CellImageStoreTest, ASecondProcessReadsWhatTheFirstWroteWhileItIsOpen) {
    // 70000 bytes exceed SQLite's largest page of 65536, so this picture has to span several
    // pages.
    const auto big = std::vector<std::uint8_t>(70000, 0xA5);
    const auto small = bytes("tiff");
    ASSERT_EQ(store.add_CELL_IMAGE(cellKey(5, -3), &big), SQLITE_OK);
    ASSERT_EQ(store.add_CELL_IMAGE(cellKey(1, 1), &small), SQLITE_OK);
    // A null picture still makes a row, which the reader prints with a size of 0.
    ASSERT_EQ(store.add_CELL_IMAGE(cellKey(-1, 0), nullptr), SQLITE_OK);
    ASSERT_TRUE(store.isOpen());

    // If the reader never starts, -1 stays here and WIFEXITED is false for it on Linux, so the
    // test fails instead of comparing empty output.
    int status = -1;
    const std::string out = readInSecondProcess(program, &status);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The row for (-1, 0) comes last because its key is 18446744069414584320 when read unsigned.
    EXPECT_EQ(out, std::to_string(cellKey(1, 1)) + " 4\n" + std::to_string(cellKey(5, -3)) + " 70000\n" +
                       std::to_string(cellKey(-1, 0)) + " 0\n");
}

TEST_F(CellImageStoreTest, DamagedOrForeignFilesAreReportedOnceAndLeftAlone) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(4096, 'x'); }},
        {"a database of another program",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE OTHER (a INTEGER); INSERT INTO OTHER VALUES(1);", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.close_CELL_IMAGE();
        fs::create_directories(dbFile().parent_path());
        c.make(dbFile());
        const std::string before = fileText(dbFile());
        const std::size_t logBefore = logText().size();

        const auto picture = bytes("picture");
        // Three visits make six calls on a file without a usable table, yet one report is expected
        // for all of them. As each case starts after a close, a report from the case before must
        // not silence this one.
        for (int visit = 0; visit < 3; ++visit) {
            const auto got = store.read_CELL_IMAGE(cellKey(1, visit));
            // Either answer will do, no result or an empty list, as long as no picture is made up.
            EXPECT_TRUE(!got || got->empty());
            store.add_CELL_IMAGE(cellKey(1, visit), &picture);
        }
        // Closing first lets SQLite finish any work on the file before its bytes are compared.
        store.close_CELL_IMAGE();
        EXPECT_EQ(fileText(dbFile()), before) << "the file is never written over";
        const std::string added = logText().substr(logBefore);
        std::size_t reports = 0;
        for (std::size_t at = added.find("statement error="); at != std::string::npos;
             at = added.find("statement error=", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << added;
    }
}

} // namespace
} // namespace q7n::globalview
