// The Scratch setting panel. Invariants: kept_ is a whole copy of the object (fields, points and
// mask) from the opening until the panel closes, and any end but OK copies it back; points_ is the
// list the table shows, never longer than kScratchMaxPoints through the panel's own adding;
// isIgnoreChange_ is set while the panel itself puts values into the controls and isDataLoading_
// while the points are loaded, so that neither counts as the operator's edit; the check's no-pause
// flag (mydelayTime) is set only around one trial.
#include "checks/stampkinds/panels/scratch_panel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/color/scratch_points.h"
#include "checks/color/spuit_paint.h"
#include "checks/color/spuit_tool.h"
#include "checks/matching/filters.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "checks/stampkinds/panels/mask_edit.h"
#include "checks/stampkinds/pipette.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/preview_strip.h"
#include "editor/params/filter_params.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "files/stamp_identity.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "model/turns/obj_turns.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/small_control_widgets.h"

namespace q7n::stampkinds {

namespace {

namespace sc = q7n::obj::scratch;

constexpr int kScratchIdleMillis = 100;
// Lengths and areas are stored as whole hundredths: fromObject() divides by this and
// scratchUnits() multiplies, so a stored 150 is shown as 1.50.
constexpr double kScratchHundredths = 100.0;
// The kind number that marks an object as Scratch; forEachScratch() selects by it and
// sheetDidEnd() writes it back after the mask editor has run.
constexpr SInt16 kScratchKind = 19;
constexpr SInt16 kScratchChangedArea = 0x1;     // the object's area differs from its stamp's
constexpr SInt16 kScratchChangedInPanel = 0x2;  // parameters edited in a panel
constexpr SInt16 kScratchChangedMask = 0x4;     // the mask edited
constexpr SInt16 kScratchChangedPictures = 0x8; // the pictures edited
constexpr int kScratchNoLighting = 6;           // the lighting choice that changes nothing
constexpr int kScratchLightings = 7;
// Upper bound on the pictures keepStampPictures() copies; the stamp's own slot capacity can lower
// it further.
constexpr int kScratchMaxStampPictures = 24;
// The slit pipette's mode of the single pick: inside the object, every similar pixel shown.
constexpr short kScratchSinglePickMode = kSlitPickInObject | kSlitPickAllSimilar;
// The colour pick of a point: inside the object, blurred, circular, previewed by colour distance.
constexpr short kScratchPointPickMode = kPickInObject | kPickBlurred | kPickCircle | kPickByHsl;
constexpr short kScratchPointPickFactor = 16;
// The pipettes write these; the panel gives them back after a pick.
constexpr std::size_t kScratchPipetteOptions = 392; // UInt16: the slit pipette's profile switches
// The slit pipette leaves its tolerance (the single pick's size) in the byte of auto_detect.
constexpr std::size_t kScratchSlitTolerance = sc::kAutoDetect;

constexpr const char* kScratchNibFailure = "failed to load Scratch nib";
constexpr const char* kScratchToAllText = "To all";
constexpr const char* kScratchOKText = "OK";

// Keys of the values dictionary.
constexpr const char* kScrMinKey = "min";
// Many of these strings serve twice: as keys of model_.values and as object names of widgets.
// showValues() finds the labels by them, and commitEditing() uses a box's object name as the key
// it writes to, so the two uses must stay identical.
constexpr const char* kScrMaxKey = "max";
constexpr const char* kScrResultKey = "result";
constexpr const char* kScrColorKey = "color";
constexpr const char* kScrLightingKey = "lighting";
constexpr const char* kScrAngleKey = "angle";
constexpr const char* kScrEnableKey = "enable";
constexpr const char* kScrHasDOALKey = "hasDOAL";
constexpr const char* kScrAutoDetectKey = "auto_detect";
constexpr const char* kScrAutoDetectHiKey = "auto_detectHi";
constexpr const char* kScrDetectLevelKey = "detect_level";
constexpr const char* kScrAutoDetectResultKey = "auto_detect_result";
constexpr const char* kScrSpuitColorKey = "spuitColor";
constexpr const char* kScrSpuitPKey = "spuit_P";
constexpr const char* kScrSearchKey = "search";
constexpr const char* kScrMinShortKey = "min_short";
constexpr const char* kScrMaxShortKey = "max_short";
constexpr const char* kScrResultShortKey = "result_short";
constexpr const char* kScrAreaKey = "area";
constexpr const char* kScrAreaValKey = "area_val";
constexpr const char* kScrResultAreaKey = "result_area";
constexpr const char* kScrDetectEachAreaKey = "detect_each_area";
// Present in the dictionary only after a trial on the area tab; while it is absent the area result
// is drawn in black.
constexpr const char* kScrColorAreaKey = "color_area";

// The label dictionary: key and the text it shows.
const std::pair<const char*, const char*> kScratchLabels[] = {
    {"angle", "Angle"},
    {"auto_detect", "auto detect"},
    {"condition", "condition"},
    {"lighting", "lighting"},
    {"limits", "limits"},
    {"manual_threshold_setting", "manual threshold setting"},
    {"maximum", "maximum"},
    {"minimum", "minimum"},
    {"result_mm", "result_mm"},
    {"sensitivity", "sensitivity"},
    {"test", "check"},
    {"cancel", "Cancel"},
    {"By_hole", "By_hole"},
    {"seek", "find frame"},
    {"mask_edit", "Mask Edit"},
    {"regular", "regular"},
    {"multi_points", "multi_points"},
    {"Tolerance", "Tolerance"},
    {"OK", "OK"},
    {"area", "area"},
    {"Long", "Long"},
    {"Short", "Short"},
    {"detect_each_area", "detect each area"},
};

// A number the panel shows in a spin box: its tag, key, label, place and range.
enum class ScratchPlace { Limits, Regular, Points, Area };
// One row describes one spin box. build() turns the rows into widgets, so a new plain number needs
// a row here plus its reading and writing in ScratchModel.
struct ScratchNumber {
    SInt32 tag;
    const char* key;
    const char* label;
    ScratchPlace place;
    int decimals;
    double lo, hi;
};
// The upper limits follow the width of the stored field: 327.67 is 32767 hundredths, the largest
// SInt16, and 655.35 is 65535, the largest UInt16. Likewise 127 is the top of an SInt8 and 255 of
// a UInt8.
constexpr ScratchNumber kScratchNumbers[] = {
    {501, kScrMinKey, "minimum", ScratchPlace::Limits, 2, 0, 327.67},
    {502, kScrMaxKey, "maximum", ScratchPlace::Limits, 2, 0, 327.67},
    {503, kScrMinShortKey, "minimum", ScratchPlace::Limits, 2, 0, 655.35},
    {504, kScrMaxShortKey, "maximum", ScratchPlace::Limits, 2, 0, 655.35},
    {505, kScrAutoDetectHiKey, "sensitivity", ScratchPlace::Regular, 0, -2, 2},
    {506, kScrDetectLevelKey, "manual_threshold_setting", ScratchPlace::Regular, 0, 0, 255},
    {507, kScrSearchKey, "seek", ScratchPlace::Points, 0, 0, 127},
    {508, kScrAreaValKey, "area", ScratchPlace::Area, 2, 0, 655.35},
};
// The same idea for check boxes, which have no range or decimals; the model keeps their state as 0
// or 1.
struct ScratchSwitch {
    SInt32 tag;
    const char* key;
    const char* label;
    ScratchPlace place;
};
constexpr ScratchSwitch kScratchSwitches[] = {
    {601, kScrAutoDetectKey, "auto_detect", ScratchPlace::Regular},
    {602, kScrDetectEachAreaKey, "detect_each_area", ScratchPlace::Area},
};

// The table's columns.
enum ScratchColumn : int {
    // The order matters: showPoints() fills the columns from X to Group in a single loop, and
    // kScratchColumnKeys is indexed by these values.
    kScratchColImage,
    kScratchColX,
    kScratchColY,
    kScratchColRed,
    kScratchColGreen,
    kScratchColBlue,
    kScratchColGroup,
    kScratchColExclusion,
    kScratchColumns
};
// Used as the table's headers and, for the columns from x to group, as the keys that read a
// point's dictionary.
constexpr const char* kScratchColumnKeys[kScratchColumns] = {"image", "x",    "y",     "red",
                                                             "green", "blue", "group", "exclusion"};

// A stored hundredths value from one shown in millimetres or percent: to the nearest unit (0.29
// typed is 28.999... in binary and must be stored as 29), kept inside the field.
template <class T> T scratchUnits(double shown) {
    const double r = std::round(shown * kScratchHundredths);
    constexpr double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    // The clamp comes before the cast because converting an out-of-range double to an integer type
    // is undefined. For an SInt16, 400.00 gives 40000 and is stored as 32767.
    return T(r < lo ? lo : r > hi ? hi : r);
}

// The counterpart of scratchUnits() for values stored as shown, without the factor of 100: for a
// UInt8, 300 becomes 255 and -4 becomes 0.
template <class T> T scratchClamped(double v) {
    const double r = std::round(v);
    constexpr double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    return T(r < lo ? lo : r > hi ? hi : r);
}

// The object keeps each channel as 0 to 255 in an SInt16, while the dictionary wants fractions, so
// a stored 51 becomes 0.2. The alpha is fixed at 1.
plist::Color scratchReferenceColour(OBJ** o) {
    auto channel = [o](std::size_t at) { return float(obj::get<SInt16>(o, at) / 255.0); };
    return plist::Color{channel(sc::kSpuitRed), channel(sc::kSpuitGreen), channel(sc::kSpuitBlue), 1};
}

long scratchPointNumber(const plist::Dict& entry, const char* key) {
    return long(plist::numberIn(entry, key));
}

// Gives a "#rrggbb" string that works both inside a style sheet and as a QColor name. A null
// pointer, meaning the dictionary holds no such colour, gives black.
QString scratchColourName(const plist::Color* c) {
    if (!c) return QStringLiteral("black");
    return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue)).name();
}

