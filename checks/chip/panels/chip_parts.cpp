// The chip editor's window: making it, opening it over an object, the modal run, closing with the
// restore or the apply on OK, the test and the re-learning.
//
// Invariants: between opening and closing, backup_ (the module's backup object) holds a full copy
// of the edited object as it was at opening, the values a plain copy clears included, so that
// Cancel gives the object back byte for byte; gChipPartsOriginalRect is the object's rectangle at
// opening exactly while the modal loop runs, and closing puts it back into the object before
// anything else. A test moves the object's rectangle only for the time of the check.
#include "checks/chip/panels/chip_parts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/chip_check.h"
#include "checks/chip/chip_debug_filters.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_param.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "files/stamp_identity.h"
#include "files/stamp_reference_pictures.h"
#include "inspection/board_view_port.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/small_control_widgets.h"

// Runs one modal session of the chip editor on one object. Open_ChipParts_Win gets the single
// controller, and open_ChipParts_Win resets the session state, takes the backup, learns from a
// sample image and then blocks in the modal loop. Controls reach myAction through their tags,
// which tests, re-learns or ends the loop with a code. closeChipParts turns that code into either
// applyChipParts, which also updates the objects sharing the stamp, or a restore from the backup.
// chipParam carries the measured record between these steps, and the change flags, zeroed at
// opening, decide what the apply copies to the other objects.
Rect gChipPartsOriginalRect{};
// True from just before the modal loop until closeChipParts. The slots filled in
// registerChipPanels look at it before they touch the controller, so a check that runs without the
// editor gets default answers instead.
bool gShowWindowOfChipParts = false;

namespace q7n::chip {

// Set to 1 by testChipParts for the length of a check, which lets the check ask through its slot
// whether the editor started it.
int gFrom_chipPartsTest = 0;

namespace {

using q7n::obj::get;
using q7n::obj::set;

// Set by the constructor and cleared by the destructor. getSharedController returns this pointer
// and not its own static, so a destroyed controller is reported as null.
ChipParts* sharedController = nullptr;
// The edited object as it was at opening; none while the editor is closed.
std::optional<ObjectBackup> backup_;

// The paint modes of the measurement: while learning and testing, with the debug lines, and the
// electrode search of tag 110.
constexpr long kPaintLearn = 7;
constexpr long kPaintDebugLines = 23;
constexpr long kPaintFindPole = 31;
// The modal loop's idle rounds (0.1 s).
constexpr int kChipIdleMillis = 100;
// The object panel's test command.
constexpr short kExtenTest = 1002;
// Keys of CGKey.
constexpr UInt32 kOptionKey = 4, kControlKey = 8, kCommandKey = 0x8000;
// Bit 0 of the filter-state word: the object asked for a size change.
constexpr UInt16 kFilterStateSizeChange = 0x1;

// Looks for the attachment first and returns null when the object has none, so callers must test
// the result. The pointer leads into the object's attachment and should not be kept across calls
// that may replace it.
Chip* storedRecord(OBJ** obj) {
    return getUniversalHandle(obj, kChipDataTypeUniversal) ? getChipPartsPtr(obj) : nullptr;
}

// A new type-11 attachment holding the record; false when memory is refused.
bool attachChipRecord(OBJ** obj, const Chip& record) {
    // The attachment is hung on the object before it is filled, because getChipPartsPtr finds the
    // record through the object. A false result can therefore leave an empty attachment behind,
    // which resampling removes on its failure path.
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
    if (!u) return false;
    (**u).type = kChipDataTypeUniversal;
    addUniversalHandleTypes(obj, u);
    Chip* stored = getChipPartsPtr(obj);
    if (stored) std::memcpy(stored, &record, sizeof(Chip));
    return stored != nullptr;
}

// Drops the flag and the code together, so that neither contradicts the other. It judges nothing
// itself: the callers must first have found that the object passes.
void clearNG(OBJ** obj) {
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
}

// The window: its close box asks the controller, as every control does through the tags.
class ChipPartsWindow final : public QWidget {
public:
    explicit ChipPartsWindow(ChipParts* owner) : owner_(owner) {}

protected:
    // The event is refused so that Qt does not hide the window by itself. The close tag ends the
    // modal loop, or enters the debug mode, and closeChipParts hides the window once the object
    // has been dealt with.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_->myAction(kChipPartsClose);
    }

private:
    ChipParts* owner_;
};

// The tag is both captured for the click and stored as a property. bindGoldenStamp finds its
// button through that property, so no member has to point to each button.
QPushButton* taggedButton(QWidget* parent, QLayout* layout, const char* title, int tag, ChipParts* owner) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setProperty("tag", tag);
    QObject::connect(b, &QPushButton::clicked, owner, [owner, b, tag] { owner->myAction(tag, b); });
    layout->addWidget(b);
    return b;
}

