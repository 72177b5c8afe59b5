// The TextEdit record: its text, selection, line layout, drawing and the two scraps.
//
// Invariants of a live record: teLength == GetHandleSize(hText) <= kTEMaxLength;
// 0 <= selStart <= selEnd <= teLength, both on character boundaries; lineStarts is ascending,
// starts with 0 and ends with teLength, and holds nLines + 1 entries. Every edit lays the lines
// out again, so the layout always matches the text and the destination rectangle.
#include "platform/toolbox/text_edit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Keeps text records with one style each, edits them, breaks them into lines and draws them with
// QuickDraw. Calls that take a record look its handle up in a table first and do nothing for one
// they don't know. Keys, inserts, deletes and pastes go through replaceSelection, which stores the
// bytes, sets the caret and lays the lines out. Line breaks, caret positions and clicks all add up
// character widths from StyleScope, so they agree with each other. Copying fills a private text
// scrap and then the desk scrap; the way back needs TEFromScrap.
constexpr char kReturn = 13;
constexpr std::uint32_t kCaretTicks = 30; // half a second on, half off

// A record and its master pointer, owned by the table of live records: a handle the table does
// not know is ignored, so a stale or foreign handle never reaches the text.
struct TEBlock {
    TERec rec;
    // Points into its own block, so a block must never be copied or moved. The table therefore
    // holds blocks by unique_ptr, and a record's handle is the address of this field.
    TERec* master = &rec;
};

std::map<TEHandle, std::unique_ptr<TEBlock>>& teRecords() {
    static std::map<TEHandle, std::unique_ptr<TEBlock>> records;
    return records;
}

// Compares only the handle's value with the table and reads through it after a match, so a
// disposed handle gives null without touching freed memory.
TEPtr liveRecord(TEHandle h) {
    if (!h) return nullptr;
    auto& records = teRecords();
    return records.count(h) ? *h : nullptr;
}

// Gives an empty string instead of null, so that callers can go through zero characters without a
// check of their own.
const char* textOf(const TERec& te) {
    return te.hText && *te.hText ? *te.hText : "";
}

// The byte length of the character starting at i: a valid UTF-8 sequence as a whole, any other
// byte alone.
long charLength(const char* s, long i, long n) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0x41 is below 0x80 and gives 1, 0xC3 >> 5 is 6
    // and gives 2, 0xE3 >> 4 is 14 and gives 3, 0xF0 >> 3 is 30 and gives 4. A continuation byte
    // on its own counts as 1.
    const long len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end counts as single bytes. The result is thus at least 1 and
    // never reaches past n, which the loops that walk the text rely on.
    if (i + len > n) return 1;
    for (long k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// The start of the character before offset i (i > 0).
long previousChar(const char* s, long i) {
    // Steps back over at most three continuation bytes to a possible lead byte. For the bytes a,
    // C3, A9 and i = 3 it goes from 2 to 1.
    long j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    // The lead byte counts only if its sequence ends exactly at i; otherwise the byte before i is
    // a character of its own.
    return charLength(s, j, i) == i - j ? j : i - 1;
}

// The largest whole-character prefix of text[0, n) not longer than limit.
long wholeCharsWithin(const char* s, long n, long limit) {
    if (n <= limit) return n;
    long i = 0;
    while (i < n) {
        const long len = charLength(s, i, n);
        // With two two-byte characters and a limit of 3, the first fits and the second would end
        // at 4, so the result is 2.
        if (i + len > limit) break;
        i += len;
    }
    return i;
}

// Makes the record's port current with the record's style for measuring and drawing, and puts
// the previous port and its text state back afterwards.
class StyleScope {
public:
    // The port is chosen first and then handed to saved_, which works because port_ is declared
    // before it.
    explicit StyleScope(const TERec& te) : port_(stylePort(te)), saved_(port_) {
        font_ = port_->txFont;
        face_ = port_->txFace;
        size_ = port_->txSize;
        // The constructor doesn't change the foreground colour, but it is saved here because
        // TEUpdate sets the record's colour inside a scope and relies on the destructor to put the
        // old one back.
        fore_ = port_->rgbFgColor;
        TextFont(te.style.tsFont);
        TextFace(te.style.tsFace);
        // A size of zero or less is measured and drawn as 12.
        TextSize(te.style.tsSize > 0 ? te.style.tsSize : 12);
    }
    ~StyleScope() {
        TextFont(font_);
        TextFace(face_);
        TextSize(size_);
        RGBForeColor(&fore_);
    }
    // A copy would put the port and its text state back a second time.
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

    // Measures one character and remembers the result, since layout and hit testing ask for the
    // same few characters again and again. Single bytes are looked up in an array, longer
    // characters by their bytes in a map. The stored widths hold for one style only, so a scope
    // must not outlive a change of font, face or size.
    short width(const char* s, long i, long len) {
        if (len == 1) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (ascii_[c] < 0) ascii_[c] = TextWidth(s, short(i), 1);
            return ascii_[c];
        }
        std::string key(s + i, std::size_t(len));
        auto it = wide_.find(key);
        if (it == wide_.end()) it = wide_.emplace(key, TextWidth(key.data(), 0, short(len))).first;
        return it->second;
    }

private:
    // A port for records made while no port is current: measuring still needs the text state.
    static GrafPtr measuringPort() {
        // Made once on first need and then kept for the rest of the run.
        static GrafPtr port = CreateNewPort();
        return port;
    }
    // The record's port, else the current one, else the measuring port.
    static GrafPtr stylePort(const TERec& te) {
        if (te.inPort) return te.inPort;
        GrafPtr current = nullptr;
        GetPort(&current);
        return current ? current : measuringPort();
    }

    GrafPtr port_ = nullptr;
    q7n::qd::SavedPort saved_; // made from port_; the text state goes back on port_ before it
    short font_ = 0;
    Style face_ = 0;
    short size_ = 0;
    RGBColor fore_{};
    // The value -1 marks a byte not yet measured, so a true width of 0 is remembered like any
    // other.
    std::array<short, 256> ascii_ = [] {
        std::array<short, 256> a{};
        a.fill(-1);
        return a;
    }();
    std::map<std::string, short> wide_;
};

