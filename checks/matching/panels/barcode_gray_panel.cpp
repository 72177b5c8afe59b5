// The code objects' grey-filter editor.
//
// Invariants: outside a preview tick or a test the object holds the values it had when the panel
// opened; only okJob writes the edited ones for good. The open flag (gBarCodeGrayOpen) is set from
// the opening until close, and close is the one place that clears it.
#include "checks/matching/panels/barcode_gray_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "camera/live_view_step.h"
#include "camera/panels/select_doal_item.h"
#include "checks/matching/barcode_gray.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/params/filter_params.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_listeners.h"
#include "inspection/board_view_port.h"
#include "inspection/results/result_hooks.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/events.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/input_panels.h"

Q7N_HOOK_BAG(q7n::matching::BarCodeGrayPanelHooks)

namespace q7n::matching {

namespace {

// This one name serves as the window's object name and as the key of the strings table its texts
// are localised from.
constexpr const char* kBarCodeGrayName = "BarCodeGray";
constexpr int kBarCodeGrayTickMs = 100;
// The test command of the board view's extension buttons.
constexpr short kBarCodeGrayTestCommand = 1002;
constexpr short kBarCodeGrayCalibDialog = 197;
// Preference places: bit 4 of the word at 1530 asks for keyboard input on a read error; the
// Data Matrix cell margin at 2002.
constexpr std::size_t kBcgPrefReadError = 1530;
constexpr UInt32 kBcgReadErrorInput = 0x10;
constexpr std::size_t kBcgPrefCellMargin = 2002;
constexpr SInt32 kBcgCellMarginMax = 32;
constexpr UInt32 kBcgOptionKey = 0x4;
constexpr SInt32 kBcgFirstControl = 0, kBcgLastControl = 19;

// Null until the first OpenQRPicEdit; after that the same editor is reused for each opening, with
// setUp reloading its values.
BarCodeGray* gBarCodeGray = nullptr;

// The flag bit each check box stands for.
struct BcgFlagBox {
    SInt32 tag;
    UInt16 bit;
    const char* title;
};
// The constructor builds one check box per entry, setUp ticks each from its bit, and myAction
// looks up the Erode, Dilate and Binarise bits here. The first four entries must also fit the
// shift in myAction, which works out their bits from the tag instead of reading this table.
constexpr BcgFlagBox kBcgFlagBoxes[] = {
    {kBarCodeGrayNoBlue, 0x01, "No blue"},    {kBarCodeGrayNoGreen, 0x02, "No green"},
    {kBarCodeGrayNoRed, 0x04, "No red"},      {kBarCodeGrayInvert, 0x08, "Invert"},
    {kBarCodeGrayErode, 0x10, "Erode"},       {kBarCodeGrayDilate, 0x20, "Dilate"},
    {kBarCodeGrayBinarise, 0x80, "Binarise"},
};
// Kept out of the table because its box is hidden when the rebuild is not possible, and because a
// click on it can also ask for the cell margin.
constexpr UInt16 kBcgRebuildBit = 0x40;

// The panel's window: its close box is the panel's windowShouldClose.
class BarCodeGrayWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event stops Qt from closing the window by itself, so hiding it, stopping
        // the timer and ending the modal run all happen through onClose.
        event->ignore();
        if (onClose) onClose();
    }
};

// Both the handle and the pointer it holds are tested before isBarcodeObject sees the object, so
// an empty selection simply answers false.
bool bcgCodeKind(OBJ** obj) {
    return obj && *obj && isBarcodeObject(obj);
}

// The Data Matrix rebuild is possible: diffuse on-axis lighting with its second unit on the RGB
// controller, the object judged on lighting kind 3, and a Data Matrix.
bool bcgRebuildPossible(OBJ** obj) {
    return gHasDOAL != 0 && gHasDOAL2 != 0 && gMMCBIs198_RGB != 0 && (**obj).worldNo == 3 &&
           (**obj).kind == 205;
}

} // namespace

