// The zoom attribute of objects: the geometry of a flip and its roll-back, hiding and showing by
// attribute, the question before changing every object, and the image world for an object.
#include <array>
#include <string>
#include <vector>

#include "checks/chip/chip_record.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/sound.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::get;
using q7n::obj::set;

// Frames become vectors in the order v, h, v, h, so that they compare with == and a mismatch
// prints its four numbers.
std::vector<short> frameOf(Rect r) {
    return {r.top, r.left, r.bottom, r.right};
}

// The hooks set here count calls instead of acting, so addPictureAsks tells how many flips got as
// far as the picture button. They capture this fixture and must not be called once it is gone.
class ZoomAttributeTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        gSide = kSideA;
        undoswitch = 1;
        // The main window's add-picture button is disabled here: a zoom flip asks for it and
        // nothing more happens.
        boardview::previewButtonsPort().getEnabled2 = [this](short number) {
            if (number == 3) ++addPictureAsks;
            return false;
        };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        camera(0);
    }
    void TearDown() override {
        // One test holds Option down; without the reset the key would still count as pressed in
        // the next.
        input::inputState().reset();
        clearUndo(nullptr);
        BoardViewTest::TearDown();
    }
    // A selected object with a mask, a polygon and find-area words.
    OBJ** object(SInt16 kind, Rect frame, UInt32 flags = kObjFlagSelected) {
        // newObj puts the object on the side in gSide, so a test that wants one elsewhere switches
        // gSide first.
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        (**o).flags = flags;
        RgnHandle m = NewRgn();
        RectRgn(m, &frame);
        (**o).maskRgn = q7n::obj::toId(m);
        // A triangle over the frame.
        auto p = reinterpret_cast<PolyHandle>(NewHandleClear(10 + 3 * 4));
        (**p).polySize = 10 + 3 * 4;
        (**p).polyBBox = frame;
        // The block holds 2 bytes of size, 8 of bounding box and 4 for each point, 22 for three.
        // pts points into the handle's block, so nothing that may move memory belongs before the
        // last point is set.
        Point* pts = (**p).polyPoints;
        pts[0] = Point{frame.top, frame.left};
        pts[1] = Point{frame.top, frame.right};
        pts[2] = Point{frame.bottom, frame.right};
        (**o).poly = q7n::obj::toId(p);
        // Each word packs two margins, a byte apiece: 0x0507 is 5 and 7, the low byte being the
        // horizontal one.
        set<UInt16>(o, kObjFindMargins, 0x0507);
        set<UInt16>(o, kObjFindMargins2, 0x0204);
        return o;
    }

    int beeps = 0;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
    hooks::Hooks<inspection::BoardViewPort>::Scoped savedBoardView;
    hooks::Hooks<boardview::PreviewButtonsPort>::Scoped savedButtons;
    int addPictureAsks = 0;
    hooks::Hooks<SoundHooks>::Scoped savedSound;
};

// TV picture 640 x 480: centre (320, 240).
constexpr Rect kRight30{235, 340, 245, 360}; // 20 x 10, centred 30 right of the TV centre
// Also kRight30 after one flip: its left edge 340 lies 20 right of 320 and goes to 360, its top
// 235 lies 5 above 240 and goes to 230.
constexpr Rect kRight60{230, 360, 250, 400}; // 40 x 20, centred 60 right

// Lengths inside the chip record double with the frame, but the body's size is an area and grows
// by four, 240 to 960. Part rectangles scale from their own origin, not the TV centre: 4 becomes
// 8. The old colour match is cleared.
TEST_F(ZoomAttributeTest, AChipsRegionsFollowItsFlip) {
    OBJ** o = object(kKindCHIP, kRight60);
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
    (**u).type = kChipDataTypeUniversal;
    addUniversalHandleTypes(o, u);
    Chip* c = getChipPartsPtr(o);
    initChipParam(c);
    c->parts[kChipBody].rect = Rect{4, 10, 16, 30};
    c->parts[kChipBody].gravity = Point{10, 20};
    c->parts[kChipBody].size = 240;
    c->result[kChipBody].color_match = -300;
    EXPECT_EQ(FlipZoomAtt(), 1);
    ASSERT_EQ(frameOf((**o).rect), frameOf(Rect{220, 400, 260, 480}));
    c = getChipPartsPtr(o);
    const Rect doubled{8, 20, 32, 60};
    EXPECT_TRUE(EqualRect(&c->parts[kChipBody].rect, &doubled));
    EXPECT_EQ(c->parts[kChipBody].gravity.h, 40);
    EXPECT_EQ(c->parts[kChipBody].size, 960);
    EXPECT_EQ(c->result[kChipBody].color_match, 0);
}

