/*
 * Finds a marker of one colour in a window of a picture and reports its centre. jumpTomarkerProc
 * picks the finder by shape. The oval and the first rectangle finder share traceBlob, which
 * follows a blob's edges down row by row with the Search scans; on success they shrink the
 * caller's window to the blob's box and then work out the centre. rectCenterNew counts pixels per
 * row and column instead, and findRectMarkerConer looks for the pixels farthest from the centre of
 * gravity. Positions are in the map's coordinates, and ovalCenter leaves its fine offsets in two
 * globals.
 */
#include "inspection/markers/centre_finders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "imaging/fill/color_markers.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/marker_color.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

// Written by ovalCenter once it has a blob; the other finders leave the values of the last oval
// standing.
short ovSubx = 0;
short ovSuby = 0;

namespace {

using q7n::px::mapOf;
using q7n::px::PixelArea;

// Tests against the map, not the window, so a neighbour just outside the window can still be asked
// for.
bool inside(const PixelArea& a, int h, int v) {
    const Rect& b = a.bounds();
    return h >= b.left && h < b.right && v >= b.top && v < b.bottom;
}

// Scans one row from x towards step (+1 right, -1 left) while the pixel's match with the colour
// differs from want; the window edges and the map bounds stop it.
short scanRow(PixMapHandle map, const Rect* window, int x, int y, short colour, bool want, int step) {
    PixelArea a;
    // A start outside the map gives -1, the same answer as a scan that finds nothing.
    if (!window || !mapOf(map, a) || !inside(a, x, y)) return -1;
    const UInt32 c = a.fromColor16(colour);
    if (step > 0) {
        const int end = std::min<int>(window->right, a.bounds().right);
        for (int h = x; h < end; ++h)
            if ((a.get(h, y) == c) == want) return short(h);
    } else {
        const int end = std::max<int>(window->left + 1, a.bounds().left);
        // The window's right edge is exclusive, so a scan starting on it begins one column further
        // left.
        for (int h = x == window->right ? x - 1 : x; h >= end; --h)
            if ((a.get(h, y) == c) == want) return short(h);
    }
    return -1;
}

// The blob one tracer found: its box (inclusive), the edges of each traced row and the outcome.
struct Edge {
    short v, left, right;
};
struct Blob {
    // Starts as none, so a return before any blob is traced already carries the right answer.
    short result = 1; // 0 found, 1 none, 2 touching the border, -1 the operator stopped
    Rect box{};       // inclusive: top row, leftmost column, last row, rightmost column
    std::vector<Edge> rows;
};

// Rows beyond this are no longer stored but still count for the box and the area.
constexpr std::size_t kMaxRows = 2560;

// Tries each row from the top as the start of a blob and follows the left and right edge downwards
// until a row breaks off. For a rectangle each row is scanned inwards from both window sides; for
// an oval the search starts at the edges of the row above. inset matters only for a rectangle.
Blob traceBlob(PixMapHandle map, const Rect& w, UInt16 colour, bool rectangle, const Rect& inset) {
    Blob out;
    PixelArea a;
    if (!mapOf(map, a)) return out;
    const UInt32 c = a.fromColor16(short(colour));
    auto is = [&](int h, int v) { return inside(a, h, v) && a.get(h, v) == c; };
    const short tvWidth = tvRectWidth();
    int outsideStarts = 0;
    for (int v = w.top; v < w.bottom; ++v) {
        const short s = SearchRight(map, &w, w.left, short(v), short(colour));
        if (s < 0) continue;
        if (rectangle && (s < inset.left || s >= inset.right || v < inset.top || v >= inset.bottom))
            ++outsideStarts;
        // The start must have the colour right below it and also diagonally below, so single dots
        // and upright lines one pixel wide do not begin a blob.
        if (!is(s, v + 1) || !(is(s - 1, v + 1) || is(s + 1, v + 1))) continue;

        Blob b;
        short left = s, right;
        if (rectangle) {
            right = SearchLeft(map, &w, w.right, short(v), short(colour));
        } else {
            // The oval's first row ends with its first run. If the run meets no other colour, it
            // reaches the window's or the map's last column.
            const short r = SearchRightW(map, &w, s, short(v), short(colour));
            right = short(r < 0 ? std::min<int>(w.right, a.bounds().right) - 1 : r - 1);
        }
        if (right < left) continue;
        b.box = Rect{short(v), left, short(v), right};
        b.rows.push_back(Edge{short(v), left, right});
        // Each row adds its right minus its left edge, one less than its pixels: a row from 10 to
        // 14 adds 4.
        long area = right - left;
        int traced = 0;
        // Stays true only if the loop runs out of rows, which means the blob goes on to the bottom
        // of the window.
        bool reachedBottom = true;
        int y = v + 1;
        for (; y < w.bottom; ++y) {
            // Asked once per row, so the operator can break off a long trace.
            if (getCommandPeriod()) {
                b.result = -1;
                return b;
            }
            short nl, nr;
            if (rectangle) {
                nl = SearchRight(map, &w, w.left, short(y), short(colour));
                nr = SearchLeft(map, &w, w.right, short(y), short(colour));
                // A lone stray pixel outside the previous edge does not move it.
                if (nl >= 0 && nl < left && !is(nl + 1, y)) nl = left;
                // The same for the right: with right = 60, a pixel at 64 without the colour at 63
                // leaves the edge at 60.
                if (nr >= 0 && nr > right && !is(nr - 1, y)) nr = right;
                // A row without the colour ends the blob; y then stands on that row.
                if (nl < 0 || nr < 0 || nr < nl) {
                    reachedBottom = false;
                    break;
                }
            } else {
                // If the old edge is still in the colour, the blob may have widened: the scan goes
                // outwards to the first other pixel and steps back one, so a stop at 17 gives 18.
                // Otherwise it has narrowed and the scan goes inwards to the next pixel of the
                // colour.
                if (is(left, y)) {
                    const short x = SearchLeftW(map, &w, left, short(y), short(colour));
                    nl = short(x < 0 ? -1 : x + 1);
                } else {
                    nl = SearchRight(map, &w, left, short(y), short(colour));
                }
                if (is(right, y)) {
                    const short x = SearchRightW(map, &w, right, short(y), short(colour));
                    nr = short(x < 0 ? -1 : x - 1);
                } else {
                    nr = SearchLeft(map, &w, right, short(y), short(colour));
                }
                if (nl < 0 || nr < 0 || nr < nl) {
                    reachedBottom = false;
                    break;
                }
            }
            left = nl;
            right = nr;
            b.box.left = std::min(b.box.left, left);
            b.box.right = std::max(b.box.right, right);
            b.box.bottom = short(y);
            area += right - left;
            if (b.rows.size() < kMaxRows) b.rows.push_back(Edge{short(y), left, right});
            ++traced;
            // A blob as tall as the camera view is the picture's ground, not a marker.
            if (tvWidth > 21 && traced > tvWidth - 21) traced = 0;
        }
        // The box is inclusive and the window's right and bottom are not, hence the - 1. A blob at
        // the border may be cut off, so the search ends here with 2 and no later rows are tried.
        const bool touches = b.box.top == w.top || b.box.left == w.left || b.box.bottom == w.bottom - 1 ||
                             reachedBottom || b.box.right == w.right - 1;
        if (touches) {
            b.result = 2;
            return b;
        }
        if (area <= 16 || traced < 5) {
            // Resumes at the row that broke the trace: started at 40 and broken at 44, v becomes
            // 43 and the loop's increment makes it 44.
            v = std::max(v, y - 1);
            continue;
        }
        b.result = 0;
        return b;
    }
    // Many rows whose first pixel of the colour lies outside the inset suggest something at the
    // border, reported as 2 rather than as nothing found.
    out.result = rectangle && outsideStarts > 16 ? 2 : 1;
    return out;
}

UInt16 blobColour(short white) {
    return white ? 0x7FFF : 0;
}

// Draws red lines into the world and restores black.
template <class Draw> void drawRed(GWorldPtr world, const Draw& draw) {
    // Must be made before the world is set. It gives the former port back at the end of the scope,
    // after ForeColor has put black back in the world itself.
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    draw();
    ForeColor(blackColor);
}

} // namespace

