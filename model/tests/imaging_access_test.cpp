// The image cache the object store keeps, and the bump judgement on records of the store through
// the access the store registers with the image layer.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "imaging/cache/cache.h"
#include "imaging/formats/png_pictures.h"
#include "imaging/labelling/labelling.h"
#include "imaging/labelling/tests/label_image.h"
#include "model/imaging_access.h"
#include "model/objects/obj_cache.h"
#include "model/objects/platform_access.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/cell_list.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// The object's cache field (a packed member: read by value).
UInt32 cacheField(OBJ** o) {
    return obj::get<UInt32>(o, kObjCacheWorlds);
}

// A world of the given depth and bounds whose pixel bytes count up from seed.
struct World {
    GWorldPtr world = nullptr;
    World(short width, short height, short depth = 32, UInt8 seed = 1) {
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        for (long i = 0; i < bytes(); ++i) base()[i] = char(seed + i);
    }
    ~World() { DisposeGWorld(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    PixMap& map() const { return **GetGWorldPixMap(world); }
    char* base() const { return map().baseAddr; }
    long bytes() const { return long(map().rowBytes) * (map().bounds.bottom - map().bounds.top); }
    std::string pixels() const { return std::string(base(), std::size_t(bytes())); }
};

class ImagingAccess : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        model::installImagingAccess();
        model::installPlatformAccess();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefImageCache, 1);
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        gQuit = 0;
        StoreTest::TearDown();
    }
    // An object of the current side with n pictures.
    OBJ** objWithPictures(int n) {
        OBJ** o = newObj();
        for (int i = 0; i < n; ++i) EXPECT_TRUE(addPic(o, makePic(40, UInt8(10 * i))));
        return o;
    }
    // Caches a world for each picture: filtered with value 100 + picture, drawn too.
    void cacheAll(OBJ** o, const World& w) {
        for (int p = 0; p < (**o).picNum; ++p) {
            EXPECT_TRUE(ResistCacheWorld(o, w.world, p, 1, 100 + p));
            EXPECT_TRUE(ResistCacheWorld(o, w.world, p, 0, 0));
        }
    }
    Handle savedPrefs = nullptr;
    hooks::Hooks<ui::CellListHooks>::Scoped cellListAccess;
    hooks::Hooks<labelling::ObjectAccess>::Scoped labellingAccess;
    hooks::Hooks<formats::ObjectAccess>::Scoped pictureAccess;
};

// The cache's life on an object: created empty, filled, hit, and dropped when the picture count
// no longer matches or the object's pictures are edited.
TEST_F(ImagingAccess, CacheTableFollowsThePictureCount) {
    OBJ** o = objWithPictures(3);
    World w(6, 4);
    EXPECT_TRUE(ResistCacheWorld(o, w.world, 0, 1, 7)) << "no cache: nothing stored, true";
    EXPECT_EQ(cacheField(o), 0u);

    EXPECT_FALSE(GetCacheWorld(o, nullptr));
    ASSERT_NE(cache::cacheOf(o), nullptr);
    EXPECT_EQ(cache::cacheOf(o)->cacheDepth, 16);
    cacheAll(o, w);
    long values[kCacheSlots] = {};
    EXPECT_TRUE(GetCacheWorld(o, values));
    EXPECT_EQ(std::vector<long>(values, values + 4), (std::vector<long>{100, 101, 102, 0}));
    const CacheWorld& c = *cache::cacheOf(o);
    EXPECT_EQ(c.cachedCount, 3);
    EXPECT_EQ(c.cacheDepth, 32);
    EXPECT_EQ(c.slotLengths[2], w.bytes());

    World back(6, 4, 32, 99);
    RemoveCacheWorld(o, back.world, 1, 1);
    EXPECT_EQ(back.pixels(), w.pixels());

    // A fourth picture counted without an edit (a record read back): the next look deletes.
    const std::size_t live = HandleTable::instance().liveCount();
    (**o).picNum = 4;
    EXPECT_FALSE(GetCacheWorld(o, values));
    EXPECT_EQ(cacheField(o), 0u) << "the object is left without a cache";
    EXPECT_EQ(HandleTable::instance().liveCount(), live - 6 - 1) << "six blocks and the holder freed";
    (**o).picNum = 3;

    // The store's own picture edit drops the cache through the store's hook.
    EXPECT_FALSE(GetCacheWorld(o, nullptr));
    cacheAll(o, w);
    EXPECT_TRUE(addPic(o, makePic()));
    EXPECT_EQ(cacheField(o), 0u);
}

