/*
 * Shows the recently used programs in a modal table window, lets the operator change them and
 * writes the result back on closing. The window's rows_ holds the data and the table model refers
 * to it, so code that replaces or erases rows must reset the model afterwards. Opening reads
 * preferences and list, starts the barcode timer and then repeats modal runs until the window is
 * closed. Cell handlers and the close box act on the run through end(). Edits stay in rows_ until
 * the close box has writePreferences store them.
 */
#include "app/recent_file_window.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/main_image_views.h"
#include "app/main_my_view.h"
#include "app/main_window_functions.h"
#include "app/unbuilt_port.h"
#include "files/recent_files.h"
#include "inspection/run/service_tools_port.h"
#include "machine/barcode_reader.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/sound.h"
#include "ui/panels/modal_window.h"

namespace q7n::app {

namespace {

constexpr int kRecentWindowIdleMillis = 100;
constexpr int kBarcodePollMillis = 500;
constexpr int kNoteEditorWidth = 320;
constexpr int kNoteEditorHeight = 240;
// Customer-display bits: the display shows the program's note, and centred.
constexpr SInt32 kCustomerDisplayOn = 0x1;
constexpr SInt32 kCustomerDisplayCentred = 0x2;
// Barcode setting bits: a reader, the keyboard reader (with the first), the beep on a read.
constexpr SInt32 kBarcodeReader = 0x1;
constexpr SInt32 kBarcodeKeyboard = 0x8;
constexpr SInt32 kBarcodeBeep = 0x40;

// The localised text of key in the main table, empty when it has none.
QString recentWindowText(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(""));
}

// True only when the reader bit is set and the keyboard bit is clear: 0x41 answers true, 0x09
// false.
bool serialReaderInUse() {
    const SInt32 bits = prefs::read<SInt32>(kPrefBarcodePort);
    return (bits & kBarcodeReader) != 0 && (bits & kBarcodeKeyboard) == 0;
}

// The lot column's editor carries the lot rule; the number is a single line.
class RecentLotDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* line = new QLineEdit(parent);
        // The validator belongs to this one editor, so each edit starts with a fresh longest_ and
        // inherits no allowance from the previous cell.
        line->setValidator(new lot30LengthFormatter(line));
        return line;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        const QString lot = index.data(Qt::EditRole).toString();
        if (auto* rule = dynamic_cast<lot30LengthFormatter*>(const_cast<QValidator*>(line->validator())))
            rule->startFrom(lot);
        // The rule must know the starting length first: setText runs the validator, and an
        // overlong lot would be judged Invalid and beep as the editor opens.
        line->setText(lot);
    }
};

} // namespace

// The rows of the window as the table shows them; number and lot are edited in place.
class RecentFileTable : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, so the vector must outlive the table; the window declares
    // rows_ before model_, so the model is destroyed first.
    explicit RecentFileTable(std::vector<RecentFileRow>& rows) : rows_(rows) {}

    // The owner has already changed rows_ when it calls this, so nothing stands between begin and
    // end. The reset makes the view fetch everything again and drops its selection, current cell
    // and open editor.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : FileUsedRecently::kColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= rows_.size()) return {};
        const RecentFileRow& row = rows_[std::size_t(index.row())];
        if (role == Qt::ToolTipRole)
            return index.column() == FileUsedRecently::kNameColumn ? QString::fromStdString(row.fullPath)
                                                                   : QVariant();
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        switch (index.column()) {
        case FileUsedRecently::kNameColumn:
            return QString::fromStdString(row.name);
        case FileUsedRecently::kNumberColumn:
            return QString::fromStdString(row.number);
        case FileUsedRecently::kDateColumn:
            return QString::fromStdString(row.dateTime());
        case FileUsedRecently::kLotColumn:
            return QString::fromStdString(row.lot);
        case FileUsedRecently::kNoteColumn:
            return QString::fromStdString(row.note());
        default:
            return {};
        }
    }
    // Writes an edited cell into rows_. The number takes whatever text comes; a lot must also pass
    // lotFitsRecord, apart from the editor's validator, which lets an overlong lot stand in the
    // field as Intermediate. False leaves the row as it was.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !index.isValid() || std::size_t(index.row()) >= rows_.size())
            return false;
        RecentFileRow& row = rows_[std::size_t(index.row())];
        const std::string text = value.toString().toStdString();
        if (index.column() == FileUsedRecently::kNumberColumn)
            row.number = text;
        else if (index.column() == FileUsedRecently::kLotColumn && lotFitsRecord(text))
            row.lot = text;
        else
            return false;
        dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == FileUsedRecently::kNumberColumn ||
            index.column() == FileUsedRecently::kLotColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const keys[] = {"name", "number", "date_time", "lot", "note"};
        // The keys follow the order of Column, so a new column needs its key at the same position;
        // a section outside 0 to kColumnCount - 1 gives no header.
        return section >= 0 && section < FileUsedRecently::kColumnCount ? recentWindowText(keys[section])
                                                                        : QVariant();
    }

