// Saving programs: the save-load-save round trip, failed saves that must leave the old file
// alone, the counters, names, file types, the version resource, the double-sided companion and
// automatic saving.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "files/tests/program_fixture.h"
#include "files/tests/save_generator.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {
namespace {

// Bytes of the data fork that differ from save to save: the save date and the revision counter
// (stored twice) inside the configuration table, which starts at byte 8.
constexpr std::size_t kTableAt = 8;
constexpr std::size_t kDateAt = kTableAt + 48;
constexpr std::size_t kRevisionAt = kTableAt + kConfigRevision;

std::vector<std::uint8_t> savedBytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The first differing offset outside the date and revision fields, or npos.
std::size_t firstDifference(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    for (auto* v : {&a, &b}) {
        std::fill_n(v->begin() + kDateAt, 4, 0);
        std::fill_n(v->begin() + kRevisionAt, 4, 0);
    }
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? std::string::npos : std::size_t(m.first - a.begin());
}

std::vector<std::uint8_t> handleSpanOf(Handle h) {
    return std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(*h),
                                     reinterpret_cast<std::uint8_t*>(*h) + GetHandleSize(h));
}

class SaveTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        q7n::config::set<UInt16>(kConfigRevision, 0);
        usePreferenceRecord();
    }
    void TearDown() override {
        q7n::fm::setFreeSpaceQuery({});
        ProgramTest::TearDown();
    }
    // The file system answers with this many free bytes, as a fuller (or roomier) disk would.
    static void diskFree(std::uint64_t bytes) {
        q7n::fm::setFreeSpaceQuery([bytes](const std::filesystem::path&) { return std::optional(bytes); });
    }
    FSSpec specFor(const std::string& name) {
        FSSpec spec{};
        q7n::fm::makeSpec(dir() / name, &spec);
        return spec;
    }
    std::filesystem::path pathOf(const FSSpec& spec) { return *q7n::fm::pathOf(spec); }
    // Files of the folder whose names start with a dot (a save's new file left behind).
    int strayFiles() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            n += e.path().filename().string().starts_with(".");
        return n;
    }
    UInt16 revision() { return q7n::config::get<UInt16>(kConfigRevision); }
    // Saves the program in memory over its file, loads that file into an emptied program and saves
    // it again: the bytes of both saves.
    void saveLoadSave(std::vector<std::uint8_t>* first, std::vector<std::uint8_t>* again) {
        FSSpec spec = gFs;
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        *first = savedBytesOf(pathOf(spec));
        clearProgram();
        FSSpec load = spec;
        ASSERT_EQ(doLoad(nullptr, &load), 1);
        FSSpec second = gFs;
        ASSERT_EQ(doSaveSub(nullptr, &second, 0), 1);
        *again = savedBytesOf(pathOf(second));
    }

    files::ScopedSaveWriteFault writeFault;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
};

TEST_F(SaveTest, SaveLoadSaveGivesTheSameBytesButDateAndRevision) {
    generateProgram(500);
    ASSERT_GT(count(kSideA) + count(kSideB) + count(kSideStamp), 490);
    FSSpec spec = specFor("round");
    upeddata = 3;
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(upeddata, 0);
    EXPECT_EQ(revision(), 1);
    // The program as a load leaves it: the first load refits the generated packs to their
    // children and records what the loader records, as for any program made in memory.
    clearProgram();
    FSSpec warm = spec;
    ASSERT_EQ(doLoad(nullptr, &warm), 1);
    spec = gFs;
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(revision(), 2);
    const auto first = savedBytesOf(pathOf(spec));
    clearProgram();

    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    ASSERT_EQ(fromPascal(gFs.name), "round");
    FSSpec again = gFs;
    ASSERT_EQ(doSaveSub(nullptr, &again, 0), 1);
    const auto second = savedBytesOf(pathOf(again));
    EXPECT_EQ(revision(), 3);
    EXPECT_EQ(firstDifference(first, second), std::string::npos);
    EXPECT_NE(getBE16(&second[kRevisionAt + 2]), getBE16(&first[kRevisionAt + 2]));
    EXPECT_EQ(strayFiles(), 0);
    if (hasXattrs()) {
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&again, &info), noErr);
        EXPECT_EQ(info.fdType, files::programFileType());
        EXPECT_EQ(info.fdCreator, gMyProgramCreater);
    }
}