// Every Scratch object of the board sides and the stamp side, pack members included.
template <class Visit> void forEachScratch(Visit visit) {
    // A plain object is visited with a null third argument, a pack member with the handle of its
    // pack, so that the visitor can mark the pack instead of the member. The walk goes one level
    // deep: a pack inside a pack is not opened.
    for (long side : {kSideA, kSideB, kSideStamp})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind == kScratchKind) visit(o, side, static_cast<OBJ**>(nullptr));
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = pack::record(o);
            for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                OBJ** member = pack::instance(rec, i);
                if (member && (**member).kind == kScratchKind) visit(member, side, o);
            }
        }
}

// Buttons are told apart by their tag, not by their text, since the OK button's text changes. The
// result is null when no button has the tag, and the callers test for it.
QPushButton* scratchButton(QWidget* root, SInt32 tag) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (ui::tagOf(b) == tag) return b;
    return nullptr;
}

bool scratchIsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_CapsLock;
}

} // namespace

// Adds or takes away one step and wraps once, which suffices for an angle already within -180 to
// 180. Both ends are kept as they are: 180 is not turned into -180, but one step s above 180 gives
// -180 + s.
int scratchSteppedAngle(int angle, bool up) {
    int a = angle + (up ? kScratchAngleStep : -kScratchAngleStep);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// Returns 1 for "To all" and 0 for a plain OK. The mask keeps the upper sixteen bits and the
// comparison is for equality, so Option must be the only modifier down: Option with Shift, or with
// Caps Lock on, gives 0. The regular tab has no points to hand out and gives 0 whatever is held.
int scratchSaveType(int tab, UInt32 modifierFlags) {
    return tab != kScratchTabRegular && (modifierFlags & 0xFFFF0000u) == kAppEventOptionFlag ? 1 : 0;
}

// Asks the keyboard for its present state and needs no event, so opening the panel or changing
// tabs with Option already held gives the right title too.
UInt32 scratchModifierFlags() {
    // Caps Lock has to be reported like the others because scratchSaveType() accepts Option only
    // when it is alone.
    constexpr UInt32 kCapsLockFlag = 0x10000;
    UInt32 flags = 0;
    if (checkKey(kKeyMaskCapsLock)) flags |= kCapsLockFlag;
    if (checkKey(kKeyMaskShift)) flags |= kAppEventShiftFlag;
    if (checkKey(kKeyMaskControl)) flags |= kAppEventControlFlag;
    if (checkKey(kKeyMaskOption)) flags |= kAppEventOptionFlag;
    if (checkKey(kKeyMaskCommand)) flags |= kAppEventCommandFlag;
    return flags;
}

// The name of the object's stamp wins; without a stamp, or with an unnamed one, the variant
// decides. A null object gets the general title.
std::string scratchTitle(OBJ** o) {
    if (!o || !*o) return "Scratch Setting";
    if ((**o).stampNo != 0)
        if (OBJ** stamp = getShapeObj2((**o).stampNo)) {
            // The name is only a view into text owned elsewhere, so it is copied into a string
            // before it is returned.
            const std::string_view name = pack::stampNameText(stamp);
            if (!name.empty()) return std::string(name);
        }
    switch (obj::get<SInt16>(o, sc::kVariant)) {
    case sc::kVariantSplashes:
        return "Splushes Setting";
    case sc::kVariantCoverage:
        return "Coverage Setting";
    default:
        return "Scratch Setting";
    }
}

// ---- The model ----------------------------------------------------------------------------------

plist::Color ScratchModel::colour(const char* key) const {
    // A key that is missing and a key that holds something other than a colour both give opaque
    // black, so callers need no check.
    const auto it = values.find(key);
    const plist::Color* c = it == values.end() ? nullptr : it->second.color();
    return c ? *c : plist::Color{0, 0, 0, 1};
}

// close of the panel empties the labels, so each opening fills them again through here. The table
// has an OK entry of its own, which is why the OK text is set after the loop: the other way round,
// the loop would overwrite "To all".
void ScratchModel::fillLabels(bool toAll) {
    for (const auto& [key, text] : kScratchLabels) labels[key] = plist::Value(text);
    labels["OK"] = plist::Value(toAll ? kScratchToAllText : kScratchOKText);
}

// Loads every value the controls show, without changing the object. toObject() is the way back,
// though the results and the enable flag travel only in this direction.
void ScratchModel::fromObject(OBJ** o, bool hasDOAL) {
    if (!o || !*o) return;
    const ScratchLimits limits = scratchLimitsOf(o);
    // An object that has not been inspected has no score worth showing, so its long and short
    // results are set to 0.
    const bool judged = (**o).inspected != 0;
    set(kScrMinKey, limits.min / kScratchHundredths);
    set(kScrMaxKey, limits.max / kScratchHundredths);
    set(kScrResultKey, judged ? (**o).score / kScratchHundredths : 0.0);
    // The judgement colours belong to a trial made in this panel. The long result starts in black
    // and the area colour is removed, so nothing is left from the object shown before.
    values[kScrColorKey] = plist::Value(plist::Color{0, 0, 0, 1});
    values.erase(kScrColorAreaKey);
    set(kScrLightingKey, (**o).worldNo);
    set(kScrAngleKey, (**o).rollAngle);
    // Either condition turns the enable value to 0, and showValues() then greys out the lighting
    // choice; the other controls do not depend on it.
    const bool underEdit = boardview::gPackInObj == o || (obj::get<UInt16>(o, kObjFlags204) & 0x80) != 0;
    set(kScrEnableKey, underEdit ? 0 : 1);
    set(kScrHasDOALKey, hasDOAL ? 1 : 0);
    set(kScrAutoDetectKey, obj::get<UInt8>(o, sc::kAutoDetect) != 0 ? 1 : 0);
    set(kScrAutoDetectHiKey, obj::get<SInt8>(o, sc::kAutoDetectHi));
    set(kScrDetectLevelKey, obj::get<UInt8>(o, sc::kDetectLevel));
    set(kScrAutoDetectResultKey, obj::get<UInt8>(o, sc::kAutoDetectResult));
    values[kScrSpuitColorKey] = plist::Value(scratchReferenceColour(o));
    set(kScrSpuitPKey, obj::get<SInt16>(o, sc::kSpuitP));
    set(kScrSearchKey, obj::get<SInt8>(o, sc::kSearch));
    set(kScrMinShortKey, limits.minShort / kScratchHundredths);
    set(kScrMaxShortKey, limits.maxShort / kScratchHundredths);
    set(kScrResultShortKey,
        judged && !limits.older ? obj::get<SInt32>(o, sc::kResultShort) / kScratchHundredths : 0.0);
    set(kScrAreaKey, limits.area ? 1 : 0);
    set(kScrAreaValKey, limits.areaVal / kScratchHundredths);
    set(kScrResultAreaKey, limits.older ? 0.0 : obj::get<UInt16>(o, sc::kResultArea) / kScratchHundredths);
    set(kScrDetectEachAreaKey, limits.eachArea ? 1 : 0);
}

// Writes what a trial needs and leaves the angle, the lighting and the reference colour alone;
// toObject() adds those on OK. The object really changes here, and Cancel depends on the copy in
// kept_ to undo it.
void ScratchModel::trialToObject(OBJ** o, int tab) const {
    if (!o || !*o) return;
    // A shown 1.25 is stored as 125. The box ranges already fit the fields, and the clamp covers
    // values that reach the model by another way.
    obj::set<SInt16>(o, sc::kMin, scratchUnits<SInt16>(number(kScrMinKey)));
    obj::set<SInt16>(o, sc::kMax, scratchUnits<SInt16>(number(kScrMaxKey)));
    obj::set<UInt8>(o, sc::kAutoDetect, number(kScrAutoDetectKey) != 0 ? 1 : 0);
    obj::set<SInt8>(o, sc::kAutoDetectHi, scratchClamped<SInt8>(number(kScrAutoDetectHiKey)));
    obj::set<UInt8>(o, sc::kDetectLevel, scratchClamped<UInt8>(number(kScrDetectLevelKey)));
    obj::set<SInt8>(o, sc::kSearch, scratchClamped<SInt8>(number(kScrSearchKey)));
    obj::set<UInt16>(o, sc::kMinShort, scratchUnits<UInt16>(number(kScrMinShortKey)));
    obj::set<UInt16>(o, sc::kMaxShort, scratchUnits<UInt16>(number(kScrMaxShortKey)));
    obj::set<UInt16>(o, sc::kAreaVal, scratchUnits<UInt16>(number(kScrAreaValKey)));
    // The tab in front decides the method, not a stored setting. Outside the area tab both area
    // bytes are cleared, even when the "detect each area" box is ticked.
    const bool area = tab == kScratchTabArea;
    obj::set<UInt8>(o, sc::kArea, area ? 1 : 0);
    obj::set<UInt8>(o, sc::kDetectEachArea, area && number(kScrDetectEachAreaKey) != 0 ? 1 : 0);
}

// The complete write made on OK: everything a trial writes, then the angle, the lighting and the
// picked reference colour with its size.
void ScratchModel::toObject(OBJ** o, int tab) const {
    if (!o || !*o) return;
    trialToObject(o, tab);
    (**o).rollAngle = SInt16(number(kScrAngleKey));
    const int lighting = int(number(kScrLightingKey));
    // The last lighting choice stands for no change, so the object keeps the lighting it had;
    // writing 6 would store a choice as if it were a lighting.
    if (lighting != kScratchNoLighting) (**o).worldNo = UInt8(lighting);
    const plist::Color c = colour(kScrSpuitColorKey);
    const double channels[3] = {c.red, c.green, c.blue};
    const std::size_t at[3] = {sc::kSpuitRed, sc::kSpuitGreen, sc::kSpuitBlue};
    for (int i = 0; i < 3; ++i) obj::set<SInt16>(o, at[i], SInt16(std::clamp(channels[i], 0.0, 1.0) * 255));
    obj::set<SInt16>(o, sc::kSpuitP, scratchClamped<SInt16>(number(kScrSpuitPKey)));
}

// Called right after the object has been checked, so unlike fromObject() it takes the results
// without asking whether the object was inspected.
void ScratchModel::resultsFromObject(OBJ** o, int tab) {
    if (!o || !*o) return;
    set(kScrResultKey, (**o).score / kScratchHundredths);
    set(kScrResultShortKey, obj::get<SInt32>(o, sc::kResultShort) / kScratchHundredths);
    set(kScrResultAreaKey, obj::get<UInt16>(o, sc::kResultArea) / kScratchHundredths);
    // Red shows a failed judgement and blue a passed one; black, set by fromObject(), means that
    // no trial has been made yet.
    const bool ng = ((**o).flags & kObjFlagNG) != 0;
    values[kScrColorKey] = plist::Value(ng ? plist::Color{1, 0, 0, 1} : plist::Color{0, 0, 1, 1});
    // The area has its own verdict, apart from the object's NG flag, so one result can be red
    // while the other is blue. It is coloured only when the area method was the one tried.
    if (tab == kScratchTabArea) {
        const bool areaNG = obj::get<UInt8>(o, sc::kAreaNG) != 0;
        values[kScrColorAreaKey] = plist::Value(areaNG ? plist::Color{1, 0, 0, 1} : plist::Color{0, 0, 1, 1});
    }
    set(kScrAutoDetectResultKey, obj::get<UInt8>(o, sc::kAutoDetectResult));
}

// ---- The window ---------------------------------------------------------------------------------

void ScratchWindow::postFlagsChanged() {
    // Passes on the live key state, not the event's, so several modifiers held at once are all
    // seen. The callback may be unset.
    if (flagsChanged) flagsChanged(scratchModifierFlags());
}

// Modifier keys stop here and only refresh the OK title; other keys go on to the dialog, which
// keeps its usual handling of them.
void ScratchWindow::keyPressEvent(QKeyEvent* event) {
    if (scratchIsModifierKey(event->key())) {
        postFlagsChanged();
        return;
    }
    CloseBoxDialog::keyPressEvent(event);
}

// The release matters as much as the press: letting go of Option must turn "To all" back into
// "OK".
void ScratchWindow::keyReleaseEvent(QKeyEvent* event) {
    if (scratchIsModifierKey(event->key())) {
        postFlagsChanged();
        return;
    }
    CloseBoxDialog::keyReleaseEvent(event);
}

// ---- The panel ----------------------------------------------------------------------------------

Scratch::Scratch() : Scratch(QApplication::instance() != nullptr) {}

// Without an application object no window is built and window_ stays null; the methods that touch
// the window test for that, and open_Scratch_Win() then returns 0.
Scratch::Scratch(bool canMakeWindow) {
    if (windowCanBeMade(canMakeWindow, kScratchNibFailure)) build();
    // Neither of the two values scratchSaveType() can return, so the first call of
    // setOKButtonTitleAt() sets the title instead of taking it as unchanged.
    saveType_ = -1;
}

// The kept picture copies belong to the panel until a stamp takes them over. Null entries are
// copies that failed or were handed over.
Scratch::~Scratch() {
    for (Handle h : keptPictures_)
        if (h) DisposeHandle(h);
    delete window_;
}

// Makes all the widgets and connections once; the object's values come later through showValues()
// and showPoints(). A widget's tag says what it does in myAction(), and its object name says which
// dictionary value it shows.
void Scratch::build() {
    model_.fillLabels();
    const plist::Dict& labels = model_.labels;
    auto* w = new ScratchWindow();
    takeWindow(w, QStringLiteral("Scratch"), QStringLiteral("Scratch Setting"), true, 2);
    w->flagsChanged = [this](UInt32 flags) { setOKButtonTitleAt(flags); };
    auto* layout = new QVBoxLayout(w);

    // The limits every method judges by.
    auto* limits = new QFormLayout;
    layout->addLayout(limits);

    tabView_ = new QTabWidget(w);
    tabView_->setObjectName(QStringLiteral("mTabView"));
    tabView_->setProperty("tag", kScratchTagTabs);
    QFormLayout* forms[3];
    const char* tabLabels[3] = {"regular", "multi_points", "detect_each_area"};
    // The pages are added in the order of the kScratchTab constants, because selectedTab() returns
    // the page index and the code compares it with them; formOf() indexes forms the same way.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(tabView_);
        auto* content = new QWidget(page);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(content);
        forms[i] = new QFormLayout(content);
        tabView_->addTab(page, panelLabel(labels, tabLabels[i]));
    }
    layout->addWidget(tabView_);
    // setSelectedTab() also raises this signal; the flag keeps tabChanged() for changes made by
    // the operator.
    QObject::connect(tabView_, &QTabWidget::currentChanged, w, [this](int) {
        if (!isIgnoreChange_) tabChanged();
    });
    auto formOf = [&](ScratchPlace place) {
        switch (place) {
        case ScratchPlace::Limits:
            return limits;
        case ScratchPlace::Regular:
            return forms[kScratchTabRegular];
        case ScratchPlace::Points:
            return forms[kScratchTabMultiPoints];
        case ScratchPlace::Area:
            return forms[kScratchTabArea];
        }
        return limits;
    };

    for (const ScratchNumber& n : kScratchNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(n.decimals);
        box->setRange(n.lo, n.hi);
        // One click of a two-decimal box moves the stored field by one unit, since 0.01 is one
        // hundredth.
        box->setSingleStep(n.decimals == 0 ? 1 : 0.01);
        // Each valueChanged runs a trial on the board. Without this, typing 125 would start one
        // for 1, one for 12 and one for 125; now the signal waits until the entry is finished.
        box->setKeyboardTracking(false);
        formOf(n.place)->addRow(panelLabel(labels, n.label), box);
        // The model is updated before myAction(), because the trial reads the model. The key is a
        // pointer into the static table and outlives the box.
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, key = n.key](double v) {
            if (isIgnoreChange_) return;
            model_.set(key, v);
            myAction(kScratchTagValues);
        });
    }
    // The check boxes follow the same path as the numbers: ignore the panel's own settings, store
    // 0 or 1 under the key, then run a trial.
    for (const ScratchSwitch& s : kScratchSwitches) {
        auto* box = new QCheckBox(panelLabel(labels, s.label), w);
        box->setProperty("tag", s.tag);
        box->setObjectName(QString::fromLatin1(s.key));
        formOf(s.place)->addRow(box);
        QObject::connect(box, &QCheckBox::toggled, w, [this, key = s.key](bool on) {
            if (isIgnoreChange_) return;
            model_.set(key, on ? 1 : 0);
            myAction(kScratchTagSettings);
        });
    }

    // The single reference colour of the regular method.
    auto* pickRow = new QHBoxLayout;
    // The object name is the key of the reference colour, and showValues() paints the colour as
    // the background of this button.
    auto* well = new QPushButton(w);
    well->setProperty("tag", kScratchTagColourWell);
    well->setObjectName(QString::fromLatin1(kScrSpuitColorKey));
    well->setFlat(true); // a colour shown, not a button: it takes no clicks
    well->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* size = new QLabel(w);
    size->setObjectName(QString::fromLatin1(kScrSpuitPKey));
    pickRow->addWidget(ui::taggedButton(w, kScratchTagSinglePick, "pipette"));
    pickRow->addWidget(well);
    pickRow->addWidget(size);
    forms[kScratchTabRegular]->addRow(panelLabel(labels, "Tolerance"), pickRow);

    // The colour points, shown on both point tabs.
    auto* pointsBox = new QWidget(w);
    // The box sits below the tabs instead of on a page, so that one table serves both point tabs.
    // setSelectedTab() and tabChanged() find it by this name and hide it on the regular tab.
    pointsBox->setObjectName(QStringLiteral("points"));
    auto* pointsLayout = new QVBoxLayout(pointsBox);
    pointsLayout->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, kScratchColumns, pointsBox);
    table_->setProperty("tag", kScratchTagPoints);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList headers;
    for (const char* key : kScratchColumnKeys) headers << QString::fromLatin1(key);
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    pointsLayout->addWidget(table_);
    auto* pointButtons = new QHBoxLayout;
    pointButtons->addWidget(ui::taggedButton(pointsBox, kScratchTagAddPoint, "+"));
    pointButtons->addWidget(ui::taggedButton(pointsBox, kScratchTagRemovePoints, "-"));
    pointButtons->addWidget(ui::taggedButton(pointsBox, kScratchTagRegroup, "group"));
    pointButtons->addStretch();
    pointsLayout->addLayout(pointButtons);
    layout->addWidget(pointsBox);
    // Qt also raises cellChanged when code puts an item into the table, so without the flag
    // showPoints() would feed its own cells back as edits.
    QObject::connect(table_, &QTableWidget::cellChanged, w, [this](int row, int column) {
        if (!isIgnoreChange_) takePointEdit(row, column);
    });
    // Rebuilding the table changes its selection as well; the flag keeps that from overwriting the
    // selection held in points_.
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, w, [this] {
        if (!isIgnoreChange_) takeSelection();
    });

    auto* common = new QFormLayout;
    layout->addLayout(common);
    // The list index is the lighting number itself, 0 to 6, with 6 as the entry that changes
    // nothing.
    addLightingChoice(common, labels, kScratchTagLighting, kScrLightingKey, kScratchLightings, [this](int i) {
        model_.set(kScrLightingKey, i);
        myAction(kScratchTagLighting);
    });
    // myAction() receives only a tag, so the direction of the step waits in angleUp_ until
    // stepAngle() is called.
    addAngleRow(common, labels, kScratchTagAngle, kScrAngleKey, [this](bool up) {
        angleUp_ = up;
        myAction(kScratchTagAngle);
    });
    const std::pair<const char*, const char*> results[] = {
        {kScrResultKey, "Long"},
        {kScrResultShortKey, "Short"},
        {kScrResultAreaKey, "area"},
        {kScrAutoDetectResultKey, "auto_detect"},
    };
    // Plain labels named by their key: a result is never typed in, and showValues() fills them
    // after each trial.
    for (const auto& [key, label] : results) {
        auto* shown = new QLabel(w);
        shown->setObjectName(QString::fromLatin1(key));
        common->addRow(panelLabel(labels, label), shown);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kScratchTagMaskEdit, "Mask Edit"));
    buttons->addWidget(ui::taggedButton(w, kScratchTagZoom, "zoom"));
    buttons->addWidget(ui::taggedButton(w, kScratchTagTry, "check"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kScratchTagCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kScratchTagOK, "OK"));
    layout->addLayout(buttons);
    connectButtons(
        labels, {{kScratchTagTry, "test"}, {kScratchTagCancel, "cancel"}, {kScratchTagMaskEdit, "mask_edit"}},
        kScratchTagColourWell, [this](SInt32 tag) { myAction(tag); });
}

