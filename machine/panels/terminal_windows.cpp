// Invariants: a window owns its model, and the model's view pointer is the window from opening to
// closing; gPanels lists the open terminal windows in opening order (the cascade follows it).
// While updating_ is set the text view is changed by the window itself, and the caret moves that
// this raises are not the operator's typing.
#include "machine/panels/terminal_windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "camera/live_capture.h"
#include "machine/loader_panel.h"
#include "machine/panels/loader_panel_window.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::machine {

namespace {

constexpr int kTerminalWidth = 240;
constexpr int kTerminalHeight = 360;
constexpr int kTerminalLeft = 25;
// The first panel's bottom edge stands at this height, so its top is at 445 - 360 = 85.
constexpr int kTerminalBelowTop = 445;
constexpr int kTerminalMaxWidth = 480;
constexpr int kTerminalCascade = 20;
constexpr int kTerminalTimerMillis = 100;
constexpr int kTerminalControlsHeight = 30;

// The list does not own its windows. A window enters it in open_MyTextView and leaves in its
// destructor, so one that was built but not opened is not found here.
std::vector<TerminalWindow*> gPanels;

// Takes the colour as 0xRRGGBB and ignores the bits above: 0xFF8000 gives 255, 128, 0. The shift
// binds tighter than the mask, so no brackets are needed.
QColor colourOf(std::uint32_t rgb) {
    return QColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

} // namespace

// ---- the text view

TerminalTextEdit::TerminalTextEdit(MyTextView& owner, QWidget* parent)
    : QPlainTextEdit(parent), owner_(owner) {
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretChanged(); });
}

// The last position is noted even while the window itself changes the text; only the report to the
// model is held back. Otherwise the operator's next move would be reported as starting from a
// stale place.
void TerminalTextEdit::caretChanged() {
    const long from = lastCaret_;
    lastCaret_ = textCursor().position();
    if (!updating_) owner_.caretMoved(from, lastCaret_);
}

bool TerminalTextEdit::event(QEvent* event) {
    // A Command shortcut never reaches the menus: the view takes it and drops it below.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the Mac's Command key as ControlModifier. Accepting the override makes Qt
        // send the combination on as an ordinary key press, which keyPressEvent then discards;
        // Command-C is left to the base class.
        if (key->modifiers().testFlag(Qt::ControlModifier) && key->key() != Qt::Key_C) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TerminalTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->key() == Qt::Key_C) QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Must come before the base class handles the key, so that the key acts where the model has
    // put the caret. This holds for arrows and Backspace as well as for characters.
    owner_.toLastAction();
    QPlainTextEdit::keyPressEvent(event);
}

// ---- the window

TerminalWindow::TerminalWindow(std::unique_ptr<MyTextView> model)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), model_(std::move(model)) {
    // The window is made with a bare new and deleted by nobody else: Qt deletes it after it
    // closes, and the model goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("MyTextView");
    setWindowTitle("Text window");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    controls_ = new QWidget(this);
    controls_->setFixedHeight(kTerminalControlsHeight);
    // A layout gives no room to a hidden widget, so the text view fills the panel until one of the
    // add functions shows this strip.
    controls_->hide();
    new QHBoxLayout(controls_);
    controls_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controls_);
    // The view keeps a reference to the model, not a pointer it could renew, so model_ must stay
    // the same object for as long as the window lives.
    text_ = new TerminalTextEdit(*model_, this);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    palette.setColor(QPalette::Text, Qt::black);
    text_->setPalette(palette);
    layout->addWidget(text_);
    resize(kTerminalWidth, kTerminalHeight);
    setMinimumSize(kTerminalWidth, kTerminalHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    setMaximumSize(kTerminalMaxWidth, screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX);
    timer_ = new QTimer(this);
    timer_->setInterval(kTerminalTimerMillis);
    connect(timer_, &QTimer::timeout, this, [this] { timerLoop(); });
    // Comes last because the model may use the view from here on, and the caret and text calls all
    // go through text_.
    model_->attach(this);
}

