// The Scratch record: the defaults of each variant, the limits of records older than the short-side
// limits, the picked colour points travelling with the program (an old type-12 attachment coming
// back as type 13), and the marks the board view draws from the point memory.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "checks/color/scratch_points.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "files/tests/program_fixture.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_memory.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/universal_handle.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace scratch_stamp_test {

using namespace q7n;
namespace sc = q7n::obj::scratch;
using obj::get;
using obj::set;

// ---- Defaults and limits ------------------------------------------------------------------------

class ScratchRecord : public ::testing::Test {
protected:
    void SetUp() override {
        obj_ = newObj();
        ASSERT_NE(obj_, nullptr);
    }
    void TearDown() override { disposeObj(obj_); }
    OBJ** obj_ = nullptr;
};

// Runs initScratch for each variant on one and the same object, filling the fields with junk
// before every call. A default that initScratch fails to write then shows up as 0x5A bytes, not as
// a value left correct by the case before.
TEST_F(ScratchRecord, EachVariantStartsWithItsDefaults) {
    struct Case {
        short variant;
        SInt16 min, max;
        UInt16 minShort, maxShort, areaVal;
        SInt8 search;
        UInt8 lighting, area, eachArea;
    } cases[] = {
        {0, 10, 100, 10, 100, 0, 10, 2, 0, 0},    // scratch: the lighting stays the object's
        {1, 20, 5000, 20, 5000, 300, 0, 4, 1, 0}, // coverage: 3.00 % of the area
        {2, 20, 5000, 20, 5000, 0, 0, 4, 1, 1},   // splashes: each area apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // Whatever the record held before: a former object's bytes in the same places.
        std::memset(reinterpret_cast<char*>(*obj_) + sc::kMin, 0x5A, 8);
        // The lighting gets 2 instead of the junk pattern because variant 0 must keep what it
        // finds: its expected 2 is this very byte, while variants 1 and 2 must replace it with 4.
        std::memset(reinterpret_cast<char*>(*obj_) + sc::kLighting, 2, 1);
        std::memset(reinterpret_cast<char*>(*obj_) + sc::kDetectLevel, 0x5A, 9);
        std::memset(reinterpret_cast<char*>(*obj_) + sc::kVariant, 0x5A, 14);
        std::memset(reinterpret_cast<char*>(*obj_) + sc::kResultShort, 0x5A, 17);
        initScratch(obj_, c.variant);
        EXPECT_EQ((**obj_).kind, kKindSCRA);
        EXPECT_EQ(get<SInt16>(obj_, sc::kVariant), c.variant);
        EXPECT_EQ(get<SInt16>(obj_, sc::kMin), c.min);
        EXPECT_EQ(get<SInt16>(obj_, sc::kMax), c.max);
        EXPECT_EQ(get<UInt16>(obj_, sc::kMinShort), c.minShort);
        EXPECT_EQ(get<UInt16>(obj_, sc::kMaxShort), c.maxShort);
        EXPECT_EQ(get<UInt16>(obj_, sc::kAreaVal), c.areaVal);
        EXPECT_EQ(get<SInt8>(obj_, sc::kSearch), c.search);
        EXPECT_EQ(get<UInt8>(obj_, sc::kLighting), c.lighting);
        EXPECT_EQ(get<UInt8>(obj_, sc::kArea), c.area);
        EXPECT_EQ(get<UInt8>(obj_, sc::kDetectEachArea), c.eachArea);
        EXPECT_EQ(get<SInt8>(obj_, sc::kAutoDetectHi), 0);
        EXPECT_EQ(get<UInt8>(obj_, sc::kDetectLevel), 128);
        EXPECT_EQ(get<UInt8>(obj_, sc::kAutoDetect), 1);
        EXPECT_EQ(get<UInt8>(obj_, sc::kNewerFormat), 0) << "a new object is judged";
        EXPECT_EQ(get<SInt16>(obj_, sc::kSpuitP), 0) << "no single colour point";
        EXPECT_FALSE(stampkinds::isNewerScratchFormat(obj_));
        // What the check and the panel read of the new record.
        const stampkinds::ScratchLimits l = stampkinds::scratchLimitsOf(obj_);
        // The default short limits are non-zero, 10 and 100 for variant 0, so a fresh record must
        // not be taken for an older one and its own area settings must come through unchanged.
        EXPECT_FALSE(l.older);
        EXPECT_EQ(l.maxShort, c.maxShort);
        EXPECT_EQ(l.area, c.area != 0);
        EXPECT_EQ(l.eachArea, c.eachArea != 0);
        EXPECT_EQ(l.areaVal, c.areaVal);
    }
}

