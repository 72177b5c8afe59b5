// Drawing a palette column into its offscreen world and copying it into the list box view.
//
// The world's bounds are the column's listRect, so cells, icons and names are drawn in column
// coordinates. Only cells that meet the world are drawn; every draw starts from a fresh world.
#include <algorithm>
#include <cstring>
#include <optional>

#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/stamps/group_drawing.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/dialog_items.h"

using namespace q7n::edit;

namespace {

// The focus ring of the selected entry.
constexpr RGBColor kFocusRing{15163, 39321, 64764};
constexpr short kIconSize = 16;

// Saves and restores the current world, colours, pen, text face and size.
class PortState {
public:
    // The colour and pen are read while the caller's world is still current, so an instance has to
    // be made before SetGWorld switches to the offscreen world.
    PortState() {
        world_.emplace();
        GetForeColor(&fore_);
        GetPenState(&pen_);
    }
    ~PortState() {
        world_.reset(); // the caller's world first: its colour and pen are the ones put back
        RGBForeColor(&fore_);
        SetPenState(&pen_);
    }
    PortState(const PortState&) = delete;
    PortState& operator=(const PortState&) = delete;

private:
    std::optional<q7n::qd::SavedGWorld> world_;
    RGBColor fore_{};
    PenState pen_{};
};

Rect cellOf(const CSpListNode* node) {
    const LongRect& c = node->cellRect;
    return Rect{short(c.top), short(c.left), short(c.bottom), short(c.right)};
}

void line(short h1, short v1, short h2, short v2) {
    MoveTo(h1, v1);
    LineTo(h2, v2);
}

void plotIcon(short number, Point corner) {
    GrafPtr port = nullptr;
    GetPort(&port);
    const Rect r{corner.v, corner.h, short(corner.v + kIconSize), short(corner.h + kIconSize)};
    plotCIcon(port, number, &r);
}

// Blends every pixel of area half and half with the wash colour.
void washArea(const Rect& area, const RGBColor& wash) {
    for (short v = area.top; v < area.bottom; ++v)
        for (short h = area.left; h < area.right; ++h) {
            RGBColor c;
            GetCPixel(h, v, &c);
            // Takes the high byte of each 16-bit channel, averages the two rounding down, and
            // multiplies by 257 to put that byte in both halves: 0 mixed with 65535 gives 127 *
            // 257 = 32639.
            const auto mix = [](UInt16 a, UInt16 b) { return UInt16(((a >> 8) + (b >> 8)) / 2 * 257); };
            const RGBColor m{mix(c.red, wash.red), mix(c.green, wash.green), mix(c.blue, wash.blue)};
            SetCPixel(h, v, &m);
        }
}

} // namespace

namespace q7n::edit {

// The box is 14 by 14 pixels. Cells start at cellArea.left, so it ends two pixels before the
// column line that Draw puts at cellArea.left + 16.
Rect paletteCellPictureBox(const Rect& cell) {
    return Rect{short(cell.top + 1), cell.left, short(cell.top + 15), short(cell.left + 14)};
}

Point paletteCellIconCorner(const Rect& cell) {
    return Point{short(cell.top + 2), short(cell.left + 18)};
}

// The inset shrinks all four sides. drawEntry passes 1 for the coloured name background and 2 for
// the ring, which keeps the ring inside that background.
Rect paletteCellNameArea(const Rect& cell, const Rect& cellArea, short inset) {
    Rect r{cell.top, short(cellArea.left + 33), cell.bottom, cell.right};
    InsetRect(&r, inset, inset);
    return r;
}

} // namespace q7n::edit

void CSpList::Draw(unsigned char) {
    for (CSpList* column : columns) {
        // The first empty slot ends the walk, so a column stored behind a gap would not be drawn.
        if (!column) break;
        column->Draw();
    }
}

void CSpList::DrawAll() {
    Draw(static_cast<unsigned char>(1));
}

