/*
 * Runs a modal window in which variations are added, removed, shown, hidden and ticked per object.
 * Opening loads the model, and buttons and menu items then reach one dispatcher by their tags.
 * Edits go to the model first; the object table and the name list are rebuilt from it afterwards.
 * A variation is known by its record index throughout, so view rows and columns must be translated
 * before they touch the model. New names arrive by notification from the name sheet. Accepting
 * saves the model, while cancelling or closing leaves without saving.
 */
#include "files/panels/variation_editor.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "files/panels/split_panes.h"
#include "files/panels/variation_name_sheet.h"
#include "files/variation_menu.h"
#include "imaging/numeric/image_debug.h"
#include "model/objects/board_display.h"
#include "platform/cocoa/notification_center.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::files {

namespace {

constexpr int kEditorIdleRoundMillis = 100;
constexpr int kHighlightMillis = 1000;
constexpr int kSymbolColumnWidth = 150;
constexpr int kStampColumnWidth = 100;
constexpr int kVariationColumnWidth = 50;
constexpr int kVariationColumnMinWidth = 20;
// Header keys of the two fixed columns (variation columns use their record index).
constexpr int kSymbolKey = -1;
// Both keys are negative, so "key >= 0" is the test for a variation column throughout this code.
constexpr int kStampKey = -2;

// The values travel as the "tag" property of buttons and menu actions and are what myAction
// switches on.
enum EditorTag {
    kTagAccept = 1,
    kTagCancel = 2,
    kTagJump = 10,
    kTagExport = 12,
    kTagShowAll = 13,
    kTagHideAll = 14,
    kTagImport = 15,
    kTagAdd = 100,
    kTagDelete = 101,
};

QString text(const char* key) {
    return QString::fromStdString(variationText(key));
}

VariationShellHooks& windowShell() {
    return hooks::Hooks<VariationShellHooks>::get();
}

// An alert through the one alert seam; the code of the button pressed.
int editorAlert(const std::string& message, std::vector<ui::AlertButton> buttons) {
    ui::AlertPanel panel;
    panel.message = message;
    panel.buttons = std::move(buttons);
    return alerts::present(panel);
}

// The split view whose resizing keeps the first pane's width and the panes' minimum.
class VariationSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The sizes have to be read before the base class handles the event, because it spreads
        // the new width over the panes itself.
        const QList<int> before = sizes();
        QSplitter::resizeEvent(event);
        const int delta = event->size().width() - event->oldSize().width();
        // The first resize has no valid old width, so there is no difference to distribute and the
        // panes stay as the base class laid them out.
        if (event->oldSize().width() <= 0 || delta == 0 || before.size() < 2) return;
        const std::vector<int> panes = splitPaneWidths(std::vector<int>(before.begin(), before.end()), delta);
        setSizes(QList<int>(panes.begin(), panes.end()));
    }
};

} // namespace

// The object table's rows (the model's rows that pass the search field, in the model's order)
// and columns ("symbol", "stampName", then the shown variations).
class VariationObjectTable : public QAbstractTableModel {
public:
    explicit VariationObjectTable(VariationEditorModel& model) : model_(model) {}

    // Must run after each change to the model's row order or shown columns, since visible_ holds
    // model row numbers and the column count is read straight from the model. If rows 1 and 4
    // match the filter, visible_ is {1, 4} and view row 1 stands for model row 4. The reset also
    // makes attached views drop their selection.
    void refresh(const QString& filter) {
        beginResetModel();
        visible_.clear();
        for (std::size_t i = 0; i < model_.rows().size(); ++i) {
            if (filter.isEmpty() || matches(i, filter)) visible_.push_back(i);
        }
        endResetModel();
    }
    const std::vector<std::size_t>& visible() const { return visible_; }
    // The column's key: kSymbolKey, kStampKey or a record index.
    int keyOf(int column) const {
        if (column == 0) return kSymbolKey;
        if (column == 1) return kStampKey;
        const auto& shown = model_.columns();
        const std::size_t i = std::size_t(column - 2);
        // With shown columns {3, 0}, column 2 gives 3, column 3 gives 0 and column 4 gives -100,
        // which is neither a fixed column nor a record. The test for column >= 2 comes first
        // because the subtraction wraps around for smaller values.
        return column >= 2 && i < shown.size() ? shown[i] : -100;
    }
    // The reverse of keyOf for variations; -1 means that the record has no column at present.
    int columnOf(int record) const {
        const auto& shown = model_.columns();
        const auto it = std::find(shown.begin(), shown.end(), record);
        return it == shown.end() ? -1 : int(it - shown.begin()) + 2;
    }

