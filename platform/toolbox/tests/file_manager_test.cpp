// The File Manager on POSIX and its x wrappers, in a fresh temporary root per test.
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/pascal_strings.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/file_wrappers.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A Pascal string made from text, for the name arguments.
struct P {
    unsigned char b[256];
    explicit P(std::string_view s) { q7n::toPascal(s, b); }
    operator const unsigned char*() const { return b; }
    operator unsigned char*() { return b; }
};

bool hasXattrs(const fs::path& dir) {
    const fs::path probe = dir / ".xattr-probe";
    std::ofstream(probe).put('x');
    const bool ok = ::setxattr(probe.c_str(), "user.q7n-probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = q7n::fm::dirIdOf(root_.path()); }
    void TearDown() override {
        EXPECT_EQ(q7n::fm::openFileCount(), openBefore_) << "a test left a file open";
    }

    FSSpec spec(std::string_view name, OSErr expected = fnfErr) {
        FSSpec s{};
        EXPECT_EQ(xFSMakeFSSpec(0, dir_, P(name), &s), expected) << name;
        return s;
    }

    // Creates a file holding text and opens it for reading and writing.
    short openWith(std::string_view name, const std::string& text) {
        FSSpec s = spec(name);
        EXPECT_EQ(xFSpCreate(&s, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("TEXT"), 0), noErr);
        short ref = 0;
        EXPECT_EQ(xFSpOpenDF(&s, fsRdWrPerm, &ref), noErr);
        long n = long(text.size());
        EXPECT_EQ(xFSWrite(ref, &n, text.data()), noErr);
        EXPECT_EQ(xSetFPos(ref, fsFromStart, 0), noErr);
        return ref;
    }

    q7n::test::TempRoot root_;
    SInt32 dir_ = 0;
    std::size_t openBefore_ = q7n::fm::openFileCount();
};

TEST_F(FileManagerTest, ReadPastEndGivesEofWithTheShortCount) {
    const short ref = openWith("data.bin", "0123456789abcdef"); // 16 bytes
    ASSERT_EQ(xSetFPos(ref, fsFromStart, 10), noErr);
    char buf[10] = {};
    long count = 10;
    EXPECT_EQ(xFSRead(ref, &count, buf), eofErr);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    // At the end nothing more comes, and the mark stays at the end.
    count = 4;
    EXPECT_EQ(xFSRead(ref, &count, buf), eofErr);
    EXPECT_EQ(count, 0);
    long pos = -1;
    EXPECT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, 16);
    EXPECT_EQ(xFSClose(ref), noErr);
}

TEST_F(FileManagerTest, SetFPosModes) {
    const short ref = openWith("pos.bin", "ABCDEFGHIJ"); // 10 bytes
    struct Case {
        short mode;
        long offset;
        OSErr err;
        long markAfter;
    };
    // Each case starts with the mark at 4.
    const Case cases[] = {
        {fsAtMark, 7, noErr, 4},       // the offset is ignored
        {fsFromStart, 0, noErr, 0},    // back to the beginning
        {fsFromStart, 9, noErr, 9},    //
        {fsFromMark, 3, noErr, 7},     // skips forward
        {fsFromLEOF, 0, noErr, 10},    // the end
        {fsFromStart, 11, eofErr, 10}, // past the end: stops at the end
        {fsFromMark, -1, eofErr, 10},  // a 32-bit offset is zero-extended: far past the end
        {fsFromLEOF, 1, eofErr, 10},   //
    };
    for (const Case& c : cases) {
        ASSERT_EQ(xSetFPos(ref, fsFromStart, 4), noErr);
        EXPECT_EQ(xSetFPos(ref, c.mode, c.offset), c.err) << "mode " << c.mode << " offset " << c.offset;
        long mark = -1;
        EXPECT_EQ(GetFPos(ref, &mark), noErr);
        EXPECT_EQ(mark, c.markAfter) << "mode " << c.mode << " offset " << c.offset;
    }
    // The mark is where the next read starts.
    ASSERT_EQ(xSetFPos(ref, fsFromStart, 2), noErr);
    ASSERT_EQ(xSetFPos(ref, fsFromMark, 3), noErr);
    char c = 0;
    long one = 1;
    EXPECT_EQ(xFSRead(ref, &one, &c), noErr);
    EXPECT_EQ(c, 'F');
    // The toolbox call itself takes signed offsets: back from the mark, and before the start.
    EXPECT_EQ(SetFPos(ref, fsFromMark, -2), noErr);
    EXPECT_EQ(xFSRead(ref, &one, &c), noErr);
    EXPECT_EQ(c, 'E');
    EXPECT_EQ(SetFPos(ref, fsFromStart, -1), posErr);
    EXPECT_EQ(xFSClose(ref), noErr);
}