// The one way from the model to the controls. Setting a box or a switch raises its signal, and
// without the flag each of them would start a trial. The flag is simply cleared at the end, so
// this must not be called from inside another stretch that still needs it set.
void Scratch::showValues() {
    if (!window_) return;
    isIgnoreChange_ = true;
    ui::showNumbersInFields(window_, model_);
    ui::showNumbersInSwitches(window_, model_);
    if (auto* lighting = window_->findChild<QComboBox*>(QString::fromLatin1(kScrLightingKey))) {
        // An index outside the list would leave the choice blank, so the number is held to 0 to 6.
        lighting->setCurrentIndex(std::clamp(int(model_.number(kScrLightingKey)), 0, kScratchLightings - 1));
        lighting->setEnabled(model_.number(kScrEnableKey) != 0);
    }
    auto text = [&](const char* key, const QString& t) {
        if (auto* label = window_->findChild<QLabel*>(QString::fromLatin1(key))) label->setText(t);
    };
    text(kScrAngleKey, QString::number(int(model_.number(kScrAngleKey))));
    text(kScrSpuitPKey, QString::number(int(model_.number(kScrSpuitPKey))));
    text(kScrAutoDetectResultKey, QString::number(int(model_.number(kScrAutoDetectResultKey))));
    text(kScrResultShortKey, QString::number(model_.number(kScrResultShortKey), 'f', 2));
    // Returns null for a missing colour, where ScratchModel::colour() would return black;
    // scratchColourName() turns the null into black.
    const auto colourOf = [&](const char* key) -> const plist::Color* {
        const auto it = model_.values.find(key);
        return it == model_.values.end() ? nullptr : it->second.color();
    };
    if (auto* result = window_->findChild<QLabel*>(QString::fromLatin1(kScrResultKey))) {
        result->setText(QString::number(model_.number(kScrResultKey), 'f', 2));
        result->setStyleSheet(QStringLiteral("color: ") + scratchColourName(colourOf(kScrColorKey)));
    }
    if (auto* area = window_->findChild<QLabel*>(QString::fromLatin1(kScrResultAreaKey))) {
        area->setText(QString::number(model_.number(kScrResultAreaKey), 'f', 2));
        area->setStyleSheet(QStringLiteral("color: ") + scratchColourName(colourOf(kScrColorAreaKey)));
    }
    if (auto* well = window_->findChild<QPushButton*>(QString::fromLatin1(kScrSpuitColorKey))) {
        well->setStyleSheet(QStringLiteral("background-color: ") +
                            scratchColourName(colourOf(kScrSpuitColorKey)));
        const int lighting = int(model_.number(kScrLightingKey));
        well->setEnabled(lighting != 1 && lighting != 3);
    }
    if (QPushButton* ok = scratchButton(window_, kScratchTagOK)) ok->setText(panelLabel(model_.labels, "OK"));
    // The buttons take the state last worked out by adjustExecutable(), so that has to run first
    // whenever the tab or the number of points has changed.
    for (const SInt32 tag : {SInt32(kScratchTagOK), SInt32(kScratchTagTry)})
        if (QPushButton* b = scratchButton(window_, tag)) b->setEnabled(isExecutable_);
    isIgnoreChange_ = false;
}

