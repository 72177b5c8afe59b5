// The cell map's layout and drawing.
#include "editor/boardview/cell_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camera/live_capture.h" // isRenewalWindowFace
#include "camera/shell_port.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/view_hooks.h"
#include "files/program_records.h"
#include "files/program_repair.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/markers/position_aid.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/duplicate.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/cell_turn.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include <cmath>
#include <cstdint>

// Turns the move points of the visible objects into a small map of cells, draws it, and lets
// presses in it choose cells, zoom the map or send the stage to a cell. drawCells does the layout
// for drawing and hit testing alike and leaves the marks in kindRect and a position test in
// refCon. findCellPoint reads both afterwards, so a map pass has to come before a band selects
// cells. The zoom lives in gMapScaleRect, and expMapScale derives gMapScalePar from it. jumpToCell
// carries a press on to the stage, and doCellEditItem carries out the menu's edits.
Boolean gkSelectCellDraw = false;
Boolean gStopNearMissMsg = false;
// True while a cell count is on display, so that the next pass in another mode puts the normal
// message back once.
Boolean gDrawCellMsg = false;
// The part of the map being shown enlarged, in coordinates of the unzoomed map; an empty rectangle
// means no zoom.
Rect gMapScaleRect{0, 0, 0, 0};
// Map pixels per pixel of the zoom rectangle. It follows a change of gMapScaleRect only once
// expMapScale has run, and is 0 when the rectangles cannot be fitted.
double gMapScalePar = 1.0;

Q7N_HOOK_BAG(q7n::boardview::CellMapHooks)

