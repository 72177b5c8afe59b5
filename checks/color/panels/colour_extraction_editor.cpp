// The colour-extraction editor. Invariants: parts_ is the editor's own copy of the record from the
// opening until the close (the object's record changes only by the OK's write-back); myoh_ is set
// exactly while the editor is open, and the notification observers are registered exactly then;
// isPreviewNow_ is true exactly while one preview is scheduled on the main loop and not yet run, so
// that every change meanwhile joins that preview.
#include "checks/color/panels/colour_extraction_editor.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "checks/color/colour_extraction.h"
#include "checks/color/panels/lighting_selection.h"
#include "checks/color/panels/threshold_graph.h"
#include "checks/color/spuit_color.h"
#include "checks/color/spuit_tool.h"
#include "checks/color/view_layer.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "platform/cocoa/notification_center.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/qd/snapshot_files.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/tm_utility.h"

// Edits colour-extraction parts as nested dictionaries: a part holds traps, and a trap holds its
// reference colours, the spuits. Selecting runs downwards, from selectPart through selectTrap to
// the first spuit, and the selected... accessors look the current dictionaries up again from the
// stored indexes. An edit writes into those dictionaries, then usually calls showTables to refill
// the controls and askPreview to schedule a measurement. The preview converts the dictionaries to
// structs, marks the selected trap, stores the percentage and draws the overlay. Both ways of
// running, modal and as a sheet, finish in endOfEditorWithCode. Lighting and graph results come
// back as notifications.
const char* const EndOfColorExtractionNotification = "EndOfColorExtractionNotification";

