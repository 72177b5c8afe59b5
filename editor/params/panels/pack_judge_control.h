// The pack judgement panel: the modal window in which an operator sets how a pack as a whole is
// judged once its members have been judged (the judgement matrix and OR numbers), the pack's own
// angle, angle limit, find frame and base line, with the pack's picture, its member tables, the
// member filter and picture operations and the pack copy. There is no Cancel: whichever way the
// panel ends, the edits are applied, to the pack and to every pack of its stamp.
//
// One panel serves the application (made on first use, kept for the run). The record rules live
// in editor/params/pack_judge_model.h; the base-line and angle-area sheets are the measurement
// checks' (checks/measure/panels/pack_sheets.h). Main thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/params/pack_judge_model.h"
#include "model/objects/obj_record.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace q7n::measure {
class PackJudgeSheets;
}

namespace q7n::params {

// Tags of the panel's controls. OK and the position button end the modal run with their code.
enum PackPanelTag : int {
    kPackOK = 1,
    kPackPosition = 3,
    kPackAngleWindow = 21,
    kPackBaseLine = 22,
    kPackAngleLimit = 23,
    kPackFindCheck = 24,
    kPackClear = 30,
    kPackAngleUp = 31,
    kPackAngleDown = 32,
    kPackFilter = 33,
    kPackAppendPic = 34,
    kPackCopy = 41,
    kPackSpreadNames = 42,
    kPackAngleField = 51,
    kPackFindField = 52,
    kPackBaseLineSwitch = 53,
    kPackMatrixTable = 61,
    kPackMemberTable = 62,
    kPackCopyTable = 63,
    kPackMemberView = 64,
};

// Codes the modal run ends with: OK, the close box, the position button.
inline constexpr int kPackEndOK = 1;
inline constexpr int kPackEndClosed = 2;
inline constexpr int kPackEndPosition = 3;
// Picture columns of the member table (a stamp holds at most this many pictures).
inline constexpr int kPackPictureColumns = 24;

// The member picture view: the pack's picture with a numbered label per member; a click on a
// label selects the member, a double click edits its filter.
class PackMemberView : public QWidget {
public:
    explicit PackMemberView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // The labels of the last drawing, by member index (a null rectangle is no label).
    const std::vector<QRectF>& labels() const { return labels_; }
    // The members' frames of the last drawing, by member index (a null rectangle: no child).
    const std::vector<QRect>& frames() const { return frames_; }
    // The label under a point, -1 when none.
    int labelAt(const QPointF& p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage image_;
    std::vector<QRectF> labels_;
    std::vector<QRect> frames_;
};

class PackJudgeControl final : public QObject {
public:
    static PackJudgeControl* getSharedController();
    PackJudgeControl();
    ~PackJudgeControl() override;

    // A text field's new value under its tag: the base-line sheet's while one runs.
    static void updateValue(float value, long tag);

    // ---- The panel
    // Runs the panel modally for the pack and applies the edits; the code the run ended with
    // (0 when there is no window).
    int openMyVuzo(OBJ** pack);
    // A fresh picture, matrix and copy rows (after a copy).
    int reload();
    void set_value_undo(int v);
    void mClear();
    void mPosition();
    void mOK();
    void mAngleStepper(bool up);
    void mAction(int tag);
    void angleDisplay(int index);
    void setChange(int c);
    void viewDisplay(int n);
    // Fills the label dictionary once from the localised strings.
    void namesLocalize();
    // The localised label under its key (the key itself when there is none).
    QString label(const std::string& key) const;
    // The angle-area sheet's trimmed area over the member view's drawn picture.
    void drawAngleInset(QPainter& painter, const QRect& imageRect) const;
    // The 0.2 s step of the modal run: the buttons and the delete cursor.
    void IdleTimer();

    // ---- Member view and tables
    // The pack's picture grown by 16 pixels (index -1: under the brightest member lighting, else
    // under member index's), null when none can be made.
    static QImage getTargetObjPicture(OBJ** pack, int index);
    void setNewImage(int row);
    void reviewNotification(int tagNumber);
    // The member's stamp name (none: no member) and whether its child is hidden.
    std::optional<std::string> getPackInObjName(int row, int* hidden) const;
    // Picture p of member r with its marks framed; null when none.
    QImage getPackInObjImage(int picture, int row) const;

