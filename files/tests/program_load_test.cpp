// Program files: exact layout sizes, loading of every version, refusals, damaged length words
// and the side-B loader.
#include <algorithm>
#include <cstring>

#include "files/tests/program_fixture.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/ui/control_utilities.h"

namespace q7n::test {
namespace {

using files::writeObjectRecord;

constexpr std::size_t kEmptyProgram = 4 + 4 + 4296 + 4 + 120 + 3 * 258;
constexpr std::size_t kBareObject = 4 + 4 + 1242 + 6 * 4;

class ProgramFile : public ProgramTest {};

TEST_F(ProgramFile, EmptyProgramAndOneBareObjectHaveTheLayoutsSize) {
    EXPECT_EQ(image().size(), kEmptyProgram);
    EXPECT_EQ(kEmptyProgram, 5202u);
    OBJ** o = newObj();
    const auto one = image();
    EXPECT_EQ(one.size(), kEmptyProgram + kBareObject);
    // The record length word counts what follows it.
    const std::size_t at = 4428 + 258 - 4;                // after side A's head, where its end mark stood
    EXPECT_EQ(getBE32(&one[at]), 0u);                     // side word
    EXPECT_EQ(getBE32(&one[at + 4]), kBareObject - 8);    // record length
    EXPECT_EQ(getBE32(&one[0]), std::uint32_t(version4)); // format word
    (void)o;
}

TEST_F(ProgramFile, ThirteenVisiblePicturesMakeAQ7D6File) {
    OBJ** o = newObj();
    for (int i = 0; i < 13; ++i) addPic(o, makePicture(Rect{0, 0, 4, 4}, 12));
    EXPECT_EQ(files::programFileType(), kProgramTypeQ7D6);
    EXPECT_EQ(getBE32(image().data()), std::uint32_t(version4p));
    (**o).flags |= kObjFlagHidden;
    EXPECT_EQ(files::programFileType(), kProgramTypeQ7D5);
}

TEST_F(ProgramFile, RoundTripKeepsEveryPart) {
    fullObject(kSideA, 1);
    fullObject(kSideB, 1);
    fullObject(kSideStamp, 1);
    myConfig[3] = 0x12345678;
    ::marker[2].x = 4711;
    gGView[1].startX = -5;
    gMyTPrint.bytes[1] = 3;
    const FSSpec spec0 = writeFile("prog", image(), kProgramTypeQ7D5);
    clearProgram();
    myConfig[3] = 0;
    ::marker[2].x = 0;
    gGView[1].startX = 0;
    gMyTPrint.bytes[1] = 0;

    FSSpec spec = spec0;
    EXPECT_EQ(doLoad(nullptr, &spec), 1);
    EXPECT_EQ(myConfig[3], 0x12345678);
    EXPECT_EQ(+::marker[2].x, 4711);
    EXPECT_EQ(+gGView[1].startX, -5);
    EXPECT_EQ(gMyTPrint.bytes[1], 3);
    EXPECT_EQ(fromPascal(gFs.name), "prog");
    EXPECT_EQ(upeddata, 0);
    for (long side : {kSideA, kSideB, kSideStamp}) {
        ASSERT_EQ(count(side), 1) << side;
        OBJ** o = getHeadObjSide(side);
        EXPECT_EQ(+(**o).moveX, 123456);
        EXPECT_EQ(+(**o).moveY, -654321);
        EXPECT_EQ(+(**o).score, 77);
        EXPECT_EQ(+(**o).picNum, 2);
        EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(obj::picSlot(o, 1))), 90);
        ASSERT_NE(obj::maskRgn(o), nullptr);
        Rect bounds{};
        GetRegionBounds_mm(obj::maskRgn(o), &bounds);
        EXPECT_EQ(bounds.right, 70);
        EXPECT_EQ(+reinterpret_cast<BlockMarker*>(*obj::blockMarker(o))->marker.x, 999);
        SInt32 first;
        std::memcpy(&first, *obj::pastResult(o), 4);
        EXPECT_EQ(first, 31337);
        EXPECT_EQ(+(**obj::poly(o)).polyBBox.right, 80);
        char pkg[256] = {};
        EXPECT_TRUE(getPackageNameFromObject(o, pkg));
        EXPECT_STREQ(pkg, "PKG");
        EXPECT_EQ(+(**o).centreH, 50);
        if (side == kSideStamp) {
            EXPECT_STREQ(*obj::dataHandle(o), "A:B:C");
            // The reader gives a stamp its number as block number; the completed load clears it.
            EXPECT_EQ(+(**o).blockNo, 0);
        } else {
            EXPECT_EQ(getObjNumber(o), 4242);
        }
    }
}

