// Labelling of a node's differences and the detection filter.
//
// The learn update leaves per-channel difference values in the node's target image. Labelling
// erases the border strips that had no counterpart in the learned image, marks every pixel whose
// three values add up to more than the threshold, joins marked pixels into 8-connected labels and
// removes the labels that the detection filter rules out.
//
// Guarantees:
// - A label list is record 0 (a header, label 1), labels from record 1 on, ended by the first
//   record whose label is 0. A label's rectangle holds the smallest and largest row and column of
//   its pixels, inclusive, relative to the image's top-left; width is right - left. Records of
//   labels removed by merging or by the filter stay in the list with area 0.
// - Labels are exactly the 8-connected components of the marked pixels inside the outer row and
//   column on every side (those stay unlabelled); each component keeps its smallest label number.
// - The filter tests the merged label: its whole area and its whole rectangle.
// - A label world pixel is a native 32-bit word, 255 in the top byte and the label in the low 24
//   bits; background and the border are 0.
// - The world path grows its list and table in steps of 10,000 and stops making labels only when
//   memory runs out; the float and planar paths make at most capacity - 1 labels and never write
//   past a list of capacity + 1 records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "checks/learndiff/learndiff_node.h"
#include "imaging/iutil/iutil_buffer.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

// The label record is the node's; its layout is pinned here because labelling writes it.
static_assert(sizeof(LabelingRec) == 16);
static_assert(offsetof(LabelingRec, top) == 0 && offsetof(LabelingRec, left) == 2 &&
              offsetof(LabelingRec, bottom) == 4 && offsetof(LabelingRec, right) == 6 &&
              offsetof(LabelingRec, area) == 8 && offsetof(LabelingRec, label) == 12);

// One live label entered for the setting panel; the statistics are not filled by the node.
struct LabelInfoRec {
    LabelingRec* label;
    float maxOverLimitR, maxOverLimitG, maxOverLimitB;
    float aveLimitR, aveLimitG, aveLimitB;
    UInt32 count;
};

// The detection filter, in the node's order.
struct LearnDiffDetectExcept {
    UInt16 minArea = 80;
    UInt16 maxHeight = 9999;
    UInt16 maxWidth = 9999;
    UInt16 minHeight = 1;
    UInt16 minWidth = 1;
    float maxHeightPerWidth = 5.0f;
    float maxWidthPerHeight = 5.0f;
    float minDensity = 0.0f;
};

constexpr UInt32 kLabelListStep = 10000;     // records per growth of the label list
constexpr UInt32 kLabelCapacity = 10000;     // table size of the float and planar paths
constexpr UInt32 kLabelTableMargin = 10;     // the world table grows when labels come this close
constexpr UInt32 kLabelValueMask = 0xFFFFFF; // label bits of a label-world pixel
constexpr UInt32 kLabelPixelTop = 0xFF000000u;
constexpr int kMaxLabelRects = 3000; // rectangles given to a caller at most

// Erase the target's border strips that had no counterpart in the learned image: half the
// matching width minus the offset, rows at the top (positive) or bottom (negative), columns at the
// left or right. A float world is erased in whole image pixels.
void ClearOffsetNoise(GWorldPtr world, Point offset, Point matchingWidth);
void vImage_ClearOffsetNoise(Iutil_BufferRec* image, Point offset, Point matchingWidth);

// 32-bit source into the label world (same size). The list is reset, grown as needed, merged and
// filtered; returns the number of labels made.
// *list (malloc'd, *capacity records) is moved by realloc when it grows.
UInt32 LogicalFilter_Labeling(GWorldPtr source, GWorldPtr labelWorld, LabelingRec** list, long* capacity,
                              UInt32 growStep, UInt16 threshold, const LearnDiffDetectExcept& filter);
// Float world source (three floats a pixel); the list must hold capacity + 1 records.
UInt32 FloatLogicalFilter_Labeling(GWorldPtr source, GWorldPtr labelWorld, LabelingRec* list, UInt32 capacity,
                                   UInt16 threshold, const LearnDiffDetectExcept& filter);
