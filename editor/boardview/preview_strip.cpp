// The preview strip: the header band, the single picture and the grid of all pictures.
//
// Every drawing runs in the port it is given (or the current one) and gives back the port, the
// pen, the colours, the clip and the text font as it found them. Picture rectangles never shrink
// below 1 x 1, so that a picture of any size draws somewhere inside its cell.
#include "editor/boardview/preview_strip.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "checks/matching/replace_color.h"
#include "checks/measure/object_picture.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/find_areas.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/image_regions.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"

// Draws an object's reference pictures into the preview strip and finds the grid cell under a
// point. preViewPic2 erases the area, draws the header and then shows either one picture or the
// grid; both end in preViewPicDraw, which sizes, places, clips and marks a single picture. The
// grid's area is kept in gLastPreViewRect, and findPvudodiZrawRect lays the same cells out again
// from it, so hits need a grid drawn before. Preference flags, read afresh at each drawing, choose
// between grid and single picture, the fitting and the masks.
Rect gPreviewRect{10, 25, 150, 205};
PreviewDrops drops{Rect{10, 25, 150, 205}};
// Empty until the first grid is drawn, so that no point hits a cell before then. Drawing a single
// picture leaves the last grid's area in place.
Rect gLastPreViewRect{0, 0, 0, 0};
// Cleared at the start of each preViewPic2, even when there is no object to show.
UInt8 gGoldStampDrawed = 0;

