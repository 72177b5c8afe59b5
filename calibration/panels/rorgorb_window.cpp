/*
 * Runs the floating channel panel and hands its settings to the code that draws the live picture.
 * Open_RorGorB makes the shared window when needed, and setUp resets the controls before each
 * showing. Each control reports its tag to myAction, which updates the members, preferences,
 * global flags or side lamp. A timer brings the lamp's real state back into the controls, and
 * loading_ keeps such writes from being taken for user input. Readers call getRorGorB_CocoaValues,
 * which answers while the panel is visible.
 */
#include "calibration/panels/rorgorb_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <string>

#include "calibration/fw_calib.h"
#include "calibration/panels/closing_dialog.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "imaging/pixels/side_led.h"
#include "machine/board_parameters.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "platform/system/clock.h"
#include "ui/panels/tm_utility.h"

namespace q7n::calibration {

namespace {

constexpr const char* kRorGorBTable = "RorGorB";
// The boxes, fields and labels the window enables and clears as it opens.
constexpr int kFirstControl = 8, kLastControl = 23;
// The white-cut and red-difference fields with their copies and labels.
constexpr int kCutFirst = 13, kCutLast = 18;
// One bit of the kPrefCaptureOptions word; the other bits belong to other settings and must
// survive a change here.
constexpr UInt32 kKeepUnturnedBit = 0x08;

RorGorB* gRorGorBWindow = nullptr;

QString rorGorBText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kRorGorBTable));
}

bool rgbBoard() {
    return gMMCBIs198_RGB != 0;
}

// The colour the side LED gives: the target that the white-cut fields serve.
short ledTarget() {
    // Gives 4 when gSideLedIsBlue is set and 2 otherwise, on the same scale as targetColor_, so
    // myAction can compare the two directly.
    return gSideLedIsBlue != 0 ? kTargetBlue : kTargetRed;
}

} // namespace

RorGorB::RorGorB() {
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kRorGorBTable);
    dialog->setWindowTitle(rorGorBText("Channel"));
    dialog->setWindowFlag(Qt::Tool);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->resize(300, 330);
    dialog->closed = [this] { close(); };
    QWidget* w = dialog.get();

    // Builds a row of buttons of which one stays down. They exclude each other because they share
    // the parent m, so the two matrices do not disturb one another.
    auto matrix = [&](int tag, const QStringList& titles, int firstCellTag, int y) {
        auto* m = new QWidget(w);
        m->setProperty("tag", tag);
        m->setProperty("className", "NSMatrix");
        m->setGeometry(10, y, 280, 26);
        auto* grid = new QGridLayout(m);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int c = 0; c < titles.size(); ++c) {
            auto* b = new QPushButton(titles[c], m);
            b->setCheckable(true);
            b->setAutoExclusive(true);
            // The target cells get no tag of their own. The LED cells take 19 and 20, which lets
            // enableRange reach them one by one.
            if (firstCellTag != 0) b->setProperty("tag", firstCellTag + c);
            grid->addWidget(b, 0, c);
            // Column 3 of the target matrix, "B", acts as 4, which is kTargetBlue; column 1 of the
            // LED matrix acts as 20, the blue LED.
            const int action = (tag == kRorGorBTarget ? 1 : 19) + c;
            QObject::connect(b, &QPushButton::clicked, w, [this, action] { myAction(action); });
        }
    };
    matrix(kRorGorBTarget, {"OFF", "R", "G", "B", "RGB"}, 0, 10);
    auto slider = [&](int tag, int numberTag, int y) {
        auto* s = new QSlider(Qt::Horizontal, w);
        s->setProperty("tag", tag);
        s->setGeometry(10, y, 200, 22);
        // valueChanged also fires when code moves the slider. Without the loading_ test, setUp and
        // timerTick would send the level they had just read back to the lamp.
        QObject::connect(s, &QSlider::valueChanged, w, [this, tag] {
            if (!loading_) myAction(tag);
        });
        auto* n = new QLabel(w);
        n->setProperty("tag", numberTag);
        n->setGeometry(220, y, 60, 22);
    };
    slider(kRorGorBLevel, kRorGorBLevelNum, 45);
    slider(kRorGorBLampLevel, kRorGorBLampLevelNum, 75);
    auto box = [&](int tag, const char* title, int x, int y) {
        auto* b = new QCheckBox(rorGorBText(title), w);
        b->setProperty("tag", tag);
        b->setGeometry(x, y, 130, 22);
        // clicked comes from the user and not from setChecked, so timerTick can rewrite the lamp
        // boxes without switching a lamp.
        QObject::connect(b, &QCheckBox::clicked, w, [this, tag] { myAction(tag); });
    };
    box(kRorGorBLampOne, "Side lamp", 10, 105);
    box(kRorGorBLampTwo, "Side lamp 2", 150, 105);
    box(kRorGorBPickUpRed, "Pick up red", 10, 130);
    box(kRorGorBRejectRed, "Reject red", 150, 130);
    box(kRorGorBBlend, "Blend", 10, 155);
    auto field = [&](int tag, int copyTag, int labelTag, const char* title, int y) {
        auto* label = new QLabel(rorGorBText(title), w);
        label->setProperty("tag", labelTag);
        label->setGeometry(10, y, 100, 22);
        auto* f = new QLineEdit(w);
        f->setProperty("tag", tag);
        f->setGeometry(120, y, 60, 22);
        // editingFinished comes on Return or when the field loses focus, so a half-typed number
        // does not reach the preferences.
        QObject::connect(f, &QLineEdit::editingFinished, w, [this, tag] { myAction(tag); });
        auto* copy = new QLabel(w);
        copy->setProperty("tag", copyTag);
        copy->setGeometry(190, y, 60, 22);
    };
    field(kRorGorBWhiteCut, kRorGorBWhiteCutCopy, 17, "White cut", 185);
    field(kRorGorBRedDiff, kRorGorBRedDiffCopy, 18, "Red difference", 210);
    matrix(kRorGorBLedColour, {rorGorBText("Red LED"), rorGorBText("Blue LED")}, 19, 240);
    box(kRorGorBKeepUnturned, "Keep unturned", 10, 275);
    box(kRorGorBOption23, "Option", 150, 275);

    // The dialog owns the timer, as it does the controls, so timer_ is not deleted separately.
    timer_ = new QTimer(w);
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { timerTick(); });
    window_ = std::move(dialog);
}

