// Reading stamp-library files: their stamps are appended to the stamp side with merge codes, as
// a program import does.
#pragma once

// The number of stamps read from the stamp-library file at that path; 0 when none.
long LoadStampLib(const char* path);
