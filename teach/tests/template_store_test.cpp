// The template store on a real SQLite file in the test's own folder root: what the system writes,
// read back by a second process with its own connection; adding, replacing and deleting rows; files
// the store refuses and leaves as they were; this machine's order of the factory templates; and an
// object turned into a template.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "files/stamp_dictionary.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "platform/qd/view_ports.h"
#include "platform/system/typed_stream.h"
#include "teach/candidacy_search.h"
#include "teach/template_store.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using namespace q7n::teach;

// A board of green solder mask with a bright component body.
UInt16 bodyPixel(int h, int v) {
    // The bounds are strict, so the body covers h 201 to 439 and v 141 to 339. The rectangle 150,
    // 210, 330, 430 (top, left, bottom, right) that most tests teach lies wholly inside it.
    const bool body = h > 200 && h < 440 && v > 140 && v < 340;
    // The mask's green runs from 10 to 13 with the position, so the area outside the body is not
    // one flat colour.
    const int g = body ? 26 : 10 + (h * 5 + v * 3) % 4;
    // A 16-bit pixel with five bits for each colour: the top bit is set, red starts at bit 10,
    // green at bit 5 and blue at bit 0. A body pixel is 0x8000 | 0x6000 | 0x340 | 0x14 = 0xE354.
    // Each value must stay within 0 to 31, or it would spill into its neighbour.
    return UInt16(0x8000 | (body ? 24 : 4) << 10 | g << 5 | (body ? 20 : 6));
}

// A file that cannot be opened gives an empty vector, the same as an empty file. The tests compare
// the result taken before an action with the one taken after it.
std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of the query, read by a forked process with a connection of its own: one line per
// row, the columns separated by "|". The child writes "error <code>" when the file does not open
// or the query fails.
std::string readInOtherProcess(const fs::path& file, const std::string& sql) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // The child works only with the connection it opens after the fork. SQLite does not allow a
    // connection to be carried into a child process, and the parent's store may still be open
    // here.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        sqlite3* db = nullptr;
        // Read-only opening cannot create a missing file, so a store that was never written shows
        // up as an error line instead of an empty database.
        int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        if (code == SQLITE_OK) code = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        // A successful prepare leaves SQLITE_OK, which lets the loop take its first step; each row
        // then leaves SQLITE_ROW. A failed open or prepare skips the loop and keeps its code for
        // the error line.
        while (code == SQLITE_OK || code == SQLITE_ROW) {
            code = sqlite3_step(s);
            if (code != SQLITE_ROW) break;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (c) out += '|';
                // SQLite turns numbers into text here and gives a null pointer for NULL. The text
                // ends at the first zero byte, so queries on blobs wrap them in hex() or length().
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                out += text ? text : "NULL";
            }
            out += '\n';
        }
        if (code != SQLITE_DONE) out += "error " + std::to_string(code) + "\n";
        // Both calls are also right after a failure: finalizing a null statement does nothing, and
        // a failed open can still leave a handle that has to be closed.
        sqlite3_finalize(s);
        sqlite3_close(db);
        const ssize_t written = write(fds[1], out.data(), out.size());
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // so pending test output is not printed a second time.
        _exit(written == ssize_t(out.size()) ? 0 : 1);
    }
    // The parent has to give up its own write end; while it stays open, the read loop below never
    // sees the end of the data and hangs.
    close(fds[1]);
    std::string got;
    char buffer[4096];
    // The pipe is drained before waitpid. A child whose rows exceed the pipe's capacity blocks in
    // write until someone reads, so waiting first could lock both processes.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The prefix makes a crashed or cut-off child differ from the expected rows, even if the part
    // that arrived looks right.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed: " + got;
}

