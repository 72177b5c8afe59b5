// The area-measure editor panel. Invariants: param_ is the working record, from the defaults or
// the current area object's record as ShowObjParam last found it; a stored record of a format this
// system does not know is never shown nor written (the defaults are shown instead); every write
// into objects goes through the record rules (editor/params/area_editor_model.h), which clear
// what the check learned.
#include "editor/params/panels/area_vuzo.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/field_capture.h"
#include "camera/live_view_step.h"
#include "camera/panels/select_doal_item.h"
#include "checks/color/color_up.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/panels/area_equal.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/params/area_editor_model.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/object_picture.h"
#include "inspection/run_results.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/move_area.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/command_buttons.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"
#include "ui/panels/small_control_widgets.h"

// Drives the operator's floating panel for area measuring. Controls report by tag to
// HandleItemHit, which writes the change into the selected area objects when the current object is
// one of them, and otherwise into the preferences used for new objects. Slider and stepper changes
// are first painted over the camera picture as a preview. A timer follows the global selection and
// reloads the panel when it moves. The automatic functions render the camera picture into regions
// and make or refit objects from them, for one field or along a scan of the whole side. Raising
// cantHit_ keeps values set by code from being taken as operator input.
UInt8 gAreaKindOfWorld = 0;

namespace q7n::params {

namespace {

constexpr const char* kAreaTable = "AreaVuzo";
constexpr int kAreaIdleMillis = 100;
constexpr std::uint32_t kSlowIdleTicks = 30;
// Passed as they stand to PaintSolderPat by AutoNewObj; the refitting pass renders through
// areaRenderingEach and does not use them.
constexpr int kPaintFlags = 6; // the block finder's flags of automatic making
constexpr double kRenderInsetPercent = 99;
constexpr SInt16 kRefitInset = -48; // grows the rendering about each object while re-fitting
constexpr int kSwatchSize = 32;
constexpr UInt16 kFilterStateStampChanged = 0x2;
constexpr long kScanEvent = 10;          // the machine event before the stage scans the board
constexpr short kStopCommand = 7;        // the command row's stop
constexpr double kScanEventTurn = 0.001; // seconds of the event pass at each field
constexpr UInt32 kAreaOptionKey = 4, kAreaCommandKey = 0x8000; // as CGKey names them

// Text fields of the panel window the panel follows as they change.
constexpr SInt32 kAreaTexts[] = {17, 18, 19, 20, 21};
// The sheet's integer fields and the preference longs they hold.
struct SheetField {
    SInt32 tag;
    std::size_t pref;
};
// One table serves building, loading and storing the sheet's number fields, so a new field needs
// only a row here. Tags must be unique within the sheet, since each field is found again by its
// tag.
constexpr SheetField kSheetFields[] = {
    {26, kPrefBlockMinArea},         {27, kPrefBlockMinSide},   {29, kPrefBlockMaxAspect},
    {30, kPrefBlockMaxGapPercent},   {32, kPrefAreaSheet1406},  {33, kPrefBlockGapWide},
    {38, kPrefPasteSaturationBoost}, {39, kPrefPasteSmoothing}, {40, kPrefPasteLongestStreak},
    {41, kPrefPasteJoinDistance},    {57, kPrefAreaSheet1398},
};
// Unlike the number fields, these two check boxes are built by hand in buildSheet with the literal
// tags 35 and 46. A tag changed here must be changed there too, or loading and storing will miss
// the box.
constexpr SheetField kSheetSwitches[] = {{35, kPrefAreaFitShape}, {46, kPrefNoNgFrameInHiSpeed}};

QString areaText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kAreaTable).value_or(key));
}

template <typename T> T areaPref(std::size_t offset) {
    return prefs::read<T>(offset);
}

// Without a loaded preference record the write is dropped silently, so callers need no check of
// their own.
void setAreaPref(std::size_t offset, SInt32 v) {
    if (prefs::record()) prefs::write<SInt32>(offset, v);
}

QWidget* areaTagged(QWidget* w, SInt32 tag) {
    w->setProperty("tag", tag);
    return w;
}

// The one panel lives in this static pointer. It is handed out by reference so that shared() can
// fill it, while existing() only reads it; asking whether the panel is open therefore never builds
// it.
AreaVuzo*& areaPanelSlot() {
    static AreaVuzo* panel = nullptr;
    return panel;
}

bool areaHasDoal() {
    return gHasDOAL != 0;
}

QPixmap areaSwatch(const QColor& c, int width, int height) {
    QPixmap p(width, height);
    p.fill(c);
    return p;
}

// Full 16-bit channels map onto 0 to 1, so 65535 becomes exactly 1.0. Dividing by 65536 would
// leave white slightly short of full.
QColor qColorOf(const RGBColor& c) {
    return QColor::fromRgbF(float(c.red / 65535.0), float(c.green / 65535.0), float(c.blue / 65535.0));
}

// The colour is brought to RGB first because a QColor may be held in another colour model.
// Rounding instead of truncating keeps a channel from dropping by one on the way back from
// qColorOf.
RGBColor rgbOf(const QColor& q) {
    const QColor c = q.toRgb();
    return RGBColor{UInt16(std::lround(c.redF() * 65535.0)), UInt16(std::lround(c.greenF() * 65535.0)),
                    UInt16(std::lround(c.blueF() * 65535.0))};
}

// The world must exist, as it is dereferenced at once; areaWidth and areaHeight test for null
// before they call this.
Rect areaBounds(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// A missing world counts as width 0. AutoNew relies on this: a zero width gives a zero step, which
// ends the scan before its loops start.
int areaWidth(GWorldPtr world) {
    if (!world) return 0;
    const Rect b = areaBounds(world);
    return b.right - b.left;
}

int areaHeight(GWorldPtr world) {
    if (!world) return 0;
    const Rect b = areaBounds(world);
    return b.bottom - b.top;
}

} // namespace

// ---- The colour-up button -----------------------------------------------------------------------

AreaVuzoUpaneButton::AreaVuzoUpaneButton(AreaVuzo* owner, SInt32 tag, QWidget* parent)
    : QPushButton(QStringLiteral("0"), parent), owner_(owner) {
    setProperty("tag", tag);
    setProperty("className", QStringLiteral("NSButton"));
    setAutoDefault(false);
}

// Remembers where the drag began and the number shown then, as every later move is reckoned from
// these two. The base class is not called, so the button sends no click; its value is changed by
// dragging alone. The cursor pushed here is popped in mouseReleaseEvent, and the two must stay
// paired because Qt stacks override cursors.
void AreaVuzoUpaneButton::mousePressEvent(QMouseEvent* event) {
    mouseDownLoc_ = event->position();
    num_ = text().toInt();
    QApplication::setOverrideCursor(QCursor(QPixmap::fromImage(ui::qtNamedImage("178cursor.png")), 8, 8));
    event->accept();
}

void AreaVuzoUpaneButton::mouseMoveEvent(QMouseEvent* event) {
    // The value comes from the number at the press and the vertical travel since, not from the
    // previous move, so rounding does not add up over a long drag. An empty or unchanged result
    // stops here, which spares the objects a rewrite for every mouse event.
    const auto v = colorUpDragValue(num_, mouseDownLoc_.y(), event->position().y());
    if (!v || *v == text().toInt()) return;
    // The text must be set before the hit is reported, because trackColorUp reads the new value
    // back from the button's title.
    setText(QString::number(*v));
    owner_->HandleItemHit(ui::tagOf(this));
}

void AreaVuzoUpaneButton::mouseReleaseEvent(QMouseEvent*) {
    QApplication::restoreOverrideCursor();
}

// ---- Making and opening -------------------------------------------------------------------------

