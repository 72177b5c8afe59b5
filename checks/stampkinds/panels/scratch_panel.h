// The Scratch setting panel: a modal window over one Scratch object (scratch, coverage or splashes)
// that edits its limits, sensitivity, lighting, level, single reference colour, picked colour
// points, area mode and mask, and tries them on the current image.
//
// The values live in ScratchModel, a dictionary keyed by the parameter names; the model alone
// converts between the dictionary and the record (millimetres and percent shown, hundredths
// stored, rounded to the nearest). The picked colour points are the list of
// color::ScratchObjectHandler, shown in a table of at most 100 rows.
//
// The object is changed in place while the panel is open: each trial writes the values and the
// points into the record and runs the object's check through the board view. Cancel copies back
// the whole record kept at opening (fields, points and mask); OK keeps what the panel shows and
// hands the parameters, the points and the mask turned to each object's rotation to the objects
// of the object's stamp. One shared panel serves the program's run. Main thread only.
#pragma once

#include "checks/stampkinds/panels/stamp_kind_panel.h"
#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

#include "checks/color/scratch_point_list.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QLabel;
class QTableWidget;
class QTabWidget;

namespace q7n::stampkinds {

// The panel's controls by their tag.
enum ScratchTag : SInt32 {
    kScratchTagOK = 1,
    kScratchTagCancel = 2,
    kScratchTagTry = 3,      // "check"
    kScratchTagLighting = 4, // switches the lighting, then tries
    kScratchTagValues = 5,   // limits and levels: tries
    kScratchTagSettings = 6, // switches: keeps the automatic level consistent, then tries
    kScratchTagMaskEdit = 10,
    kScratchTagZoom = 11,
    kScratchTagAngle = 33,       // the angle stepper: up adds 15°, down takes 15° away
    kScratchTagSinglePick = 100, // the single reference colour with the slit pipette
    kScratchTagAddPoint = 200,   // a colour point with the colour pick
    kScratchTagRemovePoints = 201,
    kScratchTagRegroup = 202,
    // Controls whose values take effect through the tags above.
    kScratchTagTabs = 300,
    kScratchTagPoints = 301,
    kScratchTagColourWell = 302,
};

// The tabs: the regular method, the colour points, the area of the colour points.
enum ScratchTab : int { kScratchTabRegular = 0, kScratchTabMultiPoints = 1, kScratchTabArea = 2 };

// The most colour points an object takes.
inline constexpr int kScratchMaxPoints = 100;
inline constexpr short kScratchTryCommand = 1002;
inline constexpr int kScratchAngleStep = 15;
inline constexpr const char* kScratchRegularQuestion = "change the normal setting.Are you sure?";
inline constexpr const char* kScratchPointsWord = "colors.";
// The name under which the window tells of modifier changes, and the key of the flags.
inline constexpr const char* kScratchFlagsChangedNotification = "ScratchWindow_FlagsChangedNotification";
inline constexpr const char* kScratchFlagsChangedModifiersKey = "ScratchWindow_FlagsChangedModifiersKey";

// The angle after one step of the stepper, kept within −180 .. 180.
int scratchSteppedAngle(int angle, bool up);
// OK means "To all" (1) on the colour-point tabs while Option alone is held: the modifier flags
// with their low 16 bits cleared are exactly the Option flag. Else 0.
int scratchSaveType(int tab, UInt32 modifierFlags);
// The modifier flags (kAppEvent...Flag bits, caps lock 0x10000) of the keys the input-state service
// holds now.
UInt32 scratchModifierFlags();
// The window's title for the object: its stamp's name when it has a stamp that exists, else by
// variant "Scratch Setting", "Coverage Setting" or "Splushes Setting".
std::string scratchTitle(OBJ** obj);

// The values and labels the panel shows. Keys are the parameter names.
class ScratchModel : public PanelValues {
public:
    // The labels; "OK" reads "To all" when toAll.
    void fillLabels(bool toAll = false);
    // The values of the record (an older record read with max_short = max and the area fields
    // and results cleared). hasDOAL: the machine has DOAL lighting.
    void fromObject(OBJ** obj, bool hasDOAL);
    // The values a trial writes into the record: limits, levels, search and the area fields
    // (area set on the area tab only; detect_each_area kept only there).
    void trialToObject(OBJ** obj, int tab) const;
    // Everything OK writes: the trial's values and the angle, the lighting, the reference colour
    // and its pick size.
    void toObject(OBJ** obj, int tab) const;
    // The results of a trial: result, result_short, result_area, auto_detect_result and the verdict
    // colours.
    void resultsFromObject(OBJ** obj, int tab);

