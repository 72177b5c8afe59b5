// The tact simulation window of the NC menu: one row per stamp (name, uses, check time in
// seconds, hidden on side A, hidden on side B), the preview column (0 all, 1 side A, 2 side B),
// the preview buttons (tag 1 apply, 2 every stamp on side A, then apply) and the parameter sheet
// of the simulated stage moves (tag 100). While it is open the machine without a controller
// simulates move times. Closing asks how to end: keep the window, end as it is, or divide the
// program on sides A and B. One window at a time; each opening makes it anew.
#pragma once

#include <QDialog>
#include <QWidget>

#include "teach/tact_simu.h"

class QButtonGroup;
class QLineEdit;
class QTableWidget;

namespace q7n::teach {

class TactSimu : public QWidget {
public:
    TactSimu();
    ~TactSimu() override;
    static TactSimu* getSharedController();

    // Builds the rows and shows the window; 0.
    int open_TactSimu_Win();
    int show_TactSimu_Win();
    void boxAction(int tag);
    // The parameter sheet's buttons (1 OK, 2 Cancel, 3 Defaults) and its opening (100).
    void dialogAction(int tag);
    // The closing question; true when the window ends.
    bool windowShouldClose();

    TactSimuModel& model() { return model_; }
    QTableWidget* table() const { return mTable_; }
    QButtonGroup* sides() const { return mABradio_; }
    QDialog* paramSheet() const { return mTactParamWindow_; }
    QLineEdit* paramCell(int row) const { return mTactParamForm_[row]; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRows();
    void showParams(const TactParams& p);
    TactSimuModel model_;
    QTableWidget* mTable_ = nullptr;
    QButtonGroup* mABradio_ = nullptr;
    QDialog* mTactParamWindow_ = nullptr;
    QLineEdit* mTactParamForm_[3] = {};
    bool filling_ = false;
};

// The NC menu's command; the argument is not used. Nothing while the window is open. 0.
int Open_TactSimu_Win(void* unused);
// Whether the window is open.
bool isOpen_TactSimu_Win();

} // namespace q7n::teach
