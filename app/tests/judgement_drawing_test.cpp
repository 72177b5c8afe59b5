// What the checks draw as they judge, in the started application: the demo board's program judged
// on the fields the simulated camera serves, the clock faked. In analysis the overlay over the live
// view holds the found frame and the trials, and a press on the main window's button 2 during a
// trial breaks the check off; outside it the main window's port holds each judged object's frame
// in its result colour and the score text of an NG one.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/tests/demo_fields.h"
#include "app/tests/started_application_fixture.h"
#include "editor/boardview/panels/analysis_overlay.h"
#include "inspection/analysis_display.h"
#include "inspection/diff_cell_drawing.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/markers/marker_record.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "sim/demo/demo.h"
#include "ui/panels/overlay_window.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

// The trial display's mode in analysis.
constexpr std::size_t kPrefAnalysisShowMode = 72;

struct Colour {
    int a = 0, r = 0, g = 0, b = 0;
};

// A pixel of a 32-bit port (A, R, G, B bytes) at window coordinates.
Colour portPixel(CGrafPtr port, int h, int v) {
    PixMapHandle pm = GetPortPixMap(port);
    const Rect b = (**pm).bounds;
    if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) +
                    long(v - b.top) * GetPixRowBytes(pm) + long(h - b.left) * 4;
    return Colour{p[0], p[1], p[2], p[3]};
}

// A pixel of a world (16-bit 1-5-5-5 big-endian or 32-bit A, R, G, B), counted from its top-left.
Colour worldPixel(GWorldPtr world, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    if (x < 0 || y < 0 || x >= b.right - b.left || y >= b.bottom - b.top) return {};
    const auto* row =
        reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) + long(y) * GetPixRowBytes(pm);
    if ((**pm).pixelSize == 32) return Colour{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    const int w = (row[2 * x] << 8) | row[2 * x + 1];
    auto wide = [](int five) { return (five << 3) | (five >> 2); };
    return Colour{255, wide((w >> 10) & 31), wide((w >> 5) & 31), wide(w & 31)};
}

bool isRed(Colour c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}
bool isBlue(Colour c) {
    return c.b > 200 && c.r < 60 && c.g < 60;
}

// True when a pixel of the colour lies within 1 pixel of every edge's middle of r.
template <class Pick> bool framedAround(const Rect& r, Pick pixelIs) {
    const int midH = (r.left + r.right) / 2, midV = (r.top + r.bottom) / 2;
    const struct {
        int h, v, dh, dv;
    } edges[] = {
        {midH, r.top, 0, 1}, {midH, r.bottom - 1, 0, 1}, {r.left, midV, 1, 0}, {r.right - 1, midV, 1, 0}};
    for (const auto& e : edges) {
        bool found = false;
        for (int d = -1; d <= 1 && !found; ++d) found = pixelIs(e.h + d * e.dh, e.v + d * e.dv);
        if (!found) return false;
    }
    return true;
}

