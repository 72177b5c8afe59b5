// The program model's Qt windows.
#pragma once

#include "model/panels/update_stamp_window.h"