namespace q7n::color {

namespace {

constexpr int kCeIdleMillis = 100;
constexpr int kCePreviewDelayMillis = 1; // the 0.001 s of the main loop's deferral
constexpr int kCeRefreshKind = 1;
constexpr int kCeSpuitOption = 29;
constexpr const char* kCeGraphResult = "graphResultNotification";
constexpr int kCePreviewLayer = 2; // the live view's overlay layer of the pickers

// A missing key and a value that is not a number both give the fallback, so damaged entries read
// like absent ones.
std::int64_t ceInt(const plist::Dict& d, std::string_view key, std::int64_t fallback = 0) {
    const auto it = d.find(key);
    if (it == d.end()) return fallback;
    if (auto n = it->second.number()) return std::int64_t(*n);
    return fallback;
}

bool ceBool(const plist::Dict& d, std::string_view key) {
    return ceInt(d, key) != 0;
}

// Accepts null and passes it on, as dictAt does, so lookups can be chained without a test at each
// level.
plist::Array* arrayAt(plist::Dict* d, std::string_view key) {
    if (!d) return nullptr;
    const auto it = d->find(key);
    return it == d->end() ? nullptr : it->second.array();
}

plist::Dict* dictAt(plist::Array* a, int index) {
    // The negative test must come before the cast: -1, the editor's "nothing selected", would
    // become a huge unsigned index.
    if (!a || index < 0 || std::size_t(index) >= a->size()) return nullptr;
    return (*a)[std::size_t(index)].dict();
}

const std::string* stringAt(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.string();
}

// A reference colour, a trap or a part in the record's dictionary form.
plist::Dict spuitDictOf(ColourExtractionSpuit spuit) {
    ColourExtractionTrap trap;
    trap.spuits.push_back(std::move(spuit));
    ColourExtractionPart part;
    part.traps.push_back(std::move(trap));
    plist::Value v = archiveValueOf({part});
    return *v.array()
                ->front()
                .dict()
                ->at("traps")
                .array()
                ->front()
                .dict()
                ->at("spuits")
                .array()
                ->front()
                .dict();
}

plist::Dict trapDictOf(const ColourExtractionTrap& trap) {
    ColourExtractionPart part;
    part.traps.push_back(trap);
    plist::Value v = archiveValueOf({part});
    return *v.array()->front().dict()->at("traps").array()->front().dict();
}

plist::Dict partDictOf(const ColourExtractionPart& part) {
    plist::Value v = archiveValueOf({part});
    return *v.array()->front().dict();
}

std::optional<ColourExtractionParts> structsOf(const plist::Array& parts) {
    return partsFromArchiveValue(plist::Value(parts));
}

// A statistics entry as the graph shows it.
plist::Value graphEntryOf(const ColourStatistic& s) {
    // The extra entries go in first, so name, data and dataNum win if others holds the same keys.
    plist::Dict d = s.others;
    d.insert_or_assign("name", plist::Value(s.name));
    d.insert_or_assign("data", plist::Value(s.data));
    d.insert_or_assign("dataNum", plist::Value(std::int64_t(s.dataNum)));
    return plist::Value(std::move(d));
}

// The editor window: its close box ends the run as Cancel and leaves the window to the editor.
class ColourExtractionWindow : public ui::CloseBoxDialog {};

} // namespace

// ---- Making ------------------------------------------------------------------------------------

ColourExtraction::ColourExtraction() {
    // window_ stays null when no panel can be built, and openEditor then refuses with 0.
    if (ui::panelCanBeBuilt("ColorExtraction")) build();
}

ColourExtraction::~ColourExtraction() {
    // The handlers capture this, so they have to be unregistered before the object goes away.
    observe(false);
    delete window_;
}

void ColourExtraction::build() {
    auto* w = new ColourExtractionWindow();
    window_ = w;
    w->setObjectName(QStringLiteral("ColorExtraction"));
    w->setWindowTitle(QStringLiteral("Color Extraction"));
    w->closeBox = [this] { myAction(kColourExtractionCancel); };
    auto* layout = new QVBoxLayout(w);

    auto table = [w](const char* name, QStringList headers) {
        auto* t = new QTableWidget(0, int(headers.size()), w);
        t->setObjectName(QString::fromLatin1(name));
        t->setHorizontalHeaderLabels(headers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The cells are for display only; values change through the controls below the tables, the
        // plots and the pipette.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        return t;
    };
    partsTable_ = table("parts", {QStringLiteral("Check"), QStringLiteral("Part"),
                                  QStringLiteral("Threshold"), QStringLiteral("%")});
    partsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    trapsTable_ = table("traps", {QStringLiteral("Lighting"), QStringLiteral("Area")});
    trapsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    spuitsTable_ =
        table("spuits", {QStringLiteral("color"), QStringLiteral("Mode"), QStringLiteral("Range")});
    // Several spuits can be selected together, and removeSelectedSpuits takes them out in one
    // step.
    spuitsTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* tables = new QHBoxLayout;
    tables->addWidget(partsTable_);
    tables->addWidget(trapsTable_);
    layout->addLayout(tables);

    auto* trapBox = new QGridLayout;
    auto* partCheck = new QCheckBox(QStringLiteral("Judge this part"), w);
    // showTables finds this control by its object name, as it does threshold, area and
    // kindOfWorld. Renaming one here alone would silently stop it from being refreshed.
    partCheck->setObjectName(QStringLiteral("partCheck"));
    trapBox->addWidget(partCheck, 0, 0);
    trapBox->addWidget(new QLabel(QStringLiteral("Threshold"), w), 0, 1);
    auto* threshold = new QSpinBox(w);
    threshold->setObjectName(QStringLiteral("threshold"));
    threshold->setRange(0, 100);
    trapBox->addWidget(threshold, 0, 2);
    trapBox->addWidget(new QLabel(QStringLiteral("Area"), w), 1, 1);
    auto* area = new QSpinBox(w);
    area->setObjectName(QStringLiteral("area"));
    // Only a starting range; showTables sets the limits from the selected trap's areaMin and
    // areaMax.
    area->setRange(1, 100);
    trapBox->addWidget(area, 1, 2);
    auto* kind = new QLabel(w);
    kind->setObjectName(QStringLiteral("kindOfWorld"));
    trapBox->addWidget(kind, 1, 0);
    trapBox->addWidget(ui::taggedButton(w, kColourExtractionLighting, "Lighting..."), 1, 3);
    layout->addLayout(trapBox);

    auto* split = new QSplitter(Qt::Horizontal, w);
    split->setObjectName(QStringLiteral("split"));
    split->addWidget(spuitsTable_);
    hueSatView_ = new HSVImageView(split);
    hueSatView_->setObjectName(QStringLiteral("hueSatView"));
    brightnessView_ = new HSVImageView(split);
    brightnessView_->setObjectName(QStringLiteral("brightnessView"));
    // Both plots work on the same spuits and dots: this object supplies the list and the
    // selection, plotDots_ the points. They differ in the brightness flag set at the first
    // opening.
    for (HSVImageView* plot : {hueSatView_, brightnessView_}) {
        plot->setMinimumSize(120, 120);
        plot->setArrayController(this);
        plot->setPlotController(&plotDots_);
        split->addWidget(plot);
    }
    layout->addWidget(split, 1);

    auto* spuitButtons = new QHBoxLayout;
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionAddSpuit, "+"));
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionRemoveSpuits, "-"));
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionAddColour, "Colour"));
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionAddNoBrightness, "No brightness"));
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionAddGray, "Grey"));
    spuitButtons->addStretch();
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionGraph, "Graph..."));
    spuitButtons->addWidget(ui::taggedButton(w, kColourExtractionDeleteStatistics, "Clear statistics"));
    layout->addLayout(spuitButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kColourExtractionCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kColourExtractionOK, "OK"));
    layout->addLayout(buttons);

    // Has to follow the creation of the tagged buttons, since a button added later would not be
    // connected.
    for (auto* b : w->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, w, [this, b] { myAction(ui::tagOf(b)); });
    QObject::connect(partsTable_, &QTableWidget::itemSelectionChanged, w, [this] {
        // showTables clears and reselects rows, which emits this signal. Without the guard each
        // refill would call selectPart, reset the trap and spuit selection and start another
        // refill.
        if (showing_) return;
        const auto rows = partsTable_->selectionModel()->selectedRows();
        selectPart(rows.isEmpty() ? -1 : rows.front().row());
    });
    QObject::connect(trapsTable_, &QTableWidget::itemSelectionChanged, w, [this] {
        if (showing_) return;
        const auto rows = trapsTable_->selectionModel()->selectedRows();
        selectTrap(rows.isEmpty() ? -1 : rows.front().row());
    });
    QObject::connect(spuitsTable_, &QTableWidget::itemSelectionChanged, w, [this] {
        if (showing_) return;
        std::vector<int> rows;
        for (const QModelIndex& i : spuitsTable_->selectionModel()->selectedRows()) rows.push_back(i.row());
        selectSpuits(std::move(rows));
    });
    QObject::connect(spuitsTable_, &QTableWidget::cellDoubleClicked, w,
                     [this](int row, int column) { doubleAction(row, column); });
    QObject::connect(partCheck, &QCheckBox::toggled, w, [this](bool on) {
        if (showing_) return;
        if (plist::Dict* p = selectedPart()) (*p)["partCheck"] = plist::Value(on);
        askPreview();
    });
    QObject::connect(threshold, &QSpinBox::valueChanged, w, [this](int v) {
        if (showing_) return;
        // The percentage does not depend on the part's threshold, so the tables are refreshed but
        // no preview is asked for.
        if (plist::Dict* p = selectedPart()) (*p)["threshold"] = plist::Value(std::int64_t(v));
        showTables();
    });
    QObject::connect(area, &QSpinBox::valueChanged, w, [this](int v) {
        if (!showing_) setTrapValue("area", v);
    });

    // Single shot, so one request gives one preview. The dialog owns the timer and deletes it.
    previewTimer_ = new QTimer(w);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kCePreviewDelayMillis);
    QObject::connect(previewTimer_, &QTimer::timeout, w, [this] { previewSpuitColor(); });
}

