// The flexible-PCB panel, headless and driven by its controls over generated wiring in the live
// frame: the window proposed from the wiring's period for an object without a stamp (and none for a
// stamped object or a picture without a clear period), OK that writes object and stamp, Cancel that
// writes nothing (and toggles the debug view with J and L held), the trial with and without Option,
// the machine without the check, and the magnifier following the mouse.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QObject>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "checks/measure/flexi_fft.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/flexi_stamp.h"
#include "checks/measure/panels/flexi_panel.h"
#include "checks/measure/tests/flexi_wiring.h"
#include "checks/measure/tests/shown_main_window.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/controller_flags.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/panels/tests/panels_test_support.h"

namespace flexi_panel_test {

using namespace q7n;
using measure::FlexiPCBPanel;

constexpr short kFrame = 320;
// The object's rectangle in the live frame: 256 pixels a side.
constexpr Rect kObjRect{32, 32, 288, 288};

// What the live frame shows.
enum class Film {
    Columns, // conductors 8 pixels wide every 16, running down the columns
    Grid,    // pads repeating both ways: no clear direction
};

class FlexiPanelTest : public test::PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        test::ensureApplication();
        qd::registerPortContexts();
        const Rect bounds{0, 0, kFrame, kFrame};
        ASSERT_EQ(NewGWorld(&frame_, 32, &bounds, nullptr, nullptr, 0), noErr);
        savedVD_ = gVDWorld;
        gVDWorld = frame_;
    }
    void TearDown() override {
        FlexiPCBPanel::release();
        input::inputState().allReleased();
        gVDWorld = savedVD_;
        DisposeGWorld(frame_);
        PackTest::TearDown();
    }

    // The live frame: the film with sensor noise, and a bright spot of 5 x 5 at (150, 150) when asked.
    void paint(Film film, bool spot = false) {
        PixMapHandle pm = GetGWorldPixMap(frame_);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = long(QDGetPixRowBytes(pm));
        std::mt19937 rng(11);
        std::normal_distribution<double> grain(0.0, 6.0);
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                const bool onX = (x % 16) < 8, onY = (y % 16) < 8;
                const bool copper = film == Film::Columns ? onX : (onX && onY);
                double v = copper ? 190 : 70;
                if (spot && x >= 150 && x < 155 && y >= 150 && y < 155) v = copper ? 250 : 240;
                UInt8* p = base + y * rowBytes + x * 4;
                p[0] = 255;
                for (int c = 1; c < 4; ++c) p[c] = UInt8(std::clamp(v + grain(rng), 0.0, 255.0));
            }
    }

    // Wiring as the camera sees it (soft edges, light noise) over the whole frame, with defects.
    void paintWiring(const std::vector<test::WiringDefect>& defects, bool bare = false) {
        test::Wiring w;
        w.width = w.height = kFrame;
        w.defects = defects;
        if (bare) {
            // No wiring and no grain: the camera's noise alone already gives the search pairs.
            w.copperLevel = w.baseLevel;
            w.noise = 0;
        }
        const cv::Mat rgb = test::drawWiring(w);
        PixMapHandle pm = GetGWorldPixMap(frame_);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = long(QDGetPixRowBytes(pm));
        for (int y = 0; y < kFrame; ++y)
            for (int x = 0; x < kFrame; ++x) {
                const cv::Vec3b v = rgb.at<cv::Vec3b>(y, x);
                UInt8* p = base + y * rowBytes + x * 4;
                p[0] = 255;
                p[1] = v[0];
                p[2] = v[1];
                p[3] = v[2];
            }
    }

    // A kind-135 object of side A with the given parameters.
    static OBJ** flexi(SInt16 stampNo = 0, SInt16 w = 30, SInt16 h = 20) {
        SideScope scope(kSideA);
        OBJ** o = newObj();
        (**o).kind = kKindFLXD;
        (**o).rect = kObjRect;
        (**o).flags |= kObjFlagZoomed;
        (**o).stampNo = stampNo;
        setParams(o, w, h, -3, 4, 20);
        return o;
    }
    static void setParams(OBJ** o, SInt16 w, SInt16 h, SInt8 black, SInt8 white, UInt8 blackEx) {
        obj::set<SInt16>(o, kObjFlexiIntegralW, w);
        obj::set<SInt16>(o, kObjFlexiIntegralH, h);
        obj::set<SInt8>(o, kObjFlexiBlack, black);
        obj::set<SInt8>(o, kObjFlexiWhite, white);
        obj::set<UInt8>(o, kObjFlexiBlackEx, blackEx);
    }
    static std::vector<UInt8> record(OBJ** o) {
        const auto* p = reinterpret_cast<const UInt8*>(*o);
        return std::vector<UInt8>(p, p + sizeof(OBJ));
    }

    // Opens the panel on the object; act runs inside its modal run and ends it.
    static int runOn(OBJ** o, std::function<void(FlexiPCBPanel&)> act) {
        QObject owner;
        test::whenReady(&owner, [act = std::move(act)] {
            FlexiPCBPanel* p = FlexiPCBPanel::shared();
            if (!p || !p->isWindowVisible()) return false;
            act(*p);
            return true;
        });
        return Open_FlexiPCB_Win(o);
    }
    static void press(FlexiPCBPanel& p, SInt32 tag) {
        auto* b = test::byTag<QAbstractButton>(p.window(), tag);
        ASSERT_NE(b, nullptr) << tag;
        b->click();
    }
    static void type(FlexiPCBPanel& p, SInt32 tag, double v) {
        auto* box = test::byTag<QDoubleSpinBox>(p.window(), tag);
        ASSERT_NE(box, nullptr) << tag;
        box->setValue(v);
    }
    static QDoubleSpinBox* box(FlexiPCBPanel& p, SInt32 tag) {
        return test::byTag<QDoubleSpinBox>(p.window(), tag);
    }
    static bool blue(FlexiPCBPanel& p, SInt32 tag) {
        QDoubleSpinBox* b = box(p, tag);
        return b && b->palette().color(QPalette::Text) == QColor(Qt::blue);
    }

    // The controller's object image (the panel holds it while it is open).
    static cv::Mat objectImage() {
        const vImage_Buffer& b = measure::FlexiPCB::sharedController()->myVim.b;
        return cv::Mat(int(b.height), int(b.width), CV_8UC4, b.data, b.rowBytes).clone();
    }
    // The pixels of a class preview that show the bright class (white at half strength over the
    // object image) and the dark class (black at half strength).
    struct Classes {
        int bright = 0, dark = 0;
    };
    static Classes classes(const cv::Mat& shown, const cv::Mat& object) {
        Classes n;
        for (int y = 0; y < shown.rows; ++y)
            for (int x = 0; x < shown.cols; ++x) {
                const cv::Vec4b s = shown.at<cv::Vec4b>(y, x), u = object.at<cv::Vec4b>(y, x);
                bool dark = true, bright = true;
                for (int c = 1; c < 4; ++c) {
                    const int under = (u[c] * 127 + 127) / 255;
                    dark = dark && s[c] == under;
                    bright = bright && s[c] == 128 + under;
                }
                n.dark += dark;
                n.bright += bright;
            }
        return n;
    }

    GWorldPtr frame_ = nullptr;
    GWorldPtr savedVD_ = nullptr;
};

