// The volume settings panel. Invariants: targetobj_ is set only during an opening; the timer is
// made once by the first set-up and runs while the panel is open; pauseTimer_ is set only while
// the live brightness tracking runs, so that the timer draws nothing over it.
#include "editor/params/panels/volume_setting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/color/color_filters.h"
#include "checks/matching/color_emphasis.h"
#include "checks/measure/panels/volume_setting.h"
#include "checks/measure/volume_check.h"
#include "editor/params/volume_settings.h"
#include "imaging/filters/color_stats.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/world_picture.h"

namespace q7n::params {

namespace {

// Names the string table, and is also the key of the window title within it.
constexpr const char* kVolumeTable = "VolumeSetting";
constexpr int kVolumeTimerMillis = 100;
constexpr int kVolumeControlKey = 0x3B;
// The loop result that keeps the run going; endModal therefore has to pass something else, 1 for
// OK and 2 for the close box.
constexpr int kRunContinues = 0;

// A key without a localized string is shown as it stands.
QString volumeText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kVolumeTable).value_or(key));
}

// setChecked does not emit clicked, so redrawing the boxes does not come back into myAction. A tag
// that finds no button is passed over.
void setVolumeChecked(QWidget* window, SInt32 tag, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(ui::MyDITL().searchTagID(window, tag))) b->setChecked(on);
}

bool isVolumeChecked(QWidget* window, SInt32 tag) {
    auto* b = qobject_cast<QAbstractButton*>(ui::MyDITL().searchTagID(window, tag));
    return b && b->isChecked();
}

} // namespace

// Without an application _window stays null, which VolumeSettingVuzo reports as false.
VolumeSetting::VolumeSetting() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load VolumeSetting nib");
        return;
    }
    build();
}

// The timer, the picture and the slider are children of the window and go with it; the timer is
// stopped first.
VolumeSetting::~VolumeSetting() {
    close();
    delete _window;
}

void VolumeSetting::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kVolumeTable));
    w->setWindowTitle(QStringLiteral("VolumeSetting"));
    w->closeBox = [this] { windowShouldClose(); };
    // The tag property identifies the button to the tag search, and the click handler passes the
    // same tag to myAction. The button is the connection's context, so the handler ends with it.
    auto tagged = [this](QAbstractButton* b, SInt32 tag) {
        b->setProperty("tag", int(tag));
        QObject::connect(b, &QAbstractButton::clicked, b, [this, tag] { myAction(tag); });
        return b;
    };

    picture_ = new QLabel(w);
    picture_->setProperty("tag", int(kVolTagInitial));
    picture_->setFixedSize(200, 150);
    picture_->setFrameShape(QFrame::StyledPanel);
    picture_->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout;
    // The check boxes are in no exclusive group, since several bits may be set together;
    // drawCheckBox keeps None and the bits apart.
    grid->addWidget(tagged(new QCheckBox(QStringLiteral("None"), w), kVolTagNoEmphasis), 0, 0);
    const char* bits[] = {"Red", "Green", "Blue", "Saturation"};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(tagged(new QCheckBox(QString::fromLatin1(bits[i]), w), kVolTagEmphasisBit0 + i), 0,
                        i + 1);
    // The levels and the check times need a group each: radio buttons under one parent exclude one
    // another by default, so choosing Early would otherwise clear the level.
    auto* levels = new QButtonGroup(w);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QStringLiteral("Level %1").arg(i), w);
        levels->addButton(r);
        grid->addWidget(tagged(r, kVolTagLevel0 + i), 1, i + 1);
    }
    auto* when = new QHBoxLayout;
    auto* whens = new QButtonGroup(w);
    const char* whenTexts[] = {"Off", "Early", "At the end"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(whenTexts[i]), w);
        whens->addButton(r);
        when->addWidget(tagged(r, kVolTagCheckOff + i));
    }

    mTwoKnobSliderView = new ui::TwoSliderView(w);
    mTwoKnobSliderView->setProperty("tag", int(kVolTagSlider));
    mTwoKnobSliderView->setMinimumSize(260, 44);

    auto* tools = new QHBoxLayout;
    tools->addWidget(tagged(new QPushButton(QStringLiteral("Measure"), w), kVolTagMeasure));
    tools->addWidget(tagged(new QPushButton(QStringLiteral("Initial"), w), kVolTagInitial));
    tools->addWidget(tagged(new QPushButton(QStringLiteral("Emphasis range"), w), kVolTagEmphasisRange));
    tools->addStretch();
    // The cast holds because tagged returns the very button it was given.
    auto* ok = static_cast<QPushButton*>(tagged(new QPushButton(QStringLiteral("OK"), w), kVolTagOK));
    ok->setDefault(true);
    tools->addWidget(ok);

    auto* column = new QVBoxLayout(w);
    column->addWidget(picture_, 0, Qt::AlignHCenter);
    column->addLayout(grid);
    column->addLayout(when);
    column->addWidget(mTwoKnobSliderView);
    column->addLayout(tools);
    w->adjustSize();
    mTwoKnobSliderView->awakeFromNib();

    // awakeFromNib: the texts and the title through the panel's own table.
    name2name(ui::subviewsOf(w), QString::fromLatin1(kVolumeTable));
    w->setWindowTitle(volumeText(kVolumeTable));
    _window = w;
}

