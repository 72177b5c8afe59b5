// The stamp database: the package and its schema, stamp rows and records, uuid lists and
// categories, the comparison with a program's stamps, duplicates, the candidacy columns and
// cache, and the client: the access object, its preferences and alerts, the panel's controller
// and the entry points with their workers.
#pragma once

#include "database/candidacy_cache.h"
#include "database/client_panel_port.h"
#include "database/db_alerts.h"
#include "database/db_client_panel_controller.h"
#include "database/db_preference.h"
#include "database/db_service.h"
#include "database/sql_func.h"
#include "database/sql_support.h"
#include "database/stamp_candidacy.h"
#include "database/stamp_compare.h"
#include "database/stamp_duplicates.h"
#include "database/stamp_lists.h"
#include "database/stamp_rows.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
