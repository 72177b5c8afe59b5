// Invariants: the typed texts live only in the panels' fields and buffers; no code here writes a
// field's text to the log or into an alert. Each panel's modal run is a nested event loop that
// ends with the code of the control that stopped it.
#include "ui/panels/input_panels.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/settings/user_levels.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"
#include "platform/system/master_password.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "ui/panels/config_port.h"
#include "ui_InputFloatNumVuzo.h"
#include "ui_InputString.h"
#include "ui_PassWordInput.h"

// Asks the operator for one number, text or password while the caller waits. A free function takes
// a panel, either one kept for the run or a number box made for the call, which fills its field
// and blocks in an event loop until a button, key, outside click or closing ends it with a code.
// That code decides whether the typed text replaces the initial one. The password panel adds two
// layers: a dialogue step turns the code of a prompt into accept, refuse or ask again, and an
// outer loop repeats the step and then cleans up. The kept panels are shared, so state from one
// opening must be reset before the next.
char q7n::ui::gInputString_last[256] = {};

namespace q7n::ui {
namespace {

// The field's text in the default C-string encoding, when it takes at most maxBytes.
std::optional<std::string> fieldBytes(const QLineEdit* field, std::size_t maxBytes) {
    // A text that has no form in the target encoding or is too long gives nullopt rather than a
    // shortened text, so callers can keep the old value.
    auto bytes = enc::convert(field->text().toStdString(), kUTF8StringEncoding, kDefaultCStringEncoding);
    if (!bytes || bytes->size() > maxBytes) return std::nullopt;
    return bytes;
}

// Cuts the text to size - 1 bytes and always terminates it: with size 256 at most 255 bytes are
// copied. size must be at least 1, and text must not overlap buffer.
void copyInto(char* buffer, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// A password field takes Latin letters only and keeps its text out of the input method's
// prediction and history.
void latinOnly(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
}

// Calls back for Return/Enter and Escape typed into a widget.
class KeyWatcher : public QObject {
public:
    // The parent owns the watcher, so one made with its field as parent goes away with that field.
    // An empty callback leaves its key to the widget.
    KeyWatcher(QObject* parent, std::function<void()> onReturn, std::function<void()> onEscape)
        : QObject(parent), onReturn_(std::move(onReturn)), onEscape_(std::move(onEscape)) {}

protected:
    // Returning true consumes the key. Otherwise it would travel on to the dialog, where Return
    // can press the default button and Escape rejects.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && onReturn_) {
                onReturn_();
                return true;
            }
            if (key->key() == Qt::Key_Escape && onEscape_) {
                onEscape_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onReturn_, onEscape_;
};

// Runs code when the window is closed by the operator.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, std::function<void()> onClose)
        : QObject(parent), onClose_(std::move(onClose)) {}

protected:
    // The event is passed on after the callback, so the window still closes; the callback only
    // ends the wait that the closing would otherwise leave running.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && onClose_) onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

// The top left corner of a number box for a global point ((-1, -1): the mouse, the box's bottom
// left corner there).
QPoint boxPosition(Point where) {
    // With the mouse at (300, 200) the box of height 20 gets its top left corner at (300, 180), so
    // it stands on the mouse point.
    if (where.h == -1 && where.v == -1) {
        const QPoint mouse = QCursor::pos();
        return QPoint(mouse.x(), mouse.y() - kNumberBoxHeight);
    }
    return QPoint(where.h, where.v);
}

// The panels made once live until the process ends and are never destroyed: at exit the
// toolkit's own state may already be gone, and destroying a window then crashes.
template <class Panel> Panel* keptForTheRun(Panel* panel) {
    return panel;
}

} // namespace

// ---- float-number panel ----

InputFloatNumVuzo::InputFloatNumVuzo() {
    // The form object is local; the widgets it creates belong to the dialog, which is why value_
    // stays valid after the constructor.
    window_ = std::make_unique<QDialog>();
    ::Ui_InputFloatNumVuzo form;
    form.setupUi(window_.get());
    value_ = form.value;
    name2name(subviewsOf(window_.get()), QStringLiteral("InputFloatNumVuzo"));
    if (auto title = res::localizedString(window_->windowTitle().toStdString(), "InputFloatNumVuzo"))
        window_->setWindowTitle(QString::fromStdString(*title));
    // OK goes through ok() instead of accepting the dialog directly, so a refused text can keep
    // the panel open.
    QObject::connect(form.ok, &QPushButton::clicked, window_.get(), [this] { ok(); });
    QObject::connect(form.cancel, &QPushButton::clicked, window_.get(), [this] {
        num_ = num2_;
        window_->done(2);
    });
}

InputFloatNumVuzo::~InputFloatNumVuzo() = default;

// toFloat reads in the C locale: "1.5" is taken and "1,5" is refused, whatever the system's
// language. okJob runs before num_ changes, so a hook that refuses leaves the old number in place.
void InputFloatNumVuzo::ok() {
    bool number = false;
    const float v = value_->text().trimmed().toFloat(&number);
    // A text that is no number cannot be committed: the panel stays.
    if (!number) return;
    if (!okJob()) return;
    num_ = v;
    window_->done(1);
}

int InputFloatNumVuzo::open_InputFloatNumVuzo(float value, const char* title) {
    // num2_ keeps the initial value, which num_ falls back to when the run ends without OK.
    num_ = num2_ = value;
    if (!setUp()) return 0;
    window_->setWindowTitle(title ? QString::fromUtf8(title) : QString());
    const QPoint mouse = QCursor::pos();
    window_->move(mouse.x(), mouse.y() - window_->height());
    // QString::number prints six significant digits, so 1234.567 appears as 1234.57.
    value_->setText(QString::number(double(value)));
    value_->selectAll();
    value_->setFocus();
    const int code = window_->exec();
    // Cancel ends the run with 2 and closing the window with 0; both restore the initial value and
    // are reported as 0.
    if (code != 1) num_ = num2_;
    return code == 1 ? 1 : 0;
}

InputFloatNumVuzo* sharedInputFloatNumVuzo() {
    static InputFloatNumVuzo* panel = nullptr;
    // Widgets need the application object, so before it exists the answer is null. Null is not
    // remembered as final: a later call tries again.
    if (!panel && QGuiApplication::instance()) panel = keptForTheRun(new InputFloatNumVuzo());
    return panel;
}

int inputFloatNumVuzoWithTitle(float* value, const char* title) {
    InputFloatNumVuzo* panel = sharedInputFloatNumVuzo();
    if (!panel || !value) return 0;
    const int result = panel->open_InputFloatNumVuzo(*value, title);
    if (result == 1) *value = panel->num();
    return result;
}

// The value is a copy, so the caller learns only whether OK was pressed; the entered number has to
// be fetched with num() from the shared panel.
int inputFloatNumVuzo(float value, const char* title) {
    return inputFloatNumVuzoWithTitle(&value, title);
}

int inputFloatNumVuzo(float* value) {
    return inputFloatNumVuzoWithTitle(value, nullptr);
}

// ---- number boxes ----

namespace {
// Holds the innermost box whose loop is running. It is returned by reference so that input() can
// set and restore it.
InPutNumberVuzo*& openBox() {
    static InPutNumberVuzo* box = nullptr;
    return box;
}
} // namespace

InPutNumberVuzo::InPutNumberVuzo() {
    window_ =
        std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->resize(kNumberBoxWidth, kNumberBoxHeight);
    textField_ = new QLineEdit(window_.get());
    textField_->setGeometry(1, 1, kNumberBoxWidth - 2, kNumberBoxHeight - 2);
    // Clicks in other windows send no event to this one, so the mouse state is polled every 10 ms
    // while the box is open.
    timer_ = new QTimer(window_.get());
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, window_.get(), [this] {
        // A click anywhere outside the box accepts what was typed.
        const auto& input = input::inputState();
        // The mouse point must be in global coordinates, because it is compared with the window's
        // frame on the screen.
        const Point m = input.mouse();
        if (window_->isVisible() && input.button() && !window_->frameGeometry().contains(QPoint(m.h, m.v)))
            finish(1);
    });
    // Return ends the box with 1 like a click outside, Escape with 2.
    textField_->installEventFilter(new KeyWatcher(
        textField_, [this] { finish(1); }, [this] { finish(2); }));
}

InPutNumberVuzo::~InPutNumberVuzo() {
    if (openBox() == this) openBox() = nullptr;
}

InPutNumberVuzo* InPutNumberVuzo::current() {
    return openBox();
}

QWidget* InPutNumberVuzo::window() const {
    return window_.get();
}

// Without a running loop there is nothing to end, so a late timer tick or key is ignored. The code
// is also kept in code_, which input() reads instead of the loop's own return value.
void InPutNumberVuzo::finish(int code) {
    if (!loop_) return;
    code_ = code;
    loop_->exit(code);
}

// The text goes into the field, the box waits in its own loop, and buffer is written only after
// code 1 with a text that fits. buffer must then have room for 127 bytes.
UInt8 InPutNumberVuzo::input(char* buffer, QPoint pos, QSize size, int fontPoints, bool bezel) {
    QFont font = textField_->font();
    font.setPointSize(fontPoints);
    textField_->setFont(font);
    textField_->setFrame(bezel);
    textField_->setText(QString::fromUtf8(buffer ? buffer : ""));
    window_->move(pos);
    // An empty size leaves the box at the size it already has, 48 × 20 for a new one. Otherwise
    // the field keeps a margin of one pixel: a box of 80 × 24 holds a field of 78 × 22.
    if (!size.isEmpty()) {
        window_->resize(size);
        textField_->setGeometry(1, 1, size.width() - 2, size.height() - 2);
    }
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    window_->raise();
    window_->activateWindow();
    textField_->setFocus();
    textField_->selectAll();
    timer_->start();

    QEventLoop loop;
    loop_ = &loop;
    // Starting from 0 means that a loop ended by something other than finish(), such as the
    // application quitting, reports 0 and leaves buffer alone.
    code_ = 0;
    // Boxes can nest, since the loop handles events that may open another. The outer box is put
    // back afterwards, so current() names it again.
    InPutNumberVuzo* outer = openBox();
    openBox() = this;
    loop.exec();
    openBox() = outer;
    // The loop is a local object; clearing the pointer keeps finish() from reaching it after this
    // call.
    loop_ = nullptr;

    timer_->stop();
    window_->hide();
    if (code_ != 1) return UInt8(code_);
    // A text over 126 bytes gives 0, not a shortened text.
    auto bytes = fieldBytes(textField_, kNumberBoxBytes);
    if (!bytes) return 0;
    copyInto(buffer, kNumberBoxBytes + 1, *bytes);
    return 1;
}

// The result code is not needed: after Escape or an unusable text the buffer still holds the
// printed value, which is read back. strtol stops at the first character that does not fit, so
// "12abc" gives 12.
long InPutNumber(long value, Point where) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    InPutNumberVuzo box;
    box.input(buffer, boxPosition(where), QSize());
    return std::strtol(buffer, nullptr, 10);
}