// Runs statements on the file with a connection of the test's own (to damage a store).
void execOwn(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, which the damage case that first removes the database
    // depends on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Makes the file unwritable, even for the superuser, and writable again at the end.
class UnwritableFile {
public:
    // Permission bits stop an ordinary user but not the superuser, so root takes the immutable
    // attribute instead. Not every file system has that attribute, so done() has to be asked
    // before the lock is relied on.
    explicit UnwritableFile(const fs::path& file) : file_(file) {
        if (geteuid() != 0) {
            fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            done_ = true;
            return;
        }
        setImmutable(true);
    }
    // An immutable file cannot be deleted even by root, so the attribute must go before the test's
    // folder is removed. It is cleared only if it was set here.
    ~UnwritableFile() {
        if (geteuid() != 0)
            fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        else if (done_)
            setImmutable(false);
    }
    // A copy's destructor would lift the lock while the first object still counts on it.
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;
    bool done() const { return done_; }

private:
    // Reads the present attributes and changes only the immutable bit, so the others survive.
    // done_ follows the last change that succeeded: true after locking, false after unlocking, and
    // unchanged when an ioctl fails.
    void setImmutable(bool on) {
        // Opening for reading is enough for these ioctls, and it is the only mode that still works
        // once the file is immutable.
        const int fd = open(file_.c_str(), O_RDONLY);
        if (fd < 0) return;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) done_ = on;
        }
        close(fd);
    }
    fs::path file_;
    bool done_ = false;
};

// Gives each test an empty template folder, a closed store and two drawn worlds. Objects made by
// taught() belong to the fixture, and TearDown disposes of them.
class TemplateStoreTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The board world and the camera's own full-resolution world, as on a machine whose live
        // frame is a world of its own.
        board = std::make_unique<PixelWorld>(tv, bodyPixel);
        video = std::make_unique<PixelWorld>(tv, bodyPixel);
        gWorld = board->w;
        gVDWorld = video->w;
        gSide = kSideA;
        // The shared store outlives a single test, so a connection from an earlier one must not
        // stay open on another folder.
        TemplateStore::shared().close();
        // The store does not make its own folder; without this line adding fails with -1, as the
        // test without the folder shows.
        fs::create_directories(templatePath());
    }
    void TearDown() override {
        TemplateStore::shared().close();
        for (OBJ** o : made) disposeObj(o);
        // gWorld points into board, so it gets its old value back before board is destroyed.
        gWorld = savedWorld;
        board.reset();
        video.reset();
        BoardViewTest::TearDown();
    }

    // An object drawn over the body with its picture taken, as the board view makes it.
    OBJ** taught(Rect r) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).viewRect = r;
        boardview::doCapture(gMainWin, o);
        made.push_back(o);
        return o;
    }
    static fs::path dbFile() { return templatePath() / "TemplateObj.db"; }
    static TemplateStore& store() { return TemplateStore::shared(); }
    // The store as the next opening of the candidates window finds it.
    static const std::vector<TemplateEntry>& reopened(long ncMode = 0) {
        store().close();
        return store().init_New_Controller(ncMode);
    }
    // Returns the first entry with exactly this name, or null. The pointer leads into the given
    // list and must not be used after that list changes.
    static const TemplateEntry* entryOf(const std::vector<TemplateEntry>& list, const std::string& name) {
        for (const TemplateEntry& e : list)
            if (e.stampName == name) return &e;
        return nullptr;
    }

    // Declared first, so it is destroyed last of these members: the folder root is still there
    // while the others go.
    TempRoot root;
    std::unique_ptr<PixelWorld> board, video;
    GWorldPtr savedWorld = gWorld;
    std::vector<OBJ**> made;
    // The machine starts with all these flags at 0 and a test turns on what it needs. The test of
    // the hidden "solder fillet" depends on rgb being 0.
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 0};
    ScopedValue<SInt32> doal{gHasDOAL, 0};
    ScopedValue<SInt32> doal2{gHasDOAL2, 0};
    ScopedValue<SInt32> face{isRenewalWindowFace, 0};
    ScopedValue<SInt32> pci{isPCIVideo, 0};
    ScopedValue<SInt32> usb3{isUSB3Video, 0};
};