// Rebuilds the whole table from points_, which is the source; the cells are only a picture of it.
// The selection in points_ is applied again at the end, because the rebuild loses the table's own.
void Scratch::showPoints() {
    if (!table_) return;
    isIgnoreChange_ = true;
    const auto& points = points_.points();
    table_->clearContents();
    table_->setRowCount(int(points.size()));
    for (int row = 0; row < int(points.size()); ++row) {
        const plist::Dict& p = points[std::size_t(row)];
        auto* image = new QTableWidgetItem;
        if (const auto it = p.find("image"); it != p.end())
            if (const plist::Data* d = it->second.data();
                d && d->bytes.size() >= std::size_t(color::kSwatchWidth) * color::kSwatchHeight * 4) {
                // The swatch's bytes alpha, red, green, blue are a big-endian ARGB word each.
                QImage swatch(d->bytes.data(), color::kSwatchWidth, color::kSwatchHeight,
                              color::kSwatchWidth * 4, QImage::Format_ARGB32);
                // The first of the four swatch bytes, the alpha, is left out, so the icon is
                // opaque whatever that byte holds.
                QImage rgb(color::kSwatchWidth, color::kSwatchHeight, QImage::Format_RGB32);
                for (int y = 0; y < color::kSwatchHeight; ++y)
                    for (int x = 0; x < color::kSwatchWidth; ++x) {
                        const UInt8* px =
                            d->bytes.data() + (std::size_t(y) * color::kSwatchWidth + std::size_t(x)) * 4;
                        rgb.setPixel(x, y, qRgb(px[1], px[2], px[3]));
                    }
                image->setIcon(QIcon(QPixmap::fromImage(rgb)));
            }
        image->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(row, kScratchColImage, image);
        // Position and colour come from the pick and can only be read; the group is the one number
        // that can be typed.
        for (int column = kScratchColX; column <= kScratchColGroup; ++column) {
            auto* item =
                new QTableWidgetItem(QString::number(scratchPointNumber(p, kScratchColumnKeys[column])));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (column == kScratchColGroup) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (column == kScratchColGroup) {
                const auto it = p.find("groupColor");
                // The group number is written in the colour stored with the point, or in black
                // when the point has none.
                item->setForeground(QColor(scratchColourName(it == p.end() ? nullptr : it->second.color())));
            }
            table_->setItem(row, column, item);
        }
        auto* exclusion = new QTableWidgetItem;
        exclusion->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        exclusion->setCheckState(scratchPointNumber(p, "exclusion") != 0 ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, kScratchColExclusion, exclusion);
    }
    table_->clearSelection();
    // Rows are added one at a time to a cleared selection. A row number past the end of the list
    // is skipped.
    for (std::size_t row : points_.selection())
        if (row < points.size())
            table_->selectionModel()->select(table_->model()->index(int(row), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    isIgnoreChange_ = false;
}

// Copies one edited cell back into its point. Only the group and the exclusion tick can change; an
// edit reported for another column ends without a change.
void Scratch::takePointEdit(int row, int column) {
    auto& points = points_.points();
    if (row < 0 || row >= int(points.size())) return;
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) return;
    plist::Dict& p = points[std::size_t(row)];
    if (column == kScratchColGroup) {
        bool ok = false;
        const int group = item->text().toInt(&ok);
        if (!ok) {
            showPoints(); // not a number: the cell shows the group it had
            return;
        }
        // The group is kept within 0 to 32767: -5 becomes 0 and 40000 becomes 32767. The point's
        // groupColor is left as it was; regroup() renews it for the selected rows.
        p["group"] = plist::Value(double(std::clamp<int>(group, 0, std::numeric_limits<SInt16>::max())));
    } else if (column == kScratchColExclusion) {
        p["exclusion"] = plist::Value(item->checkState() == Qt::Checked ? 1.0 : 0.0);
    } else {
        return;
    }
    pointsChanged(false);
}

// The set puts the rows in ascending order and drops repeats before they go to points_. The
// preview follows at once, since it is drawn only while something is selected.
void Scratch::takeSelection() {
    std::set<std::size_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.insert(std::size_t(index.row()));
    points_.setSelection(std::vector<std::size_t>(rows.begin(), rows.end()));
    pointsChanged(false);
}

// True means that points were added or removed: the window size, the two run buttons and the OK
// title may all need to change. False means a changed value or selection, which needs only a new
// preview, and not even that while the points are being loaded.
void Scratch::pointsChanged(bool arrangement) {
    if (arrangement) {
        adjustWindowFrameWithDisplay(true);
        adjustExecutable();
        setOKButtonTitleAt(scratchModifierFlags());
        return;
    }
    if (!isDataLoading_) previewSpuitPoint();
}

// Never negative: a missing tab view and a tab view without a current page both count as page 0.
int Scratch::selectedTab() const {
    return tabView_ ? std::max(0, tabView_->currentIndex()) : 0;
}

// For the panel's own use. It silences the tab signal, so tabChanged() does not run; the point
// table is shown or hidden here, and the caller must see to adjustExecutable() and the OK title
// itself.
void Scratch::setSelectedTab(int tab) {
    if (!tabView_) return;
    isIgnoreChange_ = true;
    tabView_->setCurrentIndex(std::clamp(tab, 0, 2));
    isIgnoreChange_ = false;
    if (auto* box = window_->findChild<QWidget*>(QStringLiteral("points")))
        box->setVisible(selectedTab() != 0);
}

// The operator's change of page. Which buttons can run and whether Option means "To all" both
// depend on the page, so both are worked out again.
void Scratch::tabChanged() {
    if (auto* box = window_->findChild<QWidget*>(QStringLiteral("points")))
        box->setVisible(selectedTab() != 0);
    adjustWindowFrameWithDisplay(true);
    adjustExecutable();
    setOKButtonTitleAt(scratchModifierFlags());
}

void Scratch::adjustExecutable() {
    // The regular method needs no points, while the point methods have nothing to look for without
    // at least one. The answer is kept for showValues().
    isExecutable_ = selectedTab() == kScratchTabRegular || points_.countOfSpuitPoints() > 0;
    if (!window_) return;
    for (const SInt32 tag : {SInt32(kScratchTagOK), SInt32(kScratchTagTry)})
        if (QPushButton* b = scratchButton(window_, tag)) b->setEnabled(isExecutable_);
}

// saveType_ does more than avoid needless redrawing: storeOK() reads it to decide whether the
// points go to all objects. The title on the button and the effect of pressing it therefore agree.
void Scratch::setOKButtonTitleAt(UInt32 modifierFlags) {
    const int type = scratchSaveType(selectedTab(), modifierFlags);
    if (type == saveType_) return;
    // The text goes into the dictionary as well as onto the button, because showValues() sets the
    // button from the dictionary and would otherwise bring back the old title.
    model_.labels["OK"] = plist::Value(type == 1 ? kScratchToAllText : kScratchOKText);
    saveType_ = type;
    if (window_)
        if (QPushButton* ok = scratchButton(window_, kScratchTagOK))
            ok->setText(panelLabel(model_.labels, "OK"));
}

void Scratch::adjustWindowFrameWithDisplay(bool) {
    // The layouts size each page to its controls; the window follows its content with its top
    // edge kept, at once (the window system animates nothing here).
    if (!window_ || !window_->isVisible()) return;
    const QPoint top = window_->pos();
    window_->adjustSize();
    window_->move(top);
}

// Places the window beside the object when there is one, then brings it forward. The modal run
// calls it once its loop has been set up.
int Scratch::show_Scratch_Win() {
    if (!window_) return 0;
    if (myoh_ && *myoh_) showWindow_by_objSide(this, ui::asNSWindow(window_), gMainWin, (**myoh_).viewRect);
    raiseWindow();
    return 0;
}

// Copies the pictures of the object's stamp, which lie outside the copy in kept_. It does so only
// for a stamp with the locked-pictures flag; in the other cases keptStampPictures_ stays false and
// nothing is restored later.
void Scratch::keepStampPictures() {
    keptStampPictures_ = false;
    OBJ** o = myoh_;
    const SInt16 number = (**o).stampNo;
    OBJ** stamp = number != 0 ? getShapeObj2(number) : nullptr;
    if (!stamp || !((**stamp).flags & kObjFlagStampPicLocked)) return;
    keptStampPictures_ = true;
    const int count = std::clamp<int>(
        (**stamp).picNum, 0, int(std::min<long>(kScratchMaxStampPictures, obj::picSlotCapacity(stamp))));
    for (int i = 0; i < count; ++i) {
        Handle copy = reinterpret_cast<Handle>(obj::picSlot(stamp, i));
        // HandToHand puts a new handle with the same contents into copy, so the stamp's slot is
        // not touched. A failed copy is logged and kept as null.
        if (!copy || HandToHand(&copy) != noErr) {
            DebugPrintfWithTime("[Error] Scratch Stamps(%d) Picture[%d/%d] is NULL", int(number), i, count);
            copy = nullptr;
        }
        // Nulls are stored too, so that the position in the list stays equal to the slot number
        // for restoreStampPictures().
        keptPictures_.push_back(copy);
    }
}

// Puts the kept pictures back into the stamp after a cancel: the present pictures go first, then
// the handle is sized for the old number, then the slots are filled.
void Scratch::restoreStampPictures() {
    OBJ** o = myoh_;
    const SInt16 number = (**o).stampNo;
    OBJ** stamp = number != 0 ? getShapeObj2(number) : nullptr;
    if (!stamp) return;
    disposePicHandle(stamp);
    const short count = short(keptPictures_.size());
    // When the resize fails the copies stay in keptPictures_, and dropStampPictures() frees them.
    if (FitObjHandleSizeWithNumPic(stamp, count) == 1) {
        for (short i = 0; i < count; ++i) {
            obj::setPicSlot(stamp, i, reinterpret_cast<PicHandle>(keptPictures_[std::size_t(i)]));
            keptPictures_[std::size_t(i)] = nullptr; // the stamp owns it now
        }
        (**stamp).picNum = count;
    }
    update_copyobjPic(stamp);
    stamps::forEachStampUser(number, {kSideA, kSideB}, [](OBJ** x, long, bool) { disposeExpHandle(x); });
}

// Frees whatever the panel still owns. After a restore the entries are null and are passed over,
// so a picture now owned by the stamp is not disposed of twice.
void Scratch::dropStampPictures() {
    for (Handle h : keptPictures_)
        if (h) DisposeHandle(h);
    keptPictures_.clear();
    keptStampPictures_ = false;
}

// Runs the panel from opening to closing and returns 1 for OK, 2 for any other end and 0 when it
// did not open. Everything done to the object in between is either completed by storeOK() or
// undone from kept_.
int Scratch::open_Scratch_Win(OBJ** o) {
    // A set loop_ means that the panel is already running; a second opening would replace myoh_
    // and kept_ under the first one.
    if (!window_ || !o || !*o || loop_) return 0;
    window_->setWindowTitle(QString::fromStdString(scratchTitle(o)));
    // The labels were cleared at the last close but saveType_ was not. Filling them to match keeps
    // the title right even when setOKButtonTitleAt() finds the type unchanged and returns early.
    model_.fillLabels(saveType_ == 1);
    gHitObj = nullptr;
    // The copy must be taken before anything touches the object. If it cannot be made, the panel
    // does not open, because Cancel would have nothing to restore.
    if (!keepObject(o)) return 0;
    myoh_ = o;
    model_.fromObject(o, gHasDOAL != 0);

    const SInt16 variant = obj::get<SInt16>(o, sc::kVariant);
    // The other variants have no choice of page: their tabs are hidden and the code below puts
    // them on a point page.
    tabView_->tabBar()->setVisible(variant == sc::kVariantScratch);
    isDataLoading_ = true;
    points_.points().clear();
    points_.setSelection({});
    const bool loaded = points_.objToArray(o);
    isDataLoading_ = false;
    // An object with points opens on the page of its method, told by its area flag. A Scratch
    // object without points keeps the page used last; setting that page again brings the point
    // table's visibility into line with it.
    if (loaded || variant != sc::kVariantScratch)
        setSelectedTab(model_.number(kScrAreaKey) != 0 ? kScratchTabArea : kScratchTabMultiPoints);
    else
        setSelectedTab(selectedTab());
    // Goes before showValues(), which copies isExecutable_ to the buttons.
    adjustExecutable();
    showPoints();
    showValues();
    setOKButtonTitleAt(scratchModifierFlags());

    SwitchWorld((**o).worldNo);
    doSGIdle();
    keepStampPictures();

    const int code = ui::runModalWindow(*window_, loop_, kScratchIdleMillis, [this] {
        show_Scratch_Win();
        adjustWindowFrameWithDisplay(false);
    });
    // Closing the window by other means counts as Cancel, since only code 1 is taken as OK.
    const int result = code == 1 ? 1 : 2;
    if (result == 1) {
        storeOK();
    } else {
        // Read before the restore, which brings back the old changeBits along with the other
        // fields and would hide that the pictures were edited.
        const bool picturesEdited = ((**o).changeBits & kScratchChangedPictures) != 0;
        kept_->restore();
        if (keptStampPictures_ && picturesEdited) restoreStampPictures();
    }
    dropStampPictures();
    kept_.reset();
    window_->hide();
    model_.labels.clear();
    points_.points().clear();
    points_.setSelection({});
    showPoints();
    // Cleared last, since storeOK() and restoreStampPictures() both work on myoh_. Afterwards the
    // actions that need an object return at once.
    myoh_ = nullptr;
    return result;
}

// All the buttons and controls meet here by tag. Four of the tags lead to the same trial, which
// gets the tag because it prepares a new lighting differently from a changed number.
void Scratch::myAction(SInt32 tag) {
    switch (tag) {
    case kScratchTagOK:
        askRegularThenEnd();
        return;
    case kScratchTagCancel:
        endModal(2);
        return;
    case kScratchTagTry:
    case kScratchTagLighting:
    case kScratchTagValues:
    case kScratchTagSettings:
        trial(tag);
        return;
    case kScratchTagMaskEdit:
        openMaskEditor();
        return;
    case kScratchTagZoom:
        boardview::ffDZoom2();
        doSGIdle();
        return;
    case kScratchTagAngle:
        stepAngle(angleUp_);
        return;
    case kScratchTagSinglePick:
        singlePick();
        return;
    case kScratchTagAddPoint:
        addPoint();
        return;
    case kScratchTagRemovePoints:
        removePoints();
        return;
    case kScratchTagRegroup:
        regroup();
        return;
    default:
        return;
    }
}

// Takes text that was typed but not yet confirmed, for instance when a shortcut is used while a
// box is still being edited. The blocker keeps valueChanged silent, which would otherwise start a
// trial from here.
void Scratch::commitEditing() {
    if (!window_) return;
    for (auto* box : window_->findChildren<QDoubleSpinBox*>()) {
        const QSignalBlocker quiet(box);
        box->interpretText();
        model_.set(box->objectName().toLatin1().constData(), box->value());
    }
}

// Pressing OK on the regular page drops the object's points, because storeOK() then writes an
// empty list. When the object has points the operator is asked first, and any answer but OK leaves
// the panel open.
void Scratch::askRegularThenEnd() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    commitEditing();
    if (selectedTab() == kScratchTabRegular && hasMultiSpuitPoints(o)) {
        // Cancel is the default button, OK the alternate one.
        if (myAlert(kScratchRegularQuestion, "Cancel", "OK", "") == 0) endModal(1);
        return;
    }
    endModal(1);
}

