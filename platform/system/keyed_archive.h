// The keyed object archive (the format of Cocoa's keyed archiver) for the value classes the system
// archives: arrays, dictionaries with string keys, strings, numbers, data and colours. The values are the
// property-list tree of property_list.h, as for the non-keyed archive of typed_stream.h.
//
// An archive is a binary property list, a dictionary of four members: "$archiver" =
// "NSKeyedArchiver", "$version" = 100000, "$top" = {"root": the root's UID} and "$objects", the
// object table, whose entry 0 is the string "$null" (what UID 0 names). A UID is the index of an
// entry of the table. Strings, numbers (integers, reals, Booleans) and data are entries of their
// own kind; an array or dictionary is a dictionary entry whose "$class" names a class entry
// ({"$classname", "$classes": the class and its superclasses}), with "NS.objects" (and, for a
// dictionary, "NS.keys", each a string) holding UIDs of its members. Arrays and dictionaries are
// written as the mutable classes ("NSMutableArray", "NSMutableDictionary"), each class entry once
// and each distinct string once; reading also takes the immutable classes, and mutable strings and
// data ("NS.string", "NS.data"). A colour is a dictionary entry of class "NSColor" with
// "NSColorSpace" = 1 (calibrated RGB) and "NSRGB" = data of its components as text closed by a NUL
// ("0.5 0.25 1", the alpha added when it is not 1); reading takes colour space 1 or 2 (device RGB)
// and nothing else. Writing, reading back and writing again gives the same bytes.
//
// Reading trusts nothing: the bytes pass the property-list reader's pre-walk (with UIDs admitted)
// before libplist reads them, and every UID, count, node kind and class is checked while the tree
// is rebuilt; an object that contains itself, nesting past a fixed depth or a tree that would spell
// out more than a fixed number of values are damage too. Damage gives no value and, when asked
// for, a line saying what was wrong; it never ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system/property_list.h"

namespace q7n::keyed {

// The archive of the value as a binary property list; no bytes when the tree holds a value the
// keyed archive has no class for here (a date, a geometry value or an image).
std::vector<std::uint8_t> archive(const plist::Value& root);
// The value an archive holds; nothing on any damage, with what was wrong in `error` when given.
std::optional<plist::Value> unarchive(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

} // namespace q7n::keyed
