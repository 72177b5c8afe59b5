/*
 * Runs a modal dialog that measures how bright an object's area is in gWorld and edits the
 * object's check and emphasis bytes. Button clicks, picture clicks and the close box all end up in
 * HandleItemHit, which picks the action by item number. Emphasis and check timing go straight into
 * the object while the dialog is open, whereas the tolerances stay in the slider until OK. The
 * constructor therefore copies the affected bytes before anything measures or draws, and Cancel
 * writes that copy back. The probe is a separate loop that runs inside a button click and only
 * reads the slider's values.
 */
#include "checks/measure/panels/volume_setting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/live_view_step.h"
#include "checks/color/color_filters.h"
#include "checks/measure/panels/upper_lower_slider.h"
#include "checks/measure/volume_check.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/obj_selection.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "machine/machine_hooks.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/world_picture.h"

namespace q7n::measure {

namespace {

// The modal loop keeps the idle step running every tenth of a second.
constexpr int kVolumeIdleMillis = 100;
// The probe's cursor.
constexpr short kProbeCursor = 184;
// The Shift key turns the probe by 90 degrees.
constexpr int kShiftKeyCode = 0x38;

// Cut by the world's bounds, the whole picture.
constexpr Rect kWholeWorld{-32768, -32768, 32767, 32767};

// Both flags live in the byte at kObjVolumeBits, and writers clear kObjVolumeCheckBits first so
// that the byte's other bits survive.
constexpr UInt8 kCheckEarly = 0x1;
constexpr UInt8 kCheckAtEnd = 0x2;

// The object's frame in the board view's coordinates.
Rect viewFrameOf(OBJ** obj) {
    // The zoom conversion works on a copy, so the object's own rectangle is not changed.
    Rect r = (**obj).rect;
    boardview::GetZoomUnZoomFrame(&r, ((**obj).flags & kObjFlagZoomed) ? 1 : 0);
    return r;
}

} // namespace

// The order matters: the bytes are saved before measureAgain, because measuring overwrites the
// stored standard, and the emphasis members are loaded before drawCheckBoxes, because that writes
// them back and would otherwise clear the object's settings with zeros. A null handle and a handle
// to null are both treated as no object.
VolumeSetting::VolumeSetting(QWidget* parent, OBJ** obj) : obj_(obj && *obj ? obj : nullptr) {
    if (obj_) {
        saved_[0] = obj::get<UInt8>(obj_, kObjEmphasisBits);
        saved_[1] = obj::get<UInt8>(obj_, kObjEmphasisLevel);
        // The check bits, standard, upper and lower limit are four neighbouring bytes, saved as
        // raw bytes so that the signed limits come back unchanged.
        for (int i = 0; i < 4; ++i) savedBand_[i] = obj::get<UInt8>(obj_, kObjVolumeBits + std::size_t(i));
    }
    build(parent);
    measureAgain();
    if (obj_) {
        emphasisBits_ = obj::get<UInt8>(obj_, kObjEmphasisBits);
        emphasisMode_ = obj::get<UInt8>(obj_, kObjEmphasisLevel);
    }
    drawCheckBoxes();
}

VolumeSetting::~VolumeSetting() {
    // window_ is a QPointer, so it is null here if the parent has already destroyed the window,
    // and deleting null does nothing. Otherwise the picture, the slider and all other child
    // widgets go with it.
    delete window_.data();
}

void VolumeSetting::build(QWidget* parent) {
    auto* w = new QWidget(parent, Qt::Dialog);
    w->setWindowTitle(QStringLiteral("Brightness check"));
    w->setWindowModality(Qt::ApplicationModal);
    // Gives a button its item number twice: as the property that searchTagID looks for, and as the
    // argument of its click handler. Qt emits clicked for user clicks but not for setChecked, so
    // drawCheckBoxes can set the buttons without calling HandleItemHit again.
    auto tagged = [this](QAbstractButton* b, short tag) {
        b->setProperty("tag", int(tag));
        QObject::connect(b, &QAbstractButton::clicked, this, [this, tag] { HandleItemHit(tag); });
        return b;
    };

    picture_ = new QLabel(w);
    picture_->setProperty("tag", int(kVolumePicture));
    picture_->setFixedSize(240, 180);
    picture_->setFrameShape(QFrame::StyledPanel);
    picture_->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal, so eventFilter turns presses on the picture into item hits.
    picture_->installEventFilter(this);

    auto* emphasis = new QGroupBox(QStringLiteral("Colour emphasis"), w);
    emphasis->setProperty("tag", int(kVolumeEmphasisGroup));
    auto* eg = new QGridLayout(emphasis);
    eg->addWidget(tagged(new QCheckBox(QStringLiteral("None"), emphasis), kVolumeNoEmphasis), 0, 0);
    const char* bits[] = {"Red", "Green", "Blue", "Saturation"};
    for (int i = 0; i < 4; ++i)
        eg->addWidget(
            tagged(new QCheckBox(QString::fromLatin1(bits[i]), emphasis), short(kVolumeEmphasisBit0 + i)), 0,
            i + 1);
    auto* modes = new QButtonGroup(emphasis);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QStringLiteral("Mode %1").arg(i + 1), emphasis);
        modes->addButton(r);
        eg->addWidget(tagged(r, short(kVolumeMode0 + i)), 1, i + 1);
    }

    auto* check = new QGroupBox(QStringLiteral("Brightness check"), w);
    check->setProperty("tag", int(kVolumeCheckGroup));
    auto* cg = new QVBoxLayout(check);
    auto* when = new QHBoxLayout;
    auto* whens = new QButtonGroup(check);
    const char* whenTexts[] = {"Off", "Early", "At the end"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(whenTexts[i]), check);
        whens->addButton(r);
        when->addWidget(tagged(r, short(kVolumeCheckOff + i)));
    }
    cg->addLayout(when);
    slider_ = nullptr; // made by the first measurement, with the band it finds
    auto* sliderRow = new QHBoxLayout;
    // measureAgain finds this empty row by its name when it creates the slider, so the two strings
    // must match.
    sliderRow->setObjectName(QStringLiteral("sliderRow"));
    cg->addLayout(sliderRow);
    auto* tools = new QHBoxLayout;
    tools->addWidget(tagged(new QPushButton(QStringLiteral("Measure"), check), kVolumeMeasure));
    tools->addWidget(tagged(new QPushButton(QStringLiteral("Probe"), check), kVolumeProbe));
    cg->addLayout(tools);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = tagged(new QPushButton(QStringLiteral("Cancel"), w), kVolumeCancel);
    auto* ok = tagged(new QPushButton(QStringLiteral("OK"), w), kVolumeOK);
    static_cast<QPushButton*>(ok)->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* column = new QVBoxLayout(w);
    column->addWidget(picture_, 0, Qt::AlignHCenter);
    column->addWidget(emphasis);
    column->addWidget(check);
    column->addLayout(buttons);
    w->installEventFilter(this);
    window_ = w;
}

