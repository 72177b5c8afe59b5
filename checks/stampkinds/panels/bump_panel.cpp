// The bump setting panel. Invariants: kept_ is a whole copy of the object from the opening until
// the panel closes, and Cancel copies it back (a colour pick writes the colour, the range and the
// standard size into the object at once, and a trial writes every value: Cancel undoes them all);
// isIgnoreChange_ is set while the panel itself puts values into the controls; the open mark that
// the board view and the labelling read is set only while Open_C4Bump_Win runs.
#include "checks/stampkinds/panels/bump_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/stampkinds/bump_area.h"
#include "checks/stampkinds/bump_check.h"
#include "checks/stampkinds/pipette.h"
#include "files/stamp_identity.h"
#include "imaging/pixels/side_led.h"
#include "inspection/board_view_port.h"
#include "inspection/object_picture.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "ui/panels/modal_window.h"

namespace q7n::stampkinds {

namespace {

constexpr int kC4BumpIdleMillis = 100;
// 1.25 mm is kept as 125.
constexpr double kBoardUnitsPerMm = 100.0;
constexpr SInt16 kC4BumpChangedInPanel = 0x2; // change marks: parameters edited in a panel
constexpr SInt16 kC4BumpChangedSize = 0x1;    // change marks: the rectangle's size
constexpr UInt8 kC4BumpLighting = 1;          // the lighting a bump object is judged in
constexpr SInt16 kC4BumpLeastRange = 32;      // a picked colour's range is at least this
constexpr int kC4BumpPickMode = 31;           // in the object, by channel, blurred, circular, by HSL
constexpr int kC4BumpPickFactor = 16;

// Keys of the values dictionary.
constexpr const char* kStdSizeKey = "stdSize";
constexpr const char* kMinSizeKey = "minSize";
constexpr const char* kCheckRedKey = "checkRed";
constexpr const char* kCheckRedLevelKey = "checkRedLevel";
constexpr const char* kNoiseLevelKey = "noiseLevel";
constexpr const char* kNoiseLevelMaxKey = "noiseLevelMax";
constexpr const char* kStdSizePixKey = "stdSizePix";
constexpr const char* kStdSizeMinPixKey = "stdSizeMinPix";
constexpr const char* kCheckRatioKey = "checkRatio";
constexpr const char* kRatioLevelKey = "ratioLevel";
constexpr const char* kBumpCheckItemKey = "bumpCheckItem";
constexpr const char* kInSideNoiseLevelKey = "inSideNoiseLevel";
constexpr const char* kSpuitColorKey = "spuitColor";
constexpr const char* kColorRangeKey = "colorRange";
constexpr const char* kNumOfBumpKey = "numOfBump";

// Controls bound to the values (the commands keep the tags of the interface file).
enum C4BumpBoundTag : SInt32 {
    kC4BumpTagStdSize = 10,
    kC4BumpTagMinSize = 11,
    kC4BumpTagCheckRedLevel = 12,
    kC4BumpTagNoiseLevel = 13,
    kC4BumpTagRatioLevel = 14,
    kC4BumpTagInSideNoise = 15,
    kC4BumpTagColorRange = 16,
    kC4BumpTagCheckRed = 20,
    kC4BumpTagCheckRatio = 21,
    kC4BumpTagCheckItem = 22,
};

// A number shown in a spin box; sizes are shown in millimetres and kept in board units.
struct C4BumpNumber {
    SInt32 tag;
    // The key does double duty: it names the value in the model and is the object name of the spin
    // box, by which showValues finds the control again.
    const char* key;
    const char* label;
    double lo, hi;
    bool millimetres;
};
// The upper limit of 327.67 mm is 32767 board units, the most an SInt16 size field can hold. The
// limits of 255 match the byte fields in the same way.
constexpr C4BumpNumber kC4BumpNumbers[] = {
    {kC4BumpTagStdSize, kStdSizeKey, "Standard size (mm)", 0, 327.67, true},
    {kC4BumpTagMinSize, kMinSizeKey, "Minimum size (mm)", 0, 327.67, true},
    {kC4BumpTagCheckRedLevel, kCheckRedLevelKey, "TooRed", 0, 255, false},
    {kC4BumpTagNoiseLevel, kNoiseLevelKey, "Noise level", 0, 255, false},
    {kC4BumpTagRatioLevel, kRatioLevelKey, "Ratio level (%)", 0, 100, false},
    {kC4BumpTagInSideNoise, kInSideNoiseLevelKey, "Inside noise level", 2, 255, false},
    {kC4BumpTagColorRange, kColorRangeKey, "Color range", 0, 255, false},
};

struct C4BumpSwitch {
    SInt32 tag;
    const char* key;
    const char* label;
};
constexpr C4BumpSwitch kC4BumpSwitches[] = {
    {kC4BumpTagCheckRed, kCheckRedKey, "Check red"},
    {kC4BumpTagCheckRatio, kCheckRatioKey, "Check ratio"},
};

// A stored whole number from a shown value: to the nearest integer, kept inside the field.
template <class T> T c4Nearest(double v) {
    // The limits are applied before the conversion because converting a double outside the integer
    // type's range is undefined. For a UInt8, 300 becomes 255, -3 becomes 0, and 2.5 rounds away
    // from zero to 3.
    const double r = std::round(v);
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    return T(r < lo ? lo : r > hi ? hi : r);
}

// The result is a string of its own, so it outlives the local buffer the text is read into.
std::string c4Localised(const char* key) {
    char text[256] = {};
    return GetCStringsByKey(key, text);
}

// The bytes a stamp's objects share (and the copy of them from one object to another).
void c4CopyStampFields(OBJ** from, OBJ** to) {
    // The fields are grouped by width. A field put in the wrong loop would be copied half, or
    // together with the byte beside it.
    for (std::size_t at :
         {std::size_t(kObjBumpDiameter), std::size_t(kObjBumpMinDiameter), std::size_t(kObjBumpAspectLimit),
          std::size_t(kObjBumpRed), std::size_t(kObjBumpGreen), std::size_t(kObjBumpBlue),
          std::size_t(kObjBumpColourRange)})
        obj::set<SInt16>(to, at, obj::get<SInt16>(from, at));
    // The lighting number is copied too, so the stamp's other objects are set to the same lighting
    // as the edited one. Their pictures are not taken again here.
    for (std::size_t at :
         {std::size_t(kObjBumpAspectCheck), std::size_t(kObjWorldNo), std::size_t(kObjBumpColourCheck),
          std::size_t(kObjBumpColourLimit), std::size_t(kObjBumpMinCount), std::size_t(kObjBumpMode),
          std::size_t(kObjBumpInnerMinCount)})
        obj::set<UInt8>(to, at, obj::get<UInt8>(from, at));
}

// The fields a trial writes from the panel (all but the colour range), to be put back after it.
constexpr std::pair<std::size_t, int> kC4BumpTrialFields[] = {
    {kObjBumpDiameter, 2},    {kObjBumpMinDiameter, 2}, {kObjBumpColourCheck, 1},
    {kObjBumpColourLimit, 1}, {kObjBumpMinCount, 1},    {kObjBumpAspectCheck, 1},
    {kObjBumpAspectLimit, 2}, {kObjBumpMode, 1},        {kObjBumpInnerMinCount, 1},
};
// Saves the fields byte by byte in the table's order, 12 bytes in all. Working in bytes lets one
// loop serve both widths, and the values come back unchanged whatever the byte order.
std::vector<UInt8> c4OwnFields(OBJ** o) {
    std::vector<UInt8> kept;
    for (const auto& [at, width] : kC4BumpTrialFields)
        for (int i = 0; i < width; ++i) kept.push_back(obj::get<UInt8>(o, at + std::size_t(i)));
    return kept;
}
// Takes only a vector made by c4OwnFields: the bytes carry no offsets, so both functions must walk
// the same table, and n is not checked against the vector's length.
void c4PutOwnFields(OBJ** o, const std::vector<UInt8>& kept) {
    std::size_t n = 0;
    for (const auto& [at, width] : kC4BumpTrialFields)
        for (int i = 0; i < width; ++i) obj::set<UInt8>(o, at + std::size_t(i), kept[n++]);
}

// Channels of 0..255 become fractions of 1, so the opening grey of 127 is about 0.498; the last
// component, 1, is full opacity.
plist::Value c4Colour(OBJ** o) {
    return plist::Value(plist::Color{float(obj::get<SInt16>(o, kObjBumpRed) / 255.0),
                                     float(obj::get<SInt16>(o, kObjBumpGreen) / 255.0),
                                     float(obj::get<SInt16>(o, kObjBumpBlue) / 255.0), 1});
}

// Only the area is compared where this is used, so a rectangle of 40 × 10 turned to 10 × 40 counts
// as the same size.
long c4Area(const Rect& r) {
    return long(r.right - r.left) * long(r.bottom - r.top);
}

} // namespace

// ---- The model ----------------------------------------------------------------------------------

void C4BumpModel::fillLabels() {
    // The localised texts are fetched only while the dictionary is empty, so later openings reuse
    // them.
    if (labels.empty())
        for (const char* key : {"cancel", "check", "Default", "TooRed"})
            labels[key] = plist::Value(c4Localised(key));
    // This label is renewed on every call because it depends on the side light's colour, which may
    // differ from one opening to the next.
    labels["TooRed"] = plist::Value(c4Localised(gSideLedIsBlue ? "> Too red" : "> Too blue"));
}

// Fills the model from the object's fields and measures both sizes as pixel areas. Nearly a pure
// read: the one field it may write is the inner count.
void C4BumpModel::fromObject(OBJ** o) {
    if (!o || !*o) return;
    double stdPix = 0, minPix = 0;
    // The minimum's area is used twice, rounded differently: 37.8 pixels gives a noise level
    // maximum of 37 but is shown as 38.
    calc_B4BumpSizeOfPix(o, &stdPix, &minPix);
    // The spin box for this value starts at 2. Raising a smaller stored value here keeps the
    // object, the model and the control in agreement.
    if (obj::get<UInt8>(o, kObjBumpInnerMinCount) < 2) obj::set<UInt8>(o, kObjBumpInnerMinCount, 2);
    const UInt8 item = obj::get<UInt8>(o, kObjBumpMode);
    set(kStdSizeKey, obj::get<SInt16>(o, kObjBumpDiameter));
    set(kMinSizeKey, obj::get<SInt16>(o, kObjBumpMinDiameter));
    set(kCheckRedKey, obj::get<UInt8>(o, kObjBumpColourCheck));
    set(kCheckRedLevelKey, obj::get<UInt8>(o, kObjBumpColourLimit));
    set(kNoiseLevelKey, obj::get<UInt8>(o, kObjBumpMinCount));
    set(kNoiseLevelMaxKey, item == kBumpItemNoBumps ? 99 : std::trunc(minPix));
    set(kStdSizePixKey, std::round(stdPix));
    set(kStdSizeMinPixKey, std::round(minPix));
    set(kCheckRatioKey, obj::get<UInt8>(o, kObjBumpAspectCheck));
    set(kRatioLevelKey, obj::get<SInt16>(o, kObjBumpAspectLimit));
    set(kBumpCheckItemKey, item);
    set(kInSideNoiseLevelKey, obj::get<UInt8>(o, kObjBumpInnerMinCount));
    // A colour is not a number, so it goes into the dictionary directly instead of through set.
    values[kSpuitColorKey] = c4Colour(o);
    set(kColorRangeKey, obj::get<SInt16>(o, kObjBumpColourRange));
    char text[64];
    const SInt16 count = (**o).kindWord44;
    if ((**o).inspected != 0 && count != 0)
        std::snprintf(text, sizeof text, "Number of bumps %d", int(count));
    else
        std::snprintf(text, sizeof text, "Number of bumps ???");
    values[kNumOfBumpKey] = plist::Value(std::string(text));
}

// Puts the standard values into the model; the object's sizes serve only for measuring and are put
// back. With no object the pixel areas come out as 0.
void C4BumpModel::setDefaults(OBJ** o) {
    // The check item is read and not reset, since it decides which set of defaults applies.
    const bool noBumps = number(kBumpCheckItemKey) == kBumpItemNoBumps;
    SInt16 keptStd = 0, keptMin = 0;
    double stdPix = 0, minPix = 0;
    if (o && *o) {
        // The pixel areas of the default sizes, measured on the object without changing its sizes.
        keptStd = obj::get<SInt16>(o, kObjBumpDiameter), keptMin = obj::get<SInt16>(o, kObjBumpMinDiameter);
        // calc_B4BumpSizeOfPix takes the sizes from the object itself, so the defaults have to
        // stand in it during the call.
        obj::set<SInt16>(o, kObjBumpDiameter, kBumpStdSizeDefault);
        obj::set<SInt16>(o, kObjBumpMinDiameter, kBumpMinSizeDefault);
        calc_B4BumpSizeOfPix(o, &stdPix, &minPix);
        obj::set<SInt16>(o, kObjBumpDiameter, keptStd);
        obj::set<SInt16>(o, kObjBumpMinDiameter, keptMin);
        // Unlike the two sizes, this value stays in the object; Cancel takes it back with the kept
        // copy.
        obj::set<UInt8>(o, kObjBumpInnerMinCount, 2);
    }
    // The no-bump item starts with a noise level of 20 and a ratio of 80, the others with 4 and
    // 60. The picked colour and its range are not in the list, so Default leaves them as they are.
    const std::pair<const char*, double> defaults[] = {
        {kStdSizeKey, kBumpStdSizeDefault},
        {kMinSizeKey, kBumpMinSizeDefault},
        {kCheckRedKey, 1},
        {kCheckRedLevelKey, 60},
        {kNoiseLevelKey, noBumps ? 20 : 4},
        {kNoiseLevelMaxKey, noBumps ? 99 : std::trunc(minPix)},
        {kStdSizePixKey, std::round(stdPix)},
        {kStdSizeMinPixKey, std::round(minPix)},
        {kCheckRatioKey, 1},
        {kRatioLevelKey, noBumps ? 80 : 60},
        {kInSideNoiseLevelKey, 2},
    };
    for (const auto& [key, value] : defaults) set(key, value);
}

// Writes the model into the object, each value rounded and limited to its field. The picked colour
// is not written, as a pick puts it into the object directly; with colour false the range is left
// alone too.
void C4BumpModel::toObject(OBJ** o, bool colour) const {
    if (!o || !*o) return;
    const SInt16 standard = c4Nearest<SInt16>(number(kStdSizeKey));
    obj::set<SInt16>(o, kObjBumpDiameter, standard);
    // The minimum never exceeds the standard size: with 50 and 80 in the model, both fields get
    // 50. The model itself keeps its 80.
    obj::set<SInt16>(o, kObjBumpMinDiameter, std::min(standard, c4Nearest<SInt16>(number(kMinSizeKey))));
    obj::set<UInt8>(o, kObjBumpColourCheck, c4Nearest<UInt8>(number(kCheckRedKey)));
    obj::set<UInt8>(o, kObjBumpColourLimit, c4Nearest<UInt8>(number(kCheckRedLevelKey)));
    obj::set<UInt8>(o, kObjBumpMinCount, c4Nearest<UInt8>(number(kNoiseLevelKey)));
    obj::set<UInt8>(o, kObjBumpAspectCheck, c4Nearest<UInt8>(number(kCheckRatioKey)));
    obj::set<SInt16>(o, kObjBumpAspectLimit, c4Nearest<SInt16>(number(kRatioLevelKey)));
    obj::set<UInt8>(o, kObjBumpMode, c4Nearest<UInt8>(number(kBumpCheckItemKey)));
    obj::set<UInt8>(o, kObjBumpInnerMinCount, c4Nearest<UInt8>(number(kInSideNoiseLevelKey)));
    if (colour) obj::set<SInt16>(o, kObjBumpColourRange, c4Nearest<SInt16>(number(kColorRangeKey)));
}

// ---- The panel ----------------------------------------------------------------------------------

C4Bump::C4Bump() : C4Bump(QApplication::instance() != nullptr) {}

// Without a window the panel still exists, but open_C4Bump_Win then returns 0 at once. Qt widgets
// need a running application object, which is what the default constructor tests for.
C4Bump::C4Bump(bool canMakeWindow) {
    if (windowCanBeMade(canMakeWindow, "failed to load C4Bump nib")) build();
}

// The controls are children of the dialog, so Qt deletes them with it.
C4Bump::~C4Bump() {
    delete window_;
}

// Creates the controls and connects them to the model, but gives them no values; showValues does
// that at each opening.
void C4Bump::build() {
    // Must come first: the form rows and the buttons below take their texts from these labels.
    model_.fillLabels();
    const plist::Dict& labels = model_.labels;
    auto* w = new ui::CloseBoxDialog();
    takeWindow(w, QStringLiteral("C4Bump"), QString::fromLatin1(kC4BumpTitle), true, 2);
    auto* layout = new QVBoxLayout(w);
    tabView_ = new QTabWidget(w);
    tabView_->setObjectName(QStringLiteral("mTabView"));
    auto* page = new QWidget(tabView_);
    auto* form = new QFormLayout(page);
    tabView_->addTab(page, QStringLiteral("Bump"));
    auto* colourPage = new QWidget(tabView_);
    auto* colourForm = new QFormLayout(colourPage);
    tabView_->addTab(colourPage, QStringLiteral("Color"));
    layout->addWidget(tabView_);

    auto* item = new QComboBox(w);
    item->setProperty("tag", kC4BumpTagCheckItem);
    // The position in this list is the number stored as the check item, so inserting or reordering
    // entries would change the meaning of stored objects.
    item->addItems(
        {QStringLiteral("Bump"), QStringLiteral("No bump (gold pattern)"), QStringLiteral("Simple")});
    form->addRow(QStringLiteral("Check item"), item);
    QObject::connect(item, &QComboBox::currentIndexChanged, w, [this](int i) {
        // A combo box reports -1 when nothing is selected, which is no check item.
        if (isIgnoreChange_ || i < 0) return;
        model_.set(kBumpCheckItemKey, i);
    });
    for (const C4BumpNumber& n : kC4BumpNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(n.millimetres ? 2 : 0);
        box->setRange(n.lo, n.hi);
        // The change signal then waits until the entry is finished. Otherwise each keystroke would
        // reach takeControl, and showValues would rewrite the box in the middle of typing.
        box->setKeyboardTracking(false);
        (n.tag == kC4BumpTagColorRange ? colourForm : form)->addRow(panelLabel(labels, n.label), box);
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, n](double v) {
            if (isIgnoreChange_) return;
            // Millimetres typed are board units rounded to the nearest: 0.29 is 28.999... in
            // binary and must be kept as 29.
            model_.set(n.key, n.millimetres ? std::round(v * kBoardUnitsPerMm) : v);
            // Comes after the model is set, because takeControl reads the new size from there.
            takeControl(n.tag);
        });
    }
    for (const C4BumpSwitch& s : kC4BumpSwitches) {
        auto* box = new QCheckBox(QString::fromLatin1(s.label), w);
        box->setProperty("tag", s.tag);
        box->setObjectName(QString::fromLatin1(s.key));
        form->addRow(box);
        QObject::connect(box, &QCheckBox::toggled, w, [this, s](bool on) {
            if (isIgnoreChange_) return;
            model_.set(s.key, on ? 1 : 0);
        });
    }
    // These labels only show results. Their object names are the value keys, and they stay blank
    // until showValues fills them.
    for (const char* key : {kStdSizePixKey, kStdSizeMinPixKey, kNumOfBumpKey}) {
        auto* text = new QLabel(w);
        text->setObjectName(QString::fromLatin1(key));
        form->addRow(text);
    }
    colourForm->addRow(ui::taggedButton(w, kC4BumpTagPick, "Pick"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kC4BumpTagDefault, "Default"));
    buttons->addWidget(ui::taggedButton(w, kC4BumpTagTry, "check"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kC4BumpTagCancel, "cancel"));
    buttons->addWidget(ui::taggedButton(w, kC4BumpTagOK, "OK"));
    layout->addLayout(buttons);
    // Every button arrives at myAction with its tag. OK is not among the localised labels and
    // keeps the text it was made with.
    connectButtons(labels,
                   {{kC4BumpTagDefault, "Default"}, {kC4BumpTagTry, "check"}, {kC4BumpTagCancel, "cancel"}},
                   std::nullopt, [this](SInt32 tag) { myAction(tag); });
}