// Once a single colour has been picked, automatic detection is allowed only with lighting 0. With
// a pick size of 5 and lighting 2, it is switched off in both the object and the model; with no
// pick nothing is touched.
void Scratch::keepAutoDetectConsistent() {
    OBJ** o = myoh_;
    if (model_.number(kScrSpuitPKey) == 0) return;
    if (model_.number(kScrLightingKey) != 0) {
        obj::set<UInt8>(o, sc::kAutoDetect, 0);
        model_.set(kScrAutoDetectKey, 0);
    }
    showValues();
}

// Switches the light and takes a new picture, so that the trial judges the board as it looks under
// the chosen lighting. Choosing "no change" or the lighting already in use costs no picture.
void Scratch::chooseLighting() {
    OBJ** o = myoh_;
    const int chosen = int(model_.number(kScrLightingKey));
    if (chosen == kScratchNoLighting || chosen == (**o).worldNo) return;
    (**o).worldNo = UInt8(chosen);
    SwitchWorld(UInt8(chosen));
    doSGIdle();
    doSGIdle();
    params::TakeNewPicture(o);
}

// Prepares the object from the controls, has the board view check it and shows the results. It
// works on the real object, so the values tried stay there until OK writes the rest or Cancel
// restores the copy.
void Scratch::trial(SInt32 tag) {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    if (tag == kScratchTagLighting) chooseLighting();
    if (tag != kScratchTagTry) keepAutoDetectConsistent();
    // A change that comes in while a check is running still has its lighting and automatic
    // detection dealt with above, but starts no second check.
    if (nowChecking_) return;
    nowChecking_ = true;
    commitEditing();
    const int tab = selectedTab();
    if (tab != kScratchTabRegular) {
        // The points must be in the object before the check. The selection is then cleared, and
        // with it the reason for drawing the point preview over the board.
        points_.arrayToObj(o);
        points_.setSelection({});
        showPoints();
        // Nothing can be found without points. The flag has to be cleared on this way out too, or
        // no later trial would start.
        if (points_.countOfSpuitPoints() == 0) {
            nowChecking_ = false;
            return;
        }
    } else {
        color::ScratchObjectHandler{}.arrayToObj(o); // no points: the record goes
    }
    model_.trialToObject(o, tab);
    mydelayTime = true;
    inspection::boardViewPort().extenButton(o, kScratchTryCommand);
    mydelayTime = false;
    model_.resultsFromObject(o, tab);
    showValues();
    // The live view is not stepped while the mouse button is held down.
    if (!Button()) doSGIdle();
    nowChecking_ = false;
}