// The plain scans look for the first pixel of the colour, the W scans for the first that is not.
// With the colour in columns 10 to 14, SearchRight from 0 gives 10 and SearchRightW from 10 gives
// 15.
short SearchRight(PixMapHandle map, const Rect* window, short x, short y, short colour) {
    return scanRow(map, window, x, y, colour, true, 1);
}
short SearchRightW(PixMapHandle map, const Rect* window, short x, short y, short colour) {
    return scanRow(map, window, x, y, colour, false, 1);
}
short SearchLeft(PixMapHandle map, const Rect* window, short x, short y, short colour) {
    return scanRow(map, window, x, y, colour, true, -1);
}
short SearchLeftW(PixMapHandle map, const Rect* window, short x, short y, short colour) {
    return scanRow(map, window, x, y, colour, false, -1);
}
short SearchPix(PixMapHandle map, short x, short y, short colour) {
    PixelArea a;
    // A position outside the map answers 0, like a pixel of another colour.
    if (!mapOf(map, a) || !inside(a, x, y)) return 0;
    return a.get(x, y) == a.fromColor16(colour) ? 1 : 0;
}

// Takes the centre from medians: the row and the column at which half of the blob's pixels have
// been passed. A few stray pixels at the rim therefore hardly move it.
short ovalCenter(GWorldPtr world, Rect* window, Point* centre, short white) {
    if (!world || !window || !centre) return 1;
    PixMapHandle map = GetGWorldPixMap(world);
    const UInt16 colour = blobColour(white);
    const Blob b = traceBlob(map, *window, colour, false, *window);
    // A stop by the operator comes back as 0, with window and centre as they were given.
    if (b.result == -1) return 0;
    if (b.result != 0) return b.result;
    *window = Rect{b.box.top, b.box.left, short(b.box.bottom + 1), short(b.box.right + 1)};
    const Rect& w = *window;
    PixelArea a;
    if (!mapOf(map, a)) return 1;
    const UInt32 c = a.fromColor16(short(colour));
    // The outermost ring of the box is left out of the counting.
    const int t = w.top + 1, l = w.left + 1, bt = w.bottom - 1, r = w.right - 1;
    long n = 0;
    for (int v = t; v < bt; ++v)
        for (int h = l; h < r; ++h) n += a.get(h, v) == c;
    const int halfW = (w.right - w.left) / 2, halfH = (w.bottom - w.top) / 2;
    const int midH = (w.left + w.right) / 2, midV = (w.top + w.bottom) / 2;
    *centre = Point{short(midV), short(midH)};
    // Together with the middle of the box set above, these are the answers if the inner area holds
    // no pixel of the colour.
    ovSubx = ovSuby = 0;
    // Pixels are counted row by row; with n = 100 the 50th gives the centre's row.
    long count = 0;
    bool done = false;
    for (int v = t; v < bt && !done; ++v)
        for (int h = l; h < r && !done; ++h)
            if (a.get(h, v) == c && ++count >= n / 2) {
                centre->v = short(v);
                // The offset of that pixel from the middle column, in tenths of half the width: 6
                // columns to the right with halfW = 20 gives 60 / 20 = 3.
                ovSubx = short(halfW ? ((h - midH) * 10) / halfW : 0);
                done = true;
            }
    // The second pass counts column by column and needs both the count and the flag fresh.
    count = 0;
    done = false;
    for (int h = l; h < r && !done; ++h)
        for (int v = t; v < bt && !done; ++v)
            if (a.get(h, v) == c && ++count >= n / 2) {
                centre->h = short(h);
                ovSuby = short(halfH ? ((v - midV) * 10) / halfH : 0);
                done = true;
            }
    return 0;
}