// A file of the given version built from the layout: one object per side, stamp 5 on side A;
// `sideAMask`: the stored mask of side A's object, none when empty.
std::vector<std::uint8_t> versionFixture(std::uint32_t formatWord, short version,
                                         const std::vector<std::uint8_t>& sideAMask = {}) {
    FileBytes f;
    f.u32(formatWord);
    const std::uint32_t configLength = version <= 2 ? 200 : 4296;
    std::vector<std::uint8_t> config(configLength, 0);
    putBE32At(config, 160, version <= 2 ? 3 : 0x000FFFFF); // feature word
    putBE32At(config, 12, 0xCAFE);                         // myConfig[3]
    f.u32(configLength).raw(config);
    f.u32(120).zeros(120);
    const std::size_t recordSize = version == 1 ? 108 : version <= 3 ? 218 : 1242;
    for (std::uint32_t s = 0; s < 3; ++s) {
        std::vector<std::uint8_t> markers(180, 0);
        putBE32At(markers, 4, 100 + s); // marker 2s: x
        f.u32(90).raw(markers).u32(62).zeros(62).u32(0);
        std::vector<std::uint8_t> rec(recordSize, 0);
        putBE16At(rec, 10, 10); // rect top, left, bottom, right
        putBE16At(rec, 12, 20);
        putBE16At(rec, 14, 30);
        putBE16At(rec, 16, 60);
        putBE16At(rec, 58, 5); // stamp number
        FileBytes body;
        if (s == 0 && !sideAMask.empty()) {
            putBE16At(rec, 56, std::uint16_t(kKindRGN));
            body.raw(rec).u32(std::uint32_t(sideAMask.size())).raw(sideAMask).u32(0); // data 0
        } else {
            body.raw(rec).u32(0).u32(0); // no pictures; mask 0, data 0
        }
        if (version >= 2) {
            body.u32(0).u32(0).u32(0);      // polygon, block marker, past block
            body.u32(version <= 2 ? 0 : 0); // old trailer count or empty universal block
        }
        f.u32(s).u32(std::uint32_t(body.b.size())).raw(body.b);
        f.u32(0xFFFFFFFF);
    }
    return f.b;
}

struct VersionCase {
    std::uint32_t word;
    short version;
    OSType type;
    bool keepsName;
};

class ProgramVersions : public ProgramTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ProgramVersions, FixtureLoads) {
    const VersionCase c = GetParam();
    FSSpec spec = writeFile("fixture", versionFixture(c.word, c.version), c.type);
    EXPECT_EQ(doLoad(nullptr, &spec), 1);
    EXPECT_EQ(myConfig[3], 0xCAFE);
    EXPECT_EQ(+::marker[2].x, 101);
    // The load renumbers the lone stamp 5 to 1, and the objects that use it follow.
    for (long side : {kSideA, kSideB, kSideStamp}) {
        ASSERT_EQ(count(side), 1) << side;
        OBJ** o = getHeadObjSide(side);
        EXPECT_EQ(+(**o).stampNo, 1);
        EXPECT_EQ(+(**o).rect.right, 60);
        EXPECT_EQ(+(**o).centreV, 20);
    }
    // Versions 1 and 2 must be saved under a new name.
    EXPECT_EQ(gFs.name[0] != 0, c.keepsName);
    EXPECT_EQ(spec.name[0] != 0, c.keepsName);
}