void measureLineHeight(TERec& te) {
    StyleScope scope(te);
    FontInfo fi{};
    GetFontInfo(&fi);
    te.fontAscent = fi.ascent;
    // At least 1, so that lines always advance downward even if the font reports no height.
    te.lineHeight = short(std::max(1, fi.ascent + fi.descent + fi.leading));
}

// Breaks the text into lines: at each Return, and before the word that would cross the
// destination's right edge (a word wider than the line breaks before the character that crosses).
void layOut(TERec& te) {
    // The height is measured in a scope of its own, which has ended before the one below begins.
    measureLineHeight(te);
    const char* s = textOf(te);
    const long n = te.teLength;
    // An empty or reversed rectangle counts as one pixel wide, so the text is still broken into
    // lines.
    const long width = std::max(1, te.destRect.right - te.destRect.left);
    StyleScope scope(te);
    te.lineStarts.assign(1, 0);
    long i = 0;
    while (i < n) {
        const long start = i;
        // w is the width so far, j the next character and breakAt the offset after the line's last
        // space, or -1 while there is none.
        long w = 0, breakAt = -1, j = i;
        for (;;) {
            if (j >= n) {
                i = n;
                break;
            }
            if (s[j] == kReturn) {
                // The Return belongs to the line it ends, so "ab\rcd" has its second line at 3.
                i = j + 1;
                break;
            }
            const long len = charLength(s, j, n);
            const long cw = scope.width(s, j, len);
            // The first character of a line is accepted even if it is too wide by itself. Without
            // the test on j the line would end where it began and the loop would never finish.
            if (w + cw > width && j > start) {
                // With characters 10 wide and a line of 60, "abcd abcd" crosses at offset 6. The
                // last space ended at 5, so the next line starts at 5 and the second word stays
                // whole.
                i = breakAt > start ? breakAt : j;
                break;
            }
            w += cw;
            j += len;
            // A plain byte comparison is enough, since the last byte of a longer UTF-8 character
            // is never a space.
            if (s[j - 1] == ' ') breakAt = j;
        }
        // The end of the text is left out here because it is added once below. A final Return
        // therefore opens no counted line: "ab\r" gives 0 and 3, which is one line.
        if (i < n) te.lineStarts.push_back(i);
    }
    // An empty text has no line: its one entry is both the start and the end.
    if (n > 0) te.lineStarts.push_back(n);
    te.nLines = short(std::min<std::size_t>(te.lineStarts.size() - 1, 32767));
}

// The line holding offset (the last line for the end of the text).
long lineOf(const TERec& te, long offset) {
    if (te.nLines <= 0) return 0;
    auto it = std::upper_bound(te.lineStarts.begin(), te.lineStarts.begin() + te.nLines, offset);
    long line = long(it - te.lineStarts.begin()) - 1;
    // An offset just after a Return that ends the text starts a new, empty line.
    if (offset == te.teLength && offset > 0 && textOf(te)[offset - 1] == kReturn) line = te.nLines;
    return std::max(0L, line);
}