namespace q7n::boardview {
namespace {

constexpr RGBColor kGridGrey{0xDE00, 0xDE00, 0xDE00};
constexpr RGBColor kHeaderWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kHeaderDark{0x4000, 0x4000, 0x4000};
constexpr RGBColor kNGRed{0xFFFF, 0, 0};
// The weight for the blend pen mode: 0x8000 of 0xFFFF mixes the red about half and half with what
// lies beneath, so the picture stays visible under the NG frame.
constexpr RGBColor kNGBlend{0x8000, 0x8000, 0x8000};
constexpr RGBColor kLockColour{0xBDC0, 0x6000, 0};
constexpr short kHeaderIcon = 154;
constexpr short kHeaderIconWidth = 16, kHeaderIconHeight = 12;
constexpr short kTextFont = 1;
constexpr UInt8 kPictureLockMark = 0x02;
// The filter-state bit of edited settings and the flag that marks a small kind's edited limits:
// together they earn the gold-stamp icon.
constexpr SInt16 kFilterStateEdited = 0x2;
constexpr UInt32 kFlagLimitsEdited = 0x1000;
constexpr UInt8 kSeparatedInspectionOn = 0x2;

// Mask shapes: the shape families that draw a picture clipped.
constexpr short kShapeNone = -1;
constexpr short kShapeOval = 1, kShapeRegion = 2, kShapePolygon = 4, kShapeDoughnut = 17;

UInt32 previewFlags() {
    return prefs::read<UInt32>(kPrefPreviewFlags);
}
void setPreviewFlags(UInt32 flags) {
    prefs::write<UInt32>(kPrefPreviewFlags, flags);
}

short widthOf(const Rect& r) {
    return short(r.right - r.left);
}
short heightOf(const Rect& r) {
    return short(r.bottom - r.top);
}
// Moves the right and bottom edges and keeps the top left corner: left 10 with right 4 becomes
// right 11. This also keeps later divisions by width or height away from zero.
void atLeastOnePixel(Rect* r) {
    if (r->right <= r->left) r->right = short(r->left + 1);
    if (r->bottom <= r->top) r->bottom = short(r->top + 1);
}

// The current port's drawing state, given back when the scope ends.
class DrawingState {
public:
    // Reads from whichever port is current, so the scope has to begin after the port was switched
    // and end before it is switched back.
    DrawingState() {
        GetPenState(&pen_);
        GetForeColor(&fore_);
        GetBackColor(&back_);
    }
    ~DrawingState() {
        SetPenState(&pen_);
        RGBForeColor(&fore_);
        RGBBackColor(&back_);
    }
    // A copy would put the same state back a second time, possibly into another port.
    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

private:
    PenState pen_{};
    RGBColor fore_{}, back_{};
};

CGrafPtr currentPort() {
    GrafPtr port = nullptr;
    GetPort(&port);
    return port;
}

void eraseWith(const Rect& r, bool grey) {
    RGBColor back{};
    GetBackColor(&back);
    if (grey) RGBBackColor(&kGridGrey);
    EraseRect(&r);
    RGBBackColor(&back);
}

// Leaves the pen position and the foreground colour changed; the caller's DrawingState puts them
// back. The pen also covers the end point, so a length of 176 from h 27 paints columns 27 to 203.
void horizontalLine(const RGBColor& colour, short h, short v, short length) {
    RGBForeColor(&colour);
    MoveTo(h, v);
    Line(length, 0);
}

// The mark byte of a picture with the extended header; null for any other picture.
UInt8* markByteOf(Handle pic) {
    if (!pic || !*pic) return nullptr;
    const Size size = GetHandleSize(pic);
    // The block must reach past the mark byte's offset, or the returned pointer would lie outside
    // it.
    if (size <= Size(q7n::pict::kMarkByteOffset)) return nullptr;
    auto* bytes = reinterpret_cast<UInt8*>(*pic);
    if (!q7n::pict::hasVersion2Header(std::span<const std::uint8_t>(bytes, std::size_t(size))))
        return nullptr;
    // Points into the picture's own block, so it holds just until that block moves or is disposed;
    // use it at once and do not keep it.
    return bytes + q7n::pict::kMarkByteOffset;
}

// The gold-stamp icon belongs to the selected object, whichever object the strip shows: it tells
// that the selection's settings differ from its stamp's. A 45-degree view object never keeps such
// a difference.
void goldStampIconForSelection(CGrafPtr port, const Rect& rect) {
    OBJ** selected = gSelObj;
    if (!selected || !*selected || (**selected).stampNo == 0 || (**selected).changeBits == 0) return;
    if ((**selected).kind == kKindV45) {
        (**selected).changeBits = 0;
        return;
    }
    // For kinds below kKindCELLA the edited bit without the limits flag suppresses the icon, even
    // if other change bits are set: 0x2 and 0xA both show nothing, while 0x8 alone shows it.
    if (((**selected).changeBits & kFilterStateEdited) && (**selected).kind < kKindCELLA &&
        !((**selected).flags & kFlagLimitsEdited))
        return;
    drawGoldStampIcon(port, rect);
}

// The shape a picture of the object is clipped to, and the frame it is mapped from.
struct MaskShape {
    short shape = kShapeNone;
    Rect frame{};
};

MaskShape maskShapeOf(OBJ** obj, UInt32 flags) {
    // The shape starts as the raw object kind. Kinds whose number equals one of the kShape
    // constants clip that way; other numbers pass through here and are turned down by clipsShape,
    // so a test against kShapeNone alone would not do.
    MaskShape m{(**obj).kind, (**obj).rect};
    PolyHandle polygon = obj::poly(obj);
    const bool hasPolygon = polygon && *polygon;
    // Without kPreviewPlain a polygon replaces the kind's shape. With it the shape is dropped,
    // unless kPreviewPolygonMasks is also set, which keeps the kind's shape and lets a polygon
    // replace it below. kPreviewNoMasks has an effect just in company with kPreviewPolygonMasks.
    if (!(flags & kPreviewPlain)) {
        if (hasPolygon) m = MaskShape{kShapePolygon, (**polygon).polyBBox};
    } else if (!(flags & kPreviewPolygonMasks)) {
        m.shape = kShapeNone;
    }
    if (flags & kPreviewPolygonMasks) {
        if (hasPolygon) m = MaskShape{kShapePolygon, (**polygon).polyBBox};
        if (flags & kPreviewNoMasks) m.shape = kShapeNone;
    }
    // Has to come before the kind tests below, which would otherwise give a region or doughnut
    // shape back to an object whose masks are switched off.
    if (m.shape == kShapeNone) return m;
    RgnHandle region = obj::maskRgn(obj);
    const short kind = (**obj).kind;
    if (region && *region && (kind == kKindSCRA || kind == kKindThroughHole)) m.shape = kShapeRegion;
    if (kind == kKindDONUT) m.shape = (**obj).kindBytes206[1] != 0 ? kShapeNone : kShapeDoughnut;
    return m;
}

// The clip region of the shape over the picture rectangle; null when the shape clips nothing.
RgnHandle clipOf(OBJ** obj, const MaskShape& m, Rect picture) {
    switch (m.shape) {
    case kShapeOval:
    // A doughnut is clipped to its outer oval alone; the hole in the middle stays visible. The
    // region returned from any of these cases belongs to the caller.
    case kShapeDoughnut: {
        RgnHandle r = NewRgn();
        if (!r) return nullptr;
        // While a region is open, framing calls record an outline instead of painting, so the oval
        // does not appear on screen.
        OpenRgn();
        FrameOval(&picture);
        CloseRgn(r);
        return r;
    }
    case kShapeRegion: {
        RgnHandle source = obj::maskRgn(obj);
        if (!source || !*source) return nullptr;
        RgnHandle r = NewRgn();
        if (!r) return nullptr;
        // The mapping changes the region in place, so it works on a copy and leaves the object's
        // own mask as it is.
        CopyRgn(source, r);
        Rect from = m.frame;
        myMapRgn(r, &from, &picture);
        return r;
    }
    case kShapePolygon: {
        Handle copy = reinterpret_cast<Handle>(obj::poly(obj));
        // HandToHand replaces the handle in copy with a duplicate. Until it succeeds, copy is
        // still the object's own polygon, so the failure path must not dispose it.
        if (!copy || !*copy || HandToHand(&copy) != noErr || !copy) return nullptr;
        auto polygon = reinterpret_cast<PolyHandle>(copy);
        myMapPoly(polygon, &m.frame, &picture);
        RgnHandle r = NewRgn();
        if (r) {
            OpenRgn();
            FramePoly(polygon);
            CloseRgn(r);
        }
        DisposeHandle(copy);
        return r;
    }
    default:
        return nullptr;
    }
}

// Draws the picture into rect, clipped to the shape when it has one: the rectangle framed grey,
// the picture through the shape within the port's own clip.
void drawMasked(OBJ** obj, PicHandle picture, const MaskShape& m, const Rect& rect, bool clipped) {
    RgnHandle shape = clipped ? clipOf(obj, m, rect) : nullptr;
    // No clipping wanted, nothing to clip with and a region that could not be made all lead here:
    // the whole picture is drawn, without the grey frame.
    if (!shape) {
        DrawJpegPicture(picture, &rect);
        return;
    }
    PenPat(&kQDGray);
    FrameRect(&rect);
    PenPat(&kQDBlack);
    RgnHandle kept = NewRgn();
    if (kept) {
        GetClip(kept);
        // Cutting the shape down to the clip already in force keeps the picture from painting over
        // areas the caller had excluded.
        SectRgn(shape, kept, shape);
    }
    SetClip(shape);
    DrawJpegPicture(picture, &rect);
    if (kept) {
        SetClip(kept);
        DisposeRgn(kept);
    }
    // SetClip copies the region into the port, so the shape is still ours to dispose.
    DisposeRgn(shape);
}

bool clipsShape(short shape) {
    return shape == kShapeOval || shape == kShapeRegion || shape == kShapePolygon || shape == kShapeDoughnut;
}

// Kinds whose pictures never show the NG or lock marks: checks that keep no taught good pictures.
bool kindShowsMarks(short kind) {
    if (kind == kKindICGAP || (kind >= kKindBC39 && kind <= kKindCAPT)) return false;
    if (kind == kKindPTPCB || kind == kKindSLBL || kind == kKindFLXD) return false;
    return !(kind >= kKindMKNG && kind <= kKindBC39L);
}

void drawMarks(OBJ** obj, PicHandle picture, short index, const Rect& cell) {
    if (ObjPicIsNGPicture(obj, index)) {
        PenState pen{};
        GetPenState(&pen);
        // The blend weight is not part of the pen state and DrawingState does not keep it, so it
        // is saved and given back here. The pen is reset as well, or the lock below would be drawn
        // two pixels thick and blended.
        RGBColor op{};
        GetPortOpColor(currentPort(), &op);
        OpColor(&kNGBlend);
        PenMode(blend);
        PenSize(2, 2);
        RGBForeColor(&kNGRed);
        FrameRect(&cell);
        OpColor(&op);
        SetPenState(&pen);
    }
    if (previewPictureLocked(reinterpret_cast<Handle>(picture))) {
        RGBForeColor(&kLockColour);
        // A box of 5 x 5 pixels at the cell's right edge. For a cell with top 20 and right 100 it
        // spans rows 22 to 26 and columns 95 to 99, with the shackle's pixels at columns 96, 97
        // and 98 above it.
        const Rect body{short(cell.top + 2), short(cell.right - 5), short(cell.top + 7), cell.right};
        FrameRect(&body);
        // The shackle: three pixels arched over the body.
        MoveTo(short(cell.right - 4), short(cell.top + 1));
        LineTo(short(cell.right - 4), short(cell.top + 1));
        MoveTo(short(cell.right - 3), cell.top);
        LineTo(short(cell.right - 3), cell.top);
        MoveTo(short(cell.right - 2), short(cell.top + 1));
        LineTo(short(cell.right - 2), short(cell.top + 1));
    }
}

// The picture's own size: JPEG data tells its pixel size, anything else its frame.
Rect pictureSize(PicHandle picture) {
    if (isPicIsJpeg(picture)) {
        long width = 0, height = 0;
        Handle h = reinterpret_cast<Handle>(picture);
        // JPEG data whose size cannot be read, or reads as zero, falls through to the picture's
        // frame. Larger sizes are held at 32767, the most a Rect coordinate can take.
        if (sizeOfJpeg2(*h, long(GetHandleSize(h)), &width, &height) && width > 0 && height > 0)
            return Rect{0, 0, short(std::min(height, 32767L)), short(std::min(width, 32767L))};
    }
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    return frame;
}

Rect scaled(Rect r, SInt32 scale) {
    // Multiplies in long and clamps before narrowing: 20000 at scale 2 would be 40000 and wrap to
    // a negative coordinate, but becomes 32767.
    auto mul = [scale](short c) { return short(std::clamp<long>(long(c) * scale, -32767, 32767)); };
    return Rect{mul(r.top), mul(r.left), mul(r.bottom), mul(r.right)};
}

// Where a picture of size `own` lands in cell.
Rect placeInCell(Rect own, const Rect& cell, bool fit) {
    Rect r = own;
    // The fit test below divides by this width and height, so neither may be zero.
    atLeastOnePixel(&r);
    if (fit) {
        Rect grown = r;
        justRectRect(&cell, &grown);
        // A small picture blown up to the cell would show its pixels as blocks: three times its
        // size is enough to see it.
        if (widthOf(grown) / widthOf(r) >= 4 || heightOf(grown) / heightOf(r) >= 4) {
            grown = r;
            InsetRectPercent(&grown, 300);
        }
        centerRectRect(&cell, &grown);
        InsetRect(&grown, 2, 2);
        r = grown;
    } else {
        shutUpRect(&cell, &r);
    }
    // Needed again because the inset takes 4 pixels off both width and height, which can leave a
    // narrow picture empty.
    atLeastOnePixel(&r);
    return r;
}

enum class Layout { Grid, Row, Column };

SInt16 layoutCells(OBJ** obj, Rect rect, Rect* cells, Layout layout) {
    // Fills cells and returns how many were filled; on 0 the array is untouched. The array must
    // hold 30 entries for the grid, or 6 for a row or column. Pictures beyond that get no cell.
    if (!obj || !*obj || !cells || (**obj).picNum <= 0) return 0;
    const int n = (**obj).picNum;
    if (n == 1) {
        cells[0] = rect;
        return 1;
    }
    int rows = 1, columns = 1;
    if (layout == Layout::Row) {
        columns = std::min(n, 6);
    } else if (layout == Layout::Column) {
        rows = std::min(n, 6);
    } else if (n == 2) {
        // The two halves share the middle edge and cover the whole width; an odd pixel goes to the
        // right half.
        const short middle = short((rect.left + rect.right) / 2);
        cells[0] = Rect{rect.top, rect.left, rect.bottom, middle};
        cells[1] = Rect{rect.top, middle, rect.bottom, rect.right};
        return 2;
    } else {
        struct Grid {
            int upTo, rows, columns;
        };
        static constexpr Grid kGrids[] = {{4, 2, 2},  {6, 2, 3},  {9, 3, 3},  {12, 3, 4},
                                          {15, 3, 5}, {20, 4, 5}, {24, 4, 6}, {0x7FFF, 5, 6}};
        // The first entry large enough wins: 7 pictures take 3 x 3, and 25 or more take 5 x 6,
        // which shows the first 30.
        for (const Grid& g : kGrids)
            if (n <= g.upTo) {
                rows = g.rows;
                columns = g.columns;
                break;
            }
    }
    // The division drops the remainder: a width of 178 in 6 columns gives cells of 29 and leaves 4
    // pixels at the right that belong to no cell, so a click there finds nothing.
    const int width = widthOf(rect) / columns, height = heightOf(rect) / rows;
    const int count = std::min(n, rows * columns);
    for (int i = 0; i < count; ++i) {
        // Cells run left to right, then down. In a grid of 3 rows by 4 columns, picture 7 lands in
        // row 1, column 3, both counted from zero.
        const int r = i / columns, c = i % columns;
        const short left = short(rect.left + c * width), top = short(rect.top + r * height);
        cells[i] = Rect{top, left, short(top + height), short(left + width)};
    }
    return SInt16(count);
}

} // namespace

void preViewPic2(OBJ** obj, SInt16 index, Rect rect, Rect* outRect, UInt8 drawText, SInt32 scale,
                 CGrafPtr port) {
    gGoldStampDrawed = 0;
    // Cleared before the flags are read below, so a temporary single view set earlier does not
    // affect this drawing, and cleared even without an object.
    setPreviewFlags(previewFlags() & ~kPreviewTempSingle);
    if (!obj || !*obj) return;
    const UInt32 flags = previewFlags();
    // A scale of -1 draws at size 1 but is not the same as 1: the grey background and the colour
    // list below test the original argument.
    const SInt32 s = scale == -1 ? 1 : scale;
    const bool greyBackground = scale == 1;
    // The header and the grid belong to the strip's own rectangle; any other one gets a single
    // picture without a header.
    const bool standard = EqualRect(&rect, &gPreviewRect);
    const bool header = standard && !(flags & kPreviewPlain);

    Rect area = rect;
    if (header) {
        // With the initial gPreviewRect and scale 1 the picture area becomes top 25, bottom 149
        // and, after the inset, left 26, right 204.
        area.top = short(area.top + 15 * s);
        area.bottom = short(area.bottom - s);
    }
    InsetRect(&area, 1, 0);

    q7n::qd::SavedPort portScope(port);
    // Declared after the port scope, so it is destroyed first and restores pen and colours while
    // the given port is still current.
    DrawingState state;
    PenSize(1, 1);
    PenPat(&kQDBlack);
    PenMode(patCopy);

    const SInt16 count = (**obj).picNum;
    if (index < 0) index = 0;
    // With no pictures this makes index -1, which the return below catches before it is used. That
    // return also leaves gSelPicNum alone.
    if (index >= count) index = SInt16(count - 1);
    if (count <= 0) {
        eraseWith(rect, greyBackground);
        if (outRect) *outRect = Rect{0, 0, 0, 0};
        return;
    }
    eraseWith(rect, greyBackground);

    short textLeft = rect.left;
    if (header) {
        const short length = short(s * (rect.right - 4 - rect.left));
        horizontalLine(kHeaderWhite, short(rect.left + 2 * s), short(rect.top + 12 * s), length);
        horizontalLine(kHeaderDark, short(rect.left + 2 * s), short(rect.top + 13 * s), length);
        RGBForeColor(&draw::kBlack);
        CGrafPtr current = currentPort();
        goldStampIconForSelection(current, rect);
        draw::plotIcon(kHeaderIcon, Rect{rect.top, rect.left, short(rect.top + kHeaderIconHeight),
                                         short(rect.left + kHeaderIconWidth)});
        textLeft = short(textLeft + kHeaderIconWidth);
    }

    Rect drawn{0, 0, 0, 0};
    if (standard && (flags & kPreviewAllPictures)) {
        if (getUniversalHandle(obj, ReplaceColorTypeUniversal)) area.bottom = short(area.bottom - 6);
        // Stored after the bottom edge has been adjusted, so that hit testing uses exactly the
        // area the cells are drawn in. The grid leaves drawn empty, and outRect then receives a
        // zero rectangle.
        gLastPreViewRect = area;
        preViewPicDrawAll(obj, area, index);
    } else {
        drawn = area;
        // drawText doubles as the mask argument: 1 clips the picture and shows its marks, another
        // non-zero value shows the marks alone, and 0 does neither.
        preViewPicDraw(obj, &drawn, index, s, drawText);
    }
    if (outRect) *outRect = drawn;

    if (drawText && !(flags & kPreviewPlain)) {
        RGBForeColor(&draw::kBlack);
        MoveTo(short(textLeft + 2 * s), short(rect.top + 10 * s));
        // Picture index 2 of 12 with symbol R5 on machine 2 reads "3/12: R5 [#2]"; the symbol and
        // the machine part drop out when they do not apply.
        std::string text = std::to_string(index + 1) + "/" + std::to_string(count);
        char symbol[256] = {};
        if (getObjSymbol(obj, symbol) && symbol[0]) text += std::string(": ") + symbol;
        if ((prefs::read<UInt8>(kPrefSeparatedFlags) & kSeparatedInspectionOn) && (**obj).machineNo != 0)
            text += " [#" + std::to_string(int((**obj).machineNo)) + "]";
        const short font = GetPortTextFont(currentPort());
        TextFont(kTextFont);
        DrawText(text.data(), 0, short(std::min<std::size_t>(text.size(), 255)));
        TextFont(font);
        if (scale == 1) DrawObjColorList(obj, rect);
    }
    // Stores the clamped index, so the current picture's number stays within the object's pictures
    // even when the caller asked for one past the end.
    gSelPicNum = index;
}

SInt16 preViewPicDrawAll(OBJ** obj, Rect rect, SInt16 selected) {
    Rect cells[kPreviewMaxCells];
    const SInt16 n = getPreviewPicRectList_HV(obj, rect, cells);
    if (n <= 0) return 0;
    const UInt32 flags = previewFlags();
    // No cell has index -1, so none gets the highlighted frame.
    const SInt16 highlighted = (flags & kPreviewNoHighlight) ? SInt16(-1) : selected;
    const bool shaped = obj::poly(obj) || obj::maskRgn(obj) || (**obj).kind == kKindOVAL;
    const short inset = !(flags & kPreviewPlain) && shaped ? 2 : 1;
    for (SInt16 i = 0; i < n; ++i) {
        Rect inner = cells[i];
        InsetRect(&inner, inset, inset);
        // preViewPicDraw overwrites the rectangle it is given with the picture's final place, so
        // it gets a copy and cells[i] stays whole for the frame drawn next.
        preViewPicDraw(obj, &inner, i, 1, 1);
        myDrawThemeSecondaryGroup(&cells[i], i == highlighted ? 2 : 0);
    }
    return n;
}

SInt16 preViewPicDraw(OBJ** obj, Rect* rect, SInt16 index, SInt32 scale, UInt8 withMask) {
    // Takes the cell in rect and hands back the place the picture took in it; rect stays unchanged
    // when nothing is drawn. The result is the clamped index, so 0 can mean either the first
    // picture or nothing drawn.
    if (!obj || !*obj || !rect || (**obj).picNum <= 0) return 0;
    const SInt16 count = (**obj).picNum;
    if (index >= count) index = SInt16(count - 1);
    if (index < 0) index = 0;
    PicHandle picture = get_copyobjPic(obj, index);
    if (!picture || !*picture) return 0;
    const UInt32 flags = previewFlags();

    // Kept because the NG frame and the lock sit on the cell's edges, not on those of the placed
    // picture.
    const Rect cell = *rect;
    Rect own = scaled(pictureSize(picture), scale);
    atLeastOnePixel(&own);
    const Rect placed = placeInCell(own, cell, (flags & kPreviewFitMode) != 0);

    const MaskShape mask = maskShapeOf(obj, flags);
    DrawingState state;
    drawMasked(obj, picture, mask, placed, withMask == 1 && clipsShape(mask.shape));
    if (withMask && kindShowsMarks((**obj).kind)) drawMarks(obj, picture, index, cell);
    *rect = placed;
    return index;
}

void drawPictureWithMask(OBJ** obj, Handle picture, Rect dest, Rect objFrame, SInt32 mode) {
    if (!picture || !*picture) return;
    auto pic = reinterpret_cast<PicHandle>(picture);
    if (!obj || !*obj) {
        DrawJpegPicture(pic, &dest);
        return;
    }
    MaskShape mask = maskShapeOf(obj, previewFlags());
    // The caller's frame replaces the object's own as the source of the mapping, so region and
    // polygon masks are scaled from objFrame to dest. The picture fills dest as given, without
    // fitting or marks.
    mask.frame = objFrame;
    DrawingState state;
    drawMasked(obj, pic, mask, dest, mode == 1 && clipsShape(mask.shape));
}

SInt16 getPreviewPicRectList_HV(OBJ** obj, Rect rect, Rect* cells) {
    return layoutCells(obj, rect, cells, Layout::Grid);
}
SInt16 getPreviewPicRectList(OBJ** obj, Rect rect, Rect* cells) {
    return getPreviewPicRectList_HV(obj, rect, cells);
}
SInt16 getPreviewPicRectList_horizontal(OBJ** obj, Rect rect, Rect* cells) {
    return layoutCells(obj, rect, cells, Layout::Row);
}
SInt16 getPreviewPicRectList_vertical(OBJ** obj, Rect rect, Rect* cells) {
    return layoutCells(obj, rect, cells, Layout::Column);
}

SInt16 findPvudodiZrawRect(OBJ** obj, Point where, Rect* outRect) {
    Rect cells[kPreviewMaxCells];
    // The cells are worked out from the object's present picture count, so they match the screen
    // as long as the grid was last drawn for the same object with the same number of pictures.
    const SInt16 n = getPreviewPicRectList_HV(obj, gLastPreViewRect, cells);
    for (SInt16 i = 0; i < n; ++i)
        if (PtInRect(where, &cells[i])) {
            if (outRect) *outRect = cells[i];
            return i;
        }
    return -1;
}

bool previewPictureLocked(Handle pic) {
    const UInt8* mark = markByteOf(pic);
    // A picture without a mark byte counts as unlocked.
    return mark && (*mark & kPictureLockMark) != 0;
}

bool togglePreviewPictureLock(Handle pic) {
    UInt8* mark = markByteOf(pic);
    // Without a mark byte there is nowhere to keep the lock, so the picture stays unlocked and the
    // caller learns it from false. Otherwise the one bit is flipped in place and the others stay:
    // 0x05 becomes 0x07, and 0x05 again on the next call.
    if (!mark) return false;
    *mark ^= kPictureLockMark;
    return true;
}

} // namespace q7n::boardview
