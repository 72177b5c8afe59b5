// The NC join window: the part names of the NC objects of the side on the left, the stamps of the
// library on the right. The operator joins part names to stamps by dragging a stamp onto a row, by
// a double click in the stamp list, by the same-name button or by making new stamps from the joined
// base stamps; OK replaces every NC object of a joined part name by an object of its stamp
// (teach/nc_join.h) and offers the cell arrangement. One controller is made and kept.
//
// Controls by tag: 1 OK, 101 OK without the blank-row question, 2 Cancel, 3 same names, 4 and 5 the
// previous and next object of the selected row under the camera, 6 new stamps, 7, 8, 10 and 11 the
// option boxes (0x04, 0x10, 0x20, 0x40), 9 clear the joins. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

#include "platform/base/mac_types.h"
#include "teach/nc_join.h"

class QCheckBox;
class QEventLoop;
class QTableWidget;
class QWidget;

namespace q7n::teach {

class VuzoNCJoin : public QObject {
public:
    // The one controller, made on first use; its window is missing without an application
    // ("failed to load NCJoin nib" is logged).
    static VuzoNCJoin* getSharedController();

    // Runs the window: 0 without a window, 1 after OK, 2 after Cancel or after OK when the cell
    // arrangement that followed ran in full.
    long open_VuzoNCJoin();
    void dialogAction(int tag);
    // The stamp rows selected in the stamp list joined to the selected part-name rows.
    void stamp2choice();
    // A drop of stamp names on the part-name row (the last name wins); false without names or row.
    bool acceptDrop(int row, const QStringList& names);
    // The stamp names a drag of the stamp list carries (the dragged row selected first).
    QStringList dragNames(int row);

    QWidget* mWindow() const { return window_; }
    QTableWidget* mTable1() const { return table1_; }
    QTableWidget* mTable2() const { return table2_; }
    QWidget* control(int tag) const;
    const std::vector<NCJoinRow>& rows() const { return rows_; }
    const std::vector<NCStampRow>& stamps() const { return stamps_; }
    bool running() const { return loop_ != nullptr; }
    // The join options the check boxes show (kept for the program's run).
    static UInt32& ncJoinOptions();

private:
    VuzoNCJoin();
    void setUpTable();
    void setUpTable2();
    void showRows();
    void showStamps();
    void attachSameName();
    void addNewStamp(bool allRows);
    void clearJoins(bool allWithOption);
    void showObject(bool next);
    void escapeWindow();
    std::vector<int> selectedRows(bool allWithOption) const;
    void stopModal(int code);

    QPointer<QWidget> window_;
    QTableWidget* table1_ = nullptr;
    QTableWidget* table2_ = nullptr;
    QCheckBox* clearPic_ = nullptr;
    QCheckBox* stampNameIs_ = nullptr;
    QCheckBox* forAll_ = nullptr;
    QCheckBox* firstLayer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    std::vector<NCJoinRow> rows_;
    std::vector<NCStampRow> stamps_;
    bool optionkey_ = false;
};

// The registered opening of the join window (argument unused).
long Open_VuzoNCJoin(long unused);

} // namespace q7n::teach
