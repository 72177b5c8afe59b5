// Completing a program load: titles of old versions, the revision counter, the up-down camera
// report, the changed mark after a false-mask rescue, the turned-picture repair, and the abort and
// failed-read ends.
#include <cstring>
#include <string>
#include <vector>

#include "files/program_save.h"
#include "files/tests/program_fixture.h"
#include "files/tests/save_generator.h"
#include "model/settings/sys_config.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {
namespace {

// One stored object: the record's big-endian fields and its parts.
struct StoredObject {
    SInt16 kind = kKindRECT;
    SInt16 stamp = 0;
    SInt16 rollFlag = 0; // quarter turns against the stamp
    Rect rect{10, 20, 50, 80};
    SInt16 blockNo = 0;
    SInt16 blockFlags = 0;
    SInt32 zMove = 0;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint8_t> mask; // stored mask bytes (empty: none)
    std::string name;               // stamp name (stamp side)
};

std::vector<std::uint8_t> record(const StoredObject& o, std::size_t size) {
    std::vector<std::uint8_t> r(size, 0);
    putBE16At(r, 10, std::uint16_t(o.rect.top));
    putBE16At(r, 12, std::uint16_t(o.rect.left));
    putBE16At(r, 14, std::uint16_t(o.rect.bottom));
    putBE16At(r, 16, std::uint16_t(o.rect.right));
    putBE16At(r, 56, std::uint16_t(o.kind));
    putBE16At(r, 58, std::uint16_t(o.stamp));
    putBE16At(r, 70, std::uint16_t(o.rollFlag));
    if (size >= 1242) {
        putBE16At(r, 96, std::uint16_t(o.pictures.size()));
        putBE16At(r, 186, std::uint16_t(o.blockNo));
        putBE16At(r, 188, std::uint16_t(o.blockFlags));
        putBE32At(r, 440, std::uint32_t(o.zMove));
    }
    return r;
}

// A program file of the version with the given objects per side; `config` bytes are laid over the
// stored table (already big-endian where it matters).
std::vector<std::uint8_t> programFile(std::uint32_t formatWord, short version,
                                      const std::vector<StoredObject> (&sides)[3]) {
    FileBytes f;
    f.u32(formatWord);
    const std::uint32_t configLength = version <= 2 ? 200 : 4296;
    std::vector<std::uint8_t> config(configLength, 0);
    putBE32At(config, 160, version <= 2 ? 3 : 0x000FFFFF);
    f.u32(configLength).raw(config);
    f.u32(120).zeros(120);
    const std::size_t recordSize = version == 1 ? 108 : version <= 3 ? 218 : 1242;
    for (std::uint32_t s = 0; s < 3; ++s) {
        f.u32(90).zeros(180).u32(62).zeros(62).u32(0);
        for (const StoredObject& o : sides[s]) {
            FileBytes body;
            body.raw(record(o, recordSize));
            for (const auto& p : o.pictures) body.u32(std::uint32_t(p.size())).raw(p);
            body.u32(std::uint32_t(o.mask.size())).raw(o.mask);
            if (!o.name.empty()) {
                body.u32(std::uint32_t(o.name.size() + 1))
                    .raw(std::vector<std::uint8_t>(o.name.begin(), o.name.end()));
                body.b.push_back(0);
            } else {
                body.u32(0);
            }
            if (version >= 2) body.u32(0).u32(0).u32(0).u32(0);
            f.u32(s).u32(std::uint32_t(body.b.size())).raw(body.b);
        }
        f.u32(0xFFFFFFFF);
    }
    return f.b;
}

// Picture bytes as stored: size word big-endian, the frame as the platform wrote it.
std::vector<std::uint8_t> storedPicture(Rect frame) {
    std::vector<std::uint8_t> p(40, 0);
    putBE16At(p, 0, 40);
    std::memcpy(p.data() + 2, &frame, sizeof frame);
    return p;
}

std::vector<std::uint8_t> storedRectMask(Rect r) {
    RgnHandle rgn = rect2rgn_mm(&r);
    auto bytes = rgn::writeStoredRegion(rgn);
    DisposeHandle(reinterpret_cast<Handle>(rgn));
    return bytes;
}

class LoadCompletion : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        hooks::Hooks<files::MainWindowFileHooks>::get().titleWindow = [this](WindowRef, std::string_view t) {
            titles.emplace_back(t);
        };
        hooks::Hooks<files::CameraFileHooks>::get().setHasUpDownCam = [this](short s) {
            upDown.push_back(s);
        };
        // Auto save every minute (preference byte 2047), its time long past: a load that ends
        // sets the time again from the interval then in force.
        q7n::prefs::write<SInt8>(2047, 1);
        gNextSaveTime = kStaleSaveTime;
        hooks::Hooks<files::LineLinkFileHooks>::get().voskEvent = [this](long e) { events.push_back(e); };
    }
    void TearDown() override {
        q7n::prefs::write<SInt8>(2047, 0);
        gNextSaveTime = 0;
        ProgramTest::TearDown();
    }
    static constexpr UInt32 kStaleSaveTime = 1;
    bool saveArmed() const { return gNextSaveTime != kStaleSaveTime; }
    UInt8 load(const std::vector<std::uint8_t>& bytes, FSSpec* spec = nullptr) {
        FSSpec local = writeFile("prog", bytes, 0);
        if (!spec) spec = &local;
        *spec = local;
        return doLoad(nullptr, spec);
    }

    hooks::Hooks<files::MainWindowFileHooks>::Scoped mainWindowScope;
    hooks::Hooks<files::CameraFileHooks>::Scoped cameraScope;
    hooks::Hooks<files::LineLinkFileHooks>::Scoped lineLinkScope;
    std::vector<std::string> titles;
    std::vector<short> upDown;
    std::vector<long> events;
};

