// The rows of the stamp information window, apart from the window: every named stamp with how
// often objects and pack children of sides A and B use it, and stamps that share a name paired so
// that an unused duplicate can be deleted.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::model {

struct StampInfoRow {
    short zData = 0;  // the stamp number
    std::string name; // the stamp name
    long use = 0;     // objects of sides A and B with the number
    long inpack = 0;  // pack children of sides A and B using the stamp
    long ttl = 0;     // use + inpack
    long flag = 0;    // 0, or the number of the duplicate pair
    bool candel = false;
    int color = 0; // 0 black, 1 red, 2 blue
    OBJ** obj = nullptr;
};

// Builds the table: named stamps only, duplicates paired (the later of a pair deletable when
// nothing uses it), duplicates first, then by name.
std::vector<StampInfoRow> stampInfoRows();
// Deletes the stamp of every deletable row, in row order, keeping the objects; a row whose stamp
// has already gone with an earlier deletion (a group stamp takes its whole group) is passed over.
// Then renumbers the stamps. The number of stamps deleted.
long kill0stamp(const std::vector<StampInfoRow>& rows);

} // namespace q7n::model