BarCodeGray::BarCodeGray() {
    auto frame = std::make_unique<BarCodeGrayWindow>();
    frame->setObjectName(kBarCodeGrayName);
    frame->setWindowTitle(QStringLiteral("Code picture"));
    frame->onClose = [this] { windowShouldClose(); };
    QWidget* w = frame.get();
    auto* grid = new QGridLayout(w);
    // Gives a button its tag and routes its click to myAction under that tag. The window is the
    // connection's context, so the connection ends with the window. Qt emits clicked for user
    // clicks and not for setChecked.
    auto tagged = [this, w](QAbstractButton* b, SInt32 tag) {
        b->setProperty("tag", tag);
        if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false);
        QObject::connect(b, &QAbstractButton::clicked, w, [this, tag] { myAction(tag); });
        return b;
    };
    // Counts the rows of the left column. Seven table boxes and the Data Matrix box take rows 0 to
    // 7, so the message lands on row 8 and the Test, Cancel and OK buttons on row 9, below the
    // right column, which ends at row 6.
    int row = 0;
    for (const BcgFlagBox& box : kBcgFlagBoxes)
        grid->addWidget(tagged(new QCheckBox(QString::fromLatin1(box.title), w), box.tag), row++, 0);
    grid->addWidget(tagged(new QCheckBox(QStringLiteral("Data Matrix cells"), w), kBarCodeGrayRebuild), row++,
                    0);
    grid->addWidget(tagged(new QPushButton(QStringLiteral("Camera set"), w), kBarCodeGrayCameraSet), 0, 1);
    grid->addWidget(tagged(new QPushButton(QStringLiteral("Lighting"), w), kBarCodeGrayLighting), 1, 1);

    auto* matrix = new QWidget(w);
    matrix->setProperty("tag", kBarCodeGrayReadErrorMatrix);
    matrix->setProperty("className", QStringLiteral("NSMatrix"));
    auto* matrixGrid = new QGridLayout(matrix);
    const char* rows[2] = {"Read error: NG", "Read error: key in"};
    for (int r = 0; r < 2; ++r) {
        auto* cell = new QRadioButton(QString::fromLatin1(rows[r]), matrix);
        // Both radio buttons report the matrix's tag; myAction then asks the matrix which row is
        // selected.
        QObject::connect(cell, &QRadioButton::clicked, w, [this] { myAction(kBarCodeGrayReadErrorMatrix); });
        matrixGrid->addWidget(cell, r, 0);
    }
    grid->addWidget(matrix, 2, 1, 2, 1);

    grid->addWidget(tagged(new QCheckBox(QStringLiteral("Part number"), w), kBarCodeGrayPartsNo), 4, 1);
    auto* useSheet = new QCheckBox(QStringLiteral("Sheet number"), w);
    useSheet->setProperty("tag", kBarCodeGrayUseSheet);
    useSheet->setObjectName(QStringLiteral("useForIndivisualSheet"));
    // The sheet controls bypass myAction: their handlers write sheet_ directly, and this one then
    // lets useForIndivisualSheetChanged supply a number when none is set.
    QObject::connect(useSheet, &QCheckBox::clicked, w, [this](bool on) {
        sheet_.useForIndivisualSheet = on;
        useForIndivisualSheetChanged();
    });
    grid->addWidget(useSheet, 5, 1);
    auto* sheetNo = new QLineEdit(w);
    sheetNo->setProperty("tag", kBarCodeGraySheetNo);
    sheetNo->setObjectName(QStringLiteral("blockSheetNo"));
    QObject::connect(sheetNo, &QLineEdit::editingFinished, w,
                     [this, sheetNo] { sheet_.blockSheetNo = sheetNo->text().toInt(); });
    grid->addWidget(sheetNo, 6, 1);

    auto* message = new QLabel(w);
    message->setProperty("tag", kBarCodeGrayMessage);
    grid->addWidget(message, row, 0, 1, 2);
    grid->addWidget(tagged(new QPushButton(QStringLiteral("Test"), w), kBarCodeGrayTest), row + 1, 0);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    cancel->setAutoDefault(false);
    // Cancel has no tag and goes straight to windowShouldClose, the same path as the window's
    // close box.
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { windowShouldClose(); });
    grid->addWidget(cancel, row + 1, 1);
    auto* ok = tagged(new QPushButton(QStringLiteral("OK"), w), kBarCodeGrayOK);
    static_cast<QPushButton*>(ok)->setDefault(true);
    grid->addWidget(ok, row + 1, 2);

    // Every text localised from the panel's strings table.
    ui::ObjectList all;
    // The search is recursive, so the radio buttons inside the matrix are included. It has to
    // follow the creation of the last control, since a control added later would keep its built-in
    // text.
    for (QObject* o : w->findChildren<QObject*>()) all.push_back(o);
    name2name(all, QString::fromLatin1(kBarCodeGrayName));

    timer_ = new QTimer(w);
    timer_->setInterval(kBarCodeGrayTickMs);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { timerLoop(); });
    window_ = std::move(frame);
}