// A program whose stamps were numbered anew since its packs last named them: the load gives every
// pack child of sides A and B (the packs met on the renumbering's walks) the number of the stamp
// of its name, and nothing is left for a pass over every side.
TEST_F(SaveTest, ALoadGivesEveryPackChildTheNumberOfItsStamp) {
    generateProgram(300);
    const SInt16 stamps = SInt16(count(kSideStamp));
    // The stamps in reverse order of their numbers, their users following; the packs' entries keep
    // the old numbers.
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if ((**o).stampNo != 0) (**o).stampNo = SInt16(stamps + 1 - (**o).stampNo);
    FSSpec spec = specFor("renumbered");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);

    std::map<std::string, SInt16> numberOf;
    for (OBJ** st = getHeadObjSide(kSideStamp); st; st = obj::next(st)) {
        char name[kStampNameBufferSize] = {};
        getStampNameText(st, name);
        numberOf.emplace(name, (**st).stampNo);
    }
    for (long side : {kSideA, kSideB}) {
        SCOPED_TRACE(side);
        long entries = 0, renumbered = 0;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            SymbolObjUni** rec = pack::record(o);
            for (long i = 0, n = pack::packEntries(rec); i < n; ++i, ++entries) {
                const std::string name(pack::stampName(rec, i));
                ASSERT_EQ(numberOf.count(name), 1u) << name;
                EXPECT_EQ(pack::stampNumber(rec, i), numberOf[name]) << name;
                if (numberOf[name] != SInt16(stamps + 1 - numberOf[name])) ++renumbered;
            }
        }
        EXPECT_GT(entries, 10);
        EXPECT_GT(renumbered, entries / 2) << "most entries had to follow their stamps";
    }
    EXPECT_EQ(CleanupZData_ForPack(), 0);
}

// The completion of a load visits only the objects the reader noted while it read them; once an
// object record was erased after the reading (the notes might name it), it walks every side as
// before. Both ways must leave the same program.
TEST_F(SaveTest, ReadersNotesLeaveWhatTheWalksLeave) {
    generateProgram(300);
    const auto a = objects(kSideA);
    const auto b = objects(kSideB);
    ASSERT_GT(a.size(), 40u);
    ASSERT_GT(b.size(), 20u);
    // What the notes are about: a picture that is no picture, margin words to set right, a colour
    // replacement newer than this system, a zoomed object and one without information record
    // (the generated groups are renumbered on sides A and B; the stamps have none).
    auto withPictures = [](const std::vector<OBJ**>& side, std::size_t from) {
        while (from < side.size() && (**side[from]).picNum == 0) ++from;
        return from;
    };
    const std::size_t broken = withPictures(a, 10);
    ASSERT_LT(broken, a.size());
    {
        // No size word and a frame of a few pixels (big-endian, as in memory): no picture the
        // codec would write.
        Handle pic = reinterpret_cast<Handle>(obj::picSlot(a[broken], 0));
        const std::uint8_t head[10] = {0, 0, 0, 0, 0, 0, 0, 3, 0, 3};
        std::memcpy(*pic, head, sizeof head);
    }
    (**a[20]).flags |= kObjFlagSearchMargin182;
    (**a[20]).searchMargins2 = 0;
    (**a[21]).searchMargins2 = 5;
    (**a[22]).kindWord184 = 7;
    auto** colour = reinterpret_cast<UniObj**>(NewHandleClear(64));
    (**colour).type = ReplaceColorTypeUniversal;
    (**colour).version = 2;
    addUniversalHandleTypes(b[5], colour);
    (**b[6]).flags |= kObjFlagZoomed;
    FSSpec spec = specFor("notes");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);

    auto loadAndSave = [&](bool eraseAfterReading, const char* name) {
        clearProgram();
        hooks::Hooks<files::InspectionFileHooks>::get().clearPosAid = [eraseAfterReading] {
            if (!eraseAfterReading) return;
            SideScope scope(kSideB);
            disposeObj(newObj());
        };
        presenter.messages.clear();
        FSSpec load = spec;
        EXPECT_EQ(doLoad(nullptr, &load), 1);
        const auto loadedA = objects(kSideA);
        const auto loadedB = objects(kSideB);
        EXPECT_EQ(loadedA.size(), a.size());
        if (loadedA.size() == a.size() && loadedB.size() == b.size()) {
            EXPECT_EQ(+(**loadedA[broken]).picNum, 0);
            EXPECT_EQ((**loadedA[20]).flags & kObjFlagSearchMargin182, 0u);
            EXPECT_EQ(+(**loadedA[21]).searchMargins2, 0);
            EXPECT_EQ(+(**loadedA[22]).kindWord184, 0);
            EXPECT_EQ(getUniversalHandle(loadedB[5], ReplaceColorTypeUniversal), nullptr);
            EXPECT_EQ(presenter.messages.size(), 1u);
        }
        // The zoom flag the pack repairs give is not saved: its marks are compared apart.
        std::vector<bool> zoomed;
        for (long side : {kSideA, kSideB, kSideStamp})
            for (OBJ** o : objects(side)) zoomed.push_back(((**o).flags & kObjFlagZoomed) != 0);
        FSSpec out = specFor(name);
        EXPECT_EQ(doSaveSub(nullptr, &out, 0), 1);
        return std::make_pair(savedBytesOf(pathOf(out)), zoomed);
    };
    const auto noted = loadAndSave(false, "noted");
    const auto walked = loadAndSave(true, "walked");
    EXPECT_EQ(firstDifference(noted.first, walked.first), std::string::npos);
    EXPECT_EQ(noted.second, walked.second);
    EXPECT_NE(std::count(noted.second.begin(), noted.second.end(), true), 0) << "no pack got its zoom flag";
}

