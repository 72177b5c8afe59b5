// Hit-testing of board objects: the part codes of one object under a point and the modifier keys,
// and the search over the objects of the field (order, main mode 3, the link-edit mode,
// neighbouring fields, packs).
#include <functional>
#include <string>
#include <vector>

#include "checks/measure/length_links.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "model/objects/group_record.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/regions.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::set;

// Checks which object and which part code a point yields. getObjPart is tried on single objects
// with a table of frames, flags and held keys; findObjSub then searches the objects of the field,
// where list order, main mode, link-edit mode, neighbouring fields and packs matter. A miss is
// part code 0, with false or a null object. Points are written v first, then h, and modifier keys
// come from the shared input state, which hold() sets before a call.
constexpr int kCommandKey = 55, kOptionKey = 58, kControlKey = 59;
enum Held : unsigned { kNone = 0, kCmd = 1, kOpt = 2, kCtl = 4 };

class HitTest : public DrawPassTest {
public:
    void SetUp() override {
        DrawPassTest::SetUp();
        // The hit test keeps its working region and polygon for the life of the program: they are
        // made here, before the handle count that the fixture checks at the end.
        const std::size_t before = HandleTable::instance().liveCount();
        // A polygon object is used because it needs both the region and the polygon. What stays
        // allocated after it is disposed of is added to baseline, so the fixture's final count
        // does not take the kept handles for a leak.
        OBJ** warm = object(kKindPOLY, Rect{0, 0, 10, 10});
        polygon(warm);
        Rect f = (**warm).rect;
        short part = 0;
        getObjPart(warm, &f, Point{0, 0}, &part);
        disposeObj(warm);
        baseline += HandleTable::instance().liveCount() - before;
    }
    // Starts from no keys at all, so each call states the whole set and nothing lingers from the
    // call before.
    void hold(unsigned keys) {
        auto& s = input::inputState();
        s.allReleased();
        if (keys & kCmd) s.keyPressed(kCommandKey);
        if (keys & kOpt) s.keyPressed(kOptionKey);
        if (keys & kCtl) s.keyPressed(kControlKey);
    }
    // Gives the object a region equal to its frame. Set the frame first; the mask does not follow
    // later changes.
    void mask(OBJ** o) {
        RgnHandle m = NewRgn();
        RectRgn(m, &(**o).rect);
        (**o).maskRgn = q7n::obj::toId(m);
    }
    void polygon(OBJ** o) { (**o).poly = q7n::obj::toId(rectanglePolygon((**o).rect)); }
    // The object alone in a group instance of its own, with the group record the model keeps.
    static void grouped(OBJ** o) {
        // Each call takes a new number, starting at 41, so two grouped objects never fall into one
        // group.
        static SInt16 next = 40;
        (**o).groupNo = ++next;
        UniObj** g = NewGroupObjHandle(o, (**o).groupNo);
        // The object receives a duplicate of the record, so the original must be disposed of here
        // or it would remain in the handle count.
        addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
    }
};

constexpr Rect kFrame{100, 100, 140, 180}; // 80 wide, 40 tall

// One row of the table: setup runs after the flags are set and before the point is tested, and
// want is both the expected code and, when it is 0, the expected miss.
struct PartCase {
    const char* name;
    SInt16 kind;
    Rect frame;
    UInt32 flags;
    std::function<void(HitTest&, OBJ**)> setup;
    Point pt; // v, h
    unsigned keys;
    short want; // 0: a miss
};