TEST_F(FileManagerTest, EofAndWritingNeverTruncates) {
    const short ref = openWith("eof.bin", "0123456789");
    long eof = 0;
    EXPECT_EQ(xGetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 10);
    // Overwriting the start keeps the rest of the file.
    long n = 3;
    EXPECT_EQ(xFSWrite(ref, &n, "abc"), noErr);
    EXPECT_EQ(xGetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 10);
    // Writing past the end grows the file.
    ASSERT_EQ(xSetFPos(ref, fsFromLEOF, 0), noErr);
    n = 2;
    EXPECT_EQ(xFSWrite(ref, &n, "XY"), noErr);
    EXPECT_EQ(xGetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 12);
    // Only SetEOF shortens, and the mark follows the end back.
    EXPECT_EQ(xSetEOF(ref, 5), noErr);
    EXPECT_EQ(xGetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 5);
    long mark = 0;
    EXPECT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 5);
    EXPECT_EQ(xSetEOF(ref, -1), paramErr);
    EXPECT_EQ(xFSClose(ref), noErr);
    EXPECT_EQ(fs::file_size(root_.path() / "eof.bin"), 5u);
}

TEST_F(FileManagerTest, UnknownReferenceNumbersAreRefused) {
    const short ref = openWith("r.bin", "x");
    ASSERT_EQ(xFSClose(ref), noErr);
    // A raw descriptor of this process is no reference number either.
    const int fd = ::open(root_.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const short bogus[] = {0, -1, 1, short(fd), ref, 12345};
    for (short r : bogus) {
        char buf[4];
        long n = 4;
        long v = 0;
        short vref = 0;
        EXPECT_EQ(xFSRead(r, &n, buf), rfNumErr) << r;
        EXPECT_EQ(n, 0);
        n = 1;
        EXPECT_EQ(xFSWrite(r, &n, buf), rfNumErr) << r;
        EXPECT_EQ(xGetEOF(r, &v), rfNumErr) << r;
        EXPECT_EQ(xSetEOF(r, 0), rfNumErr) << r;
        EXPECT_EQ(xSetFPos(r, fsFromStart, 0), rfNumErr) << r;
        EXPECT_EQ(xGetVRefNum(r, &vref), rfNumErr) << r;
        EXPECT_EQ(xFSClose(r), rfNumErr) << r;
    }
    ::close(fd);
}

TEST_F(FileManagerTest, CreateDeleteRenameErrors) {
    FSSpec a = spec("a.txt");
    EXPECT_EQ(xFSpCreate(&a, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("TEXT"), 0), noErr);
    EXPECT_EQ(xFSpCreate(&a, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("TEXT"), 0), dupFNErr);
    FSSpec b = spec("b.txt");
    EXPECT_EQ(xFSpCreate(&b, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("TEXT"), 0), noErr);

    // Renaming never replaces another item.
    EXPECT_EQ(xFSpRename(&a, P("b.txt")), dupFNErr);
    EXPECT_TRUE(fs::exists(root_.path() / "a.txt"));
    EXPECT_EQ(xFSpRename(&a, P("c.txt")), noErr);
    EXPECT_FALSE(fs::exists(root_.path() / "a.txt"));
    EXPECT_TRUE(fs::exists(root_.path() / "c.txt"));
    EXPECT_EQ(xFSpRename(&a, P("d.txt")), fnfErr);
    EXPECT_EQ(xFSpRename(&b, P("")), bdNamErr);
    EXPECT_EQ(xFSpRename(&b, P("x/y")), bdNamErr);

    EXPECT_EQ(xFSpDelete(&a), fnfErr);
    FSSpec c = spec("c.txt", noErr);
    short ref = 0;
    ASSERT_EQ(xFSpOpenDF(&c, fsRdPerm, &ref), noErr);
    EXPECT_EQ(xFSpDelete(&c), fBsyErr); // still open
    EXPECT_EQ(xFSClose(ref), noErr);
    EXPECT_EQ(xFSpDelete(&c), noErr);
    EXPECT_EQ(xFSpOpenDF(&c, fsRdPerm, &ref), fnfErr);
    EXPECT_EQ(ref, 0);

    // Names: a missing folder, a name too long for an FSSpec.
    FSSpec s{};
    EXPECT_EQ(xFSMakeFSSpec(0, dir_, P("nofolder/x"), &s), dirNFErr);
    EXPECT_EQ(xFSMakeFSSpec(0, dir_, P(std::string(64, 'n')), &s), bdNamErr);
    EXPECT_EQ(xFSMakeFSSpec(0, dir_, P(std::string(63, 'n')), &s), fnfErr);
    EXPECT_EQ(xFSMakeFSSpec(-7, dir_, P("b.txt"), &s), nsvErr);
    EXPECT_EQ(xFSMakeFSSpec(0, 99999, P("b.txt"), &s), dirNFErr);
}

TEST_F(FileManagerTest, OneWriterAtATime) {
    const short first = openWith("w.bin", "w");
    FSSpec s = spec("w.bin", noErr);
    short second = 0;
    EXPECT_EQ(xFSpOpenDF(&s, fsRdWrPerm, &second), opWrErr);
    EXPECT_EQ(second, first);
    // Reading alongside is fine, and writing through a read path is refused.
    short reader = 0;
    ASSERT_EQ(xFSpOpenDF(&s, fsRdPerm, &reader), noErr);
    EXPECT_NE(reader, first);
    long n = 1;
    EXPECT_EQ(xFSWrite(reader, &n, "z"), wrPermErr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(xFSClose(reader), noErr);
    EXPECT_EQ(xFSClose(first), noErr);
}

TEST_F(FileManagerTest, FinderInfoRoundTripThroughTheAttribute) {
    FSSpec s = spec("prog.q7d");
    ASSERT_EQ(xFSpCreate(&s, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("Q7D5"), 0), noErr);
    if (!hasXattrs(root_.path())) GTEST_SKIP() << "the temporary file system has no extended attributes";

    unsigned char raw[8] = {};
    ASSERT_EQ(::getxattr((root_.path() / "prog.q7d").c_str(), "user.finderinfo", raw, sizeof raw), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 8), "Q7D5Q7N4"); // type then creator, big-endian

    FInfo info{};
    ASSERT_EQ(xFSpGetFInfo(&s, &info), noErr);
    EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("Q7D5"));
    EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("Q7N4"));
    info.fdType = FOUR_CHAR_CODE("Q7D6");
    ASSERT_EQ(xFSpSetFInfo(&s, &info), noErr);
    FInfo again{};
    ASSERT_EQ(xHGetFInfo(0, dir_, P("prog.q7d"), &again), noErr);
    EXPECT_EQ(again.fdType, FOUR_CHAR_CODE("Q7D6"));
    EXPECT_EQ(again.fdCreator, FOUR_CHAR_CODE("Q7N4"));
}

