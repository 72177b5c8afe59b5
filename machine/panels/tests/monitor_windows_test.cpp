// The monitor windows offscreen: the serial monitor opened from the controller line shows a row
// per write and gives up the collecting once closed; the marker monitor is toggled by the marker
// search and shows the marker's row with its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "inspection/markers/marker_picture.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/panels/monitor_windows.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

// Opens the monitor windows through the same entry points the serial line and the marker search
// use, feeds them data and reads the resulting table cells back. The windows and the serial buffer
// are globals that outlive a test, so the fixture removes and resets them after each one.
class MonitorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        machine::registerMonitorWindows();
    }
    void TearDown() override {
        // Each accessor is asked again before its delete, so a window the test has already closed
        // is skipped.
        if (machine::serialMonitorWindow() != nullptr) delete machine::serialMonitorWindow();
        if (machine::markerMonitorWindow() != nullptr) delete machine::markerMonitorWindow();
        // This sweep catches monitor windows that the two accessors do not report. The widget list
        // is a copy, so deleting while walking it does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<machine::MonitorWindow*>(w) != nullptr) delete w;
        gSerialMonitorEnable = 0;
        // Read text left in the buffer would otherwise turn up in the first row of a later test.
        gSerialMonitorReadBufferPtr = 0;
        gSerialMonitorReadBuffer[0] = 0;
    }

    hooks::Hooks<machine::SerialMonitorHooks>::Scoped serialScope;
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped markerScope;
};

// Every column must have a header item, because Qt returns null for one that was never set.
QStringList headers(QTableWidget* table) {
    QStringList out;
    for (int i = 0; i < table->columnCount(); ++i) out << table->horizontalHeaderItem(i)->text();
    return out;
}

TEST_F(MonitorWindowTest, SerialMonitorShowsARowPerWriteUntilItCloses) {
    OpenSerialMonitorBrowaer();
    EXPECT_EQ(gSerialMonitorEnable, 1);
    machine::MonitorWindow* window = machine::serialMonitorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Serial Monitor");
    EXPECT_EQ(headers(window->tableView()), (QStringList{"NUM", "Write", "Read", "Time"}));
    EXPECT_EQ(window->width(), 32 + 120 + 120 + 100 + 35);
    // The serial monitor needs no timer, as its rows arrive with the writes; the marker monitor
    // below does run one.
    EXPECT_EQ(window->timer(), nullptr);
    // A second opening keeps the one window.
    OpenSerialMonitorBrowaer();
    EXPECT_EQ(machine::serialMonitorWindow(), window);

    // The read comes first and is held until the write makes a row, so both texts land in the same
    // row, 12345 in column 2.
    PutSerialMonitorRead("12345", 5);
    PutSerialMonitorWrite("VER\r\n");
    QTableWidget* table = window->tableView();
    ASSERT_EQ(table->rowCount(), 1);
    // Control characters are shown escaped: the cell holds a visible backslash and letter for the
    // carriage return and for the line feed.
    EXPECT_EQ(table->item(0, 1)->text(), "VER\\r\\n");
    EXPECT_EQ(table->item(0, 2)->text(), "12345");
    EXPECT_EQ(table->currentRow(), 0);

    window->close();
    EXPECT_EQ(machine::gSerial_Monitor, nullptr);
    // The flag is checked after one more write, so the test holds whether closing or that write
    // ends the collecting.
    PutSerialMonitorWrite("VER\r\n");
    EXPECT_EQ(gSerialMonitorEnable, 0);
}

TEST_F(MonitorWindowTest, MarkerMonitorIsToggledAndShowsTheMarkersRow) {
    auto& search = markers::markerSearchHooks();
    // A call without a world acts as the toggle: this one opens the window and the identical call
    // at the end closes it. A call with a world adds a row instead.
    search.AddDatas_Marker_Monitor(nullptr, Rect{}, Point{}, 0);
    machine::MonitorWindow* window = machine::markerMonitorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Watching Marker");
    EXPECT_EQ(headers(window->tableView()), (QStringList{"NUM", "TYPE", "X", "Y", "Time", "Image"}));
    EXPECT_EQ(window->tableView()->verticalHeader()->defaultSectionSize(), 60);
    EXPECT_TRUE(window->timer()->isActive());

    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 40, 40};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
    search.AddDatas_Marker_Monitor(world, Rect{10, 10, 20, 20}, Point{15, 15}, 0);
    // The world is gone before the table is examined, so the picture found in column 5 cannot
    // depend on it.
    DisposeGWorld(world);
    QTableWidget* table = window->tableView();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "?");
    EXPECT_FALSE(table->item(0, 5)->data(Qt::DecorationRole).isNull());

    search.AddDatas_Marker_Monitor(nullptr, Rect{}, Point{}, 0);
    EXPECT_EQ(machine::gMarker_Monitor, nullptr);
    EXPECT_EQ(machine::markerMonitorWindow(), nullptr);
}

TEST_F(MonitorWindowTest, TestTableHasTheSerialColumns) {
    machine::MonitorWindow* window = Open_My_TableView();
    EXPECT_EQ(window->windowTitle(), "Serial Monitor");
    EXPECT_EQ(headers(window->tableView()), (QStringList{"NUM", "Write", "Read", "Time"}));
    EXPECT_EQ(window->tableView()->verticalHeader()->defaultSectionSize(), 17);
    // The test deletes the window it was handed; the checks above are all EXPECT, so a failure
    // still reaches this line.
    delete window;
}

} // namespace
} // namespace q7n::test