void C4Bump::showValues() {
    if (!window_) return;
    // Setting a control emits its change signal at once. Without the flag the handlers would write
    // back what the control made of the value, and a size would start takeControl and this method
    // over again. With it, a stored range of 300 shows as 255, the box's limit, while the model
    // keeps 300.
    isIgnoreChange_ = true;
    for (const C4BumpNumber& n : kC4BumpNumbers)
        if (auto* box = window_->findChild<QDoubleSpinBox*>(QString::fromLatin1(n.key)))
            box->setValue(n.millimetres ? model_.number(n.key) / kBoardUnitsPerMm : model_.number(n.key));
    ui::showNumbersInSwitches(window_, model_);
    // The combo box was given no object name, so it is found by its tag.
    for (auto* box : window_->findChildren<QComboBox*>())
        if (ui::tagOf(box) == kC4BumpTagCheckItem)
            box->setCurrentIndex(int(model_.number(kBumpCheckItemKey)));
    if (auto* t = window_->findChild<QLabel*>(QString::fromLatin1(kStdSizePixKey)))
        t->setText(QString::number(model_.number(kStdSizePixKey)));
    if (auto* t = window_->findChild<QLabel*>(QString::fromLatin1(kStdSizeMinPixKey)))
        t->setText(QString::number(model_.number(kStdSizeMinPixKey)));
    if (auto* t = window_->findChild<QLabel*>(QString::fromLatin1(kNumOfBumpKey))) {
        const auto it = model_.values.find(kNumOfBumpKey);
        // A value that is absent or not a string clears the label, so no text of an earlier object
        // remains.
        t->setText(it != model_.values.end() && it->second.string()
                       ? QString::fromStdString(*it->second.string())
                       : QString());
    }
    isIgnoreChange_ = false;
}

