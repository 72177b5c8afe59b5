// The filter editor's panel: making it, opening it in palette and modal runs, reading and writing
// the object through the one parameter dictionary, OK and Cancel, and the plain entry points.
//
// Invariants: the dictionary always holds every key (New fills them all, reading replaces them
// all); myoh is null or an object the editor accepts; myoh2, once made, stays an unlisted record
// of the base size that only this panel holds; modalLoop is set exactly while a modal run nests.
#include "editor/params/panels/edit_filter.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "camera/live_capture.h"
#include "checks/stampkinds/panels/screen_capture.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/preview_strip.h"
#include "editor/params/fillet_teach.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/pack_judge_control.h"
#include "files/stamp_identity.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/atomic_file.h"
#include "platform/system/folders.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"
#include "ui/qt_images.h"
#include "ui/value_transformers.h"
#include "ui/window_glue.h"

namespace q7n::params {

// Set by open_EditFilter and cleared when a modal run ends or the panel is closed or hidden;
// Idle_EidtFilter and EditFilter_Close do nothing while it is false.
bool gEditFilterOpen = false;
int isDuringChecking = 0;
int returnTag = -1;

namespace {

// Set by the constructor and cleared by the destructor. Window events can arrive with no panel
// behind them, so the handlers test it for null first.
EditFilter* gShared = nullptr;

// Window faces that take the larger layout.
constexpr long kFaceLarge1 = 0x10;
constexpr long kFaceLarge2 = 0x40;
// The run's end codes.
constexpr int kRunOK = 1;
constexpr int kRunCancel = 2;
constexpr int kModalIdleMillis = 100;
// The edit state's mark of a changed object.
constexpr UInt16 kEditStateChanged = 1;
// Saturation slider's upper end in fillet use when the object's saturation is above 1.
constexpr int kFilletSaturationMax = 3;
// Background colours.
const QColor kPaletteGrey(0xE8, 0xE8, 0xE8);
const QColor kDebugColour = QColor::fromRgbF(0.6f, 0.55f, 0.55f);
const QColor kModalColour = QColor::fromRgbF(0.55f, 0.6f, 0.55f);
// Kinds the editor refuses besides the marker kinds.
bool refusedKind(SInt16 kind) {
    // These are the marker kinds. open_EditFilter gets a marker past this test in mode 2 by
    // setting its kind to 0 before the object is read.
    if (kind >= -3 && kind <= -1) return true;
    if (kind == 5 || kind == 6 || kind == 130 || kind == 131) return true;
    if (kind >= 9 && kind <= 14) return true;
    if (kind >= 16 && kind <= 22) return true;
    if (kind >= 24 && kind <= 26) return true;
    if (kind >= 133 && kind <= 135) return true;
    return kind >= 200 && kind <= 208;
}

SInt32 filterEditorPrefs() {
    return prefs::read<SInt32>(kPrefFilterEditor);
}

// bit may hold several flags at once; New clears two of them in one call this way.
void setFlag(OBJ** o, UInt32 bit, bool on) {
    const UInt32 f = objFlags(o);
    obj::set<UInt32>(o, kObjFlags, on ? (f | bit) : (f & ~bit));
}
UInt16 editState(OBJ** o) {
    return obj::get<UInt16>(o, kObjEditState);
}
void setEditState(OBJ** o, UInt16 v) {
    obj::set<UInt16>(o, kObjEditState, v);
}

bool debuggingOn(const EditFilter& e) {
    return e.debuggingModeValue != 0;
}

void enable(QWidget* w, bool on) {
    if (w) w->setEnabled(on);
}

void setBackground(QWidget* window, const QColor& colour) {
    if (!window) return;
    QPalette p = window->palette();
    p.setColor(QPalette::Window, colour);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

// The object's preview picture, with edit-state value 2 for the drawing only.
void drawPreview(OBJ** o, bool filteredLook) {
    if (!o) return;
    const UInt16 w = editState(o);
    if (filteredLook) setEditState(o, w | kObjEditFiltered);
    auto& hooks = boardview::filterTestHooks();
    hooks.preViewPic(o, gSelPicNum);
    // The whole word goes back, not just the added bit, so anything the hook changed in the edit
    // state is dropped too.
    setEditState(o, w);
}

QString labelText(const char* key) {
    return QString::fromStdString(res::localizedString(key, "EditFilter").value_or(key));
}

// The dictionary a new object's filter shows: its stored values and the panel's own keys.
FilterDictionary newDictionary(const EditFilter& e) {
    FilterDictionary d;
    newFilterValues(d);
    // Set only while debugging with no jumpSelObj; open_EditFilter clears jumpSelObj before it
    // reads the object.
    d["takePic"] = (debuggingOn(e) && !e.jumpSelObj) ? 1 : 0;
    d["filletReject"] = 0;
    d["hasDOAL"] = gHasDOAL != 0 ? 1 : 0;
    d["hasObj"] = e.myoh ? 1 : 0;
    d["angleEN"] = 0;
    d["angleENBt"] = 0;
    d["letterRGBEN"] = gMMCBIs198_RGB != 0 ? 1 : 0;
    d["hasSideLamp"] = gHasSideLamp != 0 ? 1 : 0;
    return d;
}

// The dictionary read from an object.
FilterDictionary readDictionary(const EditFilter& e, OBJ** o) {
    // Starting from a new object's values means a key that readFilterValues does not touch still
    // has a default. The last two keys are then forced, because they depend on the panel's state
    // and not on the object's filter.
    FilterDictionary d = newDictionary(e);
    readFilterValues(o, d);
    d["hasDOAL"] = (!debuggingOn(e) && gHasDOAL != 0) ? 1 : 0;
    d["hasObj"] = 1;
    return d;
}

// The keys the sliders and switches show, by control.
struct SliderBinding {
    const char* key;
    int minimum;
    int maximum;
};
// The order is shared: entry i drives mSlider1 to mSlider5 and sliderTitles[i], and gets tag i +
// 1. awakeFromNib takes indexes 2 and 3 to be hue and saturation, and namesLocalize lists its
// label keys in the same order, so a reordering has to be made in all of these places.
constexpr SliderBinding kSliders[5] = {{"lightness", -100, 100},
                                       {"contrast", -100, 100},
                                       {"hue", -16, 15},
                                       {"saturation", -16, 15},
                                       {"blur", 0, 15}};

struct SwitchBinding {
    const char* key;
    const char* label;
    int tag;
};
// Tag 24 is used here for hasMyper and again in kFields for mypercent. myAction receives the
// control beside the tag, which is what can tell the two apart.
constexpr SwitchBinding kSwitches[] = {
    {"edge", "edge", 14},     {"letter", "letter", 20},      {"fillet", "fillet", 21},
    {"NGisOK", "NSisOK", 23}, {"hasMyper", "mypercent", 24},
};

struct FieldBinding {
    const char* key;
    int tag;
    int minimum;
    int maximum;
};
constexpr FieldBinding kFields[] = {{"mypercent", 24, 0, 100}, {"seek", 6, 0, 127}, {"angle", 32, -180, 180}};

} // namespace

// ---- The window ---------------------------------------------------------------------------------

EditFilterWin::EditFilterWin(QWidget* parent) : QWidget(parent, Qt::Tool) {}

void EditFilterWin::keyPressEvent(QKeyEvent* event) {
    optionChanged(event);
    QWidget::keyPressEvent(event);
}

void EditFilterWin::keyReleaseEvent(QKeyEvent* event) {
    optionChanged(event);
    QWidget::keyReleaseEvent(event);
}

void EditFilterWin::optionChanged(QKeyEvent* event) {
    if (event->key() != Qt::Key_Alt || !gShared) return;
    // Only the Alt key gets this far: its press passes true and its release false. The event then
    // goes on to QWidget as usual.
    const bool option = event->type() == QEvent::KeyPress;
    gShared->setCameraCursor(option, mapFromGlobal(QCursor::pos()));
}

void EditFilterWin::closeEvent(QCloseEvent* event) {
    // windowShouldClose runs okAction before it returns true, so closing the window commits the
    // values like OK. When it returns false, ignoring the event keeps the window on screen.
    if (gShared && !gShared->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

MyTextField::MyTextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { textDidChange(); });
}

void MyTextField::textDidChange() {
    // toFloat gives 0 for text that is empty or not a number, so clearing the field reports 0.
    PackJudgeControl::updateValue(text().toFloat(), property("tag").toInt());
}

// ---- Making the panel ---------------------------------------------------------------------------

const char* EditFilter::layoutName(long face) {
    // The face is compared as a whole value, not as bits: 0x10 or 0x40 selects the large layout,
    // but 0x50 selects the small one.
    return (face == kFaceLarge1 || face == kFaceLarge2) ? "EditFilterL" : "EditFilter";
}

// The constructor stores itself in gShared, which is why the result of new is not assigned here.
EditFilter* EditFilter::getSharedController() {
    // Made on first use and kept for the run: the window toolkit's windows outlive their users.
    if (!gShared) new EditFilter();
    return gShared;
}

EditFilter::EditFilter() : mFilterArray(1) {
    // The transformers are plain classes here: nothing to register at run time.
    const char* layout = layoutName(isRenewalWindowFace);
    const bool toolkit = QApplication::instance() != nullptr;
    // Without an application the large layout falls back to the small one, and the second message
    // is logged as well. The object is still made, with a null mWindow and a filled dictionary, so
    // the methods that use the window test it first.
    if (!toolkit && std::string_view(layout) == "EditFilterL") {
        DebugPrintfWithTime("failed to load EditFilterL nib");
        layout = "EditFilter";
    }
    if (!toolkit) DebugPrintfWithTime("failed to load EditFilter nib");
    // Assigned before the window is built, so code reached from awakeFromNib that looks up gShared
    // already finds this panel.
    gShared = this;
    mUpSwitchHidden = 1;
    mFilterArray.front() = newDictionary(*this);
    if (toolkit) {
        mWindow = new EditFilterWin();
        mWindow->setObjectName(QString::fromLatin1(layout));
        const bool large = std::string_view(layout) == "EditFilterL";
        mWindow->resize(large ? 420 : 340, large ? 560 : 470);
        awakeFromNib();
    }
}

EditFilter::~EditFilter() {
    inspection::stopWatchingJudgements(&judgementWatch);
    if (gShared == this) gShared = nullptr;
    // The undo record is in no object list and this panel alone holds it, so it has to be erased
    // here.
    if (myoh2) EraseObj(myoh2);
    delete mWindow.data();
}

// Builds the panel top down, with y as the running row position. Controls tied to a dictionary key
// are entered in boundControls as they are made; the closing New() and refreshControls() use that
// map to show values, so they have to come after all the controls.
void EditFilter::awakeFromNib() {
    EditFilterWin* w = mWindow.data();
    if (!w) return;
    const bool large = w->objectName() == QLatin1String("EditFilterL");
    const int row = large ? 30 : 26;
    const int width = w->width() - 20;
    int y = 8;
    QSlider** sliders[5] = {&mSlider1, &mSlider2, &mSlider3, &mSlider4, &mSlider5};
    QLabel* titles[5] = {};
    for (int i = 0; i < 5; ++i) {
        titles[i] = new QLabel(w);
        titles[i]->setGeometry(10, y, 110, row - 4);
        auto* s = new QSlider(Qt::Horizontal, w);
        s->setGeometry(120, y, width - 150, row - 4);
        s->setRange(kSliders[i].minimum, kSliders[i].maximum);
        s->setProperty("tag", i + 1);
        s->setProperty("key", QString::fromLatin1(kSliders[i].key));
        // The dictionary is updated before sliderAction runs, so the action already sees the new
        // value through get(). The switches and number fields below follow the same order.
        QObject::connect(s, &QSlider::valueChanged, this, [this, s, i](int v) {
            set(kSliders[i].key, v);
            sliderAction(s);
        });
        QObject::connect(s, &QSlider::sliderReleased, this, [this, s] { sliderDeCheck(s); });
        boundControls[kSliders[i].key] = s;
        *sliders[i] = s;
        y += row;
    }
    // The slider ends: slider 2's upper end is black and white, sliders 3 and 4 start with none.
    auto* bw = new QLabel(QStringLiteral("BW."), w);
    bw->setGeometry(width - 28, 8 + row, 30, row - 4);
    for (int i : {2, 3}) {
        auto* x = new QLabel(QStringLiteral("X"), w);
        x->setGeometry(110, 8 + row * i, 10, row - 4);
    }
    mTitle3 = titles[2];
    mTitle4 = titles[3];
    std::copy(std::begin(titles), std::end(titles), sliderTitles);
    int x = 10;
    for (const SwitchBinding& b : kSwitches) {
        auto* c = new QCheckBox(labelText(b.label), w);
        c->setGeometry(x, y, 100, row - 4);
        c->setProperty("tag", b.tag);
        QObject::connect(c, &QCheckBox::clicked, this, [this, c, b](bool on) {
            set(b.key, on ? 1 : 0);
            myAction(b.tag, c);
        });
        boundControls[b.key] = c;
        x += 104;
        // The wrap test looks at where the next box would end. With width 320 the boxes start at
        // 10, 114 and 218; the next would end at 422, so a new row begins. With width 400 the
        // result is the same three per row.
        if (x + 100 > width) {
            x = 10;
            y += row;
        }
    }
    y += row;
    x = 10;
    for (const FieldBinding& b : kFields) {
        auto* f = new QSpinBox(w);
        f->setGeometry(x, y, 90, row - 4);
        f->setRange(b.minimum, b.maximum);
        f->setProperty("tag", b.tag);
        QObject::connect(f, &QSpinBox::valueChanged, this, [this, f, b](int v) {
            set(b.key, v);
            myAction(b.tag, f);
        });
        boundControls[b.key] = f;
        x += 100;
    }
    y += row;
    auto button = [&](QPushButton*& field, const QString& title, int tag, int bx, int bw2) {
        field = new QPushButton(title, w);
        field->setGeometry(bx, y, bw2, row - 2);
        field->setProperty("tag", tag);
        QPushButton* b = field;
        QObject::connect(b, &QPushButton::clicked, this, [this, b, tag] { myAction(tag, b); });
    };
    // Four equal cells with gaps of 10. In the small layout width is 320, so a cell is 72 and the
    // buttons start at 10, 92, 174 and 256; the last one ends at 328 in a window 340 wide.
    const int cell = (width - 30) / 4;
    button(mButton1, labelText("stampDebuger"), 25, 10, cell);
    mButton1->setCheckable(true);
    button(mButton2, labelText("grid"), 7, 20 + cell, cell);
    button(mButton4, QStringLiteral("camera"), 11, 30 + 2 * cell, cell);
    button(mButton5, QStringLiteral("gain"), 12, 40 + 3 * cell, cell);
    y += row;
    button(mButton6, QStringLiteral("bump"), 13, 10, cell);
    button(mButton9, labelText("lighting"), 9, 20 + cell, cell);
    button(mButton10, QStringLiteral("volume"), 10, 30 + 2 * cell, cell);
    button(mButton11, QStringLiteral("NG kind"), 16, 40 + 3 * cell, cell);
    y += row;
    button(mButton12, labelText("find"), 22, 10, cell);
    mButton12->setCheckable(true);
    button(mButton3, labelText("recheck"), 3, 20 + cell, cell);
    button(mAngleButton, labelText("angle"), 33, 30 + 2 * cell, cell);
    button(mUpSwitch, QStringLiteral("gamma"), 50, 40 + 3 * cell, cell);
    // Tags 7 and 8 of the layout have no role; their buttons stay out of sight.
    mButton7 = new QPushButton(w);
    mButton7->hide();
    mButton8 = new QPushButton(w);
    mButton8->hide();
    y += row;
    mRealTimeCheck = new QCheckBox(labelText("realTimeCheck"), w);
    mRealTimeCheck->setGeometry(10, y, 160, row - 4);
    mRealTimeCheck->setProperty("tag", 30);
    QObject::connect(mRealTimeCheck, &QCheckBox::clicked, this,
                     [this](bool) { myAction(30, mRealTimeCheck); });
    mGridImage = new QLabel(w);
    mGridImage->setGeometry(width - 60, y, 60, row * 2);
    y += row;
    mProgress = new QProgressBar(w);
    mProgress->setGeometry(10, y, width - 80, row - 8);
    mProgress->hide();
    mMemoryView = new EditFilterMemoryView(w);
    mMemoryView->setGeometry(10, y + row, width - 80, row - 8);
    mMemoryView->hide();
    auto* stamps = new EditFilterStampTableView(w);
    auto* pictures = new EditFilterImageTableView(w);
    stamps->hide();
    pictures->hide();
    stamps->initWithTable(stamps);
    pictures->initWithTable(pictures);
    QObject::connect(pictures, &QTableView::doubleClicked, this, [this] { jump2obj(); });
    mStampTableView = stamps;
    mPictsTableView = pictures;
    // Cancel and OK are placed from the window's bottom edge, whatever height the rows above took.
    // With width 320 each is 155 wide and OK starts at 175.
    y = w->height() - row - 6;
    const int half = (width - 10) / 2;
    button(mCancel, labelText("cancel"), 2, 10, half);
    button(mOk, QStringLiteral("OK"), 1, 20 + half, half);
    mOk->setDefault(true);
    New();
    setH_gammaEnable(myoh);
    mUpSwitch->setVisible(!mUpSwitchHidden);
    setBackground(w, kPaletteGrey);
    refreshControls();
}

// Copies one way, from the dictionary to the controls. A control limits what it is given to its
// own range, so it can show a different number from the one stored.
void EditFilter::refreshControls() {
    for (auto& [key, control] : boundControls) {
        const long v = getRound(key);
        // Without the blocker each setValue on a slider or number field would run its handler,
        // writing the rounded or limited value back into the dictionary and starting the action as
        // if the user had made the change.
        const QSignalBlocker block(control);
        if (auto* s = qobject_cast<QSlider*>(control))
            s->setValue(int(v));
        else if (auto* c = qobject_cast<QCheckBox*>(control))
            c->setChecked(v != 0);
        else if (auto* f = qobject_cast<QSpinBox*>(control))
            f->setValue(int(v));
    }
    const bool hasObj = get("hasObj") != 0;
    // The angle field stays usable with no object; every other bound control is greyed.
    for (auto& [key, control] : boundControls) control->setEnabled(hasObj || key == "angle");
}

// ---- The dictionary -----------------------------------------------------------------------------

long EditFilter::get(const std::string& key) const {
    return dictionaryValue(mFilterArray.front(), key);
}

long EditFilter::getRound(const std::string& key) const {
    return dictionaryRound(mFilterArray.front(), key);
}

void EditFilter::set(const std::string& key, long value) {
    mFilterArray.front()[key] = static_cast<double>(value);
}

void EditFilter::setupUserKind() {
    // The NG-kind names come from the show/hide kinds table, which this program does not hold
    // yet: the pop-up keeps its first item alone.
}

// Resets the dictionary and, on the object itself, just the find and limit settings. The default
// filter values do not reach the object until setArray2Obj writes them, as Clear does.
void EditFilter::New() {
    mFilterArray.front() = newDictionary(*this);
    if (myoh) {
        obj::set<UInt16>(myoh, kObjFindVH, 0);
        setFlag(myoh, kObjFlagLimitVH | kObjFlagFindVH, false);
    }
    refreshControls();
}

// The stamp debugger tries pictures already taken: no lighting, gain-set, volume or search-limit
// changes while it runs.
void EditFilter::limitForDebugging() {
    set("hasDOAL", 0);
    enable(mButton5, false);
    enable(mButton10, false);
    enable(mButton12, false);
}

void EditFilter::Clear() {
    New();
    toNormal();
    // Has to follow New(), which sets hasDOAL from the hardware flag again; the debugging limit
    // then turns it back to 0.
    if (debuggingOn(*this)) limitForDebugging();
    setArray2Obj(myoh);
    // Set after setArray2Obj, which counts down by one, so that Clear's own write is not counted.
    // If OK follows with one write, the count goes from 2 to 1 and open_EditFilter sees that the
    // object was left cleared; one more write in between brings it to 0 and the edit stands as an
    // ordinary one.
    clearActionCount = 2;
}

bool EditFilter::mypossible(OBJ** o) const {
    if (!o || !*o) return false;
    if (refusedKind((**o).kind)) return false;
    // Both flags together refuse the object; either one alone does not.
    if ((objFlags(o) & (kObjFlagWaveAnalyzer | kObjFlagFilletFilter)) ==
        (kObjFlagWaveAnalyzer | kObjFlagFilletFilter))
        return false;
    return (obj::get<UInt8>(o, kObjVolumeBits) & kObjVolumeHistogramStamp) == 0;
}

// ---- Reading and writing the object -------------------------------------------------------------

void EditFilter::setParamFromObj(OBJ** o) {
    // Makes o the edited object: takes the undo copy, loads the dictionary, sets the mode for
    // fillet, letter or normal use, then refreshes the controls. A null or refused object leaves
    // myoh null and the controls greyed, and the undo copy is not touched.
    picChange = 0;
    // okAction returns at once while OK is disabled, so an object that has just been read is not
    // written back on closing unless something has enabled the button since.
    enable(mOk, false);
    myoh = o;
    if (!mypossible(o)) {
        set("hasObj", 0);
        set("hasDOAL", 0);
        myoh = nullptr;
        refreshControls();
        return;
    }
    // The undo copy: the object hands its filter and, through its reference word, its pictures.
    if (!myoh2) myoh2 = newDefaultObj(kObjBaseSize);
    if (myoh2) {
        // The object's edit state and reference word are borrowed for the copy: the state asks for
        // the pictures too and the word names the receiver. Both are reset once copyFilterParam
        // returns.
        const UInt16 saved = editState(o);
        setEditState(o, kObjEditNewPicture);
        obj::set<UInt32>(o, kObjRefCon, obj::toId(myoh2));
        // The same record serves one object after another, so flags left from the previous one are
        // wiped before the copy.
        obj::set<UInt32>(myoh2, kObjFlags, 0);
        copyFilterParam(o, myoh2);
        // The copy keeps the object's original edit state; cancelAction takes it from here to put
        // it back.
        setEditState(myoh2, saved);
        setEditState(o, saved);
        obj::set<UInt32>(o, kObjRefCon, 0);
    }
    enable(mCancel, false);
    // Runs after the undo copy, so Cancel goes back to the values the object had before this
    // initialisation.
    initObjFilter(o);
    mFilterArray.front() = readDictionary(*this, o);
    gridTypeAdjust();
    set_fwGainIndexIcon();
    if (get("fillet")) {
        // The values are kept aside because entering fillet use may replace them. The six keys
        // listed below are then put back as read; at() throws on a missing key, so the dictionary
        // has to hold them all by now.
        const FilterDictionary read = mFilterArray.front();
        toFillet(1);
        if (mSlider4 && obj::get<SInt16>(o, kObjSaturation) > 1) mSlider4->setMaximum(kFilletSaturationMax);
        for (const char* key : {"saturation", "hue", "grid", "gridType", "blur", "blurType"})
            mFilterArray.front()[key] = read.at(key);
    } else if (get("letter")) {
        toLetter(1);
    } else {
        toNormal();
    }
    if (debuggingOn(*this)) limitForDebugging();
    const UInt32 flags = objFlags(o);
    // The find flag is enough by itself, but the limit flag counts only with a nonzero limit: flag
    // set and limit 0 leaves the button unchecked.
    const bool limited =
        (flags & kObjFlagFindVH) || ((flags & kObjFlagLimitVH) && obj::get<UInt16>(o, kObjLimitVH) != 0);
    if (mButton12) mButton12->setChecked(limited);
    mOk_set((debuggingOn(*this) && (**o).stampNo != 0) ? QStringLiteral("ToFrame") : QStringLiteral("OK"));
    setCameraButtonMode(1);
    // Comes last because the mode calls above may have changed the dictionary after it was read.
    refreshControls();
}

void EditFilter::setArray2Obj(OBJ** o) {
    if (!o || !*o) return;
    filterArray2Obj(o, mFilterArray.front(), debuggingOn(*this));
    if (myoh) setH_gammaEnable(myoh);
    // In a run without Clear the count starts at 0 and goes negative, which keeps the "greater
    // than 0" test in open_EditFilter false.
    --clearActionCount;
}

// ---- Opening and closing ------------------------------------------------------------------------

int EditFilter::open_EditFilter(OBJ** o, int mode) {
    // Mode 0 shows the panel as a palette and returns 0 straight away, leaving it open. Any other
    // mode waits in a nested event loop until OK or Cancel and returns 1 for OK, 0 otherwise.
    InitCursor();
    clearActionCount = 0;
    EditFilterWin* w = mWindow.data();
    if (!w) return 0;
    namesLocalize();
    dialogMode = mode;
    jumpSelObj = nullptr;
    packInObj = nullptr;
    if (mRealTimeCheck) mRealTimeCheck->setChecked((filterEditorPrefs() & kFilterEditorRealTime) != 0);
    // A fiducial marker is lent kind 0 for the run.
    const bool marker = mode == 2 && o && *o && (**o).kind >= -3 && (**o).kind <= -1;
    const SInt16 markerKind = marker ? (**o).kind : 0;
    // Clear during the run wipes the limit flags through New(), so a marker's limit is remembered
    // here and put back afterwards if the object was left cleared.
    const UInt16 markerLimit = marker ? obj::get<UInt16>(o, kObjLimitVH) : 0;
    const bool markerLimited = marker && (objFlags(o) & kObjFlagLimitVH);
    // Has to come before setParamFromObj, which would otherwise refuse the marker's negative kind
    // and leave the panel without an object.
    if (marker) (**o).kind = 0;
    setParamFromObj(o);
    if (mode == 0) setBackground(w, debuggingOn(*this) ? kDebugColour : kPaletteGrey);
    setupUserKind();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->show();
    w->raise();
    w->activateWindow();
    enable(mAngleButton, true);
    gEditFilterOpen = true;
    if (mode == 0) return 0;

    // An object with no neighbour in either direction starts the run with edit state 0. Its former
    // state is already in the undo copy, so Cancel still brings it back.
    if (o && *o && !(**o).next && !(**o).prev) setEditState(o, 0);
    if (debuggingOn(*this))
        swicth_debuggingMode(false, false);
    else if (o)
        q7n::model::boardDisplay::updateDropFrame(true);
    enable(mButton1, false);
    // setParamFromObj may have titled the button for the debugger; the title is kept so that it
    // can return after the run.
    const QString okTitle = mOk ? mOk->text() : QString();
    mOk_set(QStringLiteral("OK"));
    // Reading the object disabled both buttons. A modal run needs them at once, since okAction
    // ignores a disabled OK and the user may accept without changing anything.
    enable(mOk, true);
    enable(mCancel, true);
    setBackground(w, kModalColour);
    enable(mAngleButton, mode == 3 && o);
    setH_gammaEnable(o);
    if (mUpSwitch) mUpSwitch->setVisible(!mUpSwitchHidden);
    // Blocks here while events are still served. okAction and cancelAction end it through
    // modalLoop with 1 or 2.
    const int code = ui::runModalWindow(*w, modalLoop, kModalIdleMillis);

    // The object is tested again because the handle may have been emptied during the run. The kind
    // goes back after OK and Cancel alike.
    if (marker && o && *o) (**o).kind = markerKind;
    if (clearActionCount > 0 && o && *o) {
        setFlag(o, kObjFlagBrightContrast, false);
        if (markerLimited) {
            setFlag(o, kObjFlagLimitVH, true);
            obj::set<UInt16>(o, kObjLimitVH, markerLimit);
        }
    }
    w->hide();
    enable(mButton1, true);
    mOk_set(okTitle);
    setBackground(w, kPaletteGrey);
    gEditFilterOpen = false;
    dialogMode = 0;
    analyzeFromVuzo = 0;
    return code == kRunOK ? 1 : 0;
}

// Returns 1 when this call opened the palette and 0 when there is no window or the editor is
// already open. open_EditFilter itself gives 0 in mode 0, so its result is not passed on.
int EditFilter::show_EditFilter(OBJ** o) {
    if (!mWindow || gEditFilterOpen) return 0;
    open_EditFilter(o, 0);
    return 1;
}

bool EditFilter::windowShouldClose() {
    // A false here makes closeEvent ignore the close, so the panel stays up while a check or an
    // analysis is under way.
    if (isDuringChecking || analyzeFromVuzo) return false;
    okAction();
    gEditFilterOpen = false;
    return true;
}

int EditFilter::hide_EditFilter(int code) {
    EditFilterWin* w = mWindow.data();
    if (!w || !w->isVisible()) return 0;
    if (debuggingOn(*this)) {
        // While debugging, code 2 reports success but leaves the window open, and code 0 ends the
        // debugging before hiding. Any other code hides the window with the debugging mode left as
        // it is.
        if (code == 2) return 1;
        if (code == 0) swicth_debuggingMode(false, false);
    }
    w->hide();
    gEditFilterOpen = false;
    return 1;
}

OBJ** EditFilter::get_myoh(OBJ** o) {
    // Asking about the object being edited also refreshes the angle from its roll angle, unless
    // angleEN is set. The result is the edited object, whatever was passed in.
    if (o && o == myoh && get("angleEN") == 0) set("angle", obj::get<SInt16>(o, kObjRollAngle));
    return myoh;
}

long EditFilter::debuggingMode(bool* isKeyWindow) {
    if (isKeyWindow) *isKeyWindow = mWindow && mWindow->isActiveWindow();
    // Another program loaded into the main window ends the debugging of this one's stamps: their
    // pooled pictures belong to the program they were collected from.
    const std::string title = ui::windowTitleUtf8(gMainWin).value_or(std::string());
    // The first call just records the title, as there is nothing to compare it with. After that a
    // different title ends the debugging once and becomes the new reference.
    if (!mainTitleKnown) {
        mainTitle = title;
        mainTitleKnown = true;
    } else if (title != mainTitle) {
        if (debuggingModeValue) swicth_debuggingMode(false, false);
        mainTitle = title;
    }
    // The flag lasts no longer than the button press; while it is set, windowShouldClose refuses
    // to close the panel.
    if (!input::inputState().button()) analyzeFromVuzo = 0;
    return debuggingModeValue;
}

// ---- OK and Cancel ------------------------------------------------------------------------------

void EditFilter::okAction() {
    if (!mOk || !mOk->isEnabled()) return;
    // The tests short-circuit, so a picture is taken only in camera mode 0 with an object present.
    // It is done before the values are written, and the mode goes back to 1 so that a second OK
    // does not take another.
    if (cameraButtonMode() == 0 && myoh && TakeNewPicture2(myoh)) {
        picChange = 1;
        newPictureTakenAtOK(myoh);
        setCameraButtonMode(1);
    }
    // An object that became one the panel refuses (the wave-analyser setting handed on to the
    // fillet editor) keeps its record: the panel's values would undo that setting.
    if (mypossible(myoh)) setArray2Obj(myoh);
    picChange = 0;
    if (dialogMode != 0) {
        // exit() only asks the nested loop to stop. The rest of this method still runs before
        // open_EditFilter continues, so the object is finished by the time the caller sees the
        // result.
        if (modalLoop) modalLoop->exit(kRunOK);
        gEditFilterOpen = false;
        drawPreview(myoh, true);
        // Mode 3 stops here: the values are in the object, but its stamp, the frames and the edit
        // state are left alone.
        if (dialogMode == 3) return;
    } else {
        enable(mOk, false);
        enable(mCancel, false);
    }
    if (!debuggingOn(*this) && myoh) {
        const UInt16 w = editState(myoh);
        if (dialogMode != 0) {
            // In a modal run the new values are also copied to the object's stamp, when it has a
            // stamp number and that stamp is found.
            if (OBJ** stamp = (**myoh).stampNo != 0 ? getShapeObj2((**myoh).stampNo) : nullptr) {
                copyFilterParam(myoh, stamp);
                apply2frames();
                SetTimeStamp(stamp, 0);
            }
            modalOKEditState(myoh, w);
        } else {
            UInt16 v = w | kObjEditFiltered;
            // An object whose state was 0 gets just the filtered mark. One that already had any
            // state also gets the changed and new-picture marks.
            if (w != 0) v |= kEditStateChanged | kObjEditNewPicture;
            setEditState(myoh, v);
        }
        drawPreview(myoh, false);
    } else {
        apply2frames();
    }
}

void EditFilter::cancelAction() {
    // Both keys must be down: the masked result is compared with the full mask, so Shift or
    // Command alone does not save a picture of the panel.
    if (checkKey(kKeyMaskShift | kKeyMaskCommand) == (kKeyMaskShift | kKeyMaskCommand) && mWindow)
        writeFilterWindowImage(*mWindow, std::time(nullptr));
    // Runs the undo copy of setParamFromObj in reverse, from myoh2 to myoh. With either one
    // missing nothing is restored, but a modal run still ends as cancelled.
    if (myoh && myoh2) {
        enable(mOk, false);
        // This is the edit state the object had when it was read. It is set aside because the
        // copy's own state word steers copyFilterParam below.
        const UInt16 saved = editState(myoh2);
        obj::set<UInt32>(myoh2, kObjRefCon, 0);
        setEditState(myoh2, 0);
        // After a new picture the copy hands its pictures back too.
        if (picChange) {
            setEditState(myoh2, kObjEditNewPicture);
            obj::set<UInt32>(myoh2, kObjRefCon, obj::toId(myoh));
        }
        copyFilterParam(myoh2, myoh);
        obj::set<UInt32>(myoh2, kObjRefCon, 0);
        setEditState(myoh, saved);
        // Whatever the copy back did to the flags, the currently selected object keeps its
        // selected mark.
        if (!debuggingOn(*this) && myoh == gSelObj) setFlag(myoh, kObjFlagSelected, true);
        drawPreview(myoh, false);
    }
    picChange = 0;
    if (dialogMode != 0) {
        if (modalLoop) modalLoop->exit(kRunCancel);
        gEditFilterOpen = false;
    } else {
        // The palette stays open, so the restored object is read again, which refreshes the
        // controls, takes a new undo copy and disables OK and Cancel.
        setParamFromObj(myoh);
    }
}

// ---- Localised labels ---------------------------------------------------------------------------

void EditFilter::namesLocalize() {
    // The filled map marks the work as done. This also protects the resize below, which must
    // happen once: a window 470 high becomes 458, and each further pass would take another 12 off.
    if (!nameController.empty()) return;
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"analyze", "analyze"},
        {"angle", "angle"},
        {"blur level", "blurLevel"},
        {"cancel", "cancel"},
        {"clear", "clear"},
        {"contrast", "contrast"},
        {"edge", "edge"},
        {"grayAndColor", "grayAndColor"},
        {"find", "find"},
        {"fillet", "fillet"},
        {"hue", "huer"},
        {"letter", "letter"},
        {"lighting", "lighting"},
        {"lightness", "lightness"},
        {"mypercent", "mypercent"},
        {"NSisOK", "NSisOK"},
        {"realTimeCheck", "realTimeCheck"},
        {"recheck", "recheck"},
        {"saturation", "saturation"},
        {"stampDebuger", "stampDebuger"},
        {"ToStamp", "ToStamp"},
        {"vivid", "vivid"},
    };
    // Texts are looked up by the first name and kept under the second, which differs for "hue"
    // (kept as "huer") and "blur level" (kept as "blurLevel"). The slider titles below use the
    // second names.
    for (const auto& [key, stored] : kKeys) nameController[stored] = labelText(key);
    // The panel is laid out for the newer systems' shorter title bar.
    constexpr int kTitleBarSaving = 12;
    if (EditFilterWin* w = mWindow.data()) {
        w->resize(w->width(), w->height() - kTitleBarSaving);
        w->setMinimumHeight(std::max(0, w->minimumHeight() - kTitleBarSaving));
    }
    const char* keys[5] = {"lightness", "contrast", "huer", "saturation", "blurLevel"};
    for (int i = 0; i < 5; ++i)
        if (sliderTitles[i]) sliderTitles[i]->setText(nameController[keys[i]]);
}