namespace q7n::boardview {

// File-local names stay apart from those of the files built with this one.
namespace cellmap {
namespace {

constexpr UInt32 kFlagDrawnCell = 0x10; // bit 4: set on every object the map has walked
constexpr short kNormalMode = 0;
constexpr short kSelectionMode = 2;
constexpr UInt16 kSelectionGrey = 0xC000;

using CellEntry = CellSortEntry;

bool cellSortsBefore(const CellEntry& a, const CellEntry& b) {
    return compareObjxy(a, b) < 0;
}

// One mark of the map, standing for the entries from first up to but not including end. A joined
// near miss lengthens the range, which works because the cells cover the sorted entries without
// gaps.
struct Cell {
    std::size_t first = 0; // index of its first entry
    std::size_t end = 0;
    SInt32 x = 0, y = 0;
    bool merged = false; // a near miss joined it
};

bool isMarkerKind(SInt16 kind) {
    return kind == kKindMarker1 || kind == kKindMarker2 || kind == kKindMarker3;
}

// The mark moved in by v: its top down and its bottom up, its sides staying.
void moveIn(Rect* r, double v) {
    const short d = short(v < 0 ? v - 0.5 : v + 0.5);
    r->top = short(r->top + d);
    r->bottom = short(r->bottom - d);
}

short width(const Rect& r) {
    return short(r.right - r.left);
}
short height(const Rect& r) {
    return short(r.bottom - r.top);
}

// Between OpenPoly and ClosePoly the lines are recorded, not drawn; the shape is then painted or
// framed in the caller's colour. A null polygon draws nothing, and KillPoly frees the recording.
void drawTriangle(const Rect& r, short filled) {
    PolyHandle poly = OpenPoly();
    if (!poly) return;
    MoveTo(short((r.left + r.right) / 2), r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    LineTo(short((r.left + r.right) / 2), r.top);
    ClosePoly();
    if (filled)
        PaintPoly(poly);
    else
        FramePoly(poly);
    KillPoly(poly);
}

void drawDiamond(const Rect& r, short filled) {
    PolyHandle poly = OpenPoly();
    if (!poly) return;
    const short ch = short((r.left + r.right) / 2), cv = short((r.top + r.bottom) / 2);
    MoveTo(ch, r.top);
    LineTo(r.right, cv);
    LineTo(ch, r.bottom);
    LineTo(r.left, cv);
    LineTo(ch, r.top);
    ClosePoly();
    if (filled)
        PaintPoly(poly);
    else
        FramePoly(poly);
    KillPoly(poly);
}

void drawCentredText(const Rect& r, const char* text) {
    Str255 p{};
    CopyCStringToPascal(text, p);
    // The size must be set before StringWidth, which measures in the current font settings; it
    // stays at 9 for the caller. The 4 pixels below lower the baseline so that the digits sit
    // around the middle.
    TextSize(9);
    const short w = StringWidth(p);
    MoveTo(short((r.left + r.right - w) / 2), short((r.top + r.bottom) / 2 + 4));
    DrawString(p);
}

void drawMarkerShape(OBJ** marker, Rect r, short filled, bool alwaysMoveIn) {
    if (alwaysMoveIn) moveIn(&r, width(r) / 8.0);
    const short corner = short(std::max(std::min(width(r), height(r)) - 1, 0));
    if (filled)
        PaintRoundRect(&r, corner, corner);
    else
        FrameRoundRect(&r, corner, corner);
    char number[8];
    std::snprintf(number, sizeof number, "%d", -int((**marker).kind));
    drawCentredText(r, number);
}

// The first marker and the first z-focus stamp of the cell an object represents.
struct CellKinds {
    OBJ** marker = nullptr;
    OBJ** zFocus = nullptr;
};

// Goes through the whole list and matches the exact move point, so drawOneCell works from a single
// object and needs no cell range; of several of a kind the first in list order counts.
CellKinds cellKindsOf(OBJ** obj) {
    CellKinds k;
    const SInt32 x = (**obj).moveX, y = (**obj).moveY;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if ((**o).moveX != x || (**o).moveY != y || obj::isHidden(o)) continue;
        if (!k.marker && isMarkerKind((**o).kind)) k.marker = o;
        if (!k.zFocus && (**o).kind == kKindZFocus) k.zFocus = o;
    }
    return k;
}

// The board to map conversion of one pass: scale is map pixels per board unit, hw and hh are half
// a mark's width and height, and map is the map rectangle after it was inset by them.
struct Layout {
    Rect map{};
    SInt32 maxX = 0, maxY = 0;
    double scale = 0;
    long hw = 0, hh = 0;
};

Rect cellMark(const Layout& l, SInt32 x, SInt32 y) {
    // Both axes run backwards, the largest coordinate lying at the left and top: with map.left 10,
    // maxX 5000 and scale 0.02, x = 4000 lands at 10 + 20 = 30.
    const long ch = l.map.left + long((double(l.maxX) - x) * l.scale);
    const long cv = l.map.top + long((double(l.maxY) - y) * l.scale);
    const long dh = std::max(l.hw, 1L), dv = std::max(l.hh, 1L);
    Rect m{short(cv - dv), short(ch - dh), short(cv + dv), short(ch + dh)};
    if (l.hw < 2) ++m.right;
    if (l.hh < 2) ++m.bottom;
    return m;
}

void widenTallMark(Rect* m) {
    const int diff = height(*m) - width(*m);
    if (diff <= 0) return;
    const short d = short(diff == 1 ? 1 : diff / 2);
    m->left = short(m->left - d);
    m->right = short(m->right + d);
}

// Collects, sorts and joins the positions, then draws each cell or tests it against click. Even a
// hit test changes objects: near misses are moved, refCon and kFlagDrawnCell are written, and so
// is kindRect when there is no global view. The active-cell flag follows where in normal mode
// only. Returns the first object of the hit cell, or null.
OBJ** drawCells(Rect* mapRect, LongPoint where, short mode, Point click) {
    if (gSide != kSideA && gSide != kSideB) return nullptr;
    const bool hitTest = mode == kCellMapHitTest;
    enableBlockSel(false);

    // The cell positions of the visible objects: their extent and one entry each.
    std::vector<CellEntry> entries;
    SInt32 minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::vector<OBJ**> readers;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (obj::isHidden(o)) {
            (**o).flags |= kFlagDrawnCell;
            continue;
        }
        (**o).flags &= ~kFlagDrawnCell;
        const SInt32 x = (**o).moveX, y = (**o).moveY;
        if (entries.empty()) {
            minX = maxX = x;
            minY = maxY = y;
        } else {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        entries.push_back(CellEntry{o, x, y});
        if ((**o).kind == kKindBCIL) readers.push_back(o);
    }
    if (entries.empty()) return nullptr;

    Layout l;
    l.map = *mapRect;
    InsetRect(&l.map, 1, 1);
    l.maxX = maxX;
    l.maxY = maxY;
    const Rect tv = currentTvRect();
    const long fieldW = pixelToReal(long(tv.right - tv.left)), fieldH = pixelToReal(long(tv.bottom - tv.top));
    const double inspW = double(maxX) - minX, inspH = double(maxY) - minY;
    // Adding 0.625 of a camera field keeps the span above zero for a single cell. With a field of
    // 1000, an extent of 3000 and a map 725 wide, and width the tighter side, the scale is 725 /
    // 3625 = 0.2 and hw becomes 1000 * 0.7 * 0.2 * 0.5 = 70.
    const double spanW = double(long(0.625 * double(fieldW))) + inspW;
    const double spanH = double(long(0.625 * double(fieldH))) + inspH;
    if (spanW <= 0 || spanH <= 0) return nullptr;
    l.scale = std::min(width(l.map) / spanW, height(l.map) / spanH);
    if (l.scale <= 0) return nullptr;
    l.hw = long(double(fieldW) * 0.7 * l.scale * 0.5);
    l.hh = long(double(fieldH) * 0.7 * l.scale * 0.5);
    InsetRect(&l.map, short(l.hw), short(l.hh));

    // Brings equal positions together, unzoomed objects first; the stable sort keeps list order
    // among the rest, which settles the front object that stands for a cell.
    std::stable_sort(entries.begin(), entries.end(), cellSortsBefore);

    // The cells; a near miss of its neighbour in sort order joins that cell for good.
    std::vector<Cell> cells;
    bool nearMiss = false;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].x == entries[i].x && entries[end].y == entries[i].y)
            ++end;
        if (!cells.empty()) {
            Cell& prev = cells.back();
            const SInt32 dx = prev.x - entries[i].x, dy = prev.y - entries[i].y;
            // Distances are taken from the joined cell's own position, which stays put, so a chain
            // does not drift: with a limit of 10, x values 100, 108 and 116 give cells at 100 and
            // 116. A position whose first object has a negative kind is left alone.
            if (std::abs(long(dx)) <= kNearMissDistance && std::abs(long(dy)) <= kNearMissDistance &&
                (**entries[i].obj).kind >= 0) {
                // Frame and mask shift by the pixels that match the move point's board distance,
                // which keeps the object's place on the board.
                const short ph = short(realToPixelZoom(long(dx))), pv = short(realToPixelZoom(long(dy)));
                for (std::size_t k = i; k < end; ++k) {
                    OBJ** o = entries[k].obj;
                    (**o).moveX = prev.x;
                    (**o).moveY = prev.y;
                    OffsetRect(&(**o).rect, ph, pv);
                    if (RgnHandle mask = obj::maskRgn(o)) OffsetRgn(mask, ph, pv);
                    entries[k].x = prev.x;
                    entries[k].y = prev.y;
                }
                prev.end = end;
                prev.merged = true;
                nearMiss = true;
                i = end;
                continue;
            }
        }
        cells.push_back(Cell{i, end, entries[i].x, entries[i].y, false});
        i = end;
    }

