// The review side's Qt views.
#pragma once

#include "review/panels/hs_view.h"
