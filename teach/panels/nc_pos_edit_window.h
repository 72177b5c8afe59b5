// The NC position edit window and its help panel. The window shows the NC records (the records
// handle of the teaching's open call) as part marks in a map of the NC area and edits them through
// the teaching's model; every opening builds a new controller and window. Controls by tag: 1 OK,
// 2 Cancel, 3 horizontal flip ("Garber" in the Gerber form), 4 vertical flip ("Region"), 5 the
// 90-degree turn ("Pending"), 6 the view mode, 7 the clockwise box ("all zoom"), 8 the mark size,
// 9 the origin, 10 help, 11 the 90-degree step box. The help panel AertFor is made once and kept:
// content 1 to 3, OK (tag 1) answers 1, the close box 2.
#pragma once

#include <QWidget>

#include "teach/nc_pos_edit.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace q7n::teach {

class NCPosEdit;

// The map of the NC area: the records as marks, the corners and the clicks and keys of the teaching.
class MyPosView : public QWidget {
public:
    MyPosView(NCPosEdit* controller, QWidget* parent);
    NCPosModel& model() { return model_; }
    // The view point (y up, as the model lays the map out) of a widget position, and back.
    NSPoint viewPoint(QPoint p) const;
    QPoint widgetPoint(NSPoint p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void click(QMouseEvent* event, bool doubleClick);
    NCPosEdit* controller_;
    NCPosModel model_;
};

class NCPosEdit {
public:
    NCPosEdit();
    ~NCPosEdit();
    NCPosEdit(const NCPosEdit&) = delete;
    NCPosEdit& operator=(const NCPosEdit&) = delete;

    // The controller of the opening in progress (null when none): what tests drive.
    static NCPosEdit* current();

    // Runs the window modally on the records: the form result, 0 when cancelled.
    short open_NCPosEdit_Win(Handle records);
    void myAction(int tag);
    // The symbol and name of the record in the text fields.
    void setTextField(int index);
    void showHide_NCPosEdit_Win(short hide);
    void windowShouldClose();

    QWidget* window() const { return mWindow; }
    MyPosView* view() const { return mView; }
    QWidget* control(int tag) const;
    QLineEdit* symbolField() const { return mSymbolField; }
    QLineEdit* nameField() const { return mNameField; }
    bool running() const { return loop_ != nullptr; }

private:
    void stopModal(int code);

    QWidget* mWindow = nullptr;
    MyPosView* mView = nullptr;
    QLineEdit* mSymbolField = nullptr;
    QLineEdit* mNameField = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mReverseH = nullptr;
    QPushButton* mReverseV = nullptr;
    QPushButton* mRoll90 = nullptr;
    QPushButton* mOriginOK = nullptr;
    QComboBox* mViewCWCCW = nullptr;
    QCheckBox* mPutCWCCW = nullptr;
    QCheckBox* mStep90 = nullptr;
    QLineEdit* mChipSize = nullptr;
    QEventLoop* loop_ = nullptr;
};

// The help panel of the position edit window.
class AertFor {
public:
    static AertFor& shared();
    // Shows content n (1 to 3) modally: 1 for OK, 2 when closed; 0 without a window.
    int open_AertFor_Win(int n);
    QWidget* window() const { return mWindow; }
    QWidget* content(int n) const;
    bool running() const { return loop_ != nullptr; }
    void stop(int code);

private:
    AertFor();
    QWidget* mWindow = nullptr;
    QStackedWidget* mView = nullptr;
    QWidget* mViews[3] = {};
    QEventLoop* loop_ = nullptr;
};

// 1 for OK, 2 when closed.
int Open_AertFor(int n);

} // namespace q7n::teach
