// The Z axis panel's windows ("UpDownCam2"): the height window and the standard-height window over
// the panel's values (camera/z_axis_panel.h), run modally with the 0.1 s live-view timer, and the
// graph of the autofocus sweep.
//
// The windows only show the values and hand the operator's controls, found by their integer
// "tag" property, to the panel; every decision is the panel's. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "camera/panels/z_windows.h"
#include "camera/z_axis_panel.h"
#include "platform/toolbox/quickdraw_types.h"

class QEventLoop;
class QTimer;

namespace q7n::camera {

// Fills the panel's questions to the main window (camera/z_axis_panel.h): whether a point lies
// over the main window, and the system's sounds.
void registerZAxisPanel();

// The graph of a sweep: the edge level and the tested height of every reading, on black.
class focusGraphView : public QWidget {
public:
    // params: the autofocus parameters, which keep the vertical scale under "yzoom"; may be null.
    explicit focusGraphView(QWidget* parent, QSize size, std::map<std::string, double>* params = nullptr);

    void setArrayData(std::vector<ZSweepEntry> entries);
    const std::vector<ZSweepEntry>& arrayData() const { return entries_; }
    double horizontalScale() const { return xScale_; }
    double verticalScale() const { return yScale_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ZSweepEntry> entries_;
    double xScale_ = 0;
    double yScale_ = 0;
};

// The panel's shared controller: both windows, their controls and the modal run.
class UpDownCam2 {
public:
    // Made on first use; null (and the line "failed to load UpDownCam2 nib" in the log) when the
    // window toolkit is not running.
    static UpDownCam2* getSharedController();

    // The modal run at a point (global, top left of the window); the reply, the value in result.
    short open_UpDownCam2_Win(Point topLeft, long height, long mode, long* result);

    // The control of the tag was used (as its signal does).
    void myAction(long tag);
    // Panel widths 110, 200 and 440 at height 378 for the states 0, 1 and 2; the top edge stays.
    void expandPanel(int state);
    // One tick of the 0.1 s timer.
    void IdleTimer();

    bool isAFEnabled() const { return panel_.isAFEnabled(); }
    void setIsAFEnabled(bool enabled) { panel_.setIsAFEnabled(enabled); }

    ZAxisPanel& panel() { return panel_; }
    // The window of the current run (null while none is open).
    QWidget* currentWindow() const { return mCurrentWindow; }
    QWidget* heightWindow() const { return mWindow.get(); }
    QWidget* zeroWindow() const { return mZeroWindow.get(); }
    focusGraphView* graphView() const { return mForcusGraphView; }
    // A control of the current window by its tag; null when it has none.
    QWidget* control(long tag) const;

    UpDownCam2(const UpDownCam2&) = delete;
    UpDownCam2& operator=(const UpDownCam2&) = delete;
    ~UpDownCam2();

private:
    UpDownCam2();
    std::unique_ptr<QWidget> buildWindow(bool zero);
    void refresh();
    void endIfReplied();

    ZAxisPanel& panel_;
    std::unique_ptr<QWidget> mWindow;
    std::unique_ptr<QWidget> mZeroWindow;
    QWidget* mCurrentWindow = nullptr;
    focusGraphView* mForcusGraphView = nullptr;
    void* mFocusView = nullptr;
    QEventLoop* running_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    std::map<std::string, double> AFParamControl;
    bool refreshing_ = false;
};

} // namespace q7n::camera
