// Histogram stamps on the board: object numbers, the set-all commands, the jumps, the frame record
// turned and fitted with its object, the board drawing's choice of frames and colours, and the NG
// samples through the sample pool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/tests/pack_fixture.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_hooks.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using namespace q7n;
using learndiff::HistDrawShape;

// A frame dictionary: a rectangle (or another tool) given in the object rectangle's own pixels.
plist::Value frame(double x, double y, double w, double h, int tool, double objW, double objH, int inset = 0,
                   double lower = 0.0) {
    // The first inner array carries the object's own size beside the tool and the inset, the
    // second the frame's box, so a frame makes sense only together with the size it was given in.
    // Sizes run width before height here, while a Rect runs top, left, bottom, right: the object
    // written {0, 0, 40, 60} in the tests is objW 60, objH 40.
    plist::Dict f;
    f[std::string(hist::kFrameArray)] =
        plist::Array{plist::Value(plist::Array{0.0, 0.0, objW, objH, tool, 1.0, 0, inset}),
                     plist::Value(plist::Array{x, y, w, h})};
    // Brightness from lower to 1.0 counts, and half of the frame's pixels must reach it. Only
    // lower varies between tests; the turned-bar test raises it to 0.8.
    plist::Dict set;
    set[std::string(hist::kLower)] = lower;
    set[std::string(hist::kUpper)] = 1.0;
    set[std::string(hist::kOkPercent)] = 50.0;
    set[std::string(hist::kItemRGB)] = "GRAY";
    set[std::string(hist::kMatchNG)] = 0;
    f[std::string(hist::kParamArray)] = plist::Array{plist::Value(set)};
    f[std::string(hist::kFrameNumber)] = 1;
    f[std::string(hist::kOrNumber)] = 0;
    f[std::string(hist::kAllSets)] = 0;
    return plist::Value(f);
}

// Fixture that gives each object a real archive and a real frame record, so the tests run the same
// mask and bounds code as a loaded object. Sampling switch, sampling count, pool and the frame
// controller are shared by the whole process, which is why setting up and tearing down both touch
// them.
class HistBoard : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        learndiff::gHistSampling = 0;
        // The application turns the frames with their object the same way.
        model::turnHooks().TurnHistDeFrame = [](OBJ** o, float a) { learndiff::TurnHistDeFrame(o, a); };
    }
    // Sampling goes off first and the pool is emptied directly rather than through
    // clear_HistDeAnalyze, which would count the clear while sampling is on. The count is zeroed
    // here so that the next test starts from 0.
    void TearDown() override {
        learndiff::gHistSampling = 0;
        learndiff::histSamplePool().clearPool();
        learndiff::gHistSamplingCount = 0;
        PackTest::TearDown();
    }

    // Both scopes are members, so they exist before SetUp installs the turn hook and last until
    // the test's fixture object is destroyed.
    hooks::Hooks<learndiff::HistBoardHooks>::Scoped boardScope;
    hooks::Hooks<model::TurnHooks>::Scoped turnScope;

    // A histogram object on the current list with its frames archived and its record built.
    static OBJ** histObject(Rect r, const plist::Array& frames, SInt16 stampNo = 1, SInt32 x = 1000,
                            SInt32 y = 2000) {
        // The rectangle has to be set before attachFrames runs, because the mask is built for the
        // object as it stands at that moment. A failed assertion inside attachFrames leaves only
        // that helper; the object is still returned and the test goes on with the failure
        // recorded.
        OBJ** o = newObj();
        (**o).kind = kKindHISTs;
        (**o).rect = r;
        (**o).stampNo = stampNo;
        (**o).moveX = x;
        (**o).moveY = y;
        attachFrames(o, frames);
        return o;
    }
    // Turns the frame dictionaries into an archive through the shared controller, hangs the
    // archive on the object's universal block, and then has the record built. The archive must be
    // in place before MakeHistDeMask, which gets nothing but the object. The function returns void
    // because the fatal assertions of the test library need that.
    static void attachFrames(OBJ** o, const plist::Array& frames) {
        UniObj** u = newUniversalHandleTypes(o, kHistDeChecksUniversal);
        ASSERT_NE(u, nullptr);
        // One controller serves all objects: assigning the frames replaces whatever the previous
        // object left in it.
        HistObject* controller = HistObject::shared();
        controller->frames() = frames;
        Handle archive = controller->saveToPtr();
        ASSERT_NE(archive, nullptr);
        // The block stores the handle's id, not a pointer, with the byte length beside it; the two
        // must describe the same archive.
        uni::put32(u, uni::kDataBlock, HandleToId(archive));
        uni::put32(u, uni::kDataLength, UInt32(GetHandleSize(archive)));
        ASSERT_TRUE(MakeHistDeMask(o));
    }
    // Looks the record up anew on each call. After a turn or a fit the tests call it again, since
    // a pointer from before may no longer be the object's record.
    static HistFrames* record(OBJ** o) { return histFramesOf(histAttachmentOf(o)); }

    // The bounding box of the mask pixels carrying frame k's bit, relative to the mask's centre.
    static Rect maskBounds(const HistFrames* rec, int k) {
        const vImage_Buffer m = histMaskView(rec);
        // Starts inside out so that the first matching pixel sets all four sides. If no pixel
        // carries the bit, this inverted rectangle comes back as it is, so callers ask only about
        // frames that have pixels.
        Rect b{32767, 32767, SInt16(-32768), SInt16(-32768)};
        const long cx = long(m.width) / 2, cy = long(m.height) / 2;
        for (long v = 0; v < long(m.height); ++v)
            for (long h = 0; h < long(m.width); ++h)
                if (histMaskBits(m, h, v) & (1u << k)) {
                    // Bottom and right are exclusive, hence the + 1 there. In a 60 x 40 mask the
                    // centre is (30, 20); a bit set in columns 0 to 29 and rows 0 to 19 gives left
                    // -30, top -20, right 0, bottom 0, the same centre-based form as the record's
                    // own bounds.
                    b.top = std::min<SInt16>(b.top, SInt16(v - cy));
                    b.left = std::min<SInt16>(b.left, SInt16(h - cx));
                    b.bottom = std::max<SInt16>(b.bottom, SInt16(v - cy + 1));
                    b.right = std::max<SInt16>(b.right, SInt16(h - cx + 1));
                }
        return b;
    }
    // Reads pixel by pixel, so unused bytes at the end of a row never enter a comparison. The list
    // carries no width: two masks of different shape can have equally long lists, so the turning
    // test compares the sides separately.
    static std::vector<UInt32> maskWords(const HistFrames* rec) {
        const vImage_Buffer m = histMaskView(rec);
        std::vector<UInt32> out;
        for (long v = 0; v < long(m.height); ++v)
            for (long h = 0; h < long(m.width); ++h) out.push_back(histMaskBits(m, h, v));
        return out;
    }
};

