// The application shell: start-up, the main window and quitting.
#pragma once

#include "app/quit.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
