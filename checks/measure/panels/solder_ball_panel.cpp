// The solder-ball setting panel. Invariants: kept_ is a whole copy of the object, taken after
// opening prepared the records, until the panel closes, and Cancel copies it back; every trial
// saves the checked fields and the preference word first and puts them back after the check;
// isIgnoreChange_ is set while the panel itself puts values into the controls, so that no trial
// runs for it.
#include "checks/measure/panels/solder_ball_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/solder_ball_drawing.h"
#include "checks/stampkinds/panels/mask_edit.h"
#include "files/stamp_identity.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::measure {

namespace {

// Interval handed to the modal run for its idle step; at 100 ms the live view is stepped up to
// about ten times a second while the panel is open.
constexpr int kSlblIdleMillis = 100;
// Bit 2 of the change marks' first byte: the mask editor's mark of a changed picture.
constexpr UInt8 kSlblMaskEditMark = 0x4;

// A number shown in a spin box.
struct SlblNumber {
    // The tag goes to myAction when the box changes, so it needs a case there; without one the new
    // value lands in the model but no trial runs.
    SInt32 tag;
    // Names the value in the model and also becomes the box's object name, which is how showValues
    // finds the value for each box.
    const char* key;
    const char* label; // key of the labels dictionary
    // Index into the two pages made in build, so it has to be 0 or 1.
    int tab;
    double lo, hi, step;
    int decimals;
};
// build makes one box per row. With decimals 0 and step 1 the detection level takes only the whole
// numbers from -2 to 2, while the sensitivities move by 0.1 but accept two typed decimals.
constexpr SlblNumber kSlblNumbers[] = {
    {kSlblTagDiameter, kSlblDiameterKey, "maxDiaBall", 0, 0.01, 3.0, 0.01, 2},
    {kSlblTagDiameterMin, kSlblDiameterMinKey, "minDiaBall", 0, 0.01, kSlblMinDiameterLimit, 0.01, 2},
    {kSlblTagChipSideWidth, kSlblChipSideWidthKey, "ChipSideWidth", 0, 0.0, 3.0, 0.01, 2},
    {kSlblTagDetectLevel, kSlblDetectLevelKey, "BallDetectionLevel", 0, -2, 2, 1, 0},
    {kSlblTagRedSense, kSlblRedSenseKey, "BallRedSense", 1, -5.0, 5.0, 0.1, 2},
    {kSlblTagBlueSense, kSlblBlueSenseKey, "BallBlueSense", 1, -5.0, 5.0, 0.1, 2},
    {kSlblTagWhiteSense, kSlblWhiteSenseKey, "BallWhiteSense", 1, -5.0, 5.0, 0.1, 2},
};

struct SlblButton {
    SInt32 tag;
    const char* label;
    int tab; // -1: the bottom row
};
// "check" stands on both tabs under two tags, because only kSlblTagCheck can go on to the mask
// editor.
constexpr SlblButton kSlblButtons[] = {
    {kSlblTagCheck, "check", 0},
    {kSlblTagSaveInAOI, "SaveInAOI", 0},
    {kSlblTagPlace, "place2allCell", 0},
    {kSlblTagThin, "removeLotOfObj", 0},
    {kSlblTagReset, "BallRGB_reset", 1},
    {kSlblTagCheck2, "check", 1},
    {kSlblTagSheet, "?", -1},
    {kSlblTagCancel, "cancel", -1},
    {kSlblTagOK, "ok", -1},
};

// A key that is missing from the labels, or whose value is not a string, is shown as the key
// itself, so a control never ends up without a caption for that reason.
QString slblLabel(const plist::Dict& labels, const char* key) {
    const auto it = labels.find(key);
    if (it == labels.end() || !it->second.string()) return QString::fromLatin1(key);
    return QString::fromStdString(*it->second.string());
}

} // namespace

// Qt widgets cannot be created before an application object exists, so its presence decides
// whether build may run.
EditSloderBall::EditSloderBall() : EditSloderBall(QApplication::instance() != nullptr) {}

EditSloderBall::EditSloderBall(bool canMakeWindow) {
    if (canMakeWindow)
        build();
    else
        DebugPrintfWithTime("failed to load EditSloderBall nib");
}

// The tabs, controls and sheet are children of the window and go with it. So do the connections,
// whose lambdas hold this panel's pointer.
EditSloderBall::~EditSloderBall() {
    delete _window;
}