// What the overlay shows now, read as the screen would show it.
QImage overlayNow() {
    QWidget* w = ui::overlayWidget(boardview::analysisOverlay().window());
    return w ? w->grab().toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

// Watches the analysis after the overlay has drawn each step (it registers after the
// application's display, so it is told each step once the overlay has held it).
struct AnalysisWatch : inspection::AnalysisDisplay {
    struct Found {
        Rect found;
        std::uint32_t heldTicks;
        bool framed;
    };
    std::vector<Found> found;
    std::uint32_t placedAt = 0;
    int trials = 0;
    int placed = 0;
    // Trials that showed the red spectra: their value written in one of its result colours.
    int trialsWithSpectra = 0;
    int debugCells = 0, cellsCounted = 0, cellsFramed = 0;
    QImage lastTrialShown;
    int trialsWithCellColours = 0;
    std::function<void()> onPlaced;

    void placeOverlay() override {
        placedAt = time::ticks();
        ++placed;
        if (onPlaced) onPlaced();
    }
    // The demo's objects search coarsely: each picture's found place is shown as a found frame.
    void showFoundFrame(Rect r, short, unsigned long) override { sawFound(r); }
    void showSearchPlace(Rect r, unsigned long) override { sawFound(r); }
    void sawFound(Rect r) {
        const QImage shown = overlayNow();
        const Rect tv = tvRect;
        // The frame is green at half strength with curved corners: its edges' middles are on it.
        const bool framed = !shown.isNull() && framedAround(r, [&](int h, int v) {
            const QRgb p = shown.pixel(h - tv.left, v - tv.top);
            return qAlpha(p) > 60 && qGreen(p) > 60 && qRed(p) < 30 && qBlue(p) < 30;
        });
        found.push_back(Found{r, time::ticks() - placedAt, framed});
    }
    bool showTrial(OBJ** obj, GWorldPtr capture, GWorldPtr, Rect rect, DiffCell* cells, long,
                   unsigned long) override {
        ++trials;
        const QImage shown = overlayNow();
        lastTrialShown = shown;
        if (shown.isNull()) return false;
        Rect v = rect;
        RectToViewRect(&v, obj);
        OffsetRect(&v, short(-tvRect.left), short(-tvRect.top));
        // The spectrum view writes its value in the middle of the rectangle in the colour of its
        // verdict (below similarity, below peak, below volume, good), at full strength.
        const QRgb valueColours[] = {qRgb(0xBD, 0x60, 0), qRgb(255, 0, 255), qRgb(255, 255, 0),
                                     qRgb(0, 255, 0)};
        int valuePixels = 0;
        const int vw = v.right - v.left, vh = v.bottom - v.top;
        for (int y = std::max(v.top + vh / 4, 0); y < std::min(v.bottom - vh / 4, shown.height()); ++y)
            for (int x = std::max(v.left + vw / 8, 0); x < std::min(v.right - vw / 8, shown.width()); ++x)
                for (QRgb c : valueColours)
                    if (shown.pixel(x, y) == c) ++valuePixels;
        if (valuePixels > 5) ++trialsWithSpectra;
        if (!cells || !cells->captureRGB) return false;
        // Each cell painted in its capture colour at 0.8 over the capture shown under it.
        const double scale = inspection::analysisCellScale(inspection::viewZoomState().zoomState,
                                                           (**obj).flags & kObjFlagZoomed);
        int matching = 0, counted = 0;
        for (SInt32 i = 0; i < cells->count; ++i) {
            if (cells->reject[i]) continue;
            const Rect c = inspection::cellViewRect(*cells, i, v, scale);
            const int h = (c.left + c.right) / 2, vv = (c.top + c.bottom) / 2;
            const QRgb p = shown.pixel(h, vv);
            const Colour under = worldPixel(capture, h - v.left, vv - v.top);
            const SInt32* rgb = cells->captureRGB + 3 * i;
            auto mix = [](SInt32 cell, int below) { return int(0.8 * ((cell & 0xFFFF) >> 8) + 0.2 * below); };
            const int want[3] = {mix(rgb[0], under.r), mix(rgb[1], under.g), mix(rgb[2], under.b)};
            ++counted;
            if (std::abs(qRed(p) - want[0]) < 8 && std::abs(qGreen(p) - want[1]) < 8 &&
                std::abs(qBlue(p) - want[2]) < 8 && qAlpha(p) == 255)
                ++matching;
        }
        if (counted > 0 && matching == counted) ++trialsWithCellColours;
        return false;
    }
    // The cell grid drawn over the best trial: the left edge of each cell's frame changed from what
    // the last trial showed.
    void drawDebugCells(OBJ** obj, Rect best, DiffCell* cells) override {
        ++debugCells;
        const QImage shown = overlayNow();
        if (shown.isNull() || lastTrialShown.isNull() || !cells) return;
        Rect v = best;
        RectToViewRect(&v, obj);
        OffsetRect(&v, short(-tvRect.left), short(-tvRect.top));
        const double scale = inspection::analysisCellScale(inspection::viewZoomState().zoomState,
                                                           (**obj).flags & kObjFlagZoomed);
        for (SInt32 i = 0; i < cells->count; ++i) {
            if (cells->reject[i]) continue;
            const Rect c = inspection::cellViewRect(*cells, i, v, scale);
            const int h = c.left, y = (c.top + c.bottom) / 2;
            ++cellsCounted;
            if (shown.pixel(h, y) != lastTrialShown.pixel(h, y)) ++cellsFramed;
        }
    }
};

class JudgementDrawing : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        // A new machine's preference record, as the demo's file holds it.
        ASSERT_EQ(gPreH, nullptr);
        ASSERT_TRUE(newMachineWithDemoProgram(board, nominal));
        // The demo's views are the live view of the main window's VGA layout.
        ASSERT_EQ(std::memcmp(&tvRect, &kDemoTv, sizeof(Rect)), 0);
        port = GetWindowPort(gMainWin);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ((**GetPortPixMap(port)).pixelSize, 32);
        input.emplace();
    }
    void releaseRunState() override {
        input.reset();
        inspection::stopShowingAnalysisIn(&watch);
        boardview::analysisOverlay().close();
        Analysis = 0;
        myConfig[kConfigHiSpeed] = savedHiSpeed_;
        for (long s = 0; s < 3; ++s) {
            SideScope scope(s);
            clearObjHiSpeed();
        }
        ClearGroupID();
        resetMarkerTable();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // Each field of the board as the camera serves it where the markers put it, every part judged
    // as the run judges it, through the main window; the parts' objects by name.
    std::map<std::string, OBJ**> judge(
        const cv::Mat& picture, const std::function<void(OBJ**, Boolean)>& after = [](OBJ**, Boolean) {},
        const std::function<void(OBJ**)>& before = [](OBJ**) {}) {
        std::map<std::string, OBJ**> byName;
        judgeDemoFields(
            board, picture,
            [&](OBJ** o, const DemoPart& part, Boolean ok) {
                byName[part.name] = o;
                after(o, ok);
            },
            before);
        return byName;
    }

    // The object's rectangle in the main window.
    static Rect viewOf(OBJ** o) {
        Rect r = (**o).rect;
        RectToViewRect(&r, o);
        return r;
    }
    bool framedIn(OBJ** o, bool (*is)(Colour)) const {
        return framedAround(viewOf(o), [&](int h, int v) { return is(portPixel(port, h, v)); });
    }
    // Red pixels of a score text where its pen starts (left + 2, baseline top + 11).
    int scoreTextPixels(OBJ** o) const {
        const Rect v = viewOf(o);
        int red = 0;
        for (int y = v.top + 3; y <= v.top + 11; ++y)
            for (int x = v.left + 2; x < std::min<int>(v.left + 26, v.right - 1); ++x)
                if (isRed(portPixel(port, x, y))) ++red;
        return red;
    }
    std::set<std::string> faulty() const {
        std::set<std::string> names;
        for (const DemoPart* p : faultyParts(board)) names.insert(p->name);
        return names;
    }

    static constexpr Rect kDemoTv{20, 20, 500, 660};
    // The clock and the input as the test scripts them, taken over once the application has started.
    std::optional<ScriptedInput> input;
    DemoBoard board = demoBoard();
    cv::Mat nominal = drawBoard(board, BoardForm::Nominal);
    CGrafPtr port = nullptr;
    AnalysisWatch watch;
    SInt32 savedHiSpeed_ = myConfig[kConfigHiSpeed];
};

