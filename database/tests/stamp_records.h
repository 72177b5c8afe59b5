// Stamp records as the program's writer hands them to the stamp database: component stamps of the
// sizes of real parts (chip resistors and capacitors, SOT and SOIC packages, QFPs), each with a
// thumbnail of its body and pads, a stamp dictionary of the writer's keys, and a candidacy value
// of the candidate search's one size.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/system/property_list.h"

namespace q7n::test {

// Bytes of the candidacy value of every generated stamp.
constexpr std::size_t kGeneratedCandidacySize = 200;

struct StampRecordMaker {
    explicit StampRecordMaker(std::uint32_t seed) : rng(seed) {}

    // One record: name from the part family and number, date in the years 2011 to 2024, object kind
    // (0 rectangle stamp unless given), with candidacy when asked.
    plist::Dict make(int number, bool withCandidacy = true, long objType = 0);
    // count records numbered from first.
    plist::Array batch(int first, int count, bool withCandidacy = true);

    std::mt19937 rng;
};

// The part's size in pixels and its family prefix for a number.
struct PartShape {
    const char* prefix;
    long width, height;
};
PartShape partShapeOf(int number);

// The Unix time of a record's M_Day.
double unixDayOf(const plist::Dict& record);

} // namespace q7n::test