AreaVuzo* AreaVuzo::shared() {
    AreaVuzo*& panel = areaPanelSlot();
    if (!panel) {
        // Qt widgets cannot be made before the application object exists, so an early call gets
        // null and callers must be ready for it.
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load AreaVuzo nib");
            return nullptr;
        }
        // Kept until the application ends.
        panel = new AreaVuzo();
    }
    return panel;
}

AreaVuzo* AreaVuzo::existing() {
    return areaPanelSlot();
}

AreaVuzo::AreaVuzo() {
    build();
    buildSheet();
    // Runs after both builds, since it works on the children that exist at the time of the call.
    name2name(ui::subviewsOf(window_), QString::fromLatin1(kAreaTable));
    name2name(ui::subviewsOf(sheet_), QString::fromLatin1(kAreaTable));
    window_->setWindowTitle(areaText("Area measure"));
    windowResize(true);
}

// The sheet is a Qt child of the window. Deleting it first takes it out of the window's child
// list, so that the window's own destruction does not delete it a second time.
AreaVuzo::~AreaVuzo() {
    delete sheet_;
    delete window_;
}

void AreaVuzo::build() {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("AreaVuzo"));
    auto* layout = new QVBoxLayout(window_);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    auto slider = [this](SInt32 tag, int lo, int hi) {
        auto* s = new QSlider(Qt::Horizontal, window_);
        s->setRange(lo, hi);
        return areaTagged(s, tag);
    };
    auto stepper = [this](SInt32 tag) {
        auto* s = new QSpinBox(window_);
        // The spin box holds a step of -1, 0 or 1, not the setting itself. HandleItemHit adds the
        // step to the setting and puts the box back to 0, ready for the next press in either
        // direction.
        s->setRange(-1, 1);
        return areaTagged(s, tag);
    };
    grid->addWidget(new QLabel(QStringLiteral("Level shift"), window_), row, 0);
    grid->addWidget(slider(kAreaLevelShiftSlider, kLevelShiftMin, kLevelShiftMax), row, 1);
    grid->addWidget(areaTagged(new QLabel(window_), kAreaLevelShiftValue), row, 2);
    grid->addWidget(stepper(kAreaLevelShiftStepper), row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Sensitivity"), window_), row, 0);
    grid->addWidget(slider(kAreaSenseSlider, kSenseMin, kSenseMax), row, 1);
    grid->addWidget(areaTagged(new QLabel(window_), kAreaSenseValue), row, 2);
    grid->addWidget(stepper(kAreaSenseStepper), row++, 3);

    auto* colours = new QHBoxLayout;
    colours->addWidget(ui::taggedButton(window_, kAreaTargetColor, "Colour"));
    for (SInt32 tag : {kAreaRedUp, kAreaGreenUp, kAreaBlueUp})
        colours->addWidget(new AreaVuzoUpaneButton(this, tag, window_));
    colours->addWidget(ui::taggedButton(window_, kAreaLampButton, "Lamp"));
    colours->addWidget(ui::taggedButton(window_, kAreaLightingKind, "DOAL"));
    grid->addLayout(colours, row++, 0, 1, 4);

    auto* box = new QGroupBox(QStringLiteral("Set up area limits"), window_);
    auto* limits = new QGridLayout(box);
    // The order must match kAreaTexts: name i labels the field with tag kAreaTexts[i], so "Inside"
    // at index 1 belongs to tag 18.
    static const char* const kLimitNames[] = {"Outside", "Inside", "Shift X", "Shift Y", "Shape"};
    for (int i = 0; i < 5; ++i) {
        limits->addWidget(new QLabel(QString::fromLatin1(kLimitNames[i]), box), i, 0);
        auto* text = new QLineEdit(box);
        limits->addWidget(areaTagged(text, kAreaTexts[i]), i, 1);
        const SInt32 tag = kAreaTexts[i];
        // textEdited reports typing only, not text set by code, so filling the fields in
        // ShowObjParam does not come back as an edit.
        QObject::connect(text, &QLineEdit::textEdited, this, [this, tag] { HandleItemHit(tag); });
    }
    limits->addWidget(ui::taggedButton(box, kAreaSetButton, "Set"), 5, 1);
    grid->addWidget(box, row++, 0, 1, 4);

    auto* buttons = new QGridLayout;
    buttons->addWidget(ui::taggedButton(window_, kAreaAutoButton, "Auto"), 0, 0);
    buttons->addWidget(ui::taggedButton(window_, kAreaUpdateButton, "Update"), 0, 1);
    buttons->addWidget(ui::taggedButton(window_, kAreaRejectButton, "Reject frame"), 0, 2);
    buttons->addWidget(ui::taggedButton(window_, kAreaEqualButton, "Equal area"), 1, 0);
    buttons->addWidget(ui::taggedButton(window_, kAreaSystemButton, "System..."), 1, 1);
    buttons->addWidget(ui::taggedButton(window_, kAreaSizeButton, "Size"), 1, 2);
    buttons->addWidget(
        areaTagged(new QCheckBox(QStringLiteral("Double sampling"), window_), kAreaDoubleSampling), 2, 0, 1,
        3);
    grid->addLayout(buttons, row++, 0, 1, 4);

    // Connects by searching the finished window, so this must follow the creation of all buttons.
    // The colour-up buttons are left out because they report from their own mouse handling.
    for (auto* b : window_->findChildren<QAbstractButton*>()) {
        if (dynamic_cast<AreaVuzoUpaneButton*>(b)) continue;
        const SInt32 tag = ui::tagOf(b);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, tag] { HandleItemHit(tag); });
    }
    for (auto* s : window_->findChildren<QSlider*>()) {
        const SInt32 tag = ui::tagOf(s);
        // valueChanged is also sent when code moves the slider. Code that does so raises cantHit_
        // first, and both feedback methods return while it is set.
        QObject::connect(s, &QSlider::valueChanged, this, [this, tag] {
            if (tag == kAreaSenseSlider)
                SliderFeedbackProc();
            else
                SliderFeedbackProc2();
        });
    }
    for (auto* s : window_->findChildren<QSpinBox*>()) {
        const SInt32 tag = ui::tagOf(s);
        QObject::connect(s, &QSpinBox::valueChanged, this, [this, tag](int v) {
            // Returning the stepper to 0 changes its value as well; without this test every step
            // would report a second hit.
            if (v != 0) HandleItemHit(tag);
        });
    }
}

void AreaVuzo::buildSheet() {
    sheet_ = new QWidget(window_, Qt::Sheet | Qt::Dialog);
    sheet_->setObjectName(QStringLiteral("AreaVuzoSheet"));
    auto* grid = new QGridLayout(sheet_);
    int row = 0;
    for (const SheetField& f : kSheetFields) {
        grid->addWidget(new QLabel(QString::number(f.tag), sheet_), row, 0);
        grid->addWidget(areaTagged(new QLineEdit(sheet_), f.tag), row++, 1);
    }
    grid->addWidget(areaTagged(new QCheckBox(QStringLiteral("Fit new regions to a shape"), sheet_), 35),
                    row++, 0, 1, 2);
    grid->addWidget(areaTagged(new QCheckBox(QStringLiteral("Also in high-speed mode"), sheet_), 46), row++,
                    0, 1, 2);
    grid->addWidget(
        areaTagged(new QCheckBox(QStringLiteral("No region joining"), sheet_), kAreaSheetNoJoining), row++, 0,
        1, 2);
    auto* count = new QSlider(Qt::Horizontal, sheet_);
    count->setRange(0, 10);
    grid->addWidget(areaTagged(count, kAreaSheetRetryCount), row++, 0, 1, 2);
    grid->addWidget(ui::taggedButton(sheet_, kAreaSheetDefaults, "Defaults"), row, 0);
    grid->addWidget(ui::taggedButton(sheet_, kAreaSheetMeasure, "Measure"), row, 1);
    grid->addWidget(ui::taggedButton(sheet_, kAreaSheetOK, "OK"), row, 2);
    // Only the push buttons act at once. Fields, check boxes and the slider are left unconnected
    // and are read together when OK is pressed.
    for (auto* b : sheet_->findChildren<QPushButton*>()) {
        const SInt32 tag = ui::tagOf(b);
        QObject::connect(b, &QPushButton::clicked, this, [this, tag] { HandleItemHit2(tag); });
    }
}

