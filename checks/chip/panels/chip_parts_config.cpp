// The chip configuration panel, and the editor's run and apply of it.
//
// The panel's controls show its one dictionary and write into it; each bound control carries the
// dictionary key it shows in its "key" property, the buttons their tag. Nothing leaves the panel
// while it is open except the retest's passing level, which is put back before the retest ends.
#include "checks/chip/panels/chip_parts_config.h"

#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "checks/chip/chip_editor_tables.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/panels/chip_parts.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/small_control_widgets.h"
#include "ui/panels/tm_utility.h"

namespace q7n::chip {

namespace {

// Each button carries its value in its "tag" property, and myAction switches on it. The OK value
// is also the exit code of the modal loop, which openWindow compares against.
enum ChipConfigTag : int {
    kChipConfigOK = 1,
    kChipConfigCancel = 2,
    kChipConfigPreview = 10,
    kChipConfigRetest = 11,
};
// The slider's range and the clamp of typed levels both come from these bounds, copied into the
// dictionary by awakeFromNib. They must stay within a signed byte, the type the level is stored
// in.
constexpr int kChipConfigLevelMin = -20;
constexpr int kChipConfigLevelMax = 20;
// The idle step keeps running while the panel is up.
constexpr int kChipConfigIdleMillis = 100;

int configStoredLevel() {
    return int(q7n::config::get<std::int8_t>(kConfigChipFilletDetectLevel));
}

// The cast keeps only a signed byte, so a level has to lie within -128 to 127 to read back
// unchanged.
void configStoreLevel(int level) {
    q7n::config::set<std::int8_t>(kConfigChipFilletDetectLevel, std::int8_t(level));
}

// One preference word holds both the left/right switch and the dwell time, so a writer has to keep
// the bits it does not mean to change.
UInt32 configEditorWord() {
    return q7n::prefs::read<UInt32>(kPrefChipEditor);
}

int configLRSame() {
    return (configEditorWord() & kPrefChipEditorLRSame) != 0 ? 1 : 0;
}

// The UInt8 cast isolates the dwell byte from the rest of the word and the SInt8 cast restores its
// sign: a byte of 0xFE reads as -2.
int configDwell() {
    return int(SInt8(UInt8(configEditorWord() >> kPrefChipEditorDwellShift)));
}

// Unlike the other settings this one belongs to the object, so it reads 0 when there is none. The
// result is exactly 0 or 1, which lets openConfigWindow compare it directly with the panel's
// value.
int configPoleOption(OBJ** obj) {
    if (!obj || !*obj) return 0;
    return (obj::get<UInt16>(obj, kObjChipOptions) & kObjChipPoleDetect) != 0 ? 1 : 0;
}

// Marks a control with the key by which showDictionary finds it, and hands back the same pointer
// so that the call can wrap the construction. A control without a key is never refreshed.
template <class W> W* configBound(W* w, const char* key) {
    w->setProperty("key", QString::fromUtf8(key));
    return w;
}

} // namespace

ChipPartsConfig::ChipPartsConfig() {
    auto* w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setObjectName("ChipPartsConfig");
    w->setWindowTitle(QStringLiteral("chip_type_config"));
    auto* grid = new QGridLayout;
    mSlider1 = configBound(new q7n::ui::MySliderWidget(w), "fillet_detect_level");
    auto* levelField = configBound(new QLineEdit(w), "fillet_detect_level");
    auto* lrSame =
        configBound(new QCheckBox(QStringLiteral("Change left and right together"), w), "change_LR_same");
    // The range is that of the signed byte in which the dwell time is stored.
    auto* dwell = configBound(new QSpinBox(w), "capture_dwell_time");
    dwell->setRange(-128, 127);
    auto* pole =
        configBound(new QCheckBox(QStringLiteral("Electrode detection option"), w), "pole_detect_option");
    grid->addWidget(new QLabel(QStringLiteral("Fillet detection level"), w), 0, 0);
    grid->addWidget(mSlider1, 0, 1);
    grid->addWidget(levelField, 0, 2);
    grid->addWidget(lrSame, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Capture dwell time (10 ms)"), w), 2, 0);
    grid->addWidget(dwell, 2, 1);
    grid->addWidget(pole, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    const struct {
        int tag;
        const char* title;
    } kButtons[] = {{kChipConfigPreview, "Preview"},
                    {kChipConfigRetest, "Retest"},
                    {kChipConfigCancel, "Cancel"},
                    {kChipConfigOK, "OK"}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.title), w);
        button->setProperty("tag", b.tag);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, this, [this, button] { myAction(button); });
        buttons->addWidget(button);
    }
    auto* column = new QVBoxLayout(w);
    column->addLayout(grid);
    column->addLayout(buttons);

