// The stamp database: the package and its schema, stamp rows and records, uuid lists and
// categories, the comparison with a program's stamps, duplicates, and the candidacy columns and
// cache.
#pragma once

#include "database/candidacy_cache.h"
#include "database/sql_support.h"
#include "database/stamp_candidacy.h"
#include "database/stamp_compare.h"
#include "database/stamp_duplicates.h"
#include "database/stamp_lists.h"
#include "database/stamp_rows.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