BarCodeGray::~BarCodeGray() = default;

// Raises a counter shared with code outside this class. Each call needs one matching decrement,
// from resume or by hand as in the Test case, or the counter stays raised after the panel has
// closed.
void BarCodeGray::holdIdle() {
    ++full_block_timer_idle;
}

void BarCodeGray::resume() {
    pauseTimer_ = false;
    // The test for a positive count keeps the shared counter from going below zero.
    if (full_block_timer_idle > 0) --full_block_timer_idle;
}

// Puts the edited filter flags, gain and lighting kind into the object for the length of a tick or
// test. The options word hue_ is not lent, so the part number choice reaches the object only
// through okJob. The caller must have checked selobj_ and must call putOpeningValuesBack before it
// returns.
void BarCodeGray::lendWorkingValues() {
    obj::set<UInt16>(selobj_, kObjCodeGrayFlags, satu_);
    (**selobj_).gainSet = fwGainIndex_;
    (**selobj_).worldNo = kindOfWorld_;
}

// Undoes lendWorkingValues from the copies setUp took. It also rewrites the options word, so a
// change made to that word during the tick or test is dropped as well.
void BarCodeGray::putOpeningValuesBack() {
    obj::set<UInt16>(selobj_, kObjCodeGrayFlags, satu2_);
    obj::set<UInt16>(selobj_, kObjCodeOptions, huebk_);
    (**selobj_).gainSet = fwGainIndex2_;
    (**selobj_).worldNo = kindOfWorld2_;
}

// Brings both sheet controls in line with sheet_. The number can be typed only with an object
// present, the part number option off and the sheet box ticked; the box itself needs just the
// first two.
void BarCodeGray::showSheet() {
    QWidget* w = window_.get();
    setState(w, kBarCodeGrayUseSheet, sheet_.useForIndivisualSheet ? 1 : 0);
    setItemNum(w, kBarCodeGraySheetNo, sheet_.blockSheetNo);
    setEnableItem(w, kBarCodeGrayUseSheet, selobj_ && sheet_.isEnableBlockSheetNo);
    setEnableItem(w, kBarCodeGraySheetNo,
                  selobj_ && sheet_.isEnableBlockSheetNo && sheet_.useForIndivisualSheet);
}

// Loads two sets of values: the working ones, which the controls change, and the opening ones,
// which previews restore and okJob passes on for comparison. With no object both sets stay zero
// and the controls tagged 0 to 19 are disabled and cleared.
bool BarCodeGray::setUp() {
    QWidget* w = window_.get();
    pauseTimer_ = false;
    satu_ = satu2_ = 0;
    fwGainIndex_ = fwGainIndex2_ = 0;
    kindOfWorld_ = kindOfWorld2_ = 0;
    hue_ = huebk_ = 0;
    lastBlockSheetNo_ = 0;
    if (selobj_) {
        for (SInt32 tag = kBcgFirstControl; tag <= kBcgLastControl; ++tag) setEnableItem(w, tag, true);
        setHideItem(w, kBarCodeGrayRebuild, !bcgRebuildPossible(selobj_));
        setEnableItem(w, kBarCodeGrayLighting, gHasDOAL != 0);
        setEnableItem(w, kBarCodeGrayCameraSet, isFWVideo != 0);
        satu_ = obj::get<UInt16>(selobj_, kObjCodeGrayFlags);
        for (const BcgFlagBox& box : kBcgFlagBoxes) setState(w, box.tag, (satu_ & box.bit) ? 1 : 0);
        // The rebuild box shows its bit too, so that a click always means what the box then shows.
        setState(w, kBarCodeGrayRebuild, (satu_ & kBcgRebuildBit) ? 1 : 0);
        fwGainIndex_ = (**selobj_).gainSet;
        SetLampIcon(kBarCodeGrayCameraSet, fwGainIndex_);
        kindOfWorld_ = (**selobj_).worldNo;
        UpdateSelectWorldItem(kBarCodeGrayLighting, kindOfWorld_);
        hue_ = obj::get<UInt16>(selobj_, kObjCodeOptions);
        setState(w, kBarCodeGrayPartsNo, (hue_ & kObjCodeUseForPartsNo) ? 1 : 0);
        selectMatrixRow(w, kBarCodeGrayReadErrorMatrix,
                        (prefs::read<UInt32>(kBcgPrefReadError) & kBcgReadErrorInput) ? 1 : 0);
        if (!sheet_.hasContent) sheet_ = BarCodeGraySheet{true, false, false, 0, false, 0};
        // A block sheet number of 0 means the object has none, so the box starts ticked only for a
        // nonzero number.
        const UInt8 number = blockSheetNumber(selobj_);
        sheet_.isStampInBlock = (**selobj_).blockNo != 0;
        // A code used for the part number cannot carry a sheet number, so this flag is the inverse
        // of the option bit. The part number case of myAction relies on that when it flips the
        // flag.
        sheet_.isEnableBlockSheetNo = (hue_ & kObjCodeUseForPartsNo) == 0;
        sheet_.useForIndivisualSheet = number != 0;
        sheet_.blockSheetNo = number;
    } else {
        for (SInt32 tag = kBcgFirstControl; tag <= kBcgLastControl; ++tag) {
            setEnableItem(w, tag, false);
            setState(w, tag, 0);
        }
        setHideItem(w, kBarCodeGrayRebuild, true);
    }
    showSheet();
    setItemNSStr(w, kBarCodeGrayMessage, QString());
    // The opening copies are taken after both branches, when the working values are final; taken
    // earlier, they would make putOpeningValuesBack write zeros into the object.
    satu2_ = satu_;
    fwGainIndex2_ = fwGainIndex_;
    kindOfWorld2_ = kindOfWorld_;
    huebk_ = hue_;
    lastBlockSheetNo_ = selobj_ ? blockSheetNumber(selobj_) : 0;
    observing_ = true;
    timerOpen();
    return true;
}