// ---- Object numbers ----

TEST(HistObjNum, FieldsAreJoinedByOrAsTheTableSays) {
    // First case: rows 10 + 40 = 50, columns 20 + 80 = 100. Second case: 0x3FFE + 0x4002 = 0x8000
    // for the rows, and one column shifted by 15 is 0x8000 as well; OR leaves 0x8000 where a sum
    // would give 0x10000. Each case lists x before y, though y takes the lower bits of the number.
    const struct {
        Rect r;
        SInt32 x, y;
        std::uint64_t expected;
    } cases[] = {
        // rows (top & 0x3FFF) + height, columns (left & 0x3FFF) + width, y, x.
        {{10, 20, 50, 100}, 5, 7, 50u | (100ull << 15) | (7ull << 30) | (5ull << 47)},
        // top keeps 14 bits (-2 gives 0x3FFE); the sum 0x8000 spills into bit 15, where it meets
        // the columns field (1 << 15) by OR, not by addition.
        {{-2, 0, 0x4000, 1}, 0, 0, 0x8000ull},
        // y keeps 17 bits; x keeps the low 17 bits that fit above bit 47.
        {{0, 0, 1, 1}, 0x7FFFFFFF, 0x3FFFF, 1u | (1ull << 15) | (0x1FFFFull << 30) | (0x1FFFFull << 47)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(learndiff::HistObjNumOf(c.r, c.x, c.y), c.expected);
    }
    // Both values are below 131072, the first that needs an 18th bit, so the position comes back
    // whole; a larger coordinate would return only its low 17 bits.
    long x = 0, y = 0;
    learndiff::HistObjNumPosition(learndiff::HistObjNumOf({10, 20, 50, 100}, 123456 & 0x1FFFF, 98765), &x,
                                  &y);
    EXPECT_EQ(x, 123456 & 0x1FFFF);
    EXPECT_EQ(y, 98765);
}

TEST_F(HistBoard, ObjectsOfOneStampDifferAndAPackChildMatchesAPlainObjectOfItsPlace) {
    const Rect r{100, 100, 140, 160};
    const plist::Array frames{frame(0, 0, 30, 20, hist::kToolRect, 60, 40)};
    // The two objects share rectangle, frames and stamp number and differ only in y, so y alone
    // must separate their numbers.
    OBJ** first = histObject(r, frames, 1, 1000, 2000);
    OBJ** second = histObject(r, frames, 1, 1000, 2100);
    EXPECT_NE(learndiff::HistObjNum(first), learndiff::HistObjNum(second));

    // A pack whose kind-16 child lies where a plain object with another stamp number lies.
    OBJ** stamp = makeStamp("S", {0, 0, 40, 60}, kKindHISTs);
    OBJ** pack = makePack({200, 200, 260, 300}, {{stamp, {0.0, 0.0}}});
    OBJ** head = nullptr;
    // The child gets a list head of its own, apart from the current list, and is tied to the board
    // only by the pack's instance entry set below.
    OBJ** child = newObj(&head);
    (**child).kind = kKindHISTs;
    (**child).rect = {210, 220, 250, 280};
    (**child).stampNo = 7;
    (**child).moveX = 3000;
    (**child).moveY = 4000;
    pack::setInstance(rec(pack), 0, child);
    // Worked out from the child's place alone: rows 210 + 40 = 250, columns 220 + 60 = 280, y
    // 4000, x 3000. The stamp number 7 has no part in it.
    const std::uint64_t number = learndiff::HistObjNumOf({210, 220, 250, 280}, 3000, 4000);
    EXPECT_EQ(learndiff::HistObjNum(child), number);

    OBJ** found = nullptr;
    // The result is the object on the board, here the pack, while the child that matched comes
    // back through the pointer argument.
    EXPECT_EQ(learndiff::VuzoDeJump2Obj(number, kKindHISTs, &found, 0), pack);
    EXPECT_EQ(found, child);
    EXPECT_EQ(learndiff::Hist_zData(number), 7);
    // Kind 0 finds the histogram object too. The pointer still holds the child from the call
    // before, so the null checked next shows that the jump resets it.
    EXPECT_EQ(learndiff::VuzoDeJump2Obj(learndiff::HistObjNum(second), 0, &found, 0), second);
    EXPECT_EQ(found, nullptr) << "a plain object gives no child";
    EXPECT_TRUE(learndiff::HistJump2Obj(learndiff::HistObjNum(first), 0));
    // One more makes the rows field 251, which belongs to no object here; a number without an
    // owner gives no jump, and stamp number 0 below.
    EXPECT_FALSE(learndiff::HistJump2Obj(number + 1, 0));
    EXPECT_EQ(learndiff::Hist_zData(number + 1), 0);

    // A pack whose option byte keeps its children out of the walks hides the child.
    obj::set<UInt8>(pack, kObjPackCacheFlags, kObjPackChildrenKeepCaches);
    // The number and the child are unchanged; only the pack's option byte differs from the
    // successful jump above.
    EXPECT_EQ(learndiff::VuzoDeJump2Obj(number, kKindHISTs, &found, 0), nullptr);
    EXPECT_EQ(learndiff::Hist_zData(number), 0);
}

// ---- Set on every histogram stamp ----

TEST_F(HistBoard, SetAllCommandsReachPlainObjectsAndWalkedPackChildrenOnly) {
    OBJ** plain = histObject({0, 0, 40, 60}, {frame(0, 0, 10, 10, hist::kToolRect, 60, 40)});
    // A value other than zero, so that clearing the pair can be told from never having touched it.
    obj::set<UInt16>(plain, kObjFindVH, 0x0505);
    OBJ** other = newObj();
    (**other).kind = kKindRECT;
    obj::set<UInt16>(other, kObjFindVH, 0x0505);
    OBJ** stamp = makeStamp("S", {0, 0, 40, 60}, kKindHISTs);
    OBJ** walked = makePack({200, 200, 260, 300}, {{stamp, {0.0, 0.0}}});
    OBJ** skipped = makePack({300, 200, 360, 300}, {{stamp, {0.0, 0.0}}});
    obj::set<UInt8>(skipped, kObjPackCacheFlags, kObjPackChildrenKeepCaches);
    OBJ** head = nullptr;
    OBJ** inWalked = newObj(&head);
    OBJ** inSkipped = newObj(&head);
    // These children have neither frames nor a record: the set-all commands work on the object's
    // fields alone.
    for (OBJ** c : {inWalked, inSkipped}) {
        (**c).kind = kKindHISTs;
        obj::set<UInt16>(c, kObjFindVH, 0x0505);
    }
    pack::setInstance(rec(walked), 0, inWalked);
    pack::setInstance(rec(skipped), 0, inSkipped);

    learndiff::HistSetAllFind(3);
    learndiff::HistSetAllBump(2);
    learndiff::HistSetAllSatu(1);
    // The stamp itself is changed along with the object on the board and the child of the walked
    // pack.
    for (OBJ** o : {plain, stamp, inWalked}) {
        EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), 0) << "the pair is cleared: the single margin serves both";
        EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 3);
        EXPECT_EQ(obj::get<SInt8>(o, kObjBump), 2);
        EXPECT_EQ(obj::get<SInt16>(o, kObjSaturation), 1);
    }
    // One is passed over for its kind, the other, though a histogram object, for its pack's option
    // byte.
    for (OBJ** o : {other, inSkipped}) {
        EXPECT_EQ(obj::get<UInt16>(o, kObjFindVH), 0x0505);
        EXPECT_EQ(obj::get<SInt8>(o, kObjSeek), 0);
    }
}