    int rowCount(const QModelIndex& parent) const override {
        // A table's cells have no children, so a valid parent has to report zero rows.
        return parent.isValid() ? 0 : int(visible_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 2 + int(model_.columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= visible_.size()) return {};
        const std::size_t row = visible_[std::size_t(index.row())];
        const int key = keyOf(index.column());
        OBJ** obj = model_.rows()[row].obj;
        // A variation cell consists of its check box alone and answers no other role.
        if (key >= 0) {
            if (role == Qt::CheckStateRole) return model_.ticked(row, key) ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        if (role != Qt::DisplayRole) return {};
        if (key == kSymbolKey) return QString::fromStdString(symbolNameTransformer(obj).value_or(""));
        // The dashes are for display alone; the search compares the real, empty stamp name and
        // does not find them.
        const std::string stamp = model_.stampName(obj);
        return stamp.empty() ? QStringLiteral("---")
                             : QString::fromStdString(GetNSStringFromCString(stamp.c_str()));
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        const int key = keyOf(index.column());
        if (role != Qt::CheckStateRole || key < 0 || std::size_t(index.row()) >= visible_.size())
            return false;
        // Writes to the model straight away; the file data waits for the accept button.
        model_.setTicked(visible_[std::size_t(index.row())], key, value.toInt() == Qt::Checked);
        // Tells the views to repaint the cell, which they would not do on their own.
        dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (keyOf(index.column()) >= 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        const int key = keyOf(section);
        // For code rather than display: the fixed columns answer with a string, a variation column
        // with its record index as a number.
        if (role == Qt::UserRole) {
            if (key == kSymbolKey) return QStringLiteral("symbol");
            if (key == kStampKey) return QStringLiteral("stampName");
            return key;
        }
        // The tool tip repeats a variation's full name because its column is narrow; the fixed
        // columns have none.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        if (key == kSymbolKey) return role == Qt::DisplayRole ? QStringLiteral("symbol") : QVariant();
        if (key == kStampKey) return role == Qt::DisplayRole ? text("stamp name") : QVariant();
        if (key < 0) return {};
        return QString::fromStdString(model_.records()[std::size_t(key)].name);
    }

private:
    // A row passes when either its symbol or its stamp name contains the text, regardless of case.
    bool matches(std::size_t row, const QString& filter) const {
        OBJ** obj = model_.rows()[row].obj;
        const QString symbol = QString::fromStdString(symbolNameTransformer(obj).value_or(""));
        const QString stamp = QString::fromStdString(GetNSStringFromCString(model_.stampName(obj).c_str()));
        return symbol.contains(filter, Qt::CaseInsensitive) || stamp.contains(filter, Qt::CaseInsensitive);
    }

    // Held by reference: the editor owns both the model and this table, so the model has to live
    // as long as the table is used.
    VariationEditorModel& model_;
    std::vector<std::size_t> visible_;
};

ModelVariationEditor::ModelVariationEditor(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      objects_(std::make_unique<VariationObjectTable>(model_)) {
    setObjectName(QStringLiteral("ModelVariationEditor"));
    setWindowTitle(text("Model Variation Editor"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    popupButton_ = new QToolButton(this);
    popupButton_->setText(text("Variation"));
    popupButton_->setPopupMode(QToolButton::InstantPopup);
    popupMenu_ = new QMenu(popupButton_);
    const std::pair<const char*, int> items[] = {{"Add Variation", kTagAdd},
                                                 {"Delete Variation", kTagDelete},
                                                 {"Show All Variations", kTagShowAll},
                                                 {"Hide All Variations", kTagHideAll},
                                                 {"Jump to Object", kTagJump}};
    for (const auto& [title, tag] : items) {
        QAction* action = popupMenu_->addAction(text(title));
        action->setProperty("tag", tag);
        // The tag is copied into the handler, since the loop variable is gone by the time an item
        // is chosen.
        connect(action, &QAction::triggered, this, [this, tag = tag] { myAction(tag); });
    }
    // The selection can change between two openings, so the items are checked each time the menu
    // is about to appear.
    connect(popupMenu_, &QMenu::aboutToShow, this, [this] { validateMenu(); });
    popupButton_->setMenu(popupMenu_);
    searchField_ = new QLineEdit(this);
    searchField_->setPlaceholderText(text("Search"));
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& filter) { objects_->refresh(filter); });
    top->addWidget(popupButton_);
    top->addStretch();
    top->addWidget(searchField_);
    layout->addLayout(top);

    tableSplitView_ = new VariationSplitter(Qt::Horizontal, this);
    tableSplitView_->setChildrenCollapsible(false);
    tableView_ = new QTableView(tableSplitView_);
    // The view does not take ownership; the table model stays with the editor.
    tableView_->setModel(objects_.get());
    tableView_->verticalHeader()->hide();
    tableView_->setSelectionBehavior(QAbstractItemView::SelectItems);
    tableView_->horizontalHeader()->setSectionsClickable(true);
    tableView_->horizontalHeader()->setMinimumSectionSize(kVariationColumnMinWidth);
    tableView_->setMinimumWidth(kMinPaneWidth);
    connect(tableView_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { headerClicked(section); });
    // A double click in the symbol column shows the object on the board. The view row passes
    // through visible() first, as a filter makes it differ from the model row.
    connect(tableView_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (objects_->keyOf(index.column()) == kSymbolKey &&
            std::size_t(index.row()) < objects_->visible().size())
            jumpToObj(model_.rows()[objects_->visible()[std::size_t(index.row())]].obj);
    });
    variationTableView_ = new QTableWidget(0, 1, tableSplitView_);
    auto* nameHeader = new QTableWidgetItem(text("variation name"));
    nameHeader->setData(Qt::UserRole, QStringLiteral("variationName"));
    variationTableView_->setHorizontalHeaderItem(0, nameHeader);
    variationTableView_->horizontalHeader()->setStretchLastSection(true);
    variationTableView_->verticalHeader()->hide();
    // Turns off typing into the names; the check boxes still react to clicks.
    variationTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    variationTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    variationTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    variationTableView_->setMinimumWidth(kMinPaneWidth);
    // Fires for changes made by code as well as by the user, which is why rebuildVariationTable
    // raises a flag while it fills the list.
    connect(variationTableView_, &QTableWidget::cellChanged, this,
            [this](int row, int column) { variationTableChanged(row, column); });
    // A double click on a name brings its column into view; for a hidden variation it has no
    // effect.
    connect(variationTableView_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const auto rows = variationRows();
        if (std::size_t(row) < rows.size()) selectColumnAtIndex(rows[std::size_t(row)]);
    });
    tableSplitView_->addWidget(tableView_);
    tableSplitView_->addWidget(variationTableView_);
    layout->addWidget(tableSplitView_, 1);

    auto* buttons = new QHBoxLayout;
    auto addButton = [&](const char* title, int tag) {
        auto* b = new QPushButton(text(title), this);
        b->setProperty("tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { myAction(tag); });
        buttons->addWidget(b);
        return b;
    };
    exportButton_ = addButton("Export", kTagExport);
    importButton_ = addButton("Import", kTagImport);
    csvButton_ = new QPushButton(QStringLiteral("CSV"), this);
    csvButton_->hide();
    buttons->addStretch();
    addButton("Cancel", kTagCancel);
    auto* ok = addButton("OK", kTagAccept);
    ok->setDefault(true);
    layout->addLayout(buttons);

    myTimer_ = new QTimer(this);
    // One shot for each jump: when it runs out, jumpToObj(nullptr) ends the highlight.
    myTimer_->setSingleShot(true);
    connect(myTimer_, &QTimer::timeout, this, [this] { jumpToObj(nullptr); });

    // Both csv actions ask for their path through this member, so another chooser can be assigned
    // to it. An empty result means that the user cancelled, and the callers then do nothing.
    chooseFile = [this](bool forExport) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(this, forExport ? text("Export csv file") : text("Import csv file"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
        dialog.selectFile(QString::fromUtf8(kVariationCsvName));
        dialog.setAcceptMode(forExport ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Import needs a file that exists, whereas export has to accept a new name.
        if (!forExport) dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    resize(720, 480);
    tableSplitView_->setSizes({420, 300});
}

ModelVariationEditor::~ModelVariationEditor() {
    // The observer's handler holds a pointer to this window and must not outlive it.
    if (observer_ != 0) cocoa::NotificationCenter::defaultCenter().removeObserver(observer_);
}

ModelVariationEditor* ModelVariationEditor::defaultObject() {
    // Kept until the process ends: destroying a window after the toolkit's own state is gone
    // crashes.
    static ModelVariationEditor* editor = nullptr;
    // Without an application object no widget can be made; the pointer then stays null and the
    // next call tries again.
    if (!editor && QGuiApplication::instance()) editor = new ModelVariationEditor();
    return editor;
}

// Returns 1 after accepting and 0 otherwise, also when the editor is already running. The order
// matters: the model is loaded and sorted before the tables are built from it.
int ModelVariationEditor::openEditor() {
    if (loop_) return 0;
    // Closing leaves the observer registered, so the one from the previous run goes first; with
    // two of them a single new name would be added twice.
    if (observer_ != 0) cocoa::NotificationCenter::defaultCenter().removeObserver(observer_);
    observer_ = 0;
    model_.open();
    observer_ = cocoa::NotificationCenter::defaultCenter().addObserver(
        ModelVariationNameNotification,
        [this](const plist::Value& info) { handleNotification(variationNameOf(info)); });
    searchField_->clear();
    // These two must agree with the sort done below, as headerClicked compares against them to
    // decide the direction.
    sortKey_ = kSymbolKey;
    sortAscending_ = true;
    model_.sortBySymbol(true);
    rebuildColumns();
    tableView_->scrollToTop();
    rebuildVariationTable();
    variationTableView_->scrollToTop();

    // Clears the previous run's code, so that a loop left without end() counts as cancelled.
    result_ = 0;
    ui::runModalWindow(*this, loop_, kEditorIdleRoundMillis, [this] {
        // With no variations yet the name sheet opens by itself. The zero timer puts it off until
        // the event loop runs, and passing the window as sender selects the other message text.
        if (model_.records().empty()) QTimer::singleShot(0, this, [this] { showInputNameSheet(this); });
        setCursorUse(1);
        csvButton_->hide();
    });
    hide();
    closeEditor();
    return result_;
}

// Ends a running highlight before the cursor mode is given back, so no object stays marked on the
// board after the window is gone.
void ModelVariationEditor::closeEditor() {
    jumpToObj(nullptr);
    setCursorUse(0);
}

void ModelVariationEditor::end(int code) {
    // Stored before the loop is told to exit, because openEditor returns this field and not the
    // loop's code.
    result_ = code;
    if (loop_) loop_->exit(code);
}

void ModelVariationEditor::closeEvent(QCloseEvent* event) {
    // While the modal loop runs, closing counts as cancelling. The event is refused because
    // openEditor hides the window itself once the loop has returned.
    if (loop_) {
        end(0);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ModelVariationEditor::myAction(int tag) {
    switch (tag) {
    case kTagAccept:
        // The one place here that saves. After cancelling, the changes stay in the model until the
        // next openEditor loads it again.
        model_.saveVariationData();
        end(1);
        break;
    case kTagCancel:
        end(0);
        break;
    case kTagJump: {
        // The current cell may be in any column; just its row counts for the jump.
        const QModelIndex current = tableView_->currentIndex();
        if (current.isValid() && std::size_t(current.row()) < objects_->visible().size())
            jumpToObj(model_.rows()[objects_->visible()[std::size_t(current.row())]].obj);
        break;
    }
    case kTagExport:
        exportCsv();
        break;
    case kTagShowAll: {
        // After all columns are back, the table scrolls to the variation selected in the name
        // list, or to the first name when none is selected. The columns have to be rebuilt before
        // that, as a column not yet shown cannot be selected.
        model_.showAll();
        rebuildColumns();
        rebuildVariationTable();
        const auto rows = variationRows();
        const auto selected = variationTableView_->selectionModel()->selectedRows();
        if (!selected.isEmpty() && std::size_t(selected.front().row()) < rows.size())
            selectColumnAtIndex(rows[std::size_t(selected.front().row())]);
        else if (!rows.empty())
            selectColumnAtIndex(rows.front());
        break;
    }
    case kTagHideAll:
        model_.hideAll();
        rebuildColumns();
        rebuildVariationTable();
        break;
    case kTagImport:
        importCsv();
        break;
    case kTagAdd:
        showInputNameSheet(nullptr);
        break;
    case kTagDelete:
        deleteSelectedVariation();
        break;
    default:
        break;
    }
}

bool ModelVariationEditor::highlighting() const {
    return myTimer_->isActive();
}

// Highlights an object for a second; null just ends the highlight. The previous mark and its timer
// are withdrawn first in either case, otherwise the old timer could cut the new highlight short.
void ModelVariationEditor::jumpToObj(OBJ** obj) {
    auto& s = windowShell();
    s.setPackInObj(nullptr);
    myTimer_->stop();
    if (obj == nullptr) {
        s.refreshLiveView();
        return;
    }
    hooks::Hooks<numeric::ImageDebugHooks>::get().Aptp((**obj).moveX, (**obj).moveY);
    s.selObj(obj);
    s.setPackInObj(obj);
    // Comes after the new mark is set, so that the redrawn view already shows it.
    s.refreshLiveView();
    q7n::model::boardDisplay::updateMap();
    myTimer_->start(kHighlightMillis);
}

void ModelVariationEditor::showInputNameSheet(QWidget* sender) {
    // The limit is checked before the sheet opens, so nobody types a name that could not be added.
    if (!model_.mayAdd()) {
        const std::string message = variationText("Not permitted to add more than %d %@");
        QString shown = QString::fromStdString(message);
        shown.replace(QStringLiteral("%d"), QString::number(ModelVariation::variationLimit()));
        shown.replace(QStringLiteral("%@"), text("type"));
        editorAlert(shown.toStdString(), {{variationText("OK"), 1}});
        return;
    }
    auto* sheet = new ModelVariationInputName(this);
    // The sheet checks against the model's names instead of the listing on disk, because names
    // added in this session are not saved yet.
    sheet->setVariationArray(model_.takenNames());
    if (sender == this) sheet->setMessageText(text("input variation name2"));
    // Sheets are made anew for each request and delete themselves when finished. The name does not
    // come back from here; it reaches handleNotification through the notification centre.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->showAlertWithSheet(this);
}

void ModelVariationEditor::handleNotification(const std::string& name) {
    const int index = model_.addVariation(name);
    // The new column has to exist before selectColumnAtIndex looks for it, so the rebuilds come
    // first.
    rebuildColumns();
    rebuildVariationTable(index);
    selectColumnAtIndex(index);
}

int ModelVariationEditor::indexOfSelectedVariationTableColumn() const {
    // Counts fully selected columns, not single cells, and passes over the symbol and stamp name
    // columns.
    const auto columns = tableView_->selectionModel()->selectedColumns();
    for (const QModelIndex& c : columns) {
        const int key = objects_->keyOf(c.column());
        if (key >= 0) return key;
    }
    return -1;
}

void ModelVariationEditor::selectColumnAtIndex(int index) {
    const int column = objects_->columnOf(index);
    if (column < 0) return;
    tableView_->selectColumn(column);
    // With no object rows the index is invalid and the view does not scroll.
    tableView_->scrollTo(objects_->index(0, column));
}

void ModelVariationEditor::headerClicked(int section) {
    const int key = objects_->keyOf(section);
    // A second click on the same header reverses the order, a different header starts ascending.
    // As the editor opens sorted by symbol ascending, the first click on that header gives
    // descending.
    sortAscending_ = key == sortKey_ ? !sortAscending_ : true;
    sortKey_ = key;
    if (key == kSymbolKey)
        model_.sortBySymbol(sortAscending_);
    else if (key == kStampKey)
        model_.sortByStampName(sortAscending_);
    else if (key >= 0)
        model_.sortByVariation(key, sortAscending_);
    // Sorting moves the model's rows, so the row numbers kept by the table are wrong until it is
    // refreshed.
    objects_->refresh(searchField_->text());
}

// Widths are set after the refresh, when the new sections exist. With three variations shown there
// are 2 + 3 = 5 columns and the loop covers 2 to 4. Widths the user dragged are lost here.
void ModelVariationEditor::rebuildColumns() {
    objects_->refresh(searchField_->text());
    QHeaderView* header = tableView_->horizontalHeader();
    header->resizeSection(0, kSymbolColumnWidth);
    header->resizeSection(1, kStampColumnWidth);
    for (int c = 2; c < objects_->columnCount({}); ++c) header->resizeSection(c, kVariationColumnWidth);
}

// Record indexes in the order of the name list, read from the items because the list is sorted by
// name and a row number says nothing about the record.
std::vector<int> ModelVariationEditor::variationRows() const {
    std::vector<int> rows;
    for (int r = 0; r < variationTableView_->rowCount(); ++r)
        if (const QTableWidgetItem* item = variationTableView_->item(r, 0))
            rows.push_back(item->data(Qt::UserRole).toInt());
    return rows;
}

std::vector<std::size_t> ModelVariationEditor::objectRows() const {
    return objects_->visible();
}

void ModelVariationEditor::rebuildVariationTable(int selectRecord) {
    // Filling the list sends cellChanged for the items it sets; without the flag each one would
    // write back to the model and rebuild the columns.
    fillingVariationTable_ = true;
    std::vector<int> shown;
    // Removed records keep their place in the model so that the other indexes stay valid; they are
    // just left out here. Of three records with the second removed, the list gets 0 and 2.
    for (std::size_t i = 0; i < model_.records().size(); ++i)
        if (!model_.records()[i].removed) shown.push_back(int(i));
    std::stable_sort(shown.begin(), shown.end(), [this](int a, int b) {
        return compareVariationNames(model_.records()[std::size_t(a)].name,
                                     model_.records()[std::size_t(b)].name) < 0;
    });
    variationTableView_->setRowCount(int(shown.size()));
    for (std::size_t r = 0; r < shown.size(); ++r) {
        const VariationRecord& record = model_.records()[std::size_t(shown[r])];
        auto* item = new QTableWidgetItem(QString::fromStdString(record.name));
        item->setData(Qt::UserRole, shown[r]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(record.editting ? Qt::Checked : Qt::Unchecked);
        // The variation in use now is shown in bold; a record with an empty path is not tested for
        // it.
        if (!record.path.empty() && isCurrentVariationTransformer(record.path)) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        // The table takes ownership of the item and deletes the one it replaces.
        variationTableView_->setItem(int(r), 0, item);
        if (shown[r] == selectRecord) variationTableView_->selectRow(int(r));
    }
    fillingVariationTable_ = false;
}

void ModelVariationEditor::variationTableChanged(int row, int column) {
    // Lets through changes made by the user in the name column and drops those caused by filling
    // the list.
    if (fillingVariationTable_ || column != 0) return;
    const QTableWidgetItem* item = variationTableView_->item(row, 0);
    if (item == nullptr) return;
    model_.setEditting(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    // Ticking a name shows or hides its column; the name list already has the new state and needs
    // no rebuild.
    rebuildColumns();
}

void ModelVariationEditor::deleteSelectedVariation() {
    const auto selected = variationTableView_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const QTableWidgetItem* item = variationTableView_->item(selected.front().row(), 0);
    if (item == nullptr) return;
    const int index = item->data(Qt::UserRole).toInt();
    if (!model_.mayDelete(index)) {
        editorAlert(variationText("Can't delete variation."), {{variationText("OK"), 1}});
        return;
    }
    // The codes belong to the buttons, not to their order: Cancel gives 1 and OK gives 0, so
    // anything but 0 keeps the variation.
    const int answer = editorAlert(variationText("delete variation. Are you sure?"),
                                   {{variationText("Cancel"), 1}, {variationText("OK"), 0}});
    if (answer != 0) return;
    model_.deleteVariation(index);
    rebuildColumns();
    rebuildVariationTable();
}

void ModelVariationEditor::validateMenu() {
    for (QAction* action : popupMenu_->actions())
        if (action->property("tag").toInt() == kTagDelete)
            action->setEnabled(indexOfSelectedVariationTableColumn() >= 0);
}

// Exports what the window shows: the rows that pass the search, in their present order, and the
// ticked variations in the order of the name list.
void ModelVariationEditor::exportCsv() {
    const auto path = chooseFile(true);
    if (!path) return;
    std::vector<int> shown;
    for (int index : variationRows())
        if (model_.records()[std::size_t(index)].editting) shown.push_back(index);
    model_.exportFile(*path, objects_->visible(), shown);
}

void ModelVariationEditor::importCsv() {
    const auto path = chooseFile(false);
    if (!path) return;
    // If the import fails, the tables are left as they are.
    if (!model_.importFile(*path)) return;
    rebuildColumns();
    const auto& records = model_.records();
    // Selects the last record: with three records that is index 2, and -1 stands for none when the
    // model is empty. The column is selected too, provided that the variation is shown.
    rebuildVariationTable(records.empty() ? -1 : int(records.size()) - 1);
    if (!records.empty()) selectColumnAtIndex(int(records.size()) - 1);
}

} // namespace q7n::files

void runModelVariationEditor() {
    // The editor is null while there is no application object, and then nothing opens. The result
    // code is not passed on.
    if (auto* editor = q7n::files::ModelVariationEditor::defaultObject()) editor->openEditor();
}
