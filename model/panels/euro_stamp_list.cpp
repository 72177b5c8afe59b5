// The stamp list panel over the rows and mode of stamp_list_rows.h.
#include "model/panels/euro_stamp_list.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "editor/tools/edit/stamp_palette_list.h"
#include "files/variation_menu.h"
#include "imaging/formats/argb_images.h"
#include "inspection/board_listeners.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/dialog_items.h"
#include "ui/panels/my_ditl.h"
#include "ui/qt_images.h"

Q7N_HOOK_BAG(q7n::panels::EuroStampListHooks)

namespace q7n::panels {

namespace {

// Period of the timer that follows the selected object and moves the panel aside, so both react
// within about a tenth of a second.
constexpr int kTrackingMillis = 100;
// Place of the one-byte "Slide aside" preference. Zero turns the sliding off.
constexpr std::size_t kPrefSlideAside = 914;
constexpr std::size_t kPrefPackFollowOption = 1826; // bit 1
// Stored in each control's "tag" property and switched on in myAction(). kListSearch sits on the
// line edit, so listButton(), which looks through buttons only, does not find it.
enum ListTag {
    kListClose = 1,
    kListClose2 = 2,
    kListSlideAside = 3,
    kListDisabled = 4,
    kListImport = 5,
    kListOnlySelected = 6,
    kListDelete = 7,
    kListRecent = 8,
    kListSearch = 9,
};
// Indexed by column together with kListColumnTitles, so both arrays need kColumnCount entries in
// the order of the kCol constants.
const char* const kListColumnIds[] = {"TYPE", "TTL", "NG", "image", "name_cell"};
const char* const kListColumnTitles[] = {"TYPE", "TTL", "NG", "PICT.", "Name"};

// Null until Open_EuroStampList() first makes the panel. The free functions at the end test for
// that and do nothing before then.
EuroStampList* gEuroStampList = nullptr;

// Searches nested children too and returns null when no button has the tag, so callers test the
// result.
QAbstractButton* listButton(QWidget* w, int tag) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (q7n::ui::tagOf(b) == tag) return b;
    return nullptr;
}

QColor listCalibrated(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// A file that cannot be loaded leaves a null image, which draws as an empty cell.
QImage listImage(const char* name) {
    QImage image;
    image.load(QString::fromStdString((q7n::res::folder() / name).string()));
    return image;
}

// The stamp's first picture as an image, unturned; a null image when it cannot be drawn.
QImage stampOwnImage(OBJ** stamp) {
    return q7n::ui::qImageOfNSImage(Pic2NSImage_Angle(q7n::obj::picSlot(stamp, 0), 0.0f));
}

constexpr int kSlideBackMillis = 200;

bool isArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// A modifier pressed alone is no key: it only changes the others.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_CapsLock;
}

} // namespace

EuroStampList* euroStampList() {
    return gEuroStampList;
}

// Qt takes Tab and Backtab for moving the focus before keyPressEvent() is reached. They are passed
// on here, and returning true keeps the focus in the table.
bool EuroStampListView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableWidget::event(event);
}

// Shares the keyboard with the main window: plain arrows move the selection here, other keys go to
// the main window and are accepted so that they stop there, and modifiers pressed alone stay with
// the table.
void EuroStampListView::keyPressEvent(QKeyEvent* event) {
    auto& hooks = q7n::hooks::Hooks<EuroStampListHooks>::get();
    if (isModifierKey(event->key())) return QTableWidget::keyPressEvent(event);
    if (!isArrowKey(event->key())) {
        hooks.keyDownMainWin(event);
        event->accept();
        return;
    }
    // A Command-arrow is the main window's too, and still moves the selection here.
    if (event->modifiers() & Qt::ControlModifier) hooks.keyDownMainWin(event);
    QTableWidget::keyPressEvent(event);
}

