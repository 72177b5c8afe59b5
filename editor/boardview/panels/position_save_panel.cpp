/*
 * Asks for the file name and output form of a position export in one modal Qt panel. The form
 * number goes in through the caller's pointer, becomes an index of the pop-up and comes back as a
 * number after the panel closes. While the panel runs, a guarded global pointer makes it reachable
 * from elsewhere, and the registration puts the function into the export's hook.
 */
#include "editor/boardview/panels/position_save_panel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "editor/boardview/position_export.h"
#include "ui/panels/tm_utility.h"

namespace q7n::boardview {
namespace {

QPointer<QFileDialog> gPositionSavePanel;

// The order matters: the index plus 1 is the form number, so index 2 is form 3.
constexpr const char* kFormKeys[] = {"Form 1: numbered positions", "Form 2: positions, symbol and name",
                                     "Form 3: comma separated values"};

// The accessory view: a label and the output-form pop-up (popupOutputForm).
QComboBox* addFormChooser(QFileDialog* dialog, short form) {
    auto* view = new QWidget(dialog);
    view->setObjectName("SavePosDataDialogIB3");
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Output form"), view));
    auto* popup = new QComboBox(view);
    popup->setObjectName("popupOutputForm");
    for (const char* key : kFormKeys) popup->addItem(QString::fromLatin1(key));
    row->addWidget(popup, 1);
    ui::TMUtility::localizeRootView(view, QStringLiteral("SavePosDataDialog"));
    // A form outside 1 to 3 selects the first entry.
    popup->setCurrentIndex(form >= 1 && form <= 3 ? form - 1 : 0);
    // A new last row across all columns; this needs the grid layout of Qt's own dialog, which is
    // why the native one is switched off before.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(view, grid->rowCount(), 0, 1, -1);
    return popup;
}

} // namespace

Boolean getSaveOutportNCNameVuzo(short* form, const std::string& defaultName, std::string* path) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("NCD (*.NCD)"));
    dialog.setDefaultSuffix(QStringLiteral("NCD"));
    dialog.selectFile(QString::fromStdString(defaultName));
    QComboBox* popup = addFormChooser(&dialog, form ? *form : 1);
    gPositionSavePanel = &dialog;
    const int result = dialog.exec();
    gPositionSavePanel = nullptr;
    // Stands before the test for acceptance, so a cancelled panel also hands back its form.
    if (form) *form = short(popup->currentIndex() + 1);
    const QStringList chosen = dialog.selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return false;
    if (path) *path = chosen.front().toStdString();
    return true;
}

QFileDialog* openPositionSavePanel() {
    return gPositionSavePanel.data();
}

void registerPositionSavePanel() {
    positionExportHooks().getSaveOutportNCNameVuzo = [](short* form, const std::string& name,
                                                        std::string* path) {
        return getSaveOutportNCNameVuzo(form, name, path);
    };
}

} // namespace q7n::boardview
