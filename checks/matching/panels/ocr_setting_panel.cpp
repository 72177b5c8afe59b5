// The OCR setting editor.
//
// Invariants: between opening and clean-up backup_ holds a full copy of the object as it was at
// opening, and a cancel puts it back whole (a test read stores the working dictionary in the
// object meanwhile); only storeOK writes the edited values for good. noNeedObserver_ is set around
// every write the editor makes itself, so that its observer reacts only to the operator's changes.
// The shared editor lives from defaultObject to release; the OCR check consults it through the
// editor hooks registered by the application.
#include "checks/matching/panels/ocr_setting_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/matching/barcode_gray.h"
#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_client.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/ocr_teach.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/picture_port.h"
#include "editor/boardview/board_coords.h"
#include "editor/params/filter_params_hooks.h"
#include "files/stamp_identity.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/tasks/world_copies.h"
#include "imaging/vimage/vimage.h"
#include "inspection/angle_world.h"
#include "inspection/board_view_port.h"
#include "inspection/view_zoom.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/qd/snapshot_files.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "review/velkora_addin.h"
#include "ui/panels/tm_utility.h"

Q7N_HOOK_BAG(q7n::matching::OCRSettingPanelHooks)

namespace q7n::matching {

namespace {

constexpr const char* kOCRSettingName = "OCRSetting";
constexpr short kOcrsTestCommand = 1002;
constexpr short kOcrsCalibDialog = 197;
constexpr short kOcrsFilterEditorMode = 3;
constexpr int kOcrsCapsLockKeyCode = 57;
// drawPreview passes this number both to getCGImageContext and to drawLayerItem, so the layer
// drawn into is the layer shown. The two uses have to stay the same.
constexpr int kOcrsPreviewLayer = 2;
constexpr long kOcrsOCRTypeUniversal = 16;
constexpr SInt16 kOcrsFilterStateStamp = 0x2;
constexpr const char* kOcrsMatchPlaceholder = "Please input correct letter";
constexpr const char* kOcrsAdvancedOffAlert =
    "If you check off Advanced Settings, the settings is removed. Are you sure?";

// Owned here: defaultObject creates it, release deletes it and sets it back to null. Code that may
// run while no editor exists has to ask shared() and test for null, as OCRWindow::flagsChanged
// does.
OCRSetting* gOCRSetting = nullptr;

// The flag word of the grey filter, bit by key.
struct OcrsGreyBit {
    const char* key;
    UInt16 bit;
};
// Each key has a bit of its own, so the choices combine by OR. With reduction_blue and
// color_negative on, testFilter builds 1 | 8 = 9; with all four off the word is 0 and the grey
// filter is not run.
constexpr OcrsGreyBit kOcrsGreyBits[] = {
    {"reduction_blue", 1}, {"reduction_green", 2}, {"reduction_red", 4}, {"color_negative", 8}};

bool ocrsIsFilterKey(const std::string& key) {
    return std::any_of(kOCRFilterKeys.begin(), kOCRFilterKeys.end(), [&](const char* k) { return key == k; });
}

QString ocrsLocalized(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString());
}

// The object's filter parameters, the stamp's pictures and the object's OCR attachment into one
// object of the same stamp; on the board sides its verdict is cleared, on the stamp side it gets a
// new time stamp.
void ocrsCopyToSameStamp(OBJ** from, OBJ** stamp, OBJ** to, long side) {
    // The order of arguments matters: the filter parameters and the OCR attachment come from the
    // edited object, the pictures from the stamp.
    copyFilterToShape(from, to);
    copyPictureStamp2Obj(stamp, to);
    copyUniversalHandleType(from, to, kOcrsOCRTypeUniversal);
    // Sides below 2 hold objects with a verdict of their own, which was reached with the old
    // parameters, so the NG flag, the code and the inspected mark are cleared together.
    if (side < 2) {
        (**to).flags &= ~UInt32(kObjFlagNG);
        (**to).ngCode = 0;
        (**to).inspected = 0;
    } else {
        SetTimeStamp(to, 0);
    }
    (**to).changeBits = 0;
}

// The configuration window's values and the keys they are kept under while the window is open, so
// that Cancel can put them back.
const std::pair<const char*, const char*> kOCRConfigBackups[] = {
    {"sendToLAN", "backup_sendToLAN"},
    {"black_level", "backup_black_level"},
    {"stretch_width_level", "backup_stretch_width_level"}};

// A bound control's write into the row its controller has chosen; false when none is chosen.
bool ocrsStoreChosen(OCRArrayController& controller, const std::string& key, plist::Value value) {
    // The write goes straight into the controller's row and adds the key if it is missing. It does
    // no redisplay and no observing; setSettingValue and setFilterValue do that after a true
    // result.
    plist::Dict* d = controller.selection();
    if (!d) return false;
    (*d)[key] = std::move(value);
    return true;
}

void ocrsPutStandardSetBack() {
    machine::calibrationPort().ResetTempCalibrate();
}

void ocrsApplyGainSet(SInt16 set) {
    hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate(set);
}

} // namespace

// ---- Controllers ---------------------------------------------------------------------------------

plist::Dict* OCRArrayController::selection() {
    // The negative test has to come before the cast to size_t, since -1 would otherwise become a
    // huge index. Null is also the answer for a row that is not a dictionary. The pointer leads
    // into content, so it must be fetched again after content is replaced or resized.
    if (selectionIndex < 0 || std::size_t(selectionIndex) >= content.size()) return nullptr;
    return content[std::size_t(selectionIndex)].dict();
}

const plist::Dict* OCRArrayController::selection() const {
    if (selectionIndex < 0 || std::size_t(selectionIndex) >= content.size()) return nullptr;
    return content[std::size_t(selectionIndex)].dict();
}

// ---- Window --------------------------------------------------------------------------------------

void OCRWindow::flagsChanged(int keyCode) {
    if (keyCode != kOcrsCapsLockKeyCode) return;
    // The live image is brought up to date first, then the preview is drawn again from it.
    // testFilter returns at once unless a preview is on, so Caps Lock does not start one.
    doSGIdle();
    if (OCRSetting* editor = OCRSetting::shared()) editor->testFilter(false);
}

void OCRWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_CapsLock) flagsChanged(kOcrsCapsLockKeyCode);
    QWidget::keyPressEvent(event);
}

void OCRWindow::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt leaves the window open. The owner ends the modal loop with 0
    // instead, and openEditor hides the window itself after it has put the object back.
    event->ignore();
    owner_->windowShouldClose();
}

// ---- Shared instance -----------------------------------------------------------------------------

OCRSetting* OCRSetting::defaultObject() {
    if (!gOCRSetting) gOCRSetting = new OCRSetting;
    return gOCRSetting;
}

OCRSetting* OCRSetting::shared() {
    return gOCRSetting;
}

void OCRSetting::release() {
    delete gOCRSetting;
    gOCRSetting = nullptr;
}