// In analysis, with the cell colours asked for, each trial shows its cells' colours over the
// object's view rectangle on the overlay.
TEST_F(JudgementDrawing, InAnalysisTheOverlayShowsEachTrialsCellColours) {
    inspection::showAnalysisIn(&watch);
    prefs::write<SInt16>(kPrefAnalysisShowMode, 1);
    Analysis = 1;
    judge(drawBoard(board, BoardForm::Defective));
    ASSERT_NE(boardview::analysisOverlay().window(), nullptr);
    EXPECT_EQ(watch.placed, int(board.parts.size()));
    ASSERT_GT(watch.trials, 0);
    EXPECT_EQ(watch.trialsWithCellColours, watch.trials);
    EXPECT_EQ(watch.trialsWithSpectra, 0);
}

// The found frame of an analysis, as a check hands it to the displays the application
// registered: green at half strength over the found rectangle on the overlay (each edge within a
// pixel), nothing inside, and the call returns once its 30 ticks have passed.
TEST_F(JudgementDrawing, AFoundFrameLiesOnTheFoundRectangleForItsTicks) {
    const struct {
        const char* part;
        short angle;
    } cases[] = {{"R1", 0}, {"C2", 0}, {"R1", 2}, {"U4", -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.angle));
        const DemoPart* part = nullptr;
        for (const DemoPart& p : board.parts)
            if (p.name == c.part) part = &p;
        ASSERT_NE(part, nullptr);
        const Rect found = partFrame(board, *part);
        inspection::analysis::placeOverlay();
        const std::uint32_t start = time::ticks();
        inspection::analysis::showFoundFrame(found, c.angle, 30);
        EXPECT_EQ(time::ticks() - start, 30u);
        const QImage shown = overlayNow();
        ASSERT_FALSE(shown.isNull());
        auto at = [&](int h, int v) { return shown.pixel(h - tvRect.left, v - tvRect.top); };
        EXPECT_TRUE(framedAround(found, [&](int h, int v) {
            const QRgb p = at(h, v);
            return qAlpha(p) > 60 && qGreen(p) > 60 && qRed(p) < 30 && qBlue(p) < 30;
        }));
        EXPECT_EQ(qAlpha(at((found.left + found.right) / 2, (found.top + found.bottom) / 2)), 0);
        EXPECT_EQ(qAlpha(at(found.left - 3, found.top - 3)), 0);
    }
}