void EditSloderBall::build() {
    // The labels have to be filled before the first slblLabel call below, or the captions would
    // fall back to their keys.
    model_.fillLabels();
    const plist::Dict& labels = model_.labels;
    auto* w = new ui::CloseBoxDialog();
    _window = w;
    w->setObjectName(QStringLiteral("EditSloderBall"));
    w->setWindowTitle(QStringLiteral("EditSloderBall"));
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The close box goes through windowShouldClose, so it ends the modal run with code 2 just as
    // Cancel does.
    w->closeBox = [this] { windowShouldClose(); };
    auto* layout = new QVBoxLayout(w);
    auto* stampName = new QLabel(w);
    stampName->setObjectName(QString::fromLatin1(kSlblStampNameKey));
    layout->addWidget(stampName);
    tabView_ = new QTabWidget(w);
    QFormLayout* forms[2];
    const char* titles[2] = {"TabBall1", "TabBall2"};
    for (int i = 0; i < 2; ++i) {
        auto* page = new QWidget(tabView_);
        forms[i] = new QFormLayout(page);
        tabView_->addTab(page, slblLabel(labels, titles[i]));
    }
    layout->addWidget(tabView_);

    for (const SlblNumber& n : kSlblNumbers) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", n.tag);
        box->setObjectName(QString::fromLatin1(n.key));
        box->setDecimals(n.decimals);
        // For a diameter box this lifts Qt's starting value 0 to the minimum 0.01, which counts as
        // a value change. The connection is made further down, so that change reaches neither the
        // model nor a trial.
        box->setRange(n.lo, n.hi);
        box->setSingleStep(n.step);
        // Without keyboard tracking a typed number is reported once, on Enter or when the box
        // loses focus. Typing 0.25 therefore runs one trial instead of one for each digit.
        box->setKeyboardTracking(false);
        forms[n.tab]->addRow(slblLabel(labels, n.label), box);
        // The row is captured by value. The model is updated before myAction, because the trial
        // takes its values from the model and not from the box.
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, n](double v) {
            if (isIgnoreChange_) return;
            model_.set(n.key, v);
            myAction(n.tag);
        });
    }
    auto* mask = new QCheckBox(slblLabel(labels, "maskInPlacedObj"), w);
    mask->setProperty("tag", kSlblTagObjDeMask);
    mask->setObjectName(QString::fromLatin1(kSlblObjDeMaskKey));
    forms[0]->addRow(mask);
    QObject::connect(mask, &QCheckBox::toggled, w, [this](bool on) {
        if (isIgnoreChange_) return;
        model_.values[kSlblObjDeMaskKey] = plist::Value(on);
        myAction(kSlblTagObjDeMask);
    });
    // These two labels carry their key as object name; showValues fills them with the counts by
    // that name.
    for (const char* key : {kSlblToCellKey, kSlblCutKey}) {
        auto* count = new QLabel(w);
        count->setObjectName(QString::fromLatin1(key));
        forms[0]->addRow(QString::fromLatin1(key), count);
    }

    auto* bottom = new QHBoxLayout;
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    for (const SlblButton& b : kSlblButtons) {
        QPushButton* button = ui::taggedButton(w, b.tag, b.label);
        button->setText(b.tag == kSlblTagSheet ? QStringLiteral("?") : slblLabel(labels, b.label));
        (b.tab < 0 ? bottom : rows[b.tab])->addWidget(button);
        const SInt32 tag = b.tag;
        QObject::connect(button, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    }
    forms[0]->addRow(rows[0]);
    forms[1]->addRow(rows[1]);
    layout->addLayout(bottom);

    auto* sheet = new QDialog(w);
    _sheetWindow = sheet;
    sheet->setObjectName(QStringLiteral("sheetWindow"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(new QLabel(slblLabel(labels, "check"), sheet));
    // This button shares the tag of the panel's OK but is connected to SheetAction alone, so
    // pressing it closes the sheet and leaves the panel running.
    QPushButton* close = ui::taggedButton(sheet, kSlblTagOK, "ok");
    close->setText(slblLabel(labels, "ok"));
    sheetLayout->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, sheet, [this] { SheetAction(); });
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet](int) { sheet->hide(); });
}

