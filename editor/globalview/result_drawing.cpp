// The global view's result drawing; see the header.
#include "editor/globalview/result_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/color/doal_uneven.h"
#include "editor/boardview/address_grid.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/preview_strip.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/hd_image.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "inspection/results/result_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::globalview {
namespace {

// Bit of viewMode that asks for the address grid. Draw2View draws the grid for it and
// drawResultView adds the address to a panel, while drawObjPoint masks it out before choosing
// marks.
constexpr UInt32 kGridMode = 0x4;
// Clears the grid bit, so a mode of 4 becomes 0 and marks NG objects like plain mode 0. A mode of
// 6 becomes 2, the history mode.
constexpr UInt32 kCandidateModeMask = 0xFFFB;
// Display mode 2 (history) marks only objects that were NG at least once.
constexpr UInt32 kHistoryOnly = 2;
// Compared with filterParam72, the word that markClass also matches against the extra classes.
constexpr short kMarkStyleTurnedSquare = 1;
constexpr short kKindPack = 14;
// Byte offset within OBJ, not an index. drawResultAll turns it into a word index of params336:
// (392 - 336) / 2 = 28.
constexpr std::size_t kPackMemberWord = 392;
constexpr UInt8 kVariationMarkBit = 0x08; // bit 3 of +263
constexpr std::size_t kCommentNumberBit = 0x8;
constexpr short kBlankPanelLevel = 128;
constexpr short kStripHeight = 16;
constexpr short kBadMarkGrow = 3;
constexpr short kPointingGrow = 8;
constexpr short kHighlightCorner = 16;
constexpr float kOneObjectOpacity = 0.3333333f;
// An angle in radians equal to 45 degrees, which stands the square mark on its corner.
constexpr double kQuarterTurn = 0.7853982;

struct Ink {
    CGFloat r, g, b, a;
};
// Inks are red, green, blue and alpha from 0 to 1, as Core Graphics takes them.
constexpr Ink kBlackInk{0, 0, 0, 1};
constexpr Ink kClass3{1.0f, 0.25f, 0.25f, 1};
constexpr Ink kClass2{1.0f, 0.5f, 0.5f, 1};
constexpr Ink kMagenta{1, 0, 1, 1};
constexpr Ink kYellow{1, 1, 0, 1};
constexpr Ink kPink{1, 0.5f, 0.5f, 1};
constexpr Ink kWhiteInk{1, 1, 1, 1};
constexpr Ink kClearInk{0, 0, 0, 0};

// Scales 16-bit QuickDraw components to fractions; 0x8000 becomes 0.5. The ink is opaque.
Ink inkOf(const RGBColor& c) {
    return Ink{CGFloat(c.red / 65536.0), CGFloat(c.green / 65536.0), CGFloat(c.blue / 65536.0), 1};
}

// Passes a pixel map where a bit map is expected, the usual QuickDraw cast for copying. The
// pointer comes from dereferencing a handle, so fetch it at the call and do not keep it.
const BitMap* pixelsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

Rect worldBounds(GWorldPtr w) {
    Rect r{};
    GetPortBounds(w, &r);
    return r;
}

short worldDepth(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).pixelSize;
}

long spanH(const Rect& r) {
    return long(r.right) - r.left;
}
long spanV(const Rect& r) {
    return long(r.bottom) - r.top;
}

// A context over a world's pixels, released on every way out.
class WorldContext {
public:
    // A null world gives a null context, and creation may fail as well, so test get() before
    // drawing. Let the object go out of scope before the world is disposed.
    explicit WorldContext(GWorldPtr w) : c_(w ? qd::contextForToolboxPort(w) : nullptr) {}
    ~WorldContext() {
        if (c_) CGContextRelease(c_);
    }
    // Copying is forbidden because two owners would release the same context twice.
    WorldContext(const WorldContext&) = delete;
    WorldContext& operator=(const WorldContext&) = delete;
    CGContextRef get() const { return c_; }

private:
    CGContextRef c_;
};

// A graphics state saved for a step and restored after it.
class SavedState {
public:
    explicit SavedState(CGContextRef c) : c_(c) {
        if (c_) CGContextSaveGState(c_);
    }
    ~SavedState() {
        if (c_) CGContextRestoreGState(c_);
    }
    // A copy would restore the graphics state a second time and unbalance the context's state
    // stack.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    CGContextRef c_;
};

cg::TextStyle textStyle(bool bold, CGFloat size, const Ink& ink) {
    cg::TextStyle s;
    s.bold = bold;
    s.size = size;
    s.rgba[0] = ink.r;
    s.rgba[1] = ink.g;
    s.rgba[2] = ink.b;
    s.rgba[3] = ink.a;
    return s;
}