void CSpList::Draw() {
    if (!offWorld || !paletteWindow().paletteVisible()) return;
    // An infoState of 2 drops to 1 and still gets one full redraw; while it stays 1, later calls
    // only renew the frame. Other values redraw in full each time.
    if (infoState == 2) {
        infoState = 1;
    } else if (infoState == 1) {
        paletteWindow().frameInListBoxView(listRect);
        return;
    }
    // This disposes of the old world and may fail to make a new one, hence the second null test.
    makeOffWorld();
    if (!offWorld) return;
    {
        // This scope has to close before the copy below, so that the caller's world is current
        // again when the finished image goes into the view.
        PortState saved;
        SetGWorld(offWorld, nullptr);
        TextSize(12);
        TextFace(0);
        EraseRect(&listRect);
        RGBForeColor(&kPaletteGrey);
        PaintRect(&listRect);
        washColor = kPaletteWhite;
        RGBForeColor(&kPaletteWhite);
        // The lines stop at bottom - 1 because LineTo also paints its end point. They are drawn
        // before the entries, whose icons and names may cover them.
        for (short dx : {short(16), short(32)})
            line(short(cellArea.left + dx), cellArea.top, short(cellArea.left + dx),
                 short(cellArea.bottom - 1));
        // Cell rectangles depend on the scroll value, so they are recomputed before drawEntry
        // tests them against the world's bounds.
        ReCalcVR();
        Rect port;
        GetPortBounds(offWorld, &port);
        for (CNode* n = GetNode(0); n; n = NextNode(n)) drawEntry(static_cast<CSpListNode*>(n), port);
    }
    paletteWindow().drawIntoListBoxView(offWorld, listRect);
    paletteWindow().frameInListBoxView(listRect);
    if (gMainCList && gMainCList->columnCount < 2) paletteWindow().displayIfNeeded();
}