bool AreaVuzo::open_AreaVuzo(OBJ** obj) {
    myObj_ = obj;
    setUp();
    window_->show();
    window_->raise();
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    visWin_ = true;
    // The timer is made once and survives repeated opening; close() deletes it. Its handler tests
    // the window again, so nothing is polled while the window is hidden by other means than
    // close().
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(kAreaIdleMillis);
        QObject::connect(timer_, &QTimer::timeout, this, [this] {
            if (visWin_ && isOpen()) Idle();
        });
        timer_->start();
    }
    return true;
}

// May be called when the window is already hidden: the colour dialog and window are then left
// alone, and deleting a null timer does nothing. Dropping the timer stops the following of the
// selection until the next opening.
void AreaVuzo::close() {
    if (isOpen()) {
        closeColorPanel();
        window_->hide();
    }
    delete timer_;
    timer_ = nullptr;
    visWin_ = false;
}

// Asks the window itself and not visWin_, so a window hidden without close() also counts as
// closed.
bool AreaVuzo::isOpen() const {
    return window_ && window_->isVisible();
}

bool AreaVuzo::areaObjectCurrent() const {
    return isAreaObject(myObj_);
}

void AreaVuzo::Init() {
    tick_ = SInt32(time::ticks());
    myObj_ = nullptr;
    areaSenceOn_ = true;
    // No real state has the value -1 (UpDateUpDateButton uses 0, 1 and 2), so the first call
    // always sees a change and sets the button.
    targetjob_ = -1;
    color_ = kPanelStartColor;
    nowAutoSampling_ = false;
    sense_ = areaPref<SInt32>(kPrefAreaSense);
    levelShift_ = areaPref<SInt32>(kPrefAreaLevelShift);
    sampling_x2_ = 0;
    fwGainIndex_ = 0;
    // One preference long packs the three colour-up values; index 0 is red, 1 green and 2 blue, in
    // the order of the three buttons.
    const SInt32 up = areaPref<SInt32>(kPrefConfigWord2074);
    redUpValue_ = SInt16(colorUpOfLong(up, 0));
    greenUpValue_ = SInt16(colorUpOfLong(up, 1));
    buleUpValue_ = SInt16(colorUpOfLong(up, 2));
    cantHit_ = false;
}

void AreaVuzo::setUp() {
    Init();
    cantHit_ = true; // the controls shown below are not the operator's hits
    setValue(window_, kAreaSenseSlider, sense_);
    setValue(window_, kAreaLevelShiftSlider, levelShift_);
    cantHit_ = false;
    setEnableItem(window_, kAreaSetButton, false);
    setEnableItem(window_, kAreaLightingKind, areaHasDoal());
    // Double sampling has an effect only where gWorld and gVDWorld are different pictures; every
    // use of sampling_x2_ is tied to that test. When they are the same world the box is cleared
    // and disabled.
    if (gWorld == gVDWorld) {
        hiliteCheckBox(window_, kAreaDoubleSampling, 0);
        setEnableItem(window_, kAreaDoubleSampling, false);
        setEnableItem(window_, kAreaLampButton, false);
    } else {
        hiliteCheckBox(window_, kAreaDoubleSampling, sampling_x2_);
    }
    SetSenseStr();
    ShowObjParam();
    OpenAreaMeasureWorlds();
    SetLampIcon(kAreaLampButton, fwGainIndex_);
}

// ---- Showing and reading ------------------------------------------------------------------------

bool AreaVuzo::GetCurrentParam() {
    loadAreaDefaults(param_, false);
    param_.baseColor16 = color_;
    if (!areaObjectCurrent()) return false;
    const SolPasteParam* stored = measure::solPasteParam(myObj_);
    if (!stored) return false;
    if (!areaRecordKnown(*stored)) {
        DebugPrintfWithTime("area record of unknown format %d refused; the defaults are shown",
                            int(stored->version & measure::kSolPasteFormatMask));
        return false;
    }
    param_ = *stored;
    return true;
}

void AreaVuzo::setBoxTitles(const QString& title) {
    for (auto* box : window_->findChildren<QGroupBox*>()) box->setTitle(title);
}

// Refreshes the whole panel from the current object, and must run after anything that changes that
// object, its kind or its record. The order inside matters: param_ is settled first, then the
// members are copied from it, and the controls and icons are drawn from the members.
void AreaVuzo::ShowObjParam() {
    bool found = GetCurrentParam();
    if (!found && myObj_ && *myObj_) {
        // An object that has no record lends the first selected area object's.
        for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
            if (isAreaObject(o) && ((**o).flags & kObjFlagSelected)) {
                if (const SolPasteParam* p = measure::solPasteParam(o); p && areaRecordKnown(*p)) {
                    param_ = *p;
                    found = true;
                }
                // The search ends at the first selected area object even if its record cannot be
                // used; later ones are not tried.
                break;
            }
    }
    setEnableItem(window_, kAreaAutoButton, true);
    setEnableItem(window_, kAreaSetButton, false);
    // Three states follow: an area object with values to show, an object of another kind that
    // could be converted, and everything else. An area object with no readable record, and no
    // other to borrow from, falls into the last state and is treated like having no object at all.
    if (found && areaObjectCurrent()) {
        setTitle(window_, kAreaAutoButton, areaText("STR157_2"));
        setEnableItem(window_, kAreaRejectButton, false);
        setBoxTitles(areaText("For every frame: Set up area limits"));
    } else if (myObj_ && *myObj_ && !areaObjectCurrent()) {
        if (areaConversionBlocked(myObj_)) {
            setEnableItem(window_, kAreaAutoButton, false);
            setEnableItem(window_, kAreaRejectButton, false);
        } else {
            setTitle(window_, kAreaAutoButton, areaText("STR157_3"));
            setEnableItem(window_, kAreaRejectButton, true);
            setBoxTitles(areaText("Set up area limits"));
        }
    } else {
        setTitle(window_, kAreaAutoButton, areaText("STR157_1"));
        setEnableItem(window_, kAreaRejectButton, false);
        setBoxTitles(areaText("Set up area limits"));
    }
    color_ = param_.baseColor16;
    UpDateUpDateButton();
    // Moving the sliders below sends valueChanged. Without the guard, showing an object would
    // repaint the preview and write the values straight back into the selected objects.
    cantHit_ = true;
    sense_ = param_.sense;
    levelShift_ = param_.levelShift;
    setValue(window_, kAreaSenseSlider, sense_);
    setValue(window_, kAreaLevelShiftSlider, levelShift_);
    SetSenseStr();
    setItemRobLong(window_, kAreaOutsideText, param_.outside);
    // The inside limit is stored with the opposite sign to the one shown: a record value of -30 is
    // handed to the field as 30. Item2Param and setToSelectFrame negate it again on reading, so
    // all three places must agree.
    setItemRobLong(window_, kAreaInsideText, -param_.inside);
    setItemRobLong(window_, kAreaPosDiffXText, param_.set.posDiffX);
    setItemRobLong(window_, kAreaPosDiffYText, param_.set.posDiffY);
    setItemNum(window_, kAreaShapeDiffText, param_.set.shapeDiff);
    cantHit_ = false;
    // These values come from the record's version word. If the record was only borrowed and the
    // current object is not an area object, DrawColorUpParam replaces them with the preference
    // values just below.
    if (found) {
        redUpValue_ = SInt16(colorUpOfVersion(param_.version, 0));
        greenUpValue_ = SInt16(colorUpOfVersion(param_.version, 1));
        buleUpValue_ = SInt16(colorUpOfVersion(param_.version, 2));
    }
    DrawColorUpParam();
    if (areaObjectCurrent()) {
        fwGainIndex_ = (**myObj_).gainSet;
        SetLampIcon(kAreaLampButton, fwGainIndex_);
        // Merely showing an area object moves the global lighting kind to that object's, so later
        // previews and new objects use it too. SetDOALIcon has to come after this to show the
        // right icon.
        gAreaKindOfWorld = (**myObj_).worldNo;
    }
    SetTargetColor(rgb555ToColor(param_.baseColor16));
    SetDOALIcon();
}

