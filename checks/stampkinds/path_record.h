// The path record: one inspection area drawn over an image (a rectangle, an oval or a polygon),
// kept as a value map that carries every key, known or not, so that copies, the pasteboard and
// path documents never lose what another user of the record stored in it.
//
// All geometry of a path is in logical units: the square LogicalRect (0, 0, 100, 100) is laid over
// whatever frame the caller names, x to the right and y upward from the frame's lower-left corner,
// so a path keeps its place when the image or the view changes size.
//
// Invariant: when "pathPoints" is present, "rect" is the bounding box of the points.
//
// Reference images: "vimDatas" is an array of alternatives, each a dictionary whose "vimData" is a
// packed A, R, G, B buffer (the layout of imaging/formats/argb_images.h: a 16-byte header of
// address, height, width and row bytes, then the rows top first). Pixels outside an oval or polygon
// path hold the masked pixel (A, R, G, B = 254, 255, 255, 255): the measurements skip them, the
// matching sees them as white.
//
// Every function here is pure over its arguments: the views call them for every geometric decision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

// Keys of a path record.
inline constexpr const char* kPathRect = "rect";         // rectangle, logical units
inline constexpr const char* kPathTool = "tool";         // int: 0 rectangle (polygon with points), 1 oval
inline constexpr const char* kPathPoints = "pathPoints"; // data: x, y as 32-bit floats a point
inline constexpr const char* kPathColor = "color";       // colour of the outline
inline constexpr const char* kPathSearch = "search";     // int: search margin, image pixels
inline constexpr const char* kPathMatchLimit = "match_limit";   // float: 0 acts as 0.5, negative = off
inline constexpr const char* kPathAutoBW = "autoBW";            // int: automatic binarisation
inline constexpr const char* kPathManualBW = "manualBW";        // float: manual level 0..1
inline constexpr const char* kPathBlur = "blur";                // float: blur radius
inline constexpr const char* kPathGrid = "grid";                // number: cells along the shorter side
inline constexpr const char* kPathVimDatas = "vimDatas";        // array of reference-image entries
inline constexpr const char* kPathModify = "modify";            // int: the reference images changed
inline constexpr const char* kPathImage = "image";              // image: preview of the last cut
inline constexpr const char* kPathImSize = "imSize";            // size: the cut in image pixels
inline constexpr const char* kPathOffPt = "offPt";              // point: best match offset, logical, y down
inline constexpr const char* kPathMatchResult = "match_result"; // float: best score
inline constexpr const char* kPathNG = "NG";                    // int: 1 NG (colour: flag bits 1, 2, 4)
// The editor's working copies while a mouse action lasts, and its bookkeeping.
inline constexpr const char* kPathViewRect = "viewrect";
inline constexpr const char* kPathPush = "push";
inline constexpr const char* kPathRect2 = "rect2";
inline constexpr const char* kPathPoints2 = "pathPoints2";
inline constexpr const char* kPathDcid = "dcid";             // unsigned 64-bit identity for undo
inline constexpr const char* kPathIsCopyPath = "isCopyPath"; // 1 on an unplaced option-drag copy
// Colour, lightness and edge judgement of the check.
inline constexpr const char* kPathX0 = "X0";
inline constexpr const char* kPathY0 = "Y0";
inline constexpr const char* kPathL0 = "L0";
inline constexpr const char* kPathE0 = "E0";
inline constexpr const char* kPathX1 = "X1";
inline constexpr const char* kPathY1 = "Y1";
inline constexpr const char* kPathL1 = "L1";
inline constexpr const char* kPathE1 = "E1";
inline constexpr const char* kPathCEn = "CEn";
inline constexpr const char* kPathLEn = "LEn";
inline constexpr const char* kPathEEn = "EEn";
inline constexpr const char* kPathAC = "AC";
inline constexpr const char* kPathAL = "AL";
inline constexpr const char* kPathAE = "AE";
inline constexpr const char* kPathCxy = "Cxy";
inline constexpr const char* kPathCL = "CL";
inline constexpr const char* kPathCE = "CE";

// Keys of a reference-image entry ("modify", "offPt" and "match_result" as in the path).
inline constexpr const char* kPathVimData = "vimData";

// Tools.
inline constexpr int kPathToolRect = 0;
inline constexpr int kPathToolOval = 1;

// Defaults, and what every cut resets.
inline constexpr int kPathDefaultSearch = 8;
inline constexpr double kPathCutMatchLimit = 0.5; // a cut turns a limit of 0 into this
inline constexpr int kPathCutAutoBW = 1;
inline constexpr double kPathCutManualBW = 0.5;
inline constexpr double kPathCutBlur = 1.0;
inline constexpr double kPathCutGrid = 4.0;
inline constexpr float kPathPreviewSide = 64;     // previews fit a square of this side
inline constexpr float kPathMinimumCutPixels = 2; // a cut must be wider and higher than this
inline const plist::Color kPathDefaultColor{1.0f, 0.5f, 0.0f, 1.0f}; // orange

// A polygon has at least this many points.
inline constexpr int kPathMinimumPolyPoints = 3;
// Bytes a polygon point takes in "pathPoints".
inline constexpr std::size_t kPathPointBytes = 8;