// Starts from a coverage record, whose defaults switch the area on with a value of 300, and turns
// it into an older one by hand. This proves that the limits come from the both-zero rule and not
// from the variant.
TEST_F(ScratchRecord, AnOlderRecordBoundsTheShortSideByTheLongSidesMaximum) {
    initScratch(obj_, 1);
    set<SInt16>(obj_, sc::kMin, 15);
    set<SInt16>(obj_, sc::kMax, 250);
    // Written before the short-side limits: both 0, and what follows them never set.
    set<UInt16>(obj_, sc::kMinShort, 0);
    set<UInt16>(obj_, sc::kMaxShort, 0);
    // Non-zero junk on purpose: 0x4141 would read as an area value of 16705 and 0x41 as a set
    // switch. scratchLimitsOf must therefore ignore these fields in an older record and give 0 and
    // false.
    set<UInt16>(obj_, sc::kAreaVal, 0x4141);
    set<UInt8>(obj_, sc::kArea, 0x41);
    set<UInt8>(obj_, sc::kDetectEachArea, 0x41);
    EXPECT_TRUE(stampkinds::isOlderScratchRecord(obj_));
    const stampkinds::ScratchLimits l = stampkinds::scratchLimitsOf(obj_);
    EXPECT_TRUE(l.older);
    EXPECT_EQ(l.min, 15);
    EXPECT_EQ(l.max, 250);
    EXPECT_EQ(l.minShort, 0);
    // The stored short maximum is 0, which taken literally would leave no room for any short side;
    // the long side's 250 stands in for it.
    EXPECT_EQ(l.maxShort, 250);
    EXPECT_EQ(l.areaVal, 0);
    EXPECT_FALSE(l.area);
    EXPECT_FALSE(l.eachArea);

    // Only both limits 0 mark an older record: one set limit is read as it stands.
    set<UInt16>(obj_, sc::kMaxShort, 40);
    // With limits 0 and 40 the record counts as current, so the minimum of 0 is a real setting and
    // the maximum stays 40 instead of becoming 250.
    EXPECT_FALSE(stampkinds::isOlderScratchRecord(obj_));
    EXPECT_EQ(stampkinds::scratchLimitsOf(obj_).maxShort, 40);
    EXPECT_EQ(stampkinds::scratchLimitsOf(obj_).minShort, 0);
}

// ---- The program file ---------------------------------------------------------------------------

class ScratchProgram : public q7n::test::ProgramTest {
protected:
    // Saves the program and loads it again.
    void saveAndLoad(const char* name) {
        FSSpec spec{};
        fm::makeSpec(dir() / name, &spec);
        ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
        // Emptying the program between the two steps makes sure that what the tests look at
        // afterwards was read from the file. Handles taken before this call must not be used
        // again, so the tests fetch their objects anew after each load.
        clearProgram();
        FSSpec load = spec;
        ASSERT_EQ(doLoad(nullptr, &load), 1);
    }
};