TEST_F(ZoomAttributeTest, FlipDoublesAboutTheTvCentreAndBack) {
    OBJ** o = object(kKindRECT, kRight30);
    set<UInt8>(o, kObjResultByte, 3);
    (**o).inspected = 1;
    (**o).ngCode = 7;
    (**o).flags |= kObjFlagNG;
    EXPECT_EQ(FlipZoomAtt(), 1);
    EXPECT_TRUE((**o).flags & kObjFlagZoomed);
    EXPECT_EQ(frameOf((**o).rect), frameOf(kRight60));
    EXPECT_EQ(frameOf((**q7n::obj::maskRgn(o)).rgnBBox), frameOf(kRight60));
    EXPECT_EQ(frameOf((**q7n::obj::poly(o)).polyBBox), frameOf(kRight60));
    EXPECT_EQ(get<UInt16>(o, kObjFindMargins), 0x0A0E);
    EXPECT_EQ(get<UInt16>(o, kObjFindMargins2), 0x0408);
    EXPECT_TRUE(get<UInt16>(o, kObjFilterState) & 0x80);
    // The object's last results went with its old size.
    EXPECT_EQ((**o).inspected, 0);
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_FALSE((**o).flags & kObjFlagNG);
    EXPECT_EQ(cam.requests, std::vector<short>{1});

    EXPECT_EQ(FlipZoomAtt(), 1);
    EXPECT_FALSE((**o).flags & kObjFlagZoomed);
    EXPECT_EQ(frameOf((**o).rect), frameOf(kRight30));
    EXPECT_EQ(get<UInt16>(o, kObjFindMargins), 0x0507);
    EXPECT_EQ(cam.requests, (std::vector<short>{1, 0}));
}

// A marker resized by its zoom attribute searches its new frame, and the open marker editor hears
// of it once.
TEST_F(ZoomAttributeTest, AZoomedMarkerSearchesItsNewFrame) {
    hooks::Hooks<markers::EditorPort>::Scoped savedEditor;
    std::vector<OBJ**> told;
    markers::editorPort().MarkerEditResizeMarker = [&told](OBJ** o) { told.push_back(o); };
    OBJ** marker = object(kKindRECT, kRight30);
    (**marker).kind = -1;
    ASSERT_NE(newBlockMarker(marker), nullptr);
    EXPECT_EQ(FlipZoomAtt(), 1);
    EXPECT_EQ(told, std::vector<OBJ**>{marker});
    // Read from the marker's own record, since that is a separate copy of the frame and would go
    // stale if the flip changed only the object.
    const Rect search = markers::field<Rect>(markers::blockMarkerOf(marker)->marker, kMarkerSearchRect);
    EXPECT_EQ(frameOf(search), frameOf(kRight60));
}

TEST_F(ZoomAttributeTest, ADoubledMarginStaysInItsByte) {
    OBJ** o = object(kKindRECT, kRight30);
    // 0xC8 doubled is 400, beyond a byte, so it stops at 0xFF while the 5 beside it becomes 0x0A.
    // Doubling the whole word would give 0x0B90, the carry spoiling the other margin.
    set<UInt16>(o, kObjFindMargins, 0x05C8); // 200 horizontally
    FlipZoomAtt();
    EXPECT_EQ(get<UInt16>(o, kObjFindMargins), 0x0AFF);
}

