/*
 * Looks for a small picture inside a larger world and rates how well the two agree at the place
 * found. Setting up copies the picture, makes the work worlds and lays a grid of cells over the
 * picture; Find then tries places in square rings around a start place and keeps the one with the
 * least sum of squared channel differences. With a step of 2 or more this runs on a reduced copy
 * first and, on request, again at full size around the hit. The chosen place is rated cell by
 * cell, and the painting methods draw what that rating left in the cells. Cell size must be set
 * before the set-up call, while mask, local rectangle and areas to skip come after it.
 */
#include "checks/matching/find_pic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "imaging/filters/edges.h"
#include "imaging/filters/template_search.h"
#include "model/turns/pix_turns.h"
#include "platform/base/not_yet.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"

// A Pascal string: the first byte, octal 027, is the length 23, which counts the leading space.
const unsigned char kNotYetMakedPicworld[] = "\027 Not yet maked picworld";

namespace {

// Start value of the best sum. A place is accepted only with a sum strictly below the best so far,
// so one that reaches this value is never found.
constexpr unsigned long fpkNoSum = 2147483647UL;

// Throws a pointer to the Pascal string, so a handler has to catch const unsigned char*; the array
// is static and must not be freed.
[[noreturn]] void fpthrowNoPicture() {
    throw static_cast<const unsigned char*>(kNotYetMakedPicworld);
}

PixMapHandle fppmOf(GWorldPtr w) {
    return GetGWorldPixMap(w);
}

Rect fpboundsOf(GWorldPtr w) {
    return (**fppmOf(w)).bounds;
}

short fpdepthOf(GWorldPtr w) {
    return (**fppmOf(w)).pixelSize;
}

// The world keeps the coordinates of bounds, so a copy of a rectangle can be addressed with the
// same numbers as its source. Empty bounds and a refused allocation both give null, which callers
// have to expect.
GWorldPtr fpnewWorld(short depth, Rect bounds) {
    GWorldPtr w = nullptr;
    if (bounds.bottom <= bounds.top || bounds.right <= bounds.left) return nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

// Takes the pointer by reference and clears it, so a second call on the same member does nothing.
void fpdispose(GWorldPtr& w) {
    if (w) DisposeGWorld(w);
    w = nullptr;
}

// Plain scaled copy of a rectangle of one world into a rectangle of another.
void fpcopyScaled(GWorldPtr src, Rect sr, GWorldPtr dst, Rect dr) {
    if (!src || !dst) return;
    const auto* s = reinterpret_cast<const BitMap*>(*fppmOf(src));
    const auto* d = reinterpret_cast<const BitMap*>(*fppmOf(dst));
    QDCopyBits(s, d, &sr, &dr, srcCopy, nullptr);
}

// Serves as a backup: the copy's bounds equal r, and Dispose uses them to put the pixels back
// where they came from.
GWorldPtr fpcopyOf(GWorldPtr src, Rect r) {
    GWorldPtr w = fpnewWorld(fpdepthOf(src), r);
    if (w) fpcopyScaled(src, r, w, r);
    return w;
}

struct fpRgb {
    int r, g, b;
};

// Channels run from 0 to 31 at 16 bits and from 0 to 255 at 32 bits, where byte 0 of the pixel is
// left out.
fpRgb fpchannels(const UInt8* p, int depth) {
    if (depth == 16) {
        const UInt16 v = load16(p);
        return {(v >> 10) & 31, (v >> 5) & 31, v & 31};
    }
    return {p[1], p[2], p[3]};
}

// The red of a 16-bit pixel for the match value keeps the spare bit as its sign.
fpRgb fpvalueChannels(const UInt8* p, int depth) {
    if (depth == 16) {
        const UInt16 v = load16(p);
        // The shift of the signed value gives red a range of -32 to 31: 0x8000 yields -32 and
        // 0x7C00 yields 31.
        return {SInt16(v) >> 10, (v >> 5) & 31, v & 31};
    }
    return {p[1], p[2], p[3]};
}

// At 16 bits a zero pixel is compared and every other value is skipped; at 32 bits just the bytes
// 255, 0, 0, 0 are compared. White is therefore skipped at both depths.
bool fpmaskIgnores(const UInt8* m, int depth) {
    if (depth == 16) return load16(m) != 0;
    return !(m[0] == 255 && m[1] == 0 && m[2] == 0 && m[3] == 0);
}

// Top-left of a rectangle in the coarse coordinates of a pass reduced by (hs, vs) from s.
void fptoCoarse(Rect* r, Rect s, short hs, short vs) {
    // Divides the distance from the origin by the step and rounds away from the origin. With
    // origin 10 and step 4, 50 becomes 50 - 30 = 20, while 51 has 41 - 10.25 = 30.75, cut to 30,
    // and becomes 21.
    auto turn = [](short at, short origin, short st) {
        const double d = double(at - origin);
        return short(at - short(std::trunc(d - d / st)));
    };
    // Width and height are carried over unchanged, so the caller must pass a size that is already
    // reduced.
    const short h = short(r->bottom - r->top), w = short(r->right - r->left);
    r->left = turn(r->left, s.left, hs);
    r->top = turn(r->top, s.top, vs);
    r->right = short(r->left + w);
    r->bottom = short(r->top + h);
}

// Converts both corners as empty rectangles, so that unlike in fptoCoarse the size shrinks along
// with the position.
void fptoCoarseCorners(Rect* r, Rect s, short hs, short vs) {
    Rect tl{r->top, r->left, r->top, r->left}, br{r->bottom, r->right, r->bottom, r->right};
    fptoCoarse(&tl, s, hs, vs);
    fptoCoarse(&br, s, hs, vs);
    *r = Rect{tl.top, tl.left, br.top, br.left};
}

// Marks of the areas to skip, one byte per pixel of the world searched in a pass.
struct fpMarkPlane {
    Rect bounds{0, 0, 0, 0};
    std::vector<UInt8> marks;
    // Set once a marked rectangle really touches the plane; until then at() answers without a
    // lookup.
    bool any = false;
    void reset(Rect b) {
        bounds = b;
        marks.assign(std::size_t(b.bottom - b.top) * std::size_t(b.right - b.left), 0);
        any = false;
    }
    void mark(Rect r) {
        // Clipping keeps the loops inside the marks vector; a rectangle wholly outside changes
        // nothing.
        if (!SectRect(&r, &bounds, &r)) return;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) marks[index(h, v)] = 1;
        any = true;
    }
    // Does no range check: (h, v) must lie within bounds, which holds for pixels under a template
    // placed inside the searched image.
    std::size_t index(int h, int v) const {
        return std::size_t(v - bounds.top) * std::size_t(bounds.right - bounds.left) +
               std::size_t(h - bounds.left);
    }
    bool at(int h, int v) const { return any && marks[index(h, v)] != 0; }
};

// What one run of the search needs. area and start are in the coordinates of image; the th × tw
// template lies at (0, 0) of the work world. start may lie outside area, and marks is borrowed
// from the caller for the length of the run.
struct FpPass {
    GWorldPtr image;
    Rect area;
    int th, tw;
    Point start;
    const fpMarkPlane* marks;
    bool useMask;
    bool vector;
};

} // namespace

