// Small utilities around an object's pictures, the drawing colour and the calibration interval.
//
// - An object's pictures: taking one under a chosen lighting kind, drawing one into an image, and
//   telling a taught NG sample (the mark the system keeps in a picture's header) from a good one.
//   A picture the object lacks is taken from its stamp, as everywhere else.
// - CBackupColor keeps the drawing colour of a scope and puts it back at the scope's end.
// - The calibration interval is kept in seconds and shown in minutes, two significant digits:
//   90 s is "1.5", 4,000 s "67". The text is never in exponent notation: from 99.5 minutes on it
//   is the whole number of minutes (6,000 s is "100", not "1e+02").
#pragma once

#include <string>
#include <string_view>

#include "checks/matching/shade_wrap.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Takes the object's picture from the image world of lighting kind 0 (full resolution for an
// object framed on the zoomed picture) with the object's lighting kind set to `kind` for the
// capture and put back afterwards. Returns 0.
short RegistObjectPicture(OBJ** obj, UInt8 kind);
// Draws the object's picture `index` scaled into the whole image: 1 when drawn, 0 when the index
// is not below the picture count, no picture exists or the image has no 32-bit pixels.
short CopyObjPicToImage(OBJ** obj, short index, vyr::VImageWrap& image);
// 1 when the picture `index` carries the NG mark, else 0 (also for an index not below the count).
short ObjPicIsNGPicture(OBJ** obj, short index);

// The current port's foreground colour, kept at construction and restored at destruction.
class CBackupColor {
public:
    CBackupColor();
    explicit CBackupColor(const RGBColor& keep) : color_(keep) {}
    virtual ~CBackupColor();
    CBackupColor(const CBackupColor&) = delete;
    CBackupColor& operator=(const CBackupColor&) = delete;

private:
    RGBColor color_;
};

namespace q7n::measure {

// The interval in seconds as its text in minutes.
std::string calibTimeString(double seconds);
// The seconds of a typed number of minutes: the number the text starts with (after blanks) times
// 60; 0 when it starts with none or the number is not finite. Never fails.
double calibTimeSeconds(std::string_view text);

} // namespace q7n::measure
