/*
 * Builds the calibration dialog and its meter, and turns control events into camera, lamp and
 * preference changes. A button goes through myAction to HandleItemHit, a slider through
 * sliderAction, and a 100 ms timer repaints the meter, which measures the live world while it
 * paints. Opening runs from Open_FWCalibVuzo, which makes the controller if needed, to setUp and
 * then to the timer and the window. state_ carries the set being edited, the standard gain and the
 * busy item between these calls, while loading_ keeps values written by code from counting as
 * slider moves.
 */
#include "calibration/panels/fw_calib_vuzo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <string>

#include "calibration/panels/closing_dialog.h"
#include "calibration/panels/input_num_vuzo.h"
#include "calibration/panels/video_set_vuzo.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/cl_emulation.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/fhd_ctl_api.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/panels/kpdf_debug_window.h"
#include "camera/up_down_cam.h"
#include "camera/vd_video.h"
#include "checks/color/channel_pick.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/run/run_arming.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/message_window.h"
#include "ui/panels/tm_utility.h"

namespace q7n::calibration {

namespace {

constexpr const char* kFWCalibTable = "FWCalibVuzo";
// The gain-over warning: message 31 of list 138.
constexpr short kGainOverList = 138, kGainOverIndex = 31;

// Set by the constructor and cleared by the destructor; it is the one handle on the controller
// that Open_FWCalibVuzo allocates and disposeFWCalibVuzo deletes.
FWCalibVuzo* gFWCalibVuzo = nullptr;

QString fwCalibText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kFWCalibTable));
}

} // namespace

// --- meter view ----------------------------------------------------------------------------------

CalibMeterView::CalibMeterView(QWidget* parent) : QWidget(parent) {
    setObjectName("CalibMeterView");
    setMouseTracking(true);
    setFixedSize(180, 140);
}

void CalibMeterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // With no live world there is nothing to measure: the view stays black and the hover item
    // keeps its last value.
    if (gWorld == nullptr) return;
    // Measuring is part of painting, so all the needles below come from one and the same
    // measurement.
    meter_.getRGB_HSL();
    p.setRenderHint(QPainter::Antialiasing);
    // Only the red, green and blue needles carry an offset; hue, saturation and lightness pass 0.
    auto needle = [&p](const MeterDial& d, float level, float offset) {
        const float shown = meterNeedleLevel(level, offset);
        const MeterPoint end = meterNeedleEnd(d.cx, d.cy, d.length, shown);
        p.drawLine(QPointF(d.cx, d.cy), QPointF(end.x, end.y));
    };
    p.setPen(QPen(Qt::white, 1));
    needle(kMeterRed, meter_._red, meter_.offsetR);
    needle(kMeterGreen, meter_._green, meter_.offsetG);
    needle(kMeterBlue, meter_._blue, meter_.offsetB);
    needle(kMeterHue, meter_._hue, 0);
    needle(kMeterSaturation, meter_._saturation, 0);
    // A target mark set by doCalib turns the lightness needle blue and puts a red dot at the
    // target on the dial; at 0 the needle keeps the white pen.
    if (meter_._fwGainIndex != 0) {
        p.setPen(QPen(Qt::blue, 1));
        needle(kMeterLightness, meter_._lightness, 0);
        const MeterPoint dot = meterNeedleEnd(kMeterTarget.cx, kMeterTarget.cy, kMeterTarget.length,
                                              double(meter_._fwGainIndex));
        p.setBrush(Qt::red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(dot.x, dot.y), 1.0, 1.0);
    } else {
        needle(kMeterLightness, meter_._lightness, 0);
    }
    // The position is asked of the cursor, not taken from a mouse event, so each timer repaint
    // brings the hover box up to date.
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    meter_.calibItemPart = meter_.hoverBox(mouse.x(), mouse.y(), gMMCBIs198_RGB != 0);
    if (meter_.calibItemPart != 0) {
        // hoverBox counts from 1 and answers 0 for no box, so item 1 is kMeterBoxes[0].
        const Rect& b = kMeterBoxes[meter_.calibItemPart - 1];
        // The target dot may have left a red brush behind, which would fill the box.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::yellow, 2));
        p.drawRoundedRect(QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top), 4, 4);
    }
}

void CalibMeterView::mousePressEvent(QMouseEvent* event) {
    meter_.mouseDown();
    event->accept();
}

