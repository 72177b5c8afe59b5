// The histogram panel, offscreen, on objects of the store over a generated live frame: the shapes
// the object picture keeps, the window it opens on, the bytes OK, the close box and the Option key
// leave, the share shown against the OK percentage, an object without a picture, and the automatic
// adjustment the false-report editor asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "editor/params/panels/histogram_win.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::params {
namespace {

constexpr Rect kHistFrame{0, 0, 240, 320};
constexpr int kHistOptionKey = 0x3A;

class HistogramPanel : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(NewGWorld(&frame_, 32, &kHistFrame, nullptr, nullptr, 0), noErr);
        gVDWorld = gWorld = frame_;
        histogramState() = HistogramState{};
        obj = newObj();
        (**obj).rect = Rect{40, 40, 80, 120};
        (**obj).flags |= kObjFlagZoomed;
    }
    void TearDown() override {
        input::inputState().reset();
        HistogramWin::release();
        histogramState() = HistogramState{};
        gVDWorld = gWorld = nullptr;
        DisposeGWorld(frame_);
        StoreTest::TearDown();
    }
    // Grey level g over r of the frame.
    void paint(Rect r, int g) {
        PixMapHandle pm = GetGWorldPixMap(frame_);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 255;
                p[1] = p[2] = p[3] = UInt8(g);
            }
    }
    void settings(int percent, int lower, int upper) {
        obj::set<UInt8>(obj, kObjHistogramRequired, UInt8(percent));
        obj::set<SInt8>(obj, kObjHistogramLower, SInt8(lower));
        obj::set<SInt8>(obj, kObjHistogramUpper, SInt8(upper));
    }
    std::array<int, 4> bytes() const {
        return {obj::get<UInt8>(obj, kObjVolumeBits), obj::get<UInt8>(obj, kObjHistogramRequired),
                obj::get<SInt8>(obj, kObjHistogramUpper), obj::get<SInt8>(obj, kObjHistogramLower)};
    }
    // Opens the panel on the object and, once it is up, runs the steps in it; the changes counted.
    SInt32 openWith(const std::function<void(HistogramWin&)>& inside) {
        bool ran = false;
        test::whenReady(nullptr, [&] {
            HistogramWin* panel = HistogramWin::shared();
            if (!panel || !panel->window() || !panel->window()->isVisible()) return false;
            EXPECT_TRUE(panel->timerRunning());
            inside(*panel);
            ran = true;
            return true;
        });
        const SInt32 changes = OpenHistogramWin(obj);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(HistogramWin::shared()->timerRunning());
        return changes;
    }

    const bool application_ = (test::ensureApplication(), true);
    test::ScopedValue<GWorldPtr> world_{gWorld, nullptr};
    test::ScopedValue<GWorldPtr> frameWorld_{gVDWorld, nullptr};
    test::ScopedValue<SInt32> doal_{gHasDOAL, 0};
    test::ScopedValue<Rect> tv_{tvRect, Rect{0, 0, 240, 320}};
    GWorldPtr frame_ = nullptr;
    OBJ** obj = nullptr;
};

// The picture keeps the shape's pixels and dims the rest to a quarter: the oval's corners, a
// region's outside; a rectangle keeps everything.
TEST_F(HistogramPanel, TheObjectPictureDimsWhatLiesOutsideTheShape) {
    paint(kHistFrame, 200);
    RgnHandle left = NewRgn();
    const Rect leftHalf{40, 40, 80, 80};
    RectRgn(left, &leftHalf);
    const struct {
        SInt16 kind;
        bool withRegion;
        int corner, centre, right; // red byte at (40, 40), at the centre, at (60, 110)
    } cases[] = {
        {kKindRECT, false, 200, 200, 200}, {kKindOVAL, false, 50, 200, 200}, {kKindRGN, true, 200, 200, 50}};
    for (const auto& c : cases) {
        (**obj).kind = c.kind;
        (**obj).maskRgn = c.withRegion ? HandleToId(reinterpret_cast<Handle>(left)) : 0;
        GWorldPtr picture = getTargetObjPicture(obj);
        ASSERT_NE(picture, nullptr);
        PixMapHandle pm = GetGWorldPixMap(picture);
        EXPECT_EQ(pixelAddress(pm, 40, 40)[1], c.corner) << c.kind;
        EXPECT_EQ(pixelAddress(pm, 60, 60)[1], c.centre) << c.kind;
        EXPECT_EQ(pixelAddress(pm, 110, 60)[1], c.right) << c.kind;
        EXPECT_EQ(pixelAddress(pm, 40, 40)[0], c.corner == 200 ? 255 : 0) << "no alpha outside";
        DisposeGWorld(picture);
    }
    (**obj).maskRgn = 0;
    DisposeRgn(left);
}