INSTANTIATE_TEST_SUITE_P(EveryFormatWord, ProgramVersions,
                         ::testing::Values(VersionCase{0x00010000, 1, kProgramTypeQ7D2, false},
                                           VersionCase{0x00020000, 2, kProgramTypeQ7D3, false},
                                           VersionCase{0x00030000, 3, kProgramTypeQ7D4, true},
                                           VersionCase{0x00032000, 3, kProgramTypeIspc, true},
                                           VersionCase{0x00040000, 4, kProgramTypeQ7D5, true},
                                           VersionCase{0x00040001, 4, kProgramTypeQ7D6, true},
                                           // Without Finder information the format word alone decides.
                                           VersionCase{0x00040000, 4, 0, true}));

// A stamp's name block of 100 bytes (a 99-character name and its zero, or any bytes a file holds)
// is the size of an information record but never taken for one: what its bytes at +32 and +48
// spell is not followed when the program is cleared, neither before saving nor after loading.
TEST_F(ProgramFile, HundredByteStampNamesAreNeverInformationRecords) {
    Handle victim = NewHandle(8);
    const UInt32 id = HandleToId(victim);
    std::vector<char> forged(100, 'F');
    forged[99] = 0;
    std::memcpy(&forged[kInfoNote], &id, 4);
    std::memcpy(&forged[kInfoOkPicture], &id, 4);
    std::vector<char> real(100, 'S');
    real[99] = 0;
    for (const auto* name : {&real, &forged}) {
        SideScope scope(kSideStamp);
        OBJ** s = newObj();
        Handle h = NewHandle(100);
        std::memcpy(*h, name->data(), 100);
        (**s).dataHandle = HandleToId(h);
    }
    const auto bytes = image();
    clearProgram();
    ASSERT_TRUE(HandleTable::instance().isLive(victim)) << "freed by clearing the program in memory";

    FSSpec spec = writeFile("names", bytes, kProgramTypeQ7D5);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    ASSERT_EQ(count(kSideStamp), 2);
    std::size_t i = 0;
    for (const auto* name : {&real, &forged}) {
        OBJ** s = objects(kSideStamp)[i++];
        EXPECT_EQ(getObjInfoHandle(s), nullptr);
        EXPECT_EQ(checkDataSize(s), 0);
        Handle h = obj::dataHandle(s);
        ASSERT_EQ(GetHandleSize(h), 100);
        EXPECT_EQ(std::memcmp(*h, name->data(), 100), 0) << "the name is kept as stored";
    }
    clearProgram();
    EXPECT_TRUE(HandleTable::instance().isLive(victim)) << "freed by clearing the loaded program";
    DisposeHandle(victim);
}