void CalibMeterView::mouseReleaseEvent(QMouseEvent* event) {
    const int item = meter_.clickItem();
    // Cleared only after clickItem has been read, and before the command runs, so the command
    // starts with no click pending.
    meter_.calibItemPartClick = 0;
    event->accept();
    if (item != 0 && getFWCalibVuzo() != nullptr) getFWCalibVuzo()->HandleItemHit(short(item));
}

// --- panel ---------------------------------------------------------------------------------------

FWCalibVuzo::FWCalibVuzo() {
    gFWCalibVuzo = this;
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kFWCalibTable);
    dialog->setWindowTitle(fwCalibText("Camera Calibration"));
    dialog->setWindowFlag(Qt::Tool);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->resize(kFWCalibWidth, kFWCalibMinHeight);
    // The close box thus stops the timer and clears gFWCalibOpened just as OK does, but without
    // the OK job.
    dialog->closed = [this] { close(); };

    view_ = new CalibMeterView(dialog.get());
    view_->move(10, 10);

    auto button = [&](int tag, const char* title, int x, int y) {
        auto* b = new QPushButton(fwCalibText(title), dialog.get());
        b->setProperty("tag", tag);
        b->setGeometry(x, y, 110, 26);
        // The tag is the only thing a click passes on, so a new button needs a case in
        // HandleItemHit. The dialog is the context object, which ends the connection when the
        // dialog is destroyed.
        QObject::connect(b, &QPushButton::clicked, dialog.get(), [this, tag] { myAction(tag); });
        return b;
    };
    auto slider = [&](int tag, int y) {
        auto* s = new QSlider(Qt::Horizontal, dialog.get());
        s->setProperty("tag", tag);
        s->setGeometry(200, y, 150, 22);
        QObject::connect(s, &QSlider::valueChanged, dialog.get(), [this, tag](int v) {
            // valueChanged also fires when code changes the value; loading_ tells those changes
            // from the operator's.
            if (!loading_) sliderAction(tag, v);
        });
        return s;
    };
    slider(kFWCalibGain, 20);
    slider(kFWCalibWhite, 50);
    slider(kFWCalibBlack, 80);
    button(8, "Video", 200, 110);
    button(9, "Position", 200, 140);
    button(10, "Info", 10, 160);
    button(13, "Auto Lightness", 10, 190);
    button(14, "White Balance", 130, 190);
    auto* shutter = new QComboBox(dialog.get());
    shutter->setProperty("tag", 15);
    shutter->setGeometry(10, 225, 110, 26);
    slider(kFWCalibSideLamp, 260);
    auto* peer = new QSlider(Qt::Horizontal, dialog.get());
    peer->setProperty("tag", kFWCalibSideLampPeer);
    peer->setGeometry(200, 290, 150, 22);
    auto* set = button(kFWCalibTempSet, "Sets", 10, 290);
    set->setToolTip(fwCalibText("Camera special setting"));
    button(kFWCalibTiming, "Timing", 10, 320);
    button(21, "Review", 130, 320);
    button(kFWCalibOK, "OK", 240, 350);
    button(kFWCalibAuto, "Auto Calibration", 10, 385);

    timer_ = new QTimer(dialog.get());
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, dialog.get(), [this] { timerLoop(); });
    // The controls and the timer are children of the dialog, so window_ owns them all; view_ and
    // timer_ are plain pointers that last as long as it does.
    window_ = std::move(dialog);
}

FWCalibVuzo::~FWCalibVuzo() {
    // The test keeps the destruction of one controller from clearing the pointer to another made
    // after it.
    if (gFWCalibVuzo == this) gFWCalibVuzo = nullptr;
    gFWCalibOpened = false;
}

bool FWCalibVuzo::isVisible() const {
    return window_ && window_->isVisible();
}

// Feeds the OK job. If the lookup finds no slider, the struct's defaults are returned; the
// const_cast serves the lookup alone and nothing is changed here.
FWCalibSlider FWCalibVuzo::gainSlider() const {
    FWCalibSlider s;
    if (auto* g = qobject_cast<QSlider*>(
            const_cast<FWCalibVuzo*>(this)->searchTagID(window_.get(), kFWCalibGain))) {
        s.min = g->minimum();
        s.max = g->maximum();
        s.value = g->value();
    }
    return s;
}

int FWCalibVuzo::open_FWCalibVuzo(int mode) {
    // Stored before setUp, which reads it to decide which controls are enabled.
    state_.autoCalib = mode;
    setUp();
    timer_->start();
    window_->show();
    window_->raise();
    window_->setFocus();
    gFWCalibOpened = true;
    return 1;
}