// Dispose may copy saved pixels back into the search world, so that world has to outlive this
// object.
FindPic::~FindPic() {
    Dispose();
}

// Keeps the pointer to search without copying it, but copies the picture, and that only while no
// picture world exists. To change the picture, call Dispose first or use ChangeFindPic. pRect is
// both the source rectangle in picture and the place where the first search starts.
void FindPic::NewFindPic(GWorldPtr search, GWorldPtr picture, Rect sRect, Rect pRect, short stepAsked,
                         unsigned char refineAsked) {
    searchWorld = search;
    refine = refineAsked;
    step = stepAsked;
    searchRect = sRect;
    pictureRect = pRect;
    pictureSourceRect = pRect;
    if (search) depth = fpdepthOf(search);
    const short pw = short(pRect.right - pRect.left), ph = short(pRect.bottom - pRect.top);
    if (step == 0) {
        step = 1;
        hStep = vStep = 1;
    } else {
        hStep = vStep = step;
        if (step >= 2) {
            // Limits the step so that the reduced picture keeps at least 4 pixels a side where it
            // had them: a width of 10 with step 8 gives 10 / 4 = 2 and a template 5 wide. A width
            // of 3 would give 0, hence the lines that raise it to 1.
            if (hStep > pw / 4) hStep = short(pw / 4);
            if (vStep > ph / 4) vStep = short(ph / 4);
            if (hStep == 0) hStep = 1;
            if (vStep == 0) vStep = 1;
        }
    }
    fpdispose(workWorld);
    // Sized for the full picture; the reduced template of a coarse pass uses just its top-left
    // corner.
    workWorld = fpnewWorld(depth, Rect{0, 0, ph, pw});
    if (picture && !pictureWorld) {
        pictureWorld = fpnewWorld(depth, pRect);
        fpcopyScaled(picture, pRect, pictureWorld, pRect);
    }
    if (step >= 2) {
        fpdispose(coarseWorld);
        // The coarse world shares the top-left corner of sRect, which is the origin fptoCoarse
        // counts from. Remainders are dropped: 103 rows at step 4 give 25.
        const short ch = short((sRect.bottom - sRect.top) / vStep),
                    cw = short((sRect.right - sRect.left) / hStep);
        coarseWorld =
            fpnewWorld(depth, Rect{sRect.top, sRect.left, short(sRect.top + ch), short(sRect.left + cw)});
    }
    // A cell size of 0 or below would divide by it: the whole picture becomes one cell.
    if (cellSize <= 0) {
        cellColumns = cellRows = 1;
    } else {
        // Rounds to the nearest whole number of cells and then stretches them to fill the picture:
        // a width of 50 with cell size 8 gives 6 columns of 8.33 pixels.
        cellColumns = short(std::max(1, int(double(pw) / cellSize + 0.5)));
        cellRows = short(std::max(1, int(double(ph) / cellSize + 0.5)));
    }
    cellWidth = double(pw) / cellColumns;
    cellHeight = double(ph) / cellRows;
    cellCount = SInt32(cellRows) * cellColumns;
    cells.assign(std::size_t(cellCount), Cell{});
}