TEST_F(HitTest, PartCodesOfOneObject) {
    auto none = [](HitTest&, OBJ**) {};
    // Fills the second find area's margins. Command with Option then yields 21 on the corner;
    // without them the same keys yield 19, as Command alone does.
    auto secondWord = [](HitTest&, OBJ** o) { set<UInt16>(o, kObjFindMargins2, 0x0505); };
    auto group = [](HitTest&, OBJ** o) { grouped(o); };
    // The code 0 to 3 moves the direction mark to the middle of the top, right, bottom or left
    // edge, as the four direction cases show.
    auto rotation = [](short code) { return [code](HitTest&, OBJ** o) { (**o).rollFlag = code; }; };
    auto turned90 = [](HitTest&, OBJ** o) { (**o).rollAngle = 90; };
    auto withMask = [](HitTest& t, OBJ** o) { t.mask(o); };
    auto withPoly = [](HitTest& t, OBJ** o) { t.polygon(o); };
    // Only 4 pixels a side, so (102, 102) lies 2 pixels from both the top-left and the
    // bottom-right corner. Where both boxes are hit, the code stays 2 whichever key is held.
    const Rect small{100, 100, 104, 104};
    // Turned by 90 degrees about its centre (105, 140), the 80 x 10 frame covers v 65 to 145 and h
    // 135 to 145. So (66, 140) is on the turned band, while (105, 101), on the old left edge, is
    // well outside.
    const Rect thin{100, 100, 110, 180}; // centre (105, 140)
    const PartCase cases[] = {
        {"4 pixels inside misses", kKindRECT, kFrame, 0, none, {120, 104}, kNone, 0},
        {"4 pixels left of the frame is the band", kKindRECT, kFrame, 0, none, {120, 96}, kNone, 1},
        {"5 pixels left misses", kKindRECT, kFrame, 0, none, {120, 95}, kNone, 0},
        {"unselected corner is the band", kKindRECT, kFrame, 0, none, {140, 180}, kNone, 1},
        {"selected bottom-right corner", kKindRECT, kFrame, kObjFlagSelected, none, {140, 180}, kNone, 2},
        {"selected top-left corner", kKindRECT, kFrame, kObjFlagSelected, none, {98, 98}, kNone, 2},
        {"Control on the corner", kKindRECT, kFrame, kObjFlagSelected, none, {140, 180}, kCtl, 4},
        {"Command on the corner", kKindRECT, kFrame, kObjFlagSelected, none, {140, 180}, kCmd, 19},
        {"Command + Option without a second area",
         kKindRECT,
         kFrame,
         kObjFlagSelected,
         none,
         {140, 180},
         kCmd | kOpt,
         19},
        {"Command + Option with a second area",
         kKindRECT,
         kFrame,
         kObjFlagSelected,
         secondWord,
         {140, 180},
         kCmd | kOpt,
         21},
        {"both corner boxes with Control", kKindRECT, small, kObjFlagSelected, none, {102, 102}, kCtl, 2},
        {"both corner boxes with Command", kKindRECT, small, kObjFlagSelected, none, {102, 102}, kCmd, 2},
        {"DONUT corner with Command", kKindDONUT, kFrame, kObjFlagSelected, none, {140, 180}, kCmd, 2},
        {"flags bit 9 with Command", kKindRECT, kFrame, kObjFlagSelected | 0x200, none, {140, 180}, kCmd, 2},
        {"flags bit 9 with Command and Control",
         kKindRECT,
         kFrame,
         kObjFlagSelected | 0x200,
         none,
         {140, 180},
         kCmd | kCtl,
         4},
        // The group's grab handles lie outside its frame's corners (142..146 below and right).
        {"group handle", kKindRECT, kFrame, kObjFlagSelected, group, {144, 184}, kNone, 12},
        {"group's top-left handle", kKindRECT, kFrame, kObjFlagSelected, group, {96, 96}, kNone, 12},
        {"group handle with Control", kKindRECT, kFrame, kObjFlagSelected, group, {144, 184}, kCtl, 18},
        {"group handle with Command", kKindRECT, kFrame, kObjFlagSelected, group, {144, 184}, kCmd, 20},
        {"group frame", kKindRECT, kFrame, kObjFlagSelected, group, {120, 140}, kNone, 10},
        {"group not selected: the band", kKindRECT, kFrame, 0, group, {100, 140}, kNone, 1},
        {"group member offers no corner of its own",
         kKindRECT,
         small,
         kObjFlagSelected,
         [](HitTest&, OBJ** o) { (**o).groupNo = 3; },
         {300, 300},
         kNone,
         0},
        {"direction mark at 0", kKindRECT, kFrame, kObjFlagSelected, rotation(0), {101, 141}, kNone, 22},
        {"direction mark at 90", kKindRECT, kFrame, kObjFlagSelected, rotation(1), {121, 178}, kNone, 22},
        {"direction mark at 180", kKindRECT, kFrame, kObjFlagSelected, rotation(2), {138, 141}, kNone, 22},
        {"direction mark at 270", kKindRECT, kFrame, kObjFlagSelected, rotation(3), {121, 101}, kNone, 22},
        {"top edge is only the band at 90",
         kKindRECT,
         kFrame,
         kObjFlagSelected,
         rotation(1),
         {101, 141},
         kNone,
         1},
        {"no direction mark on an OVAL", kKindOVAL, kFrame, kObjFlagSelected, none, {101, 141}, kNone, 1},
        {"turned object on its turned band", kKindRECT, thin, 0, turned90, {66, 140}, kNone, 1},
        {"turned object not on its unturned band", kKindRECT, thin, 0, turned90, {105, 101}, kNone, 0},
        {"RGN band", kKindRGN, kFrame, 0, withMask, {120, 99}, kNone, 1},
        {"RGN interior misses", kKindRGN, kFrame, 0, withMask, {120, 110}, kNone, 0},
        {"RGN without a mask misses", kKindRGN, kFrame, 0, none, {120, 99}, kNone, 0},
        {"region SOLD without a mask misses", kKindSOLD, kFrame, 0, none, {120, 99}, kNone, 0},
        {"POLY vertex", kKindPOLY, kFrame, kObjFlagSelected, withPoly, {101, 101}, kNone, 2},
        {"POLY vertex with Control", kKindPOLY, kFrame, kObjFlagSelected, withPoly, {101, 179}, kCtl, 4},
        {"POLY vertex with Option falls back to 2",
         kKindPOLY,
         kFrame,
         kObjFlagSelected,
         withPoly,
         {139, 179},
         kOpt,
         2},
        {"POLY band", kKindPOLY, kFrame, 0, withPoly, {120, 101}, kNone, 1},
    };
    // A region object with a mask first, so that the working region holds its shape.
    OBJ** before = object(kKindRGN, kFrame);
    mask(before);
    for (const PartCase& c : cases) {
        OBJ** o = object(c.kind, c.frame);
        (**o).flags = c.flags;
        c.setup(*this, o);
        // After the call on the masked object, part holds that object's code, so a miss has to
        // write 0 itself for the comparison below to pass.
        short part = -1;
        Rect f = (**before).rect;
        getObjPart(before, &f, Point{120, 99}, &part);
        hold(c.keys);
        // The frame is passed by address and f was just used for the other object, so it is set
        // anew.
        f = c.frame;
        const bool hit = getObjPart(o, &f, c.pt, &part);
        EXPECT_EQ(hit, c.want != 0) << c.name;
        EXPECT_EQ(part, c.want) << c.name;
        // Releases the keys so that the next round's call on the masked object runs without
        // modifiers.
        hold(kNone);
    }
}

