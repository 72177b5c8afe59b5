// Small system services that use the log, the file manager and the alerts: cooperative threads,
// the operator files, the system watch, the machine facts checked at start-up and the C-string
// helpers.
#pragma once

#include "platform/services/c_strings.h"
#include "platform/services/cooperative_threads.h"
#include "platform/services/machine_info.h"
#include "platform/services/operator_files.h"
#include "platform/services/running_processes.h"
#include "platform/services/system_watch.h"
