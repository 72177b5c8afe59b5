// Copies of objects on the current side: one copy at a stage position, a copy of a whole group
// instance, the test tiling of the view, and the small operations on the cell (the objects whose
// cell flag is set: one circuit of a multi-circuit board). Also the map of the cell-duplicate
// panel and the numbering of the copies' symbols.
//
// Copies are appended at the tail of the current side. A placed copy never takes over its
// source's object id (+444), nor the source's note or OK picture: it starts a life of its own.
#pragma once

#include <memory>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::model {

// A long run of copies on the current side (the cell copy: every part of a circuit into up to
// 40 × 40 cells). While one is open, a copy is appended behind the side's tail it keeps, the old
// object a copy replaces is looked for in an index by move point of the objects the side held
// when the index was made, and group look-ups trust the previous links it rebuilt, so that one
// copy costs the same however long the side has grown. The results are those of walking the side
// each time: a copy is never an old object another copy replaces (its reference word is 1 or 2),
// and a record erased, a pack placed (it moves its instances) or a change of side makes the run
// look at the side afresh. Runs nest; the innermost one is used.
class DupRun {
public:
    DupRun();
    ~DupRun();
    DupRun(const DupRun&) = delete;
    DupRun& operator=(const DupRun&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The group instance of obj as GetGroupObj finds it, without walking the whole side inside a run.
long dupGroupInstance(OBJ** obj, OBJ*** first, OBJ*** last);

// Appends to the current side a copy of the record with its own pictures, data and marker
// cleared, at rectangle r; null when memory is short.
OBJ** plainDupNewObj(Rect r, OBJ** from);
// A copy that was an ungrouped stand-in for its group (group flag bit 0) leaves the group: group
// flags and numbers 0, its group attachment removed.
void leaveStandInGroup(OBJ** copy);
// The error panel with the text of a C string.
void plainDupStopAlert(const char* text);
// The operator's stop: the button held with the mouse inside the rectangle.
bool plainDupStopRequested(const Rect* stop);

} // namespace q7n::model

// Reference values (+88) of the copies.
constexpr SInt32 kRefDupCopy = 2;
constexpr SInt32 kRefDragCopy = -1;

// The first object of the current side with the cell flag, or null.
OBJ** activeCell();
// After the stage moved with the objects in tow: the displacement (stage position less before)
// moves every shown object's move point when all is non-zero (and then the global-view start and
// the marking line), else only the cell's. The change counter rises by one.
void updatePosition(LongPoint before, short all);
// Deletes the cell's objects (they stay linked, marked deleted and undoable).
void delCell();
// Appends "(a.b)" to the symbol of the object, or of every member of its group instance; a
// symbol that grows to 16 characters or more keeps its first 15.
void anotherSym(OBJ** obj, short a, short b);
// Replaces an old object near target: the first shown object whose move point lies in the
// square of half side distance (left and top edges in, right and bottom out) and whose
// reference value is -1, or 0 while the copy is selected and the old rectangle lies in the
// copy's grown by 3. It is deleted and target snaps to its move point; 1, else 0.
short checkNearMiss(OBJ** copy, LongPoint* target, long distance);
// The target gets a copy of the source's data record (without the source's note and OK
// picture, which the source keeps); false when the source has none or memory is short.
Boolean dupData(OBJ** from, OBJ** to);
// The target gets a copy of the source's marker record; false when the source has none.
Boolean dupMarker(OBJ** from, OBJ** to);
// One copy at the stage position (null outside the travel less 500 board units, with message 3
// of list 128, or when memory is short); distance non-zero lets it replace a near object.
OBJ** dupObj(OBJ** obj, LongPoint position, UInt8 withPictures, UInt8 unused, long distance);
// A copy of the member's whole group instance at the position, as a new instance of the same
// group; the last copy, or null.
OBJ** dupGroupObj(OBJ** member, LongPoint position, UInt8 withPictures, short block, long distance);
// Cell (i, j) of the (nx + 1) by (ny + 1) duplicate map: a positive pitch runs right to left
// (bottom to top), so (0, 0) is the bottom-right cell; false for the source's cell (0, 0).
Boolean getDupMapRect(Rect* out, const Rect* map, long nx, long ny, long i, long j, long pitchX, long pitchY);
// 0 not duplicable, 1 duplicable, 2 a duplicable block barcode.
short _canType(OBJ** obj, UInt8 allowNumbered);
// Tiles copies of the selected object over the board view's world.
void makeTestObj(OBJ** obj);
// The duplicate panels of the program editing tools.
short dupCell(OBJ** obj);
short dupArrayObj(WindowPtr window);
short set1cm(long* value);
