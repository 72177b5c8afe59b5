#include "checks/learndiff/hist_object.h"
