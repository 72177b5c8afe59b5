// The histogram editor's extra settings sheet: shows the dictionary of the headless extra settings
// (checks/learndiff/hist_extra_settings.h) in its controls, runs modally over the editor window and
// hands its buttons to dialogAction. It holds no rule of its own.
#pragma once

#include <QDialog>

#include <string>

#include "checks/learndiff/hist_extra_settings.h"

class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QPushButton;

namespace q7n::learndiff {

// Tags of the sheet's value controls (the buttons use HistExtraTag).
enum HistExtraFieldTag : int {
    kExtraTagAngle = 20,
    kExtraTagKindOfWorld = 21,
    kExtraTagImageRGB = 22,
    kExtraTagStrength = 23,
    kExtraTagKindOfItem = 24, // the NG-kind pop-up
    kExtraTagAngleToAll = 25,
    kExtraTagExpTrapArea = 26,
    kExtraTagExpHist = 27,
    kExtraTagGlobalSearch = 28,
    kExtraTagLocalSearch = 29,
    kExtraTagAppendAllColor = 30,
};

class HistExtraSheetWindow : public QDialog {
public:
    explicit HistExtraSheetWindow(QWidget* parent);
    ~HistExtraSheetWindow() override;

    // Runs the sheet over the state until a button stops it; answers the code.
    int run(HistExtraSheet& sheet);

    // Read by the tests.
    QComboBox* kindOfItemPopUp() const { return kindOfItem_; }
    QPushButton* cameraButton() const { return camera_; }
    QString cameraImageName() const;
    HistExtraSheet* sheet() const { return sheet_; }

    // Escape and the close box act as Cancel.
    void reject() override;

private:
    void buttonPressed(int tag);
    void dictToControls();
    void controlsToDict();

    HistExtraSheet* sheet_ = nullptr;
    QEventLoop* running_ = nullptr;
    QLineEdit* angle_ = nullptr;
    QComboBox* kindOfWorld_ = nullptr;
    QCheckBox* imageRGB_ = nullptr;
    QLineEdit* strength_ = nullptr;
    QComboBox* kindOfItem_ = nullptr;
    QCheckBox* angleToAll_ = nullptr;
    QCheckBox* expTrapArea_ = nullptr;
    QLineEdit* expHist_ = nullptr;
    QComboBox* globalSearch_ = nullptr;
    QComboBox* localSearch_ = nullptr;
    QCheckBox* appendAllColor_ = nullptr;
    QPushButton* camera_ = nullptr;
    QPushButton* chooseSet_ = nullptr;
};

// Runs the extra settings for the edited object as a sheet of the editor window (the extra
// settings button's action): false when none was run.
bool openHistExtraSheet(QWidget* editorWindow);

} // namespace q7n::learndiff