void Scratch::singlePick() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // The pipette works on the object itself and changes these two fields, so both are put aside
    // now and written back once the result has been read.
    const UInt16 options = obj::get<UInt16>(o, kScratchPipetteOptions);
    const UInt8 autoDetect = obj::get<UInt8>(o, sc::kAutoDetect);
    // The pipette answers "picked" for a press beside the view when its tolerance byte is set;
    // here that byte is auto_detect, so it starts clear and only a real pick counts.
    obj::set<UInt8>(o, kScratchSlitTolerance, 0);
    SInt16 size = 0;
    if (get_spuit_color(o, kScratchSinglePickMode) != 0) {
        // Has to be read before auto_detect is put back below, because both use the same byte.
        size = obj::get<SInt8>(o, kScratchSlitTolerance);
        model_.values[kScrSpuitColorKey] = plist::Value(scratchReferenceColour(o));
    }
    // Without a pick the size is 0, which clears an earlier pick's size while the colour in the
    // model stays as it was.
    obj::set<SInt16>(o, sc::kSpuitP, size);
    model_.set(kScrSpuitPKey, size);
    obj::set<UInt16>(o, kScratchPipetteOptions, options);
    obj::set<UInt8>(o, sc::kAutoDetect, autoDetect);
    // The rule of keepAutoDetectConsistent(), applied at once after a pick: a picked colour under
    // a lighting other than 0 turns automatic detection off.
    if (size != 0 && (**o).worldNo != 0) {
        obj::set<UInt8>(o, sc::kAutoDetect, 0);
        model_.set(kScrAutoDetectKey, 0);
    }
    showValues();
}

