// The teaching windows (Qt).
#pragma once

#include "teach/panels/teach_panels_registration.h"
