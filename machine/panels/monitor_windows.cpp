// Invariants: gSerial_Monitor and gMarker_Monitor point at the table of an open window of their
// kind, and at nothing once it closed.
#include "machine/panels/monitor_windows.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "inspection/markers/marker_picture.h"
#include "inspection/view_zoom.h"
#include "machine/machine_hooks.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::machine {

namespace {

constexpr int kMonitorWidth = 240;
constexpr int kMonitorHeight = 360;
constexpr int kMonitorLeft = 25;
// The first panel is moved to x 25 and y 445 - 360 = 85.
constexpr int kMonitorBelowTop = 445;
constexpr int kMonitorMaxWidth = 480;
constexpr int kMonitorCascade = 20;
constexpr int kMonitorExtraWidth = 35;
constexpr int kMonitorTimerMillis = 100;
constexpr int kMonitorRowHeight = 17;
constexpr int kMarkerRowHeight = 60;

// Holds the panels in creation order without owning them. The constructor adds a panel and the
// destructor removes it, so the last entry can be used to place the next one.
std::vector<MonitorWindow*> gTablePanels;
// This pointer and the one below own nothing. Each is set together with its global table pointer
// when a monitor opens, and forgetMonitor clears the pair together.
MonitorWindow* gSerialWindow = nullptr;
MonitorWindow* gMarkerWindow = nullptr;

// Copies row by row from a row-major pixel array, which must hold at least width times height
// values. In a picture 60 wide, the pixel at x 3, y 2 comes from index 2 * 60 + 3 = 123.
QImage imageOf(const MonitorPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x)
            line[x] = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
    }
    return image;
}

} // namespace

MonitorWindow::MonitorWindow(std::unique_ptr<My_TableView> table, bool timer)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), table_(std::move(table)) {
    // Qt deletes the window after it closes, so the functions that create one with new never
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Table window");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableWidget(0, 0, this);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setShowGrid(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    view_->setPalette(palette);
    layout->addWidget(view_);
    resize(kMonitorWidth, kMonitorHeight);
    setMinimumSize(kMonitorWidth, kMonitorHeight);
    // The serial monitor gets no width limit. For other tables the limit is only a start:
    // open_My_TableView raises it when the columns need more.
    if (dynamic_cast<Serial_Monitor*>(table_.get()) == nullptr) setMaximumWidth(kMonitorMaxWidth);
    if (timer) {
        timer_ = new QTimer(this);
        timer_->setInterval(kMonitorTimerMillis);
        connect(timer_, &QTimer::timeout, this, [this] { timerLoop(); });
    }
    // The table reports a changed row through this callback, which captures the window. The
    // destructor therefore has to clear it.
    table_->changed = [this](std::size_t row) { showRow(row); };
    QPoint at(kMonitorLeft, kMonitorBelowTop - kMonitorHeight);
    // Read before this panel joins the list, so back() is the previous panel. If that one still
    // stands at (25, 85), this one goes to (45, 105); if it was dragged, the new panel follows it.
    if (!gTablePanels.empty()) at = gTablePanels.back()->pos() + QPoint(kMonitorCascade, kMonitorCascade);
    move(at);
    gTablePanels.push_back(this);
}

MonitorWindow::~MonitorWindow() {
    gTablePanels.erase(std::remove(gTablePanels.begin(), gTablePanels.end(), this), gTablePanels.end());
    // The table still exists here, because members are destroyed only after the destructor's body.
    table_->changed = nullptr;
    forgetMonitor();
}

// A closed or destroyed window is no longer the monitor that collects.
void MonitorWindow::forgetMonitor() {
    // The comparison matters because a closed window may be destroyed after a new monitor has
    // opened; its destructor must not clear the newer window's pointers.
    if (gSerialWindow == this) {
        gSerialWindow = nullptr;
        gSerial_Monitor = nullptr;
    }
    if (gMarkerWindow == this) {
        gMarkerWindow = nullptr;
        gMarker_Monitor = nullptr;
    }
}

void MonitorWindow::open_My_TableView() {
    setWindowTitle(QString::fromUtf8(table_->title()));
    const auto columns = table_->columns();
    view_->setColumnCount(int(columns.size()));
    QFont small = view_->font();
    small.setPointSize(10);
    int total = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(columns[i].identifier));
        header->setFont(small);
        header->setTextAlignment(Qt::AlignCenter);
        view_->setHorizontalHeaderItem(int(i), header);
        view_->setColumnWidth(int(i), columns[i].width);
        total += columns[i].width;
    }
    view_->horizontalHeader()->setMinimumSectionSize(1);
    // One picture column is enough to give all rows the height of 60.
    const bool pictures = std::any_of(columns.begin(), columns.end(),
                                      [](const TableColumn& c) { return c.cellType == kPictureCell; });
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->verticalHeader()->setDefaultSectionSize(pictures ? kMarkerRowHeight : kMonitorRowHeight);
    // The limit has to rise before the resize, which would otherwise be cut to it. Columns adding
    // up to 500 need 535, more than the initial 480.
    if (maximumWidth() < total + kMonitorExtraWidth) setMaximumWidth(total + kMonitorExtraWidth);
    resize(total + kMonitorExtraWidth, height());
    show();
    raise();
    if (timer_) timer_->start();
}

