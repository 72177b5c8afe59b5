// The scrolling text area of the older windows and the windows built on it: the note editor, the
// text window, the instructions dialog, and the text-engine window into which listings are written.
//
// CTextEdit is not a window: it lays a TextEdit record (platform/toolbox/text_edit.h) and an
// optional scroll bar out in a rectangle of a window and draws them into the window's port. The
// window classes combine it with a window class of ui/window.h, the text part first; each of
// their event operations overrides both bases at once, so the window dispatch reaches the text.
//
// Buffers handed in by callers are never written beyond the size they are given; a line or a text
// longer than its buffer is cut at a whole character and always ends with a zero.
#pragma once

#include <string_view>

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/text_edit.h"
#include "platform/toolbox/text_engine.h"
#include "ui/window.h"

namespace q7n::ui {

// The buffer size the line and font readers assume when the caller names none (a Str255's).
constexpr long kTextLineBufferSize = 256;

class CTextEdit {
public:
    // No record, no window, no scroll bar; with scroll bar, line height 16.
    CTextEdit();
    CTextEdit(const CTextEdit&) = delete;
    CTextEdit& operator=(const CTextEdit&) = delete;
    virtual ~CTextEdit();

    virtual void Draw();
    virtual void Update(EventRecord& event);
    // Cmd-C copy, Cmd-V paste, Cmd-X cut, Cmd-Z undo (the text scrap pasted back, or a cut);
    // other characters are typed, Enter as Return. Always true.
    virtual Boolean HandleKeyDown(EventRecord& event);
    virtual void HandleClick(EventRecord& event);
    virtual void Idle();
    // Lays the text out in the frame (in and out: the view rectangle on return) of the window.
    virtual void SetUp(WindowRef window, Rect* frame, short size, short face, short fontSelector);
    virtual void AddChar(char c);
    virtual long AddStr(const char* text);
    virtual void SetTextColor(RGBColor colour);
    virtual void SetTextSize(short size);
    virtual void SetTextFont(short font);
    virtual void GetTextFont(char* buffer, long size = kTextLineBufferSize);
    // The line just ended by a typed Return; the buffer is untouched otherwise.
    virtual void GetTextOneLine(char* buffer, long size = kTextLineBufferSize);
    // Line n (from 1) without Returns, line feeds and zeros; the count copied, -1 (and an empty
    // buffer) when the text has fewer than n Returns.
    virtual long GetTextOneLine(char* buffer, short line, long size = kTextLineBufferSize);
    // The Returns from the first character through the one at the selection start.
    virtual long GetNowLine();
    virtual void AdjustScrollBar();
    virtual void SetText(const char* text, long length);
    // The first min(length, size - 1) bytes (whole characters) and a zero; the count copied.
    virtual long GetText(char* buffer, long size);
    virtual void ClearTEHandle();
    virtual void MyTEUpdate();
    virtual void DisposeText();
    virtual void AdjustView();
    // End 0 means the end of the text.
    virtual void SetSelect(long start, long end);
    virtual Boolean ViewClick(EventRecord& event);

    // The scroll bar's action: the part codes 20 up, 21 down, 22 page up, 23 page down, 129 thumb.
    static void ScrollFeedbackProc(ControlRef control, short part);

    TEHandle textHandle() const { return fTE; }
    ControlRef scrollBar() const { return fScrollBar; }
    Rect viewRect() const { return fViewRect; }
    SInt32 linesPerPage() const { return fLinesPerPage; }
    char lastKey() const { return fLastKey; }

protected:
    // The part of the scroll bar under the local point (0: none).
    short scrollPart(Point local) const;
    void drawScrollBar();
    // Types one character into the record at the selection, without redrawing.
    void typeKey(char c);

    TEHandle fTE = nullptr;
    Rect fDestRect{};
    short fLineHeight = 16;
    Rect fViewRect{};
    TextStyle fStyle{};
    UInt8 fWithScrollBar = 1;
    WindowRef fTextWindow = nullptr;
    char fLastKey = 0;
    short fFontNumber = 0;
    Rect fScrollRect{};
    ControlRef fScrollBar = nullptr;
    SInt32 fLinesPerPage = 0;
    void (*fScrollAction)(ControlRef, short) = &CTextEdit::ScrollFeedbackProc;
};

// A floating 320 x 240 note editor of a caller's 256-byte buffer; the text goes back into the
// buffer when the window is destroyed. At most one exists.
class NoteWindow : public CTextEdit, public CFWindow {
public:
    explicit NoteWindow(char* buffer);
    ~NoteWindow() override;

    void Draw() override;
    void Update(EventRecord& event) override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    void Idle() override;

private:
    char* fBuffer = nullptr;
    SInt32 fBufferSize = 256;
};

// The resizable floating text window filling its content with text. At most one exists.
class TextEditWindow : public CTextEdit, public CFWindow {
public:
    TextEditWindow();
    ~TextEditWindow() override;

    void Draw() override;
    void Update(EventRecord& event) override;
    Boolean HandleKeyDown(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    void Idle() override;
    void Resize(short width, short height) override;
    void HandleZoom(short part) override;
    // Lays the text out again in the content less the placard strip.
    void Update();
};

// The floating instructions dialog showing a text resource in its first item. At most one exists.
class CInstructions : public CTextEdit, public CFDialog {
public:
    CInstructions();
    ~CInstructions() override;

    void Update(EventRecord& event) override;
    void HandleClick(EventRecord& event) override;
    void Resize(short width, short height) override;
    // Shows the text resource resources/TEXT/<id>.txt; nothing when it is missing.
    void SetUp2(short id);

private:
    Handle fTextResource = nullptr;
};

// A document window holding a text-engine object into which text is written.
class CTXN {
public:
    CTXN();
    CTXN(const CTXN&) = delete;
    CTXN& operator=(const CTXN&) = delete;
    virtual ~CTXN();

    // Inserts the first length bytes (at most 1023) at the selection.
    void Write2CTXN(const char* text, int length);
    // The window's commands 'clea', 'copy', 'cut ', 'past', 'redo', 'sall' and 'undo'; false for
    // any other (left to the system).
    Boolean ProcessCommand(OSType command);

    WindowRef window() const;
    TXNObject object() const { return fObject; }
    // The CTXN whose window this is, or null.
    static CTXN* ofWindow(WindowRef window);

private:
    class Frame;
    Frame* fFrame = nullptr;
    TXNObject fObject = nullptr;
    TXNFrameID fFrameID = 0;
};

extern NoteWindow* gNoteWindow;
extern TextEditWindow* gTextEditWindow;
extern CInstructions* openedInstruction;

// Shows a text in a new text-engine window (the settings' text window; lines end in CR).
void showTextInTextWindow(std::string_view title, std::string_view text);

} // namespace q7n::ui

void OpenNoteWindow(char* buffer);
void CloseNoteWindow();
q7n::ui::NoteWindow* IsOpenedNoteWindow();
void AddTextNoteWindow(const char* text);

void OpenTextEditWindow(const char* text);
void CloseTextEditWindow();
q7n::ui::TextEditWindow* IsOpenedTextEditWindow();
void AddTextTextEditWindow(const char* text);
void GetTextEditWindowFont(char* buffer, long size = q7n::ui::kTextLineBufferSize);
long GetTextEditWindowOneLine(char* buffer, short line, long size = q7n::ui::kTextLineBufferSize);
