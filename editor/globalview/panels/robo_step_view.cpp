/*
 * Shows one RoboStepTable twice, as a table of steps and as a browser of their pictures, both fed
 * by a single RoboStepModel. The step table owns the rows and the selection: a selection made in
 * either view is written to it, and showSelection puts a given selection into both views. While
 * the panel changes the views itself, mirroring_ is set so that their change signals are not taken
 * for the user's. The panel registers with the table when built and leaves it when destroyed, so
 * the table must outlive the panel.
 */
#include "editor/globalview/panels/robo_step_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_images.h"

namespace q7n::globalview {

namespace {

constexpr int kTitleHeight = 16;
constexpr int kCellMargin = 6;

QColor ngFrameColour(int flag) {
    return flag == 2 ? QColor::fromRgbF(1, 0, 0, 0.8f) : QColor::fromRgbF(0, 1, 0, 0.8f);
}

} // namespace

// ---- Model --------------------------------------------------------------------------------------

RoboStepModel::RoboStepModel(RoboStepTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int RoboStepModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(table_.rows().size());
}

int RoboStepModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// The returned pointer leads into the step table's own rows, so don't keep it across a change to
// them. An invalid index has row -1 and gets null here, which the callers turn into an empty
// answer.
const RoboStepRow* RoboStepModel::itemAtIndex(int row) const {
    if (row < 0 || row >= int(table_.rows().size())) return nullptr;
    return &table_.rows()[std::size_t(row)];
}

std::string RoboStepModel::imageRepresentationType(int row) const {
    const RoboStepRow* r = itemAtIndex(row);
    return r ? globalview::imageRepresentationType(*r) : std::string();
}

NSImagePtr RoboStepModel::imageRepresentation(int row) const {
    const RoboStepRow* r = itemAtIndex(row);
    return r ? globalview::imageRepresentation(*r) : nullptr;
}

std::string RoboStepModel::imageUID(int row) const {
    const RoboStepRow* r = itemAtIndex(row);
    return r ? globalview::imageUID(*r) : std::string();
}

std::string RoboStepModel::imageTitle(int row) const {
    const RoboStepRow* r = itemAtIndex(row);
    return r ? globalview::imageTitle(*r) : std::string();
}

int RoboStepModel::imageVersion(int row) const {
    const RoboStepRow* r = itemAtIndex(row);
    return r ? globalview::imageVersion(*r) : 0;
}

QVariant RoboStepModel::data(const QModelIndex& index, int role) const {
    const RoboStepRow* r = itemAtIndex(index.row());
    if (r == nullptr) return {};
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) return r->step;
        return QString::fromStdString(r->name);
    case Qt::ToolTipRole:
        // The browser's cell also reads this role for the title it draws under the picture.
        return QString::fromStdString(globalview::imageTitle(*r));
    case Qt::DecorationRole:
        // Only column 0 has a picture; it is the column a QListView shows by default.
        if (index.column() != 0) return {};
        return ui::qImageOfNSImage(globalview::imageRepresentation(*r));
    case kFlagRole:
        return r->flag;
    case kFrameAttRole:
        return r->frameAtt;
    case kVersionRole:
        return globalview::imageVersion(*r);
    default:
        return {};
    }
}

QVariant RoboStepModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("step") : QStringLiteral("name");
}

// A reset says nothing about which rows changed: the views ask for everything again and lose their
// selection, which the caller has to restore.
void RoboStepModel::reload() {
    beginResetModel();
    endResetModel();
}

// ---- Browser --------------------------------------------------------------------------------------

QRect ImageBrowserCell::pictureFrame(const QRect& cell, int iconSize) {
    // The picture is a square, limited by the icon size and by the room left after margins and
    // title, but never below 8 so that a tiny cell still gives a valid rectangle. With icon size
    // 96 and a cell of 108 by 124, all three limits are 96, and the square starts 6 pixels in from
    // the left and the top.
    const int side = std::max(8, std::min({iconSize, cell.width() - 2 * kCellMargin,
                                           cell.height() - 2 * kCellMargin - kTitleHeight}));
    return QRect(cell.left() + (cell.width() - side) / 2, cell.top() + kCellMargin, side, side);
}

QSize ImageBrowserCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const auto* view = dynamic_cast<const ImageBrowserView*>(option.widget);
    const int side = view != nullptr ? view->iconSide() : 96;
    // This is the inverse of pictureFrame: side 96 gives 108 by 124, just enough for the full
    // picture. Change the margins or title height in both places together.
    return QSize(side + 2 * kCellMargin, side + 2 * kCellMargin + kTitleHeight);
}

void ImageBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* view = dynamic_cast<const ImageBrowserView*>(option.widget);
    const int side = view != nullptr ? view->iconSide() : 96;
    const QRect cell = option.rect;
    const QRect frame = pictureFrame(cell, side);
    // The view uses the same painter for other cells, so the pen, brush and hints set below are
    // undone by restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) painter->fillRect(cell.adjusted(2, 2, -2, -2), option.palette.highlight());

    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    if (!picture.isNull()) {
        // The picture is fitted to the square with its proportions kept, then centred. In a
        // 96-pixel square a 640 by 480 picture becomes 96 by 72 and starts 12 pixels down; smaller
        // pictures are enlarged.
        const QSize fitted = picture.size().scaled(frame.size(), Qt::KeepAspectRatio);
        const QRect target(frame.left() + (frame.width() - fitted.width()) / 2,
                           frame.top() + (frame.height() - fitted.height()) / 2, fitted.width(),
                           fitted.height());
        painter->drawImage(target, picture);
    }
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    // QRect::bottom is the last row inside the square, so adding 2 leaves one free row between
    // picture and title.
    painter->drawText(QRect(cell.left(), frame.bottom() + 2, cell.width(), kTitleHeight), Qt::AlignCenter,
                      index.data(Qt::ToolTipRole).toString());

    // The foreground layers of a marked row.
    const int flag = index.data(RoboStepModel::kFlagRole).toInt();
    const int frameAtt = index.data(RoboStepModel::kFrameAttRole).toInt();
    if (flag != 0) {
        QPen pen(ngFrameColour(flag));
        pen.setWidthF(1.5);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(frame).adjusted(-1, -1, 1, 1));
    }
    if (frameAtt != 0) {
        // The inset by half pixels puts the 1-point line on pixel centres. The shadow is drawn
        // first, one pixel right and down, so that the coloured frame lies over it.
        const QRectF selection = QRectF(cell).adjusted(2.5, 2.5, -2.5, -2.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3f), 1));
        painter->drawRoundedRect(selection.translated(1, 1), 8, 8);
        painter->setPen(QPen(flag == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255), 1));
        painter->drawRoundedRect(selection, 8, 8);
    }
    painter->restore();
}

ImageBrowserView::ImageBrowserView(QWidget* parent) : QListView(parent) {
    setObjectName("imageBrowser");
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new ImageBrowserCell(this));
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f));
    setPalette(p);
    setAutoFillBackground(true);
}

