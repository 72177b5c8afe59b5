// The SlitWidth setting panel: a modal window over one SlitWidth object that edits its limits,
// lighting, angle and pipette colour and tries them on the current image.
//
// The values live in SlitWidthModel, a dictionary keyed by the parameter names; the model alone
// converts between the dictionary and the record (millimetres shown, board units stored, rounded
// to the nearest unit).
//
// The object is changed in place while the panel is open: each trial writes the values into the
// record and runs the object's check through the board view. Cancel copies back the whole record
// kept at opening; OK keeps what the panel shows and hands the parameters to the objects of the
// object's stamp. One shared panel serves the program's run. Main thread only.
#pragma once

#include "checks/stampkinds/panels/stamp_kind_panel.h"
#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <optional>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QColor;
class QEventLoop;

namespace q7n::stampkinds {

// The panel's controls by their tag.
enum SlitWidthTag : SInt32 {
    kSlitTagOK = 1,
    kSlitTagCancel = 2,
    kSlitTagTry = 3,
    kSlitTagLighting = 4,
    kSlitTagPipette = 5,
    kSlitTagColourWell = 6,
    kSlitTagAngle = 33, // the angle stepper: up adds 15°, down takes 15° away
    kSlitTagAutoLimits = 333,
    // Controls without an action of their own (their values take effect with the next trial).
    kSlitTagMin = 7,
    kSlitTagMax = 8,
    kSlitTagLimitStep = 9,
    kSlitTagLPF = 10,
    kSlitTagRCut = 11,
};

// The board view's object command that runs the object's check once with its display.
inline constexpr short kSlitTryCommand = 1002;
// The step of the angle stepper, degrees.
inline constexpr int kSlitAngleStep = 15;
// The window's title when the object has no stamp.
inline constexpr const char* kSlitWidthTitle = "Slit Width Setting";

// The angle after one step of the stepper, kept within −180 .. 180.
int slitSteppedAngle(int angle, bool up);

// The values and labels the panel shows. Keys are the parameter names.
class SlitWidthModel : public PanelValues {
public:
    void fillLabels();
    // The values of the record (limits and widths in millimetres); hasDOAL: the machine has DOAL
    // lighting; limitStep: the preference's step in board units.
    void fromObject(OBJ** obj, bool hasDOAL, long limitStep);
    // Writes the limits (board units, rounded to nearest; the smallest lowered to the largest when
    // above it) and the options word into the record.
    void limitsToObject(OBJ** obj) const;
    // The values a trial leaves: the result and the average width in millimetres, the result's
    // colour (red NG, blue OK).
    void resultsFromObject(OBJ** obj);
};

class SlitWidth final : public StampKindPanel, public ui::SharedPanel<SlitWidth> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load SlitWidth nib" is logged and the panel has no window.
    SlitWidth();
    explicit SlitWidth(bool canMakeWindow);
    ~SlitWidth() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0 without
    // a window (nothing changes).
    int open_SlitWidth_Win(OBJ** obj);
    // Handles a control by its tag.
    void myAction(SInt32 tag);
    // The colour well's action with the colour chosen for it (the well itself takes no clicks):
    // only RGB colours are taken, into the picked colour of the record.
    void takeWellColour(const QColor& colour);
    // Brings the window to the front; always 0.
    int show_SlitWidth_Win();

    SlitWidthModel& model() { return model_; }

private:
    void build();
    void showValues();
    void tryCheck();
    void autoLimits();
    void chooseLighting();
    void pickColour();
    void stepAngle(bool up);
    void storeOK();

    SlitWidthModel model_;
    bool angleUp_ = false; // the stepper's last direction
};

} // namespace q7n::stampkinds

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window).
short Open_SlitWidth_Win(OBJ** obj);