// Opening an object without a stamp over conductors of a 16-pixel period proposes a window half a
// period across them and 64 along them, marked blue; a picture without one clear direction, or a
// stamped object, keeps the values read. Nothing reaches the object before OK.
TEST_F(FlexiPanelTest, WindowProposedFromThePeriod) {
    struct Case {
        const char* name;
        Film film;
        bool stamped;
        double w, h;
        bool wBlue;
    };
    const Case cases[] = {
        {"conductors, no stamp", Film::Columns, false, 8, 64, true},
        {"pads both ways, no stamp", Film::Grid, false, 30, 20, false},
        {"conductors, stamped", Film::Columns, true, 11, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint(c.film);
        OBJ** stamp = nullptr;
        if (c.stamped) {
            stamp = makeStamp(c.name, {0, 0, 256, 256}, kKindFLXD);
            setParams(stamp, 11, 13, 1, 2, 3);
        }
        OBJ** o = flexi(stamp ? (**stamp).stampNo : 0);
        const std::vector<UInt8> before = record(o);
        double w = -1, h = -1;
        bool wBlue = false, hBlue = true;
        std::string wColour;
        const int result = runOn(o, [&](FlexiPCBPanel& p) {
            w = box(p, measure::kFlexiTagIntegralW)->value();
            h = box(p, measure::kFlexiTagIntegralH)->value();
            wBlue = blue(p, measure::kFlexiTagIntegralW);
            hBlue = blue(p, measure::kFlexiTagIntegralH);
            wColour = p.text(measure::kFlexiIntegralWColorKey);
            EXPECT_FALSE(box(p, measure::kFlexiTagContrast)->isEnabled());
            EXPECT_DOUBLE_EQ(p.number(measure::kFlexiContrastKey), 1.0);
            press(p, measure::kFlexiTagCancel);
        });
        EXPECT_EQ(result, 2);
        EXPECT_DOUBLE_EQ(w, c.w);
        EXPECT_DOUBLE_EQ(h, c.h);
        EXPECT_EQ(wBlue, c.wBlue);
        EXPECT_FALSE(hBlue);
        EXPECT_EQ(wColour, c.wBlue ? "blue" : "black");
        EXPECT_EQ(record(o), before) << "Cancel writes nothing";
        EXPECT_EQ(measure::FlexiPCB::sharedController()->myVim.b.data, nullptr)
            << "the image goes with the run";
        EXPECT_FALSE(measure::FlexiPCB::sharedController()->haveResultFFT);
    }
}

// OK writes the values shown, rounded, to the object and to its stamp; an object without a stamp
// gets its own, and the program counts one change.
TEST_F(FlexiPanelTest, OKWritesObjectAndStamp) {
    paint(Film::Grid);
    for (const bool stamped : {true, false}) {
        SCOPED_TRACE(stamped);
        OBJ** stamp = nullptr;
        if (stamped) {
            stamp = makeStamp("FLEX", {0, 0, 256, 256}, kKindFLXD);
            setParams(stamp, 40, 40, 0, 0, 0);
        }
        OBJ** o = flexi(stamp ? (**stamp).stampNo : 0);
        const short changes = upeddata;
        const int result = runOn(o, [&](FlexiPCBPanel& p) {
            type(p, measure::kFlexiTagIntegralW, 21.4);
            type(p, measure::kFlexiTagIntegralH, 33);
            type(p, measure::kFlexiTagBlack, -7);
            type(p, measure::kFlexiTagWhite, 6);
            press(p, measure::kFlexiTagOK);
        });
        EXPECT_EQ(result, 1);
        std::vector<OBJ**> written{o};
        if (stamp) written.push_back(stamp);
        for (OBJ** x : written) {
            EXPECT_EQ(obj::get<SInt16>(x, kObjFlexiIntegralW), 21);
            EXPECT_EQ(obj::get<SInt16>(x, kObjFlexiIntegralH), 33);
            EXPECT_EQ(obj::get<SInt8>(x, kObjFlexiBlack), -7);
            EXPECT_EQ(obj::get<SInt8>(x, kObjFlexiWhite), 6);
            EXPECT_EQ(obj::get<UInt8>(x, kObjFlexiBlackEx), stamped ? 0 : 20) << "BlackEx as read";
        }
        EXPECT_EQ(upeddata, changes + 1);
    }
}

// Each change shows its preview over the object on the main window, run on the control's value
// with the other side switched off: the Black preview shows no bright pixel, the White preview the
// dark ones only at the least sensitive Black. The controller's thresholds are back after each.
TEST_F(FlexiPanelTest, PreviewsOnTheControlsValues) {
    paint(Film::Columns, true);
    OBJ** o = flexi();
    test::ShownMainWindow window(Rect{0, 0, kFrame, kFrame});
    const Rect view = test::ShownMainWindow::viewOf(o);
    int black = 99, white = 99;
    bool shownAtOpening = true;
    cv::Mat object;
    // What each change showed (empty: nothing), and what the controller shows on the values the
    // change should have used.
    std::vector<cv::Mat> shown, expected;
    cv::Mat meanOnTheOldWindow, meanWithoutBlack;
    runOn(o, [&](FlexiPCBPanel& p) {
        measure::FlexiPCB* k = measure::FlexiPCB::sharedController();
        shownAtOpening = !window.blank(view);
        const int openedW = k->integralW;
        for (const auto& [tag, value] :
             {std::pair{measure::kFlexiTagBlack, -9.0}, std::pair{measure::kFlexiTagWhite, 3.0},
              std::pair{measure::kFlexiTagIntegralW, 12.0}}) {
            window.clear();
            type(p, tag, value);
            shown.push_back(window.blank(view) ? cv::Mat() : window.picture(view));
        }
        black = k->aAddBlack;
        white = k->aAddWhite;
        object = objectImage();
        const int changedW = k->integralW;
        auto previewOf = [&](int mode, int b, int w, int integralW) {
            k->aAddBlack = b;
            k->aAddWhite = w;
            k->integralW = integralW;
            window.clear();
            k->AM_BGW(nullptr, mode);
            return window.picture(view);
        };
        expected = {previewOf(measure::kFlexiPreviewClasses, -9, measure::kFlexiPreviewOff, openedW),
                    previewOf(measure::kFlexiPreviewClasses, measure::kFlexiPreviewOff, 3, openedW),
                    previewOf(measure::kFlexiPreviewMean, -9, 3, 12)};
        meanOnTheOldWindow = previewOf(measure::kFlexiPreviewMean, -9, 3, openedW);
        meanWithoutBlack = previewOf(measure::kFlexiPreviewMean, measure::kFlexiPreviewOff, 3, 12);
        k->aAddBlack = black;
        k->aAddWhite = white;
        k->integralW = changedW;
        press(p, measure::kFlexiTagCancel);
    });
    EXPECT_FALSE(shownAtOpening);
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    auto same = [](const cv::Mat& a, const cv::Mat& b) {
        return !a.empty() && a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(shown[i].empty()) << "one preview per change";
        EXPECT_TRUE(same(shown[i], expected[i]));
    }
    const Classes darkPreview = classes(shown[0], object), brightPreview = classes(shown[1], object);
    EXPECT_GT(darkPreview.dark, 0);
    EXPECT_EQ(darkPreview.bright, 0) << "no bright pixel in the dark preview";
    EXPECT_GT(brightPreview.bright, 0);
    EXPECT_LT(brightPreview.dark, darkPreview.dark / 10)
        << "Black at its least sensitive in the bright preview";
    EXPECT_FALSE(same(shown[2], meanOnTheOldWindow)) << "the local-mean preview uses the new window";
    EXPECT_FALSE(same(shown[2], meanWithoutBlack)) << "and Black: its blobs are framed";
    EXPECT_EQ(black, -9);
    EXPECT_EQ(white, 3);
}

// The BlackEx control is offered only when the FFT search finds a bright-dark pair at opening: a
// nick in a conductor with a copper splash just below it has one; an even, grainless film has none.
TEST_F(FlexiPanelTest, BlackExOnlyWithAPair) {
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair);
        std::vector<test::WiringDefect> defects;
        if (pair)
            defects = {{test::WiringDefect::Dark, cv::Rect(146, 150, 4, 4)},
                       {test::WiringDefect::Bright, cv::Rect(146, 154, 4, 4)}};
        paintWiring(defects, !pair);
        OBJ** o = flexi();
        double enabledFlag = -1;
        bool enabled = !pair;
        runOn(o, [&](FlexiPCBPanel& p) {
            enabledFlag = p.number(measure::kFlexiBlackExENKey);
            enabled = box(p, measure::kFlexiTagBlackEx)->isEnabled();
            press(p, measure::kFlexiTagCancel);
        });
        EXPECT_DOUBLE_EQ(enabledFlag, pair ? 1.0 : 0.0);
        EXPECT_EQ(enabled, pair);
    }
}

