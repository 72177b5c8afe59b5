// The path check: does the area of a path in a newly captured image still look like one of its
// reference images? Each reference image is searched for by normalised correlation inside the
// path's rectangle grown by its search margin, after both are binarised (Otsu level of the
// reference, or the manual level) and blurred; the best score must be above the path's limit, and
// with a grid the found area must also resemble the reference cell by cell, so that a local
// defect fails the path even when the overall score is high. The verdict ("NG"), the best score
// ("match_result") and the offset of the best match ("offPt", logical units, x right, y down) are
// written into the path and, per reference image, into its entry.
//
// Beside it: the grid operations the IC body editor uses directly, and the colour, lightness and
// edge judgement of a path with the measurements that produce its values.
//
// Guarantees: a path without reference images is never NG; a reference image that cannot be
// checked (no data, or a negative limit, which switches the matching off) counts as matched; a
// reference image larger than its search area is reported ("Geometry error for
// cvPatternMatching") and counts as not matched, because nothing was found. Every buffer made here
// is freed on every way out. Main thread; no state between calls.
#pragma once

#include <optional>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

// The alert text of a reference image larger than its search area.
inline constexpr const char* kPathGeometryError = "Geometry error for cvPatternMatching";
// The limit a path with "match_limit" 0 is judged at.
inline constexpr double kPathDefaultMatchLimit = 0.5;
// Grid cells are at least this many pixels along the shorter side.
inline constexpr int kGridMinimumCell = 4;

// Judges the path in the image, the logical square laid over the frame (normally origin 0, 0 and
// the image's size), the object turned by the angle (degrees). 1 when the path is NG (it has
// reference images and none matched), else 0; writes "match_result", "offPt" and "NG".
int PathCheck(plist::Dict& path, NSRect frame, const vImage_Buffer* image, short angle);
// One reference image of PathCheck: 1 when it did not match, 0 when it matched or could not be
// checked (no data, negative limit). Writes the path's "match_result" and "offPt".
int PathCheckByMatching(plist::Dict& path, const plist::Data* reference, NSRect frame,
                        const vImage_Buffer* image, short angle);

// Grid cell lists are pointer blocks (NewPtr) of QuickDraw rectangles, 8 bytes each; the caller
// disposes of them with DisposePtr. gridCellCount gives a block's number of cells (0 for null).
long gridCellCount(Ptr cells);
// The cells of the grid of n cells along the buffer's shorter side: n drops while a cell would be
// under 4 pixels; null when n ends below 2. Rows outer, columns inner.
Ptr gridRects(const vImage_Buffer* buffer, int n);
// The cells of the grid of a in which b differs: 1 − mean |red of a − red of b| / 255 below the
// threshold. Null when no cell differs or there is no grid.
Ptr gridCheckNG_Rect(const vImage_Buffer* a, const vImage_Buffer* b, int n, float threshold);
// Draws the grid of the rectangle (the buffer's own coordinates, y upward) into the buffer in
// green; returns the cell count used along the shorter side (n itself, drawing nothing, when n is
// below 2).
int gridDraw(vImage_Buffer* buffer, int n, CGRect rect);
// The best normalised-correlation score of a (template) in b; 0.3 when no match could be made.
double gridGlobal_match(const vImage_Buffer* a, const vImage_Buffer* b);

// The NG flags of the colour (1), lightness (2) and edge (4) judgement; writes "NG", "Cxy", "CL"
// and "CE"; the distance, lightness difference and edge difference (each beyond its allowance
// where it failed) into out[0..2] when out is given.
int PathJudgment(plist::Dict& path, float* out);

// A text in one font and colour, as the editor shows it.
struct PathJudgmentText {
    std::string text; // UTF-8, lines separated by carriage returns
    std::string font = "Helvetica";
    double size = 9;
    plist::Color color{0, 0, 0, 1};
    bool operator==(const PathJudgmentText&) const = default;
};
// One line for each failed judgement, colour, lightness, edge; nothing when "NG" is 0.
std::optional<PathJudgmentText> judgmentInfo(plist::Dict& path);

// Chromaticity x, y and lightness L of the unmasked pixels (0, 0, 0 when all are masked).
void getImageParam(const vImage_Buffer* buffer, float* x, float* y, float* L);
// The edge level of the image (its local-binary-pattern strength) over the unmasked part of the
// reference, both scaled to the size (the image's own when a part of it rounds to 0).
void getImageParamEG(const vImage_Buffer* reference, const vImage_Buffer* image, NSSize size, float* E);

} // namespace q7n::stampkinds