// Each of the three objects is passed over for its own reason: its kind, not being selected, being
// hidden. The camera must not be asked either, or the view would change zoom while the objects
// stayed as they were.
TEST_F(ZoomAttributeTest, NothingFlippedLeavesTheZoomLevel) {
    OBJ** pack = object(kKindPACK, kRight30);
    object(kKindRECT, kRight30, 0); // not selected
    object(kKindRECT, kRight30, kObjFlagSelected | kObjFlagHidden);
    EXPECT_EQ(FlipZoomAtt(), 0);
    EXPECT_EQ(frameOf((**pack).rect), frameOf(kRight30));
    EXPECT_FALSE((**pack).flags & kObjFlagZoomed);
    EXPECT_TRUE(cam.requests.empty());
    EXPECT_EQ(cam.level, 0);
}

TEST_F(ZoomAttributeTest, AFailedUndoCopyRestoresEveryObject) {
    // The free memory that one undo copy takes, measured on a probe.
    long calls = 0;
    std::int64_t free = std::int64_t(1) << 40;
    // Counts how often memory is asked about, to find which query must fail below. The report is
    // of memory in use, so 2^40 free goes out as 2^42 - 2^40.
    q7n::memory::setMemorySource([&] {
        ++calls;
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        return std::optional<q7n::memory::ProcessMemory>(
            q7n::memory::ProcessMemory{std::uint64_t(kBudget - free), std::uint64_t(kBudget - free)});
    });
    OBJ** probe = object(kKindRECT, kRight30, 0);
    ASSERT_TRUE(makeClone(probe));
    const long perCopy = calls;
    clearUndo(nullptr);
    disposeObj(probe);

    OBJ** a = object(kKindRECT, kRight30);
    OBJ** b = object(kKindOVAL, kRight30);
    calls = 0;
    // Only query perCopy + 1, the first after one object's copy, hears that nothing is free. So
    // one object is copied and flipped, the other's copy fails, and the finished flip has to be
    // taken back. The source refers to locals of this test and must not be asked after they are
    // gone.
    q7n::memory::setMemorySource([&] {
        ++calls;
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        const std::int64_t now = calls == perCopy + 1 ? 0 : free; // the second copy fails
        return std::optional<q7n::memory::ProcessMemory>(
            q7n::memory::ProcessMemory{std::uint64_t(kBudget - now), std::uint64_t(kBudget - now)});
    });
    addPictureAsks = 0;
    EXPECT_EQ(FlipZoomAtt(), 0);
    setFreeMemory(free);
    EXPECT_EQ(addPictureAsks, 1) << "the first object was flipped before the failure";
    for (OBJ** o : {a, b}) {
        OBJ** now = o;
        // Undo exchanges records with their copies: find the object of the side by kind.
        for (OBJ** x = getHeadObj(); x; x = q7n::obj::next(x))
            if ((**x).kind == (**o).kind) now = x;
        EXPECT_FALSE((**now).flags & kObjFlagZoomed);
        EXPECT_EQ(frameOf((**now).rect), frameOf(kRight30));
        EXPECT_EQ(get<UInt16>(now, kObjFindMargins), 0x0507);
    }
    EXPECT_EQ(countObj(kSideA), 2);
}

TEST_F(ZoomAttributeTest, HidingAndShowingByAttribute) {
    OBJ** plain = object(kKindRECT, kRight30, 0);
    OBJ** zoomed = object(kKindRECT, kRight30, kObjFlagZoomed);
    OBJ** hiddenZoomed = object(kKindOVAL, kRight30, kObjFlagZoomed | kObjFlagHidden);
    OBJ** bigKind = object(kKindMKNG, kRight30, kObjFlagZoomed);
    gSide = kSideB;
    OBJ** onB = object(kKindRECT, kRight30, kObjFlagZoomed);
    gSide = kSideA;

    // The 3 fits zoomed and onB, hidden now, and hiddenZoomed, hidden before. The command reaches
    // side B although side A is current, and has to leave gSide at A.
    EXPECT_EQ(HideZoomObj(1), 3);
    EXPECT_EQ(gSide, kSideA);
    EXPECT_EQ(GetHidZoomObjs(), 3);
    EXPECT_TRUE((**zoomed).flags & kObjFlagHidden);
    EXPECT_TRUE((**onB).flags & kObjFlagHidden);
    EXPECT_FALSE((**bigKind).flags & kObjFlagHidden) << "kinds above 31 are not hidden";
    EXPECT_FALSE((**plain).flags & kObjFlagHidden);

    // Showing must tell the objects that the command hid from those hidden earlier.
    HideZoomObj(0);
    EXPECT_FALSE((**zoomed).flags & (kObjFlagHidden | kObjFlagHiddenForMoment));
    EXPECT_FALSE((**onB).flags & kObjFlagHidden);
    EXPECT_TRUE((**hiddenZoomed).flags & kObjFlagHidden) << "hidden by the operator before";

    EXPECT_EQ(HideUnZoomObj(1), 1);
    EXPECT_TRUE((**plain).flags & kObjFlagHidden);
    EXPECT_EQ(GetHidUnZoomObjs(), 1);

    // The counts are kept apart from the flags: both read 0 afterwards although plain is still
    // hidden.
    UnShowUnZoomZoomObj(0, 2);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(GetHidUnZoomObjs(), 0);
    EXPECT_EQ(GetHidZoomObjs(), 0);
    EXPECT_TRUE((**plain).flags & kObjFlagHidden) << "which 2 changes nothing";
}