void Scratch::addPoint() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // Checked before the pipette starts, so the operator is not asked to pick a colour that could
    // not be kept.
    if (points_.countOfSpuitPoints() >= kScratchMaxPoints) {
        ui::alertListLimit(kScratchMaxPoints, kScratchPointsWord);
        return;
    }
    const UInt16 options = obj::get<UInt16>(o, kScratchPipetteOptions);
    const UInt8 autoDetect = obj::get<UInt8>(o, sc::kAutoDetect);
    // Cleared so that a size other than 0 afterwards can only come from this pick; a pick of size
    // 0 adds no point.
    obj::set<SInt16>(o, sc::kSpuitP, 0);
    if (get_spuit_color2(o, kScratchPointPickMode, kScratchPointPickFactor) != 0) {
        const SInt16 size = obj::get<SInt16>(o, sc::kSpuitP);
        if (size != 0) {
            points_.addSpuitPointToArray(obj::get<SInt16>(o, sc::kPickH), obj::get<SInt16>(o, sc::kPickV),
                                         obj::get<SInt16>(o, sc::kSpuitRed),
                                         obj::get<SInt16>(o, sc::kSpuitGreen),
                                         obj::get<SInt16>(o, sc::kSpuitBlue), size, 0);
            showPoints();
            pointsChanged(true);
        }
    }
    // Reached with or without a pick, so the borrowed fields are given back in both cases.
    obj::set<UInt16>(o, kScratchPipetteOptions, options);
    obj::set<UInt8>(o, sc::kAutoDetect, autoDetect);
}

void Scratch::removePoints() {
    auto& points = points_.points();
    std::vector<std::size_t> rows = points_.selection();
    // Rows are erased from the highest down, so the numbers still to come remain valid. With 1 and
    // 3 selected, erasing 1 first would move row 3 to 2, and the next erase would hit the former
    // row 4.
    std::sort(rows.rbegin(), rows.rend());
    for (std::size_t row : rows)
        if (row < points.size()) points.erase(points.begin() + std::ptrdiff_t(row));
    points_.setSelection({});
    showPoints();
    pointsChanged(true);
}

// Does not change any group number: it renews the colour that goes with the number for the
// selected rows, which is needed after a group has been typed.
void Scratch::regroup() {
    auto& points = points_.points();
    for (std::size_t row : points_.selection())
        if (row < points.size())
            points[row]["groupColor"] = plist::Value(
                color::ScratchObjectHandler::colorOfGroup(scratchPointNumber(points[row], "group")));
    showPoints();
}

void Scratch::openMaskEditor() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    MaskEdit* editor = MaskEdit::getSharedController();
    if (!editor) return;
    // Set before the editor opens, as the editor reports its end through this callback and not
    // through a return value.
    editor->setDelegate([this](int code, OBJ** edited) { sheetDidEnd(code, edited); });
    editor->openMaskEdit(o, window_);
}

// Takes over when the mask editor closes. The kind is put back whatever the code, while only code
// 1 marks the mask as changed.
void Scratch::sheetDidEnd(int code, OBJ** o) {
    if (!o || !*o) return;
    // The editor turns an object with a mask into a region or rectangle object; this stays a
    // Scratch object.
    (**o).kind = kScratchKind;
    if (code == 1) (**o).changeBits = SInt16((**o).changeBits | kScratchChangedMask);
    if (window_) window_->activateWindow();
    doSGIdle();
    boardview::filterTestHooks().preViewPic(o, gSelPicNum);
}

// Changes the angle in the model only; the object's rollAngle is written by toObject() when the
// panel ends with OK.
void Scratch::stepAngle(bool up) {
    model_.set(kScrAngleKey, scratchSteppedAngle(int(model_.number(kScrAngleKey)), up));
    showValues();
    doSGIdle();
}

namespace {

// The stamp's parameters that follow the object to the other objects of its stamp.
void copyScratchFields(OBJ** from, OBJ** to) {
    obj::set<SInt16>(to, sc::kMin, obj::get<SInt16>(from, sc::kMin));
    obj::set<SInt16>(to, sc::kMax, obj::get<SInt16>(from, sc::kMax));
    // Fields one byte wide. The width has to match the field: a 16-bit field listed here would
    // have only half its value copied.
    for (std::size_t at :
         {std::size_t(sc::kAutoDetect), std::size_t(sc::kDetectLevel), std::size_t(sc::kArea),
          std::size_t(sc::kDetectEachArea), std::size_t(sc::kAutoDetectHi), std::size_t(sc::kSearch)})
        obj::set<UInt8>(to, at, obj::get<UInt8>(from, at));
    // Fields two bytes wide. The colours and the size are signed elsewhere, but a copy through
    // UInt16 keeps the same bits.
    for (std::size_t at : {std::size_t(sc::kSpuitRed), std::size_t(sc::kSpuitGreen),
                           std::size_t(sc::kSpuitBlue), std::size_t(sc::kSpuitP), std::size_t(sc::kMinShort),
                           std::size_t(sc::kMaxShort), std::size_t(sc::kAreaVal)})
        obj::set<UInt16>(to, at, obj::get<UInt16>(from, at));
    (**to).worldNo = (**from).worldNo;
}

long scratchArea(const Rect& r) {
    return long(r.right - r.left) * long(r.bottom - r.top);
}

} // namespace

