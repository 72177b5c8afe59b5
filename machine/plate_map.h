// The standard-plate map: every stage target is corrected by a table of the marks of a standard
// plate, each with its nominal stage position and the correction measured on this machine, by
// interpolating inside the cell of four marks around the target. The map is kept as a dictionary
// in an object archive, and in virtual-screen files as resource 'MAPD' 1 "mapping datas" of the
// file's resource fork.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/memory.h"

// One mark of the plate: nominal position and measured correction, stage units. Stored as 16
// bytes, the four values little-endian in this order.
struct PlatePoint {
    SInt32 x;
    SInt32 y;
    SInt32 dx;
    SInt32 dy;
};

// The map: marks row by row, C per row; along a row x falls, from row to row y rises. Written
// only by registration (and the enable switches).
extern PlatePoint* gStdPalettePtr; // null until a map is registered
extern SInt32 gStdPaletteN;
extern SInt32 gStdPaletteRow;
extern SInt32 gStdPaletteColumn;
extern SInt32 gStdPalettePichX;
extern SInt32 gStdPalettePichY;
extern SInt32 gStdPaletteEnable; // the correction applies only while non-zero; 1 at start
extern SInt32 enableMappingMap;  // kept for the virtual-screen files; no correction reads it

inline constexpr OSType kMappingResType = FOUR_CHAR_CODE("MAPD");
inline constexpr SInt16 kMappingResID = 1;
inline constexpr const char* kMappingResName = "mapping datas";

// Corrects the point in place; false leaves it as it was.
Boolean MappingMovePoint(LongPoint* point, unsigned char unused);
// Corrects a point of the grid or up to one pitch outside it.
Boolean MappingMovePointByStdPalette(LongPoint* point);
// Corrects a point inside the grid of marks.
Boolean MappingMovePointByStdPalette2(LongPoint* point);

// Replaces the map with R rows of the N marks given. A map that could not be read as a grid (no
// row, or fewer marks than a row and one more) is refused and the map in place is kept: false.
Boolean RegistrationStdPaletteData(SInt32 rows, SInt32 n, const SInt32* x, const SInt32* y, const SInt32* dx,
                                   const SInt32* dy);
// Registers the map of a dictionary ("N", "row", "array_xy"); null, or a dictionary that does not
// hold N marks of 16 bytes, registers nothing: false.
Boolean setUpStdPaletteData(const q7n::plist::Value* dict);
// The dictionary of the current map; nothing without a map.
std::optional<q7n::plist::Value> stdPaletteDictionary();
// A new handle with the archived dictionary of the current map; null without a map.
Handle getStdPaletteDataHandel();

// Writes the map as 'MAPD' 1 into the file's resource fork, replacing an earlier one and keeping
// the fork's other resources; a missing file is created with the creator and type. The archive's
// byte size, or 0 without a map or when the fork could not be written.
SInt32 addMachineMappingRes(const FSSpec* spec, OSType creator, OSType fileType);
// Reads 'MAPD' 1 of the file's resource fork and registers it, switching the correction on. The
// resource's byte size; 0 when the file has no fork or no 'MAPD', or when its map is damaged
// (then nothing is registered and the correction is left as it was).
SInt32 reNewMachineMappingData(const FSSpec* spec);

void setMappingPaletteEnable(int enable);
void setEnableMappingMap(int enable);
// There is no 800 map table.
int hasMapTable800();

namespace q7n::machine {

// The centre of a mark in a brightness profile: with the profile's maximum M, the first and last
// index whose value / M exceeds 0.9; when they are one index, again at 0.8, then 0.7; the middle
// of the two (rounded toward zero), or after the third the index found. 0 for an empty profile or
// one without a positive maximum.
long profileCentre(std::span<const double> profile);
// The rows of a sampling run: the first record opens row 1, each change of y from the record
// before opens the next.
SInt32 samplingRowCount(std::span<const LongPoint> positions);

// Clears the map (tests, and a program end that wants the memory back).
void clearStdPalette();

// The edge profiles of one sampled mark: the size of the sampling rectangle (a quarter of the live
// view's width and height about its centre) and the brightness of its edge image summed per column
// (x) and per row (y). Empty when nothing was grabbed.
struct MarkProfiles {
    long width = 0;
    long height = 0;
    std::vector<double> x;
    std::vector<double> y;
};

// The correction a mark's profiles show, in stage units: the rectangle's centre less the mark's
// centre, converted with the pixel scale (pixels x 1000 / scale; no scale, no correction).
LongPoint sampledCorrection(const MarkProfiles& profiles, SInt32 pixelScale);

// The sampling run's calls into the layers above: the question, the board picture, the main window
// and the adjustment window. Until they register the run is never asked for (the question answers
// no), a mark shows no profile, and the adjustment window keeps the values sampled.
struct PlateSamplingHooks {
    static constexpr const char* kHookBag = "machine.plateSampling";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The caution "Do you sample the standard palette coordinate?"; true for OK.
    Slot<bool()> askSampling{"askSampling", [] { return false; }};
    // The edge profiles of the sampling rectangle of the board picture just grabbed.
    Slot<MarkProfiles()> markProfiles{"markProfiles", [] { return MarkProfiles{}; }};
    // Shows the mark just sampled in the main window (edge image, cross lines).
    Slot<void()> showSampledMark{"showSampledMark", [] {}};
    // The modal adjustment window over the marks; it may change dx and dy.
    Slot<void(int n, int rows, int* x, int* y, int* dx, int* dy)> adjust{
        "adjust", [](int, int, int*, int*, int*, int*) {}};
    // Starts the map viewer beside the system when it does not run.
    Slot<void()> startViewer{"startViewer", [] {}};
};

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::PlateSamplingHooks>;

// The sampling run over the plate's marks at the stage positions given (the placement records of
// the plate's NC file, in their order): moves to each nominal position with the correction off,
// measures the mark's offset from the picture, lets the operator adjust the table and registers it.
// A mark whose move failed keeps a zero correction rather than a measure of the wrong place.
void MappingMovePointByStdPalette_sampling(std::span<const LongPoint> positions);
