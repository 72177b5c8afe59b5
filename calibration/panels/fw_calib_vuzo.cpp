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
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/cl_emulation.h"
#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "checks/color/channel_pick.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/run/run_arming.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/events.h"
#include "ui/message_window.h"
#include "ui/panels/tm_utility.h"

namespace q7n::calibration {

namespace {

constexpr const char* kFWCalibTable = "FWCalibVuzo";
// The gain-over warning: message 31 of list 138.
constexpr short kGainOverList = 138, kGainOverIndex = 31;

FWCalibVuzo* gFWCalibVuzo = nullptr;

QString fwCalibText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kFWCalibTable));
}

// A FireWire or IIDC camera is fitted and open: the panel adjusts it.
bool adjustableCamera() {
    return gVideo != nullptr && (isFWVideo != 0 || isIIDC != 0);
}

// The idle step held for a scope, never left below zero.
struct PanelIdleHold {
    PanelIdleHold() { ++full_block_timer_idle; }
    ~PanelIdleHold() {
        if (full_block_timer_idle > 0) --full_block_timer_idle;
    }
    PanelIdleHold(const PanelIdleHold&) = delete;
    PanelIdleHold& operator=(const PanelIdleHold&) = delete;
};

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
    if (gWorld == nullptr) return;
    meter_.getRGB_HSL();
    p.setRenderHint(QPainter::Antialiasing);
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
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    meter_.calibItemPart = meter_.hoverBox(mouse.x(), mouse.y(), gMMCBIs198_RGB != 0);
    if (meter_.calibItemPart != 0) {
        const Rect& b = kMeterBoxes[meter_.calibItemPart - 1];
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
    meter_.calibItemPartClick = 0;
    // The panel's item commands for these items are not part of this window yet; the click is
    // taken so that it does not reach the main window.
    (void)item;
    event->accept();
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
    dialog->closed = [this] { close(); };

    view_ = new CalibMeterView(dialog.get());
    view_->move(10, 10);

    auto button = [&](int tag, const char* title, int x, int y) {
        auto* b = new QPushButton(fwCalibText(title), dialog.get());
        b->setProperty("tag", tag);
        b->setGeometry(x, y, 110, 26);
        QObject::connect(b, &QPushButton::clicked, dialog.get(), [this, tag] { myAction(tag); });
        return b;
    };
    auto slider = [&](int tag, int y) {
        auto* s = new QSlider(Qt::Horizontal, dialog.get());
        s->setProperty("tag", tag);
        s->setGeometry(200, y, 150, 22);
        QObject::connect(s, &QSlider::valueChanged, dialog.get(), [this, tag](int v) {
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
    window_ = std::move(dialog);
}

FWCalibVuzo::~FWCalibVuzo() {
    if (gFWCalibVuzo == this) gFWCalibVuzo = nullptr;
    gFWCalibOpened = false;
}

bool FWCalibVuzo::isVisible() const {
    return window_ && window_->isVisible();
}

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
    state_.reset();
    if (state_.autoCalib == 0)
        for (int tag = 2; tag <= 20; ++tag) setEnableItem(w, tag, true);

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
        setEnableItem(w, kFWCalibAuto, false);
        view_->setFWType(0);
    }
    meter._ratio = CMMCB::singleton->hasUVSideLighting() ? 0.25f : 1.0f;

    if (adjustable) {
        loading_ = true;
        setEnableItem(w, kFWCalibOK, false);
        state_.stdGain = short(gVideo->getVDRealGain());
        long min = 0, max = 0;
        gVideo->getMinMaxValue(kRegGainInquiry, &min, &max);
        auto range = [&](int tag, int lo, int hi, int value) {
            if (auto* s = qobject_cast<QSlider*>(searchTagID(w, tag))) {
                s->setRange(lo, hi);
                s->setValue(value);
            }
        };
        range(kFWCalibGain, int(min), int(max), state_.stdGain);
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
            range(kFWCalibWhite, 1, 255, white >> 8);
            range(kFWCalibBlack, 1, 255, black >> 8);
        }
        range(kFWCalibSideLamp, 0, (GetMMCBVersion() & 0x2) ? 255 : 15,
              prefs::read<SInt32>(kPrefSideLampLevel));
        setEnableItem(w, kFWCalibSideLamp, false);
        setEnableItem(w, kFWCalibSideLampPeer, false);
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
    // The OK item confirms the calibration; the panel's other item commands come with the item
    // command set.
    if (tag == kFWCalibOK) state_.okClick = true;
    if (state_.okClick) {
        okJob();
        close();
    }
}

void FWCalibVuzo::okJob() {
    const GainCheck check = state_.okJob(gainSlider());
    if (check == GainCheck::Over)
        ui::OpenWarningMessage(getCStrings(kGainOverList, kGainOverIndex));
    else if (check == GainCheck::Within)
        ui::CloseWarningMessage();
}

void FWCalibVuzo::sliderAction(int tag, double value) {
    PanelIdleHold hold;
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
        const long white = tag == kFWCalibWhite ? v : sliderValue(kFWCalibWhite);
        const long black = tag == kFWCalibBlack ? v : sliderValue(kFWCalibBlack);
        if (isPCIVideo == 2) {
            FWEM_setVDWhiteReal(UInt16(white));
            FWEM_setVDBlackReal(UInt16(black));
        } else if (gVideo) {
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
        if (machine::getSideLampOnOff() == 0) machine::setSideLamp(1);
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
    if (state_.fwGainIndex != 0) return;
    QWidget* w = window_.get();
    setEnableItem(w, kFWCalibOK, true);
    if (!gMMCBIs198_RGB && !CMMCB::singleton->hasUVSideLighting() && gHasSideLamp) {
        setEnableItem(w, kFWCalibSideLamp, true);
        setEnableItem(w, kFWCalibSideLampPeer, true);
    }
}

void FWCalibVuzo::setSliderValue(int tag, double value) {
    if (tag != kFWCalibGain) return;
    QWidget* w = window_.get();
    setValue(w, tag, value);
    if (auto* s = qobject_cast<QWidget*>(searchTagID(w, tag)))
        s->setToolTip(QString::number(std::lround(value)));
}

void FWCalibVuzo::timerLoop() {
    if (!isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    if (machine::getSideLampOnOff() > 0) {
        SetRorGorBForCalib(kNoRorGorBForCalib);
        const long set = GetUserTempGainNumber();
        if (set == 0 || userTempGain(int(set)).sideLamp == 0) calibSideLampOff();
    }
    Draw();
}

void FWCalibVuzo::Draw() {
    view_->repaint();
}

float FWCalibVuzo::doCalib() {
    CalibMeter& meter = view_->meter();
    meter._fwGainIndex = 0;
    if (state_.fwGainIndex != 0 && state_.fwGainIndexLightness != 0)
        meter._fwGainIndex = state_.fwGainIndexLightness / 256;
    meter.getRGB_HSL();
    return meter._lightness * 256.0f;
}

// --- entry points --------------------------------------------------------------------------------

FWCalibVuzo* getFWCalibVuzo() {
    return gFWCalibVuzo;
}

int Open_FWCalibVuzo(int mode) {
    if (isFWVideo != 0 && gVideo != nullptr) {
        gVideo->setVDRealGain(prefs::read<UInt16>(kPrefCameraGain));
        gVideo->getVDRealGain();
    }
    if (gFWCalibVuzo == nullptr) {
        if (QApplication::instance() == nullptr) return 0;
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
    delete gFWCalibVuzo;
}

} // namespace q7n::calibration
