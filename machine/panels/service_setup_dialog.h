// The controller set-up dialog for service staff (dialog 155): the items of the dialog's item list
// placed as the list gives them, the three controls the dialog adds (items 24 to 26) and the
// version history, over the headless set-up (machine/service_setup.h). It holds no logic: item hits
// go to the set-up, check boxes follow it. Item 1 ends the modal run.
#pragma once

#include <QDialog>

namespace q7n::machine {

class QvlStaffSetup;

class ServiceSetupDialog : public QDialog {
public:
    explicit ServiceSetupDialog(QvlStaffSetup& setup, QWidget* parent = nullptr);
    ~ServiceSetupDialog() override;

    // The control with the item number (null for none).
    QWidget* control(int item) const;
    void refresh();
    void clickedItem(int item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QvlStaffSetup& setup_;
};

// Fills the dialog's slots: forQvlStaff then runs this dialog, the export asks with a save dialog.
void registerServiceSetupDialog();

} // namespace q7n::machine
