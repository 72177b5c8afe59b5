/*
 * Shows program paths in a modal Qt table and passes the operator's choice to the shared finder.
 * Rows are pulled from the data source on reload, so the source must be set first. The buttons and
 * Escape do not close the dialog while a finder exists: they call its mOK or mCancel, and
 * stopModal is what ends runModal with a code. Registering puts a factory for this window and a
 * file-type check into the desktop hooks, and unregistering restores the hooks saved before.
 */
#include "ui/find_program_window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "files/program_file.h"
#include "platform/cocoa/find_program_file.h"

namespace q7n::ui {
namespace {

class FindDialog final : public QDialog {
public:
    FindDialog() {
        setObjectName("FindQ7NFile");
        setWindowTitle("Find");
        // The floating level: the search window stays above the main window while it runs.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        title_ = new QLabel(this);
        table_ = new QTableWidget(0, 1, this);
        table_->setObjectName("mTableView");
        table_->setHorizontalHeaderLabels({"PATH"});
        table_->horizontalHeader()->setStretchLastSection(true);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* ok = new QPushButton("OK", this);
        ok->setProperty("tag", 1);
        ok->setDefault(true);
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setProperty("tag", 2);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(title_);
        layout->addWidget(table_);
        layout->addLayout(buttons);
        resize(640, 360);
        connect(ok, &QPushButton::clicked, this, [this] { confirm(1); });
        connect(cancel, &QPushButton::clicked, this, [this] { confirm(2); });
        connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
            // A double click goes to the source's own action instead of confirm, and does nothing
            // while no source is set.
            if (source_) source_->dblClickAction();
        });
    }

    void setTitle(const std::string& text) { title_->setText(QString::fromStdString(text)); }
    void setSource(MyTableViewController* source) { source_ = source; }
    void reload() {
        // Without a source the count is 0, so a reload simply empties the table. The table owns
        // the items that setItem hands it.
        const int rows = source_ ? source_->numberOfRowsInTableView() : 0;
        table_->clearContents();
        table_->setRowCount(rows);
        for (int r = 0; r < rows; ++r)
            table_->setItem(
                r, 0,
                new QTableWidgetItem(QString::fromStdString(source_->objectValueForTableColumn("PATH", r))));
    }
    // Row selection in single mode means at most one row comes back; -1 stands for none.
    int selected() const {
        const auto rows = table_->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    // Escape and the close box cancel.
    void reject() override { confirm(2); }

private:
    // The buttons act through the shared finder, as the window's actions are its messages.
    void confirm(int code) {
        // With no finder there is nobody to call stopModal, so the dialog ends itself with the
        // code and the modal loop cannot hang.
        FindQ7NFile* finder = FindQ7NFile::getSharedController();
        if (!finder) {
            done(code);
            return;
        }
        if (code == 1)
            finder->mOK();
        else
            finder->mCancel();
    }

    QLabel* title_ = nullptr;
    QTableWidget* table_ = nullptr;
    // Not owned: the source must stay alive until it is replaced or the dialog is gone.
    MyTableViewController* source_ = nullptr;
};

class QtFindWindow final : public cocoa::FindQ7NFileWindow {
public:
    void setTitleText(const std::string& text) override { dialog_.setTitle(text); }
    void setDataSource(MyTableViewController* source) override { dialog_.setSource(source); }
    void reloadData() override { dialog_.reload(); }
    int selectedRow() const override { return dialog_.selected(); }
    int runModal() override {
        dialog_.show();
        dialog_.raise();
        dialog_.activateWindow();
        return dialog_.exec();
    }
    // The code given here becomes the return value of exec, and so of runModal.
    void stopModal(int code) override { dialog_.done(code); }
    void orderOut() override { dialog_.hide(); }

private:
    FindDialog dialog_;
};

// The optional doubles as the registered flag: it holds a value only between registering and
// unregistering.
std::optional<cocoa::DesktopHooks>& savedDesktopHooks() {
    static std::optional<cocoa::DesktopHooks> saved;
    return saved;
}

} // namespace

void registerQtFindProgramWindow() {
    auto& saved = savedDesktopHooks();
    if (saved) return;
    // The copy has to be taken before the two assignments below, or the old hooks would be lost. A
    // second registration returns above and cannot overwrite it.
    saved = hooks::Hooks<cocoa::DesktopHooks>::get();
    auto& h = hooks::Hooks<cocoa::DesktopHooks>::get();
    h.loadFindQ7NFileWindow = [] {
        return std::unique_ptr<cocoa::FindQ7NFileWindow>(std::make_unique<QtFindWindow>());
    };
    h.programFileType = [](const std::filesystem::path& file) {
        FSSpec spec{};
        // A path that yields no file spec is reported as type 0.
        if (fm::makeSpec(file, &spec) != noErr) return OSType(0);
        return checkFileType(&spec);
    };
}

void unregisterQtFindProgramWindow() {
    auto& saved = savedDesktopHooks();
    if (!saved) return;
    // The whole saved set goes back, and the reset below lets a later registration save afresh.
    hooks::Hooks<cocoa::DesktopHooks>::set(*saved);
    saved.reset();
}

} // namespace q7n::ui