TEST_F(FileManagerTest, FinderInfoIsAbsentWithoutTheAttribute) {
    std::ofstream(root_.path() / "plain.txt") << "text";
    FSSpec s = spec("plain.txt", noErr);
    FInfo info{1, 1, 1, {1, 1}, 1};
    ASSERT_EQ(xFSpGetFInfo(&s, &info), noErr);
    EXPECT_EQ(info.fdType, 0u);
    EXPECT_EQ(info.fdCreator, 0u);
    FSSpec missing = spec("none.txt");
    EXPECT_EQ(xFSpGetFInfo(&missing, &info), fnfErr);
}

TEST_F(FileManagerTest, FoldersByIdMoveAndCatalogue) {
    SInt32 sub = 0;
    ASSERT_EQ(xDirCreate(0, dir_, P("sub"), &sub), noErr);
    EXPECT_GE(sub, 100);
    EXPECT_EQ(xDirCreate(0, dir_, P("sub"), &sub), dupFNErr);
    EXPECT_EQ(q7n::fm::pathOfDir(sub), root_.path() / "sub");

    FSSpec inSub{};
    EXPECT_EQ(xFSMakeFSSpec(0, sub, P("f.txt"), &inSub), fnfErr);
    EXPECT_EQ(inSub.parID, sub);
    ASSERT_EQ(xFSpCreate(&inSub, FOUR_CHAR_CODE("Q7N4"), FOUR_CHAR_CODE("TEXT"), 0), noErr);
    EXPECT_EQ(xHDelete(0, dir_, P("sub")), fBsyErr); // not empty

    // Move the file up and rename it on the way.
    HParamBlockRec pb{};
    P src("f.txt"), dstDir(""), newName("g.txt");
    pb.copyParam.ioNamePtr = src;
    pb.copyParam.ioDirID = sub;
    pb.copyParam.ioNewName = dstDir;
    pb.copyParam.ioNewDirID = dir_;
    pb.copyParam.ioCopyName = newName;
    EXPECT_EQ(xPBHMoveRenameSync(&pb), noErr);
    EXPECT_EQ(pb.copyParam.ioResult, noErr);
    EXPECT_TRUE(fs::exists(root_.path() / "g.txt"));
    EXPECT_FALSE(fs::exists(root_.path() / "sub" / "f.txt"));

    // A renamed folder keeps its id.
    FSSpec subSpec = spec("sub", noErr);
    ASSERT_EQ(xFSpRename(&subSpec, P("sub2")), noErr);
    EXPECT_EQ(q7n::fm::pathOfDir(sub), root_.path() / "sub2");

    // The catalogue: by index in name order, by name, and the folder itself.
    CInfoPBRec cat{};
    unsigned char name[256] = {};
    cat.hFileInfo.ioNamePtr = name;
    cat.hFileInfo.ioDirID = dir_;
    cat.hFileInfo.ioFDirIndex = 1;
    ASSERT_EQ(xPBGetCatInfoAsync(&cat), noErr);
    EXPECT_EQ(q7n::fromPascal(name), "g.txt");
    EXPECT_FALSE(cat.hFileInfo.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(cat.hFileInfo.ioFlParID, dir_);
    cat = CInfoPBRec{};
    cat.hFileInfo.ioNamePtr = name;
    cat.hFileInfo.ioDirID = dir_;
    cat.hFileInfo.ioFDirIndex = 2;
    ASSERT_EQ(xPBGetCatInfoAsync(&cat), noErr);
    EXPECT_EQ(q7n::fromPascal(name), "sub2");
    EXPECT_TRUE(cat.dirInfo.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(cat.dirInfo.ioDrDirID, sub);
    EXPECT_EQ(cat.dirInfo.ioDrNmFls, 0);
    cat.hFileInfo.ioFDirIndex = 3;
    EXPECT_EQ(xPBGetCatInfoAsync(&cat), fnfErr);
    EXPECT_EQ(cat.hFileInfo.ioResult, fnfErr);

    EXPECT_EQ(xHDelete(0, dir_, P("sub2")), noErr);
    EXPECT_EQ(xHDelete(0, dir_, P("")), bdNamErr); // never the folder itself by an empty name
    EXPECT_TRUE(fs::exists(root_.path()));
}

TEST_F(FileManagerTest, DefaultDirectoryAndVolume) {
    ASSERT_EQ(xHSetVol(nullptr, 0, dir_), noErr);
    short vref = 0;
    SInt32 cur = 0;
    unsigned char vol[256] = {};
    ASSERT_EQ(xHGetVol(vol, &vref, &cur), noErr);
    EXPECT_EQ(vref, kQ7NVolumeRefNum);
    EXPECT_EQ(cur, dir_);
    // Directory 0 is the default directory.
    FSSpec s{};
    EXPECT_EQ(xFSMakeFSSpec(0, 0, P("x.txt"), &s), fnfErr);
    EXPECT_EQ(s.parID, dir_);
    EXPECT_EQ(xHSetVol(nullptr, 0, 99999), dirNFErr);
    EXPECT_EQ(xHSetVol(nullptr, 5, dir_), nsvErr);

    // The volume answers for its own number only, with its free space.
    XVolumeParam pb{};
    unsigned char vname[256] = {};
    pb.ioNamePtr = vname;
    pb.ioVRefNum = vref;
    ASSERT_EQ(xPBXGetVolInfoSync(&pb), noErr);
    EXPECT_EQ(pb.ioVRefNum, vref);
    EXPECT_GT(pb.ioVTotalBytes, 0u);
    EXPECT_LE(pb.ioVFreeBytes, pb.ioVTotalBytes);
    pb = XVolumeParam{};
    pb.ioVRefNum = -5;
    EXPECT_EQ(xPBXGetVolInfoSync(&pb), nsvErr);

    const short ref = openWith("v.bin", "v");
    EXPECT_EQ(xGetVRefNum(ref, &vref), noErr);
    EXPECT_EQ(vref, kQ7NVolumeRefNum);
    EXPECT_EQ(xFSClose(ref), noErr);
}

TEST_F(FileManagerTest, SymbolicLinksAreAliases) {
    std::ofstream(root_.path() / "target.txt") << "t";
    fs::create_directory(root_.path() / "folder");
    fs::create_symlink("target.txt", root_.path() / "link1");
    fs::create_symlink("link1", root_.path() / "link2");
    fs::create_symlink("gone.txt", root_.path() / "broken");

    Boolean alias = 0, folder = 0, wasAliased = 0;
    FSSpec l2 = spec("link2", noErr);
    EXPECT_EQ(xIsAliasFile(&l2, &alias, &folder), noErr);
    EXPECT_TRUE(alias);
    EXPECT_FALSE(folder);
    FSSpec dirSpec = spec("folder", noErr);
    EXPECT_EQ(xIsAliasFile(&dirSpec, &alias, &folder), noErr);
    EXPECT_FALSE(alias);
    EXPECT_TRUE(folder);

    // One step, then the whole chain.
    FSSpec s = l2;
    EXPECT_EQ(xResolveAliasFile(&s, kFalse, &folder, &wasAliased), noErr);
    EXPECT_TRUE(wasAliased);
    EXPECT_EQ(q7n::fromPascal(s.name), "link1");
    s = l2;
    EXPECT_EQ(xResolveAliasFile(&s, kTrue, &folder, &wasAliased), noErr);
    EXPECT_EQ(q7n::fromPascal(s.name), "target.txt");
    EXPECT_FALSE(folder);
    FSSpec broken = spec("broken", noErr);
    EXPECT_EQ(xResolveAliasFile(&broken, kTrue, &folder, &wasAliased), fnfErr);
    EXPECT_EQ(q7n::fromPascal(broken.name), "broken"); // unchanged

    // An alias record: header, then the target's path relative to the file's folder.
    const std::string rel = "target.txt";
    q7n::UniqueHandle h(NewHandleClear(Size(sizeof(AliasRecord) + rel.size())));
    auto alias_h = reinterpret_cast<AliasHandle>(h.get());
    (**alias_h).aliasSize = UInt16(sizeof(AliasRecord) + rel.size());
    std::copy(rel.begin(), rel.end(), *h.get() + sizeof(AliasRecord));
    FSSpec target{};
    Boolean changed = 1;
    EXPECT_EQ(xResolveAlias(&l2, alias_h, &target, &changed), noErr);
    EXPECT_EQ(q7n::fm::pathOf(target), root_.path() / "target.txt");
    EXPECT_FALSE(changed);
}

// A reference keeps a name of any length; its FSSpec holds at most 63 bytes, cut before a
// character that would not fit whole, on releases before and after the display-name change.
TEST_F(FileManagerTest, ReferenceToFSSpecCutsLongNamesAtAWholeCharacter) {
    struct Case {
        std::string name;
        std::string specName;
    };
    const std::string a61(61, 'a'), a62(62, 'a'), a63(63, 'a');
    const Case cases[] = {
        {"board", "board"},
        {a63, a63},                                    // exactly full
        {a62 + "\xC3\xA9", a62},                       // a two-byte letter straddling the edge
        {a61 + "\xE6\x97\xA5" + "x", a61},             // a three-byte letter straddling the edge
        {a61 + "\xC3\xA9" + "tail", a61 + "\xC3\xA9"}, // one that just fits stays whole
    };
    for (const SInt32 release : {SInt32(0x1085), SInt32(101300)}) {
        const q7n::test::ScopedValue<SInt32> os(gOSVersion, release);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " on " + std::to_string(release));
            const fs::path file = root_.path() / c.name;
            std::ofstream(file) << "x";
            FSRef ref{};
            Boolean folder = true;
            ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, &folder), noErr);
            EXPECT_FALSE(folder);
            FSSpec made{};
            ASSERT_EQ(FSRefToFSSpec(&ref, file.c_str(), &made), noErr);
            EXPECT_EQ(q7n::fromPascal(made.name), c.specName);
            EXPECT_EQ(made.parID, dir_);
            fs::remove(file);
            // The item went away: the catalogue's error, the FSSpec untouched.
            FSSpec untouched{};
            untouched.name[0] = 1;
            EXPECT_EQ(FSRefToFSSpec(&ref, file.c_str(), &untouched), fnfErr);
            EXPECT_EQ(untouched.name[0], 1);
        }
    }
    FSRef ref{};
    const fs::path missing = root_.path() / "missing";
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(missing.c_str()), &ref, nullptr), fnfErr);
    Boolean folder = false;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(root_.path().c_str()), &ref, &folder), noErr);
    EXPECT_TRUE(folder);
}

} // namespace
