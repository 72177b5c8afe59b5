// The solder-ball setting panel: a modal window over one solder-ball object that edits the ball
// diameters, the machine's colour sensitivities, the detection level, the masking of placed objects
// and the chip side width, tries them on the current image, opens the mask editor, and places or
// thins out solder-ball objects over the side's camera fields.
//
// The values live in EditSloderBallModel (checks/measure/solder_ball_stamp.h); the window only
// shows and edits them. A trial writes the values into the record the check reads, runs the check
// with the control's display mode and puts every field and the preference word back, so that only
// OK changes the records. Cancel gives back the whole object kept after opening (what opening did
// stays). One shared panel serves the program's run. Main thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <optional>

#include "checks/measure/solder_ball_stamp.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTabWidget;

namespace q7n::measure {

// The panel's controls by their tag.
enum EditSloderBallTag : SInt32 {
    kSlblTagOK = 1,
    kSlblTagCancel = 2,
    kSlblTagCheck = 3, // "check"; with Command held and the digital zoom not 1, then the mask editor
    kSlblTagDiameter = 4,
    kSlblTagSaveInAOI = 5, // tries with display mode 1: the annotated image as a file
    kSlblTagPlace = 6,
    kSlblTagThin = 7,
    kSlblTagDiameterMin = 8, // its maximum is 0.4
    kSlblTagChipSideWidth = 9,
    kSlblTagRedSense = 10, // the three sensitivities try with display modes 10, 11 and 12
    kSlblTagBlueSense = 11,
    kSlblTagWhiteSense = 12,
    kSlblTagObjDeMask = 13,
    kSlblTagDetectLevel = 14,
    kSlblTagSheet = 15,
    kSlblTagReset = 100,
    kSlblTagCheck2 = 1000, // "check" on the colour tab
};

class EditSloderBall final : public ui::MyDITL, public ui::SharedPanel<EditSloderBall> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load EditSloderBall nib" is logged and the panel has no window.
    EditSloderBall();
    explicit EditSloderBall(bool canMakeWindow);
    ~EditSloderBall() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0
    // without a window (nothing changes).
    int open_EditSloderBall_Win(OBJ** obj);
    // Handles a control by its tag.
    void myAction(SInt32 tag);
    // The close box: ends the run as Cancel.
    bool windowShouldClose();
    // The sheet over the panel, and its button (ends it with 1).
    void openSheetWindow();
    void SheetAction();

    bool isWindowVisible() const;
    QDialog* window() const { return _window; }
    QDialog* sheetWindow() const { return _sheetWindow; }
    QTabWidget* tabView() const { return tabView_; }
    EditSloderBallModel& model() { return model_; }
    OBJ** edited() const { return obj_; }

private:
    void build();
    void showValues();
    void tryWith(SInt32 tag, unsigned char displayMode);
    void editMaskOnSnapshot();
    void endModal(int code);

    QDialog* _window = nullptr;
    QDialog* _sheetWindow = nullptr;
    QTabWidget* tabView_ = nullptr;
    QEventLoop* loop_ = nullptr;
    OBJ** obj_ = nullptr;
    std::optional<ObjectBackup> kept_;
    EditSloderBallModel model_;
    bool isIgnoreChange_ = false;
};

} // namespace q7n::measure

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window).
short Open_EditSloderBall_Win(OBJ** obj);
// The board view's edit command for a solder-ball object: the same as Open_EditSloderBall_Win.
short editSloderBallType(OBJ** obj);