void FindPic::NewFindPic(GWorldPtr search, PicHandle picture, Rect sRect, Rect pRect, short stepAsked,
                         unsigned char refineAsked) {
    // Clears mask, local rectangle and skip areas as well, so these have to be set after this
    // call.
    Dispose();
    if (search) depth = fpdepthOf(search);
    // Made before the other NewFindPic runs, which then finds a picture world and leaves it as
    // drawn. If it is refused, ChangeFindPic throws.
    pictureWorld = fpnewWorld(depth, pRect);
    pictureSourceRect = pRect;
    ChangeFindPic(picture);
    NewFindPic(search, pictureWorld, sRect, pRect, stepAsked, refineAsked);
}

void FindPic::ChangeFindPic(PicHandle picture) {
    if (!pictureWorld) fpthrowNoPicture();
    {
        const q7n::qd::SavedGWorld saved(pictureWorld);
        const Rect b = fpboundsOf(pictureWorld);
        if (picture) DrawPicture(picture, &b);
    }
    // Filter takes a missing backup as the sign that the picture is still unfiltered, so dropping
    // it makes the next Find filter the new picture.
    fpdispose(pictureBackup);
}

void FindPic::ChangeFindPic(GWorldPtr world) {
    if (!pictureWorld) fpthrowNoPicture();
    // Reads the same rectangle of the new world as was taken from the first picture, and scales it
    // to the present picture world.
    fpcopyScaled(world, pictureSourceRect, pictureWorld, fpboundsOf(pictureWorld));
    fpdispose(pictureBackup);
}

// The world stays owned by this object: the pointer ends with Dispose and with a turn other than
// 180 degrees.
GWorldPtr FindPic::GetPicWorld() {
    return pictureWorld;
}

// Takes effect at the next NewFindPic, where the grid is computed.
void FindPic::SetReso(short size) {
    cellSize = size;
}
// A weight of 0 switches this part of the rating off; it is read at rating time, so no new set-up
// is needed.
void FindPic::SetColorValue(double weight) {
    colorWeight = weight;
}
void FindPic::SetShapeValue(double weight) {
    shapeWeight = weight;
}

// Needs searchRect and so comes after NewFindPic. An empty result means no restriction: Find then
// searches the whole of searchRect.
void FindPic::SetLocalRect(Rect local) {
    if (!SectRect(&local, &searchRect, &localRect)) localRect = Rect{0, 0, 0, 0};
}

void FindPic::AddInvalRect(Rect invalid) {
    // Given in coordinates of the search world. One entry is enough to make Find use the pixel
    // loop instead of the vector routine.
    invalidRects.push_back(invalid);
    ++invalidCount;
}

void FindPic::Dispose() {
    fpdispose(workWorld);
    fpdispose(coarseWorld);
    fpdispose(pictureWorld);
    fpdispose(maskWorld);
    fpdispose(workMaskWorld);
    // The backup exists once Filter has changed the search world; its pixels must go back before
    // it is freed. searchWorld itself belongs to the caller and is not disposed.
    if (searchBackup) {
        const Rect b = fpboundsOf(searchBackup);
        if (searchWorld) fpcopyScaled(searchBackup, b, searchWorld, b);
        fpdispose(searchBackup);
    }
    fpdispose(pictureBackup);
    cells.clear();
    cellCount = 0;
    invalidRects.clear();
    invalidCount = 0;
    localRect = Rect{0, 0, 0, 0};
}

void FindPic::SetMask(GWorldPtr mask) {
    if (!pictureWorld) fpthrowNoPicture();
    const Rect b = fpboundsOf(pictureWorld);
    const Rect size{0, 0, short(b.bottom - b.top), short(b.right - b.left)};
    // Existing mask worlds are reused at their old size. The full-size mask serves the rating,
    // while the work copy is redrawn to the template size of each pass.
    if (!maskWorld) maskWorld = fpnewWorld(depth, size);
    if (!workMaskWorld) workMaskWorld = fpnewWorld(depth, size);
    fpcopyScaled(mask, fpboundsOf(mask), maskWorld, size);
    fpcopyScaled(mask, fpboundsOf(mask), workMaskWorld, size);
}

