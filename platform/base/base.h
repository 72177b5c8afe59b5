// The vocabulary every platform library shares: the toolbox's value types and result codes,
// Pascal strings, and the mark of features not built yet.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
