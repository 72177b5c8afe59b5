// The demo board's result in the started application: the defective board judged field by field
// as the run judges it, then the run's end of board, which shows the result line and opens the
// global view with the board's NG marks; the good board next holds that view until the signal,
// then shows its own without marks.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/message_line.h"
#include "app/tests/demo_fields.h"
#include "app/tests/started_application_fixture.h"
#include "editor/boardview/frame_colors.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/result_drawing.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_state.h"
#include "model/markers/marker_record.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "sim/demo/demo.h"

#include <opencv2/imgproc.hpp>

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

constexpr std::size_t kConfigGlobalViewShown = 7;
// How long the good board works before its end, and when the operator clicks after it: ticks.
constexpr std::uint32_t kWorkedTicks = 600;
constexpr std::uint32_t kClickAfter = 40;

class DemoBoardResult : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        // A new machine's preference record, as the demo's file holds it; an alert would be a
        // fault here, answered at once.
        ASSERT_EQ(gPreH, nullptr);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        ASSERT_TRUE(newMachineWithDemoProgram(board, nominal));
        myConfig[kConfigGlobalViewShown] = 1;
        gSide = kSideA;
        bringGlobalPicture();
    }
    void releaseRunState() override {
        closeGlobalDp();
        for (short s = 0; s < 2; ++s) iniGlobalView(s);
        setGVNoErase(0);
        // The board counts and the other words the ends of board wrote.
        std::copy(savedConfig.begin(), savedConfig.end(), std::begin(myConfig));
        model::resetProgramState();
        resetMarkerTable();
        upeddata = 0;
        upedconfig = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    // The side's picture as the program file brings it: the record over the board's fields and
    // the good board's pixels, turned as the record places the stage (x and y falling).
    void bringGlobalPicture() {
        long minX = board.cells.front().x, maxX = minX, minY = board.cells.front().y, maxY = minY;
        for (const StagePos& c : board.cells) {
            minX = std::min(minX, long(c.x));
            maxX = std::max(maxX, long(c.x));
            minY = std::min(minY, long(c.y));
            maxY = std::max(maxY, long(c.y));
        }
        const Rect tv = ::tvRect;
        const long stepX = model::pixelToReal(long(tv.right - tv.left));
        const long stepY = model::pixelToReal(long(tv.bottom - tv.top));
        ASSERT_GT(stepX, 0);
        GlobalView& v = gGView[kSideA];
        v.columns = SInt32((maxX - minX) / stepX + 2);
        v.rows = SInt32((maxY - minY) / stepY + 2);
        v.stepX = SInt32(stepX);
        v.stepY = SInt32(stepY);
        v.startX = SInt32(minX);
        v.startY = SInt32(minY);
        v.scale = 480.0 / double(v.columns * stepX);
        const int width = 480, height = int(std::lround(double(v.rows * stepY) * v.scale));
        v.viewRect = Rect{0, 0, short(height), short(width)};
        v.cellRect = Rect{0, 0, short(std::lround(stepY * v.scale)), short(std::lround(stepX * v.scale))};
        v.depth = 32;
        const std::span<std::uint8_t> pixels =
            globalview::newGlobalViewWorldBytes(kSideA, std::size_t(width) * 4 * std::size_t(height));
        ASSERT_FALSE(pixels.empty());
        cv::Mat turned, shown;
        cv::flip(drawBoard(board, BoardForm::Good), turned, -1);
        cv::resize(turned, shown, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const cv::Vec3b bgr = shown.at<cv::Vec3b>(y, x);
                std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
                p[0] = 0xFF;
                p[1] = bgr[2];
                p[2] = bgr[1];
                p[3] = bgr[0];
            }
    }
    // Pixels of the NG frame colour on the edges of each global-side copy's mark in the window's
    // picture, by whether the copy is NG.
    struct Marks {
        int ngWithColour = 0, ng = 0, goodWithColour = 0;
    };
    static Marks ngColourAtMarks() {
        Marks m;
        GWorldPtr world = gCGlobalView->pictureWorld();
        if (world == nullptr) return m;
        PixMapHandle pm = GetGWorldPixMap(world);
        const Rect b = (**pm).bounds;
        const auto* base = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        const RGBColor ngColour = boardview::getFrameColor(1);
        auto isNG = [&](int h, int v) {
            if (h < b.left || h >= b.right || v < b.top || v >= b.bottom) return false;
            const std::uint8_t* p = base + (v - b.top) * rowBytes + (h - b.left) * 4;
            return std::abs(p[1] - (ngColour.red >> 8)) <= 8 && std::abs(p[2] - (ngColour.green >> 8)) <= 8 &&
                   std::abs(p[3] - (ngColour.blue >> 8)) <= 8;
        };
        for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            const Rect r = globalview::globalMark(o, gGView[kSideA], gCGlobalView->zoom());
            int found = 0;
            for (int v = r.top - 2; v <= r.bottom + 2; ++v)
                for (int h = r.left - 2; h <= r.right + 2; ++h) found += isNG(h, v) ? 1 : 0;
            if ((**o).flags & kObjFlagNG) {
                ++m.ng;
                if (found > 0) ++m.ngWithColour;
            } else if (found > 0) {
                ++m.goodWithColour;
            }
        }
        return m;
    }
    // Each field of the board as the camera serves it where the markers put it, every part judged
    // as the run judges it.
    void judge(const cv::Mat& picture) {
        judgeDemoFields(board, picture, [](OBJ**, const DemoPart&, Boolean) {});
    }
    static std::string messageLine() {
        const char* text = app::getDrawMsgNamePtr();
        return text ? std::string(text) : std::string();
    }
    // The names of the parts whose objects the global side holds as NG.
    std::set<std::string> ngOnTheGlobalSide() const {
        std::set<std::string> names;
        std::size_t i = 0;
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
            if ((**o).kind < 0) continue;
            if ((**o).flags & kObjFlagNG) names.insert(board.parts[i].name);
            ++i;
        }
        return names;
    }
    std::set<std::string> faulty() const {
        std::set<std::string> names;
        for (const DemoPart* p : faultyParts(board)) names.insert(p->name);
        return names;
    }

    DemoBoard board = demoBoard();
    cv::Mat nominal = drawBoard(board, BoardForm::Nominal);
    std::vector<std::string> alerts;
    std::array<SInt32, kMyConfigWords> savedConfig = [] {
        std::array<SInt32, kMyConfigWords> words{};
        std::copy(std::begin(myConfig), std::end(myConfig), words.begin());
        return words;
    }();
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    ScopedValue<SInt32> connectedScope{gConnected, 0};
    ScopedValue<long> sideScope{gSide, gSide};
};

