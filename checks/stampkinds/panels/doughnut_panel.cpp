// The Doughnut setting panel. Invariants: kept_ is a whole copy of the object from the opening
// until the panel closes, and Cancel copies it back; isIgnoreChange_ is set while the panel itself
// puts values into the controls, so that no trial runs for it; the check's trial flags
// (mydelayTime, viewRedEyeAreaScale) are set only around one trial and the editing flag
// (isDoughnutEdtting) only while the modal run lasts.
#include "checks/stampkinds/panels/doughnut_panel.h"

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

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "files/stamp_identity.h"
#include "imaging/pixels/side_led.h"
#include "inspection/board_view_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/log/debug_log.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::stampkinds {

namespace {

namespace dn = q7n::obj::doughnut;

constexpr int kDoughnutIdleMillis = 100;
// Foil size and sensitivity are shown as decimals and stored as whole hundredths in 16 bits. The
// largest value is therefore 32767 / 100 = 327.67, the upper limit of their spin boxes.
constexpr double kHundredths = 100.0;
// Bit 1 of the change marks: parameters edited in a panel.
constexpr SInt16 kChangedInPanel = 0x2;

// Keys of the values dictionary.
constexpr const char* kInsetKey = "inset";
constexpr const char* kSensKey = "sens";
constexpr const char* kAreaKey = "area";
constexpr const char* kRgbKey = "rgb";
constexpr const char* kStartAngle1Key = "startAngle1";
constexpr const char* kArcAngle1Key = "arcAngle1";
constexpr const char* kStartAngle2Key = "startAngle2";
constexpr const char* kArcAngle2Key = "arcAngle2";
constexpr const char* kShapeKey = "shape";
constexpr const char* kShortNGOnlyKey = "shortNGOnly";
constexpr const char* kRedEyeCheckKey = "RedEye_Check";
constexpr const char* kRedEyeVolumeKey = "RedEye_Volume";
constexpr const char* kRedEyeSenseKey = "RedEye_Sense";
constexpr const char* kRedEyeDOALKey = "RedEye_DOAL";
constexpr const char* kForHMLKey = "ForHML";
constexpr const char* kInvalidShortKey = "InvalidShort";
constexpr const char* kCheckContentKey = "CheckContent";
constexpr const char* kRedOfPicKey = "RedOfPic";
// fromObject sets it to 1, which makes showValues show the bridge check box.
constexpr const char* kIs386Key = "is386";
constexpr const char* kDetectBridgeKey = "detectBridge";
// Its presence is what tells showValues that a trial result exists; the run's start erases it.
constexpr const char* kAreaResultColorKey = "areaResultColor";
constexpr const char* kAreaResultKey = "areaResult";

// A number shown in a spin box.
struct DoughnutNumber {
    // Travels from the control to myAction and apply, which decide by it what a change sets off.
    SInt32 tag;
    const char* key;
    const char* label; // key of the labels dictionary
    int tab;
    double lo, hi;
    int decimals;
};
// build makes one spin box per row, in this order within each tab. The limits keep typed values in
// a range the record's field can hold, and a new row also needs its key in fromObject and
// toObject.
constexpr DoughnutNumber kDoughnutNumbers[] = {
    {kDoughnutTagInset, kInsetKey, "Detection_area", kDoughnutTabRing, 0, 99, 0},
    {kDoughnutTagSens, kSensKey, "Less_sensitive", kDoughnutTabRing, 0, 100, 0},
    {kDoughnutTagArea, kAreaKey, "Area_threshold", kDoughnutTabRing, 0, 100, 0},
    {kDoughnutTagStartAngle1, kStartAngle1Key, "Direction", kDoughnutTabRing, 0, 360, 0},
    {kDoughnutTagArcAngle1, kArcAngle1Key, "Angle", kDoughnutTabRing, 0, 360, 0},
    {kDoughnutTagStartAngle2, kStartAngle2Key, "Direction", kDoughnutTabRing, 0, 360, 0},
    {kDoughnutTagArcAngle2, kArcAngle2Key, "Angle", kDoughnutTabRing, 0, 360, 0},
    {kDoughnutTagRedEyeVolume, kRedEyeVolumeKey, "RedEye_Volume", kDoughnutTabFoil, 0, 327.67, 2},
    {kDoughnutTagRedEyeSense, kRedEyeSenseKey, "RedEye_Sense", kDoughnutTabFoil, 0, 327.67, 2},
    {kDoughnutTagRedEyeDOAL, kRedEyeDOALKey, "RedEye_DOAL", kDoughnutTabFoil, -255, 255, 0},
};

// A switch shown as a check box.
struct DoughnutSwitch {
    SInt32 tag;
    const char* key;
    const char* label;
    int tab;
};
// Handled like the numbers, with 1 or 0 in the dictionary. The three switches InvalidShort,
// CheckContent and RedOfPic share one byte of the record; the others have fields of their own.
constexpr DoughnutSwitch kDoughnutSwitches[] = {
    {kDoughnutTagShape, kShapeKey, "RectShape", kDoughnutTabRing},
    {kDoughnutTagShortNGOnly, kShortNGOnlyKey, "shortNGOnly", kDoughnutTabShort},
    {kDoughnutTagDetectBridge, kDetectBridgeKey, "detectBridge", kDoughnutTabShort},
    {kDoughnutTagInvalidShort, kInvalidShortKey, "InvalidShort", kDoughnutTabShort},
    {kDoughnutTagCheckContent, kCheckContentKey, "CheckContent", kDoughnutTabShort},
    {kDoughnutTagRedEyeCheck, kRedEyeCheckKey, "RedEye_Check", kDoughnutTabFoil},
    {kDoughnutTagRedOfPic, kRedOfPicKey, "RedOfPic", kDoughnutTabFoil},
};

const std::pair<const char*, const char*> kDoughnutLabels[] = {
    {"Angle", "Angle"},
    {"Area_threshold", "Area threshold"},
    {"auto", "auto"},
    {"Default", "Default"},
    {"Direction", "Direction"},
    {"Detection_area", "Detection area"},
    {"DL_model", "DL model only"},
    {"Less_sensitive", "Less sensitive"},
    {"Target_color", "Target color"},
    {"shortNGOnly", "check a linear connection"},
    {"RedEye_Check", "Detection"},
    {"RedEye_Volume", "Foil size"},
    {"RedEye_Sense", "sensitivity"},
    {"RedEye_DOAL", "Flatness"},
    {"CuFoil", "Cu.foil"},
    {"RectShape", "rectangle"},
    {"InvalidShort", "InvalidShort"},
    {"CheckContent", "CheckContent"},
    {"RedOfPic", "RedOfPic"},
    {"Cancel", "Cancel"},
    {"check", "check"},
    {"detectBridge", "Detect all bridge"},
};

// The DOAL machine: second DOAL lighting, RGB controller and blue side lighting.
bool doughnutForHML() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0 && gSideLedIsBlue != 0;
}