    // showDictionary moves the slider itself, and that emits valueChanged again. Without the
    // showing_ test, a mere redraw would write the slider's whole number back into the dictionary.
    QObject::connect(mSlider1, &QSlider::valueChanged, this, [this](int value) {
        if (showing_) return;
        configController.fillet_detect_level = value;
        showDictionary();
    });
    // A typed 35 becomes 20. Text that is no number leaves the level alone, and the redraw then
    // puts the previous number back into the field.
    QObject::connect(levelField, &QLineEdit::editingFinished, this, [this, levelField] {
        if (showing_) return;
        bool ok = false;
        const double typed = levelField->text().toDouble(&ok);
        // The level is a signed byte of the configuration: a typed value stays within the slider's range.
        if (ok && std::isfinite(typed))
            configController.fillet_detect_level =
                std::clamp(typed, double(configController.fillet_detect_level_min),
                           double(configController.fillet_detect_level_max));
        showDictionary();
    });
    QObject::connect(lrSame, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) configController.change_LR_same = on ? 1 : 0;
    });
    QObject::connect(dwell, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_) configController.capture_dwell_time = value;
    });
    QObject::connect(pole, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_) configController.pole_detect_option = on ? 1 : 0;
    });
    w->installEventFilter(this);
    // The window has to be set before awakeFromNib, which localises it and fills its controls only
    // when it is there.
    window = w;
    awakeFromNib();
}

// The window was made without a parent, so it does not go with the panel's QObject children and is
// deleted here.
ChipPartsConfig::~ChipPartsConfig() {
    delete window.data();
}

// Starts the dictionary afresh from the stored settings. The electrode option keeps its default
// here because no object is known yet; openWindow reads it.
void ChipPartsConfig::awakeFromNib() {
    if (mSlider1) mSlider1->model().setDelegate([this](q7n::cocoa::MySlider*, NSPoint) { sliderMouseUp(); });
    configController = ChipConfigDictionary{};
    configController.fillet_detect_level = configStoredLevel();
    configController.fillet_detect_level_min = kChipConfigLevelMin;
    configController.fillet_detect_level_max = kChipConfigLevelMax;
    configController.change_LR_same = configLRSame();
    configController.capture_dwell_time = configDwell();
    if (window) q7n::ui::TMUtility::localizeWindow(window, {});
    showDictionary();
}

// Reloads every setting except the fillet level, so edits left from a cancelled run vanish. The
// caller sets the level first with setFilletDetectLevel, as openConfigWindow does. Answers 1 for
// OK only; Cancel and a missing window both give 0.
int ChipPartsConfig::openWindow(OBJ** obj) {
    if (!window) return 0;
    configController.change_LR_same = configLRSame();
    configController.capture_dwell_time = configDwell();
    configController.pole_detect_option = configPoleOption(obj);
    showDictionary();
    const int code = q7n::ui::runModalWindow(*window, loop_, kChipConfigIdleMillis);
    window->hide();
    return code == kChipConfigOK ? 1 : 0;
}

