// The classic 120-byte print record: where each of its fields lies, and readers and writers of
// its 16-bit words and rectangles.
//
// In memory the record holds its fields in the host's byte order, as the printouts read and write
// them; where a record is stored (a program's print set-up) its owner converts it field by field.
// The words are signed 16-bit; a rectangle is four words: top, left, bottom, right. The page
// rectangle is in the device's dots (the resolutions below) with its top-left at the origin; the
// paper rectangle surrounds it in the same dots.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::service {

inline constexpr Size kPrintRecordSize = 120;

// Fields of the print record: byte offsets.
inline constexpr std::size_t kPrintVersion = 0;              // word
inline constexpr std::size_t kPrintDevice = 2;               // word: the printer driver's device
inline constexpr std::size_t kPrintVerticalResolution = 4;   // word: dots per inch
inline constexpr std::size_t kPrintHorizontalResolution = 6; // word: dots per inch
inline constexpr std::size_t kPrintPageRect = 8;             // rectangle: the imageable page
inline constexpr std::size_t kPrintPaperRect = 16;           // rectangle: the whole sheet
inline constexpr std::size_t kPrintStyleDevice = 24;         // word
inline constexpr std::size_t kPrintStylePageV = 26;          // word: paper height, 1/120 inch
inline constexpr std::size_t kPrintStylePageH = 28;          // word: paper width, 1/120 inch
inline constexpr std::size_t kPrintStylePort = 30;           // byte
inline constexpr std::size_t kPrintStyleFeed = 31;           // byte: paper feed
inline constexpr std::size_t kPrintInfoPT = 32;              // 14 bytes: device, resolutions, page
inline constexpr std::size_t kPrintExtraInfo = 46;           // 16 bytes: band layout of the driver
inline constexpr std::size_t kPrintFirstPage = 62;           // word: the page being drawn, from 1
inline constexpr std::size_t kPrintLastPage = 64;            // word
inline constexpr std::size_t kPrintCopies = 66;              // word
inline constexpr std::size_t kPrintDocLoop = 68;             // byte
inline constexpr std::size_t kPrintFromUser = 69;            // byte
inline constexpr std::size_t kPrintIdleProc = 70;            // 4 bytes: pointer (meaningless)
inline constexpr std::size_t kPrintFileName = 74;            // 4 bytes: pointer (meaningless)
inline constexpr std::size_t kPrintFileVolume = 78;          // word
inline constexpr std::size_t kPrintFileVersion = 80;         // byte
inline constexpr std::size_t kPrintJobExtra = 81;            // byte
inline constexpr std::size_t kPrintDriverExtra = 82;         // 19 words private to the driver

// The last page of "all pages" in a print record.
inline constexpr SInt16 kPrintAllPagesLast = 9999;

// A word or rectangle of a record of at least kPrintRecordSize bytes.
SInt16 printWord(const char* record, std::size_t offset);
void setPrintWord(char* record, std::size_t offset, SInt16 value);
Rect printRect(const char* record, std::size_t offset);
void setPrintRect(char* record, std::size_t offset, const Rect& value);

} // namespace q7n::service