int FWCalibVuzo::setUp() {
    QWidget* w = window_.get();
    // The autoCalib tests in this method come after the reset, so the mode just stored counts only
    // as long as reset leaves that field alone.
    state_.reset();
    if (state_.autoCalib == 0)
        for (int tag = 2; tag <= 20; ++tag) setEnableItem(w, tag, true);

    // World, side lamp, colour choice and zoom get fixed starting values, so that the first
    // measurement does not depend on what was in use before the opening.
    SwitchWorld(UInt8(0));
    calibSideLampOff();
    SetRorGorBForCalib(kNoRorGorBForCalib);
    camera::DZoom2(0);

    CalibMeter& meter = view_->meter();
    const bool adjustable = adjustableCamera();
    if (adjustable) {
        w->resize(w->width(), gHasDOAL ? kFWCalibMaxHeight : kFWCalibMinHeight);
        view_->setFWType(1);
    } else {
        // The window ends where the automatic part begins.
        if (auto* item3 = qobject_cast<QWidget*>(searchTagID(w, kFWCalibAuto)))
            w->resize(w->width(), item3->geometry().top());
        // The button's top is 385, so the window is now 385 high and the button lies just past its
        // edge; disabling it also keeps keyboard focus off it.
        setEnableItem(w, kFWCalibAuto, false);
        view_->setFWType(0);
    }
    meter._ratio = CMMCB::singleton->hasUVSideLighting() ? 0.25f : 1.0f;

    if (adjustable) {
        // Held until all sliders are ready. Without it, setting the side-lamp slider, for one,
        // would run sliderAction, switch the lamp on and write the preference.
        loading_ = true;
        // OK stays off until ActivateOkButton is called after a change.
        setEnableItem(w, kFWCalibOK, false);
        // The gain in force at opening becomes the standard one; SetTempGainMenu returns to it
        // when the standard set is chosen again.
        state_.stdGain = short(gVideo->getVDRealGain());
        long min = 0, max = 0;
        gVideo->getMinMaxValue(kRegGainInquiry, &min, &max);
        // The range must come first: a slider cuts a value to its current range, so 200 set on a
        // new slider (0 to 99) would stay at 99.
        auto range = [&](int tag, int lo, int hi, int value) {
            if (auto* s = qobject_cast<QSlider*>(searchTagID(w, tag))) {
                s->setRange(lo, hi);
                s->setValue(value);
            }
        };
        range(kFWCalibGain, int(min), int(max), state_.stdGain);
        // Sets the same value again for the sake of the tool tip, which the helper above does not
        // touch.
        setSliderValue(kFWCalibGain, state_.stdGain);
        if (isPCIVideo == 2) {
            UInt16 white = 0, black = 0;
            FWEM_getVDWhiteReal(&white);
            FWEM_getVDBlackReal(&black);
            range(kFWCalibWhite, 0, 83, white);
            range(kFWCalibBlack, 0, 83, black);
        } else {
            UInt16 white = 0, black = 0;
            gVideo->getVDWhite(&white);
            gVideo->getVDBlack(&black);
            // On this path the levels are 16-bit and the slider shows the high byte: 32768 gives
            // 128, and anything below 256 shows as 1. On the path above they pass unscaled, 0 to
            // 83.
            range(kFWCalibWhite, 1, 255, white >> 8);
            range(kFWCalibBlack, 1, 255, black >> 8);
        }
        // The 0x2 bit of the board version chooses the finer scale. On the coarse one a stored
        // level of 200 shows as 15, while the preference stays as it is because loading_ is set.
        range(kFWCalibSideLamp, 0, (GetMMCBVersion() & 0x2) ? 255 : 15,
              prefs::read<SInt32>(kPrefSideLampLevel));
        // Both side-lamp sliders wait for ActivateOkButton, which enables them only on machines
        // that qualify.
        setEnableItem(w, kFWCalibSideLamp, false);
        setEnableItem(w, kFWCalibSideLampPeer, false);
        // Sets are numbered 1 to 8, so entry 0 is not used. The set button is enabled only if at
        // least one set has a count.
        long counts[9] = {};
        CountFwTempGainObj(counts);
        bool used = false;
        for (int i = 1; i <= 8; ++i) {
            state_.useN[std::size_t(i)] = counts[i];
            used = used || counts[i] != 0;
        }
        setEnableItem(w, kFWCalibTempSet, used);
        if (gMMCBIs198_RGB)
            for (int tag : {kFWCalibGain, kFWCalibWhite, kFWCalibBlack, kFWCalibSideLamp})
                setEnableItem(w, tag, false);
        loading_ = false;
    }
    // Comes last so that automatic mode overrides whatever was enabled above; tag 21 lies outside
    // the range and is left alone.
    if (state_.autoCalib != 0)
        for (int tag = 2; tag <= 20; ++tag) setEnableItem(w, tag, false);
    return 1;
}

