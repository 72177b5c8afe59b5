// Program editing tools: borrowed stamp pictures and the registration of the tools with the
// layers below.
#pragma once

#include "editor/tools/stamp_reference_pictures.h"
#include "editor/tools/tools_registration.h"