// ---- Turning and fitting the frame record ----

TEST_F(HistBoard, TurningTheRecordKeepsEveryFramesPixelsUnderItsBounds) {
    // The first two frames lie off the centre, so a turn in the wrong direction would put their
    // pixels elsewhere. The third covers the whole object but has a tool that draws no outline, so
    // it has no mask pixels to turn.
    const plist::Array frames{frame(4, 6, 20, 10, hist::kToolRect, 60, 40),
                              frame(30, 20, 24, 16, hist::kToolOval, 60, 40), frame(0, 0, 60, 40, 4, 60, 40)};
    // Quarter turns swap the sides, a half turn keeps them, and both move the mask. At 45 degrees
    // the mask stays and the bounds alone turn.
    const struct {
        float angle;
        bool sidesSwap;
        bool maskTurns;
    } cases[] = {
        {90, true, true}, {-90, true, true}, {270, true, true}, {180, false, true}, {45, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        OBJ** o = histObject({0, 0, 40, 60}, frames);
        HistFrames* rec = record(o);
        ASSERT_NE(rec, nullptr);
        const std::vector<UInt32> before = maskWords(rec);
        const vImage_Buffer m0 = histMaskView(rec);
        // Size, words and bounds are copied before the turn, because they are compared after the
        // record has been looked up again.
        const HistFloatRect f0 = rec->frames[0].boundsF;
        learndiff::TurnHistDeFrame(o, c.angle);
        rec = record(o);
        const vImage_Buffer m = histMaskView(rec);
        EXPECT_EQ(m.width, c.sidesSwap ? m0.height : m0.width);
        EXPECT_EQ(m.height, c.sidesSwap ? m0.width : m0.height);
        if (!c.maskTurns) {
            EXPECT_EQ(maskWords(rec), before) << "only the bounds turn";
            // The box around a 20 x 10 rectangle turned by 45 degrees is about 21.2 wide, (20 +
            // 10) x 0.707, so it must exceed the 20 it had.
            EXPECT_GT(rec->frames[0].boundsF.width, f0.width);
            continue;
        }
        // Bounds and mask are turned as separate data, so they are compared side by side. The
        // third frame is left out because maskBounds has no meaningful answer for a frame without
        // pixels.
        for (int k = 0; k < 2; ++k) {
            const Rect b = rec->frames[k].bounds;
            EXPECT_EQ(maskBounds(rec, k).top, b.top) << k;
            EXPECT_EQ(maskBounds(rec, k).left, b.left) << k;
            EXPECT_EQ(maskBounds(rec, k).bottom, b.bottom) << k;
            EXPECT_EQ(maskBounds(rec, k).right, b.right) << k;
        }
        EXPECT_TRUE(EmptyRect(&rec->frames[2].bounds)) << "a frame without outline stays without pixels";
        disposeObj(o);
    }
}

TEST_F(HistBoard, MinusNinetyTurnsAsTwoHundredSeventy) {
    const plist::Array frames{frame(4, 6, 20, 10, hist::kToolRect, 60, 40)};
    OBJ** a = histObject({0, 0, 40, 60}, frames);
    OBJ** b = histObject({0, 0, 40, 60}, frames);
    learndiff::TurnHistDeFrame(a, -90);
    learndiff::TurnHistDeFrame(b, 270);
    EXPECT_EQ(maskWords(record(a)), maskWords(record(b)));
    // A Rect is four 16-bit numbers with no gaps, so comparing its bytes compares its sides.
    EXPECT_EQ(std::memcmp(&record(a)->frames[0].bounds, &record(b)->frames[0].bounds, sizeof(Rect)), 0);
}

TEST_F(HistBoard, AnObjectTurnedByTheRotateCommandKeepsItsFramesOnItsPart) {
    // One frame over the left half of a 60 x 40 object; turned by 90 (counter-clockwise) the left
    // half becomes the bottom half.
    OBJ** o = histObject({100, 100, 140, 160}, {frame(0, 0, 30, 40, hist::kToolRect, 60, 40)});
    // The centre is taken from the rectangle before the command changes it, and is the point the
    // object turns about.
    float cx = 0, cy = 0;
    exactRectCentre((**o).rect, &cx, &cy);
    // The rotate command reaches the frame record through the turn hook installed in SetUp.
    ASSERT_TRUE(doRollObj(o, 90, cx, cy));
    EXPECT_EQ((**o).rect.bottom - (**o).rect.top, 60);
    const HistFrames* rec = record(o);
    const vImage_Buffer m = histMaskView(rec);
    ASSERT_EQ(m.width, 40u);
    ASSERT_EQ(m.height, 60u);
    // The turned mask has 60 rows, so row 45 is in the lower half and row 15 in the upper, both
    // well away from the edge between them.
    EXPECT_EQ(histMaskBits(m, 20, 45), 1u) << "bottom half";
    EXPECT_EQ(histMaskBits(m, 20, 15), 0u) << "top half";
    // Bounds count from the centre: the bottom half covers rows 30 to 59 and the centre row is 30,
    // giving 0 to 30.
    EXPECT_EQ(rec->frames[0].bounds.top, 0);
    EXPECT_EQ(rec->frames[0].bounds.bottom, 30);
}

TEST_F(HistBoard, ANewRectangleSizeScalesTheBoundsAndTheMask) {
    OBJ** o = histObject({0, 0, 40, 60}, {frame(0, 0, 30, 20, hist::kToolRect, 60, 40)});
    const Rect before = record(o)->frames[0].bounds;
    // An empty rectangle of zeros would double to itself and let the scaling checks below pass
    // without proving anything.
    ASSERT_FALSE(EmptyRect(&before));
    learndiff::ReMappingHistDeFrame(o);
    EXPECT_EQ(std::memcmp(&record(o)->frames[0].bounds, &before, sizeof before), 0) << "same size: nothing";

    (**o).rect = {0, 0, 80, 120};
    // The fit compares the object's current rectangle with the record, so the rectangle must be
    // changed first. Going from 60 x 40 to 120 x 80 doubles each side's distance from the centre,
    // for example left -30 to -60.
    learndiff::ReMappingHistDeFrame(o);
    const HistFrames* rec = record(o);
    const vImage_Buffer m = histMaskView(rec);
    EXPECT_EQ(m.width, 120u);
    EXPECT_EQ(m.height, 80u);
    const Rect b = rec->frames[0].bounds;
    EXPECT_EQ(b.left, 2 * before.left);
    EXPECT_EQ(b.top, 2 * before.top);
    EXPECT_EQ(b.right, 2 * before.right);
    EXPECT_EQ(b.bottom, 2 * before.bottom);
    // The mask's pixels lie under the scaled bounds (nearest neighbour keeps the edges).
    const Rect pixels = maskBounds(rec, 0);
    EXPECT_EQ(std::memcmp(&pixels, &b, sizeof b), 0);
}

// ---- Board drawing ----

TEST_F(HistBoard, TheBoardShowsFramesBySelectionJudgementAndStatus) {
    // Frame 0 NG, frame 1 rescued by its OR group, frame 2 OK, frame 3 an oval with inset 40.
    OBJ** o = histObject({0, 0, 40, 60}, {frame(0, 0, 10, 10, hist::kToolRect, 60, 40),
                                          frame(20, 0, 10, 10, hist::kToolPolygon, 60, 40),
                                          frame(40, 0, 10, 10, hist::kToolRect, 60, 40),
                                          frame(0, 20, 20, 20, hist::kToolOval, 60, 40, 40)});
    // The judgement is written straight into the record, so no check has to run. Frames 2 and 3
    // keep the status they were built with, which the drawing treats as OK.
    HistFrames* rec = record(o);
    rec->frames[0].status = hist::kFrameNG;
    rec->frames[1].status = hist::kFrameRescued;
    const RGBColor ok{0, 0xFFFF, 0}, ng{0xFFFF, 0, 0}, fore{0, 0, 0xFFFF};
    const Rect view{0, 0, 40, 60};
    // Leaves only the shapes that come from frames: outlines are dropped, and so is the object's
    // own border, recognised by its opacity of 0.9 together with bounds equal to the view.
    const auto framesOf = [&](const std::vector<HistDrawShape>& plan) {
        std::vector<HistDrawShape> out;
        for (const HistDrawShape& s : plan)
            if (s.kind != HistDrawShape::Outline &&
                !(s.kind == HistDrawShape::RectFrame && s.opacity == 0.9f &&
                  std::memcmp(&s.bounds, &view, sizeof view) == 0))
                out.push_back(s);
        return out;
    };
    const auto sameColour = [](RGBColor a, RGBColor b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };

    // Judged NG, not selected: only the NG frame, in the NG colour.
    (**o).inspected = 1;
    (**o).flags = kObjFlagNG;
    std::vector<HistDrawShape> shown = framesOf(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(sameColour(shown[0].colour, ng));
    // Shapes are in view coordinates, not centre-based like the record: -30 in the record becomes
    // 0 here.
    EXPECT_EQ(shown[0].bounds.left, 0);

    // Selected: every frame; the rescued one and the OK ones in the OK colour, the polygon dashed,
    // the oval with a second oval at 60 % of its size.
    (**o).flags = kObjFlagNG | kObjFlagSelected;
    shown = framesOf(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0));
    // Four frames give five shapes, because the oval with an inset adds a second one.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(sameColour(shown[0].colour, ng));
    EXPECT_TRUE(sameColour(shown[1].colour, ok));
    EXPECT_EQ(shown[1].kind, HistDrawShape::DashedRect);
    EXPECT_TRUE(sameColour(shown[2].colour, ok));
    EXPECT_EQ(shown[3].kind, HistDrawShape::Oval);
    EXPECT_EQ(shown[4].kind, HistDrawShape::Oval);
    // An inset of 40 leaves 60 percent of the 20 pixel side, which is 12.
    EXPECT_EQ(shown[4].bounds.right - shown[4].bounds.left, 12);
    EXPECT_EQ(shown[4].bounds.bottom - shown[4].bounds.top, 12);

    // Judged OK, not selected: no frames, only the outline.
    (**o).flags = 0;
    EXPECT_TRUE(framesOf(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0)).empty());
    // The unfiltered plan still has shapes, so the empty list above means that the frames were
    // left out, not that nothing is drawn.
    EXPECT_FALSE(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0).empty());
    // Mode 0 draws no frames even when selected.
    (**o).flags = kObjFlagSelected;
    EXPECT_TRUE(framesOf(learndiff::HistDeFramePlan(o, fore, view, 0, 0, 0, 0)).empty());
    // Not judged: every frame in the fore colour.
    (**o).inspected = 0;
    // The object is still selected and frame 0 still holds its NG status, but without a judgement
    // the status does not choose the colour.
    shown = framesOf(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0));
    ASSERT_EQ(shown.size(), 5u);
    for (const HistDrawShape& s : shown) EXPECT_TRUE(sameColour(s.colour, fore));
    // Black: no outline, every frame chosen, OK frames of a judged object left out.
    (**o).inspected = 1;
    (**o).flags = kObjFlagNG;
    // This plan is taken unfiltered, so a size of 1 proves at once that the outline is gone and
    // that the OK frames are left out.
    const std::vector<HistDrawShape> black =
        learndiff::HistDeFramePlan(o, RGBColor{0, 0, 0}, view, 1, 0, 0, 0);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_TRUE(sameColour(black[0].colour, ng));
}