RorGorB::~RorGorB() {
    if (gRorGorBWindow == this) gRorGorBWindow = nullptr;
}

bool RorGorB::isVisible() const {
    return window_ && window_->isVisible();
}

void RorGorB::enableRange(int first, int last, bool on) {
    for (int tag = first; tag <= last; ++tag) setEnableItem(window_.get(), tag, on);
}

void RorGorB::setUp() {
    QWidget* w = window_.get();
    loading_ = true;
    // Everything from tag 8 to 23 is enabled and unchecked first; the lines below then switch off
    // what the board or lamp does not offer, so this loop has to stay ahead of them.
    for (int tag = kFirstControl; tag <= kLastControl; ++tag) {
        setEnableItem(w, tag, true);
        if (auto* b = qobject_cast<QCheckBox*>(searchTagID(w, tag))) b->setChecked(false);
    }
    SwitchWorld(UInt8(0));
    targetColor_ = kTargetOff;
    level_ = 0;
    toGray_ = 0;
    tick_ = 0;
    // The low 16 bits are taken as a signed number: a stored 65535 becomes -1, and 40 stays 40.
    whiteCutLevel_ = short(prefs::read<SInt32>(kPrefWhiteCutOffset) & 0xFFFF);
    redDiffLevel_ = short(prefs::read<SInt32>(kPrefRejectColorLevel) & 0xFFFF);
    viewBlend_ = 0;
    gSideLampFF_Mode_PicUpRed = false;
    // Must follow the loop above, which has just unchecked this box along with the others (its tag
    // is 22).
    hiliteCheckBox(w, kRorGorBKeepUnturned,
                   (prefs::read<UInt32>(kPrefCaptureOptions) & kKeepUnturnedBit) != 0);
    // On an RGB board this turns off the lamp slider, the five boxes from "Side lamp" to "Blend",
    // and both level fields with their copies and labels.
    if (rgbBoard()) enableRange(7, 18, false);
    selectMatrixColumn(w, kRorGorBTarget, 0);
    setValue(w, kRorGorBLevel, level_);
    setItemNum(w, kRorGorBLevelNum, level_);
    const SInt32 lampLevel = prefs::read<SInt32>(kPrefSideLampLevel);
    if (!rgbBoard()) {
        // The range has to be set before the level, because a slider cuts a value to its range:
        // Qt's default range ends at 99, so a level of 200 would not fit.
        if (auto* s = qobject_cast<QSlider*>(searchTagID(w, kRorGorBLampLevel)))
            s->setRange(0, (GetMMCBVersion() & 0x2) ? 255 : 15);
        if (gHasSideLamp == 0) setEnableItem(w, kRorGorBLampOne, false);
        // The target has just been reset to off, which is never the LED's colour, so the cut
        // fields stay off until a matching target is picked.
        enableRange(kCutFirst, kCutLast, false);
    }
    setValue(w, kRorGorBLampLevel, lampLevel);
    setItemNum(w, kRorGorBLampLevelNum, lampLevel);
    setItemNum(w, kRorGorBWhiteCut, whiteCutLevel_);
    setItemNum(w, kRorGorBWhiteCutCopy, whiteCutLevel_);
    setItemNum(w, kRorGorBRedDiff, redDiffLevel_);
    setItemNum(w, kRorGorBRedDiffCopy, redDiffLevel_);
    if (gHasSideLamp != 0 || rgbBoard())
        selectMatrixColumn(w, kRorGorBLedColour, gSideLedIsBlue != 0 ? 1 : 0);
    else
        enableRange(19, 20, false);
    loading_ = false;
    // Started last, with the controls filled and loading_ cleared again.
    timer_->start();
}