    // ---- Member filters and pictures
    bool canChangeFilter(int row) const;
    void mFilter();
    void mAppendPic();
    // Deletes picture `column` of member `row`'s stamp once the delete cursor has shown long
    // enough (or at once when forced, as a plain click of the older systems did).
    void deletePictureAll(int column, int row, bool force = false);
    int lastSelectedColumn() const { return lastSelectedColumn_; }
    void setLastSelectedColumn(int c) { lastSelectedColumn_ = c; }

    // ---- Pack copy
    void setCopyView(OBJ** object);
    void selectCopyRow(int row);
    void copyAction(int tag);
    // 0 when the copy may run, else the answer of the refusal shown.
    int copyBeforCheck();
    void ReNewPack();
    int canNewDidChange();
    std::vector<packjudge::CopyRow>& copyRows() { return copyRows_; }

    // ---- Heights
    // Runs the height sheet for the object: 1 when it ended with OK.
    int HeightSetting(OBJ** object);

    // ---- State
    QWidget* window() const { return window_.data(); }
    QWidget* heightWindow() const { return heightWindow_.data(); }
    const packjudge::JudgeMatrix& matrix() const { return matrix_; }
    OBJ** myParam() const { return myParam_; }
    const packjudge::LimitChoice& limitChoice() const { return limit_; }
    int angle() const { return angle_; }
    int find() const { return find_; }
    bool angleEnabled2() const { return angleEN2_; }
    int offsetItem() const { return angleLimitOffsetMenu_; }
    // The member row selected in the matrix table, -1 when none.
    int selectedMember() const { return selectedRow(); }

private:
    void build();
    void buildHeightSheet();
    void rebuildMatrixColumns();
    void fillMatrixTable();
    void fillMemberTable();
    void fillCopyTable();
    void matrixItemChanged(QTableWidgetItem* item);
    void copyItemChanged(QTableWidgetItem* item);
    void angleLimitSelected(int item);
    void showLimit();
    void loadJudgementFields();
    void applyEdits();
    void baseLine();
    void findCheck();
    int selectedRow() const;
    void endRun(int code);
    bool memberFrameCheck(int row, OBJ*** child) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> heightWindow_;
    QTableWidget* mTable_ = nullptr;
    QTableWidget* mTable2_ = nullptr;
    QTableWidget* mTable3_ = nullptr;
    PackMemberView* mView_ = nullptr;
    QSplitter* mSpView_ = nullptr;
    QPushButton* mClearOut_ = nullptr;
    QPushButton* mFilterOut_ = nullptr;
    QPushButton* mAppendPicOut_ = nullptr;
    QComboBox* angleLimitPB_ = nullptr;
    QLineEdit* angleField_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QCheckBox* baseLineSwitch_ = nullptr;
    std::unique_ptr<measure::PackJudgeSheets> sheets_;
    QEventLoop* running_ = nullptr;
    QEventLoop* heightRunning_ = nullptr;

    OBJ** myParam_ = nullptr;
    OBJ** angleCheckObj_ = nullptr;
    packjudge::JudgeMatrix matrix_;
    bool matrixColumnsOrOnly_ = false;
    bool tableValueInit_ = false;
    bool filling_ = false;
    packjudge::LimitChoice limit_;
    int lastangleLimit_ = 0;
    int angleLimitOffsetMenu_ = -1;
    int angle_ = 0;
    int find_ = 0;
    int baseLineEnable_ = 0;
    bool angleEN2_ = true;
    float result_ = 0;
    int positionChange_ = 0;
    int linkEdit_ = 0;
    int lastSelectedColumn_ = -1;
    std::optional<std::chrono::steady_clock::time_point> disappearingTime_;
    std::vector<packjudge::CopyRow> copyRows_;
    SInt16 limitAtOpening_ = 0;
    SInt16 findAtOpening_ = 0;
    SInt16 baseLineAtOpening_ = 0;
    packjudge::HeightValues heights_;
    std::map<std::string, QString> nameController_;
    OBJ** myoh_ = nullptr;
};

// Opens the panel for the pack: 1 after OK, 3 after the position button, 2 after the close box,
// 0 when the panel has no window.
int OpenPackJudgeVuzo(OBJ** pack);
// Edits the filter of a pack member in its place on the board (turned with the pack); pack may
// be none (then the member's owner, when it is on the current side). True when it changed.
bool editObjectFilter_PackInObj(OBJ** member, OBJ** pack);

} // namespace q7n::params