// Copies the model into the controls, matching each control to its value by object name. The flag
// is cleared at the end without regard to its earlier state, so a caller cannot hold it across
// this call.
void EditSloderBall::showValues() {
    if (!_window) return;
    isIgnoreChange_ = true;
    for (auto* box : _window->findChildren<QDoubleSpinBox*>()) {
        const std::string key = box->objectName().toStdString();
        // The maximum comes from the model and has to be set before the value, since setValue cuts
        // a number to the range in force: with a maximum of 0.4, a value of 0.5 would show as 0.4.
        if (key == kSlblDiameterMinKey) box->setMaximum(model_.number(kSlblDiameterMinNoMaxKey));
        box->setValue(model_.number(key.c_str()));
    }
    ui::showNumbersInSwitches(_window, model_);
    for (auto* label : _window->findChildren<QLabel*>()) {
        const std::string key = label->objectName().toStdString();
        if (key == kSlblStampNameKey) label->setText(QString::fromStdString(model_.text(kSlblStampNameKey)));
        if (key == kSlblToCellKey || key == kSlblCutKey)
            label->setText(QString::number(model_.number(key.c_str())));
    }
    isIgnoreChange_ = false;
}

bool EditSloderBall::isWindowVisible() const {
    return _window && _window->isVisible();
}

bool EditSloderBall::windowShouldClose() {
    endModal(2);
    return true;
}

// Only asks the loop to end; open_EditSloderBall_Win then acts on the code. With no run in
// progress nothing happens.
void EditSloderBall::endModal(int code) {
    if (loop_) loop_->exit(code);
}

void EditSloderBall::openSheetWindow() {
    // open returns at once, so the sheet is served by the event loop that already runs the panel.
    if (_sheetWindow) _sheetWindow->open();
}

void EditSloderBall::SheetAction() {
    if (_sheetWindow) _sheetWindow->done(1);
}

int EditSloderBall::open_EditSloderBall_Win(OBJ** o) {
    // A set loop_ means the panel is already running, so a nested call returns 0 and leaves the
    // running edit and its backup alone.
    if (!_window || !o || !*o || loop_) return 0;
    obj_ = o;
    model_.fillLabels();
    model_.open(o);
    kept_.emplace(o);
    // Without a usable backup Cancel could not give the object back, so the panel does not open at
    // all.
    if (!kept_->ok()) {
        kept_.reset();
        obj_ = nullptr;
        return 0;
    }
    showValues();

    // Blocks until endModal ends the loop. The idle step reads worldNo from the object each time,
    // so it follows the object's current world.
    const int code = ui::runModalWindow(*_window, loop_, kSlblIdleMillis, [o] {
        SwitchWorld((**o).worldNo);
        SolderBall_InitDrawResult();
        doSGIdleIdle();
    });
    // Any code other than 1 counts as Cancel; a loop ended with 0, for example, returns 2 and
    // restores the object.
    const int result = code == 1 ? 1 : 2;
    if (result == 1) {
        model_.writeOK(o);
        // Stamp number 0 means the object belongs to no stamp, so there is no stamp whose time
        // could be renewed.
        if ((**o).stampNo != 0)
            if (OBJ** stamp = getShapeObj2((**o).stampNo)) SetTimeStamp(stamp, 0);
        ++upeddata;
    } else {
        kept_->restore();
    }
    kept_.reset();
    // The sheet may still be up when the run ends; hiding it here keeps it from showing at the
    // next opening.
    if (_sheetWindow) _sheetWindow->hide();
    _window->hide();
    return result;
}