QComboBox* taggedPopUp(QWidget* parent, QLayout* layout, int tag, ChipParts* owner) {
    auto* c = new QComboBox(parent);
    c->setProperty("tag", tag);
    // The activated signal comes from a choice by the user, not from code that sets the index, so
    // filling or resetting a menu starts no action. It also comes when the same entry is chosen
    // again.
    QObject::connect(c, &QComboBox::activated, owner, [owner, c, tag](int) { owner->myAction(tag, c); });
    layout->addWidget(c);
    return c;
}

// The stamp's name, or "" when the object has no stamp or it is gone.
QString stampTitle(OBJ** obj) {
    if ((**obj).stampNo == 0) return {};
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return {};
    char name[1024] = {};
    getStampNameText(stamp, name);
    return QString::fromUtf8(name);
}

} // namespace

// Makes a deep copy that the receiver must release with freeVimage. The target is zeroed without
// being freed, so a buffer it already owns has to be released before, and it must not be the
// source itself. After a failure the target is empty.
bool duplicateVimage(const vImage_Buffer& from, vImage_Buffer* to) {
    if (!to) return false;
    *to = {};
    if (!from.data) return false;
    // The size counts whole rows, padding included: 100 rows of 416 bytes copy 41600 bytes. The
    // copy keeps rowBytes, so its layout matches the source. A size of zero still allocates one
    // byte, so that null means only that memory was refused.
    const std::size_t bytes = from.height * from.rowBytes;
    void* data = std::malloc(bytes ? bytes : 1);
    if (!data) return false;
    std::memcpy(data, from.data, bytes);
    *to = from;
    to->data = data;
    return true;
}

// Zeroing the buffer after the release makes a second call harmless, since free accepts null. The
// closing code relies on this, as it releases buffers that may never have been filled.
void freeVimage(vImage_Buffer* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    *buffer = {};
}

// Walks both board sides and the stamp side and visits every object with this stamp number except
// the edited one. Members of a pack are reached through the pack's record and must be chips. The
// visitor runs in the middle of the walk, so it must not unlink the object it is given.
void forEachChipStampMate(OBJ** edited, SInt16 stampNo,
                          const std::function<void(OBJ** mate, long side)>& visit,
                          const std::function<void(OBJ** pack)>& packTouched) {
    if (stampNo == 0) return;
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            if (o != edited && (**o).stampNo == stampNo) visit(o, side);
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = q7n::pack::record(o);
            if (!rec) continue;
            bool touched = false;
            // The entry count is read once before the loop, so a visitor must not add or remove
            // members of the pack.
            const long n = q7n::pack::packEntries(rec);
            for (long i = 0; i < n; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (!child || child == edited || (**child).kind != kKindCHIP || (**child).stampNo != stampNo)
                    continue;
                visit(child, kChipMateInPack);
                touched = true;
            }
            // Called once per pack after its members, however many matched. Three matching members
            // give three visits but a single call here, and a pack without a match gives none.
            if (touched && packTouched) packTouched(o);
        }
    }
}

ChipParts* ChipParts::getSharedController() {
    // The controller is built on the first call and never a second time: once it has been
    // destroyed, later calls return null.
    static ChipParts* made = new ChipParts();
    return made ? sharedController : nullptr;
}