private:
    std::vector<RecentFileRow>& rows_;
};

// The length of a lot in the current encoding (UTF-8 bytes when the encoding cannot hold it).
static std::size_t recentLotBytes(const QString& lot) {
    const std::string utf8 = lot.toStdString();
    const auto encoded = enc::fromUTF8(utf8, GetCurrentEncoding());
    return encoded ? encoded->size() : utf8.size();
}

// Counts bytes, not characters. longest_ is a ceiling that falls with each shorter overlong text:
// if the limit is L and the lot came with L + 5 bytes, removing one gives L + 4, which is
// Intermediate and lowers the ceiling to L + 4; typing that byte again gives L + 5, which is
// Invalid and beeps.
QValidator::State lot30LengthFormatter::validate(QString& input, int&) const {
    const std::size_t bytes = recentLotBytes(input);
    if (bytes <= kRecentLotBytes) return Acceptable;
    if (bytes <= longest_) {
        longest_ = bytes;
        return Intermediate;
    }
    SysBeep(1);
    return Invalid;
}

// Sets the ceiling that validate compares with: a lot within the limit gets the limit itself, a
// longer one its own length, so it can be shown and shortened instead of refused outright.
void lot30LengthFormatter::startFrom(const QString& lot) {
    longest_ = std::max(kRecentLotBytes, recentLotBytes(lot));
}

EditWindow::EditWindow(QWidget* parent) : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("EditWindow"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(this);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(text_);
    resize(kNoteEditorWidth, kNoteEditorHeight);
}

