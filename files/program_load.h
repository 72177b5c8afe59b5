// Loading a program file into memory: the whole program (doLoad), the stored parts of one object
// (ReadObject), the B side alone (doLoadSideB), and the false-mask test of the reader.
//
// Every length and count read from the file is checked against the bytes left before it is used;
// an object whose parts cannot be read ends the reading. A length word that is not what the
// layout says (with or without a successful resynchronisation) ends with the program kept as far
// as it was read but untitled and marked changed, so that a save cannot overwrite the damaged
// file with the shorter program.
#pragma once

#include <cstdint>

#include "files/program_file.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// 0: nothing loaded (no file chosen, type refused, open error, file already in memory);
// 2: the memory guard stopped the load or the user kept the changed program; 1 otherwise, also
// after a load that failed while reading (reported to the user; the program is then empty).
UInt8 doLoad(WindowRef window, FSSpec* spec);
// Reads the parts of a stored object that follow its record, at the file's mark; `left` is the
// count of unread bytes and is decreased by what is read. false on a read error, a damaged
// length or short memory.
Boolean ReadObject(OBJ** obj, short side, short refNum, SInt64* left, short version, long featureWord);
// Loads the B side of a program file into side B of the current program; false on success,
// true on failure.
Boolean doLoadSideB(WindowRef window, FSSpec* spec);
// Imports the stamps of a program file into the current stamp side; the count imported.
long doLoadShape(FSSpec* spec);
// The Load Stamps command: chooses a stamp file (and magnifications), imports, resizes the new
// stamps when asked, and merges them with the program's own.
long doLoadShape(WindowRef window);

namespace q7n::files {

// Kinds whose stamp-picture bit stays as stored when a program is loaded.
bool keepsStampPicBit(SInt16 kind);

class ProgramReader;

// ReadObject on a reader.
bool readObjectParts(OBJ** obj, short side, ProgramReader& in, short version, std::uint32_t featureWord);

} // namespace q7n::files