// A write error at any point of the file: the old file stays as it was, the error is shown and
// the counters are what they were.
TEST_F(SaveTest, InjectedWriteErrorLeavesTheOldFileAndTheCounters) {
    generateProgram(60);
    FSSpec spec = specFor("prog");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const auto good = savedBytesOf(pathOf(spec));
    const std::uint64_t positions[] = {0, 4, 5000, good.size() / 2, good.size() - 4};
    for (std::uint64_t at : positions) {
        SCOPED_TRACE(at);
        upeddata = 5;
        upedconfig = 1;
        const UInt16 before = revision();
        const UInt32 dateBefore = q7n::config::get<UInt32>(48);
        writeFault.set([at](std::uint64_t pos, std::size_t n) {
            return at >= pos && at < pos + n ? OSErr(ioErr) : OSErr(noErr);
        });
        presenter.messages.clear();
        FSSpec s = spec;
        EXPECT_EQ(doSaveSub(nullptr, &s, 0), 0);
        EXPECT_EQ(savedBytesOf(pathOf(spec)), good);
        EXPECT_EQ(upeddata, 5);
        EXPECT_EQ(upedconfig, 1);
        EXPECT_EQ(revision(), before);
        EXPECT_EQ(q7n::config::get<UInt32>(48), dateBefore);
        EXPECT_EQ(alerts("I/O error"), 1);
        EXPECT_EQ(strayFiles(), 0);
    }
}

