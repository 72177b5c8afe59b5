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

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checks/measure/flexi_fft.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/flexi_stamp.h"
#include "checks/measure/panels/flexi_panel.h"
#include "checks/measure/tests/flexi_wiring.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/controller_flags.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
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
        measure::flexiPCBHooks().displayResult = [this](const measure::FlexiCandidates& c, vImage_Buffer&) {
            ++shows_;
            lastShown_ = c;
            const measure::FlexiPCB* k = measure::FlexiPCB::sharedController();
            seen_.push_back({k->aAddBlack, k->aAddWhite, k->integralW});
        };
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

    hooks::Hooks<measure::FlexiPCBHooks>::Scoped keepHooks_;
    GWorldPtr frame_ = nullptr;
    GWorldPtr savedVD_ = nullptr;
    int shows_ = 0;
    measure::FlexiCandidates lastShown_;
    // The controller's thresholds and window as each display saw them.
    struct Seen {
        int black, white, integralW;
    };
    std::vector<Seen> seen_;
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

// The previews run on the control's value with the other side switched off (Black shows only dark
// pixels, White only bright ones), and the controller's thresholds are back after each.
TEST_F(FlexiPanelTest, PreviewsOnTheControlsValues) {
    paint(Film::Columns, true);
    OBJ** o = flexi();
    int black = 99, white = 99;
    std::size_t shownAfterOpening = 99;
    runOn(o, [&](FlexiPCBPanel& p) {
        shownAfterOpening = seen_.size();
        type(p, measure::kFlexiTagBlack, -9);
        type(p, measure::kFlexiTagWhite, 3);
        type(p, measure::kFlexiTagIntegralW, 12);
        black = measure::FlexiPCB::sharedController()->aAddBlack;
        white = measure::FlexiPCB::sharedController()->aAddWhite;
        press(p, measure::kFlexiTagCancel);
    });
    EXPECT_EQ(shownAfterOpening, 0u);
    ASSERT_EQ(seen_.size(), 3u) << "one preview per change";
    EXPECT_EQ(seen_[0].black, -9);
    EXPECT_EQ(seen_[0].white, measure::kFlexiPreviewOff) << "no bright pixel in the dark preview";
    EXPECT_EQ(seen_[1].black, measure::kFlexiPreviewOff);
    EXPECT_EQ(seen_[1].white, 3);
    EXPECT_EQ(seen_[2].black, -9) << "the local-mean preview uses both";
    EXPECT_EQ(seen_[2].white, 3);
    EXPECT_EQ(seen_[2].integralW, 12);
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
// was. The run's picture is dropped at the end either way.
TEST_F(FlexiPanelTest, TestWithAndWithoutOption) {
    paint(Film::Columns, true);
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
        shows_ = 0;
        runOn(o, [&](FlexiPCBPanel& p) {
            if (c.option) input::inputState().keyPressed(58);
            if (c.command) input::inputState().keyPressed(55);
            press(p, measure::kFlexiTagTest);
            input::inputState().allReleased();
            press(p, measure::kFlexiTagCancel);
        });
        EXPECT_EQ(shows_, 1) << "the trial shows its candidates";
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
        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedPort, &savedDevice);
        SetGWorld(mainPort, nullptr);
        const RGBColor grey{0x4000, 0x4000, 0x4000}, red{0xFFFF, 0, 0};
        RGBForeColor(&grey);
        PaintRect(&board);
        RGBForeColor(&red);
        const Rect patch{140, 190, 160, 210};
        PaintRect(&patch);
        SetGWorld(savedPort, savedDevice);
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
