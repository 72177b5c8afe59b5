// The robot layout's step view offscreen on the simulated machine: the table and the browser of a
// program's steps, their shared selection, the NG frames a run leaves, the stage moved by a
// double click, and the layout's background.
#include "editor/globalview/panels/robo_step_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/program_file.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/file_manager.h"
#include "sim/stage_sim.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using namespace q7n::globalview;

// Sets up a program file, a step table and, in a shown window of 900 × 500, the panel that
// displays the table. The content view owns the panel, which was given the table by reference, so
// TearDown destroys the view first and the table after it.
class RoboStepViewTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        gSide = kSideA;
        program = root.path() / "boards" / "board.q7n";
        fs::create_directories(program.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before makeSpec looks at it.
        std::ofstream(program) << "program";
        ASSERT_EQ(fm::makeSpec(program, &gFs), noErr);
        table.emplace();
        content = std::make_unique<MyContentView>(nullptr);
        content->resize(900, 500);
        panel = new RoboStepPanel(*table, content.get());
        panel->setGeometry(content->rect());
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    }
    void TearDown() override {
        content.reset();
        table.reset();
        gFs = FSSpec{};
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }

    // A part taught as the editor places it: its camera field at (x, y), the part in its middle.
    static OBJ** objectAt(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = 1;
        (**o).rect = Rect{230, 330, 250, 350};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    QString nameAt(int row) const { return panel->model()->index(row, 1).data().toString(); }
    // Passes an index of the panel's model to the browser, which works because both show that one
    // model.
    QRect cellRect(int row) const { return panel->imageBrowser()->visualRect(panel->model()->index(row, 0)); }
    // How many strongly red pixels the browser shows inside a rectangle of its viewport.
    int redPixels(const QRect& area) const {
        // Pending updates are handled first, so that the picture shows the state just set.
        QApplication::processEvents();
        const QImage shot = panel->imageBrowser()->viewport()->grab().toImage();
        int n = 0;
        for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }

    TempRoot root;
    fs::path program;
    std::optional<RoboStepTable> table;
    std::unique_ptr<MyContentView> content;
    RoboStepPanel* panel = nullptr;
};

TEST_F(RoboStepViewTest, StepsShowInTheTableAndTheBrowserWithRedFramesOnNGCells) {
    objectAt(21000, 16000);
    OBJ** ng = objectAt(20000, 15000);
    objectAt(20000, 15000);
    table->updateRoboTypeTable();
    // Three parts give two steps, since the two at 20000,15000 share one; the "[2]" in its name is
    // the number of parts. The part at 21000 was taught first and still comes second, so the rows
    // do not follow the order of teaching.
    ASSERT_EQ(panel->model()->rowCount(), 2);
    EXPECT_EQ(nameAt(0), "[2] 20000,15000");
    EXPECT_EQ(nameAt(1), "[1] 21000,16000");
    EXPECT_EQ(panel->imageBrowser()->model()->rowCount(), 2);
    // The title is the row counted from 1, then the number of parts: row 0 with two parts gives
    // "1:[2]".
    EXPECT_EQ(panel->model()->itemAtIndex(0)->stampName, "1:[2]");
    EXPECT_EQ(panel->model()->itemAtIndex(2), nullptr);
    EXPECT_EQ(redPixels(cellRect(0)), 0);

    // The run finds the part NG; the next board-map redraw frames its cell.
    (**ng).flags |= kObjFlagNG;
    // The table takes the flag over on this update. One NG part of the two is enough to mark the
    // whole step.
    table->updateRoboTypeTable();
    EXPECT_EQ(panel->model()->index(0, 0).data(RoboStepModel::kFlagRole).toInt(), 2);
    // A lower bound, because how many pixels of a frame pass the colour test depends on how its
    // lines are drawn.
    EXPECT_GT(redPixels(cellRect(0)), 40);
    EXPECT_EQ(redPixels(cellRect(1)), 0);
}

