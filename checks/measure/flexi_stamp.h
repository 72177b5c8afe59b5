// The flexible-PCB object (kind 135) around its check: the defaults of a new object, its drawing
// on the board view, the drawing context the NG review draws its spots through, and the
// diagnostic table writer.
//
// The drawing works in a context over the current port in QuickDraw's orientation (y down),
// turned by the object's rotation angle about the centre of its view rectangle, so that the mask
// shading and the found spots lie on the turned object as the operator sees it. The icon is read
// once from the resources' images folder and kept until the program ends; a missing icon only
// leaves the icon out. Main thread only.
#pragma once

#include <filesystem>
#include <span>

#include "checks/measure/flexi_fft.h"
#include "model/objects/obj_record.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// The icon file of the object on the board view.
inline constexpr const char* kFlexiIcon = "FlexiIcon.png";

// Defaults of a new object.
inline constexpr SInt8 kFlexiDefaultBlack = 0;
inline constexpr SInt8 kFlexiDefaultWhite = -5;
inline constexpr SInt16 kFlexiDefaultIntegral = 48;
inline constexpr UInt8 kFlexiDefaultBlackEx = 50;

// Whether this machine can run the flexible-PCB check (not on the RGB side-lighting controller).
bool flexiMachineCan();

// The diagnostic table's file under the desktop folder for the clock's present moment:
// "IMS/IM_<yy MM dd HH:mm:ss:SSS>.text".
std::filesystem::path flexiDebugFilePath();

// Outlines every candidate's rectangle, grown by 6 pixels (12 at digital zoom level 1), onto the
// image in the colour of its kind (bright red, dark blue, pair yellow, anything else white), then
// shows the image over the object on the main window.
void displayResult(const flexi::FlexiCandidates& candidates, vImage_Buffer& image, OBJ** obj);
// Copies the image onto the main window at the object's rectangle in the view, inside the camera
// field; the main window's port and clip are left as they were.
void draw2MainWin(const vImage_Buffer& image, OBJ** obj);

} // namespace q7n::measure

// The defaults of a new flexible-PCB object (Black 0, White -5, a 48 × 48 local-mean window,
// BlackEx 50, the main light); its rectangle is put into zoomed coordinates when it is not yet.
void initFlexiPCB(OBJ** obj);
// Draws a kind-135 object at the view rectangle r in the current port; other kinds and mode 0 draw
// nothing. Mode 1 (the current field) also shades the area outside the mask region and draws the
// found spots.
void drawFlexiPCBType(OBJ** obj, Rect r, unsigned char mode);
// A context over the current port with its state saved, y pointing down and turned by the object's
// angle about r's centre; null when no context can be made. The caller restores its state and
// releases it.
CGContextRef drawFlexiPCBTypeCGContext(OBJ** obj, Rect r);
// Writes the 256 values, one per line, to the diagnostic file, replacing it whole; false when the
// table is not 256 values long or the file cannot be written.
bool debugOut_IMS(std::span<const int> table);
