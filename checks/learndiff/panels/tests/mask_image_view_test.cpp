// The histogram editor's drawing view driven by window mouse and key events on an offscreen
// widget: drawing frames (and what they become after the write-back), the hit test's choice,
// stretching by every corner, moving, Option-drag copies, band grouping, the keys and the size
// text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_editor_frames.h"
#include "checks/learndiff/hist_mask_view.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/learndiff/panels/mask_image_view.h"
#include "imaging/formats/bitmap_worlds.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tests/panels_test_support.h"

namespace mask_image_view_test {
namespace {

using namespace q7n;
namespace hist = q7n::hist;
using q7n::hist::intOf;

// The view is 216 x 166: a 200 x 150 picture fills the area (8, 8, 200, 150) at scale 1.
constexpr int kViewW = 216, kViewH = 166;
constexpr short kPicW = 200, kPicH = 150;
// The y axis runs up here, while window rows run down. At scale 1 a view point (x, y) is picture
// column x - 8 and row 158 - y, so view point (50, 126) is column 42, row 32.
const NSRect kArea = NSMakeRect(8, 8, 200, 150);

// A textured grey picture with camera noise, as the editor shows an object's picture.
NSImagePtr noisyPicture() {
    // Rect fields run top, left, bottom, right, so the height stands before the width.
    Rect bounds{0, 0, kPicH, kPicW};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The fixed seed repeats the same noise on each run, so a failure can be repeated with the
    // same pixels.
    std::mt19937 rng(135);
    std::normal_distribution<double> noise(0, 6);
    for (int v = 0; v < kPicH; ++v)
        for (int h = 0; h < kPicW; ++h) {
            // Rows are stepped by the row bytes the world reports, as a row may be longer than 200
            // * 4 bytes.
            UInt8* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm) + h * 4;
            // The base runs between 70 and 150. With the 5 to 15 added per channel and a noise
            // deviation of 6, few values come near 0 or 255, and the clamp keeps even those in
            // range for the cast to a byte.
            const double base = 110 + 40 * std::sin(h * 0.07) * std::cos(v * 0.05);
            p[0] = 255;
            for (int c = 1; c < 4; ++c) p[c] = UInt8(std::clamp(base + noise(rng) + c * 5, 0.0, 255.0));
        }
    // The image is made while the world still exists, since the world is disposed of on the next
    // line and the caller gets the image alone.
    NSImagePtr image = GWorldToNSImage(world);
    DisposeGWorld(world);
    return image;
}

// A frame as the view makes one: header over the given drawing area, outline in its coordinates.
plist::Value rectFrame(NSRect outline, int number, NSRect drawnIn = kArea, int kind = hist::kToolRect) {
    // The first four entries give the drawing area to which the outline's numbers belong. An
    // outline at (100, 90) drawn in (0, 0, 400, 300) shows in the 200 x 150 area at 8 + 100 / 2 =
    // 58 and 8 + 90 / 2 = 53.
    plist::Array header{double(drawnIn.origin.x),
                        double(drawnIn.origin.y),
                        double(drawnIn.size.width),
                        double(drawnIn.size.height),
                        kind,
                        1.0,
                        0,
                        0};
    // The outline is stored in units of the header's area, so it equals view points only when
    // drawnIn is kArea.
    plist::Array shape{double(outline.origin.x), double(outline.origin.y), double(outline.size.width),
                       double(outline.size.height)};
    plist::Dict set{
        {"lower2", 0.25}, {"upper2", 0.75}, {"okpercent2", 50.0}, {"itemRGB2", "GRAY"}, {"xx2", 0}};
    // The frame starts with group number 0 and both trial offsets at 0. Tests that need a group,
    // an offset or a failed flag write it into the returned dictionary afterwards.
    return plist::Dict{{"frameArray", plist::Array{plist::Value(header), plist::Value(shape)}},
                       {"paramArray", plist::Array{plist::Value(set)}},
                       {"xx", number},
                       {"gpNum", 0},
                       {"or_and", 0},
                       {"flag", 0},
                       {"offX", 0},
                       {"offY", 0}};
}

// Reads the second entry of frameArray, in the units of the frame's own drawing area and not in
// view points. An entry that is no number reads as -1 and so fails the comparison; the frame must
// have a frameArray, as the lookup is not checked.
NSRect outlineOf(const plist::Value& frame) {
    const plist::Array& shape = *(*frame.find("frameArray")->array())[1].array();
    const auto n = [&](std::size_t i) { return float(shape[i].number().value_or(-1)); };
    return NSMakeRect(n(0), n(1), n(2), n(3));
}

// Reads the tool from the header, the first entry of frameArray, and gives -1 when the entry is no
// number.
long kindOf(const plist::Value& frame) {
    const plist::Array& header = *(*frame.find("frameArray")->array())[0].array();
    return long(header[hist::kHeadTool].number().value_or(-1));
}

// Compares with a small tolerance, because outlines pass through float coordinates and the scaling
// between the view and the frame's drawing area.
void expectRect(NSRect r, NSRect want) {
    EXPECT_NEAR(r.origin.x, want.origin.x, 1e-3);
    EXPECT_NEAR(r.origin.y, want.origin.y, 1e-3);
    EXPECT_NEAR(r.size.width, want.size.width, 1e-3);
    EXPECT_NEAR(r.size.height, want.size.height, 1e-3);
}

// Drives a hidden view with events sent straight to it. The view works through ops, ops changes
// the frame list of the shared HistObject, and the hooks lead back from ops to the view. As the
// list and the editor state are shared by the whole process, they are reset both before and after
// each test.
class MaskImageViewTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        // An alert is answered at once with its first button's code, so no modal loop waits for a
        // user. The message is kept, which lets tests count refusals or show an unexpected one.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.front().code;
        };
        learndiff::histEditor() = learndiff::HistEditor{};
        controller().frames().clear();
        picture.shown = noisyPicture();
        // Both fields hold the same image, so a test can recognise the plain picture in a drawing
        // by comparing pointers.
        picture.named = picture.shown;
        ops = std::make_unique<hist::HistEditorFrames>(controller());
        // ops gets the address of picture, so a test can change its fields later, such as seekIn
        // or mainImage, and the next drawing uses them.
        ops->setImageView(&picture);
        view = std::make_unique<learndiff::MaskImageView>(*ops);
        // The window's reactions, as the editor window fills them.
        ops->hooks().selectArray2 = [this](int i) { view->selectArray2(i); };
        // The hooks look the view up through this when they are called, so they can be used only
        // while view is set.
        ops->hooks().deleteTo = [this] { return view->deleteTo(); };
        ops->hooks().redrawView = [this] { view->update(); };
        // Records the kinds the view reports back to the tool selector, so a test can see that a
        // tool change came from the view itself.
        view->model().toolSelectAction = [this](int kind) { selectorKinds.push_back(kind); };
        view->resize(kViewW, kViewH);
        // A hidden widget hears of its size at its first event; drawings asked for directly need it
        // now.
        view->model().setBounds(NSMakeRect(0, 0, kViewW, kViewH));
    }
    void TearDown() override {
        // The view goes before ops, because it was built on a reference to it.
        view.reset();
        ops.reset();
        controller().frames().clear();
        learndiff::gParam = nullptr;
        learndiff::histEditor() = learndiff::HistEditor{};
        PackTest::TearDown();
    }
    // Returns the one shared instance, so frames() in a test is the same list that the view and
    // ops change.
    static HistObject& controller() { return *HistObject::shared(); }
    static plist::Array& frames() { return controller().frames(); }

    // Mouse events at view points (y up), as the window system delivers them (y down).
    void mouse(QEvent::Type type, NSPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = {}) {
        // Turns the y axis over: with a height of 166, view point y = 126 becomes window position
        // y = 40.
        const QPointF at(p.x, kViewH - p.y);
        // A move names no button as its cause and reports the pressed one only through held. A
        // release names the left button, while held is already empty.
        QMouseEvent event(type, at, view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
        // sendEvent runs the handler before it returns, so the checks after a call see its full
        // effect without an event loop.
        QApplication::sendEvent(view.get(), &event);
    }
    // A press, moves in steps to the end point, and the release there.
    void drag(NSPoint from, NSPoint to, Qt::KeyboardModifiers mods = {}, int steps = 8) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        // The last step has t = 1, so the final move already reaches the end point and the release
        // adds no further distance.
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            mouse(QEvent::MouseMove, NSMakePoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t),
                  Qt::LeftButton, mods);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }
    // Press and release at one point with no move between them, so the view sees no drag.
    void click(NSPoint p, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, p, Qt::NoButton, mods);
    }
    void key(int qtKey) {
        QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    // Frames in the list, the picked one chosen through the view.
    void useFrames(std::vector<plist::Value> list, int picked = -1) {
        // Replaces the whole list, so frames left by an earlier case are gone. A picked of -1
        // leaves newSelect uncalled; passing -1 on would pick the last frame instead.
        frames().assign(list.begin(), list.end());
        if (picked >= 0) view->newSelect(picked);
        view->model().draw();
    }
    int pickedCount() {
        int n = 0;
        for (const plist::Value& f : frames()) {
            const plist::Array& header = *(*f.find("frameArray")->array())[0].array();
            // Bit 0 of the header's flags marks a picked frame. Counting the marks in the list
            // checks the stored state, which getselect() alone would not show.
            if (long(header[hist::kHeadFlags].number().value_or(0)) & 1) ++n;
        }
        return n;
    }

    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    // Declared before ops, which keeps its address, so it is destroyed after ops.
    hist::HistImageView picture;
    std::unique_ptr<hist::HistEditorFrames> ops;
    std::unique_ptr<learndiff::MaskImageView> view;
    std::vector<std::string> alerts;
    std::vector<int> selectorKinds;
};