// The points are chosen to expose lost width, sign or byte order: -3 needs a signed coordinate,
// 300 does not fit in one byte, 0x0102 and 0x0405 change when their bytes are swapped, and 0x81
// has its top bit set. One point carries the exclusion mark so that it can't be dropped unnoticed.
const color::SpuitPoints kPoints = {
    {.x = 12, .y = 34, .red = 200, .green = 40, .blue = 0x81, .group = 0x0102, .exclusion = 0},
    {.x = -3, .y = 300, .red = 1, .green = 2, .blue = 3, .group = 40, .exclusion = 1},
    {.x = 0x0405, .y = 0x0607, .red = 255, .green = 255, .blue = 255, .group = 7, .exclusion = 0},
};

TEST_F(ScratchProgram, FieldsAndColourPointsSurviveASaveAndALoad) {
    {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 20, 150, 80};
        // Variant 2 sets kDetectEachArea to 1. The test never sets that field itself, so the 1
        // expected after the load is this default having travelled through the file.
        initScratch(o, 2);
        // Values whose two bytes differ, so that a byte order slip shows.
        set<SInt16>(o, sc::kMin, 0x0102);
        set<SInt16>(o, sc::kMax, 0x0304);
        // A swap would turn 0x00C1 into 0xC100, which is negative as an SInt16, so this value
        // shows both a byte order slip and a sign error.
        set<SInt16>(o, sc::kSpuitRed, 0x00C1);
        set<SInt16>(o, sc::kSpuitP, 0x0105);
        set<SInt32>(o, sc::kResultShort, 0x01020304);
        set<UInt16>(o, sc::kMinShort, 0x0506);
        set<UInt16>(o, sc::kMaxShort, 0x0708);
        set<UInt16>(o, sc::kAreaVal, 0x090A);
        for (const color::SpuitPoint& p : kPoints) ASSERT_TRUE(color::appendSpuitPoint(o, p));
    }
    saveAndLoad("scratch");
    const auto loaded = objects(kSideA);
    ASSERT_EQ(loaded.size(), 1u);
    OBJ** o = loaded[0];
    EXPECT_EQ((**o).kind, kKindSCRA);
    EXPECT_EQ(get<SInt16>(o, sc::kVariant), 2);
    EXPECT_EQ(get<SInt16>(o, sc::kMin), 0x0102);
    EXPECT_EQ(get<SInt16>(o, sc::kMax), 0x0304);
    EXPECT_EQ(get<SInt16>(o, sc::kSpuitRed), 0x00C1);
    EXPECT_EQ(get<SInt16>(o, sc::kSpuitP), 0x0105);
    EXPECT_EQ(get<SInt32>(o, sc::kResultShort), 0x01020304);
    EXPECT_EQ(get<UInt16>(o, sc::kMinShort), 0x0506);
    EXPECT_EQ(get<UInt16>(o, sc::kMaxShort), 0x0708);
    EXPECT_EQ(get<UInt16>(o, sc::kAreaVal), 0x090A);
    EXPECT_EQ(get<UInt8>(o, sc::kDetectEachArea), 1);
    ASSERT_TRUE(hasMultiSpuitPoints(o));
    const auto points = getSpuitPoints(o);
    ASSERT_TRUE(points.has_value());
    // Compares the whole list, so the number of points and their order count as well as their
    // values.
    EXPECT_EQ(*points, kPoints);
    UniObj** u = getUniversalHandle(o, kScratchRefTypeUniversal);
    ASSERT_NE(u, nullptr);
    // The handle must be exactly as long as a record of three points: a longer one would mean that
    // padding or spare entries came back from the file.
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), long(color::spuitRecordSize(3)));
    EXPECT_EQ((**u).version, 0);
}

