// The IC lead editor's trap list (the body traps it edits, held by the editor as an array of trap
// dictionaries) against an object and its stamp: storing the list as the object's attachment 101,
// loading a stamp's list turned into the object's view with previews and the object's last
// results, preparing the list for storing at zero angle, stripping an object's own list, and the
// editor's test of the traps, which stores nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::chip {

// Stores the editor's traps as the object's attachment 101, with "NG" of every trap cleared (in
// the editor's list too), and answers the archive. No traps: the object's attachment 101 goes and
// nothing is answered.
std::optional<std::vector<std::uint8_t>> GetBodyPaths(OBJ** obj, plist::Array& traps);

// The traps the editor shows for the object: its stamp's list (a free object's own), rectangles and
// previews turned into the object's orientation (the stored reference images stay as they are),
// "modify" 0, and for a stamp's object its own last "NG", "match_result" and "offPt" when its own
// list has as many traps. Nothing when the object's stamp is missing or there is no list.
std::optional<plist::Array> SetBodyPaths(OBJ** obj);

// Prepares the editor's traps for storing: rectangles and the images edited in the turned view
// ("modify" 1) go back to the unturned part; every image's "modify" 0; every trap "NG" 0, "offPt"
// the zero point, "match_result" 100 and "modify" 0.
void ZeroAngleBodyPaths(OBJ** obj, plist::Array& traps);

// The object's own list when its stamp's traps were just saved: gone when the editor has no traps,
// otherwise stripped to what a free object keeps and stored again.
void dietBodyParam_OH(OBJ** obj, std::size_t editorTrapCount);

// The editor's test of its traps on the check image: the NG count after the OR merge, with each
// trap's results written into the editor's list. Images not taken in the editor's view are turned
// into the object's orientation for the match only ("vimDataSave" holds the original meanwhile);
// nothing is stored in the object.
int checkBodyForTEST(OBJ** obj, plist::Array& traps, const vImage_Buffer* checkImage);

} // namespace q7n::chip