// Builds the controls first and connects them afterwards, because the loop over findChildren()
// reaches only buttons that already exist. The rows are not filled here but in setUp(), and the
// timer is made but not started.
EuroStampList::EuroStampList(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("EuroStampList"));
    setWindowTitle(QStringLiteral("Stamp List"));
    auto* layout = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    searchField_ = new QLineEdit(this);
    searchField_->setProperty("tag", int(kListSearch));
    auto* recent = new QPushButton(QStringLiteral("Recent"), this);
    recent->setProperty("tag", int(kListRecent));
    searchRow->addWidget(searchField_);
    searchRow->addWidget(recent);
    layout->addLayout(searchRow);

    table_ = new EuroStampListView(0, kColumnCount, this);
    for (int c = 0; c < kColumnCount; ++c) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(kListColumnTitles[c]));
        header->setData(Qt::UserRole, QString::fromUtf8(kListColumnIds[c]));
        table_->setHorizontalHeaderItem(c, header);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    auto* slide = new QCheckBox(QStringLiteral("Slide aside"), this);
    slide->setProperty("tag", int(kListSlideAside));
    buttons->addWidget(slide);
    const std::pair<const char*, int> made[] = {{"Only selected", kListOnlySelected},
                                                {"Import", kListImport},
                                                {"Delete", kListDelete},
                                                {"Info", kListDisabled},
                                                {"Close", kListClose}};
    for (const auto& [title, tag] : made) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        // A checkable button flips its state before clicked is sent, so myAction() reads the state
        // the user has just asked for.
        if (tag == kListOnlySelected) b->setCheckable(true);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        connect(b, &QAbstractButton::clicked, this, [this, b] { myAction(q7n::ui::tagOf(b)); });
    // Also fires when the program sets the text. The Recent menu relies on this to start a search,
    // while code that only shows a name blocks the field's signals.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { search(text.toStdString()); });
    // popup() returns at once, so the menu has to outlive this call; doubleClicked() keeps it in
    // ngMenu_.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (QMenu* menu = doubleClicked(row, column)) menu->popup(QCursor::pos());
    });
    // Copies the topmost selected row's name into the search field. The field is silenced so that
    // this does not start a search, which would reduce a selection of several rows to one.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = selectedRows();
        if (timer_ && timer_->isActive() && !rows.empty()) {
            const QSignalBlocker quiet(searchField_);
            searchField_->setText(QString::fromStdString(rows_[std::size_t(rows.front())].name));
        }
    });

    timer_ = new QTimer(this);
    timer_->setInterval(kTrackingMillis);
    connect(timer_, &QTimer::timeout, this, [this] { timerLoop(); });

    q7n::ui::MyDITL ditl;
    ditl.name2name(q7n::ui::subviewsOf(this), QStringLiteral("EuroStampList"));
    resize(420, 480);
}

QColor EuroStampList::ngColour(std::size_t row) const {
    return q7n::model::stampRowNgIsRed(rows_[row], ngLimit_) ? QColor(Qt::red) : QColor(Qt::green);
}

