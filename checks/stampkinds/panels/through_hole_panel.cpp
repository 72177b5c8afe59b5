// The through-hole setting panel. Invariants: kept_ (its NG hole list included) is a whole copy of
// the object from the opening until the panel closes, and Cancel copies it back; content_ is empty
// only when the object's parameters could not be read, and then OK and the tests leave the stored
// attachment alone; isIgnoreChange_ is set while the panel itself changes the controls or the item
// list, so that no observation runs for it.
#include "checks/stampkinds/panels/through_hole_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "editor/params/through_hole_teach.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/board_view_port.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::stampkinds {

namespace {

constexpr int kIdleMillis = 100;
// A stored size of 45 units shows as 0.45 mm. The millimetre fields step by 0.01, which is one
// unit.
constexpr double kBoardUnitsPerMM = 100.0;
constexpr int kMedianRadius = 2; // 5 x 5
constexpr int kBlurSize = 7;
// Every byte is 0xFF, so copying this word over a pixel gives opaque white whatever the byte
// order.
constexpr UInt32 kWhitePixel = 0xFFFFFFFFu;
constexpr const char* kItemsLimitWord = "type";

// A missing key and a value that is no number both give the fallback, so callers need no separate
// test for either. A fraction is cut off by the cast.
std::int64_t thInt(const plist::Dict& d, const char* key, std::int64_t fallback = 0) {
    const auto it = d.find(key);
    if (it == d.end()) return fallback;
    const auto n = it->second.number();
    return n ? std::int64_t(*n) : fallback;
}

double thReal(const plist::Dict& d, const char* key, double fallback = 0) {
    const auto it = d.find(key);
    if (it == d.end()) return fallback;
    return it->second.number().value_or(fallback);
}

// The parameter key doubles as the object name. showContent and showDetail find the control again
// by that key, so a control named otherwise would silently stop being filled.
QSpinBox* thSpin(QWidget* parent, const char* name, int lo, int hi) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(lo, hi);
    return box;
}

QDoubleSpinBox* thMillimetres(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(2);
    box->setRange(0, 99.99);
    box->setSingleStep(0.01);
    return box;
}