bool VolumeSetting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        // A click with the Control key asks for the emphasis level, wherever it lands.
        if (e->modifiers() & Qt::ControlModifier) {
            // Tested before the picture's own click, so a Control click on the picture asks for
            // the level and does not measure.
            HandleItemHit(kVolumeEmphasisLevel);
            return true;
        }
        if (watched == picture_ && e->button() == Qt::LeftButton) {
            HandleItemHit(kVolumePicture);
            return true;
        }
    }
    // While the modal loop runs, closing is refused and handled as Cancel, so the object is
    // restored and the window lives on until the loop has returned. Without a loop the close event
    // takes its normal course.
    if (watched == window_.data() && event->type() == QEvent::Close && loop_) {
        event->ignore();
        HandleItemHit(kVolumeCancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Item 2: measures again but keeps the stored standard, when the object has one.
void VolumeSetting::measureAgain() {
    short storedUpper = 10, storedLower = -5;
    bool stored = false;
    short storedStandard = 0;
    if (obj_) {
        // Read before measureNow, which replaces this byte with the fresh level.
        storedStandard = obj::get<UInt8>(obj_, kObjVolumeStandard);
        const SInt8 up = obj::get<SInt8>(obj_, kObjVolumeUpper);
        const SInt8 low = obj::get<SInt8>(obj_, kObjVolumeLower);
        // One nonzero value is enough to count as stored. A new object has all zeros and takes the
        // measured standard, but that standard is written at once, so unless it was 0 a later
        // click on the picture keeps it and only Measure changes it.
        stored = (obj::get<UInt8>(obj_, kObjVolumeBits) & kObjVolumeCheckBits) != 0 || storedStandard != 0 ||
                 up != 0 || low != 0;
        if (stored) storedUpper = up, storedLower = low;
    }
    measureNow();
    if (stored) {
        // With 40 stored and an area now at 55, measureNow writes 55 and this puts 40 back; only
        // the picture is renewed.
        standard_ = storedStandard;
        obj::set<UInt8>(obj_, kObjVolumeStandard, UInt8(storedStandard));
        // The slider keeps showing the standard that OK will write.
        if (slider_) slider_->SetStdValue(standard_);
    }
    // Created once, after the measurement has supplied the standard. Later calls leave the
    // slider's tolerances as the user set them.
    if (!slider_) {
        slider_ = new UpperLowerSlider(window_, standard_, storedUpper, storedLower);
        slider_->setProperty("tag", int(kVolumeSlider));
        if (auto* row = window_->findChild<QHBoxLayout*>(QStringLiteral("sliderRow")))
            row->addWidget(slider_);
    }
}

// Item 15: the area's level now becomes the standard.
void VolumeSetting::measureNow() {
    if (!obj_) return;
    const Rect r = viewFrameOf(obj_);
    doSGIdleIdle();
    if (gWorld) {
        ToGray(gWorld, r, static_cast<RGBColor*>(nullptr));
        // Taken after ToGray has worked on the area, so the picture shows its result.
        const QImage shown = ui::worldPicture(gWorld, kWholeWorld);
        if (!shown.isNull())
            picture_->setPixmap(QPixmap::fromImage(
                shown.scaled(picture_->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    const long p = areaBrightnessPercent(gWorld, r);
    // A negative percentage becomes 0, because the byte is unsigned and -1 would read back as 255.
    standard_ = short(std::max(0L, p));
    obj::set<UInt8>(obj_, kObjVolumeStandard, UInt8(standard_));
    // There is no slider yet during the first measurement; measureAgain then creates it with
    // standard_.
    if (slider_) slider_->SetStdValue(standard_);
}

// Brings the controls into line with the members and the object's check byte, then writes the
// emphasis members into the object.
void VolumeSetting::drawCheckBoxes() {
    if (!window_) return;
    auto setChecked = [this](int tag, bool on) {
        if (auto* b = ui::MyDITL().searchTagID(window_, tag))
            if (auto* button = qobject_cast<QAbstractButton*>(b)) button->setChecked(on);
    };
    setChecked(kVolumeNoEmphasis, emphasisBits_ == 0);
    // A value of 5 (binary 0101) checks bits 0 and 2, Red and Blue.
    for (int i = 0; i < 4; ++i) setChecked(kVolumeEmphasisBit0 + i, (emphasisBits_ >> i) & 1);
    // Qt ignores unchecking the checked button of an exclusive group, so it is the one call with
    // true that moves the mark.
    for (int i = 0; i < 3; ++i) setChecked(kVolumeMode0 + i, emphasisMode_ == i);
    const UInt8 mode = obj_ ? obj::get<UInt8>(obj_, kObjVolumeBits) : UInt8(0);
    // If both bits are set, the early check is the one shown; without an object it is Off.
    const short when = (mode & kCheckEarly) ? kVolumeCheckEarly
                                            : ((mode & kCheckAtEnd) ? kVolumeCheckAtEnd : kVolumeCheckOff);
    for (short item = kVolumeCheckOff; item <= kVolumeCheckAtEnd; ++item) setChecked(item, item == when);
    if (obj_) {
        obj::set<UInt8>(obj_, kObjEmphasisBits, emphasisBits_);
        obj::set<UInt8>(obj_, kObjEmphasisLevel, emphasisMode_);
    }
}

// Clears both timing bits before setting one, so the choices exclude each other; Off simply leaves
// them cleared.
void VolumeSetting::setCheckMode(short item) {
    if (!obj_) return;
    UInt8 mode = obj::get<UInt8>(obj_, kObjVolumeBits) & UInt8(~kObjVolumeCheckBits);
    if (item == kVolumeCheckEarly) mode |= kCheckEarly;
    if (item == kVolumeCheckAtEnd) mode |= kCheckAtEnd;
    obj::set<UInt8>(obj_, kObjVolumeBits, mode);
}

// emphasisBits_ and emphasisMode_ keep their edited values, so drawCheckBoxes must not run after
// this or it would write them into the object again.
void VolumeSetting::restoreObject() {
    if (!obj_) return;
    obj::set<UInt8>(obj_, kObjEmphasisBits, saved_[0]);
    obj::set<UInt8>(obj_, kObjEmphasisLevel, saved_[1]);
    for (int i = 0; i < 4; ++i) obj::set<UInt8>(obj_, kObjVolumeBits + std::size_t(i), savedBand_[i]);
}

// The item becomes the exit code of the modal loop; with no loop running only result_ records it.
void VolumeSetting::end(short item) {
    result_ = item;
    if (loop_) loop_->exit(item);
}

bool VolumeSetting::HandleItemHit(short item) {
    switch (item) {
    case kVolumeOK:
        if (obj_ && slider_) {
            // Timing is read afresh from the radio buttons; if neither is checked, both bits stay
            // cleared.
            UInt8 mode = obj::get<UInt8>(obj_, kObjVolumeBits) & UInt8(~kObjVolumeCheckBits);
            auto* early =
                qobject_cast<QAbstractButton*>(ui::MyDITL().searchTagID(window_, kVolumeCheckEarly));
            auto* atEnd =
                qobject_cast<QAbstractButton*>(ui::MyDITL().searchTagID(window_, kVolumeCheckAtEnd));
            if (early && early->isChecked()) mode |= kCheckEarly;
            if (atEnd && atEnd->isChecked()) mode |= kCheckAtEnd;
            obj::set<UInt8>(obj_, kObjVolumeBits, mode);
            obj::set<UInt8>(obj_, kObjVolumeStandard, UInt8(slider_->standard()));
            // Tolerances on a 0..100 scale lie between -100 and 100, so they fit a signed byte.
            obj::set<SInt8>(obj_, kObjVolumeUpper, SInt8(slider_->upper()));
            obj::set<SInt8>(obj_, kObjVolumeLower, SInt8(slider_->lower()));
        }
        end(kVolumeOK);
        return true;
    case kVolumeCancel:
        restoreObject();
        // Cancel reports 2, not its item number 19. The picture is item 2 as well, but it never
        // ends the dialog.
        end(2);
        return true;
    case kVolumePicture:
        measureAgain();
        return false;
    case kVolumeMeasure:
        measureNow();
        return false;
    case kVolumeProbe:
        if (slider_) VolumeTrackingForVolumeSetting(slider_->standard(), slider_->upper(), slider_->lower());
        return false;
    case kVolumeEmphasisLevel: {
        const long typed = ui::InPutNumber(prefs::read<SInt32>(kPrefColourEmphasisLevel), Point{-1, -1});
        // This is a preference and not part of the object, so Cancel does not undo it.
        prefs::write<SInt32>(kPrefColourEmphasisLevel, SInt32(clampEmphasisLevel(typed)));
        return false;
    }
    default:
        break;
    }
    if (item == kVolumeNoEmphasis) emphasisBits_ = 0;
    // Each click flips one bit: item 7 gives 1 << 2 = 4, so a value of 1 becomes 5, and a second
    // click makes it 1 again.
    if (item >= kVolumeEmphasisBit0 && item < kVolumeEmphasisBit0 + 4)
        emphasisBits_ ^= UInt8(1u << (item - kVolumeEmphasisBit0));
    if (item >= kVolumeMode0 && item < kVolumeMode0 + 3) emphasisMode_ = UInt8(item - kVolumeMode0);
    if (item >= kVolumeCheckOff && item <= kVolumeCheckAtEnd) setCheckMode(item);
    // Needed even when no value changed: clicking None while it is checked makes Qt uncheck it,
    // and the redraw checks it again.
    if (item >= kVolumeNoEmphasis && item <= kVolumeCheckAtEnd) drawCheckBoxes();
    return false;
}

short VolumeSetting::Loop() {
    if (!window_) return 2;
    result_ = 0;
    // loop_ is passed along so that end and eventFilter can reach the running loop.
    const int code = ui::runModalWindow(*window_, loop_, kVolumeIdleMillis);
    window_->hide();
    return short(code);
}

short volumeSetting(QWidget* parent, OBJ** obj) {
    setVolumeSettingOpen(obj);
    sendStampPalette(0);
    hooks::Hooks<machine::ErrorReportHooks>::get().eraseGlobalDp();
    short result = 2;
    {
        // The inner block destroys the dialog and its window before clearVolumeSettingOpen is
        // called.
        VolumeSetting dialog(parent, obj);
        result = dialog.Loop();
    }
    clearVolumeSettingOpen();
    return short(result & 0xFF);
}

void VolumeTrackingForVolumeSetting(short standard, short upper, short lower) {
    OBJ** probe = boardview::GetSelectObj();
    if (!probe || !*probe || !gWorld) return;
    const Rect objectRect = viewFrameOf(probe);
    Rect area{0, 0, short(objectRect.bottom - objectRect.top), short(objectRect.right - objectRect.left)};
    GWorldPtr saved = nullptr;
    // An empty frame or a failed allocation returns before the cursor is changed.
    if (EmptyRect(&area) || NewGWorld(&saved, 32, &area, nullptr, nullptr, 0) != noErr || !saved) return;
    auto& input = input::inputState();
    input.showCursor(kProbeCursor);
    Rect bounds{};
    GetPortBounds(gWorld, &bounds);
    Point where{};
    unsigned short code = 0;
    // Ends on a nonzero code or a tracking error; both ways lead to the cursor reset and the
    // release below. Shift is polled on every pass, so the frame can turn in the middle of a drag.
    while (code == 0) {
        if (ui::VuzoTrackMouseLocation(gWorld, &where, &code) != noErr) break;
        const bool turned = input.keyDown(kShiftKeyCode);
        const Rect r = volumeProbeRect(objectRect, where, turned, bounds);
        doSGIdleIdle();
        ToGray(gWorld, r, static_cast<RGBColor*>(nullptr));
        const long p = areaBrightnessPercent(gWorld, r);
        const ProbeLabel label = volumeProbeLabel(standard, upper, lower, p);
        {
            // The block ends savedWorld's life before the picture is passed to gWorld2gMainWin.
            const q7n::qd::SavedGWorld savedWorld;
            SetGWorld(gWorld, nullptr);
            // Indexed by label.colour, so the order of blue, green, magenta and red must follow
            // that enum.
            const RGBColor colours[] = {{0, 0, 0xFFFF}, {0, 0xC000, 0}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0, 0}};
            RGBForeColor(&colours[int(label.colour)]);
            FrameRect(&r);
            Str255 text{};
            // Str255 holds its length in byte 0 and the characters from byte 1, hence the cut at
            // 255.
            text[0] = UInt8(std::min<std::size_t>(label.text.size(), 255));
            std::copy_n(label.text.begin(), text[0], text + 1);
            TextSize(12);
            // The text size must be set before StringWidth measures. The extra 12 leaves 6 on each
            // side: text 50 wide gets a box of 62 and starts at left + 6.
            const Rect box = volumeLabelRect(short(StringWidth(text) + 12), 18, where, bounds);
            const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
            RGBForeColor(&white);
            PaintRoundRect(&box, 8, 8);
            RGBForeColor(&colours[int(label.colour)]);
            MoveTo(short(box.left + 6), short(box.bottom - 5));
            DrawString(text);
        }
        gWorld2gMainWin(gWorld);
    }
    input.showCursor(0);
    DisposeGWorld(saved);
}

} // namespace q7n::measure