OCRSetting::OCRSetting() {
    // Both windows are built once for the life of the editor; openEditor only fills and shows
    // them. The configuration window's values are also set by showControls, so both must exist
    // before it first runs.
    buildWindow();
    buildConfigWindow();
}

OCRSetting::~OCRSetting() = default;

void OCRSetting::buildWindow() {
    window_ = std::make_unique<OCRWindow>(this);
    OCRWindow* w = window_.get();
    w->setObjectName(QString::fromLatin1(kOCRSettingName));
    w->setWindowTitle(QStringLiteral("OCR Setting"));
    auto* grid = new QGridLayout(w);
    auto button = [this, w](const char* title, SInt32 tag) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        // The tag serves twice: the click handler passes it to myAction, and later code looks
        // controls up by it through searchTagID instead of keeping pointers to them.
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
        return b;
    };
    int row = 0;
    auto* process = new QComboBox(w);
    process->setProperty("tag", kOCRSettingProcess);
    // The position in the list is the value stored under ocr_proc: Match is 0 and Read is 1. The
    // OK check in myAction relies on these numbers, so the entries cannot be reordered freely.
    process->addItems({QStringLiteral("Match"), QStringLiteral("Read")});
    QObject::connect(process, &QComboBox::activated, w,
                     [this](int index) { setSettingValue("ocr_proc", plist::Value(index)); });
    grid->addWidget(process, row, 0);
    auto* direction = new QComboBox(w);
    direction->setProperty("tag", kOCRSettingDirection);
    // The stored ocr_direction is the index, not the angle: 270 is kept as 3. testFilter tests the
    // index for odd values to find the directions of 90 and 270 degrees.
    direction->addItems(
        {QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
    QObject::connect(direction, &QComboBox::activated, w,
                     [this](int index) { setSettingValue("ocr_direction", plist::Value(index)); });
    grid->addWidget(direction, row++, 1);

    auto* match = new QLineEdit(w);
    match->setProperty("tag", kOCRSettingMatchField);
    match->setObjectName(QStringLiteral("match_string"));
    QObject::connect(match, &QLineEdit::editingFinished, w, [this] { commitEditing(); });
    grid->addWidget(match, row, 0);
    grid->addWidget(button("Use result", kOCRSettingTakeResult), row++, 1);

    auto* level = new QSpinBox(w);
    level->setProperty("tag", kOCRSettingBinaryLevel);
    // The level is a percentage. testFilter divides it by 100, so 40 reaches the binary filter as
    // 0.40, and 0 leaves the picture unbinarised.
    level->setRange(0, 100);
    QObject::connect(level, &QSpinBox::valueChanged, w, [this](int v) {
        // With a filter set chosen the level belongs to that set; without one it goes into the
        // general settings. showControls reads its values by the same choice, so the spin box
        // shows the row it writes to.
        if (filterController_.selection())
            setFilterValue("binary_level", plist::Value(v));
        else
            setSettingValue("binary_level", plist::Value(v));
    });
    grid->addWidget(level, row++, 0);
    for (const char* key : kOCRFilterKeys) {
        // binary_level is one of the filter keys but already has the spin box above. The remaining
        // keys are on/off values and get one checkbox each.
        if (std::strcmp(key, "binary_level") == 0) continue;
        auto* box = new QCheckBox(QString::fromLatin1(key), w);
        // showControls finds the box again by this name, so the name has to remain the dictionary
        // key itself.
        box->setObjectName(QString::fromLatin1(key));
        QObject::connect(box, &QCheckBox::clicked, w, [this, key](bool on) {
            if (filterController_.selection())
                setFilterValue(key, plist::Value(on));
            else
                setSettingValue(key, plist::Value(on));
        });
        grid->addWidget(box, row++, 0);
    }
    auto* filterMenu = new QComboBox(w);
    filterMenu->setProperty("tag", kOCRSettingFilterMenu);
    QObject::connect(filterMenu, &QComboBox::activated, w, [this](int index) { filterMenuChosen(index); });
    grid->addWidget(filterMenu, row++, 0);

    auto* result = new QLabel(w);
    result->setProperty("tag", kOCRSettingResult);
    grid->addWidget(result, row++, 0, 1, 2);
    auto* confidence = new QLabel(w);
    confidence->setProperty("tag", kOCRSettingConfidence);
    grid->addWidget(confidence, row++, 0, 1, 2);

    const struct {
        const char* title;
        SInt32 tag;
    } actions[] = {{"Test", kOCRSettingTest},
                   {"Filter", kOCRSettingFilterEditor},
                   {"Zoom", kOCRSettingZoom},
                   {"Camera set", kOCRSettingCameraSet},
                   {"Config", kOCRSettingConfig},
                   {"Lighting", kOCRSettingLighting},
                   {"Advanced", kOCRSettingAdvanced},
                   {"Set lighting", kOCRSettingSetLighting},
                   {"Set camera set", kOCRSettingSetCameraSet},
                   {"Cancel", kOCRSettingCancel},
                   {"OK", kOCRSettingOK}};
    int col = 0;
    for (const auto& a : actions) {
        // Three buttons to a row: the row advances whenever col reaches a multiple of 3. The
        // eleven actions fill three rows, and Cancel and OK stand alone on the fourth.
        grid->addWidget(button(a.title, a.tag), row, col % 3);
        if (++col % 3 == 0) ++row;
    }
    ui::TMUtility::localizeWindow(w, QString());
}

void OCRSetting::buildConfigWindow() {
    configWindow_ = std::make_unique<QWidget>();
    QWidget* c = configWindow_.get();
    c->setObjectName(QStringLiteral("OCRSettingConfig"));
    auto* grid = new QGridLayout(c);
    auto* send = new QCheckBox(QStringLiteral("Send to LAN"), c);
    send->setObjectName(QStringLiteral("sendToLAN"));
    QObject::connect(send, &QCheckBox::clicked, c,
                     [this](bool on) { setSettingValue("sendToLAN", plist::Value(on)); });
    grid->addWidget(send, 0, 0);
    auto* black = new QDoubleSpinBox(c);
    black->setObjectName(QStringLiteral("black_level"));
    QObject::connect(black, &QDoubleSpinBox::valueChanged, c,
                     [this](double v) { setSettingValue("black_level", plist::Value(v)); });
    grid->addWidget(black, 1, 0);
    auto* stretch = new QDoubleSpinBox(c);
    stretch->setObjectName(QStringLiteral("stretch_width_level"));
    // The range is set before the signal is connected. Raising the minimum to 0.1 moves the fresh
    // spin box off its initial 0, and that change would otherwise already call setSettingValue.
    stretch->setRange(0.1, 5.0);
    QObject::connect(stretch, &QDoubleSpinBox::valueChanged, c,
                     [this](double v) { setSettingValue("stretch_width_level", plist::Value(v)); });
    grid->addWidget(stretch, 2, 0);
    for (SInt32 tag : {kOCRConfigOK, kOCRConfigCancel}) {
        auto* b = new QPushButton(tag == kOCRConfigOK ? QStringLiteral("OK") : QStringLiteral("Cancel"), c);
        b->setProperty("tag", tag);
        QObject::connect(b, &QPushButton::clicked, c, [this, tag] { configAction(tag); });
        // The column comes from the tag, so tag 1 goes to column 0. A button with tag 0 would ask
        // for column -1.
        grid->addWidget(b, 3, tag - 1);
    }
    ui::TMUtility::localizeWindow(c, QString());
}

// ---- Idle hold and modal run ---------------------------------------------------------------------

void OCRSetting::holdIdle() {
    // A counter rather than a flag, so holds can be nested. Each holdIdle needs its releaseIdle on
    // the same path.
    ++full_block_timer_idle;
}

void OCRSetting::releaseIdle() {
    // Stops at 0, so a release without a hold cannot drive the counter negative and swallow a
    // later hold.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
}

void OCRSetting::endModal(int code) {
    // Without a running loop there is nothing to end and the code is left alone. Otherwise exit
    // only makes exec return; saving or restoring happens afterwards in openEditor, once the
    // calling handler has finished.
    if (loop_ == nullptr) return;
    modalCode_ = code;
    loop_->exit();
}

bool OCRSetting::windowShouldClose() {
    endModal(0);
    return false;
}

// ---- Opening -------------------------------------------------------------------------------------

std::optional<plist::Dict> OCRSetting::objectToParam(OBJ** obj) {
    return objectToOCRParam(obj, isLotAutoPreservationAvailable_);
}

void OCRSetting::initFilterParam(plist::Dict& set) {
    initOCRFilterParam(myoh_, set);
}

int OCRSetting::openEditor(OBJ** obj, int) {
    // These tests come before any state is touched, so a refused opening needs no clean-up.
    if (!window_ || !obj || !*obj || loop_ != nullptr) return 0;
    // Availability first, so that an editor that does not run leaves nothing behind.
    if (isOCRAvaiable() != 2) return 0;
    // Read once per opening and kept, so that loading, previewing and storing work by the same
    // answer even if it changes while the window is open.
    isLotAutoPreservationAvailable_ = isLotAutoPreservationAvailable();
    myoh_ = obj;
    isFilterPreview_ = false;
    directionTurn_ = -1;
    // The copy has to be taken before anything below runs, because lighting, camera set and
    // parameters may be changed in the object itself during opening and editing. If the copy fails
    // the editor refuses to open, as a cancel could then not be honoured.
    backup_.emplace(obj);
    if (!backup_->ok()) {
        backup_.reset();
        myoh_ = nullptr;
        return 0;
    }

    {
        OCRClient client;
        // Without an answer from the client the font list is simply left as it is; the editor
        // opens all the same.
        if (std::optional<plist::Array> fonts = client.installedFonts()) fontController_.content = *fonts;
    }
    noNeedObserver_ = true;
    std::optional<plist::Dict> param = objectToParam(obj);
    if (param) {
        plist::Dict& d = *param;
        directionTurn_ = openOCRParam(obj, d, isLotAutoPreservationAvailable_);
        // The sets are copied out while d still holds them. The next statement moves d into the
        // setting controller, after which the pointer found here must not be used.
        if (const plist::Value* sets = d.count("filterArray") ? &d.at("filterArray") : nullptr;
            sets && sets->array())
            filterController_.content = *sets->array();
        settingController_.content = {plist::Value(std::move(d))};
        // Choosing row 0 is what makes selection() return the dictionary. If the object gave no
        // parameters, the content stays empty and selection() gives null, which showControls
        // answers with default values.
        settingController_.selectionIndex = 0;
    }
    updateFWTempGainIcon();
    // Placed before the lines that read worldNo and gainSet, because the call is given the object
    // together with the filter sets.
    takeOCRFirstSetLighting(obj, filterController_.content, isLotAutoPreservationAvailable_);
    switchWorld((**obj).worldNo, true);
    // A camera set of 0 means none, so nothing is applied then and the lighting just switched on
    // stands by itself.
    if ((**obj).gainSet != 0) {
        ocrsApplyGainSet((**obj).gainSet);
        doSGIdle();
    }
    // This chooses set 0, or none if there are no sets, and has to come before showControls, which
    // reads the filter values from the chosen set.
    rebuildFilterSettingList();
    if (auto* match = qobject_cast<QLineEdit*>(searchTagID(window_.get(), kOCRSettingMatchField)))
        match->setPlaceholderText(ocrsLocalized(kOcrsMatchPlaceholder));
    showControls();
    noNeedObserver_ = false;

    // Observing starts after every value of the opening is in place. Until then observeValue
    // returns at once, so filling the window starts no preview and raises no alert.
    observing_ = true;
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    window_->raise();
    QEventLoop loop;
    // The loop lives on this stack frame. loop_ points to it only while exec runs and is cleared
    // right after, so that endModal cannot reach a loop that is gone.
    loop_ = &loop;
    // The start value is that of a cancel. If the loop ends by any way other than endModal(1), the
    // object is put back.
    modalCode_ = 0;
    loop.exec();
    loop_ = nullptr;
    const int result = modalCode_ == 1 ? 1 : 0;

    if (result == 1) {
        storeOK();
    } else {
        // The whole object is put back, including the lighting kind and camera set that the
        // buttons changed directly, and not just the dictionary.
        backup_->restore();
    }
    backup_.reset();
    observing_ = false;
    // The controllers are emptied after storeOK has read them. Emptying them also keeps the next
    // opening from showing this object's fonts or filter sets if it finds none of its own.
    settingController_.clear();
    fontController_.clear();
    filterController_.clear();
    configWindow_->hide();
    window_->hide();
    // The camera is returned to the standard set after both endings, since a set applied for this
    // object would otherwise stay in force for the live view.
    ocrsPutStandardSetBack();
    doSGIdle();
    // Cleared last, because storeOK works through it. From here on, code that tests myoh_ for
    // null, such as testFilter, does nothing.
    myoh_ = nullptr;
    return result;
}

// ---- OK ------------------------------------------------------------------------------------------

void OCRSetting::storeOK() {
    OBJ** o = myoh_;
    // Takes the settings dictionary and the filter sets from the two controllers, so text still
    // being typed must have been committed before. The OK branch of myAction does this before it
    // ends the loop.
    storeOCRParam(o, settingController_.selection(), filterController_.content,
                  isLotAutoPreservationAvailable_, directionTurn_);
    // A stamp number of 0 means the object belongs to no stamp, and then nothing is passed on.
    // Otherwise the bit is added to those already set: changeBits 4 becomes 6.
    if ((**o).stampNo != 0) {
        (**o).changeBits = SInt16((**o).changeBits | kOcrsFilterStateStamp);
        propagateToStamp();
    }
}

void OCRSetting::propagateToStamp() {
    OBJ** o = myoh_;
    const SInt16 number = (**o).stampNo;
    OBJ** stamp = getShapeObj2(number);
    // Without a stamp for this number the function ends here, before the other users are visited.
    if (!stamp) return;
    // The stamp is brought up to date first, because the loop below copies its pictures into the
    // other users.
    copyObjToShape(o, stamp);
    stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long side, bool) {
        // The edited object and the stamp already have the new values. Leaving them out also keeps
        // the edited object's own verdict from being cleared.
        if (x != o && x != stamp) ocrsCopyToSameStamp(o, stamp, x, side);
    });
    (**o).changeBits = 0;
}