void setStrokeInk(CGContextRef c, const Ink& ink) {
    CGContextSetRGBStrokeColor(c, ink.r, ink.g, ink.b, ink.a);
}
void setFillInk(CGContextRef c, const Ink& ink) {
    CGContextSetRGBFillColor(c, ink.r, ink.g, ink.b, ink.a);
}

double canvasHeight(const GlobalViewCanvas& canvas) {
    return double(spanV(canvas.pictureRect));
}

// The mark class of a copy (0 no mark, 1 of interest, 2 and 3 the extra classes).
int markClass(OBJ** o, UInt32 mode, UInt32 extra) {
    const OBJ& obj = **o;
    const bool hidden = (obj.flags & kObjFlagHidden) || (obj.flagBytes262[1] & kVariationMarkBit);
    int c = 0;
    if ((extra & kGlobalExtraFlag25) && (obj.flags & kObjFlagGlobalExtra))
        c = (obj.filterParam72 == kGlobalMarkFlag25 && !hidden) ? 2 : 0;
    if ((extra & kGlobalExtraRunWord) && obj.runWord264 != 0 && obj.filterParam72 == kGlobalMarkRunWord &&
        !hidden)
        c = 3;
    if (!hidden && (mode != 0 || (obj.flags & kObjFlagNG))) c = 1;
    return c;
}

// The eight information texts as their labels read.
std::string labelText(int j, const char* text) {
    switch (j) {
    case 1:
        return std::string("(") + text + ")";
    case 2:
        return std::string(text) + "%";
    case 3:
        return std::string(text) + "ppm";
    default:
        return text;
    }
}

// Draws the texts selected by the low eight bits of labelWord to the right of the mark, each on a
// white box. labelsDrawn is set to true when something is drawn and is not reset here.
void drawLabels(CGContextRef c, double H, OBJ** o, const Rect& mark, UInt32 labelWord, const Ink& ink,
                bool* labelsDrawn) {
    if ((labelWord & 0xFF) == 0) return;
    char buffers[8][kObjInfoTextSize] = {};
    char* texts[8];
    // getObjInfo fills eight separate buffers through this pointer array. They start zeroed, so a
    // text left unwritten reads as empty and is skipped below.
    for (int j = 0; j < 8; ++j) texts[j] = buffers[j];
    getObjInfo(o, texts);
    const cg::TextStyle style = textStyle(false, 9, ink);
    int k = 0;
    for (int j = 0; j < 8; ++j) {
        // Bit j selects text j. With labelWord 5, texts 0 and 2 are candidates, and an empty one
        // takes up no row.
        if ((labelWord & (1u << j)) == 0 || texts[j][0] == 0) continue;
        const std::string text = labelText(j, texts[j]);
        const CGSize size = cg::measureText(text, style);
        const long lineHeight = long(size.height);
        // Each box has the mark's own height and moves down one text line per drawn label. With a
        // mark from 40 to 50 and a line height of 11, the second box spans 51 to 61. Here k counts
        // drawn labels, not j, so skipped texts leave no gap.
        Rect box{short(mark.top + k * lineHeight), short(mark.right + 1), short(mark.bottom + k * lineHeight),
                 short(mark.right + 1 + long(size.width) + 2)};
        setFillInk(c, kWhiteInk);
        CGContextFillRect(c, contextRect(box, H));
        cg::drawText(c, text, CGPoint{CGFloat(box.left), CGFloat(flippedY(box.bottom, H) + 2)}, style);
        *labelsDrawn = true;
        ++k;
    }
}

// Strokes with the colour already set on the context. The line width of 2 stays in force
// afterwards, and strokeBadMark relies on it.
void strokeMark(CGContextRef c, double H, const Rect& mark, short style) {
    CGContextSetLineWidth(c, 2);
    if (style == kMarkStyleTurnedSquare) {
        Rect r = mark;
        r.right = short(r.right - 1);
        r.bottom = short(r.bottom - 1);
        const CGRect box = contextRect(r, H);
        const CGFloat cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
        // The rotation has to be undone before the next mark, so the state is saved here and
        // restored when the function returns.
        SavedState turned(c);
        // Core Graphics rotates about the origin. Moving the origin to the box's centre, turning
        // and moving back turns the square in place.
        CGContextTranslateCTM(c, cx, cy);
        CGContextRotateCTM(c, CGFloat(kQuarterTurn));
        CGContextTranslateCTM(c, -cx, -cy);
        CGContextStrokeRect(c, box);
        return;
    }
    CGContextStrokeEllipseInRect(c, contextRect(mark, H));
}