// The store is still open when the other process reads, so the row is found only if
// add_TemplateObj has already committed it.
TEST_F(TemplateStoreTest, ANewFileGetsTheTableAndAnotherProcessReadsTheTemplateWritten) {
    OBJ** o = taught(Rect{150, 210, 330, 430});
    ASSERT_GT((**o).picNum, 0) << "the object has its picture";
    store().init_New_Controller(0);
    EXPECT_EQ(store().add_TemplateObj(o, "my body"), SQLITE_OK);

    const std::string schema =
        readInOtherProcess(dbFile(), "SELECT sql FROM sqlite_master WHERE name='TemplateObj'");
    // sqlite_master keeps the text of the CREATE statement, so this fixes the names, the types and
    // the order of the columns, down to the spacing.
    EXPECT_EQ(schema, "CREATE TABLE TemplateObj (ID INTEGER PRIMARY KEY, name TEXT, count INTEGER, obj BLOB, "
                      "candidacy BLOB, image BLOB)\n");
    const std::string row = readInOtherProcess(
        dbFile(), "SELECT ID,name,count,length(candidacy),hex(substr(image,1,2)) FROM TemplateObj");
    // The ID is the hash of the name and the use count starts at 0. FFD8 are the two bytes that
    // open every JPEG file.
    EXPECT_EQ(row, std::to_string(templateNameHash("my body")) + "|my body|0|4104|FFD8\n");

    // The next opening lists it as the kind it was, with its picture.
    const TemplateEntry* e = entryOf(reopened(), "my body");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->objType, 0);
    EXPECT_EQ(e->type, "matching");
    ASSERT_NE(e->image, nullptr);
    EXPECT_EQ(e->candidacy.size(), std::size_t(kPicAnalysisBytes));
}

// The ID comes from the name, so a second add under that name meets the existing row. The new
// object has another rectangle, while the count of 2 from the two increments must survive.
TEST_F(TemplateStoreTest, AddingANameTwiceKeepsOneRowAndItsUseCount) {
    store().init_New_Controller(0);
    ASSERT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), "body"), SQLITE_OK);
    reopened();
    const UInt32 id = templateNameHash("body");
    store().increment_usedCount(id);
    store().increment_usedCount(id);
    ASSERT_EQ(store().add_TemplateObj(taught(Rect{160, 220, 320, 420}), "body"), SQLITE_OK);

    EXPECT_EQ(readInOtherProcess(dbFile(), "SELECT ID,count FROM TemplateObj"), std::to_string(id) + "|2\n");
    const std::vector<TemplateEntry>& list = reopened();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].usedCount, 2);
}

TEST_F(TemplateStoreTest, AddingUnderANameTheListHidesReplacesItsRowAndListsItOnce) {
    // "solder fillet" needs RGB side lighting, which this machine lacks: the list hides it.
    store().init_New_Controller(0);
    ASSERT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), "solder fillet"), SQLITE_OK);
    EXPECT_EQ(entryOf(reopened(), "solder fillet"), nullptr);
    const UInt32 id = templateNameHash("solder fillet");
    // Counting a use goes by ID and reaches the row although the list hides it; the 1 shows below
    // that the replacement kept the count.
    store().increment_usedCount(id);

    OBJ** second = taught(Rect{200, 260, 260, 380});
    // The expected blob is built from the second object by the test itself. Its rectangle differs
    // from the first one's, so a row left unreplaced would not match.
    const std::vector<std::uint8_t> archive =
        typedstream::archive(plist::Value(WriteStampLib::getSharedController().makeDictionary(second)));
    ASSERT_EQ(store().add_TemplateObj(second, "solder fillet"), SQLITE_OK);

    const std::string rows = readInOtherProcess(dbFile(), "SELECT ID,count,hex(obj) FROM TemplateObj");
    std::string hex;
    for (std::uint8_t b : archive) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // High half first and in capitals, as SQLite's hex() writes it: 0xAF becomes "AF".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    EXPECT_EQ(rows, std::to_string(id) + "|1|" + hex + "\n") << "the second object replaced the first";
    long listed = 0;
    for (const TemplateEntry& e : store().newArray()) listed += e.id == id;
    EXPECT_EQ(listed, 1);
}