// ---- Opening and closing -----------------------------------------------------------------------

int ColourExtraction::openEditor(OBJ** obj, QWidget* parent) {
    // myoh_ doubles as the open flag, so a second opening is refused until endOfEditorWithCode has
    // cleared it.
    if (!window_ || !obj || !*obj || myoh_) return 0;
    if (!hasShowWindowOnce_) {
        hueSatView_->setIsBrightness(false);
        brightnessView_->setIsBrightness(true);
        ui::TMUtility::localizeWindow(window_, QString());
        hasShowWindowOnce_ = true;
    }
    myoh_ = obj;
    // Remembered because lighting changes during editing go through switchWorld; the close writes
    // this value back to the object.
    saveKindOfWorld_ = (**obj).worldNo;
    loadParts();
    observe(true);
    selection_ = {};
    // Starts on the first part with partCheck set, else on part 0, else on none. With the parts
    // unchecked, checked, checked, index 1 is chosen.
    int first = parts_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (const plist::Dict* p = parts_[i].dict(); p && ceBool(*p, "partCheck")) {
            first = int(i);
            break;
        }
    selectPart(first);
    hueSatView_->setFocus();

    if (parent) {
        // The sheet returns at once, and this 1 means opened, not OK. The outcome comes later
        // through sheetDidEnd and its notification; a set sheetParent_ is how myAction recognises
        // this way of running.
        sheetParent_ = parent;
        // setParent hides the widget even if it was visible, so show() has to come after it.
        window_->setParent(parent, Qt::Sheet);
        window_->setWindowModality(Qt::WindowModal);
        window_->show();
        setShown(true);
        return 1;
    }
    // An earlier sheet run may have left other window flags and another modality, so both are set
    // anew for the modal run.
    window_->setParent(nullptr, Qt::Dialog);
    window_->setWindowModality(Qt::ApplicationModal);
    const int code = ui::runModalWindow(*window_, loop_, kCeIdleMillis, [] { setShown(true); });
    // Any exit code other than 1 counts as Cancel and leaves the object's record unwritten.
    const int result = code == 1 ? 1 : 0;
    endOfEditorWithCode(result);
    return result;
}

void ColourExtraction::loadParts() {
    ColorExtraction& store = ColorExtraction::defaultObject();
    store.isDataLoading = true;
    parts_.clear();
    // Without a record, or with an archive value that is not an array, parts_ stays empty and the
    // editor opens with nothing selected.
    if (auto parts = store.arrayFromObject(myoh_))
        if (plist::Value v = archiveValueOf(*parts); v.array()) parts_ = std::move(*v.array());
}

void ColourExtraction::endOfEditorWithCode(int code) {
    OBJ** o = myoh_;
    // Closing an editor that is not open does nothing, so a repeated call cannot write or restore
    // twice.
    if (!o) return;
    if (code == 1) {
        // The dictionaries are converted back first and stored only if that succeeds. This has to
        // happen before parts_ is cleared further down.
        if (auto parts = structsOf(parts_))
            ColorExtraction::defaultObject().setArrayToObject(&*parts, o);
        else
            DebugPrintfWithTime(
                "ColorExtraction: the edited parts are not a record; the object keeps its own");
    }
    // Applies to OK as well as Cancel: the lighting chosen while editing belongs to the traps, not
    // to the object's worldNo. The handle is dereferenced again here, after the write-back.
    if (*o) (**o).worldNo = UInt8(saveKindOfWorld_);
    switchWorld(kCeRefreshKind, true);
    if (window_) window_->hide();
    setShown(false);
    observe(false);
    // A preview still waiting would otherwise run after the close. The timer exists here, because
    // openEditor never sets myoh_ without a built window.
    previewTimer_->stop();
    isPreviewNow_ = false;
    parts_.clear();
    selection_ = {};
    myoh_ = nullptr;
    // A Qt parent deletes its children, so the dialog is detached from the sheet's parent;
    // otherwise it would vanish with that parent while window_ still pointed to it.
    if (window_ && sheetParent_) window_->setParent(nullptr, Qt::Dialog);
    sheetParent_ = nullptr;
}