QCheckBox* thCheck(QWidget* parent, const char* name, const char* title) {
    auto* box = new QCheckBox(QString::fromLatin1(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

UInt8 lightingOf(OBJ** obj) {
    return (**obj).worldNo;
}

// The object's rectangle cut from its lighting image; false when there is none.
bool cutObjectImage(OBJ** obj, OwnedVimageBuffer& out) {
    // On failure out is left as it was. On success out takes the buffer over, so the preview
    // methods can return early without releasing it themselves.
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    vImage_Buffer b{};
    if (!GetTarget_vImageBuffer(lightingOf(obj), zoom, (**obj).rect, 0, &b) || !b.data) return false;
    out.reset(b);
    return true;
}

// The picture over the object's place in the main window's live view, clipped to the live view.
void drawOverObject(OBJ** obj, const vImage_Buffer& picture) {
    // The rectangle goes through the live view's scaling before use, so the picture lands where
    // the object is seen, not at its raw board coordinates. It is drawn straight into the window's
    // port, so the next refresh of the live view paints over it.
    if (!gMainWin) return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    Rect view = (**obj).rect;
    adjustScaleTvRect2(&view);
    RectToViewRect(&view, obj);
    const Rect tv = ::tvRect;
    // With an empty tvRect nothing is clipped and the whole view rectangle is used. With a real
    // one, an object wholly outside it ends the drawing here, before any world is allocated.
    Rect visible = view;
    if (!EmptyRect(&tv) && !SectRect(&view, &tv, &visible)) return;
    GWorldPtr world = vImage2GWorld(&picture);
    if (!world) return;
    const Rect whole{0, 0, short(picture.height), short(picture.width)};
    // The visible part is mapped back into picture coordinates so that clipping cuts the picture
    // instead of squeezing it. If the view spans 100 to 160 and the live view starts at 120, a
    // picture 60 wide is read from 20 to 60.
    Rect from = visible;
    MapRect(&from, &view, &whole);
    copyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
             reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &visible, srcCopy, nullptr);
    DisposeGWorld(world);
}

} // namespace

// An unknown kind gives an empty string. showItems passes -1 for an item without a kind, so its
// name cell stays blank.
std::string Throughhole_ItemNameTransformer::transformedValue(int item) {
    switch (item) {
    case kDarkHole:
        return "Dark hole";
    case kBrightHole:
        return "Bright hole";
    case kRedHole:
        return "Red hole";
    default:
        return {};
    }
}

// When the panel cannot be built, no window is made; openEditor and ThroughHole_OpenEditor both
// test for that before going on.
ThroughHole::ThroughHole() {
    if (ui::panelCanBeBuilt("ThroughHole")) build();
}

ThroughHole::~ThroughHole() {
    // The table and both boxes are children of the window, so Qt deletes them with it and they
    // must not be deleted separately.
    delete window_;
}

// ---- Building -----------------------------------------------------------------------------------

void ThroughHole::build() {
    auto* w = new ui::CloseBoxDialog();
    takeWindow(w, QStringLiteral("ThroughHole"), QStringLiteral("Through Hole"), false, 0);
    auto* layout = new QVBoxLayout(w);
    buildLeadBox(w);
    layout->addWidget(leadBox_);

    auto* blowhole = new QHBoxLayout;
    blowhole->addWidget(new QLabel(QStringLiteral("Blowhole minimum size (mm)"), w));
    auto* minimum = thMillimetres(w, kTHBlowholeMinimumSize);
    blowhole->addWidget(minimum);
    auto* result = new QLabel(w);
    // showResult looks this label up by the result key; it stays empty until there is a verdict to
    // show.
    result->setObjectName(QString::fromLatin1(kTHResultSize));
    blowhole->addWidget(result);
    layout->addLayout(blowhole);

    itemTable_ = new QTableWidget(0, 4, w);
    itemTable_->setObjectName(QStringLiteral("itemTableView"));
    itemTable_->setHorizontalHeaderLabels(
        {QStringLiteral("On"), QStringLiteral("Item"), QStringLiteral("Threshold"), QStringLiteral("Step")});
    itemTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The cells only display. Values are changed in the settings box, which writes to content_,
    // and showItems then rebuilds the rows from there.
    itemTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemTable_->verticalHeader()->hide();
    layout->addWidget(itemTable_);
    auto* itemButtons = new QHBoxLayout;
    itemButtons->addWidget(ui::taggedButton(w, kTHTagAddDark, "+ Dark"));
    itemButtons->addWidget(ui::taggedButton(w, kTHTagAddBright, "+ Bright"));
    itemButtons->addWidget(ui::taggedButton(w, kTHTagAddRed, "+ Red"));
    itemButtons->addWidget(ui::taggedButton(w, kTHTagRemoveItems, "-"));
    itemButtons->addWidget(ui::taggedButton(w, kTHTagCopyDarkLevel, "Copy to same items"));
    layout->addLayout(itemButtons);

    buildDetailBox(w);
    layout->addWidget(detailBox_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::taggedButton(w, kTHTagAnalysisTest, "Analysis"));
    buttons->addWidget(ui::taggedButton(w, kTHTagTest, "Test"));
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kTHTagCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kTHTagOK, "OK"));
    layout->addLayout(buttons);

    connectButtons({}, {}, std::nullopt, [this](SInt32 tag) { myActionWithTag(tag); });
    // Unlike the lead and item settings, this value goes into content_ without a call to observe,
    // so changing it starts neither a test nor a preview.
    QObject::connect(minimum, &QDoubleSpinBox::valueChanged, w, [this](double v) {
        if (!isIgnoreChange_ && content_) (*content_)[kTHBlowholeMinimumSize] = plist::Value(v);
    });
    // showItems selects rows again while it rebuilds the table; the flag keeps those changes from
    // refilling the settings box halfway through.
    QObject::connect(itemTable_, &QTableWidget::itemSelectionChanged, w, [this] {
        if (!isIgnoreChange_) showDetail();
    });
    // One filter serves both boxes. It is a child of the window, so it lives as long as the boxes
    // it watches.
    auto* tracking = new ui::BoxTracking(w);
    tracking->onCross = [this](QWidget* box, bool entered) {
        if (entered)
            mouseEntered(box);
        else
            mouseExited(box);
    };
    leadBox_->installEventFilter(tracking);
    detailBox_->installEventFilter(tracking);
}

