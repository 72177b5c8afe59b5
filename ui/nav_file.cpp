// The open and save dialogs on Qt's own file dialog.
//
// Invariants: a CNavFile's camera one-shot mode is on exactly while the object lives; a dialog's
// custom items are children of the dialog and go with it; at most one sheet dialog is open, and
// the module's pointer to it is cleared when it closes.
#include "ui/nav_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

#include "camera/camera_kind.h"
#include "files/program_file.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_forwarders.h"
#include "ui/qt/file_filter_impl.h"
#include "ui/qt/window_host_impl.h"
#include "ui/resource_files.h"

Q7N_HOOK_BAG(q7n::ui::NavFileHooks)

namespace q7n::ui {

namespace {

namespace fs = std::filesystem;

constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kPictType = FOUR_CHAR_CODE("PICT");
constexpr OSType kTextCreator = FOUR_CHAR_CODE("ttxt");
constexpr OSType kVirtualScreenCells = FOUR_CHAR_CODE("cscs");

// Looks the bag up on each call, so the callers hold no copy of the hooks between dialogs.
NavFileHooks& navHooks() {
    return hooks::Hooks<NavFileHooks>::get();
}

OSType typeOfText(const std::string& text) {
    // Any length but four gives 0, which navOpenTypes drops from its list.
    if (text.size() != 4) return 0;
    // The first character lands in the top byte, so "TEXT" becomes 0x54455854 and compares equal
    // to kTextType. The UInt8 casts keep a character above 0x7F from being sign-extended over the
    // other bytes.
    return OSType(UInt8(text[0])) << 24 | OSType(UInt8(text[1])) << 16 | OSType(UInt8(text[2])) << 8 |
           OSType(UInt8(text[3]));
}

// The custom items of an item list, below the dialog's own controls. items[i] is item i + 1 (null
// where the list names an item this toolkit cannot draw).
struct CustomArea {
    // Stays null when the item list could not be read; items is then empty too.
    QWidget* area = nullptr;
    std::vector<QWidget*> items;
    // Numbers count from 1. Number 0, or one past the end, gives null, and qobject_cast passes
    // null on, so callers can ask for any item and test only the cast's result.
    QWidget* item(std::size_t number) const {
        return number >= 1 && number <= items.size() ? items[number - 1] : nullptr;
    }
};

QWidget* makeItem(const nlohmann::json& it, QWidget* area) {
    // Bit 7 is masked off before the kind is chosen: 132 (0x84) and 4 both make a push button.
    const int kind = it.value("kind", 0) & 0x7F;
    const QString text = QString::fromStdString(it.value("text", std::string()));
    switch (kind) {
    case 4:
        return new QPushButton(text, area);
    case 5:
        return new QCheckBox(text, area);
    case 6:
        return new QRadioButton(text, area);
    case 7: {
        auto* popUp = new QComboBox(area);
        // An entry's position is its meaning: the dialogs report index + 1 as the chosen value, so
        // reordering the menu in the resource changes what a choice selects. Entries that are not
        // strings take up no position.
        if (it.contains("menu") && it["menu"].is_array())
            for (const auto& entry : it["menu"])
                if (entry.is_string()) popUp->addItem(QString::fromStdString(entry.get<std::string>()));
        return popUp;
    }
    case 8:
        return new QLabel(text, area);
    case 16:
        return new QLineEdit(text, area);
    default:
        return nullptr;
    }
}

// Loads the item list into an area of the dialog at least `wider` x `higher` pixels large.
CustomArea addCustomItems(QFileDialog& dialog, short list, int wider, int higher) {
    CustomArea custom;
    // A missing list is logged and answered with an empty area; the dialog still runs, just
    // without the extra controls.
    const auto json = readResource("DITL", list);
    if (!json || !json->is_array()) {
        Write2LogPrintf("nav file: item list %d is missing", int(list));
        return custom;
    }
    custom.area = new QWidget(&dialog);
    int width = wider, height = higher;
    // Each entry of the list adds exactly one element to items, even if it yields no widget.
    // Skipping one would shift the numbers of all items after it, and the dialogs find their
    // controls by number.
    for (const auto& it : *json) {
        QWidget* item = nullptr;
        const auto rect = it.is_object() && it.contains("rect") ? it["rect"] : nlohmann::json();
        // The numbers are checked before they are converted below, because the JSON library throws
        // when a value of another type is converted to int.
        if (rect.is_array() && rect.size() == 4 &&
            std::all_of(rect.begin(), rect.end(), [](const auto& v) { return v.is_number_integer(); })) {
            item = makeItem(it, custom.area);
            // The order is top, left, bottom, right. With [10, 20, 30, 120] the item sits at x 20,
            // y 10 and is 100 wide and 20 high; it asks for an area of 130 x 36, so starting from
            // 100 x 40 the area becomes 130 x 40.
            const int top = rect[0], left = rect[1], bottom = rect[2], right = rect[3];
            if (item) item->setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
            width = std::max(width, right + 10);
            height = std::max(height, bottom + 6);
        }
        // Set before the push_back, so size() + 1 is the number this item is about to get.
        if (item) item->setProperty("tag", int(custom.items.size() + 1));
        custom.items.push_back(item);
    }
    custom.area->setMinimumSize(width, height);
    // Qt's own file dialog lays itself out in a grid, and rowCount() is the first row after its
    // controls; the area spans all columns there. This needs makeQtOwn to have run on the dialog
    // first.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(custom.area, grid->rowCount(), 0, 1, std::max(grid->columnCount(), 1));
    return custom;
}

// The dialog's files narrowed to the listed Finder types; folders stay, to browse.
PathFilterModel* typedFiles(std::vector<OSType> types, QObject* parent) {
    // The filter keeps its own copy of the types, since it is asked for as long as the dialog
    // lives; `parent` owns the model and deletes it.
    return new PathFilterModel(
        [types = std::move(types)](const fs::path& entry, bool folder) {
            if (folder) return true;
            // Both codes start at 0, a type navOpenTypes never returns, so a file whose type is
            // not filled in stays hidden.
            OSType type = 0, creator = 0;
            fm::readFinderCodes(entry, &type, &creator);
            return std::find(types.begin(), types.end(), type) != types.end();
        },
        parent);
}

void makeQtOwn(QFileDialog& dialog) {
    // Has to come before the other set-up: a native dialog would ignore the proxy model, and has
    // neither the grid that addCustomItems extends nor the name field that navSaveFile looks up.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

QString titleOf(const unsigned char* pascal) {
    return QString::fromStdString(fromPascal(pascal));
}

// The folder the save dialog opens in: the current program file's, else the Documents folder.
std::optional<fs::path> defaultSaveFolder() {
    // Works on a copy, so clearing the name's length byte below leaves gFs itself alone.
    FSSpec location = gFs;
    if (q7n::prefs::read<SInt32>(kPrefSaveDialogKeepsName) == 0) location.name[0] = 0;
    // Only when volume, directory and name are all zero is there no program file location to use.
    if (location.vRefNum == 0 && location.parID == 0 && location.name[0] == 0) {
        const fs::path documents = folders::path(folders::Folder::Documents);
        std::error_code ec;
        // The error_code overload does not throw; a folder that cannot be examined counts as
        // absent. Without a value the caller sets no directory and Qt picks the starting folder.
        if (fs::is_directory(documents, ec)) return documents;
        return std::nullopt;
    }
    return fm::pathOfDir(location.parID);
}

// The chosen file of a dialog as an FSSpec (the file need not exist yet).
bool chosenSpec(const QFileDialog& dialog, FSSpec* spec) {
    // Only the first selected path is used. An empty selection shows no error and ends like a
    // cancel.
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    const OSErr err = fm::makeSpec(fs::path(chosen.front().toStdString()), spec);
    // A name longer than an FSSpec holds is told, not taken for a cancel.
    if (err != noErr && err != fnfErr) diskError(err);
    return err == noErr || err == fnfErr;
}

// Runs a save dialog with its custom area made by `customise`; the chosen file, or nothing.
std::optional<FSSpec> runSaveDialog(const unsigned char* proposedName, const unsigned char* message,
                                    bool defaultLocation,
                                    const std::function<void(QFileDialog&)>& customise) {
    if (QApplication::instance() == nullptr) return std::nullopt; // no toolkit: nothing chosen
    QFileDialog dialog;
    makeQtOwn(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (message[0] != 0) dialog.setWindowTitle(titleOf(message));
    if (defaultLocation)
        if (const auto folder = defaultSaveFolder())
            dialog.setDirectory(QString::fromStdString(folder->string()));
    if (proposedName[0] != 0) dialog.selectFile(titleOf(proposedName));
    // Runs once the proposed name is in place and before the dialog is shown. The handlers it
    // connects may hold the caller's locals by reference, because the dialog is destroyed before
    // this function returns.
    if (customise) customise(dialog);
    // exec() runs its own event loop, so all handlers connected by `customise` fire inside this
    // call.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    FSSpec spec{};
    if (!chosenSpec(dialog, &spec)) return std::nullopt;
    return spec;
}

void watchCursor(bool on) {
    // Qt keeps override cursors on a stack, so each call with true needs one with false.
    // DoModernSaveCopy and WriteNewFile nest two levels deep, and the wait cursor goes away only
    // when the outer one restores it.
    if (QApplication::instance() == nullptr) return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Becomes null by itself when Qt deletes the dialog along with its parent window, so it never
// dangles.
QPointer<QFileDialog> fNavigationDialog;

void disposeNavigationDialog() {
    // Deletion is deferred because this is also called from the dialog's own finished handler,
    // where deleting the sender at once would pull it away under the running signal. The pointer
    // is cleared right away, so the dialog already counts as closed.
    if (fNavigationDialog) fNavigationDialog->deleteLater();
    fNavigationDialog = nullptr;
}

// The sheet's save action: an existing file is replaced (a busy one is refused with the disk
// error and nothing is written), the new file is written by WriteNewFile and removed again when
// the writing fails.
void DoModernSaveCopy(const fs::path& chosen) {
    watchCursor(true);
    FSSpec file{};
    OSErr err = fm::makeSpec(chosen, &file);
    // The dialog asked the user before replacing.
    if (err == noErr)
        err = FSpDelete(&file);
    else if (err == fnfErr)
        err = noErr;
    // Reached with noErr in two ways: the old file was just deleted, or there was none. FSpCreate
    // refuses a name already in use, hence the delete first.
    if (err == noErr) err = FSpCreate(&file, kTextCreator, kTextType, 0);
    if (err != noErr) {
        diskError(err);
    } else if (WriteNewFile(&file) != noErr) {
        // WriteNewFile showed its error; a half-written file is not left behind.
        FSpDelete(&file);
    }
    // Success and failure both come through here, which keeps the cursor stack balanced.
    watchCursor(false);
}

} // namespace

std::string navNameForFormat(std::string_view name, long format) {
    static constexpr const char* kExtensions[] = {".pct", ".bmp", ".jpg"};
    // The range check also guards the table index below: formats 1 to 3 use entries 0 to 2.
    if (name.empty() || format < 1 || format > 3) return std::string(name);
    // Cuts at the first dot, not the last: "map.v2.bmp" with format 3 becomes "map.jpg". Without a
    // dot find() gives npos and substr keeps the whole name, so "map" with format 1 becomes
    // "map.pct".
    return std::string(name.substr(0, name.find('.'))) + kExtensions[format - 1];
}

std::vector<OSType> navOpenTypes(short listNumber) {
    std::vector<OSType> types;
    if (listNumber == 0) return types;
    const auto json = readResource("open", listNumber);
    if (!json || !json->is_array()) return types;
    for (const auto& entry : *json)
        if (entry.is_string())
            if (const OSType type = typeOfText(entry.get<std::string>())) types.push_back(type);
    // Added only to a list that could be read; a missing one has already returned empty, which
    // navOpenFile takes as no restriction.
    if (listNumber == kNavVirtualScreenTypes) types.push_back(kVirtualScreenCells);
    return types;
}

// ---- CNavFile

CNavFile::CNavFile() {
    vdOneShotMode(true);
}

CNavFile::~CNavFile() {
    // Tied to the object's lifetime, so a cancelled dialog or an early return in the caller
    // switches the mode off as well.
    vdOneShotMode(false);
}

OSErr CNavFile::navGetOpenFileName(short listNumber) {
    // Goes through the virtual navOpenFile, so a subclass changes the dialog by overriding that
    // method alone.
    return navOpenFile(listNumber);
}

OSErr CNavFile::navOpenFile(short listNumber) {
    if (QApplication::instance() == nullptr) return userCanceledErr;
    QFileDialog dialog;
    makeQtOwn(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (fClientName[0] != 0) dialog.setWindowTitle(titleOf(fClientName));
    // Every item the list allows is shown; without a list (or an unreadable one), every file.
    std::vector<OSType> types = navOpenTypes(listNumber);
    // The types are copied into the filter, not moved, because the loop after the dialog checks
    // against them again.
    if (!types.empty()) dialog.setProxyModel(typedFiles(types, &dialog));
    if (dialog.exec() != QDialog::Accepted) return userCanceledErr;
    // Files that cannot be examined, or whose type is not listed, are passed over. Each accepted
    // file overwrites the one before, so the last one stays; fChosen tells whether any was
    // accepted.
    for (const QString& chosen : dialog.selectedFiles()) {
        FSSpec spec{};
        FInfo info{};
        if (fm::makeSpec(fs::path(chosen.toStdString()), &spec) != noErr ||
            FSpGetFInfo(&spec, &info) != noErr)
            continue;
        if (!types.empty() && std::find(types.begin(), types.end(), info.fdType) == types.end()) continue;
        fFile = fFileAgain = spec;
        fFileType = info.fdType;
        fChosen = 1;
    }
    return noErr;
}

// Only shows a message; no dialog opens and the result fields keep their values.
OSErr CNavFile::oldWayOpenFile(short) {
    ErrorX(PascalString("Carbon no support StandardPutFile").p());
    return -1;
}

short CNavFile::navGetSaveFileName() {
    // The virtual call is what brings up the information or position dialog when the object is a
    // CNavFileInfoSave or CNavFilePosSave.
    return navSaveFile();
}

short CNavFile::navSaveFile() {
    // Lives outside the dialog because the pop-up is already destroyed when runSaveDialog returns;
    // the finished handler below copies the value out in time.
    short popUpChoice = 0; // the pop-up's value when the dialog ended (0: no pop-up)
    const auto chosen = runSaveDialog(fProposedName, fMessage, true, [&](QFileDialog& dialog) {
        // Any other event choice leaves the dialog without custom items, and popUpChoice stays 0.
        if (fEventChoice != kNavEventFormat) return;
        const CustomArea custom = addCustomItems(dialog, kNavFormatItems, 100, 40);
        auto* popUp = qobject_cast<QComboBox*>(custom.item(2));
        if (!popUp) return;
        popUp->setCurrentIndex(0);
        // The object name of the name field inside Qt's own dialog. If it is not found, the pop-up
        // still sets the format but the typed name is left alone.
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        // The name follows the format chosen: its extension is the format's.
        QObject::connect(popUp, &QComboBox::activated, &dialog, [popUp, name](int) {
            if (!name) return;
            // Starts from the text as it is now, so the user's edits survive: "scan.pct" with the
            // third entry chosen (index 2, format 3) becomes "scan.jpg". An emptied field stays
            // empty.
            const std::string edited = name->text().toStdString();
            if (!edited.empty())
                name->setText(QString::fromStdString(navNameForFormat(edited, popUp->currentIndex() + 1)));
        });
        // finished is emitted while exec() is still running, so the pop-up still exists here. A
        // cancel stores a value too, but it is dropped by the return below.
        QObject::connect(&dialog, &QDialog::finished, popUp,
                         [popUp, &popUpChoice](int) { popUpChoice = short(popUp->currentIndex() + 1); });
    });
    // A cancel changes none of the result fields.
    if (!chosen) return 0;
    fFile = fFileAgain = *chosen;
    fChosen = 1;
    if (popUpChoice != 0) fFormatChoice = popUpChoice;
    return 1;
}

short CNavFile::oldWayNavSaveFile() {
    // The -1 is distinct from navSaveFile's answers, 0 and 1.
    ErrorX(PascalString("Carbon no support StandardPutFile").p());
    return -1;
}

// ---- CNavFileInfoSave

CNavFileInfoSave::~CNavFileInfoSave() = default;

short CNavFileInfoSave::navSaveFile() {
    auto& h = navHooks();
    // The controls write their settings at the moment they are used, not on Save, so a cancel does
    // not take them back. Only the chosen file waits for the dialog's end.
    const auto chosen = runSaveDialog(fInfoProposedName, fMessage, false, [&](QFileDialog& dialog) {
        const CustomArea custom = addCustomItems(dialog, kNavInfoItems, 240, 100);
        if (!custom.area) return;
        QFont small = custom.area->font();
        small.setPointSize(10);
        custom.area->setFont(small);
        if (auto* separation = qobject_cast<QComboBox*>(custom.item(1)))
            QObject::connect(separation, &QComboBox::activated, &dialog,
                             [&h](int index) { h.setInfoSeparation(short(index + 1)); });
        if (auto* sort = qobject_cast<QComboBox*>(custom.item(2)))
            QObject::connect(sort, &QComboBox::activated, &dialog,
                             [&h](int index) { h.setInfoSort(short(index + 1)); });
        const UInt16 mask = h.labelMask();
        // Bits 8 to 15 belong to items 4 to 11: bit 8 is item 4, bit 15 is item 11.
        for (int bit = 8; bit <= 15; ++bit) {
            auto* box = qobject_cast<QCheckBox*>(custom.item(std::size_t(bit - 4)));
            if (!box) continue;
            box->setChecked(mask & (1u << bit));
            QObject::connect(box, &QCheckBox::clicked, &dialog, [&h, bit](bool) {
                // Flips one bit in the mask as it is now, so earlier clicks on other boxes are
                // kept: 0x0300 with bit 8 clicked becomes 0x0200. The box was set from the same
                // bit, so the two flip together.
                h.setLabelMask(UInt16((h.labelMask() ^ (1u << bit)) & 0xFFFF));
            });
        }
        const short address = h.addressSetting();
        // Items 12 and 13 stand for the values 0 and 1. Qt makes radio buttons with the same
        // parent exclusive, so no code here has to clear the other one.
        for (short value : {short(0), short(1)}) {
            auto* radio = qobject_cast<QRadioButton*>(custom.item(std::size_t(12 + value)));
            if (!radio) continue;
            radio->setChecked(address == value);
            QObject::connect(radio, &QRadioButton::clicked, &dialog,
                             [&h, value](bool) { h.setAddressSetting(value); });
        }
        const SInt32 flags = q7n::prefs::read<SInt32>(kPrefInfoOutputFlags);
        // Items 14 and 15 show bits 0 and 1 of the preference.
        for (int bit = 0; bit <= 1; ++bit) {
            auto* box = qobject_cast<QCheckBox*>(custom.item(std::size_t(14 + bit)));
            if (!box) continue;
            // Set before the handler is connected; toggled also fires on setChecked, and would
            // otherwise write the preference while the dialog is being built.
            box->setChecked(flags & (1 << bit));
            QObject::connect(box, &QCheckBox::toggled, &dialog, [bit](bool on) {
                // Read again on each change, so that a change made through the other box is not
                // lost: with 1 stored, turning bit 1 on gives 3, and then turning bit 0 off gives
                // 2.
                const SInt32 now = q7n::prefs::read<SInt32>(kPrefInfoOutputFlags);
                q7n::prefs::write<SInt32>(kPrefInfoOutputFlags, on ? now | (1 << bit) : now & ~(1 << bit));
            });
        }
    });
    if (!chosen) return 0;
    // The answer goes into this class's own fields; fFile and fChosen of the base stay untouched,
    // so callers must read the fInfo members.
    fInfoFile = fInfoFileAgain = *chosen;
    fInfoChosen = 1;
    fFormatChoice = 0;
    return 1;
}

// ---- CNavFilePosSave

CNavFilePosSave::~CNavFilePosSave() = default;

short CNavFilePosSave::navSaveFile() {
    auto& h = navHooks();
    const auto chosen = runSaveDialog(fPosProposedName, fMessage, false, [&](QFileDialog& dialog) {
        const CustomArea custom = addCustomItems(dialog, kNavPosItems, 100, 40);
        // The pop-up starts on its first entry, and activated fires only when the user picks one,
        // so the matching format 1 has to be set explicitly. A cancel leaves the last format set
        // in place.
        h.setOutputFormat(1);
        // No item number is needed: each pop-up in the list sets the format, and null items fail
        // the cast.
        for (QWidget* item : custom.items)
            if (auto* popUp = qobject_cast<QComboBox*>(item))
                QObject::connect(popUp, &QComboBox::activated, &dialog,
                                 [&h](int index) { h.setOutputFormat(short(index + 1)); });
    });
    if (!chosen) return 0;
    // As in the information dialog, the result is in the class's own fields, not in fFile.
    fPosFile = fPosFileAgain = *chosen;
    fPosChosen = 1;
    return 1;
}

// ---- Sheet dialogs

void* currentNavigationDialog() {
    return fNavigationDialog.data();
}

void DoCreateSavePanel(WindowRef parent, void* /*writer*/) {
    if (QApplication::instance() == nullptr) return;
    // Drops a sheet that is still open before the new one takes its place in fNavigationDialog.
    disposeNavigationDialog();
    // On the heap because open() returns at once and the dialog must outlive this function; its
    // finished handler, the next sheet or the parent window's destruction disposes of it.
    auto* dialog = new QFileDialog(host::widgetOf(parent));
    makeQtOwn(*dialog);
    dialog->setWindowTitle(QStringLiteral("Q7N"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Without a parent there is no window to block, so the dialog blocks the whole application
    // instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const std::string title = hooks::Hooks<WindowToolkitHooks>::get().windowTitle(parent);
    if (!title.empty()) dialog->selectFile(QString::fromStdString(title));
    fNavigationDialog = dialog;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            DoModernSaveCopy(fs::path(dialog->selectedFiles().front().toStdString()));
        // The save can show error messages, and another sheet may have been opened by the time it
        // is done. The pointer then names that newer dialog, which must not be disposed of here.
        if (fNavigationDialog == dialog) disposeNavigationDialog();
    });
    dialog->open();
}

// Returns as soon as the sheet is shown; the files are read later, in the finished handler, so the
// result says nothing about them.
OSStatus DoOpenDocument(WindowRef parent) {
    if (QApplication::instance() == nullptr) return noErr;
    disposeNavigationDialog();
    auto* dialog = new QFileDialog(host::widgetOf(parent));
    makeQtOwn(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setProxyModel(typedFiles({kTextType}, dialog));
    fNavigationDialog = dialog;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog](int result) {
        if (result == QDialog::Accepted) {
            for (const QString& chosen : dialog->selectedFiles()) {
                const std::string path = chosen.toStdString();
                FSRef ref{};
                FSSpec spec{};
                FInfo info{};
                // Goes from path to FSRef to FSSpec to Finder info, each step needing the one
                // before. A failure skips this file only and the remaining ones are still read.
                if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr ||
                    FSRefToFSSpec(&ref, path.c_str(), &spec) != noErr || FSpGetFInfo(&spec, &info) != noErr)
                    continue;
                if (info.fdType != kPictType && info.fdType != kTextType) continue;
                short fileRef = 0;
                if (FSpOpenDF(&spec, fsRdPerm, &fileRef) != noErr) continue;
                // The reader only borrows the reference: it is closed here after each file, so
                // ReadProc must not close it.
                navHooks().ReadProc(fileRef);
                FSClose(fileRef);
            }
        }
        if (fNavigationDialog == dialog) disposeNavigationDialog();
    });
    dialog->open();
    return noErr;
}

OSErr WriteNewFile(const FSSpec* file) {
    watchCursor(true);
    short fileRef = 0;
    OSErr err = FSpOpenDF(file, fsRdWrPerm, &fileRef);
    if (err == noErr) {
        // Writing begins at the first byte of the file.
        err = SetFPos(fileRef, fsFromStart, 0);
        // The writer's error is the save's: it is shown and answered, so that the caller does not
        // keep a file the writer left half written.
        if (err == noErr) {
            err = navHooks().WriteProc(fileRef);
            if (err != noErr) diskError(err);
        }
        // Closes after a failed write as well. DoModernSaveCopy deletes the file on an error, and
        // an open file would refuse that.
        FSClose(fileRef);
    } else {
        diskError(err);
    }
    watchCursor(false);
    return err;
}

std::optional<std::filesystem::path> navChooseDestination(const std::string& proposedName) {
    // Lives until the function returns, so the camera stays in one-shot mode while the dialog is
    // up. fEventChoice keeps its default, kNavEventPlain, so no format pop-up appears.
    CNavFile nav;
    toPascal(proposedName, nav.fProposedName);
    if (nav.navGetSaveFileName() == 0 || nav.fChosen == 0) return std::nullopt;
    // Only names the place; the file itself is not created here.
    return fm::pathOf(nav.fFile);
}

} // namespace q7n::ui