// A QuickDraw picture of w x h pixels in one shade, as older programs stored their stamps.
PicHandle quickDrawPicture(short w, short h, UInt8 shade) {
    codec::ArgbImage img(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            UInt8* p = img.row(y) + x * 4;
            p[0] = 255, p[1] = shade, p[2] = UInt8(shade + x), p[3] = UInt8(shade + y);
        }
    auto bytes = pict::encodeDirectBits(img, Rect{0, 0, h, w}, pict::DirectPacking::PackBitsComponent);
    EXPECT_TRUE(bytes);
    return reinterpret_cast<PicHandle>(qd::newHandleWith(*bytes));
}

std::string handleText(PicHandle p) {
    const auto bytes = qd::handleBytes(reinterpret_cast<Handle>(p));
    return std::string(bytes.begin(), bytes.end());
}

// The picture diagnostic measures the stamps whose first picture is a QuickDraw picture, passing
// over PNG stamps, stamps without pictures and the board's objects; the stamps keep their own
// pictures, and a picture that does not convert is marked with an X.
TEST_F(ImagingAccess, PictureDiagnosticMeasuresTheQuickDrawStamps) {
    EXPECT_TRUE(addPic(newObj(), quickDrawPicture(30, 20, 5))) << "a board object: not a stamp";
    std::vector<OBJ**> stamps;
    std::vector<std::string> kept;
    long picBytes = 0;
    {
        SideScope side(kSideStamp);
        for (short i = 0; i < 3; ++i) {
            OBJ** o = newObj();
            PicHandle p = quickDrawPicture(short(20 + 10 * i), short(10 + 5 * i), UInt8(40 * i));
            picBytes += GetHandleSize(reinterpret_cast<Handle>(p));
            kept.push_back(handleText(p));
            EXPECT_TRUE(addPic(o, p));
            stamps.push_back(o);
        }
        EXPECT_TRUE(addPic(newObj(), pict2pngPict(quickDrawPicture(8, 8, 9))));
        newObj();
    }
    const std::regex lines(R"(count=(\d+) picHandleSide=(\d+) pngHandleSide=(\d+)\n)"
                           R"(picDrawTime=\d+\.\d{6} pngDrawTime=\d+\.\d{6}\n)");
    testing::internal::CaptureStdout();
    TestPicVSPng();
    std::string out = testing::internal::GetCapturedStdout();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, lines)) << out;
    EXPECT_EQ(m[1], "3");
    EXPECT_EQ(std::stol(m[2]), picBytes);
    const long pngBytes = std::stol(m[3]);
    EXPECT_GT(pngBytes, 0);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        ASSERT_EQ((**stamps[i]).picNum, 1);
        EXPECT_EQ(handleText(obj::picSlot(stamps[i], 0)), kept[i]) << "stamp " << i << " keeps its picture";
    }

    // A stamp whose QuickDraw picture does not decode is counted and marked, and adds no PNG bytes.
    const UInt8 junk[40] = {0, 40, 0, 0, 0, 0, 0, 5, 0, 5};
    {
        SideScope side(kSideStamp);
        EXPECT_TRUE(addPic(newObj(), reinterpret_cast<PicHandle>(qd::newHandleWith(junk))));
    }
    testing::internal::CaptureStdout();
    TestPicVSPng();
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.substr(0, 1), "X");
    const std::string afterMark = out.substr(1);
    ASSERT_TRUE(std::regex_match(afterMark, m, lines)) << out;
    EXPECT_EQ(m[1], "4");
    EXPECT_EQ(std::stol(m[2]), picBytes + 40);
    EXPECT_EQ(std::stol(m[3]), pngBytes);
}

// A picture made the first moves its cached slots with it: (0, 1, 2) becomes (2, 0, 1).
TEST_F(ImagingAccess, FirstPriorityMovesTheSlots) {
    OBJ** o = objWithPictures(3);
    World w(4, 4);
    GetCacheWorld(o, nullptr);
    cacheAll(o, w);
    Handle blocks[3];
    for (int i = 0; i < 3; ++i) blocks[i] = cache::cacheOf(o)->filterSlots[i];
    firstPriorityPic(o, 2);
    const CacheWorld& c = *cache::cacheOf(o);
    EXPECT_EQ(std::vector<long>(c.slotValues, c.slotValues + 3), (std::vector<long>{102, 100, 101}));
    EXPECT_EQ(c.filterSlots[0], blocks[2]);
    EXPECT_EQ(c.filterSlots[1], blocks[0]);
    EXPECT_EQ(c.filterSlots[2], blocks[1]);
}

