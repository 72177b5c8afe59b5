// System services: time, folders, byte order, process-wide values, debts of unbuilt features.
#pragma once

#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/system/display.h"
#include "platform/system/folders.h"
#include "platform/system/not_yet.h"
#include "platform/system/system_globals.h"