TEST_F(TemplateStoreTest, AStoreThatCannotBeWrittenListsNothingAdded) {
    store().init_New_Controller(0);
    ASSERT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), "first"), SQLITE_OK);
    // Closed before the bytes are taken, so that the copy holds everything the store had to write.
    store().close();
    const std::vector<std::uint8_t> before = bytesOf(dbFile());
    {
        UnwritableFile locked(dbFile());
        if (!locked.done()) GTEST_SKIP() << "this file system cannot lock the file";
        store().init_New_Controller(0);
        const std::size_t listed = store().newArray().size();
        // Only the list is checked: an entry must not appear in memory when its row could not
        // reach the file.
        store().add_TemplateObj(taught(Rect{160, 220, 320, 420}), "second");
        EXPECT_EQ(store().newArray().size(), listed);
        EXPECT_EQ(entryOf(store().newArray(), "second"), nullptr);
        store().add_TemplateObj(taught(Rect{160, 220, 320, 420}), "first");
        EXPECT_NE(entryOf(store().newArray(), "first"), nullptr)
            << "a row that could not be replaced stays listed";
        // Closes while the file is still locked, so the close cannot change the bytes compared
        // below either.
        store().close();
    }
    EXPECT_EQ(bytesOf(dbFile()), before);
}

TEST_F(TemplateStoreTest, DeletingShownTemplatesGivesTheirCountAndShrinksTheFile) {
    store().init_New_Controller(0);
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_EQ(store().add_TemplateObj(taught(Rect{100, 100, 400, 560}), name), SQLITE_OK);
    reopened();
    store().increment_usedCount(templateNameHash("b"));
    const auto full = fs::file_size(dbFile());
    // The return value is the use count of the deleted row: 1 for "b", 0 for the unused ones. An
    // unknown ID also gives 0, so the result does not tell whether a row existed.
    EXPECT_EQ(store().delete_TemplateObj(templateNameHash("b")), 1);
    for (const char* name : {"a", "c"}) EXPECT_EQ(store().delete_TemplateObj(templateNameHash(name)), 0);
    EXPECT_EQ(store().delete_TemplateObj(templateNameHash("not there")), 0);
    // SQLite normally keeps freed pages inside the file, so a smaller size shows that deleting
    // also gives the space back.
    EXPECT_LT(fs::file_size(dbFile()), full);
    EXPECT_EQ(readInOtherProcess(dbFile(), "SELECT name FROM TemplateObj"), "d\n");
    ASSERT_EQ(store().arranged().size(), 1u);
    EXPECT_EQ(store().arranged()[0].stampName, "d");
}

TEST_F(TemplateStoreTest, ANewPictureOfATemplateIsStoredAsJPEGAndAnImageWithoutPixelsIsNot) {
    store().init_New_Controller(0);
    OBJ** bare = newObj(); // no picture: the row has none
    (**bare).rect = Rect{10, 10, 40, 60};
    made.push_back(bare);
    ASSERT_EQ(store().add_TemplateObj(bare, "bare"), SQLITE_OK);
    const UInt32 id = templateNameHash("bare");
    EXPECT_EQ(readInOtherProcess(dbFile(), "SELECT image IS NULL FROM TemplateObj"), "1\n");

    auto picture = std::make_shared<NSImage>(NSSize{32, 16});
    picture->addRepresentation(NSBitmapImageRep::make(32, 16, 4, 0));
    EXPECT_TRUE(store().updateDBImage(id, picture));
    EXPECT_EQ(readInOtherProcess(dbFile(), "SELECT hex(substr(image,1,2)) FROM TemplateObj"), "FFD8\n");
    // An NSImage with a size but no representation has no pixels to encode. Both refused calls
    // must leave the stored picture alone, which the width of 32 shows after reopening.
    EXPECT_FALSE(store().updateDBImage(id, std::make_shared<NSImage>(NSSize{32, 16})));
    EXPECT_FALSE(store().updateDBImage(id, nullptr));
    const TemplateEntry* e = entryOf(reopened(), "bare");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->image, nullptr);
    EXPECT_EQ(e->image->size().width, 32);
}

// One way to spoil a store, with the names that must still be listed afterwards, in list order.
// Damage to the file or the table empties the list; damage to one row costs only that row.
struct DamageCase {
    const char* name;
    // Damages the store of two good rows "good" and "bad".
    std::function<void(const fs::path& db)> damage;
    std::vector<std::string> listed;
};

