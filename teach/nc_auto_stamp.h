// The automatic stamps of an NC part list: one stamp per part name, sized from the part's body
// width and height in micrometres by the operator's rules, made when the list is read so that the
// join finds a stamp of that name for every part; and the rules' archive file.
//
// The rules are the parameter dictionary "v1" ... "v13" (see NCAutoStampParams), kept as an array
// of dictionaries in the non-keyed archive "NCAutoStamp" of the application-support folder. The
// parameter block handed between the window and the stamp making is fourteen 32-bit words: word 0
// non-zero when the list has no size columns, words 1 to 13 the values v1 to v13 (v1, v4 and v5 in
// micrometres). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/memory.h"

namespace q7n::teach {

using NCAutoStampBlock = std::array<SInt32, 14>;

// The rules in the units the window shows.
struct NCAutoStampParams {
    double v1 = 0.5; // mm: a part whose width and height both exceed it is large
    long v2 = 100;   // %: the stamp rectangle of the part body
    long v3 = 4;     // divisor of the sampling step; 0 leaves the default
    double v4 = 7.0; // mm: a part with a side at or above it gets the default size
    double v5 = 2.0; // mm: the default square size
    long v6 = 0;     // find area: 1 a quarter of the height, 2 or 3 a third, other none
    long v7 = 0;     // non-zero: 180 degrees
    long v8 = 1;     // non-zero: blur
    long v9 = 0;     // lightness
    long v10 = 0;    // contrast
    long v11 = 0;    // hue
    long v12 = 0;    // saturation
    long v13 = 0;    // non-zero: the stamp goes into the pack folder inside a pack of the part's name
};

// The dictionary of the defaults (v13 absent).
plist::Dict defaultNCAutoStampDict();
NCAutoStampParams paramsOfDict(const plist::Dict& dict);
// Words 1 to 13 from the dictionary.
void removeToParam(const plist::Dict& dict, NCAutoStampBlock& block);

// The archive file; the folder is made when missing ("don't make folder %@" in the log when it
// cannot be).
std::filesystem::path ncAutoStampPath();
// The stored dictionaries; none when the file is missing or does not decode.
plist::Array loadNCAutoStamp();
// Writes the dictionaries ("writeToFile NO" in the log when it fails); nothing for none.
bool saveNCAutoStamp(const plist::Array& dicts);

// Makes the stamps of the text's lines (columns split at separator): the number made. Reloads the
// stamp menu, counts a change of the program and sets gJointSameNameStamp at the end.
long makeNCAutoStamps(Handle text, char separator, bool noSizeColumns, const NCAutoStampBlock& block);

} // namespace q7n::teach
