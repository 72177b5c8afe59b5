// The main window's views offscreen: base images, the message line's icons, grey outlines on
// copies of the base image, the image button's click and hold, clicks handed to the main window,
// and copies through a region into the main window landing in the view's image.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include <vector>

#include "app/command_row.h"
#include "app/gray_overlay.h"
#include "app/main_image_views.h"
#include "app/main_my_view.h"
#include "app/start_up_areas.h"
#include "app/tests/command_row_fixture.h"
#include "app/unbuilt_port.h"
#include "app/view_seams.h"
#include "editor/boardview/draw_hooks.h"
#include "files/file_hooks.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/run_results.h"
#include "inspection/view_zoom.h"
#include "machine/machine_events.h"
#include "model/stamps/stamp_hooks.h"
#include "model/turns/poly_shaping.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/marks.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::test {
namespace {

// The four bytes A, R, G, B of pixel (x, y) counted from the image's top row.
std::array<std::uint8_t, 4> pixel(CGImageRef image, int x, int y) {
    // The row step comes from the image and not from its width, because rows may carry padding; a
    // base image row is width * 4 + 16 bytes. Neither coordinate is checked, so callers must stay
    // inside the image.
    const auto* p = static_cast<const std::uint8_t*>(cg::imagePixels(image)) +
                    std::size_t(y) * CGImageGetBytesPerRow(image) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Each row is found with its own image's stride and only width * 4 bytes are compared, so padding
// bytes cannot make two equal pictures differ. The height and width come from the first image, so
// the second must be at least as large.
bool rowsEqual(CGImageRef a, CGImageRef b) {
    for (std::size_t y = 0; y < CGImageGetHeight(a); ++y)
        if (std::memcmp(static_cast<const std::uint8_t*>(cg::imagePixels(a)) + y * CGImageGetBytesPerRow(a),
                        static_cast<const std::uint8_t*>(cg::imagePixels(b)) + y * CGImageGetBytesPerRow(b),
                        CGImageGetWidth(a) * 4) != 0)
            return false;
    return true;
}

// Time in seconds that the overlay code reads through fixedClock. It keeps its value from one test
// to the next, so a test that depends on time sets it before drawing.
double fixedNow = 0;
double fixedClock() {
    return fixedNow;
}

class MainViews : public CommandRowFixture {
protected:
    // The base fixture goes first, because live() needs the controller. The overlay state is
    // global, so it is replaced by a fresh one here; otherwise a dash phase left by an earlier
    // test would spoil the counts. Making the base image at this point lets the tests read
    // cgImageRef_ at once.
    void SetUp() override {
        CommandRowFixture::SetUp();
        clicksReachTheNCTeaching([this](short clicks) { clicks_.push_back(clicks); });
        app::setGrayOverlayClock(fixedClock);
        app::grayOverlay() = app::GrayOverlayState{};
        live()->reSizeCGImageRef();
        // The camera's area is the live view's whole window rectangle here.
        savedTv_ = tvRect;
        // tvRect is a global that the outline code works with. With it equal to the live view's
        // rectangle, a window point (tv.left + 10, tv.top + 10) is pixel (10, 10) of the view's
        // images.
        tvRect = controller->NSRect2Rect(live());
    }
    void TearDown() override {
        app::setGrayOverlayClock(nullptr);
        tvRect = savedTv_;
        CommandRowFixture::TearDown();
    }
    MainMyView* live() { return controller->getMainMyView(2); }
    // Read anew on each call, since a drawing can replace the layer's image. A pointer kept from
    // before a drawing may no longer be the one shown.
    CGImageRef overlay() { return live()->sublayer("2")->contents; }
    // The live view's window rectangle, so that outlines can be given in window coordinates.
    Rect liveRect() { return tvRect; }

    std::vector<short> clicks_;
    Rect savedTv_{};
    // As a member it is made before SetUp runs and destroyed after TearDown, so it spans the whole
    // test, including a drawScreenMap set in a test's body.
    hooks::Hooks<app::CameraPort>::Scoped cameraScope_;
};

TEST_F(MainViews, BaseImageIsZeroFilledWithPaddedRowsAndReplacedOnlyOnASizeChange) {
    MainMyView* map = controller->getMainMyView(3);
    ASSERT_NE(map, nullptr);
    // An image made earlier is dropped so that the next call has to create one. The pointer is
    // cleared as well, so the view does not go on with a released image.
    if (map->cgImageRef_ != nullptr) {
        CGImageRelease(map->cgImageRef_);
        map->cgImageRef_ = nullptr;
    }
    // The result tells whether an existing image was replaced because of its size, not whether an
    // image was made: a first creation gives false, as does an unchanged size.
    EXPECT_FALSE(map->reSizeCGImageRef()); // made
    ASSERT_NE(map->cgImageRef_, nullptr);
    // Four bytes a pixel plus 16 bytes of padding: a view 100 wide would have rows of 416 bytes.
    EXPECT_EQ(CGImageGetBytesPerRow(map->cgImageRef_), std::size_t(map->width()) * 4 + 16);
    EXPECT_EQ(int(CGImageGetHeight(map->cgImageRef_)), map->height());
    // Samples the last pixel of every seventh row; a wrong stride or a buffer left unfilled would
    // tend to show at the right edge.
    for (int y = 0; y < map->height(); y += 7)
        EXPECT_EQ(pixel(map->cgImageRef_, map->width() - 1, y), (std::array<std::uint8_t, 4>{}));
    CGImageRef first = map->cgImageRef_;
    EXPECT_FALSE(map->reSizeCGImageRef()); // same size: kept
    EXPECT_EQ(map->cgImageRef_, first);
    map->resize(map->width() + 3, map->height());
    EXPECT_TRUE(map->reSizeCGImageRef());
    EXPECT_EQ(int(CGImageGetWidth(map->cgImageRef_)), map->width());
}

TEST_F(MainViews, LayersFollowTheViewsIdentifier) {
    EXPECT_NE(live()->sublayer("2"), nullptr);
    EXPECT_NE(live()->sublayer("3"), nullptr);
    EXPECT_NE(live()->sublayer("4"), nullptr);
    EXPECT_EQ(controller->getMainMyView(3)->sublayers().size(), 1u);
    EXPECT_TRUE(controller->getMainMyView(4)->sublayers().empty());
    EXPECT_TRUE(messageView()->sublayers().empty());
}

TEST_F(MainViews, AMissingIconTakesNoRoomAndAPresentOneMovesTheText) {
    struct Case {
        const char* icons;
        bool moved;
    } cases[] = {{"", false},
                 {"NoSuchPicture.png", false},
                 {"HS2001.png", true},
                 {"NoSuchPicture.png,HS2001.png,NoSuchEither.png", true}};
    MainMyView* line = messageView();
    // The text position with no icons is the yardstick for the cases. grab() renders the widget
    // without showing it, and the position is read only after such a drawing.
    line->iconImageName.clear();
    line->grab();
    const int plain = line->messageTextLeft();
    int one = -1;
    for (const Case& c : cases) {
        line->iconImageName = c.icons;
        line->grab();
        if (c.moved) {
            EXPECT_GT(line->messageTextLeft(), plain) << c.icons;
            // The first case that moves the text sets the expected position. The later list has
            // the same picture between two missing ones and must give the same position, so
            // missing names add no gap either.
            if (one < 0) one = line->messageTextLeft();
            EXPECT_EQ(line->messageTextLeft(), one) << c.icons; // only the present picture counts
        } else {
            EXPECT_EQ(line->messageTextLeft(), plain) << c.icons;
        }
    }
}

TEST_F(MainViews, InvertIsClearedByTheDrawing) {
    // The flag works for one drawing: the paint code resets it, so whoever wants another inverted
    // drawing has to set it again.
    messageView()->invert = true;
    messageView()->grab();
    EXPECT_FALSE(messageView()->invert);
}

TEST_F(MainViews, OutlinesGoOnACopyAndLeaveTheBaseImageAlone) {
    const Rect tv = liveRect();
    // Rect's fields run top, left, bottom, right, so this outline spans x 10 to 80 and y 10 to 50
    // in the view.
    const Rect r{short(tv.top + 10), short(tv.left + 10), short(tv.top + 50), short(tv.left + 80)};
    // The copy takes in the row padding too, so a stray write past the visible width of the base
    // image would also be noticed.
    std::vector<std::uint8_t> before(CGImageGetBytesPerRow(live()->cgImageRef_) *
                                     CGImageGetHeight(live()->cgImageRef_));
    std::memcpy(before.data(), cg::imagePixels(live()->cgImageRef_), before.size());
    app::drawGrayRect_tvRect(app::kGrayRect, r, 0);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_NE(overlay(), live()->cgImageRef_);
    EXPECT_EQ(std::memcmp(before.data(), cg::imagePixels(live()->cgImageRef_), before.size()), 0);
    // The outline's corner, in view coordinates from the top, is drawn; the inside is not.
    EXPECT_NE(pixel(overlay(), 10, 10)[1], 0);
    // Pixel (40, 30) lies well within x 10 to 80 and y 10 to 50, away from each edge of the
    // outline.
    EXPECT_EQ(pixel(overlay(), 40, 30)[1], 0);
    EXPECT_EQ(app::grayOverlay().grayRectType, 0);

    // Type 4 draws no shape but still replaces the layer by a plain copy of the base image.
    app::drawGrayRect_tvRect(4, r, 0);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_NE(overlay(), live()->cgImageRef_);
    EXPECT_TRUE(rowsEqual(overlay(), live()->cgImageRef_));
}

TEST_F(MainViews, DifferenceBlendingInvertsWhatLiesUnderTheOutline) {
    // An opaque grey base: white in difference blending gives 255 - 0x40 on every channel.
    CGImageRef base = live()->cgImageRef_;
    // Rows are stepped by the image's stride while the inner loop covers the visible width only,
    // leaving the padding as it was.
    for (std::size_t y = 0; y < CGImageGetHeight(base); ++y) {
        auto* row = static_cast<std::uint8_t*>(cg::imagePixels(base)) + y * CGImageGetBytesPerRow(base);
        for (std::size_t x = 0; x < CGImageGetWidth(base); ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 0x40;
        }
    }
    const Rect tv = liveRect();
    app::drawGrayRect_tvRect(
        app::kGrayRect, Rect{short(tv.top + 5), short(tv.left + 5), short(tv.top + 30), short(tv.left + 30)},
        0);
    // The corner pixel becomes 255 - 0x40 = 0xBF in each colour and keeps alpha 255. Pixel (15,
    // 15) is inside the 5 to 30 square and shows the unchanged base.
    EXPECT_EQ(pixel(overlay(), 5, 5), (std::array<std::uint8_t, 4>{255, 0xBF, 0xBF, 0xBF}));
    EXPECT_EQ(pixel(overlay(), 15, 15), (std::array<std::uint8_t, 4>{255, 0x40, 0x40, 0x40}));
}

TEST_F(MainViews, DashesMarchAtEveryDrawingOrEveryTenthOfASecondForSlowShapes) {
    struct Case {
        short type;
        double secondsBetween;
        short phaseAfterThree;
    } cases[] = {{app::kGrayRect, 0.0, 3},
                 {app::kGrayOval, 0.0, 3},
                 {app::kGrayMulti, 0.0, 1},
                 {app::kGrayMulti, 0.2, 3},
                 {app::kGrayPoly, 0.04, 1}};
    const Rect tv = liveRect();
    const Rect r{short(tv.top + 5), short(tv.left + 5), short(tv.top + 40), short(tv.left + 60)};
    for (const Case& c : cases) {
        // Each case starts from a fresh state, so its first drawing moves the phase on whatever
        // the previous case did.
        app::grayOverlay() = app::GrayOverlayState{};
        fixedNow = 5000.0;
        for (int i = 0; i < 3; ++i) {
            // The clock moves before each drawing. At 0.04 the polygon is drawn at 5000.04,
            // 5000.08 and 5000.12: the first drawing steps the phase, and the others come 0.04 and
            // 0.08 later, under a tenth, so it stays 1. At 0.2 each of the three drawings steps
            // it.
            fixedNow += c.secondsBetween;
            if (c.type == app::kGrayPoly) {
                const Point pts[] = {{short(tv.top + 5), short(tv.left + 5)},
                                     {short(tv.top + 40), short(tv.left + 60)}};
                app::drawGrayPoly_tvRect(pts, 2, 1);
            } else {
                app::drawGrayRect_tvRect(c.type, r, 1);
            }
        }
        EXPECT_EQ(app::grayOverlay().grayAntCount, c.phaseAfterThree) << c.type << " " << c.secondsBetween;
    }
    // Without a pen mode the line is solid and the phase starts again.
    app::drawGrayRect_tvRect(app::kGrayRect, r, 0);
    // The polygon case before this left the phase at 1, so 0 here shows a real reset.
    EXPECT_EQ(app::grayOverlay().grayAntCount, 0);
}

TEST_F(MainViews, APolygonDrawsOnlyItsFirst99Points) {
    const Rect tv = liveRect();
    // 99 points along row 10; the rest jump down to row 100, where nothing may be drawn.
    std::vector<Point> pts;
    // Points 0 to 98 run from x 2 to x 100 on row 10. Point 99 is the first on row 100, so taking
    // even one point too many would draw a line down through rows 20 to 119, which are searched
    // below.
    for (int i = 0; i < 150; ++i)
        pts.push_back(i < 99 ? Point{short(tv.top + 10), short(tv.left + 2 + i)}
                             : Point{short(tv.top + 100), short(tv.left + 2 + (i - 99) * 2)});
    app::drawGrayPoly_tvRect(pts.data(), int(pts.size()), 0);
    EXPECT_EQ(app::grayOverlay().grayPathCount, 99);
    ASSERT_NE(overlay(), nullptr);
    int drawnOnRow10 = 0, drawnBelow = 0;
    for (int x = 0; x < 200; ++x) {
        // Alpha is tested because the base is transparent. A line on a whole coordinate may fall
        // on the row above or below it, so row 9 counts as well as row 10.
        drawnOnRow10 += pixel(overlay(), x, 10)[0] != 0 || pixel(overlay(), x, 9)[0] != 0;
        for (int y = 20; y < 120; ++y) drawnBelow += pixel(overlay(), x, y)[0] != 0;
    }
    // A loose bound: the line covers about 99 columns, and the exact number depends on how its
    // ends and edges are rasterised.
    EXPECT_GT(drawnOnRow10, 50);
    EXPECT_EQ(drawnBelow, 0);

    // No points clears the polygon and draws nothing.
    CGImageRef shown = overlay();
    // The stored points go but the layer keeps its image, the very same pointer. This differs from
    // type 4, which puts a new plain copy on the layer.
    app::drawGrayPoly_tvRect(nullptr, 0, 0);
    EXPECT_EQ(app::grayOverlay().grayPathCount, 0);
    EXPECT_EQ(overlay(), shown);
}

// A vertex dragged shows its guides on the live view; removed, the layer shows the camera alone.
TEST_F(MainViews, PolygonGuidesShowAndGoOnTheLiveView) {
    // The scopes are opened before the registration, so the hooks it installs fall within them and
    // not outside the test.
    hooks::Hooks<model::ShapingHooks>::Scoped shapingScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardViewFileScope;
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultsScope;
    app::registerMainWindowStartUp();
    const Rect tv = liveRect();
    const Point guides[] = {{short(tv.top + 10), short(tv.left + 10)},
                            {short(tv.top + 40), short(tv.left + 50)},
                            {short(tv.top + 10), short(tv.left + 90)}};
    model::shapingHooks().drawGuides(guides, 3, 1);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(rowsEqual(overlay(), live()->cgImageRef_)) << "the guides show";
    // The last argument 0 asks for removal. Emptying the stored polygon would not be enough, since
    // that leaves the old picture on the layer; the layer must also get a plain copy of the base,
    // which the next checks confirm.
    model::shapingHooks().drawGuides(guides, 3, 0);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(rowsEqual(overlay(), live()->cgImageRef_)) << "the guides are gone";
    EXPECT_EQ(app::grayOverlay().grayPathCount, 0);
}

TEST_F(MainViews, ThePulsingOutlineIsCyanWithAnOpacityFromTheNearestSecond) {
    struct Case {
        double t;
        double alpha;
    } cases[] = {{1000.0, 0.5}, {1000.25, 0.75}, {1000.5, 1.0}, {1000.75, 0.75}, {1000.9, 0.6}};
    // The opacity is 0.5 plus the distance to the nearest whole second, so it runs from 0.5 to 1.
    // For 1000.9 the nearest second is 1001, 0.1 away, giving 0.6; 1000.25 and 1000.75 are both
    // 0.25 away and give 0.75.
    for (const Case& c : cases) EXPECT_NEAR(app::grayPulseAlpha(c.t), c.alpha, 1e-9) << c.t;

    fixedNow = 1000.25;
    const Rect tv = liveRect();
    app::drawGrayRect_tvRect(
        app::kGrayPulse,
        Rect{short(tv.top + 20), short(tv.left + 20), short(tv.top + 80), short(tv.left + 120)}, 0);
    ASSERT_NE(overlay(), nullptr);
    // The middle of the top edge, on a transparent base: premultiplied cyan at 0.75.
    const auto p = pixel(overlay(), 70, 20);
    // Premultiplied means that the colour channels are scaled by alpha too: 255 * 0.75 = 191.25
    // for alpha, green and blue, with red at 0. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(p[0], 191, 2);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 191, 2);
    EXPECT_NEAR(p[3], 191, 2);
}

TEST_F(MainViews, ClicksGoToTheMainWindowWithTheButtonLockRules) {
    struct Case {
        int item;
        bool locked;
        bool doubleClick;
        // One entry per click the main window hands on (the NC teaching does not look at the
        // number of clicks, so each arrives as 0).
        std::vector<short> handed;
    } cases[] = {{2, false, false, {0}}, {2, false, true, {0}}, {3, false, true, {0}},
                 {2, true, true, {0}},   {4, true, false, {}},  {4, false, false, {0}}};
    for (const Case& c : cases) {
        clicks_.clear();
        // The lock is pushed and popped within the same case, so it cannot reach the next one.
        // View 2 hands its click on even when locked, while view 4 does so only when unlocked.
        if (c.locked) app::push_ButtonForRealCheck(1);
        MainMyView* v = controller->getMainMyView(c.item);
        const QPointF at(5, 5);
        // The event is built by hand so that a double click can arrive without a press before it.
        // sendEvent delivers it before returning, so clicks_ is complete when it is checked.
        QMouseEvent press(c.doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at,
                          v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v, &press);
        if (c.locked) app::pop_ButtonForRealCheck(1);
        EXPECT_EQ(clicks_, c.handed) << c.item << " locked " << c.locked;
    }
}

TEST_F(MainViews, TheMainWindowsPortAndPixelMapLastAsLongAsTheControllerHoldsTheWindow) {
    // Copies find the main window by its pixel map, that of the port its controller drew it into;
    // no other window has a port.
    WindowRef window = gMainWin;
    ASSERT_NE(window, nullptr);
    CGrafPtr port = GetWindowPort(window);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(qd::mainWindowPixMap(), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)));
    // The fixture's own address stands for a reference that belongs to no window; the lookup has
    // to answer null for it.
    EXPECT_EQ(GetWindowPort(reinterpret_cast<WindowRef>(this)), nullptr);
    app::releaseButtons();
    controller.reset();
    myMainWinQ7N = nullptr;
    // The old reference is kept on purpose after its controller is gone, to show that it no longer
    // finds a port.
    EXPECT_EQ(GetWindowPort(window), nullptr);
    EXPECT_EQ(qd::mainWindowPixMap(), nullptr);
    // A window loaded again is known again.
    controller = std::make_unique<app::WinQ7NController>("VGA");
    ASSERT_TRUE(controller->loadWindowOnly());
    EXPECT_NE(GetWindowPort(gMainWin), nullptr);
    EXPECT_EQ(qd::mainWindowPixMap(),
              reinterpret_cast<const BitMap*>(*GetPortPixMap(GetWindowPort(gMainWin))));
}