struct TitleCase {
    std::uint32_t word;
    short version;
    const char* title;
    bool keepsName;
};

class LoadTitles : public LoadCompletion, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(LoadTitles, OldVersionsGetAMarkAndLoseTheirName) {
    const TitleCase& c = GetParam();
    const std::vector<StoredObject> sides[3] = {{StoredObject{}}, {}, {}};
    FSSpec spec{};
    ASSERT_EQ(load(programFile(c.word, c.version, sides), &spec), 1);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), c.title);
    EXPECT_EQ(spec.name[0] != 0, c.keepsName);
    EXPECT_EQ(gFs.name[0] != 0, c.keepsName);
    EXPECT_EQ(upeddata, 0);
    EXPECT_TRUE(saveArmed());
    EXPECT_EQ(events, std::vector<long>{3});
}

INSTANTIATE_TEST_SUITE_P(ByVersion, LoadTitles,
                         ::testing::Values(TitleCase{0x00010000, 1, "prog.V2", false},
                                           TitleCase{0x00020000, 2, "prog.V3", false},
                                           TitleCase{0x00030000, 3, "prog", true},
                                           TitleCase{0x00040000, 4, "prog", true}));

TEST_F(LoadCompletion, RevisionZeroBecomesOne) {
    const std::vector<StoredObject> sides[3] = {{StoredObject{}}, {}, {}};
    config::set<SInt16>(kConfigRevision, 9);
    ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
    EXPECT_EQ(config::get<SInt16>(kConfigRevision), 1);
    EXPECT_TRUE(logged("[File Operation] Revision=1"));
}

