// Invariants: the windows hold no values of their own; the table shows its model's rows and the
// panel its model's fields. While showing_ is set a window is writing its own controls, and the
// change signals that this raises are not the operator's edits.
#include "machine/panels/loader_manual_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/log/debug_log.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::machine {
namespace {

// Drives two separate loader windows: a modal table of manual commands and a free-standing panel
// of speeds, lengths and plate switches. The table passes each cell edit to its model, then
// redraws all rows from it, and saves only when the modal run ends with code 1. The panel reads
// its controls into its model before an action and writes back what the model changed; a 100 ms
// timer may also close it. Both route their buttons through a myAction() that works by integer
// tag. OpenLoaderManualWindow() picks the table or the panel by the Option key.
constexpr int kLoaderManualIdleMillis = 100;
constexpr int kLoaderManuTimerMillis = 100;
// The gap between the mouse pointer and the panel that opens above it.
constexpr int kLoaderManuMouseRaise = 20;

// The order is the column order on screen and must match the header labels; a new column goes
// before kColumnCount, which serves as the count.
enum LoaderTableColumn { kMarkColumn, kNameColumn, kCommandColumn, kValueColumn, kColumnCount };

QPushButton* loaderManualButton(QWidget* parent, const char* title, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setProperty("tag", tag);
    return b;
}

// Calls back on the window's close box.
class LoaderCloseWatcher : public QObject {
public:
    LoaderCloseWatcher(QObject* parent, std::function<void()> closed)
        : QObject(parent), closed_(std::move(closed)) {}

protected:
    // The callback runs first and the event then goes on, so the window still closes in the usual
    // way. The test against parent() limits this to the window that owns the watcher.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == parent()) closed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> closed_;
};

// Kept at file level so that Close_LoaderManu() and Is_LoaderManu() can look for the panel without
// making one.
LoaderManuWindow* gLoaderManu = nullptr;

} // namespace

// ---- the manual command table ----

LoaderManualWindow::LoaderManualWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName("LoaderManual");
    window_->setWindowTitle("Loader Manual");
    auto* layout = new QVBoxLayout(window_.get());
    table_ = new QTableWidget(0, kColumnCount, window_.get());
    table_->setObjectName("commandTable");
    table_->setHorizontalHeaderLabels({"", "Item", "Command", "Value"});
    table_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(table_);
    auto* row = new QHBoxLayout();
    // The array order is the order on screen; the tags are the cases of myAction(), and 1 and 2
    // also become the modal run's result.
    const std::pair<const char*, int> buttons[] = {
        {"+", 3}, {"-", 4}, {"Plate test", 5}, {"Cancel", 2}, {"OK", 1}};
    for (const auto& [title, tag] : buttons) {
        QPushButton* b = loaderManualButton(window_.get(), title, tag);
        // The stretch before Cancel pushes Cancel and OK to the right edge.
        if (tag == 2) row->addStretch();
        row->addWidget(b);
        // The tag is copied into the closure by name because a structured binding cannot be
        // captured directly before C++20.
        QObject::connect(b, &QPushButton::clicked, window_.get(), [this, tag = tag] { myAction(tag); });
    }
    layout->addLayout(row);
    name2name(ui::subviewsOf(window_.get()), QStringLiteral("LoaderManual"));
    window_->resize(560, 420);
    // The close box counts as Cancel and ends the modal run with code 2.
    window_->installEventFilter(new LoaderCloseWatcher(window_.get(), [this] { myAction(2); }));
    // itemChanged is also raised when showRows() fills the cells, hence the test of showing_.
    QObject::connect(table_, &QTableWidget::itemChanged, window_.get(), [this](QTableWidgetItem* item) {
        if (!showing_) rowEdited(item->row(), item->column());
    });
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, window_.get(),
                     [this] { selectionChanged(); });
}

LoaderManualWindow::~LoaderManualWindow() = default;

// Blocks until the modal run ends and returns its code: 1 for OK, 2 for Cancel. A call during the
// run only brings the window forward and returns 0, so runs do not nest.
int LoaderManualWindow::open_LoaderManual_Win() {
    if (running_) {
        show_LoaderManual_Win();
        return 0;
    }
    // The plate test button starts hidden; selectionChanged() brings it up when the model offers
    // the test for the selected rows.
    setHideItem(window_.get(), 5, true);
    model().open();
    showRows();
    if (table_->rowCount() > 0) table_->selectRow(0);
    const int code = ui::runModalWindow(*window_, running_, kLoaderManualIdleMillis);
    // Any other code leaves the edits unsaved; the next opening calls model().open() again before
    // showing rows.
    if (code == 1) model().saveData();
    window_->hide();
    return code;
}