// centre is read before it is written: on entry h and v may give the expected width and height,
// and both 0 means no expectation.
short rectCenter(GWorldPtr world, Rect* window, Point* centre, short white) {
    if (!world || !window || !centre) return 1;
    PixMapHandle map = GetGWorldPixMap(world);
    const UInt16 colour = blobColour(white);
    Rect inset = *window;
    // A window 100 wide with an expected width of 40 gets a margin of 30 on each side.
    if (centre->h != 0 || centre->v != 0)
        InsetRect(&inset, short((window->right - window->left - centre->h) / 2),
                  short((window->bottom - window->top - centre->v) / 2));
    else
        InsetRect(&inset, 2, 2);
    const Blob b = traceBlob(map, *window, colour, true, inset);
    if (b.result == -1) return 0;
    if (b.result != 0) return b.result;

    const int midRow = (b.box.top + b.box.bottom) / 2;
    const int cc = (b.box.left + b.box.right) / 2;
    struct Corner {
        int h = 0, v = 0, score = INT_MIN;
        bool found = false;
    };
    Corner tl, tr, br, bl;
    // The first candidate is taken whatever its score; after that a higher score wins, and an
    // equal one only with lastWins.
    auto take = [](Corner& k, int h, int v, int score, bool lastWins) {
        if (!k.found || score > k.score || (lastWins && score == k.score)) k = Corner{h, v, score, true};
    };
    for (const Edge& e : b.rows) {
        // The middle row belongs to both halves. The score is the sum of the distances across and
        // down from the middle: with cc = 50 and midRow = 40, an edge at column 30 in row 22
        // scores 20 + 18 = 38.
        if (e.v <= midRow) {
            if (e.left < cc) take(tl, e.left, e.v, (cc - e.left) + (midRow - e.v), false);
            if (e.right > cc) take(tr, e.right, e.v, (e.right - cc) + (midRow - e.v), false);
        }
        // Rows come from top to bottom, so on a tie the lower corners take the later row, while
        // the upper ones keep the earlier.
        if (e.v >= midRow) {
            if (e.right > cc) take(br, e.right, e.v, (e.v - midRow) + (e.right - cc), true);
            if (e.left < cc) take(bl, e.left, e.v, (e.v - midRow) + (cc - e.left), true);
        }
    }
    *window = Rect{b.box.top, b.box.left, short(b.box.bottom + 1), short(b.box.right + 1)};
    const bool sides = tl.found && tr.found && br.found && bl.found && tl.h <= cc && bl.h <= cc &&
                       tr.h >= cc && br.h >= cc && tl.v <= midRow && tr.v <= midRow && bl.v >= midRow &&
                       br.v >= midRow;
    // The lines are drawn into the picture itself, after the last reading of its pixels on this
    // path.
    if (sides) {
        const Point mid{short(midRow), short(cc)};
        drawRed(world, [&] {
            for (const Corner* k : {&tl, &tr, &br, &bl}) {
                MoveTo(mid.h, mid.v);
                LineTo(short(k->h), short(k->v));
            }
        });
        // Averages each side first and then the two sides, in whole pixels: left corners at 20 and
        // 22, right ones at 80 and 82 give (21 + 81) / 2 = 51.
        centre->h = short(((bl.h + tl.h) / 2 + (br.h + tr.h) / 2) / 2);
        centre->v = short(((tl.v + bl.v) / 2 + (br.v + tr.v) / 2) / 2);
    } else {
        // Without four usable corners the centre of gravity inside the blob's box stands in.
        Point p{0, 0};
        GetGravity(map, *window, &p, colour);
        *centre = p;
    }
    return 0;
}