// The same band that gives 1 on an object of the current field gives 3 here, and the inside misses
// as before.
TEST_F(HitTest, OtherFieldBandIsPartThree) {
    OBJ** o = object(kKindRECT, kFrame);
    Rect f = kFrame;
    short part = -1;
    EXPECT_TRUE(getObjPart2(o, &f, Point{120, 97}, &part));
    EXPECT_EQ(part, 3);
    EXPECT_FALSE(getObjPart2(o, &f, Point{120, 104}, &part));
    EXPECT_EQ(part, 0);
    OBJ** r = object(kKindRGN, kFrame);
    EXPECT_FALSE(getObjPart2(r, &f, Point{120, 99}, &part)); // no mask: a miss
}

TEST_F(HitTest, SearchOrderOverTheField) {
    ScopedValue<SInt32> savedMode{gMainMode, 0};
    // A reference, so assigning mode below changes the global that the search reads.
    SInt32& mode = gMainMode;
    OBJ** first = object(kKindRECT, kFrame);
    // Its left edge is at 96 and the first object's at 100, so h 98 is 2 pixels from either and
    // lies in both bands. The list order then decides, except in main mode 3.
    OBJ** second = object(kKindRECT, Rect{100, 96, 140, 170}); // shares the left band
    const Point onBoth{120, 98};
    short part = -1;
    EXPECT_EQ(findObjSub(onBoth, &part), first);
    EXPECT_EQ(part, 1);

    mode = 3;
    (**second).flags |= kObjFlagSelected;
    EXPECT_EQ(findObjSub(onBoth, &part), second) << "main mode 3 prefers a selected object found later";
    (**second).flags &= ~kObjFlagSelected;
    EXPECT_EQ(findObjSub(onBoth, &part), first) << "else the first hit";
    EXPECT_EQ(part, 1);

    EXPECT_EQ(findObjSub(Point{600, 700}, &part), nullptr) << "outside the TV picture";
    EXPECT_EQ(part, 0);
}

TEST_F(HitTest, LinkEditModeFindsLinkableObjectsByTheirCentre) {
    ScopedValue<SInt32> savedMode{gMainMode, 0};
    SInt32& mode = gMainMode;
    OBJ** rect = object(kKindRECT, kFrame);
    OBJ** paste = object(kKindSOLD, Rect{300, 100, 340, 180});
    const Point rectCentre{120, 140}, pasteCentre{320, 140};
    short part = -1;
    // The centre of a plain rectangle is not on its band, so without the mode nothing is found
    // there. This makes the later hit the work of the link-edit mode alone.
    EXPECT_EQ(findObjSub(rectCentre, &part), nullptr) << "the mode is off";

    setLinkEditMode(true);
    EXPECT_EQ(findObjSub(rectCentre, &part), rect);
    EXPECT_EQ(part, kPartLink);
    EXPECT_EQ(findObjSub(pasteCentre, &part), nullptr) << "an area object cannot be linked";
    mode = 3;
    EXPECT_EQ(findObjSub(rectCentre, &part), nullptr) << "only in the main window's plain mode";
    // The mode is not held by the test's objects, so it is switched off before the test ends.
    setLinkEditMode(false);
    (void)paste;
}