    plist::Color colour(const char* key) const;
};

// The panel's window: tells of every change of the modifier keys with the flags the input-state
// service holds, as the notification kScratchFlagsChangedNotification would.
class ScratchWindow final : public ui::CloseBoxDialog {
public:
    std::function<void(UInt32 modifierFlags)> flagsChanged;
    // Reads the modifier keys and tells flagsChanged.
    void postFlagsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

class Scratch final : public StampKindPanel, public ui::SharedPanel<Scratch> {
public:
    // The one panel is getSharedController(), made on first use. Without an application the
    // window cannot be made: "failed to load Scratch nib" is logged and the panel has no window.
    Scratch();
    explicit Scratch(bool canMakeWindow);
    ~Scratch() override;
    static Scratch* getSharedController() { return defaultObject(); }

    // Runs the panel modally on the object: 1 after OK, 2 after Cancel or the close box, 0 without
    // a window (nothing changes).
    int open_Scratch_Win(OBJ** obj);
    // Handles a control by its tag.
    void myAction(SInt32 tag);
    int show_Scratch_Win();
    // The mask editor's end on the object: the kind is 19 again; with OK the mask-edited bit.
    void sheetDidEnd(int code, OBJ** obj);

    // The OK title and save type from the modifier flags.
    void setOKButtonTitleAt(UInt32 modifierFlags);
    void adjustExecutable();
    void adjustWindowFrameWithDisplay(bool animate);
    // The colour painting of the selected points over the object on the main window.
    void previewSpuitPoint();

    int selectedTab() const;
    void setSelectedTab(int tab);
    bool isExecutable() const { return isExecutable_; }
    int saveType() const { return saveType_; }
    bool nowChecking() const { return nowChecking_; }

    ScratchWindow* window() const { return static_cast<ScratchWindow*>(window_); }
    QTabWidget* tabView() const { return tabView_; }
    QTableWidget* pointsTable() const { return table_; }
    ScratchModel& model() { return model_; }
    color::ScratchObjectHandler& points() { return points_; }

private:
    void build();
    void commitEditing();
    void showValues();
    void showPoints();
    void takePointEdit(int row, int column);
    void takeSelection();
    void pointsChanged(bool arrangement);
    void tabChanged();
    void trial(SInt32 tag);
    void chooseLighting();
    void keepAutoDetectConsistent();
    void singlePick();
    void addPoint();
    void removePoints();
    void regroup();
    void openMaskEditor();
    void stepAngle(bool up);
    void askRegularThenEnd();
    void storeOK();
    void givePointsToAll();
    void keepStampPictures();
    void restoreStampPictures();
    void dropStampPictures();

    QTabWidget* tabView_ = nullptr;
    QTableWidget* table_ = nullptr;
    // The stamp's pictures kept at opening when the object's stamp uses stamp pictures.
    std::vector<Handle> keptPictures_;
    bool keptStampPictures_ = false;
    ScratchModel model_;
    color::ScratchObjectHandler points_;
    bool isDataLoading_ = false;
    bool isExecutable_ = false;
    bool nowChecking_ = false;
    bool angleUp_ = false;
    int saveType_ = -1;
};

} // namespace q7n::stampkinds

// Opens the shared panel on the object: its result (1 OK, 2 Cancel, 0 without a window).
short Open_Scratch_Win(OBJ** obj);
