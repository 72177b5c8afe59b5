// The global side: the global view window's own copy of the current side's objects (side 6 of the
// object store), so that the result it shows stays put while the editor or the next inspection
// changes the live objects.
//
// A copy holds its source's bytes from +8 on, with these changes: no rectangle (+18, the window
// caches its mark there while +54 is 1); +62 names the source (the back link); +72 the result mark
// (kGlobalMark*); own copies of the source's data handle (+84), NG picture (+92), past result
// (+124) and one picture (+1238, count +96 at most 1); every other owned handle and +88 (the
// operator's confirmation) cleared; a pack's +218 the smallest non-zero value over the pack and its
// NG members.
//
// Invariants: a copy owns what it holds and never shares a handle with its source; the global side
// is either a whole copy of the side or empty. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::globalview {

// Result marks of a copy (+72).
enum : SInt16 {
    kGlobalMarkNone = 0,
    kGlobalMarkRechecked = 1, // the source has a re-check result
    kGlobalMarkFlag25 = 2,    // an extra candidate by flag bit 25
    kGlobalMarkRunWord = 3,   // an extra candidate by its per-run word
};

// Whether a picture is a version-2 QuickDraw picture of the header the camera's frames carry (such
// pictures are passed over when an object offers another).
bool isFramePicture(PicHandle picture);
// The picture a copy of the object takes: the first of its pictures (its own, else borrowed from
// its stamp) that is not a frame picture; when all are, the first; null without pictures.
PicHandle globalSidePicture(OBJ** source);

// The past boards at the window's opening: the global side's results go into the past store (the
// newest board shown when nothing went in), then the held past board is shown (held 0 the newest,
// -n the n-th before it), or the newest when the side has not counted that many boards (outOfRange
// then). What the store took (0: nothing); *shown the board shown.
long openPastBoard(long held, long boards, long* shown, bool* outOfRange);

} // namespace q7n::globalview

// Empties the global side and copies every object of the current side into it, in order: 0, or -1
// (the side left empty) when a copy fails.
short CopyToGlobalSide();
// Empties the global side.
void ClearGlobalSide();
// A copy of src appended after `after` in the current list (the global side while copying); null
// when memory is short, nothing appended then.
OBJ** AppendGlobalSideObj(OBJ** src, OBJ** after);
// The first copy of the global side, or null.
OBJ** getGlobaHeadObj();
// Marks every copy's cached mark stale.
void setGloba1RectUpdate();
// After the editor cut `source`: its copy leaves the global side; an open NG list window closes,
// since it may list the object.
void cutGlobalOneObj(OBJ** source);
