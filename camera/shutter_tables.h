// The shutter tables: logical shutter settings are 1-based rows of a table of {speed, register
// value} pairs, the speed being the denominator of 1/x second; a pair with speed 0 ends a table.
#pragma once

#include "platform/base/mac_types.h"

#include <array>
#include <span>

struct SHUTTERTABLE {
    UInt16 speed;
    UInt16 value;
};

// Room for 16 rows and the end pair.
using ShutterTable = std::array<SHUTTERTABLE, 17>;

extern ShutterTable V500Shutter;  // 16 rows
extern ShutterTable SX900Shutter; // 15 rows; replaced for the CS-FS20CC2 camera
extern ShutterTable X700Shutter;  // 15 rows
extern const ShutterTable SX900Shutter_forCSFS20CC2;

// The speeds of the V500 column (16 and the end 0), and the register values of the register-based
// cameras (the V500 column until the KP-FD32F conversion replaces them).
extern const std::array<long, 17> ShutterSpeedTableV500;
extern std::array<long, 16> ShutterSpeedValueV500;

// The number of rows before the end pair.
int shutterRows(std::span<const SHUTTERTABLE> table);

// Copies the CS-FS20CC2 table (its rows and the end pair) over SX900Shutter.
void Convert_CSFS20CC2_To_SX900Shutter();
// Replaces ShutterSpeedValueV500 by the KP-FD32F camera's register values of the same speeds; runs
// once per process.
void ShutterConvert_V500toKPFD32F();
// The KP-FD32F register value of one speed (0 for speed 0).
long ShutterConvert_V500toKPFD32F(long speed);
