// The stamp information window: every named stamp with its use counts, duplicates first and
// paired in red and blue, run modally. Controls by tag: 1 OK, 2 Cancel, 3 rebuild the table,
// 4 delete the unused duplicates. The table's columns show the rows of stamp_info_rows.h.
#pragma once

#include <QWidget>

#include <vector>

#include "model/panels/stamp_info_rows.h"

class QEventLoop;
class QTableWidget;

namespace q7n::panels {

class StampInfo : public QWidget {
public:
    explicit StampInfo(QWidget* parent = nullptr);

    // Builds the table and runs the window until OK (1) or Cancel or closing (2); afterwards the
    // table is empty and the window hidden.
    short open_StampInfo_Win();
    void tableUpdate();
    // Deletes the deletable rows' stamps, redraws the stamp palette and rebuilds the table.
    void kill0stamp();
    void myAction(int tag);

    QTableWidget* table() const { return table_; }
    const std::vector<q7n::model::StampInfoRow>& rows() const { return rows_; }

    // The one shared window, made on first use (null without an application).
    static StampInfo* sharedController();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void end(short result);

    QTableWidget* table_ = nullptr;
    QEventLoop* loop_ = nullptr;
    std::vector<q7n::model::StampInfoRow> rows_;
    short result_ = 0;
};

} // namespace q7n::panels

// Runs the stamp information window; 1 for OK (the program then counts as modified), 2 otherwise.
// The argument is not used.
short Open_StampInfo_Win(OBJ** obj);