int RorGorB::open() {
    // A visible panel is left alone, since setUp would throw away the target and level the user
    // has chosen.
    if (isVisible()) return 0;
    setUp();
    window_->show();
    window_->raise();
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
    return 1;
}

// Clears the pick-up-red flag because it is a global that would otherwise outlast the panel. The
// preferences written while it was open stay.
void RorGorB::close() {
    window_->hide();
    timer_->stop();
    gSideLampFF_Mode_PicUpRed = false;
}

void RorGorB::myAction(int tag) {
    QWidget* w = window_.get();
    // Read once for all cases, but it has a meaning just for the checkboxes.
    const bool on = getState(w, tag) != 0;
    switch (tag) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        targetColor_ = short(tag);
        // The cut fields serve the LED's colour alone: with a red LED, picking R (2) enables them,
        // and picking G (3) disables them again.
        enableRange(kCutFirst, kCutLast, targetColor_ == ledTarget());
        break;
    case kRorGorBLevel:
        level_ = short(std::lround(getValue(w, kRorGorBLevel)));
        setItemNum(w, kRorGorBLevelNum, level_);
        sgidle();
        break;
    case kRorGorBLampLevel: {
        const long v = std::lround(getValue(w, kRorGorBLampLevel));
        setItemNum(w, kRorGorBLampLevelNum, SInt32(v));
        machine::setSideLampLevel(v);
        sgidle();
        break;
    }
    case kRorGorBLampOne:
    case kRorGorBLampTwo:
        if (on) {
            if (tag == kRorGorBLampOne) {
                machine::setSideLamp(1);
            } else if (rgbBoard() && gHasDOAL2) {
                // An RGB board with gHasDOAL2 has lamp two worked as lamp one plus the flip-flop
                // flag; elsewhere it is lamp state 2.
                machine::setSideLamp(1);
                gSideLampFF_Mode = true;
            } else {
                machine::setSideLamp(2);
            }
        } else if (rgbBoard() && gHasDOAL2) {
            gSideLampFF_Mode = false;
        } else {
            machine::setSideLamp(0);
        }
        break;
    case kRorGorBPickUpRed:
        gSideLampFF_Mode_PicUpRed = on;
        break;
    case kRorGorBBlend:
        viewBlend_ = on ? 1 : 0;
        break;
    case kRorGorBWhiteCut:
        // The number is narrowed to a short before it is stored, so the member, the preference and
        // the copy beside the field agree.
        whiteCutLevel_ = short(getItemNum(w, kRorGorBWhiteCut));
        prefs::write<SInt32>(kPrefWhiteCutOffset, whiteCutLevel_);
        setItemNum(w, kRorGorBWhiteCutCopy, whiteCutLevel_);
        break;
    case kRorGorBRedDiff:
        redDiffLevel_ = short(getItemNum(w, kRorGorBRedDiff));
        prefs::write<SInt32>(kPrefRejectColorLevel, redDiffLevel_);
        setItemNum(w, kRorGorBRedDiffCopy, redDiffLevel_);
        break;
    case 19:
    case 20:
        gSideLedIsBlue = tag == 20 ? 1 : 0;
        prefs::write<SInt32>(kPrefSideLedIsBlue, gSideLedIsBlue);
        // The fields now belong to the other colour, so they are switched off until a target is
        // picked again.
        enableRange(kCutFirst, kCutLast, false);
        break;
    case kRorGorBKeepUnturned: {
        // Reads, changes and writes back the whole word: 0x05 becomes 0x0D when the box is
        // checked, and 0x0D goes back to 0x05 when it is cleared.
        UInt32 bits = prefs::read<UInt32>(kPrefCaptureOptions);
        bits = on ? (bits | kKeepUnturnedBit) : (bits & ~kKeepUnturnedBit);
        prefs::write<UInt32>(kPrefCaptureOptions, bits);
        break;
    }
    default:
        break;
    }
}