void BarCodeGray::timerOpen() {
    // Starting a running QTimer would restart its interval, so a timer already active is left
    // alone.
    if (!timer_->isActive()) timer_->start();
}

void BarCodeGray::timerStop() {
    timer_->stop();
}

// Runs the panel modally and returns only once it is answered or closed. Saving waits until the
// event loop has ended, when no tick is in progress and the object holds its opening values again.
// The result is 1 in every case, so it does not tell OK from Cancel.
int BarCodeGray::open_BarCodeGray(OBJ** obj) {
    // An editor already waiting for its answer is not opened over itself.
    if (loop_ != nullptr) return 1;
    selobj_ = obj;
    gBarCodeGrayOpen = 1;
    setUp();
    window_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (QWidget* focused = window_->focusWidget()) focused->clearFocus();
    QEventLoop loop;
    loop_ = &loop;
    // Starts as 0, so only an endModal(1) from the OK button leads to okJob.
    modalCode_ = 0;
    loop.exec();
    // The loop is a local variable, so the pointer is cleared before it goes out of scope; a null
    // loop_ also lets the next opening through and turns later endModal calls into no-ops.
    loop_ = nullptr;
    if (modalCode_ == 1) okJob();
    close();
    return 1;
}

// Records the answer and asks the event loop to stop. If it is called twice before the loop
// returns, the later code wins, so a close arriving just after OK discards the edit.
void BarCodeGray::endModal(int code) {
    if (loop_ == nullptr) return;
    modalCode_ = code;
    loop_->exit();
}

// Can be called repeatedly: after a cancel it runs once from windowShouldClose and again when
// open_BarCodeGray resumes. On the OK path loop_ is already null here, so the endModal below
// changes nothing.
void BarCodeGray::close() {
    if (window_->isVisible()) window_->hide();
    timerStop();
    if (gBarCodeGrayOpen) observing_ = false;
    gBarCodeGrayOpen = 0;
    // Closed from outside (a run starting): the modal run ends without saving.
    endModal(0);
}

void BarCodeGray::windowShouldClose() {
    endModal(0);
    close();
}

void BarCodeGray::SetLampIcon(SInt32 tag, int fwIndex) {
    if (QObject* control = searchTagID(window_.get(), tag))
        control->setProperty("imageName", QString::fromLatin1(fwIndex != 0 ? "144.tif" : "145.tif"));
}

void BarCodeGray::UpdateSelectWorldItem(SInt32 tag, UInt8 kindOfWorld) {
    auto* button = qobject_cast<QPushButton*>(searchTagID(window_.get(), tag));
    if (!button) return;
    // The picture numbers come in two runs: kinds 0 to 5 give 199 to 204, and kinds from 6 give
    // 210 upwards. Kind 3 shows 202.png and kind 7 shows 211.png.
    const int image = kindOfWorld <= 5 ? kindOfWorld + 199 : kindOfWorld + 204;
    button->setProperty("imageName", QStringLiteral("%1.png").arg(image));
}