void EditSloderBall::myAction(SInt32 tag) {
    switch (tag) {
    case kSlblTagOK:
        endModal(1);
        return;
    case kSlblTagCancel:
        endModal(2);
        return;
    case kSlblTagCheck:
    case kSlblTagDiameter:
    case kSlblTagDiameterMin:
    case kSlblTagChipSideWidth:
    case kSlblTagObjDeMask:
    case kSlblTagDetectLevel:
    case kSlblTagCheck2:
        tryWith(tag, kSlblShow);
        return;
    case kSlblTagSaveInAOI:
        tryWith(tag, kSlblWriteFile);
        return;
    case kSlblTagRedSense:
    case kSlblTagBlueSense:
    case kSlblTagWhiteSense:
        // The tag itself is the display mode: red sensitivity, tag 10, is tried with mode 10.
        tryWith(tag, static_cast<unsigned char>(tag));
        return;
    case kSlblTagReset:
        // The reset changes the model only, so the boxes are refreshed before the trial is run.
        model_.resetColours();
        showValues();
        tryWith(tag, kSlblClass);
        return;
    case kSlblTagPlace: {
        const auto cells = sloderBall_included_in_all_cells();
        // Places only if at least one cell has no solder-ball object. Counts of 1, 0, 2 pass
        // because of the middle cell; 1, 1, 2 or an empty list do nothing.
        if (obj_ && std::any_of(cells.begin(), cells.end(),
                                [](const SlblCell& c) { return c.sloderTypeCount == 0; })) {
            slblPlaceInEmptyCells(obj_, cells);
            model_.set(kSlblToCellKey, 0);
            showValues();
        }
        return;
    }
    case kSlblTagThin: {
        const auto cells = sloderBall_included_in_all_cells();
        // The counterpart of placing: it needs a cell with more than one object, so counts of 1,
        // 0, 1 change nothing. The shown count is set to 0 after thinning.
        if (obj_ && std::any_of(cells.begin(), cells.end(),
                                [](const SlblCell& c) { return c.sloderTypeCount > 1; })) {
            slblThinOutCells(cells);
            model_.set(kSlblCutKey, 0);
            showValues();
        }
        return;
    }
    case kSlblTagSheet:
        openSheetWindow();
        return;
    default:
        return;
    }
}

// The values go into the record that slblFieldsOf names, while the check is given the object
// itself. showValues sets the boxes with changes ignored; otherwise a changed box would start
// another trial from within this one.
void EditSloderBall::tryWith(SInt32 tag, unsigned char displayMode) {
    OBJ** o = obj_;
    if (!o || !*o) return;
    OBJ** fields = slblFieldsOf(o);
    const SlblSavedFields saved = slblSaveFields(fields);
    model_.writeTrial(fields);
    showValues();
    SloderBallCheck(o, displayMode);
    slblRestoreFields(fields, saved);
    // Reached after the fields are back, so the mask editor works on the object's stored values
    // and not on the trial's.
    if (tag == kSlblTagCheck && checkKey(kKeyMaskCommand) != 0 && camera::getNowDZoom2() != 1)
        editMaskOnSnapshot();
}

// The mask editor over a still picture of the whole live frame, the balls drawn in it: the object
// holds that picture and the frame as its rectangle only while the editor runs.
void EditSloderBall::editMaskOnSnapshot() {
    OBJ** o = obj_;
    if (!o || !*o || !gVDWorld) return;
    const short zoom = camera::getNowDZoom2();
    camera::DZoom2(1);
    drawSloderBallResult(o, 2, 0, 0, nullptr);
    // A negative zoom is raised to 0 first, because the cast would turn -1 into 255.
    camera::DZoom2(static_cast<unsigned char>(zoom < 0 ? 0 : zoom));

    Rect frame{};
    GetPortBounds(gVDWorld, &frame);
    PicHandle snapshot = getWorldPicture(gVDWorld, frame);
    // Leaving here is harmless to the object, as none of its fields have been changed yet.
    if (!snapshot) return;
    // These four are kept to be put back after the editor. The kind is among them although this
    // method does not change it itself.
    const SInt16 kind = (**o).kind;
    const SInt16 picNum = (**o).picNum;
    const UInt32 picture = obj::picSlotId(o, 0);
    const Rect rect = (**o).rect;
    obj::setPicSlotId(o, 0, obj::toId(snapshot));
    (**o).picNum = 1;
    (**o).rect = frame;

    _window->hide();
    Open_MaskEdit_Win(o);
    _window->show();

    KillPicture(snapshot);
    (**o).kind = kind;
    (**o).picNum = picNum;
    // The slot gets its former picture id back, so the object does not go on naming the snapshot
    // just released.
    obj::setPicSlotId(o, 0, picture);
    (**o).rect = rect;
    // Clears only the mask editor's bit: marks of 0x07 become 0x03, and the object's other change
    // marks stay.
    obj::set<UInt8>(o, kObjChangeBits, UInt8(obj::get<UInt8>(o, kObjChangeBits) & ~kSlblMaskEditMark));
}

} // namespace q7n::measure

short Open_EditSloderBall_Win(OBJ** obj) {
    using q7n::measure::EditSloderBall;
    // A missing panel gives 0, the same result as a panel without a window, so callers need only
    // one test for "nothing was edited".
    EditSloderBall* panel = EditSloderBall::defaultObject();
    return short(panel ? panel->open_EditSloderBall_Win(obj) : 0);
}

short editSloderBallType(OBJ** obj) {
    return Open_EditSloderBall_Win(obj);
}
