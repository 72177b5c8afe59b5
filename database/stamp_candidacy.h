// The candidacy columns of the stamp table and the candidacy cache built from them
// (candidacy_cache.h).
//
// Stamps of candidacy kinds are the object kinds 0 to 5, 14, 16 and 17.
#pragma once

#include <atomic>
#include <string_view>

#include "platform/system/property_list.h"

struct sqlite3;

// Set by another thread to stop a cache build part-way; the build then leaves no segment.
extern std::atomic<bool> DBThread_CancelCreateCandidacyCache;

// Appends the uuids of the stamps of candidacy kinds; 1 without a connection or array.
int sql_uuidArrayFromCandidacyType(sqlite3* db, q7n::plist::Array* array);
// Writes width, height and candidacy of every record that has a candidacy value; a failing step is
// logged and the next record written. The last step code, 0 when no record had a value, 1 for a
// missing or empty list, or the prepare code.
int sql_updateCandidacy_FromsStampArray(sqlite3* db, std::string_view table,
                                        const q7n::plist::Array& records);
// The stamps whose size lies within limit of width × height, in either orientation; lower bounds
// that fall below zero become 1. Digest records with picture and candidacy when digest is set.
int sql_pickupCandidacyStamps(sqlite3* db, std::string_view table, double width, double height, int limit,
                              q7n::plist::Array* array, bool digest);
// Builds the cache segment anew from the candidacy values. Records whose value is NULL, of
// another size than the first valid one, or whose uuid text does not fit are left out and logged.
// 101 when every row was read, 100 when cancelled (no segment then), or the prepare code.
int sql_CreateCandidacyArray(sqlite3* db);