// Pictures a file holds that have no frame (too short for one, an empty QuickDraw frame, a PNG of
// no width) are dropped on loading; the others keep their order and bytes, and the record grows by
// a slot for each one kept. An object whose every picture was dropped keeps its count with empty
// slots (pictures borrowed from its stamp).
TEST_F(ProgramFile, PicturesWithoutAFrameAreDroppedAndTheOthersKeptInOrder) {
    // A PNG's head reads as no size word, so the completed load judges it by its frame: large
    // enough to stay.
    auto png = [](UInt32 width, UInt32 height) {
        Handle h = NewHandleClear(40);
        auto* b = reinterpret_cast<std::uint8_t*>(*h);
        std::memcpy(b, codec::kPngSignature, 8);
        putBE32(b + 8, 13);
        std::memcpy(b + 12, "IHDR", 4);
        putBE32(b + 16, width);
        putBE32(b + 20, height);
        return reinterpret_cast<PicHandle>(h);
    };
    auto pict = [](Rect frame, long n) {
        PicHandle p = makePicture(frame, n);
        const SInt16 edges[] = {frame.top, frame.left, frame.bottom, frame.right};
        for (int k = 0; k < 4; ++k)
            putBE16(reinterpret_cast<std::uint8_t*>(*p) + 2 + 2 * k, UInt16(edges[k]));
        return p;
    };
    enum Pic { Good, Other, Png, EmptyFrame, NegativeFrame, Short, NoBytes, NoWidthPng };
    auto make = [&](Pic p) -> PicHandle {
        switch (p) {
        case Good:
            return pict(Rect{0, 0, 40, 60}, 64);
        case Other:
            return pict(Rect{-5, -7, 30, 20}, 90);
        case Png:
            return png(200, 100);
        case EmptyFrame:
            return pict(Rect{0, 0, 0, 0}, 64);
        case NegativeFrame:
            return pict(Rect{10, 10, 5, 20}, 64);
        case Short:
            return pict(Rect{0, 0, 40, 60}, 9);
        case NoBytes:
            return reinterpret_cast<PicHandle>(NewHandle(0));
        case NoWidthPng:
            return png(0, 100);
        }
        return nullptr;
    };
    struct Case {
        const char* what;
        std::vector<Pic> stored;
        std::vector<Pic> kept;
    } const cases[] = {
        {"one", {Good}, {Good}},
        {"mixed",
         {Good, EmptyFrame, Png, Short, NoBytes, Other, NoWidthPng, NegativeFrame},
         {Good, Png, Other}},
        {"dropped first", {Short, Other, Good}, {Other, Good}},
        {"all dropped", {EmptyFrame, Short, NoWidthPng}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::uint8_t>> expected;
        {
            SideScope scope(kSideA);
            OBJ** o = newObj();
            (**o).rect = Rect{10, 20, 50, 80};
            for (Pic p : c.stored) addPic(o, make(p));
            for (Pic p : c.kept) {
                PicHandle h = make(p);
                const auto* b = reinterpret_cast<const std::uint8_t*>(*h);
                expected.emplace_back(b, b + GetHandleSize(reinterpret_cast<Handle>(h)));
                DisposeHandle(reinterpret_cast<Handle>(h));
            }
        }
        FSSpec spec = writeFile("pictures", image(), kProgramTypeQ7D5);
        clearProgram();
        ASSERT_EQ(doLoad(nullptr, &spec), 1);
        ASSERT_EQ(count(kSideA), 1);
        OBJ** o = getHeadObjSide(kSideA);
        const short stored = short(c.stored.size());
        if (c.kept.empty()) {
            EXPECT_EQ(+(**o).picNum, stored);
            for (short i = 0; i < stored; ++i) EXPECT_EQ(obj::picSlot(o, i), nullptr) << i;
            EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(o)), objSizeForPictures(stored));
        } else {
            ASSERT_EQ(+(**o).picNum, short(c.kept.size()));
            for (std::size_t i = 0; i < expected.size(); ++i) {
                Handle h = reinterpret_cast<Handle>(obj::picSlot(o, int(i)));
                ASSERT_NE(h, nullptr) << i;
                const auto* b = reinterpret_cast<const std::uint8_t*>(*h);
                EXPECT_EQ(std::vector<std::uint8_t>(b, b + GetHandleSize(h)), expected[i]) << i;
            }
            EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(o)), kObjBaseSize + 4 * long(c.kept.size()));
        }
        clearProgram();
    }
}

TEST_F(ProgramFile, UnknownFormatWordIsRefusedAndLeavesTheProgramEmpty) {
    newObj();
    auto bytes = versionFixture(0x00040000, 4);
    putBE32At(bytes, 0, 0x00050000);
    FSSpec spec = writeFile("unknown", bytes, kProgramTypeQ7D5);
    EXPECT_EQ(doLoad(nullptr, &spec), 1);
    EXPECT_EQ(count(kSideA), 0);
    EXPECT_EQ(gFs.name[0], 0);
    EXPECT_EQ(presenter.messages.size(), 1u);

    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    EXPECT_EQ(checkFileVersion(ref), -1);
    FSClose(ref);
}

TEST_F(ProgramFile, RefusedTypes) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes: types cannot be stored";
    FSSpec spec = writeFile("viewer", versionFixture(0x00040000, 4), kProgramTypeQ7VR);
    EXPECT_EQ(checkFileType(&spec), kProgramTypeQ7VR);
    EXPECT_EQ(doLoad(nullptr, &spec), 0);
    EXPECT_EQ(spec.parID, -1);
    EXPECT_EQ(count(kSideA), 0);
    FSSpec text = writeFile("text", versionFixture(0x00040000, 4), FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(checkFileType(&text), 0u);
    EXPECT_EQ(doLoad(nullptr, &text), 0);
}

