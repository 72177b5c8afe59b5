// The OCR text input: a small floating panel over the board view's preview in which the operator,
// while reviewing NG points, corrects the text read from an OCR object of the read process. The
// review forwards its keys and clicks; the SET button (or Return) stores the text as the object's
// result. Main thread only.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "checks/matching/ocr_format.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;
class QPushButton;
class QWidget;

namespace q7n::matching {

// What the panel asks of the main window above it.
struct OCRTextInputHooks {
    static constexpr const char* kHookBag = "matching.ocrTextInput";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // The board view's preview area in screen coordinates (empty: no main window).
    Slot<Rect()> previewScreenRect{"previewScreenRect", [] { return Rect{0, 0, 0, 0}; }};
};
inline OCRTextInputHooks& ocrTextInputHooks() {
    return hooks::Hooks<OCRTextInputHooks>::get();
}

// The text field that draws its own insertion mark at cursorPos (kOCRCursorAtEnd: the end).
class OCRTextField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    long cursorPos = kOCRCursorAtEnd;
    // The cursor clamped to the text.
    long clampedCursor() const;
    // Where the mark is drawn: the field's left + 3 + the width of the text before the cursor.
    int markX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class OCRTextInput final : public QObject {
public:
    // The one instance, made on first request and kept for the life of the application.
    static OCRTextInput& defaultObject();

    // An NG point's object the review wants the panel for: a read-process object is shown with
    // the text of its last result (the current one is left as the operator has edited it);
    // another hides the panel.
    void showObject(OBJ** obj);
    bool openEditor(OBJ** obj);
    void closeEditor();
    void hideEditor();
    bool isVisible() const;
    OBJ** currentObject() const { return myoh_; }
    QString stringValue() const;
    void setStringValue(const QString& text);
    void setLastString(const QString& text) { last_text_ = text; }
    void myAction(QObject* sender);
    // The field's text changed by the operator's typing.
    void handleNotification();

    // A forwarded key: 1 when the visible panel took it.
    int callFromInLine(char c);
    // A forwarded click at a screen point: 0 inside the visible panel, else command.
    SInt16 callFromInLine(SInt16 command, QPoint globalPoint);

    QWidget* myWindow() const { return myWindow_.data(); }
    QPushButton* myButton() const { return myButton_; }
    OCRTextField* myTextField() const { return myTextField_; }
    const QString& lastText() const { return last_text_; }

private:
    OCRTextInput() = default;
    void makePanel();
    void placePanel();

    QPointer<QWidget> myWindow_;
    QPushButton* myButton_ = nullptr;
    OCRTextField* myTextField_ = nullptr;
    QString last_text_;
    OBJ** myoh_ = nullptr;
};

} // namespace q7n::matching

extern template class q7n::hooks::Hooks<q7n::matching::OCRTextInputHooks>;

// Shows the panel for the NG point's object, or hides it.
void ShowHideOCRTextInput(OBJ** obj);
// A key forwarded by the review: 1 when the visible panel took it.
int OCR_CallFromInLine(char c);
// A click forwarded by the review (at the mouse location): 0 when it lay inside the visible
// panel, else command.
SInt16 OCR_CallFromInLine(SInt16 command);
// Closes the panel when the NG list is disposed.
void ReleaseOCRTextInput();