// The end of a line's characters, without its Return.
long lineEnd(const TERec& te, long line) {
    // The empty line after a final Return has index nLines and no entry of its own; it ends at the
    // end of the text.
    if (line >= te.nLines) return te.teLength;
    long end = te.lineStarts[std::size_t(line) + 1];
    // For "ab\rcd" the first line runs up to 3, and leaving out its Return gives 2. A line broken
    // at a space keeps that space.
    if (end > te.lineStarts[std::size_t(line)] && textOf(te)[end - 1] == kReturn) --end;
    return end;
}

// Together with lineEnd this makes the empty line after a final Return start and end at teLength,
// so its width is 0.
long lineStart(const TERec& te, long line) {
    return line >= te.nLines ? te.teLength : te.lineStarts[std::size_t(line)];
}

// Adds the same single widths as layOut, so a position never disagrees with the line breaks. Both
// offsets must be on character boundaries.
long widthBetween(StyleScope& scope, const TERec& te, long from, long to) {
    const char* s = textOf(te);
    long w = 0;
    for (long i = from; i < to;) {
        const long len = charLength(s, i, te.teLength);
        w += scope.width(s, i, len);
        i += len;
    }
    return w;
}

long justifyOffset(StyleScope& scope, const TERec& te, long line) {
    if (te.just != teCenter && te.just != teFlushRight) return 0;
    // For a rectangle 200 wide and a line of 150 there are 50 free: a centred line moves right by
    // 25, a flush right one by 50.
    const long free = (te.destRect.right - te.destRect.left) -
                      widthBetween(scope, te, lineStart(te, line), lineEnd(te, line));
    return te.just == teCenter ? free / 2 : free;
}

// The local point of the caret before offset: h at the character's left, v at the line's top.
Point caretPoint(StyleScope& scope, const TERec& te, long offset) {
    // An offset where a long line was broken belongs to the lower line, so the caret shows at that
    // line's left and not at the end of the one above.
    const long line = lineOf(te, offset);
    const long h = te.destRect.left + justifyOffset(scope, te, line) +
                   widthBetween(scope, te, lineStart(te, line), std::min(offset, lineEnd(te, line)));
    const long v = te.destRect.top + line * te.lineHeight;
    // In a long or far scrolled text the sums can leave the range of a short; they are held at its
    // ends so that they don't wrap round into the view.
    return Point{short(std::clamp(v, -32768L, 32767L)), short(std::clamp(h, -32768L, 32767L))};
}

// Inverting twice restores the pixels, so the same call shows and hides the caret. Hiding only
// works while selStart, the layout and the destination are as they were when it was shown, so it
// has to come before a change to them.
void invertCaret(TERec& te) {
    StyleScope scope(te);
    const Point p = caretPoint(scope, te, te.selStart);
    Rect r{p.v, p.h, short(p.v + te.lineHeight), short(p.h + 1)};
    Rect shown{};
    if (SectRect(&r, &te.viewRect, &shown)) InvertRect(&shown);
}

void invertSelection(TERec& te) {
    if (te.selStart == te.selEnd) return;
    StyleScope scope(te);
    // The selection is inverted as one rectangle for each line it touches.
    const long first = lineOf(te, te.selStart), last = lineOf(te, te.selEnd);
    for (long line = first; line <= last; ++line) {
        // The first line begins at the selection's start, the later ones at their own start.
        const Point a = caretPoint(scope, te, std::max(te.selStart, lineStart(te, line)));
        const long right =
            te.selEnd > lineEnd(te, line) ? te.destRect.right : caretPoint(scope, te, te.selEnd).h;
        Rect r{a.v, a.h, short(a.v + te.lineHeight), short(std::clamp(right, -32768L, 32767L))};
        Rect shown{};
        if (SectRect(&r, &te.viewRect, &shown)) InvertRect(&shown);
    }
}

void setTextBytes(TERec& te, const std::string& text) {
    // This cap counts bytes, so callers must already have cut the text between characters.
    const long n = std::min<long>(long(text.size()), kTEMaxLength);
    SetHandleSize(te.hText, n);
    if (n > 0 && te.hText && *te.hText) std::memcpy(*te.hText, text.data(), std::size_t(n));
    te.teLength = te.hText ? GetHandleSize(te.hText) : 0;
}

// Replaces the selection with the bytes (as many whole characters as the limit leaves room for)
// and puts the caret after them.
void replaceSelection(TERec& te, const char* bytes, long n) {
    // The selected bytes will go, so they count as free: a full record with 10 bytes selected has
    // room for 10.
    const long room = kTEMaxLength - (te.teLength - (te.selEnd - te.selStart));
    // Null bytes stand for plain removal, which is how backspace and TEDelete use this function.
    // Bytes that don't fit are dropped silently.
    n = bytes ? wholeCharsWithin(bytes, std::max(0L, n), std::max(0L, room)) : 0;
    // The edit is made in a copy, because resizing the text handle may move its block.
    std::string text(textOf(te), std::size_t(te.teLength));
    text.replace(std::size_t(te.selStart), std::size_t(te.selEnd - te.selStart), bytes ? bytes : "",
                 std::size_t(n));
    setTextBytes(te, text);
    // Caret and anchor fall together behind the new bytes, so a later extending click starts from
    // there.
    te.selStart = te.selEnd = te.anchor = std::min(te.selStart + n, te.teLength);
    layOut(te);
}

