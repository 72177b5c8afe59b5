// System services: time, folders, byte order, process-wide values, system facts, text encodings,
// property lists, keyed archives, user defaults and the preference list, the hook template of calls
// upward and the one alert seam.
#pragma once

#include "platform/system/alert_hook.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_order.h"
#include "platform/system/byte_swaps.h"
#include "platform/system/clock.h"
#include "platform/system/display.h"
#include "platform/system/folders.h"
#include "platform/system/hooks.h"
#include "platform/system/keyed_archive.h"
#include "platform/system/listener_list.h"
#include "platform/system/local_socket.h"
#include "platform/system/master_password.h"
#include "platform/system/memory_budget.h"
#include "platform/system/message_port_client.h"
#include "platform/system/preference_list.h"
#include "platform/system/property_list.h"
#include "platform/system/record_fields.h"
#include "platform/system/run_loop.h"
#include "platform/system/stopwatch.h"
#include "platform/system/system_globals.h"
#include "platform/system/system_info.h"
#include "platform/system/text_encoding.h"
#include "platform/system/typed_stream.h"
#include "platform/system/user_defaults.h"
