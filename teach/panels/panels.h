// The teaching windows (Qt).
#pragma once

#include "teach/panels/automatic_paste.h"
#include "teach/panels/candidacy_obj.h"
#include "teach/panels/nc_auto_stamp_window.h"
#include "teach/panels/nc_join_window.h"
#include "teach/panels/nc_pos_edit_window.h"
#include "teach/panels/real_to_nc_window.h"
#include "teach/panels/start_teaching_question.h"
#include "teach/panels/tact_simu_window.h"
#include "teach/panels/teach_panels_registration.h"
