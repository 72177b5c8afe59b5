// The global view: one small picture of a whole board side, one reduced camera field per grid
// position, and the services around its record (GlobalView of files/program_records.h, one per
// side in gGView): resetting and copying records, the picture world behind the record's 32-bit
// world field, the stored form's pixels, the conversion of an object's board position to the grid,
// mirroring, the reduced overlay of the picture on the screen map, and the picture made from a
// loaded whole-board map.
//
// Geometry of a made record: grid field (c, r) has its stage position at (startX + c * stepX,
// startY + r * stepY); the picture is the board turned by half a turn, so column 0 lies at the right
// edge and row 0 at the bottom edge (globalViewFieldRect).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/globalview/vr_screen.h"
#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

// The default label-and-mirror word of a record.
inline constexpr UInt32 kGlobalViewLabelFlags = 0x3100;
// Bits 16 and 17 of the label-and-mirror word: the picture flipped top to bottom, left to right.
inline constexpr UInt32 kGlobalViewFlipVertical = 0x10000;
inline constexpr UInt32 kGlobalViewFlipHorizontal = 0x20000;
// Pictures are made at this depth.
inline constexpr short kGlobalViewDepth = 16;
// The usable screen is the screen less these margins (window frame, menu bar and tool bar).
inline constexpr long kUsableScreenWidthMargin = 30;
inline constexpr long kUsableScreenHeightMargin = 86;

// The picture rectangle of grid field (c, r) of a picture width x height made of columns x rows
// fields, by the half-turn rule: left = W - trunc((c + 1) * cw), right = W - trunc(c * cw), top =
// H - trunc((r + 1) * ch), bottom = H - trunc(r * ch), cw = W / columns, ch = H / rows (64-bit
// floats). Empty for a grid without columns or rows.
LongRect globalViewFieldRect(long width, long height, long columns, long rows, long c, long r);
// The same as a 16-bit rectangle of the record's picture.
Rect globalViewFieldRect(const GlobalView& v, long c, long r);

// The usable screen for a picture, from the graphics devices (headless: the one 1920 x 1080 main
// screen): the main screen's bounds moved to (0, 0), less the margins. With allDevices, starting
// from the main screen, the narrowest device while the Option key is up, the widest while it is
// held.
Rect globalViewUsableScreen(bool allDevices);
// Shrinks a picture of *width x *height (and its cell *cellWidth x *cellHeight, and *scale) by the
// same factor so that its width fits usableWidth, then again so that its height fits usableHeight.
void fitGlobalView(long usableWidth, long usableHeight, long* width, long* height, long* cellWidth,
                   long* cellHeight, double* scale);

// The world a record's world field names and the id that names a world are the program records'
// (files/program_records.h).
using files::gvWorldId;
using files::gvWorldOf;

// The blend colour of drawScalingGV at a level: each channel 0xBFFF / (10 - min(level, 9)) + 0x4000.
unsigned short globalViewBlendLevel(long level);

// The stored form's picture, as the program files reach it: a new world of the side's record
// (depth and viewRect) whose row bytes x height must equal wanted (empty span when it cannot be
// made, a span of the world's own size when it differs), the side's pixel bytes, the side's
// picture dropped.
std::span<std::uint8_t> newGlobalViewWorldBytes(long side, std::size_t wanted);
std::span<const std::uint8_t> globalViewWorldBytes(long side);
void clearGlobalViewWorld(long side);

// The stamp-list keeper, which the main window's idle step lets work on every pass and the quit
// asks for the stamp list in the one-stamp view. It keeps no list and changes nothing: its answer
// is always none, so the one-stamp view cannot be quit.
void* EscapeEuroStampList();

} // namespace q7n::globalview

// The title of the main window when side A's picture was last made from the map; empty otherwise.
extern Str255 gVRScreenName;

// Record access and maintenance.
void iniGlobalView(short side);
void copyGView(short dst, short src);
GlobalView* getNowGVPtr();
GlobalView* getNowGVPtr(long side);
// The current side's picture world and a side's (getGVGWorldPtr, getGVWorld) are the program
// records' (files/program_records.h).
double getGVR1Scale();
long getGlobalViewSize(long side);
Ptr getGlovalWorldData(long* count);
Ptr getNewGlovalViewWorldBase();
void initGViewMenu();

// Geometry services.
LongPoint GetGlobalViewObjectPoint(OBJ** o);
LongPoint GetGlobalViewObjectRealPoint(GlobalView* v, OBJ** o);
void offSetGVStart(long dx, long dy);
long getMirrorGVFlag(GlobalView* v);
long adjustOneRect(GlobalView* v, Rect* r);
void mirrorGVPopUpPic(GWorldPtr world, Rect* r);
long drawScalingGV(GWorldPtr target, LongRect* a, Rect* d, long level);

// The picture from the loaded whole-board map.
short Virtual2GlobalView(VRScreen* s);
Boolean GetHasVSWorld2();
short CopyVRWorld2GlobalView(GlobalView* v, short which);