// Draws two crossing diagonals, three pixels larger than the mark on every side, with a caption
// below. Colour and line width are those left by the preceding strokeMark, so call it after that.
void strokeBadMark(CGContextRef c, double H, const Rect& mark, short kind, const Ink& labelInk,
                   bool* labelsDrawn) {
    Rect r = mark;
    InsetRect(&r, -kBadMarkGrow, -kBadMarkGrow);
    const CGRect box = contextRect(r, H);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, box.origin.x, box.origin.y);
    CGContextAddLineToPoint(c, box.origin.x + box.size.width, box.origin.y + box.size.height);
    CGContextMoveToPoint(c, box.origin.x, box.origin.y + box.size.height);
    CGContextAddLineToPoint(c, box.origin.x + box.size.width, box.origin.y);
    CGContextStrokePath(c);
    const char* text = kind == kKindLBADM ? "Bad local" : "Bad block";
    cg::drawText(c, text, CGPoint{CGFloat(r.left - 12), CGFloat(flippedY(r.bottom + 10, H))},
                 textStyle(false, 9, labelInk));
    *labelsDrawn = true;
}

// The blink rectangle occupies the four 16-bit words after the phase word in kindWords144. It is
// copied as bytes because the field is an array of words, not a Rect.
Rect blinkRectOf(OBJ** o) {
    Rect r{};
    std::memcpy(&r, &(**o).kindWords144[1], sizeof r);
    return r;
}
void setBlinkRect(OBJ** o, const Rect& r) {
    std::memcpy(&(**o).kindWords144[1], &r, sizeof r);
}
// Blink state of an object: 0 is not blinking, 1 is lit and 2 is dark. drawObjPoint sets 0 or 1
// for objects with a non-zero ngStopState, and doBlinkingGVRect swaps 1 and 2.
SInt16& blinkPhase(OBJ** o) {
    return (**o).kindWords144[0];
}

// The zoomed picture re-read from the high-resolution file; false when the file was made for
// another frame shape, whose picture would not line up with the marks.
bool readHighResolution(GlobalViewCanvas& canvas, GWorldPtr side, const Rect& source) {
    LongRect file{};
    // Having no high-resolution file is not a mismatch: the picture already copied from the side's
    // world stays and the marks still fit it.
    if (!HasBigGVWD(&file)) return true;
    const Rect bounds = worldBounds(side);
    const double fw = double(file.right - file.left), fh = double(file.bottom - file.top);
    const double ww = double(spanH(bounds)), wh = double(spanV(bounds));
    const double fileRatio = fh != 0 ? fw / fh : 0, worldRatio = wh != 0 ? ww / wh : 0;
    if (fileRatio != 0 && worldRatio != 0 && std::fabs(fileRatio - worldRatio) > kFrameRatioTolerance)
        return false;
    if (ww == 0 || wh == 0) return true;
    // Maps the zoom from world pixels to file pixels. If the file is 8000 wide and the world 1000,
    // sx is 8, and a source edge 100 pixels from the world's left lies 800 from the file's left.
    const double sx = fw / ww, sy = fh / wh;
    const LongRect src{SInt32(file.top + (source.top - bounds.top) * sy),
                       SInt32(file.left + (source.left - bounds.left) * sx),
                       SInt32(file.top + (source.bottom - bounds.top) * sy),
                       SInt32(file.left + (source.right - bounds.left) * sx)};
    ReadHDImage(canvas.pictureWorld, canvas.pictureRect, src);
    return true;
}

void writeFrameSizeMessage(GWorldPtr world) {
    WorldContext c(world);
    if (!c.get()) return;
    const Rect b = worldBounds(world);
    cg::drawText(c.get(), kFrameSizeMessage, CGPoint{10, CGFloat(b.bottom - 12)},
                 textStyle(false, 14, Ink{1, 0, 0, 1}));
}

// Reuses the world only if it is 32 bits deep and has exactly the picture's bounds; otherwise it
// is disposed and made anew. On failure the canvas holds null, so no stale pointer remains.
bool ensurePictureWorld(GlobalViewCanvas& canvas) {
    GWorldPtr& w = canvas.pictureWorld;
    if (w != nullptr) {
        const Rect b = worldBounds(w);
        if (worldDepth(w) == 32 && EqualRect(&b, &canvas.pictureRect)) return true;
        DisposeGWorld(w);
        w = nullptr;
    }
    if (EmptyRect(&canvas.pictureRect)) return false;
    if (NewGWorld(&w, 32, &canvas.pictureRect, nullptr, nullptr, 0) != noErr) w = nullptr;
    return w != nullptr;
}