void FindPic::SetMask(RgnHandle region, Rect frame) {
    if (!pictureWorld) fpthrowNoPicture();
    // The old mask goes first, so when the temporary world is refused the search runs without a
    // mask.
    fpdispose(maskWorld);
    fpdispose(workMaskWorld);
    GWorldPtr temp = fpnewWorld(depth, frame);
    if (!temp) return;
    {
        const q7n::qd::SavedGWorld saved(temp);
        // The region is painted black on an erased ground; the white left outside it is what the
        // mask test skips.
        EraseRect(&frame);
        ForeColor(blackColor);
        PaintRgn(region);
    }
    SetMask(temp);
    DisposeGWorld(temp);
}

void FindPic::TurnFindPic(long degrees) {
    if (!pictureWorld) fpthrowNoPicture();
    // A half turn keeps the size, so picture and mask are turned in place and the rest of the
    // set-up stays valid.
    if (degrees == 180) {
        Turn180gWorld16(pictureWorld, fpboundsOf(pictureWorld));
        if (maskWorld) Turn180gWorld16(maskWorld, fpboundsOf(maskWorld));
        return;
    }
    GWorldPtr turned = doRollWorld(pictureWorld, short(degrees));
    if (!turned) return; // the picture stays as it was
    // Cleared so that Dispose below does not free it.
    pictureWorld = nullptr;
    GWorldPtr turnedMask = nullptr;
    if (maskWorld) {
        turnedMask = doRollWorld(maskWorld, short(degrees));
        if (turnedMask) maskWorld = nullptr;
    }
    GWorldPtr search = searchWorld;
    const Rect s = searchRect;
    const short st = step;
    const unsigned char rf = refine;
    // NewFindPic copies a picture only when there is none, so the old state has to go first. Local
    // rectangle and skip areas are lost here and must be set again by the caller.
    Dispose();
    NewFindPic(search, turned, s, fpboundsOf(turned), st, rf);
    if (turnedMask) SetMask(turnedMask);
    // NewFindPic and SetMask have made their own copies by now, so the turned worlds can go.
    DisposeGWorld(turned);
    if (turnedMask) DisposeGWorld(turnedMask);
}

// The backups double as marks that the filter has run: repeated calls of Find do not filter twice.
// The search world stays filtered until Dispose restores it.
void FindPic::Filter() {
    if (!edge) return;
    if (pictureWorld && !pictureBackup) {
        const Rect b = fpboundsOf(pictureWorld);
        pictureBackup = fpcopyOf(pictureWorld, b);
        Edge(fppmOf(pictureWorld), &b);
    }
    if (searchWorld && !searchBackup) {
        Rect r = searchRect;
        const Rect wb = fpboundsOf(searchWorld);
        if (!SectRect(&r, &wb, &r)) return;
        searchBackup = fpcopyOf(searchWorld, r);
        Edge(fppmOf(searchWorld), &r);
    }
}

