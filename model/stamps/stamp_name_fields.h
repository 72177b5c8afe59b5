// Stamp names are paths of fields separated by a separator character. These operations count
// the fields, pick one and cut a name after one of its separators, for the dialogs that rename a
// field of many stamps at once.
#pragma once

// The number of separators in the name.
short GetSeparateCount(const char* name, char separator);
// The name replaced by its field number index (0 the first); unchanged when the name has fewer
// separators than index (or index is negative).
void GetSeparateName(char* name, char separator, short index);
// The name cut right after its separator number count, which stays; empty for a count of 0 or
// less; unchanged when the name has fewer separators.
void GetHeaderName(char* name, char separator, short count);