// The object's NG picture as a picture the preview can draw: decoded when stored compressed.
PicHandle ngPictureOf(OBJ** o, bool* decoded) {
    *decoded = false;
    PicHandle stored = reinterpret_cast<PicHandle>(obj::errPic(o));
    if (stored == nullptr) return nullptr;
    // A successful decode yields a separate handle, which the caller must dispose of; decoded
    // tells it so. The stored handle still belongs to the object and must not be disposed of.
    if (PicHandle d = GetErrPic(stored)) {
        *decoded = true;
        return d;
    }
    return stored;
}

void previewInto(OBJ** o, GWorldPtr target, const Rect& half) {
    Rect out{};
    boardview::preViewPic2(o, 0, half, &out, 0, -1, target);
    // Mirrors a copy of the rectangle, so that the caller's half stays as it was even if the call
    // changes its argument.
    Rect flipped = half;
    mirrorGVPopUpPic(target, &flipped);
}

// Writes pixel memory directly at four bytes per pixel, so the world must be 32 bits deep; the
// caller checks this. Clipping to the world's bounds first keeps the writes inside the buffer.
void fillMidGrey(GWorldPtr world, const Rect& r) {
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect cut{};
    const Rect b = worldBounds(world);
    if (!SectRect(&r, &b, &cut)) return;
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (long v = cut.top; v < cut.bottom; ++v)
        std::memset(base + (v - b.top) * rowBytes + (cut.left - b.left) * 4, kBlankPanelLevel,
                    std::size_t(spanH(cut)) * 4);
}

// Uses the numbered inspection comment when the preference bit is set and the object has a
// non-zero number, and otherwise the object's own comment.
std::string commentOf(OBJ** o) {
    const UInt8 number = (**o).useKind;
    if ((UInt32(prefs::read<SInt32>(kPrefCommentChoice)) & kCommentNumberBit) && number != 0)
        return inspection::resultHooks().GetInspectCommnet(short(number));
    char text[64] = {};
    getObjComment(o, text);
    return text;
}

} // namespace

// Turns a QuickDraw rectangle, with y growing downwards, into a context rectangle, whose origin is
// the lower left corner. Width and height are one less than the spans: a rectangle from 10 to 20
// becomes 9 wide.
CGRect contextRect(const Rect& r, double H) {
    return CGRect{{CGFloat(r.left), CGFloat(flippedY(r.bottom, H))},
                  {CGFloat(spanH(r) - 1), CGFloat(spanV(r) - 1)}};
}

void drawString(TextPen& pen, const char* text) {
    if (pen.context == nullptr || text == nullptr || text[0] == 0) return;
    const cg::TextStyle style = textStyle(true, 10, kBlackInk);
    cg::drawText(pen.context, text, pen.at, style);
    // Moves the pen past the text, so successive calls continue on one line. This is how address,
    // key and comment follow each other in a panel.
    pen.at.x += cg::measureText(text, style).width;
    CGContextFlush(pen.context);
}

// Computes the mark once and keeps it in viewRect, with inspected set to 1 to show that it is
// valid. While the flag is 1 the zoom argument has no effect, so inspected must be cleared
// whenever zoom or position changes.
Rect globalMark(OBJ** copy, const GlobalView& v, const PictureZoom& zoom) {
    if ((**copy).inspected == 1) return (**copy).viewRect;
    const Rect r = globalMarkRect(v, copy, zoom);
    (**copy).viewRect = r;
    (**copy).inspected = 1;
    return r;
}