ChipParts::ChipParts() {
    sharedController = this;
    // Widgets cannot be made without a QApplication. The controller then exists without a window,
    // and open_ChipParts_Win returns 0 when it finds none.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DebugPrintfWithTime("failed to load ChipParts nib");
        return;
    }
    auto* w = new ChipPartsWindow(this);
    w->setObjectName(QStringLiteral("ChipParts"));
    mWindow = w;
    auto* root = new QVBoxLayout(w);
    mMainView = new QWidget(w);
    mDebugView = new QWidget(w);
    mDebugView->hide();
    root->addWidget(mMainView);
    root->addWidget(mDebugView);
    auto* body = new QVBoxLayout(mMainView);

    mImageView = new ImageView(mMainView);
    mImageView->setMinimumSize(480, 200);
    body->addWidget(mImageView);

    auto* learn = new QHBoxLayout();
    body->addLayout(learn);
    mUpdateButton = taggedButton(mMainView, learn, "update", kChipPartsTest, this);
    mInitializeButton = taggedButton(mMainView, learn, "Initialize", kChipPartsRelearn, this);
    mModifyButton = taggedPopUp(mMainView, learn, kChipPartsModify, this);
    taggedButton(mMainView, learn, "chip_type_config", kChipPartsConfigTag, this);
    taggedButton(mMainView, learn, "new stamp", kChipPartsNewStamp, this);

    auto* pole = new QHBoxLayout();
    body->addLayout(pole);
    taggedButton(mMainView, pole, "Reset", kChipPartsReset, this);
    taggedButton(mMainView, pole, "Simple", kChipPartsSimple, this);
    taggedButton(mMainView, pole, "Equalization", kChipPartsEqualization, this);
    taggedButton(mMainView, pole, "Paint", kChipPartsPaint, this);
    taggedButton(mMainView, pole, "FindPole", kChipPartsFindPole, this);
    mLightingButton = taggedPopUp(mMainView, pole, kChipPartsLighting, this);
    for (int i = 0; i <= 5; ++i) mLightingButton->addItem(QString::number(i));

    auto* tabs = new QTabWidget(mMainView);
    tabs->setProperty("tag", kChipPartsTab);
    chipPartsTable = new QTableWidget(tabs);
    chipParts3DTable = new QTableWidget(tabs);
    tabs->addTab(chipPartsTable, QStringLiteral("2D"));
    tabs->addTab(chipParts3DTable, QStringLiteral("3D"));
    // Connected only after both tabs are in. Adding the first tab changes the current index and
    // would otherwise run the tab action while the window is still being built.
    QObject::connect(tabs, &QTabWidget::currentChanged, this,
                     [this, tabs](int) { myAction(kChipPartsTab, tabs); });
    body->addWidget(tabs);
    auto* do3D = new QCheckBox(QStringLiteral("Activate3D"), mMainView);
    do3D->setProperty("tag", kChipParts3DFlag);
    // Uses clicked and not toggled, so that setting the box from code does not write the flag into
    // the object.
    QObject::connect(do3D, &QCheckBox::clicked, this, [this, do3D] { myAction(kChipParts3DFlag, do3D); });
    body->addWidget(do3D);
    debugButton = new QPushButton(QStringLiteral("debug"), mMainView);
    debugButton->hide();
    body->addWidget(debugButton);

    auto* box = new MyBox(mMainView);
    box->setProperty("tag", kChipPartsBodyColorBox);
    auto* boxLayout = new QVBoxLayout(box);
    collectionView = new QListWidget(box);
    collectionView->setViewMode(QListView::IconMode);
    collectionView->setSelectionMode(QAbstractItemView::SingleSelection);
    boxLayout->addWidget(collectionView);
    // An item view receives its mouse events on its viewport, so the filter has to sit there and
    // not on the list itself.
    collectionView->viewport()->installEventFilter(box);
    body->addWidget(box);

    auto* ends = new QHBoxLayout();
    body->addLayout(ends);
    taggedButton(mMainView, ends, "Cancel", kChipPartsClose, this);
    taggedButton(mMainView, ends, "OK", kChipPartsOK, this);

    // The debug pane: the filter pop-up over the lighting chosen above.
    auto* debugRow = new QHBoxLayout(mDebugView);
    mDebugButton = taggedPopUp(mDebugView, debugRow, kChipPartsDebugImage, this);
    for (const char* title : kChipDebugFilterTitles) mDebugButton->addItem(QString::fromUtf8(title));
    debugRow->addStretch();
    awakeFromNib();
}

ChipParts::~ChipParts() {
    // The window is deleted here because it was made without a parent. The main and debug views
    // and everything laid out in them go with it.
    delete mWindow.data();
    if (sharedController == this) sharedController = nullptr;
}

void ChipParts::awakeFromNib() {
    // The image view draws no focus ring.
    if (mImageView) mImageView->setFocusPolicy(Qt::NoFocus);
}

void ChipParts::namesLocalize() {
    static const char* const kKeys[] = {"parts",           "reference",
                                        "current",         "color_diff",
                                        "area_diff",       "color_enable",
                                        "color_limit",     "area_enable",
                                        "area_limit",      "check",
                                        "Cancel",          "update",
                                        "offset_angle",    "Deviation",
                                        "body_color_list", "chip_type_config",
                                        "Initialize",      "reference_height",
                                        "current_height",  "limit_height",
                                        "limit_height2",   "Activate3D"};
    // The names and the header tooltips are translated once per run. The header items keep their
    // untranslated key under Qt::UserRole, which is where the tooltip's text is looked up from.
    static bool once = false;
    if (!once) {
        for (const char* key : kKeys) nameController[key] = localized(key);
        if (chipPartsTable)
            for (int c = 0; c < chipPartsTable->columnCount(); ++c)
                if (QTableWidgetItem* h = chipPartsTable->horizontalHeaderItem(c))
                    h->setToolTip(localized(h->data(Qt::UserRole).toString().toUtf8().constData()));
        once = true;
    }
    // Repeated at each opening because learnAtOpening replaces this entry with "Making" when the
    // object has no record yet.
    nameController["update"] = localized("update");
    if (mUpdateButton) mUpdateButton->setText(nameController["update"]);
}

void ChipParts::setChipParam(const Chip& chip) {
    // Overwrites the whole working record. During a test the check calls this through its slot, so
    // chipParam then holds the latest measurement and not the object's stored record.
    std::memcpy(&chipParam, &chip, sizeof(Chip));
}

