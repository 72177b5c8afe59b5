// The search-limit sheet of the filter editor, and its modal variant: choices 1 to 4 (radio
// buttons), the find-area sizes V1/H1 and search-limit sizes V3/H3 in pixels, the search limit in
// millimetres, and the size pop-up ("Manual", "1/2" … "1/5"). While a choice is edited the main
// window shows it on the object. OK (tag 0) writes into the object, Cancel (tag 1) and the close
// box leave it as it was. One shared controller.
#pragma once

#include <QDialog>

#include "editor/tools/edit/find_limit_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace q7n::edit {

class FindLimitEditVuzo : public QDialog {
public:
    FindLimitEditVuzo();
    static FindLimitEditVuzo* getSharedController();

    // Loads the object's values into the working copies and the fields.
    void setObject(OBJ** obj, QWidget* parentWindow);
    // 0 OK, 1 Cancel.
    void buttonAction(int tag);
    // Runs as a sheet over the parent (or as a modal window without one); the code it ended with.
    int runSheet();

    FindLimitEdit& model() { return model_; }
    QLineEdit* field(const char* key) const;
    QComboBox* pullDown() const { return pullDown_; }
    QRadioButton* radio(int choice) const { return radios_[choice - 1]; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showValues();
    void Demo();
    FindLimitEdit model_;
    OBJ** keptObj_ = nullptr;
    QWidget* parent_ = nullptr;
    QRadioButton* radios_[4] = {};
    QLineEdit* v1_ = nullptr;
    QLineEdit* h1_ = nullptr;
    QLineEdit* v3_ = nullptr;
    QLineEdit* h3_ = nullptr;
    QLabel* v2_ = nullptr;
    QLabel* h2_ = nullptr;
    QComboBox* pullDown_ = nullptr;
    bool skipObserving_ = false;
};

// The filter editor's sheet: the code the sheet ended with (0 OK, 1 Cancel).
int alloc_FindLimitEditVuzo(OBJ** obj, QWidget* parentWindow);
// The modal window: the code it ended with.
int Open_FindLimitEditVuzo(OBJ** obj, QWidget* parentWindow);

// Gives the filter editor the sheet.
void registerFindLimitEdit();

} // namespace q7n::edit