TEST_F(HistBoard, APointMemoryCopyIsDrawnOnlyAtTheRecordsSize) {
    OBJ** o = newObj();
    (**o).kind = kKindHISTs;
    (**o).rect = {0, 0, 40, 60};
    (**o).flags = kObjFlagSelected;
    const Rect view{0, 0, 40, 60};
    const RGBColor fore{0, 0, 0xFFFF};
    EXPECT_TRUE(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0).empty()) << "nothing to draw";
    // One byte short of a record. The size is what tells a usable copy from other data, so this
    // block must draw nothing even with the object selected.
    Handle wrong = NewHandleClear(long(sizeof(HistFrames)) - 1);
    (**o).pointMem = HandleToId(wrong);
    EXPECT_TRUE(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0).empty());
    DisposeHandle(wrong);
    Handle copy = NewHandleClear(long(sizeof(HistFrames)));
    reinterpret_cast<HistFrames*>(*copy)->count = 1;
    // Centre-based like any record: in a 60 x 40 object, -30 and -20 put the frame at the top left
    // corner.
    reinterpret_cast<HistFrames*>(*copy)->frames[0].boundsF = {-30, -20, 10, 10};
    (**o).pointMem = HandleToId(copy);
    EXPECT_EQ(learndiff::HistDeFramePlan(o, fore, view, 1, 0, 0, 0).size(), 2u) << "outline and one frame";
}