void ColourExtraction::sheetDidEnd(int returnCode) {
    // The editor is fully closed before the notification goes out, so an observer finds the record
    // written and can open the editor again at once.
    endOfEditorWithCode(returnCode);
    cocoa::NotificationCenter::defaultCenter().post(EndOfColorExtractionNotification);
}

bool ColourExtraction::isVisible() const {
    return window_ && window_->isVisible();
}

void ColourExtraction::observe(bool on) {
    auto& center = cocoa::NotificationCenter::defaultCenter();
    // Old tokens are dropped even when switching on, so repeated calls never register a handler
    // twice.
    for (auto token : observers_) center.removeObserver(token);
    observers_.clear();
    if (!on) return;
    observers_.push_back(
        center.addObserver(EndOfLightingSelectionNotification, [this](const plist::Value& info) {
            handleNotification(EndOfLightingSelectionNotification, info);
        }));
    observers_.push_back(center.addObserver(
        kCeGraphResult, [this](const plist::Value& info) { handleNotification(kCeGraphResult, info); }));
}

// ---- Selection and observed changes ------------------------------------------------------------

plist::Dict* ColourExtraction::selectedPart() {
    return dictAt(&parts_, selection_.part);
}

plist::Dict* ColourExtraction::selectedTrap() {
    // With no part selected the null passes through arrayAt and dictAt, so the answer is null as
    // well.
    return dictAt(arrayAt(selectedPart(), "traps"), selection_.trap);
}

plist::Array* ColourExtraction::selectedSpuits() {
    return arrayAt(selectedTrap(), "spuits");
}

const plist::Array* ColourExtraction::selectedSpuits() const {
    // The cast only lets the const version share the lookup; nothing is changed through it.
    return const_cast<ColourExtraction*>(this)->selectedSpuits();
}

std::size_t ColourExtraction::arrangedCount() const {
    const plist::Array* spuits = selectedSpuits();
    return spuits ? spuits->size() : 0;
}

plist::Dict* ColourExtraction::arrangedObject(std::size_t index) {
    return dictAt(selectedSpuits(), int(index));
}

std::vector<std::size_t> ColourExtraction::selectionIndexes() const {
    return {selection_.spuits.begin(), selection_.spuits.end()};
}

void ColourExtraction::setSelectionIndexes(std::vector<std::size_t> indexes) {
    // Goes through selectSpuits, so a selection made in a plot is cleaned and shown in the same
    // way as one made in the table.
    selectSpuits({indexes.begin(), indexes.end()});
}

void ColourExtraction::removeSelectedObjects() {
    removeSelectedSpuits();
}

// The index is not needed, because showTables rebuilds the whole spuit table.
void ColourExtraction::spuitValuesDidChange(std::size_t) {
    showTables();
    spuitsChanged();
}

void ColourExtraction::selectPart(int index) {
    // Set before the traps are looked up, since selectedPart depends on it. An index without a
    // dictionary becomes -1, which also leaves no trap or spuit selected.
    selection_.part = dictAt(&parts_, index) ? index : -1;
    const plist::Array* traps = arrayAt(selectedPart(), "traps");
    selectTrap(traps && !traps->empty() ? 0 : -1);
}

void ColourExtraction::selectTrap(int index) {
    selection_.trap = dictAt(arrayAt(selectedPart(), "traps"), index) ? index : -1;
    // The old rows belonged to the previous trap and could point past the end of the new list.
    selection_.spuits.clear();
    const plist::Array* spuits = selectedSpuits();
    if (spuits && !spuits->empty()) selection_.spuits.push_back(0);
    // The lighting follows the selected trap, because its colours are sampled and marked under
    // that trap's kindOfWorld.
    if (const plist::Dict* t = selectedTrap()) switchWorld(int(ceInt(*t, "kindOfWorld")), false);
    showTables();
    askPreview();
}

void ColourExtraction::selectSpuits(std::vector<int> rows) {
    const plist::Array* spuits = selectedSpuits();
    const int count = spuits ? int(spuits->size()) : 0;
    // Cleans the rows in three steps: out-of-range ones go, the rest are sorted, duplicates are
    // dropped. With four spuits, {3, 1, 1, 9} becomes {1, 3}. removeSelectedSpuits relies on this
    // ascending order without duplicates.
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selection_.spuits = std::move(rows);
    showTables();
    spuitsChanged();
}