TEST_F(TemplateStoreTest, ADamagedStoreIsRefusedAndLeftAsItWas) {
    const std::vector<DamageCase> cases = {
        {"not SQLite",
         [](const fs::path& db) {
             std::ofstream(db, std::ios::binary | std::ios::trunc) << "these are the operator's notes\n";
         },
         {}},
        {"a table without the columns",
         [](const fs::path& db) {
             // The old file goes first, so that execOwn starts a new database whose table has the
             // right name but lacks four columns.
             fs::remove(db);
             execOwn(db, "CREATE TABLE TemplateObj (ID INTEGER PRIMARY KEY, name TEXT)");
         },
         {}},
        {"a picture block of the wrong size",
         [](const fs::path& db) {
             execOwn(db, "UPDATE TemplateObj SET candidacy = zeroblob(100) WHERE name = 'bad'");
         },
         {"good"}},
        {"an object that does not decode",
         [](const fs::path& db) {
             // substr counts bytes on a blob, so the first half of the archive stays and decoding
             // runs out of data.
             execOwn(db, "UPDATE TemplateObj SET obj = substr(obj, 1, length(obj) / 2) WHERE name = 'bad'");
         },
         {"good"}},
        {"a truncated file", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2); }, {}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store must let go of the old file before it is removed, or its connection would
        // still refer to the deleted one.
        store().close();
        fs::remove(dbFile());
        store().init_New_Controller(0);
        ASSERT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), "good"), SQLITE_OK);
        ASSERT_EQ(store().add_TemplateObj(taught(Rect{100, 100, 400, 560}), "bad"), SQLITE_OK);
        store().close();
        c.damage(dbFile());
        // Taken after the damage: the store may neither repair nor overwrite what it refuses, and
        // closing it again must not write either.
        const std::vector<std::uint8_t> before = bytesOf(dbFile());

        const std::vector<TemplateEntry>& list = store().init_New_Controller(0);
        std::vector<std::string> names;
        for (const TemplateEntry& e : list) names.push_back(e.stampName);
        EXPECT_EQ(names, c.listed);
        store().close();
        EXPECT_EQ(bytesOf(dbFile()), before);
    }
}

TEST_F(TemplateStoreTest, WithoutTheStoreFolderNothingIsListedNorAdded) {
    fs::remove_all(templatePath());
    EXPECT_TRUE(store().init_New_Controller(0).empty());
    // SQLite's result codes are not negative, so -1 cannot be confused with one of them.
    EXPECT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), "body"), -1);
    EXPECT_FALSE(fs::exists(templatePath()));
}

// One machine, one template name and the sort index expected there. An index of -1 means that the
// template is hidden on that machine.
struct MachineCase {
    const char* name;
    SInt32 rgb, doal, face, pci;
    const char* templateName;
    long index;
};

TEST_F(TemplateStoreTest, FactoryTemplatesAreShownOnlyOnMachinesThatCanJudgeThem) {
    const std::vector<MachineCase> cases = {
        {"FDL camera", 0, 0, 0, 8, "FDL body (shift)", 1010},
        {"RGB lighting hides the FDL body", 1, 0, 0x08, 8, "FDL body (shift)", -1},
        {"RGB lighting hides the DL body", 1, 0, 0x02, 2, "DL body (shift)", -1},
        {"RGB lighting with a window face shows the HML body", 1, 0, 0x04, 0, "HML body (shift)", 1030},
        {"HML body without a window face", 1, 0, 0, 0, "HML body (shift)", -1},
        {"solder fillet on RGB lighting", 1, 0, 0x40, 0, "solder fillet", 2020},
        {"DL solder fillet needs DOAL", 0, 0, 0x02, 0, "solder fillet DL", -1},
        {"DL solder fillet with DOAL", 0, 1, 0x02, 0, "solder fillet DL", 2010},
        {"laser text needs DOAL", 0, 0, 0, 0, "text (Laser)", -1},
        {"clear IC polarity everywhere", 1, 0, 0, 0, "polarity (IC,clear)", 4010},
        {"an operator's own name keeps its place", 1, 1, 0x1E, 8, "my chip", 7},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        gMMCBIs198_RGB = c.rgb;
        gHasDOAL = c.doal;
        isRenewalWindowFace = c.face;
        isPCIVideo = c.pci;
        // The 7 is the place handed in for the template. A name that is not a factory one returns
        // it, as "my chip" does, while a shown factory template gets its fixed index, such as 2020
        // for "solder fillet" with RGB lighting.
        EXPECT_EQ(templateSortIndex(7, c.templateName), c.index);
    }
}