float InPutNumber_2(float value, short decimals) {
    char buffer[256];
    // The index is the number of decimals: 2.5 with 2 decimals is shown as "2.50", and with 4
    // decimals "%f" shows "2.500000".
    static const char* const formats[] = {"%0.0f", "%0.1f", "%0.2f", "%0.3f"};
    std::snprintf(buffer, sizeof buffer, decimals >= 0 && decimals <= 3 ? formats[decimals] : "%f",
                  double(value));
    // The printed text is read back even after Escape, so the result carries the chosen precision:
    // 1.2345 with 2 decimals comes back as 1.23.
    InPutStr(buffer, Point{-1, -1}, nullptr);
    // This refuses exponents and words such as "inf" before strtof could accept them: "1e3" gives
    // the old value back. The order of the characters is not checked, so "1.5.2" passes and is
    // read as 1.5.
    for (const char* p = buffer; *p; ++p)
        if (!std::strchr("0123456789+-.", *p)) return value;
    return std::strtof(buffer, nullptr);
}

// The box edits a copy, and buffer is rewritten only when the code is not 0. After Escape the copy
// still holds the initial text, so writing it back changes nothing. buffer must be terminated and
// 256 bytes long.
char* InPutStr(char* buffer, Point where, const Rect*) {
    char text[256];
    copyInto(text, sizeof text, buffer);
    InPutNumberVuzo box;
    if (box.input(text, boxPosition(where), QSize()) != 0) copyInto(buffer, 256, text);
    return buffer;
}