// One row per way out: the bytes 206-209 before and after, and the changes counted.
TEST_F(HistogramPanel, EachWayOutWritesTheSharedValuesBack) {
    paint(kHistFrame, 128); // bin 16
    struct Case {
        const char* name;
        std::array<int, 4> before; // 206, 207, 208, 209
        std::function<void(HistogramWin&)> steps;
        std::array<int, 4> after;
        SInt32 changes;
    } cases[] = {
        {"splits 0 open one bin either side of the peak; OK writes them",
         {0x04, 70, 0, 0},
         [](HistogramWin& p) {
             EXPECT_DOUBLE_EQ(histogramState().myLower, 15 / 32.0);
             EXPECT_DOUBLE_EQ(histogramState().myUpper, 17 / 32.0);
             p.mOK_Button();
         },
         {0x04, 70, 53, 46},
         2},
        {"stored values come back unchanged",
         {0x04, 70, 60, 29},
         [](HistogramWin& p) { p.mOK_Button(); },
         {0x04, 70, 60, 29},
         0},
        {"the OK percentage field, clamped to 100, and the close box",
         {0x04, 70, 60, 29},
         [](HistogramWin& p) {
             p.okPercentText()->setText(QStringLiteral("140"));
             p.mOKPercent();
             EXPECT_EQ(histogramState().myPercent, 100);
             p.window()->close();
         },
         {0x04, 100, 60, 29},
         1},
        {"Option at close keeps bits 0-1 of 206 and clears the check, still counting",
         {0x07, 70, 0, 0},
         [](HistogramWin& p) {
             input::inputState().keyPressed(kHistOptionKey);
             p.mOK_Button();
         },
         {0x03, 0, 0, 0},
         2},
    };
    (**obj).stampNo = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input::inputState().reset();
        (**obj).changeBits = 0;
        obj::set<UInt8>(obj, kObjVolumeBits, UInt8(c.before[0]));
        settings(c.before[1], c.before[3], c.before[2]);
        EXPECT_EQ(openWith(c.steps), c.changes);
        EXPECT_EQ(bytes(), c.after);
        EXPECT_EQ((**obj).changeBits, c.changes ? 2 : 0) << "a stamp's object is marked changed";
    }
}

TEST_F(HistogramPanel, TheShareIsRedBelowTheOKPercentageAndBlueAtIt) {
    paint(kHistFrame, 128);
    paint(Rect{40, 80, 80, 120}, 220); // the right half of the object: outside the window
    const std::pair<int, bool> cases[] = {{51, true}, {50, false}, {0, false}};
    for (auto [percent, red] : cases) {
        settings(percent, 46, 53);
        openWith([red = red](HistogramWin& p) {
            p.histogramView()->repaint();
            EXPECT_EQ(p.histogramView()->shownPercent(), 50);
            EXPECT_EQ(p.histogramView()->shownRed(), red);
            p.mOK_Button();
        });
    }
}

// Dragging a split line moves it by the mouse's distance; it never passes the other one.
TEST_F(HistogramPanel, ADraggedSplitStopsAtTheOtherOne) {
    paint(kHistFrame, 128);
    settings(0, 20, 60);
    openWith([](HistogramWin& p) {
        HistogramView* v = p.histogramView();
        v->repaint();
        const int y = v->height() / 2;
        const int from = int(std::lround(v->lowerX()));
        QTest::mousePress(v, Qt::LeftButton, {}, QPoint(from, y));
        EXPECT_TRUE(histogramState().timerStop);
        QTest::mouseMove(v, QPoint(v->width() - 1, y));
        EXPECT_DOUBLE_EQ(histogramState().myLower, histogramState().myUpper);
        QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(v->width() - 1, y));
        EXPECT_FALSE(histogramState().timerStop);
        p.mOK_Button();
    });
    EXPECT_EQ(obj::get<SInt8>(obj, kObjHistogramLower), 60);
}

TEST_F(HistogramPanel, AnObjectWithoutAPictureShowsAnEmptyHistogram) {
    (**obj).rect = Rect{300, 400, 340, 460}; // beyond the frame
    settings(70, 0, 0);
    openWith([](HistogramWin& p) {
        EXPECT_EQ(histogramState().grayMax, 0u);
        p.histogramView()->repaint();
        EXPECT_EQ(p.histogramView()->shownPercent(), -1);
        p.mOK_Button();
    });
    EXPECT_EQ(bytes(), (std::array<int, 4>{0, 70, 0, 0}));
}

// The adjustment looks at the object's size at the centre of the camera view: grey 128 there,
// black where the object stands.
TEST_F(HistogramPanel, AutoAdjustWidensOnThePictureAtTheViewCentreAndKeepsAnEmptyMask) {
    paint(kHistFrame, 0);
    paint(Rect{100, 120, 140, 200}, 128);
    settings(90, 10, 20);
    EXPECT_EQ(HistogramAutoAdjust(obj), 1);
    EXPECT_EQ(bytes(), (std::array<int, 4>{0, 90, 50, 10})) << "ten passes on the upper side";
    EXPECT_EQ((**obj).rect, (Rect{40, 40, 80, 120})) << "the rectangle is put back";

    RgnHandle empty = NewRgn();
    (**obj).kind = kKindRGN;
    (**obj).maskRgn = HandleToId(reinterpret_cast<Handle>(empty));
    settings(90, 10, 20);
    HistogramAutoAdjust(obj);
    EXPECT_EQ(bytes(), (std::array<int, 4>{0, 90, 20, 10})) << "no pixel: nothing changes";
    (**obj).maskRgn = 0;
    DisposeRgn(empty);
}

} // namespace
} // namespace q7n::params
