// The two whole-board operations on the LED package objects (kind 136) of the current side: the
// type check, which makes sure a board carries many packages of one size and marks the odd ones,
// and the batch evaluation, which judges every stored package picture against the reference
// built from all of them and writes each object's result, NG picture, result message and LED
// result bits. Both work on the side as it is when they are called; their callers are the LED
// check window and the board view's commands above this layer. Main thread only.
#pragma once

#include "checks/led/led_bubbles.h"
#include "platform/base/mac_types.h"

namespace q7n::led {

// A board needs more than this many LED packages for the type check to mean anything.
inline constexpr int kLedTypeCheckMinimum = 50;
// The batch evaluation shows its progress window only for more entries than this.
inline constexpr int kLedTotalingProgressAbove = 100;
// How long the lightness warning stays over the live view, in seconds.
inline constexpr float kLedLightnessWarningSeconds = 10800.0f;

// The texts of the two operations, keys of the "BubbleCheck" strings table.
inline constexpr char kLedNotPlurallyArranged[] = "not plurally arranged";
inline constexpr char kLedNeedsSameSize[] = "needs that it is the same size";
inline constexpr char kLedAnalyzeImages[] = "analyze images";
inline constexpr char kLedDetectBubblePlus[] = "Detect bubble+";
inline constexpr char kLedDifferentQuality[] = "different quality was detected.";
inline constexpr char kLedVariousNG[] = "Various NG";
inline constexpr char kLedConfirmLowAngle[] = "Please confirm the low angle illumination level.";
inline constexpr char kLedLightnessFormat[] = "LED lightness = %0.1f%%";

// Result codes the batch evaluation writes into an object, and the message slot of each.
inline constexpr SInt16 kLedCodeBubble = 135;
inline constexpr SInt16 kLedCodeBubblePlus = 136;
inline constexpr SInt16 kLedCodeDifferent = 137;
inline constexpr SInt16 kLedCodeVarious = 140;
inline constexpr short kLedSlotBubble = 35;
inline constexpr short kLedSlotBubblePlus = 36;
inline constexpr short kLedSlotDifferent = 37;
inline constexpr short kLedSlotVarious = 40;

} // namespace q7n::led

// Clears the "V45C" state words of the side, then compares the sizes of the LED packages not
// merely hidden: with more than 50 of them, every package whose size differs from a package it was
// compared with is marked NG; the operator is told when there are too few or some were marked.
// Answers the number marked (0 when none, or when the check could not run).
SInt32 BubbleCheckTypeCheck();

// Judges the stored picture of every LED package of the side against the average of them all
// (terminals, lack, crack, horizontal bubbles and dust) and warns when the packages' average
// lightness is off. Always 0; the results are in the objects.
SInt32 BubbleCheckTotaling();