// Planar 8-bit or float target into a 32-bit label image (Iutil_ARGB8888 words) of its size; with
// learnMode bit kModePlanarLabel a pixel is also marked when (1 - r)(1 - g)(1 - b) <= 1 - (rgbLimitRed - 1)
// / 2.
UInt32 vImage_LogicalFilter_Labeling(const Iutil_BufferRec* target, Iutil_BufferRec* labelImage,
                                     LabelingRec* list, UInt32 capacity, UInt16 threshold, UInt16 learnMode,
                                     float rgbLimitRed, const LearnDiffDetectExcept& filter);

// Merge every label into its representative (table[j] == i, i < j < count) and filter.
void LabelUpdate32(LabelingRec* list, UInt32* table, UInt32 count, const LearnDiffDetectExcept& filter);
void LabelUpdate(LabelingRec* list, UInt16* table, UInt16 count, const LearnDiffDetectExcept& filter);
// Re-point representative n and every label pointing to it to a, when a is smaller.
void TableUpdate32(UInt32* table, UInt32 count, UInt32 a, UInt32 n);
void TableUpdate(UInt16* table, UInt16 count, UInt16 a, UInt16 n);

// Whether the detection filter keeps a merged label.
bool LabelPassesFilter(const LabelingRec& rec, const LearnDiffDetectExcept& filter);

// Live labels (area not 0) of a list.
UInt32 CountLabel(const LabelingRec* list);
// Pointers to the live labels in list order, up to *count (in: capacity; out: entered).
void CalcLabelInfoAll(LabelingRec* list, LabelInfoRec* info, UInt32* count);
// The live labels' rectangles (doubled in half-size mode) into rects, at most kMaxLabelRects;
// centre receives the reference point (the first matching rectangle's centre, else the bounds').
int DrawLabelRect(const Rect* bounds, const LabelingRec* list, const Rect* firstMatchingRect, bool halfSize,
                  Point* centre, Rect* rects);

// A 32-bit world of the source's bounds at the origin: the source pixel with alpha 255 where the
// label world holds a live label (all 24 label bits compared), 0 elsewhere. False without source,
// result or label world, or without live labels.
bool MakeDetectGWorld(GWorldPtr source, GWorldPtr labelWorld, const LabelingRec* list, GWorldPtr* result);

// The node's steps. The labelling of the last calculation: erase the target's strips, make the
// master's label image of learnedRect when missing or of another size (-108 in calcError and false
// when it cannot be made), label the target with the node's threshold and filter, and store the
// label count and labellingTime. True when labelling ran.
LearnDiffDetectExcept DetectExceptOf(const ULearnDiff& node);
bool doCalc_LabelingGWorld(ULearnDiff* node);
bool doCalc_LabelingvImage(ULearnDiff* node);
UInt32 CountLabel(const ULearnDiff* node);
void CalcLabelInfoAll(ULearnDiff* node, LabelInfoRec* info, UInt32* count);
int DrawLabelRect(const ULearnDiff* node, const Rect* bounds, Point* centre, Rect* rects);
bool MakeDetectGWorld(const ULearnDiff* node, GWorldPtr source, GWorldPtr* result);

// Maps a label rectangle onto the port (image to view coordinates); the short is the to-port flag.
using LabelRectMapProc = void (*)(Rect*, short);
// Frames the live labels of the list on the port in the object-frame colour and pen, each with an
// arrow from its centre towards the reference point (the centre of the node's first matching
// rectangle, else of the port's bounds). Rectangles are doubled in half-size mode and, with
// toPort 1, moved by boundsOrigin. The offset is the caller's matching offset; the list is in
// target coordinates already. Port, pen and colour are restored; returns the number drawn.
int DrawLabelRect(const ULearnDiff* node, CGrafPtr port, const LabelingRec* list, Point offset,
                  LabelRectMapProc map, unsigned char toPort);

} // namespace q7n::learndiff
