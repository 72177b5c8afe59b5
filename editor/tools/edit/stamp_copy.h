// Copying the make-up of one pack stamp (kind 14) onto other pack stamps: their pack records and
// attachments, pack-judgement values and state become the source's. Also the use counts of the
// pack stamps and the deletion of those the operator marks. Only for a program without board
// objects and without a whole-board image.
//
// The lists hold stamp handles; a stamp that left the stamp list meanwhile is skipped wherever an
// entry is used, never read.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::edit {

struct StampCopyEntry {
    enum class Colour { Black, Red, Blue };
    SInt16 zData = 0;
    std::string name;
    long use = 0;    // objects of sides A and B with the stamp
    long inpack = 0; // pack children of sides A and B with it
    long ttl = 0;
    int flag = 0;
    int candel = 0; // non-zero: delete the stamp
    Colour color = Colour::Black;
    OBJ** obj = nullptr;
};

// Adds the stamp's uses on sides A and B to the counters.
void HS_getUseInpack(OBJ** stamp, long* use, long* inpack);
// Whether board objects, or the whole-board image when one is loaded, keep the window closed.
bool stampCopyBlocked(bool wholeBoardImageLoaded);
// The stamp's name as the lists show it ("NO NAME" without one).
std::string stampCopyName(OBJ** stamp);
// Whether the handle is still a stamp of the stamp list.
bool isListedStamp(OBJ** stamp);

class StampCopyLists {
public:
    // Every named pack stamp with its counts, sorted by name.
    void tableUpdate();
    // Adds the source entries as destinations (not the source, not twice by name, named packs
    // only); their source entries turn red. The number added.
    int addSelectdObjToDistList(const std::vector<std::size_t>& sourceRows);
    // The source entry becomes the source unless it is a destination; false when refused.
    bool selectedObjectSetToSrc(std::size_t sourceRow);
    void srcClear();
    void removeObjectFromDistination(const std::vector<std::size_t>& distRows);
    // A source and at least one destination.
    bool checkExec() const;
    // Copies the source onto every destination (logged), then rebuilds the source list.
    void stampCopyExec();
    // Deletes the stamps marked in the source list, renumbers the stamps and refreshes the palette.
    void kill0stamp();

    std::vector<StampCopyEntry> source;
    std::vector<StampCopyEntry> dist;
    OBJ** srcoh = nullptr;

private:
    StampCopyEntry* sourceEntryNamed(const std::string& name);
};

} // namespace q7n::edit