// The nearest character boundary at or before offset.
long boundaryAtOrBefore(const TERec& te, long offset) {
    // Offsets outside the text are brought to its nearest end first.
    offset = std::clamp(offset, 0L, te.teLength);
    const char* s = textOf(te);
    // The walk begins at the start of the text, the one place sure to be a boundary. For a, C3,
    // A9, b and offset 2 it stops at 1, as the two-byte character would end at 3.
    long i = 0;
    while (i < offset) {
        const long len = charLength(s, i, te.teLength);
        if (i + len > offset) break;
        i += len;
    }
    return i;
}

// The private text scrap, one for all records, made empty on first use. Its length is the size of
// the handle, so there is no separate count to keep in step.
Handle& teScrap() {
    static Handle scrap = nullptr;
    if (!scrap) scrap = NewHandle(0);
    return scrap;
}

// The desk scrap, also shared by all records; code outside reaches it through q7n::scrap.
std::string& deskScrap() {
    static std::string text;
    return text;
}

// Declared ahead because the editing calls below use it, while its body comes after them.
void scrollIntoView(TEHandle h);

} // namespace

namespace q7n::scrap {
std::string text() {
    return deskScrap();
}
void setText(std::string_view text) {
    deskScrap().assign(text);
}
} // namespace q7n::scrap

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
    // Both rectangles are copied into the record, so the caller's need not live on.
    if (!destRect || !viewRect) return nullptr;
    auto block = std::make_unique<TEBlock>();
    TERec& te = block->rec;
    te.destRect = *destRect;
    te.viewRect = *viewRect;
    // The record keeps this port pointer and makes it current for each measurement and drawing, so
    // the port must outlive the record.
    GetPort(&te.inPort);
    // Without a current port the style falls back to font 0, plain face and size 12.
    te.style.tsFont = te.inPort ? te.inPort->txFont : 0;
    te.style.tsFace = te.inPort ? te.inPort->txFace : Style(0);
    te.style.tsSize = te.inPort && te.inPort->txSize > 0 ? te.inPort->txSize : 12;
    te.style.tsColor = RGBColor{0, 0, 0};
    te.hText = NewHandle(0);
    // The block is not in the table yet, so leaving here frees it and no handle to it gets out.
    if (!te.hText) return nullptr;
    layOut(te);
    // Moving the unique_ptr into the table leaves the block where it is, so this address stays
    // valid.
    TEHandle h = &block->master;
    teRecords().emplace(h, std::move(block));
    return h;
}

// A record has a single style, so a styled record is the same as a plain one.
TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect) {
    return TENew(destRect, viewRect);
}

void TEDispose(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    // The text handle has to go first: erasing the table entry destroys the record that holds it.
    DisposeHandle(te->hText);
    teRecords().erase(hTE);
}

void TESetText(const void* text, long length, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    const char* bytes = static_cast<const char*>(text);
    // A null text or a negative length gives an empty text.
    const long n = bytes ? wholeCharsWithin(bytes, std::max(0L, length), kTEMaxLength) : 0;
    setTextBytes(*te, std::string(bytes ? bytes : "", std::size_t(n)));
    te->selStart = te->selEnd = te->anchor = te->teLength;
    layOut(*te);
}

// Returns the record's own handle, not a copy. The caller must not dispose of it, and its size
// changes with the next edit.
CharsHandle TEGetText(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    return te ? te->hText : nullptr;
}

void TESetSelect(long selStart, long selEnd, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    const bool caret = te->active && te->caretShown;
    // The caret must be inverted away while selStart still says where it was drawn.
    if (caret) invertCaret(*te);
    te->caretShown = false;
    // The ends may come in either order and may lie outside the text: 9 and 2 select from 2 to 9.
    const long a = boundaryAtOrBefore(*te, std::min(selStart, selEnd));
    const long b = boundaryAtOrBefore(*te, std::max(selStart, selEnd));
    te->selStart = a;
    te->selEnd = b;
    // The anchor goes to the lower end, so an extending click afterwards keeps that end fixed.
    te->anchor = a;
    scrollIntoView(hTE);
}

void TEActivate(TEHandle hTE) {
    // Only sets the flag. The caret appears with the next TEIdle, and a selection is inverted by
    // the next TEUpdate.
    if (TEPtr te = liveRecord(hTE)) te->active = 1;
}

