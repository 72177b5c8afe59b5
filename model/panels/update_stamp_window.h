// The stamp update window: the list of incoming stamps that may replace the program's stamps of
// their names, shown modally while a merge runs.
//
// The window holds no merge logic: every click and button goes to the panel model (UpDateStamp,
// model/stamps/stamp_merge.h), and the window then shows the model's rows again. Controls by tag:
// 1 OK, 2 ignore, 3 select all (radio), 4 select none (radio); the table's one column,
// "name_cell", shows the names, a selected row's name on light blue.
#pragma once

#include <QWidget>

#include "model/stamps/stamp_merge.h"

class QEventLoop;
class QTableWidget;

namespace q7n::panels {

class UpDateStampWindow : public QWidget {
public:
    explicit UpDateStampWindow(QWidget* parent = nullptr);

    // Shows the panel's rows and runs the window modally until OK (1) or ignore, by button or by
    // closing the window (2). A window already running answers 1 at once.
    short run(UpDateStamp& panel);
    // The rows, choices and radios of the panel as they stand.
    void showPanel();
    QTableWidget* table() const { return table_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void act(short tag);
    void rowClicked(int row);
    void end(short result);

    UpDateStamp* panel_ = nullptr;
    QTableWidget* table_ = nullptr;
    QEventLoop* loop_ = nullptr;
    short result_ = 0;
};

// The colour of a selected row's name cell.
QColor updateStampSelectedColour();

// The merge's window slot filled with this window (made on first use and kept for the run).
void registerUpDateStampWindow();

} // namespace q7n::panels