TEST_F(SaveTest, FullDiskInAChildLeavesTheOldFile) {
    generateProgram(40);
    FSSpec spec = specFor("full");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const auto good = savedBytesOf(pathOf(spec));
    // A bigger program than the limit lets through.
    generateProgram(400);
    upeddata = 7;
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(good.size() + 1000);
        setrlimit(RLIMIT_FSIZE, &limit);
        FSSpec s = spec;
        const UInt8 result = doSaveSub(nullptr, &s, 0);
        const bool shown = alerts("Disk full") == 1;
        _exit(result == 0 && upeddata == 7 && revision() == 1 && shown ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(savedBytesOf(pathOf(spec)), good);
    EXPECT_EQ(strayFiles(), 0);
}

TEST_F(SaveTest, TooLittleFreeSpaceWritesNothing) {
    generateProgram(30);
    FSSpec spec = specFor("space");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const auto good = savedBytesOf(pathOf(spec));
    diskFree(1000);
    upeddata = 2;
    FSSpec s = spec;
    EXPECT_EQ(doSaveSub(nullptr, &s, 0), 0);
    EXPECT_EQ(savedBytesOf(pathOf(spec)), good);
    EXPECT_EQ(upeddata, 2);
    EXPECT_EQ(alerts("Not enough disk space to save the program: space"), 1);
    EXPECT_EQ(strayFiles(), 0);
}

// The free space is counted in the walk that writes. A program that outgrows it ends the walk and
// is refused as before: the old file stays, the space message (not a disk error) is shown, the
// hidden objects stay and the objects hidden for the moment are hidden again. The count goes on
// past the end of the walk, so that a broken picture beyond it is still replaced and reported,
// and a write error on a program that would not have fitted is told as too little space.
TEST_F(SaveTest, FreeSpaceCountedWhileWritingRefusesAsBefore) {
    struct Case {
        const char* what;
        bool roomy;            // free space ten times the file, else half of it
        std::uint64_t errorAt; // an injected disk-full error at this byte; 0: none
        UInt8 result;
        const char* alert;
    } cases[] = {
        {"the count passes the free space halfway", false, 0, 0,
         "Not enough disk space to save the program: grow"},
        {"a write error where the program would not fit", false, 5000, 0,
         "Not enough disk space to save the program: grow"},
        {"a write error where the program fits", true, 5000, 0, "Disk full"},
        {"enough space", true, 0, 1, nullptr},
    };
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    std::string report;
    hooks::Hooks<files::PanelFileHooks>::get().showTextDocument =
        [&](std::string_view, std::string_view text) { report = text; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearProgram();
        generateProgram(60);
        FSSpec spec = specFor("grow");
        writeFault.set([](std::uint64_t, std::size_t) { return OSErr(noErr); });
        diskFree(std::uint64_t(1) << 40);
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        const auto good = savedBytesOf(pathOf(spec));

        OBJ** hidden = newObj();
        (**hidden).flags |= kObjFlagHidden;
        OBJ** moment = newObj();
        (**moment).flags |= kObjFlagHidden | kObjFlagHiddenForMoment;
        // The last object of the walk, far past the middle of the file.
        OBJ** stamp = objects(kSideStamp).back();
        ASSERT_TRUE(addPic(stamp, reinterpret_cast<PicHandle>(NewHandleClear(kBrokenPictureSize))));
        const short broken = short((**stamp).picNum - 1);
        const long sideA = count(kSideA);
        report.clear();
        presenter.messages.clear();

        const std::int64_t free = c.roomy ? std::int64_t(good.size()) * 10 : std::int64_t(good.size()) / 2;
        diskFree(std::uint64_t(free));
        writeFault.set([at = c.errorAt](std::uint64_t pos, std::size_t n) {
            return at != 0 && at >= pos && at < pos + n ? OSErr(dskFulErr) : OSErr(noErr);
        });
        upeddata = 4;
        gNowAutoSaving = true;
        FSSpec s = spec;
        EXPECT_EQ(doSaveSub(nullptr, &s, 0), c.result);
        gNowAutoSaving = false;

        EXPECT_EQ(strayFiles(), 0);
        EXPECT_EQ((**moment).flags & (kObjFlagHidden | kObjFlagHiddenForMoment),
                  kObjFlagHidden | kObjFlagHiddenForMoment);
        EXPECT_LT(GetHandleSize(reinterpret_cast<Handle>(obj::picSlot(stamp, broken))), kBrokenPictureSize);
        EXPECT_FALSE(report.empty());
        if (c.result == 1) {
            EXPECT_EQ(count(kSideA), sideA - 1) << "the hidden object leaves with the save";
            EXPECT_EQ(presenter.messages.size(), 0u);
            continue;
        }
        EXPECT_EQ(savedBytesOf(pathOf(spec)), good);
        EXPECT_EQ(upeddata, 4);
        EXPECT_EQ(alerts(c.alert), 1);
        EXPECT_EQ(presenter.messages.size(), 1u);
        if (c.roomy)
            EXPECT_EQ(count(kSideA), sideA - 1) << "a failed write has removed the hidden objects";
        else
            EXPECT_EQ(count(kSideA), sideA) << "a refused save keeps the hidden objects";
    }
}

// The replaced file is let go by a helper thread after the rename: every save over a file must
// still close it in the end, and the file left is the new one.
TEST_F(SaveTest, SavesOverAFileLeaveNoDescriptorOpen) {
    auto openDescriptors = [] {
        long n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    generateProgram(30);
    FSSpec spec = specFor("again");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const long before = openDescriptors();
    for (int i = 0; i < 5; ++i) {
        q7n::config::set<UInt16>(kConfigRevision, UInt16(100 + i));
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    }
    EXPECT_EQ(getBE16(&savedBytesOf(pathOf(spec))[kRevisionAt + 2]), 105);
    // Generous: the helper threads only close a descriptor each.
    for (int wait = 0; wait < 500 && openDescriptors() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(openDescriptors(), before);
    EXPECT_EQ(strayFiles(), 0);
}

TEST_F(SaveTest, NamesOf32CharactersAreRefused) {
    struct Case {
        std::size_t length;
        UInt8 result;
    } cases[] = {{31, 1}, {32, 0}, {40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        FSSpec spec = specFor(std::string(c.length, 'n'));
        EXPECT_EQ(doSaveSub(nullptr, &spec, 0), c.result);
        EXPECT_EQ(std::filesystem::exists(dir() / std::string(c.length, 'n')), c.result == 1);
    }
    EXPECT_EQ(alerts("Bad file name"), 2);
    EXPECT_EQ(strayFiles(), 0);
}

TEST_F(SaveTest, RevisionCounterCountsAndStopsAt65535) {
    FSSpec spec = specFor("rev");
    for (UInt16 start : {UInt16(0), UInt16(0x0102), UInt16(0xFFFE), UInt16(0xFFFF)}) {
        q7n::config::set<UInt16>(kConfigRevision, start);
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        const UInt16 expected = start == 0xFFFF ? start : UInt16(start + 1);
        EXPECT_EQ(revision(), expected);
        const auto b = savedBytesOf(pathOf(spec));
        // Little-endian at 2730, big-endian at 2732.
        EXPECT_EQ(b[kRevisionAt], UInt8(expected));
        EXPECT_EQ(getBE16(&b[kRevisionAt + 2]), expected);
    }
}

TEST_F(SaveTest, HiddenObjectsAreDroppedAndMomentarilyHiddenOnesHiddenAgain) {
    OBJ** hidden = newObj();
    (**hidden).flags |= kObjFlagHidden;
    OBJ** moment = newObj();
    (**moment).flags |= kObjFlagHidden | kObjFlagHiddenForMoment;
    (**moment).moveX = 55;
    FSSpec spec = specFor("hide");
    gNowAutoSaving = true; // an automatic save hides them again
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    gNowAutoSaving = false;
    ASSERT_EQ(count(kSideA), 1);
    EXPECT_EQ(getHeadObjSide(kSideA), moment);
    EXPECT_EQ((**moment).flags & (kObjFlagHidden | kObjFlagHiddenForMoment),
              kObjFlagHidden | kObjFlagHiddenForMoment);
    EXPECT_EQ((**moment).flags204 & kObjFlags204HideAfterSave, 0);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    ASSERT_EQ(count(kSideA), 1);
    EXPECT_EQ(+(**getHeadObjSide(kSideA)).moveX, 55);
    EXPECT_EQ((**getHeadObjSide(kSideA)).flags & kObjFlagHidden, 0u);
}

// A picture taught the way the board view takes it (a rectangle of a 16-bit world) comes back from
// the file byte for byte: its frame is read as the picture codec writes it, big-endian.
TEST_F(SaveTest, APictureTakenFromAWorldComesBackFromTheFile) {
    // A frame from above row 128 to below it: read in the wrong byte order it is empty.
    const Rect bounds{20, 20, 240, 260};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    for (long y = 0; y < 220; ++y)
        for (long x = 0; x < 480; ++x)
            base[y * GetPixRowBytes(pm) + x] = static_cast<unsigned char>(x * 7 + y * 3);
    OBJ** o = newObj();
    (**o).rect = Rect{100, 60, 150, 104};
    PicHandle pic = getWorldPicture(world, (**o).rect);
    DisposeGWorld(world);
    ASSERT_NE(pic, nullptr);
    const auto taught = handleSpanOf(reinterpret_cast<Handle>(pic));
    ASSERT_TRUE(addPic(o, pic));
    FSSpec spec = specFor("taught");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    OBJ** back = getHeadObjSide(kSideA);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(+(**back).picNum, 1);
    Handle loaded = reinterpret_cast<Handle>(obj::picSlot(back, 0));
    ASSERT_NE(loaded, nullptr) << "the picture was dropped";
    EXPECT_EQ(handleSpanOf(loaded), taught);
}

TEST_F(SaveTest, FileTypeFollowsThePictureCountOverAnExistingFile) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes";
    FSSpec spec = specFor("typed");
    OBJ** o = newObj();
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(checkFileType(&spec), kProgramTypeQ7D5);
    for (int i = 0; i < 13; ++i) addPic(o, makePicture(Rect{0, 0, 4, 4}, 12));
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(checkFileType(&spec), kProgramTypeQ7D6);
    EXPECT_EQ(getBE32(savedBytesOf(pathOf(spec)).data()), std::uint32_t(version4p));
}

// The type follows the objects that are saved: one hidden for the moment counts (it is saved
// visible), a hidden one does not (it is dropped), and a stamp counts like a board object.
TEST_F(SaveTest, FileTypeFollowsTheObjectsThatAreSaved) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes";
    struct Case {
        const char* what;
        long side;
        int pictures;
        UInt32 flags;
        OSType type;
        long saved;
    } cases[] = {
        {"board object, 13 pictures", kSideB, 13, 0, kProgramTypeQ7D6, 1},
        {"board object, 12 pictures", kSideA, 12, 0, kProgramTypeQ7D5, 1},
        {"stamp, 13 pictures", kSideStamp, 13, 0, kProgramTypeQ7D6, 1},
        {"hidden for the moment, 13 pictures", kSideA, 13, kObjFlagHiddenForMoment | kObjFlagHidden,
         kProgramTypeQ7D6, 1},
        {"hidden, 13 pictures", kSideA, 13, kObjFlagHidden, kProgramTypeQ7D5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearProgram();
        OBJ** o = nullptr;
        {
            SideScope scope(c.side);
            o = newObj();
        }
        for (int i = 0; i < c.pictures; ++i) addPic(o, makePicture(Rect{0, 0, 4, 4}, 12));
        (**o).flags |= c.flags;
        FSSpec spec = specFor("judged");
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        EXPECT_EQ(checkFileType(&spec), c.type);
        EXPECT_EQ(getBE32(savedBytesOf(pathOf(spec)).data()),
                  std::uint32_t(c.type == kProgramTypeQ7D6 ? version4p : version4));
        EXPECT_EQ(count(c.side), c.saved);
    }
}

TEST_F(SaveTest, VersionResourceIsWrittenAndOtherResourcesKept) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes";
    FSSpec spec = specFor("vers");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    files::ForkResource other{FOUR_CHAR_CODE("MAP "), 128, 0, "map", {1, 2, 3}};
    auto fork = q7n::fm::readResourceFork(spec);
    ASSERT_TRUE(fork);
    auto resources = files::parseResourceFork(*fork);
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 1u);
    EXPECT_EQ(resources->front().type, FOUR_CHAR_CODE("vers"));
    EXPECT_EQ(resources->front().data, files::programVersionData(getInternational()));
    resources->push_back(other);
    ASSERT_EQ(q7n::fm::writeResourceFork(spec, files::buildResourceFork(*resources)), noErr);
    ASSERT_TRUE(WriteVersionResource(&spec, kProgramTypeQ7D5));
    resources = files::parseResourceFork(*q7n::fm::readResourceFork(spec));
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 2u);
    EXPECT_EQ(std::count_if(resources->begin(), resources->end(),
                            [](const files::ForkResource& r) { return r.type == FOUR_CHAR_CODE("vers"); }),
              1);
    const auto kept = std::find_if(resources->begin(), resources->end(),
                                   [](const files::ForkResource& r) { return r.id == 128; });
    ASSERT_NE(kept, resources->end());
    EXPECT_EQ(kept->name, "map");
    EXPECT_EQ(kept->data, other.data);
}

