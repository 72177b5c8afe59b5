// The last stage of the LED package check: the LED's lightness, the air bubbles in the resin as
// small islands darker than their surroundings, and the result written into the object.
#pragma once

#include <string>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::led {

// What the earlier steps of the check hand to the last stage.
struct LedBubbleStage {
    GWorldPtr world = nullptr;   // the world the check was given (the preview shows the band picture there)
    GWorldPtr blended = nullptr; // the source copy, blended with itself; becomes the lightness band
    GWorldPtr litMask = nullptr; // pure red on the LED's large lit islands
    GWorldPtr colour = nullptr;  // the input picture unchanged
    Rect R{};                    // the check rectangle
    long N = 0;                  // lit-pixel count; 0 when no LED was found
    Rect body{};                 // the LED body
    bool hasObject = false;
    unsigned char preview = 0;
    OBJ** object = nullptr;
};

// Result code of a bubble, and the result message slot its text goes to.
inline constexpr short kLedBubbleResultCode = 135;
inline constexpr int kLedBubbleMessageSlot = 35;
// The strings table of the LED checks' texts, and the text of a key in it as a result message: a C
// string of at most 255 bytes in the encoding of the preferred language, empty when it does not
// convert.
inline constexpr char kLedStringsTable[] = "BubbleCheck";
inline constexpr char kLedDetectBubble[] = "Detect bubble";
std::string ledMessageText(const char* key);

// Kind of the NG point records of bubbles.
inline constexpr short kLedBubblePointKind = 16;

void ledBubbleDetection(LedBubbleStage& stage);

} // namespace q7n::led