// While the loop runs, the close box counts as Cancel: the event is ignored so that the window
// stays until the loop has ended and openWindow hides it.
bool ChipPartsConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window.data() && event->type() == QEvent::Close && loop_) {
        event->ignore();
        myAction(kChipConfigCancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ChipPartsConfig::showDictionary() {
    if (!window) return;
    showing_ = true;
    const ChipConfigDictionary& d = configController;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString key = w->property("key").toString();
        // This also skips the widgets Qt creates inside others, such as the line edit within the
        // spin box, which would otherwise be taken for the level field.
        if (key.isEmpty()) continue;
        if (auto* slider = qobject_cast<QSlider*>(w)) {
            // The range goes first because setValue clamps to the current one: in a slider's
            // default range of 0 to 99, a level of -5 would show as 0.
            slider->setRange(d.fillet_detect_level_min, d.fillet_detect_level_max);
            slider->setValue(chipFilletLevelOf(d.fillet_detect_level));
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            field->setText(QString::number(d.fillet_detect_level));
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            spin->setValue(d.capture_dwell_time);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked((key == "change_LR_same" ? d.change_LR_same : d.pole_detect_option) != 0);
        }
    }
    showing_ = false;
}

int ChipPartsConfig::filletDetectLevel() const {
    return chipFilletLevelOf(configController.fillet_detect_level);
}

void ChipPartsConfig::setFilletDetectLevel(int level) {
    configController.fillet_detect_level = level;
    showDictionary();
}

int ChipPartsConfig::changeParamLRSameTime() const {
    return configController.change_LR_same;
}

int ChipPartsConfig::captureDelayCount() const {
    return configController.capture_dwell_time;
}

int ChipPartsConfig::poleDetectOption() const {
    return configController.pole_detect_option;
}

// No sender means a retest, which sliderMouseUp relies on. A sender without a tag gives 0, which
// matches no case and does nothing.
void ChipPartsConfig::myAction(QObject* sender) {
    myAction(sender ? sender->property("tag").toInt() : int(kChipConfigRetest));
}

void ChipPartsConfig::myAction(int tag) {
    switch (tag) {
    case kChipConfigOK:
        if (loop_) loop_->exit(kChipConfigOK);
        break;
    case kChipConfigCancel:
        // Cancel leaves the loop with 0, not with its own tag.
        if (loop_) loop_->exit(0);
        break;
    case kChipConfigPreview:
        previewFilletAreas();
        break;
    case kChipConfigRetest:
        retestWithPanelLevel();
        break;
    default:
        break;
    }
}

// Dragging changes only the dictionary and the controls; the test runs once, when the mouse is
// released.
void ChipPartsConfig::sliderMouseUp() {
    if (window) window->setWindowOpacity(1.0);
    myAction(nullptr);
}

// Runs one test with the panel's level in the configuration, then puts the stored level back. The
// timer is optional; one that is passed is used up by the call.
void ChipPartsConfig::fireDisplay(QTimer* timer) {
    const int stored = configStoredLevel();
    configStoreLevel(filletDetectLevel());
    if (ChipParts* e = editor ? editor : ChipParts::getSharedController()) e->testChipParts();
    configStoreLevel(stored);
    if (!timer) return;
    timer->stop();
    if (timer == updateTimer) updateTimer = nullptr;
    // Deletion is deferred because this may be running from the timer's own signal.
    timer->deleteLater();
}

// Shows the fillet areas at the panel's level without running a test or touching the
// configuration. The first image is required; the second is optional and is passed as null when it
// cannot be had.
void ChipPartsConfig::previewFilletAreas() {
    ChipParts* e = editor ? editor : ChipParts::getSharedController();
    OBJ** obj = e ? e->currentObj() : nullptr;
    if (!obj || !*obj) return;
    OwnedBuffer fillet;
    if (!GetTargetVimage(obj, 8, fillet.out()) || !fillet.valid()) return;
    OwnedBuffer ordinary;
    if (!GetTargetVimage(obj, 1, ordinary.out())) ordinary.reset();
    const bool dual = gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
    chipFilletPreview(fillet.get(), ordinary.valid() ? ordinary.get() : nullptr, *e->getChipParam(),
                      filletDetectLevel(), dual);
    e->setImageToSubView(fillet.get(), 1);
    e->removeResultsRect();
}

void ChipPartsConfig::retestWithPanelLevel() {
    // The level passes to one test only: the configuration holds it until OK.
    const int stored = configStoredLevel();
    configStoreLevel(filletDetectLevel());
    ChipParts* e = editor ? editor : ChipParts::getSharedController();
    if (e && e->currentObj()) {
        e->setImageToSubView(nullptr, 1);
        e->testChipParts();
    }
    // Stands outside the condition so that the level is restored even when there was no object to
    // test. With 5 stored and 12 in the panel, the test runs with 12 and the configuration holds 5
    // again afterwards.
    configStoreLevel(stored);
}

// The panel is made on first use and, as a child of the editor, is destroyed with it. After OK,
// each setting is compared with its stored value and only differences are counted as changes.
void ChipParts::openConfigWindow() {
    if (!configController) {
        configController = new ChipPartsConfig();
        configController->setParent(this);
        configController->editor = this;
    }
    if (!configController->getWindow()) return;
    param2Obj(myOh);
    configController->setFilletDetectLevel(configStoredLevel());
    const int code = configController->openWindow(myOh);
    if (code == 0) {
        // Retests and previews may have left drawings on these two layers. The settings need no
        // undoing, since the panel keeps its edits in its own dictionary.
        for (int layer = 0; layer < 2; ++layer)
            if (subviews[layer]) subviews[layer]->clear();
        testCount = 0;
        return;
    }
    bool changed = false;
    const int level = configController->filletDetectLevel();
    if (level != configStoredLevel()) {
        configStoreLevel(level);
        changed = true;
    }
    // Both settings are edited in this one copy and written back together, so the word's other
    // bits survive.
    UInt32 word = q7n::prefs::read<UInt32>(kPrefChipEditor);
    if (configController->changeParamLRSameTime() != configLRSame()) {
        word = configController->changeParamLRSameTime() != 0 ? word | kPrefChipEditorLRSame
                                                              : word & ~kPrefChipEditorLRSame;
        changed = true;
    }
    if (configController->captureDelayCount() != configDwell()) {
        const UInt32 dwellMask = UInt32(0xFF) << kPrefChipEditorDwellShift;
        // The old byte is cleared before the new one is put in. Going through UInt8 keeps a
        // negative time inside its byte: -2 becomes 0xFE, whereas widening the signed value
        // directly would set all the higher bits too.
        word = (word & ~dwellMask) |
               (UInt32(UInt8(SInt8(configController->captureDelayCount()))) << kPrefChipEditorDwellShift);
        changed = true;
    }
    q7n::prefs::write<UInt32>(kPrefChipEditor, word);
    if (myOh && *myOh && configController->poleDetectOption() != configPoleOption(myOh)) {
        // Counted by the editor's OK, not here.
        const UInt16 options = obj::get<UInt16>(myOh, kObjChipOptions);
        // Sets or clears the one bit and leaves the object's other options as they were.
        obj::set<UInt16>(myOh, kObjChipOptions,
                         configController->poleDetectOption() != 0 ? UInt16(options | kObjChipPoleDetect)
                                                                   : UInt16(options & ~kObjChipPoleDetect));
    }
    // Counts once per OK, however many of the level, the left/right switch and the dwell time
    // differ.
    if (changed) ++upeddata;
}

} // namespace q7n::chip