// A save removes the new files that killed saves of the same program left behind; the files of a
// running process (perhaps saving this moment) and of other programs stay.
TEST_F(SaveTest, KilledSavesLeftoversGoAtTheNextSave) {
    FSSpec spec = specFor("prog");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const std::string dead = std::to_string(0x7FFFFFF0); // above any process id
    const std::string running = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool stays;
    } cases[] = {
        {".prog.saving-" + dead + "-0", false},    {".prog.saving-" + dead + "-17", false},
        {".prog.saving-" + running + "-99", true}, {".other.saving-" + dead + "-0", true},
        {".prog.saving-" + dead + "-x", true},     {".prog.saving-" + dead, true},
    };
    for (const Case& c : cases) std::ofstream(dir() / c.name) << "partial";
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir() / c.name), c.stays) << c.name;
}

TEST(VersionResource, RegionTags) {
    struct Case {
        short region;
        const char* text;
    } cases[] = {{0, "4.9.7(E)"},  {3, "4.9.7(G)"},  {8, "4.9.7(S)"}, {14, "4.9.7(J)"},
                 {51, "4.9.7(K)"}, {52, "4.9.7(C)"}, {1, "4.9.7(1)"}};
    for (const Case& c : cases) {
        const auto v = files::programVersionData(c.region);
        ASSERT_GE(v.size(), 11u);
        EXPECT_EQ(v[0], 4);
        EXPECT_EQ(v[1], 0x90);
        EXPECT_EQ(v[2], 0x80);
        EXPECT_EQ(getBE16(&v[4]), std::uint16_t(c.region));
        EXPECT_EQ(std::string(v.begin() + 7, v.begin() + 10), "4.9");
        EXPECT_EQ(std::string(v.begin() + 11, v.end()), c.text);
        EXPECT_EQ(v[10], std::strlen(c.text));
    }
}

