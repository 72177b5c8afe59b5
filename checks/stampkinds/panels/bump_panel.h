// The bump setting panel: a modal window over one bump object (kind 23) that edits its sizes, its
// ratio and redness tests, its noise levels, its check item and its bump colour, picked with the
// pipette, and tries them on the current image.
//
// The values live in C4BumpModel, a dictionary keyed by the parameter names, which the window's
// controls show and edit; the model alone converts between the dictionary and the record. A
// complete copy of the object is kept at opening: Cancel puts the whole of it back, whatever a
// trial or a colour pick wrote meanwhile. Sizes shown in millimetres are stored rounded to the
// nearest unit. One shared panel serves the program's run. Main thread only.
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
enum C4BumpTag : SInt32 {
    kC4BumpTagOK = 1,
    kC4BumpTagCancel = 2,
    kC4BumpTagTry = 3,      // writes the values into the object and runs its check once
    kC4BumpTagDefault = 4,  // the defaults into the panel (the object keeps its values)
    kC4BumpTagAddition = 5, // with Option: the preference's addition of big size
    kC4BumpTagPick = 100,   // the bump colour with the pipette
    kC4BumpTagStep = 999,   // steps the whole-board image selector
    kC4BumpTagLoad = 1000,  // loads the whole-board image the selector shows
};

inline constexpr const char* kC4BumpTitle = "C4Bump Width Setting";
inline constexpr const char* kC4BumpAdditionQuestion = "The amount of addition of big size?";
inline constexpr short kC4BumpTryCommand = 1002;

// The values and labels the panel shows. Keys are the parameter names.
class C4BumpModel : public PanelValues {
public:
    // values: "stdSize", "minSize", "checkRed", ... as the controls show them; labels: "cancel",
    // "check", "Default", "TooRed".

    // Fills the labels when there are none yet; "TooRed" follows the side light's colour.
    void fillLabels();
    // The values of the record (a colour of 0, 0, 0 reads as 127, 127, 127 with range 32).
    void fromObject(OBJ** obj);
    // The defaults for the check item the panel shows.
    void setDefaults(OBJ** obj);
    // The panel's values into the record, the minimum size never above the standard size. With
    // colour set the colour range goes too.
    void toObject(OBJ** obj, bool colour) const;
};

class C4Bump final : public StampKindPanel, public ui::SharedPanel<C4Bump> {
public:
    // The one panel is defaultObject(), made on first use. Without an application the window
    // cannot be made: "failed to load C4Bump nib" is logged and the panel has no window.
    C4Bump();
    explicit C4Bump(bool canMakeWindow);
    ~C4Bump() override;

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0 without
    // a window. A run that ends with 0 is run again.
    int open_C4Bump_Win(OBJ** obj);
    void myAction(SInt32 tag);
    int show_C4Bump_Win();

    QTabWidget* tabView() const { return tabView_; }
    C4BumpModel& model() { return model_; }

private:
    void build();
    void showValues();
    void takeControl(SInt32 tag);
    void storeOK();
    void pick();

    QTabWidget* tabView_ = nullptr;
    C4BumpModel model_;
};

} // namespace q7n::stampkinds

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window); the
// panel counts as open for the time of the call.
short Open_C4Bump_Win(OBJ** obj);
