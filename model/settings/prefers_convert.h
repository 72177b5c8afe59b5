// Byte order of the preference record and of the other preference-type files.
//
// Each converter is its own inverse: applying it twice gives back the bytes it started from,
// except the run-time pointer words of the marker records, which are 0 afterwards (in memory as
// well). A writer converts a copy, or converts, writes and converts back.
#pragma once

#include "platform/base/mac_types.h"

// Kinds of preference-type files: what doLoadPrefer and doSavePrefer convert.
enum : unsigned long {
    kPreferKindRecord = 1,     // the preference record
    kPreferKindRecentList = 2, // consecutive 1,024-byte recent-file records
    kPreferKindText = 3,       // raw
    kPreferKindAging = 5,      // the aging record of the machine controller
};

// Converts a preference record in place between host and file order. length is the record's
// stored length: shorter records of older layouts are converted only as far as they reach.
void PrefersConvertToHost(Ptr record, long length);

// Converts a list of 1,024-byte recent-file records in place: in every whole record the 16-bit
// word at +384 and the 32-bit words at +386, +390 and +394. A list shorter than one record is
// left as it is.
void RecentListConvertToHost(Ptr data, long length);

namespace q7n::prefs {

// Converts a handle of a preference-type file by its kind; false when the kind's converter is
// not available (the aging record before the machine controller registers it).
bool convertPreferKind(Handle data, unsigned long kind);

} // namespace q7n::prefs