TEST(VersionResource, DamagedForksAreRefused) {
    files::ForkResource r{FOUR_CHAR_CODE("vers"), 1, 0, "", {9, 9}};
    auto fork = files::buildResourceFork({r});
    ASSERT_TRUE(files::parseResourceFork(fork));
    for (std::size_t cut : {std::size_t(3), std::size_t(20), fork.size() - 1}) {
        std::vector<std::uint8_t> shorter(fork.begin(), fork.begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(files::parseResourceFork(shorter)) << cut;
    }
    auto bad = fork;
    putBE32At(bad, 8, 0x7FFFFFFF); // data length beyond the fork
    EXPECT_FALSE(files::parseResourceFork(bad));
}

TEST_F(SaveTest, DoubleSidedSaveMakesTheOtherSidesEmptyProgram) {
    gIsDoubleSideModel = true;
    std::filesystem::create_directories(dir() / "board" / "A");
    std::filesystem::create_directories(dir() / "board" / "B");
    generateProgram(30);
    FSSpec spec{};
    q7n::fm::makeSpec(dir() / "board" / "A" / "top", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    const auto other = dir() / "board" / "B" / "top";
    ASSERT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(dir() / "board" / "A" / "top.1"));
    EXPECT_GT(count(kSideA), 0); // the program in memory is back
    // The other side's program holds the sections but no objects.
    const auto b = savedBytesOf(other);
    const auto whole = savedBytesOf(dir() / "board" / "A" / "top");
    EXPECT_LT(b.size(), whole.size());
    EXPECT_EQ(getBE32(b.data()), std::uint32_t(version4));
    // An existing program of the other side is left alone.
    std::ofstream(other, std::ios::trunc) << "keep";
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(savedBytesOf(other).size(), 4u);
}

// Automatic saving on a fake clock, every minute.
TEST_F(SaveTest, AutoSaveOnlyWhenChangedNamedAndDue) {
    FakeClock clock;
    q7n::prefs::write<SInt8>(2047, 1);
    struct Case {
        short uped;
        bool named;
        double wait;
        bool saved;
    } cases[] = {
        {1, true, 61, true},  {0, true, 61, false}, {1, false, 61, false},
        {1, true, 30, false}, {2, true, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uped << " " << c.named << " " << c.wait);
        const auto path = dir() / "auto";
        std::filesystem::remove(path);
        gFs = c.named ? specFor("auto") : FSSpec{};
        upeddata = c.uped;
        updateSaveTime();
        const UInt32 armed = gNextSaveTime;
        EXPECT_EQ(armed, q7n::time::macSecondsNow() + 60);
        clock.advanceSeconds(c.wait);
        doAutoSave();
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
        EXPECT_FALSE(gNowAutoSaving);
        if (c.saved) {
            EXPECT_EQ(upeddata, 0);
        }
        // Re-armed whenever the time had come, saved or not; untouched before.
        const UInt32 expected = c.wait >= 60 ? q7n::time::macSecondsNow() + 60 : armed;
        EXPECT_EQ(gNextSaveTime, expected);
    }
    q7n::prefs::write<SInt8>(2047, 0);
    updateSaveTime();
    EXPECT_EQ(gNextSaveTime, 0u);
}

TEST_F(SaveTest, AutoSaveWaitsForARunAndForProgramsKeptInMemory) {
    FakeClock clock;
    q7n::prefs::write<SInt8>(2047, 1);
    long run = 1;
    hooks::Hooks<files::InspectionFileHooks>::get().nowRun = [&run] { return run; };
    gFs = specFor("busy");
    upeddata = 1;
    updateSaveTime();
    clock.advanceSeconds(61);
    doAutoSave();
    EXPECT_FALSE(std::filesystem::exists(dir() / "busy"));
    run = 0;
    q7n::prefs::write<SInt32>(kPrefProgramsInMemory, 1);
    clock.advanceSeconds(61);
    doAutoSave();
    EXPECT_FALSE(std::filesystem::exists(dir() / "busy"));
    q7n::prefs::write<SInt32>(kPrefProgramsInMemory, 0);
    clock.advanceSeconds(61);
    doAutoSave();
    EXPECT_TRUE(std::filesystem::exists(dir() / "busy"));
    q7n::prefs::write<SInt8>(2047, 0);
}

// The mask rebuild before writing: whatever form a mask comes in, it leaves in the normal form of
// its shape, and a mask already in that form keeps its shape and bytes.
TEST_F(SaveTest, MaskRebuildLeavesTheNormalFormOfTheShape) {
    auto regionBytes = [](RgnHandle r) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(*r);
        return std::vector<std::uint8_t>(b, b + GetHandleSize(reinterpret_cast<Handle>(r)));
    };
    auto scanLineRectangle = [](const Rect& r) {
        // The same rectangle spelt out as scan lines, 28 bytes.
        const SInt16 words[] = {28,      r.top,  r.left,   r.bottom, r.right, r.top,  r.left,
                                r.right, 0x7FFF, r.bottom, r.left,   r.right, 0x7FFF, 0x7FFF};
        Handle h = NewHandle(sizeof words);
        std::memcpy(*h, words, sizeof words);
        return reinterpret_cast<RgnHandle>(h);
    };
    auto lShape = [](const Rect& r) {
        const Rect wide{r.top, r.left, SInt16(r.top + 4), r.right};
        const Rect tall{r.top, r.left, r.bottom, SInt16(r.left + 5)};
        RgnHandle a = rect2rgn_mm(&wide);
        RgnHandle b = rect2rgn_mm(&tall);
        UnionRgn(a, b, a);
        DisposeRgn(b);
        return a;
    };
    struct Case {
        const char* name;
        RgnHandle (*make)(const Rect&);
        bool rectangle;
    };
    const Case cases[] = {
        {"rectangle", [](const Rect& r) { return rect2rgn_mm(&r); }, true},
        {"rectangle as scan lines", +scanLineRectangle, true},
        {"L shape", +lShape, false},
    };
    const Rect frame{100, 200, 130, 240};
    SideScope scope(kSideA);
    OBJ** o = appendObj(nullptr);
    ASSERT_NE(o, nullptr);
    (**o).rect = frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgnHandle given = c.make(frame);
        ASSERT_NE(given, nullptr);
        RgnHandle normal = c.rectangle ? rect2rgn_mm(&frame) : lShape(frame);
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(given));
        const long size = remakeMaskHandle(o);
        RgnHandle after = q7n::obj::maskRgn(o);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(regionBytes(after), regionBytes(normal));
        EXPECT_EQ(size, GetHandleSize(reinterpret_cast<Handle>(normal)));
        Rect bounds{};
        GetRegionBounds(after, &bounds);
        EXPECT_EQ(bounds.top, frame.top);
        EXPECT_EQ(bounds.left, frame.left);
        EXPECT_EQ(bounds.bottom, frame.bottom);
        EXPECT_EQ(bounds.right, frame.right);
        DisposeRgn(normal);
        disposeMaskHandle(o);
    }
}

