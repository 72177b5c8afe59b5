// The picture-analysis block: how a picture is reduced to 4,104 bytes, how the block is written and
// read field by field, and the block a stamp keeps in its record.
//
// Layout (little-endian, a file format: the template store and the stamp database keep it as is):
//   0     3,844 bytes  thumbnail: 31 x 31 pixels of (255, R, G, B), rows of 124 bytes, top first
//   3844  256 bytes    64 floats: bin (R >> 6) x 16 + (G >> 6) x 4 + (B >> 6), the share of the
//                      picture's pixels in it (the bins sum to 1)
//   4100  2 bytes      width (signed), the object's size in zoomed pixels; 0 for a bare picture
//   4102  2 bytes      height (signed)
//
// A stamp's cached block is the handle at candidacyBlock with its size at candidacySize; it is
// valid only when the size is 4,104 and the handle holds that many bytes. The search thread
// makes missing ones while the program is not being edited; the stamp-picture code frees them
// when the stamp's pictures change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"
#include "teach/candidacy_search.h"

namespace q7n::teach {

inline constexpr int kThumbSide = 31;
inline constexpr int kThumbPixels = kThumbSide * kThumbSide;
inline constexpr int kHistogramBins = 64;
inline constexpr std::size_t kPicThumbOffset = 0;
inline constexpr std::size_t kPicThumbBytes = 4 * kThumbPixels;
inline constexpr std::size_t kPicBinsOffset = 3844;
inline constexpr std::size_t kPicWidthOffset = 4100;
inline constexpr std::size_t kPicHeightOffset = 4102;
static_assert(kPicThumbOffset + kPicThumbBytes == kPicBinsOffset);
static_assert(kPicBinsOffset + 4 * kHistogramBins == kPicWidthOffset);
static_assert(kPicHeightOffset + 2 == std::size_t(kPicAnalysisBytes));

// The block's fields in the program's own form.
struct PicAnalysis {
    std::array<std::uint8_t, kPicThumbBytes> thumbnail{};
    std::array<float, kHistogramBins> bins{};
    SInt16 width = 0;
    SInt16 height = 0;
};

using PicAnalysisBytes = std::span<const std::uint8_t, std::size_t(kPicAnalysisBytes)>;

PicAnalysisBlock writePicAnalysis(const PicAnalysis& fields);
PicAnalysis readPicAnalysis(PicAnalysisBytes bytes);
inline PicAnalysis readPicAnalysis(const PicAnalysisBlock& block) {
    return readPicAnalysis(PicAnalysisBytes(block.bytes));
}
std::array<float, kHistogramBins> picAnalysisBins(PicAnalysisBytes bytes);
SInt16 picAnalysisWidth(PicAnalysisBytes bytes);
SInt16 picAnalysisHeight(PicAnalysisBytes bytes);
void setPicAnalysisSize(PicAnalysisBlock& block, SInt16 width, SInt16 height);

// The block of a 32-bit picture buffer: blurs it in place (the 5 x 5 kernel), reduces it to the
// thumbnail, counts the blurred pixels into the bins, then frees its pixels (data becomes null).
// Width and height 0. None for a buffer without pixels.
std::optional<PicAnalysisBlock> makeObjPicParamFromVImage(vImage_Buffer* buffer);
// The picture drawn at its own bounds into a new 32-bit buffer, and its block; none without one.
std::optional<PicAnalysisBlock> makeObjPicParam(PicHandle picture);
// The object's first picture: its own slot 0, else the one it borrows as picture 0; none when it
// has no pictures.
PicHandle objFirstPicture(OBJ** obj);
// The block of the object's first picture with the object's size; none without one.
std::optional<PicAnalysisBlock> makeObjPicParamFromObj(OBJ** obj);
// The object's size in zoomed pixels: its rectangle, doubled about its centre unless the object
// is zoomed.
void objPicParamSize(OBJ** obj, SInt16* width, SInt16* height);
// The object's rectangle in the board view as last drawn; an object made from a rectangle on the
// view and not drawn yet has none, and its own rectangle (in the view's zoom state, where it was
// just made) stands for it, so that its size and centre are never those of an empty rectangle.
Rect objViewRect(OBJ** obj);

// The stamp's cached block, or none when it holds no valid one. The bytes stay the stamp's.
std::optional<PicAnalysisBytes> stampPicParam(OBJ** stamp);
// Replaces the stamp's cached block by a copy of the block; false when memory is short.
bool setStampPicParam(OBJ** stamp, const PicAnalysisBlock& block);
// Frees a cached block that is not valid (of another size) and clears both fields.
void dropInvalidStampPicParam(OBJ** stamp);

} // namespace q7n::teach