TEST_F(ZoomAttributeTest, ChangingEveryObjectNeedsOptionAndAYes) {
    RecordingPresenter alerts;
    alerts.answer = 1;
    OBJ** a = object(kKindRECT, kRight30, 0);
    OBJ** barcode = object(kKindBC39, kRight30, 0);
    gSide = kSideStamp;
    OBJ** stamp = object(kKindRECT, kRight30, 0);
    gSide = kSideA;
    cam.level = 1;

    changeAllAZoomUnZoomObj();
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_FALSE((**a).flags & kObjFlagZoomed);

    input::inputState().keyPressed(58); // Option
    changeAllAZoomUnZoomObj();
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_NE(alerts.messages[0].find("zoom attribute of every frame"), std::string::npos);
    EXPECT_TRUE((**a).flags & kObjFlagZoomed);
    EXPECT_TRUE((**stamp).flags & kObjFlagZoomed);
    EXPECT_FALSE((**barcode).flags & kObjFlagZoomed);
    EXPECT_EQ(frameOf((**a).rect), frameOf(kRight30)) << "frames are not converted";
    EXPECT_EQ(gSide, kSideA);

    cam.level = 0;
    // The view's level now disagrees with the attribute of a, and Option is still down, so only
    // the answer 2 can have kept a zoomed.
    alerts.answer = 2;
    changeAllAZoomUnZoomObj();
    EXPECT_TRUE((**a).flags & kObjFlagZoomed) << "not confirmed";
}

TEST_F(ZoomAttributeTest, WorldForTheObjectsAttribute) {
    const GWorldPtr saved[] = {gWorld, gVDWorld, gWorld2, gVDWorld2, gRedWorldPtr};
    const Rect r{0, 0, 4, 4};
    GWorldPtr w[4]{};
    for (GWorldPtr& x : w) ASSERT_EQ(NewGWorld(&x, 16, &r, nullptr, nullptr, 0), noErr);
    gWorld = w[0];
    gVDWorld = w[1];
    gWorld2 = w[2];
    gVDWorld2 = w[3];
    OBJ** zoomed = object(kKindRECT, kRight30, kObjFlagZoomed);
    OBJ** plain = object(kKindRECT, kRight30, 0);
    // Each row gives the red world and the world expected of each query. With none, all use the
    // first pair, gVDWorld for zoomed and gWorld for plain. With w[3], which is gVDWorld2, the red
    // queries move to the second pair. With w[1], which is gVDWorld, they stay on the first and
    // the others, V3 included, move to the second.
    struct Case {
        GWorldPtr red;
        GWorldPtr v3Zoomed, v3Plain, redZoomed, redPlain, noRedZoomed, noRedPlain;
    } cases[] = {
        {nullptr, w[1], w[0], w[1], w[0], w[1], w[0]},
        {w[3], w[1], w[0], w[3], w[2], w[1], w[0]},
        {w[1], w[3], w[2], w[1], w[0], w[3], w[2]},
    };
    for (const Case& c : cases) {
        gRedWorldPtr = c.red;
        EXPECT_EQ(SwitchZoomUnZoomV3(zoomed), c.v3Zoomed);
        EXPECT_EQ(SwitchZoomUnZoomV3(plain), c.v3Plain);
        EXPECT_EQ(GetRedWorldPtr(zoomed), c.redZoomed);
        EXPECT_EQ(GetRedWorldPtr(plain), c.redPlain);
        // The forms that take a number get the attribute itself and must agree with those that
        // take an object.
        EXPECT_EQ(GetRedWorldPtr(1L), c.redZoomed);
        EXPECT_EQ(GetNoRedWorldPtr(1L), c.noRedZoomed);
        EXPECT_EQ(GetNoRedWorldPtr(0L), c.noRedPlain);
    }
    gRedWorldPtr = nullptr;
    gHasDOAL = 1;
    gDOAL_FF_Stat = 1;
    // With both flags set the hook chooses the world. It answers w[2] for zoomed, where the
    // table's row without a red world has w[1], so the result can only come from the hook.
    machine::autoAdjustHooks().GetTargetWorld = [&](short, long z) { return z ? w[2] : w[3]; };
    EXPECT_EQ(GetNoRedWorldPtr(1L), w[2]);
    gHasDOAL = 0;
    gDOAL_FF_Stat = 0;
    for (GWorldPtr x : w) DisposeGWorld(x);
    gWorld = saved[0];
    gVDWorld = saved[1];
    gWorld2 = saved[2];
    gVDWorld2 = saved[3];
    gRedWorldPtr = saved[4];
}

