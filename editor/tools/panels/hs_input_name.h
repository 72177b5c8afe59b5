// The stamp-name sheet: one shared panel in which the operator types the name of a new stamp or a
// stamp's new name, with OK enabled only while the name passes the live rules
// (editor/tools/edit/stamp_name_rules.h) and, on request, a box of candidate names in place of
// the entry field.
//
// It runs either as a modal window (HS_vuzo_InputName, HS_vuzo_InputName2: 1 a new name, 3 a
// rename, 2 cancelled or refused, 0 without a window) or attached as a sheet on another window,
// whose end (1 OK, 2 Cancel) goes to the caller's callback, which then takes the name through
// HS_vuzo_checkInputName. Controls by tag: 0 OK, 1 Cancel. The close box cancels. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;

namespace q7n::edit {

class HS_InputName : public QObject {
public:
    // The end of an attached sheet: 1 OK, 2 Cancel.
    using DidEnd = std::function<void(int returnCode)>;

    // The shared controller, made on first use. Without an application its window is missing
    // (logged once) and every opening answers 0.
    static HS_InputName* getSharedController();

    // Opens the sheet for name (UTF-8; none for null). keep: the name is a proposal for a new stamp
    // (else a non-empty name is the stamp to rename); combo: the candidate box is offered. With a
    // parent and didEnd the sheet is attached to the parent and 0 is answered at once; otherwise
    // it runs modally: 1 or 3 for OK (new name or rename), 2 for Cancel.
    short open_HS_NameInput_Win(const char* name, bool keep, bool combo, QWidget* parent, DidEnd didEnd);
    short open_HS_NameInput_Win(const char* name, bool keep, QWidget* parent, DidEnd didEnd);
    short open_HS_NameInput_Win(const char* name, bool keep, bool combo);
    short open_HS_NameInput_Win(const char* name, bool keep);

    // The name typed or chosen (UTF-8).
    std::string getNameFieldString() const { return nameString_; }
    // The buttons' action by tag (0 OK, 1 Cancel).
    void buttonAction(int tag);
    // Enables OK while the name passes the live rules.
    void textChangeProcess();
    // Builds the candidate box for name in place of the entry field; nothing when one exists.
    void makeCandidacyNameComboBoxWith(const std::string& name);

    QWidget* window() const { return mWindow; }
    QLineEdit* nameTextField() const { return nameTextField_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* messageString() const { return messageString_; }
    QComboBox* nameComboBox() const { return nameComboBox_; }
    bool doRunModal() const { return doRunModal_ != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HS_InputName();
    void init();
    void setNameString(const QString& text);
    void end(int code);
    void removeComboBox();

    // The controls belong to the window and are valid while it exists.
    QLineEdit* nameTextField_ = nullptr;
    QPointer<QWidget> mWindow; // null without an application, or once its attached parent went
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::string nameString_; // the one value the entry field and the candidate box both show
    QLabel* messageString_ = nullptr;
    QComboBox* nameComboBox_ = nullptr;
    unsigned char doRunModal_ = 0;
    QEventLoop* loop_ = nullptr;
    DidEnd didEnd_;
};

// Fills the stamp-name slots of the model and of the chip check (once at start-up).
void registerStampNameSheet();

} // namespace q7n::edit

// The sheet run modally on the name in name (256 bytes, UTF-8): 1 new name, 3 rename, 2 cancelled
// or refused by the final rules, 0 without a window. keep counts only when it is 1.
short HS_vuzo_InputName2(char* name, short keep, short combo);
// HS_vuzo_InputName2 without the candidate box.
short HS_vuzo_InputName(char* name, short keep);
// The final rules on the shared sheet's current name: 1 accepted (the name is in name, 256 bytes
// at least), 2 refused.
short HS_vuzo_checkInputName(char* name);
