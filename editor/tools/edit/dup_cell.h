// Copying the active cell (the objects with the active-cell flag: one circuit of a multi-circuit
// board) into a grid of further cells, and the map on which the operator leaves cells out.
//
// The grid has xnum + 1 columns and ynum + 1 rows; column 0, row 0 is the source cell. Pitches
// are stage units of 0.01 mm. The settings travel with the program in configuration entries 17
// to 21, which a program file may hold with any value: they are read back within their ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::edit {

// Configuration entries of the cell copy's settings.
enum : std::size_t {
    kConfigDupXNum = 17,
    kConfigDupYNum = 18,
    kConfigDupXPitch = 19,
    kConfigDupYPitch = 20,
    kConfigDupSamePitch = 21,
};

constexpr long kDupGridSide = 40; // columns (rows) of the left-out map, the source's included
constexpr long kDupMaxCount = kDupGridSide - 1;
constexpr long kDupMaxPitchX = 35000; // ±350 mm
constexpr long kDupMaxPitchY = 25000; // ±250 mm
constexpr long kDupSamePitchDefault = 50;

struct DupCellSettings {
    long xnum = 0;
    long ynum = 0;
    long xpich = 0;
    long ypich = 0;
    long samePich = kDupSamePitchDefault; // snapping distance onto a near object, stage units
};

// The counts and pitches as the panel's fields take them.
long limitDupCount(long n);
long limitDupPitchX(long pitch);
long limitDupPitchY(long pitch);
// The snapping distance as a duplication takes it: 20 to 250; beeped tells of a value outside.
long limitDupSamePitch(long distance, bool* beeped);

// The settings stored with the program, each within its range (a snapping distance outside 25 to
// 250 reads as 50); storing writes the five entries and counts no change.
DupCellSettings readDupCellSettings();
void writeDupCellSettings(const DupCellSettings& s);

// The left-out cells: one byte per grid cell at column × 40 + row, non-zero left out.
class DupInvalidMap {
public:
    void clear();
    bool isInvalid(long column, long row) const;
    void toggle(long column, long row);

private:
    UInt8 cells_[kDupGridSide * kDupGridSide] = {};
};
DupInvalidMap& dupInvalid();

// The map image: 32-bit pixels 0xAARRGGBB, row 0 at the top.
struct DupMapImage {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(long h, long v) const { return pixels[std::size_t(v * width + h)]; }
};
constexpr std::uint32_t kDupMapGrey = 0xFFCCCCCC;
constexpr std::uint32_t kDupMapValid = 0xFF000000;
constexpr std::uint32_t kDupMapSource = 0xFFFF0000;

// Draws the grid of the settings into the image (made at the size when it has none): grey ground,
// every used cell opaque black, the source cell framed in red when it is at least 4 × 4 pixels.
void updateDupMap(DupMapImage& image, long width, long height, const DupCellSettings& s,
                  const DupInvalidMap& invalid);
// The cell under the image point as (column << 16) | row; -1 on no cell, on the source cell or
// without an image.
long XYNumDupInvalid(const DupMapImage& image, const DupCellSettings& s, long h, long v);
// Whether a duplication uses the cell: its centre pixel on the map is a used cell's black, or its
// map rectangle is empty (a map too small to show it).
bool dupMapCellUsed(const DupMapImage& image, const DupCellSettings& s, long column, long row);

// Marks every object of the current side for snapping a copy onto an old object near its place:
// its reference word 0 when the panel was opened for an object, else -1.
void markDupCellSnapping(bool forObject);
// Whether any object of the current side carries the active-cell flag.
bool hasActiveCell();

// What the duplication asks of the operator; each answer as the alert's button number.
struct DupCellQuestions {
    virtual ~DupCellQuestions() = default;
    // The markers of the cell have block numbers or bad marks are there: 1 copies in block mode.
    virtual short blockMode();
    // A source without pictures while pictures are to be copied: 1 goes on.
    virtual short noPictures();
};

// Copies every source of the active cell into the used cells of the grid; option is the Option
// key (block mode, and numbered objects without a block). Returns the number of copies made, -1
// when a count has no pitch on its axis (nothing copied, settings not written).
long dupWith(DupCellSettings s, const DupMapImage& map, bool option, bool copyPictures,
             DupCellQuestions& ask);

} // namespace q7n::edit