TEST_F(MaskImageViewTest, ADrawnRectangleBecomesAFrameWhoseMaskCoversTheSamePixelsAfterTheWriteBack) {
    // The stamp is as large as the picture, 150 rows by 200 columns, so picture pixels and mask
    // pixels match one to one.
    OBJ** stamp = makeStamp("HV", {0, 0, kPicH, kPicW}, kKindRECT);
    OBJ** object = nullptr;
    {
        // The side scope covers just the making of the object. Its rectangle starts at (100, 100),
        // yet the mask below is read from (0, 0), so the test also shows that the object's place
        // on the page does not shift the mask.
        SideScope side(kSideA);
        object = newObj();
        (**object).kind = kKindRECT;
        (**object).rect = {100, 100, short(100 + kPicH), short(100 + kPicW)};
        (**object).stampNo = (**stamp).stampNo;
    }
    learndiff::gParam = object;
    // The list is emptied after the object is taken into the editor, so the frame drawn below has
    // index 0 and is the only one written back.
    learndiff::HistDeEdit(object, 0);
    controller().frames().clear();

    // Window positions (50, 40) to (90, 70): picture columns 42..81 and rows 32..61.
    view->setToolKind(hist::kViewToolRect);
    // In view points the drag runs down from (50, 126) to (90, 96). The stored outline starts at
    // the lower left corner, hence (50, 96) with a size of 40 x 30.
    drag(NSMakePoint(50, kViewH - 40), NSMakePoint(90, kViewH - 70));
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(frames().size(), 1u);
    expectRect(outlineOf(frames()[0]), NSMakeRect(50, 96, 40, 30));
    EXPECT_EQ(kindOf(frames()[0]), hist::kToolRect);
    EXPECT_EQ(view->getselect(), 0) << "the new frame is picked";
    EXPECT_EQ(view->model().draw().sizeLabel, "40, 30");

    // Frames reach the object only with this call, so its record can be read only afterwards.
    learndiff::OkDeReturn(true);
    const HistFrames* record = histFramesOf(histAttachmentOf(object));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->count, 1);
    const vImage_Buffer mask = histMaskView(record);
    ASSERT_NE(mask.data, nullptr);
    // wrong alone would settle the result; covered tells on a failure whether the mask has the
    // wrong size or the right size in the wrong place.
    long wrong = 0, covered = 0;
    for (long v = 0; v < kPicH; ++v)
        for (long h = 0; h < kPicW; ++h) {
            // The 8 point margin is taken off the window positions: 50 - 8 = 42 up to 90 - 8 = 82
            // and 40 - 8 = 32 up to 70 - 8 = 62. The upper ends are excluded, which gives 40 x 30
            // pixels.
            const bool inside = h >= 42 && h < 82 && v >= 32 && v < 62;
            const bool set = (histMaskBits(mask, h, v) & 1u) != 0;
            covered += set;
            if (set != inside) ++wrong;
        }
    EXPECT_EQ(covered, 40 * 30);
    EXPECT_EQ(wrong, 0);
}