void MonitorWindow::reloadData() {
    view_->setRowCount(int(table_->numberOfRows()));
    const auto columns = table_->columns();
    for (std::size_t row = 0; row < table_->numberOfRows(); ++row)
        for (std::size_t i = 0; i < columns.size(); ++i)
            view_->setItem(
                int(row), int(i),
                new QTableWidgetItem(QString::fromUtf8(table_->objectValue(row, columns[i].identifier))));
    // Rows may have changed places, so a selection kept by index could mark a different record.
    view_->clearSelection();
}

// Call this once per window: each call adds another connection, and two handlers would reverse the
// order twice on one click.
void MonitorWindow::setSortable() {
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setSortIndicatorShown(true);
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto columns = table_->columns();
        if (section < 0 || std::size_t(section) >= columns.size()) return;
        const std::string key = columns[std::size_t(section)].identifier;
        // Compared before sortedBy_ is overwritten. Clicking A, A, B sorts A ascending, A
        // descending, then B ascending.
        ascending_ = key == sortedBy_ ? !ascending_ : true;
        sortedBy_ = key;
        table_->sortRows(key, ascending_);
        view_->horizontalHeader()->setSortIndicator(section,
                                                    ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
        // sortRows reorders the table's own rows, so the view's cells must be filled again.
        reloadData();
    });
}

// Runs from the table's callback, so the row must already be in objArray. Row 5 in a view of 5
// rows grows it to 6; a row already shown has its cells replaced.
void MonitorWindow::showRow(std::size_t row) {
    const int r = int(row);
    if (view_->rowCount() <= r) view_->setRowCount(r + 1);
    const auto columns = table_->columns();
    const MonitorRow& shown = table_->objArray()[row];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* item = new QTableWidgetItem();
        if (columns[i].cellType == kPictureCell) {
            // A picture without width leaves the cell empty.
            if (shown.picture.width > 0)
                item->setData(Qt::DecorationRole, QPixmap::fromImage(imageOf(shown.picture)));
        } else {
            item->setText(QString::fromUtf8(table_->objectValue(row, columns[i].identifier)));
        }
        view_->setItem(r, int(i), item);
    }
    view_->selectRow(r);
    view_->scrollToItem(view_->item(r, 0));
}

// Polls for activation, so cursor use follows a change of active window at the next tick, about
// 100 ms later at most.
void MonitorWindow::timerLoop() {
    if (!isVisible()) return;
    setCursorUse(isActiveWindow() ? 1 : 0);
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
    // Stopped before cursor use is reset, since the timer's pass is what sets it to 1.
    if (timer_) timer_->stop();
    setCursorUse(0);
    // Done here as well as in the destructor, because deletion comes later and an open request in
    // between would still find the old monitor.
    forgetMonitor();
    QWidget::closeEvent(event);
}

MonitorWindow* serialMonitorWindow() {
    return gSerialWindow;
}

MonitorWindow* markerMonitorWindow() {
    return gMarkerWindow;
}

void registerMonitorWindows() {
    auto& serial = hooks::Hooks<SerialMonitorHooks>::get();
    serial.open = [] { return ::Open_Serial_Monitor(); };
    serial.serialMonitorExists = [] { return gSerial_Monitor != nullptr; };
    q7n::markers::markerSearchHooks().AddDatas_Marker_Monitor = [](GWorldPtr world, Rect area, Point centre,
                                                                   short type) {
        ::AddDatas_Marker_Monitor(world, area, centre, type);
    };
}

} // namespace q7n::machine

using namespace q7n::machine;

bool Open_Serial_Monitor() {
    if (gSerial_Monitor != nullptr) return true;
    auto table = std::make_unique<Serial_Monitor>();
    // The raw pointer is taken before the move empties the unique_ptr; the window owns the table
    // from then on.
    Serial_Monitor* monitor = table.get();
    auto* window = new MonitorWindow(std::move(table), false);
    gSerialWindow = window;
    gSerial_Monitor = monitor;
    window->open_My_TableView();
    return true;
}

void Open_Marker_Monitor() {
    if (gMarkerWindow != nullptr) {
        gMarkerWindow->raise();
        return;
    }
    auto table = std::make_unique<Marker_Monitor>();
    Marker_Monitor* monitor = table.get();
    auto* window = new MonitorWindow(std::move(table), true);
    gMarkerWindow = window;
    gMarker_Monitor = monitor;
    window->open_My_TableView();
}

// Registers no global, so each call makes another window. The returned pointer is valid only until
// that window closes.
MonitorWindow* Open_My_TableView() {
    auto* window =
        new MonitorWindow(std::make_unique<My_TableView>(kSerialMonitorColumns, "Serial Monitor"), true);
    window->open_My_TableView();
    return window;
}

void AddDatas_Marker_Monitor(GWorldPtr world, Rect area, Point centre, short type) {
    // A null world acts as a toggle: one call opens the monitor, the next closes it.
    if (world == nullptr) {
        if (gMarkerWindow != nullptr)
            gMarkerWindow->close();
        else
            Open_Marker_Monitor();
        return;
    }
    // Data arriving while no marker monitor is open is dropped.
    if (gMarker_Monitor == nullptr) return;
    gMarker_Monitor->AddDatas_Marker_Monitor(world, area, centre, type,
                                             q7n::inspection::viewZoomState().tvRect);
}