// A size typed: its pixel area follows.
void C4Bump::takeControl(SInt32 tag) {
    // Only the two sizes have a pixel area to follow them; other numbers need no new display.
    if (tag != kC4BumpTagStdSize && tag != kC4BumpTagMinSize) return;
    OBJ** o = myoh_;
    if (!o || !*o) return;
    const bool standard = tag == kC4BumpTagStdSize;
    // The size is passed as an argument, so a typed value is measured without being written into
    // the object.
    const double area = bumpPixelArea(o, model_.number(standard ? kStdSizeKey : kMinSizeKey));
    model_.set(standard ? kStdSizePixKey : kStdSizeMinPixKey, std::round(area));
    showValues();
}

int C4Bump::show_C4Bump_Win() {
    raiseWindow();
    return 0;
}

// Runs the panel for one object and blocks until it is closed. Returns 0 if it could not open, 1
// after OK and 2 after any other ending. A call while the loop is already running is refused,
// since model and object belong to the first run.
int C4Bump::open_C4Bump_Win(OBJ** o) {
    if (!window_ || !o || !*o || loop_) return 0;
    // The panel's own title stands unless the object's stamp is found and has a name that is not
    // empty.
    std::string title = kC4BumpTitle;
    if ((**o).stampNo != 0)
        if (OBJ** stamp = getShapeObj2((**o).stampNo)) {
            char name[256] = {};
            if (getObjName(stamp, name) && name[0]) title = name;
        }
    window_->setWindowTitle(QString::fromStdString(title));
    model_.fillLabels();
    // Disposed of before the object is copied; a copy taken earlier would bring the disposed
    // picture back on Cancel.
    if ((**o).errPic != 0) disposeErrPic(o);
    gHitObj = nullptr;
    // Kept before the opening puts its defaults in, so that Cancel gives back the object exactly
    // as the board view handed it over.
    if (!keepObject(o)) return 0;
    // Three zero channels count as no colour picked yet. Such an object starts from a middle grey
    // with the least range, so pure black cannot be kept as a colour across openings.
    if (obj::get<SInt16>(o, kObjBumpRed) == 0 && obj::get<SInt16>(o, kObjBumpGreen) == 0 &&
        obj::get<SInt16>(o, kObjBumpBlue) == 0) {
        for (std::size_t at :
             {std::size_t(kObjBumpRed), std::size_t(kObjBumpGreen), std::size_t(kObjBumpBlue)})
            obj::set<SInt16>(o, at, 127);
        obj::set<SInt16>(o, kObjBumpColourRange, kC4BumpLeastRange);
    }
    // Read after the colour defaults are in place, so that the model and the controls show them.
    model_.fromObject(o);
    // The handlers find the edited object only through this member, which is set for the length of
    // the run.
    myoh_ = o;
    showValues();
    int code = 0;
    // A code of 0 means the loop ended without a decision, so it is started again as long as the
    // window exists.
    do {
        code = ui::runModalWindow(*window_, loop_, kC4BumpIdleMillis, [this] { show_C4Bump_Win(); });
    } while (code == 0 && window_);
    // Anything but OK counts as Cancel, including a window that has gone.
    const int result = code == 1 ? 1 : 2;
    // Must run before myoh_ is cleared, since storeOK works on that object.
    endRun(result == 1, [this] { storeOK(); });
    window_->hide();
    myoh_ = nullptr;
    return result;
}

