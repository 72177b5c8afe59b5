// The operator user levels and the operators' passwords, as the preference record and the
// password store keep them.
//
// Levels: 0 supervisor, 1 operator, 2 programmer. The level lives in two preference words:
// kPrefUserLevel holds 1 for the operator (a stored 2 is an old value, reset to 0 whenever the
// level is read or set); with it at 0, kPrefSupervisorFlag tells supervisor (1) from programmer
// (0). Supervisor mode is decided by the application shell; it is off here.
#pragma once

#include "platform/base/mac_types.h"

long getUserLevel();
// 2: both words 0; 1: the operator word 1; 0: the supervisor word 1 and the operator word 0;
// any other value changes nothing but the reset of an old 2.
void setUserLevel(long level);

// Fills out (256 bytes) with the password of type 0, 1 or 2 from the store (created with four
// empty passwords when missing); an empty type-1 password falls back to the preference copy,
// cut to 13 characters and written back into the store. True when the result is not empty.
Boolean getMyPassWord(char* out, long type);
// Stores text (cut to 255 bytes) as the password of type 0, 1 or 2. When the store cannot be
// read, the operator's password (type 1) goes into the preference copy instead (16 bytes, no
// terminator when full). Result 1 when the password was kept, 0 when nothing could hold it (no
// store and another type or no preference record, a failed write, or a type outside 0 .. 2).
long putMyPassWord(const char* password, long type);
// Empties the preference copy of the operator's password (its first word becomes 0).
void clearPasswordCopy();