namespace {

// One pass of the ring search over the pass's image; the best top-left goes to best.
bool fpSearchPass(FindPic& f, const FpPass& p, Point* best) {
    const short depth = f.depth;
    const GWorldPtr workWorld = f.workWorld, workMaskWorld = f.workMaskWorld;
    const Rect a = p.area;
    // The template fits at every top-left from the area's corner up to its far edge less the
    // template's size, that last place included.
    const int cols = a.right - a.left - p.tw + 1, rows = a.bottom - a.top - p.th + 1;
    // An area 10 wide and a template 4 wide leave 7 columns of places; a template larger than the
    // area leaves none.
    if (cols <= 0 || rows <= 0) return false;
    const long n = long(cols) * rows;
    const int colEnd = a.left + cols, rowEnd = a.top + rows;
    const PixMapHandle ipm = fppmOf(p.image), tpm = fppmOf(workWorld);
    const PixMapHandle mpm = p.useMask ? fppmOf(workMaskWorld) : nullptr;
    const int bytes = depth / 8;
    unsigned long bestSum = fpkNoSum;
    bool found = false;

    PixBases ib{}, tb{}, mb{};
    if (p.vector) {
        newSetPixBaseParam(ipm, &ib);
        newSetPixBaseParam(tpm, &tb);
        if (mpm) newSetPixBaseParam(mpm, &mb);
        // Template and mask addresses stay fixed for the whole run; evaluate moves just the image
        // address.
        tb.pixPtr = pixAddr(&tb, 0, 0);
        mb.pixPtr = mpm ? pixAddr(&mb, 0, 0) : nullptr;
    }
    const Rect templ{0, 0, short(p.th), short(p.tw)};

    auto evaluate = [&](int h, int v) {
        unsigned long sum = 0;
        bool done = false;
        if (p.vector) {
            ib.pixPtr = pixAddr(&ib, h, v);
            sum = SSE_FindPic_Local16(ib, tb, mb, templ, Point{short(v), short(h)}, bestSum);
            // A sum of 0 is not taken as an answer: the loop below adds the place up again, so an
            // exact match is confirmed pixel by pixel.
            done = sum != 0;
        }
        if (!done) {
            sum = 0;
            for (int y = 0; y < p.th; ++y) {
                const UInt8* ip = pixelAddress(ipm, h, v + y);
                const UInt8* tp = pixelAddress(tpm, 0, y);
                const UInt8* mp = mpm ? pixelAddress(mpm, 0, y) : nullptr;
                for (int x = 0; x < p.tw; ++x, ip += bytes, tp += bytes) {
                    if (!mp || !fpmaskIgnores(mp + x * bytes, depth)) {
                        const fpRgb s = fpchannels(ip, depth), t = fpchannels(tp, depth);
                        sum +=
                            static_cast<unsigned long>((s.r - t.r) * (s.r - t.r) + (s.g - t.g) * (s.g - t.g) +
                                                       (s.b - t.b) * (s.b - t.b));
                    }
                    // The sum can only grow, so the place is given up as soon as it is worse than
                    // the best. After an exact match the first differing pixel ends each later
                    // place.
                    if (sum > bestSum) return;
                    // One marked pixel under the template rejects the whole place, even where the
                    // mask leaves that pixel out of the sum.
                    if (p.marks->at(h + x, v + y)) return;
                }
            }
        }
        // Strictly less, so among equal sums the place visited first wins, which is one on the
        // innermost ring.
        if (sum < bestSum) {
            bestSum = sum;
            *best = Point{short(v), short(h)};
            found = true;
        }
    };

    long seen = 0;
    auto visit = [&](int h, int v) {
        // Places of a ring outside the area are passed over and not counted, so seen reaches n
        // exactly when every candidate has been tried.
        if (h < a.left || h >= colEnd || v < a.top || v >= rowEnd) return;
        ++seen;
        evaluate(h, v);
    };
    const int sh = p.start.h, sv = p.start.v;
    // The rings end at the latest when they enclose the whole candidate area.
    const int reach = std::max(
        {std::abs(a.left - sh), std::abs(colEnd - 1 - sh), std::abs(a.top - sv), std::abs(rowEnd - 1 - sv)});
    visit(sh, sv);
    for (int k = 1; seen < n && k <= reach; ++k) {
        // Ring k begins at its top-left corner and goes right, down and left by 2k places, then up
        // by 2k - 1 so that the corner is not tried twice: 8k places in all, 8 for the first ring.
        int h = sh - k, v = sv - k;
        visit(h, v);
        for (int i = 0; i < 2 * k; ++i) visit(++h, v);
        for (int i = 0; i < 2 * k; ++i) visit(h, ++v);
        for (int i = 0; i < 2 * k; ++i) visit(--h, v);
        for (int i = 0; i < 2 * k - 1; ++i) visit(h, --v);
    }
    return found;
}

} // namespace