// A place of the coarse search is framed as a found frame is and shows the live view under it
// inverted, for its ticks; the view around it stays uncovered.
TEST_F(JudgementDrawing, ASearchPlaceIsFramedOverTheLiveViewInverted) {
    {
        // The live view as the main window's port holds it: a gradient, so each pixel is its own.
        const qd::SavedPort saved(port);
        PixMapHandle pm = GetPortPixMap(port);
        const Rect b = (**pm).bounds;
        for (int v = tvRect.top; v < tvRect.bottom; ++v) {
            auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + long(v - b.top) * GetPixRowBytes(pm);
            for (int h = tvRect.left; h < tvRect.right; ++h) {
                UInt8* p = row + 4 * (h - b.left);
                p[0] = 255;
                p[1] = UInt8(h * 3);
                p[2] = UInt8(v * 5);
                p[3] = UInt8((h + v) * 2);
            }
        }
    }
    const Rect places[] = {{100, 120, 140, 200},
                           {tvRect.top, tvRect.left, short(tvRect.top + 30), short(tvRect.left + 50)}};
    for (const Rect& place : places) {
        SCOPED_TRACE(std::to_string(place.left) + "," + std::to_string(place.top));
        inspection::analysis::placeOverlay();
        const std::uint32_t start = time::ticks();
        inspection::analysis::showSearchPlace(place, 30);
        EXPECT_EQ(time::ticks() - start, 30u);
        const QImage shown = overlayNow();
        ASSERT_FALSE(shown.isNull());
        auto at = [&](int h, int v) { return shown.pixel(h - tvRect.left, v - tvRect.top); };
        EXPECT_TRUE(
            framedAround(place, [&](int h, int v) { return qGreen(at(h, v)) > 60 && qRed(at(h, v)) < 200; }));
        int inverted = 0, counted = 0;
        for (int v = place.top + 3; v < place.bottom - 3; v += 3)
            for (int h = place.left + 3; h < place.right - 3; h += 3) {
                const QRgb p = at(h, v);
                const Colour below = portPixel(port, h, v);
                ++counted;
                if (qAlpha(p) == 255 && qRed(p) == 255 - below.r && qGreen(p) == 255 - below.g &&
                    qBlue(p) == 255 - below.b)
                    ++inverted;
            }
        EXPECT_GT(counted, 0);
        EXPECT_EQ(inverted, counted);
        EXPECT_EQ(qAlpha(at(place.right + 3, place.bottom + 3)), 0);
    }
}