void TEDeactivate(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    if (te->caretShown) invertCaret(*te);
    te->caretShown = false;
    te->active = 0;
}

void TEKey(CharParameter key, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    // The shown caret is removed before any key moves it or changes the lines under it.
    if (te->caretShown) invertCaret(*te);
    te->caretShown = false;
    const char* s = textOf(*te);
    // Only the low byte of the key is used.
    const auto c = static_cast<unsigned char>(key & 0xFF);
    switch (c) {
    case 8: // backspace: the selection, or the character before the caret
        if (te->selStart == te->selEnd) {
            if (te->selStart == 0) return;
            // With nothing selected, the character before the caret is made the selection, so both
            // cases end in the same removal below.
            te->selStart = previousChar(s, te->selStart);
        }
        replaceSelection(*te, nullptr, 0);
        break;
    case 28: // left
        // With a selection, left only collapses it to its start; otherwise the caret goes back one
        // whole character and stays at 0 there.
        te->selStart = te->selEnd = te->anchor = te->selStart < te->selEnd ? te->selStart
                                                 : te->selStart > 0        ? previousChar(s, te->selStart)
                                                                           : 0;
        break;
    case 29: // right
        // The mirror of left: a selection collapses to its end, and a caret at the end of the text
        // stays.
        te->selStart = te->selEnd = te->anchor = te->selStart < te->selEnd ? te->selEnd
                                                 : te->selEnd < te->teLength
                                                     ? te->selEnd + charLength(s, te->selEnd, te->teLength)
                                                     : te->teLength;
        break;
    case 30:   // up
    case 31: { // down
        StyleScope scope(*te);
        Point p = caretPoint(scope, *te, te->selStart);
        p.v = short(p.v + (c == 30 ? -te->lineHeight : te->lineHeight) + te->lineHeight / 2);
        const long line = (p.v - te->destRect.top) / std::max<short>(1, te->lineHeight);
        // Up from the first line leaves the caret where it is. A line equal to nLines is let
        // through, because a final Return puts an empty line there.
        if (p.v < te->destRect.top || line > te->nLines) return;
        const long at = TEGetOffset(p, hTE);
        te->selStart = te->selEnd = te->anchor = at;
        break;
    }
    // Any other byte is stored as it comes, a Return included. A two-byte character can arrive as
    // two keys: the first byte counts as a character by itself until the second completes it.
    default: {
        const char ch = char(c);
        replaceSelection(*te, &ch, 1);
        break;
    }
    }
    scrollIntoView(hTE);
}

void TEInsert(const void* text, long length, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || !text || length <= 0) return;
    // Inserted before the selection, which stays where it was in the text.
    const long selLength = te->selEnd - te->selStart;
    // Collapsing the selection to its start keeps replaceSelection from removing the selected
    // text.
    te->selEnd = te->selStart;
    replaceSelection(*te, static_cast<const char*>(text), length);
    // The caret now stands after the new bytes, which is where the old selection begins. With 2 to
    // 5 selected and 3 bytes inserted, the selection becomes 5 to 8.
    te->selEnd = std::min(te->selStart + selLength, te->teLength);
}

void TEDelete(TEHandle hTE) {
    // Without a selection nothing is removed; unlike backspace it never takes the character before
    // the caret.
    if (TEPtr te = liveRecord(hTE); te && te->selStart < te->selEnd) replaceSelection(*te, nullptr, 0);
}

void TECopy(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || te->selStart == te->selEnd) return;
    const long n = te->selEnd - te->selStart;
    Handle& scrap = teScrap();
    SetHandleSize(scrap, n);
    // The bytes are copied only if the scrap really got the size asked for, so a failed resize
    // cannot lead to writing past it.
    if (scrap && *scrap && GetHandleSize(scrap) == n)
        std::memcpy(*scrap, textOf(*te) + te->selStart, std::size_t(n));
    // Passes the new text on to the desk scrap, so both hold the same bytes after a copy.
    TEToScrap();
}

void TECut(TEHandle hTE) {
    // The copy has to come first, as the removal leaves nothing selected. With an empty selection
    // neither step does anything.
    TECopy(hTE);
    TEDelete(hTE);
    scrollIntoView(hTE);
}

void TEPaste(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    // Reads the private scrap only. To paste text from the desk scrap, TEFromScrap must be called
    // before.
    Handle scrap = teScrap();
    const long n = GetHandleSize(scrap);
    // An empty scrap passes null, so the paste then just removes the selection.
    replaceSelection(*te, n > 0 ? *scrap : nullptr, n);
    scrollIntoView(hTE);
}

void TEStylePaste(TEHandle hTE) {
    // One style per record: the pasted text takes the record's style.
    TEPaste(hTE);
}

