// Small modal panels that ask the operator for one value: the float-number panel, the number
// boxes (a borderless one-line field), the text-input panel and the password panel with its
// dialogue (new password and confirmation, checks, the master password that clears the stored
// passwords, the check of an operator's password at a login level).
//
// Every panel but the number box is made on first use and kept for the run. Modal panels end
// their run with 1 for OK and 2 for Cancel; the opening functions answer 1 after OK, else 0.
// Texts typed into these panels never reach the log or an alert. Password fields take Latin
// input only while they are open. Main thread only.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QDialog;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace q7n::ui {

// ---- float-number panel ----

class InputFloatNumVuzo : public MyDITL {
public:
    InputFloatNumVuzo();
    ~InputFloatNumVuzo() override;
    // 1 after OK (the value is then the entered one), else 0.
    int open_InputFloatNumVuzo(float value, const char* title);
    float num() const { return num_; }
    QDialog* window() const { return window_.get(); }

    // Hooks of panels built on this one; both answer yes.
    virtual bool setUp() { return true; }
    virtual bool okJob() { return true; }

private:
    void ok();
    std::unique_ptr<QDialog> window_;
    QLineEdit* value_ = nullptr;
    float num_ = 0.5f;
    float num2_ = 0.5f;
};

InputFloatNumVuzo* sharedInputFloatNumVuzo();
// value: in the initial value, out the entered one (written only after OK).
int inputFloatNumVuzoWithTitle(float* value, const char* title);
int inputFloatNumVuzo(float value, const char* title);
int inputFloatNumVuzo(float* value);

// ---- number boxes ----

// Bytes a number box hands back, the terminator not counted.
inline constexpr std::size_t kNumberBoxBytes = 126;
inline constexpr int kNumberBoxWidth = 48;
inline constexpr int kNumberBoxHeight = 20;

class InPutNumberVuzo {
public:
    InPutNumberVuzo();
    ~InPutNumberVuzo();
    // Shows the box with its top left corner at pos (Qt screen coordinates) and the size (48 × 20
    // when size is empty); 1 after Return or a click outside with the text in buffer (at most 126
    // bytes), 0 when the text did not fit or convert, 2 after Escape with buffer untouched.
    UInt8 input(char* buffer, QPoint pos, QSize size, int fontPoints = 10, bool bezel = true);
    // The open box, for tests; null when none is open.
    static InPutNumberVuzo* current();
    QWidget* window() const;
    QLineEdit* textField() const { return textField_; }

private:
    void finish(int code);
    std::unique_ptr<QWidget> window_;
    QLineEdit* textField_ = nullptr;
    QTimer* timer_ = nullptr;
    int code_ = 0;
    QEventLoop* loop_ = nullptr;
};

// The number box with the value at the global point ((-1, -1): at the mouse); the text read
// back as an integer: an untouched text gives the value, a text that is no number 0.
long InPutNumber(long value, Point where);
// The value printed with 0 … 3 decimals ("%f" otherwise) and edited at the mouse; a text with
// other characters than digits, signs and the point gives the value back, an empty text 0.
float InPutNumber_2(float value, short decimals);
// buffer (256 bytes): in the initial text, out the edited one.
char* InPutStr(char* buffer, Point where, const Rect* unused);
// A box over the rectangle (current port's coordinates) with the initial text; the edited text
// in a buffer of the function's own, or null when it came back empty.
char* InPutBox(WindowRef unused, const Rect* rect, const char* initial);

// ---- text-input panel ----

inline constexpr std::size_t kInputStringBytes = 254;
// The initial text callers fill before opening the panel and empty afterwards (256 bytes).
extern char gInputString_last[256];

class InputString {
public:
    static InputString* getSharedController();
    ~InputString();
    // The prompt as title, the plain or secure field; the result text (256 bytes, the panel's).
    char* open_InputString_Win(const char* prompt, int secure);
    QDialog* window() const { return window_.get(); }
    QLineEdit* fieldInUse() const { return inUse_; }

private:
    InputString();
    std::unique_ptr<QDialog> window_;
    QWidget* text_ = nullptr;
    QWidget* textView_ = nullptr;
    QWidget* secureTextView_ = nullptr;
    QLineEdit* textField_ = nullptr;
    QLineEdit* secureTextField_ = nullptr;
    QLineEdit* inUse_ = nullptr;
    char result_[256] = {};
};

char* Open_InputString_Win(const char* prompt, int secure);

// ---- password panel ----

// Result codes of one showing of the password panel.
enum : int {
    kPasswordCancelled = 2,
    kPasswordNewOrMaster = 100,
    kPasswordWrong = 101,
    kPasswordRight = 102,
};

class PassWordInput : public MyDITL {
public:
    PassWordInput();
    ~PassWordInput() override;
    // The whole dialogue: 1 accepted, 0 not.
    int enterPassWord0(bool setUp, SInt32 mode, const char* password);
    // Asks for the master word alone: 1 when it was typed, 0 when the panel was cancelled; a wrong
    // word is refused and asked again. Nothing stored changes.
    int enterMasterWord();
    QDialog* window() const { return window_.get(); }
    // Tests: whether a prompt is waiting for the operator, and how many were shown.
    bool waiting() const { return waiting_; }
    int prompts() const { return prompts_; }

private:
    template <class Dialogue> int runDialogue(Dialogue dialogue);
    int enterPassWord(bool setUp, SInt32 mode, const char* password);
    int enterPassWord2(const char* key);
    void warn(const char* key);
    void textChanged(QLineEdit* field, const QString& text);
    void confirm(QLineEdit* field);
    void stop(int code);

    std::unique_ptr<QDialog> window_;
    QLineEdit* field3_ = nullptr;
    QLineEdit* field33_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    char myWord_[512] = {};
    short savedScript_ = 0;
    SInt32 protectMode_ = 0;
    bool masterOnly_ = false;
    bool waiting_ = false;
    int prompts_ = 0;
    QEventLoop* loop_ = nullptr;
};

PassWordInput* sharedPassWordInput();
int Open_PassWordInput(int setUp, SInt32 mode);
// 1 when the operator typed the given password.
int CheckPassWordInput(const char* password);
// 1 when the operator typed the master password. The program holds that word only as a digest, so
// it cannot be handed to CheckPassWordInput; this asks the panel for it alone.
int CheckMasterPassWordInput();
// 1 when the operator typed the password of an operator of the authorisation level.
int CheckPasswordInputFromUserLogin(SInt32 level);

} // namespace q7n::ui