    const bool globalView = getGVGWorldPtr() != nullptr;
    const bool liveBoard = boardWorldIsLiveFrame();
    RGBColor black{0, 0, 0};
    Rect lastNg{0, 0, 0, 0};
    long chosen = 0;
    OBJ** hit = nullptr;
    bool settled = false; // an NG cell or the machine-number choice ends the hit test
    const bool separated = (q7n::prefs::read<UInt8>(kPrefSeparatedFlags) & 0x2) != 0;
    for (const Cell& cell : cells) {
        OBJ** head = entries[cell.first].obj;
        Rect mark = cellMark(l, cell.x, cell.y);
        if (liveBoard && ((**head).flags & kObjFlagZoomed) && l.hw >= 2 && l.hh >= 2)
            InsetRectPercent(&mark, 75);
        // With a global view the first object's stored kindRect is the mark, and the loop below
        // then leaves kindRect unwritten.
        if (globalView) mark = (**head).kindRect;
        if (isRenewalWindowFace & 0x10) widenTallMark(&mark);

        bool ng = false, unfinished = false, finished = false;
        for (std::size_t k = cell.first; k < cell.end; ++k) {
            OBJ** o = entries[k].obj;
            ng = ng || ((**o).flags & kObjFlagNG) != 0;
            // One object still to be inspected makes the cell unfinished, except a kKindB_FM one,
            // which does not hold its cell back. A partly inspected cell is both unfinished and
            // finished.
            if ((**o).kind != kKindB_FM && (**o).inspected == 0) unfinished = true;
            if ((**o).inspected != 0) finished = true;
            // Exact equality decides activity and refCon, while the filled mark further down
            // allows a few units of slack.
            const bool atWhere = cell.x == where.h && cell.y == where.v;
            if (mode == kNormalMode) {
                if (atWhere)
                    (**o).flags |= kObjFlagActiveCell;
                else
                    (**o).flags &= ~UInt32(kObjFlagActiveCell);
            }
            (**o).refCon = atWhere ? 1 : 0;
            (**o).flags |= kFlagDrawnCell;
            if (!globalView) (**o).kindRect = mark;
        }

        if (hitTest) {
            if (settled || !PtInRect(click, &mark)) continue;
            // With separated inspection the Control key gives the active cells to a machine.
            if (separated && checkKey(kKeyMaskControl) && ((**head).flags & kObjFlagActiveCell)) {
                selectMachineNumber(0, head);
                hit = nullptr;
                settled = true;
                continue;
            }
            // Later cells are drawn over earlier ones, so the last mark under the click wins,
            // except that an NG cell ends the search and cannot be covered.
            hit = head;
            settled = ng;
            continue;
        }
        if (mode == kSelectionMode) {
            if ((**head).flags & kObjFlagActiveCell) {
                RGBColor grey{kSelectionGrey, kSelectionGrey, kSelectionGrey};
                RGBForeColor(&grey);
                drawOneCell(head, &mark, 1);
                RGBForeColor(&black);
                ++chosen;
            } else {
                EraseRect(&mark);
                drawOneCell(head, &mark, 0);
            }
        } else {
            blockBackground((**head).blockNo, &mark);
            if (ng) {
                frameColor(1);
                lastNg = mark;
                InsetRect(&lastNg, -1, -1);
            } else if (!unfinished) {
                // A finished cell lying wholly inside the last NG mark, grown by one pixel, takes
                // colour 1 as well, so that the overlap does not hide the NG. The EmptyRect test
                // is there because an empty mark would equal an empty intersection.
                Rect both{};
                SectRect(&mark, &lastNg, &both);
                frameColor(EqualRect(&both, &mark) && !EmptyRect(&mark) ? 1 : 0);
            } else if (finished && cellMapHooks().finishedCellsJudged()) {
                frameColor(0);
            } else {
                RGBForeColor(&black);
            }
            // The stage may rest slightly off the cell: where.h = 1000 fills marks from x = 995 to
            // 1004.
            const bool here = where.h - 5 <= cell.x && cell.x < where.h + 5 && where.v - 5 <= cell.y &&
                              cell.y < where.v + 5;
            drawOneCell(head, &mark, here ? 1 : 0);
            RGBForeColor(&black);
        }
        if (cell.merged) {
            PenState pen{};
            GetPenState(&pen);
            PenSize(2, 2);
            FrameRect(&mark);
            SetPenState(&pen);
        }
    }