void ColourExtraction::setTrapValue(const char* key, std::int64_t value) {
    plist::Dict* t = selectedTrap();
    if (!t) return;
    (*t)[key] = plist::Value(value);
    showTables();
    askPreview();
}

void ColourExtraction::spuitsChanged() {
    if (hueSatView_) hueSatView_->update();
    if (brightnessView_) brightnessView_->update();
    askPreview();
}

void ColourExtraction::askPreview() {
    // Joins bursts of changes: if the area is stepped three times before the timer fires, the
    // first step starts it and the other two return here. The one preview then reads the latest
    // values.
    if (ColorExtraction::defaultObject().isDataLoading || isPreviewNow_ || !myoh_) return;
    isPreviewNow_ = true;
    previewTimer_->start();
}

// ---- Showing -----------------------------------------------------------------------------------

void ColourExtraction::showTables() {
    if (!window_) return;
    // Silences the handlers connected in build while the controls are refilled. It must be cleared
    // again on the way out, so a return added further down would leave the editor deaf to the
    // user.
    showing_ = true;
    partsTable_->setRowCount(int(parts_.size()));
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const plist::Dict* p = parts_[i].dict();
        if (!p) continue;
        const std::string* name = stringAt(*p, "partName");
        // The percent cell stays empty until a preview has stored a value in this part; a measured
        // 0 is shown as 0.
        const QString texts[] = {ceBool(*p, "partCheck") ? QStringLiteral("yes") : QString(),
                                 name ? QString::fromStdString(*name) : QString(),
                                 QString::number(ceInt(*p, "threshold")),
                                 p->count("percent") ? QString::number(ceInt(*p, "percent")) : QString()};
        // The table takes ownership of the new items and deletes the ones they replace.
        for (int c = 0; c < 4; ++c) partsTable_->setItem(int(i), c, new QTableWidgetItem(texts[c]));
    }
    partsTable_->clearSelection();
    if (selection_.part >= 0) partsTable_->selectRow(selection_.part);

    const plist::Array* traps = arrayAt(selectedPart(), "traps");
    const LightingStringTransformer names;
    trapsTable_->setRowCount(traps ? int(traps->size()) : 0);
    for (std::size_t i = 0; traps && i < traps->size(); ++i) {
        const plist::Dict* t = (*traps)[i].dict();
        if (!t) continue;
        trapsTable_->setItem(int(i), 0,
                             new QTableWidgetItem(QString::fromStdString(
                                 names.transformedValue(int(ceInt(*t, "kindOfWorld"))))));
        trapsTable_->setItem(int(i), 1, new QTableWidgetItem(QString::number(ceInt(*t, "area"))));
    }
    trapsTable_->clearSelection();
    if (selection_.trap >= 0) trapsTable_->selectRow(selection_.trap);

    const plist::Array* spuits = selectedSpuits();
    spuitsTable_->setRowCount(spuits ? int(spuits->size()) : 0);
    for (std::size_t i = 0; spuits && i < spuits->size(); ++i) {
        const plist::Dict* s = (*spuits)[i].dict();
        if (!s) continue;
        auto* swatch = new QTableWidgetItem;
        // The colour is stored as exactly four bytes, lowest first: 10 20 30 40 in hex gives the
        // word 0x40302010. With any other length the cell is still created, but without a
        // background.
        if (const plist::Value* hsv = (*spuits)[i].find("hsv_color");
            hsv && hsv->data() && hsv->data()->bytes.size() == 4) {
            const auto& by = hsv->data()->bytes;
            const UInt32 word =
                UInt32(by[0]) | UInt32(by[1]) << 8 | UInt32(by[2]) << 16 | UInt32(by[3]) << 24;
            int r = 0, g = 0, b = 0;
            rgbOfHsvWord(word, &r, &g, &b);
            swatch->setBackground(QColor(r, g, b));
        }
        spuitsTable_->setItem(int(i), 0, swatch);
        spuitsTable_->setItem(int(i), 1, new QTableWidgetItem(QString::number(ceInt(*s, "color_gray"))));
    }
    spuitsTable_->clearSelection();
    // Select without a clearing flag adds each row to those before it, so a multiple selection is
    // rebuilt completely.
    for (int r : selection_.spuits)
        spuitsTable_->selectionModel()->select(spuitsTable_->model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const plist::Dict* p = selectedPart();
    const plist::Dict* t = selectedTrap();
    if (auto* b = window_->findChild<QCheckBox*>(QStringLiteral("partCheck")))
        b->setChecked(p && ceBool(*p, "partCheck"));
    if (auto* b = window_->findChild<QSpinBox*>(QStringLiteral("threshold")))
        b->setValue(p ? int(ceInt(*p, "threshold")) : 0);
    if (auto* b = window_->findChild<QSpinBox*>(QStringLiteral("area"))) {
        // The range must be set before the value, because setValue clamps to the range in force:
        // an area of 80 would turn into 50 under a previous trap's limit of 50. Without a trap the
        // 0 below is shown as 1.
        b->setRange(t ? int(ceInt(*t, "areaMin", 1)) : 1, t ? int(ceInt(*t, "areaMax", 100)) : 100);
        b->setValue(t ? int(ceInt(*t, "area")) : 0);
    }
    if (auto* l = window_->findChild<QLabel*>(QStringLiteral("kindOfWorld")))
        l->setText(t ? QString::fromStdString(names.transformedValue(int(ceInt(*t, "kindOfWorld"))))
                     : QString());
    // Released after the last control is set, since setChecked and setValue above emit signals
    // too.
    showing_ = false;
}