// With the label texts present, the label shows the localised text kept under its key; without
// them the text is shown as given.
void EditFilter::setBoundTitle(const char* key, QAbstractButton* button, QLabel* label, const QString& text) {
    QString shown = text;
    if (!nameController.empty()) {
        // The text passed in is itself the lookup key. An empty one stays empty, which lets a
        // caller blank the title.
        shown = text.isEmpty() ? text : labelText(text.toUtf8().constData());
        nameController[key] = shown;
    }
    if (label) label->setText(shown);
    if (button) button->setText(shown);
}

void EditFilter::mTitle3_set(const QString& text) {
    setBoundTitle("hue", nullptr, mTitle3, text);
}

void EditFilter::mTitle4_set(const QString& text) {
    setBoundTitle("saturation", nullptr, mTitle4, text);
}

void EditFilter::mOk_set(const QString& text) {
    setBoundTitle("ToStamp", mOk, nullptr, text);
}

// ---- The snapshot -------------------------------------------------------------------------------

std::string filterWindowImageName(std::time_t now) {
    // Japan time has no daylight saving: nine hours ahead of universal time all year.
    constexpr std::time_t kJapanOffset = 9 * 60 * 60;
    // The offset is added first and the result split as universal time, so the name does not
    // depend on the machine's own zone. For example, now = 0 gives "700101_090000.png".
    const std::time_t japan = now + kJapanOffset;
    std::tm parts{};
    gmtime_r(&japan, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%y%m%d_%H%M%S", &parts);
    return std::string(text) + ".png";
}

std::optional<std::filesystem::path> writeFilterWindowImage(QWidget& window, std::time_t now) {
    const std::filesystem::path folder =
        folders::path(folders::Folder::Documents).parent_path() / "Pictures" / "Q7N_FilterWindowImages";
    std::error_code error;
    // A failure is not reported here; if the folder is missing, the write below fails and logs it.
    std::filesystem::create_directories(folder, error);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so an encoding failure leaves no file behind.
    if (!q7n::ui::qImageOfNSImage(screen_capture(&window)).save(&buffer, "PNG")) {
        DebugPrintfWithTime("EditFilter: the panel's picture could not be encoded");
        return std::nullopt;
    }
    const std::filesystem::path path = folder / filterWindowImageName(now);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    if (!writeFileAtomically(path, std::span(bytes, std::size_t(png.size())))) {
        DebugPrintfWithTime("EditFilter: the panel's picture could not be written to %s", path.c_str());
        return std::nullopt;
    }
    return path;
}

// ---- Plain entry points -------------------------------------------------------------------------

int Open_EidtFilter(OBJ** o, int mode) {
    const SInt32 word = filterEditorPrefs();
    // The preference turns a plain palette request into modal mode 3; other modes pass unchanged.
    if (mode == 0 && (word & kFilterEditorModal)) mode = 3;
    // Idle_EidtFilter does nothing until this flag is set, so it is stored at the first request to
    // open the editor.
    prefs::write<SInt32>(kPrefFilterEditor, word | kFilterEditorUsed);
    // Has to be read before getSharedController, which creates the panel and would make the answer
    // true every time.
    const bool existed = gShared != nullptr;
    EditFilter* e = EditFilter::getSharedController();
    if (mode == 0 && existed && !gEditFilterOpen) {
        // A palette is no modal OK: the caller must not count it as a change.
        e->show_EditFilter(o);
        return 0;
    }
    // A running debugging session is not interrupted by a request that gets this far. Otherwise a
    // palette that is already open is simply loaded with the new object.
    if (e->debuggingModeValue) return 0;
    return e->open_EditFilter(o, mode);
}

UInt32 objFlags(OBJ** obj) {
    return obj::get<UInt32>(obj, kObjFlags);
}

bool filterEditorUsed() {
    return (filterEditorPrefs() & kFilterEditorUsed) != 0;
}

int isEidtFilter() {
    return 1;
}

// Makes the open panel follow the selection. Returns 1 only when it has loaded another object and
// its window is the active one.
int Idle_EidtFilter(OBJ** selected) {
    if (!filterEditorUsed() || !gShared || !gEditFilterOpen) return 0;
    EditFilter& e = *gShared;
    // While debugging, the idle only watches for another program in the main window.
    if (e.debuggingModeValue && e.debuggingMode(nullptr)) return 0;
    if (e.myoh == selected) return 0;
    // With nothing loaded and nothing acceptable selected there is nothing to change, so the panel
    // is not reloaded on each idle. If an object is loaded, a refused selection does go through
    // and empties the panel.
    if (!e.myoh && !e.mypossible(selected)) return 0;
    e.setParamFromObj(selected);
    return e.mWindow && e.mWindow->isActiveWindow() ? 1 : 0;
}

void EditFilter_Close(int code) {
    OutputOperationLog("-----> EditFilter_Close(%d)", code);
    if (gShared && gEditFilterOpen) gShared->hide_EditFilter(code);
    OutputOperationLog("<----- EditFilter_Close(%d)", code);
}

long isEditFilter_debuggingMode() {
    return gShared ? gShared->debuggingModeShown() : 0;
}

} // namespace q7n::params