void ThroughHole::buildLeadBox(QWidget* parent) {
    leadBox_ = new QGroupBox(QStringLiteral("Lead detection"), parent);
    leadBox_->setObjectName(QStringLiteral("leadDetectionBox"));
    auto* g = new QGridLayout(leadBox_);
    g->addWidget(new QLabel(QStringLiteral("Sensitivity"), leadBox_), 0, 0);
    auto* sensitivity = thSpin(leadBox_, kTHLeadSensitivity, 0, 255);
    g->addWidget(sensitivity, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Minimum size (mm)"), leadBox_), 1, 0);
    auto* minimum = thMillimetres(leadBox_, kTHLeadMinimumSize);
    g->addWidget(minimum, 1, 1);
    auto* bright = thCheck(leadBox_, kTHLeadIncludeBright, "Include the bright part");
    g->addWidget(bright, 2, 0, 1, 2);
    // The box is the context object of these connections, so they end with it. The lambdas pass
    // the key on, and leadEdited treats the three settings alike.
    QObject::connect(sensitivity, &QSpinBox::valueChanged, leadBox_,
                     [this](int v) { leadEdited(kTHLeadSensitivity, plist::Value(v)); });
    QObject::connect(minimum, &QDoubleSpinBox::valueChanged, leadBox_,
                     [this](double v) { leadEdited(kTHLeadMinimumSize, plist::Value(v)); });
    QObject::connect(bright, &QCheckBox::toggled, leadBox_,
                     [this](bool v) { leadEdited(kTHLeadIncludeBright, plist::Value(v)); });
}

void ThroughHole::buildDetailBox(QWidget* parent) {
    detailBox_ = new QGroupBox(QStringLiteral("Item settings"), parent);
    detailBox_->setObjectName(QStringLiteral("detailSettingsBox"));
    auto* g = new QGridLayout(detailBox_);
    auto* enabled = thCheck(detailBox_, kTHInspectionEnabled, "Inspect");
    g->addWidget(enabled, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Threshold"), detailBox_), 1, 0);
    // This range and the step's are only starting values: showDetail replaces them with the limits
    // stored in the selected item. Level and rate keep the ranges given here.
    auto* threshold = thSpin(detailBox_, kTHThreshold, 0, 255);
    g->addWidget(threshold, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Step"), detailBox_), 2, 0);
    auto* step = thSpin(detailBox_, kTHThresholdStep, 0, 255);
    g->addWidget(step, 2, 1);
    auto* lower = thCheck(detailBox_, kTHDarkLowerLevel, "Lower level");
    g->addWidget(lower, 3, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Level"), detailBox_), 4, 0);
    auto* level = thSpin(detailBox_, kTHDarkLevel, 0, 255);
    g->addWidget(level, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Rate (%)"), detailBox_), 5, 0);
    auto* rate = thSpin(detailBox_, kTHDarkRate, 0, 100);
    g->addWidget(rate, 5, 1);
    QObject::connect(enabled, &QCheckBox::toggled, detailBox_,
                     [this](bool v) { itemEdited(kTHInspectionEnabled, plist::Value(v)); });
    QObject::connect(threshold, &QSpinBox::valueChanged, detailBox_,
                     [this](int v) { itemEdited(kTHThreshold, plist::Value(v)); });
    QObject::connect(step, &QSpinBox::valueChanged, detailBox_,
                     [this](int v) { itemEdited(kTHThresholdStep, plist::Value(v)); });
    QObject::connect(lower, &QCheckBox::toggled, detailBox_,
                     [this](bool v) { itemEdited(kTHDarkLowerLevel, plist::Value(v)); });
    QObject::connect(level, &QSpinBox::valueChanged, detailBox_,
                     [this](int v) { itemEdited(kTHDarkLevel, plist::Value(v)); });
    QObject::connect(rate, &QSpinBox::valueChanged, detailBox_,
                     [this](int v) { itemEdited(kTHDarkRate, plist::Value(v)); });
}

// ---- Opening and closing ------------------------------------------------------------------------

int ThroughHole::openEditor(OBJ** obj, int) {
    // A set loop_ means the panel is already running. A second opening is refused, because it
    // would overwrite the backup and the content of the first.
    if (!window_ || !obj || !*obj || loop_) return 0;
    // The panel's tests replace the NG hole list; the backup keeps it for Cancel.
    if (!keepObject(obj)) return 0;
    myoh_ = obj;
    gHitObj = nullptr;

    // From here on edits go to this copy of the parameters. The object itself changes only when a
    // test or OK stores the copy.
    content_ = ThroughHole_objectToParam(obj, kThroughHoleTypeUniversal);
    resultNG_.reset();
    // The size starts at zero so that a value saved with the parameters is not taken for a current
    // result. takeResult then replaces it if the object has been judged, and it needs myoh_ and
    // content_ set first.
    if (content_) (*content_)[kTHResultSize] = plist::Value(0.0);
    takeResult();
    showContent();
    // The rows exist only after showContent, so the first one can be selected only now. The
    // selection signal then fills the settings box.
    if (!items().empty()) {
        itemTable_->selectRow(0);
        itemTable_->scrollToTop();
    }

    const int code = ui::runModalWindow(*window_, loop_, kIdleMillis);
    window_->hide();
    // Only code 1, sent by the OK command, counts as acceptance. Any other way out of the modal
    // loop is handled as Cancel.
    const int result = code == 1 ? 1 : 0;
    // storeOK reads myoh_ and content_, so both are cleared only after endRun has returned.
    endRun(result == 1, [this] { storeOK(); });
    myoh_ = nullptr;
    content_.reset();
    return result;
}

// The shared empty array lets this return a reference even when there is no list. The reference
// points into content_, so it must not be kept across a change to the list.
const plist::Array& ThroughHole::items() const {
    static const plist::Array kNone;
    if (!content_) return kNone;
    const auto it = content_->find(kTHParamArray);
    if (it == content_->end() || !it->second.array()) return kNone;
    return *it->second.array();
}

// Unlike items(), this creates a missing list inside content_, so call it only to edit. It returns
// null when the parameters were unreadable or the entry is not an array, and the callers then do
// nothing.
plist::Array* ThroughHole::itemsOf() {
    if (!content_) return nullptr;
    auto it = content_->find(kTHParamArray);
    if (it == content_->end()) it = content_->emplace(kTHParamArray, plist::Value(plist::Array{})).first;
    return it->second.array();
}

// The set puts the rows in ascending order whatever order they were clicked in. Callers rely on
// this: front() is the topmost selected row, and removal walks the list from the back.
std::vector<int> ThroughHole::selectedItems() const {
    std::set<int> rows;
    for (const QModelIndex& i : itemTable_->selectionModel()->selectedRows()) rows.insert(i.row());
    return {rows.begin(), rows.end()};
}

// ---- Showing ------------------------------------------------------------------------------------

void ThroughHole::showContent() {
    // Setting a control emits its change signal. Without the flag, filling the panel would write
    // values back into content_ and start a lead preview for each changed lead setting.
    isIgnoreChange_ = true;
    QWidget* w = window_;
    const plist::Dict none;
    const plist::Dict& d = content_ ? *content_ : none;
    if (auto* b = w->findChild<QSpinBox*>(QString::fromLatin1(kTHLeadSensitivity)))
        b->setValue(int(thInt(d, kTHLeadSensitivity, kTHDefaultSensitivity)));
    for (const char* key : {kTHLeadMinimumSize, kTHBlowholeMinimumSize})
        if (auto* b = w->findChild<QDoubleSpinBox*>(QString::fromLatin1(key))) b->setValue(thReal(d, key));
    if (auto* b = w->findChild<QCheckBox*>(QString::fromLatin1(kTHLeadIncludeBright)))
        b->setChecked(thInt(d, kTHLeadIncludeBright, 1) != 0);
    leadBox_->setEnabled(content_.has_value());
    // The flag is a plain bool, not a counter. showItems raises and lowers it itself, so it is
    // lowered here first and the calls are never nested inside a guarded stretch.
    isIgnoreChange_ = false;
    showResult();
    showItems();
}

// A judged object's result size (in millimetres) goes into the content, its verdict into the
// colour shown beside it.
void ThroughHole::takeResult() {
    // For an object not yet judged this returns early and leaves the size, the colour and
    // resultNG_ as they were.
    OBJ** o = myoh_;
    if (!o || !content_ || (**o).inspected == 0) return;
    (*content_)[kTHResultSize] = plist::Value(double(obj::get<SInt16>(o, kObjSizeParam)) / kBoardUnitsPerMM);
    // NG gives red, anything else blue. The colour goes into content_ as well, so it is stored
    // with the parameters at the next test or OK.
    resultNG_ = ((**o).flags & kObjFlagNG) != 0;
    (*content_)[kTHResultColor] =
        plist::Value(*resultNG_ ? plist::Color{1, 0, 0, 1} : plist::Color{0, 0, 1, 1});
}

void ThroughHole::showResult() {
    auto* label = window_->findChild<QLabel*>(QString::fromLatin1(kTHResultSize));
    if (!label) return;
    // resultNG_ is empty until a verdict has been taken in this opening, which tells "not judged"
    // apart from a real size of 0.00.
    if (!content_ || !resultNG_) {
        label->clear();
        return;
    }
    label->setText(QString::number(thReal(*content_, kTHResultSize), 'f', 2));
    label->setStyleSheet(*resultNG_ ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
}

void ThroughHole::showItems() {
    isIgnoreChange_ = true;
    // The selection is read before the table changes, since shrinking it drops the selection of
    // the rows that go.
    const std::vector<int> selected = selectedItems();
    itemTable_->clearContents();
    const plist::Array& list = items();
    itemTable_->setRowCount(int(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const plist::Dict* d = list[i].dict();
        // An entry that is not a dictionary leaves its row blank but still takes up a row, so
        // table rows and list indexes stay equal. The editing methods index the list by row and
        // depend on that.
        if (!d) continue;
        const int row = int(i);
        itemTable_->setItem(
            row, 0, new QTableWidgetItem(thInt(*d, kTHInspectionEnabled) ? QStringLiteral("✓") : QString()));
        itemTable_->setItem(
            row, 1,
            new QTableWidgetItem(QString::fromStdString(
                Throughhole_ItemNameTransformer::transformedValue(int(thInt(*d, kTHItem, -1))))));
        itemTable_->setItem(row, 2, new QTableWidgetItem(QString::number(thInt(*d, kTHThreshold))));
        itemTable_->setItem(row, 3, new QTableWidgetItem(QString::number(thInt(*d, kTHThresholdStep))));
    }
    // Each row is added to the selection without clearing the others, which brings back a
    // selection of several rows. Rows past the new end are dropped.
    for (int row : selected)
        if (row < int(list.size()))
            itemTable_->selectionModel()->select(itemTable_->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    isIgnoreChange_ = false;
    showDetail();
}

// The settings box shows the first selected item; its limits bound the threshold and the step, and
// the lower-level rule is offered for dark items only.
void ThroughHole::showDetail() {
    isIgnoreChange_ = true;
    const std::vector<int> selected = selectedItems();
    const plist::Array& list = items();
    // With several items selected the topmost one is shown. With none, the empty dictionary below
    // turns every field to zero or unchecked and the box is disabled.
    const plist::Dict* d = !selected.empty() && selected.front() < int(list.size())
                               ? list[std::size_t(selected.front())].dict()
                               : nullptr;
    detailBox_->setEnabled(d != nullptr);
    const plist::Dict none;
    const plist::Dict& item = d ? *d : none;
    auto spin = [&](const char* key, const char* lo, const char* hi, int loDefault, int hiDefault) {
        if (auto* b = detailBox_->findChild<QSpinBox*>(QString::fromLatin1(key))) {
            // The range has to be set before the value, because a spin box clamps to its current
            // range: with an old maximum of 100, a threshold of 120 would show as 100.
            if (lo) b->setRange(int(thInt(item, lo, loDefault)), int(thInt(item, hi, hiDefault)));
            b->setValue(int(thInt(item, key)));
        }
    };
    spin(kTHThreshold, kTHThresholdMin, kTHThresholdMax, 0, 255);
    spin(kTHThresholdStep, kTHThresholdStepMin, kTHThresholdStepMax, 0, 255);
    spin(kTHDarkLevel, nullptr, nullptr, 0, 0);
    spin(kTHDarkRate, nullptr, nullptr, 0, 0);
    // An item without a kind reads as -1 and so counts as not dark.
    const bool dark = thInt(item, kTHItem, -1) == kDarkHole;
    for (const char* key : {kTHDarkLevel, kTHDarkRate})
        if (auto* b = detailBox_->findChild<QSpinBox*>(QString::fromLatin1(key))) b->setEnabled(dark);
    if (auto* b = detailBox_->findChild<QCheckBox*>(QString::fromLatin1(kTHInspectionEnabled)))
        b->setChecked(thInt(item, kTHInspectionEnabled) != 0);
    if (auto* b = detailBox_->findChild<QCheckBox*>(QString::fromLatin1(kTHDarkLowerLevel))) {
        b->setChecked(thInt(item, kTHDarkLowerLevel) != 0);
        b->setEnabled(dark);
    }
    isIgnoreChange_ = false;
}

// ---- Editing and observation --------------------------------------------------------------------

void ThroughHole::leadEdited(const char* key, const plist::Value& value) {
    if (isIgnoreChange_ || !content_) return;
    (*content_)[key] = value;
    // The new value is already in content_ here, which matters because the preview that observe
    // starts reads its settings from there, not from the controls.
    observe(std::string("selection.") + key);
}

// An item setting edited in the box goes into every selected item.
void ThroughHole::itemEdited(const char* key, const plist::Value& value) {
    if (isIgnoreChange_) return;
    plist::Array* list = itemsOf();
    if (!list) return;
    bool changed = false;
    for (int row : selectedItems()) {
        if (row >= int(list->size())) continue;
        plist::Dict* d = (*list)[std::size_t(row)].dict();
        if (!d) continue;
        (*d)[key] = value;
        changed = true;
    }
    // Without a selected item nothing was written, so there is nothing to redraw, test or preview.
    if (!changed) return;
    // The table is rebuilt before observe runs, so a test or preview finds the same selection as
    // before the edit. Refilling the edited control is covered by the flag and does not come back
    // here.
    showItems();
    observe(std::string("arrangedObjects.") + key);
}

// The key path picks the reaction: "selection." stands before panel-wide settings,
// "arrangedObjects." before item settings. A changed threshold runs the plain test, a changed dark
// level draws a preview, and a path matching no branch, such as the Inspect box's, has no effect
// beyond the stored value.
void ThroughHole::observe(const std::string& keyPath) {
    if (isIgnoreChange_ || !myoh_) return;
    const auto is = [&](const char* prefix, const char* key) { return keyPath == std::string(prefix) + key; };
    if (is("selection.", kTHLeadSensitivity) || is("selection.", kTHLeadMinimumSize) ||
        is("selection.", kTHLeadIncludeBright)) {
        previewLeadDetection();
    } else if (is("selection.", kTHFlatRedThreshold) || is("selection.", kTHFlatRedStep) ||
               is("arrangedObjects.", kTHThreshold) || is("arrangedObjects.", kTHThresholdStep)) {
        myActionWithTag(kTHTagTest);
    } else if (is("arrangedObjects.", kTHDarkLowerLevel) || is("arrangedObjects.", kTHDarkRate) ||
               is("arrangedObjects.", kTHDarkLevel)) {
        pvudodiZarkDetectionLevel();
    }
}

// ---- Commands -----------------------------------------------------------------------------------

void ThroughHole::myActionWithTag(SInt32 tag) {
    switch (tag) {
    case kTHTagOK:
        // If a field holds text that is no valid value, the panel stays open and nothing is
        // stored.
        if (commitEditing()) endModal(1);
        return;
    case kTHTagCancel:
        // Pending text is not taken first, since Cancel discards the edits anyway.
        endModal(0);
        return;
    case kTHTagAnalysisTest:
        runTest(kTHAnalysisTestCode);
        return;
    case kTHTagTest:
        runTest(kTHPlainTestCode);
        return;
    case kTHTagRemoveItems:
        removeSelectedItems();
        return;
    case kTHTagAddDark:
        addItem(kDarkHole);
        return;
    case kTHTagAddBright:
        addItem(kBrightHole);
        return;
    case kTHTagAddRed:
        addItem(kRedHole);
        return;
    case kTHTagCopyDarkLevel:
        copyDarkLevel();
        return;
    default:
        return;
    }
}

// A value typed into a field but not yet taken is taken now; a text that is no value keeps the
// edit open.
bool ThroughHole::commitEditing() {
    for (auto* box : window_->findChildren<QAbstractSpinBox*>()) {
        if (!box->hasFocus()) continue;
        QString text = box->text();
        int pos = 0;
        // Only a complete value inside the range is acceptable. In a field limited to 20 to 200, a
        // typed 5 is merely the start of a number, so OK and the tests stop here.
        if (box->validate(text, pos) != QValidator::Acceptable) return false;
        // If this changes the value, the box emits its signal and the usual edit handler runs at
        // once, so content_ is current when the caller goes on.
        box->interpretText();
    }
    return true;
}

void ThroughHole::runTest(short code) {
    OBJ** o = myoh_;
    if (!o || !commitEditing()) return;
    // The test works on the object, so the edited parameters must be stored in it first. A failed
    // store is logged and the test still runs, with whatever the object holds.
    if (content_ && !ThroughHole_setParamToObj(o, &*content_))
        DebugPrintfWithTime("ThroughHole: the parameters could not be stored for the test");
    inspection::boardViewPort().extenButton(o, code);
    // The verdict is read back only after the test has run, then shown, and the live view is
    // refreshed last.
    takeResult();
    showResult();
    doSGIdle();
}

void ThroughHole::addItem(int item) {
    plist::Array* list = itemsOf();
    if (!list) return;
    // The test comes before the insertion: a list of 49 still grows to 50, while a list of 50
    // brings up the alert and stays unchanged.
    if (list->size() >= std::size_t(kTHMaximumItems)) {
        ui::alertListLimit(kTHMaximumItems, kItemsLimitWord);
        return;
    }
    isIgnoreChange_ = true;
    list->push_back(plist::Value(ThroughHole_InitialParamOfItem(item, nullptr)));
    isIgnoreChange_ = false;
    // The previous selection is kept, so the new item is not selected by itself. No test or
    // preview follows.
    showItems();
}

void ThroughHole::removeSelectedItems() {
    plist::Array* list = itemsOf();
    if (!list) return;
    const std::vector<int> rows = selectedItems();
    isIgnoreChange_ = true;
    // Erasing from the highest row down keeps the remaining row numbers valid. With rows 1 and 3
    // selected, 3 goes first; erasing 1 first would move the item at 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < int(list->size())) list->erase(list->begin() + *it);
    // Without this, showItems would select the same row numbers again, which now belong to other
    // items. Afterwards nothing is selected and the settings box is disabled.
    itemTable_->clearSelection();
    isIgnoreChange_ = false;
    showItems();
}

// The lower-level rule of the first selected dark item goes into every other dark item.
void ThroughHole::copyDarkLevel() {
    plist::Array* list = itemsOf();
    const std::vector<int> rows = selectedItems();
    if (!list || rows.empty() || rows.front() >= int(list->size())) return;
    const plist::Dict* from = (*list)[std::size_t(rows.front())].dict();
    // The topmost selected row decides. If it is not a dark item, nothing is copied, even when a
    // dark one is selected further down.
    if (!from || thInt(*from, kTHItem, -1) != kDarkHole) return;
    const plist::Dict source = *from;
    for (std::size_t i = 0; i < list->size(); ++i) {
        plist::Dict* d = (*list)[i].dict();
        if (int(i) == rows.front() || !d || thInt(*d, kTHItem, -1) != kDarkHole) continue;
        // Only these three keys are copied, so each target keeps its own threshold, step and
        // Inspect setting. A key the source lacks leaves the target's value alone. A source with
        // level 70 and rate 25 turns a target's level of 55 into 70.
        for (const char* key : {kTHDarkLowerLevel, kTHDarkRate, kTHDarkLevel}) {
            const auto it = source.find(key);
            if (it != source.end()) (*d)[key] = it->second;
        }
    }
    showItems();
}

// ---- Tracking and previews ----------------------------------------------------------------------

void ThroughHole::mouseEntered(QWidget*) {}

void ThroughHole::mouseExited(QWidget*) {
    // The forced update repaints the live view and so wipes a preview drawn over it. Once the
    // panel has closed, myoh_ is null and leaving a box does nothing.
    if (myoh_) switchWorld(lightingOf(myoh_), true);
}

void ThroughHole::switchWorld(int kind, bool needUpdate) {
    if (SwitchWorld(UInt8(kind)) != 0) doSGIdleIdle();
    if (needUpdate) doSGIdle();
}

void ThroughHole::previewLeadDetection() {
    OBJ** o = myoh_;
    if (!o || !content_) return;
    // Switching first removes the previous preview and brings up the object's own lighting before
    // its image is cut.
    switchWorld(lightingOf(o), true);
    int sensitivity = int(thInt(*content_, kTHLeadSensitivity, kTHDefaultSensitivity));
    // With the bright part excluded, the map is made with 255 in place of the set sensitivity.
    // This is local to the preview: a setting of 150 stays 150 in content_.
    if (thInt(*content_, kTHLeadIncludeBright, 1) == 0) sensitivity = 255;
    const int minimumLead = ThroughHole_MinimumLeadSize(o, &*content_);
    OwnedVimageBuffer map;
    if (!cutObjectImage(o, map)) return;
    cvMedian(&map.b, kMedianRadius);
    vImageBlur(&map.b, kBlurSize);
    // The result is written into the same buffer, replacing the smoothed image, and that buffer is
    // then drawn.
    ThroughHole_FindLead(o, &map.b, false, true, sensitivity, minimumLead, nullptr);
    drawOverObject(o, map.b);
}

void ThroughHole::pvudodiZarkDetectionLevel() {
    OBJ** o = myoh_;
    if (!o) return;
    // This comes before the checks below, so that unticking the lower level still clears an
    // earlier preview and leaves the plain live view.
    switchWorld(lightingOf(o), true);
    const std::vector<int> rows = selectedItems();
    const plist::Array& list = items();
    if (rows.empty() || rows.front() >= int(list.size())) return;
    const plist::Dict* item = list[std::size_t(rows.front())].dict();
    if (!item || thInt(*item, kTHDarkLowerLevel) == 0) return;
    // The rate is not read here, so changing it draws the same picture again.
    const int level = int(thInt(*item, kTHDarkLevel));
    OwnedVimageBuffer image;
    if (!cutObjectImage(o, image)) return;
    for (vImagePixelCount y = 0; y < image.b.height; ++y) {
        // Rows are stepped by rowBytes, since a row may be longer than its visible pixels.
        UInt8* row = static_cast<UInt8*>(image.b.data) + y * image.b.rowBytes;
        for (vImagePixelCount x = 0; x < image.b.width; ++x) {
            UInt8* p = row + 4 * x;
            // Bytes 1 to 3 are red, green and blue. A pixel turns white when green exceeds blue
            // and all three lie strictly below the level: 20, 40, 10 is painted at level 60 but
            // not at level 40, where green is no longer below it.
            if (p[2] > p[3] && p[1] < level && p[2] < level && p[3] < level) std::memcpy(p, &kWhitePixel, 4);
        }
    }
    drawOverObject(o, image.b);
}

// ---- OK -----------------------------------------------------------------------------------------

void ThroughHole::storeOK() {
    // A null parameter pointer tells the store step that the parameters could not be read.
    params::storeThroughHoleOK(myoh_, content_ ? &*content_ : nullptr);
}

} // namespace q7n::stampkinds

// Callers get 1 for OK and 2 for everything else. A panel that could not be built, a refused
// opening and a failed backup therefore look the same as Cancel.
int ThroughHole_OpenEditor(OBJ** obj, int option) {
    using q7n::stampkinds::ThroughHole;
    ThroughHole* panel = ThroughHole::defaultObject();
    const int result = panel && panel->window() ? panel->openEditor(obj, option) : 0;
    return result == 1 ? 1 : 2;
}
