// The settings window of the NG-count line stop and of continuous NG, run modally for the object
// selected on the board. Controls by tag: 1 OK (accept), 2 Cancel; closing the window cancels.
// The window only shows and collects the settings of model/stamps/qfbs_settings.h.
//
// Switching continuous NG on or off while the window is shown previews it: the live view is
// redrawn once with the rule as switched (so the operator sees the counts appear or go), and the
// stored setting comes back until the window is accepted.
#pragma once

#include <QWidget>

#include "model/stamps/qfbs_settings.h"

class QCheckBox;
class QEventLoop;
class QLabel;
class QSpinBox;

namespace q7n::panels {

class QFBS_Set : public QWidget {
public:
    explicit QFBS_Set(QWidget* parent = nullptr);

    // Shows the settings for the object, runs until OK (1) or Cancel (2), applies the result and
    // returns it; 0 when the window is already running.
    short open_QFBS_Set_Win(OBJ** selected);
    void myAction(int tag);

    static QFBS_Set* sharedController();

    // The controls, for the tests.
    QCheckBox* onOff() const { return onOff_; }
    QSpinBox* ngs() const { return ngs_; }
    QSpinBox* ngsTTL() const { return ngsTTL_; }
    QSpinBox* continuousNGNum() const { return continuousNGNum_; }
    QCheckBox* continuousNGEN() const { return continuousNGEN_; }
    QLabel* stampName() const { return stampName_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpArray(OBJ** selected);
    void previewContinuousNG(bool on);
    QFBSSettings collected() const;

    QCheckBox* onOff_ = nullptr;
    QCheckBox* lineStop_ = nullptr;
    QSpinBox* manyNGStop_ = nullptr;
    QSpinBox* ngs_ = nullptr;
    QSpinBox* ngsTTL_ = nullptr;
    QCheckBox* continuousNGEN_ = nullptr;
    QSpinBox* continuousNGNum_ = nullptr;
    QLabel* stampName_ = nullptr;
    QEventLoop* loop_ = nullptr;
    QFBSSettings settings_;
    short result_ = 0;
};

} // namespace q7n::panels

// Opens the settings window for the selected object (gSelObj); 0.
long doQFBSSetting(WindowPtr window);