// The stamp debugger's analysis of one object (the filter panel's analysis) draws the cell grid
// over the best trial on the overlay once the object is judged.
TEST_F(JudgementDrawing, TheStampDebuggersAnalysisDrawsTheCellGridOverTheBestTrial) {
    inspection::showAnalysisIn(&watch);
    // The trials show the picture beside the capture, without their cells.
    prefs::write<SInt16>(kPrefAnalysisShowMode, 0);
    const ScopedValue<int> fromDebugger(analyzeFromVuzo, 1);
    const std::string name = board.parts.front().name;
    judge(
        drawBoard(board, BoardForm::Good), [](OBJ**, Boolean) {}, [&](OBJ**) {});
    ASSERT_GT(watch.debugCells, 0);
    ASSERT_GT(watch.cellsCounted, 0);
    EXPECT_GE(watch.cellsFramed * 10, watch.cellsCounted * 9)
        << watch.cellsFramed << " of " << watch.cellsCounted;
}

// A press on button 2 while a trial is held breaks the check off: it answers false and leaves the
// object unjudged.
TEST_F(JudgementDrawing, APressOnButtonTwoDuringATrialBreaksTheCheckOff) {
    inspection::showAnalysisIn(&watch);
    Analysis = 1;
    Rect button{};
    app::getButtonRect(2, &button);
    Point at{short((button.top + button.bottom) / 2), short((button.left + button.right) / 2)};
    {
        const qd::SavedPort saved(port);
        LocalToGlobal(&at);
    }
    bool pressed = false;
    // The press comes a tick into the first check, while its first trial is held.
    watch.onPlaced = [&] {
        if (pressed) return;
        pressed = true;
        input->at(input->elapsed() + 1, [at](input::InputFeed& f) {
            f.mouseMoved(at);
            f.buttonPressed(at);
        });
    };
    std::vector<std::pair<OBJ**, Boolean>> answers;
    judge(drawBoard(board, BoardForm::Good), [&](OBJ** o, Boolean ok) { answers.emplace_back(o, ok); });
    ASSERT_TRUE(pressed);
    ASSERT_FALSE(answers.empty());
    EXPECT_FALSE(answers.front().second);
    EXPECT_EQ((**answers.front().first).inspected, 0);
    // The next objects are judged as before.
    ASSERT_GT(answers.size(), 1u);
    EXPECT_TRUE(answers.back().second);
    EXPECT_EQ((**answers.back().first).inspected, 1);
}

// The break poll of a check in analysis mode 1: the button held on the main window's button 2
// breaks off, held elsewhere or outside that mode it does not.
TEST_F(JudgementDrawing, TheBreakPollAnswersAPressOnButtonTwoInAnalysisModeOne) {
    auto centreOf = [&](short button) {
        Rect r{};
        app::getButtonRect(button, &r);
        Point at{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
        const qd::SavedPort saved(port);
        LocalToGlobal(&at);
        return at;
    };
    const struct {
        short analysis, button;
        bool breaks;
    } cases[] = {{1, 2, true}, {1, app::kButtonMove, false}, {0, 2, false}, {2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.analysis) + " " + std::to_string(c.button));
        Analysis = c.analysis;
        const Point at = centreOf(c.button);
        input::inputState().mouseMoved(at);
        input::inputState().buttonPressed(at);
        input->tick(10); // past the poll's spacing
        EXPECT_EQ(inspectBreak(gMainWin) != 0, c.breaks);
        input::inputState().buttonReleased(at);
        input::inputState().flushButtonEvents();
    }
}