// ---- Actions -----------------------------------------------------------------------------------

void ColourExtraction::myAction(SInt32 tag) {
    switch (tag) {
    case kColourExtractionOK:
    case kColourExtractionCancel: {
        const int code = tag == kColourExtractionOK ? 1 : 0;
        // In a modal run only the loop is left; openEditor then does the closing itself. A sheet
        // has no loop, so it is closed from here.
        if (loop_)
            loop_->exit(code);
        else if (sheetParent_)
            sheetDidEnd(code);
        return;
    }
    case kColourExtractionLighting:
        openLighting();
        return;
    case kColourExtractionAddSpuit:
        // Mode 0 with row -1 appends a new spuit instead of resampling an existing one.
        spuitActionWith(0, -1);
        return;
    case kColourExtractionRemoveSpuits:
        removeSelectedSpuits();
        return;
    case kColourExtractionAddColour:
    case kColourExtractionAddNoBrightness:
    case kColourExtractionAddGray:
        // The mode is the tag's distance from kColourExtractionAddColour, which itself gives 0.
        // The values of these three tags must therefore keep the order of the modes.
        spuitActionWith(tag - kColourExtractionAddColour, -1);
        return;
    case kColourExtractionGraph:
        openGraph();
        return;
    case kColourExtractionDeleteStatistics:
        deleteStatistics();
        return;
    default:
        return;
    }
}

void ColourExtraction::doubleAction(int row, int column) {
    const plist::Array* spuits = selectedSpuits();
    // Only the swatch column reacts. The row is checked against the current list before it is
    // used.
    if (!spuits || row < 0 || std::size_t(row) >= spuits->size() || column != 0) return;
    const plist::Dict* s = (*spuits)[std::size_t(row)].dict();
    if (!s) return;
    spuitActionWith(int(ceInt(*s, "color_gray")), row);
}

// Lets the user pick a colour on the object and stores it: a row of 0 or more has its colour
// replaced, a negative one appends. It returns false, with the list unchanged, when nothing is
// picked or the list is gone.
bool ColourExtraction::spuitActionWith(int mode, int spuit) {
    OBJ** o = myoh_;
    plist::Array* spuits = selectedSpuits();
    if (!o || !*o || !spuits) return false;
    // The sampler is given a pointer to this local, which is therefore declared first and outlives
    // it.
    const SpuitProc proc{myColorConverter, nullptr, mode, nullptr};
    SpuitColor sampler;
    sampler.setMyProc(&proc);
    if (spuit < 0) sampler.setCursor(kSpuitCursorPlus);
    const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
    if (!sampler.spuitInRect((**o).rect, (**o).rollAngle, (**o).worldNo, zoomed, kCeSpuitOption))
        return false;
    // The list may have been replaced while the pipette waited (a notification); look it up again.
    spuits = selectedSpuits();
    if (!spuits) return false;
    plist::Dict sampled = spuitDictOf(
        colourSpuitFromPick(sampler.red(), sampler.green(), sampler.blue(), sampler.range(), mode));
    if (spuit >= 0 && std::size_t(spuit) < spuits->size()) {
        plist::Dict* s = (*spuits)[std::size_t(spuit)].dict();
        if (!s) return false;
        // Only the colour and its group are replaced; the spuit's remaining entries, color_gray
        // among them, stay as they were.
        for (const char* key : {"hsv_color", "group"}) (*s)[key] = sampled[key];
    } else {
        spuits->push_back(plist::Value(std::move(sampled)));
    }
    showTables();
    spuitsChanged();
    return true;
}

void ColourExtraction::removeSelectedSpuits() {
    plist::Array* spuits = selectedSpuits();
    if (!spuits || selection_.spuits.empty()) return;
    // Removes from the highest row down, so the remaining indexes stay valid. For {1, 3}, erasing
    // row 1 first would move the spuit of row 3 to row 2.
    for (auto it = selection_.spuits.rbegin(); it != selection_.spuits.rend(); ++it)
        if (std::size_t(*it) < spuits->size()) spuits->erase(spuits->begin() + *it);
    // The removed rows' indexes would now name other spuits.
    selection_.spuits.clear();
    showTables();
    spuitsChanged();
}

void ColourExtraction::openLighting() {
    OBJ** o = myoh_;
    const plist::Dict* t = selectedTrap();
    LightingSelection* sheet = LightingSelection::defaultObject();
    if (!o || !*o || !t || !sheet || sheet->isOpen()) return;
    Rect r = (**o).rect;
    // Works on the local copy, so the object's own rectangle keeps its zoomed coordinates.
    if ((**o).flags & kObjFlagZoomed) ZoomToUnZoomRect(&r);
    // The choice is not returned here; it arrives in handleNotification as
    // EndOfLightingSelectionNotification and goes to the trap selected at that moment.
    sheet->openEditor(int(ceInt(*t, "kindOfWorld")), r, false, window_);
}

