/*
 * Holds the shutter tables of several cameras and the two steps that adapt them to a particular
 * camera at run time. The constants in the unnamed namespace give the starting contents, and the
 * global tables are writable copies, so a conversion changes what later readers see. One
 * conversion overwrites the SX900 rows with another camera's values; the other recomputes the V500
 * register values from the speed column. Nothing here restores the starting contents, so a
 * conversion has to come before the values it affects are used.
 */
#include "camera/shutter_tables.h"

#include <cmath>

namespace {

constexpr ShutterTable kV500 = {{{2, 0x7F2},
                                 {4, 0x7F8},
                                 {8, 0x7FC},
                                 {15, 0x7FE},
                                 {30, 0x800},
                                 {125, 0x990},
                                 {250, 0x9CF},
                                 {500, 0x9EE},
                                 {750, 0x9F6},
                                 {1000, 0x9FE},
                                 {2000, 0xA06},
                                 {4000, 0xA0A},
                                 {10000, 0xA0C},
                                 {20000, 0xA0D},
                                 {50000, 0xA0E},
                                 {100000 & 0xFFFF, 0xA0F},
                                 {0, 0}}};

// Fifteen rows, so two zero pairs fill the array; the first of them ends the table. The first four
// speeds share one register value.
constexpr ShutterTable kSX900 = {{{2, 0xA17},
                                  {4, 0xA17},
                                  {8, 0xA17},
                                  {15, 0xA17},
                                  {30, 0xB22},
                                  {125, 0xBED},
                                  {250, 0xC0D},
                                  {500, 0xC1D},
                                  {750, 0xC21},
                                  {1000, 0xC25},
                                  {2350, 0xC29},
                                  {3333, 0xC2A},
                                  {5700, 0xC2B},
                                  {10000, 0xC2C},
                                  {20000, 0xC2D},
                                  {0, 0},
                                  {0, 0}}};

constexpr ShutterTable kX700 = {{{2, 0xA17},
                                 {4, 0xA17},
                                 {8, 0xA17},
                                 {15, 0x800},
                                 {30, 0x992},
                                 {125, 0xAC1},
                                 {250, 0xAF1},
                                 {500, 0xB09},
                                 {750, 0xB0F},
                                 {1000, 0xB15},
                                 {2350, 0xB1B},
                                 {3333, 0xB1D},
                                 {5700, 0xB1E},
                                 {10000, 0xB1F},
                                 {20000, 0xB20},
                                 {0, 0},
                                 {0, 0}}};

// The value column of kV500 in the same row order. The two lists are separate, so a change to one
// must be made in the other.
constexpr std::array<long, 16> kV500Values = {0x7F2, 0x7F8, 0x7FC, 0x7FE, 0x800, 0x990, 0x9CF, 0x9EE,
                                              0x9F6, 0x9FE, 0xA06, 0xA0A, 0xA0C, 0xA0D, 0xA0E, 0xA0F};

bool gKPFD32FConverted = false;

} // namespace

// The 16-bit speed field cannot hold 100000; the speed of the V500 table's last row is read from
// ShutterSpeedTableV500, which can.
ShutterTable V500Shutter = kV500;
ShutterTable SX900Shutter = kSX900;
ShutterTable X700Shutter = kX700;
// Its speeds match those of kSX900 row for row, so a setting keeps its speed when the values are
// replaced. Several rows share a value, for example 750 and 1000 both give 3, so a value does not
// identify a row.
const ShutterTable SX900Shutter_forCSFS20CC2 = {{{2, 0},
                                                 {4, 0},
                                                 {8, 0},
                                                 {15, 0},
                                                 {30, 0},
                                                 {125, 0},
                                                 {250, 1},
                                                 {500, 2},
                                                 {750, 3},
                                                 {1000, 3},
                                                 {2350, 4},
                                                 {3333, 4},
                                                 {5700, 5},
                                                 {10000, 6},
                                                 {20000, 7},
                                                 {0, 0},
                                                 {0, 0}}};

const std::array<long, 17> ShutterSpeedTableV500 = {2,    4,    8,    15,    30,    125,   250,    500, 750,
                                                    1000, 2000, 4000, 10000, 20000, 50000, 100000, 0};
std::array<long, 16> ShutterSpeedValueV500 = kV500Values;

int shutterRows(std::span<const SHUTTERTABLE> table) {
    // The size check comes first, so a table without an end pair stops at its length. SX900Shutter
    // gives 15 and V500Shutter 16.
    int n = 0;
    // The V500 table's last speed does not fit 16 bits but is not 0, so the end pair is found.
    while (std::size_t(n) < table.size() && table[std::size_t(n)].speed != 0) ++n;
    return n;
}

void Convert_CSFS20CC2_To_SX900Shutter() {
    // Sixteen entries are the 15 rows and the end pair; the last element of the array stays as it
    // was.
    for (std::size_t i = 0; i < 16; ++i) SX900Shutter[i] = SX900Shutter_forCSFS20CC2[i];
}

long ShutterConvert_V500toKPFD32F(long speed) {
    // Guards the division and the logarithm below, which have no usable result for 0 or less.
    if (speed <= 0) return 0;
    const double x = 1000000.0 / double(speed);
    // The exposure time in microseconds is split into a decade and a position within it. Speed 2
    // gives x = 500000 and log10(x) - 1 = 4.69, so e = 4.
    const long e = long(std::log10(x) - 1.0);
    // The position runs from 1 to 10 and is spread over 256 steps, 28.44 being 256 / 9. For speed
    // 2 it is 5, so 4 * 28.44 = 113 after truncation, plus 256 * 4 gives 1137. Speed 50000 gives
    // 28.
    return long((x / std::pow(10.0, double(e + 1)) - 1.0) * 28.444444444444443) + 256 * e;
}

void ShutterConvert_V500toKPFD32F() {
    if (gKPFD32FConverted) return;
    gKPFD32FConverted = true;
    // Runs over the 16 values, so the end 0 of the speed column is not converted. The input is the
    // speed column, not the V500 values being replaced.
    for (std::size_t i = 0; i < ShutterSpeedValueV500.size(); ++i)
        ShutterSpeedValueV500[i] = ShutterConvert_V500toKPFD32F(ShutterSpeedTableV500[i]);
}