// The masked pixel as stored (A, R, G, B = 254, 255, 255, 255) and as a host 32-bit word.
inline constexpr std::uint8_t kMaskedPixelBytes[4] = {254, 255, 255, 255};
inline constexpr std::uint32_t kMaskedPixelWord = 0xFFFFFFFEu;
inline bool isMaskedPixel(const std::uint8_t* argb) {
    return argb[0] == kMaskedPixelBytes[0] && argb[1] == kMaskedPixelBytes[1] &&
           argb[2] == kMaskedPixelBytes[2] && argb[3] == kMaskedPixelBytes[3];
}

// The logical square every path's geometry lives in.
inline constexpr NSRect LogicalRect{{0, 0}, {100, 100}};

// ---- Values of a record ----

plist::Value rectValue(NSRect r);
plist::Value pointValue(NSPoint p);
plist::Value sizeValue(NSSize s);
// The rectangle, point or size stored under the key, or nothing when it is absent or of another kind.
std::optional<NSRect> pathRectValue(const plist::Dict& d, std::string_view key);
std::optional<NSPoint> pathPointValue(const plist::Dict& d, std::string_view key);
std::optional<NSSize> pathSizeValue(const plist::Dict& d, std::string_view key);
// The number stored under the key (integer, real or Boolean), or nothing.
std::optional<double> pathNumber(const plist::Dict& d, std::string_view key);

// The polygon's points in order (empty without "pathPoints"), and the data block that holds them.
std::vector<NSPoint> pathPointsOf(const plist::Dict& path);
plist::Data pathPointsData(std::span<const NSPoint> points);
// The bounding box of the points (zero rectangle for none).
NSRect pathPointsBounds(std::span<const NSPoint> points);

// An image value of the image's TIFF form (empty when it has none), and the image of such a value.
plist::Image pathImageValue(const NSImagePtr& image);
NSImagePtr pathImageOf(const plist::Value& value);

// ---- Conversions ----

// The path's "rect" mapped from the logical square into the frame; zero rectangle without one.
NSRect logical2Rect(const plist::Dict& path, NSRect frame);
// The record's "rect", read as a rectangle of the frame, mapped into the logical square; the record
// is not changed (zero rectangle without one).
NSRect rect2Logical(const plist::Dict& record, NSRect frame);
// A logical point mapped into the frame, and a point of the frame into the logical square.
NSPoint logical2Point(NSPoint p, NSRect frame);
NSPoint point2Logical(NSPoint p, NSRect frame);
// Number of polygon points: length of "pathPoints" / 8, 0 without points.
int GetPolyPoints(const plist::Dict& path);
// The bounding box of the path's "rect" turned by the angle (degrees, counter-clockwise with y
// upward) about the square's centre (50, 50).
NSRect rollLogicalRect(const plist::Dict& path, float angle);
// A logical point turned by the angle about (50, 50).
NSPoint rollLogicalPoint(NSPoint p, float angle);
// With a non-zero angle rollLogicalRect, else "rect", mapped into the frame.
NSRect logical2RectAngle(const plist::Dict& path, NSRect frame, short angle);
// Stores a rectangle of the frame, given for the object turned by the angle, as the path's "rect":
// mapped into the square, turned back by the angle, moved (never resized) inside the square.
// Whether the stored rectangle lies inside the square (false only when it is larger).
bool setRect2logical(plist::Dict& path, NSRect frame, short angle, NSRect r);
// The logical rectangle (50 f, 50 f, 100 f, 100 f).
NSRect logicalRectlocalSize(float f);

// The reference-image entry at the index; null when the index is not below the entry count.
const plist::Dict* vimDatasDC(const plist::Dict& path, long index);
plist::Dict* vimDatasDC(plist::Dict& path, long index);
// That entry's "vimData", or null.
const plist::Data* vimDatasData(const plist::Dict& path, long index);

// ---- Reference images ----

// The packed form of a buffer (header then rows), and a new buffer (freed by the caller with
// free) over a copy of the packed pixels: false, buffer emptied, for data shorter than its header
// says or with zero or inconsistent sizes.
plist::Data vimDataFromBuffer(const vImage_Buffer* buffer);
bool vimDataToBuffer(const plist::Data& data, vImage_Buffer* buffer);

// Mark every pixel outside the ellipse inscribed in the buffer (a pixel is inside when its centre
// is). Returns 1.
int maskOvalImage_ARGB(vImage_Buffer* target);
// Mark every pixel outside the closed polygon through the points (buffer coordinates, y upward from
// the bottom row). The points are first moved so that their smallest x and y become 0: the caller's
// array is changed. Returns 1.
int maskPoly4Image_ARGB(vImage_Buffer* target, NSPoint* points, int count);

// What a reference cut did: whether a cut was made, and whether it made the path's first image
// (the entry array did not exist before), which the modify notification carries.
struct PathCut {
    bool done = false;
    bool firstImage = false;
};

// Cuts the path's reference image out of the owner's image: the path's rectangle in the image
// (more than 2 pixels wide and high), masked outside an oval or polygon; with "vimDatas", the
// modify flag set and append 0 or below the first entry's image is replaced, otherwise an entry is
// appended (a missing array is created: the first image). Sets "modify" 1, a "match_limit" of 0 to
// 0.5, the 64 × 64 preview "image", "imSize", and resets "autoBW" 1, "manualBW" 0.5, "blur" 1.0 and
// "grid" 4. Nothing changes when there is no image or the cut is too small or empty. The caller
// posts the modify notification with the first-image flag.
PathCut setLocalImage(plist::Dict& path, const NSImagePtr& ownerImage, int modify, int append);

} // namespace q7n::stampkinds
