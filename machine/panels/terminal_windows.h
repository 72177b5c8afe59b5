// The terminal windows over their models (machine/terminals.h): floating panels of 240 × 360
// points, cascaded in opening order, each holding a text view whose key handling goes to the
// model (the caret back to the end before a key, every Command shortcut swallowed but Command-C)
// and a 0.1 s timer that takes in what arrived while the panel is visible.
//
// Controls by tag. Simple terminal: 1 the bit-rate pop-up, 2 the untitled upload button in the
// corner. Loader channel monitor: 1 the "abc -> ABC" check box. Main thread only.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

#include "machine/terminals.h"

class QTimer;

namespace q7n::machine {

// The text view (CTextView): hands keys and caret moves to its terminal.
class TerminalTextEdit : public QPlainTextEdit {
public:
    TerminalTextEdit(MyTextView& owner, QWidget* parent);

    // Moves of the caret the view makes itself (received text, upper-casing) are not typing.
    void setUpdating(bool on) { updating_ = on; }
    void caretChanged();
    long lastCaret() const { return lastCaret_; }
    void setLastCaret(long caret) { lastCaret_ = caret; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MyTextView& owner_;
    bool updating_ = false;
    long lastCaret_ = 0;
};

class TerminalWindow : public QWidget, public TerminalTextView {
public:
    explicit TerminalWindow(std::unique_ptr<MyTextView> model);
    ~TerminalWindow() override;

    MyTextView& model() const { return *model_; }
    TerminalTextEdit* textView() const { return text_; }
    QTimer* timer() const { return timer_; }
    // The control with the tag (null for none).
    QWidget* control(int tag) const;

    // Cascades, sets the model up and shows the panel.
    void open_MyTextView();
    void addBitRateButton();
    void addToUpperButton();
    void timerLoop();

    // TerminalTextView
    long caret() const override;
    long length() const override;
    void setCaret(long position) override;
    std::string text(long from, long to) const override;
    void replace(long from, long to, std::string_view utf8) override;
    long insertAtCaret(std::string_view utf8, std::uint32_t colour) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<MyTextView> model_;
    TerminalTextEdit* text_ = nullptr;
    QWidget* controls_ = nullptr;
    QTimer* timer_ = nullptr;
    bool closed_ = false;
};

// The window of a terminal model (null when it has none).
TerminalWindow* terminalWindowOf(const MyTextView* model);

// Fills the terminals' slots: their windows, the loader panel and the open panel.
void registerTerminalWindows();

} // namespace q7n::machine

q7n::machine::TTY_View* Open_MyTextView();
q7n::machine::TTYCh2* _Open_TTYCh2();