// Writes the panel's final state to the object, then carries it to the object's stamp and to the
// other objects made from that stamp, and finally, for "To all", hands the points to Scratch
// objects of other stamps as well.
void Scratch::storeOK() {
    OBJ** o = myoh_;
    const int tab = selectedTab();
    commitEditing();
    model_.toObject(o, tab);
    const SInt16 number = (**o).stampNo;
    OBJ** stamp = number != 0 ? getShapeObj2(number) : nullptr;
    if (tab != kScratchTabRegular) {
        points_.arrayToObj(o);
        if (!stamp) (**o).flags |= kObjFlagScratchUseTaught;
    } else {
        // An empty handler, so the object's points are removed; this is what askRegularThenEnd()
        // asked about.
        color::ScratchObjectHandler{}.arrayToObj(o);
    }
    setModifyDay(o);
    (**o).changeBits = SInt16((**o).changeBits | kScratchChangedInPanel);

    if (stamp) {
        SetTimeStamp(stamp, 0);
        // Compares size and not position, as objects of one stamp lie in different places on the
        // board.
        if (scratchArea((**o).rect) != scratchArea((**stamp).rect))
            (**o).changeBits = SInt16((**o).changeBits | kScratchChangedArea);
        // The pictures travel only when the stamp has the locked-pictures flag and this object's
        // pictures were edited; otherwise each object keeps its own.
        const bool pictures = ((**stamp).flags & kObjFlagStampPicLocked) != 0 &&
                              ((**o).changeBits & kScratchChangedPictures) != 0;
        const short angle = rollFlag2Angle((**o).rollFlag);
        // Holds no points. Writing it to the stamp's other objects takes their points away when
        // the regular method was chosen.
        const color::ScratchObjectHandler none;
        stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
            if (x == o) return;
            copyScratchFields(o, x);
            (tab != kScratchTabRegular ? points_ : none).arrayToObj(x);
            // The old mask goes in any case, so when the edited object has no mask the others end
            // up without one too.
            disposeMaskHandle(x);
            // The mask is turned by the difference between the two objects' angles. Adding 360
            // keeps the remainder from being negative: from 90 to 270 gives (90 - 270 + 360) % 360
            // = 180.
            if (obj::maskRgn(o))
                turnCopyMask(o, x, short((angle - rollFlag2Angle((**x).rollFlag) + 360) % 360), 0);
            // Old pictures are dropped and the handle is sized for the new number. The stamp is
            // left out because copyPictureObj2Obj() below gives it the pictures.
            if (pictures && x != stamp) {
                disposePicHandle(x);
                release_firstPriorityPics(x);
                const short count = (**o).picNum;
                if (FitObjHandleSizeWithNumPic(x, count) == 1) (**x).picNum = count;
            }
        });
        if (pictures) {
            copyPictureObj2Obj(o, stamp);
            if (edit::paletteWindow().paletteVisible()) edit::paletteWindow().stampPalletDisplay();
        }
        // The parameters, the mask and the pictures have now been carried over, so their change
        // bits are cleared; only a difference in area still sets the object apart from its stamp.
        SetTimeStamp(stamp, 0);
        (**o).changeBits = SInt16((**o).changeBits & kScratchChangedArea);
    }
    // saveType_ holds what the OK button last showed, so the points go out only if it read "To
    // all".
    if (tab != kScratchTabRegular && saveType_ == 1) givePointsToAll();
    ++upeddata;
}

// Only objects that already work with points receive them, so an object set to the regular method
// is not switched to another one. Just the points are handed over; limits, lighting and mask stay
// as they are.
void Scratch::givePointsToAll() {
    OBJ** o = myoh_;
    forEachScratch([&](OBJ** x, long side, OBJ** pack) {
        if (x == o || !hasMultiSpuitPoints(x)) return;
        points_.arrayToObj(x);
        // A pack member's change is recorded on its pack; on the stamp side, the time stamp goes
        // to the pack in the same way.
        setModifyDay(pack ? pack : x);
        if (side == kSideStamp) SetTimeStamp(pack ? pack : x, 0);
    });
}

// Shows which parts of the object the points would catch: a blurred copy of the board is compared
// with each point's colour, the hits are painted into a white world, and what is not white is laid
// over the board. It is drawn only while a point is selected, but it shows all the points.
void Scratch::previewSpuitPoint() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // With nothing selected, a step of the live view is all that is needed.
    if (points_.selection().empty()) {
        doSGIdle();
        return;
    }
    const Rect view = (**o).viewRect;
    const long w = view.right - view.left, h = view.bottom - view.top;
    if (!gWorld || w <= 0 || h <= 0) return;
    PipetteImage board = pipetteCopyOf(gWorld, view);
    GWorldPtr blurred = nullptr, paint = nullptr;
    if (NewGWorld(&blurred, 32, &view, nullptr, nullptr, 0) != noErr) return;
    // From here on two worlds are held, so each way out has to dispose of what has been made so
    // far.
    if (NewGWorld(&paint, 32, &view, nullptr, nullptr, 0) != noErr) {
        DisposeGWorld(blurred);
        return;
    }
    PixMapHandle bpm = GetGWorldPixMap(blurred), ppm = GetGWorldPixMap(paint);
    // Copied row by row because a world's rows may be longer than w * 4 bytes, while the pipette's
    // copy is packed tight.
    for (long y = 0; y < h; ++y)
        std::memcpy(pixelAddress(bpm, view.left, int(view.top + y)),
                    board.pixels.data() + std::size_t(y * w * 4), std::size_t(w) * 4);
    // The buffer points straight into the world's pixels, so the blur changes the world itself; it
    // takes the row length from the pixmap for the same reason as above.
    vImage_Buffer buffer{pixelAddress(bpm, view.left, view.top), vImagePixelCount(h), vImagePixelCount(w),
                         std::size_t((**bpm).rowBytes)};
    vImageBlur(&buffer, 7);

    // White everywhere but the part of the object outside its mask, which shows light red.
    const Rect r = (**o).rect;
    RgnHandle mask = obj::maskRgn(o);
    const long rw = r.right - r.left, rh = r.bottom - r.top;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            UInt8* px = pixelAddress(ppm, int(view.left + x), int(view.top + y));
            bool outside = false;
            if (mask && rw > 0 && rh > 0) {
                // The mask is in object coordinates, so each view pixel is scaled to the object's
                // size first: in a view 200 wide showing an object 400 wide, x = 50 falls 100 to
                // the right of the object's left edge.
                const Point at{short(r.top + y * rh / h), short(r.left + x * rw / w)};
                outside = !PtInRgn(at, mask);
            }
            // The bytes are alpha, red, green, blue, so FF FF 80 80 is the light red.
            px[0] = 0xFF, px[1] = 0xFF, px[2] = outside ? 0x80 : 0xFF, px[3] = outside ? 0x80 : 0xFF;
        }
    // Packed with red in bits 8 to 15, green in 16 to 23 and blue in 24 to 31, the same order as
    // the point colours below. A point of red 0x12, green 0x34 and blue 0x56 becomes 0x56341200.
    constexpr unsigned long kPaintRed = 0x0000FFFFul, kPaintBlue = 0xFF0000FFul, kPaintYellow = 0x00FFFFFFul;
    const bool scratch = obj::get<SInt16>(o, sc::kVariant) == sc::kVariantScratch;
    // Two passes over the points: first those that exclude, painted in red, then those that count,
    // painted in blue for the Scratch variant and in yellow for the others.
    for (long exclusion : {1L, 0L})
        for (const plist::Dict& p : points_.points()) {
            if ((scratchPointNumber(p, "exclusion") != 0) != (exclusion != 0)) continue;
            const unsigned long colour =
                static_cast<unsigned long>(scratchPointNumber(p, "red") & 0xFF) << 8 |
                static_cast<unsigned long>(scratchPointNumber(p, "green") & 0xFF) << 16 |
                static_cast<unsigned long>(scratchPointNumber(p, "blue") & 0xFF) << 24;
            MP_PaintSpuitColor(blurred, paint, view, colour,
                               float(scratchPointNumber(p, "group")) / color::kSpuitGroupScale,
                               exclusion ? kPaintRed
                               : scratch ? kPaintBlue
                                         : kPaintYellow);
        }
    // White is clear over the board image.
    std::vector<UInt8> overlay(std::size_t(w * h) * 4, 0);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const UInt8* px = pixelAddress(ppm, int(view.left + x), int(view.top + y));
            if (px[1] == 0xFF && px[2] == 0xFF && px[3] == 0xFF) continue;
            std::memcpy(overlay.data() + std::size_t((y * w + x) * 4), px, 4);
        }
    const vImage_Buffer shown{overlay.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    color::showSpuitOverlay(shown, view, view, ::tvRect);
    DisposeGWorld(paint);
    DisposeGWorld(blurred);
}

} // namespace q7n::stampkinds

// The entry for callers outside the namespace. It returns 0 when there is no panel or it did not
// open, 1 after OK and 2 after any other end.
short Open_Scratch_Win(OBJ** obj) {
    using q7n::stampkinds::Scratch;
    Scratch* panel = Scratch::getSharedController();
    return short(panel ? panel->open_Scratch_Win(obj) : 0);
}