void ChipParts::ResetParam() {
    if (!myOh) return;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        // The edited object matches its own stamp number and is written too. Only the parts of
        // each record are replaced, so its results stay as they are, and objects without a record
        // are skipped.
        if ((**o).stampNo != (**myOh).stampNo) continue;
        if (Chip* rec = storedRecord(o)) std::memcpy(rec->parts, chipParam.parts, sizeof rec->parts);
    }
}

bool ChipParts::is3DView() const {
    // An empty mController counts as the 2D view. That is its state before the set-up and after
    // closing.
    return !mController.empty() && mController.front().selectedTab != 0;
}

void ChipParts::setGoldenStampEnabled(bool on) {
    goldenStampEnabled = on;
    // The button follows at once, whereas goldenStampUsed needs no binding because it is read only
    // at closing. Code that assigns the members directly, as the opening does, has to call
    // bindGoldenStamp afterwards.
    bindGoldenStamp();
}

void ChipParts::setGoldenStampUsed(bool on) {
    goldenStampUsed = on;
}

void ChipParts::setGoldenStampHidden(bool on) {
    goldenStampHidden = on;
    bindGoldenStamp();
}

void ChipParts::bindGoldenStamp() {
    if (!mWindow) return;
    for (QAbstractButton* b : mWindow->findChildren<QAbstractButton*>()) {
        if (b->property("tag").toInt() != kChipPartsNewStamp) continue;
        b->setHidden(goldenStampHidden);
        b->setEnabled(goldenStampEnabled);
    }
}

void ChipParts::setResultFindPole(int value) {
    resultFindPole = value;
}

void ChipParts::setIndexOfFindPole(int value) {
    indexOfFindPole = value;
}

bool ChipParts::copySampleImageFor3D(const vImage_Buffer* image) {
    // The old copy is released first in every case, so a null image leaves the buffer empty and
    // returns false.
    freeVimage(&vImageFor3D);
    return image && duplicateVimage(*image, &vImageFor3D);
}

void ChipParts::resamplingInspectionParam(OBJ**) {}

void ChipParts::disp3DReplyData(const void*, const void*, OBJ**, Chip*) {}

void ChipParts::doTest3D(OBJ**, Chip*, int) {
    resampling3DParams = false;
}

bool ChipParts::moveTo3DInspectionPosition(OBJ** obj) {
    // The stereo-matching calibration never registers here, so the stage never moves for 3D.
    if (!obj || !is3DEnabled) return false;
    return false;
}

int ChipParts::show_ChipParts_Win(OBJ** obj) {
    if (mWindow && obj && *obj)
        showWindow_by_objSide(this, q7n::ui::asNSWindow(mWindow), gMainWin, (**obj).rect);
    return 0;
}

// ---- Opening ---------------------------------------------------------------------------------------

int ChipParts::open_ChipParts_Win(OBJ** p) {
    contentsCopy = testCount = 0;
    resampling3DParams = didAptp = false;
    nowPos = {};
    freeVimage(&vImageFor3D);
    sizeChangeFlag = picChangeFlag = adjustRefColorFlag = changeBodyColorFlag = changeThetaLimitFlag = 0;
    changeModifyFlag = 0;
    gChipPartsOriginalRect = {};
    if (!mWindow || !p || !*p || loop_) {
        myOh = nullptr;
        return 0;
    }
    mWindow->setWindowTitle(stampTitle(p));
    namesLocalize();

    // The three layers are made at the first opening and only cleared at later ones. A sibling
    // made later lies above the earlier ones, so the order of this loop puts the edit layer on
    // top.
    if (!subviews[0]) {
        for (int i = 0; i < 3; ++i) {
            auto* layer = new DrawImageView(mImageView);
            layer->setGeometry(mImageView->rect());
            layer->setFocusPolicy(Qt::NoFocus);
            layer->setItemForView(i);
            layer->editable = i == 2;
            layer->setAttribute(Qt::WA_TransparentForMouseEvents, i != 2);
            layer->setMouseTracking(true);
            if (i == 0) layer->alphaValue = 0.4;
            layer->show();
            subviews[i] = layer;
        }
    } else {
        for (DrawImageView* layer : subviews) layer->clear();
    }
    subviews[1]->setMessage(std::nullopt);
    mController.clear();

    myOh = p;
    obj3DCellAid = nullptr;
    // Height inspection needs the stereo-matching calibration, which this system never registers.
    is3DEnabled = false;

    gHitObj = nullptr;
    // Taken before the set-up and the learning touch the object, so that a restore undoes their
    // changes as well. Without a complete backup, Cancel could not keep its promise, and the
    // editor does not open.
    backup_.emplace(p);
    if (!backup_->ok()) {
        backup_.reset();
        myOh = nullptr;
        return 0;
    }

    setUpController(p);
    gChipPartsOriginalRect = (**p).rect;
    if (is3DEnabled && get<UInt8>(p, kObj3DInspection) != 0) moveTo3DInspectionPosition(p);

    freeVimage(&vimage);
    chipSampleLighting(3);
    sizeChangeFlag = (get<UInt16>(p, kObjFilterState) & kFilterStateSizeChange) != 0 ? 1 : 0;
    // The rectangle the tests run at. testChipParts puts it into the object just before the check.
    objRectSave = (**p).rect;

    findChipPictureAtOpening(p);

    goldenStampEnabled = goldenStampUsed = goldenStampHidden = false;
    resultFindPole = -1;
    // The same value the check's slot answers while no editor is shown, so a fresh session starts
    // from the default step.
    indexOfFindPole = 5;
    if (((**p).flags204 & kObjFlags204PackMember) != 0) goldenStampHidden = true;

    // Runs while gShowWindowOfChipParts is still false, so the slots do not reach the editor yet.
    // That is why learnAtOpening hands chipParam to the learning directly.
    learnAtOpening(p);
    bindGoldenStamp();

    setBodyColorList(p);
    setModifyMenu(p);
    setMy(p);
    (**backup_->copy()).rect = gChipPartsOriginalRect;

    gShowWindowOfChipParts = true;
    // Zero means that no decision was made, and the loop is entered again. An action that should
    // end the session must therefore exit with another value: 1 applies, and any other code
    // restores.
    int code = 0;
    while (code == 0) code = q7n::ui::runModalWindow(*mWindow, loop_, kChipIdleMillis);
    return closeChipParts(code);
}