TEST_F(MainViews, TheMapAndPreviewFollowTheirViewsUnlessTheIdleIsBlocked) {
    int refreshes = 0;
    // A refresh of the preview with no object selected draws the live view's screen map.
    gSelObj = nullptr;
    // Replaces the drawing of the screen map by a counter, so a refresh can be counted without a
    // camera.
    app::cameraPort().drawScreenMap = [&] { ++refreshes; };
    dropsPicFrame = Rect{};
    // While this is set, reSizeDrops must leave both the frame and the preview alone. It is
    // cleared straight after the call, before the checks, so the later calls run unblocked.
    block_timer_idle = 1;
    controller->getMainMyView(3)->reSizeDrops();
    block_timer_idle = 0;
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(dropsPicFrame, (Rect{}));
    controller->getMainMyView(3)->reSizeDrops();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(dropsPicFrame, controller->NSRect2Rect(controller->getMainMyView(3)));
    controller->getMainMyView(4)->reSizeDrops();
    EXPECT_EQ(gPreviewRect, controller->NSRect2Rect(controller->getMainMyView(4)));
    // One refresh came from view 3 and one from view 4: either view's change of size redraws the
    // preview once.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(MainViews, PaintingARegionOnTheMainWindowChangesTheViewImageInsideTheRegionOnly) {
    CGImageRef base = live()->cgImageRef_;
    const std::size_t rb = CGImageGetBytesPerRow(base);
    for (std::size_t y = 0; y < CGImageGetHeight(base); ++y) {
        auto* row = static_cast<std::uint8_t*>(cg::imagePixels(base)) + y * rb;
        for (std::size_t x = 0; x < CGImageGetWidth(base); ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 0x40;
        }
    }
    std::vector<std::uint8_t> before(rb * CGImageGetHeight(base));
    std::memcpy(before.data(), cg::imagePixels(base), before.size());
    // The region is given in window coordinates while the image is addressed from the view's
    // corner, so this rectangle is the offset between the two.
    const Rect view = controller->NSRect2Rect(live());
    // An L: the bounding box's bottom-right quarter lies outside the region.
    const Rect a{short(view.top + 10), short(view.left + 10), short(view.top + 30), short(view.left + 50)};
    const Rect b{short(view.top + 10), short(view.left + 10), short(view.top + 50), short(view.left + 30)};
    RgnHandle ra = NewRgn(), rgnB = NewRgn(), l = NewRgn();
    RectRgn(ra, &a);
    RectRgn(rgnB, &b);
    // The result goes into a region that must already exist, which is why l is made beforehand.
    // The three handles stay separate, and each is disposed of at the end.
    UnionRgn(ra, rgnB, l);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    ASSERT_EQ(paintRgn(gMainWin, l, 50), noErr);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < live()->height(); ++y)
        for (int x = 0; x < live()->width(); ++x) {
            const std::size_t at = std::size_t(y) * rb + std::size_t(x) * 4;
            const bool differs = std::memcmp(before.data() + at,
                                             static_cast<std::uint8_t*>(cg::imagePixels(base)) + at, 4) != 0;
            // Turns the image pixel back into a window point for the region test. Point takes the
            // vertical value first.
            const short h = short(view.left + x), v = short(view.top + y);
            const Point pt{v, h};
            const bool inside = PtInRgn(pt, l);
            (inside ? changedInside : changedOutside) += differs;
        }
    // The upper bar is 20 rows of 40 pixels. The lower bar adds only its 20 rows of 20 below that,
    // as its top 20 rows are already counted: 800 + 400 = 1200. Red differs from the grey base, so
    // every painted pixel counts as changed.
    EXPECT_EQ(changedInside, 20 * 40 + 20 * 20);
    EXPECT_EQ(changedOutside, 0);
    // The view shows the new picture.
    EXPECT_NE(live()->rootLayer().contents, nullptr);
    DisposeRgn(ra);
    DisposeRgn(rgnB);
    DisposeRgn(l);
}