TEST_F(LoadCompletion, UpDownCameraReport) {
    StoredObject camera;
    camera.kind = 199;
    StoredObject blockWithZ;
    blockWithZ.blockNo = 1;
    blockWithZ.blockFlags = kObjBlockFlagOwnZ;
    blockWithZ.zMove = 500;
    StoredObject blockWithoutZ = blockWithZ;
    blockWithoutZ.zMove = 0;
    StoredObject blockWithoutFlag = blockWithZ;
    blockWithoutFlag.blockFlags = 0;
    struct Case {
        const char* what;
        std::vector<StoredObject> sideA;
        std::vector<StoredObject> sideB;
        short last;
    } cases[] = {
        {"nothing", {StoredObject{}}, {}, 0},
        {"kind 199", {StoredObject{}, camera}, {}, 3},
        {"block with its Z", {blockWithZ}, {}, 3},
        {"block without Z", {blockWithoutZ, blockWithZ}, {}, 2},
        {"block without its flag", {blockWithoutFlag}, {}, 0},
        {"kind 199 after a block without Z", {blockWithoutZ, camera}, {}, 3},
        {"kind 199 on side B only", {StoredObject{}}, {camera}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        upDown.clear();
        const std::vector<StoredObject> sides[3] = {c.sideA, c.sideB, {}};
        ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
        ASSERT_FALSE(upDown.empty());
        EXPECT_EQ(upDown.front(), 0);
        EXPECT_EQ(upDown.back(), c.last);
    }
}

// The report is taken from the last walk of the read unless a later step may have changed the
// board: the pack repairs run for a program with packs (they zoom its packs), and the board they
// leave is reported, an object that needs the up-down camera included.
TEST_F(LoadCompletion, UpDownCameraReportAfterThePackRepairs) {
    StoredObject upDownCamera;
    upDownCamera.kind = 199;
    StoredObject pack;
    pack.kind = kKindPACK;
    const std::vector<StoredObject> sides[3] = {{StoredObject{}, pack, upDownCamera}, {}, {}};
    ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
    const auto a = objects(kSideA);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NE((**a[1]).flags & kObjFlagZoomed, 0u) << "the pack repairs ran";
    ASSERT_FALSE(upDown.empty());
    EXPECT_EQ(upDown.back(), 3);
}

// Objects lose their pack edit references in the load's pack repairs, wherever a reference was
// stored (board or stamp), also in a program whose packs alone would have asked for the repairs.
TEST_F(LoadCompletion, EditReferencesAreDroppedWhereverTheyWereStored) {
    usePreferenceRecord();
    struct Case {
        const char* what;
        bool onBoard;
        bool onStamp;
    };
    for (const Case& c : {Case{"none", false, false}, Case{"board", true, false}, Case{"stamp", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        generateProgram(150);
        OBJ** board = getHeadObjSide(kSideA);
        while (board && (**board).kind == kKindPACK) board = obj::next(board);
        ASSERT_NE(board, nullptr);
        OBJ** stamp = getHeadObjSide(kSideStamp);
        if (c.onBoard) {
            ASSERT_NE(newUniversalHandleTypes(board, SymbolEdiRefTypeUniversal), nullptr);
        }
        if (c.onStamp) {
            ASSERT_NE(newUniversalHandleTypes(stamp, SymbolEdiRefTypeUniversal), nullptr);
        }
        FSSpec spec{};
        q7n::fm::makeSpec(dir() / "refs", &spec);
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        clearProgram();
        ASSERT_EQ(doLoad(nullptr, &spec), 1);
        long packs = 0;
        for (long side : {kSideA, kSideB, kSideStamp}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                EXPECT_EQ(getUniversalHandle(o, SymbolEdiRefTypeUniversal), nullptr) << "side " << side;
                if ((**o).kind != kKindPACK) continue;
                ++packs;
                EXPECT_NE((**o).flags & kObjFlagZoomed, 0u) << "the pack repairs ran";
            }
        }
        EXPECT_GT(packs, 5);
        clearProgram();
    }
}

TEST_F(LoadCompletion, ChangedOnlyWhenAFalseMaskWasRescued) {
    StoredObject board;
    board.kind = kKindRGN;
    board.stamp = 5;
    board.mask = std::vector<std::uint8_t>(10, 0); // a false mask
    for (bool stampHasMask : {false, true}) {
        SCOPED_TRACE(stampHasMask);
        StoredObject stamp;
        stamp.stamp = 5;
        stamp.name = "Lib:S";
        if (stampHasMask) {
            stamp.kind = kKindRGN;
            stamp.mask = storedRectMask(Rect{12, 22, 40, 70});
        }
        const std::vector<StoredObject> sides[3] = {{board}, {}, {stamp}};
        ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
        OBJ** o = getHeadObjSide(kSideA);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ((**o).kindByte219 & kObjFalseMaskFlag, 0);
        EXPECT_EQ(upeddata != 0, stampHasMask);
        EXPECT_EQ(obj::maskRgn(o) != nullptr, stampHasMask);
        EXPECT_EQ(+(**o).kind, stampHasMask ? kKindRGN : kKindRECT);
    }
}

// The rescue walks only the sides where the reading left the false-mask flag: a stamp without
// its mask must still find it on the board, and flags on both sides must all be cleared.
TEST_F(LoadCompletion, FalseMasksRescuedWhereverTheyWereFound) {
    const std::vector<std::uint8_t> falseMask(10, 0);
    const std::vector<std::uint8_t> goodMask = storedRectMask(Rect{12, 22, 40, 70});
    struct Case {
        const char* what;
        bool boardFalse;
        bool stampFalse;
        bool boardMasked; // after the load
        bool stampMasked;
    } cases[] = {
        {"stamp false, board gives", false, true, true, true},
        {"both false, nobody gives", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoredObject board;
        board.kind = kKindRGN;
        board.stamp = 5;
        board.mask = c.boardFalse ? falseMask : goodMask;
        StoredObject stamp;
        stamp.kind = kKindRGN;
        stamp.stamp = 5;
        stamp.name = "Lib:S";
        stamp.mask = c.stampFalse ? falseMask : goodMask;
        const std::vector<StoredObject> sides[3] = {{board}, {}, {stamp}};
        ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
        OBJ** o = getHeadObjSide(kSideA);
        OBJ** st = getHeadObjSide(kSideStamp);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ((**o).kindByte219 & kObjFalseMaskFlag, 0);
        EXPECT_EQ((**st).kindByte219 & kObjFalseMaskFlag, 0);
        EXPECT_EQ(obj::maskRgn(o) != nullptr, c.boardMasked);
        EXPECT_EQ(obj::maskRgn(st) != nullptr, c.stampMasked);
        EXPECT_EQ(upeddata != 0, c.stampFalse && c.stampMasked);
    }
}

TEST_F(LoadCompletion, ShiftedInformationRecordLengthLosesOneByteOfMask) {
    // A board object whose mask length is 10 and whose next bytes are 00 00 00 00 64: the
    // information record's length word shifted by one stray byte.
    std::vector<std::uint8_t> info(100, 0);
    std::memcpy(info.data() + kInfoName, "R12", 4);
    FileBytes body;
    StoredObject o;
    o.kind = kKindRGN;
    body.raw(record(o, 1242)).u32(10).raw({0}).u32(100).raw(info).u32(0).u32(0).u32(0).u32(0);
    FileBytes f;
    f.u32(0x00040000);
    std::vector<std::uint8_t> config(4296, 0);
    putBE32At(config, 160, 0x000FFFFF);
    f.u32(4296).raw(config).u32(120).zeros(120);
    f.u32(90).zeros(180).u32(62).zeros(62).u32(0);
    f.u32(0).u32(std::uint32_t(body.b.size())).raw(body.b).u32(0xFFFFFFFF);
    for (int s = 1; s < 3; ++s) f.u32(90).zeros(180).u32(62).zeros(62).u32(0).u32(0xFFFFFFFF);
    ASSERT_EQ(load(f.b), 1);
    OBJ** loaded = getHeadObjSide(kSideA);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(+(**loaded).kind, kKindRECT);
    char name[32] = {};
    EXPECT_TRUE(getObjName(loaded, name));
    EXPECT_STREQ(name, "R12");
    EXPECT_EQ(upeddata, 0);
}

TEST_F(LoadCompletion, PicturesTurnedByAQuarterAreMarkedNG) {
    StoredObject stamp;
    stamp.stamp = 5;
    stamp.name = "Lib:S";
    stamp.rect = Rect{0, 0, 30, 30}; // an object rebuilt from it would take its size
    StoredObject turned;             // 60 wide, 40 high; its picture 40 wide, 60 high
    turned.stamp = 5;
    turned.rect = Rect{10, 20, 50, 80};
    turned.pictures = {storedPicture(Rect{0, 0, 60, 40})};
    StoredObject upright = turned;
    upright.pictures = {storedPicture(Rect{0, 0, 40, 60})};
    StoredObject square = turned;
    square.rect = Rect{10, 20, 50, 60};
    square.pictures = {storedPicture(Rect{0, 0, 40, 40})};
    StoredObject noStamp = turned;
    noStamp.stamp = 0;
    const std::vector<StoredObject> sides[3] = {{turned, upright, square}, {noStamp}, {stamp}};
    ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
    const auto a = objects(kSideA);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NE((**a[0]).flags & kObjFlagNG, 0u);
    EXPECT_EQ(+(**a[0]).inspected, 1);
    EXPECT_EQ((**a[1]).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**a[2]).flags & kObjFlagNG, 0u);
    EXPECT_EQ((**getHeadObjSide(kSideB)).flags & kObjFlagNG, 0u);
    // Rotation flag 0: the pictures are copied turned, the objects not rebuilt from their stamp.
    const Rect kept[] = {turned.rect, upright.rect, square.rect};
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(std::memcmp(&(**a[i]).rect, &kept[i], sizeof(Rect)), 0) << i;
}

// A turned object whose stamp, turned alike, has its size keeps its rectangle and takes the
// stamp's pictures turned; one whose stamp turned is larger is rebuilt from the stamp.
TEST_F(LoadCompletion, TurnedObjectsTakeTurnedPicturesOnlyWhenTheStampFits) {
    StoredObject fitting; // 40 wide, 60 high: 60 wide, 40 high once turned by a quarter
    fitting.stamp = 5;
    fitting.name = "Lib:F";
    fitting.rect = Rect{0, 0, 60, 40};
    fitting.pictures = {storedPicture(Rect{0, 0, 60, 40})};
    StoredObject large = fitting; // larger than the objects whichever way it is turned
    large.stamp = 6;
    large.name = "Lib:L";
    large.rect = Rect{0, 0, 100, 100};
    large.pictures = {storedPicture(Rect{0, 0, 100, 100})};
    StoredObject turned; // 60 wide, 40 high; its picture stored unturned, 40 wide, 60 high
    turned.stamp = 5;
    turned.rollFlag = 1;
    turned.rect = Rect{10, 20, 50, 80};
    turned.pictures = {storedPicture(Rect{0, 0, 60, 40})};
    StoredObject misfit = turned;
    misfit.stamp = 6;
    const std::vector<StoredObject> sides[3] = {{turned, misfit}, {}, {fitting, large}};
    ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
    const auto a = objects(kSideA);
    ASSERT_EQ(a.size(), 2u);
    for (OBJ** o : a) {
        EXPECT_NE((**o).flags & kObjFlagNG, 0u);
        EXPECT_EQ(+(**o).inspected, 1);
    }
    EXPECT_EQ(std::memcmp(&(**a[0]).rect, &turned.rect, sizeof(Rect)), 0);
    ASSERT_GT((**a[0]).picNum, 0);
    Rect frame{};
    QDGetPictureBounds(obj::picSlot(a[0], 0), &frame);
    EXPECT_EQ(frame.right - frame.left, 60);
    EXPECT_EQ(frame.bottom - frame.top, 40);
    const Rect rebuilt = (**a[1]).rect;
    EXPECT_EQ(rebuilt.right - rebuilt.left, 100);
    EXPECT_EQ(rebuilt.bottom - rebuilt.top, 100);
}

TEST_F(LoadCompletion, AbortEmptiesTheProgramSilently) {
    const std::vector<StoredObject> sides[3] = {{StoredObject{}}, {}, {}};
    comPeriFlag = true;
    ASSERT_EQ(load(programFile(0x00040000, 4, sides)), 1);
    comPeriFlag = false;
    EXPECT_EQ(count(kSideA), 0);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], getCStrings(131, 1));
    EXPECT_FALSE(saveArmed()) << "auto save is not re-armed after an abort";
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(LoadCompletion, FailedReadEmptiesTheProgramAndStillEnds) {
    StoredObject bad;
    bad.pictures = {storedPicture(Rect{0, 0, 4, 4})};
    auto bytes = programFile(0x00040000, 4, {{StoredObject{}, bad}, {}, {}});
    // The second object's picture length runs past its record: the object cannot be read.
    const std::size_t side0 = 4 + 4 + 4296 + 4 + 120 + 4 + 180 + 4 + 62 + 4;
    const std::size_t firstBody = getBE32(&bytes[side0 + 4]);
    const std::size_t secondPicture = side0 + 8 + firstBody + 8 + 1242;
    putBE32At(bytes, secondPicture, 0x00FFFFFF);
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(count(kSideA), 0);
    EXPECT_TRUE(titles.empty()) << "a failed read gives no title";
    EXPECT_TRUE(saveArmed());
    EXPECT_TRUE(events.empty()) << "no line event after a failed read";
    EXPECT_FALSE(presenter.messages.empty());
}

} // namespace
} // namespace q7n::test
