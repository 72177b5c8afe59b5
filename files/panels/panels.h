// The program files' Qt windows: the monitor of the programs kept in memory.
#pragma once

#include "files/panels/program_list_monitor.h"