    if (mode == kSelectionMode) {
        char text[96];
        if (chosen > 0)
            std::snprintf(text, sizeof text, "%ld of %zu cells chosen", chosen, cells.size());
        else
            std::snprintf(text, sizeof text, "%zu cells", cells.size());
        q7n::model::boardDisplay::drawMsg(text);
        gDrawCellMsg = true;
    } else if (gDrawCellMsg) {
        cellMapHooks().drawNormalMsg();
        gDrawCellMsg = false;
    }
    if (nearMiss && !gStopNearMissMsg) doNote(kCellMapMessages, kNearMissMessage);
    // Two code readers on one side read the same code: all but the last in list order step back.
    if (readers.size() >= 2) {
        std::vector<OBJ**> inList;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if (std::find(readers.begin(), readers.end(), o) != readers.end()) inList.push_back(o);
        for (std::size_t k = 0; k + 1 < inList.size(); ++k) (**inList[k]).flags |= kObjFlagHidden;
        doError(kCellMapMessages, kDuplicateReaderMessage);
    }
    return hit;
}

} // namespace
} // namespace cellmap

// Packs x into the upper and y into the lower 32 bits, so x decides first, signed, and y next,
// unsigned: (1, -1) sorts after (1, 5). The map depends on equal positions being neighbours. At
// the same position an unzoomed object precedes a zoomed one.
int compareObjxy(const CellSortEntry& a, const CellSortEntry& b) {
    const std::int64_t ka = std::int64_t(std::uint64_t(std::uint32_t(a.x)) << 32 | std::uint32_t(a.y));
    const std::int64_t kb = std::int64_t(std::uint64_t(std::uint32_t(b.x)) << 32 | std::uint32_t(b.y));
    if (ka != kb) return ka < kb ? -1 : 1;
    const bool za = ((**a.obj).flags & kObjFlagZoomed) != 0, zb = ((**b.obj).flags & kObjFlagZoomed) != 0;
    if (za == zb) return 0;
    return za ? 1 : -1;
}

// Widens the narrower direction of zoom about its centre to the map's proportions and returns the
// enlargement, or 0 if a side is empty. A map of 400 by 200 and a zoom of 50 by 50 give 100 by 50
// and a factor of 4.
double fitMapRect(const Rect* map, Rect* zoom) {
    const double mw = cellmap::width(*map), mh = cellmap::height(*map);
    double zw = cellmap::width(*zoom), zh = cellmap::height(*zoom);
    if (mw <= 0 || mh <= 0 || zw <= 0 || zh <= 0) return 0;
    if (zw / zh < mw / mh) {
        const double grow = zh * mw / mh - zw;
        zoom->left = short(zoom->left - grow / 2);
        zoom->right = short(zoom->right + grow / 2);
    } else {
        const double grow = zw * mh / mw - zh;
        zoom->top = short(zoom->top - grow / 2);
        zoom->bottom = short(zoom->bottom + grow / 2);
    }
    // Measured again because the edges were cut to whole pixels, and the factor has to match the
    // stored rectangle.
    zw = cellmap::width(*zoom);
    return zw > 0 ? mw / zw : 0;
}

void expMapScale(Rect* map) {
    if (EmptyRect(&gMapScaleRect)) {
        gMapScalePar = 1.0;
        return;
    }
    Rect zoom = gMapScaleRect;
    gMapScalePar = fitMapRect(map, &zoom);
    if (gMapScalePar == 0) return;
    Rect mapped = *map;
    MapRect(&mapped, &zoom, map);
    *map = mapped;
}