void EuroStampList::showRows() {
    static const QImage general = listImage("200_.png");
    static const QImage none = listImage("201_.png");
    const QSignalBlocker quiet(table_);
    table_->setRowCount(int(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& r = rows_[i];
        // setItem() takes ownership of the new item and deletes the one it replaces. The
        // selected-row tint skips the picture and name columns; the name column carries the pack
        // tint instead.
        auto put = [&](int column, const QString& text, const QColor& colour) {
            auto* item = new QTableWidgetItem(text);
            item->setForeground(colour);
            if (column != kColName && column != kColImage && r.sel)
                item->setBackground(listCalibrated(0.9, 0.5, 0.9));
            table_->setItem(int(i), column, item);
            return item;
        };
        put(kColType, QString::fromStdString(r.type), Qt::black);
        put(kColTTL, QString::number(r.ttl), r.ttl == 0 ? QColor(Qt::magenta) : QColor(Qt::blue));
        put(kColNG, QString::number(r.ng), ngColour(i));
        QTableWidgetItem* image = put(kColImage, QString(), Qt::black);
        switch (q7n::model::stampListPicture(r.stamp)) {
        case q7n::model::StampListPicture::General:
            image->setData(Qt::DecorationRole, general);
            break;
        case q7n::model::StampListPicture::None:
            image->setData(Qt::DecorationRole, none);
            break;
        case q7n::model::StampListPicture::Own: {
            // A picture that cannot be drawn shows as having none.
            const QImage own = stampOwnImage(r.stamp);
            image->setData(Qt::DecorationRole, own.isNull() ? none : own);
            break;
        }
        }
        const UInt32 flags = (**r.stamp).flags;
        QTableWidgetItem* name =
            put(kColName, QString::fromStdString(r.name),
                (flags & kObjFlagZoomed) ? listCalibrated(0.75, 0.375, 0) : QColor(Qt::black));
        QFont font(QStringLiteral("Helvetica"), 12);
        // Kinds 5 to 208 ask for the upright face, which wins over the italic of flag bit 17.
        const SInt16 kind = (**r.stamp).kind;
        // For example, with the flag set, kind 4 or 209 is italic, while kinds 5 and 208 stay
        // upright.
        const bool upright = kind >= 5 && kind <= 208;
        font.setItalic((flags & kObjFlag180) != 0 && !upright);
        font.setBold((flags & kObjFlagStampPicLocked) != 0);
        name->setFont(font);
        // Green marks a pack that follows its parents and blue one that does not, the same values
        // doubleClicked() sets when it switches the flag.
        if (r.packFlag == 2) name->setBackground(listCalibrated(0.75, 1.0, 0.75));
        if (r.packFlag == 1) name->setBackground(listCalibrated(0.75, 0.75, 1.0));
    }
}

// Sorted because the selection model promises no order; front() is then the topmost selected row.
std::vector<long> EuroStampList::selectedRows() const {
    std::vector<long> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Starts the list afresh. A chosen NG limit falls back to the default here, which also happens
// after an import or a delete. Rows must be built before showRows() draws them.
void EuroStampList::setUp() {
    ngLimit_ = q7n::model::kStampListDefaultNgLimit;
    if (auto* slide = listButton(this, kListSlideAside))
        slide->setChecked(q7n::prefs::read<UInt8>(kPrefSlideAside) != 0);
    if (auto* disabled = listButton(this, kListDisabled)) disabled->setEnabled(false);
    rows_ = q7n::model::buildStampRows();
    showRows();
    // Makes the followed object the selected one again after the rebuild. With nothing followed,
    // as after closePanel(), gSelObj is left as it is.
    if (followed_) gSelObj = followed_;
    if (!timer_->isActive()) timer_->start();
}

// Fills the rows before showing the window and touches the followed object's stamp last, since
// StampTouch() can only select a row that is already in the table. The frame's size is raised to
// the panel's minimum if it is smaller.
void EuroStampList::open_EuroStampList(const QRect& frame) {
    setUp();
    setGeometry(QRect(frame.topLeft(), frame.size().expandedTo(minimumSize())));
    show();
    raise();
    table_->setFocus();
    gIsEuroOnlyStampMode = 0;
    if (auto* mode = listButton(this, kListOnlySelected)) mode->setChecked(false);
    if (followed_ && (**followed_).stampNo != 0) StampTouch(getShapeObj2((**followed_).stampNo));
}

// Ends the "only selected" mode along with the window, so the board does not stay restricted to a
// few stamps with no panel to undo it. The timer and the followed object are let go even when the
// panel is already hidden.
void EuroStampList::closePanel() {
    if (isVisible()) {
        // The map is redrawn only when at least one stamp was actually reset.
        if (q7n::model::resetOnlyStampShapes() > 0) q7n::model::boardDisplay::updateMap();
        gIsEuroOnlyStampMode = 0;
        rows_.clear();
        table_->setRowCount(0);
        hide();
        q7n::hooks::Hooks<q7n::model::StampListHooks>::get().drawButtons();
        if (gMainCList != nullptr) sendStampPalette(1);
    }
    timer_->stop();
    followed_ = nullptr;
}

// The window's own close box takes the same path as the Close button, so the mode and the timer
// are ended there too.
void EuroStampList::closeEvent(QCloseEvent* event) {
    closePanel();
    event->accept();
}

void EuroStampList::UpdateTTLEuroStampList() {
    q7n::model::recountStampRows(rows_);
    showRows();
}

// The limit changes no totals, but the NG colours depend on it, so the rows are drawn again.
void EuroStampList::setNgLimit(long limit) {
    ngLimit_ = limit;
    UpdateTTLEuroStampList();
}

// Returns the NG limit menu for the caller to show, or null when there is none to show. A double
// click on a pack's type instead switches whether it follows its parents, provided bit 1 of the
// preference allows it.
QMenu* EuroStampList::doubleClicked(int row, int column) {
    if (row < 0 || std::size_t(row) >= rows_.size()) return nullptr;
    auto& r = rows_[std::size_t(row)];
    if (column == kColType && r.packFlag != 0 && (q7n::prefs::read<UInt8>(kPrefPackFollowOption) & 2)) {
        const bool follow = !(getSymbolObjFlag(r.stamp) & 1);
        setPackFollowParents(r.stamp, follow ? 1 : 0);
        // The flag is read back after the change, so the row shows what the pack record holds and
        // not what was asked for.
        const bool now = (getSymbolObjFlag(r.stamp) & 1) != 0;
        r.type = now ? "Pack" : "PACK";
        r.packFlag = now ? 2 : 1;
        showRows();
        return nullptr;
    }
    if (column != kColNG) return nullptr;
    // The menu of the last double click is replaced, so its check mark is set from the current
    // limit. Deleting null on the first use is harmless.
    delete ngMenu_;
    ngMenu_ = new QMenu(this);
    for (int n = 1; n <= 9; ++n) {
        QAction* item = ngMenu_->addAction(QString::asprintf("%d", n));
        item->setData(n);
        item->setCheckable(true);
        item->setChecked(n == ngLimit_);
        connect(item, &QAction::triggered, this, [this, n] { setNgLimit(n); });
    }
    return ngMenu_;
}

// Selects the row found for the name and remembers the name only when one is found, so failed
// searches do not enter the Recent menu. Signals are blocked because the selection handler would
// otherwise overwrite the text being typed.
void EuroStampList::search(const std::string& name) {
    const long row = q7n::model::findStampRow(rows_, name);
    if (row < 0) return;
    {
        const QSignalBlocker quiet(table_);
        table_->selectRow(int(row));
    }
    table_->scrollToItem(table_->item(int(row), kColName));
    q7n::model::rememberSearch(recent_, name);
}

// Looks the stamp up by its name, not its handle, and leaves the selection alone when no row
// matches.
void EuroStampList::StampTouch(OBJ** stamp) {
    if (!stamp) return;
    char name[kStampNameBufferSize] = {};
    getStampNameText(stamp, name);
    const long row = q7n::model::findStampRow(rows_, name);
    if (row < 0) return;
    {
        const QSignalBlocker quiet(table_);
        table_->selectRow(int(row));
    }
    table_->setFocus();
    table_->scrollToItem(table_->item(int(row), kColName));
    // Without this the new text would run search() and put a name the user never typed into the
    // Recent menu.
    const QSignalBlocker quiet(searchField_);
    searchField_->setText(QString::fromUtf8(name));
}

// The argument is the state the button already has after the click. It serves only to put the
// button back when a pack is under edit; otherwise the mode follows the number of stamps shown.
void EuroStampList::switchMode(bool on) {
    auto* button = listButton(this, kListOnlySelected);
    if (followed_ && (**followed_).kind == kKindPACK &&
        ((**followed_).flags204 & kObjFlags204PackUnderEdit)) {
        Str255 text;
        CopyCStringToPascal("While a pack is edited, this operation can't be done.", text);
        doErrorOut2(text);
        if (button) button->setChecked(!on);
        return;
    }
    const long shown = q7n::model::OnlySelectedStamp(rows_, selectedRows());
    // A count of zero or less means the mode is off, whatever the click asked for, and the button
    // is set to agree. setChecked() does not send clicked, so myAction() is not entered again.
    gIsEuroOnlyStampMode = shown > 0 ? 1 : 0;
    if (button) button->setChecked(shown > 0);
    showRows();
}

void EuroStampList::SwitchOnlyStampForEuroStamp() {
    q7n::model::SwitchOnlyStampForEuroStamp(rows_, selectedRows(), followed_);
    showRows();
}

void EuroStampList::myAction(int tag) {
    auto& hooks = q7n::hooks::Hooks<q7n::model::StampListHooks>::get();
    switch (tag) {
    case kListClose:
    case kListClose2:
        closePanel();
        break;
    case kListSlideAside:
        // timerLoop() reads the preference on each tick while the panel is visible, so the change
        // works without further notice.
        if (auto* slide = listButton(this, kListSlideAside))
            q7n::prefs::write<UInt8>(kPrefSlideAside, slide->isChecked() ? 1 : 0);
        break;
    case kListImport:
        if (hooks.openStampFile()) setUp();
        break;
    case kListOnlySelected:
        if (auto* mode = listButton(this, kListOnlySelected)) switchMode(mode->isChecked());
        break;
    // The rows hold stamp handles, so the list is rebuilt after a deletion before it is drawn
    // again.
    case kListDelete:
        hooks.delStamp();
        setUp();
        break;
    case kListRecent: {
        QMenu menu(this);
        for (const auto& name : recent_) menu.addAction(QString::fromStdString(name));
        // Setting the text starts the search through textChanged. Choosing the name already in the
        // field changes nothing and so searches nothing.
        if (QAction* chosen = menu.exec(QCursor::pos())) searchField_->setText(chosen->text());
        break;
    }
    default:
        break;
    }
}

// The timer keeps running while a board's end hides the panel, so hidden ticks are skipped here.
void EuroStampList::timerLoop() {
    if (!isVisible()) return;
    followSelectedObject();
    slideAside();
}

// Acts only when the selected object changes. Touching its stamp on every tick would pull the user
// back from any other row within 100 ms. The new object is remembered even when it has no stamp.
void EuroStampList::followSelectedObject() {
    OBJ** selected = gSelObj;
    if (selected == followed_) return;
    followed_ = selected;
    if (!selected || (**selected).stampNo == 0) return;
    OBJ** stamp = getShapeObj2((**selected).stampNo);
    char name[kStampNameBufferSize] = {};
    if (stamp && getStampNameText(stamp, name) > 0) StampTouch(stamp);
}

// Moves the panel off the main window while the mouse works there, and back onto the screen when
// the mouse enters the panel. Nothing moves while the button is down, so a drag is not disturbed.
void EuroStampList::slideAside() {
    const auto& input = q7n::input::inputState();
    if (q7n::prefs::read<UInt8>(kPrefSlideAside) == 0 || input.button()) return;
    const Point mouse = input.mouse();
    const QPoint at(mouse.h, mouse.v);
    const QRect frame = frameGeometry();
    if (!frame.contains(at)) {
        windowIsSide_ = true;
        if (!gMainWin) return;
        const Rect& main = gMainWin->structure;
        const bool overMain =
            mouse.h >= main.left && mouse.h < main.right && mouse.v >= main.top && mouse.v < main.bottom;
        // Off the main window: the panel's left edge onto the main window's right edge.
        if (overMain && frame.left() < main.right) {
            // A running slide back would go on setting the position and undo this move. With the
            // panel's left edge at 700 and the main window's right edge at 1000, the panel moves
            // 300 to the right.
            if (slideBack_) slideBack_->stop();
            move(frame.topLeft() + QPoint(main.right - frame.left(), 0));
        }
        return;
    }
    // Set only once the mouse has been seen outside the panel, so each entry starts at most one
    // slide.
    if (!windowIsSide_) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect visible = screen->availableGeometry();
    // Computed as x plus width, since QRect::right() gives one less.
    const int screenRight = visible.x() + visible.width(), panelRight = frame.x() + frame.width();
    if (panelRight <= screenRight) return;
    // Back onto the screen, its right edge 1 point inside the screen's.
    if (!slideBack_) slideBack_ = new QPropertyAnimation(this, "pos", this);
    slideBack_->stop();
    slideBack_->setDuration(kSlideBackMillis);
    slideBack_->setStartValue(frame.topLeft());
    // On a screen from 0 to 1440, a panel 420 wide ends at x = 1440 - 1 - 420 = 1019, its right
    // edge at 1439. The height on the screen stays the same.
    slideBack_->setEndValue(QPoint(screenRight - 1 - frame.width(), frame.y()));
    slideBack_->start();
    windowIsSide_ = false;
}

} // namespace q7n::panels

namespace {

// The list follows the board from the day it is first opened: it steps aside while a board ends
// and comes back with the board's totals, and its totals follow the results cleared.
class StampListBoardListener final : public q7n::inspection::BoardListener {
public:
    // Hides without closing: the rows, the timer and the "only selected" mode survive until the
    // board's totals are up.
    void boardEnding() override { ShowHideEuroStampListp_mm(0); }
    // The totals are recounted before the panel is shown, so it does not come back with the old
    // numbers.
    void boardTotalsUp() override {
        UpdateTTLEuroStampList_mm();
        ShowHideEuroStampListp_mm(1);
    }
    void resultsClearing() override { UpdateTTLEuroStampList_mm(); }
};

} // namespace

// Makes the panel on the first call and reuses it afterwards. Returns 0 when there is no Qt
// application yet, because no widget can be made without one, and 1 once the panel is open.
long Open_EuroStampList(const QRect& frame) {
    using q7n::panels::EuroStampList;
    if (!q7n::panels::gEuroStampList) {
        if (!QGuiApplication::instance()) return 0;
        // Kept until the process ends, like every panel of the application, and so is its
        // listening to the boards.
        q7n::panels::gEuroStampList = new EuroStampList();
        // Static because it is registered by address and must outlive this call. Standing inside
        // the creation branch, it is registered only once.
        static StampListBoardListener listener;
        q7n::inspection::listenToBoards(&listener);
    }
    q7n::panels::gEuroStampList->open_EuroStampList(frame);
    return 1;
}

void CloseEuroStampList_mm() {
    if (auto* list = q7n::panels::euroStampList()) list->closePanel();
}

// A list whose count is zero stays hidden even when showing is asked for, so a board's end does
// not bring up an empty panel.
void ShowHideEuroStampListp_mm(unsigned char show) {
    auto* list = q7n::panels::euroStampList();
    if (!list) return;
    if (!show) {
        list->hide();
    } else if (list->hasCount() > 0) {
        list->show();
        list->raise();
    }
}

void StampTouchEuroStampList_mm(OBJ** stamp) {
    if (auto* list = q7n::panels::euroStampList()) list->StampTouch(stamp);
}

void SwitchOnlyStampForEuroStamp_mm() {
    if (auto* list = q7n::panels::euroStampList()) list->SwitchOnlyStampForEuroStamp();
}

// Returns 0 only when the panel has never been made; an existing list with nothing to count still
// gives 1.
long UpdateTTLEuroStampList_mm() {
    auto* list = q7n::panels::euroStampList();
    if (!list) return 0;
    if (list->hasCount() > 0) list->UpdateTTLEuroStampList();
    return 1;
}