// Copies the controls into param_, leaving the colour and version word as they were. Sensitivity
// and level shift are read from their value labels, not from the sliders, so SetSenseStr must have
// run since the last change.
void AreaVuzo::Item2Param() {
    param_.sense = getItemNum(window_, kAreaSenseValue);
    param_.levelShift = getItemNum(window_, kAreaLevelShiftValue);
    param_.outside = getItemRobLong(window_, kAreaOutsideText);
    param_.inside = -getItemRobLong(window_, kAreaInsideText);
    param_.set.posDiffX = SInt16(getItemRobLong(window_, kAreaPosDiffXText));
    param_.set.posDiffY = SInt16(getItemRobLong(window_, kAreaPosDiffYText));
    param_.set.shapeDiff = SInt16(getItemNum(window_, kAreaShapeDiffText));
}

// Tells whether the typed limits differ from the stored ones. param_ is borrowed as scratch space
// for the comparison and put back afterwards, so typing alone never alters the working record.
bool AreaVuzo::checkDefaultParam() {
    const SolPasteParam saved = param_;
    Item2Param();
    const bool differs = !(limitsOf(param_) == storedAreaLimits());
    param_ = saved;
    return differs;
}

void AreaVuzo::setDefaultParam() {
    const SolPasteParam saved = param_;
    Item2Param();
    storeAreaLimits(limitsOf(param_));
    param_ = saved;
}

void AreaVuzo::SetSenseStr() {
    setItemNum(window_, kAreaLevelShiftValue, levelShift_);
    setItemNum(window_, kAreaSenseValue, sense_);
}

// ---- Writing into the objects -------------------------------------------------------------------

void AreaVuzo::setToSelectFrame(SInt32 tag) {
    SInt32 value = 0;
    switch (tag) {
    case kAreaLevelShiftSlider:
    case kAreaSenseSlider:
        value = SInt32(std::lround(getValue(window_, tag)));
        break;
    case kAreaRedUp:
        value = redUpValue_;
        break;
    case kAreaGreenUp:
        value = greenUpValue_;
        break;
    case kAreaBlueUp:
        value = buleUpValue_;
        break;
    case kAreaLightingKind:
        value = gAreaKindOfWorld;
        break;
    case kAreaTargetColor:
        value = color_;
        break;
    default:
        // A limit text reaches the objects only through the set button: a text field here never
        // ends with the Return that entered it.
        return;
    }
    std::vector<OBJ**> retake;
    writeToSelectedAreaObjects(tag, value, &retake);
    for (OBJ** o : retake) {
        disposePicHandle(o);
        inspection::addObjPicture(gWorld, o, false);
    }
    setEnableItem(window_, kAreaSetButton, false);
    // A stamp number other than 0 ties the object to a stamp, so the stamp icon is drawn again
    // after the write.
    if (areaObjectCurrent() && (**myObj_).stampNo != 0) boardview::drawGoldStampIcon();
}

// The set button's version: writes all five limits at once into the selected area objects. It
// reads the fields directly and leaves param_ untouched.
void AreaVuzo::setToSelectFrame() {
    AreaLimits l;
    l.outside = getItemRobLong(window_, kAreaOutsideText);
    l.inside = -getItemRobLong(window_, kAreaInsideText);
    l.posDiffX = SInt16(getItemRobLong(window_, kAreaPosDiffXText));
    l.posDiffY = SInt16(getItemRobLong(window_, kAreaPosDiffYText));
    l.shapeDiff = SInt16(getItemNum(window_, kAreaShapeDiffText));
    writeLimitsToSelectedAreaObjects(l);
    setEnableItem(window_, kAreaSetButton, false);
    if (areaObjectCurrent() && (**myObj_).stampNo != 0) boardview::drawGoldStampIcon();
}

// ---- Items --------------------------------------------------------------------------------------

void AreaVuzo::SliderFeedbackProc() {
    if (cantHit_) return;
    // The lighting picture is switched before painting, so that the preview is computed from the
    // picture the objects will be measured on.
    if (areaHasDoal() && gArea_USE_DOAL) SwitchWorld(gAreaKindOfWorld);
    sense_ = SInt32(std::lround(getValue(window_, kAreaSenseSlider)));
    SetSenseStr();
    PaintAreaMeasure();
    HandleItemHit(kAreaSenseSlider);
}

void AreaVuzo::SliderFeedbackProc2() {
    if (cantHit_) return;
    if (areaHasDoal() && gArea_USE_DOAL) SwitchWorld(gAreaKindOfWorld);
    levelShift_ = SInt32(std::lround(getValue(window_, kAreaLevelShiftSlider)));
    SetSenseStr();
    PaintAreaMeasure();
    HandleItemHit(kAreaLevelShiftSlider);
}

void AreaVuzo::UpDateUpDateButton() {
    // While the selection has moved on but Idle has not yet taken it over, the state belongs to
    // the old object and is left alone.
    if (gSelObj != myObj_) return;
    SInt16 job = 0;
    if (myObj_ && *myObj_)
        job = isAreaObject(myObj_) ? 1 : 0;
    else
        job = 2;
    // The state is 0 for an object of another kind, 1 for an area object and 2 for none. The
    // button is touched only when it changes, which keeps the repeated calls from Idle and
    // HandleItemHit cheap.
    if (job != targetjob_) {
        targetjob_ = job;
        setEnableItem(window_, kAreaUpdateButton, myObj_ != nullptr);
    }
}