FileUsedRecently::FileUsedRecently(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      model_(std::make_unique<RecentFileTable>(rows_)) {
    setObjectName(QStringLiteral("FileUsedRecently"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    myButton_ = new ImageButtonView(this);
    myButton_->setFixedSize(32, 32);
    const QList<QAction*> alignments = myButton_->menu()->actions();
    // Item 0 of the button's menu stands for left and item 1 for centred. With fewer than two
    // items, only the segments can change the alignment.
    if (alignments.size() >= 2) {
        alignments[0]->setCheckable(true);
        alignments[1]->setCheckable(true);
        connect(alignments[0], &QAction::triggered, this, [this] { ActionRight(); });
        connect(alignments[1], &QAction::triggered, this, [this] { ActionCentering(); });
    }
    top->addWidget(myButton_);
    auto makeSegment = [this](int selection) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        // showAlignment uses setChecked, which emits neither clicked nor triggered, so bringing
        // the controls in line does not call back into these handlers.
        connect(b, &QToolButton::clicked, this, [this, selection] {
            menuSelection_ = selection;
            showAlignment();
        });
        return b;
    };
    leftSegment_ = makeSegment(0);
    centreSegment_ = makeSegment(1);
    auto* segments = new QButtonGroup(this);
    segments->setExclusive(true);
    segments->addButton(leftSegment_);
    segments->addButton(centreSegment_);
    top->addWidget(leftSegment_);
    top->addWidget(centreSegment_);
    title_ = new QLabel(this);
    top->addWidget(title_, 1);
    mImportExportButton_ = new QToolButton(this);
    mImportExportButton_->setPopupMode(QToolButton::InstantPopup);
    mImportExportButton_->setText(QStringLiteral("Import / Export"));
    auto* commands = new QMenu(mImportExportButton_);
    connect(commands->addAction(QStringLiteral("Import...")), &QAction::triggered, this,
            [this] { choseImportFile(); });
    connect(commands->addAction(QStringLiteral("Export...")), &QAction::triggered, this,
            [this] { choseExportFile(); });
    mImportExportButton_->setMenu(commands);
    top->addWidget(mImportExportButton_);
    layout->addLayout(top);

    myTable_ = new QTableView(this);
    myTable_->setModel(model_.get());
    myTable_->verticalHeader()->hide();
    myTable_->horizontalHeader()->setStretchLastSection(true);
    myTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    myTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    myTable_->setTextElideMode(Qt::ElideRight);
    // Editing starts only from a double-click, which this window judges itself.
    myTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    myTable_->setItemDelegateForColumn(kLotColumn, new RecentLotDelegate(myTable_));
    connect(myTable_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { shouldEdit(index.column(), index.row()); });
    layout->addWidget(myTable_, 1);

    auto* bottom = new QHBoxLayout;
    mSerialBarCodeResult_ = new QLineEdit(this);
    mSerialBarCodeResult_->setReadOnly(true);
    bottom->addWidget(mSerialBarCodeResult_, 1);
    mSpeakerOnOff_ = new QToolButton(this);
    connect(mSpeakerOnOff_, &QToolButton::clicked, this, [this] { ActionSpeakerOnOff(); });
    bottom->addWidget(mSpeakerOnOff_);
    layout->addLayout(bottom);

    timer_ = new QTimer(this);
    timer_->setInterval(kBarcodePollMillis);
    connect(timer_, &QTimer::timeout, this, [this] { timerIdle(); });

    chooseFile = [this](bool forExport) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(QStringLiteral("Text (*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (forExport) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.selectFile(QString::fromUtf8(kRecentExportName));
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    resize(640, 400);
}

FileUsedRecently::~FileUsedRecently() = default;

FileUsedRecently* FileUsedRecently::getSharedController() {
    // Kept until the process ends, as the other shared windows are.
    static FileUsedRecently* controller = nullptr;
    if (controller == nullptr && QGuiApplication::instance() != nullptr) controller = new FileUsedRecently();
    return controller;
}

// Runs the window as a series of modal runs. A second call during a run returns 0 at once, because
// loop_ is then set; going on would reset mode and rows under the open window.
int FileUsedRecently::open_FileUsedRecently_Win(const char* mode) {
    if (loop_ != nullptr) return 0;
    namesLocalize();
    lotOnly_ = mode != nullptr && mode[0] == 'L';
    myButton_->setVisible(!lotOnly_);
    leftSegment_->setEnabled(!lotOnly_);
    centreSegment_->setEnabled(!lotOnly_);
    mImportExportButton_->setEnabled(!lotOnly_);
    ImageButtonView::set_ButtonImage(myButton_, QStringLiteral("HS2001.png"));
    rows_.clear();
    model_->reset();
    ReadPreferences();
    mSerialBarCodeResult_->clear();
    timerStart();

    int result = 0;
    for (;;) {
        result = ui::runModalWindow(*this, loop_, kRecentWindowIdleMillis,
                                    [this] { QTimer::singleShot(0, this, [this] { runWhenShown(); }); });
        // 0 starts the run again, so this function returns 0 only when a run was already going on.
        // Double-clicking a note ends the run with 3: the note editor opens below and the next
        // turn shows the table again. The close box gives 2, which leaves the loop.
        if (result == 0) continue;
        if (result != kResultEditNote) break;
        if (lotOnly_) continue;
        const QModelIndex current = myTable_->currentIndex();
        if (!current.isValid() || std::size_t(current.row()) >= rows_.size()) continue;
        RecentFileRow& row = rows_[std::size_t(current.row())];
        row.noteOriginal = EditWindowOpen(row.noteOriginal);
        model_->reset();
        // The reset has cleared the selection. As an index, current is stale by now, but its row
        // number still holds, since the note edit neither adds nor removes rows.
        myTable_->selectRow(current.row());
    }
    timerStop();
    hide();
    invalidateMainWindow();
    return result;
}

void FileUsedRecently::show_FileUsedRecently_Win() {
    show();
    raise();
    activateWindow();
}

void FileUsedRecently::namesLocalize() {
    if (localized_) return;
    localized_ = true;
    title_->setText(recentWindowText("BarCode numberLotNote editing of the file used recently"));
    const QString left = recentWindowText("Just_left");
    const QString centre = recentWindowText("Just_center");
    leftSegment_->setText(left);
    centreSegment_->setText(centre);
    const QList<QAction*> alignments = myButton_->menu()->actions();
    if (alignments.size() >= 2) {
        alignments[0]->setText(left);
        alignments[1]->setText(centre);
    }
    model_->headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FileUsedRecently::load() {
    rows_ = loadRecentRows();
    model_->reset();
    if (!rows_.empty()) myTable_->scrollToTop();
}

// An empty table is not written, so the stored list then stays as it was, and nothing is sent to
// the line port either.
void FileUsedRecently::save() {
    if (rows_.empty() || gRecentList == nullptr) return;
    saveRecentRows(rows_);
    linePort().RemoteControl_SendLotInfomation();
}

bool FileUsedRecently::buttonStatus() const {
    return myButton_->get_ButtonStatus();
}

// Brings segments and menu items in line with menuSelection_. The exclusive group ignores
// unchecking its checked button, so in a change from 0 to 1 the first call does nothing, and
// checking the centre segment is what releases the left one.
void FileUsedRecently::showAlignment() {
    leftSegment_->setChecked(menuSelection_ == 0);
    centreSegment_->setChecked(menuSelection_ == 1);
    const QList<QAction*> alignments = myButton_->menu()->actions();
    if (alignments.size() >= 2) {
        alignments[0]->setChecked(menuSelection_ == 0);
        alignments[1]->setChecked(menuSelection_ == 1);
    }
}

// Turns the stored bits into window state, then loads the rows: 0x3 gives button on and selection
// 1, 0x1 gives button on and selection 0.
void FileUsedRecently::ReadPreferences() {
    const SInt32 bits = prefs::read<SInt32>(kPrefCustomerDisplay);
    myButton_->set_ButtonStatus((bits & kCustomerDisplayOn) != 0);
    menuSelection_ = (bits & kCustomerDisplayCentred) != 0 ? 1 : 0;
    showAlignment();
    load();
}

// The order matters: the open edit goes into rows_ first, then save stores rows_. The other way
// round, the value typed last would be missing from the stored list.
void FileUsedRecently::writePreferences() {
    // An edit still open in the table is taken first: moving the current cell ends it.
    const QModelIndex current = myTable_->currentIndex();
    myTable_->setCurrentIndex(QModelIndex());
    myTable_->setCurrentIndex(current);
    save();
    // The preference is read again and only the two display bits are replaced: a stored 0x7 with
    // the button off and centred selected becomes 0x4, then 0x6.
    SInt32 bits = prefs::read<SInt32>(kPrefCustomerDisplay) & ~(kCustomerDisplayOn | kCustomerDisplayCentred);
    if (buttonStatus()) bits |= kCustomerDisplayOn;
    if (menuSelection_ == 1) bits |= kCustomerDisplayCentred;
    prefs::write<SInt32>(kPrefCustomerDisplay, bits);
    WriteNoteLot2myConfig(gMainWin);
    ++upedconfig;
}

// Blocks until the editor closes. The result of exec is not looked at, so the text is returned
// however the editor was closed.
std::string FileUsedRecently::EditWindowOpen(const std::string& note) {
    EditWindow editor(this);
    // editor_ points at a local object, so noteEditor() is non-null only during this call, and the
    // pointer is cleared before the object goes.
    editor_ = &editor;
    editor_->textView()->setPlainText(QString::fromStdString(changeCR2LF(note)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = editor_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        editor_->move(frame.topLeft());
    }
    editor_->setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, editor_, [this] { runWhenShown(); });
    editor_->exec();
    const std::string edited = editor.textView()->toPlainText().toStdString();
    editor_ = nullptr;
    return edited;
}

void FileUsedRecently::choseExportFile() {
    if (const auto file = chooseFile(true)) exportRecentFileLists(*file);
}

void FileUsedRecently::choseImportFile() {
    if (const auto file = chooseFile(false)) importRecentFileLists(*file);
}

bool FileUsedRecently::exportRecentFileLists(const std::filesystem::path& file) {
    return app::exportRecentFileLists(file, rows_);
}

// Replaces the rows only when the file yields at least one; a failed or empty import answers false
// and keeps the present rows. Imported rows reach the stored list when the close box is used.
bool FileUsedRecently::importRecentFileLists(const std::filesystem::path& file) {
    // The app:: qualifier picks the free function; the bare name would find this member.
    auto imported = app::importRecentFileLists(file);
    if (!imported || imported->empty()) return false;
    replaceRows(std::move(*imported));
    return true;
}

void FileUsedRecently::replaceRows(std::vector<RecentFileRow> rows) {
    rows_ = std::move(rows);
    model_->reset();
}

void FileUsedRecently::ActionRight() {
    menuSelection_ = 0;
    showAlignment();
}

void FileUsedRecently::ActionCentering() {
    menuSelection_ = 1;
    showAlignment();
}

// Flips the beep bit and stores it at once, without waiting for the window to close: 0x41 becomes
// 0x01 with the picture speakerOFF, and the next click restores 0x41 and speakerON.
void FileUsedRecently::ActionSpeakerOnOff() {
    const SInt32 bits = prefs::read<SInt32>(kPrefBarcodePort) ^ kBarcodeBeep;
    prefs::write<SInt32>(kPrefBarcodePort, bits);
    const QString picture =
        (bits & kBarcodeBeep) != 0 ? QStringLiteral("speakerON") : QStringLiteral("speakerOFF");
    mSpeakerOnOff_->setIcon(QIcon(QPixmap::fromImage(resourcePicture(picture))));
    mSpeakerOnOff_->setText(picture);
}

void FileUsedRecently::setSerialBarCodeResult(const char* text) {
    mSerialBarCodeResult_->setText(
        QString::fromStdString(text != nullptr ? std::string(text) : std::string()));
}

// Begins with the look for no reader, a plain field and a hidden speaker, so a reader switched off
// since the last opening leaves nothing behind. Timer, frame and speaker follow only for a serial
// reader.
void FileUsedRecently::timerStart() {
    mSerialBarCodeResult_->setFrame(false);
    mSpeakerOnOff_->hide();
    if (!serialReaderInUse()) return;
    timer_->start();
    mSerialBarCodeResult_->setFrame(true);
    const bool beep = (prefs::read<SInt32>(kPrefBarcodePort) & kBarcodeBeep) != 0;
    const QString picture = beep ? QStringLiteral("speakerON") : QStringLiteral("speakerOFF");
    mSpeakerOnOff_->setIcon(QIcon(QPixmap::fromImage(resourcePicture(picture))));
    mSpeakerOnOff_->setText(picture);
    mSpeakerOnOff_->show();
}

void FileUsedRecently::timerStop() {
    timer_->stop();
}

// A poll without a code returns early, so the last code stays in the field until another replaces
// it or the window is opened again.
void FileUsedRecently::timerIdle() {
    if (!::GetBarCodeFromSerialPort()) return;
    const std::string code = q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber();
    setSerialBarCodeResult(code.c_str());
}

void FileUsedRecently::shouldEdit(int column, int row) {
    if (row < 0 || std::size_t(row) >= rows_.size()) return;
    switch (column) {
    case kNoteColumn:
        // open_FileUsedRecently_Win finds the row to edit through the current index, so the row
        // must be selected before the run ends. The note editor opens there, after the run, not
        // from this handler.
        myTable_->selectRow(row);
        end(kResultEditNote);
        break;
    case kNameColumn: {
        // With a single row left nothing is asked and the row stays, which fits save: it would not
        // write an empty table.
        if (rows_.size() < 2 || lotOnly_) return;
        ui::AlertPanel panel;
        panel.message = "Delete the record?";
        panel.buttons = {{"OK", 1}, {"Cancel", 2}};
        // Only OK's code 1 deletes; another answer keeps the row. The deletion touches rows_ alone
        // until the window is closed.
        if (alerts::present(panel) != 1) return;
        rows_.erase(rows_.begin() + row);
        model_->reset();
        break;
    }
    case kNumberColumn:
    case kLotColumn:
        myTable_->edit(model_->index(row, column));
        ++upeddata;
        break;
    default:
        break;
    }
}

bool FileUsedRecently::windowShouldClose() {
    writePreferences();
    end(kResultClosed);
    invalidateMainWindow();
    return true;
}

void FileUsedRecently::closeEvent(QCloseEvent* event) {
    // During a run the event is refused: the close box only ends the loop, and
    // open_FileUsedRecently_Win hides the window once the run has returned. With no run going on,
    // the default close applies.
    if (loop_ != nullptr) {
        windowShouldClose();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FileUsedRecently::runWhenShown() {
    // A copy runs: the callback may replace itself.
    const std::function<void()> callback = whenShown;
    if (callback) callback();
}

void FileUsedRecently::end(int code) {
    if (loop_ != nullptr) loop_->exit(code);
}

int Open_FileUsedRecently_Win(const char* mode) {
    FileUsedRecently* controller = FileUsedRecently::getSharedController();
    if (controller == nullptr) {
        DebugPrintfWithTime("failed to load FileUsedRecently nib");
        return 0;
    }
    return controller->open_FileUsedRecently_Win(mode);
}

} // namespace q7n::app
