// The application shell: start-up, the main window and quitting.
#pragma once

#include "app/app_delegate.h"
#include "app/lamps.h"
#include "app/main_menu.h"
#include "app/main_window_controller.h"
#include "app/main_window_setup.h"
#include "app/main_window_shell_steps.h"
#include "app/pascal_string.h"
#include "app/quit.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