char* InPutBox(WindowRef, const Rect* rect, const char* initial) {
    // One buffer serves all calls, so a caller must copy the result before the next call
    // overwrites it.
    static char buffer[256];
    copyInto(buffer, sizeof buffer, initial ? initial : "");
    Point corner{};
    if (rect) {
        corner.v = rect->bottom;
        corner.h = rect->left;
    }
    LocalToGlobal(&corner);
    // Without a rectangle, or with an empty one, the box is 48 × 20, and the corner below is
    // computed with that same height: a bottom at 300 on the screen puts the top at 280, while a
    // rectangle 24 high puts it at 276.
    const QSize size = rect ? QSize(rect->right - rect->left, rect->bottom - rect->top) : QSize();
    // The rectangle's bottom left corner is where the box's bottom left corner goes.
    const QPoint topLeft(corner.h, corner.v - (size.isEmpty() ? kNumberBoxHeight : size.height()));
    InPutNumberVuzo box;
    // Only code 0 empties the buffer. Escape gives 2 and leaves the initial text, which is then
    // returned like an accepted one.
    if (box.input(buffer, topLeft, size, 9, false) == 0) buffer[0] = 0;
    return buffer[0] ? buffer : nullptr;
}

// ---- text-input panel ----

InputString::InputString() {
    window_ = std::make_unique<QDialog>();
    ::Ui_InputString form;
    form.setupUi(window_.get());
    text_ = form.text;
    textView_ = form.textView;
    secureTextView_ = form.secureTextView;
    textField_ = form.textField;
    secureTextField_ = form.secureTextField;
    latinOnly(secureTextField_);
    // Cancel uses 2 because QDialog already uses 0 for a rejected run, such as one ended by
    // Escape.
    QObject::connect(form.ok, &QPushButton::clicked, window_.get(), [this] { window_->done(1); });
    QObject::connect(form.cancel, &QPushButton::clicked, window_.get(), [this] { window_->done(2); });
}

