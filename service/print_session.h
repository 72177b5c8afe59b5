// The print record of the printouts: one zero-filled block in the layout of the classic print
// record, made once at start-up and kept until the process ends. A printout writes three of its
// fields before each page (the vertical resolution, the page rectangle and the page number); its
// page procedure reads them.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"

namespace q7n::service {

inline constexpr Size kPrintRecordSize = 120;
// Fields of the print record (16-bit each, host order).
inline constexpr std::size_t kPrintVerticalResolution = 4; // dots per inch
inline constexpr std::size_t kPrintPageRect = 8;           // top, left, bottom, right
inline constexpr std::size_t kPrintFirstPage = 62;         // the page being drawn, from 1

} // namespace q7n::service

// The print record; null until setupPrint made it.
extern Handle p_hd;

// Makes the print record when it does not exist yet; 1 (0 only when memory ran out).
short setupPrint();
