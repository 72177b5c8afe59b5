// The in-line loader's two manual windows over their models (machine/loader_manual.h): the
// manual command table ("LoaderManual", modal) and the manual operation panel ("LoaderManu", a
// floating panel that closes itself once an inspection runs). The loader panel's manual button
// opens one or the other through OpenLoaderManualWindow.
//
// Controls by tag. Table: 1 OK, 2 Cancel (also the close box), 3 add a row, 4 remove the selected
// rows, 5 plate test (shown only for one selected row of the board thickness or the pin drop).
// Panel: 1 and 2 close, 3 and 5 the conveyor speeds, 7 the clamp, 8 the board thickness, 9 the
// pin drop (lengths in millimetres), 10 and 11 the back-up plate to either position, 12 "A pin
// rises after board maintenance".
//
// Without the window toolkit the windows are missing: "failed to load <layout> nib" is logged and
// each entry answers as described beside it. Main thread only.
#pragma once

#include <QEventLoop>
#include <QWidget>

#include <memory>

#include "machine/loader_manual.h"
#include "ui/panels/my_ditl.h"

class QTableWidget;
class QTimer;

namespace q7n::machine {

// The manual command table's window.
class LoaderManualWindow : public ui::MyDITL {
public:
    LoaderManualWindow();
    ~LoaderManualWindow() override;

    // Rebuilds the rows and runs the window modally: 1 after OK (rows stored), 2 otherwise.
    int open_LoaderManual_Win();
    // Brings the window to the front while it is open.
    void show_LoaderManual_Win();
    void myAction(int tag);

    QWidget* window() const { return window_.get(); }
    QTableWidget* table() const { return table_; }
    LoaderManual& model() { return sharedLoaderManual(); }
    // Whether the modal run is going on.
    bool running() const { return running_ != nullptr; }

private:
    void showRows();
    void rowEdited(int row, int column);
    void selectionChanged();
    std::vector<std::size_t> selectedRows() const;

    std::unique_ptr<QWidget> window_;
    QTableWidget* table_ = nullptr;
    QEventLoop* running_ = nullptr;
    bool showing_ = false;
};

// The shared table window, made on first use (null without the window toolkit).
LoaderManualWindow* getSharedController();
// Opens the table modally; its result, or 0 without a window.
int Open_LoaderManual_Win(void* = nullptr);

// The manual operation panel's window.
class LoaderManuWindow : public ui::MyDITL {
public:
    LoaderManuWindow();
    ~LoaderManuWindow() override;

    // Puts the panel above the mouse, fills it and shows it floating; 1.
    int open_LoaderManu();
    void setUp();
    // Hides the panel, stops its timer and applies the speeds and the clamp once more.
    void close();
    void myAction(int tag);
    void timerLoop();

    QWidget* window() const { return window_.get(); }
    QTimer* timer() const { return timer_; }

private:
    void readFields();
    void showFields();

    std::unique_ptr<QWidget> window_;
    QTimer* timer_ = nullptr;
    LoaderManu model_;
    bool showing_ = false;
};

// The panel, made on first use (null without the window toolkit).
LoaderManuWindow* sharedLoaderManu();

// The loader panel's manual button: with the Option key held the table (1), else the panel (0).
int OpenLoaderManualWindow();
int CloseLoaderManualWindow();
int GetLoaderManual();
// Opens the panel: 1 when shown, 0 without a window.
int Open_LoaderManu();
// Closes the panel when it is shown: 1, else 0.
int Close_LoaderManu();
// 1 while the panel is shown.
int Is_LoaderManu();

} // namespace q7n::machine