InputString::~InputString() = default;

InputString* InputString::getSharedController() {
    static InputString* shared = nullptr;
    if (!shared && QGuiApplication::instance()) shared = keptForTheRun(new InputString());
    return shared;
}

char* InputString::open_InputString_Win(const char* prompt, int secure) {
    window_->setWindowTitle(QString::fromUtf8(prompt ? prompt : ""));
    // Only the field container in use stays in the panel.
    textView_->setVisible(secure != 1);
    secureTextView_->setVisible(secure == 1);
    // Only the value 1 selects the secure field; any other value selects the plain one. The choice
    // is kept so that reading and clearing use the same field.
    inUse_ = secure == 1 ? secureTextField_ : textField_;
    // The result is filled before the panel runs. After Cancel, or when the typed text is over 254
    // bytes or cannot be converted, the caller therefore gets the initial text back and no sign of
    // which case it was.
    result_[0] = 0;
    if (gInputString_last[0]) copyInto(result_, sizeof result_, gInputString_last);
    inUse_->setText(QString::fromUtf8(result_));
    inUse_->setFocus();
    if (QScreen* s = QGuiApplication::primaryScreen())
        window_->move(s->geometry().center() - window_->rect().center());
    int code = 0;
    do {
        code = window_->exec();
        // Closing the panel ends the run like Cancel.
        if (code == QDialog::Rejected) code = 2;
    } while (code == 0);
    if (code == 1)
        if (auto bytes = fieldBytes(inUse_, kInputStringBytes)) copyInto(result_, sizeof result_, *bytes);
    // The typed text does not stay in the panel.
    inUse_->clear();
    // This is the panel's own buffer, which the next opening overwrites.
    return result_;
}