TEST_F(HistBoard, TheFramesAreDrawnOnThePortInTheirColours) {
    OBJ** o = histObject({0, 0, 40, 60}, {frame(10, 10, 20, 20, hist::kToolRect, 60, 40),
                                          frame(36, 10, 20, 20, hist::kToolRect, 60, 40)});
    record(o)->frames[0].status = hist::kFrameNG;
    (**o).inspected = 1;
    (**o).flags = kObjFlagNG | kObjFlagSelected;
    const Rect view{0, 0, 40, 60};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 32, &view, nullptr, nullptr, 0), 0);
    PixMapHandle pm = GetGWorldPixMap(port);
    // Zeroed pixels make anything drawn stand out. The rows are stepped by the port's row bytes,
    // which may be more than the 240 bytes that 60 pixels need.
    for (int v = 0; v < 40; ++v) std::memset(GetPixBaseAddr(pm) + v * GetPixRowBytes(pm), 0, 60 * 4);
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    // RGBForeColor acts on the current port, so the world is made current just for that call and
    // the earlier port is put back. Blue is neither the OK nor the NG colour, so a frame drawn in
    // the fore colour would fail the checks.
    GetGWorld(&before, &device);
    SetGWorld(port, nullptr);
    const RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    SetGWorld(before, device);
    // Ports get their drawing contexts as in the running application.
    hooks::Hooks<PortContextHooks>::Scoped contexts;
    qd::registerPortContexts();
    learndiff::DrawHistDeFrame(o, port, view, 1, 0, 0, 0);
    // Pixels hold alpha, red, green, blue in memory; a frame's top edge lies on its top row or
    // the row above it.
    const auto colourAt = [&](int h, int v) {
        // Multiplying by 257 spreads 8 bits over 16: 0xFF becomes 0xFFFF, the full value of an
        // RGBColor part.
        const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
        return RGBColor{UInt16(p[1] * 257), UInt16(p[2] * 257), UInt16(p[3] * 257)};
    };
    // Samples the middle of the top edge, adding the view's centre (30, 20) to the centre-based
    // bounds. Frame 0 has left -20, right 0 and top -10, so the column is 20 and the row 10, with
    // row 9 tried if that pixel is black.
    const auto edgeColour = [&](int k) {
        const Rect b = record(o)->frames[k].bounds;
        const int h = 30 + (b.left + b.right) / 2, v = 20 + b.top;
        const RGBColor c = colourAt(h, v);
        return (c.red | c.green | c.blue) != 0 ? c : colourAt(h, v - 1);
    };
    EXPECT_EQ(edgeColour(0).red, 0xFFFF) << "the NG frame in the NG colour";
    EXPECT_EQ(edgeColour(0).green, 0);
    EXPECT_EQ(edgeColour(1).green, 0xFFFF) << "the OK frame in the OK colour";
    EXPECT_EQ(edgeColour(1).red, 0);
    const Rect b = record(o)->frames[0].bounds;
    const RGBColor inside = colourAt(30 + (b.left + b.right) / 2, 20 + (b.top + b.bottom) / 2);
    EXPECT_EQ(inside.red | inside.green | inside.blue, 0) << "frames are outlines";
    DisposeGWorld(port);
}