void resetMapScale() {
    gMapScaleRect = Rect{0, 0, 0, 0};
    gMapScalePar = 1.0;
}

void drawCellPoint(Rect* map, LongPoint where) {
    cellmap::drawCells(map, where, gkSelectCellDraw ? cellmap::kSelectionMode : cellmap::kNormalMode,
                       Point{-32768, -32768});
}

OBJ** drawFindCellPoint(Rect* map, LongPoint where, short mode, Point click) {
    if (!map) return nullptr;
    return cellmap::drawCells(map, where, mode, click);
}

void drawMyCellPoint(Rect* map, long x, long y) {
    drawFindCellPoint(map, LongPoint{SInt32(x), SInt32(y)}, kCellMapPlain, Point{-32768, -32768});
}

// Chooses the shape by the first case that fits: a cross for a hidden block, the marker shape, a
// triangle for a special block, the z-focus shapes, and last the rectangle. The colour is the
// caller's.
void drawOneCell(OBJ** obj, Rect* mark, short filled) {
    if (!obj || !*obj || !mark) return;
    Rect r = *mark;
    const UInt16 blockFlags = UInt16((**obj).blockFlags);
    const bool squareFace = (isRenewalWindowFace & 0x10) != 0;
    const bool square = cellmap::width(r) == cellmap::height(r);
    if (blockFlags & kObjBlockHidden) {
        MoveTo(r.left, r.top);
        LineTo(short(r.right - 1), short(r.bottom - 1));
        MoveTo(short(r.right - 1), r.top);
        LineTo(r.left, short(r.bottom - 1));
        return;
    }
    if (cellmap::isMarkerKind((**obj).kind)) {
        cellmap::drawMarkerShape(obj, r, filled,
                                 squareFace || std::abs(cellmap::width(r) - cellmap::height(r)) < 3);
        return;
    }
    if (blockFlags & kObjBlockSpecial) {
        if (square) cellmap::moveIn(&r, cellmap::width(r) / 5.0);
        // The pen hangs below and to the right of the line it draws, so the polygon is cut by a
        // pixel to stay inside the mark.
        --r.right;
        --r.bottom;
        cellmap::drawTriangle(r, filled);
        return;
    }
    const cellmap::CellKinds kinds = cellmap::cellKindsOf(obj);
    if (kinds.zFocus) {
        const SInt16 stage = obj::get<SInt16>(kinds.zFocus, kObjZFocusSubType);
        if (stage == 0) {
            if (kinds.marker) {
                cellmap::drawMarkerShape(kinds.marker, r, filled, square);
            } else {
                if (square) cellmap::moveIn(&r, cellmap::width(r) / 8.0);
                cellmap::drawTriangle(r, filled);
            }
            return;
        }
        // Stage 1 with a marker in the cell falls through to the plain rectangle, unlike stage 0,
        // where the marker's shape is drawn.
        if (stage == 1 && !kinds.marker) {
            if (square) cellmap::moveIn(&r, cellmap::width(r) / 8.0);
            --r.right;
            --r.bottom;
            cellmap::drawDiamond(r, filled);
            return;
        }
    }
    if (!filled) {
        FrameRect(&r);
    } else if (gIsHeadFixedType) {
        // A head-fixed machine shows the board under its filled cell: the mark is blended in.
        RGBColor colour{}, weight{0xCCCC, 0xCCCC, 0xCCCC};
        GetForeColor(&colour);
        // The weight 0xCCCC is 0.8 of 0xFFFF, so blend lays down 80 percent of the pen colour and
        // keeps 20 percent of the board.
        OpColor(&weight);
        PenMode(blend);
        PaintRect(&r);
        PenMode(patCopy);
    } else {
        PaintRect(&r);
    }
    const bool separated = (q7n::prefs::read<UInt8>(kPrefSeparatedFlags) & 0x2) != 0;
    if (separated && (**obj).machineNo != 0) {
        char text[8];
        std::snprintf(text, sizeof text, "#%d", int((**obj).machineNo));
        Str255 p{};
        CopyCStringToPascal(text, p);
        TextSize(9);
        Rect in = r;
        InsetRect(&in, 2, 2);
        MoveTo(short(in.right - StringWidth(p)), in.bottom);
        DrawString(p);
    }
}

// --- the map's zoom ---

Boolean getMapScale(Rect* out) {
    if (out) *out = gMapScaleRect;
    return !EmptyRect(&gMapScaleRect);
}