// Turning an object's group by 180 degrees turns its cached pictures at either depth.
TEST_F(ImagingAccess, HalfTurnOfCachedPictures) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        OBJ** o = objWithPictures(1);
        World w(2, 2, depth);
        const int pb = depth / 8;
        const long rb = w.map().rowBytes;
        auto pixel = [&](const World& x, int h, int v) {
            return std::string(x.base() + v * rb + h * pb, pb);
        };
        GetCacheWorld(o, nullptr);
        cacheAll(o, w);
        Roll180CacheWorld(o);
        World back(2, 2, depth, 0);
        RemoveCacheWorld(o, back.world, 0, 0);
        EXPECT_EQ(pixel(back, 0, 0), pixel(w, 1, 1));
        EXPECT_EQ(pixel(back, 1, 0), pixel(w, 0, 1));
        EXPECT_EQ(pixel(back, 0, 1), pixel(w, 1, 0));
        EXPECT_EQ(pixel(back, 1, 1), pixel(w, 0, 0));
        disposeObj(o);
    }
}

// 420 bytes per cache and the sizes of its blocks, counted per side; a second store into one
// slot replaces the first block instead of losing it.
TEST_F(ImagingAccess, CacheSizeAndNoLeakOnASecondStore) {
    objWithPictures(2);
    EXPECT_EQ(GetCacheSize(kSideA), 0u);
    OBJ** o = objWithPictures(1);
    GetCacheWorld(o, nullptr);
    EXPECT_EQ(GetCacheSize(kSideA), 420u);
    World w(8, 3);
    ASSERT_TRUE(ResistCacheWorld(o, w.world, 0, 1, 1));
    EXPECT_EQ(GetCacheSize(kSideA), 420u + unsigned(w.bytes()));
    const std::size_t live = HandleTable::instance().liveCount();
    ASSERT_TRUE(ResistCacheWorld(o, w.world, 0, 1, 2));
    EXPECT_EQ(HandleTable::instance().liveCount(), live) << "the slot's old block was freed";
    EXPECT_EQ(GetCacheSize(kSideA), 420u + unsigned(w.bytes()));
    {
        SideScope side(kSideB);
        EXPECT_EQ(GetCacheSize(kSideB), 0u);
    }
    EXPECT_EQ(gSide, kSideA);
}

// When the new block cannot be had every cache goes, the switch turns off and the operator is
// told.
TEST_F(ImagingAccess, MemoryShortageClearsEveryCache) {
    OBJ** a = objWithPictures(1);
    OBJ** b = nullptr;
    {
        SideScope side(kSideB);
        b = objWithPictures(1);
    }
    World w(16, 16);
    GetCacheWorld(a, nullptr);
    GetCacheWorld(b, nullptr);
    ASSERT_TRUE(ResistCacheWorld(b, w.world, 0, 1, 1));
    setFreeMemory(100);
    EXPECT_FALSE(ResistCacheWorld(a, w.world, 0, 1, 1));
    EXPECT_EQ(prefs::read<SInt32>(kPrefImageCache), 0);
    EXPECT_EQ(alerts("Cash was invalidated because it was shortage of memory."), 1);
    EXPECT_EQ(cacheField(a), 0u);
    EXPECT_EQ(cacheField(b), 0u);
}

// A block of another size than the world is never copied over it.
TEST_F(ImagingAccess, RestoringIntoAnotherSizeIsRefused) {
    OBJ** o = objWithPictures(1);
    World w(10, 10);
    GetCacheWorld(o, nullptr);
    ASSERT_TRUE(ResistCacheWorld(o, w.world, 0, 1, 1));
    World other(10, 12, 32, 5);
    const std::string before = other.pixels();
    RemoveCacheWorld(o, other.world, 0, 1);
    EXPECT_EQ(other.pixels(), before);
    EXPECT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(cacheField(o), 0u);
    EXPECT_EQ(prefs::read<SInt32>(kPrefImageCache), 0);
}