// A stored whole number from a shown value: to the nearest integer, kept inside the field.
template <class T> T nearest(double v) {
    // Halves round away from zero, and the limits apply after rounding: for SInt8, 8.5 gives 9 and
    // 200 gives 127. Clamping before the cast matters because converting an out-of-range double to
    // an integer is undefined.
    const double r = std::round(v);
    const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    return T(r < lo ? lo : r > hi ? hi : r);
}

// Every Doughnut object of the sides, pack members included: visit(object, side, inPack).
template <class Visit> void forEachDoughnut(Visit visit) {
    // Visits the three lists in turn. A pack's members are reached through its record, one level
    // deep, and are reported with the side of the pack that holds them.
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).kind == kKindDONUT) visit(o, side, false);
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = pack::record(o);
            // A pack without a record has no members to visit, and empty entries are passed over.
            for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                OBJ** member = pack::instance(rec, i);
                if (member && *member && (**member).kind == kKindDONUT) visit(member, side, true);
            }
        }
    }
}

} // namespace

// ---- The model ----------------------------------------------------------------------------------

void DoughnutModel::fillLabels() {
    if (labels.empty())
        for (const auto& [key, text] : kDoughnutLabels) labels[key] = plist::Value(text);
    // Tested apart from the others, so it is added even when the labels were already filled from
    // elsewhere. It is a different key from "Detection_area", which labels the inset.
    if (labels.find("Detect_area") == labels.end()) labels["Detect_area"] = plist::Value("Detect area");
}