char* Open_InputString_Win(const char* prompt, int secure) {
    // Without an application the caller still gets a writable, terminated buffer rather than null.
    static char empty[256] = {};
    InputString* panel = InputString::getSharedController();
    if (!panel) return empty;
    return panel->open_InputString_Win(prompt, secure);
}

// ---- password panel ----

PassWordInput::PassWordInput() {
    window_ = std::make_unique<QDialog>();
    ::Ui_PassWordInput form;
    form.setupUi(window_.get());
    field3_ = form.password;
    field33_ = form.newPassword;
    message_ = form.message;
    ok_ = form.ok;
    name2name(subviewsOf(window_.get()), QStringLiteral("PassWordInput"));
    if (auto title = res::localizedString(window_->windowTitle().toStdString(), "PassWordInput"))
        window_->setWindowTitle(QString::fromStdString(*title));
    // These limits count characters, while the limit checked in confirm() counts converted bytes.
    field33_->setMaxLength(15);
    field3_->setMaxLength(255);
    for (QLineEdit* field : {field3_, field33_}) {
        latinOnly(field);
        QObject::connect(field, &QLineEdit::textChanged, window_.get(),
                         [this, field](const QString& text) { textChanged(field, text); });
        // Return confirms the field it was typed into, and the watcher consumes it, so the OK
        // button is not pressed as well.
        field->installEventFilter(new KeyWatcher(
            field, [this, field] { confirm(field); }, [this] { stop(2); }));
    }
    QObject::connect(ok_, &QPushButton::clicked, window_.get(),
                     [this] { confirm(field3_->isHidden() ? field33_ : field3_); });
    QObject::connect(form.cancel, &QPushButton::clicked, window_.get(), [this] { stop(2); });
    // The panel is shown with show() and waits in a loop of its own, so closing the window would
    // not end that loop without this watcher.
    window_->installEventFilter(new CloseWatcher(window_.get(), [this] { stop(2); }));
}

PassWordInput::~PassWordInput() {
    std::memset(myWord_, 0, sizeof myWord_);
}

// Does nothing between prompts, when no loop is set, so keys and buttons used while a warning is
// displayed have no effect.
void PassWordInput::stop(int code) {
    if (loop_) loop_->exit(code);
}

void PassWordInput::textChanged(QLineEdit* field, const QString& text) {
    // Repeated at each change, so a keyboard layout switched in the middle of typing is set back
    // to Roman.
    input::inputState().selectRoman();
    ok_->setEnabled(!text.isEmpty());
    const int limit = field == field33_ ? 15 : 255;
    // Setting the shortened text calls this method once more; the text then has exactly the
    // limit's length, so it ends there.
    if (text.size() > limit) field->setText(text.left(limit));
}

// Turns the typed text into the code of the prompt. An empty or unconvertible text ends nothing,
// and the prompt goes on waiting.
void PassWordInput::confirm(QLineEdit* field) {
    auto bytes = fieldBytes(field, 255);
    if (!bytes || bytes->empty()) return;
    // A new password is not judged here: it becomes the word that the next prompt compares with.
    // Its code is the one also used for the master word, so the caller must know which field was
    // showing.
    if (field == field33_) {
        copyInto(myWord_, sizeof myWord_, *bytes);
        stop(kPasswordNewOrMaster);
        return;
    }
    int code = kPasswordWrong;
    // The order decides the meaning. With a login level only the operator lookup counts and the
    // master word is not tried; otherwise the expected word is compared before the master word.
    if (protectMode_ != 0)
        code = configPort().findUserOf(protectMode_, bytes->c_str()) ? kPasswordRight : kPasswordWrong;
    else if (*bytes == myWord_)
        code = kPasswordRight;
    else if (password::isMasterPassword(*bytes))
        code = kPasswordNewOrMaster;
    std::fill(bytes->begin(), bytes->end(), '\0');
    stop(code);
}

