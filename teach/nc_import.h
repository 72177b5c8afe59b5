// The NC import: an inspection program started from NC placement data. The file is read into
// NCFormat records, lined up with the board in the position edit window, made into NC objects on
// the current side, handed to the join step and put in NC sequence order. Gerber files go to the
// board view's Gerber reader, stamp-information files to their own check, and a standard-palette
// file feeds the move-point sampling of the standard plate instead of making objects.
//
// NC objects: move point from the record (cut to the controller's resolution), the empty
// rectangle at the centre of the live view, the record's stamp number, angle, symbol, name,
// package, block and pin, the NC-object flag and the NC sequence number (the record's sequence + 1;
// 0 means none). Main and sub markers become fiducial markers and come first.
//
// Everything runs on the main thread inside the menu command.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"

namespace q7n::teach {

// The name prefix of a standard-palette file.
inline constexpr const char* kStandardPalettePrefix = "standard_palette_pos";
// What the stamp-information check answers for a text that is no stamp-information file.
inline constexpr short kNotStampInfoFile = -128;
// Messages: error 7 of list 128 (neither NC text nor the other maker's layout), note 85 of list
// 129 (angles rounded to 90 degrees).
inline constexpr short kNCNotNCTextError = 7;
inline constexpr short kNCRoundedNote = 85;

// The "Import Data File" command: 0 nothing imported; 1 when it made its objects (2 when the join
// then started the teaching mode), or 1 after a Gerber file or a standard palette. A file whose
// lines hold no placement, or whose parts span more than the stage travels, is refused in words.
// The window and the option flag are not used.
short importNCData(WindowRef window, Boolean option);
// The parts of the records lie within the stage's travel (the preference record's, when it gives
// one), as they are or turned by 90 degrees; otherwise the operator is told the size they span
// in millimetres, so that a file in another unit is seen, and the answer is false.
bool ncPartsFitStage(Handle records);
// Makes the NC objects of the records on the current side; how many it made.
long ncToQ7NFormat(Handle records);
// 1 when the current side's objects were put in NC sequence order; 0 when a hidden object, an
// object of a group or one without NC sequence (other than the import's own main and sub marker)
// leaves the order alone, or when memory is short.
short sortNumOfSequence();
// The difference of the two objects' NC sequence numbers.
long compareObjsequenceNum(OBJ** a, OBJ** b);

} // namespace q7n::teach