// OK and Cancel only end the loop; storing or restoring happens afterwards in open_C4Bump_Win. The
// other commands work while the panel stays open.
void C4Bump::myAction(SInt32 tag) {
    OBJ** o = myoh_;
    switch (tag) {
    case kC4BumpTagOK:
        endModal(1);
        return;
    case kC4BumpTagCancel:
        endModal(2);
        return;
    case kC4BumpTagTry: {
        if (!o || !*o) return;
        // The trial judges with the panel's values; the object keeps its own afterwards, but the
        // colour range the trial used.
        const std::vector<UInt8> own = c4OwnFields(o);
        // The board view is handed the object and not the model, so the panel's values have to be
        // in the object during the trial.
        model_.toObject(o, true);
        inspection::boardViewPort().extenButton(o, kC4BumpTryCommand);
        c4PutOwnFields(o, own);
        return;
    }
    case kC4BumpTagDefault:
        // Works with a null object as well. The new values reach the object's fields with the next
        // trial or with OK.
        model_.setDefaults(o);
        showValues();
        return;
    case kC4BumpTagPick:
        pick();
        return;
    default:
        return;
    }
}

// Lets the operator pick a colour and, if a bump is measured with it, takes over its size as the
// standard size. What it changes goes into the object and the model together, so a later toObject
// does not bring old values back.
void C4Bump::pick() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // A pick that does not succeed sets the colour range to 0 in both places; the sizes stay as
    // they were.
    if (get_spuit_color2(o, kC4BumpPickMode, kC4BumpPickFactor) != 1) {
        obj::set<SInt16>(o, kObjBumpColourRange, 0);
        model_.set(kColorRangeKey, 0);
        showValues();
        return;
    }
    // Measured with the range the pick left, before the raise to the least range below.
    const float size = BumpCheck_Simple_AverageRGB(o);
    // A range of 10 becomes 32, while 50 stays.
    if (obj::get<SInt16>(o, kObjBumpColourRange) < kC4BumpLeastRange)
        obj::set<SInt16>(o, kObjBumpColourRange, kC4BumpLeastRange);
    model_.values[kSpuitColorKey] = c4Colour(o);
    model_.set(kColorRangeKey, obj::get<SInt16>(o, kObjBumpColourRange));
    // A size of 0 means nothing was measured, and the standard size is kept.
    if (size != 0) {
        // The model receives the rounded number, so the panel shows what was stored: 123.6 becomes
        // 124 in both. The minimum size is not adjusted here; toObject limits it later.
        const SInt16 standard = c4Nearest<SInt16>(size);
        obj::set<SInt16>(o, kObjBumpDiameter, standard);
        model_.set(kStdSizeKey, standard);
        model_.set(kStdSizePixKey, std::round(bumpPixelArea(o, standard)));
    }
    showValues();
}