// Reads the record into the dictionary without changing the record. The result of a trial is not
// touched, so the caller clears it when a new run begins.
void DoughnutModel::fromObject(OBJ** o, bool forHML) {
    if (!o || !*o) return;
    const UInt8 switches = obj::get<UInt8>(o, dn::kSwitches);
    // The low byte alone decides: 0x0001 reads as on and 0x0100 as off.
    const bool bridge = (obj::get<SInt16>(o, dn::kDetectBridge) & 0xFF) != 0;
    set(kInsetKey, obj::get<SInt8>(o, dn::kInset));
    set(kSensKey, obj::get<SInt8>(o, dn::kSens));
    set(kAreaKey, obj::get<UInt8>(o, dn::kArea));
    set(kRgbKey, obj::get<UInt8>(o, dn::kRgb));
    set(kStartAngle1Key, obj::get<SInt16>(o, dn::kStartAngle1));
    set(kArcAngle1Key, obj::get<SInt16>(o, dn::kArcAngle1));
    set(kStartAngle2Key, obj::get<SInt16>(o, dn::kStartAngle2));
    set(kArcAngle2Key, obj::get<SInt16>(o, dn::kArcAngle2));
    set(kShapeKey, obj::get<UInt8>(o, dn::kShape));
    // The bridge search and the linear connection are offered as two choices: with the bridge
    // search on, the linear one shows off although the record has the short judgement on.
    set(kShortNGOnlyKey, bridge ? 0 : obj::get<UInt8>(o, dn::kShortNGOnly));
    set(kRedEyeCheckKey, obj::get<SInt16>(o, dn::kRedEyeCheck));
    set(kRedEyeVolumeKey, obj::get<SInt16>(o, dn::kRedEyeVolume) / kHundredths);
    set(kRedEyeSenseKey, obj::get<SInt16>(o, dn::kRedEyeSense) / kHundredths);
    set(kRedEyeDOALKey, obj::get<SInt16>(o, dn::kRedEyeDOAL));
    set(kForHMLKey, forHML ? 1 : 0);
    set(kInvalidShortKey, (switches & dn::kInvalidShort) ? 1 : 0);
    set(kCheckContentKey, (switches & dn::kCheckContent) ? 1 : 0);
    set(kRedOfPicKey, (switches & dn::kRedOfPic) ? 1 : 0);
    set(kIs386Key, 1);
    set(kDetectBridgeKey, bridge ? 1 : 0);
}

void DoughnutModel::setDefaults() {
    const std::pair<const char*, double> defaults[] = {
        {kStartAngle1Key, 0},  {kArcAngle1Key, 0},    {kStartAngle2Key, 180}, {kArcAngle2Key, 0},
        {kInsetKey, 8},        {kSensKey, 16},        {kAreaKey, 1},          {kRgbKey, 3},
        {kShortNGOnlyKey, 0},  {kDetectBridgeKey, 0}, {kRedEyeCheckKey, 0},   {kRedEyeVolumeKey, 0.5},
        {kRedEyeSenseKey, 65}, {kRedEyeDOALKey, 0},   {kInvalidShortKey, 0},  {kCheckContentKey, 0},
        {kRedOfPicKey, 0},
    };
    for (const auto& [key, value] : defaults) set(key, value);
}