// Central switch for all controls of the main window. Hits are ignored while code is setting the
// controls. Whether the current object is an area object is decided once at the start, so each
// case uses the same answer throughout.
void AreaVuzo::HandleItemHit(SInt32 tag) {
    if (cantHit_) return;
    UpDateUpDateButton();
    const bool area = areaObjectCurrent();
    switch (tag) {
    case kAreaLevelShiftSlider:
    case kAreaSenseSlider:
        if (area) {
            setToSelectFrame(tag);
        } else {
            setAreaPref(kPrefAreaSense, sense_);
            setAreaPref(kPrefAreaLevelShift, levelShift_);
        }
        break;
    case kAreaAutoButton:
        if (areaHasDoal() && gArea_USE_DOAL) SwitchWorld(gAreaKindOfWorld);
        {
            // The zoom is kept before the automatic functions and set back after them, because
            // they choose their own resolution: 1 with double sampling and 0 without it.
            const short zoom = camera::getNowDZoom2();
            if (gWorld != gVDWorld) camera::DZoom2(sampling_x2_ ? 1 : 0);
            // The order of these tests decides what the button does. Option with Command scans the
            // whole side whatever is selected; then a current area object means refitting, another
            // object means conversion, and no object means making new ones from the field shown.
            if (ui::CGKey(kAreaOptionKey) && ui::CGKey(kAreaCommandKey))
                AutoNew();
            else if (area)
                AutoReNewObj();
            else if (myObj_ && *myObj_)
                ToRgnMeasureTypeObj(color_, gArea_USE_DOAL ? SInt16(gAreaKindOfWorld) : SInt16(-1));
            else {
                // Undo is cleared here and not inside AutoNewObj, because AutoNew calls that
                // method once per field after clearing it once itself.
                clearUndo(nullptr);
                AutoNewObj();
            }
            if (gWorld != gVDWorld) camera::DZoom2(UInt8(zoom));
        }
        ShowObjParam();
        break;
    case kAreaUpdateButton:
        UpdateParam();
        break;
    case kAreaRejectButton:
        ToRejectFrame(fwGainIndex_);
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        // For an area object any edit enables the set button; otherwise it is enabled only while
        // the typed limits differ from the stored ones, so typing the old value back disables it
        // again.
        setEnableItem(window_, kAreaSetButton, area || checkDefaultParam());
        setToSelectFrame(tag);
        break;
    case kAreaSystemButton:
        openSheetWindow();
        break;
    case kAreaSetButton:
        if (area)
            setToSelectFrame();
        else
            setDefaultParam();
        setEnableItem(window_, kAreaSetButton, false);
        if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
        break;
    case kAreaDoubleSampling:
        sampling_x2_ = SInt16(getHiliteCheckBox(window_, kAreaDoubleSampling));
        break;
    case kAreaLampButton:
        takeGainSet(matching::barCodeGrayPanelHooks().Open_TempCalibVuzo(window_, -1, 163));
        break;
    case kAreaRedUp:
    case kAreaGreenUp:
    case kAreaBlueUp:
        trackColorUp(tag);
        break;
    case kAreaEqualButton:
        // The mark in refCon lasts as long as the call and ends at 0, so a value held there
        // earlier is not kept.
        if (area) {
            (**myObj_).refCon = 1;
            Open_AreaEqual_Win(myObj_);
            (**myObj_).refCon = 0;
        }
        break;
    case kAreaSizeButton:
        windowResize(false);
        break;
    case kAreaLightingKind:
        gAreaKindOfWorld = camera::Open_SelectDOALItem(window_, gAreaKindOfWorld);
        // Without an area object the choice stays in the global alone, where AutoNewObj and the
        // conversion pick it up.
        if (area) setToSelectFrame(kAreaLightingKind);
        SetDOALIcon();
        break;
    case kAreaTargetColor: {
        // Reads the record again so that the menu marks the current object's present colour.
        GetCurrentParam();
        std::vector<QPixmap> swatches;
        const QColor named[] = {
            QColor::fromRgbF(0.51f, 0.51f, 0.51f), Qt::white, Qt::black, Qt::red, Qt::green, Qt::blue};
        for (const QColor& c : named) swatches.push_back(areaSwatch(c, kSwatchSize, kSwatchSize));
        QPixmap gradient(kSwatchSize, kSwatchSize);
        {
            QPainter p(&gradient);
            QLinearGradient g(0, 0, kSwatchSize, kSwatchSize);
            g.setColorAt(0, Qt::red);
            g.setColorAt(0.5, Qt::yellow);
            g.setColorAt(1, Qt::blue);
            p.fillRect(gradient.rect(), g);
        }
        swatches.push_back(gradient);
        const RGBColor now = rgb555ToColor(param_.baseColor16);
        // Shifting right by 11 reduces each 16-bit channel to the 5 bits of the stored colour:
        // 65535 becomes 31. The menu counts from 1, hence the added one.
        const int entry = colorPopupEntry(now.red >> 11, now.green >> 11, now.blue >> 11);
        const SInt32 choice = doPopUpMenuVuzo_image(window_, swatches, entry + 1);
        if (choice > 0) chooseTargetColor(choice);
        cantHit_ = false;
        break;
    }
    case kAreaLevelShiftStepper:
    case kAreaSenseStepper: {
        const bool level = tag == kAreaLevelShiftStepper;
        // The step must be read before the box is put back to 0. The new value then goes through
        // the slider's tag, so steppers and sliders share one writing path.
        const SInt32 step = getItemNum(window_, tag);
        cantHit_ = true;
        setItemNum(window_, tag, 0);
        const SInt32 v = level ? stepLevelShift(levelShift_, step) : stepSense(sense_, step);
        setValue(window_, level ? kAreaLevelShiftSlider : kAreaSenseSlider, v);
        cantHit_ = false;
        (level ? levelShift_ : sense_) = v;
        SetSenseStr();
        PaintAreaMeasure();
        HandleItemHit(level ? kAreaLevelShiftSlider : kAreaSenseSlider);
        break;
    }
    default:
        break;
    }
}

// ---- Colour and lighting ------------------------------------------------------------------------

void AreaVuzo::SetTargetColor(const RGBColor& c) {
    if (auto* b = qobject_cast<QAbstractButton*>(searchTagID(window_, kAreaTargetColor))) {
        b->setIcon(QIcon(areaSwatch(qColorOf(c), 16, 8)));
        b->setIconSize(QSize(16, 8));
    }
}

void AreaVuzo::chooseTargetColor(int choice) {
    // Choice 7 is the gradient swatch, after the six fixed colours, and stands for a free colour.
    // It works as a toggle: with the colour dialog already open it closes it.
    if (choice == 7) {
        if (colorPane_) {
            closeColorPanel();
            return;
        }
        auto* pane = new QColorDialog(qColorOf(rgb555ToColor(color_)), window_);
        // The dialog has no OK or Cancel because each colour picked is applied at once through
        // changeColor.
        pane->setOption(QColorDialog::NoButtons);
        QObject::connect(pane, &QColorDialog::currentColorChanged, this,
                         [this](const QColor& c) { changeColor(c); });
        pane->move(window_->frameGeometry().topRight());
        pane->show();
        colorPane_ = pane;
        return;
    }
    const RGBColor c = colorOfPopupChoice(choice);
    SetTargetColor(c);
    param_.baseColor16 = rgbTo555(c);
    // color_ must follow the record, since GetCurrentParam puts it into the defaults and the
    // rendering reads it rather than param_.
    color_ = param_.baseColor16;
    setToSelectFrame(kAreaTargetColor);
}

// Runs for each change in the open dialog, so moving through the colours rewrites the selected
// area objects every time.
void AreaVuzo::changeColor(const QColor& q) {
    const RGBColor c = rgbOf(q);
    SetTargetColor(c);
    param_.baseColor16 = panelColorTo555(c);
    color_ = param_.baseColor16;
    setToSelectFrame(kAreaTargetColor);
}

void AreaVuzo::closeColorPanel() {
    if (colorPane_) {
        colorPane_->close();
        // Destruction is left to the event loop, so the dialog is not deleted while one of its own
        // events may still be running. The pointer is cleared at once, and the next choice makes a
        // new dialog.
        colorPane_->deleteLater();
    }
    colorPane_ = nullptr;
}

void AreaVuzo::trackColorUp(SInt32 tag) {
    // Depends on the red, green and blue tags being consecutive: their distance from the red tag
    // gives 0, 1 or 2, the index used for the packed values.
    const int which = tag - kAreaRedUp;
    const SInt16 v = SInt16(clampColorUp(getTitle(window_, tag).toInt()));
    (which == 0 ? redUpValue_ : which == 1 ? greenUpValue_ : buleUpValue_) = v;
    if (areaObjectCurrent())
        setToSelectFrame(tag);
    else
        setAreaPref(kPrefConfigWord2074, withColorUpLong(areaPref<SInt32>(kPrefConfigWord2074), which, v));
    // Has to follow the preference write. Without an area object, DrawColorUpParam reloads the
    // values from the preferences, and called earlier it would put the old number back.
    DrawColorUpParam();
}