// A camera whose digital zoom shows in the board world at once: zooming in paints it red, out
// green, so that each copy of the pair of buffer pictures can be told apart.
class PaintingCamera : public ScriptedCamera {
public:
    OSErr DZoom2(short on) override {
        paint(on ? kZoomedColour : kUnzoomedLater);
        return ScriptedCamera::DZoom2(on);
    }
    static void paint(RGBColor c) {
        const q7n::qd::SavedGWorld savedWorld;
        SetGWorld(gWorld, nullptr);
        const Rect all{0, 0, 480, 640};
        RGBForeColor(&c);
        PaintRect(&all);
    }
    // The unzoomed picture has one colour before a zoom round trip and another after it, so a kept
    // first grab can be told from a fresh one.
    static constexpr RGBColor kUnzoomedFirst{0, 0, 0xFFFF}, kZoomedColour{0xFFFF, 0, 0},
        kUnzoomedLater{0, 0xFFFF, 0};
};

class BufferPictureTest : public ZoomAttributeTest {
protected:
    void SetUp() override {
        ZoomAttributeTest::SetUp();
        saved = {gWorld, gVDWorld};
        // One image world: the board world is the live frame, so both pictures of a field need
        // buffers of their own.
        const Rect view{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&board, 16, &view, nullptr, nullptr, 0), noErr);
        gWorld = board;
        gVDWorld = board;
        // The buffers live as long as the program: made here, before the fixture's handle count.
        const std::size_t before = HandleTable::instance().liveCount();
        ASSERT_TRUE(makeZoomUnzoomWorld());
        // Handles taken by the buffers are added to the fixture's expected count. If an earlier
        // test has already made them, the difference is 0.
        baseline += HandleTable::instance().liveCount() - before;
        painting.level = 0;
        gVideo = &painting;
        // -1 stands for no picture chosen yet; later 1 is the zoomed and 0 the unzoomed one.
        // Without this, the state of an earlier test could pass for this one's.
        subBufferMode = -1;
        gLastZoom = -1;
    }
    void TearDown() override {
        gWorld = saved[0];
        gVDWorld = saved[1];
        // Disposed only after the globals are restored, so that they do not name a world that is
        // gone.
        DisposeGWorld(board);
        ZoomAttributeTest::TearDown();
    }
    static bool holds(GWorldPtr w, RGBColor c) {
        const q7n::qd::SavedGWorld keptWorld;
        SetGWorld(w, nullptr);
        bool all = true;
        for (Point p : {Point{0, 0}, Point{240, 320}, Point{479, 639}, Point{100, 500}}) {
            RGBColor got{};
            GetCPixel(p.h, p.v, &got);
            // A 16-bit pixel keeps five bits of each colour, so only the top five of the 16 are
            // compared: 0xFFFF >> 11 is 31.
            all = all && (got.red >> 11) == (c.red >> 11) && (got.green >> 11) == (c.green >> 11) &&
                  (got.blue >> 11) == (c.blue >> 11);
        }
        return all;
    }

    PaintingCamera painting;
    GWorldPtr board = nullptr;
    std::array<GWorldPtr, 2> saved{};
};

