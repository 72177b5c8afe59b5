// The LED check's global settings: which kind of LED package is checked, its terminal end, the
// centre-mask level, the working terminal limits and the side-lamp switch of the check. One set
// for the whole application, kept in the user defaults by the LED check window.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"

// The sixteen terminal limits of the package check with terminals, in their stored order (64 bytes).
struct LedTerminal {
    float topBottom; // highest lightness of terminal zone 0
    float left;      // highest lightness of zone 1
    float right;     // highest lightness of zone 2
    float minCenter; // lowest lightness of zone 3
    float maxCenter; // highest lightness of zone 3
    float burn;      // highest burn value of zone 4
    float liquid;    // liquid level, far side
    float liquidN;   // liquid result limit, far side
    float liquid2;   // liquid level, near side
    float liquid2N;  // liquid result limit, near side
    float lackPer;   // highest share of dark pixels in a lack square
    float lackBlack; // darkness level of the lack count
    float TB_H;      // height of zone 0
    float C_H;       // height of zone 3
    float L_W;       // width of zone 1
    float R_W;       // width of zone 2
};
static_assert(sizeof(LedTerminal) == 64);

// 0: bubble check of an LED package; 1: package check with terminals.
extern int32_t gBubbleCheckItem;
// Package variant bits: 0x1 the upright-turned variant, 0x2 the four-corner-terminal variant.
extern int32_t gLEDItem;
// The end that carries the terminals: 1 the right-hand end, 0 the left-hand end.
extern int32_t gLED_Direction;
// Centre-mask level in percent of the LED area and threshold.
extern int32_t gLEDCenterMaskLevel;
// Set while the LED check has the side lamp on its white calibration set.
extern unsigned char isSideLampIsWhite;

// The constant defaults, and the working limits the checks read (a copy of the defaults until the
// user defaults are loaded).
extern const LedTerminal ledTerminal_standard;
extern LedTerminal ledTerminal;
// The working limits for a non-zero argument, else the defaults.
const LedTerminal* getLedTerminalPtr(int which);

void setBubbleCheckSideLamp(int on);
int getBubbleCheckSideLamp();
// Switches the side lamp to the white calibration set (on) or back; nothing while the check's own
// side-lamp switching is off. The first switch on reads the four settings from the user defaults.
void changeBubbleCheckSideLamp(unsigned char on);

namespace q7n::led {

// The user-default keys of the settings.
inline constexpr char kBubbleCheckItemKey[] = "BubbleCheckItem";
inline constexpr char kLedItemKey[] = "gLEDItem";
inline constexpr char kLedDirectionKey[] = "LED_Direction";
inline constexpr char kLedCenterMaskLevelKey[] = "gLEDCenterMaskLevel";

// The pixel length of a distance in stage units at the zoomed resolution (the check's px(d)).
long ledPx(long stageUnits);

// Puts every setting back to its start-up value and forgets that the user defaults were read (tests).
void resetLedSettings();

} // namespace q7n::led