// ---- Controls and observing ----------------------------------------------------------------------

void OCRSetting::showControls() {
    QWidget* w = window_.get();
    const plist::Dict* d = settingController_.selection();
    const plist::Dict empty;
    const plist::Dict& p = d ? *d : empty;
    const plist::Dict* set = filterController_.selection();
    // The filter controls show the chosen set, or the general settings if none is chosen. This has
    // to match the choice made in the change handlers of buildWindow, or a control would show one
    // row and write to another.
    const plist::Dict& f = set ? *set : p;
    // The earlier value is kept and put back at the end instead of plain false, so that a caller
    // already holding the flag does not lose it here.
    const bool was = noNeedObserver_;
    noNeedObserver_ = true;
    // The field is overwritten with the stored text, so text typed but not yet committed would be
    // lost. That is why the setters call commitEditing first.
    if (auto* match = qobject_cast<QLineEdit*>(searchTagID(w, kOCRSettingMatchField)))
        match->setText(QString::fromStdString(ocrString(p, "match_string")));
    if (auto* process = qobject_cast<QComboBox*>(searchTagID(w, kOCRSettingProcess)))
        process->setCurrentIndex(int(std::clamp<std::int64_t>(ocrInt(p, "ocr_proc", 0), 0, 1)));
    // A stored value outside the list is shown as the nearest entry: 7 appears as index 3, which
    // is 270 degrees. Only the display is limited; the dictionary keeps its value.
    if (auto* direction = qobject_cast<QComboBox*>(searchTagID(w, kOCRSettingDirection)))
        direction->setCurrentIndex(int(std::clamp<std::int64_t>(ocrInt(p, "ocr_direction", 0), 0, 3)));
    if (auto* level = qobject_cast<QSpinBox*>(searchTagID(w, kOCRSettingBinaryLevel))) {
        // A spin box signals a change made by code too, and its handler stores the value even
        // while noNeedObserver_ is set. Unblocked, a value limited by the box's range would be
        // written back over the stored one. The checkboxes and menus need no block, since clicked
        // and activated come only from the operator.
        const QSignalBlocker block(level);
        level->setValue(int(ocrInt(f, "binary_level", 0)));
    }
    // The loop also meets binary_level, for which no checkbox exists; the search then gives null
    // and the key is passed over.
    for (const char* key : kOCRFilterKeys)
        if (auto* box = w->findChild<QCheckBox*>(QString::fromLatin1(key)))
            box->setChecked(ocrBool(f, key, false));
    if (auto* result = qobject_cast<QLabel*>(searchTagID(w, kOCRSettingResult))) {
        result->setText(QString::fromStdString(ocrString(p, "result")));
        result->setStyleSheet(
            QStringLiteral("color: %1").arg(QString::fromStdString(ocrString(p, "result_color", "blue"))));
    }
    if (auto* confidence = qobject_cast<QLabel*>(searchTagID(w, kOCRSettingConfidence)))
        confidence->setText(QString::fromStdString(ocrString(p, "toolTips_confidence")));
    QWidget* c = configWindow_.get();
    // A missing key counts as on here, unlike the filter checkboxes, where a missing key counts as
    // off.
    if (auto* send = c->findChild<QCheckBox*>(QStringLiteral("sendToLAN")))
        send->setChecked(ocrBool(p, "sendToLAN", true));
    if (auto* black = c->findChild<QDoubleSpinBox*>(QStringLiteral("black_level"))) {
        const QSignalBlocker block(black);
        black->setValue(ocrReal(p, "black_level", 0));
    }
    if (auto* stretch = c->findChild<QDoubleSpinBox*>(QStringLiteral("stretch_width_level"))) {
        const QSignalBlocker block(stretch);
        stretch->setValue(ocrReal(p, "stretch_width_level", 1.0));
    }
    noNeedObserver_ = was;
}

