// The stamp database client's Qt windows: the client panel.
#pragma once

#include "database/panels/client_panel.h"
