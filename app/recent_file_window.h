// The recent-file list window: the programs used recently as a table (name, number, date and
// time, lot, note), newest first, in which the operator edits number and lot in place, the note
// in a small editor and deletes rows; the list is exported to and imported from a tab-separated
// text file. The window runs modally; it reads the recent-file list when it opens and writes it
// back (with the customer-display preference bits and the loaded program's note and lot) when its
// close box closes it. While it is open a serial barcode reader, when one is configured, is
// polled every 0.5 s and the code read is shown.
//
// In lot-only mode (worker operation) the customer-display button is hidden, the alignment and
// the import and export are disabled, no row can be deleted and the note editor does not open.
// Main thread only.
#pragma once

#include <QDialog>
#include <QValidator>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recent_file_rows.h"

class ImageButtonView;
class QAbstractButton;
class QEventLoop;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace q7n::app {

class RecentFileTable;

// The lot column's editing rule: an edit is accepted while the lot has at most kRecentLotBytes
// bytes in the current encoding; a longer one is refused with a beep.
class lot30LengthFormatter : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // A lot that came longer (from an imported file) may only shrink until it fits.
    void startFrom(const QString& lot);

private:
    mutable std::size_t longest_ = kRecentLotBytes;
};

// The note editor: a 320 x 240 window holding the note in a text view with a vertical scroller.
class EditWindow : public QDialog {
public:
    explicit EditWindow(QWidget* parent = nullptr);
    QPlainTextEdit* textView() const { return text_; }

private:
    QPlainTextEdit* text_ = nullptr;
};

class FileUsedRecently : public QWidget {
public:
    // The modal results: the close box, and the note editor asked for.
    static constexpr int kResultClosed = 2;
    static constexpr int kResultEditNote = 3;
    // The table's columns.
    enum Column { kNameColumn = 0, kNumberColumn, kDateColumn, kLotColumn, kNoteColumn, kColumnCount };

    explicit FileUsedRecently(QWidget* parent = nullptr);
    ~FileUsedRecently() override;

    // The one shared controller, made on first use (null without an application).
    static FileUsedRecently* getSharedController();

    // Runs the window until its close box ends it; a mode beginning with 'L' opens it lot-only.
    // Answers the modal result, 0 when a run is already going on.
    int open_FileUsedRecently_Win(const char* mode);
    void show_FileUsedRecently_Win();

    void load();
    void save();
    void ReadPreferences();
    void writePreferences();
    // Runs the note editor on the note; the edited text.
    std::string EditWindowOpen(const std::string& note);
    void choseExportFile();
    void choseImportFile();
    bool exportRecentFileLists(const std::filesystem::path& file);
    bool importRecentFileLists(const std::filesystem::path& file);
    void ActionRight();
    void ActionCentering();
    void ActionSpeakerOnOff();
    void setSerialBarCodeResult(const char* text);
    void timerStart();
    void timerStop();
    void timerIdle();
    // The table's edit request on a cell (a double-click): the note column asks for the note
    // editor, the name column for deleting its row, number and lot are edited in place.
    void shouldEdit(int column, int row);
    // What the close box does: preferences written, the run ended with kResultClosed.
    bool windowShouldClose();

    bool lotOnly() const { return lotOnly_; }
    int menuSelection() const { return menuSelection_; }
    bool buttonStatus() const;
    bool running() const { return loop_ != nullptr; }
    const std::vector<RecentFileRow>& rows() const { return rows_; }
    QTableView* table() const { return myTable_; }
    ImageButtonView* customerButton() const { return myButton_; }
    QAbstractButton* leftSegment() const { return leftSegment_; }
    QAbstractButton* centreSegment() const { return centreSegment_; }
    QToolButton* importExportButton() const { return mImportExportButton_; }
    QLineEdit* barcodeField() const { return mSerialBarCodeResult_; }
    QAbstractButton* speakerButton() const { return mSpeakerOnOff_; }
    QTimer* barcodeTimer() const { return timer_; }
    EditWindow* noteEditor() const { return editor_; }

    // The file the export or the import uses: a save or open panel by default; a test puts in its
    // own choice (none: cancelled).
    std::function<std::optional<std::filesystem::path>(bool forExport)> chooseFile;
    // Runs each time the window's modal run starts and each time the note editor is up (tests
    // drive the window from here).
    std::function<void()> whenShown;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void end(int code);
    void runWhenShown();
    void namesLocalize();
    void showAlignment();
    void replaceRows(std::vector<RecentFileRow> rows);

    std::vector<RecentFileRow> rows_;
    std::unique_ptr<RecentFileTable> model_;
    QTableView* myTable_ = nullptr;
    ImageButtonView* myButton_ = nullptr;
    QAbstractButton* leftSegment_ = nullptr;
    QAbstractButton* centreSegment_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* mSerialBarCodeResult_ = nullptr;
    QAbstractButton* mSpeakerOnOff_ = nullptr;
    QToolButton* mImportExportButton_ = nullptr;
    QTimer* timer_ = nullptr;
    EditWindow* editor_ = nullptr;
    QEventLoop* loop_ = nullptr;
    int menuSelection_ = 0;
    bool lotOnly_ = false;
    bool localized_ = false;
};

// Opens the shared window (mode as open_FileUsedRecently_Win); 0 when it cannot be made.
int Open_FileUsedRecently_Win(const char* mode);

} // namespace q7n::app