void FWCalibVuzo::close() {
    timer_->stop();
    window_->hide();
    gFWCalibOpened = false;
}

void FWCalibVuzo::myAction(int tag) {
    // HandleItemHit answers 1 only for OK. The okClick test also closes the panel if OK was
    // recorded during another item's command, whose own result is 0.
    if (HandleItemHit(short(tag)) == 1 || state_.okClick) {
        okJob();
        close();
    }
}

void FWCalibVuzo::okJob() {
    const GainCheck check = state_.okJob(gainSlider());
    // Any result other than Over and Within leaves the message window as it is.
    if (check == GainCheck::Over)
        ui::OpenWarningMessage(getCStrings(kGainOverList, kGainOverIndex));
    else if (check == GainCheck::Within)
        ui::CloseWarningMessage();
}

// Gain, white and black go to the camera, then flush, capture and redraw follow in that order: the
// meter reads the world while drawing, so drawing first would show the levels from before the
// move. The side lamp only redraws.
void FWCalibVuzo::sliderAction(int tag, double value) {
    // Lives until the method returns, so it also covers the early returns in the switch.
    const CalibIdleHold hold;
    const long v = std::lround(value);
    if (auto* s = qobject_cast<QWidget*>(searchTagID(window_.get(), tag))) s->setToolTip(QString::number(v));
    QWidget* w = window_.get();
    auto sliderValue = [&](int t) { return std::lround(getValue(w, t)); };
    switch (tag) {
    case kFWCalibGain:
        if (gVideo) gVideo->setVDRealGain(v);
        ActivateOkButton();
        break;
    case kFWCalibWhite:
    case kFWCalibBlack: {
        // White and black are sent as a pair: the moved one comes from the event, the other from
        // its slider.
        const long white = tag == kFWCalibWhite ? v : sliderValue(kFWCalibWhite);
        const long black = tag == kFWCalibBlack ? v : sliderValue(kFWCalibBlack);
        if (isPCIVideo == 2) {
            FWEM_setVDWhiteReal(UInt16(white));
            FWEM_setVDBlackReal(UInt16(black));
        } else if (gVideo) {
            // Reverses the high-byte display of setUp: 128 becomes 32768. The low byte is lost, so
            // a camera level of 33000, shown as 128, is sent back as 32768.
            UInt16 wv = UInt16(white * 256), bv = UInt16(black * 256);
            if (tag == kFWCalibWhite) {
                gVideo->setVDWhite(&wv);
                gVideo->setVDBlack(&bv);
            } else {
                gVideo->setVDBlack(&bv);
                gVideo->setVDWhite(&wv);
            }
        }
        ActivateOkButton();
        break;
    }
    case kFWCalibSideLamp:
        // Moving the slider lights a dark lamp first, so that the level can be seen on the meter.
        if (machine::getSideLampOnOff() == 0) machine::setSideLamp(1);
        // Stored at once, without waiting for OK.
        prefs::write<SInt32>(kPrefSideLampLevel, SInt32(v));
        machine::setSideLampLevel(v);
        Draw();
        return;
    default:
        return;
    }
    if (gVideo) gVideo->flushVDBuffer();
    capture();
    Draw();
}

void FWCalibVuzo::ActivateOkButton() {
    // While a user set is being edited, OK belongs to the standard set and must stay disabled.
    if (state_.fwGainIndex != 0) return;
    QWidget* w = window_.get();
    setEnableItem(w, kFWCalibOK, true);
    if (!gMMCBIs198_RGB && !CMMCB::singleton->hasUVSideLighting() && gHasSideLamp) {
        setEnableItem(w, kFWCalibSideLamp, true);
        setEnableItem(w, kFWCalibSideLampPeer, true);
    }
}

// Handles the gain slider only and ignores other tags. Unlike the two-argument setValue it does
// not raise loading_, so a valueChanged it causes outside setUp is handled like an operator's
// move.
void FWCalibVuzo::setSliderValue(int tag, double value) {
    if (tag != kFWCalibGain) return;
    QWidget* w = window_.get();
    setValue(w, tag, value);
    if (auto* s = qobject_cast<QWidget*>(searchTagID(w, tag)))
        s->setToolTip(QString::number(std::lround(value)));
}