// ---- A turned object in the run ----

TEST_F(HistBoard, AnObjectTurnedThirtyDegreesJudgesLikeItsUprightTwinAndLeavesTheWorldAsItWas) {
    // A thin white bar on black; the frame over the bar's place wants 50 % of its pixels bright, so
    // that a bar straightened the wrong way (turned by 60) would leave the frame.
    const Rect bounds{0, 0, 200, 200}, objRect{70, 60, 130, 140}, part{96, 72, 104, 128};
    // Builds a fresh world for each object. The run without a bar must come out NG, which shows
    // that the OK result depends on the bar and not on the frame passing whatever it sees.
    const auto makeWorld = [&](bool withPart) {
        GWorldPtr w = nullptr;
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), 0);
        px::PixelArea a;
        EXPECT_TRUE(px::mapOf(GetGWorldPixMap(w), a));
        for (int v = 0; v < 200; ++v)
            for (int h = 0; h < 200; ++h) {
                const bool in =
                    withPart && v >= part.top && v < part.bottom && h >= part.left && h < part.right;
                a.set(h, v, in ? 0xFFFFFFFFu : a.black());
            }
        return w;
    };
    const auto bytes = [](GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        const UInt8* b = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        return std::vector<UInt8>(b, b + 200 * long(GetPixRowBytes(pm)));
    };
    // The object starts at column 60 and row 70, so the frame lies at 72 and 96, exactly on the 56
    // x 8 bar. A bar crossing it at 60 degrees would cover about 74 of its 448 pixels, some 16
    // percent, far below the 50 wanted.
    const plist::Value f = frame(12, 26, 56, 8, hist::kToolRect, 80, 60, 0, 0.8);
    const struct {
        bool withPart;
        bool ng;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withPart);
        OBJ** upright = histObject(objRect, {f});
        // Both objects have the same upright rectangle and the same frame; the angle is the only
        // difference.
        OBJ** turned = histObject(objRect, {f});
        (**turned).rollAngle = 30;
        GWorldPtr plain = makeWorld(c.withPart);
        GWorldPtr twin = makeWorld(c.withPart);
        // The twin's part lies turned by 30 degrees about the object's centre.
        Rect work = objRect;
        // Half the diagonal of the 80 x 60 object is 50, and the area widened by 30 reaches 60 and
        // 70 from the centre, so the object's corners stay inside while the picture turns.
        InsetRect(&work, -30, -30);
        rollPicture(twin, &work, -30);
        // Taken after the picture has been turned, so a later difference can come only from the
        // check itself.
        const std::vector<UInt8> before = bytes(twin);

        learndiff::HistDeCheck(plain, upright);
        learndiff::HistDeCheck(twin, turned);
        EXPECT_EQ(((**upright).flags & kObjFlagNG) != 0, c.ng);
        EXPECT_EQ(((**turned).flags & kObjFlagNG) != 0, c.ng);
        EXPECT_EQ((**turned).ngCode, (**upright).ngCode);
        // Turning the picture resamples its pixels, so the scores may differ a little; the
        // judgement and the code must not.
        EXPECT_NEAR((**turned).score, (**upright).score, 5);
        // The comparison is made first, so a failure prints a truth value and not the bytes of two
        // whole worlds.
        EXPECT_EQ(bytes(twin) == before, true) << "the world is left as it was found";
        EXPECT_EQ((**turned).rollAngle, 30);
        EXPECT_EQ(std::memcmp(&(**turned).rect, &objRect, sizeof objRect), 0);
        DisposeGWorld(plain);
        DisposeGWorld(twin);
    }
}

