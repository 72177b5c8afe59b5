// The open and save panels on Qt's own file dialog.
//
// Invariants: the camera's one-shot mode is on exactly while a plain open or save panel or the
// information-file panel runs (a guard object turns it off on every way out); a panel's extra
// controls are children of the panel and go with it; nothing outlives the call.
#include "ui/panels/open_save_panels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

#include "camera/camera_kind.h"
#include "files/file_hooks.h"
#include "model/settings/prefers.h"
#include "platform/qd/snapshot_files.h"
#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/open_panels.h"
#include "ui/qt/file_filter_impl.h"

namespace q7n::ui {

namespace {

namespace fs = std::filesystem;

// The camera grabs one frame at a time while a panel is open.
struct OneShotWhilePanel {
    OneShotWhilePanel() { vdOneShotMode(true); }
    ~OneShotWhilePanel() { vdOneShotMode(false); }
    // A copy would switch the mode off when the first of the two objects died, while the panel
    // could still be running.
    OneShotWhilePanel(const OneShotWhilePanel&) = delete;
    OneShotWhilePanel& operator=(const OneShotWhilePanel&) = delete;
};

QString panelText(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A null C string becomes an empty one, which the dialogs below treat as "not given".
std::string fromUtf8OrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

// A file dialog of the toolkit's own: never the desktop's.
void makePanel(QFileDialog& panel, QFileDialog::AcceptMode mode) {
    // The rows added by addBelow and the proxy models need the dialog built from Qt widgets; a
    // native dialog offers no Qt layout to extend. The option comes first, before the other
    // properties are set.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setAcceptMode(mode);
    // Opening demands one file that exists; saving must also take a name that does not exist yet.
    panel.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}

void setPanelTexts(QFileDialog& panel, const std::string& title, const std::string& prompt,
                   const std::string& message) {
    // An empty text is skipped, so the dialog keeps its own wording for that place.
    if (!title.empty()) panel.setWindowTitle(panelText(title));
    if (!prompt.empty()) panel.setLabelText(QFileDialog::Accept, panelText(prompt));
    // The message stands where the dialog names what it asks for.
    if (!message.empty()) panel.setLabelText(QFileDialog::FileName, panelText(message));
}

// Adds a widget as a row of its own below the panel's own controls.
void addBelow(QFileDialog& panel, QWidget* widget) {
    // Qt's own file dialog is laid out in a grid. rowCount() is the first free row, and the widget
    // spans all columns, at least one because a span of 0 is not valid. Under another kind of
    // layout nothing is added.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(widget, grid->rowCount(), 0, 1, std::max(grid->columnCount(), 1));
}

// Takes the first selected file; no selection gives nullopt rather than an empty path.
std::optional<fs::path> chosenPath(const QFileDialog& panel) {
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return fs::path(chosen.front().toStdString());
}

// The save panel that holds the name to its rule before it closes.
class ValidatingSavePanel final : public QFileDialog {
public:
    // Gets the panel and the chosen path; returning false keeps the panel open. Left unset, it
    // lets any name through.
    std::function<bool(QFileDialog*, const fs::path&)> validate;

    // Runs when the user confirms. The check comes before the base class's accept, which closes
    // the dialog, so a refused name leaves the panel up for another try. Without a selection the
    // decision is left to the base class.
    void accept() override {
        if (validate)
            if (const auto url = chosenPath(*this); url && !validate(this, *url)) return;
        QFileDialog::accept();
    }
};

// The accessory view of the information-file panel: the option controls by their outlet names.
struct InfoAccessory {
    // The view is a child of the panel and owns the controls below; these pointers are borrowed
    // and must not be used once the panel is gone.
    QWidget* view = nullptr;
    // Box i belongs to kInfoOptionControls[i] and to checked[i] of InfoDataOptions, so the three
    // must keep the same order.
    std::array<QCheckBox*, kInfoOptionControls.size()> boxes{};
    QRadioButton* radioNo = nullptr;
    QRadioButton* radioMap = nullptr;
    QComboBox* popupSeparator = nullptr;
    QComboBox* popupSorting = nullptr;
};

// These titles follow the order of kInfoOptionControls and double as the keys name2name looks up,
// so changing a title here also changes its key in the strings table.
constexpr const char* kInfoOptionTitles[] = {"Symbol",           "No.",          "NG %",
                                             "NG ppm",           "Total checks", "Total NG",
                                             "Create date",      "Update date",  "Include false alarms",
                                             "Extra information"};
// Catches a title added or dropped on one side only; a changed order would still compile.
static_assert(std::size(kInfoOptionTitles) == kInfoOptionControls.size());

// The view's texts from the table "SaveInfoDataDialog"; a text without entry stays.
void name2name(QWidget* view) {
    // The text currently shown is the lookup key, so the view has to carry its original texts when
    // this runs. A second run would look up the translations instead.
    const auto local = [](const QString& text) {
        const std::string key = text.toStdString();
        return panelText(res::localizedString(key, "SaveInfoDataDialog").value_or(key));
    };
    for (auto* label : view->findChildren<QLabel*>()) label->setText(local(label->text()));
    for (auto* button : view->findChildren<QAbstractButton*>()) button->setText(local(button->text()));
    for (auto* popUp : view->findChildren<QComboBox*>())
        for (int i = 0; i < popUp->count(); ++i) popUp->setItemText(i, local(popUp->itemText(i)));
}

// Builds the controls, wires them and localises them, but sets no values; showInfoOptions does
// that. The returned struct is a plain set of pointers, and the widgets themselves belong to the
// parent.
InfoAccessory makeInfoAccessory(QWidget* parent) {
    InfoAccessory a;
    a.view = new QWidget(parent);
    a.view->setObjectName("SaveInfoDataDialogIB3");
    auto* column = new QVBoxLayout(a.view);
    auto* boxes = new QGridLayout;
    for (std::size_t i = 0; i < kInfoOptionControls.size(); ++i) {
        a.boxes[i] = new QCheckBox(kInfoOptionTitles[i], a.view);
        a.boxes[i]->setObjectName(kInfoOptionControls[i].control);
        // Four boxes to a row: box 9 lands in row 2, column 1, both counted from 0.
        boxes->addWidget(a.boxes[i], int(i / 4), int(i % 4));
    }
    column->addLayout(boxes);
    auto* numbering = new QHBoxLayout;
    a.radioNo = new QRadioButton("Number", a.view);
    a.radioNo->setObjectName("radioNo");
    a.radioMap = new QRadioButton("Map", a.view);
    a.radioMap->setObjectName("radioMap");
    numbering->addWidget(a.radioNo);
    numbering->addWidget(a.radioMap);
    a.popupSeparator = new QComboBox(a.view);
    a.popupSeparator->setObjectName("popupSeparator");
    a.popupSeparator->addItems({"Tab", "Comma"});
    a.popupSorting = new QComboBox(a.view);
    a.popupSorting->setObjectName("popupSorting");
    a.popupSorting->addItems({"Sorting 1", "Sorting 2", "Sorting 3", "Sorting 4", "Sorting 5"});
    numbering->addWidget(a.popupSeparator);
    numbering->addWidget(a.popupSorting);
    column->addLayout(numbering);
    // OnCheckBoxNo: the numbering choice counts only with the number column.
    QCheckBox* numberColumn = a.boxes[kInfoNumberColumn];
    // The lambda copies the two button pointers and not the struct, which is a local that ends
    // with this function. With the view as context, the connection ends when the view is
    // destroyed.
    QObject::connect(numberColumn, &QCheckBox::toggled, a.view,
                     [radioNo = a.radioNo, radioMap = a.radioMap](bool on) {
                         radioNo->setEnabled(on);
                         radioMap->setEnabled(on);
                     });
    // Comes last, since it translates just the widgets that exist and the combo box items already
    // added.
    name2name(a.view);
    return a;
}

void showInfoOptions(const InfoAccessory& a, const InfoDataOptions& options) {
    for (std::size_t i = 0; i < a.boxes.size(); ++i) a.boxes[i]->setChecked(options.checked[i]);
    a.popupSeparator->setCurrentIndex(options.separatorIndex);
    a.popupSorting->setCurrentIndex(options.sortingIndex);
    // The two radio buttons are exclusive by their shared parent (OnRadioNo).
    (options.numberingByMap ? a.radioMap : a.radioNo)->setChecked(true);
    // Set here as well as by the toggled signal, because that signal fires only on a change: a new
    // box is unchecked, so an option that is off would send nothing and leave the radio buttons
    // enabled.
    const bool numberColumn = options.checked[kInfoNumberColumn];
    a.radioNo->setEnabled(numberColumn);
    a.radioMap->setEnabled(numberColumn);
}

// The reverse of showInfoOptions; it reads the widgets, so the panel must still exist, though it
// may already be closed.
InfoDataOptions readInfoOptions(const InfoAccessory& a) {
    InfoDataOptions options;
    for (std::size_t i = 0; i < a.boxes.size(); ++i) options.checked[i] = a.boxes[i]->isChecked();
    // A combo box without a current item answers -1, which is turned into the first entry, 0.
    options.separatorIndex = std::max(a.popupSeparator->currentIndex(), 0);
    options.sortingIndex = std::max(a.popupSorting->currentIndex(), 0);
    // Read from the "Number" button alone: if that one is off, the numbering goes by map, even if
    // neither button were on.
    options.numberingByMap = !a.radioNo->isChecked();
    return options;
}

// What the slots held before the panels filled them.
files::PanelFileHooks& defaultPanelSlots() {
    // Created on first use and filled by registerOpenSavePanels; unregisterOpenSavePanels copies
    // it back into the hooks.
    static files::PanelFileHooks defaults;
    return defaults;
}

} // namespace

// ---- LoadFileDialog

bool LoadFileDialog::shouldEnableURL(const fs::path& entry) const {
    // Two filters in a row: first the extension list, then the file types. A filter that is not
    // set lets the entry pass.
    if (!extensions.empty()) {
        std::error_code error;
        const std::string ext = entry.extension().string();
        // extension() includes the dot, so substr(1) turns ".tif" into "tif" before the search.
        // The comparison is case-sensitive: "TIF" does not match a listed "tif". The test for
        // empty comes first because substr(1) on an empty string throws.
        const bool listed = !ext.empty() && std::find(extensions.begin(), extensions.end(), ext.substr(1)) !=
                                                extensions.end();
        // A folder gets past the extension list whatever its name, so the user can still walk into
        // it. The error_code overload reports a failed lookup as "not a folder" instead of
        // throwing.
        if (!listed && !fs::is_directory(entry, error)) return false;
    }
    if (!allowedHFSFileType) return true;
    return loadDialogEnables(entry, *allowedHFSFileType);
}

bool LoadFileDialog::OpenPanel() {
    if (QApplication::instance() == nullptr) return false; // no toolkit: nothing chosen
    QFileDialog panel;
    makePanel(panel, QFileDialog::AcceptOpen);
    setPanelTexts(panel, title, prompt, message);
    if (!extension.empty()) panel.setNameFilter(QString("*.%1").arg(panelText(extension)));
    // A list of extensions replaces the single filter set just above. For example, "tif" and "png"
    // become one filter, "*.tif *.png".
    if (!extensions.empty()) {
        QStringList patterns;
        for (const std::string& e : extensions) patterns << QString("*.%1").arg(panelText(e));
        panel.setNameFilter(patterns.join(' '));
    }
    // An unset or empty type list installs no model, so only the name filters apply. The model is
    // a child of the panel, and the captured this stays valid because the panel ends within this
    // call.
    if (allowedHFSFileType && !allowedHFSFileType->empty())
        panel.setProxyModel(new PathFilterModel(
            [this](const fs::path& entry, bool folder) { return folder || shouldEnableURL(entry); }, &panel));
    if (panel.exec() != QDialog::Accepted) return false;
    const auto chosen = chosenPath(panel);
    if (!chosen) return false;
    // selectedURL is written only here, so after a cancel it keeps its earlier value. The path
    // stored is the one resolveAlias returns for the choice.
    selectedURL = resolveAlias(*chosen);
    return true;
}

// ---- SaveFileDialog

bool SaveFileDialog::validateURL(QFileDialog* panel, const fs::path& url) const {
    // The rule looks at the file name alone, without its folders.
    if (saveNameAccepted(url.filename().string(), enableLimit31)) return true;
    // The message box is on the heap because open() returns at once and the box outlives this
    // call; WA_DeleteOnClose frees it. The false returned meanwhile keeps the save panel open
    // underneath.
    auto* sheet = new QMessageBox(QMessageBox::Warning, "", kNameLimitMessage, QMessageBox::Ok, panel);
    sheet->setInformativeText(kNameLimitInformation);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return false;
}

bool SaveFileDialog::OpenPanel() {
    if (QApplication::instance() == nullptr) return false;
    ValidatingSavePanel panel;
    makePanel(panel, QFileDialog::AcceptSave);
    setPanelTexts(panel, title, prompt, message);
    if (!extension.empty()) {
        // The suffix is added to a name typed without one: with "txt", "board" becomes
        // "board.txt".
        panel.setDefaultSuffix(panelText(extension));
        panel.setNameFilter(QString("*.%1").arg(panelText(extension)));
    }
    if (!initialName.empty()) panel.selectFile(panelText(initialName));
    // Set before exec(), since the check runs inside it. Capturing this is fine, as the panel is a
    // local of this method.
    panel.validate = [this](QFileDialog* p, const fs::path& url) { return validateURL(p, url); };
    if (panel.exec() != QDialog::Accepted) return false;
    selectedURL = chosenPath(panel);
    return selectedURL.has_value();
}

Boolean DoLoadFileDialogVuzo(std::optional<fs::path>* out, short code) {
    OneShotWhilePanel oneShot;
    // Cleared before anything can fail, so that a false result comes with an empty path.
    if (out) out->reset();
    // A code without a type entry ends the call before a panel is shown. An entry with an empty
    // list does show one, with allowedHFSFileType left unset and therefore no filtering by type.
    const auto types = loadDialogTypes(code);
    if (!types) return false;
    LoadFileDialog dialog;
    if (!types->empty()) dialog.allowedHFSFileType = *types;
    if (!dialog.OpenPanel()) return false;
    if (out) *out = dialog.selectedURL;
    return true;
}

Boolean DoSaveFileDialogVuzo(const char* extension, const char* initialName, Boolean limit31,
                             const char* title, const char* message, std::optional<fs::path>* out) {
    OneShotWhilePanel oneShot;
    if (out) out->reset();
    SaveFileDialog dialog;
    dialog.extension = fromUtf8OrEmpty(extension);
    dialog.title = fromUtf8OrEmpty(title);
    dialog.message = fromUtf8OrEmpty(message);
    dialog.enableLimit31 = limit31;
    dialog.initialName = fromUtf8OrEmpty(initialName);
    if (!dialog.OpenPanel()) return false;
    if (out) *out = dialog.selectedURL;
    return true;
}

// ---- The program and stamp panel

Boolean selectStampFile(FSSpec& out, Boolean offerConversion, unsigned char* convert, short openResource) {
    // Cleared first, so each way out before the end reports no conversion; out itself is written
    // only once the choice has become an FSSpec.
    if (convert) *convert = 0;
    if (QApplication::instance() == nullptr) return false;
    QFileDialog panel;
    makePanel(panel, QFileDialog::AcceptOpen);
    panel.setWindowTitle(QString());
    QCheckBox* box = nullptr;
    if (offerConversion) {
        box = new QCheckBox(panelText(res::localizedString("Convert").value_or(std::string())), &panel);
        box->setObjectName("Convert");
        addBelow(panel, box);
    }
    // Option and Command held while the panel opens show every file.
    const bool everyFile = checkKey(kKeyMaskOption) != 0 && checkKey(kKeyMaskCommand) != 0;
    // The type filter is skipped when openResource is 0 or both keys were down. The keys are
    // sampled once, so releasing them later does not bring the filter back.
    if (openResource != 0 && !everyFile) {
        const std::vector<OSType> types = stampPanelTypes(openResource);
        // The type list is captured by value because it ends with this block, while the model goes
        // on asking during exec(). Folders always show, to allow navigation.
        panel.setProxyModel(new PathFilterModel(
            [types](const fs::path& entry, bool folder) { return folder || stampPanelShows(entry, types); },
            &panel));
    }
    if (panel.exec() != QDialog::Accepted) return false;
    const auto chosen = chosenPath(panel);
    if (!chosen) return false;
    const fs::path file = resolveAlias(*chosen);
    FSSpec spec{};
    if (!pathToFSSpec(file.string().c_str(), &spec)) return false;
    out = spec;
    // Without the offer there is no box, and the answer is 0.
    if (convert) *convert = box && box->isChecked() ? 1 : 0;
    return true;
}

// The same panel without the conversion box; the null pointer says that no conversion flag is
// wanted.
Boolean selectFile(FSSpec& out, short openResource) {
    return selectStampFile(out, false, nullptr, openResource);
}

// ---- The lens choice

SelectMagnification::SelectMagnification() {
    setObjectName("SelectMagnification");
    setWindowTitle("Select Magnification");
    auto* column = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    beforeList = new QComboBox(this);
    beforeList->setObjectName("beforeLens");
    afterList = new QComboBox(this);
    afterList->setObjectName("afterLens");
    // Both lists are filled in the order of kLensLabels, so a list index is at the same time the
    // lens index that beforeLens and afterLens hold.
    for (const char* label : kLensLabels) {
        beforeList->addItem(QString::fromUtf8(label));
        afterList->addItem(QString::fromUtf8(label));
    }
    lists->addWidget(new QLabel("Before", this));
    lists->addWidget(beforeList);
    lists->addWidget(new QLabel("After", this));
    lists->addWidget(afterList);
    column->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Cancel is added before OK, and the stretch in front pushes both to the right. The tags are
    // what actionFromUI tells apart; tag 1 is also the default button, which Return presses.
    for (const auto& [tag, title] : {std::pair{2, "Cancel"}, std::pair{1, "OK"}}) {
        auto* button = new QPushButton(title, this);
        button->setProperty("tag", tag);
        button->setDefault(tag == 1);
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { actionFromUI(tag); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

void SelectMagnification::actionFromUI(int tag) {
    // The picks are stored for Cancel too, so a caller must look at runModal's result before using
    // them.
    beforeLens = beforeList->currentIndex();
    afterLens = afterList->currentIndex();
    if (tag == 1) done(1);
    if (tag == 2) done(0);
}

bool SelectMagnification::runModal() {
    beforeList->setCurrentIndex(beforeLens);
    afterList->setCurrentIndex(afterLens);
    // actionFromUI ends the dialog with 1 for OK and 0 for Cancel; closing it with Escape also
    // gives 0.
    return exec() == 1;
}

Boolean selectMagnification(double& before, double& after) {
    if (QApplication::instance() == nullptr) return false;
    SelectMagnification panel;
    panel.beforeLens = beforeLensIndex(before);
    // The first list starts from the caller's value, the second from a fixed preset; the incoming
    // after does not influence what is shown.
    panel.afterLens = kAfterLensPreset;
    if (!panel.runModal()) return false;
    // Reached only after OK, so a cancelled panel leaves both of the caller's values untouched.
    before = lensMicrons(panel.beforeLens, before);
    after = lensMicrons(panel.afterLens, after);
    return true;
}

// ---- The information-file panel

Boolean getSaveFileInfoDataNameVuzo(int* options, short* separator, short* sorting, short* numbering,
                                    const char* initialName, std::optional<fs::path>* out) {
    OneShotWhilePanel oneShot;
    if (out) out->reset();
    // Runs ahead of the toolkit check, so the caller's choices are clamped even when no panel can
    // be shown.
    clampInfoDataChoices(separator, sorting);
    if (QApplication::instance() == nullptr) return false;
    QFileDialog panel;
    makePanel(panel, QFileDialog::AcceptSave);
    panel.setDefaultSuffix("IFO");
    panel.setNameFilter("*.IFO");
    if (initialName) panel.selectFile(QString::fromUtf8(initialName));
    const InfoAccessory accessory = makeInfoAccessory(&panel);
    addBelow(panel, accessory.view);
    UInt32 preference = UInt32(prefs::read<SInt32>(kPrefInfoOutputFlags));
    // Null pointers stand for defaults: 0 for options and numbering, 1 for separator and sorting.
    // The stored preference flags go in beside them.
    showInfoOptions(accessory,
                    readInfoDataOptions(options ? *options : 0, separator ? *separator : 1,
                                        sorting ? *sorting : 1, numbering ? *numbering : 0, preference));
    // exec() only hides the panel; the object lives until the function returns, so the accessory's
    // controls can still be read below.
    const bool ok = panel.exec() == QDialog::Accepted;
    // The options are the operator's whatever the outcome.
    writeInfoDataOptions(readInfoOptions(accessory), options, separator, sorting, numbering, &preference);
    prefs::write<SInt32>(kPrefInfoOutputFlags, SInt32(preference));
    // From here on the result concerns the file name alone; the options and the preference have
    // already been written back.
    if (!ok) return false;
    const auto chosen = chosenPath(panel);
    if (!chosen) return false;
    if (out) *out = chosen;
    return true;
}

// ---- Registration

namespace {
bool gOpenSavePanelsRegistered = false;
} // namespace

void registerOpenSavePanels() {
    // A second registration would save this file's own lambdas as the defaults, and unregistering
    // could then no longer bring back the earlier hooks.
    if (gOpenSavePanelsRegistered) return;
    gOpenSavePanelsRegistered = true;
    auto& panels = hooks::Hooks<files::PanelFileHooks>::get();
    // The old slots are saved before the assignments below replace them. A slot added to one group
    // must also be added to the other and to unregisterOpenSavePanels.
    defaultPanelSlots().selectFile = panels.selectFile;
    defaultPanelSlots().selectStampFile = panels.selectStampFile;
    defaultPanelSlots().selectMagnification = panels.selectMagnification;
    defaultPanelSlots().resizeStamps = panels.resizeStamps;
    panels.selectFile = [](FSSpec* chosen, short list) { return chosen && selectFile(*chosen, list); };
    // The stamps come from the stamp files' list; the conversion is offered while both board sides
    // are empty.
    panels.selectStampFile = [](bool sidesEmpty, FSSpec* chosen, bool* convert) {
        // selectStampFile reports through an unsigned char while the hook has a bool, hence the
        // local flag. It starts at 0, so a null chosen, which skips the panel, reports no
        // conversion.
        unsigned char flag = 0;
        const bool ok = chosen && selectStampFile(*chosen, sidesEmpty, &flag, 299);
        if (convert) *convert = flag != 0;
        return ok;
    };
    panels.selectMagnification = [](double* from, double* to) {
        // A null pointer on either side answers false without showing the panel, as both are
        // dereferenced for the call.
        return from && to && selectMagnification(*from, *to);
    };
    panels.resizeStamps = [](OBJ** first, double from, double to) { resizeStamps(first, from, to); };
}

void unregisterOpenSavePanels() {
    // Without a registration the saved slots may still be empty, and copying them would wipe hooks
    // set by others. Clearing the flag lets the panels be registered again later.
    if (!gOpenSavePanelsRegistered) return;
    gOpenSavePanelsRegistered = false;
    auto& panels = hooks::Hooks<files::PanelFileHooks>::get();
    panels.selectFile = defaultPanelSlots().selectFile;
    panels.selectStampFile = defaultPanelSlots().selectStampFile;
    panels.selectMagnification = defaultPanelSlots().selectMagnification;
    panels.resizeStamps = defaultPanelSlots().resizeStamps;
}

} // namespace q7n::ui