// A non-empty place sets where the search starts, by its top-left corner alone; on success it
// receives the found rectangle. Returns -1 when nothing is found, otherwise the rating of the
// place, which is not the sum that chose it.
double FindPic::Find(Rect* place) {
    if (!searchWorld || !pictureWorld || !workWorld) return -1;
    const q7n::qd::SavedGWorld saved(searchWorld);
    Filter();
    const Rect kept = pictureRect;
    if (place && !EmptyRect(place))
        OffsetRect(&pictureRect, short(place->left - pictureRect.left), short(place->top - pictureRect.top));
    const short ph = short(pictureRect.bottom - pictureRect.top),
                pw = short(pictureRect.right - pictureRect.left);
    const Rect pb = fpboundsOf(pictureWorld);
    const Rect s = searchRect;
    const bool coarse = step >= 2 && coarseWorld;
    const int th = coarse ? ph / vStep : ph, tw = coarse ? pw / hStep : pw;

    fpcopyScaled(pictureWorld, pb, workWorld, Rect{0, 0, short(th), short(tw)});
    if (maskWorld) {
        if (!workMaskWorld) workMaskWorld = fpnewWorld(depth, fpboundsOf(maskWorld));
        fpcopyScaled(maskWorld, fpboundsOf(maskWorld), workMaskWorld, Rect{0, 0, short(th), short(tw)});
    }
    // Skip areas are tested in the pixel loop alone, so a search with such areas must not take the
    // vector path.
    const bool vector = depth == 16 && gHasSSE != 0 && invalidRects.empty();
    fpMarkPlane marks;
    FpPass pass{};
    pass.th = th;
    pass.tw = tw;
    pass.useMask = maskWorld && workMaskWorld;
    pass.vector = vector;
    pass.marks = &marks;
    Rect startRect = pictureRect;
    const Rect worldBounds = fpboundsOf(searchWorld);
    if (coarse) {
        const Rect cb = fpboundsOf(coarseWorld);
        fpcopyScaled(searchWorld, s, coarseWorld, cb);
        startRect.right = short(startRect.left + pw / hStep);
        startRect.bottom = short(startRect.top + ph / vStep);
        fptoCoarse(&startRect, s, hStep, vStep);
        Rect area = cb;
        if (!EmptyRect(&localRect)) {
            area = localRect;
            fptoCoarseCorners(&area, s, hStep, vStep);
        }
        marks.reset(cb);
        for (Rect r : invalidRects) {
            // Widens the area by half a step before and by one coarse pixel after the conversion,
            // because rounding could otherwise uncover its edge. At step 4 a left edge 41 from the
            // origin goes to 39, then to 10, then to 9.
            InsetRect(&r, short(-(hStep / 2)), short(-(vStep / 2)));
            fptoCoarseCorners(&r, s, hStep, vStep);
            InsetRect(&r, -1, -1);
            marks.mark(r);
        }
        pass.image = coarseWorld;
        if (!SectRect(&area, &cb, &area)) area = Rect{0, 0, 0, 0};
        pass.area = area;
    } else {
        Rect area = EmptyRect(&localRect) ? s : localRect;
        // Places outside the world's pixels must not be read, so the area is cut to its bounds.
        if (!SectRect(&area, &worldBounds, &area)) area = Rect{0, 0, 0, 0};
        marks.reset(worldBounds);
        for (const Rect& r : invalidRects) marks.mark(r);
        pass.image = searchWorld;
        pass.area = area;
    }
    pass.start = Point{startRect.top, startRect.left};

    Point best{0, 0};
    bool found = !EmptyRect(&pass.area) && fpSearchPass(*this, pass, &best);
    Rect foundRect{0, 0, 0, 0};
    if (found) {
        if (coarse) {
            // Back to full-size coordinates, on the grid of the step: a coarse offset of 11 at
            // step 4 becomes 44. Without refine this is the final place.
            best.h = short((best.h - s.left) * hStep + s.left);
            best.v = short((best.v - s.top) * vStep + s.top);
        }
        foundRect = Rect{best.v, best.h, short(best.v + ph), short(best.h + pw)};
    }
    if (found && coarse && refine) {
        fpcopyScaled(pictureWorld, pb, workWorld, Rect{0, 0, ph, pw});
        if (maskWorld && workMaskWorld)
            fpcopyScaled(maskWorld, fpboundsOf(maskWorld), workMaskWorld, Rect{0, 0, ph, pw});
        Rect area = foundRect;
        // Room for the error of the coarse grid: step 4 adds 3 pixels on each side, which gives 7
        // × 7 places to try.
        InsetRect(&area, short(-(hStep / 2 + 1)), short(-(vStep / 2 + 1)));
        if (!SectRect(&area, &s, &area)) area = Rect{0, 0, 0, 0};
        SectRect(&area, &worldBounds, &area);
        // Stays in force after this call: later calls of Find skip the coarse pass and search at
        // full size, starting from the place found last, until NewFindPic sets a step again.
        hStep = vStep = step = 1;
        refine = 0;
        marks.reset(worldBounds);
        for (const Rect& r : invalidRects) {
            Rect hit{};
            if (SectRect(&r, &area, &hit)) marks.mark(r);
        }
        pass.image = searchWorld;
        pass.area = area;
        pass.th = ph;
        pass.tw = pw;
        pass.vector = vector;
        Point fine{0, 0};
        found = !EmptyRect(&area) && fpSearchPass(*this, pass, &fine);
        if (found) foundRect = Rect{fine.v, fine.h, short(fine.v + ph), short(fine.h + pw)};
    }
    if (!found) {
        // A failed search leaves the start place for the next one as it was before this call.
        pictureRect = kept;
        return -1;
    }
    pictureRect = foundRect;
    if (place) *place = foundRect;
    return FindMostBadDiff(foundRect);
}

