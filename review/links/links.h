// The companion links that reach the run, the checks and the machine.
#pragma once

#include "review/links/barcode_link.h"
#include "review/links/links_registration.h"
#include "review/links/trap_path_link.h"