void LoaderManualWindow::show_LoaderManual_Win() {
    if (!window_->isVisible()) return;
    window_->raise();
    window_->activateWindow();
}

void LoaderManualWindow::myAction(int tag) {
    switch (tag) {
    case 1:
    case 2:
        // Without a modal run there is no loop to leave and the click does nothing.
        if (running_) running_->exit(tag);
        return;
    case 3:
        model().addobject();
        showRows();
        return;
    case 4:
        model().removebject(selectedRows());
        showRows();
        // After a removal the same row numbers can stay selected with other rows under them, so
        // the plate test button is judged again here rather than left to a selection signal.
        selectionChanged();
        return;
    case 5:
        model().plateTest(selectedRows());
        return;
    default:
        return;
    }
}

// Rebuilds every cell from the model. setItem() hands each new item to the table, which deletes
// the one it replaces, so no item pointer may be kept across a call.
void LoaderManualWindow::showRows() {
    showing_ = true;
    const auto& rows = model().rows();
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const LoaderCommandRow& row = rows[std::size_t(r)];
        auto* mark = new QTableWidgetItem();
        // Only rows with sysconID 0 get a check box; without a check state the cell stays plain.
        if (row.sysconID == 0) {
            mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            mark->setCheckState(row.registered ? Qt::Checked : Qt::Unchecked);
        } else {
            mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        table_->setItem(r, kMarkColumn, mark);
        const Qt::ItemFlags fixed = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The name and the command can be edited only in rows marked editable, the value in every
        // row.
        const Qt::ItemFlags named = row.editable ? fixed | Qt::ItemIsEditable : fixed;
        auto* name = new QTableWidgetItem(QString::fromStdString(row.ItemName));
        name->setFlags(named);
        table_->setItem(r, kNameColumn, name);
        auto* command = new QTableWidgetItem(QString::fromStdString(row.command));
        command->setFlags(named);
        table_->setItem(r, kCommandColumn, command);
        // Ten significant digits are shown: 12345.678912 appears as 12345.67891, and editing that
        // cell stores the number as then written.
        auto* value = new QTableWidgetItem(QString::number(row.value, 'g', 10));
        value->setFlags(fixed | Qt::ItemIsEditable);
        table_->setItem(r, kValueColumn, value);
    }
    showing_ = false;
}

// Sends one edited cell to the model, then has all rows redrawn. The redraw waits for the event
// loop because showRows() deletes the very item whose change signal is still being handled.
void LoaderManualWindow::rowEdited(int row, int column) {
    QTableWidgetItem* item = table_->item(row, column);
    if (!item || row < 0) return;
    const auto r = std::size_t(row);
    switch (column) {
    case kMarkColumn:
        model().setRegistered(r, item->checkState() == Qt::Checked);
        break;
    case kNameColumn:
        model().setItemName(r, item->text().toStdString());
        break;
    case kCommandColumn:
        model().setCommand(r, item->text().toStdString());
        break;
    case kValueColumn: {
        bool ok = false;
        const double v = item->text().toDouble(&ok);
        // Text such as "12x" fails the conversion and is dropped; the redraw then puts the model's
        // number back.
        if (ok) model().setValue(r, v);
        break;
    }
    default:
        break;
    }
    // The marks of the other rows of the word, or a refused number, show as the model has them.
    QTimer::singleShot(0, window_.get(), [this] { showRows(); });
}

std::vector<std::size_t> LoaderManualWindow::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    // The selection model promises no row order: rows picked as 5, then 2, are handed on as 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void LoaderManualWindow::selectionChanged() {
    // setHideItem() takes true for hidden, hence the negation.
    setHideItem(window_.get(), 5, !model().plateTestOffered(selectedRows()));
}

LoaderManualWindow* getSharedController() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static LoaderManualWindow* controller = nullptr;
    // Without an application object the pointer stays null, and a later call tries again.
    if (!controller && QGuiApplication::instance()) controller = new LoaderManualWindow();
    if (!controller) DebugPrintfWithTime("failed to load %s nib", "LoaderManual");
    return controller;
}

int Open_LoaderManual_Win(void*) {
    LoaderManualWindow* controller = getSharedController();
    // 0 can mean that there is no window or that the modal run was already going on.
    return controller ? controller->open_LoaderManual_Win() : 0;
}

// ---- the manual operation panel ----

