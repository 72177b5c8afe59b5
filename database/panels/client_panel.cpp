// The client panel window. The click cover is a transparent child above every control while a
// long action runs: it takes the mouse presses, so that no click reaches the panel meanwhile.
#include "database/panels/client_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "database/client_panel_port.h"
#include "database/db_service.h"
#include "files/file_hooks.h"
#include "platform/log/debug_log.h"
#include "ui/panels/my_ditl.h"
#include "ui_ClientMenu.h"

namespace q7n::db {

namespace {

// Shows the database client's controller in a Qt window and passes the user's input back to it.
// The constructor builds the form, finds the controls by tag and connects their signals to
// controller calls; refresh() goes the other way and copies the controller's rows, button states
// and cover into the widgets. Because that copying can itself fire signals, refreshing_ marks it
// and the handlers concerned return early. There is one window, kept in a static pointer, made
// when the panel is first opened and reached afterwards through the hooks registered at the end.
ClientPanelWindow*& held() {
    static ClientPanelWindow* window = nullptr;
    return window;
}

// Qt passes a mouse event that a widget ignores on to its parent, so presses, releases and double
// clicks are all accepted here and end at the cover.
class UnclickableView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        DebugPrintfWithTime("%s(%d):mousedown", "unclickableView", __LINE__);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// These must match the tags in the form. With a wrong one tagged() returns null and the control is
// left unconnected without any error.
constexpr int kSearchField = 43;
constexpr int kSortMenu = 42;
constexpr int kStampTable = 44;
constexpr int kCheckUpdateSwitch = 30;
constexpr int kCompRestrictionSwitch = 31;

} // namespace

// With make false this returns null as long as the panel has not been opened, so asking for the
// window's state does not create it.
ClientPanelWindow* ClientPanelWindow::shared(bool make) {
    if (!held() && make) held() = new ClientPanelWindow();
    return held();
}

void ClientPanelWindow::release() {
    delete held();
    // Without the reset, shared() would go on returning the deleted window.
    held() = nullptr;
}

ClientPanelWindow::ClientPanelWindow() {
    form_ = new QWidget(this);
    Ui::ClientMenu layout;
    layout.setupUi(form_);
    setWindowTitle(form_->windowTitle());
    resize(form_->size());
    setWindowFlag(Qt::Tool);
    // tagged() searches the children of form_, so it finds nothing before setupUi has run.
    table_ = qobject_cast<QTableWidget*>(tagged(kStampTable));
    if (table_) table_->horizontalHeader()->setStretchLastSection(true);
    for (int tag : {kReadButton, kWriteButton, kCompareButton, kSyncButton, kHomeButton, kKeyButton})
        if (auto* b = qobject_cast<QPushButton*>(tagged(tag)))
            QObject::connect(b, &QPushButton::clicked, this, [this, tag] { buttonAction(tag); });
    // editingFinished comes on Return or when the field loses focus, so the search does not run at
    // each key press.
    if (auto* search = qobject_cast<QLineEdit*>(tagged(kSearchField)))
        QObject::connect(search, &QLineEdit::editingFinished, this,
                         [this, search] { controller().searchAction(search->text().toStdString()); });
    // activated is sent only for the user's choice, not for a change made by code, so this handler
    // needs no refreshing_ test.
    if (auto* sort = qobject_cast<QComboBox*>(tagged(kSortMenu))) {
        // The items stand for the sort tags 1 to 4 in their order.
        QObject::connect(sort, qOverload<int>(&QComboBox::activated), this,
                         [this](int index) { controller().sortMenuAction(index + 1); });
    }
    if (table_) {
        QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
            // Rebuilding the table in refresh() changes the selection and would lead back here,
            // calling refresh() within itself.
            if (refreshing_) return;
            // The controller gets the number of selected rows, recomputes its button states from
            // it, and refresh() then puts them on the buttons.
            controller().setSelectedRows(std::size_t(table_->selectionModel()->selectedRows().size()));
            controller().buttonSetup();
            refresh();
        });
    }
    if (auto* check = qobject_cast<QCheckBox*>(tagged(kCheckUpdateSwitch))) {
        QObject::connect(check, &QCheckBox::toggled, this, [this](bool on) {
            // refresh() sets this box from the preference, which also sends toggled. Without the
            // test, showing the setting would write the file again.
            if (refreshing_) return;
            DBPreference* pref = controller().preference();
            pref->setObjectForKey(plist::Value(on ? 1 : 0), "EXT_CheckDBUpdate_Switch");
            // Written at once, because DB_CheckDBUpdate reads the preferences anew and would
            // otherwise still see the old value.
            pref->writePreference();
        });
    }
    if (auto* check = qobject_cast<QCheckBox*>(tagged(kCompRestrictionSwitch))) {
        QObject::connect(check, &QCheckBox::toggled, this, [this](bool on) {
            if (refreshing_) return;
            DBPreference* pref = controller().preference();
            // The box and the setting are opposites: ticking it stores false for
            // compare-existing-only.
            pref->setCompareExistOnly(!on);
            pref->writePreference();
        });
    }
    // Made after form_, so it lies above it among the window's children. Without a system
    // background the controls stay visible beneath.
    cover_ = new UnclickableView(this);
    cover_->setAttribute(Qt::WA_NoSystemBackground);
    cover_->hide();
}