// Offsets of the side heads in a fixture of version 4 (one object per side).
std::size_t sideStart(const std::vector<std::uint8_t>& f, int side) {
    std::size_t at = 4428;
    for (int s = 0; s < side; ++s) {
        at += 4 + 180 + 4 + 62 + 4;
        while (getBE32(&f[at]) != 0xFFFFFFFF) at += 8 + getBE32(&f[at + 4]);
        at += 4;
    }
    return at;
}

TEST_F(ProgramFile, DamagedSideBMarkerLengthResynchronisesAndLeavesTheProgramUntitled) {
    auto bytes = versionFixture(0x00040000, 4);
    putBE32At(bytes, sideStart(bytes, 1), 91);
    FSSpec spec = writeFile("damaged", bytes, kProgramTypeQ7D5);
    EXPECT_EQ(doLoad(nullptr, &spec), 1);
    // Side A is whole; reading went on after the next end mark and marker length.
    EXPECT_EQ(count(kSideA), 1);
    EXPECT_EQ(+::marker[2].x, 102);
    EXPECT_EQ(gFs.name[0], 0);
    EXPECT_EQ(spec.name[0], 0);
    EXPECT_EQ(upeddata, 1);
}

TEST_F(ProgramFile, StrayByteBeforeAnEndMarkIsSteppedOver) {
    auto bytes = versionFixture(0x00040000, 4);
    const std::size_t endOfA = sideStart(bytes, 1) - 4;
    bytes.insert(bytes.begin() + std::ptrdiff_t(endOfA), 0xFF);
    FSSpec spec = writeFile("stray", bytes, kProgramTypeQ7D5);
    EXPECT_EQ(doLoad(nullptr, &spec), 1);
    EXPECT_EQ(count(kSideA), 1);
    EXPECT_EQ(count(kSideB), 1);
    EXPECT_EQ(count(kSideStamp), 1);
    EXPECT_EQ(+::marker[2].x, 101);
    EXPECT_EQ(+::marker[4].x, 102);
    EXPECT_EQ(gFs.name[0], 0) << "a resynchronised file is not saved over unasked";
}