TEST_F(HitTest, NeighbourFieldObjectsOnlyWithTheirFlag) {
    // The object stands 500 stage units beside the current field and is tested by its viewRect,
    // not its rect: h 198 is 2 pixels left of 200, while v 220 is far below kFrame. Bit 0x40 must
    // be set for it to be found at all.
    OBJ** n = object(kKindRECT, kFrame, LongPoint{kStage.h + 500, kStage.v});
    (**n).viewRect = Rect{200, 200, 240, 280};
    short part = -1;
    EXPECT_EQ(findObjSub(Point{220, 198}, &part), nullptr);
    (**n).flags |= 0x40;
    EXPECT_EQ(findObjSub(Point{220, 198}, &part), n);
    EXPECT_EQ(part, 3);
}

TEST_F(HitTest, PackChildrenExceptSolder) {
    OBJ** pack = object(kKindPACK, Rect{100, 100, 200, 300});
    // The record needs its type before it is attached and room for two children; the cleared
    // handle leaves both places empty until setInstance fills them.
    auto rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(2)));
    (**reinterpret_cast<UniObj**>(rec)).type = SymbolObjTypeUniversal;
    pack::setCount(rec, 2);
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    OBJ** soldHead = nullptr;
    // The children go on lists with heads of their own, so the search can reach them only through
    // the pack's record and not as objects of the field.
    OBJ** sold = newObj(&soldHead);
    (**sold).kind = kKindSOLD;
    (**sold).viewRect = Rect{120, 120, 160, 160};
    OBJ** rectHead = nullptr;
    OBJ** rect = newObj(&rectHead);
    (**rect).kind = kKindRECT;
    (**rect).viewRect = Rect{120, 200, 160, 240};
    // The children are entered in the record the pack now holds, so it is fetched again after
    // attaching.
    rec = pack::record(pack);
    ASSERT_NE(rec, nullptr);
    pack::setInstance(rec, 0, sold);
    pack::setInstance(rec, 1, rect);
    short part = -1;
    // The point is 1 pixel inside the child's left edge, where a rectangle would be hit, and 21
    // pixels inside the pack's own, so neither answers.
    EXPECT_EQ(findObjSub(Point{140, 121}, &part), nullptr) << "a SOLD child is never found";
    EXPECT_EQ(gPackInObj, nullptr);
    EXPECT_EQ(findObjSub(Point{140, 201}, &part), rect);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(gPackInObj, rect);
    // A hit on a child leaves the pack's id in the child's refCon and the child in gPackInObj;
    // after a miss gPackInObj is null.
    EXPECT_EQ(UInt32((**rect).refCon), q7n::obj::toId(pack));
}

TEST_F(HitTest, PointInObjPicksTheSmallerOfNestedFrames) {
    OBJ** outer = object(kKindRECT, Rect{100, 100, 200, 300});
    OBJ** inner = object(kKindRECT, Rect{120, 120, 160, 160});
    EXPECT_EQ(PointInObj(Point{140, 140}), inner);
    // Changes the list order and asks again: the answer stays the inner object, so size decides
    // and not position in the list.
    moveToTailObj(outer);
    EXPECT_EQ(PointInObj(Point{140, 140}), inner);
    EXPECT_EQ(PointInObj(Point{180, 250}), outer);
    EXPECT_EQ(PointInObj(Point{300, 400}), nullptr);
}

// The half side is 8 in a large frame: around 50, h 42 is inside and 41 is not. A 10-pixel height
// makes the box smaller, so h 40 misses. It does not shrink without limit: at a height of 2, a
// point 3 pixels off the centre still hits.
TEST_F(HitTest, CentreBoxIsASquareOfAtMostSixteen) {
    struct Case {
        Rect frame;
        Point pt;
        bool want;
    } cases[] = {
        {{0, 0, 10, 100}, {5, 50}, true},   {{0, 0, 10, 100}, {5, 40}, false},
        {{0, 0, 100, 100}, {50, 42}, true}, {{0, 0, 100, 100}, {50, 41}, false},
        {{0, 0, 2, 100}, {1, 47}, true},    {{0, 0, 100, 10}, {50, 5}, true},
    };
    for (const Case& c : cases) {
        Rect f = c.frame;
        EXPECT_EQ(bool(checkBadMarkEditCenter(c.pt, &f)), c.want) << c.pt.v << "," << c.pt.h;
    }
}

} // namespace
} // namespace q7n::test