namespace cellmap {
namespace {

Rect centredRect(double ch, double cv, double w, double h) {
    const double left = ch - w / 2, top = cv - h / 2;
    return Rect{short(std::lround(top)), short(std::lround(left)), short(std::lround(top + h)),
                short(std::lround(left + w))};
}
double centreH(const Rect& r) {
    return (double(r.left) + r.right) / 2;
}
double centreV(const Rect& r) {
    return (double(r.top) + r.bottom) / 2;
}

} // namespace
} // namespace cellmap

// A selection is drawn on the enlarged map, so its size and its distance from the map's centre are
// divided by scale. Map 0..400 by 0..200, zoom 100..200 by 50..100, scale 4, selection 200..400 by
// 100..200, the lower right quarter: the result is 150..200 by 75..100, the same quarter of the
// zoom.
Rect nextMapZoom(const Rect& map, const Rect& zoom, double scale, const Rect& selection, bool* limited) {
    using namespace cellmap;
    if (limited) *limited = false;
    if (EmptyRect(&zoom) || scale <= 0) return selection;
    // The selection as it lies in the zoom's own coordinates (its size), widened to the map.
    Rect s = centredRect(centreH(selection), centreV(selection), width(selection) / scale,
                         height(selection) / scale);
    fitMapRect(&map, &s);
    const double mw = width(map), mh = height(map);
    // Also catches a selection so small that its width rounds to 0, ahead of the division.
    if (width(s) <= 0 || mw / width(s) > kMaxMapScale) {
        // Never nearer than fifteen times: the width rounds up so that the scale stays within.
        s = centredRect(centreH(s), centreV(s), std::ceil(mw / kMaxMapScale), std::ceil(mh / kMaxMapScale));
        if (limited) *limited = true;
    }
    // Its centre's offset from the map's centre, in zoom units, from the zoom's centre.
    const double dh = (centreH(s) - centreH(map)) / scale, dv = (centreV(s) - centreV(map)) / scale;
    return centredRect(centreH(zoom) + dh, centreV(zoom) + dv, width(s), height(s));
}

void setMapScale(Rect* selection) {
    if (!selection) return;
    if (EmptyRect(&gMapScaleRect)) {
        gMapScaleRect = *selection;
        return;
    }
    Rect map = getViewMapRect();
    Rect shown = map;
    expMapScale(&shown); // the current scale
    bool limited = false;
    gMapScaleRect = nextMapZoom(map, gMapScaleRect, gMapScalePar, *selection, &limited);
    if (limited) sysbeep();
}

Rect getViewMapRect() {
    return ::viewMapRect();
}

void getViewMapRect(Rect* out, Boolean zoomed) {
    if (!out) return;
    *out = getViewMapRect();
    if (zoomed) expMapScale(out);
}

// A drag in any direction gives a proper rectangle, as Pt2Rect orders the corners; a band outside
// the map, or one without area, comes back empty.
Rect cellMapBand(Point from, Point to, const Rect& map) {
    Rect band{};
    Pt2Rect(from, to, &band);
    Rect clipped{};
    if (!SectRect(&band, &map, &clipped)) return Rect{0, 0, 0, 0};
    return clipped;
}

// --- presses in the map ---

namespace cellmap {
namespace {

enum class Band { Zoom, Replace, Add, Remove };

void redrawMap() {
    q7n::model::boardDisplay::updateMap();
}

Point mouseNow() {
    Point p{};
    GetMouse(&p);
    return p;
}

// The rubber band from a press, framed with a grey pen while the button is held; the band at the
// release (empty: no band was drawn).
Rect trackBand(Point from, const Rect& map) {
    PenState saved{};
    GetPenState(&saved);
    PenNormal();
    PenPat(&kQDGray);
    // XOR drawing removes a frame when it is drawn a second time, so the loop remembers the shown
    // band and frames it again before each change and at the end.
    PenMode(patXor);
    RgnHandle clip = NewRgn();
    if (clip) GetClip(clip);
    ClipRect(&map);
    Rect shown{0, 0, 0, 0};
    Point last = from;
    while (Button()) {
        last = mouseNow();
        const Rect band = cellMapBand(from, last, map);
        if (!EqualRect(&band, &shown)) {
            if (!EmptyRect(&shown)) FrameRect(&shown);
            shown = band;
            if (!EmptyRect(&shown)) FrameRect(&shown);
        }
        time::sleepTicks(1);
    }
    if (!EmptyRect(&shown)) FrameRect(&shown);
    if (clip) {
        SetClip(clip);
        DisposeRgn(clip);
    }
    setCursor(0);
    SetPenState(&saved);
    PenPat(&kQDBlack);
    return cellMapBand(from, last, map);
}

// The map tool on a zoomed map: a press that moves within half a second pans the zoom while the
// button is held (true); one that stays put zooms (false).
bool panZoomedMap(Point click, const Rect& viewMap) {
    const UInt32 since = time::ticks();
    bool moved = false;
    while (Button() && time::ticks() - since <= kCellLongPressTicks) {
        const Point now = mouseNow();
        if (now.h != click.h || now.v != click.v) {
            moved = true;
            break;
        }
        time::sleepTicks(1);
    }
    if (!moved) {
        setCursor(kMapZoomCursor);
        return false;
    }
    const Rect start = gMapScaleRect;
    const double scale = gMapScalePar > 0 ? gMapScalePar : 1.0;
    while (Button()) {
        const Point now = mouseNow();
        // Reckoned from the starting rectangle each time, so rounding does not add up. At scale 4
        // a drag of 40 pixels right shifts the zoom 10 left, and the picture follows the mouse.
        Rect z = start;
        OffsetRect(&z, short(std::lround((click.h - now.h) / scale)),
                   short(std::lround((click.v - now.v) / scale)));
        putInRectInRect(&viewMap, &z);
        if (!EqualRect(&z, &gMapScaleRect)) {
            gMapScaleRect = z;
            redrawMap();
        }
        time::sleepTicks(1);
    }
    return true;
}

bool anyActiveCell() {
    return activeCell() != nullptr;
}

} // namespace
} // namespace cellmap