short rectCenterNew(GWorldPtr world, Rect* window, Point* centre, short white) {
    if (!world || !window || !centre) return 1;
    PixelArea a;
    if (!mapOf(GetGWorldPixMap(world), a)) return 1;
    const UInt32 c = a.fromColor16(short(blobColour(white)));
    // A reference to the caller's window, so it changes with the assignment near the end; the new
    // rectangle is built completely from the old values first.
    const Rect& w = *window;
    auto is = [&](int h, int v) { return inside(a, h, v) && a.get(h, v) == c; };
    const int rows = std::max(0, w.bottom - w.top), cols = std::max(0, w.right - w.left);
    std::vector<long> perRow(std::size_t(rows), 0), perCol(std::size_t(cols), 0);
    for (int v = w.top; v < w.bottom; ++v)
        for (int h = w.left; h < w.right; ++h)
            if (is(h, v)) {
                // Any pixel of the colour on the window's border refuses the whole window, and
                // neither window nor centre has been changed by then.
                if (v == w.top || v == w.bottom - 1 || h == w.left || h == w.right - 1) return 1;
                ++perRow[std::size_t(v - w.top)];
                ++perCol[std::size_t(h - w.left)];
            }
    // The first and last line whose count reaches the mean of the lines that hold any.
    auto span = [](const std::vector<long>& counts, int& first, int& last) {
        long sum = 0, lines = 0;
        for (long n : counts)
            if (n > 0) sum += n, ++lines;
        first = last = -1;
        if (lines == 0) return;
        // Counts of 1, 20, 20, 20, 1 have the limit 62 / 5 = 12, so the span runs from index 1 to
        // 3 and the thin outer lines are cut off.
        const long limit = sum / lines;
        for (std::size_t i = 0; i < counts.size(); ++i)
            if (counts[i] > 0 && counts[i] >= limit) {
                if (first < 0) first = int(i);
                last = int(i);
            }
    };
    int top, bottom, left, right;
    span(perRow, top, bottom);
    span(perCol, left, right);
    if (top < 0 || left < 0) return 1;
    *window =
        Rect{short(w.top + top), short(w.left + left), short(w.top + bottom + 1), short(w.left + right + 1)};
    *centre =
        Point{short((window->top + window->bottom - 1) / 2), short((window->left + window->right - 1) / 2)};
    return 0;
}

