// 16.16 fixed-point conversions and products of the toolbox's mathematics utilities, used by the
// angled pixel copies. Rounding, written down once:
//  - X2Fix: x * 65536 rounded to the nearest step, halves away from zero; values outside the
//    16.16 range saturate to the largest or smallest Fixed.
//  - Long2Fix: n * 65536; integers outside -32768 .. 32767 saturate.
//  - FixMul: a * b / 65536 rounded to the nearest step, halves toward plus infinity; saturates.
//  - Fix2Long: the nearest integer, halves toward plus infinity (-1.5 gives -1, 1.5 gives 2).
#pragma once

#include "platform/base/mac_types.h"

Fixed X2Fix(double x);
Fixed Long2Fix(long n);
Fixed FixMul(Fixed a, Fixed b);
long Fix2Long(Fixed x);
