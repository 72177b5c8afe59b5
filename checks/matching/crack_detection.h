// Crack detection of LED packages: the crack settings kept in the user defaults, the crack frame
// (a second frame of the field taken under the crack light, kept in its own world crack_wd with
// its offset against the normal frame), the body rectangle of a package, and two detectors: crack
// lines inside the body of the crack frame, and breaks along the body's upper and lower edges in
// the normal frame. Both mark what they find in the given picture and set the object's NG flag and
// the crack bit of its LED result bits.
//
// The LED check's own settings (the selected check item, the item bits, the package orientation)
// come from the LED services bag. Every pixel access is clipped to the pictures involved; a world
// or block that cannot be had answers false and leaves the pictures as they were.
//
// Main thread only: the caches and crack_wd are plain process state.
#pragma once

#include <vector>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

// User-default keys of the crack settings.
inline constexpr const char* kMatchingCrackPosKey = "matchingCrackPos";
inline constexpr const char* kMyDOALLevelKey = "myDOAL_Level";
inline constexpr const char* kCrackDOALEnableKey = "Crack_DOAL_Enable";
// The crack light level stored when none was ever set.
inline constexpr int kDefaultCrackDOALLevel = 45;

// Store the value under its key and in the process's cached copy.
void set_matchingCrackPos(int value);
void set_myDOAL_Level(int value);
void set_Crack_DOAL_Enable(int value);
// Reads the key into the cache and returns it.
int get_matchingCrackPos();
// The cache when non-zero; otherwise the key (a stored 0 means never set: 45 is stored under the
// key and in the cache), loading the enable switch and the position switch into their caches too.
int get_myDOAL_Level();
// The enable cache, after loading the settings when the level cache is still 0.
int get_Crack_DOAL_Enable();

// The crack frame world (none until made) and where its content lies against the normal frame
// (v, h; (0, 0) until measured).
extern GWorldPtr crack_wd;
extern Point crack_wd_offset;

// Makes crack_wd (32-bit, the live frame's bounds) when it does not exist yet and the live frame
// world does, then loads the settings; true when crack_wd exists and the crack frame is enabled.
Boolean makeCrackWorld();
// Captures the crack frame of the field under the crack light and restores the lights; false,
// touching nothing else, when another LED check item is selected, the capture is suppressed or
// makeCrackWorld is false.
Boolean captureCrackScreen();

// How the crack part of a package turned by angle degrees is brought upright: first a quarter
// turn when the angle is beyond ±90, then a rotation by the given degrees (0: none).
struct CrackTurn {
    bool quarterTurn;
    float rotation;
};
CrackTurn crackTurnOf(float angle);

// Crack lines inside the body of object obj in area of the normal world (the two integer
// arguments carry nothing). False when nothing was done: the crack frame disabled or not made,
// another LED check item selected, an area outside the world, or a world or block refused.
Boolean CrackImageComposition(OBJ** obj, GWorldPtr world, int, int, Rect area, float angle);
// Breaks along the upper and lower edges of the body (the given rectangle in area's coordinates,
// or, when body is null, the trimmed body rectangle of the area made two-level at 128).
void CrackDetectionOfEdge(OBJ** obj, GWorldPtr world, Rect area, const Rect* body);

// The bounding rectangle of the largest white region (red, green and blue 255; 8-connected) of a
// 32-bit buffer, in the buffer's coordinates; empty when there is none.
Rect getTargetRect_(const vImage_Buffer* buffer);
// The same rectangle trimmed of thin fringes: top and bottom move in to the rows holding more
// white than half the widest row, left and right to the columns holding more than a third of the
// tallest column (the last qualifying row and column themselves fall outside); an edge for which
// nothing qualifies becomes 0. An empty rectangle is returned unchanged.
Rect getTargetRect_shaveRect(const vImage_Buffer* buffer);

// The steps of the two detectors on prepared pictures.
namespace q7n::crack {

// Paints the crack lines among the white regions of the crack picture opaque green and returns
// how many there are. With third = zoneWidth / 3 and ninth = zoneWidth / 9, a region of bounding
// width w and height h is a line when (w >= third, or w >= third - 2 and h < ninth - 2) and
// h <= S × ninth / third (S = w in the first case, third in the second). A zone narrower than 3
// pixels has no lines.
int markCrackLines(vImage_Buffer* crack, int zoneWidth);

// Edge lengths in pixels of 6, 8, 13, 20, 30, 40 and 55 stage units.
struct EdgeLengths {
    long d6, d8, d13, d20, d30, d40, d55;
};
EdgeLengths edgeLengthsOf(long (*unitsToPixels)(long));

// One region of the two-level edge picture that may be a break.
struct EdgeCandidate {
    long count;   // its pixels
    int labelNum; // its label in the fill
    int part;     // 1 upper edge, 2 lower edge
    Rect rect;    // its bounds in buffer coordinates
    int ng;       // 1 when it counts as a break
};

// Judges the white regions of the two-level picture twoLevel against the body T: candidates are
// d6 < width < d55 and height < d13 (the others are painted black); candidates ending above the
// upper band's bottom form the upper union, those starting below the lower band's top are lower
// candidates and form the lower union. A side's candidates are breaks when its union is at least
// 6 pixels high: their pixels are painted opaque green into picture (same size). The candidates
// in label order; empty when the label map is refused.
std::vector<EdgeCandidate> judgeEdgeCandidates(vImage_Buffer* twoLevel, const vImage_Buffer* picture, Rect T,
                                               const EdgeLengths& d);

} // namespace q7n::crack