void CSpList::drawEntry(CSpListNode* node, const Rect& port) {
    const Rect cell = cellOf(node);
    Rect seen;
    if (!SectRect(&cell, &port, &seen)) return;
    RGBForeColor(&kPaletteWhite);
    PenNormal();
    line(cell.left, short(cell.bottom - 1), short(cell.right - 1), short(cell.bottom - 1));
    const Rect box = paletteCellPictureBox(cell);
    const Point icon = paletteCellIconCorner(cell);
    OBJ** stamp = node->stamp;
    // Face and size are changed below for this entry alone; putting them back at the end keeps
    // italic or size 9 from carrying over to the next entry.
    const Style savedFace = GetPortTextFace(offWorld);
    const short savedSize = GetPortTextSize(offWorld);
    if (node->folderKind != kEntryStamp) {
        if ((node->folderKind & 2) && stamp) {
            const SInt16 groupFlags = (**stamp).groupFlags;
            // The group object is built just for this preview. Its picture has to be drawn before
            // EraseObj disposes of the object.
            if (OBJ** group = MakeGroupObjectForStampList(stamp)) {
                if ((**group).picNum > 0)
                    if (PicHandle pic = q7n::obj::picSlot(group, 0)) {
                        Rect frame;
                        QDGetPictureBounds(pic, &frame);
                        shutUpRect(&box, &frame);
                        DrawPicture(pic, &frame);
                    }
                EraseObj(group);
            }
            // The two flag bits choose one of four consecutive icons: groupFlags 0x40 gives base +
            // 2, and 0x60 gives base + 3.
            const short bit6 = (groupFlags >> 6) & 1, bit5 = (groupFlags >> 5) & 1;
            plotIcon(short(kIconGroupFolder + 2 * bit6 + bit5), icon);
            // The italic face lasts until the name is drawn, because only plain stamp entries set
            // their own face there.
            if (bit5) TextFace(italic);
        } else {
            plotIcon(kIconFolder, icon);
        }
    } else if (node->noPicture) {
        const RGBColor pen{UInt16(washColor.red * 0.8), UInt16(washColor.green * 0.8),
                           UInt16(washColor.blue * 0.8)};
        RGBForeColor(&pen);
        PenSize(2, 2);
        Rect cross = box;
        InsetRect(&cross, 5, 5);
        // The inset leaves a 4 by 4 cross. It is drawn twice, 16 pixels apart, once in the picture
        // column and once in the icon column.
        for (short dx : {short(0), short(16)}) {
            line(short(cross.left + dx), cross.top, short(cross.right + dx), cross.bottom);
            line(short(cross.left + dx), cross.bottom, short(cross.right + dx), cross.top);
        }
        PenNormal();
    } else if (stamp) {
        // Bold mirrors the stamp's lock flag and is refreshed on each draw, since the flag may
        // have changed after the column was filled. It also decides whether DrawStampPic washes
        // the picture.
        if ((**stamp).flags & kObjFlagStampPicLocked)
            node->textStyle = SInt16(node->textStyle | bold);
        else
            node->textStyle = SInt16(node->textStyle & ~bold);
        DrawStampPic(node, box, (node->textStyle & bold) ? 1 : 0);
        if (node->textStyle & italic) plotIcon(kIconMark, icon);
    }

    // The name.
    if (node->folderKind == kEntryStamp) TextFace(Style(node->textStyle));
    if (stamp && (**stamp).kind == kKindPACK) {
        const bool green = node->folderKind == kEntryStamp && (getSymbolObjFlag(stamp) & 1) &&
                           q7n::pack::anchorKeysAllowed();
        RGBForeColor(green ? &kPackNameGreen : &kPackNameBlue);
        const Rect back = paletteCellNameArea(cell, cellArea, 1);
        PaintRect(&back);
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(stamp && ((**stamp).flags & kObjFlagZoomed) ? &kZoomNameBrown : &black);
    if (node->folderKind == kEntryStamp && stamp && (**stamp).srcStampNo != 0) TextSize(9);
    Str255 text;
    CopyCStringToPascal(node->name, text);
    MoveTo(short(cell.left + 34), short(cell.bottom - 2));
    DrawString(text);
    RGBForeColor(&black);
    TextFace(savedFace);
    TextSize(savedSize);

    const Rect ring = paletteCellNameArea(cell, cellArea, 2);
    if (node->state & kEntryFocused) {
        RGBForeColor(&kFocusRing);
        PenSize(2, 2);
        FrameRect(&ring);
        PenNormal();
        RGBForeColor(&black);
    }
    // Inverting comes last so that the name, its background and a focus ring are all inverted
    // together.
    if (node->state & kEntryMarked) InvertRect(&ring);
}

void CSpList::DrawStampPic(CSpListNode* node, Rect box, unsigned char usesPicture) {
    if (!node || !node->stamp) return;
    OBJ** stamp = node->stamp;
    const short n = (**stamp).picNum;
    // Only counts from 1 to 24 are accepted; anything else draws neither picture nor dots.
    if (n <= 0 || n > 24) return;
    PicHandle pic = q7n::obj::picSlot(stamp, 0);
    if (!pic) return;
    Rect frame;
    QDGetPictureBounds(pic, &frame);
    shutUpRect(&box, &frame);
    DrawPicture(pic, &frame);
    // One dot per picture after the first, on every second row: three pictures give dots at
    // box.top + 2 and + 4. In a 14-pixel box the break limits them to seven.
    for (short k = 1; k < n; ++k) {
        const short y = short(box.top + 2 * k);
        if (y > box.bottom) break;
        SetCPixel(short(box.right + 1), y, &kPictureDotRed);
    }
    if (!usesPicture) {
        // The wash is clipped to listRect, the bounds of the offscreen world, because it reads and
        // writes single pixels there.
        Rect area;
        if (SectRect(&frame, &listRect, &area)) washArea(area, washColor);
    }
}
