// The stamp database as the program files use it: the row reader of the stamp table.
#pragma once

#include "database/stamp_rows.h"