TerminalWindow::~TerminalWindow() {
    // Erasing finds nothing, and does no harm, when the window was never opened. The model is
    // detached in the body because model_ itself is destroyed only after it, so the model's own
    // destructor no longer sees a view.
    gPanels.erase(std::remove(gPanels.begin(), gPanels.end(), this), gPanels.end());
    model_->attach(nullptr);
}

// Searches children at every depth. A widget without the property reads as tag 0, so asking for 0
// would return some untagged child; real tags start at 1.
QWidget* TerminalWindow::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void TerminalWindow::open_MyTextView() {
    QPoint at(kTerminalLeft, kTerminalBelowTop - kTerminalHeight);
    // Reads the last entry before this window is added, or it would cascade from itself. The
    // offset is from where that panel stands now, even if it was dragged: an unmoved first panel
    // at (25, 85) puts the second at (45, 105).
    if (!gPanels.empty()) at = gPanels.back()->pos() + QPoint(kTerminalCascade, kTerminalCascade);
    move(at);
    // Listed before setUp, so that terminalWindowOf already finds the window while the model
    // prepares itself. The timer starts last, and the first lineIn therefore follows setUp.
    gPanels.push_back(this);
    model_->setUp();
    setWindowTitle(QString::fromUtf8(model_->title()));
    show();
    raise();
    timer_->start();
}

// Only for a window whose model is a TTY_View: the upload button casts to it without a check.
void TerminalWindow::addBitRateButton() {
    controls_->show();
    auto* popup = new QComboBox(controls_);
    popup->setProperty("tag", 1);
    popup->setFixedSize(90, 25);
    for (const char* item : TTY_View::kBitRateItems) popup->addItem(item);
    popup->setCurrentIndex(TTY_View::bitRateItem());
    popup->setEnabled(TTY_View::bitRateEnabled());
    // The activated signal comes only from the operator's choice, so setting the current item
    // above does not run BitRateAction.
    connect(popup, &QComboBox::activated, this, [](int item) { TTY_View::BitRateAction(item); });
    controls_->layout()->addWidget(popup);
    auto* upload = new QPushButton(controls_);
    upload->setProperty("tag", 2);
    upload->setFlat(true);
    upload->setFixedSize(20, 20);
    connect(upload, &QPushButton::clicked, this,
            [this] { static_cast<TTY_View&>(*model_).SendMCBProgram(); });
    controls_->layout()->addWidget(upload);
}

// Only for a window whose model is a TTYCh2, as the cast is unchecked. Tag 1 is also the bit-rate
// pop-up's, so a window should get one set of controls or the other.
void TerminalWindow::addToUpperButton() {
    controls_->show();
    auto* box = new QCheckBox("abc -> ABC", controls_);
    box->setProperty("tag", 1);
    // Unlike activated, toggled also fires on changes made in code. Ticking the box before
    // connecting keeps the initial state from reaching myAction.
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this](bool on) { static_cast<TTYCh2&>(*model_).myAction(on); });
    controls_->layout()->addWidget(box);
}

void TerminalWindow::timerLoop() {
    if (!isVisible()) return;
    model_->lineIn();
    setCursorUse(isActiveWindow() ? 1 : 0);
}

void TerminalWindow::closeEvent(QCloseEvent* event) {
    // A window can be asked to close again before Qt deletes it; the flag makes the job end once.
    // The timer stops first so that no lineIn follows closeJob, and the cursor use is reset here
    // because no later tick will do it.
    if (!closed_) {
        closed_ = true;
        timer_->stop();
        model_->closeJob();
        setCursorUse(0);
    }
    QWidget::closeEvent(event);
}

// ---- the text view as the model sees it

long TerminalWindow::caret() const {
    return text_->textCursor().position();
}

long TerminalWindow::length() const {
    // Qt counts the closing paragraph mark too: an empty document answers 1, giving 0 here, and
    // "abc" answers 4, giving 3.
    return long(text_->document()->characterCount()) - 1;
}

