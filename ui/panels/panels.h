// The toolkit's Qt panels: the panel base class and the input panels.
#pragma once

#include "ui/panels/input_panels.h"
#include "ui/panels/my_ditl.h"
