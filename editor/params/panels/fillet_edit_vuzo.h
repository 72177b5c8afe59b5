// The fillet editor: the floating panel in which an operator tunes a wave-analyser object's red
// fillet check (blur level, fillet level, peak and weighting choices, find direction, red
// rejection of the object), with a preview of the graded picture and its spectra, and a sheet of
// the machine-wide fillet and red-rejection settings of the preference record.
//
// One shared panel, made on first use and kept; closing hides it and stops its 0.1 s idle timer.
// It follows the board view's current object while it floats; opened as a dialog, the opener
// waits in a nested loop until OK (1) or Cancel (2). Every set-up refreshes the backup of the
// edited object, which Cancel gives back byte for byte. While the sheet is shown the live view
// rejects the red component (gFilletSysEditOpened). Main thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTimer;

namespace q7n::ui {
class TinySlider;
}

namespace q7n::params {

// Items of the panel window and of the sheet.
enum FilletItem : SInt32 {
    kFilletOK = 1,
    kFilletCancel = 2,
    kFilletLevelText = 3,
    kFilletLevelOn = 4,
    kFilletFindPopUp = 5,
    kFilletGridMatrix = 7,
    kFilletPeakMatrix = 17,
    kFilletWeightMatrix = 21,
    kFilletDropCheck = 25,
    kFilletSystem = 26,
    kFilletRejectRedOff = 27,
    kFilletSystemOption = 260,
    // The sheet.
    kFilletSheetOK = 1,
    kFilletSheetRed = 3,
    kFilletSheetGreen = 4,
    kFilletSheetBlue = 5,
    kFilletSheetPeak1 = 6,
    kFilletSheetPeak2 = 7,
    kFilletSheetDisplay = 8,
    kFilletSheetAutoLabel = 9,
    kFilletSheetAdd = 10,
    kFilletSheetSub = 11,
    kFilletSheetMaxLabel = 13,
    kFilletSheetWeight1 = 14,
    kFilletSheetWeight2 = 15,
    kFilletSheetWeight3 = 16,
    kFilletSheetRedLevelLabel = 18,
    kFilletSheetRedUp = 19,
    kFilletSheetRedDown = 20,
    kFilletSheetRangeDown = 21,
    kFilletSheetRangeUp = 22,
};

// The preview: the last image the panel drew, shown at the top left.
class FilletEditView : public QWidget {
public:
    explicit FilletEditView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class FilletEditVuzo final : public QObject, public ui::MyDITL {
public:
    // The shared panel, made on first use; null when no window can be made.
    static FilletEditVuzo* shared();
    static FilletEditVuzo* existing();
    ~FilletEditVuzo() override;

    bool open_FilletEditVuzo(OBJ** obj, bool dialog);
    bool setUp();
    void close();
    bool isOpen() const;
    bool sheetOpen() const { return sheetLoop_ != nullptr; }
    Boolean HandleItemHit(SInt32 tag);
    void myAction2(SInt32 tag);
    void openSheetWindow();
    void setUp2();
    void timerLoop();
    void TrackAction();
    void redSliderAction();
    void DrawPreview();

    QWidget* _window() const { return window_; }
    QWidget* _sheetWin() const { return sheet_; }
    FilletEditView* mFilletEditView() const { return view_; }
    OBJ** selobj() const { return selobj_; }
    ui::TinySlider* blurSlider() const { return blurSlider_; }
    ui::TinySlider* redSlider() const { return redSlider_; }
    ui::TinySlider* redAtSlider() const { return redAtSlider_; }
    SInt16 findVH() const { return findVH_; }
    void setFindVH(SInt16 v) { findVH_ = v; }
    bool dialogMode() const { return dialogMode_; }

private:
    FilletEditVuzo();
    void build();
    void buildSheet();
    void adjustRejectRedOffButton();
    void enableObjectItems(bool on);
    void takeBackup();
    void endDialog(int code);

    QWidget* window_ = nullptr;
    QWidget* sheet_ = nullptr;
    OBJ** selobj_ = nullptr;
    QTimer* timer_ = nullptr;
    ui::TinySlider* blurSlider_ = nullptr;
    ui::TinySlider* redSlider_ = nullptr;
    ui::TinySlider* redAtSlider_ = nullptr;
    FilletEditView* view_ = nullptr;
    SInt32 knobValue_ = 0;
    std::unique_ptr<ObjectBackup> copyobj_;
    SInt16 selpicnum_ = 0;
    SInt16 findVH_ = 0;
    SInt32 sideLedIsBlue_ = 0;
    bool dialogMode_ = false;
    QEventLoop* dialogLoop_ = nullptr;
    QEventLoop* sheetLoop_ = nullptr;
};

// Opens the fillet editor on the object; bit 0 of options runs it as a modal dialog. True when the
// panel was opened.
bool Open_FilletEditVuzo(OBJ** obj, int options);
// Opens it with no object (it takes the board view's current one); bit 0 a modal dialog.
bool OpenFilletEdit(unsigned long options);
void CloseFilletEdit();
bool isFilletEdit();
bool isFilletSysEditOpened();

} // namespace q7n::params