TEST_F(MainViews, ImageViewClicksAreHandedOnUnlessTheButtonsAreLocked) {
    MainMyImageView view;
    view.setTag(1);
    view.resize(100, 20);
    for (bool locked : {false, true}) {
        clicks_.clear();
        if (locked) app::push_ButtonForRealCheck(1);
        // A press and a release are both sent, yet a single entry is expected, so only one of the
        // two may hand the click on.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        if (locked) app::pop_ButtonForRealCheck(1);
        EXPECT_EQ(clicks_, locked ? std::vector<short>{} : std::vector<short>{0}) << locked;
    }
}

// The image button, driven by press and release; the hold timer's end is called directly.
class ImageButton : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        button.resize(24, 24);
        // Counts the requests for a menu in place of opening one, so no real menu can hold up the
        // test.
        button.popUp = [this](QMenu*, QPoint) { ++menus; };
        // The button asks this function where the pointer is, so a test can move the pointer
        // without sending a move event.
        button.pointerLocation = [this] { return pointer; };
    }
    // Puts the pointer where the press lands, so a hold counts as still unless the test changes
    // pointer afterwards.
    void press(QPoint at) {
        pointer = at;
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, at);
    }
    void release(QPoint at) { QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, at); }
    ImageButtonView button;
    QPoint pointer;
    int menus = 0;
};