void ImageBrowserView::keyPressEvent(QKeyEvent* event) {
    // With no handler set or nothing selected, the key goes on to QListView as usual.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && removeItemsAtIndexes) {
        std::vector<int> rows;
        for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.push_back(i.row());
        if (!rows.empty()) {
            removeItemsAtIndexes(std::move(rows));
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ImageBrowserView::setZoomValue(int value) {
    // Maps 0 to 100 onto sides of 32 to 256 in whole numbers: the panel's starting value 29 gives
    // 32 + 6496 / 100 = 96, the same as the initial iconSide_. Values outside the range are
    // clamped first.
    iconSide_ = 32 + std::clamp(value, 0, 100) * 224 / 100;
    // The cell size comes from sizeHint, which reads iconSide_, so a repaint alone would leave the
    // old grid in place.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// ---- Background -----------------------------------------------------------------------------------

MyContentView::MyContentView(QWidget* parent) : QWidget(parent) {
    setObjectName("MyContentView");
}

void MyContentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal x = width() / 2.0;
    // The end points follow the current height, so the gradient is made anew at each paint and
    // spans the widget after a resize.
    QLinearGradient g(QPointF(x, height()), QPointF(x, 0));
    g.setColorAt(0, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    g.setColorAt(1, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    p.fillRect(rect(), g);
}

// ---- Panel ----------------------------------------------------------------------------------------

RoboStepPanel::RoboStepPanel(RoboStepTable& table, QWidget* parent) : QWidget(parent), table_(table) {
    setObjectName("RoboStepPanel");
    model_ = new RoboStepModel(table_, this);

    stepTableView_ = new QTableView(this);
    stepTableView_->setObjectName("stepTableView");
    stepTableView_->setModel(model_);
    stepTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    stepTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    stepTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stepTableView_->verticalHeader()->hide();
    stepTableView_->horizontalHeader()->setStretchLastSection(true);

    imageBrowser_ = new ImageBrowserView(this);
    imageBrowser_->setModel(model_);

    zoomSlider_ = new QSlider(Qt::Horizontal, this);
    zoomSlider_->setObjectName("zoomSlider");
    zoomSlider_->setRange(0, 100);
    zoomSlider_->setValue(29);
    // The slider's signal is not connected yet, so its first value is passed on by hand.
    imageBrowser_->setZoomValue(zoomSlider_->value());

    auto* browserColumn = new QVBoxLayout;
    browserColumn->addWidget(imageBrowser_, 1);
    browserColumn->addWidget(zoomSlider_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(stepTableView_, 1);
    row->addLayout(browserColumn, 2);

    imageBrowser_->removeItemsAtIndexes = [this](std::vector<int> rows) {
        table_.removeRows(std::move(rows));
    };
    connect(zoomSlider_, &QSlider::valueChanged, this, [this] { zoomSliderDidChange(zoomSlider_); });
    connect(stepTableView_, &QAbstractItemView::doubleClicked, this, [this] { table_.doubleaction(); });
    connect(imageBrowser_, &QAbstractItemView::doubleClicked, this, [this] {
        if (!mirroring_) table_.doubleaction();
    });
    // Setting a model gives a view a new selection model, so these connections must come after the
    // setModel calls. Another setModel later would need them made again.
    connect(stepTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(imageBrowser_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { imageBrowserSelectionDidChange(); });
    // Registering waits until both views exist, because the calls the table can make on a
    // RoboStepView use them. The reload then fills in the present rows and selection.
    table_.addView(this);
    reloadData();
}

RoboStepPanel::~RoboStepPanel() {
    table_.removeView(this);
}

void RoboStepPanel::zoomSliderDidChange(QSlider* slider) {
    imageBrowser_->setZoomValue(slider->value());
}

void RoboStepPanel::reloadData() {
    mirroring_ = true;
    model_->reload();
    mirroring_ = false;
    // The reset has cleared the selection in both views, so it is taken again from the step table.
    // This follows the lowering of mirroring_ because showSelection raises and lowers the flag
    // itself.
    showSelection(table_.selection());
}

void RoboStepPanel::showSelection(const std::vector<int>& rows) {
    mirroring_ = true;
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(stepTableView_), static_cast<QAbstractItemView*>(imageBrowser_)}) {
        // The browser shows the first column only; the table selects whole rows.
        const int last = v == stepTableView_ ? model_->columnCount() - 1 : 0;
        QItemSelection s;
        // The table needs each row selected across all columns, since selectedRows leaves out
        // partly selected rows. The browser gets column 0 alone, so that its selectedIndexes names
        // each row once.
        for (int r : rows) s.select(model_->index(r, 0), model_->index(r, last));
        v->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
        // Only the first row given is scrolled to; an empty list clears the selection and leaves
        // the scroll position alone.
        if (!rows.empty()) v->scrollTo(model_->index(rows.front(), 0));
    }
    mirroring_ = false;
}

void RoboStepPanel::scrollToRow(int row) {
    // A row outside the model is ignored. Only the table scrolls here, not the browser.
    if (row < 0 || row >= model_->rowCount()) return;
    stepTableView_->scrollTo(model_->index(row, 0));
    stepTableView_->viewport()->update();
}

void RoboStepPanel::tableViewSelectionDidChange() {
    // Without this check, a selection set by showSelection would be written back to the step table
    // as if the user had made it.
    if (mirroring_) return;
    std::vector<int> rows;
    for (const QModelIndex& i : stepTableView_->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection is stored before doubleaction is called, as that call is not told which row is
    // meant.
    table_.setSelection(rows);
    if ((QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0) table_.doubleaction();
}

void RoboStepPanel::imageBrowserSelectionDidChange() {
    if (mirroring_) return;
    std::vector<int> rows;
    for (const QModelIndex& i : imageBrowser_->selectionModel()->selectedIndexes()) rows.push_back(i.row());
    // Selected indexes come in no fixed row order, so they are sorted to make the first one the
    // topmost: 5, 2, 7 becomes 2, 5, 7, and only row 2 is passed on.
    std::sort(rows.begin(), rows.end());
    // The table follows the browser's first selected cell.
    if (rows.size() > 1) rows.resize(1);
    // An empty list is passed on too, so clearing the browser's selection clears the shared one.
    table_.setSelection(rows);
}

} // namespace q7n::globalview