void nameStamp(OBJ** s, const std::string& name) {
    disposeDataHandle(s);
    Handle h = NewHandleClear(long(name.size()) + 1);
    std::memcpy(*h, name.c_str(), name.size() + 1);
    (**s).dataHandle = q7n::HandleToId(h);
}
std::string stampNameOf(OBJ** s) {
    Handle h = q7n::obj::dataHandle(s);
    return h ? std::string(*h) : std::string();
}

TEST_F(SaveTest, GroupStampsKeepTheirRecordsAndNamesThroughSaveAndLoad) {
    q7n::prefs::write<SInt32>(kPrefSeparatorChar, SInt32('/'));
    generateProgram(100);
    OBJ** s1 = getHeadObjSide(kSideStamp);
    OBJ** s2 = q7n::obj::next(s1);
    ASSERT_NE(s2, nullptr);
    nameStamp(s1, "Rect.0");
    nameStamp(s2, "GP_7/Oval.1");
    (**s1).groupNo = (**s2).groupNo = 7;
    (**s1).rect = Rect{0, 0, 20, 30};
    (**s2).rect = Rect{5, 40, 15, 60};
    {
        SideScope scope(kSideStamp);
        UniObj** g = NewGroupObjHandle(s1, 7);
        ASSERT_NE(g, nullptr);
        setGroupEntryStamp(g, 0, (**s1).stampNo);
        setGroupEntryStamp(g, 1, (**s2).stampNo);
        addUniversalHandleTypes(s1, g);
        copyUniversalHandleType(s1, s2, kGroupTypeUniversal);
    }
    FSSpec spec = specFor("groups");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    for (OBJ** s : {s1, s2}) EXPECT_EQ((**s).groupFlags & kGroupNamesAttached, 0);
    const auto saved = savedBytesOf(pathOf(spec));
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("GP_7/Oval.1"), std::string::npos);

    clearProgram();
    FSSpec warm = spec;
    ASSERT_EQ(doLoad(nullptr, &warm), 1);
    // The stamp without a folder took its group's; the names are dropped again after loading.
    int grouped = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        UniObj** g = getGroupRecord(s);
        if (!g) continue;
        ++grouped;
        EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(g)), 204 + 36 * 2);
        EXPECT_EQ((**s).groupFlags & kGroupNamesAttached, 0);
        EXPECT_EQ(stampNameOf(s).rfind("GP_7/", 0), 0u) << stampNameOf(s);
    }
    EXPECT_EQ(grouped, 2);
    std::vector<std::uint8_t> first, again;
    ASSERT_NO_FATAL_FAILURE(saveLoadSave(&first, &again));
    EXPECT_EQ(firstDifference(first, again), std::string::npos);
}

