// Stamps from outside the program: stamp-library files (a non-keyed archive of an array of stamp
// records, each wrapping a stamp dictionary) and rows of the stamp database. Their stamps are
// appended to the stamp side with fresh numbers and merge codes, their uuid and time stamp
// restored, their names repaired and their groups rejoined by name.
#pragma once

// Reads the stamp-library file at that path into the stamp list; 0 (the reader completes the
// merge itself, so its caller has nothing left to do).
long LoadStampLib(const char* path);

// Group stamps carry their member names after the group record, one 256-byte slot each (the source
// stamp's name first): each name the stamp store finds gives its stamp number to the slot's own
// member entry (the first slot: to the source stamp number).
void rejoinGroupsByName();

// The stamp database's client panel for the stamp list tools: 1 after opening, 0 after closing.
long OpenDBQ7NClient();
long CloseDBQ7NClient();