void RorGorB::timerTick() {
    if (!isVisible()) return;
    const std::uint32_t now = time::ticks();
    // The timer fires ten times a second, but the controls are refreshed far less often: after a
    // pass at tick 1000, tick_ is 1060 and the next pass comes at 1061 or later.
    if (now <= tick_) return;
    QWidget* w = window_.get();
    // The boxes follow the machine's state and not the clicks, so lighting lamp two clears the box
    // of lamp one at the next pass. A state outside 0 to 2 leaves both as they are.
    switch (machine::getSideLampOnOff()) {
    case 0:
        hiliteCheckBox(w, kRorGorBLampOne, 0), hiliteCheckBox(w, kRorGorBLampTwo, 0);
        break;
    case 1:
        hiliteCheckBox(w, kRorGorBLampOne, 1), hiliteCheckBox(w, kRorGorBLampTwo, 0);
        break;
    case 2:
        hiliteCheckBox(w, kRorGorBLampOne, 0), hiliteCheckBox(w, kRorGorBLampTwo, 1);
        break;
    default:
        break;
    }
    const long lamp = machine::getSideLampLevel();
    // A negative level is not shown, and an unchanged one leaves the slider untouched.
    if (lamp >= 0 && lamp != std::lround(getValue(w, kRorGorBLampLevel))) {
        loading_ = true;
        setValue(w, kRorGorBLampLevel, double(lamp));
        setItemNum(w, kRorGorBLampLevelNum, SInt32(lamp));
        loading_ = false;
    }
    tick_ = now + 60;
}

bool RorGorB::values(color::RorGorBValues* out) {
    // A hidden panel answers false before out is touched. A null out is allowed and merely asks
    // whether the panel is showing.
    if (!isVisible()) return false;
    if (out != nullptr) {
        // This box has no case in myAction; its state is read here at each call.
        out->rejectionOn = getHiliteCheckBox(window_.get(), kRorGorBRejectRed) != 0 ? 1 : 0;
        out->target = targetColor_;
        out->step = level_;
        out->grayOutput = toGray_;
        out->mergeView = viewBlend_;
    }
    return true;
}

RorGorB* sharedRorGorB() {
    return gRorGorBWindow;
}

int Open_RorGorB() {
    if (gRorGorBWindow == nullptr) {
        // Without an application object no widget can be made, so the opening is reported as not
        // done.
        if (QApplication::instance() == nullptr) return 0;
        gRorGorBWindow = new RorGorB();
    }
    return gRorGorBWindow->open();
}

bool isOpened_RorGorB() {
    return gRorGorBWindow != nullptr && gRorGorBWindow->isVisible();
}

int getRorGorB_CocoaValues(color::RorGorBValues* values) {
    return gRorGorBWindow != nullptr && gRorGorBWindow->values(values) ? 1 : 0;
}

} // namespace q7n::calibration