void ColourExtraction::handleNotification(const char* name, const plist::Value& info) {
    if (!myoh_) return;
    // Compared as string_view, because comparing two char pointers would test their addresses and
    // not the text.
    if (std::string_view(name) == EndOfLightingSelectionNotification) {
        const plist::Value* kind = info.find("kindOfWorld");
        plist::Dict* t = selectedTrap();
        // A result without a number, or one that arrives with no trap selected, changes nothing.
        if (!kind || !kind->number() || !t) return;
        (*t)["kindOfWorld"] = plist::Value(std::int64_t(*kind->number()));
        switchWorld(int(*kind->number()), true);
        showTables();
        askPreview();
        return;
    }
    if (std::string_view(name) == kCeGraphResult) {
        const plist::Value* result = info.find("resultArray");
        if (!result || !result->array()) return;
        // A private copy, because entries are struck off below as they are used.
        plist::Array entries = *result->array();
        for (plist::Value& part : parts_) {
            plist::Dict* p = part.dict();
            const std::string* partName = p ? stringAt(*p, "partName") : nullptr;
            if (!partName) continue;
            // Parts and graph entries are paired by name, not by position. Parts without a name or
            // without an entry keep their threshold.
            const auto hit = std::find_if(entries.begin(), entries.end(), [&](const plist::Value& e) {
                const plist::Dict* d = e.dict();
                const std::string* n = d ? stringAt(*d, "name") : nullptr;
                return n && *n == *partName;
            });
            if (hit == entries.end()) continue;
            if (const plist::Value* th = hit->find("threshold")) (*p)["threshold"] = *th;
            // Each entry serves one part. If two parts are both named A, the first takes the first
            // A entry and the second takes the next one.
            entries.erase(hit);
        }
        showTables();
    }
}

// ---- Preview ------------------------------------------------------------------------------------

void ColourExtraction::previewSpuitColor() {
    // Cleared before the work starts, so a change made while the preview runs can schedule
    // another. Stopping the timer also lets a direct call use up a waiting request.
    isPreviewNow_ = false;
    previewTimer_->stop();
    doSGIdle();
    // The old results go before the checks below, so an early return leaves no dots or overlay
    // data from another trap.
    plotDots_.clear();
    overlay_.clear();
    overlayRect_ = Rect{};
    OBJ** o = myoh_;
    plist::Dict* part = selectedPart();
    const plist::Dict* trap = selectedTrap();
    const plist::Array* spuits = selectedSpuits();
    // A part that is not checked gets no preview, and its last percentage stays in the dictionary.
    if (!o || !*o || !part || !ceBool(*part, "partCheck") || !trap || !spuits) return;
    ++previewCount_;
    const Rect objRect = (**o).rect;
    // The traps scale the inner rectangle of the object's ring.
    Rect base = objRect;
    RectDoughnut(o, nullptr, &base);
    const auto parts = structsOf(parts_);
    if (!parts) return;
    // The selected dictionaries were found above, so both indexes are valid in parts_. Using them
    // here requires the conversion to keep one struct for each dictionary, in the same order.
    const ColourExtractionTrap& t =
        (*parts)[std::size_t(selection_.part)].traps[std::size_t(selection_.trap)];
    // A trap without colours is still shown: an excluded colour sizes and fills it and marks nothing.
    ColourExtractionTrap shown = t;
    if (shown.spuits.empty()) {
        ColourExtractionSpuit none;
        none.exclusion = 1;
        shown.spuits.push_back(none);
    }
    Rect trapRect = base;
    ColourTrapImages images;
    if (markColourTrap(o, shown, &trapRect, &images) != ColourTrapMark::Marked) return;
    // The overlay: outside the trap darkened (whitened on the side lighting), matches shown.
    const vImage_Buffer& mask = images.mask.b;
    const std::size_t w = mask.width, h = mask.height;
    const UInt32 outside = ceInt(*trap, "kindOfWorld") == 4 ? kPreviewOutsideSide : kPreviewOutside;
    // Packed without padding, one word for each pixel, while a mask row may be longer than its
    // pixels; hence rowBytes on the reading side and w on the writing side.
    overlay_.resize(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            UInt32 m = 0;
            // memcpy reads the word from raw bytes without assuming alignment or breaking the
            // aliasing rules.
            std::memcpy(&m, static_cast<const UInt8*>(mask.data) + y * mask.rowBytes + x * 4, 4);
            overlay_[y * w + x] = m == cex::kOutsideWord  ? outside
                                  : m == cex::kMarkedWord ? kPreviewMatched
                                                          : kPreviewInside;
        }
    overlayRect_ = objRect;
    // An empty trap gives 0 instead of a division by zero. Otherwise the share is rounded down: 2
    // of 3 pixels is 66.67 and is stored as 66. Multiplying as double keeps large counts from
    // overflowing.
    const double percent =
        images.total == 0 ? 0 : std::floor(double(images.matched) * 100.0 / double(images.total));
    (*part)["percent"] = plist::Value(std::int64_t(percent));
    // Shows the new percentage. Its refilling does not trigger another preview, because showing_
    // silences the handlers.
    showTables();
    drawOverlay(o);
}

