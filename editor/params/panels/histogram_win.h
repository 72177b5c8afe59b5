// The histogram panel: the brightness-window check of one object set up on the live picture. It
// shows the object's area under its lighting and the area's 32-bin histogram with two draggable
// splits, the share between them against the OK percentage, and optionally the histogram of one of
// the object's stored pictures. The values go back into the object when the modal run ends.
//
// The panel's values live in one shared state (the splits, the OK percentage, the channel and the
// tables), loaded from the object by OpenHistogramWin and written back by it; the tables stay
// from one opening to the next. HistogramAutoAdjust widens the splits without a window until the
// live picture passes. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "checks/measure/histogram_check.h"
#include "editor/params/histogram_adjust.h"
#include "model/objects/obj_record.h"
#include "ui/panels/panel_pieces.h"

class QComboBox;
class QDialog;
class QEventLoop;
class QLabel;
class QLineEdit;
class QTimer;

namespace q7n::params {

// The panel's shared state.
struct HistogramState {
    int itemRGB = 0;       // 0 grey, 1 red, 2 green, 3 blue
    int itemRGB_last = -1; // channel of lp1; -1 forces a new table
    int myPercent = 0;
    double myLower = 0, myUpper = 0;
    measure::Histogram32 lp1{}, lp2{}; // the live picture's table and the comparison picture's
    std::uint32_t grayMax = 0, grayMax2 = 0;
    int picWave = 0; // 0 none, n the n-th stored picture
    bool timerStop = false;
};
HistogramState& histogramState();

// The object's area as a new 32-bit world of its rectangle, taken from the live camera under the
// object's lighting: the shape's pixels as they are, the others at a quarter of their brightness.
// Null without a picture to take; the caller disposes it.
GWorldPtr getTargetObjPicture(OBJ** obj);

// The histogram view: bars, the comparison polyline, the two split lines and the share.
class HistogramView : public QWidget {
public:
    explicit HistogramView(QWidget* parent = nullptr);
    // The share between the splits of the last drawing, -1 without a table; red when below the OK
    // percentage.
    int shownPercent() const { return shownPercent_; }
    bool shownRed() const { return shownRed_; }
    double lowerX() const { return lowerX_; }
    double upperX() const { return upperX_; }
    // Which split lines lie within 1.5 points of x: bit 0 the lower, bit 1 the upper.
    int findSplit(double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragIsLower_ = false, dragIsUpper_ = false;
    double clickX_ = 0;
    double widthX_ = 0, left_ = 0;
    double lowerX_ = 0, upperX_ = 0;
    HistogramSplits atStart_;
    int shownPercent_ = -1;
    bool shownRed_ = false;
};

class HistogramWin final : public ui::SharedPanel<HistogramWin> {
public:
    // Without an application no window can be made: "failed to load HistogramWin nib" is logged.
    HistogramWin();
    ~HistogramWin();

    // The modal run on the object; the code it ended with, 0 without a window.
    int openHistogramWin(OBJ** obj);
    void mOK_Button();
    void mLighting_Action(int index);
    void mPicWave_Action(int index);
    void mItemRGB_Action(int index);
    void mOKPercent();
    // Rebuilds the picture and the tables.
    void setObjImage();
    // One tick of the 0.2-second timer.
    void IdleTimer();

    QDialog* window() const;
    HistogramView* histogramView() const { return mHistogramView; }
    QLabel* picView() const { return mPicView; }
    QComboBox* lightingCombo() const { return mLighting_Combo; }
    QComboBox* picWaveCombo() const { return mPicWave_Combo; }
    QComboBox* itemRGBCombo() const { return mItemRGB_Combo; }
    QLineEdit* okPercentText() const { return mOkPercent_text; }
    bool timerRunning() const;
    bool view_real = false;

private:
    void build();

    QPointer<QDialog> mWindow;
    QLineEdit* mOkPercent_text = nullptr;
    QLabel* mPicView = nullptr;
    HistogramView* mHistogramView = nullptr;
    QComboBox* mLighting_Combo = nullptr;
    QComboBox* mPicWave_Combo = nullptr;
    QComboBox* mItemRGB_Combo = nullptr;
    QPointer<QTimer> timer_;
    QEventLoop* loop_ = nullptr;
    OBJ** myparam = nullptr;
    int kindOfWorld = -1;
};

// Runs the panel on the object and writes its values back: the number of settings changed.
SInt32 OpenHistogramWin(OBJ** obj);
// Widens the object's splits on the live picture until its share reaches the OK percentage; 1.
SInt32 HistogramAutoAdjust(OBJ** obj);

} // namespace q7n::params
