// Object symbols (the part reference printed on the board, at most 15 bytes): the order of the
// find list, the rows of that list and the object a row still stands for, and the automatic
// numbering of a stamp's unnamed objects with the stamp's name ("C1608-0001" ...).
//
// Symbols are read and written through the object services only. Everything acts on the current
// side (gSide). Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::params {

// Bit of the editing options (kPrefEditOptions) that numbers the unnamed objects of a stamp.
inline constexpr UInt8 kAutoSymbolBit = 0x2;

// Compares two symbols with the numbers inside them by value (U2 before U10): < 0, 0 or > 0.
int compareSymbolNames(std::string_view a, std::string_view b);

// The cut of text to at most limit bytes that never splits a character of the panels' stored
// encoding: a byte of 127 or more begins a two-byte character, copied only when both bytes fit.
std::string cutAtCharacter(std::string_view text, std::size_t limit);

// One row of the find list.
struct SymbolRow {
    std::string name;
    OBJ** obj = nullptr;
};
// The visible objects of the current side with a symbol (kind word without bit 15), sorted by
// name ascending.
std::vector<SymbolRow> findSymbolRows();
// The object of a row when it is still on the current side, visible, and carries the row's name;
// null when it was deleted or renamed since the list was built.
OBJ** objectOfSymbolRow(const SymbolRow& row);

// Numbers the unnamed objects of the object's stamp on the current side when the preference asks
// for it (the object's own symbol is cleared first): each takes the smallest free number from 1,
// written "<prefix>-%04d" with the first 10 characters of the stamp name as prefix. A number of
// more digits shortens the prefix so that the symbol still fits 15 bytes, and symbols shortened
// that way count as used. Whether names were given.
bool SetSymbolNameAutomatically(OBJ** obj);

} // namespace q7n::params