TEST_F(ImageButton, StartsOffWithItsOffPicture) {
    EXPECT_FALSE(button.get_ButtonStatus());
    EXPECT_EQ(button.pictureName(), "HS2001.png");
    // (-1, -1) means that no press is being followed; the button returns to it after a hold.
    EXPECT_EQ(button.mLocation, QPoint(-1, -1));
}

TEST_F(ImageButton, AQuickClickTogglesBothWays) {
    press({5, 5});
    release({5, 5});
    EXPECT_EQ(button.frameStyle(), 3);
    EXPECT_EQ(button.pictureName(), "HS2002.png");
    press({5, 5});
    release({5, 5});
    EXPECT_EQ(button.frameStyle(), 0);
    EXPECT_EQ(button.pictureName(), "HS2001.png");
    EXPECT_EQ(menus, 0);
}

TEST_F(ImageButton, HoldingStillOpensTheMenuAndDoesNotToggle) {
    press({5, 5});
    // Called between press and release, as the timer would do. The release that follows must then
    // be ignored, or opening the menu would also switch the button.
    button.menuOpen();
    release({5, 5});
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(button.get_ButtonStatus());
    EXPECT_EQ(button.mLocation, QPoint(-1, -1));
}

TEST_F(ImageButton, HoldingAfterMovingNeitherOpensTheMenuNorToggles) {
    press({5, 5});
    // The pointer is now away from the press at (5, 5), so the hold is refused. The release at (9,
    // 12) is still inside the button, so it is the hold and not the place that prevents the
    // toggle.
    pointer = {9, 12};
    button.menuOpen();
    release({9, 12});
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(button.get_ButtonStatus());
}

