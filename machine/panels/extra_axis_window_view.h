// The extra axis window "Extra Axis Window": a floating 400 x 400 panel built in code over the
// headless controller (machine/extra_axis_window.h), holding no logic of its own.
//
// Controls by tag: the kind pop-up (items 100 "Z Axis", 101 "Marking Unit"), 200 "Add Axis", the
// command buttons 1 Origin, 2 Iptp, 3 Aptp, 4 Set Speed, 5 Set Orign Speed, 7 Aging, their fields
// (named after the bound key) and the refresh buttons 41 and 51. Every button, field and refresh
// button is enabled with the controller's "enabled" value. The panel owns its controller while it
// is open; closing it releases the controller, which a running aging run keeps alive.
#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;

namespace q7n::machine {

class ePI04M;

class ExtraAxisWindowView : public QWidget {
public:
    // Builds the panel, shows it and, when the board lacks the extra-axis commands, its sheet.
    ExtraAxisWindowView();
    ~ExtraAxisWindowView() override;

    QWidget* control(int tag) const;
    QComboBox* popup() const { return popup_; }
    QLabel* detectedLabel() const { return detected_; }
    // The field bound to a key ("Iptp", "Speed" ...); null for none.
    QLineEdit* field(const char* key) const;
    // The sheet while it is up; null otherwise.
    QMessageBox* sheet() const { return sheet_; }
    // Null once the panel has closed.
    ePI04M* controller() const { return controller_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildControls();
    void refresh();
    void showSheet();
    void fieldEdited(const char* key, const QString& text);

    std::shared_ptr<ePI04M> controller_;
    QComboBox* popup_ = nullptr;
    QLabel* detected_ = nullptr;
    QMessageBox* sheet_ = nullptr;
    bool refreshing_ = false;
};

// The open panel titled "Extra Axis Window", or null.
QWidget* fetchWindow();
// The supervisor window's axis command: the open panel brought to the front, else a new one.
void openAxisWindow();

} // namespace q7n::machine