// Gives the first object of a pressed cell, kCellsChosen when a band left cells active, and null
// otherwise, as after a pan or a zoom. With the map tool a press pans or zooms; without it a cell
// under the click comes first and a band second.
OBJ** findCellPoint(Point click, Rect* map) {
    using namespace cellmap;
    const Rect viewMap = getViewMapRect();
    if (!map || !PtInRect(click, &viewMap)) return nullptr;
    auto& h = cellMapHooks();
    Band mode = Band::Zoom;
    if (h.getCellEditGroupHiliteItem() == kMapToolButton) {
        Rect zoom{};
        if (getMapScale(&zoom) && panZoomedMap(click, viewMap)) return nullptr;
    } else {
        OBJ** hit = drawFindCellPoint(map, LongPoint{0, 0}, kCellMapHitTest, click);
        if (hit) {
            // The hit test ran with (0, 0) as the position, so refCon is 0 for cells lying
            // elsewhere and the earlier selection is dropped, the pressed cell included.
            for (OBJ** o = getHeadObj(); o; o = obj::next(o))
                if ((**o).refCon == 0) (**o).flags &= ~UInt32(kObjFlagActiveCell);
            return hit;
        }
        mode = checkKey(kKeyMaskShift) ? Band::Add : checkKey(kKeyMaskCommand) ? Band::Remove : Band::Replace;
    }

    const Rect band = trackBand(click, viewMap);
    const bool drawn = !EmptyRect(&band);
    if (mode != Band::Zoom && drawn) {
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if (obj::isHidden(o)) continue;
            Rect both{};
            // Touching the band is enough. kindRect holds the mark from the latest map pass.
            if (SectRect(&(**o).kindRect, &band, &both)) {
                if (mode == Band::Remove)
                    (**o).flags &= ~UInt32(kObjFlagActiveCell);
                else
                    (**o).flags |= kObjFlagActiveCell;
            } else if (mode == Band::Replace) {
                (**o).flags &= ~UInt32(kObjFlagActiveCell);
            }
        }
        drawFindCellPoint(map, getRealPos(), kCellMapSelection, Point{-32768, -32768});
        enableBlockSel(true);
        if (anyActiveCell()) {
            h.setButtonInactive(kCellEditButton, false);
            previewButtonsPort().hiliteButton2(kCellEditButton, false);
            return kCellsChosen;
        }
    } else {
        // A press without a drag ends here in every mode, and its empty band returns the map to
        // full size.
        Rect zoom = band;
        if (drawn)
            setMapScale(&zoom);
        else
            resetMapScale();
        redrawMap();
    }
    if (!anyActiveCell()) h.setButtonInactive(kCellEditButton, true);
    return nullptr;
}

// True tells that the press was dealt with. With an object selected the map gives way and only
// lights the group button.
Boolean jumpToCell(WindowRef window, Point click) {
    (void)window;
    auto& h = cellMapHooks();
    if (OBJ** selected = gSelObj; selected && *selected) {
        h.hiliteGroupButton(1);
        return false;
    }
    if (h.MapEditButton(click)) return true;
    Rect map{};
    getViewMapRect(&map, true);
    OBJ** cell = findCellPoint(click, &map);
    const UInt32 found = time::ticks();
    if (cell == kCellsChosen) return true;
    if (!cell) {
        const Rect viewMap = getViewMapRect();
        if (checkKey(kKeyMaskOption) && PtInRect(click, &viewMap)) {
            drawOKInckudeCell();
            return true;
        }
        return false;
    }
    if (PELVAR_Safety()) return true;

    updateSubAid(cell);
    const LongPoint target{(**cell).moveX, (**cell).moveY};
    if (gMMCBIsTHT)
        cellUpDownCam2(cell);
    else if (zFocusUpDownCell(target, 3) == 0 && zAutoFocusUpDownCell(target, 6) == 0)
        cellUpDownCam3(cell);
    // The camera steps are asked for again after a successful move, with other codes; the
    // auto-focus call runs only if the z-focus call returned 0, and cellUpDownCame only if both
    // did.
    if (Aptp(target.h, target.v)) {
        camera::recordStagePosition(getRealPos(), target);
        q7n::model::boardDisplay::updateDropFrame(true);
        if (zFocusUpDownCell(target, 1) == 0 && zAutoFocusUpDownCell(target, 3) == 0) cellUpDownCame(cell);
    }
    // A press held on over the cell opens its block menu once the stage is there.
    while (StillDown()) {
        if (time::ticks() - found > kCellLongPressTicks) {
            blockEdit(cell);
            break;
        }
        time::sleepTicks(1);
    }
    hooks::Hooks<files::VariationShellHooks>::get().refreshLiveView();
    return true;
}