// The load's stamp renumbering moves a grouped side-B record into the group of the stamp it uses,
// after the reading gave every member its group's record. A member moved without a record must
// take its group's record in the same load, not only in the next: a load followed by a save and a
// load leaves the program as it was.
TEST_F(SaveTest, ASideBMemberMovedIntoItsStampsGroupTakesTheGroupsRecordAtOnce) {
    generateProgram(50);
    OBJ** stamp = getHeadObjSide(kSideStamp);
    (**stamp).groupNo = 7;
    {
        SideScope scope(kSideStamp);
        UniObj** g = NewGroupObjHandle(stamp, 7);
        ASSERT_NE(g, nullptr);
        setGroupEntryStamp(g, 0, (**stamp).stampNo);
        addUniversalHandleTypes(stamp, g);
    }
    // Two side-B records of the stamp in groups of their own: one with its group's record, one
    // without (its group has none to give).
    OBJ** last = nullptr;
    for (OBJ** o = getHeadObjSide(kSideB); o; o = q7n::obj::next(o)) last = o;
    OBJ** withRecord = nullptr;
    OBJ** without = nullptr;
    {
        SideScope scope(kSideB);
        withRecord = appendObj(last);
        without = appendObj(withRecord);
        for (OBJ** o : {withRecord, without}) {
            (**o).rect = Rect{10, 10, 30, 40};
            (**o).stampNo = (**stamp).stampNo;
            (**o).groupSubNo = 1;
            clearInfo(o);
        }
        setObjNumber(withRecord, 9001);
        setObjNumber(without, 9002);
        (**withRecord).groupNo = 20;
        (**without).groupNo = 21;
        addUniversalHandleTypes(withRecord, NewGroupObjHandle(withRecord, 20));
    }
    FSSpec spec = specFor("moved-member");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    FSSpec warm = spec;
    ASSERT_EQ(doLoad(nullptr, &warm), 1);
    OBJ** donor = nullptr;
    OBJ** moved = nullptr;
    for (OBJ** o = getHeadObjSide(kSideB); o; o = q7n::obj::next(o)) {
        if (getObjNumber(o) == 9001) donor = o;
        if (getObjNumber(o) == 9002) moved = o;
    }
    ASSERT_NE(donor, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ((**donor).groupNo, (**moved).groupNo);
    ASSERT_NE(getGroupRecord(donor), nullptr);
    EXPECT_NE(getGroupRecord(moved), nullptr);
    std::vector<std::uint8_t> first, again;
    ASSERT_NO_FATAL_FAILURE(saveLoadSave(&first, &again));
    EXPECT_EQ(firstDifference(first, again), std::string::npos);
}

// A group stamp's names are looked up among the stamps by number while the stamps are written: a
// hidden (deleted) stamp that shares a member's number and comes first must not lend its name.
TEST_F(SaveTest, GroupNamesNeverComeFromAHiddenStamp) {
    q7n::prefs::write<SInt32>(kPrefSeparatorChar, SInt32('/'));
    generateProgram(50);
    OBJ** s1 = getHeadObjSide(kSideStamp);
    OBJ** s2 = q7n::obj::next(s1);
    ASSERT_NE(s2, nullptr);
    nameStamp(s1, "Rect.0");
    nameStamp(s2, "GP_7/Oval.1");
    (**s1).groupNo = (**s2).groupNo = 7;
    {
        SideScope scope(kSideStamp);
        UniObj** g = NewGroupObjHandle(s1, 7);
        ASSERT_NE(g, nullptr);
        setGroupEntryStamp(g, 0, (**s1).stampNo);
        setGroupEntryStamp(g, 1, (**s2).stampNo);
        addUniversalHandleTypes(s1, g);
        OBJ** gone = newObj();
        nameStamp(gone, "Gone/Old.9");
        (**gone).stampNo = (**s2).stampNo;
        (**gone).flags |= kObjFlagHidden;
        moveToTopObj(gone);
    }
    const long stamps = count(kSideStamp);
    FSSpec spec = specFor("hidden-stamp");
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    EXPECT_EQ(count(kSideStamp), stamps - 1);
    const auto saved = savedBytesOf(pathOf(spec));
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("GP_7/Oval.1"), std::string::npos);
    EXPECT_EQ(text.find("Gone/Old.9"), std::string::npos);
}

} // namespace
} // namespace q7n::test
