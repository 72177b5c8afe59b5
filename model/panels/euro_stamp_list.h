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
#pragma once

#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

#include "model/panels/stamp_list_rows.h"

class QLineEdit;
class QMenu;
class QTableWidget;
class QTimer;

namespace q7n::panels {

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
    // The tracking step of the 0.1 s timer.
    void timerLoop();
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

    QTableWidget* table_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QTimer* timer_ = nullptr;
    QMenu* ngMenu_ = nullptr;
    OBJ** followed_ = nullptr;
    std::vector<q7n::model::StampListRow> rows_;
    std::vector<std::string> recent_;
    long ngLimit_ = q7n::model::kStampListDefaultNgLimit;
};

// The one panel, null until first opened.
EuroStampList* euroStampList();

} // namespace q7n::panels

// Entry points of the rest of the system.
long Open_EuroStampList(const QRect& frame);
void CloseEuroStampList_mm();
void ShowHideEuroStampListp_mm(unsigned char show);
void StampTouchEuroStampList_mm(OBJ** stamp);
void SwitchOnlyStampForEuroStamp_mm();
long UpdateTTLEuroStampList_mm();