// The trial: without modifiers it judges the object like a check (result, message and block);
// with Option (and Command) it shows the FFT candidates only and leaves the object's result as it
// was. Either way the main window shows the object image over the object with the candidates
// kept framed. The run's picture is dropped at the end either way.
TEST_F(FlexiPanelTest, TestWithAndWithoutOption) {
    paint(Film::Columns, true);
    test::ShownMainWindow window(Rect{0, 0, kFrame, kFrame});
    struct Case {
        const char* name;
        bool option, command;
        bool judged;
    };
    const Case cases[] = {{"plain", false, false, true},
                          {"Option", true, false, false},
                          {"Option and Command", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = flexi();
        (**o).ngCode = 77;
        (**o).inspected = 0;
        const Rect view = test::ShownMainWindow::viewOf(o);
        window.clear();
        cv::Mat shown, object;
        runOn(o, [&](FlexiPCBPanel& p) {
            if (c.option) input::inputState().keyPressed(58);
            if (c.command) input::inputState().keyPressed(55);
            press(p, measure::kFlexiTagTest);
            input::inputState().allReleased();
            if (!window.blank(view)) shown = window.picture(view);
            object = objectImage();
            press(p, measure::kFlexiTagCancel);
        });
        ASSERT_FALSE(shown.empty()) << "the trial shows its candidates";
        ASSERT_TRUE(shown.size() == object.size());
        // Every pixel is the object's but for the frames, drawn in the kinds' pure colours.
        cv::Mat frames(shown.size(), CV_8U, cv::Scalar(0));
        for (int y = 0; y < shown.rows; ++y)
            for (int x = 0; x < shown.cols; ++x) {
                const cv::Vec4b s = shown.at<cv::Vec4b>(y, x);
                if (s == object.at<cv::Vec4b>(y, x)) continue;
                EXPECT_TRUE(s == cv::Vec4b(255, 255, 0, 0) || s == cv::Vec4b(255, 0, 0, 255) ||
                            s == cv::Vec4b(255, 255, 255, 0))
                    << x << "," << y;
                frames.at<UInt8>(y, x) = 1;
            }
        // The spot lies at (118, 118) to (123, 123) of the object image: when the trial keeps
        // candidates (every FFT search does; a judgement only when it is NG), a frame passes above
        // and below it, left and right of it; an object judged OK shows no frame.
        const int mid = 120;
        auto framedAlong = [&](int x0, int y0, int dx, int dy) {
            for (int i = 1; i <= 20; ++i)
                if (frames.at<UInt8>(y0 + i * dy, x0 + i * dx)) return true;
            return false;
        };
        if (!c.judged || (**o).ngCode == measure::kFlexiNgCode)
            EXPECT_TRUE(framedAlong(mid, 118, 0, -1) && framedAlong(mid, 122, 0, 1) &&
                        framedAlong(118, mid, -1, 0) && framedAlong(122, mid, 1, 0))
                << "the bright spot is framed";
        else
            EXPECT_EQ(cv::countNonZero(frames), 0);
        if (c.judged) {
            EXPECT_EQ((**o).inspected, 1);
            EXPECT_TRUE((**o).ngCode == measure::kFlexiOkCode || (**o).ngCode == measure::kFlexiNgCode)
                << (**o).ngCode;
        } else {
            EXPECT_EQ((**o).inspected, 0);
            EXPECT_EQ((**o).ngCode, 77);
            EXPECT_EQ((**o).pointMem, 0u);
        }
        EXPECT_EQ(measure::FlexiPCB::sharedController()->myVim.b.data, nullptr);
    }
}

// Cancel with J and L held toggles the debug view and still cancels; without them it stays.
TEST_F(FlexiPanelTest, CancelWithJAndLTogglesTheDebugView) {
    paint(Film::Grid);
    test::ScopedValue keep(gFlexiDebugView, false);
    struct Case {
        bool j, l;
        bool after;
    };
    const Case cases[] = {
        {true, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        OBJ** o = flexi();
        const std::vector<UInt8> before = record(o);
        const int result = runOn(o, [&](FlexiPCBPanel& p) {
            if (c.j) input::inputState().keyPressed(38);
            if (c.l) input::inputState().keyPressed(37);
            press(p, measure::kFlexiTagCancel);
            input::inputState().allReleased();
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(gFlexiDebugView, c.after);
        EXPECT_EQ(record(o), before);
    }
}

// The magnifier shows the main window's 32 x 32 patch about the mouse while the mouse is over the
// object inside the camera field, and nothing elsewhere.
TEST_F(FlexiPanelTest, MagnifierFollowsTheMouse) {
    paint(Film::Grid);
    const Rect board{0, 0, 300, 400};
    GWorldPtr mainPort = nullptr;
    ASSERT_EQ(NewGWorld(&mainPort, 32, &board, nullptr, nullptr, 0), noErr);
    {
        const q7n::qd::SavedGWorld saved(mainPort);
        const RGBColor grey{0x4000, 0x4000, 0x4000}, red{0xFFFF, 0, 0};
        RGBForeColor(&grey);
        PaintRect(&board);
        RGBForeColor(&red);
        const Rect patch{140, 190, 160, 210};
        PaintRect(&patch);
    }
    test::ScopedValue<WindowRef> keepMain(gMainWin, ui::newWindow(Rect{100, 100, 400, 500}));
    hooks::Hooks<qd::MainWindowHooks>::Scoped keepWindowHooks;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> keepWindowHooksPort{q7n::qd::gMainWindowPort,
                                                                        q7n::qd::gMainWindowPort};
    qd::gMainWindowPort = qd::MainWindowPort{gMainWin, mainPort};
    test::ScopedLiveView keepZoom{Rect{0, 0, 300, 400}};
    OBJ** o = flexi();
    (**o).viewRect = Rect{100, 150, 200, 250};
    struct Case {
        const char* name;
        Point mouse;
        bool shown;
    };
    const Case cases[] = {
        {"over the object", Point{150, 200}, true},
        {"outside the object", Point{50, 60}, false},
        {"back over it", Point{151, 201}, true},
        {"in the field's edge", Point{299, 200}, false},
    };
    std::vector<std::pair<bool, QRgb>> seen;
    runOn(o, [&](FlexiPCBPanel& p) {
        for (const Case& c : cases) {
            input::inputState().mouseMoved(c.mouse);
            p.timerJob();
            const QPixmap pixmap = p.imageView()->pixmap();
            const QImage image = pixmap.toImage();
            seen.emplace_back(!pixmap.isNull(), image.isNull() ? 0 : image.pixel(16, 16));
        }
        press(p, measure::kFlexiTagCancel);
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(seen[i].first, cases[i].shown);
        if (cases[i].shown) {
            EXPECT_EQ(seen[i].second, qRgb(255, 0, 0)) << "the patch's centre is the mouse's place";
        }
    }
    ui::disposeWindow(gMainWin);
    DisposeGWorld(mainPort);
}

// On the machine without the check the panel does not open.
TEST_F(FlexiPanelTest, NotOnTheGatedMachine) {
    paint(Film::Grid);
    OBJ** o = flexi();
    test::ScopedValue machine(gMMCBIs198_RGB, SInt32(1));
    bool opened = false;
    QObject owner;
    test::whenReady(&owner, [&] {
        FlexiPCBPanel* p = FlexiPCBPanel::shared();
        if (!p || !p->isWindowVisible()) return false;
        opened = true;
        press(*p, measure::kFlexiTagCancel);
        return true;
    });
    EXPECT_EQ(Open_FlexiPCB_Win(o), 0);
    EXPECT_FALSE(opened);
}

} // namespace flexi_panel_test