void OCRSetting::commitEditing() {
    plist::Dict* d = settingController_.selection();
    auto* match = qobject_cast<QLineEdit*>(searchTagID(window_.get(), kOCRSettingMatchField));
    // Also called by handlers that may run with nothing loaded, so a missing dictionary or field
    // is no error.
    if (!d || !match) return;
    typeOCRMatchText(*d, match->text().toStdString());
}

void OCRSetting::setSettingValue(const std::string& key, plist::Value value) {
    // The text being typed is taken first, so that showing the values again does not lose it.
    commitEditing();
    // Stores first and tests the flag afterwards: under noNeedObserver_ the value is still
    // written, but nothing is redrawn or observed. Committing before storing matters when the key
    // is match_string itself: the old field text goes in first and the new value then replaces it.
    if (!ocrsStoreChosen(settingController_, key, std::move(value)) || noNeedObserver_) return;
    showControls();
    observeValue(false, key);
}

void OCRSetting::setFilterValue(const std::string& key, plist::Value value) {
    commitEditing();
    if (!ocrsStoreChosen(filterController_, key, std::move(value)) || noNeedObserver_) return;
    showControls();
    // The flag true tells observeValue that the value came from a filter set, so that a key
    // outside the filter keys starts nothing.
    observeValue(true, key);
}

void OCRSetting::observeValue(bool filterController, const std::string& key) {
    if (noNeedObserver_ || !observing_) return;
    // Filter keys are handled alike from both controllers and preview without the stretch.
    // black_level and stretch_width_level count only as general settings and ask for the stretched
    // picture.
    if (ocrsIsFilterKey(key)) {
        previewFilter(false);
        return;
    }
    if (filterController) return;
    if (key == "black_level" || key == "stretch_width_level") {
        previewFilter(true);
        return;
    }
    if (key != "is_advanced_settings") return;
    plist::Dict* d = settingController_.selection();
    // Only switching the setting off needs an answer, and only if some row has letters. Rows that
    // hold just pattern characters raise no question.
    if (!d || ocrBool(*d, "is_advanced_settings", false)) return;
    const plist::Value* rows = d->count("advancedFormat") ? &d->at("advancedFormat") : nullptr;
    bool hasLetters = false;
    if (rows && rows->array())
        for (const plist::Value& row : *rows->array())
            if (const plist::Dict* r = row.dict(); r && !ocrString(*r, "letters").empty()) hasLetters = true;
    if (!hasLetters) return;
    // The answer of the sheet (checkOffAdvancedSettingModeAlertDidEnd).
    const int answer = runAlertPanel("", kOcrsAdvancedOffAlert, "OK", "Cancel", "");
    // The value is already stored as off at this point. OK therefore only has to drop the rows,
    // while Cancel has to write the setting back to on.
    noNeedObserver_ = true;
    if (answer == 1)
        d->erase("advancedFormat");
    else
        (*d)["is_advanced_settings"] = plist::Value(true);
    noNeedObserver_ = false;
    showControls();
}