void ChipParts::learnAtOpening(OBJ** p) {
    vImage_Buffer image{};
    if (!GetTargetVimage(p, kChipSampleWorld, &image) || !image.data) return;
    // The editor keeps its own copy in vimage for as long as it is open, while the local image
    // serves the learning and is released at the end of this method.
    duplicateVimage(image, &vimage);
    setImage(&vimage);
    // Asked before the learning, which may give the object a record. Asked later, the answer would
    // no longer tell whether there was one at opening.
    const bool hadRecord = getUniversalHandle(p, kChipDataTypeUniversal) != nullptr;
    // The update button needs a record; an earlier opening's state does not carry over.
    mUpdateButton->setEnabled(hadRecord);
    if (!hadRecord) {
        nameController["update"] = localized("Making");
        mUpdateButton->setText(nameController["update"]);
    }
    setPaintView(kPaintLearn);
    const ChipLearn learned = learnChipAtOpening(p, &image, &chipParam);
    if (learned == ChipLearn::kNoChip) {
        subviews[1]->setMessage(localized("There is no chip."));
    } else {
        // A re-learned chip shows its new rectangles and may become a new stamp. The flag is set
        // directly here because open_ChipParts_Win binds the button right after this method.
        if (learned == ChipLearn::kRelearned) {
            drawResultRects(p, true);
            goldenStampEnabled = true;
        }
        mUpdateButton->setEnabled(true);
        mInitializeButton->setEnabled(true);
    }
    setPaintView(0);
    check3DAvailable(p);
    if (is3DEnabled && get<UInt8>(p, kObj3DInspection) != 0) {
        copySampleImageFor3D(&image);
        doTest3D(p, &chipParam, 0);
    }
    freeVimage(&image);
}

void ChipParts::check3DAvailable(OBJ** p) {
    if (chip3DAvailableAfterLearn(p, chipParam)) return;
    is3DEnabled = false;
    if (mController.empty()) return;
    // The window's dictionary has to follow the member flag. Setting the tab to 0 also makes
    // is3DView answer false, so the check does not go on treating the editor as showing 3D.
    ChipWindowDictionary& d = mController.front();
    d.selectedTab = 0;
    d.is3DEnabled = false;
    d.do3DInspection = 0;
}

// ---- Actions ---------------------------------------------------------------------------------------

void ChipParts::endModal(int code) {
    // Only asks the loop to end. The work happens in closeChipParts after the loop has returned,
    // and without a running loop the call does nothing.
    if (loop_) loop_->exit(code);
}