// Makes the panel's values final and passes them on. The edited object is completed first,
// lighting included, because the copies below are taken from its fields.
void C4Bump::storeOK() {
    OBJ** o = myoh_;
    model_.toObject(o, true);
    if (obj::get<UInt8>(o, kObjWorldNo) != kC4BumpLighting) {
        obj::set<UInt8>(o, kObjWorldNo, kC4BumpLighting);
        // A change of lighting makes the stored picture out of date, so it is taken again from the
        // world of the new lighting, zoomed or not as the object is. If there is no such world,
        // the old picture stays.
        if (GWorldPtr lit = GetTargetWorld(kC4BumpLighting, ((**o).flags & kObjFlagZoomed) ? 1 : 0))
            GetObjectPicture(lit, o);
    }
    (**o).changeBits = SInt16((**o).changeBits | kC4BumpChangedInPanel);
    const SInt16 number = (**o).stampNo;
    if (number != 0)
        if (OBJ** stamp = getShapeObj2(number)) {
            SetTimeStamp(stamp, 0);
            // The size mark is set only when the object's area differs from its stamp's; the mark
            // for edited parameters is set on every OK.
            if (c4Area((**o).rect) != c4Area((**stamp).rect))
                (**o).changeBits = SInt16((**o).changeBits | kC4BumpChangedSize);
            // Only an object without neighbours in a list hands its fields to all users of the
            // stamp, on both sides and among the stamps. An object linked to others keeps its
            // values to itself here.
            if ((**o).next == 0 && (**o).prev == 0)
                stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
                    if (x != o) c4CopyStampFields(o, x);
                });
        }
    // Separately from the stamp, the other selected and visible objects of this kind in the
    // current list get the two sizes and the lighting number. Their colours, levels and check item
    // stay their own.
    for (OBJ** x = getHeadObj(); x; x = obj::next(x)) {
        if (x == o || (**x).kind != kKindCCCC) continue;
        if (!((**x).flags & kObjFlagSelected) || obj::isHidden(x)) continue;
        obj::set<SInt16>(x, kObjBumpDiameter, obj::get<SInt16>(o, kObjBumpDiameter));
        obj::set<SInt16>(x, kObjBumpMinDiameter, obj::get<SInt16>(o, kObjBumpMinDiameter));
        obj::set<UInt8>(x, kObjWorldNo, obj::get<UInt8>(o, kObjWorldNo));
    }
    // Counted on every OK, even when no value was changed.
    ++upeddata;
}

} // namespace q7n::stampkinds

short Open_C4Bump_Win(OBJ** obj) {
    using q7n::stampkinds::C4Bump;
    C4Bump* panel = C4Bump::defaultObject();
    // Leaves before the open mark is set, so the mark cannot remain on when there is no panel. The
    // 0 is the same answer as for a panel that did not open.
    if (!panel) return 0;
    q7n::stampkinds::setC4BumpOpened(true);
    const int result = panel->open_C4Bump_Win(obj);
    q7n::stampkinds::setC4BumpOpened(false);
    return short(result);
}
