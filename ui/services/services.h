// The switchboard of the window toolkit: every bag of services in one header.
#pragma once

#include "ui/services/board_view_services.h"
#include "ui/services/matching_services.h"