// Deleting a pack's cache deletes its children's unless the pack says they keep theirs; a
// group's members go together; the clear reaches all three lists.
TEST_F(ImagingAccess, PacksGroupsAndTheClear) {
    World w(4, 4);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        OBJ** pack = objWithPictures(1);
        (**pack).kind = kKindPACK;
        if (keep) obj::set<UInt8>(pack, kObjPackCacheFlags, kObjPackChildrenKeepCaches);
        UniObj** table = newUniversalHandleTypes(pack, SymbolObjTypeUniversal);
        ASSERT_TRUE(setHandleSize(reinterpret_cast<Handle>(table),
                                  long(uni::kPackHeadSize + 2 * uni::kPackEntrySize)));
        std::memset(reinterpret_cast<char*>(*table) + uni::kPackHeadSize, 0, 2 * uni::kPackEntrySize);
        const SInt32 two = 2;
        std::memcpy(reinterpret_cast<char*>(*table) + uni::kPackCount, &two, 4);
        std::vector<OBJ**> children;
        for (int i = 0; i < 2; ++i) {
            OBJ** child = newDefaultObj(kObjBaseSize);
            (**child).picNum = 0;
            const UInt32 id = HandleToId(obj::asHandle(child));
            std::memcpy(reinterpret_cast<char*>(*table) + uni::kPackHeadSize + i * uni::kPackEntrySize +
                            uni::kPackInstance,
                        &id, 4);
            GetCacheWorld(child, nullptr);
            children.push_back(child);
        }
        GetCacheWorld(pack, nullptr);
        disposeExpHandle(pack);
        EXPECT_EQ(cacheField(pack), 0u);
        for (OBJ** child : children) EXPECT_EQ(cacheField(child) != 0, keep);
        disposeObj(pack);
    }

    std::vector<OBJ**> group;
    for (int i = 0; i < 3; ++i) {
        OBJ** m = objWithPictures(1);
        (**m).groupNo = 7;
        GetCacheWorld(m, nullptr);
        group.push_back(m);
    }
    OBJ** loner = objWithPictures(1);
    GetCacheWorld(loner, nullptr);
    disposeExpHandleGroup(group[1]);
    for (OBJ** m : group) EXPECT_EQ(cacheField(m), 0u);
    EXPECT_NE(cacheField(loner), 0u);

    OBJ* stampRecord = nullptr;
    {
        SideScope side(kSideStamp);
        OBJ** stamp = objWithPictures(1);
        GetCacheWorld(stamp, nullptr);
        stampRecord = *stamp;
    }
    ClearCacheWorld();
    EXPECT_EQ(cacheField(loner), 0u);
    EXPECT_EQ(UInt32(stampRecord->cacheWorlds), 0u);
    EXPECT_EQ(gSide, kSideA);
}

// A copied object gets its own copies of the source's blocks.
TEST_F(ImagingAccess, CopyingACache) {
    OBJ** from = objWithPictures(2);
    OBJ** to = objWithPictures(2);
    World w(5, 5);
    CopyCacheWorld(from, to);
    EXPECT_EQ(cacheField(to), 0u) << "a source without a cache gives nothing";
    GetCacheWorld(from, nullptr);
    cacheAll(from, w);
    CopyCacheWorld(from, to);
    const CacheWorld& a = *cache::cacheOf(from);
    const CacheWorld& b = *cache::cacheOf(to);
    EXPECT_EQ(b.cachedCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(a.filterSlots[i], b.filterSlots[i]);
        EXPECT_EQ(std::string(*b.filterSlots[i], std::size_t(b.slotLengths[i])), w.pixels());
        EXPECT_EQ(b.slotValues[i], 100 + i);
    }
    long values[kCacheSlots] = {};
    EXPECT_TRUE(GetCacheWorld(to, values));
}

