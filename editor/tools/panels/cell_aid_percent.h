// The one-value panel of the cell-aid retry percentage: the NG share of a field beyond which the
// run retries its cell-aid objects. It shows the stored percentage (10 for a stored 0) and writes
// every change into the preference record at once; there is no OK. One panel is open at a time:
// opening it again while it is open does nothing. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QSpinBox;
class QWidget;

namespace q7n::edit {

class HS_CellAidAidPercent : public QObject {
public:
    // Made by Open_HS_CellAidAidPercent_Win.
    HS_CellAidAidPercent();
    // The controller made by the latest opening, or null.
    static HS_CellAidAidPercent* shared();

    // Places the window at the mouse, floats it in front and loads the value; 0.
    int open_HS_CellAidAidPercent_Win();
    // Brings the window to the front: 1, or 0 without a window.
    int show_HS_CellAidAidPercent_Win();
    // The value field shows the stored percentage (10 for 0).
    void paramLoad();
    // From here on every change of the value field is written into the preference record.
    void prepareObserver();
    // The close box: the window is hidden and the panel may be opened again.
    bool windowShouldClose();

    QWidget* mWindow() const { return window_; }
    QSpinBox* valueField() const { return value_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_; // null without an application
    QSpinBox* value_ = nullptr;
    bool observing_ = false;
};

// Opens the panel unless it is open already; the argument is not used. 0.
int Open_HS_CellAidAidPercent_Win(void* unused);
// Whether the panel is open.
bool isOpen_HS_CellAidAidPercent_Win();

} // namespace q7n::edit