// The reverse of fromObject, with each number rounded and held inside its field. It runs at each
// trial and again at OK, so the object carries the panel's values while the panel is open; the
// copy kept at opening is what lets Cancel undo that.
void DoughnutModel::toObject(OBJ** o) const {
    if (!o || !*o) return;
    obj::set<SInt8>(o, dn::kInset, nearest<SInt8>(number(kInsetKey)));
    obj::set<SInt8>(o, dn::kSens, nearest<SInt8>(number(kSensKey)));
    obj::set<UInt8>(o, dn::kArea, nearest<UInt8>(number(kAreaKey)));
    obj::set<SInt16>(o, dn::kStartAngle1, nearest<SInt16>(number(kStartAngle1Key)));
    obj::set<SInt16>(o, dn::kArcAngle1, nearest<SInt16>(number(kArcAngle1Key)));
    obj::set<SInt16>(o, dn::kStartAngle2, nearest<SInt16>(number(kStartAngle2Key)));
    obj::set<SInt16>(o, dn::kArcAngle2, nearest<SInt16>(number(kArcAngle2Key)));
    obj::set<UInt8>(o, dn::kRgb, nearest<UInt8>(number(kRgbKey)));
    obj::set<UInt8>(o, dn::kShape, nearest<UInt8>(number(kShapeKey)));
    obj::set<UInt8>(o, dn::kShortNGOnly, nearest<UInt8>(number(kShortNGOnlyKey)));
    obj::set<SInt16>(o, dn::kRedEyeCheck, nearest<SInt16>(number(kRedEyeCheckKey)));
    obj::set<SInt16>(o, dn::kRedEyeDOAL, nearest<SInt16>(number(kRedEyeDOALKey)));
    // Rounded, not truncated: 0.29 typed is 28.999... in binary and must be stored as 29.
    obj::set<SInt16>(o, dn::kRedEyeVolume, nearest<SInt16>(number(kRedEyeVolumeKey) * kHundredths));
    obj::set<SInt16>(o, dn::kRedEyeSense, nearest<SInt16>(number(kRedEyeSenseKey) * kHundredths));
    // The byte is built from the three switches alone, so its other bits become 0.
    const UInt8 switches = UInt8((number(kInvalidShortKey) != 0 ? dn::kInvalidShort : 0) |
                                 (number(kCheckContentKey) != 0 ? dn::kCheckContent : 0) |
                                 (number(kRedOfPicKey) != 0 ? dn::kRedOfPic : 0));
    obj::set<UInt8>(o, dn::kSwitches, switches);
    const bool bridge = number(kDetectBridgeKey) != 0;
    obj::set<SInt16>(o, dn::kDetectBridge, bridge ? 1 : 0);
    // Comes after the plain write of the short judgement and overrides it. With the bridge search
    // on, the panel shows the linear connection as off, yet the record needs the judgement on;
    // fromObject hides that 1 again when reading.
    if (bridge) obj::set<UInt8>(o, dn::kShortNGOnly, 1);
}

// ---- The panel ----------------------------------------------------------------------------------

Doughnut::Doughnut() : Doughnut(QApplication::instance() != nullptr) {}

// When the window cannot be made, build is skipped and open_Doughnut_Win answers 0.
Doughnut::Doughnut(bool canMakeWindow) {
    if (windowCanBeMade(canMakeWindow, "failed to load Doughnut nib")) build();
}

// The controls are children of the window and go with it, tabView_ included.
Doughnut::~Doughnut() {
    delete window_;
}