void ChipParts::myAction(int tag, QObject* sender) {
    switch (tag) {
    case kChipPartsOK:
        endModal(1);
        break;
    case kChipPartsClose:
        // The Cancel button and the window's close box share this tag, so holding Command and
        // Control with either one enters the debug mode and keeps the session open.
        if (q7n::ui::CGKey(kCommandKey) && q7n::ui::CGKey(kControlKey)) {
            enterDebugMode();
            break;
        }
        endModal(2);
        break;
    case kChipPartsNewStamp: {
        char name[1024] = {};
        const int code = chipPartsPorts().HS_InputName(mWindow.data(), "", name);
        inputNameDidEnd(nullptr, code, name);
        break;
    }
    case kChipPartsRelearn:
        if (resampling()) resamplingInspectionParam(myOh);
        // A count of zero makes doTest run the check even if no value changed, so that a fresh
        // learning is tested at once.
        testCount = 0;
        doTest();
        break;
    case kChipPartsConfigTag:
        openConfigWindow();
        break;
    case kChipPartsModify:
        modifyMenuAction(myOh);
        testCount = 0;
        doTest();
        break;
    case kChipPartsReset:
        Reset();
        break;
    case kChipPartsTest:
        doTest();
        break;
    case kChipPartsSimple:
        Simple();
        break;
    case kChipPartsEqualization:
        Equalization();
        break;
    case kChipPartsPaint:
        Paint();
        break;
    case kChipPartsLighting:
        Lighting(sender);
        break;
    case kChipPartsFindPole:
        Reset();
        drawSamplingInfo0(myOh);
        // The mode is needed only during the search and is put back to 0 straight after it. Left
        // set, it would still be in force at the next drawing.
        setPaintView(kPaintFindPole);
        FindPole();
        setPaintView(0);
        break;
    case kChipPartsDebugImage:
        debugImage();
        break;
    case kChipPartsTab:
        if (is3DView()) {
            // The switch to the 3D tab shows or hides the debug button, but only with Control held
            // alone. With Command or Option held as well, nothing is toggled.
            const bool onlyControl =
                q7n::ui::CGKey(kControlKey) && !q7n::ui::CGKey(kCommandKey) && !q7n::ui::CGKey(kOptionKey);
            if (onlyControl && debugButton) debugButton->setVisible(!debugButton->isVisible());
        } else if (mWindow) {
            mWindow->update();
        }
        break;
    case kChipParts3DFlag:
        // Written straight into the edited object without waiting for OK. Cancel still undoes it,
        // since the backup was taken before.
        if (auto* box = qobject_cast<QAbstractButton*>(sender); box && myOh)
            set<UInt8>(myOh, kObj3DInspection, box->isChecked() ? 1 : 0);
        break;
    default:
        break;
    }
}

bool ChipParts::windowShouldClose() {
    return true;
}

// ---- The test --------------------------------------------------------------------------------------

void ChipParts::doTest() {
    if (!myOh) return;
    // Tells whether the window held values that differ from the object's. A changed value forces a
    // test. Otherwise the count decides: a successful test leaves it at 1, so the next unchanged
    // press only clears the layers and makes it 2, and the press after that tests again.
    const bool changed = param2Obj(myOh);
    for (DrawImageView* layer : subviews)
        if (layer) layer->clear();
    removeOpenGLView();
    if (mImageView) mImageView->update();
    if (changed || testCount % 2 == 0) testChipParts();
    testCount += 1;
}

void ChipParts::testChipParts() {
    OBJ** p = myOh;
    if (!p) return;
    // From here on, each way out has to put this back to 0, or later checks would take themselves
    // for tests of the editor.
    gFrom_chipPartsTest = 1;
    drawSamplingInfo0(p);
    // The condition groups as (drawDebugLine or the Option key), so either one alone selects the
    // debug lines.
    setPaintView(drawDebugLine || q7n::ui::CGKey(kOptionKey) ? kPaintDebugLines : kPaintLearn);

    if (is3DEnabled && get<UInt8>(p, kObj3DInspection) != 0 && !didAptp) {
        (**p).rect = gChipPartsOriginalRect;
        if (moveTo3DInspectionPosition(p)) {
            doSGIdleIdle();
            doSGIdleIdle();
        }
        objRectSave = (**p).rect;
    }

    const Rect saved = (**p).rect;
    (**p).rect = objRectSave;
    inspection::boardViewPort().extenButton(p, kExtenTest);
    // Kept in a local because the code below judges the outcome of this check, whatever the
    // following calls do to the object.
    const SInt16 ng = (**p).ngCode;

    doTest3D(p, &chipParam, ng);
    setPaintView(0);
    setMy(p);
    // Removes the rectangles of the previous result before drawResultRects adds the new ones.
    // Without it they would pile up with each test.
    if (subviews[1]) subviews[1]->removeUnSelectablePath();

    if (ng == kChipNGNoChip) {
        gFrom_chipPartsTest = 0;
        if (subviews[1]) subviews[1]->setMessage(localized("There is no chip."));
        return;
    }
    if (subviews[1]) subviews[1]->setMessage(std::nullopt);
    if (mUpdateButton) mUpdateButton->setEnabled(true);
    testCount = 0;
    drawResultRects(p, false);
    for (int i = 0; i < 2; ++i)
        if (subviews[i]) subviews[i]->update();
    setModifyMenu(p);
    if (!didAptp) (**p).rect = saved;
    gFrom_chipPartsTest = 0;
}

// ---- Re-learning -----------------------------------------------------------------------------------