// The diagnostic view draws the pictures' cached slots into the view port and puts the port back.
TEST_F(ImagingAccess, DebugViewDrawsTheCachedSlots) {
    OBJ** o = objWithPictures(1);
    World cached(4, 4, 32, 0);
    std::memset(cached.base(), 0xC8, std::size_t(cached.bytes()));
    GetCacheWorld(o, nullptr);
    cacheAll(o, cached);
    World view(200, 100, 32, 0);
    std::memset(view.base(), 0x10, std::size_t(view.bytes()));
    // The view is the main window's port.
    auto* window = reinterpret_cast<WindowRef>(&view);
    ScopedValue<WindowRef> mainWin{gMainWin, window};
    ScopedValue<qd::MainWindowPort> mainPort{qd::gMainWindowPort, qd::MainWindowPort{window, view.world}};
    World before(2, 2);
    SetGWorld(before.world, nullptr);
    // The view stays until the operator clicked: pressed at tick 3, released at tick 6.
    test::ScriptedInput script;
    script.at(3, [](input::InputFeed& f) { f.buttonPressed(Point{10, 10}); });
    script.at(6, [](input::InputFeed& f) { f.buttonReleased(Point{10, 10}); });
    DebugCacheView(o);
    EXPECT_GE(script.elapsed(), 6u);
    EXPECT_FALSE(input::inputState().hasButtonEvent()) << "the click is taken";
    GrafPtr port = nullptr;
    GetPort(&port);
    EXPECT_EQ(port, before.world);
    const long rb = view.map().rowBytes;
    EXPECT_EQ(UInt8(view.base()[20 * rb + 60 * 4 + 1]), 0xC8) << "the drawn slot in the second cell";
    EXPECT_EQ(UInt8(view.base()[20 * rb + 110 * 4 + 1]), 0xC8) << "the filtered slot in the third cell";
    EXPECT_EQ(UInt8(view.base()[80 * rb + 180 * 4 + 1]), 0xFF) << "the rest of the view erased to white";
}