LoaderManuWindow::LoaderManuWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName("LoaderManu");
    window_->setWindowTitle("Loader");
    auto* grid = new QGridLayout(window_.get());
    // The tags are those that readFields() and showFields() use to find the edits, so a tag
    // changed here must change there too.
    const std::pair<const char*, int> fields[] = {
        {"In-feed speed", 3},        {"Out-feed speed", 5}, {"Clamp (mm)", 7},
        {"Board thickness (mm)", 8}, {"Pin drop (mm)", 9},
    };
    int line = 0;
    for (const auto& [title, tag] : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(title), window_.get()), line, 0);
        auto* edit = new QLineEdit(window_.get());
        edit->setProperty("tag", tag);
        grid->addWidget(edit, line, 1);
        // Every keystroke acts at once, as the fields of the old panel did.
        QObject::connect(edit, &QLineEdit::textEdited, window_.get(), [this, t = tag] { myAction(t); });
        // Tags 8 and 9 each get a switch in the third column, tagged 10 and 11.
        if (tag == 8 || tag == 9) {
            auto* radio =
                new QRadioButton(tag == 8 ? "Plate to this position" : "Plate to this drop", window_.get());
            // Radio buttons under one parent would otherwise switch each other off, and a click
            // could not clear one; here the model settles how the two stand.
            radio->setAutoExclusive(false);
            const int radioTag = tag == 8 ? 10 : 11;
            radio->setProperty("tag", radioTag);
            grid->addWidget(radio, line, 2);
            QObject::connect(radio, &QRadioButton::clicked, window_.get(),
                             [this, radioTag] { myAction(radioTag); });
        }
        ++line;
    }
    auto* pinRises = new QCheckBox("A pin rises after board maintenance", window_.get());
    pinRises->setProperty("tag", 12);
    grid->addWidget(pinRises, line++, 0, 1, 3);
    QObject::connect(pinRises, &QCheckBox::clicked, window_.get(), [this] { myAction(12); });
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (const auto& [title, tag] : {std::pair{"Cancel", 2}, std::pair{"OK", 1}}) {
        QPushButton* b = loaderManualButton(window_.get(), title, tag);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, window_.get(), [this, t = tag] { myAction(t); });
    }
    grid->addLayout(buttons, line, 0, 1, 3);
    name2name(ui::subviewsOf(window_.get()), QStringLiteral("LoaderManu"));
    timer_ = new QTimer(window_.get());
    // The timer is only prepared here; setUp() starts it at each opening and close() stops it.
    timer_->setInterval(kLoaderManuTimerMillis);
    QObject::connect(timer_, &QTimer::timeout, window_.get(), [this] { timerLoop(); });
    window_->installEventFilter(new LoaderCloseWatcher(window_.get(), [this] {
        // The visibility test keeps a close event on a hidden panel from running close() again.
        if (window_->isVisible()) close();
    }));
}

LoaderManuWindow::~LoaderManuWindow() = default;

int LoaderManuWindow::open_LoaderManu() {
    // The height must be settled before it is used to place the panel.
    window_->adjustSize();
    const QPoint mouse = QCursor::pos();
    // With the pointer at y 600 and a height of 240 the top goes to 600 - 20 - 240 = 340.
    window_->move(mouse.x(), mouse.y() - kLoaderManuMouseRaise - window_->height());
    setUp();
    window_->show();
    window_->raise();
    window_->activateWindow();
    // No field keeps the focus on opening, so a stray keystroke does not change a value.
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    return 1;
}

void LoaderManuWindow::setUp() {
    // The model is prepared before its fields are shown, and the timer starts last because a tick
    // may close the panel.
    model_.setUp();
    showFields();
    timer_->start();
}

// Hiding comes first, so the visibility tests elsewhere already see the panel as closed. The
// controls are read before model_.close(), so the model closes with what was typed last.
void LoaderManuWindow::close() {
    window_->hide();
    timer_->stop();
    readFields();
    model_.close();
}

void LoaderManuWindow::timerLoop() {
    // A true answer from LoaderManu::timerLoop() asks for the panel to be closed.
    if (LoaderManu::timerLoop(window_->isVisible())) close();
}

// Copies the controls straight into the model's fields; corrections are left to model_.myAction().
// A field added here needs its counterpart in showFields().
void LoaderManuWindow::readFields() {
    QWidget* w = window_.get();
    LoaderManu::Fields& f = model_.editFields();
    f.inSpeed = getItemNum(w, LoaderManu::kInSpeed);
    f.outSpeed = getItemNum(w, LoaderManu::kOutSpeed);
    f.clamp = getItemRobLong(w, LoaderManu::kClamp);
    f.thickness = getItemRobLong(w, LoaderManu::kThickness);
    f.pinDrop = getItemRobLong(w, LoaderManu::kPinDrop);
    f.plateAtThickness = getState(w, LoaderManu::kPlateAtThickness) != 0;
    f.plateAtPinDrop = getState(w, LoaderManu::kPlateAtPinDrop) != 0;
    f.pinRises = getState(w, LoaderManu::kPinRises) != 0;
}

