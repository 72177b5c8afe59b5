// A writer of the program in memory in the version-4 layout. It writes the bytes only (no free
// space check, no companion files, no hidden-object removal, no change of the records in memory):
// the full save builds on it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/objects/obj_record.h"
#include "model/objects/universal_file.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// The Finder type the program would be written with: 'Q7D6' when an object of sides A, B or the
// stamps that is not hidden has more than 12 pictures, else 'Q7D5'.
OSType programFileType();
// Whether an object makes the file a 'Q7D6' one: it is not hidden and has more than 12 pictures.
bool needsTypeQ7D6(OBJ** obj);
// A sink whose buffer the writer may build a stored object in, so that the object's bytes are not
// copied once more on their way out. The writer appends to buffer() and then either hands the
// bytes from `from` on over with commit (the same answer as write of them) or takes them back
// with discard.
class BufferSink : public model::ByteSink {
public:
    virtual std::vector<std::uint8_t>& buffer() = 0;
    virtual bool commit(std::size_t from) = 0;
    virtual void discard(std::size_t from) = 0;
};
// One object's stored form: side word, record length, record and its parts. 0, or -1 after a
// write error or when an attachment cannot be written.
short writeObjectRecord(OBJ** obj, long side, model::ByteSink& out);
// What the walk of the writer does with an object, as its visitor answers before it.
enum class VisitAnswer {
    write, // the object goes into the file
    skip,  // the object is left out of the file
    stop,  // the walk ends here: writeProgramImage answers -1 without writing the object
};
// Told about each object in the one walk of the writer: before it is written (the object may be
// changed then; the answer decides whether it is written) and after (its side and its index
// among the written objects of the side).
struct ObjectVisit {
    std::function<VisitAnswer(OBJ** obj, long side)> before;
    std::function<void(OBJ** obj, long side, long index)> after;
    // At the start of each side, before anything of it is written (the side's list may be changed
    // then).
    std::function<void(long side)> sideStart;
};
// The whole program: format word, configuration table, print record and the three sides. `type`
// is the file type already decided by programFileType (0: decide here).
short writeProgramImage(model::ByteSink& out, const ObjectVisit& visit = {}, OSType type = 0);
// Writes the program into the file (created or truncated) with its type and the creator.
OSErr writeProgramFile(const FSSpec& spec);

} // namespace q7n::files