// Outside analysis the defective board leaves each NG part framed red with its red score text,
// each good one framed blue, none where the object asks for no result frame; in high-speed mode
// the ordinary check frames nothing and writes no score text, and behind the global view it
// frames nothing.
TEST_F(JudgementDrawing, OutsideAnalysisTheMainWindowFramesEachResult) {
    const std::set<std::string> ng = faulty();
    ASSERT_FALSE(ng.empty());
    const cv::Mat defective = drawBoard(board, BoardForm::Defective);
    struct Seen {
        bool red, blue;
        int text;
    };
    auto judgeAndSee = [&](const std::set<std::string>& unframed) {
        std::map<std::string, Seen> seen;
        // Each object is read right after its judgement, before a neighbour's frame can cross it.
        std::map<OBJ**, std::string> names;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            const std::string name = board.parts[names.size()].name;
            names[o] = name;
            obj::set<UInt8>(o, obj::judge::kRunFlags,
                            unframed.count(name) ? obj::judge::kRunFlagNoResultFrame : 0);
        }
        // The score text is what the judgement adds to the red where its pen starts (a neighbour's
        // frame may lie there already).
        int redBefore = 0;
        judge(
            defective,
            [&](OBJ** o, Boolean) {
                seen[names[o]] =
                    Seen{framedIn(o, isRed), framedIn(o, isBlue), scoreTextPixels(o) - redBefore};
            },
            [&](OBJ** o) { redBefore = scoreTextPixels(o); });
        return seen;
    };

    // The main window's live view cleared to black before each board.
    auto clearView = [&] {
        const qd::SavedPort saved(port);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&tvRect);
    };
    clearView();
    const std::string noFrame = board.parts.front().name;
    const std::map<std::string, Seen> seen = judgeAndSee({noFrame});
    for (const DemoPart& p : board.parts) {
        SCOPED_TRACE(p.name);
        const Seen& s = seen.at(p.name);
        if (p.name == noFrame) {
            EXPECT_FALSE(s.red || s.blue);
        } else if (ng.count(p.name)) {
            EXPECT_TRUE(s.red);
            EXPECT_GT(s.text, 5);
        } else {
            EXPECT_TRUE(s.blue);
            EXPECT_FALSE(s.red);
            EXPECT_EQ(s.text, 0);
        }
    }

    myConfig[kConfigHiSpeed] = 1;
    clearView();
    for (const auto& [name, s] : judgeAndSee({})) {
        EXPECT_FALSE(s.red || s.blue) << name;
        EXPECT_EQ(s.text, 0) << name;
    }

    // Behind the global view no result is framed either.
    myConfig[kConfigHiSpeed] = 0;
    const ScopedValue<bool> globalViewShown(gGlobalViewShown, true);
    clearView();
    for (const auto& [name, s] : judgeAndSee({})) EXPECT_FALSE(s.red || s.blue) << name;
}