void LoaderManuWindow::showFields() {
    QWidget* w = window_.get();
    const LoaderManu::Fields& f = model_.fields();
    showing_ = true;
    setItemNum(w, LoaderManu::kInSpeed, f.inSpeed);
    setItemNum(w, LoaderManu::kOutSpeed, f.outSpeed);
    setItemRobLong(w, LoaderManu::kClamp, f.clamp);
    setItemRobLong(w, LoaderManu::kThickness, f.thickness);
    setItemRobLong(w, LoaderManu::kPinDrop, f.pinDrop);
    setState(w, LoaderManu::kPlateAtThickness, f.plateAtThickness ? 1 : 0);
    setState(w, LoaderManu::kPlateAtPinDrop, f.plateAtPinDrop ? 1 : 0);
    setState(w, LoaderManu::kPinRises, f.pinRises ? 1 : 0);
    // This counts on the tags from kThickness to kPinRises being consecutive, with only the plate
    // controls among them.
    for (int tag = LoaderManu::kThickness; tag <= LoaderManu::kPinRises; ++tag)
        setEnableItem(w, tag, f.plateControls);
    showing_ = false;
}

void LoaderManuWindow::myAction(int tag) {
    // Signals raised by the panel's own writes stop here; otherwise half-written controls would be
    // read back into the model.
    if (showing_) return;
    readFields();
    // This has to be a copy: model_.myAction() changes the fields in place, and a reference would
    // show no difference afterwards.
    const LoaderManu::Fields typed = model_.fields();
    // True means the panel is finished; close() then reads the controls once more and closes the
    // model.
    if (model_.myAction(short(tag))) {
        close();
        return;
    }
    QWidget* w = window_.get();
    const LoaderManu::Fields& f = model_.fields();
    showing_ = true;
    // A corrected length shows its corrected value; the speeds stay as typed while typing goes on.
    if (f.clamp != typed.clamp) setItemRobLong(w, LoaderManu::kClamp, f.clamp);
    // If the model turns a typed 12 into 10 the field is rewritten; if it keeps 12, text and
    // cursor stay untouched.
    if (f.thickness != typed.thickness) setItemRobLong(w, LoaderManu::kThickness, f.thickness);
    if (f.pinDrop != typed.pinDrop) setItemRobLong(w, LoaderManu::kPinDrop, f.pinDrop);
    // Both switches are written back each time, since a click on one may have led the model to
    // change the other.
    setState(w, LoaderManu::kPlateAtThickness, f.plateAtThickness ? 1 : 0);
    setState(w, LoaderManu::kPlateAtPinDrop, f.plateAtPinDrop ? 1 : 0);
    showing_ = false;
}

LoaderManuWindow* sharedLoaderManu() {
    if (!gLoaderManu && QGuiApplication::instance()) gLoaderManu = new LoaderManuWindow();
    if (!gLoaderManu) DebugPrintfWithTime("failed to load %s nib", "LoaderManu");
    return gLoaderManu;
}

// The result tells which window was asked for, 1 for the table and 0 for the panel, not whether it
// opened. With the Option key the call returns only after the table's modal run.
int OpenLoaderManualWindow() {
    if (checkKey(kKeyMaskOption) != 0) {
        Open_LoaderManual_Win(nullptr);
        return 1;
    }
    Open_LoaderManu();
    return 0;
}

// Acts on the panel only; the command table ends through its own buttons or close box.
int CloseLoaderManualWindow() {
    return Close_LoaderManu();
}

int GetLoaderManual() {
    return Is_LoaderManu();
}

int Open_LoaderManu() {
    LoaderManuWindow* panel = sharedLoaderManu();
    // 0 means that the panel could not be made; otherwise it is shown and 1 comes back.
    return panel ? panel->open_LoaderManu() : 0;
}

int Close_LoaderManu() {
    // A panel that was never made or is hidden gives 0, and asking does not create one.
    if (!gLoaderManu || !gLoaderManu->window()->isVisible()) return 0;
    gLoaderManu->close();
    return 1;
}

int Is_LoaderManu() {
    return gLoaderManu && gLoaderManu->window()->isVisible() ? 1 : 0;
}

} // namespace q7n::machine