// Draws one preview frame: the edited values are lent, the idle step and the grey filter run with
// them, the result goes to the main window and the opening values return. An early exit added
// between lending and restoring would leave unsaved values in the object.
void BarCodeGray::timerLoop() {
    if (!window_->isVisible() || !selobj_ || pauseTimer_) return;
    lendWorkingValues();
    doSGIdleIdle();
    BCGrayFilter(gVDWorld, selobj_, (**selobj_).viewRect);
    if (gVDWorld) gWorld2gMainWin(gVDWorld);
    putOpeningValuesBack();
}

void BarCodeGray::useForIndivisualSheetChanged() {
    // observing_ is true from the end of setUp until close, so a change outside that span does not
    // hand out a number.
    if (!observing_) return;
    if (sheet_.blockSheetNo == 0) sheet_.blockSheetNo = freeBlockSheetNumber();
    showSheet();
}

void BarCodeGray::myAction(SInt32 tag) {
    QWidget* w = window_.get();
    switch (tag) {
    case kBarCodeGrayOK:
        // The sheet number being typed is taken first.
        if (auto* field = qobject_cast<QLineEdit*>(searchTagID(w, kBarCodeGraySheetNo)))
            sheet_.blockSheetNo = field->text().toInt();
        endModal(1);
        return;
    case kBarCodeGrayNoBlue:
    case kBarCodeGrayNoGreen:
    case kBarCodeGrayNoRed:
    case kBarCodeGrayInvert:
        // Works only while these four tags are consecutive in this order: Invert, three past No
        // blue, toggles 1 << 3 = 0x08. Toggling stays in step with the boxes because setUp ticked
        // them from the same bits.
        satu_ ^= UInt16(1u << (tag - kBarCodeGrayNoBlue));
        return;
    case kBarCodeGrayErode:
    case kBarCodeGrayDilate:
    case kBarCodeGrayBinarise:
        // These bits do not follow from the tag, so they come from the table, and the box's own
        // state decides between setting and clearing.
        for (const BcgFlagBox& box : kBcgFlagBoxes)
            if (box.tag == tag) satu_ = getState(w, tag) ? UInt16(satu_ | box.bit) : UInt16(satu_ & ~box.bit);
        return;
    case kBarCodeGrayCameraSet: {
        // Ticks that fire while the dialog is open return at once, so the object is not lent out
        // underneath it.
        pauseTimer_ = true;
        holdIdle();
        const int chosen =
            barCodeGrayPanelHooks().Open_TempCalibVuzo(w, fwGainIndex_, kBarCodeGrayCalibDialog);
        // An answer of -1 leaves the gain as it was. Any other answer changes only the working
        // value and the temporary calibration; the object's own gain waits for OK.
        if (chosen != -1) {
            fwGainIndex_ = SInt16(chosen);
            SetLampIcon(kBarCodeGrayCameraSet, chosen);
            hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate(chosen);
        }
        resume();
        return;
    }
    case kBarCodeGrayReadErrorMatrix: {
        // This choice is a preference and not a value of the object, so it is written on the click
        // and Cancel does not take it back. Only the one bit changes; the rest of the word is
        // kept.
        UInt32 word = prefs::read<UInt32>(kBcgPrefReadError);
        word = selectedMatrixRow(w, kBarCodeGrayReadErrorMatrix) == 1 ? (word | kBcgReadErrorInput)
                                                                      : (word & ~kBcgReadErrorInput);
        prefs::write<UInt32>(kBcgPrefReadError, word);
        return;
    }
    case kBarCodeGrayLighting: {
        if (!gHasDOAL || !selobj_) return;
        pauseTimer_ = true;
        holdIdle();
        const UInt8 chosen = camera::Open_SelectDOALItem(w, kindOfWorld_);
        // A new picture is taken only for a changed kind. The object carries the chosen kind just
        // for that call and then gets its opening kind back, while kindOfWorld_ keeps the choice
        // for later ticks.
        if (chosen != kindOfWorld_) {
            kindOfWorld_ = chosen;
            (**selobj_).worldNo = kindOfWorld_;
            params::TakeNewPicture2(selobj_);
            (**selobj_).worldNo = kindOfWorld2_;
        }
        UpdateSelectWorldItem(kBarCodeGrayLighting, kindOfWorld_);
        resume();
        return;
    }
    case kBarCodeGrayTest: {
        if (!selobj_) return;
        holdIdle();
        // The test must see the edited values, so they stay lent until its message has been read
        // and shown.
        lendWorkingValues();
        inspection::boardViewPort().extenButton(selobj_, kBarCodeGrayTestCommand);
        const std::string text = inspection::resultHooks().getDrawMsgName();
        // An empty text leaves the previous message standing. Only the exact text "Read error" is
        // shown in red; any other is blue.
        if (!text.empty()) {
            const QString message = QString::fromStdString(text);
            setItemNSStr(w, kBarCodeGrayMessage, message);
            if (auto* label = qobject_cast<QLabel*>(searchTagID(w, kBarCodeGrayMessage))) {
                label->setFont(QFont(QStringLiteral("Helvetica"), 10));
                label->setStyleSheet(message == QLatin1String("Read error") ? QStringLiteral("color: red")
                                                                            : QStringLiteral("color: blue"));
            }
        }
        putOpeningValuesBack();
        // Releases holdIdle by hand instead of through resume, because this case did not set
        // pauseTimer_.
        if (full_block_timer_idle > 0) --full_block_timer_idle;
        return;
    }
    case kBarCodeGrayRebuild:
        satu_ = getState(w, tag) ? UInt16(satu_ | kBcgRebuildBit) : UInt16(satu_ & ~kBcgRebuildBit);
        // Holding the option key during the click also asks for the cell margin. It is stored at
        // once as a preference, limited to 0 to 32, so an entry of 40 becomes 32.
        if (checkKey(kBcgOptionKey) != 0) {
            const long margin = ui::InPutNumber(long(prefs::read<SInt32>(kBcgPrefCellMargin)), Point{-1, -1});
            prefs::write<SInt32>(kBcgPrefCellMargin, SInt32(std::clamp<long>(margin, 0, kBcgCellMarginMax)));
        }
        return;
    case kBarCodeGrayPartsNo:
        hue_ =
            getState(w, tag) ? UInt16(hue_ | kObjCodeUseForPartsNo) : UInt16(hue_ & ~kObjCodeUseForPartsNo);
        sheet_.isEnableBlockSheetNo = !sheet_.isEnableBlockSheetNo;
        showSheet();
        return;
    default:
        return;
    }
}