TEST_F(RoboStepViewTest, TheTableAndTheBrowserShareOneSelection) {
    for (int i = 0; i < 4; ++i) objectAt(20000 + 1000 * i, 15000);
    table->updateRoboTypeTable();
    QApplication::processEvents();

    panel->stepTableView()->selectRow(2);
    EXPECT_EQ(table->selection(), std::vector<int>{2});
    const auto browserRows = [this] {
        std::vector<int> rows;
        for (const QModelIndex& i : panel->imageBrowser()->selectionModel()->selectedIndexes())
            rows.push_back(i.row());
        return rows;
    };
    EXPECT_EQ(browserRows(), std::vector<int>{2});

    // Item views take mouse events on their viewport, and cellRect is in its coordinates.
    QTest::mouseClick(panel->imageBrowser()->viewport(), Qt::LeftButton, {}, cellRect(1).center());
    EXPECT_EQ(table->selection(), std::vector<int>{1});
    ASSERT_EQ(panel->stepTableView()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(panel->stepTableView()->selectionModel()->selectedRows().front().row(), 1);

    // Selects by position: the loop above put the fourth part at 20000 + 3 × 1000 = 23000, which
    // is row 3.
    const LongPoint last{23000, 15000};
    table->selectRoboTypeTable(&last);
    EXPECT_EQ(browserRows(), std::vector<int>{3});

    // Delete in the browser removes the selected step's row.
    panel->imageBrowser()->setFocus();
    // Row 3 is the selected one. After its removal index 2 is the last row and 3 is past the end,
    // where the UID is an empty string.
    QTest::keyClick(panel->imageBrowser(), Qt::Key_Delete);
    ASSERT_EQ(panel->model()->rowCount(), 3);
    EXPECT_EQ(panel->model()->imageTitle(2), "3:[1]");
    EXPECT_EQ(panel->model()->imageVersion(2), table->rows()[2].version);
    EXPECT_EQ(panel->model()->imageRepresentationType(2), kImageRepresentationType);
    EXPECT_EQ(panel->model()->imageRepresentation(2), table->rows()[2].image);
    EXPECT_EQ(panel->model()->imageUID(3), "");
}

TEST_F(RoboStepViewTest, ADoubleClickMovesTheSimulatedStageToTheStep) {
    iniSysConfig();
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    prefs::write<SInt32>(kPrefResolution, 200);
    start("MMCB-198");
    gContType = 2;
    gMyPosition = 9;
    // The stage starts on step 0, so that going to step 1 must change its position.
    sim::SimStage stage(*board, sim::StagePoint{20000, 15000});
    objectAt(20000, 15000);
    objectAt(24000, 18000);
    table->updateRoboTypeTable();
    QApplication::processEvents();

    const sim::StagePoint before = stage.position();
    const QPoint at = cellRect(1).center();
    QTest::mouseClick(panel->imageBrowser()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(panel->imageBrowser()->viewport(), Qt::LeftButton, {}, at);
    // Read without waiting for events, so the move has to be complete when the double click
    // returns.
    const sim::StagePoint reached = stage.position();
    EXPECT_FALSE(reached == before);
    // Aptp drives the stage to the step's coordinates directly. If the stage is there already its
    // position stays the same, so the test needs no conversion from program units to stage points.
    ASSERT_TRUE(Aptp(24000, 18000));
    EXPECT_TRUE(reached == stage.position()) << "the double click went to the step's cell";

    // The robot's step execution: select step 0 and go there.
    const auto row = table->selectRoboTypeTable_index(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->x, 20000);
    // selectRoboTypeTable_index both selects the row and moves the stage; the comparison with the
    // earlier position shows the move.
    const sim::StagePoint first = stage.position();
    EXPECT_FALSE(first == reached);
    ASSERT_TRUE(Aptp(20000, 15000));
    EXPECT_TRUE(first == stage.position());
}

TEST_F(RoboStepViewTest, TheBackgroundRunsFromLightGreyAtTheBottomToDarkerAtTheTop) {
    MyContentView view(nullptr);
    view.resize(60, 200);
    const QImage shot = view.grab().toImage();
    EXPECT_NEAR(shot.pixelColor(30, 0).red(), 128, 3);
    EXPECT_NEAR(shot.pixelColor(30, 199).red(), 204, 3);
    // Halfway down lies halfway between the ends: (128 + 204) / 2 = 166.
    EXPECT_NEAR(shot.pixelColor(30, 100).red(), 166, 4);
    EXPECT_EQ(view.objectName(), "MyContentView");
}

} // namespace
} // namespace q7n::test
