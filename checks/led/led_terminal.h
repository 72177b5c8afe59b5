// The terminal limits of the package check with terminals: their storage in the user defaults
// (the earlier fourteen-limit form converted on reading), the change count that decides whether a
// save is due, and the LED result bits of an LED package object with the names the result table
// lists them under. The lot control counts the same bits: this header is their one definition.
#pragma once

#include <array>
#include <cstdint>

#include "checks/led/led_settings.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::led {

// The user default that holds the working limits as 64 bytes (host byte order).
inline constexpr char kLedTerminalCheckParamKey[] = "LedTerminalCheckParam";
// The earlier stored form: fourteen limits, without the near-side liquid pair.
inline constexpr std::size_t kLedTerminalOldSize = 56;
// Shown when a stored value has neither form and the defaults are used instead.
inline constexpr char kLedTerminalReplacedAlert[] =
    "The parameter of the existing value was applied to the parameter of [LedTerminal].";

// Offset of the 16-bit LED result bits of an LED package object (kind 136).
inline constexpr std::size_t kObjLedResultBits = kObjLedResults;
// LED result bits: one bit per NG kind found by the last check of the object.
enum : UInt16 {
    kLedNotFound = 0x1,
    kLedBubble = 0x2,
    kLedDust = 0x4,
    kLedCrack = kObjLedCrackFound,
    kLedLiquid = 0x10,
    kLedLack = 0x20,
    kLedLack2 = 0x40,
    kLedLeg = 0x80,
    kLedLeg2 = 0x100,
};
// Every LED result bit.
inline constexpr UInt16 kLedResultMask = 511;

struct LedResultName {
    UInt16 bit;
    const char* name;
};
// The NG kinds in the order the result table and the diagnostic list them: bubble first, the LED
// not found last.
inline constexpr std::array<LedResultName, 9> kLedResultNames{{
    {kLedBubble, "_Bubble"},
    {kLedDust, "_Dust"},
    {kLedCrack, "_Crack"},
    {kLedLiquid, "_Liquid"},
    {kLedLack, "_Lack"},
    {kLedLack2, "_Lack2"},
    {kLedLeg, "_Leg"},
    {kLedLeg2, "_Leg2"},
    {kLedNotFound, "NotFound"},
}};

// Over the LED package objects of the current side that are NG: how many carry each result bit,
// in the order of kLedResultNames.
std::array<int, 9> countLedResultBits();

} // namespace q7n::led

// Table edits of the working limits since they were last loaded or saved.
extern int32_t _LimitChangedCount;

// Fills the record from the user default. A 64-byte value is copied; the 56-byte form is converted
// (the near-side liquid pair takes its defaults) and stored back as 64 bytes; any other length
// gives the defaults and an alert, and nothing is stored. No value leaves the record as it was.
// The change count becomes 0 in every case. Answers true when a value was stored.
Boolean Load_LedTerminalCheckParam(LedTerminal* terminal);

// Stores the working limits under the user default when they were edited since the last load or
// save, and clears the change count.
void save_LedTerminalCheckParam();

// Prints the NG-kind counts of the current side to standard output (a diagnostic).
void testNGBits();
