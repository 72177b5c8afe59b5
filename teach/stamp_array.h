// The working list of the candidate search: one entry per stamp that can be a candidate, with the
// stamp's cached picture-analysis block made where it was missing.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::teach {

// One stamp of the search; match, angle and light are written when it is ranked.
struct StampEntry {
    std::string stampName;
    SInt32 z = 0; // the stamp number
    float match = 0;
    OBJ** obj = nullptr; // the stamp
    SInt32 angle = 0;
    SInt32 light = 0;
};

// Kinds whose stamps are candidates: 0 to 5, 14, 16, 17 and 25.
bool isCandidateKind(SInt16 kind);

// Drops the invalid cached blocks of the stamps of kind 32 or less, then lists the candidate
// stamps in list order, making each missing block; a stamp whose block cannot be made is left
// out. Stops early (with the entries so far) once the interrupt is set. Any thread while the
// program is not being edited.
std::vector<StampEntry> makeStampArrayForThread(const std::atomic<bool>& isInterrupt);
// The same on the main thread, without the interrupt and keeping stamps without a block. With more
// than 100 blocks to make, when the first ten entries promise more than three seconds, shows the
// progress window "Analyze a stamp picture" and lets the event loop run every eighth entry.
std::vector<StampEntry> makeStampArray();

} // namespace q7n::teach