void FWCalibVuzo::timerLoop() {
    // A tick is skipped while a mouse button is down; during a slider drag sliderAction does the
    // redrawing.
    if (!isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    if (machine::getSideLampOnOff() > 0) {
        SetRorGorBForCalib(kNoRorGorBForCalib);
        const long set = GetUserTempGainNumber();
        // The lamp is left alone only when the user set in force has a side-lamp level of its own;
        // set 0, or a set whose sideLamp is 0, leads to calibSideLampOff.
        if (set == 0 || userTempGain(int(set)).sideLamp == 0) calibSideLampOff();
    }
    Draw();
}

void FWCalibVuzo::Draw() {
    // repaint paints before it returns, where update would only queue it, so the readings are
    // fresh for the caller. A hidden view is not painted and so not measured.
    view_->repaint();
}

// Measures directly, without painting, so it does not depend on the window being visible. The
// result is on the scale of a set's lightness, 256 times the meter's; a target of 32768 gives the
// mark 128.
float FWCalibVuzo::doCalib() {
    CalibMeter& meter = view_->meter();
    meter._fwGainIndex = 0;
    if (state_.fwGainIndex != 0 && state_.fwGainIndexLightness != 0)
        meter._fwGainIndex = state_.fwGainIndexLightness / 256;
    meter.getRGB_HSL();
    return meter._lightness * 256.0f;
}

// --- what the loops ask of the panel -------------------------------------------------------------

CalibMeter& FWCalibVuzo::calibMeter() {
    return view_->meter();
}

void FWCalibVuzo::showScreen() {
    // While a scheduled calibration runs the frames stay off the main window.
    if (!cantScreenBack) gWorld2gMainWin(nullptr);
}

void FWCalibVuzo::setValue(int tag, double value) {
    // A value shown by the loops is not the operator's move: no slider action.
    const bool keep = loading_;
    loading_ = true;
    ui::MyDITL::setValue(window_.get(), tag, value);
    // Put back rather than cleared, so a call made while loading is already on does not end it
    // early.
    loading_ = keep;
}

double FWCalibVuzo::sliderValue(int tag) {
    return getValue(window_.get(), tag);
}

long FWCalibVuzo::useN(int n) {
    // Any number outside 1 to 8 gives 0, including 0, the standard set.
    return n >= 1 && n <= 8 ? state_.useN[std::size_t(n)] : 0;
}

long FWCalibVuzo::openSheetWindow(const std::string& message) {
    long number = 0;
    if (inputNumVuzoWithTitle(&number, message.c_str()) != 1) return -1;
    // Negative entries become 0, so that a typed -5 is not taken for the -1 of a dismissed sheet.
    return std::max(number, 0L);
}

void FWCalibVuzo::stopTimer() {
    // Only open_FWCalibVuzo starts the timer again.
    timer_->stop();
}

// --- item commands -------------------------------------------------------------------------------

namespace {

// The standard set's shutter menu, by entry number from 1.
constexpr const char* kShutterEntries[] = {"(1/2",    "(1/4",  "(1/8",   "1/15",   "1/30",   "1/125",
                                           "1/250",   "1/500", "1/750",  "1/1000", "1/2000", "1/4000",
                                           "1/10000", "-",     "Custom", "-",      "Wait"};
// Numbers count every entry from 1, the "-" ones included: "Custom" is at index 14 and "Wait" at
// index 16. Adding an entry before them shifts both.
constexpr short kShutterCustom = 15, kShutterWait = 17;
// Items a user set being edited leaves to the standard set.
constexpr int kStandardSetItems[] = {kFWCalibOK, kFWCalibAuto, kFWCalibWhite, kFWCalibBlack, 8};

bool path8or16() {
    return isPCIVideo == 8 || isPCIVideo == 16;
}

} // namespace

short FWCalibVuzo::HandleItemHit(short item) {
    // Tested here as well because a click on a meter box calls this method directly, without a
    // button that could be disabled.
    if (gMMCBIs198_RGB && (item == 13 || item == 14)) return 0;
    if (item < 2 || item > 21) return 0;
    for (short slider : {5, 6, 7, 11, 12, 16, 17, 18})
        if (item == slider) return 0;
    const CalibIdleHold hold;
    // Records which of the three automatic commands is running. The reset at the end is shared, so
    // the cases leave by break; a return inside one would leave busy set.
    if (item == kFWCalibAuto || item == 13 || item == 14) state_.busy = item;
    const bool userSet = state_.fwGainIndex >= 1 && state_.fwGainIndex <= 8;
    short result = 0;
    switch (item) {
    case kFWCalibOK:
        state_.okClick = true;
        if (isPCIVideo == 8) HS_switchNeutralLightness(0);
        result = 1;
        break;
    case kFWCalibAuto:
        gShutterSpeed2 = 0;
        // The preference byte can hold up to 255; 40, for instance, is taken as 30.
        gShutterBegin = std::clamp<SInt32>(prefs::read<UInt8>(kPrefFWShutterWait), 0, 30);
        // Covers the camera's move as well as the loops, and is cleared before OK is enabled.
        state_.nowAutoCalib = true;
        moveUpDownCamCalibrationPosition();
        FWAutoCalib();
        state_.nowAutoCalib = false;
        ActivateOkButton();
        break;
    case 4:
        virtualSheetMenu();
        break;
    case 8:
        videoSettings();
        break;
    case 9:
        gotoCalib(nullptr);
        break;
    case 13:
        // A user set without a target lightness gives the search nothing to aim at.
        if (userSet && state_.fwGainIndexLightness == 0) break;
        SetCursor(*GetCursor(watchCursor));
        if (userSet) {
            TempGain set = userTempGain(state_.fwGainIndex);
            // The search starts from the set's stored gain, and its result goes back into that
            // set, not into the standard gain.
            set.gain = AutoLightness(state_.fwGainIndexLightness, short(set.gain));
            storeUserTempGain(state_.fwGainIndex, set);
        } else {
            AutoLightness();
        }
        InitCursor();
        break;
    case 14:
        // For a user set, white balance runs only with the key held that videoSettings calls
        // option.
        if (userSet && !ui::CGKey(4)) break;
        SetCursor(*GetCursor(watchCursor));
        AutoWhiteBarance(GetSampleSaturation() >= 21846);
        InitCursor();
        break;
    case 15:
        shutterMenu();
        break;
    case kFWCalibTempSet:
        SetTempGainMenu();
        break;
    case kFWCalibTiming:
        if (gHasDOAL) {
            RenewDOALCaptureCount();
            MainSideCamera_CaptureTimingCalibration();
        }
        // Without DOAL the item asks for the overlay review, which this machine does not have.
        break;
    default:
        // The overlay review (21) and the image information (10) open nothing here.
        break;
    }
    state_.busy = 0;
    return result;
}

void FWCalibVuzo::shutterMenu() {
    QStringList entries;
    for (const char* e : kShutterEntries) entries << QString::fromUtf8(e);
    if (const SInt32 custom = prefs::read<SInt32>(kPrefFWCustomShutter); custom != 0)
        entries[kShutterCustom - 1] = QString("Custom %1").arg(custom);
    if (const UInt8 wait = prefs::read<UInt8>(kPrefFWShutterWait); wait != 0)
        entries[kShutterWait - 1] = QString("Wait %1").arg(wait);
    const short before = state_.shutterValue;
    // The mark counts from 0 but the answer from 1: a shutterValue of 6 marks index 5, "1/125".
    const SInt32 chosen = doPopUpMenuVuzo(window_.get(), entries, state_.shutterValue - 1);
    if (gVideo != nullptr && chosen > 0) {
        state_.shutterValue = short(chosen);
        // shutterValue already holds the new entry here; a refusal, such as a cancelled custom
        // number or the wait entry, puts the old one back so the menu mark stays true to the
        // camera.
        if (GetCustomShutterItem(short(chosen)))
            gVideo->SetShutter(chosen);
        else
            state_.shutterValue = before;
    }
    ActivateOkButton();
}

bool FWCalibVuzo::GetCustomShutterItem(short entry) {
    // For other cameras nothing is asked and each entry goes to the camera by its number.
    if (!rowShutterCamera()) return true;
    if (entry == kShutterCustom) {
        long number = prefs::read<SInt32>(kPrefFWCustomShutter);
        if (inputNumVuzo(&number) != 1) return false;
        // A custom 5000 stays on paths 8 and 16 but becomes 2000 elsewhere; 10 becomes 30 on both.
        number = std::min(std::max(number, 30L), path8or16() ? 10000L : 2000L);
        prefs::write<SInt32>(kPrefFWCustomShutter, SInt32(number));
        return true;
    }
    if (entry == kShutterWait) {
        long number = prefs::read<UInt8>(kPrefFWShutterWait);
        if (inputNumVuzo(&number) == 1) {
            // Clamped before narrowing: 300 is stored as 30, whereas a bare conversion to a byte
            // would make it 44.
            prefs::write<UInt8>(kPrefFWShutterWait, UInt8(std::clamp(number, 0L, 30L)));
            gShutterSpeed2 = 0;
        }
        // The wait is a setting of the search, never a shutter of the camera.
        return false;
    }
    return true;
}

void FWCalibVuzo::virtualSheetMenu() {
    if (!rowShutterCamera() || !ui::CGKey(8)) return;
    QStringList entries{QStringLiteral("virtual sheet 100%")};
    for (long offset : {kPrefFWVirtualSheet1, kPrefFWVirtualSheet2, kPrefFWVirtualSheet3})
        entries << QString("virtual sheet %1%").arg(prefs::read<SInt32>(offset));
    const long rowShutters[] = {kPrefRowShutter, kPrefFWShutterRowSpeed1, kPrefFWShutterRowSpeed2,
                                kPrefFWShutterRowSpeed3};
    for (int i = 0; i < 4; ++i)
        entries << QString("RowShutter%1 %2").arg(i).arg(prefs::read<SInt32>(rowShutters[i]));
    // The sheet level is 0 while the menu is open. Entry 1 leaves it so, entries 2 to 4 put a
    // stored level in force, and entries 5 to 8 restore the level kept here, since they change
    // only the row shutter.
    const SInt32 kept = gShutterSpeedTempSheet;
    gShutterSpeedTempSheet = 0;
    const SInt32 chosen = doPopUpMenuVuzo(window_.get(), entries, -1);
    // A sheet level asked for, shown at `asking` meanwhile, kept within its limits.
    auto sheet = [](long offset, SInt32 asking, long lo, long hi) {
        gShutterSpeedTempSheet = asking;
        long number = prefs::read<SInt32>(offset);
        if (inputNumVuzo(&number) == 1) prefs::write<SInt32>(offset, SInt32(std::clamp(number, lo, hi)));
        // Read back from the preference, so a cancelled number replaces the `asking` level with
        // the stored one, and an accepted 250 for the first sheet takes effect as 200.
        gShutterSpeedTempSheet = prefs::read<SInt32>(offset);
    };
    switch (chosen) {
    case 2:
        sheet(kPrefFWVirtualSheet1, 150, 100, 200);
        break;
    case 3:
        sheet(kPrefFWVirtualSheet2, 200, 150, 250);
        break;
    case 4:
        sheet(kPrefFWVirtualSheet3, 0, 50, 100);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        gShutterSpeedTempSheet = kept;
        // Entries 5 to 8 map to indexes 0 to 3 of rowShutters, so both lists must keep the same
        // order.
        if (gVideo != nullptr) gVideo->SetRowShutter(prefs::read<SInt32>(rowShutters[chosen - 5]));
        break;
    default:
        break;
    }
}

void FWCalibVuzo::videoSettings() {
    const bool option = ui::CGKey(4);
    int debugKind = gMMCBIs198 && gMMCBIsCLdeLED ? 1 : 0;
    // Comes after the board test and overrides it, so these paths get kind 2 even where the board
    // alone would give 1.
    if (isPCIVideo == 4 || path8or16()) debugKind = 2;
    if (debugKind != 0 && option) {
        if (path8or16())
            Open_HS_FHDctl_Win(nullptr);
        else
            Open_KPDF140Debug_Win(debugKind == 2 ? "KPDF140" : "KP_FD32F");
        return;
    }
    if (option && isUSB3Video != 0) return;
    // An IIDC camera gets SGSetting whatever the version; for the others both the video kind and
    // the version decide.
    const bool grabberDialog = (isFWVideo != 3 && isFWVideo != 4 && gQTVersion < 0x6008000) ||
                               (gVideo != nullptr && gVideo->isIIDCCamera());
    if (grabberDialog)
        SGSetting();
    else
        Open_VideoSetVuzo();
    ActivateOkButton();
}

short FWCalibVuzo::SetTempGainMenu() {
    long counts[9] = {};
    CountFwTempGainObj(counts);
    // Counted afresh at each menu, so the entries follow objects added or removed since the
    // opening.
    for (int n = 1; n <= 8; ++n) state_.useN[std::size_t(n)] = counts[n];
    QStringList entries{QString::fromUtf8("標準")};
    for (int n = 1; n <= 8; ++n) {
        const TempGain set = userTempGain(n);
        const std::string name = config::customSetName(std::size_t(n - 1));
        QString text = QString::fromStdString(name);
        if (state_.showvalue) text = QString::asprintf("%s (%05u)", name.c_str(), unsigned(set.mylightness));
        entries << (state_.useN[std::size_t(n)] != 0 ? text : "(" + text);
    }
    entries << "-" << fwCalibText(state_.showvalue ? "Non-display value" : "Display value");
    const SInt32 chosen = doPopUpMenuVuzo(window_.get(), entries, state_.fwGainIndex);
    // Entry 1 is the standard set, 2 to 9 are the user sets 1 to 8, 10 is the separator and 11
    // switches the display of values.
    if (chosen <= 0 || chosen == 10) return short(chosen);
    if (chosen == 11) {
        state_.showvalue = !state_.showvalue;
        return short(chosen);
    }
    QWidget* w = window_.get();
    // Before the switch, the set being left keeps what was adjusted: the camera's gain if it has a
    // target lightness, otherwise the current lightness. This must happen while fwGainIndex still
    // names the old set.
    if (state_.fwGainIndex >= 1 && state_.fwGainIndex <= 8) {
        TempGain edited = userTempGain(state_.fwGainIndex);
        if (state_.fwGainIndexLightness != 0) {
            if (gVideo != nullptr) edited.gain = SInt32(gVideo->getVDRealGain());
        } else {
            edited.mylightness = state_.fwGainCurrentLightness;
        }
        storeUserTempGain(state_.fwGainIndex, edited);
    }
    // Entry 4 therefore means set 3, and entry 1 gives 0, the standard set.
    state_.fwGainIndex = short(chosen - 1);
    if (state_.fwGainIndex == 0) {
        for (int tag : kStandardSetItems) setEnableItem(w, tag, true);
        // Sent directly because a slider reports only a changed value; if it already stood at
        // stdGain, the camera would not hear of it.
        if (gVideo != nullptr) gVideo->setVDRealGain(state_.stdGain);
        setSliderValue(kFWCalibGain, state_.stdGain);
        state_.fwGainIndexLightness = state_.fwGainCurrentLightness = 0;
    } else {
        for (int tag : kStandardSetItems) setEnableItem(w, tag, false);
        const TempGain set = userTempGain(state_.fwGainIndex);
        setSliderValue(kFWCalibGain, set.gain);
        state_.fwGainIndexLightness = state_.fwGainCurrentLightness = set.mylightness;
    }
    SetTempCalibrate(state_.fwGainIndex);
    SetLampIcon(kFWCalibTempSet, state_.fwGainIndex);
    // Needs the new index and target lightness, from which it derives the mark on the meter.
    doCalib();
    return short(chosen);
}

// --- entry points --------------------------------------------------------------------------------

FWCalibVuzo* getFWCalibVuzo() {
    return gFWCalibVuzo;
}

int Open_FWCalibVuzo(int mode) {
    if (isFWVideo != 0 && gVideo != nullptr) {
        // Must precede the opening: setUp reads the gain back from the camera and keeps it as the
        // standard gain.
        gVideo->setVDRealGain(prefs::read<UInt16>(kPrefCameraGain));
        gVideo->getVDRealGain();
    }
    if (gFWCalibVuzo == nullptr) {
        // Widgets cannot be made without an application object, so the opening is refused with 0.
        if (QApplication::instance() == nullptr) return 0;
        // The constructor stores the pointer in gFWCalibVuzo, so the result need not be kept here.
        new FWCalibVuzo();
    }
    return gFWCalibVuzo->open_FWCalibVuzo(mode);
}

FWCalibVuzo* IsOpenedFWCalib() {
    return gFWCalibVuzo != nullptr && gFWCalibVuzo->isVisible() ? gFWCalibVuzo : nullptr;
}

void Calibrate(WindowRef, Rect*) {
    if (!adjustableCamera()) {
        Open_FWCalibVuzo(0);
        return;
    }
    // Opening again would run setUp and reset the state, losing the choice of the set being
    // edited.
    if (IsOpenedFWCalib() == nullptr) Open_FWCalibVuzo(0);
}

void DrawFWCalib() {
    if (FWCalibVuzo* panel = IsOpenedFWCalib()) panel->Draw();
}

int DrawFWCalib2() {
    if (gFWCalibVuzo == nullptr) return 0;
    if (gFWCalibVuzo->isVisible()) gFWCalibVuzo->Draw();
    return 1;
}

void disposeFWCalibVuzo() {
    // The destructor clears the pointer and deleting null does nothing, so a repeated call is
    // harmless and the next opening makes a new controller.
    delete gFWCalibVuzo;
}

} // namespace q7n::calibration
