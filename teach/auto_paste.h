// The automatic paste of a stamp: copies of the stamp placed wherever its picture is found, in
// the current cell (the camera field shown) or, window by window, over the whole-board image
// (teach/board_paste.h). Placed objects carry the aid-placed and NG bits and the automatic-paste
// mark, so that the operator reviews them, and the undo mark of objects added.
#pragma once

#include <array>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::teach {

// One entry per picture slot: 0 the picture is searched, -1 it is skipped.
using PictureSkipList = std::array<int, kMaxObjPictures>;

// Marks with -1 the pictures of the stamp not worth searching (missing, NG-marked, featureless or
// repeating an earlier picture at a correlation of 0.9, also turned by a half) and returns how
// many are left. Fewer than two pictures: the count, nothing marked.
int picUpFindPic(OBJ** obj, Rect frame, PictureSkipList& skip);

// Picture n of the object (its own, else its stamp's) drawn into a new 32-bit world of the frame's
// size at the alpha; null when the world cannot be made. The caller disposes of the world.
GWorldPtr drawnObjPicture(OBJ** obj, int n, Rect frame, float alpha);

// Where the whole-board variant's finds lie: the whole image's stage rectangle (left and top the
// stage maximum), its size in pixels and the window's strip and column.
struct BoardWindow {
    LongRect realRect{};
    long dataWidth = 0, dataHeight = 0;
    long count = 0, countX = 0;
};

// The four-orientation search of one picture and the placement of its finds.
class AutomaticPaste_thread {
public:
    // Searches pic (32-bit) in image (32-bit) and places a copy of the stamp at every accepted
    // find: fromStamp 1 in the cell (new objects get movePoint), 0 on the whole board (window
    // gives the place, each object its own move point). sense lowers the match level (0, -1, -3).
    // Returns the number placed.
    int doPatternMatching(OBJ** stamp, const vImage_Buffer& pic, const vImage_Buffer& image,
                          const BoardWindow& window, short fromStamp, LongPoint movePoint, short sense);
    // An object linked to a stamp drops its own pictures and shows its stamp's.
    static void disposePic(OBJ** obj);

    // The cell variant: where the search image's top-left pixel lies in board-view coordinates.
    Point cellOrigin{};
    // The confirmation level to use; below 0 it is read from the keys held now (main thread only).
    float confirmLevel = -1;
};

// The cell paste of the stamp into the image of the world (the board view world at its zoom 0):
// the number placed, or -1 when no picture is usable or it is featureless.
long doAutomaticPasteObjToCell(OBJ** stamp, GWorldPtr world);

// Forgets the repeated-press state of the cell paste (a new program, or a test).
void resetCellPasteState();

} // namespace q7n::teach
