/*
 * Shows the working list of HistEditorFrames in two linked tables and sends the operator's edits
 * back to it. Picking a frame row selects that frame and refills the set table with its sets. A
 * typed edit goes to the frame operations first, then the cells are filled again from the list, so
 * the tables show what was stored rather than what was typed. While the code itself fills cells,
 * filling_ keeps the slots from taking those changes for edits. The tables keep no data of their
 * own, so refresh() must be called after the list changes elsewhere.
 */
#include "checks/learndiff/panels/hist_frame_tables.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "checks/learndiff/hist_editor_frames.h"

namespace q7n::learndiff {

namespace {

// The position is the channel code: the pop-up's index goes straight to editSet(), so the order
// must not change.
const char* const kChannelNames[] = {"GRAY", "RED", "GREEN", "BLUE"};

// Fixed notation with the given decimals, so 0.25 with four decimals reads 0.2500. Items are
// editable by default in Qt, so only the read-only case needs a flag cleared.
QTableWidgetItem* numberItem(double value, bool editable, int decimals = 0) {
    auto* item = new QTableWidgetItem(QString::number(value, 'f', decimals));
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// ---- The frame table ----

HistFrameTable::HistFrameTable(QWidget* parent) : QTableWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// The dragged items are ignored: the data does not say which row was taken. The caller owns the
// returned object.
QMimeData* HistFrameTable::mimeData(const QList<QTableWidgetItem*>&) const {
    auto* dragged = new QMimeData;
    dragged->setText(kFrameDragText);
    return dragged;
}

// Must name the type that setText() produces in mimeData().
QStringList HistFrameTable::mimeTypes() const {
    return {"text/plain"};
}

Qt::DropActions HistFrameTable::supportedDropActions() const {
    return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
}

// The source is null for a drag from another application, so such a drag is refused along with
// those from other widgets.
void HistFrameTable::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(event->source(), this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HistFrameTable::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(event->source(), this)) {
        // Sets the move whatever keys are held; accept() then keeps it, where
        // acceptProposedAction() would put the proposed action back.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HistFrameTable::dropEvent(QDropEvent* event) {
    // Reported as done, yet nothing moves: the frames keep their order.
    if (!acceptsDrop(event->source(), this)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ---- Both tables ----

HistFrameTables::HistFrameTables(hist::HistEditorFrames& frames, QWidget* parent)
    : QWidget(parent), frames_(frames) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frameTable_ = new HistFrameTable;
    frameTable_->setObjectName("frameTable");
    // The column count and the labels follow the order of FrameColumn, whose values are used as
    // column numbers; the set table does the same with SetColumnIndex.
    frameTable_->setColumnCount(4);
    frameTable_->setHorizontalHeaderLabels({"No.", "OR", "Tool", "Sets"});
    frameTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    frameTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    frameTable_->verticalHeader()->setVisible(false);
    setTable_ = new QTableWidget;
    setTable_->setObjectName("setTable");
    setTable_->setColumnCount(5);
    setTable_->setHorizontalHeaderLabels({"Lower", "Upper", "%", "Colour", "NG"});
    setTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    setTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    setTable_->verticalHeader()->setVisible(false);
    layout->addWidget(frameTable_);
    layout->addWidget(setTable_);

    connect(frameTable_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // The signal also comes when only the column changes, and then the selected frame is still
        // the same.
        if (filling_ || row == previous) return;
        // The frame is selected before the refill because setRows() answers for the selected
        // frame.
        frames_.selFrameArray(row);
        fillSets();
        frames_.rowChange();
    });
    connect(setTable_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (filling_ || row == previous) return;
        frames_.setSelectedSetRow(row);
        frames_.rowChange();
    });
    connect(frameTable_, &QTableWidget::cellChanged, this, &HistFrameTables::frameCellEdited);
    connect(setTable_, &QTableWidget::cellChanged, this, &HistFrameTables::setCellEdited);
    refresh();
}

// The blocker covers the frame table only within its block, while filling_ stays true until the
// set table is done as well. Blocking the widget's signals does not stop the view from following
// its own model.
void HistFrameTables::refresh() {
    filling_ = true;
    {
        const QSignalBlocker quiet(frameTable_);
        const auto rows = frames_.frameRows();
        frameTable_->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            frameTable_->setItem(r, kColNumber, numberItem(double(rows[std::size_t(r)].number), true));
            frameTable_->setItem(r, kColOrNumber, numberItem(double(rows[std::size_t(r)].orNumber), true));
            frameTable_->setItem(r, kColTool, numberItem(double(rows[std::size_t(r)].tool), false));
            frameTable_->setItem(r, kColSets, numberItem(double(rows[std::size_t(r)].sets), false));
        }
        // Without a selected frame both indexes are -1, which clears the current cell; with frame
        // index 2 the cell becomes row 2, column 0.
        const int selected = frames_.selectedFrame() ? frames_.controller().selectedIndex() : -1;
        frameTable_->setCurrentCell(selected, selected >= 0 ? kColNumber : -1);
    }
    fillSets();
    filling_ = false;
}

// Runs both on its own and inside refresh(), so it puts filling_ back to its former value; setting
// it to false would end the guard of refresh() too early.
void HistFrameTables::fillSets() {
    const bool wasFilling = filling_;
    filling_ = true;
    const QSignalBlocker quiet(setTable_);
    const auto rows = frames_.setRows();
    setTable_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const hist::SetRow& s = rows[std::size_t(r)];
        setTable_->setItem(r, kColLower, numberItem(s.lower, true, 4));
        setTable_->setItem(r, kColUpper, numberItem(s.upper, true, 4));
        setTable_->setItem(r, kColPercent, numberItem(s.percent, true, 1));
        auto* channel = new QComboBox;
        for (const char* name : kChannelNames) channel->addItem(name);
        // A code outside 0 to 3 is shown as GRAY; the list itself keeps its value until the
        // operator picks a channel.
        channel->setCurrentIndex(s.channel >= 0 && s.channel < 4 ? s.channel : 0);
        // activated comes only from the operator's choice, not from setCurrentIndex(). The row is
        // captured by value, and each fill makes new pop-ups with their own row. The sets are not
        // refilled here, since that would replace the pop-up still sending the signal.
        connect(channel, &QComboBox::activated, this, [this, r](int code) {
            frames_.editSet(r, hist::SetColumn::Channel, code);
            if (edited) edited();
        });
        setTable_->setCellWidget(r, kColChannel, channel);
        auto* ng = new QTableWidgetItem;
        // Can be ticked but not typed in; a tick arrives in setCellEdited() through cellChanged.
        ng->setFlags((ng->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        ng->setCheckState(s.matchNG ? Qt::Checked : Qt::Unchecked);
        setTable_->setItem(r, kColMatchNG, ng);
    }
    const int selected = frames_.selectedSetRow();
    setTable_->setCurrentCell(selected, selected >= 0 ? kColLower : -1);
    filling_ = wasFilling;
}

// Only the number and OR number columns are written. Text such as "2a" is no whole number, so
// nothing is stored and the refill puts the old number back.
void HistFrameTables::frameCellEdited(int row, int column) {
    if (filling_) return;
    bool ok = false;
    const long value = frameTable_->item(row, column)->text().toLong(&ok);
    if (ok && column == kColNumber) frames_.setFrameNumber(row, value);
    if (ok && column == kColOrNumber) frames_.setOrNumber(row, value);
    refresh();
    if (edited) edited();
}

void HistFrameTables::setCellEdited(int row, int column) {
    if (filling_) return;
    QTableWidgetItem* item = setTable_->item(row, column);
    // The channel column holds a widget and has no item.
    if (!item) return;
    bool ok = true;
    // The tick is turned into 1 or 0, so every column goes through the same editSet() call; ok
    // stays true for it, as nothing is parsed.
    const double typed =
        column == kColMatchNG ? (item->checkState() == Qt::Checked ? 1 : 0) : item->text().toDouble(&ok);
    // The last case also catches the channel column, which the test before editSet() keeps out.
    const hist::SetColumn which = column == kColLower     ? hist::SetColumn::Lower
                                  : column == kColUpper   ? hist::SetColumn::Upper
                                  : column == kColPercent ? hist::SetColumn::Percent
                                                          : hist::SetColumn::MatchNG;
    // A text that is no number leaves the set as it was.
    if (ok && column != kColChannel) frames_.editSet(row, which, typed);
    // Also done after a failed parse, so that "abc" gives way to the stored value in its usual
    // decimals.
    fillSets();
    if (ok && edited) edited();
}

} // namespace q7n::learndiff
