// Blob shapes measured on a grid and compared with drawn samples.
//
// A classification links its query first in the list while it compares, so the walk over the
// samples skips the query itself, and unlinks and deletes it before it returns.
#include "checks/matching/shape_class.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "platform/base/not_yet.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// The distance of a sample that was left out of a comparison. In WhatShape's score it comes to 100
// - sqrt(1000000) / 10 = 0.
constexpr double kNotCompared = 1000000;
constexpr UInt32 kOpaqueYellow = 0xFFF8F800;
// Goes into the caller's name buffer when no sample wins, so that buffer needs room for at least
// 13 bytes.
constexpr const char* kUnknown = "Unknow shape";
// The font number the letter samples are drawn in, bound to the shipped font file.
constexpr short kSampleFont = 3000;

// Made by OpenShapeClass and dropped by CloseShapeClass; the free function WhatShape answers 0
// while it is empty.
std::unique_ptr<CShapeList> gOpenShapeClass;

// At most 255 bytes and the terminator, and no byte more (callers' name buffers may be shorter
// than 256 bytes when the names they expect are short).
void copyName(char* dst, const char* src) {
    // A null source counts as an empty name, so dst always ends up terminated.
    const std::size_t n = src ? strnlen(src, 255) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Whether the pixel at (h, v) of a 16- or 32-bit map is the blob colour.
struct BlobTest {
    int depth = 0;
    // Holds the colour in the map's own pixel format: the 16-bit value as it is, or its 32-bit
    // conversion.
    UInt32 wanted = 0;
    bool operator()(const UInt8* p) const {
        if (depth == 16) return load16(p) == wanted;
        const UInt32 v = load32(p);
        // In a 32-bit map this yellow counts as blob whichever colour was asked for.
        return v == wanted || v == kOpaqueYellow;
    }
};

// The part of rect inside the map's bounds.
Rect insideMap(const PixMap& pm, Rect r) {
    Rect c{std::max(r.top, pm.bounds.top), std::max(r.left, pm.bounds.left),
           std::min(r.bottom, pm.bounds.bottom), std::min(r.right, pm.bounds.right)};
    // A rectangle wholly outside the map would come out with negative sides. With bounds 0 to 100
    // and a rectangle from 120 to 140 the bottom would be 100 above a top of 120; it becomes 120,
    // an empty rectangle.
    if (c.bottom < c.top) c.bottom = c.top;
    if (c.right < c.left) c.right = c.left;
    return c;
}

// Quarter turn clockwise of a square grid of cells: new[r][c] = old[rows - 1 - c][r].
void turnCells(double* cells, int rows) {
    // The turn writes over its own input, so it reads from a copy. With 3 rows, new[0][2] takes
    // old[0][0]: the top left cell moves to the top right. The caller's array must hold rows ×
    // rows values.
    std::vector<double> old(cells, cells + rows * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < rows; ++c) cells[r * rows + c] = old[std::size_t((rows - 1 - c) * rows + r)];
}

// Disposes of the sample world on every way out of the sampling functions, including the early
// returns.
struct WorldOwner {
    GWorldPtr world = nullptr;
    ~WorldOwner() {
        if (world) DisposeGWorld(world);
    }
};

// A 32-bit world of bounds r made current with black ink on white; false when it cannot be made.
bool openSampleWorld(WorldOwner& owner, Rect r) {
    if (NewGWorld(&owner.world, 32, &r, nullptr, nullptr, 0) != noErr || !owner.world) {
        owner.world = nullptr;
        return false;
    }
    // Changes the current port, which is why both callers declare a SavedGWorld before they call
    // this.
    SetGWorld(owner.world, nullptr);
    LockPixels(GetGWorldPixMap(owner.world));
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    PenNormal();
    return true;
}

// Binds the sample font once; without the file the letters come from the port's own font.
bool sampleFontReady() {
    // The static initialiser runs a single time and its result is kept, so a missing font file is
    // reported once and not tried again.
    static const bool ready = [] {
        const std::string path = (q7n::res::folder() / "fonts" / "DejaVuSans.ttf").string();
        if (RegisterFontFile(kSampleFont, path.c_str())) return true;
        q7n::reportFault("shapes", "the letter samples' font " + path + " cannot be read");
        return false;
    }();
    return ready;
}

// Exact black alone counts, so grey pixels at a letter's edge stay outside the ink box.
bool isInk(const UInt8* p, int depth) {
    return depth == 16 ? load16(p) == 0 : load32(p) == 0xFF000000u;
}

// Bounding box of the ink (black pixels) of r in map; bottom and right one past the last ink.
Rect inkBox(PixMapHandle map, Rect r) {
    const PixMap& pm = **map;
    const Rect c = insideMap(pm, r);
    // Starts inside out, so the first ink pixel sets all four sides: a single one at column 5, row
    // 3 gives top 3, left 5, bottom 4, right 6.
    Rect box{SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
    for (int v = c.top; v < c.bottom; ++v)
        for (int h = c.left; h < c.right; ++h)
            if (isInk(pixelAddress(map, h, v), pm.pixelSize)) {
                box.top = short(std::min<int>(box.top, v));
                box.left = short(std::min<int>(box.left, h));
                box.bottom = short(std::max<int>(box.bottom, v + 1));
                box.right = short(std::max<int>(box.right, h + 1));
            }
    // Still inside out means no ink was met; the empty rectangle then gives a shape without ink.
    if (box.bottom < box.top) return Rect{0, 0, 0, 0};
    return box;
}

} // namespace

// Sets the state of a shape without ink, which the measuring constructor keeps whenever it returns
// early.
CShape::CShape() {
    std::fill(std::begin(cellShare), std::end(cellShare), 0.0);
    std::fill(std::begin(diffSquare), std::end(diffSquare), 0.0);
    blobBounds = Rect{0, 0, 0, 0};
    pixelShare = 0;
    blobColor = 0;
    inkFound = false;
    bestDistance = 0;
    bestTurn = 0;
    kindMask = 0;
    sampleName[0] = 0;
}

// Measures in two passes: the first counts the blob pixels, the second spreads a total of 1000
// over the grid cells they fall in. With 200 blob pixels each adds 5 to its cell, so blobs of
// different sizes can be compared by cell.
CShape::CShape(PixMapHandle map, Rect rect, short rows, short columns, short color) : CShape() {
    blobBounds = rect;
    blobColor = color;
    if (!map || !*map || rows <= 0 || columns <= 0) return;
    const PixMap& pm = **map;
    if (!pm.baseAddr || (pm.pixelSize != 16 && pm.pixelSize != 32)) return;
    const BlobTest isBlob{pm.pixelSize, pm.pixelSize == 16 ? UInt32(UInt16(color)) : _16to32(color)};
    const Rect c = insideMap(pm, rect);
    long n = 0;
    for (int v = c.top; v < c.bottom; ++v)
        for (int h = c.left; h < c.right; ++h) n += isBlob(pixelAddress(map, h, v)) ? 1 : 0;
    // Avoids the division by zero below. A pixel found also proves that rect has positive sides,
    // so neither cell size is 0.
    if (n == 0) return;
    pixelShare = 1000.0 / double(n);
    const double cellH = double(rect.bottom - rect.top) / rows;
    const double cellW = double(rect.right - rect.left) / columns;
    for (int v = c.top; v < c.bottom; ++v)
        for (int h = c.left; h < c.right; ++h) {
            if (!isBlob(pixelAddress(map, h, v))) continue;
            // The cell is taken from the unclipped rectangle, so a blob cut off by the map's edge
            // keeps its place in the grid. With 64 pixels in 8 rows a cell is 8 high, and the
            // pixel 20 below the top falls in row 2. The limit catches rounding at the far edge.
            const int row = std::min(int(double(v - rect.top) / cellH), rows - 1);
            const int column = std::min(int(double(h - rect.left) / cellW), columns - 1);
            const int cell = row * rows + column;
            if (cell >= 0 && cell < kMaxCells) cellShare[cell] += pixelShare;
            inkFound = true;
        }
}

CShapeList::CShapeList() = default;

CShapeList::~CShapeList() {
    // Separater allocates the boxes with calloc, so they go back through free.
    std::free(boxes);
}

// Measures the rectangle on this list's grid, grid.v rows by grid.h columns, and hands the shape
// to the list. The pointer returned is the list's node, which WhatShape removes again for its
// query.
CShape* CShapeList::NewShape(PixMapHandle map, Rect rect, long mask, short color, const char* name) {
    auto shape = std::make_unique<CShape>(map, rect, grid.v, grid.h, color);
    copyName(shape->sampleName, name);
    shape->kindMask = std::int32_t(mask);
    return static_cast<CShape*>(AddNode(shape.release()));
}

// Measures the blob as a temporary node and compares it in four quarter turns with each sample
// whose kind shares a bit with mask. The smallest sum of squared cell differences wins. Each
// sample keeps its own best distance and turn afterwards, and FindLank sorts by that distance.
double CShapeList::WhatShape(PixMapHandle map, Rect rect, long mask, short color, char* name) {
    CShape* query = NewShape(map, rect, mask, color, "");
    double best = kNotCompared;
    const CShape* winner = nullptr;
    // Keeps the comparison inside the cell arrays whatever featureCount holds.
    const int cells = std::clamp<int>(featureCount, 0, CShape::kMaxCells);
    if (query->inkFound) {
        best = double(INT_MAX);
        for (short turn = 0; turn < 4; ++turn) {
            // Turning the one query spares turning every sample. The turns add up: the third pass
            // turns a grid that has been turned once already.
            if (turn > 0) turnCells(query->cellShare, grid.v);
            for (CNode* node = GetNode(0); node; node = NextNode(node)) {
                auto* s = static_cast<CShape*>(node);
                if (s == query || (s->kindMask & mask) == 0) {
                    s->bestDistance = kNotCompared;
                    continue;
                }
                // Clears what an earlier classification left; the later turns must keep the value
                // so that it ends as the lowest of the four.
                if (turn == 0) s->bestDistance = kNotCompared;
                double d = 0;
                for (int i = 0; i < cells; ++i) {
                    const double diff = s->cellShare[i] - query->cellShare[i];
                    query->diffSquare[i] = diff * diff;
                    d += query->diffSquare[i];
                }
                if (d < s->bestDistance) {
                    s->bestDistance = d;
                    s->bestTurn = turn;
                }
                if (d < best) {
                    // The fraction is dropped, so a later candidate must fall below the whole
                    // number: after 12.7 the mark stands at 12 and 12.4 does not take over. On a
                    // tie the earlier turn or sample stays.
                    best = std::trunc(d);
                    winner = s;
                }
            }
        }
        if (!winner) best = kNotCompared;
    }
    if (name) copyName(name, winner ? winner->sampleName : kUnknown);
    DelNode(query);
    // Identical grids score 100 and a squared distance of 10000 scores 90. The score can go below
    // 0: two blobs each filling one different cell are 2000000 apart, which gives about -41.
    return 100 - std::sqrt(best) / 10;
}

// Each figure is erased, drawn and measured in the same rectangle before the next one replaces it,
// so map must belong to the current port.
void CShapeList::paintShapes(PixMapHandle map, Rect r, const bool (&which)[8]) {
    static constexpr const char* kNames[8] = {"rect",    "round8", "round16", "round24",
                                              "round28", "oval",   "lozenge", "slash"};
    // Corner sizes for the four round rectangles; the other places are not used.
    static constexpr short kCorner[8] = {0, 8, 16, 24, 28, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        if (!which[i]) continue;
        EraseRect(&r);
        if (i == 0) {
            PaintRect(&r);
        } else if (i <= 4) {
            PaintRoundRect(&r, kCorner[i], kCorner[i]);
        } else if (i == 5) {
            PaintOval(&r);
        } else if (i == 6) {
            const short midH = short((r.left + r.right) / 2), midV = short((r.top + r.bottom) / 2);
            PolyHandle poly = OpenPoly();
            MoveTo(midH, r.top);
            LineTo(r.right, midV);
            LineTo(midH, r.bottom);
            LineTo(r.left, midV);
            LineTo(midH, r.top);
            ClosePoly();
            if (poly) {
                PaintPoly(poly);
                KillPoly(poly);
            }
        } else {
            // The pen hangs below and to the right of its point, so the path is raised by 6, half
            // the pen's height. In a 64-pixel square the stroke spans 58 to 70 at the left end and
            // -6 to 6 at the right, centred on the corner heights.
            PenSize(12, 12);
            MoveTo(r.left, short(r.bottom - 6));
            LineTo(r.right, short(r.top - 6));
            // Back to the normal pen, so the thick one does not carry over into later drawing.
            PenSize(1, 1);
        }
        NewShape(map, r, kShapeFamilyShapes, 0, kNames[i]);
    }
}

void CShapeList::SampleShape(Rect r) {
    q7n::qd::SavedGWorld port;
    WorldOwner owner;
    if (!openSampleWorld(owner, r)) return;
    PixMapHandle map = GetGWorldPixMap(owner.world);
    static constexpr bool kAll[8] = {true, true, true, true, true, true, true, true};
    paintShapes(map, r, kAll);
    SampleLetter(map, r, kShapeFamilyDigits, '0', '9');
    SampleLetter(map, r, kShapeFamilyCapitals, 'A', 'Z');
    SampleLetter(map, r, kShapeFamilySmallLetters, 'a', 'z');
}

// Samples just the figures that suit the given size, drawn at that size; the lozenge and the slash
// are never among them.
void CSimpleShape::SampleShape(Rect r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    q7n::qd::SavedGWorld port;
    WorldOwner owner;
    if (!openSampleWorld(owner, r)) return;
    // Whole-number division: 40 × 70 gives 1 and gets an oval sample, 40 × 80 gives 2 and does
    // not.
    const int m = std::min(w, h), ratio = std::max(w, h) / m;
    bool which[8] = {true};
    // A round rectangle is drawn only when its corner size is smaller than the short side. A short
    // side of 20 allows corners of 8 and 16, but not 24 or 28.
    which[1] = m >= 9;
    which[2] = which[1] && m >= 17;
    which[3] = which[2] && m >= 25;
    which[4] = which[3] && m >= 29;
    which[5] = ratio == 1;
    paintShapes(GetGWorldPixMap(owner.world), r, which);
}

void CShapeList::SampleLetter(PixMapHandle map, Rect r, long mask, short first, short last) {
    if (!map || !*map) return;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    // The port's font and size are read before they change and put back after the last letter.
    const short oldFont = port ? GetPortTextFont(port) : 0;
    const short oldSize = port ? GetPortTextSize(port) : 12;
    if (sampleFontReady()) TextFont(kSampleFont);
    TextSize(64);
    for (short c = first; c <= last && c < 256; ++c) {
        EraseRect(&r);
        // Places the baseline 8 pixels above the bottom, leaving room for descenders.
        MoveTo(r.left, short(r.bottom - 8));
        DrawChar(c);
        const char name[2] = {char(c), 0};
        // Measured over the letter's ink box instead of r, so the margins around the letter do not
        // shift its cells.
        NewShape(map, inkBox(map, r), mask, 0, name);
    }
    TextFont(oldFont);
    TextSize(oldSize);
}

CShape** CShapeList::FindLank() {
    const long n = GetNumOfNode();
    // The extra zeroed place ends the list with a null pointer. The array passes to the caller,
    // who releases it with std::free; the shapes in it still belong to the list.
    auto** list = static_cast<CShape**>(std::calloc(std::size_t(n) + 1, sizeof(CShape*)));
    if (!list) return nullptr;
    long i = 0;
    for (CNode* node = GetNode(0); node && i < n; node = NextNode(node))
        list[i++] = static_cast<CShape*>(node);
    std::stable_sort(list, list + i, [](const CShape* a, const CShape* b) {
        return std::trunc(a->bestDistance - b->bestDistance) < 0;
    });
    return list;
}

namespace {

// Brightness on a 5-bit scale per channel, summed over the three channels.
int brightness5(const UInt8* p, int depth) {
    if (depth == 16) {
        const UInt16 v = load16(p);
        return ((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31);
    }
    // Skips the alpha byte and brings 8 bits down to 5: 255 / 8 is 31, so white sums to 93 at
    // either depth.
    return p[1] / 8 + p[2] / 8 + p[3] / 8;
}

// Inner values the truncated mean of three, the last the mean of the last two, then scaled to
// percent of the largest value.
void smoothProfile(std::vector<long>& p) {
    const std::size_t n = p.size();
    if (n >= 2) {
        // The means must read unsmoothed neighbours, hence the copy. For 0, 9, 3 the smoothed
        // values are 0, 4, 6, and scaling by the peak of 6 gives 0, 66, 100.
        const std::vector<long> t = p;
        for (std::size_t i = 1; i + 1 < n; ++i) p[i] = (t[i - 1] + t[i] + t[i + 1]) / 3;
        p[n - 1] = (t[n - 1] + t[n - 2]) / 2;
    }
    // An area without brightness has a peak of 0 and stays all zero.
    const long peak = n ? *std::max_element(p.begin(), p.end()) : 0;
    for (long& v : p) v = peak > 0 ? v * 100 / peak : 0;
}

struct Run {
    long from, to; // to exclusive
};

// Runs start at a value of at least start and end at the first value below stop (or the end).
std::vector<Run> runsOf(const std::vector<long>& p, long start, long stop) {
    // A start limit above the stop limit keeps a small dip from splitting a run: with 4 and 3, the
    // values 2, 4, 3, 2 give one run from 1 to 3.
    std::vector<Run> runs;
    const long n = long(p.size());
    for (long i = 0; i < n;) {
        if (p[std::size_t(i)] < start) {
            ++i;
            continue;
        }
        long j = i + 1;
        while (j < n && p[std::size_t(j)] >= stop) ++j;
        runs.push_back(Run{i, j});
        i = j;
    }
    return runs;
}

// Bands: from the first value of at least 4 to the first following value of 2 or less (exclusive)
// or to the last place.
std::vector<Run> bandsOf(const std::vector<long>& p, std::size_t count) {
    std::vector<Run> bands;
    const long n = long(p.size());
    // Stops at count bands, which the caller sets to the number of runs found in the same profile.
    for (long i = 0; i < n && bands.size() < count;) {
        if (p[std::size_t(i)] < 4) {
            ++i;
            continue;
        }
        long j = i + 1;
        while (j < n && p[std::size_t(j)] > 2) ++j;
        bands.push_back(Run{i, j < n ? j : n - 1});
        i = j;
    }
    return bands;
}

} // namespace

// Splits a bright-on-dark area into boxes. Brightness is summed per row and per column, the
// profile with more runs gives the direction in which the pieces follow each other, and each band
// of it becomes one box, trimmed crosswise to its bright pixels.
void CShapeList::Separater(PixMapHandle map, Rect r) {
    // The old result goes first, so each early return below leaves an empty list and no stale
    // boxes.
    std::free(boxes);
    boxes = nullptr;
    boxCount = 0;
    if (!map || !*map || !(**map).baseAddr) return;
    const PixMap& pm = **map;
    if (pm.pixelSize != 16 && pm.pixelSize != 32) return;
    const Rect c = insideMap(pm, r);
    const int w = c.right - c.left, h = c.bottom - c.top;
    if (w <= 0 || h <= 0) return;
    std::vector<long> rows(std::size_t(h), 0), columns(std::size_t(w), 0);
    std::vector<UInt8> bright(std::size_t(w) * std::size_t(h), 0);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            const int b = brightness5(pixelAddress(map, c.left + x, c.top + v), pm.pixelSize);
            rows[std::size_t(v)] += b;
            columns[std::size_t(x)] += b;
            // Remembers which pixels have any brightness, so the trimming below need not read the
            // map again.
            bright[std::size_t(v) * std::size_t(w) + std::size_t(x)] = b > 0;
        }
    smoothProfile(rows);
    smoothProfile(columns);
    const std::vector<Run> rowRuns = runsOf(rows, 4, 3), columnRuns = runsOf(columns, 3, 3);
    // True when the pieces lie one above the other. Equal run counts go to the columns, so pieces
    // are then taken side by side.
    const bool horizontal = rowRuns.size() > columnRuns.size();
    const std::vector<Run>& across = horizontal ? columnRuns : rowRuns;
    // All boxes share one crosswise extent, the last run of the other profile, or the full width
    // or height when that profile has no run.
    const Run span = across.empty() ? Run{0, horizontal ? w : h} : across.back();
    const std::vector<Run> bands =
        bandsOf(horizontal ? rows : columns, (horizontal ? rowRuns : columnRuns).size());
    if (bands.empty()) return;
    boxes = static_cast<ShapeBox*>(std::calloc(bands.size(), sizeof(ShapeBox)));
    if (!boxes) return;
    boxCount = std::int32_t(bands.size());
    auto brightAt = [&](long x, long v) {
        return bright[std::size_t(v) * std::size_t(w) + std::size_t(x)] != 0;
    };
    for (std::size_t i = 0; i < bands.size(); ++i) {
        long top, left, bottom, right;
        if (horizontal) {
            top = bands[i].from, bottom = bands[i].to, left = span.from, right = span.to;
            // Tighten left and right past the columns without a bright pixel.
            auto columnLit = [&](long x) {
                for (long v = top; v < bottom; ++v)
                    if (brightAt(x, v)) return true;
                return false;
            };
            while (left < right && !columnLit(left)) ++left;
            while (right > left && !columnLit(right - 1)) --right;
        } else {
            // The mirror case: bands are columns, so top and bottom are trimmed instead.
            left = bands[i].from, right = bands[i].to, top = span.from, bottom = span.to;
            auto rowLit = [&](long v) {
                for (long x = left; x < right; ++x)
                    if (brightAt(x, v)) return true;
                return false;
            };
            while (top < bottom && !rowLit(top)) ++top;
            while (bottom > top && !rowLit(bottom - 1)) --bottom;
        }
        // The profiles count from the clipped rectangle's corner, so its origin is added back:
        // left 5 in an area starting at column 40 becomes 45.
        boxes[i].rect =
            Rect{short(top + c.top), short(left + c.left), short(bottom + c.top), short(right + c.left)};
    }
}

// A second call changes nothing; the samples are drawn once, in a 64-pixel square, and serve until
// CloseShapeClass.
void OpenShapeClass() {
    if (gOpenShapeClass) return;
    gOpenShapeClass = std::make_unique<CShapeList>();
    gOpenShapeClass->SampleShape(Rect{0, 0, 64, 64});
}

void CloseShapeClass() {
    gOpenShapeClass.reset();
}

double WhatShape(PixMapHandle map, Rect blob, long mask, short color, char* name) {
    // Without an open class the answer is 0 and name is left unwritten, so a caller cannot rely on
    // its contents.
    if (!gOpenShapeClass) return 0;
    return gOpenShapeClass->WhatShape(map, blob, mask, color, name);
}