DBClientPanelController& ClientPanelWindow::controller() const {
    initializeCocoa();
    return DBClientController::sharedController()->dbClientPanelController();
}

// Gives the first widget with the tag, or null if there is none. Each call walks through all
// children of the form.
QWidget* ClientPanelWindow::tagged(int tag) const {
    for (QWidget* w : form_->findChildren<QWidget*>())
        if (ui::tagOf(w) == tag) return w;
    return nullptr;
}

void ClientPanelWindow::buttonAction(int tag) {
    DBClientPanelController& c = controller();
    switch (tag) {
    case kReadButton:
        c.readAction();
        break;
    case kWriteButton:
        c.writeAction();
        break;
    case kCompareButton:
        c.compareAction();
        break;
    case kSyncButton:
        c.syncAction();
        break;
    case kHomeButton:
        c.homeAction();
        break;
    case kKeyButton:
        c.keyAction();
        break;
    default:
        break;
    }
}

void ClientPanelWindow::openPanel() {
    // clear() does not send editingFinished, so emptying the field starts no search.
    if (auto* search = qobject_cast<QLineEdit*>(tagged(kSearchField))) search->clear();
    DB_OpenClientPanel();
    // The controller is opened and updated before the window appears, and the last refresh() draws
    // the state it ended in.
    controller().updateDB();
    show();
    raise();
    refresh();
}

void ClientPanelWindow::refresh() {
    DBClientPanelController& c = controller();
    refreshing_ = true;
    const ClientButtons& b = c.buttons();
    const std::pair<int, bool> enabled[] = {{kReadButton, b.read},       {kWriteButton, b.write},
                                            {kCompareButton, b.compare}, {kSyncButton, b.sync},
                                            {kHomeButton, b.home},       {kKeyButton, b.key}};
    for (const auto& [tag, on] : enabled)
        if (QWidget* w = tagged(tag)) w->setEnabled(on);
    if (table_) {
        const plist::Array& rows = c.stampIDArray();
        // The table is filled again only if the row count or the first uuid differs, as when a
        // search cuts 6 rows to 1. clearContents() drops the selection, so filling it at every
        // refresh would undo the click that caused the refresh.
        if (table_->rowCount() != int(rows.size()) ||
            (!rows.empty() && rows.front().string() &&
             table_->item(0, 0)->text().toStdString() != *rows.front().string())) {
            table_->clearContents();
            table_->setRowCount(int(rows.size()));
            for (int i = 0; i < int(rows.size()); ++i) {
                // A row that is not a string gets an empty cell, so table rows and controller rows
                // keep the same index.
                const std::string* uuid = rows[std::size_t(i)].string();
                table_->setItem(i, 0,
                                new QTableWidgetItem(QString::fromStdString(uuid ? *uuid : std::string())));
            }
        }
    }
    if (auto* check = qobject_cast<QCheckBox*>(tagged(kCheckUpdateSwitch))) {
        const plist::Value* v = c.preference()->objectForKey("EXT_CheckDBUpdate_Switch");
        check->setChecked(v && v->number() && *v->number() != 0);
    }
    cover_->setGeometry(rect());
    cover_->setVisible(c.coverShown());
    // Brought to the top each time, in case another child has been placed above it.
    if (c.coverShown()) cover_->raise();
    refreshing_ = false;
}

void ClientPanelWindow::closeEvent(QCloseEvent* event) {
    // Runs when the user closes the window. The closeClientWindow hook uses hide(), which sends no
    // close event, so the controller is not told of a closing it asked for itself.
    controller().windowWillClose();
    QWidget::closeEvent(event);
}

void ClientPanelWindow::resizeEvent(QResizeEvent* event) {
    // Keeps the cover as large as the window. The constructor calls resize() before cover_ exists,
    // but Qt holds back the event of a hidden widget until it is shown.
    cover_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace q7n::db

namespace q7n::database {

void registerStampDatabasePanels() {
    auto& files = hooks::Hooks<files::StampDatabaseHooks>::get();
    // The only hook that may create the window; the others pass false and do nothing, or report it
    // as not visible, if it was never opened.
    files.openClientPanel = [] { db::ClientPanelWindow::shared()->openPanel(); };
    files.closeClientPanel = [] { DB_CloseClientPanel(); };
    auto& panel = hooks::Hooks<db::ClientPanelHooks>::get();
    panel.panelVisible = [] {
        const db::ClientPanelWindow* w = db::ClientPanelWindow::shared(false);
        return w && w->isVisible();
    };
    panel.refreshClientPanel = [] {
        if (db::ClientPanelWindow* w = db::ClientPanelWindow::shared(false)) w->refresh();
    };
    panel.closeClientWindow = [] {
        if (db::ClientPanelWindow* w = db::ClientPanelWindow::shared(false)) w->hide();
    };
}

} // namespace q7n::database