void AreaVuzo::DrawColorUpParam() {
    const bool area = areaObjectCurrent();
    if (!area) {
        const SInt32 up = areaPref<SInt32>(kPrefConfigWord2074);
        redUpValue_ = SInt16(colorUpOfLong(up, 0));
        greenUpValue_ = SInt16(colorUpOfLong(up, 1));
        buleUpValue_ = SInt16(colorUpOfLong(up, 2));
    }
    const QColor tints[] = {Qt::red, Qt::green, QColor::fromRgbF(0.4f, 0.4f, 1.0f)};
    for (int i = 0; i < 3; ++i) {
        auto* b = qobject_cast<QPushButton*>(searchTagID(window_, kAreaRedUp + i));
        if (!b) continue;
        b->setText(QString::number(colorUp(i)));
        // A filled button shows a value of the current area object, an outlined one a value from
        // the preferences.
        b->setStyleSheet(
            area ? QStringLiteral("background-color: %1; border-radius: 3px;").arg(tints[i].name())
                 : QStringLiteral("border: 1px solid %1; border-radius: 3px;").arg(tints[i].name()));
    }
}

void AreaVuzo::SetLampIcon(SInt32 tag, SInt16 fwIndex) {
    if (auto* b = qobject_cast<QAbstractButton*>(searchTagID(window_, tag))) {
        b->setProperty("imageName", QString::fromStdString(lampIconName(fwIndex)));
        const QPixmap icon = QPixmap::fromImage(ui::qtNamedImage(lampIconName(fwIndex)));
        // A picture that cannot be found leaves the previous icon in place; the imageName property
        // still takes the new name.
        if (!icon.isNull()) b->setIcon(QIcon(icon));
    }
}

void AreaVuzo::SetDOALIcon() {
    if (!areaHasDoal()) return;
    if (auto* b = qobject_cast<QAbstractButton*>(searchTagID(window_, kAreaLightingKind))) {
        const std::string name = doalIconName(gAreaKindOfWorld);
        b->setProperty("imageName", QString::fromStdString(name));
        const QPixmap icon = QPixmap::fromImage(ui::qtNamedImage(name));
        if (!icon.isNull()) b->setIcon(QIcon(icon));
    }
}

// Gives the chosen lamp setting to the selected area objects; a negative index means nothing was
// chosen and changes nothing. What the check had learned is cleared, as it was gained under the
// old light, and stamped objects are marked as changed. With no area object selected the index is
// still kept and goes into the next new objects.
void AreaVuzo::takeGainSet(int index) {
    if (index < 0) return;
    fwGainIndex_ = SInt16(index);
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o)) {
        if (!isAreaObject(o) || !((**o).flags & kObjFlagSelected)) continue;
        (**o).gainSet = fwGainIndex_;
        if (SolPasteParam* p = measure::solPasteParam(o)) clearAreaLearned(*p);
        if ((**o).stampNo != 0) (**o).changeBits = SInt16((**o).changeBits | kFilterStateStampChanged);
    }
    SetLampIcon(kAreaLampButton, fwGainIndex_);
}

// ---- Idle, size and the sheet -------------------------------------------------------------------

void AreaVuzo::Idle() {
    // The panel is not told of selection changes but compares the global selection with its own
    // object at every timer tick. A change reloads the panel at once, without waiting for the
    // slower interval below.
    if (gSelObj != myObj_) {
        myObj_ = gSelObj;
        ShowObjParam();
        if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
        return;
    }
    const SInt32 now = SInt32(time::ticks());
    if (std::uint32_t(now - tick_) < kSlowIdleTicks) return;
    tick_ = now;
    UpDateUpDateButton();
}

// Switches the window between its smallest and its full height and returns true when it was
// shrunk. With flag set, as at construction, it may only shrink, and does not move the window.
bool AreaVuzo::windowResize(bool flag) {
    const int minimum = window_->minimumSizeHint().height();
    const int maximum = std::max(minimum, window_->sizeHint().height());
    const int d = maximum - minimum;
    if (window_->height() >= maximum && d > 0) {
        const QPoint at = window_->pos();
        window_->resize(window_->width(), minimum);
        // Moving down by the height lost keeps the bottom edge in place. From 420 to 300 high, d
        // is 120: the top moves down 120 and the bottom stays.
        if (!flag) window_->move(at.x(), at.y() + d);
        return true;
    }
    if (!flag) ui::changeWindowHeight(window_, maximum);
    return false;
}

void AreaVuzo::SetSyscon2Item() {
    for (const SheetField& f : kSheetFields) setItemNum(sheet_, f.tag, areaPref<SInt32>(f.pref));
    for (const SheetField& f : kSheetSwitches) hiliteCheckBox(sheet_, f.tag, areaPref<SInt32>(f.pref) != 0);
    // This switch lives in the system configuration and not in the preferences, so it cannot join
    // the kSheetSwitches table.
    hiliteCheckBox(sheet_, kAreaSheetNoJoining, config::get<UInt8>(kConfigSecondBlockFinder) != 0);
    setValue(sheet_, kAreaSheetRetryCount, areaPref<SInt32>(kPrefAreaRetryBase));
}

// The counterpart of SetSyscon2Item, run only by OK. Both must cover the same fields, or a setting
// would be shown but not stored.
void AreaVuzo::Item2SetSyscon() {
    for (const SheetField& f : kSheetFields) setAreaPref(f.pref, getItemNum(sheet_, f.tag));
    for (const SheetField& f : kSheetSwitches) setAreaPref(f.pref, getHiliteCheckBox(sheet_, f.tag));
    config::set<UInt8>(kConfigSecondBlockFinder, UInt8(getHiliteCheckBox(sheet_, kAreaSheetNoJoining)));
    setAreaPref(kPrefAreaRetryBase, SInt32(getValue(sheet_, kAreaSheetRetryCount)));
}

void AreaVuzo::openSheetWindow() {
    // The loop pointer is set while the sheet runs, and stops the sheet from being opened a second
    // time from inside its own event loop.
    if (sheetLoop_) return;
    SetSyscon2Item();
    bool measured = false;
    // Measuring from the sheet needs results, so its button is enabled only if at least one area
    // object has been inspected.
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
        if (isAreaObject(o) && (**o).inspected) measured = true;
    setEnableItem(sheet_, kAreaSheetMeasure, measured);
    // Blocks here until HandleItemHit2 ends the loop, while events go on being handled.
    ui::runModalWindow(*sheet_, sheetLoop_, kAreaIdleMillis);
    sheet_->hide();
    window_->raise();
}

void AreaVuzo::HandleItemHit2(SInt32 tag) {
    switch (tag) {
    case kAreaSheetDefaults:
        InitSolPasteParam();
        // The fields are loaded again so that the sheet shows what the reset left; otherwise OK
        // would store the old numbers over it.
        SetSyscon2Item();
        break;
    case kAreaSheetMeasure:
        SolPastePositionAid();
        doSGIdle();
        break;
    case kAreaSheetOK:
        Item2SetSyscon();
        if (sheetLoop_) sheetLoop_->exit(1);
        break;
    default:
        break;
    }
}

// ---- Automatic objects and the preview ----------------------------------------------------------