short TEGetOffset(Point pt, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    // Leaving for an empty text also makes it valid to look at the last byte below.
    if (!te || te->teLength == 0) return 0;
    StyleScope scope(*te);
    long line = (pt.v - te->destRect.top) / std::max<short>(1, te->lineHeight);
    // Any point above the text counts as the first line; the division alone would give a negative
    // line from one full line height upward.
    if (pt.v < te->destRect.top) line = 0;
    const bool trailingEmpty = textOf(*te)[te->teLength - 1] == kReturn;
    // After a final Return there is one more line to click on, the empty one with index nLines.
    const long lastLine = trailingEmpty ? te->nLines : te->nLines - 1;
    if (line > lastLine) return short(te->teLength);
    const char* s = textOf(*te);
    long x = te->destRect.left + justifyOffset(scope, *te, line);
    // The Return is left out, so a click to the right of a line ends up before its Return and not
    // on the next line.
    const long end = lineEnd(*te, line);
    long i = lineStart(*te, line);
    while (i < end) {
        const long len = charLength(s, i, te->teLength);
        const long w = scope.width(s, i, len);
        // The middle of a character decides: for one at 20 with a width of 8, a click at 23 goes
        // before it and one at 24 after it.
        if (pt.h < x + w / 2) break;
        x += w;
        i += len;
    }
    return short(i);
}

void TEClick(Point pt, Boolean fExtend, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    if (te->caretShown) invertCaret(*te);
    te->caretShown = false;
    const long at = TEGetOffset(pt, hTE);
    if (fExtend) {
        // The anchor itself doesn't move, so repeated extending clicks turn around it: with the
        // anchor at 4, a click at 9 selects 4 to 9 and then one at 1 selects 1 to 4.
        te->selStart = std::min(te->anchor, at);
        te->selEnd = std::max(te->anchor, at);
    } else {
        te->selStart = te->selEnd = te->anchor = at;
    }
}

void TEIdle(TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    // The caret blinks only in an active record with nothing selected.
    if (!te || !te->active || te->selStart != te->selEnd) return;
    const std::uint32_t now = q7n::time::ticks();
    if (te->caretShown && now - te->caretTicks < kCaretTicks) return;
    // A caretTicks of 0 means that the caret has never been shown, so the first call shows it
    // without waiting. The unsigned difference stays right when the tick count wraps round.
    if (!te->caretShown && te->caretTicks != 0 && now - te->caretTicks < kCaretTicks) return;
    invertCaret(*te);
    te->caretShown = !te->caretShown;
    // A real tick of 0 is stored as 1, since 0 is kept for the caret that was never shown.
    te->caretTicks = now == 0 ? 1 : now;
}

void TEUpdate(const Rect* rUpdate, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || !rUpdate) return;
    Rect area{};
    if (!SectRect(rUpdate, &te->viewRect, &area)) return;
    StyleScope scope(*te);
    // The scope above puts the old foreground colour back at the end.
    RGBForeColor(&te->style.tsColor);
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    // The clip keeps long lines and the highlight inside the part being updated, where a line
    // would otherwise draw past the view's edges.
    ClipRect(&area);
    const char* s = textOf(*te);
    for (long line = 0; line < te->nLines; ++line) {
        const long top = te->destRect.top + line * te->lineHeight;
        // Lines above the area are skipped, and since tops only increase, the first line below it
        // ends the loop.
        if (top + te->lineHeight <= area.top) continue;
        if (top >= area.bottom) break;
        const long start = lineStart(*te, line), end = lineEnd(*te, line);
        // Text is drawn from its baseline, which lies the font's ascent below the top of the line.
        MoveTo(short(te->destRect.left + justifyOffset(scope, *te, line)), short(top + te->fontAscent));
        if (end > start) DrawText(s, short(start), short(end - start));
    }
    if (te->active) {
        // The highlight comes after the text because it inverts what is already drawn. The area
        // should have been erased before the call, as inverting an old highlight again would
        // remove it.
        invertSelection(*te);
        if (te->caretShown) invertCaret(*te);
    }
    // Done while the scope still holds the record's port, so the clip goes back to the port it
    // came from.
    SetClip(savedClip);
    DisposeRgn(savedClip);
}

void TETextBox(const void* text, long length, const Rect* box, short just) {
    if (!box) return;
    // A temporary record with the box as both rectangles does the work. It is never made active,
    // so neither caret nor highlight is drawn.
    TEHandle h = TENew(box, box);
    if (!h) return;
    (*h)->just = just;
    TESetText(text, length, h);
    // TEUpdate doesn't erase, so the old contents of the box are cleared here.
    EraseRect(box);
    TEUpdate(box, h);
    TEDispose(h);
}

