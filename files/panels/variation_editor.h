// The model variation editor: a modal window with the objects of the current side as rows of the
// object table ("symbol", "stampName" and one check-box column per shown variation) beside the
// variation table (one row per variation not removed: a check box that shows its column, and its
// name; the current variation in bold). The two tables sit in a split view whose panes stay at
// least kMinPaneWidth wide. Everything it shows and changes is a VariationEditorModel; the window
// only presents it.
//
// Commands by tag (buttons, and the items of the pop-up button's menu):
//   1 accept (every file written), 2 cancel (nothing written), 10 jump to the selected object,
//   12 export a CSV file, 13 show every variation's column, 14 hide them, 15 import a CSV file,
//   100 add a variation (asks for its name), 101 delete the selected variation (enabled only
//   while a variation column is selected in the object table).
// Main thread only.
#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/panels/variation_editor_model.h"
#include "platform/cocoa/notification_center.h"

class QAbstractButton;
class QEventLoop;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;

namespace q7n::files {

class VariationObjectTable;

class ModelVariationEditor : public QWidget {
public:
    explicit ModelVariationEditor(QWidget* parent = nullptr);
    ~ModelVariationEditor() override;

    // The one shared editor, made on first use (null without an application).
    static ModelVariationEditor* defaultObject();

    // Prepares everything (ids given, program saved, records read), shows the window and runs it
    // until it is accepted or cancelled; 1 accepted, 0 cancelled.
    int openEditor();
    void closeEditor();
    void myAction(int tag);
    // Moves to and highlights the object for 1.0 s; null ends the highlight.
    void jumpToObj(OBJ** obj);
    void showInputNameSheet(QWidget* sender);
    // Index (into the records) of the variation column selected in the object table, or -1.
    int indexOfSelectedVariationTableColumn() const;
    void selectColumnAtIndex(int index);

    // The file the export or the import uses: a save or open panel by default; a test puts in
    // its own choice (none: cancelled).
    std::function<std::optional<std::filesystem::path>(bool forExport)> chooseFile;

    VariationEditorModel& model() { return model_; }
    QTableView* tableView() const { return tableView_; }
    QTableWidget* variationTableView() const { return variationTableView_; }
    QLineEdit* searchField() const { return searchField_; }
    QToolButton* popupButton() const { return popupButton_; }
    QSplitter* tableSplitView() const { return tableSplitView_; }
    QAbstractButton* exportButton() const { return exportButton_; }
    QAbstractButton* importButton() const { return importButton_; }
    QAbstractButton* csvButton() const { return csvButton_; }
    bool highlighting() const;
    // The record index of each row of the variation table, top to bottom.
    std::vector<int> variationRows() const;
    // The model's row index of each row of the object table, top to bottom.
    std::vector<std::size_t> objectRows() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void end(int code);
    void handleNotification(const std::string& name);
    void headerClicked(int section);
    void rebuildColumns();
    void rebuildVariationTable(int selectRecord = -1);
    void variationTableChanged(int row, int column);
    void deleteSelectedVariation();
    void validateMenu();
    void exportCsv();
    void importCsv();

    VariationEditorModel model_;
    std::unique_ptr<VariationObjectTable> objects_;
    QTableView* tableView_ = nullptr;
    QTableWidget* variationTableView_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* popupButton_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QSplitter* tableSplitView_ = nullptr;
    QAbstractButton* exportButton_ = nullptr;
    QAbstractButton* importButton_ = nullptr;
    QAbstractButton* csvButton_ = nullptr;
    QTimer* myTimer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    int result_ = 0;
    cocoa::NotificationCenter::Token observer_ = 0;
    bool fillingVariationTable_ = false;
    // The last header sort: the column's key and whether it was ascending.
    int sortKey_ = -100;
    bool sortAscending_ = true;
};

} // namespace q7n::files

// Runs the shared editor (OpenModelVariationEditor reaches it through VariationShellHooks).
void runModelVariationEditor();
