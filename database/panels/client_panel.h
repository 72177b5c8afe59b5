// The stamp database client's panel window: the form "ClientMenu" over the client's controller
// (database/db_client_panel_controller.h), its controls found by tag. The window holds no logic
// of its own: each control calls the controller, and the window shows the controller's rows,
// buttons and click cover whenever the controller asks (ClientPanelHooks).
#pragma once

#include <QWidget>

class QTableWidget;

namespace q7n::db {

class DBClientPanelController;

class ClientPanelWindow : public QWidget {
public:
    // The one window, made on first use.
    static ClientPanelWindow* shared(bool make = true);
    static void release();

    // Opens the client panel: the controller's opening, then the window in front.
    void openPanel();
    // Shows the controller's state anew.
    void refresh();
    QWidget* cover() const { return cover_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClientPanelWindow();
    DBClientPanelController& controller() const;
    QWidget* tagged(int tag) const;
    void buttonAction(int tag);

    QWidget* form_ = nullptr;
    QWidget* cover_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool refreshing_ = false;
};

} // namespace q7n::db

namespace q7n::database {

// Fills what the files and the client's controller ask of the panel window.
void registerStampDatabasePanels();

} // namespace q7n::database