double FindPic::FindMostBadDiff(Rect place) {
    if (!searchWorld || !pictureWorld || !workWorld) return -1;
    // The place is read as far as both the picture and the search world reach.
    const Rect pictureBounds = fpboundsOf(pictureWorld), worldBounds = fpboundsOf(searchWorld);
    place.bottom = short(std::min<int>(place.bottom, place.top + (pictureBounds.bottom - pictureBounds.top)));
    place.right = short(std::min<int>(place.right, place.left + (pictureBounds.right - pictureBounds.left)));
    if (!SectRect(&place, &worldBounds, &place)) return -1;
    PixBases sb{}, tb{};
    newSetPixBaseParam(fppmOf(searchWorld), &sb);
    sb.pixPtr = pixAddr(&sb, place.left, place.top);
    const short h = short(place.bottom - place.top), w = short(place.right - place.left);
    // Draws the picture anew, since Find may have left a reduced template in the work world.
    fpcopyScaled(pictureWorld, fpboundsOf(pictureWorld), workWorld, Rect{0, 0, h, w});
    newSetPixBaseParam(fppmOf(workWorld), &tb);
    tb.pixPtr = pixAddr(&tb, 0, 0);
    return double(FindMostBadDiff(sb, tb, Rect{0, 0, h, w}));
}

int FindPic::cellIndex(int x, int y) const {
    int row = int(double(y) / cellHeight), col = int(double(x) / cellWidth);
    // A place beyond the grid (a place of another size than the picture) counts in the nearest
    // cell; a check never ends the application.
    if (row >= cellRows || col >= cellColumns || row < 0 || col < 0) {
        q7n::reportFault("findpic", "FindPic: call array over at (" + std::to_string(x) + ", " +
                                        std::to_string(y) + "), counted in the nearest cell");
        row = std::clamp(row, 0, cellRows - 1);
        col = std::clamp(col, 0, cellColumns - 1);
    }
    return row * cellColumns + col;
}

int FindPic::FindMostBadDiff(PixBases search, PixBases templ, Rect area) {
    if (cells.empty()) return 100;
    for (Cell& c : cells) {
        const SInt32 score = c.score;
        c = Cell{};
        c.score = score;
    }
    const PixMapHandle mpm = (depth == 16 && maskWorld) ? fppmOf(maskWorld) : nullptr;
    const Rect mb = mpm ? (**mpm).bounds : Rect{0, 0, 0, 0};
    const int bytes = depth / 8;
    bool overrunSeen = false;
    for (int y = 0; y < area.bottom; ++y) {
        const UInt8* srow =
            reinterpret_cast<const UInt8*>(search.pixPtr) + std::ptrdiff_t(y) * search.rowBytes;
        const UInt8* trow = reinterpret_cast<const UInt8*>(templ.pixPtr) + std::ptrdiff_t(y) * templ.rowBytes;
        fpRgb prevT{}, prevS{};
        for (int x = 0; x < area.right; ++x) {
            int row = int(double(y) / cellHeight), col = int(double(x) / cellWidth);
            if (row >= cellRows || col >= cellColumns) {
                if (!overrunSeen)
                    q7n::reportFault("findpic", "FindPic: call array over; the place is larger than the "
                                                "picture, the rest counts in the last cells");
                overrunSeen = true;
                row = std::min(row, cellRows - 1);
                col = std::min(col, cellColumns - 1);
            }
            Cell& c = cells[std::size_t(row * cellColumns + col)];
            const UInt8* sp = srow + x * bytes;
            const UInt8* tp = trow + x * bytes;
            // A masked pixel is read from the search side for both, so it adds no difference, yet
            // it still counts in the cell's pixel number and so softens the cell's result.
            if (mpm && y < mb.bottom - mb.top && x < mb.right - mb.left &&
                load16(pixelAddress(mpm, mb.left + x, mb.top + y)) != 0)
                tp = sp;
            const fpRgb t = fpvalueChannels(tp, depth), s = fpvalueChannels(sp, depth);
            c.templRed += t.r;
            c.templGreen += t.g;
            c.templBlue += t.b;
            c.searchRed += s.r;
            c.searchGreen += s.g;
            c.searchBlue += s.b;
            c.count += 1;
            // The gradient is the change of red from the left neighbour; the first pixel of a row
            // has none. At a cell border the neighbour belongs to the cell before.
            if (x > 0) {
                c.templGradient += std::abs(t.r - prevT.r);
                c.searchGradient += std::abs(s.r - prevS.r);
            }
            prevT = t;
            prevS = s;
        }
    }
    // Channels run to 255 at 32 bits and to about 31 at 16 bits, so the factor for 32 bits is
    // roughly an eighth of the other.
    const double k = depth == 32 ? 0.130718954248366 : 1.07;
    int worst = 0;
    for (Cell& c : cells) {
        c.state = 1;
        // Avoids a division by zero; a cell without pixels does not affect the result.
        if (c.count == 0) {
            c.score = 100;
            continue;
        }
        const double dr = c.searchRed - c.templRed, dg = c.searchGreen - c.templGreen,
                     db = c.searchBlue - c.templBlue;
        // Compares the summed colours of the cell, so opposite differences inside it cancel out.
        // At 16 bits, 64 pixels with red 3 too high give 192, times 1.07 cut to 205, divided by 64
        // = 3, a score of 97.
        int bad = int(double(long(std::sqrt(dr * dr + dg * dg + db * db))) * k) / c.count;
        if (colorWeight != 0) {
            auto chroma = [&](int r, int g, int b) {
                // Measures how far the colour is from grey: equal channels give 0, while 30, 10, 0
                // give 20 + 30 + 10 = 60.
                const int v = std::abs(r - g) + std::abs(r - b) + std::abs(g - b);
                return depth == 32 ? v / 8 : v;
            };
            const int ct = chroma(c.templRed, c.templGreen, c.templBlue);
            const int cs = chroma(c.searchRed, c.searchGreen, c.searchBlue);
            bad += int(std::abs(ct - cs) * colorWeight) / c.count;
        }
        if (shapeWeight != 0) {
            int g = int(std::abs(c.searchGradient - c.templGradient) * shapeWeight);
            if (depth == 32) g /= 8;
            bad += g / c.count;
        }
        // The worst cell alone decides the result, so one bad spot is not averaged away. Nothing
        // clamps it at 0 when the weights are large.
        worst = std::max(worst, bad);
        c.score = 100 - bad;
    }
    return 100 - worst;
}