// A fillet object on a dark field whose red slopes lie along both sides of its rectangle, taught
// on the bright fillet, judged by the fillet check in the main window: good framed blue, a field
// without the fillet NG framed red with its score text, in high-speed mode only the red frame;
// in analysis its found frame lies on the overlay over the place it was found.
TEST_F(JudgementDrawing, TheFilletCheckFramesItsResultsAndItsFoundPlace) {
    const Rect bounds{0, 0, 120, 120}, rect{60, 60, 92, 92};
    GWorldPtr field = nullptr;
    ASSERT_EQ(NewGWorld(&field, 32, &bounds, nullptr, nullptr, 0), noErr);
    auto paint = [&](int red) {
        PixMapHandle pm = GetGWorldPixMap(field);
        for (int v = 0; v < 120; ++v) {
            auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + v * GetPixRowBytes(pm);
            for (int h = 0; h < 120; ++h) {
                const bool inside =
                    v >= rect.top && v < rect.top + 32 && h >= rect.left && h < rect.left + 32;
                const int x = h - rect.left;
                const bool slope = inside && (x < 8 || x >= 24);
                const bool pad = inside && !slope && ((x / 2 + v / 3) % 2 == 0);
                const UInt8 grey = pad ? 90 : 20;
                UInt8* p = row + 4 * h;
                p[0] = 0;
                p[1] = UInt8(slope ? red * (x < 8 ? x + 1 : 32 - x) / 8 : grey);
                p[2] = p[3] = grey;
            }
        }
    };
    paint(255);
    OBJ** o = newObj();
    (**o).kind = 0;
    (**o).rect = rect;
    (**o).flags = 1u << 9; // judged on the red world
    obj::setPicSlot(o, 0, GWorld2PicHandle(field, &rect));
    (**o).picNum = 1;
    const ScopedValue<SInt32> passMark(myConfig[0], 80);
    prefs::write<SInt32>(kPrefFindLevelSize, 6);
    prefs::write<SInt32>(kPrefFindAreaScale, 2);
    GWorldPtr savedWorld = gWorld, savedVD = gVDWorld;
    gWorld = gVDWorld = field;

    const struct {
        const char* what;
        int red;
        bool highSpeed;
        bool redFrame, blueFrame, text;
    } cases[] = {
        {"good", 255, false, false, true, false},
        {"NG", 0, false, true, false, true},
        {"NG in high-speed mode", 0, true, true, false, false},
    };
    const qd::SavedPort saved(port);
    const RGBColor black{0, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        myConfig[kConfigHiSpeed] = c.highSpeed ? 1 : 0;
        paint(c.red);
        SetPort(port);
        RGBForeColor(&black);
        PaintRect(&tvRect);
        (**o).flags &= ~UInt32(kObjFlagNG);
        (**o).inspected = 0;
        EXPECT_TRUE(checkObjOneFillet(gMainWin, field, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, c.red == 0);
        EXPECT_EQ(framedIn(o, isRed), c.redFrame);
        EXPECT_EQ(framedIn(o, isBlue), c.blueFrame);
        EXPECT_EQ(scoreTextPixels(o) > 5, c.text);
    }

    myConfig[kConfigHiSpeed] = 0;
    inspection::showAnalysisIn(&watch);
    Analysis = 1;
    paint(255);
    (**o).inspected = 0;
    checkObjOneFillet(gMainWin, field, o);
    ASSERT_EQ(watch.found.size(), 1u);
    EXPECT_TRUE(watch.found[0].framed);
    EXPECT_GE(watch.found[0].heldTicks, 30u);
    // Where it was found is where it lies.
    EXPECT_LE(std::abs(watch.found[0].found.left - rect.left), 1);
    EXPECT_LE(std::abs(watch.found[0].found.top - rect.top), 1);
    ASSERT_GT(watch.trials, 0);
    EXPECT_EQ(watch.trialsWithSpectra, 0);

    // Judged by its red spectra, each trial shows the spectra of picture and capture whatever the
    // display mode asks.
    watch.trials = 0;
    (**o).flags |= kObjFlagWaveAnalyzer;
    (**o).inspected = 0;
    checkObjOneFillet(gMainWin, field, o);
    ASSERT_GT(watch.trials, 0);
    EXPECT_EQ(watch.trialsWithSpectra, watch.trials);

    gWorld = savedWorld;
    gVDWorld = savedVD;
    DisposeGWorld(field);
}

} // namespace
} // namespace q7n::test