// Walks the side's object list and draws mark, labels and bad-block cross for each object that
// qualifies. The result counts the objects with a mark class that were visited, including those
// then skipped as outside the zoomed view or without NG history.
long drawObjPoint(GlobalViewCanvas& canvas, const Rect& r0, UInt32 mode, bool stopOnClick) {
    const GlobalView* v = getNowGVPtr();
    WorldContext context(canvas.pictureWorld);
    CGContextRef c = context.get();
    if (v == nullptr || c == nullptr) return 0;
    auto& input = input::inputState();
    // Remembers a button already held on entry, so that only a press made during drawing stops the
    // loop. A stopped run returns a partial count.
    const bool downAtStart = input.button();
    const double H = canvasHeight(canvas);
    CGContextSetLineWidth(c, 1);
    setStrokeInk(c, kBlackInk);
    CGContextStrokeRect(c, contextRect(r0, H));
    const UInt32 modeNoGrid = mode & kCandidateModeMask;
    const UInt32 extra = UInt32(prefs::read<SInt32>(kPrefGlobalExtraCandidates));
    const bool confirmedYellow = prefs::read<SInt32>(kPrefConfirmedYellow) != 0;
    const UInt32 labelWord = v->labelFlags & 0xFF;
    const RGBColor ngColour = boardview::getFrameColor(1), goodColour = boardview::getFrameColor(0);
    long count = 0;
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
        if (stopOnClick && !downAtStart && input.button()) break;
        // Clears the previous blink state first. An object skipped further down then does not go
        // on blinking at an old rectangle.
        if ((**o).ngStopState != 0) blinkPhase(o) = 0;
        const int cls = markClass(o, modeNoGrid, extra);
        if (cls == 0) continue;
        const Rect mark = globalMark(o, *v, canvas.zoom);
        const bool ng = ((**o).flags & kObjFlagNG) != 0;
        const Ink labelInk = inkOf(ng ? ngColour : goodColour);
        ++count;
        if (canvas.zoom.zoomed() && !RectInRect(&mark, &r0)) continue;
        const UInt32 ngTotal = getTtlNgs(o);
        if (modeNoGrid == kHistoryOnly && ngTotal == 0) continue;
        drawLabels(c, H, o, mark, labelWord, labelInk, &canvas.labelsDrawn);
        // Later lines win: the frame colour, then the class inks, then magenta for objects that
        // are good now but were NG before, and finally yellow for NG objects with a non-zero
        // refCon when the preference is on. Labels keep the frame colour.
        Ink ink = labelInk;
        if (cls == 3) ink = kClass3;
        if (cls == 2) ink = kClass2;
        if (modeNoGrid != 0 && ngTotal != 0 && !ng) ink = kMagenta;
        if (ng && (**o).refCon != 0 && confirmedYellow) ink = kYellow;
        setStrokeInk(c, ink);
        strokeMark(c, H, mark, (**o).filterParam72);
        const short kind = (**o).kind;
        if (cls == 1 && (kind == kKindBADM || kind == kKindLBADM || kind == kKindB_NB))
            strokeBadMark(c, H, mark, kind, labelInk, &canvas.labelsDrawn);
        if ((**o).ngStopState != 0) {
            blinkPhase(o) = 1;
            setBlinkRect(o, mark);
        }
    }
    // The marks drew through the context: the port's own colours were never changed.
    return count;
}

// Draws one panel: the NG picture in the left half, the object's own pictures in the right half,
// and text starting at the middle. The port that was current is restored on return.
void drawResultView(OBJ** object, GWorldPtr target, const Rect& r, UInt32 viewMode) {
    if (object == nullptr || target == nullptr) return;
    const qd::SavedGWorld into(target);
    const RGBColor background{0xDE00, 0xDE00, 0xDE00};
    RGBBackColor(&background);
    EraseRect(&r);
    TextSize(12);
    const short centre = short((r.left + r.right) / 2);
    previewInto(object, target, Rect{r.top, centre, short(r.bottom - kStripHeight), r.right});

    // The NG picture stands in for the object's own pictures while it is drawn.
    {
        SetGWorld(target, nullptr);
        bool decoded = false;
        PicHandle ng = ngPictureOf(object, &decoded);
        // The preview takes its picture from the object, so the NG picture is lent to slot 0 and
        // the count set to match. Slot and count are put back right after, and nothing may leave
        // this block in between. Without any slot the left half stays blank.
        const SInt16 ownCount = (**object).picNum;
        const UInt32 ownFirst = obj::picSlotCapacity(object) > 0 ? obj::picSlotId(object, 0) : 0;
        if (obj::picSlotCapacity(object) > 0) {
            obj::setPicSlot(object, 0, ng);
            (**object).picNum = ng ? 1 : 0;
            previewInto(object, target, Rect{r.top, r.left, short(r.bottom - kStripHeight), centre});
            obj::setPicSlotId(object, 0, ownFirst);
            (**object).picNum = ownCount;
        }
        // Comes after slot 0 has been restored, so the object does not refer to a disposed handle.
        if (decoded) DisposeHandle(reinterpret_cast<Handle>(ng));
    }
    SetGWorld(target, nullptr);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    FrameRect(&r);

    WorldContext context(target);
    const double H = double(spanV(worldBounds(target)));
    TextPen pen{context.get(), {0, 0}};
    // Tests the object's own count, already restored above. The grey fill covers the whole panel,
    // including anything drawn in the left half.
    if ((**object).picNum == 0) {
        if (worldDepth(target) == 32) fillMidGrey(target, r);
        const char* none = "No picture";
        const cg::TextStyle style = textStyle(true, 10, kBlackInk);
        const CGSize size = cg::measureText(none, style);
        pen.at = CGPoint{CGFloat((r.left + r.right) / 2.0 - size.width / 2),
                         CGFloat(flippedY((r.top + r.bottom) / 2.0, H) - size.height / 4)};
        drawString(pen, none);
    }
    pen.at = CGPoint{CGFloat(centre + 2), CGFloat(flippedY(r.bottom - kStripHeight, H) + 2)};
    if ((UInt32(prefs::read<SInt32>(kPrefPanelAddress)) & 1) || (viewMode & kGridMode)) {
        char address[16] = {};
        getAddressGridStr(object, address);
        drawString(pen, address);
    }
    if (prefs::read<SInt32>(kPrefShowKey) != 0) {
        char key[32];
        // Shows the high byte of ngCode: 0x1203 gives KEY 18.
        std::snprintf(key, sizeof key, " KEY %d", int((UInt16((**object).ngCode) >> 8) & 0xFF));
        drawString(pen, key);
    }
    if (prefs::read<SInt32>(kPrefShowComment) != 0) {
        const std::string comment = commentOf(object);
        if (!comment.empty()) drawString(pen, (" " + comment).c_str());
    }
}

