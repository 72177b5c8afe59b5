/*
 * Runs the lot panel, its start and setting sheets, the lot-end window and the data-file list over
 * the stores of TRXLWController. A control is tied to a store entry by its key property: edits
 * wait in an ObjectController until tag 1 commits them, and fillControls shows what the store
 * holds. A start or setting sheet opens with a copy of its store, which the end callback puts back
 * on tag 2 and drops otherwise. One controller is made on first use by shared(), and the hooks set
 * in registerLotWindow lead to it.
 */
#include "checks/led/panels/lot_window.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <set>

#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "machine/run_flag.h"
#include "platform/log/debug_log.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tm_utility.h"
#include "ui_TRXLWWindow.h"

namespace q7n::led {
namespace {

// Stands for "no data file" in the stored list. fileRowsOf leaves it out of the table and
// fileArrayOf puts it back in front, so it can be chosen in the pull-down but not edited.
constexpr const char* kNoFile = "-----";
constexpr const char* kSelection = "selection.";
// A product number this long or longer is not a board code.
constexpr std::size_t kProductNoLimit = 128;

// Makes "selection.trxlw_productNo" and "trxlw_productNo" name the same entry. The result is a
// view into the caller's characters and must not outlive them.
std::string_view keyOf(std::string_view keyPath) {
    const std::string_view prefix = kSelection;
    if (keyPath.substr(0, prefix.size()) == prefix) keyPath.remove_prefix(prefix.size());
    return keyPath;
}

// Handed out by reference and possibly null, so that a caller can look for the controller without
// making it.
std::unique_ptr<TRXLWWindowController>& sharedController() {
    static std::unique_ptr<TRXLWWindowController> controller;
    return controller;
}

QString keyProperty(const QObject* o) {
    return o->property("key").toString();
}

// The bold system font of 20 points the panel's buttons and the lot-end title are drawn in.
void setBoldTitle(QPushButton* button, const QString& title) {
    QFont font = QApplication::font();
    font.setPointSize(20);
    font.setBold(true);
    button->setFont(font);
    button->setText(title);
}

// The widgets of one window of the form, without those of the sheets it carries.
template <class T> QList<T*> controlsOf(QWidget* root) {
    QList<T*> own;
    // The sheets are children of the panel, so findChildren on the panel also returns their
    // controls. Comparing window() drops those, and the sheets themselves.
    for (T* w : root->findChildren<T*>())
        if (w->window() == root) own.push_back(w);
    return own;
}

QString textOf(const plist::Value* v) {
    if (!v) return {};
    if (const std::string* s = v->string()) return QString::fromStdString(*s);
    if (auto n = v->number()) return QString::number(static_cast<long long>(*n));
    return {};
}

} // namespace

// A value typed but not yet committed wins over the stored one. The pointer leads into the pending
// edits or the store, so it must not be used after that entry is changed.
const plist::Value* ObjectController::value(std::string_view keyPath) const {
    const std::string_view key = keyOf(keyPath);
    if (auto it = pending_.find(key); it != pending_.end()) return &it->second;
    return content_ ? content_->value(key) : nullptr;
}

// Writes past the pending edits straight into the store. The pending entry goes first, otherwise
// value() would keep returning it and the next commit would overwrite v.
void ObjectController::setValue(std::string_view keyPath, std::optional<plist::Value> v) {
    const std::string_view key = keyOf(keyPath);
    if (auto it = pending_.find(key); it != pending_.end()) pending_.erase(it);
    if (content_) content_->setValue(key, std::move(v));
}

void ObjectController::setPending(std::string_view key, plist::Value v) {
    pending_.insert_or_assign(std::string(keyOf(key)), std::move(v));
}

// False only without a store; the pending edits are then kept and the callers leave their sheet
// open.
bool ObjectController::commitEditing() {
    if (!content_) return false;
    for (auto& [key, v] : pending_) content_->setValue(key, v);
    pending_.clear();
    return true;
}

// Takes the lowest free number: with "untitled.csv" and "untitled1.csv" in the rows the result is
// "untitled2.csv". The comparison is exact, so names differing in case count as different.
std::string newFileName(const std::vector<FileRow>& rows) {
    auto taken = [&rows](const std::string& name) {
        for (const FileRow& r : rows)
            if (r.fileName == name) return true;
        return false;
    };
    std::string candidate = "untitled.csv";
    for (int counter = 1; taken(candidate); ++counter)
        candidate = "untitled" + std::to_string(counter) + ".csv";
    return candidate;
}

// Each row starts with its name as its own backup, which tells a stored file from one added in the
// table. Entries that are not strings are skipped, and a missing list gives no rows.
std::vector<FileRow> fileRowsOf(const plist::Value* fileArray) {
    std::vector<FileRow> rows;
    const plist::Array* names = fileArray ? fileArray->array() : nullptr;
    if (!names) return rows;
    for (const plist::Value& v : *names) {
        const std::string* name = v.string();
        if (!name || *name == kNoFile) continue;
        rows.push_back(FileRow{*name, *name});
    }
    return rows;
}

// The inverse of fileRowsOf for the names: rows "a.csv", "b.csv" give "-----", "a.csv", "b.csv",
// and no rows give the placeholder alone. The backups are not stored.
plist::Array fileArrayOf(const std::vector<FileRow>& rows) {
    plist::Array names{plist::Value(kNoFile)};
    for (const FileRow& r : rows) names.emplace_back(r.fileName);
    return names;
}

bool fileNameListed(const plist::Value* fileArray, std::string_view name) {
    const plist::Array* names = fileArray ? fileArray->array() : nullptr;
    if (!names) return false;
    for (const plist::Value& v : *names)
        if (const std::string* s = v.string(); s && *s == name) return true;
    return false;
}

// With auto lot end on, a lot open and 63 boards left, "Lot end" becomes "Lot end(63)". A count
// past the target shows as a negative number.
QString lotEndTitleText(const QString& lotEnd, bool autoLotEnd, bool lotOpen, long long left) {
    if (!autoLotEnd || !lotOpen) return lotEnd;
    return QStringLiteral("%1(%2)").arg(lotEnd).arg(left);
}

// load() runs once per controller. If it fails the controller stays without windows and is not
// loaded again until discard() has removed it.
TRXLWWindowController& TRXLWWindowController::shared() {
    auto& c = sharedController();
    if (!c) {
        c.reset(new TRXLWWindowController());
        c->load();
    }
    return *c;
}

void TRXLWWindowController::discard() {
    sharedController().reset();
}

TRXLWWindowController::TRXLWWindowController() = default;

TRXLWWindowController::~TRXLWWindowController() {
    // The sheets and windows were taken out of the form to stand alone.
    for (QWidget* w : std::initializer_list<QWidget*>{settingWindow_, settingDPPlateWindow_, lotStartWindow_,
                                                      lotEndWindow_, fileWindow_})
        delete w;
    // Deleted after its three sheets: as their parent it would destroy them itself, and the loop
    // would then delete them a second time.
    delete window_;
    delete form_;
}

void TRXLWWindowController::load() {
    // Owned here until the outlets are checked, so that a failed load destroys every widget of the
    // form on return.
    auto form = std::make_unique<QWidget>();
    Ui::TRXLWWindow ui;
    ui.setupUi(form.get());
    if (!ui.window || !ui.settingWindow || !ui.settingDPPlateWindow || !ui.lotStartWindow ||
        !ui.lotEndWindow || !ui.lotEndButton || !ui.fileWindow || !ui.fileTable) {
        // Without windows there are no stores either: every lot value reads as absent.
        DebugPrintfWithTime("failed to load TRXLWWindow.xib");
        return;
    }
    form_ = form.release();
    window_ = ui.window;
    settingWindow_ = ui.settingWindow;
    settingDPPlateWindow_ = ui.settingDPPlateWindow;
    lotStartWindow_ = ui.lotStartWindow;
    lotEndWindow_ = ui.lotEndWindow;
    lotEndButton_ = ui.lotEndButton;
    fileWindow_ = ui.fileWindow;
    fileTable_ = ui.fileTable;

    // The panel floats above the main window; the sheets are modal to it, the lot end window and
    // the file window to the whole application.
    window_->setParent(nullptr, Qt::Tool);
    // The window flags keep each sheet a window of its own although the panel is its parent.
    // Without them it would be drawn inside the panel and controlsOf would count its controls as
    // the panel's.
    for (QDialog* sheet : {settingWindow_, settingDPPlateWindow_, lotStartWindow_}) {
        sheet->setParent(window_, Qt::Sheet | Qt::Dialog);
        sheet->setWindowModality(Qt::WindowModal);
    }
    for (QDialog* modal : {lotEndWindow_, fileWindow_}) {
        modal->setParent(nullptr, Qt::Dialog);
        modal->setWindowModality(Qt::ApplicationModal);
    }

    TRXLWController& core = TRXLWController::defaultObject();
    // The controllers keep pointers to the stores, so a store is later restored by assigning to
    // it, never by replacing it. They are set here because the lot-end title and refreshPanel
    // below read through them.
    settingController_.setContent(&core.settingPref());
    stateController_.setContent(&core.statePref());

    for (QWidget* w : std::initializer_list<QWidget*>{window_, settingWindow_, settingDPPlateWindow_,
                                                      lotStartWindow_, lotEndWindow_, fileWindow_})
        ui::TMUtility::localizeWindow(w, QString());
    // The panel's own buttons get their titles again in the bold 20-point system font.
    for (QPushButton* b : window_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        setBoldTitle(b, b->text());
    updateLotEndTitle();

    // Tags repeat from window to window, so each window gets its own action. Through controlsOf
    // the tag 1 button of a sheet does not also reach myAction and start a lot. Buttons with tag 0
    // stay unconnected.
    auto connectTags = [](QWidget* root, std::function<void(int)> action) {
        for (QAbstractButton* b : controlsOf<QAbstractButton>(root)) {
            const int tag = ui::tagOf(b);
            if (tag != 0) QObject::connect(b, &QAbstractButton::clicked, b, [action, tag] { action(tag); });
        }
    };
    connectTags(window_, [this](int tag) { myAction(tag); });
    connectTags(lotStartWindow_, [this](int tag) { lotStartAction(tag); });
    connectTags(settingWindow_, [this](int tag) { lotSettingAction(settingWindow_, tag); });
    connectTags(settingDPPlateWindow_, [this](int tag) { lotSettingAction(settingDPPlateWindow_, tag); });
    connectTags(lotEndWindow_, [this](int tag) { lotEndAction(tag); });
    connectTags(fileWindow_, [this](int tag) { fileWindowAction(tag); });
    // The panel and the start sheet share one controller, and so one set of pending edits; the two
    // setting sheets share the other. The file table is not bound but read by fileRows().
    bindControls(window_, stateController_);
    bindControls(lotStartWindow_, stateController_);
    bindControls(settingWindow_, settingController_);
    bindControls(settingDPPlateWindow_, settingController_);
    refreshPanel();
}

// An edit goes only into the pending values, and the store sees it at commitEditing(). The
// connections hold a plain pointer to the controller, which is a member and so outlives the
// widgets deleted in the destructor.
void TRXLWWindowController::bindControls(QWidget* root, ObjectController& controller) {
    ObjectController* c = &controller;
    for (QWidget* w : controlsOf<QWidget>(root)) {
        const std::string key = keyProperty(w).toStdString();
        // This also passes over the line edit inside a spin box, which carries no key of its own.
        if (key.empty()) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            QObject::connect(edit, &QLineEdit::textEdited, edit, [c, key](const QString& t) {
                c->setPending(key, plist::Value(t.toStdString()));
            });
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // Unlike textEdited and textActivated, valueChanged is also sent when the program sets
            // the value, as is toggled below; fillControls blocks signals for that reason.
            QObject::connect(spin, &QSpinBox::valueChanged, spin,
                             [c, key](int v) { c->setPending(key, plist::Value(v)); });
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QObject::connect(box, &QCheckBox::toggled, box,
                             [c, key](bool on) { c->setPending(key, plist::Value(on)); });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QObject::connect(combo, &QComboBox::textActivated, combo, [c, key](const QString& t) {
                c->setPending(key, plist::Value(t.toStdString()));
            });
        }
    }
}

// Shows the store and not the pending edits, so a sheet's edits are discarded before it is filled.
void TRXLWWindowController::fillControls(QWidget* root, const TRXLWPreference& store) {
    for (QWidget* w : controlsOf<QWidget>(root)) {
        const std::string key = keyProperty(w).toStdString();
        if (key.empty()) continue;
        const plist::Value* v = store.value(key);
        // Without this, filling a spin box or a check box would record the shown value as a
        // pending edit, and the next commit would write it to the store.
        const QSignalBlocker quiet(w);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(textOf(v));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(textOf(v));
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // A missing entry shows as 0. The box clamps to its own range, but with signals
            // blocked the store keeps its number until the operator edits the field.
            spin->setValue(v && v->number() ? static_cast<int>(*v->number()) : 0);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(v && v->number() && *v->number() != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The data file name is one of the settings' names.
            combo->clear();
            // The choices come from the settings even when the control shows an entry of the state
            // store.
            const TRXLWPreference* setting = settingController_.content();
            const plist::Value* names = setting ? setting->value("trxlw_fileArray") : nullptr;
            if (names && names->array())
                for (const plist::Value& n : *names->array())
                    if (const std::string* s = n.string()) combo->addItem(QString::fromStdString(*s));
            // A name that is not in the list gives index -1, which leaves the pull-down without a
            // selection.
            combo->setCurrentIndex(combo->findText(textOf(v)));
        }
    }
}

void TRXLWWindowController::refreshPanel() {
    if (window_ && stateController_.content()) fillControls(window_, *stateController_.content());
}

void TRXLWWindowController::showLotControlWindow() {
    if (!window_) return;
    refreshPanel();
    window_->show();
    window_->raise();
}

void TRXLWWindowController::closeLotControlWindow() {
    if (window_ && window_->isVisible()) window_->hide();
}

bool TRXLWWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

void TRXLWWindowController::updateLotEndTitle() {
    if (!lotEndButton_) return;
    const QString lotEnd = ui::TMUtility::localizedStringForKey(QStringLiteral("lotEnd"), QString());
    const TRXLWPreference* state = stateController_.content();
    const bool autoEnd = state && state->boolean("trxlw_autoLotEnd");
    const bool open = state && state->boolean("stateLotStart");
    // The target minus the boards counted: 100 and 37 leave 63. Both are widened first so that the
    // subtraction is done in 64 bits.
    const long long left = state ? static_cast<long long>(state->integer("trxlw_lotEndNumberOfPCB")) -
                                       static_cast<long long>(state->integer("numberOfPCB"))
                                 : 0;
    setBoldTitle(lotEndButton_, lotEndTitleText(lotEnd, autoEnd, open, left));
}

// Blocks in exec() until lotEndAction ends the dialog. Only tag 1 gives 1; tag 2, dismissing the
// dialog and a missing window all give 0.
short TRXLWWindowController::runLotEndWindow() {
    if (!lotEndWindow_) return 0;
    const int code = lotEndWindow_->exec();
    lotEndWindow_->hide();
    return code == 1 ? 1 : 0;
}

// Returns at once, unlike exec(); the outcome arrives later through didEnd, which is kept under
// the sheet until endSheet.
void TRXLWWindowController::beginSheet(QDialog* sheet, std::function<void(int)> didEnd) {
    sheetEnds_[sheet] = std::move(didEnd);
    sheet->show();
    sheet->raise();
}

void TRXLWWindowController::endSheet(QDialog* sheet, int code) {
    auto it = sheetEnds_.find(sheet);
    if (it == sheetEnds_.end()) return;
    // Moved out and erased before the call, so that the callback may begin the same sheet again
    // and a second endSheet finds nothing to run. Hiding the sheet is left to the callback.
    auto didEnd = std::move(it->second);
    sheetEnds_.erase(it);
    didEnd(code);
}

void TRXLWWindowController::myAction(int tag) {
    if (!window_) return;
    switch (tag) {
    case 1:
        lotStart();
        break;
    case 2:
        TRXLWController::defaultObject().lotEnd(true);
        refreshPanel();
        break;
    case 3:
        lotSetting();
        break;
    case 10:
        loadProgram();
        break;
    default:
        break;
    }
}

void TRXLWWindowController::lotStartAction(int tag) {
    if (tag == 1) {
        // Committed before the sheet ends, because lotStartDidEnd works on the store and not on
        // the pending edits.
        if (stateController_.commitEditing()) endSheet(lotStartWindow_, 1);
    } else if (tag == 2) {
        endSheet(lotStartWindow_, 0);
    }
}

// Serves both setting sheets, and senderWindow says which one to end. Tag 3 opens the file window
// over the sheet, which stays open.
void TRXLWWindowController::lotSettingAction(QDialog* senderWindow, int tag) {
    if (tag == 1) {
        if (settingController_.commitEditing()) endSheet(senderWindow, 1);
    } else if (tag == 2) {
        endSheet(senderWindow, 0);
    } else if (tag == 3) {
        showFileWindow();
    }
}

void TRXLWWindowController::lotEndAction(int tag) {
    if (!lotEndWindow_) return;
    if (tag == 1) lotEndWindow_->done(1);
    if (tag == 2) lotEndWindow_->done(0);
}

// Tags 3 and 4 change only the table. The stored list follows in showFileWindow when tag 1 ends
// the window with 1, and tag 2 drops the changes.
void TRXLWWindowController::fileWindowAction(int tag) {
    if (!fileWindow_) return;
    switch (tag) {
    case 1:
        if (commitFileEditing()) fileWindow_->done(1);
        break;
    case 2:
        fileWindow_->done(0);
        break;
    case 3: {
        std::vector<FileRow> rows = fileRows();
        // No backup marks the row as new. The table is then rebuilt from the rows, which clears
        // its selection.
        rows.push_back(FileRow{newFileName(rows), std::nullopt});
        setFileRows(rows);
        break;
    }
    case 4: {
        std::set<int> selected;
        for (const QModelIndex& i : fileTable_->selectionModel()->selectedRows()) selected.insert(i.row());
        // Removed from the bottom up, so the rows still to go keep their numbers: with 1 and 3
        // selected, removing 1 first would move 3 to 2.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) fileTable_->removeRow(*it);
        break;
    }
    default:
        break;
    }
}

void TRXLWWindowController::lotStart() {
    if (!lotStartWindow_) return;
    TRXLWController& core = TRXLWController::defaultObject();
    TRXLWPreference& state = core.statePref();
    // Cleared before the copy is taken, so the copy a cancelled sheet puts back also says that no
    // lot is open.
    state.setValue("stateLotStart", plist::Value(false));
    stateBackup_ = state;
    // Runs after the copy is taken, so that cancelling also undoes the name set here.
    core.setProgramName();
    // A data file since taken out of the settings' list would leave the pull-down without a
    // selection, so the placeholder replaces it.
    const auto name = state.string("trxlw_fileName");
    if (!name || !fileNameListed(core.settingPref().value("trxlw_fileArray"), *name))
        state.setValue("trxlw_fileName", plist::Value(kNoFile));
    // Also drops what was typed on the panel, which shares this controller; otherwise tag 1 of the
    // sheet would commit it as well.
    stateController_.discardEditing();
    fillControls(lotStartWindow_, state);
    beginSheet(lotStartWindow_, [this](int code) { lotStartDidEnd(code); });
}

void TRXLWWindowController::lotStartDidEnd(int code) {
    TRXLWController& core = TRXLWController::defaultObject();
    TRXLWPreference& state = core.statePref();
    if (code == 0) {
        stateController_.discardEditing();
        // Takes back everything since the sheet was opened, including the program name and the
        // file name. The two flags are set afterwards because the copy would overwrite them.
        if (stateBackup_) state = *stateBackup_;
        state.setValue("stateLotEnd", plist::Value(true));
        state.setValue("stateLotStart", plist::Value(false));
    } else {
        // Both run before core.lotStart(), which writes the state to disk.
        core.setLotNo();
        core.setOperationNo();
        // Counters zeroed, the lot open, "State.plist" written and the start reported.
        core.lotStart();
        // Has to follow the start, because the title shows a count only while stateLotStart is
        // true.
        updateLotEndTitle();
    }
    lotStartWindow_->hide();
    stateBackup_.reset();
    refreshPanel();
}

void TRXLWWindowController::loadProgram() {
    // Pending edits are read first, so a number just typed on the panel works without a commit.
    const plist::Value* v = stateController_.value("selection.trxlw_productNo");
    if (!v) return;
    const std::string* text = v->string();
    // The length is counted in UTF-8 bytes: 127 still pass, 128 do not. A refused entry is
    // cleared, and the panel is filled again to show that.
    if (!text || text->size() >= kProductNoLimit) {
        stateController_.setValue("selection.trxlw_productNo", std::nullopt);
        refreshPanel();
        return;
    }
    if (text->empty()) return;
    // Copied because text points into the pending edits or the store, which may change while the
    // program is opened.
    const std::string code = *text;
    TRXLWController& core = TRXLWController::defaultObject();
    const short result = lotControlHooks().OpenFromBarcodeInput(code.c_str());
    // Result 1 also takes over the program name; result 3 enables the product number without it,
    // and other results switch it off.
    if (result == 1) core.setProgramName();
    stateController_.setValue("trxlw_enableProductNo", plist::Value(result == 1 || result == 3));
}

void TRXLWWindowController::lotSetting() {
    if (!window_) return;
    if (gNowRun != 0) return;
    TRXLWPreference& setting = TRXLWController::defaultObject().settingPref();
    settingBackup_ = setting;
    // Chosen once and captured by the callback, so the sheet that was opened is also the one ended
    // and hidden.
    QDialog* sheet = TRXLW_isDPPlateInspection() ? settingDPPlateWindow_ : settingWindow_;
    settingController_.discardEditing();
    fillControls(sheet, setting);
    beginSheet(sheet, [this, sheet](int code) { lotSettingDidEnd(sheet, code); });
}

void TRXLWWindowController::lotSettingDidEnd(QDialog* sheet, int code) {
    TRXLWController& core = TRXLWController::defaultObject();
    TRXLWPreference& setting = core.settingPref();
    if (code == 0) {
        settingController_.discardEditing();
        // This also takes back a file list accepted in the file window, since that list went
        // straight into the store.
        if (settingBackup_) setting = *settingBackup_;
    } else {
        TRXLWPreference& state = core.statePref();
        const plist::Value* count = setting.value("defaultLotEndNumberOfPCB");
        // The new default reaches the current target only between lots: with a lot open at 100,
        // changing the default to 200 leaves that lot at 100.
        if (!state.boolean("stateLotStart") && count) {
            state.setValue("trxlw_lotEndNumberOfPCB", *count);
            state.write();
        }
        setting.write();
    }
    sheet->hide();
    settingBackup_.reset();
    refreshPanel();
}

// Reads the table as it stands. A cell without an item gives an empty name, and a row without
// Qt::UserRole data gives no backup, which keeps new rows apart from stored ones.
std::vector<FileRow> TRXLWWindowController::fileRows() const {
    std::vector<FileRow> rows;
    if (!fileTable_) return rows;
    for (int r = 0; r < fileTable_->rowCount(); ++r) {
        const QTableWidgetItem* item = fileTable_->item(r, 0);
        FileRow row;
        if (item) {
            row.fileName = item->text().toStdString();
            const QVariant backup = item->data(Qt::UserRole);
            if (backup.isValid()) row.fileNameBackup = backup.toString().toStdString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void TRXLWWindowController::setFileRows(const std::vector<FileRow>& rows) {
    // Going to 0 rows first deletes the old items with their backups. The new items belong to the
    // table from setItem on.
    fileTable_->setRowCount(0);
    fileTable_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(QString::fromStdString(rows[i].fileName));
        if (rows[i].fileNameBackup)
            item->setData(Qt::UserRole, QString::fromStdString(*rows[i].fileNameBackup));
        fileTable_->setItem(static_cast<int>(i), 0, item);
    }
}

// fileRows() reads the items and not an open editor, so without this step tag 1 would store the
// name as it was before the typing.
bool TRXLWWindowController::commitFileEditing() {
    // A name still in its cell editor goes into its row first.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != fileTable_ && fileTable_->isAncestorOf(focus))
        emit fileTable_->itemDelegate()->commitData(focus);
    return true;
}

void TRXLWWindowController::showFileWindow() {
    if (!fileWindow_) return;
    TRXLWPreference& setting = TRXLWController::defaultObject().settingPref();
    setFileRows(fileRowsOf(setting.value("trxlw_fileArray")));
    // The list goes into the store but not to disk: lotSettingDidEnd writes it with the other
    // settings or restores the old one. The rows must be read before the table is emptied below.
    if (fileWindow_->exec() == 1) setting.setValue("trxlw_fileArray", plist::Value(fileArrayOf(fileRows())));
    fileWindow_->hide();
    setFileRows({});
}

// Showing the window, updating the title and running the lot-end window go through shared(), so
// the first of these calls builds the panel and its windows.
void registerLotWindow() {
    auto& up = lotControlHooks();
    up.showWindow = [] { TRXLWWindowController::shared().showLotControlWindow(); };
    // A panel never made is not on the screen: asking does not make it.
    up.hideWindow = [] {
        if (auto& c = sharedController()) c->closeLotControlWindow();
    };
    up.windowVisible = [] {
        const auto& c = sharedController();
        return c && c->isVisible();
    };
    up.updateLotEndTitle = [] { TRXLWWindowController::shared().updateLotEndTitle(); };
    up.runLotEndWindow = [] { return TRXLWWindowController::shared().runLotEndWindow(); };
}

} // namespace q7n::led