// --- the cell buttons and the cell-edit menu ---

std::vector<CellButtonStep> cellEditButtonSteps(OBJ** obj) {
    std::vector<CellButtonStep> steps;
    if (!obj || !*obj) {
        // Turns the range one way first and then single buttons back, so the steps have to be
        // carried out in order. With an object given the list stays empty.
        for (short n = gkSelectCellDraw ? kMapNormalButton : kCellEditButton; n <= kBlendButton; ++n)
            steps.push_back({n, true});
        if (getHeadObj()) {
            steps.push_back({kMapNormalButton, false});
            steps.push_back({kMapToolButton, false});
            if (getBlockCellFlag()) steps.push_back({kCellEditButton, false});
            if (getGVGWorldPtr()) steps.push_back({kBlendButton, false});
        }
    }
    return steps;
}

Boolean GetCellEditButtonActive() {
    // Passes on the inactive state, so true means that the button is inactive.
    return cellMapHooks().getButtonInactive(kCellEditButton);
}

void SetCellEditButtonActive() {
    cellMapHooks().setButtonInactive(kCellEditButton, false);
}

void clearEditCellPopUpMenu() {}

// Asks the user only if a global view exists and no visible object is outside the active cells;
// otherwise the answer is false and no question appears.
Boolean checkAllCell() {
    if (!getGVGWorldPtr()) return false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (!obj::isHidden(o) && !((**o).flags & kObjFlagActiveCell)) return false;
    return doCautionNoIdle(kCellMapMessages, kTurnGlobalViewMessage) == 1;
}

Boolean doEditCell(Point click) {
    if (!activeCell()) {
        sysbeep();
        return false;
    }
    const short item = cellMapHooks().popUpCellEditMenu(click, files::possibleAutoDeal());
    if (item < 1 || item > 9) return false;
    return doCellEditItem(item);
}

namespace cellmap {
namespace {

void arrangeCells() {
    const long counted = checkKey(kKeyMaskOption) ? ArrangeCell2(1) : ArrangeCell(1);
    if (counted == 0) {
        doNote(kCellSelectionMessages, kNothingToArrangeNote);
        return;
    }
    if (counted == -1) {
        memLessMsg();
        return;
    }
    // ArrangeCell clears the undo only when asked for copies, so this follow-up pass leaves the
    // first pass's copies in place.
    if (ArrangeCell(0) == -1) memLessMsg();
    ICLeadInFilletAdjust();
    cellMapHooks().autoDealByCellOptimize();
    Renewal_original_object_center();
}

// A turn or mirror of the cells that the global view's picture follows when every cell turned.
void turnWithGlobalView(short item, short (*edit)(short), short argument) {
    // Asked before the edit, while the active flags still show whether the whole board turns. The
    // edit runs whatever the answer; the global view follows only if both succeed.
    const bool all = checkAllCell();
    if (edit(argument) && all) cellMapHooks().editGlobalView(item);
}

} // namespace
} // namespace cellmap

Boolean doCellEditItem(short item) {
    switch (item) {
    case 1:
        dupCell(activeCell());
        break;
    case 2:
        // Cancelling counts as handled but leaves before upeddata goes up.
        if (doCaution(kCellMapMessages, kDeleteCellMessage) != 1) return true;
        delCell();
        break;
    case 3:
        cellmap::turnWithGlobalView(item, doRollCell, 180);
        break;
    case 4:
        cellmap::turnWithGlobalView(item, doMirrorCell, 0);
        break;
    case 5:
        cellmap::turnWithGlobalView(item, doMirrorCell, 1);
        break;
    case 6:
        doRollCell(90);
        break;
    case 7:
        doRollCell(-90);
        break;
    case 8:
        doBlocking();
        break;
    case 9:
        cellmap::arrangeCells();
        break;
    default:
        return false;
    }
    ++upeddata;
    return true;
}

} // namespace q7n::boardview
