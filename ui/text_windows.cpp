/*
 * Shows, edits and scrolls text in several kinds of window. CTextEdit joins a TextEdit record to a
 * scroll bar it draws itself; NoteWindow, TextEditWindow and CInstructions inherit it beside a
 * window or dialog class and pass their events to it. SetUp has to run before text can go in,
 * since it makes the record, and DisposeText releases record and bar. CTXN works differently: it
 * owns a text-engine object and a Frame, which turns window events into engine calls. The
 * functions at the end reach the open note or text window through global pointers that the
 * constructors set and the destructors clear.
 */
#include "ui/text_windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {

// Each pointer is set in its class's constructor, even when no window could be made, and cleared
// in the destructor. A non-null pointer therefore means the object exists, not that it has a
// window.
NoteWindow* gNoteWindow = nullptr;
TextEditWindow* gTextEditWindow = nullptr;
CInstructions* openedInstruction = nullptr;

namespace {

constexpr char kTextReturn = 13;
constexpr short kScrollBarWidth = 16;
// scrollPart produces these codes and ScrollFeedbackProc acts on them, so the two must agree.
enum : short { kPartUp = 20, kPartDown = 21, kPartPageUp = 22, kPartPageDown = 23, kPartThumb = 129 };

// The text whose scroll bar a control is (the control's reference constant).
std::map<ControlRef, CTextEdit*>& scrollOwners() {
    // SetUp adds an entry, and both places that dispose of a bar erase its entry first, so a
    // lookup can't lead from a dead control to its text.
    static std::map<ControlRef, CTextEdit*> owners;
    return owners;
}

// Set around calls that draw text, and followed by dialogBackground, so that later erasing in the
// same port gets the grey again.
void whiteBackground() {
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
}

void dialogBackground() {
    const RGBColor grey{0xEEEE, 0xEEEE, 0xEEEE};
    RGBBackColor(&grey);
}

// Copies at most size - 1 bytes, never splitting a character, and a zero; the count copied.
long copyBounded(char* buffer, long size, const char* text, long length) {
    if (!buffer || size <= 0) return 0;
    // One byte is kept for the closing zero. With size 5 and a 6-byte text of "ab", a 3-byte
    // character and "c", n starts at 4, lands inside the character and steps back to 2, so "ab" is
    // copied.
    long n = std::min(length, size - 1);
    if (n < length) {
        // Back to the start of the character that would be cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n > 0) std::memcpy(buffer, text, std::size_t(n));
    buffer[std::max(0L, n)] = 0;
    return std::max(0L, n);
}

// The installed font of the region's list, 0 (the system font) when none is.
short chosenFont() {
    static const std::array<const char*, 3> kJapanese = {"\xE7\xAD\x89\xE5\xB9\x85\xE6\x98\x8E\xE6\x9C\x9D",
                                                         "Osaka\xE2\x88\x92\xE7\xAD\x89\xE5\xB9\x85",
                                                         "Osaka"};
    static const std::array<const char*, 3> kOther = {"Courier", "monaco", "Helvetica"};
    // Region 14 takes the first list, any other region the second. Names are tried in order, so
    // the earlier ones are preferred.
    const bool japan = getInternational() == 14;
    for (const char* name : japan ? kJapanese : kOther) {
        Str255 pascal{};
        q7n::toPascal(name, pascal, 255);
        short number = 0;
        xGetFNum(pascal, &number);
        // Font number 0 counts as not installed, and the search goes on with the next name.
        if (number != 0) return number;
    }
    return 0;
}

// Turns a screen point into one relative to the window's content: with the content at top 40, left
// 20, the point v 100, h 50 becomes v 60, h 30. Without a window the point comes back unchanged.
Point localOf(WindowRef window, Point global) {
    if (!window) return global;
    return Point{short(global.v - window->content.top), short(global.h - window->content.left)};
}

} // namespace

// ---- CTextEdit

CTextEdit::CTextEdit() {
    fStyle.tsSize = 12;
}

CTextEdit::~CTextEdit() {
    DisposeText();
}

// The first call makes the text record; later calls keep it, with its text, and only move its
// rectangles. The scroll bar is made anew each time. On success the view rectangle is written back
// through frame, so the caller's rectangle may come back narrower than it went in.
void CTextEdit::SetUp(WindowRef window, Rect* frame, short size, short face, short fontSelector) {
    if (!window || !frame) return;
    fTextWindow = window;
    q7n::qd::SavedPort scope(window ? window->port : nullptr);
    // The bar takes the last 16 columns and the view ends one pixel before it: for a frame with
    // right edge 320 the bar spans 304 to 320 and the view ends at 303.
    fScrollRect = Rect{frame->top, short(frame->right - kScrollBarWidth), frame->bottom, frame->right};
    fViewRect = *frame;
    if (fWithScrollBar) fViewRect.right = short(frame->right - 17);
    fDestRect = fViewRect;
    InsetRect(&fDestRect, fWithScrollBar ? 2 : 1, 1);
    if (fTE) {
        (*fTE)->destRect = fDestRect;
        (*fTE)->viewRect = fViewRect;
    } else {
        // A size or face of -1 fails the tests below and leaves the port's setting alone. A
        // selector of -1 skips only the port's font; the record still gets the chosen font through
        // SetTextFont.
        fFontNumber = chosenFont();
        if (fontSelector != -1) TextFont(fFontNumber);
        if (size > 0) TextSize(size);
        if (face > 0) TextFace(face);
        fTE = xTEStyleNew(&fDestRect, &fViewRect);
        if (!fTE) return;
        xTEFeatureFlag(44, teBitSet, fTE);
        xTEAutoView(true, fTE);
        xTEActivate(fTE);
        // These setters reach the record only once fTE exists, so they follow its creation. The
        // line height is measured after them because it depends on font and size.
        SetTextFont(fFontNumber);
        if (size > 0) SetTextSize(size);
        fLineHeight = short(xTEGetHeight(1, 1, fTE));
        xTEFromScrap();
    }
    if (fScrollBar) {
        // The entry goes before the control, since the map is keyed by the control's handle.
        scrollOwners().erase(fScrollBar);
        disposeControl(fScrollBar);
        fScrollBar = nullptr;
    }
    if (fWithScrollBar) {
        fScrollBar = newControl(window, kControlKindScrollBar, fScrollRect);
        if (fScrollBar) {
            // The range stays empty until AdjustScrollBar below works it out from the line count.
            fScrollBar->value = fScrollBar->minimum = fScrollBar->maximum = 0;
            scrollOwners()[fScrollBar] = this;
        }
        // The height is raised to at least 1 to keep the division valid.
        fLinesPerPage = (fDestRect.bottom - fDestRect.top) / std::max<short>(1, fLineHeight);
        AdjustScrollBar();
    }
    *frame = fViewRect;
}

// Replaces the whole text. A length of 0 is ignored, so an empty text leaves the old one in place.
void CTextEdit::SetText(const char* text, long length) {
    if (length == 0 || !fTE || !text) return;
    xTESetText(text, length, fTE);
    MyTEUpdate();
    AdjustScrollBar();
    // Replaces the value that AdjustScrollBar derived from the caret's line.
    if (fScrollBar) fScrollBar->value = 0;
}

long CTextEdit::GetText(char* buffer, long size) {
    if (!fTE || !buffer || size <= 0) return 0;
    CharsHandle h = xTEGetText(fTE);
    // The length comes from the record, not from a closing zero. copyBounded cuts at a character's
    // start and adds the zero, so at most size - 1 bytes of text arrive.
    return copyBounded(buffer, size, h && *h ? *h : "", (*fTE)->teLength);
}

// An end of 0 stands for the end of the text, so SetSelect(0, 0) selects everything rather than
// putting the caret at the start.
void CTextEdit::SetSelect(long start, long end) {
    if (!fTE) return;
    q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
    xTESetSelect(start, end == 0 ? (*fTE)->teLength : end, fTE);
}

void CTextEdit::AddChar(char c) {
    if (!fTE || !fTextWindow) return;
    typeKey(c);
    AdjustScrollBar();
    MyTEUpdate();
}

long CTextEdit::AddStr(const char* text) {
    // The result is the text's length even when there is no record or window and nothing was
    // typed; only a null text gives 0.
    if (!text) return 0;
    const long n = long(std::strlen(text));
    if (!fTE || !fTextWindow) return n;
    // Typed as AddChar types, with one redraw at the end rather than one per character.
    for (long i = 0; i < n; ++i) typeKey(text[i]);
    AdjustScrollBar();
    MyTEUpdate();
    return n;
}

// Needs a record; AddChar and AddStr check for one first. It neither redraws the view nor adjusts
// the bar, which lets AddStr do both once for a whole string.
void CTextEdit::typeKey(char c) {
    q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
    whiteBackground();
    // The cast keeps bytes from 0x80 up positive, where a signed char would be widened to a
    // negative key.
    xTEKey(static_cast<unsigned char>(c), fTE);
    dialogBackground();
}

// This setter and the two after it store the value in fStyle even without a record, then change
// just that one attribute of the current selection, without asking for a redraw.
void CTextEdit::SetTextColor(RGBColor colour) {
    fStyle.tsColor = colour;
    if (fTE) xTESetStyle(doColor, &fStyle, false, fTE);
}

void CTextEdit::SetTextSize(short size) {
    fStyle.tsSize = size;
    if (fTE) xTESetStyle(doSize, &fStyle, false, fTE);
}

void CTextEdit::SetTextFont(short font) {
    fStyle.tsFont = font;
    if (fTE) xTESetStyle(doFont, &fStyle, false, fTE);
}

void CTextEdit::GetTextFont(char* buffer, long size) {
    if (!buffer || size <= 0) return;
    Str255 name{};
    // Reports the font SetUp chose, not one given to SetTextFont later. The name is a Pascal
    // string: its length is in byte 0 and its text starts at byte 1.
    xGetFontName(fFontNumber, name);
    copyBounded(buffer, size, reinterpret_cast<const char*>(name + 1), name[0]);
}

// Fetches the line that was just finished, with the selection's end right after its return. In
// "ab", return, "cd", return with the end at 6, start walks back from 5 to 3 and "cd" is copied.
// In the cases refused below the buffer is left untouched.
void CTextEdit::GetTextOneLine(char* buffer, long size) {
    if (!fTE || !buffer) return;
    const TERec& te = **fTE;
    const char* s = te.hText && *te.hText ? *te.hText : "";
    const long end = te.selEnd;
    if (end < 2 || end > te.teLength || s[end - 1] != kTextReturn) return;
    long start = end - 1;
    while (start > 0 && s[start - 1] != kTextReturn) --start;
    copyBounded(buffer, size, s + start, end - 1 - start);
}

long CTextEdit::GetTextOneLine(char* buffer, short line, long size) {
    if (!buffer || size <= 0) return -1;
    buffer[0] = 0;
    if (!fTE) return -1;
    const TERec& te = **fTE;
    const char* s = te.hText && *te.hText ? *te.hText : "";
    long returns = 0, start = 0;
    for (long i = 0; i < te.teLength; ++i) {
        if (s[i] != kTextReturn) continue;
        if (++returns == line) {
            // Zero bytes and line feeds are dropped, so a text with return and line feed pairs
            // yields lines without a leading line feed.
            std::string kept;
            for (long k = start; k < i; ++k)
                if (s[k] != 0 && s[k] != 10) kept.push_back(s[k]);
            return copyBounded(buffer, size, kept.data(), long(kept.size()));
        }
        start = i + 1;
    }
    return -1;
}

// Counts the returns up to and including the character at the selection's start. In "a", return,
// "b", return, "c" a start of 4 gives 2, and a start of 1, on the first return, already gives 1.
long CTextEdit::GetNowLine() {
    if (!fTE) return 0;
    const TERec& te = **fTE;
    // Leaves before the text handle is read; it also keeps the last index below from becoming -1.
    if (te.teLength == 0) return 0;
    const char* s = *te.hText;
    const long last = std::min(te.selStart, te.teLength - 1);
    return long(std::count(s, s + last + 1, kTextReturn));
}

void CTextEdit::AdjustScrollBar() {
    if (!fScrollBar || !fTE) return;
    // The record's line height is read afresh because style changes alter it, and is held at 1 or
    // more for the division.
    fLineHeight = std::max<short>(1, (*fTE)->lineHeight);
    fLinesPerPage = (fDestRect.bottom - fDestRect.top) / fLineHeight;
    const long lines = (*fTE)->nLines;
    if (lines > fLinesPerPage) {
        fScrollBar->maximum = SInt32(lines - fLinesPerPage);
        fScrollBar->value = SInt32(std::max(0L, GetNowLine() - fLinesPerPage));
    } else {
        fScrollBar->maximum = 0;
        fScrollBar->value = 0;
    }
    setControlViewSize(fScrollBar, fLinesPerPage);
    if (fTextWindow) {
        q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
        drawScrollBar();
    }
}

void CTextEdit::ScrollFeedbackProc(ControlRef control, short part) {
    // The callback receives just the control, so the text is found through the map; a control
    // without an entry is ignored.
    auto it = scrollOwners().find(control);
    if (it == scrollOwners().end() || !it->second->fTE) return;
    CTextEdit& text = *it->second;
    SInt32 value = control->value;
    const SInt32 maximum = control->maximum;
    switch (part) {
    case kPartUp:
        // At the end of the range the function returns early, so holding an arrow there causes no
        // redraw.
        if (value <= 0) return;
        --value;
        break;
    case kPartDown:
        if (value >= maximum) return;
        ++value;
        break;
    case kPartPageUp:
        if (value <= 0) return;
        // Page steps are held within the range: from value 5 with 20 lines to a page, page up goes
        // to 0.
        value = std::max<SInt32>(0, value - text.fLinesPerPage);
        break;
    case kPartPageDown:
        if (value >= maximum) return;
        value = std::min<SInt32>(maximum, value + text.fLinesPerPage);
        break;
    // HandleClick has already stored the new value for a thumb click; only the scrolling remains.
    case kPartThumb:
        break;
    default:
        return;
    }
    control->value = value;
    q7n::qd::SavedPort scope(text.fTextWindow ? text.fTextWindow->port : nullptr);
    Rect dest = text.fDestRect;
    OffsetRect(&dest, 0, short(-value * text.fLineHeight));
    (*text.fTE)->destRect = dest;
    EraseRect(&text.fViewRect);
    text.MyTEUpdate();
    text.drawScrollBar();
}

// Moves the text to match the bar's present value, then redraws. Use it after AdjustScrollBar,
// which changes the value but not the record's rectangle.
void CTextEdit::AdjustView() {
    if (!fTE) return;
    if (fScrollBar) {
        Rect dest = fDestRect;
        OffsetRect(&dest, 0, short(-fScrollBar->value * fLineHeight));
        (*fTE)->destRect = dest;
    }
    MyTEUpdate();
}

// Redraws the text on white. The inner block ends the port scope before the host is told that the
// window was drawn.
void CTextEdit::MyTEUpdate() {
    if (!fTE || !fTextWindow) return;
    {
        q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
        whiteBackground();
        EraseRect(&fViewRect);
        xTEUpdate(&fViewRect, fTE);
        dialogBackground();
    }
    host::windowDrawn(fTextWindow);
}

void CTextEdit::Draw() {
    if (!fTextWindow) return;
    q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
    Rect frame = fViewRect;
    // The group frame lies one pixel outside the view, so erasing the view doesn't remove it.
    InsetRect(&frame, -1, -1);
    myDrawThemeSecondaryGroup(&frame, 1);
}

void CTextEdit::Update(EventRecord&) {
    if (!fTextWindow) return;
    Draw();
    MyTEUpdate();
    q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
    drawScrollBar();
}

Boolean CTextEdit::HandleKeyDown(EventRecord& event) {
    // Stays 0 for command keys, so fLastKey holds a character only after a typed one.
    fLastKey = 0;
    char c = char(event.message & 0xFF);
    if (!fTE) return true;
    if (event.modifiers & cmdKey) {
        q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
        whiteBackground();
        switch (c) {
        case 'c':
        case 'C':
            xTECopy(fTE);
            break;
        case 'v':
        case 'V':
            xTEStylePaste(fTE);
            break;
        case 'x':
        case 'X':
            xTECut(fTE);
            break;
        case 'z':
        case 'Z':
            // Command-Z works through the scrap: with something in it, the scrap is pasted and
            // then emptied; with an empty scrap, the selection is cut. Pressing it again after a
            // cut thus puts the text back.
            if (xTEGetScrapLength() > 0) {
                xTEStylePaste(fTE);
                xTESetScrapLength(0);
            } else {
                xTECut(fTE);
            }
            break;
        // Other command keys change nothing but still count as handled, and none is typed as a
        // character.
        default:
            break;
        }
        dialogBackground();
        AdjustScrollBar();
        MyTEUpdate();
        return true;
    }
    // Character 3, which the Enter key sends, is typed as a return so that the line functions see
    // a line end.
    if (c == 3) c = kTextReturn;
    fLastKey = c;
    AddChar(c);
    return true;
}

// Uses the same geometry as drawScrollBar; change both together, and HandleClick's thumb step too.
// 0 means no bar or a point outside it.
short CTextEdit::scrollPart(Point local) const {
    if (!fScrollBar || !PtInRect(local, &fScrollRect)) return 0;
    const short arrow = kScrollBarWidth;
    if (local.v < fScrollRect.top + arrow) return kPartUp;
    if (local.v >= fScrollRect.bottom - arrow) return kPartDown;
    const SInt32 maximum = std::max<SInt32>(0, fScrollBar->maximum);
    const long track = std::max(1, fScrollRect.bottom - fScrollRect.top - 3 * arrow);
    // For a bar from 0 to 240 the track is 240 - 48 = 192. With value 15 of 30 the thumb starts at
    // 16 + 96 = 112, so a click at 100 pages up and one at 128 pages down. A maximum of 0 skips
    // the division and leaves the thumb at the top.
    const long thumbTop = fScrollRect.top + arrow + (maximum > 0 ? track * fScrollBar->value / maximum : 0);
    if (local.v < thumbTop) return kPartPageUp;
    if (local.v >= thumbTop + arrow) return kPartPageDown;
    return kPartThumb;
}

// Draws into the current port, so callers choose the window's port first. The foreground colour is
// saved and put back, since the text is drawn in the same port.
void CTextEdit::drawScrollBar() {
    if (!fScrollBar) return;
    const RGBColor track{0xDDDD, 0xDDDD, 0xDDDD}, thumb{0x8888, 0x8888, 0x8888}, black{0, 0, 0};
    RGBColor fore{};
    GetForeColor(&fore);
    RGBForeColor(&track);
    PaintRect(&fScrollRect);
    RGBForeColor(&black);
    FrameRect(&fScrollRect);
    const short arrow = kScrollBarWidth;
    MoveTo(fScrollRect.left, short(fScrollRect.top + arrow));
    LineTo(short(fScrollRect.right - 1), short(fScrollRect.top + arrow));
    MoveTo(fScrollRect.left, short(fScrollRect.bottom - arrow - 1));
    LineTo(short(fScrollRect.right - 1), short(fScrollRect.bottom - arrow - 1));
    if (fScrollBar->maximum > 0) {
        // The track leaves out both arrows and the thumb's own 16 pixels, so at the maximum the
        // thumb ends just above the lower arrow.
        const long trackLength = std::max(1, fScrollRect.bottom - fScrollRect.top - 3 * arrow);
        const short top =
            short(fScrollRect.top + arrow + trackLength * fScrollBar->value / fScrollBar->maximum);
        Rect r{top, short(fScrollRect.left + 1), short(top + arrow), short(fScrollRect.right - 1)};
        RGBForeColor(&thumb);
        PaintRect(&r);
    }
    RGBForeColor(&fore);
}

void CTextEdit::HandleClick(EventRecord& event) {
    if (!fTE || !fTextWindow) return;
    const Point local = localOf(fTextWindow, event.where);
    if (const short part = scrollPart(local)) {
        if (part == kPartThumb) {
            const long trackLength = std::max(1, fScrollRect.bottom - fScrollRect.top - 3 * kScrollBarWidth);
            // Half a thumb is taken off so that the thumb centres on the click. In a bar from 0 to
            // 240 with maximum 30, a click at 120 gives 120 - 16 - 8 = 96, and 96 * 30 / 192 = 15.
            const long at = local.v - fScrollRect.top - kScrollBarWidth - kScrollBarWidth / 2;
            fScrollBar->value =
                SInt32(std::clamp<long>(at * fScrollBar->maximum / trackLength, 0, fScrollBar->maximum));
        }
        fScrollAction(fScrollBar, part);
        return;
    }
    if (!PtInRect(local, &fViewRect)) return;
    {
        q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
        whiteBackground();
        xTEClick(local, false, fTE);
        dialogBackground();
    }
    MyTEUpdate();
}

// Tests the point without acting on it, and counts the scroll bar as outside the text.
Boolean CTextEdit::ViewClick(EventRecord& event) {
    const Point local = localOf(fTextWindow, event.where);
    return PtInRect(local, &fViewRect);
}

void CTextEdit::Idle() {
    if (!fTE || !fTextWindow) return;
    {
        q7n::qd::SavedPort scope(fTextWindow ? fTextWindow->port : nullptr);
        xTEIdle(fTE);
    }
    host::windowDrawn(fTextWindow);
}

// Drops the record and its text but keeps the window and the bar; the next SetUp then makes a new
// record.
void CTextEdit::ClearTEHandle() {
    if (fTE) xTEDispose(fTE);
    fTE = nullptr;
}

// Can run more than once: the derived destructors call it and ~CTextEdit calls it again, finding
// only null pointers.
void CTextEdit::DisposeText() {
    ClearTEHandle();
    if (fScrollBar) {
        scrollOwners().erase(fScrollBar);
        disposeControl(fScrollBar);
        fScrollBar = nullptr;
    }
    fTextWindow = nullptr;
}

// ---- NoteWindow

NoteWindow::NoteWindow(char* buffer) : CTextEdit(), CFWindow(128), fBuffer(buffer) {
    gNoteWindow = this;
    if (!window()) return;
    // The caller's buffer must hold 256 bytes and outlive the window, because the destructor
    // writes up to 255 bytes and a zero into it.
    fBufferSize = 256;
    CWindow::Resize(320, 240);
    // The first byte is the Pascal length, 0x10 for 16 characters; change it along with the title.
    setWindowTitleWithPascalString(window(), reinterpret_cast<const unsigned char*>("\x10Note edit window"));
    recenterWindow(window());
    showWindow(window());
    Rect frame{0, 0, 240, 320};
    // The two -1 values keep the port's size and face, while selector 0 still sets the chosen
    // font.
    SetUp(window(), &frame, -1, -1, 0);
    SetKeyFocusFlag();
}

NoteWindow::~NoteWindow() {
    // Closing the window is what hands the edited text back, so this must come before the record
    // is disposed of. Without a record the buffer stays as it was.
    if (fBuffer) GetText(fBuffer, fBufferSize);
    // Bases are destroyed in reverse order, CFWindow before CTextEdit, so the text and its bar are
    // released here while the window part still exists.
    DisposeText();
    gNoteWindow = nullptr;
}

// The window base and the text base both have these event methods; this override and those below
// send the window's events to the text.
void NoteWindow::Draw() {
    CTextEdit::Draw();
}
void NoteWindow::Update(EventRecord& event) {
    CTextEdit::Update(event);
}
Boolean NoteWindow::HandleKeyDown(EventRecord& event) {
    return CTextEdit::HandleKeyDown(event);
}
void NoteWindow::HandleClick(EventRecord& event) {
    CTextEdit::HandleClick(event);
}
void NoteWindow::Idle() {
    CTextEdit::Idle();
}

// ---- TextEditWindow

TextEditWindow::TextEditWindow() : CTextEdit(), CFWindow(133) {
    gTextEditWindow = this;
    if (!window()) return;
    setWindowTitleWithPascalString(window(), reinterpret_cast<const unsigned char*>("\x0BText Window"));
    recenterWindow(window());
    showWindow(window());
    // The frame starts at 0, 0 because SetUp works in the window's own coordinates, while content
    // is in screen coordinates.
    Rect frame{0, 0, short(window()->content.bottom - window()->content.top),
               short(window()->content.right - window()->content.left)};
    SetUp(window(), &frame, 12, -1, 0);
}

TextEditWindow::~TextEditWindow() {
    DisposeText();
    gTextEditWindow = nullptr;
}

void TextEditWindow::Draw() {
    CTextEdit::Draw();
    if (!window()) return;
    q7n::qd::SavedPort scope(window() ? window()->port : nullptr);
    const short height = short(window()->content.bottom - window()->content.top);
    const short width = short(window()->content.right - window()->content.left);
    // A strip 15 pixels high along the bottom that stops 15 short of the right edge: in a window
    // 240 high and 320 wide it covers rows 225 to 240 and columns 0 to 305.
    Rect placard{short(height - 15), 0, height, short(width - 15)};
    const RGBColor face{0xDDDD, 0xDDDD, 0xDDDD}, edge{0x8888, 0x8888, 0x8888};
    RGBColor fore{};
    GetForeColor(&fore);
    RGBForeColor(&face);
    PaintRect(&placard);
    RGBForeColor(&edge);
    FrameRect(&placard);
    RGBForeColor(&fore);
}
void TextEditWindow::Update(EventRecord& event) {
    CTextEdit::Update(event);
    host::windowDrawn(window());
}
Boolean TextEditWindow::HandleKeyDown(EventRecord& event) {
    return CTextEdit::HandleKeyDown(event);
}
void TextEditWindow::HandleClick(EventRecord& event) {
    if (window()) SelectWindow(window());
    CTextEdit::HandleClick(event);
}
void TextEditWindow::Idle() {
    CTextEdit::Idle();
}
void TextEditWindow::Resize(short width, short height) {
    // The base changes the window first, since Update reads the new content size from it.
    CWindow::Resize(width, height);
    Update();
}
void TextEditWindow::HandleZoom(short part) {
    CWindow::HandleZoom(part);
    Update();
}

// Fits the text to the window's present size. The order matters: SetUp moves the record's
// rectangles, xTECalText breaks the lines for the new width, AdjustScrollBar reads the new line
// count, and AdjustView scrolls to the bar's new value.
void TextEditWindow::Update() {
    if (!window()) return;
    {
        q7n::qd::SavedPort scope(window() ? window()->port : nullptr);
        Rect content{0, 0, short(window()->content.bottom - window()->content.top),
                     short(window()->content.right - window()->content.left)};
        EraseRect(&content);
    }
    // The bottom 15 pixels are left free for the strip that Draw paints.
    Rect frame{0, 0, short(window()->content.bottom - window()->content.top - 15),
               short(window()->content.right - window()->content.left)};
    SetUp(window(), &frame, 12, -1, 0);
    if (fTE) xTECalText(fTE);
    AdjustScrollBar();
    AdjustView();
    Draw();
    host::windowDrawn(window());
}

// ---- CInstructions

CInstructions::CInstructions() : CTextEdit(), CFDialog(179) {
    openedInstruction = this;
    if (!dialog()) return;
    recenterWindow(window());
    showWindow(window());
    q7n::qd::SavedPort scope(window() ? window()->port : nullptr);
    TextSize(9);
    Rect frame{};
    getDPItemRect(dialog(), 1, &frame);
    SetUp(window(), &frame, 9, 0, 0);
    // SetUp may have narrowed frame to make room for the bar, so item 1 is stored as the view that
    // is really used.
    setDPItemRect(dialog(), 1, &frame);
    SelectWindow(window());
}

CInstructions::~CInstructions() {
    // The record goes first, while the dialog's window part still exists; the text handle belongs
    // to this object and is freed separately.
    DisposeText();
    if (fTextResource) DisposeHandle(fTextResource);
    fTextResource = nullptr;
    openedInstruction = nullptr;
}

// Loads a text by its number. A file that can't be opened leaves the shown text and its handle as
// they were.
void CInstructions::SetUp2(short id) {
    std::ifstream in(q7n::res::file("TEXT", id, "txt"), std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (fTextResource) DisposeHandle(fTextResource);
    fTextResource = nullptr;
    // The bytes are kept in a handle beyond this call because Resize fills a new record from them.
    if (PtrToHand(text.data(), &fTextResource, long(text.size())) != noErr) return;
    SetText(*fTextResource, GetHandleSize(fTextResource));
}

void CInstructions::Update(EventRecord& event) {
    CFDialog::Update(event);
    CTextEdit::Update(event);
}

void CInstructions::HandleClick(EventRecord& event) {
    CTextEdit::HandleClick(event);
}

void CInstructions::Resize(short width, short height) {
    if (!window()) return;
    // Taken before the window is resized, while content still has the old height: from 240 to 300
    // the text grows by 60.
    const short dh = short(height - (window()->content.bottom - window()->content.top));
    Rect frame{};
    getDPItemRect(dialog(), 1, &frame);
    CWindow::Resize(width, height);
    frame.bottom = short(frame.bottom + dh);
    // The right edge is worked out afresh from the width, because the stored rectangle may already
    // have been narrowed for the bar and would shrink with every resize.
    frame.right = short(width - 8);
    // Without this SetUp would keep the old record; the new one starts empty, so the text is set
    // again from the handle.
    ClearTEHandle();
    SetUp(window(), &frame, 9, 0, 0);
    setDPItemRect(dialog(), 1, &frame);
    if (fTextResource) SetText(*fTextResource, GetHandleSize(fTextResource));
    q7n::qd::SavedPort scope(window() ? window()->port : nullptr);
    Rect content{0, 0, height, width};
    EraseRect(&content);
    host::windowDrawn(window());
}

// ---- CTXN

// The window of a CTXN: its events go to the text-engine object.
class CTXN::Frame : public CWindow {
public:
    Frame(CTXN& owner, const Rect& bounds) : fOwner(owner) {
        WindowRef w = newCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\x0Btext window"),
                                 true, 0, nullptr, true, nullptr);
        if (w) bindWindow(w, kCWindowKind);
    }

    CTXN& owner() const { return fOwner; }

    void Update(EventRecord&) override {
        // The object is null until the engine has made it, so events that arrive during
        // construction or after a failure skip the engine.
        if (fOwner.fObject) TXNDraw(fOwner.fObject, nullptr);
        host::windowDrawn(fWindow);
    }
    void Idle() override {
        if (fOwner.fObject) TXNIdle(fOwner.fObject);
    }
    Boolean HandleKeyDown(EventRecord& event) override {
        if (event.modifiers & cmdKey) {
            // The Edit menu's key equivalents.
            switch (char(event.message & 0xFF)) {
            case 'c':
                return fOwner.ProcessCommand(FOUR_CHAR_CODE("copy"));
            case 'x':
                return fOwner.ProcessCommand(FOUR_CHAR_CODE("cut "));
            case 'v':
                return fOwner.ProcessCommand(FOUR_CHAR_CODE("past"));
            case 'z':
                return fOwner.ProcessCommand(FOUR_CHAR_CODE("undo"));
            case 'a':
                return fOwner.ProcessCommand(FOUR_CHAR_CODE("sall"));
            default:
                // Unknown command keys are reported as unhandled and do not reach the engine as
                // typing.
                return false;
            }
        }
        if (fOwner.fObject) TXNKeyDown(fOwner.fObject, &event);
        host::windowDrawn(fWindow);
        return true;
    }
    void HandleMouseDown(EventRecord& event) override {
        WindowRef w = nullptr;
        const short part = FindWindow(event.where, &w);
        // A click that belongs to another window is left alone.
        if (w != fWindow) return;
        switch (part) {
        case inGoAway:
            if (windowFrameworkHooks().trackBox(fWindow, event.where, inGoAway)) {
                // The flag is set before the delete, while this object still exists. Deleting the
                // owner destroys this frame as well, so no member may be touched afterwards and
                // the case returns at once.
                gClassDeleted = 1;
                delete &fOwner; // deletes this frame too
            }
            return;
        case inZoomIn:
        case inZoomOut:
            if (windowFrameworkHooks().trackBox(fWindow, event.where, part)) fitFrame();
            return;
        case inDrag:
            DragReferencedWindow(fWindow, event.where, nullptr);
            return;
        case inContent:
            SelectWindow(fWindow);
            if (fOwner.fObject) TXNClick(fOwner.fObject, &event);
            host::windowDrawn(fWindow);
            return;
        default:
            return;
        }
    }
    void Resize(short width, short height) override {
        CWindow::Resize(width, height);
        fitFrame();
    }

    // Stretches the engine's frame over the whole content area. It does nothing until both window
    // and engine object exist, so the constructor calls it again once they do.
    void fitFrame() {
        if (!fWindow || !fOwner.fObject) return;
        TXNSetFrameBounds(fOwner.fObject, 0, 0, fWindow->content.bottom - fWindow->content.top,
                          fWindow->content.right - fWindow->content.left, fOwner.fFrameID);
        host::windowDrawn(fWindow);
    }

private:
    CTXN& fOwner;
};

CTXN::CTXN() {
    TXNMacOSPreferredFontDescription font{};
    Str255 osaka{};
    q7n::toPascal("Osaka", osaka, 255);
    short number = 0;
    xGetFNum(osaka, &number);
    font.fontID = UInt32(number);
    // Point size as a 16.16 fixed number: 12 becomes 12 * 65536 = 786432.
    font.pointSize = Fixed(12) << 16;
    font.encoding = kTXNMacOSEncoding;
    TXNInitTextension(&font, 1, 0);

    const Rect content{0, 0, 240, 320};
    // The frame keeps a reference to this object and is owned by it; the window has to exist
    // before the engine object can be attached to it.
    fFrame = new Frame(*this, content);
    WindowRef w = fFrame->window();
    if (!w) return;
    recenterWindow(w);
    SelectWindow(w);
    q7n::qd::SavedPort scope(w ? w->port : nullptr);
    if (xTXNNewObject(nullptr, w, &content,
                      kTXNDrawGrowIconMask | kTXNWantHScrollBarMask | kTXNWantVScrollBarMask,
                      kTXNTextEditStyleFrameType, kTXNTextData, kTXNSystemDefaultEncoding, &fObject,
                      &fFrameID, nullptr) != noErr)
        return;
    const RGBColor background{57344, 57344, 57344};
    TXNSetBackgroundColor(fObject, &background);
    fFrame->fitFrame();
    showWindow(w);
}

CTXN::~CTXN() {
    // The engine object goes before the frame whose window it draws in, and the pointer is cleared
    // so that events during the frame's end find none. Shutting the engine down comes last and
    // pairs with the constructor's TXNInitTextension.
    if (fObject) TXNDeleteObject(fObject);
    fObject = nullptr;
    delete fFrame;
    fFrame = nullptr;
    xTXNTerminateTextension();
}

void CTXN::Write2CTXN(const char* text, int length) {
    if (!fObject || !text || length <= 0) return;
    // Stops at a zero byte, at length or at 1023 bytes, whichever comes first, so the text needs
    // no closing zero. Longer texts must be sent in pieces, as showTextInTextWindow does.
    const long n = long(strnlen(text, std::size_t(std::min(length, 1023))));
    TXNSetData(fObject, kTXNTextData, text, ByteCount(n), kTXNUseCurrentSelection, kTXNUseCurrentSelection);
    host::windowDrawn(window());
}

// False means no engine object or an unknown command; in both cases nothing is redrawn.
Boolean CTXN::ProcessCommand(OSType command) {
    if (!fObject) return false;
    switch (command) {
    case FOUR_CHAR_CODE("clea"):
        TXNClear(fObject);
        break;
    case FOUR_CHAR_CODE("copy"):
        TXNCopy(fObject);
        break;
    case FOUR_CHAR_CODE("cut "):
        TXNCut(fObject);
        break;
    case FOUR_CHAR_CODE("past"):
        TXNPaste(fObject);
        break;
    case FOUR_CHAR_CODE("redo"):
        TXNRedo(fObject);
        break;
    case FOUR_CHAR_CODE("sall"):
        TXNSelectAll(fObject);
        break;
    case FOUR_CHAR_CODE("undo"):
        TXNUndo(fObject);
        break;
    default:
        return false;
    }
    host::windowDrawn(window());
    return true;
}

WindowRef CTXN::window() const {
    return fFrame ? fFrame->window() : nullptr;
}

CTXN* CTXN::ofWindow(WindowRef window) {
    // The cast gives null for a window whose object is of another class, so any window may be
    // asked about.
    auto* frame = dynamic_cast<Frame*>(windowObject(window));
    return frame ? &frame->owner() : nullptr;
}

void showTextInTextWindow(std::string_view, std::string_view text) {
    // The first argument is unused, so the window keeps the title its frame gave it. The object is
    // not deleted here: it lives on until the close box deletes it.
    auto* window = new CTXN;
    // The engine takes at most 1023 bytes a time: written in pieces that end at a line's end.
    while (!text.empty()) {
        std::size_t n = std::min<std::size_t>(text.size(), 1023);
        if (n < text.size()) {
            // The search starts at the last byte that fits. With 2000 bytes and the last such
            // return at index 1000, the first piece is 1001 bytes, return included, and 999
            // remain. Without a return the piece is the full 1023 bytes.
            const std::size_t cut = text.rfind(char(13), n - 1);
            if (cut != std::string_view::npos && cut > 0) n = cut + 1;
        }
        window->Write2CTXN(text.data(), int(n));
        text.remove_prefix(n);
    }
}

} // namespace q7n::ui

