// The Doughnut setting panel: a modal window over one Doughnut object that edits its ring, short
// circuit and copper-foil parameters and tries them on the current image.
//
// The values live in DoughnutModel, a dictionary keyed by the parameter names, which the window's
// controls show and edit; the model alone converts between the dictionary and the record, so that
// the panel's rules (a bridge search implies the short-circuit judgement, the foil size and
// sensitivity shown in hundredths) hold whichever control changed them.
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
#include <string>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTabWidget;

namespace q7n::stampkinds {

// The panel's controls by their tag.
enum DoughnutTag : SInt32 {
    kDoughnutTagOK = 1,
    kDoughnutTagCancel = 2,
    kDoughnutTagTry = 3, // "check": applies and always runs the check
    kDoughnutTagInset = 4,
    kDoughnutTagSens = 5,
    kDoughnutTagArea = 6,
    kDoughnutTagRgb = 7,
    kDoughnutTagStartAngle1 = 8,
    kDoughnutTagArcAngle1 = 9,
    kDoughnutTagStartAngle2 = 10,
    kDoughnutTagShortNGOnly = 11,  // "check a linear connection": clears detectBridge
    kDoughnutTagRedEyeVolume = 12, // the foil size: its trial draws the ruler
    kDoughnutTagArcAngle2 = 13,
    kDoughnutTagShape = 14,
    kDoughnutTagRedEyeCheck = 15,
    kDoughnutTagRedEyeSense = 16,
    kDoughnutTagInvalidShort = 17, // the three switches take effect with the next trial or OK
    kDoughnutTagCheckContent = 18,
    kDoughnutTagRedOfPic = 19,
    kDoughnutTagDetectBridge = 20, // "Detect all bridge": clears shortNGOnly
    kDoughnutTagRedEyeDOAL = 21,
    kDoughnutTagDefault = 100,
};

// The tabs of the panel; the copper-foil tab is the third.
enum DoughnutTab : int { kDoughnutTabRing = 0, kDoughnutTabShort = 1, kDoughnutTabFoil = 2 };

// The board view's object command that runs the object's check once with its display.
inline constexpr short kDoughnutTryCommand = 1002;

// The question asked on OK with Option held on the copper-foil tab.
inline constexpr const char* kDoughnutFoilToAllText =
    "Do you apply the copper foil detection value to all of these types?";

// The values and labels the panel shows. Keys are the parameter names.
// values: the parameters, as the controls show them; labels: the localised control titles.
class DoughnutModel : public PanelValues {
public:
    // Fills the labels when there are none yet; adds "Detect_area" when it is missing.
    void fillLabels();
    // The values of the record. shortNGOnly shows as 0 while detectBridge is set; the foil size
    // and sensitivity are shown in hundredths. forHML: the machine has the DOAL flatness image.
    void fromObject(OBJ** obj, bool forHML);
    // The defaults of a new object (the result values and machine keys are kept).
    void setDefaults();
    // Writes the values into the record: angles and percentages to the nearest integer, the foil
    // size and sensitivity × 100 to the nearest integer, the switches into their byte; with
    // detectBridge set the record also gets shortNGOnly.
    void toObject(OBJ** obj) const;
};

class Doughnut final : public StampKindPanel, public ui::SharedPanel<Doughnut> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load Doughnut nib" is logged and the panel has no window.
    Doughnut();
    explicit Doughnut(bool canMakeWindow);
    ~Doughnut() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0 without
    // a window (nothing changes).
    int open_Doughnut_Win(OBJ** obj);
    // Handles a control by its tag.
    void myAction(SInt32 tag);
    // Brings the window to the front; always 0.
    int show_Doughnut_Win();

    QTabWidget* tabView() const { return tabView_; }
    DoughnutModel& model() { return model_; }

private:
    void build();
    void showValues();
    void takeControl(SInt32 tag);
    void apply(SInt32 tag);
    void storeOK();
    int selectedTab() const;

    QTabWidget* tabView_ = nullptr;
    DoughnutModel model_;
};

} // namespace q7n::stampkinds

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window).
short Open_Doughnut_Win(OBJ** obj);