void AreaVuzo::colourPreparation(GWorldPtr world, Rect r) {
    if (gArea_USE_DOAL) {
        ColorUp(world, r, redUpValue_, greenUpValue_, buleUpValue_);
        // Takes the first channel present in the 5-5-5 target colour, in the order red, green,
        // blue. White (0x7FFF) gives red 0x7C00, pure green gives 0x03E0, and black, having no
        // bits set, falls through to blue 0x001F.
        const UInt16 channel = UInt16(color_) & 0x7C00 ? 0x7C00 : UInt16(color_) & 0x03E0 ? 0x03E0 : 0x001F;
        EmphasisColor(world, r, short(channel));
    } else if (!ConvertRedToGray(nullptr, reinterpret_cast<GrafPtr>(world), r, short(-sense_),
                                 short(levelShift_))) {
        ColorUp(world, r, redUpValue_, greenUpValue_, buleUpValue_);
    }
}

// Makes an area object for every region found in the field shown that does not touch an existing
// object. Returns 0 when the list was worked through, and also when there was no picture or
// nothing was found; -1 means that making an object failed, which tells AutoNew to stop scanning.
SInt16 AreaVuzo::AutoNewObj() {
    const short zoom = camera::getNowDZoom2();
    // At zoom 1 the finer picture is in gVDWorld, unless both are the same world anyway.
    GWorldPtr world = (zoom == 1 && gWorld != gVDWorld) ? gVDWorld : gWorld;
    if (!world) return 0;
    doSGIdleIdle();
    Rect bounds = areaBounds(world);
    // The unprocessed field becomes the new objects' picture: the rendering paints the world.
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 32, &bounds, nullptr, nullptr, 0) != noErr || !copy) return 0;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(copy)), &bounds, &bounds, srcCopy, nullptr);
    colourPreparation(world, bounds);
    PaintMeasureReject(reinterpret_cast<CGrafPtr>(world), getRealPos(), zoom, nullptr);
    InsetRectPercent(&bounds, kRenderInsetPercent);
    PaintParamHandle list = PaintSolderPat(reinterpret_cast<CGrafPtr>(world), bounds, color_, short(-sense_),
                                           short(levelShift_), kPaintFlags, 0);
    if (!list) {
        DisposeGWorld(copy);
        return 0;
    }
    const long count = GetNumOfPaintSolderPat(list);
    long i = 0;
    for (; i < count; ++i) {
        PaintParam& e = (*list)[i];
        // CheckSectRgn returns the object a region touches. Skipping such regions keeps
        // overlapping fields and the second scan pass from making the same object twice.
        if (!e.region || CheckSectRgn(e.region)) continue;
        Rect r = e.rect;
        OBJ** o = boardview::addNewObj(&r);
        if (!o) break;
        disposeMaskHandle(o);
        // The object gets its own copy of the region, because the list is disposed of at the end
        // of the method.
        RgnHandle mask = NewRgn();
        CopyRgn((*list)[i].region, mask);
        (**o).maskRgn = obj::toId(mask);
        (**o).rect = (*list)[i].rect;
        (**o).gainSet = fwGainIndex_;
        (**o).kind = kKindSOLD;
        // Records that the object was made at zoom 1; AutoReNewObj later refits it at that same
        // resolution.
        if (zoom == 1) (**o).flags |= kObjFlagZoomed;
        if (areaPref<SInt32>(kPrefAreaFitShape) != 0) {
            Rect shapeRect = (**o).rect;
            ToLikeShape(o, &shapeRect, (*list)[i].area);
        }
        if (!newUniversalHandleTypes(o, SolPasteTypeUniversal)) break;
        if (SolPasteParam* p = measure::solPasteParam(o)) {
            loadAreaDefaults(*p, true);
            p->sense = areaPref<SInt32>(kPrefAreaSense);
            p->levelShift = areaPref<SInt32>(kPrefAreaLevelShift);
            p->baseColor16 = color_;
            p->set.rect = (*list)[i].rect;
            p->set.dots = (*list)[i].area;
            p->set.center = (*list)[i].centre;
            p->set.subDots = 0;
        }
        if (!inspection::addObjPicture(copy, o, false)) break;
        if (gArea_USE_DOAL) (**o).worldNo = gAreaKindOfWorld;
    }
    DisposePaintParamHandle(list);
    DisposeGWorld(copy);
    // Every failure leaves the loop before i reaches the count: with five regions and a failure at
    // the third, i is 2 and the result is -1. An empty list gives 0.
    return i >= count ? 0 : -1;
}

// Steps the stage over the side and makes objects field by field. False means that the scan never
// started; true means that it ran, even if the operator stopped it or an error ended it early.
bool AreaVuzo::AutoNew() {
    LongRect area;
    if (!getMoveAreaRect(&area)) {
        model::boardDisplay::drawMsg("No area to scan: the side has no objects");
        return false;
    }
    // A move area the stage cannot reach makes nothing.
    for (LongPoint corner : {LongPoint{area.left, area.top}, LongPoint{area.right, area.bottom}}) {
        // A corner is reachable when clamping it to the stage travel changes nothing. Testing two
        // opposite corners is enough for an upright rectangle.
        LongPoint clamped = corner;
        PutInMoveArea(&clamped);
        if (clamped.h != corner.h || clamped.v != corner.v) {
            model::boardDisplay::drawMsg("The move area lies outside the stage travel: no area objects made");
            DebugPrintfWithTime("area scan refused: move area (%d, %d) - (%d, %d) outside the stage travel",
                                int(area.left), int(area.top), int(area.right), int(area.bottom));
            return false;
        }
    }
    if (!ConfirmationOutOfHome() || !eventOut(kScanEvent)) return false;
    clearUndo(nullptr);
    gStopNearMissMsg = 1;
    nowAutoSampling_ = true;
    // The step is the usable share of the field, converted to board units: a picture 640 wide with
    // 90 percent usable steps by 576 pixels. Neighbouring fields then overlap, so a region cut by
    // one field's edge can lie whole in the next.
    const long stepX =
        model::pixelToRealZoom(long(areaWidth(gWorld)) * areaPref<SInt32>(kPrefUsableTvWidth) / 100, 0);
    const long stepY =
        model::pixelToRealZoom(long(areaHeight(gWorld)) * areaPref<SInt32>(kPrefUsableTvHeight) / 100, 0);
    // A step of zero or less would never reach the far edge, so the loops are skipped altogether.
    bool ended = stepX <= 0 || stepY <= 0;
    LongRect r = area;
    for (int pass = 0; pass < 2 && !ended; ++pass) {
        // The area grows by one step on each side in every pass, so the second pass covers a
        // rectangle two steps wider than the move area at each edge.
        r.left -= stepX;
        r.top -= stepY;
        r.right += stepX;
        r.bottom += stepY;
        for (long y = r.top; y < r.bottom && !ended; y += stepY)
            for (long x = r.left; x < r.right && !ended; x += stepX) {
                if (!Aptp(x, y) || ui::activeCommandJob() == kStopCommand) {
                    ended = true;
                    break;
                }
                // The order is needed: the stage has moved, so the new picture must arrive before
                // it is analysed. The short event pass then lets a stop get through, which is why
                // the flag and the command are tested again right after it.
                camera::waitCaptreDelay(nullptr);
                RunCurrentEventLoop(kScanEventTurn);
                if (!nowAutoSampling_ || ui::activeCommandJob() == kStopCommand || AutoNewObj() != 0) {
                    ended = true;
                    break;
                }
                doSGIdle();
                model::boardDisplay::updateMap();
            }
        // The second pass looks again at the camera's own resolution, one step wider.
        if (ended || camera::DZoom2(1) == -1 || gWorld != gVDWorld) break;
    }
    // Every way out of the loops leads through these lines, so the stop button, the scan flag and
    // the message switch are always set back. A return inside the loops would leave them in
    // scanning state.
    ui::activeStopButton();
    nowAutoSampling_ = false;
    gStopNearMissMsg = 0;
    return true;
}