// ---- Sheets --------------------------------------------------------------------------------------

void OCRSetting::lightingSelectionEnded(int kindOfWorld, bool filterContext) {
    OBJ** o = myoh_;
    // A negative kind is a cancel, and the lighting already in use needs no new picture. The
    // number is also range-checked here before it is narrowed to UInt8.
    if (!o || kindOfWorld < 0 || kindOfWorld == (**o).worldNo) return;
    (**o).worldNo = UInt8(kindOfWorld);
    (**o).gainSet = 0;
    switchWorld(UInt8(kindOfWorld), true);
    noNeedObserver_ = true;
    const SInt16 number = (**o).stampNo;
    if (filterContext) {
        // The object's picture is taken again only for the first set; a later set just records its
        // lighting. selectedFilterIndex gives INT_MAX when sets are not in use, so the test fails
        // then.
        if (selectedFilterIndex() == 0) {
            (**o).stampNo = 0;
            // stampNo is 0 only during the call and gets its number back directly afterwards, so
            // the new picture is taken with the object standing outside its stamp.
            picturePort().TakeNewPicture(o);
            (**o).stampNo = number;
        }
        if (plist::Dict* set = filterController_.selection())
            (*set)["kindOfWorld"] = plist::Value(kindOfWorld);
    } else {
        (**o).stampNo = 0;
        picturePort().TakeNewPicture(o);
        (**o).stampNo = number;
        if (plist::Dict* d = settingController_.selection()) (*d)["kindOfWorld"] = plist::Value(kindOfWorld);
        updateFWTempGainIcon();
    }
    noNeedObserver_ = false;
}

void OCRSetting::advancedFormatEnded(int returnCode, const plist::Array& advancedFormat) {
    plist::Dict* d = settingController_.selection();
    if (returnCode != 1 || !d) return;
    noNeedObserver_ = true;
    // An OK on an empty table removes the whole format: the advanced setting goes off, and both
    // the pattern and its rows are erased.
    if (advancedFormat.empty()) {
        (*d)["is_advanced_settings"] = plist::Value(false);
        d->erase("format_string");
        d->erase("advancedFormat");
    } else {
        std::string format;
        bool hasLetters = false;
        for (const plist::Value& row : advancedFormat)
            if (const plist::Dict* r = row.dict()) {
                // The pattern is rebuilt from the rows in table order: rows "A", "#" and "-" give
                // "A#-".
                format += ocrString(*r, "format");
                if (!ocrString(*r, "letters").empty()) hasLetters = true;
            }
        (*d)["format_string"] = plist::Value(format);
        // Rows are kept only if at least one has letters. Otherwise the pattern string already
        // says everything the table holds, and showWindowForModalWindow can rebuild the rows from
        // it.
        if (hasLetters)
            (*d)["advancedFormat"] = plist::Value(advancedFormat);
        else
            d->erase("advancedFormat");
    }
    noNeedObserver_ = false;
    showControls();
}

void OCRSetting::filterListEnded(int returnCode, const plist::Array& paramArray) {
    if (returnCode != 1) return;
    plist::Array sets = paramArray;
    // Removing every set leaves one fresh set, so after an OK the menu has at least one entry to
    // choose.
    if (sets.empty()) sets.push_back(plist::Value(plist::Dict{}));
    noNeedObserver_ = true;
    filterController_.content.clear();
    for (plist::Value& v : sets) {
        plist::Dict set = v.dict() ? *v.dict() : plist::Dict{};
        // Each set passes through here, including those just added in the sheet, which carry
        // nothing but a filterName.
        initFilterParam(set);
        filterController_.content.push_back(plist::Value(std::move(set)));
    }
    noNeedObserver_ = false;
    // Needed because the menu still lists the old sets. It also moves the choice to set 0, as the
    // old index may no longer exist.
    rebuildFilterSettingList();
}

void OCRSetting::showConfigWindow() {
    plist::Dict* d = settingController_.selection();
    if (!d) return;
    noNeedObserver_ = true;
    // The copies sit in the settings dictionary beside the live values, because the window's
    // controls write each change there at once. A key that is not there gets no copy.
    for (const auto& [key, backup] : kOCRConfigBackups)
        if (d->count(key)) (*d)[backup] = d->at(key);
    noNeedObserver_ = false;
    showControls();
    configWindow_->show();
}

void OCRSetting::configAction(SInt32 tag) {
    if (tag != kOCRConfigOK && tag != kOCRConfigCancel) return;
    configWindow_->hide();
    plist::Dict* d = settingController_.selection();
    if (!d) return;
    noNeedObserver_ = true;
    // Cancel copies back before the copy is erased. The copies go in both cases, so that they do
    // not reach the object when the dictionary is stored.
    for (const auto& [key, backup] : kOCRConfigBackups) {
        if (tag == kOCRConfigCancel && d->count(backup)) (*d)[key] = d->at(backup);
        d->erase(backup);
    }
    noNeedObserver_ = false;
    showControls();
}

// ---- Lighting, camera sets and the filter-set menu -----------------------------------------------

void OCRSetting::switchWorld(UInt8 kind, bool needUpdate) {
    // A result of 0 ends the method without refreshing anything. Callers that make several
    // switches in a row pass needUpdate false and call doSGIdle once at the end.
    if (SwitchWorld(kind) == 0) return;
    doSGIdleIdle();
    if (needUpdate) doSGIdle();
}

void OCRSetting::updateFWTempGainIcon() {
    plist::Dict* d = settingController_.selection();
    if (!d || !myoh_) return;
    (*d)["fwGainIcon"] = plist::Value((**myoh_).gainSet != 0 ? "144" : "145");
}

int OCRSetting::selectedFilterIndex() const {
    // INT_MAX stands for "no set chosen". It cannot be mistaken for the first set, which the
    // callers look for with a comparison to 0.
    if (!isLotAutoPreservationAvailable_ || filterController_.selectionIndex < 0) return INT_MAX;
    return filterController_.selectionIndex;
}

void OCRSetting::rebuildFilterSettingList() {
    auto* menu = qobject_cast<QComboBox*>(searchTagID(window_.get(), kOCRSettingFilterMenu));
    if (!menu) return;
    const QSignalBlocker block(menu);
    menu->clear();
    if (filterController_.content.empty()) {
        // With -1 the controller's selection() becomes null, and the filter controls fall back to
        // the general settings.
        filterController_.selectionIndex = -1;
        return;
    }
    for (const plist::Value& v : filterController_.content)
        menu->addItem(QString::fromStdString(v.dict() ? ocrString(*v.dict(), "filterName") : std::string()));
    // The menu positions 0 to count - 1 are the sets, followed by the separator and then Edit.
    // With two sets the separator is at 2 and Edit at 3; filterMenuChosen relies on this layout.
    menu->insertSeparator(menu->count());
    menu->addItem(ocrsLocalized("Edit"));
    filterController_.selectionIndex = 0;
    menu->setCurrentIndex(0);
    showControls();
}