// Returns the centre of gravity and fills corners with the farthest pixel of each quarter around
// it, in the order top left, top right, bottom right, bottom left.
Point findRectMarkerConer(GWorldPtr world, short colour, Rect* window, Point* corners) {
    Point centre{0, 0};
    if (!world || !window || !corners) return centre;
    PixMapHandle map = GetGWorldPixMap(world);
    GetGravity(map, *window, &centre, colour);
    PixelArea a;
    if (!q7n::px::areaOf(map, *window, a)) return centre;
    const UInt32 c = a.fromColor16(colour);
    // Below any distance, so that even a pixel exactly on the centre counts for its quarter.
    double best[4] = {-1, -1, -1, -1};
    // A quarter without the colour keeps the centre as its corner.
    for (int i = 0; i < 4; ++i) corners[i] = centre;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            if (a.get(h, v) != c) continue;
            // A pixel in the centre's own column counts as right and one in its row as below.
            const bool right = h >= centre.h, below = v >= centre.v;
            const int q = below ? (right ? 2 : 3) : (right ? 1 : 0);
            const double d = std::hypot(h - centre.h, v - centre.v);
            if (d > best[q]) {
                best[q] = d;
                corners[q] = Point{short(v), short(h)};
            }
        }
    return centre;
}

// For shapes 0, 1 and 3, 0 comes back for a found marker; an unsupported shape also answers 0,
// with window and centre untouched. The finders turn a stop into 0, so no negative value reaches
// the cast to UInt8.
UInt8 jumpTomarkerProc(GWorldPtr world, Rect* window, Point* centre, short white, short shape) {
    switch (shape) {
    case 0:
        return UInt8(ovalCenter(world, window, centre, white));
    case 1:
        return UInt8(rectCenter(world, window, centre, white));
    case 2:
        myAlert("No support match type marker");
        return 0;
    case 3: {
        if (!world || !window || !centre) return 1;
        DoublePoint dp{0, 0};
        // The cross is searched in 0x7FFF whatever white says, and its window is not shrunk to the
        // marker.
        if (!GetCrossMarkerCenter(GetGWorldPixMap(world), window, 0x7FFF, &dp)) return 1;
        *centre = Point{short(dp.v), short(dp.h)};
        const Rect w = *window;
        const Point p = *centre;
        drawRed(world, [&] {
            MoveTo(w.left, p.v);
            LineTo(short(w.right - 1), p.v);
            MoveTo(p.h, w.top);
            LineTo(p.h, short(w.bottom - 1));
        });
        return 0;
    }
    default:
        return 0;
    }
}