TEST_F(TemplateStoreTest, NCTeachingListsTheBodyTemplatesAndTheOperatorsFirstOnes) {
    store().init_New_Controller(0);
    for (const char* name : {"polarity (IC,clear)", "body (exist)", "a", "b", "c", "d", "mine"})
        ASSERT_EQ(store().add_TemplateObj(taught(Rect{150, 210, 330, 430}), name), SQLITE_OK);
    // Rows come back in the database's order; an operator's template takes its place in it.
    const std::vector<TemplateEntry>& nc = reopened(1);
    std::vector<std::string> names;
    for (const TemplateEntry& e : nc) names.push_back(e.stampName);
    ASSERT_EQ(names.size(), 6u) << "the IC polarity (4010) is not for NC teaching";
    // Factory templates sort behind the operator's. The order among the operator's own follows the
    // database, so the next check asks only whether they are present.
    EXPECT_EQ(names.back(), "body (exist)");
    for (const char* name : {"a", "b", "c", "d", "mine"}) EXPECT_NE(entryOf(nc, name), nullptr) << name;
    EXPECT_EQ(nc[0].type, "pack(matching)");
    names.clear();
    // Asks for the normal mode without closing first, so the store must build another list for it:
    // all seven, with index 4010 last.
    for (const TemplateEntry& e : store().init_New_Controller(0)) names.push_back(e.stampName);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names.back(), "polarity (IC,clear)");
}

struct ZoomCase {
    const char* name;
    short side;
    bool zoomedBefore, zoomedAfter;
};

TEST_F(TemplateStoreTest, AnObjectTurnedIntoATemplateTakesItsKindAndASmallOneIsZoomed) {
    OBJ** source = taught(Rect{150, 210, 330, 430});
    (**source).kind = 5;
    store().init_New_Controller(0);
    ASSERT_EQ(store().add_TemplateObj(source, "lead"), SQLITE_OK);
    const TemplateEntry* chosen = entryOf(reopened(), "lead");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->objType, 5);

    const std::vector<ZoomCase> cases = {
        {"50 x 50 unzoomed", 50, false, true},
        {"400 x 400 unzoomed", 400, false, false},
        {"400 x 400 zoomed", 400, true, true},
    };
    setResolution(1000); // a fine camera: 50 pixels are 50 units of the board
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = taught(Rect{100, 100, short(100 + c.side), short(100 + c.side)});
        if (c.zoomedBefore) (**o).flags |= kObjFlagZoomed;
        (**o).moveX = 1234;
        (**o).rollAngle = 30;
        // Checks the test's own numbers first: only the case with a side of 50 may come to 60
        // units or less, otherwise the expected zoom below would prove nothing.
        ASSERT_EQ(model::pixelToRealZoom(long(c.side), c.zoomedBefore) <= 60, c.side == 50);
        EXPECT_EQ(replaceObj_formTemplate(o, chosen, 1), 4);
        EXPECT_EQ((**o).kind, 5);
        EXPECT_EQ(((**o).flags & kObjFlagZoomed) != 0, c.zoomedAfter);
        EXPECT_TRUE((**o).flags & kObjFlagStampPicLocked);
        // Movement and roll angle stay those of the object being changed; the template must not
        // overwrite them.
        EXPECT_EQ((**o).moveX, 1234);
        EXPECT_EQ((**o).rollAngle, 30);
        const short width = (**o).rect.right - (**o).rect.left;
        // The rectangle doubles only when the zoom is newly turned on: 50 becomes 100. An object
        // of 400 keeps its width, zoomed before or not.
        EXPECT_EQ(width, c.zoomedAfter && !c.zoomedBefore ? 2 * c.side : c.side);
    }
}

} // namespace
} // namespace q7n::test