void Doughnut::build() {
    // The labels must be there before the tabs, rows and buttons below read them.
    model_.fillLabels();
    const plist::Dict& labels = model_.labels;
    auto* w = new ui::CloseBoxDialog();
    takeWindow(w, QStringLiteral("Doughnut"), QStringLiteral("Doughnut"), true, 2);
    auto* layout = new QVBoxLayout(w);
    tabView_ = new QTabWidget(w);
    tabView_->setObjectName(QStringLiteral("mTabView"));
    QFormLayout* forms[3];
    // The order must agree with the kDoughnutTab constants, which index forms and are compared
    // with the current tab's index.
    const QString titles[3] = {panelLabel(labels, "Detect_area"), panelLabel(labels, "shortNGOnly"),
                               panelLabel(labels, "CuFoil")};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(tabView_);
        forms[i] = new QFormLayout(page);
        tabView_->addTab(page, titles[i]);
    }
    layout->addWidget(tabView_);

    auto* rgb = new QComboBox(w);
    rgb->setProperty("tag", kDoughnutTagRgb);
    // The position in the list is the stored value: 0 for R up to 3 for auto, which is also the
    // default. The items are added before the signal is connected, so filling the box starts no
    // trial.
    rgb->addItems(
        {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"), panelLabel(labels, "auto")});
    forms[kDoughnutTabRing]->addRow(panelLabel(labels, "Target_color"), rgb);
    QObject::connect(rgb, &QComboBox::currentIndexChanged, w, [this](int i) {
        // Qt reports −1 when no item is current; that is not a colour to store.
        if (isIgnoreChange_ || i < 0) return;
        model_.set(kRgbKey, i);
        myAction(kDoughnutTagRgb);
    });
    for (const DoughnutNumber& n : kDoughnutNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        // The key doubles as the control's object name, by which showValues finds the flatness box
        // and the bridge switch.
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(n.decimals);
        box->setRange(n.lo, n.hi);
        // With tracking off the change is reported when the entry is finished, not at each key:
        // typing 120 does not run trials for 1 and 12 on the way.
        box->setKeyboardTracking(false);
        forms[n.tab]->addRow(panelLabel(labels, n.label), box);
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, n](double v) {
            if (isIgnoreChange_) return;
            // The model takes the value before the action runs, because apply writes the record
            // from the model and then refreshes the controls from it. The other way round, the old
            // value would come back into the box.
            model_.set(n.key, v);
            myAction(n.tag);
        });
    }
    for (const DoughnutSwitch& s : kDoughnutSwitches) {
        auto* box = new QCheckBox(panelLabel(labels, s.label), w);
        box->setProperty("tag", s.tag);
        box->setObjectName(QString::fromLatin1(s.key));
        forms[s.tab]->addRow(box);
        // Reacts to the same signal whether the user or showValues changes the box; the flag tells
        // the two apart.
        QObject::connect(box, &QCheckBox::toggled, w, [this, s](bool on) {
            if (isIgnoreChange_) return;
            model_.set(s.key, on ? 1 : 0);
            myAction(s.tag);
        });
    }
    auto* result = new QLabel(w);
    result->setObjectName(QString::fromLatin1(kAreaResultKey));
    layout->addWidget(result);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kDoughnutTagDefault, "Default"));
    buttons->addWidget(ui::taggedButton(w, kDoughnutTagTry, "check"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kDoughnutTagCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kDoughnutTagOK, "OK"));
    layout->addLayout(buttons);
    connectButtons(
        labels,
        {{kDoughnutTagDefault, "Default"}, {kDoughnutTagTry, "check"}, {kDoughnutTagCancel, "Cancel"}},
        std::nullopt, [this](SInt32 tag) { myAction(tag); });
}

