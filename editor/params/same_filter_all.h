// Spreading one object's filter to every other object placed from its stamp, on both board sides,
// in the stamp list and among pack members, so that a filter changed on one member of a pack
// holds for all of them. Main thread only.
#pragma once

#include "model/objects/obj_record.h"

namespace q7n::params {

// Bit of the filter-state word: the object's pictures go along with its filter.
inline constexpr UInt16 kFilterStatePicturesAlong = 0x8;
// Time-stamp marks of stamp-list objects that took the filter, and the pictures.
inline constexpr long kStampMarkFilter = 2;
inline constexpr long kStampMarkPictures = 8;

// Every other object with the source's stamp number (pack members: with its stamp's name too)
// takes the source's filter settings, its pictures when they go along, and its search-limit word,
// with the two bytes exchanged where the object lies turned a quarter against the source. An
// object without a stamp shares with nobody.
void doSameFilterAll(OBJ** source);

} // namespace q7n::params