TEST_F(ProgramFile, LengthsPastTheEndStopTheReadingSafely) {
    struct Damage {
        const char* what;
        std::size_t offsetFromSideA;
        std::uint32_t value;
    };
    const Damage damages[] = {
        {"record length", 4 + 180 + 4 + 62 + 4 + 4, 0x7FFFFFF0},
        {"picture length", 4 + 180 + 4 + 62, 0x7FFFFFF0},
        {"mask length", 4 + 180 + 4 + 62 + 4 + 8 + 1242, 0x10000000},
        {"data length", 4 + 180 + 4 + 62 + 4 + 8 + 1242 + 4, 0xFFFFFFF0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        auto bytes = versionFixture(0x00040000, 4);
        putBE32At(bytes, 4428 + d.offsetFromSideA, d.value);
        FSSpec spec = writeFile("long", bytes, kProgramTypeQ7D5);
        EXPECT_EQ(doLoad(nullptr, &spec), 1);
        EXPECT_EQ(gFs.name[0], 0);
        EXPECT_EQ(count(kSideB), 0);
    }
}

// A stored mask is decoded from the reader's buffer where it lies there, and from a copy where its
// stored length is more than the buffer shows at once; either way the object keeps the same mask,
// and bytes that are no region are dropped.
TEST_F(ProgramFile, MasksAreReadWhereverTheirBytesLie) {
    const auto classic = [](std::initializer_list<std::uint16_t> words, std::size_t storedLength) {
        std::vector<std::uint8_t> b(std::max(storedLength, 2 * words.size()), 0);
        std::size_t at = 0;
        for (std::uint16_t w : words) {
            putBE16At(b, at, w);
            at += 2;
        }
        return b;
    };
    // The object's rectangle (10, 20)-(30, 60) as a rectangle region and as scan lines.
    const auto rect = classic({10, 10, 20, 30, 60}, 0);
    const auto lines = classic({28, 10, 20, 30, 60, 10, 20, 60, 0x7FFF, 30, 20, 60, 0x7FFF, 0x7FFF}, 0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> mask;
        bool kept;
    };
    const Case cases[] = {
        {"rectangle", rect, true},
        {"scan lines", lines, true},
        {"scan lines stored in 200,000 bytes",
         classic({28, 10, 20, 30, 60, 10, 20, 60, 0x7FFF, 30, 20, 60, 0x7FFF, 0x7FFF}, 200000), true},
        {"odd size", classic({27, 10, 20, 30, 60, 10, 20, 60, 0x7FFF, 30, 20, 60, 0x7FFF, 0x7FFF}, 0), false},
        {"no closing mark", classic({28, 10, 20, 30, 60, 10, 20, 60, 0x7FFF, 30, 20, 60, 0x7FFF, 30}, 0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FSSpec spec = writeFile("masks", versionFixture(0x00040000, 4, c.mask), kProgramTypeQ7D5);
        ASSERT_EQ(doLoad(nullptr, &spec), 1);
        ASSERT_EQ(count(kSideA), 1);
        OBJ** o = getHeadObjSide(kSideA);
        // The objects after it were read from where the mask's stored length ends.
        EXPECT_EQ(count(kSideB), 1);
        EXPECT_EQ(count(kSideStamp), 1);
        if (!c.kept) {
            EXPECT_EQ(obj::maskRgn(o), nullptr);
            EXPECT_EQ(+(**o).kind, kKindRECT);
            continue;
        }
        ASSERT_NE(obj::maskRgn(o), nullptr);
        EXPECT_EQ(+(**o).kind, kKindRGN);
        Rect bounds{};
        GetRegionBounds_mm(obj::maskRgn(o), &bounds);
        EXPECT_EQ(+bounds.top, 10);
        EXPECT_EQ(+bounds.left, 20);
        EXPECT_EQ(+bounds.bottom, 30);
        EXPECT_EQ(+bounds.right, 60);
    }
}

TEST_F(ProgramFile, SilentLengthCheckAndMarkPosition) {
    FileBytes f;
    f.u32(90).u32(7);
    FSSpec spec = writeFile("words", f.b, 0);
    short ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    EXPECT_EQ(checkBadFileFormat(ref, -90), 0);
    EXPECT_EQ(checkBadFileFormat(ref, -90), -1);
    EXPECT_TRUE(presenter.messages.empty());
    long mark = 0;
    GetFPos(ref, &mark);
    EXPECT_EQ(mark, 8);
    FSClose(ref);
}

TEST_F(ProgramFile, SideBOnlyReplacesSideB) {
    fullObject(kSideA, 1);
    fullObject(kSideB, 1);
    {
        SideScope b(kSideB);
        newObj();
    }
    const FSSpec spec0 = writeFile("both", image(), kProgramTypeQ7D5);
    clearProgram();
    {
        SideScope a(kSideA);
        newObj();
    }
    FSSpec spec = spec0;
    EXPECT_FALSE(doLoadSideB(nullptr, &spec));
    EXPECT_EQ(count(kSideA), 1);
    ASSERT_EQ(count(kSideB), 2);
    EXPECT_EQ(+(**getHeadObjSide(kSideB)).refCon, 1);
    EXPECT_EQ(count(kSideStamp), 0);
}

TEST_F(ProgramFile, OppositeSideNeedsTheProgramAndItsCompanion) {
    gIsDoubleSideModel = true;
    std::filesystem::create_directories(dir() / "board" / "A");
    std::filesystem::create_directories(dir() / "board" / "B");
    std::ofstream(dir() / "board" / "A" / "p") << "x";
    std::ofstream(dir() / "board" / "B" / "p") << "x";
    FSSpec spec{};
    ASSERT_EQ(fm::makeSpec(dir() / "board" / "A" / "p", &spec), noErr);
    FSSpec probe = spec;
    EXPECT_EQ(existDataAtOppositeSide(&probe), 2);
    std::ofstream(dir() / "board" / "B" / "p_vs1") << "x";
    EXPECT_EQ(existDataAtOppositeSide(&probe), 1);
    EXPECT_EQ(*fm::pathOf(probe), dir() / "board" / "B" / "p");
    gIsDoubleSideModel = false;
    EXPECT_EQ(existDataAtOppositeSide(&spec), 0);
}

// The open panel is the platform's file dialog: it offers the files whose type the loader accepts
// and that are in the kind list (299 leaves out the variation files), holds a typed name to the
// same rule, and hands back the operator's choice. The scripted operator lists the folder through
// the dialog's filter, as the dialog shows it, and picks a file or cancels.
TEST_F(ProgramFile, OpenPanelOffersTheKindListAndHandsBackTheChoice) {
    const auto withVariations = files::fileKindList(300);
    const auto programsOnly = files::fileKindList(299);
    EXPECT_NE(std::find(withVariations.begin(), withVariations.end(), kVariationFileType),
              withVariations.end());
    EXPECT_EQ(std::find(programsOnly.begin(), programsOnly.end(), kVariationFileType), programsOnly.end());

    const bool typed = hasXattrs();
    std::filesystem::remove(dir() / "xattr-probe");
    writeFile("board", oneObjectProgram(), 0); // no Finder information: its format word decides
    writeFile("notes", {'n', 'o', 't', 'e', 's'}, 0);
    if (typed) {
        writeFile("variant", {'v'}, kVariationFileType);
        writeFile("review", {'r'}, kProgramTypeQ7VR); // a type the loader knows, in no kind list
    }

    hooks::Hooks<ui::UtilityHooks>::Scoped toolkit;
    std::optional<std::filesystem::path> choice;
    std::vector<std::string> shown;
    hooks::Hooks<ui::UtilityHooks>::get().chooseFile =
        [&](const std::function<bool(const std::filesystem::path&)>& offered) {
            shown.clear();
            for (const auto& e : std::filesystem::directory_iterator(dir()))
                if (!offered || offered(e.path())) shown.push_back(e.path().filename().string());
            std::sort(shown.begin(), shown.end());
            return choice;
        };
    struct Case {
        UInt8 flag;
        const char* chosen; // null: cancelled
        bool needsTypes;
        bool opened;
        std::vector<std::string> shown;
    } cases[] = {
        {0, "board", false, true,
         typed ? std::vector<std::string>{"board", "variant"} : std::vector<std::string>{"board"}},
        {0, "variant", true, true, {"board", "variant"}},
        {1, "board", false, true, {"board"}},
        {1, "variant", true, false, {"board"}}, // typed into the dialog: refused all the same
        {0, "review", true, false, {"board", "variant"}},
        {0, "notes", false, false,
         typed ? std::vector<std::string>{"board", "variant"} : std::vector<std::string>{"board"}},
        {0, nullptr, false, false,
         typed ? std::vector<std::string>{"board", "variant"} : std::vector<std::string>{"board"}},
    };
    for (const Case& c : cases) {
        if (c.needsTypes && !typed) continue;
        SCOPED_TRACE(std::string(c.chosen ? c.chosen : "cancel") + " from list " +
                     std::to_string(300 - c.flag));
        choice = c.chosen ? std::optional(dir() / c.chosen) : std::nullopt;
        FSSpec out{};
        EXPECT_EQ(getOpenFileNameWithPreview(&out, nullptr, nullptr, c.flag) != 0, c.opened);
        EXPECT_EQ(shown, c.shown);
        if (c.opened) {
            const auto path = fm::pathOf(out);
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(*path, dir() / c.chosen);
        } else {
            EXPECT_EQ(out.name[0], 0);
        }
    }
}

TEST(OpenPanel, SpaceCut) {
    struct {
        const char* in;
        const char* out;
    } texts[] = {{" R 1 0 ", "R10"}, {"", ""}, {"a\tb", "a\tb"}};
    for (const auto& t : texts) {
        char buf[300];
        std::strcpy(buf, t.in);
        spaceCut(buf);
        EXPECT_STREQ(buf, t.out);
    }
    std::string longText(300, 'x');
    spaceCut(longText.data());
    EXPECT_EQ(std::strlen(longText.c_str()), 255u);
}

} // namespace
} // namespace q7n::test