TEST_F(BufferPictureTest, AFieldWithAZoomedObjectKeepsBothPictures) {
    const LongPoint field{5000, 6000};
    OBJ** zoomed = object(kKindRECT, kRight30, kObjFlagZoomed);
    (**zoomed).moveX = field.h;
    (**zoomed).moveY = field.v;
    OBJ** plain = object(kKindRECT, kRight30, 0);
    (**plain).moveX = field.h;
    (**plain).moveY = field.v;
    PaintingCamera::paint(PaintingCamera::kUnzoomedFirst);

    // Blue is kept, zooming in paints red, which is kept too, and zooming out paints green. The
    // port must end blue, so the first grab has to be copied back over the green.
    EXPECT_EQ(CaptreZoomUnZoom(field, board), 0);
    EXPECT_EQ(painting.level, 0) << "the zoom is off again";
    EXPECT_TRUE(holds(gWorldNoZoomBuffer, PaintingCamera::kUnzoomedFirst));
    EXPECT_TRUE(holds(gWorldZoomedBuffer, PaintingCamera::kZoomedColour));
    EXPECT_TRUE(holds(board, PaintingCamera::kUnzoomedFirst)) << "the port holds the unzoomed grab";

    EXPECT_FALSE(SwitchZoomUnZoom(plain, board)) << "already the unzoomed picture";
    EXPECT_TRUE(SwitchZoomUnZoom(zoomed, board));
    EXPECT_EQ(subBufferMode, 1);
    EXPECT_EQ(gLastZoom, 1);
    EXPECT_TRUE(holds(board, PaintingCamera::kZoomedColour));
    EXPECT_TRUE(SwitchZoomUnZoom(plain, board));
    EXPECT_EQ(subBufferMode, 0);
    EXPECT_TRUE(holds(board, PaintingCamera::kUnzoomedFirst));
}

TEST_F(BufferPictureTest, AZoomedViewWithAPlainObjectEndsZoomed) {
    const LongPoint field{5000, 6000};
    OBJ** plain = object(kKindRECT, kRight30, 0);
    (**plain).moveX = field.h;
    // Set directly, because DZoom2 would paint the board and record a request.
    painting.level = 1;
    // Yellow differs from the red painted on zooming in again, so a yellow port afterwards shows
    // the kept first grab.
    const RGBColor first{0xFFFF, 0xFFFF, 0};
    PaintingCamera::paint(first);

    EXPECT_EQ(CaptreZoomUnZoom(field, board), 1) << "a move point with the field's X is enough";
    EXPECT_EQ(painting.level, 1);
    EXPECT_TRUE(holds(gWorldZoomedBuffer, first));
    EXPECT_TRUE(holds(gWorldNoZoomBuffer, PaintingCamera::kUnzoomedLater));
    EXPECT_TRUE(holds(board, first)) << "the port holds the zoomed grab";
    EXPECT_TRUE(SwitchZoomUnZoom(plain, board));
    EXPECT_TRUE(holds(board, PaintingCamera::kUnzoomedLater));
}

TEST_F(BufferPictureTest, NoPairWithoutObjectsOfTheOtherKindOrWithoutZoom) {
    const LongPoint field{5000, 6000};
    OBJ** plain = object(kKindRECT, kRight30, 0);
    (**plain).moveX = field.h;
    (**plain).moveY = field.v;
    // The view and the field's only object are both unzoomed, so the picture at hand serves and
    // the camera is left alone.
    EXPECT_EQ(CaptreZoomUnZoom(field, board), -1);
    EXPECT_TRUE(painting.requests.empty());
    EXPECT_FALSE(SwitchZoomUnZoom(plain, board));

    gVideo = nullptr; // no digital zoom
    (**plain).flags |= kObjFlagZoomed;
    // The object is zoomed now and would need the pair, so this -1 comes from the absent camera.
    EXPECT_EQ(CaptreZoomUnZoom(field, board), -1);
}

} // namespace
} // namespace q7n::test