void TECalText(TEHandle hTE) {
    // Needed after a caller has changed the destination rectangle or the style in the record
    // directly, since line starts are computed only by a layout.
    if (TEPtr te = liveRecord(hTE)) layOut(*te);
}

void TEScroll(short dh, short dv, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || (dh == 0 && dv == 0)) return;
    // Only the destination moves, while the view stays. Its width is unchanged, so the line breaks
    // remain valid.
    OffsetRect(&te->destRect, dh, dv);
    // The scope makes the record's port the current one for the erase that follows.
    StyleScope scope(*te);
    EraseRect(&te->viewRect);
    TEUpdate(&te->viewRect, hTE);
}

void TEPinScroll(short dh, short dv, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return;
    // Never before the first line nor beyond the last one.
    const long textBottom = te->destRect.top + long(te->nLines) * te->lineHeight;
    // A positive dv moves the text down, at most until its top meets the top of the view.
    if (dv > 0) dv = short(std::min<long>(dv, std::max(0, te->viewRect.top - te->destRect.top)));
    // A negative dv moves it up until the last line meets the view's bottom. With 40 lines of 12
    // starting at 10 and a view from 10 to 110, the text ends at 490, so -32000 becomes -380. A
    // text shorter than the view gives 0.
    if (dv < 0) dv = short(std::max<long>(dv, -std::max(0L, textBottom - te->viewRect.bottom)));
    // Sideways the limits are the edges of the destination rectangle, not the widths of the lines.
    if (dh > 0) dh = short(std::min<long>(dh, std::max(0, te->viewRect.left - te->destRect.left)));
    if (dh < 0) dh = short(std::max<long>(dh, -std::max(0, te->destRect.right - te->viewRect.right)));
    TEScroll(dh, dv, hTE);
}

void TEAutoView(Boolean fAuto, TEHandle hTE) {
    // Only sets the flag; the view moves with the next call that brings the caret into view.
    if (TEPtr te = liveRecord(hTE)) te->autoView = fAuto != 0;
}

void TESelView(TEHandle hTE) {
    // Has no effect unless automatic view is on, because scrollIntoView checks that flag.
    scrollIntoView(hTE);
}

void TESetStyle(short mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || !newStyle) return;
    // The mode bits choose which fields are taken over; a size of zero or less is ignored even
    // when its bit is set.
    if (mode & doFont) te->style.tsFont = newStyle->tsFont;
    if (mode & doFace) te->style.tsFace = newStyle->tsFace;
    if ((mode & doSize) && newStyle->tsSize > 0) te->style.tsSize = newStyle->tsSize;
    if (mode & doColor) te->style.tsColor = newStyle->tsColor;
    // A new font, face or size changes the widths and the line height, so the old line starts no
    // longer hold.
    layOut(*te);
    if (fRedraw) {
        StyleScope scope(*te);
        EraseRect(&te->viewRect);
        TEUpdate(&te->viewRect, hTE);
    }
}

short TEFeatureFlag(short feature, short action, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te || feature < 0 || feature > 63) return 0;
    // The 1 is widened before the shift, because features go up to 63.
    const std::uint64_t bit = std::uint64_t(1) << feature;
    // Read before any change, so that the caller gets the former state. An action that is neither
    // set nor clear only reads.
    const short was = (te->features & bit) ? 1 : 0;
    if (action == teBitSet) te->features |= bit;
    if (action == teBitClear) te->features &= ~bit;
    return was;
}

long TEGetHeight(long endLine, long startLine, TEHandle hTE) {
    TEPtr te = liveRecord(hTE);
    if (!te) return 0;
    // An empty text counts as one line, so its height is one line height and not 0.
    const long last = std::max<long>(1, te->nLines);
    // Lines count from 1, both ends are included and the order is free: 1 and 3 give three lines.
    // Numbers outside the text are brought to its first or last line.
    const long a = std::clamp(std::min(startLine, endLine), 1L, last);
    const long b = std::clamp(std::max(startLine, endLine), 1L, last);
    return (b - a + 1) * te->lineHeight;
}

OSErr TEFromScrap() {
    const std::string& desk = deskScrap();
    // Returns before touching the text scrap, which keeps its old contents.
    if (desk.empty()) return noScrapErr;
    Handle& scrap = teScrap();
    // A desk text over the limit is cut between characters.
    const long n = wholeCharsWithin(desk.data(), long(desk.size()), kTEMaxLength);
    SetHandleSize(scrap, n);
    if (scrap && *scrap && GetHandleSize(scrap) == n) std::memcpy(*scrap, desk.data(), std::size_t(n));
    return noErr;
}