// Places a small result panel beside each NG object that has an NG picture and whose mark passes
// the clip test. Draw2View calls it after the marks, so panels lie over them.
void drawResultAll(GlobalViewCanvas& canvas, GWorldPtr, const Rect& clip) {
    if (prefs::read<SInt32>(kPrefAllPanels) == 0 || canvas.pictureWorld == nullptr) return;
    const GlobalView* v = getNowGVPtr();
    if (v == nullptr) return;
    const Rect port = EmptyRect(&canvas.port) ? canvas.pictureRect : canvas.port;
    // Turns a percentage into a 16-bit blend weight, clamped first so that it fits: 50 gives 32767
    // and 100 gives 65535.
    const auto level = static_cast<unsigned short>(
        std::clamp<SInt32>(prefs::read<SInt32>(kPrefAllPanelsBlend), 0, 100) * 65535L / 100);
    const Rect frame{0, 0, kNGPicturePanelHeight, kNGPicturePanelWidth};
    for (OBJ** o = getGlobaHeadObj(); o != nullptr; o = obj::next(o)) {
        if (((**o).flags & kObjFlagNG) == 0 || (**o).errPic == 0) continue;
        if ((**o).kind == kKindPack && (**o).params336[(kPackMemberWord - 336) / 2] != 0) continue;
        const Rect mark = globalMark(o, *v, canvas.zoom);
        if (!RectInRect(&mark, &clip)) continue;
        // The panel hangs below the mark, aligned with its left edge, and is shifted left if it
        // passes the port's right edge. If it passes the bottom it moves up by its own height plus
        // the mark's, which puts its lower edge at the mark's top.
        Rect placed{mark.bottom, mark.left, short(mark.bottom + kNGPicturePanelHeight),
                    short(mark.left + kNGPicturePanelWidth)};
        if (placed.right > port.right) OffsetRect(&placed, short(port.right - placed.right), 0);
        if (placed.bottom > clip.bottom)
            OffsetRect(&placed, 0, short(-(kNGPicturePanelHeight + spanV(mark))));
        GWorldPtr panel = nullptr;
        if (NewGWorld(&panel, 32, &frame, nullptr, nullptr, 0) != noErr || panel == nullptr) continue;
        drawResultView(o, panel, frame, canvas.viewMode);
        {
            const qd::SavedGWorld into(canvas.pictureWorld);
            const RGBColor blendColour{level, level, level};
            // OpColor belongs to the current port, so it is set after switching to the picture
            // world and before the blend copy that uses it.
            OpColor(&blendColour);
            QDCopyBits(pixelsOf(panel), pixelsOf(canvas.pictureWorld), &frame, &placed, blend, nullptr);
        }
        DisposeGWorld(panel);
    }
}