// Shows one prompt and waits for its code. key must not be null. Both fields are hidden first, so
// that only the one chosen below appears.
int PassWordInput::enterPassWord2(const char* key) {
    field3_->hide();
    field33_->hide();
    ok_->setEnabled(false);
    // Within a dialogue the window stays up and the fields keep their text; they are cleared only
    // when the panel appears afresh.
    if (!window_->isVisible()) {
        field3_->clear();
        field33_->clear();
        ok_->setEnabled(false);
        // Changing a window flag hides the window in Qt, so this must come before show().
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        window_->setWindowModality(Qt::ApplicationModal);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    const auto text = res::localizedString(key, "PassWordInput");
    message_->setText(text ? QString::fromStdString(*text) : QString());
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText,
                     std::strcmp(key, "STR145_2") == 0 ? QColor::fromRgbF(0.9f, 0, 0) : Qt::black);
    message_->setPalette(palette);

    // The ordinary field serves when there is something to check against: a login level, an
    // expected word or the master word. With none of these the operator is choosing a new
    // password, and the field of 15 characters appears.
    QLineEdit* shown = protectMode_ != 0 || myWord_[0] || masterOnly_ ? field3_ : field33_;
    shown->show();
    shown->setFocus();
    input::inputState().selectRoman();

    QEventLoop loop;
    loop_ = &loop;
    waiting_ = true;
    ++prompts_;
    // Besides the password codes this can be 2 for Cancel or 0 when the application quits; callers
    // treat both as not accepted.
    const int code = loop.exec();
    waiting_ = false;
    loop_ = nullptr;
    return code;
}

void PassWordInput::warn(const char* key) {
    // The message stays readable for a second while the idle step waits.
    const auto text = res::localizedString(key, "PassWordInput");
    message_->setText(text ? QString::fromStdString(*text) : QString());
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText,
                     std::strcmp(key, "STR145_2") == 0 ? QColor::fromRgbF(0.9f, 0, 0) : Qt::black);
    message_->setPalette(palette);
    SysBeep(30);
    // No prompt is waiting during this pause, so input cannot end the dialogue before the message
    // has been seen.
    my_RunCurrentEventLoop(1.0);
}

namespace {
void clearAllPasswords() {
    clearPasswordCopy();
    for (long level = 0; level <= 2; ++level) putMyPassWord("", level);
}
} // namespace

// One pass of the dialogue: 1 accepts, 0 ends without acceptance, and -2 asks runDialogue to start
// over. A given password, even an empty one, counts as stored and keeps the saved word from being
// read.
int PassWordInput::enterPassWord(bool setUp, SInt32 mode, const char* password) {
    std::memset(myWord_, 0, sizeof myWord_);
    bool stored = false;
    if (password) {
        copyInto(myWord_, sizeof myWord_, password);
        stored = true;
    } else {
        char word[256] = {};
        stored = getMyPassWord(word, mode);
        copyInto(myWord_, sizeof myWord_, word);
        std::memset(word, 0, sizeof word);
    }

    if (setUp && stored) {
        // Modes from 100 carry a login level: 102 gives level 2. With a word already stored, modes
        // 1 to 99 answer 1 without a prompt, and mode 0 goes on to compare the word.
        if (mode >= 100)
            protectMode_ = mode - 100;
        else if (mode >= 1)
            return 1;
        switch (enterPassWord2("STR145_1")) {
        case kPasswordRight:
            return 1;
        case kPasswordWrong:
            warn("STR145_2");
            return -2;
        // Here the master word is not an acceptance: it empties the passwords of levels 0 to 2,
        // and the answer is 0.
        case kPasswordNewOrMaster:
            warn("STR145_5");
            clearAllPasswords();
            return 0;
        default:
            return 0;
        }
    }
    if (setUp) {
        // The first prompt leaves the new password in myWord_, and that makes the second one show
        // the ordinary field and compare with it.
        if (enterPassWord2("STR145_3") != kPasswordNewOrMaster) return 0;
        switch (enterPassWord2("STR145_4")) {
        case kPasswordRight:
            // Stored only after both entries agree. On a mismatch the next pass wipes myWord_ and
            // asks for the new password from the beginning.
            putMyPassWord(myWord_, mode);
            return 1;
        case kPasswordWrong:
            warn("STR145_2");
            return -2;
        case kPasswordNewOrMaster:
            warn("STR145_5");
            for (long level = 0; level <= 2; ++level) putMyPassWord("", level);
            return 0;
        default:
            return 0;
        }
    }
    // Without setUp a wrong word ends the dialogue with 0 instead of asking again, and the master
    // word is accepted without any level being written here.
    switch (enterPassWord2("STR145_1")) {
    case kPasswordRight:
        return 1;
    case kPasswordWrong:
        warn("STR145_2");
        return 0;
    case kPasswordNewOrMaster:
        clearPasswordCopy();
        return 1;
    default:
        return 0;
    }
}

