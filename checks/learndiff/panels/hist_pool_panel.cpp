// The pool list and picture menu of the histogram editor, over the headless sample pool.
#include "checks/learndiff/panels/hist_pool_panel.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/learndiff/hist_sample_pool.h"
#include "ui/panels/open_save_panels.h"

namespace q7n::learndiff {

namespace {

// The tag is kept as a dynamic property on QObject, so widgets and menu actions can share it;
// picMenuSelect reads it back to find the NG item.
void tagPoolControl(QObject* o, int tag) {
    o->setProperty("tag", tag);
}

QColor lineColour(const HistPoolColour& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

} // namespace

// Builds the table and buttons, wires their signals, and only then takes over the pool's reaction
// and fills the table for the first time. Rows are filled by reloadStamps alone, so the table
// starts with none.
HistPoolPanel::HistPoolPanel(QWidget* parent) : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    stamps_ = new QTableWidget(0, 2, this);
    tagPoolControl(stamps_, kHistPoolTagStamps);
    stamps_->setHorizontalHeaderLabels({"Stamp", "Samples"});
    stamps_->horizontalHeader()->setStretchLastSection(true);
    stamps_->verticalHeader()->hide();
    // Whole rows are selected because selectionFromTable asks for selectedRows(), which reports
    // only rows selected in every column.
    stamps_->setSelectionBehavior(QAbstractItemView::SelectRows);
    stamps_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    stamps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(stamps_);

    auto* buttons = new QHBoxLayout;
    auto* average = new QPushButton("Average");
    auto* reload = new QPushButton("Object pictures");
    auto* save = new QPushButton("Save samples");
    tagPoolControl(average, kHistPoolTagAverage);
    tagPoolControl(reload, kHistPoolTagReload);
    tagPoolControl(save, kHistPoolTagSave);
    buttons->addWidget(average);
    buttons->addWidget(reload);
    buttons->addStretch();
    buttons->addWidget(save);
    root->addLayout(buttons);

    connect(average, &QPushButton::clicked, this, [] { debugButton(kDebugAverage); });
    connect(reload, &QPushButton::clicked, this, [] { debugButton(kDebugReload); });
    connect(save, &QPushButton::clicked, this, [this] { saveSelectedImage(); });
    connect(stamps_, &QTableWidget::itemSelectionChanged, this, [this] { selectionFromTable(); });
    connect(stamps_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { stampSelect(row); });

    // The reaction captures this panel, so it must not outlive it: the destructor empties the slot
    // again.
    histSamplePool().reactions().changed = [this] { reloadStamps(); };
    reloadStamps();
}

HistPoolPanel::~HistPoolPanel() {
    histSamplePool().reactions().changed = nullptr;
}

// Rebuilds the lines from the pool. Table row i is always pool stamp i, which is why selection and
// double click can pass row numbers straight to the pool; sorting the table would break that.
void HistPoolPanel::reloadStamps() {
    const HistSamplePool& pool = histSamplePool();
    // Clearing and refilling emit itemSelectionChanged. The flag makes selectionFromTable ignore
    // those signals, which would otherwise write a half-built selection back to the pool.
    filling_ = true;
    stamps_->clearSelection();
    stamps_->setRowCount(int(pool.stamps().size()));
    for (std::size_t i = 0; i < pool.stamps().size(); ++i) {
        const HistPoolStamp& s = pool.stamps()[i];
        auto* name = new QTableWidgetItem(QString::fromStdString(s.stampName));
        auto* count = new QTableWidgetItem(QString::number(s.stampCount));
        const QBrush colour(lineColour(s.color));
        name->setForeground(colour);
        count->setForeground(colour);
        stamps_->setItem(int(i), 0, name);
        stamps_->setItem(int(i), 1, count);
    }
    for (std::size_t row : pool.selection()) stamps_->selectRow(int(row));
    filling_ = false;
}

// Carries a selection made by the user to the pool. The rows are collected into a vector first,
// because the redraw that follows clears the table's selection while it runs.
void HistPoolPanel::selectionFromTable() {
    if (filling_) return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : stamps_->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    // Telling the pool redraws the table: the table's own selection is what the pool keeps.
    filling_ = true;
    histSamplePool().selectStamps(std::move(rows));
    filling_ = false;
}

// Switches the editor in a fixed order: the line becomes the pool's only selected one,
// aboutToSwitch lets the window hand over its controls, the editor changes stamp, and switched
// shows the result. The last hook runs even when the switch reports false. With 3 stamps, rows 0
// to 2 pass and row 3 is refused.
bool HistPoolPanel::stampSelect(int row) {
    if (row < 0) return false;
    if (std::size_t(row) >= histSamplePool().stamps().size()) return false;
    histSamplePool().selectStamps({std::size_t(row)});
    if (aboutToSwitch) aboutToSwitch();
    // The qualified name is needed, since the member of the same name hides the free function.
    const bool done = q7n::learndiff::stampSelect(std::size_t(row));
    if (switched) switched();
    return done;
}

// Builds the menu at the first call and reuses it afterwards, so only the NG item's enabled state
// is worked out each time. popup() returns at once; the choice arrives later through
// popMenuAction.
QMenu* HistPoolPanel::picMenuSelect(const QPoint& at) {
    if (histSamplePool().stamps().empty()) return nullptr;
    if (!menu_) {
        menu_ = new QMenu(this);
        struct Item {
            int tag;
            const char* title;
        };
        static constexpr Item kItems[] = {{kPicMenuJump, "Jump to the object"},
                                          {kPicMenuDelete, "Delete"},
                                          {kPicMenuAddNG, "Add as NG picture"}};
        for (const Item& item : kItems) {
            QAction* action = menu_->addAction(item.title);
            tagPoolControl(action, item.tag);
            connect(action, &QAction::triggered, this, [this, tag = item.tag] { popMenuAction(tag); });
        }
    }
    // The pictures are shown filtered while the pre-filter or contrast box is on: such a picture
    // is no NG picture of the object.
    for (QAction* action : menu_->actions())
        if (action->property("tag").toInt() == kPicMenuAddNG) action->setEnabled(histPicMenuCanAddNG());
    menu_->popup(at);
    return menu_;
}

bool HistPoolPanel::popMenuAction(int tag) {
    switch (tag) {
    case kPicMenuJump:
        return jumpSelect();
    case kPicMenuDelete:
        return deleteFromList();
    case kPicMenuAddNG:
        // The condition is tested again here because a call by tag does not pass through the menu,
        // where the disabled item would have stopped it.
        return histPicMenuCanAddNG() && AddAsNGpic();
    default:
        return false;
    }
}

// An empty selection returns before the panel opens, so the user is not asked for a name with
// nothing to save. A cancelled panel also gives false.
bool HistPoolPanel::saveSelectedImage() {
    if (histSamplePool().selectedSampleData().empty()) return false;
    ui::SaveFileDialog panel;
    panel.initialName = std::string(kHistSavedSamplesName);
    if (!panel.OpenPanel() || !panel.selectedURL) return false;
    return histSamplePool().saveSelectedImage(*panel.selectedURL);
}

} // namespace q7n::learndiff
