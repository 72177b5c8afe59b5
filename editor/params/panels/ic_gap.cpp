// The IC gap editor. Invariants: selobj_ is set only during an opening; s_ holds the controls as
// last read (read() before every use); inTrial_ is set while a trial runs, so that a timer tick
// arriving meanwhile never starts a second one; filling_ is set while the panel fills its own
// controls, so that no action runs for it.
#include "editor/params/panels/ic_gap.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/live_view_step.h"
#include "checks/chip/lead_gap.h"
#include "imaging/filters/color_stats.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/marker_kernels.h"
#include "machine/lighting_state.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "ui/panels/modal_window.h"

namespace q7n::params {

namespace {

// Used as the string table, the window's object name and the key of its title, so a changed
// spelling has to match the resource in each of these uses.
constexpr const char* kICGapTable = "IC_GAP";
constexpr int kICGapRepeatMillis = 100;
constexpr UInt32 kFlagOkByPanel = 0x1000;
// Compared with the object's kObjKindOfWorld byte; together with gHasDOAL a match makes each trial
// work on an inverted copy.
constexpr int kDOALInverted = 3;
constexpr short kBandMethod = 4;

// A key without an entry in the table is shown as it stands, so the English titles given in
// build() double as fallback texts.
QString icGapText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kICGapTable).value_or(key));
}

// CopyBits takes BitMap pointers but recognises a PixMap behind one, so the cast only satisfies
// the signature. The pointer comes from dereferencing the handle and is meant for immediate use,
// not for keeping.
const BitMap* icGapBits(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// The white-band binarisation's percent for a gap level.
long bandPercent(short level) {
    // Falls as the level rises, in integer arithmetic: level -15 gives 100 - 0 / 32 = 100, level 0
    // gives 100 - 46 = 54 and level 15 gives 100 - 93 = 7. The slider's range of -15 to 15
    // therefore keeps the result within 7 to 100.
    return 100 - (long(level) * 100 + 1500) / 32;
}

// A 16-bit copy of r of the source; null when it cannot be made.
GWorldPtr workCopy(GWorldPtr source, const Rect& r, bool inverted) {
    // The world is created with r itself as its bounds, so the copy keeps the coordinates of the
    // source and the same r addresses both. The caller owns the result and must dispose it.
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 16, &r, nullptr, nullptr, 0) != noErr || !work) return nullptr;
    CopyBits(icGapBits(source), icGapBits(work), &r, &r, srcCopy, nullptr);
    if (inverted) {
        // InvertRect draws into the current port, so the work world has to be made current first;
        // the inner scope limits that to this one call.
        const qd::SavedGWorld drawing(work);
        InvertRect(&r);
    }
    return work;
}

} // namespace

// Without an application the object still exists, but _window and timer_ stay null; the opening
// functions test for that and return false.
IC_GAP::IC_GAP() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load IC_GAP nib");
        return;
    }
    build();
}

// The timer is a child of the window and is deleted with it. Both are held by QPointer, so a
// window already destroyed elsewhere reads as null here and deleting it does nothing.
IC_GAP::~IC_GAP() {
    if (timer_) timer_->stop();
    delete _window.data();
}

QWidget* IC_GAP::window() const {
    return _window.data();
}

bool IC_GAP::timerRunning() const {
    return timer_ && timer_->isActive();
}