TEST_F(MaskImageViewTest, OtherToolsMakeTheirFramesAndOutlinesTooSmallAreDropped) {
    struct Case {
        const char* what;
        int tool;
        std::vector<NSPoint> path; // a drag through these points
        std::size_t frames;
        long kind;
        std::size_t alerts;
    };
    // A click and an outline that is too small both make no frame, but they differ in the alerts:
    // the click stays silent, while the 3 x 3 rectangle is refused with one message.
    const Case cases[] = {
        {"an oval", hist::kViewToolOval, {{40, 40}, {100, 90}}, 1, hist::kToolOval, 0},
        {"a free stroke",
         hist::kViewToolStroke,
         {{40, 40}, {100, 40}, {100, 100}, {40, 100}},
         1,
         hist::kToolStroke,
         0},
        {"a click draws nothing", hist::kViewToolRect, {{40, 40}}, 0, 0, 0},
        {"a 3 x 3 rectangle is refused", hist::kViewToolRect, {{40, 40}, {43, 43}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames().clear();
        alerts.clear();
        // The tool is chosen anew for each case, since a finished drawing can put the view back to
        // the rectangle.
        view->setToolKind(c.tool);
        mouse(QEvent::MouseButtonPress, c.path.front(), Qt::LeftButton);
        // A path of one point skips this loop, so the press and the release alone form the click.
        // Longer paths take five moves per leg, the fifth landing on the next corner.
        for (std::size_t i = 1; i < c.path.size(); ++i)
            for (int s = 1; s <= 5; ++s) {
                const NSPoint a = c.path[i - 1], b = c.path[i];
                mouse(QEvent::MouseMove, NSMakePoint(a.x + (b.x - a.x) * s / 5, a.y + (b.y - a.y) * s / 5),
                      Qt::LeftButton);
            }
        mouse(QEvent::MouseButtonRelease, c.path.back(), Qt::NoButton);
        EXPECT_EQ(frames().size(), c.frames);
        EXPECT_EQ(alerts.size(), c.alerts);
        // The kind is read only where a frame is expected, as back() must not be called on an
        // empty list.
        if (c.frames) {
            EXPECT_EQ(kindOf(frames().back()), c.kind);
        }
    }
    EXPECT_EQ(view->toolKind(), hist::kViewToolRect) << "the last stroke returned to the rectangle";
}

TEST_F(MaskImageViewTest, APolygonGrowsByClicksAndADoubleClickEndsIt) {
    view->setToolKind(hist::kViewToolPolygon);
    const NSPoint corners[] = {{40, 40}, {140, 40}, {140, 120}, {40, 120}};
    // Each click adds a corner and none of them makes a frame. The list stays empty until the
    // double click below.
    for (NSPoint p : corners) click(p);
    EXPECT_TRUE(view->model().polygonUnderWay());
    EXPECT_TRUE(frames().empty());
    // Qt sends a double click as press, release, double click, release. The last click of the loop
    // gave the first two, so only the second half follows here, at the same corner.
    mouse(QEvent::MouseButtonDblClick, corners[3], Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, corners[3], Qt::NoButton);
    EXPECT_FALSE(view->model().polygonUnderWay());
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(kindOf(frames()[0]), hist::kToolPolygon);
    EXPECT_EQ(view->toolKind(), hist::kViewToolRect);
    // Exactly one entry shows that the view reports its own return to the rectangle, but not the
    // polygon tool that the test set through setToolKind.
    EXPECT_EQ(selectorKinds, std::vector<int>{hist::kViewToolRect}) << "the tool selector follows";

    // A polygon abandoned by leaving the view makes nothing.
    view->setToolKind(hist::kViewToolPolygon);
    click({160, 130});
    click({180, 130});
    // Leaving the view drops the two corners clicked so far. The count of 1 below is the polygon
    // finished earlier.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->model().polygonUnderWay());
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(MaskImageViewTest, AClickInsideOverlappingFramesPicksTheSmallerOne) {
    // The big frame spans x 20 to 140 and y 20 to 120, the small one x 60 to 90 and y 50 to 80. So
    // (75, 65) lies in both, (30, 30) in the big one alone and (190, 150) in neither.
    const plist::Value big = rectFrame(NSMakeRect(20, 20, 120, 100), 1);
    const plist::Value small = rectFrame(NSMakeRect(60, 50, 30, 30), 2);
    // want is an index into the case's own list, so the small frame is 1 in one order and 0 in the
    // other. The two orders show that size decides and not the place in the list.
    const struct Case {
        const char* what;
        std::vector<plist::Value> list;
        int pickedBefore;
        NSPoint at;
        int want;
    } cases[] = {
        {"small after big", {big, small}, -1, {75, 65}, 1},
        {"small before big", {small, big}, -1, {75, 65}, 0},
        {"the big one where it is alone", {big, small}, -1, {30, 30}, 0},
        {"the small one inside the picked big one", {big, small}, 0, {75, 65}, 1},
        {"outside every frame the pick stays", {big, small}, 0, {190, 150}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFrames(c.list, c.pickedBefore);
        click(c.at);
        EXPECT_EQ(view->getselect(), c.want);
        EXPECT_EQ(pickedCount(), 1);
        if (c.pickedBefore < 0) {
            EXPECT_EQ(controller().selectedIndex(), c.want) << "the frame table follows";
        }
        EXPECT_EQ(view->toolKind(), hist::kViewToolRect) << "the release takes the selector's tool back";
    }
}

TEST_F(MaskImageViewTest, DraggingACornerStretchesTheFrameAndTurnsItInsideOutCleanly) {
    // The frame (60, 50, 40, 30) picked; each corner dragged outwards, across the width, across the
    // height and across both. The rectangle always spans the fixed opposite corner and the pointer.
    const NSRect frame = NSMakeRect(60, 50, 40, 30);
    // Corners count from 1: upper left, upper right, lower right, lower left, with y up. Entry 0
    // is unused, and opposite and outward share the same numbering.
    const NSPoint corner[5] = {{}, {60, 80}, {100, 80}, {100, 50}, {60, 50}};
    const NSPoint opposite[5] = {{}, {100, 50}, {60, 50}, {60, 80}, {100, 80}};
    const NSPoint outward[5] = {{}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int c = 1; c <= 4; ++c) {
        const NSPoint o = outward[c];
        // The second and third moves go 60 points across a width of 40 and 50 across a height of
        // 30, so the corner ends 20 points beyond the opposite side. Corner 2 by (-60, 0) lands at
        // (40, 80), which with (60, 50) gives the rectangle (40, 50, 20, 30).
        const NSPoint moves[] = {{5 * o.x, 5 * o.y}, {-60 * o.x, 0}, {0, -50 * o.y}, {-60 * o.x, -50 * o.y}};
        for (NSPoint d : moves) {
            SCOPED_TRACE(testing::Message() << "corner " << c << " by " << d.x << ", " << d.y);
            useFrames({rectFrame(frame, 1)}, 0);
            // The press lands on the handle just outside the corner.
            const NSPoint press{corner[c].x + o.x, corner[c].y + o.y};
            // With ten steps the frame is also redrawn around the turning point: a move of 50
            // across the height goes 5 points a step and reaches zero height at step 6.
            drag(press, NSMakePoint(press.x + d.x, press.y + d.y), {}, 10);
            ASSERT_EQ(frames().size(), 1u);
            // The corner is expected to move by the drag's distance and not to jump to the
            // pointer, so the one point between press and corner must not enter the result.
            const NSPoint moved{corner[c].x + d.x, corner[c].y + d.y};
            expectRect(outlineOf(frames()[0]), hist::normalizedRect(opposite[c], moved));
            EXPECT_EQ(view->toolKind(), hist::kViewToolRect);
        }
    }
}

TEST_F(MaskImageViewTest, MovesFollowThePointerAndStoreInTheFramesOwnDrawingArea) {
    // Drawn in an area twice the present one: one view point is two stored units.
    const NSRect big = NSMakeRect(0, 0, 400, 300);
    // Wanted positions are in stored units, twice the view's distance. The plain drag goes from
    // (70, 60) to (95, 80), so 25 and 20 points become 50 and 40 units: (100, 90) turns into (150,
    // 130). With shift the smaller part, 13 or 3 points, is dropped.
    const struct Case {
        const char* what;
        NSPoint to;
        Qt::KeyboardModifiers mods;
        NSRect want;
    } cases[] = {
        {"a plain drag", {95, 80}, {}, {{150, 130}, {60, 40}}},
        {"shift keeps a mostly horizontal drag level", {100, 73}, Qt::ShiftModifier, {{160, 90}, {60, 40}}},
        {"shift keeps a mostly vertical drag upright", {73, 100}, Qt::ShiftModifier, {{100, 170}, {60, 40}}},
        {"a wobble within one point is no move", {71, 61}, {}, {{100, 90}, {60, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plist::Value f = rectFrame(NSMakeRect(100, 90, 60, 40), 1, big); // view (58, 53, 30, 20)
        (*f.dict())["offX"] = 3;
        (*f.dict())["offY"] = -2;
        useFrames({f}, 0);
        drag({70, 60}, c.to, c.mods);
        expectRect(outlineOf(frames()[0]), c.want);
        // Taken from the wanted outline, so it is false only for the wobble, where the offsets 3
        // and -2 must still be there after the release.
        const bool moved = c.want.origin.x != 100 || c.want.origin.y != 90;
        EXPECT_EQ(intOf(frames()[0], "offX") == 0 && intOf(frames()[0], "offY") == 0, moved)
            << "a move clears the trial offsets, no move keeps them";
    }
}

TEST_F(MaskImageViewTest, AnOptionDragLeavesACopyBehindAndMovesThePickedFrame) {
    useFrames({rectFrame(NSMakeRect(20, 20, 40, 30), 1), rectFrame(NSMakeRect(100, 60, 40, 30), 2)}, 1);
    // The drag moves by (20, -10). The picked frame keeps index 1 and goes to (120, 50), while the
    // copy is added at the end with the old outline, so indices held elsewhere stay valid.
    drag({120, 75}, {140, 65}, Qt::AltModifier);
    ASSERT_EQ(frames().size(), 3u);
    expectRect(outlineOf(frames()[1]), NSMakeRect(120, 50, 40, 30));
    expectRect(outlineOf(frames()[2]), NSMakeRect(100, 60, 40, 30));
    EXPECT_EQ(view->getselect(), 1);
    EXPECT_EQ(pickedCount(), 1) << "the copy stays unpicked";
}

TEST_F(MaskImageViewTest, TheBandGroupsFramesUnderOneOrNumber) {
    const auto three = [] {
        // A new list for each case, since the band changes the group numbers. The third frame
        // already has number 1, so the lowest free number is 2.
        std::vector<plist::Value> l = {rectFrame(NSMakeRect(20, 20, 30, 30), 1),
                                       rectFrame(NSMakeRect(70, 20, 30, 30), 2),
                                       rectFrame(NSMakeRect(120, 20, 30, 30), 3)};
        (*l[2].dict())["gpNum"] = 1;
        return l;
    };
    // Touching a frame is enough: the first band starts at x = 30, inside the first frame, and
    // ends at x = 80, inside the second. In the second case all three get 2, although the only
    // holder of number 1 is regrouped as well.
    const struct Case {
        const char* what;
        NSPoint from, to;
        std::vector<long> want;
    } cases[] = {
        {"two frames: the lowest free number", {30, 10}, {80, 60}, {2, 2, 1}},
        {"all three", {10, 10}, {160, 60}, {2, 2, 2}},
        {"one frame: nothing changes", {60, 10}, {80, 30}, {0, 0, 1}},
        {"no frame: every number cleared", {20, 100}, {150, 140}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFrames(three());
        view->setToolKind(hist::kViewToolBand);
        drag(c.from, c.to);
        std::vector<long> got;
        for (const plist::Value& f : frames()) got.push_back(intOf(f, "gpNum"));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(MaskImageViewTest, DeleteRemovesThePickedFrameAndTheArrowsMoveItByOnePoint) {
    for (int qtKey : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        useFrames({rectFrame(NSMakeRect(20, 20, 30, 30), 1), rectFrame(NSMakeRect(70, 20, 30, 30), 2),
                   rectFrame(NSMakeRect(120, 20, 30, 30), 3)},
                  1);
        // The frame table's index is set beside the view's own pick, so both name the same frame
        // when the key arrives.
        controller().setSelectedIndex(1);
        key(qtKey);
        ASSERT_EQ(frames().size(), 2u);
        // The frames left are known by the numbers given to rectFrame: 1 and 3 remain, so the
        // middle one was removed. One of them must be picked again.
        EXPECT_EQ(intOf(frames()[0], "xx"), 1);
        EXPECT_EQ(intOf(frames()[1], "xx"), 3);
        EXPECT_EQ(pickedCount(), 1);
    }
    // The view alone picks frame 0 after a delete.
    useFrames({rectFrame(NSMakeRect(20, 20, 30, 30), 1), rectFrame(NSMakeRect(70, 20, 30, 30), 2)}, 1);
    EXPECT_EQ(view->deleteTo(), 1);
    EXPECT_EQ(view->getselect(), 0);

    // Drawn in an area twice the present one, with trial offsets.
    const struct Case {
        int key;
        NSPoint by;
    } arrows[] = {
        {Qt::Key_Left, {-2, 0}}, {Qt::Key_Right, {2, 0}}, {Qt::Key_Down, {0, -2}}, {Qt::Key_Up, {0, 2}}};
    // Each arrow moves by one view point, which is two units in a 400 x 300 drawing area, and up
    // raises y. As with a drag, the move clears the trial offsets.
    for (const auto& a : arrows) {
        plist::Value f = rectFrame(NSMakeRect(100, 90, 60, 40), 1, NSMakeRect(0, 0, 400, 300));
        (*f.dict())["offX"] = 3;
        (*f.dict())["offY"] = -2;
        useFrames({f}, 0);
        key(a.key);
        expectRect(outlineOf(frames()[0]), NSMakeRect(100 + a.by.x, 90 + a.by.y, 60, 40));
        EXPECT_EQ(intOf(frames()[0], "offX"), 0);
        EXPECT_EQ(intOf(frames()[0], "offY"), 0);
    }
}

TEST_F(MaskImageViewTest, PickingKeepsOneFrameAndStepsStayInsideTheList) {
    enum How { NewSelect, Step };
    // newSelect takes an index, and one outside the list means the last frame. select takes a step
    // from the present pick and stops at the ends: 2 + 5 gives 3 and 2 - 5 gives 0. With no pick
    // there is nothing to step from, so frame 0 is taken.
    const struct Case {
        const char* what;
        int pickedBefore; // -1 none
        How how;
        int n;
        int want;
    } cases[] = {
        {"newSelect -1 picks the last", 0, NewSelect, -1, 3},
        {"newSelect past the end picks the last", 0, NewSelect, 10, 3},
        {"newSelect 2", 0, NewSelect, 2, 2},
        {"one step on", 1, Step, 1, 2},
        {"beyond the end: the last", 2, Step, 5, 3},
        {"below the start: frame 0", 2, Step, -5, 0},
        {"none picked: frame 0", -1, Step, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<plist::Value> four;
        for (int i = 0; i < 4; ++i) four.push_back(rectFrame(NSMakeRect(20 + 40 * i, 20, 30, 30), i + 1));
        useFrames(four, c.pickedBefore);
        if (c.how == NewSelect)
            view->newSelect(c.n);
        else
            view->model().select(c.n);
        EXPECT_EQ(view->getselect(), c.want);
        EXPECT_EQ(pickedCount(), 1);
    }
}

TEST_F(MaskImageViewTest, TheSizeTextCountsThePixelsInsideTheWindowWithOption) {
    useFrames({rectFrame(NSMakeRect(60, 50, 40, 30), 1)}, 0);
    view->setPercentageHC(50);
    EXPECT_EQ(view->model().draw(false).sizeLabel, "40, 30");
    // The argument of draw stands for the Option key. The frame holds 40 * 30 = 1200 pixels, and
    // the 50 percent set above gives 600.
    EXPECT_EQ(view->model().draw(true).sizeLabel, "40, 30 ( 600)");
    // Only a rectangle without inset shows the count.
    plist::Value oval = rectFrame(NSMakeRect(60, 50, 40, 30), 1, kArea, hist::kToolOval);
    useFrames({oval}, 0);
    EXPECT_EQ(view->model().draw(true).sizeLabel, "40, 30");
    // A frame drawn in a larger area reads in picture pixels.
    useFrames({rectFrame(NSMakeRect(100, 90, 60, 40), 1, NSMakeRect(0, 0, 400, 300))}, 0);
    // The stored 60 x 40 is halved by the 400 x 300 drawing area, and at scale 1 the view's 30 x
    // 20 points are picture pixels too.
    EXPECT_EQ(view->model().draw(false).sizeLabel, "30, 20");
    // The window paints it without complaint.
    EXPECT_FALSE(view->grab().isNull());
}

TEST_F(MaskImageViewTest, TheDrawingShowsTheChannelPreviewTheTrialPositionAndTheSearchArea) {
    plist::Value f =
        rectFrame(NSMakeRect(60, 50, 40, 30), 1, NSMakeRect(0, 0, 400, 300)); // view (38, 33, 20, 15)
    (*f.dict())["offX"] = 4;
    (*f.dict())["offY"] = -2;
    (*(*f.dict())["paramArray"].array())[0].dict()->at("itemRGB2") = "RED";
    useFrames({f}, 0);
    ops->selFrameArray(0);
    picture.seekIn = 3;

    // The trial found the frame 4 pixels right and 2 up (offsets count y down); the search area
    // reaches 3 pixels further on every side; picture pixels are view points here.
    hist::MaskDrawing d = view->model().draw();
    // These parts are optional, so they are asserted before the lines below dereference them.
    ASSERT_TRUE(d.trialOutline && d.searchArea && d.corners);
    // The offset of -2 rows counts down and therefore raises y: (38 + 4, 33 + 2) gives (42, 35).
    expectRect(d.trialOutline->bounds(), NSMakeRect(42, 35, 20, 15));
    // The search area surrounds the frame's own place and not the trial's: 38 - 3 = 35 and 33 - 3
    // = 30, with 3 points on both sides making 26 x 21.
    expectRect(*d.searchArea, NSMakeRect(35, 30, 26, 21));
    EXPECT_EQ(d.blue.size(), 1u);
    EXPECT_TRUE(d.red.empty());

    // The channel preview: the red channel's picture with the picture itself over it at 0.2; a
    // drag shows the plain picture; a failed frame is outlined in red.
    q7n::prefs::write<SInt32>(kPrefHistOptions, 1);
    (*frames()[0].dict())["flag"] = 1;
    // Drawn again, because the earlier result was made before the option and the failed flag were
    // set.
    d = view->model().draw();
    ASSERT_NE(d.image, nullptr);
    EXPECT_NE(d.image, picture.shown);
    EXPECT_EQ(d.overlay, picture.shown);
    EXPECT_FLOAT_EQ(d.overlayOpacity, 0.2f);
    EXPECT_EQ(d.red.size(), 1u);
    // The press lies outside the frame at (38, 33, 20, 15), so the drag does not move it. The
    // plain picture has to show while the button is still down, hence the checks between move and
    // release.
    mouse(QEvent::MouseButtonPress, {40, 140}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {60, 120}, Qt::LeftButton);
    EXPECT_TRUE(view->model().noRGBViewMode());
    EXPECT_EQ(view->model().draw().image, picture.shown);
    mouse(QEvent::MouseButtonRelease, {60, 120}, Qt::NoButton);
    EXPECT_FALSE(view->model().noRGBViewMode());
    // The preview is switched off again, as the next check expects the main image itself in the
    // drawing and not a channel picture.
    q7n::prefs::write<SInt32>(kPrefHistOptions, 0);

    // The main image comes back at the next drawing when asked.
    picture.mainImage = noisyPicture();
    view->SetRemoveImage(true);
    // The drawing carries out the request and clears it, so removeImage can be checked only after
    // this call.
    EXPECT_EQ(view->model().draw().image, picture.mainImage);
    EXPECT_FALSE(picture.removeImage);

    // Without a picture the mouse does nothing.
    picture = hist::HistImageView{};
    // The count is read here and not taken as 1, since the drag above may have added a frame.
    const std::size_t before = frames().size();
    drag({20, 20}, {120, 120});
    EXPECT_EQ(frames().size(), before);
    EXPECT_EQ(view->model().dragState(), 0);
}

// The editor window's drawing view works on the window's own frame operations.
class MaskImageViewInWindowTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.front().code;
        };
        // If the start-up fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(learndiff::StartUp_VuzoHistDe());
    }
    void TearDown() override {
        // The window is shut down first, while the editor state and the frame list it works on are
        // still in place.
        learndiff::ShutDown_VuzoHistDe();
        learndiff::histEditor() = learndiff::HistEditor{};
        HistObject::shared()->frames().clear();
        PackTest::TearDown();
    }
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<learndiff::HistEditorHooks>::Scoped editorScope;
    std::vector<std::string> alerts;
};

TEST_F(MaskImageViewInWindowTest, ARectangleDrawnInTheWindowIsAFrameAndTheDeleteKeyRemovesIt) {
    ASSERT_EQ(learndiff::Open_VuzoHistDe(nullptr), 0);
    learndiff::HistEditorWindow* window = learndiff::histEditorWindow();
    learndiff::MaskImageView* view = window->maskView();
    ASSERT_NE(view, nullptr);
    // The editor was opened without an object, so the picture is put into its view here, before
    // the picture area is worked out and the first press arrives.
    learndiff::histEditor().view.shown = noisyPicture();
    learndiff::histEditor().view.named = learndiff::histEditor().view.shown;
    // Lets pending layout and size events arrive before the view's size is read.
    QApplication::processEvents();

    const float h = float(view->height());
    // The window's layout decides the view's size, so the picture area is computed and all mouse
    // points are taken relative to it. The width check below leaves room for points up to 80 from
    // the left edge.
    const NSRect area = hist::viewImageArea(NSMakeRect(0, 0, float(view->width()), h), kPicW, kPicH);
    ASSERT_GT(area.size.width, 100);
    const auto send = [&](QEvent::Type type, NSPoint p, Qt::MouseButtons held) {
        // Turned over with the view's real height, not with the fixed one of the other tests.
        const QPointF at(p.x, h - p.y);
        QMouseEvent event(type, at, view->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // The tool selector's second button is the oval.
    QWidget* selector = test::byTag<QWidget>(window, learndiff::kHistTagToolMatrix);
    ASSERT_NE(selector, nullptr);
    const QList<QPushButton*> tools = selector->findChildren<QPushButton*>();
    ASSERT_GE(tools.size(), 5);
    tools[1]->click();
    EXPECT_EQ(view->toolKind(), hist::kViewToolOval);

    // The oval covers 60 x 40 points, from (20, 20) to (80, 60) within the picture area.
    const NSPoint from{area.origin.x + 20, area.origin.y + 20}, to{area.origin.x + 80, area.origin.y + 60};
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, NSMakePoint(from.x + 30, from.y + 20), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(HistObject::shared()->frames().size(), 1u);
    EXPECT_EQ(view->getselect(), 0);
    EXPECT_EQ(window->frames().controller().selectedIndex(), 0);
    EXPECT_EQ(kindOf(HistObject::shared()->frames()[0]), hist::kToolOval);
    // A move of the frame takes the selector's tool back at the release.
    const NSPoint inside{area.origin.x + 50, area.origin.y + 40};
    // The point (50, 40) is the middle of the oval, so the press takes hold of that frame and the
    // move tool is in use only until the release.
    send(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_EQ(view->toolKind(), hist::kViewToolMove);
    send(QEvent::MouseMove, NSMakePoint(inside.x + 5, inside.y), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, NSMakePoint(inside.x + 5, inside.y), Qt::NoButton);
    // The tool that comes back is the one chosen in the selector, here the oval, and not always
    // the rectangle. The unchanged count shows that the drag drew no second frame.
    EXPECT_EQ(view->toolKind(), hist::kViewToolOval);
    EXPECT_EQ(HistObject::shared()->frames().size(), 1u);

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes to the view, but the undo data is looked for in the window's frame operations,
    // which shows that the view deletes through them and not on its own.
    QApplication::sendEvent(view, &del);
    EXPECT_TRUE(HistObject::shared()->frames().empty());
    EXPECT_TRUE(window->frames().hasUndoData()) << "the delete can be undone";
    window->cancel();
}

} // namespace
} // namespace mask_image_view_test