bool VolumeSetting::timerRunning() const {
    return timer_ && timer_->isActive();
}

// Runs the panel modally in a nested event loop and returns when OK, the close box or the loss of
// the window ends it. A null object still opens the panel, but then nothing is measured or stored.
// The result is 1 in each case, even if no window was shown.
int VolumeSetting::open_VolumeSetting(QWidget* parent, OBJ** obj) {
    targetobj_ = obj && *obj ? obj : nullptr;
    // Raised before the set-up measures and lowered after the run on every path. It is a count, so
    // an opening inside another blocked stretch does not release that one early.
    ++full_block_timer_idle;
    if (_window && setUp()) {
        if (parent) {
            // A sheet of the parent: modal to it only.
            _window->setParent(parent, Qt::Sheet);
            _window->setWindowModality(Qt::WindowModal);
        } else {
            _window->setParent(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
            _window->setWindowModality(Qt::ApplicationModal);
        }
        // Shown only now, because setParent hides a widget and a changed modality takes effect at
        // the next show.
        _window->show();
        _window->raise();
        if (QWidget* focus = _window->focusWidget()) focus->clearFocus();
        if (timer_) timer_->start();
        QEventLoop loop;
        loop_ = &loop;
        // A result of 0 resumes the wait while the window is still up. The pointer is tested as
        // well, because a sheet is destroyed together with its parent.
        while (loop.exec() == kRunContinues && _window && _window->isVisible()) {
        }
        // The loop lives on this stack frame; with the pointer cleared, a later endModal does
        // nothing.
        loop_ = nullptr;
        close();
        if (parent && _window) {
            // The panel outlives the parent window it was a sheet of.
            _window->setParent(nullptr, Qt::Dialog);
            parent->raise();
            parent->activateWindow();
        }
    }
    // Held at zero in case the count was reset during the run.
    full_block_timer_idle = std::max<SInt32>(0, full_block_timer_idle - 1);
    targetobj_ = nullptr;
    return 1;
}

bool VolumeSetting::setUp() {
    // Clears what the previous object left behind. showDemo_ has to be 0 before initialValues,
    // since only then does measuring update stdLevel_.
    emphasisColor_ = emphasisLevel_ = 0;
    stdLevel_ = showDemo_ = 0;
    initialValues();
    // Must come before drawCheckBox, which writes both members back to the object and would
    // otherwise store zeros there.
    if (targetobj_) {
        emphasisColor_ = obj::get<UInt8>(targetobj_, kObjEmphasisBits);
        emphasisLevel_ = obj::get<UInt8>(targetobj_, kObjEmphasisLevel);
    }
    drawCheckBox();
    // Made once and kept, so later openings do not connect a second timeout handler.
    if (!timer_) {
        timer_ = new QTimer(_window);
        timer_->setInterval(kVolumeTimerMillis);
        QObject::connect(timer_, &QTimer::timeout, _window, [this] { timerLoop(); });
    }
    emphasisDemoCounter_ = 0;
    return true;
}

// Chooses the band to show, at set-up and again for the Initial button. The limits go to the
// slider and reach the object with OK.
void VolumeSetting::initialValues() {
    // Both are read before measureStandard, which overwrites byte 207 with the new level.
    const bool had = hasVolumeSettings(targetobj_);
    const UInt8 stored = targetobj_ ? obj::get<UInt8>(targetobj_, kObjVolumeStandard) : UInt8(0);
    measureStandard();
    const VolumeBand band = initialVolumeBand(targetobj_, had, stored, stdLevel_);
    stdLevel_ = band.standard;
    // Undoes that write for an object that already had settings: with 70 stored and 50 measured,
    // the byte goes to 50 and back to 70. An object without settings keeps the measured value.
    if (had && targetobj_) obj::set<UInt8>(targetobj_, kObjVolumeStandard, stored);
    if (!mTwoKnobSliderView) return;
    mTwoKnobSliderView->setKnobValue2(band.upper);
    mTwoKnobSliderView->setKnobValue1(band.lower);
    mTwoKnobSliderView->setMid(stdLevel_);
    mTwoKnobSliderView->update();
}

// Measures the brightness under the object in the live world and stores it in byte 207 at once.
// The knobs stay where they are; just the slider's middle moves.
void VolumeSetting::measureStandard() {
    if (!targetobj_) return;
    Rect r = (**targetobj_).rect;
    // r is a copy, so the conversion to the zoomed view's coordinates leaves the object's own
    // rectangle alone.
    if (!((**targetobj_).flags & kObjFlagZoomed)) UnZoomToZoomRect(&r);
    sgidle();
    if (gVDWorld) {
        Rect inside{};
        // Where there is no live world or the object lies outside it, stdLevel_ keeps its earlier
        // value, and that is what gets stored below.
        if (SectRect(&r, &(**GetGWorldPixMap(gVDWorld)).bounds, &inside)) {
            ToGray(gVDWorld, inside, 100L);
            if (showDemo_ != 0 && showDemo_ != 100) MoreDark(gVDWorld, inside, showDemo_);
            if (picture_) {
                // Two pixels less each way leave room for the label's frame. In 198 by 148, an
                // area of 80 by 60 is limited by its height and becomes 197 by 148.
                const QImage shown = ui::worldPicture(gVDWorld, inside);
                if (!shown.isNull())
                    picture_->setPixmap(QPixmap::fromImage(shown.scaled(
                        picture_->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            }
            if (showDemo_ == 0)
                stdLevel_ = volumeStandardLevel(getBrightLevel(GetGWorldPixMap(gVDWorld), &inside));
        }
    }
    obj::set<UInt8>(targetobj_, kObjVolumeStandard, UInt8(stdLevel_));
    if (mTwoKnobSliderView) {
        mTwoKnobSliderView->setMid(stdLevel_);
        mTwoKnobSliderView->update();
    }
}

// Besides setting the buttons, it stores the emphasis bits and level in the object, which is how
// those choices take effect without OK.
void VolumeSetting::drawCheckBox() {
    if (!_window) return;
    for (int i = 0; i < 3; ++i) setVolumeChecked(_window, kVolTagLevel0 + i, emphasisLevel_ == i);
    setVolumeChecked(_window, kVolTagNoEmphasis, emphasisColor_ == 0);
    // With 0x05, bits 0 and 2, Red and Blue are checked and None is not; with 0 just None is.
    for (int i = 0; i < 4; ++i)
        setVolumeChecked(_window, kVolTagEmphasisBit0 + i, emphasisColor_ != 0 && (emphasisColor_ >> i & 1));
    if (targetobj_) {
        obj::set<UInt8>(targetobj_, kObjEmphasisBits, emphasisColor_);
        obj::set<UInt8>(targetobj_, kObjEmphasisLevel, emphasisLevel_);
    }
    // The check time has no member of its own; it is read back from byte 206, where
    // setVolumeCheckTime has put it.
    const short shown =
        volumeCheckTimeItem(targetobj_ ? obj::get<UInt8>(targetobj_, kObjVolumeBits) : UInt8(0));
    for (SInt32 item = kVolTagCheckOff; item <= kVolTagCheckAtEnd; ++item)
        setVolumeChecked(_window, item, item == shown);
}

bool VolumeSetting::HandleItemHit(SInt32 tag) {
    switch (tag) {
    case kVolTagOK:
        // The standard is taken from the slider's middle, knob 2 is the upper limit and knob 1 the
        // lower one.
        if (targetobj_ && mTwoKnobSliderView)
            writeVolumeSettings(targetobj_, isVolumeChecked(_window, kVolTagCheckEarly),
                                isVolumeChecked(_window, kVolTagCheckAtEnd), mTwoKnobSliderView->mid(),
                                mTwoKnobSliderView->knobValue2(), mTwoKnobSliderView->knobValue1());
        return true;
    case kVolTagInitial:
        initialValues();
        return false;
    case kVolTagMeasure:
        measureStandard();
        return false;
    case kVolTagSlider:
        if (!mTwoKnobSliderView) return false;
        // Held for the whole tracking call, so that timerLoop returns early. The knobs are passed
        // as whole numbers, 23.8 as 23.
        pauseTimer_ = 1;
        measure::VolumeTrackingForVolumeSetting(stdLevel_, short(mTwoKnobSliderView->knobValue2()),
                                                short(mTwoKnobSliderView->knobValue1()));
        pauseTimer_ = 0;
        doSGIdle();
        return false;
    case kVolTagEmphasisRange:
        if (input::inputState().keyDown(kVolumeControlKey)) {
            // Starts from the stored value and stores the clamped answer at once, without waiting
            // for OK: 12 becomes 30 and 301 becomes 300. The next timer tick already uses it.
            const long typed = ui::InPutNumber(prefs::read<SInt32>(kPrefColourEmphasisLevel), Point{-1, -1});
            prefs::write<SInt32>(kPrefColourEmphasisLevel, SInt32(measure::clampEmphasisLevel(typed)));
        }
        return false;
    default:
        break;
    }
    // Leaves tags 4 to 14, so the open-ended test for the check time below sees 12 to 14.
    if (tag < kVolTagNoEmphasis || tag > kVolTagCheckAtEnd) return false;
    if (tag == kVolTagNoEmphasis) emphasisColor_ = 0;
    // Tag 6 toggles 1 << 1 = 0x02, so a second click takes the bit out again; when the last bit
    // goes, None becomes checked.
    if (tag >= kVolTagEmphasisBit0 && tag < kVolTagEmphasisBit0 + 4)
        emphasisColor_ ^= UInt8(1u << (tag - kVolTagEmphasisBit0));
    if (tag >= kVolTagLevel0 && tag < kVolTagLevel0 + 3) emphasisLevel_ = UInt8(tag - kVolTagLevel0);
    if (tag >= kVolTagCheckOff) setVolumeCheckTime(targetobj_, short(tag));
    // Also corrects what the click itself did: a click on a checked None unchecks it, and the
    // redraw checks it again while no bit is set.
    drawCheckBox();
    return false;
}

void VolumeSetting::myAction(SInt32 tag) {
    if (HandleItemHit(tag)) endModal(1);
}

// Leaves without writeVolumeSettings, so the limits are not stored, while choices already written
// to the object remain.
bool VolumeSetting::windowShouldClose() {
    endModal(2);
    close();
    return true;
}

void VolumeSetting::endModal(int code) {
    if (loop_) loop_->exit(code);
}

// May be called repeatedly, as the close box and the end of the run both do.
void VolumeSetting::close() {
    if (_window) _window->hide();
    if (timer_) timer_->stop();
}

// Reads the bits from the object on each tick, so a click shows without further signalling.
// emphasisDemoStep decides from them and the counter whether to rest, draw plainly or emphasise.
void VolumeSetting::timerLoop() {
    if (!_window || !_window->isVisible() || !targetobj_ || pauseTimer_) return;
    const UInt8 bits = obj::get<UInt8>(targetobj_, kObjEmphasisBits);
    const EmphasisDemoStep step = emphasisDemoStep(bits, emphasisDemoCounter_);
    if (step.idle) return;
    doSGIdleIdle();
    if (step.emphasise && gWorld) {
        Rect bounds{};
        GetPortBounds(gWorld, &bounds);
        EmphasisColor(gWorld, bounds, bits, obj::get<UInt8>(targetobj_, kObjEmphasisLevel),
                      prefs::read<SInt32>(kPrefColourEmphasisLevel));
    }
    emphasisDemoCounter_ = step.counter;
    // Also reached on a tick that is neither idle nor emphasised, so the view is refreshed without
    // emphasis after the bits are cleared.
    gWorld2gMainWin(gWorld);
}

bool VolumeSettingVuzo(QWidget* parent, OBJ** obj) {
    VolumeSetting* panel = VolumeSetting::defaultObject();
    if (!panel->window()) return false;
    return panel->open_VolumeSetting(parent, obj) != 0;
}

} // namespace q7n::params