using q7n::ui::gNoteWindow;
using q7n::ui::gTextEditWindow;

void OpenNoteWindow(char* buffer) {
    // One note window at a time: while one is open the new buffer is ignored, and the open note
    // still writes to its own.
    if (gNoteWindow) return;
    auto* note = new q7n::ui::NoteWindow(buffer);
    // Reads at most 255 bytes, matching the 256 with closing zero that the window writes back.
    if (buffer) note->SetText(buffer, long(strnlen(buffer, 255)));
}

void CloseNoteWindow() {
    // Deleting copies the text back to the buffer and clears the global; with no window open this
    // deletes null, which does nothing.
    delete gNoteWindow;
}

q7n::ui::NoteWindow* IsOpenedNoteWindow() {
    return gNoteWindow;
}

void AddTextNoteWindow(const char* text) {
    if (gNoteWindow) gNoteWindow->AddStr(text);
}

void OpenTextEditWindow(const char* text) {
    // The result of new isn't stored because the constructor sets gTextEditWindow, which the next
    // line relies on. An open window is used again and its text replaced.
    if (!gTextEditWindow) new q7n::ui::TextEditWindow;
    if (text) gTextEditWindow->SetText(text, long(std::strlen(text)));
}

void CloseTextEditWindow() {
    delete gTextEditWindow;
}

q7n::ui::TextEditWindow* IsOpenedTextEditWindow() {
    return gTextEditWindow;
}

void AddTextTextEditWindow(const char* text) {
    if (gTextEditWindow) gTextEditWindow->AddStr(text);
}

void GetTextEditWindowFont(char* buffer, long size) {
    // With no window open the buffer is left untouched.
    if (gTextEditWindow) gTextEditWindow->GetTextFont(buffer, size);
}

long GetTextEditWindowOneLine(char* buffer, short line, long size) {
    // 0 stands for no window as well as for an empty line; -1 means that the open window has no
    // such finished line.
    return gTextEditWindow ? gTextEditWindow->GetTextOneLine(buffer, line, size) : 0;
}