// Builds the attachment byte by byte instead of through appendSpuitPoint, because the record has
// to carry the number 12 when it is saved. It then follows that record through two rounds of
// saving and loading.
TEST_F(ScratchProgram, AnOldType12AttachmentComesBackAsType13) {
    {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).rect = Rect{10, 20, 150, 80};
        initScratch(o, 0);
        // The older number of the same record: two points.
        const long size = long(color::spuitRecordSize(2));
        auto* u = reinterpret_cast<UniObj**>(NewHandleClear(size));
        ASSERT_NE(u, nullptr);
        (**u).type = 12;
        addUniversalHandleTypes(o, u);
        // The buffer begins at the count field, not at the start of the record, so its length is
        // the record size less that offset. The copy at the end of the block then finishes exactly
        // at the end of the handle.
        std::vector<UInt8> bytes(std::size_t(size - long(color::kSpuitCount)), 0);
        const SInt16 n = 2;
        std::memcpy(bytes.data(), &n, 2);
        for (int i = 0; i < 2; ++i) {
            // Entries are 12 bytes long and follow the 2-byte count, so the first starts at offset
            // 2 and the second at 14.
            UInt8* p = bytes.data() + 2 + 12 * i;
            // Byte 0 of the entry and bytes 6 and 7 are not written and keep the zero of the
            // buffer. The colour bytes sit at 1 to 3, the group at 4, x at 8 and y at 10.
            p[1] = UInt8(10 + i), p[2] = 20, p[3] = 30;
            const SInt16 group = 50, x = SInt16(5 + i), y = 6;
            std::memcpy(p + 4, &group, 2);
            std::memcpy(p + 8, &x, 2);
            std::memcpy(p + 10, &y, 2);
        }
        std::memcpy(reinterpret_cast<UInt8*>(*u) + color::kSpuitCount, bytes.data(), bytes.size());
    }
    saveAndLoad("old-points");
    OBJ** o = objects(kSideA).at(0);
    // The points are read before the lookup of type 12 below, so that check describes the record
    // after its first use, not its state straight after loading.
    const auto points = getSpuitPoints(o);
    ASSERT_TRUE(points.has_value());
    ASSERT_EQ(points->size(), 2u);
    // The second entry was written with i = 1, which gives red 10 + 1 = 11 and x 5 + 1 = 6. Values
    // that differ between the entries show that the 12-byte step is right.
    EXPECT_EQ((*points)[1].red, 11);
    EXPECT_EQ((*points)[1].x, 6);
    EXPECT_EQ((*points)[0].group, 50);
    EXPECT_EQ(getUniversalHandle(o, 12), nullptr) << "looked up, it is type 13";
    // Saved again, the program holds the type-13 record only.
    saveAndLoad("old-points-again");
    o = objects(kSideA).at(0);
    EXPECT_EQ(getUniversalHandle(o, 12), nullptr);
    ASSERT_NE(getUniversalHandle(o, kScratchRefTypeUniversal), nullptr);
    EXPECT_EQ(getSpuitPoints(o)->size(), 2u);
}

// ---- Drawing ------------------------------------------------------------------------------------

constexpr short kW = 320, kH = 240;
// The object, and its view at twice its size.
constexpr Rect kObject{100, 200, 150, 300};
constexpr Rect kView{20, 40, 120, 240};