// ---- Sampling and NG samples ----

TEST_F(HistBoard, SamplesOfATurnedObjectGoUprightToThePoolAndComeBackAsItsOwnPicture) {
    // A 16-bit world with a gradient; the object covers a 20 x 30 area and lies turned by 90.
    const Rect bounds{0, 0, 64, 64};
    GWorldPtr world = nullptr;
    ASSERT_EQ(MyNewGWorld(&world, 16, &bounds), 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The row goes into bits 5 to 9 and the column into the low five bits, so neighbouring pixels
    // differ; the pattern repeats every 32 rows and columns.
    for (int v = 0; v < 64; ++v)
        for (int h = 0; h < 64; ++h)
            store16(GetPixBaseAddr(pm) + v * GetPixRowBytes(pm) + h * 2, UInt16(((v & 31) << 5) | (h & 31)));
    // The stamp is 30 high and 20 wide, while the object on the board, lying on its side, is 20
    // high and 30 wide. The stamp must exist first because the object takes its number.
    OBJ** stamp = makeStamp("HS", {0, 0, 30, 20}, kKindHISTs);
    SideScope side(kSideA);
    OBJ** o = histObject({10, 10, 30, 40}, {frame(0, 0, 10, 10, hist::kToolRect, 30, 20)}, (**stamp).stampNo);
    (**o).rollFlag = 1; // a quarter turn: 90
    (**o).flags = kObjFlagNG;
    (**o).score = 42;

    learndiff::HistSamplePool& pool = learndiff::histSamplePool();
    pool.clearPool();
    // Everything but the switch is ready at this point, so the refusal and the empty pool are due
    // to sampling being off.
    EXPECT_FALSE(learndiff::add_HistDeAnalyze(o, world, (**o).rect)) << "sampling is off";
    EXPECT_TRUE(pool.stamps().empty());
    learndiff::SetHistSampling(1);
    ASSERT_TRUE(learndiff::add_HistDeAnalyze(o, world, (**o).rect));
    ASSERT_EQ(pool.stamps().size(), 1u);
    const learndiff::HistPoolStamp& line = pool.stamps()[0];
    EXPECT_EQ(line.stampName, "HS");
    EXPECT_EQ(line.color, learndiff::kPoolRed);
    ASSERT_EQ(line.stampImageController.size(), 1u);
    const learndiff::HistPoolSample& sample = line.stampImageController[0];
    EXPECT_EQ(sample.objNum, learndiff::HistObjNum(o));
    EXPECT_EQ(sample.percent, 42);
    // The object holds only its quarter-turn flag of 1; the sample stores the angle that comes
    // from it.
    EXPECT_EQ(sample.angle, 90);
    EXPECT_EQ(sample.flag, 1);
    long percent = 0;
    int flag = -1;
    std::uint64_t number = 0;
    // Read upright (angle 0): turned upright, the sides swap.
    GWorldPtr kept = learndiff::getHistDeAnalyzeImages("HS", 0, 0, &percent, &flag, &number);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(percent, 42);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(number, learndiff::HistObjNum(o));
    Rect keptBounds{};
    GetPortBounds(kept, &keptBounds);
    EXPECT_EQ(keptBounds.bottom - keptBounds.top, 30);
    EXPECT_EQ(keptBounds.right - keptBounds.left, 20);
    // Read with the object's angle, the picture lies as the object does.
    GWorldPtr asItLies = learndiff::getHistDeAnalyzeImages("HS", 0, 90, &percent, &flag, &number);
    ASSERT_NE(asItLies, nullptr);
    Rect liesBounds{};
    GetPortBounds(asItLies, &liesBounds);
    EXPECT_EQ(liesBounds.bottom - liesBounds.top, 20);
    EXPECT_EQ(liesBounds.right - liesBounds.left, 30);
    DisposeGWorld(asItLies);

    // The pool's image added as an NG sample turns back once: the picture is the object's area as
    // it lies, marked as an NG sample.
    // The object on side A and the stamp itself (upright) both get it.
    EXPECT_EQ(learndiff::Hist_Add_NG_Image((**stamp).stampNo, kept), 2);
    EXPECT_EQ((**stamp).picNum, 1);
    // Fatal, unlike the check on the stamp, because the first picture slot is read next.
    ASSERT_EQ((**o).picNum, 1);
    PicHandle pic = obj::picSlot(o, 0);
    EXPECT_TRUE(learndiff::isHistNGSamplePicture(pic));
    Rect frameOfPic{};
    QDGetPictureBounds(pic, &frameOfPic);
    // The upright 30 x 20 image has been turned by the object's 90 degrees to 20 high and 30 wide;
    // a second turn, or none, would leave it 30 high.
    EXPECT_EQ(frameOfPic.bottom - frameOfPic.top, 20);
    EXPECT_EQ(frameOfPic.right - frameOfPic.left, 30);
    DisposeGWorld(kept);
    MyDisposeGWorld(world);

    learndiff::SetHistSampling(0);
    EXPECT_EQ(learndiff::gHistSamplingCount, 0);
}

TEST_F(HistBoard, ClearingThePoolCountsClearsWhileSamplingIsOnAndRemovesTheFiles) {
    learndiff::HistSamplePool& pool = learndiff::histSamplePool();
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 8, 8};
    ASSERT_EQ(MyNewGWorld(&world, 32, &bounds), 0);
    // Filled directly through the pool, which does not ask whether sampling is on.
    ASSERT_TRUE(pool.updateWorldImage("S", world, bounds, 7, 50, 0, 0));
    // Copied by value, since clearing the pool destroys the sample that holds the path.
    const std::filesystem::path file = pool.stamps()[0].stampImageController[0].image;
    EXPECT_TRUE(std::filesystem::exists(file));
    learndiff::clear_HistDeAnalyze();
    EXPECT_TRUE(pool.stamps().empty());
    // Two steps up from the image file, so the whole folder must be removed and not just the
    // image.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path().parent_path())) << "the pool's folder is gone";
    EXPECT_EQ(learndiff::gHistSamplingCount, 0) << "sampling off: nothing counted";
    // A made-up count, so that the zero expected after switching can come only from the switch.
    learndiff::gHistSamplingCount = 4;
    learndiff::SetHistSampling(1);
    EXPECT_EQ(learndiff::IsHistSampling(), 1);
    EXPECT_EQ(learndiff::gHistSamplingCount, 0) << "switching clears the count";
    // The pool is already empty here; the clear is counted all the same.
    learndiff::clear_HistDeAnalyze();
    EXPECT_EQ(learndiff::gHistSamplingCount, 1);
    MyDisposeGWorld(world);
}

} // namespace