void ColourExtraction::drawOverlay(OBJ** o) {
    const Rect& r = overlayRect_;
    // Takes size and row length from overlayRect_, although the pixels were counted from the mask.
    // The mask must therefore have exactly the size of the object's rectangle.
    const vImage_Buffer b{overlay_.data(), vImagePixelCount(r.bottom - r.top),
                          vImagePixelCount(r.right - r.left), std::size_t(r.right - r.left) * 4};
    // Converted in a copy; the buffer above still needs the size of the unconverted rectangle.
    Rect view = r;
    RectToViewRect(&view, o);
    drawImageInViewLayer(kCePreviewLayer, b, view);
}

void ColourExtraction::openGraph() {
    OBJ** o = myoh_;
    hsGraphWindow* graph = hsGraphWindow::getSharedController();
    if (!o || !*o || !graph || !graph->window() || graph->isOpen()) return;
    OBJ** stamp = findStampObj((**o).stampNo);
    std::optional<ColourStatistics> read = stamp ? readColourStatistics(stamp) : std::nullopt;
    // Without a stamp, or with no statistics stored in it, fresh entries are made from the parts
    // as edited. If those do not convert, the graph opens with an empty list.
    if (!read || read->empty()) {
        const auto parts = structsOf(parts_);
        read = newColourStatistics(parts ? *parts : ColourExtractionParts{});
    }
    auto entries = std::make_shared<plist::Array>();
    for (const ColourStatistic& s : *read) entries->push_back(graphEntryOf(s));
    std::vector<const plist::Dict*> chosen;
    // Holds the address of a dictionary inside parts_; the loop below compares addresses, so
    // parts_ must not change in between.
    if (const plist::Dict* p = selectedPart()) chosen.push_back(p);
    for (plist::Value& e : *entries) {
        plist::Dict* d = e.dict();
        const std::string* name = d ? stringAt(*d, "name") : nullptr;
        if (!name) continue;
        for (const plist::Value& part : parts_) {
            const plist::Dict* p = part.dict();
            const std::string* partName = p ? stringAt(*p, "partName") : nullptr;
            // The first part with the entry's name supplies its values, and the break below ends
            // the search. The graph thus shows thresholds as edited, even before OK. An entry
            // without a matching part keeps what it had.
            if (!partName || *partName != *name) continue;
            if (const plist::Value* th = part.find("threshold")) (*d)["threshold"] = *th;
            if (const plist::Value* kind = part.find("kind")) (*d)["kind"] = *kind;
            const bool selected = std::find(chosen.begin(), chosen.end(), p) != chosen.end();
            (*d)["selected"] = plist::Value(std::int64_t(selected ? 1 : 0));
            break;
        }
    }
    // Nothing is returned here; changed thresholds come back through graphResultNotification.
    graph->openHistGraphWin(std::move(entries), window_);
}

void ColourExtraction::deleteStatistics() {
    OBJ** o = myoh_;
    if (!o || !*o) return;
    // Acts on the stamp at once and not on parts_, so Cancel does not bring the statistics back.
    if (OBJ** stamp = findStampObj((**o).stampNo)) deleteColourStatistics(stamp);
}

void ColourExtraction::switchWorld(int kind, bool update) {
    // An answer of 0 skips the idle calls below. The update flag adds doSGIdle to the call made
    // after any other answer.
    if (SwitchWorld(UInt8(kind)) == 0) return;
    doSGIdleIdle();
    if (update) doSGIdle();
}

void ColourExtraction::addPart() {
    if (!myoh_) return;
    ColourExtractionPart part;
    part.partCheck = true;
    // The number is the count before the part is appended, so numbering starts at 0 and a third
    // part gets 2.
    part.partNo = int(parts_.size());
    // One default trap is included, so that selectPart finds a trap to select and spuits can be
    // added at once.
    part.traps.emplace_back();
    parts_.push_back(plist::Value(partDictOf(part)));
    selectPart(int(parts_.size()) - 1);
}

void ColourExtraction::addTrap() {
    plist::Array* traps = arrayAt(selectedPart(), "traps");
    if (!traps) return;
    traps->push_back(plist::Value(trapDictOf(ColourExtractionTrap{})));
    // The size is read after the append, so the new last trap becomes the selected one.
    selectTrap(int(traps->size()) - 1);
}

void ColourExtraction::setShown(bool shown) {
    // The flag lives in the shared ColorExtraction object, where code outside the editor can read
    // it.
    ColorExtraction::defaultObject().isShowEditor = shown;
}

// Adapts rgb2hsv to the converter signature of SpuitProc; spuitActionWith hands it to the pipette.
UInt8 myColorConverter(float r, float g, float b, float* h, float* s, float* v) {
    rgb2hsv(r, g, b, h, s, v);
    return 0;
}

} // namespace q7n::color