// The store hands the bump check the fields at their places in the record.
TEST_F(ImagingAccess, BumpFieldsComeFromTheirPlaces) {
    OBJ** o = newObj();
    struct Case {
        std::size_t offset;
        int width;
        long value;
        long (*read)(const labelling::BumpObject&);
    } cases[] = {
        {kObjBumpAspectLimit, 2, 85, [](const labelling::BumpObject& b) { return long(b.aspectLimit); }},
        {kObjBumpDiameter, 2, 250, [](const labelling::BumpObject& b) { return long(b.bumpDiameter); }},
        {kObjBumpMinDiameter, 2, 120, [](const labelling::BumpObject& b) { return long(b.minDiameter); }},
        {kObjBumpAspectCheck, 1, 1, [](const labelling::BumpObject& b) { return long(b.aspectCheck); }},
        {kObjBumpMode, 1, 1, [](const labelling::BumpObject& b) { return long(b.mode); }},
        {kObjBumpInnerMinCount, 1, 200, [](const labelling::BumpObject& b) { return long(b.innerMinCount); }},
        {kObjBumpArea + 6, 2, 33, [](const labelling::BumpObject& b) { return long(b.bumpArea[3]); }},
        {kObjBumpColourCheck, 1, 1, [](const labelling::BumpObject& b) { return long(b.colourCheck); }},
        {kObjBumpColourLimit, 1, -20, [](const labelling::BumpObject& b) { return long(b.colourLimit); }},
        {kObjBumpMinCount, 1, 50, [](const labelling::BumpObject& b) { return long(b.minCount); }},
        {kObjMoveY, 4, -7, [](const labelling::BumpObject& b) { return long(b.moveY); }},
        {kObjRollFlag, 2, 3, [](const labelling::BumpObject& b) { return long(b.rollAngle) / 90; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        if (c.width == 1) obj::set<SInt8>(o, c.offset, SInt8(c.value));
        if (c.width == 2) obj::set<SInt16>(o, c.offset, SInt16(c.value));
        if (c.width == 4) obj::set<SInt32>(o, c.offset, SInt32(c.value));
        EXPECT_EQ(c.read(labelling::readBumpObject(o)), c.value);
    }
}

// ---- The bump judgement -------------------------------------------------------------------------

class BumpJudgement : public ImagingAccess {
protected:
    void SetUp() override {
        ImagingAccess::SetUp();
        labelling::labellingHooks().setUniInspectionResultMessage = [this](int slot, const char* text) {
            messages.push_back(std::to_string(slot) + " " + text);
        };
        noBumpPCB = 0;
    }
    void TearDown() override {
        noBumpPCB = 1;
        ImagingAccess::TearDown();
    }
    // A 60 x 30 world with three discs of radius 6 (the middle one of the given radius).
    void paint(World& w, double middle = 6) {
        for (long i = 0; i < w.bytes(); ++i) w.base()[i] = 0;
        const long rb = w.map().rowBytes;
        auto disc = [&](double cx, double cy, double r) {
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 60; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (dx * dx + dy * dy <= r * r) std::memset(w.base() + y * rb + x * 4, 255, 4);
                }
        };
        disc(10, 15, 6);
        disc(30, 15, middle);
        disc(50, 15, 6);
    }
    OBJ** bumpObject() {
        OBJ** o = newObj();
        (**o).rect = Rect{0, 0, 30, 60};
        obj::set<SInt16>(o, kObjBumpDiameter, 282);    // a disc area of 112 pixels at P 200
        obj::set<SInt16>(o, kObjBumpMinDiameter, 200); // smaller than 62.8 pixels is small
        return o;
    }
    std::vector<std::string> messages;
    hooks::Hooks<labelling::LabellingHooks>::Scoped restoreHooks;
};

TEST_F(BumpJudgement, TaughtBumpsJudgedOkAndAShrunkenOneNg) {
    OBJ** o = bumpObject();
    World w(60, 30);
    paint(w);
    vImage_Buffer buf{w.base(), 30, 60, std::size_t(w.map().rowBytes)};
    std::vector<SInt16> zone(60 * 30, -1);
    const long area = long(labelling::discArea(282 * 0.95, false));
    EXPECT_EQ(area, 112);
    paint(w);
    labelling::BlobArray refs = labeling(&buf, nullptr, 127, nullptr, zone.data(), area, 4);
    ASSERT_EQ(refs.size(), 3u);

    struct Case {
        const char* what;
        double middle;
        const char* message;
        SInt16 code;
        SInt32 findings;
    } cases[] = {
        {"the taught image", 6, "10 Bump OK", 110, 0},
        {"a shrunken middle bump", 2.5, "11 Bump NG", 111, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint(w, c.middle);
        for (auto& r : refs) r.count2 = 0;
        messages.clear();
        (**o).flags = 0;
        labelling::BlobArray left =
            labeling(w.world, Rect{0, 0, 30, 60}, 127, &refs, zone.data(), o, nullptr);
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(SInt16((**o).ngCode), c.code);
        EXPECT_EQ(SInt32((**o).score), c.findings);
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.findings != 0);
        EXPECT_EQ(obj::errPic(o) != nullptr, c.findings != 0) << "an NG picture only for findings";
        disposeErrPic(o);
    }
}

// Without bumps (pattern mode) and without a bump area the gold pattern is judged: its first
// blob is the pattern itself, any further blob an extra.
TEST_F(BumpJudgement, PatternModeJudgesTheGoldPattern) {
    noBumpPCB = 1;
    OBJ** o = bumpObject();
    World w(60, 30);
    struct Case {
        int blobs;
        const char* message;
    } cases[] = {{1, "10 Pattern OK"}, {2, "11 Pattern NG"}};
    for (const Case& c : cases) {
        for (long i = 0; i < w.bytes(); ++i) w.base()[i] = 0;
        for (int b = 0; b < c.blobs; ++b)
            for (int y = 5; y < 15; ++y)
                std::memset(w.base() + y * w.map().rowBytes + (5 + 30 * b) * 4, 255, 40);
        messages.clear();
        (**o).flags = 0;
        labeling(w.world, Rect{0, 0, 30, 60}, 127, nullptr, nullptr, o, nullptr);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        disposeErrPic(o);
    }
}

// Diameters below 1 read as 90 and 45 and are written back.
TEST_F(BumpJudgement, MissingDiametersAreFilledIn) {
    OBJ** o = newObj();
    (**o).rect = Rect{0, 0, 10, 10};
    World w(10, 10);
    labeling(w.world, Rect{0, 0, 10, 10}, 127, nullptr, nullptr, o, nullptr);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBumpDiameter), 90);
    EXPECT_EQ(obj::get<SInt16>(o, kObjBumpMinDiameter), 45);
}