// Builds the picture in layers: side image, high-resolution detail, marks, panels, grid and a
// pending NG picture. The order decides what covers what, and the image is made last so that it
// holds them all. If it returns early, a pending NG picture stays pending.
DrawnView Draw2View(GlobalViewCanvas& canvas) {
    DrawnView out;
    GWorldPtr side = getGVGWorldPtr();
    GlobalView* v = getNowGVPtr();
    if (side == nullptr || v == nullptr || !ensurePictureWorld(canvas)) return out;
    canvas.mirrorFlags = getMirrorGVFlag(v);
    const bool zoomed = canvas.zoom.zoomed();
    const Rect sideBounds = worldBounds(side);

    Rect source = zoomed ? canvas.zoom.rect : canvas.pictureRect;
    Rect target = canvas.pictureRect;
    // Takes the same height off the source's bottom and the target's top. The picture moves down
    // by kGlobalMirrorDrop without being scaled.
    if (!zoomed && (canvas.mirrorFlags & 1)) {
        source.bottom = short(source.bottom - kGlobalMirrorDrop);
        target.top = short(target.top + kGlobalMirrorDrop);
    }
    // A zoom kept from another picture must not reach past this one.
    if (zoomed && !SectRect(&source, &sideBounds, &source)) source = sideBounds;
    {
        const qd::SavedGWorld into(canvas.pictureWorld);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBBackColor(&white);
        EraseRect(&canvas.pictureRect);
        QDCopyBits(pixelsOf(side), pixelsOf(canvas.pictureWorld), &source, &target, srcCopy, nullptr);
    }
    if (zoomed && canvas.mirrorFlags == 0 && !readHighResolution(canvas, side, source)) {
        out.frameSizeDiffers = true;
        writeFrameSizeMessage(canvas.pictureWorld);
    }
    out.buttonsShown = !zoomed;

    // With a file of another shape the marks would sit in the wrong place, so the message replaces
    // marks and panels.
    if (!out.frameSizeDiffers) {
        // The count decides about the panels: they are drawn only while it is below the
        // preference. With a limit of 5, four marks get panels and five do not.
        out.marks = drawObjPoint(canvas, canvas.pictureRect, canvas.viewMode, canvas.stopOnClick);
        if (out.marks < prefs::read<SInt32>(kPrefAllPanelsBelow))
            drawResultAll(canvas, canvas.ngPicWorld, canvas.pictureRect);
    }
    if (!zoomed && (canvas.viewMode & kGridMode)) {
        const qd::SavedGWorld into(canvas.pictureWorld);
        drawGlobalViewGrid(v, kGlobalMirrorDrop);
    }
    if (canvas.ngPicPending && canvas.ngPicWorld != nullptr) {
        const qd::SavedGWorld into(canvas.pictureWorld);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        // White gives the source full weight if ngPicMode is a blend, whatever weight the panels
        // left in this port.
        OpColor(&white);
        QDCopyBits(pixelsOf(canvas.ngPicWorld), pixelsOf(canvas.pictureWorld), &canvas.ngPicFrame,
                   &canvas.ngPicRect, canvas.ngPicMode, nullptr);
    }
    // The NG picture is a one-time overlay and has to be requested again for the next drawing.
    canvas.ngPicPending = false;
    out.image = GWorld2CGImageRef(canvas.pictureWorld, &canvas.pictureRect);
    out.drawn = out.image != nullptr;
    return out;
}

// Advances the blinking by one step per call, using the phases and rectangles that drawObjPoint
// stored. The call rate therefore sets the blink rate.
void doBlinkingGVRect(CGContextRef context, const GlobalViewCanvas& canvas, double H) {
    if (context == nullptr || canvas.blinkList == nullptr || canvas.pastIndex != 0) return;
    // The handle is a packed array of 32-bit object ids. An id may no longer resolve to an object,
    // which the check in the loop handles.
    const long n = GetHandleSize(canvas.blinkList) / long(sizeof(UInt32));
    for (long i = 0; i < n; ++i) {
        UInt32 id = 0;
        std::memcpy(&id, *canvas.blinkList + i * long(sizeof id), sizeof id);
        OBJ** o = obj::fromId<OBJ>(id);
        if (o == nullptr || *o == nullptr || blinkPhase(o) == 0) continue;
        Rect r = blinkRectOf(o);
        InsetRect(&r, 2, 2);
        const SInt16 phase = blinkPhase(o);
        // The clear ink of phase 2 adds nothing under normal compositing, so the dark step shows
        // what the context already holds.
        setFillInk(context, phase == 1   ? (((**o).ngStopState & 1) ? kYellow : kPink)
                            : phase == 2 ? kClearInk
                                         : kWhiteInk);
        if (RectInRect(&r, &canvas.pictureRect) && !RectInRect(&r, &canvas.ngPicRect))
            CGContextFillEllipseInRect(context, contextRect(r, H));
        // The phase changes even if the ellipse was not filled, so objects under the NG picture
        // keep step with the others.
        if (phase == 1)
            blinkPhase(o) = 2;
        else if (phase == 2)
            blinkPhase(o) = 1;
    }
}

// Creates the world at the first call that finds a usable tvRect and keeps it for later calls. An
// empty rectangle or a failed allocation returns null, and the next call tries again.
GWorldPtr kokoDesuWorld() {
    static GWorldPtr world = nullptr;
    if (world == nullptr) {
        const Rect bounds = ::tvRect;
        if (EmptyRect(&bounds)) return nullptr;
        if (NewGWorld(&world, gWorld32 ? 32 : 16, &bounds, nullptr, nullptr, 0) != noErr) world = nullptr;
    }
    return world;
}

