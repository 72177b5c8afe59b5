// The application shell: start-up, the main window and quitting.
#pragma once

#include "app/apple_events.h"
#include "app/documents.h"
#include "app/event_datagram.h"
#include "app/event_dispatch.h"
#include "app/event_transport.h"
#include "app/main_window_functions.h"
#include "app/program_commands.h"
#include "app/quit.h"
#include "app/start_up.h"
#include "app/start_up_list.h"
#include "app/system_process.h"