void TerminalWindow::setCaret(long position) {
    QTextCursor cursor = text_->textCursor();
    cursor.setPosition(int(std::clamp(position, 0L, length())));
    // The flag is a plain switch, not a counter: this function leaves it off even if the caller
    // had set it. A caller with more changes to hide must make them before calling, as replace
    // does.
    text_->setUpdating(true);
    text_->setTextCursor(cursor);
    text_->setLastCaret(cursor.position());
    text_->setUpdating(false);
}

// Positions count UTF-16 units, while the result is UTF-8 and may have more bytes than to - from.
// With 10 characters, (8, 20) gives the last two; a reversed range such as (6, 2) is pulled to (6,
// 6) and gives an empty string.
std::string TerminalWindow::text(long from, long to) const {
    const QString all = text_->toPlainText();
    from = std::clamp(from, 0L, long(all.size()));
    to = std::clamp(to, from, long(all.size()));
    return all.mid(int(from), int(to - from)).toStdString();
}

// Unlike text, this does not clamp: both positions must lie within 0 and length(). The caret
// returns to the same number, not the same character, which agree when the new text is as long as
// the old, as in upper-casing.
void TerminalWindow::replace(long from, long to, std::string_view utf8) {
    QTextCursor cursor(text_->document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    text_->setUpdating(true);
    const long caretBefore = caret();
    cursor.insertText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    setCaret(caretBefore);
    text_->setUpdating(false);
}

long TerminalWindow::insertAtCaret(std::string_view utf8, std::uint32_t colour) {
    // A received CR starts a line of its own in the view, as it did on the board's terminal.
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    text.replace(QChar('\r'), QChar('\n'));
    QTextCursor cursor = text_->textCursor();
    QTextCharFormat received;
    received.setForeground(colourOf(colour));
    text_->setUpdating(true);
    const int before = cursor.position();
    cursor.insertText(text, received);
    // Without this the operator's next keys would take on the colour of the received text.
    QTextCharFormat typing;
    typing.setForeground(Qt::black);
    cursor.setCharFormat(typing);
    text_->setTextCursor(cursor);
    text_->setLastCaret(cursor.position());
    text_->setUpdating(false);
    text_->ensureCursorVisible();
    // The count is in document positions, not bytes: a two-byte "é" counts as 1.
    return cursor.position() - before;
}

TerminalWindow* terminalWindowOf(const MyTextView* model) {
    for (TerminalWindow* w : gPanels)
        if (&w->model() == model) return w;
    return nullptr;
}

void registerTerminalWindows() {
    auto& hooks = terminalHooks();
    hooks.Open_MyTextView = [] { return ::Open_MyTextView(); };
    hooks.Open_TTYCh2 = [] { return ::_Open_TTYCh2(); };
    hooks.Open_LoaderPanel = [] { return ::Open_LoaderPanel(); };
    hooks.loaderPanelHasWindow = [] { return gLoaderPanel != nullptr; };
    hooks.isRenewalWindowFace = [] { return long(::isRenewalWindowFace); };
    // Blocks until the operator has chosen; an empty string stands for Cancel.
    hooks.chooseFileWithTitle = [](std::string_view title) {
        QFileDialog dialog(nullptr, QString::fromUtf8(title.data(), qsizetype(title.size())));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().front().toStdString();
    };
}

} // namespace q7n::machine

q7n::machine::TTY_View* Open_MyTextView() {
    auto model = std::make_unique<q7n::machine::TTY_View>();
    // The pointer is taken before the model moves into the window. The caller does not own it, and
    // it is valid only until the window is deleted after closing.
    q7n::machine::TTY_View* terminal = model.get();
    auto* window = new q7n::machine::TerminalWindow(std::move(model));
    window->addBitRateButton();
    window->open_MyTextView();
    return terminal;
}

q7n::machine::TTYCh2* _Open_TTYCh2() {
    auto model = std::make_unique<q7n::machine::TTYCh2>();
    q7n::machine::TTYCh2* monitor = model.get();
    auto* window = new q7n::machine::TerminalWindow(std::move(model));
    window->addToUpperButton();
    window->open_MyTextView();
    return monitor;
}