void IC_GAP::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kICGapTable));
    w->closeBox = [this] { windowShouldClose(); };
    // The number stored here is the one show(), read() and ItemHandle() use for the control, so it
    // must agree with ICGapTag.
    auto tag = [](QWidget* c, SInt32 t) {
        c->setProperty("tag", int(t));
        return c;
    };
    // valueChanged also fires when the program sets the slider, not only when the operator moves
    // it; this is why show() has to raise filling_. The check boxes use clicked and the menu
    // activated, which setting a state or an index from code does not emit.
    auto slider = [&](SInt32 t, int lo, int hi) {
        auto* s = new QSlider(Qt::Horizontal, w);
        s->setRange(lo, hi);
        tag(s, t);
        QObject::connect(s, &QSlider::valueChanged, w, [this, t] { ItemHandle(t); });
        return s;
    };
    auto box = [&](SInt32 t, const char* title) {
        auto* b = new QCheckBox(icGapText(title), w);
        tag(b, t);
        QObject::connect(b, &QCheckBox::clicked, w, [this, t] { ItemHandle(t); });
        return b;
    };
    auto label = [&](SInt32 t) { return tag(new QLabel(w), t); };
    auto* grid = new QGridLayout;
    int row = 0;
    auto line = [&](const char* title, QWidget* control, QWidget* shown) {
        grid->addWidget(new QLabel(icGapText(title), w), row, 0);
        grid->addWidget(control, row, 1);
        if (shown) grid->addWidget(shown, row, 2);
        ++row;
    };
    line("Gap level", slider(kICGapGapLevel, -15, 15), label(kICGapGapLevelText));
    line("Lead level", slider(kICGapLeadLevel, -15, 15), label(kICGapLeadLevelText));
    line("Detour limit", slider(kICGapDetour, 0, 15), label(kICGapDetourText));
    line("Pitch tolerance", slider(kICGapPitch, 0, 3), label(kICGapPitchText));
    auto* shade = new QComboBox(w);
    // Items are added in ascending order from 0, so the menu index is the shade level itself and
    // needs no conversion.
    for (int i = 0; i <= 5; ++i) shade->addItem(QString::number(i));
    tag(shade, kICGapShadeMenu);
    QObject::connect(shade, &QComboBox::activated, w, [this] { ItemHandle(kICGapShadeMenu); });
    line("Shade level", shade, label(kICGapShade));
    // The count field has no action connected; a number typed into it reaches s_ with the read()
    // of the next action or trial.
    auto* count = new QLineEdit(w);
    tag(count, kICGapCount);
    line("Gaps", box(kICGapCheckCount, "Check the number of gaps"), count);
    const std::pair<SInt32, const char*> switches[] = {
        {kICGapDotSmoothing, "Remove single white dots"},
        {kICGapGrading, "Gradation filter"},
        {kICGapLocalContrast, "Automatic level control"},
        {kICGapArrange, "Lead-width filter"},
        {kICGapAutoRepeat, "Auto repeat"},
        {kICGapEndLeadSplit, "Spike cut"},
        {kICGapIncludeFillets, "Fillet rectangles"},
        {kICGapColourBoost, "Grade the colour"},
        {kICGapRevision, "Alternative sampling"},
        {kICGapArrowTurn, "Option 5"},
        {kICGapFrameTurn, "Option 6"},
    };
    auto* boxes = new QGridLayout;
    int n = 0;
    // Fills rows of three: the eleventh box has n = 10 and lands in row 3, column 1. The increment
    // follows the comma, so n / 3 and n % 3 see the same n.
    for (auto [t, title] : switches) boxes->addWidget(box(t, title), n / 3, n % 3), ++n;
    auto* buttons = new QHBoxLayout;
    auto* redraw = ui::taggedButton(w, kICGapRedraw, "Redraw");
    QObject::connect(redraw, &QPushButton::clicked, w, [this] { ItemHandle(kICGapRedraw); });
    buttons->addWidget(redraw);
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kICGapCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kICGapOK, "OK");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { ItemHandle(kICGapCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] { ItemHandle(kICGapOK); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addLayout(grid);
    column->addLayout(boxes);
    column->addLayout(buttons);
    w->adjustSize();
    name2name(ui::subviewsOf(w), QString::fromLatin1(kICGapTable));
    w->setWindowTitle(icGapText(kICGapTable));
    timer_ = new QTimer(w);
    timer_->setInterval(kICGapRepeatMillis);
    // Tag 0 belongs to no control and marks a timer tick.
    QObject::connect(timer_, &QTimer::timeout, w, [this] { ItemHandle(0); });
    _window = w;
}

// Copies s_ into the controls; it does not make the window visible. Without filling_, the first
// setValue would run ItemHandle, whose read() would replace the remaining fields of s_ with what
// the controls still held from the object before.
void IC_GAP::show() {
    filling_ = true;
    QWidget* w = _window;
    setValue(w, kICGapGapLevel, s_.gapLevel);
    setValue(w, kICGapLeadLevel, s_.leadLevel);
    setValue(w, kICGapDetour, s_.detourLimit);
    setValue(w, kICGapPitch, s_.pitchIndex);
    setItemNum(w, kICGapGapLevelText, s_.gapLevel);
    setItemNum(w, kICGapLeadLevelText, s_.leadLevel);
    setItemNSStr(w, kICGapDetourText, QString::fromStdString(chip::detourLimitText(s_.detourLimit)));
    setItemNSStr(w, kICGapPitchText, QString::fromStdString(chip::pitchToleranceText(s_.pitchIndex)));
    setItemNum(w, kICGapShade, s_.shadeLevel);
    setPopUpButtonIndex(w, kICGapShadeMenu, s_.shadeLevel);
    setState(w, kICGapDotSmoothing, s_.dotSmoothing);
    setState(w, kICGapGrading, s_.grading);
    setState(w, kICGapLocalContrast, s_.localContrast);
    setState(w, kICGapArrange, s_.arrange);
    // Auto repeat belongs to the panel's run, not to the object's settings, so it comes from its
    // own member instead of s_.
    setState(w, kICGapAutoRepeat, autoRepeatOnOff_);
    setState(w, kICGapEndLeadSplit, s_.endLeadSplit);
    setState(w, kICGapIncludeFillets, s_.includeFillets);
    setState(w, kICGapColourBoost, s_.colourBoost);
    setState(w, kICGapRevision, s_.revision);
    setState(w, kICGapArrowTurn, s_.arrowTurn);
    setState(w, kICGapFrameTurn, s_.frameTurn);
    setState(w, kICGapCheckCount, s_.checkGapCount);
    setItemNum(w, kICGapCount, s_.lastGapCount);
    filling_ = false;
}

// The counterpart of show(), except that the shade level and auto repeat are left out. The shade
// level changes only through its menu action, so a value outside 0 to 5 that came from the object
// stays in s_ until the operator picks another.
void IC_GAP::read() {
    QWidget* w = _window;
    s_.gapLevel = short(getValue(w, kICGapGapLevel));
    s_.leadLevel = short(getValue(w, kICGapLeadLevel));
    s_.detourLimit = short(getValue(w, kICGapDetour));
    s_.pitchIndex = short(getValue(w, kICGapPitch));
    s_.dotSmoothing = getState(w, kICGapDotSmoothing) != 0;
    s_.grading = getState(w, kICGapGrading) != 0;
    s_.localContrast = getState(w, kICGapLocalContrast) != 0;
    s_.arrange = getState(w, kICGapArrange) != 0;
    s_.endLeadSplit = getState(w, kICGapEndLeadSplit) != 0;
    s_.includeFillets = getState(w, kICGapIncludeFillets) != 0;
    s_.colourBoost = getState(w, kICGapColourBoost) != 0;
    s_.revision = getState(w, kICGapRevision) != 0;
    s_.arrowTurn = getState(w, kICGapArrowTurn) != 0;
    s_.frameTurn = getState(w, kICGapFrameTurn) != 0;
    s_.checkGapCount = getState(w, kICGapCheckCount) != 0;
    s_.lastGapCount = short(getItemNum(w, kICGapCount));
}

int IC_GAP::setUp() {
    if (!::upDateNewGapLeadStamp(selobj_)) return 0;
    ::upDateNewGapLeadStamp(selobj_);
    // The panel is shared, so the counters and the repeat switch of the previous run are cleared
    // before the new object is shown.
    autoRepeatOnOff_ = false;
    countOfGap_ = 0;
    trials_ = 0;
    s_ = chip::leadGapSettingsOf(selobj_);
    // A shade level out of 0..5 is stored as read.
    obj::set<SInt8>(selobj_, kObjShadeLevel, SInt8(s_.shadeLevel));
    // Taken before the operator can act, because several actions write to the object at once and
    // Cancel needs the earlier values.
    saved_ = chip::leadGapCancelOf(selobj_);
    filletsInside_ = CheckIncudeFilletRect(selobj_, nullptr) != nullptr;
    // The previous object may have left an item disabled, so all tags are enabled first and the
    // exception is applied after that.
    for (SInt32 t = 1; t <= 36; ++t) setEnableItem(_window, t, true);
    // With no fillet rectangle inside, the switch stays usable if it is already on, so that it can
    // still be turned off.
    setEnableItem(_window, kICGapIncludeFillets, filletsInside_ || s_.includeFillets);
    const bool turned = chip::leadGapArrowTurnShown(selobj_);
    setHideItem(_window, kICGapArrowTurn, !turned);
    setHideItem(_window, kICGapFrameTurn, !chip::leadGapFrameTurnShown(selobj_, filletsInside_));
    show();
    return 1;
}

// selobj_ has to be set before setUp(), which works on it, and is cleared again on each failure
// path; ItemHandle() and the trials do nothing while it is null.
bool IC_GAP::open_IC_GAP(OBJ** obj) {
    selobj_ = obj && *obj ? obj : nullptr;
    if (!selobj_ || !_window || setUp() != 1) {
        selobj_ = nullptr;
        return false;
    }
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A plain quit of the loop (code 0) is no answer of the panel's: the panel stays up.
    int code = 0;
    while (code == 0 && _window) code = ui::runModalWindow(*_window, loop_);
    // The run is over: the repeat switch and timer are stopped before the object is let go. The
    // null tests cover a window destroyed during the loop, which ends it with code 0 and so
    // returns false.
    autoRepeatOnOff_ = false;
    if (timer_) timer_->stop();
    if (_window) _window->hide();
    selobj_ = nullptr;
    return code == kICGapOK;
}

bool IC_GAP::windowShouldClose() {
    if (loop_) loop_->exit(kICGapCancel);
    return true;
}

void IC_GAP::ItemHandle(SInt32 tag) {
    if (filling_ || !selobj_) return;
    // Ticks are dealt with before read(), since the trial reads the controls itself. A tick with
    // the switch off or the window hidden is dropped.
    if (tag == 0) {
        if (autoRepeatOnOff_ && _window && _window->isVisible()) tackShortSolAction(0);
        return;
    }
    // Brings s_ up to date for every action below. Settings whose case writes nothing to the
    // object, such as the detour limit and pitch, wait in s_ until OK stores them.
    read();
    switch (tag) {
    case kICGapOK:
        chip::acceptLeadGapSettings(selobj_, s_, filletsInside_);
        (**selobj_).flags |= kFlagOkByPanel;
        if (loop_) loop_->exit(kICGapOK);
        return;
    case kICGapCancel:
        chip::cancelLeadGapSettings(selobj_, saved_);
        if (loop_) loop_->exit(kICGapCancel);
        return;
    // The lead-width filter takes effect in the binarisation trial, so its box shares the gap
    // level's case and runs type 2.
    case kICGapGapLevel:
    case kICGapArrange:
        setItemNum(_window, kICGapGapLevelText, s_.gapLevel);
        tackShortSolAction(2);
        return;
    case kICGapLeadLevel:
        setItemNum(_window, kICGapLeadLevelText, s_.leadLevel);
        tackShortSolAction(1);
        return;
    case kICGapRedraw:
        SysBeep(1);
        tackShortSolAction(5);
        return;
    case kICGapDotSmoothing:
    case kICGapGrading:
    case kICGapLocalContrast:
        // The tag itself is the trial type here: 7 and 8 both run the filters that are switched
        // on, while 6 matches no filter branch and only redraws. Renumbering these tags would
        // change which trial runs.
        tackShortSolAction(tag);
        return;
    case kICGapDetour:
        setItemNSStr(_window, kICGapDetourText,
                     QString::fromStdString(chip::detourLimitText(s_.detourLimit)));
        return;
    case kICGapPitch:
        setItemNSStr(_window, kICGapPitchText,
                     QString::fromStdString(chip::pitchToleranceText(s_.pitchIndex)));
        return;
    case kICGapAutoRepeat:
        // The flag is toggled, not read from the box, so code that changes one must change the
        // other, as show() and a failed count do. Switching off leaves the timer ticking until the
        // panel ends; its ticks are ignored.
        autoRepeatOnOff_ = !autoRepeatOnOff_;
        if (autoRepeatOnOff_ && timer_) timer_->start();
        return;
    case kICGapEndLeadSplit:
        obj::set<SInt16>(selobj_, kObjEndLeadSplit, s_.endLeadSplit ? 60 : 0);
        return;
    case kICGapIncludeFillets:
        if (s_.includeFillets)
            (**selobj_).flags |= kObjFlagGapIncludesFillets;
        else
            (**selobj_).flags &= ~kObjFlagGapIncludesFillets;
        return;
    case kICGapColourBoost:
    case kICGapRevision:
    case kICGapArrowTurn:
    case kICGapFrameTurn: {
        // Four boxes share this case; each maps to one bit of the option word, and only that bit
        // is set or cleared, leaving the others as they are.
        const UInt16 bit = tag == kICGapColourBoost ? kGapOptionColourBoost
                           : tag == kICGapRevision  ? kGapOptionRevision
                           : tag == kICGapArrowTurn ? kGapOptionArrowTurn
                                                    : kGapOptionFrameTurn;
        const bool on = getState(_window, tag) != 0;
        obj::set<UInt16>(selobj_, kObjGapOptions,
                         UInt16(on ? obj::gapOptions(selobj_) | bit : obj::gapOptions(selobj_) & ~bit));
        return;
    }
    case kICGapShadeMenu:
        s_.shadeLevel = short(getPopUpButtonIndex(_window, kICGapShadeMenu));
        setItemNum(_window, kICGapShade, s_.shadeLevel);
        obj::set<SInt8>(selobj_, kObjShadeLevel, SInt8(s_.shadeLevel));
        return;
    case kICGapCheckCount:
        if (s_.checkGapCount) {
            // The trial has to come first because it sets countOfGap_. The number is then put in
            // the field, since the next read() takes lastGapCount from there.
            tackShortSolAction(0);
            setItemNum(_window, kICGapCount, countOfGap_);
        } else {
            setItemNum(_window, kICGapCount, 0);
        }
        return;
    default:
        return;
    }
}

// Works on a copy of the object's area and puts the result back into the live picture. inTrial_ is
// raised and lowered by hand, so a return added in between would block all later trials.
void IC_GAP::tackShortSolAction(int type) {
    if (!selobj_ || !gWorld || inTrial_) return;
    inTrial_ = true;
    ++trials_;
    // A timer tick arrives without a read() in ItemHandle, so the controls are taken here.
    read();
    Rect bounds{}, r{};
    GetPortBounds(gWorld, &bounds);
    const UInt8 item = obj::get<UInt8>(selobj_, kObjKindOfWorld);
    const bool inverted = gHasDOAL && item == kDOALInverted;
    // The object's rectangle is clipped to the live picture: one running from -10 to 40 across is
    // tried on 0 to 40. Without an overlap, or without memory for the copy, nothing is drawn,
    // though the trial is still counted.
    GWorldPtr work = SectRect(&(**selobj_).rect, &bounds, &r) ? workCopy(gWorld, r, inverted) : nullptr;
    if (work) {
        ICLeadGap3 gap;
        PixMapHandle pm = GetGWorldPixMap(work);
        if (type == 0) {
            const short result = chip::previewLeadGaps(work, selobj_, r, s_);
            // A result of -1 ends auto repeat and clears its box, so the timer does not go on
            // repeating a failing count; countOfGap_ keeps its last value.
            if (result == -1) {
                autoRepeatOnOff_ = false;
                setState(_window, kICGapAutoRepeat, 0);
            } else {
                countOfGap_ = s_.lastGapCount;
            }
        } else if (type == 1 || type == 2 || type == 7 || type == 8 || type == 9) {
            // Filtering() is given the object and not s_, so the preview is bracketed by this call
            // and endLeadGapPreview(), which gets the saved values back. Each path in between has
            // to reach the end call.
            const chip::LeadGapPreviewSaved saved = chip::beginLeadGapPreview(selobj_, s_);
            if (type == 1) {
                gap.Filtering(work, selobj_, &r);
            } else if (type == 2 || type == 9) {
                // The second copy is taken afresh from the live picture: it receives the grading
                // and lead filtering, while work receives the level control and the binarisation.
                // wwdIsBlue2 needs both finished. If the copy cannot be made, work is shown
                // unfiltered.
                if (GWorldPtr copy = workCopy(gWorld, r, inverted)) {
                    if (s_.grading) gap.FilteringGrade(GetGWorldPixMap(copy), r);
                    gap.Filtering(copy, selobj_, &r);
                    if (s_.localContrast) ALC4(pm, &r);
                    toBandWhite(pm, &r, kBandMethod, bandPercent(s_.gapLevel), 0, 0, 0);
                    gap.wwdIsBlue2(work, copy, r, s_.arrange);
                    DisposeGWorld(copy);
                }
            } else {
                if (s_.grading) gap.FilteringGrade(pm, r);
                if (s_.localContrast) ALC4(pm, &r);
            }
            chip::endLeadGapPreview(selobj_, saved);
        }
        // The trial is shown over the object's place in the live view.
        CopyBits(icGapBits(work), icGapBits(gWorld), &r, &r, srcCopy, nullptr);
        gWorld2gMainWin(gWorld);
        DisposeGWorld(work);
    }
    inTrial_ = false;
}

Boolean Open_IC_GAP(OBJ** obj) {
    IC_GAP* panel = IC_GAP::defaultObject();
    // window() is null when the panel was made without an application, and also once its window
    // has been destroyed.
    if (!panel->window()) return false;
    return panel->open_IC_GAP(obj);
}

} // namespace q7n::params
