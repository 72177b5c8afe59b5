// The inspection step machine: the run state, one camera field per idle tick, the deferred
// queues' order and the end of a board.
#pragma once

#include "inspection/run/cell_order.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/check_basic_pictures.h"
#include "inspection/run/check_basic_search.h"
#include "inspection/run/check_basic_trials.h"
#include "inspection/run/check_basic_verdict.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/filtering.h"
#include "inspection/run/first_object.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/run_results.h"
#include "inspection/run/run_state.h"
#include "inspection/run/run_steps.h"
#include "inspection/run/step_machine.h"