void OCRSetting::filterMenuChosen(int index) {
    OBJ** o = myoh_;
    auto* menu = qobject_cast<QComboBox*>(searchTagID(window_.get(), kOCRSettingFilterMenu));
    if (!o || !menu) return;
    const int count = int(filterController_.content.size());
    // The text alone would not do, since a set may itself be named like the Edit entry. Only an
    // entry beyond the sets opens the list.
    if (menu->itemText(index) == ocrsLocalized("Edit") && index > count - 1) {
        holdIdle();
        // The sheet copies the sets and opens without waiting for its end. The edited list comes
        // back later through filterListEnded.
        filterListObj_.showWindowForModalWindow(
            window_.get(), filterController_.content,
            [this](int code, const plist::Array& sets) { filterListEnded(code, sets); });
        releaseIdle();
        const QSignalBlocker block(menu);
        menu->setCurrentIndex(0);
        return;
    }
    // This also turns away the separator, which lies just past the last set, and a repeated choice
    // of the current set.
    if (index < 0 || index >= count || index == filterController_.selectionIndex) return;
    noNeedObserver_ = true;
    filterController_.selectionIndex = index;
    noNeedObserver_ = false;
    const plist::Dict* set = filterController_.selection();
    // One number stands for both lighting and camera set, and decodeKindOfWorld splits it. A set
    // without the key takes the object's present value.
    const OCRWorldKind wk = decodeKindOfWorld(set ? ocrInt(*set, "kindOfWorld", ocrKindOfWorldOf(o)) : 0);
    // The old lighting and the old camera set are taken back before the object's fields are
    // overwritten, since these fields are what tells which of them was in use.
    if ((**o).worldNo != 0) switchWorld(0, false);
    if ((**o).gainSet != 0) ocrsPutStandardSetBack();
    (**o).worldNo = wk.lighting;
    (**o).gainSet = wk.gainSet;
    // Either the camera set or the lighting is applied, not both. Neither refreshes the image, so
    // the single doSGIdle below shows the finished state.
    if (wk.gainSet != 0)
        ocrsApplyGainSet(wk.gainSet);
    else
        switchWorld(wk.lighting, false);
    doSGIdle();
    showControls();
    previewFilter(false);
}

void OCRSetting::cameraSet(bool filterSet) {
    OBJ** o = myoh_;
    if (!o) return;
    // Lighting 0 is switched on for the camera set window, while the object keeps its own worldNo.
    // The cancel path needs that value to switch the lighting back.
    switchWorld(0, false);
    holdIdle();
    const int chosen =
        barCodeGrayPanelHooks().Open_TempCalibVuzo(window_.get(), (**o).gainSet, kOcrsCalibDialog);
    releaseIdle();
    if (chosen == -1) {
        switchWorld((**o).worldNo, true);
        return;
    }
    (**o).gainSet = SInt16(chosen);
    // A camera set replaces the special lighting, so worldNo becomes 0. When set 0 is chosen, the
    // object's lighting kind stays as it was.
    if (chosen != 0) (**o).worldNo = 0;
    ocrsApplyGainSet(SInt16(chosen));
    if (!filterSet || selectedFilterIndex() == 0) {
        const SInt16 number = (**o).stampNo;
        (**o).stampNo = 0;
        picturePort().TakeNewPicture(o);
        (**o).stampNo = number;
    }
    // Set 0 (none) is written as the object's own lighting kind, so that the value always reads
    // back as the lighting it stands for.
    const plist::Value value(ocrKindOfWorldOf(o));
    noNeedObserver_ = true;
    // The value is written into the row the button belongs to: the chosen filter set or the
    // general settings. If that row is missing, the object still keeps its new camera set.
    if (plist::Dict* d = filterSet ? filterController_.selection() : settingController_.selection())
        (*d)["kindOfWorld"] = value;
    noNeedObserver_ = false;
    updateFWTempGainIcon();
    doSGIdle();
}

void OCRSetting::lightingSheet(bool filterSet) {
    OBJ** o = myoh_;
    if (!o || !settingController_.selection()) return;
    Rect r = (**o).rect;
    // The sheet gets the rectangle in unzoomed coordinates. r is a copy, so the object's own
    // rectangle is not changed.
    if ((**o).flags & kObjFlagZoomed) ZoomToUnZoomRect(&r);
    ocrsPutStandardSetBack();
    int kind = (**o).worldNo;
    if (filterSet) {
        const plist::Dict* set = filterController_.selection();
        if (!set) return;
        // A filter set may carry another lighting than the object has now, so the sheet starts
        // from the set's own value.
        kind = decodeKindOfWorld(ocrInt(*set, "kindOfWorld", ocrKindOfWorldOf(o))).lighting;
    }
    holdIdle();
    const int chosen =
        ocrSettingPanelHooks().openLightingSelection(window_.get(), kind, r, false, true, (**o).rollAngle);
    releaseIdle();
    if (chosen >= 0) lightingSelectionEnded(chosen, filterSet);
}

// ---- Actions -------------------------------------------------------------------------------------