TEST_F(DemoBoardResult, TheDefectiveBoardsViewShowsItsFaultsAndTheGoodBoardHoldsItUntilTheSignal) {
    judge(drawBoard(board, BoardForm::Defective));
    endOfInspects(gMainWin);
    EXPECT_EQ(messageLine().rfind("TTL 30 NG 4 ", 0), 0u) << messageLine();
    ASSERT_NE(gCGlobalView, nullptr) << "the end of the NG board opened the global view";
    QApplication::processEvents();
    EXPECT_EQ(ngOnTheGlobalSide(), faulty());
    const Marks defective = ngColourAtMarks();
    EXPECT_EQ(defective.ng, int(faulty().size()));
    EXPECT_EQ(defective.ngWithColour, defective.ng);
    EXPECT_EQ(defective.goodWithColour, 0);
    globalview::CGlobalView* first = gCGlobalView;

    // The good board worked long enough to hold the view (the clock scripted from here on); the
    // operator's click is the signal.
    setGVNoErase(1);
    bool heldAtTheClick = false;
    std::uint32_t endedAt = 0;
    {
        ScriptedInput input;
        input.tick(kWorkedTicks);
        input.at(kWorkedTicks + kClickAfter, [&](input::InputFeed& feed) {
            heldAtTheClick = gCGlobalView == first;
            feed.buttonPressed(Point{300, 300});
        });
        judge(drawBoard(board, BoardForm::Good));
        endOfInspects(gMainWin);
        endedAt = input.elapsed();
        input::inputState().buttonReleased(Point{300, 300});
    }
    EXPECT_TRUE(heldAtTheClick) << "the first board's view stayed until the click";
    EXPECT_GE(endedAt, kWorkedTicks + kClickAfter);
    ASSERT_NE(gCGlobalView, nullptr) << "then the good board's view opened";
    EXPECT_TRUE(ngOnTheGlobalSide().empty());
    const Marks good = ngColourAtMarks();
    EXPECT_EQ(good.ng, 0);
    EXPECT_EQ(good.goodWithColour, 0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

} // namespace
} // namespace q7n::test