// Hands the edited and the opening values to storeBarCodeGrayOK, and shows the gold stamp only
// when that returns true. Without an object there is nothing to store.
bool BarCodeGray::okJob() {
    if (!selobj_) return true;
    const BarCodeGrayValues edited{
        satu_, fwGainIndex_, kindOfWorld_, hue_, sheet_.useForIndivisualSheet, sheet_.blockSheetNo};
    const BarCodeGrayValues opened{satu2_, fwGainIndex2_, kindOfWorld2_, huebk_, false, 0};
    if (storeBarCodeGrayOK(selobj_, edited, opened)) boardview::ShowGoldStamp();
    return true;
}

// Null until the editor has been opened once, so callers must test the result.
BarCodeGray* sharedBarCodeGray() {
    return gBarCodeGray;
}

} // namespace q7n::matching

namespace {

class QRPicEditBoardListener final : public q7n::inspection::BoardListener {
public:
    void armingStarts() override { CloseQRPicEdit(); }
};

} // namespace

void OpenQRPicEdit() {
    using q7n::matching::gBarCodeGray;
    // Qt widgets cannot be created without an application object, so the call does nothing in that
    // case.
    if (QApplication::instance() == nullptr) return;
    OBJ** obj = gSelObj;
    // A selection that is not a code still opens the panel, but with no object, which makes setUp
    // disable the controls.
    if (!q7n::matching::bcgCodeKind(obj)) obj = nullptr;
    // Kept for the rest of the run: at exit the toolkit may already be gone. From then on a board
    // being armed closes it.
    if (!gBarCodeGray) {
        gBarCodeGray = new q7n::matching::BarCodeGray;
        // Static, so the registered pointer stays valid after this function returns; being inside
        // the first-time branch, it is registered only once.
        static QRPicEditBoardListener listener;
        q7n::inspection::listenToBoards(&listener);
    }
    gBarCodeGray->open_BarCodeGray(obj);
}

// Does nothing when the editor was never made or is not open. Otherwise close ends the modal run
// with code 0, and the waiting open_BarCodeGray returns without saving.
void CloseQRPicEdit() {
    if (q7n::matching::gBarCodeGray && gBarCodeGrayOpen) q7n::matching::gBarCodeGray->close();
}