void Doughnut::showValues() {
    if (!window_) return;
    // Setting a control emits the same signals as an edit by the user. Without the flag each
    // refresh would call apply, which itself ends in another refresh.
    isIgnoreChange_ = true;
    ui::showNumbersInFields(window_, model_);
    ui::showNumbersInSwitches(window_, model_);
    for (auto* box : window_->findChildren<QComboBox*>())
        if (ui::tagOf(box) == kDoughnutTagRgb) box->setCurrentIndex(int(model_.number(kRgbKey)));
    // Flatness can be edited only on the DOAL machine; elsewhere its value stays visible but
    // disabled.
    if (auto* doal = window_->findChild<QDoubleSpinBox*>(QString::fromLatin1(kRedEyeDOALKey)))
        doal->setEnabled(model_.number(kForHMLKey) != 0);
    if (auto* bridge = window_->findChild<QCheckBox*>(QString::fromLatin1(kDetectBridgeKey)))
        bridge->setVisible(model_.number(kIs386Key) != 0);
    if (auto* result = window_->findChild<QLabel*>(QString::fromLatin1(kAreaResultKey))) {
        // No colour means no trial in this run yet, so the line stays blank instead of showing a
        // score of 0.
        const auto colour = model_.values.find(kAreaResultColorKey);
        if (colour == model_.values.end()) {
            result->clear();
        } else {
            const plist::Color* c = colour->second.color();
            // The red part alone tells the two result colours apart: apply stores pure red for NG
            // and pure blue otherwise.
            const bool red = c && c->red > 0.5;
            result->setText(QString::number(model_.number(kAreaResultKey)));
            result->setStyleSheet(red ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
        }
    }
    isIgnoreChange_ = false;
}

// Answers −1 without a tab view, which makes the Default action do nothing.
int Doughnut::selectedTab() const {
    return tabView_ ? tabView_->currentIndex() : -1;
}

int Doughnut::show_Doughnut_Win() {
    raiseWindow();
    return 0;
}

// Runs the panel on the object and answers 1 for OK, 2 for any other end, or 0 when no run took
// place. A loop already running refuses a second one, as myoh_ and the kept copy serve a single
// object at a time.
int Doughnut::open_Doughnut_Win(OBJ** o) {
    if (!window_ || !o || !*o || loop_) return 0;
    isDoughnutEdtting = true;
    // A sensitivity of 0 is taken as foil values not set yet, and both get their defaults. This
    // comes before the copy is kept, so the defaults remain after Cancel.
    if (obj::get<SInt16>(o, dn::kRedEyeSense) == 0) {
        obj::set<SInt16>(o, dn::kRedEyeVolume, kDoughnutRedEyeVolume);
        obj::set<SInt16>(o, dn::kRedEyeSense, kDoughnutRedEyeSense);
    }
    model_.fillLabels();
    gHitObj = nullptr;
    if (!keepObject(o)) {
        // Each way out past this point has to clear the editing flag, including this early one.
        isDoughnutEdtting = false;
        return 0;
    }
    myoh_ = o;
    // A bridge search left from an earlier choice does not outlive the short judgement it needs.
    if (obj::get<UInt8>(o, dn::kShortNGOnly) == 0) obj::set<SInt16>(o, dn::kDetectBridge, 0);
    // The score of the previous run belongs to another opening, so the result line starts empty.
    model_.values.erase(kAreaResultColorKey);
    model_.values.erase(kAreaResultKey);
    model_.fromObject(o, doughnutForHML());
    showValues();

    // Returns when endModal or the close box ends the loop; the trials run inside it through the
    // controls' signals.
    const int code =
        ui::runModalWindow(*window_, loop_, kDoughnutIdleMillis, [this] { show_Doughnut_Win(); });
    const int result = code == 1 ? 1 : 2;
    // storeOK works on myoh_, so the pointer is cleared only after this call.
    endRun(result == 1, [this] { storeOK(); });
    isDoughnutEdtting = false;
    // A trial may have left its picture over the camera view.
    HideOverLayTVWin();
    window_->hide();
    myoh_ = nullptr;
    return result;
}

// Entry point for the buttons and controls. OK and Cancel just end the loop, and the storing or
// restoring happens in open_Doughnut_Win once it has returned.
void Doughnut::myAction(SInt32 tag) {
    switch (tag) {
    case kDoughnutTagOK:
        endModal(1);
        return;
    case kDoughnutTagCancel:
        endModal(2);
        return;
    case kDoughnutTagDefault:
        if (selectedTab() < 0) return;
        // The defaults go through the same path as an edit: apply writes them into the object and
        // runs a trial, unless the object's fields already had these values.
        model_.setDefaults();
        showValues();
        apply(tag);
        return;
    default:
        // The bridge switch is tested by itself, next to the range of tags from the check button
        // to the foil sensitivity. Other tags do nothing here.
        if ((tag >= kDoughnutTagTry && tag <= kDoughnutTagRedEyeSense) || tag == kDoughnutTagDetectBridge)
            apply(tag);
        return;
    }
}

// Writes the panel's values into the object, tries the check on it and shows the result. Without
// an object, as outside a modal run, it does nothing.
void Doughnut::apply(SInt32 tag) {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // The two short searches are exclusive choices: choosing one drops the other.
    if (tag == kDoughnutTagShortNGOnly) model_.set(kDetectBridgeKey, 0);
    // This holds for switching off as well: turning the bridge search off leaves both choices at
    // 0, so toObject stores the short judgement as off too.
    if (tag == kDoughnutTagDetectBridge) model_.set(kShortNGOnlyKey, 0);
    // Taken before toObject, as the comparison below needs the object's former state.
    const std::vector<UInt8> before = doughnutFieldsOf(o);
    const UInt8 switchesBefore = obj::get<UInt8>(o, dn::kSwitches);
    model_.toObject(o);
    // Shows the dropped choice and any rounded value at once, even when no trial follows.
    showValues();
    // An edit that leaves the compared fields as they were needs no new trial, while the check
    // button runs one regardless.
    if (tag != kDoughnutTagTry && doughnutFieldsOf(o) == before) return;

    mydelayTime = true;
    // The foil search is left out of a trial that changed the switches, and out of a plain try
    // with the content check on when the foil tab is not in front: it is the slow part.
    const SInt16 foilCheck = obj::get<SInt16>(o, dn::kRedEyeCheck);
    const UInt8 switches = obj::get<UInt8>(o, dn::kSwitches);
    const bool content = (switches & dn::kCheckContent) != 0;
    // For example, switching CheckContent on changes the byte and skips the foil search for that
    // trial. Pressing the check button on the ring tab skips it while CheckContent is on, but on
    // the foil tab it runs.
    if (foilCheck != 0 && (switches != switchesBefore ||
                           (tag == kDoughnutTagTry && selectedTab() != kDoughnutTabFoil && content)))
        obj::set<SInt16>(o, dn::kRedEyeCheck, 0);
    // Set just for a change of the foil size and cleared again after the trial.
    if (tag == kDoughnutTagRedEyeVolume) viewRedEyeAreaScale = true;
    // The trial works on the object itself, and its outcome is read from the object's flags and
    // score below.
    inspection::boardViewPort().extenButton(o, kDoughnutTryCommand);
    // The foil check was switched off for the trial alone. Without this line the object would lose
    // the setting, although the panel still shows it as on.
    obj::set<SInt16>(o, dn::kRedEyeCheck, foilCheck);
    mydelayTime = false;

    const bool ng = ((**o).flags & kObjFlagNG) != 0;
    // The score and its colour go into the model, so that the refresh at the end can show them.
    model_.values[kAreaResultColorKey] =
        plist::Value(ng ? plist::Color{1, 0, 0, 1} : plist::Color{0, 0, 1, 1});
    model_.set(kAreaResultKey, double((**o).score));
    viewRedEyeAreaScale = false;
    showValues();
}

// Stores the result of OK and spreads it to related objects. Runs while myoh_ still points to the
// edited object.
void Doughnut::storeOK() {
    OBJ** o = myoh_;
    // What the panel shows is what OK keeps, also a switch changed after the last trial.
    model_.toObject(o);
    const SInt16 number = (**o).stampNo;
    // An object with a neighbour in its list is an ordinary placed one and just gets the change
    // mark. One without neighbours but with a stamp number is handled as a stamp, and its settings
    // go to the objects that use that number.
    if ((**o).next != 0 || (**o).prev != 0) {
        (**o).changeBits = SInt16((**o).changeBits | kChangedInPanel);
    } else if (number != 0) {
        if (OBJ** stamp = getShapeObj2(number)) {
            stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
                // The edited object may turn up among the users of its own number; it already has
                // the values.
                if (x != o) copyDoughnutFields(o, x);
            });
            SetTimeStamp(stamp, 0);
        }
    }
    // The question appears only when the foil tab is in front and Option is held at OK. The alert
    // stands last in the condition, so it is not shown otherwise.
    if (selectedTab() == kDoughnutTabFoil && checkKey(kKeyMaskOption) != 0 &&
        myAlert(kDoughnutFoilToAllText, "OK", "Cancel", "") == 1) {
        // Spreads the foil fields alone, not the ring or short settings, to the other Doughnut
        // objects of the three lists and their packs.
        forEachDoughnut([&](OBJ** x, long side, bool inPack) {
            if (x == o) return;
            copyDoughnutFoilFields(o, x);
            // Just a stamp that stands in the stamp list itself gets a time stamp here; a member
            // inside a pack does not.
            if (side == kSideStamp && !inPack) SetTimeStamp(x, 0);
        });
    }
    obj::set<UInt8>(o, kObjWorldNo, kDoughnutWorld);
    ++upeddata;
}

} // namespace q7n::stampkinds

// Opens the shared panel on the object and passes on its result: 1 for OK, 2 for Cancel, and 0
// when there is no panel or no run took place.
short Open_Doughnut_Win(OBJ** obj) {
    using q7n::stampkinds::Doughnut;
    Doughnut* panel = Doughnut::defaultObject();
    return short(panel ? panel->open_Doughnut_Win(obj) : 0);
}
