// Teaching a program from the board without windows: the stamp candidates of a new object, their
// search, the new stamp made from a board selection, the NC placement data with its records, their
// position edit and the NC import, the template store, the automatic paste of stamps where their
// pictures are found, and the tact simulation with its division of the program on sides A and B.
#pragma once

#include "teach/auto_paste.h"
#include "teach/auto_paste_match.h"
#include "teach/board_paste.h"
#include "teach/candidacy_rules.h"
#include "teach/candidacy_scores.h"
#include "teach/candidacy_search.h"
#include "teach/candidacy_selection.h"
#include "teach/nc_auto_stamp.h"
#include "teach/nc_data.h"
#include "teach/nc_hooks.h"
#include "teach/nc_import.h"
#include "teach/nc_join.h"
#include "teach/nc_pos_edit.h"
#include "teach/nc_records.h"
#include "teach/pic_analysis.h"
#include "teach/real_to_nc.h"
#include "teach/stamp_array.h"
#include "teach/stamp_pickup.h"
#include "teach/tact_simu.h"
#include "teach/teach_hooks.h"
#include "teach/teach_registration.h"
#include "teach/template_store.h"
#include "teach/type_select.h"
