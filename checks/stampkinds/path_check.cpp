// The path check, its grid operations and the colour, lightness and edge judgement.
//
// Buffers made here are held by OwnedVimageBuffer from the moment they exist, so that every early
// return frees them. Images are 32-bit A, R, G, B; "byte 1" of a pixel, which the grid compares,
// is its red byte (after the binarisation all three colour bytes are equal).
#include "checks/stampkinds/path_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/vimage/vimage.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alerts.h"

namespace q7n::stampkinds {

namespace {

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kRedByte = 1;
// The level gridGlobal_match starts from: what it returns when no match could be made.
constexpr float kGlobalMatchStart = 0.3f;
const plist::Color kJudgedGood{0, 0, 1, 1};
const plist::Color kJudgedNG{1, 0, 0, 1};
// The rows of judgmentInfo, in the order of their flags.
struct JudgmentLine {
    // Bit of the flag word PathJudgment returns. The row's index also picks the figure printed
    // from its out array, so the rows must stay in the order colour, lightness, edge.
    int flag;
    const char* format;
};
constexpr JudgmentLine kJudgmentLines[] = {
    {1, "Colors are different %0.3f"},
    {2, "Lightness are different %0.3f"},
    {4, "Ege level are different %0.3f"},
};

// Nothing is checked here: the caller keeps x and y inside the buffer. Rows are stepped by
// rowBytes, which can be larger than the width times four.
const std::uint8_t* pixelAt(const vImage_Buffer& b, long x, long y) {
    return static_cast<const std::uint8_t*>(b.data) + std::size_t(y) * b.rowBytes +
           std::size_t(x) * kPixelBytes;
}

bool hasPixels(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0;
}

// The fallback applies whenever pathNumber yields no number for the key, so reading a setting
// cannot fail.
float numberOr(const plist::Dict& d, const char* key, double fallback) {
    return float(pathNumber(d, key).value_or(fallback));
}

// A whole-number setting, truncated toward zero and kept within 16 bits, so that a damaged record
// cannot overflow the conversion or the rectangles built from it.
int settingOf(const plist::Dict& d, const char* key) {
    // For example 3.9 gives 3, -3.9 gives -3 and 70000 gives 32767; a setting without a number
    // counts as 0.
    return int(std::clamp(std::trunc(pathNumber(d, key).value_or(0)), -32768.0, 32767.0));
}

// The cell count along a side after dropping it while a cell would be under kGridMinimumCell
// pixels; never below 1.
int gridCount(double shorterSide, int n) {
    while (n > 1 && shorterSide / n < kGridMinimumCell) --n;
    // A count of 1 or less comes back as it was given, which is why the callers test for n < 2
    // themselves.
    return n;
}

// The grid of gridRects as a list (empty: no grid).
std::vector<Rect> gridCells(const vImage_Buffer* buffer, int n) {
    if (!hasPixels(buffer) || n < 2) return {};
    const float width = float(buffer->width), height = float(buffer->height);
    const bool rowsShorter = height <= width;
    const float shorter = rowsShorter ? height : width, longer = rowsShorter ? width : height;
    // The shorter side sets the count, and small images may get fewer cells than asked for. When
    // the count drops to 1 there is no grid at all, hence the second test.
    n = gridCount(shorter, n);
    if (n < 2) return {};
    const float cell = shorter / float(n);
    // The longer side takes the whole number of cells nearest to square. With sides 100 and 230
    // and a final count of 4, the cell is 25, 230 / 25 = 9.2 rounds to 9, and the long cell is
    // about 25.56. The divisor is at least 2 because the longer side holds no fewer cells than the
    // shorter.
    const float longCell = longer / std::rint(longer / cell);
    const float cellH = rowsShorter ? cell : longCell, cellW = rowsShorter ? longCell : cell;
    std::vector<Rect> cells;
    // The steps are summed in floating point and may end a hair under the far edge; stopping one
    // pixel early prevents an extra sliver cell there. Each cell's end is truncated from the same
    // sum as its neighbour's start, so cells meet without gap or overlap.
    for (float y = 0; y < height - 1; y += cellH)
        for (float x = 0; x < width - 1; x += cellW)
            cells.push_back(Rect{short(y), short(x), short(y + cellH), short(x + cellW)});
    return cells;
}

// The block carries no count of its own: its byte size is the count, so it must be allocated at
// exactly the size of the cells. Null stands for an empty list as well as for a failed allocation.
// The caller owns the block.
Ptr cellBlock(const std::vector<Rect>& cells) {
    if (cells.empty()) return nullptr;
    Ptr block = NewPtr(Size(cells.size() * sizeof(Rect)));
    if (block) std::memcpy(block, cells.data(), cells.size() * sizeof(Rect));
    return block;
}

// 1 − mean |red of a − red of b| / 255 over the cell, cut to both buffers; nothing for a cell
// without pixels.
std::optional<float> cellSimilarity(const vImage_Buffer& a, const vImage_Buffer& b, const Rect& cell) {
    // The clipping keeps the pixel loops inside both buffers even when they differ in size or the
    // cell reaches past an edge.
    const long top = std::max<long>(cell.top, 0), left = std::max<long>(cell.left, 0);
    const long bottom = std::min<long>({cell.bottom, long(a.height), long(b.height)});
    const long right = std::min<long>({cell.right, long(a.width), long(b.width)});
    if (bottom <= top || right <= left) return std::nullopt;
    long sum = 0;
    for (long y = top; y < bottom; ++y) {
        const std::uint8_t* pa = pixelAt(a, left, y) + kRedByte;
        const std::uint8_t* pb = pixelAt(b, left, y) + kRedByte;
        for (long x = left; x < right; ++x, pa += kPixelBytes, pb += kPixelBytes)
            sum += std::abs(int(*pa) - int(*pb));
    }
    // In a 10 by 10 cell where 20 pixels are black in one image and white in the other, the sum is
    // 5100, the mean 51 and the similarity 0.8.
    const double mean = double(sum) / double((bottom - top) * (right - left));
    return float(1.0 - mean / 255.0);
}

// The reference image of an entry, turned for the object's angle as seen with the first row at
// the top: 90 to 179 a quarter turn counter-clockwise, 270 to 359 clockwise, any other non-zero
// angle a half turn.
bool turnedReference(const plist::Data& data, short angle, OwnedVimageBuffer& out) {
    OwnedVimageBuffer plain;
    if (!vimDataToBuffer(data, &plain.b)) return false;
    if (angle == 0) {
        // The pixels change owner here: out takes the block, and plain is blanked so that its
        // destructor does not free what out now holds.
        out.reset(plain.b);
        plain.b = vImage_Buffer{nullptr, 0, 0, 0};
        return true;
    }
    const int code = (angle >= 90 && angle <= 179) ? 1 : (angle >= 270 && angle <= 359) ? 0 : 2;
    vImage_Buffer turned{nullptr, 0, 0, 0};
    // The turned pixels are held by a bare buffer until out takes them, so the failure path has to
    // free them by hand; freeing a null pointer does nothing.
    if (vImageRotate90(&plain.b, &turned, code) != kvImageNoError) {
        std::free(turned.data);
        return false;
    }
    out.reset(turned);
    return true;
}

// Offset and score are written together, so the record does not pair the place of one match with
// the score of another.
void writeMatch(plist::Dict& path, NSPoint offset, float score) {
    path[kPathOffPt] = pointValue(offset);
    path[kPathMatchResult] = score;
}

} // namespace

// ---- The check ---------------------------------------------------------------------------------

int PathCheckByMatching(plist::Dict& path, const plist::Data* reference, NSRect frame,
                        const vImage_Buffer* image, short angle) {
    // 0 is the good result. It is also what a null reference, a negative limit or a reference that
    // cannot be read gives, and in PathCheck a single 0 makes the whole path good.
    if (!reference) return 0;
    const float limit = numberOr(path, kPathMatchLimit, 0);
    const int automatic = settingOf(path, kPathAutoBW);
    const float manual = numberOr(path, kPathManualBW, 0);
    const int blur = std::max(settingOf(path, kPathBlur), 0);
    const int grid = settingOf(path, kPathGrid);
    // Cleared before the remaining early returns, so that a score from an earlier run does not
    // survive them.
    path[kPathMatchResult] = 0.0f;
    if (limit < 0) return 0;

    OwnedVimageBuffer ref;
    if (!turnedReference(*reference, angle, ref)) return 0;

    // The expected place in image rows and columns, grown by the search margin; where the grown
    // rectangle sticks out at the left or top, the copy starts at the image's edge and the
    // reference's expected corner inside it moves with it.
    const Rect expected = NSRect2Rect(logical2RectAngle(path, frame, angle), frame.size.height);
    const int margin = settingOf(path, kPathSearch);
    // Rect holds 16-bit sides; the sums are made in long and clamped, because a large margin would
    // otherwise wrap round.
    const auto edge = [](long v) { return short(std::clamp(v, -32768L, 32767L)); };
    const Rect grown{edge(long(expected.top) - margin), edge(long(expected.left) - margin),
                     edge(long(expected.bottom) + margin), edge(long(expected.right) + margin)};
    // Where the expected corner lies inside the search copy. With a margin of 20 and an expected
    // left of 5, the grown left is -15, the copy starts at column 0 and ox is 20 - 15 = 5.
    const long ox = margin + std::min<long>(grown.left, 0), oy = margin + std::min<long>(grown.top, 0);

    OwnedVimageBuffer search;
    // Without an image the search buffer stays empty, so a reference with pixels fails the size
    // test below and the check ends as not matched.
    if (hasPixels(image)) vimage2vimage(image, &search.b, grown);
    if (ref.b.width > search.b.width || ref.b.height > search.b.height) {
        // Nothing can be found where the reference does not fit: the place counts as not matched.
        _Q7N_NSRunAlertPanel("", kPathGeometryError, "OK", nullptr, nullptr);
        writeMatch(path, NSPoint{0, 0}, 0);
        return 1;
    }
    // Both images go through the same filter with the same settings before matching. The cell
    // comparison further down reads these filtered pixels too, and relies on them when it looks at
    // the red byte alone.
    filterBodyBW(&ref.b, &search.b, automatic, manual, blur);

    // A limit of 0, which is also what a missing one reads as, selects the default limit.
    const float minimum = limit == 0 ? float(kPathDefaultMatchLimit) : limit;
    float score = 0, level = 0;
    CGPoint found{0, 0};
    cvPatternMatching(&ref.b, &search.b, &score, 1, &found, &level);

    int result = 1;
    NSPoint offset{0, 0};
    // The score must exceed the minimum; an equal score is NG. A failed match still records its
    // score, but with a zero offset.
    if (score > minimum) {
        result = 0;
        const long px = std::lround(found.x), py = std::lround(found.y);
        OwnedVimageBuffer area;
        // The found point is the top left corner of the match. Cutting out an area of the
        // reference's size there lets the reference's cells be laid on both images unchanged.
        const Rect place{short(py), short(px), short(py + long(ref.b.height)), short(px + long(ref.b.width))};
        if (grid != 0 && vimage2vimage(&search.b, &area.b, place)) {
            float worst = 1.0f;
            for (const Rect& cell : gridCells(&ref.b, grid))
                if (auto similarity = cellSimilarity(ref.b, area.b, cell))
                    worst = std::min(worst, *similarity);
            // One bad cell fails a match that is good overall, and its similarity replaces the
            // score: with a minimum of 0.7, an overall 0.9 and a worst cell of 0.5, the result is
            // NG with 0.5. With no cells, worst stays 1.
            if (minimum > worst) {
                score = worst;
                result = 1;
            }
        }
        // The shift from the expected corner in pixels, mapped from the frame to LogicalRect:
        // found at column 8 with ox 5 is 3 pixels. It is also recorded when a cell has failed the
        // match.
        offset = NSMapPt(NSPoint{float(px - ox), float(py - oy)}, frame, LogicalRect);
    }
    writeMatch(path, offset, score);
    return result;
}

// The entries are alternatives: the path starts as NG and one good entry clears it. A path without
// entries is good, with score and offset 0.
int PathCheck(plist::Dict& path, NSRect frame, const vImage_Buffer* image, short angle) {
    // Looked up anew on each turn of the loop, so no iterator into the dictionary is held while
    // the check writes to it.
    const auto count = [&]() -> std::size_t {
        const auto list = path.find(kPathVimDatas);
        return list != path.end() && list->second.array() ? list->second.array()->size() : 0;
    };
    int ng = count() > 0 ? 1 : 0;
    float best = 0;
    NSPoint bestOffset{0, 0};
    for (std::size_t i = 0; i < count(); ++i) {
        // The loop goes on after a good entry, because the later ones may score higher and keep
        // their own figures.
        if (PathCheckByMatching(path, vimDatasData(path, long(i)), frame, image, angle) == 0) ng = 0;
        // Figures are copied to entries and compared only under a positive limit. Otherwise the
        // path ends with score and offset 0, while its NG state still follows the checks.
        if (!(numberOr(path, kPathMatchLimit, 0) > 0)) continue;
        plist::Dict* entry = vimDatasDC(path, long(i));
        if (!entry) continue;
        // PathCheckByMatching leaves its figures in the path itself, where the next entry
        // overwrites them, so they are copied to the entry now.
        for (const char* key : {kPathOffPt, kPathMatchResult})
            if (auto it = path.find(key); it != path.end()) (*entry)[key] = it->second;
        const float score = numberOr(path, kPathMatchResult, 0);
        // On equal scores the earlier entry stays the best.
        if (score > best) {
            best = score;
            bestOffset = pathPointValue(path, kPathOffPt).value_or(NSPoint{0, 0});
        }
    }
    // Until here the path holds the figures of the last entry checked; the best entry's replace
    // them.
    writeMatch(path, bestOffset, best);
    path[kPathNG] = ng;
    return ng;
}

// ---- Grids -------------------------------------------------------------------------------------

long gridCellCount(Ptr cells) {
    // A Rect is four 16-bit sides, so a block of 24 bytes holds 3 cells. This works only for
    // blocks sized exactly, as cellBlock makes them.
    return cells ? long(GetPtrSize(cells) / Size(sizeof(Rect))) : 0;
}

Ptr gridRects(const vImage_Buffer* buffer, int n) {
    return cellBlock(gridCells(buffer, n));
}

// The grid is laid over a, and b is compared at the same coordinates. A similarity equal to the
// threshold passes. Null can mean that no cell failed or that no grid could be made; otherwise the
// caller owns the block.
Ptr gridCheckNG_Rect(const vImage_Buffer* a, const vImage_Buffer* b, int n, float threshold) {
    if (!hasPixels(b)) return nullptr;
    std::vector<Rect> ng;
    for (const Rect& cell : gridCells(a, n))
        if (auto similarity = cellSimilarity(*a, *b, cell); similarity && threshold > *similarity)
            ng.push_back(cell);
    return cellBlock(ng);
}

int gridDraw(vImage_Buffer* buffer, int n, CGRect rect) {
    if (n < 2) return n;
    const float w = rect.size.width, h = rect.size.height;
    // The reduced count is returned even when nothing gets drawn, so the caller learns which grid
    // applies to the rectangle.
    n = gridCount(w < h ? w : h, n);
    // An empty rectangle has no cells to draw (its cell size would be 0 and the lines endless).
    if (!hasPixels(buffer) || !(w > 0) || !(h > 0)) return n;
    // The same sizing as in gridCells, but taken from the rectangle rather than from the buffer's
    // pixels.
    float cellW, cellH;
    if (w < h) {
        cellW = w / float(n);
        cellH = h / std::rint(h / cellW);
    } else {
        cellH = h / float(n);
        cellW = w / std::rint(w / cellH);
    }
    CGContextRef context = vImageContext(buffer);
    if (!context) return n;
    CGContextSetShouldAntialias(context, true);
    CGContextSetRGBStrokeColor(context, 0, 1, 0, 1);
    const float minX = NSMinX(rect), minY = NSMinY(rect), maxX = NSMaxX(rect), maxY = NSMaxY(rect);
    // The line on the far edge is left out: with a height of 100 and cells of 25, lines fall at 0,
    // 25, 50 and 75, since 100 is not below 99.
    for (int k = 0; float(k) * cellH < h - 1; ++k) {
        CGContextMoveToPoint(context, minX, minY + float(k) * cellH);
        CGContextAddLineToPoint(context, maxX, minY + float(k) * cellH);
    }
    for (int k = 0; float(k) * cellW < w - 1; ++k) {
        CGContextMoveToPoint(context, minX + float(k) * cellW, minY);
        CGContextAddLineToPoint(context, minX + float(k) * cellW, maxY);
    }
    // The lines of both directions are gathered in one path and stroked once.
    CGContextStrokePath(context);
    CGContextRelease(context);
    return n;
}

double gridGlobal_match(const vImage_Buffer* a, const vImage_Buffer* b) {
    float score = kGlobalMatchStart, level = 0;
    CGPoint found{0, 0};
    cvPatternMatching(a, b, &score, 1, &found, &level);
    return score;
}

// ---- Colour, lightness and edge judgement ------------------------------------------------------

int PathJudgment(plist::Dict& path, float* out) {
    const auto value = [&](const char* key) { return numberOr(path, key, 0); };
    const float x1 = value(kPathX1), y1 = value(kPathY1), l1 = value(kPathL1), e1 = value(kPathE1);
    const float x0 = value(kPathX0), y0 = value(kPathY0), l0 = value(kPathL0), e0 = value(kPathE0);
    const float allowC = value(kPathAC), allowL = value(kPathAL), allowE = value(kPathAE);
    const bool colourOn = value(kPathCEn) != 0;
    // Only the lowest bit switches lightness and edge on, whereas any non-zero number switches
    // colour on: a 2 enables colour but neither of the others.
    const bool lightOn = (settingOf(path, kPathLEn) & 1) != 0;
    const bool edgeOn = (settingOf(path, kPathEEn) & 1) != 0;

    float d = float(std::sqrt(double(x0 - x1) * double(x0 - x1) + double(y0 - y1) * double(y0 - y1)));
    float dL = l1 - l0, dE = e1 - e0;
    // All three colours are reset first, so a judgement that is switched off shows as good and no
    // red is left from an earlier run.
    path[kPathCxy] = kJudgedGood;
    path[kPathCL] = kJudgedGood;
    path[kPathCE] = kJudgedGood;
    int flags = 0;
    if (colourOn && d > allowC) {
        path[kPathCxy] = kJudgedNG;
        // When NG, the figure handed out is the excess over the allowance: a distance of 0.05 with
        // 0.02 allowed gives 0.03. When good, it stays the full distance.
        d -= allowC;
        flags |= 1;
    }
    if (lightOn && (dL > allowL || dL < -allowL)) {
        path[kPathCL] = kJudgedNG;
        flags |= 2;
        dL -= allowL;
    }
    if (edgeOn && (dE > allowE || dE < -allowE)) {
        path[kPathCE] = kJudgedNG;
        flags |= 4;
        dE -= allowE;
    }
    // Here the NG entry holds a sum of flags, for instance 5 for colour and edge, not just the 0
    // or 1 that PathCheck stores; readers should test it for non-zero.
    path[kPathNG] = flags;
    if (out) {
        out[0] = d;
        out[1] = dL;
        out[2] = dE;
    }
    return flags;
}

// The stored NG value only decides whether there is a text. The judgement is then run again, which
// rewrites the colours and the NG value in path; if it now finds nothing wrong, the text is
// present but empty.
std::optional<PathJudgmentText> judgmentInfo(plist::Dict& path) {
    if (settingOf(path, kPathNG) == 0) return std::nullopt;
    float figures[3] = {0, 0, 0};
    const int flags = PathJudgment(path, figures);
    PathJudgmentText info;
    for (std::size_t i = 0; i < std::size(kJudgmentLines); ++i) {
        if (!(flags & kJudgmentLines[i].flag)) continue;
        char line[96];
        std::snprintf(line, sizeof line, kJudgmentLines[i].format, double(figures[i]));
        info.text += line;
        info.text += '\r';
    }
    // Carriage returns separate the lines, so the one after the last line is dropped.
    if (!info.text.empty()) info.text.pop_back();
    return info;
}

// ---- Measurements ------------------------------------------------------------------------------

void getImageParam(const vImage_Buffer* buffer, float* x, float* y, float* L) {
    *x = *y = *L = 0;
    // The outputs are zeroed before this test, so an empty buffer, like a fully masked one further
    // down, gives zeros.
    if (!hasPixels(buffer)) return;
    double sums[3] = {0, 0, 0};
    long count = 0;
    for (long row = 0; row < long(buffer->height); ++row)
        for (long col = 0; col < long(buffer->width); ++col) {
            const std::uint8_t* p = pixelAt(*buffer, col, row);
            // Masked pixels are left out of both the sums and the count, so they do not pull the
            // mean toward their colour.
            if (isMaskedPixel(p)) continue;
            for (int c = 0; c < 3; ++c) sums[c] += p[1 + c];
            ++count;
        }
    if (count == 0) return;
    const double r = sums[0] / double(count) / 255, g = sums[1] / double(count) / 255,
                 b = sums[2] / double(count) / 255;
    *L = float(0.299 * r + 0.587 * g + 0.114 * b);
    // Each row's weights add up to 1, so any grey gives X = Y = Z and x = y = 1/3. Pure red gives
    // 0.49, 0.17697 and 0, hence x about 0.735 and y about 0.265.
    const double X = 0.49 * r + 0.31 * g + 0.20 * b;
    const double Y = 0.17697 * r + 0.8124 * g + 0.01063 * b;
    const double Z = 0.01 * g + 0.99 * b;
    const double sum = X + Y + Z;
    // Pure black would divide by zero, so it gets the neutral point, as a grey would.
    if (sum == 0) {
        *x = *y = 0.333f;
        return;
    }
    *x = float(X / sum);
    *y = float(Y / sum);
}

// E is the mean local binary pattern value of the image over the reference's unmasked pixels,
// divided by 255 and so between 0 and 1. Mask and image are scaled to one common size so that
// their pixels correspond. Any failure leaves E at 0.
void getImageParamEG(const vImage_Buffer* reference, const vImage_Buffer* image, NSSize size, float* E) {
    *E = 0;
    if (!hasPixels(reference) || !hasPixels(image)) return;
    long width = std::lround(size.width), height = std::lround(size.height);
    // A size that rounds to zero on either side means the image's own size is used for both.
    if (width == 0 || height == 0) {
        width = long(image->width);
        height = long(image->height);
    }
    if (width <= 0 || height <= 0) return;

    // The reference's mask: opaque where a pixel counts, clear where it is masked.
    OwnedVimageBuffer mask;
    mask.reset(vImage_Buffer{std::malloc(reference->height * reference->width * kPixelBytes),
                             reference->height, reference->width, reference->width * kPixelBytes});
    if (!mask.b.data) return;
    for (long row = 0; row < long(reference->height); ++row)
        for (long col = 0; col < long(reference->width); ++col) {
            const std::uint8_t* p = pixelAt(*reference, col, row);
            auto* q = const_cast<std::uint8_t*>(pixelAt(mask.b, col, row));
            std::memcpy(q, p, kPixelBytes);
            // The mask is carried in the alpha byte, which the scaling below resamples along with
            // the colours.
            q[0] = isMaskedPixel(p) ? 0 : 255;
        }

    // Rows are padded up to a multiple of 16 bytes: a width of 5 needs 20 bytes and gets 32.
    const std::size_t rowBytes = (std::size_t(width) * kPixelBytes + 15) & ~std::size_t(15);
    const auto scaled = [&](const vImage_Buffer& source, OwnedVimageBuffer& out) {
        out.reset(vImage_Buffer{std::calloc(std::size_t(height), rowBytes), vImagePixelCount(height),
                                vImagePixelCount(width), rowBytes});
        return out.b.data && vImageScale_ARGB8888(&source, &out.b, nullptr, kvImageNoFlags) == kvImageNoError;
    };
    OwnedVimageBuffer scaledMask, pattern;
    if (!scaled(mask.b, scaledMask) || !scaled(*image, pattern)) return;
    // The pattern is made after scaling, so it describes neighbours at the common size, and it
    // replaces the scaled image in place.
    vImage_LBP(&pattern.b);

    double sum = 0;
    long count = 0;
    // The first and last row and the last two columns are left out: a 10 by 10 image contributes
    // at most 8 by 8 pixels, and one with fewer than 3 rows or columns none.
    for (long row = 1; row <= height - 2; ++row)
        for (long col = 0; col <= width - 3; ++col) {
            // Scaling blends opaque and clear along the mask's border; only fully opaque pixels
            // count, so blended ones are left out.
            if (pixelAt(scaledMask.b, col, row)[0] != 255) continue;
            sum += pixelAt(pattern.b, col, row)[kRedByte];
            ++count;
        }
    if (count > 0) *E = float(sum / (double(count) * 255));
}

} // namespace q7n::stampkinds