OSErr TEToScrap() {
    Handle scrap = teScrap();
    const long n = GetHandleSize(scrap);
    // The desk scrap gets its own copy, so later changes to the text scrap don't reach it. An
    // empty text scrap empties it.
    deskScrap().assign(n > 0 ? *scrap : "", std::size_t(n));
    return noErr;
}

long TEGetScrapLength() {
    return GetHandleSize(teScrap());
}

void TESetScrapLength(long length) {
    // Only shortens: a longer length would show bytes that were never copied.
    Handle& scrap = teScrap();
    // On a scrap of 4 bytes a request for 100 leaves 4, one for 2 keeps the first two, and a
    // negative one empties it.
    SetHandleSize(scrap, std::clamp(length, 0L, long(GetHandleSize(scrap))));
}

// Returns the shared handle itself, which later copies resize and refill, so the caller must not
// dispose of it.
Handle TEScrapHandle() {
    return teScrap();
}

namespace {
// With automatic view, scrolls the destination so that the caret's line is inside the view.
void scrollIntoView(TEHandle h) {
    TEPtr te = liveRecord(h);
    if (!te || !te->autoView) return;
    const long line = lineOf(*te, te->selStart);
    // The line may be the empty one after a final Return, whose top lies just below the counted
    // lines.
    const long top = te->destRect.top + line * te->lineHeight;
    long dv = 0;
    // A line above the view is brought to its top, one below it to its bottom. With a view from 10
    // to 110 and a line from 490 to 502, dv is -392 and the line then ends at 110.
    if (top < te->viewRect.top)
        dv = te->viewRect.top - top;
    else if (top + te->lineHeight > te->viewRect.bottom)
        dv = te->viewRect.bottom - (top + te->lineHeight);
    if (dv != 0) TEScroll(0, short(std::clamp(dv, -32768L, 32767L)), h);
}
} // namespace

// ---- The wrappers

void xTEActivate(TEHandle hTE) {
    // These calls pass their arguments on unchanged, so limits, null arguments and unknown handles
    // are dealt with in the functions above.
    TEActivate(hTE);
}
void xTEAutoView(Boolean fAuto, TEHandle hTE) {
    TEAutoView(fAuto, hTE);
}
void xTECalText(TEHandle hTE) {
    TECalText(hTE);
}
void xTEClick(Point pt, Boolean fExtend, TEHandle h) {
    TEClick(pt, fExtend, h);
}
void xTECut(TEHandle hTE) {
    TECut(hTE);
}
void xTECopy(TEHandle hTE) {
    TECopy(hTE);
}
void xTEDeactivate(TEHandle hTE) {
    TEDeactivate(hTE);
}
void xTEDispose(TEHandle hTE) {
    TEDispose(hTE);
}
short xTEFeatureFlag(short feature, short action, TEHandle hTE) {
    return TEFeatureFlag(feature, action, hTE);
}
OSErr xTEFromScrap() {
    return TEFromScrap();
}
long xTEGetHeight(long endLine, long startLine, TEHandle hTE) {
    return TEGetHeight(endLine, startLine, hTE);
}
long xTEGetScrapLength() {
    return TEGetScrapLength();
}
CharsHandle xTEGetText(TEHandle hTE) {
    return TEGetText(hTE);
}
void xTEIdle(TEHandle hTE) {
    TEIdle(hTE);
}
void xTEInsert(const void* text, long length, TEHandle hTE) {
    TEInsert(text, length, hTE);
}
void xTEKey(CharParameter key, TEHandle hTE) {
    TEKey(key, hTE);
}
TEHandle xTENew(const Rect* destRect, const Rect* viewRect) {
    return TENew(destRect, viewRect);
}
void xTEPinScroll(short dh, short dv, TEHandle hTE) {
    TEPinScroll(dh, dv, hTE);
}
Handle xTEScrapHandle() {
    return TEScrapHandle();
}
void xTESetScrapLength(long length) {
    TESetScrapLength(length);
}
void xTESetSelect(long selStart, long selEnd, TEHandle hTE) {
    TESetSelect(selStart, selEnd, hTE);
}
void xTESetStyle(short mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE) {
    TESetStyle(mode, newStyle, fRedraw, hTE);
}
void xTESetText(const void* text, long length, TEHandle hTE) {
    TESetText(text, length, hTE);
}
TEHandle xTEStyleNew(const Rect* destRect, const Rect* viewRect) {
    return TEStyleNew(destRect, viewRect);
}
void xTEStylePaste(TEHandle hTE) {
    TEStylePaste(hTE);
}
void xTETextBox(const void* text, long length, const Rect* box, short just) {
    TETextBox(text, length, box, just);
}
void xTEUpdate(const Rect* rUpdate, TEHandle hTE) {
    TEUpdate(rUpdate, hTE);
}