void OCRSetting::myAction(SInt32 tag) {
    OBJ** o = myoh_;
    switch (tag) {
    case kOCRSettingOK: {
        commitEditing();
        const plist::Dict* d = settingController_.selection();
        // -1 stands for no dictionary. Read can be saved as it is, while Match needs a text to
        // compare with; if that is missing, the alert appears and the window stays open.
        const std::int64_t process = d ? ocrInt(*d, "ocr_proc", 0) : -1;
        if (d && (process == 1 || (process == 0 && !ocrString(*d, "match_string").empty()))) {
            endModal(1);
            return;
        }
        runAlertPanel("", ocrsLocalized(kOcrsMatchPlaceholder).toUtf8().constData(), "OK", "", "");
        return;
    }
    case kOCRSettingCancel:
        endModal(0);
        return;
    case kOCRSettingTest: {
        commitEditing();
        plist::Dict* d = settingController_.selection();
        if (!o || !d) return;
        if (hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber() > 0)
            ocrsPutStandardSetBack();
        // The old results are erased before the dictionary is put into the object, so that a test
        // that yields nothing does not show the last one's text.
        for (const char* key : {"result_string", "result", "result_color", "toolTips_confidence"})
            d->erase(key);
        // The sets live in their own controller while the window is open, so they are merged into
        // the dictionary before it is stored for the test.
        if (isLotAutoPreservationAvailable_ && !filterController_.content.empty())
            (*d)["filterArray"] = plist::Value(filterController_.content);
        // The test works on the object and not on the controllers, so the edited values have to be
        // in it first. A later cancel removes them again through the backup.
        setParamToObj(o, d);
        holdIdle();
        inspection::boardViewPort().extenButton(o, kOcrsTestCommand);
        releaseIdle();
        if ((**o).gainSet != 0) ocrsApplyGainSet((**o).gainSet);
        doSGIdle();
        // The read's confidence text, shown during the read, stays with the dictionary read back.
        d = settingController_.selection();
        // The dictionary is fetched again because showDebugLog and other code may have used the
        // controller during the test.
        if (!d) return;
        const std::string confidence = ocrString(*d, "toolTips_confidence");
        if (std::optional<plist::Dict> back = paramFromObj(o)) *d = std::move(*back);
        std::string joined;
        if (const plist::Value* results = d->count("result_string") ? &d->at("result_string") : nullptr;
            results && results->array())
            for (const plist::Value& r : *results->array()) {
                // Joined with a separator once there is text before it: "AB" and "12" become "AB,
                // 12".
                if (!joined.empty()) joined += ", ";
                joined += r.dict() ? ocrString(*r.dict(), "ocr_text") : std::string();
            }
        (*d)["result"] = plist::Value(joined);
        const SInt16 code = (**o).ngCode;
        (*d)["result_color"] =
            plist::Value(code == 0 || code == kOCRNGMatchOK || code == kOCRNGReadOK ? "blue" : "red");
        if (!confidence.empty()) (*d)["toolTips_confidence"] = plist::Value(confidence);
        // Turns the preview off, so that a later zoom or Caps Lock does not draw a filtered
        // picture over the test's result.
        isFilterPreview_ = false;
        showControls();
        return;
    }
    case kOCRSettingFilterEditor: {
        commitEditing();
        if (!o) return;
        // The filter editor works on the object, so the edited settings are stored in it before it
        // opens.
        if (plist::Dict* d = settingController_.selection()) setParamToObj(o, d);
        // Only the window is hidden; the modal loop in openEditor runs on, so the OCR editor is
        // still open when the filter editor returns.
        window_->hide();
        isFiltering_ = true;
        // The kind is saved before the filter editor runs and written back after it, so the object
        // remains the same kind whatever that editor does with the field.
        const SInt16 kind = (**o).kind;
        params::filterParamsHooks().Open_EidtFilter(o, kOcrsFilterEditorMode);
        (**o).kind = kind;
        isFiltering_ = false;
        window_->show();
        previewFilter(false);
        return;
    }
    case kOCRSettingTakeResult:
        if (const plist::Dict* d = settingController_.selection())
            setSettingValue("match_string", plist::Value(ocrString(*d, "result")));
        return;
    case kOCRSettingZoom:
        boardview::ffDZoom2();
        doSGIdle();
        // Redraws only if a preview was on before the zoom. previewFilter would switch one on.
        testFilter(false);
        return;
    case kOCRSettingCameraSet:
        cameraSet(false);
        return;
    case kOCRSettingSetCameraSet:
        cameraSet(true);
        return;
    case kOCRSettingConfig:
        showConfigWindow();
        return;
    case kOCRSettingLighting:
        lightingSheet(false);
        return;
    case kOCRSettingSetLighting:
        lightingSheet(true);
        return;
    case kOCRSettingAdvanced: {
        const plist::Dict* d = settingController_.selection();
        if (!d) return;
        const plist::Value* rows = d->count("advancedFormat") ? &d->at("advancedFormat") : nullptr;
        holdIdle();
        // The sheet works on its own copy and the call returns while it is still open, so the
        // settings change only in advancedFormatEnded.
        advancedFormatSetting_.showWindowForModalWindow(
            window_.get(), ocrString(*d, "format_string"), rows ? rows->array() : nullptr,
            [this](int code, const plist::Array& format) { advancedFormatEnded(code, format); });
        releaseIdle();
        return;
    }
    case kOCRSettingFilterMenu:
        if (auto* menu = qobject_cast<QComboBox*>(searchTagID(window_.get(), kOCRSettingFilterMenu)))
            filterMenuChosen(menu->currentIndex());
        return;
    default:
        return;
    }
}

// ---- Confidence text -----------------------------------------------------------------------------

void OCRSetting::showDebugLog(const plist::Array& results) {
    std::string text;
    for (const plist::Value& entry : results) {
        const plist::Dict* e = entry.dict();
        const plist::Value* chars = e && e->count("ocr_confidences") ? &e->at("ocr_confidences") : nullptr;
        if (!chars || !chars->array()) continue;
        int number = 0;
        for (const plist::Value& candidates : *chars->array()) {
            ++number;
            // For a single result the text reads "[1] A (98.7%)", a line break, "[2] B (87.0%)",
            // with 0.987 shown as 98.7. Only the first candidate of each character is used; a
            // character without candidates keeps its number and shows 0.0%.
            if (number > 1) text += "\r\n";
            char head[32];
            std::snprintf(head, sizeof head, "[%d]", number);
            text += head;
            const plist::Array* list = candidates.array();
            const plist::Dict* best = list && !list->empty() ? list->front().dict() : nullptr;
            const std::string cls = best ? ocrString(*best, "class") : std::string();
            const double confidence = best ? ocrReal(*best, "confidence", 0) : 0;
            char tail[64];
            std::snprintf(tail, sizeof tail, " (%.1f%%)", confidence * 100);
            text += " " + cls + tail;
        }
    }
    noNeedObserver_ = true;
    if (plist::Dict* d = settingController_.selection()) (*d)["toolTips_confidence"] = plist::Value(text);
    noNeedObserver_ = false;
    // The label is set directly, so the text appears while the test is still running. myAction
    // saves it before it replaces the dictionary and puts it back afterwards.
    if (auto* label = qobject_cast<QLabel*>(searchTagID(window_.get(), kOCRSettingConfidence)))
        label->setText(QString::fromStdString(text));
}

// ---- Preview -------------------------------------------------------------------------------------

// The picture of one preview: the filtered buffer and the add-in's stretched image.
struct OCRPreviewPicture {
    vImage_Buffer filtered{};
    vImage_Buffer stretched{};
    bool hasStretched = false;
    double stretch = 1.0;
};

void OCRSetting::previewFilter(bool stretch) {
    // Switches the preview on until the next test. From then on plain testFilter calls, as from
    // zoom or Caps Lock, also draw.
    isFilterPreview_ = true;
    testFilter(stretch);
}

void OCRSetting::testFilter(bool stretch) {
    // With filter sets in use the filter values come from the chosen set, otherwise from the
    // general settings. Direction and stretch come from the general settings in both cases.
    testFilter(stretch, isLotAutoPreservationAvailable_ ? filterController_ : settingController_);
}