bool ChipParts::resampling() {
    OBJ** p = myOh;
    if (!p) return false;
    chipSampleLighting(1);
    vImage_Buffer image{};
    if (!GetTargetVimage(p, kChipSampleWorld, &image) || !image.data) return true;
    freeVimage(&vimage);
    duplicateVimage(image, &vimage);
    setImage(&vimage);
    // The learning starts from an empty record, so nothing measured earlier can remain in fields
    // it does not fill.
    std::memset(&chipParam, 0, sizeof chipParam);
    clearBodyColorList(p);
    // The old record is detached and not disposed, so that a failed learning can put it back. It
    // is released only after the new record is attached and the object has taken the values.
    UniObj** old = detachUniversalType(p, kChipDataTypeUniversal);

    bool learned = false;
    if (makeChipParam(p, &image, &chipParam) == 1 && attachChipRecord(p, chipParam)) {
        drawResultRects(p, true);
        setGoldenStampEnabled(true);
        param2Obj(p);
        // The learned parts are copied again after param2Obj, so that they stand in the stored
        // record whatever the window's values wrote into it.
        if (Chip* stored = storedRecord(p)) std::memcpy(stored->parts, chipParam.parts, sizeof stored->parts);
        // Makes applyChipParts hand the newly learned parameters to the other objects of the stamp
        // on OK.
        contentsCopy = 1;
        setMy(p);
        if (old) DisposeUniversalHandle(old);
        check3DAvailable(p);
        subviews[1]->setMessage(std::nullopt);
        mUpdateButton->setEnabled(true);
        mInitializeButton->setEnabled(true);
        learned = true;
    } else {
        // The learning may have failed after an attachment was already added, so that one has to
        // go before the old record returns. The object would otherwise carry two of the same type.
        disposeUniversalType(p, kChipDataTypeUniversal);
        if (old) addUniversalHandleTypes(p, old);
        subviews[1]->setMessage(localized("There is no chip."));
        mUpdateButton->setEnabled(false);
    }
    freeVimage(&image);
    return learned;
}

// ---- Closing ---------------------------------------------------------------------------------------

int ChipParts::closeChipParts(int code) {
    OBJ** p = myOh;
    if (!p) return code;
    (**p).rect = gChipPartsOriginalRect;
    // Cleared before the restore or the apply, so that drawing passes and checks during them no
    // longer reach the editor. The object got its rectangle back on the line before, while the
    // global still held it.
    gShowWindowOfChipParts = false;
    gChipPartsOriginalRect = {};
    Reset();
    if (code == 1) {
        ++upeddata;
    } else {
        if (goldenStampUsed) {
            // The stamp is looked up through the object's present number, so this has to come
            // before the restore, which gives back the number from the opening.
            if (OBJ** stamp = getShapeObj2((**p).stampNo)) {
                delOneStamp(stamp, 0);
                CleanupZData();
                StampPalletUpDate(1);
            }
        }
        backup_->restore();
    }
    freeVimage(&vimage);
    for (vImage_Buffer& b : eachVim) freeVimage(&b);
    freeVimage(&vImageFor3D);
    // Has to come before myOh is dropped and the controllers are cleared, because it starts from
    // the edited object and reads the values still held by the editor.
    if (code == 1) applyChipParts();

    backup_.reset();
    if (mWindow) mWindow->hide();
    removeOpenGLView();
    mController.clear();
    clearController();
    CVController.clear();
    if (collectionView) collectionView->clear();
    if (nowPos.h != 0 && nowPos.v != 0 && Aptp(nowPos.h, nowPos.v)) {
        doSGIdleIdle();
        doSGIdleIdle();
    }
    myOh = nullptr;
    return code;
}

// ---- Apply on OK -----------------------------------------------------------------------------------

