// Arrays of copies of the selected objects at a fixed pitch, kept inside the camera frame, and
// their preview in the board view.
#pragma once

#include <functional>

#include "model/objects/obj_record.h"

// Where one copy of an array goes: its offset from the source in board units (dx, dy) and its
// move point (mx, my), with the steps (sx, sy, the camera frame in board units) and the wrap
// states (wx, wy: 0 not yet wrapped, -1 moved right or down, 1 moved left or up).
struct ArrayPlace {
    long dx = 0;
    long dy = 0;
    long mx = 0;
    long my = 0;
    long sx = 0;
    long sy = 0;
    int wx = 0;
    int wy = 0;
};

enum class ArrayFit { Accepted, Moved, NeverFits };

// One round of fitting: the candidate (a moved by the offset in pixels) is accepted inside the
// allowed area u, or, once wrapped, inside the camera frame f0. Otherwise the offset and move
// point move by whole steps back into u (a step halves once the copy has wrapped on its axis);
// NeverFits when a step that must move has become 0.
ArrayFit fitArrayCopy(ArrayPlace* place, const Rect& a, const Rect& u, const Rect& f0,
                      const std::function<long(long board)>& toPixel,
                      const std::function<long(long pixels)>& toBoard);
// The most rounds a copy may take to fit before it is skipped.
inline constexpr int kArrayFitRounds = 64;

// Copies every selected object of kind 0 to 31 or 136 n times at the pitch in mm, stopped by a
// press inside the stop rectangle; copies that can never fit are skipped and reported. 0 when
// nothing is selected, else 1.
long dupArrayObjSub(long n, double pitchX, double pitchY, const Rect* stop, UInt8 withPictures);
// Frames the copies the array would make (kinds 0 to 31) in XOR in the window; a second
// identical call erases them. 1 when drawn.
short dupArrayPreview(long n, double pitchX, double pitchY, WindowPtr window);
