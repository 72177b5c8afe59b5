// The stamp list panel: a floating window listing every stamp with its type, picture, how many
// objects of the current side use it and how many of those are NG. It follows the object selected
// on the board, searches stamps by name, shows only the objects of the selected stamps on demand,
// and marks a stamp's NG count in red from a chosen limit (5 after every rebuild, 1 to 9 from the
// NG column's menu). The rows and the mode live in stamp_list_rows.h; the window only shows them.
//
// Controls by tag: 1 and 2 close, 3 the slide-aside check box (preference byte 914), 4 disabled,
// 5 import stamps from a program file, 6 the only-selected-stamps button, 7 delete the stamp of
// the selected board object, 8 the recently searched names, 9 the search field. Columns by
// identifier: "TYPE", "TTL", "NG", "image" and "name_cell".
//
// The table keeps the arrow keys for moving its selection and hands every other key to the main
// window, so that the board's keys work while the panel has the focus; a Command-arrow goes to
// the main window as well and then moves the selection too. With the slide-aside option (check
// box 3) the panel moves off the main window while the pointer is over the main window, and back
// onto the screen when the pointer comes back onto its visible part.
#pragma once

#include <QRect>
#include <QTableWidget>
#include <QWidget>

#include <string>
#include <vector>

#include "model/panels/stamp_list_rows.h"
#include "platform/system/hooks.h"

class QKeyEvent;
class QLineEdit;
class QMenu;
class QPropertyAnimation;
class QTimer;

namespace q7n::panels {

// What the stamp list asks of the application shell.
struct EuroStampListHooks {
    static constexpr const char* kHookBag = "panels.euroStampList";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A key the list does not use, for the main window's key handling (no main window: nothing).
    Slot<void(QKeyEvent* event)> keyDownMainWin{"keyDownMainWin", [](QKeyEvent*) {}};
};

// The stamp table: the arrow keys move its selection; every other key goes to the main window.
class EuroStampListView : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // Tab and Backtab are keys like the others here, not moves between cells or controls.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class EuroStampList : public QWidget {
public:
    enum Column { kColType, kColTTL, kColNG, kColImage, kColName, kColumnCount };

    explicit EuroStampList(QWidget* parent = nullptr);

    void open_EuroStampList(const QRect& frame);
    void setUp();
    void closePanel();
    void UpdateTTLEuroStampList();
    void SwitchOnlyStampForEuroStamp();
    void StampTouch(OBJ** stamp);
    void myAction(int tag);
    // The tracking step of the 0.1 s timer: follows the selected board object and, with the
    // slide-aside option, slides the panel aside or back by where the pointer is.
    void timerLoop();
    // Whether the panel was slid aside and waits for the pointer to bring it back.
    bool windowIsSide() const { return windowIsSide_; }
    // The double-click of a cell; the NG column's menu (1 to 9) is made and returned to the
    // caller, which pops it up (tests choose from it directly).
    QMenu* doubleClicked(int row, int column);
    void setNgLimit(long limit);
    void search(const std::string& name);

    long hasCount() const { return long(rows_.size()); }
    long ngLimit() const { return ngLimit_; }
    const std::vector<q7n::model::StampListRow>& rows() const { return rows_; }
    const std::vector<std::string>& recent() const { return recent_; }
    QTableWidget* table() const { return table_; }
    // The NG number's colour: red from the limit, green below it.
    QColor ngColour(std::size_t row) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRows();
    std::vector<long> selectedRows() const;
    void switchMode(bool on);
    void followSelectedObject();
    void slideAside();

    QTableWidget* table_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QTimer* timer_ = nullptr;
    QMenu* ngMenu_ = nullptr;
    QPropertyAnimation* slideBack_ = nullptr;
    OBJ** followed_ = nullptr;
    bool windowIsSide_ = false;
    std::vector<q7n::model::StampListRow> rows_;
    std::vector<std::string> recent_;
    long ngLimit_ = q7n::model::kStampListDefaultNgLimit;
};

// The one panel, null until first opened.
EuroStampList* euroStampList();

} // namespace q7n::panels

extern template class q7n::hooks::Hooks<q7n::panels::EuroStampListHooks>;

// Entry points of the rest of the system.
long Open_EuroStampList(const QRect& frame);
void CloseEuroStampList_mm();
void ShowHideEuroStampListp_mm(unsigned char show);
void StampTouchEuroStampList_mm(OBJ** stamp);
void SwitchOnlyStampForEuroStamp_mm();
long UpdateTTLEuroStampList_mm();
