// The vocabulary every platform library shares: the toolbox's value types and result codes,
// Pascal strings, and the marks of a call whose owner is missing (Q7N_NOT_YET, notConfigured).
#pragma once

#include "platform/base/command_line.h"
#include "platform/base/fixed_text.h"
#include "platform/base/mac_types.h"
#include "platform/base/natural_compare.h"
#include "platform/base/not_configured.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
