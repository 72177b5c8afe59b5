// What the stamp palette's information view says about a stamp, apart from the view: the heading,
// the stamp's name (a board object is described by its stamp), the programmer and modification
// texts when the preference asks for them, whether there is a picture, and for a pack the stamps
// of its children, each once. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::params {

// Byte 2090 of the preference record, bit 2: the information names its programmer and date.
inline constexpr UInt8 kInfoExtraLinesBit = 0x4;

struct StampInformation {
    OBJ** stamp = nullptr; // the stamp described; null: the heading alone
    std::string heading = "STAMP INFO.";
    std::string nameLine;    // "<name> ( Pack type )" for a pack, "<name> " otherwise
    bool extraLines = false; // the preference asks for the two lines below
    std::string programmer;  // the stamp's information text
    std::string modified;    // the stamp's time stamp text, as stored
    bool picture = false;    // the stamp has a first picture
    // A pack's child stamps with a picture, in entry order, each name once.
    std::vector<std::pair<std::string, OBJ**>> children;
};

StampInformation stampInformation(OBJ** obj);

} // namespace q7n::params