template <class Dialogue> int PassWordInput::runDialogue(Dialogue dialogue) {
    // Saved before the first prompt, because the prompts switch the keyboard to Roman.
    savedScript_ = input::inputState().keyboardScript();
    // The panel is shared, so a login level left by an earlier dialogue must not decide this one.
    protectMode_ = 0;
    int result = 0;
    do {
        result = dialogue();
    } while (result == -2);
    window_->hide();
    field3_->clear();
    field33_->clear();
    std::memset(myWord_, 0, sizeof myWord_);
    // Must come after the fields are cleared: clearing a filled field calls textChanged(), which
    // selects Roman again.
    input::inputState().keyboardScriptChanged(savedScript_);
    return result;
}

// The password pointer is read again at each repetition, so it must stay valid until the dialogue
// ends.
int PassWordInput::enterPassWord0(bool setUp, SInt32 mode, const char* password) {
    return runDialogue([&] { return enterPassWord(setUp, mode, password); });
}

int PassWordInput::enterMasterWord() {
    // With no word of its own to compare, the panel's only right answer is the master word, typed
    // into the password field (not the field of a new password).
    masterOnly_ = true;
    const int result = runDialogue([&] {
        // With an empty myWord_ no typed text can match it, since confirm() refuses empty texts;
        // only the master word gets through.
        std::memset(myWord_, 0, sizeof myWord_);
        switch (enterPassWord2("STR145_1")) {
        case kPasswordNewOrMaster:
            return 1;
        case kPasswordWrong:
            warn("STR145_2");
            return -2;
        default:
            return 0;
        }
    });
    // Reset because the panel is shared; left set, it would show the ordinary field where a new
    // password is to be entered.
    masterOnly_ = false;
    return result;
}

PassWordInput* sharedPassWordInput() {
    static PassWordInput* panel = nullptr;
    if (!panel && QGuiApplication::instance()) panel = keptForTheRun(new PassWordInput());
    return panel;
}

int Open_PassWordInput(int setUp, SInt32 mode) {
    PassWordInput* panel = sharedPassWordInput();
    // Passing null makes the dialogue use the word stored for the mode.
    return panel ? panel->enterPassWord0(setUp != 0, mode, nullptr) : 0;
}

int CheckPassWordInput(const char* password) {
    PassWordInput* panel = sharedPassWordInput();
    return panel ? panel->enterPassWord0(true, 0, password ? password : "") : 0;
}

int CheckMasterPassWordInput() {
    PassWordInput* panel = sharedPassWordInput();
    return panel ? panel->enterMasterWord() : 0;
}

int CheckPasswordInputFromUserLogin(SInt32 level) {
    PassWordInput* panel = sharedPassWordInput();
    // The 100 is taken off again in enterPassWord(): level 2 travels as mode 102, and the operator
    // lookup receives 2.
    return panel ? panel->enterPassWord0(true, 100 + level, "") : 0;
}

} // namespace q7n::ui