// Gives each test a small offscreen world as the current port, painted black, and an unjudged
// variant 0 object. The tests draw into it and then read pixels back, so a mark or frame is
// recognised by lit pixels at the expected place.
class ScratchDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        // Must come before clear(), which names no port and paints into whichever one is current.
        saved_.emplace(world_);
        clear();
        obj_ = newObj();
        ASSERT_NE(obj_, nullptr);
        (**obj_).rect = kObject;
        initScratch(obj_, 0);
    }
    void TearDown() override {
        disposeObj(obj_);
        // The saved port goes back while world_ still exists; disposing the world first would
        // leave the current port pointing at freed memory.
        saved_.reset();
        DisposeGWorld(world_);
    }
    // Leaves white as the foreground colour, so drawing that sets no colour of its own still
    // stands out against the black.
    static void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&black);
        PaintRect(&bounds);
        RGBForeColor(&white);
    }
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    // One bright channel is enough, so white, red and green drawing all count as lit.
    static bool lit(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red > 0x8000 || c.green > 0x8000 || c.blue > 0x8000;
    }
    // Bottom and right are exclusive, as in QuickDraw rectangles: a strip from top to top + 1 is a
    // single row of pixels.
    static int litIn(const Rect& r) {
        int n = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) n += lit(h, v);
        return n;
    }
    // A point memory of the given bytes: whole rectangles first.
    void pointMemory(const std::vector<Rect>& rects, long extraBytes = 0) {
        // With no rectangles and 7 extra bytes the handle is one byte short of a Rect, which is 8
        // bytes, and so holds no complete defect.
        const long size = long(rects.size() * sizeof(Rect)) + extraBytes;
        Handle h = NewHandleClear(size);
        ASSERT_NE(h, nullptr);
        if (!rects.empty()) std::memcpy(*h, rects.data(), rects.size() * sizeof(Rect));
        obj::setField(obj_, kObjPointMem, h);
    }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    OBJ** obj_ = nullptr;
};

// A defect 10 × 10 in the object's upper left part; in the view twice as large, grown by 3.
constexpr Rect kDefect{110, 210, 120, 220};
// The defect starts 10 below and 10 right of the object's corner. Doubled and added to the view's
// corner that gives top 40 and left 60, and bottom 60 and right 80 for the far corner; 3 more on
// each side makes 37, 57, 63, 83.
constexpr Rect kMarkInView{37, 57, 63, 83};

