// What the rest of the system does with histogram stamps (kind 16) outside their check: the
// board view draws their trap frames, turning or resizing an object carries its frame record
// along, a few commands set one option on every histogram stamp, and NG sampling hands every
// examined image to the editor's sample pool, from which a sample finds its object again.
//
// Guarantees:
//  - An object is named by one 64-bit number (HistObjNum): every producer and consumer builds it
//    from the object's own rectangle and capture position with the same OR rule, so a number made
//    for a pack child matches a plain object of the same rectangle and position.
//  - A frame record turned by a quarter turn keeps every frame's mask pixels under its turned
//    bounds (the bounds and the mask turn in the same sense).
//  - The NG picture added to an object holds the object's canonical (upright) orientation, so a
//    turned object's frames are never turned twice.
//  - Samples go to the editor's sample pool (hist_sample_pool.h) only while sampling is on and
//    the shared controller exists; clearing empties the pool and removes its files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct HistFrames;

namespace q7n::learndiff {

// ---- Object number ----

// Bits 0-14 (top & 0x3FFF) + height, 15-29 (left & 0x3FFF) + width, 30-46 y & 0x1FFFF, 47-63 x,
// joined by OR (an oversized sum spills into the next field).
std::uint64_t HistObjNumOf(const Rect& rect, SInt32 x, SInt32 y);
std::uint64_t HistObjNum(OBJ** obj);
// The capture position a number holds (x from bits 47-63, y from bits 30-46).
void HistObjNumPosition(std::uint64_t objNum, long* x, long* y);

// ---- Walks ----

// visit(object, pack) for each object of a list (0 side A, 1 side B, 2 the stamps) and each child
// of its packs whose option byte lets their children into these walks (pack null for a plain
// object); stops when visit answers false, and then answers false.
bool walkHistList(long side, const std::function<bool(OBJ** obj, OBJ** pack)>& visit);

// ---- Sampling switch ----

// NG sampling on (8 bits) and the count of pool clears since it was switched on.
extern UInt8 gHistSampling;
extern long gHistSamplingCount;
UInt8 IsHistSampling();
void SetHistSampling(UInt8 on);

// ---- Frame records on the board ----

// One shape of the board drawing of an object's frames, in view coordinates.
struct HistDrawShape {
    enum Kind : std::uint8_t { Outline, RectFrame, DashedRect, Oval };
    Kind kind;
    Rect bounds;
    float angle;  // turning angle in degrees, 0 none
    float pivotH; // the turning point
    float pivotV;
    RGBColor colour;
    float opacity;
};
// What DrawHistDeFrame draws, in order (empty when the object has nothing to show).
std::vector<HistDrawShape> HistDeFramePlan(OBJ** obj, RGBColor foreColour, Rect viewRect, unsigned char mode,
                                           int angle, int h, int v);
// Draws the object's outline and trap frames into the port (the pen is the object-frame pen).
void DrawHistDeFrame(OBJ** obj, CGrafPtr port, Rect viewRect, unsigned char mode, int angle, int h, int v);

// Turns the object's frame record by an angle in degrees (bounds by -angle about (0, 0), the mask
// by a quarter or half turn).
void TurnHistDeFrame(OBJ** obj, float angle);
// Turns a record's frames and mask (the work of TurnHistDeFrame on a record).
void TurnHistFrames(HistFrames* frames, float angle);
// Fits the object's frame record to the object's current rectangle size.
void ReMappingHistDeFrame(OBJ** obj);
// The mask turned by 90, 180 or 270 (any other angle: an unturned copy); the input is freed.
GWorldPtr TurnHistDeMask(GWorldPtr mask, short angle);
// Copies a mask image into a target of another size by nearest neighbour.
void CopyHistMaskWorld(GWorldPtr source, GWorldPtr target);

// ---- One option on every histogram stamp ----

void HistSetAllBump(int steps);  // local search steps
void HistSetAllFind(int margin); // single search margin, margin pair cleared
void HistSetAllSatu(int on);     // pre-filter switch

// ---- Jumps ----

// The object or pack of the current side whose number is objNum (kind 0: any kind), with the
// pack's matching child in *child; with move set the stage goes there (or, with no match, to the
// position the number holds). None when nothing matches.
OBJ** VuzoDeJump2Obj(std::uint64_t objNum, short kind, OBJ*** child, unsigned char move);
Boolean HistJump2Obj(std::uint64_t objNum, unsigned char move);
// The stamp number of the kind-16 object with that number, 0 none.
short Hist_zData(std::uint64_t objNum);

// ---- NG samples ----

// Adds the image as an NG picture to every kind-16 object of the stamp; how many got it.
long Hist_Add_NG_Image(short stampNo, GWorldPtr world);
// Adds it to one object; whether the picture was appended.
Boolean Hist_Add_NG_Image(OBJ** obj, GWorldPtr world);
// Whether the picture carries the NG-sample mark in its version-2 header.
bool isHistNGSamplePicture(PicHandle pic);

// ---- The check's side of the sample pool ----

void clear_HistDeAnalyze();
Boolean add_HistDeAnalyze(OBJ** obj, GWorldPtr world, Rect area);
// Sample number index of the stamp turned back by the angle, or none; percentage, flag and
// object number out.
GWorldPtr getHistDeAnalyzeImages(const char* stampName, long index, short angle, long* percent, int* flag,
                                 std::uint64_t* objNum);

// The calls of these services upward: the board view.
struct HistBoardHooks {
    static constexpr const char* kHookBag = "checks.learndiff.histBoard";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The board view: the frame colour of a kind (0 OK, 1 NG) and the OK/NG banner's abort flag.
    // (The main window's preview slider is the shell's state, model/shell_state.h.)
    Slot<RGBColor(short kind)> getFrameColor{
        "getFrameColor", [](short kind) {
            return kind == 1 ? RGBColor{0xFFFF, 0, 0} : RGBColor{0, 0xFFFF, 0};
        }};
    Slot<void()> abortOKNGScreen{"abortOKNGScreen", [] {}};
};

HistBoardHooks& histBoardHooks();

} // namespace q7n::learndiff

extern template class q7n::hooks::Hooks<q7n::learndiff::HistBoardHooks>;