void OCRSetting::testFilter(bool stretch, const OCRArrayController& controller) {
    OBJ** o = myoh_;
    if (!isFilterPreview_ || !o) return;
    doSGIdle(gMainWin, 6);
    if (gVDWorld && gWorld && gVDWorld != gWorld) VDWorld2World(gVDWorld, gWorld);
    const Rect frame = (**o).rect;
    if (EmptyRect(&frame)) return;
    GWorldPtr work = nullptr;
    // The work world has the frame as its bounds, so source and work share coordinates and the
    // copy below uses the same rectangle on both sides. The filters run on this copy and leave the
    // live picture alone.
    if (NewGWorld(&work, 32, &frame, nullptr, nullptr, 0) != noErr || !work) return;
    GWorldPtr source = GetTargetWorld((**o).worldNo, ((**o).flags & kObjFlagZoomed) ? 1 : 0);
    GWorldPtr turned = nullptr;
    // Only angles off the quarter turns need a turned picture: 30 does, while 0, 90 and 180 do
    // not. For the call the object's rect is replaced by rect2, if that is not empty, and then put
    // back.
    if (source && (**o).rollAngle % 90 != 0) {
        const Rect saved = (**o).rect;
        if (!EmptyRect(&(**o).rect2)) (**o).rect = (**o).rect2;
        turned = ForAngleWorld(o, source, 0, 0);
        (**o).rect = saved;
        // If no turned picture could be made, the preview goes on with the unturned source.
        if (turned) source = turned;
    }
    if (source) CopyGWorldWithRect(source, &frame, work, &frame);
    if (turned) DisposeGWorld(turned);

    const plist::Dict* d = controller.selection();
    const plist::Dict* main = settingController_.selection();
    OCRPreviewPicture picture;
    if (d) {
        UInt16 flags = 0;
        for (const OcrsGreyBit& b : kOcrsGreyBits)
            if (ocrBool(*d, b.key, false)) flags = UInt16(flags | b.bit);
        if (flags != 0) GrayFilter(work, flags, (**o).kind, (**o).worldNo, frame);
    }
    GWorld2vImage(work, &picture.filtered);
    // The work world can go as soon as the buffer has been made; all later steps use the buffer.
    DisposeGWorld(work);
    if (!picture.filtered.data) return;
    if (d) {
        const std::int64_t level = ocrInt(*d, "binary_level", 0);
        if (level != 0) OCR_BinaryFilter(&picture.filtered, float(level) / 100.0f);
        if (ocrBool(*d, "image_erode", false) || ocrBool(*d, "image_dilate", false)) {
            vImage_Buffer copy = picture.filtered;
            const std::size_t bytes = picture.filtered.rowBytes * picture.filtered.height;
            // vImage cannot erode or dilate in place, so a second buffer of rowBytes * height
            // bytes takes each result, which is copied back before the next pass reads it. If the
            // memory is not there, the preview is shown without this step.
            copy.data = std::malloc(bytes);
            if (copy.data) {
                const unsigned char kernel[9] = {};
                vImageErode_ARGB8888(&picture.filtered, &copy, 0, 0, kernel, 3, 3, 0);
                std::memcpy(picture.filtered.data, copy.data, bytes);
                vImageDilate_ARGB8888(&picture.filtered, &copy, 0, 0, kernel, 3, 3, 0);
                std::memcpy(picture.filtered.data, copy.data, bytes);
                std::free(copy.data);
            }
        }
    }
    if (stretch && main) {
        const std::int64_t direction = ocrInt(*main, "ocr_direction", 0);
        picture.stretch = ocrReal(*main, "stretch_width_level", 1.0);
        // Works on a copy, so that renaming the stretch key for the call does not change the
        // operator's settings.
        plist::Dict attribute = *main;
        // Indices 1 and 3 are text turned by 90 or 270 degrees. The width of the letters then runs
        // along the picture's height, so a level of 1.5 is passed as stretch_height_level.
        if (direction % 2 != 0) {
            attribute["stretch_height_level"] = plist::Value(picture.stretch);
            attribute.erase("stretch_width_level");
        }
        picture.hasStretched = ocrFilteredImage(&picture.filtered, &attribute, &picture.stretched) != 0;
    }
    drawPreview(picture);
    // The two buffers come from different allocators: this one goes back through DisposePtr, the
    // stretched one through free. The stretched one is released only if the call reported success.
    DisposePtr(static_cast<Ptr>(picture.filtered.data));
    if (picture.hasStretched) std::free(picture.stretched.data);
}

void OCRSetting::drawPreview(OCRPreviewPicture& picture) {
    OBJ** o = myoh_;
    CGContextRef c = getCGImageContext(kOcrsPreviewLayer);
    if (!c) return;
    Rect view = (**o).rect;
    RectToViewRect(&view, o);
    const Rect tv = ::tvRect;
    const double height = double(CGBitmapContextGetHeight(c));
    const double width = view.right - view.left, tall = view.bottom - view.top;
    // The context counts rows upward from the bottom, the view downward from the top. With a
    // context 600 high, tv.top 0 and a view from 100 to 150, y becomes 600 - (100 + 50) = 450.
    const CGRect box = CGRectMake(view.left - tv.left, height - (view.top - tv.top + tall), width, tall);
    CGContextSaveGState(c);
    // Set before the rotation, so the clip remains the upright box even when the picture is drawn
    // turned.
    CGContextClipToRect(c, box);
    if ((**o).rollAngle != 0) {
        const double cx = box.origin.x + width / 2, cy = box.origin.y + tall / 2;
        // The move to the centre and back makes the picture turn about the middle of the box;
        // without it, it would swing around the context's origin.
        CGContextTranslateCTM(c, cx, cy);
        CGContextRotateCTM(c, (**o).rollAngle * M_PI / 180.0);
        CGContextTranslateCTM(c, -cx, -cy);
    }
    const vImage_Buffer& shown = picture.hasStretched ? picture.stretched : picture.filtered;
    if (CGImageRef image = vImage2CGImageRef(&shown)) {
        const CGRect content = CGRectMake(0, 0, double(shown.width), double(shown.height));
        CGRect target = box;
        if (picture.stretch > 1.0) {
            target = CGProportionalRect(box, content, false, false);
        } else if (picture.stretch < 1.0) {
            // The box is painted black first, so that any part the narrower picture leaves free
            // does not show an earlier drawing.
            CGContextSetRGBFillColor(c, 0, 0, 0, 1);
            CGContextFillRect(c, box);
            target = CGProportionalRect(box, content, false, true);
        }
        CGContextDrawImage(c, target, image);
        CGImageRelease(image);
    }
    // Ends the clip and the rotation, which would otherwise remain in force for the next drawing
    // into this context.
    CGContextRestoreGState(c);
    CGContextRelease(c);
    drawLayerItem(kOcrsPreviewLayer);
}

} // namespace q7n::matching

short openOCRSetting(OBJ** obj, int option) {
    using q7n::matching::OCRSetting;
    // Qt widgets cannot be built without an application object, so this test has to come before
    // defaultObject, which builds the windows. The answer is the same 2 as for a cancel.
    if (QApplication::instance() == nullptr) return 2;
    OCRSetting* editor = OCRSetting::defaultObject();
    const int result = editor->openEditor(obj, option);
    OCRSetting::release();
    return result == 1 ? 1 : 2;
}