// Copies the board image afresh before painting the highlight, which removes the previous
// highlight. Composing off screen and then copying to the window avoids showing the steps in
// between.
void konoObjectDesuDraw(Rect r, short angle, float opacity) {
    GWorldPtr koko = kokoDesuWorld();
    GWorldPtr board = gWorld32 ? gWorld32 : gWorld;
    if (koko == nullptr || board == nullptr) return;
    const Rect view = worldBounds(koko);
    QDCopyBits(pixelsOf(board), pixelsOf(koko), &tvRect2, &view, srcCopy, nullptr);
    Rect area = view;
    InsetRect(&area, 1, 1);
    PaintWorld_RoundRect(koko, area, r, float(angle), kHighlightCorner, opacity);
    gWorld2gMainWin(koko);
}

// Points at an object by pulsing a highlight for the given number of ticks, blocking the caller
// meanwhile. Returns 1 if the mouse moved, and 0 if the time ran out or there was nothing to show.
short konoObjectDesu(OBJ** object, long ticks) {
    if (object == nullptr) return 0;
    for (int i = 0; i < 4; ++i) doSGIdleIdle();
    Rect frame = (**object).viewRect;
    // Tested before growing, because an empty rectangle enlarged by eight pixels on each side
    // would no longer be empty.
    if (EmptyRect(&frame)) return 0;
    InsetRect(&frame, -kPointingGrow, -kPointingGrow);
    auto& input = input::inputState();
    input.poll();
    const Point start = input.mouse();
    UInt32 now = time::ticks();
    const UInt32 end = now + UInt32(ticks) - 1;
    float opacity = 0.25f;
    // Opacity holds at 0.25 until 30 ticks before the end, then climbs 0.1 every two ticks up to
    // 1. Starting at tick 1000 with 120 ticks, the end is 1119 and the climb begins at 1089.
    UInt32 stepAt = now + UInt32(ticks) - 31;
    // Lies in the past, so the first pass draws at once instead of waiting for a pulse.
    UInt32 pulseAt = now - 1;
    int pulse = 0;
    while (now <= end) {
        bool rose = false;
        if (now >= stepAt) {
            opacity = std::min(1.0f, opacity + 0.1f);
            stepAt = now + 2;
            rose = true;
        }
        const bool pulseDue = now >= pulseAt;
        if (rose || pulseDue) {
            Rect r = frame;
            InsetRect(&r, short(-pulse), short(-pulse));
            konoObjectDesuDraw(r, 0, opacity);
            if (pulseDue) {
                pulseAt = now + 12;
                // Alternates between 0 and 1, so every 12 ticks the frame grows or shrinks by one
                // pixel on each side.
                pulse ^= 1;
            }
        }
        input.poll();
        const Point m = input.mouse();
        // Both axes tolerate two pixels of movement and stop at three, so slight hand tremor does
        // not end the display.
        if (std::abs(long(m.h) - start.h) > 2 || std::abs(long(m.v) - start.v) >= 3) return 1;
        time::sleepTicks(1);
        now = time::ticks();
    }
    return 0;
}

// Draws a single, steady highlight for one object. The highlight is tilted for a linked object or
// for one whose parent is rolled.
void konoObjectDesu1(OBJ** object) {
    if (object == nullptr) return;
    Rect frame = (**object).viewRect;
    short angle = 0;
    const bool linked = (**object).next != 0 || (**object).prev != 0;
    if (linked) {
        // Multiples of 90 are drawn upright, so 180 gives 0 while 45 stays 45.
        angle = ((**object).rollAngle % 90) != 0 ? (**object).rollAngle : short(0);
    } else if (UInt32((**object).refCon) >= 101) {
        OBJ** parent = obj::fromId<OBJ>(UInt32((**object).refCon));
        if (parent != nullptr && *parent != nullptr && (**parent).rollAngle != 0 &&
            (**parent).rollRectFlag == 0 && (**parent).kind != kKindLBADM) {
            const Point pc = Rect2Center(&(**parent).viewRect);
            Point c = Rect2Center(&frame);
            // Turns the object's centre about the parent's centre, then shifts the frame by the
            // difference. The frame keeps its size, and the tilt itself is left to the drawing
            // through angle.
            rollPoint(double(pc.h), double(pc.v), -double((**parent).rollAngle), &c);
            const Point was = Rect2Center(&frame);
            OffsetRect(&frame, short(c.h - was.h), short(c.v - was.v));
            angle = (**parent).rollAngle;
        }
    }
    if (EmptyRect(&frame)) return;
    InsetRect(&frame, -kPointingGrow, -kPointingGrow);
    konoObjectDesuDraw(frame, angle, kOneObjectOpacity);
}

} // namespace q7n::globalview