// Refits the selected area objects to the current picture, each at the resolution it was made
// with. The rendering inset and the zoom are changed for this and put back at the end.
void AreaVuzo::AutoReNewObj() {
    const SInt16 saved = gLocalRenderingInSet;
    gLocalRenderingInSet = kRefitInset;
    bool zoomed = false, plain = false;
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
        if (isAreaObject(o) && ((**o).flags & kObjFlagSelected))
            (((**o).flags & kObjFlagZoomed) ? zoomed : plain) = true;
    clearUndo(nullptr);
    const short zoom = camera::getNowDZoom2();
    if (gWorld == gVDWorld) {
        doSGIdleIdle();
        // With a single world only the present zoom is worked on; selected objects made at the
        // other zoom are passed over.
        AutoReNewObj(SInt16(zoom));
    } else {
        camera::DZoom2(0);
        doSGIdleIdle();
        camera::DZoom2(1);
        if (zoomed) AutoReNewObj(1);
        camera::DZoom2(0);
        if (plain) AutoReNewObj(0);
        camera::DZoom2(UInt8(zoom));
    }
    gLocalRenderingInSet = saved;
}

// Renders the area objects at one resolution (a is 1 or 0) and gives each selected one the region
// that was found for it. A region is matched to its object by overlap, so one that no longer
// touches its object is not used.
void AreaVuzo::AutoReNewObj(SInt16 a) {
    GWorldPtr world = a == 1 ? gVDWorld : gWorld;
    if (!world) return;
    Rect bounds = areaBounds(world);
    doSGIdleIdle();
    colourPreparation(world, bounds);
    InsetRectPercent(&bounds, kRenderInsetPercent);
    std::vector<Rect> rejects(static_cast<std::size_t>(kMeasureRejectPlaces));
    const long count = PaintMeasureReject(reinterpret_cast<CGrafPtr>(world), getRealPos(), a, rejects.data());
    // The objects are rendered as the analysis renders them.
    const SInt16 savedAnalysis = Analysis;
    // A global switch, set for this one call and restored before the result is tested, so that an
    // empty result cannot leave it on.
    Analysis = 1;
    PaintParamHandle list =
        areaRenderingEach(myObj_, reinterpret_cast<GrafPtr>(world), rejects.data(), SInt32(count), a, 1);
    Analysis = savedAnalysis;
    if (!list) return;
    const long n = GetNumOfPaintSolderPat(list);
    for (long i = 0; i < n; ++i) {
        if (!(*list)[i].region) continue;
        OBJ** o = CheckSectRgn((*list)[i].region);
        if (!isAreaObject(o) || !((**o).flags & kObjFlagSelected)) continue;
        if ((((**o).flags & kObjFlagZoomed) ? 1 : 0) != a) continue;
        // The clone must be taken before the mask and picture are disposed of, or it could no
        // longer hold them. If it fails, the pass ends with this object and the remaining ones
        // unchanged.
        if (!makeClone(o)) break;
        disposeMaskHandle(o);
        disposePicHandle(o);
        RgnHandle mask = NewRgn();
        CopyRgn((*list)[i].region, mask);
        (**o).maskRgn = obj::toId(mask);
        (**o).rect = (*list)[i].rect;
        if (areaPref<SInt32>(kPrefAreaFitShape) != 0) {
            Rect shapeRect = (**o).rect;
            ToLikeShape(o, &shapeRect, (*list)[i].area);
        }
        SolPasteParam* p = measure::solPasteParam(o);
        if (!p) {
            if (!newUniversalHandleTypes(o, SolPasteTypeUniversal)) break;
            p = measure::solPasteParam(o);
            if (!p) break;
            loadAreaDefaults(*p, true);
            p->baseColor16 = color_;
        } else {
            // An existing record keeps its sensitivity, colour and limits; only the measured
            // values are cleared. The version word is built again from the preferences, so the
            // colour-ups stored there replace the object's own.
            p->flag = 0;
            p->reserve = 0;
            p->set.rect = Rect{};
            p->set.center = Point{};
            p->set.dots = p->set.large = p->set.small = 0;
            // Copied between clearing and filling: the result starts with zero measurements but
            // the same difference limits, while the new reference values go into set alone.
            p->result = p->set;
            p->version = areaVersionWord(areaPref<SInt32>(kPrefConfigWord2074));
        }
        p->set.rect = (*list)[i].rect;
        p->set.dots = (*list)[i].area;
        p->set.center = (*list)[i].centre;
        p->set.subDots = 0;
    }
    DisposePaintParamHandle(list);
    // Afterwards only the objects both selected and in the field shown stay selected (nothing here
    // marks the field shown before the pass, so the selection is narrowed once the pass is done).
    constexpr UInt32 kKeep = kObjFlagSelected | kObjFlagInShownField;
    // An object lacking either flag loses both, along with the pack view mark. One that is
    // selected but outside the field is thereby deselected, while one with both flags is not
    // touched.
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o))
        if (((**o).flags & kKeep) != kKeep) (**o).flags &= ~(kKeep | kObjFlagPackViewMark);
}

// Takes a fresh picture of the current object from the field shown; the other selected objects
// keep theirs. Without a current area object that has a record, nothing happens.
void AreaVuzo::UpdateParam() {
    if (!areaObjectCurrent() || !measure::solPasteParam(myObj_)) return;
    disposePicHandle(myObj_);
    inspection::addObjPicture(gWorld, myObj_, false);
    ShowObjParam();
}

// Paints the preview for the present settings into the camera picture and shows it. Objects and
// preferences are not touched, so it can run on every slider move.
void AreaVuzo::PaintAreaMeasure() {
    if (!isOpen() || !gWorld) return;
    doSGIdleIdle();
    // With double sampling the preview is worked out on the finer picture, when there is a
    // separate one.
    GWorldPtr s = (gWorld != gVDWorld && sampling_x2_ && gVDWorld) ? gVDWorld : gWorld;
    Rect bounds = areaBounds(s);
    if (areaSenceOn_) {
        colourPreparation(s, bounds);
        InsetRectPercent(&bounds, kRenderInsetPercent);
        ViewSolderPat(reinterpret_cast<CGrafPtr>(s), bounds, color_, short(-sense_), short(levelShift_));
    }
    if (gWorld != gVDWorld && sampling_x2_ && gVDWorld) {
        Rect from = areaBounds(gVDWorld), to = areaBounds(gWorld);
        // The two worlds may differ in size; CopyBits scales the finer picture to the rectangle of
        // the one that is shown.
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gVDWorld)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gWorld)), &from, &to, srcCopy, nullptr);
    }
    gWorld2gMainWin(gWorld);
}

// ---- Entries ------------------------------------------------------------------------------------

bool Open_AreaVuzo(OBJ** obj) {
    AreaVuzo* panel = AreaVuzo::shared();
    return panel && panel->open_AreaVuzo(obj);
}

// Returns true only if an open panel was closed, so a caller can tell whether there was anything
// to do.
bool Close_AreaVuzo() {
    AreaVuzo* panel = AreaVuzo::existing();
    if (!panel || !panel->isOpen()) return false;
    panel->close();
    return true;
}

bool is_AreaVuzo() {
    AreaVuzo* panel = AreaVuzo::existing();
    return panel && panel->isOpen();
}

// Hands out the settings as they stand in the controls, including limits typed but not yet set.
// The panel's working record is saved and put back around the reading. If the panel was never
// made, out is left as it was; a panel that is hidden still answers.
void GetTempSolderParmVuzo(SolPasteParam* out) {
    AreaVuzo* panel = AreaVuzo::existing();
    if (!panel || !out) return;
    const SolPasteParam saved = panel->param();
    panel->Item2Param();
    *out = panel->param();
    panel->setParam(saved);
}

} // namespace q7n::params