TEST_F(BumpJudgement, BumpAreaFollowsTheRotation) {
    OBJ** o = newObj();
    (**o).rect = Rect{0, 0, 100, 200};       // H 100, W 200
    const SInt16 area[4] = {10, 20, 30, 40}; // t, l, h, w
    for (int i = 0; i < 4; ++i) obj::set<SInt16>(o, kObjBumpArea + 2 * std::size_t(i), area[i]);
    struct Case {
        SInt16 rollFlag;
        Rect expected; // top, left, bottom, right
    } cases[] = {
        {0, {10, 20, 40, 60}},
        {1, {20, 160, 60, 190}},
        {2, {60, 140, 90, 180}},
        {3, {40, 10, 80, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rollFlag);
        (**o).rollFlag = c.rollFlag;
        Rect r{};
        ASSERT_TRUE(getC4BumpArea(o, &r));
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
    }
    obj::set<SInt16>(o, kObjBumpArea + 4, 0);
    Rect r{};
    EXPECT_FALSE(getC4BumpArea(o, &r)) << "an area without height is none";
}

// The other objects of the camera frame are painted out of the worlds; a count of 0 paints
// nothing; a later count paints the kept rectangles again, never more than were kept.
TEST_F(BumpJudgement, MaskingTheOtherObjectsOfTheFrame) {
    auto place = [&](Rect r, SInt32 x, SInt16 kind) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).moveX = x;
        (**o).moveY = 3;
        (**o).kind = kind;
        return o;
    };
    OBJ** self = place(Rect{10, 10, 30, 30}, 5, 23);
    place(Rect{12, 40, 20, 50}, 5, 0); // in the frame
    place(Rect{22, 40, 30, 50}, 5, 1); // in the frame, an oval
    place(Rect{12, 60, 20, 70}, 6, 0); // another frame
    place(Rect{2, 85, 40, 120}, 5, 0); // mostly outside the frame rectangle
    const Rect frame{0, 0, 40, 80}, objRect{0, 0, 40, 80};
    auto painted = [](const World& w) {
        long n = 0;
        const long rb = w.map().rowBytes;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) n += w.base()[y * rb + x * 4 + 1] == 0;
        return n;
    };
    World a(80, 40, 32, 0), b(80, 40, 32, 0);
    for (World* w : {&a, &b}) std::memset(w->base(), 0x7F, std::size_t(w->bytes()));
    EXPECT_EQ(maskByOtherFrame(self, a.world, nullptr, nullptr, frame, objRect, 0), 0);
    EXPECT_EQ(painted(a), 0);
    EXPECT_EQ(maskByOtherFrame(self, a.world, nullptr, nullptr, frame, objRect, -1), 2);
    const long once = painted(a);
    EXPECT_GT(once, 12 * 14 + 10 * 10);
    EXPECT_EQ(maskByOtherFrame(self, b.world, nullptr, nullptr, frame, objRect, 300), 2);
    EXPECT_EQ(painted(b), once);
}

TEST_F(BumpJudgement, AtMost255RectanglesAreKept) {
    OBJ** self = newObj();
    (**self).rect = Rect{0, 0, 10, 10};
    for (int i = 0; i < 300; ++i) {
        OBJ** o = newObj();
        (**o).rect = Rect{short(10 + i % 50), 10, short(12 + i % 50), 12};
    }
    World w(100, 100);
    EXPECT_EQ(
        maskByOtherFrame(self, w.world, nullptr, nullptr, Rect{0, 0, 100, 100}, Rect{0, 0, 100, 100}, -1),
        kMaxMaskRects);
}

// With the analysis display on, the NG picture is made before the count and shown at the
// object's view rectangle; the panel being open spares the wait.
TEST_F(BumpJudgement, AnalysisDisplayShowsTheNgPicture) {
    OBJ** o = bumpObject();
    (**o).viewRect = Rect{100, 200, 130, 260};
    auto& h = labelling::labellingHooks();
    h.analysisOn = [] { return true; };
    h.openedC4Bump = [] { return 1; };
    std::vector<Rect> shown;
    h.drawJpegPicture = [&shown](PicHandle picture, const Rect* r) {
        EXPECT_NE(picture, nullptr);
        shown.push_back(*r);
    };
    World w(60, 30);
    paint(w);
    labeling(w.world, Rect{0, 0, 30, 60}, 127, nullptr, nullptr, o, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].left, 200);
    EXPECT_EQ(messages, std::vector<std::string>{"11 Bump NG"}) << "three blobs and no references: extras";
    EXPECT_EQ(SInt32((**o).score), 3);
}

TEST_F(BumpJudgement, NoPictureNoDifference) {
    OBJ** o = newObj();
    LabelImage img(4, 4);
    EXPECT_FALSE(differenceInPicture(img.buffer(), Rect{0, 0, 4, 4}, o, 0).has_value());
}

} // namespace
} // namespace q7n::test
