// The system lighting levels kept in the preference record: the white LED, the DOAL and the DOAL
// restraint. A stored 0 means "not set": it reads as the default, which is then stored.
#pragma once

#include "model/settings/prefers.h"

constexpr long kDefaultWLEDSysLevel = 200;
constexpr long kDefaultDOALSysLevel = 255;
constexpr long kDefaultDOALSysRestrainLevel = 100;

long GetWLEDSysLevel();
long GetDOALSysLevel();
long GetDOALSysRestrainLevel();
