#include "checks/learndiff/hist_levels.h"
