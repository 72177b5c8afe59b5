// The log and the numbered message strings: the time-stamped log with its rotation and
// diagnostic writers, date-time texts, numbered strings, and the hooks the model registers.
#pragma once

#include "platform/log/date_texts.h"
#include "platform/log/debug_log.h"
#include "platform/log/hook_report.h"
#include "platform/log/message_strings.h"
#include "platform/log/model_access.h"