void ChipParts::applyChipParts() {
    OBJ** p = myOh;
    if (!p) return;
    // The 3D heights are shown and copied, never edited into the object: what param2Obj writes
    // with them is what it writes without.
    applyChipOK(p, editorValues(), chipParam);
    const SInt16 S = (**p).stampNo;
    if (S == 0) return;
    // Only this one bit goes to the other objects. The last step below clears it in each object's
    // options and puts this value in, leaving their other option bits as they were.
    const UInt16 option = get<UInt16>(p, kObjChipOptions) & kObjChipPoleDetect;

    // Visits the objects of the current list that share the stamp and have a record, the edited
    // one included. forEachChipStampMate below differs: it leaves out the edited object but covers
    // the other sides and the packs.
    const auto currentSideMates = [&](const std::function<void(OBJ**, Chip*)>& each) {
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if ((**o).stampNo != S) continue;
            if (Chip* rec = storedRecord(o)) each(o, rec);
        }
    };

    if (picChangeFlag != 0 || changeBodyColorFlag != 0) {
        // The session's new pictures are the last ones of the object. With 5 pictures and a flag
        // of 2, the loop takes 3 and 4. Should the flag exceed the count, as with 1 picture and a
        // flag of 3, the negative indices are passed over and only 0 is taken.
        const short count = (**p).picNum;
        for (short k = short(count - picChangeFlag); picChangeFlag > 0 && k < count; ++k)
            if (k >= 0) add_copyobjPic(p, GetCurrentPicture(p, k));
        set<UInt16>(p, kObjFilterState, 0);
        currentSideMates([&](OBJ** o, Chip* rec) {
            // A negative color_match marks a failed body colour. Such an object gets the edited
            // object's colours and is judged again, and it loses its fault only if it now matches.
            if (rec->result[kChipBody].color_match >= 0) return;
            copyBodyColor(p, o);
            if (!Check_BodyColor_match(p, o)) return;
            // The record is looked up again because the calls above work on the object's data, and
            // the write should not depend on the earlier pointer still being good.
            if (Chip* again = storedRecord(o)) again->result[kChipBody].color_match = 0;
            clearNG(o);
            set<UInt16>(o, kObjFilterState, 0);
        });
    }
    if (adjustRefColorFlag != 0) {
        currentSideMates([&](OBJ** o, Chip*) {
            if (((**o).flags & kObjFlagNG) == 0) return;
            // Counts the regions that still fail with the new reference colours. If three regions
            // failed and two now match, their results become 0 but the count is 1, so the object
            // keeps its fault.
            int failing = 0;
            for (int i = 0; i < kObjChipRegions; ++i) {
                Chip* rec = storedRecord(o);
                if (!rec || rec->result[i].color_match >= 0) continue;
                copyRefColor(p, o);
                if (Check_RefColor_match(p, o, i)) {
                    if (Chip* again = storedRecord(o)) again->result[i].color_match = 0;
                } else {
                    ++failing;
                }
            }
            if (failing == 0) clearNG(o);
        });
    }
    if (changeThetaLimitFlag != 0) {
        const SInt16 limit = get<SInt16>(p, kObjChipAngleLimit);
        currentSideMates([&](OBJ** o, Chip* rec) {
            // Only an object with a fault and a recorded angle result is judged again. It is
            // measured against the new limit with the angle in its own record, so no new check of
            // the board is needed.
            if (((**o).flags & kObjFlagNG) == 0 || get<SInt16>(o, kObjChipAngleResult) == 0) return;
            if (!CheckChipTheta(rec, limit)) return;
            set<SInt16>(o, kObjChipAngleResult, 0);
            clearNG(o);
        });
    }

    // Comes after the re-judging above, which had to see the results as the checks left them. Here
    // the edited values go to every object of the stamp, and the flags add only the data that
    // changed in this session.
    forEachChipStampMate(
        p, S,
        [&](OBJ** o, long side) {
            param2Obj(o);
            if (contentsCopy) copyMasterParam(p, o);
            if (adjustRefColorFlag) copyRefColor(p, o);
            if (changeBodyColorFlag) copyBodyColor(p, o);
            copy3DParam(p, o);
            // The simplified stereo judgement after a 3D modify needs the stereo-matching
            // calibration, which never registers here.
            set<UInt16>(o, kObjChipOptions,
                        UInt16((get<UInt16>(o, kObjChipOptions) & ~kObjChipPoleDetect) | option));
            // A pack's member carries no modification day of its own here: the second callback
            // dates the pack instead, once. An object on the stamp side also gets its time stamp
            // renewed.
            if (side == kChipMateInPack) return;
            if (side == kSideStamp) SetTimeStamp(o, get<UInt16>(o, kObjFilterState));
            setModifyDay(o);
        },
        [](OBJ** pack) { setModifyDay(pack); });
}

QString localized(const char* key) {
    // Zeroed beforehand, so that a lookup that writes nothing gives an empty string.
    char text[1024] = {};
    GetCStringsByKey(key, text);
    return QString::fromUtf8(text);
}

} // namespace q7n::chip

// Blocks until the editor is closed and returns its code, 1 for OK. It returns 0 when the editor
// could not open.
int Open_ChipParts_Win(OBJ** obj) {
    q7n::chip::ChipParts* editor = q7n::chip::ChipParts::getSharedController();
    return editor ? editor->open_ChipParts_Win(obj) : 0;
}

bool ShowWindowOfChipParts() {
    return gShowWindowOfChipParts;
}

int setChipPartsRect(OBJ** obj) {
    // Asked on every drawing pass: the controller is only looked at while its loop runs.
    if (!gShowWindowOfChipParts || EmptyRect(&gChipPartsOriginalRect) || !obj) return 0;
    // Reached only while the editor shows, so a drawing pass never builds the controller. Other
    // objects are left alone, and the result 1 tells the caller that the rectangle was set.
    q7n::chip::ChipParts* editor = q7n::chip::ChipParts::getSharedController();
    if (!editor || editor->currentObj() != obj) return 0;
    (**obj).rect = gChipPartsOriginalRect;
    return 1;
}