void FindPic::PaintResult(Rect place, double limit) {
    // The cells are empty after Dispose although the grid's size is still set, so both are tested.
    if (!(cellRows * cellHeight > 0) || cells.empty()) return;
    const RGBColor red{65535, 0, 0}, pink{65535, 32768, 32768}, blue{0, 0, 65535};
    // The small extra keeps rounding in the repeated addition from leaving the last value just
    // under the limit, which would give one turn too many.
    for (double y = 0; y < cellRows * cellHeight; y += cellHeight + 0.001) {
        for (double x = 0; x < cellColumns * cellWidth; x += cellWidth + 0.001) {
            const Cell& c = cells[std::size_t(cellIndex(int(x), int(y)))];
            Rect r{short(y), short(x), short(y + cellHeight), short(x + cellWidth)};
            OffsetRect(&r, place.left, place.top);
            // Cells below the limit get a red oval; the others get a dot, drawn as a line of no
            // length with a 2 × 2 pen.
            if (c.score < limit) {
                RGBForeColor(&red);
                FrameOval(&r);
            } else {
                RGBForeColor(c.state == 1 ? &pink : &blue);
                PenSize(2, 2);
                MoveTo(short((r.left + r.right) / 2), short((r.top + r.bottom) / 2));
                LineTo(short((r.left + r.right) / 2), short((r.top + r.bottom) / 2));
                PenSize(1, 1);
            }
            ForeColor(blackColor);
        }
    }
}

int FindPic::PaintResult3D(Rect place, double) {
    if (cells.empty()) return 0;
    const RGBColor red{65535, 0, 0};
    RGBForeColor(&red);
    int largest = 0;
    const short ph = short(place.bottom - place.top);
    for (int row = 0; row < cellRows; ++row) {
        for (int col = 0; col < cellColumns; ++col) {
            const Cell& c = cells[std::size_t(row * cellColumns + col)];
            // Here the shape difference is taken without the division by 8 that the rating applies
            // at 32 bits; with a shape weight of 0 every line is flat.
            const int d =
                c.count ? int(std::abs(c.searchGradient - c.templGradient) * shapeWeight) / c.count : 0;
            largest = std::max(largest, d);
            const short px = short(int((col + 0.5) * cellWidth) + place.left);
            // Draws one line for each row of cells, lifted above the place by its height and 8
            // pixels. Vertical coordinates grow downwards, so a larger difference dips the line.
            const short py = short(int((row + 0.5) * cellHeight) + place.top - ph - 8 + d);
            if (col == 0)
                MoveTo(px, py);
            else
                LineTo(px, py);
        }
    }
    MoveTo(place.left, short(place.bottom + 12));
    const std::string text = std::to_string(largest);
    Str255 s{};
    // DrawString takes a Pascal string: the length goes into byte 0 and the digits follow.
    s[0] = UInt8(text.size());
    std::copy(text.begin(), text.end(), s + 1);
    DrawString(s);
    ForeColor(blackColor);
    return largest;
}

// Both sides must exceed a bound, so the smaller one decides: 60 × 30 gives 2, and 48 × 48 gives 3
// because the comparison is strict.
short findReductionLevel(long width, long height) {
    if (width > 48 && height > 48) return 4;
    if (width > 32 && height > 32) return 3;
    if (width > 24 && height > 24) return 2;
    return 1;
}
