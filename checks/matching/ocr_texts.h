// What people and other machines see of an OCR object: its drawing on the board view and in the NG
// review, the result phrase, the three tagged line strings, and the small operations that clear
// the stored result and hand the proposed stamp name on. Main thread only.
#pragma once

#include <string>

#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

// Draws the object into the current port: frame in the port, angle in degrees; review 1 for the
// NG review's re-check display (the arrow to the text), 0 for the board view (the direction icon).
void OCR_DrawObject(OBJ** obj, const Rect* frame, short angle, short unused1, short unused2, short review);
// The result phrase into text (size bytes, cut there); short form: the phrase alone.
void OCR_GetInspectionResultString(OBJ** obj, char* text, long size, Boolean shortForm);
// The contents of the three line strings (texts, verdict word, scores); false when none are made.
Boolean OCR_MakeInspectionResultStringForLAN(OBJ** obj, char* ocr, long ocrSize, char* ocd, long ocdSize,
                                             char* ocs, long ocsSize);
// "^OCR%s^/OCR", "^OCD%s^/OCD" and, with scores, "^OCS%s^/OCS" of an OCR object or of the first
// OCR member of a pack; false when none are made.
Boolean OCR_GetInspectionResultStringForLAN(OBJ** obj, char* ocr, long ocrSize, char* ocd, long ocdSize,
                                            char* ocs, long ocsSize);
// Removes the stored result.
void OCR_ClearInspectionResult(OBJ** obj);
// The size of the stamp-name buffer the stamp-creation step passes.
inline constexpr long kOCRStampNameSize = 256;
// The stamp name proposed once for an object without stamp number; false when there is none.
Boolean OCR_GetRecommendStampName(OBJ** obj, char* name);

namespace q7n::matching {

// The reading direction: ocr_direction plus the rotation's quarter turns, unless the editor is
// open on this object.
int ocrEffectiveDirection(OBJ** obj);
int ocrEffectiveDirection(OBJ** obj, const plist::Dict& param);
// The direction icon of the object: sendToLAN (0 or 1) x 4 + effective direction; 2 for an
// object without dictionary.
int ocrDirectionIconIndex(OBJ** obj);
int ocrDirectionIconIndex(OBJ** obj, const plist::Dict& param);
// The picture resource of an icon index ("OCR_DIR%d"; "OCR_DIR2" for an index outside 0..7).
std::string ocrDirectionIconName(int index);
// The gain-set mark of the editor's bindings: image "145" up to 100, else "144".
struct TempCalibIconTransformer {
    static const char* transformedValue(long value);
    // The picture of that name from the resources' images (null when it is missing).
    static NSImagePtr transformedImage(long value);
};

} // namespace q7n::matching
