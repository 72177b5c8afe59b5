// The monitor windows over their tables (machine/monitors.h): floating panels with a table of the
// monitor's columns (header titles are the identifiers, picture cells for picture columns), which
// select and scroll to every new row. The marker monitor's rows are 60 points high, the others 17.
// A 0.1 s timer runs while the panel is visible (not for the serial monitor). Closing a monitor
// clears its global. Main thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "machine/monitors.h"

class QTableWidget;
class QTimer;

namespace q7n::machine {

class MonitorWindow : public QWidget {
public:
    // The window of a table; with `timer` it runs the 0.1 s timer while visible.
    MonitorWindow(std::unique_ptr<My_TableView> table, bool timer);
    ~MonitorWindow() override;

    My_TableView& table() const { return *table_; }
    QTableWidget* tableView() const { return view_; }
    QTimer* timer() const { return timer_; }

    // Adds the columns, widens the panel to them, brings it to the front and starts the timer.
    void open_My_TableView();
    void timerLoop();
    // Every row shown anew, none selected.
    void reloadData();
    // A click on a column's header sorts the rows by that column (ascending, then the other way on
    // the next click) and shows them anew.
    void setSortable();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRow(std::size_t row);
    void forgetMonitor();

    std::unique_ptr<My_TableView> table_;
    QTableWidget* view_ = nullptr;
    QTimer* timer_ = nullptr;
    std::string sortedBy_;
    bool ascending_ = true;
};

// The windows of the open monitors (null when closed).
MonitorWindow* serialMonitorWindow();
MonitorWindow* markerMonitorWindow();

// Fills the serial monitor's slots of the controller line and the marker monitor's slot of the
// marker search.
void registerMonitorWindows();

} // namespace q7n::machine

// Opens the serial monitor unless one is open; true when it is open afterwards.
bool Open_Serial_Monitor();
// Opens a marker monitor (brings the open one to the front).
void Open_Marker_Monitor();
// Opens the test table.
q7n::machine::MonitorWindow* Open_My_TableView();
// Without a world: closes the open marker monitor or opens one; with a world and an open monitor:
// adds a row.
void AddDatas_Marker_Monitor(GWorldPtr world, Rect area, Point centre, short type);
