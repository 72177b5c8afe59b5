/*
 * Shows the steps of a numeric::ImageDebug list as a table of numbers above a picture of its
 * stacked layers, and lets the user edit them. The list holds the data: cell edits and the row
 * selection are written straight into it, and the buttons are passed on to it by tag. In return
 * its observer calls showList, which refills the table from the list and repaints the picture.
 * While that refill runs, showing_ keeps the table's own signals from being taken for the user's
 * edits. registerImageDebugWindow has to run first, as it gives the list's hooks their window and
 * file choosers.
 */
#include "ui/panels/image_debug_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <sstream>

#include "platform/system/user_defaults.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/window_frames.h"

namespace q7n::panels {

namespace {

// The integer flag picks the parser in tableEdited: "1.5" is refused in an integer column and
// accepted in the others.
struct Column {
    const char* key;
    bool integer;
};

// The keys the table shows and edits, in column order.
constexpr std::array<Column, 9> kColumns{{
    {numeric::kDebugKeyFilterItem, true},
    {numeric::kDebugKeyGrayscale, true},
    {numeric::kDebugKeyBinaryMin, true},
    {numeric::kDebugKeyErosionKernel, true},
    {numeric::kDebugKeyDilationKernel, true},
    {numeric::kDebugKeyLabelShortMin, false},
    {numeric::kDebugKeyLabelLongMin, false},
    {numeric::kDebugKeyTime, false},
    {numeric::kDebugKeyAlpha, false},
}};

// The window made last. A closing window clears this only when it is still the one named here, so
// an older window cannot unset a newer one.
ImageDebugWindow* gCurrentWindow = nullptr;

// The user-defaults key that keeps the window's frame between runs.
constexpr const char* kFrameName = "ImageDebugWindow_AutoSave";

// The picture's colour; its alpha byte is not shown (the item's alpha is the opacity).
QImage toQImage(const numeric::DebugPicture& picture) {
    QImage image(int(picture.width), int(picture.height), QImage::Format_RGB32);
    for (std::size_t y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        // A pixel is four bytes with alpha first, so red, green and blue are p[1] to p[3]. Each
        // row is located by rowBytes() rather than by running on from the row before, which keeps
        // any padding out of the picture.
        const UInt8* p = picture.pixels.data() + y * picture.rowBytes();
        for (std::size_t x = 0; x < picture.width; ++x, p += 4) line[x] = qRgb(p[1], p[2], p[3]);
    }
    return image;
}

// Cancelling gives nullopt. When saving, a name typed without an ending gets one: "steps" becomes
// "steps.plist".
std::optional<std::filesystem::path> choosePlist(bool save) {
    QFileDialog dialog(ImageDebugWindow::current());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog.setNameFilter("Property lists (*.plist)");
        dialog.setDefaultSuffix("plist");
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

} // namespace

// The smaller of the two ratios is used, so the whole picture fits and keeps its proportions;
// small pictures are enlarged. A size of 400 x 200 in bounds of 200 x 150 has ratios 0.5 and 0.75,
// becomes 200 x 100 and starts 25 below the top. An empty size or empty bounds give an empty
// rectangle, which also avoids dividing by zero.
QRectF imageDebugFitRect(QSizeF size, QRectF bounds) {
    if (size.width() <= 0 || size.height() <= 0 || bounds.isEmpty()) return QRectF();
    const double scale = std::min(bounds.width() / size.width(), bounds.height() / size.height());
    const QSizeF fitted = size * scale;
    return QRectF(bounds.center().x() - fitted.width() / 2, bounds.center().y() - fitted.height() / 2,
                  fitted.width(), fitted.height());
}

ImageDebugView::ImageDebugView(numeric::ImageDebug& list, QWidget* parent) : QWidget(parent), list_(list) {
    setMinimumSize(200, 150);
}

void ImageDebugView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    bool first = true;
    // Layers are painted in the list's order, later ones over earlier ones. Each is fitted by its
    // own size, so pictures of different proportions share only their centre.
    for (const auto& layer : list_.drawLayers()) {
        const QImage image = toQImage(*layer.picture);
        painter.setCompositionMode(first ? QPainter::CompositionMode_Source
                                         : QPainter::CompositionMode_SourceOver);
        painter.setOpacity(layer.opacity);
        painter.drawImage(imageDebugFitRect(QSizeF(image.size()), QRectF(rect())), image);
        first = false;
    }
}

ImageDebugWindow::ImageDebugWindow(numeric::ImageDebug& list, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), list_(list) {
    setObjectName("ImageDebugWindow_AutoSave");
    setWindowTitle("ImageDebug");
    // Closing also deletes the window, which is why the hook that opens it keeps no pointer.
    setAttribute(Qt::WA_DeleteOnClose);

    table_ = new QTableWidget(0, int(kColumns.size()), this);
    QStringList headers;
    for (const Column& c : kColumns) headers << c.key;
    table_->setHorizontalHeaderLabels(headers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_ = new ImageDebugView(list_, this);

    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> kButtons[] = {{1, "Remove"}, {2, "Move"},  {3, "Add"},
                                                    {4, "Test"},   {10, "Read"}, {11, "Save"}};
    for (const auto& [tag, title] : kButtons) {
        auto* button = new QPushButton(title, this);
        button->setProperty("tag", tag);
        // The option key is read at the moment of the click and handed on, so runAction itself
        // does not depend on the keyboard.
        connect(button, &QPushButton::clicked, this,
                [this, tag = tag] { runAction(tag, checkKey(kKeyMaskOption) != 0); });
        buttons->addWidget(button);
    }
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addLayout(buttons);

    connect(table_, &QTableWidget::cellChanged, this, &ImageDebugWindow::tableEdited);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ImageDebugWindow::tableSelectionChanged);
    list_.setObserver([this] { showList(); });
    gCurrentWindow = this;
    restoreFrame();
    showList();
}

void ImageDebugWindow::restoreFrame() {
    ui::restoreWindowFrame(*this, kFrameName);
}

void ImageDebugWindow::saveFrame() const {
    ui::saveWindowFrame(*this, kFrameName);
}

// Covers a window destroyed without a close event.
ImageDebugWindow::~ImageDebugWindow() {
    if (gCurrentWindow == this) gCurrentWindow = nullptr;
}

ImageDebugWindow* ImageDebugWindow::current() {
    return gCurrentWindow;
}

void ImageDebugWindow::runAction(int tag, bool optionKey) {
    // The bench reads the steps as the table shows them: an open cell editor is committed first.
    if (tag == 4) table_->setCurrentIndex(QModelIndex());
    list_.myAction(tag, optionKey);
}

void ImageDebugWindow::showList() {
    // Set until the selection has been restored. Otherwise each setText would come back as an
    // edit, and clearSelection would empty the list's selection before it is read below.
    showing_ = true;
    const auto& items = list_.items();
    table_->setRowCount(int(items.size()));
    for (std::size_t row = 0; row < items.size(); ++row) {
        for (std::size_t col = 0; col < kColumns.size(); ++col) {
            const auto it = items[row].keys.find(kColumns[col].key);
            QString text;
            // A missing key and a value that is no number both show as an empty cell.
            if (it != items[row].keys.end()) {
                if (auto n = it->second.number()) text = QString::number(*n);
            }
            auto* cell = table_->item(int(row), int(col));
            // Cells are made once and reused; only rows that are new to the table lack them.
            if (!cell) {
                cell = new QTableWidgetItem;
                table_->setItem(int(row), int(col), cell);
            }
            cell->setText(text);
        }
    }
    table_->clearSelection();
    for (std::size_t row : list_.selection()) {
        // Select adds to what is selected, so several rows can be marked one after another, and
        // Rows extends each from column 0 over the full width.
        table_->selectionModel()->select(table_->model()->index(int(row), 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    showing_ = false;
    view_->update();
}

void ImageDebugWindow::tableEdited(int row, int column) {
    // Besides the refill's own signals this drops a row or column that the list or kColumns does
    // not have, before either is indexed.
    if (showing_ || row < 0 || column < 0 || std::size_t(row) >= list_.items().size() ||
        std::size_t(column) >= kColumns.size()) {
        return;
    }
    const Column& c = kColumns[std::size_t(column)];
    auto& keys = list_.items()[std::size_t(row)].keys;
    bool ok = false;
    const QString text = table_->item(row, column)->text();
    if (c.integer) {
        const int v = text.toInt(&ok);
        // The number is stored under the column's key, which is created if the item had none.
        if (ok) keys[c.key] = plist::Value(v);
    } else {
        const double v = text.toDouble(&ok);
        if (ok) keys[c.key] = plist::Value(v);
    }
    // Text that is no number leaves the value as it was.
    if (!ok) showList();
}

// Hands the list the complete new selection, not the difference. selectedRows gives one index for
// each fully selected row, so no row appears twice.
void ImageDebugWindow::tableSelectionChanged() {
    if (showing_) return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(std::size_t(index.row()));
    list_.setSelection(std::move(rows));
}

void ImageDebugWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The frame is saved here, while the window still has its place on the screen.
    saveFrame();
    if (gCurrentWindow == this) gCurrentWindow = nullptr;
    // Closing the window ends the shared list only if that is the list shown; a window on another
    // list leaves it alone. hasShared is asked first, so defaultObject is not called when there is
    // no shared list.
    if (numeric::ImageDebug::hasShared() && &numeric::ImageDebug::defaultObject() == &list_) {
        numeric::ImageDebug::closeShared();
    }
}

// Connects the list's code to this window through function hooks, so that code can open the window
// or ask for a file without naming any widget. Calling it again just sets the same three hooks
// anew.
void registerImageDebugWindow() {
    auto& hooks = numeric::imageDebugHooks();
    hooks.openWindow = [](numeric::ImageDebug& list) {
        auto* window = new ImageDebugWindow(list);
        window->show();
        window->raise();
    };
    hooks.chooseParamToRead = [] { return choosePlist(false); };
    hooks.chooseParamToSave = [] { return choosePlist(true); };
}

} // namespace q7n::panels