TEST_F(ScratchDrawing, MarksAreDrawnOnlyForAJudgedObjectWithAWholeRectangle) {
    struct Case {
        const char* name;
        bool judged;
        long rects, extra;
        bool marks;
    } cases[] = {
        {"judged, one rectangle", true, 1, 0, true},
        {"judged, 7 bytes", true, 0, 7, false},
        {"judged, no point memory", true, -1, 0, false},
        {"not judged, one rectangle", false, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        (**obj_).inspected = c.judged ? 1 : 0;
        // A count of -1 stands for no handle at all, which is a different case from a handle too
        // short for a rectangle.
        if (c.rects >= 0)
            pointMemory(std::vector<Rect>(std::size_t(c.rects), kDefect), c.extra);
        else
            obj::setField(obj_, kObjPointMem, nullptr);
        DrawScratch(obj_, kView, 0, 0, 0, 0);
        // Checked in every case, judged or not: the object's frame does not depend on a result.
        // Any lit pixel in the top row will do, so the frame need not be a solid line.
        EXPECT_GT(litIn(Rect{kView.top, kView.left, short(kView.top + 1), kView.right}), 0) << "the frame";
        const Rect markTop{kMarkInView.top, kMarkInView.left, short(kMarkInView.top + 1), kMarkInView.right};
        EXPECT_EQ(litIn(markTop) > 0, c.marks);
        // Insetting by 2 leaves room for the mark's own lines, so the area from 39 to 61 down and
        // 59 to 81 across has to stay black.
        EXPECT_EQ(litIn(Rect{short(kMarkInView.top + 2), short(kMarkInView.left + 2),
                             short(kMarkInView.bottom - 2), short(kMarkInView.right - 2)}),
                  0)
            << "a mark is a frame";
    }
    // Another kind draws nothing at all.
    clear();
    (**obj_).kind = kKindRECT;
    // The object is still unjudged from the last case and would get no marks anyway, so it is the
    // missing frame that shows the kind being checked.
    DrawScratch(obj_, kView, 0, 0, 0, 0);
    EXPECT_EQ(litIn(Rect{0, 0, kH, kW}), 0);
}

TEST_F(ScratchDrawing, MarksOnlyTakeTheNGFrameColourAndGiveThePenBack) {
    (**obj_).inspected = 1;
    pointMemory({kDefect});
    std::vector<short> asked;
    hooks::Hooks<model::GroupHooks>::Scoped scope;
    // The replacement hook does two jobs: it notes which index was asked for, and it sets a red
    // that neither the pen nor the background has, so the mark's colour can be traced back to this
    // call.
    model::groupHooks().frameColor = [&](short index) {
        asked.push_back(index);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
    };
    const RGBColor pen{0, 0xFFFF, 0};
    RGBForeColor(&pen);
    // The last argument, 1 here and 0 in the test above, asks for the marks without the object's
    // frame.
    DrawScratch(obj_, kView, 0, 0, 0, 1);
    // Comparing the whole list also checks that the colour is asked for exactly once.
    EXPECT_EQ(asked, std::vector<short>{1});
    EXPECT_EQ(litIn(Rect{kView.top, short(kView.left + 30), short(kView.top + 1), short(kView.right - 30)}),
              0)
        << "no frame";
    // Column 67 of row 37 lies on the mark's top line, away from its corners. Red there with
    // little green means the mark used the hook's colour and not the green pen.
    const RGBColor c = at(kMarkInView.left + 10, kMarkInView.top);
    EXPECT_GT(c.red, 0x8000);
    EXPECT_LT(c.green, 0x4000);
    RGBColor now{};
    GetForeColor(&now);
    EXPECT_EQ(now.green, 0xFFFF);
    EXPECT_EQ(now.red, 0);
}

TEST_F(ScratchDrawing, MarksTurnWithTheObject) {
    (**obj_).inspected = 1;
    pointMemory({kDefect});
    // The centres come to (140, 70) for the view and (70, 50) for the mark. With the pivot moved
    // by (5, -7) the offsets from the mark's centre are 140 + 5 - 70 = 75 and 70 - 7 - 50 = 13.
    const short viewCH = short(kView.left + (kView.right - kView.left) / 2);
    const short viewCV = short(kView.top + (kView.bottom - kView.top) / 2);
    const short markCH = short(kMarkInView.left + (kMarkInView.right - kMarkInView.left) / 2);
    const short markCV = short(kMarkInView.top + (kMarkInView.bottom - kMarkInView.top) / 2);
    struct Case {
        const char* name;
        short angle, dx, dy;
        Rect r;
        bool turned;
        short offsetH, offsetV;
    } cases[] = {
        {"plain", 0, 0, 0, kMarkInView, false, 0, 0},
        // About the frame's own pivot: the view's centre moved by (dx, dy).
        {"moved pivot", 30, 5, -7, kMarkInView, true, short(viewCH + 5 - markCH), short(viewCV - 7 - markCV)},
        {"moved pivot, no angle", 0, 5, 0, kMarkInView, true, short(viewCH + 5 - markCH),
         short(viewCV - markCV)},
        // A quarter turn about the view's centre (140, 70): the mark's centre (70, 50) goes to
        // (120, 140) on the screen, the way the frame turns.
        {"quarter turn", 90, 0, 0, Rect{127, 107, 153, 133}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for the geometry directly instead of drawing it, so rotated marks can be compared
        // exactly. A moved pivot leaves the rectangle in place and is reported as an offset, even
        // at angle 0, while a plain turn about the view's centre moves the rectangle and leaves
        // the offset 0.
        const auto marks = stampkinds::scratchMarks(obj_, kView, c.angle, c.dx, c.dy);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].r.top, c.r.top);
        EXPECT_EQ(marks[0].r.left, c.r.left);
        EXPECT_EQ(marks[0].r.bottom, c.r.bottom);
        EXPECT_EQ(marks[0].r.right, c.r.right);
        EXPECT_EQ(marks[0].turned, c.turned);
        EXPECT_EQ(marks[0].offsetH, c.offsetH);
        EXPECT_EQ(marks[0].offsetV, c.offsetV);
    }
}

} // namespace scratch_stamp_test