TEST_F(ImageButton, AReleaseOutsideDoesNotToggle) {
    press({5, 5});
    // The button is 24 wide, so x 40 lies beyond its right edge.
    release({40, 5});
    EXPECT_FALSE(button.get_ButtonStatus());
}

TEST_F(ImageButton, TheHoldTimerOpensTheMenuAfterHalfASecond) {
    press({5, 5});
    // qWaitFor runs the event loop, without which the timer could not fire. The 5000 ms are an
    // upper limit for slow machines; the wait ends as soon as the menu is counted.
    EXPECT_TRUE(QTest::qWaitFor([this] { return menus == 1; }, 5000));
    release({5, 5});
    EXPECT_FALSE(button.get_ButtonStatus());
}

// The review's on-screen button reaches the live view's overlay layer 3 through the marking
// services as the application registers them: drawn at the view's bottom-right corner, and gone
// (the layer cleared) when the title is taken away.
TEST_F(MainViews, TheReviewsOnScreenButtonIsDrawnOnLayerThree) {
    hooks::Hooks<boardview::DrawPassHooks>::Scoped passScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventScope;
    hooks::Hooks<model::StampHooks>::Scoped stampScope;
    hooks::Hooks<marking::MarkingHooks>::Scoped markingScope;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped copyScope;
    hooks::Hooks<marking::RecheckDrawingHooks>::Scoped recheckScope;
    app::registerMarkingServices();
    MainMyViewLayer* layer = live()->sublayer("3");
    ASSERT_NE(layer, nullptr);
    // Looks at the layer's image afresh on each call, as drawing and erasing may replace it. Both
    // no image and an image with only zero bytes count as not drawn, and the row padding is left
    // out.
    auto drawn = [&] {
        CGImageRef image = layer->contents;
        if (image == nullptr) return false;
        for (std::size_t y = 0; y < CGImageGetHeight(image); ++y) {
            const auto* row =
                static_cast<const std::uint8_t*>(cg::imagePixels(image)) + y * CGImageGetBytesPerRow(image);
            for (std::size_t i = 0; i < CGImageGetWidth(image) * 4; ++i)
                if (row[i] != 0) return true;
        }
        return false;
    };
    DrawOnscreenButton("Stop");
    EXPECT_TRUE(drawn());
    const Rect button = marking::onScreenButtonFrame();
    // The frame is in window coordinates and ends 16 pixels short of the camera area's right and
    // bottom edges.
    EXPECT_EQ(button.right, tvRect.right - 16);
    EXPECT_EQ(button.bottom, tvRect.bottom - 16);
    eraseViewLayer3();
    EXPECT_FALSE(drawn());
}

} // namespace
} // namespace q7n::test
